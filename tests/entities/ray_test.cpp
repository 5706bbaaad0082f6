// Tests of rays and construction lines: the twins' curve answers, intersections by pair kind, arcs,
// splits, grips, transformation, filing and audit.
#include "entities/ray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/construction_line.h"
#include "entities/ext_data_audit.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "foundation/class_families.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/point_arrays.h"
#include "geometry/tolerance.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"

namespace drafter {
namespace ray_test {

using entity_test_points::ExpectPoint;

using RayImpl = EntityRayImpl;
using XlineImpl = EntityConstructionLineImpl;
using namespace group_filers_test;

// The current drawing with layer 0 and the continuous linetype; the makers and segment services installed.
class RayWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // ASSERT_NO_FATAL_FAILURE leaves SetUp when a helper fails, so no later step runs on a
    // half-built world. The makers and segment services go in after the object model starts and
    // before the drawing is opened. Google Test still runs TearDown after such an early exit.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        RayMakersInstall();
        SegmentServicesInstall();
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
    }
    // Takes the world down in reverse of SetUp: the kept objects are deleted while the drawing is
    // still open, then the drawing closes. The segment services and makers are reset to null so
    // that they don't carry over into another test, and the object model stops last.
    void TearDown() override {
        for (ApiObject* object : made_) delete object;
        CloseDrawing();
        EntitySegmentServicesSet(nullptr, nullptr);
        for (ApiClass cls : {ApiClass::kLine, ApiClass::kCircle, ApiClass::kArc, ApiClass::kRay,
                             ApiClass::kConstructionLine}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        StopObjectModel();
    }

    // A stand-alone entity (open for write, deleted by the fixture) on layer 0.
    template <typename Public>
    Public* Keep(Public* object) {
        // The static_cast is unchecked, so Public must be an entity class. From here on made_ owns
        // the object: a test must not delete it, and must not keep the same pointer twice, or
        // TearDown would delete it twice.
        auto* impl = static_cast<EntityImpl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        made_.push_back(object);
        return object;
    }
    // Returns the implementation for direct calls while made_ holds the public object. The setter
    // normalises the direction, so Ray(base, (3, 0, 0)) ends up with (1, 0, 0); a test that needs
    // a zero or non-unit direction has to write it with SetFields afterwards.
    RayImpl* Ray(const Point3& base, const Vector3& direction) {
        auto* ray = Keep(new ApiRay());
        ApiRaySetBasePoint(ray, base);
        ApiRaySetDirection(ray, direction);
        return static_cast<RayImpl*>(ObjectImpl(ray));
    }
    XlineImpl* Xline(const Point3& base, const Vector3& direction) {
        auto* line = Keep(new ApiConstructionLine());
        ApiConstructionLineSetBasePoint(line, base);
        ApiConstructionLineSetDirection(line, direction);
        return static_cast<XlineImpl*>(ObjectImpl(line));
    }
    ApiLine* Line(const Point3& start, const Point3& end) {
        auto* line = Keep(new ApiLine());
        ApiLineSetStart(line, start);
        ApiLineSetEnd(line, end);
        return line;
    }
    // Angles are in radians, given as fractions of HalfTurn by the callers. The sweep runs from
    // start to end, so HalfTurn / 2 to 3 * HalfTurn / 2 covers the half with negative x.
    ApiArc* Arc(const Point3& centre, double radius, double start, double end) {
        auto* arc = Keep(new ApiArc());
        ApiArcSetCenter(arc, centre);
        ApiArcSetRadius(arc, radius);
        ApiArcSetStartAngle(arc, start);
        ApiArcSetEndAngle(arc, end);
        return arc;
    }
    // The twin of a kind (0 ray, 1 construction line) as its curve implementation.
    CurveImplInterface* Twin(int twin, const Point3& base, const Vector3& direction) {
        // Gives both classes one interface, so a test can run the same calls on each. Any value
        // other than 0 yields a construction line, and a caller that needs a class's own methods
        // casts back by the same number.
        if (twin == 0) return Ray(base, direction);
        return Xline(base, direction);
    }
    // IntersectWith takes the other entity in its public form, while Ray and Xline hand back
    // implementations; this converts between the two.
    static const ApiEntity* Public(DbObjectImpl* impl) {
        return static_cast<const ApiEntity*>(impl->PublicObject());
    }

    // Owns what Keep received and also the entities that calls under test create, such as split
    // pieces, offsets, projections and copies, which the tests append themselves.
    std::vector<ApiObject*> made_;
};

using RayCurve = RayWorld;
using RayIntersect = RayWorld;
using RayEdit = RayWorld;
using RayFiling = RayWorld;
using RayDeathTest = RayWorld;

// ---- Curve answers ----------------------------------------------------------------------------------------

TEST_F(RayCurve, ClosestPointsParametersAndUnofferedOperations) {
    struct Case {
        int twin;
        int closestExtend0X;  // x of the closest point to (-5, 3, 0) with extend 0
        int paramStatus;      // the parameter of (-2, 0, 0)
        double param;
        int startStatus;
    };
    // The ray stops at its base point, so the closest point to x = -5 is x = 0 and the point at -2
    // has no parameter. The construction line runs both ways and answers -5 and -2, but it has no
    // start to report.
    const Case cases[] = {{0, 0, kStatusBadArgument, 0, kStatusOk},
                          {1, -5, kStatusOk, -2, kStatusNotOffered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twin);
        // The length 3 is normalised away, which makes the parameter a true distance from the base
        // point: (4, 0, 0) has parameter 4, not 4/3.
        CurveImplInterface* curve = Twin(c.twin, Point3(0, 0, 0), Vector3(3, 0, 0));
        Point3 q;
        ASSERT_EQ(kStatusOk, curve->CurveGetClosestPoint(Point3(-5, 3, 0), &q, 0));
        ExpectPoint(Point3(c.closestExtend0X, 0, 0), q);
        // With extend 1 the ray is treated as running backwards too, so both twins answer the
        // plain foot (-5, 0, 0).
        ASSERT_EQ(kStatusOk, curve->CurveGetClosestPoint(Point3(-5, 3, 0), &q, 1));
        ExpectPoint(Point3(-5, 0, 0), q);
        double t = 99;
        EXPECT_EQ(c.paramStatus, curve->CurveGetParamAtPoint(Point3(-2, 0, 0), &t));
        if (c.paramStatus == kStatusOk) {
            EXPECT_DOUBLE_EQ(c.param, t);
        }
        EXPECT_EQ(kStatusOk, curve->CurveGetParamAtPoint(Point3(4, 0, 0), &t));
        EXPECT_DOUBLE_EQ(4, t);
        EXPECT_EQ(kStatusBadArgument, curve->CurveGetParamAtPoint(Point3(4, 1, 0), &t));
        // Length is the absolute distance from the base point, so -3 gives 3. The ray accepts this
        // negative parameter even though it refuses to find one for a point behind its base.
        EXPECT_EQ(kStatusOk, curve->CurveGetLengthAtParam(-3, &t));
        EXPECT_DOUBLE_EQ(3, t);
        ASSERT_EQ(kStatusOk, curve->CurveGetPointAtParam(2.5, &q));
        ExpectPoint(Point3(2.5, 0, 0), q);
        EXPECT_EQ(c.startStatus, curve->CurveGetStartParam(&t));
        EXPECT_EQ(c.startStatus, curve->CurveGetStartPoint(&q));
        EXPECT_EQ(kStatusNotOffered, curve->CurveGetEndPoint(&q));
        EXPECT_EQ(kStatusNotOffered, curve->CurveGetArea(&t));
        EXPECT_EQ(kStatusNotOffered, curve->CurveMakeSpline(nullptr));
        // Comes after the parameter and point checks, so whatever extending does to the ray cannot
        // disturb their expected values.
        EXPECT_EQ(c.twin == 0 ? kStatusOk : kStatusNotOffered, curve->CurveExtendToParam(-1));
        Plane plane;
        int kind = 0;
        ASSERT_EQ(kStatusOk, curve->CurveGetPlane(&plane, &kind));
        EXPECT_EQ(2, kind);
        // A straight line lies in infinitely many planes, so the test doesn't demand a particular
        // normal, just one at right angles to the direction.
        EXPECT_NEAR(0.0, Vector3Dot(plane.normal, Vector3(1, 0, 0)), 1e-12);
    }
}

TEST_F(RayCurve, ClosestPointAlongAViewDirection) {
    // Viewing along z removes the height, so (3, 5, 9) counts as (3, 5), and the nearest point of
    // the x axis in that view has x = 3.
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    Point3 q;
    // Seen from above, the point (3, 5, 9) lies over (3, 0, 0).
    ASSERT_EQ(kStatusOk, ray->CurveGetClosestPointAlong(Point3(3, 5, 9), Vector3(0, 0, 1), &q, 0));
    ExpectPoint(Point3(3, 0, 0), q);
    // Behind the base point the ray answers its base point, the construction line the point itself.
    ASSERT_EQ(kStatusOk, ray->CurveGetClosestPointAlong(Point3(-3, 5, 9), Vector3(0, 0, 1), &q, 0));
    ExpectPoint(Point3(0, 0, 0), q);
    XlineImpl* line = Xline(Point3(0, 0, 0), Vector3(1, 0, 0));
    ASSERT_EQ(kStatusOk, line->CurveGetClosestPointAlong(Point3(-3, 5, 9), Vector3(0, 0, 1), &q, 0));
    ExpectPoint(Point3(-3, 0, 0), q);
    // Looking along the entity falls back to the foot of the point.
    ASSERT_EQ(kStatusOk, line->CurveGetClosestPointAlong(Point3(7, 2, 0), Vector3(2, 0, 0), &q, 0));
    ExpectPoint(Point3(7, 0, 0), q);
}

TEST_F(RayCurve, SettersNormaliseAndOnTestsDiffer) {
    RayImpl* ray = Ray(Point3(1, 1, 1), Vector3(0, 0, 5));
    ExpectPoint(Point3(0, 0, 1), Point3(ray->GetDirection().x, ray->GetDirection().y, ray->GetDirection().z));
    // The second point is the base point plus the unit direction: (1, 1, 1) + (0, 0, 1) = (1, 1,
    // 2). The length 5 that was passed in has no effect on it.
    ExpectPoint(Point3(1, 1, 2), ray->RaySecondPoint());
    EXPECT_EQ(1, ray->RayIsOn(Point3(1, 1, 1)));
    EXPECT_EQ(1, ray->RayIsOn(Point3(1, 1, 9)));
    EXPECT_EQ(0, ray->RayIsOn(Point3(1, 1, -9)));
    XlineImpl* line = Xline(Point3(1, 1, 1), Vector3(0, 0, 5));
    EXPECT_EQ(1, line->ConstructionLineIsOn(Point3(1, 1, -9)));
    EXPECT_EQ(0, line->ConstructionLineIsOn(Point3(1, 2, -9)));
    Point3 q;
    double t = 0;
    // The foot of (0, 0, -4) on the vertical line through (1, 1) is (1, 1, -4), at parameter -4 -
    // 1 = -5. The ray clamps that to its base point and 0; the construction line below returns -5
    // as it is.
    ASSERT_EQ(kStatusOk, ray->RayClosestWithParam(Point3(0, 0, -4), &q, &t));
    ExpectPoint(Point3(1, 1, 1), q);
    EXPECT_DOUBLE_EQ(0, t);
    ASSERT_EQ(kStatusOk, line->ConstructionLineClosestWithParam(Point3(0, 0, -4), &q, &t));
    EXPECT_DOUBLE_EQ(-5, t);
    Vector3 v;
    // RayPointAlong first needs its start point to be on the ray. The origin is not, so the answer
    // is 0; (1, 1, 3) is, and moving 2 along the direction gives (1, 1, 5).
    EXPECT_EQ(0, ray->RayPointAlong(Point3(0, 0, 0), 2, &q, &v));
    EXPECT_EQ(1, ray->RayPointAlong(Point3(1, 1, 3), 2, &q, &v));
    ExpectPoint(Point3(1, 1, 5), q);
}

// ---- Intersections ------------------------------------------------------------------------------------

TEST_F(RayIntersect, LinearPairsByTwinOtherAndKind) {
    // The other entity runs along +y from (x, 1) (a line: to (x, 2)). Behind: x = -2, where the meeting
    // point (-2, 0) is behind this entity and outside the other; ahead: x = 2, with the other starting at
    // y = -1 so that every pair meets.
    struct Case {
        int twin;        // 0 ray, 1 construction line
        int other;       // 0 line, 1 ray, 2 construction line
        bool behind[4];  // found at the behind position, by kind 0..3
    };
    // Kind 0 extends neither entity, 1 extends this one, 2 the other one, 3 both. At x = -2 a ray
    // against a ray or line needs both extended, so just kind 3 finds the point. Replace one side
    // by a construction line, which already reaches there, and extending the remaining side is
    // enough: kind 1 or 3 for {0, 2}, kind 2 or 3 for {1, 1} and {1, 0}.
    const Case cases[] = {
        {0, 1, {false, false, false, true}}, {0, 0, {false, false, false, true}},
        {0, 2, {false, true, false, true}},  {1, 1, {false, false, true, true}},
        {1, 0, {false, false, true, true}},  {1, 2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 4; ++kind) {
            for (bool behind : {true, false}) {
                SCOPED_TRACE(std::to_string(c.twin) + "/" + std::to_string(c.other) + " kind " +
                             std::to_string(kind) + (behind ? " behind" : " ahead"));
                // Both entities are made afresh for each combination, so no result depends on an
                // earlier call. They pile up in made_ until TearDown.
                CurveImplInterface* self = Twin(c.twin, Point3(0, 0, 0), Vector3(1, 0, 0));
                const double x = behind ? -2 : 2;
                // Ahead, the other entity starts at (2, -1) and heads up through (2, 0), so the
                // crossing lies on both entities without extension and is expected for all four
                // kinds.
                const double y = behind ? 1 : -1;
                const ApiEntity* other = nullptr;
                if (c.other == 0) other = Line(Point3(x, y, 0), Point3(x, y + 2, 0));
                if (c.other == 1) other = Public(Ray(Point3(x, y, 0), Vector3(0, 1, 0)));
                if (c.other == 2) other = Public(Xline(Point3(x, y, 0), Vector3(0, 1, 0)));
                Point3Array found;
                // Finding no point is not an error: the status is ok for each row, and the count
                // in the array tells whether the entities met.
                EXPECT_EQ(kStatusOk, self->IntersectWith(other, kind, &found, 0, 0));
                const bool expected = behind ? c.behind[kind] : true;
                ASSERT_EQ(expected ? 1 : 0, Point3ArrayCount(&found));
                if (expected) ExpectPoint(Point3(x, 0, 0), Point3ArrayGet(&found, 0));
            }
        }
    }
}

TEST_F(RayIntersect, KindsAboveThreeAndProjectedPairs) {
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    XlineImpl* line = Xline(Point3(0, 0, 0), Vector3(1, 0, 0));
    ApiLine* segment = Line(Point3(2, -1, 0), Point3(2, 1, 0));
    Point3Array found;
    // The twins differ on kinds above 3: the ray refuses 5, while the construction line carries on
    // and finds the crossing with the segment.
    EXPECT_EQ(kStatusBadArgument, ray->IntersectWith(segment, 5, &found, 0, 0));
    EXPECT_EQ(kStatusOk, line->IntersectWith(segment, 5, &found, 0, 0));
    EXPECT_EQ(1, Point3ArrayCount(&found));
    // Skew lines meet in the projection onto the x-y plane.
    ApiLine* high = Line(Point3(2, -1, 4), Point3(2, 1, 4));
    Point3Array projected;
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    // The ray runs at z = 0 and the segment at z = 4, so they never touch in space. Seen along z
    // they cross at x = 2, which gives the single point.
    EXPECT_EQ(kStatusOk, ray->IntersectWithPlane(high, 0, &xy, &projected, 0, 0));
    ASSERT_EQ(1, Point3ArrayCount(&projected));
}

TEST_F(RayIntersect, ArcsKeepThePointsTheKindAllows) {
    // The left half of a circle of radius 2: the line meets it at (-2, 0) (in the sweep, behind the base)
    // and (2, 0) (out of the sweep, ahead).
    ApiArc* arc = Arc(Point3(0, 0, 0), 2, HalfTurn / 2, 3 * HalfTurn / 2);
    struct Case {
        int twin;
        int kind;
        std::vector<double> xs;
    };
    // The point (-2, 0) needs the ray extended backwards, and (2, 0) needs the arc extended past
    // its sweep. Kind 0 therefore leaves the ray with nothing, 1 keeps -2, 2 keeps 2, and 3 keeps
    // both, as does 7. The construction line needs no extension of its own and has -2 for each
    // kind.
    const Case cases[] = {
        {0, 0, {}},   {0, 1, {-2}}, {0, 2, {2}},     {0, 3, {2, -2}}, {0, 7, {2, -2}},
        {1, 0, {-2}}, {1, 1, {-2}}, {1, 2, {2, -2}}, {1, 3, {2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.twin) + " kind " + std::to_string(c.kind));
        CurveImplInterface* self = Twin(c.twin, Point3(0, 0, 0), Vector3(1, 0, 0));
        Point3Array found;
        const int met =
            c.twin == 0 ? static_cast<RayImpl*>(self)->RayIntersectArc(arc, c.kind, &found)
                        : static_cast<XlineImpl*>(self)->ConstructionLineIntersectArc(arc, c.kind, &found);
        // The return value says that the line meets the arc's circle, not that a point was kept.
        // For the ray with kind 0 it is 1 while the array stays empty.
        EXPECT_EQ(1, met);
        // The x values are rounded because the vectors are compared exactly, and a tiny error in a
        // computed root would fail that. Both lists are then sorted, so the order in which the
        // points are found doesn't matter.
        std::vector<double> xs;
        for (std::int32_t i = 0; i < Point3ArrayCount(&found); ++i)
            xs.push_back(std::round(Point3ArrayGet(&found, i).x));
        std::vector<double> want = c.xs;
        std::sort(xs.begin(), xs.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, xs);
    }
    // A line that misses the circle meets nothing.
    RayImpl* far = Ray(Point3(0, 5, 0), Vector3(1, 0, 0));
    Point3Array none;
    // At y = 5 the ray passes 3 units outside the circle of radius 2. Even kind 3, which kept both
    // points above, has nothing to work with, and here the return value is 0.
    EXPECT_EQ(0, far->RayIntersectArc(arc, 3, &none));
}

TEST_F(RayIntersect, OperationsForOtherClassesMapTheirKinds) {
    // The other entity is a line; the meeting point lies behind the ray at (-2, 0, 0).
    ApiLine* behind = Line(Point3(-2, -1, 0), Point3(-2, 1, 0));
    struct Case {
        int pair;
        int kind;
        int result;
    };
    // The result depends on the pair as well as the kind: kinds 0 and 1 find nothing for pair 1
    // but do find the point behind the ray for pair 3. The kind passed in is thus not used the
    // same way for all pairs.
    const Case cases[] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 3, 1}, {3, 0, 1}, {3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pair) + " kind " + std::to_string(c.kind));
        RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
        Point3Array found;
        // The null argument is the projection plane, so these rows intersect in space; the raised
        // case further down passes a real plane in its place.
        EXPECT_EQ(c.result, ray->IntersectForOther(c.pair, behind, c.kind, nullptr, &found));
        if (c.result) {
            ExpectPoint(Point3(-2, 0, 0), Point3ArrayGet(&found, 0));
        }
    }
    // Projected: the point found under a raised line is carried back onto the entity.
    XlineImpl* raised = Xline(Point3(0, 0, 3), Vector3(1, 0, 0));
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    Point3Array found;
    // The line at z = 3 and the segment at z = 0 cross just in projection, at (-2, 0). The point
    // returned has z = 3, because it is put back on the construction line rather than left in the
    // plane.
    EXPECT_EQ(1, raised->IntersectForOther(1, behind, 3, &xy, &found));
    ASSERT_EQ(1, Point3ArrayCount(&found));
    ExpectPoint(Point3(-2, 0, 3), Point3ArrayGet(&found, 0));
}

