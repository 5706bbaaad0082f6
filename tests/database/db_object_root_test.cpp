// Tests of the root object operations: the group-code header and frame, the open-mode changes, the
// extension dictionary, persistent reactors, extended data and its flags, copies and id translation, the
// bridge to the command layer's entity record and the slot array helpers.
#include "database/core/db_object_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace db_object_root_test {
namespace {

using testing::ExitedWithCode;

// ---- Group items: written, recorded, served -------------------------------------------------------------

struct Item {
    // Decides which other field ServingFiler hands out: the text for a text code, the id for the
    // pointer and owner codes, and the low 32 bits of the id for the remaining kinds.
    std::int16_t code;
    std::string text;
    ObjectId id = kNullObjectId;
    // Filled only when a filer records a handle write. ServingFiler does not look at it, so a
    // recorded handle has to pass through AsRead before it can be served.
    Handle64 handle{};

    // Compares all four fields, the handle by its two halves. An item built by Text or Id keeps
    // the defaults in the fields it does not set, so it equals a recorded item only if the writer
    // left those alone too.
    bool operator==(const Item& other) const {
        return code == other.code && text == other.text && id == other.id && handle.low == other.handle.low &&
               handle.high == other.handle.high;
    }
};

Item Text(std::int16_t code, const char* text) {
    return Item{code, text};
}
Item Id(std::int16_t code, ObjectId id) {
    Item item{code, ""};
    item.id = id;
    return item;
}

// Drops the values and keeps the order, so a whole stream can be checked against a plain list such
// as {0, 5, 102, 330, 102}.
std::vector<std::int16_t> Codes(const std::vector<Item>& items) {
    std::vector<std::int16_t> codes;
    for (const Item& item : items) codes.push_back(item.code);
    return codes;
}

// Records the group writes.
class RecordingFiler : public FilerStub {
public:
    // A null text is recorded as an empty one, because a std::string cannot be built from a null
    // pointer. The answer is the filer's own Status(), as in the other two writes, so an error
    // already pending on the filer reaches the writer.
    int WriteGroupText(std::int16_t code, const char* text) override {
        items.push_back(Text(code, text ? text : ""));
        return Status();
    }
    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        items.push_back(Id(code, *id));
        return Status();
    }
    // Keeps the handle in binary form with an empty text. A reader expects hexadecimal text
    // instead, and AsRead makes that change.
    int WriteGroupHandle(std::int16_t code, const Handle64* handle) override {
        Item item{code, ""};
        item.handle = *handle;
        items.push_back(item);
        return Status();
    }
    std::vector<Item> items;
};

// Copies the terminator as well: "2A" takes three bytes. The storage comes from MemAlloc and goes
// to the caller, who here puts it into the filer's current item.
char* OwnedCopy(const std::string& text) {
    auto* copy = static_cast<char*>(MemAlloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Serves items as a group-code item source does; the filer kind can be chosen.
class ServingFiler : public GroupCodeFiler {
public:
    // The kind matters to the code under test: a group-code filer skips what an object leaves
    // unread and ignores the extension dictionary group, while kFilerKindMemory gets the strict
    // behaviour. Tests of those two rules pass the kind explicitly.
    explicit ServingFiler(std::vector<Item> items, FilerKind kind = kFilerKindGroupCode)
        : items_(std::move(items)), kind_(kind) {}
    FilerKind Kind() const override { return kind_; }
    // Answers 1 when the current item is ready and 0 at the end of the list. The value member to
    // fill follows from the kind of the code, so an Item must carry its value in the field that
    // fits its code.
    int FetchRawItem() override {
        // A pushed-back item is delivered again without touching next_ or the current item.
        // Consumed() therefore counts each item once, however often it is read.
        if (ConsumePushBack()) return 1;
        if (next_ >= items_.size()) return 0;
        const Item& item = items_[next_++];
        TypedValueNode* current = CurrentItem();
        current->item.code = item.code;
        // The whole value is cleared before one member is set, so the bytes which that member does
        // not cover keep nothing of the item before.
        std::memset(&current->item.value, 0, sizeof current->item.value);
        switch (GroupCodeValueKind(item.code)) {
            case kGroupKindText:
                current->item.value.text = OwnedCopy(item.text);
                break;
            case kGroupKindSoftPointer:
            case kGroupKindHardPointer:
            case kGroupKindSoftOwner:
            case kGroupKindHardOwner:
                current->item.value.id = item.id;
                break;
            default:
                current->item.value.int32 = static_cast<std::int32_t>(item.id);
                break;
        }
        return 1;
    }
    // Number of list items fetched so far. Tests use it to see where a read stopped: 2 of 3 means
    // that the third item was never asked for.
    std::size_t Consumed() const { return next_; }

private:
    std::vector<Item> items_;
    std::size_t next_ = 0;
    FilerKind kind_;
};

// The items a header write gives, as the reader gets them back (handles as hexadecimal text).
std::vector<Item> AsRead(const std::vector<Item>& written) {
    std::vector<Item> items;
    for (const Item& item : written) {
        // The written form holds these handles in Item::handle, which ServingFiler would serve as
        // an empty text. The hexadecimal text is built in a local buffer, and Text copies it into
        // a std::string before the buffer goes out of scope.
        if (item.code == kGroupCodeHandle || item.code == kGroupCodeRecordHandle) {
            char hex[kHandleHexSize];
            items.push_back(Text(item.code, Handle64ToHex(item.handle, hex)));
        } else {
            items.push_back(item);
        }
    }
    return items;
}

// ---- Test classes ---------------------------------------------------------------------------------------

ClassDescriptor* g_rootObjectDesc = nullptr;
// Like its two neighbours, filled by ClassRegisterInto in the fixture's SetUp and returned by the
// ClassDesc() of the matching class. The test classes can therefore be used only after the
// registration has run.
ClassDescriptor* g_rootTableDesc = nullptr;
ClassDescriptor* g_rootEntityDesc = nullptr;

// The status RootObject::OpenNotify gives to a write open. Zero lets the open through; a test that
// sets another value must put it back before it needs the next write open.
int g_openVeto = 0;
// While nonzero, each OpenNotify of a RootObject appends to g_pinnedAtOpen whether the object was
// pinned at that moment. The upgrade test uses this to look at a pin that is gone again once the
// call returns.
int g_recordPin = 0;
std::vector<int> g_pinnedAtOpen;

class RootObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_rootObjectDesc; }
    // Serves as probe and as veto. The pin state is recorded first, for every mode, so a refused
    // open is recorded too. The veto applies to kOpenForWrite alone, and reads and notify opens
    // are not refused here.
    int OpenNotify(int mode) override {
        if (g_recordPin) {
            ObjectId id = kNullObjectId;
            DbObjectGetId(this, &id);
            g_pinnedAtOpen.push_back(ObjectIsPinned(id));
        }
        return mode == kOpenForWrite ? g_openVeto : 0;
    }
};

// An object whose class derives (by its descriptor) from the symbol-table class.
class RootTable : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_rootTableDesc; }
};

// Needed for the one header case in which an entity must ignore a reactor group that a plain
// object would take.
class RootEntity : public ApiEntity {
public:
    ClassDescriptor* ClassDesc() const override { return g_rootEntityDesc; }
};

// The maker handed to the registration of RootObject's class. The table and entity classes are
// registered with a null maker, so tests create those with new.
ObjectBase* MakeRootObject() {
    return new RootObject();
}

// An implementation whose own group-code read takes one item only.
class PartialReadImpl : public DbObjectImpl {
public:
    explicit PartialReadImpl(ApiObject* object) : DbObjectImpl(object) {}
    // Takes a single item whatever the stream holds and passes on the status of that read. With
    // three items two are left, which is the situation DbObjectReadCodes has to report.
    int ReadGroupCodes(FilerStub* filer) override {
        TypedValueNode item{};
        return filer->ReadNext(&item);
    }
};

