// Attributes, definitions, dimensions, viewport entities and shapes of the entity drawing.
#include "display/annotation_primitives.h"

#include <cmath>

#include "database/entity/entity_complex.h"
#include "display/display_services.h"
#include "display/entity_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "entities/attribute.h"
#include "entities/shape.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

ShapeDrawFn g_shapeDraw = nullptr;

int AttributePrimitive() {
    if (const char* text = AttributeDisplayText()) TextRecordDraw(text);
    return 0;
}

// The picture block at the dimension's block point (its elevation, rotation, scales and normal); a
// dimension without a picture block draws nothing.
int DimensionPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.BlockIndex < 0) return 0;
    return BlockContextOpen(BlockPlacementOfRecord());
}

// The rectangle of the viewport's centre, width and height, each edge with the entity's linetype; the
// overall paper view's entity draws nothing.
int ViewportEntityPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.ViewportIndex == kOverallViewportNumber) return 0;
    const double w = r.SpanWidth / 2.0, h = r.SpanHeight / 2.0;
    const Point3& c = r.Center;
    if (!std::isfinite(c.x + c.y + c.z + w + h)) return 0;
    const Point3 corners[4] = {Point3(c.x - w, c.y - h, c.z), Point3(c.x + w, c.y - h, c.z),
                               Point3(c.x + w, c.y + h, c.z), Point3(c.x - w, c.y + h, c.z)};
    for (int i = 0; i < 4; ++i) EntityLinetypedSegmentDraw(&corners[i], &corners[(i + 1) % 4], 0);
    return 0;
}

// The shape's placement (position at the elevation, size, rotation, width factor and oblique angle) as the
// entity matrix, in the entity's coordinate system, while the seam draws it; nothing unless the fonts of its
// style load.
int ShapePrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    if (!g_shapeDraw || TextStyleFontsLoad(r.ShapeStyleIndex) <= 0) return 0;
    if (!std::isfinite(r.TextPoint.x + r.TextPoint.y + r.Elevation + r.TextHeight + r.Rotation +
                       r.WidthFactor + r.ObliqueAngle))
        return 0;
    const int pushed = EntityCoordSysBegin();
    const double c = std::cos(r.Rotation), s = std::sin(r.Rotation);
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    const double width = r.WidthFactor != 0.0 ? r.WidthFactor : 1.0;
    const double scales[3] = {r.TextHeight * width, r.TextHeight, r.TextHeight};
    const Point3 at(r.TextPoint.x, r.TextPoint.y, r.Elevation);
    const double oblique = r.ObliqueAngle;
    Transform34 placement;
    TransformFromInsertion(&placement, &at, scales, axes, &oblique);
    Transform34 t;
    ComposeTransforms(&t, &placement, EntityMatrix());
    EntityMatrixSet(&t);
    g_shapeDraw(r.ShapeNumber);
    EntityMatrixPop();
    if (pushed) EntityMatrixPop();
    EntityDrawState.thicknessFlag = 0;
    return 0;
}

}  // namespace

int AttributeShown(int attributeFlags) {
    switch (DisplayAttributeDisplay()) {
        case kAttributeDisplayNone:
            return 0;
        case kAttributeDisplayAll:
            return 1;
        default:
            return (attributeFlags & kAttributeInvisible) ? 0 : 1;
    }
}

const char* AttributeDisplayText() {
    const LegacyEntityRecord& r = EntityRecord();
    if (!AttributeShown(r.AttributeFlags)) return nullptr;
    if (r.TypeCode == kTypeCodeAttribute) return r.TextString;
    if (r.TypeCode != kTypeCodeAttributeDef) return nullptr;
    if (EntityDrawState.nestingDepth == 0) return r.TagString;
    return (r.AttributeFlags & kAttributeConstant) ? r.TextString : nullptr;
}

int ShapeDrawPlaced(int styleIndex, int shapeNumber, const Point3& at, double rotation, double size) {
    if (!g_shapeDraw || shapeNumber <= 0) return 0;
    if (!std::isfinite(at.x + at.y + at.z + rotation + size) || size == 0.0) return 0;
    if (TextStyleFontsLoad(styleIndex) <= 0) return 0;
    const double c = std::cos(rotation), s = std::sin(rotation);
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    const double scales[3] = {size, size, size};
    const double oblique = 0.0;
    Transform34 placement;
    TransformFromInsertion(&placement, &at, scales, axes, &oblique);
    EntityMatrixSet(&placement);
    const int drew = g_shapeDraw(shapeNumber);
    EntityMatrixPop();
    return drew != 0 ? 1 : 0;
}

ShapeDrawFn ShapeDrawSeamSet(ShapeDrawFn draw) {
    const ShapeDrawFn old = g_shapeDraw;
    g_shapeDraw = draw;
    return old;
}

void AnnotationPrimitivesInstall() {
    EntityPrimitiveSet(kTypeCodeShape, &ShapePrimitive);
    EntityPrimitiveSet(kTypeCodeAttributeDef, &AttributePrimitive);
    EntityPrimitiveSet(kTypeCodeAttribute, &AttributePrimitive);
    EntityPrimitiveSet(kTypeCodeDimension, &DimensionPrimitive);
    EntityPrimitiveSet(kTypeCodeViewport, &ViewportEntityPrimitive);
}

}  // namespace drafter
