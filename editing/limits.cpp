/*
 * Serves the limits rectangle and limits check of each space to callers, to the geometry library
 * and to the undo log. Reads go straight to the legacy settings, and SpaceBoundsService passes the
 * same values on, together with the kept extents. LimitsCommand first has both memory blocks
 * registered as regions, because it records every change by address before writing it. It then
 * prompts in the world coordinate system until the corners form a proper rectangle or the user
 * leaves. LimitsInstall and LimitsRemove bracket the life of the service and the regions.
 */
#include "editing/limits.h"

#include <cstdint>

#include "database/tables/header_vars.h"
#include "editing/drawing_extents.h"
#include "editing/editing_hooks.h"
#include "editing/settings_copy.h"
#include "editing/table_command_messages.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"

namespace drafter {

namespace limits_detail {

// The registered regions: the two space-settings records and the legacy copy's integer values.
int g_spaceRegion = -1;
int g_valuesRegion = -1;
// The address that g_valuesRegion covers; a difference from the current copy's address tells
// LimitsRegionsEnsure to register again.
const void* g_valuesBase = nullptr;

// The command's answers of the point reads.
constexpr int kAnswerPoint = 0;
constexpr int kAnswerEmpty = -1;
constexpr int kAnswerCancel = -4;
constexpr int kKeywordOn = 1;
constexpr int kKeywordOff = 2;

// Null without a legacy copy, so callers test the result or make sure of the copy first.
std::int32_t* CheckFlag(int space) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return nullptr;
    return &copy->values[space ? kHeaderPosLimitsCheckPaper : kHeaderPosLimitsCheckModel];
}

void SpaceBoundsService(int paperSpace, SpaceBounds* out) {
    const int space = paperSpace ? 1 : 0;
    MinMaxBox box;
    // Starts from the empty box, so a space without kept extents reports an empty range instead of
    // leaving the output unset.
    ExtentsSetEmpty(&box);
    out->extentsMin = box.min;
    out->extentsMax = box.max;
    // The drawing's kept extents (recomputed first when stale).
    Point3 lo, hi;
    if (DrawingExtentsGet(space, &lo, &hi)) {
        out->extentsMin = lo;
        out->extentsMax = hi;
    }
    LimitsGet(space, &out->limitsMin, &out->limitsMax);
    out->limitsCheck = LimitsCheckGet(space);
}

// Saves the current coordinate system and makes the world system current; Restore puts it back.
struct UcsScope {
    double saved[9] = {};
    std::int16_t nameIndex = 0;
    bool switched = false;
    UcsScope() {
        const EditingDisplayHooks& display = EditingDisplayHooksGet();
        // Both hooks must be there: switching without a way back would leave the world system
        // current.
        if (display.ucsSaveSetWorld && display.ucsRestore) {
            display.ucsSaveSetWorld(saved, &nameIndex);
            switched = true;
        }
    }
    void Restore() {
        if (!switched) return;
        // Cleared before the hook runs, so the destructor does nothing after an explicit Restore.
        switched = false;
        EditingDisplayHooksGet().ucsRestore(saved, nameIndex);
    }
    ~UcsScope() { Restore(); }
    UcsScope(const UcsScope&) = delete;
    UcsScope& operator=(const UcsScope&) = delete;
};

}  // namespace limits_detail

using namespace limits_detail;

int LimitsSpace() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (copy && copy->values[kHeaderPosLayoutMode]) return 0;
    const EditingDisplayHooks& display = EditingDisplayHooksGet();
    return display.chainFirstIsPaper && display.chainFirstIsPaper() ? 1 : 0;
}

void LimitsGet(int space, Point2* lowerLeft, Point2* upperRight) {
    const LegacySpaceSettings* settings = LegacySpaceSettingsOf(space ? 1 : 0);
    *lowerLeft = settings->planePoints[0];
    *upperRight = settings->planePoints[1];
}

int LimitsCheckGet(int space) {
    const std::int32_t* flag = CheckFlag(space);
    return flag && *flag ? 1 : 0;
}

