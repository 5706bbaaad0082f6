// Tests of dictionary objects: entry names, look-up and change, anonymous entries, the one-dictionary
// rule, removal and erasure, iterators, binary and group-code filing, and the undo records.
#include "database/core/dictionary_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_name.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "foundation/class_families.h"
#include "foundation/dictionary.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace dictionary_impl_test {

namespace {

// ---- Names ---------------------------------------------------------------------------------------------

struct NameCase {
    // May be null, since the validator is asked about a null name as well.
    const char* name;
    int valid;
};

TEST(DictionaryNameTest, ValidNamesFollowTheSharedRules) {
    // The two strings sit on either side of the length limit. They are named locals because the
    // table keeps just their c_str() pointers, which must stay valid through the loop.
    const std::string longest(kDictionaryNameMaxLength, 'N');
    const std::string tooLong(kDictionaryNameMaxLength + 1, 'N');
    // A star is accepted as the first character, alone or before a name, but not later: "*D12"
    // passes while "a*b" and "**" fail. Spaces are allowed inside a name but not at its ends. The
    // high byte in the fifth row passes, whereas the control characters tab and 0x7F do not.
    const NameCase cases[] = {
        {"LAYOUTS", 1},       {"My Style-2_$", 1},  {"*D12", 1},    {"*", 1},
        {"\xC4pfel", 1},      {longest.c_str(), 1}, {nullptr, 0},   {"", 0},
        {tooLong.c_str(), 0}, {"a*b", 0},           {"**", 0},      {" lead", 0},
        {"trail ", 0},        {"tab\there", 0},     {"del\x7F", 0}, {"a<b", 0},
        {"a>b", 0},           {"a/b", 0},           {"a\\b", 0},    {"a\"b", 0},
        {"a:b", 0},           {"a;b", 0},           {"a?b", 0},     {"a,b", 0},
        {"a|b", 0},           {"a=b", 0},           {"a`b", 0},     {kDictionaryPlaceholderKey, 0},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(c.valid, DictionaryNameValid(c.name)) << (c.name ? c.name : "(null)");
    }
    // The leading star alone decides: "*ABC" is anonymous, "A*" is not, and a null name answers 0.
    EXPECT_EQ(1, DictionaryNameIsAnonymous("*"));
    EXPECT_EQ(1, DictionaryNameIsAnonymous("*ABC"));
    EXPECT_EQ(0, DictionaryNameIsAnonymous("A*"));
    EXPECT_EQ(0, DictionaryNameIsAnonymous(nullptr));
}

// ---- Objects of the fixture ----------------------------------------------------------------------------

ClassDescriptor* g_testObjectDesc = nullptr;
// Both descriptor pointers are filled by ClassRegisterInto in the fixture's SetUp, so objects of
// the two test classes must not be asked for their class before that.
ClassDescriptor* g_testProxyDesc = nullptr;

class TestObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_testObjectDesc; }
};

// Differs from TestObject just in its descriptor, which is registered under ProxyObject. The C++
// base is the same, so it is the registered class that makes the group-code writer leave such an
// object out.
class TestProxy : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_testProxyDesc; }
};

// Undo snapshots appended at close, by the id of their object (trailer written, as the undo log keeps
// them).
std::map<ObjectId, std::vector<std::vector<std::uint8_t>>> g_snapshots;
// The same snapshots in the order they were appended, as the undo log keeps them.
std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> g_log;

// Installed as the append-undo hook by the fixture. It stores copies of the bytes, so the captures
// do not depend on how long the filer lives. A snapshot that is not an UndoSnapshotFiler is
// accepted and ignored.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    // The trailer has to be written before the copy below, or the stored bytes would lack it at
    // replay.
    SnapshotWriteTrailer(filer);
    const ObjectId id = ObjectIdFromNode(impl->Node());
    g_snapshots[id].emplace_back(filer->Data(), filer->Data() + filer->Size());
    // The log takes a second copy of the bytes just stored in the map. Replay pops from the map
    // and UndoSince shortens the log, so neither disturbs the other's records.
    g_log.emplace_back(id, g_snapshots[id].back());
    return kStatusOk;
}

// A transient reactor that runs an action when its object's erase state changes: the action runs in the
// middle of that object's close, so the closes it makes are nested in it.
class ActionReactor : public ObjectReactor {
public:
    // The erase flag is ignored, so the action would run for an unerase as well as for an erase.
    // An empty action is skipped, because calling an empty std::function throws.
    void Erased(ApiObject*, int) override {
        if (action) action();
    }
    std::function<void()> action;
};

// ---- Group-code filers ---------------------------------------------------------------------------------

struct Item {
    std::int16_t code;
    std::string text;
    ObjectId id = kNullObjectId;
    // Compares code, text and id. RecordingFiler drops the value of integer and handle items, so
    // two of those are equal as soon as their codes match.
    bool operator==(const Item& other) const {
        return code == other.code && text == other.text && id == other.id;
    }
};

// Records every item written.
class RecordingFiler : public FilerStub {
public:
    int WriteGroupText(std::int16_t code, const char* text) override {
        // A null text is stored as an empty one, since std::string cannot be built from a null
        // pointer.
        items.push_back({code, text ? text : "", kNullObjectId});
        return Status();
    }
    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        // The id is copied at once; the pointer must not be null.
        items.push_back({code, "", *id});
        return Status();
    }
    int WriteGroupHandle(std::int16_t code, const Handle64*) override {
        items.push_back({code, "", kNullObjectId});
        return Status();
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t) override {
        items.push_back({code, "", kNullObjectId});
        return Status();
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t) override {
        items.push_back({code, "", kNullObjectId});
        return Status();
    }
    // The dictionary's own items: from the subclass marker on.
    std::vector<Item> Own() const {
        // Drops what the object frame writes before the subclass marker, so a test can compare the
        // dictionary's own output without knowing the frame. Once the marker is seen the flag
        // stays set, and later items are kept whatever their code.
        std::vector<Item> own;
        bool started = false;
        for (const Item& item : items) {
            started = started || item.code == kGroupCodeSubclass;
            if (started) own.push_back(item);
        }
        return own;
    }
    std::vector<Item> items;
};

// Delivers a list of items; answers the filer kind it is given (the interchange-file kind by default).
class ItemFiler : public GroupCodeFiler {
public:
    // Takes the list by value and moves it in, so the filer does not depend on the caller's
    // vector. The stop at structure items is switched on here, before the first fetch; the reading
    // tests check it through AtObjectEnd.
    explicit ItemFiler(std::vector<Item> items, FilerKind kind = kFilerKindFile)
        : items_(std::move(items)), kind_(kind) {
        SetStopAtStructure(1);
    }
    FilerKind Kind() const override { return kind_; }
    // A group-code item list here is a program's list (the interchange import reads dictionary entries).
    int OutputMode() override { return kind_ == kFilerKindGroupCode ? kFilerOutputModePrograms : 0; }
    // Makes the next item current and answers 1, or answers 0 once the list is used up.
    int FetchRawItem() override {
        // An item the reader pushed back is delivered again first. Returning here leaves next_
        // alone, so no item of the list is skipped.
        if (ConsumePushBack()) return 1;
        if (next_ >= items_.size()) return 0;
        const Item& item = items_[next_++];
        TypedValueNode* current = CurrentItem();
        current->item.code = item.code;
        // Zeroes the whole value first, so nothing of the previous item remains beside the text
        // pointer or id written below.
        std::memset(&current->item.value, 0, sizeof current->item.value);
        if (GroupCodeValueKind(item.code) == kGroupKindText) {
            // The text goes into a MemAlloc block of its own with its terminator, so "A" takes two
            // bytes and the current item does not point into items_.
            auto* text = static_cast<char*>(MemAlloc(item.text.size() + 1));
            std::memcpy(text, item.text.c_str(), item.text.size() + 1);
            current->item.value.text = text;
        } else {
            // Whatever is not text is delivered as an id. Items recorded without an id carry the
            // null id, so their original value does not come back here.
            current->item.value.id = item.id;
        }
        return 1;
    }

private:
    std::vector<Item> items_;
    std::size_t next_ = 0;
    FilerKind kind_;
};

