// The polyline spline fit, its span matrices, point files and fit-vertex writer (spline_fit.h).
#include "commands/modify/spline_fit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/modify/extend_polyline.h"
#include "database/entity/entity_complex.h"
#include "database/tables/header_vars.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace spline_fit_detail {

// ---- Span matrices, computed once from the B-spline basis ------------------------------------------------

// A polynomial in the span's local parameter t, coefficients of t^0 .. t^3.
struct Poly {
    // The zero default matters: Mul and Add build their results from it, and Basis returns it
    // unchanged where a function has no support on the span.
    double c[4] = {0, 0, 0, 0};
};
// Terms above t^3 are dropped by the inner bound. Nothing is lost for orders up to 4, since Basis
// multiplies one linear factor per recursion level and so reaches degree p - 1, at most 3.
Poly Mul(const Poly& a, const Poly& b) {
    Poly r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; i + j < 4; ++j) r.c[i + j] += a.c[i] * b.c[j];
    return r;
}
Poly Add(const Poly& a, const Poly& b) {
    Poly r;
    for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + b.c[i];
    return r;
}

// Basis function i of order p over knots, on the knot interval [knots[span], knots[span + 1]] with local
// t = u - knots[span] (unit intervals): Cox-de Boor on polynomials.
Poly Basis(const double* knots, int i, int p, int span) {
    Poly r;
    if (p == 1) {
        // On unit intervals the order 1 function is 1 on its own interval and 0 elsewhere, which
        // ends the recursion.
        if (i == span) r.c[0] = 1.0;
        return r;
    }
    const double base = knots[span];
    // Clamped ends repeat knots, so this difference can be 0. The term then counts as 0 and must
    // be skipped, or the division below would yield infinities or NaN.
    const double d1 = knots[i + p - 1] - knots[i];
    if (d1 > 0.0) {
        Poly f;  // (u - knots[i]) / d1 with u = base + t
        f.c[0] = (base - knots[i]) / d1;
        f.c[1] = 1.0 / d1;
        r = Add(r, Mul(f, Basis(knots, i, p - 1, span)));
    }
    const double d2 = knots[i + p] - knots[i + 1];
    if (d2 > 0.0) {
        Poly g;  // (knots[i + p] - u) / d2
        g.c[0] = (knots[i + p] - base) / d2;
        g.c[1] = -1.0 / d2;
        r = Add(r, Mul(g, Basis(knots, i + 1, p - 1, span)));
    }
    return r;
}

// The matrix of span s (1-based) of an open curve of N spans (clamped uniform knots), or of the periodic
// curve (uniform knots) when N is 0.
SpanMatrix Compute(int order, int spans, int s) {
    // The longest vector asked for here is order 4 with 5 spans: 4 + 4 + 4 = 12 knots.
    double knots[32] = {};
    int count = 0, span = 0;
    if (spans == 0) {
        for (int i = 0; i < 2 * order; ++i) knots[count++] = i;
        // For order 4 the knots are 0 to 7 and the interval is [3, 4], the one where four full
        // basis functions overlap with no end effect.
        span = order - 1;
    } else {
        for (int i = 0; i < order; ++i) knots[count++] = 0;
        for (int i = 1; i < spans; ++i) knots[count++] = i;
        for (int i = 0; i < order; ++i) knots[count++] = spans;
        // The first order - 1 intervals have zero length, so span s starts at this index. With
        // order 4, 5 spans and s = 2 the knots begin 0, 0, 0, 0, 1, 2 and index 4 selects [1, 2].
        span = order - 1 + (s - 1);
    }
    SpanMatrix m{};
    // The fractions are already in the coefficients, so nothing is left to divide out.
    m.divisor = 1.0;
    for (int i = 0; i < order; ++i) {
        // Exactly these basis functions can be nonzero on the interval. Row i therefore belongs to
        // control point i of the window that SplineSpanPoint receives.
        const Poly b = Basis(knots, span - (order - 1) + i, order, span);
        for (int j = 0; j < 4; ++j) m.m[i][j] = b.c[j];
    }
    return m;
}