TEST_F(RayIntersect, CirclesAreWholeArcsWithWidenedKinds) {
    auto* circle = Keep(new ApiCircle());
    ApiCircleSetCenter(circle, Point3(0, 0, 0));
    ApiCircleSetRadius(circle, 2);
    for (int twin : {0, 1}) {
        SCOPED_TRACE(twin);
        // IntersectCircle is called on the concrete class, so the pointer is cast back below; this
        // is valid because twin decided which class was made here.
        CurveImplInterface* self = Twin(twin, Point3(0, 0, 0), Vector3(1, 0, 0));
        Point3Array found;
        const int met = twin == 0
                            ? static_cast<RayImpl*>(self)->IntersectCircle(circle, 0, nullptr, &found)
                            : static_cast<XlineImpl*>(self)->IntersectCircle(circle, 0, nullptr, &found);
        EXPECT_EQ(1, met);
        // Kind 0 becomes 2: the ray keeps only the point ahead of it.
        EXPECT_EQ(twin == 0 ? 1 : 2, Point3ArrayCount(&found));
    }
}

TEST_F(RayIntersect, ProjectedIntersectionAlongThePlaneNormalIsRefused) {
    // Projected along z, a ray running along z shrinks to a single point and has no direction left
    // to intersect with. The call is refused, and the empty array shows that nothing was added
    // before the refusal.
    RayImpl* up = Ray(Point3(0, 0, 0), Vector3(0, 0, 1));
    ApiArc* arc = Arc(Point3(0, 0, 0), 2, 0, HalfTurn);
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    Point3Array found;
    EXPECT_EQ(kStatusBadArgument, up->IntersectWithPlane(arc, 0, &xy, &found, 0, 0));
    EXPECT_EQ(0, Point3ArrayCount(&found));
}

