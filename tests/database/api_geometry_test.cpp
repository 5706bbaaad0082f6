/*
 * Checks coordinate conversion, the current UCS matrix, list trimming, arcs from bulged segments,
 * the gathering of polyline vertices and the recursive converting collector. The geometry tests
 * install hook functions that answer from global tables and record what they were asked, while the
 * polyline and collector tests install an object factory whose fake implementations play the
 * entities. Because these globals outlive a test, the fixtures reset them in SetUp and detach the
 * hooks or factory in TearDown. Ownership is checked through close counts, counts of live objects
 * and explicit deletes.
 */
#include "database/api/api_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_impl_interfaces.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/lists.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/typed_collections.h"
#include "geometry/circle_conic.h"
#include "tests/database/counting_factory.h"

namespace drafter {
namespace api_geometry_test {

// ---- A fake programming interface ------------------------------------------------------------------------

struct Recorded {
    // The type codes tell the two kinds of designator apart: a short for the world and a point for
    // a normal.
    std::int16_t fromCode;
    std::int16_t toCode;
    // Three doubles are copied whatever the code says, so the values are meaningful just for a
    // designator of point type.
    double fromValue[3];
    double toValue[3];
    int displacement;
};
std::vector<Recorded> g_translations;
// Any value other than kApiRtNormal makes FakeTranslate fail with that value.
int g_translateAnswer = kApiRtNormal;

// Records both designators and then shifts the point by 10, 20 and 30. The different shifts expose
// swapped axes, and since each coordinate reads only its own input, point and out may be the same
// array.
int FakeTranslate(const double* point, const TypedValueNode* from, const TypedValueNode* to, int displacement,
                  double* out) {
    Recorded r{from->item.code, to->item.code, {}, {}, displacement};
    std::memcpy(r.fromValue, from->item.value.point, sizeof r.fromValue);
    std::memcpy(r.toValue, to->item.value.point, sizeof r.toValue);
    g_translations.push_back(r);
    // The call has been recorded by now but out is still untouched, so a test can check that a
    // failure leaves the caller's point alone.
    if (g_translateAnswer != kApiRtNormal) return g_translateAnswer;
    out[0] = point[0] + 10.0;
    out[1] = point[1] + 20.0;
    out[2] = point[2] + 30.0;
    return kApiRtNormal;
}

struct Setting {
    std::string name;
    // Anything but kApiRtNormal makes the lookup of this setting fail with that value.
    int answer;
    // Copied to the result as it stands, so a test can offer a value under a type the caller does
    // not expect.
    std::int16_t type;
    double value[3];
};
std::vector<Setting> g_settings;
// The names asked for, in order and including failed lookups, so its size shows how far the caller
// went.
std::vector<std::string> g_asked;

// Answers from the first entry in g_settings with the given name; a name not in the table gives
// kApiRtError.
int FakeGetVariable(const char* name, TypedValueNode* out) {
    g_asked.emplace_back(name);
    for (const Setting& s : g_settings) {
        if (s.name != name) continue;
        if (s.answer != kApiRtNormal) return s.answer;
        out->item.code = s.type;
        // The three doubles are copied whatever the type code is. The test with a wrongly typed
        // origin depends on this to find its numbers in the node.
        std::memcpy(out->item.value.point, s.value, sizeof s.value);
        return kApiRtNormal;
    }
    return kApiRtError;
}

// Installs both fakes with empty tables and a normal answer, so a test sets up only what it wants
// to differ.
class ApiGeometryHooksTest : public testing::Test {
protected:
    void SetUp() override {
        g_translations.clear();
        g_settings.clear();
        g_asked.clear();
        g_translateAnswer = kApiRtNormal;
        ApiSetTranslatePointHook(&FakeTranslate);
        ApiSetGetVariableHook(&FakeGetVariable);
    }
    void TearDown() override {
        // The defaults test installs no hooks of its own and would find these fakes if it ran
        // later in the same process.
        ApiSetTranslatePointHook(nullptr);
        ApiSetGetVariableHook(nullptr);
    }
};

// Without hooks the conversion reports 0 and leaves the point alone, a variable lookup gives
// kApiRtError, and the UCS matrix falls back to the identity.
TEST(ApiGeometryDefaultsTest, WithoutTheProgrammingInterfaceEverythingFails) {
    Point3 p{1, 2, 3};
    const Vector3 normal{0, 0, 1};
    EXPECT_EQ(0, PointToNormalCoords(&p, &p, &normal, 0));
    EXPECT_EQ(1.0, p.x);
    TypedValueNode value{};
    EXPECT_EQ(kApiRtError, ApiGetVariable(kUcsOriginSetting, &value));
    Matrix44 m;
    // A value the identity does not have, so reading 0 afterwards proves that the failed call
    // reset the matrix.
    m.At(0, 3) = 5.0;
    EXPECT_EQ(0, CurrentUcsMatrix(&m));
    EXPECT_EQ(0.0, m.At(0, 3));
}

// Follows one point through both directions. The first call turns (1, 2, 3) into (11, 22, 33), and
// the second adds 20 to y again, giving 42.
TEST_F(ApiGeometryHooksTest, NormalCoordinatesPassWorldAndNormalDesignatorsBothWays) {
    const Vector3 normal{0, 1, 0};
    Point3 p{1, 2, 3};
    // The same point is input and output, which the function has to allow.
    ASSERT_EQ(1, PointToNormalCoords(&p, &p, &normal, 1));
    EXPECT_EQ(11.0, p.x);
    EXPECT_EQ(33.0, p.z);
    Point3 q{};
    ASSERT_EQ(1, PointFromNormalCoords(&p, &q, &normal, 0));
    EXPECT_EQ(22.0 + 20.0, q.y);
    ASSERT_EQ(2u, g_translations.size());
    // Going to normal coordinates, the source is the world short and the target carries the
    // normal, whose y of 1 is checked. The way back swaps the two designators.
    EXPECT_EQ(kApiTypeShort, g_translations[0].fromCode);
    EXPECT_EQ(kApiTypePoint, g_translations[0].toCode);
    EXPECT_EQ(1.0, g_translations[0].toValue[1]);
    EXPECT_EQ(1, g_translations[0].displacement);
    EXPECT_EQ(kApiTypePoint, g_translations[1].fromCode);
    EXPECT_EQ(kApiTypeShort, g_translations[1].toCode);
    EXPECT_EQ(0, g_translations[1].displacement);

    g_translateAnswer = kApiRtError;
    // Converted in place with a failing hook, so the 7 must survive.
    Point3 kept{7, 7, 7};
    EXPECT_EQ(0, PointToNormalCoords(&kept, &kept, &normal, 0));
    EXPECT_EQ(7.0, kept.x);
}

// The axes are those of the world turned a quarter about z. Crossing x (0, 1, 0) with y (-1, 0, 0)
// gives z (0, 0, 1), a value no setting supplies.
TEST_F(ApiGeometryHooksTest, UcsMatrixTakesOriginAndAxesAndCrossesThemForZ) {
    g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypePoint, {1, 2, 3}},
                  {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}},
                  {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {-1, 0, 0}}};
    Matrix44 m;
    ASSERT_EQ(1, CurrentUcsMatrix(&m));
    Point3 origin;
    Vector3 x;
    Vector3 y;
    Vector3 z;
    Matrix44GetAxes(&m, &origin, &x, &y, &z);
    EXPECT_EQ(3.0, origin.z);
    EXPECT_EQ(1.0, x.y);
    EXPECT_EQ(-1.0, y.x);
    EXPECT_EQ(0.0, z.x);
    EXPECT_EQ(0.0, z.y);
    EXPECT_EQ(1.0, z.z);
}

