// The texts a temporary entity chain's outline meets, selected through object selection on a regenerated
// drawing: the chain's crossing polygon (its arc followed by chords) replaces the user's answer, the texts
// found go into the chain module's text set, the other entities do not; nothing is asked and the replay
// ends with the selection. Also the chain's highlight on the screen around a redraw of the entity under it.
#include "editing/entity_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commands/display/entity_chain_services.h"
#include "display/entity_draw.h"
#include "display/selection_services.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "foundation/memory.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "tests/input/input_world.h"
#include "tests/input/pick_world.h"
#include "tests/support/recording_driver.h"

namespace drafter {

// The polygon input's vertex routine (input/value_readers.h, whose colour constants clash with the entity
// drawing's in one file): mode 2 + 16 with no point only reports the edge count.
struct PolygonEdge;
int PolygonPickAddVertex(int code, int mode, Point3* lastPoint, const Point3* point,
                         const PolygonEdge** edges, int* count);
constexpr int kPolygonCountOnly = 2 + 16;

namespace chain_select_test {

constexpr double kHalfTurn = 3.141592653589793;

// Texts draw as a segment two units long from their text point (the font plays no part in the selection).
int TextAsSegment() {
    const Point3 a = EntityRecord().TextPoint;
    const Point3 b(a.x + 2, a.y, a.z);
    EntitySegmentDraw(&a, &b);
    return 0;
}

class ChainSelectWorld : public pick_world::PickWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PickWorld::SetUp());
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        SelectionServicesInstall();
        ScriptedKeyboard::Start();
        PointInputReset();
        ObjectSelectReset();
        savedText_ = EntityPrimitiveSet(kTypeCodeText, &TextAsSegment);
        savedHooks_ = EntityChainHooksGet();
        EntityChainReset();
        EntityChainServicesInstall();
    }
    void TearDown() override {
        EntityChainFreeAll(&list_);
        EntityChainReset();
        EntityChainHooksInstall(savedHooks_);
        EntityPrimitiveSet(kTypeCodeText, savedText_);
        ObjectSelectReset();
        SelSetFree(SelectionPreviousSet());
        InputSelectionServicesSet({});
        PointInputReset();
        ScriptedKeyboard::Stop();
        LegacyDatabaseForget();
        LegacyTablesRemove();
        PickWorld::TearDown();
    }

    ObjectId TextAt(double x, double y) {
        LegacyEntityRecord& r = Fresh(kTypeCodeText);
        r.TextPoint = Point3(x, y, 0);
        r.TextHeight = 1.0;
        r.WidthFactor = 1.0;
        StrDupInto("T", &r.TextString);
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // A piece of the chain: a line from start, or an arc from start about centre.
    void Line(Point3 start) {
        ChainRecord* r = ChainRecordNew();
        r->start = start;
        EntityChainAppend(chain_, r);
    }
    void Arc(Point3 start, Point3 centre, double radius, double sweep) {
        ChainRecord* r = ChainRecordNew();
        r->kind = kChainPieceArcUnswept;
        r->start = start;
        r->centre = centre;
        r->radius = radius;
        r->sweep = sweep;
        EntityChainAppend(chain_, r);
    }
    static std::vector<ObjectId> Members(SelectionSet* set) {
        std::vector<ObjectId> out;
        SelectionMember m;
        for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) out.push_back(m.entity);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<ObjectId> Sorted(std::vector<ObjectId> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    EntityChain* list_ = nullptr;
    EntityChain* chain_ = nullptr;
    EntityPrimitiveFn savedText_ = nullptr;
    EntityChainHooks savedHooks_;
};

// The outline: up the x axis at y = 5 from x = 5 to 50, up to (50, 50), an arc bulging up to y = 72.5 back
// to (5, 50), down to the start. Text a lies inside the square, b inside the arc's bulge only (a chord
// would miss it), c outside; the line crosses the outline.
TEST_F(ChainSelectWorld, TextsTheOutlineMeetsAreSelected) {
    const ObjectId a = TextAt(10, 10);
    const ObjectId b = TextAt(25, 62);
    const ObjectId c = TextAt(70, 10);
    const ObjectId line = LineAt(40, 30, 60, 30);
    Regen();

    chain_ = EntityChainPushNew(&list_);
    Line(Point3(5, 5, 0));
    Line(Point3(50, 5, 0));
    Arc(Point3(50, 50, 0), Point3(27.5, 50, 0), 22.5, 1.0);
    Line(Point3(5, 50, 0));
    EntityChainPrepare(chain_);
    ASSERT_EQ(4, EntityChainCount(chain_));
    EXPECT_NEAR(kHalfTurn, chain_->first->next->next->sweep, 1e-12);

    ConsoleCapture console;
    EXPECT_EQ(1, EntityChainSelectTexts(chain_));
    EXPECT_EQ(Sorted({a, b}), Members(EntityChainTextSet()));
    // The selection itself found the line as well; only texts go into the text set.
    EXPECT_EQ(Sorted({a, b, line}), Members(SelectionPreviousSet()));
    (void)c;
    // Nothing was asked, the replay and the polygon are over.
    EXPECT_EQ(std::string::npos, console.Text().find("Select objects"));
    EXPECT_EQ(0, SelectionStackGet().replay);
    int edges = -1;
    PolygonPickAddVertex(0, kPolygonCountOnly, nullptr, nullptr, nullptr, &edges);
    EXPECT_EQ(0, edges);

    // A second run adds nothing twice.
    EXPECT_EQ(1, EntityChainSelectTexts(chain_));
    EXPECT_EQ(Sorted({a, b}), Members(EntityChainTextSet()));
}

// Without the arc's chords the bulge is cut off: a chain whose arc piece is a line misses text b.
TEST_F(ChainSelectWorld, AChordInPlaceOfTheArcMissesTheBulge) {
    const ObjectId a = TextAt(10, 10);
    TextAt(25, 62);
    Regen();
    chain_ = EntityChainPushNew(&list_);
    Line(Point3(5, 5, 0));
    Line(Point3(50, 5, 0));
    Line(Point3(50, 50, 0));
    Line(Point3(5, 50, 0));
    EntityChainPrepare(chain_);
    ConsoleCapture console;
    EXPECT_EQ(1, EntityChainSelectTexts(chain_));
    EXPECT_EQ(std::vector<ObjectId>{a}, Members(EntityChainTextSet()));
}

// An arc whose points the polygon refuses (all in one pixel) ends the selection with 0, the polygon freed.
TEST_F(ChainSelectWorld, ARefusedArcPointFreesThePolygon) {
    TextAt(10, 10);
    Regen();
    chain_ = EntityChainPushNew(&list_);
    Line(Point3(5, 5, 0));
    Arc(Point3(50, 5, 0), Point3(50, 5.1, 0), 0.1, 1.0);
    Line(Point3(50, 5.2, 0));
    Line(Point3(5, 50, 0));
    EntityChainPrepare(chain_);
    ConsoleCapture console;
    EXPECT_EQ(0, EntityChainSelectTexts(chain_));
    EXPECT_TRUE(SelSetIsEmpty(EntityChainTextSet()));
    EXPECT_EQ(0, SelectionStackGet().replay);
    int edges = -1;
    PolygonPickAddVertex(0, kPolygonCountOnly, nullptr, nullptr, nullptr, &edges);
    EXPECT_EQ(0, edges);
}

}  // namespace chain_select_test
}  // namespace drafter

