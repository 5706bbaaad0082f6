// Tests of the formatted text entity and its layout under the fixed-pitch run metrics: line starts and box
// corners for the nine attachments, wrapping at blanks and the automatic breaks given back byte for byte,
// the contents' escapes, the setters' layout, the draw, the fragment enumeration, the run emission, the
// spelling check and ApiMText.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_editor.h"
#include "entities/formatted_text/formatted_text_layout.h"
#include "entities/formatted_text/run_metrics.h"
#include "entities/text.h"
#include "entity_drawing_fixture.h"
#include "foundation/memory.h"
#include "foundation/path.h"

namespace drafter {
namespace formatted_text_test {

constexpr double kTol = 1e-9;
constexpr double kSpacing = kFormattedTextLineSpacingFactor;  // x height 1

// A formatted text in the current drawing, open for write, on layer 0.
class FormattedTextWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
    }
    void TearDown() override {
        FormattedTextDrawServicesSet({});
        FormattedTextEmitHookSet(nullptr);
        ConvertTextInPlaceHookSet(nullptr);
        SpellerSet(nullptr, nullptr);
        SettingLookupSet(nullptr);
        CloseDrawing();
        StopObjectModel();
    }
    // A new text with the given height and contents at the location.
    EntityFormattedTextImpl* NewText(ApiMText** out, double height = 1.0, const char* contents = nullptr,
                                     const Point3& location = Point3()) {
        auto* object = new ApiMText();
        auto* impl = static_cast<EntityFormattedTextImpl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        impl->SetHeight(height);
        impl->SetLocation(location);
        if (contents) impl->SetContents(contents);
        *out = object;
        return impl;
    }
    static std::string ContentsOf(EntityFormattedTextImpl* t) {
        char* copy = t->Contents();
        std::string s(copy);
        MemFree(copy);
        return s;
    }
};

using FormattedTextLayoutTest = FormattedTextWorld;
using FormattedTextContents = FormattedTextWorld;
using FormattedTextProperties = FormattedTextWorld;
using FormattedTextPasses = FormattedTextWorld;
using FormattedTextEntityDeathTest = FormattedTextWorld;

void ExpectPoint(double x, double y, const Point3& p, const char* what) {
    EXPECT_NEAR(x, p.x, kTol) << what;
    EXPECT_NEAR(y, p.y, kTol) << what;
    EXPECT_NEAR(0.0, p.z, kTol) << what;
}

// ---- Layout ---------------------------------------------------------------------------------------------

// "ab\Pcdef" at height 2 on (10, 20): line 0 is 4 wide, line 1 8 wide, both ascent 2 and descent 0; the
// block is 8 wide and (2 + s) + (2 + s) - s - 2 x spacing factor = 4 high (s = 2 x spacing factor).
struct AttachmentCase {
    int attachment;
    double top;             // of the block above the location
    double shift0, shift1;  // each line's start left of the location
    double cornerX;         // the box's left edge relative to the location
};