TEST_F(ApiGeometryHooksTest, UcsMatrixStopsAtTheFirstFailedLookupWithTheIdentity) {
    struct Case {
        const char* failing;
        // The number of lookups up to and including the failing one, which shows that the later
        // settings are not asked for.
        std::size_t asked;
    };
    const Case cases[] = {{kUcsOriginSetting, 1}, {kUcsXAxisSetting, 2}, {kUcsYAxisSetting, 3}};
    for (const Case& c : cases) {
        g_asked.clear();
        g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypePoint, {1, 2, 3}},
                      {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {1, 0, 0}},
                      {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}}};
        for (Setting& s : g_settings) {
            if (s.name == c.failing) s.answer = kApiRtError;
        }
        Matrix44 m;
        // Marks the matrix so that a failure must visibly overwrite it, even when the origin had
        // already been read successfully.
        m.At(0, 3) = 9.0;
        EXPECT_EQ(0, CurrentUcsMatrix(&m)) << c.failing;
        EXPECT_EQ(0.0, m.At(0, 3)) << c.failing;
        EXPECT_EQ(c.asked, g_asked.size()) << c.failing;
    }
}

// A wrong type code does not stop the calculation: the origin's x of 4 still arrives in the matrix
// and the function reports success.
TEST_F(ApiGeometryHooksTest, UcsSettingOfAnotherTypeIsLoggedAndUsed) {
    g_settings = {{kUcsOriginSetting, kApiRtNormal, kApiTypeShort, {4, 5, 6}},
                  {kUcsXAxisSetting, kApiRtNormal, kApiTypePoint, {1, 0, 0}},
                  {kUcsYAxisSetting, kApiRtNormal, kApiTypePoint, {0, 1, 0}}};
    Matrix44 m;
    // Keeps the logged message out of the test output; its text is not compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, CurrentUcsMatrix(&m));
    testing::internal::GetCapturedStderr();
    Point3 origin;
    Matrix44GetAxes(&m, &origin, nullptr, nullptr, nullptr);
    EXPECT_EQ(4.0, origin.x);
}

