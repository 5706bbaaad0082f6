/*
 * Gives the database object layer its shared root operations: filing an object through group-code
 * and binary filers, copying it, translating its ids, changing its open mode, and keeping its
 * extension dictionary, reactors and extended data. State lives in the DbObjectImpl passed in and
 * in its handle node; services built elsewhere are reached through one global hook set, and every
 * hook is tested for null before it is called. Copying and id translation share one path: the full
 * state is written to a memory filer, rewound, and read back with DbObjectReadBinary. Setters go
 * through DbObjectNotifyWriter before they change anything that undo must know of, so the object
 * has to be open for write by then. Upgrades and downgrades run a real close or open in between
 * and keep the node pinned meanwhile.
 */
#include "database/core/db_object_root.h"

#include <cstring>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace {

DbObjectRootHooks g_hooks;

// The file and line reported are those of this helper, not of its caller, so only the status text
// tells the callers apart.
[[noreturn]] void StatusFatal(int status) {
    FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

// Built-in texts of the header reports, used while the message file is not open.
constexpr const char* kBuiltInTexts[] = {
    "",
    "Group %s opened inside another group.",
    "Group %s opened inside another group.",
    "Group code %d left over after the object.",
};
constexpr std::size_t kMessageSize = 200;

// The text of message (683, item) into out (kMessageSize bytes).
const char* HeaderMessage(int item, char* out) {
    // Item indexes kBuiltInTexts directly, so it must stay within 0 to 3; a new message number
    // needs an entry in that table too.
    return MsgTextCopyOr(kObjectHeaderMessageGroup, item, kBuiltInTexts[item], out, kMessageSize);
}

// The class that counts for filing is the public object's; the implementation's own class is used
// only while no public object is set.
ClassDescriptor* PublicDesc(const DbObjectImpl* impl) {
    const ApiObject* object = impl->PublicObject();
    return object ? object->ClassDesc() : impl->ClassDesc();
}

// Answers 0 when either descriptor is null, so callers can pass the result of a lookup that may
// have found nothing.
int IsKindOfChecked(const ClassDescriptor* have, const ClassDescriptor* wanted) {
    return have && wanted && IsKindOf(have, wanted);
}

// The record name of the object's class: the class map's entry, else the descriptor's own record name,
// else the class name.
const char* RecordNameOf(const DbObjectImpl* impl) {
    const int number = DbObjectClassNumber(impl);
    // Number 0 means that the class has no entry, as DbObjectClassNumber answers without a
    // database, a class map or a descriptor.
    if (number != 0) {
        if (DatabaseImpl* db = DatabaseImplOf(impl->Database()); db && db->Classes()) {
            // An empty record name (a class record read without one) names nothing.
            if (const ClassMapEntry* entry = ClassMapFindEntry(db->Classes(), number);
                entry && entry->recordName && entry->recordName[0]) {
                return entry->recordName;
            }
        }
    }
    const ClassDescriptor* desc = PublicDesc(impl);
    if (!desc) return "";
    if (const TextString* record = desc->FirstExtraName(); record && record->Text()) return record->Text();
    // A public object of a generic class (the block markers' is the entity class): the implementation's
    // record name, which the interchange import looks for.
    if (const ClassDescriptor* own = impl->ClassDesc(); own && own != desc) {
        if (const TextString* record = own->FirstExtraName(); record && record->Text()) return record->Text();
    }
    const char* name = desc->NameText();
    return name ? name : "";
}

// Clears the node's state bits: a stored image of the object is out of date.
void NodeStateStale(const DbObjectImpl* impl) {
    if (HandleNode* node = impl->Node()) {
        // The state bits are changed on the resolved node, which need not be the node the object
        // points to.
        HandleNode* resolved = HandleNodeResolve(node);
        resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeStateMask);
    }
}

// Changes the bits of mask to value; a change makes the stored image stale.
void ChangeFlagBits(DbObjectImpl* impl, std::uint32_t mask, std::uint32_t value) {
    const std::uint32_t flags = impl->Flags();
    const std::uint32_t changed = (flags & ~mask) | (value & mask);
    // An unchanged value returns before the node is touched, so setting a flag twice does not make
    // the stored image stale. For example, with flags 0x8000, setting kDbFlagNoUndo gives 0x8200
    // and clears the node's state bits; doing it again changes nothing.
    if (changed == flags) return;
    impl->SetFlags(changed);
    NodeStateStale(impl);
}

// Pins the object's node unless it is pinned already; answers the id it pinned (null: nothing).
ObjectId PinOwnNode(const DbObjectImpl* impl) {
    if (!impl->Node()) return kNullObjectId;
    const ObjectId id = ObjectIdFromNode(impl->Node());
    // A node that was pinned before answers the null id. The caller hands that to UnpinOwnNode,
    // which then does nothing, so an outer pin outlives a nested pin and unpin.
    if (id == kNullObjectId || ObjectIsPinned(id)) return kNullObjectId;
    HandleNode* resolved = HandleNodeResolve(impl->Node());
    resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodePinned);
    return id;
}

void UnpinOwnNode(ObjectId pinned) {
    if (pinned != kNullObjectId) ObjectUnpin(pinned);
}

// The handle item of the header: kept by a group-code filer, which reads its hexadecimal text.
void SetHandleFromItem(FilerStub* filer, const TypedValueNode* item) {
    // The class is checked at run time because the cast below is unchecked; a filer of any other
    // class passes over the handle item.
    ClassDescriptor* wanted = ClassTraits<GroupCodeFiler>::Desc();
    if (IsKindOfChecked(filer->ClassDesc(), wanted))
        static_cast<GroupCodeFiler*>(filer)->ReadHandleItem(item);
}

