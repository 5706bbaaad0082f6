// Dictionary objects: persistent maps from entry names to object ids.
#include "database/core/dictionary_impl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "foundation/typed_collections.h"

namespace drafter {

namespace {

// Does not return, and callers count on it: the constructor, for one, has no path of its own for a
// missing collection after this call.
[[noreturn]] void DictionaryFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The built-in texts of the dictionary's messages (group 688).
const char* const kBuiltInTexts[] = {
    "",
    "An entry name is not followed by its object id.",
    "Invalid entry name %s.",
    "The entry %s could not be set.",
};
// Highest item number, not the array length: kBuiltInTexts has four elements, with the empty text
// at 0 standing for no message. A new text must raise this too, or DictionaryMessageText answers
// "" for it.
constexpr int kMessageCount = 3;

// Reads back what NewIdValue stored. A null value or one of another class gives the null id, so
// callers can pass the result of a look-up straight in.
ObjectId IdOfValue(const ObjectBase* value) {
    const IntValue* v = KindCast<IntValue>(value);
    return v ? static_cast<ObjectId>(v->Get()) : kNullObjectId;
}

// The pointer leads into the key itself and lasts only as long as the key does. Code that removes
// or renames the entry and still needs the name takes a TextString copy first. Null when the key
// is missing or is not a text.
const char* TextOfKey(const ObjectBase* key) {
    const TextString* text = KindCast<TextString>(key);
    return text ? text->Text() : nullptr;
}

// The new value belongs to the caller until the entries dictionary takes it. That dictionary does
// not delete values, so each one replaced or removed must go through DeleteValue.
IntValue* NewIdValue(ObjectId id) {
    return new IntValue(static_cast<std::int32_t>(id));
}

// A MemAlloc copy of the text; null when memory runs out.
char* CopyText(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The id of a public object (null when it has no node).
ObjectId IdOf(const ApiObject* object) {
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    return id;
}

// Open status 92: one of the refusals that an entry's open must never meet.
constexpr int kStatusOpenRefused92 = 92;

// The open of an entry's object: an open with the class check against the root public class. The
// open statuses that a sound database cannot produce here are fatal reports.
int OpenEntry(ObjectId id, int mode, ApiObject** out) {
    const int status = ObjectOpenTyped(out, id, mode, 0, ApiObjectClassDesc());
    if (status == kStatusOpenRefused92 || status == kStatusNotAnEntity || status == kStatusUpgradeRefused ||
        status == kStatusDowngradeRefused) {
        DictionaryFatal(__LINE__, status);
    }
    return status;
}

// For objects that this code opened itself. No caller has a way to go on after a refused close, so
// the refusal ends the program instead of being passed up.
void CloseOrFatal(ApiObject* object) {
    const int status = ObjectClose(object);
    if (status != kStatusOk) DictionaryFatal(__LINE__, status);
}

// Takes the persistent reactor entry of the id out of the object's reactor list (with the root class's
// undo record) and deletes it.
void RemovePersistentReactor(DbObjectImpl* impl, ObjectId id) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list || id == kNullObjectId) return;
    for (int i = 0; i < list->Count(); ++i) {
        ObjectReactor* reactor = list->At(i);
        // The removal changes the list being walked, so the loop ends with the first match instead
        // of going on with a stale index.
        if (reactor->PersistentReactorId() == id) {
            DbObjectRemoveReactorEntry(impl, reactor);
            return;
        }
    }
}

// Makes sure the object is in a database: one without a node is added to the dictionary's database as a
// non-entity object. 35 when the dictionary itself has no database.
int EnsureInDatabase(ApiDatabase* database, ApiObject* object) {
    // An id means the object already has a node, and it is left as it is. This makes the call
    // repeatable, and SetNamed and SetAnonymous can take the object's id right after it succeeds.
    if (IdOf(object) != kNullObjectId) return kStatusOk;
    if (!database) return kStatusNoDatabase;
    ObjectId id = kNullObjectId;
    return ApiDatabaseAddNonEntity(database, &id, object);
}

// The two services the dictionary takes from the model's service directory.
ServiceEntry* DictionaryService() {
    return ServiceEntryFind(kModelServiceDirectoryName, kDictionaryServiceEntryName);
}

}  // namespace

const char* DictionaryMessageText(int item) {
    // Items outside 1 to 3 give the empty text, so the array index below is in range. Item 2
    // without a usable table text gives "Invalid entry name %s.".
    if (item < 1 || item > kMessageCount) return "";
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(kDictionaryMessageGroup, item, &length);
        // A table text is taken only when it is present, not empty and not one of the table's
        // fixed texts; otherwise the built-in one serves. Texts 2 and 3 are used as formats with
        // the entry name as argument, so a replacement has to fit that one %s.
        if (text && length > 0 && !MsgTableIsFixedText(text)) return text;
    }
    return kBuiltInTexts[item];
}

// ---- Construction --------------------------------------------------------------------------------------

DictionaryImpl::DictionaryImpl(ApiObject* publicObject) : DbObjectImpl(publicObject) {
    // The service may be absent or hand out something of another class, in which case KindCast
    // gives null. Each collection then falls back to a plain one on its own, and only a failure of
    // that too is fatal. After construction both pointers are therefore set, and the methods use
    // them without a test.
    ServiceEntry* service = DictionaryService();
    entries_ = service ? KindCast<Dictionary>(service->Create(kDictionaryInitialSlots, 0, 1)) : nullptr;
    if (!entries_) entries_ = DictionaryNew(kDictionaryInitialSlots, 0, 1);
    iterators_ = service ? KindCast<ListCollection>(service->SharedObject()) : nullptr;
    if (!iterators_) iterators_ = ListCollectionNew();
    if (!entries_ || !iterators_) DictionaryFatal(__LINE__, kStatusOutOfMemory);
}

