// Tests of the capture device: geometry calls against the entities they make (kinds, counts, values and
// finishing), the box clipping of unbounded lines, the install on a context and the block-record target.
#include "display/graphics/capture_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/entity/entity_impl.h"
#include "display/graphics/graphics_data.h"
#include "display/viewport_chain.h"
#include "entities/face.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/quad.h"
#include "entities/text.h"
#include "entities/vertex.h"
#include "foundation/text_string.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "editing/legacy_tables.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace capture_device_test {

// An absolute tolerance per coordinate. The coordinates compared here stay within about a hundred
// units, so rounding in double arithmetic lies far below it.
constexpr double kEps = 1e-9;

// Compares axis by axis, so a failure names the coordinate that differs. The checks do not stop
// the test, and the remaining axes are still reported.
void ExpectPoint(const Point3& expected, const Point3& actual) {
    EXPECT_NEAR(expected.x, actual.x, kEps);
    EXPECT_NEAR(expected.y, actual.y, kEps);
    EXPECT_NEAR(expected.z, actual.z, kEps);
}

// Keeps what the device hands over; deletes it at the end.
class KeepingTarget : public CaptureTarget {
public:
    // The target owns what was appended, so entities still held when it goes are deleted here.
    ~KeepingTarget() override { Clear(); }
    // Takes ownership of the raw pointer: the entity must be one that delete can release, and
    // nobody else may delete it. Entities are kept in order of arrival, which the tests rely on
    // when they index the vector.
    int Append(ApiEntity* entity) override {
        entities.push_back(entity);
        return 0;
    }
    // Has to run between two drawing calls of a test, because the checks count from index 0. Any
    // entity, line or implementation pointer taken from the target earlier dangles afterwards.
    void Clear() {
        for (ApiEntity* e : entities) delete e;
        entities.clear();
    }
    // Gives the class names in order of arrival, so one comparison with an expected list checks
    // the kinds, their number and their order together.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (ApiEntity* e : entities) out.push_back(e->ClassDesc()->Name()->Text());
        return out;
    }
    std::vector<ApiEntity*> entities;
};

// The sub-entities a 3-D polyline or a polygon mesh holds before it is in a database.
std::vector<Point3> PendingPositions(ApiEntity* owner) {
    // Stays empty when the owner is not a complex entity, so a wrong entity kind shows up as a
    // wrong vertex count in the caller instead of a crash.
    std::vector<Point3> out;
    auto* complex = dynamic_cast<EntityComplexImpl*>(ObjectImpl(owner));
    if (!complex) return out;
    // Follows the list through the implementation objects, since the link to the next sub-entity
    // is kept there. The null link of the last one ends the walk.
    for (ApiObject* object = complex->EntityList()->PendingHead(); object;
         object = EntityImplOf(ObjectImpl(object))->LocalNext()) {
        Point3 p;
        // The result of EntityVertexOf is used without a check, so this helper may be given only
        // owners whose pending sub-entities are all vertices.
        EntityVertexOf(ObjectImpl(object))->VertexGetPosition(&p);
        out.push_back(p);
    }
    return out;
}

// The drawing extents the clipping of unbounded lines reads.
Point3 g_extentsLow{0, 0, 0};
// Together with the low corner this forms the box that TestSpaceBounds reports. A test may change
// both; SetUp puts them back, because globals outlive the fixture object.
Point3 g_extentsHigh{10, 10, 10};
void TestSpaceBounds(int, SpaceBounds* out) {
    *out = SpaceBounds{};
    // The space number is ignored, so every space reports the same extents. The other fields keep
    // their default values.
    out->extentsMin = g_extentsLow;
    out->extentsMax = g_extentsHigh;
}

// Sets up a drawing with a layer, a second linetype and fixed extents, and a device that draws
// with attributes_ into target_. Tests change the attributes, call the device and look at the
// entities collected. Since those accumulate, a test clears the target before its next call.
class CaptureDeviceTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        // Layer and linetype names are looked up in the legacy tables of the bound drawing.
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        layer_ = Add<ApiLayerRecord>(kRecordKindLayer, "PARTS");
        dashed_ = Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED");
        ASSERT_EQ(kStatusOk, TableIndexOfId(&dashedIndex_, dashed_, kLegacyKindLinetype));
        // Linetype 0 gets its own treatment from the device. If DASHED had index 0, the cases
        // meant for another linetype would silently repeat those for linetype 0.
        ASSERT_GT(dashedIndex_, 0);
        linetypeZero_ = IdAt(kRecordKindLinetype, 0);
        // Layer PARTS and colour 5 are what ExpectFinished looks for by default, so a test that
        // changes either must not rely on those defaults.
        attributes_.SetLayerId(layer_);
        attributes_.SetColour(5);
        ViewGeometryServices services;
        services.spaceBounds = &TestSpaceBounds;
        // The call installs the new services and returns the ones before, which TearDown needs to
        // put back. Without that, later tests in the same program would go on reading the extents
        // from here.
        savedServices_ = ViewGeometryServicesSet(services);
        g_extentsLow = Point3{0, 0, 0};
        g_extentsHigh = Point3{10, 10, 10};
    }
    void TearDown() override {
        // The entities are deleted while the drawing they refer to still exists. Left to the
        // destructor of target_, this would happen only after the base class has taken its world
        // down. The steps below then undo SetUp in reverse order.
        target_.Clear();
        ViewGeometryServicesSet(savedServices_);
        LegacyDatabaseForget();
        LegacyTablesRemove();
        LegacyTableWorld::TearDown();
    }
    // Every entity: the attributes' colour and layer, scale 1, and the linetype given.
    void ExpectFinished(ObjectId linetype, std::int16_t colour = 5) {
        // With no entities the loop checks nothing and passes, so callers first check how many
        // entities there are.
        for (ApiEntity* e : target_.entities) {
            SCOPED_TRACE(e->ClassDesc()->Name());
            EXPECT_EQ(colour, ApiEntityGetColorIndex(e));
            // One variable serves both getters, because each returned pointer is read at once,
            // before the next call can overwrite the id.
            ObjectId id = kNullObjectId;
            EXPECT_EQ(layer_, *ApiEntityGetLayerId(e, &id));
            EXPECT_EQ(linetype, *ApiEntityGetLinetypeId(e, &id));
            EXPECT_EQ(1.0, ApiEntityGetLinetypeScale(e));
        }
    }

    CaptureAttributes attributes_;
    KeepingTarget target_;
    // The device takes the addresses of attributes_ and target_, so it is declared after them: it
    // is built last and destroyed first. Its context is null because these tests call its geometry
    // methods directly; installing on a context is tested with a separate device.
    CaptureDevice device_{nullptr, &attributes_, &target_};
    ObjectId layer_ = kNullObjectId;
    ObjectId dashed_ = kNullObjectId;
    ObjectId linetypeZero_ = kNullObjectId;
    int dashedIndex_ = 0;
    ViewGeometryServices savedServices_;
};

