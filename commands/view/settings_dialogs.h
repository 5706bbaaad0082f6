// The dialogs of three drawing settings (message group 123): the drawing aids (snap, grid, isometric
// mode), the linetype and its scale, and the choice of a text style.
//
//     DrawingAidsDialog();                        // edits the current viewport's snap and grid
//     LinetypeDialogCommand();                    // the current linetype and the global linetype scale
//     char style[64] = "STANDARD";
//     if (TextStyleChooseDialog(style) == 1) ...  // style holds the chosen name
//
// They run through the dialog model (commands/dialogs/dialog_model.h); a dialog that cannot start changes nothing
// and the command-line forms serve. The drawing's linetypes, scale and text styles are reached through
// SettingsDialogServices, installed by the program at start-up.
#pragma once

#include <string>
#include <vector>

#include "database/tables/header_vars.h"

namespace drafter {

// Messages (group 123).
constexpr int kSettingsDialogGroup = 123;

// ---- Drawing aids ---------------------------------------------------------------------------------------------
inline constexpr const char* kDrawingAidsDialogName = "drawing_aids";
// Snap and grid spacings that differ by less than this are the same.
constexpr double kDrawingAidsTolerance = 1e-10;
// Isometric mode: the stored y spacing is the shown one times the factor; x follows from y by the ratio.
constexpr double kIsometricFactor = 0.86602540378443865;  // sqrt(3) / 2
constexpr double kIsometricRatio = 1.7320508075688772;    // sqrt(3)
// The snap angle's accepted range (radians, low inclusive, high exclusive) and the period folded in.
constexpr double kSnapAngleLow = 0.0;
constexpr double kSnapAngleHigh = 6.283185307179586;
constexpr double kSnapAnglePeriod = 6.283185307179586;
// The grid origin a changed grid starts from.
constexpr double kGridOriginDefault = 0.0;
// The undo marker of a snap-spacing or isometric change.
constexpr int kDrawingAidsUndoMarker = 64;

// The header settings of the dialog, each a toggle over one header flag of the drawing (filed with it):
// the pick markers, the selection highlight, and three further: orthogonal drawing, quick text, outlines
// only. Nothing but the dialog sets the last four yet; the pick marker is PickMarkerSetting's.
struct DrawingAidsHeaderSetting {
    const char* key;  // the dialog's tile
    const char* label;
    int position;  // the header position (database/tables/header_vars.h)
};
inline constexpr DrawingAidsHeaderSetting kDrawingAidsHeaderSettings[] = {
    {"marker", "Pick markers", kHeaderPosPickMarkers},
    {"highlight", "Highlight the selection", kHeaderPosSelectionHighlight},
    {"ortho", "Orthogonal", kHeaderPosOrthogonal},
    {"quick_text", "Quick text", kHeaderPosQuickText},
    {"outlines", "Outlines only", kHeaderPosOutlinesOnly},
};

// Edits the drawing aids of the current viewport, or, when the display has none (the console), of the
// drawing's view settings, which a save writes into its active viewport record; with a viewport both are
// changed. Each change is recorded for undo.
void DrawingAidsDialog();
// What the last DrawingAidsDialog did (tests and the status line).
struct DrawingAidsOutcome {
    int ran = 0;          // the dialog started and was accepted
    int recorded = 0;     // the viewport values were recorded for undo
    int regenerated = 0;  // snap spacing or isometric mode changed: the viewport was regenerated
    int redrawn = 0;      // only base, angle or grid changed: the viewports were redrawn with the grid
    int ucsFollowed = 0;  // the coordinate system turned with the snap angle
    int headerChanged = 0;  // header settings set
};
const DrawingAidsOutcome& DrawingAidsLastOutcome();
// Brings an angle into [kSnapAngleLow, kSnapAngleHigh) by the period.
double SnapAngleFold(double angle);
// Two angles that agree once folded (within the tolerance, across the period's ends as well).
int SnapAnglesAgree(double a, double b);
// The rotation of the current coordinate system about its own z axis: the angle of its x axis from the x
// axis the arbitrary-axis rule gives its z (0 for the world system).
double UcsRotationCurrent();

// ---- Linetype and text style ----------------------------------------------------------------------------------
inline constexpr const char* kLinetypeDialogName = "linetype";
inline constexpr const char* kTextStyleDialogName = "text_style";
// The linetype check's first notice: (0, n + 51) for a check answering n of 2 or more.
constexpr int kLinetypeNoticeBase = 51;
constexpr int kLinetypeNoticeLast = 3;  // the largest check answer with a notice of its own
// LinetypeDialog's mark that the dialog ran (the high half of its result).
constexpr int kLinetypeDialogRan = 1 << 16;

struct SettingsDialogServices {
    std::vector<std::string> (*linetypeNames)();  // by index
    int (*linetypeCurrent)();
    void (*linetypeSet)(int index);              // records the old value for undo, then sets
    double (*linetypeScale)();
    void (*linetypeScaleSet)(double scale);      // records the old value for undo, then sets
    int (*linetypeCheck)(const char* name);      // 2 or more: the name needs notice n
    std::vector<std::string> (*textStyleNames)();
};
SettingsDialogServices SettingsDialogServicesSet(const SettingsDialogServices& services);

void LinetypeDialogCommand();
// → kLinetypeDialogRan | the status when the dialog ran (1 accepted: index and scale written back), else 0.
int LinetypeDialog(int* index, double* scale, int flag);
// The name itself, or common message (0, n + 51) when the linetype check gives n of 2 or more.
const char* LinetypeNameOrNotice(const char* name);
// → the dialog's status (1: the chosen style's name is in buffer, at most size - 1 characters), 0 when the
// dialog cannot start.
int TextStyleChooseDialog(char* buffer, int size = 64);

}  // namespace drafter
