// The dimension text: its build (no text, scaling by kind and space, the length limit, the alternate part,
// the second object), its box and fit, its lift by the vertical placement, its placement as formatted
// texts with their attachment codes and frame; the ordinate leader with and without its jog, the radius
// line, its fit and its centre marks; and the text prompts of linear, radius and ordinate dimensions through
// the real command loop, saved and reopened.
#include "commands/dimensions/dim_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/display_binding.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_text_edit.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/path.h"
#include "geometry/view_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace dim_text_test {

// gtest takes ownership of the environment. The variable exists so that the registration runs
// during static initialisation, before main starts the tests.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- What the sink saw ----

struct Piece {
    // The record's type code decides which members mean something: text, attachment and direction
    // are filled for a formatted text and keep their defaults for a line or solid.
    int type = 0;
    Point3 p1, p2;
    std::string text;
    int attachment = 0;
    Vector3 direction;
};
// Global because the sink is a plain function with no state of its own. It keeps growing until
// cleared, so a test that draws several pictures clears it before each one.
std::vector<Piece> g_pieces;

// Copies the values out at once. The record is shared and reused for the next piece, and the text
// objects are released once the picture is emitted, so a kept pointer would dangle.
void Record(const LegacyEntityRecord& r) {
    Piece p;
    p.type = r.TypeCode;
    p.p1 = r.P1;
    p.p2 = r.P2;
    if (r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject) {
        if (auto* text = KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject))) {
            // For a text, p1 becomes the object's own insertion point and replaces the P1 copied
            // from the record above.
            ApiMTextGetLocation(text, &p.p1);
            // A null result is turned into an empty string because std::string must not be built
            // from a null pointer.
            const char* contents = ApiMTextGetContents(text);
            p.text = contents ? contents : "";
            p.attachment = ApiMTextGetAttachment(text);
            ApiMTextGetDirection(text, &p.direction);
        }
    }
    g_pieces.push_back(p);
}

// Selects by the object-entity type code alone. An object entity that is no formatted text would
// be returned too, with empty text and attachment 0.
std::vector<Piece> Texts() {
    std::vector<Piece> out;
    for (const Piece& p : g_pieces)
        if (p.type == kTypeCodeObjectEntity) out.push_back(p);
    return out;
}
// Leader segments, frame sides and centre marks arrive under the same type code, so a count is
// meaningful only when the case knows which of them it can draw.
int Lines() {
    int n = 0;
    for (const Piece& p : g_pieces) n += p.type == kTypeCodeLine ? 1 : 0;
    return n;
}

const char* g_dialogSetting = nullptr;
// Answers the dialog setting and reports any other name as unset. With g_dialogSetting null, as it
// is outside the prompt test, the dialog setting is unset as well.
const char* Settings(const char* name) {
    return std::strcmp(name, kDimTextDialogSetting) == 0 ? g_dialogSetting : nullptr;
}
int g_paperView = 0;
// Replaces the view service in the build test, so a case can choose tiled mode (0) or paper space
// (1) without setting up a real view.
int PaperView() {
    return g_paperView;
}

// A drawing with its default dimension style current, a rotated dimension in the record; pieces go to the
// sink. Gap 0.5 and scale 1; the text state is set by each case where the box alone is tested.
class DimTextTest : public HeadlessSession {
protected:
    // The style is loaded before the variables are put, so the numbers the cases count on are the
    // last ones written. A failed ASSERT here makes gtest skip the test body but still run
    // TearDown.
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
        DimStyleTableCheck();
        ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        g_pieces.clear();
        // The work, picture, rotation and measure states are globals that outlive a test. They are
        // cleared here so that no case starts from the values of the one before.
        DimWork() = DimWorkState{};
        DimWork().effectiveScale = 1.0;
        DimWork().textSide = 1;
        DimPicture() = DimPictureWork{};
        DimRotationSet(0.0);
        DimTextMeasureReset();
        DimAngleFlipped() = 0;
        EntityNewOfType(kTypeCodeDimension);
        // Set after EntityNewOfType, which makes the dimension record these flags belong to.
        EntityRecord().DimensionFlags = kDimRotated;
        DimVarRealPut(kDimVarScale, 1.0);
        DimVarRealPut(kDimVarTextGap, 0.5);
        DimVarRealPut(kDimVarTextHeight, 1.0);
        DimVarRealPut(kDimVarTextRaise, 0.0);
        DimVarRealPut(kDimVarArrowSize, 1.0);
        DimVarRealPut(kDimVarTickSize, 0.0);
        DimVarRealPut(kDimVarLengthFactor, 1.0);
        DimVarBytePut(kDimVarTextAbove, 0);
        DimVarBytePut(kDimVarInsideHorizontal, 0);
        DimVarBytePut(kDimVarOutsideHorizontal, 0);
        DimVarBytePut(kDimVarTextMode, 0);
        DimVarBytePut(kDimVarFit, 3);
        DimTextOverride().clear();
        // Installed last, so g_pieces holds only what the test body draws.
        DimPieceSinkSwap(&Record);
    }
    // Runs from the inside out: the sink goes first, then the text objects while their drawing is
    // still there, then the drawing, and the base session last.
    void TearDown() override {
        DimPieceSinkSwap(nullptr);
        DimBlockBuilding() = 0;
        DimTextObjectsRelease();
        SettingLookupSet(nullptr);
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }
    // The text state of a measured text of width 4 and height 1.
    static void MeasuredBox() {
        // Writes the measured sizes only. The fields fits, rotated, along and across keep their
        // values from the previous case, so a test must set them itself or call DimTextBoxSizes
        // before reading them.
        DimTextState& s = DimTextStateGet();
        s.noText = 0;
        s.objectFlags = 0;
        s.width = 4.0;
        s.height = 1.0;
        s.halfWidth = 2.0;
        s.halfHeight = 0.5;
    }
};