// ---- Fixture -------------------------------------------------------------------------------------------

class DictionaryImplFixture : public testing::Test {
protected:
    // The order matters: registry, services and object model come up first, then the test classes
    // are registered and resolved, and after that the database is made. ASSERT is used where going
    // on would dereference null.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassRegisterInto(&g_testObjectDesc, "DictTestObject", "ApiObject", 0, nullptr, "DictTestRecord",
                          "TestApp");
        ClassRegisterInto(&g_testProxyDesc, "DictTestProxy", "ProxyObject", 0, nullptr, "DictTestProxy",
                          "TestApp");
        ClassResolveAll();
        // The captures are process-wide, so records of an earlier test have to go before the hook
        // is installed.
        g_snapshots.clear();
        g_log.clear();
        oldAppend_ = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        db_->InitialContents(0);
    }
    void TearDown() override {
        // Goes back in the opposite order: the database is deleted while the hook is still
        // installed and the object model is still up, and the model is stopped last.
        delete database_;
        DbObjectSetAppendUndoHook(oldAppend_);
        ObjectModelTestStop();
    }

    // A new object added to the database and closed.
    ObjectId AddObject(bool proxy = false) {
        // One arm is cast to ApiObject so that the conditional has a common type; the two test
        // classes do not convert to each other.
        ApiObject* object = proxy ? static_cast<ApiObject*>(new TestProxy()) : new TestObject();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &id, object));
        // Adding leaves the object open, so it is closed here and callers open it again through
        // its id.
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }
    // A new dictionary added to the database and closed.
    ObjectId AddDictionary() {
        auto* dictionary = new ApiDictionary();
        EXPECT_NE(nullptr, DictionaryImplOf(dictionary));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &id, dictionary));
        EXPECT_EQ(kStatusOk, ObjectClose(dictionary));
        return id;
    }
    // Records a test failure when the open fails and then answers null, so a caller that
    // dereferences the result relies on the id being good. Erased objects are opened through here
    // too, as IsErased does.
    ApiObject* Open(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, mode, 1));
        return object;
    }
    // The dictionary stays open until CloseAll, which keeps track of it in opened_. A test must
    // therefore not close it itself, nor go on using the pointer after CloseAll.
    DictionaryImpl* OpenDictionary(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = Open(id, mode);
        opened_.push_back(object);
        return DictionaryImplOf(object);
    }
    void CloseAll() {
        // Closes the latest opened first, then forgets the list so that a second call has nothing
        // to close.
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) EXPECT_EQ(kStatusOk, ObjectClose(*it));
        opened_.clear();
    }
    // Adds a new object under the name; its id.
    ObjectId Put(DictionaryImpl* d, const char* name, int expected = kStatusOk) {
        // The object is opened for write because SetAt refuses one that is open for read. Creating
        // it anew also means that it has no owner or reactor from another dictionary.
        ApiObject* object = Open(AddObject());
        ObjectId id = kNullObjectId;
        EXPECT_EQ(expected, d->SetAt(name, object, &id)) << name;
        // Asks the object itself for the id, so the result is right even when a test expects SetAt
        // to refuse.
        DbObjectGetId(object, &id);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }
    // The persistent reactor ids of an object.
    std::vector<ObjectId> ReactorsOf(ObjectId id) {
        ApiObject* object = Open(id, kOpenForRead);
        std::vector<ObjectId> ids;
        // The list can be null, which counts as no reactors; the result is then empty.
        if (ObjectReactorList* list = DbObjectGetReactorList(ObjectImpl(object))) {
            for (int i = 0; i < list->Count(); ++i) {
                // Entries with a null persistent id are skipped, which keeps transient reactors
                // out of the result.
                if (list->At(i)->PersistentReactorId() != kNullObjectId)
                    ids.push_back(list->At(i)->PersistentReactorId());
            }
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return ids;
    }
    ObjectId OwnerOf(ObjectId id) {
        ApiObject* object = Open(id, kOpenForRead);
        const ObjectId owner = DbObjectGetOwnerId(ObjectImpl(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return owner;
    }
    // Erases (1) or unerases (0) the object in an open of its own.
    void SetErased(ObjectId id, int erase) {
        // The notices go out during the close. So when this returns outside another close, and the
        // object is not open elsewhere, the dictionary has already dropped an erased entry.
        ApiObject* object = Open(id);
        EXPECT_EQ(kStatusOk, DbObjectErase(object, erase));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    int IsErased(ObjectId id) {
        ApiObject* object = Open(id, kOpenForRead);
        const int erased = DbObjectIsErased(object);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return erased;
    }
    // Runs the action in the middle of the close of another object (a reactor of it hears its erase).
    void InsideAClose(std::function<void()> action) {
        // The action does not run at the erase but inside the ObjectClose that follows it. The
        // closes made by the action are nested in that one, so the dictionary's removal queue has
        // to wait until this outer close is over.
        ActionReactor reactor;
        reactor.action = std::move(action);
        const ObjectId outer = AddObject();
        ApiObject* object = Open(outer);
        ASSERT_EQ(kStatusOk, DbObjectAddReactor(ObjectImpl(object), &reactor));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        // The reactor is a local, so it must be taken off the object before this function returns;
        // otherwise the object would keep a pointer to a dead one. The first open has ended, hence
        // the second.
        object = Open(outer);
        EXPECT_EQ(kStatusOk, ApiObjectRemoveReactor(object, &reactor));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // A new dictionary holding a new object under each name (ids in *outIds, in order); closed.
    ObjectId DictionaryWith(const std::vector<const char*>& names, std::vector<ObjectId>* outIds) {
        // Ids are appended to outIds, so the caller passes an empty vector if it wants ids[0] to
        // be the first name's object.
        const ObjectId dictId = AddDictionary();
        DictionaryImpl* d = OpenDictionary(dictId);
        for (const char* name : names) outIds->push_back(Put(d, name));
        CloseAll();
        return dictId;
    }
    // The entry names of the dictionary in entry-number order.
    std::vector<std::string> Names(ObjectId dictId) {
        const DictionaryImpl* d = OpenDictionary(dictId, kOpenForRead);
        std::vector<std::string> names;
        for (const Entry& entry : Entries(d)) names.push_back(entry.name);
        // Closes whatever else the test opened through OpenDictionary as well, so a DictionaryImpl
        // pointer held by the caller cannot be used after this call. The names are already copied
        // by then.
        CloseAll();
        return names;
    }
    // The entries in entry-number order as (number, name, id).
    struct Entry {
        // Counts from 1; 0 is what Has answers for an absent name.
        std::uint32_t number;
        std::string name;
        ObjectId id;
        bool operator==(const Entry& o) const { return number == o.number && name == o.name && id == o.id; }
    };
    // Tries the numbers from 1 up to the store's count and skips those without an entry. After a
    // removal the list can therefore have gaps in its numbers, which lets a test see that the
    // remaining entries were not renumbered.
    static std::vector<Entry> Entries(const DictionaryImpl* d) {
        std::vector<Entry> entries;
        for (std::uint32_t i = 1; i <= d->Entries()->Store()->count; ++i) {
            ObjectId id = kNullObjectId;
            if (d->GetIdAtNumber(i, &id) == kStatusOk) entries.push_back({i, d->NameAt(i), id});
        }
        return entries;
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    // Objects opened by OpenDictionary, in the order of opening, until CloseAll closes them.
    std::vector<ApiObject*> opened_;
    DbObjectAppendUndoHook oldAppend_ = nullptr;
};

using DictionaryImplTest = DictionaryImplFixture;
using DictionaryImplFilingTest = DictionaryImplFixture;
using DictionaryIteratorTest = DictionaryImplFixture;

// ---- Look-up and change --------------------------------------------------------------------------------

TEST_F(DictionaryImplTest, EntriesKeepTheirNumbersAndTakeOwnershipOfTheirObjects) {
    // "B" is put in before "a", so a store that numbered by name would give them the wrong numbers
    // below.
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    const ObjectId b = Put(d, "B");
    const ObjectId a = Put(d, "a");
    // An object without an id is added to the dictionary's database.
    auto* fresh = new TestObject();
    ObjectId c = kNullObjectId;
    ASSERT_EQ(kStatusOk, d->SetAt("C", fresh, &c));
    EXPECT_NE(kNullObjectId, c);
    EXPECT_EQ(kStatusOk, ObjectClose(fresh));

    EXPECT_EQ(3u, d->Count());
    EXPECT_EQ((std::vector<Entry>{{1, "B", b}, {2, "a", a}, {3, "C", c}}), Entries(d));
    // Has answers the entry number rather than a flag: "a" was added second, so "A" finds 2.
    EXPECT_EQ(2u, d->Has("A"));  // names compare case-blind
    EXPECT_EQ(0u, d->Has("D"));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAt("c", &id));
    EXPECT_EQ(c, id);
    char* name = nullptr;
    // NameOf hands over a copy of the name, which the caller releases with MemFree.
    ASSERT_EQ(kStatusOk, d->NameOf(a, &name));
    EXPECT_STREQ("a", name);
    MemFree(name);
    ApiObject* entry = nullptr;
    ASSERT_EQ(kStatusOk, d->GetAt("B", kOpenForRead, &entry));
    DbObjectGetId(entry, &id);
    EXPECT_EQ(b, id);
    EXPECT_EQ(kStatusOk, ObjectClose(entry));
    CloseAll();

    // Checked after CloseAll, since these helpers open the objects themselves. Each object should
    // have the dictionary as its owner and as its sole persistent reactor; the reactor is what
    // later brings erase notices back to the dictionary.
    for (ObjectId each : {a, b, c}) {
        EXPECT_EQ(dictId, OwnerOf(each));
        EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(each));
    }
}

TEST_F(DictionaryImplTest, OpenEntryOpensALiveIdAndAnswersTheOpenStatusOtherwise) {
    const ObjectId live = AddObject();
    HandleNode* empty = nullptr;
    // Makes an id for a handle without adding an object, which is how the second row gets an id
    // that exists but cannot be opened.
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(db_, &empty, 1, Handle64FromU64(0x7778)));
    const struct {
        const char* what;
        ObjectId id;
        int status;
    } cases[] = {
        {"a live object", live, kStatusOk},
        {"an id without an object", ObjectIdFromNode(empty), kStatusNoObject},
    };
    for (const auto& c : cases) {
        ApiObject* object = reinterpret_cast<ApiObject*>(&empty);  // must be overwritten
        EXPECT_EQ(c.status, DictionaryImplOpenEntry(c.id, kOpenForRead, &object)) << c.what;
        // On failure the result must be null and there is nothing to close, so the rest of the
        // checks are skipped.
        if (c.status != kStatusOk) {
            EXPECT_EQ(nullptr, object) << c.what;
            continue;
        }
        ObjectId id = kNullObjectId;
        DbObjectGetId(object, &id);
        EXPECT_EQ(c.id, id) << c.what;
        EXPECT_EQ(kStatusOk, ObjectClose(object)) << c.what;
    }
}

TEST_F(DictionaryImplTest, RefusalsAnswerTheirStatusAndChangeNothing) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    Put(d, "KEEP");
    // Held by no dictionary, so RemoveId can be asked for an id that is valid but absent.
    const ObjectId other = AddObject();
    ApiObject* reader = Open(other, kOpenForRead);
    ApiObject* writer = Open(AddObject());
    // A value that is not null, so the check after the loop can tell that a failed look-up cleared
    // it.
    ObjectId id = 99;
    struct Case {
        const char* what;
        int status;
        int got;
    };
    // The calls run while the table is built, from the first row to the last as braces guarantee,
    // and the loop merely compares the results. Since nothing is supposed to change, one
    // dictionary serves all rows, with "KEEP" at number 1 and number 7 empty. The last row is the
    // exception among the statuses: renaming from a null name answers kStatusOk but still changes
    // nothing.
    const Case cases[] = {
        {"no object", kStatusNoObjectGiven, d->SetAt("X", nullptr, nullptr)},
        {"object open for read", kStatusNotOpenForWrite, d->SetAt("X", reader, nullptr)},
        {"null name", kStatusInvalidName, d->SetAt(nullptr, writer, nullptr)},
        {"empty name", kStatusInvalidName, d->SetAt("", writer, nullptr)},
        {"invalid name", kStatusInvalidName, d->SetAt("A|B", writer, nullptr)},
        {"look-up of an absent name", kStatusNameNotFound, d->GetIdAt("NONE", &id)},
        {"look-up of an invalid name", kStatusInvalidName, d->GetIdAt("?", &id)},
        {"look-up of an empty number", kStatusNameNotFound, d->GetIdAtNumber(7, &id)},
        {"removal of an absent name", kStatusNameNotFound, d->Remove("NONE")},
        {"removal of an empty number", kStatusIndexOutOfRange, d->RemoveAtNumber(7)},
        {"removal of an id not held", kStatusNameNotFound, d->RemoveId(other)},
        {"object of an empty number", kStatusIndexOutOfRange, d->SetAtNumber(7, writer)},
        {"rename of an absent name", kStatusNameNotFound, d->Rename("NONE", "NEW")},
        {"rename to an invalid name", kStatusInvalidName, d->Rename("KEEP", "A;B")},
        {"rename of an empty number", kStatusIndexOutOfRange, d->RenameAtNumber(7, "NEW")},
        {"rename with a null name", kStatusOk, d->Rename(nullptr, "NEW")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.got) << c.what;
    EXPECT_EQ(kNullObjectId, id);  // a failed look-up clears the id
    EXPECT_EQ(1u, d->Count());
    EXPECT_STREQ("KEEP", d->NameAt(1));
    EXPECT_EQ(kStatusOk, ObjectClose(reader));
    EXPECT_EQ(kStatusOk, ObjectClose(writer));
    CloseAll();
}

TEST_F(DictionaryImplTest, AnExistingNameErasesTheOldObjectAndTheNewOneTakesItsNumber) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    const ObjectId first = Put(d, "X");
    Put(d, "Y");
    // Names compare case-blind, so "x" meets the entry "X". It takes over number 1 and the count
    // stays at 2.
    const ObjectId second = Put(d, "x");
    EXPECT_EQ(2u, d->Count());
    EXPECT_EQ(1u, d->Has("X"));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAt("X", &id));
    EXPECT_EQ(second, id);
    // Adding the object an entry already holds leaves it in place.
    ApiObject* same = Open(second);
    // If this were handled like a replacement, the object would be erased on its way back in; the
    // check on the kept object below would catch that.
    EXPECT_EQ(kStatusOk, d->SetAt("X", same, &id));
    EXPECT_EQ(kStatusOk, ObjectClose(same));
    CloseAll();
    // The old object is erased but can still be opened through its id, which is how its state is
    // read here.
    ApiObject* old = Open(first, kOpenForRead);
    EXPECT_EQ(1, DbObjectIsErased(old));
    EXPECT_EQ(kStatusOk, ObjectClose(old));
    ApiObject* kept = Open(second, kOpenForRead);
    EXPECT_EQ(0, DbObjectIsErased(kept));
    EXPECT_EQ(kStatusOk, ObjectClose(kept));
}

