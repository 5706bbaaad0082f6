// Tests of the class map: the fixed class numbers, numbering of further classes, placeholders and their
// take-over, and the class-record section.
#include "database/core/class_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/filer.h"
#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/object_base.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace class_map_test {

namespace {

// ---- A class-record section built bit by bit ---------------------------------------------------------

class SectionBuilder {
public:
    // Appends the low n bits of the value, highest bit first, so Bits(2, 2) adds a 1 and then a 0.
    // Returning the builder lets the fields be chained in the order in which they are to be read.
    SectionBuilder& Bits(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
        return *this;
    }
    SectionBuilder& RawByte(std::uint8_t b) { return Bits(b, 8); }
    // A two-bit code picks the shortest form: 10 stands for 0, 11 for 256, 01 precedes one byte
    // for 1 to 255, and 00 precedes two bytes, low byte first. So 500, which is 0x01F4, becomes
    // 00, F4, 01 and takes 18 bits.
    SectionBuilder& PackedShort(int v) {
        if (v == 0) return Bits(2, 2);
        if (v == 256) return Bits(3, 2);
        if (v > 0 && v < 256) return Bits(1, 2).RawByte(static_cast<std::uint8_t>(v));
        return Bits(0, 2).RawByte(static_cast<std::uint8_t>(v)).RawByte(static_cast<std::uint8_t>(v >> 8));
    }
    // The length goes first and no terminator follows, so a reader depends on the packed length to
    // find the next field.
    SectionBuilder& Text(const std::string& text) {
        PackedShort(static_cast<int>(text.size()));
        for (char c : text) RawByte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // One class record in the writer's field order.
    SectionBuilder& Record(int number, int proxyFlags, const std::string& application, const std::string& cls,
                           const std::string& record, bool savedAsProxy, bool entity) {
        // Mind the order of the names: application, class, record. The direct calls to ClassMapAdd
        // and ClassRecordRegister in these tests pass class, record, application.
        PackedShort(number).PackedShort(proxyFlags).Text(application).Text(cls).Text(record);
        Bits(savedAsProxy ? 1 : 0, 1);
        // The record ends with the number of one of the two proxy classes, which tells entities
        // from other objects.
        return PackedShort(entity ? kClassNumberProxyEntity : kClassNumberProxyObject);
    }
    // Packs the bits highest first and leaves zeros in the unused end of the last byte: 10 bits
    // give 2 bytes, of which 6 bits are padding. Tests of the section's end depend on this padding
    // being zero.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Bytes in memory behind the raw read; a short read fails with 53.
class BytesFiler : public FilerBase {
public:
    explicit BytesFiler(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // A failed status sticks: later reads answer it and copy nothing.
        if (Status() != kStatusOk || count == 0) return Status();
        // Position never passes the size, so the subtraction cannot wrap. A read that asks for too
        // much leaves both the buffer and the position as they were.
        if (count > data.size() - position) return Fail(kStatusIoError);
        std::memcpy(buffer, data.data() + position, count);
        position += count;
        return Status();
    }
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

// A class of this test: registered into its own slot with record and application names.
ClassDescriptor* g_widgetDesc = nullptr;
ClassDescriptor* g_lateDesc = nullptr;

// Gives a test a running registry, the object model, one class of its own without a number, and a
// map that holds just the fixed classes. The order matters: the widget names ApiEntity as its
// parent, so the object model starts first, and the map is filled after the classes are resolved.
class ClassMapFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassRegisterInto(&g_widgetDesc, "ClassMapWidget", "ApiEntity", 0, nullptr, "WidgetRecord",
                          "WidgetApp");
        ClassResolveAll();
        map_ = ClassMapInit();
        ASSERT_NE(nullptr, map_);
        ClassMapAddBuiltIns(map_);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the map hands out descriptors that belong to
        // the class table, so it goes before the table does.
        ClassMapDestroy(map_);
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        EXPECT_EQ(nullptr, g_widgetDesc);  // the class table took its descriptors with it
        // This pointer came from ClassRegister's return value, so the class table does not know
        // the variable and cannot reset it as it does the widget's slot.
        g_lateDesc = nullptr;
    }
    // Reads into the fixture's map with a new filer on each call, so sections read one after the
    // other in a test add to the same map. The size passed is the whole byte count, padding
    // included.
    int ReadSection(const SectionBuilder& builder) {
        BytesFiler filer(builder.Bytes());
        return ClassRecordsReadBinary(map_, &filer, filer.data.size());
    }

    ClassMap* map_ = nullptr;
};

using ClassMapBuiltInTest = ClassMapFixture;
using ClassMapNumberingTest = ClassMapFixture;
using ClassMapRecordSectionTest = ClassMapFixture;
using ClassMapPlaceholderTest = ClassMapFixture;

// ---- Built-in classes -------------------------------------------------------------------------------

TEST_F(ClassMapBuiltInTest, FixedNumbersMapBothWaysAndStopAt499) {
    struct Case {
        int number;
        ClassDescriptor* (*getter)();
        int isEntity;
    };
    const Case cases[] = {
        {1, &TextClassDesc, 1},
        {8, &MultipleInsertClassDesc, 1},
        {19, &LineClassDesc, 1},
        {27, &PointClassDesc, 1},
        {31, &TraceClassDesc, 1},
        {32, &EntityQuadVariantImplClassDesc, 1},
        {42, &DictionaryImplClassDesc, 0},
        {44, &EntityFormattedTextImplClassDesc, 1},
        {47, &EntityMultilineImplClassDesc, 1},
        {48, &BlockTableImplClassDesc, 0},
        {49, &BlockRecordImplClassDesc, 0},
        {54, &FourthTableImplClassDesc, 0},
        {58, &ViewTableBaseImplClassDesc, 0},
        {61, &ViewRecordImplClassDesc, 0},
        {70, &ViewportNumberTableImplClassDesc, 0},
        {71, &ViewportNumberRecordImplClassDesc, 0},
        {72, &GroupObjectImplClassDesc, 0},
        {73, &MlineStyleImplClassDesc, 0},
        {498, &ProxyEntityClass, 1},
        {499, &ProxyObjectClass, 0},
    };
    // Each pair is checked from number to descriptor and back, and then in the entry itself, whose
    // class name must agree with the descriptor's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ClassDescriptor* descriptor = c.getter();
        ASSERT_NE(nullptr, descriptor);
        EXPECT_EQ(descriptor, ClassMapDescriptorOf(map_, c.number));
        EXPECT_EQ(c.number, ClassMapNumberOf(map_, descriptor));
        const ClassMapEntry* entry = ClassMapFindEntry(map_, c.number);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.isEntity, entry->isEntity);
        EXPECT_EQ(0, entry->placeholder);
        EXPECT_STREQ(descriptor->NameText(), entry->className);
    }
    EXPECT_EQ(499, map_->highest);
}

