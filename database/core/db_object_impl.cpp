/*
 * Keeps the state every database object carries: open mode, flags, handle node, and a slot array
 * for the owner id and optional attachments. Word 0 is the owner id, then come the base slots that
 * are present (reactors, extended data, extension dictionary, undo snapshot) in that order, then
 * the derived class's slots. A setter goes through NotifyWriter to RecordModify, which takes the
 * undo snapshot and tells the reactors before the value changes; DbObjectFlushUndo later hands
 * that snapshot to the undo log. Undo, snapshot release and database notices run through
 * replaceable hooks. Walking the reactors sets a busy bit that blocks writes and list changes.
 */
#include "database/core/db_object_impl.h"

#include <cstring>

#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/filing/object_paging.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "foundation/fatal.h"
#include "foundation/hook_slot.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_ABSTRACT_CLASS(DbObjectImpl, "DbObjectImpl", "ObjectBase")
DRAFTER_DEFINE_CLASS(ObjectReactor, "ObjectReactor", "ObjectBase")
DRAFTER_DEFINE_CLASS(PersistentReactorEntry, "PersistentReactorEntry", "ObjectReactor")
DRAFTER_DEFINE_CLASS(ObjectReactorList, "ObjectReactorList", "ObjectBase")
DRAFTER_DEFINE_CLASS(ObjectReactorIter, "ObjectReactorIter", "ObjectBase")