TEST_F(DictionaryImplTest, AnonymousEntriesGetDistinctNamesFromTheirNumbers) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    Put(d, "NAMED");
    // The text after the star does not matter: "*" and "*ANY" both become "*D" followed by the
    // entry number, here 2 and 3, because "NAMED" already has number 1.
    const ObjectId one = Put(d, "*");
    const ObjectId two = Put(d, "*ANY");
    EXPECT_EQ(3u, d->Count());
    EXPECT_STREQ("*D2", d->NameAt(2));
    EXPECT_STREQ("*D3", d->NameAt(3));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAt("*D2", &id));
    EXPECT_EQ(one, id);
    EXPECT_EQ(kStatusOk, d->GetIdAt("*D3", &id));
    EXPECT_EQ(two, id);
    // The placeholder key must not remain in the dictionary once the generated name is in place.
    EXPECT_EQ(0u, d->Has(kDictionaryPlaceholderKey));

    // A name taken by a renamed entry cannot be generated: the new entry is not made.
    ASSERT_EQ(kStatusOk, d->Rename("NAMED", "*D4"));
    ApiObject* object = Open(AddObject());
    EXPECT_EQ(kStatusEntryNotSet, d->SetAt("*", object, nullptr));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(3u, d->Count());
    EXPECT_EQ(0u, d->Has(kDictionaryPlaceholderKey));
    CloseAll();
}