TEST_F(FormattedTextLayoutTest, AttachmentsPlaceLineStartsAndBoxCorners) {
    const AttachmentCase cases[] = {
        {1, 0, 0, 0, 0},
        {2, 0, 2, 4, -4},
        {3, 0, 4, 8, -8},
        {4, 2, 0, 0, 0},
        {5, 2, 2, 4, -4},
        {6, 2, 4, 8, -8},
        {7, 4, 0, 0, 0},
        {8, 4, 2, 4, -4},
        {9, 4, 4, 8, -8},
        // Outside 1 to 9: placed as top left.
        {0, 0, 0, 0, 0},
        {12, 0, 0, 0, 0},
    };
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 2.0, "ab\\Pcdef", Point3(10, 20, 0));
    const double s = 2.0 * kSpacing;
    for (const AttachmentCase& c : cases) {
        const std::string what = "attachment " + std::to_string(c.attachment);
        t->SetAttachment(c.attachment);
        ASSERT_EQ(1, t->LineIndexField()) << what;
        EXPECT_NEAR(8.0, t->ActualWidth(), kTol) << what;
        EXPECT_NEAR(4.0 + 2 * s - s - 2.0 * kSpacing, t->ActualHeight(), kTol) << what;
        const Vector3 l0 = t->LineStarts()[0];
        const Vector3 l1 = t->LineStarts()[1];
        ExpectPoint(-c.shift0, c.top - 2.0, Point3(l0.x, l0.y, l0.z), what.c_str());
        ExpectPoint(-c.shift1, c.top - 2.0 - (2.0 + s), Point3(l1.x, l1.y, l1.z), what.c_str());
        Point3 corners[4];
        ASSERT_EQ(kStatusOk, t->BoxCorners(corners));
        ExpectPoint(10 + c.cornerX, 20 + c.top, corners[0], what.c_str());
        ExpectPoint(10 + c.cornerX + 8, 20 + c.top, corners[1], what.c_str());
        ExpectPoint(10 + c.cornerX, 20 + c.top - 4, corners[2], what.c_str());
        ExpectPoint(10 + c.cornerX + 8, 20 + c.top - 4, corners[3], what.c_str());
    }
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextLayoutTest, TheBoxFollowsTheDirectionAndTakesTheWidthWhenWrapping) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "abc", Point3(5, 5, 0));
    // A single line: ascent plus descent, no spacing.
    EXPECT_NEAR(1.0, t->ActualHeight(), kTol);
    EXPECT_NEAR(3.0, t->ActualWidth(), kTol);
    // Turned a quarter: the direction is y, up is -x.
    t->SetRotation(std::numbers::pi / 2);
    EXPECT_NEAR(std::numbers::pi / 2, t->Rotation(), kTol);
    t->SetAttachment(kMTextAttachBottomRight);
    Point3 corners[4];
    t->BoxCorners(corners);
    ExpectPoint(5 - 1, 5 - 3, corners[0], "top left");
    ExpectPoint(5 - 1, 5, corners[1], "top right");
    ExpectPoint(5, 5 - 3, corners[2], "bottom left");
    // Wrapping on: the box is as wide as the reference width.
    t->SetWidth(10.0);
    t->BoxCorners(corners);
    ExpectPoint(5 - 1, 5 - 10, corners[0], "wrapped top left");
    ExpectPoint(5, 5, corners[3], "wrapped bottom right");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextLayoutTest, WrappingBreaksAtBlanksToTheWidth) {
    struct Case {
        const char* contents;
        double width;
        const char* laidOut;  // the buffer after layout
        int lastLine;
        double actualWidth;
    };
    const Case cases[] = {
        // Trailing blanks may hang over the width; the next word breaks.
        {"aaa bbb ccc ddd", 8.0, "aaa bbb \nccc ddd", 1, 8.0},
        {"aaa bbb ccc ddd", 7.0, "aaa bbb \nccc ddd", 1, 8.0},
        {"aaa bbb ccc ddd", 6.0, "aaa \nbbb \nccc \nddd", 3, 4.0},
        // A word wider than the width stays on a line that holds nothing else.
        {"abcdefghij x", 5.0, "abcdefghij \nx", 1, 11.0},
        // A hard space joins two words.
        {"aa\\~bb cc", 6.0, "aa\\~bb \ncc", 1, 6.0},
        // Stacked texts and literal characters break in front of their backslash.
        {"aaaa \\S1/2;", 5.0, "aaaa \n\\S1/2;", 1, 5.0},
        {"aaaa \\{", 5.0, "aaaa \n\\{", 1, 5.0},
        // Width 0: no wrapping; lines by the paragraph breaks and the given line-break characters.
        {"aaa bbb\\Pccc\nddd", 0.0, "aaa bbb\\Pccc\nddd", 2, 7.0},
        // Below the threshold (height x 0.1): no wrapping either.
        {"aaa bbb", 0.05, "aaa bbb", 0, 7.0},
    };
    for (const Case& c : cases) {
        ApiMText* object = nullptr;
        EntityFormattedTextImpl* t = NewText(&object, 1.0, c.contents);
        t->SetWidth(c.width);
        EXPECT_STREQ(c.laidOut, t->ContentsField()) << c.contents << " / " << c.width;
        EXPECT_EQ(c.lastLine, t->LineIndexField()) << c.contents << " / " << c.width;
        EXPECT_NEAR(c.actualWidth, t->ActualWidth(), kTol) << c.contents << " / " << c.width;
        EXPECT_EQ(std::string(c.contents), ContentsOf(t)) << c.contents;
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

TEST_F(FormattedTextLayoutTest, LineHeightsFollowTheTallestRunAndStackedTextsFitTheLine) {
    ApiMText* object = nullptr;
    // Line 0 holds a run of height 3; line 1 a stacked text (two rows of half the height).
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "a{\\H3;b}\\P1\\S1/22;");
    ASSERT_EQ(1, t->LineIndexField());
    EXPECT_NEAR(3.0, t->LineAscents()[0], kTol);
    EXPECT_NEAR(1.0 + 3.0, t->LineSizes()[0].x, kTol);
    EXPECT_NEAR(1.0, t->LineAscents()[1], kTol);
    EXPECT_NEAR(1.0 + 1.0, t->LineSizes()[1].x, kTol);  // "1" and the wider row "22" at half height
    EXPECT_NEAR((3.0 + kSpacing) + (1.0 + kSpacing) - kSpacing - 1.0 * kSpacing, t->ActualHeight(), kTol);
    // Empty paragraphs keep the height of their format.
    t->SetContents("a\\P\\Pb");
    ASSERT_EQ(2, t->LineIndexField());
    EXPECT_NEAR(1.0, t->LineSizes()[1].y, kTol);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// Layout then ContentsStripBreaks gives the contents back byte for byte, also past 100 lines.
TEST_F(FormattedTextLayoutTest, TheAutomaticBreaksComeOutAgainByteForByte) {
    std::string many;
    for (int i = 0; i < 160; ++i) many += "word" + std::to_string(i) + (i % 7 == 0 ? "  " : " ");
    std::string mixed = "{\\H2;big} \\Ssmall/er; tail\nkept \\\\ back \\{x\\} \\U+00E9t\\~e \\P" + many;
    const std::string cases[] = {many, mixed, "  leading blanks", "trailing blanks   ", "x\n\n y", ""};
    for (const std::string& contents : cases) {
        ApiMText* object = nullptr;
        EntityFormattedTextImpl* t = NewText(&object, 1.0, contents.c_str());
        t->SetWidth(9.0);
        EXPECT_EQ(contents, ContentsOf(t)) << contents.substr(0, 20);
        if (contents.size() > 500) {
            EXPECT_EQ(kFormattedTextLastLine, t->LineIndexField());
            EXPECT_NE(contents, std::string(t->ContentsField()));
        }
        // Laid out again (another width), then unwrapped: the buffer itself is the contents again.
        t->SetWidth(23.0);
        EXPECT_EQ(contents, ContentsOf(t)) << contents.substr(0, 20);
        t->SetWidth(0.0);
        EXPECT_EQ(contents, std::string(t->ContentsField())) << contents.substr(0, 20);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

TEST(FormattedTextBreakRecord, BreaksMoveWithReplacementsAndStripExactly) {
    std::vector<char> buffer(64, '\0');
    std::strcpy(buffer.data(), "aa\nbb cc");
    FormattedTextParseState state;
    state.contents = buffer.data();
    state.contentsSize = buffer.size();
    ASSERT_EQ(1, LineBreakInsert(&state, 6));  // before "cc"
    ASSERT_EQ(1, LineBreakInsert(&state, 0));  // before everything: the first break moves on
    EXPECT_STREQ("\naa\nbb \ncc", state.contents);
    ASSERT_EQ(2, RunReplace(&state, 4, 2, "BBBB"));
    EXPECT_STREQ("\naa\nBBBB \ncc", state.contents);
    ContentsStripBreaks(&state);
    EXPECT_STREQ("aa\nBBBB cc", state.contents);
    EXPECT_EQ(0, state.insertedBreakCount);
}

// ---- Contents -------------------------------------------------------------------------------------------

// The code page: \U+00E9 becomes one byte 0xE9; anything else stays.
void FakeConvert(char* text) {
    if (std::strcmp(text, "\\U+00E9") == 0) std::strcpy(text, "\xE9");
}

TEST_F(FormattedTextContents, EscapesAreConvertedAndBackslashesProtectWhatFollows) {
    ConvertTextInPlaceHookSet(&FakeConvert);
    struct Case {
        const char* given;
        const char* stored;
        int faults;
    };
    const Case cases[] = {
        {"x\\U+00E9y", "x\xE9y", 0},
        {"\\U+00E9", "\xE9", 0},          // a complete escape at the end
        {"\\U+00E", "\\U+00E", 0},        // too short: copied as written (an escape inside the run)
        {"\\\\U+00E9", "\\\\U+00E9", 0},  // an escaped backslash protects the U
        {"\\M+10041", "\\M+10041", 0},    // converted by the code page as it is
        {"ab\\", "ab\\", 1},              // a backslash at the end: kept, and counted as a fault
        {"\\Zx", "\\Zx", 1},              // an unknown code
        {"", "", 0},
    };
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object);
    for (const Case& c : cases) {
        EXPECT_EQ(c.faults, t->SetContents(c.given)) << c.given;
        EXPECT_STREQ(c.stored, t->ContentsField()) << c.given;
        EXPECT_EQ(std::string(c.stored), ContentsOf(t)) << c.given;
    }
    // Null: no contents, an empty copy, an empty layout.
    EXPECT_EQ(0, t->SetContents(nullptr));
    EXPECT_EQ(nullptr, t->ContentsField());
    EXPECT_EQ("", ContentsOf(t));
    EXPECT_EQ(0.0, t->ActualWidth());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- Properties -----------------------------------------------------------------------------------------

TEST_F(FormattedTextProperties, SettersStoreTheirValuesAndLayOutAgain) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "abcd");
    EXPECT_NEAR(4.0, t->ActualWidth(), kTol);
    t->SetHeight(2.0);
    EXPECT_NEAR(8.0, t->ActualWidth(), kTol);
    t->SetHeight(-1.0);  // ignored
    t->SetHeight(0.0);
    EXPECT_EQ(2.0, t->Height());
    t->SetWidth(-3.0);
    EXPECT_EQ(0.0, t->Width());
    t->SetFlowCode(3);
    EXPECT_EQ(3, t->FlowCode());
    t->SetAttachment(kMTextAttachMiddleCentre);
    EXPECT_EQ(kMTextAttachMiddleCentre, t->Attachment());
    // The normal is normalised and resets the direction to rotation 0.
    t->SetRotation(1.0);
    t->SetNormal(Vector3(0, 0, 5));
    EXPECT_NEAR(1.0, t->Normal().z, kTol);
    EXPECT_NEAR(1.0, t->Direction().x, kTol);
    EXPECT_NEAR(0.0, t->Rotation(), kTol);
    // A direction is stored normalised, without a new layout; its angle answers the rotation.
    t->SetDirection(Vector3(0, -3, 0));
    EXPECT_NEAR(-1.0, t->Direction().y, kTol);
    EXPECT_NEAR(1.5 * std::numbers::pi, t->Rotation(), kTol);
    // Sub-defaults: the current style and text size, only where unset.
    auto* fresh = new ApiMText();
    auto* f = static_cast<EntityFormattedTextImpl*>(ObjectImpl(fresh));
    ASSERT_EQ(kStatusOk, f->SetSubDefaults(database_));
    EXPECT_EQ(database_->HeaderTextHeight(), f->HeightField());
    delete fresh;
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextProperties, ApiMTextReachesTheEntity) {
    ApiMText* object = nullptr;
    NewText(&object, 1.0);
    EXPECT_EQ(0, ApiMTextSetContents(object, "ab\\Pcde"));
    EXPECT_STREQ("ab\\Pcde", ApiMTextGetContents(object));
    EXPECT_EQ(kStatusOk, ApiMTextSetHeight(object, 2.0));
    EXPECT_EQ(2.0, ApiMTextGetHeight(object));
    EXPECT_NEAR(6.0, ApiMTextGetActualWidth(object), kTol);
    // (2 + s) + (2 + s) - s, less the last ascent x the spacing factor (s = 2 x the factor).
    EXPECT_NEAR(4.0, ApiMTextRealProperty(object), kTol);
    EXPECT_EQ(kStatusOk, ApiMTextSetFlowDirection(object, 2));
    EXPECT_EQ(2, ApiMTextGetDrawingDirection(object));
    EXPECT_EQ(kStatusOk, ApiMTextSetAttachment(object, 9));
    EXPECT_EQ(9, ApiMTextGetAttachment(object));
    Point3Array corners;
    EXPECT_EQ(kStatusOk, ApiMTextGetExtents(object, &corners));
    ASSERT_EQ(4, corners.Count());
    ExpectPoint(-6.0, ApiMTextRealProperty(object), corners.At(0), "corner 0");
    // The external editor round trip: an editor that cannot be started takes nothing.
    SettingLookupSet([](const char* name) -> const char* {
        return std::strcmp(name, kMTextEditorSetting) == 0 ? "/nonexistent/text-editor" : nullptr;
    });
    EXPECT_EQ(0, ApiMTextEditContents(object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextProperties, AClosedTextOpensAgainByIdWithItsLayout) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "aaa bbb ccc");
    t->SetWidth(5.0);
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    ASSERT_NE(kNullObjectId, id);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenTyped(&opened, id, kOpenForRead, 0, ApiMTextClassDesc()));
    auto* text = static_cast<ApiMText*>(opened);
    EXPECT_STREQ("aaa bbb ccc", ApiMTextGetContents(text));
    EXPECT_NEAR(4.0, ApiMTextGetActualWidth(text), kTol);
    EXPECT_EQ(2, static_cast<EntityFormattedTextImpl*>(ObjectImpl(text))->LineIndexField());
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
}

TEST_F(FormattedTextEntityDeathTest, GettersOfAClosedTextEndTheProgram) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "x");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EXIT(t->Height(), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(t->Contents(), testing::ExitedWithCode(1), "");
}