// The order of the entries is a contract with SplineFirstMatrix, SplineNextMatrix and
// SplineUniformMatrix, which compute positions in it. Cubic entries start at 0, 1, 3 and 6 for 1
// to 4 spans and at 10 for longer curves.
struct Tables {
    SpanMatrix cubic[kCubicSpanMatrices];
    SpanMatrix quadratic[kQuadraticSpanMatrices];
    Tables() {
        int n = 0;
        // Cubic: 1, 2, 3 and 4 spans in full; for 5 or more the first two, the uniform one, the last two.
        for (int spans = 1; spans <= 4; ++spans)
            for (int s = 1; s <= spans; ++s) cubic[n++] = Compute(4, spans, s);
        cubic[n++] = Compute(4, 5, 1);
        cubic[n++] = Compute(4, 5, 2);
        // With 5 or more cubic spans, a span at least two away from both ends sees only evenly
        // spaced knots, so one periodic matrix serves them all. It lands at index 12.
        cubic[n++] = Compute(4, 0, 0);
        cubic[n++] = Compute(4, 5, 4);
        cubic[n++] = Compute(4, 5, 5);
        n = 0;
        quadratic[n++] = Compute(3, 1, 1);
        quadratic[n++] = Compute(3, 2, 1);
        quadratic[n++] = Compute(3, 2, 2);
        quadratic[n++] = Compute(3, 3, 1);
        quadratic[n++] = Compute(3, 0, 0);
        quadratic[n++] = Compute(3, 3, 3);
    }
};
// The tables are built on the first call and shared by all later ones, so returned pointers stay
// valid while the program runs.
const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

unsigned g_pointFileSerial = 0;

// Bytes go out lowest first by shifting, so the layout does not depend on the machine's byte
// order; GetDouble is the exact inverse. The memcpy reads the bits without breaking aliasing
// rules.
void PutDouble(unsigned char* out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}
double GetDouble(const unsigned char* in) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Z is ignored. The total length and the running length in PolylineSplineFit both use this
// measure, so their ratio stays consistent.
double PlanDistance(const Point3& a, const Point3& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The fill of a spline-fit vertex of a polyline.
struct PolylineFill {
    double startWidth, endWidth;
    int threeD;
};
// Runs after FitVertexWrite has set P2, so clearing z here is what puts a 2-D curve vertex at 0.
// The flags are assigned, not merged, so a new vertex does not keep the frame flag of the vertex
// it was copied from.
void FillPolylineVertex(void* context) {
    const PolylineFill* f = static_cast<const PolylineFill*>(context);
    LegacyEntityRecord& r = EntityRecord();
    if (!f->threeD) r.P2.z = 0.0;
    r.VertexStartWidth = f->threeD ? 0.0 : f->startWidth;
    r.VertexEndWidth = f->threeD ? 0.0 : f->endWidth;
    r.Bulge = 0.0;
    r.TangentDirection = 0.0;
    r.TypeCode = kTypeCodeVertex;
    r.VertexFlags = static_cast<std::int16_t>(kSplineVertexSpline | (f->threeD ? kSplineVertex3D : 0));
}

}  // namespace spline_fit_detail

namespace sfd = spline_fit_detail;

int SplineSettingGet(int position, int fallback) {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? static_cast<std::int16_t>(copy->values[position]) : fallback;
}

// Without a header copy the value is dropped silently, so a caller that needs it must keep its
// own, as PolylineSplineFit does with kind.
void SplineSettingSet(int position, int value) {
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) copy->values[position] = static_cast<std::int16_t>(value);
}

const SpanMatrix* SplineSpanMatrices(int order) {
    return order == kSplineKindQuadraticOrder ? sfd::TheTables().quadratic : sfd::TheTables().cubic;
}

int SplineUniformMatrix(int order) {
    return order == kSplineKindQuadraticOrder ? 4 : 12;
}

