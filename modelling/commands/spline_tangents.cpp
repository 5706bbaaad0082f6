// Tangents taken from objects (see spline_tangents.h).
#include "modelling/commands/spline_tangents.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "foundation/format.h"
#include "foundation/lists.h"
#include "foundation/message_file.h"
#include "geometry/csg_kernel.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "modelling/commands/spline_command.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/edge_lists.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/edge_blend.h"
#include "modelling/kernel/geometry_kinds.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

namespace {

constexpr int kTypeVertex = 20;
// Five bits tested against PolylineFlags. kVertexFrame below has the same value as kPolylineMesh
// but is tested against VertexFlags, so the two must not be swapped.
constexpr int kPolylineClosed = 0x01;
constexpr int kPolylineSplineFit = 0x04;
constexpr int kPolyline3d = 0x08;
constexpr int kPolylineMesh = 0x10;
constexpr int kPolylineFaceMesh = 0x40;
constexpr int kVertexFrame = 0x10;  // a spline-fit polyline's frame vertex (not a drawn one)

// Shared by the whole file: while non-zero, Orient and TangentOnCircle hand back the tangent
// unturned, whatever the fit point and atStart.
int g_referenceMode = 0;

// A zero vector comes back unchanged instead of being divided by its length, so callers test the
// length of the result to detect a missing direction.
Vector3 Unit(Vector3 v) {
    return Vector3Length(v) > 0.0 ? Vector3Normalize(v) : v;
}

// The tangent turned for the fit point (see the header); reference mode leaves it.
Vector3 Orient(const Vector3& t, double pickPosition, double fitPosition, int atStart) {
    if (g_referenceMode) return t;
    // Positions grow along t. At a start the result runs from the fit point towards the pick, at
    // an end from the pick towards the fit point. With the pick at 2 and the fit point at 5, a
    // start gets -t and an end gets t. Equal positions count as beyond.
    const bool beyond = fitPosition >= pickPosition - kTangentTolerance;
    return (beyond && atStart) || (!beyond && !atStart) ? -t : t;
}

// The point q moved along the view direction v onto the plane through origin with the normal n (q
// itself when the view runs in the plane).
Point3 OntoPlane(const Point3& q, const Point3& origin, const Vector3& n, const Vector3& v) {
    // Solves (q + v*s - origin) . n = 0 for s. With the plane z = 0, v = (0,0,1) and q at z = 6, s
    // is -6 and the result lies at z = 0. The tolerance test keeps a view running in the plane
    // from dividing by almost nothing.
    const double along = Vector3Dot(v, n);
    if (std::fabs(along) <= kTangentTolerance) return q;
    return q + v * (Vector3Dot(origin - q, n) / along);
}

// The parameter (0 at start, 1 at end, clamped) of the segment's point nearest the line through p along v.
double SegmentParamAlong(const Point3& a, const Point3& b, const Point3& p, const Vector3& v) {
    // Taking the part along v out of both vectors leaves the problem as seen on the screen, so
    // depth has no influence. This needs v to be of unit length.
    Vector3 d = b - a, w = p - a;
    d = d - v * Vector3Dot(d, v);
    w = w - v * Vector3Dot(w, v);
    const double dd = Vector3Dot(d, d);
    double t = 0.0;
    // A segment seen end-on shrinks to a point in the projection; the parameter then comes from
    // the full spatial projection of p, or is 0 for a segment without length.
    if (dd > kTangentTolerance * kTangentTolerance) {
        t = Vector3Dot(w, d) / dd;
    } else {
        const Vector3 full = b - a;
        const double ff = Vector3Dot(full, full);
        t = ff > 0.0 ? Vector3Dot(p - a, full) / ff : 0.0;
    }
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

// The unit radial direction of a circle towards q as seen along v.
Vector3 RadialAlong(const TangentCircle& c, const Point3& q, const Vector3& v) {
    // The pick or fit point is carried along the view onto the circle's plane first, so a point
    // drawn over the circle at another depth still gives the direction seen on screen.
    const Point3 on = OntoPlane(q, c.centre, c.normal, v);
    Vector3 r = on - c.centre;
    // Matters when the view runs in the plane: OntoPlane then returns q as it is, and its height
    // above the plane has to be taken out here. A point on the axis ends as the zero vector.
    r = r - c.normal * Vector3Dot(r, c.normal);
    return Unit(r);
}

// One straight or circular piece of a polyline (world), with its length from the polyline's start.
struct Piece {
    int arc = 0;
    Point3 a, b;         // a segment's ends; an arc's start and end
    TangentCircle circle;  // an arc: its circle; the piece runs counter-clockwise about circle.normal
    double from = 0.0, to = 0.0;  // an arc's start and end angle about circle.normal from xAxis
    Vector3 xAxis;
    // Sum of the lengths of the segments before this one; adding PieceHit::along gives a position
    // along the whole polyline that Orient can compare.
    double startLength = 0.0;
    double length = 0.0;
};

// The piece's point nearest the line through p along v: its distance from that line, its length along the
// piece and the direction of travel there.
struct PieceHit {
    // The distance is measured across v, ignoring depth; along is a length, not a 0 to 1
    // parameter.
    double distance = 0.0, along = 0.0;
    Vector3 direction;
    Point3 point;
};
PieceHit HitOn(const Piece& piece, const Point3& p, const Vector3& v) {
    PieceHit hit;
    if (!piece.arc) {
        const double t = SegmentParamAlong(piece.a, piece.b, p, v);
        hit.point = piece.a + (piece.b - piece.a) * t;
        hit.along = t * piece.length;
        hit.direction = Unit(piece.b - piece.a);
    } else {
        const Vector3 r = RadialAlong(piece.circle, p, v);
        // xAxis, y and the normal form a right-handed frame, so angles grow counter-clockwise, the
        // way the piece runs.
        const Vector3 y = Vector3Cross(piece.circle.normal, piece.xAxis);
        // atan2 may answer a negative angle, which the loop lifts to piece.from or above. For an
        // arc from 0 to a quarter turn, minus a quarter turn becomes three quarters; that is half
        // a turn past the end but only a quarter turn short of the start, so the start is taken.
        double angle = std::atan2(Vector3Dot(r, y), Vector3Dot(r, piece.xAxis));
        while (angle < piece.from) angle += 2.0 * HalfTurn;
        if (angle > piece.to) {
            // Outside the arc: the nearer end.
            const double over = angle - piece.to, under = piece.from + 2.0 * HalfTurn - angle;
            angle = over < under ? piece.to : piece.from;
        }
        // Rebuilt from the clamped angle, not from r, so the point, length and direction all
        // belong to a place on the arc itself.
        const Vector3 radial = piece.xAxis * std::cos(angle) + y * std::sin(angle);
        hit.point = piece.circle.centre + radial * piece.circle.radius;
        hit.along = (angle - piece.from) * piece.circle.radius;
        hit.direction = Unit(Vector3Cross(piece.circle.normal, radial));
    }
    Vector3 off = hit.point - p;
    off = off - v * Vector3Dot(off, v);
    hit.distance = Vector3Length(off);
    return hit;
}

// The pieces' hit nearest the line through p along v: its index, or -1 without pieces.
int NearestPiece(const std::vector<Piece>& pieces, const Point3& p, const Vector3& v, PieceHit* out) {
    int best = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PieceHit hit = HitOn(pieces[i], p, v);
        // A later piece must be nearer by more than the tolerance, so at a corner shared by two
        // pieces the earlier one wins and gives the direction. Without pieces, *out is left
        // untouched.
        if (best < 0 || hit.distance < out->distance - kTangentTolerance) {
            best = static_cast<int>(i);
            *out = hit;
        }
    }
    return best;
}

// A polyline segment from a to b (world) with the bulge of its first vertex about the normal.
Piece PieceOf(const Point3& a, const Point3& b, double bulge, const Vector3& normal) {
    Piece piece;
    piece.a = a;
    piece.b = b;
    const double chord = Vector3Length(b - a);
    // A flat bulge or a chord without length is kept as a straight piece; the arc formulas below
    // divide by the bulge and need a chord direction.
    if (std::fabs(bulge) <= KernelResolution() || chord <= kTangentTolerance) {
        piece.length = chord;
        return piece;
    }
    // The arc of the bulge (the tangent of a quarter of the included angle): its centre lies to the
    // left of the chord for a positive bulge.
    piece.arc = 1;
    const double included = 4.0 * std::atan(std::fabs(bulge));
    // A negative bulge turns clockwise about the given normal. Flipping the normal makes the piece
    // run counter-clockwise from a to b about its own normal, which HitOn relies on.
    const Vector3 n = bulge > 0 ? normal : -normal;
    const Vector3 across = Unit(Vector3Cross(n, b - a));
    // Signed distance from the chord's middle to the centre. For a chord of 4 and a bulge of 0.5,
    // h is 1.5 and the radius 2.5. A bulge of 1 gives 0, a half circle; beyond 1 the distance is
    // negative and the centre moves to the other side.
    const double h = 0.5 * chord * (1.0 - bulge * bulge) / (2.0 * std::fabs(bulge));
    const Point3 mid = a + (b - a) * 0.5;
    piece.circle = TangentCircle{mid + across * h, n, 0.5 * chord / std::sin(0.5 * included)};
    // Angles are counted from the piece's own start point, so the range is 0 to the included angle
    // and the length along the arc is simply angle times radius.
    piece.xAxis = Unit(a - piece.circle.centre);
    piece.from = 0.0;
    piece.to = included;
    piece.length = included * piece.circle.radius;
    return piece;
}

void Report(const char* fallback) {
    if (InputShouldEchoPrompts()) MessagePrint(MsgTextOr(kSplineCommandGroup, kSplineMsgNoTangent, fallback));
}

}  // namespace

