// Embedded objects in the drawing view.
#include "ui/embedded/item.h"

#include <algorithm>
#include <cmath>

#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/viewport.h"
#include "entities/geometry_helpers.h"
#include "entities/ole_frame.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "input/input_services.h"
#include "ui/framework/app_window_services.h"
#include "ui/profile/profile_values.h"

namespace drafter {

namespace embedded_item_detail {

// The display-to-pixel values of a viewport: pixel = trunc((d - origin) x scale x factor + 0.5) + left
// (or bottom), with y up. They are the screen mapping of the display code, folded so that the origin is
// the display point at the viewport's pixel left (bottom).
struct PixelMapping {
    // With origin 13, scale 2, factor 3 and left 100, the display x 15 gives trunc(2 x 6 + 0.5) +
    // 100 = 112. The origin is in display units, left and bottom are whole pixels added after the
    // rounding.
    double originX, originY, scaleX, scaleY, factorX, factorY;
    int left, bottom;
};

PixelMapping MappingOf(const Viewport* v) {
    PixelMapping m{};
    m.scaleX = v->virtualScaleX;
    m.scaleY = v->virtualScaleY;
    m.factorX = v->screenPerVirtualX;
    m.factorY = v->screenPerVirtualY;
    // Dividing the window's pixel offset by the scale turns it into display units: margin 10,
    // offset 6 and scale 2 give origin 13. A zero scale leaves the bare margin value instead of
    // dividing by zero; PixelToDisplay then refuses the mapping.
    m.originX = v->marginWindow[0] + (m.scaleX != 0.0 ? v->windowPixelX0 / m.scaleX : 0.0);
    m.originY = v->marginWindow[2] + (m.scaleY != 0.0 ? v->windowPixelY0 / m.scaleY : 0.0);
    m.left = v->pixelX0;
    m.bottom = v->pixelY0;
    return m;
}

// The viewport's view transform applied to a world point (world → display) or its inverse.
Point3 WorldToDisplay(Viewport* v, const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &v->viewMatrix(), 1);
    return out;
}
Point3 DisplayToWorld(Viewport* v, const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &v->inverseViewMatrix(), 1);
    return out;
}

// A pixel carries only x and y, so this supplies the z of points mapped back from the screen. It
// is 0 when the service is not set or has no record.
double CurrentElevation() {
    const DisplayServices& services = DisplayServicesGet();
    const UcsRecord* ucs = services.ucsRecord ? services.ucsRecord() : nullptr;
    return ucs ? ucs->elevation : 0.0;
}

// The viewport's pixel rectangle, y up.
ItemRect PixelRectOf(const Viewport* v) {
    // The top field takes pixelY0, the low edge with y up, so that top <= bottom holds as numbers,
    // as Contains needs. Code that wants view coordinates flips and normalises the result, as
    // OleItemViewportRect does.
    return ItemRect{v->pixelX0, v->pixelY0, v->pixelX1, v->pixelY1};
}

