// Leaders: path queries, arrowheads through a recording draw context, evaluation against annotations bound
// as fakes through the factory, style, filing, the update notifier and the open check.
#include "entities/leader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/dim_vars.h"
#include "database/entity/entity_impl.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "entities/dimension.h"
#include "foundation/deferred_update.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/point_arrays.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace leader_test {

using entity_test_points::ExpectPoint;
using group_filers_test::Codes;
using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupServer;

// ---- Fakes of the annotations, bound through the factory ----

struct TextState {
    // The defaults put a 4 by 2 text with its top left corner at (10, 0, 0), reading along x. Up
    // is normal x direction = (0, 1, 0), so the box covers x 10 to 14 and y -2 to 0. The expected
    // points of the evaluation tests are worked out from these numbers.
    Point3 location{10, 0, 0};
    Vector3 normal{0, 0, 1};
    Vector3 direction{1, 0, 0};
    double height = 2.0;
    double width = 4.0;
};
// One state serves every FakeText, so a test can turn or move the text without opening the object.
// It outlives a test, which is why SetUp resets it.
TextState g_text;

// A formatted text whose box is given by g_text (attachment top left).
class FakeText : public MTextImplInterface {
public:
    explicit FakeText(ApiObject* object) : MTextImplInterface(object) {}
    Point3* MTextGetLocation(Point3* out) override { return &(*out = g_text.location); }
    // The write assertion comes before the store, so the text has to be open for write. The
    // notifier test moves the text through this setter and expects the change to be noticed when
    // the text closes.
    int MTextSetLocation(const Point3& location) override {
        AssertWriteWhole();
        g_text.location = location;
        return kStatusOk;
    }
    Vector3* MTextGetNormal(Vector3* out) override { return &(*out = g_text.normal); }
    Vector3* MTextGetDirection(Vector3* out) override { return &(*out = g_text.direction); }
    double MTextRealProperty() override { return g_text.height; }
    double MTextGetActualWidth() override { return g_text.width; }
    // With the defaults the corners come out as (10,0,0), (14,0,0), (10,-2,0), (14,-2,0): top
    // left, top right, bottom left, bottom right. That goes row by row and not around the box. The
    // array is cleared first so that it ends with exactly four points whatever the caller passed
    // in.
    int MTextGetExtents(Point3Array* out) override {
        const Vector3 up = Vector3Cross(g_text.normal, g_text.direction);
        const Point3 tl = g_text.location;
        const Point3 tr = Point3Add(tl, Vector3Scaled(g_text.direction, g_text.width));
        const Point3 bl = Point3SubVector(tl, Vector3Scaled(up, g_text.height));
        const Point3 br = Point3Add(bl, Vector3Scaled(g_text.direction, g_text.width));
        Point3ArrayClear(out);
        for (const Point3& p : {tl, tr, bl, br}) Point3ArrayAppend(out, p);
        return kStatusOk;
    }
};
DbObjectImpl* MakeFakeText(ApiObject* object) {
    return ImplNewTracked<FakeText>(object);
}

// A tolerance frame of 4 x 2 at (10, 0, 0) along x.
class FakeFrame : public ToleranceFrameImplInterface {
public:
    explicit FakeFrame(ApiObject* object) : ToleranceFrameImplInterface(object) {}
    Point3* ToleranceFrameGetLocation(Point3* out) override { return &(*out = Point3(10, 0, 0)); }
    Vector3* ToleranceFrameGetNormal(Vector3* out) override { return &(*out = Vector3(0, 0, 1)); }
    Vector3* ToleranceFrameGetDirection(Vector3* out) override { return &(*out = Vector3(1, 0, 0)); }
    // Unlike the text's extents, these corners go around the frame: top left, top right, bottom
    // right, bottom left.
    int ToleranceFrameGetBoundary(Point3Array* out) override {
        Point3ArrayClear(out);
        for (const Point3& p : {Point3(10, 0, 0), Point3(14, 0, 0), Point3(14, -2, 0), Point3(10, -2, 0)})
            Point3ArrayAppend(out, p);
        return kStatusOk;
    }
};
DbObjectImpl* MakeFakeFrame(ApiObject* object) {
    return ImplNewTracked<FakeFrame>(object);
}

// A kernel spline that records its fit data and answers fixed values.
struct SplineState {
    int made = 0;
    int points = 0;
    int degree = 0;
    // Starts at a value the leader never hands over, so the later check for 0.0 shows that the fit
    // call really set it.
    double tolerance = -1;
    Vector3 start;
    Vector3 end;
};
// The leader makes its spline itself through the factory, so a test holds no pointer to it and
// reads the recorded fit data here instead.
SplineState g_spline;
class FakeSpline : public SplineImplInterface {
public:
    explicit FakeSpline(ApiObject* object) : SplineImplInterface(object) {}
    int SplineSetFitData(const Point3Array& points, int degree, double tolerance, const Vector3& start,
                         const Vector3& end) override {
        ++g_spline.made;
        g_spline.points = Point3ArrayCount(&points);
        g_spline.degree = degree;
        g_spline.tolerance = tolerance;
        g_spline.start = start;
        g_spline.end = end;
        return kStatusOk;
    }
    // The three-vertex path of the spline test would end at parameter 2, so an answer of 7.5 can
    // only have come from the spline.
    int CurveGetEndParam(double* out) override {
        *out = 7.5;
        return kStatusOk;
    }
    // The point lies off the leader's path, which shows that the snap was passed on to the spline.
    // It is appended, and the array is not cleared first.
    int GetSnapPoints(int, std::uintptr_t, const void*, const void*, const void*, std::uintptr_t,
                      Point3Array* out) override {
        Point3ArrayAppend(out, Point3(8, 8, 8));
        return kStatusOk;
    }
    // Defined further down, because the body writes to g_drawn, which is declared after this
    // class.
    int DrawInto(void*) override;
};
DbObjectImpl* MakeFakeSpline(ApiObject* object) {
    return ImplNewTracked<FakeSpline>(object);
}

// ---- A recording draw context ----

std::vector<std::string> g_drawn;
// The tests compare these strings exactly. %g keeps six significant digits, so 1/6 appears as
// 0.166667, and a negative zero would print as -0 and fail to match an expected 0.
std::string Pt(const Point3& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g,%g,%g)", p.x, p.y, p.z);
    return text;
}
void RecordColour(void*, int colour) {
    g_drawn.push_back("colour " + std::to_string(colour));
}
void RecordFill(void*, int fill) {
    g_drawn.push_back("fill " + std::to_string(fill));
}
void RecordMarker(void*, int marker) {
    g_drawn.push_back("marker " + std::to_string(marker));
}
void RecordPolyline(void*, int count, const Point3* points) {
    std::string line = "polyline " + std::to_string(count);
    for (int i = 0; i < count; ++i) line += " " + Pt(points[i]);
    g_drawn.push_back(line);
}
// Only the number of corners is kept, so the arrowhead tests do not check where a filled triangle
// lies.
void RecordPolygon(void*, int count, const Point3*) {
    g_drawn.push_back("polygon " + std::to_string(count));
}
// The centre is printed with %g but the radius with std::to_string, which gives six decimals. A
// radius of one half therefore reads 0.500000 in the expected strings.
void RecordCircle(void*, const Point3& centre, double radius, const Vector3&) {
    g_drawn.push_back("circle " + Pt(centre) + " " + std::to_string(radius));
}

// Logs the spline's own colour index and not the one last given to the draw context, so the test
// sees whether the leader passed its colour on to the spline.
int FakeSpline::DrawInto(void*) {
    g_drawn.push_back("spline " + std::to_string(GetColorIndex()));
    return 1;
}

// ---- Fake dimension-style services ----

