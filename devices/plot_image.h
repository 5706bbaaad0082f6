// The image-file plotter and the plot command's least form.
//
// The first plot-to-file device is built in: the plot loop's vectors and polygons go into a raster image
// of the plot size at 150 dots per inch (each side at most kRasterMaxSide), on white paper, colour 7 drawn
// black; the finishing step writes the image as a PNG (a temporary file renamed over the name, so a failed
// plot never leaves a partial file). The screen's driver stays bound the whole time.
//
//     PlotSetupUse(setup);                // paper size, rotation, scale, window from the plotter settings
//     PlotArea('E', nullptr);             // the plot area: the current view changed to show it
//     PlotImage image(setup);             // the paper
//     PlotImageOutput(1, x1, y1, x2, y2); // what the plot loop's output routine draws (through the bound
//     image) image.Write("plan.png");
//
// PlotCommand is the PLOT command: the area letter (D display, E extents, L limits, V view, W window) and
// the file name are asked, then the plot loop runs through the entries the program installs
// (PlotCommandServicesInstall), since the loop belongs to the command modules above this folder.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/raster_driver.h"

namespace drafter {

// Dots per inch of the image-file plotter.
constexpr int kPlotImageDpi = 150;
// Colours of the paper: white paper, colour 7 (white on the screen) in black.
constexpr std::uint32_t kPlotPaperRgb = 0xFFFFFF;
constexpr std::uint32_t kPlotInkRgb = 0x000000;
// The colour of a plotted colour number.
std::uint32_t PlotColourRgb(int colour);

// ---- The set-up of one plot
// ---------------------------------------------------------------------------------

struct PlotSetup {
    double paperWidth;   // inches
    double paperHeight;  // inches
    int rotation;        // 0, 90, 180 or 270 degrees
    int scaled;          // 0: fit the area to the paper
    double plotted;      // inches of paper per `drawing` drawing units
    double drawing;
    double window[4];  // the W area's corners (world x0, y0, x1, y1)
};
void PlotSetupUse(const PlotSetup& setup);
const PlotSetup& PlotSetupCurrent();
// The image size of a set-up at 150 dots per inch, each side 1 .. kRasterMaxSide.
void PlotImageSize(const PlotSetup& setup, int* width, int* height);

// ---- The plot area
// ------------------------------------------------------------------------------------------

// How eye (display) coordinates of the current viewport become image pixels.
struct PlotTransform {
    double x0, y0;      // the area's lower-left corner (eye)
    double scale;       // pixels per drawing unit
    int width, height;  // the image
    int rotation;
    int valid;
};
// Sets the plot area (letter D, E, L, V or W; argument: the view name for V) from the current viewport:
// the transform of the area onto the paper, and the current viewport's view widened to show the whole area
// (the plot loop keeps a copy of the viewport and puts it back). → 1, or 0 for an unknown letter or an
// empty area.
int PlotArea(char letter, const char* argument);
// The same for an area given in eye coordinates (x0, y0, x1, y1).
int PlotAreaRect(const double rectangle[4]);
const PlotTransform& PlotAreaTransform();
// Eye coordinates → image pixels (y upward).
void PlotMapPoint(double x, double y, int* px, int* py);
// The screen rectangle (eye x0, y0, x1, y1) of a world box: its corners through the viewport's view matrix.
void ExtentsBoxToScreen(const double box[6], double rectangle[4]);

// ---- The paper
// ----------------------------------------------------------------------------------------------

class PlotImage {
public:
    explicit PlotImage(const PlotSetup& setup);
    ~PlotImage();
    PlotImage(const PlotImage&) = delete;
    PlotImage& operator=(const PlotImage&) = delete;
    // Makes this the image PlotImageOutput draws into.
    void Use();
    // Writes the PNG → 0, or -1 when it could not be written (nothing left in place of the name).
    int Write(const char* path) const;
    const RasterDisplayDriver& Raster() const { return driver_; }
    int Items() const { return items_; }

private:
    friend int PlotImageOutput(int kind, int x1, int y1, int x2, int y2);
    RasterDisplayDriver driver_;
    std::uint32_t colour_ = kPlotInkRgb;
    int items_ = 0;
    int polygon_[2 * 64] = {};
    int polygonCount_ = 0;
};
// The plotter's output routine: kind 0 a poll (→ 0 go on, -1 stop), 1 a line, 2 a polygon begins, 3 an
// edge (its start is a vertex), 4 the polygon ends (filled), 30 a colour change (x1 the colour number).
// Image pixels. → 0.
int PlotImageOutput(int kind, int x1, int y1, int x2, int y2);

// ---- The plot command
// ---------------------------------------------------------------------------------------

using PlotOutputFn = int (*)(int kind, int x1, int y1, int x2, int y2);
// The driver text kind of the plot's progress.
constexpr int kPlotProgressKind = 60;
struct PlotCommandServices {
    // The current plotter's set-up and area letter (and view name); → 0 when no image plotter is configured.
    int (*settings)(PlotSetup* setup, char* area, char* viewName, int viewNameSize);
    // Keeps the area letter, window and view name chosen.
    void (*settingsKeep)(char area, const double window[4], const char* viewName);
    // The plot loop: begin (→ 1 ready), run, close.
    int (*begin)(PlotOutputFn output, int flags, PlotOutputFn second, int kind);
    void (*run)(char area, const char* argument, int mode);
    void (*close)();
    // 1 when the last run was stopped.
    int (*stopped)();
    // The current drawing's name (for the default file name).
    const char* (*drawingName)();
    // Asks the plot area into the plot settings (→ 0 chosen, -1 cancelled); the settings are then read
    // again. Without it the command asks the area itself.
    int (*areaChoose)(int flags);
    // The driver's text channel: the plot's progress (kind 60, a steps of b) becomes a console line.
    const char* (*driverMessage)(const char* text, int kind, long a, long b, void* value);
};
PlotCommandServices PlotCommandServicesInstall(const PlotCommandServices& services);
// The PLOT command → 0 plotted, -1 nothing plotted (cancelled, no plotter, the file not written).
int PlotCommand();

}  // namespace drafter
