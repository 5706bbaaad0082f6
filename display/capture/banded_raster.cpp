// Banded raster rendering of a captured view (banded_raster.h).
#include "display/capture/banded_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/capture/capture.h"
#include "display/capture/raster_device.h"
#include "display/viewport.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// Turns the export file into rows of 8-bit pixels for a raster device without holding the whole
// picture in memory. The height is cut into bands that fit the byte budget, and the file is read
// from its start once per band, so nothing but the statistics and the problem count carries over
// from one band to the next. Within a band, polygons are drawn in file order and a depth value per
// pixel settles which one stays. The services, with the device, must be installed before the
// render is called.
constexpr int kRasterMessageGroup = 299;
constexpr std::int32_t kNotOutlined = 0x8000;
constexpr std::int32_t kCoordinateMask = 0x7FFF;

BandedRasterServices g_services;
std::size_t g_budget = kRasterBandBudget;
BandedRasterStats g_stats{};

struct Point {
    // x has lost its flag bit and lies in 0..0x7FFF. The flag belongs to the edge from this point
    // to the next one, the last point's edge running back to the first.
    int x, y;
    bool notOutlined;
};

// One record of the export file: an attribute (its colour), a polygon, or the end (count 0).
struct Record {
    int tag = 0;  // 1 attribute, 2 polygon, 0 the end
    std::int32_t colour = 0;
    std::vector<Point> points;
    bool surface = false;
    double a = 0, b = 0, c = 0;
    int lowest = 0, highest = 0;
    std::vector<std::uint8_t> bytes;  // the points as read, kept from record to record
};

bool ReadBytes(PagedFile* file, std::uint8_t* out, std::size_t n) {
    return StreamRead(out, 1, n, file) == n;
}

// The next record; a short record, an unknown tag and the end tag give the end.
void ReadRecord(PagedFile* file, Record* r) {
    // The tag is set after the last successful read, so a truncated record looks like the end of
    // the file and ends the pass instead of drawing half a polygon.
    r->tag = 0;
    std::uint8_t tag = 0;
    if (!ReadBytes(file, &tag, 1)) return;
    if (tag == 1) {
        std::uint8_t b[12];
        if (!ReadBytes(file, b, sizeof b)) return;
        // The colour sits at byte 4 of the 12. The other bytes are not used, but they must be read
        // so that the next record starts at its tag.
        r->colour = CaptureLeGet16(b + 4);
        r->tag = 1;
        return;
    }
    if (tag != 2) return;
    std::uint8_t head[4];
    if (!ReadBytes(file, head, sizeof head)) return;
    const int count = CaptureLeGet16(head);
    // The sign tells whether a depth plane follows: 4 means four points and then 24 plane bytes,
    // -4 means four points and nothing more.
    const int n = count < 0 ? -count : count;
    if (n == 0) return;
    std::vector<std::uint8_t>& bytes = r->bytes;
    bytes.resize(static_cast<std::size_t>(n) * 8);
    if (!ReadBytes(file, bytes.data(), bytes.size())) return;
    r->points.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::int32_t x = CaptureLeGet32(bytes.data() + 8 * i);
        const std::int32_t y = CaptureLeGet32(bytes.data() + 8 * i + 4);
        r->points[static_cast<std::size_t>(i)] = Point{x & kCoordinateMask, y, (x & kNotOutlined) != 0};
    }
    r->surface = count > 0;
    if (r->surface) {
        std::uint8_t plane[24];
        if (!ReadBytes(file, plane, sizeof plane)) return;
        r->a = CaptureLeGetDouble(plane);
        r->b = CaptureLeGetDouble(plane + 8);
        r->c = CaptureLeGetDouble(plane + 16);
    }
    // The lowest and highest rows are found once here; the band test and the row loop of the fill
    // both rely on them.
    auto byY = [](const Point& p, const Point& q) { return p.y < q.y; };
    r->lowest = std::min_element(r->points.begin(), r->points.end(), byY)->y;
    r->highest = std::max_element(r->points.begin(), r->points.end(), byY)->y;
    r->tag = 2;
}

// The band in hand: rows start..end-1 of pixel and depth values.
struct Band {
    // The two buffers hold the same pixels in the same order, row by row from start, so one index
    // serves both. The last band may use fewer rows than were allocated.
    int width = 0;
    int start = 0, end = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint16_t> depths;
    // Depth mapping: buffer value = kRasterDepthSteps - (depth - lowest) x perUnit, nearest 0.
    double lowest = 0, perUnit = 1;
    std::int32_t problems = 0;
};

// The polygon being drawn: its plane (depth at (X, Y) = c - a (X - X0) - b (Y - Y0)) or none (nearest).
struct Surface {
    bool has;
    double a, b, c;
    int x0, y0;
};

std::uint16_t DepthAt(const Band& band, const Surface& s, int x, int y) {
    // A greater depth is nearer. With a range of 0 to 10, perUnit is 6553.4, so depth 10 maps to 0
    // and depth 0 to 65534, still below the empty mark 65535; the farthest surface therefore
    // covers an untouched pixel. Polygons without a plane get 0 and lie in front.
    if (!s.has) return 0;
    const double d = s.c - s.a * (x - s.x0) - s.b * (y - s.y0);
    const double z = kRasterDepthSteps - (d - band.lowest) * band.perUnit;
    return static_cast<std::uint16_t>(std::clamp(std::trunc(z), 0.0, kRasterDepthSteps));
}