namespace drafter {
namespace chain_select_test {

// On the screen: a highlighted piece lying on a line is drawn over by the line's redraw and then drawn
// highlighted again; unhighlighting draws it with the unhighlight flag.
TEST_F(ChainSelectWorld, HighlightedPieceSurvivesARedrawOfItsLine) {
    const ObjectId line = LineAt(10, 10, 40, 10);
    Regen();
    chain_ = EntityChainPushNew(&list_);
    Line(Point3(10, 10, 0));
    chain_->first->end = Point3(40, 10, 0);
    chain_->first->source = line;

    // The piece covers pixels 20..80 on row 20 (2 virtual pixels a unit); the driver's arguments after the
    // ends: colour, highlight, mode, flags.
    RecordingDriver driver;
    EntityChainHighlightAll(1, &list_);
    EXPECT_EQ((std::vector<std::string>{"vector 20 20 80 20 7 1 0 0"}), driver.CallsOf("vector"));
    driver.Clear();
    RedrawQueueAdd(line);
    EntityChainFlushRedraw(0);
    // The line redrawn from its display list, then the piece highlighted again.
    EXPECT_EQ((std::vector<std::string>{"vector 20 20 80 20 7 0 1 0", "vector 20 20 80 20 7 1 0 0"}),
              driver.CallsOf("vector"));
    driver.Clear();
    EntityChainHighlightAll(0, &list_);
    EXPECT_EQ((std::vector<std::string>{"vector 20 20 80 20 7 0 0 4096"}), driver.CallsOf("vector"));
    EXPECT_EQ(0u, chain_->flags & kChainHighlighted);
}

}  // namespace chain_select_test
}  // namespace drafter
