// Implementation objects: the data half of every persistent object.
//
// A DbObjectImpl serves one public object (ApiObject), knows its HandleNode once attached, keeps the
// object flags with the open-mode byte, and holds its optional attachments in a sparse slot array:
//
//   slot 0                 the owner id (always present)
//   optional slots, in this fixed order, each present only while its flag bit is set:
//     reactor list (bit 27), extended data (bit 28), extension-dictionary id (bit 29),
//     undo snapshot (bit 30), then the optional slots of derived classes.
//   index of an optional slot = 1 + number of present optional slots before it.
//
// The array has three forms: expanded (bit 31: room for 50 + 1 words, made by the constructor and
// compacted by the first close), exact (exactly the slots in use) and collapsed (only slot 0 in use,
// held inline in the slot field itself). Slot words are pointer-sized; slot 0 holds the owner's 32-bit
// id in its low bits.
//
// Every accessor asserts an open (DbObjectAssertOpen: fatal report 44 on a closed object); every setter
// asserts a write open first (DbObjectNotifyWriter: fatal report 45 otherwise), which also records the
// modification: undo snapshot and, once per open, the modify notice to the object's reactors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class ApiDatabase;
class ApiIdMapping;
class DbObjectImpl;
class EntityContainer;
class FilerBase;
class UndoSnapshotFiler;
class FilerStub;
struct HandleNode;

// ---- Object flags -----------------------------------------------------------------------------------

constexpr std::uint32_t kDbFlagUndoKindMask = 0x0003;    // kind of undo snapshot held: 1 full, 2 partial
constexpr std::uint32_t kDbFlagUndoFull = 0x0001;
constexpr std::uint32_t kDbFlagUndoPartial = 0x0002;
constexpr std::uint32_t kDbFlagPageable = 0x0004;        // sits on the paging list while closed
constexpr std::uint32_t kDbFlagGraphicsChanged = 0x0008; // graphics changed in this open
constexpr std::uint32_t kDbFlagEraseChanged = 0x0010;    // erase state changed in this open
constexpr std::uint32_t kDbFlagModified = 0x0020;        // modified in this open (reactors told)
constexpr std::uint32_t kDbFlagExtDataChanged = 0x0040;  // extended data changed in this open
constexpr std::uint32_t kDbFlagAppendNotice = 0x0100;    // send the database's appended notice
constexpr std::uint32_t kDbFlagNoUndo = 0x0200;          // no undo is recorded for this object
constexpr std::uint32_t kDbFlagNew = 0x0400;             // not yet closed since it was made
constexpr std::uint32_t kDbFlagUndoSuppress = 0x0800;    // a further undo suppression flag
constexpr std::uint32_t kDbFlagUpgrading = 0x1000;       // upgrade or notifying open in progress
constexpr std::uint32_t kDbFlagEntity = 0x8000;          // set by the entity base
constexpr std::uint32_t kDbFlagLowMask = 0xFFFF;

constexpr unsigned kDbOpenModeShift = 16;  // bits 16-23: the open-mode byte
constexpr std::uint32_t kDbOpenModeMask = 0x00FF0000;
constexpr unsigned kDbHeaderBitsShift = 24;  // bits 24-26: three bits of the extended object header
constexpr std::uint32_t kDbHeaderBitsMask = 0x07000000;

constexpr std::uint32_t kDbFlagReactorSlot = 0x08000000;    // bit 27
constexpr std::uint32_t kDbFlagExtDataSlot = 0x10000000;    // bit 28
constexpr std::uint32_t kDbFlagExtDictSlot = 0x20000000;    // bit 29
constexpr std::uint32_t kDbFlagSnapshotSlot = 0x40000000;   // bit 30
constexpr std::uint32_t kDbFlagSlotsExpanded = 0x80000000;  // bit 31
constexpr std::uint32_t kDbFlagSlotBitsMask = 0x78000000;   // bits 27-30

// Values of the open-mode byte. 1..15 is a reader count; 0x80, 0x40 and a reader count exclude one
// another; 0x10 and 0x20 combine with the others.
constexpr std::uint8_t kOpenModeClosed = 0x00;
constexpr std::uint8_t kOpenModeMaxReaders = 0x0F;
constexpr std::uint8_t kOpenModeWalk = 0x10;    // a walk of the reactor list is in progress (busy)
constexpr std::uint8_t kOpenModeNotify = 0x20;  // open for notify
constexpr std::uint8_t kOpenModeUndo = 0x40;    // open by the undo replay
constexpr std::uint8_t kOpenModeWrite = 0x80;   // open for write