// Marks one implementation, by its address, as belonging to class 69. Tests reset it when they are
// done with the object, since a pointer left behind could match a later object at the same
// address.
const DbObjectImpl* g_class69Object = nullptr;
// Installed as the ownClassNumber hook. The object in g_class69Object gets the number that makes
// its header use code 105 for the handle; every other object gets 0 and uses code 5.
int OwnClassNumber(const DbObjectImpl* impl) {
    return impl == g_class69Object ? kClassNumberRecordHandle105 : 0;
}
const char* TableName(const DbObjectImpl*) {
    return "TEST_TABLE";
}

// Builds the registry, the services, the object model, three test classes and an empty database
// anew for each test, and takes them down again afterwards. Globals that steer the test classes
// are reset in SetUp, so a test that stopped halfway leaves no veto or pin recording to the next
// one.
class DbObjectRootFixture : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The registry comes first, then the services and the object model, and only then classes
        // and database. An ASSERT that fails in SetUp keeps the test body from running on a
        // half-built system.
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassRegisterInto(&g_rootObjectDesc, "DbRootTestObject", "ApiObject", 0, &MakeRootObject, "ROOT_TEST",
                          "TestApp");
        ClassRegisterInto(&g_rootTableDesc, "DbRootTestTable", "ApiSymbolTable", 0, nullptr, "ROOT_TABLE",
                          "TestApp");
        ClassRegisterInto(&g_rootEntityDesc, "DbRootTestEntity", "ApiEntity", 0, nullptr, "ROOT_ENTITY",
                          "TestApp");
        // Runs after the three registrations, which give their parent classes by name only, and
        // before the database and the first test objects are made.
        ClassResolveAll();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        // Starts from a default set of hooks and fills in two. The extended-data, application and
        // legacy hooks stay unset, so a test that needs them has to add them itself.
        DbObjectRootHooks hooks;
        hooks.ownClassNumber = &OwnClassNumber;
        hooks.tableName = &TableName;
        DbObjectRootSetHooks(hooks);
        g_class69Object = nullptr;
        g_openVeto = 0;
        g_recordPin = 0;
        g_pinnedAtOpen.clear();
    }
    // Runs roughly backwards through SetUp. The database goes while the object model and the
    // services still exist, because its objects are destroyed with it; the current-database
    // pointer is then cleared so that it does not refer to the deleted one. The two pools go last,
    // after everything that could still hold memory from them.
    void TearDown() override {
        DbObjectRootSetHooks(DbObjectRootHooks{});
        delete database_;
        CurrentDatabaseWrapperSet(nullptr);
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // An object added to the database, still open for write as new objects are.
    template <typename T>
    T* Added(ObjectId* outId = nullptr) {
        // The object is handed to the database, and the tests do not delete what they get from
        // here. The check is an EXPECT because a fatal gtest assertion cannot be used in a
        // function that returns a value.
        auto* object = new T();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        if (outId) *outId = id;
        return object;
    }
    // An added object, closed.
    template <typename T>
    ObjectId AddedClosed() {
        // Gives back the id alone. A new object is open for write, so without this close a later
        // ObjectOpen on the id would meet the creator's open instead of a closed object.
        ObjectId id = kNullObjectId;
        T* object = Added<T>(&id);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }
    // The id of a node that holds no object: an open answers 81.
    ObjectId DeadId(std::uint64_t handle) {
        // The handle must be one that no added object has, such as 0x7777 in the header test;
        // otherwise the id would name a live object and the case would lose its meaning.
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(db_, &node, 1, Handle64FromU64(handle)));
        return ObjectIdFromNode(node);
    }
    // Lists the ids in the order of the reactor list. Transient reactors answer kNullObjectId and
    // are left out, and an object without a list gives an empty vector, so a test can compare the
    // result without caring which of the two it has.
    static std::vector<ObjectId> PersistentIds(const DbObjectImpl* impl) {
        std::vector<ObjectId> ids;
        const ObjectReactorList* list = DbObjectGetReactorList(impl);
        for (int i = 0; list && i < list->Count(); ++i) {
            if (list->At(i)->PersistentReactorId() != kNullObjectId)
                ids.push_back(list->At(i)->PersistentReactorId());
        }
        return ids;
    }

    // Owned by the fixture and deleted in TearDown. db_ is obtained from it and must not be used
    // after that.
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
};

// ---- The group-code header ------------------------------------------------------------------------------

using DbObjectRootHeaderCodesTest = DbObjectRootFixture;

// The expected codes read as follows: 0 is the record name, 2 the table name, 5 or 105 the handle,
// and each group is 102, its 330 ids, then 102. The dictionary group comes before the reactor
// group. A dead reactor is not written, and if no live one is left the whole group is dropped, so
// {dead} gives only {0, 5}.
TEST_F(DbObjectRootHeaderCodesTest, WriteGivesTheCodeSequenceOfTheObject) {
    const ObjectId dictionary = AddedClosed<RootObject>();
    const ObjectId live = AddedClosed<RootObject>();
    const ObjectId dead = DeadId(0x7777);

    struct Case {
        const char* name;
        int kind;  // 0 object, 1 table, 2 class 69
        bool extDict;
        std::vector<ObjectId> reactors;
        std::vector<std::int16_t> codes;
    };
    const std::vector<Case> cases = {
        {"plain", 0, false, {}, {0, 5}},
        {"extension dictionary, no reactors", 0, true, {}, {0, 5, 102, 330, 102}},
        {"live and dead reactor", 0, false, {live, dead}, {0, 5, 102, 330, 102}},
        {"only a dead reactor", 0, false, {dead}, {0, 5}},
        {"both groups", 0, true, {dead, live}, {0, 5, 102, 330, 102, 102, 330, 102}},
        {"symbol table", 1, false, {}, {0, 2, 5}},
        {"class 69", 2, false, {}, {0, 105}},
    };
    for (const Case& c : cases) {
        ApiObject* object = c.kind == 1 ? static_cast<ApiObject*>(Added<RootTable>()) : Added<RootObject>();
        DbObjectImpl* impl = object->Impl();
        // Has to be set before the write, because the header code asks the hook for this object's
        // class number and picks 105 or 5 by it.
        if (c.kind == 2) g_class69Object = impl;
        if (c.extDict) {
            ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(impl, dictionary));
        }
        for (ObjectId id : c.reactors) ASSERT_EQ(kStatusOk, impl->AddPersistentReactor(id));
        RecordingFiler filer;
        ASSERT_EQ(kStatusOk, DbObjectWriteHeaderCodes(impl, &filer)) << c.name;
        EXPECT_EQ(c.codes, Codes(filer.items)) << c.name;
        g_class69Object = nullptr;

        // The values: record name, table name, handle, the groups' texts and ids.
        const std::string record = c.kind == 1 ? "ROOT_TABLE" : "ROOT_TEST";
        EXPECT_EQ(record, filer.items[0].text) << c.name;
        Handle64 handle{};
        impl->ObjectHandle(&handle);
        // Index of the handle item. A symbol table writes its table name between record name and
        // handle, which moves the handle from 1 to 2.
        const std::size_t at = c.kind == 1 ? 2 : 1;
        EXPECT_EQ(handle.low, filer.items[at].handle.low) << c.name;
        if (c.kind == 1) {
            EXPECT_EQ("TEST_TABLE", filer.items[1].text);
        }
        std::size_t i = at + 1;
        if (c.extDict) {
            EXPECT_EQ(Text(102, kExtDictGroupOpenText), filer.items[i]);
            EXPECT_EQ(Id(330, dictionary), filer.items[i + 1]);
            EXPECT_EQ(Text(102, kGroupCloseText), filer.items[i + 2]);
            i += 3;
        }
        // Whatever is left must be the reactor group with the live id alone. For "both groups" the
        // handle is item 1, the dictionary group takes items 2 to 4, and i arrives here as 5,
        // which leaves items 5 to 7 of 8.
        if (i < filer.items.size()) {
            EXPECT_EQ(Text(102, kReactorGroupOpenText), filer.items[i]) << c.name;
            EXPECT_EQ(Id(330, live), filer.items[i + 1]) << c.name;
            EXPECT_EQ(Text(102, kGroupCloseText), filer.items[i + 2]) << c.name;
        }
    }
}

