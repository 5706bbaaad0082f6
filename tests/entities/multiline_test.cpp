// Tests of the multiline entity: vertex set-up, element pieces, filing, locations, crossings and
// transformation.
#include "entities/multiline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/header_vars.h"
#include "database/filing/memory_filer.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/tables/symbol_table.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "entities/multiline_geometry.h"
#include "entities/ray.h"
#include "foundation/class_families.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "geometry/tolerance.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/multiline_fixture.h"

namespace drafter {
namespace multiline_test {

using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupServer;

constexpr double kPi = 3.14159265358979323846;

using entity_test_points::ExpectPoint;

// Collects the pieces a decomposition hands over.
class Recorder : public MlineRequest {
public:
    // The marker given here goes to the base request and says which pieces are wanted: a single
    // element, a miter, a cap, the reference line, or everything with kMlineMarkerAll.
    explicit Recorder(int wanted) : MlineRequest(wanted) {}
    int Piece(const MlinePiece& piece) override {
        // The three lists grow together, so index i in markers, pieces and arcs describes the same
        // piece. The points are copied out of the pointer and count, so a test can read them after
        // the decomposition has returned.
        markers.push_back(piece.marker);
        pieces.emplace_back(piece.points, piece.points + piece.count);
        arcs.push_back(piece.arc);
        return kStatusOk;
    }
    std::vector<int> markers;
    std::vector<std::vector<Point3>> pieces;
    std::vector<bool> arcs;
};

// A drawing with a standard two-element style (offsets 0.5 and -0.5) and a four-element one.
class MultilineWorld : public multiline_fixture::MultilineDrawing {
protected:
    // The start-up goes through ASSERT_NO_FATAL_FAILURE because AddStyle needs the open drawing; a
    // failed start ends SetUp before any style is added.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartMultilineDrawing());
        // The order of the offsets fixes the element indices used throughout: element 0 is the one
        // at +0.5 (left of the direction) and element 1 the one at -0.5. Swapping them would turn
        // nearly all expected points round.
        standard_ = AddStyle("STANDARD", {0.5, -0.5});
        four_ = AddStyle("FOUR", {1.5, 0.5, -0.5, -1.5});
    }
    void TearDown() override {
        // The piece held for a picking caller is an entity of its own, outside the list of made
        // multilines, so it is released here while the object model still runs. The ray and
        // construction line makers are named because one test installs them with RayMakersInstall.
        MlineHeldPieceRelease();
        StopMultilineDrawing({ApiClass::kRay, ApiClass::kConstructionLine});
    }
    EntityMultilineImpl* Make(ObjectId style, int justification = kMlineJustifyZero, double scale = 1.0) {
        // The multiline stays owned by the fixture, which deletes it at the end of the test, so
        // callers must not delete what Make returns. The style goes in first, inside NewMultiline,
        // and setting it clears the flags.
        EntityMultilineImpl* impl = NewMultiline(style);
        impl->MlineSetJustification(static_cast<std::int8_t>(justification));
        impl->MlineSetScale(scale);
        impl->MlineSetNormal(Vector3(0, 0, 1));
        return impl;
    }
    // Vertices through the points, set up with the miter angles (closed: the closing segment too).
    static void Build(EntityMultilineImpl* mline, const std::vector<Point3>& points, bool closed = false) {
        // Two passes are needed. The first stores positions and unit directions for the whole
        // chain; the second computes the miter angles from them and sets up each vertex. Callers
        // then overwrite parameter lists by hand to make breaks or hidden elements.
        auto& vertices = mline->Vertices();
        // Old vertices are dropped, so the same multiline can be built again; the intersection
        // test does this after changing the style's caps.
        vertices.clear();
        // The closed flag is set before the miter angles are computed from the multiline. It is
        // only added here, so building an already closed multiline again with closed false leaves
        // it closed.
        if (closed) mline->SetFlagsField(mline->FlagsField() | kMlineFlagClosed);
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n; ++i) {
            MultilineVertex vertex;
            vertex.position = points[i];
            // The last vertex of an open chain has no next point and takes the direction of the
            // segment that arrives at it: (0,0), (4,0), (4,4) gives +x, +y, +y. In a closed chain
            // it points at points[0] instead. An open chain needs at least two points, because its
            // last vertex reads points[i - 1].
            Point3 to = i + 1 < n ? points[i + 1] : (closed ? points[0] : points[i]);
            Point3 from = i + 1 < n || closed ? points[i] : points[i - 1];
            vertex.direction = Vector3Unit(Point3Sub(to, from));
            vertices.push_back(vertex);
        }
        // The base point is the first vertex. The public vertex query is expected to answer with
        // it when the index is outside the chain.
        mline->SetBasePointField(points[0]);
        const Plane plane = mline->PlaneOf();
        // All angles are taken before any vertex is set up, since the next loop clears and
        // rewrites the directions that they are computed from.
        std::vector<double> angles;
        for (std::size_t i = 0; i < n; ++i) angles.push_back(MlineMiterAngle(*mline, static_cast<int>(i)));
        for (std::size_t i = 0; i < n; ++i) {
            MultilineVertex& v = vertices[i];
            // The direction is saved and then cleared so that the set-up sees a turn. With an
            // unchanged direction it would treat the call as a move along the segment, which
            // shifts existing breaks instead of starting fresh lists.
            const Vector3 direction = v.direction;
            v.direction = Vector3();
            // The last argument is 1 for the final vertex of the chain, open or closed, and 0 for
            // the others.
            MlineSetUpVertex(&v, mline->View(), plane, v.position, direction, angles[i], i + 1 == n ? 1 : 0);
        }
    }

    ObjectId standard_ = kNullObjectId;
    ObjectId four_ = kNullObjectId;
};

using MultilineSetUp = MultilineWorld;
using MultilinePieces = MultilineWorld;
using MultilineFiling = MultilineWorld;
using MultilineLocations = MultilineWorld;
using MultilineTransform = MultilineWorld;

// ---- Vertex set-up ----------------------------------------------------------------------------------------

TEST_F(MultilineSetUp, CornerDistancesByJustificationAndMiter) {
    // want0 and want1 are the first entries of the parameter lists of elements 0 and 1: the
    // distance from the vertex to the element's corner, measured along the miter.
    struct Case {
        int justification;
        double miterAngle;
        double want0;
        double want1;
    };
    const double s = 2.0;
    // The expected distance is (offset + shift) * scale / sin(miter angle). Top shifts by -0.5,
    // giving (0.5 - 0.5) * 2 = 0 and (-0.5 - 0.5) * 2 = -2; bottom shifts by +0.5, giving 2 and 0.
    // Zero justification at 45 degrees gives 1 / 0.7071, about 1.414, for element 0.
    const Case cases[] = {
        {kMlineJustifyTop, kPi / 2, 0.0, -s},
        {kMlineJustifyZero, kPi / 2, 0.5 * s, -0.5 * s},
        {kMlineJustifyBottom, kPi / 2, s, 0.0},
        // A miter at 45 degrees lengthens the corner distance by 1 / sin.
        {kMlineJustifyZero, kPi / 4, 0.5 * s / std::sin(kPi / 4), -0.5 * s / std::sin(kPi / 4)},
        // Almost parallel to the direction: the sine bound stands in for the sine.
        {kMlineJustifyZero, 1.0e-7, 0.5 * s / kMlineSineBoundPositive, -0.5 * s / kMlineSineBoundPositive},
        {kMlineJustifyZero, -1.0e-7, 0.5 * s / kMlineSineBoundNegative, -0.5 * s / kMlineSineBoundNegative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.justification << " " << c.miterAngle);
        EntityMultilineImpl* mline = Make(standard_, c.justification, s);
        MultilineVertex vertex;
        // The direction passed in has length 3; the vertex must store it as a unit vector, which
        // the last check of the loop confirms.
        MlineSetUpVertex(&vertex, mline->View(), mline->PlaneOf(), Point3(1, 1, 0), Vector3(3, 0, 0), c.miterAngle, 0);
        ASSERT_EQ(2u, vertex.parameters.size());
        // The tolerance has a relative part, so rounding may grow with the expected distance, and
        // a floor of 1e-12 for the cases where 0 is expected.
        EXPECT_NEAR(c.want0, vertex.parameters[0][0], 1e-9 * std::fabs(c.want0) + 1e-12);
        EXPECT_NEAR(c.want1, vertex.parameters[1][0], 1e-9 * std::fabs(c.want1) + 1e-12);
        // A fresh vertex is visible from its corner point.
        ASSERT_EQ(2u, vertex.parameters[0].size());
        EXPECT_EQ(0.0, vertex.parameters[0][1]);
        ExpectPoint(Point3(1, 0, 0), Point3(vertex.direction.x, vertex.direction.y, vertex.direction.z));
    }
}

