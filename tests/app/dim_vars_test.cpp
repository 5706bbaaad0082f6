// The dimension variables and their override groups on a real drawing: each value type copied, compared,
// recorded for undo, written with its code and read back into its own field; the storage rules (no
// difference no extended data, a second write replaces the group, the 7x/8x codes, long texts, the keep
// flag, other applications' items kept); damaged groups read from a drawing; the current variables going
// through the header at a save and coming back when the drawing is reopened; and a dimension whose
// overrides survive save, reopen, copy and undo.
#include "commands/dimensions/dim_vars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/display_binding.h"
#include "app/command_numbers.h"
#include "commands/dimensions/dim_var_names.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/object_open.h"
#include "database/filing/filer.h"
#include "database/tables/header_vars.h"
#include "drawingfile/copy_to_new.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "entities/ext_data.h"
#include "foundation/memory.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace dim_vars_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- Building and reading lists ----

int AppIndexOf(const char* name) {
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableAppId), name, &entry);
}

// A list of items written as words: "A:name" an application, "T:text", "C:n" a control, "I:n" an integer,
// "R:x" a real, "H:layer" the handle of layer 0, "H:style" the handle of text style 0.
void Build(ExtDataList* list, const std::vector<std::string>& words) {
    ExtDataListInit(list);
    for (const std::string& w : words) {
        ExtDataItem item{};
        const std::string v = w.substr(2);
        switch (w[0]) {
            case 'A':
                item.Kind = kXdApplication - kXdText;
                item.Value.index = static_cast<std::int16_t>(AppIndexOf(v.c_str()));
                break;
            case 'T':
                item.Kind = 0;
                item.Value.string.text = static_cast<char*>(MemAlloc(v.size() + 1));
                std::memcpy(item.Value.string.text, v.c_str(), v.size() + 1);
                item.Value.string.length = static_cast<std::int32_t>(v.size());
                break;
            case 'C':
                item.Kind = kXdControl - kXdText;
                item.Value.control = static_cast<std::uint8_t>(std::stoi(v));
                break;
            case 'I':
                item.Kind = kXdInt16 - kXdText;
                item.Value.int16 = static_cast<std::int16_t>(std::stoi(v));
                break;
            case 'R':
                item.Kind = kXdRealFirst - kXdText;
                item.Value.real = std::stod(v);
                break;
            default: {
                item.Kind = kXdHandle - kXdText;
                ObjectId id = kNullObjectId;
                ObjectIdFromIndexSlow(&id, 0, v == "layer" ? kLegacyKindLayer : kLegacyKindTextStyle,
                                      CurrentDatabaseWrapper());
                ExtDataHandleBytesOfId(id, item.Value.handle);
                break;
            }
        }
        ExtDataAppend(list, &item);
    }
}

// The items as words ("A:3", "T:DIMOVERRIDE", "C:0", "I:41", "R:0.5", "H").
std::vector<std::string> Words(ExtDataList* list) {
    std::vector<std::string> out;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    if (!ExtDataReadNext(list, &item)) return out;
    while (ExtDataReadItem(list, &item)) {
        const int code = item.Kind + kXdText;
        char text[64];
        if (code == kXdText) {
            out.push_back("T:" + std::string(item.Value.string.text ? item.Value.string.text : ""));
            continue;
        }
        if (code == kXdApplication) std::snprintf(text, sizeof text, "A:%d", item.Value.index);
        if (code == kXdControl) std::snprintf(text, sizeof text, "C:%d", item.Value.control);
        if (code == kXdInt16) std::snprintf(text, sizeof text, "I:%d", item.Value.int16);
        if (code == kXdRealFirst) std::snprintf(text, sizeof text, "R:%g", item.Value.real);
        if (code == kXdHandle) std::snprintf(text, sizeof text, "H");
        out.push_back(text);
    }
    ExtDataItemClear(&item);
    return out;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

template <typename T>
T& VarAt(int i) {
    return *static_cast<T*>(DimVarAddress(i));
}
char* TextAt(int i) {
    return static_cast<char*>(DimVarAddress(i));
}

// Descriptor indexes used below (the order of the names of message (119, 1)).
constexpr int kSuffix = 0;       // code 3, a text of 120 characters
constexpr int kArrowBlock = 2;   // code 5, a block name
constexpr int kScale = 5;        // code 40, a real
constexpr int kArrowSize = 6;    // code 41, a distance
constexpr int kTolerances = 22;  // code 71, one of the exclusive flags
constexpr int kTextAbove = 28;   // code 77, the keyword switch
constexpr int kZeros = 29;       // code 78
constexpr int kAltDigits = 31;   // code 171
constexpr int kLineColour = 36;  // code 176, a colour
constexpr int kUnitFormat = 39;  // code 270
constexpr int kTextStyle = 44;   // code 340
constexpr int kTextAlign = 46;   // code 280
constexpr int kTextFree = 54;    // code 288
constexpr int kStyleName = 55;

// A new drawing with its default dimension style current, and a second text style and application.
class DimVarsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
        DimStyleTableCheck();
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        LegacyTableEntry entry{};
        ASSERT_EQ(kStatusOk, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableAppId), 0, &entry));
        std::strcpy(entry.name, "OTHERAPP");
        LegacyTableStore(LegacyTableHandleOf(kLegacyTableAppId), 1, &entry);
        std::strcpy(entry.name, "THIRDAPP");
        LegacyTableStore(LegacyTableHandleOf(kLegacyTableAppId), 2, &entry);
        ASSERT_GE(AppIndexOf("OTHERAPP"), 0);
        ASSERT_GE(AppIndexOf("THIRDAPP"), 0);
        app_ = AppIndexOf("DRAFTER");
        ASSERT_GE(app_, 0);
    }
    void TearDown() override {
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }
    std::string App() const { return "A:" + std::to_string(app_); }
    int app_ = -1;
};