// Round trip: the items one object writes are converted to the form a reader gets and read into a
// second object, which must end with the same dictionary and the same reactors in the same order.
TEST_F(DbObjectRootHeaderCodesTest, WrittenHeaderReadsBackIntoAnotherObject) {
    const ObjectId dictionary = AddedClosed<RootObject>();
    const ObjectId first = AddedClosed<RootObject>();
    const ObjectId second = AddedClosed<RootObject>();
    RootObject* source = Added<RootObject>();
    ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(source->Impl(), dictionary));
    ASSERT_EQ(kStatusOk, source->Impl()->AddPersistentReactor(first));
    ASSERT_EQ(kStatusOk, source->Impl()->AddPersistentReactor(second));
    RecordingFiler recorded;
    ASSERT_EQ(kStatusOk, DbObjectWriteHeaderCodes(source->Impl(), &recorded));

    RootObject* target = Added<RootObject>();
    ASSERT_EQ(kStatusOk, target->Impl()->AddPersistentReactor(dictionary));  // replaced by the read
    // The kind is given because a group-code filer, the default, would make the read ignore the
    // dictionary group.
    ServingFiler filer(AsRead(recorded.items), kFilerKindMemory);
    ASSERT_EQ(kStatusOk, DbObjectReadHeaderCodes(target->Impl(), &filer));
    EXPECT_EQ(dictionary, DbObjectGetExtDictId(target->Impl()));
    EXPECT_EQ((std::vector<ObjectId>{first, second}), PersistentIds(target->Impl()));
    // The handle went to the filer, which keeps it for the object's attach.
    Handle64 handle{};
    source->Impl()->ObjectHandle(&handle);
    EXPECT_EQ(handle.low, filer.Handle().low);
}

// Each stream must read without error and to its end, including the parts the object does not
// want. What differs is how much of it reaches the object.
TEST_F(DbObjectRootHeaderCodesTest, ReadFollowsTheGroups) {
    const ObjectId a = AddedClosed<RootObject>();
    const ObjectId b = AddedClosed<RootObject>();
    const ObjectId old = AddedClosed<RootObject>();
    struct Case {
        const char* name;
        bool entity;
        FilerKind kind;
        std::vector<Item> items;
        ObjectId extDict;
        std::vector<ObjectId> reactors;
    };
    const std::vector<Case> cases = {
        {"extension dictionary",
         false,
         kFilerKindMemory,
         {Text(102, kExtDictGroupOpenText), Id(330, a), Text(102, kGroupCloseText)},
         a,
         {old}},
        {"extension dictionary on a group-code filer",
         false,
         kFilerKindGroupCode,
         {Text(102, kExtDictGroupOpenText), Id(330, a), Text(102, kGroupCloseText)},
         kNullObjectId,
         {old}},
        {"reactors replace the old ones",
         false,
         kFilerKindMemory,
         {Text(102, kReactorGroupOpenText), Id(330, a), Id(330, b), Text(102, kGroupCloseText)},
         kNullObjectId,
         {a, b}},
        {"empty reactor group keeps the old ones",
         false,
         kFilerKindMemory,
         {Text(102, kReactorGroupOpenText), Text(102, kGroupCloseText)},
         kNullObjectId,
         {old}},
        {"reactors of an entity are ignored",
         true,
         kFilerKindMemory,
         {Text(102, kReactorGroupOpenText), Id(330, a), Text(102, kGroupCloseText)},
         kNullObjectId,
         {old}},
        {"texts compare exactly",
         false,
         kFilerKindMemory,
         {Text(102, "{extension_dictionary"), Id(330, a), Text(102, kGroupCloseText)},
         kNullObjectId,
         {old}},
        {"330 outside a group", false, kFilerKindMemory, {Id(330, a), Id(330, b)}, kNullObjectId, {old}},
        {"after the group closes",
         false,
         kFilerKindMemory,
         {Text(102, kExtDictGroupOpenText), Text(102, kGroupCloseText), Id(330, b)},
         kNullObjectId,
         {old}},
    };
    for (const Case& c : cases) {
        ApiObject* object = c.entity ? static_cast<ApiObject*>(Added<RootEntity>()) : Added<RootObject>();
        // Every object starts with one known reactor. Only so can the cases tell a reactor list
        // that was replaced, {a, b}, from one that was left alone, {old}.
        ASSERT_EQ(kStatusOk, object->Impl()->AddPersistentReactor(old));
        ServingFiler filer(c.items, c.kind);
        EXPECT_EQ(kStatusOk, DbObjectReadHeaderCodes(object->Impl(), &filer)) << c.name;
        EXPECT_EQ(c.extDict, DbObjectGetExtDictId(object->Impl())) << c.name;
        EXPECT_EQ(c.reactors, PersistentIds(object->Impl())) << c.name;
        EXPECT_EQ(c.items.size(), filer.Consumed()) << c.name;
    }
}

// No group may be opened while another is open, not even one of the same kind, as the third stream
// shows. The id that follows the second opening would be valid on its own, so finding no
// dictionary proves that the read stopped before it.
TEST_F(DbObjectRootHeaderCodesTest, GroupOpenedInsideAGroupIsError52) {
    const ObjectId a = AddedClosed<RootObject>();
    const std::vector<std::vector<Item>> streams = {
        {Text(102, kExtDictGroupOpenText), Text(102, kReactorGroupOpenText), Id(330, a)},
        {Text(102, kReactorGroupOpenText), Text(102, kExtDictGroupOpenText), Id(330, a)},
        {Text(102, kExtDictGroupOpenText), Text(102, kExtDictGroupOpenText), Id(330, a)},
    };
    for (const std::vector<Item>& items : streams) {
        RootObject* object = Added<RootObject>();
        ServingFiler filer(items, kFilerKindMemory);
        EXPECT_EQ(kStatusNotAHandle, DbObjectReadHeaderCodes(object->Impl(), &filer));
        // Reading stopped at the second opening; the message names the group met.
        EXPECT_EQ(2u, filer.Consumed());
        EXPECT_NE(nullptr, std::strstr(filer.MessageText(), items[1].text.c_str())) << filer.MessageText();
        EXPECT_EQ(kNullObjectId, DbObjectGetExtDictId(object->Impl()));
    }
}

// An ordinary object takes its handle from code 5 and a class 69 object from code 105. The other
// code is passed over without an error, and the filer's handle stays 0. When the code fits, the
// text "2A" arrives as 0x2A.
TEST_F(DbObjectRootHeaderCodesTest, HandleCodeDependsOnTheClass) {
    struct Case {
        bool class69;
        std::int16_t code;
        bool kept;
    };
    const Case cases[] = {{false, 5, true}, {false, 105, false}, {true, 105, true}, {true, 5, false}};
    for (const Case& c : cases) {
        RootObject* object = Added<RootObject>();
        g_class69Object = c.class69 ? object->Impl() : nullptr;
        ServingFiler filer({Text(c.code, "2A")});
        EXPECT_EQ(kStatusOk, DbObjectReadHeaderCodes(object->Impl(), &filer));
        EXPECT_EQ(c.kept ? 0x2Au : 0u, filer.Handle().low) << c.code << " class69 " << c.class69;
    }
    g_class69Object = nullptr;
}

