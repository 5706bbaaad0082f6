// View changes of the current viewport (view_changes.h): ZOOM and its options, the fit to the drawing, the
// pan by a displacement, the dynamic box and the restores of a stored view.
#include "commands/view/view_changes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/common/command_utils.h"
#include "commands/common/entity_prep.h"
#include "commands/view/status_report.h"
#include "commands/view/view_regen.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/active_space.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

std::int16_t ViewCommandActive = 0;
std::int16_t ZoomDynamicWord = 0;

namespace {

// The error item: 0 idle, -1 armed while a view command runs, n the item of the last failure.
int g_errorItem = 0;
int g_failure = 0;
int g_fitBusy = 0;
// The factor typed at ZOOM's first prompt, for the scale routine.
bool g_typedFactor = false;
int g_typedForm = kFactorPlain;
double g_typedValue = 1.0;

// The prompt texts used above level 1 in place of (398, 3) and (398, 4).
constexpr const char* kTransparentAllText = "All";
constexpr const char* kTransparentScaleText = "Scale(X)";

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kViewChangeMessageGroup, item, fallback);
}

// The view flags bit that every restore keeps.
constexpr std::int16_t kViewFlagKeptBit = 0x8;

bool PaperActive() {
    return PaperSpaceActiveAnswer() != 0;
}

// The paper layout's overall view is current: its extents and limits are paper space's.
int BoundsSpace(const Viewport* v) {
    return TiledLayout == 0 && v == &OverallPaperView ? 1 : 0;
}

// A perspective view, or a view matrix that turns (not a plan view).
bool NotPlan(Viewport* v) {
    return (v->viewMode & kViewModePerspective) || (v->viewMatrix().mask & kTransformLinearBits);
}

// The aspect of a fit: the stored one in model space or for the overall view, else the window's.
double FitAspect(Viewport* v) {
    if (ModelTileWord || v == &OverallPaperView || !(v->windowYMax() > v->windowYMin()))
        return v->aspectRatio();
    return (v->windowXMax() - v->windowXMin()) / (v->windowYMax() - v->windowYMin());
}

// The extents taken from a space's entities, kept while a view change that reads them several times runs
// (the walk visits every entity of the space: once per change is enough, the drawing does not change under
// it).
struct EntityExtentsCache {
    int armed = 0;
    bool known[2] = {false, false};
    bool found[2] = {false, false};
    Point3 lo[2], hi[2];
};
EntityExtentsCache g_entityExtents;

struct EntityExtentsScope {
    bool outer;
    EntityExtentsScope() : outer(g_entityExtents.armed++ == 0) {}
    ~EntityExtentsScope() {
        if (--g_entityExtents.armed == 0) g_entityExtents = EntityExtentsCache{};
    }
    EntityExtentsScope(const EntityExtentsScope&) = delete;
    EntityExtentsScope& operator=(const EntityExtentsScope&) = delete;
};

bool EntityExtentsOf(int space, Point3* lo, Point3* hi) {
    EntityExtentsCache& c = g_entityExtents;
    if (!c.armed) return SpaceEntityExtents(space, lo, hi) != 0;
    if (!c.known[space]) {
        c.found[space] = SpaceEntityExtents(space, &c.lo[space], &c.hi[space]) != 0;
        c.known[space] = true;
    }
    *lo = c.lo[space];
    *hi = c.hi[space];
    return c.found[space];
}

// The extents and limits a fit works with: the bounds service's, the extents taken from the space's entities
// when the service keeps none.
void FitBounds(int space, SpaceBounds* out) {
    SpaceBoundsGet(space, out);
    if (out->extentsMax.x < out->extentsMin.x) {
        Point3 lo, hi;
        if (EntityExtentsOf(space ? 1 : 0, &lo, &hi)) {
            out->extentsMin = lo;
            out->extentsMax = hi;
        }
    }
}

bool Empty(const SpaceBounds& b) {
    return b.extentsMax.x < b.extentsMin.x;
}

// While it lives the view geometry's bounds are the fit's (the display's extents fit then sees the entities).
SpaceBounds g_fitBounds[2];
void FitBoundsService(int paperSpace, SpaceBounds* out) {
    *out = g_fitBounds[paperSpace ? 1 : 0];
}
struct FitBoundsScope {
    ViewGeometryServices previous;
    FitBoundsScope() {
        FitBounds(0, &g_fitBounds[0]);
        FitBounds(1, &g_fitBounds[1]);
        previous = ViewGeometryServicesSet(ViewGeometryServices{});
        ViewGeometryServices services = previous;
        services.spaceBounds = &FitBoundsService;
        ViewGeometryServicesSet(services);
    }
    ~FitBoundsScope() { ViewGeometryServicesSet(previous); }
    FitBoundsScope(const FitBoundsScope&) = delete;
    FitBoundsScope& operator=(const FitBoundsScope&) = delete;
};