void Plot(Band& band, const Surface& s, int x, int y, std::uint8_t colour) {
    if (x < 0 || x >= band.width || y < band.start || y >= band.end) return;
    const std::size_t at = static_cast<std::size_t>(y - band.start) * static_cast<std::size_t>(band.width) +
                           static_cast<std::size_t>(x);
    const std::uint16_t z = DepthAt(band, s, x, y);
    // An equal depth passes, so the later drawing wins. The outlines need this: they are drawn
    // after the fill with the same plane and would vanish if ties were refused.
    if (z > band.depths[at]) return;
    band.depths[at] = z;
    band.pixels[at] = colour;
}

// The line rasteriser: the pixels of the steps along the longer axis, each rounded.
void DrawLine(Band& band, const Surface& s, Point p, Point q, std::uint8_t colour) {
    const int dx = q.x - p.x, dy = q.y - p.y;
    // Stepping along the longer axis leaves no gaps. From (0,0) to (4,2) there are 4 steps and the
    // rows come out as 0, 1, 1, 2, 2. The zero case is taken apart because the loop divides by
    // steps.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) {
        Plot(band, s, p.x, p.y, colour);
        return;
    }
    for (int k = 0; k <= steps; ++k) {
        const int y = p.y + static_cast<int>(std::lround(static_cast<double>(dy) * k / steps));
        if (y < band.start || y >= band.end) continue;
        const int x = p.x + static_cast<int>(std::lround(static_cast<double>(dx) * k / steps));
        Plot(band, s, x, y, colour);
    }
}

// The filled-polygon rasteriser: a pixel is inside when its centre is (even-odd rule); one or two points
// draw their line.
void FillPolygon(Band& band, const Surface& s, const std::vector<Point>& points, int lowest, int highest,
                 std::uint8_t colour, std::vector<double>* crossings) {
    const std::size_t n = points.size();
    if (n <= 2) {
        DrawLine(band, s, points.front(), points.back(), colour);
        return;
    }
    const int first = std::max(lowest, band.start), last = std::min(highest, band.end - 1);
    for (int y = first; y <= last; ++y) {
        const double yc = y + 0.5;
        crossings->clear();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point& p = points[i];
            const Point& q = points[j];
            // The test is true only when the edge's ends lie on different sides of the row's
            // centre line, so horizontal edges are left out and the division cannot meet zero. A
            // closed outline gives an even number of crossings, which the loop below takes in
            // pairs.
            if ((p.y > yc) != (q.y > yc))
                crossings->push_back(p.x + (yc - p.y) * static_cast<double>(q.x - p.x) / (q.y - p.y));
        }
        std::sort(crossings->begin(), crossings->end());
        for (std::size_t k = 0; k + 1 < crossings->size(); k += 2) {
            const double c0 = (*crossings)[k], c1 = (*crossings)[k + 1];
            // The pixels whose centres lie in [c0, c1): the estimate is settled by the exact test at both ends.
            int x0 = static_cast<int>(std::ceil(c0 - 0.5)), x1 = static_cast<int>(std::ceil(c1 - 0.5));
            while (x0 + 0.5 < c0) ++x0;
            while (x0 - 0.5 >= c0) --x0;
            while (x1 + 0.5 < c1) ++x1;
            while (x1 - 0.5 >= c1) --x1;
            // Clipping to the raster comes after the exact ends are found; x1 is one past the last
            // pixel. Rows need no check here because first and last already lie in the band.
            x0 = std::max(x0, 0);
            x1 = std::min(x1, band.width);
            const std::size_t row = static_cast<std::size_t>(y - band.start) * static_cast<std::size_t>(band.width);
            std::uint8_t* const pixels = band.pixels.data() + row;
            std::uint16_t* const depths = band.depths.data() + row;
            for (int x = x0; x < x1; ++x) {
                const std::uint16_t z = DepthAt(band, s, x, y);
                if (z > depths[x]) continue;
                depths[x] = z;
                pixels[x] = colour;
            }
        }
    }
}

}  // namespace

BandedRasterServices BandedRasterServicesSet(const BandedRasterServices& services) {
    const BandedRasterServices old = g_services;
    g_services = services;
    return old;
}

const BandedRasterServices& BandedRasterServicesGet() {
    return g_services;
}

void BandedRasterBudgetSet(std::size_t bytes) {
    g_budget = bytes ? bytes : kRasterBandBudget;
}

int RasterBandRows(int height, std::size_t rowBytes, std::size_t depthBytes) {
    // For a raster 1000 pixels wide, a row takes 1000 pixel bytes and 2000 depth bytes, so the
    // default budget of 4194304 bytes grants 1398 rows, or the full height if that is less.
    const std::size_t perRow = rowBytes + depthBytes;
    if (height < 1 || perRow == 0) return 0;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(height), g_budget / perRow));
}

