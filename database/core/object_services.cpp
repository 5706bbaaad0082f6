/*
 * Carries the changes of an open object into undo, to its reactors and to its filed state, and
 * manages how objects leave a database or stay resident. A change either appends a record to the
 * snapshot filer held by the object or, when undo is not recorded, only marks the object modified
 * and tells its transient reactors. Snapshot filers come from a small cache, collect linked
 * records and are closed with a trailer before they go to the undo log. Full state is the object's
 * binary filing followed by a trailer, and the writing and reading sides must keep the same order.
 * The cache, the notices and the extended-data hooks are program-wide.
 */
#include "database/core/object_services.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Callers go on as if the failure could not have happened, which relies on FatalReport not
// returning.
[[noreturn]] void ServiceFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// ---- The snapshot-filer cache ----

struct SnapshotCacheEntry {
    UndoSnapshotFiler* filer;
    int inUse;
};
// The first g_cacheMade entries hold filers, in use or free; the entries behind them are empty.
// Each loop over the cache stops at that count.
SnapshotCacheEntry g_cache[kSnapshotFilerCacheSize] = {};
int g_cacheMade = 0;

ApiObjectNotices g_notices;

int NoExtDataWriter(ObjectBase*, FilerBase*) {
    return kStatusFailed;
}
int NoExtDataReader(DbObjectImpl*, std::uint16_t, FilerBase*) {
    return kStatusFailed;
}
// Until real hooks are installed, filing an object that has extended data fails instead of
// dropping the data silently.
ExtDataWriteHook g_extDataWrite = &NoExtDataWriter;
ExtDataReadHook g_extDataRead = &NoExtDataReader;

// Tells the transient reactors of the first recorded change of an open, once per open; the change is
// recorded without a snapshot.
void RecordModifiedWithoutSnapshot(DbObjectImpl* impl) {
    // Called for every change, before the flag is tested; only the notice to the reactors below is
    // limited to the first one.
    DbObjectNotifyWriter(impl, 0, 0, kUndoKindSetter);
    if (impl->Flags() & kDbFlagModified) return;
    // Without reactors there is no one to tell (and no walk to make).
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list || list->Count() == 0) {
        impl->SetFlags(impl->Flags() | kDbFlagModified);
        return;
    }
    if (ObjectReactorIter* it = DbObjectReactorWalkBegin(impl)) {
        for (; it->Valid(); it->Next()) {
            ObjectReactor* reactor = it->Value();
            // A reactor with a persistent id is skipped here; only those answering the null id are
            // told at this point.
            if (reactor->PersistentReactorId() == kNullObjectId) reactor->Modified(impl->PublicObject());
        }
        DbObjectReactorWalkEnd(impl, it);
    }
    impl->SetFlags(impl->Flags() | kDbFlagModified);
}

// Whether a change of a persistent reactor is recorded with a partial snapshot.
bool PartialUndoRecorded(const DbObjectImpl* impl) {
    // Undo being enabled is not enough: any one of the three flags, or the implementation's own
    // suppression, sends the change down the path without a snapshot.
    return DbObjectUndoEnabled(impl) &&
           (impl->Flags() & (kDbFlagNew | kDbFlagNoUndo | kDbFlagUndoSuppress)) == 0 &&
           !impl->UndoSuppressed();
}

// Records the change of a persistent reactor: a partial record (root class, property, id) when undo is
// recorded, else a modification without snapshot.
void RecordPersistentReactorChange(DbObjectImpl* impl, std::int16_t property, ObjectId id) {
    // Null means that the change has already been recorded without a snapshot, so nothing is left
    // to write. Otherwise the filer stands behind the record's type word, and the class token,
    // property and id follow in that order.
    UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(impl, kUndoKindSetter);
    if (!filer) return;
    filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(ApiObjectClassDesc())));
    filer->WriteInt16(property);
    if (filer->WriteSoftPointerId(id) != kStatusOk) ServiceFatal(__LINE__, filer->Status());
}

}  // namespace

// ---- Class tokens -----------------------------------------------------------------------------------

