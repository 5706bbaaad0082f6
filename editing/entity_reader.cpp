// The command layer's entity reader, access opens and navigation.
#include "editing/entity_reader.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_messages.h"
#include "editing/packed_codec.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace entity_reader_detail {

EntityReader g_reader{};
// Set by a restored "before" position: the next advance lands on this entity without stepping.
ObjectId g_before = kNullObjectId;
// Set when an advance ran past the end of the list: the reader stays there until it is positioned again.
bool g_atEnd = false;

// The navigation rings: the last places found in each space.
constexpr int kRingSlots = 5;
struct NavigationRing {
    ObjectId slots[kRingSlots];
    std::int32_t counter;
};
NavigationRing g_rings[2]{};  // model, paper

[[noreturn]] void Fail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The object of the id, loaded (null when there is none).
ApiObject* Loaded(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return nullptr;
    ApiObject* object = nullptr;
    if (ObjectLoad(node, &object) != kStatusOk) return nullptr;
    return object && ObjectImpl(object) ? object : nullptr;
}

// The entity list the owner keeps (null when it keeps none or does not load).
EntityContainer* ListOf(ObjectId ownerId) {
    ApiObject* owner = Loaded(ownerId);
    return owner ? ObjectImpl(owner)->EntityList() : nullptr;
}

bool IsSpace(ObjectId id) {
    return id != kNullObjectId && (id == ModelSpaceId() || id == PaperSpaceId());
}

int Erased(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    return node ? HandleNodeIsErased(node) : 0;
}

// The global reader set on the id.
void SetGlobal(ObjectId id) {
    g_before = kNullObjectId;
    g_atEnd = false;
    EntityReaderSet(&g_reader, id);
}

// Spaces never hand out their markers; other owners do when the walk entered them with markers.
void SettleMarkers(EntityReader* reader) {
    if (IsSpace(reader->head)) reader->markers = 0;
}

// The global reader as placing it on an entity (SetGlobal and SettleMarkers) left it last, in the drawing
// it was placed in. Placing it on the same entity again gives the same reader while the entity keeps its
// owner, so a seek back to that entity (the redraw walks put the reader back after every entity they
// replay) finds nothing to do while the reader still holds exactly that.
struct Settled {
    ObjectId id = kNullObjectId;
    EntityReader reader{};
    const ApiDatabase* database = nullptr;
};
Settled g_settled;

bool SameReader(const EntityReader& a, const EntityReader& b) {
    return a.state == b.state && a.attached == b.attached && a.head == b.head && a.current == b.current &&
           a.markers == b.markers;
}

// SetGlobal and SettleMarkers, remembered.
void PlaceGlobal(ObjectId id) {
    SetGlobal(id);
    SettleMarkers(&g_reader);
    g_settled = Settled{id, g_reader, CurrentDatabaseWrapper()};
}

// The reader stands as PlaceGlobal(id) would leave it.
bool PlacedOn(ObjectId id) {
    return id != kNullObjectId && g_settled.id == id && g_before == kNullObjectId && !g_atEnd &&
           g_settled.database == CurrentDatabaseWrapper() && SameReader(g_reader, g_settled.reader);
}

// The step routine: one step, forwards or backwards, passing over erased entities when asked.
ObjectId Step(EntityReader* reader, int backwards, int skipErased) {
    if (reader->head == kNullObjectId) return kNullObjectId;
    return EntityReaderStep(reader, ListOf(reader->head), backwards, skipErased);
}

// The owner of the entity (null when it is none or has none).
ObjectId OwnerOf(ObjectId id) {
    ApiObject* object = Loaded(id);
    EntityImpl* entity = object ? EntityImplOf(ObjectImpl(object)) : nullptr;
    if (!entity) return kNullObjectId;
    return static_cast<ObjectId>(ObjectImpl(object)->SlotWord(0));
}

// The complex entity of the id when it has a sub-entity list (null otherwise).
EntityComplexImpl* ComplexOf(ObjectId id) {
    ApiObject* object = Loaded(id);
    return object ? EntityComplexOf(ObjectImpl(object)) : nullptr;
}

// The sequence end of a complex entity (null when it has none), read through a read open: the entity is
// only loaded while the walk passes it.
ObjectId SequenceEndOf(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk || !object) return kNullObjectId;
    const EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(object));
    const ObjectId seqEnd = complex ? complex->SequenceEndId() : kNullObjectId;
    if (const int status = ObjectClose(object); status != kStatusOk) Fail(status, __LINE__);
    return seqEnd;
}

