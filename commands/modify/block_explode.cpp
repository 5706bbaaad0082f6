// Block reference explode (block_explode.h).
#include "commands/modify/block_explode.h"

#include <cstdio>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/modify/copy_context.h"
#include "commands/modify/insert_support.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/packed_codec.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {


// The entity-transform operation: the copy (top-level, finished) transformed by the insert transform →
// 1 when its class took it; else the copy is erased again and 0.
int TransformCopy(ObjectId copy, const Matrix44& m) {
    // The object is opened for write on its own, so the caller must have released the record-side
    // current entity first. One failed status drives both the erase here and the 0 that sends the
    // source into the failures set.
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, copy, kOpenForWrite, 0) != kStatusOk) return 0;
    const int status = ApiEntityTransformBy(static_cast<ApiEntity*>(object), m);
    // The copy was already appended, so a refused transform must take it out again. Otherwise an
    // untransformed duplicate would stay in the space at the block's own coordinates.
    if (status != kStatusOk) IgnoreResult(DbObjectErase(object, 1));
    IgnoreResult(ObjectClose(object));
    return status == kStatusOk ? 1 : 0;
}

// Steps 1 to 3: the block's entities appended to the current space, transformed, the finished top-level
// copies into success and the block entities the transform refused into failures → 0, or -1 when the
// reference is not one.
int ExplodeWalk(ObjectId reference, SelectionSet* success, SelectionSet* failures, LegacyEntityRecord* out) {
    if (EntityLoadById(reference) != 0) return -1;
    // This is a copy by value. EntityRecord() is the shared record that the loop below overwrites
    // with the block's entities, while the transform and the caller still need the reference's
    // fields.
    const LegacyEntityRecord r = EntityRecord();
    IgnoreResult(CurrentObjectRelease());
    if (r.TypeCode != kTypeCodeBlockRef) return -1;
    const ObjectId blockId = BlockIdOfIndex(r.BlockIndex);
    if (blockId == kNullObjectId) return -1;
    // The caller's record is filled once both the type and the block are known to be good; a -1
    // return leaves it untouched.
    if (out) *out = r;
    Transform34 t;
    InsertTransformOfRecord(r, blockId, &t);
    const Matrix44 m = CopyMatrixOf(t);
    const std::int16_t paper = OverallPaperViewCurrent() != 0 ? 1 : 0;
    // The copy and the source of a complex entity whose sequence end has not come yet. Role 1
    // opens the pair, role 3 closes it, and role 2 is appended in between without being counted.
    ObjectId pending = kNullObjectId, pendingSource = kNullObjectId;
    IdResolveAndForward(&GlobalEntityReader(), blockId, 0);
    while (EntityReadNext() == 0) {
        LegacyEntityRecord& e = EntityRecord();
        if (e.TypeCode == kTypeCodeBlockEnd) break;
        if (e.TypeCode <= 0 || e.TypeCode == kTypeCodeBlockBegin) continue;
        const int role = CurrentEntityRole();
        // When the header was refused, pending is null and its vertices, attributes and sequence
        // end are passed over. Appended alone, they would have no owner.
        if ((role == 2 || role == 3) && pending == kNullObjectId) continue;
        // The append moves the reader and its saved reals. Both are kept here and put back at the
        // end of the pass, so that the next read goes on from this source entity.
        const ReaderPosition here = EntityReaderPosition();
        double reals[3];
        ReaderPositionsSave(reals);
        const ObjectId source = here.id != kNullObjectId ? here.id : CurrentEntityId();
        e.PaperSpace = paper;
        if (EntityAppendToSpace() != 0) {
            IgnoreResult(CurrentObjectRelease());
            // Simple entities and headers count as one failure. A sub-entity that fails adds
            // nothing, because its owner stands for it.
            if (role == 0 || role == 1) IgnoreResult(SelSetAdd(failures, source, nullptr, nullptr, 0));
            if (role == 1) pending = kNullObjectId;
        } else {
            const ObjectId copy = ReaderOrCurrentId();
            IgnoreResult(CurrentObjectRelease());
            if (role == 1) {
                pending = copy;
                pendingSource = source;
            } else if (role == 0 || role == 3) {
                // A complex entity is transformed once, through its header, after its sequence end
                // is in place. A polyline with three vertices passes as roles 1, 2, 2, 2, 3: five
                // appends, one transform, one member in the result.
                const ObjectId top = role == 0 ? copy : pending;
                const ObjectId from = role == 0 ? source : pendingSource;
                // The two sets hold ids of different kinds: success holds new copies in the space,
                // failures holds sources inside the block. RepointToLeftBehind relies on the
                // latter, since it copies those sources into the new block.
                if (TransformCopy(top, m))
                    IgnoreResult(SelSetAdd(success, top, nullptr, nullptr, 0));
                else
                    IgnoreResult(SelSetAdd(failures, from, nullptr, nullptr, 0));
                if (role == 3) pending = kNullObjectId;
            }
        }
        EntityReaderSeek(here);
        ReaderPositionsRestore(reals);
    }
    IgnoreResult(CurrentObjectRelease());
    return 0;
}

