// Pixel geometry and the screen vector stores.
#include "input/pixel_geometry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "foundation/fatal.h"
#include "input/input_services.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

// ---- Shared clipping step
// ----------------------------------------------------------------------------------

// A clip needs at most four moves; rounding can make a segment that passes within one pixel of a corner
// bounce between two boundaries, so the step gives up after this many and pins the ends into the rectangle.
constexpr int kClipMaxPasses = 8;

template <typename T>
int Outcode(T x, T y, T xmin, T ymin, T xmax, T ymax) {
    int code = 0;
    if (x < xmin) {
        code |= kOutLeft;
    } else if (x > xmax) {
        code |= kOutRight;
    }
    if (y < ymin) {
        code |= kOutBelow;
    } else if (y > ymax) {
        code |= kOutAbove;
    }
    return code;
}

int TruncToInt(double value) {
    return static_cast<int>(value);  // toward zero
}

double KeepDouble(double value) {
    return value;
}

// Cohen-Sutherland clipping of (x1, y1) .. (x2, y2) in place; round turns a computed coordinate into T.
// The outside end moves to a boundary, a y boundary first whenever it lies above or below. The ends keep
// their order. 1 when some of the segment remains, else 0.
template <typename T, typename Round>
int ClipCohenSutherland(T& x1, T& y1, T& x2, T& y2, T xmin, T ymin, T xmax, T ymax, Round round) {
    for (int pass = 0; pass < kClipMaxPasses; ++pass) {
        int c1 = Outcode(x1, y1, xmin, ymin, xmax, ymax);
        int c2 = Outcode(x2, y2, xmin, ymin, xmax, ymax);
        if (c1 & c2) return 0;
        if ((c1 | c2) == 0) return 1;
        bool swapped = c1 == 0;
        if (swapped) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        double dx = static_cast<double>(x2) - static_cast<double>(x1);
        double dy = static_cast<double>(y2) - static_cast<double>(y1);
        if (c1 & (kOutBelow | kOutAbove)) {
            T boundary = (c1 & kOutBelow) ? ymin : ymax;
            x1 = round(static_cast<double>(x1) + dx * (static_cast<double>(boundary) - y1) / dy);
            y1 = boundary;
        } else {
            T boundary = (c1 & kOutLeft) ? xmin : xmax;
            y1 = round(static_cast<double>(y1) + dy * (static_cast<double>(boundary) - x1) / dx);
            x1 = boundary;
        }
        if (swapped) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
    }
    x1 = std::clamp(x1, xmin, xmax);
    x2 = std::clamp(x2, xmin, xmax);
    y1 = std::clamp(y1, ymin, ymax);
    y2 = std::clamp(y2, ymin, ymax);
    return 1;
}

// ---- Test segment and clipping rectangle
// -------------------------------------------------------------------

int g_segment[4];  // x1, y1, x2, y2
int g_clip[4];     // xmin, ymin, xmax, ymax

int Sign(double value) {
    if (value > kPixelZeroTolerance) return 1;
    if (value < -kPixelZeroTolerance) return -1;
    return 0;
}

// Side of point (px, py) against the line a -> b, as the sign of the cross product.
int Side(double ax, double ay, double bx, double by, double px, double py) {
    return Sign((bx - ax) * (py - ay) - (by - ay) * (px - ax));
}

bool InBox(int x, int y, const int e[4]) {
    return x >= std::min(e[0], e[2]) && x <= std::max(e[0], e[2]) && y >= std::min(e[1], e[3]) &&
           y <= std::max(e[1], e[3]);
}

}  // namespace

void TestSegmentSet(int x1, int y1, int x2, int y2) {
    g_segment[0] = x1;
    g_segment[1] = y1;
    g_segment[2] = x2;
    g_segment[3] = y2;
}

void TestSegmentGet(int out[4]) {
    std::copy(g_segment, g_segment + 4, out);
}

