// Entity groups: an ordered set of entities of one drawing, with a description and two 16-bit values.
//
// A group is a database object (not an entity) behind ApiGroup. It keeps its members as a list of
// 12-byte items (the member's handle, 8 bytes most significant first, then a 32-bit flag word whose bit
// value 4 marks an erased member) in an EntityGroupState, the record that is also the unit of change and
// of undo (EntityGroupSetState). Erased members keep their place in the list but are not counted in
// liveCount and are not written to tagged files.
//
// The group follows its members through one EntityGroupMemberReactor that it attaches to every live
// member: erasing a member marks its item erased, unerasing clears the mark, and a member that goes away
// (its goodbye notice) is taken out of the list. ObjectGroupsCollect finds the groups of an object through
// those reactors.
//
// Usage: open the group for write (ObjectOpenTyped with GroupObjectImplClassDesc), take its
// implementation (EntityGroupImplOf) and edit it (EntityGroupAppend, ...); the list edits record no undo,
// EntityGroupSetState does. Walk the members with an EntityGroupIterator (EntityGroupNewIterator), which
// works on its own copy of the list. Member handles are resolved in the group's own database (the current
// one while the group has none).
//
// The editing layer installs the release of its current object and the programming interface the redraw
// of an entity (EntityGroupSeamsSet); both do nothing until installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/color_value.h"
#include "database/core/db_object_impl.h"
#include "database/core/group_membership.h"
#include "database/core/hash_map.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class EntityGroupImpl;
class FilerBase;
class FilerStub;
class ListCollection;
class UndoSnapshotFiler;

// ---- The state record -------------------------------------------------------------------------------

// The group's state is the group record of the membership routines: stateWord is its flags word,
// liveCount its member count, groupFlags its copy flag and ownId its group id. In memory only (the member
// list is a pointer), so its 532-byte size is that of a 32-bit build.
using EntityGroupState = GroupRecord;

// A member item: handle bytes and flag word (filed in drawing files: never change).
constexpr std::uint32_t kGroupItemSize = kGroupMemberEntrySize;
// Flag bit of an erased member (the same bit that keeps a member out of copies).
constexpr std::uint32_t kGroupItemErased = 0x4;
// The longest description: the text array less its terminator. Longer texts are refused by the setter
// (160) and cut by the readers.
constexpr std::size_t kGroupDescriptionMax = kGroupDescriptionSize - 1;

// Change types of EntityGroupSetState; filed in undo records.
enum EntityGroupChange : int {
    kGroupChangeNone = 0,         // no undo record
    kGroupChangeAdded = 1,        // members added or made live again
    kGroupChangeRemoved = 2,      // members marked erased
    kGroupChangeOrder = 4,        // member order changed
    kGroupChangeDescription = 5,  // description changed
    kGroupChangeFlags = 6,        // groupFlags changed
    kGroupChangeReset = 7,        // the whole state replaced (the record holds the full state)
};

// Tagged codes of a group (interchange files: never change).
inline constexpr const char* kGroupSubclassMarker = "DrGroup";
constexpr std::int16_t kGroupCodeDescription = 300;
constexpr std::int16_t kGroupCodeFirstValue = 70;
constexpr std::int16_t kGroupCodeSecondValue = 71;
constexpr std::int16_t kGroupCodeMember = 340;

// Message group of the group reader: 1 the handle read is not in the drawing, 2 the member list cannot be
// built (each with the description).
constexpr int kGroupMessageGroup = 687;
constexpr int kGroupMsgNoHandle = 1;
constexpr int kGroupMsgNotBuilt = 2;
// The message text of an item (the built-in text without a message file).
const char* EntityGroupMessageText(int item);

// Builds an item from a handle and a flag word, and reads one back.
void EntityGroupItemMake(std::uint8_t* item, const Handle64& handle, std::uint32_t flags);
Handle64 EntityGroupItemHandle(const std::uint8_t* item);
std::uint32_t EntityGroupItemFlags(const std::uint8_t* item);

// The number of items of a member list (null: 0) and the address of item i.
std::uint32_t EntityGroupItemCount(const ByteBuffer* list);
std::uint8_t* EntityGroupItemAt(ByteBuffer* list, std::uint32_t i);

// Appends the source's items 0 to k to the target (k = -1: none).
void ByteBufferCopyFirst(ByteBuffer* source, ByteBuffer** target, std::int32_t k);
// Appends the source's bytes from its read position on to the target.
void ByteBufferCopyRest(ByteBuffer* source, ByteBuffer** target);

// ---- Seams ------------------------------------------------------------------------------------------

