// The view point and the hidden and shaded display (view_point.h).
#include "commands/view/view_point.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/common/command_utils.h"
#include "commands/view/capture_callbacks.h"
#include "commands/view/dynamic_view.h"
#include "commands/view/view_changes.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/entity/entity_container.h"
#include "display/capture/banded_raster.h"
#include "display/capture/capture.h"
#include "display/capture/raster_device.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/highlight_control.h"
#include "display/polyline_walk.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/viewport_draw.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kViewPointGroup, item, fallback);
}

int g_steps = 0;
// The regeneration-pending and capture-running words of the driver.
std::int16_t g_regenPending = 0;
std::int16_t g_captureRunning = 0;

// Without a drawing view there is nothing to change or capture: the command fails, so a script stops.
int NoViewport() {
    ConsolePrint("%s", MsgTextOr(kViewChangeMessageGroup, kViewNoViewportItem,
                                 "There is no drawing view to change here; the view is kept.\n"));
    CommandErrorFlag() = 1;
    ScriptSuspendOnBreak();
    return kInputCancel;
}

bool UcsRecordIsWorld(const double ucs[9]) {
    const double world[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        if (ucs[i] != world[i]) return false;
    return true;
}

Vector3 UcsZ(const double ucs[9]) {
    return Vector3{ucs[4] * ucs[8] - ucs[5] * ucs[7], ucs[5] * ucs[6] - ucs[3] * ucs[8],
                   ucs[3] * ucs[7] - ucs[4] * ucs[6]};
}

// The view-point input: a point, or R and two angles (in the XY plane from the X axis, up from the XY plane)
// → 0 with the point, -1 (empty) or -4 (cancel); anything else asks again.
int ViewPointInput(const Vector3& current, Point3* point) {
    char shown[96];
    std::snprintf(shown, sizeof shown, "%.4g,%.4g,%.4g", current.x, current.y, current.z);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInput3D | kInputCallerPrompt;
    r.keywords = Text(kViewPointKeywordsItem, "Rotate");
    const std::string prompt =
        std::string(Text(kViewPointPromptItem, "Rotate/<View point> ")) + "<" + shown + ">: ";
    r.prompt = prompt.c_str();
    const int got = InputGetPoint(&r, point);
    if (got == kInputOk || got == kInputEmpty || got == kInputCancel) return got;
    if (got != 1) return kInputRetry;
    double angles[2] = {0.0, 0.0};
    const char* prompts[2] = {Text(kViewPointAngleXyItem, "Angle in the XY plane from the X axis: "),
                              Text(kViewPointAngleUpItem, "Angle from the XY plane: ")};
    for (int i = 0; i < 2; ++i) {
        InputRequest a{};
        a.flags = kInputCallerPrompt;
        a.prompt = prompts[i];
        const int answer = InputGetAngleRaw(&a, &angles[i]);
        if (answer == kInputCancel) return kInputCancel;
        if (answer != kInputOk) return kInputRetry;
    }
    *point = Point3{std::cos(angles[0]) * std::cos(angles[1]), std::sin(angles[0]) * std::cos(angles[1]),
                    std::sin(angles[1])};
    return kInputOk;
}

// The raster device of SHADE: each row of the render drawn into the current view through the bound display
// driver, run by run of one colour (the background too: the shaded image replaces the view).
class ViewRasterDevice : public RasterDevice {
public:
    int Begin(int width, int, int, int, int, int) override {
        width_ = width;
        x0_ = CurrentViewport ? CurrentViewport->pixelX0 : 0;
        y0_ = CurrentViewport ? CurrentViewport->pixelY0 : 0;
        return DisplayDriver().vector ? 0 : 1;
    }
    void Row(int row, const std::uint8_t* pixels) override {
        const auto vector = DisplayDriver().vector;
        if (!vector) return;
        for (int x = 0; x < width_;) {
            int end = x;
            while (end + 1 < width_ && pixels[end + 1] == pixels[x]) ++end;
            vector(x + x0_, row + y0_, end + x0_, row + y0_, pixels[x], 0, 0, 0);
            x = end + 1;
        }
    }
    void End(int) override {}

private:
    int width_ = 0;
    int x0_ = 0, y0_ = 0;
};
ViewRasterDevice g_viewRaster;

// The application core's vector output reset (the one a drawing-state push runs), when installed.
void VectorOutputResetRun() {
    const DrawStateResetFn reset = DrawStateResetSet(nullptr);
    DrawStateResetSet(reset);
    if (reset) reset();
}

int ShadeEdgeModeNone() {
    return 0;
}

// The entities of the space the current viewport shows, each with its sub-entities, drawn straight into the
// capture (the regeneration would draw through the display-list writers, which take the output callbacks).
void DrawSpace() {
    const ObjectId spaceId =
        !TiledLayout && CurrentViewport == &OverallPaperView ? PaperSpaceId() : ModelSpaceId();
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    if (!list || !list->Attached()) return;
    std::vector<ObjectId> ids;
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, list);
    ObjectId id = kNullObjectId;
    while (EntityReaderStepChecked(&reader, list, 0, 1, &id) == kStatusOk && id != kNullObjectId)
        ids.push_back(id);
    for (const ObjectId entity : ids) {
        EntityDrawWithParts(entity);
        if (CheckUserBreak()) {
            VectorOutputResetRun();
            break;
        }
    }
}

