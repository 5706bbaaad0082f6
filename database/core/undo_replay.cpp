/*
 * Replays an undo snapshot into an object, from the last record to the first, and also cancels
 * write opens and moves an object's identity to another object. DbObjectUndoReplay reads each
 * record's frame, picks the action by kind and reopens the object whenever the previous action
 * closed it. DbObjectCancelWrite feeds the snapshot of the current open to the object's own
 * UndoReplay. Identity moves work on the handle node, which is either attached to a different
 * object or forwarded to another node. The replay depth and the node of a skipped creation are
 * kept at file level and shared by all replays.
 */
#include "database/core/undo_replay.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace {

// The node whose creation record was skipped because its id had been forwarded meanwhile; the kind-4
// record of the same creation, read right after, is skipped through it.
HandleNode* g_skippedCreation = nullptr;

// The caller passes its own line, so the report points at the check that failed. It does not
// return, so the code after a check may count on success.
[[noreturn]] void ReplayFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A failed state read names the object's class.
[[noreturn]] void StateReadFatal(int line, const DbObjectImpl* impl, int status) {
    // The public object's class is preferred; the implementation's own descriptor serves when
    // there is no public object.
    const ApiObject* object = impl->PublicObject();
    const ClassDescriptor* desc = object ? object->ClassDesc() : impl->ClassDesc();
    const TextString* name = desc ? ClassDescriptorName(desc) : nullptr;
    FatalReport("%s(%d): %s: %s", __FILE__, line, name ? TextStringText(name) : "?", StatusText(status));
}

// Any status but ok is fatal here, so code after the call may count on the object being closed.
void CloseChecked(int line, DbObjectImpl* impl) {
    if (const int status = impl->Close(); status != kStatusOk) ReplayFatal(line, status);
}

// An id without a node counts as not forwarded.
int IsForwardedId(ObjectId id) {
    const HandleNode* node = ObjectIdToNode(id);
    return node && (node->flags & kHandleNodeForwarded) != 0;
}

// Only the sign of delta counts: -3 still lowers the count by one. The count stops at 0, and a
// node without a table is ignored.
void AdjustNodeCount(const HandleNode* node, int delta) {
    if (HandleTable* table = HandleNodeTable(node)) {
        if (delta < 0 && table->nodeCount > 0) --table->nodeCount;
        if (delta > 0) ++table->nodeCount;
    }
}

// The kind-512 record: a new object of the recorded class takes the filer's id again.
int ReplayTakenOver(DbObjectImpl* impl, UndoSnapshotFiler* filer) {
    ApiObject* made = nullptr;
    if (const int status = UndoReplayMakeObject(impl, filer, &made); status != kStatusOk)
        ReplayFatal(__LINE__, status);
    DbObjectImpl* madeImpl = ObjectImpl(made);
    // Binding also ends a forwarding of the snapshot's id, so from here on the id leads to the new
    // object.
    if (const int status = ObjectBindToId(made, filer->SnapshotId()); status != kStatusOk)
        ReplayFatal(__LINE__, status);
    if (const int status = DbObjectReadFullState(madeImpl, filer); status != kStatusOk) {
        StateReadFatal(__LINE__, madeImpl, status);
    }
    // The id existed before this object, so it must not count as new: DbObjectCancelWrite detaches
    // a new object from its node.
    madeImpl->SetFlags(madeImpl->Flags() & ~kDbFlagNew);
    madeImpl->SetOpenMode(kOpenModeUndo);
    DbObjectNotifyWriter(madeImpl, 0, 1, kUndoRecordForward);
    // The redo record of kind 256 needs a target: the id of the node that impl holds now. The
    // kUndoRecordForward case reads it back with ReadSoftPointerId. Without a snapshot there is
    // nothing to complete.
    if (UndoSnapshotFiler* redo = AsSnapshotFiler(DbObjectUndoSnapshot(madeImpl))) {
        if (redo->WriteSoftPointerId(ObjectIdFromNode(impl->Node())) != kStatusOk)
            ReplayFatal(__LINE__, redo->Status());
    }
    CloseChecked(__LINE__, madeImpl);
    // The status of this close becomes the result of the record, so a failure ends the replay loop
    // instead of being fatal.
    return impl->Close();
}

}  // namespace

