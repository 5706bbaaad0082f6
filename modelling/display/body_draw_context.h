// The drawing contexts of the body display cache over the display's graphics contexts.
//
// A model entity's draw routine wraps the context it is given: GraphicsBodyDrawContext for the
// view-independent draw (BodyCacheUpdate), GraphicsBodyViewContext for the view-dependent one
// (BodyCacheViewUpdate). The poll is the context's drawing abort, the display mode its regeneration kind,
// the tolerances its deviation at the point; views are the context's viewports (the id is the viewport's
// number, a view exists while its viewport is live) and the camera comes from the context's view.
#pragma once

#include "display/graphics/graphics_context.h"
#include "modelling/display/body_cache.h"

namespace drafter {

class GraphicsBodyDrawContext : public BodyDrawContext {
public:
    explicit GraphicsBodyDrawContext(GraphicsContext* context) : context_(context) {}
    int Poll() override;
    int DisplayMode() override;
    double Tolerance(int kind, const Point3& at) override;
    // The model entities' isoline density (ModelIsolineDensity).
    int IsolineDensity() override;

private:
    GraphicsContext* context_;
};

class GraphicsBodyViewContext : public BodyViewContext {
public:
    explicit GraphicsBodyViewContext(ViewGraphicsContext* context) : context_(context) {}
    int Poll() override;
    int DisplayMode() override;
    double Tolerance(int kind, const Point3& at) override;
    int ViewExists(std::int32_t viewId) override;
    std::int32_t ViewId() override;
    Point3 ViewPosition() override;
    Point3 ViewTarget() override;
    Vector3 ViewUp() override;
    int ViewPerspective() override;

private:
    ViewGraphicsContext* context_;
};

}  // namespace drafter
