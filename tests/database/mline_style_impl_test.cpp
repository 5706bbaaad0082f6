/*
 * Checks a multiline style through its edits, properties, limits and three stored forms: binary
 * record, tagged group items and library text. The first fixture works on a bare style with no
 * drawing behind it. The second starts the registry, services, object model and pool and installs
 * fake linetype hooks, because the tagged and text forms name linetypes while a style holds
 * indices. Reader tests take either records built by hand, with deliberate errors, or what the
 * matching writer has just produced. Results are drained into plain vectors, so one comparison
 * covers count, order and values.
 */
#include "database/tables/mline_style_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"
#include "database/filing/filer.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/legacy_table.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "database/tables/table_services.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace mline_style_impl_test {

using testing::ExitedWithCode;

// The defaulted comparison lets whole vectors be compared in one EXPECT_EQ. Offsets are compared
// exactly, without tolerance, so a form that rounds them would need offsets it can hold exactly,
// such as 0.5 or 0.125.
struct Element {
    double offset;
    int colour;
    int linetype;
    bool operator==(const Element& other) const = default;
};

// Reads by index from 0 up, so the vector shows the stored order. The null arguments rely on
// GetElement skipping outputs the caller does not want.
std::vector<double> Offsets(const MlineStyleImpl& style) {
    std::vector<double> offsets;
    for (int i = 0; i < style.ElementCount(); ++i) {
        double offset = 0.0;
        // EXPECT rather than ASSERT: a fatal assertion does a plain return, which does not compile
        // in a function that returns a value.
        EXPECT_EQ(kStatusOk, style.GetElement(i, &offset, nullptr, nullptr));
        offsets.push_back(offset);
    }
    return offsets;
}

std::vector<Element> Elements(const MlineStyleImpl& style) {
    std::vector<Element> elements;
    for (int i = 0; i < style.ElementCount(); ++i) {
        // Zeroed first, so that a refused read would add a known element to the result instead of
        // indeterminate values.
        Element e{};
        EXPECT_EQ(kStatusOk, style.GetElement(i, &e.offset, &e.colour, &e.linetype));
        elements.push_back(e);
    }
    return elements;
}

// Gives each test its own style, built with a null argument and deleted afterwards. Tests driven
// by a table make a local style for each case instead, so that one case cannot leave state for the
// next.
class MlineStyleImplTest : public testing::Test {
protected:
    void SetUp() override { style_ = new MlineStyleImpl(nullptr); }
    void TearDown() override { delete style_; }
    MlineStyleImpl* style_ = nullptr;
};

// ---- Elements -------------------------------------------------------------------------------------------

TEST_F(MlineStyleImplTest, ElementEditsKeepOffsetsDecreasing) {
    // One step of a sequence: add (offset), set (position, new offset) or remove (position).
    enum Kind { kAdd, kSet, kRemove };
    // For an add, position is not used, since the place follows from the offset alone. For a
    // remove, outPosition is not checked, since RemoveElementAt takes the position by value.
    struct Step {
        Kind kind;
        int position;
        double offset;
        int status;
        int outPosition;  // for add and set
        std::vector<double> after;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each step builds on the style left by the step before. In the third case, setting position 0
    // of {0.5, 0.0, -0.5} to -0.5 takes the first element out, leaving {0.0, -0.5}, and puts it
    // back behind its equal at position 2. Setting position 2 to 2.0 then brings it to position 0.
    // An add does the reverse with equals: it goes in front of them. A refused set leaves the
    // caller's position as it was, hence 1 and -1 in the last case.
    const Case cases[] = {
        {"adds in any order end up decreasing",
         {{kAdd, 0, 0.5, 0, 0, {0.5}},
          {kAdd, 0, -0.5, 0, 1, {0.5, -0.5}},
          {kAdd, 0, 0.0, 0, 1, {0.5, 0.0, -0.5}},
          {kAdd, 0, 1.0, 0, 0, {1.0, 0.5, 0.0, -0.5}}}},
        {"an equal offset goes before its equal",
         {{kAdd, 0, 0.5, 0, 0, {0.5}},
          {kAdd, 0, -0.5, 0, 1, {0.5, -0.5}},
          {kAdd, 0, 0.5, 0, 0, {0.5, 0.5, -0.5}}}},
        {"set with a changed offset moves after its equals",
         {{kAdd, 0, 0.5, 0, 0, {0.5}},
          {kAdd, 0, 0.0, 0, 1, {0.5, 0.0}},
          {kAdd, 0, -0.5, 0, 2, {0.5, 0.0, -0.5}},
          {kSet, 0, -0.5, 0, 2, {0.0, -0.5, -0.5}},
          {kSet, 2, 2.0, 0, 0, {2.0, 0.0, -0.5}}}},
        {"set with the same offset keeps the place",
         {{kAdd, 0, 0.5, 0, 0, {0.5}}, {kAdd, 0, 0.5, 0, 0, {0.5, 0.5}}, {kSet, 1, 0.5, 0, 1, {0.5, 0.5}}}},
        {"positions out of range answer 3 and change nothing",
         {{kAdd, 0, 0.5, 0, 0, {0.5}},
          {kRemove, -1, 0, kMlineStyleBadPosition, 0, {0.5}},
          {kRemove, 1, 0, kMlineStyleBadPosition, 0, {0.5}},
          {kSet, 1, 3.0, kMlineStyleBadPosition, 1, {0.5}},
          {kSet, -1, 3.0, kMlineStyleBadPosition, -1, {0.5}},
          {kRemove, 0, 0, kStatusOk, 0, {}},
          {kRemove, 0, 0, kMlineStyleBadPosition, 0, {}}}},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(n++));
            int position = s.position;
            switch (s.kind) {
                case kAdd:
                    // No element can have position -7, so a match with outPosition proves that
                    // AddElement wrote the position itself.
                    position = -7;
                    EXPECT_EQ(s.status, style.AddElement(&position, s.offset, 1, 2));
                    EXPECT_EQ(s.outPosition, position);
                    break;
                case kSet:
                    EXPECT_EQ(s.status, style.SetElement(&position, s.offset, 1, 2));
                    EXPECT_EQ(s.outPosition, position);
                    break;
                case kRemove:
                    EXPECT_EQ(s.status, style.RemoveElementAt(s.position));
                    break;
            }
            // Compared after every step, refused ones included, which is how the table shows that
            // a bad position leaves the elements alone.
            EXPECT_EQ(s.after, Offsets(style));
        }
    }
}