HandleNode* UndoReplaySkippedCreation() {
    return g_skippedCreation;
}

// ---- Routines of the replay -----------------------------------------------------------------------

int UndoReplayMakeObject(DbObjectImpl*, UndoSnapshotFiler* filer, ApiObject** out) {
    *out = nullptr;
    std::int32_t token = 0;
    if (filer->ReadInt32(&token) != kStatusOk) return filer->Status();
    const ClassDescriptor* desc = ClassFromToken(static_cast<std::uint32_t>(token));
    ObjectBase* made = desc ? desc->CreateInstance() : nullptr;
    if (!made) return kStatusFailed;
    const ClassDescriptor* madeDesc = made->ClassDesc();
    // The factory returns a plain ObjectBase, so the class is checked before the casts. The order
    // of the terms matters, because the last one already casts to ApiObject.
    if (!madeDesc || !IsKindOf(madeDesc, ApiObjectClassDesc()) ||
        !ObjectImpl(static_cast<ApiObject*>(made))) {
        // The rejected object is freed here, since *out stays null and the caller could not reach
        // it.
        ObjectDelete(made, kDeleteFreeStorage);
        return kStatusFailed;
    }
    *out = static_cast<ApiObject*>(made);
    return kStatusOk;
}

// Both refusals come before the first change, so a failed bind leaves node and object as they
// were.
int ObjectBindToId(ApiObject* object, ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return kStatusNullId;
    DbObjectImpl* impl = ObjectImpl(object);
    if (impl->Node()) return kStatusAlreadyHasId;
    if (node->flags & kHandleNodeForwarded) {
        // word0 is emptied together with the forwarded flag, so that the attach below does not
        // start from the old forwarding.
        node->word0 = 0;
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeForwarded);
    }
    node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeResident);
    DbObjectAttach(impl, node);
    return kStatusOk;
}

int HandleNodeForwardToId(HandleNode* node, ObjectId id, int detachObject) {
    HandleNode* target = ObjectIdToNode(id);
    if (!node || !target) return kStatusNullId;
    if (detachObject && (node->flags & kHandleNodeForwarded) == 0) {
        if (ApiObject* object = HandleNodeObject(node)) {
            DbObjectImpl* impl = ObjectImpl(object);
            // The back link is cleared only if it still names this node; an object that has
            // meanwhile moved to another node keeps its link.
            if (impl && impl->Node() == node) impl->SetNode(nullptr);
        }
    }
    // The resident flag goes with detachObject 0 as well, although the object then keeps its link
    // to the node.
    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeResident);
    HandleNodeForward(node, target);
    return kStatusOk;
}

// ---- The replay ---------------------------------------------------------------------------------------

namespace {

// Replays running, nested ones included.
int g_replayDepth = 0;

// Counts a replay for as long as the scope lives, so each return lowers the depth again. Copying
// is barred because a copy would lower it twice.
struct ReplayScope {
    ReplayScope() { ++g_replayDepth; }
    ~ReplayScope() { --g_replayDepth; }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;
};

}  // namespace

int UndoReplayRunning() {
    return g_replayDepth > 0 ? 1 : 0;
}