namespace {

// Slots are pointer-sized, so one word holds either a pointer or a 32-bit object id; ids are
// narrowed back with a cast when read.
constexpr std::size_t kWordSize = sizeof(std::uintptr_t);

// Number of set bits of a 4-bit value: counts the present base optional slots (bits 27-30).
constexpr int kBitCount16[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Indexed by slot number. BaseSlotIndex shifts the flags down by kBaseSlotShift and treats bit n
// as slot n, so this order, the flag bits and the shift must stay in step.
constexpr std::uint32_t kBaseSlotBit[kDbSlotBaseCount] = {kDbFlagReactorSlot, kDbFlagExtDataSlot,
                                                          kDbFlagExtDictSlot, kDbFlagSnapshotSlot};
constexpr unsigned kBaseSlotShift = 27;

// With this default in place RecordModify takes no snapshots, but it still marks objects modified
// and calls their reactors.
int DefaultUndoEnabled(const DbObjectImpl*) {
    return 0;
}
// The undo snapshots of the object layer itself (object_services.h): the snapshot cache, the snapshot
// records and their append to the undo log.
int DefaultTakeSnapshot(DbObjectImpl* impl, int autoUndo, int kind) {
    return DbObjectTakeSnapshot(impl, autoUndo, kind);
}
int DefaultAppendUndo(DbObjectImpl* impl, ObjectBase* snapshot) {
    return DbObjectAppendSnapshot(impl, snapshot);
}
void DefaultReleaseSnapshot(ObjectBase* snapshot) {
    SnapshotFilerRelease(snapshot);
}
void DefaultDatabaseNotice(DbObjectImpl*, int, int) {}

// These pointers are process-wide and are called without a null test, so each must hold a function
// at all times.
DbObjectUndoEnabledHook g_undoEnabledHook = &DefaultUndoEnabled;
DbObjectTakeSnapshotHook g_takeSnapshotHook = &DefaultTakeSnapshot;
DbObjectAppendUndoHook g_appendUndoHook = &DefaultAppendUndo;
DbObjectReleaseSnapshotHook g_releaseSnapshotHook = &DefaultReleaseSnapshot;
DbObjectDatabaseNoticeHook g_databaseNoticeHook = &DefaultDatabaseNotice;

// Callers depend on this not returning: NotifyWriter and RecordModify go straight on to change the
// object after their check.
[[noreturn]] void StatusFatal(int status) {
    FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

}  // namespace

DbObjectUndoEnabledHook DbObjectSetUndoEnabledHook(DbObjectUndoEnabledHook hook) {
    return HookSwap(g_undoEnabledHook, hook, &DefaultUndoEnabled);
}
DbObjectTakeSnapshotHook DbObjectSetTakeSnapshotHook(DbObjectTakeSnapshotHook hook) {
    return HookSwap(g_takeSnapshotHook, hook, &DefaultTakeSnapshot);
}
DbObjectAppendUndoHook DbObjectSetAppendUndoHook(DbObjectAppendUndoHook hook) {
    return HookSwap(g_appendUndoHook, hook, &DefaultAppendUndo);
}
DbObjectReleaseSnapshotHook DbObjectSetReleaseSnapshotHook(DbObjectReleaseSnapshotHook hook) {
    return HookSwap(g_releaseSnapshotHook, hook, &DefaultReleaseSnapshot);
}
DbObjectDatabaseNoticeHook DbObjectSetDatabaseNoticeHook(DbObjectDatabaseNoticeHook hook) {
    return HookSwap(g_databaseNoticeHook, hook, &DefaultDatabaseNotice);
}

// ---- Reactors -------------------------------------------------------------------------------------

void ObjectReactor::Modified(ApiObject*) {}
void ObjectReactor::Undone(ApiObject*) {}
void ObjectReactor::ExtDataChanged(ApiObject*) {}
void ObjectReactor::Erased(ApiObject*, int) {}
void ObjectReactor::ModifiedAtClose(ApiObject*) {}
void ObjectReactor::Goodbye(ApiObject*) {}
void ObjectReactor::OpenCancelled(ApiObject*) {}
void ObjectReactor::Copied(ApiObject*, ApiObject*) {}
void ObjectReactor::SubObjectModified(ApiObject*) {}
int ObjectReactor::SpareNotice(std::uintptr_t) {
    return 0;
}

// The list owns its persistent entries only. Reactors that answer a null persistent id belong to
// whoever added them and are left alone.
ObjectReactorList::~ObjectReactorList() {
    for (int i = 0; i < count_; ++i) {
        if (items_[i]->PersistentReactorId() != kNullObjectId) ObjectDelete(items_[i], kDeleteFreeStorage);
    }
    MemFree(items_);
}

int ObjectReactorList::IndexOf(const ObjectReactor* reactor) const {
    for (int i = 0; i < count_; ++i) {
        if (items_[i] == reactor) return i;
    }
    return -1;
}

// Grows by doubling from 4 (4, 8, 16). If the memory cannot be had, the list stays as it was.
// Duplicates are not looked for here; AddReactor checks with IndexOf first.
int ObjectReactorList::Add(ObjectReactor* reactor) {
    if (count_ == capacity_) {
        const int capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        auto* grown = static_cast<ObjectReactor**>(
            items_ ? MemResize(items_, capacity * sizeof(ObjectReactor*)) : MemAlloc(capacity * sizeof(ObjectReactor*)));
        if (!grown) return kStatusOutOfMemory;
        items_ = grown;
        capacity_ = capacity;
    }
    items_[count_++] = reactor;
    return kStatusOk;
}

// Closes the gap and keeps the order: with 4 entries, removing index 1 moves 2 pointers down. The
// reactor itself is not deleted, which is left to the caller. An index out of range changes
// nothing.
void ObjectReactorList::RemoveAt(int i) {
    if (i < 0 || i >= count_) return;
    std::memmove(items_ + i, items_ + i + 1, (count_ - i - 1) * sizeof(ObjectReactor*));
    --count_;
}

// ---- Construction -----------------------------------------------------------------------------------

std::uintptr_t* DbObjectSlotArrayAlloc(int words) {
    if (words <= 0) return nullptr;
    // A block of the default pool at the array's exact size, without the 2 spare bytes of the front
    // functions: the two-word array of most objects read from a file is then one of the pool's 16-byte
    // fixed-size blocks instead of a variable one. Never null, as MemAllocZeroed.
    const std::size_t bytes = static_cast<std::size_t>(words) * kWordSize;
    Pool* pool = DefaultPoolInit();
    void* block = pool ? PoolAlloc(pool, bytes, 0) : nullptr;
    if (!block) OutOfMemory(bytes);
    std::memset(block, 0, bytes);
    return static_cast<std::uintptr_t*>(block);
}

namespace {

// The expanded slot array lent to an object being read (DbObjectSlotLoan): all zero while nobody holds it.
struct SlotScratch {
    std::uintptr_t words[1 + kDbSlotExpandedCapacity] = {};
    bool armed = false;
    bool lent = false;
};
thread_local SlotScratch t_slotScratch;

// Compares with the calling thread's own scratch array, so a lent array has to be given back on
// the thread that lent it.
bool IsLentSlots(const std::uintptr_t* slots) { return slots == t_slotScratch.words; }

// Frees a slot array, or takes a lent one back zeroed.
void ReleaseSlotArray(std::uintptr_t* slots) {
    // Zeroing on return keeps the rule that the next borrower starts with empty slots. The array
    // is part of thread storage and must never reach MemFree.
    if (IsLentSlots(slots)) {
        std::memset(t_slotScratch.words, 0, sizeof t_slotScratch.words);
        t_slotScratch.lent = false;
        return;
    }
    MemFree(slots);
}

}  // namespace

// Only arms the loan; the DbObjectImpl constructor takes it. While another object still holds the
// array, nothing is armed and a nested object allocates its own.
DbObjectSlotLoan::DbObjectSlotLoan() {
    if (!t_slotScratch.lent) t_slotScratch.armed = true;
}

// Withdraws an offer nobody took, so that an unrelated object constructed later does not pick up
// the array. An object that did take it keeps it until ReleaseSlotArray.
DbObjectSlotLoan::~DbObjectSlotLoan() { t_slotScratch.armed = false; }

// Being noexcept, a null answer makes the new expression yield null without running the
// constructor, so callers can test the result.
void* DbObjectImpl::operator new(std::size_t size) noexcept {
    return ObjectPool() ? MemAllocTracked(size) : MemAllocObject(size);
}

void DbObjectImpl::operator delete(void* address) noexcept {
    if (!address) return;
    // With paging on the storage carries the paging header: off the list, and its stored image goes.
    if (g_objectPaging.enabled) PagingStorageRelease(static_cast<DbObjectImpl*>(address));
    MemFreeTracked(address);
}

// A new object starts without a node, open for write and flagged new, with no base slots present.
// Clearing the slot bits first matters because SlotCount is worked out from them.
DbObjectImpl::DbObjectImpl(ApiObject* publicObject) : publicObject_(publicObject) {
    node_ = nullptr;
    flags_ &= ~(kDbFlagSlotBitsMask | kDbFlagSlotsExpanded);
    // Disarming at once limits the loan to this one object; "lent" then stays set until the array
    // comes back through ReleaseSlotArray.
    if (t_slotScratch.armed) {
        t_slotScratch.armed = false;
        t_slotScratch.lent = true;
        slots_ = t_slotScratch.words;
    } else {
        slots_ = DbObjectSlotArrayAlloc(1 + kDbSlotExpandedCapacity);
    }
    // Without memory for the expanded array the object starts in the collapsed form, which needs none.
    if (slots_) flags_ |= kDbFlagSlotsExpanded;
    inlineOwner_ = kNullObjectId;
    flags_ = (flags_ & ~kDbFlagLowMask) | kDbFlagNew;
    SetOpenMode(kOpenModeWrite);
    flags_ &= ~kDbHeaderBitsMask;
}

// The object must be detached first, otherwise its node would go on pointing at freed storage. The
// attachments are found through the slot words, so the array is released last. Deleting the
// reactor list also deletes its persistent entries.
DbObjectImpl::~DbObjectImpl() {
    if (node_) FatalReport("%s(%d): implementation destroyed while attached to its node", __FILE__, __LINE__);
    delete reinterpret_cast<ObjectReactorList*>(BaseSlotWord(kDbSlotReactors));
    ObjectDelete(reinterpret_cast<ObjectBase*>(BaseSlotWord(kDbSlotExtData)), kDeleteFreeStorage);
    if (ObjectBase* snapshot = reinterpret_cast<ObjectBase*>(BaseSlotWord(kDbSlotSnapshot))) {
        g_releaseSnapshotHook(snapshot);
    }
    ReleaseSlotArray(slots_);
    slots_ = nullptr;
}

// ---- Slot array -------------------------------------------------------------------------------------

int DbObjectImpl::SlotCount() const {
    return 1 + kBitCount16[(flags_ & kDbFlagSlotBitsMask) >> kBaseSlotShift] + DerivedSlotCount();
}

// The index is 1 plus the number of present slots before this one. For slot 2 with slots 0 and 2
// present, the bits are 0101, masked with 011 that leaves 1, so the index is 2. An answer of 0
// means absent, which is unambiguous because word 0 is always the owner.
int DbObjectImpl::BaseSlotIndex(int slot) const {
    if (slot < 0 || slot >= kDbSlotBaseCount || (flags_ & kBaseSlotBit[slot]) == 0) return 0;
    const std::uint32_t before = (flags_ & kDbFlagSlotBitsMask) >> kBaseSlotShift & ((1u << slot) - 1);
    return 1 + kBitCount16[before];
}

// Derived slots follow the base slots that are present: with two of those and one derived slot
// before it, the index is 1 + 2 + 1 = 4. Adding or removing a base slot shifts this, so the index
// must not be kept across such a change.
int DbObjectImpl::DerivedSlotIndex(int derivedBefore) const {
    return 1 + kBitCount16[(flags_ & kDbFlagSlotBitsMask) >> kBaseSlotShift] + derivedBefore;
}

// In the collapsed form only the owner exists and other indexes read as 0. With an array there is
// no bounds check, so the index must come from the current slot layout.
std::uintptr_t DbObjectImpl::SlotWord(int index) const {
    if (!slots_) return index == 0 ? inlineOwner_ : 0;
    return slots_[index];
}

void DbObjectImpl::SetSlotWord(int index, std::uintptr_t word) {
    if (!slots_) {
        // The collapsed form has room for the owner only; a word for another index is dropped, so
        // such a slot has to be made with InsertSlot first.
        if (index == 0) inlineOwner_ = static_cast<std::uint32_t>(word);
        return;
    }
    slots_[index] = word;
}

// Makes room for n more words but leaves flags and slot count alone; the caller fills the words
// in. Each of the three forms is handled: expanded, collapsed and exact. On failure the old
// storage stays in use.
int DbObjectImpl::ExpandSlots(int n) {
    if (n <= 0) return kStatusOk;
    const int count = SlotCount();
    if (flags_ & kDbFlagSlotsExpanded) {
        if (count + n <= 1 + kDbSlotExpandedCapacity) return kStatusOk;
        // More slots than the expanded form holds: continue as an exact array.
        std::uintptr_t* grown;
        // The lent array is thread storage and cannot be resized, so its words in use are copied
        // to a heap block and it is given back.
        if (IsLentSlots(slots_)) {
            grown = DbObjectSlotArrayAlloc(count + n);
            if (!grown) return kStatusOutOfMemory;
            std::memcpy(grown, slots_, count * kWordSize);
            ReleaseSlotArray(slots_);
        } else {
            grown = static_cast<std::uintptr_t*>(MemResize(slots_, (count + n) * kWordSize));
            if (!grown) return kStatusOutOfMemory;
        }
        slots_ = grown;
        flags_ &= ~kDbFlagSlotsExpanded;
        return kStatusOk;
    }
    if (!slots_) {
        std::uintptr_t* array = DbObjectSlotArrayAlloc(count + n);
        if (!array) return kStatusOutOfMemory;
        // The owner moves from its inline place into word 0; from here on SlotWord reads the
        // array, and the inline copy is reset.
        array[0] = inlineOwner_;
        slots_ = array;
        inlineOwner_ = kNullObjectId;
        return kStatusOk;
    }
    auto* grown = static_cast<std::uintptr_t*>(MemResize(slots_, (count + n) * kWordSize));
    if (!grown) return kStatusOutOfMemory;
    slots_ = grown;
    return kStatusOk;
}

void DbObjectImpl::CollapseSlots() {
    // Only a single slot can be held inline; a larger array would lose its attachments.
    if (!slots_ || SlotCount() != 1) return;
    inlineOwner_ = static_cast<std::uint32_t>(slots_[0]);
    ReleaseSlotArray(slots_);
    slots_ = nullptr;
    flags_ &= ~kDbFlagSlotsExpanded;
}

// Drops the spare words of the expanded form, typically once an object has all its slots. A lone
// owner goes inline; otherwise an exact array is made. This also gives back a lent array, freeing
// it for the next object.
void DbObjectImpl::CompactSlots() {
    if ((flags_ & kDbFlagSlotsExpanded) == 0) return;
    const int count = SlotCount();
    // Cleared before the branches: from here the array counts as exact, even if it stays larger
    // than needed.
    flags_ &= ~kDbFlagSlotsExpanded;
    if (count == 1) {
        CollapseSlots();
        return;
    }
    std::uintptr_t* exact = DbObjectSlotArrayAlloc(count);
    // Without memory the larger array simply serves as the exact one (a lent array cannot: the
    // allocation ends the program before it answers null for a count above 1).
    if (!exact) return;
    std::memcpy(exact, slots_, count * kWordSize);
    ReleaseSlotArray(slots_);
    slots_ = exact;
}

// Opens a gap at the index and stores the word. The slot count is still the old one here, so the
// caller must set the slot's flag bit only after this succeeds; index 0 is refused because the
// owner stays first.
int DbObjectImpl::InsertSlot(int index, std::uintptr_t word) {
    const int count = SlotCount();
    if (index < 1 || index > count) return kStatusIndexOutOfRange;
    // An expanded array with a free word needs no growing (what ExpandSlots would find as well).
    const bool room = (flags_ & kDbFlagSlotsExpanded) != 0 && count + 1 <= 1 + kDbSlotExpandedCapacity;
    if (!room) {
        if (const int status = ExpandSlots(1); status != kStatusOk) return status;
    }
    // Now an array with room for count + 1 words: shift the later words up.
    std::memmove(slots_ + index + 1, slots_ + index, (count - index) * kWordSize);
    slots_[index] = word;
    return kStatusOk;
}

// Closes the gap left by one word. The slot's flag bit must still be set, since the count includes
// the word being removed. Index 0, the owner, cannot be removed.
void DbObjectImpl::RemoveSlot(int index) {
    const int count = SlotCount();
    if (!slots_ || index < 1 || index >= count) return;
    std::memmove(slots_ + index, slots_ + index + 1, (count - index - 1) * kWordSize);
    if (flags_ & kDbFlagSlotsExpanded) {
        // The move leaves a copy of the last word behind; clearing it keeps the unused part of an
        // expanded array zero.
        slots_[count - 1] = 0;
        return;
    }
    // Only the owner remains, so the object returns to the collapsed form. MemFree is right here
    // because a lent array carries the expanded flag and was dealt with above.
    if (count == 2) {
        inlineOwner_ = static_cast<std::uint32_t>(slots_[0]);
        MemFree(slots_);
        slots_ = nullptr;
        return;
    }
    // Shrinking never needs new memory; keep the larger block if the allocator declines.
    if (auto* shrunk = static_cast<std::uintptr_t*>(MemResize(slots_, (count - 1) * kWordSize))) slots_ = shrunk;
}

std::uintptr_t DbObjectImpl::BaseSlotWord(int slot) const {
    const int index = BaseSlotIndex(slot);
    return index == 0 ? 0 : SlotWord(index);
}

// Sets, replaces or, with word 0, removes a base slot, so a present slot never holds 0. The old
// word is only overwritten: whoever calls must free what it pointed to.
int DbObjectImpl::StoreBaseSlot(int slot, std::uintptr_t word) {
    if (slot < 0 || slot >= kDbSlotBaseCount) return kStatusIndexOutOfRange;
    const std::uint32_t bit = kBaseSlotBit[slot];
    if (const int index = BaseSlotIndex(slot); index != 0) {
        if (word != 0) {
            SetSlotWord(index, word);
        } else {
            RemoveSlot(index);  // counted while it is removed
            flags_ &= ~bit;
        }
        return kStatusOk;
    }
    if (word == 0) return kStatusOk;
    const std::uint32_t before = (flags_ & kDbFlagSlotBitsMask) >> kBaseSlotShift & ((1u << slot) - 1);
    // The bit is set after the insertion because InsertSlot counts the slots from the flags; set
    // earlier, the count would be one too high and the shift would run past the words in use.
    if (const int status = InsertSlot(1 + kBitCount16[before], word); status != kStatusOk) return status;
    flags_ |= bit;
    return kStatusOk;
}

int DbObjectSlotCount(const DbObjectImpl* impl) {
    return impl->SlotCount();
}

// ---- Open checks and modification --------------------------------------------------------------------

void DbObjectAssertOpenFailed() {
    StatusFatal(kStatusNotOpen);
}

int DbObjectImpl::IsWriteOpen() const {
    return DbObjectIsWriteEnabled(this);
}

// Setters call this before they change anything, so the snapshot still sees the old value. An
// object not open for write ends in a fatal report; with record 0 only that check is made.
void DbObjectImpl::NotifyWriter(int autoUndo, int record, int kind) {
    if (!IsWriteOpen()) StatusFatal(kStatusNotOpenForWrite);
    if (record) RecordModify(autoUndo, kind);
}

void DbObjectNotifyWriter(DbObjectImpl* impl, int autoUndo, int record, int kind) {
    impl->NotifyWriter(autoUndo, record, kind);
}

// An object without a node is never recorded, whatever the hook would say.
int DbObjectUndoEnabled(const DbObjectImpl* impl) {
    if (!impl->Node()) return 0;
    return g_undoEnabledHook(impl) ? 1 : 0;
}

int DbObjectUndoSnapshotKind(const DbObjectImpl* impl) {
    return static_cast<int>(impl->Flags() & kDbFlagUndoKindMask);
}

// Called before each change. In order: the write check, the graphics flag, the undo snapshot, and
// then, for the first change only, the reactors and the modified flag. An object without a node
// leaves after the check.
void DbObjectImpl::RecordModify(int autoUndo, int kind) {
    if (!IsWriteOpen()) StatusFatal(kStatusNotOpenForWrite);
    if (!node_) return;
    // A setter's change of an entity changes what it draws: its close tells the display and the graphics
    // reactors, and a dimension rebuilds its picture. Undo's own replay is left out.
    if ((flags_ & kDbFlagEntity) != 0 && kind == kUndoKindSetter && OpenMode() == kOpenModeWrite)
        flags_ |= kDbFlagGraphicsChanged;
    // New or undo-suppressed objects stop here, so they take no snapshot, call no reactors and do
    // not get the modified flag. The graphics flag above is set for them all the same.
    if (flags_ & (kDbFlagNew | kDbFlagUndoSuppress)) return;
    // Without undo (off for the database, or the object's no-undo flag) the change still counts: the
    // reactors hear of it once, and the close marks the stored copies stale and tells them again.
    const bool recordUndo = DbObjectUndoEnabled(this) && (flags_ & kDbFlagNoUndo) == 0;
    if (recordUndo && !UndoSuppressed()) {
        // With autoUndo one full snapshot is enough, and its flag is set only on success, so a
        // failed attempt is repeated at the next change. Without it the hook is called for every
        // change.
        if (autoUndo) {
            // A full snapshot already covers every later change of this open.
            if ((flags_ & kDbFlagUndoFull) == 0 && g_takeSnapshotHook(this, 1, kind) == kStatusOk) {
                flags_ |= kDbFlagUndoFull;
            }
        } else if (g_takeSnapshotHook(this, 0, kind) == kStatusOk) {
            flags_ |= kDbFlagUndoPartial;
        }
    }
    if (flags_ & kDbFlagModified) return;
    // The busy bit keeps the list stable while the reactors hear of the change.
    if (ObjectReactorIter* it = DbObjectReactorWalkBegin(this)) {
        for (; it->Valid(); it->Next()) {
            ObjectReactor* reactor = it->Value();
            if (reactor->PersistentReactorId() == kNullObjectId) reactor->Modified(publicObject_);
        }
        DbObjectReactorWalkEnd(this, it);
    }
    // Set after the walk; later changes return at the test above, so the reactors hear Modified
    // once until the flag is cleared.
    flags_ |= kDbFlagModified;
}

void DbObjectRecordModify(DbObjectImpl* impl, int autoUndo, int kind) {
    impl->RecordModify(autoUndo, kind);
}

// A nonzero answer would keep RecordModify from taking snapshots and make DbObjectFlushUndo return
// at once.
int DbObjectImpl::UndoSuppressed() const {
    return 0;
}

ObjectBase* DbObjectImpl::UndoSnapshot() const {
    return reinterpret_cast<ObjectBase*>(BaseSlotWord(kDbSlotSnapshot));
}

ObjectBase* DbObjectUndoSnapshot(const DbObjectImpl* impl) {
    return impl->UndoSnapshot();
}

// Stores the pointer without releasing a snapshot already there; DbObjectFlushUndo does that
// itself.
int DbObjectSetUndoSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    return impl->StoreBaseSlot(kDbSlotSnapshot, reinterpret_cast<std::uintptr_t>(snapshot));
}

// Appends the pending snapshot to the undo log, clears the undo flags and releases the snapshot. A
// failed append is fatal. An object without a node or with the no-undo flag skips the append, but
// its snapshot is still released.
void DbObjectFlushUndo(DbObjectImpl* impl) {
    if (impl->UndoSuppressed()) return;
    ObjectBase* snapshot = impl->UndoSnapshot();
    if (impl->Node() && (impl->Flags() & kDbFlagNoUndo) == 0 && snapshot) {
        if (const int status = g_appendUndoHook(impl, snapshot); status != kStatusOk) StatusFatal(status);
    }
    std::uint32_t flags = impl->Flags();
    if (flags & kDbFlagUndoFull) {
        flags &= ~kDbFlagUndoKindMask;
    } else {
        flags &= ~kDbFlagUndoPartial;
    }
    // Written back before the slot is emptied: removing the slot clears its bit in the same flags,
    // and storing this local copy afterwards would bring the bit back.
    impl->SetFlags(flags);
    if (snapshot) {
        // The slot is emptied before the release, so the object never refers to a released
        // snapshot.
        DbObjectSetUndoSnapshot(impl, nullptr);
        g_releaseSnapshotHook(snapshot);
    }
}

// ---- Owner id, extension dictionary, extended data, reactor list ------------------------------------

ObjectId* DbObjectImpl::OwnerId(ObjectId* out) const {
    DbObjectAssertOpen(this);
    *out = static_cast<ObjectId>(SlotWord(0));
    return out;
}

// The notice comes first so that the snapshot is taken while the old owner is still in word 0.
void DbObjectImpl::SetOwnerId(ObjectId id) {
    NotifyWriter(1, 1, kUndoKindSetter);
    SetSlotWord(0, id);
}

ObjectId DbObjectGetOwnerId(const DbObjectImpl* impl) {
    ObjectId id = kNullObjectId;
    return *impl->OwnerId(&id);
}

void DbObjectSetOwnerId(DbObjectImpl* impl, ObjectId id) {
    impl->SetOwnerId(id);
}

ObjectId* DbObjectImpl::ExtDictId(ObjectId* out) const {
    DbObjectAssertOpen(this);
    *out = static_cast<ObjectId>(BaseSlotWord(kDbSlotExtDictId));
    return out;
}

ObjectId DbObjectGetExtDictId(const DbObjectImpl* impl) {
    ObjectId id = kNullObjectId;
    return *impl->ExtDictId(&id);
}

// A zero id removes the slot. The change is recorded even when the id is the same as before.
int DbObjectSetExtDictId(DbObjectImpl* impl, ObjectId id) {
    impl->NotifyWriter(1, 1, kUndoKindSetter);
    return impl->StoreBaseSlot(kDbSlotExtDictId, id);
}

ObjectBase* DbObjectGetExtData(const DbObjectImpl* impl) {
    return reinterpret_cast<ObjectBase*>(impl->BaseSlotWord(kDbSlotExtData));
}

// Takes ownership of the data and deletes the previous one; null removes the slot. The new pointer
// is stored first, so on failure the object keeps its old data and the caller still owns the new.
// No write check or undo recording happens here.
int DbObjectSetExtData(DbObjectImpl* impl, ObjectBase* data) {
    ObjectBase* old = DbObjectGetExtData(impl);
    if (old == data) return kStatusOk;
    const int status = impl->StoreBaseSlot(kDbSlotExtData, reinterpret_cast<std::uintptr_t>(data));
    if (status != kStatusOk) return status;
    ObjectDelete(old, kDeleteFreeStorage);
    return kStatusOk;
}

ObjectReactorList* DbObjectGetReactorList(const DbObjectImpl* impl) {
    return reinterpret_cast<ObjectReactorList*>(impl->BaseSlotWord(kDbSlotReactors));
}

// Same ownership rule as DbObjectSetExtData: the old list is deleted only after the new one is
// stored, and with it go its persistent entries.
int DbObjectSetReactorList(DbObjectImpl* impl, ObjectReactorList* list) {
    ObjectReactorList* old = DbObjectGetReactorList(impl);
    if (old == list) return kStatusOk;
    const int status = impl->StoreBaseSlot(kDbSlotReactors, reinterpret_cast<std::uintptr_t>(list));
    if (status != kStatusOk) return status;
    delete old;
    return kStatusOk;
}

int DbObjectHasPersistentReactors(const DbObjectImpl* impl) {
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    for (int i = 0; list && i < list->Count(); ++i) {
        if (list->At(i)->PersistentReactorId() != kNullObjectId) return 1;
    }
    return 0;
}

// Adds the reactor to the reactor list, making the list when absent.
static int ReactorListAdd(DbObjectImpl* impl, ObjectReactor* reactor) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list) {
        list = new ObjectReactorList();
        if (!list) return kStatusOutOfMemory;
        if (const int status = DbObjectSetReactorList(impl, list); status != kStatusOk) {
            delete list;
            return status;
        }
    }
    return list->Add(reactor);
}

