// Mesh surface smoothing (mesh_smooth.h).
#include "commands/modify/mesh_smooth.h"
#include "commands/modify/polyline_edit.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/modify/break_command.h"
#include "commands/modify/extend_polyline.h"
#include "commands/modify/spline_fit.h"
#include "database/entity/entity_complex.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "display/entity_redraw.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace mesh_smooth_detail {

// The argument is ignored: the user's break counts whether or not the command runs quietly. The
// answer is one of the two codes the sampling loops compare with, kMeshSmoothGoOn being the only
// one that lets them continue.
int DefaultBreakCheck(int) {
    return CheckUserBreak() ? kMeshSmoothBroken : kMeshSmoothGoOn;
}
// Never null, because the setter puts the default back in place of null, so the loops call it
// without a test.
MeshSmoothBreakCheck g_breakCheck = &DefaultBreakCheck;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kMeshSmoothGroup, item, fallback);
}

// Callers pass their own quiet for progress lines and a plain 0 for notices that a quiet run
// prints too. Either way InputShouldEchoPrompts has the last word.
int Echo(int quiet) {
    return !quiet && InputShouldEchoPrompts();
}

// The sign is dropped before the limits apply: -6 gives 6, 0 gives 2 and 500 gives 200. The result
// is later a divisor, so it must not reach zero.
int Clamp(int value) {
    value = std::abs(value);
    if (value < kMeshSmoothDensityMin) return kMeshSmoothDensityMin;
    if (value > kMeshSmoothDensityMax) return kMeshSmoothDensityMax;
    return value;
}

// The binomial is built factor by factor and the powers by repeated multiplication, so a zero
// exponent gives exactly 1 even at t = 0 or t = 1. For i = 1, n = 3, t = 0.5 the binomial is 3 and
// the weight 3 * 0.5 * 0.25 = 0.375.
double Bernstein(int i, int n, double t) {
    double binomial = 1.0;
    for (int k = 1; k <= i; ++k) binomial = binomial * (n - i + k) / k;
    double r = binomial;
    for (int k = 0; k < i; ++k) r *= t;
    for (int k = 0; k < n - i; ++k) r *= 1.0 - t;
    return r;
}

// The matrix index of span l (1-based) of an open direction of spans spans.
int OpenMatrixIndex(int order, int spans, int span) {
    // Each index follows from the one before it, so the walk starts at the first span on every
    // call.
    int index = SplineFirstMatrix(order, spans);
    for (int s = 1; s < span; ++s) index = SplineNextMatrix(order, spans, s, index);
    return index;
}

// The weights of the k control points of a span at local t.
void Weights(const SpanMatrix& m, int order, double t, double* w) {
    // Row i holds the cubic of control point i with the constant term first, evaluated by Horner's
    // rule. The divisor is common to the whole matrix.
    for (int i = 0; i < order; ++i)
        w[i] = ((((m.m[i][3] * t) + m.m[i][2]) * t + m.m[i][1]) * t + m.m[i][0]) / m.divisor;
}

// One direction of a B-spline surface: its sample count, spans and the span and local parameter of a
// sample.
struct Direction {
    // density is the number of steps over the whole direction. count equals it when closed, as the
    // last sample would repeat the first, and is one more when open.
    int closed, count, spans, density, order;
    // Maps sample a to u in 0..spans. A value on a span boundary stays in the earlier span with
    // local 1: with 3 spans and density 6, a = 2 gives span 1 at 1.0 and a = 3 gives span 2 at
    // 0.5. The limit on l keeps the last sample inside the last span.
    void Locate(int a, int* span, double* local) const {
        const double u = static_cast<double>(a) * spans / density;
        int l = 1;
        while (u - (l - 1) > 1.0 && l < spans) ++l;
        *span = l;
        *local = u - (l - 1);
    }
    // A closed direction has no ends, so one uniform matrix serves all its spans. An open one
    // needs the matrix that belongs to the span's place in the row.
    const SpanMatrix& Matrix(int span) const {
        const SpanMatrix* all = SplineSpanMatrices(order);
        return all[closed ? SplineUniformMatrix(order) : OpenMatrixIndex(order, spans, span)];
    }
};

// Empty, since all samples get the same fields; it only supplies the user pointer that
// FitVertexWrite hands to the callback.
struct MeshFill {};
// Callback of FitVertexWrite that sets the fields of a sample vertex in the shared record. Mesh
// and spline bits together mark it as a computed point, apart from the frame vertices.
void FillMeshVertex(void*) {
    LegacyEntityRecord& r = EntityRecord();
    r.Bulge = 0.0;
    r.TangentDirection = 0.0;
    r.VertexStartWidth = r.VertexEndWidth = 0.0;
    r.TypeCode = kTypeCodeVertex;
    r.VertexFlags = static_cast<std::int16_t>(kSplineVertexMesh | kSplineVertexSpline);
}

