// Entity commit, append and erase: the current-entity record turned back into database objects, and the
// snapshot of the whole editing state.
//
// A creating command fills EntityRecord() (TypeCode and the fields of its class) and appends it:
//
//   EntityAppendToSpace();        // 0, or -1 when the entity was refused (nothing is left half-added)
//
// Appending follows the record's structure. A polyline header (or a block reference with attributes)
// opens a complex entity that takes the following vertices (attributes) until its sequence end; a block
// begin appended to the block target opens the block under definition (PendingBlockRecord, set when its
// table entry was stored) and the entities that follow go into it until its block end:
//
//   record = block begin  → EntityAppendToBlock();   // the block record becomes the target's owner
//   record = line         → EntityAppendToBlock();   // into the block
//   record = block end    → EntityAppendToBlock();   // the definition is closed
//
// After an append the global reader (entity_reader.h) stands on the new entity and the new object is the
// current object. A command that changed the record of an existing entity commits it
// (CurrentEntityCommit); erase and unerase flip the current entity's erased state. EditStateCreate /
// EditStateRelease let a nested operation use the record and give everything back as it was.
//
// Refusals (a record that does not fit the target's block structure, an owner that does not take the
// entity, an add the database refuses) go through the failure routine, print a message and discard the
// new object. Failures of the database on objects this layer holds open are internal errors (fatal).
#pragma once

#include <cstdint>

#include "database/entity/entity_access.h"
#include "editing/entity_reader.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class BlockRecordImpl;
struct HandleNode;
struct PackedEntity;

// ---- Targets ---------------------------------------------------------------------------------------------

struct AppendTarget {
    ObjectId OwnerId;           // the block record that receives entities; null before a block begin
    ObjectId PendingComplexId;  // the complex entity still taking sub-entities; null when none
};
AppendTarget& CurrentSpaceTarget();
AppendTarget& BlockTarget();
AppendTarget& SpareTarget();

// The block record the next block begin opens (the block under definition; null when none). Storing a
// block-table entry with an empty entity list sets it, through the table services' hook.
ObjectId PendingBlockRecord();
void PendingBlockRecordSet(HandleNode* node);
// Incremented after every successful append.
std::uint32_t AppendCounter();
// The sub-entity insertion point.
ObjectId InsertContainerId();
ObjectId InsertAfterId();

// ---- Routines the commands and the display supply --------------------------------------------------------

// appended: after every append, with the new entity's id and object; newEntity: with each id added;
// writeBack: the commands' write-back of the current record after a successful append to a space (null:
// EntityWriteBackAB). The dimension services: the style index that fits the kind in DimensionFlags (null:
// the record's index stays), the overrides stored against a style, the picture block rebuilt. The display
// services: whether a paper-space viewport entity may be erased now (after making another viewport
// current when it is the current one; null: allowed), the special drawing modes (null: 0), the display
// operation after an erase ('E') or unerase ('U'). Every member may be null.
struct EntityAppendHooks {
    void (*appended)(ObjectId id, ApiObject* object) = nullptr;
    void (*newEntity)(ObjectId id) = nullptr;
    void (*writeBack)() = nullptr;
    int (*dimStyleForSubtype)(int dimensionFlags) = nullptr;
    void (*dimOverridesWrite)(int styleIndex) = nullptr;
    void (*dimensionRegenerate)() = nullptr;
    int (*viewportEraseAllowed)(ApiObject* viewportEntity) = nullptr;
    int (*drawModeFlags)() = nullptr;
    void (*highlightControl)(char operation) = nullptr;
};
EntityAppendHooks EntityAppendHooksSet(const EntityAppendHooks& hooks);

// The entity index's updates (commands/display/entity_index.h): after every write-back of the current entity
// and after its erase. Null members: nothing (the drawing has no index).
struct EntityIndexHooks {
    void (*update)(ObjectId entity) = nullptr;
    void (*remove)(ObjectId entity) = nullptr;
};
EntityIndexHooks EntityIndexHooksSet(const EntityIndexHooks& hooks);
// An entity erased (erased 1) or taken back (0) outside the current record: the index follows.
void EntityIndexEraseNotify(ObjectId entity, int erased);

// The failure routine. Mode 0 (the pending complex entity refused an entity: it is closed out before the
// retry) answers 0; modes 2 (the block structure or the owner refused the entity) and 3 (the database
// refused the add) print a message and answer 1 (give up).
constexpr int kAppendFailComplex = 0;
constexpr int kAppendFailStructure = 2;
constexpr int kAppendFailAdd = 3;
int AppendFailure(int mode);

// ---- Appending the record --------------------------------------------------------------------------------

// The core: builds a new object from the record and adds it to the target (see the head of this file).
// assignNewHandle 1: the database's next handle, written into the record's Handle (most significant byte
// first); 0: the record's Handle. → 0, or -1 when refused; a structure refusal the failure routine
// accepts answers 0 (nothing added either way).
int EntityRecordToObject(AppendTarget* target, int assignNewHandle);
// The current-space target's owner = paper space when the record's PaperSpace is set, else model space;
// then the core with a new handle unless keepHandle; on success the record is written back and the
// object closed.
int EntityAppendToSpaceMode(int keepHandle);
int EntityAppendToSpace();
inline int EntityAppendCurrent() {
    return EntityAppendToSpace();
}
int EntityAppendToBlockMode(int keepHandle);
int EntityAppendToBlock();
int EntityAppendToSpare();
// A dimension gets a new picture block first (BlockIndex -1, then the commands' rebuild).
int EntityAppendRegenerated();