int PixelSegmentIntersect(const int edge[4], int* x, int* y) {
    const int* t = g_segment;
    bool point = t[0] == t[2] && t[1] == t[3];
    int slack = point ? kPixelPickTolerance : 0;
    if (std::max(t[0], t[2]) < std::min(edge[0], edge[2]) - slack ||
        std::min(t[0], t[2]) > std::max(edge[0], edge[2]) + slack ||
        std::max(t[1], t[3]) < std::min(edge[1], edge[3]) - slack ||
        std::min(t[1], t[3]) > std::max(edge[1], edge[3]) + slack) {
        return 0;
    }
    double ex = static_cast<double>(edge[2]) - edge[0];
    double ey = static_cast<double>(edge[3]) - edge[1];
    if (point) {
        // Distance from the edge's line, measured along the edge's steeper axis.
        double distance;
        if (ex == 0 && ey == 0) {
            distance = std::max(std::fabs(static_cast<double>(t[0]) - edge[0]),
                                std::fabs(static_cast<double>(t[1]) - edge[1]));
        } else if (std::fabs(ey) > std::fabs(ex)) {
            distance = std::fabs(t[0] - (edge[0] + ex * (static_cast<double>(t[1]) - edge[1]) / ey));
        } else {
            distance = std::fabs(t[1] - (edge[1] + ey * (static_cast<double>(t[0]) - edge[0]) / ex));
        }
        if (distance > kPixelPickTolerance) return 0;
        *x = t[0];
        *y = t[1];
        return 1;
    }
    // Each segment's ends must lie on opposite sides of the other; an end on the line counts as either.
    int s1 = Side(edge[0], edge[1], edge[2], edge[3], t[0], t[1]);
    int s2 = Side(edge[0], edge[1], edge[2], edge[3], t[2], t[3]);
    int s3 = Side(t[0], t[1], t[2], t[3], edge[0], edge[1]);
    int s4 = Side(t[0], t[1], t[2], t[3], edge[2], edge[3]);
    if (s1 * s2 > 0 || s3 * s4 > 0) return 0;
    double tx = static_cast<double>(t[2]) - t[0];
    double ty = static_cast<double>(t[3]) - t[1];
    double denominator = tx * ey - ty * ex;
    if (Sign(denominator) == 0) {
        // Collinear and overlapping: answer an end that lies on both.
        if (InBox(t[0], t[1], edge)) {
            *x = t[0];
            *y = t[1];
        } else if (InBox(t[2], t[3], edge)) {
            *x = t[2];
            *y = t[3];
        } else {
            *x = edge[0];
            *y = edge[1];
        }
        return 1;
    }
    double along = ((edge[0] - static_cast<double>(t[0])) * ey - (edge[1] - static_cast<double>(t[1])) * ex) /
                   denominator;
    *x = TruncToInt(t[0] + along * tx);
    *y = TruncToInt(t[1] + along * ty);
    return 1;
}

int PixelRayCrosses(const int edge[4]) {
    int px = g_segment[0];
    int py = g_segment[1];
    if (std::max(edge[1], edge[3]) < py) return 0;
    if (px < std::min(edge[0], edge[2]) || px > std::max(edge[0], edge[2])) return 0;
    // The ray through an end: half-open, so that two edges sharing a vertex count it once.
    for (int end = 0; end < 2; ++end) {
        int ex = edge[2 * end];
        int ey = edge[2 * end + 1];
        if (ex != px || ey < py) continue;
        if (ey == py) return 0;
        if (edge[0] == edge[2]) return 0;
        int otherX = edge[2 * (1 - end)];
        return otherX < px ? 1 : 0;
    }
    if (std::min(edge[1], edge[3]) > py) return 1;
    double height = edge[1] + (static_cast<double>(edge[3]) - edge[1]) * (static_cast<double>(px) - edge[0]) /
                                  (static_cast<double>(edge[2]) - edge[0]);
    return py - height >= kPixelZeroTolerance ? 0 : 1;
}

int PixelEdgeClassify(const int edge[4]) {
    int x = 0;
    int y = 0;
    if (PixelSegmentIntersect(edge, &x, &y)) return 2;
    return PixelRayCrosses(edge) ? 1 : 0;
}

void ClipRectSet(int xmin, int ymin, int xmax, int ymax) {
    g_clip[0] = xmin;
    g_clip[1] = ymin;
    g_clip[2] = xmax;
    g_clip[3] = ymax;
}

