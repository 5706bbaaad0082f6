// Curve display records and lists: a kernel edge of each kind becomes its record (segments, closed circles
// both ways, arcs, sampled ellipse arcs and splines, an edge without vertices), the sampling bounds with a
// stand-in approximation, refinement, transforms of records that keep their edge, copies, and filing
// through the memory and drawing-file filers, with damaged bytes answering the filer's status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "modelling/display/curve_display.h"
#include "modelling/kernel/display_kernel.h"
#include "tests/modelling/display_probe.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace curve_display_test {

namespace dp = display_probe;
constexpr double kPi = 3.14159265358979323846;

// Each axis is compared on its own, not the distance. The test is <=, so a tolerance of 0.0 asks
// for equal coordinates, which the filing checks rely on, and a NaN coordinate never counts as
// near.
bool Near(const Point3& a, const Point3& b, double t = 1e-9) {
    return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t && std::fabs(a.z - b.z) <= t;
}
Point3 OnCircle(double r, double angle) {
    return Point3(r * std::cos(angle), r * std::sin(angle), 0.0);
}

// The stand-in approximation: a fixed count of points, or a failure.
int g_fakeCount = 0;
// Its points (i, 0, 0) do not follow the entity, so a record that holds them shows that the
// approximation's answer was used. A negative g_fakeCount answers a failure and leaves count
// unwritten; larger requests are cut to maxPoints, so neither array is overrun.
KernelStatus FakeApproximate(const KernelEntity*, double s, double e, double, int maxPoints, Point3* points,
                             double* parameters, int* count) {
    if (g_fakeCount < 0) return KernelStatus{kKernelRaised, 0};
    *count = g_fakeCount < maxPoints ? g_fakeCount : maxPoints;
    for (int i = 0; i < *count && i < maxPoints; ++i) {
        points[i] = Point3(i, 0, 0);
        parameters[i] = s + (e - s) * i;
    }
    return KernelStatus{};
}

class CurveDisplay : public KernelSessionTest {
protected:
    void TearDown() override {
        CurveDisplayApproximateSet(nullptr);
        KernelSessionTest::TearDown();
    }
    // A record of the edge, which it hands over (keep) or which the test keeps.
    CurveDisplayRecord Record(KernelEntity* edge, double tolerance = 0.01, int keep = 0) {
        CurveDisplayRecord record;
        // Ownership is settled before the record is built: without keep the fixture owns the edge,
        // with keep the record call takes it over. Registering a handed-over edge here as well
        // would give it two owners.
        if (!keep) Keep(edge);
        CurveDisplayRecordFromEdge(&record, edge, tolerance, 7, 3, keep);
        return record;
    }
};

TEST_F(CurveDisplay, EachEdgeKindBecomesItsRecord) {
    const double r = 2.0;
    const double third = 2.0 * kPi / 3.0;
    const Point3 spline[] = {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, -1, 1), Point3(5, 0, 2)};
    struct Row {
        const char* name;
        KernelEntity* edge;
        std::uint8_t kind;
        int minPoints, maxPoints;
        std::vector<Point3> points;  // the expected points (none: checked by count only)
    };
    // Equal start and end angles stand for the closed circle, whose three points lie at 0, 120 and
    // 240 degrees. The order of the points carries the direction: reversed, the circle gives 0,
    // 240, 120, and the quarter arc gives 90, 45, 0 instead of 0, 45, 90.
    const Row rows[] = {
        {"line", dp::LineEdge(Point3(1, 2, 3), Point3(4, 5, 6)), kCurveDisplaySegment, 2, 2,
         {Point3(1, 2, 3), Point3(4, 5, 6)}},
        {"closed circle", dp::CircleEdge(r, 0, 0, false), kCurveDisplayCircle, 3, 3,
         {OnCircle(r, 0), OnCircle(r, third), OnCircle(r, 2 * third)}},
        {"closed circle reversed", dp::CircleEdge(r, 0, 0, true), kCurveDisplayCircle, 3, 3,
         {OnCircle(r, 0), OnCircle(r, 2 * third), OnCircle(r, third)}},
        {"arc", dp::CircleEdge(r, 0, kPi / 2, false), kCurveDisplayArc, 3, 3,
         {OnCircle(r, 0), OnCircle(r, kPi / 4), OnCircle(r, kPi / 2)}},
        {"arc reversed", dp::CircleEdge(r, 0, kPi / 2, true), kCurveDisplayArc, 3, 3,
         {OnCircle(r, kPi / 2), OnCircle(r, kPi / 4), OnCircle(r, 0)}},
        {"ellipse arc", dp::EllipseArcEdge(3, 1, 0, 2), kCurveDisplaySampled, kCurveSampleMin, kCurveSampleMax - 1, {}},
        {"spline", dp::SplineEdge(spline, 4), kCurveDisplaySampled, kCurveSampleMin, kCurveSampleMax - 1, {}},
        {"open edge", dp::OpenEdge(), kCurveDisplayEmpty, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurveDisplayRecord record = Record(row.edge);
        EXPECT_EQ(row.kind, record.kind);
        EXPECT_EQ(3, record.index);
        EXPECT_EQ(7, record.displayValue);
        EXPECT_GE(record.pointCount, row.minPoints);
        EXPECT_LE(record.pointCount, row.maxPoints);
        EXPECT_EQ(nullptr, record.edge);
        // The second bound matters because the count checks above are EXPECTs and do not stop the
        // test: a record with too few points must not be read past its end.
        for (std::size_t i = 0; i < row.points.size() && i < record.pointCount; ++i)
            EXPECT_TRUE(Near(row.points[i], record.points[i])) << i;
        CurveDisplayRecordReset(&record);
    }
}