// Tears down in a fixed order: iterator positions first, since they live on the entries
// dictionary, then the iterator list, then the entries, and the id values last.
DictionaryImpl::~DictionaryImpl() {
    // Iterators outlive the dictionary as done iterators.
    for (ListNode* n = iterators_->List()->First(); n; n = n->next) {
        if (DictionaryIterator* it = KindCast<DictionaryIterator>(n->value)) it->Release();
    }
    iterators_->RemoveAll();
    delete iterators_;
    iterators_ = nullptr;
    // The entries dictionary does not own its values: they go after it.
    std::vector<ObjectBase*> values;
    // Values are collected while the store can still be walked. Numbers start at 1, and removed
    // entries leave gaps without a value, so the walk runs to the store's count and skips nulls.
    const DictSlotStore* store = entries_->Store();
    for (std::uint32_t i = 1; i <= store->count; ++i) {
        if (ObjectBase* value = entries_->ValueAt(i)) values.push_back(value);
    }
    delete entries_;
    entries_ = nullptr;
    for (ObjectBase* value : values) DeleteValue(value);
}

ClassDescriptor* DictionaryImpl::ClassDesc() const {
    return DictionaryImplClassDesc();
}

DictionaryImpl* DictionaryImplCreate(ApiObject* object) {
    return ImplNewTracked<DictionaryImpl>(object);
}

DictionaryImpl* DictionaryImplOf(const ApiObject* object) {
    DbObjectImpl* impl = ObjectImpl(object);
    // Demands exactly this class, not one derived from it, which is what makes the static_cast
    // below valid. The test of the descriptor itself keeps a null descriptor from matching another
    // null.
    if (!impl || !DictionaryImplClassDesc() || impl->ClassDesc() != DictionaryImplClassDesc()) return nullptr;
    return static_cast<DictionaryImpl*>(impl);
}

void DictionaryImpl::DeleteValue(ObjectBase* value) {
    delete value;
}

// Tells whether a change gets a record of its own. Undo must be enabled and not suppressed, and
// none of the three flags may be set: an object with just kDbFlagNew gives 0.
int DictionaryImpl::UndoRecorded() const {
    if (!DbObjectUndoEnabled(this) || UndoSuppressed()) return 0;
    return (Flags() & (kDbFlagNoUndo | kDbFlagNew | kDbFlagUndoSuppress)) == 0 ? 1 : 0;
}

// Opens a partial undo record and leaves the filer ready for the data of the property. The class
// token comes first and the property code second; PartialUndo gets the class as its desc and reads
// the code itself. Null means that nothing is to be written, so callers put their data inside an
// if. Each caller must write its fields in the order in which PartialUndo reads them.
FilerBase* DictionaryImpl::BeginUndoRecord(std::int16_t property) {
    if (!UndoRecorded()) {
        // Without a record the change is still announced to the writer side.
        DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
        return nullptr;
    }
    DbObjectRecordModify(this, 0, kUndoKindSetter);
    FilerBase* filer = KindCast<FilerBase>(DbObjectUndoSnapshot(this));
    if (!filer) return nullptr;
    filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(DictionaryImplClassDesc())));
    filer->WriteInt16(property);
    if (filer->Status() != kStatusOk) DictionaryFatal(__LINE__, filer->Status());
    return filer;
}

// ---- Look-up -------------------------------------------------------------------------------------------

int DictionaryImpl::GetIdAt(const char* name, ObjectId* outId) const {
    DbObjectAssertOpen(this);
    // Cleared before the checks, so every refusal leaves a null id. outId itself may be null when
    // the caller only wants the status.
    if (outId) *outId = kNullObjectId;
    if (!DictionaryNameValid(name)) return kStatusInvalidName;
    const std::uint32_t n = entries_->FindIndexText(name);
    // Entry numbers begin at 1, which leaves 0 free to mean not found.
    if (n == 0) return kStatusNameNotFound;
    if (outId) *outId = IdOfValue(entries_->ValueAt(n));
    return kStatusOk;
}

int DictionaryImpl::GetIdAtNumber(std::uint32_t number, ObjectId* outId) const {
    DbObjectAssertOpen(this);
    if (outId) *outId = kNullObjectId;
    // Numbers can have gaps after removals, so the test is for a value at the number, not for a
    // number below the count.
    if (!entries_->HasValueAt(number)) return kStatusNameNotFound;
    if (outId) *outId = IdOfValue(entries_->ValueAt(number));
    return kStatusOk;
}

int DictionaryImpl::GetAt(const char* name, int mode, ApiObject** out) const {
    *out = nullptr;
    ObjectId id = kNullObjectId;
    const int status = GetIdAt(name, &id);
    if (status != kStatusOk) return status;
    return OpenEntry(id, mode, out);
}

int DictionaryImpl::GetAtNumber(std::uint32_t number, int mode, ApiObject** out) const {
    *out = nullptr;
    ObjectId id = kNullObjectId;
    const int status = GetIdAtNumber(number, &id);
    if (status != kStatusOk) return status;
    return OpenEntry(id, mode, out);
}

// Answers the entry number, not just yes or no, and 0 for a null or unknown name. Unlike GetIdAt
// it does not check that the name is a valid one.
std::uint32_t DictionaryImpl::Has(const char* name) const {
    DbObjectAssertOpen(this);
    if (!name) return 0;
    return entries_->FindIndexText(name);
}

// Searches by value, so its cost grows with the number of slots, and the lowest number wins if two
// entries hold the same id. The name is a fresh MemAlloc copy that the caller frees with MemFree,
// as RemoveId does.
int DictionaryImpl::NameOf(ObjectId id, char** outName) const {
    DbObjectAssertOpen(this);
    *outName = nullptr;
    const DictSlotStore* store = entries_->Store();
    for (std::uint32_t i = 1; i <= store->count; ++i) {
        ObjectBase* value = entries_->ValueAt(i);
        if (!value || IdOfValue(value) != id) continue;
        const char* name = TextOfKey(entries_->KeyAt(i));
        *outName = CopyText(name ? name : "");
        return *outName ? kStatusOk : kStatusOutOfMemory;
    }
    return kStatusNameNotFound;
}

