// Graphics output classes: the drawing contexts through which objects draw themselves.
//
// Objects whose geometry the entity drawing does not know (object entities, leaders, multilines,
// formatted text, tolerance frames, embedded-object frames, outline-font glyphs) are handed a context, ask
// it for its attribute sink and its geometry sink, set colour, layer, linetype, marker and fill type on the
// first and make geometry calls on the second. Two program-wide contexts exist from start-up:
// TheGraphicsContext (drawing that does not depend on the viewport) and TheViewGraphicsContext (drawing
// repeated once per viewport of the active display chain). The road that draws one object through both:
//
//     GraphicsObjectDraw(&DrawWorld, &DrawPerViewport, object);   // EntityImpl: DrawInto / DrawIntoViewport
//
// The screen forms of the geometry sinks are in display/screen_sinks.cpp; the data objects that mesh,
// shell and styled-text calls take are in display/graphics/graphics_data.h. Every geometry call answers non-zero to
// ask the caller to stop drawing (1 while a drawing abort is pending).
//
// 64-bit: the contexts hold pointers in memory only; nothing here leaves the process.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"
#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

struct Viewport;
class GraphicsContext;
class ViewGraphicsContext;
class EdgeAttributesHandle;
class FaceAttributesHandle;
class VertexAttributesHandle;
class TextStyleParamsHandle;

// ---- Regeneration kinds ---------------------------------------------------------------------------------

// The regeneration kind from a viewport's viewKind: 0..4 give 1..5, anything else 0.
int ViewKindFromFlag(int viewKind);
// The kind in which the screen sinks draw nothing.
constexpr int kRegenKindNoDraw = 5;

// Attribute callback kinds sent by the screen attribute sink.
constexpr int kGraphicsAttrColour = 30;
constexpr int kGraphicsAttrLayer = 31;
constexpr int kGraphicsAttrMarker = 32;

// Fill types (SetFillType): areas filled, areas as outlines.
constexpr int kGraphicsFillAreas = 1;
constexpr int kGraphicsFillOutlines = 2;

// Arc types of the arc calls.
constexpr int kArcTypePlain = 0;
constexpr int kArcTypeSector = 1;
constexpr int kArcTypeChord = 2;

// Module constants (choices of this program): distances from the eye and twist angles this small count as
// 0 (PixelSize, CameraUp); the geometry library's tolerances.
constexpr double kGraphicsDistanceThreshold = 1e-10;
constexpr double kGraphicsAngleThreshold = 1e-10;

// ---- The drawing abort --------------------------------------------------------------------------------

// 1 while DrawingAbortFlag (display/fonts/font_context.h) is set, else 0.
int GraphicsDrawAbortPending();

// ---- Services from above --------------------------------------------------------------------------------

// What the contexts ask of subsystems above the display; null members answer 0.
struct GraphicsContextServices {
    // The drawing's view-dependent drawing switch (a 16-bit header variable), sign-extended.
    int (*headerSetting)() = nullptr;
};
GraphicsContextServices GraphicsContextServicesSet(const GraphicsContextServices& services);

// ---- GraphicsView ---------------------------------------------------------------------------------------

// The viewports known to a context (index = the viewport's number within the view; -1 marks a removed
// one) and the view queries on the current viewport.
class GraphicsView : public ObjectBase {
public:
    GraphicsView();
    ~GraphicsView() override = default;
    ClassDescriptor* ClassDesc() const override;

    // The current viewport's view matrix premultiplied by the model transform in effect.
    virtual void ModelToEye(Matrix44* out) const;
    virtual void EyeToModel(Matrix44* out) const;
    // The size of one screen pixel in drawing units at the point.
    virtual void PixelSize(const Point3& point, Point2* out) const;
    virtual void CameraPosition(Point3* out) const;
    virtual void CameraTarget(Point3* out) const;
    virtual void CameraUp(Vector3* out) const;
    // Bit 0 of the current viewport's viewMode.
    virtual int IsPerspective() const;
    // The current viewport's index in the list, -1 when it is not listed.
    virtual int ViewportNumber() const;

