// The circle entity, and the circle part that the arc shares.
#include "entities/circle.h"

#include <cmath>

#include "entities/tagged_read.h"
#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

// ---- The circle part ----------------------------------------------------------------------------------

Point3 CircleWorldCenter(const CircleGeometry& circle) {
    // The rotation works in place on a copy, so the stored centre keeps its coordinates in the
    // normal's system.
    Point3 center = circle.center;
    EntityObjectToWorld(circle.normal, &center);
    return center;
}

double CircleAngleOfPoint(const CircleGeometry& circle, const Point3& point) {
    Transform34 toNormal;
    TransformToNormal(&toNormal, &circle.normal);
    Point3 c;
    Point3 p;
    TransformPoint(&c, &circle.center, &toNormal, 1);
    TransformPoint(&p, &point, &toNormal, 1);
    return NormalizeAngle(AngleOfLine2(c.Data(), p.Data()));
}

// For normal (0, 0, 1) and radius 2, w has no length, u = n x X gives (0, 2, 0) and v = n x Y
// gives (-2, 0, 0). With their opposites that makes a count of 4 and a box reaching 2 each way in
// x and y.
int CircleExtentOffsets(const CircleGeometry& circle, Vector3* outOffsets) {
    const Vector3& n = circle.normal;
    const double r = circle.radius;
    const double t = kCircleExtentsAxisLimit;
    // w works out to (-n.y, n.x, 0), so one of these two components reaching the limit is enough
    // to try it.
    const bool needW = std::fabs(n.x) >= t || std::fabs(n.y) >= t;
    // u = n x X is zero exactly when n lies along x, v = n x Y when n lies along y: each is needed when
    // the two components that make it non-zero are not both negligible.
    const bool needU = std::fabs(n.y) >= t || std::fabs(n.z) >= t;
    const bool needV = std::fabs(n.x) >= t || std::fabs(n.z) >= t;
    int count = 0;
    // A direction goes out together with its opposite, so three accepted directions fill six
    // slots; the caller's array must have room for them, as nothing here checks its size.
    auto add = [&](const Vector3& x) {
        outOffsets[count++] = x;
        outOffsets[count++] = Vector3Negate(x);
    };
    // A vector scaled to length r; false for one of no length, which has no direction to scale.
    auto scaled = [r](Vector3 v, Vector3* out) {
        const double length = Vector3Length(v);
        if (length <= GeomTolerance) return false;
        *out = Vector3Scaled(v, r / length);
        return true;
    };
    // A failed scaling leaves w unset, so the comparisons below read it only while haveW is true.
    Vector3 w;
    bool haveW = false;
    if (needW && scaled(Vector3Cross(Vector3(0.0, 0.0, 1.0), n), &w)) {
        haveW = true;
        add(w);
    }
    Vector3 u;
    if (needU && scaled(Vector3Cross(n, Vector3(1.0, 0.0, 0.0)), &u)) {
        if (!haveW || std::fabs(u.y) >= std::fabs(w.y)) add(u);
    }
    Vector3 v;
    if (needV && scaled(Vector3Cross(n, Vector3(0.0, 1.0, 0.0)), &v)) {
        // For normal (0.6, 0, 0.8) and radius 5, w is (0, 5, 0) and v is (-4, 0, 3); 4 is at least
        // 0, so v is added and carries the box out in x and z.
        if (!haveW || std::fabs(v.x) >= std::fabs(w.x)) add(v);
    }
    return count;
}

void CircleExtrudeBox(const CircleGeometry& circle, Point3* box) {
    if (circle.thickness == 0.0) return;
    const double length = Vector3Length(circle.normal);
    // A normal of no length gives no direction to extrude along; leaving here keeps the box as it
    // is and avoids a division by zero.
    if (length <= 0.0) return;
    // Dividing by the length makes the thickness a true distance, and its sign is kept: normal (0,
    // 0, 2) with thickness -3 gives e = (0, 0, -3).
    const Vector3 e = Vector3Scaled(circle.normal, circle.thickness / length);
    // Both shifted corners are taken before the box grows. For a flat box at z 0 and e = (0, 0,
    // 5), growing by low first would raise box[1] to z 5, and high taken after that would land at
    // 10 instead of 5.
    const Point3 low = Point3Add(box[0], e);
    const Point3 high = Point3Add(box[1], e);
    EntityBoxGrow(low, box);
    EntityBoxGrow(high, box);
}