TEST_F(CurveDisplay, SampledPointsLieOnTheCurveWithinTheTolerance) {
    CurveDisplayRecord coarse = Record(dp::EllipseArcEdge(3, 1, 0, 3), 0.1);
    CurveDisplayRecord fine = Record(dp::EllipseArcEdge(3, 1, 0, 3), 0.0001);
    EXPECT_LT(coarse.pointCount, fine.pointCount);
    for (int i = 0; i < fine.pointCount; ++i) {
        const Point3& p = fine.points[i];
        // The tolerance decides how many points there are, not how exact each one is, so every
        // fine point must satisfy x^2/9 + y^2 = 1 to rounding.
        EXPECT_NEAR(1.0, p.x * p.x / 9.0 + p.y * p.y, 1e-9);
    }
    // The ends of the parameter range, 0 and 3, must be sampled themselves, or neighbouring edges
    // would not appear to meet.
    EXPECT_TRUE(Near(Point3(3, 0, 0), fine.points[0]));
    EXPECT_TRUE(Near(Point3(3 * std::cos(3.0), std::sin(3.0), 0), fine.points[fine.pointCount - 1]));
    CurveDisplayRecordReset(&coarse);
    CurveDisplayRecordReset(&fine);
}

TEST_F(CurveDisplay, TheSamplingBoundsHoldWhateverTheApproximationGives) {
    CurveDisplayApproximateSet(&FakeApproximate);
    struct Row {
        int kernelCount;
        int expected;
        bool uniform;
    };
    // A count from 6 to 499 is taken as the approximation gave it. Fewer than 6 are replaced by 6
    // even steps; 500 or more, or a failure (-1), by 500 even steps. The pairs 5 and 6, and 499
    // and 500, pin both borders.
    const Row rows[] = {{0, 6, true}, {3, 6, true}, {5, 6, true}, {6, 6, false}, {499, 499, false},
                        {500, 500, true}, {700, 500, true}, {-1, 500, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kernelCount);
        g_fakeCount = row.kernelCount;
        CurveDisplayRecord record = Record(dp::EllipseArcEdge(3, 1, 0, 2));
        ASSERT_EQ(kCurveDisplaySampled, record.kind);
        ASSERT_EQ(row.expected, record.pointCount);
        if (row.uniform) {
            // Evenly spaced in the parameter over the edge's range.
            for (int i = 0; i < record.pointCount; ++i) {
                // The edge runs from parameter 0 to 2, and dividing by the count less one puts a
                // point on both ends: 6 points give 0, 0.4, 0.8, 1.2, 1.6 and 2.
                const double t = 2.0 * i / (record.pointCount - 1);
                EXPECT_TRUE(Near(Point3(3 * std::cos(t), std::sin(t), 0), record.points[i])) << i;
            }
        } else {
            EXPECT_TRUE(Near(Point3(1, 0, 0), record.points[1]));
        }
        CurveDisplayRecordReset(&record);
    }
}

