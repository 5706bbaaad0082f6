// Graphics output classes and data objects: the attribute sinks (screen against capture) with their
// callbacks, view numbering with removals and growth, the regeneration kinds, pixel sizes and the camera,
// the road through both contexts, the text-style setters, LoadFonts' result bits and the measured extents.
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "database/core/fixed_names.h"
#include "display/draw_state.h"
#include "display/fonts/shape_font_file.h"
#include "editing/editing_hooks.h"
#include "entities/shape.h"
#include "entities/tolerance_frame.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/fonts/text_draw.h"
#include "display/viewport_chain.h"
#include "foundation/memory.h"

namespace drafter {
namespace graphics_output_test {

constexpr double kPi = 3.14159265358979323846;

// One call of the attribute callback, held by value so that a whole list of calls can be compared
// with the expected one.
struct AttrCall {
    int kind, layer, colour;
    ObjectId reference;
    bool operator==(const AttrCall& o) const {
        return kind == o.kind && layer == o.layer && colour == o.colour && reference == o.reference;
    }
};
// Global because OutputAttr is a plain function pointer and leaves no room for an object of the
// test's own.
std::vector<AttrCall> g_calls;
void RecordAttr(int kind, int layer, int colour, ObjectId reference) {
    g_calls.push_back({kind, layer, colour, reference});
}

// Made from zeroed memory, with no constructor run, so fields not set here are 0 or null; the
// caller frees it with MemFree. The two pixel sizes differ so that a mix-up of x and y shows.
Viewport* NewViewport() {
    auto* v = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
    ViewportGeometryInit(&v->geometry);
    v->unitsPerPixelX = 0.5;
    v->unitsPerPixelY = 0.25;
    return v;
}

class GraphicsOutputTest : public ::testing::Test {
protected:
    // The code under test works through these globals, so they are copied before a test changes
    // them.
    void SetUp() override {
        savedAttr_ = OutputAttr;
        savedCurrent_ = CurrentViewport;
        savedChain_ = ActiveChainHead;
        savedState_ = EntityDrawState;
        g_calls.clear();
    }
    // The globals are put back before the viewports are freed, so none of them is left pointing at
    // freed memory.
    void TearDown() override {
        OutputAttr = savedAttr_;
        CurrentViewport = savedCurrent_;
        ActiveChainHead = savedChain_;
        EntityDrawState = savedState_;
        for (Viewport* v : made_) MemFree(v);
    }
    // The fixture owns the viewport and frees it in TearDown, so tests link and drop these
    // pointers freely.
    Viewport* Make() {
        made_.push_back(NewViewport());
        return made_.back();
    }