// ---- The group-code frame ---------------------------------------------------------------------------------

using DbObjectRootCodesTest = DbObjectRootFixture;

const ObjectBase* g_writtenList = nullptr;
int g_extWrites = 0;
// Writes a single 1001 item, which is enough to show where the extended data come in the stream,
// and counts the calls.
int WriteExtCodes(const ObjectBase* list, FilerStub* filer, const char*, int) {
    g_writtenList = list;
    ++g_extWrites;
    return filer->WriteGroupText(1001, "APP");
}
// Returns a new empty list, which then belongs to whoever called the hook.
ObjectBase* MakeList() {
    return new ExtDataBytes();
}

TEST_F(DbObjectRootCodesTest, WriteGivesHeaderThenExtendedData) {
    // Reads the current hooks, changes two and sets the whole structure again. Setting a fresh
    // structure would drop the class number and table name hooks installed by the fixture.
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.writeExtCodes = &WriteExtCodes;
    hooks.makeList = &MakeList;
    DbObjectRootSetHooks(hooks);
    g_extWrites = 0;
    RootObject* object = Added<RootObject>();
    RecordingFiler filer;
    ASSERT_EQ(kStatusOk, DbObjectWriteCodes(object->Impl(), &filer, nullptr, 0));
    EXPECT_EQ((std::vector<std::int16_t>{0, 5, 1001}), Codes(filer.items));
    // Without a list of its own the object writes an empty one.
    EXPECT_EQ(1, g_extWrites);
    // The empty list was made for the write only. Writing an object must not leave it with
    // extended data that it did not have before.
    EXPECT_EQ(nullptr, DbObjectGetExtData(object->Impl()));
}

TEST_F(DbObjectRootCodesTest, ReadReportsCodesLeftOverUnlessTheFilerSkipsThem) {
    // A kind-3 filer skips what the object does not read.
    RootObject* first = Added<RootObject>();
    // With the default group-code kind all three items count as consumed, although the object has
    // use only for the handle.
    ServingFiler skipping({Text(5, "2B"), Text(1, "left"), Text(1, "over")});
    EXPECT_EQ(kStatusOk, DbObjectReadCodes(first->Impl(), &skipping));
    EXPECT_EQ(3u, skipping.Consumed());

    // Any other filer: nothing left when the object read everything ...
    RootObject* second = Added<RootObject>();
    ServingFiler plain({Text(5, "2C"), Text(1, "read")}, kFilerKindMemory);
    EXPECT_EQ(kStatusOk, DbObjectReadCodes(second->Impl(), &plain));

    // ... and 170, with the code met, when its reader stops before the end.
    auto* third = new RootObject();
    // The implementation made by the constructor is destroyed before SetImpl puts the partial
    // reader in its place; the other order would lose the pointer to it. The object was never
    // added to the database, so the test deletes it itself.
    FactoryDestroyImpl(third->Impl());
    third->SetImpl(new PartialReadImpl(third));
    ServingFiler stopped({Text(1, "read"), Text(1, "left"), Text(1, "over")}, kFilerKindMemory);
    EXPECT_EQ(kStatusGroupCodesLeft, DbObjectReadCodes(third->Impl(), &stopped));
    EXPECT_NE(nullptr, std::strstr(stopped.MessageText(), "1")) << stopped.MessageText();

    // An error that is pending already stands.
    ServingFiler failing({Text(1, "read"), Text(1, "left")}, kFilerKindMemory);
    // The stream still has unread items, which would give kStatusGroupCodesLeft. The earlier error
    // wins, so the caller sees the first cause and not its consequence.
    failing.SetStatus(kStatusIoError);
    EXPECT_EQ(kStatusIoError, DbObjectReadCodes(third->Impl(), &failing));
    delete third;
}

// ---- Open-mode changes ------------------------------------------------------------------------------------

using DbObjectRootOpenModeTest = DbObjectRootFixture;

// The low four bits of the open-mode byte count the readers, and only a byte of exactly 1 can be
// upgraded. The test writes the byte directly to reach states that are awkward to reach through
// real opens.
TEST_F(DbObjectRootOpenModeTest, UpgradeFromReadByOpenModeByte) {
    const ObjectId id = AddedClosed<RootObject>();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    DbObjectImpl* impl = object->Impl();

    struct Case {
        std::uint8_t byte;
        int status;
    };
    // The higher bits decide which refusal is given: 0x21 and 0x11 both have one reader, yet the
    // first answers upgrade refused and the second busy. 0x80 and 0xA0 both answer open for write.
    const Case refusals[] = {{2, kStatusUpgradeRefused},    {15, kStatusUpgradeRefused},
                             {0x20, kStatusUpgradeRefused}, {0x21, kStatusUpgradeRefused},
                             {0x40, kStatusOpenForUndo},    {0x80, kStatusOpenForWrite},
                             {0xA0, kStatusOpenForWrite},   {0x11, kStatusBusy}};
    for (const Case& c : refusals) {
        impl->SetOpenMode(c.byte);
        EXPECT_EQ(c.status, DbObjectUpgradeFromRead(impl)) << int{c.byte};
        // A refusal must leave the byte as it was, since the callers that already hold the object
        // still depend on it.
        EXPECT_EQ(c.byte, impl->OpenMode());
    }

    // One reader: a write open, pinned while it is made and unpinned after.
    impl->SetOpenMode(1);
    // OpenNotify now records the pin state from inside the upgrade. The expected {1} says two
    // things: there was one notification, and the object was pinned while it ran.
    g_recordPin = 1;
    ASSERT_EQ(kStatusOk, DbObjectUpgradeFromRead(impl));
    EXPECT_EQ(kOpenModeWrite, impl->OpenMode());
    EXPECT_EQ((std::vector<int>{1}), g_pinnedAtOpen);
    EXPECT_EQ(0, ObjectIsPinned(id));

    // A refused write open puts the reader back; an object pinned before stays pinned.
    ASSERT_EQ(kStatusOk, DbObjectDowngradeToRead(impl));
    // This pin belongs to the test. The upgrade may remove only a pin it made itself, so the
    // object must still be pinned after the failure, and ObjectUnpin below balances this call.
    ASSERT_NE(nullptr, ObjectPin(id));
    // Makes OpenNotify refuse the write open. The upgrade hands that same status on to its caller
    // and sets the byte back to one reader.
    g_openVeto = kStatusFailed;
    EXPECT_EQ(kStatusFailed, DbObjectUpgradeFromRead(impl));
    EXPECT_EQ(1, impl->OpenMode());
    EXPECT_EQ(1, ObjectIsPinned(id));
    ObjectUnpin(id);
    g_openVeto = 0;
    g_recordPin = 0;
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectRootOpenModeTest, DowngradeToReadByOpenModeByte) {
    const ObjectId id = AddedClosed<RootObject>();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    DbObjectImpl* impl = object->Impl();
    // Readers, a pure notify open, and a write open combined with a further bit (0xA0, 0x90) are
    // all refused. The plain write byte set after the loop goes down to one reader.
    const std::uint8_t refused[] = {1, 2, 0x20, 0xA0, 0x90};
    for (std::uint8_t byte : refused) {
        impl->SetOpenMode(byte);
        EXPECT_EQ(kStatusDowngradeRefused, DbObjectDowngradeToRead(impl)) << int{byte};
        EXPECT_EQ(byte, impl->OpenMode());
    }
    impl->SetOpenMode(kOpenModeWrite);
    g_recordPin = 1;
    ASSERT_EQ(kStatusOk, DbObjectDowngradeToRead(impl));
    EXPECT_EQ(1, impl->OpenMode());
    EXPECT_EQ(0, ObjectIsPinned(id));
    g_recordPin = 0;
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

// An upgrade adds the write bit to the notify bit instead of replacing it. The out value tells
// whether write was there before, and the caller gives it back to the downgrade: 1 leaves the
// write open to whoever made it, 0 takes it away. This lets nested upgrades end in pairs.
TEST_F(DbObjectRootOpenModeTest, NotifyFormsKeepTheNotifyOpen) {
    const ObjectId id = AddedClosed<RootObject>();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForNotify, 0));
    DbObjectImpl* impl = object->Impl();
    ASSERT_EQ(kOpenModeNotify, impl->OpenMode());
    EXPECT_EQ(1, DbObjectIsNotifyOpen(impl));

    // Starts at a value that the call does not produce, so a result of 0 shows that it was really
    // written.
    int already = -1;
    ASSERT_EQ(kStatusOk, DbObjectUpgradeFromNotify(impl, &already));
    EXPECT_EQ(0, already);
    EXPECT_EQ(kOpenModeNotify | kOpenModeWrite, impl->OpenMode());
    ASSERT_EQ(kStatusOk, DbObjectUpgradeFromNotify(impl, &already));
    EXPECT_EQ(1, already);

    EXPECT_EQ(kStatusOk, DbObjectDowngradeToNotify(impl, 1));
    EXPECT_EQ(kOpenModeNotify | kOpenModeWrite, impl->OpenMode());
    ASSERT_EQ(kStatusOk, DbObjectDowngradeToNotify(impl, 0));
    EXPECT_EQ(kOpenModeNotify, impl->OpenMode());

    // Refusals: not open for notify, guarded, busy.
    struct Case {
        std::uint8_t byte;
        std::uint32_t flags;
        int status;
    };
    const Case cases[] = {{1, 0, kStatusUpgradeFromNotifyRefused},
                          {kOpenModeNotify, kDbFlagUpgrading, kStatusUpgradeFromNotifyRefused},
                          {kOpenModeNotify | kOpenModeWalk, 0, kStatusBusy}};
    for (const Case& c : cases) {
        // The flags are saved and restored around each case. Otherwise kDbFlagUpgrading from the
        // second case would still be set in the third and could hide the busy answer.
        const std::uint32_t flags = impl->Flags();
        impl->SetFlags(flags | c.flags);
        impl->SetOpenMode(c.byte);
        EXPECT_EQ(c.status, DbObjectUpgradeFromNotify(impl, &already)) << int{c.byte};
        EXPECT_EQ(c.byte, impl->OpenMode());
        impl->SetFlags(flags);
    }
    // The last case left the byte with the walk bit set, and an object whose reactors are being
    // walked refuses to close.
    impl->SetOpenMode(kOpenModeNotify);
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectRootOpenModeTest, AddReaderCountsToFifteen) {
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    impl->SetOpenMode(1);
    DbObjectAddReader(impl);
    EXPECT_EQ(2, impl->OpenMode());
    impl->SetOpenMode(kOpenModeMaxReaders);
    // Fifteen is the largest count that fits the four low bits; one more would be 16, or 0x10,
    // which is no longer a reader count. The statement runs in a child process, so the byte in
    // this process stays at the limit until the next line sets it.
    EXPECT_EXIT(DbObjectAddReader(impl), ExitedWithCode(1), "");
    impl->SetOpenMode(kOpenModeWrite);
}