// The first corner is not repeated at the end. Drawn as a polyline the four points therefore give
// three segments, while a polygon outline has to add the fourth, from the last corner back to the
// first.
const Point3 kSquare[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
// Lies in the plane z = 2, not at 0, so a solid that lost its elevation would fail the corner
// checks.
const Point3 kTriangle[3] = {{1, 1, 2}, {5, 1, 2}, {1, 4, 2}};

// Runs through one table of drawing calls and compares the kinds of entities made, then their
// colour, layer and linetype. Positions are left to the tests further down.
TEST_F(CaptureDeviceTest, CallsMakeTheirEntityKinds) {
    struct Case {
        const char* name;
        // Works as a switch: 0 selects linetype 0, and any other value is replaced by the index of
        // DASHED, which is known only at run time.
        int linetype;
        // In the polygon cases 1 gives filled triangles and 2 gives the outline.
        int fillType;
        std::function<void(CaptureDevice&)> call;
        std::vector<std::string> kinds;
        bool linetypeZero = false;  // made with linetype 0 whatever the attributes say
    };
    // The fourth point (3, 2) is a notch in the upper edge. A simple polygon of n points splits
    // into n - 2 triangles, so three solids are expected for these five points.
    const Point3 concave[5] = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {3, 2, 0}, {0, 6, 0}};
    // Two rows of three points, stored row by row: the point in row r and column c has index 3r +
    // c.
    const Point3 grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    const Point3 collinear[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    const std::string line = "ApiLine", solid = "ApiQuadrangle", poly = "ApiPolyline3d";
    const Vector3 z{0, 0, 1};
    // The counts follow from the points. For the square, a polyline with DASHED gives 4 - 1 = 3
    // lines and the closed outline gives 4. With linetype 0 the outline is one polyline plus a
    // second one for the closing segment. A sector adds two radii to its arc, a chord segment adds
    // one line.
    const std::vector<Case> cases = {
        {"polyline, linetype 0: one 3-D polyline", 0, 1, [](CaptureDevice& d) { d.Polyline(4, kSquare); }, {poly}},
        {"polyline, other linetype: n - 1 lines", 1, 1, [](CaptureDevice& d) { d.Polyline(4, kSquare); },
         {line, line, line}},
        {"polyline of one point, other linetype: nothing", 1, 1, [](CaptureDevice& d) { d.Polyline(1, kSquare); },
         {}},
        {"polyline of one point, linetype 0: nothing", 0, 1, [](CaptureDevice& d) { d.Polyline(1, kSquare); }, {}},
        {"polygon of three points: one solid", 0, 1, [](CaptureDevice& d) { d.Polygon(3, kTriangle); }, {solid}},
        {"square polygon: two triangles of linetype 0", 1, 1, [](CaptureDevice& d) { d.Polygon(4, kSquare); },
         {solid, solid}, true},
        {"concave polygon: three triangles", 0, 1, [&](CaptureDevice& d) { d.Polygon(5, concave); },
         {solid, solid, solid}},
        {"polygon outline, linetype 0: the polyline and its closing one", 0, 2,
         [](CaptureDevice& d) { d.Polygon(4, kSquare); }, {poly, poly}},
        {"polygon outline, other linetype: four lines", 1, 2, [](CaptureDevice& d) { d.Polygon(4, kSquare); },
         {line, line, line, line}},
        {"circle", 0, 1, [&](CaptureDevice& d) { d.Circle(Point3{1, 2, 3}, 2.0, z); }, {"ApiCircle"}},
        {"circle through three points", 0, 1,
         [](CaptureDevice& d) { d.CircleThrough3(kSquare[0], kSquare[1], kSquare[2]); }, {"ApiCircle"}},
        {"circle through collinear points: nothing", 0, 1,
         [&](CaptureDevice& d) { d.CircleThrough3(collinear[0], collinear[1], collinear[2]); }, {}},
        {"plain arc", 0, 1, [&](CaptureDevice& d) { d.Arc(Point3{}, 1.0, z, Vector3{1, 0, 0}, 1.0, 0); },
         {"ApiArc"}},
        {"sector: arc and two radii", 0, 1,
         [&](CaptureDevice& d) { d.Arc(Point3{}, 1.0, z, Vector3{1, 0, 0}, 1.0, kArcTypeSector); },
         {"ApiArc", line, line}},
        {"chord segment: arc and chord", 0, 1,
         [&](CaptureDevice& d) { d.Arc(Point3{}, 1.0, z, Vector3{1, 0, 0}, 1.0, kArcTypeChord); },
         {"ApiArc", line}},
        {"arc through three points, sector", 0, 1,
         [](CaptureDevice& d) { d.ArcThrough3(kSquare[0], kSquare[1], kSquare[2], kArcTypeSector); },
         {"ApiArc", line, line}},
        {"arc through collinear points: nothing", 1, 1,
         [&](CaptureDevice& d) { d.ArcThrough3(collinear[0], collinear[1], collinear[2], kArcTypeChord); }, {}},
        {"mesh without data: one polygon mesh of linetype 0", 1, 1,
         [&](CaptureDevice& d) { d.Mesh(2, 3, grid, nullptr, nullptr, nullptr); }, {"ApiPolygonMesh"}, true},
        {"text", 0, 1, [&](CaptureDevice& d) { d.Text(Point3{}, z, Vector3{1, 0, 0}, 1, 1, 0, "A"); }, {"ApiText"}},
        {"extents box: nothing", 0, 1, [](CaptureDevice& d) { d.ExtentsBox(kSquare[0], kSquare[2]); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attributes_.SetLinetypeIndex(static_cast<std::int16_t>(c.linetype == 0 ? 0 : dashedIndex_));
        attributes_.SetFillType(c.fillType);
        c.call(device_);
        // Comparing whole lists also covers the cases that must make nothing. It comes before
        // ExpectFinished, which would accept an empty target.
        EXPECT_EQ(c.kinds, target_.Kinds());
        // The expected linetype is that of index 0 either because the case asked for it or because
        // the call ignores the attributes' linetype, as filled triangles and meshes do.
        ExpectFinished(c.linetype == 0 || c.linetypeZero ? linetypeZero_ : dashed_);
        target_.Clear();
    }
}

TEST_F(CaptureDeviceTest, PolylinesKeepTheirPointsAsVerticesOrLines) {
    // The linetype index has not been set yet, and the single entity expected shows that fresh
    // attributes act like linetype 0.
    device_.Polyline(4, kSquare);
    ASSERT_EQ(1u, target_.entities.size());
    const std::vector<Point3> vertices = PendingPositions(target_.entities[0]);
    ASSERT_EQ(4u, vertices.size());
    for (int i = 0; i < 4; ++i) ExpectPoint(kSquare[i], vertices[static_cast<std::size_t>(i)]);
    target_.Clear();

    attributes_.SetLinetypeIndex(static_cast<std::int16_t>(dashedIndex_));
    // Three points give two lines, and line i runs from point i to point i + 1. Each inner point
    // is thus the end of one line and the start of the next.
    device_.Polyline(3, kSquare);
    ASSERT_EQ(2u, target_.entities.size());
    for (int i = 0; i < 2; ++i) {
        auto* line = static_cast<ApiLine*>(target_.entities[static_cast<std::size_t>(i)]);
        Point3 a, b;
        ExpectPoint(kSquare[i], *ApiLineGetStart(line, &a));
        ExpectPoint(kSquare[i + 1], *ApiLineGetEnd(line, &b));
    }
    ExpectFinished(dashed_);
}

// The corners of a solid back in world coordinates, and its normal.
std::vector<Point3> SolidCorners(ApiEntity* entity, Vector3* normal) {
    // The cast is unchecked, so the entity must be a solid. Its corners are stored in the object
    // coordinates of its own plane, and the normal, handed back as well, is all that is needed to
    // turn them into world points.
    auto* quad = static_cast<EntityQuadImpl*>(ObjectImpl(entity));
    *normal = quad->QuadGetNormal();
    Transform34 toWorld;
    // Builds the matrix from the plane's object coordinates to the world. It depends on the normal
    // alone, so a solid with a wrong normal also yields wrong world corners.
    TransformFromNormal(&toWorld, normal);
    std::vector<Point3> out;
    for (std::uint16_t i = 0; i < 4; ++i) {
        Point3 local, world;
        quad->QuadGetCorner(i, &local);
        TransformPoint(&world, &local, &toWorld, 1);
        out.push_back(world);
    }
    return out;
}

TEST_F(CaptureDeviceTest, TrianglesKeepWorldCornersInPlanAndObjectCornersWhenTilted) {
    device_.Polygon(3, kTriangle);
    ASSERT_EQ(1u, target_.entities.size());
    auto* quad = static_cast<EntityQuadImpl*>(ObjectImpl(target_.entities[0]));
    const Vector3 n = quad->QuadGetNormal();
    EXPECT_EQ(0.0, n.x);
    EXPECT_EQ(1.0, n.z);
    for (std::uint16_t i = 0; i < 4; ++i) {
        Point3 corner;
        quad->QuadGetCorner(i, &corner);
        // A solid has four corners but a triangle only three points, so the fourth corner repeats
        // the third. The corners are compared as stored: with the normal (0, 0, 1) object and
        // world coordinates agree, including the elevation 2.
        ExpectPoint(kTriangle[i < 3 ? i : 2], corner);
    }
    ExpectFinished(linetypeZero_);
    target_.Clear();

    // A triangle in a tilted plane: the plane's normal, corners in its object coordinates.
    const Point3 tilted[3] = {{0, 0, 0}, {3, 0, 3}, {0, 2, 0}};
    device_.Polygon(3, tilted);
    ASSERT_EQ(1u, target_.entities.size());
    Vector3 normal;
    const std::vector<Point3> corners = SolidCorners(target_.entities[0], &normal);
    // The edges from the first point are (3, 0, 3) and (0, 2, 0). Their cross product is (-6, 0,
    // 6), which at unit length is (-0.707, 0, 0.707). The sign of z shows that the normal follows
    // the order of the points.
    EXPECT_NEAR(-std::sqrt(0.5), normal.x, kEps);
    EXPECT_NEAR(0.0, normal.y, kEps);
    EXPECT_NEAR(std::sqrt(0.5), normal.z, kEps);
    for (int i = 0; i < 4; ++i) ExpectPoint(tilted[i < 3 ? i : 2], corners[static_cast<std::size_t>(i)]);
    target_.Clear();

    // A triangulated tilted square: every triangle's corners lie on the square.
    const Point3 square[4] = {{0, 0, 0}, {3, 0, 3}, {3, 2, 3}, {0, 2, 0}};
    device_.Polygon(4, square);
    ASSERT_EQ(2u, target_.entities.size());
    double area = 0.0;
    for (ApiEntity* e : target_.entities) {
        const std::vector<Point3> c = SolidCorners(e, &normal);
        EXPECT_NEAR(std::sqrt(0.5), normal.z, kEps);
        // Half the length of the cross product is the area of the first three corners. The fourth
        // repeats the third and adds nothing.
        area += 0.5 * Vector3Length(Vector3Cross(c[1] - c[0], c[2] - c[0]));
    }
    // The sides measure the square root of 18 and 2, so the area is about 8.49. A missing triangle
    // or a corner in the wrong place would generally change the sum.
    EXPECT_NEAR(2.0 * std::sqrt(18.0), area, 1e-9);
}

TEST_F(CaptureDeviceTest, ArcsKeepTheirSweepAndCloseWithRadiiOrChord) {
    // Three quarters of a turn. More than half a turn is used so that an arc drawn the short way
    // round would be noticed.
    const double sweep = 1.5 * HalfTurn;
    device_.Arc(Point3{1, 1, 0}, 2.0, Vector3{0, 0, 1}, Vector3{-1, 0, 0}, sweep, kArcTypeSector);
    ASSERT_EQ(3u, target_.entities.size());
    auto* arc = static_cast<ApiArc*>(target_.entities[0]);
    // The start direction (-1, 0, 0) points to half a turn. Adding the sweep gives two and a half
    // half turns, which is the same direction as a quarter turn.
    EXPECT_NEAR(HalfTurn, ApiArcGetStartAngle(arc), kEps);
    // The end is handed over as start plus sweep, beyond a full turn; the arc keeps it within one turn and
    // so covers the whole sweep.
    EXPECT_NEAR(sweep, NormalizeAngle(ApiArcGetEndAngle(arc) - ApiArcGetStartAngle(arc)), kEps);
    EXPECT_NEAR(2.0, ApiArcGetRadius(arc), kEps);
    Point3 a, b;
    // The first radius runs from the centre (1, 1) to the start of the arc, two units to the left
    // at (-1, 1).
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[1]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[1]), &b);
    ExpectPoint(Point3{1, 1, 0}, a);
    ExpectPoint(Point3{-1, 1, 0}, b);
    // The second radius ends where the arc ends: a quarter turn is straight up, so the point is
    // (1, 1 + 2) = (1, 3).
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[2]), &b);
    ExpectPoint(Point3{1, 3, 0}, b);
    target_.Clear();

    // An arc through three points in a tilted plane: its centre and angles in the plane's coordinates.
    const Point3 p1{2, 0, 0}, p2{0, 2, 0}, p3{-2, 0, 0};
    device_.ArcThrough3(p1, p2, p3, kArcTypeChord);
    // The three points lie on the circle of radius 2 about the origin, at angle 0, a quarter turn
    // and half a turn. The arc through the middle point therefore runs from 0 to half a turn, and
    // the chord joins the first point to the third.
    ASSERT_EQ(2u, target_.entities.size());
    arc = static_cast<ApiArc*>(target_.entities[0]);
    Point3 centre;
    ExpectPoint(Point3{0, 0, 0}, *ApiArcGetCenter(arc, &centre));
    EXPECT_NEAR(0.0, ApiArcGetStartAngle(arc), kEps);
    EXPECT_NEAR(HalfTurn, ApiArcGetEndAngle(arc), kEps);
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[1]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[1]), &b);
    ExpectPoint(p1, a);
    ExpectPoint(p3, b);
    target_.Clear();

    // The circle through three points of a plane off the origin keeps the plane's elevation.
    device_.CircleThrough3(Point3{1, 0, 5}, Point3{0, 1, 5}, Point3{-1, 0, 5});
    ASSERT_EQ(1u, target_.entities.size());
    auto* circle = static_cast<ApiCircle*>(target_.entities[0]);
    ExpectPoint(Point3{0, 0, 5}, *ApiCircleGetCenter(circle, &centre));
    EXPECT_NEAR(1.0, ApiCircleGetRadius(circle), kEps);
}

