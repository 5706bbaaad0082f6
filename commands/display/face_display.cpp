// The display's face routines (face_display.h).
#include "commands/display/face_display.h"

#include <algorithm>
#include <cmath>

#include "commands/display/capture_polygons.h"
#include "commands/display/segment_output.h"
#include "display/capture/capture.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/face_output.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

// Takes faces and segments to the output of a viewport and supplies the hook record through which
// the face output reaches them. A world face is repeated over the active chain with the current
// viewport switched for each pass, because the view and pixel helpers work on that global. In each
// viewport it is transformed to eye coordinates and then captured, clipped in depth and output as
// a polygon, or drawn as edges. Segments arrive in eye coordinates, are offered to the capture
// collection first, and otherwise go through perspective and pixel mapping to the vector callback.
int ViewGet(FaceOutputView* view) {
    const Viewport* v = CurrentViewport;
    if (!v) return 0;
    view->clipFlags = 0;
    if (v->viewMode & kViewModeFrontClip) view->clipFlags |= 0x02;
    if (v->viewMode & kViewModeBackClip) view->clipFlags |= kFaceClipBack;
    Viewport* w = CurrentViewport;
    view->frontDepth = w->frontClip();
    view->backDepth = w->backClip();
    const double unit = std::max(v->unitsPerVirtualPixelX, v->unitsPerVirtualPixelY);
    // The coarser axis wins: units of 0.5 and 0.25 give 0.5. Without positive units the reciprocal
    // of the scale serves, so a scale of 4 gives 0.25; with neither the size is 0.
    view->pixelSize = unit > 0.0 ? unit : (v->virtualScaleX > 0.0 ? 1.0 / v->virtualScaleX : 0.0);
    for (int i = 0; i < 4; ++i) view->window[i] = v->limitWindow[i];
    view->perspective = (v->viewMode & kViewModePerspective) ? 1 : 0;
    return 1;
}

void Vector(int kind, int x1, int y1, int x2, int y2) {
    if (OutputVector) OutputVector(kind, x1, y1, x2, y2);
}

void Perspective(Point3* points, int count) {
    for (int i = 0; i < count; ++i) {
        Point3 out;
        // A point that cannot be projected keeps its eye coordinates here, whereas ToPixelOut
        // drops the whole segment.
        if (ViewportApplyPerspective(&points[i], &out)) points[i] = out;
    }
}

void EntityToWorld(Point3* points, int count) {
    for (int i = 0; i < count; ++i) {
        // The copy keeps the source apart from the element being written.
        const Point3 p = points[i];
        TransformPoint(&points[i], &p, EntityMatrix(), 1);
    }
}

int FillOn() {
    return DisplayFillSetting();
}

// The face (eye coordinates) to the visibility pass: its plane from the corners (Newell's normal), hidden
// edges flagged.
void FaceCapture(const Point3* eye, int count, int flag) {
    CaptureInputVertex vertices[kPolygonPointsMax];
    // The sums give an unnormalised normal: the unit square (0,0), (1,0), (1,1), (0,1) at z = 5
    // yields (0, 0, 2), twice its area, and a plane constant of -10.
    double a = 0.0, b = 0.0, c = 0.0;
    for (int i = 0; i < count; ++i) {
        const Point3& p = eye[i];
        const Point3& q = eye[(i + 1) % count];
        a += (p.y - q.y) * (p.z + q.z);
        b += (p.z - q.z) * (p.x + q.x);
        c += (p.x - q.x) * (p.y + q.y);
        // Bit i + 2 belongs to vertex i: with flag 0x0C vertices 0 and 1 stay drawn and the others
        // are marked as not drawn.
        vertices[i].flags = ((flag >> (i + 2)) & 1) ? 0 : kCaptureEdgeNotDrawn;
        vertices[i].x = p.x;
        vertices[i].y = p.y;
        vertices[i].position = i;
    }
    CaptureSurface surface{{a, b, c, -(a * eye[0].x + b * eye[0].y + c * eye[0].z)},
                           EntityDrawState.effectiveColour};
    // Fewer than three corners, or corners on one line, define no plane; the polygon is then
    // passed with a null surface.
    const bool plane = count >= 3 && (a != 0.0 || b != 0.0 || c != 0.0);
    static_cast<void>(CapturePolygonHook(plane ? &surface : nullptr, count, vertices));
}

