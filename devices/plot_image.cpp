// The image-file plotter and the plot command's least form (plot_image.h).
#include "devices/plot_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/limits.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

constexpr int kPlotCommandGroup = 73;
// The plot area's sides are never taken below this (a drawing of one horizontal line has no height).
constexpr double kAreaLeast = 1e-9;
// Vertices a plotted polygon keeps (later ones are dropped, the edges still drawn).
constexpr int kPolygonVertices = 64;

// Until PlotSetupUse is called this is a sheet of 10.5 by 8 inches with the area fitted to it,
// which makes an image of 1575 by 1200 pixels.
PlotSetup g_setup{10.5, 8.0, 0, 0, 1.0, 1.0, {0, 0, 0, 0}};
PlotTransform g_transform{};
// Not owned. PlotImage::Use sets it and the destructor of that same image clears it, so output
// arriving later finds null instead of a destroyed image.
PlotImage* g_image = nullptr;
PlotCommandServices g_services{};

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kPlotCommandGroup, item, fallback);
}

int SidePixels(double inches) {
    const double pixels = std::round(inches * kPlotImageDpi);
    // The negated test also catches NaN, for which each comparison is false, so zero, negative and
    // undefined sizes end as one pixel.
    if (!(pixels >= 1.0)) return 1;
    // The limit is applied while the value is still a double, because a huge paper size would not
    // fit an int.
    return static_cast<int>(std::min(pixels, static_cast<double>(kRasterMaxSide)));
}

}  // namespace

std::uint32_t PlotColourRgb(int colour) {
    // Colour 7 would come out of RasterColour as white and vanish on the white paper, so it is
    // drawn in ink, as are numbers outside 1 to 255.
    if (colour == 7 || colour <= 0 || colour > 255) return kPlotInkRgb;
    return RasterColour(colour);
}

void PlotSetupUse(const PlotSetup& setup) {
    g_setup = setup;
}
const PlotSetup& PlotSetupCurrent() {
    return g_setup;
}

void PlotImageSize(const PlotSetup& setup, int* width, int* height) {
    *width = SidePixels(setup.paperWidth);
    *height = SidePixels(setup.paperHeight);
}

const PlotTransform& PlotAreaTransform() {
    return g_transform;
}

void ExtentsBoxToScreen(const double box[6], double rectangle[4]) {
    Viewport* v = CurrentViewport;
    // The rectangle starts inside out, so the first corner replaces its four sides and the later
    // ones can only widen it.
    rectangle[0] = rectangle[1] = 1e300;
    rectangle[2] = rectangle[3] = -1e300;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the low or high side in x, y and z: i = 5 (binary 101)
        // takes box[3], box[1] and box[5]. A turned view can bring any of the eight corners to the
        // edge, so two opposite ones would not do.
        const Point3 corner(box[(i & 1) ? 3 : 0], box[(i & 2) ? 4 : 1], box[(i & 4) ? 5 : 2]);
        Point3 eye = corner;
        // Without a current viewport the world coordinates stand as eye coordinates.
        if (v) TransformPoint(&eye, &corner, &v->viewMatrix(), 1);
        rectangle[0] = std::min(rectangle[0], eye.x);
        rectangle[1] = std::min(rectangle[1], eye.y);
        rectangle[2] = std::max(rectangle[2], eye.x);
        rectangle[3] = std::max(rectangle[3], eye.y);
    }
}

int PlotArea(char letter, const char* argument) {
    static_cast<void>(argument);
    Viewport* v = CurrentViewport;
    // Cleared before anything can fail, so that a refused area does not leave the transform of an
    // earlier plot marked valid.
    g_transform.valid = 0;
    if (!v) return 0;
    double r[4] = {0, 0, 0, 0};  // eye x0, y0, x1, y1
    switch (letter) {
        case 'D':
        case 'd':
            r[0] = v->windowXMin();
            r[1] = v->windowYMin();
            r[2] = v->windowXMax();
            r[3] = v->windowYMax();
            break;
        case 'E':
        case 'e': {
            double fit[4];
            if (!ViewportFitExtents(fit, 0.0)) return 0;
            // fit is read as height, centre x, centre y, width. A centre of 50 and a width of 20
            // give the sides 40 and 60.
            r[0] = fit[1] - fit[3] / 2;
            r[2] = fit[1] + fit[3] / 2;
            r[1] = fit[2] - fit[0] / 2;
            r[3] = fit[2] + fit[0] / 2;
            break;
        }
        case 'L':
        case 'l': {
            Point2 lo, hi;
            LimitsGet(0, &lo, &hi);
            const double box[6] = {lo.x, lo.y, 0.0, hi.x, hi.y, 0.0};
            ExtentsBoxToScreen(box, r);
            break;
        }
        case 'W':
        case 'w': {
            const double* w = g_setup.window;
            // The window's corners may have been picked in any order, so they are sorted here;
            // PlotAreaRect refuses a rectangle whose sides are reversed.
            const double box[6] = {std::min(w[0], w[2]), std::min(w[1], w[3]), 0.0,
                                   std::max(w[0], w[2]), std::max(w[1], w[3]), 0.0};
            ExtentsBoxToScreen(box, r);
            break;
        }
        default:
            // A named view (V) is boxed by the plot loop, which reads the drawing's view table.
            return 0;
    }
    return PlotAreaRect(r);
}