// Type 4: the members of the current selection set, each with its sub-entities; a break stops the walk.
void DrawSelection() {
    RedrawCurrentViewport();
    PolygonBuffersAlloc();
    SelectionSet* set = SelectionPreviousSet();
    if (set && !SelSetNotOpen(set)) {
        SelectionMember m;
        bool broken = false;
        for (std::int32_t slot = -1; !broken && SelSetNext(set, &slot, &m) == 0;) {
            if (m.entity == kNullObjectId) continue;
            EntityDrawWithParts(m.entity);
            if (CheckUserBreak()) {
                ConsolePrint("%s", Text(kCaptureBreakItem, "*Break* The hidden display is stopped.\n"));
                VectorOutputResetRun();
                broken = true;
            }
        }
    }
    PolygonBuffersFree();
    if (CurrentViewport && CurrentViewport->viewMode == 0) static_cast<void>(ViewportMarkerState('U'));
}

}  // namespace

// ---- The view point
// ---------------------------------------------------------------------------------------------

int ViewPointCommand() {
    Viewport* const v = CurrentViewport;
    if (!v) return NoViewport();
    ViewCommandActive = 1;
    static_cast<void>(ViewportHookCall(0));
    // 2. The world switch.
    double ucs[9];
    std::int16_t ucsName = -1;
    ucsName = ViewParamsCopy(ucs, &ucsName);
    const bool world = DynamicViewWorldSetting() != 0;
    const bool switched = world && !UcsRecordIsWorld(ucs);
    if (switched) {
        ConsolePrint("%s", Text(kViewPointWorldItem, "Regenerating in the world coordinate system.\n"));
        UcsSetWorld();
        static_cast<void>(ViewportMarkerState('U'));
    }
    // 3. The point.
    Point3 point;
    int got;
    do got = ViewPointInput(v->viewDirection(), &point);
    while (got == kInputRetry);
    if (got == kInputEmpty || got == kInputCancel) {
        if (switched) {
            ConsolePrint("%s", Text(kViewPointCancelItem, "Back to the user coordinate system.\n"));
            UcsSet(ucs, ucsName);
            static_cast<void>(ViewportMarkerState('U'));
        }
        ViewCommandActive = 0;
        return got;
    }
    // A typed point is a direction from the origin of the coordinate system it was typed in.
    const double* origin = switched ? nullptr : ucs;
    Vector3 direction{point.x - (origin ? origin[0] : 0.0), point.y - (origin ? origin[1] : 0.0),
                      point.z - (origin ? origin[2] : 0.0)};
    // 4. The origin gives the plan view.
    const double zero[3] = {0, 0, 0};
    const double d[3] = {direction.x, direction.y, direction.z};
    if (PointsCoincideRel(d, zero)) direction = switched ? Vector3{0, 0, 1} : UcsZ(ucs);
    // 5. History first.
    ViewHistorySaveCurrent();
    double twist = kViewPointDefaultTwist;
    // 6. Outside the world view the UCS Z axis points up the screen.
    if (!world && !UcsRecordIsWorld(ucs)) {
        v->viewDirection() = direction;
        static_cast<void>(ViewportBuildViewMatrix());
        const Vector3 zAxis = UcsZ(ucs);
        Point3 eye;
        Point3 in{zAxis.x, zAxis.y, zAxis.z};
        TransformPoint(&eye, &in, &v->viewMatrix(), 0);
        if (std::fabs(eye.x) < kViewPointTolerance && std::fabs(eye.y) < kViewPointTolerance) {
            in = Point3{ucs[6], ucs[7], ucs[8]};
            TransformPoint(&eye, &in, &v->viewMatrix(), 0);
        }
        twist = NormalizeAngle(-(ArcTangent2(eye.y, eye.x) - QuarterTurn));
    }
    // 7. The new view, fitted to the drawing.
    v->viewMode = static_cast<std::int16_t>(v->viewMode & ~kViewModePerspective);
    ViewportViewModeSync(v);
    v->viewDirection() = direction;
    v->twistAngle = twist;
    static_cast<void>(ViewportBuildViewMatrix());
    static_cast<void>(ViewportComputeWindow(kWindowAllowVirtual));
    // The drawing's extents fitted through the new view (the fit regenerates and shows it).
    ZoomFitDrawing(1);
    // The drawing keeps the view (a save writes it).
    DynamicViewValuesSet(DynamicViewValuesGet());
    // 8. Back to the user's system; the view shown.
    if (switched) {
        ConsolePrint("%s", Text(kViewPointBackItem, "Back to the user coordinate system.\n"));
        UcsSet(ucs, ucsName);
        static_cast<void>(ViewportMarkerState('U'));
        ViewRefreshCurrentOnly();
    }
    ViewCommandActive = 0;
    return 0;
}

