// Entity access records.
#include "database/entity/entity_access.h"

#include <cstring>

#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_access_detail {

// Translates between an entity's companion record and the fixed 48-byte access record of the
// legacy layer. The fill functions reach the entity by its id, derive its kind through AccessKind
// and copy fields out; the smaller one takes just the kind and the companion's second word.
// EntityAccessStore goes the other way and rewrites the id words and data bytes of a long
// companion. The one piece of shared state is this hook, which turns a linetype id into the legacy
// index; while it is null the filled index stays 0.
LegacyLinetypeIndexHook g_linetypeIndex = nullptr;

// Companion words, in the record's own byte order.
std::uint32_t Word(const void* companion, int index) {
    std::uint32_t word = 0;
    // The companion is untyped memory, so the word is copied rather than read through a cast
    // pointer. Index 2 covers bytes 8 to 11, which exist in the long form alone; callers test
    // kEntityCompanionLongBit in word 0 before they go past index 1.
    std::memcpy(&word, static_cast<const char*>(companion) + 4 * index, sizeof word);
    return word;
}
void SetWord(void* companion, int index, std::uint32_t word) {
    std::memcpy(static_cast<char*>(companion) + 4 * index, &word, sizeof word);
}
// Four 32-bit words come first, 4 x 4 = 16 bytes, and the 24 data bytes after them end the long
// companion at byte 40.
constexpr std::size_t kCompanionDataOffset = 16;

// A complex owner (polyline, mesh, block reference) with vertices or attributes to read, or a sequence end:
// the entity reader descends into it, so its record says it has sub-entities. The owner classes derive
// from their curve or reference interfaces, not from the complex-entity interface.
bool HasSubEntities(DbObjectImpl* impl) {
    EntityComplexImpl* complex = EntityComplexOf(impl);
    if (!complex) return false;
    EntityContainer* list = complex->EntityList();
    // FirstId is asked of an attached list only, so entities still pending in an unattached list
    // do not count here. An empty list with a sequence end does count.
    return (list && list->Attached() && list->FirstId() != kNullObjectId) ||
           complex->SequenceEndId() != kNullObjectId;
}

// The entity of an id, loaded; null for no entity. A load failure is a fatal report.
EntityImpl* LoadEntity(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return nullptr;
    ApiObject* object = nullptr;
    const int status = ObjectLoad(node, &object);
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    return object ? EntityImplOf(ObjectImpl(object)) : nullptr;
}

bool IsSeqEnd(const EntityImpl* entity) {
    // The class must be the same descriptor, not a derived one. The null test keeps an entity
    // without a descriptor from matching a class that is not registered.
    const ClassDescriptor* seqEnd = EntitySeqEndImplClassDesc();
    return seqEnd != nullptr && entity->ClassDesc() == seqEnd;
}

}  // namespace entity_access_detail

using namespace entity_access_detail;

LegacyLinetypeIndexHook LegacyLinetypeIndexHookSet(LegacyLinetypeIndexHook hook) {
    LegacyLinetypeIndexHook previous = g_linetypeIndex;
    g_linetypeIndex = hook;
    return previous;
}

void* EntityAccessOf(ObjectId id) {
    EntityImpl* entity = LoadEntity(id);
    return entity ? EntityCompanionGet(entity) : nullptr;
}

namespace entity_access_detail {

// The kind bits of an entity's record.
std::uint8_t AccessKind(DbObjectImpl* impl, EntityImpl* entity) {
    const ClassDescriptor* complex = EntityComplexImplClassDesc();
    const ClassDescriptor* have = entity->ClassDesc();
    // The two kind bits hold one value, not separate flags, so the order of the tests is the
    // precedence. A polyline with vertices that also carries object flag 0x4000 gives 1, not 2 and
    // not 1 | 2 = 3, which would read as a sequence end.
    if ((complex && have && IsKindOf(have, complex)) || HasSubEntities(impl)) return kAccessKindSubEntities;
    if (impl->Flags() & kDbFlagAccessKind2) return kAccessKindFlagged;
    if (IsSeqEnd(entity)) return kAccessKindSeqEnd;
    return 0;
}

}  // namespace entity_access_detail

int EntityAccessKindAndWord(ObjectId id, EntityAccessRecord* record) {
    *record = EntityAccessRecord{};
    ApiObject* object = nullptr;
    // The record was cleared before this open, so a caller that ignores a failed status still
    // finds zeros in it.
    if (const int status = ObjectOpenEntity(id, &object, kOpenForRead, 1, 0); status != kStatusOk) return status;
    DbObjectImpl* impl = ObjectImpl(object);
    if (EntityImpl* entity = EntityImplOf(impl)) {
        record->flags = AccessKind(impl, entity);
        if (const void* companion = EntityCompanionGet(entity)) record->companionWord = Word(companion, 1);
    }
    return ObjectClose(object);
}