TEST_F(MultilineSetUp, ANewMultilineLiesInThePlaneOfTheZAxisUntilANormalIsSet) {
    // NewMultiline is called directly because Make would set a normal, and the state without one
    // is what matters here.
    EntityMultilineImpl* mline = NewMultiline(standard_);
    Vector3 normal;
    mline->MlineNormal(&normal);
    ExpectPoint(Point3(0, 0, 1), Point3(normal.x, normal.y, normal.z));
    // Vertices appended before any normal is set get finite directions, miters and corner distances.
    for (const Point3& p : {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 3, 0)})
        ASSERT_EQ(kStatusOk, mline->MlineAppendVertex(p));
    ASSERT_EQ(3, mline->MlineVertexCount());
    for (const MultilineVertex& v : mline->Vertices()) {
        for (double value : {v.direction.x, v.direction.y, v.direction.z, v.miter.x, v.miter.y, v.miter.z})
            EXPECT_TRUE(std::isfinite(value));
        // A length of 1 is required of the last vertex too, although no segment leaves it; a zero
        // vector there would pass the finiteness checks above.
        EXPECT_NEAR(1.0, Vector3Length(v.direction), 1e-9);
        for (const auto& list : v.parameters)
            for (double value : list) EXPECT_TRUE(std::isfinite(value));
    }
    // The corner at (4, 0) turns from +x to +y: its miter halves the turn.
    const Vector3 miter = mline->Vertices()[1].miter;
    // A line halving the turn from +x to +y runs along (-1, 1) or (1, -1), so its x and y parts
    // are equal in size. The absolute values leave open which of the two ways the miter points.
    EXPECT_NEAR(std::fabs(miter.x), std::fabs(miter.y), 1e-9);
}

TEST_F(MultilineSetUp, MovingAlongTheDirectionShiftsBreaksAndATurnDropsThem) {
    // One vertex is set up again and again here. Whether its breaks survive depends on the
    // direction and position it still holds from the call before, so the order of the calls
    // matters.
    EntityMultilineImpl* mline = Make(standard_);
    MultilineVertex vertex;
    const Plane plane = mline->PlaneOf();
    MlineSetUpVertex(&vertex, mline->View(), plane, Point3(0, 0, 0), Vector3(1, 0, 0), kPi / 2, 0);
    // A list holds the corner distance along the miter, then distances along the segment at which
    // the element switches on and off. This one starts at 0, stops at 2 and starts again at 3.
    vertex.parameters[0] = {0.5, 0.0, 2.0, 3.0};
    // One unit forward: every break comes one nearer; L[1] = 0 stays.
    MlineSetUpVertex(&vertex, mline->View(), plane, Point3(1, 0, 0), Vector3(1, 0, 0), kPi / 2, 0);
    // 2 - 1 = 1 and 3 - 1 = 2. The breaks are measured from the vertex, so they must shrink as it
    // advances if the gap is to stay at x = 2 to 3 in the drawing. The corner distance 0.5 lies
    // across the segment and is untouched.
    EXPECT_EQ((std::vector<double>{0.5, 0.0, 1.0, 2.0}), vertex.parameters[0]);
    // Three more: results below 0 become 0, and the zero run from L[1] shrinks by pairs.
    MlineSetUpVertex(&vertex, mline->View(), plane, Point3(4, 0, 0), Vector3(1, 0, 0), kPi / 2, 0);
    // 1 - 3 and 2 - 3 both become 0, leaving 0, 0, 0 after the corner distance. An off and on
    // switch at the same place is no gap, so that pair goes and a single start at 0 remains.
    EXPECT_EQ((std::vector<double>{0.5, 0.0}), vertex.parameters[0]);
    // Back two: the breaks move away again.
    vertex.parameters[0] = {0.5, 0.0, 2.0, 3.0};
    MlineSetUpVertex(&vertex, mline->View(), plane, Point3(2, 0, 0), Vector3(1, 0, 0), kPi / 2, 0);
    // The vertex goes back from x = 4 to x = 2. Breaks at 2 and 3 from the old place lie at x = 6
    // and 7, which is 4 and 5 from the new one. The start at 0 does not move away with them, so
    // the element still begins at its corner.
    EXPECT_EQ((std::vector<double>{0.5, 0.0, 4.0, 5.0}), vertex.parameters[0]);
    // A new direction keeps only the corner and L[1].
    MlineSetUpVertex(&vertex, mline->View(), plane, Point3(2, 0, 0), Vector3(0, 1, 0), kPi, 0);
    // The old breaks were measured along +x and mean nothing along +y, so the list of four entries
    // falls back to two.
    EXPECT_EQ(2u, vertex.parameters[0].size());
}

TEST_F(MultilineSetUp, TrimBreaksDropsDistancesBeyondTheNextCorner) {
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(5, 0, 0)});
    auto& v = mline->Vertices();
    // The next corner of element 0 is 5 units away, so this list has one break inside the segment,
    // one exactly on the corner and one beyond it.
    v[0].parameters[0] = {0.5, 0.0, 2.0, 5.0, 7.0};
    MlineTrimBreaks(&v[0], &v[1]);
    // The distance 5, equal to the segment length, goes as well as 7. What is left says on at 0
    // and off at 2, so the element stays off up to the next corner.
    EXPECT_EQ((std::vector<double>{0.5, 0.0, 2.0}), v[0].parameters[0]);
    // With no next vertex there is no length to trim against, and the list keeps its three
    // entries.
    MlineTrimBreaks(&v[0], nullptr);
    EXPECT_EQ(3u, v[0].parameters[0].size());
}

// ---- Element pieces ---------------------------------------------------------------------------------------

TEST_F(MultilinePieces, ParameterListsGiveThePolylinesOfARequest) {
    // The entries after the corner distance are read in turn as on and off. An element still on at
    // the end of the list runs to the next corner: {0.5, 0.0, 2.0, 3.0} draws 0 to 2 and 3 to 10.
    // With {0.5} it is never switched on and gives no piece at all.
    struct Case {
        const char* name;
        std::vector<double> first;
        std::vector<std::vector<Point3>> want;
    };
    const Point3 c0(0, 0.5, 0);
    const Point3 c1(10, 0.5, 0);
    const Case cases[] = {
        {"whole", {0.5, 0.0}, {{c0, c1}}},
        {"break", {0.5, 0.0, 2.0, 3.0}, {{c0, Point3(2, 0.5, 0)}, {Point3(3, 0.5, 0), c1}}},
        {"two pieces", {0.5, 1.0, 2.0, 3.0, 4.0}, {{Point3(1, 0.5, 0), Point3(2, 0.5, 0)}, {Point3(3, 0.5, 0), Point3(4, 0.5, 0)}}},
        {"hidden", {0.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityMultilineImpl* mline = Make(standard_);
        Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0)});
        // Only the list at vertex 0 is replaced, as it governs the segment that starts there. The
        // first entry stays 0.5 in each case, so the corner itself does not move.
        mline->Vertices()[0].parameters[0] = c.first;
        Recorder request(kMlineMarkerElementBase);
        // The call answers kStatusNotAvailable even when pieces were handed over, so the outcome
        // has to be read from the request and not from the status.
        EXPECT_EQ(kStatusNotAvailable, mline->MlineDrawOrDecompose(nullptr, &request));
        ASSERT_EQ(c.want.size(), request.pieces.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            ASSERT_EQ(c.want[i].size(), request.pieces[i].size());
            for (std::size_t j = 0; j < c.want[i].size(); ++j) ExpectPoint(c.want[i][j], request.pieces[i][j]);
        }
    }
}