// Capacity of the expanded slot array, in words after slot 0.
constexpr int kDbSlotExpandedCapacity = 50;

// Undo kinds passed to DbObjectNotifyWriter by setters (64) and structural changes (4, 8, 16).
constexpr int kUndoKindSetter = 64;
constexpr int kUndoKindErase = 4;     // unerased in the open, or a new object closed: replay erases
constexpr int kUndoKindUnerase = 8;   // erased in the open: replay unerases
constexpr int kUndoKindCreated = 16;  // a new object closed (after kind 4): replay hides the node

// The optional base slots, in their fixed order.
enum DbObjectSlot : int {
    kDbSlotReactors = 0,   // bit 27
    kDbSlotExtData = 1,    // bit 28
    kDbSlotExtDictId = 2,  // bit 29
    kDbSlotSnapshot = 3,   // bit 30
    kDbSlotBaseCount = 4,
};

// ---- Reactors -----------------------------------------------------------------------------------------

// A reactor told of changes to the objects it is attached to. An object's reactor list does not own
// its transient reactors. Derived reactors override the notices they care about.
class ObjectReactor : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    // A spare one-word operation; answers 0.
    virtual int SpareNotice(std::uintptr_t word);
    // The nine notices, in the slot order the public object's notices share (api_object.h):
    // A write open of the object was cancelled and its changes taken back.
    virtual void OpenCancelled(ApiObject* object);
    // The erase state changed in the open now closing (with the erased state now).
    virtual void Erased(ApiObject* object, int erased);
    // The object was copied (the copy).
    virtual void Copied(ApiObject* object, ApiObject* copy);
    // The object is being deleted (its goodbye notice); the object's reactor list goes right after.
    virtual void Goodbye(ApiObject* object);
    // The object was modified in its current open (told once per open, at the first recorded change).
    virtual void Modified(ApiObject* object);
    // Notices of the close, in the order they are sent: the undo replay's open ends (Undone, before
    // the others); the extended data, the erase state and the object were changed in the open now
    // closing. They reach persistent entries too, which relay them.
    virtual void ExtDataChanged(ApiObject* object);
    virtual void Undone(ApiObject* object);
    virtual void ModifiedAtClose(ApiObject* object);
    // A sub-object of the object (a vertex, an attribute) was modified.
    virtual void SubObjectModified(ApiObject* object);
    // The id of the persistent reactor an entry names; the null id for a transient reactor. The walk
    // of the first change tells transient reactors only and skips entries with an id.
    virtual ObjectId PersistentReactorId() const { return kNullObjectId; }
};
DRAFTER_DECLARE_CLASS(ObjectReactor)

// An entry of a reactor list that names a persistent reactor by id; owned by the list's object. Each
// notice is relayed to the reactor object (PersistentReactorNotify, api_object.h).
class PersistentReactorEntry : public ObjectReactor {
public:
    explicit PersistentReactorEntry(ObjectId id = kNullObjectId) : id(id) {}
    ClassDescriptor* ClassDesc() const override;
    ObjectId PersistentReactorId() const override { return id; }
    // The relays (api_object.cpp).
    void OpenCancelled(ApiObject* object) override;
    void Erased(ApiObject* object, int erased) override;
    void Copied(ApiObject* object, ApiObject* copy) override;
    void Goodbye(ApiObject* object) override;
    void Modified(ApiObject* object) override;
    void ExtDataChanged(ApiObject* object) override;
    void Undone(ApiObject* object) override;
    void ModifiedAtClose(ApiObject* object) override;
    void SubObjectModified(ApiObject* object) override;
    // The relay of the public entity's notice → status (see PersistentReactorNotifyEntity).
    int RelayEntityNotice(std::uintptr_t word);
    // 1 when other is an entry of this kind holding the same id, else 0.
    int Equals(const ObjectBase* other) const override;
    ObjectId id;
};
DRAFTER_DECLARE_CLASS(PersistentReactorEntry)

