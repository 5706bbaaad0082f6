// Tests of the line, circle and arc entities: geometry, snaps, intersections, the temporary elliptical curve,
// filing, and the append of a new entity to the active space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "entities/arc.h"
#include "entities/circle.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace curve_entities_test {

using testing::ExitedWithCode;
using namespace group_filers_test;

using entity_test_points::ExpectPoint;

using entity_test_filers::KindFiler;

// What the fake ellipse was made with and asked.
struct EllipseLog {
    // Counts the EllipseSetData calls. The geometry fields below hold only the arguments of the
    // latest call, since each call overwrites them.
    int made = 0;
    Point3 center;
    Vector3 normal;
    Vector3 axis;
    double ratio = 0;
    double start = 0;
    double end = 0;
    // Each query on the fake appends its name and the integers it was given, so one vector
    // comparison checks both the order of the calls and the arguments that were passed on.
    std::vector<std::string> calls;
};
// Kept global because the maker is a plain function and the code under test makes the ellipse
// itself, so a test has no pointer to ask. SetUp clears it before each test.
EllipseLog g_ellipse;

// The modelling bridge's ellipse as a recording fake.
class FakeEllipse : public EllipseImplInterface {
public:
    // Starts in write mode, so the object can be used straight from the factory without an
    // ObjectOpen.
    explicit FakeEllipse(ApiObject* object) : EllipseImplInterface(object) { SetOpenMode(kOpenModeWrite); }
    int EllipseSetData(const Point3& center, const Vector3& normal, const Vector3& axis, double ratio,
                       double start, double end) override {
        // Only stores what it gets and reports success, so the caller goes on to its query on this
        // fake. No geometry is computed.
        ++g_ellipse.made;
        g_ellipse.center = center;
        g_ellipse.normal = normal;
        g_ellipse.axis = axis;
        g_ellipse.ratio = ratio;
        g_ellipse.start = start;
        g_ellipse.end = end;
        return kStatusOk;
    }
    int EllipseStatus() override { return 0; }
    int CurveGetClosestPoint(const Point3&, Point3* out, int extend) override {
        // The answer is the fixed point (7, 7, 7), whatever point was asked for. The other queries
        // answer with 8s and 9s, so the point a test gets back tells which method was reached.
        g_ellipse.calls.push_back("closest " + std::to_string(extend));
        *out = Point3(7, 7, 7);
        return kStatusOk;
    }
    int CurveGetClosestPointAlong(const Point3&, const Vector3&, Point3* out, int extend) override {
        g_ellipse.calls.push_back("along " + std::to_string(extend));
        *out = Point3(8, 8, 8);
        return kStatusOk;
    }
    int GetSnapPoints(int mode, std::uintptr_t, const void*, const void*, const void*, std::uintptr_t,
                      Point3Array* out) override {
        g_ellipse.calls.push_back("snap " + std::to_string(mode));
        // The point is appended to the caller's array and nothing already in it is removed.
        Point3ArrayAppend(out, Point3(9, 9, 9));
        return kStatusOk;
    }
    int IntersectWith(const ApiEntity*, int kind, Point3Array*, std::uintptr_t a, std::uintptr_t b) override {
        // Returns 151 and leaves the point array alone. Seeing the same 151 from the public call
        // shows that the status is handed through unchanged.
        g_ellipse.calls.push_back("intersect " + std::to_string(kind) + " " + std::to_string(a) + " " +
                                  std::to_string(b));
        return 151;
    }
};
DbObjectImpl* MakeFakeEllipse(ApiObject* object) {
    return new FakeEllipse(object);
}

// What the other entity of a line's intersection was asked.
struct IntersectLog {
    int calls = 0;
    // Starts at -1, which is none of the kinds 0 to 3 that the tests pass, so a call that was
    // never made can't look like one of kind 0.
    int kind = -1;
    std::uintptr_t wordA = 0;
    std::uintptr_t wordB = 0;
    // Both ends are copied while the call is running, because the line handed over may be a
    // temporary that is gone once the call returns.
    Point3 lineStart;
    Point3 lineEnd;
    bool withPlane = false;
};
IntersectLog g_other;

// An arc implementation that records the intersection calls it gets (standing for any non-line entity).
class RecordingArc : public ArcImplInterface {
public:
    explicit RecordingArc(ApiObject* object) : ArcImplInterface(object) { SetOpenMode(kOpenModeWrite); }
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* out, std::uintptr_t a,
                      std::uintptr_t b) override {
        // Record runs first and the answer is always (1, 1, 0), so the test can check the request
        // and the answer apart from each other.
        Record(other, kind, a, b);
        Point3ArrayAppend(out, Point3(1, 1, 0));
        return kStatusOk;
    }
    int IntersectWithPlane(const ApiEntity* other, int kind, const void*, Point3Array* out, std::uintptr_t a,
                           std::uintptr_t b) override {
        Record(other, kind, a, b);
        // Only this overload sets the flag, so it shows that the call with a plane reached the
        // plane version and not the plain one.
        g_other.withPlane = true;
        // A point of the projected picture: (1, 1, 0) lies under the line's (1, 1, 4).
        Point3ArrayAppend(out, Point3(1, 1, 0));
        return kStatusOk;
    }

private:
    static void Record(const ApiEntity* other, int kind, std::uintptr_t a, std::uintptr_t b) {
        ++g_other.calls;
        g_other.kind = kind;
        g_other.wordA = a;
        g_other.wordB = b;
        // The cast isn't checked: the entity passed in must be a line. That holds here because
        // only lines are intersected with a RecordingArc.
        const auto* line = static_cast<const ApiLine*>(other);
        ApiLineGetStart(line, &g_other.lineStart);
        ApiLineGetEnd(line, &g_other.lineEnd);
    }
};
DbObjectImpl* MakeRecordingArc(ApiObject* object) {
    return new RecordingArc(object);
}

// The answer of the PaperActive hook: 0 sends new entities to the model space, 1 to the paper
// space. SetUp puts it back to 0.
int g_paperActive = 0;
int PaperActive() {
    return g_paperActive;
}