// The triangular number skips the matrices of all shorter curves: 3 cubic spans start at 1 + 2 =
// 3. From 5 cubic or 3 quadratic spans on, the cap selects the shared long-curve group.
int SplineFirstMatrix(int order, int spans) {
    const int first = spans * (spans - 1) / 2;
    const int cap = order == kSplineKindQuadraticOrder ? 3 : 10;
    return first < cap ? first : cap;
}

// For 7 cubic spans, starting at 10, the indices used are 10, 11, 12, 12, 12, 13, 14. The step
// after the last span can point past the table, so that result must not be used.
int SplineNextMatrix(int order, int spans, int span, int index) {
    return (span < order - 1 || span > spans - order + 1) ? index + 1 : index;
}

// Sums the control points into one cubic per coordinate and then evaluates it. For order 3 only
// three points are read and the t^3 coefficient stays 0.
Point3 SplineSpanPoint(const SpanMatrix& matrix, int order, const Point3* p, double t) {
    double a[4][3] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < order; ++i) {
            a[j][0] += matrix.m[i][j] * p[i].x;
            a[j][1] += matrix.m[i][j] * p[i].y;
            a[j][2] += matrix.m[i][j] * p[i].z;
        }
    double out[3];
    for (int c = 0; c < 3; ++c) out[c] = (((a[3][c] * t + a[2][c]) * t + a[1][c]) * t + a[0][c]) / matrix.divisor;
    return Point3(out[0], out[1], out[2]);
}

PagedFile* SplinePointFileOpen() {
    char name[24];
    std::snprintf(name, sizeof name, "dfsp%07x", ++sfd::g_pointFileSerial & 0xFFFFFFFu);
    return TempFileOpenNamed(name);
}

void SplinePointFileClose(PagedFile* file) {
    if (file) IgnoreResult(StreamClose(file));
}

int SplinePointWrite(PagedFile* file, long index, const Point3& p) {
    unsigned char bytes[24];
    sfd::PutDouble(bytes, p.x);
    sfd::PutDouble(bytes + 8, p.y);
    sfd::PutDouble(bytes + 16, p.z);
    if (StreamSeek(file, index * 24, 0) != 0) return 0;
    return StreamWrite(bytes, 1, 24, file) == 24 ? 1 : 0;
}

// On failure *p keeps its old value.
int SplinePointRead(PagedFile* file, long index, Point3* p) {
    unsigned char bytes[24];
    if (StreamSeek(file, index * 24, 0) != 0) return 0;
    if (StreamRead(bytes, 1, 24, file) != 24) return 0;
    *p = Point3(sfd::GetDouble(bytes), sfd::GetDouble(bytes + 8), sfd::GetDouble(bytes + 16));
    return 1;
}

void PolylineWalkEndedMessage() {
    MessagePrint(MsgTextOr(279, 40, "The polyline's vertex list has no end: the drawing may be damaged.\n"));
}

// A false return does not release the record; PolylineSplineFit does so after its loop.
bool PolylineVertexReadNext() {
    if (EntityReadNext() != 0) {
        PolylineWalkEndedMessage();
        return false;
    }
    const EntityTypeCode type = EntityRecord().TypeCode;
    if (type == kTypeCodeVertex) return true;
    if (type != kTypeCodeSeqEnd) PolylineWalkEndedMessage();
    return false;
}

// The header must be the current record, since the next one read is taken as the first vertex.
// That vertex is only remembered as the starting place and is not overwritten.
int FitVertexWriterStart(FitVertexWriter* writer) {
    writer->inserting = 0;
    writer->previous = kNullObjectId;
    if (EntityReadNext() != 0 || EntityRecord().TypeCode != kTypeCodeVertex) return 0;
    writer->previous = CurrentEntityId();
    IgnoreResult(CurrentObjectRelease());
    return 1;
}