// The display's extents fit over the fit's bounds.
int FitExtents(double fit[4], double aspect) {
    const FitBoundsScope scope;
    return ViewportFitExtents(fit, aspect);
}

bool ViewValid(double height, double cx, double cy) {
    return std::isfinite(height) && std::isfinite(cx) && std::isfinite(cy) && height > 0.0;
}

// A failure inside the view computations: the message with the step's name, the view before back, the
// command failed.
void Fail(int item, const std::uint8_t* saved) {
    g_failure = item;
    if (g_errorItem) g_errorItem = item;
    ConsolePrint(
        Text(kViewChangeFailedItem, "The view could not be changed (%s); the view before is kept.\n"),
        Text(item, "the view"));
    if (saved) ViewRestoreSaved(saved);
    CommandErrorFlag() = 1;
}

// Without a drawing view (a session with the display off) there is nothing to change: the command fails,
// so a script stops at it.
int NoViewport() {
    ConsolePrint("%s",
                 Text(kViewNoViewportItem, "There is no drawing view to change here; the view is kept.\n"));
    CommandErrorFlag() = 1;
    // A script stops at the refused command, as at any script line that fails.
    ScriptSuspendOnBreak();
    return kInputCancel;
}

// Keeps a word and sets it for the command; the destructor restores it on every exit.
struct ActiveScope {
    std::int16_t previous;
    ActiveScope() : previous(ViewCommandActive) {
        ViewCommandActive = 1;
        g_errorItem = -1;
        g_failure = 0;
    }
    ~ActiveScope() {
        ViewCommandActive = previous;
        g_errorItem = 0;
    }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;
};

// The new height and centre into the current viewport → false when they make no view (reported under
// failItem, the view before restored).
bool PlaceView(const std::uint8_t* saved, double height, double cx, double cy, int failItem) {
    if (!ViewValid(height, cx, cy)) {
        Fail(failItem, saved);
        return false;
    }
    Viewport* v = CurrentViewport;
    v->viewHeight() = height;
    v->viewCentreX = cx;
    v->viewCentreY = cy;
    return true;
}

// The new height and centre applied: refused → the view before; applied in model space → the history.
// → 1 applied, 0 refused, -1 failed.
int ApplyView(const std::uint8_t* saved, double height, double cx, double cy, int failItem) {
    if (!PlaceView(saved, height, cx, cy, failItem)) return -1;
    if (ViewChangeApply(saved, 1) == 0) {
        ViewRestoreSaved(saved);
        return 0;
    }
    if (!PaperActive()) ViewHistoryPush(saved);
    return 1;
}

// The extents of a space grew (an empty box that became one counts).
bool ExtentsGrew(const SpaceBounds& before, const SpaceBounds& after) {
    const bool wasEmpty = Empty(before);
    const bool isEmpty = Empty(after);
    if (isEmpty) return false;
    if (wasEmpty) return true;
    return after.extentsMin.x < before.extentsMin.x || after.extentsMin.y < before.extentsMin.y ||
           after.extentsMin.z < before.extentsMin.z || after.extentsMax.x > before.extentsMax.x ||
           after.extentsMax.y > before.extentsMax.y || after.extentsMax.z > before.extentsMax.z;
}

// The height and centre of the fit → false when the extents cannot be seen (behind the eye).
bool FitValues(int extentsOnly, double* height, double* cx, double* cy) {
    Viewport* v = CurrentViewport;
    const double aspect = FitAspect(v);
    double fit[4];
    if (extentsOnly || NotPlan(v)) {
        if (!FitExtents(fit, aspect)) return false;
        *height = fit[0];
        *cx = fit[1];
        *cy = fit[2];
        return ViewValid(*height, *cx, *cy);
    }
    if (!FitExtents(fit, kZoomFitFactor)) return false;
    SpaceBounds bounds;
    FitBounds(BoundsSpace(v), &bounds);
    const Point3 t = v->viewTarget;
    const double left = std::min(bounds.limitsMin.x - t.x, fit[1] - fit[3] / 2.0);
    const double bottom = std::min(bounds.limitsMin.y - t.y, fit[2] - fit[0] / 2.0);
    const double right = std::max(bounds.limitsMax.x - t.x, fit[1] + fit[3] / 2.0);
    const double top = std::max(bounds.limitsMax.y - t.y, fit[2] + fit[0] / 2.0);
    *height = std::max((right - left) / aspect, top - bottom);
    *cx = left + *height * aspect / 2.0;
    *cy = bottom + *height / 2.0;
    return ViewValid(*height, *cx, *cy);
}

// ---- The option routines ----------------------------------------------------------------------------------