// ---- Flags
// --------------------------------------------------------------------------------------------------

using DbObjectRootFlagsTest = DbObjectRootFixture;

// Each case gives the watched flags before and after one setter call. If they differ, the node
// must leave the in-file state, since the stored image no longer matches the object; setting a
// flag to the value it already has must not cost a new write.
TEST_F(DbObjectRootFlagsTest, ChangingAFlagMakesTheStoredImageStaleOnlyOnChange) {
    struct Case {
        const char* name;
        std::uint32_t before;
        void (*apply)(DbObjectImpl*);
        std::uint32_t after;
    };
    const Case cases[] = {
        {"bit 24 set", 0, [](DbObjectImpl* i) { DbObjectSetBit24(i, 1); }, kDbFlagBit24},
        {"bit 24 set again", kDbFlagBit24, [](DbObjectImpl* i) { DbObjectSetBit24(i, 1); }, kDbFlagBit24},
        {"bit 24 cleared", kDbFlagBit24, [](DbObjectImpl* i) { DbObjectSetBit24(i, 0); }, 0},
        {"bit 25 set", 0, [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsSet25); }, kDbFlagBit25},
        {"bit 25 set again", kDbFlagBit25, [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsSet25); },
         kDbFlagBit25},
        {"bit 25 cleared", kDbFlagBit25 | kDbFlagBit26,
         [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsClear25); }, kDbFlagBit26},
        {"bit 26 set", 0, [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsSet26); }, kDbFlagBit26},
        {"bit 26 cleared", kDbFlagBit26, [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsClear26); },
         0},
        {"bit 26 cleared when clear", 0, [](DbObjectImpl* i) { DbObjectSetExtFlags(i, kExtFlagsClear26); },
         0},
        {"no undo set", 0, [](DbObjectImpl* i) { DbObjectSetNoUndo(i, 1); }, kDbFlagNoUndo},
        {"no undo cleared when clear", 0, [](DbObjectImpl* i) { DbObjectSetNoUndo(i, 0); }, 0},
    };
    // Only these four flags are set up and compared. The other bits of a new object, among them
    // its slot form, must not be disturbed.
    constexpr std::uint32_t kWatched = kDbFlagBit24 | kDbFlagBit25 | kDbFlagBit26 | kDbFlagNoUndo;
    for (const Case& c : cases) {
        RootObject* object = Added<RootObject>();
        DbObjectImpl* impl = object->Impl();
        impl->SetFlags((impl->Flags() & ~kWatched) | c.before);
        HandleNode* node = HandleNodeResolve(impl->Node());
        // The node is put into the in-file state by hand, leaving its other flags alone. Only from
        // there can a move to resident-only be seen.
        node->flags =
            static_cast<std::uint16_t>((node->flags & ~kHandleNodeStateMask) | kHandleNodeStateInFile);
        c.apply(impl);
        EXPECT_EQ(c.after, impl->Flags() & kWatched) << c.name;
        // Derived from the table instead of being listed. "Bit 25 cleared" goes from bits 25 and
        // 26 to bit 26 alone and counts as a change; "bit 26 cleared when clear" goes from 0 to 0
        // and does not.
        const bool changed = c.before != c.after;
        EXPECT_EQ(changed ? kHandleNodeStateResidentOnly : kHandleNodeStateInFile, HandleNodeStateOf(node))
            << c.name;
        EXPECT_EQ((c.after & kDbFlagBit24) != 0, DbObjectIsBit24(impl) != 0) << c.name;
        EXPECT_EQ((c.after & (kDbFlagBit25 | kDbFlagBit26)) != 0, DbObjectHasBits25or26(impl) != 0) << c.name;
    }
}