// Works in two phases: existing spline vertices are reused until one does not qualify, then
// inserting is set and stays set for the rest of the run.
int FitVertexWrite(FitVertexWriter* writer, const Point3& location, void (*fill)(void* context), void* context) {
    if (!writer->inserting) {
        const ObjectId next = EntityNextInListAny(writer->previous);
        if (next != kNullObjectId && EntityLoadById(next) == 0) {
            LegacyEntityRecord& r = EntityRecord();
            // An erased record carries its type code negated, so the sign is removed before the
            // type is compared.
            const int erased = r.TypeCode < 0;
            const int type = erased ? -r.TypeCode : r.TypeCode;
            if (type == kTypeCodeVertex && (r.VertexFlags & kSplineVertexSpline)) {
                if (erased) IgnoreResult(CurrentEntityDbUnerase());
                r.P2 = location;
                fill(context);
                const int ok = CurrentObjectCommit() == 0;
                writer->previous = next;
                IgnoreResult(CurrentObjectRelease());
                return ok ? 1 : 0;
            }
            IgnoreResult(CurrentObjectRelease());
        }
        writer->inserting = 1;
        // The last written vertex is loaded again because the probe above replaced the record. It
        // fixes the insertion place and supplies the properties the new vertices inherit.
        if (EntityLoadById(writer->previous) != 0) return 0;
        IgnoreResult(SubEntityInsertPoint());
    }
    // Later calls reuse the record left by the previous insert without loading it, so a caller
    // must not load another entity between calls once insertion has begun.
    EntityRecord().P2 = location;
    fill(context);
    if (SubEntityInsert() != 0) return 0;
    writer->previous = CurrentEntityId();
    return 1;
}