// ---- Build ----

TEST_F(DimTextTest, BuildComposesMeasuresAndSplits) {
    // The expected strings come from the same formatter as the text under test, so these cases
    // check scaling and composition, not the digits or the style's precision.
    const std::string ten = DimTextValueFormat(kDimTextKindLinear, 10.0);
    struct Case {
        const char* what;
        std::string user;
        int kind;
        double factor;
        int paper;
        std::string main;  // the composed main text ("" for no text)
        std::string second;
    } cases[] = {
        {"measured", "", 0, 1.0, 0, ten, ""},
        {"one blank is no text", " ", 0, 1.0, 0, "", ""},
        {"prefix and suffix", "R<> mm", 0, 1.0, 0, "R" + ten + " mm", ""},
        {"no measured part", "NOTE", 0, 1.0, 0, "NOTE", ""},
        {"scaled by the factor", "", 0, 2.0, 0, DimTextValueFormat(0, 20.0), ""},
        {"an angle is never scaled", "", 2, 2.0, 0, DimTextValueFormat(2, 10.0), ""},
        {"negative factor in tiled mode", "", 0, -3.0, 0, ten, ""},
        {"negative factor in paper space", "", 0, -3.0, 1, DimTextValueFormat(kDimTextKindLinear, 30.0), ""},
        {"second object", "<>\\Xbelow", 0, 1.0, 0, ten, "below"},
    };
    // The setter returns the services it replaces. Setting an empty table is therefore the way to
    // read the current one, which is then copied, given the one changed hook and installed again;
    // the saved table goes back at the end.
    ViewGeometryServices services = ViewGeometryServicesSet(ViewGeometryServices{});
    ViewGeometryServices mine = services;
    mine.overallPaperView = &PaperView;
    ViewGeometryServicesSet(mine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_paperView = c.paper;
        DimVarRealPut(kDimVarLengthFactor, 1.0);
        DimTextOverride() = c.user;
        DimVarRealPut(kDimVarLengthFactor, c.factor);
        // The sign of the factor matters. With 10 measured, factor 2 shows 20, while -3 shows 10
        // in tiled mode and 30 in paper space. Kind 2, the angle, shows 10 even with factor 2. The
        // work keeps the unscaled 10 throughout.
        DimTextBuild(c.kind, 10.0);
        const DimTextState& s = DimTextStateGet();
        EXPECT_EQ(c.main, s.mainText);
        EXPECT_EQ(c.second, s.secondText);
        EXPECT_DOUBLE_EQ(10.0, DimWork().measuredValue) << "the work keeps the measured value";
        if (c.main.empty()) {
            // A single blank is a request for no text, unlike an empty override, which asks for
            // the measured value. No object is made then, so the case ends here before main is
            // read.
            EXPECT_EQ(1, s.noText);
            EXPECT_EQ(0.0, s.width);
            EXPECT_EQ(0.0, s.height);
            EXPECT_EQ(nullptr, s.main);
            continue;
        }
        ASSERT_NE(nullptr, s.main);
        EXPECT_EQ(0, s.noText);
        EXPECT_GT(s.width, 0.0);
        EXPECT_DOUBLE_EQ(s.width * kDimTextHalfFactor, s.halfWidth);
        EXPECT_DOUBLE_EQ(s.height * kDimTextHalfFactor, s.halfHeight);
        if (!c.second.empty()) {
            ASSERT_NE(nullptr, s.second);
            const double w1 = ApiMTextGetActualWidth(s.main);
            const double w2 = ApiMTextGetActualWidth(s.second);
            // The two objects are stacked: the width is that of the wider one, and the height is
            // both heights plus the gap of 0.5 times kDimTextGapFactor between them.
            EXPECT_DOUBLE_EQ(std::max(w1, w2), s.width);
            EXPECT_DOUBLE_EQ(ApiMTextRealProperty(s.second) + 0.5 * kDimTextGapFactor + ApiMTextRealProperty(s.main),
                             s.height);
        } else {
            EXPECT_EQ(nullptr, s.second);
            EXPECT_DOUBLE_EQ(ApiMTextRealProperty(s.main), s.height);
        }
    }
    ViewGeometryServicesSet(services);
}

