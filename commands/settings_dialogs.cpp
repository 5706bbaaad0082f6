// The drawing-aids, linetype and text-style dialogs (settings_dialogs.h).
#include "commands/settings_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "commands/dialog_model.h"
#include "commands/entity_prep.h"
#include "display/display_list.h"
#include "display/grid.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// Each callback in this record is tested for null before it is called, so the dialogs also run
// with nothing installed: the linetype command then starts from index 0 and scale 1.0.
SettingsDialogServices g_services{};
// Cleared at the start of each drawing-aids run and filled as the run goes on. Its recorded member
// also tells RecordOnce whether the viewport has already been saved.
DrawingAidsOutcome g_outcome;

// Degrees in one radian. The viewport holds the snap angle in radians and the dialog shows
// degrees, so 1.5707963 is shown as 90.
constexpr double kDegrees = 57.29577951308232;

// Tiles are appended in call order, so a caller can complete the tile it has just added through
// tiles.back().
void Add(DialogDefinition* d, const char* key, int kind, const char* label) {
    DialogTile t;
    t.key = key;
    t.kind = kind;
    t.label = label;
    d->tiles.push_back(t);
}

// Registers the dialog on first use; later calls find the name and leave at once, so the tiles are
// not added twice.
void DrawingAidsDefinition() {
    if (DialogDefinitionFind(kDrawingAidsDialogName)) return;
    DialogDefinition d;
    d.name = kDrawingAidsDialogName;
    Add(&d, "snap_on", kDialogTileToggle, "Snap");
    Add(&d, "snap_x", kDialogTileEdit, "Snap X spacing");
    Add(&d, "snap_y", kDialogTileEdit, "Snap Y spacing");
    Add(&d, "snap_angle", kDialogTileEdit, "Snap angle (degrees)");
    Add(&d, "snap_base_x", kDialogTileEdit, "Snap base X");
    Add(&d, "snap_base_y", kDialogTileEdit, "Snap base Y");
    Add(&d, "grid_on", kDialogTileToggle, "Grid");
    Add(&d, "grid_x", kDialogTileEdit, "Grid X spacing");
    Add(&d, "grid_y", kDialogTileEdit, "Grid Y spacing");
    Add(&d, "iso_on", kDialogTileToggle, "Isometric snap and grid");
    Add(&d, "iso_plane", kDialogTileList, "Isometric plane");
    // Must directly follow the iso_plane tile, because back() is the last one added. The positions
    // 0, 1 and 2 are the isoPlane values that DrawingAidsDialog writes and reads back.
    d.tiles.back().list = {"Left", "Top", "Right"};
    Add(&d, "marker", kDialogTileToggle, "Pick markers");
    Add(&d, kDialogAcceptKey, kDialogTileButton, "OK");
    Add(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
    DialogDefinitionAdd(d);
}

// Ten significant digits are written, so reading a tile back can give a slightly different number:
// one third returns as 0.3333333333. The viewport values are therefore compared through Differ and
// not with ==.
void SetNumber(Dialog* dialog, const char* key, double value) {
    char text[kDialogValueSize];
    std::snprintf(text, sizeof text, "%.10g", value);
    TileSetValue(dialog, key, text);
}
// The whole text must be a finite number, otherwise the caller's fallback is returned. "1e3" gives
// 1000, while an empty tile, "12abc" and "inf" all leave the old value in force.
double GetNumber(Dialog* dialog, const char* key, double otherwise) {
    char text[kDialogValueSize];
    if (!TileGetValue(dialog, key, text, sizeof text) || !text[0]) return otherwise;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end && *end == '\0' && std::isfinite(value) ? value : otherwise;
}
// The answer is 0 or 1 whatever number the tile holds. An empty or unreadable tile gives the
// fallback; text that does not begin with a number counts as 0.
int GetFlag(Dialog* dialog, const char* key, int otherwise) {
    char text[kDialogValueSize];
    if (!TileGetValue(dialog, key, text, sizeof text) || !text[0]) return otherwise;
    return std::atoi(text) != 0 ? 1 : 0;
}

// A difference of exactly the tolerance already counts as a change.
bool Differ(double a, double b) {
    return std::fabs(a - b) >= kDrawingAidsTolerance;
}

// Records the viewport once for undo before its first change.
void RecordOnce() {
    // Call this before writing to the viewport, so that the undo record holds the old values. The
    // groups of settings changed in one run share that single record.
    if (g_outcome.recorded) return;
    UndoRecordViewport(0);
    g_outcome.recorded = 1;
}

// Other keys fall through without effect, so using an edit, toggle or list tile does not close the
// dialog.
void ButtonEnds(Dialog* dialog, const char* key) {
    if (std::strcmp(key, kDialogAcceptKey) == 0) DialogEnd(dialog, kDialogStatusAccept);
    else if (std::strcmp(key, kDialogCancelKey) == 0) DialogEnd(dialog, kDialogStatusCancel);
}

}  // namespace