std::uint32_t ClassTokenOf(const ClassDescriptor* descriptor) {
    // A token is the 1-based position of the descriptor in the class table, found by comparing
    // pointers; 0 stands for no class. It can be turned back only while the table keeps the same
    // order.
    const Dictionary* table = ClassTableGet();
    if (!table || !descriptor) return 0;
    const std::uint32_t count = table->Count();
    for (std::uint32_t i = 1; i <= count; ++i) {
        if (table->ValueAt(i) == descriptor) return i;
    }
    return 0;
}

ClassDescriptor* ClassFromToken(std::uint32_t token) {
    const Dictionary* table = ClassTableGet();
    // Token 0 and tokens past the end of the table give null, so a token written for an
    // unregistered class comes back as no class.
    if (!table || token == 0 || token > table->Count()) return nullptr;
    // The class table holds descriptors only.
    return static_cast<ClassDescriptor*>(table->ValueAt(token));
}

namespace {

// The snapshot filer's descriptor, registered with its bases when the object model has not done it yet
// (so that a later resolution of the class table finds every base).
void EnsureSnapshotFilerClass() {
    if (UndoSnapshotFilerClassDesc() || !ClassTableGet()) return;
    FilerBaseClassRegister();
    MemoryFilerClassRegister();
    UndoSnapshotFilerClassRegister();
}

}  // namespace

UndoSnapshotFiler* AsSnapshotFiler(ObjectBase* object) {
    if (!object) return nullptr;
    EnsureSnapshotFilerClass();
    const ClassDescriptor* desc = UndoSnapshotFilerClassDesc();
    // The descriptor must match exactly. A class derived from the snapshot filer is refused as
    // well, and callers treat it as a snapshot of another maker.
    if (!desc || object->ClassDesc() != desc) return nullptr;
    return static_cast<UndoSnapshotFiler*>(object);
}

// ---- The snapshot-filer cache -----------------------------------------------------------------------

UndoSnapshotFiler* SnapshotFilerGet(std::uint32_t code) {
    EnsureSnapshotFilerClass();
    for (int i = 0; i < g_cacheMade; ++i) {
        if (!g_cache[i].inUse) {
            g_cache[i].inUse = 1;
            // A reused filer still belongs to its previous snapshot, so it is given the new code
            // and its old object id is cleared before it is handed out.
            g_cache[i].filer->Rearm(code);
            g_cache[i].filer->SetSnapshotId(kNullObjectId);
            return g_cache[i].filer;
        }
    }
    auto* filer = new UndoSnapshotFiler(code);
    if (!filer) return nullptr;
    // Once the cache is full, further filers are handed out without an entry. SnapshotFilerRelease
    // does not find those in the cache and deletes them.
    if (g_cacheMade < kSnapshotFilerCacheSize) g_cache[g_cacheMade++] = SnapshotCacheEntry{filer, 1};
    return filer;
}

void SnapshotFilerRelease(ObjectBase* filer) {
    if (!filer) return;
    for (int i = 0; i < g_cacheMade; ++i) {
        if (g_cache[i].filer == filer) {
            // A cached filer is only marked free and stays allocated for the next
            // SnapshotFilerGet. The caller must not use it after this.
            g_cache[i].inUse = 0;
            return;
        }
    }
    ObjectDelete(filer, kDeleteFreeStorage);
}

int SnapshotFilerCacheCount() {
    return g_cacheMade;
}

int SnapshotFilerCacheInUse() {
    int n = 0;
    for (int i = 0; i < g_cacheMade; ++i) n += g_cache[i].inUse;
    return n;
}

void SnapshotFilerCacheShutdown() {
    // Filers still in use must survive, because an object may hold them. They move to the front:
    // with entries used, free, used, the middle filer is deleted, the third entry moves to second
    // place and the count becomes 2. A later release still finds them there.
    int kept = 0;
    for (int i = 0; i < g_cacheMade; ++i) {
        if (g_cache[i].inUse) {
            g_cache[kept++] = g_cache[i];
        } else {
            ObjectDelete(g_cache[i].filer, kDeleteFreeStorage);
        }
    }
    for (int i = kept; i < g_cacheMade; ++i) g_cache[i] = SnapshotCacheEntry{nullptr, 0};
    g_cacheMade = kept;
}

// ---- Snapshots ----------------------------------------------------------------------------------------