// Two UCS corners → the height and centre of the window they span (eye coordinates) → false when the window
// has no size.
bool WindowValues(const Point3& a, const Point3& b, double* height, double* cx, double* cy) {
    Viewport* v = CurrentViewport;
    Point3 ea, eb;
    PointUcsToEye(&a, &ea);
    PointUcsToEye(&b, &eb);
    const double dx = std::fabs(eb.x - ea.x), dy = std::fabs(eb.y - ea.y);
    const double aspect = v->aspectRatio() > 0.0 ? v->aspectRatio() : 1.0;
    *height = std::max(dy, dx / aspect);
    *cx = (ea.x + eb.x) / 2.0;
    *cy = (ea.y + eb.y) / 2.0;
    return ViewValid(*height, *cx, *cy);
}

// The box's rubber band of the window's other corner.
constexpr std::int16_t kZoomBoxBand = 1;

// The other corner of a window whose first corner is given (a box drawn from the first corner) → the
// reader's result.
int ReadOtherCorner(const Point3& first, Point3* other, const char* keywords) {
    const Point3 last = InputLastPoint();
    InputLastPointSet(first);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputAnyText | kInputNoLastPoint | kInputRubberBand |
              kInputCallerPrompt;
    r.rubberBandKind = kZoomBoxBand;
    r.keywords = keywords;
    r.prompt = Text(kZoomOtherCornerItem, "Other corner: ");
    const int result = InputGetPointFromLast(&r, other);
    InputLastPointSet(last);
    return result;
}

int WindowZoom(const std::uint8_t* saved, const Point3& a, const Point3& b) {
    double h = 0.0, cx = 0.0, cy = 0.0;
    if (!WindowValues(a, b, &h, &cx, &cy)) {
        Fail(kViewFailWindowItem, saved);
        return -1;
    }
    return ApplyView(saved, h, cx, cy, kViewFailWindowItem);
}

// The view that fits the limits (the reference of a plain factor).
double LimitsHeight(Viewport* v) {
    SpaceBounds bounds;
    SpaceBoundsGet(BoundsSpace(v), &bounds);
    const double aspect = v->aspectRatio() > 0.0 ? v->aspectRatio() : 1.0;
    return std::max((bounds.limitsMax.x - bounds.limitsMin.x) / aspect,
                    bounds.limitsMax.y - bounds.limitsMin.y);
}

// A floating viewport of the paper layout (where nXP has a meaning).
bool FloatingViewport(const Viewport* v) {
    return TiledLayout == 0 && v != &OverallPaperView;
}

// The height a factor gives; reference: the height a plain number is taken from (0: the number is the
// height) → false when the form cannot be used here (reported).
bool HeightFromFactor(int form, double value, double reference, double* height) {
    Viewport* v = CurrentViewport;
    switch (form) {
        case kFactorTimes:
            *height = v->viewHeight() / value;
            return true;
        case kFactorTimesPaper:
            if (!FloatingViewport(v)) {
                ConsolePrint("%s",
                             Text(kZoomPaperFactorItem,
                                  "Factors in paper units (nXP) need a viewport of the paper layout.\n"));
                return false;
            }
            *height = (v->cornerY1 - v->cornerY0) / value;
            return true;
        default:
            *height = reference > 0.0 ? reference / value : value;
            return true;
    }
}

// Reads a factor (n, nX, nXP) with the prompt; an empty answer gives kInputEmpty (the factor reader itself
// asks again on an empty line, so the line is read first and handed to it).
int ReadFactor(const char* prompt, const char* shown, int* form, double* value) {
    const char* text = PromptTextFormat(prompt, shown);
    for (;;) {
        InputRequest r{};
        r.flags = kInputAllowEmpty | kInputAnyText | kInputNoLastPoint | kInputCallerPrompt;
        r.prompt = text;
        Point3 p;
        const int got = InputGetPoint(&r, &p);
        if (got != kInputOk && got != kInputText) return got;
        if (got == kInputText) {
            InputRequest f{};
            f.flags =
                kInputLineInBuffer | kInputAnyText | kInputNoZero | kInputNoNegative | kInputCallerPrompt;
            f.prompt = text;
            const int read = InputGetPoint2D(&f, form, value);
            if (read != kInputText) return read;
        }
        InputPrintMessage(Text(kZoomFactorAgainItem, "Give a height or a factor (n, nX, nXP).\n"), 0);
    }
}

int ReadPoint(const char* prompt, bool allowEmpty, Point3* p) {
    InputRequest r{};
    r.flags = kInputCallerPrompt | (allowEmpty ? kInputAllowEmpty : 0u);
    r.prompt = PromptTextFormat(prompt, nullptr);
    return InputGetPoint(&r, p);
}

