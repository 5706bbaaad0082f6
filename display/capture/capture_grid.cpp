// The grid visibility engine (capture_grid.h).
#include "display/capture/capture_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/input_services.h"

namespace drafter {

// ---- Integer helpers -----------------------------------------------------------------------------------------

std::int32_t DivCeil(std::int32_t a, std::int32_t b) {
    // Meant for a of zero or more: 7 / 3 gives (7 - 1) / 3 + 1 = 3. Zero is returned early because
    // the formula would turn it into 1, and a divisor of 1 or less leaves a as it is.
    if (b <= 1 || a == 0) return a;
    return (a - 1) / b + 1;
}

// Rounds to nearest with halves going up, without adding to a, so it cannot overflow near the top
// of the range. For b = 10, half is 4: 14 gives 9 / 10 + 1 = 1 and 15 gives 10 / 10 + 1 = 2.
std::int32_t DivRoundNonNeg(std::int32_t a, std::int32_t b) {
    if (b <= 1) return a;
    const std::int32_t half = (b - 1) >> 1;
    if (a <= half) return 0;
    return (a - half - 1) / b + 1;
}

// Rounds the magnitude and then restores the sign, so halves go away from zero on both sides: 5 /
// 2 gives 3 and -5 / 2 gives -3. The divisor must be positive, since b of 1 or less returns a
// undivided; the quotient must fit 32 bits.
std::int32_t DivRoundSigned(std::int64_t a, std::int64_t b) {
    if (b <= 1) return static_cast<std::int32_t>(a);
    const std::int64_t magnitude = a < 0 ? -a : a;
    const std::int64_t half = (b - 1) >> 1;
    const std::int64_t q = magnitude <= half ? 0 : (magnitude - half - 1) / b + 1;
    return static_cast<std::int32_t>(a < 0 ? -q : q);
}

// Interpolates y on the line through p and q; x is not checked against the edge's ends, so a value
// outside them extrapolates. For p = (0, 10), q = (4, 0) and x = 1 the offset is -10 / 4, rounded
// to -3, and y is 7. A vertical edge has no single y and answers -1, unless it is one point lying
// at x. The coordinate differences are taken in 32 bits and must fit.
std::int32_t EdgeYAtX(std::int32_t x, const std::int32_t p[2], const std::int32_t q[2]) {
    if (p[0] == q[0]) return (p[1] == q[1] && x == p[0]) ? p[1] : -1;
    std::int64_t num = static_cast<std::int64_t>(x - p[0]) * (q[1] - p[1]);
    std::int64_t den = q[0] - p[0];
    // DivRoundSigned returns its numerator undivided for a negative divisor, so an edge running
    // towards smaller x moves the sign into the numerator first.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return p[1] + DivRoundSigned(num, den);
}

// Along a straight edge this distance grows steadily from the start vertex, which lets one integer
// mark a split point's place on the edge.
std::int32_t ManhattanDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return std::abs(x2 - x1) + std::abs(y2 - y1);
}

// Answers 1 for a point on the line or to its left when y points up, else 0. For the line (0, 0)
// to (10, 0), the point (5, 3) gives a cross product of -30 and so 1, while (5, -3) gives 30 and
// so 0. A line of zero length answers 1 just for its own point.
int PointSideOfLine(std::int32_t px, std::int32_t py, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2) {
    if (x1 == x2 && y1 == y2) return (px == x1 && py == y1) ? 1 : 0;
    const std::int64_t cross = static_cast<std::int64_t>(y2 - y1) * (px - x1) -
                               static_cast<std::int64_t>(x2 - x1) * (py - y1);
    return cross <= 0 ? 1 : 0;
}

// The tolerance itself still counts as equal. If either value is not a number both comparisons
// fail and the answer is 1.
int CompareWithTolerance(double a, double b, double tolerance) {
    if (std::fabs(a - b) <= tolerance) return 0;
    return a < b ? -1 : 1;
}

namespace {
// IntSqrtApprox: below kSqrtSmall the answer is 1, 2 or 3 (the squares' midpoints split them); the start
// estimate is x itself (factor 0) up to kSqrtStartLimit.
constexpr double kSqrtSmall = 12.25;
// The limits are the squares of 1.5, 2.5 and 3.5, so small inputs round to the nearest root.
constexpr double kSqrtOne = 2.25;
constexpr double kSqrtTwo = 6.25;
constexpr double kSqrtStartFactor = 0.0;
constexpr double kSqrtStartLimit = 2147483647.0;
}  // namespace

