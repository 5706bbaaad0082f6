// Screen services of the command layer (screen_clip.h).
#include "commands/display/screen_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/fatal.h"
#include "geometry/view_services.h"

#include "display/display_services.h"
#include "display/viewport.h"
#include "input/pixel_geometry.h"

namespace drafter {

namespace screen_clip_detail {

// A scaled pixel truncated toward zero into the integer range.
int Scaled(std::int64_t offset, double scale) {
    // The range tests come before the cast because converting a double outside int's range is
    // undefined. They are written negated so that a NaN product fails the first one and gives
    // INT32_MIN.
    const double value = std::trunc(static_cast<double>(offset) * scale);
    if (!(value > INT32_MIN)) return INT32_MIN;
    if (!(value < INT32_MAX)) return INT32_MAX;
    return static_cast<int>(value);
}

}  // namespace screen_clip_detail

namespace scd = screen_clip_detail;

int ScreenClipOutcode(const ScreenClipWindow& window, std::int64_t x, std::int64_t y) {
    // The comparisons are strict, so a point on a bound counts as inside. Each axis contributes at
    // most one bit, which keeps the sum a valid bit set: left of and above the window gives 1 + 8
    // = 9.
    int code = 0;
    if (y > window.maxY)
        code = kClipCodeAbove;
    else if (y < window.minY)
        code = kClipCodeBelow;
    if (x > window.maxX)
        code += kClipCodeRight;
    else if (x < window.minX)
        code += kClipCodeLeft;
    return code;
}

int ScreenClipSegmentInWindow(int x1, int y1, int x2, int y2, const ScreenClipWindow& window, int outputFlags,
                              int out[4]) {
    if (!window.needsClip && !(outputFlags & kClipOutputForce)) {
        out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y2;
        return 1;
    }
    // 64-bit ends: a move never leaves the window's range, but the products of the first round may.
    std::int64_t ax = x1, ay = y1, bx = x2, by = y2;
    double dx = 0.0, dy = 0.0, slope = 0.0;
    // The code of b is worked out once. Only a is moved below, and a swap exchanges the codes
    // together with the ends, so codeB always matches b.
    int codeB = ScreenClipOutcode(window, bx, by);
    for (int round = 0;; ++round) {
        int codeA = ScreenClipOutcode(window, ax, ay);
        // A shared bit puts both ends beyond the same edge, so nothing can be visible. Later
        // rounds test this too, as a moved end may turn out to miss the window past a corner.
        if (codeA & codeB) return 0;
        if (codeA == 0 && codeB == 0) break;
        // The slope comes from the unclipped ends and is kept, so the truncation of moved ends
        // does not build up in it. It stays 0 for horizontal and vertical segments; a swap of the
        // ends does not change it.
        if (round == 0) {
            dy = static_cast<double>(by - ay);
            dx = static_cast<double>(bx - ax);
            if (dx != 0.0 && dy != 0.0) slope = dy / dx;
        }
        if (round > kClipSlopeRounds) slope = 0.0, dx = 0.0, dy = 0.0;
        // After the swap a is an outside end, the one moved in this round.
        if (codeA == 0) {
            std::swap(ax, bx);
            std::swap(ay, by);
            std::swap(codeA, codeB);
        }
        // Only a pure left or right code moves along x; a corner code goes to the y branch first
        // and has its x settled in a later round. With a window of 0..99, (-10, 0)-(90, 50) has
        // slope 0.5, so a moves to (0, 5).
        if (codeA == kClipCodeLeft || codeA == kClipCodeRight) {
            const std::int64_t to = codeA == kClipCodeLeft ? window.minX : window.maxX;
            ay += static_cast<std::int64_t>(std::trunc(static_cast<double>(to - ax) * slope));
            ax = to;
        } else {
            const std::int64_t to = (codeA & kClipCodeBelow) ? window.minY : window.maxY;
            // The test avoids a division by zero: a vertical segment keeps its x while its y moves
            // to the edge.
            if (slope != 0.0)
                ax += static_cast<std::int64_t>(std::trunc(static_cast<double>(to - ay) / slope));
            ay = to;
        }
    }
    if (outputFlags & kClipOutputScaled) {
        // Both ends are inside the window here, so the offsets are not negative. With a minimum of
        // 100 and a scale of 0.5, 105 becomes 2.
        out[0] = scd::Scaled(ax - window.minX, window.scaleX);
        out[1] = scd::Scaled(ay - window.minY, window.scaleY);
        out[2] = scd::Scaled(bx - window.minX, window.scaleX);
        out[3] = scd::Scaled(by - window.minY, window.scaleY);
    } else {
        out[0] = static_cast<int>(ax), out[1] = static_cast<int>(ay);
        out[2] = static_cast<int>(bx), out[3] = static_cast<int>(by);
    }
    return 1;
}

int ScreenClipSegmentToViewport(int x1, int y1, int x2, int y2, int out[4]) {
    const Viewport* v = CurrentViewport;
    // Set before the viewport test, because without a viewport the answer is read back from
    // TestSegmentGet.
    TestSegmentSet(x1, y1, x2, y2);
    if (!v) {
        TestSegmentGet(out);
        return 1;
    }
    // needsClip keeps its default of 1, so both cases below really clip without kClipOutputForce.
    ScreenClipWindow window;
    if (!v->virtualScreenOn) {
        // The display list holds screen pixels: the window is the screen.
        window.maxX = static_cast<int>(v->screenWidth) - 1;
        // The bounds are inclusive, hence the minus 1: a height of 600 ends at row 599.
        window.maxY = static_cast<int>(v->screenHeight) - 1;
        return ScreenClipSegmentInWindow(x1, y1, x2, y2, window, 0, out);
    }
    // The display list holds virtual pixels: clipped to the part of the virtual screen the window shows,
    // then mapped to the screen's pixels from the window's lower left.
    window.minX = v->windowPixelX0, window.maxX = v->windowPixelX1;
    window.minY = v->windowPixelY0, window.maxY = v->windowPixelY1;
    window.scaleX = v->screenPerVirtualX, window.scaleY = v->screenPerVirtualY;
    return ScreenClipSegmentInWindow(x1, y1, x2, y2, window, kClipOutputScaled, out);
}

// ---- Scan fill ----------------------------------------------------------------------------------------

namespace screen_clip_detail {

// A non-horizontal edge: upper and lower ends, slope dx/dy.
struct FillEdge {
    std::int64_t yUpper, yLower, xUpper, xLower;
    double slope;
};

// Lets the scan loop work on one orientation only: with swapped set, x and y are exchanged again
// before they reach the caller's emit.
struct FillSink {
    ScanFillEmit emit;
    void* context;
    bool swapped;
    int Emit(int op, std::int64_t x, std::int64_t y) const {
        return swapped ? emit(context, op, static_cast<int>(y), static_cast<int>(x))
                       : emit(context, op, static_cast<int>(x), static_cast<int>(y));
    }
};

}  // namespace screen_clip_detail

int PolygonScanFill(const ScanFillPolygon& polygon, ScanFillEmit emit, void* context, int aspect,
                    int fillDensity) {
    const int n = polygon.count;
    // Must precede the copy, since the arrays below hold just kScanFillMaxVertices entries.
    if (n > kScanFillMaxVertices) FatalReport("%s(%d): scan fill of %d vertices", __FILE__, __LINE__, n);
    if (n <= 0) return 0;
    std::int64_t xs[kScanFillMaxVertices], ys[kScanFillMaxVertices];
    for (int i = 0; i < n; ++i) xs[i] = polygon.xy[2 * i], ys[i] = polygon.xy[2 * i + 1];
    const int step = fillDensity ? kScanFillDenseStep : 1;
    const std::int64_t minX = *std::min_element(xs, xs + n), maxX = *std::max_element(xs, xs + n);
    const std::int64_t minY = *std::min_element(ys, ys + n), maxY = *std::max_element(ys, ys + n);
    const std::int64_t xRange = maxX - minX;
    const std::int64_t yRange = maxY - minY;
    std::int64_t a = aspect;
    // Reduces the aspect for narrow polygons, rounded and never below 1. A range of 63 with aspect
    // 3 gives (64 * 2 + 191) >> 7 = 2; at a range of 127 the formula would return the aspect
    // itself, so the two cases meet.
    if (xRange < 127 && a > 1) a = ((xRange + 1) * (a - 1) + 191) >> 7;
    scd::FillSink sink{emit, context, false};
    // With aspect 1 this swaps just when the polygon is taller than wide; a square keeps
    // horizontal lines.
    if ((xRange + 1) * a - 1 < yRange) {
        // Lines along the longer direction: the fill runs on swapped axes, the sink swaps back.
        sink.swapped = true;
        for (int i = 0; i < n; ++i) std::swap(xs[i], ys[i]);
    }
    std::vector<scd::FillEdge> edges;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        // Horizontal edges have no single crossing and would divide by zero in the slope. Their
        // ends are covered by the neighbouring edges and the bottoms.
        if (ys[i] == ys[j]) continue;
        const bool iUpper = ys[i] > ys[j];
        scd::FillEdge e;
        e.yUpper = iUpper ? ys[i] : ys[j];
        e.yLower = iUpper ? ys[j] : ys[i];
        e.xUpper = iUpper ? xs[i] : xs[j];
        e.xLower = iUpper ? xs[j] : xs[i];
        e.slope = static_cast<double>(e.xUpper - e.xLower) / static_cast<double>(e.yUpper - e.yLower);
        edges.push_back(e);
    }
    // The local bottoms: a vertex, or a run of vertices joined by horizontal edges, whose neighbours off the
    // run both lie above it. The half-open crossings below leave out both of their edges' lower ends, so
    // the two ends of the run are added back as a crossing pair (a dot for a single vertex).
    struct Bottom {
        std::int64_t y, xFirst, xLast;
    };
    std::vector<Bottom> bottoms;
    if (!edges.empty()) {
        for (int i = 0; i < n; ++i) {
            const int prev = (i + n - 1) % n;
            if (ys[prev] == ys[i]) continue;  // the run starts at i only after a non-horizontal edge
            // The walk ends at prev at the latest, whose y differs, so it cannot circle forever.
            int last = i;
            while (ys[(last + 1) % n] == ys[i]) last = (last + 1) % n;
            const int next = (last + 1) % n;
            // A run with one neighbour above and one below is no bottom: the lower edge's upper
            // end already gives its one crossing.
            if (ys[prev] > ys[i] && ys[next] > ys[i]) bottoms.push_back({ys[i], xs[i], xs[last]});
        }
    }
    // After a swap the scan coordinate is the former x, so the limits are taken from the x range.
    std::int64_t top = maxY, bottom = minY;
    if (sink.swapped) top = maxX, bottom = minX;
    int result = 0;
    std::vector<std::int64_t> crossings;
    int lineIndex = 0;
    // With the dense step the lowest row may be skipped: from 12 down to 0 the lines are 12, 7 and
    // 2. The outline still draws it.
    for (std::int64_t y = top; y >= bottom; y -= step, ++lineIndex) {
        crossings.clear();
        for (const scd::FillEdge& e : edges) {
            // The lower end is excluded and the upper included, so a vertex where the outline
            // passes on downward counts once and the crossings stay paired.
            if (y > e.yUpper || y <= e.yLower) continue;
            if (y == e.yUpper) {
                crossings.push_back(e.xUpper);
                continue;
            }
            // Measured down from the upper end: from (3, 2) to (0, 0) the slope is 1.5, so y = 1
            // gives 1.5, rounded to 2.
            const double x = static_cast<double>(e.xUpper) - static_cast<double>(e.yUpper - y) * e.slope;
            crossings.push_back(static_cast<std::int64_t>(std::floor(x + kScanFillRounding)));
        }
        for (const Bottom& b : bottoms) {
            if (b.y != y) continue;
            crossings.push_back(b.xFirst);
            crossings.push_back(b.xLast);
        }
        // The crossing count is even, so the reversed order on odd lines forms the same pairs,
        // just drawn from right to left.
        if (lineIndex % 2 == 0)
            std::sort(crossings.begin(), crossings.end());
        else
            std::sort(crossings.begin(), crossings.end(), std::greater<>());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            sink.Emit(kScanFillMove, crossings[k], y);
            result = sink.Emit(kScanFillDraw, crossings[k + 1], y);
        }
        // First polled after lineIndex 29. A break returns at once, without the outline.
        if ((lineIndex + 1) % kScanFillBreakInterval == 0 && CheckUserBreak()) return 1;
    }
    // The outline, on the polygon's own axes.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        emit(context, kScanFillMove, polygon.xy[2 * i], polygon.xy[2 * i + 1]);
        // The outline runs for every non-empty polygon, so its last draw replaces the spans'
        // result.
        result = emit(context, kScanFillDraw, polygon.xy[2 * j], polygon.xy[2 * j + 1]);
    }
    return result;
}