TEST_F(DictionaryImplTest, AnObjectBelongsToOneDictionaryAtATime) {
    const ObjectId firstId = AddDictionary();
    const ObjectId secondId = AddDictionary();
    DictionaryImpl* first = OpenDictionary(firstId);
    const ObjectId object = Put(first, "ITEM");
    CloseAll();
    DictionaryImpl* second = OpenDictionary(secondId);
    ApiObject* opened = Open(object);
    // Setting the object in a second dictionary moves both links: the old dictionary goes from the
    // reactor list and the owner becomes the new one.
    EXPECT_EQ(kStatusOk, second->SetAt("MOVED", opened, nullptr));
    EXPECT_EQ(kStatusOk, ObjectClose(opened));
    CloseAll();
    EXPECT_EQ(std::vector<ObjectId>{secondId}, ReactorsOf(object));
    EXPECT_EQ(secondId, OwnerOf(object));
    // The first dictionary still names it until it is told (it is not a reactor of the object any more).
    first = OpenDictionary(firstId, kOpenForRead);
    EXPECT_EQ(1u, first->Has("ITEM"));
    CloseAll();

    // A persistent reactor that cannot be opened ends the walk with 57; the entry is made all the same.
    HandleNode* empty = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(db_, &empty, 1, Handle64FromU64(0x7777)));
    const ObjectId dead = ObjectIdFromNode(empty);
    opened = Open(AddObject());
    // The id names no object, so SetAt meets a reactor it cannot open while looking for the
    // dictionary that held the object before.
    ASSERT_EQ(kStatusOk, ObjectImpl(opened)->AddPersistentReactor(dead));
    second = OpenDictionary(secondId);
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOpenFailed, second->SetAt("DEAD", opened, &id));
    // "MOVED" has number 1, so the entry made in spite of the failing status is number 2. A caller
    // must not take that status to mean that nothing was added.
    EXPECT_EQ(2u, second->Has("DEAD"));
    // Takes the id from the object itself, since SetAt answered a failure.
    DbObjectGetId(opened, &id);
    EXPECT_EQ(kStatusOk, ObjectClose(opened));
    CloseAll();
    EXPECT_EQ(secondId, OwnerOf(id));
    // The close relayed its notices through the dead reactor's entry, which found no object (81) and
    // went inert.
    EXPECT_EQ((std::vector<ObjectId>{secondId}), ReactorsOf(id));
}

TEST_F(DictionaryImplTest, RemovalsByNameNumberAndIdLetTheObjectGo) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "B");
    const ObjectId c = Put(d, "C");
    EXPECT_EQ(kStatusOk, d->Remove("a"));
    // Removing "A" does not shift the others, so "B" is still at number 2.
    EXPECT_EQ(kStatusOk, d->RemoveAtNumber(2));
    EXPECT_EQ(kStatusOk, d->RemoveId(c));
    EXPECT_EQ(0u, d->Count());
    // Number 2 is empty by now, and a second removal is refused instead of hitting "C".
    EXPECT_EQ(kStatusIndexOutOfRange, d->RemoveAtNumber(2));
    EXPECT_EQ(kStatusInvalidName, DictionaryImplRemoveHolder(d, nullptr));
    CloseAll();
    // A removed object must lose the dictionary as a reactor, or its later notices would still
    // reach a dictionary that no longer holds it.
    for (ObjectId each : {a, b, c}) EXPECT_TRUE(ReactorsOf(each).empty());
}

TEST_F(DictionaryImplTest, RenamesKeepTheNumberAndTheObject) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    Put(d, "A");
    const ObjectId b = Put(d, "B");
    EXPECT_EQ(kStatusOk, d->Rename("B", "Z"));
    // "a" matches "A" at number 1, a different entry from "Z" at number 2, so the rename is
    // refused.
    EXPECT_EQ(kStatusEntryNotSet, d->Rename("Z", "a"));  // names another entry
    EXPECT_EQ(kStatusOk, d->RenameAtNumber(1, "Y"));
    // Here the case-blind match for the new name is the entry itself, which must not count as a
    // clash.
    EXPECT_EQ(kStatusOk, d->Rename("Z", "z"));  // only the case changes
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAtNumber(2, &id));
    EXPECT_EQ(b, id);
    EXPECT_STREQ("z", d->NameAt(2));
    EXPECT_STREQ("Y", d->NameAt(1));
    CloseAll();
}

