// The polyface mesh.
#include "entities/polyface_mesh.h"

#include <cstdlib>

#include "entities/tagged_read.h"
#include "database/api/api_entity_classes.h"
#include "database/entity/entity_container.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_services.h"
#include "entities/face.h"
#include "entities/geometry_helpers.h"
#include "entities/point.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/vertex.h"
#include "foundation/status.h"

namespace drafter {

// Keeps a vertex count and a face count beside one ordered list of sub-entities, in which vertices
// come before the face records that index them. The checked appends test the order or the corner
// indices, hand the object to the shared polyline append and then move a count. AppendSubEntity
// adds by id and only raises a count that its own tallies have passed. Extents and transforms come
// from the sub-entities, because the mesh stores no coordinates. Binary filing puts the counts
// ahead of the list and the sequence end after it, and reader and writer must keep that order.
EntityPolyFaceMeshImpl::EntityPolyFaceMeshImpl(ApiObject* publicObject) : EntityComplexImpl(publicObject) {}

ClassDescriptor* EntityPolyFaceMeshImpl::ClassDesc() const {
    return EntityPolyFaceMeshImplClassDesc();
}

int EntityPolyFaceMeshImpl::PolyFaceGetVertexCount() {
    EntityCheckOpen(this);
    return vertexCount_;
}

int EntityPolyFaceMeshImpl::PolyFaceGetFaceCount() {
    EntityCheckOpen(this);
    return faceCount_;
}

int EntityPolyFaceMeshImpl::PolyFaceAppendVertex(ObjectId* outId, ApiObject* vertex) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // Cleared ahead of the refusals below, so a refused append leaves a null id in the caller's
    // variable and not an old one.
    if (outId) *outId = kNullObjectId;
    // Tests the count and not the list. The count is also set by filing, so a mesh read with a
    // face count above 0 refuses vertices here too.
    if (faceCount_ > 0) return kPolyFaceVertexAfterFaces;
    const int status = polyline_detail::AppendVertex(this, outId, vertex);
    if (status == kStatusOk) ++vertexCount_;
    return status;
}

// The counts act as a floor while the list fills. With vertexCount_ read as 8, the first eight
// vertices only move appendedVertices_ from 0 to 8; a ninth makes it 9, which is above 8, and
// vertexCount_ becomes 9. In a mesh that starts with counts of 0, each vertex or face record added
// here raises its count at once.
int EntityPolyFaceMeshImpl::AppendSubEntity(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    ApiObject* entity = nullptr;
    // An id that gives no object cannot be classed as vertex or face. It still goes to the base
    // append, but no tally or count changes.
    if (!node || ObjectLoad(node, &entity) != kStatusOk || !entity)
        return EntityComplexImpl::AppendSubEntity(id);
    const ClassDescriptor* desc = ObjectImpl(entity)->ClassDesc();
    // The descriptors are compared for identity, so a sub-entity of another class is appended
    // without being counted.
    const bool face = desc == EntityPolyFaceRecordImplClassDesc();
    const bool vertex = desc == EntityFaceMeshVertexImplClassDesc();
    // Looks ahead with + 1 and leaves the tallies alone, because the append may still fail. The
    // writer notice must come before a count changes, and it is sent only when one is about to.
    const bool raises = (face && appendedFaces_ + 1 > faceCount_) || (vertex && appendedVertices_ + 1 > vertexCount_);
    if (raises) DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    const int status = EntityComplexImpl::AppendSubEntity(id);
    if (status != kStatusOk) return status;
    // The increment stands to the right of the class test, so only a face record moves this tally,
    // and only after the base append succeeded. The tally advances even when the count is already
    // high enough.
    if (face && ++appendedFaces_ > faceCount_) faceCount_ = static_cast<std::int16_t>(appendedFaces_);
    if (vertex && ++appendedVertices_ > vertexCount_) vertexCount_ = static_cast<std::int16_t>(appendedVertices_);
    return status;
}

int EntityPolyFaceMeshImpl::PolyFaceAppendVertex(ApiObject* vertex) {
    return PolyFaceAppendVertex(nullptr, vertex);
}