TEST_F(ClassMapBuiltInTest, EveryRegisteredFixedClassHasItsOwnNumber) {
    // Each registered descriptor of the fixed table answers its own number: no class is numbered twice.
    int mapped = 0;
    // A number without a fixed descriptor must have no entry in the map either. For the others the
    // lookup gives one number per descriptor, so a class listed under two numbers would fail at
    // one of them.
    for (int number = 1; number < kClassNumberFirstFree; ++number) {
        ClassDescriptor* descriptor = ClassMapFixedDescriptor(number);
        if (!descriptor) {
            EXPECT_EQ(nullptr, ClassMapFindEntry(map_, number)) << number;
            continue;
        }
        EXPECT_EQ(number, ClassMapNumberOf(map_, descriptor)) << number;
        ++mapped;
    }
    // 1-73 without 9, 43 and the five bodies (their bridge is not installed here), and the two proxies.
    EXPECT_EQ(73 - 2 - 5 + 2, mapped);
    // 74 and 497 are the two ends of the gap between the low numbers and the proxies.
    for (int unused : {9, 43, 35, 39, 74, 497}) EXPECT_EQ(nullptr, ClassMapFindEntry(map_, unused)) << unused;
}

// ---- Numbering of further classes ----------------------------------------------------------------------

TEST_F(ClassMapNumberingTest, FurtherClassesTakeNumbersFrom500InOrder) {
    EXPECT_EQ(0, ClassMapNumberOf(map_, g_widgetDesc));
    ClassMapAddNext(map_, g_widgetDesc);
    EXPECT_EQ(500, ClassMapNumberOf(map_, g_widgetDesc));
    ClassMapAddNext(map_, g_widgetDesc);  // already numbered: the number is taken, nothing else
    g_lateDesc = ClassRegister("ClassMapOther", "ApiObject", 0, nullptr, "OtherRecord", "OtherApp");
    ClassResolveAll();
    ClassMapAddNext(map_, g_lateDesc);
    EXPECT_EQ(501, ClassMapNumberOf(map_, g_lateDesc));
    EXPECT_EQ(501, map_->highest);
    const ClassMapEntry* entry = ClassMapFindEntry(map_, 500);
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("WidgetRecord", entry->recordName);
    EXPECT_STREQ("WidgetApp", entry->applicationName);
    EXPECT_EQ(1, entry->isEntity);
}

