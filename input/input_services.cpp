// The services the interactive input takes from the subsystems above it.
#include "input/input_services.h"
#include "input/pointer_request.h"

#include "editing/selection_set.h"

#include "foundation/scanner.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace {

// Each service table is replaced whole by its Set function. A function pointer left null means
// that service is not installed, so the wrappers below test the pointer on each call and answer a
// fixed fallback.
InputDeviceServices g_devices{};
InputSessionServices g_session{};
InputCommandServices g_commands{};
InputDisplayServices g_display{};
InputPointServices g_point{};

// The settings record used while the session has installed none.
SpaceSettingsRecord g_spaceSettingsLeast{};

// The maxima are the last pixel indices, so 1023 by 767 is an area of 1024 by 768 pixels, and the
// aspect is taken from those sizes (about 1.333), not from the maxima.
DisplayDriverOps NullDriver() {
    DisplayDriverOps ops{};
    ops.screenMaxX = 1023;
    ops.screenMaxY = 767;
    // The area's width to its height, square pixels.
    ops.screenAspect = 1024.0 / 768.0;
    ops.mode = 3;
    return ops;
}

DisplayDriverOps g_driver = NullDriver();

}  // namespace

// ---- Output devices -----------------------------------------------------------------------------------

void InputDeviceServicesSet(const InputDeviceServices& services) {
    // Replaces the whole table: a pointer left null here drops a service installed earlier. To
    // change one entry, take the table from InputDeviceServicesGet, alter it and set it again.
    g_devices = services;
}

InputDeviceServices InputDeviceServicesGet() {
    return g_devices;
}

// Without a device the answer is kInputKeyEnd, not 0, so a caller must be ready for that code from
// the sync as well as from the poll.
int InputDisplayQueueSync() {
    return g_devices.displayQueueSync ? g_devices.displayQueueSync() : kInputKeyEnd;
}

int InputDisplayQueuePoll() {
    return g_devices.displayQueuePoll ? g_devices.displayQueuePoll() : kInputKeyEnd;
}

void InputBeep() {
    if (g_devices.beep) g_devices.beep();
}

// Typeahead can wait in both the session and the devices. Each part is flushed if installed, the
// session's first, and a missing one does not stop the other.
void InputFlushTypeahead() {
    if (g_session.flushTypeahead) g_session.flushTypeahead();
    if (g_devices.flushTypeahead) g_devices.flushTypeahead();
}

// Null when no device supplies a block. The display queue writer relies on this: its room is then
// 0 and an append hands the record back unchanged.
InputStatusBlock* InputStatusBlockGet() {
    return g_devices.statusBlock ? g_devices.statusBlock() : nullptr;
}

// The pump may change the status block's fill while it runs, so a record pointer computed before
// this call must be computed again after it, as DisplayQueueAppend does.
void MessagePumpNow() {
    if (g_devices.messagePumpNow) g_devices.messagePumpNow();
}

// ---- Session ------------------------------------------------------------------------------------------

void InputSessionServicesSet(const InputSessionServices& services) {
    g_session = services;
}

// Answers a reference to the live table, so a later Set shows through it, whereas
// InputDeviceServicesGet answers a copy.
const InputSessionServices& InputSessionServicesGet() {
    return g_session;
}

int InputScriptIsRunning() {
    return g_session.scriptIsRunning ? g_session.scriptIsRunning() : 0;
}

int InputScriptReadChar() {
    return g_session.scriptReadChar ? g_session.scriptReadChar() : -1;
}

void InputScriptFileControl(int control) {
    if (g_session.scriptFileControl) g_session.scriptFileControl(control);
}

// The fallback is one shared record: what a caller writes through the pointer stays for later
// callers until the session installs its own service. An installed service's answer is passed on
// unchecked, and DragInput tests it for null.
SpaceSettingsRecord* InputSpaceSettings() {
    return g_session.spaceSettings ? g_session.spaceSettings() : &g_spaceSettingsLeast;
}

void InputCommandEntry(int requestFlags) {
    if (g_session.commandEntry) g_session.commandEntry(requestFlags);
}

int InputFileNamePrompt(const char* title, const char* defaultName, const char* extensions, char* out, int size,
                        int* flags) {
    // Nothing is written to out or flags on this path, so the caller must look at the result
    // before reading either.
    if (!g_session.fileNamePrompt) return kFileNameDialogNone;
    return g_session.fileNamePrompt(title, defaultName, extensions, out, size, flags);
}

int InputShouldEchoPrompts() {
    return g_session.shouldEchoPrompts ? g_session.shouldEchoPrompts() : 1;
}