// All four edges count as inside, unlike the overlap test in OleItemIsVisible. A rectangle with
// reversed edges contains nothing, so it must be normalised first.
bool Contains(const ItemRect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace embedded_item_detail

namespace eid = embedded_item_detail;

// ---- Rectangle helpers ------------------------------------------------------------------------------------

void RectNormalize(ItemRect* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

void RectMoveTo(ItemRect* r, int x, int y) {
    // The far edges are worked out while left and top still hold their old values; setting those
    // first would lose the size. {10, 10, 30, 20} moved to (2, 2) becomes {2, 2, 22, 12}.
    r->right = x + (r->right - r->left);
    r->bottom = y + (r->bottom - r->top);
    r->left = x;
    r->top = y;
}

void RectFlipY(ItemRect* r, int height) {
    // The flip reverses the order of the two edges: with height 100, top 10 and bottom 30 become
    // 90 and 70. Callers that need top <= bottom normalise afterwards; a second flip with the same
    // height restores the values.
    r->top = height - r->top;
    r->bottom = height - r->bottom;
}

int RectInside(const ItemRect& inner, const ItemRect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
                   inner.bottom <= outer.bottom
               ? 1
               : 0;
}

void RectBoundingPoints(int n, const std::int32_t (*points)[2], ItemRect* out) {
    if (n <= 0) return;
    // Starting from the first point rather than from zeros keeps the origin from being drawn into
    // the box.
    ItemRect r{points[0][0], points[0][1], points[0][0], points[0][1]};
    for (int i = 1; i < n; ++i) {
        r.left = std::min(r.left, points[i][0]);
        r.right = std::max(r.right, points[i][0]);
        r.top = std::min(r.top, points[i][1]);
        r.bottom = std::max(r.bottom, points[i][1]);
    }
    *out = r;
}

int RectKeepInside(ItemRect* r, const ItemRect& b) {
    // The bits record the state before the move, so a nonzero answer does not mean that the
    // rectangle still sticks out.
    int sides = 0;
    if (r->left < b.left) sides |= 1;
    if (r->top < b.top) sides |= 2;
    if (r->right > b.right) sides |= 4;
    if (r->bottom > b.bottom) sides |= 8;
    if (sides == 0) return 0;
    int dx = 0, dy = 0;
    // The right edge wins when both sides stick out. A rectangle from 0 to 50 in bounds 10 to 40
    // sets bits 1 and 4, moves by -10 and ends at -10 to 40, so one wider than the bounds still
    // sticks out on the left.
    if (sides & 4)
        dx = b.right - r->right;
    else if (sides & 1)
        dx = b.left - r->left;
    if (sides & 8)
        dy = b.bottom - r->bottom;
    else if (sides & 2)
        dy = b.top - r->top;
    RectMoveTo(r, r->left + dx, r->top + dy);
    return sides;
}

int RectKeepOnScreen(ItemRect* r) {
    int width = 0, height = 0;
    ProfileScreenSize(&width, &height);
    return RectKeepInside(r, ItemRect{0, 0, width, height});
}

int OleDisplayHeight() {
    return ScreenMaxY();
}

double DisplayHeightFlipReal(double y) {
    return OleDisplayHeight() - y;
}

// ---- Viewport helpers -----------------------------------------------------------------------------------

Viewport* ViewportById(std::int32_t id) {
    Viewport* v = ViewportListHead;
    if (!v || id == 0) return v;
    for (;; v = v->next) {
        // The walk stops on the last node, so an unknown id yields the last viewport, whereas
        // ViewportIdResolve falls back to the first. A caller that needs an exact match has to
        // search the list itself, as OleItemPlotRectFromCorners does.
        if (v->number == id || !v->next) return v;
    }
}

std::int32_t ViewportIdResolve(std::int32_t id) {
    if (id == kOverallViewportId) return id;
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v->number == id) return id;
    // With an empty list there is nothing to fall back on and the id comes back unchanged.
    return ViewportListHead ? ViewportListHead->number : id;
}

int ViewportIdValidate(std::int32_t* id) {
    // The paper layout only compares; the id is rewritten only on the tiled path below. Callers
    // pass a copy when the stored id must stay (OleItemIsVisible) and the item's own field when
    // the resolved id should stick (OleItemRectFromCorners).
    if (TiledLayout == 0) return *id == kOverallViewportId ? 1 : 0;
    // Id 1 is the overall paper view's, unless a tiled viewport holds it: the first tiled viewport is the
    // overall record itself, numbered 1, so id 1 names it while tiled viewports show.
    if (*id == kOverallViewportId) {
        for (const Viewport* v = ViewportListHead; v; v = v->next)
            if (v->number == kOverallViewportId) return 1;
        return 0;
    }
    *id = ViewportIdResolve(*id);
    return 1;
}

std::int32_t ViewportIdAtPixel(int x, int y) {
    // The overall view is asked first, so in the paper layout a point inside its rectangle gets
    // its id even where another viewport also covers that point.
    if (TiledLayout == 0 && PixelInViewport(&OverallPaperView, x, y)) return OverallPaperView.number;
    const Viewport* v = ViewportAtPixel(x, y);
    return v ? v->number : 0;
}

std::int32_t ViewportIdForRect(const ItemRect& rect, int height) {
    if (TiledLayout == 0) return kOverallViewportId;
    ItemRect r = rect;
    // The flip works on a copy, leaving the caller's rectangle alone. No normalising is needed,
    // because only the four corner points are used.
    if (height) RectFlipY(&r, height);
    const int corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    Viewport* current = CurrentViewport;
    // Trying the current viewport first keeps a rectangle that straddles two viewports with the
    // current one.
    if (current) {
        for (const auto& c : corners)
            if (PixelInViewport(current, c[0], c[1])) return current->number;
    }
    for (const auto& c : corners) {
        if (const Viewport* v = ViewportAtPixel(c[0], c[1])) return v->number;
    }
    // No corner lies in a viewport, for example when the rectangle is larger than the one it
    // covers; the current viewport then takes it.
    return current ? current->number : 0;
}

int PixelInViewport(const Viewport* v, int x, int y) {
    return v && eid::Contains(eid::PixelRectOf(v), x, y) ? 1 : 0;
}

// ---- Mapping ----------------------------------------------------------------------------------------------

int DrawingPointToPixel(std::int32_t viewportId, const Point3& point, std::int32_t out[2]) {
    if (!CurrentViewport) return 0;
    Viewport* v = ViewportById(viewportId);
    if (!v) return 0;
    const Point3 d = eid::WorldToDisplay(v, point);
    const eid::PixelMapping m = eid::MappingOf(v);
    // The cast truncates toward zero, so the added half rounds positive products to the nearest
    // pixel (12.6 to 13, 12.4 to 12), while -1.7 becomes -1. The viewport's left is added after
    // the rounding.
    out[0] = static_cast<std::int32_t>(std::trunc((d.x - m.originX) * m.scaleX * m.factorX + 0.5)) + m.left;
    out[1] = static_cast<std::int32_t>(std::trunc((d.y - m.originY) * m.scaleY * m.factorY + 0.5)) + m.bottom;
    return 1;
}

int DrawingPointToWindowPixel(std::int32_t viewportId, const Point3& point, std::int32_t out[2], int height) {
    if (!DrawingPointToPixel(viewportId, point, out)) return 0;
    if (height) out[1] = height - out[1];
    return 1;
}

namespace embedded_item_detail {

// Steps 1 and 2 of the pixel to display mapping on one viewport → 1, or 0 for a zero scale product.
int PixelToDisplay(const Viewport* v, int x, int y, Point3* out) {
    const PixelMapping m = MappingOf(v);
    const double px = m.scaleX * m.factorX, py = m.scaleY * m.factorY;
    // Both axes are divided by these products, so a zero in either one refuses the mapping before
    // the output is touched.
    if (px == 0.0 || py == 0.0) return 0;
    *out = Point3((x - m.left) / px + m.originX, (y - m.bottom) / py + m.originY, CurrentElevation());
    return 1;
}

}  // namespace embedded_item_detail

int PixelToDrawingPoint(std::int32_t viewportId, const std::int32_t pixel[2], Point3* out) {
    if (!CurrentViewport) return 0;
    Viewport* v = ViewportById(viewportId);
    if (!v) return 0;
    // The display point goes into a local first, so the caller's output stays as it was when the
    // mapping is refused.
    Point3 display;
    if (!eid::PixelToDisplay(v, pixel[0], pixel[1], &display)) return 0;
    *out = eid::DisplayToWorld(v, display);
    return 1;
}

int PixelToDrawingPointCurrent(int x, int y, Point3* out) {
    if (!CurrentViewport) return 0;
    return eid::PixelToDisplay(CurrentViewport, x, y, out);
}

int OleItemPlotRectFromCorners(std::int32_t viewportId, const Point3 quad[4], ItemRect* out, int height,
                               const PlotScaling& s) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    bool found = false;
    // The id only has to exist; the mapping itself runs through the current viewport. ViewportById
    // would not do for this test, since it answers a viewport for unknown ids too.
    for (Viewport* w = ViewportListHead; w; w = w->next) found = found || w->number == viewportId;
    if (!found) return 0;
    // The plot offset is multiplied by the factor and rounded once to whole pixels: offset 2.5
    // with factor 3 gives trunc(7.5 + 0.5) = 8. All four corners then shift by the same amount.
    const int ox = static_cast<int>(std::trunc(s.offsetX * s.factorX + 0.5));
    const int oy = static_cast<int>(std::trunc(s.offsetY * s.factorY + 0.5));
    std::int32_t pixels[4][2];
    for (int i = 0; i < 4; ++i) {
        const Point3 d = eid::WorldToDisplay(v, quad[i]);
        // Unlike DrawingPointToPixel, this truncates without adding a half, so 4.9 pixels from the
        // window's minimum becomes 4.
        pixels[i][0] = static_cast<std::int32_t>(std::trunc((d.x - v->windowXMin()) * v->virtualScaleX)) + ox;
        pixels[i][1] = static_cast<std::int32_t>(std::trunc((d.y - v->windowYMin()) * v->virtualScaleY)) + oy;
        if (height) pixels[i][1] = height - pixels[i][1];
    }
    // The view transform can turn the quad, so the result is the box around all four pixels. It
    // also comes out with ordered edges, whether or not the y values were flipped.
    RectBoundingPoints(4, pixels, out);
    return 1;
}

