// Public text, block-reference, vertex, mesh, dimension and body classes.
//
// Thin public entity classes over implementations of higher folders (entities/ and modelling/, through
// the factory's makers), built and forwarding as the curve classes do (api_curve.h): a registered
// constructor creates through the factory and binds; getters go through the factory's read accessor,
// setters and actions through its write accessor; out records are filled by the implementation and
// returned; ids pass by value; statuses pass unchanged. Classes that serve as bases also have a plain
// constructor (no implementation) for their derived classes. Each class answers the object model's
// descriptor slot of its implementation class.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"

namespace drafter {

// A public entity class: registered constructor, destructor and descriptor; with Plain, also a plain
// constructor for derived classes.
#define DRAFTER_API_ENTITY_CLASS(Cls, Base)                         \
    class Cls : public Base {                                       \
    public:                                                         \
        Cls();                                                      \
        ~Cls() override;                                            \
        ClassDescriptor* ClassDesc() const override;                \
                                                                    \
    protected:                                                      \
        explicit Cls(PlainTag tag) : Base(tag) {}                   \
    };                                                              \
    ClassDescriptor* Cls##ClassDesc();                              \
    template <>                                                     \
    struct ClassTraits<Cls> {                                       \
        static ClassDescriptor* Desc() { return Cls##ClassDesc(); } \
    };

DRAFTER_API_ENTITY_CLASS(ApiText, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiAttribute, ApiText)
DRAFTER_API_ENTITY_CLASS(ApiAttributeDef, ApiText)
DRAFTER_API_ENTITY_CLASS(ApiBlockReference, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiBlockRefArray, ApiBlockReference)
DRAFTER_API_ENTITY_CLASS(ApiVertex, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiVertex2d, ApiVertex)
DRAFTER_API_ENTITY_CLASS(ApiVertex3d, ApiVertex)
DRAFTER_API_ENTITY_CLASS(ApiPolygonMeshVertex, ApiVertex)
DRAFTER_API_ENTITY_CLASS(ApiPolyFaceMeshVertex, ApiVertex)
DRAFTER_API_ENTITY_CLASS(ApiPolyFaceRecord, ApiVertex)
DRAFTER_API_ENTITY_CLASS(ApiPolyFaceMesh, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiPolygonMesh, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiFace, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiQuadrangle, ApiEntity)
// Dimensions: the base and the seven kinds.
DRAFTER_API_ENTITY_CLASS(ApiDimension, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiDimRotated, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimAligned, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimAngularLines, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimDiameter, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimRadius, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimAngularPoints, ApiDimension)
DRAFTER_API_ENTITY_CLASS(ApiDimOrdinate, ApiDimension)
// Entity classes without operations of their own.
DRAFTER_API_ENTITY_CLASS(ApiPoint, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiShape, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiViewport, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiQuadrangleVariant, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiSequenceEnd, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiBlockBegin, ApiEntity)
DRAFTER_API_ENTITY_CLASS(ApiBlockEnd, ApiEntity)
// The kernel-backed body entity.
DRAFTER_API_ENTITY_CLASS(ApiBody, ApiEntity)

#undef DRAFTER_API_ENTITY_CLASS

// ---- ApiText -------------------------------------------------------------------------------------
Point3* ApiTextGetPosition(const ApiText* text, Point3* outPoint);
int ApiTextSetPosition(ApiText* text, const Point3& point);
int ApiTextSetNormal(ApiText* text, const Vector3& normal);
int ApiTextSetOblique(ApiText* text, double angle);
int ApiTextSetRotation(ApiText* text, double angle);
double ApiTextGetHeight(const ApiText* text);
int ApiTextSetHeight(ApiText* text, double height);
int ApiTextSetWidthFactor(ApiText* text, double factor);
// The text, owned by the implementation.
const char* ApiTextGetString(const ApiText* text);
int ApiTextSetString(ApiText* text, const char* string);
Point3* ApiTextGetSecondPoint(const ApiText* text, Point3* outPoint);
int ApiTextSetStyle(ApiText* text, ObjectId styleId);
int ApiTextSetHorizontalMode(ApiText* text, int mode);
int ApiTextSetVerticalMode(ApiText* text, int mode);
// Runs the spelling check over the text (through the write accessor: the text must be open for write).
int ApiTextCheckSpelling(ApiText* text);

// ---- ApiAttributeDef -----------------------------------------------------------------------------
int ApiAttributeDefQuery(const ApiAttributeDef* definition);

// ---- ApiBlockReference ---------------------------------------------------------------------------
ObjectId* ApiBlockReferenceGetBlockId(const ApiBlockReference* reference, ObjectId* outId);
Point3* ApiBlockReferenceGetPosition(const ApiBlockReference* reference, Point3* outPoint);
int ApiBlockReferenceSetPosition(ApiBlockReference* reference, const Point3& point);
double ApiBlockReferenceGetRotation(const ApiBlockReference* reference);
int ApiBlockReferenceSetRotation(ApiBlockReference* reference, double angle);
Vector3* ApiBlockReferenceGetNormal(const ApiBlockReference* reference, Vector3* outNormal);
int ApiBlockReferenceSetNormal(ApiBlockReference* reference, const Vector3& normal);

// ---- Vertices ------------------------------------------------------------------------------------
Point3* ApiVertexGetPosition(const ApiVertex* vertex, Point3* outPoint);
int ApiVertexSetPosition(ApiVertex* vertex, const Point3& point);
double ApiVertex2dGetBulge(const ApiVertex2d* vertex);
double ApiVertex2dGetTangent(const ApiVertex2d* vertex);
// The signed vertex number of a corner 0..3 (0 ends the face's corners) → status.
int ApiPolyFaceRecordGetVertexIndex(const ApiPolyFaceRecord* record, int corner, std::int16_t* outIndex);

// ---- Meshes, faces and quadrangles ---------------------------------------------------------------
int ApiPolygonMeshSetRowCount(ApiPolygonMesh* mesh, int count);
int ApiPolygonMeshSetColumnCount(ApiPolygonMesh* mesh, int count);
int ApiPolygonMeshSetRowDensity(ApiPolygonMesh* mesh, int count);
int ApiPolygonMeshSetColumnDensity(ApiPolygonMesh* mesh, int count);
int ApiFaceSetVertexAt(ApiFace* face, int corner, const Point3& point);
int ApiFaceSetEdgeFlag(ApiFace* face, int edge, int flag);
int ApiQuadrangleSetPointAt(ApiQuadrangle* quadrangle, int corner, const Point3& point);
int ApiQuadrangleSetNormal(ApiQuadrangle* quadrangle, const Vector3& normal);

// ---- ApiBody -------------------------------------------------------------------------------------
int ApiBodyQuery1(const ApiBody* body);
int ApiBodyQuery2(const ApiBody* body);
int ApiBodySetWord(ApiBody* body, std::uintptr_t word);
void* ApiBodyGetRecord(const ApiBody* body, void* outRecord, std::uintptr_t word);
int ApiBodyQueryWord(const ApiBody* body, std::uintptr_t word);
// Export and import through a temporary body that lives only for the call: its implementation writes
// the entities of the list to the file, or appends the entities read from it to the list (flag 1); the
// implementation's status is returned.
int ApiBodyWriteFile(const char* fileName, PtrArray* entities);
int ApiBodyReadFile(const char* fileName, PtrArray* entities);
inline int BodyFileWrite(const char* fileName, PtrArray* entities) {
    return ApiBodyWriteFile(fileName, entities);
}
inline int BodyFileRead(const char* fileName, PtrArray* entities) {
    return ApiBodyReadFile(fileName, entities);
}
// A new body entity; null when its implementation is not installed.
inline ApiBody* ApiBodyEntityCreate() {
    return ApiCreatedOrNull(new ApiBody());
}

}  // namespace drafter