// Removes every persistent reactor entry of the object's list (deleting them).
void RemovePersistentEntries(DbObjectImpl* impl) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    // Walks from the end so that a removal does not shift the entries still to be visited.
    for (int i = list ? list->Count() - 1 : -1; i >= 0; --i) {
        ObjectReactor* entry = list->At(i);
        if (entry->PersistentReactorId() == kNullObjectId) continue;
        impl->RemoveReactor(entry);
        // The list is fetched again after each removal, because taking out the last entry can
        // remove the list itself. The clamp below keeps the index inside a list that shrank by
        // more than one: with i at 5 and 3 entries left, i becomes 3 and the loop goes on at 2.
        list = DbObjectGetReactorList(impl);
        if (!list) break;
        if (i > list->Count()) i = list->Count();
    }
}

// The memory filer of id translation: every reference written goes through the map.
class IdTranslatingFiler : public MemoryFiler {
public:
    explicit IdTranslatingFiler(const ApiIdMapping* map) : map_(map) {}
    // This kind makes DbObjectReadBinary check the write open without recording a modification
    // when the translated state is read back.
    FilerKind Kind() const override { return kFilerKindNoOwner; }
    int WriteHardOwnerId(ObjectId id) override {
        return MemoryFiler::WriteHardOwnerId(IdMappingTranslate(map_, id));
    }
    int WriteSoftOwnerId(ObjectId id) override {
        return MemoryFiler::WriteSoftOwnerId(IdMappingTranslate(map_, id));
    }
    int WriteHardPointerId(ObjectId id) override {
        return MemoryFiler::WriteHardPointerId(IdMappingTranslate(map_, id));
    }
    int WriteSoftPointerId(ObjectId id) override {
        return MemoryFiler::WriteSoftPointerId(IdMappingTranslate(map_, id));
    }

private:
    const ApiIdMapping* map_;
};

// Lets the object reader, which holds public objects, reach the implementation's ReadBinary; an
// object without an implementation gives kStatusNullArgument.
int ReaderBinaryRead(ApiObject* object, FilerBase* filer) {
    DbObjectImpl* impl = ObjectImpl(object);
    return impl ? impl->ReadBinary(filer) : kStatusNullArgument;
}

}  // namespace