TEST_F(MlineStyleImplTest, SetElementReplacesColourAndLinetype) {
    int position = 0;
    ASSERT_EQ(kStatusOk,
              style_->AddElement(&position, 0.5, kMlineStyleColorByLayer, kMlineStyleLinetypeByLayer));
    ASSERT_EQ(kStatusOk, style_->AddElement(&position, -0.5, 3, kMlineStyleLinetypeByBlock));
    // The second element keeps its offset of -0.5, so it stays at position 1 and only colour and
    // linetype differ afterwards.
    position = 1;
    ASSERT_EQ(kStatusOk, style_->SetElement(&position, -0.5, 7, 12));
    // The literals 256 and 0x7FFF pin the numeric values of the two by-layer constants. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<Element>{{0.5, 256, 0x7FFF}, {-0.5, 7, 12}}), Elements(*style_));
    // Two elements make 2 the first position past the end. The preset 9.0 must survive, because a
    // refused GetElement does not write its outputs.
    double offset = 9.0;
    EXPECT_EQ(kMlineStyleBadPosition, style_->GetElement(2, &offset, nullptr, nullptr));
    EXPECT_EQ(9.0, offset);
}

// ---- Properties -----------------------------------------------------------------------------------------

TEST_F(MlineStyleImplTest, YesNoPropertiesSetTheirOwnFlagOnly) {
    // Holds the setter and getter as member pointers, so that one loop can try each switch against
    // all the others. A new switch needs only a new row, and is then checked against the existing
    // ones too.
    struct Case {
        const char* what;
        void (MlineStyleImpl::*set)(int);
        int (MlineStyleImpl::*get)() const;
    };
    const Case cases[] = {
        {"miters", &MlineStyleImpl::SetShowMiters, &MlineStyleImpl::GetShowMiters},
        {"start cap", &MlineStyleImpl::SetStartLineCap, &MlineStyleImpl::GetStartLineCap},
        {"start outer", &MlineStyleImpl::SetStartOuterArc, &MlineStyleImpl::GetStartOuterArc},
        {"start inner", &MlineStyleImpl::SetStartInnerArcs, &MlineStyleImpl::GetStartInnerArcs},
        {"end cap", &MlineStyleImpl::SetEndLineCap, &MlineStyleImpl::GetEndLineCap},
        {"end outer", &MlineStyleImpl::SetEndOuterArc, &MlineStyleImpl::GetEndOuterArc},
        {"end inner", &MlineStyleImpl::SetEndInnerArcs, &MlineStyleImpl::GetEndInnerArcs},
        {"fill", &MlineStyleImpl::SetFilled, &MlineStyleImpl::GetFilled},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        (style.*c.set)(-42);  // any non-zero value sets
        for (const Case& other : cases) {
            // Both references point into the same array, so comparing addresses tells whether this
            // is the switch just set. The getter must answer exactly 1 although -42 was passed:
            // the number given is not kept, only the fact that it is not zero.
            EXPECT_EQ(&other == &c ? 1 : 0, (style.*other.get)()) << c.what << " / " << other.what;
        }
        (style.*c.set)(0);
        EXPECT_EQ(0, (style.*c.get)()) << c.what;
    }
}

TEST_F(MlineStyleImplTest, TextsAreCutToTheirFieldsAndResetClearsEverything) {
    // Both texts are longer than their fields: of 40 characters the name keeps 31, and of 300 the
    // description keeps 255. Cutting is not an error, so the setters still answer kStatusOk.
    const std::string longName(40, 'N');
    const std::string longText(300, 'd');
    EXPECT_EQ(kStatusOk, style_->SetName(longName.c_str()));
    EXPECT_EQ(kStatusOk, style_->SetDescription(longText.c_str()));
    EXPECT_EQ(std::string(31, 'N'), style_->GetName());
    EXPECT_EQ(std::string(255, 'd'), style_->GetDescription());
    // A null name is accepted and empties the field.
    EXPECT_EQ(kStatusOk, style_->SetName(nullptr));
    EXPECT_STREQ("", style_->GetName());

    // The fill colour keeps 16 bits and widens them with their sign.
    EXPECT_EQ(kStatusOk, style_->SetFillColor(0x1FFFF));
    EXPECT_EQ(-1, style_->GetFillColor());
    EXPECT_EQ(kStatusOk, style_->SetFillColor(256));
    EXPECT_EQ(256, style_->GetFillColor());

    // Gives the fields values other than their defaults first, since otherwise the checks after
    // Reset could pass without Reset doing anything. The description and the fill colour still
    // hold values from above.
    style_->SetName("KEEP");
    style_->SetStartAngle(0.5);
    style_->SetEndAngle(2.5);
    style_->SetShowMiters(1);
    // A null position is allowed when the caller does not need to know where the element went.
    style_->AddElement(nullptr, 1.0, 1, 1);
    style_->Reset();
    EXPECT_STREQ("", style_->GetName());
    EXPECT_STREQ("", style_->GetDescription());
    EXPECT_EQ(0, style_->GetShowMiters());
    EXPECT_EQ(0, style_->GetFillColor());
    EXPECT_EQ(kMlineStyleDefaultAngle, style_->GetStartAngle());
    EXPECT_EQ(kMlineStyleDefaultAngle, style_->GetEndAngle());
    EXPECT_EQ(0, style_->ElementCount());
}