// ---- Draw, fragments, emission, spelling ----------------------------------------------------------------

struct Drawn {
    std::string text;
    Point3 at;
    double height = 0.0;
};
std::vector<Drawn> g_drawn;
std::vector<Point3> g_outline;
int g_outlineOnly = 0;
int g_stopAfter = -1;

int OutlineOnly(void*) {
    return g_outlineOnly;
}
void Outline(void*, int count, const Point3* points) {
    g_outline.assign(points, points + count);
}
void DrawRunRecord(void*, const char* text, std::size_t length, const RunFormat* format, const Point3& at,
                   const Vector3&, const Vector3&) {
    g_drawn.push_back({std::string(text, length), at, format->height});
}
int FragmentRecord(const char* text, std::size_t length, const RunFormat* format, const Point3& at,
                   std::uintptr_t value) {
    g_drawn.push_back({std::string(text, length), at, format->height + static_cast<double>(value)});
    return g_stopAfter < 0 || static_cast<int>(g_drawn.size()) < g_stopAfter ? 1 : 0;
}
const char* EmitOn(const char* name) {
    return std::strcmp(name, kMTextEmitRunsSetting) == 0 ? "1" : nullptr;
}

class FormattedTextRuns : public FormattedTextWorld {
protected:
    void SetUp() override {
        FormattedTextWorld::SetUp();
        g_drawn.clear();
        g_outline.clear();
        g_outlineOnly = 0;
        g_stopAfter = -1;
        FormattedTextDrawServicesSet({&OutlineOnly, &Outline, &DrawRunRecord});
    }
    static void ExpectRuns(const std::vector<Drawn>& want) {
        ASSERT_EQ(want.size(), g_drawn.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].text, g_drawn[i].text) << i;
            ExpectPoint(want[i].at.x, want[i].at.y, g_drawn[i].at, want[i].text.c_str());
            EXPECT_NEAR(want[i].height, g_drawn[i].height, kTol) << i;
        }
    }
};