// Appending an object built outside the record: the object itself (null gives -1), the record filled
// from it after the add; an object already in a database keeps its id and is linked in.
int ObjectAppendToTarget(AppendTarget* target, ApiObject* object);
int ObjectAppendToSpace(ApiObject* object, int toPaper);
int ObjectAppendToBlock(ApiObject* object);

// ---- Record checks --------------------------------------------------------------------------------------

// 1 when every table index the current record names (layer, linetype, a text's or shape's style, a
// reference's block, a dimension's block and style) has a record in the current drawing, so that writing
// the record into an object cannot fail on a look-up; else 0 (a marker without a layer is no failure). A
// record from outside (a program, a damaged drawing) may name records the drawing does not have.
int EntityRecordIndexesKnown();

// The current record's handle (8 bytes, most significant first) as a value.
Handle64 EntityRecordHandle();
// The type code of a marker object by its implementation's class: kTypeCodeBlockBegin, kTypeCodeBlockEnd,
// kTypeCodeSeqEnd, or 0 for any other object.
int MarkerTypeCode(const ApiObject* object);

// ---- Block markers --------------------------------------------------------------------------------------

// The public object of a new block begin (begin set) or block end marker; null when memory runs out.
ApiObject* BlockMarkerObjectCreate(int begin);
// Registers a marker just added under markerId with its owner: a sequence end with a complex owner, a
// block begin or end with a block record (the record's begin or end id; the marker owned by it).
void BlockMarkerRegister(ApiObject* owner, ApiObject* marker, ObjectId markerId);
// The block-record marker maker of the table layer (database/tables/legacy_table.h: BlockMarkerMakeHook):
// a new begin (which 0) or end (which 1) marker added to the record's database under the next handle and
// registered with the record → 0 with *outMarker open for the caller to close; a status (nothing added)
// when the record has no database or public object, memory runs out or the add fails.
int BlockMarkerMake(BlockRecordImpl* record, int which, ApiObject** outMarker);

// ---- Pending complex entities ----------------------------------------------------------------------------

// Closes out a complex entity the current-space target still holds open: failure routine mode 0, the
// pending id cleared, the complex entity loaded and written back (EntityWriteBackAB).
void PendingComplexFinish();
// Clears the target's pending id when it is the object's.
void PendingComplexForget(AppendTarget* target, ApiObject* object);

// ---- Inserting a sub-entity ------------------------------------------------------------------------------

// A polyline header current: insert at the start of its vertices; else after the current entity in its
// owner. → the current entity id.
ObjectId SubEntityInsertPoint();
// Builds an object of the record's class and inserts it at the insertion point with a new handle; the
// new entity becomes the point to insert after → 0, or -1 when the record or the container is refused.
int SubEntityInsert();
void SubEntityInsertReset();

// ---- Commit of an existing entity
// --------------------------------------------------------------------------

// Writes the record into CurrentObject: raised to write, given the class TypeCode asks for, the record
// written, moved to the space the record names, the display told, the open lowered → 0; -1 (a message)
// when the record names a layer, linetype or text style the drawing does not have.
int CurrentObjectCommit();
inline int CurrentObjectCommitAlias() {
    return CurrentObjectCommit();
}
// A dimension first takes its style and overrides and is rebuilt; then CurrentObjectCommit.
int CurrentEntityCommit();
// Moves the entity from its owner's list to the end of the paper-space (toPaper) or model-space list.
int EntityMoveToSpace(ApiObject* object, int toPaper);

// The write-back routine: writes the record into the current entity's object. Every form leaves the entity
// equal to the record. release: the object is closed (released) afterwards; notify: the display is told
// that the entity's graphics changed; keep: the entity is kept as the held entity (CurrentEntityKeep)
// instead of being released.
void EntityWriteBack(int release, int notify, int keep);
inline void EntityWriteBackB() {
    EntityWriteBack(0, 1, 0);
}
inline void EntityWriteBackAB() {
    EntityWriteBack(1, 1, 0);
}
inline void EntityWriteBackA() {
    EntityWriteBack(1, 0, 0);
}
inline void EntityWriteBackC() {
    EntityWriteBack(0, 1, 1);
}
// The commands' write-back after an append (EntityWriteBackAB without one installed).
void CurrentEntityWriteBack();

// ---- Erase ---------------------------------------------------------------------------------------------

void CurrentEntityDbErase();
// → the new TypeCode.
int CurrentEntityDbUnerase();
// The programming interface's erase and unerase → 1 when the entity changed, else 0.
int EntityEraseToggle(ObjectId id);
// While set, EntityEraseToggle changes nothing.
void EntityEraseLockSet(int locked);
// 1 (with ProgramErrorNumber 101) when the id does not open as an entity; else 0.
int EntityIdIsLive(ObjectId id);
// 1 when the entity's owner list carries the space mark.
int EntityInSpace(ObjectId id);

// ---- Snapshots -----------------------------------------------------------------------------------------

// The whole editing state. In-process only: never filed.
struct EditStateSnapshot {
    PackedEntity* PackedRecord;
    EntityAccessRecord AccessRecordCopy;
    ReaderPosition ReaderPos;
    ObjectId EntityId;
    ObjectId HeldId;
    ApiObject* Object;
    std::uint32_t Flags;  // bit 1: the object was owned; bit 0: its close flag
};
constexpr std::uint32_t kSnapshotOwned = 0x2;
constexpr std::uint32_t kSnapshotCloseFlag = 0x1;
void EditStateSave(EditStateSnapshot* snapshot);
void EditStateRestore(EditStateSnapshot* snapshot);
// Null when memory runs out.
EditStateSnapshot* EditStateCreate();
// Null does nothing; else restores and frees.
void EditStateRelease(EditStateSnapshot* snapshot);

// For a new drawing: the three targets, the pending block record and the insertion point cleared.
void EntityAppendReset();

}  // namespace drafter
