// The drawing side of a plot (plot_loop.h).
#include "commands/plot/plot_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "database/core/object_open.h"
#include "database/entity/entity_complex.h"
#include "database/tables/symbol_table.h"
#include "database/tables/legacy_table.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/edit_state_scope.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/viewport_words.h"
#include "entities/tagged_read.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/point_vector.h"
#include "geometry/view_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// The entity types whose first appearance asks for confirmation.
constexpr int kConfirmTypeFirst = 5;
constexpr int kConfirmTypeSecond = 6;
// Nesting the count follows at most (a damaged drawing's block may hold itself).
constexpr std::size_t kCountDepthMax = 64;
// The attribute kind of a colour change (display_list.h's kAttrColour) and the by-layer colour.
constexpr int kAttrColourChange = 30;
constexpr int kColourByLayerValue = 256;
constexpr int kColourByBlockValue = 0;
constexpr int kPreviewStartColour = -15;
constexpr int kPreviewFinishColour = 7;
// Passes the extents measure makes at most, the least side it shows, and the share of the view at its
// edges where what is drawn counts as reaching beyond it.
constexpr int kMeasurePasses = 24;
// A view more than this many times the bounds found is measured again.
constexpr double kMeasureRefine = 16.0;
// Virtual pixels of slack around bounds measured again.
constexpr double kMeasureSlack = 8.0;
constexpr double kMeasureLeast = 1e-6;
constexpr double kMeasureEdge = 1e-4;
// Stored extents beyond this are no extents.
constexpr double kMeasureFar = 1e100;
// Virtual pixels per image pixel of the plot's own viewport.
constexpr std::int32_t kPlotVirtualPerPixel = 4096;

PlotLoopState g_state{};
PlotOutputFn g_output = nullptr;
PlotOutputFn g_second = nullptr;
int g_flags = 0;
PlotPreviewTile* g_tile = nullptr;
std::FILE* g_stream = nullptr;
std::vector<char> g_buffer;
PlotBreakFn g_breakTest = nullptr;
PlotBreakFn g_confirm = nullptr;
int g_colour = -1;

int BreakTest() {
    return g_breakTest ? g_breakTest() : CheckUserBreak();
}

// ---- The module's callbacks
// ---------------------------------------------------------------------------------

void ToPlot(int x, int y, int* px, int* py) {
    const Viewport* v = CurrentViewport;
    double ex = x, ey = y;
    if (v && v->virtualScaleX != 0.0 && v->virtualScaleY != 0.0) {
        ex = (x + 0.5) / v->virtualScaleX + v->marginWindow[0];
        ey = (y + 0.5) / v->virtualScaleY + v->marginWindow[2];
    }
    PlotMapPoint(ex, ey, px, py);
}

void PlotVector(int kind, int x1, int y1, int x2, int y2) {
    if (!g_output) return;
    int a = 0, b = 0, c = 0, d = 0;
    if (kind == 1 || kind == 3) {
        ToPlot(x1, y1, &a, &b);
        ToPlot(x2, y2, &c, &d);
        ++g_state.itemsOutput;
    }
    g_output(kind, a, b, c, d);
}

void PlotAttr(int kind, int layer, int colour, ObjectId) {
    if (!g_output || kind == 31 || kind == 32) return;
    if (colour == kColourByLayerValue) colour = std::abs(LayerColourOf(layer));
    if (colour == kColourByBlockValue) colour = 7;
    if (kind != kAttrColourChange && colour == g_colour) return;
    g_colour = colour;
    g_output(kAttrColourChange, colour, 0, 0, 0);
}

int PlotEnd(int) {
    return 0;
}

// ---- The entity count
// -----------------------------------------------------------------------------------------

struct CountLevel {
    ReaderPosition resume;
    long multiplier;
    ObjectId block;
};