int ClipOutcode(int x, int y) {
    return Outcode(x, y, g_clip[0], g_clip[1], g_clip[2], g_clip[3]);
}

int ClipSegment() {
    return ClipCohenSutherland(g_segment[0], g_segment[1], g_segment[2], g_segment[3], g_clip[0], g_clip[1],
                               g_clip[2], g_clip[3], TruncToInt);
}

// ---- Polygons against the viewport
// -------------------------------------------------------------------------

namespace {

// One side of the clipping rectangle: the vertical line x = at (horizontal y = at when vertical is false),
// keeping the points on its greater side when keepGreater is set, else those on its smaller side.
struct ClipSide {
    bool vertical;
    int at;
    bool keepGreater;
};

bool InsideSide(const ClipSide& side, PixelPoint p) {
    int value = side.vertical ? p.x : p.y;
    return side.keepGreater ? value >= side.at : value <= side.at;
}

// The point where a .. b meets the side's line; the computed coordinate is rounded toward zero.
PixelPoint CrossAt(const ClipSide& side, PixelPoint a, PixelPoint b) {
    if (side.vertical) {
        double y = a.y + (static_cast<double>(b.y) - a.y) * (static_cast<double>(side.at) - a.x) /
                             (static_cast<double>(b.x) - a.x);
        return {side.at, TruncToInt(y)};
    }
    double x = a.x + (static_cast<double>(b.x) - a.x) * (static_cast<double>(side.at) - a.y) /
                         (static_cast<double>(b.y) - a.y);
    return {TruncToInt(x), side.at};
}

// One pass of polygon clipping against the half plane of one side.
void ClipPolygonSide(const std::vector<PixelPoint>& in, std::vector<PixelPoint>& out, const ClipSide& side) {
    out.clear();
    if (in.empty()) return;
    PixelPoint previous = in.back();
    bool previousInside = InsideSide(side, previous);
    for (const PixelPoint& point : in) {
        bool pointInside = InsideSide(side, point);
        if (pointInside != previousInside) out.push_back(CrossAt(side, previous, point));
        if (pointInside) out.push_back(point);
        previous = point;
        previousInside = pointInside;
    }
}

}  // namespace

int PolygonClipToView(std::vector<PixelPoint>& polygon) {
    int rect[4];
    if (!InputViewportPixelRect(rect)) {
        polygon.clear();
        return 0;
    }
    if (polygon.empty()) return 0;
    int all = ~0;
    int any = 0;
    for (const PixelPoint& p : polygon) {
        int code = Outcode(p.x, p.y, rect[0], rect[1], rect[2], rect[3]);
        all &= code;
        any |= code;
    }
    if (any == 0) return static_cast<int>(polygon.size());
    if (all != 0) {
        polygon.clear();
        return 0;
    }
    // Clip side by side; a polygon around the whole rectangle comes out as its four corners.
    std::vector<PixelPoint> other;
    other.reserve(polygon.size() + 8);
    const ClipSide sides[4] = {
        {true, rect[0], true}, {true, rect[2], false}, {false, rect[1], true}, {false, rect[3], false}};
    for (const ClipSide& side : sides) {
        ClipPolygonSide(polygon, other, side);
        polygon.swap(other);
    }
    // Drop repeated points, the closing one included.
    auto same = [](PixelPoint a, PixelPoint b) { return a.x == b.x && a.y == b.y; };
    polygon.erase(std::unique(polygon.begin(), polygon.end(), same), polygon.end());
    while (polygon.size() > 1 && same(polygon.front(), polygon.back())) polygon.pop_back();
    return static_cast<int>(polygon.size());
}

// ---- Vector merge store
// ------------------------------------------------------------------------------------

