#include "database/core/object_open.h"

#include "database/core/dictionary_impl.h"
#include "database/core/handle_node.h"
#include "foundation/fatal.h"
#include "foundation/hook_slot.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Readers, write and undo exclude one another; notify and walk combine with them.
constexpr std::uint8_t kOpenModeNotifyOrWalk = kOpenModeNotify | kOpenModeWalk;
// The flags a write close keeps: pageable, and 0x0200 and up. The per-open flags go.
constexpr std::uint32_t kDbFlagsKeptAtClose = 0xFE04;

void DefaultPushFront(DbObjectImpl*, int) {}
void DefaultUnlink(DbObjectImpl*) {}
int DefaultPageOut(DbObjectImpl*, int) {
    return 0;
}
int DefaultReactorsSuppressed(const DbObjectImpl*) {
    return 0;
}
int DefaultExtDataHasContent(const ObjectBase*) {
    return 1;
}

PagingListPushHook g_pushFrontHook = &DefaultPushFront;
PagingListUnlinkHook g_unlinkHook = &DefaultUnlink;
ObjectPageOutHook g_pageOutHook = &DefaultPageOut;
DbReactorsSuppressedHook g_reactorsSuppressedHook = &DefaultReactorsSuppressed;
ExtDataHasContentHook g_extDataHasContentHook = &DefaultExtDataHasContent;

[[noreturn]] void ImpossibleOpenMode(std::uint8_t mode) {
    FatalReport("%s(%d): impossible open mode 0x%x", __FILE__, __LINE__, static_cast<unsigned>(mode));
}

// The refusal of an object open for notify (86) or whose reactor list is walked (85).
int NotifyOrWalkRefusal(const DbObjectImpl* impl) {
    return impl->IsNotifyOpen() ? kStatusOpenForNotify : kStatusBusy;
}

// The open-mode byte after admitting an open of this mode, or the refusal. *refusal is 0 when admitted.
std::uint8_t AdmitOpen(const DbObjectImpl* impl, std::uint8_t before, int mode, int* refusal) {
    *refusal = kStatusOk;
    switch (mode) {
        case kOpenForRead:
            if (before < kOpenModeMaxReaders) return static_cast<std::uint8_t>(before + 1);
            if (before & kOpenModeNotifyOrWalk) {
                *refusal = NotifyOrWalkRefusal(impl);
            } else if (before == kOpenModeUndo) {
                *refusal = kStatusOpenForUndo;
            } else if (before == kOpenModeWrite) {
                *refusal = kStatusOpenForWrite;
            } else if (before == kOpenModeMaxReaders) {
                *refusal = kStatusTooManyReaders;
            } else {
                ImpossibleOpenMode(before);
            }
            return before;
        case kOpenForWrite:
            if (before & kOpenModeNotifyOrWalk) {
                *refusal = NotifyOrWalkRefusal(impl);
            } else if (before == kOpenModeClosed) {
                return kOpenModeWrite;
            } else if (before == kOpenModeUndo) {
                *refusal = kStatusOpenForUndo;
            } else if (before == kOpenModeWrite) {
                *refusal = kStatusOpenForWrite;
            } else if (before <= kOpenModeMaxReaders) {
                *refusal = kStatusOpenForRead;
            } else {
                ImpossibleOpenMode(before);
            }
            return before;
        default:  // notify
            if (before & kOpenModeNotifyOrWalk) {
                *refusal = NotifyOrWalkRefusal(impl);
                return before;
            }
            return static_cast<std::uint8_t>(before | kOpenModeNotify);
    }
}

// Tells every reactor of the object one notice. The busy bit keeps the list stable meanwhile; an
// iterator that cannot be made (no memory) tells nobody.
template <typename Notice>
void TellReactors(DbObjectImpl* impl, Notice notice) {
    // Without reactors there is no one to tell (and no walk to make).
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list || list->Count() == 0) return;
    ObjectReactorIter* it = DbObjectReactorWalkBegin(impl);
    if (!it) return;
    for (; it->Valid(); it->Next()) notice(it->Value());
    DbObjectReactorWalkEnd(impl, it);
}