// The reactor list of an object: transient reactors (not owned) and persistent entries (owned, deleted
// with the list), in the order they were added, each at most once.
class ObjectReactorList : public ObjectBase {
public:
    ObjectReactorList() = default;
    ~ObjectReactorList() override;  // deletes the persistent entries
    ObjectReactorList(const ObjectReactorList&) = delete;
    ObjectReactorList& operator=(const ObjectReactorList&) = delete;

    ClassDescriptor* ClassDesc() const override;
    int Count() const { return count_; }
    ObjectReactor* At(int i) const { return items_[i]; }
    // Position of the reactor, or -1.
    int IndexOf(const ObjectReactor* reactor) const;
    // Appends; 0, or 6 without memory.
    int Add(ObjectReactor* reactor);
    // Removes the item at i (not deleted).
    void RemoveAt(int i);

private:
    ObjectReactor** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};
DRAFTER_DECLARE_CLASS(ObjectReactorList)

// A position in a reactor list; a null list is an empty walk.
class ObjectReactorIter : public ObjectBase {
public:
    explicit ObjectReactorIter(const ObjectReactorList* list = nullptr) : list(list) {}
    ClassDescriptor* ClassDesc() const override;
    int Valid() const { return list != nullptr && index < list->Count(); }
    void Next() { ++index; }
    ObjectReactor* Value() const { return Valid() ? list->At(index) : nullptr; }
    const ObjectReactorList* list;
    int index = 0;
};
DRAFTER_DECLARE_CLASS(ObjectReactorIter)

// ---- Hooks to services built elsewhere ------------------------------------------------------------

// Whether undo is recorded for the object's database; the default answers 0 (no database implementation
// yet). Consulted by DbObjectUndoEnabled only for an object that has a node.
using DbObjectUndoEnabledHook = int (*)(const DbObjectImpl* impl);
DbObjectUndoEnabledHook DbObjectSetUndoEnabledHook(DbObjectUndoEnabledHook hook);

// Takes the undo snapshot: autoUndo 1 a full one, 0 a partial one. The default is the object layer's own
// snapshot record (DbObjectTakeSnapshot, object_services.h). A hook that makes a snapshot stores it with
// DbObjectSetUndoSnapshot and sets the kind bits.
using DbObjectTakeSnapshotHook = int (*)(DbObjectImpl* impl, int autoUndo, int kind);
DbObjectTakeSnapshotHook DbObjectSetTakeSnapshotHook(DbObjectTakeSnapshotHook hook);

// Appends a held snapshot to the database's undo filer; a non-zero answer is a fatal report with that
// status. The default writes the snapshot's trailer and appends it to the undo log
// (DbObjectAppendSnapshot, object_services.h).
using DbObjectAppendUndoHook = int (*)(DbObjectImpl* impl, ObjectBase* snapshot);
DbObjectAppendUndoHook DbObjectSetAppendUndoHook(DbObjectAppendUndoHook hook);

// Gives a snapshot filer back. The default gives a cached filer back to the snapshot-filer cache and
// deletes any other (SnapshotFilerRelease, object_services.h).
using DbObjectReleaseSnapshotHook = void (*)(ObjectBase* snapshot);
DbObjectReleaseSnapshotHook DbObjectSetReleaseSnapshotHook(DbObjectReleaseSnapshotHook hook);

// The database's notices sent by DbObjectNotifyDatabase: appended, erased (with the erased state),
// modified. The default does nothing.
enum DbNotice : int { kDbNoticeAppended = 1, kDbNoticeErased = 2, kDbNoticeModified = 3 };
using DbObjectDatabaseNoticeHook = void (*)(DbObjectImpl* impl, int notice, int erased);
DbObjectDatabaseNoticeHook DbObjectSetDatabaseNoticeHook(DbObjectDatabaseNoticeHook hook);

// ---- DbObjectImpl -------------------------------------------------------------------------------------

