// Face and polygon output and the entity primitives of solids, traces, 3-D faces, polylines, meshes and
// polyface meshes, against the records sent to the vector callback; then every class regenerated into two
// tiled viewports and redrawn from the lists with the same driver calls.
#include "display/entity_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/display/arc_display.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/face_display.h"
#include "commands/display/segment_output.h"
#include "display/capture/capture.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/polyline_walk.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/entity_append.h"
#include "editing/face_output.h"
#include "editing/legacy_tables.h"
#include "editing/layer_colours.h"
#include "geometry/transform34.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_primitives_test {

using entity_walk_world::TestVertex;

// One call of the vector callback, kept with its kind so that a test can compare a whole sequence.
// In the sequences below, kind 2 opens a filled polygon, kind 3 or 1 is an edge, and kind 4 closes
// the polygon.
struct Rec {
    int kind, x1, y1, x2, y2;
    bool operator==(const Rec& o) const {
        return kind == o.kind && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};
// Global because the output callback is a plain function with no context argument. SetUp empties
// it, and a test that draws more than once has to clear it before each draw it counts.
std::vector<Rec> g_records;
void Record(int kind, int x1, int y1, int x2, int y2) {
    g_records.push_back({kind, x1, y1, x2, y2});
}
// Lets the test framework print the differing records when two sequences are compared.
std::ostream& operator<<(std::ostream& out, const Rec& r) {
    return out << "(" << r.kind << ", " << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}
int Count(int kind) {
    int n = 0;
    for (const Rec& r : g_records) n += r.kind == kind;
    return n;
}

// Read by the frame setting service that SetUp installs. SetUp puts it back to 0 for each test, so
// a test may leave it changed.
int g_frame = 0;
int FrameSetting() {
    return g_frame;
}
// The fill switch the entity draws see through the services. Tests that call PolygonOutput
// directly set FaceFillOn instead.
int g_fill = 1;
int FillSetting() {
    return g_fill;
}

// Entities of the drawing in two viewports over 0..100 (2 and 4 virtual pixels a unit), the command
// layer's segment, curve and face services installed and the vectors recorded.
class PrimitiveWorld : public entity_walk_world::EntityWalkWorld {
protected:
    // The order matters: the previous hooks are taken out and saved first, then the command
    // layer's installers run, and only then are the two settings and the recorder put on top.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        TestViewportList::ScaledViews({v1_, v2_});
        // These scales fix the expected numbers of the tests: in viewport 1 a coordinate of 10
        // units is 10 / 0.5 = pixel 20, in viewport 2 it is 10 / 0.25 = pixel 40.
        v1_->unitsPerVirtualPixelX = v1_->unitsPerVirtualPixelY = 0.5;
        v2_->unitsPerVirtualPixelX = v2_->unitsPerVirtualPixelY = 0.25;
        for (Viewport* v : {v1_, v2_}) v->curveResolution = 100;
        CurrentViewport = v1_;
        // The active chain holds viewport 1 alone, so the expected records are in its pixels only.
        // PrimitiveRegen chains both viewports afterwards.
        ActiveChainHead = v1_;
        v1_->chainNext = nullptr;
        TransformSetIdentity(EntityMatrix());
        // Setting a hook returns the one that was there, so setting null both saves the old
        // function and leaves the slot empty for the installer.
        savedSegment_ = EntitySegmentDrawSet(nullptr);
        savedLinetyped_ = EntityLinetypedSegmentDrawSet(nullptr);
        // Saved in the order of kTypes; TearDown relies on the same index to put each function
        // back under its own type.
        for (int type : kTypes) savedTable_.push_back(EntityPrimitiveSet(type, nullptr));
        savedFaces_ = FaceOutputHooksGet();
        SegmentDrawInstall();
        EntityPrimitivesInstall();
        ArcDisplayInstall();
        FaceDisplayInstall();
        // The whole set is copied and just the two settings are replaced, so the other services
        // stay as they were.
        DisplayServices services = DisplayServicesGet();
        savedServices_ = services;
        services.frameSetting = &FrameSetting;
        services.fillSetting = &FillSetting;
        DisplayServicesSet(services);
        g_frame = 0;
        g_fill = 1;
        PolygonFillMode = 2;
        PolygonMode = 1;
        g_records.clear();
        savedVector_ = OutputVector;
        OutputVector = &Record;
        LinetypeStatesClear();
    }
    // Undoes SetUp while the viewports still exist, then drops the viewport list, and leaves the
    // base world until last. Globals that tests change, such as the polygon modes and the
    // thickness flag, go back to fixed values.
    void TearDown() override {
        OutputVector = savedVector_;
        DisplayServicesSet(savedServices_);
        FaceOutputHooksInstall(savedFaces_);
        for (std::size_t i = 0; i < std::size(kTypes); ++i) EntityPrimitiveSet(kTypes[i], savedTable_[i]);
        EntitySegmentDrawSet(savedSegment_);
        EntityLinetypedSegmentDrawSet(savedLinetyped_);
        EntityCurveHooksSet({});
        PolygonFillMode = 2;
        PolygonMode = 1;
        EntityDrawState.thicknessFlag = 0;
        LinetypeStatesClear();
        list_.reset();
        EntityWalkWorld::TearDown();
    }
    // Draws the entity and its parts with the recording callback.
    static void Draw(ObjectId id) {
        // The callback is passed to each draw, and the global one is put back after the loop, so a
        // draw leaves no trace in OutputVector.
        const OutputVectorFn saved = OutputVector;
        EntityLoadById(id);
        // A reference to the one current record: EntityReadNext changes what it shows, which is
        // how the loop sees the type of each part in turn.
        LegacyEntityRecord& r = EntityRecord();
        // Decided before the loop, since the type code is that of a vertex or the sequence end
        // once the walk has moved on.
        const bool parts = r.TypeCode == kTypeCodePolyline;
        for (;;) {
            DrawCurrentEntityWith(&Record, nullptr, nullptr, 1);
            // Tested after the draw, so the sequence end is drawn too before the walk stops. An
            // entity without parts leaves after one draw.
            if (!parts || r.TypeCode == kTypeCodeSeqEnd) break;
            if (EntityReadNext() != 0) break;
        }
        OutputVector = saved;
    }
    // A four-corner entity (solid, trace or face) appended to model space.
    ObjectId Quad(EntityTypeCode type, Point3 a, Point3 b, Point3 c, Point3 d, int hidden = 0,
                  double thickness = 0.0) {
        // Corners are stored in the order given. A solid or trace swaps its last two when drawn,
        // so its callers pass them crosswise; a face is passed in outline order.
        LegacyEntityRecord& r = Fresh(type);
        r.P1 = a;
        r.P2 = b;
        r.P3 = c;
        r.P4 = d;
        // For a face this field carries the hidden edges, bit n for the edge that leaves corner n
        // + 1: 0x2 hides the edge from the second corner to the third.
        r.CurveKind = static_cast<std::int16_t>(hidden);
        r.Thickness = thickness;
        r.Normal[2] = 1;
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // A mesh of m x n vertices (rows along y) with the closing flags.
    ObjectId Mesh(int m, int n, std::int16_t closed) {
        // The parts are appended in the order the walk reads them: the header, m * n vertices with
        // n varying fastest, then the sequence end.
        LegacyEntityRecord& h = Fresh(kTypeCodePolyline);
        h.EntitiesFollow = 1;
        h.PolylineFlags = static_cast<std::int16_t>(kPolylineFlagMesh | closed);
        h.MeshCountM = static_cast<std::int16_t>(m);
        h.MeshCountN = static_cast<std::int16_t>(n);
        EXPECT_EQ(0, EntityAppendToSpace());
        // Taken straight after the header's own append, before the vertices follow, because the
        // header's id is what a caller draws.
        const ObjectId header = AtReader();
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                LegacyEntityRecord& r = Fresh(kTypeCodeVertex);
                // A vertex keeps its position in P2. With j along x and i along y in steps of 10,
                // a 3 x 3 mesh runs from (10, 10) to (30, 30).
                r.P2 = Point3(10 + 10 * j, 10 + 10 * i, 0);
                r.VertexFlags = kVertexFlagMesh;
                EXPECT_EQ(0, EntityAppendToSpace());
            }
        Fresh(kTypeCodeSeqEnd);
        EXPECT_EQ(0, EntityAppendToSpace());
        return header;
    }
    // A polyface mesh of the vertices and faces (four 1-based indices each).
    ObjectId PolyFace(const std::vector<Point3>& vertices, const std::vector<std::vector<int>>& faces) {
        // All positions are appended before the first face, and the faces refer to them by their
        // place in that order, counted from 1.
        LegacyEntityRecord& h = Fresh(kTypeCodePolyline);
        h.EntitiesFollow = 1;
        h.PolylineFlags = kPolylineFlagPolyFace;
        EXPECT_EQ(0, EntityAppendToSpace());
        const ObjectId header = AtReader();
        for (const Point3& p : vertices) {
            LegacyEntityRecord& r = Fresh(kTypeCodeVertex);
            r.P2 = p;
            // Both flags together mark a position; the face record flag without the mesh flag, as
            // set below, marks a face.
            r.VertexFlags = kVertexFlagFaceRecord | kVertexFlagMesh;
            EXPECT_EQ(0, EntityAppendToSpace());
        }
        for (const std::vector<int>& face : faces) {
            LegacyEntityRecord& r = Fresh(kTypeCodeVertex);
            r.VertexFlags = kVertexFlagFaceRecord;
            // Four entries are read whatever the face, so a triangle has to be padded with 0, as
            // in {1, 2, 3, 0}. A negative index names the same corner and hides the edge that
            // starts there.
            for (std::size_t i = 0; i < 4; ++i) r.FaceVertex[i] = static_cast<std::int16_t>(face[i]);
            EXPECT_EQ(0, EntityAppendToSpace());
        }
        Fresh(kTypeCodeSeqEnd);
        EXPECT_EQ(0, EntityAppendToSpace());
        return header;
    }
    // The types whose primitives are saved and restored. SetUp and TearDown both walk this array,
    // so a type added here is covered by both.
    static constexpr int kTypes[] = {kTypeCodeTrace, kTypeCodeSolid, kTypeCodeFace,   kTypeCodePolyline,
                                     kTypeCodeVertex, kTypeCodeSeqEnd, kTypeCodeCircle, kTypeCodeArc};
    // Created before the viewports are added and reset in TearDown; v1_ and v2_ are plain pointers
    // that must not be used after that.
    std::unique_ptr<TestViewportList> list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    LinetypedSegmentDrawFn savedLinetyped_ = nullptr;
    std::vector<EntityPrimitiveFn> savedTable_;
    FaceOutputHooks savedFaces_;
    DisplayServices savedServices_;
    OutputVectorFn savedVector_ = nullptr;
};

