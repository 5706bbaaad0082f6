// The display's services from the subsystems above it, with their least forms.
#include "display/display_services.h"

#include <cmath>

#include "display/window_hooks.h"
#include "editing/undo_log.h"
#include "editing/viewport_sets.h"

namespace drafter {

namespace display_services_detail {

// Each service wrapper below tests its own member of this table at the moment of the call, so a
// table installed later takes effect on the next call. A null member means a fixed fallback: no
// action, a constant answer, an unchanged copy of the input, or a record or routine from this
// program.
DisplayServices g_services;
WindowHooks g_window;

// One static record serves the whole program and is handed out writable, so a change made through
// the pointer stays for every later caller that falls back to it.
UcsRecord* WorldRecord() {
    static UcsRecord world{Point3(), Vector3(1.0, 0.0, 0.0), Vector3(0.0, 1.0, 0.0), kUcsNameWorld, Point3(),
                           0.0};
    return &world;
}

// The undo log of editing/ (which records nothing while undo is off, but marks the drawing changed): the
// value must lie in a registered region, so the first record registers the variable's bytes.
void UndoLogRecordChange(int kind, const void* address, int size, int flag) {
    // The encoded region and offset are discarded; only the answer counts. A zero answer leads to
    // registration, which has to come before UndoRecordChange.
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    if (!UndoAddressEncode(address, static_cast<std::size_t>(size), &region, &offset))
        UndoRegionRegister(const_cast<void*>(address), static_cast<std::size_t>(size));
    UndoRecordChange(kind, address, size, flag, "viewport list");
}

}  // namespace display_services_detail

namespace dsd = display_services_detail;

// Replaces the table as a whole: a member left null in the argument returns to its fallback even
// if it was installed before. To change one member, start from a copy of DisplayServicesGet.
// Passing the returned table back restores the earlier state.
DisplayServices DisplayServicesSet(const DisplayServices& services) {
    const DisplayServices old = dsd::g_services;
    dsd::g_services = services;
    return old;
}

// The reference is to the live table, so its contents change with the next DisplayServicesSet;
// copy it to keep the old members.
const DisplayServices& DisplayServicesGet() {
    return dsd::g_services;
}

// UcsIsWorld dereferences the answer without a test, so an installed ucsRecord must return a valid
// record.
UcsRecord* DisplayUcsRecord() {
    return dsd::g_services.ucsRecord ? dsd::g_services.ucsRecord() : dsd::WorldRecord();
}

void DisplayUcsMatricesUpdate() {
    if (dsd::g_services.ucsMatricesUpdate) dsd::g_services.ucsMatricesUpdate();
}

void DisplayUndoRecordChange(int kind, const void* address, int size, int flag) {
    (dsd::g_services.undoRecordChange ? dsd::g_services.undoRecordChange : dsd::UndoLogRecordChange)(
        kind, address, size, flag);
}

void DisplayViewportSetDiscardAll() {
    (dsd::g_services.viewportSetDiscardAll ? dsd::g_services.viewportSetDiscardAll : &ViewportSetDiscardAll)();
}

int GraphicsScreenActive() {
    return dsd::g_services.graphicsScreenActive ? dsd::g_services.graphicsScreenActive() : 0;
}

int CommandActivityLevel() {
    return dsd::g_services.commandActivityLevel ? dsd::g_services.commandActivityLevel() : 0;
}

int DisplayInputMode() {
    return dsd::g_services.inputMode ? dsd::g_services.inputMode() : 0;
}

int DisplaySwitchBlockingState() {
    return dsd::g_services.switchBlockingState ? dsd::g_services.switchBlockingState() : 0;
}

void DisplayStatusLayerItemUpdate() {
    if (dsd::g_services.statusLayerItemUpdate) dsd::g_services.statusLayerItemUpdate();
}

void DisplayVariableBlocksWriteInitial() {
    if (dsd::g_services.variableBlocksWriteInitial) dsd::g_services.variableBlocksWriteInitial();
}

void PendingUiRefresh() {
    if (dsd::g_services.pendingUiRefresh) dsd::g_services.pendingUiRefresh();
}

int DisplayFloatingBorderShown() {
    return dsd::g_services.floatingBorderShown ? dsd::g_services.floatingBorderShown() : 0;
}

// Without a callback the answer is -2 and rect is left unwritten, so read rect only after checking
// the answer.
int DisplayViewportEntityRect(int index, double rect[4]) {
    return dsd::g_services.viewportEntityRect ? dsd::g_services.viewportEntityRect(index, rect) : -2;
}

void DisplaySpatialCellRange(int paper, const double box[6], int cells[6]) {
    if (dsd::g_services.spatialCellRange) {
        dsd::g_services.spatialCellRange(paper, box, cells);
        return;
    }
    for (int i = 0; i < 6; ++i) cells[i] = -1;  // no index
}

void DisplayViewportEntityRedraw(int number) {
    if (dsd::g_services.viewportEntityRedraw) dsd::g_services.viewportEntityRedraw(number);
}

// Ends of the last segment as x1, y1, x2, y2. The array is shared, so the next ScreenClipSegment
// call may overwrite it; use or copy the values first.
int ScreenClippedEnds[4];

// Without a clipper the segment passes whole: (0, 0, 50, 20) is stored unchanged and the answer is
// 1.
int ScreenClipSegment(int x1, int y1, int x2, int y2) {
    if (dsd::g_services.screenClipSegment)
        return dsd::g_services.screenClipSegment(x1, y1, x2, y2, ScreenClippedEnds);
    ScreenClippedEnds[0] = x1;
    ScreenClippedEnds[1] = y1;
    ScreenClippedEnds[2] = x2;
    ScreenClippedEnds[3] = y2;
    return 1;
}

// Without a callback, line is never called and the answer is 0.
int RegionFillLines(const int* vertices, int count, void (*line)(int, int, int, int), int spacing) {
    return dsd::g_services.regionFillLines ? dsd::g_services.regionFillLines(vertices, count, line, spacing)
                                           : 0;
}

MinMaxBox* DisplayExtentsRecord(int paper) {
    if (dsd::g_services.extentsRecord) return dsd::g_services.extentsRecord(paper);
    static MinMaxBox records[2] = {};
    static bool emptied = false;
    // The boxes are emptied on the first use only. Doing it on every call would wipe whatever
    // callers have since stored through the returned pointer.
    if (!emptied) {
        ExtentsSetEmpty(&records[0]);
        ExtentsSetEmpty(&records[1]);
        emptied = true;
    }
    // Any non-zero paper selects the second box, so an index above 1 cannot run past the array.
    return &records[paper ? 1 : 0];
}

void DisplayExtentsStep(int cause) {
    if (dsd::g_services.extentsStep) dsd::g_services.extentsStep(cause);
}

int DisplaySessionState() {
    return dsd::g_services.sessionState ? dsd::g_services.sessionState() : 0;
}

int HighlightSetting() {
    return dsd::g_services.highlightSetting ? dsd::g_services.highlightSetting() : 0;
}

int MarkerSetting() {
    return dsd::g_services.markerSetting ? dsd::g_services.markerSetting() : 0;
}

void DisplayStatusCoordItemUpdate() {
    if (dsd::g_services.statusCoordItemUpdate) dsd::g_services.statusCoordItemUpdate();
}

// The fallback here is 1, not the 0 that most settings use.
int DisplayFillSetting() {
    return dsd::g_services.fillSetting ? dsd::g_services.fillSetting() : 1;
}

double DisplayLinetypeScale() {
    const double scale = dsd::g_services.linetypeScale ? dsd::g_services.linetypeScale() : 1.0;
    // Callers can divide by the result: zero, negative, infinite and NaN scales all become 1.0.
    // For example, -2.5 gives 1.0 while 0.25 is kept.
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

int DisplayPaperSpaceLinetypeScaling() {
    return dsd::g_services.paperSpaceLinetypeScaling ? dsd::g_services.paperSpaceLinetypeScaling() : 0;
}

int DisplayFrameSetting() {
    return dsd::g_services.frameSetting ? dsd::g_services.frameSetting() : 0;
}

int DisplayAttributeDisplay() {
    return dsd::g_services.attributeDisplay ? dsd::g_services.attributeDisplay() : 1;
}

// Swaps the window table as a whole and returns the old one; the service table is not touched.
WindowHooks WindowHooksSet(const WindowHooks& hooks) {
    const WindowHooks old = dsd::g_window;
    dsd::g_window = hooks;
    return old;
}

const WindowHooks& WindowHooksGet() {
    return dsd::g_window;
}

int WindowLayerAttached() {
    return dsd::g_window.attached;
}

void WindowViewportUpdate() {
    if (dsd::g_window.viewportUpdate) dsd::g_window.viewportUpdate();
}

int WindowRegenBracket(int code) {
    return dsd::g_window.regenBracket ? dsd::g_window.regenBracket(code) : 0;
}

// The range test must stay ahead of the array access, because && stops there. Steps 0 to 2 are
// valid; -1 or 3 answers 0, the same as an empty slot.
int WindowRefreshStep(int step) {
    return step >= 0 && step < 3 && dsd::g_window.refreshSteps[step] ? dsd::g_window.refreshSteps[step]() : 0;
}

// ---- Grid, snap and cursor tracking

void DisplayUcsRecordSelect(int paper) {
    if (dsd::g_services.ucsRecordSelect) dsd::g_services.ucsRecordSelect(paper);
}

int DisplayPointAdjuster1(Point3* point) {
    return dsd::g_services.pointAdjuster1 ? dsd::g_services.pointAdjuster1(point) : 0;
}

int DisplayPointAdjuster2(Point3* point) {
    return dsd::g_services.pointAdjuster2 ? dsd::g_services.pointAdjuster2(point) : 0;
}

int DisplayOrthoOn() {
    return dsd::g_services.orthoOn ? dsd::g_services.orthoOn() : 0;
}

// The fallback ignores base but still writes out, so the caller gets the unadjusted point along
// with the 0.
int OrthoStep(const Point3* base, const Point3* point, Point3* out) {
    if (dsd::g_services.orthoStep) return dsd::g_services.orthoStep(base, point, out);
    *out = *point;
    return 0;
}

// count is in points, not doubles: 3 points take 6 doubles, stored as x, y pairs. Without a
// callback the base and angle are ignored and the points are copied unrotated.
void PointListRotate(const double* points, double* out, int count, double baseX, double baseY, double angle) {
    if (dsd::g_services.pointListRotate) {
        dsd::g_services.pointListRotate(points, out, count, baseX, baseY, angle);
        return;
    }
    for (int i = 0; i < 2 * count; ++i) out[i] = points[i];
}

int DisplayCoordinateSetting() {
    return dsd::g_services.coordinateSetting ? dsd::g_services.coordinateSetting() : 0;
}

int DisplayDrawingMode() {
    return dsd::g_services.drawingMode ? dsd::g_services.drawingMode() : 0;
}

double DisplayPixelAspect() {
    return dsd::g_services.pixelAspect ? dsd::g_services.pixelAspect() : 1.0;
}

int UcsIsWorld() {
    // By the axes, not the name: a saved system that happens to equal the world system is the world.
    const UcsRecord* ucs = DisplayUcsRecord();
    // An absolute limit for each origin coordinate: 1e-11 still counts as zero, while 1e-10 itself
    // does not, because the test is >=.
    constexpr double kZero = 1e-10;
    if (std::fabs(ucs->origin.x) >= kZero || std::fabs(ucs->origin.y) >= kZero || std::fabs(ucs->origin.z) >= kZero)
        return 0;
    const double worldX[3] = {1.0, 0.0, 0.0};
    const double worldY[3] = {0.0, 1.0, 0.0};
    // Passing the address of x as an array relies on x, y and z lying consecutively as doubles in
    // the vector. The z axis is not compared, since the other two determine it in a right-handed
    // system.
    return PointsCoincideRel(&ucs->xAxis.x, worldX) && PointsCoincideRel(&ucs->yAxis.x, worldY) ? 1 : 0;
}

}  // namespace drafter
