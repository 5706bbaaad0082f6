// Polyline ends extended and lengthened, and the spline un-fit and fit (extend_polyline.h).
#include "commands/modify/extend_polyline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/modify/break_command.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/spline_fit.h"
#include "commands/common/command_utils.h"
#include "geometry/scalar_math.h"
#include "database/tables/header_vars.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace extend_polyline_detail {

// Upper limit for the sweep of a lengthened arc segment: at a full turn its ends would meet, so
// PolylineEndLengthen refuses it.
constexpr double kFullTurn = 6.283185307179586476925286766559;
// Widths equal within this need no taper.
constexpr double kWidthTolerance = 1e-12;

// A copy of what the edits need from one vertex record, as the shared current record changes with
// each read. The bulge and both widths belong to the segment that leaves this vertex, not to the
// one that arrives at it.
struct WalkVertex {
    ObjectId id;
    Point3 p;
    double bulge, startWidth, endWidth;
    std::int16_t flags;
};

// The polyline as the end edits see it: header values and the visited vertices (frame vertices only for a
// spline-fitted one).
struct Walked {
    ObjectId header = kNullObjectId;
    std::int16_t flags = 0;
    double elevation = 0.0;
    Vector3 normal{0, 0, 1};
    std::vector<WalkVertex> v;
    int threeD() const { return (flags & kExtendPoly3D) ? 1 : 0; }
    int fitted() const { return (flags & kExtendPolySplineFit) ? 1 : 0; }
    // A vertex point in world.
    Point3 World(const Point3& p) const {
        // A 2-D vertex takes its height from the header's elevation; the z stored in the vertex is
        // ignored.
        return threeD() ? p : ExtendLocalToWorld(normal, Point3(p.x, p.y, elevation));
    }
};

// Reads the polyline → 0, or the refusal's message item (kExtendCannotExtend, kExtendClosedPolyline).
int WalkPolyline(ObjectId header, Walked* out) {
    if (EntityLoadById(header) != 0 || EntityRecord().TypeCode != kTypeCodePolyline)
        return kExtendCannotExtend;
    // The header values are copied before the walk, because EntityReadNext puts each vertex into
    // the same current record.
    const LegacyEntityRecord& h = EntityRecord();
    out->header = header;
    out->flags = h.PolylineFlags;
    out->elevation = h.Elevation;
    out->normal = Vector3(h.Normal[0], h.Normal[1], h.Normal[2]);
    if (const int refused = ExtendKindRefusal(kExtendKindPolyline, h.PolylineFlags, 0)) {
        IgnoreResult(CurrentObjectRelease());
        return refused;
    }
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        const LegacyEntityRecord& r = EntityRecord();
        // In a spline-fitted polyline only the frame vertices count, so the first and last entries
        // of v are the frame's ends. The spline points between them are made anew by
        // FinishPolyline.
        if (out->fitted() && !(r.VertexFlags & kExtendVertexFrame)) continue;
        out->v.push_back(
            {CurrentEntityId(), r.P2, r.Bulge, r.VertexStartWidth, r.VertexEndWidth, r.VertexFlags});
    }
    IgnoreResult(CurrentObjectRelease());
    // EndOf relies on this minimum: with fewer than two vertices its n - 2 would wrap round, since
    // the indices are unsigned.
    return out->v.size() >= 2 ? 0 : kExtendCannotExtend;
}

// The end segment being edited: its first vertex, the moving and fixed vertices.
struct EndSegment {
    int startMoves;
    std::size_t first, moving, fixed;
};
// For five vertices, moving the end gives first 3, moving 4, fixed 3; moving the start gives first
// 0, moving 0, fixed 1. At the start the moving vertex is thus also the one that holds the
// segment's bulge and widths.
EndSegment EndOf(const Walked& w, int startMoves) {
    const std::size_t n = w.v.size();
    if (startMoves) return {1, 0, 0, 1};
    return {0, n - 2, n - 1, n - 2};
}

