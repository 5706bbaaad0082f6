// The drawing-aids, linetype and text-style dialogs (settings_dialogs.h).
#include "commands/view/settings_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "commands/dialogs/dialog_model.h"
#include "commands/common/entity_prep.h"
#include "commands/view/ucs_commands.h"
#include "display/display_list.h"
#include "display/grid.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "editing/editing_hooks.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// Every callback may be null and is tested before use, so the dialogs work without services: the
// linetype index then starts at 0, the scale at 1.0, and the style list is empty.
SettingsDialogServices g_services{};
// Shared by DrawingAidsDialog and RecordOnce. It is cleared at the start of each run, which also
// re-arms the once-only undo record.
DrawingAidsOutcome g_outcome;

// Degrees per radian. Angles are stored in radians and shown in degrees, so they are multiplied
// for display and divided when read.
constexpr double kDegrees = 57.29577951308232;
// Where the drawing's view settings keep the grid spacing, the snap base and the snap spacing among their
// points (as the viewport record files them).
constexpr int kViewPointGridSpacing = 2;
constexpr int kViewPointSnapBase = 3;
constexpr int kViewPointSnapSpacing = 4;

void DrawingAidsDefinition() {
    // The definition is registered once and found by name afterwards, so later runs do not add it
    // again.
    if (DialogDefinitionFind(kDrawingAidsDialogName)) return;
    DialogDefinition d;
    d.name = kDrawingAidsDialogName;
    DialogTileAdd(&d, "snap_on", kDialogTileToggle, "Snap");
    DialogTileAdd(&d, "snap_x", kDialogTileEdit, "Snap X spacing");
    DialogTileAdd(&d, "snap_y", kDialogTileEdit, "Snap Y spacing");
    DialogTileAdd(&d, "snap_angle", kDialogTileEdit, "Snap angle (degrees)");
    DialogTileAdd(&d, "snap_base_x", kDialogTileEdit, "Snap base X");
    DialogTileAdd(&d, "snap_base_y", kDialogTileEdit, "Snap base Y");
    DialogTileAdd(&d, "grid_on", kDialogTileToggle, "Grid");
    DialogTileAdd(&d, "grid_x", kDialogTileEdit, "Grid X spacing");
    DialogTileAdd(&d, "grid_y", kDialogTileEdit, "Grid Y spacing");
    DialogTileAdd(&d, "iso_on", kDialogTileToggle, "Isometric snap and grid");
    DialogTileAdd(&d, "iso_plane", kDialogTileList, "Isometric plane");
    // The position in this list is the stored plane number: Left 0, Top 1, Right 2. The range test
    // in DrawingAidsDialog relies on these three entries.
    d.tiles.back().list = {"Left", "Top", "Right"};
    // The toggle keys come from the same table that fills and reads them in DrawingAidsDialog, so
    // a setting added to the table appears in all three places.
    for (const DrawingAidsHeaderSetting& h : kDrawingAidsHeaderSettings) DialogTileAdd(&d, h.key, kDialogTileToggle, h.label);
    DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, "OK");
    DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
    DialogDefinitionAdd(d);
}

void SetNumber(Dialog* dialog, const char* key, double value) {
    char text[kDialogValueSize];
    // Ten significant digits can lose the end of a stored value: 0.333333333333 is shown as
    // 0.3333333333. For that reason the drawing-aids values read back are compared with a
    // tolerance and replaced only when they differ by more than that rounding.
    std::snprintf(text, sizeof text, "%.10g", value);
    TileSetValue(dialog, key, text);
}
double GetNumber(Dialog* dialog, const char* key, double otherwise) {
    char text[kDialogValueSize];
    // An empty field must be caught here, because strtod would stop at its terminator with 0 and
    // the field would pass as a valid zero.
    if (!TileGetValue(dialog, key, text, sizeof text) || !text[0]) return otherwise;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text has to be a finite number. "2.5" is taken, while "2.5x" and "inf" give the
    // fallback, so a mistyped field leaves its setting unchanged.
    return end && *end == '\0' && std::isfinite(value) ? value : otherwise;
}
int GetFlag(Dialog* dialog, const char* key, int otherwise) {
    char text[kDialogValueSize];
    if (!TileGetValue(dialog, key, text, sizeof text) || !text[0]) return otherwise;
    // The answer is reduced to 0 or 1, which lets it be compared directly with the flags from
    // AidsRead.
    return std::atoi(text) != 0 ? 1 : 0;
}

bool Differ(double a, double b) {
    return std::fabs(a - b) >= kDrawingAidsTolerance;
}