class DbObjectImpl : public ObjectBase {
public:
    // DbObjectImplInit: new, open for write, expanded slot array with a null owner id.
    explicit DbObjectImpl(ApiObject* publicObject);
    // Frees the slot array, the owned reactor entries, the extended data and the snapshot. The object
    // must be detached from its node (fatal report otherwise).
    ~DbObjectImpl() override;
    DbObjectImpl(const DbObjectImpl&) = delete;
    DbObjectImpl& operator=(const DbObjectImpl&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // Implementations live in tracked storage (MemAllocTracked), which carries the paging header while
    // object paging is on; deleting one gives that storage back the same way. Before the object model
    // has made its ObjectPool (paging is then off, and tracked and plain blocks are alike) they come
    // from the default pool.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Virtual operations in table order (those that later layers give meaning to are theirs to add).
    // Called at the end of every write or undo close after the notifications: clears the open byte.
    virtual void CloseFinish();
    // Open (mode 0 read, 1 write, 2 notify; open-erased flag; notifying flag) → status: DbObjectImplOpen.
    virtual int Open(int mode, int openErased, int notifying);
    virtual ObjectId* OwnerId(ObjectId* out) const;  // asserts open
    virtual void SetOwnerId(ObjectId id);            // asserts write
    virtual void Attach(HandleNode* node);           // stores the node (the node side: DbObjectAttach)
    virtual void Detach();                           // clears the node
    virtual Handle64* ObjectHandle(Handle64* out) const;  // the node's handle; null handle without one
    virtual ApiDatabase* Database() const;                // the node's database; null without a node
    virtual ObjectId* ExtDictId(ObjectId* out) const;     // asserts open
    // Basic open-mode forms; the full open-and-close protocol builds on them.
    // One reader -> write: 0; otherwise kStatusUpgradeRefused (94).
    virtual int UpgradeOpen();
    // Write -> one reader: 0; not open for write: kStatusDowngradeRefused (100).
    virtual int DowngradeOpen();
    // Clears the open byte without any notification.
    virtual void ForceClose();
    // Closes one open → status: DbObjectImplClose (object_open.h).
    virtual int Close();
    // Erase (flag 1) or unerase (0): DbObjectErase (object_services.h): records the change without a
    // snapshot; 124 without a node; the public object's veto; a change of state flips 0x0010.
    virtual int Erase(int flag);
    virtual int IsEraseToggled() const;                   // flag 0x0010
    virtual int IsErased() const;                         // the node's erased flag
    virtual int IsWriteOpen() const;   // open byte has 0x80 or 0x40 and not 0x10
    virtual int IsNotifyOpen() const;  // open byte has 0x20
    virtual int IsNewObject() const;   // flag 0x0400
    virtual int IsWalking() const;     // open byte has 0x10
    virtual int UndoSuppressed() const;  // base: 0
    // Asserts write (45) and, when record is set, records the modification.
    virtual void NotifyWriter(int autoUndo, int record, int kind);
    virtual ObjectBase* UndoSnapshot() const;  // the snapshot slot, or null
    virtual int RemoveReactor(ObjectReactor* reactor);  // 0 removed, kStatusNoObject when absent
    virtual int AddReactor(ObjectReactor* reactor);     // 0, or 6 without memory
    // DbObjectAddPersistentReactor (object_services.h, with undo); 85 during a walk of the list.
    virtual int AddPersistentReactor(ObjectId id);
    virtual void RecordModify(int autoUndo, int kind);
    virtual void AfterClose();  // base: nothing
    // The list of the entities this object owns: block records and complex entities answer their
    // container; every other object null (entity_container.h: EntityOwnerList).
    virtual EntityContainer* EntityList() { return nullptr; }
    // Purge marking (object_marking.h). Whether the reference mark (flag bit 0x02000000) is set; the
    // bracket around each marking call (1 before, 0 after; nothing here); the marking of mode 0 clear,
    // 1 walk, 2 mark, 3 and 4 the second mark. The base is DbObjectSetExtFlags with the mode as its
    // operation; classes that refer to other objects mark those too. Asserts open (fatal report 44).
    virtual int IsReferenced() const;
    virtual void SetMarking(int on);
    virtual void MarkReferences(int mode);
    virtual int SlotCount() const;
    virtual int ExpandSlots(int n);  // 0, or 6 without memory
    virtual void CollapseSlots();
    // The class's own group codes; the root class files the group-code object header
    // (DbObjectReadHeaderCodes / DbObjectWriteHeaderCodes, db_object_root.h).
    virtual int ReadGroupCodes(FilerStub* filer);
    virtual int WriteGroupCodes(FilerStub* filer);

    // Field access (no open check).
    ApiObject* PublicObject() const { return publicObject_; }
    void SetPublicObject(ApiObject* object) { publicObject_ = object; }
    HandleNode* Node() const { return node_; }
    void SetNode(HandleNode* node) { node_ = node; }
    std::uint32_t Flags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    std::uint8_t OpenMode() const { return static_cast<std::uint8_t>(flags_ >> kDbOpenModeShift); }
    void SetOpenMode(std::uint8_t mode) {
        flags_ = (flags_ & ~kDbOpenModeMask) | (static_cast<std::uint32_t>(mode) << kDbOpenModeShift);
    }
    unsigned HeaderBits() const { return (flags_ & kDbHeaderBitsMask) >> kDbHeaderBitsShift; }
    void SetHeaderBits(unsigned bits) {
        flags_ = (flags_ & ~kDbHeaderBitsMask) | ((bits << kDbHeaderBitsShift) & kDbHeaderBitsMask);
    }

    // Slot machinery for derived classes. extraBefore / extraPresent: the derived class's present
    // optional slots before the one addressed, and whether it is present; derived slots follow all base
    // slots.
    // Index of a base optional slot (1 + present optional slots before it), or 0 when it is absent.
    int BaseSlotIndex(int slot) const;
    // Index that a derived optional slot has (or would have) given the derived slots before it.
    int DerivedSlotIndex(int derivedBefore) const;
    // The word at an index in use (0 reads the owner id word).
    std::uintptr_t SlotWord(int index) const;
    // Overwrites the word at an index in use.
    void SetSlotWord(int index, std::uintptr_t word);
    // Inserts a word at index (1 <= index <= slot count), growing the array; the caller then counts the
    // new slot in its flags. Stores nothing and answers 6 when memory runs out.
    int InsertSlot(int index, std::uintptr_t word);
    // Removes the word at index (1 <= index < slot count); the caller has already uncounted the slot
    // or does it right after. An exact two-slot array collapses to its inline form.
    void RemoveSlot(int index);
    // Whether the slot array is held inline (collapsed form).
    int SlotsCollapsed() const { return slots_ == nullptr; }
    // Number of present optional slots of the derived class (base: 0).
    virtual int DerivedSlotCount() const { return 0; }

    // The class's binary filing (base: the common object header). The full state of an object, as undo
    // snapshots keep it, is this and the trailer (object_services.h: DbObjectWriteFullState).
    virtual int ReadBinary(FilerBase* filer);
    virtual int WriteBinary(FilerBase* filer);
    // Replays an undo snapshot into the object, open for write (undo_replay.h: DbObjectUndoReplay).
    virtual int UndoReplay(UndoSnapshotFiler* filer);
    // Replays a partial record of the class descriptor's class: 0 handled, 2 not handled. A class that
    // records partial records handles its own descriptor and passes any other to its base; the base
    // handles the root class's (undo_replay.h: DbObjectPartialUndo).
    virtual int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor);
    // The class's own step of id translation (db_object_root.h: DbObjectTranslateIds), run after the
    // filed references were translated: ids the filing passes over. skip: the object's place in its owner
    // was set where the copy was made. Base: nothing; 0.
    virtual int TranslateOwnIds(const ApiIdMapping* map, int skip);