TEST_F(DictionaryImplTest, EraseAllEmptiesTheDictionaryAndErasesItsObjects) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "*");
    // One named and one anonymous entry, so both kinds go through the erasure.
    EXPECT_EQ(kStatusOk, d->EraseAll(1));
    EXPECT_EQ(0u, d->Count());
    CloseAll();
    // Erasing differs from the removals above: the objects not only lose their reactor but are
    // marked erased as well. Both can still be opened by id.
    for (ObjectId each : {a, b}) {
        ApiObject* object = Open(each, kOpenForRead);
        EXPECT_EQ(1, DbObjectIsErased(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_TRUE(ReactorsOf(each).empty());
    }
}

// A reactor that keeps the objects whose goodbye it heard.
class GoodbyeReactor : public ObjectReactor {
public:
    void Goodbye(ApiObject* object) override { heard.push_back(object); }
    std::vector<ApiObject*> heard;
};

// A loose object (made with new, never added to a drawing) tells its transient reactors goodbye when it is
// deleted, as an object detached from a drawing does at its detach; the latter hears it only once.
TEST_F(DictionaryImplTest, DeletingALooseObjectSaysGoodbyeToItsTransientReactors) {
    struct Case {
        const char* name;
        // A plain function pointer, which the captureless lambdas below convert to. The object is
        // made inside the loop, so a failing row leaves no objects of later rows behind.
        ApiObject* (*make)();
    };
    const Case cases[] = {
        {"a dictionary", [] { return static_cast<ApiObject*>(new ApiDictionary()); }},
        {"a plain object", [] { return static_cast<ApiObject*>(new TestObject()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiObject* loose = c.make();
        ASSERT_NE(nullptr, ObjectImpl(loose));
        // Two reactors, so a goodbye that stopped after the first would be noticed. They are
        // declared outside the object and live until after its deletion.
        GoodbyeReactor first, second;
        ASSERT_EQ(kStatusOk, DbObjectAddReactor(ObjectImpl(loose), &first));
        ASSERT_EQ(kStatusOk, DbObjectAddReactor(ObjectImpl(loose), &second));
        // A persistent entry names an object of a drawing the loose object never joined: it is not relayed.
        ASSERT_EQ(kStatusOk, DbObjectAddPersistentReactor(ObjectImpl(loose), AddObject()));
        delete loose;
        // Just the pointer value is compared; the object behind it is gone. A vector with one
        // element also proves that the goodbye came once.
        EXPECT_EQ(std::vector<ApiObject*>{loose}, first.heard);
        EXPECT_EQ(std::vector<ApiObject*>{loose}, second.heard);
    }

    // Detached from the drawing: the goodbye comes at the detach, and the deletion after it adds none.
    ApiObject* object = Open(AddDictionary());
    GoodbyeReactor reactor;
    ASSERT_EQ(kStatusOk, DbObjectAddReactor(ObjectImpl(object), &reactor));
    // Detaching hands the object back to the test, which deletes it below instead of closing it.
    DbObjectDetach(ObjectImpl(object));
    EXPECT_EQ(1u, reactor.heard.size());
    delete object;
    EXPECT_EQ(1u, reactor.heard.size());
}

TEST_F(DictionaryImplTest, AnErasedObjectLeavesTheDictionaryOpenForNotify) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "B");
    CloseAll();

    // The object stays open until the end of the test, so its close sends no notice in between and
    // ObjectErased can be called by hand.
    ApiObject* object = Open(a);
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    // Open for notify, the mode in which a notice finds the dictionary, and not for write.
    d = OpenDictionary(dictId, kOpenForNotify);
    EXPECT_EQ(kStatusOk, d->ObjectErased(object, 0));  // unerased: nothing to do
    EXPECT_EQ(2u, d->Count());
    EXPECT_EQ(kStatusOk, d->ObjectErased(object, 1));
    // The removal needs to change the dictionary, yet the open mode must be back at notify when
    // the call returns, or the close that follows would not match the open.
    EXPECT_EQ(kOpenModeNotify, d->OpenMode());
    EXPECT_EQ(1u, d->Count());
    EXPECT_EQ(0u, d->Has("A"));
    // "B" keeps number 2 although number 1 is now free.
    EXPECT_EQ(2u, d->Has("B"));
    CloseAll();
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_TRUE(ReactorsOf(a).empty());
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(b));
}

// The erase notice reaches the dictionary in the middle of the object's close; the entry leaves once that
// close is over.
TEST_F(DictionaryImplTest, AnErasedEntryLeavesItsDictionaryOnceTheCloseIsOver) {
    std::vector<ObjectId> ids;
    const ObjectId dictId = DictionaryWith({"A", "B"}, &ids);
    const ObjectId a = ids[0];
    const ObjectId b = ids[1];
    // No outer close is running here, so the queue is emptied before this returns and its size is
    // 0 on the next line.
    SetErased(a, 1);
    EXPECT_EQ(0u, DictionaryRemovalQueueSize());
    EXPECT_EQ(std::vector<std::string>{"B"}, Names(dictId));
    EXPECT_TRUE(ReactorsOf(a).empty());
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(b));
    // A later unerase does not bring it back: the dictionary no longer hears the object.
    SetErased(a, 0);
    EXPECT_EQ(std::vector<std::string>{"B"}, Names(dictId));

    // With the dictionary open for write meanwhile, the removal goes through that open.
    DictionaryImpl* d = OpenDictionary(dictId);
    SetErased(b, 1);
    // Read through the pointer opened before the erase, without closing it first, so the change
    // must have been made in that same open object.
    EXPECT_EQ(0u, d->Count());
    CloseAll();
}

TEST_F(DictionaryImplTest, AnEntryUnerasedBeforeTheQueueRunsStays) {
    std::vector<ObjectId> ids;
    const ObjectId dictId = DictionaryWith({"A", "B"}, &ids);
    const ObjectId a = ids[0];
    const ObjectId b = ids[1];
    // Both erases queue a removal, but "A" is live again when the queue runs at the end of the
    // outer close. Its pair is dropped without touching the entry, while "B" is taken out.
    InsideAClose([&] {
        SetErased(a, 1);
        SetErased(b, 1);
        EXPECT_EQ(2u, DictionaryRemovalQueueSize()) << "nothing runs inside the outer close";
        SetErased(a, 0);
    });
    EXPECT_EQ(0u, DictionaryRemovalQueueSize());
    EXPECT_EQ(std::vector<std::string>{"A"}, Names(dictId));
    // The reactor has to stay too, or a later erase of the object would no longer reach the
    // dictionary.
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(a));
    EXPECT_EQ(0, IsErased(a));
}

TEST_F(DictionaryImplTest, ARemovalWhoseObjectIsOpenElsewhereWaitsForTheNextClose) {
    std::vector<ObjectId> ids;
    const ObjectId dictId = DictionaryWith({"A"}, &ids);
    const ObjectId a = ids[0];
    // Declared outside the action, because the read has to stay open after the outer close ends.
    ApiObject* reader = nullptr;
    InsideAClose([&] {
        SetErased(a, 1);
        reader = Open(a, kOpenForRead);
    });
    // The outer close is over and the queue has been tried, but the object is open for read, so
    // its pair stays queued.
    EXPECT_EQ(1u, DictionaryRemovalQueueSize());
    EXPECT_EQ(std::vector<std::string>{"A"}, Names(dictId))
        << "a read of the dictionary closes: still waiting";
    EXPECT_EQ(1u, DictionaryRemovalQueueSize());
    // This close frees the object and runs the queue again, which now takes the entry out.
    EXPECT_EQ(kStatusOk, ObjectClose(reader));
    EXPECT_EQ(0u, DictionaryRemovalQueueSize());
    EXPECT_TRUE(Names(dictId).empty());
}

// ---- Iterators -----------------------------------------------------------------------------------------

TEST_F(DictionaryIteratorTest, WalksInEitherOrderAndUnregistersPastTheEnd) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    // The insertion order C, A, B differs from the name order, so the two walks give different
    // results.
    const ObjectId c = Put(d, "C");
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "B");
    struct Case {
        int mode;
        std::vector<std::string> names;
        std::vector<ObjectId> ids;
    };
    const Case cases[] = {
        {kDictionaryIterateByNumber, {"C", "A", "B"}, {c, a, b}},
        {kDictionaryIterateByName, {"A", "B", "C"}, {a, b, c}},
    };
    for (const Case& k : cases) {
        DictionaryIterator* it = d->NewIterator(k.mode);
        ASSERT_NE(nullptr, it);
        // The dictionary counts the iterators standing on it. The count of 1 in both rounds shows
        // that the first iterator did not stay registered.
        EXPECT_EQ(1u, d->IteratorCount());
        std::vector<std::string> names;
        std::vector<ObjectId> ids;
        for (; !it->Done(); it->Next()) {
            names.push_back(it->Name());
            // The ids are collected beside the names, so a walk that paired a name with the wrong
            // object would fail.
            ids.push_back(it->Id(nullptr));
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, it->GetObject(kOpenForRead, &object));
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        EXPECT_EQ(k.names, names);
        EXPECT_EQ(k.ids, ids);
        // The count is already 0 before the delete: reaching the end is what unregisters the
        // iterator.
        EXPECT_EQ(0u, d->IteratorCount());
        ApiObject* object = nullptr;
        // Past the end the iterator holds no position: it answers a status, a null name and a null
        // id instead of the last entry.
        EXPECT_EQ(kStatusIteratorNoPosition, it->GetObject(kOpenForRead, &object));
        EXPECT_EQ(nullptr, it->Name());
        EXPECT_EQ(kNullObjectId, it->Id(nullptr));
        // NewIterator gives the iterator to the caller, who deletes it.
        delete it;
    }
    CloseAll();
}

