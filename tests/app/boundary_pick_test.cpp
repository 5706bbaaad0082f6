// The boundary pick loop through the real command loop on real drawings: internal points typed at its
// prompt become chains (one per area, repeats refused, undo of the last pick and of no pick), trace failures
// reported on the command line, islands found inside a boundary, the count question above 1000 visible
// objects, the edges' box margin in a real view; and, end to end, a drawing made by the program's commands,
// saved and reopened, whose pick loop is fed by a script.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_pick.h"
#include "commands/hatch/boundary_trace.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_state.h"
#include "database/entity/entity_complex.h"
#include "editing/current_entity.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "foundation/memory.h"
#include "platform/message_box.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace boundary_pick_test {

constexpr double kHalfPi = 1.5707963267948966;

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What the probe saw of the chains the loop left.
struct SeenRecord {
    int kind;
    double x, y;
    ObjectId source, polyline;
    int origin;
};
struct SeenChain {
    std::uintptr_t flags, pick;
    std::vector<SeenRecord> records;
};
std::vector<SeenChain> g_chains;
int g_result = -100;
int g_islands = 0;
int g_direction = 0;
BoundaryView g_view;

SelectionSet* g_boundarySet = nullptr;  // the boundary set the loop is given (none: everything visible)

int RunPickLoop(const char*) {
    HatchStateReset();
    BoundaryPickReset();
    HatchSetsGet().boundary = g_boundarySet;
    HatchContext& c = HatchContextGet();
    HatchContextInit(&c);
    HatchIslandDetection() = g_islands;
    g_result = BoundaryPickLoop(&c, g_direction);
    g_view = BoundaryViewGet();
    g_chains.clear();
    for (EntityChain* chain = c.chains; chain; chain = chain->next) {
        SeenChain seen{chain->commandWords[0], chain->commandWords[1], {}};
        for (const ChainRecord* r = chain->first; r; r = r->next) {
            const BoundaryEdge* e = BoundaryRecordEdge(r);
            seen.records.push_back({r->kind, r->start.x, r->start.y, r->source, e ? e->polyline : 0,
                                    e ? e->origin : -1});
        }
        g_chains.push_back(seen);
    }
    EntityChainFreeAll(&c.chains);
    EntityChainReset();  // the texts the islands' search met: the hatch step empties that set
    BoundaryPickReset();
    BoundaryEdgesReset();
    HatchStateReset();
    return kCommandDone;
}

// Entities appended to the current drawing (user coordinates are world coordinates in a new drawing).
ObjectId AddLine(double x1, double y1, double x2, double y2) {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = Point3(x1, y1, 0);
    EntityRecord().P2 = Point3(x2, y2, 0);
    EXPECT_EQ(0, EntityAppendAndDraw());
    return EntityReaderCurrent(&GlobalEntityReader());
}
void AddSquare(double x0, double y0, double x1, double y1) {
    AddLine(x0, y0, x1, y0);
    AddLine(x1, y0, x1, y1);
    AddLine(x1, y1, x0, y1);
    AddLine(x0, y1, x0, y0);
}
void AddCircle(double cx, double cy, double r) {
    EntityNewOfType(kTypeCodeCircle);
    EntityRecord().Center = Point3(cx, cy, 0);
    EntityRecord().Radius = r;
    EXPECT_EQ(0, EntityAppendAndDraw());
}

double Area(const SeenChain& chain) {
    double area = 0.0;
    for (std::size_t i = 0; i < chain.records.size(); ++i) {
        const SeenRecord& a = chain.records[i];
        const SeenRecord& b = chain.records[(i + 1) % chain.records.size()];
        area += 0.5 * (a.x * b.y - b.x * a.y);
    }
    return area;
}

class BoundaryPickTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        g_chains.clear();
        g_result = -100;
        g_islands = 0;
        g_direction = 0;
        Probe(kCmdStatus, &RunPickLoop);
    }
    // Runs the pick loop on the drawing with the keys typed at its prompt.
    void Pick(const std::string& drawing, const std::string& keys) { Run(drawing, "", "STATUS\n" + keys); }
    std::string Msg(int group, int item) { return Message(group, item); }
};

// ---- Picks without islands --------------------------------------------------------------------------------

struct PickCase {
    const char* name;
    const char* keys;
    int chains;
    int group, item;  // a message the loop printed (0: none)
};

