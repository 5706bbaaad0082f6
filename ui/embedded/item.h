// Embedded objects in the drawing view: the window side of the container layer's items.
//
// An item (entities/container_items.h) is placed by two descriptions kept in step: its pixel rectangle in
// the drawing view (y down) and its four world corners (what the drawing stores). This module maps between
// them through the item's viewport, answers where and whether an item shows, binds items to new frame
// entities, and keeps the placement stack that undoes moves and resizes. The viewport and rectangle
// helpers below serve the view's other embedded-object code too.
//
// Pixels: the view's pixels have y growing downward; a viewport's pixels (its pixel rectangle, the display
// mapping) have y growing upward and are converted with height - y, height being OleDisplayHeight (the
// drawing area's top pixel row). Viewport ids are the viewports' numbers; 1 is the overall paper view in
// the paper layout. The layout mode word is TiledLayout: 1 while tiled model viewports show, 0 in the paper
// layout.
#pragma once

#include <cstdint>

#include "entities/container_items.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;
struct Viewport;

// The overall paper view's id.
inline constexpr std::int32_t kOverallViewportId = 1;

// ---- Rectangle helpers ------------------------------------------------------------------------------------

// Swaps left and right, and top and bottom, where they are reversed.
void RectNormalize(ItemRect* rect);
// Moves the rectangle so that its top-left corner is (x, y), keeping its size.
void RectMoveTo(ItemRect* rect, int x, int y);
// top := height - top, bottom := height - bottom.
void RectFlipY(ItemRect* rect, int height);
// 1 when inner lies within outer (edges may coincide).
int RectInside(const ItemRect& inner, const ItemRect& outer);
// The minimum and maximum x and y of n points (x, y pairs); nothing for n <= 0.
void RectBoundingPoints(int n, const std::int32_t (*points)[2], ItemRect* out);
// Sides sticking out of bounds: bit 0 left, 1 top, 2 right, 3 bottom. When any does, the rectangle moves
// without resizing: one sticking out on the right onto the right edge, else one on the left onto the
// left edge; the same for bottom before top. Answers the bits.
int RectKeepInside(ItemRect* rect, const ItemRect& bounds);
// RectKeepInside with the screen (0, 0, width, height) as bounds (ProfileScreenSize).
int RectKeepOnScreen(ItemRect* rect);
// The display height minus y, for doubles.
double DisplayHeightFlipReal(double y);
// The height that flips the view's pixels to viewport pixels: the drawing area's top pixel row.
int OleDisplayHeight();

// ---- Viewport helpers -----------------------------------------------------------------------------------

// Id 0: the first viewport; a matching id: that viewport; no match: the last of the list (null only for
// an empty list).
Viewport* ViewportById(std::int32_t id);
// 1 stays 1; an id of the list stays; any other id becomes the first viewport's.
std::int32_t ViewportIdResolve(std::int32_t id);
// In the paper layout only id 1 is valid; with tiled model viewports any other id is resolved
// (ViewportIdResolve) and accepted, and 1 is valid only while a tiled viewport is numbered 1 (the first
// one always is: the overall record heads the list in both layouts). 1 valid, 0 not.
int ViewportIdValidate(std::int32_t* id);
// The viewport at a viewport pixel (y up): in the paper layout the overall view's id when the point lies
// in its pixel rectangle; otherwise the id of the viewport whose rectangle holds it, or 0.
std::int32_t ViewportIdAtPixel(int x, int y);
// The viewport of a view rectangle (y flipped by height when nonzero): 1 in the paper layout; with tiled
// viewports the current one's id when any corner lies in it, else the first found at the corners (l,t),
// (r,t), (r,b), (l,b), else the current one's.
std::int32_t ViewportIdForRect(const ItemRect& rect, int height);
// Inclusive test against the viewport's pixel rectangle.
int PixelInViewport(const Viewport* viewport, int x, int y);

// ---- Mapping ----------------------------------------------------------------------------------------------