// Returns the variable itself: a value written through the reference stays in force for later
// calls until it is written again.
int& TangentReferenceMode() {
    return g_referenceMode;
}

// The result is not normalised, and it is zero when the direction runs along the normal or either
// vector is zero. For a unit normal across the direction it is the direction turned a quarter turn
// counter-clockwise.
Vector3 PerpendicularInPlane(const Vector3& normal, const Vector3& direction) {
    return Vector3Cross(normal, direction);
}

void UcsMatrix44(Matrix44* out) {
    Matrix44WorldToUcs(out);
    // Elements are stored row by row, so 12 to 15 are the last row; it is set to 0 0 0 1 whatever
    // the call above left there.
    out->m[12] = out->m[13] = out->m[14] = 0.0;
    out->m[15] = 1.0;
}

void ViewMatrix44(Matrix44* out) {
    // UCS to world, then world to eye.
    Matrix44 toWorld, view;
    Matrix44UcsToWorld(&toWorld);
    Matrix44SetIdentity(&view);
    // The viewport supplies three rows of four; the identity set above provides the last row.
    // Without a current viewport the view stays the identity and the result is the UCS to world
    // matrix alone.
    if (const ViewportGeometry* viewport = CurrentViewportGeometry())
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) view.m[4 * r + c] = viewport->viewTransform.m[r][c];
    Matrix44Multiply(out, &view, &toWorld);
    out->m[12] = out->m[13] = out->m[14] = 0.0;
    out->m[15] = 1.0;
}