// Adding a reactor twice succeeds without a second entry. During a walk it is refused, because
// growing the list could move the array the iterator is reading.
int DbObjectImpl::AddReactor(ObjectReactor* reactor) {
    DbObjectAssertOpen(this);
    if (!reactor) return kStatusNullArgument;
    if (IsWalking()) return kStatusBusy;
    const ObjectReactorList* list = DbObjectGetReactorList(this);
    if (list && list->IndexOf(reactor) >= 0) return kStatusOk;
    return ReactorListAdd(this, reactor);
}

int DbObjectImpl::AddPersistentReactor(ObjectId id) {
    if (IsWalking()) return kStatusBusy;
    return DbObjectAddPersistentReactor(this, id);
}

// Finds the reactor by address and answers kStatusNoObject when it is not listed. A persistent
// entry is deleted here, so the caller's pointer to it is dead afterwards.
int DbObjectImpl::RemoveReactor(ObjectReactor* reactor) {
    DbObjectAssertOpen(this);
    if (IsWalking()) return kStatusBusy;
    ObjectReactorList* list = DbObjectGetReactorList(this);
    const int index = list ? list->IndexOf(reactor) : -1;
    if (index < 0) return kStatusNoObject;
    list->RemoveAt(index);
    if (reactor->PersistentReactorId() != kNullObjectId) ObjectDelete(reactor, kDeleteFreeStorage);
    // An empty list is no attachment: the slot goes with it.
    if (list->Count() == 0) DbObjectSetReactorList(this, nullptr);
    return kStatusOk;
}