// Calls the same grid of 2 rows and 3 columns without data, with face data and with edge data. The
// grid has (2 - 1) * (3 - 1) = 2 faces and 7 edges, which sets the length of the data arrays
// below.
TEST_F(CaptureDeviceTest, MeshesByTheirData) {
    const Point3 grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}};
    // Without data: the mesh with its counts and vertices in point order.
    device_.Mesh(2, 3, grid, nullptr, nullptr, nullptr);
    ASSERT_EQ(1u, target_.entities.size());
    auto* mesh = EntityPolyMeshOf(ObjectImpl(target_.entities[0]));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(2, mesh->MeshGetMCount());
    EXPECT_EQ(3, mesh->MeshGetNCount());
    const std::vector<Point3> vertices = PendingPositions(target_.entities[0]);
    ASSERT_EQ(6u, vertices.size());
    for (int i = 0; i < 6; ++i) ExpectPoint(grid[i], vertices[static_cast<std::size_t>(i)]);
    ExpectFinished(linetypeZero_);
    target_.Clear();

    // Face data: faces row by row, the hidden one skipped, colours from the data.
    FaceAttributesHandle faces;
    // One entry per face. The first is hidden, so the single face made must carry colour 2. Colour
    // 1 would mean that the colours are counted by visible faces instead of by all faces.
    std::int32_t faceVisibility[2] = {0, 1};
    std::int16_t faceColours[2] = {1, 2};
    faces.SetVisibility(faceVisibility);
    faces.SetColours(faceColours);
    device_.Mesh(2, 3, grid, nullptr, &faces, nullptr);
    ASSERT_EQ((std::vector<std::string>{"ApiFace"}), target_.Kinds());
    EXPECT_EQ(2, ApiEntityGetColorIndex(target_.entities[0]));
    auto* face = EntityFaceOf(ObjectImpl(target_.entities[0]));
    // The second face has row 0 and column 1. Its corners go round the cell: points 1 and 2 of the
    // first row, then 5 and 4 of the second. In index order, 1, 2, 4, 5, the face would cross
    // itself.
    const Point3 corners[4] = {grid[1], grid[2], grid[5], grid[4]};
    for (std::uint16_t k = 0; k < 4; ++k) {
        Point3 p;
        face->FaceGetCorner(k, &p);
        ExpectPoint(corners[k], p);
    }
    target_.Clear();
    // Layers by name (one the drawing lacks falls back to the attributes' layer) and by index.
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    int wallsIndex = -1;
    // The index in the legacy layer table is needed for the second half of this check, where the
    // same layer is chosen by number instead of by name.
    ASSERT_EQ(kStatusOk, TableIndexOfId(&wallsIndex, walls, kLegacyKindLayer));
    FaceAttributesHandle named;
    const char* names[2] = {"WALLS", "NOSUCH"};
    named.SetLayerNames(names);
    device_.Mesh(2, 3, grid, nullptr, &named, nullptr);
    ASSERT_EQ(2u, target_.entities.size());
    ObjectId layer = kNullObjectId;
    EXPECT_EQ(walls, *ApiEntityGetLayerId(target_.entities[0], &layer));
    EXPECT_EQ(layer_, *ApiEntityGetLayerId(target_.entities[1], &layer));
    target_.Clear();
    FaceAttributesHandle indexed;
    // 30000 still fits a 16-bit integer but lies beyond the layers of this small drawing, so the
    // second face has to fall back to the layer of the attributes.
    std::int16_t layerIndices[2] = {static_cast<std::int16_t>(wallsIndex), 30000};
    indexed.SetLayerIndices(layerIndices);
    device_.Mesh(2, 3, grid, nullptr, &indexed, nullptr);
    ASSERT_EQ(2u, target_.entities.size());
    EXPECT_EQ(walls, *ApiEntityGetLayerId(target_.entities[0], &layer));
    EXPECT_EQ(layer_, *ApiEntityGetLayerId(target_.entities[1], &layer));
    target_.Clear();
    // As outlines, face data without edge data makes nothing.
    attributes_.SetFillType(kGraphicsFillOutlines);
    // The fill type stays at outlines for the rest of this test, so the edge data below is drawn
    // in that mode too.
    device_.Mesh(2, 3, grid, nullptr, &faces, nullptr);
    EXPECT_TRUE(target_.entities.empty());

    // Edge data: 2rc - r - c edges, row edges first; the arrays advance over hidden edges; linetypes by
    // index and by name.
    EdgeAttributesHandle edges;
    std::int32_t edgeVisibility[7] = {1, 0, 1, 1, 1, 1, 1};
    std::int16_t linetypes[7] = {0, 0, 0, 0, 0, 0, static_cast<std::int16_t>(dashedIndex_)};
    edges.SetVisibility(edgeVisibility);
    edges.SetLinetypeIndices(linetypes);
    device_.Mesh(2, 3, grid, &edges, nullptr, nullptr);
    // The seven edges in order are 0-1, 1-2, 3-4, 4-5 along the rows and 0-3, 1-4, 2-5 across
    // them. The second is hidden, so entity 1 is the edge 3-4 and entity 5 is the edge 2-5.
    ASSERT_EQ(6u, target_.entities.size());
    Point3 a, b;
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[1]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[1]), &b);
    ExpectPoint(grid[3], a);
    ExpectPoint(grid[4], b);
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[5]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[5]), &b);
    ExpectPoint(grid[2], a);
    ExpectPoint(grid[5], b);
    ObjectId id = kNullObjectId;
    // DASHED is the seventh entry of the linetype array, while its edge is only the sixth entity.
    // This holds only if the array moves on over the hidden edge.
    EXPECT_EQ(dashed_, *ApiEntityGetLinetypeId(target_.entities[5], &id));
    EXPECT_EQ(linetypeZero_, *ApiEntityGetLinetypeId(target_.entities[0], &id));
}