TEST_F(CurveDisplay, KeepHandsEveryEdgeOverAndOnlySampledRecordsKeepTheirs) {
    CurveDisplayRecord sampled = Record(dp::EllipseArcEdge(3, 1, 0, 2), 0.01, 1);
    CurveDisplayRecord line = Record(dp::LineEdge(Point3(0, 0, 0), Point3(1, 0, 0)), 0.01, 1);
    CurveDisplayRecord open = Record(dp::OpenEdge(), 0.01, 1);
    // A sampled record needs its edge to be sampled again at another tolerance. The points of a
    // line do not depend on the tolerance, so that record drops the edge it was handed.
    EXPECT_NE(nullptr, sampled.edge);
    EXPECT_EQ(nullptr, line.edge);
    EXPECT_EQ(kCurveDisplayEmpty, open.kind);
    EXPECT_EQ(nullptr, open.edge);
    // The leak checker sees the edges the records did not keep deleted; the kept one goes with its record.
    CurveDisplayRecordReset(&sampled);
    CurveDisplayRecordReset(&line);
    CurveDisplayRecordReset(&open);
    EXPECT_EQ(nullptr, sampled.edge);
}

TEST_F(CurveDisplay, RefiningChangesOnlySampledRecords) {
    KernelEntity* line = Keep(dp::LineEdge(Point3(0, 0, 0), Point3(2, 0, 0)));
    KernelEntity* arc = Keep(dp::CircleEdge(1, 0, 1, false));
    KernelEntity* ellipse = Keep(dp::EllipseArcEdge(3, 1, 0, 3));
    PtrArray edges;
    for (KernelEntity* e : {line, arc, ellipse}) PtrArrayPush(&edges, e);
    CurveDisplayList list;
    // The index starts at 10 and grows by 2 for each edge, giving 10, 12 and 14. The edges stay
    // with the fixture, so the records keep none and refinement has to be given the array again.
    CurveDisplayListBuild(&list, &edges, 0.1, 5, 10, 2, nullptr, nullptr, 0, 0);
    ASSERT_EQ(1, list.valid);
    ASSERT_EQ(3, CurveDisplayListCount(&list));
    EXPECT_EQ(10, CurveDisplayListAt(&list, 0)->index);
    EXPECT_EQ(14, CurveDisplayListAt(&list, 2)->index);
    const int before = CurveDisplayListAt(&list, 2)->pointCount;
    const Point3* linePoints = CurveDisplayListAt(&list, 0)->points;
    const Point3* arcPoints = CurveDisplayListAt(&list, 1)->points;
    CurveDisplayListRefine(&list, &edges, 0.0001);
    EXPECT_EQ(0.0001, list.tolerance);
    // Comparing the pointers, not the points, shows that the line and the arc were left alone and
    // not rebuilt with equal values.
    EXPECT_EQ(linePoints, CurveDisplayListAt(&list, 0)->points);
    EXPECT_EQ(arcPoints, CurveDisplayListAt(&list, 1)->points);
    EXPECT_GT(CurveDisplayListAt(&list, 2)->pointCount, before);
    // Without the edges a record that keeps none stays as it is.
    const int refined = CurveDisplayListAt(&list, 2)->pointCount;
    CurveDisplayListRefine(&list, nullptr, 0.1);
    EXPECT_EQ(refined, CurveDisplayListAt(&list, 2)->pointCount);
    PtrArrayResize(&edges, 0);
}

struct StopAfter : CurveDisplayPoll {
    int left;
    explicit StopAfter(int n) : left(n) {}
    // The count is compared before it is lowered, so StopAfter(2) answers 0, 0 and then 1 on the
    // third call and on later ones.
    int Poll() override { return left-- <= 0 ? 1 : 0; }
};

TEST_F(CurveDisplay, APollThatStopsLeavesTheListNotValidAndDeletesKeptEdges) {
    PtrArray edges;
    // These edges are not registered with the fixture, because the build below is told to keep
    // them. When it stops early it must dispose of those already in records and of those it has
    // not reached.
    for (int i = 0; i < 4; ++i) PtrArrayPush(&edges, dp::EllipseArcEdge(3, 1, 0, 1 + i * 0.5));
    CurveDisplayList list;
    StopAfter poll(2);
    CurveDisplayListBuild(&list, &edges, 0.01, 1, -1, 0, nullptr, &poll, 1, 0);
    EXPECT_EQ(0, list.valid);
    EXPECT_EQ(0, CurveDisplayListCount(&list));
    PtrArrayResize(&edges, 0);
}