// ---- Splits, offsets, grips and transformation
// --------------------------------------------------------------

TEST_F(RayEdit, SplitsGiveTheTwinsPieces) {
    // The points are given in order along the entity. Two points cut either twin into three
    // pieces, and both twins are split with this same array.
    Point3Array at;
    Point3ArrayAppend(&at, Point3(2, 0, 0));
    Point3ArrayAppend(&at, Point3(5, 0, 0));
    struct Piece {
        const ClassDescriptor* desc;
        Point3 a;
        Point3 b;  // a line's end, or a point along a ray
    };
    // A ray has a start, so its first piece is the line from the base point to the first split
    // point; what remains after the last split point is again a ray.
    const std::vector<Piece> rayPieces = {{EntityLineImplClassDesc(), {0, 0, 0}, {2, 0, 0}},
                                          {EntityLineImplClassDesc(), {2, 0, 0}, {5, 0, 0}},
                                          {EntityRayImplClassDesc(), {5, 0, 0}, {6, 0, 0}}};
    // A construction line has no start, so its first piece is a ray that sets out from (2, 0, 0)
    // and runs backwards: b = (1, 0, 0) means direction (-1, 0, 0).
    const std::vector<Piece> linePieces = {{EntityRayImplClassDesc(), {2, 0, 0}, {1, 0, 0}},
                                           {EntityLineImplClassDesc(), {2, 0, 0}, {5, 0, 0}},
                                           {EntityRayImplClassDesc(), {5, 0, 0}, {6, 0, 0}}};
    for (int twin : {0, 1}) {
        SCOPED_TRACE(twin);
        CurveImplInterface* self = Twin(twin, Point3(0, 0, 0), Vector3(1, 0, 0));
        PtrArray pieces;
        ASSERT_EQ(kStatusOk, self->CurveSplitAtPoints(at, &pieces));
        const std::vector<Piece>& want = twin == 0 ? rayPieces : linePieces;
        // Must be a fatal check, since the loop below indexes pieces by the expected count.
        ASSERT_EQ(static_cast<std::int32_t>(want.size()), PtrArrayCount(&pieces));
        for (std::size_t i = 0; i < want.size(); ++i) {
            auto* piece = static_cast<ApiEntity*>(pieces.items[i]);
            // Ownership passes to the fixture before the class check, which can leave the test
            // early, so this piece is still deleted. The class has to be confirmed before the
            // casts to ApiLine and ApiRay, which check nothing themselves.
            made_.push_back(piece);
            ASSERT_NE(nullptr, KindCast(static_cast<ObjectBase*>(piece), want[i].desc)) << i;
            Point3 a;
            Point3 b;
            if (want[i].desc == EntityLineImplClassDesc()) {
                ApiLineGetStart(static_cast<ApiLine*>(piece), &a);
                ApiLineGetEnd(static_cast<ApiLine*>(piece), &b);
            } else {
                Vector3 d;
                ApiRayGetBasePoint(static_cast<ApiRay*>(piece), &a);
                ApiRayGetDirection(static_cast<ApiRay*>(piece), &d);
                b = Point3Add(a, d);
            }
            ExpectPoint(want[i].a, a);
            ExpectPoint(want[i].b, b);
        }
        // A point off the entity, or none, is refused.
        Point3Array off;
        Point3ArrayAppend(&off, Point3(2, 1, 0));
        EXPECT_EQ(kStatusBadArgument, self->CurveSplitAtPoints(off, &pieces));
        EXPECT_EQ(kStatusBadArgument, self->CurveSplitAtPoints(Point3Array(), &pieces));
    }
    // A ray split at its own base point has no leading line.
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    // A split point at parameter 0 would make a line from (0, 0, 0) to (0, 0, 0). That piece is
    // dropped, leaving one piece instead of two.
    Point3Array atBase;
    Point3ArrayAppend(&atBase, Point3(0, 0, 0));
    PtrArray pieces;
    ASSERT_EQ(kStatusOk, ray->CurveSplitAtPoints(atBase, &pieces));
    ASSERT_EQ(1, PtrArrayCount(&pieces));
    made_.push_back(static_cast<ApiObject*>(pieces.items[0]));
}

