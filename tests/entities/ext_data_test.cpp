// Tests of extended entity data: packing, set and get with roll-back, the walk over damaged sections, and
// the binary, tagged and legacy filing with clone translation.
#include "entities/ext_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "database/filing/ref_list.h"
#include "entities/ext_data_filing.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/entities/ext_data_test_tables.h"

namespace drafter {
namespace ext_data_test {

// ---- Fixture ------------------------------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// One item of a list to set, in named form.
struct Item {
    // The code decides which of the other fields NamedList reads; the rest are ignored for that
    // item.
    std::int16_t code;
    std::string text;  // texts, names, control texts, hexadecimal handles
    // A point is made from this one number as x, x + 1 and x + 2, so 1.5 stands for 1.5, 2.5, 3.5.
    double real = 0;   // reals, the first of a point
    std::int32_t integer = 0;
    Bytes chunk = {};
};

Item App(const char* name) {
    return {kXdApplication, name};
}
Item Text(const char* text) {
    return {kXdText, text};
}
// Takes an int for convenience; the value is narrowed to 16 bits when the node is filled.
Item Int16(int v) {
    Item item{kXdInt16, ""};
    item.integer = v;
    return item;
}

// A named-form list whose nodes point into the items (kept alive by the caller).
class NamedList {
public:
    // Sizes the nodes from items_ and not from the parameter, which has been moved from by then.
    // That works because items_ is declared, and so initialized, before nodes_. Neither vector
    // changes size later, which keeps the links and the text pointers valid as long as the object
    // lives.
    explicit NamedList(std::vector<Item> items) : items_(std::move(items)), nodes_(items_.size()) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            TypedValueNode& node = nodes_[i];
            Item& item = items_[i];
            // Links each node to its neighbour by index; the last one gets null.
            node.next = i + 1 < items_.size() ? &nodes_[i + 1] : nullptr;
            node.item.code = item.code;
            TypedValueData& v = node.item.value;
            if (item.code == kXdChunk) {
                // A count of 256 still fits the 16-bit field, so the test of an overlong chunk
                // reaches the packing code with its true size.
                v.chunk.count = static_cast<std::int16_t>(item.chunk.size());
                v.chunk.bytes = item.chunk.data();
            } else if (item.code >= kXdPointFirst && item.code <= kXdPointLast) {
                v.point[0] = item.real;
                v.point[1] = item.real + 1;
                v.point[2] = item.real + 2;
            } else if (item.code >= kXdRealFirst && item.code <= kXdRealLast) {
                v.real = item.real;
            } else if (item.code == kXdInt16) {
                v.int16 = static_cast<std::int16_t>(item.integer);
            } else if (item.code == kXdInt32) {
                v.int32 = item.integer;
            } else {
                // Everything without a numeric form goes by text: names, control texts, layers and
                // hexadecimal handles, and also codes outside the table such as 1020.
                v.text = item.text.data();
            }
        }
    }
    // An empty list has no head. Null is answered, since indexing an empty vector is undefined.
    const TypedValueNode* Head() const { return nodes_.empty() ? nullptr : &nodes_[0]; }

private:
    // Must stay ahead of nodes_, because the constructor initializes in this order and the nodes
    // point into these items.
    std::vector<Item> items_;
    std::vector<TypedValueNode> nodes_;
};

// A readable description of a named-form list.
std::vector<std::string> Describe(const TypedValueNode* node) {
    // Each item becomes its code, a colon and its value, which lets whole lists be compared as
    // vectors of strings and makes a failure readable.
    std::vector<std::string> out;
    for (; node; node = node->next) {
        const TypedValue& item = node->item;
        std::string s = std::to_string(item.code) + ":";
        if (item.code == kXdChunk) {
            for (int i = 0; i < item.value.chunk.count; ++i)
                s += std::to_string(item.value.chunk.bytes[i]) + ",";
        } else if (item.code >= kXdPointFirst && item.code <= kXdPointLast) {
            // Just the first and third coordinates are shown, so 1.5, 2.5, 3.5 reads
            // "1.500000/3.500000". The six decimals come from std::to_string.
            s += std::to_string(item.value.point[0]) + "/" + std::to_string(item.value.point[2]);
        } else if (item.code >= kXdRealFirst && item.code <= kXdRealLast) {
            s += std::to_string(item.value.real);
        } else if (item.code == kXdInt16) {
            s += std::to_string(item.value.int16);
        } else if (item.code == kXdInt32) {
            s += std::to_string(item.value.int32);
        } else {
            s += item.value.text ? item.value.text : "(null)";
        }
        out.push_back(s);
    }
    return out;
}

// The sections of a store: application name and packed bytes, in store order.
using Layout = std::vector<std::pair<std::string, Bytes>>;

// A fake legacy stream: written bytes go to a vector; reads come from it.
Bytes g_stream;
std::size_t g_streamAt = 0;
// Greatest number of bytes the stream may hold in total. The default, the largest size_t, means no
// limit.
std::size_t g_writeLimit = static_cast<std::size_t>(-1);

// Follows the contract of fread: the answer counts whole items, not bytes. When the stream is
// shorter than asked, what is left is copied and the answer falls below count, which is how a
// short stream shows itself.
std::size_t FakeRead(void* buffer, std::size_t size, std::size_t count, PagedFile*) {
    // The position moves only by what was really read, so it cannot pass the end and the
    // subtraction cannot wrap. A test that replaces the stream has to set the position back to 0.
    const std::size_t n = std::min(size * count, g_stream.size() - g_streamAt);
    std::memcpy(buffer, g_stream.data() + g_streamAt, n);
    g_streamAt += n;
    return n / size;
}
std::size_t FakeWrite(const void* buffer, std::size_t size, std::size_t count, PagedFile*) {
    // The inner minimum keeps the subtraction from wrapping when the stream is already longer than
    // the limit. With a limit of 4 and 3 bytes written, a write of 2 single bytes stores one and
    // answers 1.
    const std::size_t n = std::min(size * count, g_writeLimit - std::min(g_writeLimit, g_stream.size()));
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    g_stream.insert(g_stream.end(), p, p + n);
    return n / size;
}