// The drawing-aids values the dialog edits.
struct AidsValues {
    int snapOn, gridOn, iso, plane;
    double angle, baseX, baseY, snapX, snapY, gridX, gridY;
};

// The current viewport's values, or the drawing's view settings without one.
AidsValues AidsRead() {
    // Stored flags are reduced to 0 or 1 so that a stored value other than 1 is not mistaken for a
    // change. The initialisers are positional and must follow the field order of AidsValues.
    if (const Viewport* v = CurrentViewport)
        return AidsValues{v->snapOn != 0 ? 1 : 0, v->gridOn != 0 ? 1 : 0, v->snapStyle != 0 ? 1 : 0, v->isoPlane,
                          v->snapAngle, v->snapBaseX, v->snapBaseY, v->snapSpacingX, v->snapSpacingY,
                          v->gridSpacingX, v->gridSpacingY};
    const LegacyViewSettings* g = LegacyViewSettingsGet();
    return AidsValues{g->snap != 0 ? 1 : 0, g->grid != 0 ? 1 : 0, g->snapStyle != 0 ? 1 : 0, g->isometricPair,
                      g->snapAngle, g->points[kViewPointSnapBase].x, g->points[kViewPointSnapBase].y,
                      g->points[kViewPointSnapSpacing].x, g->points[kViewPointSnapSpacing].y,
                      g->points[kViewPointGridSpacing].x, g->points[kViewPointGridSpacing].y};
}

// Writes the values into the current viewport (when there is one) and into the drawing's view settings.
void AidsWrite(const AidsValues& a) {
    if (Viewport* v = CurrentViewport) {
        v->snapOn = static_cast<std::int16_t>(a.snapOn);
        v->gridOn = static_cast<std::int16_t>(a.gridOn);
        v->snapStyle = static_cast<std::int16_t>(a.iso);
        v->isoPlane = static_cast<std::int16_t>(a.plane);
        v->snapAngle = a.angle;
        v->snapBaseX = a.baseX, v->snapBaseY = a.baseY;
        v->snapSpacingX = a.snapX, v->snapSpacingY = a.snapY;
        v->gridSpacingX = a.gridX, v->gridSpacingY = a.gridY;
    }
    // The drawing's settings are written even when a viewport exists, so the two places hold the
    // same values afterwards.
    LegacyViewSettings* g = LegacyViewSettingsGet();
    g->snap = a.snapOn;
    g->grid = a.gridOn;
    g->snapStyle = a.iso;
    g->isometricPair = a.plane;
    g->snapAngle = a.angle;
    g->points[kViewPointSnapBase] = Point2(a.baseX, a.baseY);
    g->points[kViewPointSnapSpacing] = Point2(a.snapX, a.snapY);
    g->points[kViewPointGridSpacing] = Point2(a.gridX, a.gridY);
}

// Records the viewport (when there is one) and the drawing's view settings once, before the first change.
void RecordOnce() {
    // Must run before AidsWrite, since it records the values as they are at that moment. The flag
    // in the outcome makes a second call in the same run do nothing.
    if (g_outcome.recorded) return;
    if (CurrentViewport) UndoRecordViewport(0);
    LegacyViewSettings* g = LegacyViewSettingsGet();
    std::uint16_t region = 0, offset = 0;
    // The log refers to memory through an encoded region and offset. When the structure cannot be
    // encoded yet, it is registered first so that the change can be recorded.
    if (!UndoAddressEncode(g, sizeof *g, &region, &offset)) UndoRegionRegister(g, sizeof *g);
    UndoRecordChange(0, g, static_cast<int>(sizeof *g), 1, "DrawingAidsDialog");
    g_outcome.recorded = 1;
}

// A header setting of the dialog: the drawing's flag, the session's pick marker without a drawing, or null.
std::int32_t* HeaderSetting(int position) {
    // The pointer leads straight into the drawing's values, so a write through it changes the
    // drawing. A null answer makes the dialog disable the toggle and pass over it when reading.
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) return &copy->values[position];
    return position == kHeaderPosPickMarkers ? &PickMarkerSetting() : nullptr;
}

// Sets a header setting, its old value recorded for undo.
void HeaderSettingSet(std::int32_t* value, int on) {
    // Without a drawing copy the value is the session's marker, and it is set with no undo record.
    // With one, the whole array is registered and not just this value, so the other settings in it
    // are covered too.
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) {
        std::uint16_t region = 0, offset = 0;
        if (!UndoAddressEncode(value, sizeof *value, &region, &offset))
            UndoRegionRegister(copy->values, sizeof copy->values);
        UndoRecordChange(0, value, static_cast<int>(sizeof *value), 1, "DrawingAidsDialog");
    }
    *value = on;
}