TEST_F(MlineStyleImplTest, GetterOnAClosedStyleIsFatal) {
    // The style is closed in this process, but each EXPECT_EXIT runs its statement in a child
    // process. The exit with code 1 therefore ends only the child, and TearDown can still delete
    // the style.
    style_->ForceClose();
    EXPECT_EXIT(style_->GetName(), ExitedWithCode(1), "");
    EXPECT_EXIT(style_->ElementCount(), ExitedWithCode(1), "");
    EXPECT_EXIT(style_->SetName("X"), ExitedWithCode(1), "");
}

// ---- Binary read ----------------------------------------------------------------------------------------

// Writes a style record in the order the binary read takes it.
void WriteRecord(MlineStyleImpl* header, MemoryFiler* filer, const std::vector<Element>& elements,
                 int count) {
    ASSERT_EQ(kStatusOk, DbObjectWriteHeader(header, filer));
    // 42 characters, stored whole here; cutting the name to 31 is left to the reader.
    filer->WriteString("STANDARD-LONGER-THAN-THIRTY-ONE-CHARACTERS");
    filer->WriteString("two lines");
    filer->WriteUInt16(kMlineStyleFlagMiters | kMlineStyleFlagEndInnerArcs);
    filer->WriteInt16(-3);
    filer->WriteDouble(0.75);
    filer->WriteDouble(2.25);
    // The count takes a single signed byte, which is why a negative count can occur in a record at
    // all.
    filer->WriteInt8(static_cast<std::int8_t>(count));
    for (const Element& e : elements) {
        filer->WriteDouble(e.offset);
        filer->WriteInt16(static_cast<std::int16_t>(e.colour));
        filer->WriteInt16(static_cast<std::int16_t>(e.linetype));
    }
}

TEST_F(MlineStyleImplTest, BinaryReadTakesEveryFieldInOrderAndKeepsElementOrder) {
    // Filed unsorted: the read keeps the filed order.
    const std::vector<Element> filed = {{-0.5, 256, 0x7FFF}, {0.5, 1, 0x7FFE}, {0.0, -1, 4}};
    MemoryFiler filer;
    WriteRecord(style_, &filer, filed, 3);
    // The filled flag and the element at 9.0 must both be gone after the read: the record replaces
    // what the style held and is not merged into it.
    style_->SetFilled(1);
    style_->AddElement(nullptr, 9.0, 1, 1);
    // Writing leaves the filer at the end of the record, so without the rewind the read would not
    // start at the header.
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ASSERT_EQ(kStatusOk, style_->ReadBinary(&filer));
    EXPECT_EQ(std::string("STANDARD-LONGER-THAN-THIRTY-ONE"), style_->GetName());
    EXPECT_STREQ("two lines", style_->GetDescription());
    EXPECT_EQ(1, style_->GetShowMiters());
    EXPECT_EQ(1, style_->GetEndInnerArcs());
    EXPECT_EQ(0, style_->GetFilled());
    EXPECT_EQ(-3, style_->GetFillColor());
    EXPECT_EQ(0.75, style_->GetStartAngle());
    EXPECT_EQ(2.25, style_->GetEndAngle());
    EXPECT_EQ(filed, Elements(*style_));
}

TEST_F(MlineStyleImplTest, ABrokenBinaryRecordAnswersTheFilerStatusNotAFatalEnd) {
    // The elementsKept column tells how far the read got. A negative count is refused before any
    // element is taken, so 0 remain. With a count of 3 and data for two, both complete elements
    // stay in the style and the third read meets the end of the data. A count of 0 is valid in
    // this form, unlike in the tagged one.
    struct Case {
        const char* what;
        int count;
        std::vector<Element> filed;
        int status;
        int elementsKept;
    };
    const Case cases[] = {
        {"no elements", 0, {}, kStatusOk, 0},
        {"a negative count", -56, {{1.0, 1, 1}}, kMlineStyleInvalid, 0},
        {"count beyond the data", 3, {{1.0, 1, 1}, {0.0, 2, 2}}, kStatusIoError, 2},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        MemoryFiler filer;
        // The style under test supplies the header for its own record and then reads it back.
        WriteRecord(&style, &filer, c.filed, c.count);
        // Reads are bounded by the capacity: make it the bytes written, so that the record ends there.
        ASSERT_EQ(kStatusOk, MemBufferGrowTo(filer.Buffer(), filer.Size()));
        ASSERT_EQ(kStatusOk, filer.Rewind());
        EXPECT_EQ(c.status, style.ReadBinary(&filer)) << c.what;
        EXPECT_EQ(c.elementsKept, style.ElementCount()) << c.what;
    }
    // Cut anywhere inside the texts: the filer's status as well.
    MlineStyleImpl source(nullptr);
    MemoryFiler cut;
    ASSERT_EQ(kStatusOk, DbObjectWriteHeader(&source, &cut));
    // Only a lone 16-bit value follows the header where the name belongs, so the data ends before
    // the texts do. The test asks only for some status other than kStatusOk.
    cut.WriteInt16(3);
    ASSERT_EQ(kStatusOk, MemBufferGrowTo(cut.Buffer(), cut.Size()));
    ASSERT_EQ(kStatusOk, cut.Rewind());
    MlineStyleImpl target(nullptr);
    EXPECT_NE(kStatusOk, target.ReadBinary(&cut));
}

