// Screen geometry sinks through recording hooks of the segment and face output: abort answers and kind 5,
// extents tracking around unbounded lines, line and ray extension (vertical, steep, horizontal, the
// perspective depth cases), collinear three-point forms, arcs through their middle point, meshes with
// per-edge visibility and colours, linetypes, FaceDraw's modes and the eye-coordinate operations.
#include "display/screen_sinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/fonts/font_context.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/graphics/graphics_seams.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/ole_frame.h"
#include "entities/ray.h"
#include "entities/formatted_text/run_metrics.h"
#include "entities/tolerance_frame.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/face_output.h"
#include "foundation/memory.h"
#include "geometry/transform34.h"
#include "geometry/view_geometry.h"

namespace drafter {
namespace screen_sinks_test {

constexpr double kTwoPi = 6.283185307179586;

// One recorded line. The linetype is filled in by WorldLinetyped alone; the other hooks store 0,
// so a nonzero value shows that the linetyped route was taken.
struct Seg {
    Point3 a, b;
    int linetype;
};
std::vector<Seg> g_world;  // entity-coordinate segments of the segment hooks
std::vector<Seg> g_eye;    // eye segments drawn clipped / directly
std::vector<Seg> g_eyeDirect;
std::vector<Seg> g_extents;
std::vector<std::vector<Point3>> g_faces;  // filled faces of the face routines
// Last ExtentsTracking value seen by EyeClipped. It starts at -1, so a test can tell "no clipped
// vector drawn yet" from tracking off (0) or on (1).
int g_trackingSeen = -1;
std::vector<int> g_attrKinds;

void WorldSeg(const Point3* a, const Point3* b) {
    g_world.push_back({*a, *b, 0});
}
// Ignores the passed index and asks for the effective linetype at the moment of drawing. That
// value is set only while the sink draws, so reading it after the call would give the restored
// one.
void WorldLinetyped(const Point3* a, const Point3* b, int) {
    g_world.push_back({*a, *b, EffectiveLinetypeIndex()});
}
// Samples ExtentsTracking inside the draw call, because ConstructionLine switches it back before
// it returns and a later look would miss the change.
void EyeClipped(const Point3* a, const Point3* b) {
    g_trackingSeen = ExtentsTracking;
    g_eye.push_back({*a, *b, 0});
}
void EyeDirect(const Point3* a, const Point3* b) {
    g_eyeDirect.push_back({*a, *b, 0});
}
void ExtentsSeg(const Point3* a, const Point3* b) {
    g_extents.push_back({*a, *b, 0});
}
// Copies the points, so a record stays valid when the caller reuses or releases its buffer. The
// clipped and the plain face output both end here.
void Face(const Point3* points, int count, int) {
    g_faces.emplace_back(points, points + count);
}
void Attr(int kind, int, int, ObjectId) {
    g_attrKinds.push_back(kind);
}

class ScreenSinksTest : public ::testing::Test {
protected:
    // Puts the recording hooks in place of the real output and builds a one-viewport drawing. Each
    // global is saved before it is overwritten, and TearDown puts them back; a new global changed
    // here needs the same pair.
    void SetUp() override {
        ViewportChainInstall();
        savedCurrent_ = CurrentViewport;
        savedChain_ = ActiveChainHead;
        // The setters hand back the function that was installed before, which is how the old hook
        // is obtained.
        savedSegment_ = EntitySegmentDrawSet(&WorldSeg);
        savedLinetyped_ = EntityLinetypedSegmentDrawSet(&WorldLinetyped);
        FaceOutputHooks hooks;
        hooks.vectorClipped = &EyeClipped;
        hooks.vectorDirect = &EyeDirect;
        hooks.extentsAdd = &ExtentsSeg;
        hooks.faceClipped = &Face;
        hooks.facePlain = &Face;
        // Leaves the points where they are, so the faces that reach the Face hook are not moved by
        // this step.
        hooks.entityToWorld = [](Point3*, int) {};
        savedHooks_ = FaceOutputHooksInstall(hooks);
        savedAttr_ = OutputAttr;
        OutputAttr = &Attr;
        savedTracking_ = ExtentsTracking;
        ExtentsTracking = 0;
        DrawingAbortFlag = 0;
        // The whole record is copied before the linetype is zeroed, so that TearDown restores the
        // earlier value and not this 0.
        savedState_ = EntityDrawState;
        EntityDrawState.effectiveLinetype = 0;
        TransformStateSave(0);  // an identity entity matrix for the test
        v_ = NewViewport();
        // Head and current viewport are the same one and its chainNext is null, so a walk along
        // the chain draws once. Tests that need more link a second viewport themselves.
        CurrentViewport = ActiveChainHead = v_;
        context_.SetAttributes(&attributes_);
        context_.SetGeometry(&geometry_);
        // Kind 1 draws. The tests switch to kRegenKindNoDraw to see the output suppressed.
        context_.SetRegenKind(1);
        g_world.clear();
        g_eye.clear();
        g_eyeDirect.clear();
        g_extents.clear();
        g_faces.clear();
        g_attrKinds.clear();
        g_trackingSeen = -1;
    }
    void TearDown() override {
        TransformStateSave(1);
        EntityDrawState = savedState_;
        DrawingAbortFlag = 0;
        ExtentsTracking = savedTracking_;
        OutputAttr = savedAttr_;
        FaceOutputHooksInstall(savedHooks_);
        EntityLinetypedSegmentDrawSet(savedLinetyped_);
        EntitySegmentDrawSet(savedSegment_);
        CurrentViewport = savedCurrent_;
        ActiveChainHead = savedChain_;
        // Frees the viewports last, after CurrentViewport and ActiveChainHead have been put back,
        // so neither global points at released memory.
        for (Viewport* v : made_) MemFree(v);
    }
    // A plan viewport: identity view, limit and margin window x 0..100, y 0..50, half a unit a pixel.
    Viewport* NewViewport() {
        // No constructor runs on this memory. The zero fill supplies the defaults the tests count
        // on, such as no next viewport in the chain and view kind 0, and ViewportGeometryInit then
        // sets up the geometry part.
        auto* v = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
        ViewportGeometryInit(&v->geometry);
        // The order is x low, x high, y low, y high. The expected ends of the extended lines, such
        // as x = 100 or y = 50, come from these numbers.
        const double w[4] = {0, 100, 0, 50};
        for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = w[i];
        v->unitsPerPixelX = v->unitsPerPixelY = 0.5;
        made_.push_back(v);
        return v;
    }