TEST_F(FormattedTextRuns, DrawPlacesEveryRunAtLocationPlusLineStartPlusPen) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 2.0, "a{\\H4;b}c\\Pde", Point3(10, 20, 0));
    int context = 0;
    EXPECT_EQ(kStatusNotAvailable, t->DrawInto(nullptr));
    ASSERT_EQ(kStatusOk, t->DrawInto(&context));
    // Line 0 is 4 high (ascent of the "b" run); line 1 starts 4 + spacing + 2 below the top.
    const double line1 = 20 - (4 + 2 * kSpacing) - 2;
    ExpectRuns({{"a", Point3(10, 16, 0), 2},
                {"b", Point3(12, 16, 0), 4},
                {"c", Point3(16, 16, 0), 2},
                {"de", Point3(10, line1, 0), 2}});
    // Wrapping on and outlines wanted: the box's outline only.
    g_drawn.clear();
    g_outlineOnly = 1;
    t->SetWidth(30.0);
    ASSERT_EQ(kStatusOk, t->DrawInto(&context));
    EXPECT_TRUE(g_drawn.empty());
    Point3 corners[4];
    t->BoxCorners(corners);
    ASSERT_EQ(5u, g_outline.size());
    const int order[5] = {0, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i)
        ExpectPoint(corners[order[i]].x, corners[order[i]].y, g_outline[i], "outline");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextRuns, FragmentsGoToTheCallerUntilItStops) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "ab\\Pcd\\Pef", Point3(1, 1, 0));
    EXPECT_EQ(1, t->FragmentsEnumerate(&FragmentRecord, 10));
    ExpectRuns({{"ab", Point3(1, 0, 0), 11},
                {"cd", Point3(1, -1 - kSpacing, 0), 11},
                {"ef", Point3(1, -2 - 2 * kSpacing, 0), 11}});
    g_drawn.clear();
    g_stopAfter = 2;
    EXPECT_EQ(0, ApiMTextQuery2(object, reinterpret_cast<std::uintptr_t>(&FragmentRecord), 0));
    EXPECT_EQ(2u, g_drawn.size());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(FormattedTextRuns, RunsEmitIsGatedBySetting) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "ab cd");
    FormattedTextEmitHookSet(&FragmentRecord);
    EXPECT_EQ(kMTextEmitClosed, t->RunsEmit(5));
    EXPECT_TRUE(g_drawn.empty());
    SettingLookupSet(&EmitOn);
    EXPECT_EQ(kStatusOk, t->RunsEmit(5));
    ExpectRuns({{"ab cd", Point3(0, -1, 0), 6}});
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