TEST_F(MultilinePieces, ClosedMultilinesRunThroughVertexZeroWithoutCaps) {
    ObjectId styleId = four_;
    {
        ApiObject* style = nullptr;
        // The style is edited and closed before any multiline uses it. Once the style cache holds
        // it open for reading it could not be opened for writing; the Caps helper further down
        // releases the cache first for that reason.
        ASSERT_EQ(kStatusOk, ObjectOpen(&style, styleId, kOpenForWrite, 0));
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
        impl->SetShowMiters(1);
        impl->SetStartLineCap(1);
        impl->SetEndOuterArc(1);
        impl->SetEndInnerArcs(1);
        ASSERT_EQ(kStatusOk, ObjectClose(style));
    }
    EntityMultilineImpl* open = Make(styleId);
    Build(open, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    Recorder all(kMlineMarkerAll);
    open->MlineDrawOrDecompose(nullptr, &all);
    auto count = [](const Recorder& r, int marker) {
        return std::count(r.markers.begin(), r.markers.end(), marker);
    };
    // Miter markers are the base plus the vertex index. Vertex 1 is the one corner of this open
    // chain of three points; index 0 stands for the start cap.
    EXPECT_EQ(1, count(all, kMlineMarkerMiterBase + 1));  // the one interior miter
    EXPECT_EQ(1, count(all, kMlineMarkerMiterBase));      // start line cap
    EXPECT_EQ(1, count(all, kMlineMarkerEndOuterArc));
    EXPECT_EQ(1, count(all, -(1 + 32)));                  // the end inner arc of pair 1
    // Each element gives one piece although the chain has two segments, because an unbroken
    // element runs through the corner as one polyline.
    for (int e = 0; e < 4; ++e) EXPECT_EQ(1, count(all, kMlineMarkerElementBase + e));

    EntityMultilineImpl* closed = Make(styleId);
    Build(closed, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)}, true);
    Recorder ring(kMlineMarkerAll);
    closed->MlineDrawOrDecompose(nullptr, &ring);
    EXPECT_EQ(0, count(ring, kMlineMarkerEndOuterArc));
    // With the ring closed all three vertices are true corners, so index 0 now carries a miter
    // where the open chain had its start cap.
    for (int v = 0; v < 3; ++v) EXPECT_EQ(1, count(ring, kMlineMarkerMiterBase + v));
    Recorder element(kMlineMarkerElementBase);
    closed->MlineDrawOrDecompose(nullptr, &element);
    ASSERT_EQ(1u, element.pieces.size());
    // Three corners and the return to the first make four points, which is why the first and last
    // must coincide.
    ASSERT_EQ(4u, element.pieces[0].size());
    ExpectPoint(element.pieces[0].front(), element.pieces[0].back());
    // The whole-element and reference-line requests.
    Recorder whole(kMlineMarkerElementWhole + 3);
    closed->MlineDrawOrDecompose(nullptr, &whole);
    ASSERT_EQ(1u, whole.pieces.size());
    EXPECT_EQ(4u, whole.pieces[0].size());
    Recorder reference(kMlineMarkerReference);
    open->MlineDrawOrDecompose(nullptr, &reference);
    ASSERT_EQ(1u, reference.pieces.size());
    ExpectPoint(Point3(10, 10, 0), reference.pieces[0].back());
}

// ---- Filing -----------------------------------------------------------------------------------------------

TEST_F(MultilineFiling, BinaryRoundTripAndDamagedCounts) {
    EntityMultilineImpl* mline = Make(standard_, kMlineJustifyTop, 3.0);
    Build(mline, {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 4, 0)});
    // A list of one entry hides element 1 on the second segment. It checks that list lengths are
    // filed as they are and not assumed to be two.
    mline->Vertices()[1].parameters[1] = {-1.5};
    mline->MlineSetEndCapsSuppressed(1);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, mline->WriteBinary(&filer));
    // The target starts with another style, scale and justification than the source, so the
    // matching values below can only come from the record.
    EntityMultilineImpl* back = Make(four_);
    ASSERT_EQ(kStatusOk, back->ReadBinary(&filer));
    EXPECT_EQ(standard_, back->View().GetStyleId());
    EXPECT_EQ(3.0, back->View().GetScale());
    EXPECT_EQ(kMlineJustifyTop, back->View().GetJustification());
    EXPECT_EQ(mline->FlagsField(), back->FlagsField());
    ASSERT_EQ(3u, back->Vertices().size());
    for (int v = 0; v < 3; ++v) {
        // A tolerance of 0 asks for the same doubles back: the binary form must not round.
        ExpectPoint(mline->Vertices()[v].position, back->Vertices()[v].position, 0);
        EXPECT_EQ(mline->Vertices()[v].parameters, back->Vertices()[v].parameters);
    }

    // Empty: no vertices come back.
    EntityMultilineImpl* empty = Make(standard_);
    BytesFiler none;
    ASSERT_EQ(kStatusOk, empty->WriteBinary(&none));
    // The target still holds three vertices from the read before, so this also shows that reading
    // an empty record removes old ones.
    ASSERT_EQ(kStatusOk, back->ReadBinary(&none));
    EXPECT_TRUE(back->Vertices().empty());

    // A cut record fails with the filer's status; a damaged element count answers 50.
    BytesFiler cut;
    ASSERT_EQ(kStatusOk, mline->WriteBinary(&cut));
    cut.bytes.resize(cut.bytes.size() - 12);
    EXPECT_NE(kStatusOk, back->ReadBinary(&cut));
    BytesFiler header;
    ASSERT_EQ(kStatusOk, empty->WriteBinary(&header));
    // The record of an empty multiline ends with one byte for the element count and four for the
    // vertex count, which puts the element count at size - 5. The assertion that follows guards
    // this offset by checking for the 2 elements of the standard style.
    const std::size_t mOffset = header.bytes.size() - 4 - 1;  // the byte before the vertex count
    ASSERT_EQ(2, static_cast<int>(header.bytes[mOffset]));
    header.bytes[mOffset] = 40;
    EXPECT_EQ(kMlineStatusInvalidCount, back->ReadBinary(&header));
    EXPECT_TRUE(back->Vertices().empty());
    // A negative parameter count in the first vertex: 50 and no vertex kept.
    BytesFiler negative;
    ASSERT_EQ(kStatusOk, mline->WriteBinary(&negative));
    // Both records have the same length up to the vertices, so the size of the empty one is where
    // the first vertex begins. Three point-sized values come first there, and then the 16-bit
    // parameter count of element 0. Finding the expected 2 confirms the place before it is
    // overwritten.
    const std::size_t kOffset = header.bytes.size() + 3 * sizeof(Point3);
    std::int16_t k = 0;
    // The count is copied through memcpy because its offset in the byte buffer need not be aligned
    // for a 16-bit access.
    std::memcpy(&k, negative.bytes.data() + kOffset, 2);
    ASSERT_EQ(2, k);
    k = -1;
    std::memcpy(negative.bytes.data() + kOffset, &k, 2);
    EXPECT_EQ(kMlineStatusInvalidCount, back->ReadBinary(&negative));
    EXPECT_TRUE(back->Vertices().empty());
}

TEST_F(MultilineFiling, BinaryReaderDropsFillParameters) {
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(4, 0, 0)});
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, mline->WriteBinary(&filer));
    // The last vertex's last element ends with the fill count 0: make it 1 with a value after it.
    ASSERT_GE(filer.bytes.size(), 2u);
    std::int16_t one = 1;
    std::memcpy(filer.bytes.data() + filer.bytes.size() - 2, &one, 2);
    double dropped = 99.0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&dropped);
    // The value is appended right behind the count it belongs to, at the very end, so no other
    // field moves. The reader has to accept the fill parameter yet keep it out of the parameter
    // lists.
    filer.bytes.insert(filer.bytes.end(), p, p + sizeof dropped);
    EntityMultilineImpl* back = Make(standard_);
    ASSERT_EQ(kStatusOk, back->ReadBinary(&filer));
    ASSERT_EQ(2u, back->Vertices().size());
    EXPECT_EQ(mline->Vertices()[1].parameters, back->Vertices()[1].parameters);
}

