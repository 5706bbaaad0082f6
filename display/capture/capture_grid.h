// The grid visibility engine: the record store of a capture, the grid of about 224 cells laid over the
// viewport, the split points kept on polygon edges, and the integer helpers of the engine.
//
// While a grid capture runs (display/capture/capture.h), every attribute record and prepared polygon goes to a
// temporary record store; the cells and the split-point and overflow nodes live in the same store:
//
//     CaptureStoreOpen();                    // at a capture start
//     CaptureGridSize(800, 600, 1.0, 1.0);   // 16 x 14 cells of 50 x 43 capture units
//     CaptureStoreReset(); CaptureStoreReserve(kCaptureStoreHeadSize); CaptureGridInit();
//     ...
//     CaptureStoreClose();                   // at the stop
//
// Every store record is written and read field by field, little-endian, at its stated size.
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

// ---- Integer helpers -----------------------------------------------------------------------------------------

// a / b rounded up (a when b <= 1 or a == 0); a, b >= 0.
std::int32_t DivCeil(std::int32_t a, std::int32_t b);
// a / b rounded to nearest, halves up (a when b <= 1); a >= 0.
std::int32_t DivRoundNonNeg(std::int32_t a, std::int32_t b);
// a / b rounded to nearest, halves away from zero (a when b <= 1).
std::int32_t DivRoundSigned(std::int64_t a, std::int64_t b);
// y at x of the edge p -> q (rounded); for an edge with equal x ends, p's y when both ends coincide and x
// is theirs, else -1.
std::int32_t EdgeYAtX(std::int32_t x, const std::int32_t p[2], const std::int32_t q[2]);
// |x2 - x1| + |y2 - y1|.
std::int32_t ManhattanDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// 1 when (px, py) lies on or to the right of the line (x1, y1) -> (x2, y2); for a line of one point, 1
// exactly when the point is that point.
int PointSideOfLine(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2);
// 0 when |a - b| <= tolerance, else -1 (a < b) or 1.
int CompareWithTolerance(double a, double b, double tolerance);
// An integer square root estimate of x (1, 2 or 3 below the small thresholds).
std::int32_t IntSqrtApprox(double x);

// Little-endian fields of the store's records and the export file.
void CaptureLePut16(std::uint8_t* p, std::int32_t v);
void CaptureLePut32(std::uint8_t* p, std::int32_t v);
void CaptureLePutDouble(std::uint8_t* p, double v);
std::int16_t CaptureLeGet16(const std::uint8_t* p);
std::int32_t CaptureLeGet32(const std::uint8_t* p);
double CaptureLeGetDouble(const std::uint8_t* p);

// ---- Prepared polygons -----------------------------------------------------------------------------------------

// Vertex flags.
constexpr std::int32_t kCaptureEdgeNotDrawn = 0x1;
constexpr std::int32_t kCaptureNoSurface = 0x2;

struct CaptureVertex {
    std::int32_t flags = 0;
    std::int32_t x = 0, y = 0;      // capture units
    std::int32_t position = 0;      // the vertex's index in the input polygon
    std::int16_t splitCount = 0;    // split points on the edge from this vertex
    std::int32_t splitWord = 0;     // one split point: its value; more: the newest split-point node
};

struct CapturePolygon {
    std::int32_t link = 0;               // next pending polygon of the same attribute record (store offset)
    double plane[3] = {0, 0, 0};         // depth at (x, y) = -(a x + b y + c)
    std::vector<CaptureVertex> vertices;
    std::vector<double> depths;          // per vertex, for the scanline back end
    int shade = 0;                       // shade code of the surface, 1..255; 0 without surface
};

// Bytes of a stored polygon record of count vertices.
constexpr std::int32_t CapturePolygonRecordSize(int count) {
    return 40 + 24 * count;
}
// The record image of a polygon (field by field) and back; ImageRead answers false on a short image.
void CapturePolygonImage(const CapturePolygon& polygon, std::vector<std::uint8_t>* image);
bool CapturePolygonFromImage(const std::uint8_t* image, std::size_t size, CapturePolygon* polygon);
// -(b y + a x + c).
double PlaneDepthAt(const double plane[3], double x, double y);
// The vertex with the largest y, the first on ties.
int CapturePolygonTopVertex(const CapturePolygon& polygon);

// ---- Record store ----------------------------------------------------------------------------------------------

// The offset that stands for "where the last access of the same kind ended".
constexpr std::int32_t kCaptureStoreHere = -123465;
constexpr std::int32_t kCaptureStoreHeadSize = 136;
// Largest zero write while padding up to an offset beyond the written end.
constexpr int kCaptureStorePadChunk = 200;
// Last access kinds.
constexpr int kCaptureAccessRead = 0;
constexpr int kCaptureAccessWrite = 1;
constexpr int kCaptureAccessNone = 255;

struct CaptureStoreState {
    std::int32_t reservedEnd;
    std::int32_t position;
    std::int32_t writtenEnd;
    int lastKind;
};
// The store's state (for tests and the engine's own checks).
CaptureStoreState CaptureStoreStateGet();

