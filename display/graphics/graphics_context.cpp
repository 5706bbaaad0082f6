// Graphics output classes (graphics_context.h).
#include "display/graphics/graphics_context.h"

#include <cmath>
#include <cstring>

#include "database/tables/legacy_table.h"
#include "database/tables/table_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/fonts/font_context.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/legacy_tables.h"
#include "geometry/transform34.h"

namespace drafter {

// Links the drawing of objects with the viewports they appear in. GraphicsObjectDraw is the main
// path: it makes the two shared contexts if needed, draws the object once through the world
// context, and may then draw it again through the per-view context for each viewport of the active
// chain. The view queries answer for whatever CurrentViewport is at the moment of the call, so
// that global must be set before they are asked. Attribute sinks remember colour, layer, linetype
// and fill type, and the plain ones also pass some of these to the OutputAttr callback, which the
// capturing ones never do.
DRAFTER_DEFINE_CLASS(GraphicsView, "GraphicsView", "ObjectBase")
DRAFTER_DEFINE_CLASS(GraphicsAttributes, "GraphicsAttributes", "ObjectBase")
DRAFTER_DEFINE_CLASS(CaptureAttributes, "CaptureAttributes", "GraphicsAttributes")
DRAFTER_DEFINE_CLASS(GraphicsGeometry, "GraphicsGeometry", "ObjectBase")
DRAFTER_DEFINE_CLASS(ViewportGeometrySink, "ViewportGeometry", "ObjectBase")
DRAFTER_DEFINE_CLASS(GraphicsContext, "GraphicsContext", "ObjectBase")
DRAFTER_DEFINE_CLASS(ViewGraphicsContext, "ViewGraphicsContext", "ObjectBase")

GraphicsContext* TheGraphicsContext = nullptr;
ViewGraphicsContext* TheViewGraphicsContext = nullptr;

namespace {

GraphicsContextServices g_services;

// The road's own screen sinks of the world context, made on first use.
GraphicsGeometry* g_roadGeometry = nullptr;
GraphicsAttributes* g_roadAttributes = nullptr;

// The entity matrix as a 4 x 4 matrix.
Matrix44 ToMatrix44(const Transform34& t) {
    // Only the upper three rows are copied; the bottom row stays as the Matrix44 constructor
    // leaves it.
    Matrix44 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = t.m[r][c];
    return m;
}

// Narrowing to 16 bits and widening again keeps the sign: a stored 65535 reads as -1.
std::int32_t ChainHoldValue() {
    return static_cast<std::int32_t>(static_cast<std::int16_t>(ChainHold));
}

std::int32_t HeaderSettingValue() {
    if (!g_services.headerSetting) return 0;
    return static_cast<std::int32_t>(static_cast<std::int16_t>(g_services.headerSetting()));
}

// Ours: half the larger component of the pixel size at the point.
double DeviationAt(const GraphicsView* view, const Point3& point) {
    // Stays zero without a view or a current viewport, so the deviation is then 0. A pixel size of
    // 0.2 by 0.1 gives 0.1.
    Point2 size{0.0, 0.0};
    if (view && CurrentViewport) view->PixelSize(point, &size);
    return 0.5 * std::max(std::fabs(size.x), std::fabs(size.y));
}

}  // namespace

// ---- Regeneration kinds and the abort -----------------------------------------------------------------

int ViewKindFromFlag(int viewKind) {
    // Shifts the kinds 0 to 4 up to 1 to 5, which leaves 0 free for a kind outside that range.
    return (viewKind >= 0 && viewKind <= 4) ? viewKind + 1 : 0;
}

int GraphicsDrawAbortPending() {
    return DrawingAbortFlag != 0 ? 1 : 0;
}

// Hands back the replaced set, so a caller can put it in again later.
GraphicsContextServices GraphicsContextServicesSet(const GraphicsContextServices& services) {
    const GraphicsContextServices old = g_services;
    g_services = services;
    return old;
}

// ---- GraphicsView ---------------------------------------------------------------------------------------

GraphicsView::GraphicsView() {
    PtrArrayPush(&viewports, &OverallPaperView);
}

// Starts from the model transform of a temporary geometry sink, named by class so that no override
// steps in, and then applies the view matrix on top. Without a current viewport the model
// transform alone is the answer.
void GraphicsView::ModelToEye(Matrix44* out) const {
    GraphicsGeometry screen(nullptr);
    screen.GraphicsGeometry::ModelTransform(out);
    if (!CurrentViewport) return;
    const Matrix44 view = ToMatrix44(CurrentViewport->viewMatrix());
    Matrix44PreMultiply(out, &view);
}

void GraphicsView::EyeToModel(Matrix44* out) const {
    ModelToEye(out);
    Matrix44Invert(out);
}

void GraphicsView::PixelSize(const Point3& point, Point2* out) const {
    Viewport* const v = CurrentViewport;
    if (!v) {
        *out = Point2{0.0, 0.0};
        return;
    }
    double s = 1.0;
    if (IsPerspective()) {
        Point3 camera;
        CameraPosition(&camera);
        const double d = Point3DistanceTo(camera, point);
        const double e = std::fabs(v->eyeDistance() - d);
        // Keeps a divisor near zero out; the scale then stays 1, as in a parallel view.
        if (e > kGraphicsDistanceThreshold) s = v->geometry.targetPlaneZ / e;
    }
    *out = Point2{v->unitsPerPixelX * s, v->unitsPerPixelY * s};
}

// Starts at the camera target and goes along the unit view direction: by the eye distance in
// perspective, by one unit in a parallel view, where only the direction carries meaning. Without a
// viewport it equals the target, which is then the origin.
void GraphicsView::CameraPosition(Point3* out) const {
    Point3 t;
    CameraTarget(&t);
    Viewport* const v = CurrentViewport;
    if (!v) {
        *out = t;
        return;
    }
    Vector3 d = v->viewDirection();
    Vector3Normalize(d);
    *out = IsPerspective() ? t + d * v->eyeDistance() : t + d;
}

void GraphicsView::CameraTarget(Point3* out) const {
    Viewport* const v = CurrentViewport;
    if (!v) {
        *out = Point3{};
        return;
    }
    // The view centre lies in the plane of the view, so it is turned by the inverse view matrix
    // before it is added to the target point.
    const Point3 centre{v->viewCentreX, v->viewCentreY, 0.0};
    Point3 rotated;
    TransformPoint(&rotated, &centre, &v->inverseViewMatrix(), 0);
    *out = Point3{v->viewTarget.x + rotated.x, v->viewTarget.y + rotated.y, v->viewTarget.z + rotated.z};
}

void GraphicsView::CameraUp(Vector3* out) const {
    Viewport* const v = CurrentViewport;
    if (!v) {
        *out = Vector3{0, 1, 0};
        return;
    }
    Vector3 d = v->viewDirection();
    Vector3Normalize(d);
    Vector3 x;
    ExtrusionXAxis(&x, d);
    // Crossing the direction with the X axis derived from it gives a vector perpendicular to both,
    // the up direction before any twist.
    Vector3 up = Vector3Cross(d, x);
    Vector3Normalize(up);
    const double twist = v->twistAngle;
    if (std::fabs(twist) > kGraphicsAngleThreshold) {
        // Rodrigues' rotation of up about the unit axis d.
        const double c = std::cos(twist);
        const double s = std::sin(twist);
        // For d (0,0,1), up (0,1,0) and a quarter turn, k is (-1,0,0) and so is the result. The
        // term along d adds nothing beyond rounding, since up is perpendicular to d.
        const Vector3 k = Vector3Cross(d, up);
        up = up * c + k * s + d * (Vector3Dot(d, up) * (1.0 - c));
    }
    *out = up;
}

int GraphicsView::IsPerspective() const {
    return (CurrentViewport && (CurrentViewport->viewMode & kViewModePerspective)) ? 1 : 0;
}

// Finds the viewport by address; -1 means the list does not hold it.
int GraphicsView::ViewportNumber() const {
    for (std::int32_t i = 0; i < viewports.count; ++i)
        if (viewports.items[i] == CurrentViewport) return i;
    return -1;
}

// ---- Attribute sinks ------------------------------------------------------------------------------------

int GraphicsTableIndexOf(int table, const char* name) {
    // A null name, a missing table and an unknown name all end in -1, so callers have one failure
    // value to test.
    if (!name) return -1;
    LegacyTableHandle* handle = LegacyTableHandleOf(table);
    if (!handle) return -1;
    LegacyTableEntry entry{};
    // An erased record answers -1 as well.
    const int index = TableLookupByName(handle, name, &entry);
    return index < 0 ? -1 : index;
}

void GraphicsAttributes::SetColour(std::int16_t value) {
    // Colour 0 is replaced by the effective colour of the entity being drawn, and the replacement
    // is what gets stored. The callback receives it as an unsigned 16-bit value, so -1 arrives as
    // 65535.
    const std::int16_t c = value == 0 ? EntityDrawState.effectiveColour : value;
    if (OutputAttr)
        OutputAttr(kGraphicsAttrColour, static_cast<int>(EntityDrawState.effectiveLayer),
                   static_cast<int>(static_cast<std::uint16_t>(c)), 0);
    colour = c;
}

void GraphicsAttributes::SetLayerName(const char* name) {
    SetLayerIndex(static_cast<std::int16_t>(GraphicsTableIndexOf(kLegacyTableLayer, name)));
}

void GraphicsAttributes::SetLayerIndex(std::int16_t index) {
    if (OutputAttr) OutputAttr(kGraphicsAttrLayer, static_cast<int>(static_cast<std::uint16_t>(index)), 0, 0);
    layer = index;
}

// Only stores the index; unlike colour and layer, no callback is told.
void GraphicsAttributes::SetLinetypeIndex(std::int16_t index) {
    linetype = index;
}

int GraphicsAttributes::SetLinetypeName(const char* name) {
    const int index = GraphicsTableIndexOf(kLegacyTableLinetype, name);
    // An unknown name leaves the previous linetype in place, and the -1 returned tells the caller
    // so.
    if (index >= 0) linetype = static_cast<std::int16_t>(index);
    return index;
}

int GraphicsAttributes::SetMarker(std::int32_t marker) {
    // The drawing layer's attribute callback answers nothing: a call that was made answers 0 as well.
    if (OutputAttr) OutputAttr(kGraphicsAttrMarker, 0, 0, static_cast<ObjectId>(marker));
    return 0;
}

void GraphicsAttributes::SetFillType(std::int32_t value) {
    fillType = value;
}

// Stores the value untouched: 0 stays 0 here instead of becoming the effective colour, and nothing
// is sent to the screen.
void CaptureAttributes::SetColour(std::int16_t value) {
    colour = value;
}

void CaptureAttributes::SetLayerName(const char* name) {
    layer = static_cast<std::int16_t>(GraphicsTableIndexOf(kLegacyTableLayer, name));
}

void CaptureAttributes::SetLayerIndex(std::int16_t index) {
    layer = index;
}

int CaptureAttributes::SetMarker(std::int32_t) {
    return 0;
}

// ---- The contexts ---------------------------------------------------------------------------------------

GraphicsContext::GraphicsContext() : view(new GraphicsView()) {}

// Deletes the view alone. Geometry and attribute sinks set on this context belong to whoever made
// them.
GraphicsContext::~GraphicsContext() {
    delete view;
}

std::int32_t GraphicsContext::DrawAborted() const {
    return GraphicsDrawAbortPending();
}
std::int32_t GraphicsContext::ChainHoldState() const {
    return ChainHoldValue();
}
std::int32_t GraphicsContext::HeaderSetting() const {
    return HeaderSettingValue();
}
double GraphicsContext::Deviation(std::int32_t, const Point3& point) const {
    return DeviationAt(view, point);
}

ViewGraphicsContext::ViewGraphicsContext()
    : view(new GraphicsView()), attributes(new GraphicsAttributes()), geometry(new ViewportGeometrySink(this)) {}

// Here all three parts were made by the constructor and are owned. The geometry sink, which was
// handed this context, goes first.
ViewGraphicsContext::~ViewGraphicsContext() {
    delete geometry;
    delete attributes;
    delete view;
}

std::int32_t ViewGraphicsContext::DrawAborted() const {
    return GraphicsDrawAbortPending();
}
std::int32_t ViewGraphicsContext::ChainHoldState() const {
    return ChainHoldValue();
}
std::int32_t ViewGraphicsContext::HeaderSetting() const {
    return HeaderSettingValue();
}
double ViewGraphicsContext::Deviation(std::int32_t, const Point3& point) const {
    return DeviationAt(view, point);
}

// Inserts at the running count of additions, moving later entries up. The count does not drop on
// removal, because a removed viewport keeps its slot.
void ViewGraphicsContext::ViewportAdded(Viewport* v) {
    PtrArrayInsertAt(&view->viewports, addedCount, v);
    ++addedCount;
}

void ViewGraphicsContext::ViewportRemoved(Viewport* v) {
    for (std::int32_t i = 0; i < view->viewports.count; ++i) {
        if (view->viewports.items[i] == v) {
            // The slot is marked, not taken out, so the numbers of the other viewports hold: with
            // entry 1 of three removed, entry 2 is still found at 2.
            view->viewports.items[i] = kGraphicsViewRemoved;
            ++removedCount;
            return;
        }
    }
}

// Asking can change the list: an index past the end lengthens it with null entries. With 2
// entries, index 5 brings it to 6 and answers 0. The array is grown first because the loop writes
// straight into its items.
std::int32_t ViewGraphicsContext::ViewportLive(std::int32_t index) {
    if (index < 0) return 0;
    PtrArray& list = view->viewports;
    if (index >= list.count) {
        PtrArrayGrow(&list, index + 1);
        while (list.count <= index) list.items[list.count++] = nullptr;
        return 0;
    }
    void* entry = list.items[index];
    // Null padding and the removal mark both count as not live.
    return (entry && entry != kGraphicsViewRemoved) ? 1 : 0;
}

void GraphicsContextClassesRegister() {
    GraphicsViewClassRegister();
    GraphicsAttributesClassRegister();
    CaptureAttributesClassRegister();
    GraphicsGeometryClassRegister();
    ViewportGeometrySinkClassRegister();
    GraphicsContextClassRegister();
    ViewGraphicsContextClassRegister();
}

// Makes just what is missing, so it may be called repeatedly; 0 means both contexts exist.
int GraphicsContextsCreate() {
    if (!TheGraphicsContext) TheGraphicsContext = new GraphicsContext();
    if (!TheViewGraphicsContext) TheViewGraphicsContext = new ViewGraphicsContext();
    return (TheGraphicsContext && TheViewGraphicsContext) ? 0 : 1;
}

// The world context does not delete its sinks, so the road's own are deleted here. Clearing each
// pointer lets a later draw build everything anew.
void GraphicsContextsDestroy() {
    delete g_roadGeometry;
    g_roadGeometry = nullptr;
    delete g_roadAttributes;
    g_roadAttributes = nullptr;
    delete TheViewGraphicsContext;
    TheViewGraphicsContext = nullptr;
    delete TheGraphicsContext;
    TheGraphicsContext = nullptr;
}

void ViewContextViewportAdded(Viewport* viewport) {
    // Contexts are made on demand, since a viewport may be added before anything is drawn.
    if (GraphicsContextsCreate() == 0) TheViewGraphicsContext->ViewportAdded(viewport);
}

void ViewContextViewportRemoved(Viewport* viewport) {
    if (TheViewGraphicsContext) TheViewGraphicsContext->ViewportRemoved(viewport);
}

// ---- The road --------------------------------------------------------------------------------------------

int GraphicsFillTypeFor(int viewKind) {
    // Kinds below 2 get outlines, kinds from 2 up get filled areas.
    return viewKind < 2 ? kGraphicsFillOutlines : kGraphicsFillAreas;
}

// Returns 1 when the contexts or sinks cannot be made, otherwise the End answer of the last pass
// that ran. The per-viewport pass runs only if worldDraw answered 0 and a viewportDraw was given.
int GraphicsObjectDraw(GraphicsDrawFn worldDraw, GraphicsDrawFn viewportDraw, void* object) {
    if (GraphicsContextsCreate() != 0) return 1;
    GraphicsContext* const world = TheGraphicsContext;
    ViewGraphicsContext* const perView = TheViewGraphicsContext;
    if (!g_roadGeometry) g_roadGeometry = new GraphicsGeometry(world);
    if (!g_roadAttributes) g_roadAttributes = new GraphicsAttributes();
    if (!g_roadGeometry || !g_roadAttributes) return 1;

    const int viewKind = CurrentViewport ? CurrentViewport->viewKind : 0;
    // Set on every call, so the world pass draws into these sinks whatever was installed on the
    // context before.
    world->SetGeometry(g_roadGeometry);
    world->SetAttributes(g_roadAttributes);
    world->SetViewportChain(ActiveChainHead);
    world->SetViewport(CurrentViewport);
    world->SetRegenKind(ViewKindFromFlag(viewKind));
    perView->SetRegenKind(ViewKindFromFlag(viewKind));

    world->Begin();
    // Read once before either draw function runs, so the world pass and each viewport start from
    // the same linetype.
    const std::int16_t linetype = static_cast<std::int16_t>(EffectiveLinetypeIndex());
    world->Attributes()->SetLinetypeIndex(linetype);
    world->Attributes()->SetFillType(GraphicsFillTypeFor(viewKind));
    // A null worldDraw counts as 1, which also ends the work after the world pass.
    const int done = worldDraw ? worldDraw(object, world) : 1;
    const std::int32_t worldAnswer = world->End();
    if (done != 0 || !viewportDraw) return worldAnswer;

    perView->Begin();
    Viewport* const head = ActiveChainHead;
    Viewport* v = head;
    while (v) {
        // Remembered before the link is cut below; the loop could not go on without it.
        Viewport* const next = v->chainNext;
        CurrentViewport = v;
        // The viewport stands alone while it is drawn.
        v->chainNext = nullptr;
        // With its link cut and the head pointing at it, code that walks the active chain meets
        // this viewport alone.
        ActiveChainHead = v;
        perView->SetViewport(v);
        perView->Attributes()->SetLinetypeIndex(linetype);
        // Chosen from each viewport's own kind, so one chain can mix outlines and filled areas.
        perView->Attributes()->SetFillType(GraphicsFillTypeFor(v->viewKind));
        viewportDraw(object, perView);
        // Head and link are put back before the next viewport is taken; otherwise the chain would
        // stay broken after this one.
        ActiveChainHead = head;
        v->chainNext = next;
        v = next;
    }
    // The loop leaves CurrentViewport at the last viewport drawn, so it is moved to the head of
    // the chain. With an empty chain it was never changed.
    if (head) CurrentViewport = head;
    return perView->End();
}

}  // namespace drafter