// ---- Value types ----

struct TypeCase {
    const char* what;
    int index;
    int valueType;
    int undoSize;
    int internalCode;
    int writtenCode;
    const char* valueWord;  // the value item as Words gives it
};

// Changes variable i of the current record to a value that differs from the default style's.
void Change(int i) {
    const DimVarDescriptor* d = DimVarDescriptorAt(i);
    switch (d->valueType) {
        case kDimValueReal:
        case kDimValueDistance:
            VarAt<double>(i) = 2.5;
            break;
        case kDimValueText:
        case kDimValueBlockName:
            std::strcpy(TextAt(i), "MARK");
            break;
        case kDimValueColor:
        case kDimValueShort:
            VarAt<std::int16_t>(i) = 3;
            break;
        case kDimValueTextStyle:
            VarAt<std::int16_t>(i) = 1;
            break;
        default:
            // A byte of 0xFF: held sign-extended, written as -1, read back into its one byte.
            VarAt<std::uint8_t>(i) = 0xFF;
            break;
    }
}

TEST_F(DimVarsTest, EachValueTypeIsCopiedComparedRecordedWrittenAndReadBack) {
    // A second text style for the table-reference variable.
    LegacyTableEntry style{};
    ASSERT_EQ(kStatusOk, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableTextStyle), 0, &style));
    std::strcpy(style.name, "NARROW");
    LegacyTableStore(LegacyTableHandleOf(kLegacyTableTextStyle), 1, &style);

    const TypeCase cases[] = {
        {"text of 120", kSuffix, kDimValueText, 121, 3, 3, "T:MARK"},
        {"block name", kArrowBlock, kDimValueBlockName, 257, 5, 5, "T:MARK"},
        {"real", kScale, kDimValueReal, 8, 40, 40, "R:2.5"},
        {"distance", kArrowSize, kDimValueDistance, 8, 41, 41, "R:2.5"},
        {"exclusive flag of the 70s", kTolerances, kDimValueExclusiveFirst, 1, 81, 71, "I:-1"},
        {"keyword switch", kTextAbove, kDimValueKeywordSwitch, 1, 87, 77, "I:-1"},
        {"byte of the 70s", kZeros, kDimValueByteRange, 1, 88, 78, "I:-1"},
        {"byte of the 170s", kAltDigits, kDimValueByteSmallRange, 1, 181, 171, "I:-1"},
        {"colour of the 170s stays 16-bit", kLineColour, kDimValueColor, 2, 176, 176, "I:3"},
        {"16-bit value", kUnitFormat, kDimValueShort, 2, 270, 270, "I:3"},
        {"text style reference", kTextStyle, kDimValueTextStyle, 2, 340, 340, "H"},
        {"byte of the 280s", kTextAlign, kDimValueByteRange, 1, 280, 280, "I:-1"},
        {"flag of the 280s", kTextFree, kDimValueSwitch, 1, 288, 288, "I:-1"},
    };
    const LegacyTableEntry styleRecord = CurrentDimVars();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DimVarDescriptor* d = DimVarDescriptorAt(c.index);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.valueType, d->valueType);
        EXPECT_EQ(c.internalCode, d->groupCode);
        EXPECT_EQ(c.undoSize, DimVarUndoSize(d->valueType));
        EXPECT_EQ(c.index, DimVarIndexOfCode(c.internalCode));

        // Undo: the recorded size takes the whole value back.
        UndoLogReset();
        UndoCommandMark(1, "DIMVAR");
        UndoRecordChange(0, DimVarAddress(c.index), DimVarUndoSize(d->valueType), 1, "test");
        Change(c.index);
        UndoCommandMark(0, nullptr);
        EXPECT_EQ(0, DimVarEqual(&CurrentDimVars(), &styleRecord, c.index));
        EXPECT_EQ(0, UndoReplay(1, 1));
        EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &styleRecord, c.index));
        for (int i = 0; i < kDimVarTableCount; ++i)
            EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &styleRecord, i)) << i;

        // One differing variable → one node, written with its code and value, read back into its field.
        Change(c.index);
        const LegacyTableEntry changed = CurrentDimVars();
        DimOverrideNode* nodes = DimOverridesCollect(0);
        ASSERT_EQ(1, DimOverridesCount(nodes));
        EXPECT_EQ(c.index, nodes->index);
        EXPECT_EQ(c.internalCode, nodes->groupCode);
        ExtDataList list{};
        ExtDataListInit(&list);
        DimOverridesStore(&list, nodes, 0);
        DimOverridesFree(nodes);
        EXPECT_EQ(
            Joined({App(), "T:DIMOVERRIDE", "C:0", "I:" + std::to_string(c.writtenCode), c.valueWord, "C:1"}),
            Joined(Words(&list)));
        EXPECT_EQ(1, DimOverridesLoad(0, &list));
        for (int i = 0; i < kDimVarTableCount; ++i)
            EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &changed, i)) << i;
        ObjectPairRelease(&list);
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    }
}