// The current drawing: layer 0, linetype CONTINUOUS, the two space block records; the entity makers and
// the segment services installed.
class CurveWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        // Each step builds on the one before: the object model, then the drawing, then its layer,
        // linetype and spaces. The wrapper is needed because a fatal failure inside a helper only
        // returns from that helper, and SetUp would otherwise carry on with a half-built world.
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        SegmentServicesInstall();
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
        g_ellipse = EllipseLog{};
        g_other = IntersectLog{};
        g_paperActive = 0;
        // The setter returns the hook that was installed before. It is kept so that TearDown can
        // put it back and no later test sees PaperActive.
        oldPaper_ = PaperSpaceActiveHookSet(&PaperActive);
    }
    void TearDown() override {
        PaperSpaceActiveHookSet(oldPaper_);
        // Only the temporary curve test installs an ellipse maker. Clearing it here also covers a
        // test that a failed assertion ended early.
        ObjectFactoryMakerInstall(ApiClass::kEllipse, nullptr);
        CloseDrawing();
        EntitySegmentServicesSet(nullptr, nullptr);
        // The makers for the drawing's own classes are taken out only after CloseDrawing, and the
        // object model stops last, since everything above was built on it.
        ObjectFactoryMakerInstall(ApiClass::kLine, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kCircle, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kArc, nullptr);
        StopObjectModel();
    }

    // A new entity of the public class in the drawing (open for write) on layer 0, continuous linetype.
    template <typename Public, typename Impl>
    Impl* InDrawing(Public** outObject) {
        // Constructing the public object also gives it its implementation. The cast to Impl isn't
        // checked, so the two template arguments must belong together, as ApiLine and
        // EntityLineImpl do.
        auto* object = new Public();
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        // Layer and linetype are filled in before AddObject, so the entity already refers to valid
        // records of this drawing when it becomes part of it.
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        ObjectId id = kNullObjectId;
        // After this the drawing holds the object and it is still open for write. The caller ends
        // its use with ObjectClose, not with delete.
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        *outObject = object;
        return impl;
    }
    static EntityLineImpl* LineImpl(ApiLine* line) { return static_cast<EntityLineImpl*>(ObjectImpl(line)); }
    static EntityCircleImpl* CircleImpl(ApiCircle* c) {
        return static_cast<EntityCircleImpl*>(ObjectImpl(c));
    }
    static EntityArcImpl* ArcImpl(ApiArc* arc) { return static_cast<EntityArcImpl*>(ObjectImpl(arc)); }

    // The line belongs to no database. The caller owns it and must either delete it or hand it to
    // a call that adds it to a space. Thickness and normal keep their defaults.
    static ApiLine* NewLine(const Point3& s, const Point3& e) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, s);
        ApiLineSetEnd(line, e);
        return line;
    }
    // The centre is given in the system of the normal, not in world coordinates, so with any
    // normal other than (0, 0, 1) the two can differ.
    static ApiCircle* NewCircle(const Point3& c, double r, const Vector3& n) {
        auto* circle = new ApiCircle();
        ApiCircleSetCenter(circle, c);
        ApiCircleSetRadius(circle, r);
        ApiCircleSetNormal(circle, n);
        return circle;
    }
    // Angles are in radians and the arc runs counterclockwise from a to b. When a is greater than
    // b it passes through angle 0.
    static ApiArc* NewArc(const Point3& c, double r, double a, double b) {
        auto* arc = new ApiArc();
        ApiArcSetCenter(arc, c);
        ApiArcSetRadius(arc, r);
        ApiArcSetStartAngle(arc, a);
        ApiArcSetEndAngle(arc, b);
        return arc;
    }

    PaperSpaceActiveHook oldPaper_ = nullptr;
};

using CurveEntityExtents = CurveWorld;
using CurveEntityLine = CurveWorld;
using CurveEntityArc = CurveWorld;
using CurveEntityTemporaryCurve = CurveWorld;
using CurveEntityFiling = CurveWorld;
using CurveEntitySpace = CurveWorld;
using CurveEntityDeathTest = CurveWorld;