int g_spellAnswer = 1;
int UpperSpell(void*, char* buffer, std::size_t) {
    if (g_spellAnswer != 1) return g_spellAnswer;
    for (char* p = buffer; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return 1;
}
int g_speller = 0;

TEST_F(FormattedTextRuns, SpellingReplacesRunsInPlaceOrStops) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "one {\\H2;two} three four five six");
    t->SetWidth(8.0);                  // laid out with breaks first
    EXPECT_EQ(1, t->CheckSpelling());  // no speller
    SpellerSet(&g_speller, &UpperSpell);
    g_spellAnswer = 1;
    EXPECT_EQ(0, ApiMTextAction2(object));
    EXPECT_EQ("ONE {\\H2;TWO} THREE FOUR FIVE SIX", ContentsOf(t));
    g_spellAnswer = -1;
    EXPECT_EQ(1, t->CheckSpelling());
    t->SetContents("");
    EXPECT_EQ(0, t->CheckSpelling());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- Run metrics ----------------------------------------------------------------------------------------

TEST(FormattedTextRunMetrics, FixedPitchCountsEscapesAsOneCharacterAndStacksTwoRows) {
    RunFormat format{};
    format.height = 2.0;
    format.widthFactor = 0.5;
    format.trackingFactor = 1.5;
    RunMetrics m;
    RunMetricsMeasure("ab\\U+00E9c", 10, &format, &m);
    EXPECT_NEAR(4 * 2.0 * 0.5 * 1.5, m.advance, kTol);
    EXPECT_EQ(2.0, m.ascent);
    EXPECT_EQ(0.0, m.descent);
    // Stacked: "1" over "234" at half height.
    const char stacked[] =
        "1\0"
        "234";
    format.runFlags = kRunFlagStacked | kRunFlagFractionBar;
    RunMetricsMeasure(stacked, 1, &format, &m);
    EXPECT_NEAR(3 * 1.0 * 0.5 * 1.5, m.advance, kTol);
    EXPECT_NEAR(2.0, m.ascent, kTol);
    RunMetricsMeasure(nullptr, 0, &format, &m);
    EXPECT_EQ(0.0, m.advance);
    // An escape cut short by the end of the run counts once; a hard space once.
    EXPECT_EQ(1u, RunCharacterCount("\\M+1", 4));
    EXPECT_EQ(3u, RunCharacterCount("a\\~b", 4));
}

}  // namespace formatted_text_test
}  // namespace drafter
