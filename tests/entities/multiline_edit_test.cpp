// Tests of multiline editing: building the vertex chain, cutting, welding and trimming element lines,
// the corner, tee and cross joins, the public class's forwarding and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "entities/geometry_helpers.h"
#include "entities/multiline.h"
#include "entities/multiline_geometry.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "tests/database/bytes_filer.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/multiline_fixture.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace multiline_edit_test {

using entity_test_points::ExpectPoint;

constexpr double kPi = 3.14159265358979323846;

// The visible pieces of one element, as a decomposition hands them over.
class PieceRecorder : public MlineRequest {
public:
    // The wanted marker picks what the decomposition delivers, so a recorder made for one
    // element's marker receives that element alone.
    explicit PieceRecorder(int wanted) : MlineRequest(wanted) {}
    int Piece(const MlinePiece& piece) override {
        // Copies the points into a vector of its own, so a recorded piece does not depend on the
        // caller's buffer. Arc pieces are passed over but still answered with kStatusOk, so they
        // do not end the decomposition with an error.
        if (!piece.arc) pieces.emplace_back(piece.points, piece.points + piece.count);
        return kStatusOk;
    }
    // One polyline for each visible piece, in the order handed over. A piece that runs through a
    // vertex keeps its bend as an extra point, so an element going round one corner unbroken is a
    // single entry of three points.
    std::vector<std::vector<Point3>> pieces;
};

// A drawing with three styles: two elements (0.5, -0.5), three (1, 0, -1) and a four-element one whose
// two middle elements share the offset 0 (1, 0, 0, -1).
class EditWorld : public multiline_fixture::MultilineDrawing {
protected:
    void SetUp() override {
        // A fatal failure in the helper only leaves the helper, so this macro is needed to stop
        // SetUp before it adds styles to a drawing that was not started.
        ASSERT_NO_FATAL_FAILURE(StartMultilineDrawing());
        two_ = AddStyle("STANDARD", {0.5, -0.5});
        three_ = AddStyle("THREE", {1.0, 0.0, -1.0});
        group_ = AddStyle("GROUP", {1.0, 0.0, 0.0, -1.0});
    }
    void TearDown() override { StopMultilineDrawing(); }
    // A write-open multiline outside the drawing, in the xy plane.
    EntityMultilineImpl* Make(ObjectId style, ApiMultiline** outPublic = nullptr) {
        // The normal has to be set before the first vertex is appended, because appended and moved
        // points are projected onto the multiline's plane.
        EntityMultilineImpl* impl = NewMultiline(style, outPublic);
        impl->MlineSetNormal(Vector3(0, 0, 1));
        return impl;
    }
    // The multiline command's way: append each point, then move the new vertex onto it.
    static void Draw(EntityMultilineImpl* mline, const std::vector<Point3>& points) {
        // The assertions return from this function only, not from the test that called it. A
        // failed step therefore leaves a shorter chain behind, and the test goes on to its own
        // checks with it.
        for (const Point3& p : points) {
            ASSERT_EQ(kStatusOk, mline->MlineAppendVertex(p));
            // The append alone leaves the previous vertex with its old direction and miter. Moving
            // the new vertex onto the very same point makes both of them current, so the move is
            // not redundant.
            ASSERT_EQ(kStatusOk, mline->MlineMoveVertexAt(mline->MlineVertexCount() - 1, p));
        }
    }
    static std::vector<std::vector<Point3>> Pieces(EntityMultilineImpl* mline, int e) {
        // Asks for the one marker that belongs to element e. The first argument of the
        // decomposition is null, so the recorder is the only receiver.
        PieceRecorder request(kMlineMarkerElementBase + e);
        mline->MlineDrawOrDecompose(nullptr, &request);
        return request.pieces;
    }
    // The distances of element e at vertex v (the list without its corner distance).
    static std::vector<double> Distances(EntityMultilineImpl* mline, int v, int e) {
        // After the corner distance a list alternates between where the element becomes visible
        // and where it stops: 0, 2, 4 means visible from 0 to 2, hidden to 4, and visible from
        // there on. A missing list, an empty one and one holding just the corner distance all come
        // back as {}, which means nothing becomes visible at this vertex. The emptiness check also
        // keeps begin() + 1 within the list.
        const std::vector<double>* list = mline->List(v, e);
        if (!list || list->empty()) return {};
        return std::vector<double>(list->begin() + 1, list->end());
    }
    static void ExpectDistances(const std::vector<double>& want, const std::vector<double>& have) {
        // The sizes must agree before the loop indexes both vectors. The message prints the list
        // actually found, since a wrong size says little without its values.
        ASSERT_EQ(want.size(), have.size()) << testing::PrintToString(have);
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(want[i], have[i], 1e-9) << i;
    }
    // Each piece of have from its first to its last point.
    static void ExpectPieceEnds(const std::vector<std::pair<Point3, Point3>>& want,
                                const std::vector<std::vector<Point3>>& have) {
        // Fatal on a differing count, because the loop reads have by the indices of want. Only the
        // two ends are compared, so a wrong bend inside a piece goes unnoticed here and has to be
        // checked through the point count or the corner.
        ASSERT_EQ(want.size(), have.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectPoint(want[i].first, have[i].front());
            ExpectPoint(want[i].second, have[i].back());
        }
    }

    ObjectId two_ = kNullObjectId;
    ObjectId three_ = kNullObjectId;
    ObjectId group_ = kNullObjectId;
};

using MultilineEditChain = EditWorld;
using MultilineEditLines = EditWorld;
using MultilineEditJoins = EditWorld;
using MultilineEditPublic = EditWorld;

Point3 P(double x, double y, double z = 0.0) {
    return Point3(x, y, z);
}

// The unit vector at an angle counted counterclockwise from the x axis. Half of kPi gives (0, 1),
// the miter straight across a segment that runs along x.
Point3 MiterAt(double angle) {
    return Point3(std::cos(angle), std::sin(angle), 0.0);
}

// Lets directions and miters go through the same tolerance comparison as positions.
Point3 AsPoint(const Vector3& v) {
    return Point3(v.x, v.y, v.z);
}

// ---- The vertex chain -------------------------------------------------------------------------------------