// A group-code filer over a list of items that also records what is written.
class ItemFiler : public GroupCodeFiler {
public:
    // An item of code 0 ends the reading by default, as it does for a reader of extended data. A
    // test that wants to see that item has to switch this off.
    ItemFiler() { SetStopAtStructure(1); }
    // Texts and chunks of both lists are owned here, since each stored item was copied on its way
    // in.
    ~ItemFiler() override {
        for (TypedValueNode& node : written) GroupValueFree(&node);
        for (TypedValueNode& node : source) GroupValueFree(&node);
    }
    // The items to read: copies of the written items of another filer (texts and chunks copied).
    void Feed(const std::vector<TypedValueNode>& items) {
        // Deep copies are needed: both filers free their items, and shared pointers would be freed
        // twice.
        for (const TypedValueNode& item : items) source.push_back(Copy(item));
    }
    void FeedCode(std::int16_t code, const char* text) {
        // The value stays zero for codes that are not texts, which is enough for the marker -3. A
        // null text becomes an empty string through CopyText.
        TypedValueNode node{};
        node.item.code = code;
        if (GroupCodeValueKind(code) == kGroupKindText) node.item.value.text = CopyText(text);
        source.push_back(node);
    }

    int FetchRawItem() override {
        // An item that was pushed back is still the current one, so it is delivered again without
        // moving on in source. This lets a reader look at an item it does not want and leave it
        // for the next reader.
        if (ConsumePushBack()) return 1;
        if (at_ >= source.size()) return 0;
        // The current item owns its text or chunk, which must be freed before the next copy
        // overwrites the pointer.
        GroupValueFree(CurrentItem());
        *CurrentItem() = Copy(source[at_++]);
        return 1;
    }
    int WriteXdataStart() override {
        // Counts the announcements, so a test can tell one start for the whole data from one per
        // application.
        ++announced;
        return Status();
    }
    int WriteGroupText(std::int16_t code, const char* text) override {
        TypedValueNode node{};
        node.item.code = code;
        node.item.value.text = CopyText(text);
        written.push_back(node);
        return Status();
    }
    int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) override {
        TypedValueNode node{};
        node.item.code = code;
        node.item.value.chunk.count = chunk->count;
        // At least one byte is requested, so that an empty chunk also gets a block of its own to
        // free.
        node.item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(chunk->count ? chunk->count : 1));
        std::memcpy(node.item.value.chunk.bytes, chunk->bytes, static_cast<std::size_t>(chunk->count));
        written.push_back(node);
        return Status();
    }
    int WriteGroupHandle(std::int16_t code, const Handle64* handle) override {
        TypedValueNode node{};
        node.item.code = code;
        Handle64ToBytes(*handle, node.item.value.handle);
        written.push_back(node);
        return Status();
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        // The comma first stores the value in the node just appended and then returns the filer's
        // status, as the other write methods do.
        return Plain(code).int32 = value, Status();
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        return Plain(code).int16 = value, Status();
    }
    int WriteGroupReal(std::int16_t code, double value, int) override {
        return Plain(code).real = value, Status();
    }
    int WriteGroupPoint(std::int16_t code, const double* xyz, int) override {
        // Three coordinates are copied in any case; the last argument is ignored.
        std::memcpy(Plain(code).point, xyz, sizeof(double) * 3);
        return Status();
    }

    std::vector<TypedValueNode> source;
    std::vector<TypedValueNode> written;
    int announced = 0;

private:
    static char* CopyText(const char* text) {
        const std::size_t n = text ? std::strlen(text) : 0;
        auto* copy = static_cast<char*>(MemAlloc(n + 1));
        if (n) std::memcpy(copy, text, n);
        copy[n] = '\0';
        return copy;
    }
    static TypedValueNode Copy(const TypedValueNode& item) {
        // The plain copy carries numbers and the handle bytes, which lie inside the value. Texts
        // and chunks are pointers and get memory of their own, and next is cleared because the
        // copies live in a vector and not in a chain.
        TypedValueNode node = item;
        node.next = nullptr;
        const int kind = GroupCodeValueKind(item.item.code);
        if (kind == kGroupKindText) node.item.value.text = CopyText(item.item.value.text);
        if (kind == kGroupKindChunk) {
            const int n = item.item.value.chunk.count;
            node.item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(n ? n : 1));
            std::memcpy(node.item.value.chunk.bytes, item.item.value.chunk.bytes,
                        static_cast<std::size_t>(n));
        }
        return node;
    }
    // Appends a zeroed item and hands out its value to be filled. The reference holds only until
    // the next append, which may move the vector, so callers write through it at once.
    TypedValueData& Plain(std::int16_t code) {
        TypedValueNode node{};
        node.item.code = code;
        written.push_back(node);
        return written.back().item.value;
    }
    std::size_t at_ = 0;
};

// A mapping for clone translation kept in a std::map.
class MapImpl : public IdMappingImpl {
public:
    // A second assignment for the same key replaces the first.
    int Assign(const IdPair* pair) override {
        pairs[pair->key] = pair->value;
        return kStatusOk;
    }
    // The caller sets the key and gets the value in the same pair. For an unknown key the answer
    // is 0 and the pair is left as it was.
    int Compute(IdPair* pair) const override {
        auto it = pairs.find(pair->key);
        if (it == pairs.end()) return 0;
        pair->value = it->second;
        return 1;
    }
    int Delete(ObjectId key) override { return pairs.erase(key) ? 1 : 0; }
    int Query() const override { return 0; }
    std::map<ObjectId, ObjectId> pairs;
};
// Has the signature the mapping makers need; the argument is not used, so every kind gets the same
// map.
IdMappingImpl* MakeMapImpl(int) {
    return new MapImpl();
}