ObjectReactorIter* DbObjectReactors(DbObjectImpl* impl) {
    return new ObjectReactorIter(DbObjectGetReactorList(impl));
}

namespace {

// The walk of an object without reactors: one iterator over nothing, shared and never deleted (most
// objects have no reactors, and every close walks them).
ObjectReactorIter* EmptyWalk() {
    static ObjectReactorIter empty;
    return &empty;
}

}  // namespace

// Iterators from DbObjectReactors are deleted, but the shared empty one must survive for the next
// walk.
void DbObjectReactorsDone(DbObjectImpl*, ObjectReactorIter* iterator) {
    if (iterator != EmptyWalk()) delete iterator;
}

// Sets the walk bit and answers an iterator, or null when a walk is already running, so walks do
// not nest. A successful call must be paired with DbObjectReactorWalkEnd, or the object stays
// closed to writes and reactor changes.
ObjectReactorIter* DbObjectReactorWalkBegin(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    if (impl->IsWalking()) return nullptr;
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    ObjectReactorIter* it = !list || list->Count() == 0 ? EmptyWalk() : DbObjectReactors(impl);
    if (it) impl->SetOpenMode(impl->OpenMode() | kOpenModeWalk);
    return it;
}

// Releases the iterator and then clears only the walk bit, leaving the rest of the open mode as it
// was.
void DbObjectReactorWalkEnd(DbObjectImpl* impl, ObjectReactorIter* iterator) {
    if ((impl->OpenMode() & kOpenModeWalk) == 0) return;
    DbObjectReactorsDone(impl, iterator);
    impl->SetOpenMode(impl->OpenMode() & ~kOpenModeWalk);
}