void ButtonEnds(Dialog* dialog, const char* key) {
    // The callback receives the keys of other tiles as well; those match neither comparison and
    // leave the dialog open.
    if (std::strcmp(key, kDialogAcceptKey) == 0) DialogEnd(dialog, kDialogStatusAccept);
    else if (std::strcmp(key, kDialogCancelKey) == 0) DialogEnd(dialog, kDialogStatusCancel);
}

}  // namespace

double SnapAngleFold(double angle) {
    // Subtracting a period from infinity gives infinity again, so the loops below would not end.
    // Any value that is not finite becomes the low end of the range.
    if (!std::isfinite(angle)) return kSnapAngleLow;
    while (angle >= kSnapAngleHigh) angle -= kSnapAnglePeriod;
    while (angle < kSnapAngleLow) angle += kSnapAnglePeriod;
    return angle;
}

int SnapAnglesAgree(double a, double b) {
    // Two angles that lie on either side of the range's end fold to values nearly one period
    // apart. The second test accepts them: a difference of the period less a tiny amount is as
    // close as a tiny difference.
    const double d = std::fabs(SnapAngleFold(a) - SnapAngleFold(b));
    return d < kDrawingAidsTolerance || kSnapAnglePeriod - d < kDrawingAidsTolerance ? 1 : 0;
}

// Rebuilds standard x and y axes for the frame's own z direction and measures the current x axis
// against them. An x axis equal to the rebuilt one gives 0, one along the rebuilt y axis gives
// about 1.5708. The result is in radians, from minus pi to pi.
double UcsRotationCurrent() {
    const UcsFrame frame = UcsCurrentFrame();
    UcsFrame base = frame;
    UcsAxesFromZ(&base, Vector3Cross(frame.xAxis, frame.yAxis));
    return std::atan2(Vector3Dot(frame.xAxis, base.yAxis), Vector3Dot(frame.xAxis, base.xAxis));
}

const DrawingAidsOutcome& DrawingAidsLastOutcome() {
    return g_outcome;
}

