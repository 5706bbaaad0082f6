// The view changes through the real command loop in a displayed session (one viewport of 1024 x 768 pixels,
// aspect 4/3, the limits 0,0 to 12,9 shown at first: height 9 around 6,4.5): ZOOM's answers as a table, the
// fit with and without extents growth, the refusal inside a transparent command, the dynamic box on scripted
// picks and points, PAN by a typed displacement, the restores that keep bit 3 of the view flags, and a zoomed
// view that is saved with the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/view/view_changes.h"
#include "commands/view/view_regen.h"
#include "display/display_services.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace view_changes_test {

struct SeenView {
    int present = 0;
    double height = 0.0, cx = 0.0, cy = 0.0;
    std::int16_t viewMode = 0;
    std::int16_t commandActive = -1;
    int updates = 0;  // the window side's view updates since the probe on DBLIST counted from 0
};
int g_updates = 0;
SeenView g_seen;

int Look(const char*) {
    g_seen = SeenView{};
    if (Viewport* v = CurrentViewport) {
        g_seen.present = 1;
        g_seen.height = v->viewHeight();
        g_seen.cx = v->viewCentreX;
        g_seen.cy = v->viewCentreY;
        g_seen.viewMode = v->viewMode;
    }
    g_seen.commandActive = ViewCommandActive;
    g_seen.updates = g_updates;
    return kCommandDone;
}

// Picks for the point reads of a test: each read asks the pointer first; a queued entry that is a pick is
// taken, an entry that is not lets the read take the next typed line.
struct QueuedRead {
    bool pick;
    Point3 point;
};
std::deque<QueuedRead> g_reads;

int QueuedPointer(Point3* point, int* modifiers) {
    if (g_reads.empty()) return 0;
    const QueuedRead read = g_reads.front();
    g_reads.pop_front();
    if (!read.pick) return 0;
    *point = read.point;
    *modifiers = 0;
    return 1;
}

class ViewChangesTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        oldPointer_ = InputPointServicesGet();
        g_reads.clear();
        ViewCommandActive = 7;
    }
    void TearDown() override {
        InputPointServicesSet(oldPointer_);
        g_reads.clear();
        ViewCommandActive = 0;
        HeadlessSession::TearDown();
    }

    // A displayed session on a new drawing with a line from 1,1 to 5,5 (extents 1..5 in x and y): the keys,
    // then STATUS (the probe) → the view it saw.
    SeenView Session(const std::string& keys, const std::function<int(const char*)>& before = {},
                     bool withLine = true) {
        Probe(kCmdStatus, &Look);
        if (before) Probe(kCmdDblist, before);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        SessionLoopReset();
        g_seen = SeenView{};
        Run(plan, "", (withLine ? "LINE\n1,1\n5,5\n\n" : "") + keys + "STATUS\nQUIT\n");
        return g_seen;
    }

    void UsePicks() {
        InputPointServices services = InputPointServicesGet();
        services.pointerEvent = &QueuedPointer;
        InputPointServicesSet(services);
    }

    InputPointServices oldPointer_{};
    int runs_ = 0;
};

