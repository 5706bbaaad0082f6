// Window selection over a drawing of plain lines, at 10 000 and at 100 000 lines in one run: the pick
// query's work for a window (the entity index's box query with its extents prefilter, each candidate's
// display-list vectors tested against the window, the selection's default filters on each hit) against a
// plain box test of every line's extents (the entity opened, its extents taken into virtual pixels and
// tested against the window). The window covers a quarter of the drawing. Beside them the whole path a user
// runs (BM_SelectObjectsWindow): the window typed at "Select objects:" with highlighting on, through the
// query, the filters, the set with its highlight and the previous set. Counters: the entities selected, and
// the cost per entity of the drawing (ns_per_entity); the ratio of each benchmark to the plain loop at each
// size shows whether the selection's overhead grows with the drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "bench/editing_world.h"
#include "bench/regen_bench_world.h"
#include "commands/display/entity_index_box_query.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "display/pick_list.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "input/object_select.h"
#include "input/pick_query.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"
#include "app/input_session.h"
#include "commands/display/screen_clip.h"
#include "display/display_services.h"
#include "display/selection_services.h"
#include "foundation/console.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {
namespace window_select_bench {

// The lines lie in a square of this side; each is 3 units long.
constexpr double kSide = 1000.0;
// The window: the lower-left quarter of the drawing, in virtual pixels (one a unit).
constexpr std::int32_t kWindow[4] = {0, 0, 500, 500};

ApiDatabase* Drawing(int lines) {
    static std::map<int, ApiDatabase*> drawings;
    ApiDatabase*& d = drawings[lines];
    if (d) return d;
    EditingWorldStart();
    d = new ApiDatabase(1);
    EditingWorldUse(d);
    // A grid of short lines evenly over the square, so that a quarter of them lie in the window.
    int per = 1;
    while (per * per < lines) ++per;
    const double step = kSide / per;
    for (int i = 0; i < lines; ++i) {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = kTypeCodeLine;
        r.Normal[2] = 1;
        const double x = (i % per) * step + 0.5, y = (i / per) * step + 0.5;
        r.P1 = Point3(x, y, 0);
        r.P2 = Point3(x + 2, y + 2, 0);
        IgnoreResult(EntityAppendToSpace());
    }
    IgnoreResult(CurrentObjectRelease());
    return d;
}

// The drawing current, regenerated into the benchmark viewport with the pick services installed.
struct World {
    TestViewportList list;
    Viewport* viewport = nullptr;
    explicit World(int lines) {
        ApiDatabase* d = Drawing(lines);
        CurrentDatabaseWrapperSet(d);
        LegacyDatabaseBind(d, 0);
        LegacyIdCachesReset();
        EntityReaderReset();
        viewport = RegenBenchViewport();
        viewport->unitsPerVirtualPixelX = viewport->unitsPerVirtualPixelY = 1.0;
        viewport->screenPerVirtualX = viewport->screenPerVirtualY = 1.0;
        LayerColourSet(0, 7);
        SegmentDrawInstall();
        EntityIndexQueryInstall();
        EntityIndexBoxQueryInstall();
        PickListInstall();
        OutputCallbacksWriterInstall();
        RegenCurrentViewportRebuild();
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        ChainHold = 0;
        CurrentViewport = viewport;
    }
    ~World() {
        CurrentViewport = viewport;
        DisplayListFileClose();
    }
};

void Counters(benchmark::State& state, int lines, long selected) {
    state.counters["selected"] = static_cast<double>(selected);
    state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(lines) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * lines);
}