// The entity of the block at id appended to the block under definition (vertex flags cleared), with its
// sub-entities up to the sequence end.
void AppendToNewBlock(ObjectId id) {
    // The flag for following sub-entities is read before the append, which works on the same
    // shared record. The reader position is kept for the same reason, to find the first sub-entity
    // afterwards.
    if (EntityLoadById(id) != 0) return;
    EntityRecord().VertexFlags = 0;
    const bool follows = EntityRecord().EntitiesFollow != 0;
    const ReaderPosition here = EntityReaderPosition();
    IgnoreResult(EntityAppendToBlockMode(0));
    if (!follows) return;
    EntityReaderSeek(here);
    while (EntityReadNext() == 0) {
        const EntityTypeCode type = EntityRecord().TypeCode;
        // Another type means the run of sub-entities ended without a sequence end. Stopping here
        // keeps the next independent entity out of the new block.
        if (type != kTypeCodeVertex && type != kTypeCodeAttribute && type != kTypeCodeSeqEnd) break;
        const ReaderPosition at = EntityReaderPosition();
        IgnoreResult(EntityAppendToBlockMode(0));
        // The sequence end is copied first and then ends the loop, so the new block's complex
        // entity is closed like the old one.
        if (type == kTypeCodeSeqEnd) break;
        EntityReaderSeek(at);
    }
}

// Step 4, mixed: a new anonymous block of the entities left behind, the reference pointed at it.
void RepointToLeftBehind(ObjectId reference, const LegacyEntityRecord& r, SelectionSet* failures) {
    LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    if (!blocks) return;
    // The new entry goes one past the last one in the table. A full table returns here, before an
    // entry is stored or the reference touched.
    const int index = LegacyTableCount(blocks);
    if (index >= LegacyTableMaxIndex(blocks)) return;
    LegacyTableEntry* entry = LegacyBlockEntry();
    *entry = LegacyTableEntry{};
    std::snprintf(entry->name, sizeof entry->name, "%s", kExplodeBlockName);
    entry->flags = kExplodeBlockFlags;
    entry->dependencyIndex = -1;
    entry->entityListA = kExplodeNoEntity;
    entry->entityListB = kExplodeNoEntity;
    entry->word = kExplodeFlagWord;
    entry->flagByte = 0;
    if (BlockEntryStore(index) != 0) return;
    // The old block's header first: the new block keeps its base point.
    EntityNewOfType(kTypeCodeBlockBegin);
    // The left-behind entities are copied without a transform. With the old base point and the
    // reference's unchanged insertion data, they appear exactly where they were.
    EntityRecord().BlockBase = BlockRecordOriginOf(BlockIdOfIndex(r.BlockIndex));
    // Without a header the block is useless: the append target is reset and the table entry taken
    // back. The reference still names the old block at this point.
    if (EntityAppendToBlock() != 0) {
        BlockTarget() = AppendTarget{};
        TableEraseRecord(blocks, index);
        return;
    }
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(failures, &slot, &member) == 0;) AppendToNewBlock(member.entity);
    EntityNewOfType(kTypeCodeBlockEnd);
    IgnoreResult(EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    // The reference's image is taken off while it still names the old block, and drawn again below
    // from the new one. In the other order the erase would work from the wrong contents.
    EntityEraseMarked(reference);
    if (EntityLoadById(reference) != 0) return;
    EntityRecord().BlockIndex = static_cast<std::int16_t>(index);
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(CurrentObjectRelease());
    EntityRedraw(reference);
}

// The singular text is printed through "%s" and may hold no placeholder that counts. The plural
// text is itself the format, so a translated message must keep exactly one %d. Results longer than
// 159 characters are cut.
void ReportLeft(int count) {
    if (count <= 0) return;
    char text[160];
    if (count == 1)
        std::snprintf(text, sizeof text, "%s",
                      MsgTextOr(kExplodeGroup, kExplodeMsgOneLeft,
                                "1 object could not be exploded: it stays in the block reference.\n"));
    else
        std::snprintf(text, sizeof text,
                      MsgTextOr(kExplodeGroup, kExplodeMsgSomeLeft,
                                "%d objects could not be exploded: they stay in the block reference.\n"),
                      count);
    MessagePrint(text);
}

}  // namespace