// Draws one shell as filled faces, as edges with data, as outlines and from a damaged list. A face
// can own several loops but takes one entry of face data, whereas edge data goes by single edges
// through all loops.
TEST_F(CaptureDeviceTest, ShellFacesTakeTheirHolesAndDataOnce) {
    // An outer square with a square hole, then a triangle: two faces, seven edges... 4 + 4 + 3 = 11 edges.
    const Point3 points[11] = {{0, 0, 0}, {9, 0, 0}, {9, 9, 0}, {0, 9, 0}, {3, 3, 0}, {6, 3, 0},
                               {6, 6, 0}, {3, 6, 0}, {20, 0, 0}, {24, 0, 0}, {20, 4, 0}};
    // Each loop is its point count followed by that many point indices. A negative count marks a
    // hole in the face before it: here -4 with points 7, 6, 5, 4, running the opposite way to the
    // outer loop.
    const std::int32_t faceList[] = {4, 0, 1, 2, 3, -4, 7, 6, 5, 4, 3, 8, 9, 10};
    const int m = static_cast<int>(std::size(faceList));
    FaceAttributesHandle faces;
    std::int16_t colours[2] = {3, 4};
    faces.SetColours(colours);
    device_.Shell(11, points, m, faceList, nullptr, &faces, nullptr);
    // Eight corners with one hole need at least 8 triangles, and the separate triangle makes 9.
    // Only a lower bound is checked, because the way the ring is divided is not fixed; its area is
    // checked instead.
    ASSERT_GE(target_.entities.size(), 9u);
    double ringArea = 0.0;
    // Stops before the last entity, which belongs to the triangle face. All the others are pieces
    // of the ring and share its colour.
    for (std::size_t i = 0; i + 1 < target_.entities.size(); ++i) {
        EXPECT_EQ(3, ApiEntityGetColorIndex(target_.entities[i]));
        Vector3 n;
        const std::vector<Point3> c = SolidCorners(target_.entities[i], &n);
        ringArea += 0.5 * Vector3Length(Vector3Cross(c[1] - c[0], c[2] - c[0]));
    }
    // The hole is left out: 81 - 9.
    EXPECT_NEAR(72.0, ringArea, 1e-9);
    // The triangle face is one solid with the second colour.
    EXPECT_EQ(4, ApiEntityGetColorIndex(target_.entities.back()));
    target_.Clear();

    // Hidden faces make nothing; edges with data, one per loop index.
    std::int32_t hidden[2] = {0, 0};
    faces.SetVisibility(hidden);
    EdgeAttributesHandle edges;
    std::int16_t edgeColours[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    edges.SetColours(edgeColours);
    device_.Shell(11, points, m, faceList, &edges, &faces, nullptr);
    ASSERT_EQ(11u, target_.entities.size());
    // The colours run through all loops without starting again: 4 edges outside, 4 at the hole and
    // 3 at the triangle, so the last edge takes the eleventh entry.
    EXPECT_EQ(11, ApiEntityGetColorIndex(target_.entities[10]));
    Point3 a, b;
    // Entity 7 is the last edge of the hole. Its loop reads 7, 6, 5, 4, so entities 4 to 6 are the
    // edges 7-6, 6-5 and 5-4, and this one closes the loop from point 4 back to point 7.
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[7]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[7]), &b);
    ExpectPoint(points[4], a);
    ExpectPoint(points[7], b);
    target_.Clear();

    // Outlines without edge data: each loop closed, as polylines of the attributes' linetype.
    attributes_.SetFillType(kGraphicsFillOutlines);
    attributes_.SetLinetypeIndex(static_cast<std::int16_t>(dashedIndex_));
    device_.Shell(11, points, m, faceList, nullptr, nullptr, nullptr);
    // With DASHED each segment becomes an entity of its own, so the closed loops give 4 + 4 + 3 =
    // 11.
    EXPECT_EQ(11u, target_.entities.size());
    ExpectFinished(dashed_);
    target_.Clear();

    // A damaged face list (an index past the points) stops the walk there.
    const std::int32_t damaged[] = {3, 8, 9, 10, 3, 0, 1, 99};
    attributes_.SetFillType(kGraphicsFillAreas);
    device_.Shell(11, points, 8, damaged, &edges, nullptr, nullptr);
    // The first triangle is complete and gives one solid and three edge lines. The second loop
    // names point 99 of only 11, so nothing of it may appear.
    EXPECT_EQ(4u, target_.entities.size());
}

