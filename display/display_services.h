// The services the display takes from the subsystems above it.
//
// The viewport code reads the current user coordinate system, records values for undo, discards the
// viewport sets before viewports go, and asks the session whether graphics are on the screen, how busy the
// command loop is, which input mode runs and whether switching viewports by pointer is forbidden. None of
// those folders may be included from here, so the session installs its table at start-up:
//
//     DisplayServicesSet(services);   // app/: the UCS record, undo, viewport sets, session states
//
// A member left null (or a table never installed) answers its least form: the world coordinate system,
// the undo log of editing/ (which records nothing while undo is off), the viewport sets of editing/, no
// graphics screen,
// an idle command loop, input mode 0 and no switch-blocking state; no deferred refreshes, no floating
// borders, no viewport entities, no spatial index (every cell range answers "no index"), segments left
// unclipped and no line fills; two extents records of the display's own (empty at first), no extents step,
// a session that is not running, highlighting and markers off.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "geometry/view_geometry.h"

namespace drafter {

// The current user coordinate system record: origin, x axis, y axis (72 bytes, in that order), its name
// index (-1 = the world system) and the current elevation.
struct UcsRecord {
    Point3 origin;
    Vector3 xAxis;
    Vector3 yAxis;
    std::int16_t nameIndex;
    Point3 lastPoint;
    double elevation;
};
// The world record the least form answers: origin, X and Y, name index -1, elevation 0.
constexpr std::int16_t kUcsNameWorld = -1;

struct DisplayServices {
    // The current UCS record (never null when installed).
    UcsRecord* (*ucsRecord)() = nullptr;
    // Recomputes the four UCS transforms (geometry/view_services.h: UcsTransforms) from the record.
    void (*ucsMatricesUpdate)() = nullptr;
    // Records the old contents of a value before it changes (kind, address, size, flag).
    void (*undoRecordChange)(int kind, const void* address, int size, int flag) = nullptr;
    // Frees every viewport-set node (they hold viewport pointers).
    void (*viewportSetDiscardAll)() = nullptr;
    // 1 while the graphics screen is active.
    int (*graphicsScreenActive)() = nullptr;
    // 0 idle, 1 in a command, raised by 2 while a transparent command runs.
    int (*commandActivityLevel)() = nullptr;
    // The input mode (3 = pointer input that may switch viewports).
    int (*inputMode)() = nullptr;
    // 1 when a view-changing command or one of the input and dialog states forbids switching viewports.
    int (*switchBlockingState)() = nullptr;
    // Refreshes the status-bar layer item.
    void (*statusLayerItemUpdate)() = nullptr;
    // Sets the variable-table count and writes the initial block of every variable to the variable page
    // file (the paper view's defaults ask for it).
    void (*variableBlocksWriteInitial)() = nullptr;

    // Performs the deferred user-interface refreshes (view activation, status items, screen menu).
    void (*pendingUiRefresh)() = nullptr;
    // 1 when the paper layout draws viewport borders and the layer of the viewport entity in the
    // current-entity record is on and not frozen in the overall paper view.
    int (*floatingBorderShown)() = nullptr;
    // The paper rectangle {xMin, yMin, xMax, yMax} of record index of the viewport-entity table: 1 for a
    // live record with flag bit 0 that holds a paper-space viewport, 0 for a record to pass over, -1 for a
    // record whose entity is not a paper-space viewport (a damaged drawing), -2 past the last record.
    int (*viewportEntityRect)(int index, double rect[4]) = nullptr;
    // The cell ranges of the spatial index of model space (paper 0) or the paper layout (1) that a box
    // {xMin, yMin, zMin, xMax, yMax, zMax} touches, into cells (low x, y, z, high x, y, z).
    void (*spatialCellRange)(int paper, const double box[6], int cells[6]) = nullptr;
    // Redraws the viewport entity of viewport number through the overall paper view (its border).
    void (*viewportEntityRedraw)(int number) = nullptr;
    // Clips an integer segment to the current viewport → 0 when nothing of it is inside, else 1 with the
    // clipped ends in out.
    int (*screenClipSegment)(int x1, int y1, int x2, int y2, int out[4]) = nullptr;
    // Fills a polygon of count vertices (x, y pairs) with lines spacing apart through line → 1 when it
    // filled, 0 when it did not (the polygon then goes to the driver).
    int (*regionFillLines)(const int* vertices, int count, void (*line)(int x1, int y1, int x2, int y2),
                           int spacing) = nullptr;

    // ---- Regeneration and redraw
    // The extents record (48 bytes: x, y, z minima, then maxima) of model space (0) or paper space (1); never
    // null when installed.
    MinMaxBox* (*extentsRecord)(int paper) = nullptr;
    // The session's extents step, run before a regeneration that recomputes the extents (told ExtentsCause).
    void (*extentsStep)(int cause) = nullptr;
    // The session state (kSessionRunning while the editing session runs).
    int (*sessionState)() = nullptr;
    // The settings: selection highlighting on, marker points on.
    int (*highlightSetting)() = nullptr;
    int (*markerSetting)() = nullptr;
    // Refreshes the status-bar coordinate item.
    void (*statusCoordItemUpdate)() = nullptr;