// ---- ListKeepFirst
// -----------------------------------------------------------------------------------------

TEST(ApiGeometryListTest, KeepFirstCutsTheTail) {
    // Three items are listed each time: keeping 5 or 3 changes nothing, keeping 1 leaves item 0,
    // and keeping 0 empties the list.
    struct Case {
        std::uint32_t keep;
        std::vector<int> left;
    };
    const Case cases[] = {{5, {0, 1, 2}}, {3, {0, 1, 2}}, {1, {0}}, {0, {}}};
    for (const Case& c : cases) {
        LinkedList list;
        for (int i = 0; i < 3; ++i) list.Append(new IntValue(i));
        ListKeepFirst(&list, c.keep, 1);  // deleting: the sanitizer sees any leak or double free
        std::vector<int> left;
        for (ListIter it(&list, 1); it.Valid(); it.Next())
            left.push_back(static_cast<IntValue*>(it.Value())->Get());
        EXPECT_EQ(c.left, left) << c.keep;
        // The kept items were not deleted by the call, so the test frees them itself.
        for (ListIter it(&list, 1); it.Valid(); it.Next()) delete it.Value();
    }
    // Without the delete flag the removed items stay the caller's.
    LinkedList list;
    // These items live on the stack, so a cut that deleted them in spite of the flag 0 would be an
    // invalid delete.
    IntValue kept(1);
    IntValue removed(2);
    list.Append(&kept);
    list.Append(&removed);
    ListKeepFirst(&list, 1, 0);
    EXPECT_EQ(1u, list.Count());
    EXPECT_EQ(2, removed.Get());
}

// ---- Bulge segments --------------------------------------------------------------------------------------

// The system of normal (0, 0, 1) is the world; that of (0, 0, -1) is the world turned half about y, a
// proper rotation whose arcs turn the other way round when seen from +z.
Point3 FromNormalSystem(const Point3& p, double normalZ) {
    return normalZ > 0.0 ? p : Point3{-p.x, p.y, -p.z};
}

// A geometrically true conversion for the arc test, replacing the plain shift. It reads the
// normal's z from the source designator alone, so it is right only for conversions out of a
// normal's system.
int RotatingTranslate(const double* point, const TypedValueNode* from, const TypedValueNode*, int,
                      double* out) {
    const Point3 r = FromNormalSystem(Point3{point[0], point[1], point[2]}, from->item.value.point[2]);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
    return kApiRtNormal;
}

// The label and row number are needed in the message because many cases share these three checks.
void ExpectNear(const Point3& want, const Point3& got, const char* what, int row) {
    EXPECT_NEAR(want.x, got.x, 1e-9) << what << " row " << row;
    EXPECT_NEAR(want.y, got.y, 1e-9) << what << " row " << row;
    EXPECT_NEAR(want.z, got.z, 1e-9) << what << " row " << row;
}