TEST_F(MultilineFiling, TaggedRoundTripAndShortLists) {
    EntityMultilineImpl* mline = Make(standard_, kMlineJustifyBottom, 2.0);
    Build(mline, {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 4, 0)});
    // The set-up gives element 0 a corner distance of (0.5 + 0.5) * 2 = 2 here. Replacing it by
    // 1.0 shows that the reader takes the stored distance and does not compute it again from scale
    // and justification.
    mline->Vertices()[0].parameters[0] = {1.0, 0.0, 1.0, 2.0};
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, mline->WriteGroupCodes(&out));
    std::vector<GroupItem> own = out.From(kMultilineSubclassMarker);
    ASSERT_FALSE(own.empty());
    std::vector<int> codes;
    // Just the first eleven items are compared: the fixed head of the record and the start of the
    // first vertex. The steps below rely on this order when they address the style name as item 1.
    for (std::size_t i = 0; i < 11 && i < own.size(); ++i) codes.push_back(own[i].code);
    EXPECT_EQ((std::vector<int>{100, 2, 340, 40, 70, 71, 72, 73, 10, 210, 11}), codes);
    EXPECT_EQ("STANDARD", own[1].text);

    // The recorded items begin at the multiline's own marker, but the reader first expects the
    // part of the entity class. This puts that marker in front. The list is taken by value, so the
    // recorded original can be used again.
    auto serve = [&](std::vector<GroupItem> items) {
        GroupItem entity;
        entity.code = kGroupCodeSubclass;
        entity.text = kEntitySubclassMarker;
        items.insert(items.begin(), entity);
        return items;
    };
    EntityMultilineImpl* back = Make(four_);
    // A 2 item naming another style and 42 / 75 items change nothing.
    std::vector<GroupItem> items = own;
    // The name now disagrees with the style id item. The style read back is still the standard
    // one, so the id decides and the name is ignored.
    items[1].text = "FOUR";
    GroupItem fill;
    fill.code = kMlineCodeFillParameter;
    fill.real = 5.0;
    // The fill item goes in before the last item, among the data of the last vertex. The parameter
    // lists compared below must come out without the 5.0.
    items.insert(items.end() - 1, fill);
    GroupServer in(serve(items));
    ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
    EXPECT_EQ(standard_, back->View().GetStyleId());
    EXPECT_EQ(2.0, back->View().GetScale());
    EXPECT_EQ(kMlineJustifyBottom, back->View().GetJustification());
    ASSERT_EQ(3u, back->Vertices().size());
    for (int v = 0; v < 3; ++v) EXPECT_EQ(mline->Vertices()[v].parameters, back->Vertices()[v].parameters);

    // A 41 list shorter than the 74 counts need: 50 and nothing kept.
    std::vector<GroupItem> shortList;
    for (const GroupItem& item : own) {
        // A parameter right behind a count is dropped. The count then stays the last item kept, so
        // the next parameter is dropped too, and the whole run goes while the count still promises
        // it. The first item is the subclass marker, so back() is not called while the list is
        // empty.
        if (item.code != kMlineCodeParameter || shortList.back().code != kMlineCodeParameterCount) shortList.push_back(item);
    }
    EntityMultilineImpl* other = Make(standard_);
    GroupServer shortIn(serve(shortList));
    EXPECT_EQ(kMlineStatusInvalidCount, other->ReadGroupCodes(&shortIn));
    EXPECT_TRUE(other->Vertices().empty());
}

TEST_F(MultilineFiling, ConversionModeRebuildsTheStandardLists) {
    // The hook below is a lambda without captures and can only reach a variable of static storage.
    // The value is assigned in a separate statement because a static is initialised once, while
    // the style id belongs to this test's drawing.
    static ObjectId standard;
    standard = standard_;
    // From here on the reader behaves as during an import that converts. Both earlier hooks are
    // kept and put back at the end, since the hooks outlive the drawing and would affect later
    // tests.
    const auto oldConverting = ExchangeImportConvertingHookSet([] { return 1; });
    const auto oldStandard = MlineStandardStyleHookSet(nullptr);
    // Style, scale and element count all differ from the standard ones, so the checks below can
    // tell rebuilt lists from those in the file.
    EntityMultilineImpl* source = Make(four_, kMlineJustifyTop, 2.0);
    Build(source, {Point3(0, 0, 0), Point3(4, 0, 0)});
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, source->WriteGroupCodes(&out));
    std::vector<GroupItem> items = out.From(kMultilineSubclassMarker);
    GroupItem entity;
    entity.code = kGroupCodeSubclass;
    entity.text = kEntitySubclassMarker;
    items.insert(items.begin(), entity);
    EntityMultilineImpl* back = Make(four_);
    {
        GroupServer in(items);
        // With no hook and no dictionary named in the header there is nowhere to find a standard
        // style. The read fails and leaves no vertices.
        EXPECT_EQ(kMlineStatusNoStandardStyle, back->ReadGroupCodes(&in));
        EXPECT_TRUE(back->Vertices().empty());
    }
    MlineStandardStyleHookSet([](ObjectId* id) {
        *id = standard;
        return static_cast<int>(kStatusOk);
    });
    // Each read gets a server of its own over the same items, so it starts at the first item
    // again.
    GroupServer in(items);
    ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
    EXPECT_EQ(standard_, back->View().GetStyleId());
    EXPECT_EQ(kMlineDefaultScale, back->View().GetScale());
    ASSERT_EQ(2u, back->Vertices().size());
    // Justification 0 with a perpendicular miter: [0, 0] and [-1, 0].
    ASSERT_EQ(2u, back->Vertices()[0].parameters.size());
    EXPECT_EQ((std::vector<double>{0.0, 0.0}), back->Vertices()[0].parameters[0]);
    // The corner of element 1 is (-0.5 - 0.5) * 1 = -1 with the default scale. The scale 2 from
    // the file would have given -2, so the list was built anew and not read.
    EXPECT_NEAR(-1.0, back->Vertices()[0].parameters[1][0], 1e-12);

    // Without a hook the style is the drawing's: the entry under the standard name in the multiline-style
    // dictionary of the header.
    MlineStandardStyleHookSet(nullptr);
    auto* dictionary = new ApiDictionary();
    ObjectId dictionaryId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&dictionaryId, dictionary));
    auto* style = new ApiMlineStyle();
    auto* styleImpl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
    // Reset comes before the name and the elements, in the same order as in AddStyle.
    styleImpl->Reset();
    styleImpl->SetName(kMlineStandardStyleName);
    for (double offset : {0.5, -0.5}) styleImpl->AddElement(nullptr, offset, 1, 0);
    ObjectId fromDictionary = kNullObjectId;
    // The dictionary takes in the style and answers its id. Both objects are closed afterwards, so
    // the reader can open them.
    ASSERT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, kMlineStandardStyleName, style, &fromDictionary));
    ASSERT_EQ(kStatusOk, ObjectClose(style));
    ASSERT_EQ(kStatusOk, ObjectClose(dictionary));
    {
        // The dictionary exists in the drawing by now but the header does not point to it, so the
        // lookup must still fail. This shows that the way to the style leads through the header.
        GroupServer none(items);
        EXPECT_EQ(kMlineStatusNoStandardStyle,
                  back->ReadGroupCodes(&none));  // the header names no dictionary
    }
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(db_->HeaderVariables(), kHeaderPosDictionaries, dictionaryId));
    GroupServer again(items);
    ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&again));
    // The id is that of the dictionary's entry and not standard_, which has the same two offsets.
    // Comparing ids is the way to tell the two styles apart.
    EXPECT_EQ(fromDictionary, back->View().GetStyleId());
    ASSERT_EQ(2u, back->Vertices().size());
    EXPECT_EQ((std::vector<double>{0.0, 0.0}), back->Vertices()[1].parameters[0]);
    ExchangeImportConvertingHookSet(oldConverting);
    MlineStandardStyleHookSet(oldStandard);
}

TEST_F(MultilineFiling, SetStyleValidatesAndClearsFlags) {
    EntityMultilineImpl* mline = Make(standard_);
    // A successful style change clears all flags, the closed flag included, so a caller who wants
    // a closed multiline has to set it after the style.
    mline->SetFlagsField(kMlineFlagBaseSet | kMlineFlagClosed);
    EXPECT_EQ(kStatusOk, mline->MlineSetStyle(four_));
    EXPECT_EQ(0, mline->FlagsField());
    EXPECT_EQ(4, mline->View().StyleElementCount());
    mline->SetFlagsField(kMlineFlagClosed);
    // A layer-less object of another class: 46 and nothing changed.
    ApiObject* notAStyle = new ApiDictionary();
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&id, notAStyle));
    ASSERT_EQ(kStatusOk, ObjectClose(notAStyle));
    // The class is checked before anything is written. If the flags were cleared first, a refused
    // style would silently open a closed multiline.
    EXPECT_EQ(kStatusWrongClass, mline->MlineSetStyle(id));
    EXPECT_EQ(four_, mline->View().GetStyleId());
    EXPECT_EQ(kMlineFlagClosed, mline->FlagsField());
}

// ---- Locations and crossings ------------------------------------------------------------------------------