long CountEntities() {
    const EditStateScope editState;
    long count = 0;
    long multiplier = 1;
    std::vector<CountLevel> stack;
    IdResolveAndForward(&GlobalEntityReader(), ModelSpaceId(), 0);
    for (;;) {
        if (EntityReadNext() != 0) {
            if (stack.empty()) break;
            EntityReaderSeek(stack.back().resume);
            multiplier = stack.back().multiplier;
            stack.pop_back();
            continue;
        }
        const LegacyEntityRecord& r = EntityRecord();
        count += multiplier;
        if (r.TypeCode == kTypeCodeBlockEnd) {
            if (stack.empty()) continue;
            EntityReaderSeek(stack.back().resume);
            multiplier = stack.back().multiplier;
            stack.pop_back();
            continue;
        }
        if (r.TypeCode != kTypeCodeBlockRef || stack.size() >= kCountDepthMax) continue;
        ObjectId block = kNullObjectId;
        if (ObjectIdFromIndexSlow(&block, r.BlockIndex, kLegacyKindBlock, nullptr) != 0 ||
            block == kNullObjectId)
            continue;
        bool open = false;
        for (const CountLevel& level : stack) open = open || level.block == block;
        if (open) continue;
        stack.push_back({EntityReaderPosition(), multiplier, block});
        const long columns = r.Columns > 1 ? r.Columns : 1;
        const long rows = r.Rows > 1 ? r.Rows : 1;
        multiplier *= columns * rows;
        IdResolveAndForward(&GlobalEntityReader(), block, 1);
    }
    return count;
}

// The vector output reset the application core installed (read without changing it).
void VectorOutputResetRun() {
    const DrawStateResetFn reset = DrawStateResetSet(nullptr);
    DrawStateResetSet(reset);
    if (reset) reset();
}

bool PlotViewportMake();
void PlotViewportDrop();

// ---- The measured extents
// ----------------------------------------------------------------------------------------

// The bounds (eye coordinates) of the vectors a measuring pass was given.
double g_bounds[4];
bool g_boundsAny = false;

void MeasureVector(int kind, int x1, int y1, int x2, int y2) {
    if (kind != 1 && kind != 3) return;
    const Viewport* v = CurrentViewport;
    if (!v || v->virtualScaleX == 0.0 || v->virtualScaleY == 0.0) return;
    const int xs[2] = {x1, x2}, ys[2] = {y1, y2};
    for (int i = 0; i < 2; ++i) {
        const double ex = (xs[i] + 0.5) / v->virtualScaleX + v->marginWindow[0];
        const double ey = (ys[i] + 0.5) / v->virtualScaleY + v->marginWindow[2];
        if (!g_boundsAny) {
            g_bounds[0] = g_bounds[2] = ex;
            g_bounds[1] = g_bounds[3] = ey;
            g_boundsAny = true;
        }
        g_bounds[0] = std::min(g_bounds[0], ex);
        g_bounds[1] = std::min(g_bounds[1], ey);
        g_bounds[2] = std::max(g_bounds[2], ex);
        g_bounds[3] = std::max(g_bounds[3], ey);
    }
}
void MeasureAttr(int, int, int, ObjectId) {}

// Shows the eye rectangle in the current viewport.
void ViewShow(const double r[4]) {
    Viewport* v = CurrentViewport;
    v->viewCentreX = (r[0] + r[2]) / 2;
    v->viewCentreY = (r[1] + r[3]) / 2;
    const double aspect = v->aspectRatio() > 0 ? v->aspectRatio() : 1.0;
    v->viewHeight() = std::max(r[3] - r[1], (r[2] - r[0]) / aspect);
    v->fastZoom = 1;
    ViewportComputeWindow(kWindowAllowVirtual | kWindowNoNotify);
}