class PickLoopTest : public BoundaryPickTest, public ::testing::WithParamInterface<PickCase> {};

// Two squares side by side sharing a side: every answer at the prompt against the chains left.
TEST_P(PickLoopTest, PointsBecomeChainsOnePerArea) {
    const PickCase& k = GetParam();
    const std::string plan = MakeDrawing("plan", [] {
        AddSquare(1, 1, 4, 4);
        AddSquare(4, 1, 7, 4);
        AddLine(1, 5, 7, 5);  // open outline above the squares
        AddLine(1, 5, 1, 6);
    });
    Pick(plan, k.keys);
    EXPECT_EQ(-1, g_result) << Output();
    EXPECT_EQ(static_cast<std::size_t>(k.chains), g_chains.size()) << Output();
    if (k.group) {
        EXPECT_TRUE(Has(Output(), Msg(k.group, k.item))) << Output();
    }
    std::uintptr_t pick = 0;
    for (const SeenChain& c : g_chains) {
        EXPECT_EQ(kTraceChainHighlighted | kTraceChainFirstOfPick, c.flags);
        EXPECT_EQ(++pick, c.pick) << "picks numbered from 1";
        EXPECT_EQ(4u, c.records.size());
        EXPECT_NEAR(9.0, Area(c), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PickLoopTest,
    ::testing::Values(PickCase{"OnePick", "2,2\n\n", 1, 0, 0},
                      PickCase{"TwoAreas", "2,2\n5,2\n\n", 2, 0, 0},
                      PickCase{"SameAreaTwice", "2,2\n3,3\n\n", 1, kPickGroup, kPickDuplicate},
                      PickCase{"UndoWithNoPick", "Undo\n\n", 0, kPickGroup, kPickNothingToUndo},
                      PickCase{"UndoTheLastPick", "2,2\n5,2\nUndo\n\n", 1, 0, 0},
                      PickCase{"UndoEveryPick", "2,2\nUndo\nUndo\n\n", 0, kPickGroup, kPickNothingToUndo},
                      PickCase{"OnAnEdge", "4,2\n\n", 0, kTraceGroup, kTraceOnEdgeText},
                      PickCase{"OutsideEveryLoop", "8,2\n\n", 0, kTraceGroup, kTraceOutsideText},
                      PickCase{"OpenOutline", "2,5.5\n\n", 0, kTraceGroup, kTraceOpenText}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

TEST_F(BoundaryPickTest, CancelEndsTheLoopWithMinusTwoAndKeepsItsChains) {
    const std::string plan = MakeDrawing("plan", [] { AddSquare(1, 1, 4, 4); });
    Pick(plan, "2,2\n\x03");
    EXPECT_EQ(-2, g_result) << Output();
    EXPECT_EQ(1u, g_chains.size());
}

// The sources of a traced boundary are the lines it runs along, each once.
TEST_F(BoundaryPickTest, ChainRecordsNameTheirSources) {
    std::vector<ObjectId> lines;
    const std::string plan = MakeDrawing("plan", [&] {
        lines.push_back(AddLine(1, 1, 4, 1));
        lines.push_back(AddLine(4, 1, 4, 4));
        lines.push_back(AddLine(4, 4, 1, 4));
        lines.push_back(AddLine(1, 4, 1, 1));
    });
    Pick(plan, "2,3\n\n");
    ASSERT_EQ(1u, g_chains.size()) << Output();
    std::set<ObjectId> sources;
    for (const SeenRecord& r : g_chains[0].records) sources.insert(r.source);
    EXPECT_EQ(4u, sources.size());
    for (ObjectId id : sources) EXPECT_NE(kNullObjectId, id);
}

// ---- Islands ------------------------------------------------------------------------------------------------------

TEST_F(BoundaryPickTest, IslandsInsideTheBoundaryAreTracedWithThePick) {
    const std::string plan = MakeDrawing("plan", [] {
        AddSquare(1, 1, 8, 6);
        AddSquare(3, 2, 4, 3);  // a square island the +x ray meets first
        AddCircle(6, 4.5, 0.5);
        AddLine(0.5, 7, 8, 7);  // outside the boundary: never an island
    });
    g_islands = 1;
    g_direction = 1;
    Pick(plan, "2,2.5\n\n");
    EXPECT_EQ(-1, g_result) << Output();
    ASSERT_EQ(3u, g_chains.size()) << Output();
    EXPECT_EQ(kTraceChainHighlighted | kTraceChainFirstOfPick, g_chains[0].flags);
    EXPECT_NEAR(35.0, Area(g_chains[0]), 1e-9) << "the boundary, not the island the ray met first";
    double islandAreas = 0.0;
    for (std::size_t i = 1; i < g_chains.size(); ++i) {
        EXPECT_EQ(kTraceChainHighlighted, g_chains[i].flags);
        EXPECT_EQ(1u, g_chains[i].pick);
        if (g_chains[i].records.size() == 4) islandAreas += std::fabs(Area(g_chains[i]));
    }
    EXPECT_NEAR(1.0, islandAreas, 1e-9) << "the square island";
}

// ---- The view ----------------------------------------------------------------------------------------------------

struct CountCase {
    int objects;
    bool asked;
    const char* keys;  // the question's empty answer (no), then the loop's
};

class VisibleCountTest : public BoundaryPickTest, public ::testing::WithParamInterface<CountCase> {};

// Tiny lines in a block inside the view, around a square to pick in: the question comes only above 1000.
TEST_P(VisibleCountTest, AsksBeforeTracingThroughMoreThanAThousand) {
    const CountCase& k = GetParam();
    const std::string plan = MakeDrawing("plan", [&] {
        AddSquare(1, 1, 4, 4);
        for (int i = 4; i < k.objects; ++i) {
            const double x = 5.0 + (i % 40) * 0.1, y = 1.0 + (i / 40) * 0.1;
            AddLine(x, y, x + 0.05, y);
        }
    });
    Pick(plan, k.keys);
    const std::string question = Message(25, 27);
    EXPECT_EQ(k.asked, Has(Output(), question)) << Output().substr(0, 2000);
    EXPECT_EQ(k.asked, Has(Output(), std::to_string(k.objects) + " found"));
    EXPECT_EQ(k.asked ? 0u : 1u, g_chains.size()) << "answered no: nothing traced\n" << Output().substr(0, 3000);
}

INSTANTIATE_TEST_SUITE_P(Counts, VisibleCountTest, ::testing::Values(CountCase{1000, false, "2,2\n\n"}, CountCase{1001, true, "2,2\n\n\n"}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             return std::to_string(info.param.objects);
                         });

TEST_F(BoundaryPickTest, NothingVisibleTracesNothing) {
    const std::string plan = MakeDrawing("plan", [] { AddSquare(1000, 1000, 1004, 1004); });
    Pick(plan, "2,2\n\n");
    EXPECT_TRUE(g_chains.empty());
    EXPECT_TRUE(Has(Output(), Message(kTraceGroup, kTraceLooking)));
}

// ---- End to end ------------------------------------------------------------------------------------------------

// The program's own commands make a closed polyline with a polyline island and a circle island; the drawing is
// saved and reopened, and a script feeds the pick loop one internal point and the empty answer.
TEST_F(BoundaryPickTest, ScriptedPickOnAReopenedDrawingTracesTheBoundaryAndTwoIslands) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n1,1\n8,1\n8,6\n1,6\nC\nPOLYLINE\n3,2\n4,2\n4,3\n3,3\nC\n"
                                   "CIRCLE\n6,4.5\n0.5\nEND\n",
                                   "make")))
        << Output();
    SessionLoopReset();
    g_islands = 1;
    g_direction = 1;
    const int status = Run(plan, Script("STATUS\n2,2.5\n\n", "pick"));
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ(-1, g_result) << Output();
    ASSERT_EQ(3u, g_chains.size()) << Output();

    // The boundary: pieces of one polyline, named by their vertices.
    const SeenChain& boundary = g_chains[0];
    EXPECT_NEAR(35.0, Area(boundary), 1e-9);
    std::set<ObjectId> polylines;
    for (const SeenRecord& r : boundary.records) {
        EXPECT_EQ(kEdgeFromPolyline, r.origin);
        EXPECT_NE(kNullObjectId, r.source);
        polylines.insert(r.polyline);
    }
    ASSERT_EQ(1u, polylines.size());
    const ObjectId outer = *polylines.begin();
    EXPECT_NE(kNullObjectId, outer);

    // The islands: the other polyline's four pieces, and the circle's two halves from the circle itself.
    int polylineIsland = 0, circleIsland = 0;
    for (std::size_t i = 1; i < g_chains.size(); ++i) {
        const SeenChain& island = g_chains[i];
        EXPECT_EQ(1u, island.pick);
        if (island.records.size() == 4) {
            ++polylineIsland;
            EXPECT_NEAR(1.0, std::fabs(Area(island)), 1e-9);
            for (const SeenRecord& r : island.records) {
                EXPECT_EQ(kEdgeFromPolyline, r.origin);
                EXPECT_NE(outer, r.polyline);
            }
        } else {
            ++circleIsland;
            ASSERT_EQ(2u, island.records.size());
            for (const SeenRecord& r : island.records) {
                EXPECT_EQ(kChainPieceArc, r.kind);
                EXPECT_EQ(kEdgeFromObject, r.origin);
                EXPECT_EQ(island.records[0].source, r.source);
            }
        }
    }
    EXPECT_EQ(1, polylineIsland);
    EXPECT_EQ(1, circleIsland);
}

}  // namespace boundary_pick_test
}  // namespace drafter