TEST_F(CurveEntityExtents, LinesCirclesAndArcs) {
    // The square root of one half makes (0, h, h) a unit vector: h * h + h * h is 1.
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        ApiEntity* entity;
        Point3 low;
        Point3 high;
    };
    // The thickness of 3 runs along the default normal z, so the flat line from (0, 0, 0) to (1,
    // 2, 0) gets a box up to z = 3.
    ApiLine* thick = NewLine(Point3(0, 0, 0), Point3(1, 2, 0));
    ApiLineSetThickness(thick, 3);
    // Points stored about (0, 0, -1) come to world with x and z mirrored; e = normal x thickness.
    ApiLine* under = NewLine(Point3(1, 2, 0), Point3(3, 4, 1));
    // The ends become (-1, 2, 0) and (-3, 4, -1) in world. The thickness of 2 along (0, 0, -1)
    // adds (-1, 2, -2) and (-3, 4, -3), which gives the box (-3, 2, -3) to (-1, 4, 0).
    ApiLineSetNormal(under, Vector3(0, 0, -1));
    ApiLineSetThickness(under, 2);
    ApiCircle* flat = NewCircle(Point3(0, 0, 0), 2, Vector3(0, 0, 1));
    ApiCircle* side = NewCircle(Point3(0, 0, 0), 1, Vector3(1, 0, 0));
    // Along each axis a circle reaches r * sqrt(1 - n * n), with n the normal's component there.
    // For x that is 1, and for y and z it is sqrt(1 - 0.5), which is h.
    ApiCircle* tilted = NewCircle(Point3(0, 0, 0), 1, Vector3(0, h, h));
    // The centre is stored in the normal's system: (0, 0, 5) about (1, 0, 0) is world (5, 0, 0).
    ApiCircle* moved = NewCircle(Point3(0, 0, 5), 1, Vector3(1, 0, 0));
    // The normal is given with length 2 on purpose. The expected height is the thickness 4 and not
    // 8, so the length of the normal must not scale the extrusion.
    ApiCircle* extruded = NewCircle(Point3(0, 0, 0), 1, Vector3(0, 0, 2));
    ApiCircleSetThickness(extruded, 4);
    ApiArc* quarter = NewArc(Point3(0, 0, 0), 1, 0, QuarterTurn);
    // From three quarters of a turn to one quarter the ends are (0, -1) and (0, 1), which alone
    // would give a box of no width. The x limit of 1 comes from passing angle 0 at (1, 0).
    ApiArc* throughZero = NewArc(Point3(0, 0, 0), 1, 3 * QuarterTurn, QuarterTurn);
    ApiArc* upper = NewArc(Point3(0, 0, 0), 1, 0, HalfTurn);
    const Case cases[] = {
        {"line with thickness", thick, {0, 0, 0}, {1, 2, 3}},
        {"line about -z", under, {-3, 2, -3}, {-1, 4, 0}},
        {"circle about z", flat, {-2, -2, 0}, {2, 2, 0}},
        {"circle about x", side, {0, -1, -1}, {0, 1, 1}},
        {"tilted circle", tilted, {-1, -h, -h}, {1, h, h}},
        {"circle with a stored centre", moved, {5, -1, -1}, {5, 1, 1}},
        {"extruded circle", extruded, {-1, -1, 0}, {1, 1, 4}},
        {"quarter arc", quarter, {0, 0, 0}, {1, 1, 0}},
        {"arc through 0", throughZero, {0, -1, 0}, {1, 1, 0}},
        {"upper half", upper, {-1, 0, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        Point3 box[2];
        ASSERT_EQ(kStatusOk, ApiEntityGetExtents(c.entity, box)) << c.name;
        // ExpectPoint doesn't know the case, so the trace adds the case's name to its failure
        // messages. box[0] is the low corner and box[1] the high one.
        SCOPED_TRACE(c.name);
        ExpectPoint(c.low, box[0]);
        ExpectPoint(c.high, box[1]);
        delete c.entity;
    }
}

TEST_F(CurveEntityLine, ClosestPointsAndParameters) {
    ApiLine* line = NewLine(Point3(0, 0, 0), Point3(4, 0, 0));
    Point3 q;
    // The last argument is the extend flag. The foot of (6, 1, 0) is at x = 6, past the end at 4,
    // so 0 holds the answer at the end and 1 lets it run on to 6.
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(line, Point3(6, 1, 0), &q, 0));
    ExpectPoint(Point3(4, 0, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(line, Point3(6, 1, 0), &q, 1));
    ExpectPoint(Point3(6, 0, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(line, Point3(-2, 1, 0), &q, 0));
    ExpectPoint(Point3(0, 0, 0), q);
    // Along a direction: the line through (2, 3, 5) along z meets the line above (2, 3, 0).
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(line, Point3(2, 3, 5), Vector3(0, 0, 1), &q, 1));
    ExpectPoint(Point3(2, 0, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(line, Point3(7, 3, 5), Vector3(0, 0, 1), &q, 1));
    ExpectPoint(Point3(7, 0, 0), q);
    // The same ray meets the line's extension at x = 7. Without extend the answer falls back to
    // the nearer end, (4, 0, 0).
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(line, Point3(7, 3, 5), Vector3(0, 0, 1), &q, 0));
    ExpectPoint(Point3(4, 0, 0), q);
    double t = 0;
    // The parameter is the distance from the start, not a fraction: the foot of (3, 5, 0) lies 3
    // along a line of length 4, so 3 is expected and not 0.75.
    ASSERT_EQ(kStatusOk, ApiCurveParamAtPoint(line, Point3(3, 5, 0), &t));
    EXPECT_DOUBLE_EQ(3.0, t);
    Point3 start;
    ASSERT_EQ(kStatusOk, ApiCurveStartPoint(line, &start));
    ExpectPoint(Point3(0, 0, 0), start);
    EXPECT_EQ(0, ApiCurveIsClosed(line));
    // A line has no area and can't be extended to a parameter, so both calls answer with the
    // nonzero status 1.
    EXPECT_EQ(1, ApiCurveGetArea(line, &t));
    EXPECT_EQ(1, ApiCurveExtendToParam(line, 2.0));
    // A line of no length: the start, or the point itself with extend.
    ApiLineSetEnd(line, Point3(0, 0, 0));
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(line, Point3(6, 1, 0), &q, 0));
    ExpectPoint(Point3(0, 0, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(line, Point3(6, 1, 0), &q, 1));
    ExpectPoint(Point3(6, 1, 0), q);
    // With no direction to measure along, the parameter is 0 for a point anywhere, and the call
    // still succeeds.
    ASSERT_EQ(kStatusOk, ApiCurveParamAtPoint(line, Point3(3, 5, 0), &t));
    EXPECT_DOUBLE_EQ(0.0, t);
    delete line;
}

TEST_F(CurveEntityLine, SnapPointsByMode) {
    ApiLine* line = NewLine(Point3(0, 0, 0), Point3(4, 0, 0));
    EntityLineImpl* impl = LineImpl(line);
    // Seen along z, the pick is sqrt(2) from the start and sqrt(10) from the end, so the modes
    // that look for an end give (0, 0, 0). Its foot on the line is (1, 0, 0), the answer for mode
    // 10.
    const Point3 pick(1, 1, 3);
    const Point3 last(2, 3, 0);
    const Vector3 view(0, 0, 1);
    struct Case {
        int mode;
        int count;
        Point3 point;
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0}},  {7, 1, {0, 0, 0}}, {2, 1, {2, 0, 0}}, {8, 1, {2, 0, 0}},
        {10, 1, {1, 0, 0}}, {3, 0, {}},        {9, 0, {}},
    };
    for (const Case& c : cases) {
        // A new array for each mode: snap points are appended, so a shared array would carry the
        // count of one case into the next. Modes 3 and 9 succeed but add nothing.
        Point3Array points;
        EXPECT_EQ(kStatusOk, impl->GetSnapPoints(c.mode, 0, &pick, &last, &view, 0, &points)) << c.mode;
        ASSERT_EQ(c.count, Point3ArrayCount(&points)) << c.mode;
        if (c.count) ExpectPoint(c.point, Point3ArrayGet(&points, 0));
    }
    // Equally far from both ends in x and y: the end. The z difference does not count.
    Point3Array points;
    // The point is 2 away in x and 5 in y from both ends, a tie that goes to the end point. With z
    // counted, the squared distances would be 29 to the start and 110 to the end at z = 9, and the
    // start would win.
    const Point3 middle(2, 5, 0);
    ApiLineSetEnd(line, Point3(4, 0, 9));
    ASSERT_EQ(kStatusOk, impl->GetSnapPoints(1, 0, &middle, &last, &view, 0, &points));
    ExpectPoint(Point3(4, 0, 9), Point3ArrayGet(&points, 0));
    delete line;
}