struct StyleState {
    DimVars vars;
    int loads = 0;
    int saves = 0;
    int restores = 0;
    // Differs from 1 so that scaled and unscaled style values can be told apart: an arrow size of
    // 0.5 must reach the leader as 1.0.
    double scale = 2.0;
};
// The service hooks are plain function pointers and cannot carry a state of their own, so they
// reach it through this pointer. It must be set before the services are installed and stay valid
// until they are removed, because the hooks use it without a null check.
StyleState* g_style = nullptr;
int FakeLoad(int, ApiEntity*) {
    ++g_style->loads;
    return 0;
}
const DimVars* FakeVars() {
    return &g_style->vars;
}
double FakeScale() {
    return g_style->scale;
}
// Hands out the state's own address as the token. FakeRestore counts only a call that brings the
// same token back, so one restore proves that the saved state was returned and not just that the
// hook was called.
void* FakeSave() {
    ++g_style->saves;
    return g_style;
}
void FakeRestore(void* state) {
    if (state == g_style) ++g_style->restores;
}

// Brings up the object model, a drawing and the deferred update service, and sends leader drawing
// to the recorders. Stand-alone leaders come from Leader and belong to the fixture. Leaders from
// LeaderInDrawing belong to the drawing and are reached by id through Open, with a close after
// each use. Fakes and services are process-wide, so SetUp and TearDown must leave nothing behind
// for the next test.
class LeaderWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // The object model has to stand before makers are installed, and the drawing before its layer
    // and linetype are added. The fatal-failure wrappers stop SetUp at the first step that fails,
    // since the later ones build on it. No spline maker is installed here, because the spline test
    // first checks the answer without one.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ObjectFactoryMakerInstall(ApiClass::kMText, &MakeFakeText);
        ObjectFactoryMakerInstall(ApiClass::kToleranceFrame, &MakeFakeFrame);
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NE(nullptr, DeferredUpdateServiceInstall());
        g_text = TextState{};
        g_drawn.clear();
        LeaderDrawServices draw;
        draw.colour = &RecordColour;
        draw.fillMode = &RecordFill;
        draw.marker = &RecordMarker;
        draw.polyline = &RecordPolyline;
        draw.polygon = &RecordPolygon;
        draw.circle = &RecordCircle;
        LeaderDrawServicesSet(draw);
    }
    // Runs after a failed assertion too, so it also clears services and the spline maker that only
    // single tests install. The stand-alone objects go first, while the services, the drawing and
    // the object model they were made under still exist. The drawing and then the model come last,
    // the reverse of SetUp.
    void TearDown() override {
        for (ApiObject* object : made_) delete object;
        LeaderDrawServicesSet(LeaderDrawServices{});
        DimensionServicesSet(DimensionServices{});
        EntitySegmentServicesSet(nullptr, nullptr);
        DeferredUpdateServiceRemove();
        ObjectFactoryMakerInstall(ApiClass::kSpline, nullptr);
        CloseDrawing();
        StopObjectModel();
    }

    // A stand-alone leader (open for write, deleted by the fixture) on layer 0 with the vertices.
    EntityLeaderImpl* Leader(std::vector<Point3> vertices, ApiLeader** outPublic = nullptr) {
        // Handed to made_ at once, so the object is deleted even if the test stops early. Layer
        // and linetype are filled in by hand because a stand-alone leader never passes through the
        // drawing. Each vertex must be accepted, so a caller may not list the same point twice in
        // a row, and a path in another plane has to start from an empty list with the plane set
        // before the vertices.
        auto* leader = new ApiLeader();
        made_.push_back(leader);
        if (outPublic) *outPublic = leader;
        auto* impl = static_cast<EntityLeaderImpl*>(ObjectImpl(leader));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        for (const Point3& p : vertices) EXPECT_EQ(1, impl->LeaderAppendVertex(p));
        return impl;
    }
    // A leader added to the drawing and closed; its id.
    ObjectId LeaderInDrawing(std::vector<Point3> vertices) {
        // Not put into made_, since the drawing takes the leader over with AddObject. Layer and
        // linetype are set while the new object is still open. After the close the pointer must
        // not be used any more, and callers go through the returned id.
        auto* leader = new ApiLeader();
        auto* impl = static_cast<EntityLeaderImpl*>(ObjectImpl(leader));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        for (const Point3& p : vertices) impl->LeaderAppendVertex(p);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, leader));
        EXPECT_EQ(kStatusOk, ObjectClose(leader));
        return id;
    }
    // An entity added to the drawing and closed; its id.
    ObjectId InDrawing(ApiEntity* entity) {
        auto* impl = static_cast<EntityImpl*>(ObjectImpl(entity));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, entity));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        return id;
    }
    // The caller keeps the object pointer because ObjectClose needs it, and the returned
    // implementation may be used only until that close. The death test at the end shows what a
    // getter does afterwards.
    static EntityLeaderImpl* Open(ObjectId id, ApiObject** outObject, int mode = kOpenForWrite) {
        EXPECT_EQ(kStatusOk, ObjectOpen(outObject, id, mode, 0));
        return static_cast<EntityLeaderImpl*>(ObjectImpl(*outObject));
    }
    // The getter fills the local point and returns a pointer to it. The value is copied out by the
    // return before the local goes away.
    static Point3 Last(EntityLeaderImpl* leader) {
        Point3 p;
        return *leader->LeaderLastVertex(&p);
    }

    // Owns the stand-alone objects. Anything added to the drawing must stay out of this list, or
    // it would be deleted here as well as belonging to the drawing.
    std::vector<ApiObject*> made_;
};

// ---- Vertices and hook line ----

TEST_F(LeaderWorld, VerticesAreProjectedAndDuplicatesRefused) {
    // The plane is set on an empty leader so that there is no path to carry along. With the plane
    // z = 2, (1, 1, 7) is stored as (1, 1, 2), and (1, 1, -3) projects onto that same point. The
    // comparison with the neighbour is therefore made after the projection and not on the raw
    // input.
    EntityLeaderImpl* leader = Leader({});
    Plane plane = PlaneFromPointNormal(Point3(0, 0, 2), Vector3(0, 0, 1));
    ASSERT_EQ(kStatusOk, leader->LeaderSetPlane(plane));
    EXPECT_EQ(1, leader->LeaderAppendVertex(Point3(1, 1, 7)));
    ExpectPoint(Point3(1, 1, 2), Last(leader));
    // The same point again (after projection): refused.
    EXPECT_EQ(0, leader->LeaderAppendVertex(Point3(1, 1, -3)));
    EXPECT_EQ(1, leader->LeaderAppendVertex(Point3(4, 1, 2)));
    EXPECT_EQ(1, leader->LeaderAppendVertex(Point3(4, 5, 2)));
    // Onto a neighbour: refused; elsewhere: stored projected.
    EXPECT_EQ(0, leader->LeaderSetVertexAt(1, Point3(4, 5, 9)));
    EXPECT_EQ(1, leader->LeaderSetVertexAt(1, Point3(3, 0, 9)));
    Point3 p;
    ExpectPoint(Point3(3, 0, 2), *leader->LeaderVertexAt(&p, 1));
    EXPECT_EQ(3, leader->LeaderVertexCount());
    leader->LeaderRemoveLastVertex();
    EXPECT_EQ(2, leader->LeaderVertexCount());
}

