// Tests of the region entity through the public region: defaults without a body, attaching, area
// properties against hand values, the frame checks, coplanarity, booleans, line crossings, intersections,
// and solids extruded and revolved from regions.
#include "modelling/entities/model_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "geometry/line_plane.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/model_solid.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/primitives.h"
#include "tests/modelling/model_drawing_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace model_region_test {

constexpr double kPi = 3.14159265358979323846;

// The area integrals of a union of axis-aligned rectangles [x0, x1] x [y0, y1] in the x-y plane.
struct Integrals {
    // These are the integrals of 1, x, y, x², y² and xy, all about the origin. That common
    // reference lets Add simply sum them, provided the rectangles don't overlap; shared area would
    // count twice.
    double area = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void Add(double x0, double y0, double x1, double y1) {
        const double w = x1 - x0, h = y1 - y0;
        area += w * h;
        // The integral of x over the rectangle is its height times the difference of x²/2: [0, 3]
        // x [0, 1] gives 1 * 9 / 2 = 4.5.
        sx += h * (x1 * x1 - x0 * x0) / 2;
        sy += w * (y1 * y1 - y0 * y0) / 2;
        // Second moments use x³/3 the same way: [0, 3] x [0, 1] gives 1 * 27 / 3 = 9.
        sxx += h * (x1 * x1 * x1 - x0 * x0 * x0) / 3;
        syy += w * (y1 * y1 * y1 - y0 * y0 * y0) / 3;
        // The integral of xy splits into (x²/2) times (y²/2), hence the 4: for [0, 2] x [0, 3] it
        // is 4 * 9 / 4 = 9.
        sxy += (x1 * x1 - x0 * x0) * (y1 * y1 - y0 * y0) / 4;
    }
};

// Receives all outputs of one area query. Perimeter and area start at -1, which no region can
// have, so a zero found there was written by the call.
struct AreaProperties {
    double perimeter = -1, area = -1, centroid[2] = {}, moments[2] = {}, product = 0, principal[2] = {};
    Vector2 axes[2];
    double radii[2] = {}, low[2] = {}, high[2] = {}, accuracy = 0;
};

// Fixture that builds regions from polygons and circles and keeps every object it hands out in
// owned_, so a test can stop at a failed assertion without leaking them.
class RegionWorld : public ModelDrawingWorld {
protected:
    void TearDown() override {
        // The owned objects go first, so none of them is still alive when the base class takes
        // down what it set up.
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        ModelDrawingWorld::TearDown();
    }
    template <class T>
    T* Own(T* object) {
        // A null object is reported as a failure but never listed; it is still returned, so the
        // caller goes on with null.
        EXPECT_NE(nullptr, object);
        if (object) owned_.push_back(object);
        return object;
    }
    // A planar region body covering the closed polygon.
    static KernelBody* PolygonBody(std::vector<Point3> points) {
        // Repeating the first point closes the outline: a square enters the kernel as five points.
        // The vector is taken by value, so the caller's list stays as it was.
        points.push_back(points.front());
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire));
        // Covering changes the wire body in place. The pointer that came out as a wire is the one
        // returned as a planar region.
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        return wire;
    }
    ApiRegion* Region(std::vector<Point3> points) {
        ApiRegion* region = Own(ApiRegionCreate());
        // A successful attach hands the body to the region, so the helper neither keeps nor
        // deletes it.
        EXPECT_EQ(kModelOk, ApiRegionAttachBody(region, PolygonBody(std::move(points))));
        return region;
    }
    ApiRegion* Disc(const Point3& centre, double r, const Vector3& normal = Vector3(0, 0, 1)) {
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelCircleWire(normal, centre, r, 0, 0, &wire));
        // As with polygons, the circle is only a curve until it is covered; without this step it
        // would have no area to attach.
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        ApiRegion* region = Own(ApiRegionCreate());
        EXPECT_EQ(kModelOk, ApiRegionAttachBody(region, wire));
        return region;
    }
    static int Properties(ApiRegion* region, const Point3& origin, const Vector3& x, const Vector3& y,
                          AreaProperties* p) {
        return ApiRegionAreaProperties(region, origin, x, y, &p->perimeter, &p->area, p->centroid, p->moments,
                                       &p->product, p->principal, p->axes, p->radii, p->low, p->high, &p->accuracy);
    }
    static int AreaOf(ApiRegion* region, double* out) {
        ModelRegion* model = ModelRegionOf(region);
        // A region without a model answers -1 and leaves the output alone, so callers compare the
        // status before trusting the number.
        return model ? model->Area(out) : -1;
    }
    static double Volume(ApiSolid* solid) {
        // Only the volume is of interest; the other variables exist because the query writes all
        // its results at once.
        double volume = 0, centroid[3], moments[3], products[3], principal[3], radii[3], box[6], accuracy;
        Vector3 axes[3];
        EXPECT_EQ(kModelOk, ApiSolidMassProperties(solid, &volume, centroid, moments, products, principal, axes,
                                                   radii, box, &accuracy));
        return volume;
    }
    std::vector<ApiObject*> owned_;
};