void OleItemPlotScaleRect(const ItemRect& rect, ItemRect* out, int height, const PlotScaling& s) {
    // Here the offset is added after scaling and nothing is rounded up: value 7 with factor 1.5
    // and offset 2 gives 12.5, stored as 12.
    auto x = [&s](int value) { return static_cast<std::int32_t>(std::trunc(value * s.factorX + s.offsetX)); };
    auto y = [&s](int value) { return static_cast<std::int32_t>(std::trunc(value * s.factorY + s.offsetY)); };
    ItemRect r{x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
    if (height) RectFlipY(&r, height);
    // The flip reverses top and bottom, and a negative factor reverses its axis, so the edges are
    // put in order last.
    RectNormalize(&r);
    *out = r;
}

// ---- Placement ----------------------------------------------------------------------------------------------

int OleItemCornersFromRect(ContainerItem* item, int height) {
    const ItemRect& r = item->rect;
    // The item's rectangle has y down while PixelToDrawingPoint expects y up: with height 600, a
    // top of 100 becomes pixel row 500.
    const std::int32_t top = height - r.top, bottom = height - r.bottom;
    const struct {
        int slot;
        std::int32_t pixel[2];
    } corners[4] = {{kCornerTopLeft, {r.left, top}},
                    {kCornerBottomRight, {r.right, bottom}},
                    {kCornerBottomLeft, {r.left, bottom}},
                    {kCornerTopRight, {r.right, top}}};
    int all = 1;
    // The &= does not stop at a failure, so each corner is tried. A 0 can therefore leave some
    // corners new and others old.
    for (const auto& c : corners) all &= PixelToDrawingPoint(item->viewportId, c.pixel, &item->corners[c.slot]);
    return all;
}

int OleItemRectFromCorners(ContainerItem* item, int height) {
    // The check receives the item's own field, so with tiled viewports an id that is no longer in
    // the list is replaced in the item by the first viewport's.
    if (!ViewportIdValidate(&item->viewportId)) return 0;
    static constexpr int kOrder[4] = {kCornerTopLeft, kCornerTopRight, kCornerBottomRight, kCornerBottomLeft};
    std::int32_t pixels[4][2];
    for (int i = 0; i < 4; ++i) {
        // The pixels are collected in a local array, so a corner that fails to map leaves the
        // item's rectangle unchanged.
        if (!DrawingPointToWindowPixel(item->viewportId, item->corners[kOrder[i]], pixels[i], height)) return 0;
    }
    // In a turned view this is the box around the quad, so going from corners to rectangle and
    // back need not give the same corners.
    RectBoundingPoints(4, pixels, &item->rect);
    return 1;
}

int OleItemPlaceFromRect(ContainerItem* item, int withRefresh) {
    const int height = OleDisplayHeight();
    // The viewport has to be chosen before the corners are computed, because
    // OleItemCornersFromRect maps through the item's viewport id. The layout mode is stored with
    // it, since the visibility tests reject an item whose mode differs from TiledLayout.
    item->viewportId = ViewportIdForRect(item->rect, height);
    item->layoutMode = TiledLayout;
    OleItemCornersFromRect(item, height);
    int result = 1;
    if (withRefresh) {
        // Nothing is edited between open and close. An item without a bound entity gives a result
        // of 0 here, yet its placement has already been updated.
        ApiObject* entity = OleItemEntityOpen(item, 1);
        result = entity && ObjectClose(entity) == kStatusOk ? 1 : 0;
    }
    SurfaceViewSetState(1);
    return result;
}

void OleItemSetRect(ContainerItem* item, const ItemRect& rect) {
    if (TiledLayout == 0) {
        // The regeneration takes no viewport and works on CurrentViewport, so each viewport
        // needing it is made current in turn and the caller's is put back afterwards.
        Viewport* saved = CurrentViewport;
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            if (!v->displayList.regenRequired) continue;
            CurrentViewport = v;
            RegenCurrentViewportRebuild();
        }
        CurrentViewport = saved;
    }
    // The refresh takes its area from the item's rectangle, so this call has to come before the
    // assignment to cover the old place. The corners and the viewport id are not updated here;
    // OleItemPlaceFromRect derives them.
    OleItemInvalidate(item);
    item->rect = rect;
    OleItemInvalidate(item);
}

