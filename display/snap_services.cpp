// The display's half of object snap.
#include "display/snap_services.h"

#include <vector>

#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/view_services.h"
#include "input/object_snap.h"

namespace drafter {

namespace {

std::vector<DrawAttrState*> g_saved;

void AttrSave() {
    g_saved.push_back(DrawAttrStateSave());
}
void AttrRestore() {
    if (g_saved.empty()) return;
    DrawAttrStateRestore(g_saved.back());
    g_saved.pop_back();
}

// The paper viewport a search started from (the overall paper view), while a model viewport is current.
Viewport* g_paper = nullptr;

// The model viewports of the paper layout, in list order: every viewport but the overall paper view.
std::vector<Viewport*> ModelViewports() {
    std::vector<Viewport*> out;
    if (TiledLayout) return out;
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v != &OverallPaperView) out.push_back(v);
    return out;
}

// Eye coordinates of the viewport to pixels of the drawing area and back, without rounding: virtual
// pixels from the margin window, screen pixels from the virtual ones.
void EyeToScreen(const Viewport* v, const Point3& eye, double* sx, double* sy) {
    const double vx = (eye.x - v->marginWindow[0]) * v->virtualScaleX;
    const double vy = (eye.y - v->marginWindow[2]) * v->virtualScaleY;
    *sx = (vx - v->windowPixelX0) * v->screenPerVirtualX + v->pixelX0;
    *sy = (vy - v->windowPixelY0) * v->screenPerVirtualY + v->pixelY0;
}
bool ScreenToEye(const Viewport* v, double sx, double sy, Point3* eye) {
    if (v->screenPerVirtualX == 0.0 || v->screenPerVirtualY == 0.0 || v->virtualScaleX == 0.0 ||
        v->virtualScaleY == 0.0)
        return false;
    const double vx = (sx - v->pixelX0) / v->screenPerVirtualX + v->windowPixelX0;
    const double vy = (sy - v->pixelY0) / v->screenPerVirtualY + v->windowPixelY0;
    *eye =
        Point3(vx / v->virtualScaleX + v->marginWindow[0], vy / v->virtualScaleY + v->marginWindow[2], 0.0);
    return true;
}

// A user point of the current viewport into the user coordinates of viewport to (made current).
bool Carry(Viewport* to, const Point3& point, Point3* out) {
    Point3 eye;
    PointToEye(&point, &eye);
    double sx = 0, sy = 0;
    EyeToScreen(CurrentViewport, eye, &sx, &sy);
    Point3 there;
    if (!ScreenToEye(to, sx, sy, &there)) return false;
    CurrentViewport = to;
    PointFromEye(&there, out);
    return true;
}

int ModelViewportCount() {
    if (CurrentViewport != &OverallPaperView) return 0;
    return static_cast<int>(ModelViewports().size());
}

int ModelViewportEnter(int index, const Point3* pick, const Point3* last, Point3* modelPick,
                       Point3* modelLast) {
    const std::vector<Viewport*> models = ModelViewports();
    if (index < 0 || index >= static_cast<int>(models.size()) || CurrentViewport != &OverallPaperView)
        return 0;
    Viewport* v = models[static_cast<std::size_t>(index)];
    if (v->geometry.viewFlags & kViewPerspective) return 0;
    Point3 eye;
    PointToEye(pick, &eye);
    double sx = 0, sy = 0;
    EyeToScreen(CurrentViewport, eye, &sx, &sy);
    if (sx < v->pixelX0 || sx > v->pixelX1 || sy < v->pixelY0 || sy > v->pixelY1) return 0;
    Viewport* const paper = CurrentViewport;
    Point3 lastModel;
    if (!Carry(v, *last, &lastModel)) return 0;
    CurrentViewport = paper;
    if (!Carry(v, *pick, modelPick)) {
        CurrentViewport = paper;
        return 0;
    }
    *modelLast = lastModel;
    g_paper = paper;
    return 1;
}

void ModelViewportLeave(const Point3* modelPoint, Point3* paperPoint) {
    if (!g_paper) {
        *paperPoint = *modelPoint;
        return;
    }
    if (!Carry(g_paper, *modelPoint, paperPoint)) *paperPoint = *modelPoint;
    CurrentViewport = g_paper;
    g_paper = nullptr;
}

}  // namespace

void ObjectSnapDisplayInstall() {
    ObjectSnapServices services{};
    services.drawAttrSave = &AttrSave;
    services.drawAttrRestore = &AttrRestore;
    services.entityMatrixSet = &EntityMatrixSet;
    services.entityMatrixPop = &EntityMatrixPop;
    services.modelViewportCount = &ModelViewportCount;
    services.modelViewportEnter = &ModelViewportEnter;
    services.modelViewportLeave = &ModelViewportLeave;
    ObjectSnapServicesSet(services);
}

}  // namespace drafter
