// The draw seams of the complex entities (graphics_seams.h).
#include "display/graphics/graphics_seams.h"

#include <cstring>

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "display/entity_draw.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/object_entity_draw.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/ole_frame.h"
#include "entities/ray.h"
#include "entities/formatted_text/run_metrics.h"
#include "entities/tolerance_frame.h"

namespace drafter {

namespace {

// The sinks of a seam's context: the per-viewport context's own, or a GraphicsContext's installed ones.
struct Sinks {
    GraphicsAttributes* attributes = nullptr;
    GraphicsGeometry* world = nullptr;
    ViewportGeometrySink* view = nullptr;
};

// The seams hand over an untyped pointer, so the kind of context is told by address alone: the one
// equal to TheViewGraphicsContext is the per-viewport context, and any other non-null pointer is
// taken to be a GraphicsContext. A caller must pass nothing else. At most one of world and view is
// set in the result, and a null context leaves all three sinks null.
Sinks SinksOf(void* context) {
    Sinks s;
    if (!context) return s;
    // This test has to come before the cast below, because a static_cast from void* checks nothing
    // and would treat the per-viewport context as a GraphicsContext.
    if (context == TheViewGraphicsContext) {
        s.attributes = TheViewGraphicsContext->Attributes();
        s.view = TheViewGraphicsContext->Geometry();
        return s;
    }
    auto* world = static_cast<GraphicsContext*>(context);
    s.attributes = world->Attributes();
    s.world = world->Geometry();
    return s;
}

// Calls the geometry operation on whichever sink the context has; 0 without one.
template <typename F>
int Geometry(void* context, F call) {
    // The two sinks have different types, so callers pass a generic lambda that is compiled once
    // for each. An operation used here must therefore exist on both sinks with the same arguments.
    const Sinks s = SinksOf(context);
    if (s.world) return call(s.world);
    if (s.view) return call(s.view);
    return 0;
}

// The colour is narrowed to 16 bits, so only values in the std::int16_t range arrive unchanged.
// Without an attributes sink the call does nothing.
void SetColour(void* context, int colour) {
    if (GraphicsAttributes* a = SinksOf(context).attributes) a->SetColour(static_cast<std::int16_t>(colour));
}
void SetMarker(void* context, int marker) {
    if (GraphicsAttributes* a = SinksOf(context).attributes) a->SetMarker(marker);
}
void SetFill(void* context, int fill) {
    if (GraphicsAttributes* a = SinksOf(context).attributes) a->SetFillType(fill);
}
void SetLinetype(void* context, int linetype) {
    if (GraphicsAttributes* a = SinksOf(context).attributes) a->SetLinetypeIndex(static_cast<std::int16_t>(linetype));
}
// The sink's answer is dropped here, unlike in DrawRay and OleFrame, which pass a result back to
// their seam.
void Polyline(void* context, int count, const Point3* points) {
    Geometry(context, [&](auto* g) { return g->Polyline(count, points); });
}
void Polygon(void* context, int count, const Point3* points) {
    Geometry(context, [&](auto* g) { return g->Polygon(count, points); });
}
void Circle(void* context, const Point3& centre, double radius, const Vector3& normal) {
    Geometry(context, [&](auto* g) { return g->Circle(centre, radius, normal); });
}
void Line(void* context, const Point3& from, const Point3& to) {
    const Point3 points[2] = {from, to};
    Polyline(context, 2, points);
}

// Rays and construction lines: non-zero when drawn (the geometry call did not ask to stop).
int DrawRay(void* context, const Point3& p, const Point3& q) {
    // The sense is inverted: the sink's 0 (carry on) becomes 1 for the seam, and any other answer
    // becomes 0.
    return Geometry(context, [&](auto* g) { return g->Ray(p, q); }) == 0 ? 1 : 0;
}
int DrawInfiniteLine(void* context, const Point3& p, const Point3& q) {
    return Geometry(context, [&](auto* g) { return g->ConstructionLine(p, q); }) == 0 ? 1 : 0;
}
double ViewHeight() {
    // With no current viewport the height falls back to 1.0, so the caller still gets a positive
    // value.
    return CurrentViewport ? CurrentViewport->viewHeight() : 1.0;
}

// Multilines: areas filled while fill mode is on, and cap arcs then drawn as sectors.
int g_mlineFilling = 0;
// The fill state is kept in g_mlineFilling as well as sent to the sink, because a later MlineArc
// call carries no fill argument and must pick its arc type from it. The flag is shared by all
// contexts.
void MlineFill(void* context, int on) {
    g_mlineFilling = on ? 1 : 0;
    SetFill(context, on ? kGraphicsFillAreas : kGraphicsFillOutlines);
}
// The normal is ignored, since the arc is passed on by three of its points.
void MlineArc(void* context, const Point3& start, const Point3& middle, const Point3& end, const Vector3&) {
    const int type = g_mlineFilling ? kArcTypeSector : kArcTypePlain;
    Geometry(context, [&](auto* g) { return g->ArcThrough3(start, middle, end, type); });
}

// Embedded-object frames: the rectangle through the two corners, in the plane of the first.
int OleFrame(void* context, const Point3& first, const Point3& second) {
    // The sides run along x and y, and the z of the second corner is not used. Corners (0,0,5) and
    // (4,3,9) give (0,0,5), (4,0,5), (4,3,5), (0,3,5), with the first point repeated to close the
    // outline.
    const Point3 points[5] = {first, Point3{second.x, first.y, first.z}, Point3{second.x, second.y, first.z},
                              Point3{first.x, second.y, first.z}, first};
    return Geometry(context, [&](auto* g) { return g->Polyline(5, points); });
}

// Formatted text.
int OutlineOnly(void*) {
    return QuickTextSetting != 0 ? 1 : 0;
}

// The height is a parameter of its own because stacked rows are drawn smaller than format->height.
// Empty font names are passed as null, and StyledText takes the normal before the direction, the
// reverse of the order here.
void DrawRunText(void* context, const char* text, int length, const RunFormat* format, double height,
                 const Point3& position, const Vector3& direction, const Vector3& normal) {
    TextStyleParamsHandle style(format->fontName[0] ? format->fontName : nullptr,
                                format->bigFontName[0] ? format->bigFontName : nullptr, height,
                                format->widthFactor, format->obliqueAngle, format->trackingFactor, 0, 0, 0, 0, 0);
    Geometry(context, [&](auto* g) { return g->StyledText(position, normal, direction, text, length, 0, &style); });
}

void DrawRun(void* context, const char* text, std::size_t length, const RunFormat* format, const Point3& position,
             const Vector3& direction, const Vector3& normal) {
    if (!text || !format) return;
    if (!(format->runFlags & kRunFlagStacked)) {
        DrawRunText(context, text, static_cast<int>(length), format, format->height, position, direction, normal);
        return;
    }
    // A stacked text: the upper row stands on the lower one, each at the stacked row height.
    const double rowHeight = format->height * kStackedRowHeightFactor;
    // A zero byte separates the two rows. For "12", a zero byte and "34", length is 5 and upper is
    // 2, so the lower row starts at index 3 with 2 characters. Without a separator, upper equals
    // length and only the upper row is drawn.
    const std::size_t upper = strnlen(text, length);
    // For normal (0,0,1) and direction (1,0,0) this gives (0,1,0). A zero cross product is left
    // unnormalized to avoid dividing by zero, and both rows then share one position.
    Vector3 up = Vector3Cross(normal, direction);
    if (Vector3Length(up) > 0.0) Vector3Normalize(up);
    DrawRunText(context, text, static_cast<int>(upper), format, rowHeight, position + up * rowHeight, direction,
                normal);
    // The test skips a missing or empty lower row and also keeps the unsigned length - upper - 1
    // from wrapping around.
    if (upper + 1 < length) {
        const char* lower = text + upper + 1;
        DrawRunText(context, lower, static_cast<int>(strnlen(lower, length - upper - 1)), format, rowHeight,
                    position, direction, normal);
    }
}

// The run measurer: the run's style measured through TextStyleParams::Extents; declined (the fixed-pitch
// stand-in answers) while the text drawing has no measurer.
int MeasureRun(const char* text, std::size_t length, const RunFormat* format, RunMetrics* metrics) {
    // A return of 0 leaves the metrics untouched.
    if (!TextStyleMeasureAvailable() || !format || !metrics) return 0;
    // These style arguments must stay in step with those in DrawRunText, or measured widths would
    // no longer match the drawn text.
    TextStyleParamsHandle style(format->fontName[0] ? format->fontName : nullptr,
                                format->bigFontName[0] ? format->bigFontName : nullptr, format->height,
                                format->widthFactor, format->obliqueAngle, format->trackingFactor, 0, 0, 0, 0, 0);
    const Point2 size = style.Extents(text ? text : "", 0, static_cast<std::int32_t>(length), 0);
    metrics->advance = size.x;
    metrics->ascent = size.y;
    // The whole measured height is already counted as ascent.
    metrics->descent = 0.0;
    return 1;
}

// The cast is valid only for a pointer that was an EntityImpl* when it became void*, as
// EntityDrawThroughContexts passes it.
int DrawWorld(void* object, void* context) {
    return static_cast<EntityImpl*>(object)->DrawInto(context);
}
int DrawViewport(void* object, void* context) {
    return static_cast<EntityImpl*>(object)->DrawIntoViewport(context);
}

}  // namespace

int EntityDrawThroughContexts(EntityImpl* entity) {
    if (!entity) return 0;
    return GraphicsObjectDraw(&DrawWorld, &DrawViewport, entity);
}

// Each services table is taken out by setting an empty one, which returns the table in force; the
// draw members are then overwritten and the table is put back, so members filled elsewhere
// survive. Nothing should draw between the two calls, as the seam is empty then.
void GraphicsSeamsInstall() {
    RayDisplayServices ray = RayDisplayServicesSet(RayDisplayServices{});
    ray.drawRay = &DrawRay;
    ray.drawInfiniteLine = &DrawInfiniteLine;
    ray.viewHeight = &ViewHeight;
    RayDisplayServicesSet(ray);

    LeaderDrawServices leader = LeaderDrawServicesSet(LeaderDrawServices{});
    leader.colour = &SetColour;
    leader.fillMode = &SetFill;
    leader.marker = &SetMarker;
    leader.polyline = &Polyline;
    leader.polygon = &Polygon;
    leader.circle = &Circle;
    LeaderDrawServicesSet(leader);

    MlineDrawServices mline = MlineDrawServicesSet(MlineDrawServices{});
    // Multilines need MlineFill rather than the plain SetFill used for leaders, otherwise MlineArc
    // would not learn that filling is on.
    mline.fillMode = &MlineFill;
    mline.marker = &SetMarker;
    mline.colour = &SetColour;
    mline.linetype = &SetLinetype;
    mline.polyline = &Polyline;
    mline.polygon = &Polygon;
    mline.arc = &MlineArc;
    MlineDrawServicesSet(mline);

    ToleranceFrameServices frame = ToleranceFrameServicesSet(ToleranceFrameServices{});
    frame.colour = &SetColour;
    frame.polyline = &Polyline;
    frame.line = &Line;
    ToleranceFrameServicesSet(frame);

    OleFrameDrawHookSet(&OleFrame);

    FormattedTextDrawServices text = FormattedTextDrawServicesSet(FormattedTextDrawServices{});
    text.outlineOnly = &OutlineOnly;
    text.polyline = &Polyline;
    text.drawRun = &DrawRun;
    FormattedTextDrawServicesSet(text);

    RunMetricsHookSet(&MeasureRun);
    // Object entities draw through the road; a deleted viewport reaches the per-viewport context once,
    // from the viewport delete itself.
    ObjectEntityDrawServicesSet({&GraphicsObjectDraw, &ViewContextViewportRemoved});
    ObjectEntityDrawSet(&CurrentObjectEntityDraw);
}

}  // namespace drafter