TEST_F(CurveEntityLine, IntersectionsWithLinesByKind) {
    // The first line stops at x = 2 and the second stands at x = 3, so they meet at (3, 0, 0) only
    // when the first is extended. The second line already contains that point.
    ApiLine* a = NewLine(Point3(0, 0, 0), Point3(2, 0, 0));
    ApiLine* b = NewLine(Point3(3, -1, 0), Point3(3, 1, 0));
    struct Case {
        int kind;
        int status;
    };
    // Kind 1 extends the line the call is made on, kind 2 the other one, kind 3 both and kind 0
    // neither. Only 1 and 3 extend the first line, so the other two give 151 and no point.
    const Case cases[] = {{0, 151}, {1, 0}, {2, 151}, {3, 0}};
    for (const Case& c : cases) {
        Point3Array points;
        EXPECT_EQ(c.status, ApiEntityIntersectWith(a, b, c.kind, &points, 0, 0)) << c.kind;
        ASSERT_EQ(c.status == 0 ? 1 : 0, Point3ArrayCount(&points)) << c.kind;
        if (c.status == 0) ExpectPoint(Point3(3, 0, 0), Point3ArrayGet(&points, 0));
    }
    // Seen from b, extending b is extending "this".
    Point3Array points;
    EXPECT_EQ(151, ApiEntityIntersectWith(b, a, 1, &points, 0, 0));
    EXPECT_EQ(0, ApiEntityIntersectWith(b, a, 2, &points, 0, 0));
    // Skew in space, meeting when seen along z.
    ApiLine* high = NewLine(Point3(1, -1, 5), Point3(1, 1, 5));
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    Point3Array projected;
    EXPECT_EQ(151, ApiEntityIntersectWith(a, high, 0, &projected, 0, 0));
    // The lines pass 5 apart in z, which is why the plain call above finds nothing. With the plane
    // they cross, and the answer lies on the line the call is made on, at z = 0 and not 5.
    ASSERT_EQ(0, ApiEntityIntersectWith(a, high, 0, &xy, &projected, 0, 0));
    ExpectPoint(Point3(1, 0, 0), Point3ArrayGet(&projected, 0));
    delete a;
    delete b;
    delete high;
}

TEST_F(CurveEntityLine, OtherEntitiesAreAskedWithATemporaryLineAndSwappedKinds) {
    // The maker must be installed before the next ApiArc is constructed, because that is when the
    // public object gets its implementation. Installed later, it would leave an ordinary arc here.
    ObjectFactoryMakerInstall(ApiClass::kArc, &MakeRecordingArc);
    auto* other = new ApiArc();
    ApiLine* line = NewLine(Point3(0, 0, 4), Point3(2, 2, 4));
    struct Case {
        int kind;
        int passed;
    };
    // The line hands the question to the other entity, so "this" and "other" trade places. Kind 1
    // therefore arrives as 2 and kind 2 as 1, while 0 and 3 mean the same from both sides.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    for (const Case& c : cases) {
        Point3Array points;
        ASSERT_EQ(kStatusOk, ApiEntityIntersectWith(line, other, c.kind, &points, 11, 22));
        EXPECT_EQ(c.passed, g_other.kind) << c.kind;
        // The two words trade places along with the entities: 11 and 22 go in, 22 and 11 arrive.
        EXPECT_EQ(22u, g_other.wordA);
        EXPECT_EQ(11u, g_other.wordB);
        ExpectPoint(Point3(0, 0, 4), g_other.lineStart);
        ExpectPoint(Point3(2, 2, 4), g_other.lineEnd);
    }
    // With a plane the answered points go back onto the line: (1, 1, 0) seen along z is (1, 1, 4).
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    Point3Array points;
    // A point that was in the array before the call. Only the points added by the call may be
    // moved onto the line, so this one must come out unchanged and still first.
    Point3ArrayAppend(&points, Point3(-5, -5, -5));
    ASSERT_EQ(kStatusOk, ApiEntityIntersectWith(line, other, 0, &xy, &points, 0, 0));
    EXPECT_TRUE(g_other.withPlane);
    ASSERT_EQ(2, Point3ArrayCount(&points));
    ExpectPoint(Point3(-5, -5, -5), Point3ArrayGet(&points, 0));
    ExpectPoint(Point3(1, 1, 4), Point3ArrayGet(&points, 1));
    delete line;
    delete other;
    ObjectFactoryMakerInstall(ApiClass::kArc, &EntityArcImplCreate);
}