int DbObjectTakeSnapshot(DbObjectImpl* impl, int full, int kind) {
    if (!impl->Node()) return kStatusOk;
    // One full snapshot per open is enough, as it holds the whole state. Partial records are not
    // stopped here and may follow a full one.
    if (full && (impl->Flags() & kDbFlagUndoFull)) return kStatusOk;

    ObjectBase* held = DbObjectUndoSnapshot(impl);
    UndoSnapshotFiler* filer = AsSnapshotFiler(held);
    if (held && !filer) return kStatusOk;  // a snapshot of another maker: not ours to extend
    if (!filer) {
        filer = SnapshotFilerGet(static_cast<std::uint32_t>(kind));
        if (!filer) ServiceFatal(__LINE__, kStatusOutOfMemory);
        filer->SetSnapshotId(ObjectIdFromNode(impl->Node()));
        if (const int status = DbObjectSetUndoSnapshot(impl, filer); status != kStatusOk) {
            SnapshotFilerRelease(filer);
            ServiceFatal(__LINE__, status);
        }
    }
    // Set before the state is written, so that a request for a full snapshot arriving during the
    // filing returns at the test above.
    impl->SetFlags(impl->Flags() | (full ? kDbFlagUndoFull : kDbFlagUndoPartial));

    // A record that follows another starts with the offset of the one before; the newest record's start
    // is the auxiliary reference (an offset, which survives the buffer's growth).
    if (filer->Size() > 0) {
        // With records starting at 0, 40 and 72, the second begins with the value 0 and the third
        // with 40, while the auxiliary reference ends at 72. The chain can then be followed back
        // from 72 to 40 to 0.
        const std::uint32_t start = MemBufferTell(filer->Buffer());
        if (filer->WriteInt32(static_cast<std::int32_t>(filer->Aux())) != kStatusOk) {
            ServiceFatal(__LINE__, filer->Status());
        }
        filer->SetAux(start);
    } else {
        // The first record carries no link; it begins directly with its type word.
        filer->SetAux(0);
    }
    // The partial bit is added, not or-ed, so kind must not contain it already.
    const auto type = static_cast<std::uint16_t>(kind + (full ? 0 : kUndoPartialRecordBit));
    if (filer->WriteUInt16(type) != kStatusOk) ServiceFatal(__LINE__, filer->Status());
    // A partial record stops after its type word; the caller writes the content, as
    // RecordPersistentReactorChange does.
    if (!full) return kStatusOk;

    const ApiObject* object = impl->PublicObject();
    // The public object's class is preferred, and the implementation's class stands in when there
    // is no public object. A class missing from the table is written as token 0.
    const std::uint32_t token = ClassTokenOf(object ? object->ClassDesc() : impl->ClassDesc());
    if (filer->WriteInt32(static_cast<std::int32_t>(token)) != kStatusOk)
        ServiceFatal(__LINE__, filer->Status());
    if (const int status = DbObjectWriteFullState(impl, filer); status != kStatusOk)
        ServiceFatal(__LINE__, status);
    return kStatusOk;
}

UndoSnapshotFiler* DbObjectBeginPartialRecord(DbObjectImpl* impl, int kind) {
    if (!PartialUndoRecorded(impl)) {
        RecordModifiedWithoutSnapshot(impl);
        return nullptr;
    }
    DbObjectRecordModify(impl, 0, kind);
    // Can be null here too, when the object holds a snapshot of another maker. Callers must test
    // the result in either case.
    return AsSnapshotFiler(DbObjectUndoSnapshot(impl));
}

void SnapshotWriteTrailer(UndoSnapshotFiler* filer) {
    // Appended at the end of the bytes written, whatever the read position is now.
    if (filer->Seek(0, 2) != kStatusOk ||
        filer->WriteInt32(static_cast<std::int32_t>(filer->Aux())) != kStatusOk) {
        ServiceFatal(__LINE__, filer->Status());
    }
}

int DbObjectAppendSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    // A snapshot of another maker is left alone and counts as success. For our own, the trailer
    // has to be written before the bytes go to the log, because it gives the start of the newest
    // record.
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    SnapshotWriteTrailer(filer);
    return filer->AppendToUndoLog(impl->Node());
}

// ---- Full state and trailer ---------------------------------------------------------------------------