std::uint32_t DictionaryImpl::Count() const {
    DbObjectAssertOpen(this);
    return entries_->Count();
}

// Lends the stored key's text without a copy; it must not be used after the entry is removed or
// renamed.
const char* DictionaryImpl::NameAt(std::uint32_t number) const {
    DbObjectAssertOpen(this);
    if (!entries_->HasValueAt(number)) return nullptr;
    return TextOfKey(entries_->KeyAt(number));
}

// ---- Change --------------------------------------------------------------------------------------------

int DictionaryImpl::SetAt(const char* name, ApiObject* object, ObjectId* outId) {
    // The arguments are checked before anything is recorded, so that no undo record is left without
    // its name.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (outId) *outId = kNullObjectId;
    if (!object) return kStatusNoObjectGiven;
    DbObjectImpl* objectImpl = ObjectImpl(object);
    // The object has to be open for write because its owner and its reactors are changed further
    // down.
    if (!objectImpl || !objectImpl->IsWriteOpen()) return kStatusNotOpenForWrite;
    if (!DictionaryNameValid(name)) return kStatusInvalidName;

    // The undo record is written once the entry is made, so that a refused addition leaves none.
    char anonymous[kDictionaryAnonymousNameSize] = {};
    const int anon = DictionaryNameIsAnonymous(name);
    // An anonymous name is only a request: SetAnonymous makes the real name from the entry number
    // and leaves it in the buffer. That made name, not the one passed in, goes into the undo
    // record, since undoing the addition looks the entry up by it.
    const int status = anon ? SetAnonymous(object, anonymous) : SetNamed(name, object);
    if (status != kStatusOk) return status;
    if (FilerBase* undo = BeginUndoRecord(kDictionaryUndoAdded)) {
        undo->WriteString(anon ? anonymous : name);
        if (undo->Status() != kStatusOk) DictionaryFatal(__LINE__, undo->Status());
    }

    // Taken after the entry is made, because an object without a node gets its id only there.
    const ObjectId objectId = IdOf(object);
    if (outId) *outId = objectId;

    // An object belongs to one dictionary at a time: other dictionaries among its persistent reactors
    // let it go. The ids are taken first, since the walk changes the list.
    std::vector<ObjectId> reactors;
    if (ObjectReactorList* list = DbObjectGetReactorList(objectImpl)) {
        for (int i = 0; i < list->Count(); ++i) {
            const ObjectId id = list->At(i)->PersistentReactorId();
            if (id != kNullObjectId) reactors.push_back(id);
        }
    }
    // A reactor that does not open stops the walk but does not undo the entry. The object still
    // gets this dictionary as owner and reactor, and the caller then sees kStatusOpenFailed with
    // the entry in place.
    int walk = kStatusOk;
    for (ObjectId id : reactors) {
        ApiObject* reactor = nullptr;
        if (ObjectOpen(&reactor, id, kOpenForNotify, 1) != kStatusOk) {
            walk = kStatusOpenFailed;
            break;
        }
        const ClassDescriptor* desc = reactor->ClassDesc();
        if (desc && IsKindOf(desc, DictionaryImplClassDesc())) RemovePersistentReactor(objectImpl, id);
        CloseOrFatal(reactor);
    }
    const ObjectId self = ObjectIdFromNode(Node());
    // Owner and reactor are set after the walk, which may have taken out this dictionary's own
    // reactor entry along with the others.
    DbObjectSetOwnerId(objectImpl, self);
    objectImpl->AddPersistentReactor(self);
    return walk;
}

// Makes or replaces the entry of a name. For a name in use, the old object is opened before
// anything changes, then the id value is swapped under the same number and the old object is
// erased. With a new name, the entry is simply added. Each failure that returns a status does so
// with the entries as they were.
int DictionaryImpl::SetNamed(const char* name, ApiObject* object) {
    const std::uint32_t existing = entries_->FindIndexText(name);
    ApiDatabase* database = Database();
    if (existing != 0) {
        const ObjectId oldId = IdOfValue(entries_->ValueAt(existing));
        ApiObject* old = nullptr;
        // Setting the object that the entry already holds must not erase it, so it is neither
        // opened here nor replaced. The null test keeps an empty entry and an object without an id
        // from counting as the same.
        const bool same = oldId != kNullObjectId && oldId == IdOf(object);
        if (!same) {
            const int opened = OpenEntry(oldId, kOpenForWrite, &old);
            if (opened != kStatusOk) return opened;
        }
        // This can fail, so it comes before the swap; the old object is then closed again
        // unchanged.
        if (const int added = EnsureInDatabase(database, object); added != kStatusOk) {
            if (old) CloseOrFatal(old);
            return added;
        }
        if (same) return kStatusOk;
        IntValue* value = NewIdValue(IdOf(object));
        if (!value) {
            CloseOrFatal(old);
            return kStatusOutOfMemory;
        }
        std::uint32_t index = 0;
        // The stored key is passed back in, so Add finds the same entry and hands out the value it
        // replaced. The number must not move, as iterators and callers by number rely on it;
        // another index is fatal.
        ObjectBase* replaced = entries_->Add(entries_->KeyAt(existing), value, &index);
        if (index != existing) DictionaryFatal(__LINE__, kStatusEntryNotSet);
        DeleteValue(replaced);
        DbObjectErase(old, 1);
        CloseOrFatal(old);
        return kStatusOk;
    }
    if (const int added = EnsureInDatabase(database, object); added != kStatusOk) return added;
    IntValue* value = NewIdValue(IdOf(object));
    if (!value) return kStatusOutOfMemory;
    TextString key(name);
    std::uint32_t index = 0;
    // The name was looked up above and not found, so Add must neither return an old value nor
    // answer number 0.
    if (entries_->Add(&key, value, &index) != nullptr || index == 0)
        DictionaryFatal(__LINE__, kStatusEntryNotSet);
    return kStatusOk;
}