TEST_F(LeaderWorld, HookLineNeedsEveryCondition) {
    struct Case {
        const char* name;
        int kind;
        double arrowSize;
        int spline;
        Point3 last;
        int hook;
    };
    // The first row meets every condition, and each row that expects 0 breaks just one of them.
    // (5, 1, 0) lies about 11.3 degrees off the x direction and is not turned far enough, while
    // (5, 5, 0) at 45 degrees is.
    const Case cases[] = {
        {"turned 45 degrees", kLeaderAnnotationText, 1.0, 0, Point3(5, 5, 0), 1},
        {"frame", kLeaderAnnotationFrame, 1.0, 0, Point3(5, 5, 0), 1},
        {"along the direction", kLeaderAnnotationText, 1.0, 0, Point3(5, 0, 0), 0},
        {"turned below the threshold", kLeaderAnnotationText, 1.0, 0, Point3(5, 1, 0), 0},
        {"block reference", kLeaderAnnotationBlockRef, 1.0, 0, Point3(5, 5, 0), 0},
        {"no annotation", kLeaderAnnotationNone, 1.0, 0, Point3(5, 5, 0), 0},
        {"arrow size 0", kLeaderAnnotationText, 0.0, 0, Point3(5, 5, 0), 0},
        {"spline", kLeaderAnnotationText, 1.0, 1, Point3(5, 5, 0), 0},
    };
    for (const Case& c : cases) {
        EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), c.last});
        leader->SetLookFields(0.5, c.arrowSize, kLeaderArrowFilled, 0, 0);
        leader->SetAnnotationFields(c.kind, Vector3(1, 0, 0), 0, 0, 1);
        if (c.spline) leader->LeaderSetFlag72();
        EXPECT_EQ(c.hook, leader->LeaderHasHookLine()) << c.name;
        Point3Array out;
        leader->LeaderOutputVertices(&out);
        // The hook line adds one output vertex between the stored ones: two stored vertices give
        // three output vertices with a hook and two without.
        EXPECT_EQ(2 + c.hook, Point3ArrayCount(&out)) << c.name;
    }
    // The hook start is the old last moved along the direction, against it when the hook does not run along.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(5, 5, 0)});
    // The hook is one arrow size long. With size 2 it starts at x = 5 + 2 = 7 when it runs along
    // the direction and at 5 - 2 = 3 when it does not. The stored last vertex remains the end of
    // the path in both cases.
    leader->SetLookFields(0.5, 2.0, kLeaderArrowFilled, 0, 0);
    for (int along : {1, 0}) {
        leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 0, 0, along);
        Point3Array out;
        leader->LeaderOutputVertices(&out);
        ExpectPoint(Point3(along ? 7 : 3, 5, 0), Point3ArrayGet(&out, 1));
        ExpectPoint(Point3(5, 5, 0), Point3ArrayGet(&out, 2));
    }
}

// ---- Path queries ----

TEST_F(LeaderWorld, PathQueriesOnAThreeVertexPath) {
    // Both segments are 2 long, and the parameter grows by 1 per segment whatever its length. So t
    // = 1.5 is the middle of the second segment, at length 2 + 1 = 3. Parameters outside 0 to 2
    // are clamped to the ends: -1 gives the first vertex and 5 the last.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0)});
    struct PointCase {
        double t;
        Point3 point;
        double length;
    };
    for (const PointCase& c : {PointCase{-1, Point3(0, 0, 0), 0}, PointCase{1.5, Point3(2, 1, 0), 3},
                               PointCase{5, Point3(2, 2, 0), 4}}) {
        Point3 p;
        ASSERT_EQ(kStatusOk, leader->CurveGetPointAtParam(c.t, &p)) << c.t;
        ExpectPoint(c.point, p);
        double length = -1;
        ASSERT_EQ(kStatusOk, leader->CurveGetLengthAtParam(c.t, &length)) << c.t;
        EXPECT_DOUBLE_EQ(c.length, length) << c.t;
    }
    struct LengthCase {
        double length;
        int status;
        double t;
    };
    // Lengths are not clamped as parameters are. A length of 5 on a path of 4 finds no match, and
    // the sentinel -7 shows that the output was left alone.
    for (const LengthCase& c : {LengthCase{0, kStatusOk, 0}, LengthCase{3, kStatusOk, 1.5},
                                LengthCase{4, kStatusOk, 2}, LengthCase{5, kLeaderStatusNoMatch, -7}}) {
        double t = -7;
        EXPECT_EQ(c.status, leader->CurveGetParamAtLength(c.length, &t)) << c.length;
        EXPECT_DOUBLE_EQ(c.t, t) << c.length;
    }
    double t = -1;
    ASSERT_EQ(kStatusOk, leader->CurveGetParamAtPoint(Point3(2, 1, 0), &t));
    EXPECT_DOUBLE_EQ(1.5, t);
    EXPECT_EQ(kLeaderStatusNoMatch, leader->CurveGetParamAtPoint(Point3(1, 1, 0), &t));
    Point3 p(9, 9, 9);
    // Here a failed query does write its output: the point is reset to the origin, whereas
    // CurveGetParamAtLength leaves its parameter untouched. Callers must go by the status and not
    // by the value.
    EXPECT_EQ(kLeaderStatusNoMatch, leader->CurveGetPointAtLength(5, &p));
    ExpectPoint(Point3(0, 0, 0), p);
    Vector3 v;
    // The derivative is the whole segment vector, because a segment spans one unit of the
    // parameter. At t = 1, where two segments meet, the incoming one answers: (2, 0, 0) and not
    // (0, 2, 0).
    ASSERT_EQ(kStatusOk, leader->CurveGetFirstDerivativeAtParam(1, &v));
    ExpectPoint(Point3(2, 0, 0), Point3(v.x, v.y, v.z));
    ASSERT_EQ(kStatusOk, leader->CurveGetFirstDerivativeAtParam(1.5, &v));
    ExpectPoint(Point3(0, 2, 0), Point3(v.x, v.y, v.z));
    double end = 0;
    ASSERT_EQ(kStatusOk, leader->CurveGetEndParam(&end));
    EXPECT_EQ(2.0, end);
    ASSERT_EQ(kStatusOk, leader->CurveGetClosestPoint(Point3(3, 1.5, 0), &p, 0));
    ExpectPoint(Point3(2, 1.5, 0), p);
    // Operations that do not apply to a leader.
    PtrArray curves;
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->CurveMakeOffsets(1.0, &curves));
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->CurveExtendToParam(3.0));
    EXPECT_EQ(kStatusNotAvailable, leader->CurveGetSecondDerivativeAtParam(1.0, &v));
    EXPECT_EQ(0, leader->CurveIsClosed());
}

// All ten calls are made while the list is built, before the loop compares anything, so a failure
// does not name the query it came from. MoveEditPoints gets a null index array here and is still
// expected to answer with the vertex count status.
TEST_F(LeaderWorld, OneVertexAnswers153ToEveryPathQuery) {
    EntityLeaderImpl* leader = Leader({Point3(1, 1, 0)});
    Point3 p;
    double d = 0;
    Vector3 v;
    Point3Array points;
    const Point3 pick(0, 0, 0);
    for (int status : {leader->CurveGetEndParam(&d), leader->CurveGetPointAtParam(0.5, &p),
                       leader->CurveGetParamAtPoint(pick, &d), leader->CurveGetLengthAtParam(1, &d),
                       leader->CurveGetParamAtLength(1, &d), leader->CurveGetFirstDerivativeAtParam(1, &v),
                       leader->CurveGetClosestPoint(pick, &p, 0), leader->CurveGetEndPoint(&p),
                       leader->GetSnapPoints(1, 0, &pick, &pick, nullptr, 0, &points),
                       leader->MoveEditPoints(nullptr, Vector3(1, 0, 0))}) {
        EXPECT_EQ(kLeaderStatusTooFewVertices, status);
    }
}

TEST_F(LeaderWorld, SnapsWorkOnTheOutputVertices) {
    // The 45 degree turn and the arrow size of 1 give a hook line, so the snaps see (0,0,0),
    // (6,5,0), (5,5,0), although only the first and the last of these are stored.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(5, 5, 0)});
    leader->SetLookFields(0.5, 1.0, kLeaderArrowFilled, 0, 0);
    leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 0, 0, 1);
    struct Case {
        int mode;
        Point3 pick;
        int status;
        Point3 point;
    };
    // Mode 2 answers the middle of the picked segment, (6 + 5) / 2 = 5.5. Mode 1 answers its
    // nearer end, which may be the hook start that is not a stored vertex. In the mode 10 row the
    // hook line is 1 away from the pick, while the first segment ends at (6, 5, 0), about 1.04
    // away, so the point lies on the hook line straight below the pick. Mode 3 finds nothing.
    const Case cases[] = {
        {2, Point3(5.6, 5.1, 0), kStatusOk, Point3(5.5, 5, 0)},  // the middle of the hook line
        {1, Point3(5.9, 5.1, 0), kStatusOk, Point3(6, 5, 0)},
        {1, Point3(1, 1.2, 0), kStatusOk, Point3(0, 0, 0)},
        {10, Point3(5.7, 6, 0), kStatusOk, Point3(5.7, 5, 0)},
        {3, Point3(1, 1, 0), kLeaderStatusNoMatch, Point3()},
    };
    for (const Case& c : cases) {
        Point3Array out;
        EXPECT_EQ(c.status, leader->GetSnapPoints(c.mode, 0, &c.pick, &c.pick, nullptr, 0, &out)) << c.mode;
        if (c.status == kStatusOk) ExpectPoint(c.point, Point3ArrayGet(&out, 0));
    }
    // Edit points are the vertices; moving them projects and refuses neighbours.
    Point3Array edit;
    // Only the two stored vertices can be edited, and the hook start does not appear among them.
    // Moving vertex 1 by (1, 0, 3) gives (6, 5, 3), which the leader's plane brings back to (6, 5,
    // 0).
    ASSERT_EQ(kStatusOk, leader->GetStretchPoints(&edit));
    EXPECT_EQ(2, Point3ArrayCount(&edit));
    IntArray indices;
    IntArrayAppend(&indices, 1);
    ASSERT_EQ(kStatusOk, leader->MoveEditPoints(&indices, Vector3(1, 0, 3)));
    ExpectPoint(Point3(6, 5, 0), Last(leader));
}