// A database with an application-id table (APP_A, APP_B, APP_C) and a layer table (0, WALLS, DOORS).
class ExtDataWorld : public testing::Test {
protected:
    // Brings the layers up from the registry to the tables, each resting on the one before, and
    // then sends the legacy stream to the vector. The stream's globals outlive a test, so
    // contents, position and limit are set back here, above all the write limit that one test
    // lowers.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        ext_data_test_tables::MakeTables(database_, &apps_, &layers_);
        ExtDataStreamHooksSet(&FakeRead, &FakeWrite);
        g_stream.clear();
        g_streamAt = 0;
        g_writeLimit = static_cast<std::size_t>(-1);
    }
    void TearDown() override {
        // The stream hooks are cleared first and the pools destroyed last, after the database and
        // the services that may still hold memory from them.
        ExtDataStreamHooksSet(nullptr, nullptr);
        ExtDataSpareRelease();
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // The id stays in its vector and in any stored data, so tests can look at what becomes of
    // references to an erased record. A failed assertion leaves just this helper, not the calling
    // test.
    static void Erase(ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }

    int Set(ExtDataStore* store, std::vector<Item> items) {
        // The list is local, so the store must have packed all it needs when the call returns.
        NamedList list(std::move(items));
        return ExtDataStoreSetItems(store, list.Head(), database_, nullptr);
    }
    // Items are described even when the status is an error, because the walk can deliver part of
    // the data along with one. The list belongs to the caller and is freed after its texts have
    // been copied.
    std::vector<std::string> All(ExtDataStore* store, int* status = nullptr) {
        TypedValueNode head{};
        const int s = ExtDataStoreGetAllItems(store, &head);
        if (status) *status = s;
        std::vector<std::string> out = Describe(head.next);
        ExtDataListFree(head.next);
        return out;
    }
    Layout LayoutOf(const ExtDataStore* store) {
        Layout out;
        for (const ExtDataSection* s = store->First(); s; s = s->next) {
            // A section whose application is none of the three keeps "?", so it still appears in a
            // compare instead of vanishing.
            const char* name = "?";
            for (std::size_t i = 0; i < apps_.size(); ++i)
                if (apps_[i] == s->application) name = kAppNames[i];
            // Takes the bytes up to length. The capacity is larger in general, and what lies
            // beyond length is not data.
            out.emplace_back(name, Bytes(s->buffer, s->buffer + s->length));
        }
        return out;
    }
    // Appends raw bytes to a section of its own (damaged data as a file could bring it).
    void RawSection(ExtDataStore* store, ObjectId application, const Bytes& bytes) {
        // Goes around the packing code, which would refuse such bytes. The section is added even
        // for an empty vector, which gives a section without items.
        ASSERT_EQ(kStatusOk, ExtDataStoreAddSection(store, application));
        if (bytes.empty()) return;
        // The reserve returns the start of the new space and counts it into the section's length,
        // as nothing else sets the length here.
        std::uint8_t* p = ExtDataSectionReserve(store->Last(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_NE(nullptr, p);
        std::memcpy(p, bytes.data(), bytes.size());
    }

    // Same order as the ids in apps_, because LayoutOf uses one index for both.
    static constexpr const char* kAppNames[] = {"APP_A", "APP_B", "APP_C"};
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    std::vector<ObjectId> apps_;
    std::vector<ObjectId> layers_;
};

// Every kind of item once, for the round trips.
std::vector<Item> EveryKind() {
    // Values are chosen to show mistakes: -70000 does not fit 16 bits, the chunk has both 0 and
    // 255, and the negative numbers test the sign. Two applications put items into two sections,
    // and the handle "0" is the null handle.
    Item point{kXdPointFirst + 1, ""};
    point.real = 1.5;
    Item real{kXdRealFirst, ""};
    real.real = -2.25;
    Item int32{kXdInt32, ""};
    int32.integer = -70000;
    Item chunk{kXdChunk, ""};
    chunk.chunk = {0, 1, 254, 255};
    return {App("APP_A"),
            Text("hello"),
            {kXdControl, "{"},
            {kXdLayer, "WALLS"},
            chunk,
            {kXdHandle, "1A2B"},
            {kXdControl, "}"},
            App("APP_B"),
            point,
            real,
            Int16(-5),
            int32,
            {kXdHandle, "0"}};
}

// ---- Packing --------------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, OneCharacterTextPacksWithItsCodePageAndLegacySize) {
    ExtDataStore store;
    // Packed form of a text: code byte 0, a length of two bytes with the low one first, the code
    // page, then the characters. One character thus takes 5 bytes.
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("x")}));
    const auto cp = static_cast<std::uint8_t>(FilerCurrentCodePage());
    EXPECT_EQ((Layout{{"APP_A", {0x00, 0x01, 0x00, cp, 0x78}}}), LayoutOf(&store));
    // In the legacy form the application takes 3 bytes and the text 3, that is code, one length
    // byte and the character. The total length below counts packed bytes without the application,
    // hence 5.
    EXPECT_EQ(6, ExtDataStoreLegacySize(&store));
    EXPECT_EQ(5u, ExtDataStoreTotalLength(&store));
}

TEST_F(ExtDataWorld, EveryItemKindPacksAtItsSizeAndReadsBackInNamedForm) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, EveryKind()));
    const Layout layout = LayoutOf(&store);
    ASSERT_EQ(2u, layout.size());
    // text 5+4, control 2, layer 9, chunk 4+2, handle 9, control 2 | point 25, real 9, 1070 3, 1071 5,
    // handle 9.
    EXPECT_EQ(9u + 2 + 9 + 6 + 9 + 2, layout[0].second.size());
    EXPECT_EQ(25u + 9 + 3 + 5 + 9, layout[1].second.size());
    // The layer is its record's handle, most significant byte first.
    Bytes handle(8);
    ExtDataHandleBytesOfId(layers_[1], handle.data());
    // The handle begins at offset 12: nine bytes of text, two of the control item and the code
    // byte of the layer come before it.
    EXPECT_EQ(handle, Bytes(layout[0].second.begin() + 12, layout[0].second.begin() + 20));
    // The legacy sizes: 3 + (5+2) + 2 + 3 + 6 + 9 + 2 and 3 + 25 + 9 + 3 + 5 + 9.
    EXPECT_EQ(32 + 54, ExtDataStoreLegacySize(&store));

    // The application items are not stored among the packed bytes. They are made again from the
    // section's application id, one in front of each section.
    const std::vector<std::string> expected = {
        "1001:APP_A",     "1000:hello",        "1002:{",
        "1003:WALLS",     "1004:0,1,254,255,", "1005:1A2B",
        "1002:}",         "1001:APP_B",        "1011:1.500000/3.500000",
        "1040:-2.250000", "1070:-5",           "1071:-70000",
        "1005:0"};
    EXPECT_EQ(expected, All(&store));
}

TEST_F(ExtDataWorld, ItemsWithoutAPackedFormAreRefusedAndLeaveTheSection) {
    struct Case {
        const char* what;
        Item item;
        int status;
    };
    Item longChunk{kXdChunk, ""};
    // One byte more than the largest chunk that has a packed form.
    longChunk.chunk.assign(256, 7);
    const Case cases[] = {
        {"unknown layer", {kXdLayer, "NOPE"}, kStatusBadSeekMode},
        {"unknown control text", {kXdControl, "["}, kStatusBadSeekMode},
        {"chunk over 255 bytes", longChunk, kStatusBadSeekMode},
        {"code outside the table", {1020, "x"}, kStatusBadSeekMode},
    };
    for (const Case& c : cases) {
        ExtDataStore store;
        ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("keep")}));
        const Layout before = LayoutOf(&store);
        // The text "new" in front of the bad item can be packed without trouble, so the refusal
        // comes when the replacement is already half built. The old section must come back whole.
        EXPECT_EQ(c.status, Set(&store, {App("APP_A"), Text("new"), c.item})) << c.what;
        EXPECT_EQ(before, LayoutOf(&store)) << c.what;
    }
}