// The name depends on the entry number, which exists only once the entry does. So the entry is
// added under a placeholder key, the name is built from the prefix and the number Add gave, and
// the entry is renamed. With number 7, prefix and 7 are what goes into the format. The buffer must
// hold kDictionaryAnonymousNameSize characters.
int DictionaryImpl::SetAnonymous(ApiObject* object, char* name) {
    if (const int added = EnsureInDatabase(Database(), object); added != kStatusOk) return added;
    IntValue* value = NewIdValue(IdOf(object));
    if (!value) return kStatusOutOfMemory;
    TextString placeholder(kDictionaryPlaceholderKey);
    std::uint32_t number = 0;
    // A placeholder key must not find an older entry: a value returned here would mean one was
    // overwritten.
    if (entries_->Add(&placeholder, value, &number) != nullptr || number == 0) {
        DictionaryFatal(__LINE__, kStatusEntryNotSet);
    }
    std::snprintf(name, kDictionaryAnonymousNameSize, kDictionaryAnonymousFormat, kDictionaryAnonymousPrefix,
                  number);
    if (!entries_->RenameAtText(number, name)) {
        // The generated name is taken by an entry renamed to it: the entry cannot be made.
        DeleteValue(entries_->RemoveAt(number));
        return kStatusEntryNotSet;
    }
    return kStatusOk;
}

int DictionaryImpl::SetAtNumber(std::uint32_t number, ApiObject* object) {
    DbObjectAssertOpen(this);
    if (!entries_->HasValueAt(number)) return kStatusIndexOutOfRange;
    // A copy, because SetAt works on the entry whose key this is. Going through the name gives the
    // full course of SetAt, with the old object erased and an undo record written.
    TextString name(TextOfKey(entries_->KeyAt(number)));
    return SetAt(name.Text(), object, nullptr);
}

int DictionaryImpl::Remove(const char* name) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (!DictionaryNameValid(name)) return kStatusInvalidName;
    const std::uint32_t number = entries_->FindIndexText(name);
    if (number == 0) return kStatusNameNotFound;
    return RemoveNumber(number);
}

int DictionaryImpl::RemoveAtNumber(std::uint32_t number) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (!entries_->HasValueAt(number)) return kStatusIndexOutOfRange;
    const int status = RemoveNumber(number);
    // The caller gave a number and no name, so a missing entry is reported in terms of the number.
    return status == kStatusNameNotFound ? kStatusIndexOutOfRange : status;
}

// Goes by way of the name, so when several entries hold the id only the one with the lowest number
// is removed.
int DictionaryImpl::RemoveId(ObjectId id) {
    char* name = nullptr;
    int status = NameOf(id, &name);
    if (status != kStatusOk) return status;
    status = Remove(name);
    MemFree(name);
    return status;
}

int DictionaryImpl::RemoveNumber(std::uint32_t number) {
    const char* key = TextOfKey(entries_->KeyAt(number));
    if (!key || !entries_->HasValueAt(number)) return kStatusNameNotFound;
    TextString name(key);  // the stored key goes with the entry
    // RemoveAt hands the value over, and RemoveValue deletes it after reading the id.
    ObjectBase* value = entries_->RemoveAt(number);
    return RemoveValue(value, name.Text());
}

// Finishes a removal once the entry is out of the dictionary: lets go of the object's reactor,
// deletes the value and writes the undo record. The object itself is not erased.
int DictionaryImpl::RemoveValue(ObjectBase* value, const char* name) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (!value) return kStatusNameNotFound;
    const ObjectId id = IdOfValue(value);
    ApiObject* object = nullptr;
    // The entry is already gone, so a failed open does not stop the rest. The undo record is still
    // written, and the open's status becomes the answer. A status other than kStatusOk from Remove
    // can therefore come with the entry removed.
    const int status = ObjectOpen(&object, id, kOpenForWrite, 1);
    if (status == kStatusOk) {
        RemovePersistentReactor(ObjectImpl(object), ObjectIdFromNode(Node()));
        CloseOrFatal(object);
    }
    DeleteValue(value);
    // Name first, then id, as PartialUndo reads them for a removed entry.
    if (FilerBase* undo = BeginUndoRecord(kDictionaryUndoRemoved)) {
        undo->WriteString(name);
        undo->WriteSoftPointerId(id);
        if (undo->Status() != kStatusOk) DictionaryFatal(__LINE__, undo->Status());
    }
    return status;
}

int DictionaryImpl::Rename(const char* oldName, const char* newName) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // A missing name counts as nothing to do, not as an error.
    if (!oldName || !newName) return kStatusOk;
    if (!DictionaryNameValid(oldName) || !DictionaryNameValid(newName)) return kStatusInvalidName;
    const std::uint32_t number = entries_->FindIndexText(oldName);
    if (number == 0) return kStatusNameNotFound;
    const std::uint32_t other = entries_->FindIndexText(newName);
    // Checked before the record is written, so a clash leaves none behind. A new name that finds
    // the very entry being renamed is no clash.
    if (other != 0 && other != number) return kStatusEntryNotSet;
    // Written while the entry still has its old key, which is read from it here. The order is new
    // name, then old name.
    if (FilerBase* undo = BeginUndoRecord(kDictionaryUndoRenamed)) {
        undo->WriteString(newName);
        undo->WriteString(TextOfKey(entries_->KeyAt(number)));
        if (undo->Status() != kStatusOk) DictionaryFatal(__LINE__, undo->Status());
    }
    return entries_->RenameAtText(number, newName) ? kStatusOk : kStatusEntryNotSet;
}

int DictionaryImpl::RenameAtNumber(std::uint32_t number, const char* newName) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (!entries_->HasValueAt(number)) return kStatusIndexOutOfRange;
    if (!DictionaryNameValid(newName)) return kStatusInvalidName;
    // The same clash rule as in Rename: the new name may be free or belong to this number, but not
    // to another entry.
    const std::uint32_t other = entries_->FindIndexText(newName);
    if (other != 0 && other != number) return kStatusEntryNotSet;
    // Reached only when number and name have passed, so a refused rename never gets this far.
    // Unlike Rename, this form writes no named undo record itself.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    return entries_->RenameAtText(number, newName) ? kStatusOk : kStatusEntryNotSet;
}

