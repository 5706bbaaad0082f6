// Body queries that walk the topology: regions, closed solids, edge data, wire ends, snap points, region
// booleans, face meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/pending_body.h"
#include "modelling/kernel/topology.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace body_walk_queries_test {

namespace kp = kernel_probe;

// Makes the wires these tests query. Both helpers return a new body that the callers pass through
// Keep.
class BodyWalk : public KernelSessionTest {
protected:
    // The centre is (1, 2, 0) and the radius 2, from the major axis (2, 0, 0) with ratio 1. Equal
    // start and end parameters, as in Circle(0, 0), give the full circle.
    static KernelBody* Circle(double start, double end) {
        KernelCurveData* data =
            KernelCurveDataEllipse(Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 1.0, start, end);
        KernelBody* wire = KernelWireFromCurveData(data);
        // The wire is complete by now and does not need the curve data, which the caller of
        // KernelCurveDataEllipse must free.
        KernelCurveDataFree(data);
        return wire;
    }
    // Gives one edge fewer than there are points. Repeating the first point at the end closes the
    // wire into a ring.
    static KernelBody* Polyline(std::initializer_list<Point3> points) {
        std::vector<Point3> v(points);
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelPolylineWire(static_cast<int>(v.size()), v.data(), &wire));
        return wire;
    }
};

TEST_F(BodyWalk, ClosedSolidAndPlanarRegionTable) {
    struct Row {
        const char* name;
        std::function<KernelBody*()> make;
        // The expected answers: BodyIsClosedSolid with 0 (loose) and with 1 (strict), then
        // BodyIsPlanarRegion.
        int closed, strict, planar;
    };
    // The loose test accepts each of these bodies, so the strict column is what separates the two
    // real solids from the rest. For the planar column the faces must share one plane and also
    // face the same way.
    const Row rows[] = {
        {"box", kp::BoxBody, 1, 1, 0},
        {"box with hole", kp::BoxWithHoleBody, 1, 1, 0},
        // An open box passes the loose test (its faces are sound) but its rim edges have one coedge each.
        {"open box", kp::OpenBoxBody, 1, 0, 0},
        {"two faces on one plane", kp::TwoFacesSharingEdgeBody, 1, 0, 1},
        {"opposite-facing coplanar faces",
         [] {
             // The third value turns the second face over, so the two lie in z = 0 but face up and
             // down. That alone costs the body its place as a planar region.
             return kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{3, 0, 0}, {0, 0, 1}, true}});
         },
         1, 0, 0},
        {"faces on one side of one plane",
         [] {
             // The same two faces without the turn: they do not touch, being 3 apart along x, and
             // are still one planar region.
             return kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{3, 0, 0}, {0, 0, 1}}});
         },
         1, 0, 1},
        {"parallel planes",
         [] {
             // The normals agree, but the second plane lies 1 higher, so equal normals are not
             // enough.
             return kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{3, 0, 1}, {0, 0, 1}}});
         },
         1, 0, 0},
        {"wire",
         [] {
             // A body without faces passes the loose test too, but is no planar region even though
             // its points all lie in z = 0.
             return Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
         },
         1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* body = Keep(row.make());
        EXPECT_EQ(row.closed, BodyIsClosedSolid(body, 0));
        EXPECT_EQ(row.strict, BodyIsClosedSolid(body, 1));
        EXPECT_EQ(row.planar, BodyIsPlanarRegion(body));
    }
    EXPECT_EQ(0, BodyIsClosedSolid(nullptr, 0));
    EXPECT_EQ(0, BodyIsPlanarRegion(nullptr));
}