int DbObjectWriteFullState(DbObjectImpl* impl, FilerBase* filer) {
    // A filing that fails without marking the filer is answered with kStatusFailed, so that a
    // failure cannot come back as status 0.
    if (impl->WriteBinary(filer) != kStatusOk)
        return filer->Status() != kStatusOk ? filer->Status() : kStatusFailed;
    return DbObjectWriteTrailer(impl, filer);
}

int DbObjectReadFullState(DbObjectImpl* impl, FilerBase* filer) {
    if (const int status = impl->ReadBinary(filer); status != kStatusOk) return status;
    return DbObjectReadTrailer(impl, filer);
}

int DbObjectWriteTrailer(DbObjectImpl* impl, FilerBase* filer) {
    DbObjectAssertOpen(impl);
    if (FilerStatusRecord* record = filer->StatusRecord())
        record->flags &= ~(kFilerFlagHeader | kFilerFlagPerObject);
    if (g_notices.fileOut) {
        if (const int status = g_notices.fileOut(impl->PublicObject(), filer); status != kStatusOk) {
            // The notice's failure is put on the filer unless it already carries an earlier one,
            // so the first failure is the one reported.
            if (filer->Status() == kStatusOk) filer->SetStatus(status);
            return filer->Status();
        }
    }
    // The reading side stops at the same place for this kind. Both tests must stay alike, or the
    // reader would take the next data for an extended-data count.
    if (filer->Kind() == kFilerKindNoOwner) return filer->Status();
    if (ObjectBase* store = DbObjectGetExtData(impl)) {
        // The reader takes a 16-bit count first and regards 0 as no data, so the installed writer
        // has to begin its output with a count other than 0.
        if (const int status = g_extDataWrite(store, filer);
            status != kStatusOk && filer->Status() == kStatusOk) {
            filer->SetStatus(status);
        }
    } else {
        filer->WriteInt16(0);
    }
    return filer->Status();
}

int DbObjectReadTrailer(DbObjectImpl* impl, FilerBase* filer) {
    if (FilerStatusRecord* record = filer->StatusRecord())
        record->flags &= ~(kFilerFlagHeader | kFilerFlagPerObject);
    if (g_notices.fileIn) {
        if (const int status = g_notices.fileIn(impl->PublicObject(), filer); status != kStatusOk) {
            if (filer->Status() == kStatusOk) filer->SetStatus(status);
            return filer->Status();
        }
    }
    if (filer->Kind() == kFilerKindNoOwner) return filer->Status();
    std::uint16_t count = 0;
    if (filer->ReadUInt16(&count) != kStatusOk) return filer->Status();
    if (count == 0) {
        // The object had no extended data when it was filed: neither has it now.
        if (DbObjectGetExtData(impl)) DbObjectSetExtData(impl, nullptr);
        return filer->Status();
    }
    // The count has already been consumed from the filer, so it is passed along; the hook
    // continues with the data behind it.
    if (const int status = g_extDataRead(impl, count, filer);
        status != kStatusOk && filer->Status() == kStatusOk) {
        filer->SetStatus(status);
    }
    return filer->Status();
}

void ExtDataFilingHooksSet(ExtDataWriteHook write, ExtDataReadHook read) {
    // Null brings back the failing default, not a hook that does nothing.
    g_extDataWrite = write ? write : &NoExtDataWriter;
    g_extDataRead = read ? read : &NoExtDataReader;
}

// ---- Notices ------------------------------------------------------------------------------------------

ApiObjectNotices ApiObjectNoticesSet(const ApiObjectNotices& notices) {
    // The whole set is exchanged, so a caller who wants to change one notice starts from the
    // current set. A null member simply means that notice is not given.
    const ApiObjectNotices previous = g_notices;
    g_notices = notices;
    return previous;
}

const ApiObjectNotices& ApiObjectNoticesGet() {
    return g_notices;
}

// ---- Operations -----------------------------------------------------------------------------------------