TEST_F(DimVarsTest, ValueCopyHoldsEachTypeAsOverridesDoAndTheStyleNameIsRefreshed) {
    std::uint8_t buffer[kDimOverrideValueSize] = {};
    VarAt<std::uint8_t>(kAltDigits) = 0xFE;
    DimVarValueCopy(buffer, kAltDigits);
    std::int16_t word = 0;
    std::memcpy(&word, buffer, sizeof word);
    EXPECT_EQ(-2, word);
    VarAt<double>(kScale) = 0.125;
    DimVarValueCopy(buffer, kScale);
    double real = 0;
    std::memcpy(&real, buffer, sizeof real);
    EXPECT_EQ(0.125, real);
    // A block name of 256 characters comes out terminated within the buffer.
    std::memset(TextAt(kArrowBlock), 'B', 256);
    TextAt(kArrowBlock)[256] = '\0';
    std::memset(buffer, 0x55, sizeof buffer);
    DimVarValueCopy(buffer, kArrowBlock);
    EXPECT_EQ(255u, std::strlen(reinterpret_cast<char*>(buffer)));
    // The style name follows the current style.
    std::strcpy(CurrentDimVars().name, "stale");
    DimVarValueCopy(buffer, kStyleName);
    EXPECT_STREQ("STANDARD", reinterpret_cast<char*>(buffer));
    EXPECT_EQ(0, DimVarUndoSize(kDimValueStyleName));
    // Out of the table: nothing.
    EXPECT_EQ(nullptr, DimVarDescriptorAt(-1));
    EXPECT_EQ(nullptr, DimVarDescriptorAt(58));
    std::memset(buffer, 0x55, sizeof buffer);
    DimVarValueCopy(buffer, 58);
    EXPECT_EQ(0x55, buffer[0]);
}