TEST_F(CurveDisplay, KeptEdgesFollowTransformsThroughRefinement) {
    // The move is a quarter turn, a doubling and a shift by 10 in x: (x, y) goes to (10 - 2y, 2x).
    // The point (3, 0) lands on (10, 6) and, moved again, on (-2, 20).
    KernelTransform move;
    move.rotation[0][0] = 0;
    move.rotation[0][1] = -1;
    move.rotation[1][0] = 1;
    move.rotation[1][1] = 0;
    move.translation = Vector3(10, 0, 0);
    move.scale = 2.0;
    move.flags = kKernelTransformScaled;
    CurveDisplayRecord record = Record(dp::EllipseArcEdge(3, 1, 0, 2), 0.01, 1);
    CurveDisplayRecordTransform(&record, move);
    CurveDisplayRecordTransform(&record, move);
    ASSERT_NE(nullptr, record.transform);
    // Repeated transforms are gathered into one, so the scales multiply: 2 * 2 = 4.
    EXPECT_EQ(4.0, record.transform->scale);
    // Refined: sampled again from the kept edge and put where the two transforms put it.
    CurveDisplayRecordRefine(&record, nullptr, 0.001);
    for (int i = 0; i < record.pointCount; ++i) {
        // Undo: p = T2(T1(q)) with q on the ellipse x^2/9 + y^2 = 1.
        Point3 p = record.points[i];
        // Inverse of one move: q = R^-1 (p - t) / 2.
        for (int k = 0; k < 2; ++k) {
            const double x = (p.x - 10) / 2, y = p.y / 2;
            p = Point3(y, -x, p.z / 2);
        }
        EXPECT_NEAR(1.0, p.x * p.x / 9 + p.y * p.y, 1e-6) << i;
    }
    CurveDisplayRecordReset(&record);
}