// Each arc is pinned down by its radius, both end points and the side it passes on, since two
// points and a radius alone still fit more than one arc.
TEST_F(ApiGeometryHooksTest, BulgeSegmentArcRunsFromFirstToSecondPointOnTheBulgeSide) {
    // Replaces the hook that SetUp installed, for this test only; TearDown removes whichever one
    // is set.
    ApiSetTranslatePointHook(&RotatingTranslate);
    // A bulge is the tangent of a quarter of the arc's included angle, so a quarter circle has
    // about 0.414 and a half circle has 1. Its sign gives the turning direction.
    const double quarter = std::tan(QuarterTurn / 4.0);
    // About 0.707. The unit quarter arc from (1, 0) to (0, 1) about the origin has its middle at
    // (h, h); with the opposite bulge the centre is (1, 1) and the middle (1 - h, 1 - h).
    const double h = std::sqrt(0.5);
    struct Case {
        Point3 p, q;
        double bulge;
        double normalZ;
        double radius;
        Point3 middle;  // the arc's middle point, in the normal's system
    };
    // In the last row the chord is 2 and the bulge 3, so the arc rises 3 times the half chord, to
    // y = -3. Its radius is 2 * (1 + 9) / (4 * 3) = 5/3, and it spans about 286 degrees.
    const Case cases[] = {
        {{0, 0, 5}, {2, 0, 5}, 1.0, 1.0, 1.0, {1, -1, 5}},  // counter-clockwise half circle
        {{0, 0, 5}, {2, 0, 5}, -1.0, 1.0, 1.0, {1, 1, 5}},  // clockwise half circle
        {{0, 0, 5}, {2, 0, 5}, 1.0, -1.0, 1.0, {1, -1, 5}},
        {{0, 0, 5}, {2, 0, 5}, -1.0, -1.0, 1.0, {1, 1, 5}},
        {{1, 0, 0}, {0, 1, 0}, quarter, 1.0, 1.0, {h, h, 0}},
        {{1, 0, 0}, {0, 1, 0}, -quarter, 1.0, 1.0, {1 - h, 1 - h, 0}},
        {{1, 0, 2}, {0, 1, 2}, quarter, -1.0, 1.0, {h, h, 2}},
        {{0, 0, 0}, {2, 0, 0}, 3.0, 1.0, 5.0 / 3.0, {1, -3, 0}},  // more than a half circle
    };
    int row = 0;
    for (const Case& c : cases) {
        const Vector3 normal{0, 0, c.normalZ};
        Arc3 arc;
        // Success is 0 here, unlike the point conversions above, which return 1 for success and 0
        // for failure.
        ASSERT_EQ(0, BulgeSegmentToArc(c.p.x, c.p.y, c.p.z, c.q.x, c.q.y, c.q.z, c.bulge, &normal, &arc))
            << row;
        EXPECT_NEAR(c.radius, Arc3GetRad(arc), 1e-9) << row;
        // The arc comes back in world coordinates, so the expected points are taken out of the
        // normal's system before comparing.
        ExpectNear(FromNormalSystem(c.p, c.normalZ), Arc3StartPoint(arc), "start", row);
        ExpectNear(FromNormalSystem(c.q, c.normalZ), Arc3EndPoint(arc), "end", row);
        const Point3 middle = FromNormalSystem(c.middle, c.normalZ);
        const Point3 centre = Arc3GetCentre(arc);
        // The point across the circle from the middle. In the first row the centre is (1, 0, 5)
        // and the middle (1, -1, 5), so this is (1, 1, 5); finding it on the arc would mean the
        // complementary arc was built.
        const Point3 opposite = centre + (centre - middle);
        EXPECT_TRUE(Arc3Contains(arc, middle, 1e-9)) << row;
        EXPECT_FALSE(Arc3Contains(arc, opposite, 1e-9)) << row;
        ++row;
    }
}

