// The session's side of the interactive input (the script and command entry are command_entry.h's).
#include "app/input_session.h"

#include "database/entity/entity_impl.h"
#include "commands/common/distance_angle_text.h"
#include "app/services/file_name_prompt.h"

#include "display/draw_state.h"
#include "editing/undo_log.h"
#include "editing/current_entity.h"
#include "editing/packed_codec.h"
#include "display/viewport_chain.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// One settings record per space (model space, then the paper layout), in one undoable region so that
// commands record their fields for undo.
SpaceSettingsRecord g_spaceSettings[2]{};

}  // namespace

SpaceSettingsRecord* SpaceSettings() {
    return &g_spaceSettings[PaperSpaceActive() ? 1 : 0];
}

void SpaceSettingsReset() {
    for (SpaceSettingsRecord& record : g_spaceSettings) {
        if (record.packedLastText) PackedEntityFree(record.packedLastText);
        record = SpaceSettingsRecord{};
    }
}

// The point readers turn a typed UCS-plane vector into the current UCS through the viewport maps.
static void PointVectorUcsPlaneToUcs(const Point3* vector, Point3* out) {
    const Vector3 in{vector->x, vector->y, vector->z};
    Vector3 result{};
    VectorUcsPlaneToUcs(&in, &result);
    *out = Point3{result.x, result.y, result.z};
}

void InputSessionServicesInstall() {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(g_spaceSettings, sizeof g_spaceSettings, &region, &offset))
        UndoRegionRegister(g_spaceSettings, sizeof g_spaceSettings);
    InputSessionServices services{};
    services.scriptIsRunning = &ScriptIsRunning;
    services.scriptReadChar = &ScriptReadChar;
    services.scriptFileControl = [](int control) { IgnoreResult(ScriptFileControl(control)); };
    services.spaceSettings = &SpaceSettings;
    services.commandEntry = &CommandEntryFlags;
    services.flushTypeahead = &CommandEntryFlushTypeahead;
    services.fileNamePrompt = &FileNamePromptInput;
    InputSessionServicesSet(services);

    InputPointServices point{};
    point.vectorUcsPlaneToUcs = &PointVectorUcsPlaneToUcs;
    point.drawStatePush = &DrawStatePush;
    point.drawStatePop = &DrawStatePop;
    // Typed angles in the drawing's angular units, bearings and the "<" prefixes.
    point.parseAngleText = &ParseAngleTextHook;
    InputPointServicesSet(point);
}

}  // namespace drafter
