// The entity preparation helpers: the text alignment table (justifications, backwards, upside down,
// negative width, vertical style, aligned and fit against both points), prompt composition, the rotation
// by a cosine and sine pair, the elevation carry of 2-D polylines and the record's preparation.
#include "commands/common/entity_prep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "database/tables/header_vars.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "editing/current_entity.h"

namespace drafter {
namespace entity_prep_test {

// Fixed metrics: every text is 2 x its height long (see Extents for mirrored text), from a quarter of the height below the baseline to
// the height above it; the descent is a quarter.
int g_vertical = 0;
int g_loads = 0;
int g_measures = 0;
// Text drawn mirrored once (backwards, or a negative width factor) measures from -2 x height to 0.
void Extents(const char*, double height, double box[4]) {
    ++g_measures;
    const LegacyEntityRecord& r = EntityRecord();
    const bool mirrored = ((r.TextGenFlags & kTextBackwards) != 0) != (r.WidthFactor < 0.0);
    box[0] = mirrored ? -2.0 * height : 0.0;
    box[1] = -0.25 * height;
    box[2] = mirrored ? 0.0 : 2.0 * height;
    box[3] = height;
}
void Load() {
    ++g_loads;
}
double Descent() {
    return 0.25;
}
int Vertical() {
    return g_vertical;
}
const TextAlignMetrics kMetrics = {&Extents, &Load, &Descent, &Vertical};

struct AlignCase {
    const char* name;
    std::int16_t h, v, flags;
    int vertical;
    double widthFactor;
    double insert[2], align[2];
    // Expected: the insertion point, rotation, height, width factor.
    double x, y, rotation, height, width;
};

TEST(TextAlignPoints, JustificationsMirroringAndStyles) {
    const double q = M_PI / 2;
    const AlignCase cases[] = {
        {"left baseline: the alignment point is zeroed", 0, 0, 0, 0, 1, {3, 4}, {7, 8}, 3, 4, 0, 1, 1},
        {"centre", 1, 0, 0, 0, 1, {0, 0}, {10, 5}, 9, 5, 0, 1, 1},
        {"right", 2, 0, 0, 0, 1, {0, 0}, {10, 5}, 8, 5, 0, 1, 1},
        {"middle: half the y extents", 4, 0, 0, 0, 1, {0, 0}, {10, 5}, 9, 4.625, 0, 1, 1},
        {"left bottom: the descent", 0, 1, 0, 0, 1, {0, 0}, {10, 5}, 10, 5.25, 0, 1, 1},
        {"left middle", 0, 2, 0, 0, 1, {0, 0}, {10, 5}, 10, 4.5, 0, 1, 1},
        {"left top", 0, 3, 0, 0, 1, {0, 0}, {10, 5}, 10, 4, 0, 1, 1},
        {"right top backwards: x extents swap", 2, 3, 2, 0, 1, {0, 0}, {10, 5}, 12, 4, 0, 1, 1},
        {"right, negative width: x extents swap", 2, 0, 0, 0, -1, {0, 0}, {10, 5}, 12, 5, 0, 1, -1},
        {"right backwards with negative width: no swap", 2, 0, 2, 0, -1, {0, 0}, {10, 5}, 8, 5, 0, 1, -1},
        {"centre top upside down: the offset turns", 1, 3, 4, 0, 1, {0, 0}, {10, 5}, 9, 6, 0, 1, 1},
        {"aligned: unit height, then scaled to the points", 3, 0, 0, 0, 1, {0, 0}, {4, 0}, 0, 0, 0, 2, 1},
        {"aligned backwards: half a turn", 3, 0, 2, 0, 1, {0, 0}, {4, 0}, 0, 0, M_PI, 2, 1},
        {"fit: the width factor scales", 5, 0, 0, 0, 1, {0, 0}, {0, 4}, 0, 0, q, 1, 2},
        {"fit with coincident points keeps its width", 5, 0, 0, 0, 1, {1, 1}, {1, 1}, 1, 1, 0, 1, 1},
        {"aligned with coincident points keeps its height", 3, 0, 0, 0, 1, {1, 1}, {1, 1}, 1, 1, 0, 1, 1},
        // Vertical style: min x <-> max y, max x <-> min y; no vertical offset; along the quarter turn.
        {"vertical right", 2, 0, 0, 1, 1, {0, 0}, {10, 5}, 10, 5.25, 0, 1, 1},
        {"vertical centre", 1, 0, 0, 1, 1, {0, 0}, {10, 5}, 10, 4.625, 0, 1, 1},
        // Vertical fit: max x is the old min y (-0.25), so the width factor scales by 4 / 0.25.
        {"vertical fit: the quarter turn on the points' angle", 5, 0, 0, 1, 1, {0, 0}, {4, 0}, 0, 0, q, 1, 16},
    };
    for (const AlignCase& k : cases) {
        SCOPED_TRACE(k.name);
        g_vertical = k.vertical;
        LegacyEntityRecord& r = EntityRecord();
        r.TypeCode = kTypeCodeText;
        r.HorizontalAlign = k.h;
        r.VerticalAlign = k.v;
        r.TextGenFlags = k.flags;
        r.WidthFactor = k.widthFactor;
        r.TextHeight = 1.0;
        r.Rotation = 0.0;
        r.TextPoint = Point3(k.insert[0], k.insert[1], 0);
        r.AlignPoint = Point3(k.align[0], k.align[1], 0);
        TextAlignPointsWith("ABCD", kMetrics);
        EXPECT_NEAR(r.TextPoint.x, k.x, 1e-9);
        EXPECT_NEAR(r.TextPoint.y, k.y, 1e-9);
        EXPECT_NEAR(r.Rotation, k.rotation, 1e-9);
        EXPECT_NEAR(r.TextHeight, k.height, 1e-9);
        EXPECT_NEAR(r.WidthFactor, k.width, 1e-9);
        if (k.h == 0 && k.v == 0) {
            EXPECT_EQ(r.AlignPoint.x, 0.0);
            EXPECT_EQ(r.AlignPoint.y, 0.0);
        }
    }
    g_vertical = 0;
}

// Left bottom measures nothing and loads the fonts; centre measures.
TEST(TextAlignPoints, BottomLeftLoadsTheFontsWithoutMeasuring) {
    LegacyEntityRecord& r = EntityRecord();
    r.HorizontalAlign = 0;
    r.VerticalAlign = 1;
    r.TextGenFlags = 0;
    r.WidthFactor = 1.0;
    r.TextHeight = 2.0;
    g_measures = g_loads = 0;
    TextAlignPointsWith("A", kMetrics);
    EXPECT_EQ(g_measures, 0);
    EXPECT_GE(g_loads, 1);
    r.HorizontalAlign = 1;
    g_measures = 0;
    TextAlignPointsWith("A", kMetrics);
    EXPECT_EQ(g_measures, 1);
}

TEST(PromptTextCompose, DefaultBetweenTheDelimitersAndTheClosing) {
    PromptTextCompose("Radius", "2.5");
    EXPECT_STREQ(PromptBuffer(), "Radius <2.5>: ");
    PromptTextCompose("Radius", "");
    EXPECT_STREQ(PromptBuffer(), "Radius: ");
    PromptTextCompose("Radius", nullptr);
    EXPECT_STREQ(PromptBuffer(), "Radius: ");
    int flags = 0x11;
    PromptTextComposeFormatted("Corner", 1, "%g,%g", 1.5, 2.0, &flags);
    EXPECT_STREQ(PromptBuffer(), "Corner <1.5,2>: ");
    EXPECT_EQ(flags, 0x15);
    PromptTextComposeFormatted("Corner", 0, "%g,%g", 1.5, 2.0, &flags);
    EXPECT_STREQ(PromptBuffer(), "Corner: ");
    EXPECT_EQ(flags, 0x11);
}

TEST(Rotate2DByCosSin, QuarterTurnAndGeneralAngle) {
    double v[2] = {1, 0};
    const double quarter[2] = {0, 1};
    Rotate2DByCosSin(quarter, v);
    EXPECT_NEAR(v[0], 0, 1e-15);
    EXPECT_NEAR(v[1], 1, 1e-15);
    double w[2] = {2, 1};
    const double a = 0.3;
    const double cs[2] = {std::cos(a), std::sin(a)};
    Rotate2DByCosSin(cs, w);
    EXPECT_NEAR(w[0], 2 * std::cos(a) - std::sin(a), 1e-15);
    EXPECT_NEAR(w[1], std::cos(a) + 2 * std::sin(a), 1e-15);
}

TEST(PolylineElevationCarry, A2DPolylineGivesItsVerticesItsElevation) {
    struct Case {
        std::int16_t flags;
        double vertexElevation;
    } const cases[] = {{0, 3.0}, {1, 3.0}, {8, 0.5}, {16, 0.5}, {64, 0.5}};
    for (const Case& k : cases) {
        LegacyEntityRecord& r = EntityRecord();
        r.TypeCode = 19;
        r.PolylineFlags = k.flags;
        r.Elevation = 3.0;
        PolylineElevationCarry();
        r.TypeCode = 20;
        r.Elevation = 0.5;
        PolylineElevationCarry();
        EXPECT_DOUBLE_EQ(r.Elevation, k.vertexElevation) << k.flags;
    }
}

TEST(EntityNewOfType, ClearsTheRecordAndTakesTheCurrentSettings) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    LegacyEntityRecord& r = EntityRecord();
    r.Radius = 9.0;
    r.P1 = Point3(1, 2, 3);
    r.TextGenFlags = 6;
    EntityNewOfType(kTypeCodeCircle);
    EXPECT_EQ(r.TypeCode, kTypeCodeCircle);
    EXPECT_EQ(r.Radius, 0.0);
    EXPECT_EQ(r.P1.x, 0.0);
    EXPECT_EQ(r.TextGenFlags, 0);
    EXPECT_DOUBLE_EQ(r.Normal[2], 1.0);
    if (copy) {
        EXPECT_EQ(r.Color, static_cast<std::int16_t>(copy->values[kHeaderPosColor]));
        EXPECT_EQ(r.LayerIndex, static_cast<std::int16_t>(copy->values[kHeaderPosCurrentIds]));
    } else {
        EXPECT_EQ(r.Color, 256);
    }
    EntityNewOfTypeRaw(17);
    EXPECT_EQ(r.TypeCode, 17);
}

TEST(OptionLetterLocal, OtherLettersPassUnchanged) {
    EXPECT_EQ(OptionLetterLocal('X'), 'X');
    EXPECT_EQ(OptionLetterLocal('a'), 'a');
}

// The pick marker: two lines through the pick in colour 7 and mode 0x200, clipped to the current viewport's
// rectangle on the screen, none for a pick outside it or with the setting off. The viewport is 200 by 150
// screen pixels placed at (100, 50) on the screen; picks are in its own pixels, and a driver of the test's
// own records the lines that reach it in screen pixels.
struct DrawnLine {
    int x1, y1, x2, y2, colour, flags;
};
std::vector<DrawnLine> g_lines;
void RecordVector(int x1, int y1, int x2, int y2, int colour, int, int, int flags) {
    g_lines.push_back({x1, y1, x2, y2, colour, flags});
}

TEST(PickMarkDraw, DrawsInsideTheViewportOnlyClippedToIt) {
    auto v = std::make_unique<Viewport>();
    *v = Viewport{};
    v->pixelX0 = 100;
    v->pixelY0 = 50;
    v->pixelX1 = 299;
    v->pixelY1 = 199;
    v->screenWidth = 200;
    v->screenHeight = 150;
    v->number = 1;
    Viewport* const savedViewport = CurrentViewport;
    const DisplayDriverOps savedDriver = DisplayDriver();
    DisplayDriverOps driver = savedDriver;
    driver.vector = &RecordVector;
    const std::int16_t savedColour = DrawColour;
    const int savedSetting = PickMarkerSetting();
    const struct Case {
        const char* name;
        int setting, x, y;
        double screenPerVirtual;  // with a pixel extent of 400 virtual pixels each way
        std::vector<DrawnLine> lines;
    } cases[] = {
        {"setting off", 0, 50, 50, 0.5, {}},
        {"inside: across the whole viewport", 1, 50, 50, 0.5,
         {{100, 100, 299, 100, 7, 0x200}, {150, 50, 150, 199, 7, 0x200}}},
        {"on the corner", 1, 0, 0, 0.5, {{100, 50, 299, 50, 7, 0x200}, {100, 50, 100, 199, 7, 0x200}}},
        {"on the far corner", 1, 199, 149, 0.5,
         {{100, 199, 299, 199, 7, 0x200}, {299, 50, 299, 199, 7, 0x200}}},
        {"a small scale: lines of half-length 8", 1, 50, 50, 0.01,
         {{142, 100, 158, 100, 7, 0x200}, {150, 92, 150, 108, 7, 0x200}}},
        {"left of the viewport", 1, -1, 50, 0.5, {}},
        {"right of the viewport", 1, 200, 50, 0.5, {}},
        {"below the viewport", 1, 50, -1, 0.5, {}},
        {"above the viewport", 1, 50, 150, 0.5, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        v->pixelExtentX = v->pixelExtentY = 400;
        v->screenPerVirtualX = v->screenPerVirtualY = k.screenPerVirtual;
        CurrentViewport = v.get();
        DisplayDriverBind(&driver);
        DrawColour = 3;
        PickMarkerSetting() = k.setting;
        g_lines.clear();
        PickMarkDraw(k.x, k.y);
        EXPECT_EQ(DrawColour, 3) << "the drawing colour is put back";
        CurrentViewport = savedViewport;
        DisplayDriverBind(&savedDriver);
        ASSERT_EQ(g_lines.size(), k.lines.size());
        for (std::size_t i = 0; i < g_lines.size(); ++i) {
            EXPECT_EQ(g_lines[i].x1, k.lines[i].x1);
            EXPECT_EQ(g_lines[i].y1, k.lines[i].y1);
            EXPECT_EQ(g_lines[i].x2, k.lines[i].x2);
            EXPECT_EQ(g_lines[i].y2, k.lines[i].y2);
            EXPECT_EQ(g_lines[i].colour, k.lines[i].colour);
            EXPECT_EQ(g_lines[i].flags & 0x200, k.lines[i].flags);
        }
    }
    DrawColour = savedColour;
    PickMarkerSetting() = savedSetting;
}

}  // namespace entity_prep_test
}  // namespace drafter
