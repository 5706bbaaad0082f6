// Body and curve queries over real kernel bodies: kind tests, the edge of a curve body, parameters brought
// into range, moved edge ends and wires from curve data.
#include "modelling/display/body_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace body_queries_test {

// Shared builders for the curve bodies under test. Each one passes its result through Keep before
// returning it, so the tests use the pointers without releasing them.
class BodyQueries : public KernelSessionTest {
protected:
    KernelBody* Wire(std::vector<Point3> points) {
        KernelBody* wire = nullptr;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer. After a failure the helper still runs on and
        // hands back whatever wire holds.
        EXPECT_EQ(kModelOk,
                  KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire));
        return Keep(wire);
    }
    // A wire body of one elliptic edge about the origin in the xy plane.
    KernelBody* EllipseWire(double ratio, double start, double end) {
        // The major axis has length 2 and ratio scales the minor one, so 0.5 gives half-axes 2 and
        // 1, and 1.0 gives a circle of radius 2. Passing 0 for both start and end gives the whole
        // closed curve, not an empty one.
        KernelCurveData* data =
            KernelCurveDataEllipse(Point3(), Vector3(0, 0, 1), Vector3(2, 0, 0), ratio, start, end);
        KernelBody* wire = KernelWireFromCurveData(data);
        // The curve data belongs to the caller and is released whether or not a wire was built.
        // The wire stays usable afterwards.
        KernelCurveDataFree(data);
        EXPECT_NE(nullptr, wire);
        return Keep(wire);
    }
    // Unlike EllipseWire, this gives a bare edge with no wire body around it, a closed circle of
    // radius 1.
    KernelEntity* CircleEdge() {
        KernelCurveData* data =
            KernelCurveDataEllipse(Point3(), Vector3(0, 0, 1), Vector3(1, 0, 0), 1.0, 0, 0);
        KernelEntity* edge = KernelEdgeFromCurveData(data);
        KernelCurveDataFree(data);
        return Keep(edge);
    }
};

TEST_F(BodyQueries, KindAndShapeTestsTellCurveBodiesApart) {
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 1, 1, &box));
    Keep(box);
    struct Row {
        const char* name;
        KernelEntity* entity;
        // body, edge, single wire, single-edge wire, straight, ellipse, circle, full circle, lumps, wire
        // coedge
        int expect[10];
    };
    // The ellipse column also holds for circles, so the circle arc scores 1 in both, while ratio
    // 0.5 scores 1 and then 0. The full circle column needs a circle and a whole turn: the arc
    // from 0 to 1 fails on the turn, the closed ellipse on the shape.
    const Row rows[] = {
        {"line wire", KernelBodyEntity(Wire({{0, 0, 0}, {1, 0, 0}})), {1, 0, 1, 1, 1, 0, 0, 0, 0, 1}},
        {"two-edge wire",
         KernelBodyEntity(Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})),
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"box", KernelBodyEntity(box), {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"circle edge", CircleEdge(), {0, 1, 0, 0, 0, 1, 1, 1, 0, 0}},
        {"circle arc wire", KernelBodyEntity(EllipseWire(1.0, 0, 1)), {1, 0, 1, 1, 0, 1, 1, 0, 0, 1}},
        {"ellipse wire", KernelBodyEntity(EllipseWire(0.5, 0, 0)), {1, 0, 1, 1, 0, 1, 0, 0, 0, 1}},
        {"nothing", nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bare edge and the null entity both leave body null, so those rows also check that
        // the body queries answer 0 for a null body.
        KernelBody* body = KernelIsBody(row.entity) ? KernelEntityBody(row.entity) : nullptr;
        const int got[10] = {KernelIsBody(row.entity),    KernelIsEdge(row.entity),
                             BodyIsSingleWire(body),      BodyIsSingleEdgeWire(body),
                             CurveIsStraight(row.entity), CurveIsEllipse(row.entity),
                             CurveIsCircle(row.entity),   CurveIsFullCircle(row.entity),
                             BodyHasLumps(body),          BodyHasWireCoedge(body)};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(row.expect[i], got[i]) << "column " << i;
        // Kept out of the table because the answer is 0 for each row, the null entity included.
        EXPECT_EQ(0, CurveIsSpline(row.entity));
        EXPECT_EQ(0, EdgeHasNoCurve(row.entity));
    }
    // A null body counts as empty.
    EXPECT_EQ(1, BodyIsEmpty(nullptr));
    EXPECT_EQ(0, BodyIsEmpty(box));
    EXPECT_EQ(0, BodyHasSingleFace(box));
}

