// The raster display driver (raster_driver.h), drawn with Cairo.
#include "devices/raster_driver.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/output_device.h"
#include "display/screen_output.h"

namespace drafter {

namespace raster_driver_detail {

// ---- Colours ----------------------------------------------------------------------------------------------

constexpr std::uint32_t kBaseColours[8] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00,
                                           0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF};
// 250-255: greys from dark to white.
constexpr std::uint32_t kGreys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};

std::uint32_t Rgb(double r, double g, double b) {
    // Each channel is clamped before it is rounded, so it cannot spill into its neighbour when
    // packed: 0.5 becomes 128 and 1.2 becomes 255.
    auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Colours 10-249: 24 hues 15 degrees apart, each in ten shades: five brightness steps, each full and pale.
std::uint32_t HueShade(int colour) {
    // Colour 43 is hue 3, shade 3: brightness 0.65 at half saturation. Its h is 0.75, in sector 0,
    // which gives the channels 0.65, 0.569 and 0.325, or 166, 145 and 83 out of 255.
    const int hue = (colour - 10) / 10;
    const int shade = (colour - 10) % 10;
    static constexpr double kValue[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    const double value = kValue[shade / 2];
    const double saturation = shade % 2 ? 0.5 : 1.0;
    const double h = hue / 4.0;  // sixths of the circle
    const int sector = static_cast<int>(h) % 6;
    // f tells how far the hue has moved through its sector. q is the channel that falls with f, t
    // the one that rises, and p the lowest of the three.
    const double f = h - std::floor(h);
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (sector) {
        case 0:
            return Rgb(value, t, p);
        case 1:
            return Rgb(q, value, p);
        case 2:
            return Rgb(p, value, t);
        case 3:
            return Rgb(p, q, value);
        case 4:
            return Rgb(t, p, value);
        default:
            return Rgb(value, p, q);
    }
}

// ---- Glyphs -----------------------------------------------------------------------------------------------

// The text screen's characters 32-126, five columns by seven rows each, '#' lit. Drawn for this driver.
constexpr int kGlyphFirst = 32;
constexpr int kGlyphLast = 126;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// The glyph's place in its 8 x 12 cell.
constexpr int kGlyphLeft = 1;
// In the 8 x 12 cell this leaves one column free on the left and two on the right, two rows above
// and three below, so neighbouring characters do not touch.
constexpr int kGlyphTop = 2;

// Indexed by character code less 32, so the entries must follow the codes without a gap: 'A' (65)
// is entry 33. TextChar reads five characters from each string, so none may be shorter.
const char* const kGlyphRows[kGlyphLast - kGlyphFirst + 1][kGlyphHeight] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},  // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."},  // "
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."},  // #
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."},  // $
    {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"},  // %
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"},  // &
    {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."},  // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."},  // )
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."},  // *
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."},  // +
    {".....", ".....", ".....", ".....", "..#..", "..#..", ".#..."},  // ,
    {".....", ".....", ".....", "#####", ".....", ".....", "....."},  // -
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},  // .
    {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."},  // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."},  // ;
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
    {".....", ".....", "#####", ".....", "#####", ".....", "....."},  // =
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
    {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."},  // @
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."},  // [
    {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."},  // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."},  // ]
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."},  // ^
    {".....", ".....", ".....", ".....", ".....", ".....", "#####"},  // _
    {".#...", "..#..", ".....", ".....", ".....", ".....", "....."},  // `
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"},  // a
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."},  // b
    {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."},  // c
    {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"},  // d
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."},  // e
    {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."},  // f
    {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."},  // g
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // h
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."},  // i
    {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."},  // j
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."},  // k
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // l
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"},  // m
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // n
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
    {".....", ".....", "####.", "#...#", "####.", "#....", "#...."},  // p
    {".....", ".....", ".##.#", "#..##", ".####", "....#", "....#"},  // q
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
    {".....", ".....", ".###.", "#....", ".###.", "....#", "####."},  // s
    {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."},  // t
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"},  // u
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // v
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."},  // w
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // x
    {".....", ".....", "#...#", "#...#", ".####", "....#", ".###."},  // y
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"},  // z
    {"...#.", "..#..", "..#..", ".#...", "..#..", "..#..", "...#."},  // {
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // |
    {".#...", "..#..", "..#..", "...#.", "..#..", "..#..", ".#..."},  // }
    {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."},  // ~
};

// ---- Geometry ---------------------------------------------------------------------------------------------

// Screen coordinates beyond the image by more than this are cut off before Cairo sees them: Cairo's
// fixed-point coordinates overflow near 2^23, and routines hand over unclipped ends.
constexpr double kClipMargin = 2.0;
// The highlight's dashes, in pixels.
constexpr double kDash[2] = {4.0, 4.0};

// Liang-Barsky: the part of (x1, y1)-(x2, y2) inside [x0, x1] x [y0, y1] as parameters t0..t1 of the
// segment; false when nothing is inside.
bool ClipParameters(double ax, double ay, double bx, double by, double xmin, double ymin, double xmax,
                    double ymax, double* t0, double* t1) {
    // For each of the four sides, p tells whether the segment runs inward (negative) or outward
    // (positive), and q how far inside its start lies. From (0, 0) to (10, 0) with x limited to
    // 2..6, the left side gives -2 / -10 = 0.2 and the right side 6 / 10 = 0.6.
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either wholly outside, or this side does
        // not limit it and must not be divided by.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // Crossing inward can only raise the start, crossing outward can only lower the end; once
        // they pass each other nothing is left. In that case t0 and t1 are not written.
        if (p[i] < 0.0)
            lo = std::max(lo, r);
        else
            hi = std::min(hi, r);
        if (lo > hi) return false;
    }
    *t0 = lo;
    *t1 = hi;
    return true;
}

// Corners are held as doubles, because a cut at the clip rectangle seldom falls on a whole pixel.
struct DPoint {
    double x, y;
};

// Sutherland-Hodgman against one edge of the clip rectangle: keep points where inside(p) holds.
template <typename Inside, typename Cross>
std::vector<DPoint> ClipEdge(const std::vector<DPoint>& in, Inside inside, Cross cross) {
    std::vector<DPoint> out;
    if (in.empty()) return out;
    // Starting from the last vertex makes the closing edge, from last to first, go through the
    // same test as the others.
    DPoint prev = in.back();
    bool prevIn = inside(prev);
    for (const DPoint& p : in) {
        const bool pIn = inside(p);
        // The crossing goes in before the vertex, which keeps the outline in order both on
        // entering and on leaving. As cross is called only when the two ends lie on different
        // sides, its divisor cannot be zero.
        if (pIn != prevIn) out.push_back(cross(prev, p));
        if (pIn) out.push_back(p);
        prev = p;
        prevIn = pIn;
    }
    return out;
}

}  // namespace raster_driver_detail

namespace rdd = raster_driver_detail;

std::uint32_t RasterColour(int colour) {
    // The ranges below cover 0 to 255 without a gap; other numbers give white. A driver's own
    // background and colour 7 are not known here: Impl::Colour answers those two before it asks
    // this function.
    if (colour >= 0 && colour <= 7) return rdd::kBaseColours[colour];
    if (colour == 8) return 0x808080;
    if (colour == 9) return 0xC0C0C0;
    if (colour >= 10 && colour <= 249) return rdd::HueShade(colour);
    if (colour >= 250 && colour <= 255) return rdd::kGreys[colour - 250];
    return 0xFFFFFF;
}

// ---- The driver's state -----------------------------------------------------------------------------------

struct RasterDisplayDriver::Impl {
    int width = 1;
    int height = 1;
    // cr draws on image, so the two are created and replaced together, in the constructor and in
    // Resize.
    cairo_surface_t* image = nullptr;
    cairo_t* cr = nullptr;
    // The text screen has pixels of its own, apart from the drawing, so clearing or resizing the
    // drawing leaves it as it is.
    cairo_surface_t* text = nullptr;
    std::vector<char> cells;  // kRasterTextLines x kRasterTextColumns characters, 0 empty
    int textColumn = 0;
    int textLine = 0;
    // The count + 2 form of a polygon: the count announced (-1: none begun) and the vertices so far.
    int seriesCount = -1;
    // Holds the vertices between calls of OpPolygon, until the closing call fills the polygon and
    // empties it.
    std::vector<PixelPoint> series;
    // The system cursor: where it is drawn (complemented) when shown.
    bool systemCursorShown = false;
    int systemCursorX = 0;
    int systemCursorY = 0;
    // The last position DriverCursorMove gave.
    int cursorX = 0;
    int cursorY = 0;
    // The background (colour 0) and the colour of colour number 7; a view sets them from its own colours.
    std::uint32_t background = 0x000000;
    std::uint32_t colour7 = 0xFFFFFF;

    std::uint32_t Colour(int colour) const {
        // Looked up at the moment of drawing, so after ColoursSet new output takes the new colours
        // while pixels already drawn keep the old ones.
        if (colour == 0) return background;
        if (colour == 7) return colour7;
        return RasterColour(colour);
    }

    void SetColour(std::uint32_t rgb) {
        // This changes the context's source colour, so the drawing functions here call it between
        // cairo_save and cairo_restore.
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
    }
    // Device x and y of the centre of screen pixel (x, y).
    double DeviceX(double x) const { return x + 0.5; }
    // Screen y runs upward and Cairo's rows run downward. With a height of 100, y = 0 gives 99.5,
    // the middle of the bottom row.
    double DeviceY(double y) const { return height - 0.5 - y; }

    // The pixel (x, y) filled, when it lies in the image.
    void PixelPath(double x, double y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        // The rectangle covers exactly one whole pixel, so it is filled at full strength without
        // softened edges.
        cairo_rectangle(cr, x, height - 1 - y, 1.0, 1.0);
    }

    // A 1-pixel line through the centres of screen pixels (x1, y1) and (x2, y2), both ends lit: the
    // segment is lengthened by half a pixel at each end and stroked with butt caps (the same pixels as
    // square caps, and dashes keep their length), then clipped in doubles.
    void StrokePath(double x1, double y1, double x2, double y2, bool dashed) {
        // A segment of no length has no direction, and the division by its length below would
        // fail. A point outside the image adds no path, so the fill then draws nothing.
        if (x1 == x2 && y1 == y2) {
            PixelPath(x1, y1);
            cairo_fill(cr);
            return;
        }
        const double dx = x2 - x1, dy = y2 - y1;
        const double length = std::hypot(dx, dy);
        // Half a pixel along the segment's direction. From (2, 5) to (6, 5) the ends move to 1.5
        // and 6.5, in device terms 2.0 to 7.0, so the five pixels 2 to 6 are fully covered.
        const double ux = dx / length * 0.5, uy = dy / length * 0.5;
        const double ax = x1 - ux, ay = y1 - uy, bx = x2 + ux, by = y2 + uy;
        double t0 = 0.0, t1 = 1.0;
        // The clip rectangle is wider than the image by kClipMargin, so the cut ends of the stroke
        // lie outside the visible pixels.
        if (!rdd::ClipParameters(ax, ay, bx, by, -rdd::kClipMargin, -rdd::kClipMargin,
                                 width - 1 + rdd::kClipMargin, height - 1 + rdd::kClipMargin, &t0, &t1))
            return;
        const double cx1 = ax + t0 * (bx - ax), cy1 = ay + t0 * (by - ay);
        const double cx2 = ax + t1 * (bx - ax), cy2 = ay + t1 * (by - ay);
        if (dashed) {
            // The pattern keeps its phase from the segment's own start when the start is cut off.
            const double offset = std::fmod(t0 * (length + 1.0), rdd::kDash[0] + rdd::kDash[1]);
            // The lengthened segment measures length + 1. With a length of 99 and t0 = 0.25, 25
            // pixels are cut off, and 25 modulo the 8 pixels of the pattern starts the stroke one
            // pixel into a dash.
            cairo_set_dash(cr, rdd::kDash, 2, offset);
        } else {
            cairo_set_dash(cr, nullptr, 0, 0.0);
        }
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr, DeviceX(cx1), DeviceY(cy1));
        cairo_line_to(cr, DeviceX(cx2), DeviceY(cy2));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }

    // A highlighted vector replaces the line under it: the gaps of its dashes show the background, so the
    // highlight shows over the entity's own plain line, and the plain redraw that unhighlights restores it.
    void Vector(int x1, int y1, int x2, int y2, int colour, bool dashed) {
        cairo_save(cr);
        if (dashed) {
            // A solid line in the background colour goes down first; the dashes drawn over it then
            // leave that background in their gaps.
            SetColour(Colour(0));
            StrokePath(x1, y1, x2, y2, false);
        }
        SetColour(Colour(colour));
        StrokePath(x1, y1, x2, y2, dashed);
        cairo_restore(cr);
    }

    // The complementing mode: no antialiasing, the difference with white, so each covered pixel is inverted
    // once and drawing the same thing again restores it.
    void ComplementBegin() {
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        // The difference with white turns each channel c into 255 - c: 0x20 becomes 0xDF, and the
        // second time 0x20 again. A softened edge pixel would be changed only in part and would
        // not come back, which is why antialiasing is off.
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    }
    // Must follow each ComplementBegin, or later drawing would go on inverting and the saved state
    // would stay on the stack.
    void ComplementEnd() { cairo_restore(cr); }

    void Complement(int x1, int y1, int x2, int y2) {
        ComplementBegin();
        StrokePath(x1, y1, x2, y2, false);
        ComplementEnd();
    }

    // The system cursor: a cross 9 pixels each way, filled in one pass (the centre inverted once).
    void SystemCross(int x, int y) {
        ComplementBegin();
        // The two bars overlap in the centre pixel. The winding rule counts it as covered once;
        // with even-odd it would be a hole and stay uninverted.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        const double row = height - 1 - static_cast<double>(y);
        // The bar runs from x - 4 up to x + 5, which is four pixels on either side of the centre
        // and the centre itself.
        cairo_rectangle(cr, x - 4.0, row, 9.0, 1.0);
        cairo_rectangle(cr, x, row - 4.0, 1.0, 9.0);
        cairo_fill(cr);
        ComplementEnd();
    }

    // A vector in an RGB colour of its own.
    void VectorRgb(int x1, int y1, int x2, int y2, std::uint32_t rgb) {
        cairo_save(cr);
        SetColour(rgb);
        StrokePath(x1, y1, x2, y2, false);
        cairo_restore(cr);
    }

    // A polygon of screen pixels filled even-odd in the draw colour; clipped in doubles first.
    void Polygon(const PixelPoint* vertices, int count) {
        std::vector<int> xy;
        // A negative count would turn into an enormous size when converted, so it is taken as
        // zero.
        xy.reserve(static_cast<std::size_t>(count > 0 ? 2 * count : 0));
        for (int i = 0; i < count; ++i) {
            xy.push_back(vertices[i].x);
            xy.push_back(vertices[i].y);
        }
        // The colour does not come with the polygon: DrawColour is read at the moment of filling.
        // For a polygon sent point by point that is the time of its closing call.
        PolygonRgb(xy.data(), count, Colour(DrawColour));
    }

    // A polygon of count (x, y) pairs filled even-odd in an RGB colour.
    void PolygonRgb(const int* xy, int count, std::uint32_t rgb) {
        if (count <= 0) return;
        // One or two points enclose no area and a fill would show nothing, so they are drawn as a
        // pixel or a line.
        if (count == 1) {
            VectorRgb(xy[0], xy[1], xy[0], xy[1], rgb);
            return;
        }
        if (count == 2) {
            VectorRgb(xy[0], xy[1], xy[2], xy[3], rgb);
            return;
        }
        std::vector<rdd::DPoint> points;
        points.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) points.push_back({double(xy[2 * i]), double(xy[2 * i + 1])});
        const double lo = -rdd::kClipMargin, hx = width - 1 + rdd::kClipMargin,
                     hy = height - 1 + rdd::kClipMargin;
        // Makes the crossing function for a vertical side. The coordinate on the side is set to it
        // exactly and the other one is interpolated: from (0, 0) to (10, 20) at x = 4 the result
        // is (4, 8).
        auto crossX = [](double at) {
            return [at](rdd::DPoint a, rdd::DPoint b) {
                return rdd::DPoint{at, a.y + (b.y - a.y) * (at - a.x) / (b.x - a.x)};
            };
        };
        // The same for a horizontal side, with x and y exchanged.
        auto crossY = [](double at) {
            return [at](rdd::DPoint a, rdd::DPoint b) {
                return rdd::DPoint{a.x + (b.x - a.x) * (at - a.y) / (b.y - a.y), at};
            };
        };
        // Four passes, one for each side, each working on what the pass before it left. The low
        // limit is the same for x and y, so lo serves for both.
        points = rdd::ClipEdge(
            points, [lo](rdd::DPoint p) { return p.x >= lo; }, crossX(lo));
        points = rdd::ClipEdge(
            points, [hx](rdd::DPoint p) { return p.x <= hx; }, crossX(hx));
        points = rdd::ClipEdge(
            points, [lo](rdd::DPoint p) { return p.y >= lo; }, crossY(lo));
        points = rdd::ClipEdge(
            points, [hy](rdd::DPoint p) { return p.y <= hy; }, crossY(hy));
        // A polygon wholly outside the clip rectangle has lost its points by now.
        if (points.size() < 3) return;
        cairo_save(cr);
        SetColour(rgb);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // The outline runs through pixel centres, so the fill covers the pixels along a straight
        // border only in part. A caller who wants a full-strength outline draws the edges as lines
        // too, as PlotImageOutput does.
        cairo_move_to(cr, DeviceX(points[0].x), DeviceY(points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr, DeviceX(points[i].x), DeviceY(points[i].y));
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // ---- The text screen ----

    std::uint32_t* TextRow(int row) {
        // Rows lie one stride apart, which Cairo chooses and which need not be four bytes times
        // the width. Row 0 is the top one.
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(text) +
                                                static_cast<std::ptrdiff_t>(row) *
                                                    cairo_image_surface_get_stride(text));
    }
    void TextFeed() {
        // Only the line changes: the column is left where it was, as a carriage return is a
        // character of its own in TextChar.
        if (++textLine < kRasterTextLines) return;
        textLine = kRasterTextLines - 1;
        // Scroll up one line: the cells and the pixels.
        std::memmove(cells.data(), cells.data() + kRasterTextColumns,
                     static_cast<std::size_t>(kRasterTextColumns * (kRasterTextLines - 1)));
        // Without this the bottom line would keep a copy of the characters that have just moved
        // up.
        std::fill(cells.end() - kRasterTextColumns, cells.end(), '\0');
        // Cairo must finish its own drawing before the pixels are touched directly, and must be
        // told afterwards that they have changed; the flush here and the mark below are that pair.
        cairo_surface_flush(text);
        const int w = kRasterTextColumns * kRasterCellWidth;
        const int h = kRasterTextLines * kRasterCellHeight;
        // The rows are moved from the top down, so each one is copied upward before it is itself
        // overwritten. The last cell height of rows has nothing below it and is blanked.
        for (int row = 0; row < h; ++row) {
            std::uint32_t* dst = TextRow(row);
            if (row + kRasterCellHeight < h)
                std::memcpy(dst, TextRow(row + kRasterCellHeight), static_cast<std::size_t>(w) * 4);
            else
                std::fill(dst, dst + w, 0u);
        }
        cairo_surface_mark_dirty(text);
    }
    void TextChar(int character) {
        if (character == '\r') {
            textColumn = 0;
            return;
        }
        if (character == '\n') {
            TextFeed();
            return;
        }
        // Control codes, negative values and codes above 126 are shown as a question mark, which
        // also keeps the index into kGlyphRows within the table.
        if (character < rdd::kGlyphFirst || character > rdd::kGlyphLast) character = '?';
        // The wrap waits for the next character. A line that is exactly full and then ends with a
        // return and a feed therefore leaves no blank line behind it.
        if (textColumn >= kRasterTextColumns) {
            textColumn = 0;
            TextFeed();
        }
        cells[static_cast<std::size_t>(textLine * kRasterTextColumns + textColumn)] =
            static_cast<char>(character);
        cairo_surface_flush(text);
        const int left = textColumn * kRasterCellWidth + rdd::kGlyphLeft;
        const int top = textLine * kRasterCellHeight + rdd::kGlyphTop;
        const char* const* glyph = rdd::kGlyphRows[character - rdd::kGlyphFirst];
        for (int r = 0; r < rdd::kGlyphHeight; ++r) {
            std::uint32_t* row = TextRow(top + r);
            // The unlit pixels are written as well, so a character placed over an earlier one
            // wipes it out. The rest of the cell is never drawn on and stays black.
            for (int c = 0; c < rdd::kGlyphWidth; ++c) row[left + c] = glyph[r][c] == '#' ? 0xFFFFFFu : 0u;
        }
        cairo_surface_mark_dirty(text);
        ++textColumn;
    }
};

namespace raster_driver_detail {

// The functions in the driver table take no driver argument, so they find their target here. One
// driver is bound at a time; the pointer does not own it, and while it is null the drawing
// functions do nothing.
RasterDisplayDriver::Impl* g_bound = nullptr;

RasterDisplayDriver::Impl* Bound() {
    return g_bound;
}

void OpClear() {
    if (auto* m = Bound()) {
        cairo_save(m->cr);
        m->SetColour(m->Colour(0));
        // With the source operator the paint replaces what is there instead of being blended over
        // it.
        cairo_set_operator(m->cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(m->cr);
        cairo_restore(m->cr);
        // The clearing has wiped the cross too. If the flag stayed set, the next OpSystemCursor
        // would invert a cross that is no longer there and leave a mark.
        m->systemCursorShown = false;
    }
}
void OpCursorMove(int x, int y) {
    if (auto* m = Bound()) {
        // Moving the cursor only records the position; OpSystemCursor is what draws.
        m->cursorX = x;
        m->cursorY = y;
    }
}
void OpVector(int x1, int y1, int x2, int y2, int colour, int highlight, int /*mode*/, int flags) {
    // Dashes are used only for a highlight that is being put on. With the unhighlight flag the
    // vector is drawn plain and solid, covering dashes and gaps alike.
    if (auto* m = Bound())
        m->Vector(x1, y1, x2, y2, colour, highlight != 0 && (flags & kVectorUnhighlight) == 0);
}
void OpPolygon(const ScreenPolygon* whole, int a, int b) {
    auto* m = Bound();
    if (!m) return;
    // The whole polygon comes in one call here and leaves a series in progress untouched; the
    // calls without it go through the counting below.
    if (whole) {
        if (whole->vertices) m->Polygon(whole->vertices, whole->count);
        return;
    }
    // (count, -fill mode), count x (x, y), (count, -fill mode).
    if (m->seriesCount < 0) {
        // The opening call carries the count in a; its b is not used. Zero or a negative count
        // begins nothing. A triangle takes five calls: (3, b), three vertices, and a closing one.
        if (a > 0) {
            m->seriesCount = a;
            m->series.clear();
        }
        return;
    }
    // The calls are told apart by their order alone. The announced number of calls are vertices,
    // and the next one closes the polygon whatever its arguments are.
    if (static_cast<int>(m->series.size()) < m->seriesCount) {
        m->series.push_back({a, b});
        return;
    }
    m->Polygon(m->series.data(), static_cast<int>(m->series.size()));
    // Back to "none begun", so that the next call is read as a new count.
    m->seriesCount = -1;
    m->series.clear();
}
void OpSystemCursor(int x, int y) {
    auto* m = Bound();
    if (!m) return;
    // Inverting the cross again at its old place brings back the pixels under it. This has to come
    // before the new cross, since the two may overlap.
    if (m->systemCursorShown) m->SystemCross(m->systemCursorX, m->systemCursorY);
    m->SystemCross(x, y);
    m->systemCursorShown = true;
    m->systemCursorX = x;
    m->systemCursorY = y;
}
// The only image this driver draws itself is the system cursor.
void OpCursorImageRemove(int, int) {
    auto* m = Bound();
    // The cross is inverted, so removing one that is not shown would draw it. The position passed
    // in is not used; the remembered one is where the cross really stands.
    if (!m || !m->systemCursorShown) return;
    m->SystemCross(m->systemCursorX, m->systemCursorY);
    m->systemCursorShown = false;
}
void OpComplement(int x1, int y1, int x2, int y2, int /*flags*/) {
    if (auto* m = Bound()) m->Complement(x1, y1, x2, y2);
}
// Characters of the graphics screen and the screen menu: this device has no menu area, so they draw nothing.
void OpCharOut(int) {}
void OpCharsEnd() {}
void OpMenuText(const char*) {}
void OpMenuSelect(int, int) {}
void OpAux() {}
void OpTextScreenChar(int character) {
    if (auto* m = Bound()) m->TextChar(character);
}
int OpReinitQuery() {
    return 0;
}
void OpCursorStateNotice(int) {}

}  // namespace raster_driver_detail

// ---- The driver -------------------------------------------------------------------------------------------

RasterDisplayDriver::RasterDisplayDriver(int width, int height) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.width = std::clamp(width, 1, kRasterMaxSide);
    m.height = std::clamp(height, 1, kRasterMaxSide);
    // In this format a pixel takes 32 bits with the top byte unused, which is why the pixel
    // readers mask their result to 24 bits.
    m.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m.width, m.height);
    m.cr = cairo_create(m.image);
    m.text = cairo_image_surface_create(CAIRO_FORMAT_RGB24, TextWidth(), TextHeight());
    m.cells.assign(static_cast<std::size_t>(kRasterTextColumns * kRasterTextLines), '\0');
    // The context must exist before this call. A new driver thus starts with its background laid
    // down instead of relying on what a new surface holds.
    Fill(0);
    // This context serves only to blacken the text screen; afterwards TextChar and TextFeed write
    // its pixels directly.
    cairo_t* t = cairo_create(m.text);
    cairo_set_source_rgb(t, 0, 0, 0);
    cairo_paint(t);
    cairo_destroy(t);
}

RasterDisplayDriver::~RasterDisplayDriver() {
    // The driver has to be unbound before its surfaces go, or the next output would draw through
    // freed pointers. If another driver has been bound since, that one is left alone.
    if (rdd::g_bound == impl_.get()) {
        OutputDeviceBind(nullptr);
        rdd::g_bound = nullptr;
    }
    cairo_destroy(impl_->cr);
    cairo_surface_destroy(impl_->image);
    cairo_surface_destroy(impl_->text);
}

void RasterDisplayDriver::Bind() {
    // Ops does more than fill in the table: it also sets g_bound, so the functions already have
    // their target when the table is handed over.
    const DisplayDriverOps ops = Ops();
    OutputDeviceBind(&ops);
}

DisplayDriverOps RasterDisplayDriver::Ops() {
    DisplayDriverOps ops{};
    ops.clearScreen = &rdd::OpClear;
    ops.cursorMove = &rdd::OpCursorMove;
    ops.vector = &rdd::OpVector;
    ops.polygon = &rdd::OpPolygon;
    ops.systemCursor = &rdd::OpSystemCursor;
    ops.cursorImageRemove = &rdd::OpCursorImageRemove;
    ops.vectorComplement = &rdd::OpComplement;
    ops.charOut = &rdd::OpCharOut;
    ops.charsEnd = &rdd::OpCharsEnd;
    // Both kinds of menu text share one empty function, as this device shows neither.
    ops.menuTextHighlighted = &rdd::OpMenuText;
    ops.menuTextPlain = &rdd::OpMenuText;
    ops.menuSelect = &rdd::OpMenuSelect;
    ops.auxOperation = &rdd::OpAux;
    ops.textScreenChar = &rdd::OpTextScreenChar;
    ops.reinitQuery = &rdd::OpReinitQuery;
    ops.cursorStateNotice = &rdd::OpCursorStateNotice;
    // Asks for polygons in one piece, though OpPolygon understands the point-by-point form too.
    ops.polygonWhole = 1;
    ops.pixelFactor = 1.0;
    ops.textLines = kRasterTextLines;
    ops.textColumns = kRasterTextColumns;
    // These are the last pixel's coordinates, not sizes: a width of 800 gives 799. They are fixed
    // when the table is made, and Resize does not touch a table already handed out, so a new size
    // needs a new Bind or Ops.
    ops.screenMaxX = impl_->width - 1;
    ops.screenMaxY = impl_->height - 1;
    // The drawing area's width to its height (square pixels).
    ops.screenAspect = static_cast<double>(impl_->width) / impl_->height;
    // From here on the table's functions draw into this driver, even if the caller only asked for
    // the table. A driver bound earlier no longer receives their output.
    rdd::g_bound = impl_.get();
    return ops;
}

bool RasterDisplayDriver::IsBound() const {
    return rdd::g_bound == impl_.get();
}

void RasterDisplayDriver::Resize(int width, int height) {
    Impl& m = *impl_;
    width = std::clamp(width, 1, kRasterMaxSide);
    height = std::clamp(height, 1, kRasterMaxSide);
    // Asking for the size it already has, after clamping, keeps the picture. A real change loses
    // it: the new image starts as plain background.
    if (width == m.width && height == m.height) return;
    cairo_destroy(m.cr);
    cairo_surface_destroy(m.image);
    m.width = width;
    m.height = height;
    m.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m.width, m.height);
    m.cr = cairo_create(m.image);
    // The cross went with the old image, so there is none to take away on the next cursor move.
    m.systemCursorShown = false;
    Fill(0);
}

unsigned char* RasterDisplayDriver::ImageBytes() {
    // Brings pending Cairo drawing into memory before the address is given out. The address holds
    // until Resize replaces the image or the driver is destroyed, so it should be asked for again
    // after either.
    cairo_surface_flush(impl_->image);
    return cairo_image_surface_get_data(impl_->image);
}

int RasterDisplayDriver::Stride() const {
    return cairo_image_surface_get_stride(impl_->image);
}

void RasterDisplayDriver::ColoursSet(std::uint32_t background, std::uint32_t colour7) {
    // The top byte is dropped so that the values compare equal to what the pixel readers return.
    // Nothing is repainted; the colours count from the next drawing or clearing on.
    impl_->background = background & 0xFFFFFFu;
    impl_->colour7 = colour7 & 0xFFFFFFu;
}

std::uint32_t RasterDisplayDriver::ColourOf(int colour) const {
    return impl_->Colour(colour);
}

int RasterDisplayDriver::Width() const {
    return impl_->width;
}

int RasterDisplayDriver::Height() const {
    return impl_->height;
}

std::uint32_t RasterDisplayDriver::ImagePixel(int x, int row) const {
    // Outside the image the answer is 0, the same as for a black pixel, so a caller who must tell
    // them apart checks the range first.
    if (x < 0 || row < 0 || x >= impl_->width || row >= impl_->height) return 0;
    cairo_surface_flush(impl_->image);
    const unsigned char* data = cairo_image_surface_get_data(impl_->image);
    const int stride = cairo_image_surface_get_stride(impl_->image);
    std::uint32_t value;
    // The pixel is one 32-bit number in the machine's own byte order, so copying it whole gives
    // 0xRRGGBB without picking bytes apart.
    std::memcpy(&value, data + static_cast<std::ptrdiff_t>(row) * stride + x * 4, 4);
    return value & 0xFFFFFFu;
}

std::uint32_t RasterDisplayDriver::Pixel(int x, int y) const {
    // Turns a screen y, counted from the bottom, into a row counted from the top. A y outside the
    // image becomes a row outside it and so gives 0.
    return ImagePixel(x, impl_->height - 1 - y);
}

void RasterDisplayDriver::Fill(int colour) {
    cairo_save(impl_->cr);
    impl_->SetColour(impl_->Colour(colour));
    cairo_set_operator(impl_->cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(impl_->cr);
    cairo_restore(impl_->cr);
}

void RasterDisplayDriver::DrawVector(int x1, int y1, int x2, int y2, std::uint32_t rgb) {
    // Draws into this driver's own image whether it is bound or not. PlotImage relies on that to
    // draw while the screen's driver stays bound.
    impl_->VectorRgb(x1, y1, x2, y2, rgb);
}

void RasterDisplayDriver::DrawPolygon(const int* xy, int count, std::uint32_t rgb) {
    // xy holds count pairs, so 2 * count numbers must be readable there.
    if (xy) impl_->PolygonRgb(xy, count, rgb);
}

void RasterDisplayDriver::FillRgb(std::uint32_t rgb) {
    cairo_save(impl_->cr);
    // The colour is used as given, without the lookup that Fill makes for colour numbers.
    impl_->SetColour(rgb);
    cairo_set_operator(impl_->cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(impl_->cr);
    cairo_restore(impl_->cr);
}

std::uint32_t RasterDisplayDriver::TextPixel(int x, int row) const {
    if (x < 0 || row < 0 || x >= TextWidth() || row >= TextHeight()) return 0;
    cairo_surface_flush(impl_->text);
    return impl_->TextRow(row)[x] & 0xFFFFFFu;
}

int RasterDisplayDriver::TextCell(int column, int line) const {
    if (column < 0 || line < 0 || column >= kRasterTextColumns || line >= kRasterTextLines) return 0;
    // Read as an unsigned char so the result cannot be negative; 0 stands for a cell with no
    // character and for a place outside the screen.
    return static_cast<unsigned char>(
        impl_->cells[static_cast<std::size_t>(line * kRasterTextColumns + column)]);
}

// ---- PNG --------------------------------------------------------------------------------------------------

namespace raster_driver_detail {

cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    // write may take fewer bytes than it was offered, so the rest is sent again until nothing is
    // left.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            // A signal that arrives before anything is written is not a failure; the same bytes
            // are tried again.
            if (errno == EINTR) continue;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace raster_driver_detail

int RasterDriverWritePng(const RasterDisplayDriver& driver, const char* path) {
    if (!path || !*path) return -1;
    // The temporary file lies beside the target because rename can only replace a file within one
    // file system. mkstemp puts the real name into this string, which the rename and the unlink
    // below then use.
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return -1;
    cairo_surface_flush(driver.impl_->image);
    bool ok =
        cairo_surface_write_to_png_stream(driver.impl_->image, &rdd::WriteToFd, &fd) == CAIRO_STATUS_SUCCESS;
    // mkstemp makes the file readable by its owner alone, so the usual rights are given here. In
    // this and the next two lines the call stands before "&& ok", so it runs even after an earlier
    // failure; the descriptor is closed in either case.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    // The data must be on the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The name changes hands in one step: until then an earlier file at path is untouched, and a
    // failure removes only the temporary one.
    if (ok && std::rename(temp.c_str(), path) == 0) return 0;
    ::unlink(temp.c_str());
    return -1;
}

}  // namespace drafter
