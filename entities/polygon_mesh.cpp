// The polygon mesh.
#include "entities/polygon_mesh.h"

#include "entities/tagged_read.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "entities/vertex.h"
#include "foundation/status.h"

namespace drafter {

// Walks the sub-entities of a mesh on behalf of both mesh classes, and implements the polygon
// mesh, which keeps M and N counts, densities, flags and a surface type beside its vertex list.
// The walk follows linked objects while the list is not attached, and afterwards steps through
// ids, opening and closing each object around the visit. Extents use that walk, with their state
// passed through the context pointer. The counts are stored as given and not compared with the
// vertices in the list.
void MeshWalkSubEntities(EntityComplexImpl* owner, MeshSubEntityVisit visit, void* context) {
    EntityContainer* list = owner->EntityList();
    if (!list->Attached()) {
        for (ApiObject* object = list->PendingHead(); object;) {
            EntityImpl* sub = EntityImplOf(ObjectImpl(object));
            // Without an implementation there is no link to the next object, so the walk has to
            // end here.
            if (!sub) break;
            visit(sub, context);
            // Read after the visit, so a visitor must leave the current object and its link in
            // place.
            object = sub->LocalNext();
        }
        return;
    }
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 0)) {
        ApiObject* object = nullptr;
        // A sub-entity that does not open for reading is passed over, and the walk goes on with
        // the next id.
        if (polyline_detail::OpenVertex(owner, &object, id, kOpenForRead, 0) != kStatusOk || !object)
            continue;
        if (EntityImpl* sub = EntityImplOf(ObjectImpl(object))) visit(sub, context);
        // Closes the object even when it had no implementation to visit, because each successful
        // open needs its close. A visitor must therefore not keep the pointer beyond its call.
        ObjectClose(object);
    }
}

EntityPolyMeshImpl::EntityPolyMeshImpl(ApiObject* publicObject) : PolygonMeshImplInterface(publicObject) {}

ClassDescriptor* EntityPolyMeshImpl::ClassDesc() const {
    return EntityPolyMeshImplClassDesc();
}

int EntityPolyMeshImpl::MeshGetSurfaceType() {
    EntityCheckOpen(this);
    return surfaceType_;
}

void EntityPolyMeshImpl::MeshSetSurfaceType(int type) {
    AssertWriteWhole();
    surfaceType_ = static_cast<std::uint16_t>(type);
}

int EntityPolyMeshImpl::MeshGetMCount() {
    EntityCheckOpen(this);
    return mCount_;
}

void EntityPolyMeshImpl::MeshSetMCount(int count) {
    AssertWriteWhole();
    // Only the number changes: no vertex is added or removed. The same holds for the N count.
    mCount_ = static_cast<std::int16_t>(count);
}

int EntityPolyMeshImpl::MeshGetNCount() {
    EntityCheckOpen(this);
    return nCount_;
}

void EntityPolyMeshImpl::MeshSetNCount(int count) {
    AssertWriteWhole();
    nCount_ = static_cast<std::int16_t>(count);
}

int EntityPolyMeshImpl::MeshIsClosedM() {
    EntityCheckOpen(this);
    // Reduces the masked bit to 0 or 1, so callers do not depend on which bit holds the flag.
    return (polylineFlags_ & kMeshClosedM) != 0;
}

void EntityPolyMeshImpl::MeshSetClosedM(int closed) {
    AssertWriteWhole();
    // Touches one bit and keeps the others, because the N closure and whatever other flags were
    // filed share this word.
    polylineFlags_ =
        static_cast<std::uint16_t>(closed ? polylineFlags_ | kMeshClosedM : polylineFlags_ & ~kMeshClosedM);
}

int EntityPolyMeshImpl::MeshIsClosedN() {
    EntityCheckOpen(this);
    return (polylineFlags_ & kMeshClosedN) != 0;
}

void EntityPolyMeshImpl::MeshSetClosedN(int closed) {
    AssertWriteWhole();
    polylineFlags_ =
        static_cast<std::uint16_t>(closed ? polylineFlags_ | kMeshClosedN : polylineFlags_ & ~kMeshClosedN);
}