    PtrArray viewports;
};
DRAFTER_DECLARE_CLASS(GraphicsView)

// The entry of a removed viewport.
inline Viewport* const kGraphicsViewRemoved = reinterpret_cast<Viewport*>(static_cast<std::intptr_t>(-1));

// ---- Attribute sinks ------------------------------------------------------------------------------------

// The screen form: colour and layer changes reach the attribute callback of the drawing layer.
class GraphicsAttributes : public ObjectBase {
public:
    GraphicsAttributes() = default;
    ClassDescriptor* ClassDesc() const override;

    // 0 stands for the effective colour of the entity being drawn.
    virtual void SetColour(std::int16_t colour);
    // A layer the legacy table does not hold (or holds erased) becomes -1.
    virtual void SetLayerName(const char* name);
    virtual void SetLayerIndex(std::int16_t index);
    virtual void SetLinetypeIndex(std::int16_t index);
    // Answers the index found, or -1 (linetype left unchanged).
    virtual int SetLinetypeName(const char* name);
    // The callback's answer, 0 without a callback; nothing stored.
    virtual int SetMarker(std::int32_t marker);
    virtual void SetFillType(std::int32_t fillType);
    virtual std::int16_t Colour() const { return colour; }
    virtual std::int16_t Layer() const { return layer; }
    virtual std::int16_t Linetype() const { return linetype; }
    virtual std::int32_t FillType() const { return fillType; }

    std::int32_t fillType = 0;
    std::int16_t colour = 256;
    std::int16_t layer = 0;
    std::int16_t linetype = 0;
};
DRAFTER_DECLARE_CLASS(GraphicsAttributes)

// The capture device's attribute sink: stores without callbacks.
class CaptureAttributes : public GraphicsAttributes {
public:
    ClassDescriptor* ClassDesc() const override;
    void SetColour(std::int16_t colour) override;
    void SetLayerName(const char* name) override;
    void SetLayerIndex(std::int16_t index) override;
    int SetMarker(std::int32_t marker) override;
    virtual ObjectId* LayerId() { return &layerId; }
    void SetLayerId(ObjectId id) { layerId = id; }

    ObjectId layerId = kNullObjectId;
};
DRAFTER_DECLARE_CLASS(CaptureAttributes)

// The index of a name in a legacy table (layer or linetype), -1 when none is live.
int GraphicsTableIndexOf(int table, const char* name);

// ---- Geometry sinks -------------------------------------------------------------------------------------

// The geometry interface; its own operations are the screen form for a GraphicsContext (screen_sinks.cpp).
class GraphicsGeometry : public ObjectBase {
public:
    explicit GraphicsGeometry(GraphicsContext* ownerContext = nullptr) : owner(ownerContext) {}
    ClassDescriptor* ClassDesc() const override;

    virtual void ModelTransform(Matrix44* out);
    virtual void ModelTransformInverse(Matrix44* out);
    virtual int ExtentsBox(const Point3& low, const Point3& high);
    virtual int CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3);
    virtual int Circle(const Point3& centre, double radius, const Vector3& normal);
    virtual int ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType);
    virtual int Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                    double sweep, int arcType);
    virtual int Polyline(int count, const Point3* points);
    virtual int Polygon(int count, const Point3* points);
    virtual int Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,
                     FaceAttributesHandle* faces, VertexAttributesHandle* vertices);
    virtual int Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
                      EdgeAttributesHandle* edges, FaceAttributesHandle* faces, VertexAttributesHandle* vertices);
    virtual int Text(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
                     double widthFactor, double obliqueAngle, const char* text);
    virtual int StyledText(const Point3& position, const Vector3& normal, const Vector3& direction,
                           const char* text, int length, int raw, TextStyleParamsHandle* style);
    virtual int ConstructionLine(const Point3& p1, const Point3& p2);
    virtual int Ray(const Point3& base, const Point3& through);

    GraphicsContext* owner;
};
DRAFTER_DECLARE_CLASS(GraphicsGeometry)