TEST(RealsNearRelTable, ComparesRelativelyOnOneSideAndAbsolutelyAcrossZero) {
    struct Row {
        double a, b, factor;
        int expected;
    };
    // On one side of zero the limit grows with |a| + |b|: 1 and 1.003 differ by 0.003, more than
    // 2.003e-3, and fail. Without the raised scale 1e-20 and 2e-20 would fail too, as their
    // difference is a third of their sum. A zero operand counts as across zero, where a factor of
    // 1e6 does not help 1e-9.
    const Row rows[] = {
        {1.0, 1.0, kRealsNearTolerance, 1},
        {1.0, 1.0 + 1e-14, kRealsNearTolerance, 1},
        {1.0, 1.001, 1.0, 1},    // |a - b| 0.001 < 1 * 2.001e-3
        {1.0, 1.003, 1.0, 0},
        {-1.0, -1.001, 1.0, 1},  // both negative
        {1e-20, 2e-20, 1.0, 1},  // the scale is raised to T
        {0.0, 1e-11, 1e6, 1},    // across zero: absolute, the factor unused
        {0.0, 1e-9, 1e6, 0},
        {-1e-11, 1e-11, 1.0, 1},
        {-1.0, 1.0, 1e6, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(row.expected, RealsNearRel(row.a, row.b, row.factor)) << row.a << " " << row.b;
}

// ---- Filing ------------------------------------------------------------------------------------------

void ExpectSameLists(const CurveDisplayList& a, const CurveDisplayList& b) {
    // An ASSERT here leaves this helper, not the calling test, which goes on. Edges, edge
    // references and the tolerance are not compared, since filing does not bring them back as they
    // were; the tests check those themselves.
    ASSERT_EQ(a.valid, b.valid);
    ASSERT_EQ(CurveDisplayListCount(&a), CurveDisplayListCount(&b));
    for (int i = 0; i < CurveDisplayListCount(&a); ++i) {
        const CurveDisplayRecord* x = CurveDisplayListAt(&a, i);
        const CurveDisplayRecord* y = CurveDisplayListAt(&b, i);
        EXPECT_EQ(x->kind, y->kind);
        EXPECT_EQ(x->index, y->index);
        EXPECT_EQ(x->displayValue, y->displayValue);
        ASSERT_EQ(x->pointCount, y->pointCount);
        for (int k = 0; k < x->pointCount; ++k) EXPECT_TRUE(Near(x->points[k], y->points[k], 0.0));
        ASSERT_EQ(x->transform != nullptr, y->transform != nullptr);
        if (x->transform) {
            EXPECT_EQ(x->transform->scale, y->transform->scale);
            EXPECT_EQ(x->transform->flags, y->transform->flags);
            EXPECT_EQ(x->transform->translation.x, y->transform->translation.x);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(x->transform->rotation[r][c], y->transform->rotation[r][c]);
        }
    }
}

// A list of every kind; its sampled records keep their edges, one with a transform.
void FillList(CurveDisplayList* list) {
    PtrArray edges;
    PtrArrayPush(&edges, dp::LineEdge(Point3(0, 0, 0), Point3(1, 1, 1)));
    PtrArrayPush(&edges, dp::CircleEdge(2, 0, 0, true));
    PtrArrayPush(&edges, dp::CircleEdge(2, 1, 2, false));
    PtrArrayPush(&edges, dp::EllipseArcEdge(3, 1, 0, 2));
    PtrArrayPush(&edges, dp::OpenEdge());
    // The list takes the edges over, so none is registered with the fixture and emptying the array
    // at the end does not give them up.
    CurveDisplayListBuild(list, &edges, 0.01, 9, -1, 0, nullptr, nullptr, 1, 0);
    KernelTransform mirror;
    mirror.flags = kKernelTransformReflected;
    mirror.translation = Vector3(1, 2, 3);
    // Entry 3 is the ellipse arc, the one sampled record of the five, so the transform sits on a
    // record that also keeps its edge. The tests below count on this position.
    CurveDisplayRecordTransform(CurveDisplayListAt(list, 3), mirror);
    PtrArrayResize(&edges, 0);
}

TEST_F(CurveDisplay, ListsWrittenAndReadBackAreEqualThroughTheMemoryFiler) {
    CurveDisplayList list, empty, back, emptyBack;
    FillList(&list);
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, CurveDisplayListWrite(&list, &filer, nullptr));
    // A second list behind the first shows that reading a list uses up exactly the bytes that
    // writing it produced; one byte too many or too few would spoil the empty one.
    ASSERT_EQ(kStatusOk, CurveDisplayListWrite(&empty, &filer, nullptr));
    filer.Rewind();
    ASSERT_EQ(kStatusOk, CurveDisplayListRead(&back, &filer));
    ASSERT_EQ(kStatusOk, CurveDisplayListRead(&emptyBack, &filer));
    ExpectSameLists(list, back);
    ExpectSameLists(empty, emptyBack);
    // The tolerance is not filed: the first refinement of the owner resamples.
    EXPECT_EQ(kCurveListDefaultTolerance, back.tolerance);
    // Written without a table, the kept edge has nowhere to go, and -1 says that the record refers
    // to none.
    EXPECT_EQ(-1, CurveDisplayListAt(&back, 3)->edgeReference);
}

TEST_F(CurveDisplay, KeptEdgesInATableResolveToItsEntries) {
    CurveDisplayList list, back;
    FillList(&list);
    PtrArray table;
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, CurveDisplayListWrite(&list, &filer, &table));
    // Writing puts the one kept edge into the table, and the record files its position there, 0,
    // in place of the edge.
    ASSERT_EQ(1, PtrArrayCount(&table));
    filer.Rewind();
    ASSERT_EQ(kStatusOk, CurveDisplayListRead(&back, &filer));
    const CurveDisplayRecord* kept = CurveDisplayListAt(&back, 3);
    EXPECT_EQ(0, kept->edgeReference);
    // The points travel beside the reference: the record reads back as drawn.
    EXPECT_EQ(CurveDisplayListAt(&list, 3)->pointCount, kept->pointCount);
    PtrArray readTable;
    // Resolving moves the entry into the record and leaves null behind, so the table for reading
    // gets a copy; the original still belongs to the list that was written.
    PtrArrayPush(&readTable, KernelEdgeCopy(static_cast<KernelEntity*>(table.items[0])));
    CurveDisplayListResolveEdges(&back, &readTable);
    EXPECT_NE(nullptr, kept->edge);
    EXPECT_EQ(nullptr, readTable.items[0]);
    CurveDisplayListRefine(&back, nullptr, 0.01);
    EXPECT_GE(kept->pointCount, kCurveSampleMin);
    // The record is sampled again from the resolved edge, so an equal first point also shows that
    // the filed transform was read and applied; without it the point would be off by (1, 2, 3).
    EXPECT_TRUE(Near(CurveDisplayListAt(&list, 3)->points[0], kept->points[0], 1e-9));
    PtrArrayResize(&table, 0);
    PtrArrayResize(&readTable, 0);
}