// ---- Node, handle, database ---------------------------------------------------------------------

void DbObjectImpl::Attach(HandleNode* node) {
    DbObjectAttach(this, node);
}

// Breaks the link from both sides without deleting the object. This has to happen before
// destruction, since the destructor treats an attached node as fatal.
void DbObjectImpl::Detach() {
    if (!node_) return;
    // The node keeps its resident flag with a null object: it then loads as no object.
    HandleNodeResolve(node_)->word0 = 0;
    node_ = nullptr;
}

Handle64* DbObjectImpl::ObjectHandle(Handle64* out) const {
    *out = node_ ? HandleNodeHandle(node_) : Handle64{0, 0};
    return out;
}

ApiDatabase* DbObjectImpl::Database() const {
    return node_ ? HandleNodeDatabase(node_) : nullptr;
}

// ---- Queries ----------------------------------------------------------------------------------------

int DbObjectImpl::IsEraseToggled() const {
    return (flags_ & kDbFlagEraseChanged) != 0;
}

int DbObjectImpl::IsErased() const {
    return DbObjectIsErasedNode(this);
}

int DbObjectImpl::IsNotifyOpen() const {
    return (OpenMode() & kOpenModeNotify) != 0;
}

int DbObjectImpl::IsNewObject() const {
    return (flags_ & kDbFlagNew) != 0;
}