// The caller keeps the dropped flag, starting at 0, and passes it to each call; after the first
// active call later ones do nothing. An inactive call leaves the flag as it was, so a later active
// one can still drop.
void TangentDropCurrentOnce(int active, int* dropped) {
    if (!active || *dropped) return;
    CurrentObjectDrop();
    *dropped = 1;
}

// ---- Members ---------------------------------------------------------------------------------------------

int TangentOnSegment(const TangentSegment& segment, int atStart, int perpendicular, const Point3& pickPoint,
                     const Point3& fitPoint, Vector3* tangentOut) {
    // Fails for a segment without length. Otherwise the direction from start to end, or its
    // perpendicular, is turned by comparing where the pick and the fit point fall on the segment
    // as seen in the view.
    const Vector3 along = segment.end - segment.start;
    if (Vector3Length(along) <= kTangentTolerance) return kModelFailed;
    const Vector3 v = ViewTowardViewer();
    Vector3 t = Unit(along);
    // A normal of zero, or one along the segment, gives a zero product; Unit passes it through and
    // the next test reports failure.
    if (perpendicular) t = Unit(PerpendicularInPlane(segment.normal, t));
    if (Vector3Length(t) <= kTangentTolerance) return kModelFailed;
    *tangentOut = Orient(t, SegmentParamAlong(segment.start, segment.end, pickPoint, v),
                         SegmentParamAlong(segment.start, segment.end, fitPoint, v), atStart);
    return kModelOk;
}