TEST_F(DimTextTest, TheTextIsCutAtItsLimitAndTakesTheAlternatePart) {
    // An overlong text is shortened to the byte limit and not refused, so the build still
    // succeeds.
    DimTextOverride() = std::string(1500, 'x') + "<>";
    DimTextBuild(kDimTextKindLinear, 10.0);
    EXPECT_EQ(kDimTextMaxBytes, DimTextStateGet().mainText.size());
    DimVarBytePut(kDimVarAlternate, 1);
    // The alternate value is 10 * 25.4 = 254, shown as 254.0 with one decimal. Without a "[]" in
    // the override it is appended in square brackets; with one it takes that place and the
    // brackets go away.
    DimVarRealPut(kDimVarAltFactor, 25.4);
    DimVarBytePut(kDimVarAltDecimals, 1);
    const std::string ten = DimTextValueFormat(kDimTextKindLinear, 10.0);
    EXPECT_EQ(ten + " [254.0]", DimTextCompose("", kDimTextKindLinear, 10.0)) << "primary first";
    EXPECT_EQ("254.0 / " + ten, DimTextCompose("[] / <>", kDimTextKindLinear, 10.0)) << "alternate first";
    EXPECT_EQ(DimTextValueFormat(2, 1.0), DimTextCompose("", 2, 1.0)) << "no alternate angle";
    // With alternate units off the "[]" is still consumed but yields nothing. The blank in front
    // of it stays, hence the trailing blank in the expected text.
    DimVarBytePut(kDimVarAlternate, 0);
    EXPECT_EQ(ten + " ", DimTextCompose("<> []", kDimTextKindLinear, 10.0)) << "the alternate part empty";
}

// ---- Box ----