TEST_F(RayEdit, OffsetsAndProjectionsAreMovedClones) {
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    PtrArray offsets;
    // The offset goes to the side given by z cross direction: (0, 0, 1) x (1, 0, 0) = (0, 1, 0),
    // so distance 2 moves the base point to (0, 2, 0). For the upright ray below that product is
    // zero, hence the refusal.
    ASSERT_EQ(kStatusOk, ray->CurveMakeOffsets(2, &offsets));
    ASSERT_EQ(1, PtrArrayCount(&offsets));
    auto* offset = static_cast<ApiRay*>(offsets.items[0]);
    made_.push_back(offset);
    Point3 b;
    ExpectPoint(Point3(0, 2, 0), *ApiRayGetBasePoint(offset, &b));
    // Along the coordinate system's z axis no offset direction exists.
    RayImpl* up = Ray(Point3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_EQ(kStatusBadArgument, up->CurveMakeOffsets(2, &offsets));
    ApiCurve* projected = nullptr;
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_EQ(kStatusBadArgument, up->CurveProjectPerpendicular(xy, &projected));
    // The base point (1, 1, 5) drops to (1, 1, 0). The direction loses its z part and is
    // normalised again, so it comes out as (1, 0, 0) and not as about (0.707, 0, 0).
    RayImpl* slant = Ray(Point3(1, 1, 5), Vector3(1, 0, 1));
    ASSERT_EQ(kStatusOk, slant->CurveProjectPerpendicular(xy, &projected));
    made_.push_back(projected);
    Vector3 d;
    ExpectPoint(Point3(1, 1, 0), *ApiRayGetBasePoint(static_cast<ApiRay*>(projected), &b));
    ApiRayGetDirection(static_cast<ApiRay*>(projected), &d);
    ExpectPoint(Point3(1, 0, 0), Point3(d.x, d.y, d.z));
}

TEST_F(RayEdit, GripsMoveTheBaseOrTurnTheDirection) {
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    Point3Array grips;
    // Grip 0 is the base point and grip 1 lies kRayGripFactor along the direction. The
    // construction line adds grip 2 at the same distance on the opposite side.
    ASSERT_EQ(kStatusOk, ray->GetEditPoints(&grips, nullptr, nullptr));
    ASSERT_EQ(2, Point3ArrayCount(&grips));
    ExpectPoint(Point3(kRayGripFactor, 0, 0), Point3ArrayGet(&grips, 1));
    XlineImpl* line = Xline(Point3(0, 0, 0), Vector3(1, 0, 0));
    Point3Array lineGrips;
    ASSERT_EQ(kStatusOk, line->GetEditPoints(&lineGrips, nullptr, nullptr));
    ASSERT_EQ(3, Point3ArrayCount(&lineGrips));
    ExpectPoint(Point3(-kRayGripFactor, 0, 0), Point3ArrayGet(&lineGrips, 2));

    // The array holds indices into the list of grips, counted from 0, so 1 names the direction
    // grip.
    IntArray one;
    IntArrayAppend(&one, 1);
    // The second grip moved onto the base point is refused and changes nothing.
    EXPECT_EQ(kStatusBadArgument, ray->MoveEditPoints(&one, Vector3(-kRayGripFactor, 0, 0)));
    ExpectPoint(Point3(1, 0, 0), ray->RaySecondPoint());
    IntArray two;
    IntArrayAppend(&two, 2);
    // A ray has just grips 0 and 1, so index 2 is refused here, while the construction line
    // accepts it in the next call.
    EXPECT_EQ(kStatusBadArgument, ray->MoveEditPoints(&two, Vector3(1, 1, 0)));
    // Grip 2 starts at (-kRayGripFactor, 0, 0) and lands on (0, kRayGripFactor, 0). The new
    // direction is (0, 1, 0), pointing towards the grip, although this grip began on the negative
    // side of the base point.
    EXPECT_EQ(kStatusOk, line->MoveEditPoints(&two, Vector3(kRayGripFactor, kRayGripFactor, 0)));
    // The direction points from the base point to the moved grip.
    const Vector3 turned = line->GetDirection();
    ExpectPoint(Point3(0, 1, 0), Point3(turned.x, turned.y, turned.z));
    EXPECT_EQ(kStatusOk, ray->MoveEditPoints(&one, Vector3(-kRayGripFactor, kRayGripFactor, 0)));
    const Vector3 up = ray->GetDirection();
    ExpectPoint(Point3(0, 1, 0), Point3(up.x, up.y, up.z));
    IntArray both;
    IntArrayAppend(&both, 0);
    IntArrayAppend(&both, 1);
    // With grip 0 in the list the base point moves by the full offset, from (0, 0, 0) to (3, 0,
    // 0).
    EXPECT_EQ(kStatusOk, ray->MoveEditPoints(&both, Vector3(3, 0, 0)));
    ExpectPoint(Point3(3, 0, 0), ray->GetBasePoint());
}

TEST_F(RayEdit, SnapsByModeAndTwin) {
    RayImpl* ray = Ray(Point3(1, 0, 0), Vector3(1, 0, 0));
    XlineImpl* line = Xline(Point3(1, 0, 0), Vector3(1, 0, 0));
    // The pick point and the last point have different x values, so the answer shows which one a
    // mode used: x = 4 comes from the pick point, x = 6 from the last point.
    const Point3 pick(4, 3, 0);
    const Point3 last(6, -2, 0);
    struct Case {
        int twin;
        int mode;
        int status;
        Point3 point;
    };
    // Mode 1 gives the base point of a ray and mode 2 that of a construction line, and each twin
    // refuses the other's mode. Mode 8 drops the last point (6, -2, 0) onto the entity, and mode
    // 10 does so with the pick point (4, 3, 0). A mode number is matched as a whole: 3 is refused,
    // not read as 1 and 2 together.
    const Case cases[] = {{0, 1, kStatusOk, {1, 0, 0}},  {0, 2, kStatusBadArgument, {}},
                          {1, 2, kStatusOk, {1, 0, 0}},  {1, 1, kStatusBadArgument, {}},
                          {0, 8, kStatusOk, {6, 0, 0}},  {1, 10, kStatusOk, {4, 0, 0}},
                          {0, 3, kStatusBadArgument, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.twin) + " mode " + std::to_string(c.mode));
        // The cast gives both branches of the conditional the shared interface type.
        CurveImplInterface* self = c.twin == 0 ? static_cast<CurveImplInterface*>(ray) : line;
        Point3Array out;
        EXPECT_EQ(c.status, self->GetSnapPoints(c.mode, 0, &pick, &last, nullptr, 0, &out));
        if (c.status == kStatusOk) {
            ASSERT_EQ(1, Point3ArrayCount(&out));
            ExpectPoint(c.point, Point3ArrayGet(&out, 0));
        }
    }
}