int PlotAreaRect(const double rectangle[4]) {
    Viewport* v = CurrentViewport;
    g_transform.valid = 0;
    const double* r = rectangle;
    // Written with negations so that NaN is refused together with reversed sides. A side of zero
    // length passes and is raised to kAreaLeast below, which keeps the divisions defined.
    if (!(r[2] >= r[0]) || !(r[3] >= r[1]) || !std::isfinite(r[2] - r[0]) || !std::isfinite(r[3] - r[1]))
        return 0;
    const double aw = std::max(r[2] - r[0], kAreaLeast);
    const double ah = std::max(r[3] - r[1], kAreaLeast);
    int width = 1, height = 1;
    PlotImageSize(g_setup, &width, &height);
    // A quarter turn swaps the sides the drawing can use: on a 1575 by 1200 image the turned area
    // has 1200 pixels across and 1575 upward. PlotMapPoint does the turning itself.
    const bool turned = g_setup.rotation == 90 || g_setup.rotation == 270;
    // The paper as the drawing sees it (turned with the plot).
    const double pw = turned ? height : width;
    const double ph = turned ? width : height;
    double scale;
    double offsetX = 0.0, offsetY = 0.0;
    if (g_setup.scaled && g_setup.plotted > 0 && g_setup.drawing > 0) {
        // One inch for 10 drawing units gives 1 / 10 * 150 = 15 pixels per unit. The offsets stay
        // zero, so the area starts at the paper's corner and is not centred.
        scale = g_setup.plotted / g_setup.drawing * kPlotImageDpi;
    } else {
        // Fit: the area as large as the paper allows, centred (one pixel left free on each side).
        scale = std::min((pw - 2) / aw, (ph - 2) / ah);
        // On a side of one or two pixels the free border leaves nothing to draw on, so the scale
        // is taken from the full sides instead.
        if (!(scale > 0)) scale = std::min(pw / aw, ph / ah);
        offsetX = (pw - aw * scale) / 2;
        offsetY = (ph - ah * scale) / 2;
    }
    // The offsets are in pixels and are turned into drawing units here, so PlotMapPoint has only
    // to subtract and multiply. An area of 100 by 50 on 1575 by 1200 pixels gets the scale 15.73
    // and the offsets 1 and 206.75, which puts y0 about 13.14 units below the area.
    g_transform.x0 = r[0] - offsetX / scale;
    g_transform.y0 = r[1] - offsetY / scale;
    g_transform.scale = scale;
    g_transform.width = width;
    g_transform.height = height;
    g_transform.rotation = g_setup.rotation;
    g_transform.valid = 1;
    // The transform is complete without a viewport; only the widening of the view is left out.
    if (!v) return 1;
    // The view shows the whole area (the plotted paper, when scaled), so that nothing is cut at the view's
    // window; the finest virtual pixels keep the vectors' ends exact.
    const double viewX0 = g_transform.x0, viewY0 = g_transform.y0;
    const double viewW = std::max(pw / scale, aw), viewH = std::max(ph / scale, ah);
    v->viewCentreX = viewX0 + viewW / 2;
    v->viewCentreY = viewY0 + viewH / 2;
    const double aspect = v->aspectRatio() > 0 ? v->aspectRatio() : 1.0;
    // The view is set by its height, so that height must also cover the width: 200 units across at
    // an aspect of 2 need a height of 100 even when the area is only 50 high. The factor leaves a
    // sliver around the area.
    v->viewHeight() = std::max(viewH, viewW / aspect) * 1.0001;
    v->fastZoom = 1;
    ViewportComputeWindow(kWindowAllowVirtual | kWindowNoNotify);
    return 1;
}

void PlotMapPoint(double x, double y, int* px, int* py) {
    const PlotTransform& t = g_transform;
    // The point is first scaled as if the paper were not turned; the rotation then works on
    // whole-image pixels, where the last column is width - 1.
    const double u = (x - t.x0) * t.scale;
    const double w = (y - t.y0) * t.scale;
    double ix = u, iy = w;
    switch (t.rotation) {
        // A quarter turn counterclockwise with y upward: the area's lower-left corner (u = 0, w =
        // 0) lands in the lower-right pixel (width - 1, 0), and moving right in the drawing moves
        // up on the paper.
        case 90:
            ix = t.width - 1 - w;
            iy = u;
            break;
        case 180:
            ix = t.width - 1 - u;
            iy = t.height - 1 - w;
            break;
        case 270:
            ix = w;
            iy = t.height - 1 - u;
            break;
        default:
            break;
    }
    // Clamped far outside the image: the driver cuts what lies beyond it.
    const double limit = 4.0 * kRasterMaxSide;
    *px = static_cast<int>(std::lround(std::clamp(ix, -limit, limit)));
    *py = static_cast<int>(std::lround(std::clamp(iy, -limit, limit)));
}