TEST_F(ApiGeometryHooksTest, BulgeSegmentWithoutAnArcFailsAndLeavesTheOutArc) {
    const Vector3 normal{0, 0, 1};
    Arc3 arc;
    // A marker radius. It is checked once after all three failing calls, so none of them may write
    // to the arc.
    arc.circle.radius = 7.0;
    EXPECT_EQ(kApiRtError, BulgeSegmentToArc(0, 0, 0, 2, 0, 0, 0.0, &normal, &arc));  // a straight segment
    EXPECT_EQ(kApiRtError, BulgeSegmentToArc(1, 1, 0, 1, 1, 0, 1.0, &normal, &arc));  // coincident points
    // Makes the hook fail for a segment that is otherwise a valid half circle, so the error can
    // come only from the translation.
    g_translateAnswer = kApiRtError;
    EXPECT_EQ(kApiRtError, BulgeSegmentToArc(0, 0, 0, 2, 0, 0, 1.0, &normal, &arc));
    EXPECT_EQ(7.0, arc.circle.radius);
}

// ---- Polyline vertex arrays ------------------------------------------------------------------------------

class FakeVertexImpl : public VertexImplInterface {
public:
    using VertexImplInterface::VertexImplInterface;
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    Point3* VertexGetPosition(Point3* out) override { return *out = position, out; }
    double Vertex2dGetBulge() override { return bulge; }
    // Counts the call and reports success, so the tests can tell which vertices were closed and
    // how often.
    int Close() override { return ++closes, 0; }
    Point3 position;
    double bulge = 0.0;
    int closes = 0;
};

// The polyline's vertices; vertex i has id 100 + i.
std::vector<ApiObject*> g_vertices;
bool g_noIterator = false;
// Opening the vertex with this id fails with status 3; the null id set by SetUp lets all of them
// open.
ObjectId g_failingId = kNullObjectId;
// Every id the polyline was asked to open, including one whose opening then failed.
std::vector<ObjectId> g_opened;

// Walks g_vertices by position. Advancing by id and advancing by object move the same position, so
// a caller may use either form but should not call both for one step.
class FakeVertexWalk : public SubEntityIteratorImpl {
public:
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    int Done() override { return position >= g_vertices.size(); }
    ObjectId* NextId(ObjectId* out, int, int) override { return ++position, CurrentId(out); }
    ApiObject* NextObject(int) override { return ++position, CurrentObject(); }
    ApiObject* CurrentObject() override { return Done() ? nullptr : g_vertices[position]; }
    // The id is calculated without an end check, so past the last vertex it still gives a number;
    // callers need Done to know when to stop.
    ObjectId* CurrentId(ObjectId* out) override { return *out = static_cast<ObjectId>(100 + position), out; }
    std::size_t position = 0;
};

class FakePolylineImpl : public Polyline2dImplInterface {
public:
    using Polyline2dImplInterface::Polyline2dImplInterface;
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    // Maps an id back to its vertex by subtracting 100, so 101 opens the second one. There is no
    // range check, and on the scripted failure the out pointer is left as it was.
    int Polyline2dOpenVertex(ApiObject** out, ObjectId id, int, int) override {
        g_opened.push_back(id);
        if (id == g_failingId) return 3;
        *out = g_vertices[static_cast<std::size_t>(id - 100)];
        return 0;
    }
    // Each call makes a new walk from the first vertex, owned by the holder that is returned. Null
    // represents a polyline that cannot be walked.
    ApiDbObjectHolder* Polyline2dNewVertexIterator() override {
        if (g_noIterator) return nullptr;
        auto* holder = new ApiDbObjectHolder();
        holder->SetOwned(new FakeVertexWalk());
        return holder;
    }
};

// Makes fakes for the polyline and its 2D vertices; other classes get no implementation.
class PolylineFactory : public CountingFactory {
public:
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        if (cls == ApiClass::kPolyline2d) return new FakePolylineImpl(object);
        if (cls == ApiClass::kVertex2d) return new FakeVertexImpl(object);
        return nullptr;
    }
};

class ApiGeometryPolylineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        CurveClassRegister();
        previous_ = ObjectFactoryInstall(&factory_);
        g_vertices.clear();
        g_opened.clear();
        g_noIterator = false;
        g_failingId = kNullObjectId;
    }
    void TearDown() override {
        // The main test empties this list after each row, so what remains here are vertices left
        // behind by an assertion that ended a test early.
        for (ApiObject* v : g_vertices) delete v;
        g_vertices.clear();
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // Adds a vertex at the end of the polyline and returns its implementation for later checks.
    // The cast relies on PolylineFactory having made it, and the vertex owns it, so the pointer is
    // dead once the vertex is deleted.
    FakeVertexImpl* AddVertex(Point3 position, double bulge) {
        auto* vertex = new ApiVertex2d();
        auto* impl = static_cast<FakeVertexImpl*>(ObjectImpl(vertex));
        impl->position = position;
        impl->bulge = bulge;
        g_vertices.push_back(vertex);
        return impl;
    }
    PolylineFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

// The same vertices must give the same arrays by either route. In the failing row vertex 100 is
// collected and 101 answers 3, so one vertex is returned with status 3 and vertex 102 is not
// tried.
TEST_F(ApiGeometryPolylineTest, VerticesAreWalkedByIdInADatabaseAndByObjectOutside) {
    struct Case {
        int vertices;
        bool inDatabase;
        ObjectId failingId;
        int status;
        int collected;
    };
    const Case cases[] = {
        {3, false, kNullObjectId, 0, 3}, {3, true, kNullObjectId, 0, 3}, {3, true, 101, 3, 1},
        {0, false, kNullObjectId, 0, 0}, {0, true, kNullObjectId, 0, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        std::vector<FakeVertexImpl*> impls;
        // Vertex i gets y = 2i and bulge i / 2, so a lost or reordered vertex shows in the
        // comparison.
        for (int i = 0; i < c.vertices; ++i)
            impls.push_back(AddVertex(Point3{1.0 * i, 2.0 * i, 3.0}, 0.5 * i));
        g_failingId = c.failingId;
        g_opened.clear();
        HandleTable table;
        HandleTableInit(&table, nullptr);
        auto* polyline = new ApiPolyline2d();
        if (c.inDatabase) {
            HandleNode* node = nullptr;
            ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table, Handle64{0x2A, 0}, &node));
            // Having a handle node is what makes the polyline count as being in a database;
            // without one its vertices are taken as objects.
            ObjectImpl(polyline)->SetNode(node);
        }
        Point3Array points;
        DoubleArray bulges;
        EXPECT_EQ(c.status, PolylineVertexArrays(polyline, &points, &bulges)) << row;
        ASSERT_EQ(c.collected, points.Count()) << row;
        ASSERT_EQ(c.collected, bulges.Count()) << row;
        for (int i = 0; i < c.collected; ++i) {
            EXPECT_EQ(2.0 * i, points.Get(i).y) << row;
            EXPECT_EQ(0.5 * i, bulges.Get(i)) << row;
        }
        // Each vertex opened by id is closed again; vertex objects met outside a database are not.
        const std::size_t opened =
            c.inDatabase ? static_cast<std::size_t>(c.collected + (c.status ? 1 : 0)) : 0;
        EXPECT_EQ(opened, g_opened.size()) << row;
        // The vertex that failed to open must not be closed, so just the collected ones are
        // expected to have a close count of 1.
        for (int i = 0; i < c.vertices; ++i)
            EXPECT_EQ(c.inDatabase && i < c.collected ? 1 : 0, impls[i]->closes) << row;
        // The node came from the table, so the polyline lets go of it before either of them is
        // taken down.
        ObjectImpl(polyline)->SetNode(nullptr);
        delete polyline;
        HandleTableDestroy(&table);
        // Emptied for every row, so that the next row's first vertex has id 100 again.
        for (ApiObject* v : g_vertices) delete v;
        g_vertices.clear();
        ++row;
    }
}

TEST_F(ApiGeometryPolylineTest, PolylineWithoutAVertexIteratorFails) {
    g_noIterator = true;
    auto* polyline = new ApiPolyline2d();
    Point3Array points;
    DoubleArray bulges;
    EXPECT_EQ(kApiRtError, PolylineVertexArrays(polyline, &points, &bulges));
    EXPECT_EQ(0, points.Count());
    delete polyline;
}

// ---- Converting collector --------------------------------------------------------------------------------

// What a fake entity does: its convert status (0 makes a Converted carrying its name), its explode status,
// and the pieces its explode appends (an empty name stands for a piece that is not an entity).
struct Script {
    // The defaults and the implicit conversion let the tables write a converting entity as just
    // {"b1"} and nest pieces to any depth.
    Script(const char* n = "", int c = kStatusOk, int e = kStatusOk, std::vector<Script> p = {})
        : name(n), convert(c), explode(e), pieces(std::move(p)) {}
    std::string name;
    int convert;
    int explode;
    std::vector<Script> pieces;
};