BandedRasterStats BandedRasterLastStats() {
    return g_stats;
}

void BandedPolygonRender() {
    g_stats = BandedRasterStats{0, 0, 0, 0};
    Viewport* const view = CurrentViewport;
    RasterDevice* const device = g_services.device;
    PagedFile* const file = Capture.exportFile;
    if (!view || !device || !file) return;
    const int width = view->screenWidth, height = view->screenHeight;
    if (width < 1 || height < 1) return;
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    const int rows = RasterBandRows(height, rowBytes, 2 * rowBytes);
    g_stats.rowsPerBand = rows;
    if (rows == 0) {
        // No band fits: nothing can be rendered; the view is shown again as it was.
        ConsolePrint("%s", MsgTextOr(kRasterMessageGroup, 1, "\nNot enough memory for a raster band.\n"));
        if (g_services.viewRefreshCurrentOnly) g_services.viewRefreshCurrentOnly();
        return;
    }
    // Rounded up so that a partial last band is counted: 3000 rows in bands of 1398 give 3 passes.
    const int passes = (height + rows - 1) / rows;
    g_stats.passes = passes;
    double lowest = Capture.depthMin, highest = Capture.depthMax;
    // If no surface was exported the range is still inverted from its start values. It becomes
    // 0..0 here and -1..1 below, which keeps perUnit finite.
    if (!(lowest <= highest) || !std::isfinite(lowest) || !std::isfinite(highest)) lowest = highest = 0.0;
    if (highest == lowest) {
        highest += 1.0;
        lowest -= 1.0;
    }
    Band band;
    band.width = width;
    band.lowest = lowest;
    band.perUnit = kRasterDepthSteps / (highest - lowest);
    const int mode = g_services.shadeEdgeMode ? g_services.shadeEdgeMode() : 0;
    const bool echo = InputShouldEchoPrompts() != 0;
    if (passes > 1 && echo) ConsolePrint(MsgTextOr(kRasterMessageGroup, 2, "\nRendering in %d passes.\n"), passes);
    band.pixels.resize(static_cast<std::size_t>(rows) * rowBytes);
    band.depths.resize(static_cast<std::size_t>(rows) * rowBytes);
    if (device->Begin(width, height, kRasterBeginCode, kRasterBeginArgs[0], kRasterBeginArgs[1],
                      kRasterBeginArgs[2]) != 0)
        return;
    Record record;
    std::vector<double> crossings;
    for (int pass = 0; pass < passes; ++pass) {
        // The file is replayed in full for each band, so the position, the buffers and the fill
        // colour all go back to their start. Without the colour reset, polygons ahead of the first
        // attribute would take the last colour of the previous pass.
        StreamSeek(file, 0, 0);
        band.end = std::min(band.start + rows, height);
        std::fill(band.pixels.begin(), band.pixels.end(), 0);
        std::fill(band.depths.begin(), band.depths.end(), kRasterDepthEmpty);
        std::int32_t fill = kRasterStartColour;
        for (;;) {
            ReadRecord(file, &record);
            if (record.tag == 0) break;
            if (record.tag == 1) {
                fill = record.colour;
                continue;
            }
            // The counter grows once per band a polygon misses, so one polygon can add to it
            // several times. With a single pass there is nothing to skip.
            if (passes > 1 && (record.highest < band.start || record.lowest >= band.end)) {
                ++g_stats.skipped;
                continue;
            }
            const Surface s{record.surface, record.a, record.b, record.c, record.points[0].x, record.points[0].y};
            // A plane that is not finite would give meaningless depths, so the polygon is left out
            // and counted in each band that reaches this test.
            if (s.has && !(std::isfinite(s.a) && std::isfinite(s.b) && std::isfinite(s.c))) {
                ++band.problems;
                continue;
            }
            const bool many = record.points.size() > 2;
            const auto kept = static_cast<std::uint8_t>(fill);
            FillPolygon(band, s, record.points, record.lowest, record.highest, many && mode == 2 ? 0 : kept,
                        &crossings);
            // Points and lines have no outline of their own; they were already drawn in their
            // colour above, whatever the mode.
            if (!many || mode < 1 || mode > 3) continue;
            const std::uint8_t outline = mode == 2 ? kept : 0;
            const std::size_t n = record.points.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Point& p = record.points[i];
                const Point& q = record.points[(i + 1) % n];
                if (p.notOutlined) continue;
                if (passes > 1 && (std::max(p.y, q.y) < band.start || std::min(p.y, q.y) >= band.end)) continue;
                DrawLine(band, s, p, q, outline);
            }
        }
        for (int y = band.start; y < band.end; ++y)
            device->Row(y, band.pixels.data() + static_cast<std::size_t>(y - band.start) * rowBytes);
        // The next band starts where this one ended, and this must come after the rows are handed
        // over because their buffer offsets are counted from start.
        band.start = band.end;
    }
    g_stats.problems = band.problems;
    if (band.problems > 0 && echo)
        ConsolePrint("%s", MsgTextOr(kRasterMessageGroup, 3, "\nSome polygons could not be rendered.\n"));
    device->End(kRasterEndCode);
}

}  // namespace drafter