// The geometry sink of the ViewGraphicsContext (screen form): the interface of GraphicsGeometry in the same
// order, then the three eye-coordinate operations.
class ViewportGeometrySink : public ObjectBase {
public:
    explicit ViewportGeometrySink(ViewGraphicsContext* ownerContext = nullptr) : owner(ownerContext) {}
    ClassDescriptor* ClassDesc() const override;

    virtual void ModelTransform(Matrix44* out);
    virtual void ModelTransformInverse(Matrix44* out);
    virtual int ExtentsBox(const Point3& low, const Point3& high);
    virtual int CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3);
    virtual int Circle(const Point3& centre, double radius, const Vector3& normal);
    virtual int ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType);
    virtual int Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                    double sweep, int arcType);
    virtual int Polyline(int count, const Point3* points);
    virtual int Polygon(int count, const Point3* points);
    virtual int Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,
                     FaceAttributesHandle* faces, VertexAttributesHandle* vertices);
    virtual int Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
                      EdgeAttributesHandle* edges, FaceAttributesHandle* faces, VertexAttributesHandle* vertices);
    virtual int Text(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
                     double widthFactor, double obliqueAngle, const char* text);
    virtual int StyledText(const Point3& position, const Vector3& normal, const Vector3& direction,
                           const char* text, int length, int raw, TextStyleParamsHandle* style);
    virtual int ConstructionLine(const Point3& p1, const Point3& p2);
    virtual int Ray(const Point3& base, const Point3& through);
    // Corners in eye coordinates of the current viewport into the tracked extents.
    virtual int ExtentsBoxEye(const Point3& low, const Point3& high);
    // Points in display coordinates, drawn pair by pair within the viewport's window.
    virtual int PolylineEye(int count, const Point3* points);
    // A filled polygon in display coordinates, triangulated.
    virtual int PolygonEye(int count, const Point3* points);

    ViewGraphicsContext* owner;
};
DRAFTER_DECLARE_CLASS(ViewportGeometrySink)

// ---- The contexts ---------------------------------------------------------------------------------------

class GraphicsContext : public ObjectBase {
public:
    GraphicsContext();
    ~GraphicsContext() override;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    ClassDescriptor* ClassDesc() const override;

    virtual void SetRegenKind(std::int32_t kind) { regenKind = kind; }
    virtual std::int32_t RegenKind() const { return regenKind; }
    virtual GraphicsView* View() const { return view; }
    virtual GraphicsAttributes* Attributes() const { return attributes; }
    virtual void SetAttributes(GraphicsAttributes* sink) { attributes = sink; }
    virtual GraphicsGeometry* Geometry() const { return geometry; }
    virtual void SetGeometry(GraphicsGeometry* sink) { geometry = sink; }
    virtual void SetViewport(Viewport* v) { viewport = v; }
    virtual void SetViewportChain(Viewport* head) { viewportChain = head; }
    virtual void SetFlag() { flag = 1; }
    virtual void ClearFlag() { flag = 0; }
    virtual std::int32_t Flag() const { return flag; }
    virtual std::int32_t DrawAborted() const;
    virtual std::int32_t ChainHoldState() const;
    virtual std::int32_t HeaderSetting() const;
    virtual double Deviation(std::int32_t kind, const Point3& point) const;
    // The pass brackets of the road: Begin prepares, End answers the pass's result (the abort state).
    virtual void Begin() {}
    virtual std::int32_t End() { return DrawAborted(); }