TEST_F(CurveEntityArc, AnglesReduceAndClosestPointsStayOnTheArc) {
    // Both setters reduce the angle to within one full turn: minus a quarter becomes three
    // quarters, and a full turn plus 1 becomes 1.
    ApiArc* arc = NewArc(Point3(0, 0, 0), 1, -QuarterTurn, FullTurn + 1.0);
    EXPECT_NEAR(3 * QuarterTurn, ApiArcGetStartAngle(arc), 1e-12);
    EXPECT_NEAR(1.0, ApiArcGetEndAngle(arc), 1e-12);
    ApiArcSetStartAngle(arc, 0);
    ApiArcSetEndAngle(arc, QuarterTurn);
    Point3 q;
    // Beyond the end (angle 3/4 of a half turn): the end; with extend the circle's point.
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(arc, Point3(-2, 2, 0), &q, 0));
    // The point lies at 135 degrees, 45 past the arc's end and 135 from its start, so the nearer
    // end (0, 1, 0) is the answer.
    ExpectPoint(Point3(0, 1, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(arc, Point3(-2, 2, 0), &q, 1));
    ExpectPoint(Point3(-std::sqrt(0.5), std::sqrt(0.5), 0), q);
    double t = 0;
    // The parameter is the angle of the point about the centre and isn't limited to the arc: (0,
    // -3, 0) gives three quarters of a turn though the arc ends at one quarter. The distance from
    // the centre plays no part.
    ASSERT_EQ(kStatusOk, ApiCurveParamAtPoint(arc, Point3(0, -3, 0), &t));
    EXPECT_NEAR(3 * QuarterTurn, t, 1e-12);
    EXPECT_EQ(0, ApiCurveIsClosed(arc));
    ApiCircle* circle = NewCircle(Point3(0, 0, 0), 1, Vector3(0, 0, 1));
    EXPECT_EQ(1, ApiCurveIsClosed(circle));
    // The circle keeps the entity's default snap (1).
    Point3Array none;
    // Pick, last point and view are null here, which works because the default only returns its
    // status and the test asks for nothing more.
    EXPECT_EQ(1, CircleImpl(circle)->GetSnapPoints(1, 0, nullptr, nullptr, nullptr, 0, &none));
    delete circle;
    delete arc;
}

TEST_F(CurveEntityTemporaryCurve, CircleAndArcHandTheirCurveToTheEllipse) {
    // Without the modelling bridge no curve can be made: 6 and nothing written.
    ApiCircle* circle = NewCircle(Point3(1, 2, 3), 2, Vector3(0, 0, 1));
    Point3 q(4, 4, 4);
    // The out point was set to (4, 4, 4) beforehand, so the check below can show that a failed
    // call leaves it as it was.
    EXPECT_EQ(kStatusOutOfMemory, ApiCurveClosestPoint(circle, Point3(0, 0, 0), &q, 0));
    ExpectPoint(Point3(4, 4, 4), q);

    ObjectFactoryMakerInstall(ApiClass::kEllipse, &MakeFakeEllipse);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(circle, Point3(0, 0, 0), &q, 1));
    ExpectPoint(Point3(7, 7, 7), q);
    EXPECT_EQ(1, g_ellipse.made);
    ExpectPoint(Point3(1, 2, 3), g_ellipse.center);
    // The axis carries the radius: the normal's x axis (1, 0, 0) times 2. With a ratio of 1 the
    // other axis is just as long, which makes the ellipse a circle.
    ExpectPoint(Point3(2, 0, 0), Point3(g_ellipse.axis.x, g_ellipse.axis.y, g_ellipse.axis.z));
    EXPECT_EQ(1.0, g_ellipse.ratio);
    EXPECT_EQ(0.0, g_ellipse.start);
    EXPECT_DOUBLE_EQ(FullTurn, g_ellipse.end);

    // A circle about (0, 0, -1): the centre goes to world, the axis is the arbitrary x axis (-1, 0, 0).
    ApiCircleSetNormal(circle, Vector3(0, 0, -1));
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(circle, Point3(0, 0, 0), Vector3(0, 0, 1), &q, 0));
    ExpectPoint(Point3(8, 8, 8), q);
    // About (0, 0, -1) the x and z axes turn round and y stays, so the stored centre (1, 2, 3)
    // becomes (-1, 2, -3). The axis is (-1, 0, 0) times the radius 2.
    ExpectPoint(Point3(-1, 2, -3), g_ellipse.center);
    ExpectPoint(Point3(-2, 0, 0), Point3(g_ellipse.axis.x, g_ellipse.axis.y, g_ellipse.axis.z));

    ApiArc* arc = NewArc(Point3(0, 0, 0), 3, 1.0, 2.0);
    Point3Array points;
    const Point3 pick(0, 0, 0);
    // Asked of the implementation directly. The single point that comes back is the fake's, and
    // the mode 2 shows up unchanged in the list of calls.
    ASSERT_EQ(kStatusOk, ArcImpl(arc)->GetSnapPoints(2, 0, &pick, &pick, nullptr, 0, &points));
    ASSERT_EQ(1, Point3ArrayCount(&points));
    EXPECT_EQ(1.0, g_ellipse.start);
    EXPECT_EQ(2.0, g_ellipse.end);
    ExpectPoint(Point3(3, 0, 0), Point3(g_ellipse.axis.x, g_ellipse.axis.y, g_ellipse.axis.z));
    // The arc's centre goes to world as the circle's does.
    ApiArcSetNormal(arc, Vector3(0, 0, -1));
    ApiArcSetCenter(arc, Point3(1, 2, 3));
    ApiLine* line = NewLine(Point3(0, 0, 0), Point3(1, 0, 0));
    // Unlike a line, which swaps them, the arc passes the kind and both words in the order given:
    // its ellipse stands in for the arc itself, so "this" stays on the same side.
    EXPECT_EQ(151, ApiEntityIntersectWith(arc, line, 2, &points, 5, 6));
    ExpectPoint(Point3(-1, 2, -3), g_ellipse.center);
    ExpectPoint(Point3(-3, 0, 0), Point3(g_ellipse.axis.x, g_ellipse.axis.y, g_ellipse.axis.z));
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(arc, Point3(0, 0, 0), Vector3(0, 0, 1), &q, 1));
    // The first closest-point call isn't in this list because no ellipse could be made for it. The
    // list starts with the query that followed the maker's installation.
    EXPECT_EQ((std::vector<std::string>{"closest 1", "along 0", "snap 2", "intersect 2 5 6", "along 1"}),
              g_ellipse.calls);
    delete line;
    delete arc;
    delete circle;
}