TEST_F(DictionaryIteratorTest, SeekEqualityRemovalAndAnEmptyDictionary) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    DictionaryIterator* empty = d->NewIterator(kDictionaryIterateByNumber);
    ApiObject* object = nullptr;
    EXPECT_EQ(1, empty->Done());
    // On an empty dictionary the status is kStatusIteratorDone, whereas an iterator that walked
    // off the end answers kStatusIteratorNoPosition. Code that tests for the end by status must
    // know both.
    EXPECT_EQ(kStatusIteratorDone, empty->GetObject(kOpenForRead, &object));
    delete empty;
    EXPECT_EQ(0u, d->IteratorCount());

    Put(d, "A");
    const ObjectId b = Put(d, "B");
    Put(d, "C");
    DictionaryIterator* first = d->NewIterator(kDictionaryIterateByName);
    DictionaryIterator* second = d->NewIterator(kDictionaryIterateByName);
    // Two new iterators in the same mode stand on the same entry, "A", and count as equal until
    // one moves.
    EXPECT_EQ(1, first->Equal(second));
    EXPECT_EQ(1, second->Seek(b));
    EXPECT_EQ(0, first->Equal(second));
    EXPECT_STREQ("B", second->Name());
    // Seeking an object that the dictionary does not hold answers 0 and leaves the iterator at its
    // end, not at its former entry.
    EXPECT_EQ(0, first->Seek(AddObject()));
    EXPECT_EQ(1, first->Done());

    // Removing the entry an iterator stands on moves it on.
    EXPECT_EQ(kStatusOk, d->Remove("B"));
    // "B" was the current entry; the next in name order is "C". Without this step the iterator
    // would stand on an entry that is gone.
    EXPECT_STREQ("C", second->Name());
    delete first;
    delete second;
    EXPECT_EQ(0u, d->IteratorCount());
    CloseAll();
}

TEST_F(DictionaryIteratorTest, AnIteratorOutlivesItsDictionary) {
    // Made with new and not added to a database, so the test deletes it itself.
    auto* dictionary = new ApiDictionary();
    DictionaryImpl* d = DictionaryImplOf(dictionary);
    ASSERT_NE(nullptr, d);
    // Without a database of its own a dictionary cannot take an object that has none.
    auto* loose = new TestObject();
    EXPECT_EQ(kStatusNoDatabase, d->SetAt("A", loose, nullptr));
    // The refused object was not taken over, so it still belongs to the test.
    delete loose;
    DictionaryIterator* it = d->NewIterator(kDictionaryIterateByName);
    // The iterator is still registered at this point. Afterwards it must act as finished and
    // refuse to seek without reaching for the deleted dictionary, and deleting it must still work.
    delete dictionary;
    EXPECT_EQ(1, it->Done());
    EXPECT_EQ(0, it->Seek(kNullObjectId));
    delete it;
}

// ---- Filing --------------------------------------------------------------------------------------------

TEST_F(DictionaryImplFilingTest, BinaryRoundTripKeepsNamesIdsAndNumbers) {
    DictionaryImpl* source = OpenDictionary(AddDictionary());
    Put(source, "ONE");
    Put(source, "*");
    Put(source, "three");
    EXPECT_EQ(kStatusOk, source->Remove("ONE"));  // a gap: numbers close up on reading
    Put(source, "FOUR");
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, source->WriteBinary(&filer));

    DictionaryImpl* target = OpenDictionary(AddDictionary());
    // The target starts with four entries, one more than will be read. A read that merely
    // overwrote by number would leave the fourth behind and fail the count of 3.
    Put(target, "OLD1");
    Put(target, "OLD2");
    Put(target, "OLD3");
    Put(target, "OLD4");
    // The same filer is read from the start after being written.
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ASSERT_EQ(kStatusOk, target->ReadBinary(&filer));
    std::vector<Entry> expected = Entries(source);
    // The file does not carry the gap left by "ONE", so the names and ids are expected in the same
    // order but numbered 1, 2, 3.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i].number = static_cast<std::uint32_t>(i + 1);
    EXPECT_EQ(expected, Entries(target));
    EXPECT_EQ(3u, target->Count());
    CloseAll();
}

TEST_F(DictionaryImplFilingTest, DamagedBinaryEntriesFailWithAStatus) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    const ObjectId id = AddObject();
    struct Case {
        const char* what;
        // Written to the data as it stands, whether or not it agrees with the number of names that
        // follow.
        std::int32_t count;
        std::vector<const char*> names;
        int status;
        // Number of entries in the dictionary after the failed read.
        std::uint32_t kept;
    };
    // The rows share one dictionary, and their order matters. The first keeps "GOOD" and stops at
    // the bad name: 1. The second reads both entries and fails on the third: 2. The negative count
    // is refused before the old contents are dropped, so the 2 entries of the row before are still
    // there.
    const Case cases[] = {
        {"invalid name", 2, {"GOOD", "BAD|NAME"}, kStatusInvalidName, 1},
        {"count beyond the data (the read past it fails)", 3, {"GOOD", "ALSO"}, kStatusIoError, 2},
        {"negative count", -1, {}, kStatusValueOutOfRange, 2},
    };
    for (const Case& c : cases) {
        MemoryFiler filer;
        // ReadBinary expects the object header ahead of the count, so the damaged data begins with
        // a proper one and the failure comes from the entries alone.
        ASSERT_EQ(kStatusOk, DbObjectWriteHeader(d, &filer));
        filer.WriteInt32(c.count);
        for (const char* name : c.names) {
            filer.WriteString(name);
            filer.WriteSoftOwnerId(id);
        }
        ASSERT_EQ(kStatusOk, filer.Rewind());
        EXPECT_EQ(c.status, d->ReadBinary(&filer)) << c.what;
        EXPECT_EQ(c.kept, d->Count()) << c.what;
    }
    CloseAll();
}

TEST_F(DictionaryImplFilingTest, GroupCodesListEntriesInNameOrderWithoutProxiesOrErasedObjects) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    // Added as Z, m, PROXY, GONE, A, so number order and name order differ. The lower-case "m"
    // shows that the sorting is case-blind: by byte value it would come after "Z".
    const ObjectId z = Put(d, "Z");
    const ObjectId m = Put(d, "m");
    ApiObject* proxy = Open(AddObject(true));
    EXPECT_EQ(kStatusOk, d->SetAt("PROXY", proxy, nullptr));
    EXPECT_EQ(kStatusOk, ObjectClose(proxy));
    const ObjectId gone = Put(d, "GONE");
    const ObjectId a = Put(d, "A");
    // Erased without telling the dictionary (which would take the entry out): the entry stays and its
    // object cannot be opened.
    ApiObject* erased = Open(gone);
    // Must come before the erase. While the dictionary is a reactor of the object, the erase
    // notice would remove the entry and there would be nothing left to skip.
    DbObjectRemovePersistentReactor(ObjectImpl(erased), dictId);
    ASSERT_EQ(kStatusOk, DbObjectErase(erased, 1));
    EXPECT_EQ(kStatusOk, ObjectClose(erased));

    RecordingFiler filer;
    ASSERT_EQ(kStatusOk, d->WriteGroupCodes(&filer));
    // Each written entry is a pair, code 3 with the name and then code 350 with the id, in name
    // order. "PROXY" and "GONE" are missing from the output.
    const std::vector<Item> expected = {
        {kGroupCodeSubclass, kDictionarySubclassMarker},
        {3, "A"},
        {350, "", a},
        {3, "m"},
        {350, "", m},
        {3, "Z"},
        {350, "", z},
    };
    EXPECT_EQ(expected, filer.Own());
    ASSERT_FALSE(filer.items.empty());
    EXPECT_EQ(kGroupCodeRecordType, filer.items.front().code);
    // Leaving entries out concerns the output alone; the dictionary still holds five.
    EXPECT_EQ(5u, d->Count());  // kept in memory
    CloseAll();
}