TEST_F(MultilineEditChain, AppendMoveRemoveAndCloseSequences) {
    struct Step {
        char op;  // a append, m move, r remove the last vertex, c close
        // Read by the move step only. The point, in turn, is read by append and move, so remove
        // and close carry a dummy.
        int index;
        Point3 point;
    };
    struct Want {
        Point3 direction;
        double miter;  // the miter's angle; NAN: not checked
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Earlier steps are not checked one by one: each step overwrites the status, so a case
        // that expects an error must have the failing step last.
        int status;  // of the last step
        std::uint16_t flags;
        Point3 base;
        std::vector<Want> vertices;
        // The out point is the vertex that is last after the removal, not the one that went: with
        // (10, 10) removed it is (10, 0). When the only vertex goes, it is the base point. Cases
        // without a removal expect the untouched origin.
        Point3 removed;  // the out point of the last remove
    };
    // A component of a unit vector at 45 degrees: from (0, 10) to (10, 0) the direction is (r2,
    // -r2).
    const double r2 = std::sqrt(0.5);
    // An inner miter halves the angle between the way back and the way on. At (10, 0), coming from
    // (0, 0) and going to (10, 10), those lie at 180 and 90 degrees, so the miter is at 135, which
    // is 3 kPi / 4. An open end uses the style's angle from its segment instead: 90 + 90 gives kPi
    // at (10, 10). Closing makes the ends inner corners: at (0, 0) the ways lie at 45 and 0
    // degrees, giving kPi / 8, and at (10, 10) at 270 and 225, giving 11 kPi / 8.
    const Case cases[] = {
        {"the first point is the base point, the y axis the direction",
         {{'a', 0, P(2, 3)}},
         0,
         kMlineFlagBaseSet,
         P(2, 3),
         {{P(0, 1), kPi}},
         P(0, 0)},
        {"an append projects onto the plane and leaves the previous vertex alone",
         {{'a', 0, P(0, 0)}, {'a', 0, P(10, 0, 5)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(0, 1), kPi}, {P(1, 0), 3 * kPi / 4}},
         P(0, 0)},
        {"moving the new vertex brings both up to date",
         {{'a', 0, P(0, 0)}, {'a', 0, P(10, 0)}, {'m', 1, P(10, 0)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(1, 0), kPi / 2}, {P(1, 0), kPi / 2}},
         P(0, 0)},
        {"appending the same point again keeps the direction",
         {{'a', 0, P(0, 0)}, {'a', 0, P(10, 0)}, {'m', 1, P(10, 0)}, {'a', 0, P(10, 0)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(1, 0), kPi / 2}, {P(1, 0), kPi / 2}, {P(1, 0), kPi / 2}},
         P(0, 0)},
        {"moving vertex 0 moves the base point; the last vertex keeps the end angle",
         {{'a', 0, P(0, 0)}, {'a', 0, P(10, 0)}, {'m', 1, P(10, 0)}, {'m', 0, P(0, 10, 3)}},
         0,
         kMlineFlagBaseSet,
         P(0, 10),
         {{P(r2, -r2), kPi / 4}, {P(r2, -r2), kPi / 4}},
         P(0, 0)},
        {"a corner bisects, the last vertex gets the end angle",
         {{'a', 0, P(0, 0)},
          {'m', 0, P(0, 0)},
          {'a', 0, P(10, 0)},
          {'m', 1, P(10, 0)},
          {'a', 0, P(10, 10)},
          {'m', 2, P(10, 10)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(1, 0), kPi / 2}, {P(0, 1), 3 * kPi / 4}, {P(0, 1), kPi}},
         P(0, 0)},
        {"closing bisects the first and the last corner",
         {{'a', 0, P(0, 0)},
          {'a', 0, P(10, 0)},
          {'m', 1, P(10, 0)},
          {'a', 0, P(10, 10)},
          {'m', 2, P(10, 10)},
          {'c', 0, P(0, 0)}},
         0,
         kMlineFlagBaseSet | kMlineFlagClosed,
         P(0, 0),
         {{P(1, 0), kPi / 8}, {P(0, 1), 3 * kPi / 4}, {P(-r2, -r2), 11 * kPi / 8}},
         P(0, 0)},
        {"moving a vertex of a closed multiline wraps around",
         {{'a', 0, P(0, 0)},
          {'a', 0, P(10, 0)},
          {'m', 1, P(10, 0)},
          {'a', 0, P(10, 10)},
          {'m', 2, P(10, 10)},
          {'c', 0, P(0, 0)},
          {'m', 0, P(0, 10)}},
         0,
         kMlineFlagBaseSet | kMlineFlagClosed,
         P(0, 10),
         {{P(r2, -r2), NAN}, {P(0, 1), NAN}, {P(-1, 0), 5 * kPi / 4}},
         P(0, 0)},
        {"closing two vertices does nothing",
         {{'a', 0, P(0, 0)}, {'a', 0, P(10, 0)}, {'m', 1, P(10, 0)}, {'c', 0, P(0, 0)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(1, 0), kPi / 2}, {P(1, 0), kPi / 2}},
         P(0, 0)},
        {"removing the last vertex gives the new last one the end angle",
         {{'a', 0, P(0, 0)},
          {'a', 0, P(10, 0)},
          {'m', 1, P(10, 0)},
          {'a', 0, P(10, 10)},
          {'m', 2, P(10, 10)},
          {'r', 0, P(0, 0)}},
         0,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(1, 0), kPi / 2}, {P(1, 0), kPi / 2}},
         P(10, 0)},
        {"removing the only vertex gives the base point back",
         {{'a', 0, P(1, 1)}, {'r', 0, P(0, 0)}},
         0,
         kMlineFlagBaseSet,
         P(1, 1),
         {},
         P(1, 1)},
        {"removing from an empty multiline", {{'r', 0, P(0, 0)}}, 0, 0, P(0, 0), {}, P(0, 0)},
        {"moving a vertex that does not exist",
         {{'a', 0, P(0, 0)}, {'m', 1, P(5, 5)}},
         kStatusBadArgument,
         kMlineFlagBaseSet,
         P(0, 0),
         {{P(0, 1), kPi}},
         P(0, 0)},
        {"moving before the base point is set",
         {{'m', 0, P(5, 5)}},
         kStatusBadArgument,
         0,
         P(0, 0),
         {},
         P(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new, empty multiline, so no flags or vertices carry over from
        // the case before.
        EntityMultilineImpl* mline = Make(two_);
        int status = kStatusOk;
        // Declared outside the step loop so that it still holds the out point of a removal when
        // the checks run.
        Point3 removed;
        for (const Step& step : c.steps) {
            switch (step.op) {
                case 'a':
                    status = mline->MlineAppendVertex(step.point);
                    break;
                case 'm':
                    status = mline->MlineMoveVertexAt(step.index, step.point);
                    break;
                case 'r':
                    status = mline->MlineRemoveLastVertex(&removed);
                    break;
                default:
                    status = mline->MlineClose(0);
                    break;
            }
        }
        EXPECT_EQ(c.status, status);
        // Compares the whole field, not single bits, so a closed flag set by mistake shows up too,
        // for instance after the attempt to close two vertices. The base flag stays set even when
        // the only vertex has been removed.
        EXPECT_EQ(c.flags, mline->FlagsField());
        ExpectPoint(c.base, mline->BasePointField());
        ExpectPoint(c.removed, removed);
        // Fatal, because the loop below indexes the vertices by the expected count.
        ASSERT_EQ(c.vertices.size(), mline->Vertices().size());
        for (std::size_t v = 0; v < c.vertices.size(); ++v) {
            SCOPED_TRACE(v);
            const MultilineVertex& vertex = mline->Vertices()[v];
            // Exact, not within a tolerance: the cases that pass points with z 5 and 3 must end up
            // in the plane z = 0.
            EXPECT_EQ(0.0, vertex.position.z);
            ExpectPoint(c.vertices[v].direction, AsPoint(vertex.direction));
            // NAN compares unequal to everything, itself included, so the unchecked miters have to
            // be found with isnan.
            if (!std::isnan(c.vertices[v].miter))
                ExpectPoint(MiterAt(c.vertices[v].miter), AsPoint(vertex.miter));
            // Every vertex holds a list per element, its corner distance first.
            ASSERT_EQ(2u, vertex.parameters.size());
            // The two lists match the two elements of the style. An empty list would lack the
            // corner distance that the other operations expect in front.
            EXPECT_FALSE(vertex.parameters[0].empty());
        }
    }
}

TEST_F(MultilineEditChain, TheEndsKeepTheStyleAngles) {
    {
        // The angles are changed and the style closed before the multiline is made, so the
        // vertices below are computed with the new values.
        ApiObject* style = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&style, two_, kOpenForWrite, 0));
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
        impl->SetStartAngle(kPi / 4);
        impl->SetEndAngle(kPi / 3);
        ASSERT_EQ(kStatusOk, ObjectClose(style));
    }
    EntityMultilineImpl* mline = Make(two_);
    Draw(mline, {P(0, 0), P(10, 0)});
    // The segment runs along x, at angle 0, so the miters stand at exactly the style's angles, 45
    // and 60 degrees.
    ExpectPoint(MiterAt(kPi / 4), AsPoint(mline->Vertices()[0].miter));
    ExpectPoint(MiterAt(kPi / 3), AsPoint(mline->Vertices()[1].miter));
    // Moving the first vertex leaves the last one its end angle.
    ASSERT_EQ(kStatusOk, mline->MlineMoveVertexAt(0, P(0, -10)));
    // With vertex 0 at (0, -10) the segment to (10, 0) climbs at 45 degrees. Both miters turn with
    // it: the start to 45 + 45 and the end to 45 + 60 degrees.
    ExpectPoint(MiterAt(kPi / 4 + kPi / 4), AsPoint(mline->Vertices()[0].miter));
    ExpectPoint(MiterAt(kPi / 4 + kPi / 3), AsPoint(mline->Vertices()[1].miter));
    // A corner distance follows the miter: offset 0.5 over the sine of the angle to the direction.
    EXPECT_NEAR(0.5 / std::sin(kPi / 3), mline->Vertices()[1].parameters[0][0], 1e-9);
}