// A 2-D length is taken from the x and y chord and the bulge, so leftover z values do not count; a
// 3-D segment is always straight.
double SegmentLength(const Point3& a, const Point3& b, double bulge, int threeD) {
    if (threeD) return Point3DistanceTo(a, b);
    return ExtendArcSegmentLength(std::hypot(b.x - a.x, b.y - a.y), bulge);
}

// Writes the new end: the moving vertex's point, and on the segment's first vertex the bulge and the width
// at the moved end.
void WriteEnd(const Walked& w, const EndSegment& s, const Point3& point, double bulge, double movedWidth) {
    // At the start one record takes the bulge, the width and the point. At the end the point
    // belongs to the next vertex, which is loaded separately below.
    if (EntityLoadById(w.v[s.first].id) == 0) {
        LegacyEntityRecord& r = EntityRecord();
        r.Bulge = bulge;
        (s.startMoves ? r.VertexStartWidth : r.VertexEndWidth) = movedWidth;
        if (s.startMoves) r.P2 = point;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
    if (!s.startMoves && EntityLoadById(w.v[s.moving].id) == 0) {
        EntityRecord().P2 = point;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
}

// A spline-fitted polyline is un-fitted and fitted again on its changed frame; with the setting's sign bit
// a 2-D one is also curve-fitted with arcs. Then the polyline is drawn again.
void FinishPolyline(const Walked& w) {
    // w still holds the flags read by the walk, so this test stays true although PolylineDecurve
    // clears the fit flag in the header. The un-fit must come first: it removes the old spline
    // points and leaves the edited frame vertices as plain ones for the new fit.
    if (w.fitted()) {
        IgnoreResult(PolylineDecurve(w.header));
        IgnoreResult(PolylineSplineFit(w.header));
        // The 16-bit setting is widened with its sign, so any negative value has this bit set: -8
        // becomes ...FFF8, and the test with 0x8000 succeeds.
        if (!w.threeD() && (SplineSegmentsSetting() & kSplineSegmentsSignBit) &&
            EntityLoadById(w.header) == 0) {
            PolylineFitCurve(1);
            IgnoreResult(CurrentObjectRelease());
        }
    }
    DrawEntityWithSubentities(w.header, 1);
    if (EntityLoadById(w.header) == 0) {
        UndoRecordEntity(128);
        UndoRecordMark(4);
        IgnoreResult(CurrentObjectRelease());
    }
}

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kExtendMessageGroup, item, fallback);
}

// The hit list in the polyline's own coordinates (a 2-D polyline's plane; world for 3-D).
std::vector<BoundaryHit> LocalHits(const Walked& w) {
    std::vector<BoundaryHit> local;
    for (const BoundaryHit* hit = ExtendShared().hits; hit; hit = hit->next)
        local.push_back(
            {nullptr, w.threeD() ? hit->point : ExtendWorldToLocal(w.normal, hit->point), hit->key, hit->id});
    // The links are set only when the vector has its final size, since push_back may move the
    // elements. Returning hands over the same buffer, but a copied list would still point into the
    // one it was copied from. Writing i + 1 < size also copes with an empty list.
    for (std::size_t i = 0; i + 1 < local.size(); ++i) local[i].next = &local[i + 1];
    return local;
}