void DrawingAidsDialog() {
    g_outcome = DrawingAidsOutcome{};
    DrawingAidsDefinition();
    Dialog* dialog = DialogStart(kDrawingAidsDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
    if (!dialog) return;
    // Kept unchanged for the whole run: the tiles are filled from it, unreadable fields fall back
    // to it, and each edit is detected by comparison with it.
    const AidsValues old = AidsRead();
    // The isometric spacing is shown as the stored spacing divided by the factor.
    const double shownY = old.iso ? old.snapY / kIsometricFactor : old.snapY;
    TileSetValue(dialog, "snap_on", old.snapOn ? "1" : "0");
    SetNumber(dialog, "snap_x", old.snapX);
    SetNumber(dialog, "snap_y", shownY);
    SetNumber(dialog, "snap_angle", old.angle * kDegrees);
    SetNumber(dialog, "snap_base_x", old.baseX);
    SetNumber(dialog, "snap_base_y", old.baseY);
    TileSetValue(dialog, "grid_on", old.gridOn ? "1" : "0");
    SetNumber(dialog, "grid_x", old.gridX);
    SetNumber(dialog, "grid_y", old.gridY);
    TileSetValue(dialog, "iso_on", old.iso ? "1" : "0");
    SetNumber(dialog, "iso_plane", old.plane);
    for (const DrawingAidsHeaderSetting& h : kDrawingAidsHeaderSettings) {
        const std::int32_t* value = HeaderSetting(h.position);
        TileSetValue(dialog, h.key, value && *value ? "1" : "0");
        if (!value) TileSetMode(dialog, h.key, kDialogTileDisabled);
    }
    const int status = DialogRun(dialog);
    // Nothing has been written up to this point, so leaving here needs no rollback, and the
    // outcome still says that the dialog did not run.
    if (status != kDialogStatusAccept) {
        DialogRelease(dialog);
        return;
    }
    g_outcome.ran = 1;
    AidsValues now = old;
    bool spacingChanged = false, isoChanged = false, otherChanged = false;
    // Snap spacing (absolute values).
    const double snapX = std::fabs(GetNumber(dialog, "snap_x", old.snapX));
    // The fallback is the shown value and not the stored one, because the next line multiplies by
    // the factor in isometric mode. An untouched or unreadable field thus comes back to the stored
    // spacing.
    double snapY = std::fabs(GetNumber(dialog, "snap_y", shownY));
    if (old.iso) snapY *= kIsometricFactor;
    if (Differ(snapX, old.snapX) || Differ(snapY, old.snapY)) {
        now.snapX = snapX;
        now.snapY = snapY;
        spacingChanged = true;
    }
    // Snap on only with both spacings positive.
    const int snapOn = GetFlag(dialog, "snap_on", old.snapOn);
    // Switching off is accepted in any case. Switching on looks at the new spacings in now, so
    // entering 1 for both over old zeros and ticking Snap works in one go.
    if (snapOn != old.snapOn && (!snapOn || (now.snapX > 0.0 && now.snapY > 0.0))) {
        now.snapOn = snapOn;
        otherChanged = true;
    }
    // Base and angle; the angle folded into its range, the coordinate system turning with it when its
    // rotation agreed with the old angle.
    const double baseX = GetNumber(dialog, "snap_base_x", old.baseX);
    const double baseY = GetNumber(dialog, "snap_base_y", old.baseY);
    const double angleShown = GetNumber(dialog, "snap_angle", old.angle * kDegrees);
    // An untouched field keeps the exact stored angle, without the rounding of the text or a fold.
    // Only an edited one is converted to radians and folded.
    const double angle = Differ(angleShown, old.angle * kDegrees) ? SnapAngleFold(angleShown / kDegrees) : old.angle;
    if (Differ(baseX, old.baseX) || Differ(baseY, old.baseY) || Differ(angle, old.angle)) {
        now.baseX = baseX;
        now.baseY = baseY;
        now.angle = angle;
        otherChanged = true;
        // The coordinate system turns by the difference, not to the new angle. With both at 0.5
        // and a new angle of 0.75 it turns by 0.25; if its rotation was something else, it stays
        // as it is.
        if (Differ(angle, old.angle) && SnapAnglesAgree(UcsRotationCurrent(), old.angle)) {
            UcsFrame frame = UcsCurrentFrame();
            UcsRotateAbout(&frame, 2, angle - old.angle);
            UcsMakeCurrent(frame, -1, 0);
            g_outcome.ucsFollowed = 1;
        }
    }
    // Grid spacing (absolute values); a changed grid starts from the default origin.
    const double gridX = std::fabs(GetNumber(dialog, "grid_x", old.gridX));
    const double gridY = std::fabs(GetNumber(dialog, "grid_y", old.gridY));
    const bool gridChanged = Differ(gridX, old.gridX) || Differ(gridY, old.gridY);
    if (gridChanged) {
        now.gridX = gridX;
        now.gridY = gridY;
        otherChanged = true;
    }
    const int gridOn = GetFlag(dialog, "grid_on", old.gridOn);
    if (gridOn != old.gridOn) {
        now.gridOn = gridOn;
        otherChanged = true;
    }
    // Isometric mode: both spacings converted, x following from y by the ratio.
    const int isoOn = GetFlag(dialog, "iso_on", old.iso);
    const int plane = static_cast<int>(GetNumber(dialog, "iso_plane", old.plane));
    // The conversion starts from the spacing just read, which was scaled by the old mode.
    // Switching on sets y to y times the factor and x to the new y times the ratio; switching off
    // divides y by the factor and copies it to x. An x entered in the same run is replaced in both
    // cases.
    if (isoOn != old.iso) {
        if (isoOn) {
            now.snapY *= kIsometricFactor;
            now.snapX = now.snapY * kIsometricRatio;
        } else {
            now.snapY /= kIsometricFactor;
            now.snapX = now.snapY;
        }
        now.iso = isoOn;
        isoChanged = true;
    }
    // Values outside the three planes are ignored, and the old plane stays.
    if (plane >= 0 && plane <= 2 && plane != old.plane) {
        now.plane = plane;
        otherChanged = true;
    }
    if (spacingChanged || isoChanged || otherChanged) {
        RecordOnce();
        AidsWrite(now);
        // This mark exists only on the viewport and is not among the values AidsWrite stores, so
        // it is set separately.
        if (gridChanged && CurrentViewport) CurrentViewport->gridState = kGridOriginDefault;
    }
    // The header settings.
    for (const DrawingAidsHeaderSetting& h : kDrawingAidsHeaderSettings) {
        std::int32_t* value = HeaderSetting(h.position);
        if (!value) continue;
        const int on = GetFlag(dialog, h.key, *value ? 1 : 0);
        // Both sides are compared as 0 or 1, so a stored 2 whose toggle stays ticked is not
        // rewritten as 1.
        if (on == (*value ? 1 : 0)) continue;
        HeaderSettingSet(value, on);
        ++g_outcome.headerChanged;
    }
    // The release has to wait until the header toggles have been read, since they are fetched from
    // the dialog.
    DialogRelease(dialog);
    // A new spacing or isometric mode regenerates, and that also covers other changes made in the
    // same run. Other changes alone need just a redraw. Changed header settings alone take neither
    // branch and set no undo marker.
    if (spacingChanged || isoChanged) {
        UndoRecordMark(kDrawingAidsUndoMarker);
        if (CurrentViewport) RegenCurrentViewport();
        g_outcome.regenerated = 1;
    } else if (otherChanged) {
        UndoRecordMark(kDrawingAidsUndoMarker);
        // Grid and snap are shown again.
        if (CurrentViewport) {
            RedrawAllViewports();
            IgnoreResult(GridDraw());
        }
        g_outcome.redrawn = 1;
    }
    // The status line shows the modes.
    StatusLayerItemUpdate();
}

// ---- Linetype and text style ----------------------------------------------------------------------------------

SettingsDialogServices SettingsDialogServicesSet(const SettingsDialogServices& services) {
    // The earlier services are returned so that a caller can install its own for a while and put
    // the old ones back.
    const SettingsDialogServices old = g_services;
    g_services = services;
    return old;
}

// The caller's index and scale are changed only on OK, and a scale that is not positive is
// dropped. The result is 0 when the dialog could not start; otherwise it combines the ran flag
// with the status in the low 16 bits, which tells a cancel from a failed start.
int LinetypeDialog(int* index, double* scale, int /*flag*/) {
    if (DialogDefinitionFind(kLinetypeDialogName) == nullptr) {
        DialogDefinition d;
        d.name = kLinetypeDialogName;
        DialogTileAdd(&d, "linetype", kDialogTileList, "Linetype");
        DialogTileAdd(&d, "scale", kDialogTileEdit, "Linetype scale");
        DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, "OK");
        DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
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
        if (s > 0.0) *scale = s;
    }
    DialogRelease(dialog);
    return kLinetypeDialogRan | (status & 0xFFFF);
}

