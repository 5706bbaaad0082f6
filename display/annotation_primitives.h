// The annotation primitives of entity drawing: attributes and attribute definitions draw as texts,
// dimensions as their picture blocks, paper-space viewport entities as their outlines and shapes through
// the shape seam that the font module fills.
//
//     AnnotationPrimitivesInstall();   // start-up: types 4, 15, 16, 23 and 24 in the per-type table
//     DrawCurrentEntity();             // an attribute, a dimension, ... in the record draws through them
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Attributes and definitions
// ---------------------------------------------------------------------------------

// The attribute display setting (DisplayAttributeDisplay): no attribute shown, each as its invisible flag
// says, every one shown.
constexpr int kAttributeDisplayNone = 0;
constexpr int kAttributeDisplayNormal = 1;
constexpr int kAttributeDisplayAll = 2;
// 1 when an attribute or definition of these flags shows under the attribute display setting.
int AttributeShown(int attributeFlags);
// The text an attribute (16) or definition (15) in the record draws, or null when it draws nothing: an
// attribute its value; a definition at the top level its tag, nested (in a block reference) its value when
// it is constant and nothing otherwise (a reference carries its own attributes for the others); nothing
// where the display setting hides it.
const char* AttributeDisplayText();

// ---- Dimensions and viewport entities
// ----------------------------------------------------------------------------

// The number of the overall paper view's viewport entity: it has no outline of its own.
constexpr std::int16_t kOverallViewportNumber = 1;

// ---- Shapes
// ---------------------------------------------------------------------------------------------------

// The shape seam the font module fills: draws shape number n of the loaded font at unit size through the
// entity drawing's segment hooks (the entity matrix holds the shape's placement) → non-zero when it drew.
// Null: shapes draw nothing.
using ShapeDrawFn = int (*)(int shapeNumber);
ShapeDrawFn ShapeDrawSeamSet(ShapeDrawFn draw);
// Draws shape number n of a text style's fonts placed in world coordinates: its origin at `at`, rotated
// by rotation (radians) about the z axis, size units high → 1 when it drew, 0 when the style's fonts do not
// load, the placement is not finite or no shape seam is installed. The complex linetypes draw their shape
// elements through it.
int ShapeDrawPlaced(int styleIndex, int shapeNumber, const Point3& at, double rotation, double size);

// Puts the primitives into the entity drawing's per-type table.
void AnnotationPrimitivesInstall();

}  // namespace drafter
