// The hatch and boundary commands' shared state, the ray directions and the internal-point prompt.
#include "commands/hatch/hatch_state.h"

#include <cmath>

#include "commands/hatch/boundary_edges.h"
#include "commands/dialogs/dialog_fields.h"
#include "foundation/message_file.h"
#include "input/point_input.h"

namespace drafter {

namespace {

// Keeps one program-wide copy of the hatch and boundary commands' state, and hands out the
// context, the sets and most settings by reference, so a write through any accessor is seen by
// every later reader. The settings outlast a command and seed a new context in HatchContextInit,
// so a change to them must come before that call to count. BoundaryPointPrompt reads and writes
// the pick point of the same context.
HatchContext g_context{};
HatchSets g_sets{};
HatchDialogState g_dialogState{};
BoundaryEdgeList* g_dialogEdges = nullptr;
std::int32_t g_associative = 1;
std::int32_t g_workingMode = 0;
std::int32_t g_islands = 1;
std::int32_t g_dialogStyle = 0;
std::int32_t g_objectKind = 0;
std::int32_t g_commandRunning = 0;

// Directions 0 to 4 as the table starts; 5 is set from an angle.
constexpr double kRayTableStart[kRayDirections][2] = {{0.0, 0.0}, {1.0, 0.0},  {-1.0, 0.0},
                                                      {0.0, 1.0}, {0.0, -1.0}, {1.0, 0.0}};
double g_rays[kRayDirections][2] = {{0.0, 0.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}, {1.0, 0.0}};

}  // namespace

HatchContext& HatchContextGet() {
    return g_context;
}

HatchSets& HatchSetsGet() {
    return g_sets;
}

std::int32_t& HatchAssociativeSetting() {
    return g_associative;
}

std::int32_t& HatchDialogWorkingMode() {
    return g_workingMode;
}

std::int32_t& HatchIslandDetection() {
    return g_islands;
}

std::int32_t& HatchObjectKind() {
    return g_objectKind;
}

std::int32_t& HatchCommandRunning() {
    return g_commandRunning;
}

// Selection, callback, mode, dialog flag and both points keep their old values, so a caller sets
// the ones it relies on.
void HatchContextInit(HatchContext* c) {
    c->word = 0;
    c->chains = nullptr;
    c->pattern = nullptr;
    c->hatch = kNullObjectId;
    c->remake = 0;
    c->word2 = 0;
    c->word3 = 0;
    c->pickCounter = 0;
    c->associative = g_associative;
    // A local state is filled just to read its mode, so the program-wide dialog state stays
    // untouched here.
    HatchDialogState fresh{};
    HatchDialogStateInit(&fresh);
    c->keepBoundaries = fresh.mode;
}

HatchDialogState& HatchDialogStateGet() {
    return g_dialogState;
}

void HatchDialogStateInit(HatchDialogState* state) {
    // The address of the holder is stored, not the list, so a list put into the holder later is
    // reached too.
    state->edges = &g_dialogEdges;
    state->directionIndex = 0;
    state->mode = g_workingMode;
}

void RayDirectionGet(int index, Point3* out) {
    if (index < 0 || index >= kRayDirections) {
        *out = Point3(0.0, 0.0, 0.0);
        return;
    }
    *out = Point3(g_rays[index][0], g_rays[index][1], 0.0);
}

void RayDirectionSetAngle(int index, double angle) {
    if (index < 0 || index >= kRayDirections) return;
    g_rays[index][0] = std::cos(angle);
    g_rays[index][1] = std::sin(angle);
}

int RayDirectionIndex() {
    return g_dialogState.directionIndex;
}

int BoundaryPointPrompt() {
    HatchContext& c = g_context;
    // Copied before reading, because a successful pick overwrites it and the marker must be
    // cleared where it was drawn.
    const Point3 old = c.pickPoint;
    const bool marker = c.pickCounter > 0;
    if (marker) DialogPointMarker(1, old);
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = MsgTextOr(kBoundaryPromptGroup, kBoundaryPromptKeywords, "Undo");
    request.prompt =
        MsgTextOr(kBoundaryPromptGroup, kBoundaryPromptItem, "Pick an internal point or [Undo]: ");
    Point3 p;
    const int result = InputGetPoint(&request, &p);
    if (marker) DialogPointMarker(0, old);
    if (result == kInputOk) {
        c.pickPoint = p;
        return 0;
    }
    // A result of 1 is the first keyword, Undo; empty input falls through to -1.
    if (result == 1) return 2;
    if (result == kInputCancel) return -2;
    return -1;
}

void HatchStateReset() {
    g_context = HatchContext{};
    g_sets = HatchSets{};
    g_dialogState = HatchDialogState{};
    // The edge list is freed through its holder; the set and chain pointers above are just
    // cleared, so their owners free them first.
    BoundaryEdgeListFree(&g_dialogEdges);
    g_associative = 1;
    g_workingMode = 0;
    g_islands = 1;
    g_dialogStyle = 0;
    g_objectKind = 0;
    g_commandRunning = 0;
    for (int i = 0; i < kRayDirections; ++i) {
        g_rays[i][0] = kRayTableStart[i][0];
        g_rays[i][1] = kRayTableStart[i][1];
    }
}

int HatchStyleGet() {
    return g_context.pattern ? g_context.pattern->style : kHatchStyleNormal;
}

void HatchStyleSet(int style) {
    // Without pattern settings the style is dropped, and HatchStyleGet goes on answering normal.
    if (g_context.pattern) g_context.pattern->style = style;
}

int HatchDialogStyleGet() {
    return g_dialogStyle;
}

void HatchDialogStyleSet(int style) {
    // Out-of-range values become normal: 3 or -1 is stored as 0.
    g_dialogStyle = style >= kHatchStyleNormal && style <= kHatchStyleIgnore ? style : kHatchStyleNormal;
}

}  // namespace drafter