// Empties the dictionary entry by entry. An object that does not open for write keeps its entry,
// and the answer is kStatusOk all the same, so callers that need an empty dictionary have to look
// at Count afterwards.
int DictionaryImpl::EraseAll(int erase) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    const ObjectId self = ObjectIdFromNode(Node());
    // The limit is fixed once; the loop takes entries out as it goes and skips the slots without a
    // value.
    const std::uint32_t last = entries_->Store()->count;
    for (std::uint32_t i = 1; i <= last; ++i) {
        if (!entries_->HasValueAt(i)) continue;
        const ObjectId id = IdOfValue(entries_->ValueAt(i));
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) continue;
        TextString name(TextOfKey(entries_->KeyAt(i)));
        DeleteValue(entries_->RemoveAt(i));
        if (FilerBase* undo = BeginUndoRecord(kDictionaryUndoRemoved)) {
            undo->WriteString(name.Text());
            undo->WriteSoftPointerId(id);
            if (undo->Status() != kStatusOk) DictionaryFatal(__LINE__, undo->Status());
        }
        // Entry and reactor go before the erase, so this dictionary is no longer among the
        // object's reactors when it is erased.
        RemovePersistentReactor(ObjectImpl(object), self);
        // The erase argument is passed on as it is; the entry has been removed whatever its value.
        DbObjectErase(object, erase);
        CloseOrFatal(object);
    }
    return kStatusOk;
}

// Drops the entry of an object that has been erased. The dictionary is open for notify at this
// point, so it is upgraded to write for the change and brought back afterwards. A refused upgrade
// changes nothing, and WorkRemoval takes it as a reason to try again later.
int DictionaryImpl::ObjectErased(ApiObject* object, int erased) {
    DbObjectAssertOpen(this);
    if (!erased || !object) return kStatusOk;
    int alreadyWrite = 0;
    const int status = DbObjectUpgradeFromNotify(this, &alreadyWrite);
    if (status != kStatusOk) return status;
    const ObjectId id = IdOf(object);
    const DictSlotStore* store = entries_->Store();
    for (std::uint32_t i = 1; i <= store->count; ++i) {
        ObjectBase* value = entries_->ValueAt(i);
        if (!value || IdOfValue(value) != id) continue;
        // The name is needed for the record, and RemoveAt destroys the key, so it is copied and
        // the record is written first.
        TextString name(TextOfKey(entries_->KeyAt(i)));
        if (FilerBase* undo = BeginUndoRecord(kDictionaryUndoRemoved)) {
            undo->WriteString(name.Text());
            undo->WriteSoftPointerId(id);
            if (undo->Status() != kStatusOk) DictionaryFatal(__LINE__, undo->Status());
        }
        DeleteValue(entries_->RemoveAt(i));
        // Leaves after one removal: the first entry with this id is the one dropped.
        break;
    }
    if (DbObjectImpl* objectImpl = ObjectImpl(object))
        RemovePersistentReactor(objectImpl, ObjectIdFromNode(Node()));
    // alreadyWrite comes from the upgrade and must be handed back unchanged, so that the downgrade
    // knows which state the dictionary had before.
    return DbObjectDowngradeToNotify(this, alreadyWrite);
}

// ---- Deferred removal of erased entries ----------------------------------------------------------------

namespace {

// Ids and not pointers, since a pair may wait over several runs, and both objects are opened
// afresh each time.
struct RemovalPair {
    ObjectId dictionary;
    ObjectId object;
};

std::vector<RemovalPair> g_removals;
// Set while a run is going on. Closing objects inside the run may lead back to
// DictionaryRemovalQueueRun, which then returns at once and leaves the pair to the outer loop.
bool g_removalsRunning = false;

// What became of a pair worked now.
enum class RemovalOutcome { kDone, kLater };

// The open refusals that pass: the object is busy or open elsewhere, so the pair waits.
bool OpenRefusalPasses(int status) {
    return status == kStatusBusy || status == kStatusOpenForNotify || status == kStatusOpenForUndo ||
           status == kStatusOpenForWrite || status == kStatusOpenForRead || status == kStatusTooManyReaders;
}

// Works one pair: checks that the object is still erased, opens the object and then the
// dictionary, and lets ObjectErased drop the entry. Refusals that pass give kLater; a missing node
// or a lasting refusal gives kDone, which drops the pair for good.
RemovalOutcome WorkRemoval(const RemovalPair& pair) {
    HandleNode* node = ObjectIdToNode(pair.object);
    if (!node) return RemovalOutcome::kDone;
    node = HandleNodeResolve(node);
    // An object unerased (or whose creation was undone) since the post keeps its entry.
    if ((node->flags & kHandleNodeErased) == 0 || (node->flags & kHandleNodeAbsent) != 0)
        return RemovalOutcome::kDone;
    ApiObject* object = nullptr;
    int status = ObjectOpen(&object, pair.object, kOpenForWrite, 1);
    if (status != kStatusOk)
        return OpenRefusalPasses(status) ? RemovalOutcome::kLater : RemovalOutcome::kDone;
    ApiObject* dictionary = nullptr;
    status = ObjectOpenTyped(&dictionary, pair.dictionary, kOpenForNotify, 1, ApiDictionaryClassDesc());
    if (status != kStatusOk) {
        // The object is open by now and has to be closed on this path too, or the next try would
        // find it still open.
        CloseOrFatal(object);
        return OpenRefusalPasses(status) ? RemovalOutcome::kLater : RemovalOutcome::kDone;
    }
    DictionaryImpl* impl = DictionaryImplOf(dictionary);
    RemovalOutcome outcome = RemovalOutcome::kDone;
    if (impl->OpenMode() & kOpenModeUndo) {
        outcome = RemovalOutcome::kLater;  // the dictionary is being replayed: no upgrade now
    } else {
        status = impl->ObjectErased(object, 1);
        // A refused upgrade (the dictionary open elsewhere in a way that admits none) waits.
        if (status != kStatusOk) outcome = RemovalOutcome::kLater;
    }
    CloseOrFatal(dictionary);
    CloseOrFatal(object);
    return outcome;
}

}  // namespace