void InputScreenPauseIfNeeded() {
    if (g_session.screenPauseIfNeeded) g_session.screenPauseIfNeeded();
}

// ---- Commands -----------------------------------------------------------------------------------------

void InputCommandServicesSet(const InputCommandServices& services) {
    g_commands = services;
}

int InputPaperLayoutSwitch() {
    return g_commands.paperLayoutSwitch ? g_commands.paperLayoutSwitch() : 0;
}

int InputModelSpaceSwitch() {
    return g_commands.modelSpaceSwitch ? g_commands.modelSpaceSwitch() : 0;
}

void InputUndoRecordViewportList(int flag) {
    if (g_commands.undoRecordViewportList) g_commands.undoRecordViewportList(flag);
}

int InputParseDistanceText(const char* text, double* out) {
    if (g_commands.parseDistanceText) return g_commands.parseDistanceText(text, out) ? 1 : 0;
    // Until distances in units are parsed: one plain real and nothing after it.
    int used = 0;
    double value = 0.0;
    // The text must give one number and end where the scan stopped: "2.5" sets used to 3 and
    // text[3] is the terminator, while "2.5x" leaves the x and is refused. On refusal out keeps
    // its old value.
    if (!text || ScanText(text, "%F%n", &value, &used) != 1 || text[used] != '\0') return 0;
    *out = value;
    return 1;
}

// ---- Display ------------------------------------------------------------------------------------------

void InputDisplayServicesSet(const InputDisplayServices& services) {
    g_display = services;
}

int InputScreenMenuLines() {
    return g_display.screenMenuLines ? g_display.screenMenuLines() : 0;
}

const char* InputScreenMenuLineText(int line) {
    // A missing service and a null answer both become the empty string, so callers can use the
    // text without a null test.
    const char* text = g_display.screenMenuLineText ? g_display.screenMenuLineText(line) : nullptr;
    return text ? text : "";
}

int InputViewportListIsPaper() {
    return g_display.viewportListIsPaper ? g_display.viewportListIsPaper() : 0;
}

int InputModelTileWord() {
    return g_display.modelTileWord ? g_display.modelTileWord() : 1;
}

// The service is expected to raise the word behind DragInputActiveWord, which DragInput tests
// right after this call. If it stays 0, DragInput just repeats its callback until the answer is no
// longer -2.
void InputDragDisplayStart() {
    if (g_display.dragDisplayStart) g_display.dragDisplayStart();
}

int InputDragSpaceRefresh() {
    return g_display.dragSpaceRefresh ? g_display.dragSpaceRefresh() : 0;
}

// The begin pointer alone decides this. A display that installs it needs the end and clear
// services too, because drag input then erases through InputDragImageClear and no longer by
// drawing the image again.
int InputDragImageKept() {
    return g_display.dragImageBegin ? 1 : 0;
}

void InputDragImageBegin() {
    if (g_display.dragImageBegin) g_display.dragImageBegin();
}

void InputDragImageEnd() {
    if (g_display.dragImageEnd) g_display.dragImageEnd();
}

// The setting comes from the session table, not the display's. With 2, DragInput skips the
// callback's first call before the display starts; the fallback 0 allows it.
int InputDragModeSetting() {
    return g_session.dragModeSetting ? g_session.dragModeSetting() : 0;
}

void InputDragImageClear() {
    if (g_display.dragImageClear) g_display.dragImageClear();
}

void InputActiveViewWindow() {
    if (g_display.activeViewWindow) g_display.activeViewWindow();
}

int InputViewportPixelRect(int rect[4]) {
    return g_display.viewportPixelRect ? g_display.viewportPixelRect(rect) : 0;
}

// ---- Point input ------------------------------------------------------------------------------------

void InputPointServicesSet(const InputPointServices& services) {
    g_point = services;
}

InputPointServices InputPointServicesGet() {
    return g_point;
}

// One state object, built on the first call and shared by reference, so changes last from one
// request to the next.
PointerRequestState& InputPointerRequest() {
    static PointerRequestState state;
    return state;
}

int InputPointerEvent(Point3* point, int* modifiers) {
    return g_point.pointerEvent ? g_point.pointerEvent(point, modifiers) : 0;
}

int InputPointerDrags() {
    return g_point.pointerDrags ? g_point.pointerDrags() : 0;
}

void InputCursorMove(const Point3* point) {
    if (g_point.cursorMove) g_point.cursorMove(point);
}

void InputEdgeDraw(int x1, int y1, int x2, int y2, int highlight, int erase) {
    if (g_point.edgeDraw) g_point.edgeDraw(x1, y1, x2, y2, highlight, erase);
}