// Replaces the whole set and hands back the old one. To change a single hook, start from
// DbObjectRootGetHooks, or the hooks left null are switched off.
DbObjectRootHooks DbObjectRootSetHooks(const DbObjectRootHooks& hooks) {
    DbObjectRootHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

const DbObjectRootHooks& DbObjectRootGetHooks() {
    return g_hooks;
}

// ---- The group-code header -------------------------------------------------------------------------------

int DbObjectWriteHeaderCodes(DbObjectImpl* impl, FilerStub* filer) {
    filer->WriteGroupText(kGroupCodeRecordType, RecordNameOf(impl));
    if (IsKindOfChecked(PublicDesc(impl), ApiSymbolTableClassDesc()) && g_hooks.tableName) {
        if (const char* name = g_hooks.tableName(impl)) filer->WriteGroupText(kGroupCodeTableName, name);
    }
    Handle64 handle{};
    impl->ObjectHandle(&handle);
    // One class number files its handle under a different group code. DbObjectReadHeaderCodes
    // makes the same test, so the two must change together.
    const bool recordHandle = DbObjectClassNumber(impl) == kClassNumberRecordHandle105;
    filer->WriteGroupHandle(recordHandle ? kGroupCodeRecordHandle : kGroupCodeHandle, &handle);

    // Reads the slot word directly; an absent slot gives 0, which is the null id, and the group is
    // then left out.
    const ObjectId dictionary = static_cast<ObjectId>(impl->BaseSlotWord(kDbSlotExtDictId));
    if (dictionary != kNullObjectId) {
        filer->WriteGroupText(kGroupCodeControl, kExtDictGroupOpenText);
        filer->WriteGroupId(kGroupCodeSoftPointer, &dictionary);
        filer->WriteGroupText(kGroupCodeControl, kGroupCloseText);
    }

    // Persistent reactors whose ids still name objects; the group only when one is written.
    bool opened = false;
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    for (int i = 0; list && i < list->Count(); ++i) {
        const ObjectId id = list->At(i)->PersistentReactorId();
        if (id == kNullObjectId) continue;
        ApiObject* reactor = nullptr;
        const int status = ObjectOpen(&reactor, id, kOpenForRead, 1);
        // Only an id that no longer names an object is dropped. Any other failure to open, such as
        // an object that is busy, still leaves a valid id, and it is written.
        if (status == kStatusNoObject) continue;
        if (status == kStatusOk && ObjectClose(reactor) != kStatusOk) {
            FatalReport("%s(%d): a persistent reactor could not be closed", __FILE__, __LINE__);
        }
        // The group is opened at the first id that is really written, so a list of transient
        // reactors or dead ids leaves no empty group in the output.
        if (!opened) {
            filer->WriteGroupText(kGroupCodeControl, kReactorGroupOpenText);
            opened = true;
        }
        filer->WriteGroupId(kGroupCodeSoftPointer, &id);
        // Opening and closing the reactor runs other code, so the list is fetched again instead of
        // keeping a pointer across those calls.
        list = DbObjectGetReactorList(impl);
    }
    if (opened) filer->WriteGroupText(kGroupCodeControl, kGroupCloseText);
    return filer->Status();
}

// Reads items until the filer fails or gives kNoGroupCode, keeping track of the control group it
// is in. A soft pointer means the dictionary in one group and a reactor in the other, and is
// ignored outside both; unknown codes and unknown control texts are skipped.
int DbObjectReadHeaderCodes(DbObjectImpl* impl, FilerStub* filer) {
    enum { kOutside, kInExtDict, kInReactors } group = kOutside;
    bool replacing = false;
    const bool isEntity = (impl->Flags() & kDbFlagEntity) != 0;
    const bool recordHandle = DbObjectClassNumber(impl) == kClassNumberRecordHandle105;
    char message[kMessageSize];
    for (;;) {
        TypedValueNode item{};
        // Set before each read, so that a read that succeeds without storing an item also ends the
        // loop.
        item.item.code = kNoGroupCode;
        if (filer->ReadNext(&item) != kStatusOk || item.item.code == kNoGroupCode) break;
        const TypedValueData& value = item.item.value;
        switch (item.item.code) {
            case kGroupCodeHandle:
                // The handle code counts only for classes that file their handle under it; for the
                // class with its own record handle code this item is passed over, and the other
                // way round below.
                if (!recordHandle) SetHandleFromItem(filer, &item);
                break;
            case kGroupCodeRecordHandle:
                if (recordHandle) SetHandleFromItem(filer, &item);
                break;
            case kGroupCodeControl: {
                const char* text = value.text;
                if (!text) break;
                const bool extDict = std::strcmp(text, kExtDictGroupOpenText) == 0;
                const bool reactors = std::strcmp(text, kReactorGroupOpenText) == 0;
                if (extDict || reactors) {
                    // Groups do not nest. An opening text inside an open group ends the read with
                    // a report, and the message is chosen by the inner group, the one just met.
                    if (group != kOutside) {
                        HeaderMessage(
                            extDict ? kObjectHeaderMsgExtDictNested : kObjectHeaderMsgReactorsNested,
                            message);
                        return filer->Report52(message, text);
                    }
                    group = extDict ? kInExtDict : kInReactors;
                } else if (std::strcmp(text, kGroupCloseText) == 0) {
                    group = kOutside;
                }
                break;
            }
            case kGroupCodeSoftPointer:
                if (group == kInExtDict) {
                    // From a filer of the group-code kind the dictionary id is read but not
                    // stored.
                    if (filer->Kind() != kFilerKindGroupCode) DbObjectSetExtDictId(impl, value.id);
                } else if (group == kInReactors && !isEntity) {
                    // The old persistent entries go only when the first id of a reactor group
                    // arrives, and only once. A file without reactor ids therefore leaves the
                    // existing entries alone, and later ids add to the new list. Transient
                    // reactors stay in any case.
                    if (!replacing) {
                        RemovePersistentEntries(impl);
                        replacing = true;
                    }
                    impl->AddPersistentReactor(value.id);
                }
                break;
            default:
                break;
        }
    }
    return filer->Status();
}

// Writes the class's own codes first and the extended data after them; a failure in the first part
// skips the second.
int DbObjectWriteCodes(DbObjectImpl* impl, FilerStub* filer, const char* application, int filter) {
    DbObjectAssertOpen(impl);
    if (const int status = impl->WriteGroupCodes(filer); status != kStatusOk) return status;
    if (g_hooks.writeExtCodes) {
        const ObjectBase* list = DbObjectGetExtData(impl);
        ObjectBase* empty = nullptr;
        // An object without extended data hands the writer a temporary empty list, which is
        // deleted below and never stored in the object.
        if (!list && g_hooks.makeList) list = empty = g_hooks.makeList();
        if (list) g_hooks.writeExtCodes(list, filer, application, filter);
        ObjectDelete(empty, kDeleteFreeStorage);
    }
    return filer->Status();
}

int DbObjectReadCodes(DbObjectImpl* impl, FilerStub* filer) {
    // The modification is recorded before anything is read, so that undo has the state from before
    // the read.
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    ObjectBase* list = DbObjectGetExtData(impl);
    ApiObject* object = impl->PublicObject();
    // An object without a list gets one only when extended data follows (an empty one would go again at
    // its close).
    const bool deferred = !list && object && g_hooks.makeList && g_hooks.readExtCodes && g_hooks.readExtCodesDeferred;
    if (!list && !deferred && g_hooks.makeList && g_hooks.readExtCodes) {
        list = g_hooks.makeList();
        // Until the slot has been stored the object does not own the list, so on failure it is
        // deleted here and reading goes on without one.
        if (list && DbObjectSetExtData(impl, list) != kStatusOk) {
            ObjectDelete(list, kDeleteFreeStorage);
            list = nullptr;
        }
    }
    // Lives outside the lambda so that both runs of it pass the same variable to the deferred
    // reader.
    ApiDatabase* bound = nullptr;
    auto readExtCodes = [&] {
        if (list) {
            if (g_hooks.readExtCodes) g_hooks.readExtCodes(list, filer, object);
        } else if (deferred) {
            // The object's own read may have given it a list meanwhile.
            list = DbObjectGetExtData(impl);
            if (list) {
                g_hooks.readExtCodes(list, filer, object);
            } else {
                list = g_hooks.readExtCodesDeferred(impl, filer, &bound);
            }
        }
    };
    // The object's own codes stop at an application item: the extended-data reader switches the mode
    // while it reads and back afterwards.
    filer->SetMode(1);
    // Extended data may stand before or after the object's own codes, hence one run on each side
    // of ReadGroupCodes.
    readExtCodes();
    impl->ReadGroupCodes(filer);
    readExtCodes();

    TypedValueNode item{};
    item.item.code = kNoGroupCode;
    // A filer of the group-code kind has its remaining items read and dropped up to the end of the
    // object. With any other kind a single item left over is an error, reported with its code. The
    // code is reset before each read, so that a read that stores nothing ends the loop.
    if (filer->Kind() == kFilerKindGroupCode) {
        while (filer->ReadNext(&item) == kStatusOk && item.item.code != kNoGroupCode)
            item.item.code = kNoGroupCode;
    } else if (filer->Status() == kStatusOk && filer->ReadNext(&item) == kStatusOk &&
               item.item.code != kNoGroupCode) {
        char message[kMessageSize];
        HeaderMessage(kObjectHeaderMsgCodesLeft, message);
        filer->Report(kStatusGroupCodesLeft, message, static_cast<int>(item.item.code));
    }
    return filer->Status();
}

// Reads the full state, own filing and trailer, into an object open for write. DbObjectCopyFrom
// and DbObjectTranslateIds both end here.
int DbObjectReadBinary(DbObjectImpl* impl, FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    // With a snapshot already held, or for a filer of the id-translation kind, the write open is
    // asserted but no modification is recorded (record 0).
    if (impl->UndoSnapshot() || kind == kFilerKindNoOwner) {
        DbObjectNotifyWriter(impl, 1, 0, kUndoKindSetter);
    } else {
        DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    }
    if (FilerStatusRecord* record = filer->StatusRecord()) {
        // These marks of the filer belong to the object read before and are cleared, so that this
        // read starts without them.
        record->flags &= ~(kFilerFlagHeader | kFilerFlagPerObject);
    }
    return DbObjectReadFullState(impl, filer);
}

void DbObjectRootInstallReaderHook() {
    // Storing an empty set is how the current hooks are obtained. They are put back below with
    // binaryRead filled in only if it was null, so a reader installed earlier is kept and calling
    // this twice does no harm.
    ObjectReaderHooks hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    if (!hooks.binaryRead) hooks.binaryRead = &ReaderBinaryRead;
    ObjectReaderSetHooks(hooks);
}

// ---- Records and copies --------------------------------------------------------------------------------

int DbObjectClassNumber(const DbObjectImpl* impl) {
    // A class number from the hook wins; 0 from it means no answer, and the database's class map
    // is asked instead.
    if (g_hooks.ownClassNumber) {
        if (const int number = g_hooks.ownClassNumber(impl)) return number;
    }
    DatabaseImpl* db = DatabaseImplOf(impl->Database());
    ClassDescriptor* desc = PublicDesc(impl);
    if (!db || !db->Classes() || !desc) return 0;
    return ClassMapNumberOf(db->Classes(), desc);
}

// Replaces the ids the object holds by those of the map, in four steps: owner, extended data, all
// filed references, then the class's own ids. The owner goes first and apart from the filing,
// because skipOwner must be able to leave it alone. An error in a later step does not take back
// the earlier ones.
int DbObjectTranslateIds(DbObjectImpl* impl, ApiIdMapping* map, int skipOwner, int extData) {
    if (!map) return kStatusNullArgument;
    if (!skipOwner) {
        IdPair pair;
        // Slot 0 is pointer-sized but holds the 32-bit owner id in its low bits, hence the
        // narrowing cast.
        pair.key = static_cast<ObjectId>(impl->SlotWord(0));
        // An owner the map has no answer for is kept as it is.
        if (pair.key != kNullObjectId && ApiIdMappingCompute(map, &pair))
            DbObjectSetOwnerId(impl, pair.value);
    }
    if (extData && g_hooks.translateIds) {
        if (ObjectBase* list = DbObjectGetExtData(impl)) {
            if (const int status = g_hooks.translateIds(list, map); status != kStatusOk) return status;
        }
    }
    auto* filer = new IdTranslatingFiler(map);
    if (!filer) return kStatusOutOfMemory;
    // Translation happens while writing: the filer stores each reference already mapped, so
    // reading the same bytes back is enough to put the new ids into the object.
    int status = DbObjectWriteFullState(impl, filer);
    if (status == kStatusOk) status = filer->Seek(0, kSeekFromStart);
    if (status == kStatusOk) status = DbObjectReadBinary(impl, filer);
    delete filer;
    // What the filing of this kind passes over (an entity's list links) the class translates itself.
    if (status == kStatusOk) status = impl->TranslateOwnIds(map, skipOwner);
    return status;
}

// Makes a new public object of the same class and fills it through DbObjectCopyFrom. The original
// only has to be open, not open for write. The caller owns the copy; null means that the class
// cannot be instantiated or does not give a public object with an implementation.
ApiObject* DbObjectClone(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    ApiObject* original = impl->PublicObject();
    const ClassDescriptor* desc = PublicDesc(impl);
    if (!original || !IsKindOfChecked(desc, ApiObjectClassDesc())) return nullptr;
    ObjectBase* made = desc->CreateInstance();
    if (!made) return nullptr;
    if (!IsKindOfChecked(made->ClassDesc(), ApiObjectClassDesc())) {
        ObjectDelete(made, kDeleteFreeStorage);
        return nullptr;
    }
    auto* copy = static_cast<ApiObject*>(made);
    DbObjectImpl* copyImpl = ObjectImpl(copy);
    if (!copyImpl) {
        delete copy;
        return nullptr;
    }
    // The copy's implementation starts out open for write, which is what the write check in
    // DbObjectCopyFrom needs.
    DbObjectCopyFrom(copyImpl, original);
    return copy;
}

void DbObjectCopyFrom(DbObjectImpl* impl, ApiObject* other) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    ApiObject* self = impl->PublicObject();
    DbObjectImpl* otherImpl = ObjectImpl(other);
    // The classes must be identical; a derived class is not enough, since the bytes one class
    // writes are read back by the other's ReadBinary. On a mismatch the object stays as it was.
    if (!other || !self || !otherImpl || other->ClassDesc() != self->ClassDesc()) return;
    if (!IsKindOfChecked(other->ClassDesc(), ApiObjectClassDesc())) return;
    MemoryFiler* filer = ModelCopyFiler();
    if (!filer) return;
    DbObjectWriteFullState(otherImpl, filer);
    // The filer is left at its end after writing, so it has to go back to the start before the
    // same bytes can be read.
    filer->Rewind();
    DbObjectReadBinary(impl, filer);
    if (g_hooks.copied) {
        const ObjectReactorList* list = DbObjectGetReactorList(otherImpl);
        // It is the source's reactors that are told of the copy, after the copy is complete.
        for (int i = 0; list && i < list->Count(); ++i) g_hooks.copied(list->At(i), other, self);
    }
    // The filer comes from the object model and is not owned here, so it is emptied for its next
    // user and not deleted.
    filer->Reset();
}

