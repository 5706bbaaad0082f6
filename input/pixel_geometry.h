// Pixel geometry and the screen vector stores.
//
// Selection by polygons and fences works in whole screen pixels. This module keeps one test segment and
// one clipping rectangle for the whole program and answers the small questions asked of them:
//
//     TestSegmentSet(px, py, px, py);           // a point (the first end is the test point)
//     PixelEdgeClassify(edge);                  // 2 crossing, 1 the point's ray crosses the edge, 0 neither
//     ClipRectSet(0, 0, 639, 479);
//     TestSegmentSet(x1, y1, x2, y2);
//     if (ClipSegment()) TestSegmentGet(clipped);
//
// PolygonClipToView clips a polygon against the current viewport's pixel rectangle, which the display
// gives through InputViewportPixelRect (input_services.h).
//
// Two stores collect screen vectors before they are drawn or written:
//  - the vector merge store (VectorMergeBegin / Add / Replay / End) joins collinear overlapping vectors of
//    the same colour so that each is drawn once; it keeps its buckets in a temporary file of its own in the
//    program's private temporary directory;
//  - the vector stream (VectorStreamBegin / Points / Segment / End) clips one polyline against a window
//    and hands the visible pieces to a writer. Using the stream while it is closed is a fatal error.
//
// Everything runs on the main thread; the stores are program-wide, one of each.
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

// ---- Test segment and clipping rectangle -----------------------------------------------------------------

// Outcodes of the clipping step.
constexpr int kOutLeft = 1;
constexpr int kOutRight = 2;
constexpr int kOutBelow = 4;
constexpr int kOutAbove = 8;

// How far (in pixels, along the edge's steeper axis) a single test point may lie from an edge and still
// be on it. Ours.
constexpr int kPixelPickTolerance = 1;
// Cross products and ray heights within this of zero count as zero. Ours.
constexpr double kPixelZeroTolerance = 1e-6;

// Sets and reads the test segment (x1, y1, x2, y2); the first end is the test point of the ray test.
void TestSegmentSet(int x1, int y1, int x2, int y2);
void TestSegmentGet(int out[4]);

// 1 when the test segment meets edge {x1, y1, x2, y2}, with the meeting point (rounded toward zero) in
// x, y; else 0. A test segment that is a single point meets an edge it lies on within kPixelPickTolerance
// and is itself the meeting point.
int PixelSegmentIntersect(const int edge[4], int* x, int* y);
// 1 when the ray from the test point toward increasing y crosses edge (half-open at the edge's ends, so
// that a ray through a vertex counts that vertex once), else 0.
int PixelRayCrosses(const int edge[4]);
// 2 when the test segment meets edge, else 1 when the test point's ray crosses it, else 0.
int PixelEdgeClassify(const int edge[4]);

// Sets the clipping rectangle (inclusive bounds).
void ClipRectSet(int xmin, int ymin, int xmax, int ymax);
// Outcode of a point against the clipping rectangle.
int ClipOutcode(int x, int y);
// Clips the test segment to the clipping rectangle in place: 1 when some of it remains, else 0 (the
// segment is then left as it was moved so far).
int ClipSegment();

// ---- Polygons against the viewport
// -------------------------------------------------------------------------

struct PixelPoint {
    std::int32_t x;
    std::int32_t y;
};

// Clips a polygon of pixel points in place against the current viewport's pixel rectangle and answers the
// new count. All points inside: unchanged. Nothing of it inside: empty. Otherwise the part inside the
// rectangle, as a closed outline without its first point repeated; clipping may add points, so the buffer
// grows as needed. A polygon that covers the whole rectangle becomes the rectangle's four corners. With no
// current viewport the rectangle is empty and so is the result.
int PolygonClipToView(std::vector<PixelPoint>& polygon);

// ---- Vector merge store
// ------------------------------------------------------------------------------------

// Receives the stored vectors at replay, in absolute coordinates.
using VectorMergeDrawFn = void (*)(void* context, int colour, int x1, int y1, int x2, int y2);

// The output mode of the pen settings in which oblique vectors are stored without merging.
constexpr int kPenOutputModeUnmergedOblique = 5;

// What the store takes from the drawing's pen settings: the output mode and the line-width allowance (in
// store units: two vectors on one line whose ends are at most this far apart are joined). The least form,
// {0, 0}, merges every direction and joins only vectors that overlap or touch.
struct VectorMergePenSettings {
    int outputMode = 0;
    int lineWidthAllowance = 0;
};