    std::int32_t regenKind = 0;
    GraphicsView* view = nullptr;
    GraphicsAttributes* attributes = nullptr;
    GraphicsGeometry* geometry = nullptr;
    Viewport* viewport = nullptr;
    Viewport* viewportChain = nullptr;
    std::int32_t flag = 0;
};
DRAFTER_DECLARE_CLASS(GraphicsContext)

class ViewGraphicsContext : public ObjectBase {
public:
    ViewGraphicsContext();
    ~ViewGraphicsContext() override;
    ViewGraphicsContext(const ViewGraphicsContext&) = delete;
    ViewGraphicsContext& operator=(const ViewGraphicsContext&) = delete;
    ClassDescriptor* ClassDesc() const override;

    virtual void SetRegenKind(std::int32_t kind) { regenKind = kind; }
    virtual std::int32_t RegenKind() const { return regenKind; }
    virtual GraphicsView* View() const { return view; }
    virtual GraphicsAttributes* Attributes() const { return attributes; }
    virtual ViewportGeometrySink* Geometry() const { return geometry; }
    virtual void SetViewport(Viewport* v) { viewport = v; }
    virtual void SetFlag() { flag = 1; }
    virtual void ClearFlag() { flag = 0; }
    virtual std::int32_t Flag() const { return flag; }
    virtual std::int32_t DrawAborted() const;
    virtual std::int32_t ChainHoldState() const;
    virtual std::int32_t HeaderSetting() const;
    virtual double Deviation(std::int32_t kind, const Point3& point) const;
    virtual void Begin() {}
    virtual std::int32_t End() { return DrawAborted(); }
    // Inserts the viewport at addedCount and counts it.
    virtual void ViewportAdded(Viewport* v);
    // Marks the viewport's entry -1 and counts it.
    virtual void ViewportRemoved(Viewport* v);
    // 1 when the entry at index is a viewport; an index beyond the list grows it with empty entries.
    virtual std::int32_t ViewportLive(std::int32_t index);
    virtual std::int32_t RemovedCount() const { return removedCount; }

    std::int32_t regenKind = 0;
    GraphicsView* view = nullptr;
    GraphicsAttributes* attributes = nullptr;
    ViewportGeometrySink* geometry = nullptr;
    Viewport* viewport = nullptr;
    std::int32_t flag = 0;
    std::int32_t removedCount = 0;
    std::int32_t addedCount = 0;
};
DRAFTER_DECLARE_CLASS(ViewGraphicsContext)

// The two program-wide contexts (GraphicsContextsCreate makes them; never replaced while the program runs).
extern GraphicsContext* TheGraphicsContext;
extern ViewGraphicsContext* TheViewGraphicsContext;
// Registers the classes of this module (idempotent).
void GraphicsContextClassesRegister();
// Makes both contexts when they are not there; answers 0, or 1 when memory ran out.
int GraphicsContextsCreate();
// Destroys both contexts and the road's sinks (program end and tests).
void GraphicsContextsDestroy();

// The viewport records' notices: a viewport made (the drawing's first one and every further one) and one
// deleted reach TheViewGraphicsContext (made first when it is not there).
void ViewContextViewportAdded(Viewport* viewport);
void ViewContextViewportRemoved(Viewport* viewport);

// ---- The road --------------------------------------------------------------------------------------------

// One object through both contexts: installs the road's own screen sinks in the world context, its chain
// head and current viewport, the regeneration kind on both; linetype (the effective one) and fill type (2
// below viewKind 2, else 1) on the attribute sink; the world draw. When that answers 0, each viewport of the
// active chain in turn is made current and detached (its chain link cleared, and it alone the chain) for the
// per-viewport draw; the walk ends with the chain's head current. Answers the last pass's End.
using GraphicsDrawFn = int (*)(void* object, void* context);
int GraphicsObjectDraw(GraphicsDrawFn worldDraw, GraphicsDrawFn viewportDraw, void* object);
// The fill type of the road for a viewKind.
int GraphicsFillTypeFor(int viewKind);

}  // namespace drafter