// Newton's iteration in whole numbers, starting at or above the root and stopping once the
// estimate no longer falls. For x = 100 the estimates are 100, 51, 26, 15, 11, 10, 10. There are
// at most ten steps, each cutting the estimate to about half at best, so a very large x ends above
// its root. The result is at least 1, which lets callers divide by it.
std::int32_t IntSqrtApprox(double x) {
    // Written as a negated test so that a value that is not a number also leaves here, with the
    // answer 3, and does not enter the loop.
    if (!(x >= kSqrtSmall)) {
        if (x < kSqrtOne) return 1;
        return x < kSqrtTwo ? 2 : 3;
    }
    const double m = x < kSqrtStartLimit ? std::trunc(x) : kSqrtStartLimit;
    double e = std::trunc((1.0 + x) * kSqrtStartFactor + m);
    double next = e;
    for (int i = 0; i < 10; ++i) {
        next = std::trunc(((e + 1.0) * e + x) / (2.0 * e));
        if (next >= e) return static_cast<std::int32_t>(next);
        e = next;
    }
    return static_cast<std::int32_t>(next);
}

// Solves plane[0] x + plane[1] y + z + plane[2] = 0 for z. The plane must already be scaled so
// that the factor of z is 1; there is no fourth coefficient to divide by.
double PlaneDepthAt(const double plane[3], double x, double y) {
    return -(plane[1] * y + plane[0] * x + plane[2]);
}

// ---- Record images ------------------------------------------------------------------------------------------------