// With frame set the frame bit is added to the flags a vertex has; without it the flags become the
// mesh bit alone. The function works through the shared current record, so afterwards the caller
// must load the header again before using it.
void SetFlags(const std::vector<ObjectId>& ids, int frame) {
    for (ObjectId id : ids) {
        if (EntityLoadById(id) != 0) continue;
        LegacyEntityRecord& r = EntityRecord();
        r.VertexFlags = static_cast<std::int16_t>(frame ? (r.VertexFlags | kSplineVertexFrame) : kSplineVertexMesh);
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
}

}  // namespace mesh_smooth_detail

namespace msd = mesh_smooth_detail;

// Null is returned when the default was in force, so a caller can hand the returned value straight
// back to restore the earlier state.
MeshSmoothBreakCheck MeshSmoothBreakCheckSet(MeshSmoothBreakCheck check) {
    const MeshSmoothBreakCheck old = msd::g_breakCheck == &msd::DefaultBreakCheck ? nullptr : msd::g_breakCheck;
    msd::g_breakCheck = check ? check : &msd::DefaultBreakCheck;
    return old;
}

// Reads the control points into a point file, marks them as frame vertices, computes the samples
// into the same file, then appends them as vertices and updates the header. Refusals and success
// both return kMeshSmoothGoOn; only a break gives another value. On success the header is left
// current for the caller to release.
int MeshSmoothCommand(int quiet) {
    const ObjectId header = CurrentEntityId();
    // h refers to the shared record, which the vertex loop overwrites. Everything needed from the
    // header is therefore copied into locals here.
    const LegacyEntityRecord& h = EntityRecord();
    const int m = h.MeshCountM, n = h.MeshCountN;
    const int closedM = (h.PolylineFlags & 0x01) ? 1 : 0, closedN = (h.PolylineFlags & 0x20) ? 1 : 0;
    const int type = SplineSettingGet(kHeaderPosSurfaceType, 6);
    const int bezier = (type & kSurfaceTypeBezier) ? 1 : 0;

    // 1. Limits.
    if (bezier && (m > kMeshSmoothBezierMax || n > kMeshSmoothBezierMax)) {
        MessagePrint(msd::Text(1, "A Bezier surface takes at most 11 vertices in each direction.\n"));
        return kMeshSmoothGoOn;
    }
    // A span of a cubic takes 4 control points and one of a quadratic 3, so a shorter direction
    // would not hold a single span. The bits are tested for a Bezier surface as well.
    const int minimum = (type & kSurfaceTypeCubic) ? 4 : (type & kSurfaceTypeQuadratic) ? 3 : 0;
    if (m < minimum || n < minimum) {
        const char* where = (m < minimum && n < minimum) ? msd::Text(2, "both directions")
                            : m < minimum               ? msd::Text(3, "the M direction")
                                                        : msd::Text(4, "the N direction");
        const char* kind = (type & kSurfaceTypeCubic) ? msd::Text(6, "cubic") : msd::Text(7, "quadratic");
        ConsolePrint(msd::Text(5, "Too few vertices in %s for a %s surface.\n"), where, kind);
        return kMeshSmoothGoOn;
    }
    // 2. The control points.
    PagedFile* file = SplinePointFileOpen();
    if (!file) return kMeshSmoothGoOn;
    std::vector<ObjectId> ids;
    long count = 0;
    // Vertices arrive row by row with N running fastest, so the point of row i and column j lands
    // at index i * n + j. The ids are kept to set the flags later.
    while (PolylineVertexReadNext()) {
        const LegacyEntityRecord& r = EntityRecord();
        // Nothing in the drawing has been changed yet, so this refusal only has to release the
        // vertex and close the file.
        if (!(r.VertexFlags & kSplineVertexMesh)) {
            IgnoreResult(CurrentObjectRelease());
            MessagePrint(msd::Text(8, "The mesh holds a vertex that is no mesh vertex.\n"));
            SplinePointFileClose(file);
            return kMeshSmoothGoOn;
        }
        ids.push_back(CurrentEntityId());
        IgnoreResult(SplinePointWrite(file, count++, r.P2));
    }
    IgnoreResult(CurrentObjectRelease());
    // The samplers compute file indices from m and n alone. A different number of points would
    // shift the rows or read past the last point.
    if (count != static_cast<long>(m) * n) {
        ConsolePrint(msd::Text(9, "The mesh has %s vertices than its %d x %d.\n"),
                     count < static_cast<long>(m) * n ? msd::Text(10, "fewer") : msd::Text(11, "more"), m, n);
        ConsolePrint(msd::Text(12, "Expected %d vertices, found %d.\n"), m * n, static_cast<int>(count));
        SplinePointFileClose(file);
        return kMeshSmoothGoOn;
    }
    // 3. The frame.
    msd::SetFlags(ids, 1);
    // 4. Densities.
    const int uSetting = SplineSettingGet(kHeaderPosSurfaceDensityU, 6);
    const int vSetting = SplineSettingGet(kHeaderPosSurfaceDensityV, 6);
    const int ud = msd::Clamp(uSetting), vd = msd::Clamp(vSetting);
    // Uses 0 instead of quiet, so a changed density is reported in quiet runs too. A setting of 1,
    // for example, is reported as 2.
    if (msd::Echo(0)) {
        if (ud != uSetting) ConsolePrint(msd::Text(13, "The M density used is %d."), ud);
        if (vd != vSetting) {
            if (ud != uSetting) ConsolePrint(" ");
            ConsolePrint(msd::Text(14, "The N density used is %d."), vd);
        }
        if (ud != uSetting || vd != vSetting) ConsolePrint("\n");
    }
    // Samples are written behind the control points in the same file. The control points stay
    // readable at 0..count-1 while sample k goes to base + k.
    const long base = count;
    long made = 0;
    int uCount = 0, vCount = 0, broken = kMeshSmoothGoOn;
    if (bezier) {
        // 5. Bezier.
        uCount = ud + 1;
        vCount = vd + 1;
        if (msd::Echo(quiet)) ConsolePrint("%s", msd::Text(19, "Computing the Bezier surface.\n"));
        // Holds the control net blended in M for one value of a. The N pass then combines n points
        // per sample instead of reading all m * n again.
        std::vector<Point3> row(static_cast<std::size_t>(n));
        for (int a = 0; a <= ud && broken == kMeshSmoothGoOn; ++a) {
            if (msd::Echo(quiet)) ConsolePrint(msd::Text(15, "Row %d\n"), a);
            if ((broken = msd::g_breakCheck(quiet)) != kMeshSmoothGoOn) break;
            for (Point3& q : row) q = Point3(0, 0, 0);
            for (int i = 0; i < m; ++i) {
                // Asked again for each control row, because every row costs n reads from the file.
                if ((broken = msd::g_breakCheck(quiet)) != kMeshSmoothGoOn) break;
                const double wi = msd::Bernstein(i, m - 1, static_cast<double>(a) / ud);
                for (int j = 0; j < n; ++j) {
                    Point3 p;
                    // M selects the row and N the column: with n = 4, row 2 and column 1 are read
                    // from index 9.
                    IgnoreResult(SplinePointRead(file, static_cast<long>(i) * n + j, &p));
                    row[j] = Point3(row[j].x + wi * p.x, row[j].y + wi * p.y, row[j].z + wi * p.z);
                }
            }
            // A break in the blending loop leaves row only partly summed, so no samples may be
            // made from it.
            if (broken != kMeshSmoothGoOn) break;
            for (int b = 0; b <= vd; ++b) {
                Point3 s(0, 0, 0);
                for (int j = 0; j < n; ++j) {
                    const double wj = msd::Bernstein(j, n - 1, static_cast<double>(b) / vd);
                    s = Point3(s.x + wj * row[j].x, s.y + wj * row[j].y, s.z + wj * row[j].z);
                }
                IgnoreResult(SplinePointWrite(file, base + made++, s));
            }
        }
    } else if (type & kSurfaceTypeBSpline) {
        // 6. B-spline.
        int order = (type & kSurfaceTypeQuadratic) ? 3 : 4;
        if (!(type & (kSurfaceTypeQuadratic | kSurfaceTypeCubic)) && msd::Echo(0))
            MessagePrint(msd::Text(16, "No order is set for the B-spline surface: cubic is used.\n"));
        // An open direction has m - order + 1 spans, a closed one m, because its spans run on
        // across the seam. Six vertices with order 4 give 3 spans open and 6 closed; density 6
        // then gives 7 samples open and 6 closed.
        const msd::Direction du{closedM, closedM ? ud : ud + 1, closedM ? m : m - order + 1, ud, order};
        const msd::Direction dv{closedN, closedN ? vd : vd + 1, closedN ? n : n - order + 1, vd, order};
        uCount = du.count;
        vCount = dv.count;
        if (msd::Echo(quiet)) ConsolePrint("%s", msd::Text(20, "Computing the B-spline surface.\n"));
        int lastSpan = 0;
        for (int a = 0; a < du.count && broken == kMeshSmoothGoOn; ++a) {
            int l = 1;
            double s = 0.0;
            du.Locate(a, &l, &s);
            // Spans never decrease as a grows, so progress and the break check come once per span.
            // lastSpan starts at 0, which no span has, so the first one is included.
            if (l != lastSpan) {
                if (msd::Echo(quiet)) ConsolePrint(msd::Text(17, "Span %d\n"), l);
                if ((broken = msd::g_breakCheck(quiet)) != kMeshSmoothGoOn) break;
                lastSpan = l;
            }
            // Sized for the cubic; a quadratic fills and reads only the first three.
            double wu[4];
            msd::Weights(du.Matrix(l), order, s, wu);
            for (int b = 0; b < dv.count; ++b) {
                int mm = 1;
                double t = 0.0;
                dv.Locate(b, &mm, &t);
                double wv[4];
                msd::Weights(dv.Matrix(mm), order, t, wv);
                Point3 sum(0, 0, 0);
                for (int i = 0; i < order; ++i)
                    for (int j = 0; j < order; ++j) {
                        Point3 p;
                        // The remainder wraps a closed direction round: with m = 6, span 6 and i =
                        // 2 give row 7 % 6 = 1. In an open direction the largest index is already
                        // m - 1, so it changes nothing.
                        const long row = (l - 1 + i) % m, column = (mm - 1 + j) % n;
                        IgnoreResult(SplinePointRead(file, row * n + column, &p));
                        const double w = wu[i] * wv[j];
                        sum = Point3(sum.x + w * p.x, sum.y + w * p.y, sum.z + w * p.z);
                    }
                IgnoreResult(SplinePointWrite(file, base + made++, sum));
            }
        }
    }
    // 10. Break: the frame flags go again, the mesh as it was.
    if (broken != kMeshSmoothGoOn) {
        // No sample has been appended at this point, so resetting the vertex flags is enough. The
        // header is loaded again because SetFlags has used the current record.
        SplinePointFileClose(file);
        if (!quiet) MessagePrint(msd::Text(18, "Smoothing broken off.\n"));
        msd::SetFlags(ids, 0);
        IgnoreResult(EntityLoadById(header));
        return broken;
    }
    // 8. The samples.
    FitVertexWriter writer;
    // SetFlags left another entity or none current, so the header must be loaded before the writer
    // starts.
    if (made > 0 && EntityLoadById(header) == 0 && FitVertexWriterStart(&writer)) {
        msd::MeshFill fill;
        for (long k = 0; k < made; ++k) {
            Point3 q;
            IgnoreResult(SplinePointRead(file, base + k, &q));
            if (!FitVertexWrite(&writer, q, &msd::FillMeshVertex, &fill)) break;
        }
        IgnoreResult(CurrentObjectRelease());
    }
    SplinePointFileClose(file);
    // 9. The header.
    if (EntityLoadById(header) == 0) {
        LegacyEntityRecord& r = EntityRecord();
        // One bit is cleared and the other set in a single step, while the remaining bits,
        // including the two closing bits read above, are kept.
        r.PolylineFlags = static_cast<std::int16_t>((r.PolylineFlags & ~0x02) | 0x04);
        // These are the numbers of samples, not the density settings: an open direction with
        // density 6 stores 7.
        r.SmoothCountM = static_cast<std::int16_t>(uCount);
        r.SmoothCountN = static_cast<std::int16_t>(vCount);
        r.CurveKind = static_cast<std::int16_t>(type);
        IgnoreResult(CurrentObjectCommit());
    }
    return kMeshSmoothGoOn;
}