namespace drafter {
namespace boundary_pick_test {

// A text's box becomes a chain of four pieces at the text's point and rotation.
int g_textRecords = -1;
double g_textArea = 0.0;
Point3 g_textFirst;
int TextChain(const char*) {
    EntityNewOfType(kTypeCodeText);
    LegacyEntityRecord& r = EntityRecord();
    r.TextHeight = 2.0;
    r.WidthFactor = 1.0;
    r.Rotation = kHalfPi;
    r.TextPoint = Point3(3, 1, 0);
    StrDupInto("ABC", &r.TextString);
    EXPECT_EQ(0, EntityAppendAndDraw());
    const ObjectId text = EntityReaderCurrent(&GlobalEntityReader());
    EntityChain* list = nullptr;
    const ChainRecord* first = ChainFromEntity(&list, text);
    g_textRecords = list ? EntityChainCount(list) : -1;
    SeenChain seen{0, 0, {}};
    for (const ChainRecord* p = first; p; p = p->next) {
        const BoundaryEdge* e = BoundaryRecordEdge(p);
        EXPECT_TRUE(e && (e->flags & kEdgeTextBox));
        EXPECT_EQ(text, p->source);
        seen.records.push_back({p->kind, p->start.x, p->start.y, p->source, 0, 0});
    }
    g_textArea = Area(seen);
    if (first) g_textFirst = first->start;
    EntityChainFreeAll(&list);
    return kCommandDone;
}

TEST_F(BoundaryPickTest, TextBoxBecomesAChain) {
    Probe(kCmdStatus, &TextChain);
    const std::string plan = MakeDrawing("plan");
    Run(plan, "", "STATUS\n");
    ASSERT_EQ(4, g_textRecords) << Output();
    EXPECT_GT(g_textArea, 0.0);
    EXPECT_NEAR(3.0, g_textFirst.x, 1e-9) << "the box starts at the text point";
    EXPECT_NEAR(1.0, g_textFirst.y, 1e-9);
}

}  // namespace boundary_pick_test
}  // namespace drafter