int DbObjectUndoReplay(DbObjectImpl* impl, UndoSnapshotFiler* filer) {
    const ReplayScope scope;
    DbObjectNotifyWriter(impl, 0, 0, kUndoKindSetter);
    const ObjectId filerId = filer->SnapshotId();
    // Kept as an id because a hand-over or forward record can clear the object's node before the
    // pin is released.
    const ObjectId ownId = ObjectIdFromNode(impl->Node());
    bool pinnedHere = false;
    // pinnedHere remembers that the pin was set by this call; a pin that a caller already held is
    // not released at the end.
    if (ownId != kNullObjectId && !ObjectIsPinned(ownId)) {
        ObjectPin(ownId);
        pinnedHere = true;
    }

    std::int32_t position = 0;
    // The last four bytes of the snapshot hold the offset of its last record, where the walk
    // begins.
    if (filer->Seek(-4, 2) != kStatusOk || filer->ReadInt32(&position) != kStatusOk)
        ReplayFatal(__LINE__, filer->Status());

    int result = kStatusOk;
    std::int64_t next = position;
    do {
        // a. Each record runs in an undo open.
        if (!DbObjectIsWriteEnabled(impl)) {
            // The action of the previous record normally closed the object, so it is opened again
            // for this one.
            if (const int status = impl->Open(kOpenForWrite, 1, 0); status != kStatusOk)
                ReplayFatal(__LINE__, status);
        }
        // The whole mode byte is replaced, not just one bit added, because the undo close depends
        // on the exact value.
        impl->SetOpenMode(kOpenModeUndo);

        // b. The record's frame.
        const std::int64_t at = next;
        if (filer->Seek(at, 0) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
        next = -1;
        // Each record but the one at offset 0 starts with the offset of its predecessor. With
        // records at 0, 40 and 90 the trailer gives 90, that record gives 40 and the next gives 0;
        // the record at 0 has no link, so next stays -1 and the loop ends.
        if (at != 0) {
            std::int32_t previous = 0;
            if (filer->ReadInt32(&previous) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
            next = previous;
        }
        std::uint16_t type = 0;
        if (filer->ReadUInt16(&type) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
        // The partial bit is split off first, so a full state and a single property arrive as the
        // same kind and part ways in the kUndoRecordState case.
        const bool partial = (type & kUndoPartialRecordBit) != 0;
        const int kind = type & ~kUndoPartialRecordBit;

        // c. The record's action.
        switch (kind) {
            case kUndoRecordErase:
            case kUndoRecordUnerase: {
                if (IsForwardedId(filerId) && ObjectIdToNode(filerId) == g_skippedCreation) {
                    // Cleared at once, so that one skipped creation skips a single erase record;
                    // the result stays ok and the walk goes on.
                    g_skippedCreation = nullptr;
                    CloseChecked(__LINE__, impl);
                    break;
                }
                const int status = DbObjectErase(impl, kind == kUndoRecordErase ? 1 : 0);
                // kStatusUndoReplayEnd is an accepted answer: the object is still closed, then the
                // status ends the loop and goes to the caller.
                if (status != kStatusOk && status != kStatusUndoReplayEnd) ReplayFatal(__LINE__, status);
                CloseChecked(__LINE__, impl);
                result = status;
                break;
            }
            case kUndoRecordCreated:
                if (IsForwardedId(filerId)) {
                    // The forwarded node is left unmarked and the node count unchanged;
                    // remembering the node lets the erase case recognise the matching record.
                    g_skippedCreation = ObjectIdToNode(filerId);
                    CloseChecked(__LINE__, impl);
                    break;
                }
                // Redo gets the opposite kind: undoing a creation notes kind 32, and replaying
                // kind 32 notes kind 16.
                DbObjectNotifyWriter(impl, 0, 1, kUndoRecordRecreated);
                if (HandleNode* node = impl->Node()) {
                    // The absent flag and the table's node count change together here and in the
                    // next case, so an undo followed by a redo restores both.
                    node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeAbsent);
                    AdjustNodeCount(node, -1);
                }
                CloseChecked(__LINE__, impl);
                break;
            case kUndoRecordRecreated:
                DbObjectNotifyWriter(impl, 0, 1, kUndoRecordCreated);
                if (HandleNode* node = impl->Node()) {
                    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeAbsent);
                    AdjustNodeCount(node, 1);
                }
                CloseChecked(__LINE__, impl);
                break;
            case kUndoRecordState: {
                std::int32_t token = 0;
                if (filer->ReadInt32(&token) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
                const ClassDescriptor* desc = ClassFromToken(static_cast<std::uint32_t>(token));
                if (partial) {
                    // The descriptor tells the object which class the property belongs to. Any
                    // answer but ok, such as kStatusPartialNotHandled, ends the loop after the
                    // close.
                    result = impl->PartialUndo(filer, desc);
                } else {
                    // The state being replaced becomes the redo record.
                    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
                    if (const int status = DbObjectReadFullState(impl, filer); status != kStatusOk) {
                        StateReadFatal(__LINE__, impl, status);
                    }
                }
                CloseChecked(__LINE__, impl);
                break;
            }
            case kUndoRecordHandedOver: {
                ApiObject* made = nullptr;
                if (const int status = UndoReplayMakeObject(impl, filer, &made); status != kStatusOk) {
                    ReplayFatal(__LINE__, status);
                }
                DbObjectImpl* madeImpl = ObjectImpl(made);
                // The state is read while the new object has no node, as DbObjectHandOverTo
                // refuses an object that already has one.
                if (const int status = DbObjectReadFullState(madeImpl, filer); status != kStatusOk) {
                    StateReadFatal(__LINE__, madeImpl, status);
                }
                // The pin is dropped before the identity moves, whoever set it; clearing
                // pinnedHere prevents a second unpin at the end.
                if (ownId != kNullObjectId && ObjectIsPinned(ownId)) {
                    ObjectUnpin(ownId);
                    pinnedHere = false;
                }
                // Success is kStatusIdentityHandedOver here, not ok, so a veto of the public
                // object is fatal too.
                if (const int status = DbObjectHandOverTo(impl, made); status != kStatusIdentityHandedOver) {
                    ReplayFatal(__LINE__, status);
                }
                // The state just read may carry the erased mark; the 0 asks for an unerase.
                if (madeImpl->IsErased()) DbObjectErase(madeImpl, 0);
                madeImpl->SetFlags(madeImpl->Flags() & ~kDbFlagNew);
                CloseChecked(__LINE__, madeImpl);
                // Ends the loop even if earlier records remain, since impl has given up its node.
                result = kStatusIdentityHandedOver;
                break;
            }
            case kUndoRecordForward: {
                ObjectId target = kNullObjectId;
                if (filer->ReadSoftPointerId(&target) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
                // The close comes first, while the object still has its node; the forwarding below
                // can clear that link.
                CloseChecked(__LINE__, impl);
                if (ownId != kNullObjectId && ObjectIsPinned(ownId)) {
                    ObjectUnpin(ownId);
                    pinnedHere = false;
                }
                if (HandleNode* node = impl->Node()) {
                    if (const int status = HandleNodeForwardToId(node, target, 1); status != kStatusOk) {
                        ReplayFatal(__LINE__, status);
                    }
                }
                result = kStatusIdentityHandedOver;
                break;
            }
            case kUndoRecordTakenOver:
                result = ReplayTakenOver(impl, filer);
                break;
            default:
                break;  // a kind this object does not replay
        }
    } while (result == kStatusOk && next != -1);

    // 4. A snapshot that the closes could not flush goes back.
    if (impl->UndoSuppressed()) {
        if (ObjectBase* held = DbObjectUndoSnapshot(impl)) {
            // The slot is emptied before the release, so the object does not keep a pointer to a
            // released snapshot.
            DbObjectSetUndoSnapshot(impl, nullptr);
            SnapshotFilerRelease(held);
        }
    }
    if (pinnedHere) ObjectUnpin(ownId);
    return result;
}

int DbObjectPartialUndo(DbObjectImpl* impl, UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    // The descriptor may be null when the record's class token is unknown. This refusal comes
    // before anything is read from the filer.
    if (!descriptor || descriptor != ApiObjectClassDesc()) return kStatusPartialNotHandled;
    std::int16_t property = 0;
    if (filer->ReadInt16(&property) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
    if (property != kUndoPropertyAddPersistentReactor && property != kUndoPropertyRemovePersistentReactor) {
        return kStatusPartialNotHandled;
    }
    ObjectId id = kNullObjectId;
    if (filer->ReadSoftPointerId(&id) != kStatusOk) ReplayFatal(__LINE__, filer->Status());
    if (property == kUndoPropertyAddPersistentReactor) {
        DbObjectAddPersistentReactor(impl, id);
    } else {
        PersistentReactorRemoveRecorded(impl, id);
    }
    return kStatusOk;
}

// ---- Cancel and hand-over -------------------------------------------------------------------------------

int DbObjectCancelWrite(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    if (!impl->Node()) return kStatusNoHandle;
    // The veto is asked for before anything changes, so a refused cancel leaves the open as it
    // was.
    if (const auto cancel = ApiObjectNoticesGet().cancel) {
        if (const int veto = cancel(impl->PublicObject()); veto != kStatusOk) return veto;
    }
    const std::uint8_t mode = impl->OpenMode();
    // A notify open lies on top of another mode: only its bit goes, and no change is taken back.
    if (mode & kOpenModeNotify) {
        impl->SetOpenMode(static_cast<std::uint8_t>(mode & ~kOpenModeNotify));
    } else {
        if (impl->IsWalking()) return kStatusCloseRefused;
        if (mode == kOpenModeUndo) ReplayFatal(__LINE__, kStatusOpenForUndo);
        if (mode != kOpenModeWrite) {
            DbObjectDropReader(impl);
        } else {
            // Reactors are told before the replay, while the object still holds the changes being
            // cancelled.
            if (ObjectReactorIter* it = DbObjectReactorWalkBegin(impl)) {
                for (; it->Valid(); it->Next()) it->Value()->OpenCancelled(impl->PublicObject());
                DbObjectReactorWalkEnd(impl, it);
            }
            // The erase state is not part of the snapshot (its record is written by the close): an erase
            // or unerase of this open is taken back here.
            const bool eraseToggled = (impl->Flags() & kDbFlagEraseChanged) != 0;
            ObjectBase* held = DbObjectUndoSnapshot(impl);
            if (held && (impl->Flags() & kDbFlagUndoKindMask) != 0) {
                // The snapshot leaves its slot before the replay so that the replay's closes cannot
                // flush it to the undo log; no further snapshot is taken meanwhile.
                impl->SetFlags(impl->Flags() | kDbFlagUndoSuppress);
                DbObjectSetUndoSnapshot(impl, nullptr);
                impl->SetFlags(impl->Flags() & ~kDbFlagUndoKindMask);
                if (UndoSnapshotFiler* filer = AsSnapshotFiler(held)) {
                    // The replay finds the last record through the trailer, so it has to be
                    // written before the replay starts.
                    SnapshotWriteTrailer(filer);
                    filer->Rewind();
                    impl->UndoReplay(filer);
                }
                SnapshotFilerRelease(held);
                // Suppression lasts until the replay is over; meanwhile DbObjectUndoReplay itself
                // drops a snapshot left in the slot.
                impl->SetFlags(impl->Flags() & ~(kDbFlagUndoKindMask | kDbFlagUndoSuppress));
            }
            if (eraseToggled && impl->Node()) {
                HandleNode* node = HandleNodeResolve(impl->Node());
                // Flipping the bit covers both directions: an erased node goes from 1 to 0, an
                // unerased one from 0 to 1.
                node->flags = static_cast<std::uint16_t>(node->flags ^ kHandleNodeErased);
            }
            // Detaching comes after the flip, which still needs the node.
            if (impl->Node() && (impl->Flags() & kDbFlagNew)) DbObjectDetach(impl);
            impl->CloseFinish();
        }
    }
    // Bits 3 to 8 are cleared after notify and reader cancels too, not just after a cancelled
    // write.
    impl->SetFlags(impl->Flags() & ~0x01F8u);
    return kStatusOk;
}

int DbObjectHandOverTo(DbObjectImpl* impl, ApiObject* other) {
    // The refusals come before the record: a refused hand-over must leave no record whose replay would
    // hand the identity to a new object.
    DbObjectNotifyWriter(impl, 0, 0, kUndoRecordHandedOver);
    DbObjectImpl* otherImpl = ObjectImpl(other);
    HandleNode* node = impl->Node();
    if (!node || !otherImpl || otherImpl->Node()) return kStatusHandOverRefused;
    if (const auto handOver = ApiObjectNoticesGet().handOver) {
        if (const int veto = handOver(impl->PublicObject(), other); veto != kStatusOk) return veto;
    }
    DbObjectNotifyWriter(impl, 1, 1, kUndoRecordHandedOver);
    // The record is flushed while the object still has its node, which the next two lines take
    // away.
    DbObjectFlushUndo(impl);
    impl->Detach();
    impl->SetNode(nullptr);
    DbObjectAttach(otherImpl, node);
    // The reactors go with the identity.
    if (ObjectReactorList* list = DbObjectGetReactorList(impl)) {
        // The old slot is zeroed before the other object gets the list, so the two never hold it
        // at once.
        impl->StoreBaseSlot(kDbSlotReactors, 0);
        DbObjectSetReactorList(otherImpl, list);
    }
    otherImpl->SetFlags(otherImpl->Flags() & ~kDbFlagNew);
    return kStatusIdentityHandedOver;
}

int ApiObjectHandOverTo(ApiObject* object, ApiObject* other) {
    return DbObjectHandOverTo(ObjectImpl(object), other);
}

}  // namespace drafter