TEST_F(DimVarsTest, TheTableAndTheCodeMapAgreeWithTheNamesAndEachOther) {
    ASSERT_EQ(kDimVarTableCount, kDimVarCount);
    int mapped = 0;
    for (const DimCodePair* pair = DimCodeMap(); pair->groupCode != 0; ++pair) {
        const int i = DimVarIndexOfCode(pair->groupCode);
        ASSERT_GE(i, 0) << pair->groupCode;
        EXPECT_EQ(DimVarDescriptorAt(i)->location, pair->location) << pair->groupCode;
        ++mapped;
    }
    // The 55 style fields; the style's name and the two switches are not kept by styles.
    EXPECT_EQ(55, mapped);
    DimVarNamesLoad();
    EXPECT_STREQ(DimVarName(kArrowSize), DimVarDescriptorAt(kArrowSize)->name);
    EXPECT_STREQ(DimVarNeutralName(kTextFree), DimVarNeutralNames()[kTextFree]);
    for (int i = 0; i < kDimVarTableCount; ++i) {
        const DimVarDescriptor* d = DimVarDescriptorAt(i);
        EXPECT_GE(d->inputKind, 0);
        EXPECT_LE(d->inputKind, 11);
        EXPECT_STRNE("", MsgTextOr(kDimVarsMessages, d->description, "")) << i;
    }
    // The two switches live beside the record.
    EXPECT_EQ(&DimVarsCurrentState().associative, DimVarAddress(56));
    EXPECT_EQ(&DimVarsCurrentState().dragUpdate, DimVarAddress(57));
    EXPECT_EQ(nullptr, DimVarLocationIn(&CurrentDimVars(), 56));
}

// ---- Storage ----

TEST_F(DimVarsTest, StoringRewritesOneGroupKeepsOtherItemsAndDropsAnEmptyList) {
    // No difference: no extended data.
    {
        ExtDataList list{};
        ExtDataListInit(&list);
        DimOverridesWrite(0, &list);
        EXPECT_EQ(0, ExtDataRemaining(&list));
        ObjectPairRelease(&list);
    }
    // Two differences: the highest index first; a second write replaces the group.
    {
        ExtDataList list{};
        ExtDataListInit(&list);
        VarAt<double>(kArrowSize) = 0.5;
        VarAt<std::int16_t>(kLineColour) = 1;
        DimOverridesWrite(0, &list);
        EXPECT_EQ(Joined({App(), "T:DIMOVERRIDE", "C:0", "I:176", "I:1", "I:41", "R:0.5", "C:1"}),
                  Joined(Words(&list)));
        VarAt<double>(kArrowSize) = 0.75;
        DimOverridesWrite(0, &list);
        EXPECT_EQ(Joined({App(), "T:DIMOVERRIDE", "C:0", "I:176", "I:1", "I:41", "R:0.75", "C:1"}),
                  Joined(Words(&list)));
        // Back to the style: the tag and braces stay.
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        DimOverridesWrite(0, &list);
        EXPECT_EQ(Joined({App(), "T:DIMOVERRIDE", "C:0", "C:1"}), Joined(Words(&list)));
        ObjectPairRelease(&list);
    }
    // Other applications' sections before and after ours, and our own other items, are kept.
    {
        ExtDataList list{};
        Build(&list, {"A:OTHERAPP", "T:before", "A:DRAFTER", "T:note", "T:DIMOVERRIDE", "C:0", "I:41", "R:9",
                      "C:1", "T:after", "A:THIRDAPP", "I:7"});
        const std::string other = "A:" + std::to_string(AppIndexOf("OTHERAPP"));
        const std::string third = "A:" + std::to_string(AppIndexOf("THIRDAPP"));
        VarAt<double>(kScale) = 4;
        DimOverridesWrite(0, &list);
        EXPECT_EQ(Joined({other, "T:before", App(), "T:note", "T:DIMOVERRIDE", "C:0", "I:40", "R:4", "C:1",
                          "T:after", third, "I:7"}),
                  Joined(Words(&list)));
        ObjectPairRelease(&list);
    }
    // A section of ours without the tag gets the group at its end; an application after it is kept.
    {
        ExtDataList list{};
        Build(&list, {"A:DRAFTER", "T:note", "A:OTHERAPP", "I:7"});
        const std::string other = "A:" + std::to_string(AppIndexOf("OTHERAPP"));
        VarAt<double>(kScale) = 4;
        DimOverridesWrite(0, &list);
        EXPECT_EQ(Joined({App(), "T:note", "T:DIMOVERRIDE", "C:0", "I:40", "R:4", "C:1", other, "I:7"}),
                  Joined(Words(&list)));
        ObjectPairRelease(&list);
    }
}

TEST_F(DimVarsTest, TheKeepFlagDecidesOtherControlValuesInsideTheOldGroup) {
    struct KeepCase {
        int keep;
        const char* expected;
    };
    const KeepCase cases[] = {{0, "T:DIMOVERRIDE C:0 I:40 R:4 C:1"},
                              {1, "T:DIMOVERRIDE C:0 C:2 I:40 R:4 C:1"}};
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.keep);
        ExtDataList list{};
        Build(&list, {"A:DRAFTER", "T:DIMOVERRIDE", "C:0", "I:41", "C:2", "R:9", "C:0", "I:3", "C:1", "C:1"});
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        VarAt<double>(kScale) = 4;
        DimOverrideNode* nodes = DimOverridesCollect(0);
        DimOverridesStore(&list, nodes, c.keep);
        DimOverridesFree(nodes);
        EXPECT_EQ(App() + " " + c.expected, Joined(Words(&list)));
        ObjectPairRelease(&list);
    }
}