TEST_F(BodyWalk, RegionsCoplanarByOrientation) {
    // Four single faces with the same given normal: upToo is shifted within the plane, down is
    // turned over, and above is lifted by 1.
    KernelBody* up = Keep(kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    KernelBody* upToo = Keep(kp::FacesBody({{{5, 5, 0}, {0, 0, 1}}}));
    KernelBody* down = Keep(kp::FacesBody({{{0, 0, 0}, {0, 0, 1}, true}}));
    KernelBody* above = Keep(kp::FacesBody({{{0, 0, 1}, {0, 0, 1}}}));
    EXPECT_EQ(1, RegionsCoplanar(up, upToo));
    // The sign carries the orientation: 1 for one plane facing the same way, -1 for one plane
    // facing opposite ways, 0 for no common plane or for a body that is no region. A caller that
    // tests for non-zero accepts both orientations.
    EXPECT_EQ(-1, RegionsCoplanar(up, down));
    EXPECT_EQ(0, RegionsCoplanar(up, above));
    EXPECT_EQ(0, RegionsCoplanar(up, Keep(kp::BoxBody())));
    // The tidy turns a region over.
    EXPECT_EQ(kModelOk, KernelBodyTidy(down));
    EXPECT_EQ(1, RegionsCoplanar(up, down));
}

TEST(PlaneCompares, SameOppositeAndApart) {
    // The origins differ by (4, 1, 0), which has no part along the normal (0, 0, 1), so it is
    // still the same plane.
    PlanePair same{{{0, 0, 0}, {4, 1, 0}}, {{0, 0, 1}, {0, 0, 1}}};
    EXPECT_EQ(1, PlaneCompare(same));
    PlanePair opposite{{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, -1}}};
    EXPECT_EQ(-1, PlaneCompare(opposite));
    // Parallel planes 0.001 apart are already two planes; the distance is far above rounding
    // noise.
    PlanePair apart{{{0, 0, 0}, {0, 0, 1e-3}}, {{0, 0, 1}, {0, 0, 1}}};
    EXPECT_EQ(0, PlaneCompare(apart));
    // The second normal has unit length (0.36 + 0.64 = 1) and the origins coincide, so the tilt is
    // the one difference. The normals' dot product is 0.8, which is neither 1 nor -1.
    PlanePair tilted{{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0.6, 0.8}}};
    EXPECT_EQ(0, PlaneCompare(tilted));
}

TEST_F(BodyWalk, CircleAndEllipseDataReadTheEdgeSense) {
    KernelBody* arc = Keep(Circle(0.5, 2.0));
    Point3 centre;
    Vector3 normal;
    double radius = 0, start = 0, end = 0;
    ASSERT_EQ(kModelOk, CircleEdgeData(KernelBodyEntity(arc), &centre, &normal, &radius, &start, &end));
    EXPECT_NEAR(2.0, radius, 1e-12);
    EXPECT_NEAR(1.0, centre.x, 1e-12);
    // The major axis is the normal's arbitrary x axis (world x for a z normal): angle 0.
    EXPECT_NEAR(0.5, start, 1e-9);
    EXPECT_NEAR(2.0, end, 1e-9);
    // The arc covers 1.5 radians, so it has circle data but is not a full circle.
    EXPECT_EQ(kModelFailed, FullCircleData(KernelBodyEntity(arc), &centre, &normal, &radius));

    // The same arc with its curve running the other way. Reversing negates the parameters and
    // swaps them: 0.5 to 2.0 becomes -2.0 to -0.5, so start stays below end.
    KernelBody* reversed = Keep(kp::ReversedCurveBody(arc));
    Vector3 major;
    double ratio = 0, s = 0, e = 0;
    ASSERT_EQ(kModelOk,
              EllipseEdgeData(KernelBodyEntity(reversed), &centre, &normal, &major, &ratio, &s, &e));
    EXPECT_NEAR(-2.0, s, 1e-9);
    EXPECT_NEAR(-0.5, e, 1e-9);
    // The same rule for a single value: on a reversed edge 1.5 is read as -1.5.
    EXPECT_EQ(-1.5, EdgeSenseParameter(CurveBodyEdge(KernelBodyEntity(reversed)), 1.5));

    // Equal parameters make the closed circle, which FullCircleData accepts where it refused the
    // arc.
    KernelBody* full = Keep(Circle(0.0, 0.0));
    EXPECT_EQ(kModelOk, FullCircleData(KernelBodyEntity(full), &centre, &normal, &radius));
    KernelBody* line = Keep(Polyline({{0, 0, 0}, {3, 0, 0}}));
    // The circle query refuses a line and, below, the line query refuses an arc; each depends on
    // the type of the edge's curve.
    EXPECT_EQ(kModelFailed, CircleEdgeData(KernelBodyEntity(line), &centre, &normal, &radius, &start, &end));
    Point3 a, b;
    ASSERT_EQ(kModelOk, LineEdgeEnds(KernelBodyEntity(line), &a, &b));
    EXPECT_EQ(3.0, b.x);
    EXPECT_EQ(kModelFailed, LineEdgeEnds(KernelBodyEntity(arc), &a, &b));
}