// Works with directions from the centre instead of positions along a curve, because a full circle
// has no start to measure from; so it applies its own turning test and does not call Orient.
int TangentOnCircle(const TangentCircle& circle, int atStart, int perpendicular, const Point3& pickPoint,
                    const Point3& fitPoint, Vector3* tangentOut) {
    if (circle.radius <= kTangentTolerance) return kModelFailed;
    const Vector3 v = ViewTowardViewer();
    const Vector3 atPick = RadialAlong(circle, pickPoint, v);
    // A pick on the circle's axis gives no radial direction, and so neither a tangent nor a
    // perpendicular.
    if (Vector3Length(atPick) <= kTangentTolerance) return kModelFailed;
    // The perpendicular is the outward radius at the pick; the tangent runs counter-clockwise
    // about the normal. Both go through the same turning test.
    Vector3 t = perpendicular ? atPick : Unit(Vector3Cross(circle.normal, atPick));
    if (!g_referenceMode) {
        const Vector3 atFit = RadialAlong(circle, fitPoint, v);
        // Positive when the pick lies less than half a turn counter-clockwise of the fit point.
        // With the fit point at 0 degrees, the pick at 90 and the normal up, turn is 1: a start
        // keeps the tangent (-1,0,0), an end gets (1,0,0). Zero counts as not positive.
        const double turn = Vector3Dot(circle.normal, Vector3Cross(atFit, atPick));
        if ((turn > 0.0 && !atStart) || (turn <= 0.0 && atStart)) t = -t;
    }
    *tangentOut = t;
    return kModelOk;
}