    OutputAttrFn savedAttr_;
    Viewport* savedCurrent_;
    Viewport* savedChain_;
    EntityDrawStateRecord savedState_;
    std::vector<Viewport*> made_;
};

// ---- Attribute sinks ----------------------------------------------------------------------------------

TEST_F(GraphicsOutputTest, ScreenAndCaptureAttributeSinksAgainstTheCallback) {
    // Two values that no row passes in itself, so finding 5 or -3 in a call shows that it came
    // from the draw state.
    EntityDrawState.effectiveColour = 5;
    EntityDrawState.effectiveLayer = -3;
    struct Case {
        const char* what;
        // A plain function pointer, which lambdas without captures convert to; the same call then
        // serves both sinks through their base.
        void (*call)(GraphicsAttributes*);
        std::vector<AttrCall> screenCalls;
        std::int16_t screenColour, screenLayer, captureColour, captureLayer;
    };
    // Colour 0 is replaced by 5 on the screen but kept as 0 by the capture. The callback gets
    // 16-bit values without sign: -2 arrives as 65536 - 2 = 65534, and the unknown layer's -1 as
    // 65535, while the getters still answer -2 and -1. Rows that set no colour show the initial
    // 256.
    const Case cases[] = {
        {"colour 0 is the effective colour", [](GraphicsAttributes* a) { a->SetColour(0); },
         {{30, -3, 5, 0}}, 5, 0, 0, 0},
        {"colour as unsigned 16 bits", [](GraphicsAttributes* a) { a->SetColour(-2); },
         {{30, -3, 65534, 0}}, -2, 0, -2, 0},
        {"unknown layer name", [](GraphicsAttributes* a) { a->SetLayerName("NoSuchLayer"); },
         {{31, 65535, 0, 0}}, 256, -1, 256, -1},
        {"layer index", [](GraphicsAttributes* a) { a->SetLayerIndex(7); }, {{31, 7, 0, 0}}, 256, 7, 256, 7},
        {"marker", [](GraphicsAttributes* a) { EXPECT_EQ(a->SetMarker(9), 0); }, {{32, 0, 0, 9}}, 256, 0, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New sinks for each row, so an attribute the row does not touch shows its initial value
        // and not one left by the row before.
        GraphicsAttributes screen;
        CaptureAttributes capture;
        OutputAttr = &RecordAttr;
        g_calls.clear();
        c.call(&screen);
        EXPECT_EQ(g_calls, c.screenCalls);
        EXPECT_EQ(screen.Colour(), c.screenColour);
        EXPECT_EQ(screen.Layer(), c.screenLayer);
        g_calls.clear();
        c.call(&capture);
        // The capture sink must store the value without telling the callback, although the
        // callback is still set.
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(capture.Colour(), c.captureColour);
        EXPECT_EQ(capture.Layer(), c.captureLayer);
    }
}

TEST_F(GraphicsOutputTest, MarkerWithoutCallbackAndUnknownLinetypeName) {
    // With no callback the marker call must still answer 0 and must not call through the null
    // pointer.
    OutputAttr = nullptr;
    GraphicsAttributes screen;
    EXPECT_EQ(screen.SetMarker(4), 0);
    screen.SetLinetypeIndex(6);
    // A failed look-up answers -1 and leaves the stored index alone; the 6 set just before makes
    // that visible.
    EXPECT_EQ(screen.SetLinetypeName("NoSuchLinetype"), -1);
    EXPECT_EQ(screen.Linetype(), 6);  // left as it was
    screen.SetFillType(2);
    EXPECT_EQ(screen.FillType(), 2);
    CaptureAttributes capture;
    capture.SetLayerId(42);
    EXPECT_EQ(*capture.LayerId(), 42u);
}

// ---- Regeneration kinds and the view -------------------------------------------------------------------

TEST_F(GraphicsOutputTest, ViewKindFromFlagTable) {
    // Flags 0 to 4 give the flag plus one; anything below or above gives 0, with both edges (-1
    // and 5) in the table.
    const int table[][2] = {{-7, 0}, {-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {100, 0}};
    for (const auto& row : table) EXPECT_EQ(ViewKindFromFlag(row[0]), row[1]) << row[0];
}

TEST_F(GraphicsOutputTest, ViewportNumbersSurviveRemovalAndTheListGrows) {
    ViewGraphicsContext context;
    PtrArray& list = context.View()->viewports;
    // A new context already holds the paper view, which stays behind the added viewports and is
    // pushed back by each one.
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0], &OverallPaperView);
    Viewport* a = Make();
    Viewport* b = Make();
    Viewport* c = Make();
    context.ViewportAdded(a);  // inserted at addedCount 0, before the paper view
    context.ViewportAdded(b);
    EXPECT_EQ(list.items[0], a);
    EXPECT_EQ(list.items[1], b);
    EXPECT_EQ(list.items[2], &OverallPaperView);
    // Removal puts a marker in the slot and does not close the gap, so b keeps number 1. The next
    // viewport does not reuse the slot either: c goes to 2 and the paper view moves to 3.
    context.ViewportRemoved(a);
    EXPECT_EQ(context.RemovedCount(), 1);
    EXPECT_EQ(list.items[0], kGraphicsViewRemoved);
    context.ViewportAdded(c);
    CurrentViewport = b;
    EXPECT_EQ(context.View()->ViewportNumber(), 1);
    CurrentViewport = c;
    EXPECT_EQ(context.View()->ViewportNumber(), 2);
    CurrentViewport = a;
    // a is still a valid object, but its slot holds the marker, so the search for it fails.
    EXPECT_EQ(context.View()->ViewportNumber(), -1);
    EXPECT_EQ(context.ViewportLive(0), 0);  // removed
    EXPECT_EQ(context.ViewportLive(1), 1);
    EXPECT_EQ(context.ViewportLive(3), 1);  // the paper view
    // Asking past the end answers 0 and also lengthens the list to take in that index, 9 + 1 = 10
    // items. The second ask then meets an empty slot and must still answer 0.
    EXPECT_EQ(context.ViewportLive(9), 0);
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(context.ViewportLive(9), 0);
    EXPECT_EQ(context.ViewportLive(-1), 0);
}

TEST_F(GraphicsOutputTest, PixelSizeAndCamera) {
    Viewport* v = Make();
    CurrentViewport = v;
    GraphicsView view;
    Point2 size;
    // The viewport is not in perspective yet, so the point has no influence and the size is the
    // units per pixel as they stand.
    view.PixelSize(Point3{1, 2, 3}, &size);
    EXPECT_DOUBLE_EQ(size.x, 0.5);
    EXPECT_DOUBLE_EQ(size.y, 0.25);
    // The direction has length 2 on purpose: the camera must end one unit from the target, at (1,
    // 1, 1), which shows that the direction is normalised first.
    v->viewDirection() = Vector3{0, 0, 2};
    v->viewTarget = Point3{1, 1, 0};
    Point3 camera;
    view.CameraPosition(&camera);  // not perspective: target + unit direction
    EXPECT_DOUBLE_EQ(camera.z, 1.0);
    EXPECT_DOUBLE_EQ(camera.x, 1.0);
    // From here the camera stands at the eye distance along the direction: target z 0 plus 10
    // gives 10.
    v->viewMode = kViewModePerspective;
    v->eyeDistance() = 10.0;
    v->geometry.targetPlaneZ = 4.0;
    EXPECT_EQ(view.IsPerspective(), 1);
    view.CameraPosition(&camera);
    EXPECT_DOUBLE_EQ(camera.z, 10.0);
    // The target is 10 from the camera, the eye distance itself, and gets scale 1 and not 4 / 10;
    // the plane's 4.0 enters at other distances, as in the next case.
    view.PixelSize(Point3{1, 1, 0}, &size);  // exactly at the eye distance: scale 1
    EXPECT_DOUBLE_EQ(size.x, 0.5);
    view.PixelSize(Point3{1, 1, 5}, &size);  // 5 from the camera: 4 / 5
    EXPECT_DOUBLE_EQ(size.x, 0.5 * 0.8);
    EXPECT_DOUBLE_EQ(size.y, 0.25 * 0.8);
    Vector3 up;
    // The exact vector is left open: it is enough that it has length 1 and is at right angles to
    // the view direction.
    view.CameraUp(&up);
    EXPECT_NEAR(Vector3Length(up), 1.0, 1e-12);
    EXPECT_NEAR(Vector3Dot(up, Vector3{0, 0, 1}), 0.0, 1e-12);
    const Vector3 plain = up;
    v->twistAngle = kPi / 2;
    view.CameraUp(&up);
    EXPECT_NEAR(Vector3Dot(up, plain), 0.0, 1e-12);  // turned a quarter about the view direction
    GraphicsContext context;
    // Half the pixel size in x at that point: 0.5 x 0.8 = 0.4, halved to 0.2.
    EXPECT_DOUBLE_EQ(context.Deviation(0, Point3{1, 1, 5}), 0.5 * 0.5 * 0.8);
}

// ---- The road -------------------------------------------------------------------------------------------

struct Visit {
    Viewport* current;
    Viewport* head;
    Viewport* next;
    int fill;
};
std::vector<Visit> g_visits;
// Set by the test: an answer other than 0 says that the world pass drew the whole object, so no
// viewport pass follows.
int g_worldAnswer = 0;
int g_worldFill = 0;
// The context arrives as void*, so the cast must name the class the road passes to this pass; the
// viewport pass below casts to another one.
int WorldDraw(void*, void* context) {
    g_worldFill = static_cast<GraphicsContext*>(context)->Attributes()->FillType();
    return g_worldAnswer;
}
// Also checks that the context and the global agree on the viewport, as drawing code may read
// either.
int ViewportDraw(void*, void* context) {
    auto* c = static_cast<ViewGraphicsContext*>(context);
    g_visits.push_back({CurrentViewport, ActiveChainHead, CurrentViewport->chainNext, c->Attributes()->FillType()});
    EXPECT_EQ(c->viewport, CurrentViewport);
    return 0;
}

TEST_F(GraphicsOutputTest, TheRoadDrawsEachChainedViewportAloneAndEndsAtTheHead) {
    ASSERT_EQ(GraphicsContextsCreate(), 0);
    Viewport* a = Make();
    Viewport* b = Make();
    Viewport* c = Make();
    a->chainNext = b;
    b->chainNext = c;
    // The kinds 0, 2 and 1 lead to outlines, areas, outlines, so the fill must change on the way
    // to b and change back for c.
    a->viewKind = 0;
    b->viewKind = 2;
    c->viewKind = 1;
    ActiveChainHead = a;
    // The current viewport is not the head, which lets the checks tell whether the world pass
    // follows the current one and where the road ends.
    CurrentViewport = b;
    g_visits.clear();
    g_worldAnswer = 1;
    GraphicsObjectDraw(&WorldDraw, &ViewportDraw, nullptr);
    EXPECT_TRUE(g_visits.empty());  // drawn completely by the world pass
    EXPECT_EQ(g_worldFill, kGraphicsFillAreas);  // the current viewport's viewKind 2
    // The current viewport's kind 2 becomes regeneration kind 3, the same plus one as in the flag
    // table.
    EXPECT_EQ(TheGraphicsContext->RegenKind(), 3);
    g_worldAnswer = 0;
    GraphicsObjectDraw(&WorldDraw, &ViewportDraw, nullptr);
    // An assertion that stops the test, because the loop below indexes three visits.
    ASSERT_EQ(g_visits.size(), 3u);
    const Viewport* order[] = {a, b, c};
    const int fills[] = {kGraphicsFillOutlines, kGraphicsFillAreas, kGraphicsFillOutlines};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_visits[i].current, order[i]);
        // During its turn a viewport is the head of the chain and has no next one, so drawing code
        // that walks the chain reaches just that viewport.
        EXPECT_EQ(g_visits[i].head, order[i]);
        EXPECT_EQ(g_visits[i].next, nullptr);
        EXPECT_EQ(g_visits[i].fill, fills[i]);
    }
    // The head is current afterwards, not b, which was current before the call; the links between
    // the three are as they were.
    EXPECT_EQ(CurrentViewport, a);
    EXPECT_EQ(ActiveChainHead, a);
    EXPECT_EQ(a->chainNext, b);
    EXPECT_EQ(b->chainNext, c);
}

