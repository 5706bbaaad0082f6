// Drafting geometry through the current-entity record.
#include "modelling/entities/current_geometry.h"

#include <cmath>
#include <vector>

#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "display/entity_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

namespace {

// Returns a copy of the extrusion direction as it stands at the moment of the call. Anything that
// moves on to another entity has to take it first, as SplineFromFitPolyline does before it walks
// the vertices.
Vector3 RecordNormal() {
    const LegacyEntityRecord& r = EntityRecord();
    return Vector3(r.Normal[0], r.Normal[1], r.Normal[2]);
}

// Stores the vector unscaled: a normal that is not of unit length goes into the record as it is.
void NormalToRecord(const Vector3& n) {
    LegacyEntityRecord& r = EntityRecord();
    r.Normal[0] = n.x;
    r.Normal[1] = n.y;
    r.Normal[2] = n.z;
}

// The circle data of the record: the centre lies in the object frame of the extrusion at the elevation.
void CircleOfRecord(Vector3* normal, Point3* centre, double* radius) {
    const LegacyEntityRecord& r = EntityRecord();
    const Vector3 n = RecordNormal();
    // The elevation takes the place of the centre's own z, so the plane's height comes from one
    // field only. The point is still in object coordinates here and becomes a world point in the
    // next step.
    Point3 c(r.Center.x, r.Center.y, r.Elevation);
    PointOcsToWorld(&c, n);
    if (normal) *normal = n;
    if (centre) *centre = c;
    if (radius) *radius = r.Radius;
}

// Expects a record that is already filled. A non-zero append status goes straight back and nothing
// is drawn, so the screen does not show an entity that failed to reach the space.
int AppendAndDraw() {
    if (const int status = EntityAppendToSpace()) return status;
    return DrawCurrentEntity();
}

// The frame points of the current polyline, the first again at the end of a closed one: the points
// of the vertices that carry the frame flag, up to the sequence end. The reader's status on failure.
int FramePoints(int closed, std::vector<Point3>* out) {
    LegacyEntityRecord& r = EntityRecord();
    for (;;) {
        // r refers to the one shared record, so each read puts the next entity under it. The loop
        // ends at the sequence end or at the first non-zero status; points gathered before a
        // failure stay in out.
        const int read = EntityReadNext();
        if (read != 0) return read;
        if (r.TypeCode == kTypeCodeSeqEnd) break;
        if (r.TypeCode == kTypeCodeVertex && (r.VertexFlags & kCurrentVertexFrame)) out->push_back(r.P2);
    }
    // The empty test matters because front() on an empty vector is undefined. Closed points A, B,
    // C leave as A, B, C, A.
    if (closed && !out->empty()) {
        const Point3 first = out->front();
        out->push_back(first);
    }
    return kModelOk;
}

// Uniform knots of count points of degree: mode 0 clamped at both ends, mode 2 unclamped (periodic).
DoubleArray KnotsOf(int count, int degree, int mode) {
    DoubleArray knots;
    // A spline needs count + degree + 1 knots; 5 points of degree 3 need 9.
    const int total = count + degree + 1;
    for (int i = 0; i < total; ++i) {
        if (mode == 2) {
            knots.Append(static_cast<double>(i));
        } else {
            // Clamping i - degree to 0 .. count - degree repeats the end knots degree + 1 times.
            // With count 5 and degree 3 the knots are 0 0 0 0 1 2 2 2 2; mode 2 would give 0 to 8
            // in steps of one.
            int k = i - degree;
            if (k < 0) k = 0;
            if (k > count - degree) k = count - degree;
            knots.Append(static_cast<double>(k));
        }
    }
    return knots;
}

// Writes three rows only. The fourth row has to be set beforehand, which is why the callers here
// start from the identity.
void ColumnSet(Matrix44* m, int column, double x, double y, double z) {
    m->At(0, column) = x;
    m->At(1, column) = y;
    m->At(2, column) = z;
}

}  // namespace

// ---- Readers ------------------------------------------------------------------------------------------

int CurrentLineEnds(Point3* start, Point3* end) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodeLine && r.TypeCode != kTypeCodeOldLine) return kModelFailed;
    *start = r.P1;
    *end = r.P2;
    return kModelOk;
}