// The face (world) into the current viewport's eye coordinates: captured in a capture view, else drawn
// through the polygon output (clipped: filled unless the flag says outline) or as its edges.
void FaceIntoViewport(const Point3* points, int count, int flag, bool clipped) {
    Viewport* const v = CurrentViewport;
    // Holds kPolygonPointsMax points and is not checked here: IntoViewports refuses larger counts
    // and ThicknessFaceDraw passes four.
    Point3 eye[kPolygonPointsMax];
    for (int i = 0; i < count; ++i) TransformPoint(&eye[i], &points[i], &v->viewMatrix(), 1);
    if (v->viewKind >= 2) {
        FaceCapture(eye, count, flag);
    } else if (clipped) {
        Point3 out[2 * kPolygonPointsMax];
        // The clip works on a copy of the flag, so the fill test below still sees the caller's
        // bits.
        int bits = flag;
        int m = PolygonClipToDepth(eye, count, out, &bits);
        // The suppression is global state. It is saved and put back so that an outline face does
        // not switch off filling for later faces, and a suppression already in force survives.
        const std::int16_t suppressed = FaceFillSuppressed;
        if (!(flag & kFaceFill)) FaceFillSuppressed = 1;
        if (m >= 1) PolygonOutput(out, &m);
        FaceFillSuppressed = suppressed;
    } else {
        PolygonEdgesDraw3d(eye, count, flag);
    }
}

void IntoViewports(const Point3* points, int count, int flag, bool clipped) {
    // A count outside the range is dropped without notice, before any fixed-size array is filled.
    if (count < 1 || count > kPolygonPointsMax) return;
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        FaceIntoViewport(points, count, flag, clipped);
    }
    // Without this the caller would continue in the last viewport of the chain.
    CurrentViewport = saved;
}

void ToPixelOut(const Point3& a, const Point3& b, bool clip) {
    Point3 pa, pb;
    if (!ViewportApplyPerspective(&a, &pa) || !ViewportApplyPerspective(&b, &pb)) return;
    double x0 = pa.x, y0 = pa.y, x1 = pb.x, y1 = pb.y;
    // Clipping moves the ends in place, before they are rounded to pixels; a segment wholly
    // outside draws nothing.
    if (clip && !ClipSegmentToView(&x0, &y0, &x1, &y1)) return;
    int px0, py0, px1, py1;
    ViewToPixel(x0, y0, &px0, &py0);
    ViewToPixel(x1, y1, &px1, &py1);
    Vector(1, px0, py0, px1, py1);
}

}  // namespace

void FaceDrawClipped(const Point3* points, int count, int flag) {
    IntoViewports(points, count, flag, true);
}

void FaceDrawPlain(const Point3* points, int count, int flag) {
    IntoViewports(points, count, flag, false);
}

void ThicknessFaceDraw(const Point3 face[4]) {
    const Viewport* v = CurrentViewport;
    if (!v) return;
    const bool depth = (v->viewMode & (kViewModeFrontClip | kViewModeBackClip)) != 0;
    // Works in the current viewport alone, without walking the chain. The depth path is taken when
    // either clip plane is on.
    FaceIntoViewport(face, 4, kFaceEdgesAll, depth);
}

// In display modes 2 and 3 while a capture runs, the segment goes to the polygon collection instead.
void DrawVectorClipped(const Point3* a, const Point3* b) {
    if (CaptureVectorCollect(*a, *b, true)) return;
    ToPixelOut(*a, *b, true);
}

void DrawVectorDirect(const Point3* a, const Point3* b) {
    // A nonzero result means the segment was collected, so drawing it as well would output it
    // twice.
    if (CaptureVectorCollect(*a, *b, false)) return;
    ToPixelOut(*a, *b, false);
}

void FaceDisplayInstall() {
    FaceOutputHooks hooks;
    hooks.viewGet = &ViewGet;
    hooks.toPixel = &ViewToPixel;
    hooks.vector = &Vector;
    hooks.perspective = &Perspective;
    hooks.entityToWorld = &EntityToWorld;
    hooks.fillOn = &FillOn;
    hooks.faceClipped = &FaceDrawClipped;
    hooks.facePlain = &FaceDrawPlain;
    hooks.vectorClipped = &DrawVectorClipped;
    hooks.vectorDirect = &DrawVectorDirect;
    FaceOutputHooksInstall(hooks);
}

}  // namespace drafter