// ---- Text-style data ----------------------------------------------------------------------------------

TEST_F(GraphicsOutputTest, TextStyleSettersTakeDefaultsAndRefuseOutOfRange) {
    TextStyleParamsHandle style;
    style.SetHeight(0.0);
    EXPECT_DOUBLE_EQ(style.Height(), kTextStyleDefaultHeight);
    // 3.0 is set in between so that the default found after -1.0 must have been put there by that
    // call and is not left from the first.
    style.SetHeight(3.0);
    style.SetHeight(-1.0);
    EXPECT_DOUBLE_EQ(style.Height(), kTextStyleDefaultHeight);
    style.SetWidthFactor(-1.0);
    EXPECT_DOUBLE_EQ(style.WidthFactor(), 1.0);
    // The width has no lower limit but zero in these cases: a tiny positive factor is kept as it
    // is.
    style.SetWidthFactor(1e-9);
    EXPECT_DOUBLE_EQ(style.WidthFactor(), 1e-9);
    const double deg = kPi / 180.0;
    // Angles near upright are refused and become 0: 90 and -90, and 274, which is the same as -86.
    // 300 is the same as -60 and is accepted, but stored as given and not brought into another
    // range.
    const double obliques[][2] = {{80 * deg, 80 * deg}, {90 * deg, 0.0}, {-90 * deg, 0.0}, {274 * deg, 0.0},
                                  {300 * deg, 300 * deg}, {-30 * deg, -30 * deg}};
    for (const auto& o : obliques) {
        style.SetObliqueAngle(o[0]);
        EXPECT_DOUBLE_EQ(style.ObliqueAngle(), o[1]) << o[0];
    }
    // Unlike height and width, a spacing out of range is ignored and the earlier 2.0 stays; it
    // does not go back to a default.
    style.SetSpacingFactor(2.0);
    style.SetSpacingFactor(5.0);
    EXPECT_DOUBLE_EQ(style.SpacingFactor(), 2.0);
    style.SetSpacingFactor(0.5);
    EXPECT_DOUBLE_EQ(style.SpacingFactor(), 2.0);
    style.SetFontName("a.dff");
    // Null means no change for the font name, so a name once set cannot be taken away like this.
    style.SetFontName(nullptr);
    EXPECT_STREQ(style.FontName(), "a.dff");
    EXPECT_EQ(style.BigFontName(), nullptr);

    // The constructor applies the same checks: -2.0, 0.0, 90 degrees and 5.0 all end as defaults,
    // the spacing as 1.0 because there is no earlier value to keep. The flags are backward, upside
    // down, vertical, above, below.
    TextStyleParamsHandle made("f.dff", nullptr, -2.0, 0.0, 90 * deg, 5.0, 1, 0, 1, 1, 0);
    EXPECT_DOUBLE_EQ(made.Height(), kTextStyleDefaultHeight);
    EXPECT_DOUBLE_EQ(made.WidthFactor(), 1.0);
    EXPECT_DOUBLE_EQ(made.ObliqueAngle(), 0.0);
    EXPECT_DOUBLE_EQ(made.SpacingFactor(), 1.0);
    EXPECT_EQ(made.Backward(), 1);
    EXPECT_EQ(made.Vertical(), 1);
    EXPECT_EQ(made.ExtendAbove(), 1);  // above comes before below
    EXPECT_EQ(made.ExtendBelow(), 0);
}