TEST_F(CaptureDeviceTest, TextsTakeRotationAboutTheNormalAndTheStylesSettings) {
    struct Case {
        Vector3 direction;
        double rotation;
    };
    // The directions need not have unit length, as (0, 2, 0) shows. Rotations are expected between
    // zero and a full turn: pointing down gives three quarter turns, not minus one.
    const Case cases[] = {{{1, 0, 0}, 0.0},
                          {{0, 2, 0}, QuarterTurn},
                          {{0, -1, 0}, 3 * QuarterTurn},
                          {{-1, 0, 0}, HalfTurn},
                          {{1, 1, 0}, QuarterTurn / 2}};
    for (const Case& c : cases) {
        device_.Text(Point3{1, 2, 0}, Vector3{0, 0, 1}, c.direction, 2.5, 0.8, 0.1, "NOTE");
        ASSERT_EQ(1u, target_.entities.size());
        auto* text = static_cast<EntityTextImpl*>(ObjectImpl(target_.entities[0]));
        EXPECT_NEAR(c.rotation, text->TextGetRotation(), kEps);
        target_.Clear();
    }
    // A styled text: the first three characters, the style's height, width, oblique angle and mirroring;
    // the caller's text untouched; the text style of legacy index 0.
    char caller[] = "ABCDE";
    // The style's values differ from those passed to the plain text above, so a setting that was
    // not taken from the style would show.
    TextStyleParamsHandle style;
    style.data->height = 3.0;
    style.data->widthFactor = 0.5;
    style.data->obliqueAngle = 0.2;
    style.data->backward = 1;
    device_.StyledText(Point3{0, 0, 4}, Vector3{0, 0, 1}, Vector3{1, 0, 0}, caller, 3, 0, &style);
    ASSERT_EQ(1u, target_.entities.size());
    // The array is writable and the text is cut after three characters, so this makes sure that
    // the cut was not left behind in the caller's buffer.
    EXPECT_STREQ("ABCDE", caller);
    auto* text = static_cast<EntityTextImpl*>(ObjectImpl(target_.entities[0]));
    EXPECT_STREQ("ABC", ApiTextGetString(static_cast<ApiText*>(target_.entities[0])));
    EXPECT_NEAR(3.0, text->TextGetHeight(), kEps);
    EXPECT_NEAR(0.5, text->TextGetWidthFactor(), kEps);
    EXPECT_NEAR(0.2, text->TextGetOblique(), kEps);
    // The backward flag of the style arrives as mirroring in x. The upside-down direction was not
    // asked for, so y must stay unmirrored.
    EXPECT_NE(0, text->TextIsMirroredX());
    EXPECT_EQ(0, text->TextIsMirroredY());
    EXPECT_EQ(IdAt(kRecordKindTextStyle, 0), text->TextGetStyleId());
    ExpectFinished(linetypeZero_);
    target_.Clear();
    // A negative length takes the whole text.
    device_.StyledText(Point3{}, Vector3{0, 0, 1}, Vector3{1, 0, 0}, caller, -1, 0, &style);
    ASSERT_EQ(1u, target_.entities.size());
    EXPECT_STREQ("ABCDE", ApiTextGetString(static_cast<ApiText*>(target_.entities[0])));
}