// ---- Polygon output -------------------------------------------------------------------------------------------

TEST_F(PrimitiveWorld, PolygonOutputSendsTheBeginEdgesAndEndOfItsFillMode) {
    // The expected edges follow the corners round and return to the first: (20, 20), (40, 20),
    // (40, 40), (20, 40), (20, 20). With filling on, the opening and closing records carry either
    // the centroid (30, 30) or the count 4 in their last values.
    struct Case {
        const char* name;
        int fillMode, fill;
        std::vector<Rec> want;
    };
    // The square 10..20 in viewport 1: pixels 20..40.
    const std::vector<Case> cases{
        {"fill mode 1: the centroid, edges of kind 1",
         1,
         1,
         {{2, 0, -1, 30, 30}, {1, 20, 20, 40, 20}, {1, 40, 20, 40, 40}, {1, 40, 40, 20, 40}, {1, 20, 40, 20, 20},
          {4, 0, -9, 30, 30}}},
        {"fill mode 2: the count, edges of kind 3",
         2,
         1,
         {{2, 0, -2, 4, -2}, {3, 20, 20, 40, 20}, {3, 40, 20, 40, 40}, {3, 40, 40, 20, 40}, {3, 20, 40, 20, 20},
          {4, 0, -9, 4, -2}}},
        {"fill off: the edges alone, kind 1",
         2,
         0,
         {{1, 20, 20, 40, 20}, {1, 40, 20, 40, 40}, {1, 40, 40, 20, 40}, {1, 20, 40, 20, 20}}},
    };
    for (const Case& c : cases) {
        g_records.clear();
        PolygonFillMode = static_cast<std::int16_t>(c.fillMode);
        // Set directly, as PolygonOutput is called here without an entity draw around it.
        FaceFillOn = static_cast<std::int16_t>(c.fill);
        // Built afresh for each case: PolygonOutput takes the points and the count by address and
        // may change them, as the sliver test shows for the count.
        Point3 square[4] = {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
        int count = 4;
        PolygonOutput(square, &count);
        EXPECT_EQ(c.want, g_records) << c.name;
    }
    // Neither SetUp nor TearDown resets this global, so the test puts it back itself.
    FaceFillOn = 1;
}

TEST_F(PrimitiveWorld, SliversBecomeLinesAndOffWindowPolygonsAreClipped) {
    // 0.1 units thick (0.2 pixels): the segment between its extreme points.
    Point3 sliver[4] = {{10, 10, 0}, {30, 10, 0}, {30, 10.1, 0}, {10, 10.1, 0}};
    // The count goes in as 4 and comes back as the number of points left: 2 once the sliver has
    // become a segment.
    int count = 4;
    PolygonOutput(sliver, &count);
    EXPECT_EQ(2, count);
    ASSERT_EQ(1u, g_records.size());
    EXPECT_EQ(1, g_records[0].kind);
    // The smaller and larger ends are compared because the direction of the segment is not part of
    // the rule: x 10 and 30 give pixels 20 and 60 either way.
    EXPECT_EQ(20, std::min(g_records[0].x1, g_records[0].x2));
    EXPECT_EQ(60, std::max(g_records[0].x1, g_records[0].x2));
    // Half outside the window: clipped to it, never a negative pixel.
    g_records.clear();
    // Cutting at x = 0 leaves the rectangle 0..50 by 10..20, so the count is still 4.
    Point3 across[4] = {{-50, 10, 0}, {50, 10, 0}, {50, 20, 0}, {-50, 20, 0}};
    count = 4;
    PolygonOutput(across, &count);
    EXPECT_EQ(4, count);
    for (const Rec& r : g_records) {
        // Only the edges hold pixels in all four values. The opening and closing records carry
        // negative marks such as -2 and -9 and would fail the check.
        if (r.kind == 3) {
            EXPECT_GE(std::min(r.x1, r.x2), 0);
        }
    }
    // Wholly outside: nothing, and the clipped-away flag.
    g_records.clear();
    // Cleared first, so that the 1 checked below can only come from this call.
    PolygonClippedAway = 0;
    Point3 outside[3] = {{-50, 10, 0}, {-40, 10, 0}, {-40, 20, 0}};
    count = 3;
    PolygonOutput(outside, &count);
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(1, PolygonClippedAway);
    // A value that is not finite: nothing.
    Point3 bad[3] = {{10, 10, 0}, {std::numeric_limits<double>::quiet_NaN(), 10, 0}, {20, 20, 0}};
    count = 3;
    PolygonOutput(bad, &count);
    EXPECT_TRUE(g_records.empty());
}

TEST_F(PrimitiveWorld, DepthClippingCutsEdgesAndCarriesTheirBits) {
    v1_->viewMode = kViewModeFrontClip;
    // The side with z up to 5 is kept in this view; the tests below place points on both sides of
    // it.
    v1_->frontClip() = 5.0;
    // A segment crossing the front plane is cut at it; one wholly beyond gives nothing.
    Point3 crossing[2] = {{0, 0, 0}, {0, 0, 10}};
    // The segment is cut in place: its far end moves from z 10 to z 5 and the near end stays.
    ASSERT_EQ(1, ClipSegmentToDepth(crossing));
    EXPECT_DOUBLE_EQ(5.0, crossing[1].z);
    Point3 beyond[2] = {{0, 0, 6}, {0, 0, 10}};
    EXPECT_EQ(0, ClipSegmentToDepth(beyond));
    // A square standing across the plane (z 0 .. 10): four points remain, the cut edge drawn; edge 1 (the
    // hidden one) keeps its bit on the piece below the plane.
    const Point3 square[4] = {{10, 10, 0}, {20, 10, 0}, {20, 10, 10}, {10, 10, 10}};
    // Cutting a convex polygon with one plane adds at most one point, so the square can give five
    // at most here.
    Point3 out[8];
    // Edges 0, 2 and 3 are visible, and edge 1 is hidden by leaving its bit out. The two low bits
    // are not edge bits and have to pass through unchanged.
    int bits = 0x3 | (kFaceEdgeBit << 0) | (kFaceEdgeBit << 2) | (kFaceEdgeBit << 3);
    const int n = PolygonClipToDepth(square, 4, out, &bits);
    // Corners 0 and 1 stay at z 0, and the two sides are cut at z 5. The old top edge at z 10 is
    // gone, and the cut between out[2] and out[3] takes its place as edge 2.
    ASSERT_EQ(4, n);
    EXPECT_EQ(0x3, bits & 0x3) << "the two low bits stay";
    EXPECT_DOUBLE_EQ(5.0, out[2].z);
    EXPECT_DOUBLE_EQ(5.0, out[3].z);
    EXPECT_NE(0, bits & (kFaceEdgeBit << 0)) << "edge 0 is below the plane";
    EXPECT_EQ(0, bits & (kFaceEdgeBit << 1)) << "edge 1 stays hidden";
    EXPECT_NE(0, bits & (kFaceEdgeBit << 2)) << "the cut runs along the plane";
    EXPECT_NE(0, bits & (kFaceEdgeBit << 3));
    v1_->viewMode = 0;
}

// In a capture view a face reaches the visibility pass as a polygon with its plane: the replay draws its
// edges but the hidden one.
void NoAttr(int, int, int, ObjectId) {}
// Stands in for the end callback and answers 0, so that Record's vectors are all a replay leaves
// to count.
int NoEnd(int) {
    return 0;
}

TEST_F(PrimitiveWorld, FacesInACaptureViewReachTheVisibilityPassWithoutTheirHiddenEdges) {
    const ObjectId face = Quad(kTypeCodeFace, {10, 10, 0}, {40, 10, 0}, {40, 40, 0}, {10, 40, 0}, 0x2);
    VisibilityOptions = kVisibilityGrid;
    // 200 pixels at 0.5 units each cover the 0..100 window, so the face lies wholly on the screen.
    v1_->screenWidth = v1_->screenHeight = 200;
    v1_->unitsPerPixelX = v1_->unitsPerPixelY = 0.5;
    ASSERT_EQ(0, CaptureControl(1, &NoAttr, &NoEnd, &Record, nullptr));
    // The view counts as a capture view only around this draw; the kind goes back to 0 before the
    // replay.
    v1_->viewKind = 2;
    EntityLoadById(face);
    DrawCurrentEntityWith(&Record, &CaptureAttrOutput, &CaptureEndHook, 1);
    v1_->viewKind = 0;
    EXPECT_TRUE(g_records.empty()) << "nothing drawn while capturing";
    // The replay sends its vectors to the Record callback handed to CaptureControl above.
    ASSERT_EQ(0, CaptureReplay(1));
    EXPECT_EQ(3u, g_records.size());
    // Edge 1 runs from (40, 10) to (40, 40), which is a vertical line at pixel 80. The horizontal
    // edges also reach 80, so the check asks for both ends at the same x.
    for (const Rec& r : g_records) EXPECT_FALSE(std::max(r.x1, r.x2) == 80 && r.x1 == r.x2) << "edge 1 is hidden";
    EXPECT_EQ(0, CaptureAbort());
    VisibilityOptions = 0;
}

// ---- Solids, traces and 3-D faces -----------------------------------------------------------------------------

TEST_F(PrimitiveWorld, SolidsSwapTheirLastCornersAndMakeTrianglesAndOutlines) {
    // Corners in entity order 1, 2, 3, 4 = (10,10) (20,10) (10,20) (20,20): drawn 1, 2, 4, 3.
    const ObjectId square = Quad(kTypeCodeSolid, {10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {20, 20, 0});
    const ObjectId triangle = Quad(kTypeCodeTrace, {10, 10, 0}, {20, 10, 0}, {15, 20, 0}, {15, 20, 0});
    Draw(square);
    // Without the swap the outline would run (10,10), (20,10), (10,20), (20,20) and cross itself;
    // with it the records are those of the plain square in fill mode 2.
    const std::vector<Rec> want{{2, 0, -2, 4, -2}, {3, 20, 20, 40, 20}, {3, 40, 20, 40, 40},
                                {3, 40, 40, 20, 40}, {3, 20, 40, 20, 20}, {4, 0, -9, 4, -2}};
    EXPECT_EQ(want, g_records);
    g_records.clear();
    Draw(triangle);
    EXPECT_EQ(3, Count(3)) << "a repeated corner makes a triangle";
    // Fill off: the outline through the plain face route.
    g_fill = 0;
    g_records.clear();
    Draw(square);
    // Four records in all and four of kind 1 mean that no opening or closing record was sent.
    EXPECT_EQ(4u, g_records.size());
    EXPECT_EQ(4, Count(1));
}

TEST_F(PrimitiveWorld, FacesHideTheirFlaggedEdgesAndDropARepeatedCorner) {
    struct Case {
        const char* name;
        Point3 c3, c4;
        int hidden;
        int vectors;
    };
    // Each visible edge gives one vector. When corner 4 repeats corner 3, the edge between them
    // has no length and drops out, and bit 3 (0x8) then governs the edge from corner 3 back to
    // corner 1.
    const Case cases[] = {
        {"all edges", {20, 20, 0}, {10, 20, 0}, 0, 4},
        {"edge 1 hidden", {20, 20, 0}, {10, 20, 0}, 0x2, 3},
        {"edges 0 and 3 hidden", {20, 20, 0}, {10, 20, 0}, 0x9, 2},
        {"corner 4 repeats corner 3: a triangle", {20, 20, 0}, {20, 20, 0}, 0, 3},
        {"a triangle whose closing edge is hidden", {20, 20, 0}, {20, 20, 0}, 0x8, 2},
    };
    for (const Case& c : cases) {
        g_records.clear();
        Draw(Quad(kTypeCodeFace, {10, 10, 0}, {20, 10, 0}, c.c3, c.c4, c.hidden));
        EXPECT_EQ(c.vectors, static_cast<int>(g_records.size())) << c.name;
        EXPECT_EQ(c.vectors, Count(1)) << c.name << ": faces are not filled";
    }
}

TEST_F(PrimitiveWorld, FacesInPlanAndObliqueViews) {
    // A face standing in the plane y = 10 (z 0 .. 10): in plan it collapses onto one line; seen from the
    // front (the view's y is the world's z) it is a square.
    const ObjectId wall = Quad(kTypeCodeFace, {10, 10, 0}, {20, 10, 0}, {20, 10, 10}, {10, 10, 10});
    Draw(wall);
    for (const Rec& r : g_records) {
        EXPECT_EQ(20, r.y1);
        EXPECT_EQ(20, r.y2);
    }
    // The matrix set here gives y' = z and z' = -y, so the wall's height of 10 units becomes 20
    // pixels up the screen.
    Transform34& m = v1_->viewMatrix();
    TransformSetIdentity(&m);
    m.m[1][1] = 0.0;
    m.m[1][2] = 1.0;
    m.m[2][1] = -1.0;
    m.m[2][2] = 0.0;
    // The elements are written directly, so the mask derived from them has to be brought up to
    // date before the matrix is used.
    UpdateTransformMask(&m);
    g_records.clear();
    Draw(wall);
    ASSERT_EQ(4u, g_records.size());
    std::vector<int> ys;
    for (const Rec& r : g_records) ys.push_back(r.y1);
    // The sort runs first and the sorted values are then compared, as the order of the edges is
    // not under test. Two edges start at z 0 (pixel 0) and two at z 10 (pixel 20).
    EXPECT_EQ((std::vector<int>{0, 0, 20, 20}), (std::sort(ys.begin(), ys.end()), ys));
    TransformSetIdentity(&m);
}

TEST_F(PrimitiveWorld, ThickSolidDrawsBothFacesAndItsSidesInAnObliqueView) {
    Transform34& m = v1_->viewMatrix();
    TransformSetIdentity(&m);
    m.m[1][1] = 0.5;
    m.m[1][2] = 0.5;  // y' = (y + z) / 2: the top face moves up
    UpdateTransformMask(&m);
    // The bottom face covers y pixels 10..20 and the top, 10 units higher, 20..30. Seen straight
    // from above the two would coincide.
    Draw(Quad(kTypeCodeSolid, {10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {20, 20, 0}, 0, 10));
    EXPECT_EQ(2, Count(2)) << "bottom and top filled";
    EXPECT_GE(Count(1), 4) << "the sides";
    TransformSetIdentity(&m);
}

// ---- Polylines ------------------------------------------------------------------------------------------------

TEST_F(PrimitiveWorld, PolylineSegmentsFollowBulgesWidthsAndClosing) {
    // The vertex values are x, y, z, bulge, flags, start width and end width; those left out are
    // 0. Lines are counted by kind 1 and polygons by their opening record, so the kind 3 edges of
    // a filled polygon do not count as lines.
    struct Case {
        const char* name;
        std::vector<TestVertex> vertices;
        std::int16_t flags;
        int lines, polygons;
    };
    const std::vector<Case> cases{
        {"open, straight: n - 1 segments", {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}}, 0, 2, 0},
        {"closed: the last to the first", {{10, 10, 0}, {20, 10, 0}, {20, 20, 0}}, kPolylineFlagClosed, 3, 0},
        {"taper from 4 to 0: a triangle", {{10, 10, 0, 0, 0, 4, 0}, {30, 10, 0}}, 0, 0, 1},
        {"constant width 2: one filled quadrilateral", {{10, 10, 0, 0, 0, 2, 2}, {30, 10, 0}}, 0, 0, 1},
        {"3-D: straight, no widths", {{10, 10, 0, 1.0, 0x20, 4, 4}, {20, 10, 5, 0, 0x20}}, kPolylineFlag3d, 1, 0},
        {"frame vertices skipped without the frame setting",
         {{10, 10, 0}, {15, 15, 0, 0, kVertexFlagFrame}, {20, 10, 0}},
         0,
         1,
         0},
    };
    for (const Case& c : cases) {
        const ObjectId id = PolylineOf(c.vertices, c.flags);
        g_records.clear();
        Draw(id);
        EXPECT_EQ(c.lines, Count(1)) << c.name;
        EXPECT_EQ(c.polygons, Count(2)) << c.name;
    }
    // The taper: three edges, two meeting at the narrow end (30, 10) -> pixel (60, 20).
    const ObjectId taper = PolylineOf({{10, 10, 0, 0, 0, 4, 0}, {30, 10, 0}}, 0);
    g_records.clear();
    Draw(taper);
    ASSERT_EQ(3, Count(3));
    // Both ends of each edge are checked, so the two sides that meet at the tip count once each
    // and the wide end adds nothing.
    int atTip = 0;
    for (const Rec& r : g_records)
        if (r.kind == 3) atTip += (r.x1 == 60 && r.y1 == 20) + (r.x2 == 60 && r.y2 == 20);
    EXPECT_EQ(2, atTip);
    // With the frame setting the frame draws as its own chain.
    g_frame = 1;
    const ObjectId framed = PolylineOf({{10, 10, 0}, {15, 15, 0, 0, kVertexFlagFrame}, {20, 10, 0},
                                        {25, 15, 0, 0, kVertexFlagFrame}},
                                       0);
    g_records.clear();
    Draw(framed);
    EXPECT_EQ(2, Count(1)) << "the curve segment and the frame segment";
}

TEST_F(PrimitiveWorld, BulgesThroughAPolylineGiveTheSideOfTheArc) {
    struct Case {
        const char* name;
        double bulge;
        int farY;  // the y pixel of the arc's middle (chord on y = 50 -> 100)
    };
    // A bulge of 1 is a half circle. The chord of 20 units gives a radius of 10 units or 20
    // pixels, so the middle lies at 100 - 20 = 80, or at 120 for the opposite sign.
    const Case cases[] = {{"bulge 1: below the chord", 1.0, 80}, {"bulge -1: above it", -1.0, 120}};
    for (const Case& c : cases) {
        const ObjectId id = PolylineOf({{20, 50, 0, c.bulge}, {40, 50, 0}}, 0);
        g_records.clear();
        Draw(id);
        ASSERT_GT(g_records.size(), 4u) << c.name;
        // Starts on the chord and moves to the vector end farthest from it on either side.
        int far = 100;
        for (const Rec& r : g_records)
            if (std::abs(r.y2 - 100) > std::abs(far - 100)) far = r.y2;
        // The arc is drawn as short chords whose ends need not fall exactly on its extreme point,
        // hence the tolerance of one pixel.
        EXPECT_NEAR(c.farY, far, 1) << c.name;
    }
    // A wide arc: filled pieces, one a chord.
    const ObjectId wide = PolylineOf({{20, 50, 0, 1.0, 0, 2, 2}, {40, 50, 0}}, 0);
    g_records.clear();
    Draw(wide);
    EXPECT_GT(Count(2), 4);
    // As many closing records as opening ones: each filled piece is finished.
    EXPECT_EQ(Count(2), Count(4));
}

TEST_F(PrimitiveWorld, ContinueRunsThePatternAcrossVerticesOnlyWithItsFlag) {
    // A dashed linetype 4 on, 2 off ("A" alignment) over two segments of 10.
    LegacyDatabaseBind(first_, 0);
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    // The count of entries is the first free index, so storing there appends the linetype and
    // leaves the others alone.
    const int index = LegacyTableCount(linetypes);
    LegacyTableEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "DASHED6");
    entry.dependencyIndex = -1;
    entry.alignment = 'A';
    entry.dashCount = 2;
    entry.dashLength[0] = 4;
    entry.dashLength[1] = -2;
    // The sum of the dash and the gap without its sign: 4 + 2.
    entry.patternLength = 6;
    ASSERT_EQ(0, LegacyTableStore(linetypes, index, &entry));
    std::vector<bool> startsAtVertex;
    for (std::int16_t flags : {std::int16_t{0}, kPolylineFlagContinue}) {
        const ObjectId id = PolylineOf({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, flags);
        EntityLoadById(id);
        // The linetype is given to the entity after it was built. It has to be committed, because
        // Draw loads the entity again by its id.
        EntityRecord().LinetypeIndex = static_cast<std::int16_t>(index);
        ASSERT_EQ(0, CurrentEntityCommit());
        g_records.clear();
        Draw(id);
        ASSERT_FALSE(g_records.empty());
        bool atVertex = false;
        // Looks for a dash that begins exactly at the middle vertex. Run on over both segments,
        // the dashes are 10..13, 15..19, 21..25 and 27..30, so they begin at pixels 20, 30, 42 and
        // 54.
        for (const Rec& r : g_records) atVertex = atVertex || std::min(r.x1, r.x2) == 40;
        startsAtVertex.push_back(atVertex);
        // Both ends of the polyline lie in dashes.
        EXPECT_EQ(20, std::min(g_records.front().x1, g_records.front().x2)) << flags;
        EXPECT_EQ(60, std::max(g_records.back().x1, g_records.back().x2)) << flags;
    }
    // Restarted at the vertex (x 20, pixel 40) the second segment begins with a dash there; run on over
    // the whole length (3 patterns, lead 3) the vertex falls in the gap 19 .. 21.
    EXPECT_TRUE(startsAtVertex[0]);
    EXPECT_FALSE(startsAtVertex[1]);
    LegacyDatabaseForget();
}

// ---- Meshes and polyface meshes -------------------------------------------------------------------------------

TEST_F(PrimitiveWorld, MeshCellsDrawEveryEdgeOnceOpenOrClosed) {
    struct Case {
        const char* name;
        std::int16_t closed;
        int vectors;
    };
    // 3 x 3 vertices: 3 rows of 2 edges and 3 columns of 2 edges when open; closing N adds one edge to each
    // row, closing M one to each column.
    const Case cases[] = {{"open", 0, 12},
                          {"closed in N", kPolylineFlagClosedN, 15},
                          {"closed in M", kPolylineFlagClosed, 15},
                          {"closed in both", kPolylineFlagClosed | kPolylineFlagClosedN, 18}};
    for (const Case& c : cases) {
        const ObjectId id = Mesh(3, 3, c.closed);
        g_records.clear();
        Draw(id);
        EXPECT_EQ(c.vectors, static_cast<int>(g_records.size())) << c.name;
        EXPECT_EQ(0, Count(2)) << c.name << ": meshes are not filled";
    }
}

TEST_F(PrimitiveWorld, PolyFaceIndicesHideEdgesEndFacesAndDropBadOnes) {
    const std::vector<Point3> square{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}};
    struct Case {
        const char* name;
        std::vector<int> face;
        int vectors;
    };
    // Only four positions exist, so both 5 and -9 are out of range. Such an index drops the whole
    // face, including the edges between its valid corners.
    const Case cases[] = {
        {"four corners", {1, 2, 3, 4}, 4},
        {"the edge from corner 2 hidden", {1, -2, 3, 4}, 3},
        {"0 ends the face: a triangle", {1, 2, 3, 0}, 3},
        {"a triangle with its closing edge hidden", {1, 2, -3, 0}, 2},
        {"an index past the vertices drops the face", {1, 2, 5, 4}, 0},
        {"a negative index past the vertices drops it too", {1, 2, -9, 0}, 0},
    };
    for (const Case& c : cases) {
        const ObjectId id = PolyFace(square, {c.face});
        g_records.clear();
        Draw(id);
        EXPECT_EQ(c.vectors, static_cast<int>(g_records.size())) << c.name;
    }
}

// ---- Regenerated into two tiled viewports ---------------------------------------------------------------------

class PrimitiveRegen : public PrimitiveWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PrimitiveWorld::SetUp());
        // The recorder of the base fixture is taken out again, as these tests compare the calls
        // that reach the driver.
        OutputVector = savedVector_;
        // Both viewports join the chain, so each can be regenerated and replayed in turn.
        ViewportsChainAll();
        savedQuery_ = EntityIndexQueryHooksSet({});
        EntityIndexQueryInstall();
        OutputCallbacksWriterInstall();
    }
    // Clears the output callbacks and the state left by the regeneration first. The base TearDown
    // must come last, as it sets OutputVector to the value saved at the start.
    void TearDown() override {
        EntityIndexQueryHooksSet(savedQuery_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        ChainHold = 0;
        LayerColourTableClear();
        PrimitiveWorld::TearDown();
    }
    // The vectors and polygons the driver drew.
    static std::vector<std::string> Drawn(const RecordingDriver& driver) {
        // All vectors come first and then all polygons. The order inside each group is compared,
        // but not how the two groups were interleaved.
        std::vector<std::string> out = driver.CallsOf("vector");
        for (const std::string& call : driver.Calls())
            if (call.compare(0, 7, "polygon") == 0) out.push_back(call);
        return out;
    }
    EntityIndexQueryHooks savedQuery_;
};