// 19 belongs to the line class. 0 cannot be given out because NumberOf uses it to say that a class
// has no number. After both refusals the line class keeps 19 and the widget is still without a
// number.
TEST_F(ClassMapNumberingTest, AddRefusesTakenAndInvalidNumbers) {
    EXPECT_EQ(nullptr, ClassMapAdd(map_, g_widgetDesc, 19, "ClassMapWidget", "WidgetRecord", "WidgetApp"));
    EXPECT_EQ(nullptr, ClassMapAdd(map_, g_widgetDesc, 0, "ClassMapWidget", "WidgetRecord", "WidgetApp"));
    EXPECT_EQ(LineClassDesc(), ClassMapDescriptorOf(map_, 19));
    EXPECT_EQ(0, ClassMapNumberOf(map_, g_widgetDesc));
    // A lower number never lowers the highest one.
    ASSERT_NE(nullptr, ClassMapAdd(map_, g_widgetDesc, 9, "ClassMapWidget", "WidgetRecord", "WidgetApp"));
    EXPECT_EQ(499, map_->highest);
}

TEST_F(ClassMapNumberingTest, RegisterWithNextNumberEntersUnknownClassesAndSkipsDuplicates) {
    // Five calls, three entries: the two unknown classes take 500 and 501, the widget takes 502,
    // its repetition is skipped, and so is the call with a null name. The highest number therefore
    // ends at 502.
    ClassRecordRegister(map_, kClassNumberNext, "NoSuchClassA", "RecA", "AppA", 1, 1, 7);
    ClassRecordRegister(map_, kClassNumberNext, "NoSuchClassB", "RecB", "AppB", 0, 0, 0);
    ClassRecordRegister(map_, kClassNumberNext, "ClassMapWidget", "WidgetRecord", "WidgetApp", 0, 1, 0);
    ClassRecordRegister(map_, kClassNumberNext, "ClassMapWidget", "WidgetRecord", "WidgetApp", 0, 1, 0);
    ClassRecordRegister(map_, kClassNumberNext, "ApiLine", "Line", nullptr, 0, 1, 0);  // a name missing
    EXPECT_EQ(502, map_->highest);
    const ClassMapEntry* a = ClassMapFindEntry(map_, 500);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("NoSuchClassA", a->className);
    EXPECT_EQ(1, a->placeholder);
    EXPECT_EQ(1, a->savedAsProxy);
    EXPECT_EQ(1, a->isEntity);
    EXPECT_EQ(7, a->proxyFlags);
    const ClassMapEntry* b = ClassMapFindEntry(map_, 501);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, b->isEntity);
    EXPECT_EQ(502, ClassMapNumberOf(map_, g_widgetDesc));
    // The placeholders keep the proxy classes on their own numbers.
    EXPECT_EQ(498, ClassMapNumberOf(map_, ProxyEntityClass()));
    EXPECT_EQ(499, ClassMapNumberOf(map_, ProxyObjectClass()));
    // A placeholder has an entry but answers no descriptor, so a null here does not mean that the
    // number is free.
    EXPECT_EQ(nullptr, ClassMapDescriptorOf(map_, 500));
}

