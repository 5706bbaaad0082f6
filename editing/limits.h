// The drawing limits command: the rectangle that bounds the drawing, per space, and the limits check.
//
// The limits live in the command layer's legacy settings: each space-settings record's pair of plane
// points (LegacySpaceSettingsOf: 0 model space, 1 paper space; lower-left, upper-right) and one header
// flag per space in the legacy copy (positions below). Both blocks are registered as undoable regions, so
// the command records the old values with UndoRecordChange and the undo command puts them back.
// The geometry library's space bounds read the same values once LimitsInstall has run.
//
//     LimitsCommand();   // asks for the corners, or ON / OFF for the check
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// The legacy-copy positions of the two limits-check flags (header flags; filed with the drawing: never
// change).
constexpr int kHeaderPosLimitsCheckModel = 21;
constexpr int kHeaderPosLimitsCheckPaper = 33;

// The request flags of the two corner prompts (empty input allowed, keywords, no last point / empty).
constexpr unsigned kLimitsLowerLeftFlags = 0x20C;
constexpr unsigned kLimitsUpperRightFlags = 0x204;

// 0 when the command works on model space (layout mode on, or the chain's first viewport is not the paper
// viewport), 1 for paper space.
int LimitsSpace();
// The limits of a space (0 model, 1 paper): lower-left and upper-right.
void LimitsGet(int space, Point2* lowerLeft, Point2* upperRight);
// The space's limits check (0 or 1; 0 without a legacy copy).
int LimitsCheckGet(int space);

// The command (see the head of this file).
void LimitsCommand();

// Registers the two blocks as undoable regions (again when the legacy copy moved) → 1, or 0 when no legacy
// copy is installed or a region cannot be registered.
int LimitsRegionsEnsure();
// Installs the limits and the drawing's kept extents (editing/drawing_extents.h) into the geometry
// library's space bounds and registers the regions; Remove takes both away.
void LimitsInstall();
void LimitsRemove();

}  // namespace drafter