// Results of VectorMergeAdd.
constexpr int kVectorMergeDropped = 0;  // an end lies outside the extent
constexpr int kVectorMergeStored = 1;   // written as a vector of its own
constexpr int kVectorMergeJoined = 2;   // joined to a stored vector; nothing new written
constexpr int kVectorMergeFailed = -1;  // the store is not open or its file failed

// The store's coordinates are 16-bit offsets from the origin, so an extent is at most this.
constexpr int kVectorMergeMaxExtent = 0xFFFF;

// Layout of the store's file (private to the process).
constexpr int kVectorMergeBuckets = 300;          // vertical and horizontal buckets per axis
constexpr int kVectorMergeObliqueBuckets = 100;   // buckets of each oblique class
constexpr long kVectorMergeHeadTableSize = 4800;  // 1200 heads of 32 bits
constexpr long kVectorMergeRecordStart = 4801;    // after the head table and its leading byte
constexpr int kVectorMergeTagSkipped = 1;         // a 16-byte vector that replay skips
constexpr int kVectorMergeTagLink = 2;            // a 24-byte chain link
constexpr int kVectorMergeTagVector = 3;          // a 16-byte vector
constexpr int kVectorMergeVectorSize = 16;
constexpr int kVectorMergeLinkSize = 24;

// Bucket classes; the chain address is class + 4 x number.
constexpr int kMergeClassVertical = 1;
constexpr int kMergeClassRisingSteep = 1201;
constexpr int kMergeClassRisingFlat = 1601;
constexpr int kMergeClassRisingDiagonal = 2001;
constexpr int kMergeClassHorizontal = 2401;
constexpr int kMergeClassFallingFlat = 3601;
constexpr int kMergeClassFallingDiagonal = 4001;
constexpr int kMergeClassFallingSteep = 4401;

// Opens the store for vectors within (originX, originY) .. (originX + extentX, originY + extentY).
// 0, or -1 when an extent is not 1 .. kVectorMergeMaxExtent or the file cannot be made. An open store is
// ended first.
int VectorMergeBegin(VectorMergeDrawFn callback, void* context, int originX, int originY, int extentX,
                     int extentY, const VectorMergePenSettings& pens = {});
// Adds one vector; one of the kVectorMerge... results.
int VectorMergeAdd(int colour, int x1, int y1, int x2, int y2);
// Passes every stored vector to the callback in the order stored, then ends the store. 0, or -1 when the
// store is not open or its file failed.
int VectorMergeReplay();
// Closes and deletes the store's file without drawing. Nothing when it is not open.
void VectorMergeEnd();
// The chain address of a vector relative to the open store's origin, its ends ordered as stored (smaller
// x first; a falling steep vector swapped). Exposed for tests of the bucketing.
int VectorMergeChainAddress(int x1, int y1, int x2, int y2);

// ---- Vector stream
// -----------------------------------------------------------------------------------------

// The pen values of the writer's start call. Ours.
constexpr int kVectorStreamStartPenA = 0;
constexpr int kVectorStreamStartPenB = 0;

// Stream states.
constexpr int kVectorStreamClosed = 0;
constexpr int kVectorStreamFirstPending = 1;
constexpr int kVectorStreamDrawing = 2;

// The writer of the stream: start begins a new run of pieces at a point, piece draws to a point from the
// last one written.
struct VectorStreamWriter {
    void (*start)(void* context, double x, double y, int penA, int penB);
    void (*piece)(void* context, double x, double y, int penA, int penB);
    void* context;
};

// Opens the stream over the window (xmin, ymin) .. (xmax, ymax). The scale is the window's diagonal over
// divisor: a piece ending within the scale of the last point written is held back and replaced by the next
// piece (the end writes a piece still held). divisor 0 or less holds nothing back.
void VectorStreamBegin(double xmin, double ymin, double xmax, double ymax, double divisor,
                       const VectorStreamWriter& writer);
// Adds count points (x, y pairs): the first of a fresh stream opens it, each other one is a piece with the
// pen values of the current piece.
void VectorStreamPoints(int count, const double* points);
// Adds the piece (x1, y1) .. (x2, y2) with its pen values; a start away from the last point moves there
// without drawing.
void VectorStreamSegment(int penA, int penB, double x1, double y1, double x2, double y2);
// Writes a piece still held back and closes the stream.
void VectorStreamEnd();
// The stream's state (kVectorStream...).
int VectorStreamState();

}  // namespace drafter