TEST_F(RayEdit, ATransformSqueezingTheDirectionKeepsIt) {
    RayImpl* ray = Ray(Point3(1, 2, 3), Vector3(0, 0, 1));
    // A new matrix starts as the identity, so setting one element is enough. The direction (0, 0,
    // 1) maps to the zero vector, which cannot be normalised, so the ray keeps its old direction
    // while its base point still moves.
    Matrix44 flatten;
    flatten.At(2, 2) = 0;  // z becomes 0
    ASSERT_EQ(kStatusOk, ray->TransformBy(flatten));
    ExpectPoint(Point3(1, 2, 0), ray->GetBasePoint());
    const Vector3 d = ray->GetDirection();
    ExpectPoint(Point3(0, 0, 1), Point3(d.x, d.y, d.z));
    // Here x becomes 2x + z. The direction (0, 0, 1) maps to (1, 0, 1), which normalises to
    // (sqrt(0.5), 0, sqrt(0.5)); the factor 2 plays no part because the direction has no x.
    Matrix44 stretch;
    stretch.At(0, 0) = 2;
    stretch.At(0, 2) = 1;  // x gains z
    ASSERT_EQ(kStatusOk, ray->TransformBy(stretch));
    const Vector3 e = ray->GetDirection();
    ExpectPoint(Point3(std::sqrt(0.5), 0, std::sqrt(0.5)), Point3(e.x, e.y, e.z));
}