TEST_F(ExtDataWorld, ASectionIsRefusedPast65535PackedBytes) {
    ExtDataStore store;
    const std::string text(40000, 'w');
    // A text of 40000 characters packs to 40004 bytes, so two make 80008 and pass the limit of
    // 65535, while one alone fits. After the refusal the store holds no section, not even an empty
    // one.
    EXPECT_EQ(kStatusExtDataTooLarge, Set(&store, {App("APP_A"), Text(text.c_str()), Text(text.c_str())}));
    EXPECT_TRUE(ExtDataStoreIsEmpty(&store));
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text(text.c_str())}));
    EXPECT_EQ(40004u, ExtDataStoreTotalLength(&store));
}

// ---- Set ------------------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, SetReplacesOnlyTheNamedApplications) {
    struct Case {
        const char* what;
        std::vector<Item> list;
        int status;
        std::vector<std::string> after;
    };
    // A named application loses its old section and gets the new one at the end, so in the third
    // row A moves behind B. A list that names A alone removes it, while A followed by B with an
    // item keeps an empty section. On a refusal, the last two rows, the earlier contents come back
    // even for applications handled before the error.
    const Case cases[] = {
        {"A alone removes A", {App("APP_A")}, kStatusOk, {"1001:APP_B", "1000:b"}},
        {"A then B with a 1070",
         {App("APP_A"), App("APP_B"), Int16(5)},
         kStatusOk,
         {"1001:APP_A", "1001:APP_B", "1070:5"}},
        {"A twice keeps the last group",
         {App("APP_A"), Text("1"), App("APP_A"), Text("2")},
         kStatusOk,
         {"1001:APP_B", "1000:b", "1001:APP_A", "1000:2"}},
        {"the marker in front is skipped",
         {{-3, ""}, App("APP_C"), Text("c")},
         kStatusOk,
         {"1001:APP_A", "1000:a", "1001:APP_B", "1000:b", "1001:APP_C", "1000:c"}},
        {"no leading application",
         {Text("x")},
         kStatusNotAHandle,
         {"1001:APP_A", "1000:a", "1001:APP_B", "1000:b"}},
        {"unregistered name",
         {App("APP_B"), Text("new"), App("NOPE"), Text("x")},
         kStatusAppNotRegistered,
         {"1001:APP_A", "1000:a", "1001:APP_B", "1000:b"}},
    };
    for (const Case& c : cases) {
        ExtDataStore store;
        // Each row starts from a new store with A and B, so the rows do not depend on their order.
        ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("a"), App("APP_B"), Text("b")}));
        EXPECT_EQ(c.status, Set(&store, c.list)) << c.what;
        EXPECT_EQ(c.after, All(&store)) << c.what;
    }
}

TEST_F(ExtDataWorld, SetAboveTheLegacyLimitRestoresEverySection) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk,
              Set(&store, {App("APP_A"), Text("a"), App("APP_B"), Text("b"), App("APP_C"), Text("c")}));
    // 250-byte texts: legacy 252 each; 3 per section. Fill A and C past 16383 together with B's 3 + 3.
    std::vector<Item> big = {App("APP_A")};
    const std::string text(250, 'q');
    // With 252 legacy bytes per text, A comes to 3 + 40 x 252 = 10083 and C to 3 + 25 x 252 =
    // 6303. Together with the 6 of B that is 16392, 9 over the limit, though each section alone
    // would fit.
    for (int i = 0; i < 40; ++i) big.push_back(Text(text.c_str()));
    big.push_back(App("APP_C"));
    for (int i = 0; i < 25; ++i) big.push_back(Text(text.c_str()));
    EXPECT_EQ(kStatusExtDataTooLarge, Set(&store, big));
    // The named applications come back after the untouched one, in list order.
    EXPECT_EQ(
        (std::vector<std::string>{"1001:APP_B", "1000:b", "1001:APP_A", "1000:a", "1001:APP_C", "1000:c"}),
        All(&store));
    // Each of the three sections is back to 3 for its application and 3 for a text of one
    // character.
    EXPECT_EQ(3 * 6, ExtDataStoreLegacySize(&store));

    // Exactly at the limit is accepted: 3 + 64 x 252 + 3 + 3 + 3 + 3 + ... computed from the sizes.
    ExtDataStore edge;
    std::vector<Item> fits = {App("APP_A")};
    for (int i = 0; i < 64; ++i) fits.push_back(Text(text.c_str()));
    // 3 + 64 * 252 = 16131; 16383 - 16131 = 252 = one text of 250 more.
    fits.push_back(Text(text.c_str()));
    EXPECT_EQ(kStatusOk, Set(&edge, fits));
    // The 65 texts and the application make 3 + 65 x 252 = 16383. The packed size, 65 x 254 =
    // 16510, is far below 65535, so the legacy limit is the one being tested.
    EXPECT_EQ(kExtDataLegacyLimit, ExtDataStoreLegacySize(&edge));
    // Application and integer would add 3 + 3 bytes to a store that is full. The refusal leaves
    // the size where it was.
    EXPECT_EQ(kStatusExtDataTooLarge, Set(&edge, {App("APP_B"), Int16(1)}));
    EXPECT_EQ(kExtDataLegacyLimit, ExtDataStoreLegacySize(&edge));
}

TEST_F(ExtDataWorld, AStoreBoundToOneDatabaseRefusesAnother) {
    ExtDataStore store;
    // The first set binds the store to database_. From then on another database, or none, is
    // refused with one status, and a store that was never bound answers a null database with a
    // different one.
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("a")}));
    auto* other = new ApiDatabase(0);
    NamedList list({App("APP_A"), Text("b")});
    EXPECT_EQ(kStatusNoDatabase, ExtDataStoreSetItems(&store, list.Head(), other, nullptr));
    EXPECT_EQ(kStatusNoDatabase, ExtDataStoreSetItems(&store, list.Head(), nullptr, nullptr));
    ExtDataStore unbound;
    EXPECT_EQ(kStatusNoHandle, ExtDataStoreSetItems(&unbound, list.Head(), nullptr, nullptr));
    // The refused sets have changed nothing: the old text is still there.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1000:a"}), All(&store));
    delete other;
}

