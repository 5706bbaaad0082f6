// The legacy type-code mapping.
#include "database/entity_complex.h"

#include "database/object_model.h"

namespace drafter {

namespace entity_complex_detail {
// Null until a hook is installed, and ClassDescForTypeCode answers null for as long as it is.
LegacyTypeFieldsHook g_legacyTypeFields = nullptr;
}  // namespace entity_complex_detail

// Depends on nothing but the fields passed in, so a caller can ask about a record that is not the
// current one. Only the four named codes look beyond typeCode.
ClassDescriptor* ClassDescForTypeCodeOf(const LegacyTypeFields& fields) {
    switch (fields.typeCode) {
        case 1:
            return EntityLineImplClassDesc();
        case 2:
            return EntityPointImplClassDesc();
        case 3:
            return EntityCircleImplClassDesc();
        case 4:
            return EntityShapeImplClassDesc();
        case 7:
            return EntityTextImplClassDesc();
        case 8:
            return EntityArcImplClassDesc();
        case 9:
            return EntityQuadImplClassDesc();
        case 11:
            return EntityQuadVariantImplClassDesc();
        case 12:
            return EntityBlockBeginImplClassDesc();
        case 13:
            return EntityBlockEndImplClassDesc();
        case kTypeCodeBlockRef:
            // One positive count is enough: 3 columns and 0 rows make an array. With both counts
            // at zero or below it is a plain reference.
            if (fields.columns > 0 || fields.rows > 0) return EntityBlockRefArrayImplClassDesc();
            return EntityBlockRefImplClassDesc();
        case 15:
            return EntityAttributeDefImplClassDesc();
        case 16:
            return EntityAttributeImplClassDesc();
        case 17:
            return EntitySeqEndImplClassDesc();
        case kTypeCodePolyline:
            // The first matching flag wins, so the order matters: flags 0x50 hold both the 0x40
            // and the 0x10 bit and give the poly-face class.
            if (fields.polylineFlags & kPolylineFlagPolyFace) return EntityPolyFaceMeshImplClassDesc();
            if (fields.polylineFlags & kPolylineFlagMesh) return EntityPolyMeshImplClassDesc();
            if (fields.polylineFlags & kPolylineFlag3d) return EntityPolyline3dImplClassDesc();
            return EntityPolyline2dImplClassDesc();
        case kTypeCodeVertex:
            // Both bits together mean a class of their own, so this test has to come first. Vertex
            // flags 0xC0 would otherwise match the face-record test below.
            if ((fields.vertexFlags & kVertexFlagFaceRecord) && (fields.vertexFlags & kVertexFlagMesh))
                return EntityFaceMeshVertexImplClassDesc();
            if (fields.vertexFlags & kVertexFlagFaceRecord) return EntityPolyFaceRecordImplClassDesc();
            if (fields.vertexFlags & kVertexFlagMesh) return EntityMeshVertexImplClassDesc();
            if (fields.vertexFlags & kVertexFlag3d) return EntityVertex3dImplClassDesc();
            return EntityVertex2dImplClassDesc();
        case 22:
            return EntityFaceImplClassDesc();
        case kTypeCodeDimension:
            // The mask drops the option bits but keeps the high byte: 0x26 becomes 6, an ordinate
            // dimension, while 0x0106 stays as it is and falls to the default.
            switch (fields.dimensionKind & kDimensionKindMask) {
                case 0:
                    return EntityDimRotatedImplClassDesc();
                case 1:
                    return EntityDimAlignedImplClassDesc();
                case 2:
                    return EntityDimAngularLinesImplClassDesc();
                case 3:
                    return EntityDimDiameterImplClassDesc();
                case 4:
                    return EntityDimRadiusImplClassDesc();
                case 5:
                    return EntityDimAngularPointsImplClassDesc();
                case 6:
                    return EntityDimOrdinateImplClassDesc();
                default:
                    return nullptr;
            }
        case 24:
            return EntityViewportImplClassDesc();
        default:
            return nullptr;
    }
}

// Passing null uninstalls the hook. Keep the returned one to put it back later.
LegacyTypeFieldsHook LegacyTypeFieldsHookSet(LegacyTypeFieldsHook hook) {
    LegacyTypeFieldsHook previous = entity_complex_detail::g_legacyTypeFields;
    entity_complex_detail::g_legacyTypeFields = hook;
    return previous;
}

ClassDescriptor* ClassDescForTypeCode() {
    // The hook is asked afresh on each call, and its record is used only during the call, so no
    // pointer to it is kept here.
    if (!entity_complex_detail::g_legacyTypeFields) return nullptr;
    const LegacyTypeFields* fields = entity_complex_detail::g_legacyTypeFields();
    return fields ? ClassDescForTypeCodeOf(*fields) : nullptr;
}

}  // namespace drafter
