// The screen output front end: the thin layer between the display code and the bound display driver.
//
// Vectors and polygons arrive in the pixels of the current viewport (virtual or screen pixels, as the
// routine says); they are clipped to the viewport (ScreenClipSegment), moved by the viewport's origin
// (pixelX0, pixelY0) and handed to the driver (input/input_services.h: DisplayDriver()). Where the window
// side installed a hook (display/window_hooks.h) for an obscured window, the hook draws instead. The front
// end also shows the cursor in its kinds, writes the screen-menu lines, keeps the text-screen line buffer,
// shows the prompt line and reacts when the driver reports that it re-initialised the screen:
//
//     DrawColour = 3;
//     ScreenListVector(10, 10, 200, 120);       // a display-list vector of the current viewport
//     CursorShow(x, y, kCursorCrosshair);
//     TextScreenAlloc(24, 80);                 // when the graphics device is bound (OutputDeviceBind)
//
// The program-wide words below are the attributes every routine reads; the session sets the settings.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "input/input_services.h"

namespace drafter {

// ---- Program-wide drawing attributes --------------------------------------------------------------------

extern std::int16_t DrawColour;
extern std::int16_t HighlightFlag;
extern std::int16_t UnhighlightFlag;
// Non-zero: characters of 128 and above reach the driver unchanged.
extern std::int16_t EightBitChars;
// Set while rubber-band drawing runs (drag input, the drawing-state push and pop).
extern std::int16_t DragDrawing;

// Flag bits of driver vectors.
constexpr int kVectorUnhighlight = 0x1000;
constexpr int kVectorFlagPolygonEdge = 0x400;
// The colour of cursor lines (the complementing mode).
constexpr int kCursorColour = 0x20;

// The settings and session words the front end reads (the session keeps them current).
struct ScreenSettings {
    int fillPatternSpacing = 0;  // non-zero: polygons are filled with lines at this spacing
    int cursorExtras = 0;        // the pick box follows the crosshair
    int pickBoxSize = 3;         // in device units
    int apertureSize = 10;
    int arrowCursor = 0;      // the system cursor kinds draw an arrow
    int trackingDisplay = 0;  // 0 off, 1 first mode, 2 second mode
    int snapMarker = 0;       // the snap marker or tracking setting is on
    int cursorSuppress = 0;   // with inputBusy: cursor updates are suppressed
    int inputBusy = 0;
    int inputLocked = 0;
    int lowerAreaHeight = 0;  // the graphics height when the device has a separate lower area
    int screenMenuState = 0;  // -1: pull-downs are active
    int screenMenuShown = 0;
    int screenMenuLines = 0;  // lines of the shown screen menu
    int screenMenuWidth = 8;  // characters of a screen-menu line
    int sideMenuX = 0;        // pixels at and right of this x are the side screen menu (0: none)
    int substituteByte = 0;   // the configured substitute byte of texts (becomes 128)
    int refreshPending = 0;   // with refreshEnabled: PendingUiRefresh runs before screen operations
    int refreshEnabled = 0;
    int graphicsEnabled = 1;
    int drawingOpen = 0;
    int displayOff = 0;
    int repaintLock = 0;
    int repaintInProgress = 0;
};
ScreenSettings& ScreenSettingsGet();

// ---- Vectors ----------------------------------------------------------------------------------------------

void ScreenListVector(int x1, int y1, int x2, int y2);
void ScreenVectorDrawMode(int x1, int y1, int x2, int y2, int flags);
void ScreenVectorDraw(int x1, int y1, int x2, int y2, int flags);
void ScreenVectorDrawPlane(int x1, int y1, int x2, int y2, int flags);
void ScreenPolygonEdge(int x1, int y1, int x2, int y2);
void ScreenVectorDrawRaw(int x1, int y1, int x2, int y2, int flags);
void ScreenVectorHooked(int x1, int y1, int x2, int y2);

// ---- The drag image ---------------------------------------------------------------------------------------

// While a drag shows its image (DragDrawing raised between ScreenDragImageBegin and ScreenDragImageEnd) the
// screen's list vectors are drawn by complement straight onto the screen and kept, so that the image can be
// taken away again by drawing the kept vectors once more; nothing of it goes into a display list.
//
//     ScreenDragImageBegin();      // the image before is taken away
//     DrawCurrentEntity();         // the new image
//     ScreenDragImageEnd();
//     ...
//     ScreenDragImageRemove();     // the last image goes (DragFeedbackClear does it too)
void ScreenDragImageBegin();
void ScreenDragImageEnd();
void ScreenDragImageRemove();
// The screen was cleared: the kept image is gone with it (nothing is drawn).
void ScreenDragImageForget();
// The number of vectors of the kept image.
int ScreenDragImageVectors();
// The space refresh of a drag whose pointer moved into another viewport: the kept image is taken away (the
// next position draws it in the new viewport) → 1 when there was one, else 0.
int ScreenDragSpaceRefresh();
// The drag display's start: the drag-active word is raised when a pointer can drag (the host delivers its
// moves) over a current viewport; otherwise the drag stays inactive and its callback alone answers.
void ScreenDragDisplayStart();

// ---- Polygons ---------------------------------------------------------------------------------------------

// Draws a polygon of the current viewport (planeWord: its virtualScreenOn; drawMode: the caller's redraw
// flag). The record is not changed: clipping and conversion work on a copy.
void ScreenPolygonFill(const ScreenPolygon& polygon, int planeWord, int drawMode);
void ScreenCursorMove(int x, int y);
// Clears the current viewport's pixel rectangle to the background (colour 0) through the driver: the whole
// screen with DriverClearScreen when the viewport covers it, else a filled rectangle (drivers that fill whole
// polygons only). A redraw or a list rebuilt from nothing then leaves exactly the viewport's new picture.
void ScreenViewportClear();

// ---- Cursor -----------------------------------------------------------------------------------------------

// Cursor kinds.
constexpr int kCursorCrosshair = 0;
constexpr int kCursorTracking = 1;
constexpr int kCursorRubberBand = 2;
constexpr int kCursorBandPlain = 3;
constexpr int kCursorPickBox = 4;
constexpr int kCursorLimited = 5;
constexpr int kCursorBandLimited = 6;
constexpr int kCursorPlain = 7;
constexpr int kCursorNone = 8;
constexpr int kCursorAperture = 9;
constexpr int kCursorSystem = 10;
constexpr int kCursorSystemHeld = 11;
constexpr int kCursorTripod = 12;
constexpr int kCursorApertureOnly = 13;
constexpr int kCursorSnap = 14;
constexpr int kCursorKeep = 15;
// Cursor state notices.
constexpr int kCursorStateDrawn = 1;
constexpr int kCursorStateDriver = 3;
// The device's pixel factor when the driver gives none; the arrow's rounding constant. Ours.
constexpr double kDefaultPixelFactor = 1.0;
constexpr double kArrowRounding = 0.5;
// The arrow cursor: the screen height over this, clamped to the range; nothing below the least drawn size.
constexpr int kArrowDivisor = 40;
constexpr int kArrowMin = 5;
constexpr int kArrowMax = 18;
constexpr int kArrowLeastDrawn = 6;

// The cursor state (-1 in x: no cursor shown).
struct CursorState {
    int kind;          // the current kind
    int shownKind;     // the kind shown last
    int x, y;          // the position shown last
    int heldX, heldY;  // the held point (tracking kind)
    int band[4];       // the held rubber-band segment (band[0] -1: invalid)
    int extrasShown;
    int notice;  // the last cursor state notice sent
    int pickHalf, pickSetting;
    int apertureHalf, apertureSetting;
};
CursorState& CursorStateGet();
// Forgets the cursor (no position, kinds 0).
void CursorStateReset();
// The rubber band's base and cursor points in user coordinates.
void CursorBandSet(const Point3& base, const Point3& point);
void CursorTrackingPointSet(const Point3& point);

void CursorShow(int x, int y, int kind);
int CursorIsSystem(int clearDrag);
void CursorDraw();

// ---- Text screen and menus ----------------------------------------------------------------------------

constexpr int kTextScreenLimit = 256;
constexpr int kTextScreenTooLargeItem = 3;
constexpr int kNoViewportItem = 2;

// The text-screen line buffer.
struct TextScreenBuffer {
    int lineCount;
    int lineWidth;
    int filter;
    char* block;    // the pointer table, then the lines
    char** lines;   // lineCount pointers into block
    int writeLine;  // the write line index
    char* writePos;
    char* lineEnd;
};
TextScreenBuffer& TextScreenGet();

// Allocates the buffer (a negative column count sets the filter flag); 256 lines or columns or more end
// the program.
void TextScreenAlloc(int lines, int columns);
void TextScreenFree();
int TextScreenClearLines();
void TextScreenClear();
void ActiveViewWindow();
void TextScreenEcho();
void TextScreenReplay(int n);
void ScreenCharOut(int character);
void ScreenMenuLineSelect(int line);
void ScreenMenuLineWrite(int line, const char* text);
// The text held for the last written screen-menu line (for its restore).
const char* ScreenMenuLineText(int line);
void ScreenMenuSuspend();
void ScreenMenuResume();
void PromptLineShow(const char* text);
void ScreenTextOut(int a, int b, int c, int d, const char* text, int f, int g);

// ---- Input classification ---------------------------------------------------------------------------

int ScreenPointClassify(int x, int y, int mode);

// ---- Hooks and notices ------------------------------------------------------------------------------

void ScreenHookPair(int a, int b);
void ScreenPopNotice();
int ScreenHookWindowPair(int a, int b);
int ScreenHookWindow();
int ScreenHookNine(const int values[9]);
void* ViewportHookCall(std::int32_t value);
void ScreenCharsEnd();
void ScreenDriverAux();
void ScreenStateOn();
void ScreenStateOff();
struct Viewport;
int ViewportPlace(Viewport* list, Viewport* alternate);
int ScreenPaintRequest(int a, int b, int c, int d);
int ScreenRepaintPending(int keep);
int ScreenRepaintQuery(int keep);

// ---- Screen re-initialisation ---------------------------------------------------------------------------

void ScreenReinit();

// Installs the display's answers into the input's display services (the pixel rectangle of the current
// viewport, the screen menu, the drag display and its image). Part of ViewportListInstall.
void ScreenOutputInstall();

}  // namespace drafter
