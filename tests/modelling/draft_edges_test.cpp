// Tests of kernel edges from drafting curves, the turn rule of tracked edges, the statuses of regions from
// tracked edges, the tracked-edge graph, and regions made from lines and a circle in a drawing that is
// saved, read back and saved again to the same bytes.
#include "modelling/entities/draft_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "editing/current_entity.h"
#include "editing/selection_set.h"
#include "foundation/status.h"
#include "modelling/commands/tracked_edges.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_region.h"
#include "modelling/kernel/curve_ops.h"
#include "tests/modelling/model_drawing_world.h"

namespace drafter {
namespace draft_edges_test {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// The fixture shares one drawing database and the current-entity record among its tests. Objects
// that never enter a drawing go into owned_ and tracked edges into tracked_, so a test may return
// early without freeing them itself.
class DraftEdges : public ModelDrawingWorld {
protected:
    void SetUp() override {
        ModelDrawingWorld::SetUp();
        // The drafting entities live in the pools a drawing makes.
        database_ = Keep(new ApiDatabase(1));
        // The same database as database_, seen through its implementation; the drawing tests
        // append to it and save it.
        db_ = DatabaseImplOf(database_);
    }
    // Objects and tracked edges go before the base teardown, while the database whose pools hold
    // the entities still exists. Clearing the type code keeps the type a test put in the record
    // from reaching later code.
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        for (TrackedEdge* edge : tracked_) TrackedEdgeDelete(edge);
        tracked_.clear();
        EntityRecord().TypeCode = 0;
        ModelDrawingWorld::TearDown();
    }
    // Returns its argument, so a new object can be registered in the middle of a table row. Null
    // passes through without being listed. An object appended to a drawing must not be given here
    // as well, because TearDown deletes whatever is listed.
    template <class T>
    T* Own(T* object) {
        if (object) owned_.push_back(object);
        return object;
    }
    // Line, Circle and Arc return objects nobody owns yet: the caller either wraps them in Own or
    // appends them to a drawing.
    ApiLine* Line(const Point3& a, const Point3& b) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, a);
        ApiLineSetEnd(line, b);
        return line;
    }
    ApiCircle* Circle(const Point3& centre, double r) {
        auto* circle = new ApiCircle();
        ApiCircleSetCenter(circle, centre);
        ApiCircleSetRadius(circle, r);
        return circle;
    }
    ApiArc* Arc(const Point3& centre, double r, double start, double end) {
        auto* arc = new ApiArc();
        ApiArcSetCenter(arc, centre);
        ApiArcSetRadius(arc, r);
        ApiArcSetStartAngle(arc, start);
        ApiArcSetEndAngle(arc, end);
        return arc;
    }
    // A tracked edge of a straight line or an arc about centre (radius 1 unless given) in the x-y plane.
    TrackedEdge* LineEdge(const Point3& a, const Point3& b) {
        KernelEntity* made = KernelLineEdge(a, b, 1);
        EXPECT_NE(nullptr, made);
        // The tracked edge is given the kernel edge as a body, the two ends as the caller named
        // them, the z axis as normal and a null id, since no drawing entity lies behind it.
        TrackedEdge* edge = TrackedEdgeNew(KernelEntityBody(made), a, b, Vector3(0, 0, 1), kNullObjectId);
        tracked_.push_back(edge);
        return edge;
    }
    TrackedEdge* ArcEdge(const Point3& centre, double start, double end, double r = 1) {
        // The radius is carried by the length of the major axis vector (r, 0, 0); the ratio 1
        // makes the ellipse a circle.
        KernelEntity* made = KernelArcEdge(centre, Vector3(0, 0, 1), Vector3(r, 0, 0), 1, start, end, 1);
        EXPECT_NE(nullptr, made);
        // The ends are worked out again from the angles and must agree with the kernel edge. With
        // r = 1, 0 to pi / 2 gives (1, 0, 0) and (0, 1, 0); a full turn gives the same point
        // twice, apart from rounding.
        const Point3 a = centre + Vector3(r * std::cos(start), r * std::sin(start), 0);
        const Point3 b = centre + Vector3(r * std::cos(end), r * std::sin(end), 0);
        TrackedEdge* edge = TrackedEdgeNew(KernelEntityBody(made), a, b, Vector3(0, 0, 1), kNullObjectId);
        tracked_.push_back(edge);
        return edge;
    }
    // When the region has no model the area stays 0, so a comparison with a positive expected area
    // fails too.
    static double AreaOf(ApiRegion* region) {
        double area = 0;
        ModelRegion* model = ModelRegionOf(region);
        EXPECT_NE(nullptr, model);
        if (model) {
            EXPECT_EQ(kModelOk, model->Area(&area));
        }
        return area;
    }
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    std::vector<ApiObject*> owned_;
    std::vector<TrackedEdge*> tracked_;
};