// A negative index is refused before the lookup, and a failed lookup gives the null id too, so
// callers test one value for both.
ObjectId BlockIdOfIndex(int index) {
    ObjectId id = kNullObjectId;
    if (index < 0 || ObjectIdFromIndexSlow(&id, index, kLegacyKindBlock, nullptr) != 0) return kNullObjectId;
    return id;
}

ObjectId ReaderOrCurrentId() {
    const ObjectId at = EntityReaderPosition().id;
    return at != kNullObjectId ? at : EntityState().CurrentEntityId;
}

// Works in two passes: the ids of matching references are gathered from both spaces and from the
// blocks of the table, then changed one by one. Loading a reference for the change reuses the
// shared record and would disturb a walk still in progress. The result counts the references found
// by the first pass.
int BlockReferencesRepoint(int from, int to) {
    std::vector<ObjectId> owners = {LegacySpaceBlockId(0), LegacySpaceBlockId(1)};
    const int count = LegacyTableCount(LegacyTableHandleOf(kLegacyTableBlock));
    for (int i = 0; i < count; ++i)
        if (const ObjectId id = BlockIdOfIndex(i)) owners.push_back(id);
    std::vector<ObjectId> refs;
    for (const ObjectId owner : owners) {
        if (owner == kNullObjectId) continue;
        IdResolveAndForward(&GlobalEntityReader(), owner, 0);
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeBlockRef && EntityRecord().BlockIndex == from)
                refs.push_back(ReaderOrCurrentId());
        IgnoreResult(CurrentObjectRelease());
    }
    for (const ObjectId id : refs) {
        if (EntityLoadById(id) != 0) continue;
        EntityRecord().BlockIndex = static_cast<std::int16_t>(to);
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
    return static_cast<int>(refs.size());
}

void EraseById(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return;
    IgnoreResult(DbObjectErase(object, 1));
    IgnoreResult(ObjectClose(object));
}

// The counts of the two sets decide the outcome. Of five parts, 5 made and 0 left erases the
// reference; 3 and 2 repoints it; 0 and 5 changes nothing and returns kExplodeNothing. An empty
// block gives 0 and 0, which erases the reference and counts as done.
int ExplodeBlockReference(ObjectId reference, SelectionSet* parts) {
    SelectionSet* success = SelSetNew();
    SelectionSet* failures = SelSetNew();
    int result = kExplodeNothing;
    LegacyEntityRecord r{};
    if (success && failures && ExplodeWalk(reference, success, failures, &r) == 0) {
        const int made = SelSetCount(success);
        const int left = SelSetCount(failures);
        if (left == 0) {
            EntityEraseMarked(reference);
            EraseById(reference);
        } else if (made > 0) {
            RepointToLeftBehind(reference, r, failures);
        }
        ReportLeft(left);
        result = (left > 0 && made == 0) ? kExplodeNothing : kExplodeDone;
        SelectionMember member;
        // The parts are drawn after the reference has been erased or repointed, so its erased
        // image cannot leave gaps in them.
        for (std::int32_t slot = -1; SelSetNext(success, &slot, &member) == 0;) {
            EntityRedraw(member.entity);
            if (parts) IgnoreResult(SelSetAdd(parts, member.entity, nullptr, nullptr, 0));
        }
    }
    SelSetDelete(success);
    SelSetDelete(failures);
    return result;
}

// The caller must have the reference as the current entity; with another one current, nothing
// happens. The target doubles as the walk's success set, so the transformed copies land in it
// directly.
void ExplodeBlockReferenceInto(ObjectId reference, SelectionSet* target) {
    if (!target || reference == kNullObjectId || CurrentEntityId() != reference) return;
    SelectionSet* failures = SelSetNew();
    if (!failures) return;
    if (ExplodeWalk(reference, target, failures, nullptr) == 0) {
        SelectionMember member;
        // The loop runs over the whole target, so members it held before the call are redrawn as
        // well.
        for (std::int32_t slot = -1; SelSetNext(target, &slot, &member) == 0;) {
            if (EntityLoadById(member.entity) != 0) continue;
            const EntityTypeCode type = EntityRecord().TypeCode;
            IgnoreResult(CurrentObjectRelease());
            if (type != kTypeCodeAttributeDef && type != kTypeCodeAttribute) EntityRedraw(member.entity);
        }
    }
    SelSetDelete(failures);
}

}  // namespace drafter