namespace drafter {
namespace boundary_pick_test {

// The boundary set asked for through object selection: its objects' edges, and the pick loop traces from
// that set (the circle inside the square does not touch the boundary).
int g_setAnswer = -100;
int g_setEdges = -1;
int BoundarySetThenPick(const char*) {
    HatchStateReset();
    BoundaryEdgeList* list = nullptr;
    g_setAnswer = BoundarySetFromSelection(&list);
    g_setEdges = BoundaryEdgeCount(list);
    BoundaryEdgeListFree(&list);
    g_boundarySet = HatchSetsGet().boundary;
    RunPickLoop(nullptr);
    SelSetDelete(g_boundarySet);
    g_boundarySet = nullptr;
    return kCommandDone;
}

TEST_F(BoundaryPickTest, BoundarySetFromSelectionBuildsItsEdges) {
    Probe(kCmdStatus, &BoundarySetThenPick);
    const std::string plan = MakeDrawing("plan", [] {
        AddSquare(1, 1, 4, 4);
        AddCircle(2.5, 2.5, 0.5);
    });
    Run(plan, "", "STATUS\nALL\n\n1.5,3.5\n\n");
    EXPECT_EQ(0, g_setAnswer) << Output();
    EXPECT_EQ(5, g_setEdges);
    EXPECT_TRUE(Has(Output(), Message(kEdgeGroup, kEdgeReadingSet)));
    ASSERT_EQ(1u, g_chains.size()) << Output();
    EXPECT_NEAR(9.0, Area(g_chains[0]), 1e-9);
}

// A null set is refused with its alert, and the list is freed.
int g_nullAnswer = -100;
bool g_nullFreed = false;
int NullSet(const char*) {
    BoundaryEdgeList* list = nullptr;
    BoundaryEdgeListAlloc(&list);
    g_nullAnswer = BoundaryEdgesBuild(nullptr, &list, 0, 0);
    g_nullFreed = list == nullptr;
    return kCommandDone;
}

// The texts of the message boxes shown (the program's alerts show in boxes).
std::string g_nullBoxes;
int NullSetBox(const char* text, const char*, unsigned) {
    g_nullBoxes += text ? text : "";
    return 1;
}

TEST_F(BoundaryPickTest, ANullSetIsRefused) {
    Probe(kCmdStatus, &NullSet);
    const std::string plan = MakeDrawing("plan");
    g_nullBoxes.clear();
    const MessageBoxHook savedBox = MessageBoxSetHook(&NullSetBox);
    Run(plan, "", "STATUS\n");
    MessageBoxSetHook(savedBox);
    EXPECT_EQ(-1, g_nullAnswer);
    EXPECT_TRUE(g_nullFreed);
    EXPECT_TRUE(Has(g_nullBoxes, Message(kEdgeGroup, kEdgeNoSet))) << Output() << g_nullBoxes;
}

}  // namespace boundary_pick_test
}  // namespace drafter