TEST_F(LeaderWorld, TransformMovesPathPlaneAndNormalisesTheDirection) {
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(2, 0, 0)});
    leader->SetAnnotationFields(kLeaderAnnotationBlockRef, Vector3(1, 0, 0), 0, 0, 1);
    leader->SetAnnotationOffsetField(Vector3(1, 1, 0));
    Matrix44 m;
    Matrix44Identity(&m);
    // Scale by 2 and move by (5, 0, 1).
    m.At(0, 0) = m.At(1, 1) = m.At(2, 2) = 2.0;
    // The translation sits in the last column. A point is scaled first and then moved: (2, 0, 0)
    // becomes (4, 0, 0) and then (9, 0, 1).
    m.At(0, 3) = 5.0;
    m.At(2, 3) = 1.0;
    ASSERT_EQ(kStatusOk, leader->TransformBy(m));
    ExpectPoint(Point3(9, 0, 1), Last(leader));
    // The matrix doubles the direction to (2, 0, 0), and the leader brings it back to length 1.
    // Hook and text placement add multiples of this vector, so another length would scale them
    // too.
    ExpectPoint(Point3(1, 0, 0), Point3(leader->HorizontalDirection().x, leader->HorizontalDirection().y,
                                        leader->HorizontalDirection().z));
    // The offset is a vector: scaled, not moved.
    ExpectPoint(Point3(2, 2, 0), Point3(leader->AnnotationOffset().x, leader->AnnotationOffset().y, 0));
    // The plane moved with the path from z = 0 to z = 1, so the origin now lies 1 away from it and
    // the moved last vertex lies in it.
    EXPECT_NEAR(1.0, PlaneDistanceTo(leader->PlaneField(), Point3(0, 0, 0)), 1e-12);
    EXPECT_EQ(1, PlaneContainsPoint(leader->PlaneField(), Point3(9, 0, 1), 1e-12));
}

TEST_F(LeaderWorld, SplinePathHandsItsQueriesToAFittedSpline) {
    // The first segment runs along y, so the expected start tangent is its unit vector (0, 1, 0)
    // and not the full (0, 4, 0). A spline path has no hook line, which is why three fit points
    // are expected even though the annotation is a text.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(0, 4, 0), Point3(3, 4, 0)});
    leader->LeaderSetFlag72();
    EXPECT_EQ(1, leader->LeaderGetFlag72());
    leader->SetLookFields(0.5, 1.0, kLeaderArrowNone, 0, 0);
    leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 0, 0, 1);
    double end = 0;
    // Without a spline maker nothing can be asked.
    EXPECT_EQ(kStatusNotAvailable, leader->CurveGetEndParam(&end));
    ObjectFactoryMakerInstall(ApiClass::kSpline, &MakeFakeSpline);
    // Reset after the failed query above, so that the count of one fit stands for the next call
    // alone.
    g_spline = SplineState{};
    ASSERT_EQ(kStatusOk, leader->CurveGetEndParam(&end));
    EXPECT_EQ(7.5, end);
    EXPECT_EQ(1, g_spline.made);
    EXPECT_EQ(3, g_spline.points);
    // The leader asks for a cubic (order 4): the spline is given degree 3.
    EXPECT_EQ(kLeaderSplineOrder - 1, g_spline.degree);
    EXPECT_EQ(0.0, g_spline.tolerance);
    ExpectPoint(Point3(0, 1, 0), Point3(g_spline.start.x, g_spline.start.y, g_spline.start.z));
    // A text annotation: the end tangent is the direction, reversed when the hook runs along it.
    ExpectPoint(Point3(-1, 0, 0), Point3(g_spline.end.x, g_spline.end.y, g_spline.end.z));
    Point3Array snaps;
    const Point3 pick(0, 0, 0);
    ASSERT_EQ(kStatusOk, leader->GetSnapPoints(1, 0, &pick, &pick, nullptr, 0, &snaps));
    ExpectPoint(Point3(8, 8, 8), Point3ArrayGet(&snaps, 0));
    // The drawing: the spline in the drawn colour, no segments of the path.
    leader->LeaderSetColour(4);
    g_drawn.clear();
    leader->DrawInto(nullptr);
    EXPECT_EQ((std::vector<std::string>{"colour 4", "spline 4"}), g_drawn);
}

TEST_F(LeaderWorld, ListingShowsPathAndFlags) {
    // The path is 5 long, more than two arrow sizes, so it has an arrowhead. It is turned about 53
    // degrees from the direction of its text, so it has a hook line as well. Both are listed as
    // Yes.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(3, 4, 0)});
    leader->SetLookFields(0.5, 1.0, kLeaderArrowFilled, 0, 0);
    leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 0, 0, 1);
    // Must exist before List is called, since it collects what is written to the console from then
    // on.
    ConsoleCapture capture;
    ASSERT_EQ(kStatusOk, leader->List());
    const std::string& text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("X=3.0000  Y=4.0000  Z=0.0000")) << text;
    // The labels come from message group 657 (the built-in texts when the message file is not open).
    auto line = [](int item, const char* label, int value, const char* text) {
        return std::string(MsgTextOr(kLeaderMessageGroup, item, label)) + " " +
               MsgTextOr(kLeaderMessageGroup, value, text) + "\n";
    };
    EXPECT_NE(std::string::npos, text.find(line(kLeaderMsgHookLine, "Hook line:", kLeaderMsgYes, "Yes")))
        << text;
    EXPECT_NE(std::string::npos, text.find(line(kLeaderMsgArrowhead, "Arrowhead:", kLeaderMsgYes, "Yes")))
        << text;
    EXPECT_NE(std::string::npos,
              text.find(line(kLeaderMsgPath, "Path type:", kLeaderMsgStraight, "Straight")))
        << text;
}

TEST_F(LeaderWorld, IntersectionsGoSegmentBySegment) {
    // Has to come before the first intersection. TearDown takes the services out again.
    SegmentServicesInstall();
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    auto* line = new ApiLine();
    made_.push_back(line);
    // y = x / 2 - 3: through the first segment at x = 6 and the second at y = 2.
    ApiLineSetStart(line, Point3(2, -2, 0));
    ApiLineSetEnd(line, Point3(12, 3, 0));
    Point3Array points;
    // The points are expected in path order, the first segment's before the second's.
    ASSERT_EQ(kStatusOk, leader->IntersectWith(line, kIntersectExtendNone, &points, 0, 0));
    ASSERT_EQ(2, Point3ArrayCount(&points));
    ExpectPoint(Point3(6, 0, 0), Point3ArrayGet(&points, 0));
    ExpectPoint(Point3(10, 2, 0), Point3ArrayGet(&points, 1));
    // A line that meets no segment.
    ApiLineSetStart(line, Point3(20, 20, 0));
    ApiLineSetEnd(line, Point3(30, 20, 0));
    // Emptied so that a count of 0 speaks for the next call and not for the two points found
    // before.
    Point3ArrayClear(&points);
    leader->IntersectWith(line, kIntersectExtendNone, &points, 0, 0);
    EXPECT_EQ(0, Point3ArrayCount(&points));
    EXPECT_EQ(kLeaderStatusTooFewVertices, Leader({Point3(0, 0, 0)})->IntersectWith(line, 0, &points, 0, 0));
}