TEST_F(GraphicsOutputTest, HandlesMakeTheirDataThroughTheFactory) {
    EXPECT_NE(GraphicsFactoryGet(), nullptr);
    EdgeAttributesHandle edges;
    std::int16_t colours[2] = {1, 2};
    // The same pointer comes back, so the array is not copied and has to outlive its use through
    // the handle.
    EXPECT_EQ(edges.SetColours(colours), colours);
    EXPECT_EQ(edges.data->colours, colours);
    EXPECT_EQ(edges.LinetypeNames(), nullptr);
    VertexAttributesHandle vertices;
    EXPECT_EQ(vertices.Orientation(), -1);
    FaceAttributesHandle faces;
    std::int32_t vis[1] = {0};
    EXPECT_EQ(faces.SetVisibility(vis), vis);
    EXPECT_EQ(faces.Visibility(), vis);
}

// A font finder that knows the names in g_known; "bad" answers a failure other than "not found".
std::vector<std::string> g_known;
// Records the names looked up, so a test can show that a style without names asks for nothing.
std::vector<std::string> g_asked;
// Answers 1 for found and -1 for not found; the second argument, the kind, plays no part here.
int FindFont(const char* name, int) {
    g_asked.push_back(name);
    if (std::strcmp(name, "bad.dff") == 0) return -2;
    for (const std::string& k : g_known)
        if (k == name) return 1;
    return -1;
}

