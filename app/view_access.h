// Accessors that let the window side read the editor's view state without reaching into the viewport
// records: the guarded ones answer 0 (and leave their out-values alone) while the editor has no current
// viewport, so the window side may call them before the first drawing is shown.
//
//     Point3 ucs;
//     if (PointWorldToUcsPlaneIfView(&world, &ucs)) ...   // 0 before any viewport
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

struct Viewport;

// The current viewport's 16-bit window word (sign-extended), or 0 without a current viewport.
int CurrentViewportWord();
// The current viewport, or null.
Viewport* CurrentViewportGet();
// 0 without a current viewport; else the conversion into out and 1.
int PointWorldToUcsPlaneIfView(const Point3* in, Point3* out);
int PointUcsPlaneToUcsIfView(const Point3* in, Point3* out);
// The point as the current viewport maps it onto the display (x and y), 1; 0 without a viewport.
int PointMapIfView(const Point3* point, double* x, double* y);
int PointFromScreenIfView(double x, double y, Point3* out);
int PixelToViewIfView(int px, int py, double* x, double* y);
// 1 when no layout is active and the overall viewport heads the viewport list (the window side's test;
// the geometry library keeps its own LayoutIsModelOnly front, geometry/view_services.h).
int ViewLayoutIsModelOnly();
// Brings the overall viewport to the front (and the settings of the current space).
void OverallViewportRaise();
// Raises the viewport after the current one and refreshes every viewport's marker.
void NextViewportRaise();
// The vector without translation through the current viewport's view transform, handed to the view command
// routine. 1, 0 without a current viewport.
int ViewVectorApply(const Vector3* vector);
// The last vector the view command routine took (its least form keeps it).
const Vector3& ViewCommandLastVector();
// The display chain step when the current viewport has a successor; else 0.
int ViewNextStep();
// Sends message (461, 2) as command text: 1, or 0 when the message file lacks it or the text did not fit.
int MsgCommandSend();
// The device link's state bits 0x02, 0x04 and 0x10.
int LinkStateBit2();
int LinkStateBit4();
int LinkStateBit16();

}  // namespace drafter