int DbObjectImpl::IsWalking() const {
    return (OpenMode() & kOpenModeWalk) != 0;
}

int DbObjectIsErasedNode(const DbObjectImpl* impl) {
    return impl->Node() ? HandleNodeIsErased(impl->Node()) : 0;
}

// An object without a node counts as new here even if its flag is clear; IsNewObject looks at the
// flag alone.
int DbObjectIsNew(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    if (!impl->Node()) return 1;
    return (impl->Flags() & kDbFlagNew) != 0;
}

// Write and undo opens both allow changes, but not during a reactor walk.
int DbObjectIsWriteEnabled(const DbObjectImpl* impl) {
    const std::uint8_t mode = impl->OpenMode();
    return (mode & (kOpenModeWrite | kOpenModeUndo)) != 0 && (mode & kOpenModeWalk) == 0;
}

int DbObjectIsUndoOpen(const DbObjectImpl* impl) {
    return (impl->OpenMode() & ~(kOpenModeWalk | kOpenModeNotify)) == kOpenModeUndo;
}

// True for a mode of exactly one reader, notify or write. Two readers, a running walk or a missing
// node answer 0.
int DbObjectIsOpenOnce(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    const std::uint8_t mode = impl->OpenMode();
    if (!impl->Node() || (mode & kOpenModeWalk) != 0) return 0;
    return mode == 1 || mode == kOpenModeNotify || mode == kOpenModeWrite;
}