// With loadedOnly the object is merely made resident and nothing has to be closed. Otherwise it is
// opened here, and an object handed over through out is still open, so closing it passes to the
// caller.
int EntityAccessFill(ObjectId id, EntityAccessRecord* record, ApiObject** out, int loadedOnly) {
    ApiObject* object = nullptr;
    bool openedHere = false;
    if (loadedOnly) {
        HandleNode* node = ObjectIdToNode(id);
        const int status = node ? ObjectLoad(node, &object) : kStatusNullId;
        if (status != kStatusOk || !object) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    } else {
        const int status = ObjectOpenEntity(id, &object, kOpenForRead, 1, 0);
        if (status != kStatusOk) return status;
        openedHere = true;
    }
    DbObjectImpl* impl = ObjectImpl(object);
    EntityImpl* entity = EntityImplOf(impl);
    *record = EntityAccessRecord{};
    if (entity) {
        const std::uint8_t kind = AccessKind(impl, entity);
        record->flags = kind;
        // From here on flags collects bits beyond the kind, which is why kind is kept on its own
        // for the sequence-end test below.
        if (HandleNodeIsErased(ObjectIdToNode(id))) record->flags |= kAccessErased;
        const int color = static_cast<int>(entity->EntityFlags() & kEntityColorMask);
        // Index 0 becomes 7, and 256, which does not fit a byte, becomes 0; an index such as 5
        // stays 5.
        record->color = static_cast<std::uint8_t>(color == 0 ? 7 : color == 256 ? 0 : color);
        const ObjectId owner = static_cast<ObjectId>(impl->SlotWord(0));
        // The linetype getter needs an open entity; a merely loaded one reports its explicit id only.
        if (g_linetypeIndex) {
            // An entity whose linetype is not explicit gives a null id in the loaded-only case,
            // and the hook is still asked about that null id.
            const ObjectId linetype = impl->OpenMode() != 0 ? EntityGetLinetypeId(entity)
                                      : entity->LinetypeBits() == kEntityLinetypeExplicit
                                          ? static_cast<ObjectId>(entity->EntitySlotWord(kEntitySlotLinetype))
                                          : kNullObjectId;
            record->linetypeIndex = g_linetypeIndex(linetype);
        }
        const ObjectId paper = DatabaseSpaceRecordSecond(impl);
        // Without the null test an entity with no owner would count as paper space in a database
        // that has no such record, because both ids would be null.
        record->paperSpace = (paper != kNullObjectId && owner == paper) ? 1 : 0;
        if (kind == kAccessKindSeqEnd) record->seqEndOwner = owner;
        if (const void* companion = EntityCompanionGet(entity)) {
            const std::uint32_t first = Word(companion, 0);
            if (first & (1u << 30)) record->flags |= kAccessFirstWordBit;
            record->companionWord = Word(companion, 1);
            // A short companion has just words 0 and 1, so everything past them is read under this
            // bit.
            if (first & kEntityCompanionLongBit) {
                const std::uint32_t third = Word(companion, 2);
                const std::uint32_t fourth = Word(companion, 3);
                if (third & 1u) record->flags |= kAccessThirdWordBit;
                if (fourth & 1u) record->flags |= kAccessFourthWordBit;
                // Bit 0 of each id word is a flag and is moved into the flags byte. A fourth word
                // of 0x1235 gives idWords[0] = 0x1234 and kAccessFourthWordBit. The order is
                // crossed: idWords[0] is the fourth word and idWords[1] the third, and
                // EntityAccessStore relies on the same crossing.
                record->idWords[0] = fourth & ~1u;
                record->idWords[1] = third & ~1u;
                std::memcpy(record->data, static_cast<const char*>(companion) + kCompanionDataOffset,
                            sizeof record->data);
            }
        }
    }
    if (out) {
        *out = object;
    } else if (openedHere) {
        const int close = ObjectClose(object);
        if (close != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(close));
    }
    return kStatusOk;
}

int EntityAccessStore(ObjectId id, const EntityAccessRecord* record) {
    const int kind = record->flags & kAccessKindMask;
    EntityImpl* entity = LoadEntity(id);
    // Flagged entities and sequence ends are left untouched. The load comes before this test, so a
    // load failure is fatal for them too.
    if (kind > kAccessKindSubEntities || !entity) return kind;
    void* companion = EntityCompanionGet(entity);
    if (!companion || (Word(companion, 0) & kEntityCompanionLongBit) == 0) return kind;
    // This reverses the split made in EntityAccessFill: an id word of 0x1234 with its flag bit set
    // goes back as 0x1235. Words 0 and 1 are not written, so the serial number and the overall
    // viewport's value survive a store.
    SetWord(companion, 2, (record->idWords[1] & ~1u) | ((record->flags & kAccessThirdWordBit) ? 1u : 0u));
    SetWord(companion, 3, (record->idWords[0] & ~1u) | ((record->flags & kAccessFourthWordBit) ? 1u : 0u));
    std::memcpy(static_cast<char*>(companion) + kCompanionDataOffset, record->data, sizeof record->data);
    return kind;
}

}  // namespace drafter