namespace {

// A point of a stored vector lies on a line when it is at most this far from it across the line's major
// axis. Ours.
constexpr std::int64_t kMergeOnLineTolerance = 1;
// Slopes in fixed point.
constexpr std::int64_t kMergeSlopeOne = 0x4000;
// Minor over major above this (in the same fixed point) makes an oblique vector diagonal.
constexpr std::int64_t kMergeDiagonalRatio = 0x3000;
// Tries at a free name for the store's file in the private directory.
constexpr int kMergeFileNameTries = 16;

struct MergeVector {
    std::int32_t colour;
    int x1, y1, x2, y2;  // relative to the origin
};

struct MergeStore {
    std::FILE* file = nullptr;
    VectorMergeDrawFn draw = nullptr;
    void* context = nullptr;
    int originX = 0, originY = 0;
    int extentX = 0, extentY = 0;
    int widthX = 1, widthY = 1;
    int larger = 0;
    int obliqueScale = 1;
    VectorMergePenSettings pens;
    long end = 0;  // the file's length
};

MergeStore g_merge;
unsigned g_mergeFileCounter = 0;

void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void PutU16(std::uint8_t* out, int value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

int GetU16(const std::uint8_t* in) {
    return in[0] | in[1] << 8;
}

// The 16 bytes of a vector: colour, the two ends as 16-bit offsets, four spare bytes.
void EncodeVector(const MergeVector& v, std::uint8_t* out) {
    PutU32(out, static_cast<std::uint32_t>(v.colour));
    PutU16(out + 4, v.x1);
    PutU16(out + 6, v.y1);
    PutU16(out + 8, v.x2);
    PutU16(out + 10, v.y2);
    std::memset(out + 12, 0, 4);
}

MergeVector DecodeVector(const std::uint8_t* in) {
    return {static_cast<std::int32_t>(GetU32(in)), GetU16(in + 4), GetU16(in + 6), GetU16(in + 8),
            GetU16(in + 10)};
}

bool WriteAt(long offset, const void* bytes, std::size_t size) {
    return std::fseek(g_merge.file, offset, SEEK_SET) == 0 && std::fwrite(bytes, size, 1, g_merge.file) == 1;
}

bool ReadAt(long offset, void* bytes, std::size_t size) {
    return std::fseek(g_merge.file, offset, SEEK_SET) == 0 && std::fread(bytes, size, 1, g_merge.file) == 1;
}

// Makes the store's file exclusively in the private temporary directory and unlinks it at once, so that
// nothing is left behind whatever way the program ends.
std::FILE* MergeFileCreate() {
    const char* dir = TempDirPrivate(nullptr);
    if (!dir) return nullptr;
    for (int attempt = 0; attempt < kMergeFileNameTries; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "vector-merge-%u.tmp", g_mergeFileCounter++);
        char path[4096];
        int fd = TempFileCreate(dir, name, path, sizeof path);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        ::unlink(path);
        std::FILE* file = ::fdopen(fd, "w+b");
        if (!file) ::close(fd);
        return file;
    }
    return nullptr;
}

// The class of an ordered oblique vector and whether its major axis is y; a falling steep vector has its
// ends swapped so that the first has the smaller y.
int ObliqueClass(MergeVector& v, bool* majorY) {
    int dx = v.x2 - v.x1;
    int dy = v.y2 - v.y1;
    bool rising = dy > 0;
    std::int64_t minor = std::min(dx, std::abs(dy));
    std::int64_t major = std::max(dx, std::abs(dy));
    *majorY = false;
    if (minor * kMergeSlopeOne > major * kMergeDiagonalRatio) {
        return rising ? kMergeClassRisingDiagonal : kMergeClassFallingDiagonal;
    }
    if (std::abs(dy) > dx) {
        *majorY = true;
        if (rising) return kMergeClassRisingSteep;
        std::swap(v.x1, v.x2);
        std::swap(v.y1, v.y2);
        return kMergeClassFallingSteep;
    }
    return rising ? kMergeClassRisingFlat : kMergeClassFallingFlat;
}

// Coordinates of a vector along and across its major axis.
struct MajorView {
    std::int64_t start, startMinor, end, endMinor;
};

MajorView ViewOf(const MergeVector& v, bool majorY) {
    if (majorY) return {v.y1, v.x1, v.y2, v.x2};
    return {v.x1, v.y1, v.x2, v.y2};
}

// Fixed-point slope and the intercept at major 0 of the line through (s, sm) .. (e, em).
void LineOf(std::int64_t s, std::int64_t sm, std::int64_t e, std::int64_t em, std::int64_t* slope,
            std::int64_t* intercept) {
    *slope = e == s ? 0 : (em - sm) * kMergeSlopeOne / (e - s);
    *intercept = sm - *slope * s / kMergeSlopeOne;
}

bool OnLine(std::int64_t major, std::int64_t minor, std::int64_t slope, std::int64_t intercept) {
    std::int64_t expected = intercept + slope * major / kMergeSlopeOne;
    return std::abs(minor - expected) <= kMergeOnLineTolerance;
}

std::int64_t ObliqueOffset(int cls, std::int64_t larger) {
    switch (cls) {
        case kMergeClassRisingSteep:
        case kMergeClassRisingFlat:
            return larger / 2;
        case kMergeClassRisingDiagonal:
            return larger * 3 / 4;
        case kMergeClassFallingDiagonal:
            return -larger / 4;
        default:
            return 0;
    }
}

// Orders the ends of v (smaller x first; equal x: smaller y first), classes it and answers its chain
// address; majorY tells the major axis of an oblique class.
int ChainAddressOf(MergeVector& v, int* cls, bool* majorY) {
    if (v.x1 > v.x2 || (v.x1 == v.x2 && v.y1 > v.y2)) {
        std::swap(v.x1, v.x2);
        std::swap(v.y1, v.y2);
    }
    *majorY = false;
    if (v.x1 == v.x2) {
        *cls = kMergeClassVertical;
        return *cls + 4 * std::min(v.x1 / g_merge.widthX, kVectorMergeBuckets - 1);
    }
    if (v.y1 == v.y2) {
        *cls = kMergeClassHorizontal;
        return *cls + 4 * std::min(v.y1 / g_merge.widthY, kVectorMergeBuckets - 1);
    }
    *cls = ObliqueClass(v, majorY);
    MajorView view = ViewOf(v, *majorY);
    std::int64_t slope = 0;
    std::int64_t intercept = 0;
    LineOf(view.start, view.startMinor, view.end, view.endMinor, &slope, &intercept);
    std::int64_t number = (ObliqueOffset(*cls, g_merge.larger) + intercept) / g_merge.obliqueScale;
    number = std::clamp<std::int64_t>(number, 0, kVectorMergeObliqueBuckets - 1);
    return *cls + 4 * static_cast<int>(number);
}

// The union of stored and added when they lie on one line and overlap (or leave a gap no wider than the
// line-width allowance); false when they cannot be joined.
bool JoinVectors(const MergeVector& stored, const MergeVector& added, int cls, bool majorY,
                 MergeVector* joined) {
    if (stored.colour != added.colour) return false;
    std::int64_t allowance = g_merge.pens.lineWidthAllowance;
    if (cls == kMergeClassVertical || cls == kMergeClassHorizontal) {
        bool vertical = cls == kMergeClassVertical;
        if (vertical ? stored.x1 != added.x1 : stored.y1 != added.y1) return false;
        MajorView s = ViewOf(stored, vertical);
        MajorView a = ViewOf(added, vertical);
        if (a.start > s.end + allowance || s.start > a.end + allowance) return false;
        *joined = stored;
        if (vertical) {
            joined->y1 = static_cast<int>(std::min(s.start, a.start));
            joined->y2 = static_cast<int>(std::max(s.end, a.end));
        } else {
            joined->x1 = static_cast<int>(std::min(s.start, a.start));
            joined->x2 = static_cast<int>(std::max(s.end, a.end));
        }
        return true;
    }
    MajorView s = ViewOf(stored, majorY);
    MajorView a = ViewOf(added, majorY);
    if (a.start > s.end + allowance || s.start > a.end + allowance) return false;
    MajorView u{};
    if (s.start <= a.start) {
        u.start = s.start;
        u.startMinor = s.startMinor;
    } else {
        u.start = a.start;
        u.startMinor = a.startMinor;
    }
    if (s.end >= a.end) {
        u.end = s.end;
        u.endMinor = s.endMinor;
    } else {
        u.end = a.end;
        u.endMinor = a.endMinor;
    }
    std::int64_t slope = 0;
    std::int64_t intercept = 0;
    LineOf(u.start, u.startMinor, u.end, u.endMinor, &slope, &intercept);
    if (!OnLine(a.start, a.startMinor, slope, intercept) ||
        !OnLine(s.start, s.startMinor, slope, intercept) || !OnLine(s.end, s.endMinor, slope, intercept)) {
        return false;
    }
    if (majorY) {
        *joined = {stored.colour, static_cast<int>(u.startMinor), static_cast<int>(u.start),
                   static_cast<int>(u.endMinor), static_cast<int>(u.end)};
    } else {
        *joined = {stored.colour, static_cast<int>(u.start), static_cast<int>(u.startMinor),
                   static_cast<int>(u.end), static_cast<int>(u.endMinor)};
    }
    return true;
}

// Appends a tag byte and its payload at the end of the file; the record's offset, or -1.
long AppendRecord(int tag, const std::uint8_t* payload, std::size_t size) {
    std::uint8_t record[1 + kVectorMergeLinkSize];
    record[0] = static_cast<std::uint8_t>(tag);
    std::memcpy(record + 1, payload, size);
    long at = g_merge.end;
    if (!WriteAt(at, record, 1 + size)) return -1;
    g_merge.end = at + 1 + static_cast<long>(size);
    return at;
}

}  // namespace

