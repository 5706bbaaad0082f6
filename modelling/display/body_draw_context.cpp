// The drawing contexts of the body display cache over the graphics contexts (body_draw_context.h).
#include "modelling/display/body_draw_context.h"

#include "modelling/entities/model_services.h"

namespace drafter {

// Passes the body cache's questions on to the wrapped graphics context, or to the model services
// for the isoline density. Nothing is stored between calls, so each answer reflects the context's
// state at that moment, and a break is noticed at the next poll. The context pointer is neither
// tested nor owned: it must be set and outlive the adapter.
int GraphicsBodyDrawContext::Poll() {
    return context_->DrawAborted() ? 1 : 0;
}
int GraphicsBodyDrawContext::DisplayMode() {
    return context_->RegenKind();
}
double GraphicsBodyDrawContext::Tolerance(int kind, const Point3& at) {
    return context_->Deviation(kind, at);
}
int GraphicsBodyDrawContext::IsolineDensity() {
    return ModelIsolineDensity();
}

int GraphicsBodyViewContext::Poll() {
    return context_->DrawAborted() ? 1 : 0;
}
int GraphicsBodyViewContext::DisplayMode() {
    return context_->RegenKind();
}
double GraphicsBodyViewContext::Tolerance(int kind, const Point3& at) {
    return context_->Deviation(kind, at);
}
int GraphicsBodyViewContext::ViewExists(std::int32_t viewId) {
    return context_->ViewportLive(viewId) ? 1 : 0;
}
std::int32_t GraphicsBodyViewContext::ViewId() {
    // The context may have no view. The id is then 0, the camera values are default constructed
    // and the projection counts as parallel.
    const GraphicsView* view = context_->View();
    return view ? view->ViewportNumber() : 0;
}
Point3 GraphicsBodyViewContext::ViewPosition() {
    Point3 p;
    if (const GraphicsView* view = context_->View()) view->CameraPosition(&p);
    return p;
}
Point3 GraphicsBodyViewContext::ViewTarget() {
    Point3 p;
    if (const GraphicsView* view = context_->View()) view->CameraTarget(&p);
    return p;
}
Vector3 GraphicsBodyViewContext::ViewUp() {
    Vector3 v;
    if (const GraphicsView* view = context_->View()) view->CameraUp(&v);
    return v;
}
int GraphicsBodyViewContext::ViewPerspective() {
    const GraphicsView* view = context_->View();
    return view && view->IsPerspective() ? 1 : 0;
}

}  // namespace drafter