// ---- The class-record section ----------------------------------------------------------------------------

TEST_F(ClassMapRecordSectionTest, HighestNumberIsTheHighestRecordOr499) {
    // A section without records is valid and leaves the map at 499. The second section then goes
    // into the same map.
    SectionBuilder none;
    EXPECT_EQ(kStatusOk, ReadSection(none));
    EXPECT_EQ(499, map_->highest);

    SectionBuilder two;
    // The first record names a registered class and is tied to its descriptor at once. The second
    // names an unknown one and becomes a placeholder that keeps the record's names and flags.
    two.Record(500, 0, "WidgetApp", "ClassMapWidget", "WidgetRecord", false, true)
        .Record(501, 3, "AppB", "NoSuchClassB", "RecB", true, false);
    EXPECT_EQ(kStatusOk, ReadSection(two));
    EXPECT_EQ(501, map_->highest);
    EXPECT_EQ(g_widgetDesc, ClassMapDescriptorOf(map_, 500));
    EXPECT_EQ(500, ClassMapNumberOf(map_, g_widgetDesc));
    const ClassMapEntry* unknown = ClassMapFindEntry(map_, 501);
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(1, unknown->placeholder);
    EXPECT_EQ(1, unknown->savedAsProxy);
    EXPECT_EQ(0, unknown->isEntity);
    EXPECT_EQ(3, unknown->proxyFlags);
    EXPECT_STREQ("RecB", unknown->recordName);
    EXPECT_EQ(nullptr, ClassMapDescriptorOf(map_, 501));
    // The next class met after the section follows the highest number.
    g_lateDesc = ClassRegister("ClassMapOther", "ApiObject", 0, nullptr, "OtherRecord", "OtherApp");
    ClassMapAddNext(map_, g_lateDesc);
    EXPECT_EQ(502, ClassMapNumberOf(map_, g_lateDesc));
}

TEST_F(ClassMapRecordSectionTest, LoopEndsWithinTheLastByteAndFailsOnATruncatedRecord) {
    // One record of 500 ends inside a byte: the padding bits (fewer than 8) are not read as a record.
    SectionBuilder padded;
    // The fields take 18 + 2 + 18 + 66 + 42 + 1 + 18 = 165 bits, so the section is 21 bytes long
    // with 3 bits of padding. A loop that ran until the last bit would try to read those as a
    // further record.
    padded.Record(500, 0, "A", "NoSuchA", "RecA", false, true);
    EXPECT_EQ(kStatusOk, ReadSection(padded));
    EXPECT_EQ(500, map_->highest);

    // A record cut after its names: the read past the end is answered, the map keeps what it had.
    SectionBuilder cut;
    // The cut section has 219 bits in 28 bytes. The 5 zero bits of padding begin like the two-byte
    // form of a packed number, which needs 16 more bits, so the read of the class name's length
    // runs out. Record 601 must not be entered with only part of its fields.
    cut.Record(600, 0, "A", "NoSuchA", "RecA", false, true).PackedShort(601).PackedShort(0).Text("App");
    EXPECT_EQ(kStatusEndOfData, ReadSection(cut));
    EXPECT_NE(nullptr, ClassMapFindEntry(map_, 600));  // the records before the failure stay
    EXPECT_EQ(nullptr, ClassMapFindEntry(map_, 601));
    EXPECT_EQ(600, map_->highest);
}