TEST_F(LeaderWorld, PlaneSetterCarriesThePathIntoTheNewPlane) {
    // The path starts in the plane z = 0 at x = 1, and the new plane passes through the origin, so
    // both vertices have to end up at x = 0.
    EntityLeaderImpl* leader = Leader({Point3(1, 0, 0), Point3(1, 2, 0)});
    // Into the x = 0 plane (normal along x): the path turns with the plane.
    ASSERT_EQ(kStatusOk, leader->LeaderSetPlane(PlaneFromPointNormal(Point3(0, 0, 0), Vector3(1, 0, 0))));
    for (int i = 0; i < 2; ++i) {
        Point3 p;
        EXPECT_EQ(1, PlaneContainsPoint(leader->PlaneField(), *leader->LeaderVertexAt(&p, i), 1e-9)) << i;
    }
    Point3 a;
    Point3 b;
    // The segment keeps its length of 2 on the way into the new plane.
    EXPECT_NEAR(2.0, Point3DistanceTo(*leader->LeaderFirstVertex(&a), *leader->LeaderLastVertex(&b)), 1e-12);
    // The direction turns as well. It must lie in the new plane, so it has no x part, and it stays
    // a unit vector.
    const Vector3 d = leader->HorizontalDirection();
    EXPECT_NEAR(0.0, d.x, 1e-12);
    EXPECT_NEAR(1.0, Vector3Length(d), 1e-12);
    Vector3 n;
    ExpectPoint(Point3(1, 0, 0), Point3(leader->LeaderGetNormal(&n)->x, n.y, n.z));
}

// ---- Arrowheads ----

TEST_F(LeaderWorld, ArrowKindsDrawTheirShapeAndMoveTheFirstPoint) {
    struct Case {
        int kind;
        std::vector<std::string> head;  // what the arrowhead draws
        Point3 first;                   // the first segment's start
    };
    // The segment runs along x with its tip at the origin and an arrow size of 1. Closed triangles
    // take up a full arrow size, so the path starts at their base, x = 1. Circles have radius 0.5,
    // and the path starts at their centre. Open shapes and the tick leave the path at the tip. The
    // half width of 0.166667 is one sixth of the arrow size.
    const Case cases[] = {
        {0, {"fill 1", "marker 3", "polygon 3"}, Point3(1, 0, 0)},
        {1, {"fill 2", "marker 3", "polygon 3"}, Point3(1, 0, 0)},
        {2, {"marker 2", "polyline 3 (1,-0.166667,0) (0,0,0) (1,0.166667,0)"}, Point3(0, 0, 0)},
        {3, {"fill 1", "marker 3", "circle (0.5,0,0) 0.500000"}, Point3(0.5, 0, 0)},
        {4, {"fill 2", "marker 3", "circle (0.5,0,0) 0.500000"}, Point3(0.5, 0, 0)},
        {5, {"marker 2", "polyline 3 (0.5,-0.5,0) (0,0,0) (0.5,0.5,0)"}, Point3(0, 0, 0)},
        {6, {}, Point3(0, 0, 0)},
        {7, {"marker 2", "polyline 2 (0.5,0.5,0) (-0.5,-0.5,0)"}, Point3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(10, 0, 0)});
        leader->SetLookFields(0.5, 1.0, c.kind, 0, 0);
        ASSERT_EQ(kStatusOk, leader->LeaderSetColour(5));
        g_drawn.clear();
        leader->DrawInto(nullptr);
        // The order is part of the check: colour, arrowhead, then marker 4 and the path. Kind 6
        // draws no head, and its path still begins with marker 4.
        std::vector<std::string> want = {"colour 5"};
        want.insert(want.end(), c.head.begin(), c.head.end());
        want.push_back("marker 4");
        want.push_back("polyline 2 " + Pt(c.first) + " (10,0,0)");
        EXPECT_EQ(want, g_drawn) << "kind " << c.kind;
    }
    // A first segment shorter than two arrow sizes, or the arrowhead off: no arrowhead.
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(1.5, 0, 0)});
    // The segment must be at least two arrow sizes long: 1.5 is too short for size 1, while
    // exactly 2 is enough. The answer is worked out from the current vertices, so it changes as
    // soon as the vertex moves.
    leader->SetLookFields(0.5, 1.0, kLeaderArrowFilled, 0, 0);
    EXPECT_EQ(0, leader->LeaderHasArrowhead());
    ASSERT_EQ(1, leader->LeaderSetVertexAt(1, Point3(2, 0, 0)));
    EXPECT_EQ(1, leader->LeaderHasArrowhead());
    leader->LeaderClearFlag71();
    EXPECT_EQ(0, leader->LeaderComputedQuery());
}

TEST_F(LeaderWorld, ArrowBlockNamesMapInTableOrder) {
    // The table is not in the order of the kinds: its last two names give 7 and then 6. A kind can
    // therefore not be taken from the position of a name plus one.
    const int want[kLeaderArrowBlockCount] = {1, 2, 3, 4, 5, 7, 6};
    for (int i = 0; i < kLeaderArrowBlockCount; ++i) {
        EXPECT_EQ(want[i], LeaderArrowKindOfBlockName(kLeaderArrowBlockNames[i]))
            << kLeaderArrowBlockNames[i];
    }
    // A missing name or one outside the table falls back to kind 0.
    EXPECT_EQ(0, LeaderArrowKindOfBlockName(nullptr));
    EXPECT_EQ(0, LeaderArrowKindOfBlockName(""));
    EXPECT_EQ(0, LeaderArrowKindOfBlockName("SomethingElse"));
}

TEST_F(LeaderWorld, FramedTextDrawsItsFrameAfterThePathWithMarkersCountingOn) {
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(10, 0, 0)});
    // A gap of 0.5 on each side makes the 4 by 2 text a frame of 5 by 3, so the frame reaches 1.5
    // above and below the end of the path. The path runs along the text direction and has no hook
    // line, and with the arrowhead off the first marker is the path's.
    leader->SetLookFields(0.5, 1.0, kLeaderArrowNone, 1, 0);
    leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 2.0, 4.0, 0);
    g_drawn.clear();
    leader->DrawInto(nullptr);
    // The path segment (marker 4), then the four frame sides (5 to 8): width 4 + 1, height 2 + 1, starting
    // half a height under the end and running along the direction (the text lies on that side).
    const std::vector<std::string> want = {"colour 0",
                                           "marker 4",
                                           "polyline 2 (0,0,0) (10,0,0)",
                                           "marker 5",
                                           "polyline 2 (10,-1.5,0) (15,-1.5,0)",
                                           "marker 6",
                                           "polyline 2 (15,-1.5,0) (15,1.5,0)",
                                           "marker 7",
                                           "polyline 2 (15,1.5,0) (10,1.5,0)",
                                           "marker 8",
                                           "polyline 2 (10,1.5,0) (10,-1.5,0)"};
    EXPECT_EQ(want, g_drawn);
}

// ---- Evaluation against annotations ----