// The caller owns the curve: the closest point operations delete it after one query, while
// CircleTransformedCurve passes it on to its own caller.
ApiEllipse* CircleTemporaryCurve(const CircleGeometry& circle, double startParam, double endParam) {
    if (!ObjectFactoryMaker(ApiClass::kEllipse)) return nullptr;
    Vector3 axis;
    // A normal that yields no x axis also ends in null; no curve exists yet, so there is nothing
    // to free.
    if (ExtrusionXAxis(&axis, circle.normal) != 0) return nullptr;
    Vector3ScaleInPlace(axis, circle.radius);
    ApiEllipse* curve = ApiSplineCreate(CircleWorldCenter(circle), circle.normal, axis, kCircleCurveRatio,
                                        startParam, endParam);
    if (!curve) return nullptr;
    // A curve object can exist and still report that it was not built. It is deleted here so that
    // callers need to test only for null.
    if (ApiEllipseStatus(curve) != 0) {
        delete curve;
        return nullptr;
    }
    return curve;
}

// The values are written without codes, so their order is the format: CircleFieldsReadBinary must
// take them in exactly this order.
int CircleFieldsWriteBinary(const CircleGeometry& circle, FilerBase* filer) {
    filer->WritePoint3(circle.center);
    filer->WriteDouble(circle.radius);
    filer->WriteDouble(circle.thickness);
    return filer->WritePoint3(Point3(circle.normal.x, circle.normal.y, circle.normal.z));
}

int CircleFieldsReadBinary(CircleGeometry* circle, FilerBase* filer) {
    filer->ReadPoint3(&circle->center);
    filer->ReadDouble(&circle->radius);
    filer->ReadDouble(&circle->thickness);
    // The normal is read through a point that starts with the old values and is stored only on
    // success, so a failed read keeps the old normal. Centre, radius and thickness are read
    // straight into the circle and have no such protection.
    Point3 normal(circle->normal.x, circle->normal.y, circle->normal.z);
    const int status = filer->ReadPoint3(&normal);
    if (status == kStatusOk) circle->normal = Vector3(normal.x, normal.y, normal.z);
    return status;
}

int CircleFieldsWriteTagged(const CircleGeometry& circle, FilerStub* filer) {
    filer->WriteGroupText(kGroupCodeSubclass, kCircleSubclassMarker);
    // -0 compares equal to 0: either zero writes nothing.
    if (circle.thickness != 0.0) filer->WriteGroupReal(kGroupCodeThickness, circle.thickness, -1);
    filer->WriteGroupPoint(kGroupCodeFirstPoint, circle.center.Data(), -1);
    filer->WriteGroupReal(kGroupCodeRadius, circle.radius, -1);
    // The reader does not reset a normal that is left out; it keeps what the circle already held,
    // which is (0, 0, 1) in a new CircleGeometry.
    if (filer->Variant() || Vector3Differs(circle.normal, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, circle.normal.Data(), -1);
    }
    return filer->Status();
}