int PolylineSplineFit() {
    // 1. Settings.
    int kind = SplineSettingGet(kHeaderPosSplineKind, kSplineKindCubic);
    if (kind != kSplineKindQuadratic && kind != kSplineKindCubic) {
        MessagePrint(MsgTextOr(kSplineFitGroup, 1, "The spline type must be 5 or 6: 6 (cubic) is used.\n"));
        kind = kSplineKindCubic;
        SplineSettingSet(kHeaderPosSplineKind, kind);
    }
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) {
        if (static_cast<std::int16_t>(copy->reals[kHeaderPosSplineSegments]) == 0) {
            MessagePrint(MsgTextOr(kSplineFitGroup, 2, "Spline segments cannot be 0: 8 is used.\n"));
            copy->reals[kHeaderPosSplineSegments] = kSplineSegmentsDefault;
        }
    }
    // Only the magnitude sets the sampling; StretchCommand tests the sign separately to choose a
    // further curve fit.
    const int segments = std::abs(static_cast<int>(SplineSegmentsSetting()));
    // Taken now because the vertex walk replaces the current record; the header is loaded again by
    // this id later.
    const ObjectId header = CurrentEntityId();
    const int closed = (EntityRecord().PolylineFlags & 0x01) ? 1 : 0;
    const int threeD = (EntityRecord().PolylineFlags & 0x08) ? 1 : 0;

    // 2. The control points.
    PagedFile* file = SplinePointFileOpen();
    if (!file) return -1;
    long n = 0;
    double w0 = 0.0, w1 = 0.0;
    std::vector<ObjectId> ids;
    while (PolylineVertexReadNext()) {
        const LegacyEntityRecord& r = EntityRecord();
        if (n == 0) w0 = r.VertexStartWidth;
        w1 = r.VertexEndWidth;
        ids.push_back(CurrentEntityId());
        if (!SplinePointWrite(file, n++, r.P2)) break;
    }
    IgnoreResult(CurrentObjectRelease());
    // 3. Fewer than 3 vertices: unchanged.
    if (n < 3 || static_cast<long>(ids.size()) != n) {
        // No vertex has been changed at this point, so closing the file is the only cleanup.
        SplinePointFileClose(file);
        return 0;
    }
    // 4. The frame.
    for (ObjectId id : ids) {
        if (EntityLoadById(id) != 0) continue;
        EntityRecord().VertexFlags = static_cast<std::int16_t>(EntityRecord().VertexFlags | kSplineVertexFrame);
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
    const int order = kind == kSplineKindQuadratic ? kSplineKindQuadraticOrder : kSplineKindCubicOrder;
    // 5. Three vertices, open, cubic: the middle point doubled.
    if (n == 3 && !closed && order == kSplineKindCubicOrder) {
        Point3 p1, p2;
        IgnoreResult(SplinePointRead(file, 1, &p1));
        IgnoreResult(SplinePointRead(file, 2, &p2));
        IgnoreResult(SplinePointWrite(file, 2, p1));
        IgnoreResult(SplinePointWrite(file, 3, p2));
        n = 4;
    }
    // 6-8. Spans and samples.
    const long spans = closed ? n : n - order + 1;
    const SpanMatrix* matrices = SplineSpanMatrices(order);
    int index = closed ? SplineUniformMatrix(order) : SplineFirstMatrix(order, static_cast<int>(spans));
    long made = 0;
    Point3 previous;
    double total = 0.0;
    for (long s = 1; s <= spans; ++s) {
        Point3 p[4];
        // The remainder wraps only on closed curves: with 5 vertices, cubic span 4 reads points 3,
        // 4, 0, 1. On an open curve the highest index is n - 1.
        for (int i = 0; i < order; ++i) IgnoreResult(SplinePointRead(file, (s - 1 + i) % n, &p[i]));
        // A span's end is the next span's start, so t = 1 is sampled only at the end of an open
        // curve. With 8 segments, 3 open spans give 25 points and 5 closed spans give 40.
        const int samples = segments + ((!closed && s == spans) ? 1 : 0);
        for (int j = 0; j < samples; ++j) {
            const Point3 q = SplineSpanPoint(matrices[index], order, p, static_cast<double>(j) / segments);
            if (made > 0) total += sfd::PlanDistance(previous, q);
            previous = q;
            // Samples are stored behind the n control points, which later spans still have to
            // read.
            IgnoreResult(SplinePointWrite(file, n + made++, q));
        }
        if (!closed) index = SplineNextMatrix(order, static_cast<int>(spans), static_cast<int>(s), index);
    }
    // 9. The plan length.
    if (total == 0.0) total = 1.0;
    // 10. The curve vertices.
    FitVertexWriter writer;
    if (EntityLoadById(header) == 0 && FitVertexWriterStart(&writer)) {
        sfd::PolylineFill fill{w0, w0, threeD};
        double along = 0.0;
        Point3 q, next;
        IgnoreResult(SplinePointRead(file, n, &q));
        for (long j = 0; j < made; ++j) {
            if (j + 1 < made) {
                IgnoreResult(SplinePointRead(file, n + j + 1, &next));
                // The length is measured one point ahead because a vertex's end width applies at
                // the next vertex.
                along += sfd::PlanDistance(q, next);
            } else {
                along = total;
            }
            // Each vertex starts at the width where the one before it ended, so the taper has no
            // steps. With w0 = 0, w1 = 1, total 10 and along 2.5, this vertex ends at 0.25 and the
            // next starts there.
            fill.startWidth = j == 0 ? w0 : fill.endWidth;
            fill.endWidth = w0 + (along / total) * (w1 - w0);
            if (!FitVertexWrite(&writer, q, &sfd::FillPolylineVertex, &fill)) break;
            q = next;
        }
        IgnoreResult(CurrentObjectRelease());
    }
    SplinePointFileClose(file);
    // 11. The header.
    if (EntityLoadById(header) == 0) {
        LegacyEntityRecord& h = EntityRecord();
        // Other header bits, such as closed and 3-D, are kept; only 0x02 is cleared. Bit 0x04 is
        // what makes StretchCommand rebuild the curve after a stretch.
        h.PolylineFlags = static_cast<std::int16_t>((h.PolylineFlags & ~0x02) | 0x04);
        h.CurveKind = static_cast<std::int16_t>(kind);
        IgnoreResult(CurrentObjectCommit());
    }
    return 0;
}

}  // namespace drafter