// The drawing's extents as the entities draw them, in eye coordinates → false when nothing draws. The view
// starts at the stored extents (or limits) and widens while what is drawn reaches its edge; each pass
// draws every entity whose layer is on.
bool ExtentsMeasure(double rect[4]) {
    double fit[4];
    double r[4] = {0, 0, 12, 9};
    // The stored extents when they are usable (an empty box is the sentinels' huge values).
    const auto usable = [](const double* f) {
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(f[i]) || std::fabs(f[i]) > kMeasureFar) return false;
        return f[0] >= 0 && f[3] >= 0;
    };
    if (ViewportFitExtents(fit, 0.0) && usable(fit)) {
        r[0] = fit[1] - fit[3] / 2;
        r[2] = fit[1] + fit[3] / 2;
        r[1] = fit[2] - fit[0] / 2;
        r[3] = fit[2] + fit[0] / 2;
    }
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
        const double w = std::max(r[2] - r[0], kMeasureLeast), h = std::max(r[3] - r[1], kMeasureLeast);
        const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
        const double shown[4] = {cx - w, cy - h, cx + w, cy + h};
        ViewShow(shown);
        g_boundsAny = false;
        {
            const EditStateScope editState;
            IdResolveAndForward(&GlobalEntityReader(), ModelSpaceId(), 0);
            while (EntityReadNext() == 0) {
                const int layer = EntityRecord().LayerIndex;
                if (LayerColourOf(layer) > 0 && !ViewportBitTest(CurrentViewport, layer)) DrawCurrentEntity();
            }
            BlockContextFree();
        }
        if (!g_boundsAny) return false;
        const double* lw = CurrentViewport->limitWindow;
        const double edgeX = (lw[1] - lw[0]) * kMeasureEdge, edgeY = (lw[3] - lw[2]) * kMeasureEdge;
        const bool inside = g_bounds[0] > lw[0] + edgeX && g_bounds[2] < lw[1] - edgeX &&
                            g_bounds[1] > lw[2] + edgeY && g_bounds[3] < lw[3] - edgeY;
        if (inside) {
            // Found within a much larger view: measured again in a view of the bounds themselves, so that
            // the virtual pixels are fine enough.
            const double bw = std::max(g_bounds[2] - g_bounds[0], kMeasureLeast);
            const double bh = std::max(g_bounds[3] - g_bounds[1], kMeasureLeast);
            if ((lw[1] - lw[0] > kMeasureRefine * bw || lw[3] - lw[2] > kMeasureRefine * bh) &&
                pass + 1 < kMeasurePasses) {
                // The bounds are known to a few virtual pixels of this view.
                const Viewport* v = CurrentViewport;
                const double px = (lw[1] - lw[0]) / std::max(v->virtualPixelsX, 1.0) * kMeasureSlack;
                const double py = (lw[3] - lw[2]) / std::max(v->virtualPixelsY, 1.0) * kMeasureSlack;
                r[0] = g_bounds[0] - px;
                r[1] = g_bounds[1] - py;
                r[2] = g_bounds[2] + px;
                r[3] = g_bounds[3] + py;
                continue;
            }
            for (int i = 0; i < 4; ++i) rect[i] = g_bounds[i];
            return true;
        }
        // Reached the edge: widen around what was found.
        r[0] = std::min(r[0], g_bounds[0]) - 4 * w;
        r[1] = std::min(r[1], g_bounds[1]) - 4 * h;
        r[2] = std::max(r[2], g_bounds[2]) + 4 * w;
        r[3] = std::max(r[3], g_bounds[3]) + 4 * h;
    }
    for (int i = 0; i < 4; ++i) rect[i] = g_bounds[i];
    return true;
}

void TileFill(int colour) {
    if (!g_tile) return;
    ++g_tile->fills;
    g_tile->lastColour = colour;
}

// A plan viewport of the plot's own, as the first viewport of the drawing.
bool PlotViewportMake() {
    auto* v = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
    if (!v) return false;
    ViewportListHead = ActiveChainHead = CurrentViewport = v;
    SecondaryChainHead = nullptr;
    ViewportInitRecord();
    if (ViewportWordsCreateFor(v) != 0) {
        PlotViewportDrop();
        return false;
    }
    ViewportGeometryInit(&v->geometry);
    int width = 1, height = 1;
    PlotImageSize(PlotSetupCurrent(), &width, &height);
    v->screenWidth = static_cast<std::uint32_t>(width);
    v->screenHeight = static_cast<std::uint32_t>(height);
    v->pixelX1 = width - 1;
    v->pixelY1 = height - 1;
    v->aspectRatio() = static_cast<double>(width) / height;
    v->viewHeight() = 1.0;
    v->fastZoom = 1;
    // Virtual pixels 4096 to an image pixel: the vectors' ends come back to the plot exact.
    v->virtualScreenWidth = width * kPlotVirtualPerPixel;
    v->virtualScreenHeight = height * kPlotVirtualPerPixel;
    TiledLayout = 1;
    ViewportComputeWindow(kWindowAllowVirtual | kWindowNoNotify);
    return true;
}

void PlotViewportDrop() {
    ViewportsDeleteAll();
    ViewportListHead = ActiveChainHead = SecondaryChainHead = CurrentViewport = nullptr;
}

}  // namespace