int DbObjectEraseToggled(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    return impl->Node() != nullptr && (impl->Flags() & kDbFlagEraseChanged) != 0;
}

ApiDatabase* DbObjectNodeDatabase(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    return impl->Node() ? HandleNodeDatabase(impl->Node()) : nullptr;
}

// Modes from 1 to kOpenModeMaxReaders are a count of readers: 3 becomes 2. Any other mode goes
// straight to closed.
void DbObjectDropReader(DbObjectImpl* impl) {
    const std::uint8_t mode = impl->OpenMode();
    impl->SetOpenMode(mode >= 1 && mode <= kOpenModeMaxReaders ? mode - 1 : kOpenModeClosed);
}

int DbObjectUndoSuppressFlag(const DbObjectImpl* impl) {
    return (impl->Flags() & kDbFlagUndoSuppress) != 0;
}

int DbObjectWalkFlag(const DbObjectImpl* impl) {
    return (impl->OpenMode() & kOpenModeWalk) != 0;
}

// ---- Basic open-mode operations ------------------------------------------------------------------

void DbObjectImpl::CloseFinish() {
    SetOpenMode(kOpenModeClosed);
}

// Only a single reader can become the writer; with two readers the mode is 2 and the upgrade is
// refused. No snapshot is taken yet, that waits for the first recorded change.
int DbObjectImpl::UpgradeOpen() {
    if (OpenMode() != 1) return kStatusUpgradeRefused;
    SetOpenMode(kOpenModeWrite);
    return kStatusOk;
}