// The scale routine: Center, Left, In, Scale, Out → 1 applied, 0 nothing changed, -1 failed, or the input
// result that ended it.
int ScaleRoutine(int code, const std::uint8_t* saved) {
    Viewport* v = CurrentViewport;
    double height = v->viewHeight();
    double cx = v->viewCentreX, cy = v->viewCentreY;
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.6g", v->viewHeight());
    int form = kFactorPlain;
    double value = 0.0;
    switch (code) {
        case kZoomOptionCenter:
        case kZoomOptionLeft: {
            Point3 p;
            const bool centre = code == kZoomOptionCenter;
            const int got = centre ? ReadPoint(Text(kZoomCentreItem, "Center point"), true, &p)
                                   : ReadPoint(Text(kZoomLowerLeftItem, "Lower left corner"), false, &p);
            if (got != kInputOk && got != kInputEmpty) return got;
            const int read = ReadFactor(Text(kZoomHeightItem, "Height or factor (nX)"), shown, &form, &value);
            if (read != kInputOk && read != kInputEmpty) return read;
            if (read == kInputOk && !HeightFromFactor(form, value, 0.0, &height)) return 0;
            const double aspect = v->aspectRatio() > 0.0 ? v->aspectRatio() : 1.0;
            if (got == kInputOk) {
                Point3 e;
                PointUcsToEye(&p, &e);
                cx = centre ? e.x : e.x + height * aspect / 2.0;
                cy = centre ? e.y : e.y + height / 2.0;
            } else if (!centre) {
                cx = v->windowXMin() + height * aspect / 2.0;
                cy = v->windowYMin() + height / 2.0;
            }
            break;
        }
        case kZoomOptionIn:
            height /= kZoomStepFactor;
            break;
        case kZoomOptionOut:
            height *= kZoomStepFactor;
            break;
        case kZoomOptionScale: {
            if (g_typedFactor) {
                form = g_typedForm;
                value = g_typedValue;
            } else {
                const int read =
                    ReadFactor(Text(kZoomFactorItem, "Zoom factor (nX, nXP)"), nullptr, &form, &value);
                if (read != kInputOk) return read;
            }
            if (!HeightFromFactor(form, value, LimitsHeight(v), &height)) return 0;
            break;
        }
        default:
            return 0;
    }
    return ApplyView(saved, height, cx, cy, kViewFailScaleItem);
}

// The second routine: the last view of the history.
int PreviousView(const std::uint8_t* saved) {
    std::uint8_t view[kStoredViewSize];
    if (!ViewHistoryPop(view)) {
        ConsolePrint("%s", Text(kZoomNoPreviousItem, "No previous view is stored for this viewport.\n"));
        return 0;
    }
    if (!ViewValid(StoredViewReal(view, kStoredViewHeightAt), StoredViewReal(view, kStoredViewCentreAt),
                   StoredViewReal(view, kStoredViewCentreAt + 8))) {
        Fail(kViewFailPreviousItem, saved);
        return -1;
    }
    ViewSnapshotApply(view);
    if (ViewChangeApply(saved, 1) == 0) {
        ViewRestoreSaved(saved);
        return 0;
    }
    return 1;
}

// The set-up of Vmax and Window: Vmax takes the generated window, Window reads two corners.
int WindowRoutine(int code, const std::uint8_t* saved) {
    Viewport* v = CurrentViewport;
    double height = v->viewHeight(), cx = v->viewCentreX, cy = v->viewCentreY;
    if (code == kZoomOptionVmax) {
        if (v->virtualScreenOn) {
            height = v->virtualHeight;
            cx = v->virtualCentreX;
            cy = v->virtualCentreY;
        }
    } else {
        // The window reader's own prompts: first corner, then the other.
        InputRequest r{};
        Point3 a, b;
        const int got = InputGetWindow(&r, &a, &b);
        if (got != kInputOk) return got;
        if (!WindowValues(a, b, &height, &cx, &cy)) {
            Fail(kViewFailWindowItem, saved);
            return -1;
        }
    }
    return PlaceView(saved, height, cx, cy, kViewFailWindowItem) ? kInputOk : -1;
}

// ---- The dynamic box -------------------------------------------------------------------------------------

struct Box {
    double x0, y0, x1, y1;
};

Box BoxUnion(const Box& a, const Box& b) {
    return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A frame drawn in the complementing mode: drawn twice it is gone.
void FrameDraw(const Box& box, int mode) {
    int px[2], py[2];
    const double xs[2] = {box.x0, box.x1}, ys[2] = {box.y0, box.y1};
    for (int i = 0; i < 2; ++i) {
        ViewToPixel(xs[i], ys[i], &px[i], &py[i]);
        VirtualToScreenPixel(&px[i], &py[i]);
    }
    PixelLineDraw(px[0], py[0], px[1], py[0], mode);
    PixelLineDraw(px[1], py[0], px[1], py[1], mode);
    PixelLineDraw(px[1], py[1], px[0], py[1], mode);
    PixelLineDraw(px[0], py[1], px[0], py[0], mode);
}

Box CurrentWindow(Viewport* v) {
    return Box{v->windowXMin(), v->windowYMin(), v->windowXMax(), v->windowYMax()};
}

// One step of the box: moving keeps the width and centres the box on the cursor; sizing keeps the left edge;
// then the box is shifted back inside the window on each side it passes.
void BoxStep(Box* box, bool sizing, double x, double y, const Box& window, double aspect, double minWidth) {
    double w = box->x1 - box->x0;
    if (sizing) {
        w = std::max(std::min(x - box->x0, window.x1 - box->x0), minWidth);
    } else {
        box->x0 = x + w * kZoomDynamicCentringFactor;
    }
    const double h = w / aspect;
    box->x1 = box->x0 + w;
    box->y0 = y + h * kZoomDynamicCentringFactor;
    box->y1 = box->y0 + h;
    if (box->x0 < window.x0) {
        box->x0 = window.x0;
        box->x1 = window.x0 + w;
    }
    if (box->y0 < window.y0) {
        box->y0 = window.y0;
        box->y1 = window.y0 + h;
    }
    if (box->x1 > window.x1) {
        box->x1 = window.x1;
        box->x0 = window.x1 - w;
    }
    if (box->y1 > window.y1) {
        box->y1 = window.y1;
        box->y0 = window.y1 - h;
    }
}

}  // namespace