TEST_F(MultilineLocations, PointsElementsAndCrossingsOfTwoMultilines) {
    // Multiline a runs along the x axis with elements at y = 0.5 and y = -0.5. Multiline b runs up
    // the line x = 5; left of +y is -x, so its element 0 lies at x = 4.5 and element 1 at x = 5.5.
    EntityMultilineImpl* a = Make(standard_);
    Build(a, {Point3(0, 0, 0), Point3(10, 0, 0)});
    EntityMultilineImpl* b = Make(standard_);
    Build(b, {Point3(5, -5, 0), Point3(5, 5, 0)});
    MultilineLocation at;
    // A location names a segment, an element and the distance along that element from the start of
    // the segment.
    ASSERT_EQ(kStatusOk, a->MlineLocationOfPoint(Point3(3, 0.5, 0), &at));
    EXPECT_EQ(0, at.segment);
    EXPECT_EQ(0, at.element);
    EXPECT_NEAR(3.0, at.distance, 1e-9);
    ASSERT_EQ(kStatusOk, a->MlineLocationOfPoint(Point3(3, -0.5, 0), &at));
    EXPECT_EQ(1, at.element);
    // Before the start, on the first segment's line: a negative distance.
    ASSERT_EQ(kStatusOk, a->MlineLocationOfPoint(Point3(-2, 0.5, 0), &at));
    EXPECT_EQ(0, at.element);
    EXPECT_NEAR(-2.0, at.distance, 1e-9);
    // No element passes through (3, 3). The location query answers this with a status, the element
    // query with -1.
    EXPECT_EQ(kMlineStatusNoCrossing, a->MlineLocationOfPoint(Point3(3, 3, 0), &at));
    EXPECT_EQ(-1, a->MlineElementAtPoint(Point3(3, 3, 0)));
    Point3 p;
    // Going the other way, distance 4 on element 1 gives x = 4 on the line y = -0.5.
    ASSERT_EQ(kStatusOk, a->MlinePointAtLocation({0, 1, 4.0}, &p));
    ExpectPoint(Point3(4, -0.5, 0), p);
    // This location goes in naming segment 0 and element 1 as the target and comes back with the
    // matching distance. With square ends both elements start at x = 0, so 4 on one is 4 on the
    // other.
    MultilineLocation across{0, 1, 0.0};
    ASSERT_EQ(kStatusOk, a->MlineLocationOnElement({0, 0, 4.0}, &across));
    EXPECT_NEAR(4.0, across.distance, 1e-9);
    double along = 0.0;
    ASSERT_EQ(kStatusOk, a->MlineDistanceAlongElement({0, 0, 4.0}, &along));
    EXPECT_NEAR(4.0, along, 1e-9);

    // Element 0 of a (y = 0.5) crosses element 0 of b (x = 4.5) at (4.5, 0.5).
    MultilineLocation crossing;
    ASSERT_EQ(kStatusOk, a->MlineElementCrossing({0, 0, 1.0}, b, {0, 0, 1.0}, &crossing));
    EXPECT_EQ(0, crossing.element);
    EXPECT_NEAR(4.5, crossing.distance, 1e-9);
    ASSERT_EQ(kStatusOk, a->MlineElementCrossing({0, 1, 1.0}, b, {0, 1, 1.0}, &crossing));
    EXPECT_EQ(1, crossing.element);
    // The lines y = -0.5 and x = 5.5 meet at x = 5.5. The distance counts from the start of a,
    // because the crossing is given as a location on the multiline that was asked.
    EXPECT_NEAR(5.5, crossing.distance, 1e-9);
    // The reference lines cross at (5, 0): the locations there are on the reference line of a.
    Point3 pick(5, 0, 0);
    Point3 point = pick;
    // Element -1 stands for the reference line. The pick chooses the crossing, and the point found
    // comes back through the second argument.
    ASSERT_EQ(kStatusOk, a->MlineNearestCrossing(pick, &point, b, {0, -1, 5.0}, {0, -1, 5.0}, &crossing));
    ExpectPoint(Point3(5, 0, 0), point);
    EXPECT_EQ(-1, crossing.element);
    std::vector<MultilineLocation> all;
    ASSERT_EQ(kStatusOk, a->MlineLocationsAtPoint(Point3(4.5, 0.5, 0), &all));
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(0, all[0].element);
    // The closest point and the end-point snap of the nearest piece.
    Point3 near;
    ASSERT_EQ(kStatusOk, a->MlineClosestPointTo(Point3(3, 0.6, 0), &near, 0, 0));
    ExpectPoint(Point3(3, 0.5, 0), near);
    Point3Array snaps;
    const Point3 pickNear(9.0, -0.6, 0.0);
    ASSERT_EQ(kStatusOk, a->GetSnapPoints(1, 0, &pickNear, nullptr, nullptr, 0, &snaps));
    ASSERT_EQ(1, Point3ArrayCount(&snaps));
    // The pick (9, -0.6) is nearest to element 1, and x = 9 is closer to its end at 10 than to its
    // start at 0, so that end is the snap point.
    ExpectPoint(Point3(10, -0.5, 0), Point3ArrayGet(&snaps, 0));
    // Intersections of the element pieces: the four corners of the overlap.
    Point3Array points;
    ASSERT_EQ(kStatusOk, a->MlineIntersect(static_cast<ApiEntity*>(b->PublicObject()), 0, nullptr, &points,
                                           kMlineMarkerAll, kMlineMarkerAll));
    // Two lines of a against two of b give x = 4.5 and 5.5, each at y = 0.5 and -0.5.
    EXPECT_EQ(4, Point3ArrayCount(&points));
}

// ---- Transformation and listing ---------------------------------------------------------------------------

TEST_F(MultilineTransform, MirrorKeepsElementsOnTheirSidesAndScalingIsRefused) {
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0)});
    const Point3 before = mline->Corner(0, 0);
    Matrix44 mirror;
    Matrix44Identity(&mirror);
    // m[5] is the y entry on the diagonal. Only y is scaled here, which a multiline with a single
    // scale cannot express; the call must refuse it and leave the corner where it was.
    mirror.m[5] = -2.0;  // mirror in the x axis, scaled 2 (not a similarity)
    EXPECT_EQ(kStatusBadArgument, mline->TransformBy(mirror));
    ExpectPoint(before, mline->Corner(0, 0));
    Matrix44Identity(&mirror);
    for (int i = 0; i < 3; ++i) mirror.m[i * 5] = 2.0;
    // The diagonal is now 2, -2, 2: the same factor on each axis, with y mirrored. This one is
    // accepted.
    mirror.m[5] = -2.0;
    ASSERT_EQ(kStatusOk, mline->TransformBy(mirror));
    // The mirror shows in the sign of the scale, 1 * -2 = -2, while the corner distance of element
    // 0 stays positive at 0.5 * 2 = 1. Element indices keep their meaning, although the sides have
    // changed.
    EXPECT_NEAR(-2.0, mline->View().GetScale(), 1e-12);
    EXPECT_NEAR(1.0, mline->Vertices()[0].parameters[0][0], 1e-12);
    // Element 0 was above the reference line and is below it now, at twice the distance.
    ExpectPoint(Point3(0, -1, 0), mline->Corner(0, 0));
    // The end vertex moves from x = 10 to 20, and element 1 goes from y = -0.5 to y = 1.
    ExpectPoint(Point3(20, 1, 0), mline->Corner(1, 1));
}

TEST_F(MultilineTransform, ExplodeMakesLinesAndCapArcs) {
    {
        ApiObject* style = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&style, standard_, kOpenForWrite, 0));
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
        impl->SetStartLineCap(1);
        impl->SetEndOuterArc(1);
        ASSERT_EQ(kStatusOk, ObjectClose(style));
    }
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    LinkedList pieces;
    ASSERT_EQ(kStatusOk, mline->Explode(&pieces));
    // Two elements of two segments each, the start cap line and the end arc.
    int lines = 0;
    int arcs = 0;
    // Each piece is taken off the list before it is deleted, so the list does not point to a freed
    // object. The loop ends when no first value is left. The exploded pieces belong to the caller.
    while (ObjectBase* value = LinkedListFirstValue(&pieces)) {
        LinkedListRemoveFirst(&pieces);
        auto* entity = static_cast<ApiEntity*>(value);
        // Whatever is not an arc counts as a line, so the two totals together cover all pieces.
        if (KindCast(static_cast<const ObjectBase*>(entity), ApiArcClassDesc())) {
            ++arcs;
            auto* arc = static_cast<ApiArc*>(entity);
            // The arc spans the two outer elements, which are 1 apart, so its radius is 0.5. The
            // last segment points to +y: the arc starts at x = 10.5 on element 1, at angle 0, and
            // turns over y = 10.5 to x = 9.5 on element 0.
            EXPECT_NEAR(0.5, ApiArcGetRadius(arc), 1e-9);
            Point3 centre;
            ApiArcGetCenter(arc, &centre);
            ExpectPoint(Point3(10, 10, 0), centre);
            // The half circle bulges beyond the end: from 0 to a half turn.
            EXPECT_NEAR(0.0, ApiArcGetStartAngle(arc), 1e-9);
            EXPECT_NEAR(kPi, ApiArcGetEndAngle(arc), 1e-9);
        } else {
            ++lines;
        }
        delete entity;
    }
    // Two elements times two segments make 4 lines, and the start cap is the fifth.
    EXPECT_EQ(5, lines);
    EXPECT_EQ(1, arcs);
}

