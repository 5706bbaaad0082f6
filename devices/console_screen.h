// The console host's screen: a display driver over a virtual screen of its own, so that a session without a
// window keeps one real viewport (the same view state, display lists and regeneration as the window's
// view). The picture goes into a raster driver's image made on first use: the first ConsoleScreenImage
// makes it and regenerates the viewports into it, and the display draws into it from then on. A batch
// session that never looks costs neither the image nor the drawing into it.
//
//     ConsoleScreenSizeSet(1600, 1200);           // before the display device starts (default 1024 x 768)
//     const DisplayDriverOps ops = ConsoleScreenOps();
//     OutputDeviceBind(&ops);                      // ScreenMaxX() = 1599, ScreenMaxY() = 1199
//     ... regenerate, zoom, pan ...
//     RasterDisplayDriver* image = ConsoleScreenImage();   // made now, showing what the viewports show
//     ConsoleScreenRelease();                      // the image goes (a later drawing makes a new one)
#pragma once

#include "devices/raster_driver.h"
#include "input/input_services.h"

namespace drafter {

constexpr int kConsoleScreenDefaultWidth = 1024;
constexpr int kConsoleScreenDefaultHeight = 768;
// The setting (settings.ini or the environment) that sizes the screen: "WIDTHxHEIGHT".
inline constexpr const char* kConsoleScreenSetting = "ConsoleScreen";
// The start-up option that sizes it, ahead of the setting: --screen=WIDTHxHEIGHT.
inline constexpr const char* kConsoleScreenOption = "--screen=";

// Reads "WIDTHxHEIGHT" (each 1 to kRasterMaxSide, decimal, nothing else) → true with both set.
bool ConsoleScreenSizeParse(const char* text, int* width, int* height);
// Sets the screen's size (clamped to 1..kRasterMaxSide); an image already made is made again at that size.
void ConsoleScreenSizeSet(int width, int height);
int ConsoleScreenWidth();
int ConsoleScreenHeight();
// The driver's operations over the screen's size (mode 3, square pixels, whole polygons, no text screen).
DisplayDriverOps ConsoleScreenOps();
// The screen's image: made on the first call (the viewports regenerated into it while the screen is bound).
RasterDisplayDriver* ConsoleScreenImage();
// Whether the image was made.
bool ConsoleScreenImageMade();
// Frees the image (also the driver's close operation).
void ConsoleScreenRelease();

}  // namespace drafter