// ---- Restores ---------------------------------------------------------------------------------------------

void ViewSnapshotApply(const std::uint8_t* view) {
    Viewport* v = CurrentViewport;
    if (!v || !view) return;
    v->viewHeight() = StoredViewReal(view, kStoredViewHeightAt);
    v->viewCentreX = StoredViewReal(view, kStoredViewCentreAt);
    v->viewCentreY = StoredViewReal(view, kStoredViewCentreAt + 8);
    v->viewDirection() = Vector3(StoredViewReal(view, kStoredViewDirectionAt),
                                 StoredViewReal(view, kStoredViewDirectionAt + 8),
                                 StoredViewReal(view, kStoredViewDirectionAt + 16));
    v->viewKind = StoredViewWord(view, kStoredViewKindAt);
    v->viewTarget =
        Point3(StoredViewReal(view, kStoredViewTargetAt), StoredViewReal(view, kStoredViewTargetAt + 8),
               StoredViewReal(view, kStoredViewTargetAt + 16));
    v->lensLength() = StoredViewReal(view, kStoredViewLensAt);
    v->twistAngle = StoredViewReal(view, kStoredViewTwistAt);
    v->viewMode = static_cast<std::int16_t>((StoredViewWord(view, kStoredViewFlagsAt) & ~kViewFlagKeptBit) |
                                            (v->viewMode & kViewFlagKeptBit));
    v->frontClip() = StoredViewReal(view, kStoredViewFrontClipAt);
    v->backClip() = StoredViewReal(view, kStoredViewBackClipAt);
    ViewportViewModeSync(v);
    IgnoreResult(ViewportBuildViewMatrix());
}

void ViewRestoreSaved(const std::uint8_t* view) {
    Viewport* v = CurrentViewport;
    if (!v || !view) return;
    ViewSnapshotApply(view);
    IgnoreResult(ViewportDeriveParams(v));
    IgnoreResult(ViewportWindowFromCentre());
    ViewportPixelScale();
}

int ViewChangeApply(const std::uint8_t* savedView, int ask) {
    return ViewChangeRegen(savedView, ask);
}

int ZoomFitBusy() {
    return g_fitBusy;
}

int ViewChangeFailure() {
    return g_failure;
}

// ---- The fit ----------------------------------------------------------------------------------------------

void ZoomFitDrawing(int extentsOnly) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const EntityExtentsScope walkedOnce;
    g_fitBusy = 1;
    std::uint8_t history[kStoredViewSize];
    ViewportSaveView(history);
    const bool paper = PaperActive();
    SpaceBounds before;
    FitBounds(BoundsSpace(v), &before);
    if (extentsOnly && Empty(before))
        ConsolePrint("%s", Text(kZoomEmptyExtentsItem, "The drawing is empty: the view shows the limits.\n"));
    // The fit's height and centre into the viewport → false when they cannot be computed (reported, the view
    // before restored).
    const auto fitInto = [&] {
        double height = 0.0, cx = 0.0, cy = 0.0;
        if (!FitValues(extentsOnly, &height, &cx, &cy)) {
            Fail(kViewFailFitItem, history);
            g_fitBusy = 0;
            return false;
        }
        v->viewHeight() = height;
        v->viewCentreX = cx;
        v->viewCentreY = cy;
        return true;
    };
    // Pass 1: the fit regenerated (the regeneration may find the extents larger than recorded).
    if (!fitInto()) return;
    if (!paper) {
        UndoRecordViewChange(nullptr);
        ViewRefreshCurrentPaper();
        WindowViewportUpdate();
    } else {
        IgnoreResult(ViewChangeApply(history, 0));
    }
    std::uint8_t afterFirst[kStoredViewSize];
    ViewportSaveView(afterFirst);
    // Pass 2, only when the regeneration grew the extents.
    SpaceBounds after;
    FitBounds(BoundsSpace(v), &after);
    if (ExtentsGrew(before, after)) {
        if (InputShouldEchoPrompts())
            ConsolePrint("%s", Text(kZoomRegenFitItem,
                                    "The extents grew while the drawing was regenerated: "
                                    "fitting again.\n"));
        if (!fitInto()) return;
        IgnoreResult(ViewChangeApply(afterFirst, 0));
    }
    if (!paper) ViewHistoryPush(history);
    g_fitBusy = 0;
}