TEST_F(PrimitiveRegen, EveryClassRedrawsFromTheListsWithTheSameDriverCalls) {
    std::vector<ObjectId> ids;
    ids.push_back(Quad(kTypeCodeSolid, {10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {20, 20, 0}));
    ids.push_back(Quad(kTypeCodeTrace, {30, 10, 0}, {40, 10, 0}, {30, 12, 0}, {40, 12, 0}));
    ids.push_back(Quad(kTypeCodeFace, {50, 10, 0}, {60, 10, 0}, {60, 20, 5}, {50, 20, 5}, 0x2));
    ids.push_back(PolylineOf({{10, 30, 0, 0.5, 0, 1, 1}, {30, 30, 0, 0, 0, 2, 0}, {40, 40, 0}}, kPolylineFlagClosed));
    ids.push_back(PolylineOf({{50, 30, 0}, {60, 35, 4}, {70, 30, 8}}, kPolylineFlag3d));
    ids.push_back(Mesh(3, 4, kPolylineFlagClosedN));
    ids.push_back(PolyFace({{70, 70, 0}, {80, 70, 0}, {80, 80, 0}, {70, 80, 0}}, {{1, -2, 3, 0}, {1, 3, 4, 0}}));
    // Lets go of the entity appended last before the regeneration goes through the drawing.
    IgnoreResult(CurrentObjectRelease());
    RecordingDriver driver;
    for (Viewport* v : {v1_, v2_}) {
        driver.Clear();
        CurrentViewport = v;
        // Draws the entities through the driver and writes the display lists that the replay below
        // reads.
        RegenCurrentViewportRebuild();
        const std::vector<std::string> direct = Drawn(driver);
        // Keeps the comparison from passing on two empty or nearly empty lists.
        EXPECT_GT(direct.size(), 40u) << v->number;
        driver.Clear();
        // Set again, so that the replay does not depend on the viewport the regeneration leaves
        // current.
        CurrentViewport = v;
        ChainHold = 0;
        // Replayed in the order the entities were made, because the comparison with the
        // regeneration depends on the order of the calls.
        for (const ObjectId id : ids) {
            // The header's chunk, then each vertex and the sequence end in chunks of their own.
            EntityLoadById(id);
            for (;;) {
                const EntityTypeCode type = EntityRecord().TypeCode;
                // The walk over a polyline's parts ends here, before a replay is asked for the
                // sequence end.
                if (type == kTypeCodeSeqEnd) break;
                // The id is that of the part just read, so each turn of the loop replays one
                // vertex or the header.
                DisplayListReplay(nullptr, EntityState().CurrentEntityId);
                while (DisplayListRead() == 0) DisplayListApplyAttrs();
                // A solid, trace or face has no parts, so one chunk is all it has.
                if (type != kTypeCodePolyline && type != kTypeCodeVertex) break;
                if (EntityReadNext() != 0) break;
            }
        }
        EXPECT_EQ(direct, Drawn(driver)) << v->number;
    }
}

}  // namespace entity_primitives_test
}  // namespace drafter

namespace drafter {

// The face output module's entry: no programmable dialogs yet, so the text-mode entry runs whatever the
// flag; without one installed it answers 0.
TEST(FaceOutputEntry, TextModeEntryWhateverTheFlag) {
    // Setting returns the entry installed before, which is kept for the end of the test; with the
    // slot empty the answer has to be 0.
    const FaceTextEntryFn saved = FaceTextEntrySet(nullptr);
    EXPECT_EQ(0, DialogOrTextEntry(1));
    // Answers 7 so that its result cannot be mistaken for the 0 given without an entry.
    FaceTextEntrySet([] { return 7; });
    EXPECT_EQ(7, DialogOrTextEntry(0));
    EXPECT_EQ(7, DialogOrTextEntry(1));
    FaceTextEntrySet(saved);
}

}  // namespace drafter