// Sends a style through WriteBinary and ReadBinary, so the two must agree on field order and
// widths. A change to one alone shows up here, while the test with the hand-made record pins the
// layout itself.
TEST_F(MlineStyleImplTest, BinaryWriteIsTheReadersTwin) {
    style_->SetName("DOUBLE");
    style_->SetDescription("two walls");
    style_->SetFilled(1);
    style_->SetEndOuterArc(1);
    style_->SetFillColor(-2);
    ASSERT_EQ(kStatusOk, style_->SetStartAngle(0.75));
    ASSERT_EQ(kStatusOk, style_->SetEndAngle(2.0));
    // Added out of order, so the style holds 0.5, 0.125, -0.5 and the copy must show that same
    // order.
    for (double offset : {0.5, -0.5, 0.125}) ASSERT_EQ(kStatusOk, style_->AddElement(nullptr, offset, 3, 7));
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, style_->WriteBinary(&filer));
    ASSERT_EQ(kStatusOk, filer.Rewind());
    MlineStyleImpl copy(nullptr);
    ASSERT_EQ(kStatusOk, copy.ReadBinary(&filer));
    EXPECT_STREQ("DOUBLE", copy.GetName());
    EXPECT_STREQ("two walls", copy.GetDescription());
    EXPECT_EQ(1, copy.GetFilled());
    EXPECT_EQ(1, copy.GetEndOuterArc());
    // One outer arc is set and the other is not, so a mix-up of the start and end bits would be
    // seen.
    EXPECT_EQ(0, copy.GetStartOuterArc());
    EXPECT_EQ(-2, copy.GetFillColor());
    EXPECT_EQ(0.75, copy.GetStartAngle());
    EXPECT_EQ(2.0, copy.GetEndAngle());
    EXPECT_EQ(Elements(*style_), Elements(copy));
}

// ---- Limits ---------------------------------------------------------------------------------------------

TEST_F(MlineStyleImplTest, CapAnglesOutsideTheRangeAnswer3AndKeepTheField) {
    // The default angle is 90 degrees, so this is one degree in the unit the style stores.
    const double degree = kMlineStyleDefaultAngle / 90.0;
    struct Case {
        double angle;
        int status;
    };
    // The range is 10 to 170 degrees with both ends included. The first two rows sit exactly on
    // the limits, so a limit computed with different rounding could turn them into refusals. NaN
    // needs care because every ordering comparison with it is false: a test written as "below the
    // minimum or above the maximum" would let it pass.
    const Case cases[] = {
        {10 * degree, kStatusOk},
        {170 * degree, kStatusOk},
        {45 * degree, kStatusOk},
        {9.9 * degree, kMlineStyleBadPosition},
        {170.1 * degree, kMlineStyleBadPosition},
        {0.0, kMlineStyleBadPosition},
        {-kMlineStyleDefaultAngle, kMlineStyleBadPosition},
        {std::nan(""), kMlineStyleBadPosition},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        // A new style starts with the default angle, so that is what must remain after a refusal.
        // No accepted row uses the default, so a setter that answered kStatusOk without storing
        // would be noticed.
        const double expected = c.status == kStatusOk ? c.angle : kMlineStyleDefaultAngle;
        EXPECT_EQ(c.status, style.SetStartAngle(c.angle)) << c.angle;
        EXPECT_EQ(c.status, style.SetEndAngle(c.angle)) << c.angle;
        EXPECT_EQ(expected, style.GetStartAngle()) << c.angle;
        EXPECT_EQ(expected, style.GetEndAngle()) << c.angle;
    }
}

TEST_F(MlineStyleImplTest, ASeventeenthElementIsRefused) {
    for (int i = 0; i < kMlineStyleMaxElements; ++i) {
        // The offsets rise from 0, so each new element goes in front of the ones before it and the
        // whole list shifts on every add.
        ASSERT_EQ(kStatusOk, style_->AddElement(nullptr, i * 0.1, 1, 1)) << i;
    }
    // Unlike a successful add, a refused one must leave the caller's position untouched, so -7 has
    // to survive.
    int position = -7;
    EXPECT_EQ(kMlineStyleBadPosition, style_->AddElement(&position, 5.0, 1, 1));
    EXPECT_EQ(-7, position);
    EXPECT_EQ(kMlineStyleMaxElements, style_->ElementCount());
    // Changing an element of a full style is still possible.
    position = 3;
    EXPECT_EQ(kStatusOk, style_->SetElement(&position, 9.0, 2, 2));
    EXPECT_EQ(0, position);
}

