// The angular dimension between two lines (kind 2).
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Keeps and files the geometry of an angle between two lines: three line ends, a definition point
// that closes the second line, and a point on the arc. The four line points are full 3D values,
// while the arc point is stored as x and y with its z held as the base's elevation. Code that
// needs the whole arc point therefore builds it with PlanePoint, and the setter splits it again.
// Binary filing puts these fields after the base's; group-code filing sends the definition point
// through the base's main section and the rest through the kind's own subsection.
EntityDimAngularLinesImpl::EntityDimAngularLinesImpl(ApiObject* publicObject)
    : EntityDimensionImpl(publicObject) {}

ClassDescriptor* EntityDimAngularLinesImpl::ClassDesc() const {
    return EntityDimAngularLinesImplClassDesc();
}

// PlanePoint joins the stored x and y with the base's current elevation, so a change of elevation
// shows here even if the arc point itself was not set.
int EntityDimAngularLinesImpl::DimAngularLinesGetArcPoint(Point3* outPoint) {
    return GetField(PlanePoint(arcPoint_), outPoint);
}

// Setting (3, 4, 5) stores (3, 4) in arcPoint_ and 5 as the elevation, and the getter then answers
// (3, 4, 5). The members are assigned directly instead of through SetField, so AssertWriteWhole
// has to run before the first of them changes.
int EntityDimAngularLinesImpl::DimAngularLinesSetArcPoint(const Point3& point) {
    // The elevation is the base's: set it through the text-position pair's storage.
    AssertWriteWhole();
    arcPoint_ = Point2(point.x, point.y);
    SetElevationField(point.z);
    return kStatusOk;
}

int EntityDimAngularLinesImpl::DimAngularLinesGetLine1Start(Point3* outPoint) {
    return GetField(line1Start_, outPoint);
}

int EntityDimAngularLinesImpl::DimAngularLinesSetLine1Start(const Point3& point) {
    return SetField(&line1Start_, point);
}

int EntityDimAngularLinesImpl::DimAngularLinesGetLine1End(Point3* outPoint) {
    return GetField(line1End_, outPoint);
}

int EntityDimAngularLinesImpl::DimAngularLinesSetLine1End(const Point3& point) {
    return SetField(&line1End_, point);
}

int EntityDimAngularLinesImpl::DimAngularLinesGetLine2Start(Point3* outPoint) {
    return GetField(line2Start_, outPoint);
}

int EntityDimAngularLinesImpl::DimAngularLinesSetLine2Start(const Point3& point) {
    return SetField(&line2Start_, point);
}

int EntityDimAngularLinesImpl::DimAngularLinesGetDefPoint(Point3* outPoint) {
    return GetField(defPoint_, outPoint);
}

int EntityDimAngularLinesImpl::DimAngularLinesSetDefPoint(const Point3& point) {
    return SetField(&defPoint_, point);
}

int EntityDimAngularLinesImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    // The arc point is filed with two coordinates; its elevation is not among these fields. The
    // order here and in WriteBinary is the file layout, so change both together.
    filer->ReadPoint2(&arcPoint_);
    filer->ReadPoint3(&line1Start_);
    filer->ReadPoint3(&line1End_);
    filer->ReadPoint3(&line2Start_);
    filer->ReadPoint3(&defPoint_);
    return filer->Status();
}

int EntityDimAngularLinesImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    filer->WritePoint2(arcPoint_);
    filer->WritePoint3(line1Start_);
    filer->WritePoint3(line1End_);
    filer->WritePoint3(line2Start_);
    filer->WritePoint3(defPoint_);
    return filer->Status();
}

// The definition point travels in the base's main section, and the other four points follow the
// subclass marker as 13 to 16. Both 15 and 16 carry real data in this kind, so the variant filer
// adds just 40 and 50, both zero.
int EntityDimAngularLinesImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = DimWriteTaggedMain(filer, defPoint_, kDimKindAngularLines); status != kStatusOk) {
        return status;
    }
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kDimAngularLinesSubclassMarker);
    filer->WriteGroupPoint(kDimCodePoint13, line1Start_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint14, line1End_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint15, line2Start_.Data(), -1);
    // The stored pair is raised to the elevation before writing, so group 16 carries a complete
    // point.
    const Point3 arc = PlanePoint(arcPoint_);
    filer->WriteGroupPoint(kDimCodePoint16, arc.Data(), -1);
    if (filer->Variant()) {
        filer->WriteGroupReal(kDimCodeLeaderLength, 0.0, -1);
        filer->WriteGroupReal(kDimCodeRotation, 0.0, -1);
    }
    return filer->Status();
}

int EntityDimAngularLinesImpl::ReadGroupCodes(FilerStub* filer) {
    // The main section must be read first, as it stands first in the record and fills defPoint_.
    // If it fails, the other points are left as they were.
    if (const int status = DimReadTaggedMain(filer, &defPoint_, nullptr); status != kStatusOk) return status;
    return TaggedSubsectionRead(filer, kDimAngularLinesSubclassMarker, [this](const TypedValue& item) {
        switch (item.code) {
            case kDimCodePoint13:
                line1Start_ = TaggedPoint(item);
                break;
            case kDimCodePoint14:
                line1End_ = TaggedPoint(item);
                break;
            case kDimCodePoint15:
                line2Start_ = TaggedPoint(item);
                break;
            case kDimCodePoint16:
                // Its z is the elevation the text position carries.
                arcPoint_ = Point2(item.value.point[0], item.value.point[1]);
                break;
            // The zero 40 and 50 of a variant record end here, as does any other code this kind
            // has no field for. A point missing from the record keeps its previous value.
            default:
                break;
        }
    });
}

DbObjectImpl* EntityDimAngularLinesImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimAngularLinesImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimAngularLinesImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) {
    // The arc point is held in plane coordinates, so it goes through the plane map and not the
    // matrix. It is given its elevation for the mapping, and the mapped z is then dropped because
    // arcPoint_ has no room for it.
    const Point3 arc = EntityPlaneMapPoint(map, PlanePoint(arcPoint_));
    arcPoint_ = Point2(arc.x, arc.y);
    // The line points are plain 3D values and take the matrix itself. A point field added to this
    // kind must join this list, or it would stay behind when the dimension is moved.
    for (Point3* point : {&line1Start_, &line1End_, &line2Start_, &defPoint_}) Point3TransformBy(point, &matrix);
}

}  // namespace drafter
