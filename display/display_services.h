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
// the undo log of editing/ (which records nothing while undo is off), no viewport sets, no graphics screen,
// an idle command loop, input mode 0 and no switch-blocking state.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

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
};
// Installs the services (copied; null members take their least forms) and returns the previous set.
DisplayServices DisplayServicesSet(const DisplayServices& services);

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

// The input mode in which the pointer may switch viewports.
constexpr int kInputModePointer = 3;

}  // namespace drafter