TEST_F(MlineStyleImplTest, SetElementForgetsTheLinetypeIdEvenWhenTheOffsetStays) {
    ASSERT_EQ(kStatusOk, style_->AddElement(nullptr, 0.5, 1, 1));
    // Plants an arbitrary non-zero id as if the linetype had been looked up before. A set that
    // keeps the offset does not move the element, yet it must still clear the id, or a stale one
    // could outlive a change of linetype.
    style_->ElementAt(0)->linetypeIdCache = 77;
    int position = 0;
    ASSERT_EQ(kStatusOk, style_->SetElement(&position, 0.5, 1, 1));
    EXPECT_EQ(0u, style_->ElementAt(0)->linetypeIdCache);
    // Without a current drawing the id is null.
    EXPECT_EQ(kNullObjectId, ElementLinetypeId(style_->ElementAt(0)));
}

// ---- Flag layouts ---------------------------------------------------------------------------------------

TEST_F(MlineStyleImplTest, Code70ExchangesThreePairsOfSwitches) {
    struct Case {
        std::uint16_t memory;
        std::int16_t code70;
    };
    // The pairs that change places are 0x1 with 0x2, 0x20 with 0x40 and 0x200 with 0x400, while
    // 0x10 and 0x100 stay put. A value holding both bits of a pair maps to itself, as 0x0003 does,
    // and so does 0x0773, which has all eight switches set. Applying the exchange twice gives the
    // start value, so one table serves both directions.
    const Case cases[] = {
        {0x0001, 0x0002}, {0x0002, 0x0001}, {0x0003, 0x0003}, {0x0010, 0x0010}, {0x0020, 0x0040},
        {0x0040, 0x0020}, {0x0100, 0x0100}, {0x0200, 0x0400}, {0x0400, 0x0200}, {0x0773, 0x0773},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code70, MlineStyleFlagsToCode70(c.memory)) << c.memory;
        EXPECT_EQ(c.memory, MlineStyleFlagsFromCode70(c.code70)) << c.code70;
    }
    // Bits of no switch are dropped.
    EXPECT_EQ(0, MlineStyleFlagsToCode70(0x8008));
}

// ---- Tagged items and library text ----------------------------------------------------------------------

// One group item as the test filer keeps it.
struct Item {
    std::int16_t code;
    std::string text;
    double real;
    int value;
};

// Records the items written, and serves a list of items to a reader (stopping at structural codes).
class StyleItemFiler : public GroupCodeFiler {
public:
    StyleItemFiler() { SetStopAtStructure(1); }
    // Inside the parentheses of the initializer, input means the parameter, which hides the member
    // of the same name. Code added to the body would see the parameter too, already moved from.
    explicit StyleItemFiler(std::vector<Item> input) : input(std::move(input)) { SetStopAtStructure(1); }

    // A null text is recorded as an empty one, since a std::string cannot be built from null.
    int WriteGroupText(std::int16_t code, const char* text) override {
        items.push_back({code, text ? text : "", 0.0, 0});
        return Status();
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        items.push_back({code, "", 0.0, value});
        return Status();
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        items.push_back({code, "", 0.0, value});
        return Status();
    }
    int WriteGroupReal(std::int16_t code, double value, int) override {
        items.push_back({code, "", value, 0});
        return Status();
    }
    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        items.push_back({code, "", 0.0, static_cast<int>(*id)});
        return Status();
    }
    // Records only that a handle was written, not which one.
    int WriteGroupHandle(std::int16_t code, const Handle64*) override {
        items.push_back({code, "", 0.0, 0});
        return Status();
    }
    // Makes the next input item the current one and answers 1, or answers 0 when the list is used
    // up. An item that was pushed back is served again first, without advancing next; this is how
    // a reader can leave a foreign code to its successor.
    int FetchRawItem() override {
        if (ConsumePushBack()) return 1;
        if (next >= input.size()) return 0;
        const Item& item = input[next++];
        TypedValueNode* current = CurrentItem();
        current->item.code = item.code;
        // Clears the whole value first, because the switch below fills just one member and the
        // rest would otherwise still hold the previous item.
        std::memset(&current->item.value, 0, sizeof current->item.value);
        switch (GroupCodeValueKind(item.code)) {
            case kGroupKindText: {
                // The current item gets its own block from MemAlloc, terminator included, rather
                // than a pointer into the input list.
                auto* text = static_cast<char*>(MemAlloc(item.text.size() + 1));
                std::memcpy(text, item.text.c_str(), item.text.size() + 1);
                current->item.value.text = text;
                break;
            }
            case kGroupKindReal:
                current->item.value.real = item.real;
                break;
            case kGroupKindInt32:
                current->item.value.int32 = item.value;
                break;
            // Any kind not named above is delivered as a 16-bit integer, so a value beyond that
            // range would be cut.
            default:
                current->item.value.int16 = static_cast<std::int16_t>(item.value);
                break;
        }
        return 1;
    }
    // The items from the subclass marker on.
    std::vector<Item> Own() const {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].code == kGroupCodeSubclass)
                return {items.begin() + static_cast<long>(i), items.end()};
        }
        return {};
    }
    // The group codes of the style's own part, for checking the order of items apart from their
    // values.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Item& item : Own()) codes.push_back(item.code);
        return codes;
    }

    std::vector<Item> items;
    std::vector<Item> input;
    std::size_t next = 0;
};