int EntityPolyMeshImpl::MeshAppendVertex(ObjectId* outId, ApiObject* vertex) {
    // The list and the database record the append; the mesh itself is not recorded.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // Set to null first, so the caller does not keep an old id if the append fails.
    if (outId) *outId = kNullObjectId;
    // No count follows the append, unlike in the polyface mesh: M and N change only through their
    // setters and through filing.
    return polyline_detail::AppendVertex(this, outId, vertex);
}

int EntityPolyMeshImpl::MeshAppendVertex(ApiObject* vertex) {
    return MeshAppendVertex(nullptr, vertex);
}

int EntityPolyMeshImpl::MeshOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased) {
    EntityCheckOpen(this);
    return polyline_detail::OpenVertex(this, outVertex, id, mode, openErased);
}

ApiDbObjectHolder* EntityPolyMeshImpl::MeshVertexIterator() {
    EntityCheckOpen(this);
    return SubEntityIteratorCreate(PublicObject());
}

int EntityPolyMeshImpl::PolygonMeshSetRowCount(int count) {
    // Rows are M and columns are N. Both interface setters forward to the mesh setters, which
    // assert the write and narrow the value, so either way in reaches the same field.
    MeshSetMCount(count);
    return kStatusOk;
}

int EntityPolyMeshImpl::PolygonMeshSetColumnCount(int count) {
    MeshSetNCount(count);
    return kStatusOk;
}

int EntityPolyMeshImpl::PolygonMeshSetRowDensity(int count) {
    AssertWriteWhole();
    // The densities have no mesh setter to forward to, so this method and the next assert the
    // write and store for themselves.
    mDensity_ = static_cast<std::int16_t>(count);
    return kStatusOk;
}

int EntityPolyMeshImpl::PolygonMeshSetColumnDensity(int count) {
    AssertWriteWhole();
    nDensity_ = static_cast<std::int16_t>(count);
    return kStatusOk;
}

namespace polygon_mesh_detail {

// Shares its name with the polyface mesh's walk state; the separate named namespaces keep the two
// types apart.
struct BoxWalk {
    Point3* box;
    bool first;
};

void GrowByVertex(EntityImpl* sub, void* context) {
    auto* walk = static_cast<BoxWalk*>(context);
    EntityVertexBaseImpl* vertex = EntityVertexOf(sub);
    // Sub-entities that are not vertices are left out, and first stays true until a real vertex
    // has been met.
    if (!vertex) return;
    Point3 p;
    vertex->VertexGetPosition(&p);
    // The first vertex becomes both corners, so nothing the caller left in the pair can leak into
    // the box. Vertices (1, 2, 0) and (4, 0, 3) give first the box (1, 2, 0) to (1, 2, 0), then
    // (1, 0, 0) to (4, 2, 3).
    if (walk->first) {
        walk->box[0] = p;
        walk->box[1] = p;
        walk->first = false;
    } else {
        EntityBoxGrow(p, walk->box);
    }
}

}  // namespace polygon_mesh_detail

// Built from vertex positions, not from the extents each sub-entity reports. Without a vertex
// outPair stays untouched and the answer is still 0.
int EntityPolyMeshImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    polygon_mesh_detail::BoxWalk walk{outPair, true};
    MeshWalkSubEntities(this, &polygon_mesh_detail::GrowByVertex, &walk);
    return kStatusOk;
}

int EntityPolyMeshImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    std::int16_t values[6] = {0, 0, 0, 0, 0, 0};
    for (std::int16_t& value : values) filer->ReadInt16(&value);
    // The six values are stored together or not at all, so a short read cannot mix new flags with
    // old counts. The list is read only after this, and its failure does not restore the fields.
    if (filer->Status() != kStatusOk) return filer->Status();
    polylineFlags_ = static_cast<std::uint16_t>(values[0]);
    surfaceType_ = static_cast<std::uint16_t>(values[1]);
    mCount_ = values[2];
    nCount_ = values[3];
    mDensity_ = values[4];
    nDensity_ = values[5];
    if (const int status = EntityContainerReadBinary(EntityList(), filer); status != kStatusOk) return status;
    polyline_detail::ReadSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyMeshImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    // Flags and surface type are unsigned fields filed as signed shorts. The bits are kept and
    // ReadBinary casts them back: 32768 goes out as -32768 and returns as 32768. The order of the
    // six values must match that reader.
    filer->WriteInt16(static_cast<std::int16_t>(polylineFlags_));
    filer->WriteInt16(static_cast<std::int16_t>(surfaceType_));
    filer->WriteInt16(mCount_);
    filer->WriteInt16(nCount_);
    filer->WriteInt16(mDensity_);
    filer->WriteInt16(nDensity_);
    if (const int status = EntityContainerWriteBinary(EntityList(), filer); status != kStatusOk)
        return status;
    polyline_detail::WriteSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyMeshImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kPolygonMeshSubclassMarker);
    filer->WriteGroupInt16(kGroupCodeEntitiesFollow, 1);
    const double origin[3] = {0.0, 0.0, 0.0};
    filer->WriteGroupPoint(kGroupCodePolylinePoint, origin, -1);
    filer->WriteGroupInt16(kGroupCodePolylineFlags, static_cast<std::int16_t>(polylineFlags_));
    if (variant) {
        filer->WriteGroupReal(kGroupCodePolylineStartWidth, 0.0, -1);
        filer->WriteGroupReal(kGroupCodePolylineEndWidth, 0.0, -1);
        filer->WriteGroupPoint(kGroupCodePolylineNormal, kEntityDefaultNormal.Data(), -1);
    }
    // The position in this array gives the group code, so the order is fixed: M, N, M density, N
    // density, surface type. Binary filing puts the surface type ahead of the counts instead.
    const std::int16_t values[5] = {mCount_, nCount_, mDensity_, nDensity_,
                                    static_cast<std::int16_t>(surfaceType_)};
    // With M 4, N 3, the rest 0 and variant 0, only the first two codes are written. The zeros can
    // be left out because ReadGroupCodes does not touch a field whose code does not occur.
    for (int i = 0; i < 5; ++i) {
        if (variant || values[i] != 0)
            filer->WriteGroupInt16(static_cast<std::int16_t>(kGroupCodeMeshFirstCount + i), values[i]);
    }
    return filer->Status();
}

int EntityPolyMeshImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // The surface type is unsigned and cannot be reached through these pointers, so its slot is
    // null. The index < 4 test below keeps that slot from being used, and the type is read by its
    // own code.
    std::int16_t* counts[5] = {&mCount_, &nCount_, &mDensity_, &nDensity_, nullptr};
    // Captures the local table by reference, so the callback is valid only during this call.
    return TaggedSubsectionRead(filer, kPolygonMeshSubclassMarker, [&](const TypedValue& item) {
        if (item.code == kGroupCodePolylineFlags) polylineFlags_ = static_cast<std::uint16_t>(item.value.int16);
        const int index = item.code - kGroupCodeMeshFirstCount;
        if (index >= 0 && index < 4) *counts[index] = item.value.int16;
        if (item.code == kGroupCodeMeshSurfaceType) surfaceType_ = static_cast<std::uint16_t>(item.value.int16);
    });
}

EntityPolyMeshImpl* EntityPolyMeshOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityPolyMeshImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityPolyMeshImplClassDesc()));
}

DbObjectImpl* EntityPolyMeshImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPolyMeshImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityPolyMeshImpl::TransformBy(const Matrix44& matrix) {
    // Counts, densities and flags do not depend on position, so only the sub-entities are given
    // the matrix, once the mesh is known to be open for writing.
    AssertWriteWhole();
    return EntitySubEntitiesTransformBy(this, EntityList(), matrix);
}

}  // namespace drafter