// De Boor's evaluation of the clamped uniform spline at u.
Point3 DeBoor(const Point3* frame, int count, int degree, const std::vector<double>& knots, double u) {
    // k is the knot span that holds u, capped at count - 1 so that u at the very end stays in the
    // last span. With 5 frame points and degree 3 the knots are 0 0 0 0 1 2 2 2 2; u = 1 moves k
    // from 3 to 4, and frame points 1 to 4 are blended.
    int k = degree;
    while (k < count - 1 && u >= knots[static_cast<std::size_t>(k) + 1]) ++k;
    std::vector<Point3> d(static_cast<std::size_t>(degree) + 1);
    for (int j = 0; j <= degree; ++j) d[static_cast<std::size_t>(j)] = frame[j + k - degree];
    for (int r = 1; r <= degree; ++r) {
        // j runs downwards because d is overwritten in place: d[j] needs d[j - 1] as the previous
        // round left it.
        for (int j = degree; j >= r; --j) {
            const double left = knots[static_cast<std::size_t>(j + k - degree)];
            const double right = knots[static_cast<std::size_t>(j + 1 + k - r)];
            // Repeated knots give an interval of no width; the factor is then 0 instead of a
            // division by zero.
            const double a = right > left ? (u - left) / (right - left) : 0.0;
            Point3& p = d[static_cast<std::size_t>(j)];
            const Point3& q = d[static_cast<std::size_t>(j) - 1];
            p = Point3((1 - a) * q.x + a * p.x, (1 - a) * q.y + a * p.y, (1 - a) * q.z + a * p.z);
        }
    }
    return d[static_cast<std::size_t>(degree)];
}

}  // namespace extend_polyline_detail

namespace epd = extend_polyline_detail;

std::int16_t SplineSegmentsSetting() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    const double value = copy ? copy->reals[kHeaderPosSplineSegments] : 0.0;
    // Written as negated comparisons so that a NaN also falls back to the default. The upper limit
    // keeps the cast within 16 bits: 0.5 and 40000 give the default 8, while -8.0 gives -8.
    if (!(std::fabs(value) >= 1.0) || !(std::fabs(value) <= 32767.0)) return kSplineSegmentsDefault;
    return static_cast<std::int16_t>(value);
}

void SplineSegmentsSettingSet(std::int16_t value) {
    // Nothing is checked here, as SplineSegmentsSetting judges the value on reading. Without a
    // header copy the value is dropped.
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) copy->reals[kHeaderPosSplineSegments] = value;
}

int SplineFitPointCount(int count, int degree, int perSpan) {
    (void)degree;
    if (count < 2) return 0;
    // The degree has no influence: 5 frame points with 8 per span give 8 * 4 + 1 = 33 points. A
    // perSpan below 1 counts as 1.
    return std::max(perSpan, 1) * (count - 1) + 1;
}

// out must have room for SplineFitPointCount points; with fewer than two frame points nothing is
// written and the count is 0.
void SplineFitPoints(const Point3* frame, int count, int degree, int perSpan, Point3* out, int* outCount) {
    *outCount = SplineFitPointCount(count, degree, perSpan);
    if (*outCount == 0) return;
    // The early return above guarantees count - 1 >= 1, which clamp needs for valid limits. Two
    // frame points lower any degree to 1, a straight line.
    degree = std::clamp(degree, 1, count - 1);
    // Clamped uniform knots: degree + 1 zeros, the inner knots 1 .. count - degree - 1, degree + 1 ends.
    const int spans = count - degree;
    // There are count + degree + 1 knots in all; 5 points of degree 3 have 2 spans and 9 knots.
    std::vector<double> knots;
    for (int i = 0; i <= degree; ++i) knots.push_back(0.0);
    for (int i = 1; i < spans; ++i) knots.push_back(i);
    for (int i = 0; i <= degree; ++i) knots.push_back(spans);
    const int last = *outCount - 1;
    for (int i = 0; i <= last; ++i) {
        // last is at least 1 here, so the division is defined; with 2 spans and last = 32, i = 16
        // gives u = 1. The final point is copied from the frame, so that rounding cannot move the
        // curve off its end.
        const double u = i == last ? spans : spans * static_cast<double>(i) / last;
        out[i] = i == last ? frame[count - 1] : epd::DeBoor(frame, count, degree, knots, u);
    }
}