// ---- Edges from curves --------------------------------------------------------------------------------

struct EdgeAnswer {
    int status = -1;
    KernelBody* edge = nullptr;
    Point3 start, end;
    // The tests expect 0 or 1 for closed, so -1 shows an answer that was never written.
    int closed = -1, shape = -1;
    Vector3 normal;
};

// A null entity asks for the edge of the current-entity record instead. The edge body in the
// answer belongs to the caller, who deletes it through KernelBodyEntity.
EdgeAnswer EdgeOf(ApiEntity* entity) {
    EdgeAnswer a;
    a.status = EdgeFromDraftCurve(&a.edge, &a.start, &a.end, &a.closed, &a.shape, &a.normal, entity);
    return a;
}

// A curve that yields no edge is not an error: the status is still kModelOk and only the null edge
// tells. That holds for zero length, zero radius, no sweep and an entity of another kind.
TEST_F(DraftEdges, EdgesOfPublicCurvesByKind) {
    // The radius turns the angle gap into a length. Doubles just below 2 pi lie about 8.9e-16
    // apart, so the 5e-16 taken off below rounds to one such step, which is about 8.9e-10 of
    // length at this radius.
    const double big = 1e6;
    // A sweep that misses a full turn by a length within the tolerance closes.
    const double nearlyFull = 2 * kPi - 0.5e-9 / big;
    // The closed, shape, start and end columns are compared only in rows that expect an edge; in
    // the other rows they are mere fillers.
    const struct {
        const char* name;
        ApiEntity* entity;
        bool edge;
        int closed, shape;
        Point3 start, end;
    } cases[] = {
        {"line", Own(Line(Point3(1, 2, 3), Point3(4, 6, 3))), true, 0, kDraftShapeStraight, Point3(1, 2, 3),
         Point3(4, 6, 3)},
        {"zero-length line", Own(Line(Point3(1, 2, 3), Point3(1, 2, 3))), false, 0, kDraftShapeStraight, Point3(1, 2, 3),
         Point3(1, 2, 3)},
        {"circle", Own(Circle(Point3(1, 1, 0), 2)), true, 1, kDraftShapePlanar, Point3(3, 1, 0), Point3(3, 1, 0)},
        {"zero-radius circle", Own(Circle(Point3(1, 1, 0), 0)), false, 1, kDraftShapePlanar, Point3(), Point3()},
        {"quarter arc", Own(Arc(Point3(0, 0, 0), 2, 0, kPi / 2)), true, 0, kDraftShapePlanar, Point3(2, 0, 0),
         Point3(0, 2, 0)},
        {"nearly full arc on a large radius", Own(Arc(Point3(0, 0, 0), big, 0, nearlyFull)), true, 1,
         kDraftShapePlanar, Point3(big, 0, 0), Point3(big, 0, 0)},
        {"arc of no sweep", Own(Arc(Point3(0, 0, 0), 2, 1, 1)), false, 0, kDraftShapePlanar, Point3(), Point3()},
        {"another entity", nullptr, false, 0, kDraftShapeStraight, Point3(), Point3()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The null row gets its solid here, because passing null on to EdgeOf would read the
        // current record and not test another entity at all.
        const EdgeAnswer a = c.entity ? EdgeOf(c.entity) : EdgeOf(Own(new ApiSolid()));
        EXPECT_EQ(kModelOk, a.status);
        EXPECT_EQ(c.edge, a.edge != nullptr);
        // Without an edge there is nothing to free, and the other answers are not looked at.
        if (!a.edge) continue;
        EXPECT_EQ(c.closed, a.closed);
        EXPECT_EQ(c.shape, a.shape);
        // The tolerance grows with the distance from the origin: about 4.7e-9 for the line
        // starting at (1, 2, 3), but about 1e-3 for the arc starting at (1e6, 0, 0).
        const double tol = 1e-9 * (1 + Vector3Length(c.start - Point3()));
        EXPECT_NEAR(0, Vector3Length(a.start - c.start), tol);
        EXPECT_NEAR(0, Vector3Length(a.end - c.end), tol);
        // A straight edge fixes no plane, so its normal is left unchecked. For planar curves the
        // sign counts too: a normal along -z would fail.
        if (c.shape == kDraftShapePlanar) {
            EXPECT_NEAR(1, a.normal.z, 1e-12);
        }
        KernelDeleteEntity(KernelBodyEntity(a.edge));
    }
}

// The same conversion, fed from the current record: each row overwrites the type, points and
// radius, then asks with a null entity.
TEST_F(DraftEdges, EdgesOfTheCurrentRecordByType) {
    LegacyEntityRecord& r = EntityRecord();
    // With no object on the record, its own fields are what describes the curve.
    r.CurrentObject = nullptr;
    r.Normal[0] = r.Normal[1] = 0;
    r.Normal[2] = 1;
    r.Elevation = 0;
    // The solid's corners are not stored in order round the outline: P3 is (0, 2, 0) and P4 is (2,
    // 2, 0), so a walk round the square visits P4 before P3.
    const struct {
        const char* name;
        int type;
        Point3 p1, p2, p3, p4;
        double radius;
        bool edge;
        int closed;
    } cases[] = {
        {"line", kTypeCodeLine, Point3(0, 0, 0), Point3(3, 4, 0), {}, {}, 0, true, 0},
        {"old line", kTypeCodeOldLine, Point3(0, 0, 0), Point3(3, 4, 0), {}, {}, 0, true, 0},
        {"circle", kTypeCodeCircle, {}, {}, {}, {}, 2, true, 1},
        {"solid", kTypeCodeSolid, Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0), Point3(2, 2, 0), 0, true, 1},
        // A triangle repeats its third corner.
        {"triangular solid", kTypeCodeSolid, Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0), Point3(0, 2, 0), 0,
         true, 1},
        {"text", kTypeCodeText, {}, {}, {}, {}, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.TypeCode = static_cast<EntityTypeCode>(c.type);
        r.P1 = c.p1;
        r.P2 = c.p2;
        r.P3 = c.p3;
        r.P4 = c.p4;
        r.Center = Point3(1, 1, 0);
        r.Radius = c.radius;
        const EdgeAnswer a = EdgeOf(nullptr);
        EXPECT_EQ(kModelOk, a.status);
        EXPECT_EQ(c.edge, a.edge != nullptr);
        if (!a.edge) continue;
        EXPECT_EQ(c.closed, a.closed);
        // A closed edge reports one point as both its start and its end.
        if (c.closed) {
            EXPECT_NEAR(0, Vector3Length(a.end - a.start), 1e-12);
        }
        KernelDeleteEntity(KernelBodyEntity(a.edge));
    }
}