// Values may come in any order within a subsection: a repeated code overwrites the earlier value,
// an unknown one is skipped, and a missing one leaves its field unchanged.
int CircleFieldsReadTagged(CircleGeometry* circle, FilerStub* filer, double* startAngle, double* endAngle) {
    // One subsection's values up to its end (the next marker, or the end of the object).
    auto readValues = [&]() {
        for (;;) {
            TypedValueNode node{};
            // The code is preset so that a read that succeeds without filling the node still ends
            // the loop.
            node.item.code = kNoGroupCode;
            if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
            // The address is taken before the code is known; the coordinates are read through it
            // only in the two point cases.
            const double* v = node.item.value.point;
            switch (node.item.code) {
                case kGroupCodeThickness:
                    circle->thickness = node.item.value.real;
                    break;
                case kGroupCodeFirstPoint:
                    circle->center = Point3(v[0], v[1], v[2]);
                    break;
                case kGroupCodeRadius:
                    circle->radius = node.item.value.real;
                    break;
                case kGroupCodeNormal:
                    circle->normal = Vector3(v[0], v[1], v[2]);
                    break;
                case kGroupCodeStartAngle:
                    // A full circle passes null for the angles, so an angle code found in its data
                    // is passed over.
                    if (startAngle) *startAngle = node.item.value.real;
                    break;
                case kGroupCodeEndAngle:
                    if (endAngle) *endAngle = node.item.value.real;
                    break;
                default:
                    break;
            }
        }
    };
    if (!GroupCodeSubclassAccept(filer, kCircleSubclassMarker)) return filer->Status();
    readValues();
    // An arc's own subsection follows under its marker.
    if (startAngle) {
        // Running out of values is the normal end of the first subsection. That status is cleared
        // so the arc's marker can be looked for; another failure stays in the filer.
        if (filer->Status() == kStatusEndOfData) filer->SetStatus(kStatusOk);
        if (!GroupCodeSubclassAccept(filer, kArcSubclassMarker)) return filer->Status();
        readValues();
    }
    TaggedCapturedThickness(filer, &circle->thickness);
    // End of data only means that the values are used up, so it is reported as success.
    return filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
}

// ---- EntityCircleImpl ---------------------------------------------------------------------------------

EntityCircleImpl::EntityCircleImpl(ApiObject* publicObject) : CircleImplInterface(publicObject) {}

ClassDescriptor* EntityCircleImpl::ClassDesc() const {
    return EntityCircleImplClassDesc();
}

int EntityCircleImpl::CurveIsClosed() {
    EntityCheckOpen(this);
    return 1;
}

int EntityCircleImpl::CurveGetParamAtPoint(const Point3& point, double* outParam) {
    EntityCheckOpen(this);
    *outParam = CircleAngleOfPoint(circle_, point);
    return kStatusOk;
}

// The temporary curve stands in world coordinates, so the point and direction go to it
// unconverted.
int EntityCircleImpl::CurveGetClosestPointAlong(const Point3& point, const Vector3& direction,
                                                Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    ApiEllipse* curve = CircleTemporaryCurve(circle_, kCircleCurveStartParam, kCircleCurveEndParam);
    if (!curve) return kStatusOutOfMemory;
    const int status = ApiCurveClosestPointAlong(curve, point, direction, outPoint, extend);
    // The status is saved first, so the curve is freed on success and failure alike.
    delete curve;
    return status;
}

int EntityCircleImpl::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    ApiEllipse* curve = CircleTemporaryCurve(circle_, kCircleCurveStartParam, kCircleCurveEndParam);
    // Each cause of a null curve, whether no maker, no x axis or a curve that was not built, is
    // reported with this one status.
    if (!curve) return kStatusOutOfMemory;
    const int status = ApiCurveClosestPoint(curve, point, outPoint, extend);
    delete curve;
    return status;
}

// A full circle has no end to move, so both extend operations refuse; the write assertion still
// runs first.
int EntityCircleImpl::CurveExtendToPoint(int, const Point3&) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityCircleImpl::CurveExtendToParam(double) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

Point3* EntityCircleImpl::CircleGetCenter(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = circle_.center;
    return outPoint;
}

int EntityCircleImpl::CircleSetCenter(const Point3& point) {
    AssertWriteWhole();
    circle_.center = point;
    return kStatusOk;
}

double EntityCircleImpl::CircleGetRadius() {
    EntityCheckOpen(this);
    return circle_.radius;
}

int EntityCircleImpl::CircleSetRadius(double radius) {
    AssertWriteWhole();
    circle_.radius = radius;
    return kStatusOk;
}

double EntityCircleImpl::CircleGetThickness() {
    EntityCheckOpen(this);
    return circle_.thickness;
}

int EntityCircleImpl::CircleSetThickness(double thickness) {
    AssertWriteWhole();
    circle_.thickness = thickness;
    return kStatusOk;
}

Vector3* EntityCircleImpl::CircleGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = circle_.normal;
    return outNormal;
}