// The result of a successful conversion. It carries the entity's name, so a list can be checked
// for content and order, and counts its live objects, so a leak or an extra delete shows.
class Converted : public ObjectBase {
public:
    explicit Converted(std::string n) : name(std::move(n)) { ++live; }
    ~Converted() override { --live; }
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    std::string name;
    static inline int live = 0;
};

std::vector<std::string> g_converts;  // the entities asked to convert, in order

// Plays an entity by following its script. The script is set after construction, so an entity not
// made through NewScriptedEntity has the default one, with an empty name and success for both
// steps.
class ScriptedEntityImpl : public EntityImplInterface {
public:
    explicit ScriptedEntityImpl(ApiObject* object) : EntityImplInterface(object) { ++live; }
    ~ScriptedEntityImpl() override { --live; }
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    int Convert(int kind, ObjectBase** out) override {
        // Recorded before the kind and status are examined, so failed attempts appear in
        // g_converts as well.
        g_converts.push_back(script.name);
        *out = nullptr;
        if (kind != 7) return kStatusFailed;  // the tests ask for kind 7
        if (script.convert == kStatusOk) *out = new Converted(script.name);
        return script.convert;
    }
    int Explode(LinkedList* pieces) override;
    Script script;
    static inline int live = 0;
};

class ScriptedEntityFactory : public CountingFactory {
public:
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        return cls == ApiClass::kEntity ? new ScriptedEntityImpl(object) : nullptr;
    }
};

// Makes an entity that follows a copy of the script. It needs ScriptedEntityFactory to be
// installed, because the cast assumes its implementation, and the caller owns the result.
ApiEntity* NewScriptedEntity(const Script& script) {
    auto* entity = new ApiEntity();
    static_cast<ScriptedEntityImpl*>(ObjectImpl(entity))->script = script;
    return entity;
}

// Appends new pieces on every call and leaves them to the caller. The status is returned after the
// pieces are made, so even a failing explosion hands over objects that have to be deleted.
int ScriptedEntityImpl::Explode(LinkedList* pieces) {
    for (const Script& piece : script.pieces) {
        if (piece.name.empty())
            pieces->Append(new IntValue(0));
        else
            pieces->Append(NewScriptedEntity(piece));
    }
    return script.explode;
}

// Starts the services because the collector tests look up the collection factory in the registry,
// and sets the live counts to zero so that each test judges its own objects.
class ApiGeometryCollectorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ApiObjectClassesRegister();
        previous_ = ObjectFactoryInstall(&factory_);
        g_converts.clear();
        Converted::live = 0;
        ScriptedEntityImpl::live = 0;
    }
    void TearDown() override {
        ObjectFactoryInstall(previous_);
        // The services stop before the registry, the reverse of the order in SetUp.
        ServicesShutdown();
        RegistryShutdown();
    }
    // The names of the converted forms in the list, in order.
    static std::vector<std::string> Names(LinkedList* list) {
        // The cast is unchecked, so the list may hold nothing but Converted objects.
        std::vector<std::string> names;
        for (ListIter it(list, 1); it.Valid(); it.Next())
            names.push_back(static_cast<Converted*>(it.Value())->name);
        return names;
    }
    ScriptedEntityFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

TEST_F(ApiGeometryCollectorTest, CollectionFactoryGivesANewEmptyListForEveryAsk) {
    ServiceEntry* entry = ServiceEntryFind(kCollectionDirectoryName, kLinkedListEntryName);
    ASSERT_NE(nullptr, entry);
    // Despite the method's name, each ask must give a separate list, which the caller then
    // deletes.
    ObjectBase* first = entry->SharedObject();
    ObjectBase* second = entry->SharedObject();
    ASSERT_NE(nullptr, KindCast<LinkedList>(first));
    EXPECT_NE(first, second);
    EXPECT_EQ(0u, static_cast<LinkedList*>(first)->Count());
    delete first;
    delete second;
}