TEST_F(DimVarsTest, LoadAnswersByStyleAndSection) {
    VarAt<double>(kScale) = 7;
    ExtDataList none{};
    ExtDataListInit(&none);
    EXPECT_EQ(-1, DimOverridesLoad(-1, &none));
    EXPECT_EQ(7, VarAt<double>(kScale));        // untouched
    EXPECT_EQ(-1, DimOverridesLoad(5, &none));  // no such style: untouched as well
    EXPECT_EQ(7, VarAt<double>(kScale));
    EXPECT_EQ(0, DimOverridesLoad(0, &none));
    EXPECT_EQ(1, VarAt<double>(kScale));  // the style's value
    ObjectPairRelease(&none);
    ExtDataList other{};
    Build(&other, {"A:OTHERAPP", "T:DIMOVERRIDE", "C:0", "I:40", "R:3", "C:1"});
    EXPECT_EQ(0, DimOverridesLoad(0, &other));
    EXPECT_EQ(1, VarAt<double>(kScale));
    ObjectPairRelease(&other);
    ExtDataList ours{};
    Build(&ours, {"A:DRAFTER", "T:DIMOVERRIDE", "C:0", "I:40", "R:3", "C:1"});
    EXPECT_EQ(1, DimOverridesLoad(0, &ours));
    EXPECT_EQ(3, VarAt<double>(kScale));
    EXPECT_EQ(0, CurrentDimStyle());
    ObjectPairRelease(&ours);
}

// Groups as a damaged drawing may hold them: each damaged pair is skipped, the others applied; texts are
// cut to their field and to 248 characters; nothing is written outside a variable.
TEST_F(DimVarsTest, DamagedGroupsAreSkippedPairByPair) {
    const std::string t255(255, 'x');
    const std::string t300(300, 'y');
    struct DamageCase {
        const char* what;
        std::vector<std::string> items;
        double scale;           // code 40 afterwards
        std::int16_t colour;    // code 176 afterwards
        std::size_t blockName;  // length of code 5 afterwards
        std::size_t suffix;     // length of code 3 afterwards
    };
    const DamageCase cases[] = {
        {"a real where an integer belongs", {"I:176", "R:5", "I:40", "R:3"}, 3, 0, 0, 0},
        {"an integer where a real belongs, taken as the next code", {"I:40", "I:176", "I:2"}, 1, 2, 0, 0},
        {"a code without a variable", {"I:999", "I:4", "I:40", "R:3"}, 3, 0, 0, 0},
        {"a handle of a layer for the text style", {"I:340", "H:layer", "I:40", "R:3"}, 3, 0, 0, 0},
        {"a text of 255: cut to 248 and to a short field",
         {"I:5", "T:" + t255, "I:3", "T:" + t255},
         1,
         0,
         248,
         120},
        {"a text of 300 characters is skipped", {"I:5", "T:" + t300, "I:40", "R:3"}, 3, 0, 0, 0},
        {"a code at the end without its value", {"I:40", "R:3", "I:176"}, 3, 0, 0, 0},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> items = {"A:DRAFTER", "T:DIMOVERRIDE", "C:0"};
        items.insert(items.end(), c.items.begin(), c.items.end());
        items.push_back("C:1");
        ExtDataList list{};
        Build(&list, items);
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        const LegacyTableEntry before = CurrentDimVars();
        EXPECT_EQ(1, DimOverridesLoad(0, &list));
        EXPECT_EQ(c.scale, VarAt<double>(kScale));
        EXPECT_EQ(c.colour, VarAt<std::int16_t>(kLineColour));
        EXPECT_EQ(c.blockName, std::strlen(TextAt(kArrowBlock)));
        EXPECT_EQ(c.suffix, std::strlen(TextAt(kSuffix)));
        // Every other variable is the style's.
        for (int i = 0; i < kDimVarTableCount; ++i) {
            if (i == kScale || i == kLineColour || i == kArrowBlock || i == kSuffix) continue;
            EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &before, i)) << i;
        }
        ObjectPairRelease(&list);
    }
    // A group that runs into the next section without its closing brace stops there.
    ExtDataList list{};
    Build(&list, {"A:DRAFTER", "T:DIMOVERRIDE", "C:0", "I:40", "R:3", "A:OTHERAPP", "I:176", "I:5"});
    ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    EXPECT_EQ(1, DimOverridesLoad(0, &list));
    EXPECT_EQ(3, VarAt<double>(kScale));
    EXPECT_EQ(0, VarAt<std::int16_t>(kLineColour));
    ObjectPairRelease(&list);
}