// Releases the command layer's current object (installed by the editing layer).
using GroupCurrentObjectReleaseHook = void (*)();
// Redraws an entity in a mode: 3 highlight, 4 unhighlight (installed by the programming interface).
using GroupRedrawEntityHook = int (*)(ObjectId id, int mode);
// Installs both (null removes one).
void EntityGroupSeamsSet(GroupCurrentObjectReleaseHook release, GroupRedrawEntityHook redraw);
// The redraw installed (null when none), so that one layer can install its seam and keep the other's.
GroupRedrawEntityHook EntityGroupRedrawSeam();

// Redraw modes of EntityGroupHighlight.
constexpr int kGroupRedrawHighlight = 3;
constexpr int kGroupRedrawUnhighlight = 4;

// ---- The member reactor -----------------------------------------------------------------------------

// Attached (as a transient reactor, owned by its group) to every live member of one group.
class EntityGroupMemberReactor : public ObjectReactor {
public:
    EntityGroupMemberReactor();
    ClassDescriptor* ClassDesc() const override;
    // The erased notice: the member's items get or lose the erased mark; liveCount follows. The group is
    // opened for read (erased allowed) around the edit; a failing open is a fatal report.
    void Erased(ApiObject* member, int erased) override;
    // The removed notice: see EntityGroupReactorRemoved.
    void Goodbye(ApiObject* member) override;
    // The third notice: nothing.
    void Modified(ApiObject* member) override;

    // The group's id; set to the group's own id before each attach.
    ObjectId groupId = kNullObjectId;
};
DRAFTER_DECLARE_CLASS(EntityGroupMemberReactor)

// The removed notice: the group is opened for write and its items of the member are taken out of the list
// (type 0: no undo). The open's failure, else the close's status. A member whose database is gone, or that
// has no node, opens nothing: 0.
int EntityGroupReactorRemoved(EntityGroupMemberReactor* reactor, ApiObject* member);
// The group id → *outId; 0.
int EntityGroupReactorGetGroup(const EntityGroupMemberReactor* reactor, ObjectId* outId);

// ---- Iterators --------------------------------------------------------------------------------------

// The abstract member iterator.
class EntityGroupIteratorBase : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual int EntityGroupIteratorHasMore() const = 0;
    virtual int EntityGroupIteratorStep() = 0;
    virtual int EntityGroupIteratorId(ObjectId* outId) const = 0;
    virtual int EntityGroupIteratorOpen(int mode, ApiObject** outObject) = 0;
    virtual void EntityGroupIteratorDetach() = 0;
};
DRAFTER_DECLARE_CLASS(EntityGroupIteratorBase)

// Walks its own copy of a group's member list, taken when it was made; erased members are visited too
// (their opens fail).
class EntityGroupIterator : public EntityGroupIteratorBase {
public:
    explicit EntityGroupIterator(EntityGroupImpl* group);
    // Detaches when still attached; frees the copy.
    ~EntityGroupIterator() override;
    EntityGroupIterator(const EntityGroupIterator&) = delete;
    EntityGroupIterator& operator=(const EntityGroupIterator&) = delete;
    ClassDescriptor* ClassDesc() const override;

    // At least one unread item left.
    int EntityGroupIteratorHasMore() const override;
    // Reads the next item: 1 with its id current; 0 with a null current id when the handle names nothing;
    // 0 at the end (the group is asked to release the iterator).
    int EntityGroupIteratorStep() override;
    int EntityGroupIteratorId(ObjectId* outId) const override;
    // Opens the current member (mode 1 through ObjectOpenForWrite) → the open's status.
    int EntityGroupIteratorOpen(int mode, ApiObject** outObject) override;
    // Asks the group to release the iterator and forgets the group.
    void EntityGroupIteratorDetach() override;

    EntityGroupImpl* Group() const { return group_; }

private:
    EntityGroupImpl* group_;
    ApiDatabase* database_;  // where the handles are resolved
    ByteBuffer* items_ = nullptr;
    ObjectId current_ = kNullObjectId;
};
DRAFTER_DECLARE_CLASS(EntityGroupIterator)

// ---- The group --------------------------------------------------------------------------------------

class EntityGroupImpl : public GroupImplInterface {
public:
    explicit EntityGroupImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~EntityGroupImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // The one further operation of the public class: asserts write; 1 (not available).
    int GroupObjectOp(std::uintptr_t word1, std::uintptr_t word2) override;

    // State.
    // Installs the new state (its member list is taken over; the caller frees the old one, which
    // *oldList receives when given) with undo by change type. See the source for the records.
    int EntityGroupSetState(const EntityGroupState& next, int type, ByteBuffer** oldList = nullptr);
    // A new empty state with groupFlags = value, the stateWord's low byte cleared, installed as type 7.
    int EntityGroupReset(std::uintptr_t ignored1, std::uintptr_t ignored2, std::int16_t value);
    // A copy of the state; the member list is copied too (the caller frees it with MemFree).
    int EntityGroupGetState(EntityGroupState* out);
    void EntityGroupRecordOwnId();
    // No undo record. 160 (nothing changes) for a text longer than kGroupDescriptionMax.
    int EntityGroupSetDescription(const char* text);
    const char* EntityGroupGetDescription();
    int EntityGroupSetFlags(std::int16_t value);
    std::int16_t EntityGroupGetFlags();