TEST_F(BodyWalk, WireEndsAndEndEdges) {
    // Four points make three edges, from x = 0 at the free start to x = 2 at the free end.
    KernelBody* chain = Keep(Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}));
    KernelEntity *first = nullptr, *last = nullptr;
    EXPECT_EQ(3, CurveBodyEndEdges(KernelBodyEntity(chain), &first, &last));
    Point3 a, b;
    // Both out parameters are filled, but for the first edge its start matters and for the last
    // edge its end: those are the wire's free ends.
    ASSERT_EQ(kModelOk, KernelEdgeEndPoints(first, &a, &b));
    EXPECT_EQ(0.0, a.x);
    ASSERT_EQ(kModelOk, KernelEdgeEndPoints(last, &a, &b));
    EXPECT_EQ(2.0, b.x);
    KernelEntity *s = nullptr, *e = nullptr;
    // The edges are chosen by the points given, not by the wire's own direction. Swapping the
    // points, as in the next call, swaps the two edges.
    EXPECT_EQ(kModelOk, KernelWireEnds(chain, &s, &e, Point3(0, 0, 0), Point3(2, 1, 0)));
    EXPECT_EQ(first, s);
    EXPECT_EQ(last, e);
    EXPECT_EQ(kModelOk, KernelWireEnds(chain, &s, &e, Point3(2, 1, 0), Point3(0, 0, 0)));
    EXPECT_EQ(last, s);
    EXPECT_EQ(first, e);
    EXPECT_EQ(kModelFailed, KernelWireEnds(nullptr, &s, &e, a, b));
    // A ring walks back to its first coedge.
    KernelBody* ring = Keep(Polyline({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(3, CurveBodyEndEdges(KernelBodyEntity(ring), &first, &last));
    // A ring has no free end, yet the walk must still stop after three edges and name two
    // different ones.
    EXPECT_NE(first, last);
    EXPECT_EQ(0, CurveBodyEndEdges(nullptr, &first, &last));
    // The pointer held an edge of the ring until now, so null proves that the call clears its
    // results when there is no body.
    EXPECT_EQ(nullptr, first);
}

TEST_F(BodyWalk, AdjacentPlaneNormalsOfABoxEdge) {
    KernelBody* box = Keep(kp::BoxBody());
    PtrArray edges;
    BodyEdges(box, &edges, 0);
    Vector3 n1, n2;
    // Each edge of a box lies between two planar faces, so the first one in the list will do.
    ASSERT_EQ(kModelOk, EdgeAdjacentPlaneNormals(static_cast<KernelEntity*>(edges.items[0]), &n1, &n2));
    EXPECT_NEAR(1.0, Vector3Length(n1), 1e-12);
    EXPECT_NEAR(1.0, Vector3Length(n2), 1e-12);
    EXPECT_NEAR(0.0, Vector3Dot(n1, n2), 1e-12);  // box faces meet square
    // The query needs an edge; handing it the body's own entity is refused.
    EXPECT_EQ(kModelFailed, EdgeAdjacentPlaneNormals(KernelBodyEntity(box), &n1, &n2));
}

TEST_F(BodyWalk, SnapPointsLinesAndCirclesAndQuery) {
    Point3Array points;
    IntArray modes, ids;
    // An entry put in beforehand, to prove that the call empties the list; left alone, it would
    // fail the count of 0 below.
    IntArrayAppend(&modes, 1);
    ASSERT_EQ(kModelOk, KernelBodySnapPoints(Keep(kp::BoxBody()), &points, &modes, &ids));
    // A box has 8 corners. Three edges meet at each, so a walk that added a point for each edge
    // end would give 24.
    EXPECT_EQ(8, Point3ArrayCount(&points));
    EXPECT_EQ(0, IntArrayCount(&modes));
    // A full circle's one vertex gives the centre.
    KernelBody* full = Keep(Circle(0.0, 0.0));
    ASSERT_EQ(kModelOk, KernelBodySnapPoints(full, &points, &modes, &ids));
    // One point and not nine: the call replaces what the box left in the list instead of adding to
    // it.
    ASSERT_EQ(1, Point3ArrayCount(&points));
    EXPECT_NEAR(1.0, points.At(0).x, 1e-12);
    EXPECT_NEAR(2.0, points.At(0).y, 1e-12);
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(2.0, &sphere));
    Keep(sphere);
    ASSERT_EQ(kModelOk, KernelBodySnapPoints(sphere, &points, &modes, &ids));
    // The sphere may give further points and in any order, so the test searches for the centre
    // instead of counting or indexing.
    bool centre = false;
    for (int i = 0; i < Point3ArrayCount(&points); ++i)
        centre = centre ||
                 (std::fabs(points.At(i).x) + std::fabs(points.At(i).y) + std::fabs(points.At(i).z)) < 1e-9;
    EXPECT_TRUE(centre);
    // No body is not an error here: the answer is OK with an empty list, and the points of the
    // sphere are gone.
    EXPECT_EQ(kModelOk, KernelBodySnapPoints(nullptr, &points, &modes, &ids));
    EXPECT_EQ(0, Point3ArrayCount(&points));

    EXPECT_EQ(1, KernelBodyLinesAndCirclesOnly(full));
    EXPECT_EQ(1, KernelBodyLinesAndCirclesOnly(Keep(kp::BoxWithHoleBody())));
    // The ratio of 0.5 makes this a true ellipse, with half-axes 2 and 1; with ratio 1 it would
    // count as a circle.
    KernelCurveData* data = KernelCurveDataEllipse(Point3(), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, 0, 0);
    KernelBody* ellipse = Keep(KernelWireFromCurveData(data));
    KernelCurveDataFree(data);
    EXPECT_EQ(0, KernelBodyLinesAndCirclesOnly(ellipse));

    EXPECT_EQ(kModelOk, KernelBodyQuery(KernelBodyEntity(Keep(kp::BoxBody()))));
    EXPECT_EQ(kModelFailed, KernelBodyQuery(nullptr));
    EXPECT_EQ(kModelOk, KernelSetSwitch(0));
    EXPECT_EQ(kModelOk, KernelResetFaces(nullptr));
}

TEST_F(BodyWalk, RegionBooleans) {
    // Variable gives a reference to a pointer because the boolean takes the address of both bodies
    // and changes them. The tool starts out facing down and the blank facing up.
    KernelBody*& tool = Variable(kp::FacesBody({{{1, 0, 0}, {0, 0, 1}, true}}));
    KernelBody*& blank = Variable(kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    // Opposite-facing: the tool is turned over first; the union is one planar region.
    ASSERT_EQ(kModelOk, KernelRegionBoolean(kCsgOpUnion, &tool, &blank));
    // On success the tool is used up and its pointer cleared, and the result takes the blank's
    // place. Code that still needs the tool must copy it first.
    EXPECT_EQ(nullptr, tool);
    ASSERT_NE(nullptr, blank);
    EXPECT_EQ(1, BodyIsPlanarRegion(blank));
    // Regions on different planes: (638, 3) and 150, both kept.
    KernelBody*& apart = Variable(kp::FacesBody({{{0, 0, 5}, {0, 0, 1}}}));
    // The failure also prints a message; capturing it keeps it out of the test log and lets the
    // test check that something was said.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kModelFailed, KernelRegionBoolean(kCsgOpUnion, &apart, &blank));
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    // A refused boolean leaves the tool with the caller, unlike the successful one above, so it
    // can be used again.
    EXPECT_NE(nullptr, apart);
    // A solid is no region.
    KernelBody*& box = Variable(kp::BoxBody());
    EXPECT_EQ(kModelFailed, KernelRegionBoolean(kCsgOpUnion, &box, &blank));
    EXPECT_NE(nullptr, box);
}

TEST_F(BodyWalk, FaceMeshDataOfABoxFace) {
    KernelBody* box = Keep(kp::BoxBody());
    int vertexCount = 0, indexCount = 0, flag = 0;
    Point3Array points, normals;
    IntArray indices, extra;
    ASSERT_EQ(kModelOk, FaceMeshData(BodyFirstFace(box), 1, 1, 0, &vertexCount, &points, &indexCount,
                                     &indices, &extra, &normals, &flag));
    EXPECT_EQ(4, vertexCount);
    // Each triangle takes its size and three vertex numbers, so 2 * (1 + 3) = 8. The four vertices
    // are shared between the triangles and not listed twice.
    EXPECT_EQ(8, indexCount);  // two triangles: 3 a b c, 3 d e f
    EXPECT_EQ(8, IntArrayCount(&indices));
    EXPECT_EQ(3, indices.At(0));
    EXPECT_EQ(4, Point3ArrayCount(&normals));  // kept: the face is planar
    // One entry for the face; FaceMeshDataAgreesWithFaceMeshArrays shows it to be the mesh's
    // planar flag.
    EXPECT_EQ(1, IntArrayCount(&extra));
}

// The normals FaceMeshData gives on a box with a round hole: a planar face's are its plane's normal
// (turned with the face's sense) at every vertex; the hole's are dropped unless the kernel setting keeps
// them, and kept they are unit vectors across the hole's axis pointing out of the solid, into the hole.
TEST_F(BodyWalk, MeshNormalsOfPlanesAndTheSettingThatKeepsCurvedOnes) {
    KernelBody* body = Keep(kp::BoxWithHoleBody());
    PtrArray faces;
    ASSERT_EQ(kModelOk, BodyFaces(body, &faces, 0));
    Point3Array points, normals;
    IntArray indices, extra;
    // The second 0 shows that the setting works in both directions. It also leaves the setting at
    // the value under which curved normals are dropped, as the next test expects them to be.
    for (const int keep : {0, 1, 0}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(kModelOk, KernelSettingSet(kFaceMeshKeepNormalsSetting, keep));
        int curved = 0, planar = 0;
        for (int f = 0; f < faces.count; ++f) {
            auto* face = static_cast<KernelEntity*>(faces.items[f]);
            int vertexCount = 0, indexCount = 0, flag = 0;
            ASSERT_EQ(kModelOk, FaceMeshData(face, 1, 0, 0, &vertexCount, &points, &indexCount, &indices,
                                             &extra, &normals, &flag));
            // Fewer than three vertices make no polygon, and the loops below would then pass with
            // next to nothing to check.
            ASSERT_GT(vertexCount, 2);
            Point3 origin;
            Vector3 plane;
            // Sorts the faces: the plane query succeeds on the six flat ones and fails on the
            // hole's cylinder, which goes on to the part below.
            if (KernelFacePlane(face, &origin, &plane) == kModelOk) {
                ++planar;
                // The count does not depend on keep: planar faces have their normals under both
                // settings.
                ASSERT_EQ(vertexCount, Point3ArrayCount(&normals));
                for (int i = 0; i < vertexCount; ++i) {
                    EXPECT_NEAR(plane.x, normals.At(i).x, 1e-12);
                    EXPECT_NEAR(plane.y, normals.At(i).y, 1e-12);
                    EXPECT_NEAR(plane.z, normals.At(i).z, 1e-12);
                }
                continue;
            }
            ++curved;
            ASSERT_EQ(keep ? vertexCount : 0, Point3ArrayCount(&normals));
            for (int i = 0; i < Point3ArrayCount(&normals); ++i) {
                const Point3 n = normals.At(i);
                const Point3 p = points.At(i);
                // The hole runs along the z axis with radius 0.5, so the distance from the axis
                // uses x and y alone.
                const double radius = std::hypot(p.x, p.y);
                EXPECT_NEAR(0.5, radius, 1e-6);
                EXPECT_NEAR(1.0, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-9);
                EXPECT_NEAR(0.0, n.z, 1e-9);
                // The dot product of the normal with the unit vector from the axis to the point.
                // At (0.5, 0, z) a normal of (-1, 0, 0) gives -0.5 / 0.5 = -1; a normal pointing
                // into the material would give +1.
                EXPECT_NEAR(-1.0, (n.x * p.x + n.y * p.y) / radius, 1e-6);  // towards the axis
            }
        }
        // Six box sides and one cylinder. The counts also prove that both branches above were
        // really taken on this pass.
        EXPECT_EQ(6, planar);
        EXPECT_EQ(1, curved);
    }
}

// Every face of a box with a round hole (planar faces and the hole's cylinder), through the display's
// arrays and through FaceMeshArrays on the kernel's mesh: the same vertices in the same order, the same
// polygons, and normals kept for the planar faces only.
TEST_F(BodyWalk, FaceMeshDataAgreesWithFaceMeshArrays) {
    KernelBody* body = Keep(kp::BoxWithHoleBody());
    PtrArray faces;
    ASSERT_EQ(kModelOk, BodyFaces(body, &faces, 0));
    int curved = 0;
    Point3Array points, normals;
    IntArray indices, extra;
    for (int f = 0; f < faces.count; ++f) {
        auto* face = static_cast<KernelEntity*>(faces.items[f]);
        int vertexCount = 0, indexCount = 0, flag = 0;
        ASSERT_EQ(kModelOk, FaceMeshData(face, 1, 1, 0, &vertexCount, &points, &indexCount, &indices, &extra,
                                         &normals, &flag));
        KernelFacetMesh mesh;
        // The reference side: the mesh is taken straight from the kernel and numbered by
        // FaceMeshArrays, then compared exactly, since both roads should copy the same coordinates
        // without any arithmetic.
        ASSERT_EQ(kModelOk, KernelFaceMesh(face, 1, &mesh));
        int expectedCount = 0, polygonCount = 0;
        // FaceMeshArrays allocates these three arrays and the caller frees them with delete[],
        // once for each face in this loop.
        Point3* expectedPoints = nullptr;
        Vector3* expectedNormals = nullptr;
        FaceMeshPolygon* polygons = nullptr;
        ASSERT_EQ(kModelOk, FaceMeshArrays(&mesh, 1, &expectedCount, &expectedPoints, &expectedNormals,
                                           &polygonCount, &polygons));
        curved += mesh.planar ? 0 : 1;
        EXPECT_EQ(expectedCount, vertexCount);
        ASSERT_EQ(expectedCount, Point3ArrayCount(&points));
        for (int i = 0; i < expectedCount; ++i) {
            EXPECT_EQ(expectedPoints[i].x, points.At(i).x);
            EXPECT_EQ(expectedPoints[i].y, points.At(i).y);
            EXPECT_EQ(expectedPoints[i].z, points.At(i).z);
        }
        // k walks the flat index list: a polygon's size, then that many vertex numbers. It ends at
        // the list's full length, which the check after the loop compares.
        int k = 0;
        for (int i = 0; i < polygonCount; ++i) {
            EXPECT_EQ(polygons[i].count, indices.At(k++));
            for (int j = 0; j < polygons[i].count; ++j) EXPECT_EQ(polygons[i].vertices[j], indices.At(k++));
        }
        EXPECT_EQ(k, indexCount);
        // On the cylinder FaceMeshArrays still gives normals while FaceMeshData drops them, so the
        // loop below has nothing to compare there.
        ASSERT_EQ(mesh.planar ? expectedCount : 0, Point3ArrayCount(&normals));
        for (int i = 0; i < Point3ArrayCount(&normals); ++i) {
            EXPECT_EQ(expectedNormals[i].x, normals.At(i).x);
            EXPECT_EQ(expectedNormals[i].z, normals.At(i).z);
        }
        ASSERT_EQ(1, IntArrayCount(&extra));
        EXPECT_EQ(mesh.planar, extra.At(0));
        delete[] expectedPoints;
        delete[] expectedNormals;
        delete[] polygons;
    }
    // Without a curved face the dropped normals would never have been tested.
    EXPECT_GT(curved, 0);
}

TEST(FaceMeshArraysTable, NumbersFirstSeenAndRefusesBigPolygons) {
    KernelFacetMesh mesh;
    // Node 1, at (9, 9, 9), is used by no polygon. It stands among the used nodes, so a result
    // that merely copied the node list would be noticed.
    mesh.nodes = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.polygonSizes = {3, 3};
    // Read in order, node 3 becomes vertex 0, node 0 vertex 1, node 2 vertex 2 and node 4 vertex
    // 3. The polygons 3 0 2 and 0 3 4 thus turn into 0 1 2 and 1 0 3.
    mesh.polygonNodes = {3, 0, 2, 0, 3, 4};
    int vertexCount = 0, polygonCount = 0;
    Point3* points = nullptr;
    Vector3* normals = nullptr;
    FaceMeshPolygon* polygons = nullptr;
    ASSERT_EQ(kModelOk, FaceMeshArrays(&mesh, 1, &vertexCount, &points, &normals, &polygonCount, &polygons));
    EXPECT_EQ(4, vertexCount);  // the unused node is not numbered
    EXPECT_EQ(2, polygonCount);
    EXPECT_EQ(3, polygons[0].count);
    EXPECT_EQ(0, polygons[0].vertices[0]);
    EXPECT_EQ(1, polygons[0].vertices[1]);
    EXPECT_EQ(2, polygons[0].vertices[2]);
    EXPECT_EQ(1, polygons[1].vertices[0]);
    EXPECT_EQ(0, polygons[1].vertices[1]);
    EXPECT_EQ(3, polygons[1].vertices[2]);
    EXPECT_EQ(0, polygons[1].end);
    EXPECT_EQ(1.0, points[0].x);  // node 3 first
    EXPECT_EQ(1.0, points[0].y);
    // Vertex 3 is node 4, so the normals are renumbered along with the points.
    EXPECT_EQ(1.0, normals[3].z);
    delete[] points;
    delete[] normals;
    delete[] polygons;

    // A single polygon with five corners, which is refused as a whole rather than split or cut
    // short.
    mesh.polygonSizes = {5};
    mesh.polygonNodes = {0, 2, 3, 4, 1};
    EXPECT_EQ(kModelFailed,
              FaceMeshArrays(&mesh, 0, &vertexCount, &points, &normals, &polygonCount, &polygons));
    // The pointers still held the arrays just deleted, so the failing call has to set them to
    // null; otherwise a caller that frees them after a failure would free them twice.
    EXPECT_EQ(nullptr, points);
    EXPECT_EQ(nullptr, polygons);
    // With no polygons the mesh is refused as well, even though it still has nodes, and this
    // refusal prints a message.
    mesh.polygonSizes.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(kModelFailed,
              FaceMeshArrays(&mesh, 0, &vertexCount, &points, &normals, &polygonCount, &polygons));
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    EXPECT_EQ(kModelFailed,
              FaceMeshArrays(nullptr, 0, &vertexCount, &points, &normals, &polygonCount, &polygons));
}

}  // namespace body_walk_queries_test
}  // namespace drafter