TEST_F(GraphicsOutputTest, LoadFontsResultBits) {
    TextStyleServices services;
    services.fontFileFind = &FindFont;
    const TextStyleServices saved = TextStyleServicesSet(services);
    struct Case {
        const char* font;
        const char* big;
        std::vector<std::string> known;
        int bits;
        const char* fontAfter;
        const char* bigAfter;
    };
    // The bits add up: 0x01 done, 0x02 main font failed, 0x04 big font failed, 0x08 and 0x10 main
    // or big name replaced by the standard one. So 0x19 is done with both replaced, and 0x12 a
    // failed main font with the big one replaced, without the done bit. A missing font is
    // replaced, but a missing standard font or another failure is not.
    const Case cases[] = {
        {nullptr, nullptr, {}, 0x01, nullptr, nullptr},
        {"a.dff", nullptr, {"a.dff"}, 0x01, "a.dff", nullptr},
        {"a.dff", nullptr, {}, 0x09, "plain.dff", nullptr},
        {"plain.dff", nullptr, {}, 0x02, "plain.dff", nullptr},
        {"bad.dff", nullptr, {}, 0x02, "bad.dff", nullptr},
        {nullptr, "b.dff", {}, 0x11, nullptr, "plainbig.dff"},
        {nullptr, "plainbig.dff", {}, 0x04, nullptr, "plainbig.dff"},
        {"a.dff", "b.dff", {}, 0x19, "plain.dff", "plainbig.dff"},
        {"plain.dff", "b.dff", {}, 0x12, "plain.dff", "plainbig.dff"},
    };
    for (const Case& c : cases) {
        // A std::string must not be made from a null pointer, so a missing name is shown as "-".
        SCOPED_TRACE(std::string(c.font ? c.font : "-") + " / " + (c.big ? c.big : "-"));
        g_known = c.known;
        g_asked.clear();
        TextStyleParamsHandle style;
        style.SetFontName(c.font);
        style.SetBigFontName(c.big);
        EXPECT_EQ(style.LoadFonts(), c.bits);
        EXPECT_STREQ(style.FontName(), c.fontAfter);
        EXPECT_STREQ(style.BigFontName(), c.bigAfter);
        if (!c.font && !c.big) {
            EXPECT_TRUE(g_asked.empty());
        }
    }
    TextStyleServicesSet(saved);
}