TEST_F(DraftEdges, TheCurrentObjectEntityAndTheRegionOfTheCurrentCurve) {
    LegacyEntityRecord& r = EntityRecord();
    r.Normal[0] = r.Normal[1] = 0;
    r.Normal[2] = 1;
    r.Elevation = 0;
    // An object entity on the record stands for its object: a circle here, whatever the record's own data.
    ApiCircle* circle = Own(Circle(Point3(0, 0, 0), 3));
    r.TypeCode = kTypeCodeObjectEntity;
    r.CurrentObject = circle;
    // The object is handed back only when the type code says object entity; with the circle's type
    // code the same pointer gives null.
    EXPECT_EQ(circle, AsObjectEntity(circle, kTypeCodeObjectEntity));
    EXPECT_EQ(nullptr, AsObjectEntity(circle, kTypeCodeCircle));
    EdgeAnswer a = EdgeOf(nullptr);
    ASSERT_NE(nullptr, a.edge);
    EXPECT_EQ(1, a.closed);
    KernelDeleteEntity(KernelBodyEntity(a.edge));
    // Cleared so that the rest of the test works from the record's own fields, and so that the
    // record does not keep a pointer to the circle that TearDown deletes.
    r.CurrentObject = nullptr;

    // A closed planar curve of the record becomes a region; an open one does not.
    r.TypeCode = kTypeCodeCircle;
    r.Center = Point3(1, 1, 0);
    // Radius 2 gives the area pi * 2 * 2 = 4 pi expected below.
    r.Radius = 2;
    ApiRegion* region = nullptr;
    ASSERT_EQ(kModelOk, EdgeObjectFromDraftCurve(&region, 0, 1));
    ASSERT_NE(nullptr, region);
    Own(region);
    EXPECT_NEAR(4 * kPi, AreaOf(region), 1e-7);
    r.TypeCode = kTypeCodeLine;
    r.P1 = Point3(0, 0, 0);
    r.P2 = Point3(1, 0, 0);
    ApiRegion* none = nullptr;
    // Unlike EdgeFromDraftCurve, which answers kModelOk with a null edge, this call reports
    // failure when it has nothing to make, and leaves the region pointer null.
    EXPECT_EQ(kModelFailed, EdgeObjectFromDraftCurve(&none, 0, 0));
    EXPECT_EQ(nullptr, none);
}