// Each answer's view (the start: height 9 around 6,4.5); ViewCommandActive is back to the value it had.
TEST_F(ViewChangesTest, ZoomAnswersSetTheirView) {
    const struct {
        const char* what;
        const char* keys;
        double height, cx, cy;
        const char* printed;  // a text the run prints, or ""
    } cases[] = {
        {"a window by two corners", "ZOOM\n1,1\n5,3\n", 3, 3, 2, ""},
        {"a window picked the other way round", "ZOOM\n5,3\n1,1\n", 3, 3, 2, ""},
        {"Window", "ZOOM\nW\n1,1\n5,3\n", 3, 3, 2, ""},
        {"a typed factor of the limits' view", "ZOOM\n3\n", 3, 6, 4.5, ""},
        {"a typed factor of the current view", "ZOOM\n2X\n", 4.5, 6, 4.5, ""},
        {"Scale", "ZOOM\nS\n0.5X\n", 18, 6, 4.5, ""},
        {"In", "ZOOM\nI\n", 4.5, 6, 4.5, ""},
        {"Out", "ZOOM\nO\n", 18, 6, 4.5, ""},
        {"Center with a height", "ZOOM\nC\n2,3\n3\n", 3, 2, 3, ""},
        {"Center with a factor", "ZOOM\nC\n2,3\n2X\n", 4.5, 2, 3, ""},
        {"Center keeping the centre and height", "ZOOM\nC\n\n\n", 9, 6, 4.5, ""},
        {"Left", "ZOOM\nL\n1,1\n3\n", 3, 3, 2.5, ""},
        {"Extents (the box from its left edge at the aspect)", "ZOOM\nE\n", 4, 11.0 / 3, 3, ""},
        {"All after In", "ZOOM\nI\nZOOM\nA\n", 9, 6, 4.5, ""},
        {"Previous after two zooms", "ZOOM\nI\nZOOM\nC\n2,3\n\nZOOM\nP\n", 4.5, 6, 4.5, ""},
        {"Previous twice", "ZOOM\nI\nZOOM\nC\n2,3\n\nZOOM\nP\nZOOM\nP\n", 9, 6, 4.5, ""},
        {"Previous without history", "ZOOM\nP\n", 9, 6, 4.5, "No previous view"},
        {"Vmax shows the whole generated window", "ZOOM\nV\n", 18, 6, 4.5, ""},
        {"a text that is no answer, then nothing", "ZOOM\nfoo\n\n", 9, 6, 4.5, "Give a point, a factor"},
        {"a text at the other corner starts again", "ZOOM\n1,1\nfoo\nI\n", 4.5, 6, 4.5,
         "Give a point, a factor"},
        {"an option at the other corner", "ZOOM\n1,1\nO\n", 18, 6, 4.5, ""},
        {"nXP outside the paper layout", "ZOOM\n2XP\n", 9, 6, 4.5, "paper units (nXP)"},
        {"In, then undone", "ZOOM\nI\nUNDO\n1\n", 9, 6, 4.5, ""},
        {"an empty answer", "ZOOM\n\n", 9, 6, 4.5, ""},
        {"a cancel", "ZOOM\n\x03", 9, 6, 4.5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewCommandActive = 7;
        const SeenView seen = Session(c.keys);
        ASSERT_EQ(1, seen.present) << Output();
        EXPECT_NEAR(c.height, seen.height, 1e-9) << Output();
        EXPECT_NEAR(c.cx, seen.cx, 1e-9);
        EXPECT_NEAR(c.cy, seen.cy, 1e-9);
        EXPECT_EQ(7, seen.commandActive);
        if (*c.printed) {
            EXPECT_TRUE(Has(Output(), c.printed)) << Output();
        }
        EXPECT_EQ(0, ViewChangeFailure());
    }
}

// The fit runs twice only when its regeneration found the extents larger than recorded: a bounds service
// that keeps (1,1)-(2,2) until a regeneration pass ran, then (1,1)-(5,5).
SpaceBounds g_small, g_large;
bool g_grow = false, g_grown = false;
RegenPassFn g_realPass = nullptr;
void FakeBounds(int, SpaceBounds* out) {
    *out = g_grown ? g_large : g_small;
}
int GrowingPass(int cause, int p, int v) {
    const int result = g_realPass ? g_realPass(cause, p, v) : 1;
    if (g_grow) g_grown = true;
    return result;
}

TEST_F(ViewChangesTest, TheFitRunsAgainWhenTheRegenerationGrewTheExtents) {
    g_small.limitsMin = Point2{0, 0};
    g_small.limitsMax = Point2{12, 9};
    g_small.limitsCheck = 0;
    g_large = g_small;
    g_small.extentsMin = Point3(1, 1, 0);
    g_small.extentsMax = Point3(2, 2, 0);
    g_large.extentsMin = Point3(1, 1, 0);
    g_large.extentsMax = Point3(5, 5, 0);
    const ViewGeometryServices previous = ViewGeometryServicesSet(ViewGeometryServices{});
    ViewGeometryServices fake = previous;
    fake.spaceBounds = &FakeBounds;
    g_realPass = RegenEntityPassSet(&GrowingPass);
    const struct {
        bool grow;
        double height, cx, cy;
        bool again;
    } cases[] = {
        {false, 1, 1 + 2.0 / 3, 1.5, false},  // (1,1)-(2,2) at the aspect 4/3, from its left edge
        {true, 4, 1 + 8.0 / 3, 3, true},      // fitted again to (1,1)-(5,5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grow ? "grown" : "kept");
        g_grow = c.grow;
        g_grown = false;
        const SeenView seen = Session("DBLIST\nZOOM\nE\n", [&fake](const char*) {
            ViewGeometryServicesSet(fake);
            return kCommandDone;
        });
        ViewGeometryServicesSet(previous);
        EXPECT_NEAR(c.height, seen.height, 1e-9) << Output();
        EXPECT_NEAR(c.cx, seen.cx, 1e-9);
        EXPECT_NEAR(c.cy, seen.cy, 1e-9);
        EXPECT_EQ(c.again, Has(Output(), "fitting again")) << Output();
        EXPECT_FALSE(Has(Output(), "The drawing is empty")) << Output();
    }
    RegenEntityPassSet(g_realPass);
    g_grow = g_grown = false;
}

TEST_F(ViewChangesTest, AllFitsTheLimitsAndTheExtentsAndAnEmptyDrawingSaysSo) {
    // A line beyond the limits widens the view of All.
    const SeenView wide = Session("LINE\n-6,0\n0,3\n\nZOOM\nA\n");
    EXPECT_NEAR(13.5, wide.height, 1e-9) << Output();  // (-6..12) / (4/3) = 13.5
    EXPECT_NEAR(-6 + 9, wide.cx, 1e-9);
    EXPECT_NEAR(13.5 / 2, wide.cy, 1e-9);
    // An empty drawing: Extents says so and shows the limits.
    const SeenView empty = Session("ZOOM\nE\n", {}, false);
    EXPECT_TRUE(Has(Output(), "The drawing is empty")) << Output();
    EXPECT_NEAR(9, empty.height, 1e-9);
}

// Inside another command (level 2; the probe runs them at that depth): without fast zoom ZOOM and PAN refuse
// with a beep, read nothing and change nothing; with it they apply. ViewCommandActive is back either way.
int g_depth = 2;
TEST_F(ViewChangesTest, TransparentViewChangesNeedFastZoom) {
    const struct {
        const char* what;
        bool zoom;
        int fastZoom;
        double height, cx;
        const char* printed;
    } cases[] = {
        {"ZOOM refused", true, 0, 9, 6, "ZOOM cannot be used transparently"},
        {"PAN refused", false, 0, 9, 6, "PAN cannot be used transparently"},
        {"ZOOM with fast zoom", true, 1, 4.5, 6, ""},
        {"PAN with fast zoom", false, 1, 9, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fast = c.fastZoom;
        const bool zoom = c.zoom;
        const int beeps = Beeps();
        // The answer "I" (In) is read only by a ZOOM that runs.
        const SeenView seen = Session(zoom && fast ? "DBLIST\nI\n" : "DBLIST\n", [fast, zoom](const char*) {
            CurrentViewport->fastZoom = static_cast<std::int16_t>(fast);
            ViewRegenSources sources{};
            sources.commandDepth = [] { return g_depth; };
            const ViewRegenSources previous = ViewRegenSourcesSet(sources);
            const double by[3] = {1, 0, 0};
            if (zoom)
                IgnoreResult(ZoomCommand());
            else
                IgnoreResult(PanByDisplacement(by));
            ViewRegenSourcesSet(previous);
            return kCommandDone;
        });
        EXPECT_NEAR(c.height, seen.height, 1e-9) << Output();
        EXPECT_NEAR(c.cx, seen.cx, 1e-9);
        EXPECT_EQ(7, seen.commandActive);
        if (*c.printed) {
            EXPECT_TRUE(Has(Output(), c.printed)) << Output();
            EXPECT_EQ(beeps + 1, Beeps());
        } else {
            EXPECT_EQ(beeps, Beeps()) << Output();
        }
    }
}

// 'ZOOM and 'PAN typed at a point prompt of LINE run inside it (the viewport has fast zoom) and LINE goes on
// from its prompt: the second segment ends where the third answer puts it.
TEST_F(ViewChangesTest, TransparentViewChangesRunAtAPointPrompt) {
    const struct {
        const char* what;
        const char* keys;
        double height, cx, cy;
    } cases[] = {
        {"'ZOOM In", "'ZOOM\nI\n", 4.5, 6, 4.5},
        {"'PAN", "'PAN\n0,0\n1,0\n", 9, 5, 4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SeenView seen = Session(std::string("LINE\n2,2\n") + c.keys + "3,3\n\n");
        EXPECT_NEAR(c.height, seen.height, 1e-9) << Output();
        EXPECT_NEAR(c.cx, seen.cx, 1e-9);
        EXPECT_NEAR(c.cy, seen.cy, 1e-9);
        EXPECT_FALSE(Has(Output(), "Invalid")) << Output();
        EXPECT_FALSE(Has(Output(), "Unknown command")) << Output();
        // The transparent command's own prompt, then LINE's prompt again, answered by 3,3.
        EXPECT_TRUE(Has(Output(), "3,3")) << Output();
        EXPECT_EQ(2, Count(Output(), "Command: LINE")) << Output();
    }
}

TEST_F(ViewChangesTest, PanMovesTheViewByTheDisplacementAndEntersTheHistory) {
    const struct {
        const char* what;
        const char* keys;
        double cx, cy;
    } cases[] = {
        {"one point", "PAN\n1,2\n\n", 5, 2.5},
        {"two points", "PAN\n0,0\n3,1\n", 3, 3.5},
        {"then Previous", "PAN\n0,0\n3,1\nZOOM\nP\n", 6, 4.5},
        {"cancelled", "PAN\n\x03", 6, 4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SeenView seen = Session(c.keys);
        EXPECT_NEAR(9, seen.height, 1e-9) << Output();
        EXPECT_NEAR(c.cx, seen.cx, 1e-9) << Output();
        EXPECT_NEAR(c.cy, seen.cy, 1e-9);
        EXPECT_EQ(7, seen.commandActive);
    }
}

// The dynamic box: typed points move or size it as the cursor would, a pick also switches between moving
// and sizing, Enter takes the box, a cancel keeps the view.
TEST_F(ViewChangesTest, TheDynamicBoxFollowsTheScriptedCursor) {
    UsePicks();
    const QueuedRead typed{false, {}};
    // Moving: the 12 x 9 box centred on (6,4.5). Sizing from its left edge 0: 4 wide (3 high, centred on
    // y 3), 5 wide at the pick (5,5). Moving again: centred on (6,4): 5 x 3.75.
    const SeenView taken = Session("DBLIST\nZOOM\nD\n4,3\n6,4\n\n", [typed](const char*) {
        g_reads = {typed,  // the option
                   {true, {6, 4.5, 0}},
                   typed,
                   {true, {5, 5, 0}},
                   typed,
                   typed};
        return kCommandDone;
    });
    EXPECT_NEAR(3.75, taken.height, 1e-9) << Output();
    EXPECT_NEAR(6, taken.cx, 1e-9);
    EXPECT_NEAR(4, taken.cy, 1e-9);
    EXPECT_TRUE(g_reads.empty());
    // Moved far off, the box is pushed back inside the overall window, its size kept.
    const SeenView pushed = Session("ZOOM\nD\n100,100\n\n");
    EXPECT_NEAR(9, pushed.height, 1e-9) << Output();
    EXPECT_GT(pushed.cx, 6);
    EXPECT_LT(pushed.cx + 6, 100);
    EXPECT_LT(pushed.cy + 4.5, 100);
    // Sizing below the smallest width keeps the smallest (a share of the overall window).
    const SeenView least = Session("DBLIST\nZOOM\nD\n0.0001,4.5\n\n", [typed](const char*) {
        g_reads = {typed, {true, {6, 4.5, 0}}, typed, typed};
        return kCommandDone;
    });
    EXPECT_GT(least.height, 0.0001 / (4.0 / 3)) << Output();
    EXPECT_LT(least.height, 1.0);
    // A cancel changes nothing.
    const SeenView cancelled = Session("ZOOM\nD\n4,3\n\x03");
    EXPECT_NEAR(9, cancelled.height, 1e-9) << Output();
    EXPECT_NEAR(6, cancelled.cx, 1e-9);
    EXPECT_NEAR(4.5, cancelled.cy, 1e-9);
    EXPECT_EQ(7, cancelled.commandActive);
}

// A restore takes every field of the stored view but bit 3 of the view flags, which stays the viewport's.
std::int16_t g_restoredModes[4][2];
TEST_F(ViewChangesTest, RestoresKeepBit3OfTheViewFlags) {
    Session("DBLIST\n", [](const char*) {
        Viewport* v = CurrentViewport;
        const std::int16_t kept = v->viewMode;
        for (int c = 0; c < 4; ++c) {
            const std::int16_t own = (c & 1) ? 0x8 : 0, stored = (c & 2) ? 0x8 : 0;
            std::uint8_t view[kStoredViewSize];
            ViewportSaveView(view);
            view[96] = static_cast<std::uint8_t>(kViewModeFrontClip | stored);
            v->viewMode = own;
            ViewSnapshotApply(view);
            g_restoredModes[c][0] = v->viewMode;
            v->viewMode = own;
            ViewRestoreSaved(view);
            g_restoredModes[c][1] = v->viewMode;
        }
        v->viewMode = kept;
        ViewportViewModeSync(v);
        return kCommandDone;
    });
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const std::int16_t expected = static_cast<std::int16_t>(kViewModeFrontClip | ((c & 1) ? 0x8 : 0));
        EXPECT_EQ(expected, g_restoredModes[c][0]);
        EXPECT_EQ(expected, g_restoredModes[c][1]);
    }
}

// End to end: a window typed into ZOOM, the drawing ended (saved) and opened again shows the zoomed view.
TEST_F(ViewChangesTest, AZoomedViewIsSavedWithTheDrawing) {
    Probe(kCmdStatus, &Look);
    const std::string plan = MakeDrawing("plan");
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("LINE\n1,1\n5,5\n\nZOOM\nW\n1,1\n5,3\nEND\n", "zoom")));
    SessionLoopReset();
    g_seen = SeenView{};
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "look")));
    ASSERT_EQ(1, g_seen.present) << Output();
    EXPECT_NEAR(3, g_seen.height, 1e-9);
    EXPECT_NEAR(3, g_seen.cx, 1e-9);
    EXPECT_NEAR(2, g_seen.cy, 1e-9);
}