int VectorMergeBegin(VectorMergeDrawFn callback, void* context, int originX, int originY, int extentX,
                     int extentY, const VectorMergePenSettings& pens) {
    VectorMergeEnd();
    if (extentX < 1 || extentY < 1 || extentX > kVectorMergeMaxExtent || extentY > kVectorMergeMaxExtent) {
        return -1;
    }
    std::FILE* file = MergeFileCreate();
    if (!file) return -1;
    g_merge.file = file;
    std::vector<std::uint8_t> heads(kVectorMergeRecordStart, 0);  // the head table and the leading byte
    if (std::fwrite(heads.data(), heads.size(), 1, file) != 1) {
        VectorMergeEnd();
        return -1;
    }
    g_merge.draw = callback;
    g_merge.context = context;
    g_merge.originX = originX;
    g_merge.originY = originY;
    g_merge.extentX = extentX;
    g_merge.extentY = extentY;
    g_merge.widthX = std::max(extentX / kVectorMergeBuckets, 1);
    g_merge.widthY = std::max(extentY / kVectorMergeBuckets, 1);
    g_merge.larger = std::max(extentX, extentY);
    g_merge.obliqueScale = std::max(g_merge.larger * 3 / 200, 1);
    g_merge.pens = pens;
    g_merge.end = kVectorMergeRecordStart;
    return 0;
}