TEST_F(GraphicsOutputTest, LoadFontsSetsTheTextStateAndVerticalNeverClears) {
    TextStyleLoaded.verticalFlag = 0;
    // 0x40 stands for a flag the style does not own; it must survive both loads while backward and
    // upside down are set and cleared.
    TextStyleLoaded.textFlags = 0x40;
    TextStyleParamsHandle style("", "", 2.0, 0.5, 0.1, 2.0, 1, 0, 1, 0, 0);
    EXPECT_EQ(style.LoadFonts(), 0x01);
    EXPECT_EQ(TextStyleLoaded.textFlags, 0x40 | kTextStyleFlagBackward);
    EXPECT_EQ(TextStyleLoaded.verticalFlag, kTextVerticalFlagValue);
    EXPECT_DOUBLE_EQ(TextStyleLoaded.spacingFactor, 2.0);
    EXPECT_DOUBLE_EQ(TextStyleLoaded.height, 2.0);
    EXPECT_DOUBLE_EQ(TextStyleLoaded.widthFactor, 0.5);
    // This style is not vertical, yet the vertical flag set by the first load stays. The backward
    // bit, in contrast, is cleared.
    TextStyleParamsHandle plain("", "", 1.0, 1.0, 0.0, 1.0, 0, 1, 0, 0, 0);
    plain.LoadFonts();
    EXPECT_EQ(TextStyleLoaded.textFlags, 0x40 | kTextStyleFlagUpsideDown);
    EXPECT_EQ(TextStyleLoaded.verticalFlag, kTextVerticalFlagValue);
    // Because the vertical flag is not cleared by a load, the whole state is reset here for the
    // tests that follow.
    TextStyleLoaded = TextStyleLoadedState{};
}