// Steps a to h of the close of a write or undo open. lowAtStart: the low flag word when the close began.
void WriteClose(DbObjectImpl* impl, HandleNode* node, std::uint32_t lowAtStart) {
    // a. Undo of the creation and of an erase change.
    const bool recordUndo = DbObjectUndoEnabled(impl) && (impl->Flags() & kDbFlagNoUndo) == 0;
    if (recordUndo) {
        if (impl->Flags() & kDbFlagNew) {
            node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeStateMask);
            impl->SetFlags(impl->Flags() & ~kDbFlagNew);
            impl->NotifyWriter(0, 1, kUndoKindErase);
            impl->NotifyWriter(0, 1, kUndoKindCreated);
        }
        if (impl->Flags() & kDbFlagEraseChanged) {
            impl->NotifyWriter(0, 1, impl->IsErased() ? kUndoKindUnerase : kUndoKindErase);
        }
    }
    // b. A changed object makes the file and page copies stale.
    if (impl->Flags() & kDbFlagModified) {
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeStateMask);
    }
    // c.
    DbObjectFlushUndo(impl);
    // d. The notices see the flags of this open, not those the undo recording left.
    const std::uint32_t kept = impl->Flags() & kDbFlagLowMask;
    impl->SetFlags((impl->Flags() & ~kDbFlagLowMask) | lowAtStart);
    // e.
    if (!g_reactorsSuppressedHook(impl)) {
        const std::uint32_t flags = impl->Flags();
        ApiObject* object = impl->PublicObject();
        const int erased = impl->IsErased();
        TellReactors(impl, [&](ObjectReactor* reactor) {
            if (flags & kDbFlagExtDataChanged) reactor->ExtDataChanged(object);
            if (flags & kDbFlagEraseChanged) reactor->Erased(object, erased);
            if (flags & kDbFlagModified) reactor->ModifiedAtClose(object);
        });
        impl->AfterClose();
    }
    // f. The per-open flags end; the high word (open byte, slot bits) is left alone.
    impl->SetFlags((impl->Flags() & ~kDbFlagLowMask) | (kept & kDbFlagsKeptAtClose));
    // g. A closed object is no longer new, also when step a recorded nothing (undo off, or flag 0x0200).
    if (!recordUndo) impl->SetFlags(impl->Flags() & ~kDbFlagNew);
    // h.
    impl->CloseFinish();
}

// Keeps the extended-data slot only while it holds something, and the node's flag in step with it.
void SettleExtData(DbObjectImpl* impl, HandleNode* node) {
    ObjectBase* data = DbObjectGetExtData(impl);
    if (data && g_extDataHasContentHook(data)) {
        node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeHasXData);
        return;
    }
    if (data) DbObjectSetExtData(impl, nullptr);  // deletes the empty store and removes its slot
    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeHasXData);
}

}  // namespace

// ---- Paging seam -----------------------------------------------------------------------------------

int PagingPeriod = 0;
int PagingSuspendCount = 0;
int PagingCloseCount = 0;

PagingListPushHook PagingSetListPushFrontHook(PagingListPushHook hook) {
    return HookSwap(g_pushFrontHook, hook, &DefaultPushFront);
}
PagingListUnlinkHook PagingSetListUnlinkHook(PagingListUnlinkHook hook) {
    return HookSwap(g_unlinkHook, hook, &DefaultUnlink);
}
ObjectPageOutHook PagingSetPageOutHook(ObjectPageOutHook hook) {
    return HookSwap(g_pageOutHook, hook, &DefaultPageOut);
}
DbReactorsSuppressedHook DbObjectSetReactorsSuppressedHook(DbReactorsSuppressedHook hook) {
    return HookSwap(g_reactorsSuppressedHook, hook, &DefaultReactorsSuppressed);
}
ExtDataHasContentHook DbObjectSetExtDataContentHook(ExtDataHasContentHook hook) {
    return HookSwap(g_extDataHasContentHook, hook, &DefaultExtDataHasContent);
}

void PagingListPushFront(DbObjectImpl* impl, int markStale) {
    g_pushFrontHook(impl, markStale);
}
void PagingListUnlink(DbObjectImpl* impl) {
    g_unlinkHook(impl);
}
int ObjectPageOut(DbObjectImpl* impl, int release) {
    return g_pageOutHook(impl, release);
}

// ---- Open --------------------------------------------------------------------------------------------

int DbObjectImpl::Open(int mode, int openErased, int notifying) {
    return DbObjectImplOpen(this, mode, openErased, notifying);
}

int DbObjectImplOpen(DbObjectImpl* impl, int mode, int openErased, int notifying) {
    const HandleNode* node = HandleNodeResolve(impl->Node());
    if (node && (node->flags & kHandleNodeErased) != 0 && !openErased) return kStatusErased;
    if (mode < kOpenForRead || mode > kOpenForNotify) return kStatusValueOutOfRange;

    const std::uint8_t before = impl->OpenMode();
    int refusal = kStatusOk;
    const std::uint8_t after = AdmitOpen(impl, before, mode, &refusal);
    if (refusal != kStatusOk) return refusal;
    impl->SetOpenMode(after);

    // Flag 0x1000 marks a notifying open only for the span of the notification; one already set by an
    // upgrade in progress stays set.
    const std::uint32_t upgrading = impl->Flags() & kDbFlagUpgrading;
    if (notifying) impl->SetFlags(impl->Flags() | kDbFlagUpgrading);
    ApiObject* object = impl->PublicObject();
    const int veto = object ? object->OpenNotify(mode) : kStatusOk;
    if (notifying && !upgrading) impl->SetFlags(impl->Flags() & ~kDbFlagUpgrading);
    if (veto != kStatusOk) {
        impl->SetOpenMode(before);
        return veto;
    }

    if ((impl->Flags() & kDbFlagPageable) != 0 && before == kOpenModeClosed &&
        !(node && (node->flags & kHandleNodePinned) != 0)) {
        PagingListUnlink(impl);
    }
    return kStatusOk;
}