// ---- The paper
// ----------------------------------------------------------------------------------------------

namespace {
// The constructor needs the two sides as separate arguments in its initialiser list, while
// PlotImageSize gives both at once.
int ImageWidth(const PlotSetup& s) {
    int w = 1, h = 1;
    PlotImageSize(s, &w, &h);
    return w;
}
int ImageHeight(const PlotSetup& s) {
    int w = 1, h = 1;
    PlotImageSize(s, &w, &h);
    return h;
}
}  // namespace

PlotImage::PlotImage(const PlotSetup& setup) : driver_(ImageWidth(setup), ImageHeight(setup)) {
    // The driver starts out filled with its own background, so the paper colour has to be laid
    // over it before the first vector.
    driver_.FillRgb(kPlotPaperRgb);
}

PlotImage::~PlotImage() {
    // Another image may have been put in use since; that one stays in place.
    if (g_image == this) g_image = nullptr;
}

void PlotImage::Use() {
    g_image = this;
}

int PlotImage::Write(const char* path) const {
    return RasterDriverWritePng(driver_, path) == 0 ? 0 : -1;
}

int PlotImageOutput(int kind, int x1, int y1, int x2, int y2) {
    PlotImage* image = g_image;
    // With no image in use the output is dropped, and the 0 still tells the plot loop to go on.
    if (!image) return 0;
    switch (kind) {
        case 1:
            image->driver_.DrawVector(x1, y1, x2, y2, image->colour_);
            ++image->items_;
            break;
        case 2:
            image->polygonCount_ = 0;
            break;
        case 3:
            // The edge is drawn at once as well as recorded, so a polygon keeps its outline even
            // when it has too many vertices or too few to be filled.
            image->driver_.DrawVector(x1, y1, x2, y2, image->colour_);
            // This test alone keeps the writes inside polygon_, so kPolygonVertices may not exceed
            // the 64 pairs declared there.
            if (image->polygonCount_ < kPolygonVertices) {
                image->polygon_[2 * image->polygonCount_] = x1;
                image->polygon_[2 * image->polygonCount_ + 1] = y1;
                ++image->polygonCount_;
            }
            ++image->items_;
            break;
        case 4:
            if (image->polygonCount_ >= 3)
                image->driver_.DrawPolygon(image->polygon_, image->polygonCount_, image->colour_);
            image->polygonCount_ = 0;
            break;
        case 30:
            // The colour stays in force for later lines and fills until the next change.
            image->colour_ = PlotColourRgb(x1);
            break;
        default:
            break;
    }
    return 0;
}

// ---- The plot command
// ---------------------------------------------------------------------------------------

PlotCommandServices PlotCommandServicesInstall(const PlotCommandServices& services) {
    const PlotCommandServices previous = g_services;
    g_services = services;
    return previous;
}