TEST_F(GraphicsOutputTest, SpacingTableOnlyForAFactorInRangeAndNotOne) {
    TextStyleParamsHandle style;
    const struct {
        double factor;
        bool made;
    } cases[] = {{1.0, false}, {2.0, true}, {0.5, false}, {4.0, true}, {4.5, false}, {0.75, true}};
    for (const auto& c : cases) {
        // Called again and again on one handle, with a made table before a refused factor, so the
        // old table must go even when no new one comes.
        style.PrepareSpacing(c.factor, 5);  // a previous table is freed, never lost
        EXPECT_EQ(TextSpacingTable != nullptr, c.made) << c.factor;
        if (TextSpacingTable) {
            // 56 bytes are seven doubles, so index 6 is the last one inside the table.
            EXPECT_EQ(TextSpacingTable[6], 0.0);  // 5 x 8 + 16 bytes, zeroed
        }
    }
    // The last case, 0.75, left a table, so there is one to release.
    style.ReleaseSpacing();
    EXPECT_EQ(TextSpacingTable, nullptr);
}

double g_measured[4];
int g_measureFlags = -1;
double g_measureHeight = 0.0;
// Answers a fixed box and notes the state as it is during the call, since Extents puts the flags
// back before the test can look.
int Measure(const char*, int, int, int, double height, double extents[4]) {
    g_measureFlags = TextStyleLoaded.textFlags;
    g_measureHeight = height;
    EXPECT_EQ(TextStyleMeasuring, 1);
    std::memcpy(extents, g_measured, sizeof g_measured);
    return 1;
}

TEST_F(GraphicsOutputTest, ExtentsOfEmptyAndMeasuredTexts) {
    TextStyleLoaded = TextStyleLoadedState{};
    // Both extend flags are set, so an empty text has no width but still the full fixed height,
    // from depth to top, times the text height of 2.0.
    TextStyleParamsHandle both("", "", 2.0, 1.0, 0.0, 1.0, 0, 0, 0, 1, 1);
    Point2 size = both.Extents("", 0, -1, 0);
    EXPECT_DOUBLE_EQ(size.x, 0.0);
    EXPECT_DOUBLE_EQ(size.y, 2.0 * (kTextStyleFixedHeight - kTextStyleFixedDepth));
    TextStyleParamsHandle none("", "", 2.0, 1.0, 0.0, 1.0, 0, 0, 0, 0, 0);
    size = none.Extents("", 0, -1, 0);
    EXPECT_DOUBLE_EQ(size.y, 0.0);

    TextStyleServices services;
    services.measure = &Measure;
    const TextStyleServices saved = TextStyleServicesSet(services);
    // The box is 3.0 wide and 0.7 + 0.1 = 0.8 high. The text is measured at height 1.0 and scaled
    // by the style's 2.0 afterwards, which gives 6.0 and 1.6.
    const double box[4] = {0.0, -0.1, 3.0, 0.7};
    std::memcpy(g_measured, box, sizeof box);
    // A flag from outside the style; it must be seen by the measure and still be there afterwards.
    TextStyleLoaded.textFlags = 0x20;
    TextStyleParamsHandle backward("", "", 2.0, 1.0, 0.0, 1.0, 1, 1, 0, 0, 0);
    size = backward.Extents("ABC", 0, -1, 0);
    EXPECT_DOUBLE_EQ(size.x, 6.0);
    EXPECT_DOUBLE_EQ(size.y, 1.6);
    EXPECT_EQ(g_measureFlags, 0x20);  // backward and upside down cleared for the measure
    EXPECT_DOUBLE_EQ(g_measureHeight, 1.0);
    EXPECT_EQ(TextStyleLoaded.textFlags, 0x20);  // put back
    EXPECT_EQ(TextStyleMeasuring, 0);
    TextStyleServicesSet(saved);
    TextStyleLoaded = TextStyleLoadedState{};
}