TEST_F(RayEdit, TransformedCopiesAndDrawing) {
    RayImpl* ray = Ray(Point3(1, 0, 0), Vector3(1, 0, 0));
    Matrix44 shift;
    // Column 3 holds the translation, so row 1 moves y by 5. The copy's base point is (1, 5, 0),
    // and the original is checked afterwards to be unmoved.
    shift.At(1, 3) = 5;
    ApiEntity* copy = nullptr;
    ASSERT_EQ(kStatusOk, ray->TransformedCopy(shift, &copy));
    made_.push_back(copy);
    Point3 b;
    ExpectPoint(Point3(1, 5, 0), *ApiRayGetBasePoint(static_cast<ApiRay*>(copy), &b));
    ExpectPoint(Point3(1, 0, 0), ray->GetBasePoint());

    // The drawing callbacks capture nothing, so they can reach this vector just because it is
    // static. It outlives the test body for the same reason and is cleared before use.
    static std::vector<std::string> drawn;
    drawn.clear();
    RayDisplayServices services;
    services.drawRay = [](void*, const Point3& p, const Point3& q) {
        drawn.push_back("ray " + std::to_string(p.x) + " " + std::to_string(q.x));
        return 1;
    };
    services.drawInfiniteLine = [](void*, const Point3&, const Point3&) {
        drawn.push_back("line");
        return 1;
    };
    // The services are shared beyond this test, so the previous ones are put back after drawing.
    // The checks in between are EXPECTs, which don't leave the function, so the restoring call is
    // reached.
    const RayDisplayServices previous = RayDisplayServicesSet(services);
    EXPECT_EQ(1, ray->DrawInto(nullptr));
    EXPECT_EQ(1, Xline(Point3(0, 0, 0), Vector3(0, 1, 0))->DrawInto(nullptr));
    RayDisplayServicesSet(previous);
    // The ray is handed over as its base point and second point, x = 1 and x = 1 + 1 = 2;
    // std::to_string writes six decimals.
    EXPECT_EQ((std::vector<std::string>{"ray 1.000000 2.000000", "line"}), drawn);
}