int VectorMergeChainAddress(int x1, int y1, int x2, int y2) {
    MergeVector v{0, x1, y1, x2, y2};
    int cls = 0;
    bool majorY = false;
    return ChainAddressOf(v, &cls, &majorY);
}

int VectorMergeAdd(int colour, int x1, int y1, int x2, int y2) {
    if (!g_merge.file) return kVectorMergeFailed;
    MergeVector v{colour, x1 - g_merge.originX, y1 - g_merge.originY, x2 - g_merge.originX,
                  y2 - g_merge.originY};
    auto outside = [](int x, int y) { return x < 0 || y < 0 || x > g_merge.extentX || y > g_merge.extentY; };
    if (outside(v.x1, v.y1) || outside(v.x2, v.y2)) return kVectorMergeDropped;
    int cls = 0;
    bool majorY = false;
    int address = ChainAddressOf(v, &cls, &majorY);
    bool oblique = cls != kMergeClassVertical && cls != kMergeClassHorizontal;
    std::uint8_t vector[kVectorMergeVectorSize];
    if (oblique && g_merge.pens.outputMode == kPenOutputModeUnmergedOblique) {
        EncodeVector(v, vector);
        return AppendRecord(kVectorMergeTagVector, vector, sizeof vector) < 0 ? kVectorMergeFailed
                                                                              : kVectorMergeStored;
    }
    // Search the chain; a link holds the next link, the vector's record and a copy of the vector.
    long headAt = address - 1;
    std::uint8_t head[4];
    if (!ReadAt(headAt, head, sizeof head)) return kVectorMergeFailed;
    std::uint32_t first = GetU32(head);
    for (std::uint32_t at = first; at != 0;) {
        std::uint8_t link[kVectorMergeLinkSize];
        if (!ReadAt(static_cast<long>(at) + 1, link, sizeof link)) return kVectorMergeFailed;
        MergeVector stored = DecodeVector(link + 8);
        MergeVector joined{};
        if (JoinVectors(stored, v, cls, majorY, &joined)) {
            EncodeVector(joined, vector);
            if (!WriteAt(static_cast<long>(GetU32(link + 4)) + 1, vector, sizeof vector) ||
                !WriteAt(static_cast<long>(at) + 1 + 8, vector, sizeof vector)) {
                return kVectorMergeFailed;
            }
            return kVectorMergeJoined;
        }
        at = GetU32(link);
    }
    EncodeVector(v, vector);
    long vectorAt = AppendRecord(kVectorMergeTagVector, vector, sizeof vector);
    if (vectorAt < 0) return kVectorMergeFailed;
    std::uint8_t link[kVectorMergeLinkSize];
    PutU32(link, first);
    PutU32(link + 4, static_cast<std::uint32_t>(vectorAt));
    std::memcpy(link + 8, vector, sizeof vector);
    long linkAt = AppendRecord(kVectorMergeTagLink, link, sizeof link);
    if (linkAt < 0) return kVectorMergeFailed;
    PutU32(head, static_cast<std::uint32_t>(linkAt));
    return WriteAt(headAt, head, sizeof head) ? kVectorMergeStored : kVectorMergeFailed;
}