    // The closing compaction of an expanded array: exact array, or inline for a count of 1.
    void CompactSlots();

    // Stores into a base optional slot (kDbSlotReactors..kDbSlotSnapshot): a present slot is
    // overwritten, an absent one inserted, and a null word removes the slot. 0, or 6 without memory.
    int StoreBaseSlot(int slot, std::uintptr_t word);
    // The word of a base optional slot, 0 when absent.
    std::uintptr_t BaseSlotWord(int slot) const;

private:

    // Slot array: null when collapsed (slot 0 is then inlineOwner_), else an array of words.
    std::uintptr_t* slots_ = nullptr;
    ApiObject* publicObject_ = nullptr;
    HandleNode* node_ = nullptr;
    std::uint32_t flags_ = 0;
    // Slot 0 while the array is collapsed. Kept apart from slots_ so that the inline form needs no
    // pointer tagging on a 64-bit build.
    std::uint32_t inlineOwner_ = 0;
};
DRAFTER_DECLARE_CLASS(DbObjectImpl)

// ---- Operations ----------------------------------------------------------------------------------------

// The implementation's public object.
inline ApiObject* ImplPublicObject(const DbObjectImpl* impl) {
    return impl->PublicObject();
}

// Allocates a slot array of n words (zeroed); null when memory runs out.
std::uintptr_t* DbObjectSlotArrayAlloc(int words);