// Global because the console writer is a plain function that receives one character at a time and
// has nowhere else to collect them.
std::string g_console;
void CatchConsole(void*, int character) {
    g_console.push_back(static_cast<char>(character));
}

TEST_F(RayEdit, ListingShowsTheRiseOnlyWhenThereIsOne) {
    // Redirects console output until the writer is reset below. No fatal check stands in between,
    // so a failed listing can't leave the redirection in place.
    ConsoleWriterSet(&CatchConsole, nullptr);
    g_console.clear();
    EXPECT_EQ(kStatusOk, Ray(Point3(1, 2, 0), Vector3(0, 1, 0))->List());
    // Copied before the buffer is cleared for the second listing. Direction (0, 1, 0) has no z
    // part, so its listing leaves out the angle from the XY plane, while (0, 1, 1) rises and shows
    // it.
    const std::string flat = g_console;
    g_console.clear();
    EXPECT_EQ(kStatusOk, Xline(Point3(1, 2, 0), Vector3(0, 1, 1))->List());
    const std::string rising = g_console;
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_NE(std::string::npos, flat.find(kRayBasePointLabel));
    EXPECT_NE(std::string::npos, flat.find("angle in XY plane"));
    EXPECT_EQ(std::string::npos, flat.find("angle from XY plane"));
    EXPECT_NE(std::string::npos, rising.find("angle from XY plane"));
}

// ---- Filing and audit -------------------------------------------------------------------------------------

TEST_F(RayFiling, TaggedReadNormalisesAndRefusesAZeroDirection) {
    for (int twin : {0, 1}) {
        SCOPED_TRACE(twin);
        const char* marker = twin == 0 ? kRaySubclassMarker : kConstructionLineSubclassMarker;
        CurveImplInterface* curve = Twin(twin, Point3(7, 7, 7), Vector3(1, 0, 0));
        // Builds a new server on each call, so each read begins at the first group. The base point
        // is the same each time and just the direction varies.
        auto read = [&](const Point3& direction) {
            GroupServer in({T(kGroupCodeSubclass, kEntitySubclassMarker), T(kGroupCodeSubclass, marker),
                            P(kRayCodeBasePoint, Point3{1, 2, 3}), P(kRayCodeDirection, direction)});
            return curve->ReadGroupCodes(&in);
        };
        Point3 base;
        // The direction is checked before anything is stored: the refused read leaves the old base
        // point (7, 7, 7) instead of taking over (1, 2, 3).
        EXPECT_EQ(kStatusInvalidItemValue, read(Point3(0, 0, 0)));
        curve->CurveGetPointAtParam(0, &base);
        ExpectPoint(Point3(7, 7, 7), base);
        EXPECT_EQ(kStatusOk, read(Point3(0, 0, 3)));
        curve->CurveGetPointAtParam(0, &base);
        ExpectPoint(Point3(1, 2, 3), base);
        Vector3 d;
        // The first derivative is the stored direction, which makes it readable through the shared
        // interface. The (0, 0, 3) that was read appears as (0, 0, 1).
        curve->CurveGetFirstDerivativeAtParam(0, &d);
        ExpectPoint(Point3(0, 0, 1), Point3(d.x, d.y, d.z));
        // A missing direction stays the zero vector default and is refused the same way.
        GroupServer noDirection({T(kGroupCodeSubclass, kEntitySubclassMarker), T(kGroupCodeSubclass, marker),
                                 P(kRayCodeBasePoint, Point3{4, 5, 6})});
        EXPECT_EQ(kStatusInvalidItemValue, curve->ReadGroupCodes(&noDirection));
        curve->CurveGetPointAtParam(0, &base);
        ExpectPoint(Point3(1, 2, 3), base);
        // The tagged output: the marker, the base point, the direction at precision 16.
        GroupRecorder out;
        ASSERT_EQ(kStatusOk, curve->WriteGroupCodes(&out));
        // The entity's own items come first, so the checks count back from the end. The size is an
        // unsigned number, and n - 3 would wrap round if there were fewer than three items.
        ASSERT_GE(out.items.size(), 3u);
        const std::size_t n = out.items.size();
        EXPECT_EQ(marker, out.items[n - 3].text);
        EXPECT_EQ(kRayCodeBasePoint, out.items[n - 2].code);
        EXPECT_EQ(kRayCodeDirection, out.items[n - 1].code);
        EXPECT_EQ(GroupWrite::kPoint, out.items[n - 1].write);
        EXPECT_EQ(16, out.items[n - 1].precision);
    }
}