void DictionaryRemovalPost(ObjectId dictionary, ObjectId object) {
    if (dictionary == kNullObjectId || object == kNullObjectId) return;
    // The same pair is kept once however often it is posted, so an object erased twice before a
    // run is worked once.
    for (const RemovalPair& pair : g_removals) {
        if (pair.dictionary == dictionary && pair.object == object) return;
    }
    g_removals.push_back({dictionary, object});
}

void DictionaryRemovalQueueRun() {
    // Nothing is lost by returning here: the pairs stay queued for the next call. During an undo
    // replay the entries are being restored by the replay itself.
    if (g_removals.empty() || g_removalsRunning || UndoReplayRunning()) return;
    g_removalsRunning = true;
    // Pairs posted by the run's own closes are worked in the same run; a pair that has to wait is tried
    // once per run.
    std::vector<RemovalPair> waiting;
    while (!g_removals.empty()) {
        // Copied out and taken off the queue before it is worked, since a post made meanwhile can
        // move the vector's storage and would leave a reference dangling.
        const RemovalPair pair = g_removals.front();
        g_removals.erase(g_removals.begin());
        if (WorkRemoval(pair) == RemovalOutcome::kLater) waiting.push_back(pair);
    }
    // The queue is empty here, so the swap leaves exactly the waiting pairs. With A and B queued,
    // A busy and B done, the queue holds A afterwards and its size is 1.
    g_removals.swap(waiting);
    g_removalsRunning = false;
}

std::size_t DictionaryRemovalQueueSize() {
    return g_removals.size();
}

// ---- Reading helpers -----------------------------------------------------------------------------------

int DictionaryImpl::PlaceEntry(std::uint32_t number, const char* name, ObjectId id) {
    // An entry of the name at another number moves here.
    const std::uint32_t elsewhere = entries_->FindIndexText(name);
    // Must come first, because the name has to be free before the rename or addition below. With A
    // at 1 and B at 2, placing B at 1 empties 2, puts the new id at 1 and renames that key from A
    // to B.
    if (elsewhere != 0 && elsewhere != number) DeleteValue(entries_->RemoveAt(elsewhere));
    if (entries_->HasValueAt(number)) {
        IntValue* value = NewIdValue(id);
        if (!value) return kStatusOutOfMemory;
        // SetValueAt hands back the old id value, which nobody else deletes.
        DeleteValue(entries_->SetValueAt(number, value));
        const char* key = TextOfKey(entries_->KeyAt(number));
        if (!key || std::strcmp(key, name) != 0) {
            if (!entries_->RenameAtText(number, name)) return kStatusEntryNotSet;
        }
        return kStatusOk;
    }
    IntValue* value = NewIdValue(id);
    if (!value) return kStatusOutOfMemory;
    if (!entries_->SetAtText(name, number, value)) {
        // The value was not taken in, so it is still owned here.
        DeleteValue(value);
        return kStatusEntryNotSet;
    }
    return kStatusOk;
}

// Ends each read: whatever the dictionary held beyond the last number read is left from before and
// goes. With a count of 5 and number 3, entries 5 and 4 are removed. Only the id values are
// deleted; the objects are not touched.
void DictionaryImpl::DropEntriesAfter(std::uint32_t number) {
    for (std::uint32_t i = entries_->Store()->count; i > number; --i) {
        if (entries_->HasValueAt(i)) DeleteValue(entries_->RemoveAt(i));
    }
}

// ---- Binary filing -------------------------------------------------------------------------------------

int DictionaryImpl::ReadBinary(FilerBase* filer) {
    int status = DbObjectReadHeader(this, filer);
    if (status != kStatusOk) return status;
    std::int32_t count = 0;
    if (filer->ReadInt32(&count) != kStatusOk) return filer->Status();
    // Refused before the cast to unsigned in the loop, where -1 would turn into a huge count. The
    // present entries stay as they are.
    if (count < 0) {
        filer->SetStatus(kStatusValueOutOfRange);
        return filer->Status();
    }
    std::uint32_t read = 0;
    for (std::uint32_t number = 1; number <= static_cast<std::uint32_t>(count); ++number) {
        if (filer->Status() != kStatusOk) break;
        char* name = nullptr;
        ObjectId id = kNullObjectId;
        filer->ReadString(&name);
        filer->ReadSoftOwnerId(&id);
        if (filer->Status() != kStatusOk) {
            // The name may have been read before the id failed, so it is freed here as well.
            MemFree(name);
            break;
        }
        // A damaged drawing: the read fails with a status, the program goes on.
        if (!name || !DictionaryNameValid(name)) {
            MemFree(name);
            filer->SetStatus(kStatusInvalidName);
            break;
        }
        // A null id stands for no entry: the number is used up, and an older entry at it is
        // removed.
        if (id != kNullObjectId) {
            status = PlaceEntry(number, name, id);
        } else if (entries_->HasValueAt(number)) {
            DeleteValue(entries_->RemoveAt(number));
        }
        MemFree(name);
        if (status != kStatusOk) {
            filer->SetStatus(status);
            break;
        }
        read = number;
    }
    // read is the last number dealt with completely. If the third of four names is invalid, it is
    // 2, and everything from number 3 on is dropped.
    DropEntriesAfter(read);
    return filer->Status();
}

int DictionaryImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    const int status = DbObjectWriteHeader(this, filer);
    if (status != kStatusOk) return status;
    // Counts the entries and not the slots, because gaps are left out below. Entries at 1, 2 and 4
    // are written as three and come back into an empty dictionary as 1, 2 and 3.
    filer->WriteInt32(static_cast<std::int32_t>(entries_->Count()));
    const DictSlotStore* store = entries_->Store();
    for (std::uint32_t i = 1; i <= store->count; ++i) {
        ObjectBase* value = entries_->ValueAt(i);
        if (!value) continue;
        filer->WriteString(TextOfKey(entries_->KeyAt(i)));
        filer->WriteSoftOwnerId(IdOfValue(value));
    }
    return filer->Status();
}

// ---- Group codes ---------------------------------------------------------------------------------------

int DictionaryImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    const int status = DbObjectWriteHeaderCodes(this, filer);
    if (status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kDictionarySubclassMarker);
    DictionaryIter it(entries_, kDictIterKeyOrder);
    for (; it.Valid(); it.Next()) {
        ObjectId id = IdOfValue(it.Value());
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        const int proxy = DbObjectIsProxy(ObjectImpl(object));
        // Closed before the pair is written; only the proxy answer is needed from the object.
        CloseOrFatal(object);
        if (proxy) continue;
        filer->WriteGroupText(kDictionaryNameCode, TextOfKey(it.Key()));
        filer->WriteGroupId(kDictionaryIdCode, &id);
    }
    return filer->Status();
}

// Three courses: a filer for programs has its pairs skipped, a file or import filer has them
// placed from number 1 up, and every other kind is fatal. The item that ends the pairs is pushed
// back for the next reader.
int DictionaryImpl::ReadGroupCodes(FilerStub* filer) {
    const int status = DbObjectReadHeaderCodes(this, filer);
    if (status != kStatusOk) return status;
    if (!GroupCodeSubclassAccept(filer, kDictionarySubclassMarker)) return filer->Status();
    const FilerKind kind = filer->Kind();
    if (kind == kFilerKindGroupCode && filer->OutputMode() == kFilerOutputModePrograms) {
        // An item-list filer (programs, the editor) does not change the entries: their pairs are passed.
        // The interchange import (output mode 0) reads them like a drawing file.
        TypedValueNode item{};
        while (filer->ReadNext(&item) == kStatusOk &&
               (item.item.code == kDictionaryNameCode || item.item.code == kDictionaryIdCode)) {
        }
        if (filer->Status() == kStatusOk && item.item.code != kNoGroupCode) filer->PushBack();
        return filer->Status();
    }
    if (kind != kFilerKindFile && kind != kFilerKindGroupCode) DictionaryFatal(__LINE__, kStatusFailed);
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);

    TypedValueNode item{};
    filer->ReadNext(&item);
    std::uint32_t number = 1;
    while (filer->Status() == kStatusOk && item.item.code == kDictionaryNameCode) {
        const char* text = item.item.value.text ? item.item.value.text : "";
        // Copied because the next ReadNext fills the same item with the id.
        char* name = CopyText(text);
        if (!name) DictionaryFatal(__LINE__, kStatusOutOfMemory);
        filer->ReadNext(&item);
        if (filer->Status() != kStatusOk || item.item.code != kDictionaryIdCode) {
            MemFree(name);
            filer->Report(kStatusUnexpectedGroupCode, DictionaryMessageText(kDictionaryMsgNoId));
            // number is the one being read, so number - 1 entries are complete. If the third pair
            // is broken, entries 1 and 2 stay and the rest goes.
            DropEntriesAfter(number - 1);
            return filer->Status();
        }
        if (!DictionaryNameValid(name)) {
            // The report uses the name, so it is freed only afterwards.
            filer->Report(kStatusInvalidName, DictionaryMessageText(kDictionaryMsgBadName), name);
            MemFree(name);
            DropEntriesAfter(number - 1);
            return filer->Status();
        }
        const int placed = PlaceEntry(number, name, item.item.value.id);
        if (placed != kStatusOk) {
            filer->Report(placed, DictionaryMessageText(kDictionaryMsgNotSet), name);
            MemFree(name);
            DropEntriesAfter(number - 1);
            return filer->Status();
        }
        MemFree(name);
        ++number;
        filer->ReadNext(&item);
    }
    // The item that ended the entries belongs to whoever reads on.
    if (filer->Status() == kStatusOk && item.item.code != kNoGroupCode) filer->PushBack();
    DropEntriesAfter(number - 1);
    return filer->Status();
}

// ---- Undo ----------------------------------------------------------------------------------------------

int DictionaryImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* desc) {
    if (desc != DictionaryImplClassDesc()) return DbObjectImpl::PartialUndo(filer, desc);
    std::int16_t property = 0;
    if (filer->ReadInt16(&property) != kStatusOk) DictionaryFatal(__LINE__, filer->Status());
    switch (property) {
        case kDictionaryUndoRemoved: {
            char* name = nullptr;
            ObjectId id = kNullObjectId;
            filer->ReadString(&name);
            filer->ReadSoftPointerId(&id);
            if (filer->Status() != kStatusOk) DictionaryFatal(__LINE__, filer->Status());
            ApiObject* object = nullptr;
            // SetAt accepts only an object open for write, and the entry cannot be restored
            // without it, so a failed open is fatal.
            int status = ObjectOpen(&object, id, kOpenForWrite, 1);
            if (status != kStatusOk) DictionaryFatal(__LINE__, status);
            status = SetAt(name, object, nullptr);
            MemFree(name);
            if (status != kStatusOk) DictionaryFatal(__LINE__, status);
            CloseOrFatal(object);
            return kStatusOk;
        }
        case kDictionaryUndoAdded: {
            char* name = nullptr;
            filer->ReadString(&name);
            if (filer->Status() != kStatusOk) DictionaryFatal(__LINE__, filer->Status());
            const int status = Remove(name);
            MemFree(name);
            // An entry that is already gone is what this undo wants, so a missing name is
            // accepted; any other refusal is fatal.
            if (status != kStatusOk && status != kStatusNameNotFound) DictionaryFatal(__LINE__, status);
            return kStatusOk;
        }
        case kDictionaryUndoRenamed: {
            char* newName = nullptr;
            char* oldName = nullptr;
            filer->ReadString(&newName);
            filer->ReadString(&oldName);
            if (filer->Status() != kStatusOk) DictionaryFatal(__LINE__, filer->Status());
            // Read in the order written, new name first. The entry now bears the new name, so that
            // one is looked up and the old one is put back.
            const int status = Rename(newName, oldName);
            MemFree(newName);
            MemFree(oldName);
            return status;
        }
        default:
            return kStatusPartialNotHandled;
    }
}