namespace drafter {
namespace boundary_pick_test {

// A closed polyline with an arc segment made by the POLYLINE command: the arc piece keeps its bulge and the
// loop holds the half disk.
TEST_F(BoundaryPickTest, PolylineArcSegmentsTraceAsArcs) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n1,1\n6,1\nA\n6,5\nL\n1,5\nC\nEND\n", "make"))) << Output();
    SessionLoopReset();
    Pick(plan, "2,2\n\n");
    ASSERT_EQ(1u, g_chains.size()) << Output();
    const SeenChain& c = g_chains[0];
    ASSERT_EQ(4u, c.records.size());
    int arcs = 0;
    for (const SeenRecord& r : c.records) {
        EXPECT_EQ(kEdgeFromPolyline, r.origin);
        if (r.kind == kChainPieceArc) ++arcs;
    }
    EXPECT_EQ(1, arcs);
    // The pieces' chords enclose the 5 x 4 rectangle; the arc's half disk lies beyond its chord.
    EXPECT_NEAR(20.0, Area(c), 1e-6);
}

// In dialog mode a trace failure is shown in its dialog (run on the console) instead of the message.
int RunInDialogMode(const char*) {
    HatchStateReset();
    BoundaryPickReset();
    HatchContext& c = HatchContextGet();
    HatchContextInit(&c);
    c.dialog = 1;
    HatchIslandDetection() = 0;
    g_result = BoundaryPickLoop(&c, 0);
    g_chains.assign(c.chains ? 1 : 0, SeenChain{});
    EntityChainFreeAll(&c.chains);
    BoundaryPickReset();
    BoundaryEdgesReset();
    HatchStateReset();
    return kCommandDone;
}

TEST_F(BoundaryPickTest, DialogModeShowsFailuresInDialogs) {
    Probe(kCmdStatus, &RunInDialogMode);
    const std::string plan = MakeDrawing("plan", [] { AddSquare(1, 1, 4, 4); });
    Pick(plan, "4,2\npick\nlooked\n8,2\n\n\n");
    EXPECT_EQ(-1, g_result) << Output();
    EXPECT_TRUE(Has(Output(), std::string("Dialog ") + DialogPickEntryName(3))) << Output();
    EXPECT_TRUE(Has(Output(), std::string("Dialog ") + DialogPickEntryName(1))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kDialogPickGroup, kDialogPickPause)));
    EXPECT_EQ(1, Count(Output(), Message(kTraceGroup, kTraceOnEdgeText))) << "in the dialog, not on the command line";
    EXPECT_TRUE(g_chains.empty());
}

}  // namespace boundary_pick_test
}  // namespace drafter