void DbObjectDetach(DbObjectImpl* impl) {
    HandleNode* node = impl->Node();
    if (!node) return;
    // The object leaves its database: its reactors (the groups it belongs to among them) hear the goodbye
    // while it still has its node. A closed object is held by one reader for the notice, without an open
    // of its own, which could page it out.
    if (impl->OpenMode() == kOpenModeClosed) {
        impl->SetOpenMode(1);
        DbObjectGoodbye(impl);
        impl->SetOpenMode(kOpenModeClosed);
    } else {
        DbObjectGoodbye(impl);
    }
    // Only a closed pageable object is expected on the paging list, the same test that ObjectPin
    // and ObjectUnpin make.
    if ((impl->Flags() & kDbFlagPageable) && impl->OpenMode() == kOpenModeClosed) PagingListUnlink(impl);
    HandleNode* resolved = HandleNodeResolve(node);
    // A detached object keeps no stored image: its paging record is released.
    if ((impl->Flags() & kDbFlagPageable) && PagingEnabled()) {
        PagingHeader* header = PagingHeaderOf(impl);
        header->node = resolved;
        ObjectImageForget(header);
    }
    impl->Detach();
    impl->SetNode(nullptr);
    // The resident flag is set although the object has gone. ObjectPin calls ObjectLoad only while
    // that flag is clear, so the flag keeps it from loading the detached object again.
    resolved->word0 = 0;
    resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeResident);
}

void DbObjectSetOwnerIdMarked(DbObjectImpl* impl, ObjectId id) {
    // Tested before the new owner overwrites the old one. Going from no owner to owner A sets the
    // flag; going from A to B, or from A to no owner, does not.
    if (static_cast<ObjectId>(impl->SlotWord(0)) == kNullObjectId && id != kNullObjectId) {
        impl->SetFlags(impl->Flags() | kDbFlagAppendNotice);
    }
    DbObjectSetOwnerId(impl, id);
}

int DbObjectErase(DbObjectImpl* impl, int flag) {
    ApiObject* object = impl->PublicObject();
    // Entities get this notice on each call, even when the erase state turns out to be unchanged,
    // and it cannot refuse.
    if ((impl->Flags() & kDbFlagEntity) && g_notices.entityErase) g_notices.entityErase(object, flag);
    RecordModifiedWithoutSnapshot(impl);
    HandleNode* node = impl->Node();
    if (!node) return kStatusNoHandle;
    node = HandleNodeResolve(node);
    const int erased = (node->flags & kHandleNodeErased) != 0;
    // Already in the wanted state: the erase notice is not asked and the changed flag stays as it
    // is.
    if (erased == (flag != 0)) return kStatusOk;
    if (g_notices.erase) {
        // A veto leaves the node and the changed flag untouched, but the modification recorded
        // above remains.
        if (const int veto = g_notices.erase(object, flag); veto != kStatusOk) return veto;
    }
    // Erasing and unerasing in one open leaves the erase state unchanged.
    impl->SetFlags(impl->Flags() ^ kDbFlagEraseChanged);
    node->flags =
        static_cast<std::uint16_t>(flag ? node->flags | kHandleNodeErased : node->flags & ~kHandleNodeErased);
    return kStatusOk;
}

void DbObjectGoodbye(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    if (ObjectReactorList* list = DbObjectGetReactorList(impl); list && list->Count() > 0) {
        // The busy bit keeps the list stable while the reactors hear it.
        if (ObjectReactorIter* it = DbObjectReactorWalkBegin(impl)) {
            for (; it->Valid(); it->Next()) it->Value()->Goodbye(impl->PublicObject());
            DbObjectReactorWalkEnd(impl, it);
        }
        DbObjectSetReactorList(impl, nullptr);  // deletes the list and its persistent entries
    }
    // Cleared whether or not there were reactors to tell.
    impl->SetFlags(impl->Flags() & ~kDbFlagNew);
}

namespace {

ObjectBase* NewReactorList() {
    return new ObjectReactorList();
}

// A new reactor list from the model's reactor-list service (entered in the model's service directory on
// the first ask); made here when there is no such directory.
ObjectReactorList* ReactorListMake() {
    if (ServiceDirectory* directory = ServiceDirectoryFind(kModelServiceDirectoryName)) {
        ServiceEntry* entry = KindCast<ServiceEntry>(directory->FindText(kReactorListServiceEntryName));
        if (!entry) {
            // Each ask must produce a list of its own, because an object owns its list and deletes
            // it when the list is replaced by null.
            if (auto* made =
                    new ServiceEntryObject(&NewReactorList, ServiceEntryObject::Sharing::kNewForEachAsk)) {
                std::uint32_t index = 0;
                directory->AddText(kReactorListServiceEntryName, made, &index);
                // A directory that could not take the entry (memory ran out) leaves it to this ask.
                if (index != 0) {
                    entry = made;
                } else {
                    ObjectDelete(made, kDeleteFreeStorage);
                }
            }
        }
        if (ObjectBase* value = entry ? entry->SharedObject() : nullptr) {
            // The class is checked before the cast, because the entry under this name may have
            // been made elsewhere and give another kind of object.
            if (value->ClassDesc() == ObjectReactorListClassDesc())
                return static_cast<ObjectReactorList*>(value);
            ObjectDelete(value, kDeleteFreeStorage);  // an entry of someone else's under our name
        }
    }
    return new ObjectReactorList();
}

}  // namespace

