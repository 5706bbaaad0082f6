#include "database/mline_style_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/filer.h"
#include "database/memory_filer.h"
#include "foundation/status.h"

namespace drafter {
namespace mline_style_impl_test {

using testing::ExitedWithCode;

struct Element {
    double offset;
    int colour;
    int linetype;
    bool operator==(const Element& other) const = default;
};

std::vector<double> Offsets(const MlineStyleImpl& style) {
    std::vector<double> offsets;
    for (int i = 0; i < style.ElementCount(); ++i) {
        double offset = 0.0;
        EXPECT_EQ(kStatusOk, style.GetElement(i, &offset, nullptr, nullptr));
        offsets.push_back(offset);
    }
    return offsets;
}

std::vector<Element> Elements(const MlineStyleImpl& style) {
    std::vector<Element> elements;
    for (int i = 0; i < style.ElementCount(); ++i) {
        Element e{};
        EXPECT_EQ(kStatusOk, style.GetElement(i, &e.offset, &e.colour, &e.linetype));
        elements.push_back(e);
    }
    return elements;
}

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
                    position = -7;
                    EXPECT_EQ(s.status, style.AddElement(&position, s.offset, 1, 2));
                    EXPECT_EQ(s.outPosition, position);
                    break;
                case kSet:
                    EXPECT_EQ(s.status, style.SetElement(&position, s.offset, 1, 2));
                    EXPECT_EQ(s.outPosition, position);
                    break;
                case kRemove:
                    EXPECT_EQ(s.status, style.RemoveElement(s.position));
                    break;
            }
            EXPECT_EQ(s.after, Offsets(style));
        }
    }
}

TEST_F(MlineStyleImplTest, SetElementReplacesColourAndLinetype) {
    int position = 0;
    ASSERT_EQ(kStatusOk,
              style_->AddElement(&position, 0.5, kMlineStyleColorByLayer, kMlineStyleLinetypeByLayer));
    ASSERT_EQ(kStatusOk, style_->AddElement(&position, -0.5, 3, kMlineStyleLinetypeByBlock));
    position = 1;
    ASSERT_EQ(kStatusOk, style_->SetElement(&position, -0.5, 7, 12));
    EXPECT_EQ((std::vector<Element>{{0.5, 256, 0x7FFF}, {-0.5, 7, 12}}), Elements(*style_));
    double offset = 9.0;
    EXPECT_EQ(kMlineStyleBadPosition, style_->GetElement(2, &offset, nullptr, nullptr));
    EXPECT_EQ(9.0, offset);
}

// ---- Properties -----------------------------------------------------------------------------------------

TEST_F(MlineStyleImplTest, YesNoPropertiesSetTheirOwnFlagOnly) {
    struct Case {
        const char* what;
        void (MlineStyleImpl::*set)(int);
        int (MlineStyleImpl::*get)() const;
    };
    const Case cases[] = {
        {"miters", &MlineStyleImpl::SetShowMiters, &MlineStyleImpl::GetShowMiters},
        {"start cap", &MlineStyleImpl::SetStartLineCap, &MlineStyleImpl::GetStartLineCap},
        {"start outer", &MlineStyleImpl::SetStartOuterArcs, &MlineStyleImpl::GetStartOuterArcs},
        {"start inner", &MlineStyleImpl::SetStartInnerArcs, &MlineStyleImpl::GetStartInnerArcs},
        {"end cap", &MlineStyleImpl::SetEndLineCap, &MlineStyleImpl::GetEndLineCap},
        {"end outer", &MlineStyleImpl::SetEndOuterArcs, &MlineStyleImpl::GetEndOuterArcs},
        {"end inner", &MlineStyleImpl::SetEndInnerArcs, &MlineStyleImpl::GetEndInnerArcs},
        {"fill", &MlineStyleImpl::SetFillOn, &MlineStyleImpl::GetFillOn},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        (style.*c.set)(-42);  // any non-zero value sets
        for (const Case& other : cases) {
            EXPECT_EQ(&other == &c ? 1 : 0, (style.*other.get)()) << c.what << " / " << other.what;
        }
        (style.*c.set)(0);
        EXPECT_EQ(0, (style.*c.get)()) << c.what;
    }
}