TEST_F(RayFiling, BinaryRoundTripStoresWhatItReads) {
    RayImpl* ray = Ray(Point3(1, 2, 3), Vector3(0, 1, 0));
    // SetFields stores the vector without normalising, unlike the setter used by Ray. A length of
    // 4 surviving the round trip shows that neither the binary write nor the read changes it, in
    // contrast to the tagged read.
    ray->SetFields(Point3(1, 2, 3), Vector3(0, 4, 0));  // not unit: the binary read keeps it
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, ray->WriteBinary(&filer));
    RayImpl* back = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    ASSERT_EQ(kStatusOk, back->ReadBinary(&filer));
    ExpectPoint(Point3(1, 2, 3), back->BasePointField(), 0);
    ExpectPoint(Point3(0, 4, 0),
                Point3(back->DirectionField().x, back->DirectionField().y, back->DirectionField().z), 0);
    BytesFiler cut;
    ASSERT_EQ(kStatusOk, ray->WriteBinary(&cut));
    // Dropping the last 4 bytes leaves the data too short for what was written, and the read has
    // to report that instead of returning ok. Which error it gives is left open.
    cut.bytes.resize(cut.bytes.size() - 4);
    EXPECT_NE(kStatusOk, back->ReadBinary(&cut));
}

TEST_F(RayFiling, AuditFindsAndFixesDirections) {
    struct Case {
        Vector3 direction;
        int checking;
        int fixing;
        Vector3 after;
    };
    // A zero direction has nothing to normalise and is replaced by the z axis; (0, 2, 0) keeps its
    // heading and becomes (0, 1, 0); a unit vector passes with or without fixing.
    const Case cases[] = {{{0, 0, 0}, kStatusAuditNotFixed, kStatusAuditFixed, {0, 0, 1}},
                          {{0, 2, 0}, kStatusAuditNotFixed, kStatusAuditFixed, {0, 1, 0}},
                          {{0, 1, 0}, kStatusOk, kStatusOk, {0, 1, 0}}};
    // Declared before the audit object that is attached to it and living to the end of the test,
    // so the attached pointer stays valid throughout.
    AuditState state;
    AuditInfoInstall();
    ApiAuditInfo* audit = new ApiAuditInfo();
    AuditInfoMakerInstall(nullptr);
    ApiAuditInfoAttach(audit, &state);
    for (const Case& c : cases) {
        for (bool fix : {false, true}) {
            XlineImpl* line = Xline(Point3(0, 0, 0), Vector3(1, 0, 0));
            // Bypasses the setter, which would turn (0, 2, 0) into a unit vector and leave the
            // audit nothing to find.
            line->SetFields(Point3(0, 0, 0), c.direction);
            // Without the fix flag the audit reports the fault as not fixed and must leave the
            // direction untouched, which is why the expected vector below is then the faulty one.
            state.flags = fix ? kAuditFlagFix : 0;
            EXPECT_EQ(fix ? c.fixing : c.checking, line->Audit(audit));
            const Vector3 d = line->DirectionField();
            const Vector3 want = fix ? c.after : c.direction;
            ExpectPoint(Point3(want.x, want.y, want.z), Point3(d.x, d.y, d.z));
        }
    }
    // A zero direction set from outside is stored as it is, never as NaN, and the audit repairs it.
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    ASSERT_EQ(kStatusOk, ray->RaySetDirection(Vector3(0, 0, 0)));
    EXPECT_FALSE(std::isnan(ray->DirectionField().x));
    state.flags = kAuditFlagFix;
    EXPECT_EQ(kStatusAuditFixed, ray->Audit(audit));
    EXPECT_EQ(1.0, ray->DirectionField().z);
    // The implementation is reached through the public object, so it is released first and the
    // public object deleted after it.
    AuditInfoImplRelease(audit->Impl());
    delete audit;
}

TEST_F(RayDeathTest, GettersOfAClosedRayEndTheProgram) {
    RayImpl* ray = Ray(Point3(0, 0, 0), Vector3(1, 0, 0));
    // The getter demands an open object. EXPECT_EXIT runs the call in a child process, so the exit
    // with code 1 doesn't end the test program itself.
    ray->SetOpenMode(kOpenModeClosed);
    EXPECT_EXIT(ray->GetBasePoint(), testing::ExitedWithCode(1), "");
    // The mode was changed in the parent process as well, so the ray is put back to open for write
    // before TearDown deletes it.
    ray->SetOpenMode(kOpenModeWrite);
}

}  // namespace ray_test
}  // namespace drafter