// Any of the three outputs may be null; CircleOfRecord skips those.
int CurrentCircleData(Vector3* normal, Point3* centre, double* radius) {
    if (EntityRecord().TypeCode != kTypeCodeCircle) return kModelFailed;
    CircleOfRecord(normal, centre, radius);
    return kModelOk;
}

// The centre is taken into world, but the angles are handed over as stored: they count from the x
// axis of the normal's object frame, and the end may be smaller than the start.
int CurrentArcData(Vector3* normal, Point3* centre, double* radius, double* start, double* end) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodeArc) return kModelFailed;
    CircleOfRecord(normal, centre, radius);
    if (start) *start = r.StartAngle;
    if (end) *end = r.EndAngle;
    return kModelOk;
}

int CurrentFaceCorners(Point3 corners[4]) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodeFace) return kModelFailed;
    corners[0] = r.P1;
    corners[1] = r.P2;
    corners[2] = r.P3;
    corners[3] = r.P4;
    return kModelOk;
}

int CurrentQuadCorners(Point3 corners[4]) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodeTrace && r.TypeCode != kTypeCodeSolid) return kModelFailed;
    // The record keeps the corners in drawing order 1, 2, 4, 3 around the outline.
    const Point3 order[4] = {r.P1, r.P2, r.P4, r.P3};
    const Vector3 normal = RecordNormal();
    for (int i = 0; i < 4; ++i) {
        // The stored z of each corner is dropped in favour of the elevation, which keeps the four
        // corners in one plane before they are turned into world.
        corners[i] = Point3(order[i].x, order[i].y, r.Elevation);
        PointOcsToWorld(&corners[i], normal);
    }
    return kModelOk;
}

// Copies the polyline's data, gathers the frame points, takes them into world, pads or wraps them
// to suit the degree, and builds the knots last because they depend on the final point count. *out
// is null on any failure; on success the caller holds the new spline.
int SplineFromFitPolyline(ApiSpline** out) {
    *out = nullptr;
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodePolyline || !(r.PolylineFlags & kCurrentPolylineSplineFit)) return kModelFailed;
    // The walk overwrites the record: keep what the polyline says first.
    const int closed = (r.PolylineFlags & kCurrentPolylineClosed) ? 1 : 0;
    const int splineType = r.CurveKind;
    const double elevation = r.Elevation;
    const Vector3 normal = RecordNormal();
    std::vector<Point3> points;
    if (const int status = FramePoints(closed, &points)) return status;
    for (Point3& p : points) {
        // The elevation is added to the point's own z, and this must come before the conversion,
        // because it is measured along the normal and not along world z.
        p.z += elevation;
        PointOcsToWorld(&p, normal);
    }
    int degree = splineType - 3;
    // Counted before any padding, so the two-point test below still sees 2 after a point was
    // inserted. For a closed polyline the repeated first point is included.
    const std::size_t collected = points.size();
    // A cubic needs four control points. Three points A, B, C become A, B, B, C; two points become
    // A, B, B and are then built with degree 1.
    if (splineType == kCurrentSplineCubic && collected < 4 && collected >= 2) {
        const Point3 second = points[1];
        points.insert(points.begin() + 1, second);
    }
    if (collected == 2) degree = 1;
    // A spline type of 3 or less gives no usable degree and is refused, unless exactly two points
    // were collected and the degree was set to 1.
    if (degree < 1) return kModelFailed;
    // A closed polyline wraps: the points after the first, up to one short of the degree, once more.
    if (closed) {
        const int frame = static_cast<int>(points.size());
        // A closed cubic with the points A B C D A gets B and C again: seven points, the four
        // distinct ones plus three for the degree, as a periodic spline needs. The test against
        // frame keeps the index within the points that were there before the loop.
        for (int i = 1; i <= degree - 1 && i < frame; ++i) {
            const Point3 again = points[static_cast<std::size_t>(i)];
            points.push_back(again);
        }
    }
    const int count = static_cast<int>(points.size());
    if (count < degree + 1) return kModelFailed;
    Point3Array control;
    for (const Point3& p : points) control.Append(p);
    // The closed flag 0 or 1 becomes knot mode 0 (clamped) or 2 (unclamped).
    const DoubleArray knots = KnotsOf(count, degree, 2 * closed);
    const DoubleArray weights;
    ApiSpline* spline = ApiSplineFromControlData(degree, 0, closed, closed, control, knots, weights,
                                                 kCurrentSplineTolerance, kCurrentSplineTolerance);
    if (!spline) return kModelFailed;
    // The object can exist and still report a bad state. It has not been handed out yet, so it is
    // deleted here.
    if (ApiStateTest(spline)) {
        delete spline;
        return kModelFailed;
    }
    *out = spline;
    return kModelOk;
}