// ---- The turn rule ------------------------------------------------------------------------------------

// A bare record for the turn rule: tangents and second vectors only, a distinct fake edge.
TrackedEdge Bare(std::uintptr_t id, const Vector3& tangent, const Vector3& second = Vector3()) {
    TrackedEdge e;
    // The pointer is only an identity to compare and must never be followed or given to
    // TrackedEdgeDelete. Records with the same id look like two partners on one kernel edge: id 3
    // gives address 48 for both.
    e.edge = reinterpret_cast<KernelBody*>(id * 16);
    e.start.tangent = tangent;
    e.start.second = second;
    return e;
}

TEST_F(DraftEdges, TheTurnRuleTakesTheLeftmostWayOn) {
    // The incoming edge arrives at the node along +x: its end tangent points back, along -x.
    const Vector3 back(-1, 0, 0);
    // Travel is along +x, so a start tangent of (0, 1, 0) is a quarter turn to the left, (0, -1,
    // 0) a quarter turn to the right, and (1, 0.01, 0) a left turn of about half a degree, which
    // is still enough to beat going straight.
    const struct {
        const char* name;
        std::vector<TrackedEdge> candidates;
        Vector3 incomingSecond;
        int chosen;  // index into candidates, -1 none
    } cases[] = {
        {"left beats straight and right", {Bare(1, {0, -1, 0}), Bare(2, {1, 0, 0}), Bare(3, {0, 1, 0})}, {}, 2},
        {"straight beats right", {Bare(1, {0, -1, 0}), Bare(2, {1, 0, 0})}, {}, 1},
        {"a slight left beats straight", {Bare(1, {1, 0, 0}), Bare(2, {1, 0.01, 0})}, {}, 1},
        // Back along the incoming edge: bending less to the left of a than the incoming edge counts as
        // a full turn and wins; bending more counts as nothing and loses.
        {"back, bending less, wins", {Bare(1, {0, -1, 0}), Bare(2, back, {0, 1, 0})}, {0, -2, 0}, 1},
        {"back, bending more, loses", {Bare(1, {0, -1, 0}), Bare(2, back, {0, -3, 0})}, {0, -2, 0}, 0},
        // Two ways straight on: the one whose second vector reaches further across wins.
        {"tie decided by curvature", {Bare(1, {1, 0, 0}, {0, 1, 0}), Bare(2, {1, 0, 0}, {0, 5, 0})}, {}, 1},
        {"no candidate", {}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The node needs pointers to records that can change, and the row is const, so the row is
        // copied. The copy must not grow once the addresses are taken.
        std::vector<TrackedEdge> candidates = c.candidates;
        TrackedEdgeNode node;
        TrackedEdgeNodeInit(&node, Point3());
        for (TrackedEdge& candidate : candidates) node.starting.push_back(&candidate);
        // Id 99 matches no candidate, so none is passed over as the incoming edge's partner.
        TrackedEdge incoming = Bare(99, Vector3(1, 0, 0));
        incoming.end.node = &node;
        incoming.end.tangent = back;
        incoming.end.second = c.incomingSecond;
        // A null normal takes the default sense, in which left is counterclockwise seen from +z.
        TrackedEdge* next = TrackedEdgeNextAtEnd(&incoming, nullptr);
        EXPECT_EQ(c.chosen < 0 ? nullptr : &candidates[static_cast<std::size_t>(c.chosen)], next);
    }
    // Used candidates and the incoming edge's own partner are passed over.
    TrackedEdgeNode node;
    TrackedEdgeNodeInit(&node, Point3());
    TrackedEdge left = Bare(1, {0, 1, 0}), straight = Bare(2, {1, 0, 0});
    // This left turn would win by the rule; the used flag alone puts it out of the running.
    left.flags = kTrackedEdgeUsed;
    TrackedEdge incoming = Bare(3, Vector3(1, 0, 0));
    // It shares id 3 with the incoming edge and also turns left, so it would win if partners were
    // not skipped.
    TrackedEdge partner = Bare(3, Vector3(0, 1, 0));
    node.starting = {&left, &partner, &straight};
    incoming.end.node = &node;
    incoming.end.tangent = back;
    EXPECT_EQ(&straight, TrackedEdgeNextAtEnd(&incoming, nullptr));
    // Turned about a normal facing down, left and right change places.
    left.flags = 0;
    TrackedEdge right = Bare(4, {0, -1, 0});
    node.starting = {&left, &right};
    const Vector3 down(0, 0, -1);
    // Seen with the normal down, the way to the left of +x is (0, 0, -1) x (1, 0, 0) = (0, -1, 0),
    // which is the record called right.
    EXPECT_EQ(&right, TrackedEdgeNextAtEnd(&incoming, &down));
}

// Covers the end data of a tracked edge, the kernel edge that two partners share, and the dead-end
// test of a node.
TEST_F(DraftEdges, TrackedEdgesKnowTheirEndsPartnersAndDeadEnds) {
    TrackedEdge* arc = ArcEdge(Point3(), 0, kPi / 2);
    // The start tangent runs along the edge, the end tangent back into it.
    EXPECT_NEAR(1, arc->start.tangent.y, 1e-9);
    // The arc reaches (0, 1, 0) travelling along -x, so the tangent pointing back into it is +x.
    EXPECT_NEAR(1, arc->end.tangent.x, 1e-9);
    // Towards the centre of the circle.
    EXPECT_NEAR(-1, arc->start.second.x, 1e-9);
    EXPECT_EQ(0, EndsCoincide(arc));
    auto* partner = new TrackedEdge;
    // The copy lies on the same kernel edge as the arc, and reversing it swaps start and end
    // without making a new edge.
    TrackedEdgeCopyAsPartner(partner, arc);
    TrackedEdgeReverse(partner);
    EXPECT_EQ(arc->edge, partner->edge);
    // The partner's end is the arc's start. The tangent there already points from the node into
    // the edge, so it stays +y and is not negated.
    EXPECT_NEAR(1, partner->end.tangent.y, 1e-9);
    // Deleting one partner takes the shared kernel edge with it, so the survivor must lose both
    // its edge and its partner pointer. Otherwise deleting the arc in TearDown would reach freed
    // data.
    TrackedEdgeDelete(partner);
    EXPECT_EQ(nullptr, arc->edge);
    EXPECT_EQ(nullptr, arc->partner);

    TrackedEdgeNode node;
    TrackedEdgeNodeInit(&node, Point3());
    TrackedEdge a, b;
    const struct {
        std::vector<TrackedEdge*> ending, starting;
        // A node is a dead end when exactly one distinct edge touches it. An edge listed as both
        // ending and starting there still counts once, two different edges make a way through, and
        // an empty node is no dead end.
        int deadEnd;
    } cases[] = {
        {{&a}, {}, 1}, {{}, {&a}, 1}, {{&a}, {&a}, 1}, {{&a}, {&b}, 0}, {{&a, &b}, {}, 0}, {{}, {}, 0},
    };
    for (const auto& c : cases) {
        node.ending = c.ending;
        node.starting = c.starting;
        EXPECT_EQ(c.deadEnd, TrackedEdgeNodeIsDeadEnd(&node));
    }
}

// ---- Region statuses ----------------------------------------------------------------------------------

TEST_F(DraftEdges, RegionsFromTrackedEdgesReportWhyAnOutlineFails) {
    // The lens arcs meet at (1/2, h) and (1/2, -h). Each spans 2 pi / 3 and cuts off a segment of
    // pi / 3 - h / 2, so the lens covers twice that, about 1.228.
    const double h = std::sqrt(3.0) / 2;
    // In the figure eight the two diagonals cross at (1, 1). The many-ends row is two triangles
    // sharing the origin, where four line ends meet. The area counts only in rows that give a
    // region.
    const struct {
        const char* name;
        std::vector<TrackedEdge*> edges;
        int result, status;
        double area;
    } cases[] = {
        {"lens of two arcs",
         {ArcEdge(Point3(0, 0, 0), -kPi / 3, kPi / 3), ArcEdge(Point3(1, 0, 0), 2 * kPi / 3, 4 * kPi / 3)},
         kModelOk,
         kRegionBuildOk,
         2 * (kPi / 3 - h / 2)},
        {"two equal arcs",
         {ArcEdge(Point3(), 0, kPi), ArcEdge(Point3(), 0, kPi)},
         kModelFailed,
         kRegionBuildOverlap,
         0},
        {"figure eight",
         {LineEdge(Point3(0, 0, 0), Point3(2, 2, 0)), LineEdge(Point3(2, 2, 0), Point3(2, 0, 0)),
          LineEdge(Point3(2, 0, 0), Point3(0, 2, 0)), LineEdge(Point3(0, 2, 0), Point3(0, 0, 0))},
         kModelFailed,
         kRegionBuildCrossing,
         0},
        {"three ends at one point",
         {LineEdge(Point3(0, 0, 0), Point3(1, 0, 0)), LineEdge(Point3(1, 0, 0), Point3(1, 1, 0)),
          LineEdge(Point3(1, 1, 0), Point3(0, 0, 0)), LineEdge(Point3(0, 0, 0), Point3(-1, 2, 0)),
          LineEdge(Point3(-1, 2, 0), Point3(-2, 1, 0)), LineEdge(Point3(-2, 1, 0), Point3(0, 0, 0))},
         kModelFailed,
         kRegionBuildManyEnds,
         0},
        {"a single closed circle", {ArcEdge(Point3(5, 5, 0), 0, 2 * kPi, 2)}, kModelOk, kRegionBuildOk, 4 * kPi},
        {"a square drawn clockwise",
         {LineEdge(Point3(0, 0, 0), Point3(0, 2, 0)), LineEdge(Point3(0, 2, 0), Point3(2, 2, 0)),
          LineEdge(Point3(2, 2, 0), Point3(2, 0, 0)), LineEdge(Point3(2, 0, 0), Point3(0, 0, 0))},
         kModelOk,
         kRegionBuildOk,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiRegion* region = nullptr;
        int status = -1;
        EXPECT_EQ(c.result, RegionFromTrackedEdges(c.edges, &region, &status));
        EXPECT_EQ(c.status, status);
        // A region is handed out exactly when the result is kModelOk; a failed outline leaves the
        // pointer null.
        EXPECT_EQ(c.result == kModelOk, region != nullptr);
        if (!region) continue;
        Own(region);
        EXPECT_NEAR(c.area, AreaOf(region), 1e-7);
        // The region faces the user's z axis, and each edge asks for its source to be written back.
        Vector3 normal;
        ASSERT_EQ(kModelOk, ApiRegionNormal(region, &normal));
        // This holds for the clockwise square as well: the drawing direction of the edges does not
        // decide which way the region faces.
        EXPECT_NEAR(1, normal.z, 1e-12);
        for (TrackedEdge* edge : c.edges) EXPECT_TRUE(edge->flags & kTrackedEdgeWriteBack);
    }
}

// ---- The graph ----------------------------------------------------------------------------------------

TEST_F(DraftEdges, TheGraphPrunesDanglingChainsAndWalksTheLoop) {
    // A unit square with a tail of two edges hanging off one corner.
    std::vector<TrackedEdge*> edges = {
        LineEdge(Point3(0, 0, 0), Point3(1, 0, 0)), LineEdge(Point3(1, 0, 0), Point3(1, 1, 0)),
        LineEdge(Point3(1, 1, 0), Point3(0, 1, 0)), LineEdge(Point3(0, 1, 0), Point3(0, 0, 0)),
        LineEdge(Point3(1, 1, 0), Point3(2, 2, 0)), LineEdge(Point3(2, 2, 0), Point3(3, 2, 0)),
    };
    TrackedEdgeGraph graph;
    ASSERT_EQ(kModelOk, TrackedEdgeGraphAttach(&graph, edges));
    // Six edges have twelve ends, but coinciding ends share a node: four corners, (2, 2) and (3,
    // 2).
    EXPECT_EQ(6u, graph.nodes.size());
    std::vector<TrackedEdge*> all;
    TrackedEdgeGraphEdges(graph.nodes, &all);
    // Each edge is reachable from two nodes yet is listed once.
    EXPECT_EQ(6u, all.size());
    std::vector<TrackedEdge*> used;
    // Pruning works inward from (3, 2): taking off the last edge turns (2, 2) into a dead end, so
    // the next edge goes too. The corner (1, 1) still has two edges and stops it. Pruned edges
    // move from edges to used.
    TrackedEdgeGraphPrune(&graph, &edges, &used);
    EXPECT_EQ(4u, edges.size());
    EXPECT_EQ(2u, used.size());
    EXPECT_EQ(4u, graph.nodes.size());
    std::vector<TrackedEdge*> loop;
    std::vector<TrackedEdgeNode*> branches;
    int same = -1;
    // The walk sets out from the node where the first edge starts and must bring back all four
    // sides of the square.
    ASSERT_EQ(kModelOk, TrackedEdgeGraphWalk(&graph, edges[0], edges[0]->start.node, nullptr, &loop, &same, &branches));
    EXPECT_EQ(4u, loop.size());
    EXPECT_EQ(0, same);
    // The edges carry the number of their outline, counted from 0, while graph.outlines holds how
    // many there are.
    for (TrackedEdge* edge : loop) EXPECT_EQ(0, edge->index);
    EXPECT_EQ(1, graph.outlines);
    // The walked edges now count as used, so removing them empties both the edge list and the
    // graph. The records themselves remain in tracked_ for TearDown.
    TrackedEdgeGraphRemoveUsed(&graph, &edges, &used);
    EXPECT_TRUE(edges.empty());
    EXPECT_TRUE(graph.nodes.empty());
    TrackedEdgeGraphFree(&graph);

    // An edge whose two ends are one node cannot be attached.
    TrackedEdgeGraph loopGraph;
    // A full turn starts and ends at (1, 0, 0). A single closed edge is therefore no matter for
    // the graph, though RegionFromTrackedEdges accepts one.
    EXPECT_EQ(kModelFailed, TrackedEdgeGraphAttach(&loopGraph, {ArcEdge(Point3(), 0, 2 * kPi)}));
    TrackedEdgeGraphFree(&loopGraph);
}

// ---- Regions in a drawing -----------------------------------------------------------------------------

class RegionDrawing : public DraftEdges {
protected:
    // Reads saved bytes into a new database and answers null when any step fails. The handle table
    // must exist before the read, since the test afterwards looks objects up by handle.
    DatabaseImpl* Reread(const Bytes& bytes) {
        DatabaseImpl* reread = DatabaseImplOf(Keep(new ApiDatabase(0)));
        if (!reread || reread->EnsureHandleTable() != kStatusOk) return nullptr;
        DrawingFileFiler* input = NewFiler(bytes);
        const int status = DatabaseReadFromFiler(reread, input);
        // Done before the status is looked at, so the filer is handed over after a failed read
        // too.
        HandOver(input);
        return status == kStatusOk ? reread : nullptr;
    }
};

TEST_F(RegionDrawing, RegionsFromFourLinesAndACircleSaveOpenAndSaveToTheSameBytes) {
    // A 2 x 3 rectangle of lines drawn in no particular direction, a circle, and a stray line.
    const std::vector<ApiEntity*> curves = {
        Line(Point3(0, 0, 0), Point3(2, 0, 0)), Line(Point3(2, 3, 0), Point3(2, 0, 0)),
        Line(Point3(2, 3, 0), Point3(0, 3, 0)), Line(Point3(0, 0, 0), Point3(0, 3, 0)),
        Circle(Point3(10, 0, 0), 1),           Line(Point3(20, 0, 0), Point3(21, 0, 0)),
    };
    std::vector<ObjectId> ids;
    // From here on the curves belong to the drawing, which is why they are not passed to Own.
    for (ApiEntity* curve : curves) ids.push_back(Append(db_, curve));
    std::vector<ApiRegion*> regions;
    // The four lines give one region and the circle another; the stray line closes nothing and is
    // left out.
    ASSERT_EQ(2, RegionBuilderRun(ids, 0, 0, 1, &regions));
    std::vector<double> areas;
    std::vector<ObjectId> regionIds;
    for (ApiRegion* region : regions) {
        areas.push_back(AreaOf(region));
        regionIds.push_back(Append(db_, region));
    }
    // Sorted so that the test does not depend on the order in which the regions are built: pi
    // comes before 2 * 3 = 6.
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(kPi, areas[0], 1e-7);
    EXPECT_NEAR(6, areas[1], 1e-7);

    const Bytes first = Save(db_);
    DatabaseImpl* reread = Reread(first);
    ASSERT_NE(nullptr, reread);
    for (std::size_t i = 0; i < regionIds.size(); ++i) {
        // An object id belongs to the database it came from, so the region is found again by its
        // handle, which the file keeps.
        HandleNode* node = HandleTableLookup(reread->Handles(), HandleNodeHandle(ObjectIdToNode(regionIds[i])));
        ASSERT_NE(nullptr, node);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0));
        auto* region = static_cast<ApiRegion*>(object);
        EXPECT_EQ(0, ApiRegionStatus(region));
        double perimeter = 0;
        EXPECT_EQ(kModelOk, ApiRegionPerimeter(region, &perimeter));
        // Either region may come up: the rectangle measures 2 + 3 + 2 + 3 = 10 round its edge, the
        // unit circle 2 pi.
        EXPECT_TRUE(std::fabs(perimeter - 10) < 1e-7 || std::fabs(perimeter - 2 * kPi) < 1e-7) << perimeter;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The handle seed is part of what is compared, so the reread drawing takes over the first
    // one's seed before it is saved.
    reread->HeaderVariables()->handleSeed = db_->HandleSeed();
    EXPECT_EQ(first, Save(reread));
}

TEST_F(RegionDrawing, RegionsFromASetGoIntoTheDrawingAndTheSet) {
    // RegionsFromSelection is given no database, so the test's drawing is made current first and
    // the previous one is put back at the end.
    ApiDatabase* previous = CurrentDatabaseWrapperSet(database_);
    const std::vector<ApiEntity*> curves = {
        Circle(Point3(0, 0, 0), 1), Circle(Point3(5, 0, 0), 2), Line(Point3(9, 0, 0), Point3(10, 0, 0)),
        Line(Point3(0, 0, 0), Point3(0, 0, 0)),
    };
    SelectionSet* set = SelSetNew();
    for (ApiEntity* curve : curves) SelSetAdd(set, Append(db_, curve), nullptr, nullptr, 0);
    // Only the two circles give regions; neither the open line nor the line of zero length does.
    EXPECT_EQ(2, RegionsFromSelection(set));
    // The set now holds the two new regions, each in the drawing with its circle's area.
    EXPECT_EQ(2, SelSetCount(set));
    std::vector<double> areas;
    SelectionMember member;
    // The slot starts at -1, before the first member, and each call moves it on; a result other
    // than 0 ends the loop.
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &member) == 0;) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, member.entity, kOpenForRead, 0));
        // Shows that the member is a region before the cast below relies on it.
        ASSERT_NE(nullptr, ModelRegionOf(object));
        areas.push_back(AreaOf(static_cast<ApiRegion*>(object)));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    std::sort(areas.begin(), areas.end());
    // Stops here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(2u, areas.size());
    EXPECT_NEAR(kPi, areas[0], 1e-7);
    EXPECT_NEAR(4 * kPi, areas[1], 1e-7);
    SelSetDelete(set);
    CurrentDatabaseWrapperSet(previous);
}

}  // namespace draft_edges_test
}  // namespace drafter