// A failure inside the view computations (here a window without size) is reported with the failing step,
// keeps the view and cancels the command.
TEST_F(ViewChangesTest, AFailedViewComputationKeepsTheViewAndFailsTheCommand) {
    const SeenView seen = Session("ZOOM\n2,2\n2,2\n");
    EXPECT_TRUE(Has(Output(), "The view could not be changed (the window)")) << Output();
    EXPECT_EQ(kViewFailWindowItem, ViewChangeFailure());
    EXPECT_NEAR(9, seen.height, 1e-9);
    EXPECT_NEAR(6, seen.cx, 1e-9);
    EXPECT_NEAR(4.5, seen.cy, 1e-9);
    EXPECT_EQ(7, seen.commandActive);
}

// The box asked for only: the current window moved by the cursor, pushed back inside the overall box and
// returned; the view stays.
int g_returned = -2;
double g_window[4];
TEST_F(ViewChangesTest, TheDynamicBoxCanOnlyReturnItsWindow) {
    const SeenView seen = Session("DBLIST\n4,3\n\n", [](const char*) {
        g_returned = ZoomDynamic(1, g_window);
        return kCommandDone;
    });
    ASSERT_EQ(0, g_returned) << Output();
    // The overall box is the window (0,0)-(12,9); its margin 9 x 0.05 = 0.45 (x 4/3 across): the 12 x 9 box
    // centred on (4,3) is pushed right to -0.6 and up to -0.45.
    EXPECT_NEAR(-0.6, g_window[0], 1e-9);
    EXPECT_NEAR(-0.45, g_window[1], 1e-9);
    EXPECT_NEAR(11.4, g_window[2], 1e-9);
    EXPECT_NEAR(8.55, g_window[3], 1e-9);
    EXPECT_NEAR(9, seen.height, 1e-9);
    EXPECT_NEAR(6, seen.cx, 1e-9);
    const SeenView cancelled = Session("DBLIST\n4,3\n\x03", [](const char*) {
        g_returned = ZoomDynamic(1, g_window);
        return kCommandDone;
    });
    EXPECT_EQ(-1, g_returned);
    EXPECT_NEAR(9, cancelled.height, 1e-9);
}