const PlotLoopState& PlotLoopStateGet() {
    return g_state;
}

long PlotEntityCount() {
    return CountEntities();
}

PlotBreakFn PlotBreakTestSet(PlotBreakFn test) {
    const PlotBreakFn previous = g_breakTest;
    g_breakTest = test;
    return previous;
}

PlotBreakFn PlotConfirmSet(PlotBreakFn confirm) {
    const PlotBreakFn previous = g_confirm;
    g_confirm = confirm;
    return previous;
}

void PlotOutputClose() {
    if (g_stream) std::fclose(g_stream);
    g_stream = nullptr;
    g_buffer.clear();
    g_buffer.shrink_to_fit();
    g_state.bufferSize = 0;
}

// The rectangle (eye x0, y0, x1, y1 of the current viewport) of the named view of the drawing: its frame
// (centre, width and height in the view's own plane through its target, turned by its twist) taken to world
// coordinates and boxed. → false when the drawing has no view of the name.
bool NamedViewRect(const char* name, double rect[4]) {
    const ObjectId id = name && *name ? TaggedRecordIdByName(kRecordKindView, name) : kNullObjectId;
    if (id == kNullObjectId) return false;
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk || !record) return false;
    const ViewBlock view = static_cast<ViewTableRecordImpl*>(TableRecordImplOf(record))->view;
    IgnoreResult(ObjectClose(record));
    Vector3 direction = view.direction;
    if (LengthFromCoords(direction.x, direction.y, direction.z) == 0.0) direction = Vector3(0, 0, 1);
    Vector3 x;
    if (ExtrusionXAxis(&x, direction) != 0) return false;
    const double length = LengthFromCoords(direction.x, direction.y, direction.z);
    const Vector3 n(direction.x / length, direction.y / length, direction.z / length);
    const Vector3 y(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x);
    // The twist turns the picture counter-clockwise: the frame's own axes turn the other way.
    const double c = std::cos(view.twist), s = std::sin(view.twist);
    const Vector3 across(c * x.x - s * y.x, c * x.y - s * y.y, c * x.z - s * y.z);
    const Vector3 up(s * x.x + c * y.x, s * x.y + c * y.y, s * x.z + c * y.z);
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (int corner = 0; corner < 4; ++corner) {
        const double u = view.centre.x + ((corner & 1) ? 0.5 : -0.5) * view.width;
        const double v = view.centre.y + ((corner & 2) ? 0.5 : -0.5) * view.height;
        const double p[3] = {view.target.x + u * across.x + v * up.x, view.target.y + u * across.y + v * up.y,
                             view.target.z + u * across.z + v * up.z};
        for (int i = 0; i < 3; ++i) {
            box[i] = std::min(box[i], p[i]);
            box[3 + i] = std::max(box[3 + i], p[i]);
        }
    }
    ExtentsBoxToScreen(box, rect);
    return true;
}

int PlotOutputBegin(PlotOutputFn output, int flags, PlotOutputFn second, PlotPreviewTile* tile, int kind) {
    g_output = output;
    g_second = second;
    g_flags = flags;
    g_tile = tile;
    if (g_tile) {
        g_tile->fills = 0;
        TileFill(kPreviewStartColour);
    }
    if (kind == kPlotBeginFallback) {
        g_state.ready = 0;
        return 1;
    }
    PlotOutputClose();
    const int fallbackRuns = g_state.fallbackRuns;
    g_state = PlotLoopState{};
    g_state.fallbackRuns = fallbackRuns;
    g_state.entityCount = CountEntities();
    g_stream = std::tmpfile();
    if (!g_stream) {
        ConsolePrint("%s", MsgTextOr(kPlotLoopGroup, 1, "The temporary plot file could not be opened.\n"));
        return 0;
    }
    try {
        g_buffer.resize(kPlotBufferSize);
    } catch (...) {
        g_buffer.resize(kPlotBufferSmall);
    }
    g_state.bufferSize = static_cast<int>(g_buffer.size());
    g_state.ready = 1;
    return 1;
}

int PlotOutputBeginFor(PlotOutputFn output, int flags, PlotOutputFn second, int kind) {
    return PlotOutputBegin(output, flags, second, nullptr, kind);
}