TEST_F(DbObjectRootFlagsTest, SmallQueries) {
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    // The mask 0x01F8 covers bits 3 to 8. With these cleared nothing is pending, so the 1 that
    // follows can come only from the extended-data mark.
    impl->SetFlags(impl->Flags() & ~0x01F8u);
    EXPECT_EQ(0, DbObjectHasPendingChanges(impl));
    DbObjectMarkExtDataChanged(impl);
    EXPECT_EQ(1, DbObjectHasPendingChanges(impl));

    // Erased or unerased in this open.
    EXPECT_EQ(0, DbObjectErasedInOpen(impl));
    ASSERT_EQ(kStatusOk, impl->Erase(1));
    EXPECT_EQ(1, DbObjectErasedInOpen(impl));
    EXPECT_EQ(0, DbObjectUnerasedInOpen(impl));

    // The handle: the node's, and 123 for an object without one.
    Handle64 handle{};
    DbObjectHandle(impl, &handle);
    EXPECT_EQ(HandleNodeHandle(impl->Node()).low, handle.low);
    EXPECT_EQ(kStatusOk, DbObjectCheckHandleFor(impl, nullptr));
    // Never added to a database, so it has no node. The handle variable still holds the first
    // object's handle here, and the zero checked below shows that the call overwrites it.
    auto* loose = new RootObject();
    EXPECT_EQ(kStatusNullHandle, DbObjectCheckHandleFor(loose->Impl(), nullptr));
    DbObjectHandle(loose->Impl(), &handle);
    EXPECT_EQ(0u, handle.low | handle.high);
    delete loose;
}

// ---- Extension dictionary and reactors
// ----------------------------------------------------------------------

using DbObjectRootExtDictTest = DbObjectRootFixture;

// The created dictionary is an object of its own in the same database, tied in both directions:
// the object stores its id, and the dictionary names the object as owner.
TEST_F(DbObjectRootExtDictTest, CreateAddsAnOwnedDictionaryOnce) {
    ObjectId id = kNullObjectId;
    RootObject* object = Added<RootObject>(&id);
    ASSERT_EQ(kStatusOk, DbObjectCreateExtDict(object->Impl()));
    ObjectId dictionary = kNullObjectId;
    DbObjectGetExtDictId(object->Impl(), &dictionary);
    ASSERT_NE(kNullObjectId, dictionary);

    // The dictionary was closed, belongs to the object and is a dictionary.
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, dictionary, kOpenForRead, 0));
    EXPECT_EQ(id, DbObjectGetOwnerId(opened->Impl()));
    EXPECT_TRUE(IsKindOf(opened->ClassDesc(), ApiDictionaryClassDesc()));
    EXPECT_EQ(kStatusOk, ObjectClose(opened));

    // Refused while an id is set, so a second call cannot overwrite the link to the first
    // dictionary.
    EXPECT_EQ(kStatusAlreadyHasId, DbObjectCreateExtDict(object->Impl()));
    DbObjectClearExtDictId(object->Impl());
    DbObjectGetExtDictId(object->Impl(), &dictionary);
    EXPECT_EQ(kNullObjectId, dictionary);
}

using DbObjectRootReactorTest = DbObjectRootFixture;

// Persistent entries are heap objects that stand for an id, while a transient reactor belongs to
// the caller. The removal functions differ in who must delete the entry afterwards, and that is
// the point to watch when changing them.
TEST_F(DbObjectRootReactorTest, RemovalByEntryAndById) {
    const ObjectId a = AddedClosed<RootObject>();
    const ObjectId b = AddedClosed<RootObject>();
    const ObjectId c = AddedClosed<RootObject>();
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    // Lives on the stack, so nothing in the object may delete it, and it must be out of the list
    // before the test ends.
    ObjectReactor transient;
    ASSERT_EQ(kStatusOk, impl->AddReactor(&transient));
    for (ObjectId id : {a, b, c}) ASSERT_EQ(kStatusOk, impl->AddPersistentReactor(id));

    // By id without deleting: the caller has the entry.
    ObjectReactor* entry = DbObjectRemoveReactorById(impl, b);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(b, entry->PersistentReactorId());
    // Removal by id only takes the entry out of the list. From then on it belongs to the caller,
    // who has to delete it.
    ObjectDelete(entry, kDeleteFreeStorage);
    EXPECT_EQ(nullptr, DbObjectRemoveReactorById(impl, b));
    EXPECT_EQ((std::vector<ObjectId>{a, c}), PersistentIds(impl));

    DbObjectRemovePersistentReactor(impl, a);
    EXPECT_EQ((std::vector<ObjectId>{c}), PersistentIds(impl));
    // A transient reactor is taken out, not deleted.
    DbObjectRemoveReactorEntry(impl, &transient);
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(-1, list->IndexOf(&transient));

    // Without persistent entries left the notification clears the node's reactor flag.
    HandleNode* node = HandleNodeResolve(impl->Node());
    // Set by hand so that clearing it can be seen. The first notification must keep it, because
    // the entry of c is still in the list.
    node->flags |= kHandleNodeHasReactors;
    DbObjectReactorNotify(impl, 1);
    EXPECT_NE(0, node->flags & kHandleNodeHasReactors);
    // Put back so that the list still has an entry after c is removed. The flag has to follow the
    // persistent entries and not the mere existence of a list.
    ASSERT_EQ(kStatusOk, impl->AddReactor(&transient));
    DbObjectRemoveReactorEntry(impl, DbObjectGetReactorList(impl)->At(0));  // the entry of c
    DbObjectReactorNotify(impl, 1);
    EXPECT_EQ(0, node->flags & kHandleNodeHasReactors);
    // The object outlives this function, since the fixture deletes it with the database; the
    // pointer to a local reactor would dangle there.
    impl->RemoveReactor(&transient);
}

// ---- Extended data
// ------------------------------------------------------------------------------------------

using DbObjectRootExtDataTest = DbObjectRootFixture;

TypedValueNode* g_items = nullptr;
// Starts at an id that no test expects, so a call that never reached ItemsOf would be noticed.
ObjectId g_askedApplication = 99;
TypedValueNode* ItemsOf(const ObjectBase*, ObjectId application) {
    g_askedApplication = application;
    return g_items;
}
// Knows one name, "KNOWN", and gives it the id 7. For any other name the out value is left
// untouched and only the status tells of the failure.
int LookupApplication(ApiDatabase*, const char* name, ObjectId* out) {
    if (std::strcmp(name, "KNOWN") != 0) return kStatusNameNotFound;
    *out = 7;
    return kStatusOk;
}
std::vector<std::string> g_registered;
void RegisterApplication(const char* name) {
    g_registered.push_back(name);
}

TEST_F(DbObjectRootExtDataTest, SetItemsMakesTheListAndMarksTheChange) {
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    TypedValueNode application{};
    application.item.code = kGroupCodeApplication;
    TypedValueNode text{};
    text.item.code = 1000;

    // No list can be made without the extended-data layer.
    impl->SetFlags(impl->Flags() & ~kDbFlagExtDataChanged);
    // Without a makeList hook no list can come into being, and this shows up as an out-of-memory
    // status.
    EXPECT_EQ(kStatusOutOfMemory, DbObjectSetExtDataItems(impl, &application));

    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.makeList = &MakeList;
    DbObjectRootSetHooks(hooks);
    // The chain must begin with an application item; code 1000 does not. The refusal must leave
    // neither a list nor the change mark behind, which the next two checks confirm.
    EXPECT_EQ(kStatusNotAHandle, DbObjectSetExtDataItems(impl, &text));
    EXPECT_EQ(nullptr, DbObjectExtData(impl));
    EXPECT_EQ(0u, impl->Flags() & kDbFlagExtDataChanged);
    EXPECT_EQ(kStatusOk, DbObjectSetExtDataItems(impl, &application));
    EXPECT_NE(nullptr, DbObjectExtData(impl));
    EXPECT_NE(0u, impl->Flags() & kDbFlagExtDataChanged);
}