int VectorMergeReplay() {
    if (!g_merge.file) return -1;
    int result = 0;
    if (std::fflush(g_merge.file) != 0 || std::fseek(g_merge.file, kVectorMergeRecordStart, SEEK_SET) != 0) {
        result = -1;
    }
    while (result == 0) {
        int tag = std::fgetc(g_merge.file);
        if (tag == EOF) break;
        if (tag == kVectorMergeTagLink || tag == kVectorMergeTagSkipped) {
            long size = tag == kVectorMergeTagLink ? kVectorMergeLinkSize : kVectorMergeVectorSize;
            if (std::fseek(g_merge.file, size, SEEK_CUR) != 0) result = -1;
            continue;
        }
        std::uint8_t bytes[kVectorMergeVectorSize];
        if (std::fread(bytes, sizeof bytes, 1, g_merge.file) != 1) {
            result = -1;
            break;
        }
        MergeVector v = DecodeVector(bytes);
        if (g_merge.draw) {
            g_merge.draw(g_merge.context, v.colour, v.x1 + g_merge.originX, v.y1 + g_merge.originY,
                         v.x2 + g_merge.originX, v.y2 + g_merge.originY);
        }
    }
    VectorMergeEnd();
    return result;
}

void VectorMergeEnd() {
    if (g_merge.file) std::fclose(g_merge.file);
    g_merge = MergeStore{};
}

// ---- Vector stream
// -----------------------------------------------------------------------------------------