// Asks until a polygon mesh is picked or the user gives up. The header id is carried through the
// steps, since each of them may change the current record.
int MeshSmoothPickCommand() {
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(msd::Text(21, "Select a polygon mesh"), nullptr), nullptr,
                                        1, nullptr, 0);
        // Only a cancel or an empty answer ends the command; any other failed pick asks again.
        if (kind == 0) {
            if (PickAnswerGet().cancelled || PickAnswerGet().empty) return kInputCancel;
            continue;
        }
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kResolveNoNesting | kResolveFillPoint, kPolylineEditPickMask);
        // Released before the result is examined, so each path out of the test below has already
        // let go of the query.
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) continue;
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodePolyline || !(r.PolylineFlags & 0x10)) {
            IgnoreResult(CurrentObjectRelease());
            MessagePrint(msd::Text(22, "That is not a polygon mesh.\n"));
            continue;
        }
        const ObjectId header = pick.entity;
        IgnoreResult(CurrentObjectRelease());
        // Must come before smoothing: samples of an earlier fit carry the mesh bit too, and
        // counting them would make the vertex total differ from M x N.
        IgnoreResult(PolylineDecurve(header));
        int result = kMeshSmoothGoOn;
        if (EntityLoadById(header) == 0) result = MeshSmoothCommand(0);
        IgnoreResult(CurrentObjectRelease());
        DrawEntityWithSubentities(header, 1);
        UndoRecordMark(kUndoMarkNested);
        return result;
    }
}

}  // namespace drafter