TEST_F(CurveEntityFiling, TaggedOutputOnBothFilers) {
    ApiLine* line = nullptr;
    EntityLineImpl* lineImpl = InDrawing<ApiLine, EntityLineImpl>(&line);
    lineImpl->LineSetStart(Point3(1, 2, 3));
    lineImpl->LineSetEnd(Point3(4, 5, 6));
    ApiCircle* circle = nullptr;
    EntityCircleImpl* circleImpl = InDrawing<ApiCircle, EntityCircleImpl>(&circle);
    circleImpl->CircleSetRadius(2.5);
    // Negative zero compares equal to zero, so no thickness group may be written. The expected
    // codes for the circle therefore start at 10 and not at 39.
    circleImpl->CircleSetThickness(-0.0);
    ApiArc* arc = nullptr;
    EntityArcImpl* arcImpl = InDrawing<ApiArc, EntityArcImpl>(&arc);
    arcImpl->ArcSetRadius(1);
    arcImpl->ArcSetStartAngle(0.5);
    arcImpl->ArcSetEndAngle(1.5);
    // A normal other than (0, 0, 1) has to be written even with variant 0, which is why the arc's
    // expected codes contain 210.
    arcImpl->ArcSetNormal(Vector3(0, 0, -1));

    struct Case {
        const char* name;
        EntityImpl* entity;
        int variant;
        double thickness;
        const char* marker;
        std::vector<int> codes;
    };
    // Group 39 comes first and only for a nonzero thickness, and 210 comes when the normal isn't z
    // or the variant is 1. The arc writes its circle part first, so the codes after the circle
    // marker run on through the arc's own marker (100) to the angles 50 and 51.
    const Case cases[] = {
        {"line", lineImpl, 0, 0.0, kLineSubclassMarker, {10, 11}},
        {"line, variant", lineImpl, 1, 0.0, kLineSubclassMarker, {10, 11, 210}},
        {"line with thickness", lineImpl, 0, -2.0, kLineSubclassMarker, {39, 10, 11}},
        {"circle, -0 thickness", circleImpl, 0, -0.0, kCircleSubclassMarker, {10, 40}},
        {"circle, variant", circleImpl, 1, -0.0, kCircleSubclassMarker, {10, 40, 210}},
        {"arc, tilted", arcImpl, 0, 0.0, kCircleSubclassMarker, {10, 40, 210, 100, 50, 51}},
    };
    for (const Case& c : cases) {
        // Only the line changes thickness between cases. For the circle and the arc the column
        // just describes what was set above.
        if (c.entity == lineImpl) lineImpl->LineSetThickness(c.thickness);
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, c.entity->WriteGroupCodes(&filer)) << c.name;
        ASSERT_FALSE(filer.After(kEntitySubclassMarker).empty()) << c.name;
        EXPECT_EQ(c.codes, Codes(filer.After(c.marker))) << c.name;
    }
    GroupRecorder lineOut(0);
    lineImpl->LineSetThickness(-2.0);
    lineImpl->WriteGroupCodes(&lineOut);
    const std::vector<GroupItem> own = lineOut.After(kLineSubclassMarker);
    // The items follow the order of the codes: 39 is the thickness, then 10 the start and 11 the
    // end.
    EXPECT_EQ(-2.0, own[0].real);
    ExpectPoint(Point3(1, 2, 3), own[1].point);
    ExpectPoint(Point3(4, 5, 6), own[2].point);
    GroupRecorder arcOut(0);
    arcImpl->WriteGroupCodes(&arcOut);
    const std::vector<GroupItem> angles = arcOut.After(kArcSubclassMarker);
    ASSERT_EQ(2u, angles.size());
    EXPECT_EQ(0.5, angles[0].real);
    EXPECT_EQ(1.5, angles[1].real);
    ExpectPoint(Point3(0, 0, -1), arcOut.After(kCircleSubclassMarker)[2].point);
    // These objects belong to the drawing, so they are closed and not deleted. None may stay open
    // when the drawing is closed.
    for (ApiObject* object : std::vector<ApiObject*>{line, circle, arc})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(CurveEntityFiling, BinaryRoundTripsOnTheMemoryAndDrawingFileKinds) {
    for (FilerKind kind : {kFilerKindMemory, kFilerKindFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ApiLine* line = nullptr;
        EntityLineImpl* lineImpl = InDrawing<ApiLine, EntityLineImpl>(&line);
        lineImpl->LineSetStart(Point3(1, 2, 3));
        lineImpl->LineSetEnd(Point3(-4, 5, 6));
        lineImpl->LineSetThickness(7);
        lineImpl->LineSetNormal(Vector3(0, 1, 0));
        ApiArc* arc = nullptr;
        EntityArcImpl* arcImpl = InDrawing<ApiArc, EntityArcImpl>(&arc);
        arcImpl->ArcSetCenter(Point3(9, 8, 7));
        // A negative radius is stored and filed as it is, without being refused or made positive.
        // The check after reading expects the same -1.5.
        arcImpl->ArcSetRadius(-1.5);
        arcImpl->ArcSetThickness(2);
        arcImpl->ArcSetNormal(Vector3(1, 0, 0));
        arcImpl->ArcSetStartAngle(0.25);
        arcImpl->ArcSetEndAngle(6.0);

        // The line and the arc go one after the other into a single filer, so they must be read
        // back in the same order.
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, lineImpl->WriteBinary(&filer));
        ASSERT_EQ(kStatusOk, arcImpl->WriteBinary(&filer));
        ApiLine* lineCopy = nullptr;
        EntityLineImpl* lineBack = InDrawing<ApiLine, EntityLineImpl>(&lineCopy);
        ApiArc* arcCopy = nullptr;
        EntityArcImpl* arcBack = InDrawing<ApiArc, EntityArcImpl>(&arcCopy);
        ASSERT_EQ(kStatusOk, lineBack->ReadBinary(&filer));
        ASSERT_EQ(kStatusOk, arcBack->ReadBinary(&filer));
        // Both reads together must use up exactly the bytes that were written. A field written but
        // not read, or read twice, would show here even if the values happened to agree.
        EXPECT_EQ(filer.bytes.size(), filer.position);
        ExpectPoint(Point3(1, 2, 3), lineBack->LineGetStart(), 0);
        ExpectPoint(Point3(-4, 5, 6), lineBack->LineGetEnd(), 0);
        EXPECT_EQ(7.0, lineBack->LineGetThickness());
        const Vector3 n = lineBack->LineGetNormal();
        ExpectPoint(Point3(0, 1, 0), Point3(n.x, n.y, n.z), 0);
        Point3 c;
        ExpectPoint(Point3(9, 8, 7), *arcBack->ArcGetCenter(&c), 0);
        EXPECT_EQ(-1.5, arcBack->ArcGetRadius());
        EXPECT_EQ(2.0, arcBack->ArcGetThickness());
        EXPECT_EQ(0.25, arcBack->ArcGetStartAngle());
        EXPECT_EQ(6.0, arcBack->ArcGetEndAngle());
        // A short read fails and says so.
        KindFiler cut(kind);
        ASSERT_EQ(kStatusOk, arcImpl->WriteBinary(&cut));
        // Losing the last four bytes makes the read run out before the arc is complete. The copy
        // may be partly overwritten by then, which does no harm since its values were checked
        // above.
        cut.bytes.resize(cut.bytes.size() - 4);
        EXPECT_NE(kStatusOk, arcBack->ReadBinary(&cut));
        for (ApiObject* object : std::vector<ApiObject*>{line, arc, lineCopy, arcCopy}) {
            ASSERT_EQ(kStatusOk, ObjectClose(object));
        }
    }
}