// The message of a walk that met an entity that did not read, with the status text.
int ReadFailure(int status) {
    EntityAccessMessage(kEntityMsgNotRead, StatusText(status));
    return status;
}

// Moves the global reader one entity on in walk order: into a complex entity's sub-entities, from its
// sequence end back to the entity after it. 0 when it stands on an entity (or marker) afterwards.
int AdvanceStep();
int Advance() {
    if (g_atEnd) return 1;
    const int result = AdvanceStep();
    g_atEnd = result != 0 && EntityReaderAtEnd(&g_reader);
    return result;
}
int AdvanceStep() {
    EntityReader* reader = &g_reader;
    if (g_before != kNullObjectId) {
        EntityReaderSet(reader, g_before);
        g_before = kNullObjectId;
        SettleMarkers(reader);
        return EntityReaderAtEnd(reader) ? 1 : 0;
    }
    if (reader->state == kEntityReaderOnEntity && reader->current != kNullObjectId) {
        const ObjectId here = reader->current;
        if (const int status = EntityChainStepStatus(here); status != kStatusOk) return ReadFailure(status);
        if (EntityComplexImpl* complex = ComplexOf(here)) {
            EntityContainer* list = complex->EntityList();
            if (list && list->Attached() && list->FirstId() != kNullObjectId) {
                EntityReaderStart(reader, list);
                reader->markers = 1;
                ObjectId first = kNullObjectId;
                if (const int status = EntityReaderStepChecked(reader, list, 0, 1, &first);
                    status != kStatusOk)
                    return ReadFailure(status);
                if (first != kNullObjectId) return 0;
            }
            if (const ObjectId seqEnd = SequenceEndOf(here); seqEnd != kNullObjectId) {
                EntityReaderSet(reader, seqEnd);
                return 0;
            }
            EntityReaderSet(reader, here);
            SettleMarkers(reader);
        }
    } else if (reader->state == kEntityReaderOnEnd && ComplexOf(reader->head)) {
        // Out of a sequence: on to the entity after the complex entity.
        EntityReaderSet(reader, reader->head);
        SettleMarkers(reader);
    }
    ObjectId next = kNullObjectId;
    if (reader->head == kNullObjectId) return 1;
    const int status = EntityReaderStepChecked(reader, ListOf(reader->head), 0, 1, &next);
    if (status != kStatusOk) return ReadFailure(status);
    return EntityReaderCurrent(reader) == kNullObjectId ? 1 : 0;
}

// Opens the entity for the current entity's access record → the open status (the record untouched on
// failure).
int OpenCurrent(ObjectId id) {
    CurrentEntityState& state = EntityState();
    IgnoreResult(CurrentObjectRelease());
    ApiObject* object = nullptr;
    if (const int status = EntityAccessFill(id, &state.AccessRecord, &object, 0); status != kStatusOk) {
        return status;
    }
    LegacyEntityRecord& record = EntityRecord();
    record.CurrentObject = object;
    state.CurrentEntityId = id;
    state.CurrentEntityIdCopy = id;
    state.HeldEntityId = kNullObjectId;
    record.TypeCode = 0;
    return kStatusOk;
}

// Decodes the entity of the id into the record → 0 or the open status.
int Decode(ObjectId id) {
    if (const int status = OpenCurrent(id); status != kStatusOk) return status;
    EntityToRecord(ObjectImpl(EntityRecord().CurrentObject));
    // An object entity crosses at the object level only: its space comes from the access record (its owner),
    // never from the entity decoded before it.
    if (EntityRecord().TypeCode == kTypeCodeObjectEntity)
        EntityRecord().PaperSpace = static_cast<std::int16_t>(EntityState().AccessRecord.paperSpace != 0 ? 1 : 0);
    return kStatusOk;
}

// The first (or, backwards, the last) live entity of the owner's list (null when none).
ObjectId EndLive(ObjectId ownerId, int backwards) {
    EntityContainer* list = ListOf(ownerId);
    if (!list || !list->Attached()) return kNullObjectId;
    EntityReader reader{};
    EntityReaderStart(&reader, list);
    return EntityReaderStep(&reader, list, backwards, 1);
}