TEST_F(DbObjectRootExtDataTest, ItemsByApplicationAndRegistration) {
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.makeList = &MakeList;
    hooks.itemsOf = &ItemsOf;
    hooks.applicationLookup = &LookupApplication;
    hooks.applicationRegister = &RegisterApplication;
    DbObjectRootSetHooks(hooks);
    TypedValueNode second{};
    second.item.code = kGroupCodeApplication;
    second.item.value.text = const_cast<char*>("SECOND");
    // The chain is linked from back to front because each node needs the address of its successor:
    // FIRST, a value of code 1000, SECOND. The nodes are on the stack and their texts are
    // literals, so nobody may free or write them.
    TypedValueNode value{&second, {1000, {}}};
    TypedValueNode first{&value, {kGroupCodeApplication, {}}};
    first.item.value.text = const_cast<char*>("FIRST");
    g_items = &first;

    // The hook would return the items even now, so the null answer shows that the object looks for
    // its own list before it asks the hook.
    EXPECT_EQ(nullptr, DbObjectGetExtData(impl, nullptr));  // no list yet
    ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(impl, &first));
    EXPECT_EQ(&first, DbObjectGetExtData(impl, nullptr));
    // A null name asks for the items of all applications, which the hook sees as the null id. A
    // name is first turned into an id, 7 for "KNOWN", and a failed lookup gives no items.
    EXPECT_EQ(kNullObjectId, g_askedApplication);
    EXPECT_EQ(&first, DbObjectGetExtData(impl, "KNOWN"));
    EXPECT_EQ(7u, g_askedApplication);
    EXPECT_EQ(nullptr, DbObjectGetExtData(impl, "UNKNOWN"));

    g_registered.clear();
    // Walks the item chain and registers the name of each application item. The value of code 1000
    // between them is skipped, so exactly two names arrive, in chain order.
    DbObjectSetExtFlags(impl, kExtFlagsRegisterApplications);
    EXPECT_EQ((std::vector<std::string>{"FIRST", "SECOND"}), g_registered);
    // The nodes are local to this test; the global must not keep pointing at them.
    g_items = nullptr;
}

// ---- Copies and id translation
// -------------------------------------------------------------------------------

class MapImpl : public IdMappingImpl {
public:
    int Assign(const IdPair* pair) override {
        pairs.push_back(*pair);
        return 0;
    }
    // Linear search by key. A hit fills in the value alone and answers 1; a miss answers 0 and
    // leaves the pair unchanged, so the caller still has the id it asked about.
    int Compute(IdPair* pair) const override {
        for (const IdPair& p : pairs) {
            if (p.key == pair->key) {
                pair->value = p.value;
                return 1;
            }
        }
        return 0;
    }
    int Delete(ObjectId) override { return 0; }
    // Decides what becomes of reactor ids without a mapping: with 0 they stay as they are, with 1
    // they are dropped.
    int Query() const override { return dropUnmapped; }
    std::vector<IdPair> pairs;
    int dropUnmapped = 0;
};
IdMappingImpl* MakeMap(int) {
    return new MapImpl();
}
IdIteratorImpl* MakeIterator(ApiIdMapping*) {
    return nullptr;
}

using DbObjectRootCopyTest = DbObjectRootFixture;

TEST_F(DbObjectRootCopyTest, TranslateIdsMapsOwnerDictionaryAndReactors) {
    // The makers must be installed before the mapping is constructed, as the check of map.Impl()
    // right after it shows. They are global and are taken out again at the end of the test.
    IdMappingMakersSet(&MakeMap, &MakeIterator);
    ApiIdMapping map(kIdMappingKindCopy);
    ASSERT_NE(nullptr, map.Impl());
    const ObjectId owner = AddedClosed<RootObject>(), owner2 = AddedClosed<RootObject>();
    const ObjectId dict = AddedClosed<RootObject>(), dict2 = AddedClosed<RootObject>();
    const ObjectId reactor = AddedClosed<RootObject>(), reactor2 = AddedClosed<RootObject>();
    const ObjectId unmapped = AddedClosed<RootObject>();
    for (auto [from, to] : {std::pair{owner, owner2}, std::pair{dict, dict2}, std::pair{reactor, reactor2}}) {
        const IdPair pair(from, to, 0, 0);
        ASSERT_EQ(0, ApiIdMappingAssign(&map, &pair));
    }

    struct Case {
        int skipOwner;
        ObjectId owner;
    };
    // The two cases differ in the owner alone. With skipOwner 1 the old owner stays, while
    // dictionary and reactors are translated in both.
    for (const Case& c : {Case{0, owner2}, Case{1, owner}}) {
        RootObject* object = Added<RootObject>();
        DbObjectImpl* impl = object->Impl();
        DbObjectSetOwnerId(impl, owner);
        ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(impl, dict));
        ASSERT_EQ(kStatusOk, impl->AddPersistentReactor(reactor));
        ASSERT_EQ(kStatusOk, impl->AddPersistentReactor(unmapped));
        ASSERT_EQ(kStatusOk, DbObjectTranslateIds(impl, &map, c.skipOwner, 0));
        EXPECT_EQ(c.owner, DbObjectGetOwnerId(impl));
        EXPECT_EQ(dict2, DbObjectGetExtDictId(impl));
        // The translation works in place: the mapped id takes the position of the old one, and the
        // unmapped id stays second.
        EXPECT_EQ((std::vector<ObjectId>{reactor2, unmapped}), PersistentIds(impl));
    }

    // A mapping that drops unmapped ids.
    static_cast<MapImpl*>(map.Impl())->dropUnmapped = 1;
    RootObject* object = Added<RootObject>();
    ASSERT_EQ(kStatusOk, object->Impl()->AddPersistentReactor(unmapped));
    ASSERT_EQ(kStatusOk, DbObjectTranslateIds(object->Impl(), &map, 1, 0));
    EXPECT_TRUE(PersistentIds(object->Impl()).empty());
    IdMappingMakersSet(nullptr, nullptr);
}

TEST_F(DbObjectRootCopyTest, CloneCopiesTheStateOfTheSameClass) {
    const ObjectId dict = AddedClosed<RootObject>();
    const ObjectId reactor = AddedClosed<RootObject>();
    RootObject* original = Added<RootObject>();
    ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(original->Impl(), dict));
    ASSERT_EQ(kStatusOk, original->Impl()->AddPersistentReactor(reactor));

    // The copy has the dictionary and reactor ids of the original but no node, so it belongs to no
    // database and the test deletes it at the end.
    ApiObject* copy = DbObjectClone(original->Impl());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(original->ClassDesc(), copy->ClassDesc());
    EXPECT_EQ(dict, DbObjectGetExtDictId(copy->Impl()));
    EXPECT_EQ((std::vector<ObjectId>{reactor}), PersistentIds(copy->Impl()));
    EXPECT_EQ(nullptr, copy->Impl()->Node());

    // Another class is not copied from.
    RootTable* table = Added<RootTable>();
    // The classes differ, so the call returns without copying anything, and the table's empty
    // dictionary id shows it.
    DbObjectCopyFrom(table->Impl(), original);
    EXPECT_EQ(kNullObjectId, DbObjectGetExtDictId(table->Impl()));
    EXPECT_EQ(0, DbObjectIsProxy(copy->Impl()));
    delete copy;
}

// ---- The command layer's entity record
// ---------------------------------------------------------------------

std::int16_t g_type = 0;
std::uint8_t g_handle[8] = {};
LegacyExtDataHolder g_holder{};
// Points at the three globals above, so whatever the object code writes through the bridge can be
// read back from them directly.
LegacyRecordBridge g_bridge{&g_type, g_handle, &g_holder};
LegacyRecordBridge* LegacyRecord() {
    return &g_bridge;
}

using DbObjectRootLegacyTest = DbObjectRootFixture;