TEST_F(CurveEntityFiling, CircleCopiesThroughTheModelsMemoryFiler) {
    ApiCircle* circle = nullptr;
    EntityCircleImpl* impl = InDrawing<ApiCircle, EntityCircleImpl>(&circle);
    impl->CircleSetCenter(Point3(1, -2, 3));
    impl->CircleSetRadius(4.5);
    impl->CircleSetThickness(-1);
    impl->CircleSetNormal(Vector3(0, 0, -1));
    // The colour belongs to the common entity data and not to the circle, so finding it in the
    // copy shows that the base part travels with the geometry.
    impl->SetColorIndex(3);
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, impl->WriteBinary(&filer));
    // The filer stands at the end of what was written, so it has to go back to the start before
    // the copy can read from it.
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ApiCircle* copy = nullptr;
    EntityCircleImpl* back = InDrawing<ApiCircle, EntityCircleImpl>(&copy);
    ASSERT_EQ(kStatusOk, back->ReadBinary(&filer));
    Point3 c;
    ExpectPoint(Point3(1, -2, 3), *back->CircleGetCenter(&c), 0);
    EXPECT_EQ(4.5, back->CircleGetRadius());
    EXPECT_EQ(-1.0, back->CircleGetThickness());
    Vector3 n;
    back->CircleGetNormal(&n);
    EXPECT_EQ(-1.0, n.z);
    EXPECT_EQ(3, back->GetColorIndex());
    ASSERT_EQ(kStatusOk, ObjectClose(circle));
    ASSERT_EQ(kStatusOk, ObjectClose(copy));
}

TEST_F(CurveEntitySpace, NewEntitiesGoToTheActiveSpace) {
    struct Case {
        int paper;
        ObjectId* record;
    };
    const Case cases[] = {{0, &model_}, {1, &paper_}};
    for (const Case& c : cases) {
        g_paperActive = c.paper;
        ApiLine* line = NewLine(Point3(0, 0, 0), Point3(1, 1, 0));
        ObjectId id = kNullObjectId;
        // On success the space holds the line and this test no longer deletes it. The id is what
        // the line is found by from here on.
        ASSERT_EQ(kStatusOk, EntityAddToSpace(line, &id)) << c.paper;
        ASSERT_NE(kNullObjectId, id);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        ObjectId owner = kNullObjectId;
        // The owner is the block record of the space, which is compared with the model or paper
        // record that the hook's answer should have chosen.
        ApiEntityGetBlockId(static_cast<ApiEntity*>(object), &owner);
        EXPECT_EQ(*c.record, owner) << c.paper;
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // The model space now holds the first line: its block's extents are the line's box; a circle added
    // there widens them.
    g_paperActive = 0;
    ASSERT_EQ(kStatusOk, EntityAddToSpaceSimple(NewCircle(Point3(5, 5, 0), 1, Vector3(0, 0, 1))));
    ApiObject* model = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, model_, kOpenForRead, 0));
    Point3 box[2];
    // The circle reaches from 4 to 6 in x and y and the line from 0 to 1, so the box of both is
    // (0, 0, 0) to (6, 6, 0).
    ASSERT_EQ(kStatusOk, BlockEntitiesExtents(static_cast<ApiBlockRecord*>(model), box));
    ExpectPoint(Point3(0, 0, 0), box[0]);
    ExpectPoint(Point3(6, 6, 0), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(model));
    // Without a current drawing: 124.
    CurrentDatabaseWrapperSet(nullptr);
    ApiLine* loose = NewLine(Point3(0, 0, 0), Point3(1, 1, 0));
    EXPECT_EQ(kStatusNoHandle, EntityAddToSpaceSimple(loose));
    // The refused line was never taken over, so it is still the caller's to delete.
    delete loose;
    // TearDown still needs the drawing, so it is made current again before the test ends.
    CurrentDatabaseWrapperSet(database_);
}

using entity_test_undo::CaptureSnapshot;
using entity_test_undo::g_snapshots;

using CurveEntityUndo = CurveWorld;