// A repeated number is no error: the section still reads with success, and the second record is
// dropped whole.
TEST_F(ClassMapRecordSectionTest, DuplicateNumberKeepsTheFirstRecord) {
    SectionBuilder dup;
    dup.Record(500, 0, "A", "NoSuchA", "RecA", false, true)
        .Record(500, 0, "B", "NoSuchB", "RecB", false, false);
    EXPECT_EQ(kStatusOk, ReadSection(dup));
    const ClassMapEntry* entry = ClassMapFindEntry(map_, 500);
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("NoSuchA", entry->className);
}

TEST_F(ClassMapRecordSectionTest, FilerFailureIsAnswered) {
    BytesFiler filer({0x40, 0x00});
    // Here the filer itself fails, before a record is entered, and its own status comes back. A
    // section that arrives in full but ends inside a record answers kStatusEndOfData instead.
    EXPECT_EQ(kStatusIoError, ClassRecordsReadBinary(map_, &filer, 5));  // asks for more than there is
    EXPECT_EQ(499, map_->highest);
}

// ---- Placeholders ---------------------------------------------------------------------------------------

TEST_F(ClassMapPlaceholderTest, ALaterClassTakesOverItsPlaceholderOnlyWhenAllNamesMatch) {
    struct Case {
        const char* fileClass;  // the names of the class record
        const char* fileApplication;
        const char* className;  // the names of the class registered later
        const char* applicationName;
        int expected;
    };
    // The record name is the same in all three cases; what differs is the application in the
    // second and the class name in the third. An expected 0 means the late class is left without a
    // number and the placeholder stays.
    const Case cases[] = {
        {"LateClassA", "LateApp", "LateClassA", "LateApp", 500},
        {"LateClassB", "LateApp", "LateClassB", "OtherApp", 0},
        {"LateClassC", "LateApp", "OtherClassC", "LateApp", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Number 500 would still be taken by the previous case, so each one starts with a new map.
        // The classes registered by earlier cases remain, which is why the names differ from case
        // to case.
        ClassMapDestroy(map_);
        map_ = ClassMapInit();
        ClassMapAddBuiltIns(map_);
        SectionBuilder section;
        section.Record(500, 0, c.fileApplication, c.fileClass, "LateRecord", true, true);
        ASSERT_EQ(kStatusOk, ReadSection(section));
        ASSERT_EQ(1, ClassMapFindEntry(map_, 500)->placeholder);
        EXPECT_EQ(nullptr, ClassMapDescriptorOf(map_, 500));

        // The class becomes known after the drawing was read (a module loaded later).
        g_lateDesc = ClassRegister(c.className, "ApiEntity", 0, nullptr, "LateRecord", c.applicationName);
        ASSERT_NE(nullptr, g_lateDesc);
        ClassResolveAll();
        // The take-over shows in this lookup: asking for the number of a class that is not yet
        // tied to one can change the map, so it is not a plain read. The checks below depend on it
        // having run.
        EXPECT_EQ(c.expected, ClassMapNumberOf(map_, g_lateDesc));
        if (c.expected) {
            EXPECT_EQ(g_lateDesc, ClassMapDescriptorOf(map_, 500));
            EXPECT_EQ(0, ClassMapFindEntry(map_, 500)->placeholder);
            // Only the placeholder mark is cleared. That the object was saved as a proxy is a fact
            // of the drawing and stays.
            EXPECT_EQ(1, ClassMapFindEntry(map_, 500)->savedAsProxy);
            EXPECT_EQ(500, ClassMapNumberOf(map_, g_lateDesc));  // now through the descriptor map
            EXPECT_EQ(500, map_->highest);
        } else {
            EXPECT_EQ(nullptr, ClassMapDescriptorOf(map_, 500));
            EXPECT_EQ(1, ClassMapFindEntry(map_, 500)->placeholder);
        }
    }
}

}  // namespace

}  // namespace class_map_test
}  // namespace drafter