int TangentOnArc(const TangentCircle& circle, int atStart, int perpendicular, const Point3& pickPoint,
                 const Point3& fitPoint, Vector3* tangentOut) {
    // The arc is treated as its full circle; its start and end angles play no part in the
    // direction.
    return TangentOnCircle(circle, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
}

int TangentOnCurveObject(const ApiCurve* curve, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut) {
    if (!curve) return kModelFailed;
    const Vector3 v = ViewTowardViewer();
    Point3 onPick, onFit;
    double tPick = 0.0, tFit = 0.0;
    // Both points are first brought onto the curve along the view, since the parameter lookup
    // needs points on the curve. One failing call fails the whole tangent.
    if (ApiCurveClosestPointAlong(curve, pickPoint, v, &onPick, 0) != 0 ||
        ApiCurveClosestPointAlong(curve, fitPoint, v, &onFit, 0) != 0 ||
        ApiCurveParamAtPoint(curve, onPick, &tPick) != 0 || ApiCurveParamAtPoint(curve, onFit, &tFit) != 0)
        return kModelFailed;
    // The ends serve the closed curve below, where start and end are one point. With parameters 0
    // to 10 and a pick at 0, a fit point at 2 moves the pick to 10, so Orient sees the fit point
    // before it; a fit point at 8 leaves the pick at 0.
    double start = 0.0, end = 0.0;
    if (ApiCurveGetStartParam(curve, &start) != 0 || ApiCurveGetEndParam(curve, &end) != 0) return kModelFailed;
    // A closed curve picked at its start: at its end when the fit point lies in the first half.
    if (ApiCurveIsClosed(curve) && std::fabs(tPick - start) <= kTangentTolerance && tFit < kTangentHalfFactor * end)
        tPick = end;
    Vector3 d;
    if (ApiCurveFirstDerivativeAtParam(curve, tPick, &d) != 0 || Vector3Length(d) <= kTangentTolerance)
        return kModelFailed;
    Vector3 t = Unit(d);
    if (perpendicular) {
        Plane plane;
        int kind = 0;
        // A failed query is treated like a curve without a plane and goes to the second derivative
        // branch.
        if (ApiCurveGetPlane(curve, &plane, &kind) != 0) kind = 0;
        if (kind == 1) {
            t = Vector3Cross(plane.normal, t);
        } else if (kind == 2) {
            // No plane normal is used here; crossing with the view direction gives a perpendicular
            // that lies across the screen.
            t = PerpendicularInPlane(v, t);
        } else {
            Vector3 second;
            if (ApiCurveSecondDerivativeAtParam(curve, tPick, &second) != 0) return kModelFailed;
            // Leans to the side the curve bends towards. Where the curve does not bend it can be
            // zero, which the length test below turns into a failure.
            t = second;
        }
        if (Vector3Length(t) <= kTangentTolerance) return kModelFailed;
        t = Unit(t);
    }
    *tangentOut = Orient(t, tPick, tFit, atStart);
    return kModelOk;
}

// Expects the polyline's header to be the current entity record and reads on through its vertices,
// so on return the record no longer holds the header, unless the polyline was refused or took the
// spline-fit path.
int TangentOnPolyline(int atStart, int perpendicular, const Point3& pickPoint, const Point3& fitPoint,
                      Vector3* tangentOut) {
    // A reference to the shared record: each EntityReadNext below changes what r shows. Flags,
    // normal and elevation are therefore copied before the loop.
    const LegacyEntityRecord& r = EntityRecord();
    const int flags = r.PolylineFlags;
    if (flags & (kPolylineMesh | kPolylineFaceMesh)) return kModelFailed;
    if (flags & kPolylineSplineFit) {
        // The spline made from the polyline is temporary and belongs to this function, which
        // deletes it once the tangent has been taken.
        ApiSpline* spline = nullptr;
        const int made = SplineFromFitPolyline(&spline);
        if (made != 0 || !spline) return kModelFailed;
        const int status = TangentOnCurveObject(spline, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
        delete spline;
        return status;
    }
    const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    const double elevation = r.Elevation;
    const bool is3d = (flags & kPolyline3d) != 0;
    std::vector<Point3> points;
    std::vector<double> bulges;
    for (;;) {
        // A failed read ends the loop like the end-of-sequence record does; the vertices gathered
        // so far are used.
        if (EntityReadNext() != 0) break;
        if (r.TypeCode == kTypeCodeSeqEnd) break;
        if (r.TypeCode != kTypeVertex || (r.VertexFlags & kVertexFrame)) continue;
        Point3 p = r.P2;
        // Vertices of a plane polyline are in its own coordinate system: the elevation must be
        // added before the conversion to world, while z still means height above that plane. Those
        // of a 3D polyline are used as they are.
        if (!is3d) {
            p.z += elevation;
            PointOcsToWorld(&p, normal);
        }
        points.push_back(p);
        bulges.push_back(is3d ? 0.0 : r.Bulge);
    }
    std::vector<Piece> pieces;
    double length = 0.0;
    const std::size_t n = points.size();
    // Four points make 4 segments when closed, the last from point 3 back to point 0 through the
    // modulo, and 3 when open. Two points make one segment either way. The test for n > 0 keeps
    // the unsigned n - 1 from wrapping round.
    const std::size_t segments = (flags & kPolylineClosed) && n > 2 ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
        Piece piece = PieceOf(points[i], points[(i + 1) % n], bulges[i], normal);
        piece.startLength = length;
        length += piece.length;
        // Pieces too short to have a usable direction are left out, but only after their length
        // has been counted, so the start lengths of the later pieces stay right.
        if (piece.length > kTangentTolerance) pieces.push_back(piece);
    }
    const Vector3 v = ViewTowardViewer();
    PieceHit pick, fit;
    const int at = NearestPiece(pieces, pickPoint, v, &pick);
    const int fitAt = NearestPiece(pieces, fitPoint, v, &fit);
    if (at < 0 || fitAt < 0) return kModelFailed;
    Vector3 t = pick.direction;
    if (perpendicular) {
        // A 3D polyline has no common plane, so the view direction stands in for its normal.
        const Vector3 planeNormal = is3d ? v : normal;
        t = Unit(PerpendicularInPlane(planeNormal, t));
        if (Vector3Length(t) <= kTangentTolerance) return kModelFailed;
    }
    *tangentOut = Orient(t, pieces[at].startLength + pick.along, pieces[fitAt].startLength + fit.along, atStart);
    return kModelOk;
}

int TangentOnPolylineVertex(int atStart, int perpendicular, const Point3& pickPoint, const Point3& fitPoint,
                            Vector3* tangentOut) {
    // Copied before loading, because EntityLoadById replaces the record the owner is read from.
    // The owner must prove to be a polyline, as TangentOnPolyline takes its header from that
    // record.
    const ObjectId owner = EntityRecord().OwnerId;
    if (owner == kNullObjectId || EntityLoadById(owner) != 0 || EntityRecord().TypeCode != kTypeCodePolyline)
        return kModelFailed;
    return TangentOnPolyline(atStart, perpendicular, pickPoint, fitPoint, tangentOut);
}

// Loads the entity as the current one and picks the routine by its type code. Once it is loaded,
// every path leaves through the release at the end, so the cases use break and not return.
int TangentOnDraftEntity(ObjectId entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut) {
    if (EntityLoadById(entity) != 0) return kModelFailed;
    const LegacyEntityRecord& r = EntityRecord();
    int status = kModelFailed;
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            TangentSegment segment{};
            if (CurrentLineEnds(&segment.start, &segment.end) != kModelOk) break;
            segment.normal = Vector3(r.Normal[0], r.Normal[1], r.Normal[2]);
            status = TangentOnSegment(segment, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
            break;
        }
        case kTypeCodeCircle: {
            TangentCircle c{};
            if (CurrentCircleData(&c.normal, &c.centre, &c.radius) != kModelOk) break;
            // RadialAlong removes the part of a vector along the normal, which is only right for a
            // normal of unit length.
            c.normal = Unit(c.normal);
            status = TangentOnCircle(c, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
            break;
        }
        case kTypeCodeArc: {
            TangentCircle c{};
            if (CurrentArcData(&c.normal, &c.centre, &c.radius, nullptr, nullptr) != kModelOk) break;
            c.normal = Unit(c.normal);
            status = TangentOnArc(c, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
            break;
        }
        case kTypeVertex:
            status = TangentOnPolylineVertex(atStart, perpendicular, pickPoint, fitPoint, tangentOut);
            break;
        case kTypeCodePolyline:
            status = TangentOnPolyline(atStart, perpendicular, pickPoint, fitPoint, tangentOut);
            break;
        default:
            break;
    }
    // The result of the release is dropped so that it cannot hide the status of the tangent
    // itself.
    IgnoreResult(CurrentObjectRelease());
    return status;
}

// Takes the edge nearest the pick as seen in the view and follows the steps of
// TangentOnCurveObject with kernel calls: parameters of both points, first derivative, optional
// perpendicular, turning.
int TangentOnModelEntity(ApiEntity* entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut) {
    ModelEntity* model = entity ? ModelEntityOf(entity) : nullptr;
    if (!model) return kModelFailed;
    const Vector3 v = ViewTowardViewer();
    const int index = EdgeNearestAlongView(model, pickPoint, v);
    // Edge indices count from 1; 0 or less means that no edge was found.
    KernelEntity* edge = index > 0 ? model->KernelEntityOf(SubentityId{kSubentityEdge, index}) : nullptr;
    if (!edge) return kModelFailed;
    double d = 0.0, depth = 0.0;
    if (KernelEdgeNearLine(edge, pickPoint, v, &d, &depth) != kModelOk) return kModelFailed;
    double tPick = 0.0, tFit = 0.0;
    // The depth found above carries the pick along the view to the edge before its parameter is
    // asked for.
    if (KernelEdgeParamOfPoint(edge, pickPoint + v * depth, &tPick) != 0 ||
        KernelEdgeParamOfPoint(edge, fitPoint, &tFit) != 0)
        return kModelFailed;
    Point3 at;
    Vector3 first, second;
    if (KernelEdgeEvaluate(edge, tPick, &at, &first, &second) != 0 || Vector3Length(first) <= kTangentTolerance)
        return kModelFailed;
    Vector3 t = Unit(first);
    if (perpendicular) {
        KernelCurveGeometry geometry;
        if (KernelEdgeCurveGeometry(edge, &geometry) != 0) return kModelFailed;
        // The view direction is the fallback normal; it stays in force for a straight edge when
        // the faces cannot be listed or none of them is planar.
        Vector3 normal = v;
        if (geometry.kind == kKernelGeomCurveEllipse) {
            normal = geometry.normal;
        } else if (geometry.kind == kKernelGeomCurveStraight) {
            // The plane of the region, or of the edge's first planar face.
            PtrArray faces;
            if (EdgeFaces(edge, &faces, 0) == kModelOk)
                for (int i = 0; i < faces.count; ++i) {
                    Point3 root;
                    Vector3 faceNormal;
                    if (KernelFacePlane(static_cast<KernelEntity*>(faces.items[i]), &root, &faceNormal) == 0) {
                        normal = faceNormal;
                        break;
                    }
                }
        } else {
            // A zero normal marks the curve kinds without a normal to use here; the line after
            // this chain then takes the second derivative.
            normal = Vector3();
        }
        t = Vector3Length(normal) > 0.0 ? Vector3Cross(normal, t) : second;
        if (Vector3Length(t) <= kTangentTolerance) return kModelFailed;
        t = Unit(t);
    }
    *tangentOut = Orient(t, tPick, tFit, atStart);
    return kModelOk;
}

// Explodes the entity and tries its curve pieces in order of distance from the pick, until one
// gives a tangent.
int TangentOnSubentities(ApiEntity* entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut) {
    if (!entity) return kModelFailed;
    LinkedList pieces;
    const int status = ApiEntityExplode(entity, &pieces);
    // The pieces belong to this function. They are collected before the status is looked at, so
    // that whatever a failed explode left in the list is deleted too.
    std::vector<ApiObject*> made;
    for (ListNode* n = pieces.First(); n; n = n->next) made.push_back(static_cast<ApiObject*>(n->value));
    int answer = kModelFailed;
    if (status == 0) {
        // The curve pieces, nearest the pick first.
        const Vector3 v = ViewTowardViewer();
        // The curve pointers are borrowed from made and must not be used after the deletes at the
        // end.
        std::vector<std::pair<double, const ApiCurve*>> curves;
        for (ApiObject* piece : made)
            if (const ApiCurve* curve = KindCast<ApiCurve>(piece)) {
                Point3 on;
                if (ApiCurveClosestPointAlong(curve, pickPoint, v, &on, 0) != 0) continue;
                Vector3 off = on - pickPoint;
                off = off - v * Vector3Dot(off, v);
                curves.emplace_back(Vector3Length(off), curve);
            }
        // Pieces equally far from the pick keep the order in which the explode produced them.
        std::stable_sort(curves.begin(), curves.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [distance, curve] : curves)
            if (TangentOnCurveObject(curve, atStart, perpendicular, pickPoint, fitPoint, tangentOut) == kModelOk) {
                answer = kModelOk;
                break;
            }
    }
    for (ApiObject* piece : made) delete piece;
    return answer;
}

// Opens the object for reading and chooses a route by its class. Block references are refused,
// model entities use their edges, simple drafting entities the current-entity record, and other
// curves their own geometry; the rest are exploded. Returns 0, kTangentOpenFailed without a
// message, or kTangentNone after Report. The unnamed parameter is ignored.
int TangentFromObject(ObjectId entityId, const Point3& pickPoint, std::int32_t, int atStart, int perpendicular,
                      const Point3& fitPoint, Vector3* tangentOut) {
    ApiObject* object = nullptr;
    if (OpenObjectOfClass(&object, entityId, kOpenForRead, 0) != 0 || !object) return kTangentOpenFailed;
    auto* entity = static_cast<ApiEntity*>(object);
    int status = kModelFailed;
    // These classes are also looked for before the general curve branch, so that lines, arcs and
    // polylines among them are not handled as plain curves.
    const bool draft = KindCast<ApiLine>(object) || KindCast<ApiArc>(object) || KindCast<ApiCircle>(object) ||
                       KindCast<ApiPolyline2d>(object) || KindCast<ApiPolyline3d>(object) ||
                       KindCast<ApiVertex>(object);
    if (KindCast<ApiBlockReference>(object)) {
        status = kModelFailed;
    } else if (!KindCast<ApiCurve>(object) && ModelEntityOf(object)) {
        status = TangentOnModelEntity(entity, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
    } else if (draft) {
        // The entity is read through the current-entity record: the object itself is not needed open.
        ObjectClose(object);
        // Cleared so that the common close at the end does not close the object a second time.
        object = nullptr;
        status = TangentOnDraftEntity(entityId, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
    } else if (const ApiCurve* curve = KindCast<ApiCurve>(object)) {
        status = TangentOnCurveObject(curve, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
        // A curve that gives no tangent as a whole gets a second chance through its exploded
        // pieces.
        if (status != kModelOk)
            status = TangentOnSubentities(entity, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
    } else {
        status = TangentOnSubentities(entity, atStart, perpendicular, pickPoint, fitPoint, tangentOut);
    }
    if (object) ObjectClose(object);
    if (status == kModelOk) return 0;
    Report("The object gives no tangent there.\n");
    return kTangentNone;
}

}  // namespace drafter