int ObjectOpenById(ObjectId id, ApiObject** out, int mode, int openErased, int notifying) {
    *out = nullptr;
    if (id == kNullObjectId) return kStatusNullId;
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return kStatusNoObject;  // the id's block is gone
    if (const int status = ObjectLoad(node, out); status != kStatusOk) {
        *out = nullptr;
        return status;
    }
    DbObjectImpl* impl = ObjectImpl(*out);
    if (!impl) {
        *out = nullptr;
        return kStatusNoObject;
    }
    return impl->Open(mode, openErased, notifying);
}

int ObjectOpen(ApiObject** out, ObjectId id, int mode, int openErased) {
    if (id == kNullObjectId) {
        *out = nullptr;
        return kStatusNullId;
    }
    return ObjectOpenById(id, out, mode, openErased, 0);
}

// ---- Close -------------------------------------------------------------------------------------------

int DbObjectImpl::Close() {
    return DbObjectImplClose(this);
}

namespace {

// Closes nested inside the close now running (the reactors' own opens and closes while they hear it).
int g_closeDepth = 0;

int CloseObject(DbObjectImpl* impl);

}  // namespace

int DbObjectImplClose(DbObjectImpl* impl) {
    ++g_closeDepth;
    const int status = CloseObject(impl);
    // Work the reactors could not do in the middle of the walk runs once the outermost close is over.
    if (--g_closeDepth == 0) DictionaryRemovalQueueRun();
    return status;
}

namespace {

int CloseObject(DbObjectImpl* impl) {
    if (impl->OpenMode() == kOpenModeClosed) return kStatusOk;
    if (!impl->Node()) return kStatusNoHandle;
    HandleNode* node = HandleNodeResolve(impl->Node());
    const std::uint32_t lowAtStart = impl->Flags() & kDbFlagLowMask;

    int result = kStatusOk;
    if (ApiObject* object = impl->PublicObject()) {
        const int veto = object->CloseNotify();
        if (veto != kStatusOk) {
            if ((node->flags & kHandleNodeErased) == 0) return veto;
            result = veto;  // an erased object closes all the same
        }
    }

    const std::uint8_t mode = impl->OpenMode();
    if (mode >= 1 && mode <= kOpenModeMaxReaders) {
        impl->SetOpenMode(static_cast<std::uint8_t>(mode - 1));
    } else if (mode & kOpenModeNotifyOrWalk) {
        if (impl->IsWalking()) return kStatusCloseRefused;
        impl->SetOpenMode(static_cast<std::uint8_t>(mode & ~kOpenModeNotify));
        result = kStatusOk;
    } else if (mode == kOpenModeUndo || mode == kOpenModeWrite) {
        if (mode == kOpenModeUndo) {
            ApiObject* object = impl->PublicObject();
            TellReactors(impl, [object](ObjectReactor* reactor) { reactor->Undone(object); });
        }
        WriteClose(impl, node, lowAtStart);
    } else {
        ImpossibleOpenMode(mode);
    }

    SettleExtData(impl, node);
    impl->CompactSlots();

    // Paging: a pageable object that is now fully closed and not pinned joins the paging list, stale when
    // its stored copies are out of date; every PagingPeriod-th such close pages the object out at once.
    if ((impl->Flags() & kDbFlagPageable) != 0 && impl->OpenMode() == kOpenModeClosed &&
        (node->flags & kHandleNodePinned) == 0) {
        PagingListPushFront(impl, (node->flags & kHandleNodeStateMask) == 0);
        if (PagingPeriod > 0 && PagingSuspendCount <= 0 && ++PagingCloseCount >= PagingPeriod) {
            PagingCloseCount = 0;
            PagingListUnlink(impl);
            // A page-out discards the implementation: it is not touched again.
            if (!ObjectPageOut(impl, 1)) PagingListPushFront(impl, 0);
        }
    }
    return result;
}

}  // namespace

// ---- Typed opens -------------------------------------------------------------------------------------

int ObjectOpenTyped(ApiObject** out, ObjectId id, int mode, int openErased, const ClassDescriptor* wanted) {
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, mode, openErased);
    *out = nullptr;
    if (status != kStatusOk) return status;
    if (!KindCast(object, wanted)) {
        if (const int closed = ObjectClose(object); closed != kStatusOk) {
            FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
        }
        return kStatusWrongClass;
    }
    *out = object;
    return kStatusOk;
}

int ObjectOpenAsTable(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, openErased, ApiSymbolTableClassDesc());
    *out = static_cast<ApiSymbolTable*>(object);
    return status;
}

int ObjectOpenAsTableRecord(ApiTableRecord** out, ObjectId id, int mode, int openErased) {
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, openErased, ApiTableRecordClassDesc());
    *out = static_cast<ApiTableRecord*>(object);
    return status;
}

int ObjectOpenAsMultilineStyle(ApiMlineStyle** out, ObjectId id, int mode, int openErased) {
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, openErased, ApiMlineStyleClassDesc());
    *out = static_cast<ApiMlineStyle*>(object);
    return status;
}

}  // namespace drafter
