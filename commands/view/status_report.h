// The drawing status report and three small commands on the current viewport's display settings.
//
// STATUS prints the drawing's limits, extents, display window, snap and grid, insertion base, current layer,
// colour, linetype, elevation, thickness, the on-off modes and the object-snap modes (message group 166),
// on the console or, with StatusReport(1), into the report file the session names. VPOPTIONS cycles the
// viewport's three-state isometric plane, VIEWRES sets fast zoom and the curve resolution, DEVICEMODE
// switches the input device's mode. The session's values this module cannot reach from below (the object
// count, the drawing's path, the report file, the script flags and the header's current values) come
// through StatusReportServices, installed at start-up by app/status_report_services.cpp.
//
//     StatusReport(0);            // on the console, paged
//     ViewportResolutionSet();    // VIEWRES
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

struct PagedFile;

// Message group of the module (its texts live in data/messages/0166_status_report.txt).
constexpr int kStatusReportGroup = 166;

// Lines per console page while the report prints (not while a script runs with bit 1 of its flags).
constexpr int kStatusPageLines = 21;
// Path-resolve flags of the report file: a name to create (8) and a full name required (16).
constexpr int kStatusReportPathFlags = 24;
// The curve resolution's range (VIEWRES); InputGetIntegerInRange flags 4: an empty reply keeps the value.
constexpr int kCurveResolutionMin = 1;
constexpr int kCurveResolutionMax = 20000;
// Undo marker recorded after a changed display setting.
constexpr int kDisplaySettingUndoMarker = 128;

// Device-state results (DeviceStateRun): bit 2 the command is done, bit 1 the device needs its set-up.
constexpr int kDeviceResultDone = 4;
constexpr int kDeviceResultSetUp = 2;
// Bit 1 of the header's device mode word: the device is in its set-up mode.
constexpr std::uint16_t kDeviceModeSetUpBit = 0x2;

// ---- Session services -------------------------------------------------------------------------------------

struct StatusReportServices {
    // The script flags (bit 1: no paging).
    int (*scriptFlags)() = nullptr;
    // The database's object count.
    long (*objectCount)() = nullptr;
    // The session's path text (the current drawing's name).
    const char* (*sessionPath)() = nullptr;
    // The report file's name (a setting; null or empty: no report file, STATUS to a file ends).
    const char* (*reportFileName)() = nullptr;
    // The registered report callback: called with the report stream before the memory lines.
    void (*reportCallback)(PagedFile* stream) = nullptr;
    // Header values: the insertion base, the thickness, the on-off modes not kept by the viewport (ortho,
    // fill, quick text; 0 off), the object-snap mode word.
    Point3 (*insertionBase)() = nullptr;
    double (*thickness)() = nullptr;
    int (*orthoMode)() = nullptr;
    int (*fillMode)() = nullptr;
    int (*quickTextMode)() = nullptr;
    int (*objectSnapMode)() = nullptr;
    // Refreshes the status bar's items (StatusCallbackItemUpdate).
    int (*statusUpdate)() = nullptr;
    // Prompts are echoed (a script may switch them off).
    int (*promptsEchoed)() = nullptr;
};
// Installs the services (null members take their least forms) and returns the previous set.
StatusReportServices StatusReportServicesSet(const StatusReportServices& services);

// ---- Commands ---------------------------------------------------------------------------------------------

// STATUS: the report on the console (toFile 0) or into the report file (toFile 1). 0, or -1 when the
// report file cannot be opened.
int StatusReport(int toFile);
// Writes the report's lines to stream (the console or a file); toFile adds the file-only lines.
void StatusReportWrite(PagedFile* stream, int toFile, const char* fileName);
// VPOPTIONS: the current viewport's three-state isometric plane (0 left, 1 top, 2 right).
int ViewportModeCycle();
// VIEWRES: fast zoom (yes/no) and the curve resolution of the current viewport.
int ViewportResolutionSet();
// The three display values (isometric plane, fast zoom, curve resolution) of the drawing's view settings
// into the current viewport, when there is one: a drawing made current brings the values it was saved with.
void DisplaySettingsToViewport();
// DEVICEMODE and its direct entry.
int DeviceModeCommand();
int DeviceModeRun(int mode);

// The extents of a space's entities (paper 1: paper space) for when the bounds service keeps none: the box
// of every entity of the space's block that gives one → false when there is none.
bool SpaceEntityExtents(int paper, Point3* lo, Point3* hi);

// ---- Device state (the module's own device model) ---------------------------------------------------------

// The header's device mode word (bit 1: set-up mode) and the device value (0 off, 1..5 the mode).
std::uint16_t& DeviceModeWord();
std::int16_t& DeviceModeValue();
// The calibration tables of the device (both present: the device can leave set-up mode).
int& DeviceTablesPresent();
// Runs the device in mode (0 off): kDeviceResultSetUp while a mode needs tables that are missing.
int DeviceStateRun(int mode);

}  // namespace drafter