// ---- Get and walk ---------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, GetOfOneApplicationStopsBeforeTheNext) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("a"), Int16(1), App("APP_B"), Text("b")}));
    TypedValueNode head{};
    ASSERT_EQ(kStatusOk, ExtDataStoreGetAppItems(&store, &head, apps_[0]));
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1000:a", "1070:1"}), Describe(head.next));
    ExtDataListFree(head.next);
    // At this point head.next still holds the list freed above. The null expected next shows that
    // the call sets it itself even when it finds nothing.
    EXPECT_EQ(kStatusAppNotRegistered, ExtDataStoreGetAppItems(&store, &head, apps_[2]));
    EXPECT_EQ(nullptr, head.next);
}

TEST_F(ExtDataWorld, ItemsOfAnErasedLayerAreSkippedWithStatus80) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), {kXdLayer, "WALLS"}, Text("mid"), {kXdLayer, "DOORS"}}));
    // Erased after the set, because a set looks the layer up by name. The section keeps the handle
    // and now refers to an erased record.
    Erase(layers_[2]);
    int status = -1;
    // The skipped item leaves a status behind, but the items that can be named are still
    // delivered.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1003:WALLS", "1000:mid"}), All(&store, &status));
    EXPECT_EQ(kStatusErased, status);
    Erase(layers_[1]);
    // Here an erased layer stands in front of the text, and the text still comes. The walk goes on
    // behind a skipped item instead of ending there.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1000:mid"}), All(&store, &status));
    EXPECT_EQ(kStatusErased, status);
}

TEST_F(ExtDataWorld, StepAnswersTheEndAndDamage) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> steps;  // the statuses of the steps from -1
    };
    // The code bytes are the item codes less 1000, so 0x46 is 70, a 1070 with two bytes of value.
    // The damaged rows need more bytes than the section has, or carry a code byte with no known
    // size, so the next item could not be found.
    const Case cases[] = {
        {"empty", {}, {kStatusIteratorDone}},
        {"one 1070", {0x46, 1, 0}, {kStatusOk, kStatusIteratorDone}},
        {"text claims more than is left", {0x00, 9, 0, 1, 'a'}, {kStatusBadSeekMode}},
        {"unknown code byte", {0x46, 1, 0, 0x30, 1}, {kStatusOk, kStatusBadSeekMode}},
        {"chunk cut short", {0x04}, {kStatusBadSeekMode}},
    };
    for (const Case& c : cases) {
        ExtDataStore store(database_);
        RawSection(&store, apps_[0], c.bytes);
        // Starting at -1 makes the first step land on the first item; each later step moves by the
        // size of the item it stands on.
        int position = -1;
        std::vector<int> got;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            got.push_back(ExtDataSectionStep(store.First(), &position));
        EXPECT_EQ(c.steps, got) << c.what;
    }
}

TEST_F(ExtDataWorld, ADamagedSectionAnswers3AndLosesNoOtherSection) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("a")}));
    // The first item is whole and the second has an unknown code byte. The damage lies between two
    // good sections, so a walk over all of them has to meet it.
    RawSection(&store, apps_[1], {0x46, 1, 0, 0x30, 7});
    ASSERT_EQ(kStatusOk, ExtDataStoreAppendRawTo(&store, apps_[2], NamedList({Int16(9)}).Head()));
    const Layout before = LayoutOf(&store);
    int status = -1;
    All(&store, &status);
    EXPECT_EQ(kStatusBadSeekMode, status);
    TypedValueNode head{};
    // The section behind the damaged one can still be read by its application, since sections are
    // found through their own links and not by walking the bytes before them.
    EXPECT_EQ(kStatusOk, ExtDataStoreGetAppItems(&store, &head, apps_[2]));
    EXPECT_EQ((std::vector<std::string>{"1001:APP_C", "1070:9"}), Describe(head.next));
    ExtDataListFree(head.next);
    // Reading damaged data reports it but does not alter or remove it.
    EXPECT_EQ(before, LayoutOf(&store));
    // A legacy write of it refuses the damage.
    PagedFile stream{};
    EXPECT_EQ(kStatusBadSeekMode, ExtDataStoreWriteLegacy(&store, &stream));
}

TEST_F(ExtDataWorld, NamedFormOfBadControlIndexAndZeroHandle) {
    ExtDataStore store(database_);
    // The size of a control item is fixed, so the walk can step onto it. Only turning index 3 into
    // a control text fails, which is why Next succeeds and GetItem does not.
    RawSection(&store, apps_[0], {0x02, 3});
    ExtDataIterator it(&store);
    ASSERT_EQ(kStatusOk, it.Next());
    TypedValueNode node{};
    EXPECT_EQ(kStatusBadSeekMode, it.GetItem(&node));
    ExtDataStore zero(database_);
    RawSection(&zero, apps_[0], {0x05, 0, 0, 0, 0, 0, 0, 0, 0});
    // A handle of zero is not damage: it is named "0" and the read succeeds.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1005:0"}), All(&zero));
}

// ---- Buffers --------------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, BuffersGrowInSteps128AndTrimToTheSpare) {
    // Drops a spare that earlier work may have left, as the first section would take it and not
    // have a capacity of 128.
    ExtDataSpareRelease();
    ExtDataStore store(database_);
    ASSERT_EQ(kStatusOk, ExtDataStoreAddSection(&store, apps_[0]));
    ExtDataSection* s = store.First();
    ASSERT_NE(nullptr, ExtDataSectionReserve(s, 3));
    EXPECT_EQ(128u, s->capacity);
    ASSERT_NE(nullptr, ExtDataSectionReserve(s, 200));
    // Three bytes are in use and 200 more are wanted, which does not fit in 128. The buffer grows
    // by 200 rounded up to steps of 128, that is 256.
    EXPECT_EQ(384u, s->capacity);  // 128 + 256
    // Shortened by hand so that the trim has something to give up. The capacity then matches the
    // length exactly, without rounding to a step.
    s->length = 10;
    ExtDataSectionTrim(s);
    EXPECT_EQ(10u, s->capacity);
    EXPECT_EQ(384u, ExtDataSpareCapacity());  // the old buffer became the spare
    // A new section that needs no more than the spare takes it.
    ASSERT_EQ(kStatusOk, ExtDataStoreAddSection(&store, apps_[1]));
    ASSERT_NE(nullptr, ExtDataSectionReserve(store.Last(), 300));
    // The new section gets the spare's full 384 bytes although 300 rounded up would also be 384;
    // that the spare is then empty proves where the buffer came from.
    EXPECT_EQ(384u, store.Last()->capacity);
    EXPECT_EQ(0u, ExtDataSpareCapacity());
}

