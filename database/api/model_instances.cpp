// Instances of the object model's concrete classes (see ModelClassInstanceMake in object_model.h).
#include <iterator>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"

namespace drafter {

namespace model_instances_detail {

// Gives each public class a maker of one common type, ApiObject* (*)(), so that constructors,
// whose address cannot be taken, can sit in a table. Cls must have a default constructor and
// convert to ApiObject*.
template <typename Cls>
ApiObject* NewModelPublic() {
    // ApiObject's operator new is noexcept, so when it yields null the constructor is skipped and
    // null comes back instead of an exception.
    return new Cls();
}

// One row of the look-up table: the slot class to match and the way to make its public object.
// Both are function pointers, which lets the table be constexpr: their addresses are known at
// compile time, while descriptors are fetched when a look-up runs.
struct ModelInstanceMaker {
    ClassDescriptor* (*desc)();
    ApiObject* (*make)();
};

// Every concrete slot class that has a public class. The entity classes get their implementation from the
// maker the entity layer installs in the object factory; the tables and records from the factory itself.
constexpr ModelInstanceMaker kModelInstanceMakers[] = {
    {EntityLineImplClassDesc, NewModelPublic<ApiLine>},
    {EntityCircleImplClassDesc, NewModelPublic<ApiCircle>},
    {EntityArcImplClassDesc, NewModelPublic<ApiArc>},
    {EntityPointImplClassDesc, NewModelPublic<ApiPoint>},
    {EntityTextImplClassDesc, NewModelPublic<ApiText>},
    {EntityAttributeImplClassDesc, NewModelPublic<ApiAttribute>},
    {EntityAttributeDefImplClassDesc, NewModelPublic<ApiAttributeDef>},
    {EntitySeqEndImplClassDesc, NewModelPublic<ApiSequenceEnd>},
    {EntityBlockBeginImplClassDesc, NewModelPublic<ApiBlockBegin>},
    {EntityBlockEndImplClassDesc, NewModelPublic<ApiBlockEnd>},
    {EntityBlockRefImplClassDesc, NewModelPublic<ApiBlockReference>},
    {EntityBlockRefArrayImplClassDesc, NewModelPublic<ApiBlockRefArray>},
    {EntityVertex2dImplClassDesc, NewModelPublic<ApiVertex2d>},
    {EntityVertex3dImplClassDesc, NewModelPublic<ApiVertex3d>},
    {EntityMeshVertexImplClassDesc, NewModelPublic<ApiPolygonMeshVertex>},
    {EntityFaceMeshVertexImplClassDesc, NewModelPublic<ApiPolyFaceMeshVertex>},
    {EntityPolyFaceRecordImplClassDesc, NewModelPublic<ApiPolyFaceRecord>},
    {EntityPolyline2dImplClassDesc, NewModelPublic<ApiPolyline2d>},
    {EntityPolyline3dImplClassDesc, NewModelPublic<ApiPolyline3d>},
    {EntityDimOrdinateImplClassDesc, NewModelPublic<ApiDimOrdinate>},
    {EntityDimRotatedImplClassDesc, NewModelPublic<ApiDimRotated>},
    {EntityDimAlignedImplClassDesc, NewModelPublic<ApiDimAligned>},
    {EntityDimAngularPointsImplClassDesc, NewModelPublic<ApiDimAngularPoints>},
    {EntityDimAngularLinesImplClassDesc, NewModelPublic<ApiDimAngularLines>},
    {EntityDimRadiusImplClassDesc, NewModelPublic<ApiDimRadius>},
    {EntityDimDiameterImplClassDesc, NewModelPublic<ApiDimDiameter>},
    {EntityFaceImplClassDesc, NewModelPublic<ApiFace>},
    {EntityPolyFaceMeshImplClassDesc, NewModelPublic<ApiPolyFaceMesh>},
    {EntityPolyMeshImplClassDesc, NewModelPublic<ApiPolygonMesh>},
    {EntityQuadVariantImplClassDesc, NewModelPublic<ApiQuadrangleVariant>},
    {EntityQuadImplClassDesc, NewModelPublic<ApiQuadrangle>},
    {EntityShapeImplClassDesc, NewModelPublic<ApiShape>},
    {EntityViewportImplClassDesc, NewModelPublic<ApiViewport>},
    {EntityFormattedTextImplClassDesc, NewModelPublic<ApiMText>},
    {EntityToleranceFrameImplClassDesc, NewModelPublic<ApiToleranceFrame>},
    {EntityMultilineImplClassDesc, NewModelPublic<ApiMultiline>},
    {EntityLeaderImplClassDesc, NewModelPublic<ApiLeader>},
    {EntityRayImplClassDesc, NewModelPublic<ApiRay>},
    {EntityConstructionLineImplClassDesc, NewModelPublic<ApiConstructionLine>},
    {EntityOleFrameImplClassDesc, NewModelPublic<ApiOleFrame>},
    {GroupObjectImplClassDesc, NewModelPublic<ApiGroup>},
    {FourthTableImplClassDesc, NewModelPublic<ApiFourthTable>},
    {ViewportNumberTableImplClassDesc, NewModelPublic<ApiViewportNumberTable>},
    {FourthRecordImplClassDesc, NewModelPublic<ApiFourthRecord>},
    {ViewRecordImplClassDesc, NewModelPublic<ApiViewRecord>},
    {UcsRecordImplClassDesc, NewModelPublic<ApiUcsRecord>},
    {ViewportNumberRecordImplClassDesc, NewModelPublic<ApiViewportNumberRecord>},
    // The model entities of the modelling bridge.
    {BodyClass35Desc, NewModelPublic<ApiEllipse>},
    {BodyClass36Desc, NewModelPublic<ApiSpline>},
    {BodyClass37Desc, NewModelPublic<ApiRegion>},
    {BodyClass38Desc, NewModelPublic<ApiSolid>},
    {BodyClass39Desc, NewModelPublic<ApiBody>},
};

}  // namespace model_instances_detail

// Makes a new public object for a slot descriptor by searching the maker table from the top. The
// caller takes over the object. Null means one of three things: desc was null, no row matches it,
// or the object came out without an implementation. An object factory has to be installed first,
// since constructors such as ApiFourthTable's go through CreateAndBind, which reports a fatal
// error without one.
ObjectBase* ModelClassInstanceMake(const ClassDescriptor* desc) {
    using model_instances_detail::kModelInstanceMakers;
    if (!desc) return nullptr;
    for (const auto& maker : kModelInstanceMakers) {
        // Descriptors are compared by address, so this is an exact match: a class derived from a
        // listed one does not find its base's row. For ApiFourthTable the row's descriptor is also
        // what the public class's own ClassDesc returns.
        if (maker.desc() != desc) continue;
        // Construction asks the factory for the implementation and binds it, so the check below
        // can tell at once whether that worked.
        ApiObject* object = maker.make();
        // A class whose implementation maker is not installed gives an object without implementation.
        if (object && !ObjectImpl(object)) {
            // The implementation pointer is null here, so ApiObjectDestroy, run from the
            // destructor, has nothing to delete and just the public object goes.
            delete object;
            return nullptr;
        }
        // The first matching row decides; later rows are not tried.
        return object;
    }
    return nullptr;
}

}  // namespace drafter