TEST_F(CaptureDeviceTest, UnboundedLinesBecomeTheirSegmentInTheExtents) {
    // A steep construction line through the bottom and top faces.
    attributes_.SetLinetypeIndex(static_cast<std::int16_t>(dashedIndex_));
    device_.ConstructionLine(Point3{5, 5, -20}, Point3{6, 7, 40});
    // From the first point to the second z rises by 60. It reaches 0 after 20 / 60 = 1/3 of the
    // way and 10 after half of it, which gives x = 5 + 1/3 and 5.5, y = 5 + 2/3 and 6.
    ASSERT_EQ(1u, target_.entities.size());
    Point3 a, b;
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[0]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[0]), &b);
    ExpectPoint(Point3{5 + 1.0 / 3, 5 + 2.0 / 3, 0}, a);
    ExpectPoint(Point3{5.5, 6, 10}, b);
    // Unbounded lines always take linetype 0.
    ExpectFinished(linetypeZero_);
    target_.Clear();
    // A ray from inside runs to the extents.
    device_.Ray(Point3{5, 5, 5}, Point3{5, 6, 5});
    ASSERT_EQ(1u, target_.entities.size());
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[0]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[0]), &b);
    ExpectPoint(Point3{5, 5, 5}, a);
    ExpectPoint(Point3{5, 10, 5}, b);
    target_.Clear();

    // Under an entity matrix the clip is made in world coordinates and the segment taken back.
    Transform34 shift;
    TransformSetIdentity(&shift);
    const Point3 by{100, 0, 0};
    // Moves x by 100, so the base at x = -95 lies at 5 in the world, inside the extents. Clipped
    // without the matrix, the ray would miss the box entirely.
    SetTransformTranslation(&shift, &by);
    EntityMatrixSet(&shift);
    device_.Ray(Point3{-95, 5, 5}, Point3{-95, 6, 5});
    // Pairs with the set above and stands before the assertion, which leaves the test on failure
    // and would otherwise leave the matrix in force for later tests.
    EntityMatrixPop();
    ASSERT_EQ(1u, target_.entities.size());
    ApiLineGetStart(static_cast<ApiLine*>(target_.entities[0]), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[0]), &b);
    ExpectPoint(Point3{-95, 5, 5}, a);
    ExpectPoint(Point3{-95, 10, 5}, b);
    target_.Clear();

    // Two coinciding points have no direction: nothing.
    device_.ConstructionLine(Point3{1, 1, 1}, Point3{1, 1, 1});
    device_.Ray(Point3{1, 1, 1}, Point3{1, 1, 1});
    EXPECT_TRUE(target_.entities.empty());

    // Empty extents: no construction line; a ray becomes the segment between its two points.
    g_extentsLow = Point3{1e20, 1e20, 1e20};
    // A maximum below the minimum marks the extents as empty, the state of a drawing with nothing
    // in it.
    g_extentsHigh = Point3{-1e20, -1e20, -1e20};
    device_.ConstructionLine(Point3{0, 0, 0}, Point3{1, 0, 0});
    EXPECT_TRUE(target_.entities.empty());
    device_.Ray(Point3{0, 0, 0}, Point3{1, 2, 3});
    ASSERT_EQ(1u, target_.entities.size());
    ApiLineGetEnd(static_cast<ApiLine*>(target_.entities[0]), &b);
    ExpectPoint(Point3{1, 2, 3}, b);
}