TEST_F(DimVarsTest, ApplySkipsCodesTheMapLacksAndCutsTexts) {
    DimOverrideNode* a = static_cast<DimOverrideNode*>(MemAllocZeroed(sizeof(DimOverrideNode)));
    DimOverrideNode* b = static_cast<DimOverrideNode*>(MemAllocZeroed(sizeof(DimOverrideNode)));
    a->groupCode = 12345;
    std::memset(a->value, 0x7F, sizeof a->value);
    a->next = b;
    b->index = kArrowBlock;
    b->groupCode = 5;
    std::memset(b->value, 'z', sizeof b->value);  // no terminator at all
    const LegacyTableEntry before = CurrentDimVars();
    DimOverridesApply(a);
    EXPECT_EQ(248u, std::strlen(TextAt(kArrowBlock)));
    for (int i = 0; i < kDimVarTableCount; ++i) {
        if (i != kArrowBlock) {
            EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &before, i)) << i;
        }
    }
    DimOverridesFree(a);
}

TEST_F(DimVarsTest, TheReportListsTheOverridesOfTheCurrentVariables) {
    DimVarNamesLoad();
    {
        ConsoleCapture capture;
        DimVarsReportOverrides(0);
        EXPECT_NE(std::string::npos, capture.Text().find("STANDARD")) << capture.Text();
        EXPECT_EQ(std::string::npos, capture.Text().find(Message(kDimVarsMessages, 65))) << capture.Text();
    }
    VarAt<double>(kArrowSize) = 0.5;
    {
        ConsoleCapture capture;
        DimVarsReportOverrides(0);
        EXPECT_NE(std::string::npos, capture.Text().find(Message(kDimVarsMessages, 65))) << capture.Text();
        EXPECT_NE(std::string::npos, capture.Text().find(std::string(DimVarName(kArrowSize))))
            << capture.Text();
        EXPECT_NE(std::string::npos, capture.Text().find("0.5000")) << capture.Text();
    }
    EXPECT_EQ(0.5, VarAt<double>(kArrowSize));  // the report leaves the variables
    CurrentDimStyle() = -1;
    ConsoleCapture capture;
    DimVarsReportOverrides(0);
    EXPECT_NE(std::string::npos, capture.Text().find(Message(kDimVarsMessages, 140))) << capture.Text();
}

TEST_F(DimVarsTest, StylesStoreAndLoadThroughTheTable) {
    VarAt<double>(kArrowSize) = 0.3;
    std::strcpy(CurrentDimVars().name, "WIDE");
    ASSERT_EQ(kStatusOk, DimStyleStore(1));
    ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    EXPECT_NE(0.3, VarAt<double>(kArrowSize));
    ASSERT_EQ(kStatusOk, DimStyleLoad(1));
    EXPECT_EQ(0.3, VarAt<double>(kArrowSize));
    EXPECT_EQ(1, CurrentDimStyle());
    EXPECT_STREQ("WIDE", CurrentDimVars().name);
    // Against style 1 nothing differs; against style 0 the arrow size does.
    EXPECT_EQ(nullptr, DimOverridesCollect(1));
    DimOverrideNode* nodes = DimOverridesCollect(0);
    ASSERT_EQ(1, DimOverridesCount(nodes));
    EXPECT_EQ(kArrowSize, nodes->index);
    DimOverridesFree(nodes);
}

TEST_F(DimVarsTest, DefaultsComeFromTheMessageFile) {
    std::memset(&CurrentDimVars().dimReals, 0, sizeof CurrentDimVars().dimReals);
    VarAt<std::int16_t>(kUnitFormat) = 0;
    DimVarsResetDefaults();
    EXPECT_EQ(0.18, VarAt<double>(kArrowSize));
    EXPECT_EQ(2, VarAt<std::int16_t>(kUnitFormat));
    LegacyTableEntry record{};
    DimVarsTailDefaults(&record);
    EXPECT_EQ(2, *static_cast<std::int16_t*>(DimVarLocationIn(&record, kUnitFormat)));
    EXPECT_EQ(3, *static_cast<std::uint8_t*>(DimVarLocationIn(&record, 53)));      // the fit byte
    EXPECT_EQ(0.0, *static_cast<double*>(DimVarLocationIn(&record, kArrowSize)));  // no real
}

