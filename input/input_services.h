// The services the interactive input takes from the subsystems above it.
//
// The line reader waits for keys through the display queue of the output devices, reads scripts through
// the session, asks the session for file names and command-line items, switches spaces through the
// commands and writes the screen menu through the display driver. None of those folders may be included
// from here, so each owner fills its own table of functions at start-up:
//
//     InputDeviceServicesSet(devices);    // devices/: keys, beep, type-ahead
//     InputSessionServicesSet(session);   // app/: script, settings record, command entry, file names
//     InputCommandServicesSet(commands);  // commands/: the two space switches, undo of the viewport list
//     InputDisplayServicesSet(display);   // display/: screen menu, viewport list, drag image
//     DisplayDriverBind(&driver);         // devices/: the display driver and its drawing area
//     InputPointServicesSet(point);       // display/, app/: pointer events, cursor, edges, angles
//
// A member left null (or a table never installed) answers its least form: no key (the end of input),
// no script, no file dialog (-10), no switch (0), nothing drawn. The input code calls the services only
// through the Input... front functions below, which pick the installed member or the least form.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "input/pixel_geometry.h"

namespace drafter {

// ---- Output devices -----------------------------------------------------------------------------------

// The key answered at the end of the input: the line reader ends the line as a cancel.
constexpr int kInputKeyEnd = -1;
// The key answered by a poll that found none waiting.
constexpr int kInputKeyNone = -2;

struct InputDeviceServices {
    // Flushes the display queue and waits for the window side's next key; kInputKeyEnd at the end.
    int (*displayQueueSync)();
    // The next key when one is waiting, else kInputKeyNone (never waits); kInputKeyEnd at the end.
    int (*displayQueuePoll)();
    // Sounds the bell.
    void (*beep)();
    // Drops pending type-ahead input.
    void (*flushTypeahead)();
    // The input status block the display queue lives in (null: none), and the pump of window messages that
    // consumes the queue.
    struct InputStatusBlock* (*statusBlock)();
    void (*messagePumpNow)();
};
void InputDeviceServicesSet(const InputDeviceServices& services);
// The services in place (a layer that replaces some of them keeps the others).
InputDeviceServices InputDeviceServicesGet();

int InputDisplayQueueSync();
int InputDisplayQueuePoll();
void InputBeep();
void InputFlushTypeahead();
// Least forms: no block; the pump does nothing.
struct InputStatusBlock* InputStatusBlockGet();
void MessagePumpNow();

// ---- Session (application core) -----------------------------------------------------------------------

// Script control codes.
constexpr int kScriptSuspend = 0;
constexpr int kScriptStop = 1;
constexpr int kScriptResume = 3;

// The continuation part of the settings record: how and where the last polyline ended, so that the
// commands that follow can continue from there. 56 bytes, recorded for undo as one piece.
struct SpaceContinuation {
    std::int32_t lastSegmentMode;  // 1 a line, 8 an arc; 0 before the first polyline
    std::int32_t spare;
    double point[3];      // where it ended (world coordinates)
    double direction[3];  // the unit direction it ended in (world coordinates)
};
static_assert(sizeof(SpaceContinuation) == 56, "the continuation part is recorded as 56 bytes");

// A user coordinate system: origin, x and y axes (world coordinates; z = x cross y).
struct UcsFrame {
    Point3 origin;
    Vector3 xAxis;
    Vector3 yAxis;
};
// One entry of the previous-UCS history: a frame and its name index (-1 unnamed).
struct UcsHistoryEntry {
    UcsFrame frame;
    std::int16_t nameIndex;
};
constexpr int kUcsHistorySize = 10;

// The settings record of the current space, as far as the input uses it.
struct SpaceSettingsRecord {
    double elevation;     // the current elevation
    double lastPoint[3];  // the drawing's last point
    SpaceContinuation continuation;
    // The text placement's last text: 0 none, -1 the next line's record held in packedLastText, otherwise
    // the entity id of the last text; the last attribute definition (entity id or 0); the height the next
    // text starts from (0: the drawing's text height).
    std::int32_t lastText;
    struct PackedEntity* packedLastText;
    std::int32_t lastAttributeDefinition;
    double lastTextHeight;
    // The previous-UCS history of the space: the ring, how many entries it holds (0..10) and where the
    // next goes (0..9).
    UcsHistoryEntry ucsHistory[kUcsHistorySize];
    std::int16_t ucsHistoryCount;
    std::int16_t ucsHistoryPosition;
};

// Results of the file-name prompt.
constexpr int kFileNameDialogNone = -10;  // no dialog available: read the name from the command line
constexpr int kFileNameAskAgain = -1;
constexpr int kFileNameCancelled = -4;

struct InputSessionServices {
    // 1 while a script feeds the input.
    int (*scriptIsRunning)();
    // The script's next character; -1 at its end (which stops the script).
    int (*scriptReadChar)();
    // Suspends (0), stops (1) or resumes (3) the script.
    void (*scriptFileControl)(int control);
    // The settings record of the current space (never null when installed).
    SpaceSettingsRecord* (*spaceSettings)();
    // Reads one command-line item into the command-line buffer for a request with these flags.
    void (*commandEntry)(int requestFlags);
    // The file dialog for a name with one of the extensions (';'-separated; null: the drawing's): 0 with the
    // name in out (size bytes), -1 cancelled or ask again, -4 refused, -10 no dialog. flags may gain bits for
    // the next pass.
    int (*fileNamePrompt)(const char* title, const char* defaultName, const char* extensions, char* out, int size,
                          int* flags);
    // 1 when prompts and messages are printed.
    int (*shouldEchoPrompts)();
    // Resets the prompt state and pauses the text screen when it asks for it.
    void (*screenPauseIfNeeded)();
    // The drag-mode setting (2: drag without asking the callback first).
    int (*dragModeSetting)();
    // The session's part of dropping type-ahead: queued command text and the input depth.
    void (*flushTypeahead)();
};
void InputSessionServicesSet(const InputSessionServices& services);
// The services in force (a test changes one member and sets them back).
const InputSessionServices& InputSessionServicesGet();

int InputScriptIsRunning();
int InputScriptReadChar();
void InputScriptFileControl(int control);
SpaceSettingsRecord* InputSpaceSettings();
void InputCommandEntry(int requestFlags);
int InputFileNamePrompt(const char* title, const char* defaultName, const char* extensions, char* out, int size,
                        int* flags);
int InputShouldEchoPrompts();
void InputScreenPauseIfNeeded();
// Least form: 0.
int InputDragModeSetting();

// ---- Commands -----------------------------------------------------------------------------------------

struct InputCommandServices {
    // The switch to the paper layout and the switch to model space: 1 when they switched, else 0.
    int (*paperLayoutSwitch)();
    int (*modelSpaceSwitch)();
    // Records the viewport list for undo.
    void (*undoRecordViewportList)(int flag);
    // Parses a distance in the current units: 1 with the value, 0 when the text is none.
    int (*parseDistanceText)(const char* text, double* out);
};
void InputCommandServicesSet(const InputCommandServices& services);

int InputPaperLayoutSwitch();
int InputModelSpaceSwitch();
void InputUndoRecordViewportList(int flag);
int InputParseDistanceText(const char* text, double* out);

// ---- Display ------------------------------------------------------------------------------------------

struct InputDisplayServices {
    // The line count of the shown screen menu (0 when none is shown) and the held text of a line.
    int (*screenMenuLines)();
    const char* (*screenMenuLineText)(int line);
    // 1 when the viewport list is the paper layout's; the model-tile word.
    int (*viewportListIsPaper)();
    int (*modelTileWord)();
    // Clears the drag image.
    void (*dragImageClear)();
    // Makes the active view window current for output.
    void (*activeViewWindow)();
    // The current viewport's pixel rectangle, inclusive: x0, y0, x1, y1 into rect; 1 when there is a current
    // viewport, else 0.
    int (*viewportPixelRect)(int rect[4]);
    // Starts the drag display: the pointer moves the image (it raises the drag-active word when it can).
    void (*dragDisplayStart)();
    // The space refresh after the pointer moved into another viewport while dragging → non-zero when it
    // repainted (the image is then gone).
    int (*dragSpaceRefresh)();
    // Brackets the drawing of a drag image: begin removes the image drawn before and has what is drawn up to
    // end shown as the new image (drawn over the picture, kept out of the display lists); dragImageClear
    // removes it again. Without begin the drag draws and erases its image by drawing it twice.
    void (*dragImageBegin)();
    void (*dragImageEnd)();
};
void InputDisplayServicesSet(const InputDisplayServices& services);

int InputScreenMenuLines();
const char* InputScreenMenuLineText(int line);
int InputViewportListIsPaper();
int InputModelTileWord();
void InputDragImageClear();
void InputActiveViewWindow();
// The current viewport's pixel rectangle (inclusive); 0 with rect untouched when there is no current
// viewport (no display installed): callers then treat the rectangle as empty.
int InputViewportPixelRect(int rect[4]);
// Least forms: no drag display (the drag stays inactive); no refresh (0).
void InputDragDisplayStart();
int InputDragSpaceRefresh();
// 1 when the display keeps the drag image itself (dragImageBegin installed).
int InputDragImageKept();
void InputDragImageBegin();
void InputDragImageEnd();

// ---- Point input ------------------------------------------------------------------------------------

// Modifier bit of a pointer event made with the toggle key held.
constexpr int kPointerToggle = 0x1;
// Modifier bit of a pointer event that is a move of the pointer while a drag runs (no pick: the drag's
// image follows it).
constexpr int kPointerMove = 0x2;

struct InputPointServices {
    // The next queued pointer event: 1 with its point (current coordinates) and modifier bits, 0 when none
    // is queued (the console queues none).
    int (*pointerEvent)(Point3* point, int* modifiers);
    // Moves the cursor to a point.
    void (*cursorMove)(const Point3* point);
    // Draws (erase 0) or erases (erase 1) a selection-polygon edge between two screen pixels.
    void (*edgeDraw)(int x1, int y1, int x2, int y2, int highlight, int erase);
    // Pushes and pops the drawing state around a snap search.
    void (*drawStatePush)();
    void (*drawStatePop)();
    // 1 while the drawing is in 2-D mode.
    int (*drawingIs2D)();
    // The drawing's base angle (radians) and direction (1 clockwise).
    void (*angleSettings)(double* base, int* clockwise);
    // Parses an angle in the current angle units: 1 with the angle in radians (base angle and direction
    // applied), 0 when the text is none.
    int (*parseAngleText)(const char* text, double* out);
    // A vector of the UCS plane turned into the UCS.
    void (*vectorUcsPlaneToUcs)(const Point3* vector, Point3* out);
    // 1 when a pointer can drag: the host delivers the pointer's moves over a drawing view as pointer
    // events (kPointerMove) while a drag runs.
    int (*pointerDrags)();
};
void InputPointServicesSet(const InputPointServices& services);
// The services in place (a layer that replaces some of them keeps the others).
InputPointServices InputPointServicesGet();

// Least forms: no event; nothing moved, drawn or pushed; 3-D; base angle 0 counter-clockwise; decimal
// degrees; the vector unchanged.
int InputPointerEvent(Point3* point, int* modifiers);
void InputCursorMove(const Point3* point);
void InputEdgeDraw(int x1, int y1, int x2, int y2, int highlight, int erase);
void InputDrawStatePush();
void InputDrawStatePop();
int InputDrawingIs2D();
void InputAngleSettings(double* base, int* clockwise);
int InputParseAngleText(const char* text, double* out);
void InputVectorUcsPlaneToUcs(const Point3* vector, Point3* out);
// Least form: 0 (no pointer drags).
int InputPointerDrags();

// ---- The display driver -------------------------------------------------------------------------------

// A polygon as the display hands it to a driver that takes whole polygons: {16-bit count, 16-bit fill mode,
// count x {x, y}} in screen pixels.
struct ScreenPolygon {
    std::int16_t count;
    std::int16_t fillMode;
    const PixelPoint* vertices;
};

// The operations of a display driver, in the driver's order. A null member does nothing (answers 0).
struct DisplayDriverOps {
    void (*clearScreen)();
    void (*cursorMove)(int x, int y);
    void (*vector)(int x1, int y1, int x2, int y2, int colour, int highlight, int mode, int flags);
    // A whole polygon: (polygon, 1 for a redraw else 0, window id). A driver without whole polygons gets
    // (null, count, -fill mode), (null, x, y) for each vertex, then (null, count, -fill mode) again.
    void (*polygon)(const ScreenPolygon* whole, int a, int b);
    void (*systemCursor)(int x, int y);
    void (*cursorImageRemove)(int index, int auxiliary);
    void (*vectorComplement)(int x1, int y1, int x2, int y2, int flags);
    void (*charOut)(int character);
    void (*charsEnd)();
    void (*menuTextHighlighted)(const char* text);
    void (*menuTextPlain)(const char* text);
    void (*menuSelect)(int line, int lineCount);
    void (*auxOperation)();
    void (*textScreenChar)(int character);
    int (*reinitQuery)();
    // The window's cursor-state word: state when it is non-zero, else 3.
    void (*cursorStateNotice)(int state);
    int polygonWhole;    // 1 when polygon takes whole polygons
    int lowerArea;       // 1 when the device has a separate lower area below the graphics
    int virtualPixels;   // 1 when the window side draws vectors of obscured windows in virtual pixels
    double pixelFactor;  // device units per pixel of the pick box, the aperture and the arrow (0: 1)
    // The text screen's lines and columns (0: none).
    int textLines;
    int textColumns;
    // The drawing area: the largest pixel coordinates and the pixel aspect ratio.
    int screenMaxX;
    int screenMaxY;
    double screenAspect;
    // Operation 0: closes the driver when the display device stops.
    void (*close)();
    // The status fields: field 0 with (text, a, b), the others with (field, text, a).
    int (*statusWriteFirst)(const char* text, int a, int b);
    int (*statusWrite)(int field, const char* text, int a);
    // The driver's mode word (1 a text-mode device, 3 a graphics device) and its size word, read by the
    // display device's start (app/display_binding.h).
    int mode;
    int sizeWord;
    // The display device's capability word (kDisplayCap... of devices/output_device.h) and the bytes of its
    // description the binding reads: the flags word (0x20 and 0x40 together ask for the viewport hook), the
    // display flags (bit 2 and bit 1: the two display choices), kind (2: display mode 3) and level, and the
    // setting byte and configuration bytes (configLength of config) sent to the window side.
    std::uint32_t capability;
    std::uint32_t descriptionFlags;
    std::uint8_t displayFlags;
    std::uint8_t displayKind;
    std::int8_t displayLevel;
    std::uint8_t displaySetting;
    int configLength;
    const std::uint8_t* config;
    // The display opener, asked with (1, 0) → 0 when the display cannot be opened (null: it opens), and the
    // step after the opening (null: none).
    int (*open)(int a, int b);
    void (*postOpen)();
};

// Binds the driver (copied); null binds the driver that does nothing, on a 1024 x 768 area of aspect 1.0.
void DisplayDriverBind(const DisplayDriverOps* driver);
// The operations of the driver that does nothing, mode 3 (a graphics device).
DisplayDriverOps NullDisplayDriverOps();
// The bound driver.
const DisplayDriverOps& DisplayDriver();
int ScreenMaxX();
int ScreenMaxY();
double ScreenAspect();

// ---- Object selection -----------------------------------------------------------------------------------

struct SelectionSet;

struct InputSelectionServices {
    // The display's letter operations on the highlighted selection (display/highlight_control.h).
    int (*highlightControl)(char letter, SelectionSet* a, SelectionSet* b);
    // The previous set, the highlighted selection and the spare set of the display.
    SelectionSet* (*previousSet)();
    SelectionSet* (*highlightSet)();
    SelectionSet* (*spareSet)();
    // 1 when selected members are drawn highlighted (the highlight setting).
    int (*highlighting)();
    // Virtual pixels a screen pixel of the current viewport covers (its larger side).
    double (*virtualPerScreenPixel)();
    // The current viewport's displayed window in virtual pixels {x0, y0, x1, y1} → 1, or 0 without one.
    int (*viewportVirtualBox)(std::int32_t box[4]);
    // 1 when the drawing view has a selected embedded item.
    int (*embeddedItemSelected)();
};
void InputSelectionServicesSet(const InputSelectionServices& services);

// Least forms: "Q" answers 0 and the other letters do nothing; the module's own previous set and empty
// highlighted and spare sets; no highlighting; one virtual pixel a screen pixel; no viewport; no embedded
// item.
int InputHighlightControl(char letter, SelectionSet* a, SelectionSet* b);
SelectionSet* InputPreviousSet();
SelectionSet* InputHighlightSet();
SelectionSet* InputSpareSet();
int InputHighlighting();
double InputVirtualPerScreenPixel();
int InputViewportVirtualBox(std::int32_t box[4]);
int InputEmbeddedItemSelected();

}  // namespace drafter
