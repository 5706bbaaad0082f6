// Drawing a model entity's cached body (body_draw.h).
#include "modelling/commands/body_draw.h"

#include <cstdint>
#include <vector>

#include "display/graphics/graphics_context.h"
#include "modelling/display/body_draw_context.h"
#include "modelling/display/curve_display.h"
#include "modelling/kernel/topology.h"

namespace drafter {
namespace {

// Draws a body from the curve lists kept in its BodyCache, and shades faces from meshes asked of
// the kernel. The two entry points wrap the caller's graphics context in an adapter on the stack,
// make it current through these two pointers, bring the cache up to date when there is a body, and
// then send the lists out. The pointers let DrawContextPoll reach the running draw without a
// context being passed down. A nonzero poll ends the draw early, still with kModelOk, so the
// result does not tell a stopped draw from a complete one.
BodyDrawContext* g_drawContext = nullptr;
BodyViewContext* g_viewContext = nullptr;

// Keeps the current contexts for one draw and forgets them after it (the adapters live on the stack).
class CurrentContexts {
public:
    CurrentContexts(BodyDrawContext* draw, BodyViewContext* view)
        : oldDraw_(g_drawContext), oldView_(g_viewContext) {
        // Both pointers are replaced even when one argument is null, so a poll inside a nested
        // draw cannot reach the outer draw's context; the destructor puts the outer pair back.
        g_drawContext = draw;
        g_viewContext = view;
    }
    ~CurrentContexts() {
        g_drawContext = oldDraw_;
        g_viewContext = oldView_;
    }
    CurrentContexts(const CurrentContexts&) = delete;
    CurrentContexts& operator=(const CurrentContexts&) = delete;

private:
    BodyDrawContext* oldDraw_;
    BodyViewContext* oldView_;
};

void SetColourAndMarker(GraphicsAttributes* attributes, int colour, std::int32_t marker) {
    if (!attributes) return;
    attributes->SetColour(static_cast<std::int16_t>(colour));
    attributes->SetMarker(marker);
}

// One list's records through the context's sinks (GraphicsContext or ViewGraphicsContext).
template <class Context>
void DrawList(Context* context, const CurveDisplayList* list) {
    // The type is deduced because the two context classes may return different geometry classes;
    // both need Polyline, CircleThrough3 and ArcThrough3.
    auto* geometry = context->Geometry();
    if (!geometry) return;
    const int n = CurveDisplayListCount(list);
    for (int i = 0; i < n; ++i) {
        const CurveDisplayRecord* record = CurveDisplayListAt(list, i);
        if (!record || !record->points) continue;
        const Point3* p = record->points;
        switch (record->kind) {
            case kCurveDisplaySegment:
                // The count is checked before the attributes are set, so a record with too few
                // points changes neither colour nor marker; the continue moves on to the next
                // record.
                if (record->pointCount < 2) continue;
                SetColourAndMarker(context->Attributes(), record->displayValue, record->index);
                geometry->Polyline(2, p);
                break;
            case kCurveDisplayCircle:
                if (record->pointCount < 3) continue;
                SetColourAndMarker(context->Attributes(), record->displayValue, record->index);
                geometry->CircleThrough3(p[0], p[1], p[2]);
                break;
            case kCurveDisplayArc:
                if (record->pointCount < 3) continue;
                SetColourAndMarker(context->Attributes(), record->displayValue, record->index);
                geometry->ArcThrough3(p[0], p[1], p[2], 0);
                break;
            case kCurveDisplaySampled:
                if (record->pointCount < 2) continue;
                SetColourAndMarker(context->Attributes(), record->displayValue, record->index);
                geometry->Polyline(record->pointCount, p);
                break;
            default:
                break;
        }
    }
}

// The wire-display routine: everything of a wire display is in the cache's lists.
void WireDisplay(KernelBody*, GraphicsContext*) {}

// The shaded routine: each face's facets as one shell, in the face's tag colour (else the entity's),
// marker minus the face's number.
void ShadedDisplay(KernelBody* body, GraphicsContext* context, int colour) {
    GraphicsGeometry* geometry = context->Geometry();
    if (!body || !geometry) return;
    PtrArray faces;
    BodyFaces(body, &faces, 0);
    KernelFacetMesh mesh;
    std::vector<std::int32_t> list;
    for (int i = 0; i < faces.count; ++i) {
        if (DrawContextPoll()) return;
        auto* face = static_cast<KernelEntity*>(faces.items[i]);
        if (KernelFaceMesh(face, 0, &mesh) != kModelOk || mesh.nodes.empty()) continue;
        list.clear();
        // Runs on through polygonNodes across all polygons of the face, so the sizes together must
        // not exceed the node count. Sizes 4 and 3 give the list 4, a, b, c, d, 3, e, f, g: nine
        // entries.
        std::size_t at = 0;
        for (int size : mesh.polygonSizes) {
            list.push_back(size);
            for (int k = 0; k < size; ++k) list.push_back(mesh.polygonNodes[at++]);
        }
        int value = colour;
        // Only a tag value is cut to its low 16 bits, so 0x10005 becomes 5; the entity's colour is
        // passed on as given.
        if (SubentityTagValue(face, &value) == kModelOk) value &= 0xFFFF;
        // The number is the face's place in the BodyFaces list, counted from 1. A face skipped for
        // want of a mesh still uses up its number: if the second of three is skipped, the markers
        // are -1 and -3.
        SetColourAndMarker(context->Attributes(), value, -(i + 1));
        geometry->Shell(static_cast<int>(mesh.nodes.size()), mesh.nodes.data(), static_cast<int>(list.size()),
                        list.data(), nullptr, nullptr, nullptr);
    }
}

}  // namespace

// The draw context is asked first, then the view context; with neither current the answer is 0,
// which lets the work go on.
int DrawContextPoll() {
    if (g_drawContext) return g_drawContext->Poll();
    if (g_viewContext) return g_viewContext->Poll();
    return 0;
}

int BodyDrawCached(KernelBody* body, void* context, int colour, BodyCache* cache, EntityListCache*) {
    auto* graphics = static_cast<GraphicsContext*>(context);
    if (!graphics || !cache) return kModelOk;
    GraphicsBodyDrawContext draw(graphics);
    // Declared after the adapter and so destroyed before it: the global pointer is reset while the
    // adapter still exists, on every return path.
    CurrentContexts current(&draw, nullptr);
    // A drag copy has no body: it draws its cache as it is.
    if (body) BodyCacheUpdate(cache, body, &draw, colour);
    if (DrawContextPoll()) return kModelOk;
    switch (draw.DisplayMode()) {
        case kBodyDrawWireMode1:
        case kBodyDrawWireMode2:
        case kBodyDrawWireMode5:
            DrawList(graphics, &cache->faceEdges);
            if (DrawContextPoll()) return kModelOk;
            DrawList(graphics, &cache->wireEdges);
            if (DrawContextPoll()) return kModelOk;
            WireDisplay(body, graphics);
            if (DrawContextPoll()) return kModelOk;
            // The isolines may be in the cache and still stay undrawn: the density is read from
            // the context at each draw.
            if (draw.IsolineDensity() > 0) DrawList(graphics, &cache->isolines);
            break;
        case kBodyDrawShadedMode3:
        case kBodyDrawShadedMode4:
            // Without a body this draws nothing, so a drag copy in a shaded mode shows only its
            // wire edges.
            ShadedDisplay(body, graphics, colour);
            if (DrawContextPoll()) return kModelOk;
            DrawList(graphics, &cache->wireEdges);
            break;
        default:
            break;
    }
    return kModelOk;
}

int BodyDrawSilhouettes(KernelBody* body, void* context, int colour, BodyCache* cache) {
    // The void pointer must hold a ViewGraphicsContext here, whereas BodyDrawCached needs a
    // GraphicsContext; the cast checks nothing.
    auto* graphics = static_cast<ViewGraphicsContext*>(context);
    if (!graphics || !cache) return kModelOk;
    GraphicsBodyViewContext view(graphics);
    CurrentContexts current(nullptr, &view);
    const int mode = view.DisplayMode();
    // Mode 5 draws as a wire mode in BodyDrawCached but gets no silhouettes. Leaving here also
    // spares the view update of the cache.
    if (mode != kBodyDrawWireMode1 && mode != kBodyDrawWireMode2) return kModelOk;
    if (body) BodyCacheViewUpdate(cache, body, &view, colour);
    if (DrawContextPoll()) return kModelOk;
    DrawList(graphics, BodyCacheViewList(cache));
    return kModelOk;
}

int BodyDrawViewDependent(KernelBody* body, void* context, int colour, BodyCache* cache) {
    return BodyDrawSilhouettes(body, context, colour, cache);
}

}  // namespace drafter