// Brings the angle into the range from kSnapAngleLow up to, but not including, kSnapAngleHigh by
// whole periods. Infinity has to be caught first, since subtracting a period from it changes
// nothing and the loop would not end.
double SnapAngleFold(double angle) {
    if (!std::isfinite(angle)) return kSnapAngleLow;
    while (angle >= kSnapAngleHigh) angle -= kSnapAnglePeriod;
    while (angle < kSnapAngleLow) angle += kSnapAnglePeriod;
    return angle;
}

// The reference is to the live record, so its contents change when the dialog is next run.
const DrawingAidsOutcome& DrawingAidsLastOutcome() {
    return g_outcome;
}

// Shows the current viewport's settings, then after OK compares each group with the stored values
// and writes just the groups that differ. The flags gathered on the way choose one regeneration or
// one redraw at the end. Cancel leaves the viewport untouched.
void DrawingAidsDialog() {
    // Comes before the early returns, so a missing viewport or a cancelled dialog does not leave
    // the previous run's outcome standing.
    g_outcome = DrawingAidsOutcome{};
    Viewport* v = CurrentViewport;
    if (!v) {
        // The console session has no viewport whose snap and grid the dialog could show.
        MessagePrint(MsgTextOr(kSettingsDialogGroup, kMsgDrawingAidsNoViewport,
                               "The drawing aids belong to a viewport, and none is shown.\n"));
        return;
    }
    DrawingAidsDefinition();
    Dialog* dialog = DialogStart(kDrawingAidsDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
    if (!dialog) return;
    // The mode as it was when the dialog opened. The later steps need this old value, both to
    // convert the typed Y spacing and to see whether the mode was switched.
    const bool iso = v->snapStyle != 0;
    // The isometric spacing is shown as the stored spacing divided by the factor.
    const double shownY = iso ? v->snapSpacingY / kIsometricFactor : v->snapSpacingY;
    TileSetValue(dialog, "snap_on", v->snapOn ? "1" : "0");
    SetNumber(dialog, "snap_x", v->snapSpacingX);
    SetNumber(dialog, "snap_y", shownY);
    SetNumber(dialog, "snap_angle", v->snapAngle * kDegrees);
    SetNumber(dialog, "snap_base_x", v->snapBaseX);
    SetNumber(dialog, "snap_base_y", v->snapBaseY);
    TileSetValue(dialog, "grid_on", v->gridOn ? "1" : "0");
    SetNumber(dialog, "grid_x", v->gridSpacingX);
    SetNumber(dialog, "grid_y", v->gridSpacingY);
    TileSetValue(dialog, "iso_on", iso ? "1" : "0");
    SetNumber(dialog, "iso_plane", v->isoPlane);
    TileSetValue(dialog, "marker", PickMarkerSetting() ? "1" : "0");
    const int status = DialogRun(dialog);
    if (status != kDialogStatusAccept) {
        DialogRelease(dialog);
        return;
    }
    g_outcome.ran = 1;
    bool spacingChanged = false, isoChanged = false, otherChanged = false;
    // Snap spacing (absolute values).
    double snapX = std::fabs(GetNumber(dialog, "snap_x", v->snapSpacingX));
    // The fallback is the shown spacing, not the stored one, because the next step multiplies by
    // the factor again. With the stored value as fallback, an unreadable tile would have the
    // factor applied twice.
    double snapY = std::fabs(GetNumber(dialog, "snap_y", shownY));
    if (iso) snapY *= kIsometricFactor;
    // The tolerance also absorbs the small error left by dividing and multiplying by the factor,
    // so an untouched dialog does not count as a change.
    if (Differ(snapX, v->snapSpacingX) || Differ(snapY, v->snapSpacingY)) {
        RecordOnce();
        v->snapSpacingX = snapX;
        v->snapSpacingY = snapY;
        spacingChanged = true;
    }
    // Snap on only with both spacings positive.
    const int snapOn = GetFlag(dialog, "snap_on", v->snapOn);
    // Tests the spacings already stored above, so this step must stay after them: with spacings of
    // 0, typing 5 and 5 and ticking snap works in one run. Switching snap off needs no spacing.
    if (snapOn != v->snapOn && (!snapOn || (v->snapSpacingX > 0.0 && v->snapSpacingY > 0.0))) {
        RecordOnce();
        v->snapOn = static_cast<std::int16_t>(snapOn);
        otherChanged = true;
    }
    // Base and angle; the angle folded into its range.
    const double baseX = GetNumber(dialog, "snap_base_x", v->snapBaseX);
    const double baseY = GetNumber(dialog, "snap_base_y", v->snapBaseY);
    const double angleShown = GetNumber(dialog, "snap_angle", v->snapAngle * kDegrees);
    // An untouched angle keeps its stored radians exactly, without the rounding of the degree
    // text. A typed 450 becomes about 7.854 radians and is then folded.
    const double angle = Differ(angleShown, v->snapAngle * kDegrees) ? SnapAngleFold(angleShown / kDegrees)
                                                                      : v->snapAngle;
    if (Differ(baseX, v->snapBaseX) || Differ(baseY, v->snapBaseY) || Differ(angle, v->snapAngle)) {
        RecordOnce();
        v->snapBaseX = baseX;
        v->snapBaseY = baseY;
        v->snapAngle = angle;
        otherChanged = true;
    }
    // Grid spacing (absolute values); a changed grid starts from the default origin.
    const double gridX = std::fabs(GetNumber(dialog, "grid_x", v->gridSpacingX));
    const double gridY = std::fabs(GetNumber(dialog, "grid_y", v->gridSpacingY));
    if (Differ(gridX, v->gridSpacingX) || Differ(gridY, v->gridSpacingY)) {
        RecordOnce();
        v->gridSpacingX = gridX;
        v->gridSpacingY = gridY;
        v->gridState = kGridOriginDefault;
        otherChanged = true;
    }
    const int gridOn = GetFlag(dialog, "grid_on", v->gridOn);
    if (gridOn != v->gridOn) {
        RecordOnce();
        v->gridOn = static_cast<std::int16_t>(gridOn);
        otherChanged = true;
    }
    // Isometric mode: both spacings converted, x following from y by the ratio.
    const int isoOn = GetFlag(dialog, "iso_on", iso ? 1 : 0);
    const int plane = static_cast<int>(GetNumber(dialog, "iso_plane", v->isoPlane));
    // Works on the spacings just stored, so a Y typed in the same run is converted too. Switching
    // on turns a Y of 10 into 10 times the factor and replaces X by that result times the ratio.
    if (isoOn != (iso ? 1 : 0)) {
        RecordOnce();
        if (isoOn) {
            v->snapSpacingY *= kIsometricFactor;
            v->snapSpacingX = v->snapSpacingY * kIsometricRatio;
        } else {
            // Undoes the factor and makes the spacing square: a Y shown as 10 in isometric mode is
            // stored as 10 again, and X becomes 10 as well.
            v->snapSpacingY /= kIsometricFactor;
            v->snapSpacingX = v->snapSpacingY;
        }
        v->snapStyle = static_cast<std::int16_t>(isoOn);
        isoChanged = true;
    }
    // Positions outside the three list entries are ignored. The plane is kept even while isometric
    // mode is off.
    if (plane >= 0 && plane <= 2 && plane != v->isoPlane) {
        RecordOnce();
        v->isoPlane = static_cast<std::int16_t>(plane);
        otherChanged = true;
    }
    // The header setting of the dialog: the pick markers.
    const int marker = GetFlag(dialog, "marker", PickMarkerSetting() ? 1 : 0);
    // The setting is written through the reference the call returns. It is not part of the
    // viewport, so it makes no undo record and asks for no redraw.
    if (marker != (PickMarkerSetting() ? 1 : 0)) PickMarkerSetting() = marker;
    // The last tile has been read by now; the dialog must not be released earlier.
    DialogRelease(dialog);
    // A new spacing or mode takes the regeneration and the other changes take the lighter redraw,
    // never both. Each of these flags was set beside a RecordOnce call, so the undo mark follows a
    // viewport record.
    if (spacingChanged || isoChanged) {
        UndoRecordMark(kDrawingAidsUndoMarker);
        RegenCurrentViewport();
        g_outcome.regenerated = 1;
    } else if (otherChanged) {
        UndoRecordMark(kDrawingAidsUndoMarker);
        // Grid and snap are shown again.
        RedrawAllViewports();
        IgnoreResult(GridDraw());
        g_outcome.redrawn = 1;
    }
}

// ---- Linetype and text style ----------------------------------------------------------------------------------

SettingsDialogServices SettingsDialogServicesSet(const SettingsDialogServices& services) {
    // The old record is handed back so that a caller can reinstall it later.
    const SettingsDialogServices old = g_services;
    g_services = services;
    return old;
}

// Both pointers are read and written, so neither may be null; they change only on OK. The answer
// is 0 when the dialog could not start, otherwise the ran bit joined with the status, which lets a
// caller tell a cancel from a failed start.
int LinetypeDialog(int* index, double* scale, int /*flag*/) {
    if (DialogDefinitionFind(kLinetypeDialogName) == nullptr) {
        DialogDefinition d;
        d.name = kLinetypeDialogName;
        Add(&d, "linetype", kDialogTileList, "Linetype");
        Add(&d, "scale", kDialogTileEdit, "Linetype scale");
        Add(&d, kDialogAcceptKey, kDialogTileButton, "OK");
        Add(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kLinetypeDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
    if (!dialog) return 0;
    if (g_services.linetypeNames) TileSetList(dialog, "linetype", g_services.linetypeNames());
    SetNumber(dialog, "linetype", *index);
    SetNumber(dialog, "scale", *scale);
    const int status = DialogRun(dialog);
    if (status == kDialogStatusAccept) {
        *index = static_cast<int>(GetNumber(dialog, "linetype", *index));
        const double s = GetNumber(dialog, "scale", *scale);
        // A scale of zero or less is refused and the old one stays.
        if (s > 0.0) *scale = s;
    }
    DialogRelease(dialog);
    // The mask confines the status to the low 16 bits, where LinetypeDialogCommand looks for it.
    return kLinetypeDialogRan | (status & 0xFFFF);
}

void LinetypeDialogCommand() {
    int index = g_services.linetypeCurrent ? g_services.linetypeCurrent() : 0;
    double scale = g_services.linetypeScale ? g_services.linetypeScale() : 1.0;
    const int oldIndex = index;
    const double oldScale = scale;
    const int result = LinetypeDialog(&index, &scale, 0);
    if (!(result & kLinetypeDialogRan) || (result & 0xFFFF) != kDialogStatusAccept) return;
    if (index != oldIndex && g_services.linetypeSet) g_services.linetypeSet(index);
    // Only a changed scale regenerates the viewports; a new current linetype is just passed to its
    // service.
    if (scale != oldScale && g_services.linetypeScaleSet) {
        g_services.linetypeScaleSet(scale);
        ViewportsRegenAll();
    }
}

// Answers below 2, or no installed check, give back the caller's own pointer; otherwise a notice
// text takes its place.
const char* LinetypeNameOrNotice(const char* name) {
    const int n = g_services.linetypeCheck ? g_services.linetypeCheck(name) : 0;
    // The check answers 2 (too many dashes) or 3 (not loaded); a larger answer takes the last notice.
    if (n >= 2) return MsgTextOr(0, std::min(n, kLinetypeNoticeLast) + kLinetypeNoticeBase, "(this linetype cannot be shown)");
    return name;
}

// The buffer's name preselects a style on entry and the chosen name replaces it on OK, cut to size
// if needed. A null buffer still runs the dialog but receives nothing. The answer is the dialog's
// status, or 0 when it could not start.
int TextStyleChooseDialog(char* buffer, int size) {
    if (DialogDefinitionFind(kTextStyleDialogName) == nullptr) {
        DialogDefinition d;
        d.name = kTextStyleDialogName;
        Add(&d, "style", kDialogTileList, "Text style");
        Add(&d, kDialogAcceptKey, kDialogTileButton, "OK");
        Add(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kTextStyleDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
    if (!dialog) return 0;
    // Fetched once and kept, so the position read back refers to the same list that was shown.
    const std::vector<std::string> names =
        g_services.textStyleNames ? g_services.textStyleNames() : std::vector<std::string>{};
    TileSetList(dialog, "style", names);
    // Stays 0 when no name matches. Case is ignored, and the last match wins.
    int preselected = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (buffer && strcasecmp(names[i].c_str(), buffer) == 0) preselected = static_cast<int>(i);
    SetNumber(dialog, "style", preselected);
    const int status = DialogRun(dialog);
    if (status == kDialogStatusAccept && buffer && size > 0) {
        const int chosen = static_cast<int>(GetNumber(dialog, "style", preselected));
        // With no styles the position is 0 and the size is 0, so the test fails and the buffer
        // keeps its text.
        if (chosen >= 0 && chosen < static_cast<int>(names.size()))
            std::snprintf(buffer, static_cast<std::size_t>(size), "%s", names[chosen].c_str());
    }
    DialogRelease(dialog);
    return status;
}

}  // namespace drafter