void InputDrawStatePush() {
    if (g_point.drawStatePush) g_point.drawStatePush();
}

void InputDrawStatePop() {
    if (g_point.drawStatePop) g_point.drawStatePop();
}

int InputDrawingIs2D() {
    return g_point.drawingIs2D ? g_point.drawingIs2D() : 0;
}

void InputAngleSettings(double* base, int* clockwise) {
    double b = 0.0;
    int cw = 0;
    // The service gets local variables, so it never sees the null a caller may pass for a result
    // it does not want. Without the service the base is 0 and the direction counter-clockwise.
    if (g_point.angleSettings) g_point.angleSettings(&b, &cw);
    if (base) *base = b;
    if (clockwise) *clockwise = cw;
}

int InputParseAngleText(const char* text, double* out) {
    // An installed parser has to apply the base angle and direction itself; they are added only in
    // the fallback below.
    if (g_point.parseAngleText) return g_point.parseAngleText(text, out) ? 1 : 0;
    // Until angles in units are parsed: decimal degrees from the base angle in the drawing's direction.
    int used = 0;
    double degrees = 0.0;
    if (!text || ScanText(text, "%F%n", &degrees, &used) != 1 || text[used] != '\0') return 0;
    double base = 0.0;
    int clockwise = 0;
    InputAngleSettings(&base, &clockwise);
    // With base 0, "90" gives half of HalfTurn, or minus that when clockwise is set. The sum is
    // not brought into one turn, so "450" stays above a full turn.
    const double radians = degrees * HalfTurn / 180.0;
    *out = base + (clockwise ? -radians : radians);
    return 1;
}

void InputVectorUcsPlaneToUcs(const Point3* vector, Point3* out) {
    if (g_point.vectorUcsPlaneToUcs)
        g_point.vectorUcsPlaneToUcs(vector, out);
    else
        *out = *vector;
}

// ---- The display driver -------------------------------------------------------------------------------

void DisplayDriverBind(const DisplayDriverOps* driver) {
    // The operations are copied, so the caller's structure may go away after the call, and later
    // changes to it have no effect until it is bound again. Null brings back the null driver.
    g_driver = driver ? *driver : NullDriver();
}

DisplayDriverOps NullDisplayDriverOps() {
    return NullDriver();
}

const DisplayDriverOps& DisplayDriver() {
    return g_driver;
}

int ScreenMaxX() {
    return g_driver.screenMaxX;
}

int ScreenMaxY() {
    return g_driver.screenMaxY;
}

double ScreenAspect() {
    return g_driver.screenAspect;
}

// ---- Object selection -----------------------------------------------------------------------------------

namespace {
InputSelectionServices g_selection{};
// The least forms' sets: the module's own previous set, an empty highlighted and spare set.
SelectionSet g_previous{};
SelectionSet g_highlight{};
SelectionSet g_spare{};
// Creates the set on first use, or again if it was closed since; an open set keeps its members
// between calls.
SelectionSet* Opened(SelectionSet* set) {
    if (SelSetIsClosed(set)) SelSetCreate(set);
    return set;
}
}  // namespace

void InputSelectionServicesSet(const InputSelectionServices& services) {
    g_selection = services;
}

int InputHighlightControl(char letter, SelectionSet* a, SelectionSet* b) {
    return g_selection.highlightControl ? g_selection.highlightControl(letter, a, b) : 0;
}

SelectionSet* InputPreviousSet() {
    return g_selection.previousSet ? g_selection.previousSet() : Opened(&g_previous);
}

SelectionSet* InputHighlightSet() {
    return g_selection.highlightSet ? g_selection.highlightSet() : Opened(&g_highlight);
}

SelectionSet* InputSpareSet() {
    return g_selection.spareSet ? g_selection.spareSet() : Opened(&g_spare);
}

int InputHighlighting() {
    return g_selection.highlighting ? g_selection.highlighting() : 0;
}

double InputVirtualPerScreenPixel() {
    const double v = g_selection.virtualPerScreenPixel ? g_selection.virtualPerScreenPixel() : 1.0;
    // Zero, a negative value and NaN all fail the test and become 1.0, so a caller may divide by
    // the result.
    return v > 0 ? v : 1.0;
}

int InputViewportVirtualBox(std::int32_t box[4]) {
    // On the fallback 0 the box is left unwritten, so it may be read only after a non-zero answer.
    return g_selection.viewportVirtualBox ? g_selection.viewportVirtualBox(box) : 0;
}

int InputEmbeddedItemSelected() {
    return g_selection.embeddedItemSelected ? g_selection.embeddedItemSelected() : 0;
}

}  // namespace drafter