void OleItemInvalidate(ContainerItem* item) {
    ContainerItemUpdate(nullptr, item, 0);
}

ItemRect OleItemPaddedRect(const ContainerItem* item) {
    const ItemRect& r = item->rect;
    return ItemRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

int OleItemViewportRect(const ContainerItem* item, int height, std::int32_t viewportId, ItemRect* out) {
    const std::int32_t id = viewportId ? viewportId : item->viewportId;
    const Viewport* v = nullptr;
    // The overall view is matched directly in the paper layout; once it is found, the list loop
    // below does not run.
    if (TiledLayout == 0 && id == OverallPaperView.number) v = &OverallPaperView;
    for (Viewport* w = ViewportListHead; w && !v; w = w->next)
        if (w->number == id) v = w;
    if (!v) return 0;
    ItemRect r = eid::PixelRectOf(v);
    if (height) RectFlipY(&r, height);
    // With height 600, a viewport from pixel row 0 to 400 flips to top 600 and bottom 200, which
    // this turns into 200 to 600.
    RectNormalize(&r);
    *out = r;
    return 1;
}

void OleItemPushRect(ContainerItem* item) {
    // Only the rectangle and viewport id are saved; the corners are derived from them again when
    // the entry is popped.
    item->rectStack.push_back(ItemPlacement{item->rect, item->viewportId});
}

void OleItemPopRect(ContainerItem* item) {
    if (item->rectStack.empty()) return;
    // This repaints the place the item is about to leave, so it must run before the rectangle
    // changes.
    OleItemInvalidate(item);
    // The entry is copied, because a reference to it would dangle after pop_back.
    const ItemPlacement last = item->rectStack.back();
    item->rectStack.pop_back();
    // An empty saved rectangle means there is no earlier place to return to. The item is marked
    // erased, its rectangle and viewport id stay, and the bound entity is not touched.
    if (ItemRectIsEmpty(last.rect)) {
        item->erased = 1;
        return;
    }
    item->rect = last.rect;
    item->viewportId = last.viewportId;
    // The corners depend on both the rectangle and the viewport id, so both are restored first.
    OleItemCornersFromRect(item, OleDisplayHeight());
    OleItemInvalidate(item);
}

int OleItemCanPop(const ContainerItem* item) {
    // An empty rectangle on top answers 0 here, although OleItemPopRect would still take it and
    // mark the item erased.
    return !item->rectStack.empty() && !ItemRectIsEmpty(item->rectStack.back().rect) ? 1 : 0;
}

// ---- Visibility --------------------------------------------------------------------------------------------

int OleItemIsVisible(const ContainerItem* item, int checkArea) {
    if (!item || item->erased || item->layoutMode != TiledLayout) return 0;
    // The check may rewrite the id, so it works on a copy; the item keeps its own, and the area
    // test uses the resolved one.
    std::int32_t id = item->viewportId;
    if (!ViewportIdValidate(&id)) return 0;
    if (!checkArea) return 1;
    ItemRect area;
    if (!OleItemViewportRect(item, OleDisplayHeight(), id, &area)) return 0;
    const ItemRect& r = item->rect;
    // The comparisons are strict, so a rectangle that merely touches the viewport's edge does not
    // count as visible.
    return r.left < area.right && area.left < r.right && r.top < area.bottom && area.top < r.bottom ? 1 : 0;
}

int OleItemIsInCurrentViewport(const ContainerItem* item) {
    if (!CurrentViewport) return 0;
    // With tiled viewports the numbers are compared. In the paper layout the item's own id plays
    // no part: the answer depends only on whether the overall view is current.
    if (TiledLayout) return CurrentViewport->number == item->viewportId ? 1 : 0;
    return CurrentViewport == &OverallPaperView ? 1 : 0;
}

int OleItemContainsPoint(const ContainerItem* item, int x, int y) {
    if (item->erased || item->layoutMode != TiledLayout) return 0;
    // The point comes with y down and is flipped for the viewport lookup. This test keeps the part
    // of an item that hangs over another viewport from catching points there.
    if (ViewportIdAtPixel(x, OleDisplayHeight() - y) != item->viewportId) return 0;
    // The padding lets a point one pixel outside the rectangle still hit the item.
    const ItemRect padded = OleItemPaddedRect(item);
    return eid::Contains(padded, x, y) ? 1 : 0;
}

int OleItemFindByEntityVisible(ObjectId entityId) {
    // The area check is switched off, so an item whose rectangle lies outside its viewport still
    // counts as long as it is not erased and belongs to the current layout.
    const ContainerItem* item = OleItemFindByEntity(entityId, 0);
    return item && OleItemIsVisible(item, 0) ? 1 : 0;
}

// ---- The bound entity -------------------------------------------------------------------------------------

int OleItemEntityCreate(ContainerItem* item) {
    auto* frame = new ApiOleFrame();
    auto* impl = KindCast<EntityOleFrameImpl>(ObjectImpl(frame));
    // Until it is handed to the space, the new frame belongs to this function, so a failure here
    // has to delete it.
    if (!impl || EntitySetDatabaseDefaults(impl, nullptr) != kStatusOk) {
        delete frame;
        return 0;
    }
    impl->OleFrameSetItem(item);
    ObjectId id = kNullObjectId;
    // From this call on the frame is no longer deleted here. The item is bound only once a real id
    // exists, so a failure leaves its entity id alone.
    if (EntityAddToSpaceOrFree(frame, &id) != kStatusOk || id == kNullObjectId) return 0;
    OleItemBind(item, id);
    if (TiledLayout) {
        RectMoveTo(&item->rect, 2, 2);
    } else if (CurrentViewport) {
        // The viewport's upper edge is pixelY1 with y up. With height 600 and pixelY1 500 the
        // item's top becomes 600 - 499 = 101, one row below the edge. Only the rectangle moves;
        // the corners still have to be brought into step.
        RectMoveTo(&item->rect, CurrentViewport->pixelX0 + 2, OleDisplayHeight() - (CurrentViewport->pixelY1 - 1));
    }
    return 1;
}

ApiObject* OleItemEntityOpen(ContainerItem* item, int forWrite) {
    if (!item || item->entityId == kNullObjectId) return nullptr;
    ApiObject* object = nullptr;
    // The caller has to close the object it receives, as OleItemPlaceFromRect and
    // OleItemEntityErase do.
    if (ObjectOpen(&object, item->entityId, forWrite ? kOpenForWrite : kOpenForRead, 0) != kStatusOk) return nullptr;
    return object;
}

void OleItemEntityErase(ContainerItem* item, ApiObject* entity, int open) {
    // With open set, the entity passed in is ignored and replaced by the one opened here. If that
    // fails, the item is not marked erased.
    if (open) entity = OleItemEntityOpen(item, 1);
    if (!entity) return;
    DbObjectErase(entity, 1);
    item->erased = 1;
    // Only an object opened here is closed here; a caller that passed its own entity still has to
    // close it.
    if (open) ObjectClose(entity);
}

}  // namespace drafter