int PlotCommand() {
    // These four services are required. The others are optional, and each is tested for null
    // before it is called.
    if (!g_services.settings || !g_services.begin || !g_services.run || !g_services.close) return -1;
    PlotSetup setup{};
    char area = 'E';
    char viewName[40] = {};
    if (!g_services.settings(&setup, &area, viewName, sizeof viewName)) {
        ConsolePrint("%s", Msg(20, "No image plotter is configured: use CONFIG to add one.\n"));
        return -1;
    }
    if (!std::strchr("DELVW", area)) area = 'E';
    if (g_services.areaChoose) {
        // The area is chosen into the plot settings, which hold it from then on.
        if (g_services.areaChoose(0) != 0) return -1;
        if (!g_services.settings(&setup, &area, viewName, sizeof viewName)) return -1;
        if (!std::strchr("DELVW", area)) area = 'D';
    }
    // What to plot (without the area service).
    for (; !g_services.areaChoose;) {
        char prompt[160];
        FormatToBufferN(prompt, sizeof prompt,
                        Msg(21, "What to plot, Display/Extents/Limits/View/Window <%c>: "), area);
        PromptShow(prompt, 0);
        const int status = InputReadLineStatus(kLineKindWord);
        // Status -4 ends the command and -1 keeps the letter shown in the prompt; otherwise the
        // typed word is matched against the keywords.
        if (status == -4) return -1;
        if (status == -1) break;
        const int k = InputMatchKeyword(Msg(22, "Display Extents Limits View Window"), 0);
        if (k >= 1) {
            // The letters must stand in the order of the keyword list, in a translated message
            // too: Limits is keyword 3 and gives "DELVW"[2], the L.
            area = "DELVW"[k - 1];
            break;
        }
        BeepAndStopScript();
    }
    if (area == 'V' && !g_services.areaChoose) {
        // The view's name, the last one plotted by default.
        for (;;) {
            char prompt[160];
            if (viewName[0])
                FormatToBufferN(prompt, sizeof prompt, Msg(23, "View name <%s>: "), viewName);
            else
                FormatToBufferN(prompt, sizeof prompt, "%s", Msg(28, "View name: "));
            PromptShow(prompt, 0);
            const int status = InputReadLineStatus(kLineKindText);
            InputStateGet().inputPending = 0;
            if (status == -4) return -1;
            // An empty answer is accepted only when there is a name to fall back on; otherwise the
            // question is put again.
            if (status == -1 && viewName[0]) break;
            if (status == 0 && InputStateGet().line[0]) {
                std::strncpy(viewName, InputStateGet().line, sizeof viewName - 1);
                // strncpy leaves no terminator when the name fills the space, so a longer one is
                // cut to 39 characters here.
                viewName[sizeof viewName - 1] = '\0';
                break;
            }
            if (status != 0 && status != -1) return -1;
        }
    }
    if (area == 'W' && !g_services.areaChoose) {
        InputRequest request{};
        Point3 a, b;
        if (InputGetWindow(&request, &a, &b) != 0) return -1;
        setup.window[0] = a.x;
        setup.window[1] = a.y;
        setup.window[2] = b.x;
        setup.window[3] = b.y;
    }
    // The choices are handed over before the file name is asked, so they are kept even when that
    // prompt is cancelled.
    if (g_services.settingsKeep) g_services.settingsKeep(area, setup.window, viewName);
    // The file: the drawing's name with the image extension by default.
    std::string base = g_services.drawingName ? g_services.drawingName() : "";
    const std::size_t slash = base.find_last_of('/');
    const std::size_t dot = base.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/house" keeps its name, while
    // "a/house.x" becomes "a/house".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    if (base.empty()) base = "plot";
    const std::string defaultName = base + ".png";
    char path[4096] = {};
    int flags = 0;
    for (;;) {
        int chosen =
            InputFileNamePrompt(Msg(24, "Plot file"), defaultName.c_str(), ".png", path, sizeof path, &flags);
        if (chosen == kFileNameDialogNone) {
            // No dialog: the name is read from the command line ("~" asks for the dialog).
            char prompt[4096 + 64];
            FormatToBufferN(prompt, sizeof prompt, Msg(27, "Plot file <%s>: "), defaultName.c_str());
            PromptShow(prompt, 0);
            chosen = InputReadLineStatus(kLineKindText);
            InputStateGet().inputPending = 0;
            if (chosen == 0 && std::strcmp(InputStateGet().line, "~") == 0) {
                // The next round asks for the file again, this time with the dialog requested.
                flags |= kFileFlagDialog;
                continue;
            }
            if (chosen == 0) std::snprintf(path, sizeof path, "%s", InputStateGet().line);
        }
        if (chosen == -4) return -1;
        if (chosen != 0 && chosen != -1) return -1;
        break;
    }
    if (!path[0]) std::snprintf(path, sizeof path, "%s", defaultName.c_str());
    // PlotAreaRect computes its transform from the set-up in force, and the image below is sized
    // from the same one. Both must agree, or the vectors would be scaled for another paper.
    PlotSetupUse(setup);
    PlotImage image(setup);
    image.Use();
    int result = -1;
    if (g_services.begin(&PlotImageOutput, 0, nullptr, 0) == 1) {
        // Progress: drawing (step 1 of 2), then writing the file (step 2 of 2).
        const char* plotting = Msg(30, "Plotting");
        if (g_services.driverMessage) g_services.driverMessage(plotting, kPlotProgressKind, 1, 2, nullptr);
        g_services.run(area, viewName, 0);
        const bool stopped = g_services.stopped && g_services.stopped();
        g_services.close();
        if (!stopped && g_services.driverMessage) g_services.driverMessage(plotting, kPlotProgressKind, 2, 2, nullptr);
        // A stopped plot is closed like a finished one, but no file is written and the result
        // stays -1.
        if (!stopped) {
            if (image.Write(path) == 0) {
                // The message text serves as the format, so a replacement in the message file must
                // keep its single %s.
                ConsolePrint(Msg(25, "Plotted to %s.\n"), path);
                result = 0;
            } else {
                ConsolePrint(Msg(26, "The plot file %s could not be written.\n"), path);
            }
        }
    }
    return result;
}

}  // namespace drafter
