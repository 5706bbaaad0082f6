// View accessors for the window side (view_access.h).
#include "app/view_access.h"

#include "app/console_output.h"
#include "app/frame_commands.h"
#include "app/session_loop.h"
#include "app/ucs_transforms.h"
#include "display/highlight_control.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {
// Gives the window side guarded access to the viewport chain, the point conversions and the device
// link's state bits. The conversions test for a current viewport and for null pointers, then hand
// over to the display or geometry routine, so a 0 means that nothing was written. The raise and
// step functions work by moving the shared CurrentViewport along the list linked by next.
// ViewVectorApply leaves its result in a file-level variable that ViewCommandLastVector reads
// back.
Vector3 g_lastViewVector{0, 0, 0};
constexpr int kViewMessageGroup = 461;
constexpr int kViewMessageItem = 2;
}  // namespace

int CurrentViewportWord() {
    return CurrentViewport ? static_cast<int>(CurrentViewport->windowValue) : 0;
}

Viewport* CurrentViewportGet() {
    return CurrentViewport;
}

int PointWorldToUcsPlaneIfView(const Point3* in, Point3* out) {
    if (!CurrentViewport || !in || !out) return 0;
    PointWorldToUcsPlane(in, out);
    return 1;
}

int PointUcsPlaneToUcsIfView(const Point3* in, Point3* out) {
    if (!CurrentViewport || !in || !out) return 0;
    PointUcsPlaneToUcs(in, out);
    return 1;
}

int PointMapIfView(const Point3* point, double* x, double* y) {
    if (!CurrentViewport || !point) return 0;
    // Starts as a copy of the input, so x and y hold defined values whatever the mapping writes.
    Point3 mapped = *point;
    ViewportApplyPerspective(point, &mapped);
    // Either out-pointer may be null when the caller wants just one coordinate.
    if (x) *x = mapped.x;
    if (y) *y = mapped.y;
    return 1;
}

int PointFromScreenIfView(double x, double y, Point3* out) {
    if (!CurrentViewport || !out) return 0;
    PointFromScreenXY(x, y, out);
    return 1;
}

int PixelToViewIfView(int px, int py, double* x, double* y) {
    if (!CurrentViewport || !x || !y) return 0;
    PixelToView(px, py, x, y);
    return 1;
}

int ViewLayoutIsModelOnly() {
    return SessionModesGet().layout == 0 && ViewportListHead == &OverallPaperView ? 1 : 0;
}

void OverallViewportRaise() {
    ViewportRaise(&OverallPaperView);
}

void NextViewportRaise() {
    if (!CurrentViewport) return;
    if (CurrentViewport->next) ViewportRaise(CurrentViewport->next);
    // Read after the raise, so the viewport that ViewportRaise left current is the one restored at
    // the end.
    Viewport* const raised = CurrentViewport;
    CurrentViewport = ViewportListHead;
    // The marker call takes no viewport, so each one is made current in turn.
    while (ViewportEnsureCurrent()) {
        ViewportMarkerState('U');
        // Stops on the last viewport, before CurrentViewport would become null.
        if (!CurrentViewport->next) break;
        CurrentViewport = CurrentViewport->next;
    }
    CurrentViewport = raised;
}

int ViewVectorApply(const Vector3* vector) {
    if (!CurrentViewport || !vector) return 0;
    const Point3 in{vector->x, vector->y, vector->z};
    Point3 out{0, 0, 0};
    TransformPoint(&out, &in, &CurrentViewport->viewMatrix(), 0);
    // Reached only on success; a call that answers 0 keeps the vector of the previous one.
    g_lastViewVector = Vector3{out.x, out.y, out.z};
    return 1;
}

const Vector3& ViewCommandLastVector() {
    return g_lastViewVector;
}

int ViewNextStep() {
    // There is no wrap to the list head: on the last viewport the answer is 0 and it stays
    // current.
    if (!CurrentViewport || !CurrentViewport->next) return 0;
    // The display chain step: the successor becomes current.
    CurrentViewport = CurrentViewport->next;
    return 1;
}

int MsgCommandSend() {
    const char* text = MsgTextOr(kViewMessageGroup, kViewMessageItem, "");
    return text && *text && CommandTextSend(text) ? 1 : 0;
}

int LinkStateBit2() {
    return (DeviceLinkStateBits() & 0x02) ? 1 : 0;
}
int LinkStateBit4() {
    return (DeviceLinkStateBits() & 0x04) ? 1 : 0;
}
int LinkStateBit16() {
    return (DeviceLinkStateBits() & 0x10) ? 1 : 0;
}

}  // namespace drafter