// ---- Defaults and attaching ---------------------------------------------------------------------------

TEST_F(RegionWorld, ARegionWithoutABodyAnswersItsDefaults) {
    ApiRegion* region = Own(ApiRegionCreate());
    // Status 1 means that the region has no body; 0 means that it has one.
    EXPECT_EQ(1, ApiRegionStatus(region));
    EXPECT_EQ(nullptr, ApiRegionBody(region));
    Vector3 normal;
    ASSERT_EQ(kModelOk, ApiRegionNormal(region, &normal));
    EXPECT_EQ(0, normal.x);
    EXPECT_EQ(0, normal.y);
    EXPECT_EQ(1, normal.z);
    Plane plane;
    // The 7 is there to be overwritten: reading 0 afterwards shows that the call really set the
    // default plane through the origin.
    plane.d = 7;
    ASSERT_EQ(kModelOk, ApiRegionPlane(region, &plane));
    EXPECT_EQ(1, plane.normal.z);
    EXPECT_EQ(0, plane.d);
    double area = -1, perimeter = -1;
    EXPECT_EQ(kModelOk, AreaOf(region, &area));
    EXPECT_EQ(0, area);
    EXPECT_EQ(kModelOk, ApiRegionPerimeter(region, &perimeter));
    EXPECT_EQ(0, perimeter);
    AreaProperties p;
    // Even without a body the frame's two axes must come back as unit vectors, while the measures
    // are zero.
    ASSERT_EQ(kModelOk, Properties(region, Point3(), Vector3(1, 0, 0), Vector3(0, 1, 0), &p));
    EXPECT_EQ(0, p.area);
    EXPECT_EQ(1, p.axes[0].x);
    EXPECT_EQ(1, p.axes[1].y);
    Point3 point;
    EXPECT_EQ(0, ApiRegionPlanePoint(region, &point, &normal));
    EXPECT_EQ(nullptr, RegionBodyCopy(region));
}

TEST_F(RegionWorld, AttachTakesOnlyPlanarRegions) {
    ApiRegion* region = Own(ApiRegionCreate());
    KernelBody* box = nullptr;
    // A box is a valid body but not a planar one. Since the attach is refused, the box stays with
    // the test, which has to delete it.
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 2, 3, &box));
    EXPECT_EQ(kModelNotApplicable, ApiRegionAttachBody(region, box));
    KernelDeleteEntity(KernelBodyEntity(box));
    // Three points without a repeated first point leave the wire open, and it is never covered, so
    // it encloses no area.
    const Point3 open[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    KernelBody* wire = nullptr;
    ASSERT_EQ(kModelOk, KernelWireFromPoints(3, open, nullptr, &wire));
    EXPECT_EQ(kModelNotApplicable, ApiRegionAttachBody(region, wire));
    KernelDeleteEntity(KernelBodyEntity(wire));
    EXPECT_EQ(kModelNotApplicable, ApiRegionAttachBody(region, nullptr));
    // Three refusals in a row must leave the region as empty as it was created.
    EXPECT_EQ(1, ApiRegionStatus(region));
    KernelBody* square = PolygonBody({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, square));
    EXPECT_EQ(0, ApiRegionStatus(region));
    // The region holds the very body passed in, not a copy. That is why the square, unlike the
    // refused bodies, is not deleted here.
    EXPECT_EQ(square, ApiRegionBody(region));
}

