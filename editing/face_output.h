// Face and polygon output: four-corner entities (solids, traces, faces) and mesh cells put in drawing order,
// a repeated corner dropped, edges clipped against the current view's front and back depth planes, edges
// shared by neighbouring mesh cells drawn once, and polygons handed to the vector output filled or outlined
// (a polygon thinner than a pixel becomes a line).
//
// The routines work in the display coordinates of the current view. What they need of the view, the entity
// matrix and the vector output comes through one hook record, which the command layer installs at start-up
// (FaceOutputHooksInstall); without it nothing is drawn.
//
//     FaceOutputHooksInstall(hooks);                  // start-up (commands/display/face_display.h)
//     FaceDrawAtElevation(&p1, &p2, &p3, &p4, kFaceFill);  // a solid in the entity's plane
//     ...
//     int n = count;
//     PolygonOutput(points, &n);                      // (2, 0, -fill mode, a, b), edges, (4, 0, -9, a, b)
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- The view and the output -------------------------------------------------------------------------------

// The current view's values the face output uses (display coordinates).
struct FaceOutputView {
    std::int16_t clipFlags;  // bits 0-1: front clipping on; bit 2: back clipping on
    double frontDepth;       // visible: z at or below it
    double backDepth;        // visible: z at or above it
    double pixelSize;        // display units of one pixel (the minimum polygon width)
    double window[4];        // the output range: xMin, xMax, yMin, yMax
    std::int16_t perspective;
};
constexpr std::int16_t kFaceClipFront = 0x03;
constexpr std::int16_t kFaceClipBack = 0x04;

struct FaceOutputHooks {
    // The current view's values → 0 when there is no current view.
    int (*viewGet)(FaceOutputView* view) = nullptr;
    // A display point to output pixels.
    void (*toPixel)(double x, double y, int* px, int* py) = nullptr;
    // The vector output callback (kind 1 vector, 2 polygon start, 3 polygon edge, 4 polygon end).
    void (*vector)(int kind, int x1, int y1, int x2, int y2) = nullptr;
    // The perspective division of display points, in place.
    void (*perspective)(Point3* points, int count) = nullptr;
    // Entity coordinates to world coordinates (the entity matrix), in place.
    void (*entityToWorld)(Point3* points, int count) = nullptr;
    // The fill setting: 1 filled faces are filled, 0 outlined (null: 1).
    int (*fillOn)() = nullptr;
    // Grows the tracked extents by a segment (nothing while extents are not tracked).
    void (*extentsAdd)(const Point3* a, const Point3* b) = nullptr;
    // The display's two face routines: world corners (count 3 or 4) into every chained viewport; flag holds
    // kFaceFill and the edge bits (kFaceEdgeBit << i: edge i drawn).
    void (*faceClipped)(const Point3* points, int count, int flag) = nullptr;
    void (*facePlain)(const Point3* points, int count, int flag) = nullptr;
    // A display segment clipped to the view's window and drawn / drawn as it is.
    void (*vectorClipped)(const Point3* a, const Point3* b) = nullptr;
    void (*vectorDirect)(const Point3* a, const Point3* b) = nullptr;
};
// Installs the record (copied) → the previous one.
FaceOutputHooks FaceOutputHooksInstall(const FaceOutputHooks& hooks);
const FaceOutputHooks& FaceOutputHooksGet();

// ---- Output switches -------------------------------------------------------------------------------------------

// Output suppressed; fill on; fill suppressed (for one drawing); the polygon mode (0 plain, 1 thin polygons
// collapse to a line, 2 polygons also oriented and widened); the fill mode of the output (1 the begin record
// carries the centroid, other values the point count). A filled polygon of more than kPolygonFillMax
// points is outlined (the display lists keep that many).
extern std::int16_t FaceOutputSuppressed;
extern std::int16_t FaceFillOn;
extern std::int16_t FaceFillSuppressed;
extern std::int16_t PolygonMode;
extern std::int16_t PolygonFillMode;
constexpr int kPolygonFillMax = 11;
// Set when window clipping left a polygon with fewer than 2 points.
extern int PolygonClippedAway;
// The number of edges PolygonEdgesDraw2d / 3d draw (set by FaceSkipSharedEdge).
extern int FaceEdgeCount;

// Flag bits of a face: filled (solids, traces, wide segments) and the edge bits, edge i from corner i to
// the next carrying kFaceEdgeBit << i (set: drawn). kFaceEdgesAll: every edge of a four-corner face drawn.
constexpr int kFaceFill = 0x01;
constexpr int kFaceEdgeBit = 0x04;
constexpr int kFaceEdgesAll = 0x3C;
// The most points a polygon of this module holds (a clipped quadrilateral has at most 16).
constexpr int kPolygonPointsMax = 32;