void ZoomRecomputeWindow(const std::uint8_t* before, int windowFlag) {
    Viewport* const saved = CurrentViewport;
    if (!saved) return;
    if (!PaperActive()) {
        UndoRecordViewChange(nullptr);
        IgnoreResult(ViewportsIsolateCurrent());
        IgnoreResult(ViewportComputeWindow(windowFlag | kWindowAllowVirtual));
        IgnoreResult(RegenMarkedViewports());
        ViewportsRestore();
        CurrentViewport = saved;
        ViewHistoryPush(before);
    } else {
        CurrentViewport = ViewportListHead;
        IgnoreResult(ViewportComputeWindow(windowFlag | kWindowAllowVirtual));
        IgnoreResult(ViewportChainOnlyCurrent());
        ViewportEntitySyncAll();
        IgnoreResult(RegenMarkedViewports());
        ViewportsChainAll();
        CurrentViewport = saved;
    }
    WindowViewportUpdate();
}

// ---- The pan ----------------------------------------------------------------------------------------------

int PanByDisplacement(const double* displacement) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    if (ViewRegenCommandDepth() >= 2 && !v->fastZoom) {
        ConsolePrint("%s", Text(kPanNoFastZoomItem,
                                "PAN cannot be used transparently while this viewport has fast zoom off.\n"));
        IgnoreResult(BeepIfEnabled());
        return 0;
    }
    const ActiveScope scope;
    Point3 d;
    if (displacement) {
        d = Point3(displacement[0], displacement[1], displacement[2]);
    } else {
        InputRequest r{};
        r.flags = kInputCallerPrompt;
        r.prompt = Text(kPanDisplacementItem, "Displacement: ");
        if (InputGetDisplacement(&r, &d) != kInputOk) return 0;
    }
    std::uint8_t saved[kStoredViewSize];
    ViewportSaveView(saved);
    // The UCS plane's vector in the UCS, then through the world into the eye: only its direction counts.
    const Vector3 plane(d.x, d.y, d.z);
    Vector3 ucs, eye;
    VectorUcsPlaneToUcs(&plane, &ucs);
    VectorToEye(&ucs, &eye);
    return ApplyView(saved, v->viewHeight(), v->viewCentreX - eye.x, v->viewCentreY - eye.y,
                     kViewFailPanItem) > 0
               ? 1
               : 0;
}

int PanCommand() {
    if (!CurrentViewport) return NoViewport();
    return PanByDisplacement(nullptr);
}

// ---- The dynamic box --------------------------------------------------------------------------------------