TEST_F(LeaderWorld, EvaluationPlacesTheEndBesideTheAnnotation) {
    struct Case {
        const char* name;
        int kind;
        int textAbove;
        int right;  // the path comes from the right of the annotation
        Point3 last;
    };
    // The text box covers x 10 to 14 and y -2 to 0, and the gap is 0.5. The middle position ends
    // at x = 14 + 0.5 or 10 - 0.5 with y = -1, and text above the line puts the end at y = -2 -
    // 0.5. A frame is met at its upper corner with no gap. A block reference gives its position
    // plus the offset, (10,0,0) + (2,1,0), from either side.
    const Case cases[] = {
        {"text, middle, right", kLeaderAnnotationText, 0, 1, Point3(14.5, -1, 0)},
        {"text, middle, left", kLeaderAnnotationText, 0, 0, Point3(9.5, -1, 0)},
        {"text, above, right", kLeaderAnnotationText, 1, 1, Point3(14.5, -2.5, 0)},
        {"text, above, left", kLeaderAnnotationText, 1, 0, Point3(9.5, -2.5, 0)},
        {"frame, right", kLeaderAnnotationFrame, 0, 1, Point3(14, 0, 0)},
        {"frame, left", kLeaderAnnotationFrame, 1, 0, Point3(10, 0, 0)},
        {"block, right", kLeaderAnnotationBlockRef, 0, 1, Point3(12, 1, 0)},
        {"block, left", kLeaderAnnotationBlockRef, 1, 0, Point3(12, 1, 0)},
    };
    for (const Case& c : cases) {
        ApiEntity* annotation = nullptr;
        if (c.kind == kLeaderAnnotationText) annotation = new ApiMText();
        if (c.kind == kLeaderAnnotationFrame) annotation = new ApiToleranceFrame();
        if (c.kind == kLeaderAnnotationBlockRef) {
            auto* reference = new ApiBlockReference();
            ApiBlockReferenceSetPosition(reference, Point3(10, 0, 0));
            annotation = reference;
        }
        made_.push_back(annotation);
        // The side is decided by where the path comes from: the first vertex lies at x = 20 or x =
        // 0, on either side of the annotation. The last vertex (12, 3, 0) is only a start value
        // that the evaluation replaces.
        EntityLeaderImpl* leader = Leader({Point3(c.right ? 20 : 0, 5, 0), Point3(12, 3, 0)});
        leader->SetLookFields(0.5, 1.0, kLeaderArrowFilled, 0, c.textAbove);
        // The direction is set wrong on purpose. Finding (1, 0, 0) afterwards shows that it was
        // taken from the text or the frame.
        leader->SetAnnotationFields(c.kind, Vector3(0, 1, 0), 0, 0, 1);
        if (c.kind == kLeaderAnnotationBlockRef) {
            leader->SetAnnotationFields(c.kind, Vector3(1, 0, 0), 0, 0, 1);
            leader->SetAnnotationOffsetField(Vector3(2, 1, 0));
        }
        ASSERT_EQ(1, leader->LeaderEvaluate(annotation)) << c.name;
        ExpectPoint(c.last, Last(leader));
        EXPECT_EQ(c.right, leader->HookAlongDirection()) << c.name;
        ExpectPoint(Point3(1, 0, 0),
                    Point3(leader->HorizontalDirection().x, leader->HorizontalDirection().y, 0));
        // Evaluation also stores the size of a text or a frame, here 2 high and 4 wide. A block
        // reference is left out of this check.
        if (c.kind != kLeaderAnnotationBlockRef) {
            EXPECT_EQ(2.0, leader->AnnotationHeight()) << c.name;
            EXPECT_EQ(4.0, leader->AnnotationWidth()) << c.name;
        }
    }
    // A text in another plane, or with a direction too short: 0 and nothing changes.
    auto* text = new ApiMText();
    made_.push_back(text);
    EntityLeaderImpl* leader = Leader({Point3(0, 5, 0), Point3(3, 3, 0)});
    g_text.normal = Vector3(0, 1, 0);
    EXPECT_EQ(0, leader->LeaderEvaluate(text));
    // The normal is put right again first, so that the second refusal can only come from the zero
    // direction.
    g_text.normal = Vector3(0, 0, 1);
    g_text.direction = Vector3(0, 0, 0);
    EXPECT_EQ(0, leader->LeaderEvaluate(text));
    ExpectPoint(Point3(3, 3, 0), Last(leader));
    EXPECT_EQ(0, leader->LeaderEvaluate(nullptr));
}

TEST_F(LeaderWorld, AttachAnswersAndKeepsTheKindOnlyOnSuccess) {
    const ObjectId text = InDrawing(new ApiMText());
    auto* line = new ApiLine();
    const ObjectId lineId = InDrawing(line);
    // The path comes from the right, and no look fields are set, so the gap is 0.
    const ObjectId leaderId = LeaderInDrawing({Point3(20, 5, 0), Point3(15, 0, 0)});
    ApiObject* object = nullptr;
    EntityLeaderImpl* leader = Open(leaderId, &object);
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->LeaderAttach(kNullObjectId));
    // The status tells the two refusals apart: a null id is not applicable, while an existing
    // entity of the wrong kind is refused as an entity.
    EXPECT_EQ(kStatusEntityRefused, leader->LeaderAttach(lineId));
    EXPECT_EQ(kLeaderAnnotationNone, leader->AnnotationKind());
    // Another plane: the evaluation fails.
    g_text.normal = Vector3(1, 0, 0);
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->LeaderAttach(text));
    // The kind and the size must fall back after a failed evaluation, or the leader would go on as
    // if it had a text.
    EXPECT_EQ(kLeaderAnnotationNone, leader->AnnotationKind());
    EXPECT_EQ(0.0, leader->AnnotationWidth());
    g_text.normal = Vector3(0, 0, 1);
    ASSERT_EQ(kStatusOk, leader->LeaderAttach(text));
    EXPECT_EQ(kLeaderAnnotationText, leader->AnnotationKind());
    ExpectPoint(Point3(14, -1, 0), Last(leader));  // gap 0: the right side's middle
    // Attach does not record the association.
    EXPECT_EQ(kNullObjectId, leader->AnnotationId());
    // Detaching needs a recorded association. After an attach alone there is none, so nothing can
    // be detached.
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->LeaderDetach());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Too few vertices.
    const ObjectId shortId = LeaderInDrawing({Point3(1, 1, 0)});
    leader = Open(shortId, &object);
    EXPECT_EQ(kLeaderStatusNotApplicable, leader->LeaderAttach(text));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- The update notifier ----