TEST_F(MultilineTransform, ListingShowsJustificationScaleStyleAndVertices) {
    EntityMultilineImpl* mline = Make(standard_, kMlineJustifyBottom, 2.5);
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0)});
    // The listing goes to standard output, so it is captured around the call and searched
    // afterwards. Only single words and numbers are looked for, which leaves the layout free to
    // change.
    testing::internal::CaptureStdout();
    ASSERT_EQ(kStatusOk, mline->List());
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("Bottom")) << text;
    EXPECT_NE(std::string::npos, text.find("2.5000")) << text;
    EXPECT_NE(std::string::npos, text.find("STANDARD")) << text;
    EXPECT_NE(std::string::npos, text.find("10.0000")) << text;
}

// ---- Filing through the model's filers
// ---------------------------------------------------------------------

// Every field and parameter list of two multilines agree.
void ExpectSameMultiline(EntityMultilineImpl* expected, EntityMultilineImpl* actual) {
    EXPECT_EQ(expected->View().GetStyleId(), actual->View().GetStyleId());
    EXPECT_EQ(expected->View().GetScale(), actual->View().GetScale());
    EXPECT_EQ(expected->View().GetJustification(), actual->View().GetJustification());
    EXPECT_EQ(expected->FlagsField(), actual->FlagsField());
    ExpectPoint(expected->BasePointField(), actual->BasePointField(), 0);
    // A difference in length ends the comparison here, before the loop indexes both lists by the
    // expected size.
    ASSERT_EQ(expected->Vertices().size(), actual->Vertices().size());
    for (std::size_t v = 0; v < expected->Vertices().size(); ++v) {
        const MultilineVertex& a = expected->Vertices()[v];
        const MultilineVertex& b = actual->Vertices()[v];
        ExpectPoint(a.position, b.position, 0);
        // Plain equality is intended: these filers must return the same doubles, not merely near
        // ones.
        EXPECT_EQ(a.direction.x, b.direction.x);
        EXPECT_EQ(a.miter.y, b.miter.y);
        EXPECT_EQ(a.parameters, b.parameters) << "vertex " << v;
    }
}

TEST_F(MultilineFiling, BinaryRoundTripThroughTheMemoryFilerAndTheObjectReader) {
    EntityMultilineImpl* mline = Make(four_, kMlineJustifyBottom, 2.0);
    Build(mline, {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 4, 0), Point3(0, 6, 0)});
    auto& vertices = mline->Vertices();
    // The lists keep their own corner distances, but one gets a gap from 1 to 2.5 and the other is
    // cut to a hidden element. The filers thus meet lists of 1, 2 and 4 entries in one record.
    vertices[1].parameters[2] = {vertices[1].parameters[2][0], 0.0, 1.0, 2.5};
    vertices[2].parameters[0] = {vertices[2].parameters[0][0]};
    mline->MlineSetStartCapsSuppressed(1);
    // The same steps serve both filers. A failed assertion in here returns from the lambda and not
    // from the test.
    auto roundTrip = [&](FilerBase* filer) {
        ASSERT_EQ(kStatusOk, mline->WriteBinary(filer));
        // The rewind turns from writing to reading and must come between the two.
        ASSERT_EQ(kStatusOk, filer->Rewind());
        EntityMultilineImpl* back = Make(standard_);
        Build(back, {Point3(9, 9, 0), Point3(8, 8, 0)});  // released by the reader
        ASSERT_EQ(kStatusOk, back->ReadBinary(filer));
        ExpectSameMultiline(mline, back);
    };
    {
        SCOPED_TRACE("memory filer");
        MemoryFiler memory;
        roundTrip(&memory);
        // The element count byte damaged in the memory image: 50, and no vertex kept.
        ASSERT_EQ(kStatusOk, memory.Reset());
        EntityMultilineImpl* empty = Make(standard_);
        ASSERT_EQ(kStatusOk, empty->WriteBinary(&memory));
        const std::uint32_t size = memory.Size();
        // The element count stands five bytes from the end, as in the byte filer test: one byte
        // for it and four for the vertex count. The check for 2 guards the offset before the byte
        // is changed.
        ASSERT_EQ(2, static_cast<int>(memory.Buffer()->start[size - 5]));
        // The byte is read as signed, so 0x80 is a negative count. The target has two vertices
        // beforehand, which shows that a failed read does not leave the old chain behind.
        memory.Buffer()->start[size - 5] = 0x80;  // -128
        ASSERT_EQ(kStatusOk, memory.Rewind());
        EntityMultilineImpl* back = Make(standard_);
        Build(back, {Point3(9, 9, 0), Point3(8, 8, 0)});
        EXPECT_EQ(kMlineStatusInvalidCount, back->ReadBinary(&memory));
        EXPECT_TRUE(back->Vertices().empty());
    }
    {
        SCOPED_TRACE("object reader");
        ObjectReader reader(database_, nullptr);
        roundTrip(&reader);
        // The whole stream was read, to the bit.
        EXPECT_EQ(reader.LengthBits(), reader.Position());
    }
}

// ---- Pieces as entities: closest points, cap arcs, intersections and extension
// -----------------------------

class MultilinePieceGeometry : public MultilineWorld {
protected:
    void Caps(ObjectId style, int startLine, int endArc) {
        // An assertion in here ends only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. It may be called again between checks, as the intersection test
        // does to switch the end arc off.
        MlineStyleCacheRelease();  // styles change only with the shared read-open style closed
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, style, kOpenForWrite, 0));
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(object));
        impl->SetStartLineCap(startLine);
        impl->SetEndOuterArc(endArc);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
};

TEST_F(MultilinePieceGeometry, ClosestPointHandsOverTheWinningPieceAndCountsCapArcs) {
    ASSERT_NO_FATAL_FAILURE(Caps(standard_, 0, 1));
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0)});
    // nearest is worked out by hand. From (13, 3) the centre (10, 0) lies at 45 degrees, so the
    // point on the arc is 0.5 * 0.7071 = 0.3536 out in both x and y. From (-3, -1) the start has
    // no cap, so the nearest point is the end of element 1.
    struct Case {
        Point3 pick;
        Point3 nearest;
        bool arc;
    };
    // Beyond the end the half circle of radius 0.5 about (10, 0) is nearest; elsewhere an element line.
    const Case cases[] = {
        {Point3(12, 0, 0), Point3(10.5, 0, 0), true},
        {Point3(13, 3, 0), Point3(10 + 0.5 * std::sqrt(0.5), 0.5 * std::sqrt(0.5), 0), true},
        {Point3(4, 2, 0), Point3(4, 0.5, 0), false},
        {Point3(-3, -1, 0), Point3(0, -0.5, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pick.x << ", " << c.pick.y);
        Point3 nearest;
        ApiEntity* piece = nullptr;
        // The winning piece is handed over as an entity that the caller owns and deletes.
        ASSERT_EQ(kStatusOk, mline->MlineClosestPoint(c.pick, nullptr, &nearest, 0, kMlineMarkerAll, &piece));
        ExpectPoint(c.nearest, nearest);
        ASSERT_NE(nullptr, piece);
        EXPECT_EQ(c.arc, KindCast(static_cast<const ObjectBase*>(piece), ApiArcClassDesc()) != nullptr);
        delete piece;
    }
    // Along a view direction: the pick is first taken to the plane.
    const Vector3 slanted(0, 1, -1);
    Point3 nearest;
    ASSERT_EQ(kStatusOk, mline->MlineClosestPointAlong(Point3(4, -2, 2), slanted, &nearest, 0, 0));
    // From (4, -2, 2) two steps along (0, 1, -1) reach the plane at (4, 0, 0). That point is
    // equally far from both elements, so only x is checked.
    EXPECT_NEAR(4.0, nearest.x, 1e-9);
    // The element-1 pieces only (marker 2), and no piece at all for a marker nothing carries.
    ApiEntity* piece = nullptr;
    ASSERT_EQ(kStatusOk, mline->MlineClosestPoint(Point3(5, 3, 0), nullptr, &nearest, 0, 2, &piece));
    // Element 0 at y = 0.5 is nearer to the pick, so this result shows that the marker limits the
    // search.
    ExpectPoint(Point3(5, -0.5, 0), nearest);
    delete piece;
    EXPECT_EQ(kMlineStatusNoCrossing,
              mline->MlineClosestPoint(Point3(5, 3, 0), nullptr, &nearest, 0, 9, &piece));
    // The pointer still held the piece deleted above, so null here means that the failing call
    // wrote it.
    EXPECT_EQ(nullptr, piece);
    // The first of two equally near pieces wins: the point midway between the elements goes to element 0.
    ASSERT_EQ(kStatusOk,
              mline->MlineClosestPoint(Point3(5, 0, 0), nullptr, &nearest, 0, kMlineMarkerAll, &piece));
    ExpectPoint(Point3(5, 0.5, 0), nearest);
    delete piece;
}