int ZoomDynamic(int returnOnly, double window[4]) {
    Viewport* v = CurrentViewport;
    if (!v) return -1;
    const EntityExtentsScope walkedOnce;
    // 1. What the box disturbs.
    const Box oldWindow = CurrentWindow(v);
    const double oldVirtualHeight = v->virtualHeight, oldVirtualX = v->virtualCentreX,
                 oldVirtualY = v->virtualCentreY;
    const std::int16_t oldFlags = v->viewMode;
    const std::int16_t oldWord = ZoomDynamicWord;
    ZoomDynamicWord = 1;
    PendingUiRefresh();
    std::uint8_t saved[kStoredViewSize];
    ViewportSaveView(saved);
    const double aspect = v->aspectRatio() > 0.0 ? v->aspectRatio() : 1.0;

    // 3. The overall box: the current window, the generated rectangle (the window the display list covers)
    // and the drawing.
    const Box generated{v->limitWindow[0], v->limitWindow[2], v->limitWindow[1], v->limitWindow[3]};
    Box overall = oldWindow;
    if (!returnOnly) {
        Box drawing = oldWindow;
        if (NotPlan(v)) {
            double fit[4];
            if (FitExtents(fit, aspect))
                drawing = Box{fit[1] - fit[3] / 2.0, fit[2] - fit[0] / 2.0, fit[1] + fit[3] / 2.0,
                              fit[2] + fit[0] / 2.0};
        } else {
            SpaceBounds b;
            FitBounds(BoundsSpace(v), &b);
            const Point3 t = v->viewTarget;
            drawing = Box{b.limitsMin.x - t.x, b.limitsMin.y - t.y, b.limitsMax.x - t.x, b.limitsMax.y - t.y};
            if (!Empty(b))
                drawing = BoxUnion(drawing, Box{b.extentsMin.x - t.x, b.extentsMin.y - t.y,
                                                b.extentsMax.x - t.x, b.extentsMax.y - t.y});
        }
        overall = BoxUnion(BoxUnion(drawing, generated), oldWindow);
    }
    // 4. The temporary view: the overall box with a margin.
    const double bigH = std::max((overall.x1 - overall.x0) / aspect, overall.y1 - overall.y0);
    const double m = bigH * (returnOnly ? kZoomDynamicFixedValue : kZoomDynamicMarginFactor);
    const double left = overall.x0 - aspect * m, bottom = overall.y0 - m;
    const double height = bigH + m * kZoomDynamicSizeFactor;
    if (!ViewValid(height, left, bottom)) {
        Fail(kViewFailDynamicItem, saved);
        ZoomDynamicWord = oldWord;
        return -1;
    }
    v->viewHeight() = height;
    v->viewCentreX = left + aspect * height / 2.0;
    v->viewCentreY = bottom + height / 2.0;
    if (returnOnly) v->viewMode = static_cast<std::int16_t>(v->viewMode & ~kViewModePerspective);
    IgnoreResult(ViewportComputeWindow(kWindowNoNotify));
    const Box temporary = CurrentWindow(v);
    if (!returnOnly) RegenCurrentViewport();

    // 5. The frames and the starting box.
    Box box = oldWindow;
    if (!returnOnly) {
        FrameDraw(overall, kZoomFrameOverallMode);
        FrameDraw(generated, kZoomFrameGeneratedMode);
        FrameDraw(oldWindow, kZoomFrameViewMode);
        if (box.x0 < temporary.x0 || box.x1 > temporary.x1 || box.y0 < temporary.y0 || box.y1 > temporary.y1)
            box = Box{temporary.x0 + aspect * m / 2.0, temporary.y0 + m / 2.0,
                      temporary.x1 - aspect * m / 2.0, temporary.y1 - m / 2.0};
    } else {
        const double w = (oldWindow.x1 - oldWindow.x0) * kZoomDynamicReturnFactor;
        box.x1 = box.x0 + w;
    }
    const double minWidth = (temporary.x1 - temporary.x0) * kZoomDynamicMinBoxShare;
    FrameDraw(box, kZoomFrameViewMode);

    // 6. The loop: a pick switches between moving and sizing; Enter takes the box, a cancel drops it.
    bool sizing = false;
    bool cancelled = false;
    double lastX = HUGE_VAL, lastY = HUGE_VAL;
    for (;;) {
        if (ZoomDynamicWord & 0x2) {
            cancelled = true;
            break;
        }
        InputRequest r{};
        r.flags = kZoomDynamicPointFlags | kInputCallerPrompt;
        r.prompt = Text(kZoomDynamicPromptItem,
                        "Move the box, pick to switch between moving and sizing, Enter to take it: ");
        double x = 0.0, y = 0.0, z = 0.0;
        const int got = InputGetPointXYZ(&r, &x, &y, &z);
        if (got == kInputEmpty) break;
        if (got == kInputCancel || (ZoomDynamicWord & 0x2)) {
            cancelled = true;
            break;
        }
        if (got != kInputOk) continue;
        const Point3 p(x, y, z);
        Point3 e;
        PointUcsToEye(&p, &e);
        if (e.x != lastX || e.y != lastY) {
            FrameDraw(box, kZoomFrameViewMode);
            BoxStep(&box, sizing, e.x, e.y, temporary, aspect, minWidth);
            FrameDraw(box, kZoomFrameViewMode);
            lastX = e.x;
            lastY = e.y;
        }
        if (r.resultFlags & kResultPick) sizing = !sizing;
    }

    // 7. Everything back as it was.
    FrameDraw(box, kZoomFrameViewMode);
    if (!returnOnly) {
        FrameDraw(oldWindow, kZoomFrameViewMode);
        FrameDraw(generated, kZoomFrameGeneratedMode);
        FrameDraw(overall, kZoomFrameOverallMode);
    }
    v->viewMode = oldFlags;
    v->virtualHeight = oldVirtualHeight;
    v->virtualCentreX = oldVirtualX;
    v->virtualCentreY = oldVirtualY;
    ViewSnapshotApply(saved);
    ZoomDynamicWord = oldWord;

    // 8. Only the box asked for.
    if (returnOnly) {
        // Nothing was drawn at the temporary view: the windows are computed again as they were.
        IgnoreResult(ViewportComputeWindow(kWindowAllowVirtual | kWindowNoNotify));
        if (cancelled) {
            InputFlushTypeahead();
            InputStateGet().line[0] = '\0';
            return -1;
        }
        if (window) {
            window[0] = box.x0;
            window[1] = box.y0;
            window[2] = box.x1;
            window[3] = box.y1;
        }
        return 0;
    }
    // 9. The view of the box. The display list was made for the temporary view: it is made again for the
    // view before, so that the change applies from there (a redraw when the box lies inside it).
    IgnoreResult(ViewportComputeWindow(kWindowAllowVirtual));
    RegenCurrentViewport();
    if (!cancelled) {
        const double newHeight = box.y1 - box.y0;
        const double newX = (box.x0 + box.x1) / 2.0, newY = (box.y0 + box.y1) / 2.0;
        if (!ViewValid(newHeight, newX, newY)) {
            Fail(kViewFailDynamicItem, saved);
            return -1;
        }
        if (PaperActive()) ViewHistoryPush(saved);
        v->viewHeight() = newHeight;
        v->viewCentreX = newX;
        v->viewCentreY = newY;
        if (ViewChangeApply(saved, 1)) {
            if (!PaperActive()) ViewHistoryPush(saved);
            if (window) {
                window[0] = box.x0;
                window[1] = box.y0;
                window[2] = box.x1;
                window[3] = box.y1;
            }
            return 0;
        }
    }
    ViewRestoreSaved(saved);
    IgnoreResult(ViewportComputeWindow(kWindowAllowVirtual));
    WindowViewportUpdate();
    return -1;
}