int DbObjectIsProxy(const DbObjectImpl* impl) {
    const ClassDescriptor* desc = PublicDesc(impl);
    return IsKindOfChecked(desc, ProxyEntityClassDesc()) || IsKindOfChecked(desc, ProxyObjectClassDesc());
}

// ---- Open-mode changes ---------------------------------------------------------------------------------

void DbObjectAddReader(DbObjectImpl* impl) {
    const std::uint8_t mode = impl->OpenMode();
    // One comparison covers two cases: a full reader count (15) and any open with a higher bit,
    // such as write (0x80) or notify (0x20), as all of these are above 14. From 14 the count still
    // goes to 15; from 15 the report is fatal.
    if (mode >= kOpenModeMaxReaders) StatusFatal(kStatusTooManyReaders);
    impl->SetOpenMode(static_cast<std::uint8_t>(mode + 1));
}

// Turns the open of a single reader into a write open by closing the byte and opening again with
// mode 1, so that the checks of a normal write open apply. Answers a status that names what stood
// in the way.
int DbObjectUpgradeFromRead(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    const std::uint8_t mode = impl->OpenMode();
    // Tested first, because a walk combines with the other modes: 0x11, one reader during a walk,
    // must answer busy and not a refused upgrade.
    if (mode & kOpenModeWalk) return kStatusBusy;
    if (mode != 1) {
        if (mode & kOpenModeUndo) return kStatusOpenForUndo;
        if (mode & kOpenModeWrite) return kStatusOpenForWrite;
        return kStatusUpgradeRefused;
    }
    // Pinned because the object looks closed between the next two lines, although its reader still
    // holds it.
    const ObjectId pinned = PinOwnNode(impl);
    impl->SetOpenMode(kOpenModeClosed);
    const int status = impl->Open(kOpenForWrite, 1, 0);
    // A refused write open gives the caller back the read open it came with.
    if (status != kStatusOk) impl->SetOpenMode(1);
    UnpinOwnNode(pinned);
    return status;
}