// Whether the entity opens and is not a block end.
bool LoadableNotBlockEnd(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return false;
    const bool blockEnd = object->ClassDesc() == EntityBlockEndImplClassDesc();
    if (const int status = ObjectClose(object); status != kStatusOk) Fail(status, __LINE__);
    return !blockEnd;
}

}  // namespace entity_reader_detail

using namespace entity_reader_detail;

// ---- Spaces -----------------------------------------------------------------------------------------------

ObjectId ModelSpaceId() {
    return DatabaseSpaceBlockRecordId(CurrentDatabaseWrapper(), kSpaceBlockRecordFirst);
}
ObjectId PaperSpaceId() {
    return DatabaseSpaceBlockRecordId(CurrentDatabaseWrapper(), kSpaceBlockRecordSecond);
}

// ---- The global reader ------------------------------------------------------------------------------------

EntityReader& GlobalEntityReader() {
    return g_reader;
}

void IdResolveAndForward(EntityReader* reader, ObjectId ownerId, int mode) {
    if (reader == &g_reader) {
        g_before = kNullObjectId;
        g_atEnd = false;
    }
    EntityContainer* list = ListOf(ownerId);
    if (!list || !list->Attached()) {
        EntityReaderInit(reader);
        return;
    }
    EntityReaderStart(reader, list);
    reader->markers = mode && !IsSpace(ownerId) ? 1 : 0;
}

ObjectId EntityReaderOwnerId(const EntityReader* reader) {
    return reader->head;
}

void EntityReaderPlace(ObjectId id) {
    PlaceGlobal(id);
}

void EntityReaderRewind() {
    IdResolveAndForward(&g_reader, ModelSpaceId(), 0);
    EntityContainer* list = ListOf(ModelSpaceId());
    if (!list || list->FirstId() == kNullObjectId) IdResolveAndForward(&g_reader, PaperSpaceId(), 0);
}

void EntityReaderToPaper() {
    IdResolveAndForward(&g_reader, PaperSpaceId(), 1);
}

ReaderPosition EntityReaderPosition() {
    if (g_before != kNullObjectId) return {g_before, kReaderPosBefore};
    if (g_atEnd) return {g_reader.head, kReaderPosOwner};
    if (const ObjectId here = EntityReaderCurrent(&g_reader); here != kNullObjectId)
        return {here, kReaderPosNone};
    if (g_reader.head == kNullObjectId) return {kNullObjectId, kReaderPosNone};
    EntityReader copy = g_reader;
    if (const ObjectId next = Step(&copy, 0, 0); next != kNullObjectId) return {next, kReaderPosBefore};
    return {g_reader.head, kReaderPosOwner};
}

void EntityReaderSeek(ReaderPosition position) {
    switch (position.tag) {
        case kReaderPosNone:
            if (position.id == kNullObjectId) {
                EntityReaderRewind();
            } else if (!PlacedOn(position.id)) {
                PlaceGlobal(position.id);
            }
            return;
        case kReaderPosBefore:
            // On nothing, so that the next advance lands on the entity.
            IdResolveAndForward(&g_reader, OwnerOf(position.id), 0);
            g_before = position.id;
            return;
        case kReaderPosOwner:
            IdResolveAndForward(&g_reader, position.id, 0);
            return;
        default:
            FatalReport("%s(%d): %d", __FILE__, __LINE__, kEntityErrorBadPosition);
    }
}

// ---- Reading into the record
// -------------------------------------------------------------------------------

int EntityReadStep(int decode, int advance) {
    if (advance) {
        if (Advance() != 0) return 1;
    } else if (g_before != kNullObjectId || EntityReaderCurrent(&g_reader) == kNullObjectId) {
        return 1;
    }
    if (!decode) return 0;
    const ObjectId here = EntityReaderCurrent(&g_reader);
    if (const int status = Decode(here); status != kStatusOk) return ReadFailure(status);
    return 0;
}

int EntityReadNext() {
    return EntityReadStep(1, 1);
}
int EntityStepNext() {
    return EntityReadStep(0, 1);
}
int EntityReadHere() {
    return EntityReadStep(1, 0);
}
int EntityReadNextRaw() {
    return EntityReadStep(1, 1) != 0 ? -1 : 0;
}