// ---- The view state
// ---------------------------------------------------------------------------------------------

void ViewStateSave(ViewStateRecord* out) {
    Viewport* const v = CurrentViewport;
    if (!v || !out) return;
    out->target = v->viewTarget;
    out->direction = v->viewDirection();
    out->lens = v->lensLength();
    out->twist = v->twistAngle;
    out->frontClip = v->frontClip();
    out->backClip = v->backClip();
    out->viewFlags = v->viewMode;
    const double triples[6] = {v->virtualHeight, v->virtualCentreX, v->virtualCentreY,
                               v->displayHeight, v->displayCentreX, v->displayCentreY};
    for (int i = 0; i < 6; ++i) out->triples[i] = triples[i];
    out->height = v->viewHeight();
    out->centreX = v->viewCentreX;
    out->centreY = v->viewCentreY;
    out->windowAdjust = v->windowValue;
    out->displayWord = v->viewKind;
    out->fastZoom = v->fastZoom;
}

void ViewStateRestore(const ViewStateRecord& in) {
    Viewport* const v = CurrentViewport;
    if (!v) return;
    v->fastZoom = in.fastZoom;
    v->viewDirection() = in.direction;
    v->viewTarget = in.target;
    v->lensLength() = in.lens;
    v->twistAngle = in.twist;
    v->frontClip() = in.frontClip;
    v->backClip() = in.backClip;
    v->viewMode = in.viewFlags;
    ViewportViewModeSync(v);
    v->viewKind = in.displayWord;
    static_cast<void>(ViewportBuildViewMatrix());
    v->virtualHeight = in.triples[0];
    v->virtualCentreX = in.triples[1];
    v->virtualCentreY = in.triples[2];
    v->displayHeight = in.triples[3];
    v->displayCentreX = in.triples[4];
    v->displayCentreY = in.triples[5];
    v->viewHeight() = in.height;
    v->viewCentreX = in.centreX;
    v->viewCentreY = in.centreY;
    static_cast<void>(ViewportComputeWindow(in.windowAdjust ? in.windowAdjust : kWindowKeepVirtual));
}

// ---- The capture driver
// -----------------------------------------------------------------------------------------

int CaptureDisplaySteps() {
    return g_steps;
}