TEST_F(DimVarsTest, EnsureDefaultAnswersItsStatus) {
    LegacyTableEntry entry{};
    EXPECT_EQ(kStatusOk, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), 0, &entry));
    EXPECT_STREQ("STANDARD", entry.name);
    // Asked again, the table keeps its first record as it is.
    VarAt<double>(kArrowSize) = 0.3;
    ASSERT_EQ(kStatusOk, DimStyleStore(0));
    EXPECT_EQ(kStatusOk, DimStyleEnsureDefault());
    EXPECT_EQ(kStatusOk, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), 0, &entry));
    EXPECT_EQ(0.3, *static_cast<double*>(DimVarLocationIn(&entry, kArrowSize)));
    EXPECT_EQ(1, LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle)));
    CurrentDrawingDrop();
    EXPECT_NE(kStatusOk, DimStyleEnsureDefault());  // no drawing: a status, not the end of the program
    ASSERT_EQ(1, SessionDatabaseNew());
}

// ---- The header's copy and the services ----

TEST_F(DimVarsTest, TheHeaderCopyTakesEveryStyleField) {
    for (int i = 0; i < 55; ++i) {
        Change(i);
        // Flags travel as 0 or 1.
        const int type = DimVarDescriptorAt(i)->valueType;
        if (type == kDimValueSwitch || type == kDimValueExclusiveFirst || type == kDimValueExclusiveSecond)
            VarAt<std::uint8_t>(i) = 1;
    }
    const LegacyTableEntry changed = CurrentDimVars();
    HeaderLegacyDimVars copy{};
    DimVarsToHeaderCopy(&copy);
    ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    DimVarsFromHeaderCopy(&copy);
    for (int i = 0; i < 55; ++i) EXPECT_EQ(1, DimVarEqual(&CurrentDimVars(), &changed, i)) << i;
    EXPECT_EQ(-1, copy.bytes[0]);  // code 171 is signed
}

