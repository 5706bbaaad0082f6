// Public text, block-reference, vertex, mesh, dimension and body classes.
#include "database/api/api_entity_classes.h"

#include "database/core/object_model.h"
#include "foundation/status.h"

namespace drafter {

// Each entry ties a public class to the class it extends, its k-constant and the descriptor of its
// implementation class. The functions further down then reach that implementation through an
// interface shared by a family of classes: ApiImplRead for a const wrapper, ApiImplWrite for a
// mutable one. Classes that extend another class in this list come after it, as ApiAttribute
// follows ApiText. The functions keep no state of their own and do not test their arguments, so
// limits and error results come from the implementation.
DRAFTER_API_WRAPPER_DEFINE(ApiText, ApiEntity, kText, EntityTextImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiAttribute, ApiText, kAttribute, EntityAttributeImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiAttributeDef, ApiText, kAttributeDef, EntityAttributeDefImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiBlockReference, ApiEntity, kBlockReference, EntityBlockRefImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiBlockRefArray, ApiBlockReference, kBlockRefArray,
                          EntityBlockRefArrayImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiVertex, ApiEntity, kVertex, EntityVertexBaseImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiVertex2d, ApiVertex, kVertex2d, EntityVertex2dImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiVertex3d, ApiVertex, kVertex3d, EntityVertex3dImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPolygonMeshVertex, ApiVertex, kPolygonMeshVertex,
                          EntityMeshVertexImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPolyFaceMeshVertex, ApiVertex, kPolyFaceMeshVertex,
                          EntityFaceMeshVertexImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPolyFaceRecord, ApiVertex, kPolyFaceRecord, EntityPolyFaceRecordImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPolyFaceMesh, ApiEntity, kPolyFaceMesh, EntityPolyFaceMeshImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPolygonMesh, ApiEntity, kPolygonMesh, EntityPolyMeshImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiFace, ApiEntity, kFace, EntityFaceImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiQuadrangle, ApiEntity, kQuadrangle, EntityQuadImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimension, ApiEntity, kDimension, EntityDimensionImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimRotated, ApiDimension, kDimRotated, EntityDimRotatedImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimAligned, ApiDimension, kDimAligned, EntityDimAlignedImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimAngularLines, ApiDimension, kDimAngularLines,
                          EntityDimAngularLinesImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimDiameter, ApiDimension, kDimDiameter, EntityDimDiameterImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimRadius, ApiDimension, kDimRadius, EntityDimRadiusImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimAngularPoints, ApiDimension, kDimAngularPoints,
                          EntityDimAngularPointsImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiDimOrdinate, ApiDimension, kDimOrdinate, EntityDimOrdinateImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiPoint, ApiEntity, kPoint, EntityPointImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiShape, ApiEntity, kShape, EntityShapeImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiViewport, ApiEntity, kViewport, EntityViewportImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiQuadrangleVariant, ApiEntity, kQuadrangleVariant,
                          EntityQuadVariantImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiSequenceEnd, ApiEntity, kSequenceEnd, EntitySeqEndImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiBlockBegin, ApiEntity, kBlockBegin, EntityBlockBeginImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiBlockEnd, ApiEntity, kBlockEnd, EntityBlockEndImplClassDesc())
DRAFTER_API_WRAPPER_DEFINE(ApiBody, ApiEntity, kBody, BodyClass39Desc())

// ---- ApiText -------------------------------------------------------------------------------------

Point3* ApiTextGetPosition(const ApiText* text, Point3* outPoint) {
    // The point is written through outPoint, which must refer to real storage because it is not
    // tested here. The same pointer is returned so that the call can be used inside a larger
    // expression; it is not a status.
    ApiImplRead<TextImplInterface>(text)->TextGetPosition(outPoint);
    return outPoint;
}
int ApiTextSetPosition(ApiText* text, const Point3& point) {
    // The int from the implementation goes back unchanged, so a caller sees a refused change only
    // through this result.
    return ApiImplWrite<TextImplInterface>(text)->TextSetPosition(point);
}
int ApiTextSetNormal(ApiText* text, const Vector3& normal) {
    return ApiImplWrite<TextImplInterface>(text)->TextSetNormal(normal);
}
int ApiTextSetOblique(ApiText* text, double angle) {
    // The angle is handed on without conversion or wrapping: 7.0 arrives as 7.0, not reduced to a
    // single turn.
    return ApiImplWrite<TextImplInterface>(text)->TextSetOblique(angle);
}
int ApiTextSetRotation(ApiText* text, double angle) {
    return ApiImplWrite<TextImplInterface>(text)->TextSetRotation(angle);
}
double ApiTextGetHeight(const ApiText* text) {
    // The height itself is the return value, which leaves no separate channel for an error.
    return ApiImplRead<TextImplInterface>(text)->TextGetHeight();
}
int ApiTextSetHeight(ApiText* text, double height) {
    // Zero and negative heights are not filtered at this level; they reach the implementation as
    // given.
    return ApiImplWrite<TextImplInterface>(text)->TextSetHeight(height);
}
int ApiTextSetWidthFactor(ApiText* text, double factor) {
    return ApiImplWrite<TextImplInterface>(text)->TextSetWidthFactor(factor);
}
const char* ApiTextGetString(const ApiText* text) {
    // No copy is made here: the caller receives the very pointer the implementation answers, so
    // its lifetime is governed there and the caller must not free it on the strength of this call.
    return ApiImplRead<TextImplInterface>(text)->TextGetString();
}
int ApiTextSetString(ApiText* text, const char* string) {
    return ApiImplWrite<TextImplInterface>(text)->TextSetString(string);
}
Point3* ApiTextGetSecondPoint(const ApiText* text, Point3* outPoint) {
    // Works as the position getter does, with the caller's own pointer coming back.
    ApiImplRead<TextImplInterface>(text)->TextGetSecondPoint(outPoint);
    return outPoint;
}
int ApiTextSetStyle(ApiText* text, ObjectId styleId) {
    const ObjectId id = styleId;
    // The style is named by id rather than by an open object, so this call does not open or check
    // the style itself.
    return ApiImplWrite<TextImplInterface>(text)->TextSetStyle(id);
}
int ApiTextSetHorizontalMode(ApiText* text, int mode) {
    // The mode travels as a plain int, with no mapping or range test, so the caller must use the
    // implementation's own numbering.
    return ApiImplWrite<TextImplInterface>(text)->TextSetHorizontalMode(mode);
}
int ApiTextSetVerticalMode(ApiText* text, int mode) {
    return ApiImplWrite<TextImplInterface>(text)->TextSetVerticalMode(mode);
}
int ApiTextCheckSpelling(ApiText* text) {
    // This takes the write path although no new value is passed, so it needs a mutable text
    // object.
    return ApiImplWrite<TextImplInterface>(text)->TextCheckSpelling();
}
int ApiAttributeDefQuery(const ApiAttributeDef* definition) {
    // Attribute definitions extend ApiText and are served by the same text interface, which is why
    // this query is found there and not on an interface of its own.
    return ApiImplRead<TextImplInterface>(definition)->AttributeDefQuery();
}

// ---- ApiBlockReference ---------------------------------------------------------------------------

ObjectId* ApiBlockReferenceGetBlockId(const ApiBlockReference* reference, ObjectId* outId) {
    // The id is delivered through outId, which must not be null if the implementation writes to
    // it; the returned pointer is outId again.
    ApiImplRead<BlockRefImplInterface>(reference)->BlockRefGetBlockId(outId);
    return outId;
}
Point3* ApiBlockReferenceGetPosition(const ApiBlockReference* reference, Point3* outPoint) {
    ApiImplRead<BlockRefImplInterface>(reference)->BlockRefGetPosition(outPoint);
    return outPoint;
}
int ApiBlockReferenceSetPosition(ApiBlockReference* reference, const Point3& point) {
    // Position, rotation and normal are set by separate calls, each with its own result, so a
    // caller changing several must check each one.
    return ApiImplWrite<BlockRefImplInterface>(reference)->BlockRefSetPosition(point);
}
double ApiBlockReferenceGetRotation(const ApiBlockReference* reference) {
    return ApiImplRead<BlockRefImplInterface>(reference)->BlockRefGetRotation();
}
int ApiBlockReferenceSetRotation(ApiBlockReference* reference, double angle) {
    return ApiImplWrite<BlockRefImplInterface>(reference)->BlockRefSetRotation(angle);
}
Vector3* ApiBlockReferenceGetNormal(const ApiBlockReference* reference, Vector3* outNormal) {
    ApiImplRead<BlockRefImplInterface>(reference)->BlockRefGetNormal(outNormal);
    return outNormal;
}
int ApiBlockReferenceSetNormal(ApiBlockReference* reference, const Vector3& normal) {
    return ApiImplWrite<BlockRefImplInterface>(reference)->BlockRefSetNormal(normal);
}

// ---- Vertices ------------------------------------------------------------------------------------

Point3* ApiVertexGetPosition(const ApiVertex* vertex, Point3* outPoint) {
    // One vertex interface serves the base vertex, the 2d vertex and the polyface record, so a new
    // vertex operation belongs on that interface.
    ApiImplRead<VertexImplInterface>(vertex)->VertexGetPosition(outPoint);
    return outPoint;
}
int ApiVertexSetPosition(ApiVertex* vertex, const Point3& point) {
    return ApiImplWrite<VertexImplInterface>(vertex)->VertexSetPosition(point);
}
double ApiVertex2dGetBulge(const ApiVertex2d* vertex) {
    // The Vertex2d calls sit on the shared interface, and it is the ApiVertex2d parameter type
    // that keeps other vertex classes from being passed in.
    return ApiImplRead<VertexImplInterface>(vertex)->Vertex2dGetBulge();
}
double ApiVertex2dGetTangent(const ApiVertex2d* vertex) {
    return ApiImplRead<VertexImplInterface>(vertex)->Vertex2dGetTangent();
}
int ApiPolyFaceRecordGetVertexIndex(const ApiPolyFaceRecord* record, int corner, std::int16_t* outIndex) {
    // The index comes back through outIndex and the int result separately, so the two must not be
    // confused. The index is a signed 16-bit value, with a range of -32768 to 32767, and corner is
    // passed on without a bounds test.
    return ApiImplRead<VertexImplInterface>(record)->FaceRecordGetVertexIndex(corner, outIndex);
}

// ---- Meshes, faces and quadrangles ---------------------------------------------------------------

int ApiPolygonMeshSetRowCount(ApiPolygonMesh* mesh, int count) {
    // The count is forwarded as given and is not compared with the vertices the mesh holds.
    return ApiImplWrite<PolygonMeshImplInterface>(mesh)->PolygonMeshSetRowCount(count);
}
int ApiPolygonMeshSetColumnCount(ApiPolygonMesh* mesh, int count) {
    return ApiImplWrite<PolygonMeshImplInterface>(mesh)->PolygonMeshSetColumnCount(count);
}
int ApiPolygonMeshSetRowDensity(ApiPolygonMesh* mesh, int count) {
    // Density has its own setter apart from the row count, so changing one here does not issue a
    // call for the other.
    return ApiImplWrite<PolygonMeshImplInterface>(mesh)->PolygonMeshSetRowDensity(count);
}
int ApiPolygonMeshSetColumnDensity(ApiPolygonMesh* mesh, int count) {
    return ApiImplWrite<PolygonMeshImplInterface>(mesh)->PolygonMeshSetColumnDensity(count);
}
int ApiFaceSetVertexAt(ApiFace* face, int corner, const Point3& point) {
    // The corner number is neither tested nor shifted: corner 2 reaches the implementation as 2.
    return ApiImplWrite<FaceImplInterface>(face)->FaceSetVertexAt(corner, point);
}
int ApiFaceSetEdgeFlag(ApiFace* face, int edge, int flag) {
    return ApiImplWrite<FaceImplInterface>(face)->FaceSetEdgeFlag(edge, flag);
}
int ApiQuadrangleSetPointAt(ApiQuadrangle* quadrangle, int corner, const Point3& point) {
    // Quadrangles have an interface separate from that of faces, so a change to one family's
    // corner handling does not carry over to the other through this layer.
    return ApiImplWrite<QuadrangleImplInterface>(quadrangle)->QuadrangleSetPointAt(corner, point);
}
int ApiQuadrangleSetNormal(ApiQuadrangle* quadrangle, const Vector3& normal) {
    return ApiImplWrite<QuadrangleImplInterface>(quadrangle)->QuadrangleSetNormal(normal);
}

// ---- ApiBody -------------------------------------------------------------------------------------

int ApiBodyQuery1(const ApiBody* body) {
    return ApiImplRead<BodyImplInterface>(body)->BodyQuery1();
}
int ApiBodyQuery2(const ApiBody* body) {
    return ApiImplRead<BodyImplInterface>(body)->BodyQuery2();
}
int ApiBodySetWord(ApiBody* body, std::uintptr_t word) {
    // The word is wide enough to hold a pointer, and it is passed on as a bare value; nothing here
    // reads or frees what it might refer to.
    return ApiImplWrite<BodyImplInterface>(body)->BodySetWord(word);
}
void* ApiBodyGetRecord(const ApiBody* body, void* outRecord, std::uintptr_t word) {
    // The buffer is untyped and no size goes with it, so the caller must supply room for
    // everything BodyGetRecord writes.
    ApiImplRead<BodyImplInterface>(body)->BodyGetRecord(outRecord, word);
    return outRecord;
}
int ApiBodyQueryWord(const ApiBody* body, std::uintptr_t word) {
    return ApiImplRead<BodyImplInterface>(body)->BodyQueryWord(word);
}
int ApiBodyWriteFile(const char* fileName, PtrArray* entities) {
    // The temporary body's implementation is made with it and deleted with it.
    ApiBody body;
    // The call finishes and its int is taken before body is destroyed, so the implementation stays
    // alive for the whole write. The entities to work on come from the caller's array, not from
    // this empty body.
    return ApiImplWrite<BodyImplInterface>(&body)->BodyWriteFile(fileName, 1, entities);
}
int ApiBodyReadFile(const char* fileName, PtrArray* entities) {
    ApiBody body;
    // Apart from the int, the entities array is the argument through which a read can hand results
    // back, because the temporary body is gone once this returns.
    return ApiImplWrite<BodyImplInterface>(&body)->BodyReadFile(fileName, 1, entities);
}

}  // namespace drafter