    // ---- Grid, snap and cursor tracking
    // Points the current UCS record at the paper (1) or the model (0) record.
    void (*ucsRecordSelect)(int paper) = nullptr;
    // The point adjusters of the cursor pipeline: non-zero when the adjuster has taken the point over.
    int (*pointAdjuster1)(Point3* point) = nullptr;
    int (*pointAdjuster2)(Point3* point) = nullptr;
    // 1 when ortho mode and its companion setting are both on.
    int (*orthoOn)() = nullptr;
    // The ortho step: the point adjusted against the base into out → non-zero when it adjusted it.
    int (*orthoStep)(const Point3* base, const Point3* point, Point3* out) = nullptr;
    // Rotates count 2-D points (x, y pairs) about (baseX, baseY) by angle (counter-clockwise) into out.
    void (*pointListRotate)(const double* points, double* out, int count, double baseX, double baseY,
                            double angle) = nullptr;
    // The coordinate display setting (2 = polar while rubber-banding), the drawing mode (2 = rubber band)
    // and the pixel aspect.
    int (*coordinateSetting)() = nullptr;
    int (*drawingMode)() = nullptr;
    double (*pixelAspect)() = nullptr;
    // ---- Entity drawing settings
    // Wide segments and solids filled (1) or outlined (0).
    int (*fillSetting)() = nullptr;
    // The global linetype scale.
    double (*linetypeScale)() = nullptr;
    // Paper-space linetype scaling on (1).
    int (*paperSpaceLinetypeScaling)() = nullptr;
    // Polyline frame vertices drawn (1).
    int (*frameSetting)() = nullptr;
    // Attribute display: 0 none, 1 as each attribute says, 2 all.
    int (*attributeDisplay)() = nullptr;
};
// Installs the services (copied; null members take their least forms) and returns the previous set.
DisplayServices DisplayServicesSet(const DisplayServices& services);
// The installed services (to change some members and install the rest as they were).
const DisplayServices& DisplayServicesGet();

// The services through the installed members or their least forms.
UcsRecord* DisplayUcsRecord();
void DisplayUcsMatricesUpdate();
void DisplayUndoRecordChange(int kind, const void* address, int size, int flag);
void DisplayViewportSetDiscardAll();
int GraphicsScreenActive();
int CommandActivityLevel();
int DisplayInputMode();
int DisplaySwitchBlockingState();
void DisplayStatusLayerItemUpdate();
void DisplayVariableBlocksWriteInitial();
void PendingUiRefresh();
int DisplayFloatingBorderShown();
int DisplayViewportEntityRect(int index, double rect[4]);
void DisplaySpatialCellRange(int paper, const double box[6], int cells[6]);
void DisplayViewportEntityRedraw(int number);
// The ends of the segment ScreenClipSegment clipped last.
extern int ScreenClippedEnds[4];
// ScreenClipSegment through the installed member: 0 outside, else 1 with ScreenClippedEnds set. Its least
// form does not clip.
int ScreenClipSegment(int x1, int y1, int x2, int y2);
int RegionFillLines(const int* vertices, int count, void (*line)(int x1, int y1, int x2, int y2),
                    int spacing);

MinMaxBox* DisplayExtentsRecord(int paper);
void DisplayExtentsStep(int cause);
int DisplaySessionState();
int HighlightSetting();
int MarkerSetting();
void DisplayStatusCoordItemUpdate();
// The entity drawing settings through the installed members; least forms: fill 1, linetype scale 1.0
// (a value that is not finite and positive answers 1.0), paper-space scaling 0, frame 0, attributes 1.
int DisplayFillSetting();
double DisplayLinetypeScale();
int DisplayPaperSpaceLinetypeScaling();
int DisplayFrameSetting();
int DisplayAttributeDisplay();

// Grid, snap and cursor tracking. Least forms: one UCS record, no adjuster, ortho off (out = point, 0), no
// rotation (the points copied), coordinate setting 0, drawing mode 0, pixel aspect 1.
void DisplayUcsRecordSelect(int paper);
int DisplayPointAdjuster1(Point3* point);
int DisplayPointAdjuster2(Point3* point);
int DisplayOrthoOn();
int OrthoStep(const Point3* base, const Point3* point, Point3* out);
void PointListRotate(const double* points, double* out, int count, double baseX, double baseY, double angle);
int DisplayCoordinateSetting();
int DisplayDrawingMode();
double DisplayPixelAspect();
// 1 when the current UCS is the world system: its origin is zero and its axes are world X and Y.
int UcsIsWorld();

// The session state while the editing session runs.
constexpr int kSessionRunning = 3;
// The input mode in which the pointer may switch viewports.
constexpr int kInputModePointer = 3;

}  // namespace drafter