TEST_F(CurveDisplay, ListsWrittenAndReadBackAreEqualThroughTheDrawingFileFiler) {
    CurveDisplayList list, back;
    FillList(&list);
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    {
        // The block ends the filer's life before the stream it is attached to is closed.
        DrawingFileFiler filer;
        filer.Attach(stream);
        ASSERT_EQ(kStatusOk, CurveDisplayListWrite(&list, &filer, nullptr));
        StreamSeek(stream, 0, 0);
        ASSERT_EQ(kStatusOk, CurveDisplayListRead(&back, &filer));
    }
    StreamClose(stream);
    ExpectSameLists(list, back);
}

TEST_F(CurveDisplay, DamagedBytesAnswerTheFilersStatusAndLeaveAnEmptyList) {
    struct Row {
        const char* name;
        void (*write)(FilerBase*);
    };
    const Row rows[] = {
        {"kind 5", [](FilerBase* f) {
             f->WriteBool(true);
             f->WriteInt32(1);
             // The kind is the byte under test; the fields after it have the same layout as in the
             // last row, so the reading does not fail for want of data.
             f->WriteByte(5);
             f->WriteInt32(1);
             f->WriteUInt16(0);
             f->WriteInt32(-1);
             f->WriteUInt16(0);
             f->WriteBool(false);
         }},
        {"count beyond the data", [](FilerBase* f) {
             f->WriteBool(true);
             // The count promises a million records, but the data ends after the first one's kind,
             // so the reader must stop with a failure when the bytes run out.
             f->WriteInt32(1000000);
             f->WriteByte(1);
         }},
        {"negative count", [](FilerBase* f) {
             f->WriteBool(true);
             f->WriteInt32(-3);
         }},
        {"flags against the values", [](FilerBase* f) {
             f->WriteBool(true);
             f->WriteInt32(1);
             f->WriteByte(1);
             f->WriteInt32(1);
             f->WriteUInt16(0);
             f->WriteInt32(-1);
             f->WriteUInt16(0);
             f->WriteBool(true);
             // Entries 0, 4 and 8 are the diagonal of the 3 by 3 matrix, so this writes the
             // identity.
             for (int i = 0; i < 9; ++i) f->WriteDouble(i % 4 == 0 ? 1.0 : 0.0);
             f->WritePoint3(Point3());
             f->WriteDouble(1.0);
             f->WriteBool(true);  // rotated, though the matrix is the identity
             f->WriteBool(false);
             f->WriteBool(false);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryFiler filer;
        row.write(&filer);
        filer.Rewind();
        CurveDisplayList back;
        EXPECT_NE(kStatusOk, CurveDisplayListRead(&back, &filer));
        // A failed read must not leave half-read records behind: the list comes back empty and not
        // valid, whichever field failed.
        EXPECT_EQ(0, back.valid);
        EXPECT_EQ(0, CurveDisplayListCount(&back));
    }
}

TEST_F(CurveDisplay, CopiesAreDeepAndSetValueReachesEveryRecord) {
    CurveDisplayList list;
    FillList(&list);
    CurveDisplayList copy(list);
    ExpectSameLists(list, copy);
    // Each list deletes the edges it keeps, so a copy needs an edge of its own; a shared one would
    // be deleted twice when both lists go.
    EXPECT_NE(CurveDisplayListAt(&list, 3)->edge, CurveDisplayListAt(&copy, 3)->edge);
    EXPECT_NE(nullptr, CurveDisplayListAt(&copy, 3)->edge);
    CurveDisplayListSetValue(&copy, 44);
    for (int i = 0; i < CurveDisplayListCount(&copy); ++i) EXPECT_EQ(44, CurveDisplayListAt(&copy, i)->displayValue);
    // The original still has the value 9 from FillList, so setting 44 on the copy did not reach
    // through to it.
    EXPECT_EQ(9, CurveDisplayListAt(&list, 0)->displayValue);
}

}  // namespace curve_display_test
}  // namespace drafter