int PolygonScanFillEntry(const ScanFillPolygon& polygon, ScanFillEmit emit, void* context, int aspect,
                         int fillDensity) {
    return PolygonScanFill(polygon, emit, context, aspect, fillDensity);
}

namespace screen_clip_detail {

// Move/draw into the display's line routine.
struct LineSink {
    void (*line)(int, int, int, int);
    int x = 0, y = 0;
};

int LineSinkEmit(void* context, int op, int x, int y) {
    auto* sink = static_cast<LineSink*>(context);
    if (op == kScanFillDraw) sink->line(sink->x, sink->y, x, y);
    // Updated after a draw as well as a move, so consecutive draws would join up.
    sink->x = x, sink->y = y;
    return 0;
}

}  // namespace screen_clip_detail

int RegionFillLinesScan(const int* vertices, int count, void (*line)(int, int, int, int), int spacing) {
    // The count is checked before it is narrowed to 16 bits and used to fill the fixed vertex
    // array.
    if (count < 3 || count > kScanFillMaxVertices || !vertices || !line) return 0;
    ScanFillPolygon polygon;
    polygon.count = static_cast<std::int16_t>(count);
    std::copy(vertices, vertices + 2 * count, polygon.xy);
    scd::LineSink sink{line};
    // The result is dropped: a fill the user broke off still answers 1, as handled.
    static_cast<void>(PolygonScanFill(polygon, &scd::LineSinkEmit, &sink, 1, spacing > 1 ? 1 : 0));
    return 1;
}

int RegionFillLinesNone(const int*, int, void (*)(int, int, int, int), int) {
    return 0;
}

void ScreenClipServicesInstall() {
    // The whole table is read, changed in two entries and written back, so the other services stay
    // as they were.
    DisplayServices services = DisplayServicesGet();
    services.screenClipSegment = &ScreenClipSegmentToViewport;
    services.regionFillLines = &RegionFillLinesScan;
    DisplayServicesSet(services);
}

}  // namespace drafter