// Linetype services of a pretend drawing: index 3 is DASHED, index 5 HIDDEN; the definition file knows
// CENTER (loaded as index 9).
int g_loadCalls = 0;
int FakeLookup(const LegacyTableHandle*, const char* name, LegacyTableEntry*) {
    if (std::strcmp(name, "DASHED") == 0) return 3;
    if (std::strcmp(name, "HIDDEN") == 0) return 5;
    return -1;
}
// The reverse of FakeLookup, needed when a writer turns an index into a name. Index 9, which
// FakeLoad gives out, has no name here, so a style that uses CENTER can be read in these tests but
// its linetype cannot be named again.
int FakeFetch(const LegacyTableHandle*, int index, LegacyTableEntry* entry) {
    const char* name = index == 3 ? "DASHED" : index == 5 ? "HIDDEN" : nullptr;
    if (!name) return kStatusNameNotFound;
    std::snprintf(entry->name, sizeof entry->name, "%s", name);
    return kStatusOk;
}
// Counts every attempt, successful or not, so a test can tell whether a name was found in the
// drawing or sent on to the definition file.
int FakeLoad(const char* name, const char* file) {
    ++g_loadCalls;
    EXPECT_STREQ(kLinetypeDefinitionFileName, file);
    return std::strcmp(name, "CENTER") == 0 ? 9 : -1;
}

// Brings up the services that named linetypes and API objects depend on, and owns the styles and
// the temporary directory. The start-up order matters: the registry comes before the services that
// register in it, and the hooks are swapped last, with the previous set kept for TearDown.
class MlineStyleItemsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ObjectPoolCreate();
        TableServiceHooks hooks;
        hooks.tableLookupByName = &FakeLookup;
        hooks.legacyTableFetchAlt = &FakeFetch;
        hooks.linetypeLoadFromFile = &FakeLoad;
        oldHooks_ = TableServicesSetHooks(hooks);
        g_loadCalls = 0;
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/mline_style_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override {
        // The styles go first, while the object model they belong to is still running; stopping
        // the model comes last.
        for (ApiMlineStyle* style : styles_) delete style;
        TableServicesSetHooks(oldHooks_);
        std::filesystem::remove_all(dir_);
        ObjectModelTestStop();
    }
    // A new style (reset) owned by the fixture.
    MlineStyleImpl* NewStyle() {
        auto* style = new ApiMlineStyle();
        styles_.push_back(style);
        // The implementation is reached through the API object, which the fixture deletes. Callers
        // must therefore not delete the pointer they get.
        auto* impl = static_cast<MlineStyleImpl*>(ApiImplOfForWrite(style));
        impl->Reset();
        return impl;
    }
    // A style with every kind of value set.
    MlineStyleImpl* FullStyle() {
        MlineStyleImpl* style = NewStyle();
        style->SetName("WALL");
        style->SetDescription("  two skins");
        style->SetShowMiters(1);
        style->SetStartOuterArc(1);
        style->SetEndInnerArcs(1);
        style->SetFillColor(5);
        style->SetStartAngle(kMlineStyleDefaultAngle);
        style->SetEndAngle(kMlineStyleDefaultAngle / 2);
        // Added as 0.5, -0.5, 0.0 but held as 0.5, 0.0, -0.5, so the linetypes come out as by
        // layer, by block and index 3, which is DASHED. The expected item positions in the write
        // test depend on this order.
        style->AddElement(nullptr, 0.5, 256, kMlineStyleLinetypeByLayer);
        style->AddElement(nullptr, -0.5, 1, 3);
        style->AddElement(nullptr, 0.0, 0, kMlineStyleLinetypeByBlock);
        return style;
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    TableServiceHooks oldHooks_;
    std::string dir_;
    std::vector<ApiMlineStyle*> styles_;
};

// The items of a tagged style record from the subclass marker on: name, count and elements (offset,
// linetype name).
std::vector<Item> Record(const char* name, const std::vector<std::pair<double, const char*>>& elements) {
    std::vector<Item> items = {{kGroupCodeSubclass, kMlineStyleSubclassMarker, 0, 0},
                               {2, name, 0, 0},
                               {71, "", 0, static_cast<int>(elements.size())}};
    for (const auto& [offset, linetype] : elements) {
        items.push_back({49, "", offset, 0});
        items.push_back({6, linetype, 0, 0});
        items.push_back({62, "", 0, 7});
    }
    return items;
}

// The built-in texts and the message file hold the same wording twice, so a change made in only
// one of them fails here. The loop relies on the message numbers running without gaps from the
// first constant to the last.
TEST(MlineStyleMessages, BuiltInTextsMatchTheMessageFile) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    for (int item = kMlineStyleMsgName; item <= kMlineStyleMsgInvalid; ++item) {
        EXPECT_STREQ(MlineStyleBuiltInText(item), MsgTextOr(kMlineStyleMessageGroup, item, "")) << item;
    }
    MsgTableClose(0);
}