namespace {

struct StreamPoint {
    double x, y;
};

struct VectorStream {
    int state = kVectorStreamClosed;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double scale = 0;
    VectorStreamWriter writer{};
    StreamPoint current{};              // the polyline's last point, unclipped
    bool continuous = false;            // the writer's run ends at current
    StreamPoint written{};              // the last point the writer was given
    int penA = kVectorStreamStartPenA;  // pen values of the current piece
    int penB = kVectorStreamStartPenB;
    bool held = false;  // a piece held back, ending at heldEnd
    StreamPoint heldEnd{};
    int heldPenA = 0, heldPenB = 0;
};

VectorStream g_stream;

void StreamRequireOpen() {
    if (g_stream.state == kVectorStreamClosed) {
        FatalReport("%s(%d): vector stream used while closed", __FILE__, __LINE__);
    }
}

void WriterStart(StreamPoint p) {
    if (g_stream.writer.start) {
        g_stream.writer.start(g_stream.writer.context, p.x, p.y, kVectorStreamStartPenA,
                              kVectorStreamStartPenB);
    }
    g_stream.written = p;
}

void WriterPiece(StreamPoint p, int penA, int penB) {
    if (g_stream.writer.piece) g_stream.writer.piece(g_stream.writer.context, p.x, p.y, penA, penB);
    g_stream.written = p;
}

void FlushHeld() {
    if (!g_stream.held) return;
    g_stream.held = false;
    WriterPiece(g_stream.heldEnd, g_stream.heldPenA, g_stream.heldPenB);
}

bool Inside(StreamPoint p) {
    return Outcode(p.x, p.y, g_stream.xmin, g_stream.ymin, g_stream.xmax, g_stream.ymax) == 0;
}

// The first point: opens the run when it lies in the window.
void StreamOpenAt(StreamPoint p) {
    g_stream.state = kVectorStreamDrawing;
    g_stream.current = p;
    g_stream.continuous = Inside(p);
    if (g_stream.continuous) WriterStart(p);
}

// Moves the polyline to p without drawing.
void StreamMoveTo(StreamPoint p) {
    FlushHeld();
    g_stream.current = p;
    g_stream.continuous = false;
}

// The piece from the current point to p with its pen values.
void StreamPieceTo(StreamPoint p, int penA, int penB) {
    StreamPoint s = g_stream.current;
    StreamPoint e = p;
    g_stream.current = p;
    g_stream.penA = penA;
    g_stream.penB = penB;
    if (!ClipCohenSutherland(s.x, s.y, e.x, e.y, g_stream.xmin, g_stream.ymin, g_stream.xmax, g_stream.ymax,
                             KeepDouble)) {
        FlushHeld();
        g_stream.continuous = false;
        return;
    }
    if (!g_stream.continuous) {
        FlushHeld();
        WriterStart(s);
    }
    bool left = e.x != p.x || e.y != p.y;
    g_stream.continuous = !left;
    double gap = std::hypot(e.x - g_stream.written.x, e.y - g_stream.written.y);
    if (!left && gap <= g_stream.scale) {
        g_stream.held = true;
        g_stream.heldEnd = e;
        g_stream.heldPenA = penA;
        g_stream.heldPenB = penB;
        return;
    }
    g_stream.held = false;
    WriterPiece(e, penA, penB);
}

}  // namespace

void VectorStreamBegin(double xmin, double ymin, double xmax, double ymax, double divisor,
                       const VectorStreamWriter& writer) {
    g_stream = VectorStream{};
    g_stream.state = kVectorStreamFirstPending;
    g_stream.xmin = std::min(xmin, xmax);
    g_stream.xmax = std::max(xmin, xmax);
    g_stream.ymin = std::min(ymin, ymax);
    g_stream.ymax = std::max(ymin, ymax);
    g_stream.scale = divisor > 0 ? std::hypot(xmax - xmin, ymax - ymin) / divisor : 0;
    g_stream.writer = writer;
}

void VectorStreamPoints(int count, const double* points) {
    StreamRequireOpen();
    for (int i = 0; i < count; ++i) {
        StreamPoint p{points[2 * i], points[2 * i + 1]};
        if (g_stream.state == kVectorStreamFirstPending) {
            StreamOpenAt(p);
        } else {
            StreamPieceTo(p, g_stream.penA, g_stream.penB);
        }
    }
}

void VectorStreamSegment(int penA, int penB, double x1, double y1, double x2, double y2) {
    StreamRequireOpen();
    StreamPoint start{x1, y1};
    if (g_stream.state == kVectorStreamFirstPending) {
        StreamOpenAt(start);
    } else if (start.x != g_stream.current.x || start.y != g_stream.current.y) {
        StreamMoveTo(start);
    }
    StreamPieceTo({x2, y2}, penA, penB);
}

void VectorStreamEnd() {
    StreamRequireOpen();
    FlushHeld();
    g_stream.state = kVectorStreamClosed;
}

int VectorStreamState() {
    return g_stream.state;
}

}  // namespace drafter