// An entity is asked to convert first and is exploded only when it answers kStatusMustExplode; its
// pieces then go through the same steps. Any other failure ends the whole walk and removes what it
// had collected.
TEST_F(ApiGeometryCollectorTest, ConvertsOrExplodesRecursivelyAndCutsTheListBackOnFailure) {
    const Script ok{"a"};
    const Script nonEntity{""};
    // b explodes into two pieces that convert; c's convert fails with 42; e's explode fails with 2.
    const Script b{"b", kStatusMustExplode, kStatusOk, {{"b1"}, {"b2"}}};
    const Script c{"c", 42};
    // Its piece e1 is created although the explosion fails, so the collector has to delete it
    // without converting it; e1 is absent from the expected conversions.
    const Script e{"e", kStatusMustExplode, 2, {{"e1"}}};
    struct Case {
        const char* what;
        Script top;
        int status;
        std::vector<std::string> collected;  // after the item the list held on entry
        // The exact order of conversion attempts, which shows where a walk stopped: after c fails
        // with 42, d is not asked.
        std::vector<std::string> converts;
    };
    // In the midway failure, a, b1 and b2 are already in the list when c answers 42, and all three
    // are removed again. In the nested one, the a converted by the outer walk goes along with the
    // a from f.
    const Case cases[] = {
        {"converts at once", ok, kStatusOk, {"a"}, {"a"}},
        {"a convert failure is returned", c, 42, {}, {"c"}},
        {"an explode failure is returned", e, 2, {}, {"e"}},
        {"pieces are collected in order, non-entities skipped",
         Script{"top", kStatusMustExplode, kStatusOk, {ok, nonEntity, b, {"d"}}},
         kStatusOk,
         {"a", "b1", "b2", "d"},
         {"top", "a", "b", "b1", "b2", "d"}},
        {"a recursion failing midway cuts back what the walk collected",
         Script{"top", kStatusMustExplode, kStatusOk, {ok, nonEntity, b, c, {"d"}}},
         42,
         {},
         {"top", "a", "b", "b1", "b2", "c"}},
        {"a nested explode failure cuts back the outer walk too",
         Script{
             "top", kStatusMustExplode, kStatusOk, {ok, Script{"f", kStatusMustExplode, kStatusOk, {ok, e}}}},
         2,
         {},
         {"top", "a", "f", "a", "e"}},
    };
    for (const Case& cs : cases) {
        g_converts.clear();
        LinkedList list;
        // Represents what the caller had in the list beforehand; cutting back must stop at this
        // item.
        list.Append(new Converted("kept"));
        ApiEntity* top = NewScriptedEntity(cs.top);
        EXPECT_EQ(cs.status, EntityCollectConverted(top, 7, &list)) << cs.what;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), cs.collected.begin(), cs.collected.end());
        EXPECT_EQ(expected, Names(&list)) << cs.what;
        EXPECT_EQ(cs.converts, g_converts) << cs.what;
        // Cut items and every exploded piece are deleted: only the list's items and the top entity live.
        EXPECT_EQ(static_cast<int>(expected.size()), Converted::live) << cs.what;
        // The entity passed in stays the caller's, so it must be the one implementation still
        // alive.
        EXPECT_EQ(1, ScriptedEntityImpl::live) << cs.what;
        delete top;
        // Deletes the remaining results, so the live count is back to zero before the next case.
        ListKeepFirst(&list, 0, 1);
    }
}

// Takes the linked-list entry out of the directory and expects the collector to explode and
// convert just as before.
TEST_F(ApiGeometryCollectorTest, WorksWithoutTheCollectionFactory) {
    ServiceDirectory* directory = ServiceDirectoryFind(kCollectionDirectoryName);
    ASSERT_NE(nullptr, directory);
    ASSERT_NE(nullptr, directory->FindText(kLinkedListEntryName));
    directory->RemoveText(kLinkedListEntryName);  // the directory owns the entry and deletes it
    // Confirms that the lookup now fails, so the success below cannot come from the registered
    // factory.
    ASSERT_EQ(nullptr, ServiceEntryFind(kCollectionDirectoryName, kLinkedListEntryName));
    LinkedList list;
    ApiEntity* top = NewScriptedEntity(Script{"top", kStatusMustExplode, kStatusOk, {{"a"}}});
    EXPECT_EQ(kStatusOk, EntityCollectConverted(top, 7, &list));
    EXPECT_EQ(std::vector<std::string>{"a"}, Names(&list));
    delete top;
    ListKeepFirst(&list, 0, 1);
}

}  // namespace api_geometry_test
}  // namespace drafter