int CaptureDisplayRun(int captureType) {
    g_steps = 0;
    Viewport* const current = CurrentViewport;
    if (!current) return 1;
    // 1. The kept words; a clean output; the current viewport alone.
    const std::int16_t keptPending = g_regenPending, keptRunning = g_captureRunning;
    g_regenPending = g_captureRunning = 0;
    VectorOutputResetRun();
    static_cast<void>(ViewportsIsolateCurrent());
    if (captureType != kCaptureTypePrograms) PendingUiRefresh();
    // 2. The display mode and the callbacks kept.
    const std::int16_t keptMode = current->viewKind;
    const OutputAttrFn keptAttr = OutputAttr;
    const OutputEndFn keptEnd = OutputEnd;
    const OutputVectorFn keptVector = OutputVector;
    const int keptExport = CaptureExportSwitch;
    if (captureType == kCaptureTypeFile) CaptureExportSwitch = 1;
    if (captureType == kCaptureTypePrograms) {
        // 3. The programs' capture: its own callbacks and pass.
        g_steps |= kCaptureStepPrograms;
        static_cast<void>(CaptureDrawPass(current->viewKind));
    } else {
        // 4. Display mode 2 through the display capture's callbacks.
        current->viewKind = kDisplayModeHidden;
        OutputAttr = &CaptureAttrOutput;
        OutputEnd = &CaptureEndHook;
        static_cast<void>(ViewportComputeWindow(0));
        if (CaptureControl(1, keptAttr, keptEnd, keptVector, nullptr) != 0) {
            OutputAttr = keptAttr;
            OutputEnd = keptEnd;
            current->viewKind = keptMode;
            CaptureExportSwitch = keptExport;
            FatalErrorExit("%s", Text(kCaptureStartFailItem, "The hidden display could not be started.\n"));
        }
        if (captureType == kCaptureTypeSelection) {
            g_steps |= kCaptureStepSelection;
            DrawSelection();
        } else {
            g_steps |= kCaptureStepRegen;
            g_regenPending = g_captureRunning = 1;
            ViewportClearArea();
            PolygonBuffersAlloc();
            DrawSpace();
            PolygonBuffersFree();
            g_regenPending = g_captureRunning = 0;
        }
    }
    // 5. Mode and callbacks back.
    current->viewKind = keptMode;
    OutputAttr = keptAttr;
    OutputEnd = keptEnd;
    OutputVector = keptVector;
    // 6. The end of the capture.
    if (captureType != kCaptureTypeUnfinished && captureType != kCaptureTypePrograms) {
        if (Capture.backEnd == CaptureBackEnd::kExport && Capture.state == kCaptureActive) {
            g_steps |= kCaptureStepFileRender;
            const std::uint8_t end = kCaptureFileEndMark;
            static_cast<void>(StreamWrite(&end, 1, 1, Capture.exportFile));
            BandedPolygonRender();
        } else {
            g_steps |= kCaptureStepHiddenRender;
            if (CaptureReplay(1) != 0)
                FatalErrorExit("%s",
                               Text(kCaptureRenderFailItem, "The hidden display could not be drawn.\n"));
        }
        if (CaptureAbort() != 0)
            FatalErrorExit("%s", Text(kCaptureEndFailItem, "The hidden display could not be ended.\n"));
        g_steps |= kCaptureStepEnded;
    }
    CaptureExportSwitch = keptExport;
    // 7. The chain and the words back.
    ViewportsRestore();
    CurrentViewport = current;
    g_regenPending = keptPending;
    g_captureRunning = keptRunning;
    return 0;
}

int HideCommand() {
    if (!CurrentViewport) return NoViewport();
    return CaptureDisplayRun(kCaptureTypeHidden);
}

int ShadeCommand() {
    if (!CurrentViewport) return NoViewport();
    return CaptureDisplayRun(kCaptureTypeFile);
}

void ViewPointInstall() {
    BandedRasterServices services = BandedRasterServicesGet();
    services.shadeEdgeMode = &ShadeEdgeModeNone;
    services.viewRefreshCurrentOnly = &ViewRefreshCurrentOnly;
    services.device = &g_viewRaster;
    BandedRasterServicesSet(services);
}

}  // namespace drafter