int EntityLoadById(ObjectId id) {
    ApiObject* object = Loaded(id);
    if (!object || !EntityImplOf(ObjectImpl(object))) {
        EntityAccessMessage(kEntityMsgNotFound, nullptr);
        return kEntityErrorLoad;
    }
    PlaceGlobal(id);
    if (const int status = Decode(id); status != kStatusOk) {
        EntityAccessMessage(kEntityMsgNotRead, StatusText(status));
        return kEntityErrorLoad;
    }
    return kStatusOk;
}

int PackedEntityReadSkipping(PagedFile* stream, long base) {
    int status = EntityHeaderRead(stream);
    while (status == 0 && EntityRecord().TypeCode == kTypeCodeSpecial) {
        const long skip = static_cast<long>(EntityRecord().SpecialSkip & kSpecialSkipLengthMask);
        StreamSeek(stream, base + skip, 0);
        status = EntityHeaderRead(stream);
    }
    return status;
}

// ---- Opening entities for access --------------------------------------------------------------------------

void EntityOpenForAccess(ObjectId id, EntityAccessRecord* accessRecord) {
    if (accessRecord == &EntityState().AccessRecord) {
        if (const int status = OpenCurrent(id); status != kStatusOk) Fail(status, __LINE__);
        return;
    }
    ApiObject* object = nullptr;
    if (const int status = EntityAccessFill(id, accessRecord, &object, 0); status != kStatusOk) {
        Fail(status, __LINE__);
    }
    if (const int status = ObjectClose(object); status != kStatusOk) Fail(status, __LINE__);
}

void EntityCloseAccess(ObjectId id, const EntityAccessRecord* accessRecord) {
    IgnoreResult(EntityAccessStore(id, accessRecord));
}

ObjectId EntityOpenInto(ObjectId id, EntityAccessRecord* accessRecord) {
    EntityOpenForAccess(id, accessRecord);
    return id;
}

ObjectId EntityOpenAtReader(ObjectId id, EntityAccessRecord* accessRecord) {
    PlaceGlobal(id);
    return EntityOpenInto(id, accessRecord);
}

ObjectId EntityOpenFresh(ObjectId id, ObjectId* out, EntityAccessRecord* accessRecord) {
    EntityReader reader{};
    EntityReaderSet(&reader, id);
    const ObjectId here = EntityReaderCurrent(&reader);
    if (here == kNullObjectId) return kNullObjectId;
    *out = here;
    return EntityOpenInto(here, accessRecord);
}

ObjectId EntityOpenNext(ObjectId* out, EntityAccessRecord* accessRecord) {
    if (Advance() != 0) return kNullObjectId;
    const ObjectId here = EntityReaderCurrent(&g_reader);
    *out = here;
    return EntityOpenInto(here, accessRecord);
}

ObjectId EntityOpenAtReaderPos(ObjectId* out, EntityAccessRecord* accessRecord) {
    if (g_before != kNullObjectId) return kNullObjectId;
    const ObjectId here = EntityReaderCurrent(&g_reader);
    if (here == kNullObjectId) return kNullObjectId;
    *out = here;
    return EntityOpenInto(here, accessRecord);
}

// ---- Navigation for programs ------------------------------------------------------------------------------

std::uint32_t EntityOrderNumber(ObjectId id) {
    const auto* data = static_cast<const EntityAccessData*>(EntityAccessOf(id));
    return data ? EntityAccessDataSerial(data) : 0;
}

ObjectId EntityNextInListAny(ObjectId id) {
    const ObjectId owner = OwnerOf(id);
    EntityContainer* list = owner != kNullObjectId ? ListOf(owner) : nullptr;
    if (!list) return kNullObjectId;
    EntityReader reader{};
    EntityReaderInit(&reader);
    EntityReaderSet(&reader, id);
    reader.markers = 0;
    if (reader.current != id) return kNullObjectId;
    return EntityReaderStep(&reader, list, 0, 0);
}