// The selection: candidates of the box query tested on their vectors, each hit through the default filters.
void BM_WindowSelect(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    World world(lines);
    const PickRegion region = PickRegionBox(kPickRegionWindow, kWindow[0], kWindow[1], kWindow[2], kWindow[3]);
    long selected = 0;
    for (auto _ : state) {
        selected = 0;
        EntityIndexBoxQuery query;
        for (ObjectId id = EntityIndexBoxQueryFirst(&query, region.box); id; id = EntityIndexBoxQueryNext(&query))
            if (PickCandidateTest(&region, id, nullptr) &&
                PickAcceptanceCheck(kSelectDefaultMask | kFilterCount, nullptr, id, id))
                ++selected;
        EntityIndexBoxQueryRelease(&query);
        benchmark::DoNotOptimize(selected);
    }
    IgnoreResult(CurrentObjectRelease());
    Counters(state, lines, selected);
}
BENCHMARK(BM_WindowSelect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- The whole path of a window typed at "Select objects:" ----

// The keys the user types: the window option, its two corners in drawing units, and the empty answer that
// ends the selection.
const char kWindowKeys[] = "W\r0,0\r500,500\r\r";
const char* g_keys = nullptr;
int KeyNext() {
    return g_keys && *g_keys ? static_cast<unsigned char>(*g_keys++) : kInputKeyEnd;
}
void Quiet(void*, int) {}
int HighlightOn() {
    return 1;
}

// SelectObjects as a command calls it, with the keys typed and highlighting on: the prompt, the corners
// read, the box query with its candidates tested on their vectors, the default filters, the set built with
// each member highlighted, the step's report, and at the end the members unhighlighted into the previous
// set.
void BM_SelectObjectsWindow(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    World world(lines);
    ScreenClipServicesInstall();
    SelectionServicesInstall();
    const DisplayServices savedDisplay = DisplayServicesGet();
    DisplayServices display = savedDisplay;
    display.highlightSetting = &HighlightOn;
    DisplayServicesSet(display);
    InputStateReset();
    InputDeviceServices devices{};
    devices.displayQueueSync = &KeyNext;
    devices.displayQueuePoll = &KeyNext;
    InputDeviceServicesSet(devices);
    InputSessionServicesInstall();
    ConsoleCharWriter savedWriter = nullptr;
    void* savedWriterData = nullptr;
    savedWriter = ConsoleWriterGet(&savedWriterData);
    ConsoleWriterSet(&Quiet, nullptr);
    long selected = 0;
    for (auto _ : state) {
        g_keys = kWindowKeys;
        selected = SelectObjects(0, nullptr);
        benchmark::DoNotOptimize(selected);
    }
    ConsoleWriterSet(savedWriter, savedWriterData);
    SelSetFree(SelectionPreviousSet());
    ObjectSelectReset();
    InputDeviceServicesSet({});
    InputSessionServicesSet({});
    InputStateReset();
    DisplayServicesSet(savedDisplay);
    IgnoreResult(CurrentObjectRelease());
    if (selected == 0) state.SkipWithError("the window selected nothing");
    Counters(state, lines, selected);
}
BENCHMARK(BM_SelectObjectsWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plain box test of every line's extents.
void BM_PlainExtentsBox(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    World world(lines);
    long selected = 0;
    for (auto _ : state) {
        selected = 0;
        ApiObject* space = nullptr;
        if (ObjectLoad(ObjectIdToNode(ModelSpaceId()), &space) != kStatusOk) break;
        EntityContainer* list = ObjectImpl(space)->EntityList();
        EntityReader reader;
        EntityReaderInit(&reader);
        EntityReaderStart(&reader, list);
        for (;;) {
            ObjectId id = kNullObjectId;
            if (EntityReaderStepChecked(&reader, list, 0, 1, &id) != kStatusOk || id == kNullObjectId) break;
            std::int32_t box[4];
            if (EntityPixelExtents(id, box) && box[0] >= kWindow[0] - 1 && box[1] >= kWindow[1] - 1 &&
                box[2] <= kWindow[2] + 1 && box[3] <= kWindow[3] + 1)
                ++selected;
        }
        benchmark::DoNotOptimize(selected);
    }
    Counters(state, lines, selected);
}
BENCHMARK(BM_PlainExtentsBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace window_select_bench
}  // namespace drafter