TEST_F(BodyQueries, TheEdgeOfACurveBodyIsOneHandleOwnedByTheBody) {
    KernelBody* line = Wire({{0, 0, 0}, {1, 0, 0}});
    KernelEntity* edge = CurveBodyEdge(KernelBodyEntity(line));
    ASSERT_NE(nullptr, edge);
    // These compare pointers, not geometry: asking again gives the same handle, and an edge passed
    // in comes back as itself. A wire of two edges has no single edge to give, so the answer there
    // is null.
    EXPECT_EQ(edge, CurveBodyEdge(KernelBodyEntity(line)));
    EXPECT_EQ(edge, CurveBodyEdge(edge));
    EXPECT_EQ(line, KernelEntityBody(edge));
    EXPECT_EQ(nullptr, CurveBodyEdge(KernelBodyEntity(Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}))));
    // The handle follows its body through a transform.
    Matrix44 m;
    // Element (0, 3) is the x translation, so the segment from x 0 to 1 moves to 5 to 6 and its
    // start evaluates to x 5.
    m.At(0, 3) = 5;
    ASSERT_EQ(kModelOk, KernelTransformBody(line, m));
    EXPECT_EQ(edge, CurveBodyEdge(KernelBodyEntity(line)));
    Point3 p;
    KernelEdgeCurve curve;
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
    ASSERT_EQ(kModelOk, KernelEdgeEval(edge, curve.start, &p));
    EXPECT_NEAR(5.0, std::min(p.x, 6.0), 1e-9);
}

TEST_F(BodyQueries, ParametersComeIntoTheEdgesRange) {
    KernelEntity* arc = CurveBodyEdge(KernelBodyEntity(EllipseWire(0.5, 1.0, 2.0)));
    KernelEntity* line = CurveBodyEdge(KernelBodyEntity(Wire({{0, 0, 0}, {1, 0, 0}})));
    struct Row {
        KernelEntity* edge;
        double in, out;
    };
    // The arc covers parameters 1 to 2, and whole turns are added or removed until the value lands
    // there: 1.5 less two turns comes back as 1.5, and a value one turn past the start comes back
    // as 1.0. A line has no period, so its values stay as they are.
    const Row rows[] = {{arc, 1.5, 1.5},
                        {arc, 1.5 + FullTurn, 1.5},
                        {arc, 1.5 - 2 * FullTurn, 1.5},
                        {arc, 1.0 + FullTurn, 1.0},
                        {line, 7.5, 7.5},
                        {line, -3.0, -3.0}};
    for (const Row& row : rows) {
        // The parameter is changed in place, so the row's input is copied first and stays
        // available for the failure message.
        double t = row.in;
        EdgeParameterIntoRange(row.edge, &t);
        EXPECT_NEAR(row.out, t, 1e-12) << row.in;
    }
}

TEST_F(BodyQueries, MovingEdgeEndsOpensAndClosesEdges) {
    KernelBody* circle = EllipseWire(1.0, 0, 0);  // a closed edge with one vertex
    KernelEntity* edge = CurveBodyEdge(KernelBodyEntity(circle));
    KernelEdgeCurve curve;
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
    EXPECT_EQ(1, curve.vertices);
    // Half a turn opens the circle: its single shared vertex becomes two, one at each end.
    ASSERT_EQ(kModelOk, EdgeMoveEnds(edge, 0.0, HalfTurn));
    // The curve record is filled by the call and does not follow the edge, so it is read again
    // after each move.
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
    EXPECT_EQ(2, curve.vertices);
    EXPECT_NEAR(HalfTurn, curve.end - curve.start, 1e-12);
    EXPECT_EQ(edge, CurveBodyEdge(KernelBodyEntity(circle)));  // the body holds the new edge
    EXPECT_EQ(0, CurveIsFullCircle(KernelBodyEntity(circle)));

    // Ends a full turn apart close the edge again, back to one vertex, and the body counts as a
    // full circle once more.
    ASSERT_EQ(kModelOk, EdgeMoveEnds(edge, 0.0, FullTurn));
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
    EXPECT_EQ(1, curve.vertices);
    EXPECT_EQ(1, CurveIsFullCircle(KernelBodyEntity(circle)));

    KernelEntity* loose = CircleEdge();  // a standalone edge moves too
    ASSERT_EQ(kModelOk, EdgeMoveEnds(loose, 1.0, 2.0));
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(loose, &curve));
    EXPECT_EQ(2, curve.vertices);
}

TEST_F(BodyQueries, WiresFromCurveDataAndCopiesOfCurves) {
    // Must exist before the failing call below, so that the message it prints is captured.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, KernelWireFromCurveData(nullptr));
    EXPECT_NE(std::string::npos, console.Text().find("The curve could not be made into an edge."));
    EXPECT_EQ(nullptr,
              KernelCurveDataEllipse(Point3(), Vector3(), Vector3(1, 0, 0), 1.0, 0, 1));  // no normal

    // The far end at (3, 4) gives the copy's box a different extent in x and y, so swapped or lost
    // coordinates would show.
    KernelBody* line = Wire({{0, 0, 0}, {3, 4, 0}});
    KernelBody* copy = Keep(KernelCopyCurveAsWire(KernelBodyEntity(line)));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(line, copy);
    EXPECT_EQ(1, CurveIsStraight(KernelBodyEntity(copy)));
    Point3 low, high;
    ASSERT_EQ(kModelOk, KernelBodyBox(copy, &low, &high));
    EXPECT_NEAR(3.0, high.x, 1e-6);
    EXPECT_NEAR(4.0, high.y, 1e-6);
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 1, 1, &box));
    Keep(box);
    // A solid box is not a curve, so there is nothing to copy as a wire and the result is null.
    EXPECT_EQ(nullptr, KernelCopyCurveAsWire(KernelBodyEntity(box)));
}

}  // namespace body_queries_test
}  // namespace drafter