// The centre's numbers are not converted to the new normal's system, so the circle can move in the
// world: centre (0, 0, 5) lies at z 5 under normal (0, 0, 1) but at z -5 under (0, 0, -1).
int EntityCircleImpl::CircleSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    circle_.normal = normal;
    return kStatusOk;
}

int EntityCircleImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    // The stored centre lies in the normal's system: the box is built about its world position.
    const Point3 c = CircleWorldCenter(circle_);
    // Starting both corners at the centre means that a circle with no usable offset still gets a
    // box, of that single point.
    outPair[0] = c;
    outPair[1] = c;
    Vector3 offsets[6];
    const int count = CircleExtentOffsets(circle_, offsets);
    for (int i = 0; i < count; ++i) EntityBoxGrow(Point3Add(c, offsets[i]), outPair);
    // The extrusion shifts the finished box, so it must come after the offsets. Centre (10, 0, 0),
    // radius 2, normal (0, 0, 1) and thickness 3 give (8, -2, 0) to (12, 2, 3).
    CircleExtrudeBox(circle_, outPair);
    return kStatusOk;
}

int EntityCircleImpl::ReadBinary(FilerBase* filer) {
    // The entity's part comes first in the record, as WriteBinary puts it; if it fails, the
    // circle's fields are not touched.
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    return CircleFieldsReadBinary(&circle_, filer);
}

int EntityCircleImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    return CircleFieldsWriteBinary(circle_, filer);
}

int EntityCircleImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    return CircleFieldsWriteTagged(circle_, filer);
}

int EntityCircleImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // The null angles tell the shared reader to stop after the circle's subsection instead of
    // expecting an arc's.
    return CircleFieldsReadTagged(&circle_, filer, nullptr, nullptr);
}

DbObjectImpl* EntityCircleImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityCircleImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int CircleGeometryTransform(const Matrix44& matrix, CircleGeometry* circle, EntityPlaneMap* outMap) {
    if (EntityPlaneMapMake(matrix, circle->normal, outMap) != kStatusOk || !outMap->similar) {
        return kStatusBadArgument;
    }
    circle->center = EntityPlaneMapPoint(*outMap, circle->center);
    // Radius and thickness have separate factors because a matrix may stretch the plane and the
    // normal direction differently: with scale 2 and extrusion 3, radius 5 becomes 10 and
    // thickness 4 becomes 12.
    circle->radius *= outMap->scale;
    circle->thickness *= outMap->extrusion;
    circle->normal = outMap->normal;
    return kStatusOk;
}

int CircleTransformedCurve(const CircleGeometry& circle, double startParam, double endParam,
                           const Matrix44& matrix, ApiEntity** outCopy) {
    *outCopy = nullptr;
    ApiEllipse* curve = CircleTemporaryCurve(circle, startParam, endParam);
    // The closest point operations answer the same null curve with a different status,
    // kStatusOutOfMemory.
    if (!curve) return kStatusBadArgument;
    const int status = ApiEntityTransformBy(curve, matrix);
    if (status != kStatusOk) {
        // The curve is still owned here when the transform fails; only on success does it pass to
        // the caller through outCopy, which otherwise stays null.
        delete curve;
        return status;
    }
    *outCopy = curve;
    return kStatusOk;
}

int EntityCircleImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    CircleGeometry moved = circle_;
    // The map is filled but not used afterwards, since a full circle has no angles to carry
    // through it.
    EntityPlaneMap map;
    if (const int status = CircleGeometryTransform(matrix, &moved, &map); status != kStatusOk) return status;
    circle_ = moved;
    return kStatusOk;
}

// Unlike TransformBy, which must keep the object a circle and so refuses other matrices, a copy
// may be of another class and can become an ellipse.
int EntityCircleImpl::TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) {
    EntityCheckOpen(this);
    CircleGeometry moved = circle_;
    EntityPlaneMap map;
    // This is only a trial of the matrix: moved is dropped, and the base class makes the copy from
    // the matrix itself.
    if (CircleGeometryTransform(matrix, &moved, &map) == kStatusOk) return EntityImpl::TransformedCopy(matrix, outCopy);
    return CircleTransformedCurve(circle_, kCircleCurveStartParam, kCircleCurveEndParam, matrix, outCopy);
}

}  // namespace drafter