int DbObjectDowngradeToRead(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    const std::uint8_t mode = impl->OpenMode();
    // Needs exactly 0x40 or 0x80. A write open combined with notify (0xA0) or a walk (0x90) is
    // refused, which is why DbObjectDowngradeToNotify first strips the byte to plain write.
    if (mode != kOpenModeUndo && mode != kOpenModeWrite) return kStatusDowngradeRefused;
    const ObjectId pinned = PinOwnNode(impl);
    // This is a full close, so the notices and undo work of a write close happen here, before the
    // read open. If the close fails, no new open is tried and its status is returned.
    int status = impl->Close();
    if (status == kStatusOk) status = impl->Open(kOpenForRead, 1, 0);
    UnpinOwnNode(pinned);
    return status;
}

// Adds a write open to a notify open, by way of a plain read open. alreadyWrite may be null; it is
// set only when the upgrade is allowed, to 1 if the object was open for write before and nothing
// had to be done.
int DbObjectUpgradeFromNotify(DbObjectImpl* impl, int* alreadyWrite) {
    DbObjectAssertOpen(impl);
    const std::uint8_t mode = impl->OpenMode();
    if (mode & kOpenModeWalk) return kStatusBusy;
    const int guarded =
        g_hooks.upgradeGuard ? g_hooks.upgradeGuard(impl) : (impl->Flags() & kDbFlagUpgrading) != 0;
    // The guard refuses an upgrade while another one is in progress; without the hook
    // kDbFlagUpgrading decides.
    if ((mode & kOpenModeNotify) == 0 || guarded) return kStatusUpgradeFromNotifyRefused;
    if (mode & kOpenModeUndo)
        FatalReport("%s(%d): upgrade from notify during an undo replay", __FILE__, __LINE__);
    if (mode & kOpenModeWrite) {
        if (alreadyWrite) *alreadyWrite = 1;
        return kStatusOk;
    }
    if (alreadyWrite) *alreadyWrite = 0;
    // DbObjectUpgradeFromRead accepts one reader only, so the byte is set to 1 for the call.
    // Example: 0x20 becomes 0x01, the upgrade makes it a write open, the old 0x20 is put back, and
    // on success the write bit is added to give 0xA0. On failure it stays 0x20.
    impl->SetOpenMode(1);
    const int status = DbObjectUpgradeFromRead(impl);
    impl->SetOpenMode(mode);
    if (status == kStatusOk) impl->SetOpenMode(static_cast<std::uint8_t>(mode | kOpenModeWrite));
    return status;
}

int DbObjectDowngradeToNotify(DbObjectImpl* impl, int keep) {
    DbObjectNotifyWriter(impl, 0, 0, kUndoKindSetter);
    // With keep set the write open is checked and then left as it is, for a caller whose upgrade
    // found the object already open for write.
    if (keep) return kStatusOk;
    const std::uint8_t mode = impl->OpenMode();
    // The notify bit is hidden because DbObjectDowngradeToRead takes a plain write byte only.
    // Example: 0xA0 becomes 0x80, the downgrade leaves one reader (0x01), and the byte is then set
    // to 0x20. On failure it goes back to 0xA0.
    impl->SetOpenMode(kOpenModeWrite);
    const int status = DbObjectDowngradeToRead(impl);
    impl->SetOpenMode(static_cast<std::uint8_t>(mode & ~kOpenModeWrite));
    if (status != kStatusOk) impl->SetOpenMode(mode);
    return status;
}

// ---- Extension dictionary ------------------------------------------------------------------------------