    // Iterators.
    EntityGroupIterator* EntityGroupNewIterator();
    void EntityGroupReleaseIterator(EntityGroupIteratorBase* iterator);

    // List edits (no undo record).
    int EntityGroupReverse();
    int EntityGroupClear();
    std::uint32_t EntityGroupCount();
    // 0; 26 for a member; the find's or the open's failure.
    int EntityGroupAppend(ObjectId entity);
    int EntityGroupPrepend(ObjectId entity);
    // After (flag set) or before the member at index (erased items count); index = count appends; a
    // larger index is 24.
    int EntityGroupInsertAt(ObjectId entity, std::int32_t index, int after);
    // 0; 24 when not a member; the open's failure; the detach's status.
    int EntityGroupRemove(ObjectId entity);
    // 0 with the 0-based index of the first item of the entity (erased or not); 24 when none.
    int EntityGroupFind(ObjectId entity, std::int32_t* outIndex);
    // Removes the reactor from the member of the item; 0 or the lookup's or the open's failure.
    int EntityGroupDetachMember(const std::uint8_t* item);

    // Operations on all members (the first setter failure, else 0).
    int EntityGroupSetColor(int index);
    int EntityGroupSetColorValue(const ColorValue& color);
    int EntityGroupSetLayerName(const char* name);
    int EntityGroupSetLayerId(ObjectId layer);
    int EntityGroupSetLinetypeName(const char* name);
    int EntityGroupSetLinetypeId(ObjectId linetype);
    int EntityGroupSetLinetypeScale(double scale);
    int EntityGroupSetVisibility(int visibility);
    // Redraws every member that opens in mode 3 (flag set) or 4; the status of the last open.
    int EntityGroupHighlight(int flag);

    // Overrides of the object root.
    int Erase(int flag) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override;
    // The object layer's replay, then the reactor follows a changed erase state.
    int UndoReplay(UndoSnapshotFiler* filer) override;
    // The undo replay of the group's own records (those of another class go to the root's).
    int EntityGroupUndoApply(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor);

    // The split of the state into member references and item flags (refs emptied first), and the build of
    // a state from them; both answer a status (13 when a handle or an id names nothing).
    int EntityGroupStateSplit(RefList* refs, std::vector<std::uint32_t>* flags);
    int EntityGroupStateBuild(ObjectId ownId, const RefList* refs, const std::vector<std::uint32_t>& flags,
                              const char* description, std::int16_t first, std::int16_t second);
    // Attaches the reactor to (flags without the erased bit, when attach) or removes it from every member
    // of the references; each member is opened for write, erased allowed. 0 or the first open's failure.
    int EntityGroupAttachAll(const RefList* refs, const std::vector<std::uint32_t>& flags, int attach);

    // Field access (no open check), for the reactor, iterators and tests.
    EntityGroupState* State() { return state_; }
    EntityGroupMemberReactor* MemberReactor() { return memberReactor_; }
    const RefList* MemberRefs() const { return &memberRefs_; }
    ListCollection* Iterators() { return iterators_; }
    // The database the handles are resolved in: the group's own, else the current one.
    ApiDatabase* HandleDatabase() const;
    // The id the handle names there: 0, or the look-up's failure.
    int ItemId(const std::uint8_t* item, ObjectId* outId) const;

private:
    int OnAllMembers(int (*set)(ApiEntity* entity, const void* value), const void* value);
    int InsertItem(ObjectId entity, int where, std::int32_t index, int after);
    int RegenerateRefs();
    // Takes the references a reader built as memberRefs; the members it drops lose the reactor.
    void AdoptRefs(RefList* refs);
    void AssertReadable() const;

    EntityGroupMemberReactor* memberReactor_;
    EntityGroupState* state_;
    ListCollection* iterators_;
    RefList memberRefs_;
    // A copy into another drawing holds its source's member ids in memberRefs until the copy's ids are
    // translated; only then are they its members (handles of its own drawing).
    bool membersFromSource_ = false;
};

// The implementation of an opened group; null for an object of another class.
EntityGroupImpl* EntityGroupImplOf(ApiObject* object);
// The maker the object factory calls for ApiGroup.
DbObjectImpl* EntityGroupImplCreate(ApiObject* object);
// Installs the maker and registers the reactor and iterator classes; again changes nothing.
void EntityGroupInstall();

// ---- Groups of an object ----------------------------------------------------------------------------

// Appends to *groupIds (made when null) the 4-byte id of every group whose member reactor is attached to
// the object. 0, or the open's failure (the object is opened for read, erased allowed).
int ObjectGroupsCollect(ObjectId objectId, ByteBuffer** groupIds);

}  // namespace drafter