TEST_F(MultilineEditChain, RemovingTheLastVertexLetsTheElementsRunOn) {
    EntityMultilineImpl* mline = Make(two_);
    Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
    // Gives element 0 a gap from 2 to 3 on the segment from (10, 0) to (10, 10), the one about to
    // disappear. The corner distance in front is kept, as only the distances after it describe
    // breaks.
    mline->Vertices()[1].parameters[0] = {mline->Vertices()[1].parameters[0][0], 0.0, 2.0, 3.0};
    Point3 last;
    ASSERT_EQ(kStatusOk, mline->MlineRemoveLastVertex(&last));
    // The point handed back is the new last vertex, not the removed (10, 10).
    ExpectPoint(P(10, 0), last);
    // The gap belonged to the removed segment, so it must not survive at vertex 1. A list of just
    // 0 lets the element run up to the new end, as the single piece below confirms.
    for (int e = 0; e < 2; ++e) ExpectDistances({0.0}, Distances(mline, 1, e));
    ExpectPieceEnds({{P(0, 0.5), P(10, 0.5)}}, Pieces(mline, 0));
}

TEST_F(MultilineEditChain, AddAndDeleteVertices) {
    EntityMultilineImpl* mline = Make(two_);
    Draw(mline, {P(0, 0), P(10, 0)});
    // This reference is good only up to the preset on the next line. Adding a vertex further down
    // can move the stored vertices, so later checks fetch the lists again.
    std::vector<double>& first = mline->Vertices()[0].parameters[0];
    // Element 0 is now visible from 0 to 2, from 3 to 7 and from 8 on. The point picked later, at
    // distance 5, falls inside the middle piece.
    first = {first[0], 0.0, 2.0, 3.0, 7.0, 8.0};
    // At the start of a segment nothing is added; a point on the reference line is on no element (3).
    EXPECT_EQ(kStatusOk, mline->MlineAddVertexAt(P(0, 0.5)));
    EXPECT_EQ(2, mline->MlineVertexCount());
    // The style has its elements at 0.5 and -0.5 and none at 0, so a point on the reference line
    // hits nothing even though it lies within the multiline.
    EXPECT_EQ(kMlineStatusNoCrossing, mline->MlineAddVertexAt(P(5, 0)));
    // Mid-segment: a vertex across the point on the reference line, a quarter turn miter; the breaks
    // beyond it go and its own segment starts fully visible.
    ASSERT_EQ(kStatusOk, mline->MlineAddVertexAt(P(5, 0.5)));
    // Fatal, since the checks that follow read vertex 1 and both of its neighbours.
    ASSERT_EQ(3, mline->MlineVertexCount());
    ExpectPoint(P(5, 0), mline->MlineVertexAt(1));
    ExpectPoint(P(1, 0), AsPoint(mline->Vertices()[1].direction));
    ExpectPoint(MiterAt(kPi / 2), AsPoint(mline->Vertices()[1].miter));
    // Of 0, 2, 3, 7, 8 the entries up to distance 5 stay and 7 and 8 go. The gap from 7 to 8 is
    // not carried over to the new vertex, so the second piece runs from 3 through the new vertex
    // to 10.
    ExpectDistances({0.0, 2.0, 3.0}, Distances(mline, 0, 0));
    ExpectDistances({0.0}, Distances(mline, 1, 0));
    ExpectPieceEnds({{P(0, 0.5), P(2, 0.5)}, {P(3, 0.5), P(10, 0.5)}}, Pieces(mline, 0));

    // Deleting: the nearer end of the picked segment, measured along the element.
    ASSERT_EQ(kStatusOk, mline->MlineAddVertexAt(P(8, -0.5)));
    ASSERT_EQ(4, mline->MlineVertexCount());
    // The picked segment runs from 5 to 8. The point at 7 is 2 away from one end and 1 from the
    // other, so the vertex at 8 goes and the one at 5 stays at index 1.
    ASSERT_EQ(kStatusOk, mline->MlineDeleteVertexAt(P(7, -0.5)));  // nearer to (8, 0)
    ASSERT_EQ(3, mline->MlineVertexCount());
    ExpectPoint(P(5, 0), mline->MlineVertexAt(1));
    ASSERT_EQ(kStatusOk, mline->MlineDeleteVertexAt(P(1, 0.5)));  // vertex 0: the base point follows
    ASSERT_EQ(2, mline->MlineVertexCount());
    // The base point must equal the position of vertex 0, so deleting that vertex moves it on to
    // (5, 0). The new first vertex also takes over the start angle, as the miter check shows.
    ExpectPoint(P(5, 0), mline->BasePointField());
    ExpectPoint(MiterAt(kPi / 2), AsPoint(mline->Vertices()[0].miter));
    // With two vertices left a deletion is refused and the chain stays as it is. The ring below
    // shows the same for a closed multiline at three vertices.
    EXPECT_EQ(kStatusBadArgument, mline->MlineDeleteVertexAt(P(6, 0.5)));
    EXPECT_EQ(2, mline->MlineVertexCount());

    EntityMultilineImpl* ring = Make(two_);
    Draw(ring, {P(0, 0), P(10, 0), P(10, 10)});
    ASSERT_EQ(kStatusOk, ring->MlineClose(0));
    EXPECT_EQ(kStatusBadArgument, ring->MlineDeleteVertexAt(P(5, 0.5)));
    EXPECT_EQ(3, ring->MlineVertexCount());
}

TEST_F(MultilineEditChain, EditPointsMoveTheListedVertices) {
    EntityMultilineImpl* mline = Make(two_);
    Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
    IntArray indices;
    IntArrayAppend(&indices, 2);
    // An index out of range does not fail the call; the status is still kStatusOk and the valid
    // index 2 is moved.
    IntArrayAppend(&indices, 7);  // no such vertex: skipped
    ASSERT_EQ(kStatusOk, mline->MoveEditPoints(&indices, Vector3(0, 5, 0)));
    ExpectPoint(P(10, 15), mline->MlineVertexAt(2));
    ExpectPoint(P(10, 0), mline->MlineVertexAt(1));
    // Element 0 lies 0.5 to the left of the direction: at y = 0.5 on the first segment and at x =
    // 9.5 on the upward one. Its end follows the moved vertex to y = 15.
    ExpectPieceEnds({{P(0, 0.5), P(9.5, 15)}}, Pieces(mline, 0));
    // The piece check looks at the two ends only, so the bend at vertex 1 is checked by itself. It
    // must stay put, because lengthening the second segment leaves its direction alone.
    ExpectPoint(P(9.5, 0.5), mline->Corner(1, 0));
}

// ---- Element lines ----------------------------------------------------------------------------------------