// The program's own font through the application's font files: "ABC" of plain.dff spans x 0..16 and y 0..6
// at height 6 (18 with the closing move), and the width factor narrows it.
int FindThroughFontFiles(const char* name, int kind) {
    char buffer[kTextStateNameMax];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    return FontFileFind(buffer, sizeof buffer, kind, 0) != 0 ? 1 : -1;
}

TEST_F(GraphicsOutputTest, AStyleNamingOurFontMeasuresItsText) {
    // Each record is read by swapping in an empty one and setting it back; this must be done
    // before FontFilesInstall fills them.
    const FontLoaderServices loader = FontLoaderServicesSet(FontLoaderServices{});
    FontLoaderServicesSet(loader);
    const ShapeFontServices shapes = ShapeFontServicesSet(ShapeFontServices{});
    ShapeFontServicesSet(shapes);
    const ToleranceFrameServices frames = ToleranceFrameServicesSet(ToleranceFrameServices{});
    ToleranceFrameServicesSet(frames);
    const EditingAppHooks app = EditingAppHooksGet();
    FontFilesInstall();
    TextStyleServices services;
    services.fontFileFind = &FindThroughFontFiles;
    const TextStyleServices saved = TextStyleServicesSet(services);

    // Height 6.0 equals the font's height above the baseline, so the text has scale 1 and the
    // extents are the font's own units.
    TextStyleParamsHandle style(kStandardFontFileName, nullptr, 6.0, 1.0, 0.0, 1.0, 0, 0, 0, 0, 0);
    EXPECT_EQ(style.LoadFonts(), kLoadFontsDone);
    Point2 size = style.Extents("ABC", 0, -1, 0);
    EXPECT_NEAR(size.x, 16.0, 1e-9);
    EXPECT_NEAR(size.y, 6.0, 1e-9);
    // The second argument asks for the closing move as well, 2 units more than the visible 16.
    size = style.Extents("ABC", 1, -1, 0);
    EXPECT_NEAR(size.x, 18.0, 1e-9);
    size = style.Extents("ABC", 0, 2, 0);  // the first two characters
    EXPECT_NEAR(size.x, 10.0, 1e-9);
    // The new width takes effect without another LoadFonts: 16 x 0.5 = 8.
    style.SetWidthFactor(0.5);
    size = style.Extents("ABC", 0, -1, 0);
    EXPECT_NEAR(size.x, 8.0, 1e-9);
    // A font that is not there takes the standard name and is found by the next load.
    TextStyleParamsHandle missing("no-such-font.dff", nullptr, 1.0, 1.0, 0.0, 1.0, 0, 0, 0, 0, 0);
    // The first load reports the replacement, and the second one finds the standard name already
    // in the style, so the replaced bit is gone.
    EXPECT_EQ(missing.LoadFonts(), kLoadFontsDone | kLoadFontsMainReplaced);
    EXPECT_STREQ(missing.FontName(), kStandardFontFileName);
    EXPECT_EQ(missing.LoadFonts(), kLoadFontsDone);

    TextStyleServicesSet(saved);
    // Released before the loader's services are taken out, so the fonts go by the same services
    // they came with.
    FontsReleaseAll();
    FontLoaderServicesSet(loader);
    ShapeFontServicesSet(shapes);
    ToleranceFrameServicesSet(frames);
    EditingAppHooksInstall(app);
    TextStyleLoaded = TextStyleLoadedState{};
    *TextStyleCurrent() = TextCurrentStyle{};
}

}  // namespace graphics_output_test
}  // namespace drafter