// A world point to a viewport pixel (y up) through that viewport → 1, or 0 (no current viewport, the id
// finds nothing) with the output unchanged.
int DrawingPointToPixel(std::int32_t viewportId, const Point3& point, std::int32_t out[2]);
// The same, then y := height - y when height is nonzero.
int DrawingPointToWindowPixel(std::int32_t viewportId, const Point3& point, std::int32_t out[2], int height);
// A viewport pixel (y up) to a world point at the current elevation → 1, or 0 (no current viewport, the
// id finds nothing, a zero scale product) with the output unchanged.
int PixelToDrawingPoint(std::int32_t viewportId, const std::int32_t pixel[2], Point3* out);
// The current viewport's pixel to display coordinates (no transform to world) → 1 or 0.
int PixelToDrawingPointCurrent(int x, int y, Point3* out);

// The plot settings' four doubles (offset and factor in x and y).
struct PlotScaling {
    double offsetX = 0, offsetY = 0, factorX = 1, factorY = 1;
};
// The four corners mapped for plotting through the current viewport's window and scales, offset by the
// plot settings; y := height - y with a height → 1, or 0 when the viewport id finds nothing.
int OleItemPlotRectFromCorners(std::int32_t viewportId, const Point3 quad[4], ItemRect* out, int height,
                               const PlotScaling& scaling);
// The rectangle scaled with the plot scaling (value x factor + offset, rounded toward zero), both y values
// flipped by height when nonzero, normalised.
void OleItemPlotScaleRect(const ItemRect& rect, ItemRect* out, int height, const PlotScaling& scaling);

// ---- Placement ----------------------------------------------------------------------------------------------

// The rectangle to the four corners through the item's viewport (view height h flips y) → 1 when all four
// mapped.
int OleItemCornersFromRect(ContainerItem* item, int height);
// The corners to the rectangle (the bounding box of the four pixels) → 1, or 0 when the item's viewport is
// not valid in the current layout or a corner does not map.
int OleItemRectFromCorners(ContainerItem* item, int height);
// After the rectangle changed: the viewport and layout mode of the placement, the corners again; with
// refresh the entity is opened and closed (1 only when both succeed), else 1; the surface view then
// repaints.
int OleItemPlaceFromRect(ContainerItem* item, int withRefresh);
// In the paper layout first regenerates viewports whose display list is not valid; repaints the old area,
// takes the new rectangle, repaints the new area.
void OleItemSetRect(ContainerItem* item, const ItemRect& rect);
// Repaints the rectangle grown by one pixel (through the item refresh).
void OleItemInvalidate(ContainerItem* item);
ItemRect OleItemPaddedRect(const ContainerItem* item);
// The viewport's pixel rectangle (the item's own for id 0) in view coordinates, y flipped by height when
// nonzero, normalised → 1, or 0 when the viewport does not exist.
int OleItemViewportRect(const ContainerItem* item, int height, std::int32_t viewportId, ItemRect* out);
void OleItemPushRect(ContainerItem* item);
void OleItemPopRect(ContainerItem* item);
int OleItemCanPop(const ContainerItem* item);

// ---- Visibility --------------------------------------------------------------------------------------------

int OleItemIsVisible(const ContainerItem* item, int checkArea);
int OleItemIsInCurrentViewport(const ContainerItem* item);
int OleItemContainsPoint(const ContainerItem* item, int x, int y);
// OleItemFindByEntity on the document with the full visibility test → 1 when a visible item is bound.
int OleItemFindByEntityVisible(ObjectId entityId);

// ---- The bound entity -------------------------------------------------------------------------------------

// A new frame entity with the database's defaults, holding the item, appended to the current space; the
// item is bound to it and its rectangle moved to (2, 2) (model) or to the current viewport's top-left
// (paper) → 1, or 0 on any failure.
int OleItemEntityCreate(ContainerItem* item);
// The bound entity opened for read (or write) → the object, or null.
ApiObject* OleItemEntityOpen(ContainerItem* item, int forWrite);
// Erases the bound entity (opened here when open is set) and marks the item erased.
void OleItemEntityErase(ContainerItem* item, ApiObject* entity, int open);

}  // namespace drafter
