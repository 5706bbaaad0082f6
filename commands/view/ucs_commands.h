// The user coordinate system commands: UCS sets the UCS of the current space by origin, z axis, three
// points, an entity, the view, a rotation about an axis, the previous one (ten kept), or a named one of the
// UCS table (save, restore, delete with wildcards, list); UCSDIALOG is its dialog entry; PLAN shows the plan
// view of the current, a named or the world system; UCSICON switches the viewport marker.
//
// The frame and the name index of each space are the legacy header copy's (LegacySpaceSettings of
// editing/settings_copy.h), so they are saved with the drawing; the display reads them through the UCS
// record service that UcsCommandsInstall installs. Each change records the frame for undo as one value
// record of kind kUcsFrameUndoKind, whose replay reruns the UCS transforms and the viewports' plane values.
// The previous-UCS history lives in the settings record of the space (input/input_services.h).
//
//     UcsFrame frame;
//     if (UcsFromEntity(&frame, 0, 1, pick, 0) == 0) UcsSetQuiet(frame, -1);   // work in its frame
//     ... UcsSetQuiet(saved, savedIndex);
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "input/input_services.h"

namespace drafter {

// ---- Constants -------------------------------------------------------------------------------------------

constexpr int kUcsGroup = 70;
// The undo record kind of a whole frame: its replay reruns the UCS transforms (the log is private to the
// process: the number may move with the log's codes).
constexpr int kUcsFrameUndoKind = 256;
// A line direction whose x and y in the entity's plane both fall below this is taken as parallel to the
// normal.
constexpr double kUcsLineTolerance = 1e-10;
// Confirmation level at and above which saving over a name asks nothing.
constexpr int kUcsConfirmLevelQuiet = 4;
// The viewport's "follows the UCS" view-mode bit.
constexpr std::int16_t kViewModeFollowUcs = 0x8;
// Bits of a viewport's marker setting: the UCS marker shown, and shown at the UCS origin.
constexpr std::int16_t kUcsMarkerOn = 0x1;
constexpr std::int16_t kUcsMarkerAtOrigin = 0x2;

// UCS option numbers of the keyword list (70, 2).
enum UcsOption : int {
    kUcsOptOrigin = 1,
    kUcsOptZAxis = 2,
    kUcsOpt3Point = 3,
    kUcsOptEntity = 4,
    kUcsOptView = 5,
    kUcsOptX = 6,
    kUcsOptY = 7,
    kUcsOptZ = 8,
    kUcsOptPrevious = 9,
    kUcsOptRestore = 10,
    kUcsOptSave = 11,
    kUcsOptDelete = 12,
    kUcsOptList = 13,
    kUcsOptWorld = 14,
    kUcsOptObject = 15,
};

// ---- The frame and the space ------------------------------------------------------------------------------

// Forgets the display's frames of both spaces: the next look takes them from the drawing's settings. Run
// when a drawing goes, so that the next drawing does not inherit its coordinate systems.
void UcsDisplayForget();

// The frame of the current space and its name index (-1 unnamed).
UcsFrame UcsCurrentFrame();
std::int16_t UcsCurrentNameIndex();
// The world frame.
UcsFrame UcsWorldFrame();
// The settings record of the current space (model or paper layout), refreshed from the space.
SpaceSettingsRecord* SelectSpaceSettings();
// The configuration's confirmation level (below kUcsConfirmLevelQuiet saving over a name asks).
int& UcsConfirmLevel();

// ---- Commands ----------------------------------------------------------------------------------------------

int UcsCommand();
int UcsByDialogCommand();
int PlanViewCommand();
int ViewportMarkerCommand();

// ---- Services -----------------------------------------------------------------------------------------------

// Makes the frame current with its name index, recorded for undo; follow: viewports that follow the UCS
// get its plan view.
void UcsMakeCurrent(const UcsFrame& frame, std::int16_t nameIndex, int follow);
void UcsHistoryPush();
void UcsHistoryBack();
// The frame of the entity in the current-entity record → 0, or -1 (unsuitable; reported through the alert
// when alert is set, else on the command line). picked: pick is the point the entity was picked at (UCS).
int UcsFromEntity(UcsFrame* frame, int alert, int picked, const Point3& pick, int allowDefault);
// Sets the current frame without undo or history.
void UcsSetQuiet(const UcsFrame& frame, std::int16_t nameIndex);

// ---- Module steps -------------------------------------------------------------------------------------------

// The frame with the x and y axes of a z direction by the arbitrary-axis rule (origin kept).
void UcsAxesFromZ(UcsFrame* frame, const Vector3& z);
// The frame turned about its own x (0), y (1) or z (2) axis by angle.
void UcsRotateAbout(UcsFrame* frame, int axis, double angle);
// The frame of an insertion point (entity plane coordinates), elevation, rotation and normal.
UcsFrame UcsFrameFromInsertion(const Point3& insertion, double elevation, double rotation, const double normal[3]);
// The plan view of a frame in the current viewport.
void UcsPlanView(const UcsFrame& frame);

// Points the display's UCS record at the paper (1) or the model (0) space's frame: the grid of the paper
// view reads the paper frame while it is drawn, then the active space's again.
void UcsRecordSelect(int paper);
// Installs the display's UCS record (the selected space's frame, the active space's until a selection) and
// its selection, and the undo replay of the frame record.
void UcsCommandsInstall();

}  // namespace drafter