TEST_F(LeaderWorld, ChangedAnnotationBringsTheLeaderAlongOnTheDeferredRun) {
    const ObjectId textId = InDrawing(new ApiMText());
    const ObjectId leaderId = LeaderInDrawing({Point3(20, 5, 0), Point3(15, 0, 0)});
    ApiObject* object = nullptr;
    EntityLeaderImpl* leader = Open(leaderId, &object);
    // Two steps are needed: LeaderAttach evaluates the end against the text, and
    // LeaderSetAnnotation records the id so that later changes of the text reach the leader.
    ASSERT_EQ(kStatusOk, leader->LeaderAttach(textId));
    ASSERT_EQ(kStatusOk, leader->LeaderSetAnnotation(textId));
    EXPECT_EQ(textId, leader->AnnotationId());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    DeferredUpdateService* service = DeferredUpdateServiceGet();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(0u, service->PendingCount());

    // The text moves: its close tells the leader, which waits for the deferred run. Undo is off in this
    // drawing: the setter's change counts all the same.
    ApiObject* text = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&text, textId, kOpenForWrite, 0));
    ApiMTextSetLocation(static_cast<ApiMText*>(text), Point3(10, 3, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(text));
    EXPECT_EQ(1u, service->PendingCount());
    // Opened for read only to look, and closed again before the run. The end is still the old one
    // here, because the text's close merely queued the leader.
    leader = Open(leaderId, &object, kOpenForRead);
    ExpectPoint(Point3(14, -1, 0), Last(leader));
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // The answer is the number of clients run. The box now covers y 1 to 3, so the right side's
    // middle moves from (14, -1, 0) to (14, 2, 0).
    EXPECT_EQ(1, DeferredUpdateRunPending());
    EXPECT_EQ(0u, service->PendingCount());
    leader = Open(leaderId, &object, kOpenForRead);
    ExpectPoint(Point3(14, 2, 0), Last(leader));
    ASSERT_NE(nullptr, leader->Notifier());
    // Cleared by the run, so that the next change of the text can queue the leader again.
    EXPECT_EQ(0, leader->Notifier()->registered);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // Erasing the text sets pendingB until the run; detaching removes the association.
    ASSERT_EQ(kStatusOk, ObjectOpen(&text, textId, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(text, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(text));
    leader = Open(leaderId, &object, kOpenForRead);
    EXPECT_EQ(1, leader->PendingB());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    DeferredUpdateRunPending();
    leader = Open(leaderId, &object, kOpenForRead);
    EXPECT_EQ(0, leader->PendingB());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Detaching from the erased text drops the association.
    leader = Open(leaderId, &object);
    ASSERT_EQ(kStatusOk, leader->LeaderDetach());
    EXPECT_EQ(kNullObjectId, leader->AnnotationId());
    EXPECT_EQ(kLeaderAnnotationNone, leader->AnnotationKind());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Empties the queue of whatever the detach may have left in it, so that the count of 0 at the
    // end speaks for the text alone.
    DeferredUpdateRunPending();
    // The text no longer tells the leader.
    ASSERT_EQ(kStatusOk, ObjectOpen(&text, textId, kOpenForWrite, 1));
    ASSERT_EQ(kStatusOk, DbObjectErase(text, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(text));
    EXPECT_EQ(0u, service->PendingCount());
}

TEST_F(LeaderWorld, NotifierPassesOverALeaderThatIsGone) {
    const ObjectId leaderId = LeaderInDrawing({Point3(0, 0, 0), Point3(1, 0, 0)});
    ApiObject* object = nullptr;
    EntityLeaderImpl* leader = Open(leaderId, &object);
    // The change puts the leader in the queue, and the erase does not take it out again. The run
    // therefore still counts one client, and that client has to cope with a leader that can no
    // longer be updated.
    ASSERT_EQ(kStatusOk, leader->LeaderChange1(0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(1u, DeferredUpdateServiceGet()->PendingCount());
    EXPECT_EQ(1, DeferredUpdateRunPending());
    EXPECT_EQ(0u, DeferredUpdateServiceGet()->PendingCount());
}

TEST_F(LeaderWorld, DeferredServiceRunsEachRegistrationOnce) {
    // Counts its runs and can take another client out of the service from inside its own run,
    // which changes the queue while RunPending is working through it.
    struct Client : DeferredUpdateClient {
        int runs = 0;
        DeferredUpdateClient* leaveOther = nullptr;
        void DeferredUpdateRun() override {
            ++runs;
            if (leaveOther) DeferredUpdateServiceGet()->Leave(leaveOther);
        }
    };
    DeferredUpdateService* service = DeferredUpdateServiceGet();
    Client a;
    Client b;
    a.leaveOther = &b;
    // Registering a client twice leaves it in the queue once, so a and b together make two.
    service->Register(&a);
    service->Register(&a);
    service->Register(&b);
    EXPECT_EQ(2u, service->PendingCount());
    // a takes b out of the run in progress.
    EXPECT_EQ(1, service->RunPending());
    EXPECT_EQ(1, a.runs);
    EXPECT_EQ(0, b.runs);
    EXPECT_EQ(0, service->RunPending());
}

// ---- Style ----

TEST_F(LeaderWorld, StyleUpdateReadsTheCurrentVariablesAndRestoresThem) {
    StyleState state;
    DimVarsInit(&state.vars);
    // Points at a local, so the services have to be removed and the pointer cleared before this
    // test returns.
    g_style = &state;
    // Finds the slot of a variable by its group code and stores the value in the array for its
    // type. A failed assertion in here leaves only the lambda and not the test.
    auto set = [&](int code, double value) {
        const DimVarsField* field = DimVarsFieldOfCode(code);
        ASSERT_NE(nullptr, field);
        if (field->type == kDimVarsReal) state.vars.reals[field->index] = value;
        if (field->type == kDimVarsSignedByte)
            state.vars.bytes[field->index] = static_cast<std::uint8_t>(value);
        if (field->type == kDimVarsColor)
            ColorValueSet(&state.vars.colors[field->index], static_cast<int>(value));
    };
    set(kLeaderVarGap, -0.25);
    set(kLeaderVarArrowSize, 0.5);
    set(kLeaderVarTextAbove, 1);
    set(kLeaderVarLineColour, 3);
    // The variables own this string: the old one is freed and the new one comes from MemAlloc, so
    // that DimVarsDestroy can release it like the others. The 16 bytes hold the eight letters and
    // the closing zero.
    MemFree(state.vars.texts[2]);
    state.vars.texts[2] = static_cast<char*>(MemAlloc(16));
    std::strcpy(state.vars.texts[2], "ArrowDot");
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(4, 0, 0)});
    // Without the services nothing changes.
    ASSERT_EQ(kStatusOk, leader->LeaderUpdateFromStyle());
    EXPECT_EQ(0.0, leader->ArrowSize());
    DimensionServices services;
    services.overridesLoad = &FakeLoad;
    services.currentDimVars = &FakeVars;
    services.viewPixelSize = &FakeScale;
    services.stateSave = &FakeSave;
    services.stateRestore = &FakeRestore;
    DimensionServicesSet(services);
    // The leader's own colour differs from the style's 3, so the later checks can tell which of
    // the two GetColorIndex answers with.
    ASSERT_EQ(kStatusOk, leader->LeaderSetColour(6));
    ASSERT_EQ(kStatusOk, leader->LeaderUpdateFromStyle());
    // The gap of -0.25 carries two facts: its sign asks for the text frame, and its size times the
    // scale of 2 gives 0.5. The arrow size becomes 0.5 * 2 = 1.0 in the same way.
    EXPECT_EQ(0.5, leader->Gap());
    EXPECT_EQ(1.0, leader->ArrowSize());
    EXPECT_EQ(1, leader->TextFrame());
    EXPECT_EQ(1, leader->TextAbove());
    EXPECT_EQ(3, leader->StyleColour());
    EXPECT_EQ(kLeaderArrowDot, leader->ArrowKind());
    EXPECT_EQ(3, leader->GetColorIndex());
    // Load, save and restore must each happen once, so that the update leaves the current
    // variables as it found them.
    EXPECT_EQ(1, state.loads);
    EXPECT_EQ(1, state.saves);
    EXPECT_EQ(1, state.restores);
    // The leader's own colour stays behind the style's; above 256 is refused.
    EXPECT_EQ(6, leader->LeaderColour());
    EXPECT_EQ(kLeaderStatusColourTooLarge, leader->LeaderSetColour(257));
    // The services are taken out before the pointer is cleared and the variables are destroyed,
    // since the fakes read both without a check.
    DimensionServicesSet(DimensionServices{});
    g_style = nullptr;
    DimVarsDestroy(&state.vars);
}

// ---- Filing ----

TEST_F(LeaderWorld, HookLineLeaderGoesThroughTaggedFilingWithItsVertices) {
    // A path at an elevation: the plane first, then the vertices.
    EntityLeaderImpl* leader = Leader({});
    // An empty leader takes the plane first. Vertices appended before it would have been projected
    // into the plane the leader started with.
    leader->LeaderSetPlane(PlaneFromPointNormal(Point3(0, 0, 3), Vector3(0, 0, 1)));
    for (const Point3& p : {Point3(0, 0, 3), Point3(3, 0, 3), Point3(5, 5, 3)}) leader->LeaderAppendVertex(p);
    leader->SetLookFields(0.5, 1.0, kLeaderArrowFilled, 0, 0);
    // The width of 0 keeps code 41 out of the normal output, while the height of 2 is written as
    // code 40. The hook runs against the direction, so it starts at 5 - 1 = 4.
    leader->SetAnnotationFields(kLeaderAnnotationText, Vector3(1, 0, 0), 2.0, 0.0, 0);
    leader->LeaderSetColour(7);
    ASSERT_EQ(1, leader->LeaderHasHookLine());
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, leader->WriteGroupCodes(&out));
    std::vector<GroupItem> own = out.From(kLeaderSubclassMarker);
    EXPECT_EQ((std::vector<int>{100, 73, 74, 75, 40, 76, 10, 10, 10, 10, 77}), Codes(own));
    EXPECT_EQ(4, own[5].value);                  // 76 counts the output vertices
    ExpectPoint(Point3(4, 5, 3), own[8].point);  // the hook start
    EXPECT_EQ(7, own[10].value);
    // Full mode writes every optional code.
    GroupRecorder full(0, kLeaderFullOutputMode);
    ASSERT_EQ(kStatusOk, leader->WriteGroupCodes(&full));
    EXPECT_EQ((std::vector<int>{100, 71, 72, 73, 74, 75, 40, 41, 76, 10, 10, 10, 10, 77, 340, 211, 210, 212}),
              Codes(full.From(kLeaderSubclassMarker)));

    // The recorded items begin with the leader's own marker, but reading starts with the entity
    // part. A bare entity marker is put in front to satisfy it.
    GroupItem entity;
    entity.code = kGroupCodeSubclass;
    entity.text = kEntitySubclassMarker;
    own.insert(own.begin(), entity);
    GroupServer in(own);
    EntityLeaderImpl* back = Leader({});
    ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
    // Four vertices were written and three come back: the reader drops the hook start again,
    // because it is worked out from the other fields. Kept as a vertex, it would get a hook of its
    // own at the next output.
    ASSERT_EQ(3, back->LeaderVertexCount());
    for (int i = 0; i < 3; ++i) {
        Point3 a;
        Point3 b;
        ExpectPoint(*leader->LeaderVertexAt(&a, i), *back->LeaderVertexAt(&b, i), 0);
    }
    // The plane passes through the first vertex read.
    EXPECT_NEAR(3.0, -back->PlaneField().d, 1e-12);
    EXPECT_EQ(1, back->NeedsUpdate());
    EXPECT_EQ(kLeaderAnnotationText, back->AnnotationKind());
    EXPECT_EQ(0, back->HookAlongDirection());
    EXPECT_EQ(7, back->LeaderColour());

    // The full form reads back with its directions and offset (codes 211 and 212).
    leader->SetAnnotationOffsetField(Vector3(0.25, -0.5, 0));
    GroupRecorder again(0, kLeaderFullOutputMode);
    ASSERT_EQ(kStatusOk, leader->WriteGroupCodes(&again));
    std::vector<GroupItem> all = again.From(kLeaderSubclassMarker);
    all.insert(all.begin(), entity);
    GroupServer fullIn(all);
    EntityLeaderImpl* fullBack = Leader({});
    ASSERT_EQ(kStatusOk, fullBack->ReadGroupCodes(&fullIn));
    const Vector3 direction = fullBack->HorizontalDirection();
    const Vector3 offset = fullBack->AnnotationOffset();
    ExpectPoint(Point3(1, 0, 0), Point3(direction.x, direction.y, direction.z));
    ExpectPoint(Point3(0.25, -0.5, 0), Point3(offset.x, offset.y, offset.z));
}

TEST_F(LeaderWorld, TaggedStyleGoesByName) {
    ApiObject* table = nullptr;
    // NewTable leaves the table open through its out parameter, so it is closed once the record
    // has been added.
    const ObjectId style = AddRecord(NewTable<ApiDimStyleTable>(kRecordKindDimStyle, &table),
                                     new ApiDimStyleRecord(), "LEADERS");
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(4, 0, 0)});
    ASSERT_EQ(kStatusOk, leader->LeaderSetDimStyle(&style));
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, leader->WriteGroupCodes(&out));
    std::vector<GroupItem> own = out.From(kLeaderSubclassMarker);
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(kLeaderCodeStyleName, own[1].code);
    EXPECT_EQ("LEADERS", own[1].text);
    GroupItem entity;
    entity.code = kGroupCodeSubclass;
    entity.text = kEntitySubclassMarker;
    own.insert(own.begin(), entity);
    struct Case {
        const char* name;
        ObjectId want;
    };
    // A name the table does not hold gives the drawing's current style (none here).
    for (const Case& c : {Case{"LEADERS", style}, Case{"ELSEWHERE", kNullObjectId}}) {
        std::vector<GroupItem> items = own;
        // Index 2 is the style name: the entity marker was put in front and moved it on from index
        // 1.
        items[2].text = c.name;
        GroupServer in(items);
        EntityLeaderImpl* back = Leader({});
        ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in)) << c.name;
        // A value other than null, so that a null answer shows the getter wrote it.
        ObjectId id = 7;
        EXPECT_EQ(c.want, *back->LeaderGetDimStyle(&id)) << c.name;
        // An unknown style name must not stop the reading, and the vertices behind it still
        // arrive.
        EXPECT_EQ(2, back->LeaderVertexCount()) << c.name;
    }
}