// A whole drawing read from a tagged file is shown fitted to its limits and extents.
TEST_F(ViewChangesTest, AnImportedDrawingIsFittedToItsLimitsAndExtents) {
    Session("LINE\n-6,0\n0,3\n\nEXPORTTAGGED\nwide\n\n", {}, false);
    Probe(kCmdStatus, &Look);
    SessionLoopReset();
    g_seen = SeenView{};
    Run(Path("fresh.dfd"), "", "IMPORTTAGGED\nwide\nSTATUS\nQUIT\n");
    ASSERT_EQ(1, g_seen.present) << Output();
    EXPECT_NEAR(13.5, g_seen.height, 1e-9) << Output();
    EXPECT_NEAR(3, g_seen.cx, 1e-9);
    EXPECT_NEAR(6.75, g_seen.cy, 1e-9);
}

// A session with the display off keeps no drawing view: ZOOM and PAN say so and change nothing; in a script
// the first stops it (exit 2).
TEST_F(ViewChangesTest, WithoutADrawingViewZoomAndPanSaySo) {
    Probe(kCmdStatus, &Look);
    const std::string plan = MakeDrawing("plan");
    g_seen = SeenView{};
    DisplayOffFlag = 1;
    Run(plan, "", "ZOOM\nPAN\nSTATUS\nQUIT\n");
    EXPECT_EQ(0, g_seen.present);
    EXPECT_EQ(2, Count(Output(), "There is no drawing view to change here")) << Output();
    EXPECT_EQ(7, g_seen.commandActive);
    SessionLoopReset();
    EXPECT_EQ(2, Run(plan, Script("PAN\nZOOM\nEND\n"))) << Output();
    EXPECT_EQ(1, Count(Output(), "There is no drawing view to change here")) << Output();
}

