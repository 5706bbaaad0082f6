// The arc entity.
#include "entities/arc.h"

#include <cmath>

#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"
#include "geometry/circle_conic.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

// Stores an arc as circle fields plus a start and an end angle, and answers curve, box, snap,
// intersection, filing and transform requests from them. Queries first check that the entity is
// open, while changes first assert write access. Simple answers come straight from the fields;
// snaps, intersections and the closest point along a direction are handed to a temporary ellipse
// that is deleted before returning. The sweep test here expects angles already reduced below a
// full turn, which the angle setters and the box code take care of.
int ArcAngleOnSweep(double angle, double startAngle, double endAngle) {
    if (endAngle > startAngle) {
        return (angle >= startAngle - kSweepAngleTolerance && angle <= endAngle + kSweepAngleTolerance) ? 1
                                                                                                        : 0;
    }
    // The sweep passes through 0, so being past the start or before the end is enough. From 5.5 to
    // 1.0, angle 0.2 passes by the second test and 3.0 fails both. Equal start and end also come
    // here and accept every angle, as a full circle would.
    return (angle >= startAngle - kSweepAngleTolerance || angle <= endAngle + kSweepAngleTolerance) ? 1 : 0;
}

EntityArcImpl::EntityArcImpl(ApiObject* publicObject) : ArcImplInterface(publicObject) {}

ClassDescriptor* EntityArcImpl::ClassDesc() const {
    return EntityArcImplClassDesc();
}

// ---- Curve operations ---------------------------------------------------------------------------------

int EntityArcImpl::CurveIsClosed() {
    EntityCheckOpen(this);
    return 0;
}

int EntityArcImpl::CurveGetParamAtPoint(const Point3& point, double* outParam) {
    EntityCheckOpen(this);
    *outParam = CircleAngleOfPoint(circle_, point);
    return kStatusOk;
}

int EntityArcImpl::CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                             int extend) {
    EntityCheckOpen(this);
    // The ellipse takes the arc's angles as its parameter range, so the search covers the same
    // sweep. It belongs to this call, which is why the status is kept in a local until the ellipse
    // is deleted.
    ApiEllipse* curve = CircleTemporaryCurve(circle_, startAngle_, endAngle_);
    if (!curve) return kStatusOutOfMemory;
    const int status = ApiCurveClosestPointAlong(curve, point, direction, outPoint, extend);
    delete curve;
    return status;
}

int EntityArcImpl::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    // With extend the range becomes 0 to a full turn, so the point may fall anywhere on the circle
    // and the arc's own ends no longer count.
    const double start = extend ? 0.0 : startAngle_;
    const double end = extend ? FullTurn : endAngle_;
    const Arc3 arc = MakeArc3(CircleWorldCenter(circle_), circle_.normal, circle_.radius, start, end);
    Arc3NearestPoint(arc, *outPoint, point, kArcNearestTolerance);
    return kStatusOk;
}

int EntityArcImpl::CurveExtendToPoint(int, const Point3&) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityArcImpl::CurveExtendToParam(double) {
    // Asserts write access even though the request is then refused and the arc stays as it was.
    AssertWriteWhole();
    return kStatusNotAvailable;
}

// ---- Own operations -----------------------------------------------------------------------------------

Point3* EntityArcImpl::ArcGetCenter(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = circle_.center;
    return outPoint;
}

int EntityArcImpl::ArcSetCenter(const Point3& point) {
    AssertWriteWhole();
    // The value is taken as coordinates in the normal's system, not world ones; CircleWorldCenter
    // converts it where a world position is needed.
    circle_.center = point;
    return kStatusOk;
}

double EntityArcImpl::ArcGetRadius() {
    EntityCheckOpen(this);
    return circle_.radius;
}

int EntityArcImpl::ArcSetRadius(double radius) {
    AssertWriteWhole();
    circle_.radius = radius;
    return kStatusOk;
}

double EntityArcImpl::ArcGetThickness() {
    EntityCheckOpen(this);
    return circle_.thickness;
}

int EntityArcImpl::ArcSetThickness(double thickness) {
    AssertWriteWhole();
    circle_.thickness = thickness;
    return kStatusOk;
}

Vector3* EntityArcImpl::ArcGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = circle_.normal;
    return outNormal;
}

int EntityArcImpl::ArcSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    // The centre and both angles keep their numbers but are measured in the normal's system, so a
    // new normal also moves and turns the arc in world space.
    circle_.normal = normal;
    return kStatusOk;
}

double EntityArcImpl::ArcGetStartAngle() {
    EntityCheckOpen(this);
    return startAngle_;
}

int EntityArcImpl::ArcSetStartAngle(double angle) {
    AssertWriteWhole();
    // Reduction keeps the angle fit for ArcAngleOnSweep: minus a quarter turn is stored as three
    // quarters, and a full turn as 0.
    startAngle_ = NormalizeAngle(angle);
    return kStatusOk;
}

double EntityArcImpl::ArcGetEndAngle() {
    EntityCheckOpen(this);
    return endAngle_;
}

int EntityArcImpl::ArcSetEndAngle(double angle) {
    AssertWriteWhole();
    endAngle_ = NormalizeAngle(angle);
    return kStatusOk;
}

// ---- Entity operations --------------------------------------------------------------------------------

int EntityArcImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    // The stored centre lies in the normal's system: the box is built about its world position.
    const Point3 c = CircleWorldCenter(circle_);
    const Point3 first = ArcPointAtAngle(c, circle_.normal, circle_.radius, startAngle_);
    // Both corners start at one end of the arc, so the box never takes in a point off the arc,
    // such as its centre. The other end and the extreme points on the sweep then widen it.
    outPair[0] = first;
    outPair[1] = first;
    EntityBoxGrow(ArcPointAtAngle(c, circle_.normal, circle_.radius, endAngle_), outPair);
    // Candidates come in pairs x, -x; the angle of -x is the angle of x plus a half turn. Angles are taken
    // in the normal's system, the frame of the arc's own angles.
    Vector3 offsets[6];
    const int count = CircleExtentOffsets(circle_, offsets);
    Transform34 toNormal;
    TransformToNormal(&toNormal, &circle_.normal);
    // A sweep from 45 to 135 degrees with radius 2 about the z axis has both ends at height 1.41.
    // The candidate at 90 degrees lies on the sweep and lifts the top to 2, while its opposite at
    // 270 degrees is left out.
    for (int i = 0; i + 1 < count; i += 2) {
        const Point3 x(offsets[i].x, offsets[i].y, offsets[i].z);
        Point3 local;
        TransformPoint(&local, &x, &toNormal, 0);
        const double angle = NormalizeAngle(ArcTangent2(local.y, local.x));
        double opposite = angle + HalfTurn;
        // Brings the opposite angle back below a full turn for the sweep test: 270 degrees plus
        // 180 is 450, which becomes 90.
        if (opposite >= FullTurn) opposite -= FullTurn;
        if (ArcAngleOnSweep(angle, startAngle_, endAngle_)) EntityBoxGrow(Point3Add(c, offsets[i]), outPair);
        if (ArcAngleOnSweep(opposite, startAngle_, endAngle_)) {
            EntityBoxGrow(Point3Add(c, offsets[i + 1]), outPair);
        }
    }
    // Comes last because it works on the box of the flat arc, which must be complete by then.
    CircleExtrudeBox(circle_, outPair);
    return kStatusOk;
}

int EntityArcImpl::GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint,
                                 const void* lastPoint, const void* viewData, std::uintptr_t spare,
                                 Point3Array* outPoints) {
    EntityCheckOpen(this);
    ApiEllipse* curve = CircleTemporaryCurve(circle_, startAngle_, endAngle_);
    if (!curve) return kStatusOutOfMemory;
    // Calls the ellipse's implementation directly with the arguments unchanged, so the points
    // found for the ellipse are the arc's snap points.
    const int status = ApiImplRead<EntityImpl>(curve)->GetSnapPoints(snapMode, pickData, pickPoint, lastPoint,
                                                                     viewData, spare, outPoints);
    delete curve;
    return status;
}

int EntityArcImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                 std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    ApiEllipse* curve = CircleTemporaryCurve(circle_, startAngle_, endAngle_);
    if (!curve) return kStatusOutOfMemory;
    // The ellipse stands in for this arc only; other is passed on as it came, and the points go
    // straight into the caller's array.
    const int status = ApiEntityIntersectWith(curve, other, kind, outPoints, wordA, wordB);
    delete curve;
    return status;
}

int EntityArcImpl::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                      Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    ApiEllipse* curve = CircleTemporaryCurve(circle_, startAngle_, endAngle_);
    if (!curve) return kStatusOutOfMemory;
    const int status = ApiEntityIntersectWith(curve, other, kind, plane, outPoints, wordA, wordB);
    delete curve;
    return status;
}

int EntityArcImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    // The order of circle fields, start angle, end angle must match WriteBinary, since the values
    // carry no tags to tell them apart.
    CircleFieldsReadBinary(&circle_, filer);
    filer->ReadDouble(&startAngle_);
    return filer->ReadDouble(&endAngle_);
}

int EntityArcImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    CircleFieldsWriteBinary(circle_, filer);
    filer->WriteDouble(startAngle_);
    return filer->WriteDouble(endAngle_);
}

int EntityArcImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    CircleFieldsWriteTagged(circle_, filer);
    // The marker goes between the circle's fields and the angles, so the two angles are filed
    // under the arc's own subclass.
    filer->WriteGroupText(kGroupCodeSubclass, kArcSubclassMarker);
    filer->WriteGroupReal(kGroupCodeStartAngle, startAngle_, -1);
    filer->WriteGroupReal(kGroupCodeEndAngle, endAngle_, -1);
    return filer->Status();
}

int EntityArcImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // The circle reader also receives the addresses of the two angles, so a single pass over the
    // groups fills both parts of the arc.
    return CircleFieldsReadTagged(&circle_, filer, &startAngle_, &endAngle_);
}

DbObjectImpl* EntityArcImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityArcImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityArcImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // The transform works on a copy, so when it fails the arc keeps its old circle and angles. The
    // sweep is mapped only after success, because the map comes from that same call.
    CircleGeometry moved = circle_;
    EntityPlaneMap map;
    if (const int status = CircleGeometryTransform(matrix, &moved, &map); status != kStatusOk) return status;
    circle_ = moved;
    EntityPlaneMapSweep(map, startAngle_, endAngle_, &startAngle_, &endAngle_);
    return kStatusOk;
}

int EntityArcImpl::TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) {
    EntityCheckOpen(this);
    CircleGeometry moved = circle_;
    EntityPlaneMap map;
    // This trial only chooses the route, and its moved circle is dropped. If the result is still a
    // circular arc, the general entity copy does the work; otherwise the curve is built from the
    // unchanged circle, angles and matrix.
    if (CircleGeometryTransform(matrix, &moved, &map) == kStatusOk) return EntityImpl::TransformedCopy(matrix, outCopy);
    return CircleTransformedCurve(circle_, startAngle_, endAngle_, matrix, outCopy);
}

}  // namespace drafter