// ---- The command ------------------------------------------------------------------------------------------

int ZoomCommand() {
    Viewport* v = CurrentViewport;
    if (!v) return NoViewport();
    const int depth = ViewRegenCommandDepth();
    if (depth >= 2 && !v->fastZoom) {
        ConsolePrint("%s",
                     Text(kZoomNoFastZoomItem,
                          "ZOOM cannot be used transparently while this viewport has fast zoom off.\n"));
        IgnoreResult(BeepIfEnabled());
        return kInputCancel;
    }
    const ActiveScope scope;
    const bool level1 = depth <= 1;
    char prompt[kPromptBufferSize];
    std::snprintf(prompt, sizeof prompt,
                  Text(kZoomPromptItem,
                       "%s/Center/Extents/Left/Previous/In/Out/Vmax/Window/Dynamic/%s "
                       "<corner or factor>: "),
                  level1 ? Text(kZoomPromptAllItem, "All") : kTransparentAllText,
                  level1 ? Text(kZoomPromptScaleItem, "Scale(X/XP)") : kTransparentScaleText);
    const char* keywords = level1 ? Text(kZoomKeywordsItem,
                                         "All Center Extents Left Previous In Scale Out Vmax "
                                         "Window Dynamic")
                                  : Text(kZoomKeywordsTransparentItem,
                                         "All Center Extents Left Previous In "
                                         "Scale Out Vmax Window Dynamic");
    std::uint8_t saved[kStoredViewSize];
    ViewportSaveView(saved);
    g_typedFactor = false;
    int result = kInputCancel;
    for (;;) {
        InputRequest r{};
        r.flags = kZoomPointFlags | kInputCallerPrompt;
        r.keywords = keywords;
        r.prompt = prompt;
        Point3 first;
        result = InputGetPoint(&r, &first);
        if (result == kInputOk) {
            // The first corner of a window.
            Point3 other;
            result = ReadOtherCorner(first, &other, keywords);
            if (result == kInputOk) {
                result = WindowZoom(saved, first, other);
                break;
            }
            if (result == kInputText) {
                InputPrintMessage(
                    Text(kZoomCornerAgainItem, "Give a point, a factor (n, nX, nXP) or an option.\n"), 0);
                continue;
            }
        } else if (result == kInputText) {
            // Not a point nor an option: a factor.
            InputRequest f{};
            f.flags =
                kInputLineInBuffer | kInputAnyText | kInputNoZero | kInputNoNegative | kInputCallerPrompt;
            f.prompt = prompt;
            int form = kFactorPlain;
            double value = 0.0;
            result = InputGetPoint2D(&f, &form, &value);
            if (result == kInputOk) {
                g_typedFactor = true;
                g_typedForm = form;
                g_typedValue = value;
                result = ScaleRoutine(kZoomOptionScale, saved);
                g_typedFactor = false;
                break;
            }
            if (result == kInputText) {
                InputPrintMessage(
                    Text(kZoomCornerAgainItem, "Give a point, a factor (n, nX, nXP) or an option.\n"), 0);
                continue;
            }
        }
        switch (result) {
            case kZoomOptionAll:
                ZoomFitDrawing(0);
                break;
            case kZoomOptionExtents:
                ZoomFitDrawing(1);
                break;
            case kZoomOptionCenter:
            case kZoomOptionLeft:
            case kZoomOptionIn:
            case kZoomOptionScale:
            case kZoomOptionOut:
                result = ScaleRoutine(result, saved);
                break;
            case kZoomOptionPrevious:
                result = PreviousView(saved);
                break;
            case kZoomOptionVmax:
            case kZoomOptionWindow:
                if (WindowRoutine(result, saved) == kInputOk) {
                    ZoomRecomputeWindow(
                        saved, result == kZoomOptionVmax ? kWindowVirtualIsDisplay : kWindowVirtualScaled);
                } else {
                    result = kInputCancel;
                }
                break;
            case kZoomOptionDynamic: {
                double window[4];
                IgnoreResult(ZoomDynamic(0, window));
                break;
            }
            default:
                break;  // empty or cancel: nothing changes
        }
        break;
    }
    return result;
}

}  // namespace drafter