TEST_F(MlineStyleItemsTest, TaggedWriteGivesTheCodesInOrderAndReadsBack) {
    MlineStyleImpl* style = FullStyle();
    StyleItemFiler out;
    ASSERT_EQ(kStatusOk, style->WriteGroupCodes(&out));
    // 100 is the subclass marker, then come name, flags, description, fill colour, start angle,
    // end angle and count, followed by 49, 62, 6 for each element. So the items of element i start
    // at index 8 + 3 * i, and its linetype name is at 10 + 3 * i: 10, 13 and 16 below.
    EXPECT_EQ((std::vector<int>{100, 2, 70, 3, 62, 51, 52, 71, 49, 62, 6, 49, 62, 6, 49, 62, 6}),
              out.Codes());
    const std::vector<Item> own = out.Own();
    EXPECT_EQ(kMlineStyleSubclassMarker, own[0].text);
    // Miters (memory 0x1) file as 2, the start outer arc (0x20) as 64, the end inner arcs (0x400) as 512.
    EXPECT_EQ(2 + 64 + 512, own[2].value);
    EXPECT_EQ("  two skins", own[3].text);
    EXPECT_EQ(kMlineStyleDefaultAngle / 2, own[6].real);
    EXPECT_EQ(kLinetypeByLayerName, own[10].text);
    EXPECT_EQ(kLinetypeByBlockName, own[13].text);
    EXPECT_EQ("DASHED", own[16].text);

    // Feeds the written items to a new style. The names have to turn back into indices on the way,
    // with DASHED found as 3 by FakeLookup, or the element comparison at the end fails.
    StyleItemFiler in(own);
    MlineStyleImpl* copy = NewStyle();
    ASSERT_EQ(kStatusOk, copy->ReadGroupCodes(&in));
    EXPECT_STREQ("WALL", copy->GetName());
    EXPECT_STREQ("  two skins", copy->GetDescription());
    EXPECT_EQ(1, copy->GetShowMiters());
    EXPECT_EQ(1, copy->GetStartOuterArc());
    EXPECT_EQ(0, copy->GetStartInnerArcs());
    EXPECT_EQ(1, copy->GetEndInnerArcs());
    EXPECT_EQ(0, copy->GetEndOuterArc());
    EXPECT_EQ(5, copy->GetFillColor());
    EXPECT_EQ(kMlineStyleDefaultAngle / 2, copy->GetEndAngle());
    EXPECT_EQ(Elements(*style), Elements(*copy));
}

TEST_F(MlineStyleItemsTest, TaggedReadingEndsAsTheRecordDemands) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        int status;
        int count;  // elements afterwards
    };
    // One more element than a style can hold, so the read must stop with 16 in place and report
    // the record as invalid.
    std::vector<std::pair<double, const char*>> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back({i * 0.1, "DASHED"});
    std::vector<Item> badAngle = Record("A", {{0.0, "DASHED"}});
    // The angle comes after the element, so that element has already been taken when the bad value
    // is met, hence a count of 1 in its row.
    badAngle.push_back({51, "", 0.01, 0});
    std::vector<Item> noCount = Record("A", {});
    // With no elements the count is the last item of the record, so this removes code 71.
    noCount.pop_back();
    // Invalid records still leave behind what was read, as the empty name with its one element
    // shows. A caller that gets a failure must not take the style for unchanged or empty.
    const Case cases[] = {
        {"a sound record", Record("A", {{0.5, "DASHED"}, {-0.5, "HIDDEN"}}), kStatusOk, 2},
        {"17 elements", Record("A", seventeen), kMlineStyleInvalid, 16},
        {"no elements", Record("A", {}), kMlineStyleInvalid, 0},
        {"an empty name", Record("", {{0.0, "DASHED"}}), kMlineStyleInvalid, 1},
        {"no count: no elements", noCount, kMlineStyleInvalid, 0},
        {"a cap angle out of range", badAngle, kMlineStyleBadPosition, 1},
        {"no subclass marker", {{2, "A", 0, 0}}, kStatusNoSubclassMarker, 0},
    };
    for (const Case& c : cases) {
        StyleItemFiler in(c.items);
        MlineStyleImpl* style = NewStyle();
        EXPECT_EQ(c.status, style->ReadGroupCodes(&in)) << c.what;
        EXPECT_EQ(c.count, style->ElementCount()) << c.what;
        // A refused record must also leave a message in the filer. A missing subclass marker is
        // exempt, as that status is not about the contents of a style.
        if (c.status != kStatusOk && c.status != kStatusNoSubclassMarker) {
            EXPECT_NE(std::string(in.MessageText()).find("Multiline style"), std::string::npos) << c.what;
        }
    }
}

TEST_F(MlineStyleItemsTest, ElementItemsComeInAnyOrderAndAnotherCodeIsLeftForTheNextReader) {
    // Code 49 opens a new element, and the 62 and 6 after it belong to that element in either
    // order. The last element has neither, so its colour and linetype must be 0 and not the values
    // of the element before it.
    std::vector<Item> items = {{kGroupCodeSubclass, kMlineStyleSubclassMarker, 0, 0},
                               {2, "B", 0, 0},
                               {71, "", 0, 3},
                               {49, "", 0.5, 0},
                               {62, "", 0, 4},
                               {6, "CENTER", 0, 0},
                               {49, "", -1.0, 0},
                               {6, "NOWHERE", 0, 0},
                               {62, "", 0, 2},
                               {49, "", 0.25, 0},
                               {90, "", 0, 1234}};
    StyleItemFiler in(items);
    MlineStyleImpl* style = NewStyle();
    style->AddElement(nullptr, 8.0, 1, 1);
    ASSERT_EQ(kStatusOk, style->ReadGroupCodes(&in));
    // 71 removed the element there was; colour and linetype start at 0 for each element; an unknown
    // linetype tried the definition file and became 0; CENTER came from it.
    EXPECT_EQ((std::vector<Element>{{0.5, 4, 9}, {0.25, 0, 0}, {-1.0, 2, 0}}), Elements(*style));
    // One attempt each for CENTER and NOWHERE, which the drawing lacks. The element without a
    // linetype item causes none.
    EXPECT_EQ(2, g_loadCalls);
    TypedValueNode next{};
    // The reader had to fetch code 90 to see that its record was over. It must give the item back,
    // or this call would find the input used up.
    ASSERT_EQ(kStatusOk, in.ReadNext(&next));
    EXPECT_EQ(90, next.item.code);
    EXPECT_EQ(1234, next.item.value.int32);
}