void DbObjectModificationStep(DbObjectImpl* impl) {
    // Only checks that the object is open; nothing is recorded and no reactor is told.
    DbObjectAssertOpen(impl);
}

void DbObjectMarkModified(DbObjectImpl* impl) {
    // No reactor is told here. Since RecordModifiedWithoutSnapshot gives its notice only while
    // this flag is clear, setting it first also silences that notice.
    impl->SetFlags(impl->Flags() | kDbFlagModified);
}

void DbObjectMarkModifiedStep(DbObjectImpl* impl) {
    DbObjectModificationStep(impl);
    DbObjectMarkModified(impl);
}

int DbObjectAddReactor(DbObjectImpl* impl, ObjectReactor* reactor) {
    DbObjectModificationStep(impl);
    if (!reactor) return kStatusNullArgument;
    // A walk relies on the list keeping its shape, so an addition during one is refused and has to
    // be tried again later.
    if (impl->IsWalking()) return kStatusBusy;
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    // Adding the same reactor twice succeeds without a second entry, so one removal is enough.
    if (list && list->IndexOf(reactor) >= 0) return kStatusOk;
    if (!list) {
        list = ReactorListMake();
        if (!list) return kStatusOutOfMemory;
        if (const int status = DbObjectSetReactorList(impl, list); status != kStatusOk) {
            // The object did not take the new list, so it is still ours to delete.
            delete list;
            return status;
        }
    }
    if (HandleNode* node = impl->Node()) {
        HandleNode* resolved = HandleNodeResolve(node);
        resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeHasReactors);
    }
    return list->Add(reactor);
}

int DbObjectAddPersistentReactor(DbObjectImpl* impl, ObjectId id) {
    if (id == kNullObjectId) return kStatusOk;
    // Made before anything is recorded, so that running out of memory leaves no undo record for an
    // addition that did not happen. Every path that does not put it in the list deletes it.
    auto* entry = new PersistentReactorEntry(id);
    if (!entry) return kStatusOutOfMemory;
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    for (int i = 0; list && i < list->Count(); ++i) {
        if (list->At(i)->PersistentReactorId() == id) {
            ObjectDelete(entry, kDeleteFreeStorage);
            return kStatusOk;
        }
    }
    // The opposite action is recorded: undoing this addition means removing the id.
    RecordPersistentReactorChange(impl, kUndoPropertyRemovePersistentReactor, id);
    // Fetched again because recording can call reactors, which may have replaced the list.
    list = DbObjectGetReactorList(impl);
    // An entry whose id was cleared is used again.
    const ClassDescriptor* entryDesc = PersistentReactorEntryClassDesc();
    for (int i = 0; list && i < list->Count(); ++i) {
        ObjectReactor* reactor = list->At(i);
        // A transient reactor also answers the null id, so the class must match before the cast
        // and the reuse.
        if (entryDesc && reactor->ClassDesc() == entryDesc &&
            reactor->PersistentReactorId() == kNullObjectId) {
            static_cast<PersistentReactorEntry*>(reactor)->id = id;
            ObjectDelete(entry, kDeleteFreeStorage);
            return kStatusOk;
        }
    }
    if (!list) {
        list = ReactorListMake();
        if (!list || DbObjectSetReactorList(impl, list) != kStatusOk) {
            delete list;
            ObjectDelete(entry, kDeleteFreeStorage);
            return kStatusOutOfMemory;
        }
    }
    const int status = list->Add(entry);
    if (status != kStatusOk) ObjectDelete(entry, kDeleteFreeStorage);
    return status;
}

