// 3-D segments into the chained viewports.
#include "commands/segment_draw.h"

#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/transform34.h"

namespace drafter {

// Draws a 3-D segment into the chained viewports through the vector callback. SegmentDrawInstall
// hands SegmentDraw3d to the entity drawing, which projects both ends for each viewport, has
// ClipSegmentToView cut the result, and sends the remainder out as pixels. The two share
// CurrentViewport: the clip reads its limitWindow from there, so it must be set first.
int ClipSegmentToView(double* x0, double* y0, double* x1, double* y1) {
    const double* w = CurrentViewport->limitWindow;
    // Both ends inside: nothing to clip.
    if (*x0 >= w[0] && *x0 <= w[1] && *y0 >= w[2] && *y0 <= w[3] && *x1 >= w[0] && *x1 <= w[1] &&
        *y1 >= w[2] && *y1 <= w[3])
        return 1;
    // Parametric clip of p0 + t (p1 - p0), t in [0, 1], against the four edges.
    const double dx = *x1 - *x0;
    const double dy = *y1 - *y0;
    double t0 = 0.0;
    double t1 = 1.0;
    // Window x 0..10 and a level segment from x = -5 to 15: the left edge gives t0 = -5 / -20 =
    // 0.25, the right edge t1 = 15 / 20 = 0.75, so the ends become 0 and 10.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - w[0], w[1] - *x0, *y0 - w[2], w[3] - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                ClippedFlag = 1;
                return 0;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) {
                ClippedFlag = 1;
                return 0;
            }
            if (t > t0) t0 = t;
        } else {
            if (t < t0) {
                ClippedFlag = 1;
                return 0;
            }
            if (t < t1) t1 = t;
        }
    }
    // The start is copied because *x0 and *y0 are overwritten before the far end is computed from
    // them.
    const double ax = *x0;
    const double ay = *y0;
    *x0 = ax + t0 * dx;
    *y0 = ay + t0 * dy;
    *x1 = ax + t1 * dx;
    *y1 = ay + t1 * dy;
    return 1;
}

void SegmentDraw3d(const Point3* from, const Point3* to) {
    if (!OutputVector) return;
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        Point3 ends[2];
        const Point3* in[2] = {from, to};
        bool visible = true;
        for (int i = 0; i < 2 && visible; ++i) {
            Point3 world;
            Point3 eye;
            TransformPoint(&world, in[i], EntityMatrix(), 1);
            TransformPoint(&eye, &world, &v->viewMatrix(), 1);
            visible = ViewportApplyPerspective(&eye, &ends[i]) != 0;
        }
        // An end that perspective rejects drops the segment for this viewport alone; the loop goes
        // on with the next.
        if (!visible) continue;
        double x0 = ends[0].x, y0 = ends[0].y, x1 = ends[1].x, y1 = ends[1].y;
        if (!ClipSegmentToView(&x0, &y0, &x1, &y1)) continue;
        int px0, py0, px1, py1;
        ViewToPixel(x0, y0, &px0, &py0);
        ViewToPixel(x1, y1, &px1, &py1);
        OutputVector(1, px0, py0, px1, py1);
    }
    CurrentViewport = saved;
}

void SegmentDrawInstall() {
    EntitySegmentDrawSet(&SegmentDraw3d);
}

}  // namespace drafter