// While one lives, the next DbObjectImpl constructed on this thread starts on a shared expanded slot array
// instead of a new one, unless another object still holds it. For a read that compacts the object's slots
// (CompactSlots) before the object is used: that gives the array back, as do collapsing, growing past it
// and destruction. Saves each object read one large allocation and its release.
class DbObjectSlotLoan {
public:
    DbObjectSlotLoan();
    ~DbObjectSlotLoan();
    DbObjectSlotLoan(const DbObjectSlotLoan&) = delete;
    DbObjectSlotLoan& operator=(const DbObjectSlotLoan&) = delete;
};

// Whether the reactor list holds an entry naming a persistent reactor (for the node's 0x0100 flag).
int DbObjectHasPersistentReactors(const DbObjectImpl* impl);

// Open checks. A closed object is the fatal report 44; a setter without a write open the report 45.
void DbObjectAssertOpenFailed();
inline void DbObjectAssertOpen(const DbObjectImpl* impl) {
    if (impl->OpenMode() == kOpenModeClosed) DbObjectAssertOpenFailed();
}
void DbObjectNotifyWriter(DbObjectImpl* impl, int autoUndo, int record, int kind);
void DbObjectRecordModify(DbObjectImpl* impl, int autoUndo, int kind);
int DbObjectUndoEnabled(const DbObjectImpl* impl);
void DbObjectFlushUndo(DbObjectImpl* impl);
int DbObjectUndoSnapshotKind(const DbObjectImpl* impl);  // bits 0-1 of the flags

// Slots.
int DbObjectSlotCount(const DbObjectImpl* impl);
ObjectId DbObjectGetOwnerId(const DbObjectImpl* impl);  // asserts open
void DbObjectSetOwnerId(DbObjectImpl* impl, ObjectId id);  // asserts write
ObjectReactorList* DbObjectGetReactorList(const DbObjectImpl* impl);  // null when absent
// Stores a reactor list (the object owns it from then on; null removes and deletes the old one).
int DbObjectSetReactorList(DbObjectImpl* impl, ObjectReactorList* list);
ObjectId DbObjectGetExtDictId(const DbObjectImpl* impl);  // asserts open
int DbObjectSetExtDictId(DbObjectImpl* impl, ObjectId id);  // asserts write; null removes
ObjectBase* DbObjectGetExtData(const DbObjectImpl* impl);   // null when absent
// Stores the extended data (owned; null removes and deletes the old one).
int DbObjectSetExtData(DbObjectImpl* impl, ObjectBase* data);
ObjectBase* DbObjectUndoSnapshot(const DbObjectImpl* impl);
// Stores the undo snapshot (null removes the slot without releasing the old snapshot).
int DbObjectSetUndoSnapshot(DbObjectImpl* impl, ObjectBase* snapshot);

// Small queries.
int DbObjectIsErasedNode(const DbObjectImpl* impl);
int DbObjectIsNew(const DbObjectImpl* impl);
int DbObjectIsWriteEnabled(const DbObjectImpl* impl);
int DbObjectIsUndoOpen(const DbObjectImpl* impl);
int DbObjectIsOpenOnce(const DbObjectImpl* impl);
int DbObjectEraseToggled(const DbObjectImpl* impl);
ApiDatabase* DbObjectNodeDatabase(const DbObjectImpl* impl);
void DbObjectDropReader(DbObjectImpl* impl);
int DbObjectUndoSuppressFlag(const DbObjectImpl* impl);  // flag 0x0800
int DbObjectWalkFlag(const DbObjectImpl* impl);          // open-byte bit 0x10

// An iterator over the reactor list (transient reactors and persistent entries; empty without a
// list), and its release. Null when memory runs out.
ObjectReactorIter* DbObjectReactors(DbObjectImpl* impl);
void DbObjectReactorsDone(DbObjectImpl* impl, ObjectReactorIter* iterator);

// Reactor walks. Begin answers null when a walk is already in progress; else sets the busy bit and
// answers an iterator over the reactor list (positioned on the first entry; empty without a list).
ObjectReactorIter* DbObjectReactorWalkBegin(DbObjectImpl* impl);
void DbObjectReactorWalkEnd(DbObjectImpl* impl, ObjectReactorIter* iterator);

// The database's notices after a close (appended / erased / modified).
void DbObjectNotifyDatabase(DbObjectImpl* impl);

}  // namespace drafter