void LinetypeDialogCommand() {
    int index = g_services.linetypeCurrent ? g_services.linetypeCurrent() : 0;
    double scale = g_services.linetypeScale ? g_services.linetypeScale() : 1.0;
    const int oldIndex = index;
    const double oldScale = scale;
    const int result = LinetypeDialog(&index, &scale, 0);
    if (!(result & kLinetypeDialogRan) || (result & 0xFFFF) != kDialogStatusAccept) return;
    // Only values that changed are passed on. The linetype is set before the scale, because a new
    // scale regenerates all viewports right away.
    if (index != oldIndex && g_services.linetypeSet) g_services.linetypeSet(index);
    if (scale != oldScale && g_services.linetypeScaleSet) {
        g_services.linetypeScaleSet(scale);
        ViewportsRegenAll();
    }
}

const char* LinetypeNameOrNotice(const char* name) {
    // Without a check service the answer is 0 and the name itself is returned. Answers of 2 and up
    // select a notice, capped at the last one, so a larger answer cannot run past the notices.
    const int n = g_services.linetypeCheck ? g_services.linetypeCheck(name) : 0;
    // The check answers 2 (too many dashes) or 3 (not loaded); a larger answer takes the last notice.
    if (n >= 2) return MsgTextOr(0, std::min(n, kLinetypeNoticeLast) + kLinetypeNoticeBase, "(this linetype cannot be shown)");
    return name;
}

int TextStyleChooseDialog(char* buffer, int size) {
    if (DialogDefinitionFind(kTextStyleDialogName) == nullptr) {
        DialogDefinition d;
        d.name = kTextStyleDialogName;
        DialogTileAdd(&d, "style", kDialogTileList, "Text style");
        DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, "OK");
        DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kTextStyleDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
    if (!dialog) return 0;
    const std::vector<std::string> names =
        g_services.textStyleNames ? g_services.textStyleNames() : std::vector<std::string>{};
    TileSetList(dialog, "style", names);
    int preselected = 0;
    // The comparison ignores case. If the buffer names no listed style, or is null, the first
    // entry is selected.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (buffer && strcasecmp(names[i].c_str(), buffer) == 0) preselected = static_cast<int>(i);
    SetNumber(dialog, "style", preselected);
    const int status = DialogRun(dialog);
    if (status == kDialogStatusAccept && buffer && size > 0) {
        const int chosen = static_cast<int>(GetNumber(dialog, "style", preselected));
        // The range test also covers an empty list, where no index is valid and the buffer keeps
        // its text. The copy is cut to size and stays terminated.
        if (chosen >= 0 && chosen < static_cast<int>(names.size()))
            std::snprintf(buffer, static_cast<std::size_t>(size), "%s", names[chosen].c_str());
    }
    DialogRelease(dialog);
    return status;
}

}  // namespace drafter