int PolylineDecurve(ObjectId header) {
    // The counter stays raised for the whole run and is lowered on both ways out; a new early
    // return has to lower it too.
    PolylineRebuildCounter() += 1;
    if (EntityLoadById(header) != 0 || EntityRecord().TypeCode != kTypeCodePolyline) {
        PolylineRebuildCounter() -= 1;
        return -1;
    }
    // 1. The header's fit flags and curve-type fields.
    {
        LegacyEntityRecord& h = EntityRecord();
        // An unfitted header is not committed, but its vertices are still gone through below, so
        // bulges are straightened in that case as well.
        if (h.PolylineFlags & (kExtendPolyCurveFit | kExtendPolySplineFit)) {
            h.PolylineFlags =
                static_cast<std::int16_t>(h.PolylineFlags & ~(kExtendPolyCurveFit | kExtendPolySplineFit));
            h.CurveKind = 0;
            h.SmoothCountM = 0;
            h.SmoothCountN = 0;
            IgnoreResult(CurrentObjectCommit());
        }
    }
    // 2. The vertices: fit vertices erased, the others straightened and out of the frame.
    UndoRecordEntity(64);
    // The ids are gathered before anything is changed, because the second loop loads and erases
    // records by id and so replaces the current record that the walk goes on from.
    std::vector<ObjectId> ids;
    for (;;) {
        // The walk should stop at the sequence end. A failed read or another entity type gives a
        // message, but the vertices found up to then are still processed.
        if (EntityReadNext() != 0) {
            PolylineWalkEndedMessage();
            break;
        }
        if (EntityRecord().TypeCode != kTypeCodeVertex) {
            if (EntityRecord().TypeCode != kTypeCodeSeqEnd) PolylineWalkEndedMessage();
            break;
        }
        ids.push_back(CurrentEntityId());
    }
    IgnoreResult(CurrentObjectRelease());
    ObjectId lastKept = kNullObjectId;
    int changed = 0;
    for (ObjectId id : ids) {
        if (EntityLoadById(id) != 0) continue;
        LegacyEntityRecord& r = EntityRecord();
        const std::int16_t flags = r.VertexFlags;
        if (flags & (kExtendVertexFitExtra | kExtendVertexSpline)) {
            // Read before the erase, since the width may have to be handed on after this record is
            // gone.
            const double endWidth = r.VertexEndWidth;
            // A fit extra goes through both erase calls. A spline vertex skips the first while a
            // drag is active and goes through the second only.
            if ((flags & kExtendVertexFitExtra) || !DragActiveValue()) CurrentEntityErase();
            CurrentEntityDbErase();
            IgnoreResult(CurrentObjectRelease());
            changed = 1;
            // If a kept vertex has widths 0 to 1 and its extra vertex 1 to 2, the kept one ends as
            // 0 to 2 and the taper spans the joined segment. With several extras in a row the last
            // one's width stays. An extra before the first kept vertex has nowhere to pass its
            // width.
            if ((flags & kExtendVertexFitExtra) && lastKept != kNullObjectId && EntityLoadById(lastKept) == 0) {
                EntityRecord().VertexEndWidth = endWidth;
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(CurrentObjectRelease());
            }
            continue;
        }
        lastKept = id;
        if (flags & kExtendVertexFrame) {
            r.VertexFlags = static_cast<std::int16_t>(flags & ~kExtendVertexFrame);
            changed = 1;
        } else if (!IsNearZero(r.Bulge)) {
            // Only a bulge that is really lost counts as a change; a straight plain vertex is
            // committed below without raising the mark.
            changed = 1;
        }
        r.Bulge = 0.0;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
    // Set only on a completed run: after a return of -1 the value is still that of the run before.
    PolylineDecurveChanged() = changed;
    PolylineRebuildCounter() -= 1;
    return 0;
}

int& PolylineRebuildCounter() {
    static int counter = 0;
    return counter;
}

int& PolylineDecurveChanged() {
    static int changed = 0;
    return changed;
}

int PolylineSplineFit(ObjectId header) {
    if (EntityLoadById(header) != 0 || EntityRecord().TypeCode != kTypeCodePolyline) return -1;
    // The overload without arguments works on the header just loaded. Its result is dropped, so 0
    // from here means only that the header was a polyline.
    IgnoreResult(PolylineSplineFit());
    IgnoreResult(CurrentObjectRelease());
    return 0;
}

int ExtendPolylineToBoundary() {
    ExtendSharedState& shared = ExtendShared();
    epd::Walked w;
    if (const int refused = epd::WalkPolyline(shared.pickedEntity, &w)) {
        MessagePrint(epd::Text(refused, refused == kExtendClosedPolyline
                                            ? "A closed polyline has no end to extend.\n"
                                            : "That entity cannot be extended.\n"));
        return 0;
    }
    // The end nearer the pick, compared in the UCS plane.
    const Point3 startWorld = w.World(w.v.front().p), endWorld = w.World(w.v.back().p);
    Point3 startPlane, endPlane;
    PointWorldToUcsPlane(&startWorld, &startPlane);
    PointWorldToUcsPlane(&endWorld, &endPlane);
    const epd::EndSegment s = epd::EndOf(w, PickNearerEnd(startPlane, endPlane));
    const epd::WalkVertex& first = w.v[s.first];
    const Point3 fixed = w.v[s.fixed].p;
    const Point3 moving = w.v[s.moving].p;
    // Segments of a 3-D polyline are straight, so a stored bulge is disregarded.
    const double bulge = w.threeD() ? 0.0 : first.bulge;
    const int arc = std::fabs(bulge) > GeomTolerance;

    // The hits on the segment's whole line or circle.
    BoundaryHitsClear();
    // The points go back into drawing order, because the sign of the bulge holds for the direction
    // from the segment's first vertex to its second.
    const Point3 a = s.startMoves ? moving : fixed, b = s.startMoves ? fixed : moving;
    const CurveRecord own =
        SegmentCurveRecord(w.threeD() ? a : Point3(a.x, a.y, w.elevation),
                           w.threeD() ? b : Point3(b.x, b.y, w.elevation), bulge, w.normal, w.threeD());
    if (shared.collectHits) shared.collectHits(own, w.World(moving));
    // No hit at all on the line or circle is told apart from hits that do not lie beyond the
    // moving end; the latter are refused further down with another message.
    if (shared.hitCount == 0) {
        MessagePrint(MsgTextOr(kExtendNothingGroup, kExtendNothingItem, "Nothing was found.\n"));
        return 0;
    }
    const std::vector<BoundaryHit> hits = epd::LocalHits(w);
    // Starts as the old end, since ExtendLineEnd receives the end to move and returns its new
    // place through this one variable.
    Point3 moved = moving;
    double newBulge = bulge;
    if (arc) {
        if (!ExtendArcSegmentEnd(fixed, moving, bulge, s.startMoves, hits.empty() ? nullptr : &hits[0],
                                 &newBulge, &moved)) {
            MessagePrint(epd::Text(kExtendNoHit, "No boundary edge lies beyond that end.\n"));
            return 0;
        }
    } else if (!ExtendLineEnd(fixed, &moved, hits.empty() ? nullptr : &hits[0], w.threeD() ? 0 : 1)) {
        MessagePrint(epd::Text(kExtendNoHit, "No boundary edge lies beyond that end.\n"));
        return 0;
    }
    // The width at the moved end follows the new length.
    const double fixedWidth = s.startMoves ? first.endWidth : first.startWidth;
    double movedWidth = s.startMoves ? first.startWidth : first.endWidth;
    if (!w.threeD() && std::fabs(fixedWidth - movedWidth) > epd::kWidthTolerance) {
        const double oldLength = epd::SegmentLength(fixed, moving, bulge, 0);
        const double newLength = epd::SegmentLength(fixed, moved, newBulge, 0);
        movedWidth = ExtendTaperWidth(fixedWidth, movedWidth, oldLength, newLength);
    }
    // Nothing in the polyline has been written up to here, so each return of 0 above leaves it as
    // it was.
    EntityEraseMarked(w.header);
    epd::WriteEnd(w, s, moved, newBulge, movedWidth);
    epd::FinishPolyline(w);
    return 1;
}

int PolylineEndLengthen(ObjectId header, int atStart, double distance) {
    epd::Walked w;
    if (const int refused = epd::WalkPolyline(header, &w)) {
        // Only the closed polyline is explained to the user; other refusals return 0 silently.
        if (refused == kExtendClosedPolyline)
            MessagePrint(epd::Text(kExtendClosedPolyline, "A closed polyline has no end to extend.\n"));
        return 0;
    }
    const epd::EndSegment s = epd::EndOf(w, atStart ? 1 : 0);
    const epd::WalkVertex& first = w.v[s.first];
    Point3 fixed = w.v[s.fixed].p;
    Point3 moving = w.v[s.moving].p;
    const double bulge = w.threeD() ? 0.0 : first.bulge;
    const double oldLength = epd::SegmentLength(fixed, moving, bulge, w.threeD());
    Point3 moved;
    double newBulge = bulge;
    if (std::fabs(bulge) <= GeomTolerance) {
        if (!w.threeD()) fixed.z = moving.z = 0.0;
        // A segment without length has no direction to follow. A negative distance shortens, but
        // not down to nothing: length 10 with distance -10 is refused.
        if (!(oldLength > 0.0) || oldLength + distance <= 0.0) return 0;
        // From (0, 0) to (10, 0) with distance 2.5, f is 0.25 and the end moves to x = 12.5.
        const double f = distance / oldLength;
        moved = Point3(moving.x + f * (moving.x - fixed.x), moving.y + f * (moving.y - fixed.y),
                       moving.z + f * (moving.z - fixed.z));
    } else {
        const Point3& a = s.startMoves ? moving : fixed;
        const Point3& b = s.startMoves ? fixed : moving;
        const CurveRecord arc = SegmentCurveRecord(a, b, bulge, Vector3(0, 0, 1), 0);
        if (arc.kind != kCurveRecordArc) return 0;  // ends at one point: no circle to follow
        // The arc record keeps its centre in pointA and its radius in the x of pointB.
        const double radius = arc.pointB.x;
        // A bulge is the tangent of a quarter of the sweep. Bulge 1 is a half circle; with radius
        // 2 and distance 1 the sweep grows from 3.14 to 3.64, and the new bulge is tan(0.91),
        // about 1.29.
        const double sweep = 4.0 * std::atan(std::fabs(bulge)) + distance / radius;
        if (!(sweep > 0.0) || sweep >= epd::kFullTurn) return 0;
        // The moving end turns on in the arc's sense (the end) or against it (the start).
        const double turn = (bulge > 0.0) == (s.startMoves == 0) ? distance / radius : -distance / radius;
        const Point3& c = arc.pointA;
        // A positive bulge runs counterclockwise, so the last vertex adds distance / radius to its
        // angle and the first vertex subtracts it; a negative bulge swaps the two.
        const double angle = std::atan2(moving.y - c.y, moving.x - c.x) + turn;
        moved = Point3(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), moving.z);
        newBulge = bulge > 0.0 ? std::tan(sweep / 4.0) : -std::tan(sweep / 4.0);
    }
    const double fixedWidth = s.startMoves ? first.endWidth : first.startWidth;
    double movedWidth = s.startMoves ? first.startWidth : first.endWidth;
    if (!w.threeD() && std::fabs(fixedWidth - movedWidth) > epd::kWidthTolerance)
        movedWidth = ExtendTaperWidth(fixedWidth, movedWidth, oldLength,
                                      epd::SegmentLength(fixed, moved, newBulge, 0));
    EntityEraseMarked(w.header);
    epd::WriteEnd(w, s, moved, newBulge, movedWidth);
    epd::FinishPolyline(w);
    return 1;
}

}  // namespace drafter