void CaptureLePut16(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void CaptureLePut32(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
// Copies the bit pattern through an integer, so a depth or plane coefficient reads back exactly as
// it was stored.
void CaptureLePutDouble(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
// The cast back to a signed 16-bit value restores negative numbers, so bytes FF FF read as -1 and
// not as 65535.
std::int16_t CaptureLeGet16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
std::int32_t CaptureLeGet32(const std::uint8_t* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}
double CaptureLeGetDouble(const std::uint8_t* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

namespace {
constexpr auto Put16 = &CaptureLePut16;
constexpr auto Put32 = &CaptureLePut32;
constexpr auto PutDouble = &CaptureLePutDouble;
constexpr auto Get16 = &CaptureLeGet16;
constexpr auto Get32 = &CaptureLeGet32;
constexpr auto GetDouble = &CaptureLeGetDouble;
}  // namespace

// Layout: link at 0, the three plane coefficients from 8, the vertex count at 34 and 24 bytes per
// vertex from 36. CapturePolygonFromImage reads the same offsets, so both must change together.
// The count has 16 bits and must not exceed 32767.
void CapturePolygonImage(const CapturePolygon& polygon, std::vector<std::uint8_t>* image) {
    const int count = static_cast<int>(polygon.vertices.size());
    // Assigning zeros, not just resizing, clears what an earlier polygon left in a reused buffer,
    // so the gaps between fields are zero.
    image->assign(static_cast<std::size_t>(CapturePolygonRecordSize(count)), 0);
    std::uint8_t* p = image->data();
    Put32(p, polygon.link);
    for (int i = 0; i < 3; ++i) PutDouble(p + 8 + 8 * i, polygon.plane[i]);
    Put16(p + 34, count);
    for (int i = 0; i < count; ++i) {
        const CaptureVertex& v = polygon.vertices[static_cast<std::size_t>(i)];
        std::uint8_t* q = p + 36 + 24 * i;
        Put32(q, v.flags);
        Put32(q + 4, v.x);
        Put32(q + 8, v.y);
        Put32(q + 12, v.position);
        Put16(q + 16, v.splitCount);
        Put32(q + 20, v.splitWord);
    }
}

// The size is tested before the count is read and the count before it sizes anything, so a short
// or damaged image answers false with the polygon untouched.
bool CapturePolygonFromImage(const std::uint8_t* image, std::size_t size, CapturePolygon* polygon) {
    if (size < 40) return false;
    const int count = Get16(image + 34);
    if (count < 0 || size < static_cast<std::size_t>(CapturePolygonRecordSize(count))) return false;
    polygon->link = Get32(image);
    for (int i = 0; i < 3; ++i) polygon->plane[i] = GetDouble(image + 8 + 8 * i);
    polygon->vertices.assign(static_cast<std::size_t>(count), CaptureVertex{});
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* q = image + 36 + 24 * i;
        CaptureVertex& v = polygon->vertices[static_cast<std::size_t>(i)];
        v.flags = Get32(q);
        v.x = Get32(q + 4);
        v.y = Get32(q + 8);
        v.position = Get32(q + 12);
        v.splitCount = Get16(q + 16);
        v.splitWord = Get32(q + 20);
    }
    return true;
}

// Equal heights keep the lowest index. A polygon without vertices also answers 0, which is then
// not a usable index.
int CapturePolygonTopVertex(const CapturePolygon& polygon) {
    int top = 0;
    for (std::size_t i = 1; i < polygon.vertices.size(); ++i)
        if (polygon.vertices[i].y > polygon.vertices[static_cast<std::size_t>(top)].y) top = static_cast<int>(i);
    return top;
}

// ---- Record store ----------------------------------------------------------------------------------------------

namespace {

PagedFile* g_store = nullptr;
// Space is handed out up to reservedEnd, while the file holds bytes up to writtenEnd. position and
// lastKind describe the last access and let a run of like accesses go on without a seek.
CaptureStoreState g_state{0, 0, 0, kCaptureAccessNone};
// The shared polygon buffer: each successful CapturePolygonLoad replaces its content, so a
// reference from CaptureBufferPolygon shows a different polygon after the next load.
CapturePolygon g_buffer;
CaptureCell g_cell;

constexpr int kStoreMessageGroup = 191;

void StoreStateClear() {
    g_state = CaptureStoreState{0, 0, 0, kCaptureAccessNone};
}

// Maps error 1, 2 or 3 to its message item and hands the number back for the caller to return.
// Forgetting the position and the access kind makes the next access seek, and makes a continuation
// with kCaptureStoreHere fail until an access with an explicit offset has succeeded.
int StoreError(int error) {
    const int item = error == 1 ? 3 : error == 2 ? 4 : 5;
    static const char* const kOperation[] = {"positioning", "reading", "writing"};
    ConsolePrint(MsgTextOr(kStoreMessageGroup, 2, "\nError %s the visibility store at %ld.\n"),
                 MsgTextOr(kStoreMessageGroup, item, kOperation[error - 1]), static_cast<long>(g_state.position));
    g_state.position = -1;
    g_state.lastKind = kCaptureAccessNone;
    return error;
}

}  // namespace

CaptureStoreState CaptureStoreStateGet() {
    return g_state;
}

CapturePolygon& CaptureBufferPolygon() {
    return g_buffer;
}

int CaptureStoreOpen() {
    if (g_store) CaptureStoreClose();
    g_store = StreamOpen(nullptr, "t");
    StoreStateClear();
    if (!g_store) {
        ConsolePrint("%s", MsgTextOr(kStoreMessageGroup, 1, "\nThe visibility store cannot be opened.\n"));
        return 1;
    }
    return 0;
}

void CaptureStoreClose() {
    if (g_store) StreamDiscardAndNull(&g_store);
    StoreStateClear();
}

// Empties the store but keeps it open. Offsets handed out earlier lose their meaning, and
// CaptureGridInit has to lay out the cells again.
void CaptureStoreReset() {
    if (g_store) {
        StreamSetLength(g_store, 0);
        StreamSeek(g_store, 0, 0);
    }
    StoreStateClear();
}

// Only advances a counter; bytes reach the file when the block is first written. After an open or
// a reset the first block gets offset 0, which cell and node links read as "none", so that block
// must not be a polygon or a node.
std::int32_t CaptureStoreReserve(std::int32_t n) {
    const std::int32_t offset = g_state.reservedEnd;
    g_state.reservedEnd += n;
    return offset;
}

std::int32_t CaptureStoreRemaining(std::int32_t offset) {
    return g_state.reservedEnd - offset;
}

// Returns 0, or the error number from StoreError, which has then already printed the message. A
// length of 0 just moves to the offset, filling a gap if there is one.
int CaptureStoreAccess(std::int32_t offset, void* buffer, std::int32_t length, int write) {
    const int kind = write ? kCaptureAccessWrite : kCaptureAccessRead;
    if (!g_store) return StoreError(1);
    if (offset == kCaptureStoreHere) {
        // Only a continuation of the same kind of access knows where it is.
        offset = g_state.lastKind == kind ? g_state.position : -1;
        if (offset < 0) return StoreError(1);
    }
    // Going on at the same place in the same direction needs no seek; changing between reading and
    // writing seeks even if the position matches. The target stops at the written end, and the
    // loop below covers the rest of the way.
    if (g_state.position != offset || g_state.lastKind != kind) {
        const std::int32_t target = offset < g_state.writtenEnd ? offset : g_state.writtenEnd;
        if (StreamSeek(g_store, target, 0) != 0) return StoreError(1);
        g_state.position = target;
    }
    static const std::uint8_t kZeros[kCaptureStorePadChunk] = {};
    // Blocks may be written in another order than they were reserved. With 100 bytes written and
    // an offset of 260, this writes 160 zero bytes first, which the owners of that space overwrite
    // later, so the file stays without holes.
    while (g_state.position < offset) {
        const std::int32_t n = std::min<std::int32_t>(offset - g_state.position, kCaptureStorePadChunk);
        if (StreamWrite(kZeros, 1, static_cast<std::size_t>(n), g_store) != static_cast<std::size_t>(n))
            return StoreError(3);
        g_state.position += n;
        g_state.writtenEnd = g_state.position;
    }
    if (length > 0) {
        std::size_t done;
        if (write)
            done = StreamWrite(buffer, 1, static_cast<std::size_t>(length), g_store);
        else
            done = StreamRead(buffer, 1, static_cast<std::size_t>(length), g_store);
        if (done != static_cast<std::size_t>(length)) return StoreError(write ? 3 : 2);
        g_state.position += length;
        if (g_state.position > g_state.writtenEnd) g_state.writtenEnd = g_state.position;
    }
    g_state.lastKind = kind;
    return 0;
}

// Overwrites the record in place, so the polygon must not have gained vertices since its space was
// reserved; a longer image would run into the next block.
int CapturePolygonStore(const CapturePolygon& polygon, std::int32_t offset) {
    static std::vector<std::uint8_t> image;  // reused from store to store
    CapturePolygonImage(polygon, &image);
    return CaptureStoreAccess(offset, image.data(), static_cast<std::int32_t>(image.size()), 1);
}

// Replaces the polygon buffer and returns 0, or 1 on a store error or an unusable record; the
// buffer then keeps its previous polygon.
int CapturePolygonLoad(std::int32_t offset) {
    // One read covers a polygon of up to four vertices; a record near the reserved end reads less.
    std::int32_t first = CapturePolygonRecordSize(4);
    const std::int32_t remaining = CaptureStoreRemaining(offset);
    if (remaining < first) {
        // Picks the largest vertex count whose record still fits: 64 bytes left give (64 - 40) /
        // 24 = 1. Reading a full four-vertex record there could run past the end of the file and
        // fail.
        std::int32_t c = (remaining - 40) / 24;
        if (c < 1) c = 1;
        first = CapturePolygonRecordSize(c);
    }
    static std::vector<std::uint8_t> image;  // reused from load to load
    image.resize(static_cast<std::size_t>(first));
    if (CaptureStoreAccess(offset, image.data(), first, 0) != 0) return 1;
    const int count = Get16(image.data() + 34);
    if (count < 0) return 1;
    const std::int32_t size = CapturePolygonRecordSize(count);
    // The first read ended exactly where the rest begins, so this continues without a seek. For a
    // record of six vertices it fetches the last two.
    if (size > first) {
        image.resize(static_cast<std::size_t>(size));
        if (CaptureStoreAccess(kCaptureStoreHere, image.data() + first, size - first, 0) != 0) return 1;
    }
    return CapturePolygonFromImage(image.data(), image.size(), &g_buffer) ? 0 : 1;
}

// ---- Grid ---------------------------------------------------------------------------------------------------------

CaptureGridParams CaptureGrid{1, 1, 1, 1, 1, 0, 1, 1, 1, 1};

// The step is a signed whole factor: positive for scales from 1 up, negative for the inverse below
// 1. A scale of 0.25 gives -4, and 1000 pixels become 250 capture units. A scale that is not
// positive and finite counts as 1.
void CaptureScaleStep(std::uint32_t pixels, double scale, std::int16_t* step, std::int32_t* captureSize) {
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    double s = scale >= 1.0 ? std::round(scale) : -std::round(1.0 / scale);
    if (s > 32767.0) s = 32767.0;
    if (s < -32767.0) s = -32767.0;
    // A scale such as 0.8 has an inverse that rounds to 1. It becomes step 1, not -1, so the step
    // is never 0 and the neutral factor has one form.
    if (s == 0.0 || s == -1.0) s = 1.0;
    *step = static_cast<std::int16_t>(s);
    // The size comes from the scale itself, not from the rounded step, and is capped at the 32-bit
    // limit.
    const double size = std::round(static_cast<double>(pixels) * scale);
    *captureSize = size > 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(size);
}

// Undoes the step: 250 with step -4 gives 1000, and 10 with step 3 gives 3. Fractions are cut
// towards zero.
double CaptureToOutput(double value, std::int16_t step) {
    const double v = step > 0 ? value / step : value * -step;
    return std::trunc(v);
}

// Divides the shorter side first, then gives the other side as many cells as kCaptureGridCells
// leaves for it. Each count and cell size is held at 1 or more, so later divisions by them are
// valid even for an empty window. Must run before CaptureGridInit, which uses the cell count.
void CaptureGridSize(std::uint32_t width, std::uint32_t height, double scaleX, double scaleY) {
    CaptureGridParams& g = CaptureGrid;
    CaptureScaleStep(width, scaleX, &g.stepX, &g.captureWidth);
    CaptureScaleStep(height, scaleY, &g.stepY, &g.captureHeight);
    const double p = static_cast<double>(width) * static_cast<double>(height) * kCaptureGridK1;
    const bool xFirst = height >= width;
    const double s = xFirst ? width : height;
    // A window with no width or no height makes p zero, so the division is skipped and one cell is
    // taken.
    std::int32_t first = p > 0.0 ? IntSqrtApprox((s * s + p * kCaptureGridK2) / p) : 1;
    const std::int32_t firstSize = xFirst ? g.captureWidth : g.captureHeight;
    const std::int32_t secondSize = xFirst ? g.captureHeight : g.captureWidth;
    std::int32_t cell = DivRoundNonNeg(firstSize, first);
    if (cell < 1) cell = 1;
    // The count is derived again from the rounded cell size so that the cells cover the whole
    // side. A side of 1000 with 30 wanted cells gives cell size 33, and 33 units need 31 cells.
    first = DivCeil(firstSize, cell);
    if (first < 1) first = 1;
    std::int32_t second = DivRoundNonNeg(kCaptureGridCells, first);
    if (second < 1) second = 1;
    cell = DivRoundNonNeg(secondSize, second);
    if (cell < 1) cell = 1;
    second = DivCeil(secondSize, cell);
    if (second < 1) second = 1;
    const std::int32_t xCount = xFirst ? first : second;
    const std::int32_t yCount = xFirst ? second : first;
    g.cellsPerRow = static_cast<std::int16_t>(xCount);
    g.cellsPerColumn = static_cast<std::int16_t>(yCount);
    // Rounding up keeps the covered width at least as large as the capture width: 1000 over 31
    // cells gives 33, and 31 * 33 = 1023.
    g.cellWidth = std::max<std::int32_t>(1, DivCeil(g.captureWidth, xCount));
    g.cellHeight = std::max<std::int32_t>(1, DivCeil(g.captureHeight, yCount));
    g.cellCount = static_cast<std::int16_t>(xCount * yCount);
}

namespace {

// The gaps between fields are zeroed too. CaptureCellRead uses the same offsets, so a change to
// the layout has to be made in both.
void CellImage(const CaptureCell& cell, std::uint8_t* p) {
    std::memset(p, 0, kCaptureCellSize);
    Put32(p, cell.coverPolygon);
    PutDouble(p + 8, cell.coverDepth);
    Put16(p + 16, cell.entryCount);
    Put32(p + 20, cell.entryWord);
    Put16(p + 24, cell.entryEdge);
}

}  // namespace

// Needs an open store and the counts from CaptureGridSize. The empty cells are written in one run,
// each continuing where the last ended, because CaptureCellAddress finds a cell by its index from
// the base.
int CaptureGridInit() {
    const CaptureCell empty;
    std::uint8_t image[kCaptureCellSize];
    CellImage(empty, image);
    CaptureGrid.base = CaptureStoreReserve(CaptureGrid.cellCount * kCaptureCellSize);
    for (int i = 0; i < CaptureGrid.cellCount; ++i)
        if (CaptureStoreAccess(i == 0 ? CaptureGrid.base : kCaptureStoreHere, image, kCaptureCellSize, 1) != 0)
            return 1;
    return 0;
}

// Points outside the grid fall into the nearest border cell, so the result lies within the
// reserved cells for every input. Cells are stored row by row: with 31 cells of 33 by 33 units per
// row, (40, 70) is column 1, row 2, index 2 * 31 + 1 = 63.
std::int32_t CaptureCellAddress(std::int32_t x, std::int32_t y) {
    const CaptureGridParams& g = CaptureGrid;
    std::int32_t column = x < 0 ? 0 : x / g.cellWidth;
    std::int32_t row = y < 0 ? 0 : y / g.cellHeight;
    if (column >= g.cellsPerRow) column = g.cellsPerRow - 1;
    if (row >= g.cellsPerColumn) row = g.cellsPerColumn - 1;
    return g.base + (row * g.cellsPerRow + column) * kCaptureCellSize;
}

// Answers -1 on a store error and leaves *cell unchanged in that case.
int CaptureCellRead(std::int32_t offset, CaptureCell* cell) {
    std::uint8_t p[kCaptureCellSize];
    if (CaptureStoreAccess(offset, p, kCaptureCellSize, 0) != 0) return -1;
    cell->coverPolygon = Get32(p);
    cell->coverDepth = GetDouble(p + 8);
    cell->entryCount = Get16(p + 16);
    cell->entryWord = Get32(p + 20);
    cell->entryEdge = Get16(p + 24);
    return 0;
}

int CaptureCellWrite(std::int32_t offset, const CaptureCell& cell) {
    std::uint8_t p[kCaptureCellSize];
    CellImage(cell, p);
    return CaptureStoreAccess(offset, p, kCaptureCellSize, 1) != 0 ? -1 : 0;
}

// The cell that CaptureCellWalk visits. The caller fills it with CaptureCellRead;
// CaptureCellAddEntry works on a copy of its own, so after an addition this buffer is out of date
// until the cell is read again.
CaptureCell& CaptureCellBuffer() {
    return g_cell;
}

namespace {

// Overflow nodes: {older node, 10 slots}. Cell nodes have 8-byte slots (polygon, edge), split-point nodes
// 4-byte slots (value).
constexpr int kNodeSlots = 10;
constexpr std::int32_t kCellNodeSize = 4 + kNodeSlots * 8;   // 84
constexpr std::int32_t kSplitNodeSize = 4 + kNodeSlots * 4;  // 44
// The newest node of the cell last added to (CaptureCellWalk's "loaded").
std::uint8_t g_cellNode[kCellNodeSize];

}  // namespace

// A single entry lives in the cell itself. The second moves both into a node, and entryWord then
// holds the offset of the newest node. Every tenth entry fills a node and the next one starts
// another that links back: with 12 entries the newest node holds entries 10 and 11 and the older
// one 0 to 9. Duplicates are not filtered.
int CaptureCellAddEntry(std::int32_t offset, std::int32_t polygon, std::int16_t edge) {
    CaptureCell cell;
    if (CaptureCellRead(offset, &cell) != 0) return -1;
    const int c = cell.entryCount;
    std::uint8_t node[kCellNodeSize];
    if (c == 0) {
        cell.entryWord = polygon;
        cell.entryEdge = edge;
    } else {
        std::int32_t nodeOffset;
        int slot;
        if (c == 1 || c % kNodeSlots == 0) {
            std::memset(node, 0, sizeof node);
            for (int i = 0; i < kNodeSlots; ++i) Put16(node + 4 + 8 * i + 4, kCaptureEntryVoid);
            nodeOffset = CaptureStoreReserve(kCellNodeSize);
            if (c == 1) {
                Put32(node + 4, cell.entryWord);
                Put16(node + 8, cell.entryEdge);
                slot = 1;
            } else {
                Put32(node, cell.entryWord);
                slot = 0;
            }
        } else {
            nodeOffset = cell.entryWord;
            if (CaptureStoreAccess(nodeOffset, node, kCellNodeSize, 0) != 0) return -1;
            slot = c % kNodeSlots;
        }
        Put32(node + 4 + 8 * slot, polygon);
        Put16(node + 8 + 8 * slot, edge);
        // The node is written before the cell. If either write fails, the stored cell still has
        // its old count and link, and a slot beyond the count is not visited.
        if (CaptureStoreAccess(nodeOffset, node, kCellNodeSize, 1) != 0) return -1;
        std::memcpy(g_cellNode, node, sizeof node);
        cell.entryWord = nodeOffset;
        cell.entryEdge = kCaptureEntryVoid;
    }
    cell.entryCount = static_cast<std::int16_t>(c + 1);
    return CaptureCellWrite(offset, cell);
}

// Reports the covering polygon first, then the entries from newest to oldest. The first nonzero
// visitor result ends the walk and is returned; a store error gives -1. Pass loaded as nonzero
// only when the cell buffer holds the cell last added to, read again after that addition, because
// the newest node is then taken from memory. A visitor must not refill the cell buffer, since the
// cover test keeps reading it.
int CaptureCellWalk(int loaded, void* context, CaptureCellVisitor entryVisit, CaptureCellVisitor coverVisit) {
    const CaptureCell& cell = g_cell;
    auto visit = [&](std::int32_t polygon, std::int16_t edge) -> int {
        // The covering polygon was already reported ahead of the entries, so its own entries in
        // the list are passed over.
        if (edge == kCaptureEntryVoid || (cell.coverPolygon != 0 && polygon == cell.coverPolygon)) return 0;
        CaptureCellVisitor const v = edge == kCaptureEntryCovers ? coverVisit : entryVisit;
        return v ? v(context, polygon, edge) : 0;
    };
    if (cell.coverPolygon != 0 && coverVisit) {
        const int r = coverVisit(context, cell.coverPolygon, kCaptureEntryCovers);
        if (r != 0) return r;
    }
    const int count = cell.entryCount;
    if (count <= 0) return 0;
    if (count == 1) return visit(cell.entryWord, cell.entryEdge);
    // At most count / 10 + 1 nodes are read, whatever the links say.
    std::int32_t nodeOffset = cell.entryWord;
    // The newest node may be partly filled: 12 entries start at slot 1. Older nodes are full and
    // start at slot 9.
    int slot = (count - 1) % kNodeSlots;
    std::uint8_t node[kCellNodeSize];
    for (int n = 0; n <= count / kNodeSlots && nodeOffset != 0; ++n) {
        if (loaded && n == 0)
            std::memcpy(node, g_cellNode, sizeof node);
        else if (CaptureStoreAccess(nodeOffset, node, kCellNodeSize, 0) != 0)
            return -1;
        for (int s = slot; s >= 0; --s) {
            const int r = visit(Get32(node + 4 + 8 * s), Get16(node + 8 + 8 * s));
            if (r != 0) return r;
        }
        nodeOffset = Get32(node);
        slot = kNodeSlots - 1;
    }
    return 0;
}

// ---- Split points ----------------------------------------------------------------------------------------------

int VisibilityOptions = 0;
// The total grows in whole steps, so the number of crossings so far is total plus count.
CaptureSplitProgress CaptureSplitCounter{0, 0};

namespace {

constexpr int kProgressStep = 25;
constexpr int kProgressStepReport = 250;

// With a report the counter advances in larger steps and nothing is printed here.
void SplitProgress(void* report) {
    const int step = report ? kProgressStepReport : kProgressStep;
    if (++CaptureSplitCounter.count < step) return;
    CaptureSplitCounter.total += step;
    CaptureSplitCounter.count = 0;
    if (!report && InputShouldEchoPrompts())
        ConsolePrint(MsgTextOr(189, 1, "\r%ld crossings"), static_cast<long>(CaptureSplitCounter.total));
}

}  // namespace

// Records where a crossing line cuts an edge, as the distance from the edge's start vertex, and
// stores the polygon again. Test mode keeps bare distances and leaves out undrawn edges, crossings
// at either end of the edge and repeats it finds. Skipped points and an edge index out of range
// also answer 0; -1 means a store error.
int CaptureSplitPointAdd(CapturePolygon* polygon, std::int32_t offset, int edge, const std::int32_t point[2],
                         const std::int32_t lineStart[2], const std::int32_t lineEnd[2], void* report) {
    const bool testMode = (VisibilityOptions & kVisibilityTestMode) != 0;
    const int count = static_cast<int>(polygon->vertices.size());
    if (edge < 0 || edge >= count) return 0;
    CaptureVertex& v = polygon->vertices[static_cast<std::size_t>(edge)];
    const CaptureVertex& n = polygon->vertices[static_cast<std::size_t>((edge + 1) % count)];
    if (testMode) {
        if (v.flags & kCaptureEdgeNotDrawn) return 0;
        if (point[0] == n.x && point[1] == n.y) return 0;
    }
    std::int32_t d = ManhattanDistance(point[0], point[1], v.x, v.y);
    // A crossing at the start vertex leaves that vertex on the crossing line, where it shows no
    // side, so the next vertex is tested in its place.
    const CaptureVertex* side = &v;
    if (d == 0) {
        if (testMode) return 0;
        side = &n;
    }
    // The side is packed into the sign: distance 7 becomes -8, and -1 - (-8) gives 7 back. Plain
    // negation would lose the side for distance 0, which becomes -1 here.
    if (!testMode && PointSideOfLine(side->x, side->y, lineStart[0], lineStart[1], lineEnd[0], lineEnd[1]) == 1)
        d = -1 - d;
    const int c = v.splitCount;
    std::uint8_t node[kSplitNodeSize];
    bool haveNode = false;
    // From two points on, the newest node has room unless the count is a multiple of ten, in which
    // case a new node is started below and nothing needs loading.
    if (c >= 2 && c % kNodeSlots != 0) {
        if (CaptureStoreAccess(v.splitWord, node, kSplitNodeSize, 0) != 0) return -1;
        haveNode = true;
    }
    if (testMode) {
        // Looks only at the value in the vertex or at the used slots of the newest node. Older
        // nodes are not read, so a repeat of a much earlier point can still be stored.
        auto same = [d](std::int32_t value) { return value == d || value == -1 - d; };
        if (c == 1 && same(v.splitWord)) return 0;
        if (haveNode)
            for (int s = 0; s < c % kNodeSlots; ++s)
                if (same(Get32(node + 4 + 4 * s))) return 0;
    }
    if (c == 0) {
        v.splitWord = d;
    } else if (c == 1) {
        std::memset(node, 0, sizeof node);
        Put32(node + 4, v.splitWord);
        Put32(node + 8, d);
        const std::int32_t at = CaptureStoreReserve(kSplitNodeSize);
        if (CaptureStoreAccess(at, node, kSplitNodeSize, 1) != 0) return -1;
        v.splitWord = at;
    } else if (c % kNodeSlots == 0) {
        std::memset(node, 0, sizeof node);
        Put32(node, v.splitWord);
        Put32(node + 4, d);
        const std::int32_t at = CaptureStoreReserve(kSplitNodeSize);
        if (CaptureStoreAccess(at, node, kSplitNodeSize, 1) != 0) return -1;
        v.splitWord = at;
    } else {
        Put32(node + 4 + 4 * (c % kNodeSlots), d);
        if (CaptureStoreAccess(v.splitWord, node, kSplitNodeSize, 1) != 0) return -1;
    }
    v.splitCount = static_cast<std::int16_t>(c + 1);
    // The count and link live in the vertex, so the whole polygon record is written after the node
    // it points to. On a failure here the polygon in memory already has the new point while the
    // stored one does not.
    if (CapturePolygonStore(*polygon, offset) != 0) return -1;
    SplitProgress(report);
    return 0;
}

// Returns the points in the order they were added, not sorted along the edge, with the side still
// packed in the sign. After a store error the list has its full length but holds zeros where nodes
// were not read.
int CaptureSplitPoints(const CapturePolygon& polygon, int edge, std::vector<std::int32_t>* values) {
    values->clear();
    if (edge < 0 || edge >= static_cast<int>(polygon.vertices.size())) return 0;
    const CaptureVertex& v = polygon.vertices[static_cast<std::size_t>(edge)];
    const int c = v.splitCount;
    if (c <= 0) return 0;
    if (c == 1) {
        values->push_back(v.splitWord);
        return 0;
    }
    values->assign(static_cast<std::size_t>(c), 0);
    std::int32_t at = v.splitWord;
    // The chain runs from newest to oldest, so the list is filled from its end: with 12 points the
    // first node supplies indices 10 and 11, the next one 0 to 9.
    int first = (c - 1) / kNodeSlots * kNodeSlots;
    int last = c - 1;
    std::uint8_t node[kSplitNodeSize];
    for (int n = 0; n <= (c - 1) / kNodeSlots && at != 0; ++n) {
        if (CaptureStoreAccess(at, node, kSplitNodeSize, 0) != 0) return -1;
        for (int k = first; k <= last; ++k) (*values)[static_cast<std::size_t>(k)] = Get32(node + 4 + 4 * (k - first));
        at = Get32(node);
        last = first - 1;
        first -= kNodeSlots;
    }
    return 0;
}

}  // namespace drafter