TEST_F(DictionaryImplFilingTest, GroupCodesReadBackIntoAnEqualDictionary) {
    DictionaryImpl* source = OpenDictionary(AddDictionary());
    // Numbers 1, 2 and 3 go to "B", "*D2" and "a", which is not their name order, so the
    // renumbering on reading becomes visible.
    Put(source, "B");
    Put(source, "*");
    Put(source, "a");
    // Through the object frames, as the interchange file writes and reads objects.
    RecordingFiler writer;
    ASSERT_EQ(kStatusOk, DbObjectWriteCodes(source, &writer, nullptr, 0));
    // What follows the object in the stream stays for the next reader.
    std::vector<Item> stream;
    for (const Item& item : writer.items) {
        // The record type and handle items of the frame are left out of the stream. The recorder
        // did not keep the handle's value in the first place.
        if (item.code != kGroupCodeRecordType && item.code != kGroupCodeHandle) stream.push_back(item);
    }
    stream.push_back({kGroupCodeRecordType, "NEXT"});

    DictionaryImpl* target = OpenDictionary(AddDictionary());
    ItemFiler reader(stream);
    ASSERT_EQ(kStatusOk, DbObjectReadCodes(target, &reader));
    // The reader stopped at the "NEXT" item appended above instead of reading into the following
    // object.
    EXPECT_EQ(1, reader.AtObjectEnd());
    // Read in name order: the numbers follow the names.
    EXPECT_EQ((std::vector<Entry>{{1, "*D2", Entries(source)[1].id},
                                  {2, "a", Entries(source)[2].id},
                                  {3, "B", Entries(source)[0].id}}),
              Entries(target));
    // Looks up each name read back in the source, so the pairing of name and id is checked without
    // relying on entry numbers, which differ between the two dictionaries.
    for (std::uint32_t i = 1; i <= 3; ++i) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, source->GetIdAt(target->NameAt(i), &id));
        EXPECT_EQ(id, Entries(target)[i - 1].id);
    }
    CloseAll();
}

TEST_F(DictionaryImplFilingTest, GroupCodeReadingStopsAtBrokenPairsAndItemListsPassTheEntries) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    const ObjectId id = AddObject();
    // The reader looks for this item before the entries; a row without it ends in
    // kStatusNoSubclassMarker.
    const Item marker{kGroupCodeSubclass, kDictionarySubclassMarker};
    struct Case {
        const char* what;
        FilerKind kind;
        std::vector<Item> items;
        int status;
        std::vector<std::string> names;
    };
    // A failure keeps the pairs completed before it: "FIRST" stays although "SECOND" is followed
    // by 330 instead of 350, and "OK" stays although "NO?" is refused. In the last row the filer
    // kind changes the outcome: the same sort of entries is read past up to "NEXT", with a good
    // status and nothing stored.
    const Case cases[] = {
        {"3 without 350",
         kFilerKindFile,
         {marker, {3, "FIRST"}, {350, "", id}, {3, "SECOND"}, {330, "", id}},
         kStatusUnexpectedGroupCode,
         {"FIRST"}},
        {"invalid name",
         kFilerKindFile,
         {marker, {3, "OK"}, {350, "", id}, {3, "NO?"}, {350, "", id}},
         kStatusInvalidName,
         {"OK"}},
        {"missing marker",
         kFilerKindFile,
         {{kGroupCodeSubclass, "Other"}, {3, "X"}, {350, "", id}},
         kStatusNoSubclassMarker,
         {}},
        {"item list",
         kFilerKindGroupCode,
         {marker, {3, "X"}, {350, "", id}, {3, "Y"}, {350, "", id}, {kGroupCodeRecordType, "NEXT"}},
         kStatusOk,
         {}},
    };
    for (const Case& c : cases) {
        ItemFiler filer(c.items, c.kind);
        EXPECT_EQ(c.status, d->ReadGroupCodes(&filer)) << c.what;
        std::vector<std::string> names;
        for (const Entry& e : Entries(d)) names.push_back(e.name);
        EXPECT_EQ(c.names, names) << c.what;
        if (c.status == kStatusOk) {
            // Checked for the successful row: the entries must have been consumed, not left for
            // the next reader to trip over.
            EXPECT_EQ(1, filer.AtObjectEnd()) << "entries left over";
        }
        DictionaryImplFixture::CloseAll();
        // A new dictionary for the next row, so names kept from one row cannot appear in another.
        d = OpenDictionary(AddDictionary());
    }
    CloseAll();
}

TEST_F(DictionaryImplFilingTest, AFilerOfAnotherKindIsAnInternalError) {
    DictionaryImpl* d = OpenDictionary(AddDictionary());
    // The items are well formed, so the filer kind is the sole reason for the failure.
    ItemFiler filer({{kGroupCodeSubclass, kDictionarySubclassMarker}}, kFilerKindMemory);
    // Runs in a child process that must end with code 1. The dictionary in this process is
    // untouched and can be closed as usual.
    EXPECT_EXIT(d->ReadGroupCodes(&filer), testing::ExitedWithCode(1), "");
    CloseAll();
}

// ---- Undo ----------------------------------------------------------------------------------------------

class DictionaryImplUndoTest : public DictionaryImplFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, because it creates the database that takes the recorder.
        DictionaryImplFixture::SetUp();
        db_->SetUndoRecorder(&recorder_);
    }
    void TearDown() override {
        // The recorder is a member of this test, so the database is made to let go of it before
        // the base fixture deletes the database.
        db_->SetUndoRecorder(nullptr);
        DictionaryImplFixture::TearDown();
    }
    // Replays the last snapshot captured for the dictionary into it.
    int Replay(ObjectId id) {
        // Indexing the map adds an empty list for an unknown id, so asking is harmless. The second
        // test is needed because EXPECT does not leave the function, and back() on an empty vector
        // is undefined.
        EXPECT_FALSE(g_snapshots[id].empty());
        if (g_snapshots[id].empty()) return -1;
        // Copied and popped before the replay: if the replay itself appends a snapshot for this
        // object, that one is not popped by mistake.
        const std::vector<std::uint8_t> bytes = g_snapshots[id].back();
        g_snapshots[id].pop_back();
        UndoSnapshotFiler filer;
        filer.WriteBytes(bytes.data(), bytes.size());
        // The filer is built by hand here, so the id of the object has to be given to it beside
        // the bytes.
        filer.SetSnapshotId(id);
        EXPECT_EQ(kStatusOk, filer.Rewind());
        ApiObject* object = Open(id);
        const int status = DbObjectUndoReplay(ObjectImpl(object), &filer);
        // A replay can leave the object closed already, and then a second close must not be made.
        if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) {
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return status;
    }
    // Undoes every snapshot appended since the mark, newest first, as the undo command replays its log.
    void UndoSince(std::size_t mark) {
        // The mark is the size of g_log noted before the change to undo; a mark beyond the log
        // would make the range below invalid.
        ASSERT_LE(mark, g_log.size());
        // The records are copied out first, because a replay may append to g_log and so invalidate
        // iterators into it.
        const std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> records(g_log.begin() + mark,
                                                                                  g_log.end());
        g_log.resize(mark);
        // Newest first, since a record describes the state just before its own change and fits
        // only after the later changes are undone.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            UndoSnapshotFiler filer;
            filer.WriteBytes(it->second.data(), it->second.size());
            filer.SetSnapshotId(it->first);
            ASSERT_EQ(kStatusOk, filer.Rewind());
            ApiObject* object = Open(it->first);
            DbObjectUndoReplay(ObjectImpl(object), &filer);
            if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) {
                EXPECT_EQ(kStatusOk, ObjectClose(object));
            }
        }
    }
    // The database gets just its address. The snapshots themselves arrive through the append hook
    // and not through this object.
    ObjectBase recorder_;
};

