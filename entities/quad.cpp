// The two four-corner filled entities.
#include "entities/quad.h"

#include <cmath>

#include "entities/tagged_read.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

EntityQuadImpl::EntityQuadImpl(ApiObject* publicObject) : QuadrangleImplInterface(publicObject) {}

ClassDescriptor* EntityQuadImpl::ClassDesc() const {
    return EntityQuadImplClassDesc();
}

// The point handed out is in the coordinate system of the normal, not in world coordinates;
// GetExtents is where the corners are converted. The index is unsigned, so one upper test covers
// the whole range.
int EntityQuadImpl::QuadGetCorner(std::uint16_t index, Point3* outPoint) {
    EntityCheckOpen(this);
    if (index >= kQuadCornerCount) return 0;
    *outPoint = Point3(corners_[index].x, corners_[index].y, elevation_);
    return 1;
}

int EntityQuadImpl::QuadSetCorner(std::uint16_t index, const Point3& point) {
    AssertWriteWhole();
    if (index >= kQuadCornerCount) return 0;
    corners_[index] = Point2(point.x, point.y);
    // The z replaces the elevation shared by the four corners: after setting corner 0 with z 5 and
    // corner 1 with z 2, corner 0 reads back with z 2.
    elevation_ = point.z;
    return 1;
}

double EntityQuadImpl::QuadGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}

int EntityQuadImpl::QuadSetThickness(double thickness) {
    AssertWriteWhole();
    thickness_ = thickness;
    return kStatusOk;
}

Vector3 EntityQuadImpl::QuadGetNormal() {
    EntityCheckOpen(this);
    return normal_;
}

// The vector is stored as given, with no test of its length. Corners and elevation keep their
// numbers, so a new normal swings the figure to another plane in the world.
int EntityQuadImpl::QuadSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
    return kStatusOk;
}

int EntityQuadImpl::QuadrangleSetPointAt(int corner, const Point3& point) {
    // The range is tested on the int, before the cast narrows it to 16 bits: 65536 would otherwise
    // become 0 and overwrite corner 0.
    if (corner < 0 || corner >= kQuadCornerCount) {
        AssertWriteWhole();
        return kStatusBadArgument;
    }
    return QuadSetCorner(static_cast<std::uint16_t>(corner), point) ? kStatusOk : kStatusBadArgument;
}

int EntityQuadImpl::QuadrangleSetNormal(const Vector3& normal) {
    return QuadSetNormal(normal);
}

int EntityQuadImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    bool first = true;
    // Pass 0 takes the corners at the elevation, pass 1 at elevation plus thickness. A zero
    // thickness repeats the same points, and a negative one extends the box to the other side.
    for (int i = 0; i < 2; ++i) {
        for (const Point2& corner : corners_) {
            Point3 p(corner.x, corner.y, elevation_ + i * thickness_);
            // Converted before the box grows, because a box taken in a tilted plane's own axes
            // would not bound the figure in the world.
            EntityObjectToWorld(normal_, &p);
            if (first) {
                // The first point seeds both ends of the box, so nothing the caller left in
                // outPair takes part.
                outPair[0] = p;
                outPair[1] = p;
                first = false;
            } else {
                EntityBoxGrow(p, outPair);
            }
        }
    }
    return kStatusOk;
}

int EntityQuadImpl::ReadBinary(FilerBase* filer) {
    // The reads below follow the order of WriteBinary exactly; a change to one must be made in the
    // other.
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadDouble(&thickness_);
    filer->ReadDouble(&elevation_);
    for (Point2& corner : corners_) filer->ReadPoint2(&corner);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    // The normal is replaced only when its own read succeeds; otherwise the previous one stays.
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    return filer->Status();
}

int EntityQuadImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteDouble(thickness_);
    filer->WriteDouble(elevation_);
    for (const Point2& corner : corners_) filer->WritePoint2(corner);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    return filer->Status();
}

int EntityQuadImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kQuadSubclassMarker);
    for (int i = 0; i < kQuadCornerCount; ++i) {
        const double xyz[3] = {corners_[i].x, corners_[i].y, elevation_};
        filer->WriteGroupPoint(static_cast<std::int16_t>(kQuadCodeFirstCorner + i), xyz, -1);
    }
    // A nonzero variant writes thickness and normal even at their defaults. With variant 0, a
    // thickness of 0 is left out, and the reader then keeps the value its field already holds.
    if (variant || std::fabs(thickness_) >= kQuadThicknessTolerance) {
        filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    }
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    return filer->Status();
}

int EntityQuadImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    const int status = TaggedSubsectionRead(filer, kQuadSubclassMarker, [this](const TypedValue& item) {
        // The code gives the corner directly: 12 is corner 2, while 39 gives 29 and 210 gives 200,
        // both outside the range.
        const int corner = item.code - kQuadCodeFirstCorner;
        if (corner >= 0 && corner < kQuadCornerCount) {
            // The corners lie in the plane of the elevation, which every corner carries as its z.
            corners_[corner] = Point2(item.value.point[0], item.value.point[1]);
            // Each corner overwrites the elevation, so the last one read decides it.
            elevation_ = item.value.point[2];
        }
        if (item.code == kGroupCodeThickness) thickness_ = item.value.real;
        if (item.code == kGroupCodeNormal) normal_ = TaggedVector(item);
    });
    // Runs after the section whatever its status, so it can still change the thickness read there.
    TaggedCapturedThickness(filer, &thickness_);
    return status;
}

// Without this override a variant object would report the base class's descriptor.
ClassDescriptor* EntityQuadVariantImpl::ClassDesc() const {
    return EntityQuadVariantImplClassDesc();
}

DbObjectImpl* EntityQuadImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityQuadImpl>(object);
}

DbObjectImpl* EntityQuadVariantImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityQuadVariantImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityQuadImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    EntityPlaneMap map;
    // The map is made from the old normal before any field changes, so a failure leaves the figure
    // as it was.
    if (const int status = EntityPlaneMapMake(matrix, normal_, &map); status != kStatusOk) return status;
    // The new elevation waits in a local because the loop maps every corner from the old one. If
    // the map took z 2 to 5, storing it at once would map the second corner from 5.
    double elevation = elevation_;
    for (Point2& corner : corners_) {
        const Point3 p = EntityPlaneMapPoint(map, Point3(corner.x, corner.y, elevation_));
        corner = Point2(p.x, p.y);
        elevation = p.z;
    }
    elevation_ = elevation;
    thickness_ *= map.extrusion;
    normal_ = map.normal;
    return kStatusOk;
}

}  // namespace drafter