TEST_F(ExtDataWorld, CopyExceptLeavesOutTheListedApplications) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk,
              Set(&store, {App("APP_A"), Text("a"), App("APP_B"), Text("b"), App("APP_C"), Text("c")}));
    ExtDataStore copy;
    // The last argument is the number of ids in this array, and the order of the ids need not
    // match the store's.
    const ObjectId skip[] = {apps_[0], apps_[2]};
    ASSERT_EQ(kStatusOk, ExtDataStoreCopyExcept(&copy, &store, skip, 2));
    EXPECT_EQ((std::vector<std::string>{"1001:APP_B", "1000:b"}), All(&copy));
    ExtDataStore full;
    // Copies all sections byte for byte, so packed layout and legacy size both have to agree with
    // the source.
    full.Assign(&store);
    EXPECT_EQ(LayoutOf(&store), LayoutOf(&full));
    EXPECT_EQ(ExtDataStoreLegacySize(&store), ExtDataStoreLegacySize(&full));
}

TEST_F(ExtDataWorld, PurgeDropsLayersThatAreGoneAndEmptySections) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"),
                                      {kXdLayer, "WALLS"},
                                      Text("t"),
                                      {kXdLayer, "WALLS"},
                                      App("APP_B"),
                                      {kXdLayer, "WALLS"}}));
    // A handle the database does not know stands for a layer that is gone.
    for (ExtDataSection* s = store.First(); s; s = s->next) {
        int position = -1;
        // Overwrites the eight handle bytes behind each layer code 0x03. The item keeps its size,
        // so the steps after it still land on item starts.
        while (ExtDataSectionStep(s, &position) == kStatusOk)
            if (s->buffer[position] == 0x03) std::memset(s->buffer + position + 1, 0x7F, 8);
    }
    ASSERT_EQ(kStatusOk, ExtDataStorePurge(&store));
    const auto cp = static_cast<std::uint8_t>(FilerCurrentCodePage());
    // A loses both layers and keeps the text between them. B held a layer only, so its section
    // becomes empty and is removed.
    EXPECT_EQ((Layout{{"APP_A", {0x00, 1, 0, cp, 't'}}}), LayoutOf(&store));
    // The removed section was the last one, so the store's tail must now point at the section that
    // remains. A stale tail would break the next append.
    EXPECT_EQ(store.First(), store.Last());
}

// ---- Binary filing --------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, BinaryRoundTripSkipsSectionsWithoutItems) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("x"), App("APP_B"), App("APP_C"), Int16(7)}));
    // B is stored as an empty section at first, so its absence after reading is due to the filing
    // and not to the set.
    ASSERT_EQ(3, static_cast<int>(LayoutOf(&store).size()));
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, ExtDataStoreWriteBinary(&store, &filer));
    ASSERT_EQ(kStatusOk, filer.Rewind());
    std::uint16_t first = 0;
    ASSERT_EQ(kStatusOk, filer.ReadUInt16(&first));
    // Filing starts with the length of the first section, 5 for a text of one character. The
    // caller reads it beforehand and passes it on, so the read must continue behind it.
    EXPECT_EQ(5, first);
    ExtDataStore back;
    ASSERT_EQ(kStatusOk, ExtDataStoreReadBinary(&back, &filer, nullptr, 1, first));
    EXPECT_EQ((Layout{LayoutOf(&store)[0], LayoutOf(&store)[2]}), LayoutOf(&back));
    // The new store was made without a database and has been bound to one by reading.
    EXPECT_EQ(database_, back.Database());
    ExtDataStore bad;
    // A first length of 0 is refused, in keeping with the writer, which leaves out sections
    // without items.
    EXPECT_EQ(kStatusIoError, ExtDataStoreReadBinary(&bad, &filer, nullptr, 1, 0));
}

TEST_F(ExtDataWorld, MemoryCopyHandsOverLayerAndHandleReferences) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), {kXdLayer, "WALLS"}, {kXdLayer, "DOORS"}}));
    char hex[kHandleHexSize];
    Handle64 handle = HandleNodeHandle(ObjectIdToNode(layers_[0]));
    // The handle is given as hexadecimal text, the form a 1005 item has in a named list.
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_B"), {kXdHandle, Handle64ToHex(handle, hex)}}));
    // The section still holds the handle of DOORS, but an erased record must not appear among the
    // references.
    Erase(layers_[2]);
    RefCollectingMemoryFiler filer;
    ASSERT_EQ(kStatusOk, ExtDataStoreWriteBinary(&store, &filer));
    std::vector<std::pair<ObjectId, int>> refs;
    RefListIterator it;
    ObjectIteratorInit(&it, filer.Collected());
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        // Applications are left out, because this test is about the references made by the items.
        if (id != apps_[0] && id != apps_[1]) refs.emplace_back(id, kind);
    }
    // The layer item gives a hard pointer and the 1005 item a soft one, in store order.
    EXPECT_EQ(
        (std::vector<std::pair<ObjectId, int>>{{layers_[1], kRefHardPointer}, {layers_[0], kRefSoftPointer}}),
        refs);
}

// ---- Tagged filing --------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, TaggedRoundTripAnnouncesOnceAndReadsEveryKind) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, EveryKind()));
    ItemFiler out;
    ASSERT_EQ(kStatusOk, ExtDataStoreWriteTaggedAll(&store, &out));
    EXPECT_EQ(1, out.announced);
    // Eleven items and two applications. The count would be higher if the start marker were
    // written as an item instead of being announced.
    ASSERT_EQ(13u, out.written.size());

    ItemFiler in;
    // Puts the marker in front and an item of code 0 behind, as a file would. The read must skip
    // the first and stop at the second.
    in.FeedCode(-3, nullptr);
    in.Feed(out.written);
    in.FeedCode(0, "LINE");
    ExtDataStore back;
    ASSERT_EQ(kStatusOk, ExtDataStoreReadTagged(&back, &in, database_, nullptr, 0));
    EXPECT_EQ(LayoutOf(&store), LayoutOf(&back));
    EXPECT_EQ(1, in.Mode());
    // The code-0 item is still there for the reader of what follows.
    TypedValueNode next{};
    // Meeting the code-0 item has left a status in the filer and the stop is still on. Both have
    // to be cleared before that item can be read as an ordinary one.
    in.ClearStatus();
    in.SetStopAtStructure(0);
    ASSERT_EQ(kStatusOk, in.ReadNext(&next));
    EXPECT_EQ(0, next.item.code);
}