int PersistentReactorRemoveRecorded(DbObjectImpl* impl, ObjectId id) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    int index = -1;
    for (int i = 0; list && i < list->Count(); ++i) {
        // The null id never matches, otherwise transient reactors and cleared entries would be
        // found. If several entries carry the id, the last one is taken.
        if (list->At(i)->PersistentReactorId() == id && id != kNullObjectId) index = i;
    }
    if (index < 0) return kStatusNoObject;
    // Recorded while the entry still exists, and as the opposite action: undoing the removal adds
    // the id again.
    RecordPersistentReactorChange(impl, kUndoPropertyAddPersistentReactor, id);
    list = DbObjectGetReactorList(impl);
    ObjectReactor* entry = list->At(index);
    // Taken out of the list before it is deleted, so the list does not hold a dangling entry.
    list->RemoveAt(index);
    ObjectDelete(entry, kDeleteFreeStorage);
    if (list->Count() == 0) DbObjectSetReactorList(impl, nullptr);
    return kStatusOk;
}

void DbObjectAssertOpenAlt(const DbObjectImpl* impl) {
    if (impl->OpenMode() == kOpenModeClosed) ServiceFatal(__LINE__, kStatusNotOpen);
}

void ObjectArrayDeleteAll(ObjectBase** objects, int n) {
    // Deletes the objects but not the array, whose slots keep their old values; the caller must
    // not use them afterwards. A null array and null slots are skipped.
    for (int i = 0; objects && i < n; ++i) {
        if (objects[i]) ObjectDelete(objects[i], kDeleteFreeStorage);
    }
}

ObjectId DatabaseSpaceRecordFirst(const DbObjectImpl* impl) {
    return DatabaseSpaceBlockRecordId(impl->Database(), kSpaceBlockRecordFirst);
}

ObjectId DatabaseSpaceRecordSecond(const DbObjectImpl* impl) {
    return DatabaseSpaceBlockRecordId(impl->Database(), kSpaceBlockRecordSecond);
}

// ---- Pinning ------------------------------------------------------------------------------------------

ApiObject* ObjectPin(ObjectId id) {
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    if (!node) return nullptr;
    ApiObject* object = HandleNodeObject(node);
    // A load is tried only for a node not marked resident. A node that is marked but has no object
    // gives null.
    if (!object && ((node->flags & kHandleNodeResident) == 0) && ObjectLoad(node, &object) != kStatusOk)
        return nullptr;
    if (!object) return nullptr;
    node = HandleNodeResolve(node);
    node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodePinned);
    DbObjectImpl* impl = ObjectImpl(object);
    // A closed object may be waiting on the paging list and has to leave it, or it could still be
    // paged out. An open one is not on the list.
    if (impl && (impl->Flags() & kDbFlagPageable) && impl->OpenMode() == kOpenModeClosed)
        PagingListUnlink(impl);
    return object;
}

void ObjectUnpin(ObjectId id) {
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    if (!node) return;
    // Pinning is a flag, not a count: after two pins, one unpin already releases the object.
    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodePinned);
    ApiObject* object = HandleNodeObject(node);
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (impl && (impl->Flags() & kDbFlagPageable) && impl->OpenMode() == kOpenModeClosed) {
        // The object goes back to the front of the list, marked stale only when none of the state
        // bits are set in its node.
        PagingListPushFront(impl, (node->flags & kHandleNodeStateMask) == 0);
    }
}

int ObjectIsPinned(ObjectId id) {
    const HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    return node && (node->flags & kHandleNodePinned) != 0;
}

// ---- Entity access by id ------------------------------------------------------------------------------

int ObjectOpenEntity(ObjectId id, ApiObject** out, int mode, int openErased, int notifying) {
    // After a refused open, the output may still hold the public object, so it is cleared before
    // the status is returned.
    const int status = ObjectOpenById(id, out, mode, openErased, notifying);
    if (status != kStatusOk) {
        *out = nullptr;
        return status;
    }
    if ((ObjectImpl(*out)->Flags() & kDbFlagEntity) != 0) return kStatusOk;
    const int close = ObjectClose(*out);
    // An open that cannot be undone would leave the object open with no one holding it, so this is
    // fatal instead of being returned.
    if (close != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(close));
    *out = nullptr;
    return kStatusNotAnEntity;
}

}  // namespace drafter