TEST_F(DbObjectRootLegacyTest, RecordGetsTypeAndHandle) {
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.legacyRecord = &LegacyRecord;
    DbObjectRootSetHooks(hooks);
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    std::uint8_t expected[8];
    Handle64ToBytes(HandleNodeHandle(impl->Node()), expected);

    DbObjectToLegacyRecord(impl);
    EXPECT_EQ(kLegacyTypeObject, g_type);
    EXPECT_EQ(0, std::memcmp(expected, g_handle, 8));
    ASSERT_EQ(kStatusOk, impl->Erase(1));
    DbObjectToLegacyRecord(impl);
    // An erased object gets another type. The field is a signed 16-bit number, so 65510 is stored
    // as -26, and the cast turns it back for the comparison.
    EXPECT_EQ(65510, static_cast<std::uint16_t>(g_type));

    // The same handle comes back; another one is a fatal report.
    DbObjectFromLegacyRecord(impl);
    // Flipping all bits of the last byte changes it whatever its value was, so the handle is
    // certain to differ from the object's own.
    g_handle[7] ^= 0xFF;
    EXPECT_EXIT(DbObjectFromLegacyRecord(impl), ExitedWithCode(1), "");

    // The holder names the object and is marked as having no data without extended data.
    g_holder.Flags = kExtDataListChanged;
    g_holder.ListObject = new ExtDataBytes();
    DbObjectExtDataToLegacy(impl);
    EXPECT_EQ(kExtDataListNoData, g_holder.Flags);
    EXPECT_EQ(nullptr, g_holder.ListObject);
    EXPECT_EQ(ObjectIdFromNode(impl->Node()), g_holder.SourceId);
}

// Returns a new list each time and ignores its argument. That is enough to tell by address whether
// an object took a copy or kept the caller's list.
ObjectBase* CopyList(const ObjectBase*) {
    return new ExtDataBytes();
}
TypedValueNode g_someItems{nullptr, {kGroupCodeApplication, {}}};
TypedValueNode* ItemsOfAny(const ObjectBase*, ObjectId) {
    return &g_someItems;
}
// With this as the itemsOf hook every list looks empty. ItemsOfAny does the opposite, so the tests
// can switch a list between full and empty without touching it.
TypedValueNode* ItemsOfNone(const ObjectBase*, ObjectId) {
    return nullptr;
}

TEST_F(DbObjectRootLegacyTest, ExtendedDataComesFromTheRecordOnlyWhenChanged) {
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.legacyRecord = &LegacyRecord;
    hooks.copyList = &CopyList;
    hooks.itemsOf = &ItemsOfAny;
    DbObjectRootSetHooks(hooks);
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    ExtDataBytes list;

    // Not changed here: nothing happens.
    g_holder = LegacyExtDataHolder{&list, kNullObjectId, nullptr, 0};
    DbObjectExtDataFromLegacy(impl);
    EXPECT_EQ(nullptr, DbObjectExtData(impl));

    // Changed, with items: the object gets a copy, the record keeps its list.
    g_holder.Flags = kExtDataListChanged;
    DbObjectExtDataFromLegacy(impl);
    EXPECT_NE(nullptr, DbObjectExtData(impl));
    EXPECT_NE(static_cast<ObjectBase*>(&list), DbObjectExtData(impl));

    // Changed and empty, or without a list: the object's extended data are removed.
    hooks.itemsOf = &ItemsOfNone;
    DbObjectRootSetHooks(hooks);
    // The record still has its list, but the hook finds no items in it. A changed, empty list
    // means that the data were deleted, so the object's copy goes.
    DbObjectExtDataFromLegacy(impl);
    EXPECT_EQ(nullptr, DbObjectExtData(impl));
    hooks.itemsOf = &ItemsOfAny;
    DbObjectRootSetHooks(hooks);
    DbObjectExtDataFromLegacy(impl);
    ASSERT_NE(nullptr, DbObjectExtData(impl));
    g_holder.ListObject = nullptr;
    DbObjectExtDataFromLegacy(impl);
    EXPECT_EQ(nullptr, DbObjectExtData(impl));
    g_holder = LegacyExtDataHolder{};
}

TEST_F(DbObjectRootExtDataTest, ReplaceTakesACopyAndMarksTheChange) {
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.copyList = &CopyList;
    DbObjectRootSetHooks(hooks);
    RootObject* object = Added<RootObject>();
    DbObjectImpl* impl = object->Impl();
    impl->SetFlags(impl->Flags() & ~kDbFlagExtDataChanged);
    // On the stack, so the object must not keep this pointer; it has to hold a copy that it may
    // delete itself.
    ExtDataBytes source;
    DbObjectReplaceExtData(impl, &source);
    ObjectBase* list = DbObjectExtData(impl);
    EXPECT_NE(nullptr, list);
    EXPECT_NE(static_cast<ObjectBase*>(&source), list);
    EXPECT_NE(0u, impl->Flags() & kDbFlagExtDataChanged);
    DbObjectReplaceExtData(impl, nullptr);
    EXPECT_EQ(nullptr, DbObjectExtData(impl));
}

// ---- The object reader's binary read
// ----------------------------------------------------------------------------

TEST(DbObjectRootReaderHookTest, InstalledOnlyWhereNoneIs) {
    // Setting the hooks returns the ones that were in force. The test uses this both to save the
    // original set and, further down, to read what the install call left behind.
    const ObjectReaderHooks saved = ObjectReaderSetHooks(ObjectReaderHooks{});
    DbObjectRootInstallReaderHook();
    ObjectReaderHooks hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    EXPECT_NE(nullptr, hooks.binaryRead);

    // A hook installed before stays.
    ObjectReaderHooks own;
    own.binaryRead = [](ApiObject*, FilerBase*) { return 0; };
    ObjectReaderSetHooks(own);
    DbObjectRootInstallReaderHook();
    // Puts the original hooks back and picks up the current ones in the same step, so the global
    // state is restored before the last check can fail.
    hooks = ObjectReaderSetHooks(saved);
    EXPECT_EQ(own.binaryRead, hooks.binaryRead);
}

// ---- Slot array helpers
// ----------------------------------------------------------------------------------------

TEST(DbObjectRootSlotArrayTest, InsertAndRemoveOneWord) {
    std::uintptr_t* slots = DbObjectSlotArrayAlloc(3);
    for (int i = 0; i < 3; ++i) slots[i] = 10 + i;
    // Opens a zero word at the index and moves the later ones up: {10, 11, 12} with index 1
    // becomes {10, 0, 11, 12}. The array may move, so the caller has to continue with the returned
    // pointer.
    slots = DbObjectSlotArrayInsert(slots, 3, 1);
    ASSERT_NE(nullptr, slots);
    EXPECT_EQ((std::vector<std::uintptr_t>{10, 0, 11, 12}), std::vector<std::uintptr_t>(slots, slots + 4));
    // An index equal to the count is allowed here and appends a word. For removal the same index
    // is already out of range, as the checks below show with count 4.
    slots = DbObjectSlotArrayInsert(slots, 4, 4);
    EXPECT_EQ((std::vector<std::uintptr_t>{10, 0, 11, 12, 0}), std::vector<std::uintptr_t>(slots, slots + 5));
    slots = DbObjectSlotArrayRemove(slots, 5, 0);
    EXPECT_EQ((std::vector<std::uintptr_t>{0, 11, 12, 0}), std::vector<std::uintptr_t>(slots, slots + 4));
    // Out of range: nothing changes.
    EXPECT_EQ(nullptr, DbObjectSlotArrayRemove(slots, 4, 4));
    // The null results are compared and not assigned to slots. After a refusal the array still
    // belongs to the caller, and the MemFree below needs its pointer.
    EXPECT_EQ(nullptr, DbObjectSlotArrayInsert(slots, 4, 5));
    MemFree(slots);
}

TEST(DbObjectRootNotImplementedTest, IsAFatalReport) {
    // Set here because this test runs without the fixture that sets it for the others. The empty
    // pattern accepts any message, so only the exit code 1 is checked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DbObjectNotImplemented(), ExitedWithCode(1), "");
}

}  // namespace
}  // namespace db_object_root_test
}  // namespace drafter