// ---- Area properties ----------------------------------------------------------------------------------

TEST_F(RegionWorld, AreaPropertiesMatchHandValuesOfRectanglesAndLShapes) {
    // Each case describes one shape twice: the outline goes to the kernel, the rectangles to
    // Integrals. They must cover the same area. For the L with legs 3 and 2 the rectangles give
    // area 3 + 1 = 4 and sx = 4.5 + 0.5 = 5, so its centroid lies at x = 1.25.
    const struct {
        const char* name;
        std::vector<Point3> outline;
        std::vector<std::vector<double>> rectangles;  // the same area as rectangles
        double perimeter;
    } cases[] = {
        {"2 x 3 rectangle", {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}, {{0, 0, 2, 3}}, 10},
        {"L with legs 3 and 2",
         {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
         {{0, 0, 3, 1}, {0, 1, 1, 2}},
         10},
        // Equal legs: equal moments about x and y, a product of area, and axes at 45 degrees.
        {"L with equal legs",
         {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
         {{0, 0, 3, 1}, {0, 1, 1, 3}},
         12},
        {"rectangle away from the origin", {{5, 7, 0}, {7, 7, 0}, {7, 10, 0}, {5, 10, 0}}, {{5, 7, 7, 10}}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Integrals in;
        for (const auto& r : c.rectangles) in.Add(r[0], r[1], r[2], r[3]);
        ApiRegion* region = Region(c.outline);
        AreaProperties p;
        ASSERT_EQ(kModelOk, Properties(region, Point3(), Vector3(1, 0, 0), Vector3(0, 1, 0), &p));
        const double tol = 1e-7;
        EXPECT_NEAR(in.area, p.area, tol);
        EXPECT_NEAR(c.perimeter, p.perimeter, tol);
        const double cx = in.sx / in.area, cy = in.sy / in.area;
        EXPECT_NEAR(cx, p.centroid[0], tol);
        EXPECT_NEAR(cy, p.centroid[1], tol);
        // The moment about the x axis integrates y², so the first moment is compared with syy and
        // the second with sxx. For the 2 x 3 rectangle these are 18 and 8.
        EXPECT_NEAR(in.syy, p.moments[0], tol);
        EXPECT_NEAR(in.sxx, p.moments[1], tol);
        EXPECT_NEAR(in.sxy, p.product, tol);
        // A radius of gyration is the distance at which the whole area would have the same moment:
        // for the 2 x 3 rectangle, sqrt(18 / 6) = 1.732 about x.
        EXPECT_NEAR(std::sqrt(in.syy / in.area), p.radii[0], tol);
        EXPECT_NEAR(std::sqrt(in.sxx / in.area), p.radii[1], tol);
        // Principal moments: the eigenvalues of the second moments about the centroid.
        const double c_ = in.syy - cy * cy * in.area, e = in.sxx - cx * cx * in.area;
        const double f = in.sxy - cx * cy * in.area;
        // The eigenvalues are m + r and m - r. The L with equal legs has both central moments at
        // 3.617 and f = -1.8, so they are 5.417 and 1.817.
        const double m = (c_ + e) / 2, r = std::sqrt((e - c_) * (e - c_) / 4 + f * f);
        // Rounding can leave a tiny remainder where the product should vanish, as for rectangles
        // parallel to the axes, so it is compared with a small bound instead of zero.
        if (std::fabs(f) < 1e-9) {
            // No product: the unit axes and the moments about the centroid, in their order.
            EXPECT_NEAR(c_, p.principal[0], tol);
            EXPECT_NEAR(e, p.principal[1], tol);
            EXPECT_NEAR(1, p.axes[0].x, tol);
            EXPECT_NEAR(1, p.axes[1].y, tol);
        } else {
            // Sum and absolute difference together fix the pair of principal moments without
            // saying which comes first; the next check settles the order.
            EXPECT_NEAR(m * 2, p.principal[0] + p.principal[1], tol);
            EXPECT_NEAR(2 * r, std::fabs(p.principal[1] - p.principal[0]), tol);
            // The first axis spreads the area most along itself: the moment about it is the other one.
            const double along = e * p.axes[0].x * p.axes[0].x + 2 * f * p.axes[0].x * p.axes[0].y +
                                 c_ * p.axes[0].y * p.axes[0].y;
            EXPECT_NEAR(p.principal[1], along, tol);
            EXPECT_NEAR(0, p.axes[0].x * p.axes[1].x + p.axes[0].y * p.axes[1].y, tol);
        }
        // The extremes start far outside all cases, so the first rectangle replaces them. The
        // lower x and upper y of the shape then follow from its rectangles.
        double lowX = 1e9, highY = -1e9;
        for (const auto& r : c.rectangles) {
            lowX = std::fmin(lowX, r[0]);
            highY = std::fmax(highY, r[3]);
        }
        EXPECT_NEAR(lowX, p.low[0], tol);
        EXPECT_NEAR(highY, p.high[1], tol);
    }
}

TEST_F(RegionWorld, EqualLegsOfAnLTurnThePrincipalAxesByAnEighthTurn) {
    ApiRegion* region = Region({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}});
    AreaProperties p;
    ASSERT_EQ(kModelOk, Properties(region, Point3(), Vector3(1, 0, 0), Vector3(0, 1, 0), &p));
    // Absolute values are compared because the axis may point along either diagonal and in either
    // sense.
    EXPECT_NEAR(std::fabs(p.axes[0].x), std::fabs(p.axes[0].y), 1e-9);
    // The moments differ by 2 * 1.8 = 3.6. Were they equal, every direction would be principal and
    // the angle above would mean nothing.
    EXPECT_GT(std::fabs(p.principal[0] - p.principal[1]), 1.0);
}

TEST_F(RegionWorld, AreaPropertiesRefuseFramesThatDoNotFitThePlane) {
    ApiRegion* region = Region({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}});
    const double s = std::sqrt(0.5);
    // Each refused frame breaks a single condition and meets the others. The vector (s, s, 0), for
    // example, has unit length, so only its angle to x can cause the refusal.
    const struct {
        const char* name;
        Point3 origin;
        Vector3 x, y;
        int status;
    } cases[] = {
        {"x axis of length 1.01", Point3(), Vector3(1.01, 0, 0), Vector3(0, 1, 0), kModelNotApplicable},
        {"y axis of length 0.99", Point3(), Vector3(1, 0, 0), Vector3(0, 0.99, 0), kModelNotApplicable},
        {"axes not perpendicular", Point3(), Vector3(1, 0, 0), Vector3(s, s, 0), kModelNotApplicable},
        {"axis out of the plane", Point3(), Vector3(1, 0, 0), Vector3(0, s, s), kModelNotApplicable},
        {"origin off the plane", Point3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), kModelNotApplicable},
        {"turned frame at the centroid", Point3(1, 1.5, 0), Vector3(s, s, 0), Vector3(-s, s, 0), kModelOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AreaProperties p;
        EXPECT_EQ(c.status, Properties(region, c.origin, c.x, c.y, &p));
        if (c.status != kModelOk) continue;
        // At the centroid the centroid is the origin; the moments are those about the centroid, turned.
        EXPECT_NEAR(0, p.centroid[0], 1e-9);
        EXPECT_NEAR(0, p.centroid[1], 1e-9);
        EXPECT_NEAR(6, p.area, 1e-9);
        // Turning the frame changes the single moments but not their sum. At 45 degrees both
        // become 3.25, which still adds up to 4.5 + 2 = 6.5.
        EXPECT_NEAR(4.5 + 2, p.moments[0] + p.moments[1], 1e-7);
    }
}

// ---- Plane, coplanarity, booleans ---------------------------------------------------------------------

TEST_F(RegionWorld, RegionsInOnePlaneAreCoplanarInEitherOrientation) {
    ApiRegion* up = Region({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    // This outline runs clockwise seen from above, the first one counter-clockwise, so the two
    // normals are opposite although both regions lie in z = 1.
    ApiRegion* down = Region({{5, 5, 1}, {5, 6, 1}, {6, 6, 1}, {6, 5, 1}});
    ApiRegion* higher = Region({{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}});
    ApiRegion* empty = Own(ApiRegionCreate());
    EXPECT_EQ(1, ApiRegionCoplanarWith(up, down));
    EXPECT_EQ(0, ApiRegionCoplanarWith(up, higher));
    // A region without a body and a null region both answer 0, like a region in another plane.
    EXPECT_EQ(0, ApiRegionCoplanarWith(up, empty));
    EXPECT_EQ(0, ApiRegionCoplanarWith(up, nullptr));
    Vector3 nUp, nDown;
    ASSERT_EQ(kModelOk, ApiRegionNormal(up, &nUp));
    ASSERT_EQ(kModelOk, ApiRegionNormal(down, &nDown));
    EXPECT_NEAR(-1, Vector3Dot(nUp, nDown), 1e-12);
    Plane plane;
    ASSERT_EQ(kModelOk, ApiRegionPlane(up, &plane));
    // The point (3, 4, 1) lies outside the unit square, so this checks the unbounded plane and not
    // the region itself.
    EXPECT_TRUE(PlaneContainsPoint(plane, Point3(3, 4, 1), 1e-12));
}

TEST_F(RegionWorld, BooleansCombineAreasAndTakeTheOtherBody) {
    // The two 2 x 2 squares share the unit square between (1, 1) and (2, 2): the union has 4 + 4 -
    // 1 = 7, the common part 1 and the difference 4 - 1 = 3.
    const struct {
        int type;
        double area;
    } cases[] = {{kSolidUnion, 4 + 4 - 1}, {kSolidIntersect, 1}, {kSolidSubtract, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both regions are built anew for each type, because a boolean leaves its result in the
        // first and takes the body out of the second.
        ApiRegion* a = Region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
        ApiRegion* b = Region({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
        ASSERT_EQ(kModelOk, ApiRegionBoolean(a, c.type, b));
        double area = 0;
        EXPECT_EQ(kModelOk, AreaOf(a, &area));
        EXPECT_NEAR(c.area, area, 1e-9);
        EXPECT_EQ(1, ApiRegionStatus(b));
    }
    ApiRegion* a = Region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // A region cannot be its own operand, since the operation would have to use up the body that
    // receives the result.
    EXPECT_EQ(kModelNotApplicable, ApiRegionBoolean(a, kSolidUnion, a));
    EXPECT_EQ(kModelNotApplicable, ApiRegionBoolean(a, kSolidUnion, nullptr));
}

// ---- Crossings and intersections ----------------------------------------------------------------------

TEST_F(RegionWorld, CrossingsAddToTheCountAndCheckTheDirection) {
    ApiRegion* region = Region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    ModelRegion* model = ModelRegionOf(region);
    ASSERT_NE(nullptr, model);
    // The line at y = 1 meets the square at x = 0 and x = 2. Starting inside at x = 1 leaves only
    // the second crossing, and the line at y = 9 passes above the square's box altogether.
    const struct {
        const char* name;
        Point3 a, b;
        const Vector3* direction;
        int clip;
        int status, added;
    } cases[] = {
        {"across", Point3(-1, 1, 0), Point3(3, 1, 0), nullptr, 0, kModelOk, 2},
        {"from inside", Point3(1, 1, 0), Point3(3, 1, 0), nullptr, 0, kModelOk, 1},
        {"clipped, far away", Point3(-100, 1, 0), Point3(100, 1, 0), nullptr, 1, kModelOk, 2},
        {"clipped, missing the box", Point3(-100, 9, 0), Point3(100, 9, 0), nullptr, 1, kModelOk, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitList hits;
        // The count starts at 5 to show that crossings are added to the caller's number and do not
        // replace it.
        int count = 5;
        EXPECT_EQ(c.status, model->RegionCountCrossings(c.a, c.b, &hits, &count, c.direction, c.clip));
        EXPECT_EQ(5 + c.added, count);
    }
    HitList hits;
    int count = 0;
    // This direction has a z part and so leaves the plane of the region. The call fails, although
    // the same line crossed twice above, and the count stays untouched.
    const Vector3 slanted(1, 0, 1);
    EXPECT_EQ(kModelFailed, model->RegionCountCrossings(Point3(-1, 1, 0), Point3(3, 1, 0), &hits, &count, &slanted, 0));
    EXPECT_EQ(0, count);
}

TEST_F(RegionWorld, IntersectionsWithCurvesAndAnotherRegion) {
    ApiRegion* region = Region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    ApiRegion* other = Region({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    Point3Array points;
    ASSERT_EQ(kModelOk, ApiEntityIntersectWith(region, other, 0, &points, 0, 0));
    // The outlines cross at (2, 1) and (1, 2); the overlapping area itself yields no points.
    EXPECT_EQ(2, points.Count());
    const Plane top = PlaneFromPointNormal(Point3(), Vector3(0, 0, 1));
    const Plane side = PlaneFromPointNormal(Point3(), Vector3(0, 1, 0));
    // Without a plane the curve must really touch the region's outline. With one, both are first
    // seen along its normal: the line at z = 1 misses the square in space but crosses it twice
    // from above. Marker 0 selects no particular edge.
    const struct {
        const char* name;
        Point3 a, b;
        const Plane* plane;
        std::uintptr_t marker;
        int hits;
    } cases[] = {
        {"across in the plane", Point3(-1, 1, 0), Point3(3, 1, 0), nullptr, 0, 2},
        {"one unit above", Point3(-1, 1, 1), Point3(3, 1, 1), nullptr, 0, 0},
        {"one unit above, seen from above", Point3(-1, 1, 1), Point3(3, 1, 1), &top, 0, 2},
        // Seen edge-on the region is one line across the view: a vertical line meets it once.
        {"edge-on", Point3(1, 5, -3), Point3(1, 5, 3), &side, 0, 1},
        // Only the edge the marker names (the first edge of the square, along y = 0).
        {"first edge only", Point3(1, -1, 0), Point3(1, 3, 0), nullptr, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KernelEntity* line = KernelLineEdge(c.a, c.b, 1);
        ASSERT_NE(nullptr, line);
        HitList hits;
        // The number returned and the number collected in the list must agree.
        EXPECT_EQ(c.hits, RegionIntersectHits(region, line, c.plane, &hits, 0, c.marker, 0));
        EXPECT_EQ(c.hits, hits.count);
        // The line edge belongs to the test and is no longer needed once its hits are counted.
        KernelDeleteEntity(line);
    }
}

TEST_F(RegionWorld, ListGivesAreaPerimeterAndBoxOrZerosWithoutABody) {
    const struct {
        bool body;
        std::vector<const char*> texts;
    } cases[] = {
        {true, {"6.0000", "10.0000", "X=1.0000  Y=2.0000  Z=0.0000", "X=3.0000  Y=5.0000  Z=0.0000"}},
        {false, {"0.0000", "X=0.0000  Y=0.0000  Z=0.0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ApiRegion* region =
            c.body ? Region({{1, 2, 0}, {3, 2, 0}, {3, 5, 0}, {1, 5, 0}}) : Own(ApiRegionCreate());
        // Capturing starts after the region is built, so only the text of the listing is searched.
        ConsoleCapture console;
        EXPECT_EQ(kModelOk, ModelRegionOf(region)->RegionList());
        // Each search resumes where the last text was found, so the texts have to appear in the
        // order of the case: area, perimeter, lower corner, upper corner.
        std::size_t at = 0;
        for (const char* text : c.texts) {
            at = console.Text().find(text, at);
            EXPECT_NE(std::string::npos, at) << text << "\n" << console.Text();
            if (at == std::string::npos) break;
        }
    }
}

// ---- Solids from regions ------------------------------------------------------------------------------

TEST_F(RegionWorld, SolidsExtrudedAndRevolvedFromRegionsHaveTheVolumesOfTheirFormulas) {
    // The taper is an angle in radians. The expected volume below repeats it as a literal, so both
    // have to change together.
    const double taper = 0.1;
    // The profile is a disc of radius 1, area pi, centred 4 from the axis. Extruding gives pi
    // times the height, whatever its sign. Revolving gives the area times the path of the centroid
    // (Pappus): half a turn is pi * (pi * 4).
    const struct {
        const char* name;
        bool revolve;
        double size;  // height, or angle
        double taper;
        double volume;
    } cases[] = {
        {"extruded", false, 3, 0, kPi * 3},
        {"extruded downward", false, -3, 0, kPi * 3},
        {"tapered",
         false,
         2,
         taper,
         [] {
             // A positive taper narrows the solid as it rises: at height 2 the radius is 1 - 2 *
             // tan(0.1) = 0.799. The volume is then that of a frustum with radii 1 and r.
             const double r = 1 - 2 * std::tan(0.1);
             return kPi * 2 / 3 * (1 + r + r * r);
         }()},
        {"half turn", true, kPi, 0, kPi * kPi * 4},
        {"400 degrees is a full turn", true, 400 * kPi / 180, 0, kPi * 2 * kPi * 4},
        {"a negative angle is a full turn", true, -1, 0, kPi * 2 * kPi * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiRegion* region = Disc(Point3(4, 0, 0), 1);
        ApiSolid* solid = Own(ApiSolidCreate());
        if (c.revolve)
            ASSERT_EQ(kModelOk, ApiSolidRevolve(solid, region, Point3(), Vector3(0, 1, 0), c.size));
        else
            ASSERT_EQ(kModelOk, ApiSolidExtrude(solid, region, c.size, c.taper));
        // The tolerance grows with the expected volume, so the small extrusions and large rings
        // are held to the same relative accuracy.
        EXPECT_NEAR(c.volume, Volume(solid), c.volume * 1e-5);
        // The region keeps its body.
        EXPECT_EQ(0, ApiRegionStatus(region));
    }
}

TEST_F(RegionWorld, ARevolutionAboutAnAxisThroughTheRegionIsRefusedWith154) {
    ApiRegion* region = Disc(Point3(4, 0, 0), 1);
    ApiSolid* solid = Own(ApiSolidCreate());
    // The axis runs through the centre of the disc, so turning it would sweep the profile through
    // itself. The refusal leaves the solid without a body.
    EXPECT_EQ(kSolidRevolveRefused, ApiSolidRevolve(solid, region, Point3(4, 0, 0), Vector3(0, 1, 0), kPi));
    EXPECT_EQ(1, ApiSolidStatus(solid));
}

}  // namespace model_region_test
}  // namespace drafter
