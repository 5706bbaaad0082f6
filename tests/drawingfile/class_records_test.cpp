// Tests of the class records: the binary section written and read back, the tagged form both ways.
#include "drawingfile/class_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/group_code_filer.h"
#include "database/core/object_model.h"
#include "drawingfile/file_layout.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/class_families.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace class_records_test {

// Runs class records through the binary section and the tagged form, and compares the table read
// back with the one written. The fixture starts the registry, services and object model, then
// builds a table of the built-in classes to which Fill adds three records. TagFiler stands in for
// a tagged file: what the writer emits is kept in a vector, and the reader draws from that same
// vector. A second table receives what is read, so the two can be compared number by number.
ClassDescriptor* g_recordsWidgetDesc = nullptr;

// One tagged item as the tests keep it.
struct TagItem {
    // The code decides on reading which of the two values counts: text for a text code, number for
    // the rest.
    std::int16_t code;
    std::string text;
    std::int32_t number;
};

// Collects written items and delivers them again on reading.
class TagFiler : public GroupCodeFiler {
public:
    int WriteGroupText(std::int16_t code, const char* text) override {
        items.push_back({code, text != nullptr ? text : "", 0});
        return Status();
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        items.push_back({code, "", value});
        return Status();
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        items.push_back({code, "", value});
        return Status();
    }
    // Answers 1 with an item in the current node, 0 at the end of the items. A pushed-back item is
    // still in the node, so that case must come first and leave next where it is.
    int FetchRawItem() override {
        if (ConsumePushBack()) return 1;
        if (next >= items.size()) return 0;
        const TagItem& item = items[next++];
        TypedValueNode* current = CurrentItem();
        current->item.code = item.code;
        // Clears the whole value, so a 16-bit number leaves no bytes of an earlier, wider value
        // behind it.
        std::memset(&current->item.value, 0, sizeof current->item.value);
        const int kind = GroupCodeValueKind(item.code);
        if (kind == kGroupKindText) {
            // The node gets its own block, terminator included, and never points into the strings
            // of items.
            auto* text = static_cast<char*>(MemAlloc(item.text.size() + 1));
            std::memcpy(text, item.text.c_str(), item.text.size() + 1);
            current->item.value.text = text;
        } else if (kind == kGroupKindInt32) {
            current->item.value.int32 = item.number;
        } else {
            current->item.value.int16 = static_cast<std::int16_t>(item.number);
        }
        return 1;
    }
    std::vector<TagItem> items;
    std::size_t next = 0;
};

class ClassRecordsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        // Fills the global descriptor anew for each test. The class name and the record name
        // differ on purpose: look-ups by record name use "RecordsWidget".
        ClassRegisterInto(&g_recordsWidgetDesc, "ClassRecordsWidget", "ApiEntity", 0, nullptr, "RecordsWidget",
                          "RecordsApp");
        ClassResolveAll();
        table_ = ClassMapInit();
        ASSERT_NE(nullptr, table_);
        ClassMapAddBuiltIns(table_);
    }
    void TearDown() override {
        ClassMapDestroy(table_);
        if (back_ != nullptr) ClassMapDestroy(back_);
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
    }
    // An entity class of the program, an object class the program does not have, and an unregistered
    // entity class.
    void Fill() {
        // Takes the first free number, 500; the two records below follow as 501 and 502. Their
        // last two arguments are the entity flag and the proxy flags.
        EXPECT_EQ(ClassRecordRegisterNext(table_, g_recordsWidgetDesc), 1);
        ClassRecordRegister(table_, kClassNumberNext, "NoSuchObjectClass", "ForeignObject", "ForeignApp", 1, 0, 5);
        ClassRecordRegister(table_, kClassNumberNext, "NoSuchEntityClass", "ForeignEntity", "ForeignApp", 0, 1,
                            0x7FF);
    }
    // Overwrites back_, so a test that calls this again must first destroy the earlier table.
    ClassRecordTable* NewTable() {
        back_ = ClassMapInit();
        ClassMapAddBuiltIns(back_);
        return back_;
    }
    static void ExpectSameRecords(const ClassRecordTable* a, const ClassRecordTable* b) {
        EXPECT_EQ(ClassRecordCount(a), ClassRecordCount(b));
        // The count serves as the last class number, not as the number of added records: after
        // Fill it is 502 and the loop visits 500, 501 and 502.
        for (int n = kClassNumberFirstFree; n <= ClassRecordCount(a); ++n) {
            const ClassRecord* x = ClassRecordGet(a, n);
            const ClassRecord* y = ClassRecordGet(b, n);
            // A failed assertion leaves only this helper, but does so before the null record is
            // read.
            ASSERT_NE(x, nullptr) << n;
            ASSERT_NE(y, nullptr) << n;
            EXPECT_STREQ(x->recordName, y->recordName) << n;
            EXPECT_STREQ(x->className, y->className) << n;
            EXPECT_STREQ(x->applicationName, y->applicationName) << n;
            EXPECT_EQ(x->proxyFlags, y->proxyFlags) << n;
            EXPECT_EQ(x->savedAsProxy, y->savedAsProxy) << n;
            EXPECT_EQ(x->isEntity, y->isEntity) << n;
            EXPECT_EQ(x->placeholder, y->placeholder) << n;
        }
    }

    ClassRecordTable* table_ = nullptr;
    ClassRecordTable* back_ = nullptr;
};