int DbObjectCreateExtDict(DbObjectImpl* impl) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    if (impl->BaseSlotWord(kDbSlotExtDictId) != 0) return kStatusAlreadyHasId;
    // An object that is not attached to a node has no database of its own yet, so the dictionary
    // goes into the current one.
    ApiDatabase* database = impl->Node() ? impl->Database() : CurrentDatabaseWrapper();
    if (!database) return kStatusNullArgument;
    auto* dictionary = new ApiDictionary();
    if (!dictionary) return kStatusOutOfMemory;
    if (!dictionary->Impl()) {
        delete dictionary;
        return kStatusOutOfMemory;
    }
    ObjectId id = kNullObjectId;
    if (const int status = ApiDatabaseAddNonEntity(database, &id, dictionary); status != kStatusOk) {
        DbObjectSetExtDictId(impl, kNullObjectId);
        // Deleted only while no node holds it; an implementation must be detached from its node
        // before it is destroyed.
        if (!dictionary->Impl()->Node()) delete dictionary;
        return status;
    }
    // The dictionary belongs to the object.
    if (impl->Node()) DbObjectSetOwnerId(dictionary->Impl(), ObjectIdFromNode(impl->Node()));
    // Comes after the owner was set and before the close, as setting the owner needs the
    // dictionary's write open.
    if (const int status = DbObjectSetExtDictId(impl, id); status != kStatusOk) {
        ObjectClose(dictionary);
        return status;
    }
    ObjectClose(dictionary);
    return kStatusOk;
}

void DbObjectGetExtDictId(const DbObjectImpl* impl, ObjectId* out) {
    *out = DbObjectGetExtDictId(impl);
}

void DbObjectClearExtDictId(DbObjectImpl* impl) {
    DbObjectSetExtDictId(impl, kNullObjectId);
}

// ---- Persistent reactors and notifications -------------------------------------------------------------

void DbObjectRemoveReactorEntry(DbObjectImpl* impl, ObjectReactor* entry) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    // An entry that is not in this object's list is ignored, so the caller need not check first.
    if (!list || !entry || list->IndexOf(entry) < 0) return;
    if (const ObjectId id = entry->PersistentReactorId(); id != kNullObjectId) {
        // Persistent entries are part of the stored state, so their removal goes through the
        // recorded path. Transient reactors are not filed, and below only the write open is
        // checked.
        PersistentReactorRemoveRecorded(impl, id);
        return;
    }
    DbObjectNotifyWriter(impl, 0, 0, kUndoKindSetter);
    impl->RemoveReactor(entry);
}

void DbObjectRemovePersistentReactor(DbObjectImpl* impl, ObjectId id) {
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    // The null id is refused because every transient reactor answers it; a search for it would
    // take out the first transient one.
    for (int i = 0; list && id != kNullObjectId && i < list->Count(); ++i) {
        if (list->At(i)->PersistentReactorId() == id) {
            DbObjectRemoveReactorEntry(impl, list->At(i));
            // Returns at once, since the list may be gone after the removal.
            return;
        }
    }
}

// Takes the entry out without deleting it and without a write check or an undo record; the caller
// owns the returned entry. Null when no entry names the id.
ObjectReactor* DbObjectRemoveReactorById(DbObjectImpl* impl, ObjectId id) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    for (int i = 0; list && id != kNullObjectId && i < list->Count(); ++i) {
        ObjectReactor* entry = list->At(i);
        if (entry->PersistentReactorId() != id) continue;
        list->RemoveAt(i);
        // An empty list is not kept: its slot is removed and the list deleted. The entry survives
        // because it was taken out first.
        if (list->Count() == 0) DbObjectSetReactorList(impl, nullptr);
        return entry;
    }
    return nullptr;
}

void DbObjectReactorNotify(DbObjectImpl* impl, int value) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list) return;
    if (g_hooks.reactorNotify) g_hooks.reactorNotify(list, impl->PublicObject(), value);
    // Looked at after the notice, since a reactor may have changed the list during it. The node's
    // flag is only cleared here, when no persistent entry is left, and never set.
    if (!DbObjectHasPersistentReactors(impl) && impl->Node()) {
        HandleNode* resolved = HandleNodeResolve(impl->Node());
        resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeHasReactors);
    }
}

// ---- Extended data ---------------------------------------------------------------------------------------

ObjectBase* DbObjectExtData(const DbObjectImpl* impl) {
    return DbObjectGetExtData(impl);
}

int DbObjectSetExtDataItems(DbObjectImpl* impl, const TypedValueNode* items) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    ObjectBase* list = DbObjectGetExtData(impl);
    bool made = false;
    if (!list) {
        list = g_hooks.makeList ? g_hooks.makeList() : nullptr;
        if (!list) return kStatusOutOfMemory;
        if (DbObjectSetExtData(impl, list) != kStatusOk) {
            ObjectDelete(list, kDeleteFreeStorage);
            return kStatusOutOfMemory;
        }
        // Remembers that the list was made for this call, so that a failure below removes it again
        // and the object does not end up with an empty list it did not have before.
        made = true;
    }
    int status = kStatusOk;
    if (g_hooks.attachItems) {
        status = g_hooks.attachItems(list, items, impl->Database(), impl->PublicObject());
    } else if (items && items->item.code != kGroupCodeApplication) {
        status = kStatusNotAHandle;
    }
    if (status != kStatusOk) {
        if (made) DbObjectSetExtData(impl, static_cast<ObjectBase*>(nullptr));
        return status;
    }
    // Set only after success, so a failed call does not lead to an extended-data notice at the
    // close.
    impl->SetFlags(impl->Flags() | kDbFlagExtDataChanged);
    return kStatusOk;
}

void DbObjectReplaceExtData(DbObjectImpl* impl, const ObjectBase* list) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    // The object gets a copy, and the caller keeps its list. With a null list the copy is null
    // too, and storing null removes the object's extended data.
    ObjectBase* copy = list && g_hooks.copyList ? g_hooks.copyList(list) : nullptr;
    if (DbObjectSetExtData(impl, copy) != kStatusOk) ObjectDelete(copy, kDeleteFreeStorage);
    impl->SetFlags(impl->Flags() | kDbFlagExtDataChanged);
}