// The multiline (0,0) (10,0) (10,10) of the four-element style: element 0 runs at y = 1 and then x = 9,
// elements 1 and 2 on the reference line, element 3 at y = -1 and then x = 11.
TEST_F(MultilineEditLines, CutPositionsAndTheWeldAcrossThem) {
    using D = std::vector<double>;
    // The list of an unbroken element: visible from its corner on, with no gap before the next
    // vertex.
    const D whole{0.0};
    const D broken{0.0, 3.0, 5.0};  // element 0 at vertex 0: visible 0 to 3 and from 5 on
    // Distances count from the element's own corner, not from the vertex. In the case across a
    // vertex, element 0 turns at (9, 1), so the point (9, 4) is at distance 3, not 4. Vertex 0
    // then holds 0, 5, hidden from 5 to the end of its segment, and vertex 1 holds 3, visible
    // again from there.
    struct Case {
        const char* name;
        D preset;  // element 0 at vertex 0 (empty: as drawn)
        Point3 p1;
        Point3 p2;
        // Nonzero cuts every element at the two points' distances. With 0 the cut covers the
        // elements that share the picked element's offset, so a pick on the reference line cuts 1
        // and 2 together and leaves 0 and 3 alone.
        int all;
        std::vector<D> vertex0;  // per element
        std::vector<D> vertex1;
        // A weld closes the gap between its points and leaves other gaps alone. Cutting 1 to 2 out
        // of 0, 3, 5 gives 0, 1, 2, 3, 5, and the weld brings back 0, 3, 5.
        std::vector<D> welded0;  // vertex 0 after the weld across the same points
        std::vector<D> welded1;
    };
    const Case cases[] = {
        {"inside a piece of one element",
         {},
         P(2, 1),
         P(4, 1),
         0,
         {{0, 2, 4}, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"the points in either order",
         {},
         P(4, 1),
         P(2, 1),
         0,
         {{0, 2, 4}, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"inside a piece of a broken element",
         broken,
         P(1, 1),
         P(2, 1),
         0,
         {{0, 1, 2, 3, 5}, whole, whole, whole},
         {whole, whole, whole, whole},
         {broken, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"from a piece start",
         broken,
         P(5, 1),
         P(7, 1),
         0,
         {{0, 3, 7}, whole, whole, whole},
         {whole, whole, whole, whole},
         {{0, 3}, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"from a gap into a piece",
         broken,
         P(4, 1),
         P(6, 1),
         0,
         {{0, 3, 6}, whole, whole, whole},
         {whole, whole, whole, whole},
         {{0, 3}, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"across a vertex",
         {},
         P(5, 1),
         P(9, 4),
         0,
         {{0, 5}, whole, whole, whole},
         {{3}, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"every element",
         {},
         P(2, 1),
         P(4, 1),
         1,
         {{0, 2, 4}, {0, 2, 4}, {0, 2, 4}, {0, 2, 4}},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole}},
        {"the group at one offset",
         {},
         P(2, 0),
         P(4, 0),
         0,
         {whole, {0, 2, 4}, {0, 2, 4}, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole},
         {whole, whole, whole, whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityMultilineImpl* mline = Make(group_);
        Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
        if (!c.preset.empty()) {
            std::vector<double>& list = mline->Vertices()[0].parameters[0];
            // Cuts the list down to the corner distance before the preset goes in behind it.
            // Replacing the whole list would lose the place where the element meets its miter.
            list.resize(1);
            list.insert(list.end(), c.preset.begin(), c.preset.end());
        }
        // With null locations the cut finds element, segment and distance from the two points
        // itself.
        ASSERT_EQ(kStatusOk, mline->MlineCut(c.p1, c.p2, c.all, nullptr, nullptr));
        // All four lists are checked in each case, so a cut that spills over to an element it
        // should leave alone is caught as well.
        for (int e = 0; e < 4; ++e) {
            SCOPED_TRACE(e);
            ExpectDistances(c.vertex0[e], Distances(mline, 0, e));
            ExpectDistances(c.vertex1[e], Distances(mline, 1, e));
        }
        ASSERT_EQ(kStatusOk, mline->MlineWeld(c.p1, c.p2));
        for (int e = 0; e < 4; ++e) {
            SCOPED_TRACE(e);
            ExpectDistances(c.welded0[e], Distances(mline, 0, e));
            ExpectDistances(c.welded1[e], Distances(mline, 1, e));
        }
    }
}

TEST_F(MultilineEditLines, CutPiecesAcrossAVertexAndRefusals) {
    EntityMultilineImpl* mline = Make(group_);
    Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
    // A cut over a vertex leaves one piece on each side of it: up to (5, 1) on the first segment
    // and from (9, 4) on the second.
    ASSERT_EQ(kStatusOk, mline->MlineCut(P(5, 1), P(9, 4), 0, nullptr, nullptr));
    ExpectPieceEnds({{P(0, 1), P(5, 1)}, {P(9, 4), P(9, 10)}}, Pieces(mline, 0));
    ASSERT_EQ(kStatusOk, mline->MlineWeld(P(5, 1), P(9, 4)));
    ASSERT_EQ(1u, Pieces(mline, 0).size());
    // The weld must join the two parts into one polyline again. Its three points are the start,
    // the bend at (9, 1) and the end, so the pieces are not merely touching at the corner.
    EXPECT_EQ(3u, Pieces(mline, 0)[0].size());

    // The same point twice, or equal locations, change nothing; a point on no element answers 3.
    const std::vector<MultilineVertex> before = mline->Vertices();
    EXPECT_EQ(kStatusOk, mline->MlineCut(P(2, 1), P(2, 1), 1, nullptr, nullptr));
    // Vertex, element and distance, in that order. The points passed along with it differ from
    // each other, so it is the equal locations that make the cut do nothing.
    const MultilineLocation at{0, 0, 2.0};
    EXPECT_EQ(kStatusOk, mline->MlineCut(P(2, 1), P(3, 1), 1, &at, &at));
    // One point off the elements is enough to refuse the cut, though the other lies on element 0.
    // The lists compared below must show no half-made cut.
    EXPECT_EQ(kMlineStatusNoCrossing, mline->MlineCut(P(2, 1), P(3, 7), 1, nullptr, nullptr));
    EXPECT_EQ(kMlineStatusNoCrossing, mline->MlineWeld(P(2, 5), P(3, 1)));
    for (std::size_t v = 0; v < before.size(); ++v)
        EXPECT_EQ(before[v].parameters, mline->Vertices()[v].parameters);
    // Locations given stand for the points.
    const MultilineLocation from{0, 3, 6.0};
    const MultilineLocation to{0, 3, 8.0};
    ASSERT_EQ(kStatusOk, mline->MlineCut(P(0, 0), P(1, 1), 0, &from, &to));
    ExpectDistances({0, 6, 8}, Distances(mline, 0, 3));
    // The chain has three vertices, so index 7 is out of range and the call is refused instead of
    // reading past the end.
    const MultilineLocation nowhere{7, 3, 1.0};
    EXPECT_EQ(kStatusBadArgument, mline->MlineCut(P(0, 0), P(1, 1), 0, &from, &nowhere));
}

TEST_F(MultilineEditLines, TrimElementFromTheStartOrToTheEnd) {
    using D = std::vector<double>;
    // A trim in a gap drops the far side whole: at 4 the list 0, 3, 5 becomes 5 when trimming from
    // the start and 0, 3 when trimming to the end. Inside a piece the trim point becomes its new
    // start or end: at 1 from the start the result is 1, 3, 5.
    struct Case {
        const char* name;
        MultilineLocation at;
        // Nonzero removes what comes before the location, zero what comes after it. Lists on the
        // removed side end up empty, such as vertex 0 when the start moves to distance 2 beyond
        // vertex 1.
        int fromStart;
        D vertex0;
        D vertex1;
        D vertex2;
    };
    // Element 0 at vertex 0 holds 0 3 5: visible 0 to 3 and from 5 through the rest.
    const Case cases[] = {
        {"start inside a piece", {0, 0, 1.0}, 1, {1, 3, 5}, {0}, {0}},
        {"start in a gap", {0, 0, 4.0}, 1, {5}, {0}, {0}},
        {"start before the corner extends the element", {0, 0, -2.0}, 1, {-2, 3, 5}, {0}, {0}},
        {"start on a later segment", {1, 0, 2.0}, 1, {}, {2}, {0}},
        {"end in a gap", {0, 0, 4.0}, 0, {0, 3}, {}, {}},
        {"end inside a piece", {0, 0, 2.0}, 0, {0, 2}, {}, {}},
        {"end on a later segment", {1, 0, 2.0}, 0, {0, 3, 5}, {0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityMultilineImpl* mline = Make(group_);
        Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
        std::vector<double>& list = mline->Vertices()[0].parameters[0];
        // Keeps the corner distance as the first entry; the values behind it are what the table's
        // expectations start from.
        list = {list[0], 0.0, 3.0, 5.0};
        ASSERT_EQ(kStatusOk, mline->MlineTrimElement(c.at, c.fromStart));
        ExpectDistances(c.vertex0, Distances(mline, 0, 0));
        ExpectDistances(c.vertex1, Distances(mline, 1, 0));
        ExpectDistances(c.vertex2, Distances(mline, 2, 0));
        // The other elements are left alone.
        ExpectDistances({0.0}, Distances(mline, 0, 3));
    }
    EntityMultilineImpl* mline = Make(group_);
    Draw(mline, {P(0, 0), P(10, 0)});
    // Elements count from 0, so index 4 is one past the end of the four-element style. The next
    // call does the same with vertex 2 of a two-vertex multiline.
    EXPECT_EQ(kStatusBadArgument, mline->MlineTrimElement({0, 4, 1.0}, 1));
    EXPECT_EQ(kStatusBadArgument, mline->MlineTrimElement({2, 0, 1.0}, 0));
}

// ---- Joins ------------------------------------------------------------------------------------------------

// Corner: a horizontal multiline, picked left of the crossing, and a vertical one (x = 5) picked above
// or below it.
TEST_F(MultilineEditJoins, CornerJoinTrimsEveryElementAtItsPartner) {
    // The vertical multiline runs up, so its element 0 is on the left, at x = 4.5 with two
    // elements or 4 with three. Kept above, the horizontal element at y = 0.5 stops at 4.5 and the
    // one at -0.5 runs on to 5.5. Kept below, the inside of the corner is on the other side, and
    // the two ends swap.
    struct Case {
        const char* name;
        bool threeElements;  // the horizontal one
        bool otherThree;     // the vertical one
        // Its sign says which part of the vertical multiline is kept: positive the part above the
        // crossing, negative the part below.
        double otherPickY;
        std::vector<std::vector<std::pair<Point3, Point3>>> pieces;  // per element of the horizontal one
    };
    const Case cases[] = {
        {"two elements, the other kept above",
         false,
         false,
         3,
         {{{P(0, 0.5), P(4.5, 0.5)}}, {{P(0, -0.5), P(5.5, -0.5)}}}},
        // Both keep the part before the crossing: the pairing turns round.
        {"two elements, the other kept below",
         false,
         false,
         -3,
         {{{P(0, 0.5), P(5.5, 0.5)}}, {{P(0, -0.5), P(4.5, -0.5)}}}},
        {"three elements",
         true,
         true,
         3,
         {{{P(0, 1), P(4, 1)}}, {{P(0, 0), P(5, 0)}}, {{P(0, -1), P(6, -1)}}}},
        // Two elements against three: the outer ones meet the other's outer ones.
        {"two elements against three",
         false,
         true,
         3,
         {{{P(0, 0.5), P(4, 0.5)}}, {{P(0, -0.5), P(6, -0.5)}}}},
        // Three against two: the middle element goes with the other's element farther from the pick, and
        // with the pairing turned round when both keep the part before the crossing.
        {"three elements against two",
         true,
         false,
         3,
         {{{P(0, 1), P(4.5, 1)}}, {{P(0, 0), P(5.5, 0)}}, {{P(0, -1), P(5.5, -1)}}}},
        {"three elements against two, the other kept below",
         true,
         false,
         -3,
         {{{P(0, 1), P(5.5, 1)}}, {{P(0, 0), P(5.5, 0)}}, {{P(0, -1), P(4.5, -1)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectId style = c.threeElements ? three_ : two_;
        // The distance of the outermost element from the reference line. It places the pick
        // exactly on element 0, whichever style is used.
        const double offset = c.threeElements ? 1.0 : 0.5;
        const double otherOffset = c.otherThree ? 1.0 : 0.5;
        EntityMultilineImpl* h = Make(style);
        Draw(h, {P(0, 0), P(10, 0)});
        EntityMultilineImpl* v = Make(c.otherThree ? three_ : two_);
        Draw(v, {P(5, -5), P(5, 5)});
        // Goes in holding the pick and comes back as the crossing of the two reference lines, not
        // of the picked elements, hence (5, 0) for either width.
        Point3 crossing = P(2, offset);
        ASSERT_EQ(kStatusOk,
                  h->MlineCornerJoin(P(2, offset), v, P(5 - otherOffset, c.otherPickY), &crossing));
        ExpectPoint(P(5, 0), crossing);
        // The horizontal one now ends at the crossing with its end caps suppressed.
        ASSERT_EQ(2, h->MlineVertexCount());
        ExpectPoint(P(5, 0), h->MlineVertexAt(1));
        // Only the end that now sits at the crossing loses its caps; the start at (0, 0) is still
        // a free end and keeps them.
        EXPECT_EQ(1, h->MlineEndCapsSuppressed());
        EXPECT_EQ(0, h->MlineStartCapsSuppressed());
        for (std::size_t e = 0; e < c.pieces.size(); ++e) {
            SCOPED_TRACE(e);
            ExpectPieceEnds(c.pieces[e], Pieces(h, static_cast<int>(e)));
        }
        // The checks below assume a vertical multiline kept above the crossing and the same
        // offsets on both sides. The other cases stop here.
        if (c.otherPickY < 0 || c.threeElements != c.otherThree) continue;
        // Then the vertical one, picked above the crossing: it starts there.
        crossing = P(5 - offset, 3);
        // The same join with the roles exchanged. The horizontal multiline already ends at (5, 0)
        // by now, and the crossing must still be found at that end.
        ASSERT_EQ(kStatusOk, v->MlineCornerJoin(P(5 - offset, 3), h, P(2, offset), &crossing));
        ExpectPoint(P(5, 0), v->MlineVertexAt(0));
        EXPECT_EQ(1, v->MlineStartCapsSuppressed());
        // The start of element 0, (4.5, 0.5) for two elements, is just where the horizontal
        // element 0 ended, so the two lines meet in one point. The outermost element on the other
        // side does the same below the reference line.
        ExpectPieceEnds({{P(5 - offset, offset), P(5 - offset, 5)}}, Pieces(v, 0));
        ExpectPieceEnds({{P(5 + offset, -offset), P(5 + offset, 5)}}, Pieces(v, c.threeElements ? 2 : 1));
    }
}

// Tee: a vertical multiline, kept below (or above) the crossing, ends at a horizontal one.
TEST_F(MultilineEditJoins, TeeJoinKinds) {
    using Ends = std::vector<std::pair<Point3, Point3>>;
    struct Case {
        const char* name;
        // In every kind the stem's outer elements stop at the bar's outer line facing the stem.
        // Kind 1 leaves the bar whole; kinds 0 and 2 open that facing line between the stem's
        // outer elements. Kind 2 also carries the middle element of a three-element stem on to the
        // bar's middle line, so its ends are -1, 0, -1.
        int kind;
        bool threeElements;
        std::vector<double> stemEnds;  // where each element of the stem ends (its y)
        std::vector<Ends> barPieces;   // per element of the bar
        bool above = false;            // the stem is kept above the bar
        // A negative scale swaps the sides of the bar's elements: with -1 element 0 lies at y =
        // -0.5. A stem from below then has to open element 0 where it would otherwise open element
        // 1.
        double barScale = 1.0;
    };
    const Case cases[] = {
        {"kind 0, two elements, from above",
         0,
         false,
         {0.5, 0.5},
         {{{P(0, 0.5), P(4.5, 0.5)}, {P(5.5, 0.5), P(10, 0.5)}}, {{P(0, -0.5), P(10, -0.5)}}},
         true},
        // A mirrored bar (negative scale) has its element 0 below: the facing turns round.
        {"kind 0, two elements, a mirrored bar",
         0,
         false,
         {-0.5, -0.5},
         {{{P(0, -0.5), P(4.5, -0.5)}, {P(5.5, -0.5), P(10, -0.5)}}, {{P(0, 0.5), P(10, 0.5)}}},
         false,
         -1.0},
        {"kind 0, two elements",
         0,
         false,
         {-0.5, -0.5},
         {{{P(0, 0.5), P(10, 0.5)}}, {{P(0, -0.5), P(4.5, -0.5)}, {P(5.5, -0.5), P(10, -0.5)}}}},
        {"kind 1, two elements",
         1,
         false,
         {-0.5, -0.5},
         {{{P(0, 0.5), P(10, 0.5)}}, {{P(0, -0.5), P(10, -0.5)}}}},
        {"kind 2, two elements",
         2,
         false,
         {-0.5, -0.5},
         {{{P(0, 0.5), P(10, 0.5)}}, {{P(0, -0.5), P(4.5, -0.5)}, {P(5.5, -0.5), P(10, -0.5)}}}},
        {"kind 0, three elements",
         0,
         true,
         {-1, -1, -1},
         {{{P(0, 1), P(10, 1)}}, {{P(0, 0), P(10, 0)}}, {{P(0, -1), P(4, -1)}, {P(6, -1), P(10, -1)}}}},
        {"kind 1, three elements",
         1,
         true,
         {-1, -1, -1},
         {{{P(0, 1), P(10, 1)}}, {{P(0, 0), P(10, 0)}}, {{P(0, -1), P(10, -1)}}}},
        {"kind 2, three elements: the middle meets the middle",
         2,
         true,
         {-1, 0, -1},
         {{{P(0, 1), P(10, 1)}}, {{P(0, 0), P(10, 0)}}, {{P(0, -1), P(4, -1)}, {P(6, -1), P(10, -1)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectId style = c.threeElements ? three_ : two_;
        const double offset = c.threeElements ? 1.0 : 0.5;
        EntityMultilineImpl* bar = Make(style);
        // Set before the vertices are drawn, so the corner distances are computed with it.
        bar->MlineSetScale(c.barScale);
        Draw(bar, {P(0, 0), P(10, 0)});
        EntityMultilineImpl* stem = Make(style);
        Draw(stem, {P(5, -10), P(5, 10)});
        // On the stem's element 0, which is on the left as the stem runs up. The height decides
        // which part is kept: y = 8 keeps what is above the bar, y = -8 what is below.
        const Point3 pick = P(5 - offset, c.above ? 8 : -8);
        Point3 crossing = pick;
        ASSERT_EQ(kStatusOk, stem->MlineTeeJoin(c.kind, pick, bar, P(2, offset), &crossing));
        ExpectPoint(P(5, 0), crossing);
        // A stem kept above starts at the crossing, so vertex 0 moves there; one kept below ends
        // there, so it is vertex 1. The suppressed caps follow the same end.
        ExpectPoint(P(5, 0), stem->MlineVertexAt(c.above ? 0 : 1));
        EXPECT_EQ(c.above ? 0 : 1, stem->MlineEndCapsSuppressed());
        EXPECT_EQ(c.above ? 1 : 0, stem->MlineStartCapsSuppressed());
        const int m = c.threeElements ? 3 : 2;
        for (int e = 0; e < m; ++e) {
            SCOPED_TRACE(e);
            // The x of element e, from left to right. Two elements are twice the offset apart,
            // giving 4.5 and 5.5; three are one offset apart, giving 4, 5 and 6.
            const double x = 5 - offset + e * offset * (c.threeElements ? 1.0 : 2.0);
            const double end = c.stemEnds[static_cast<std::size_t>(e)];
            ExpectPieceEnds(
                {c.above ? std::make_pair(P(x, end), P(x, 10)) : std::make_pair(P(x, -10), P(x, end))},
                Pieces(stem, e));
            // The bar is checked after the stem's join without a call of its own: a tee edits both
            // multilines.
            ExpectPieceEnds(c.barPieces[static_cast<std::size_t>(e)], Pieces(bar, e));
        }
    }
}

// Cross: a horizontal and a vertical three-element multiline crossing at (5, 0).
TEST_F(MultilineEditJoins, CrossJoinKinds) {
    using Ends = std::vector<std::pair<Point3, Point3>>;
    const Ends hWhole0{{P(0, 1), P(10, 1)}};
    const Ends hWhole1{{P(0, 0), P(10, 0)}};
    const Ends hWhole2{{P(0, -1), P(10, -1)}};
    // The opening runs from 4 to 6, the full width between the vertical multiline's outer
    // elements, though only these two outer lines are broken.
    const Ends hOpen0{{P(0, 1), P(4, 1)}, {P(6, 1), P(10, 1)}};
    const Ends hOpen2{{P(0, -1), P(4, -1)}, {P(6, -1), P(10, -1)}};
    // The vertical one runs up: element 0 at x = 4, 1 at x = 5, 2 at x = 6.
    const Ends vOpen0{{P(4, -5), P(4, -1)}, {P(4, 1), P(4, 5)}};
    const Ends vOpen1{{P(5, -5), P(5, -1)}, {P(5, 1), P(5, 5)}};
    const Ends vOpen2{{P(6, -5), P(6, -1)}, {P(6, 1), P(6, 5)}};
    const Ends vWhole1{{P(5, -5), P(5, 5)}};
    struct Case {
        // Kind 0 opens the other's outer elements and all of this one's. Kind 1 leaves the other
        // whole and opens all of this one's. Kind 2 opens the outer elements of both and lets the
        // two middle lines cross unbroken.
        int kind;
        std::vector<Ends> h;
        std::vector<Ends> v;
    };
    const Case cases[] = {
        {0, {hOpen0, hWhole1, hOpen2}, {vOpen0, vOpen1, vOpen2}},
        {1, {hWhole0, hWhole1, hWhole2}, {vOpen0, vOpen1, vOpen2}},
        {2, {hOpen0, hWhole1, hOpen2}, {vOpen0, vWhole1, vOpen2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EntityMultilineImpl* h = Make(three_);
        Draw(h, {P(0, 0), P(10, 0)});
        EntityMultilineImpl* v = Make(three_);
        Draw(v, {P(5, -5), P(5, 5)});
        // The pick is on the vertical multiline's element 0 at x = 4. The result must again be the
        // crossing of the reference lines.
        Point3 crossing = P(4, 3);
        // This one is the vertical multiline: every element of it is opened across the other.
        ASSERT_EQ(kStatusOk, v->MlineCrossJoin(c.kind, P(4, 3), h, P(2, 1), &crossing));
        ExpectPoint(P(5, 0), crossing);
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(e);
            ExpectPieceEnds(c.h[static_cast<std::size_t>(e)], Pieces(h, e));
            ExpectPieceEnds(c.v[static_cast<std::size_t>(e)], Pieces(v, e));
        }
        // No vertex moved.
        ExpectPoint(P(5, 5), v->MlineVertexAt(1));
        ExpectPoint(P(10, 0), h->MlineVertexAt(1));
    }
}

TEST_F(MultilineEditJoins, SelfClosedUnjoinableAndParallelJoins) {
    // One multiline with itself on adjacent segments: nothing, for every join.
    EntityMultilineImpl* bend = Make(two_);
    Draw(bend, {P(0, 0), P(10, 0), P(10, 10)});
    // Kept as a copy so that positions and lists can be compared after three joins that must
    // change nothing.
    const std::vector<MultilineVertex> before = bend->Vertices();
    Point3 crossing = P(5, 0.5);
    EXPECT_EQ(kStatusOk, bend->MlineCornerJoin(P(5, 0.5), bend, P(9.5, 5), &crossing));
    // Set back to the pick before each join, because the previous call may have written its
    // crossing into it.
    crossing = P(5, 0.5);
    EXPECT_EQ(kStatusOk, bend->MlineTeeJoin(0, P(5, 0.5), bend, P(9.5, 5), &crossing));
    crossing = P(5, 0.5);
    EXPECT_EQ(kStatusOk, bend->MlineCrossJoin(0, P(5, 0.5), bend, P(6, 0.5), &crossing));
    ASSERT_EQ(before.size(), bend->Vertices().size());
    for (std::size_t v = 0; v < before.size(); ++v) {
        ExpectPoint(before[v].position, bend->Vertices()[v].position, 0);
        EXPECT_EQ(before[v].parameters, bend->Vertices()[v].parameters);
    }
    // Moving no vertex is not enough: a join that gave up halfway could still have switched the
    // caps off, so neither flag may be set.
    EXPECT_EQ(0, bend->FlagsField() & (kMlineFlagStartCapsOff | kMlineFlagEndCapsOff));

    // A loop of one multiline: its last segment crosses its first at (5, 0). With both picks keeping the
    // same side nothing happens; picked before the crossing on the first segment and after it on the last,
    // the vertices of the loop go (40).
    EntityMultilineImpl* loop = Make(two_);
    // The last segment runs down at x = 5, so its element 0 is on the right, at x = 5.5, and the
    // second pick uses that x. The pick at y = 5 comes before the crossing and the one at y = -3
    // after it.
    Draw(loop, {P(0, 0), P(10, 0), P(10, 10), P(5, 10), P(5, -5)});
    crossing = P(2, 0.5);
    EXPECT_EQ(kStatusOk, loop->MlineCornerJoin(P(2, 0.5), loop, P(5.5, 5), &crossing));
    EXPECT_EQ(5, loop->MlineVertexCount());
    crossing = P(2, 0.5);
    // The three vertices between the two picked segments, (10, 0), (10, 10) and (5, 10), are
    // deleted. The first and the last vertex remain, and the status tells the caller that vertices
    // went.
    EXPECT_EQ(kMlineStatusVerticesDeleted, loop->MlineCornerJoin(P(2, 0.5), loop, P(5.5, -3), &crossing));
    ASSERT_EQ(2, loop->MlineVertexCount());
    ExpectPoint(P(0, 0), loop->MlineVertexAt(0));
    ExpectPoint(P(5, -5), loop->MlineVertexAt(1));

    // A closed multiline: corner and cross 0, tee 3.
    EntityMultilineImpl* ring = Make(two_);
    Draw(ring, {P(0, 0), P(10, 0), P(10, 10)});
    ASSERT_EQ(kStatusOk, ring->MlineClose(0));
    EntityMultilineImpl* other = Make(two_);
    Draw(other, {P(5, -5), P(5, 5)});
    crossing = P(2, 0.5);
    EXPECT_EQ(kStatusOk, ring->MlineCornerJoin(P(2, 0.5), other, P(4.5, 3), &crossing));
    EXPECT_EQ(kStatusBadArgument, ring->MlineTeeJoin(1, P(2, 0.5), other, P(4.5, 3), &crossing));
    EXPECT_EQ(kStatusOk, ring->MlineCrossJoin(1, P(2, 0.5), other, P(4.5, 3), &crossing));
    // The tee is refused just as well when the closed multiline is the other one, so both partners
    // have to be checked.
    EXPECT_EQ(kStatusBadArgument, other->MlineTeeJoin(1, P(4.5, 3), ring, P(2, 0.5), &crossing));

    // Not joinable: another plane, or too few vertices.
    EntityMultilineImpl* h = Make(two_);
    Draw(h, {P(0, 0), P(10, 0)});
    EntityMultilineImpl* tilted = Make(two_);
    // The plane is set before drawing, so these points, which vary in z, are kept as they are
    // instead of being flattened into the xy plane.
    tilted->MlineSetNormal(Vector3(1, 0, 0));
    Draw(tilted, {P(5, 0, -5), P(5, 0, 5)});
    crossing = P(2, 0.5);
    EXPECT_EQ(kMlineStatusNotJoinable, h->MlineCornerJoin(P(2, 0.5), tilted, P(5, 0.5, 0), &crossing));
    EXPECT_EQ(kMlineStatusNotJoinable, h->MlineTeeJoin(0, P(2, 0.5), tilted, P(5, 0.5, 0), &crossing));
    EXPECT_EQ(kMlineStatusNotJoinable, h->MlineCrossJoin(0, P(2, 0.5), tilted, P(5, 0.5, 0), &crossing));
    EntityMultilineImpl* single = Make(two_);
    // One vertex gives no segment to cross, so the pair is refused before any crossing is looked
    // for. The direct calls of MlinesJoinable below show the same answer next to that of a good
    // pair.
    Draw(single, {P(5, 5)});
    EXPECT_EQ(kMlineStatusNotJoinable, h->MlineCornerJoin(P(2, 0.5), single, P(5, 5), &crossing));
    EXPECT_EQ(0, MlinesJoinable(h, single));
    EXPECT_EQ(1, MlinesJoinable(h, other));

    // Parallel multilines have no crossing: 2.
    EntityMultilineImpl* parallel = Make(two_);
    Draw(parallel, {P(0, 5), P(10, 5)});
    crossing = P(2, 0.5);
    EXPECT_EQ(kMlineStatusNoJoinCrossing, h->MlineCornerJoin(P(2, 0.5), parallel, P(3, 5.5), &crossing));
    // A tee whose crossing lies beyond the other's end: 2.
    EntityMultilineImpl* shortBar = Make(two_);
    // The reference lines would meet at (5, 3), but the bar ends at x = 0. A tee does not lengthen
    // the other multiline, so this counts as no crossing.
    Draw(shortBar, {P(-5, 3), P(0, 3)});
    EntityMultilineImpl* stem = Make(two_);
    Draw(stem, {P(5, -5), P(5, 1)});
    crossing = P(5.5, -2);
    EXPECT_EQ(kMlineStatusNoJoinCrossing, stem->MlineTeeJoin(0, P(5.5, -2), shortBar, P(-2, 3.5), &crossing));
}

// ---- The public class and undo ----------------------------------------------------------------------------

TEST_F(MultilineEditPublic, PublicOperationsForwardOneToOne) {
    ApiMultiline* pub = nullptr;
    EntityMultilineImpl* mline = Make(group_, &pub);
    // The same append and move as in Draw, but through the public calls. The points go in as
    // integers holding their addresses, so each must stay alive during its call.
    for (const Point3& p : {P(0, 0), P(10, 0), P(10, 10)}) {
        ASSERT_EQ(kStatusOk, ApiMultilineAppendVertex(pub, p));
        const std::uintptr_t index = static_cast<std::uintptr_t>(mline->MlineVertexCount() - 1);
        ASSERT_EQ(kStatusOk, pub->ChangeD(index, reinterpret_cast<std::uintptr_t>(&p)));
    }
    ASSERT_EQ(3, mline->MlineVertexCount());
    // The last segment runs up and the end angle adds a quarter turn, so the miter is at kPi. This
    // shows that the move reached the implementation with the right index and point.
    ExpectPoint(MiterAt(kPi), AsPoint(mline->Vertices()[2].miter));
    const Point3 a = P(2, 1);
    const Point3 b = P(4, 1);
    ASSERT_EQ(kStatusOk, ApiMultilineChange3(pub, reinterpret_cast<std::uintptr_t>(&a),
                                             reinterpret_cast<std::uintptr_t>(&b), 1));
    // The points lie on element 0, so a gap on element 3 proves that the last argument, cutting
    // every element, was passed on.
    ExpectDistances({0, 2, 4}, Distances(mline, 0, 3));
    ASSERT_EQ(kStatusOk,
              pub->Change2(reinterpret_cast<std::uintptr_t>(&a), reinterpret_cast<std::uintptr_t>(&b)));
    ExpectDistances({0}, Distances(mline, 0, 3));
    // An address of 0 stands for a missing point and is refused with a status before anything is
    // read through it.
    EXPECT_EQ(kStatusBadArgument, pub->Change2(0, reinterpret_cast<std::uintptr_t>(&b)));
    const Point3 mid = P(5, 1);
    ASSERT_EQ(kStatusOk, pub->ChangeA(reinterpret_cast<std::uintptr_t>(&mid)));
    EXPECT_EQ(4, mline->MlineVertexCount());
    // The pick is exactly at the vertex just added, so that vertex is the nearest end and goes,
    // leaving the original three.
    ASSERT_EQ(kStatusOk, pub->ChangeB(reinterpret_cast<std::uintptr_t>(&mid)));
    EXPECT_EQ(3, mline->MlineVertexCount());
    ASSERT_EQ(kStatusOk, pub->SetValueA(0));
    EXPECT_EQ(1, mline->MlineIsClosed());
    Point3 last;
    // Removes (10, 10) and hands back the vertex that is now last, as the internal call does.
    ASSERT_EQ(kStatusOk, pub->ChangeC(reinterpret_cast<std::uintptr_t>(&last)));
    ExpectPoint(P(10, 0), last);

    // The joins, through the public other entity.
    ApiMultiline* otherPub = nullptr;
    EntityMultilineImpl* h = Make(two_, &otherPub);
    Draw(h, {P(0, 0), P(10, 0)});
    ApiMultiline* stemPub = nullptr;
    EntityMultilineImpl* stem = Make(two_, &stemPub);
    Draw(stem, {P(5, -10), P(5, 10)});
    const Point3 pick = P(4.5, -8);
    const Point3 otherPick = P(2, 0.5);
    Point3 crossing = pick;
    ASSERT_EQ(kStatusOk, ApiMultilineRelate3(stemPub, 1, reinterpret_cast<std::uintptr_t>(&pick), otherPub,
                                             reinterpret_cast<std::uintptr_t>(&otherPick),
                                             reinterpret_cast<std::uintptr_t>(&crossing)));
    // The stem's upper end came down from (5, 10) to the bar, so the kind, both picks and the
    // other entity all arrived in the right places.
    ExpectPoint(P(5, 0), stem->MlineVertexAt(1));
    // Another kind of entity cannot be joined.
    ApiLine line;
    ApiLineSetStart(&line, P(0, 3));
    ApiLineSetEnd(&line, P(10, 3));
    EXPECT_EQ(kMlineStatusNotJoinable,
              ApiMultilineRelate1(stemPub, reinterpret_cast<std::uintptr_t>(&pick), &line,
                                  reinterpret_cast<std::uintptr_t>(&otherPick),
                                  reinterpret_cast<std::uintptr_t>(&crossing)));
    // Neither the tee nor the refused join may move the bar's vertices.
    ExpectPoint(P(10, 0), h->MlineVertexAt(1));
}

using entity_test_undo::CaptureSnapshot;
using entity_test_undo::g_snapshots;

TEST_F(MultilineEditPublic, UndoGivesTheMultilineBackByteForByte) {
    using Edit = void (*)(EntityMultilineImpl*);
    const std::pair<const char*, Edit> edits[] = {
        {"append and move",
         [](EntityMultilineImpl* m) {
             // Index 3 is the vertex appended just before to the three drawn ones. The edits
             // ignore their statuses; the test checks instead that the written bytes have changed.
             m->MlineAppendVertex(P(20, 20));
             m->MlineMoveVertexAt(3, P(20, 25));
         }},
        {"cut, add and close",
         [](EntityMultilineImpl* m) {
             m->MlineCut(P(2, 1), P(4, 1), 1, nullptr, nullptr);
             m->MlineAddVertexAt(P(5, 1));
             m->MlineClose(0);
         }},
        {"remove and trim",
         [](EntityMultilineImpl* m) {
             Point3 out;
             m->MlineRemoveLastVertex(&out);
             m->MlineTrimElement({0, 0, 3.0}, 0);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        // Unlike the multilines from Make, this one is added to the database: the edit and the
        // replay find it again through its id.
        auto* mline = new ApiMultiline();
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, db_->AddObject(&id, mline));
        auto* impl = static_cast<EntityMultilineImpl*>(ObjectImpl(mline));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        ASSERT_EQ(kStatusOk, impl->MlineSetStyle(group_));
        impl->MlineSetNormal(Vector3(0, 0, 1));
        Draw(impl, {P(0, 0), P(10, 0), P(10, 10)});
        BytesFiler original;
        // Taken while the object is still open after drawing, as the state that the undo has to
        // restore.
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&original));
        // Closing ends the creation before recording starts, so the later open for write is a
        // change of its own with the drawn state to return to.
        ASSERT_EQ(kStatusOk, ObjectClose(mline));

        // The snapshot list is shared between the cases, and the count below must see this edit
        // alone.
        g_snapshots.clear();
        // The previous hook is kept so that it can be put back at the end of the case.
        const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        ObjectBase recorder;
        db_->SetUndoRecorder(&recorder);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        impl = static_cast<EntityMultilineImpl*>(ObjectImpl(object));
        edit(impl);
        BytesFiler changed;
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&changed));
        // Without this check an edit that failed throughout would pass, since undoing nothing also
        // gives equal bytes.
        EXPECT_NE(original.bytes, changed.bytes);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        // Switched off before the replay, so that the replay is not recorded as well. The recorder
        // is also a local object and must not stay registered beyond this case.
        db_->SetUndoRecorder(nullptr);
        // Several operations during one open must yield a single snapshot holding the state before
        // the first of them. Fatal, because the replay takes element 0.
        ASSERT_EQ(1u, g_snapshots.size());

        ASSERT_NO_FATAL_FAILURE(entity_test_undo::ReplaySnapshot(id, g_snapshots[0]));
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        BytesFiler undone;
        ASSERT_EQ(kStatusOk, static_cast<EntityMultilineImpl*>(ObjectImpl(object))->WriteBinary(&undone));
        // Comparing the whole output covers flags, base point, vertices and break lists at once,
        // whichever of them the edit touched.
        EXPECT_EQ(original.bytes, undone.bytes);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        DbObjectSetAppendUndoHook(oldAppend);
        SnapshotFilerCacheShutdown();
    }
}

using MultilineEditDeathTest = EditWorld;

// The operations that change vertices directly still demand a write open.
TEST_F(MultilineEditDeathTest, ChangingAReadOpenMultilineEndsTheProgram) {
    EntityMultilineImpl* mline = Make(two_);
    Draw(mline, {P(0, 0), P(10, 0), P(10, 10)});
    // The drawing above needs the write-open state, so the mode is changed only after it.
    mline->SetOpenMode(1);  // one reader
    // The statement runs in a child process, so the exit does not end the test and the multiline
    // here stays unchanged for the calls that follow.
    EXPECT_EXIT(mline->MlineAppendVertex(P(1, 1)), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(mline->MlineMoveVertexAt(0, P(1, 1)), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(mline->MlineClose(0), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(mline->MlineTrimElement({0, 0, 1.0}, 1), testing::ExitedWithCode(1), "");
    // Puts back the write-open state that Make gave the multiline, so the teardown finds it in the
    // same state as in the other tests.
    mline->SetOpenMode(kOpenModeWrite);
}

}  // namespace multiline_edit_test
}  // namespace drafter