void PlotOutputRun(char area, const char* argument, int mode) {
    static_cast<void>(mode);
    if (!g_state.ready) {
        // The fallback step: nothing was prepared, nothing is drawn.
        ++g_state.fallbackRuns;
        return;
    }
    g_state.stopped = 0;
    g_state.steps = 0;
    g_state.itemsOutput = 0;
    g_state.confirmations = 0;
    g_colour = -1;
    // Without a display (a console run) there is no viewport: the plot makes one of its own for the run.
    const bool ownView = CurrentViewport == nullptr;
    if (ownView && !PlotViewportMake()) {
        g_state.ready = 0;
        return;
    }
    Viewport* const savedCurrent = CurrentViewport;
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    {
        const EditStateScope editState;
        // The viewport as it was; the plot area changes its view for the run.
        const Viewport savedView = *savedCurrent;
        ViewportsIsolateCurrent();
        int areaSet = 0;
        if (area == 'E' || area == 'e') {
            // The extents as the entities draw them (the stored extents need not be current).
            OutputVector = &MeasureVector;
            OutputAttr = &MeasureAttr;
            OutputEnd = &PlotEnd;
            double rect[4];
            if (ExtentsMeasure(rect)) areaSet = PlotAreaRect(rect);
        } else if (area == 'V' || area == 'v') {
            double rect[4];
            if (NamedViewRect(argument, rect)) {
                areaSet = PlotAreaRect(rect);
            } else {
                ConsolePrint(MsgTextOr(kPlotLoopGroup, 29, "View %s is not in the drawing.\n"), argument ? argument : "");
                g_state.stopped = 1;
            }
        } else {
            areaSet = PlotArea(area, argument);
        }
        OutputVector = &PlotVector;
        OutputAttr = &PlotAttr;
        OutputEnd = &PlotEnd;
        if (!areaSet && !g_state.stopped) {
            ConsolePrint("%s", MsgTextOr(kPlotLoopGroup, 2, "The plot area is empty.\n"));
            g_state.stopped = 1;
        } else {
            IdResolveAndForward(&GlobalEntityReader(), ModelSpaceId(), 0);
        }
        long progress = 0;
        long lastBreakTest = 0;
        bool asked = false;
        while (!g_state.stopped && EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            // Left out: layers off, and layers frozen in this viewport.
            const int layer = r.LayerIndex;
            const bool plotted = LayerColourOf(layer) > 0 && !ViewportBitTest(CurrentViewport, layer);
            if (g_state.steps - g_state.itemsOutput > kPlotPollLead) {
                ++g_state.polls;
                if (g_output && g_output(0, 0, 0, 0, 0) == -1) {
                    g_state.stopped = 1;
                    break;
                }
                g_state.steps = g_state.itemsOutput;
                if (BreakTest()) {
                    g_state.stopped = 1;
                    break;
                }
            }
            if (progress - lastBreakTest > kPlotBreakEvery) {
                lastBreakTest = progress;
                if (BreakTest()) {
                    g_state.stopped = 1;
                    break;
                }
            }
            if (!asked && (r.TypeCode == kConfirmTypeFirst || r.TypeCode == kConfirmTypeSecond)) {
                asked = true;
                ++g_state.confirmations;
                if ((g_confirm ? g_confirm() : ConfirmAfterWarning()) == 1) {
                    g_state.stopped = 1;
                    break;
                }
            }
            if (plotted) DrawCurrentEntity();
            ++g_state.steps;
            ++progress;
        }
        // The clean-up runs however the loop ended.
        OutputVector = savedVector;
        OutputAttr = savedAttr;
        OutputEnd = savedEnd;
        ++g_state.finishCalls;
        if (g_output) g_output(kPlotOutputFinish, 0, 0, 0, 0);
        if (g_second) g_second(kPlotOutputFinish, 0, 0, 0, 0);
        BlockContextFree();
        VectorOutputResetRun();
        ViewportsRestore();
        *savedCurrent = savedView;
        CurrentViewport = savedCurrent;
    }
    if (ownView) PlotViewportDrop();
    if (g_state.stopped) ConsolePrint("%s", MsgTextOr(kPlotLoopGroup, 11, "The plot was stopped.\n"));
    TileFill(kPreviewFinishColour);
    g_state.ready = 0;
}

}  // namespace drafter