TEST_F(MlineStyleImplTest, TextsAreCutToTheirFieldsAndResetClearsEverything) {
    const std::string longName(40, 'N');
    const std::string longText(300, 'd');
    EXPECT_EQ(kStatusOk, style_->SetName(longName.c_str()));
    EXPECT_EQ(kStatusOk, style_->SetDescription(longText.c_str()));
    EXPECT_EQ(std::string(31, 'N'), style_->GetName());
    EXPECT_EQ(std::string(255, 'd'), style_->GetDescription());
    EXPECT_EQ(kStatusOk, style_->SetName(nullptr));
    EXPECT_STREQ("", style_->GetName());

    // The fill colour keeps 16 bits and widens them with their sign.
    EXPECT_EQ(kStatusOk, style_->SetFillColor(0x1FFFF));
    EXPECT_EQ(-1, style_->GetFillColor());
    EXPECT_EQ(kStatusOk, style_->SetFillColor(256));
    EXPECT_EQ(256, style_->GetFillColor());

    style_->SetName("KEEP");
    style_->SetStartAngle(0.25);
    style_->SetEndAngle(2.5);
    style_->SetShowMiters(1);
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
    filer->WriteString("STANDARD-LONGER-THAN-THIRTY-ONE-CHARACTERS");
    filer->WriteString("two lines");
    filer->WriteUInt16(kMlineStyleFlagMiters | kMlineStyleFlagEndInnerArcs);
    filer->WriteInt16(-3);
    filer->WriteDouble(0.75);
    filer->WriteDouble(2.25);
    filer->WriteByte(static_cast<std::uint8_t>(count));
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
    style_->SetFillOn(1);
    style_->AddElement(nullptr, 9.0, 1, 1);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ASSERT_EQ(kStatusOk, style_->ReadBinary(&filer));
    EXPECT_EQ(std::string("STANDARD-LONGER-THAN-THIRTY-ONE"), style_->GetName());
    EXPECT_STREQ("two lines", style_->GetDescription());
    EXPECT_EQ(1, style_->GetShowMiters());
    EXPECT_EQ(1, style_->GetEndInnerArcs());
    EXPECT_EQ(0, style_->GetFillOn());
    EXPECT_EQ(-3, style_->GetFillColor());
    EXPECT_EQ(0.75, style_->GetStartAngle());
    EXPECT_EQ(2.25, style_->GetEndAngle());
    EXPECT_EQ(filed, Elements(*style_));
}

TEST_F(MlineStyleImplTest, BinaryReadOfAShortRecordAnswersTheFilerStatus) {
    struct Case {
        const char* what;
        int count;
        std::vector<Element> filed;
        int elementsKept;
    };
    const Case cases[] = {
        {"no elements", 0, {}, 0},
        {"an unsigned count byte above 127 cut short", 200, {{1.0, 1, 1}}, 1},
        {"count beyond the data", 3, {{1.0, 1, 1}, {0.0, 2, 2}}, 2},
    };
    for (const Case& c : cases) {
        MlineStyleImpl style(nullptr);
        MemoryFiler filer;
        WriteRecord(&style, &filer, c.filed, c.count);
        // Reads are bounded by the capacity: make it the bytes written, so that the record ends there.
        ASSERT_EQ(kStatusOk, MemBufferGrowTo(filer.Buffer(), filer.Size()));
        ASSERT_EQ(kStatusOk, filer.Rewind());
        const int expected = c.count == static_cast<int>(c.filed.size()) ? kStatusOk : kStatusIoError;
        EXPECT_EQ(expected, style.ReadBinary(&filer)) << c.what;
        EXPECT_EQ(c.elementsKept, style.ElementCount()) << c.what;
    }
}

}  // namespace mline_style_impl_test
}  // namespace drafter