// Every geometric setter records the whole object: replaying the record of one open puts back every field.
TEST_F(CurveEntityUndo, GeometricSettersRecordTheWholeObject) {
    g_snapshots.clear();
    // With this hook in place the undo records land in g_snapshots, where the test can count them
    // and replay one. The former hook is kept and put back at the end.
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    ApiArc* arc = nullptr;
    EntityArcImpl* impl = InDrawing<ApiArc, EntityArcImpl>(&arc);
    impl->ArcSetCenter(Point3(1, 2, 3));
    impl->ArcSetRadius(4);
    impl->ArcSetStartAngle(0.5);
    impl->ArcSetEndAngle(1.5);
    ObjectId id = kNullObjectId;
    DbObjectGetId(arc, &id);
    ASSERT_EQ(kStatusOk, ObjectClose(arc));
    // Whatever was recorded while the arc was being built is dropped, so the count below covers
    // only the next open.
    g_snapshots.clear();

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    // Three setters run within one open, and the test expects a single record from them. That
    // record must hold the whole arc as it was before the first change, with centre (1, 2, 3) and
    // radius 4.
    impl->ArcSetCenter(Point3(-9, -9, -9));
    impl->ArcSetRadius(7);
    impl->ArcSetEndAngle(3.0);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(1u, g_snapshots.size());

    UndoSnapshotFiler filer;
    filer.WriteBytes(g_snapshots.back().data(), g_snapshots.back().size());
    // The filer is given the bytes and the id of the object they belong to, then rewound so that
    // the replay reads from the beginning.
    filer.SetSnapshotId(id);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    // Recording is switched off first so that the replay isn't recorded as a change itself. It
    // also takes the local recorder out of the database before it goes out of scope.
    db_->SetUndoRecorder(nullptr);
    EXPECT_EQ(kStatusOk, DbObjectUndoReplay(impl, &filer));
    // The replay may already have closed the object. Closing it a second time would fail, so the
    // mode is looked at first.
    if (impl->OpenMode() != kOpenModeClosed) {
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    Point3 c;
    ExpectPoint(Point3(1, 2, 3), *impl->ArcGetCenter(&c), 0);
    EXPECT_EQ(4.0, impl->ArcGetRadius());
    EXPECT_EQ(0.5, impl->ArcGetStartAngle());
    EXPECT_EQ(1.5, impl->ArcGetEndAngle());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

// The owner's append of the container tests: records the owner and the object's node, answers g_appendStatus.
int g_appendStatus = 0;
int g_appendCalls = 0;
// The node the object had at the moment of the append, or null if it wasn't in a database then. It
// is taken during the call because a failed append makes the object leave its node afterwards.
HandleNode* g_appendNode = nullptr;
int RecordingAppend(ApiObject*, ObjectId* outId, ApiObject* object) {
    ++g_appendCalls;
    g_appendNode = ObjectImpl(object)->Node();
    // The id is written only on success, so a refused append leaves the caller's id as it was.
    if (g_appendStatus == kStatusOk) *outId = ObjectIdFromNode(g_appendNode);
    return g_appendStatus;
}

using CurveEntityContainer = CurveWorld;

TEST_F(CurveEntityContainer, ObjectsBecomeResidentUnderTheHandleOrGoBackWhenTheAppendFails) {
    g_appendStatus = kStatusOk;
    g_appendCalls = 0;
    ApiLine* owner = nullptr;
    // A line can serve as the owner here because RecordingAppend ignores its owner. What matters
    // is that this one is in the drawing.
    InDrawing<ApiLine, EntityLineImpl>(&owner);
    ObjectId id = kNullObjectId;
    // A null object is refused before anything else happens, and the call count below confirms
    // that the append wasn't reached.
    EXPECT_EQ(kStatusNoObjectGiven, ContainerAddObject(owner, &RecordingAppend, &id, nullptr, Handle64{}));
    EXPECT_EQ(0, g_appendCalls);

    ApiLine* first = NewLine(Point3(0, 0, 0), Point3(1, 0, 0));
    const Handle64 handle{0x4000, 0};
    // The object gets its node under the given handle before the append is asked, so g_appendNode
    // is set and the id handed out is the id of that node.
    ASSERT_EQ(kStatusOk, ContainerAddObject(owner, &RecordingAppend, &id, first, handle));
    ASSERT_NE(nullptr, g_appendNode);
    EXPECT_EQ(ObjectIdFromNode(g_appendNode), id);
    Handle64 have{};
    ObjectImpl(first)->ObjectHandle(&have);
    EXPECT_EQ(0x4000u, have.low);
    // The same handle again: the database refuses and the append is not asked.
    ApiLine* clash = NewLine(Point3(0, 0, 0), Point3(1, 0, 0));
    EXPECT_NE(kStatusOk, ContainerAddObject(owner, &RecordingAppend, &id, clash, handle));
    EXPECT_EQ(1, g_appendCalls);
    EXPECT_EQ(nullptr, ObjectImpl(clash)->Node());
    // A refused append: the object leaves its node and stays the caller's.
    g_appendStatus = 21;
    id = kNullObjectId;
    // The append's status 21 comes back unchanged. The recorded node isn't null, so the object was
    // resident during the append, and the next check shows that it was taken out again.
    EXPECT_EQ(21, ContainerAddObjectNewHandle(owner, &RecordingAppend, &id, clash));
    EXPECT_NE(nullptr, g_appendNode);
    EXPECT_EQ(nullptr, ObjectImpl(clash)->Node());
    EXPECT_EQ(kNullObjectId, id);
    // An owner outside any database hands the object straight to its append.
    ApiLine* looseOwner = NewLine(Point3(0, 0, 0), Point3(1, 0, 0));
    g_appendStatus = kStatusOk;
    // Without a database there is no node to give, so the append sees the object with a null node.
    // The object refused twice above can be used again here.
    ASSERT_EQ(kStatusOk, ContainerAddObjectNewHandle(looseOwner, &RecordingAppend, &id, clash));
    EXPECT_EQ(nullptr, g_appendNode);
    delete clash;
    delete looseOwner;
    ASSERT_EQ(kStatusOk, ObjectClose(first));
    ASSERT_EQ(kStatusOk, ObjectClose(owner));
}

TEST_F(CurveEntityDeathTest, GettersOfAClosedEntityEndTheProgram) {
    ApiLine* line = nullptr;
    EntityLineImpl* impl = InDrawing<ApiLine, EntityLineImpl>(&line);
    // Closing leaves the implementation in memory, so the pointer can still be called. What is
    // tested is the check of the open mode.
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    // The call runs in a child process, so ending the program with code 1 doesn't end the test
    // run. The setter on the next line is held to the same rule as the getter.
    EXPECT_EXIT(impl->LineGetStart(), ExitedWithCode(1), "");
    EXPECT_EXIT(impl->LineSetThickness(1.0), ExitedWithCode(1), "");
}

}  // namespace curve_entities_test
}  // namespace drafter