// ---- Writers ------------------------------------------------------------------------------------------

int CurrentArcAppend(const Point3& centre, const Vector3& normal, double radius, double start, double end) {
    EntityNewOfType(kTypeCodeArc);
    LegacyEntityRecord& r = EntityRecord();
    NormalToRecord(normal);
    // The normal must have unit length: this is the plain dot product, whereas PointInOcs scales
    // its own copy. With normal (0,0,1) and centre (2,3,5) the elevation is 5, the same as the z
    // that goes into Center.
    r.Elevation = Vector3Dot(normal, centre - Point3(0, 0, 0));
    PointInOcs(normal, centre, &r.Center);
    r.Radius = radius;
    r.StartAngle = start;
    r.EndAngle = end;
    r.Thickness = kCurrentGeometryZero;
    return AppendAndDraw();
}

int CurrentLineFromPoints(const Point3 points[2]) {
    EntityNewOfType(kTypeCodeLine);
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = points[0];
    r.P2 = points[1];
    r.Thickness = kCurrentGeometryZero;
    return AppendAndDraw();
}

void CurrentArcThroughPoints(const Point3& p1, const Point3& p2, const Point3& p3) {
    Point3 a, b, c;
    PointWorldToUcsPlane(&p1, &a);
    PointWorldToUcsPlane(&p2, &b);
    PointWorldToUcsPlane(&p3, &c);
    const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y}, pc[2] = {c.x, c.y};
    double circle[3];
    if (!CircleFrom3Points(pa, pb, pc, circle)) return;
    const double radius = circle[2];
    // Written as a negation so that a radius that is not a number is refused too, before the
    // division by it below.
    if (!(radius > 0.0)) return;
    const SpaceSettingsRecord* plane = InputSpaceSettings();
    const Point3 centrePlane(circle[0], circle[1], plane ? plane->elevation : kCurrentGeometryZero);
    Point3 centre;
    PointUcsPlaneToWorld(&centrePlane, &centre);
    // Dividing by the radius gives unit directions for points in the circle's plane, which
    // ArcAngleOf needs for its arc cosine.
    const Vector3 u = (p1 - centre) * (1.0 / radius);
    const Vector3 w = (p3 - centre) * (1.0 / radius);
    // The normal follows the turn from p1 through p2 to p3, so that the arc from u to w passes through p2
    // (u x w alone gives the shorter way round, and nothing for a half circle).
    Vector3 normal = Vector3Cross(p2 - p1, p3 - p2);
    // Points in one line or falling together give a zero cross product, which has no direction to
    // normalize. For (1,0), (0,1), (-1,0) the z part is 2, so the normal points up and the half
    // circle runs over (0,1).
    if (Vector3Length(normal) <= 0.0) return;
    Vector3Normalize(normal);
    Vector3 xAxis;
    ExtrusionXAxis(&xAxis, normal);
    const double start = ArcAngleOf(normal, xAxis, u);
    const double end = ArcAngleOf(normal, xAxis, w);
    CurrentArcAppend(centre, normal, radius, start, end);
}

// ---- Angles and object coordinates --------------------------------------------------------------------

double ArcAngleOf(const Vector3& normal, const Vector3& xAxis, const Vector3& direction) {
    // The arc cosine covers only 0 to half a turn, so the sign of the cross product along the
    // normal tells the side. For x axis (1,0,0), normal (0,0,1) and direction (0,-1,0) it gives
    // 1.5708, turned to -1.5708 and then to 4.7124. Both directions must be of unit length.
    double angle = ArcCosClamped(Vector3Dot(xAxis, direction));
    if (Vector3Dot(Vector3Cross(xAxis, direction), normal) < kCurrentGeometryZero) angle = -angle;
    if (angle < 0.0) angle += kCurrentGeometryFullTurn;
    if (angle > kCurrentGeometryFullTurn) angle -= kCurrentGeometryFullTurn;
    return angle;
}