// Answers the items of one application, or of all when application is null. An unknown application
// name is a normal case and gives null; any other lookup failure is fatal.
TypedValueNode* DbObjectGetExtData(const DbObjectImpl* impl, const char* application) {
    const ObjectBase* list = DbObjectGetExtData(impl);
    if (!list || !g_hooks.itemsOf) return nullptr;
    if (!application) return g_hooks.itemsOf(list, kNullObjectId);
    if (!g_hooks.applicationLookup) return nullptr;
    ObjectId id = kNullObjectId;
    const int status = g_hooks.applicationLookup(impl->Database(), application, &id);
    if (status == kStatusNameNotFound) return nullptr;
    if (status != kStatusOk) StatusFatal(status);
    return g_hooks.itemsOf(list, id);
}

// The flag operations go through ChangeFlagBits, so a real change makes the node's stored image
// stale. They need only a read open and record no undo. An unknown operation does nothing.
void DbObjectSetExtFlags(DbObjectImpl* impl, int operation) {
    DbObjectAssertOpen(impl);
    switch (operation) {
        case kExtFlagsClear25:
            ChangeFlagBits(impl, kDbFlagBit25, 0);
            break;
        case kExtFlagsRegisterApplications: {
            const ObjectBase* list = DbObjectGetExtData(impl);
            if (!list || !g_hooks.itemsOf || !g_hooks.applicationRegister) break;
            // Only items with the application code carry a name to register; the data items
            // between them are passed over.
            for (const TypedValueNode* item = g_hooks.itemsOf(list, kNullObjectId); item; item = item->next) {
                if (item->item.code == kGroupCodeApplication && item->item.value.text) {
                    g_hooks.applicationRegister(item->item.value.text);
                }
            }
            break;
        }
        case kExtFlagsSet25:
            ChangeFlagBits(impl, kDbFlagBit25, kDbFlagBit25);
            break;
        case kExtFlagsClear26:
            ChangeFlagBits(impl, kDbFlagBit26, 0);
            break;
        case kExtFlagsSet26:
            ChangeFlagBits(impl, kDbFlagBit26, kDbFlagBit26);
            break;
        default:
            break;
    }
}

void DbObjectSetBit24(DbObjectImpl* impl, int flag) {
    ChangeFlagBits(impl, kDbFlagBit24, flag ? kDbFlagBit24 : 0);
}

int DbObjectIsBit24(const DbObjectImpl* impl) {
    return (impl->Flags() & kDbFlagBit24) != 0;
}

int DbObjectHasBits25or26(const DbObjectImpl* impl) {
    return (impl->Flags() & (kDbFlagBit25 | kDbFlagBit26)) != 0;
}

// ---- Flags and small queries ---------------------------------------------------------------------------

void DbObjectSetNoUndo(DbObjectImpl* impl, int flag) {
    ChangeFlagBits(impl, kDbFlagNoUndo, flag ? kDbFlagNoUndo : 0);
}

void DbObjectMarkExtDataChanged(DbObjectImpl* impl) {
    impl->SetFlags(impl->Flags() | kDbFlagExtDataChanged);
}

int DbObjectHasPendingChanges(const DbObjectImpl* impl) {
    // The bits add up to 0x01F8. kDbFlagNew (0x0400) is not among them, so an object that is
    // merely new has no pending changes, and neither has one without a node.
    constexpr std::uint32_t kPending = kDbFlagGraphicsChanged | kDbFlagEraseChanged | kDbFlagModified |
                                       kDbFlagExtDataChanged | 0x0080 | kDbFlagAppendNotice;
    return impl->Node() != nullptr && (impl->Flags() & kPending) != 0;
}

int DbObjectErasedInOpen(const DbObjectImpl* impl) {
    // The toggled flag says that the state differs from that at the open, and the node says what
    // it is now. Erasing and then unerasing in one open flips the flag back, so that neither this
    // nor DbObjectUnerasedInOpen answers 1.
    return impl->IsWriteOpen() && impl->IsEraseToggled() && DbObjectIsErasedNode(impl);
}

int DbObjectUnerasedInOpen(const DbObjectImpl* impl) {
    return impl->IsWriteOpen() && impl->IsEraseToggled() && !DbObjectIsErasedNode(impl);
}

int DbObjectIsNotifyOpen(const DbObjectImpl* impl) {
    return (impl->OpenMode() & kOpenModeNotify) != 0;
}

int DbObjectCheckHandleFor(const DbObjectImpl* impl, const ObjectBase* holder) {
    ClassDescriptor* held = g_hooks.heldObjectClass ? g_hooks.heldObjectClass() : nullptr;
    // A holder of the held class demands a write open; any other holder, or none, is content with
    // any open. Both failures are fatal, and only a null handle comes back as a status.
    if (holder && IsKindOfChecked(holder->ClassDesc(), held)) {
        if (!impl->IsWriteOpen()) StatusFatal(kStatusNotOpenForWrite);
    } else {
        DbObjectAssertOpen(impl);
    }
    Handle64 handle{};
    impl->ObjectHandle(&handle);
    return handle.low == 0 && handle.high == 0 ? kStatusNullHandle : kStatusOk;
}

void DbObjectHandle(const DbObjectImpl* impl, Handle64* out) {
    DbObjectAssertOpen(impl);
    if (impl->Node()) {
        *out = HandleNodeHandle(impl->Node());
    } else {
        // An object without a node gets a fixed 64-bit value, split into its two halves, where the
        // virtual ObjectHandle would give the null handle.
        out->low = static_cast<std::uint32_t>(kDbObjectNoNodeHandle);
        out->high = static_cast<std::uint32_t>(kDbObjectNoNodeHandle >> 32);
    }
}

// ---- The command layer's current-entity record ---------------------------------------------------------