TEST_F(MlineStyleItemsTest, LibraryTextRoundTripsWithAnglesInDegrees) {
    MlineStyleImpl* style = FullStyle();
    MlineStyleImpl* second = NewStyle();
    second->SetName("SINGLE");
    second->AddElement(nullptr, 0.0, 256, kMlineStyleLinetypeByLayer);
    const std::string path = Path("styles.txt");
    // Both entries go into one stream, one behind the other, as the reading half below expects.
    PagedFile* stream = StreamOpen(path.c_str(), "w+b");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(kStatusOk, style->WriteToItems(nullptr, stream));
    EXPECT_EQ(kStatusOk, second->WriteToItems(nullptr, stream));
    // Closed before the file is opened a second time, so that buffered text has reached the disk.
    ASSERT_EQ(0, StreamClose(stream));

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string written = text.str();
    EXPECT_EQ(0u, written.find(std::string(kMlineStyleLibraryKeyword) + "\n"));
    // Angles are converted for the text form: the default angle appears as 90 and half of it as
    // 45. In the description line, one blank follows the equals sign as separator and the next two
    // belong to the text.
    EXPECT_NE(std::string::npos, written.find("  51 = 90\n"));
    EXPECT_NE(std::string::npos, written.find("  52 = 45\n"));
    EXPECT_NE(std::string::npos, written.find("   3 =   two skins\n"));
    EXPECT_NE(std::string::npos, written.find(std::string(kMlineStyleLibraryEntryClose) + "\n"));

    stream = StreamOpen(path.c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    MlineStyleImpl* copy = NewStyle();
    // Each call takes one entry and leaves the stream behind its closing line. The calls must
    // therefore come in file order, and the third finds nothing more.
    EXPECT_EQ(kMlineStyleEntryEnd, copy->ReadFromItems(nullptr, stream));
    EXPECT_STREQ("WALL", copy->GetName());
    EXPECT_STREQ("  two skins", copy->GetDescription());
    // A tolerance is needed here because the angle went to degrees and back, which may change the
    // last digits. The offsets are not converted and are compared exactly.
    EXPECT_NEAR(kMlineStyleDefaultAngle / 2, copy->GetEndAngle(), 1e-12);
    EXPECT_EQ(1, copy->GetEndInnerArcs());
    EXPECT_EQ(Elements(*style), Elements(*copy));
    MlineStyleImpl* again = NewStyle();
    EXPECT_EQ(kMlineStyleEntryEnd, again->ReadFromItems(nullptr, stream));
    EXPECT_STREQ("SINGLE", again->GetName());
    EXPECT_EQ(kMlineStyleNoEntry, NewStyle()->ReadFromItems(nullptr, stream));
    StreamClose(stream);
}

TEST_F(MlineStyleItemsTest, LibraryEntriesAreValidatedAndForeignLinesSkipped) {
    struct Case {
        const char* what;
        const char* text;
        int status;
        int count;
    };
    // The rows keep only a pointer to this text, so it must not be changed once the table has been
    // built.
    std::string seventeen = "MULTILINE_STYLE\n 2 = MANY\n 71 = 17\n";
    for (int i = 0; i < 17; ++i) seventeen += "49 = " + std::to_string(i) + "\n";
    seventeen += "END_MULTILINE_STYLE\n";
    // In the first row the keyword is found despite the blanks before it and the words after it,
    // and codes 999 and 90 are passed over. The row with 175 degrees, above the limit of 170, has
    // no closing line and still answers the angle's status. In the last row a value stands outside
    // any entry, so it counts for nothing.
    const Case cases[] = {
        {"a sound entry after other lines, with foreign codes",
         "comment\n\t  MULTILINE_STYLE here\n2 = S\n999 = x\n71 = 1\n49 = 0.5\n90 = 3\n6 = HIDDEN\n"
         "END_MULTILINE_STYLE\n",
         kMlineStyleEntryEnd, 1},
        {"17 elements", seventeen.c_str(), kMlineStyleInvalid, 16},
        {"no name", "MULTILINE_STYLE\n71 = 1\n49 = 0\nEND_MULTILINE_STYLE\n", kMlineStyleInvalid, 1},
        {"an angle out of range", "MULTILINE_STYLE\n2 = S\n51 = 175\n", kMlineStyleBadPosition, 0},
        {"no entry", "2 = S\n", kMlineStyleNoEntry, 0},
    };
    for (const Case& c : cases) {
        const std::string path = Path("one.txt");
        {
            // The inner block closes the file before StreamOpen reads it. All cases share one
            // path, so trunc is needed to drop the previous text.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << c.text;
        }
        PagedFile* stream = StreamOpen(path.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        MlineStyleImpl* style = NewStyle();
        EXPECT_EQ(c.status, style->ReadFromItems(nullptr, stream)) << c.what;
        EXPECT_EQ(c.count, style->ElementCount()) << c.what;
        StreamClose(stream);
    }
}

}  // namespace mline_style_impl_test
}  // namespace drafter