int EntityPolyFaceMeshImpl::PolyFaceAppendFace(ObjectId* outId, ApiObject* faceRecord) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (outId) *outId = kNullObjectId;
    // A null record skips the class and index checks and goes to the append as it is.
    if (faceRecord) {
        // Only a face record may be read as one (a vertex would be counted as a face).
        if (faceRecord->ClassDesc() != EntityPolyFaceRecordImplClassDesc()) return kStatusEntityRefused;
        auto* record = static_cast<ApiPolyFaceRecord*>(faceRecord);
        // The sign of an index only carries edge visibility, so its magnitude is compared. With
        // vertexCount_ 4, the corners 1, -2, 5, 0 are refused at corner 2 because 5 is above 4.
        // The corners 1, 2, 3, 0 pass as a triangle, and whatever stands after the first 0 is not
        // looked at.
        for (int corner = 0; corner < kFaceRecordCornerCount; ++corner) {
            // Preset to 0, so a getter that stores nothing ends the loop just as an unused corner
            // does.
            std::int16_t index = 0;
            ApiPolyFaceRecordGetVertexIndex(record, corner, &index);
            if (std::abs(index) > vertexCount_) return kPolyFaceIndexBeyondVertices;
            if (index == 0) break;
        }
    }
    // Face records share the list and the append of the vertices; only the count that follows
    // tells them apart.
    const int status = polyline_detail::AppendVertex(this, outId, faceRecord);
    if (status == kStatusOk) ++faceCount_;
    return status;
}

int EntityPolyFaceMeshImpl::PolyFaceAppendFace(ApiObject* faceRecord) {
    return PolyFaceAppendFace(nullptr, faceRecord);
}

int EntityPolyFaceMeshImpl::PolyFaceOpenVertex(ApiObject** outObject, ObjectId id, int mode, int openErased) {
    return polyline_detail::OpenVertex(this, outObject, id, mode, openErased);
}

int EntityPolyFaceMeshImpl::PolyFaceOpenFace(ApiObject** outObject, ObjectId id, int mode, int openErased) {
    // Goes through the virtual vertex open, so an override of PolyFaceOpenVertex changes how faces
    // open as well.
    return PolyFaceOpenVertex(outObject, id, mode, openErased);
}

ApiDbObjectHolder* EntityPolyFaceMeshImpl::PolyFaceIterator() {
    EntityCheckOpen(this);
    return SubEntityIteratorCreate(PublicObject());
}

namespace polyface_mesh_detail {

// State handed through the walk's untyped context: the caller's pair of corner points, and whether
// a sub-entity is still to be visited for the first time.
struct BoxWalk {
    Point3* box;
    bool first;
};

void GrowBySubEntity(EntityImpl* sub, void* context) {
    auto* walk = static_cast<BoxWalk*>(context);
    if (walk->first) {
        // The first one writes straight into the box, whatever it answers.
        sub->GetExtents(walk->box);
        walk->first = false;
        return;
    }
    // Later sub-entities measure into an emptied pair of their own, so one that answers a failure,
    // as face records do, cannot disturb the box gathered so far.
    Point3 scratch[2];
    EntityBoxSetEmpty(scratch);
    if (sub->GetExtents(scratch) == kStatusOk) {
        EntityBoxUnion(scratch[0].x, scratch[0].y, scratch[0].z, scratch[1].x, scratch[1].y, scratch[1].z,
                       walk->box);
    }
}

}  // namespace polyface_mesh_detail

// For a mesh without sub-entities the visitor does not run: outPair keeps what the caller put
// there, and the answer is still 0.
int EntityPolyFaceMeshImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    polyface_mesh_detail::BoxWalk walk{outPair, true};
    MeshWalkSubEntities(this, &polyface_mesh_detail::GrowBySubEntity, &walk);
    return kStatusOk;
}

int EntityPolyFaceMeshImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    std::int16_t vertexCount = 0;
    std::int16_t faceCount = 0;
    filer->ReadInt16(&vertexCount);
    filer->ReadInt16(&faceCount);
    // The counts sit in locals until the filer reports success, so a failed read leaves both
    // fields as they were. A failure in the list further down comes after they have been replaced.
    if (filer->Status() != kStatusOk) return filer->Status();
    vertexCount_ = vertexCount;
    faceCount_ = faceCount;
    if (const int status = EntityContainerReadBinary(EntityList(), filer); status != kStatusOk) return status;
    polyline_detail::ReadSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyFaceMeshImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteInt16(vertexCount_);
    filer->WriteInt16(faceCount_);
    if (const int status = EntityContainerWriteBinary(EntityList(), filer); status != kStatusOk)
        return status;
    polyline_detail::WriteSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyFaceMeshImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kPolyFaceMeshSubclassMarker);
    filer->WriteGroupInt16(kGroupCodeEntitiesFollow, 1);
    // The mesh has no position field, so the point group is written as the origin. The flags below
    // are likewise a constant, which is why ReadGroupCodes picks up neither.
    const double origin[3] = {0.0, 0.0, 0.0};
    filer->WriteGroupPoint(kGroupCodePolylinePoint, origin, -1);
    filer->WriteGroupInt16(kGroupCodePolylineFlags, static_cast<std::int16_t>(kPolylinePolyFaceMesh));
    if (variant) {
        filer->WriteGroupReal(kGroupCodePolylineStartWidth, 0.0, -1);
        filer->WriteGroupReal(kGroupCodePolylineEndWidth, 0.0, -1);
        filer->WriteGroupPoint(kGroupCodePolylineNormal, kEntityDefaultNormal.Data(), -1);
    }
    // A count of 0 can be left out because a new mesh starts at 0 and the reader leaves a field
    // alone when its code does not occur. With 8 vertices, no faces and variant 0, only the vertex
    // count is written.
    if (variant || vertexCount_ != 0) filer->WriteGroupInt16(kGroupCodeMeshFirstCount, vertexCount_);
    if (variant || faceCount_ != 0)
        filer->WriteGroupInt16(static_cast<std::int16_t>(kGroupCodeMeshFirstCount + 1), faceCount_);
    // The polygon mesh files its densities and surface type under these codes. A polyface mesh has
    // none of them, so they are filled with 0.
    if (variant) {
        for (std::int16_t code = kGroupCodeMeshFirstCount + 2; code <= kGroupCodeMeshSurfaceType; ++code)
            filer->WriteGroupInt16(code, 0);
    }
    return filer->Status();
}

int EntityPolyFaceMeshImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // Takes only the two counts and ignores other codes. They become the floor that
    // AppendSubEntity respects when sub-entities are added by id later.
    return TaggedSubsectionRead(filer, kPolyFaceMeshSubclassMarker, [this](const TypedValue& item) {
        if (item.code == kGroupCodeMeshFirstCount) vertexCount_ = item.value.int16;
        if (item.code == kGroupCodeMeshFirstCount + 1) faceCount_ = item.value.int16;
    });
}

EntityPolyFaceMeshImpl* EntityPolyFaceMeshOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityPolyFaceMeshImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityPolyFaceMeshImplClassDesc()));
}

DbObjectImpl* EntityPolyFaceMeshImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPolyFaceMeshImpl>(object);
}

// Ties five public classes to the functions that make their implementations. Each maker takes the
// public object and returns a DbObjectImpl pointer; a further class registered here needs a maker
// of the same form.
void MeshMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kPolygonMesh, &EntityPolyMeshImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolyFaceMesh, &EntityPolyFaceMeshImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolyFaceRecord, &EntityPolyFaceRecordImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPoint, &EntityPointImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kFace, &EntityFaceImplCreate);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityPolyFaceMeshImpl::TransformBy(const Matrix44& matrix) {
    // Asserted on the mesh before a vertex moves. Face records in the list answer 0 without
    // changing, so they do not stop the pass.
    AssertWriteWhole();
    return EntitySubEntitiesTransformBy(this, EntityList(), matrix);
}

}  // namespace drafter