// ---- Box clipping -------------------------------------------------------------------------------------

TEST(LineClipToBox, AlongAxesParallelToPlanesAndAnyOtherLine) {
    const Point3 low{0, 0, 0}, high{10, 10, 10};
    struct Case {
        const char* name;
        Point3 p, q;
        int answer;
        Point3 a, b;
    };
    // The answer 1 means clipped, with both points replaced in place; -1 means a miss, with the
    // points unchanged. The ends need not keep the direction of the line: the reversed y case
    // still gives y = 0 first. For the corner case through (0, 0) and (1, 2), y reaches 10 at x =
    // 5, before x reaches its own limit.
    const Case cases[] = {
        {"along z, through the box", {5, 5, -3}, {5, 5, 1}, 1, {5, 5, 0}, {5, 5, 10}},
        {"along z, beside the box", {20, 5, 0}, {20, 5, 1}, -1, {20, 5, 0}, {20, 5, 1}},
        {"along x", {-1, 2, 3}, {4, 2, 3}, 1, {0, 2, 3}, {10, 2, 3}},
        {"along y, reversed", {7, 30, 3}, {7, 20, 3}, 1, {7, 0, 3}, {7, 10, 3}},
        {"parallel to the z faces, diagonal", {0, 0, 5}, {1, 1, 5}, 1, {0, 0, 5}, {10, 10, 5}},
        {"parallel to the z faces, one hit then the fourth face", {0, 5, 5}, {1, 6, 5}, 1, {0, 5, 5}, {5, 10, 5}},
        {"parallel to the z faces, through a corner", {0, 0, 5}, {1, 2, 5}, 1, {0, 0, 5}, {5, 10, 5}},
        {"parallel to the z faces, above the box", {0, 0, 20}, {1, 1, 20}, -1, {0, 0, 20}, {1, 1, 20}},
        {"parallel to the z faces, beside the box", {0, 20, 5}, {1, 21, 5}, -1, {0, 20, 5}, {1, 21, 5}},
        {"parallel to the x faces", {5, 0, 0}, {5, 1, 1}, 1, {5, 0, 0}, {5, 10, 10}},
        {"parallel to the y faces", {0, 4, 2}, {1, 4, 3}, 1, {0, 4, 2}, {8, 4, 10}},
        {"any other line, the diagonal", {-1, -1, -1}, {1, 1, 1}, 1, {0, 0, 0}, {10, 10, 10}},
        {"any other line, steep", {5, 5, -20}, {6, 7, 40}, 1, {5 + 1.0 / 3, 5 + 2.0 / 3, 0}, {5.5, 6, 10}},
        {"any other line, missing", {20, 20, 20}, {21, 22, 23}, -1, {20, 20, 20}, {21, 22, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on copies, because the function overwrites the points it is given. For a miss the
        // table repeats the input as the expected result, so the same two checks prove that
        // nothing was changed.
        Point3 p = c.p, q = c.q;
        EXPECT_EQ(c.answer, LineClipToBoxOf(low, high, &p, &q));
        ExpectPoint(c.a, p);
        ExpectPoint(c.b, q);
    }
    // An empty box (its maximum below its minimum on one axis) answers 0.
    Point3 p{0, 0, 0}, q{1, 1, 1};
    EXPECT_EQ(0, LineClipToBoxOf(Point3{0, 0, 0}, Point3{10, -1, 10}, &p, &q));
    ExpectPoint(Point3{1, 1, 1}, q);
}

TEST(RayClipToBox, BaseOutsideInsideAndMisses) {
    const Point3 low{0, 0, 0}, high{10, 10, 10};
    struct Case {
        const char* name;
        Point3 base, through;
        int answer;
        Point3 a, b;
    };
    // Unlike a line, a ray has a direction, and -1 is expected when the box lies behind it. For
    // the base (15, 12, 11) going down equally on all axes, x reaches 10 after 5 steps at (10, 7,
    // 6), and z reaches 0 after 11 steps at (4, 1, 0).
    const Case cases[] = {
        {"line misses: the ray's own points", {20, 20, 20}, {21, 22, 23}, 1, {20, 20, 20}, {21, 22, 23}},
        {"outside on every axis, towards", {-5, -5, -5}, {-4, -4, -4}, 1, {0, 0, 0}, {10, 10, 10}},
        {"outside on every axis, away", {-5, -5, -5}, {-6, -6, -6}, -1, {-5, -5, -5}, {-6, -6, -6}},
        {"outside above x, towards", {15, 12, 11}, {14, 11, 10}, 1, {10, 7, 6}, {4, 1, 0}},
        {"inside, along +x", {5, 5, 5}, {6, 5, 5}, 1, {5, 5, 5}, {10, 5, 5}},
        {"inside, along -x", {5, 5, 5}, {4, 5, 5}, 1, {5, 5, 5}, {0, 5, 5}},
        {"inside, along -y (x unchanged)", {5, 5, 5}, {5, 4, 5}, 1, {5, 5, 5}, {5, 0, 5}},
        {"beside on x only, towards", {-5, 5, 5}, {-4, 5, 5}, 1, {-5, 5, 5}, {10, 5, 5}},
        {"beside on x only, away", {-5, 5, 5}, {-6, 5, 5}, -1, {-5, 5, 5}, {-6, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point3 b = c.base, s = c.through;
        const int answer = RayClipToBoxOf(low, high, &b, &s);
        EXPECT_EQ(c.answer, answer);
        // Without a segment there are no two ends to compare, so the points are not looked at.
        if (answer != 1) continue;
        // The segment's two ends, in either order.
        const bool same = Point3DistanceTo(b, c.a) < 1e-6;
        // The coarser tolerance above only decides which expected end belongs to the first point.
        // The comparison itself keeps the strict tolerance.
        ExpectPoint(same ? c.a : c.b, b);
        ExpectPoint(same ? c.b : c.a, s);
    }
    // An empty box: the ray's own two points.
    Point3 b{0, 0, 0}, s{1, 2, 3};
    // An empty box differs here from the line version: a line answers 0, while a ray answers 1 and
    // keeps its two points.
    EXPECT_EQ(1, RayClipToBoxOf(Point3{1, 1, 1}, Point3{0, 0, 0}, &b, &s));
    ExpectPoint(Point3{1, 2, 3}, s);
}

// ---- Install and the block-record target ---------------------------------------------------------------

int DrawSquareAndCircle(void*, GraphicsContext* context) {
    // Draws through whatever attributes and geometry the context holds at that moment, so the same
    // function works with the capture sinks in place. Linetype 0 makes the square one polyline
    // instead of three lines, which gives two entities in all.
    context->Attributes()->SetColour(3);
    context->Attributes()->SetLinetypeIndex(0);
    context->Geometry()->Polyline(4, kSquare);
    context->Geometry()->Circle(Point3{1, 1, 0}, 1.0, Vector3{0, 0, 1});
    // An arbitrary value that the test expects back from GraphicsCaptureObject, to show that the
    // result of the draw function is passed on.
    return 7;
}

TEST_F(CaptureDeviceTest, AnObjectDrawnIntoTheContextBecomesEntitiesOfABlockRecord) {
    GraphicsStartup();
    // Both sinks are remembered before the capture, since it replaces them only while the object
    // is drawn.
    GraphicsGeometry* oldGeometry = TheGraphicsContext->Geometry();
    GraphicsAttributes* oldAttributes = TheGraphicsContext->Attributes();
    ApiObject* model = nullptr;
    // The record is open for writing because the target appends to it. It stays open until the
    // entities have been listed.
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, DatabaseImplOf(first_)->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                    kOpenForWrite, 0));
    BlockRecordCaptureTarget target(static_cast<ApiBlockRecord*>(model));
    EXPECT_EQ(7, GraphicsCaptureObject(&DrawSquareAndCircle, nullptr, &attributes_, &target));
    EXPECT_EQ(2, target.appended);
    EXPECT_EQ(0, target.lastFailure);
    // The context's sinks are back.
    EXPECT_EQ(oldGeometry, TheGraphicsContext->Geometry());
    EXPECT_EQ(oldAttributes, TheGraphicsContext->Attributes());

    // The polyline went in with its vertices; the colour set while drawing reached both.
    ApiBlockRecordIterator* iterator = nullptr;
    ASSERT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &iterator, 1, 1));
    std::vector<ObjectId> ids;
    for (; !ApiBlockRecordIteratorDone(iterator); ApiBlockRecordIteratorStep(iterator, 1, 1)) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(iterator, &id));
        ids.push_back(id);
    }
    // The iterator belongs to the caller. It is deleted while the record it walks is still open.
    delete iterator;
    ASSERT_EQ(kStatusOk, ObjectClose(model));
    ASSERT_EQ(2u, ids.size());
    ApiObject* polyline = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&polyline, ids[0], kOpenForRead, 0));
    EXPECT_EQ(ApiPolyline3dClassDesc(), polyline->ClassDesc());
    // The attributes began with colour 5, so 3 can only come from the draw function. It also shows
    // that the function worked on the attributes handed to the capture.
    EXPECT_EQ(3, ApiEntityGetColorIndex(static_cast<ApiEntity*>(polyline)));
    Point3 box[2];
    // The extents run from the smallest to the largest corner of the square, (0, 0, 0) to (4, 4,
    // 0), so they are right only if the vertices were stored with the polyline.
    ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box));
    ExpectPoint(kSquare[0], box[0]);
    ExpectPoint(kSquare[2], box[1]);
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));

    // Install and uninstall by hand on a context of its own.
    GraphicsContext context;
    // Declared after the context it points to, so it is destroyed first.
    CaptureDevice device(&context, &attributes_, &target_);
    device.Install();
    EXPECT_EQ(&device, context.Geometry());
    EXPECT_EQ(&attributes_, context.Attributes());
    device.Uninstall();
    // The new context had no sinks before Install, so putting back the earlier state means null
    // for both.
    EXPECT_EQ(nullptr, context.Geometry());
    EXPECT_EQ(nullptr, context.Attributes());
}

}  // namespace capture_device_test
}  // namespace drafter
