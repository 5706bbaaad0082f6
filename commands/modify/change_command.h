// CHANGE: changes selected entities in place. With a change point, line ends nearer the point move to it,
// circle radii reach it, and one text or one block reference moves to it; without one, each entity is
// taken through its steps: a circle's radius; a text's position, style, height, rotation and strings (an
// attribute definition's tag, prompt and value); a block reference's insertion point and rotation, its
// attributes carried along. A keyword at the first prompt opens the property loop (colour, layer,
// linetype, elevation, thickness, linetype scale) for the whole selection.
//
//     EntityChangeCommand();   // a command entry of the dispatcher
//
// Cancelling any step ends the command; the changes already written back stay.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Module constants
// ---------------------------------------------------------------------------------------

constexpr int kChangeGroup = 61;

// The selection's filter mask (the default filters and the construction-plane test).
constexpr std::uint32_t kChangeSelectMask = 417;
// The change-point request: empty input and keywords allowed, three-dimensional.
constexpr std::uint32_t kChangeFlagsPoint = 0x401C;
// The property loop's option request.
constexpr std::uint32_t kChangeFlagsOption = 0x0C;

// Results of the first input besides a point: -2 asks the drags with drag option 2; -3 (a typed word)
// skips the start step.
constexpr int kChangeDragResult = -2;
constexpr int kChangeDragOption = 2;

// Horizontal alignments that skip steps: aligned text (no height, no rotation), fitted text (no rotation).
constexpr std::int16_t kChangeAligned = 3;
constexpr std::int16_t kChangeFitted = 5;

// Text style flag bits: a shape-file style, vertical text.
constexpr std::uint8_t kStyleShapeFile = 0x1;
constexpr std::uint8_t kStyleVerticalText = 0x4;
// The rotation a vertical style's text carries beyond the rotation shown (a quarter turn, radians).
constexpr double kVerticalTextOffset = 1.57079632679489661923;

// Attribute definition flag bit: constant.
constexpr std::int16_t kAttributeFlagConstant = 0x2;

// The changed-mask bits of the property loop.
constexpr int kChangeMaskColour = 0x1;
constexpr int kChangeMaskLayer = 0x2;
constexpr int kChangeMaskLinetype = 0x4;
constexpr int kChangeMaskElevation = 0x8;
constexpr int kChangeMaskThickness = 0x10;
constexpr int kChangeMaskLinetypeScale = 0x20;

// Options of the property loop (keyword numbers of (61, 34) and (61, 33)).
constexpr int kChangeOptColour = 1;
constexpr int kChangeOptColourToo = 2;
constexpr int kChangeOptLayer = 3;
constexpr int kChangeOptLinetype = 4;
constexpr int kChangeOptLinetypeScale = 5;
constexpr int kChangeOptThickness = 6;
constexpr int kChangeOptElevation = 9;

// ---- Steps
// --------------------------------------------------------------------------------------------------

// The text steps on the current entity (a text or an attribute definition in the record): → 0 changed,
// -1 nothing to do or empty input, other values end the command (-4 cancel).
int TextPositionStep(int dragOption);
int TextStyleStep();
int TextHeightStep();
int TextRotationStep();

// The property loop: select 0 works on the command's selection, nonzero selects first → the last input's
// result.
int ChangePropertiesStep(int select);

// The drag flags of the text position: 2 with the drag option, plus 1 unless the text is aligned or fitted.
int TextPositionDragFlags(int dragOption, std::int16_t horizontalAlign);

// ---- The command
// --------------------------------------------------------------------------------------------

int EntityChangeCommand();

}  // namespace drafter