// The window side hears of every applied view change once (its scroll bars follow), of nothing else.
TEST_F(ViewChangesTest, EveryAppliedChangeTellsTheWindowSideOnce) {
    WindowHooks hooks = WindowHooksGet();
    const WindowHooks previous = hooks;
    hooks.viewportUpdate = [] { ++g_updates; };
    WindowHooksSet(hooks);
    const struct {
        const char* what;
        const char* keys;
        int updates;
    } cases[] = {
        {"In", "ZOOM\nI\n", 1},
        {"a window", "ZOOM\n1,1\n5,3\n", 1},
        {"Window", "ZOOM\nW\n1,1\n5,3\n", 1},
        {"Extents", "ZOOM\nE\n", 1},
        {"Vmax", "ZOOM\nV\n", 1},
        {"two changes", "ZOOM\nI\nPAN\n1,0\n\n", 2},
        {"Previous", "ZOOM\nI\nZOOM\nP\n", 2},
        {"the dynamic box taken", "ZOOM\nD\n4,3\n\n", 1},
        {"the dynamic box cancelled", "ZOOM\nD\n4,3\n\x03", 1},
        {"nothing", "ZOOM\n\nZOOM\nP\nPAN\n\x03", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SeenView seen = Session(std::string("DBLIST\n") + c.keys, [](const char*) {
            g_updates = 0;
            return kCommandDone;
        });
        EXPECT_EQ(c.updates, seen.updates) << Output();
    }
    WindowHooksSet(previous);
}

}  // namespace view_changes_test
}  // namespace drafter