TEST_F(ClassRecordsTest, LookupsOfRegisteredAndUnregisteredClasses) {
    Fill();
    EXPECT_EQ(ClassRecordCount(table_), 502);
    EXPECT_EQ(ClassRecordIsEntity(table_, 500), 1);
    EXPECT_EQ(ClassRecordIsEntity(table_, 501), 0);
    EXPECT_EQ(ClassRecordIsEntity(table_, 502), 1);
    EXPECT_EQ(ClassRecordIsEntity(table_, 600), 0);
    EXPECT_EQ(ClassRecordGet(table_, 600), nullptr);
    EXPECT_EQ(ClassRecordGet(table_, 501)->placeholder, 1);
    EXPECT_EQ(ClassRecordDescriptor(table_, "RecordsWidget"), g_recordsWidgetDesc);
    EXPECT_EQ(ClassRecordDescriptor(table_, "NoSuchRecord"), nullptr);
    // The name is handed over as the caller's own block, hence the MemFree below.
    char* name = ClassRecordName(table_, g_recordsWidgetDesc);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "RecordsWidget");
    MemFree(name);
    EXPECT_EQ(ClassRecordName(table_, nullptr), nullptr);
}

TEST_F(ClassRecordsTest, BinarySectionRoundTrip) {
    // The empty pass has to come first, because Fill adds to the same table_ and nothing takes the
    // records out again.
    for (bool filled : {false, true}) {
        if (filled) Fill();
        PagedFile* stream = StreamOpen(nullptr, "t");
        ASSERT_NE(stream, nullptr);
        DrawingFileFiler filer;
        filer.Attach(stream);
        ASSERT_EQ(ClassRecordsWriteBinary(table_, &filer), kStatusOk);
        // Frame: sentinel, length, body, CRC, complemented sentinel.
        StreamSeek(stream, 0, 2);
        const long total = StreamTell(stream);
        // Skips the 16-byte opening sentinel. Reading the length then leaves the filer at the
        // first byte of the body, where ClassRecordsReadBinary starts.
        ASSERT_EQ(filer.Seek(16, kSeekFromStart), kStatusOk);
        std::int32_t length = -1;
        ASSERT_EQ(StreamFilerReadLong(&filer, &length), kStatusOk);
        // The frame takes 38 bytes besides the body, so a section without run-time classes is
        // exactly 38 bytes long.
        EXPECT_EQ(total, 16 + 4 + length + 2 + 16);
        if (!filled) {
            EXPECT_EQ(length, 0) << "no run-time class: an empty body";
        }
        ClassRecordTable* back = NewTable();
        ASSERT_EQ(ClassRecordsReadBinary(back, &filer, static_cast<std::size_t>(length)), kStatusOk);
        ExpectSameRecords(table_, back);
        if (filled) {
            // The file carries names, not descriptors; reading has to tie record 500 to the
            // program's class again.
            EXPECT_EQ(ClassMapDescriptorOf(back, 500), g_recordsWidgetDesc);
            EXPECT_STREQ(ClassRecordGet(back, 502)->className, "NoSuchEntityClass");
        }
        filer.Attach(nullptr);
        StreamClose(stream);
        ClassMapDestroy(back_);
        // Cleared so that TearDown does not destroy the table a second time.
        back_ = nullptr;
    }
}

TEST_F(ClassRecordsTest, TaggedRoundTripLeavesTheNextItem) {
    Fill();
    TagFiler filer;
    ASSERT_EQ(ClassRecordsWriteTagged(table_, &filer), kStatusOk);
    // Seven items for each of three records. The second record starts at index 7, and its code 90
    // item is four further on, at 11.
    ASSERT_EQ(filer.items.size(), 21u);
    EXPECT_EQ(filer.items[0].code, 0);
    EXPECT_EQ(filer.items[0].text, kClassRecordMarker);
    EXPECT_EQ(filer.items[11].number, 5);  // the second record's proxy flags
    // The reader must look at this item to learn that the records are over, and must push it back
    // for the ReadNext below to deliver it.
    filer.items.push_back({0, "ENDSEC", 0});
    ClassRecordTable* back = NewTable();
    ASSERT_EQ(ClassRecordsReadTagged(back, &filer), kStatusOk);
    ExpectSameRecords(table_, back);
    TypedValueNode next{};
    ASSERT_EQ(filer.ReadNext(&next), kStatusOk);
    EXPECT_EQ(next.item.code, 0);
    EXPECT_STREQ(next.item.value.text, "ENDSEC");
}

TEST_F(ClassRecordsTest, TaggedRecordWithAnItemMissingFails) {
    const std::vector<TagItem> full = {{0, kClassRecordMarker, 0}, {1, "Rec", 0},  {2, "NoSuchClassZ", 0},
                                       {3, "App", 0},              {90, "", 0},    {280, "", 0},
                                       {281, "", 1}};
    // Starts at 1 to keep the marker that opens the record. Dropping index 4 puts code 280 where
    // 90 belongs; dropping index 6 makes the input end early, which must give the same status.
    for (int missing = 1; missing <= 6; ++missing) {
        TagFiler filer;
        filer.items = full;
        filer.items.erase(filer.items.begin() + missing);
        ClassRecordTable* back = NewTable();
        EXPECT_EQ(ClassRecordsReadTagged(back, &filer), kStatusUnexpectedGroupCode) << missing;
        // A partly read record must not be registered under the first free number.
        EXPECT_EQ(ClassRecordGet(back, 500), nullptr) << missing;
        EXPECT_NE(std::strstr(filer.MessageText(), "Class record without"), nullptr) << filer.MessageText();
        ClassMapDestroy(back_);
        back_ = nullptr;
    }
}

}  // namespace class_records_test
}  // namespace drafter