int DbObjectImpl::DowngradeOpen() {
    if (OpenMode() != kOpenModeWrite) return kStatusDowngradeRefused;
    // Giving up the write open files what it recorded: an object with a node is pinned, closed (its undo
    // snapshot goes to the log now, in the command that made the change) and opened for read again. A loose
    // object has nothing to file: only its open byte changes.
    if (Node()) return DbObjectDowngradeToRead(this);
    SetOpenMode(1);
    return kStatusOk;
}

// Resets the mode alone: pending undo is not flushed and no reactor or database notice is sent.
void DbObjectImpl::ForceClose() {
    SetOpenMode(kOpenModeClosed);
}

void DbObjectImpl::AfterClose() {}

int DbObjectImpl::Erase(int flag) {
    return DbObjectErase(this, flag);
}

int DbObjectImpl::ReadBinary(FilerBase* filer) {
    return DbObjectReadHeader(this, filer);
}

int DbObjectImpl::WriteBinary(FilerBase* filer) {
    return DbObjectWriteHeader(this, filer);
}

int DbObjectImpl::UndoReplay(UndoSnapshotFiler* filer) {
    return DbObjectUndoReplay(this, filer);
}

int DbObjectImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    return DbObjectPartialUndo(this, filer, descriptor);
}

int DbObjectImpl::TranslateOwnIds(const ApiIdMapping*, int) {
    return kStatusOk;
}

// ---- Database notices -------------------------------------------------------------------------

void DbObjectNotifyDatabase(DbObjectImpl* impl) {
    if (static_cast<ObjectId>(impl->SlotWord(0)) == kNullObjectId) return;
    const std::uint32_t flags = impl->Flags();
    const int isNew = (flags & kDbFlagNew) != 0;
    if (isNew || (flags & kDbFlagAppendNotice) != 0) g_databaseNoticeHook(impl, kDbNoticeAppended, 0);
    if (flags & kDbFlagEraseChanged) {
        // The last argument is the current erase state, so bringing an object back sends the same
        // notice with 0.
        g_databaseNoticeHook(impl, kDbNoticeErased, DbObjectIsErasedNode(impl));
    } else if (!isNew) {
        g_databaseNoticeHook(impl, kDbNoticeModified, 0);
    }
}

// ---- Group codes of the root class ---------------------------------------------------------------

int DbObjectImpl::ReadGroupCodes(FilerStub* filer) {
    return DbObjectReadHeaderCodes(this, filer);
}

int DbObjectImpl::WriteGroupCodes(FilerStub* filer) {
    return DbObjectWriteHeaderCodes(this, filer);
}

}  // namespace drafter