    Viewport* v_ = nullptr;
    std::vector<Viewport*> made_;
    GraphicsContext context_;
    GraphicsAttributes attributes_;
    // Takes the address of context_, which is declared earlier and so is already constructed.
    // SetUp closes the loop by giving the context its geometry and attributes.
    GraphicsGeometry geometry_{&context_};
    Viewport* savedCurrent_;
    Viewport* savedChain_;
    SegmentDrawFn savedSegment_;
    LinetypedSegmentDrawFn savedLinetyped_;
    FaceOutputHooks savedHooks_;
    OutputAttrFn savedAttr_;
    std::int16_t savedTracking_;
    EntityDrawStateRecord savedState_;
};

// Compares within 1e-9. Leaving z out still checks it, against 0, so a point that drifts out of
// the plane fails.
void ExpectPoint(const Point3& p, double x, double y, double z = 0.0) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

// ---- Answers ------------------------------------------------------------------------------------------

TEST_F(ScreenSinksTest, AbortAnswersOneAndKindFiveDrawsNothing) {
    const Point3 pts[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    // Runs the same nine calls on a given geometry and collects their answers. The three points
    // form a right angle, so the forms through three points have a proper circle to draw.
    auto all = [&](GraphicsGeometry& g) {
        std::vector<int> answers;
        answers.push_back(g.Polyline(3, pts));
        answers.push_back(g.Polygon(3, pts));
        answers.push_back(g.Circle(pts[0], 5, Vector3{0, 0, 1}));
        answers.push_back(g.Arc(pts[0], 5, Vector3{0, 0, 1}, Vector3{1, 0, 0}, 1.0, 0));
        answers.push_back(g.CircleThrough3(pts[0], pts[1], pts[2]));
        answers.push_back(g.ArcThrough3(pts[0], pts[1], pts[2], 0));
        answers.push_back(g.ExtentsBox(pts[0], pts[2]));
        answers.push_back(g.ConstructionLine(pts[0], pts[1]));
        answers.push_back(g.Ray(pts[0], pts[1]));
        return answers;
    };
    DrawingAbortFlag = 1;
    for (int a : all(geometry_)) EXPECT_EQ(a, 1);
    DrawingAbortFlag = 0;
    for (int a : all(geometry_)) EXPECT_EQ(a, 0);
    EXPECT_FALSE(g_world.empty());

    g_world.clear();
    // With this kind the answer stays 0: drawing nothing on purpose is not reported as an abort.
    context_.SetRegenKind(kRegenKindNoDraw);
    for (int a : all(geometry_)) EXPECT_EQ(a, 0);
    EXPECT_TRUE(g_world.empty());
    EXPECT_FALSE(g_eye.empty());  // unbounded lines skip the regeneration-kind test
    // The no-draw kind is still set here, so this shows that the abort answer 1 takes precedence
    // over it.
    DrawingAbortFlag = 1;
    for (int a : all(geometry_)) EXPECT_EQ(a, 1);
}

// Input that defines no shape is passed over with answer 0, the same as a normal call: three
// collinear points, no points, a polygon of two points, or two coinciding points.
TEST_F(ScreenSinksTest, DegenerateInputDrawsNothing) {
    const Point3 line[3] = {{0, 0, 0}, {5, 5, 0}, {10, 10, 0}};
    EXPECT_EQ(geometry_.CircleThrough3(line[0], line[1], line[2]), 0);
    EXPECT_EQ(geometry_.ArcThrough3(line[0], line[1], line[2], 1), 0);
    EXPECT_EQ(geometry_.Polyline(0, line), 0);
    EXPECT_EQ(geometry_.Polygon(2, line), 0);
    EXPECT_EQ(geometry_.ConstructionLine(line[0], line[0]), 0);
    // The points differ by 1e-12 in z only, so coincidence is judged with a tolerance and not by
    // exact equality.
    EXPECT_EQ(geometry_.Ray(line[1], Point3{5, 5, 1e-12}), 0);
    EXPECT_TRUE(g_world.empty());
    EXPECT_TRUE(g_eye.empty());
}

// ---- Curves -------------------------------------------------------------------------------------------

TEST_F(ScreenSinksTest, CirclesAndArcsWithinTheDeviation) {
    geometry_.Circle(Point3{50, 25, 0}, 10.0, Vector3{0, 0, 1});
    // Deviation: half the larger pixel-size component.
    EXPECT_EQ(static_cast<int>(g_world.size()), CurveStepCount(10.0, kTwoPi, 0.25));
    for (const Seg& s : g_world) EXPECT_NEAR(Point3DistanceTo(s.a, Point3{50, 25, 0}), 10.0, 1e-9);
    // The step count is bounded at both ends: a deviation of 100 on a radius of 10 falls to the
    // minimum, a huge radius with a tiny deviation stops at the maximum, and a deviation of 0
    // selects the default.
    EXPECT_EQ(CurveStepCount(10.0, kTwoPi, 100.0), kCurveMinSteps);
    EXPECT_EQ(CurveStepCount(10.0, kTwoPi, 0.0), kCurveDefaultSteps);
    EXPECT_EQ(CurveStepCount(1e6, kTwoPi, 1e-9), kCurveMaxSteps);

    // Through three points, counter-clockwise and clockwise: the arc passes the middle point.
    const struct {
        Point3 p1, p2, p3;
        // Start and end are the same in both rows, so only the middle point decides which half is
        // drawn. The sign of the furthest y tells them apart: 10 for the upper half, -10 for the
        // lower.
        double extremeY;
    } arcs[] = {{{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, 10.0}, {{10, 0, 0}, {0, -10, 0}, {-10, 0, 0}, -10.0}};
    for (const auto& a : arcs) {
        g_world.clear();
        geometry_.ArcThrough3(a.p1, a.p2, a.p3, 0);
        ASSERT_FALSE(g_world.empty());
        ExpectPoint(g_world.front().a, 10, 0);
        ExpectPoint(g_world.back().b, -10, 0);
        double extreme = 0.0;
        for (const Seg& s : g_world)
            if (std::fabs(s.b.y) > std::fabs(extreme)) extreme = s.b.y;
        // The looser tolerance allows for a polyline whose vertices do not fall exactly on the top
        // of the arc.
        EXPECT_NEAR(extreme, a.extremeY, 0.05);
    }
    // A sector filled with fill type 1: faces and the closing radii.
    g_world.clear();
    attributes_.SetFillType(kGraphicsFillAreas);
    geometry_.Arc(Point3{0, 0, 0}, 5, Vector3{0, 0, 1}, Vector3{1, 0, 0}, kTwoPi / 4, kArcTypeSector);
    EXPECT_FALSE(g_faces.empty());
    // The outline of a sector begins at the centre, with the radius to the start of the arc. A
    // plain arc would begin on the curve.
    ExpectPoint(g_world.front().a, 0, 0);
}

TEST_F(ScreenSinksTest, LinetypeOfTheAttributesReachesTheLinetypedSegments) {
    attributes_.SetLinetypeIndex(3);
    const Point3 pts[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    geometry_.Polyline(3, pts);
    // A polyline is left open: three points give two segments. Polygon adds the closing one.
    ASSERT_EQ(g_world.size(), 2u);
    EXPECT_EQ(g_world[0].linetype, 3);
    EXPECT_EQ(EntityDrawState.effectiveLinetype, 0);  // put back
}

TEST_F(ScreenSinksTest, MeshHonoursEdgeVisibilityAndColours) {
    // Points run row by row: 0 and 1 are the first row, 2 and 3 the second. The edges are
    // therefore 0-1 and 2-3 along the rows, then 0-2 and 1-3 along the columns.
    const Point3 pts[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    EdgeAttributesHandle edges;
    // The zero hides edge 2-3, which leaves three of the four edges.
    std::int32_t vis[4] = {1, 0, 1, 1};  // row edges, then column edges
    std::int16_t colours[4] = {1, 2, 3, 4};
    edges.SetVisibility(vis);
    edges.SetColours(colours);
    attributes_.SetColour(7);
    // Drops what setting colour 7 may have recorded, so the count below covers the mesh alone.
    g_attrKinds.clear();
    EXPECT_EQ(geometry_.Mesh(2, 2, pts, &edges, nullptr, nullptr), 0);
    ASSERT_EQ(g_world.size(), 3u);
    ExpectPoint(g_world[0].a, 0, 0);
    ExpectPoint(g_world[0].b, 10, 0);
    ExpectPoint(g_world[1].a, 0, 0);  // the second row edge is hidden: the first column edge follows
    ExpectPoint(g_world[1].b, 0, 10);
    EXPECT_EQ(attributes_.Colour(), 7);  // the sink's colour comes back
    // One colour change for each of the three visible edges. The test asks for at least three
    // because putting colour 7 back may be recorded as well.
    EXPECT_GE(std::count(g_attrKinds.begin(), g_attrKinds.end(), kGraphicsAttrColour), 3);

    // Faces are filled with fill type 1; a hidden face is skipped.
    FaceAttributesHandle faces;
    std::int32_t faceVis[1] = {0};
    attributes_.SetFillType(kGraphicsFillAreas);
    geometry_.Mesh(2, 2, pts, nullptr, &faces, nullptr);
    // A 2 by 2 mesh has a single cell. No visibility has been given to the handle yet, and the
    // face counts as visible then.
    EXPECT_EQ(g_faces.size(), 1u);
    faces.SetVisibility(faceVis);
    g_faces.clear();
    geometry_.Mesh(2, 2, pts, nullptr, &faces, nullptr);
    EXPECT_TRUE(g_faces.empty());
    // Kind 5 passes to the routine, which draws nothing.
    g_world.clear();
    context_.SetRegenKind(kRegenKindNoDraw);
    geometry_.Mesh(2, 2, pts, nullptr, nullptr, nullptr);
    // A face list holds a count followed by that many point indices. Index 3 comes before 2 to
    // walk around the square; the mesh order 0, 1, 2, 3 would cross over.
    const std::int32_t square[5] = {4, 0, 1, 3, 2};
    geometry_.Shell(4, pts, 5, square, nullptr, nullptr, nullptr);
    EXPECT_TRUE(g_world.empty());
    context_.SetRegenKind(1);
    geometry_.Shell(4, pts, 5, square, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_world.size(), 4u);
}

TEST_F(ScreenSinksTest, FilledPolygonsAndShellsWithHolesAreTriangulated) {
    attributes_.SetFillType(kGraphicsFillAreas);
    // An L shape with its inward corner at (10, 10). Its area is 20 x 10 + 10 x 10 = 300, and six
    // corners give 6 - 2 = 4 triangles.
    const Point3 ell[6] = {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}};
    geometry_.Polygon(6, ell);
    EXPECT_EQ(g_faces.size(), 4u);  // n - 2 triangles of the concave outline
    EXPECT_EQ(g_world.size(), 6u);  // and its closed outline
    double area = 0.0;
    // Half the absolute cross product of two sides is the area of a triangle, so the sum does not
    // depend on the winding of the triangles.
    for (const auto& f : g_faces)
        area += 0.5 * std::fabs((f[1].x - f[0].x) * (f[2].y - f[0].y) - (f[2].x - f[0].x) * (f[1].y - f[0].y));
    EXPECT_NEAR(area, 300.0, 1e-9);

    g_faces.clear();
    g_world.clear();
    const Point3 frame[8] = {{0, 0, 0},  {30, 0, 0},  {30, 30, 0}, {0, 30, 0},
                             {10, 10, 0}, {10, 20, 0}, {20, 20, 0}, {20, 10, 0}};
    // A negative count marks a hole in the face before it: four points for the outer loop, then -4
    // for the inner one. The area left is 30 x 30 - 10 x 10 = 800.
    const std::int32_t loops[10] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    FaceAttributesHandle faces;
    // One entry is enough, because the hole belongs to the first face and does not count as a face
    // of its own.
    std::int16_t colours[1] = {5};
    faces.SetColours(colours);
    geometry_.Shell(8, frame, 10, loops, nullptr, &faces, nullptr);
    area = 0.0;
    for (const auto& f : g_faces)
        area += 0.5 * std::fabs((f[1].x - f[0].x) * (f[2].y - f[0].y) - (f[2].x - f[0].x) * (f[1].y - f[0].y));
    EXPECT_NEAR(area, 800.0, 1e-9);  // the frame without its hole, as one face
    EXPECT_EQ(g_world.size(), 8u);   // the edges of both loops
    // With outlines only, no face is filled.
    g_faces.clear();
    attributes_.SetFillType(kGraphicsFillOutlines);
    geometry_.Shell(8, frame, 10, loops, nullptr, &faces, nullptr);
    EXPECT_TRUE(g_faces.empty());
}

// ---- Unbounded lines ------------------------------------------------------------------------------------

TEST_F(ScreenSinksTest, ConstructionLineSwitchesTrackingOffAndBack) {
    // Tracking is on beforehand. The ends of an unbounded line come from the window and not from
    // the drawing, so they must not enlarge the extents while it is drawn.
    ExtentsTracking = 1;
    geometry_.ConstructionLine(Point3{10, 10, 0}, Point3{10, 20, 0});
    EXPECT_EQ(g_trackingSeen, 0);
    EXPECT_EQ(ExtentsTracking, 1);
    EXPECT_TRUE(g_extents.empty());
    ASSERT_EQ(g_eye.size(), 1u);
    ExpectPoint(g_eye[0].a, 10, 0);  // vertical: spans the margin window in y at its own x
    ExpectPoint(g_eye[0].b, 10, 50);
}

TEST_F(ScreenSinksTest, LineAndRayExtensionInAPlanView) {
    // Lines steeper than 45 degrees run to the y limits, others to the x limits. The steep line
    // moves 1 in x for 10 in y: y = 0 gives x = 9 and y = 50 gives x = 14. The diagonal ray
    // reaches (100, 55), outside the window in y, so extension alone does not clip.
    const struct {
        const char* what;
        int ray;
        Point3 p, q;
        Point3 wantP, wantQ;
    } cases[] = {
        {"steep line", 0, {10, 10, 0}, {11, 20, 0}, {9, 0, 0}, {14, 50, 0}},
        {"shallow line", 0, {10, 10, 0}, {20, 11, 0}, {0, 9, 0}, {100, 19, 0}},
        {"horizontal line", 0, {30, 5, 0}, {40, 5, 0}, {0, 5, 0}, {100, 5, 0}},
        {"diagonal ray", 1, {10, 10, 0}, {20, 15, 0}, {10, 10, 0}, {100, 55, 0}},
        {"steep ray down", 1, {10, 40, 0}, {11, 30, 0}, {10, 40, 0}, {14, 0, 0}},
        {"horizontal ray", 1, {10, 10, 0}, {20, 10, 0}, {10, 10, 0}, {100, 10, 0}},
        {"horizontal ray from beyond xMin", 1, {-5, 10, 0}, {20, 10, 0}, {0, 10, 0}, {100, 10, 0}},
        {"horizontal ray leftwards from beyond xMax", 1, {120, 10, 0}, {20, 10, 0}, {100, 10, 0}, {0, 10, 0}},
        {"ray starting past the edge it points at", 1, {150, 10, 0}, {160, 10, 0}, {150, 10, 0}, {160, 10, 0}},
        {"vertical ray", 1, {10, 10, 0}, {10, 5, 0}, {10, 10, 0}, {10, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 p = c.p, q = c.q;
        // Both functions move the points in place, which is why the loop works on copies. The
        // answer is 1 even for the ray that starts past the edge, whose points stay unchanged.
        ASSERT_EQ(c.ray ? RayExtendToView(&p, &q) : LineExtendToView(&p, &q), 1);
        ExpectPoint(p, c.wantP.x, c.wantP.y);
        ExpectPoint(q, c.wantQ.x, c.wantQ.y);
    }
}

TEST_F(ScreenSinksTest, PerspectiveDepthCases) {
    // The perspective setting is kept in two places, the viewport's mode and the flags of its
    // geometry, and the test sets both.
    v_->viewMode = kViewModePerspective;
    v_->geometry.viewFlags = kViewPerspective;
    v_->eyeDistance() = 10.0;
    v_->geometry.perspectiveFactor = 10.0;
    v_->geometry.targetPlaneZ = 0.0;
    v_->geometry.frontClipDepth = 5.0;
    const double near = 10.0 * kLineNearFactor;
    const double far = 5.0 - kLineDepthMargin;
    // A line across the depth: its ends at the near and far depths, the near one on the margin window.
    Point3 p{10, 10, 0}, q{30, 12, -10};
    ASSERT_EQ(LineExtendToView(&p, &q), 1);
    EXPECT_NEAR(p.z, near, 1e-9);
    EXPECT_NEAR(q.z, far, 1e-9);
    // PerspectivePoint overwrites its argument, so a copy is projected. The near end must appear
    // at x = 0, the left side of the margin window, although its unprojected x is different.
    Point3 shown = p;
    PerspectivePoint(&shown);
    EXPECT_NEAR(shown.x, 0.0, 1e-9);
    // A line at one depth beyond near gives nothing; before it, it stays at its depth.
    p = Point3{10, 10, 9.5}, q = Point3{20, 10, 9.5};
    EXPECT_EQ(LineExtendToView(&p, &q), 0);
    p = Point3{10, 10, 1}, q = Point3{20, 10, 1};
    EXPECT_EQ(LineExtendToView(&p, &q), 1);
    EXPECT_NEAR(p.z, 1.0, 1e-9);

    const struct {
        const char* what;
        // Depths of the base point and of the second point. A smaller second depth points away
        // from the eye, which is at 10, and a larger one points towards it.
        double bz, sz;
        int back;  // back clipping at 9.5
        int answer;
        double wantBz, wantSz;
    } rays[] = {
        {"away, base before near", 2.0, 1.0, 0, 1, 2.0, far},
        {"away, base past near and far", 9.5, 8.0, 0, 1, near, far},
        {"away, base between near and a farther back clip", 9.2, 8.0, 1, 0, 0, 0},
        {"towards the eye, base past near", 9.5, 9.8, 0, 0, 0, 0},
        {"towards the eye, base before far", 2.0, 3.0, 0, 1, near, far},
        {"towards the eye, base past far", 6.0, 7.0, 0, 1, near, 6.0},
        {"level beyond near", 9.5, 9.5, 0, 0, 0, 0},
    };
    for (const auto& r : rays) {
        SCOPED_TRACE(r.what);
        // The mode is rebuilt for each row, so the back-clip bit of one case does not carry over
        // to the next. The depth of 9.5 is set every time but matters only with that bit.
        v_->viewMode = static_cast<std::int16_t>(kViewModePerspective | (r.back ? kViewModeBackClip : 0));
        v_->geometry.backClipDepth = 9.5;
        Point3 b{10, 10, r.bz}, s{12, 11, r.sz};
        ASSERT_EQ(RayExtendToView(&b, &s), r.answer);
        // Rows that answer 0 have no resulting ends, and the zeros in their last two columns are
        // only fillers.
        if (!r.answer) continue;
        // For rays towards the eye the ends change roles: base 6.0 with second point 7.0 gives b
        // at the near depth and s at 6.0, where the base was.
        EXPECT_NEAR(b.z, r.wantBz, 1e-9);
        EXPECT_NEAR(s.z, r.wantSz, 1e-9);
    }
}

TEST_F(ScreenSinksTest, ViewKindTwoDrawsTheCurrentViewportDirectlyAndTheChainWalkEndsAtTheHead) {
    Viewport* second = NewViewport();
    v_->chainNext = second;
    // Starts away from the head on purpose. The walk leaves CurrentViewport at the head and does
    // not return it to the one that was current before.
    CurrentViewport = second;
    geometry_.ConstructionLine(Point3{10, 10, 0}, Point3{20, 10, 0});
    EXPECT_EQ(g_eye.size(), 2u);  // once per chained viewport
    EXPECT_EQ(CurrentViewport, v_);
    g_eye.clear();
    // With view kind 2 the ray goes once through the direct hook, in the current viewport, and the
    // second viewport in the chain gets nothing.
    v_->viewKind = 2;
    CurrentViewport = v_;
    geometry_.Ray(Point3{10, 10, 0}, Point3{20, 10, 0});
    EXPECT_TRUE(g_eye.empty());
    ASSERT_EQ(g_eyeDirect.size(), 1u);
    ExpectPoint(g_eyeDirect[0].b, 100, 10);
    // The per-viewport sink's ray: kinds above 1 draw nothing (2 only in the current viewport).
    ViewGraphicsContext view;
    g_eye.clear();
    g_eyeDirect.clear();
    v_->viewKind = 3;
    view.Geometry()->Ray(Point3{10, 10, 0}, Point3{20, 10, 0});
    EXPECT_TRUE(g_eye.empty() && g_eyeDirect.empty());
    // The same view kind 3 that stops the ray does not stop a construction line, which is still
    // drawn in both viewports.
    view.Geometry()->ConstructionLine(Point3{10, 10, 0}, Point3{20, 10, 0});
    EXPECT_EQ(g_eye.size(), 2u);
    v_->chainNext = nullptr;
}

// ---- Extents and eye coordinates ------------------------------------------------------------------------

TEST_F(ScreenSinksTest, ExtentsBoxesFollowTrackingAndTheMatrices) {
    geometry_.ExtentsBox(Point3{0, 0, 0}, Point3{1, 1, 1});
    EXPECT_TRUE(g_extents.empty());
    ExtentsTracking = 1;
    const Vector3 shift{5, 0, 0};
    // The box is moved by the entity matrix: (0, 0, 0) goes to (5, 0, 0) and (1, 1, 1) to (6, 1,
    // 1). The entityToWorld hook of the fixture does nothing, so the shift does not come from
    // there.
    EntityMatrixTranslate(&shift);
    geometry_.ExtentsBox(Point3{0, 0, 0}, Point3{1, 1, 1});
    ASSERT_EQ(g_extents.size(), 1u);
    ExpectPoint(g_extents[0].a, 5, 0, 0);
    ExpectPoint(g_extents[0].b, 6, 1, 1);

    ViewGraphicsContext view;
    g_extents.clear();
    // With 0 the view counts as unchanged, and the eye box is passed on with its own coordinates.
    v_->viewMatrixChanged = 0;
    view.Geometry()->ExtentsBoxEye(Point3{0, 0, 0}, Point3{1, 2, 3});
    ExpectPoint(g_extents[0].b, 1, 2, 3);
    // A changed view: the inverse is recomputed (bit 0 set) and the eight corners span the box.
    TransformSetIdentity(&v_->viewMatrix());
    // This view adds 10 to x, so going back from eye coordinates subtracts it: the box from 0 to 1
    // becomes -10 to -9.
    v_->viewMatrix().m[0][3] = 10.0;
    UpdateTransformMask(&v_->viewMatrix());
    // Nonzero with bit 0 clear: the view has changed and its inverse has not been worked out yet.
    // The call does that and sets bit 0.
    v_->viewMatrixChanged = 2;
    g_extents.clear();
    view.Geometry()->ExtentsBoxEye(Point3{0, 0, 0}, Point3{1, 2, 3});
    EXPECT_EQ(v_->viewMatrixChanged & 1, 1);
    ExpectPoint(g_extents[0].a, -10, 0, 0);
    ExpectPoint(g_extents[0].b, -9, 2, 3);
}

TEST_F(ScreenSinksTest, FaceDrawModesAndTheEyeOperations) {
    TransformSetIdentity(&v_->viewMatrix());
    v_->viewMatrix().m[1][3] = 7.0;
    UpdateTransformMask(&v_->viewMatrix());
    Point3 face[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Five points, or a mode of 4, are refused without drawing.
    FaceDraw(face, 5, 2);
    FaceDraw(face, 4, 4);
    EXPECT_TRUE(g_faces.empty());
    // Mode 2 applies the view matrix, which adds 7 to y, so corner (1, 1) arrives as (1, 8). Mode
    // 3 below must not apply it again, or y would reach 14.
    FaceDraw(face, 4, 2);
    ExpectPoint(face[0], 0, 7);  // the caller's points are now in eye coordinates
    ASSERT_EQ(g_faces.size(), 1u);
    ExpectPoint(g_faces[0][2], 1, 8);
    FaceDraw(face, 3, 3);
    ExpectPoint(face[0], 0, 7);  // taken as they are
    EXPECT_EQ(g_faces.size(), 2u);

    ViewGraphicsContext view;
    const Point3 eye[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    view.SetRegenKind(3);
    view.Geometry()->PolylineEye(3, eye);
    EXPECT_TRUE(g_eye.empty());
    view.SetRegenKind(1);
    view.Geometry()->PolylineEye(3, eye);
    EXPECT_EQ(g_eye.size(), 2u);
    // Regeneration kind 1 would draw, but this switch in the viewport stops the polyline as well,
    // so the count stays at 2.
    v_->listRecordingOff = 1;
    view.Geometry()->PolylineEye(3, eye);
    EXPECT_EQ(g_eye.size(), 2u);
    v_->listRecordingOff = 0;
}


// ---- The entity seams ----------------------------------------------------------------------------------

std::vector<std::string> g_texts;
// Stands in for the string drawing. Calls with draw at 0 are answered but not recorded, and a
// negative length means that the text runs to its terminating zero.
int TextString(const char* text, int length, int, int draw) {
    if (draw) g_texts.emplace_back(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    return 1;
}

TEST_F(ScreenSinksTest, EachEntitySeamDrawsThroughTheWorldContext) {
    ASSERT_EQ(GraphicsContextsCreate(), 0);
    GraphicsSeamsInstall();
    GraphicsAttributes* savedAttributes = TheGraphicsContext->Attributes();
    GraphicsGeometry* savedGeometry = TheGraphicsContext->Geometry();
    // The world context borrows the fixture's attributes and geometry. geometry_ was built on
    // context_, which uses the same attributes_, so a setting made through a seam also governs
    // what geometry_ draws.
    TheGraphicsContext->SetAttributes(&attributes_);
    TheGraphicsContext->SetGeometry(&geometry_);
    TheGraphicsContext->SetRegenKind(1);
    void* const world = TheGraphicsContext;
    const Point3 a{10, 10, 0}, b{20, 10, 0}, c{20, 20, 0};
    const Point3 three[3] = {a, b, c};

    // Setting an empty table returns the installed one, which is put back at once. This reads the
    // services without changing them, and the other seams below are read the same way.
    RayDisplayServices ray = RayDisplayServicesSet(RayDisplayServices{});
    RayDisplayServicesSet(ray);
    // The ray seam reports success as 1, whereas the geometry calls answer 0. The OLE frame hook
    // further down keeps to 0.
    EXPECT_EQ(ray.drawRay(world, a, b), 1);
    EXPECT_EQ(ray.drawInfiniteLine(world, a, b), 1);
    EXPECT_EQ(g_eye.size(), 2u);

    LeaderDrawServices leader = LeaderDrawServicesSet(LeaderDrawServices{});
    LeaderDrawServicesSet(leader);
    leader.fillMode(world, kLeaderFillSolid);
    EXPECT_EQ(attributes_.FillType(), kGraphicsFillAreas);
    leader.polygon(world, 3, three);
    EXPECT_FALSE(g_faces.empty());
    g_world.clear();
    leader.polyline(world, 3, three);
    EXPECT_EQ(g_world.size(), 2u);
    leader.colour(world, 3);
    EXPECT_EQ(attributes_.Colour(), 3);

    MlineDrawServices mline = MlineDrawServicesSet(MlineDrawServices{});
    MlineDrawServicesSet(mline);
    mline.linetype(world, 4);
    EXPECT_EQ(attributes_.Linetype(), 4);
    // Linetype and fill persist in the shared attributes between the seams, so each is set
    // explicitly before the arc is drawn.
    mline.linetype(world, 0);
    mline.fillMode(world, 1);
    g_world.clear();
    // The seam gets three points on the arc and no centre. The sector's first point, (0, 0), is
    // worked out from them.
    mline.arc(world, Point3{10, 0, 0}, Point3{0, 10, 0}, Point3{-10, 0, 0}, Vector3{0, 0, 1});
    ExpectPoint(g_world.front().a, 0, 0);  // a sector while filling starts at the centre
    mline.fillMode(world, 0);
    EXPECT_EQ(attributes_.FillType(), kGraphicsFillOutlines);

    ToleranceFrameServices frame = ToleranceFrameServicesSet(ToleranceFrameServices{});
    ToleranceFrameServicesSet(frame);
    g_world.clear();
    frame.line(world, a, b);
    ASSERT_EQ(g_world.size(), 1u);
    ExpectPoint(g_world[0].b, 20, 10);

    const OleFrameDrawHook ole = OleFrameDrawHookSet(nullptr);
    OleFrameDrawHookSet(ole);
    g_world.clear();
    EXPECT_EQ(ole(world, a, c), 0);
    EXPECT_EQ(g_world.size(), 4u);  // the rectangle

    TextDrawSeams seams;
    seams.drawString = &TextString;
    const TextDrawSeams savedSeams = TextDrawSeamsSet(seams);
    FormattedTextDrawServices text = FormattedTextDrawServicesSet(FormattedTextDrawServices{});
    FormattedTextDrawServicesSet(text);
    RunFormat format{};
    format.height = 2.0;
    format.widthFactor = 1.0;
    format.trackingFactor = 1.0;
    g_texts.clear();
    text.drawRun(world, "ABCDE", 3, &format, a, Vector3{1, 0, 0}, Vector3{0, 0, 1});
    format.runFlags = kRunFlagStacked;
    // A stacked run holds its two parts one after the other, separated by a zero. The length 3
    // counts '1', the zero and '2', and each part is drawn as a string of its own.
    const char stacked[] = {'1', '\0', '2', '\0'};
    text.drawRun(world, stacked, 3, &format, a, Vector3{1, 0, 0}, Vector3{0, 0, 1});
    EXPECT_EQ(g_texts, (std::vector<std::string>{"ABC", "1", "2"}));
    TextDrawSeamsSet(savedSeams);

    // Without the application's font look-up, runs are left to the fixed-pitch stand-in.
    RunMetrics metrics;
    format.runFlags = 0;
    // Calls the installed hook directly through the returned pointer. That leaves no hook in
    // place, so the seams are installed again afterwards.
    EXPECT_EQ(RunMetricsHookSet(nullptr)("AB", 2, &format, &metrics), 0);
    GraphicsSeamsInstall();

    // The global context outlives this test, but attributes_ and geometry_ do not, so its own
    // pointers must be put back before the fixture is destroyed.
    TheGraphicsContext->SetAttributes(savedAttributes);
    TheGraphicsContext->SetGeometry(savedGeometry);
}

}  // namespace screen_sinks_test
}  // namespace drafter