TEST_F(DimTextTest, BoxSizesByAngleAndKind) {
    // The gap widens the 4 by 1 text to 5 by 2, with halves 2.5 and 1. The values along and across
    // are the half extents of that rectangle once turned. At thirty degrees along is 0.5 * 1 +
    // 0.866 * 2.5 = 2.67, and the box length is 4, the stretch of line the rectangle covers: the
    // smaller of 2 / sin 30 = 4 and 5 / cos 30 = 5.77.
    const double quarter = QuarterTurn;
    const double sixth = HalfTurn / 6.0;
    struct Case {
        const char* what;
        int k;
        double t, l, r;
        int inside;  // the inside-horizontal flag
        double box, along, across;
        // Not the same as a turned box. A half turn sets it although the sizes match those of an
        // unturned text, while a base angle of a quarter turn swaps the sizes and leaves it 0.
        int rotated;
    } cases[] = {
        // g 0.5: t = 1, K = 2.5, N = 1.
        {"S = 0", 0, 0.0, 0.0, 0.0, 0, 5.0, 2.5, 1.0, 0},
        {"a quarter turn", 0, quarter, 0.0, 0.0, 0, 2.0, 1.0, 2.5, 1},
        {"thirty degrees", 0, sixth, 0.0, 0.0, 0, 4.0, 0.5 * 1.0 + std::cos(sixth) * 2.5,
         0.5 * 2.5 + std::cos(sixth) * 1.0, 1},
        {"a half turn reads as S = 0", 0, HalfTurn, 0.0, 0.0, 0, 5.0, 2.5, 1.0, 1},
        {"horizontal inside, line sloped", 1, 0.0, -quarter, 0.0, 1, 2.0, 1.0, 2.5, 1},
        {"ordinate never horizontal", kDimOrdinate, 0.0, -quarter, 0.0, 1, 5.0, 2.5, 1.0, 0},
        {"the base angle turns a following text", 0, 0.0, 0.0, quarter, 0, 2.0, 1.0, 2.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeasuredBox();
        EntityRecord().DimTextRotation = c.t;
        DimWork().lineAngle = c.l;
        DimTextBaseAngle() = c.r;
        DimVarBytePut(kDimVarInsideHorizontal, c.inside);
        // The kind matters as well as the angles: with the same sloped line and the horizontal
        // flag set, kind 1 is turned level and gives 2, while the ordinate kind keeps following
        // the line and gives 5.
        DimTextBoxSizes(c.k);
        const DimTextState& s = DimTextStateGet();
        EXPECT_NEAR(c.box, s.boxLength, 1e-12);
        EXPECT_NEAR(c.along, s.along, 1e-12);
        EXPECT_NEAR(c.across, s.across, 1e-12);
        EXPECT_EQ(c.rotated, s.rotated);
        EXPECT_DOUBLE_EQ(s.width, DimPicture().textWidth) << "the layout's copy";
        EXPECT_DOUBLE_EQ(s.boxLength, DimPicture().boxLength);
    }
    // No text: nothing, following the line, fitting.
    DimTextState& s = DimTextStateGet();
    s.noText = 1;
    // The quarter turn is there to show that the missing text wins: rotated stays 0 even with a
    // rotation in the record.
    EntityRecord().DimTextRotation = quarter;
    DimTextBoxSizes(0);
    EXPECT_EQ(0.0, s.boxLength);
    EXPECT_EQ(0.0, s.along);
    EXPECT_EQ(0.0, s.across);
    EXPECT_EQ(0, s.rotated);
    EXPECT_EQ(1, s.fits);
}

TEST_F(DimTextTest, FitsInItsOrder) {
    struct Case {
        const char* what;
        // The rows follow the order of the decisions. A text rotation rules out fitting even with
        // vertical 1. On the line (vertical 0) the raise decides: half height plus gap is 1, so a
        // raise of 0.5 falls short and 1.0 reaches it.
        double t, l;
        int v;
        double raise;
        int inside, side, fit;
        int userPlaced;
        int fits;
    } cases[] = {
        {"a turned text", 0.3, 0.0, 1, 0.0, 0, 1, 3, 0, 0},
        {"vertical 2", 0.0, 0.0, 2, 0.0, 0, 1, 3, 0, 1},
        {"vertical 3", 0.0, 0.0, 3, 0.0, 0, 1, 3, 0, 1},
        {"on the line, small raise", 0.0, 0.0, 0, 0.5, 0, 1, 3, 0, 0},
        {"on the line, raised enough", 0.0, 0.0, 0, 1.0, 0, 1, 3, 0, 1},
        {"above, following the line", 0.0, 0.3, 1, 0.0, 0, 1, 3, 0, 1},
        {"above, horizontal on a sloped line", 0.0, 0.3, 1, 0.0, 1, 1, 3, 0, 0},
        {"above, horizontal on a level line", 0.0, 0.0, 1, 0.0, 1, 1, 3, 0, 1},
        {"above, horizontal outside", 0.0, 0.3, 1, 0.0, 1, -1, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeasuredBox();
        EntityRecord().DimTextRotation = c.t;
        DimWork().lineAngle = c.l;
        DimWork().textSide = static_cast<std::int16_t>(c.side);
        DimVarBytePut(kDimVarTextAbove, c.v);
        DimVarRealPut(kDimVarTextRaise, c.raise);
        // Both horizontal flags get the same value, so textSide alone separates the last row from
        // the sloped one above it: inside (1) does not fit, outside (-1) does.
        DimVarBytePut(kDimVarInsideHorizontal, c.inside);
        DimVarBytePut(kDimVarOutsideHorizontal, c.inside);
        DimVarBytePut(kDimVarFit, c.fit);
        DimTextBoxSizes(0);
        EXPECT_EQ(c.fits, DimTextStateGet().fits);
    }
    // An angular text the user placed with fit 4 does not fit.
    MeasuredBox();
    // Vertical 2 fits in the table above, so the 0 expected here comes from the angular kind, the
    // user-placed flag and fit 4 together.
    EntityRecord().DimensionFlags = kDimAngular3Point | kDimFlagUserText;
    EntityRecord().DimTextRotation = 0.0;
    DimVarBytePut(kDimVarTextAbove, 2);
    DimVarBytePut(kDimVarFit, 4);
    DimTextBoxSizes(kDimAngular3Point);
    EXPECT_EQ(0, DimTextStateGet().fits);
}

// ---- Lift ----

TEST_F(DimTextTest, LiftByVerticalPlacement) {
    // Gap 0.5 plus half height 0.5 makes the lift 1, while vertical 0 takes the raise 0.75 times
    // the text height 1. For vertical 2 the side word gives the sign and a flipped angular
    // dimension reverses it, so off the side and flipped together lift upwards again.
    struct Case {
        const char* what;
        int v;
        int sideWord, flipped, kind, byAngle;
        double dx, dy;
    } cases[] = {
        {"V 0: the raise times the height", 0, 1, 0, kDimRotated, 0, 0.0, 0.75},
        {"V 1: gap and half height", 1, 1, 0, kDimRotated, 0, 0.0, 1.0},
        {"V 2 on the side", 2, 1, 0, kDimRotated, 0, 0.0, 1.0},
        {"V 2 off the side", 2, 0, 0, kDimRotated, 0, 0.0, -1.0},
        {"V 2 angular flipped", 2, 1, 1, kDimAngular3Point, 0, 0.0, -1.0},
        {"V 2 angular flipped off the side", 2, 0, 1, kDimAngular2Line, 0, 0.0, 1.0},
        {"V 3", 3, 1, 0, kDimRotated, 0, 0.0, 1.0},
        {"V 1 by the angle", 1, 1, 0, kDimRotated, 1, -1.0, 0.0},
        {"V 4 is no setting", 4, 1, 0, kDimRotated, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeasuredBox();
        DimTextState& s = DimTextStateGet();
        DimTextObjectsRelease();
        // Set by hand so that the lift is tested on its own, without the fit decisions of
        // DimTextBoxSizes.
        s.fits = 1;
        s.rotated = 0;
        EntityRecord().DimensionFlags = static_cast<std::int16_t>(c.kind);
        DimVarBytePut(kDimVarTextAbove, c.v);
        DimVarRealPut(kDimVarTextRaise, 0.75);
        // This word is 1 on the side and 0 off it; it is separate from textSide in the work, which
        // uses 1 and -1.
        DimTextSideWord() = c.sideWord;
        DimAngleFlipped() = static_cast<std::int16_t>(c.flipped);
        Point3 p(2.0, 3.0, 7.0);
        // With the second argument set the lift is turned a further quarter turn: (0, 1) becomes
        // (-1, 0).
        DimTextLift(&p, c.byAngle);
        EXPECT_NEAR(2.0 + c.dx, p.x, 1e-12);
        EXPECT_NEAR(3.0 + c.dy, p.y, 1e-12);
        EXPECT_EQ(7.0, p.z);
    }
    // Not fitting and no raise: no move; a rotated text across a sloped line: no move.
    MeasuredBox();
    DimTextStateGet().fits = 0;
    DimVarBytePut(kDimVarTextAbove, 1);
    DimVarRealPut(kDimVarTextRaise, 0.0);
    Point3 p(1.0, 1.0, 0.0);
    DimTextLift(&p, 0);
    EXPECT_EQ(1.0, p.y);
    DimVarRealPut(kDimVarTextRaise, 0.5);
    DimTextStateGet().rotated = 1;
    // The point is still (1, 1) after this call, and the next check builds on that. The text is
    // rotated and does not fit, so even the raise of 0.5 does not move it.
    DimWork().lineAngle = 0.4;
    DimTextLift(&p, 0);
    EXPECT_EQ(1.0, p.y);
    // A rotated text following the dimension's side lifts square to the line: R - L + alpha.
    DimTextStateGet().fits = 1;
    // A rotated text is lifted by across instead of gap plus half height. With 2.0 and a line
    // angle of 0.4 the point goes from (1, 1) to about (1.78, 2.84).
    DimTextStateGet().across = 2.0;
    DimTextLift(&p, 0);
    EXPECT_NEAR(1.0 + 2.0 * std::cos(-0.4 + QuarterTurn), p.x, 1e-12);
    EXPECT_NEAR(1.0 + 2.0 * std::sin(-0.4 + QuarterTurn), p.y, 1e-12);
}

// ---- Place ----

TEST_F(DimTextTest, PlaceGivesAttachmentCodesAndFrames) {
    struct Case {
        const char* what;
        std::string user;
        int variant;
        double gap;
        int suppress;  // one frame-suppressing flag
        // The variant 0, 1 or 2 is added to the code of the left column: 4 for a single object, 7
        // for the main and 1 for the second of a pair. In a pair the main text hangs by its bottom
        // edge and the second by its top edge, so they grow away from the text point.
        int codes[2];  // main, second
        int frameLines;
    } cases[] = {
        {"one object", "", 1, 0.5, 0, {5, 0}, 0},
        {"one object, left", "", 0, 0.5, 0, {4, 0}, 0},
        {"one object, right", "", 2, 0.5, 0, {6, 0}, 0},
        {"another variant counts as 1", "", 7, 0.5, 0, {5, 0}, 0},
        {"two objects", "<>\\Xlow", 1, 0.5, 0, {8, 2}, 0},
        {"two objects, left", "<>\\Xlow", 0, 0.5, 0, {7, 1}, 0},
        {"two objects, right", "<>\\Xlow", 2, 0.5, 0, {9, 3}, 0},
        {"a negative gap frames", "", 1, -0.5, 0, {5, 0}, 4},
        {"a suppressed frame", "", 1, -0.5, 1, {5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pieces.clear();
        DimVarRealPut(kDimVarTextGap, c.gap);
        // The tolerance flag stands for the frame-suppressing settings here: with it on, the
        // negative gap no longer draws the four sides.
        DimVarBytePut(kDimVarTolerances, c.suppress);
        DimTextOverride() = c.user;
        // The order is fixed: the box is worked out from the sizes the build measured, and the
        // emit releases the text objects, so each case has to build again.
        DimTextBuild(kDimTextKindLinear, 10.0);
        DimTextBoxSizes(0);
        DimTextPieceEmit(Point3(5.0, 5.0, 0.0), c.variant);
        const std::vector<Piece> texts = Texts();
        // Must stop the test on failure, since the list is indexed below.
        ASSERT_EQ(c.codes[1] ? 2u : 1u, texts.size());
        EXPECT_EQ(c.codes[0], texts[0].attachment);
        EXPECT_EQ(c.frameLines, Lines());
        if (c.codes[1]) {
            EXPECT_EQ(c.codes[1], texts[1].attachment);
            EXPECT_EQ("low", texts[1].text);
            // g above and g below the text point, no lift.
            EXPECT_NEAR(5.5, texts[0].p1.y, 1e-12);
            EXPECT_NEAR(4.5, texts[1].p1.y, 1e-12);
        } else {
            EXPECT_NEAR(5.0, texts[0].p1.y, 1e-12);
        }
        EXPECT_NEAR(5.0, texts[0].p1.x, 1e-12);
        EXPECT_EQ(nullptr, DimTextStateGet().main) << "the objects went with the picture";
    }
    // The last case left the flag at 1.
    DimVarBytePut(kDimVarTolerances, 0);
    // A text following an aligned line at 30 degrees runs along it; a lift by the box moves it square to it.
    g_pieces.clear();
    DimVarRealPut(kDimVarTextGap, 0.5);
    DimVarBytePut(kDimVarTextAbove, 1);
    DimTextOverride().clear();
    EntityRecord().DimensionFlags = kDimAligned;
    // Line angles carry the opposite sign of the drawn direction: -30 degrees here gives a text
    // running at +30. The rotation set on the next line has to agree with it.
    DimWork().lineAngle = -HalfTurn / 6.0;
    DimRotationSet(DimWork().lineAngle);
    DimTextBuild(kDimTextKindLinear, 10.0);
    DimTextBoxSizes(kDimAligned);
    ASSERT_EQ(0, DimTextStateGet().rotated);
    DimTextPieceEmit(Point3(0.0, 0.0, 0.0), 1);
    const std::vector<Piece> texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_NEAR(std::cos(HalfTurn / 6.0), texts[0].direction.x, 1e-12);
    EXPECT_NEAR(std::sin(HalfTurn / 6.0), texts[0].direction.y, 1e-12);
    // Read after the emit, which releases the objects but leaves the measured numbers in the
    // state. The lift points along 30 + 90 = 120 degrees.
    const double lift = 0.5 + DimTextStateGet().halfHeight;
    EXPECT_NEAR(lift * std::cos(HalfTurn / 6.0 + QuarterTurn), texts[0].p1.x, 1e-9);
    EXPECT_NEAR(lift * std::sin(HalfTurn / 6.0 + QuarterTurn), texts[0].p1.y, 1e-9);
}

TEST_F(DimTextTest, NoTextPlacesNothing) {
    // The blank override must carry through the build, the box and the emit, with no text object
    // behind it.
    DimTextOverride() = " ";
    DimTextBuild(kDimTextKindLinear, 10.0);
    DimTextBoxSizes(0);
    DimTextPieceEmit(Point3(5.0, 5.0, 0.0), 1);
    EXPECT_TRUE(g_pieces.empty());
}

// ---- Ordinate ----

TEST_F(DimTextTest, OrdinateLeaderWithAndWithoutTheJog) {
    DimVarRealPut(kDimVarExtOffset, 0.25);
    DimVarRealPut(kDimVarArrowSize, 1.0);
    struct Case {
        const char* what;
        Point3 feature, end;
        int count;
        // The first bend lies two units before the leader's end: 10 - 2 = 8, or 0 + 2 = 2 when
        // running left. With the end at 2.5 that would be 0.5, too close to the feature, so it is
        // held at 1.25, one unit past the start offset of 0.25. The level case has no bend and
        // does not read this value.
        double b1x;
    } cases[] = {
        {"level: one segment", {0, 2, 0}, {10, 2, 0}, 1, 0.0},
        {"jogged", {0, 2, 0}, {10, 5, 0}, 3, 8.0},
        {"jogged to the left", {10, 2, 0}, {0, 5, 0}, 3, 2.0},
        {"jog clamped near the feature", {0, 2, 0}, {2.5, 5, 0}, 3, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pieces.clear();
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = kDimOrdinate;
        r.P5 = c.feature;
        r.P6 = c.end;
        r.P8 = Point3(0, 0, 0);
        DimTextOverride().clear();
        OrdinateDimGeometry();
        const DimOrdinateLeader& leader = DimOrdinateLeaderLast();
        // The count is of segments, so the points run from 0 to count inclusive. It must hold
        // before they are indexed.
        ASSERT_EQ(c.count, leader.count);
        const double s = c.end.x > c.feature.x ? 1.0 : -1.0;
        const DimTextState& t = DimTextStateGet();
        // The text is the same in all four cases because the measured value comes from the feature
        // at y = 2 and the origin, not from the leader's end.
        EXPECT_EQ(DimTextValueFormat(kDimTextKindOrdinate, 2.0), t.mainText) << "|dy| of feature and origin";
        EXPECT_NEAR(c.feature.x + 0.25 * s, leader.points[0].x, 1e-12);
        EXPECT_NEAR(c.end.x + s * (0.5 + t.width), leader.points[c.count].x, 1e-12);
        EXPECT_EQ(c.count, Lines());
        if (c.count == 3) {
            EXPECT_NEAR(c.b1x, leader.points[1].x, 1e-12);
            EXPECT_EQ(c.feature.y, leader.points[1].y);
            EXPECT_NEAR(c.end.x - s, leader.points[2].x, 1e-12);
            EXPECT_EQ(c.end.y, leader.points[2].y);
        }
        const std::vector<Piece> texts = Texts();
        ASSERT_EQ(1u, texts.size());
        EXPECT_NEAR(c.end.x + t.width * s * kDimOrdinateTextFactor, texts[0].p1.x, 1e-9);
        // The geometry also writes the text's position back into the record.
        EXPECT_NEAR(c.end.x + t.width * s * kDimOrdinateTextFactor, EntityRecord().TextMidpoint.x, 1e-9);
    }
    // Along x (flag 0x40): |dx|.
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = kDimOrdinate | kDimFlagOrdinateX;
    r.P5 = Point3(3, 1, 0);
    // Feature and leader end coincide, a leader without length. The text must still be built, and
    // the value 3 depends on feature and origin alone.
    r.P6 = Point3(3, 1, 0);
    r.P8 = Point3(0, 0, 0);
    OrdinateDimGeometry();
    EXPECT_EQ(DimTextValueFormat(kDimTextKindOrdinate, 3.0), DimTextStateGet().mainText);
}

// ---- Radius ----

TEST_F(DimTextTest, RadiusLineFitAndCentreMarks) {
    struct Case {
        const char* what;
        double radius;
        double centreSize;
        int side;        // the text side the fit gives
        int markLines;   // the centre mark's lines
    } cases[] = {
        {"inside: no marks", 20.0, 0.5, 1, 0},
        {"outside: marks", 2.0, 0.5, -1, 2},
        {"outside, no mark size", 2.0, 0.0, -1, 0},
        {"outside, centre lines", 2.0, -0.5, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pieces.clear();
        DimWork().lineAngle = 0.0;
        DimRotationSet(0.0);
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = kDimRadius;
        // The chord point and the centre are set the radius apart on the x axis, which makes the
        // measured value equal to the radius.
        r.P7 = Point3(c.radius, 0, 0);
        r.P8 = Point3(0, 0, 0);
        DimVarRealPut(kDimVarCentreSize, c.centreSize);
        DimTextOverride().clear();
        DimRadGeometry();
        EXPECT_EQ(c.side, DimWork().textSide);
        EXPECT_DOUBLE_EQ(c.radius, DimWork().measuredValue);
        int marks = 0;
        // With line angle 0 the dimension line runs along the x axis and could be mistaken for a
        // horizontal mark. Counting the vertical lines through the centre avoids that, so half of
        // markLines is expected: 1 of 2 for a plain cross, 3 of 6 with centre lines.
        for (const Piece& p : g_pieces)
            if (p.type == kTypeCodeLine && (std::fabs(p.p1.x) < 1e-9 && std::fabs(p.p2.x) < 1e-9)) ++marks;
        EXPECT_EQ(c.markLines / 2, marks) << "the vertical lines through the centre";
        int arrows = 0;
        for (const Piece& p : g_pieces) arrows += p.type == kTypeCodeSolid ? 1 : 0;
        EXPECT_EQ(1, arrows) << "one arrow, at the chord point";
        EXPECT_EQ(1u, Texts().size());
    }
    // The marks are drawn unturned and the rotation is put back.
    g_pieces.clear();
    DimWork().lineAngle = 0.5;
    DimRotationSet(0.5);
    // The radius flag is still set from the loop above; only the points, mark size and angle
    // change.
    LegacyEntityRecord& r = EntityRecord();
    r.P7 = Point3(2.0, 0, 0);
    r.P8 = Point3(0, 0, 0);
    DimVarRealPut(kDimVarCentreSize, 0.5);
    DimRadGeometry();
    // The rotation is read back by turning the unit vector (1, 0): it comes out as (cos 0.5, sin
    // 0.5) only if the angle was restored after the marks.
    double x = 1.0;
    double y = 0.0;
    DimRotateForward(&x, &y);
    EXPECT_NEAR(std::cos(0.5), x, 1e-12);
    EXPECT_NEAR(std::sin(0.5), y, 1e-12);
    bool level = false;
    // Looks for the horizontal stroke from (-0.5, 0) to (0.5, 0) in that order of ends. Had the
    // marks been turned by 0.5, neither end would have y = 0.
    for (const Piece& p : g_pieces)
        if (p.type == kTypeCodeLine && std::fabs(p.p1.y) < 1e-12 && std::fabs(p.p2.y) < 1e-12 &&
            std::fabs(p.p1.x + 0.5) < 1e-12 && std::fabs(p.p2.x - 0.5) < 1e-12)
            level = true;
    EXPECT_TRUE(level) << "the mark's cross lies along the axes";
}

TEST_F(DimTextTest, WorkPointsResetTakesTheFirstTwoPoints) {
    // Six different coordinates, so that a swapped point or axis shows up in the two checks.
    EntityRecord().P5 = Point3(1, 2, 3);
    EntityRecord().P6 = Point3(4, 5, 6);
    DimWorkPointsReset();
    EXPECT_EQ(3.0, DimWork().savedPoints[0].z);
    EXPECT_EQ(4.0, DimWork().savedPoints[1].x);
}

// ---- Prompt ----

TEST_F(DimTextTest, ADialogSettingWithoutDialogLeavesTheText) {
    // The setting asks for a dialog, and the session has none to show. The prompt then returns 3
    // and leaves the record's text as it was.
    g_dialogSetting = "1";
    SettingLookupSet(&Settings);
    StrDupInto("kept", &EntityRecord().DimensionText);
    EXPECT_EQ(3, DimTextPrompt(kDimTextKindLinear, 10.0, 0));
    EXPECT_STREQ("kept", EntityRecord().DimensionText);
    g_dialogSetting = nullptr;
}

// ---- Through the command loop ----

// The formatted texts of every dimension's picture block, by dimension, in drawing order.
std::vector<std::vector<std::string>> DimensionTexts() {
    // The block numbers are collected first, because loading the pictures' entities below replaces
    // the shared current record that this walk depends on.
    std::vector<int> blocks;
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeDimension) blocks.push_back(EntityRecord().BlockIndex);
    IgnoreResult(CurrentObjectRelease());
    std::vector<std::vector<std::string>> out;
    for (const int block : blocks) {
        std::vector<std::string> texts;
        ObjectId id = kNullObjectId;
        ObjectIdFromIndex(&id, block, kLegacyKindBlock, CurrentDatabaseWrapper());
        ApiObject* owner = nullptr;
        std::vector<ObjectId> ids;
        // A dimension without a block, or one whose block does not load, still gets an empty entry
        // in the result, so positions in the list keep matching the dimensions.
        if (block >= 0 && ObjectLoad(ObjectIdToNode(id), &owner) == kStatusOk && owner) {
            if (const EntityContainer* list = ObjectImpl(owner)->EntityList()) {
                EntityReader reader{};
                EntityReaderStart(&reader, list);
                // Walks the ids to the end before loading any entity, so the load loop below does
                // not interfere with the reader.
                for (ObjectId e = EntityReaderStep(&reader, list, 0, 1); e;
                     e = EntityReaderStep(&reader, list, 0, 1))
                    ids.push_back(e);
            }
        }
        for (const ObjectId e : ids) {
            if (EntityLoadById(e) != 0) continue;
            const LegacyEntityRecord& r = EntityRecord();
            if (r.TypeCode != kTypeCodeObjectEntity || !r.CurrentObject) continue;
            // Lines, arrows and other entities of the picture are passed over, so an empty list
            // means a picture without formatted text.
            if (auto* text = KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject)))
                texts.push_back(ApiMTextGetContents(text) ? ApiMTextGetContents(text) : "");
        }
        IgnoreResult(CurrentObjectRelease());
        out.push_back(texts);
    }
    return out;
}

class DimTextSessionTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        // These settings outlive a session, so they are put to known values before the dimension
        // commands are installed.
        CommandLookupOptionsGet().exactNames = 0;
        DimStyleConfirmSetting() = 0;
        DimModeReset();
        DimCreateCommandsInstall();
    }
};

// Linear, radius and ordinate dimensions answer the text prompt ("<>" with a suffix, alternate units, a
// plain Enter, a single blank); the drawing saved and reopened holds their formatted texts.
TEST_F(DimTextSessionTest, PromptedTextsSurviveSaveAndReopen) {
    const std::string plan = MakeDrawing("plan", [] {
        DimStyleTableCheck();
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    // A lone blank before the newline is an answer of its own, while an empty line accepts the
    // measured value. The alternate units are switched on after the first three dimensions, so
    // those stay without an alternate part. The ordinate leader goes from (3,4) straight up to
    // (3,9), which makes it measure x = 3.
    Run(plan, Script("CIRCLE\n50,0\n5\n"
                     "DIMMODE\nRAD\nL\nR<>\n\n"
                     "HOR\n0,0\n10,0\n5,5\n<> mm\n"
                     "ORD\n3,4\n3,9\n\n"
                     "DVALTUNITS\n1\nDVALTFACTOR\n2\nDVALTDIGITS\n1\n"
                     "HOR\n0,20\n20,20\n10,25\n<> []\n"
                     "HOR\n0,40\n20,40\n10,45\n \n"
                     "EXIT\nEND\n"));
    // Kept now because the second run produces output of its own.
    const std::string made = Output();
    EXPECT_NE(std::string::npos, made.find("Dimension text <10")) << made;
    std::vector<std::vector<std::string>> texts;
    // The second run shares the process with the first, so the loop's state has to be reset before
    // it starts.
    SessionLoopReset();
    // Reads the texts from inside the STATUS command, while the reopened drawing is current. The
    // result is captured by reference so that it outlasts the session.
    Probe(kCmdStatus, [&](const char*) {
        texts = DimensionTexts();
        return kCommandDone;
    });
    Run(plan, Script("STATUS\nQUIT\n", "again"));
    // The entries follow drawing order, and the circle is left out because it is no dimension:
    // radius, linear, ordinate, alternate units, no text.
    ASSERT_EQ(5u, texts.size()) << made << Output();
    const std::string ten = DimTextValueFormat(kDimTextKindLinear, 10.0);
    const std::string twenty = DimTextValueFormat(kDimTextKindLinear, 20.0);
    ASSERT_EQ(1u, texts[0].size()) << made;
    EXPECT_EQ("R" + DimTextValueFormat(kDimTextKindRadius, 5.0), texts[0][0]);
    ASSERT_EQ(1u, texts[1].size());
    EXPECT_EQ(ten + " mm", texts[1][0]);
    ASSERT_EQ(1u, texts[2].size());
    EXPECT_EQ(DimTextValueFormat(kDimTextKindOrdinate, 3.0), texts[2][0]) << "a vertical leader: along x";
    ASSERT_EQ(1u, texts[3].size());
    // 20 times the alternate factor 2 is 40, with one decimal. The explicit "[]" in the answer is
    // why no brackets appear.
    EXPECT_EQ(twenty + " 40.0", texts[3][0]) << "the alternate value";
    // The dimension itself is still in the list, as the count of five shows; only its picture has
    // no text.
    EXPECT_TRUE(texts[4].empty()) << "one blank: no text";
}

}  // namespace dim_text_test
}  // namespace drafter