ObjectId EntityNextAfter(ObjectId id) {
    const ObjectId model = ModelSpaceId();
    const ObjectId paper = PaperSpaceId();
    if (id == kNullObjectId) {
        // 1. The first entity of the drawing: the one created first of both spaces' first live entities.
        const ObjectId m = EndLive(model, 0);
        const ObjectId p = EndLive(paper, 0);
        if (!m && !p) {
            ProgramErrorNumber = kNavNoNext;
            return kNullObjectId;
        }
        if (!m) return p;
        if (!p) return m;
        return EntityOrderNumber(p) <= EntityOrderNumber(m) ? p : m;
    }
    // 2. The owner.
    const ObjectId owner = OwnerOf(id);
    if (owner == kNullObjectId) {
        ProgramErrorNumber = kNavNoOwner;
        return kNullObjectId;
    }
    EntityReader reader{};
    // 3. Inside a block definition or a complex entity: the next entity there, short of the block end.
    if (!IsSpace(owner)) {
        EntityReaderSet(&reader, id);
        const ObjectId next = Step(&reader, 0, 1);
        if (next != kNullObjectId && LoadableNotBlockEnd(next)) return next;
        ProgramErrorNumber = kNavNoNextInBlock;
        return kNullObjectId;
    }
    // 4. On in the own space over erased entities; a live one whose order follows on is the answer.
    EntityReaderSet(&reader, id);
    reader.markers = 0;
    ObjectId lastVisited = id;
    std::uint32_t n = EntityOrderNumber(id);
    std::uint32_t before = n;
    bool inOrder = true;
    ObjectId live = kNullObjectId;
    for (ObjectId next = Step(&reader, 0, 0); next != kNullObjectId; next = Step(&reader, 0, 0)) {
        // Only an unbroken run of numbers proves that the other space holds nothing in between.
        const std::uint32_t order = EntityOrderNumber(next);
        if (order != before + 1) inOrder = false;
        before = order;
        if (!Erased(next)) {
            live = next;
            break;
        }
        // The number asked after stays n: an erased entity created late must not hide the other space's
        // entities created before it.
        lastVisited = next;
    }
    if (live != kNullObjectId && inOrder) return live;
    // 6. The other space: from the newest ring slot at or before n + 1.
    const bool ownPaper = owner == paper;
    const ObjectId other = ownPaper ? model : paper;
    NavigationRing& ring = g_rings[ownPaper ? 0 : 1];
    IdResolveAndForward(&reader, other, 0);
    bool slotUsed = false;
    for (int k = 0; k < kRingSlots; ++k) {
        ObjectId& slot = ring.slots[(ring.counter - 1 - k + 2 * kRingSlots) % kRingSlots];
        if (slot == kNullObjectId) continue;
        if (OwnerOf(slot) != other) {
            slot = kNullObjectId;
            continue;
        }
        const std::uint32_t order = EntityOrderNumber(slot);
        if (order > n + 1) continue;
        slotUsed = true;
        EntityReaderSet(&reader, slot);
        reader.markers = 0;
        if (order == n + 1 && !Erased(slot)) return slot;
        break;
    }
    // 7. The first live entity of the other space created after n.
    ObjectId candidate = kNullObjectId;
    ObjectId reached = kNullObjectId;
    for (ObjectId next = Step(&reader, 0, 1); next != kNullObjectId; next = Step(&reader, 0, 1)) {
        reached = next;
        if (EntityOrderNumber(next) > n) {
            candidate = next;
            break;
        }
    }
    if (!slotUsed && reached != kNullObjectId) {
        ring.slots[0] = reached;
        if (ring.counter == 0) ring.counter = 1;
    }
    // 8. The earlier of the candidate and the own space's next live entity.
    ObjectId result = candidate;
    if (candidate == kNullObjectId || EntityOrderNumber(candidate) != n + 1) {
        EntityReaderSet(&reader, lastVisited);
        reader.markers = 0;
        const ObjectId own = Step(&reader, 0, 1);
        if (own != kNullObjectId) {
            if (candidate == kNullObjectId || EntityOrderNumber(own) < EntityOrderNumber(candidate))
                result = own;
        }
    }
    // 9.
    if (result == kNullObjectId) ProgramErrorNumber = kNavNoNext;
    return result;
}

ObjectId EntityLast(int noFlush) {
    const ObjectId m = EndLive(ModelSpaceId(), 1);
    const ObjectId p = EndLive(PaperSpaceId(), 1);
    if (!m && !p) {
        if (!noFlush) EditingFlushTypeahead();
        return kNullObjectId;
    }
    if (!m) return p;
    if (!p) return m;
    return EntityOrderNumber(p) >= EntityOrderNumber(m) ? p : m;
}

void EntityReaderReset() {
    EntityReaderInit(&g_reader);
    g_before = kNullObjectId;
    g_atEnd = false;
    g_settled = Settled{};
    for (NavigationRing& ring : g_rings) ring = NavigationRing{};
}

}  // namespace drafter