TEST_F(MultilinePieceGeometry, IntersectionsMeetCapArcsAndExtendEndPiecesByKind) {
    ASSERT_NO_FATAL_FAILURE(Caps(standard_, 0, 1));
    EntityMultilineImpl* a = Make(standard_);
    Build(a, {Point3(0, 0, 0), Point3(10, 0, 0)});
    // A line through the end arc's apex region: x = 10.3 meets the half circle twice.
    ApiLine line;
    ApiLineSetStart(&line, Point3(10.3, -2, 0));
    ApiLineSetEnd(&line, Point3(10.3, 2, 0));
    Point3Array points;
    // At x = 10.3 the half circle about (10, 0) gives y = +-sqrt(0.25 - 0.09) = +-0.4. The element
    // lines end at x = 10 and add nothing.
    ASSERT_EQ(kStatusOk, a->MlineIntersect(&line, kIntersectExtendNone, nullptr, &points, 0, 0));
    ASSERT_EQ(2, Point3ArrayCount(&points));
    EXPECT_NEAR(0.4, std::fabs(Point3ArrayGet(&points, 0).y), 1e-9);
    // A line short of the multiline: nothing without extension, the element lines' ends with it.
    ApiLine shortLine;
    ApiLineSetStart(&shortLine, Point3(20, -2, 0));
    ApiLineSetEnd(&shortLine, Point3(20, 2, 0));
    Point3Array none;
    ASSERT_EQ(kStatusOk, a->MlineIntersect(&shortLine, kIntersectExtendNone, nullptr, &none, 0, 0));
    EXPECT_EQ(0, Point3ArrayCount(&none));
    // Extension runs past the open ends only: an L-shaped multiline meets a line before its start, not one
    // on the line of its first segment beyond the corner.
    EntityMultilineImpl* corner = Make(standard_);
    Build(corner, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    // At x = -5 both elements of the first segment are extended backwards and cross, giving 2
    // points. At x = 15 that segment is not extended past its corner, and the last segment runs
    // parallel to the line, giving 0.
    for (const double x : {-5.0, 15.0}) {
        SCOPED_TRACE(x);
        ApiLine across;
        ApiLineSetStart(&across, Point3(x, -2, 0));
        ApiLineSetEnd(&across, Point3(x, 2, 0));
        Point3Array found;
        ASSERT_EQ(kStatusOk, corner->MlineIntersect(&across, kIntersectExtendThis, nullptr, &found, 0, 0));
        EXPECT_EQ(x < 0 ? 2 : 0, Point3ArrayCount(&found));
    }
    // Two end arcs facing each other, centres 0.6 apart: they meet at (10.3, +-0.4); the element lines,
    // in line with each other, do not overlap.
    EntityMultilineImpl* facing = Make(standard_);
    // This one is drawn towards a, from 20 down to 10.6, so that its end, and with it the end arc,
    // faces the end arc of a.
    Build(facing, {Point3(20, 0, 0), Point3(10.6, 0, 0)});
    Point3Array arcs;
    ASSERT_EQ(kStatusOk, a->MlineIntersect(static_cast<ApiEntity*>(facing->PublicObject()),
                                           kIntersectExtendNone, nullptr, &arcs, 0, 0));
    ASSERT_EQ(2, Point3ArrayCount(&arcs));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(10.3, Point3ArrayGet(&arcs, i).x, 1e-9);
        EXPECT_NEAR(0.4, std::fabs(Point3ArrayGet(&arcs, i).y), 1e-9);
    }

    // Two multilines: b lies beyond a's end, across its direction; c is far away.
    ASSERT_NO_FATAL_FAILURE(Caps(standard_, 0, 0));
    // The multiline is built again after the caps were switched off, so only element lines take
    // part from here on.
    Build(a, {Point3(0, 0, 0), Point3(10, 0, 0)});
    EntityMultilineImpl* b = Make(standard_);
    Build(b, {Point3(15, -5, 0), Point3(15, 5, 0)});
    auto* other = static_cast<ApiEntity*>(b->PublicObject());
    struct Case {
        int kind;
        int count;
    };
    // Element 0 of each (marker 1): a's, extended beyond its end, meets b's (x = 14.5) at (14.5, 0.5); b's
    // end pieces, extended, run along x = 14.5 and meet a's element only where a would be extended.
    for (const Case c : {Case{kIntersectExtendNone, 0}, Case{kIntersectExtendThis, 1},
                         Case{kIntersectExtendOther, 0}, Case{kIntersectExtendBoth, 1}}) {
        SCOPED_TRACE(c.kind);
        Point3Array found;
        // The last two arguments choose the pieces of this multiline and of the other; marker 1 is
        // element 0 on each side.
        ASSERT_EQ(kStatusOk, a->MlineIntersect(other, c.kind, nullptr, &found, 1, 1));
        ASSERT_EQ(c.count, Point3ArrayCount(&found));
        if (c.count) ExpectPoint(Point3(14.5, 0.5, 0), Point3ArrayGet(&found, 0));
    }
    // Seen from b, extending the other (a) finds the same point.
    Point3Array back;
    // The roles are swapped: b is asked, and the other one, a, is extended. The same point shows
    // that the kind refers to the caller and not to the order in which the multilines were made.
    ASSERT_EQ(kStatusOk, b->MlineIntersect(static_cast<ApiEntity*>(a->PublicObject()), kIntersectExtendOther,
                                           nullptr, &back, 1, 1));
    ASSERT_EQ(1, Point3ArrayCount(&back));
    ExpectPoint(Point3(14.5, 0.5, 0), Point3ArrayGet(&back, 0));
    // Against an entity it has no geometry for (here a ray), an end piece extends as a ray of its own.
    RayMakersInstall();
    {
        ApiRay ray;
        ApiRaySetBasePoint(&ray, Point3(15, -5, 0));
        ApiRaySetDirection(&ray, Vector3(0, 1, 0));
        // The ray starts at y = -5 and goes up along x = 15. Both elements of a end at x = 10, so
        // they reach it only when extended, at y = 0.5 and y = -0.5.
        for (const Case c : {Case{kIntersectExtendNone, 0}, Case{kIntersectExtendThis, 2}}) {
            SCOPED_TRACE(c.kind);
            Point3Array found;
            ASSERT_EQ(kStatusOk, a->MlineIntersect(&ray, c.kind, nullptr, &found, 0, 0));
            ASSERT_EQ(c.count, Point3ArrayCount(&found));
            for (int i = 0; i < c.count; ++i) EXPECT_NEAR(15.0, Point3ArrayGet(&found, i).x, 1e-9);
        }
    }
    // A multiline above a's plane crosses it only seen along the projection plane's normal.
    EntityMultilineImpl* above = Make(standard_);
    Build(above, {Point3(5, -5, 2), Point3(5, 5, 2)});
    Point3Array apart;
    ASSERT_EQ(kStatusOk, a->MlineIntersect(static_cast<ApiEntity*>(above->PublicObject()), kIntersectExtendNone,
                                           nullptr, &apart, 1, 1));
    // The elements cross in plan but lie 2 apart in z, so without a projection plane there is no
    // common point.
    EXPECT_EQ(0, Point3ArrayCount(&apart));
    const Plane ground = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    ASSERT_EQ(kStatusOk, a->MlineIntersect(static_cast<ApiEntity*>(above->PublicObject()), kIntersectExtendNone,
                                           &ground, &apart, 1, 1));
    ASSERT_EQ(1, Point3ArrayCount(&apart));
    // Element 0 of the upper multiline is at x = 4.5 and element 0 of a at y = 0.5. The z of the
    // answer is left unchecked.
    EXPECT_NEAR(4.5, Point3ArrayGet(&apart, 0).x, 1e-9);
    EXPECT_NEAR(0.5, Point3ArrayGet(&apart, 0).y, 1e-9);
    // Everything (marker 0) against b, extended: both of a's element lines meet both of b's.
    Point3Array all;
    ASSERT_EQ(kStatusOk, a->MlineIntersect(other, kIntersectExtendThis, nullptr, &all, 0, 0));
    EXPECT_EQ(4, Point3ArrayCount(&all));
}