// Module values (choices of this program): points closer than kFacePointTolerance are one; polygons
// widened by kPolygonWidenFraction of the minimum width in polygon mode 2; PolygonMinimumWidth takes at
// most kPolygonWidthPointsMax points (a larger polygon is kept as it is).
constexpr double kFacePointTolerance = 1e-10;
constexpr double kPolygonWidenFraction = 0.5;
constexpr int kPolygonWidthPointsMax = 10;

// ---- Depth clipping ------------------------------------------------------------------------------------------

// Clips the segment (display coordinates) against the view's depth planes → 1 when something remains
// (the ends moved onto the planes), 0 when nothing does or a value is not finite.
int ClipSegmentToDepth(Point3 segment[2]);
// Unless output is suppressed: the visible part of the segment to the vector output (vectorClipped).
void DrawClippedVector(const Point3* a, const Point3* b);
// Clips the closed polygon of count points into out (room for 2 x count) edge by edge → the points
// written; edge bits kFaceEdgeBit << i travel with the edges, the two low bits of edgeBits stay.
int PolygonClipToDepth(const Point3* points, int count, Point3* out, int* edgeBits);

// ---- Faces --------------------------------------------------------------------------------------------------

// Four corners given the current elevation as z (entity coordinates), then FaceCornersDraw.
void FaceDrawAtElevation(const Point3* p1, const Point3* p2, const Point3* p3, const Point3* p4, int flag);
extern double FaceElevation;
// Four corners in entity order: x and y of corners 3 and 4 exchanged (drawing order 1, 2, 4, 3), a corner
// equal to its successor in x and y dropped (a triangle), through the entity matrix, the extents grown,
// then the face routine: faceClipped for a filled face while fill is on, facePlain otherwise.
void FaceCornersDraw(Point3 corners[4], int flag);
// A 3-D face: four world-order corners as they stand (no exchange), a corner equal to its successor
// dropped with its edge; hidden edges (hiddenBits: bit i hides edge i) left out.
void FaceCorners3dDraw(Point3 corners[4], int hiddenBits);
// A face of count corners in drawing order (entity coordinates, changed in place) through the entity matrix,
// the extents grown, to the face routine (flag: kFaceFill and the edge bits).
void FaceEntityDraw(Point3* points, int count, int flag);
// The corners' count after dropping the first corner equal (in x and y, or with z) to its successor
// (cyclically); edge bits (kFaceEdgeBit << i) follow their edges.
int FaceCornersReduce(Point3 corners[4], int compareZ, int* edgeBits);
// FaceEdgeCount edges, edge i from point i to the next (the last to the first), edge bits allowing: the
// 2-D form through the window clip (vectorClipped), the 3-D form through DrawClippedVector.
void PolygonEdgesDraw2d(const Point3* points, int count, int edgeBits);
void PolygonEdgesDraw3d(const Point3* points, int count, int edgeBits);
// For a 4-point mesh cell whose first point equals the saved first and whose fourth equals the saved
// second: FaceEdgeCount 3 and 1 (the closing edge was drawn by the previous cell); otherwise FaceEdgeCount
// = count and 0. Points 2 and 3 become the saved pair.
int FaceSkipSharedEdge(const Point3* points, int count);
void SharedEdgeSave(Point3 pair[2]);
void SharedEdgeRestore(const Point3 pair[2]);

// ---- Polygons -----------------------------------------------------------------------------------------------

// Sends the polygon (display coordinates; the first point's z gives the depth test) to the vector output:
// filled (fill on, not suppressed, at least 3 points) as (2, 0, -fill mode, a, b), the edges (kind 1 with
// fill mode 1, else 3) and (4, 0, -9, a, b); otherwise the edges as kind 1. Points are changed in place
// (perspective, orientation, window clip, minimum width); count is the count sent.
void PolygonOutput(Point3* points, int* count);
// A polygon thinner than a pixel becomes the segment between its extreme points (count 2); mode 2 and
// more widens polygons by a fraction of the pixel. More than kPolygonWidthPointsMax points: kept.
void PolygonMinimumWidth(Point3* points, int* count);

// ---- The module's entry ----------------------------------------------------------------------------------------

// With flag set and dialogs allowed the module's programmable dialog runs; otherwise the text screen is
// cleared and the text-mode entry runs → its result. There are no programmable dialogs yet, so the entry is
// always the text-mode one: a routine the command layer installs (it clears the text screen itself); until
// then the entry answers 0.
using FaceTextEntryFn = int (*)();
// Installs the text-mode entry → the previous one.
FaceTextEntryFn FaceTextEntrySet(FaceTextEntryFn entry);
int DialogOrTextEntry(int flag);

}  // namespace drafter