int LimitsRegionsEnsure() {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return 0;
    if (g_spaceRegion < 0) {
        // The two records are one array: both fit one region.
        LegacySpaceSettings* first = LegacySpaceSettingsOf(0);
        g_spaceRegion = UndoRegionRegister(first, 2 * sizeof(LegacySpaceSettings));
    }
    if (g_valuesBase != copy->values) {
        if (g_valuesRegion >= 0) UndoRegionUnregister(g_valuesRegion);
        g_valuesRegion = UndoRegionRegister(copy->values, sizeof copy->values);
        // The address is kept only on success; after a failed registration it stays null and the
        // next call tries again.
        g_valuesBase = g_valuesRegion >= 0 ? copy->values : nullptr;
    }
    return g_spaceRegion >= 0 && g_valuesRegion >= 0;
}

void LimitsInstall() {
    // The setter is also the way to read the table: an empty one is swapped in, one entry of the
    // old one is changed, and it is put back with the other services intact.
    ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
    view.spaceBounds = &SpaceBoundsService;
    ViewGeometryServicesSet(view);
    LimitsRegionsEnsure();
}

void LimitsRemove() {
    ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
    // Another module's service, installed later, is left in place.
    if (view.spaceBounds == &SpaceBoundsService) view.spaceBounds = nullptr;
    ViewGeometryServicesSet(view);
    if (g_spaceRegion >= 0) UndoRegionUnregister(g_spaceRegion);
    if (g_valuesRegion >= 0) UndoRegionUnregister(g_valuesRegion);
    g_spaceRegion = g_valuesRegion = -1;
    g_valuesBase = nullptr;
}

void LimitsCommand() {
    // Without a legacy copy there is no drawing whose limits could change.
    if (!LimitsRegionsEnsure()) return;
    UcsScope ucs;
    const int space = LimitsSpace();
    LegacySpaceSettings* settings = LegacySpaceSettingsOf(space);
    const char* spaceName = TableCommandText(space ? 29 : 30);
    Point2 lowerLeft = settings->planePoints[0];
    Point2 upperRight = settings->planePoints[1];
    bool lowerLeftGiven = false;
    char prompt[512];
    for (;;) {
        FormatToBufferN(prompt, sizeof prompt, TableCommandText(31), spaceName, lowerLeft.x, lowerLeft.y);
        double x = 0.0, y = 0.0, z = 0.0;
        const int answer =
            EditingGetPointXYZ(kLimitsLowerLeftFlags, prompt, TableCommandText(32), &x, &y, &z);
        if (answer == kKeywordOn || answer == kKeywordOff) {
            std::int32_t* flag = CheckFlag(space);
            // LimitsRegionsEnsure has succeeded, so the copy exists and flag is not null. The old
            // value is recorded before the write.
            UndoRecordChange(0, flag, sizeof *flag, 1, "LimitsCommand");
            *flag = answer == kKeywordOn ? 1 : 0;
            return;
        }
        if (answer == kAnswerPoint) {
            lowerLeft = Point2(x, y);
            lowerLeftGiven = true;
        } else if (answer != kAnswerEmpty) {
            return;
        }

        FormatToBufferN(prompt, sizeof prompt, TableCommandText(33), upperRight.x, upperRight.y);
        const int second = EditingGetPointXYZ(kLimitsUpperRightFlags, prompt, nullptr, &x, &y, &z);
        // Empty input at both prompts changes nothing. After a typed lower-left corner, empty
        // input here keeps the present upper-right one.
        if (second == kAnswerCancel || (second == kAnswerEmpty && !lowerLeftGiven)) return;
        if (second == kAnswerPoint) {
            upperRight = Point2(x, y);
        } else if (second != kAnswerEmpty) {
            return;
        }

        // Both sides must be longer than zero: (0,0) with (12,0) is refused, and the loop asks
        // again with the typed corners as the new defaults.
        if (lowerLeft.x < upperRight.x && upperRight.y > lowerLeft.y) {
            double* values[4] = {&settings->planePoints[0].x, &settings->planePoints[0].y,
                                 &settings->planePoints[1].x, &settings->planePoints[1].y};
            for (double* value : values) UndoRecordChange(0, value, sizeof *value, 1, "LimitsCommand");
            settings->planePoints[0] = lowerLeft;
            settings->planePoints[1] = upperRight;
            LimitsFollowUp();
            // The user's coordinate system is back before the grid is regenerated; the destructor
            // would restore it too late.
            ucs.Restore();
            const EditingDisplayHooks& display = EditingDisplayHooksGet();
            if (display.gridViewportsRegen) display.gridViewportsRegen();
            return;
        }
        EditingPrintMessage(TableCommandText(34));
    }
}

}  // namespace drafter