TEST_F(MultilinePieceGeometry, AMultilineAgainstItselfSkipsNeighbouringPieces) {
    EntityMultilineImpl* mline = Make(standard_);
    // A zigzag whose last segment crosses the first: element 0 meets itself there once.
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 5, 0), Point3(5, 5, 0), Point3(5, -5, 0)});
    Point3Array points;
    auto* self = static_cast<ApiEntity*>(mline->PublicObject());
    ASSERT_EQ(kStatusOk, mline->MlineIntersect(self, kIntersectExtendNone, nullptr, &points, 1, 1));
    // The last segment runs down at x = 5, with its element 0 on the left of that direction at x =
    // 5.5, and meets the first segment at (5.5, 0.5). Neighbouring segments share corners, which
    // must not be reported, and the one crossing must not be counted from both sides.
    ASSERT_EQ(1, Point3ArrayCount(&points));
    EXPECT_NEAR(0.5, Point3ArrayGet(&points, 0).y, 1e-9);
}

TEST_F(MultilinePieceGeometry, SubentityAtMarkerHoldsOnePieceForAKindFourCaller) {
    EntityMultilineImpl* mline = Make(standard_);
    Build(mline, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    // The second segment goes up at x = 10, and element 1 lies on its right at x = 10.5, which is
    // close to this pick.
    const Point3 pick(10.8, 6, 0);
    // The count starts at -1, a value the call does not answer, so a count left unwritten would
    // show.
    int count = -1;
    SubentityPath* path = nullptr;
    // Addresses are passed as integers, so the compiler cannot check their types: the pick, the
    // count and the path must each go in their own place.
    ASSERT_EQ(kStatusOk, mline->SubentityAtMarker(0, 2, reinterpret_cast<std::uintptr_t>(&pick), 0,
                                                  reinterpret_cast<std::uintptr_t>(&count),
                                                  reinterpret_cast<std::uintptr_t>(&path)));
    EXPECT_EQ(1, count);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(kSubentityKindHeldPiece, path[0].kind);
    EXPECT_EQ(kSubentityIndexHeldPiece, path[0].index);
    // The path belongs to the caller, while the picked piece stays held until it is taken or
    // released.
    SubentityPathFree(path);
    // A second pick replaces the held piece (the first is released: ASan tells if it leaks).
    ASSERT_EQ(kStatusOk, mline->SubentityAtMarker(0, 2, reinterpret_cast<std::uintptr_t>(&pick), 0,
                                                  reinterpret_cast<std::uintptr_t>(&count), 0));
    // Taking the piece passes its ownership on, so it is deleted below, and a second take finds
    // nothing.
    ApiEntity* piece = MlineHeldPieceTake(kSubentityKindHeldPiece);
    ASSERT_NE(nullptr, piece);
    // Element 1 (marker 2) of the second segment lies at x = 10.5.
    auto* line = static_cast<ApiLine*>(KindCast(static_cast<ObjectBase*>(piece), EntityLineImplClassDesc()));
    ASSERT_NE(nullptr, line);
    Point3 start;
    ApiLineGetStart(line, &start);
    EXPECT_NEAR(10.5, start.x, 1e-9);
    delete piece;
    EXPECT_EQ(nullptr, MlineHeldPieceTake(kSubentityKindHeldPiece));
    // Another kind of caller only releases it.
    ASSERT_EQ(kStatusOk, mline->SubentityAtMarker(0, 0, reinterpret_cast<std::uintptr_t>(&pick), 0, 0, 0));
    EXPECT_EQ(nullptr, MlineHeldPieceTake(2));
    EXPECT_EQ(nullptr, MlineHeldPieceTake(kSubentityKindHeldPiece));
    // No piece at the marker: count 0 and no path.
    path = reinterpret_cast<SubentityPath*>(&count);
    EXPECT_EQ(kMlineStatusNoCrossing, mline->SubentityAtMarker(0, 9, reinterpret_cast<std::uintptr_t>(&pick),
                                                               0, reinterpret_cast<std::uintptr_t>(&count),
                                                               reinterpret_cast<std::uintptr_t>(&path)));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, path);
    MlineHeldPieceRelease();
}

// ---- The public class's operations known by shape
// ----------------------------------------------------------

TEST_F(MultilinePieceGeometry, PublicShapeOperationsReachTheMultilineQueries) {
    EntityMultilineImpl* impl = Make(standard_);
    Build(impl, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0)});
    auto* m = static_cast<ApiMultiline*>(impl->PublicObject());
    const Point3 onElement(4, -0.5, 0);
    // The point lies on y = -0.5, so the answer is the index of element 1.
    EXPECT_EQ(1, m->QueryA(reinterpret_cast<std::uintptr_t>(&onElement)));
    MlineVertexQuery vertex;
    // The index goes in through the structure and the position comes back in it. 2 is the last
    // vertex of this chain.
    vertex.index = 2;
    ASSERT_EQ(kStatusOk, m->QueryB(reinterpret_cast<std::uintptr_t>(&vertex)));
    ExpectPoint(Point3(10, 10, 0), vertex.position);
    vertex.index = 7;  // outside: the base point
    ASSERT_EQ(kStatusOk, m->QueryB(reinterpret_cast<std::uintptr_t>(&vertex)));
    ExpectPoint(Point3(0, 0, 0), vertex.position);
    EXPECT_EQ(3, m->QueryC());
    Plane plane;
    ASSERT_EQ(kStatusOk, m->QueryD(reinterpret_cast<std::uintptr_t>(&plane)));
    Vector3 normal;
    ASSERT_EQ(kStatusOk, m->QueryE(reinterpret_cast<std::uintptr_t>(&normal)));
    EXPECT_EQ(1.0, normal.z);
    // An address of 0 is refused with a status and not written through.
    EXPECT_EQ(kStatusBadArgument, m->QueryE(0));
    EXPECT_EQ(0, m->GetValueA());
    ASSERT_EQ(kStatusOk, m->SetValueB(1));
    EXPECT_EQ(1, m->GetValueB());
    // Each setter changes one bit of the flags: setting C adds to B, and clearing B leaves just
    // the end caps bit of C.
    EXPECT_EQ(kMlineFlagStartCapsOff, impl->FlagsField());
    ASSERT_EQ(kStatusOk, m->SetValueC(1));
    EXPECT_EQ(1, m->GetValueC());
    ASSERT_EQ(kStatusOk, m->SetValueB(0));
    EXPECT_EQ(kMlineFlagEndCapsOff, impl->FlagsField());
    const Point3 pick(5, 2, 0);
    Point3 nearest;
    ASSERT_EQ(kStatusOk, m->QueryF(reinterpret_cast<std::uintptr_t>(&pick),
                                   reinterpret_cast<std::uintptr_t>(&nearest), 0, 0));
    ExpectPoint(Point3(5, 0.5, 0), nearest);
    const Vector3 down(0, 0, -1);
    const Point3 above(5, 2, 7);
    // The pick at z = 7 is first carried down along the direction to (5, 2, 0). From there the
    // nearest point is the same as in the query before.
    ASSERT_EQ(kStatusOk,
              m->QueryG(reinterpret_cast<std::uintptr_t>(&above), reinterpret_cast<std::uintptr_t>(&down),
                        reinterpret_cast<std::uintptr_t>(&nearest), 0, 1));
    ExpectPoint(Point3(5, 0.5, 0), nearest);
}

using MultilineDeathTest = MultilineWorld;

TEST_F(MultilineDeathTest, GettersOfAClosedMultilineEndTheProgram) {
    EntityMultilineImpl* mline = Make(standard_);
    // The getters require an open object and end the process with code 1 otherwise. EXPECT_EXIT
    // runs each of them in a child process, so the test itself goes on.
    mline->SetOpenMode(kOpenModeClosed);
    EXPECT_EXIT(mline->MlineVertexCount(), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(mline->MlineIsClosed(), testing::ExitedWithCode(1), "");
    // The write mode is put back so that the fixture deletes this multiline in the same state as
    // the others.
    mline->SetOpenMode(kOpenModeWrite);
}

}  // namespace multiline_test
}  // namespace drafter