void DbObjectToLegacyRecord(DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    LegacyRecordBridge* record = g_hooks.legacyRecord ? g_hooks.legacyRecord() : nullptr;
    if (!record) return;
    // Both fields of the record are optional and are filled only where the command layer supplied
    // them.
    if (record->type)
        *record->type = DbObjectIsErasedNode(impl) ? kLegacyTypeObjectErased : kLegacyTypeObject;
    if (record->handle) {
        Handle64 handle{};
        impl->ObjectHandle(&handle);
        Handle64ToBytes(handle, record->handle);
    }
}

void DbObjectFromLegacyRecord(DbObjectImpl* impl) {
    DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    LegacyRecordBridge* record = g_hooks.legacyRecord ? g_hooks.legacyRecord() : nullptr;
    if (!record || !impl->Node() || !record->handle) return;
    std::uint8_t own[8];
    Handle64ToBytes(HandleNodeHandle(impl->Node()), own);
    // Both sides are in the eight-byte form that Handle64ToBytes writes, so a plain comparison of
    // bytes decides. Nothing is copied into the object; the call only makes sure that the record
    // names this one.
    if (std::memcmp(own, record->handle, sizeof own) != 0) {
        FatalReport("%s(%d): the entity record names another object", __FILE__, __LINE__);
    }
}

// Frees what the holder points to and resets its fields, but not the holder, which belongs to the
// record.
void LegacyExtDataHolderRelease(LegacyExtDataHolder* holder) {
    delete holder->CurrentItem;
    delete holder->ListObject;
    *holder = LegacyExtDataHolder{};
}

// Only a list the command layer built or changed goes back; an empty or missing list removes the
// object's extended data.
void DbObjectExtDataFromLegacy(DbObjectImpl* impl) {
    LegacyRecordBridge* record = g_hooks.legacyRecord ? g_hooks.legacyRecord() : nullptr;
    if (!record || !record->extData || !(record->extData->Flags & kExtDataListChanged)) return;
    const ObjectBase* source = record->extData->ListObject;
    // A list that exists but has no items counts as empty, and so does every list while the
    // itemsOf hook is not set.
    const int hasItems = source && g_hooks.itemsOf && g_hooks.itemsOf(source, kNullObjectId) != nullptr;
    if (!hasItems) {
        DbObjectSetExtData(impl, static_cast<ObjectBase*>(nullptr));
        return;
    }
    // The record keeps its own list; the object must have a separate one because it deletes its
    // extended data itself.
    ObjectBase* copy = g_hooks.copyList ? g_hooks.copyList(source) : nullptr;
    if (!copy) StatusFatal(kStatusOutOfMemory);
    if (DbObjectSetExtData(impl, copy) != kStatusOk) {
        delete copy;
        StatusFatal(kStatusOutOfMemory);
    }
}

// The record's list is released and names the object; it loads on demand, or is marked as having no data.
void DbObjectExtDataToLegacy(DbObjectImpl* impl) {
    LegacyRecordBridge* record = g_hooks.legacyRecord ? g_hooks.legacyRecord() : nullptr;
    if (!record || !record->extData) return;
    LegacyExtDataHolder* holder = record->extData;
    // Must come before the fields are set, as the release resets the whole holder.
    LegacyExtDataHolderRelease(holder);
    holder->SourceId = impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
    const ObjectBase* list = DbObjectGetExtData(impl);
    // Without the itemsOf hook any list counts as having items, so the data is then loaded on
    // demand and not marked as missing.
    const int hasItems = list && (!g_hooks.itemsOf || g_hooks.itemsOf(list, kNullObjectId) != nullptr);
    holder->Flags = hasItems ? 0 : kExtDataListNoData;
}

// ---- Slot array helpers --------------------------------------------------------------------------------

int DbObjectSetExtDataSlot(DbObjectImpl* impl, ObjectBase* list) {
    // A null list gives a zero word, which removes the slot. Answers 0, or 6 without memory.
    return impl->StoreBaseSlot(kDbSlotExtData, reinterpret_cast<std::uintptr_t>(list));
}

// Makes a new array with a zero word at index and frees the old one. With count 3 and index 1,
// word 0 stays in place, words 1 and 2 move to 2 and 3, and word 1 is left zero by the allocation.
// On null the old array is untouched and still the caller's; after success it must not be used.
std::uintptr_t* DbObjectSlotArrayInsert(std::uintptr_t* slots, int count, int index) {
    if (count < 0 || index < 0 || index > count) return nullptr;
    std::uintptr_t* array = DbObjectSlotArrayAlloc(count + 1);
    if (!array) return nullptr;
    if (slots) {
        std::memcpy(array, slots, static_cast<std::size_t>(index) * sizeof *slots);
        std::memcpy(array + index + 1, slots + index,
                    static_cast<std::size_t>(count - index) * sizeof *slots);
    }
    MemFree(slots);
    return array;
}

std::uintptr_t* DbObjectSlotArrayRemove(std::uintptr_t* slots, int count, int index) {
    // At least one word must remain, since slot 0 is always present; an array of one word is
    // therefore refused.
    if (!slots || count < 2 || index < 0 || index >= count) return nullptr;
    std::uintptr_t* array = DbObjectSlotArrayAlloc(count - 1);
    if (!array) return nullptr;
    // With count 4 and index 1, word 0 is copied as it is and words 2 and 3 move to 1 and 2. As
    // with the insertion, the old array is freed only on success.
    std::memcpy(array, slots, static_cast<std::size_t>(index) * sizeof *slots);
    std::memcpy(array + index, slots + index + 1,
                static_cast<std::size_t>(count - index - 1) * sizeof *slots);
    MemFree(slots);
    return array;
}

// ---- Operations of the root class without a meaning for it ------------------------------------------------

int DbObjectNotImplemented() {
    // FatalReport does not return, so no value is ever given; the [[noreturn]] StatusFatal relies
    // on the same.
    FatalReport("!%s(%d): operation not implemented for this class", __FILE__, __LINE__);
}

}  // namespace drafter