TEST_F(ExtDataWorld, TaggedWriteWithAMaskWritesOnlyTheMarkedApplications) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk,
              Set(&store, {App("APP_A"), Text("a"), App("APP_B"), Text("b"), App("APP_C"), Text("c")}));
    const int index = ext_data_test_tables::AppIndexOf(apps_[2]);
    ASSERT_GE(index, 0);
    // One bit per application, at the index its record has in the table. A single byte reaches
    // indices 0 to 7, enough for three applications.
    std::uint8_t mask[1] = {static_cast<std::uint8_t>(1u << index)};
    ItemFiler out;
    ASSERT_EQ(kStatusOk, ExtDataStoreWriteTagged(&store, &out, 0, mask));
    ASSERT_EQ(2u, out.written.size());
    EXPECT_EQ(kXdApplication, out.written[0].item.code);
    EXPECT_STREQ("APP_C", out.written[0].item.value.text);
    EXPECT_STREQ("c", out.written[1].item.value.text);
    ItemFiler none;
    // A null mask marks nothing, so no item is written and not even the start is announced.
    EXPECT_EQ(kStatusOk, ExtDataStoreWriteTagged(&store, &none, 0, nullptr));
    EXPECT_EQ(0, none.announced);
}

TEST_F(ExtDataWorld, TaggedReadReportsAnUnregisteredApplicationAndKeepsWhatItRead) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_C"), Text("old")}));
    ItemFiler in;
    in.FeedCode(kXdApplication, "APP_A");
    in.FeedCode(kXdText, "a");
    in.FeedCode(kXdApplication, "NOPE");
    in.FeedCode(kXdText, "x");
    // Reading adds to the store instead of replacing it: C stays, and A, complete before the
    // unknown name, stays too. The error shows in the status and in a message that contains the
    // name.
    EXPECT_EQ(kStatusAppNotRegistered, ExtDataStoreReadTagged(&store, &in, database_, nullptr, 0));
    EXPECT_NE(nullptr, std::strstr(in.MessageText(), "NOPE"));
    EXPECT_EQ((std::vector<std::string>{"1001:APP_C", "1000:old", "1001:APP_A", "1000:a"}), All(&store));

    ItemFiler refused;
    refused.FeedCode(kXdApplication, "APP_B");
    refused.FeedCode(kXdLayer, "NOPE");
    // An item that cannot be packed ends the read as well, and its message gives the item's code,
    // not its text.
    EXPECT_EQ(kStatusBadSeekMode, ExtDataStoreReadTagged(&store, &refused, database_, nullptr, 0));
    EXPECT_NE(nullptr, std::strstr(refused.MessageText(), "1003"));
}

TEST_F(ExtDataWorld, TaggedReadStopsAtACodeBelow1000) {
    ExtDataStore store;
    ItemFiler in;
    in.FeedCode(kXdApplication, "APP_A");
    in.FeedCode(kXdText, "a");
    in.FeedCode(kXdApplication, "APP_B");
    // Follows an application directly, so the section for APP_B is open but has no items when the
    // read ends.
    in.FeedCode(8, "LAYER");
    ASSERT_EQ(kStatusOk, ExtDataStoreReadTagged(&store, &in, database_, nullptr, 0));
    // The empty last section is dropped; the code-8 item is delivered next.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1000:a"}), All(&store));
    TypedValueNode next{};
    // Unlike the end at code 0, this one leaves the filer ready: no status has to be cleared
    // before the next read.
    ASSERT_EQ(kStatusOk, in.ReadNext(&next));
    EXPECT_EQ(8, next.item.code);
}

// ---- Legacy filing --------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, LegacyRoundTripByteLayout) {
    ExtDataStore store;
    // 258 is 0x0102 and is written low byte first, as 2, 1. The expected bytes therefore show the
    // byte order as well.
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_B"), Text("hi"), {kXdLayer, "WALLS"}, Int16(258)}));
    PagedFile stream{};
    ASSERT_EQ(kStatusOk, ExtDataStoreWriteLegacy(&store, &stream));
    // 01 index(1); 00 2 'h' 'i'; 03 index(1); 46 02 01.
    EXPECT_EQ((Bytes{0x01, 1, 0, 0x00, 2, 'h', 'i', 0x03, 1, 0, 0x46, 2, 1}), g_stream);
    // The size computed without writing must equal the 13 bytes written: 3 for the application, 4
    // for the text, 3 for the layer and 3 for the integer.
    EXPECT_EQ(static_cast<int>(g_stream.size()), ExtDataStoreLegacySize(&store));

    ExtDataStore back(database_);
    // A legacy text has no code page of its own, so the reader takes the stream's. Without this
    // line the packed bytes could differ from the original in that one byte.
    stream.codePage = static_cast<std::uint8_t>(FilerCurrentCodePage());
    ASSERT_EQ(kStatusOk, ExtDataStoreReadLegacy(&back, &stream, static_cast<int>(g_stream.size())));
    EXPECT_EQ(LayoutOf(&store), LayoutOf(&back));
}