TEST_F(DictionaryImplUndoTest, UndoOfAnAdditionRemovesTheEntry) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    Put(d, "KEEP");
    CloseAll();
    // Forgets the records of the set-up, so the replay below can only find one from the second
    // open.
    g_snapshots.clear();

    d = OpenDictionary(dictId);
    const ObjectId added = Put(d, "NEW");
    const ObjectId anonymous = Put(d, "*");
    CloseAll();
    // Both additions were made in one open of the dictionary, and replaying its one latest
    // snapshot takes both out.
    ASSERT_EQ(kStatusOk, Replay(dictId));

    d = OpenDictionary(dictId, kOpenForRead);
    EXPECT_EQ(1u, d->Count());
    EXPECT_EQ(0u, d->Has("NEW"));
    // The anonymous entry was the third one, so its generated name was "*D3".
    EXPECT_EQ(0u, d->Has("*D3"));
    EXPECT_EQ(1u, d->Has("KEEP"));
    CloseAll();
    // The undo must cut the link from the objects as well, not just drop the names from the
    // dictionary.
    EXPECT_TRUE(ReactorsOf(added).empty());
    EXPECT_TRUE(ReactorsOf(anonymous).empty());
}

TEST_F(DictionaryImplUndoTest, UndoOfARemovalPutsTheEntryBackWithTheSameId) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "B");
    CloseAll();
    g_snapshots.clear();

    d = OpenDictionary(dictId);
    // A removal and a rename in the same open, so one replay has to reverse two different kinds of
    // change.
    ASSERT_EQ(kStatusOk, d->Remove("A"));
    ASSERT_EQ(kStatusOk, d->Rename("B", "C"));
    CloseAll();
    ASSERT_EQ(kStatusOk, Replay(dictId));

    d = OpenDictionary(dictId, kOpenForRead);
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAt("A", &id));
    EXPECT_EQ(a, id);
    EXPECT_EQ(kStatusOk, d->GetIdAt("B", &id));
    EXPECT_EQ(b, id);
    EXPECT_EQ(0u, d->Has("C"));
    CloseAll();
    // The removal had taken the dictionary off the object's reactor list; putting the entry back
    // has to restore that link as well as the id.
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(a));
    EXPECT_EQ(dictId, OwnerOf(a));
}

TEST_F(DictionaryImplUndoTest, AFullSnapshotBringsTheEntriesBackAndLaterRecordsGoFirst) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    const ObjectId a = Put(d, "A");
    const ObjectId b = Put(d, "B");
    CloseAll();
    g_snapshots.clear();

    d = OpenDictionary(dictId);
    ASSERT_EQ(kStatusOk, d->RenameAtNumber(1, "Z"));  // a full snapshot of the entries before
    ASSERT_EQ(kStatusOk, d->Remove("B"));             // a partial record after it
    Put(d, "NEW");
    CloseAll();
    // The one snapshot covers the full image and the records that follow it. Undoing the later
    // records first takes "NEW" out and puts "B" back, and the full image then gives entry 1 its
    // old name.
    ASSERT_EQ(kStatusOk, Replay(dictId));

    d = OpenDictionary(dictId, kOpenForRead);
    // Comparing whole entries proves that the old numbers came back along with the names and ids.
    EXPECT_EQ((std::vector<Entry>{{1, "A", a}, {2, "B", b}}), Entries(d));
    CloseAll();
}

TEST_F(DictionaryImplUndoTest, UndoOfAnEraseBringsTheEntryBackAndAnotherEraseTakesItOutAgain) {
    std::vector<ObjectId> ids;
    const ObjectId dictId = DictionaryWith({"A", "B"}, &ids);
    const ObjectId a = ids[0];
    // Marks the end of the set-up records, so the undo reverses the erase and what followed from
    // it, and not the creation of the dictionary.
    const std::size_t mark = g_log.size();
    SetErased(a, 1);
    EXPECT_EQ(std::vector<std::string>{"B"}, Names(dictId));

    // The erase changed two objects, the erased one and the dictionary that dropped its entry.
    // Replaying the log in reverse restores both, which replaying one object's snapshot would not.
    UndoSince(mark);
    EXPECT_EQ(0u, DictionaryRemovalQueueSize());
    EXPECT_EQ(0, IsErased(a));
    DictionaryImpl* d = OpenDictionary(dictId, kOpenForRead);
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, d->GetIdAt("A", &id));
    EXPECT_EQ(a, id);
    CloseAll();
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(a));
    EXPECT_EQ(dictId, OwnerOf(a));

    // Shows that the restored reactor works: the second erase reaches the dictionary and removes
    // the entry as the first did.
    SetErased(a, 1);
    EXPECT_EQ(std::vector<std::string>{"B"}, Names(dictId));
}

// An erase undone before the queue ran: the waiting removal finds the object live and leaves the entry.
TEST_F(DictionaryImplUndoTest, AnEraseUndoneBeforeTheQueueRunsKeepsTheEntry) {
    std::vector<ObjectId> ids;
    const ObjectId dictId = DictionaryWith({"A"}, &ids);
    const ObjectId a = ids[0];
    InsideAClose([&] {
        // Taken inside the action, so records logged earlier for the outer object are not replayed
        // with the rest.
        const std::size_t mark = g_log.size();
        SetErased(a, 1);
        EXPECT_EQ(1u, DictionaryRemovalQueueSize());
        // Runs while the outer close is still in progress, so the queued removal has not been
        // carried out and the entry is still in the dictionary.
        UndoSince(mark);
        EXPECT_EQ(1u, DictionaryRemovalQueueSize()) << "the pair survives the replay";
    });
    EXPECT_EQ(0u, DictionaryRemovalQueueSize());
    EXPECT_EQ(0, IsErased(a));
    EXPECT_EQ(std::vector<std::string>{"A"}, Names(dictId));
    // The waiting pair was dropped without cutting the link, so a later erase can still be heard.
    EXPECT_EQ(std::vector<ObjectId>{dictId}, ReactorsOf(a));
}

TEST_F(DictionaryImplUndoTest, NoRecordIsLeftByARefusedAddition) {
    const ObjectId dictId = AddDictionary();
    DictionaryImpl* d = OpenDictionary(dictId);
    Put(d, "A");
    CloseAll();
    // The records of the valid addition must go, or the final check would find them.
    g_snapshots.clear();
    d = OpenDictionary(dictId);
    ApiObject* object = Open(AddObject());
    // The name is refused before anything is recorded, so closing the dictionary has nothing to
    // append to the undo log.
    EXPECT_EQ(kStatusInvalidName, d->SetAt("B|C", object, nullptr));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    CloseAll();
    EXPECT_TRUE(g_snapshots[dictId].empty());
}

}  // namespace
}  // namespace dictionary_impl_test
}  // namespace drafter