void PointInOcs(const Vector3& normal, const Point3& point, Point3* out) {
    // The frame of the unit normal, as PointOcsToWorld's transform takes it.
    Vector3 unit = normal;
    // A zero normal is left as it is, since it cannot be normalized.
    if (Vector3Length(unit) > 0.0) Vector3Normalize(unit);
    Vector3 xAxis;
    ExtrusionXAxis(&xAxis, unit);
    // Normal cross x axis, in this order, makes the frame right-handed. The three axes are
    // perpendicular unit vectors, so plain dot products give the coordinates.
    const Vector3 yAxis = Vector3Cross(unit, xAxis);
    const Vector3 v = point - Point3(0, 0, 0);
    *out = Point3(Vector3Dot(v, xAxis), Vector3Dot(v, yAxis), Vector3Dot(v, unit));
}

void PointOcsToWorld(Point3* point, const Vector3& normal) {
    Transform34 fromObject;
    TransformFromNormal(&fromObject, &normal);
    // The input is copied because the transform writes its result into the same point.
    const Point3 in = *point;
    TransformPoint(point, &in, &fromObject, 1);
}

// ---- Matrices -----------------------------------------------------------------------------------------

void Matrix44FromCurrentExtrusion(Matrix44* out) {
    const Vector3 normal = RecordNormal();
    const double elevation = EntityRecord().Elevation;
    Transform34 fromObject;
    TransformFromNormal(&fromObject, &normal);
    Matrix44SetIdentityRaw(out);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) out->At(i, c) = fromObject.m[i][c];
        // Moves the frame's origin along its z axis by the elevation. A frame equal to the
        // identity with elevation 5 gets the translation (0,0,5), so points given with z 0 land at
        // the right height.
        out->At(i, 3) = fromObject.m[i][2] * elevation + fromObject.m[i][3];
    }
}

namespace {

// The matrix of a frame change given as its vector and point maps: the images of the world axes as the
// first three columns, the image of the origin as the fourth.
void FrameChangeMatrix(Matrix44* out, void (*vectorMap)(const Vector3*, Vector3*),
                       void (*pointMap)(const Point3*, Point3*)) {
    Matrix44SetIdentityRaw(out);
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (int c = 0; c < 3; ++c) {
        Vector3 v;
        // Directions go through the vector map so that the frame's origin does not enter the first
        // three columns; it comes in once, through the point map, as the translation.
        vectorMap(&axes[c], &v);
        ColumnSet(out, c, v.x, v.y, v.z);
    }
    const Point3 origin(0, 0, 0);
    Point3 p;
    pointMap(&origin, &p);
    ColumnSet(out, 3, p.x, p.y, p.z);
}

}  // namespace

void Matrix44WorldToUcs(Matrix44* out) {
    FrameChangeMatrix(out, &VectorWorldToUcs, &PointWorldToUcs);
}

void Matrix44UcsToWorld(Matrix44* out) {
    FrameChangeMatrix(out, &VectorUcsToWorld, &PointUcsToWorld);
}

Vector3 ViewTowardViewer() {
    const Vector3 z(0.0, 0.0, 1.0);
    Vector3 ucs, world;
    VectorEyeToUcs(&z, &ucs);
    VectorUcsToWorld(&ucs, &world);
    // A direction that came out with zero length cannot be normalized; world z is answered
    // instead, so the caller receives a usable direction.
    return Vector3Length(world) > 0.0 ? Vector3Normalize(world) : z;
}

void Matrix44CopyRaw(Matrix44* destination, const Matrix44& source) {
    for (int i = 0; i < 16; ++i) destination->m[i] = source.m[i];
}

void Matrix44SetIdentityRaw(Matrix44* matrix) {
    Matrix44SetIdentity(matrix);
}

void Matrix44Translation(double x, double y, double z, Matrix44* out) {
    Matrix44SetIdentityRaw(out);
    // The offset sits in the last column, so the matrix acts on column vectors: the offset (2,3,4)
    // takes (1,1,1) to (3,4,5).
    ColumnSet(out, 3, x, y, z);
}

}  // namespace drafter