// ---- Iterators -----------------------------------------------------------------------------------------

DictionaryIterator* DictionaryImpl::NewIterator(int mode) {
    DbObjectAssertOpen(this);
    auto* it = new DictionaryIterator(this, mode);
    if (!it) return nullptr;
    if (!iterators_->Add(it)) {
        delete it;
        return nullptr;
    }
    return it;
}

void DictionaryImpl::Unregister(DictionaryIterator* iterator) {
    // The list is null once the dictionary's destructor has deleted it.
    if (iterators_) iterators_->Remove(iterator);
}

std::uint32_t DictionaryImpl::IteratorCount() const {
    return iterators_->Count();
}

ClassDescriptor* ClassTraits<DictionaryIterator>::Desc() {
    return DictionaryIteratorClassDesc();
}

// Any mode other than by name is taken as by number, so mode_ holds one of two values.
DictionaryIterator::DictionaryIterator(DictionaryImpl* dictionary, int mode)
    : dictionary_(dictionary),
      mode_(mode == kDictionaryIterateByName ? kDictionaryIterateByName : kDictionaryIterateByNumber) {
    NewPosition();
}

DictionaryIterator::~DictionaryIterator() {
    Detach();
}

ClassDescriptor* DictionaryIterator::ClassDesc() const {
    return DictionaryIteratorClassDesc();
}

// Starts again at the first entry in the iterator's order. Without a dictionary, after the end or
// a release, it leaves no position, and Done then answers 1.
void DictionaryIterator::NewPosition() {
    FreePosition();
    if (!dictionary_ || !dictionary_->Entries()) return;
    // Live on the entries dictionary, so that removing the entry it stands on moves it on.
    position_ = dictionary_->Entries()->MakeIterator(mode_ == kDictionaryIterateByName ? kDictIterKeyOrder
                                                                                       : kDictIterSlotOrder);
}

void DictionaryIterator::FreePosition() {
    delete position_;
    position_ = nullptr;
}

int DictionaryIterator::Done() const {
    return !position_ || !position_->Valid() ? 1 : 0;
}

int DictionaryIterator::Next() {
    if (!position_) return 0;
    position_->Next();
    // Reaching the end cuts the iterator off for good: it leaves the dictionary's list and forgets
    // the dictionary, so a later Seek finds nothing.
    if (!position_->Valid()) Detach();
    return Done() ? 0 : 1;
}

const char* DictionaryIterator::Name() const {
    if (Done()) return nullptr;
    return TextOfKey(position_->Key());
}

ObjectId DictionaryIterator::Id(ObjectId* outId) const {
    const ObjectId id = Done() ? kNullObjectId : IdOfValue(position_->Value());
    if (outId) *outId = id;
    return id;
}

int DictionaryIterator::GetObject(int mode, ApiObject** out) {
    *out = nullptr;
    // The two refusals differ. Next has freed the position when it ran off the end, so that case
    // gives kStatusIteratorNoPosition; kStatusIteratorDone comes from a position past the last
    // entry, as after a Seek that found nothing. Neither changes lastStatus_.
    if (!position_) return kStatusIteratorNoPosition;
    if (!position_->Valid()) return kStatusIteratorDone;
    lastStatus_ = OpenEntry(IdOfValue(position_->Value()), mode, out);
    if (lastStatus_ != kStatusOk) *out = nullptr;
    return lastStatus_;
}

// Searches from the start whatever the present position, and stands on the entry when it answers
// 1. After a miss the iterator is done but still tied to its dictionary, so another Seek works.
int DictionaryIterator::Seek(ObjectId id) {
    NewPosition();
    for (; position_ && position_->Valid(); position_->Next()) {
        if (IdOfValue(position_->Value()) == id) return 1;
    }
    return 0;
}

// Equal means the same dictionary and the same entry number, so an iterator by name can equal one
// by number. Finished iterators equal nothing, not even themselves.
int DictionaryIterator::Equal(const DictionaryIterator* other) const {
    if (!other || !dictionary_ || other->dictionary_ != dictionary_) return 0;
    if (Done() || other->Done()) return 0;
    return position_->Index() == other->position_->Index() ? 1 : 0;
}

void DictionaryIterator::Detach() {
    DictionaryImpl* dictionary = dictionary_;
    // Forgotten before the call, so a second Detach, as from the destructor after Next reached the
    // end, does not unregister again.
    dictionary_ = nullptr;
    if (dictionary) dictionary->Unregister(this);
    FreePosition();
}

// Detach without the unregistering, for the dictionary's destructor: that walks the iterator list
// while calling this, and a removal would pull the node out from under it.
void DictionaryIterator::Release() {
    dictionary_ = nullptr;
    FreePosition();
}

int DictionaryImplOpenEntry(ObjectId id, int mode, ApiObject** out) {
    return OpenEntry(id, mode, out);
}

// ---- Holder forms --------------------------------------------------------------------------------------

int DictionaryImplSetAtHolder(DictionaryImpl* d, const TextString* name, ApiObject* object, ObjectId* outId) {
    // A missing holder is treated like an invalid name, and outId is left untouched; SetAt clears
    // it in its own refusals.
    if (!name) return kStatusInvalidName;
    return d->SetAt(name->Text(), object, outId);
}

int DictionaryImplRemoveHolder(DictionaryImpl* d, const TextString* name) {
    if (!name) return kStatusInvalidName;
    return d->Remove(name->Text());
}

}  // namespace drafter