TEST_F(LeaderWorld, BinaryRecordRoundTripsThroughMemoryAndObjectFilers) {
    EntityLeaderImpl* leader = Leader({Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 5, 0)});
    leader->SetLookFields(0.25, 1.5, kLeaderArrowTick, 1, 1);
    leader->SetAnnotationFields(kLeaderAnnotationFrame, Vector3(0, 1, 0), 2.0, 3.0, 0);
    leader->SetAnnotationOffsetField(Vector3(1, 2, 3));
    // Spline on and arrowhead off are the opposite of what a new leader has, so a record that lost
    // either flag would fail the check.
    leader->LeaderSetFlag72();
    leader->LeaderClearFlag71();
    leader->LeaderSetColour(9);
    // Shared by both filers so that they are held to the same result. Coordinates are compared
    // with tolerance 0, because a binary record has to bring the numbers back unchanged.
    auto check = [&](EntityLeaderImpl* back) {
        ASSERT_EQ(3, back->LeaderVertexCount());
        for (int i = 0; i < 3; ++i) {
            Point3 a;
            Point3 b;
            ExpectPoint(*leader->LeaderVertexAt(&a, i), *back->LeaderVertexAt(&b, i), 0);
        }
        EXPECT_EQ(0.25, back->Gap());
        EXPECT_EQ(1.5, back->ArrowSize());
        EXPECT_EQ(kLeaderArrowTick, back->ArrowKind());
        EXPECT_EQ(1, back->TextFrame());
        EXPECT_EQ(1, back->TextAbove());
        EXPECT_EQ(kLeaderAnnotationFrame, back->AnnotationKind());
        EXPECT_EQ(0, back->HookAlongDirection());
        EXPECT_EQ(3.0, back->AnnotationWidth());
        EXPECT_EQ(3.0, back->AnnotationOffset().z);
        EXPECT_EQ(1, back->SplinePath());
        EXPECT_EQ(0, back->ArrowheadOn());
        EXPECT_EQ(9, back->LeaderColour());
    };
    MemoryFiler memory;
    ASSERT_EQ(kStatusOk, leader->WriteBinary(&memory));
    // Writing leaves the filer at its end, so it has to go back to the start before the same filer
    // can be read.
    ASSERT_EQ(kStatusOk, memory.Rewind());
    EntityLeaderImpl* back = Leader({});
    ASSERT_EQ(kStatusOk, back->ReadBinary(&memory));
    check(back);

    // A record cut short fails and says so.
    BytesFiler cut;
    ASSERT_EQ(kStatusOk, leader->WriteBinary(&cut));
    // Four bytes are missing at the end, so everything before them still reads and the failure has
    // to be noticed at the very last part of the record.
    cut.bytes.resize(cut.bytes.size() - 4);
    EXPECT_NE(kStatusOk, Leader({})->ReadBinary(&cut));

    ObjectReader packed(database_, nullptr);
    ASSERT_EQ(kStatusOk, leader->WriteBinary(&packed));
    ASSERT_EQ(kStatusOk, packed.Rewind());
    EntityLeaderImpl* again = Leader({});
    ASSERT_EQ(kStatusOk, again->ReadBinary(&packed));
    check(again);
}

// ---- The open check ----

using LeaderWorldDeathTest = LeaderWorld;

TEST_F(LeaderWorldDeathTest, ClosedLeaderGetterIsFatal) {
    const ObjectId id = LeaderInDrawing({Point3(0, 0, 0), Point3(1, 0, 0)});
    ApiObject* object = nullptr;
    // The implementation pointer is kept past the close on purpose, to reach the object in its
    // closed state.
    EntityLeaderImpl* leader = Open(id, &object, kOpenForRead);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // The call runs in a child process, so the exit does not end the test run. Exit code 1 means
    // an orderly stop by the open check and not a crash by a signal.
    EXPECT_EXIT(leader->LeaderVertexCount(), testing::ExitedWithCode(1), "");
}

}  // namespace leader_test
}  // namespace drafter