TEST_F(DimVarsTest, TheServicesAreInstalledAndFoldAChangedBlockBack) {
    const DimensionServices& s = DimensionServicesGet();
    ASSERT_NE(nullptr, s.overridesWrite);
    ASSERT_NE(nullptr, s.currentDimVarsForChange);
    DimVars* vars = s.currentDimVarsForChange();
    ASSERT_NE(nullptr, vars);
    vars->reals[1] = 0.625;  // code 41
    void* list = nullptr;
    ASSERT_EQ(kStatusOk, s.overridesWrite(0, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(41, static_cast<DimOverrideNode*>(list)->groupCode);
    s.overridesFree(list);
    EXPECT_EQ(0.625, VarAt<double>(kArrowSize));
    void* state = s.stateSave();
    ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    s.stateRestore(state);
    EXPECT_EQ(0.625, VarAt<double>(kArrowSize));
    EXPECT_NE(kStatusOk, s.overridesWrite(-1, &list));
    EXPECT_EQ(nullptr, list);
}

// ---- Round trips through the program ----

// The current variables go into the header at a save and come back when the drawing is reopened.
TEST_F(DimVarsTest, TheCurrentVariablesSurviveSaveAndReopen) {
    CurrentDrawingDrop();
    const std::string path = MakeDrawing("vars", [] {
        VarAt<double>(kArrowSize) = 0.42;
        std::strcpy(TextAt(kSuffix), " mm");
        VarAt<std::uint8_t>(kAltDigits) = 0xFD;
    });
    DimVarsResetDefaults();
    double arrow = 0;
    std::string suffix;
    int digits = 0;
    Probe(kCmdStatus, [&](const char*) {
        arrow = VarAt<double>(kArrowSize);
        suffix = TextAt(kSuffix);
        digits = static_cast<std::int8_t>(VarAt<std::uint8_t>(kAltDigits));
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(path, Script("STATUS\nQUIT\n"))) << Output();
    EXPECT_EQ(0.42, arrow);
    EXPECT_EQ(" mm", suffix);
    EXPECT_EQ(-3, digits);
}

// The arrow size each dimension of the current drawing is drawn with (its style and overrides).
std::vector<double> DimensionArrowSizes() {
    std::vector<double> sizes;
    const LegacyTableEntry saved = CurrentDimVars();
    const std::int16_t style = CurrentDimStyle();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeDimension) continue;
        EXPECT_EQ(1, DimOverridesLoad(r.DimStyleIndex, &r.ExtData));
        sizes.push_back(VarAt<double>(kArrowSize));
    }
    CurrentDimVars() = saved;
    CurrentDimStyle() = style;
    return sizes;
}

// A dimension made with an override of the arrow size; changed by a later command and undone; saved;
// copied into a new drawing; both reopened: the override is there each time.
TEST_F(DimVarsTest, ADimensionsOverridesSurviveSaveReopenCopyAndUndo) {
    CurrentDrawingDrop();
    const std::string plan = MakeDrawing("plan");
    const std::string copy = Path("copy.dfd");
    ObjectId made = kNullObjectId;
    std::vector<std::vector<double>> seen;
    int calls = 0;
    Probe(kCmdStatus, [&](const char*) {
        ApiDatabase* database = CurrentDatabaseWrapper();
        DatabaseImpl* db = DatabaseImplOf(database);
        const DimensionServices& services = DimensionServicesGet();
        switch (calls++) {
            case 0: {
                // The drawing's own style, the current variables with one change, a dimension of that
                // style with it.
                VarAt<double>(kArrowSize) = 0.5;
                ApiObject* model = nullptr;
                EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                                kOpenForWrite, 0));
                auto* dim = new ApiDimAligned();
                EXPECT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(dim, database));
                auto* impl = static_cast<EntityDimensionImpl*>(ObjectImpl(dim));
                EXPECT_EQ(kStatusOk, impl->DimSetStyleId(services.styleIdOfIndex(0)));
                void* list = nullptr;
                EXPECT_EQ(kStatusOk, services.overridesWrite(0, &list));
                EXPECT_EQ(kStatusOk, services.overridesStore(list, dim));
                services.overridesFree(list);
                EXPECT_EQ(kStatusOk,
                          ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &made, dim));
                EXPECT_EQ(kStatusOk, ObjectClose(dim));
                EXPECT_EQ(kStatusOk, ObjectClose(model));
                break;
            }
            case 1: {
                // A later command changes the override: the dimension read as the current entity and
                // committed, which writes the overrides of the current variables (the append step's hook).
                EntityReaderRewind();
                while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeDimension) {
                }
                EXPECT_EQ(kTypeCodeDimension, EntityRecord().TypeCode);
                VarAt<double>(kArrowSize) = 0.9;
                EXPECT_EQ(0, CurrentEntityCommit());
                break;
            }
            case 2: {
                // Copied into a new drawing, which is saved.
                IdArray set{};
                EXPECT_EQ(kStatusOk, IdArrayGrow(&set));
                set.ids[set.count++] = made;
                ApiDatabase* written = nullptr;
                EXPECT_EQ(kStatusOk, DatabaseWriteObjects(database, &written, &set, Point3(0, 0, 0)));
                EXPECT_EQ(kStatusOk, DrawingFileSaveAs(DatabaseImplOf(written), copy.c_str()));
                delete written;
                IdArrayFree(&set);
                break;
            }
            default:
                // The report of the dimension's overrides (the current entity's).
                EntityReaderRewind();
                while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeDimension) {
                }
                DimVarsReportOverrides(1);
                break;
        }
        seen.push_back(DimensionArrowSizes());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nSTATUS\nUNDO\n1\nSTATUS\nEND\n"))) << Output();
    ASSERT_EQ(3u, seen.size()) << Output();
    EXPECT_EQ(std::vector<double>{0.5}, seen[0]);
    EXPECT_EQ(std::vector<double>{0.9}, seen[1]);
    EXPECT_EQ(std::vector<double>{0.5}, seen[2]);  // undone
    // Reopened, and the copy opened.
    for (const std::string& path : {plan, copy}) {
        SCOPED_TRACE(path);
        seen.clear();
        calls = 3;
        SessionLoopReset();
        EXPECT_EQ(0, Run(path, Script("STATUS\nQUIT\n", "probe"))) << Output();
        ASSERT_EQ(1u, seen.size()) << Output();
        EXPECT_EQ(std::vector<double>{0.5}, seen[0]);
        const std::string line = std::string(DimVarName(kArrowSize));
        const std::size_t at = Output().find(line);
        ASSERT_NE(std::string::npos, at) << Output();
        EXPECT_EQ(Output().find("0.5000", at), Output().find_first_of('\n', at) - 6) << Output();
    }
}

}  // namespace dim_vars_test
}  // namespace drafter