TEST_F(ExtDataWorld, LegacyReadEdges) {
    struct Case {
        const char* what;
        Bytes bytes;
        int count;
        int status;
        std::size_t sections;
    };
    // The count, not the stream, says where the data ends. In the first row it ends with an
    // application, which gets no section. The last row promises 8 bytes and has 5, so the 32-bit
    // value is cut off. Where a section was begun before an error, it stays in the store.
    const Case cases[] = {
        {"an application at the very end gets no section",
         {0x01, 0, 0, 0x46, 1, 0, 0x01, 1, 0},
         9,
         kStatusOk,
         1},
        {"a text longer than the count left", {0x01, 0, 0, 0x00, 9, 'a', 'b'}, 7, kStatusBadSeekMode, 1},
        {"an item before any application", {0x46, 1, 0}, 3, kStatusBadSeekMode, 0},
        {"an unknown code byte", {0x01, 0, 0, 0x30}, 4, kStatusBadSeekMode, 1},
        {"a short stream", {0x01, 0, 0, 0x47, 1}, 8, kStatusIoError, 1},
    };
    for (const Case& c : cases) {
        g_stream = c.bytes;
        // All rows share the one stream, so the position has to go back to the start with each new
        // content.
        g_streamAt = 0;
        ExtDataStore store(database_);
        PagedFile stream{};
        EXPECT_EQ(c.status, ExtDataStoreReadLegacy(&store, &stream, c.count)) << c.what;
        EXPECT_EQ(c.sections, LayoutOf(&store).size()) << c.what;
    }
    ExtDataStore unbound;
    PagedFile stream{};
    // Applications are stored as indices into a database's table, so a store without a database
    // cannot resolve them and refuses before reading.
    EXPECT_EQ(kStatusNoHandle, ExtDataStoreReadLegacy(&unbound, &stream, 3));
}

TEST_F(ExtDataWorld, LegacyWriteOfAShortStreamIs53) {
    ExtDataStore store;
    ASSERT_EQ(kStatusOk, Set(&store, {App("APP_A"), Text("abc")}));
    // The application takes 3 of the 4 bytes and the text needs 5, so the stream runs short inside
    // an item.
    g_writeLimit = 4;
    PagedFile stream{};
    EXPECT_EQ(kStatusIoError, ExtDataStoreWriteLegacy(&store, &stream));
}

// ---- Clone translation ------------------------------------------------------------------------------------

TEST_F(ExtDataWorld, TranslationMapsApplicationsAndHandles) {
    // Has to come before the mapping is constructed, as the mapping gets its implementation from
    // this maker.
    IdMappingMakersSet(&MakeMapImpl, nullptr);
    ApiIdMapping map(kIdMappingKindCopy);
    ExtDataStore store;
    char hex[kHandleHexSize];
    Handle64ToHex(HandleNodeHandle(ObjectIdToNode(layers_[0])), hex);
    ASSERT_EQ(kStatusOk,
              Set(&store, {App("APP_A"), {kXdLayer, "WALLS"}, {kXdHandle, hex}, {kXdHandle, "7FFFF"}}));

    ExtDataStore missing;
    // Works on a copy, so that the failing call cannot touch the store used for the successful
    // one.
    missing.Assign(&store);
    // The map is still empty. An application without a counterpart is an error, because a section
    // cannot exist without one, whereas a handle item without a counterpart just becomes 0.
    EXPECT_EQ(kStatusInvalidName, ExtDataStoreTranslateIds(&missing, &map));

    IdPair pair;
    pair.key = apps_[0];
    pair.value = apps_[1];
    ASSERT_EQ(kStatusOk, ApiIdMappingAssign(&map, &pair));
    pair.key = layers_[1];
    pair.value = layers_[2];
    ASSERT_EQ(kStatusOk, ApiIdMappingAssign(&map, &pair));
    // The application must be mapped for the call to succeed. Layer 0 is left out of the map on
    // purpose, so the 1005 item that refers to it has nothing to change to.
    ASSERT_EQ(kStatusOk, ExtDataStoreTranslateIds(&store, &map));
    // WALLS became DOORS; layer 0 has no copy and the unknown handle is none: both the substitute 0.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_B", "1003:DOORS", "1005:0", "1005:0"}), All(&store));
    EXPECT_EQ(database_, store.Database());
    IdMappingMakersSet(nullptr, nullptr);
}

// ---- The object layer's hooks -----------------------------------------------------------------------------

TEST_F(ExtDataWorld, ObjectsKeepFileAndDropTheirStoreThroughTheInstalledHooks) {
    // The hooks are global and this fixture does not restore them in TearDown, so the test saves
    // them here and puts them back itself at the end.
    const DbObjectRootHooks rootBefore = DbObjectRootGetHooks();
    const ObjectReaderHooks readerBefore = ObjectReaderGetHooks();
    const ExtDataHasContentHook contentBefore = DbObjectSetExtDataContentHook(nullptr);
    ExtDataHooksInstall();

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, layers_[0], kOpenForWrite, 0));
    DbObjectImpl* impl = ObjectImpl(object);
    NamedList list({App("APP_A"), Text("x"), App("APP_B"), Int16(3)});
    ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(impl, list.Head()));
    // Asking by name gives that application's items only, though the object holds two.
    EXPECT_EQ((std::vector<std::string>{"1001:APP_B", "1070:3"}),
              Describe(DbObjectGetExtData(impl, "APP_B")));
    // An unregistered name gives null, not an error that the caller would have to read.
    EXPECT_EQ(nullptr, DbObjectGetExtData(impl, "NOPE"));
    NamedList bad({Text("x")});
    EXPECT_EQ(kStatusNotAHandle, DbObjectSetExtDataItems(impl, bad.Head()));

    // The trailer of the full state carries it to another object.
    MemoryFiler filer;
    // Written while the object is still open; the second object then reads the same bytes after
    // the rewind and gets both applications in their order.
    ASSERT_EQ(kStatusOk, DbObjectWriteTrailer(impl, &filer));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ApiObject* other = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&other, layers_[1], kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectReadTrailer(ObjectImpl(other), &filer));
    EXPECT_EQ((std::vector<std::string>{"1001:APP_A", "1000:x", "1001:APP_B", "1070:3"}),
              Describe(DbObjectGetExtData(ObjectImpl(other), nullptr)));
    // Removing every application leaves an empty store, which a write close drops.
    NamedList none({App("APP_A"), App("APP_B")});
    // The list names both applications without any items, which removes their sections but leaves
    // the store itself in place for now.
    ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(other), none.Head()));
    ASSERT_EQ(kStatusOk, ObjectClose(other));
    ASSERT_EQ(kStatusOk, ObjectOpen(&other, layers_[1], kOpenForRead, 0));
    // The record is opened again because the empty store is dropped at the close, so its absence
    // can be seen only after that.
    EXPECT_EQ(nullptr, DbObjectExtData(ObjectImpl(other)));
    ASSERT_EQ(kStatusOk, ObjectClose(other));

    DbObjectRootSetHooks(rootBefore);
    ObjectReaderSetHooks(readerBefore);
    DbObjectSetExtDataContentHook(contentBefore);
    ExtDataFilingHooksSet(nullptr, nullptr);
}

}  // namespace ext_data_test
}  // namespace drafter