int CaptureStoreOpen();
void CaptureStoreClose();
void CaptureStoreReset();
std::int32_t CaptureStoreReserve(std::int32_t n);
std::int32_t CaptureStoreRemaining(std::int32_t offset);
// 0; 1 positioning failed, 2 reading failed, 3 writing failed (message 191/2 printed, position -1).
int CaptureStoreAccess(std::int32_t offset, void* buffer, std::int32_t length, int write);

// Writes the polygon's record at offset; 0 or the store error.
int CapturePolygonStore(const CapturePolygon& polygon, std::int32_t offset);
// Loads the record at offset into the polygon buffer (CaptureBufferPolygon) → 0, or 1 on a store error.
int CapturePolygonLoad(std::int32_t offset);
// The polygon buffer: the polygon in hand.
CapturePolygon& CaptureBufferPolygon();

// ---- Grid ---------------------------------------------------------------------------------------------------------

// Module constants: k1 of the cell count (about 224 cells), k2, the total the second axis divides.
constexpr double kCaptureGridK1 = 1.0 / 224.0;
constexpr double kCaptureGridK2 = 1.0;
constexpr std::int32_t kCaptureGridCells = 224;
constexpr std::int32_t kCaptureCellSize = 32;
// The covering depth of an empty cell.
constexpr double kCaptureEmptyCoverDepth = -1.0e300;
// The edge index of an empty cell's entry.
constexpr std::int16_t kCaptureEntryVoid = -2;
constexpr std::int16_t kCaptureEntryCovers = -1;

struct CaptureGridParams {
    std::int32_t cellWidth, cellHeight;
    std::int16_t cellsPerRow, cellsPerColumn, cellCount;
    std::int32_t base;
    // Scale steps (a positive step divides, a negative one multiplies by its magnitude) and the viewport's
    // size in capture units.
    std::int16_t stepX, stepY;
    std::int32_t captureWidth, captureHeight;
};
extern CaptureGridParams CaptureGrid;

// The scale-step step: a step of scale (capture units per output pixel) rounded, negative (the inverse,
// rounded) below 1; the capture size is pixels x scale.
void CaptureScaleStep(std::uint32_t pixels, double scale, std::int16_t* step, std::int32_t* captureSize);
// Capture units to output pixels through a scale step (truncated toward zero).
double CaptureToOutput(double value, std::int16_t step);
void CaptureGridSize(std::uint32_t width, std::uint32_t height, double scaleX, double scaleY);
int CaptureGridInit();
// The cell of (x, y): clamped to the border cell when it lies outside the grid.
std::int32_t CaptureCellAddress(std::int32_t x, std::int32_t y);

struct CaptureCell {
    std::int32_t coverPolygon = 0;
    double coverDepth = kCaptureEmptyCoverDepth;
    std::int16_t entryCount = 0;
    std::int32_t entryWord = 0;
    std::int16_t entryEdge = kCaptureEntryVoid;
};
int CaptureCellRead(std::int32_t offset, CaptureCell* cell);
int CaptureCellWrite(std::int32_t offset, const CaptureCell& cell);
// Adds an entry to the cell at offset (the cell's overflow nodes grow every 10 entries) → 0 or -1.
int CaptureCellAddEntry(std::int32_t offset, std::int32_t polygon, std::int16_t edge);
// The cell held in the cell buffer.
CaptureCell& CaptureCellBuffer();
using CaptureCellVisitor = int (*)(void* context, std::int32_t polygon, std::int16_t edge);
// Walks the cell buffer, newest entry first (see the engine's notes); a visitor's nonzero answer stops
// the walk; -1 when a node cannot be read.
int CaptureCellWalk(int loaded, void* context, CaptureCellVisitor entryVisit, CaptureCellVisitor coverVisit);

// ---- Split points ----------------------------------------------------------------------------------------------

// The visibility settings word: grid back end, test mode (midpoint tests instead of counting).
constexpr int kVisibilityGrid = 0x20;
constexpr int kVisibilityTestMode = 0x40;
extern int VisibilityOptions;

// Records a split point on edge `edge` of polygon (held in memory, stored at offset), point on it crossing
// the line lineStart -> lineEnd, and writes the polygon back → 0, or -1 on a store error.
int CaptureSplitPointAdd(CapturePolygon* polygon, std::int32_t offset, int edge, const std::int32_t point[2],
                         const std::int32_t lineStart[2], const std::int32_t lineEnd[2], void* report);
// All split-point values of edge `edge`, newest node walked (the order they were recorded in).
int CaptureSplitPoints(const CapturePolygon& polygon, int edge, std::vector<std::int32_t>* values);
// Split-point progress (count, total).
struct CaptureSplitProgress {
    std::int16_t count;
    std::int32_t total;
};
extern CaptureSplitProgress CaptureSplitCounter;

}  // namespace drafter
