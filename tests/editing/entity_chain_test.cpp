// Temporary entity chains with recording hooks: the list operations, preparation (closing, zero-length
// pieces, directions, tiny arcs), release results and when the redraw queue drains, dropping flagged chains,
// the re-highlight of pieces after a redraw of the entity under them, and the fatal over-long drop.
#include "editing/entity_chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace entity_chain_test {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// What the hooks saw, in order: "R<id>" a redraw, "H<source>" / "N<source>" a piece drawn highlighted /
// normal, "D<source>" a record derived.
std::vector<std::string> g_log;
int g_outputOn = 1;

std::string Id(const char* tag, ObjectId id) {
    return tag + std::to_string(id);
}

EntityChainHooks RecordingHooks() {
    EntityChainHooks h;
    h.displayOutputOn = [] { return g_outputOn; };
    h.entityRedraw = [](ObjectId id) { g_log.push_back(Id("R", id)); };
    h.pieceDraw = [](const ChainRecord* r, const Transform34*, int on) {
        g_log.push_back(Id(on ? "H" : "N", r->source));
        return 0;
    };
    h.recordDerive = [](ChainRecord* r) { g_log.push_back(Id("D", r->source)); };
    return h;
}

class ChainTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        EntityChainReset();
        saved_ = EntityChainHooksInstall(RecordingHooks());
        g_log.clear();
        g_outputOn = 1;
    }
    void TearDown() override {
        EntityChainFreeAll(&list_);
        EntityChainReset();
        EntityChainHooksInstall(saved_);
        EntityWalkWorld::TearDown();
    }

    // A record of a piece traced from source.
    static ChainRecord* Piece(ObjectId source, Point3 start, Point3 end = Point3(), std::int32_t kind = 0,
                              double sweep = 0.0, Point3 centre = Point3(), double radius = 0.0) {
        ChainRecord* r = ChainRecordNew();
        EXPECT_NE(nullptr, r);
        r->source = source;
        r->start = start;
        r->end = end;
        r->kind = kind;
        r->sweep = sweep;
        r->centre = centre;
        r->radius = radius;
        return r;
    }
    // A chain pushed on list_ with flags and one record a source.
    EntityChain* Chain(std::uint32_t flags, const std::vector<ObjectId>& sources) {
        EntityChain* c = EntityChainPushNew(&list_);
        c->flags = flags;
        double x = 0;
        for (ObjectId s : sources) EntityChainAppend(c, Piece(s, Point3(x++, 0, 0)));
        return c;
    }
    // The chains of list_ by their first command word.
    std::vector<std::uintptr_t> Tags() const {
        std::vector<std::uintptr_t> tags;
        for (const EntityChain* c = list_; c; c = c->next) tags.push_back(c->commandWords[0]);
        return tags;
    }

    EntityChain* list_ = nullptr;
    EntityChainHooks saved_;
};

// ---- Holders and lists
// ----------------------------------------------------------------------------------------

TEST_F(ChainTest, HolderAndRecordLinks) {
    EntityChain* c = EntityChainPushNew(&list_);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(kChainCreated, c->state);
    EXPECT_EQ(nullptr, c->first);
    EXPECT_EQ(nullptr, EntityChainLast(c));

    ChainRecord* a = Piece(1, Point3(0, 0, 0));
    ChainRecord* b = Piece(2, Point3(1, 0, 0));
    ChainRecord* d = Piece(3, Point3(2, 0, 0));
    a->temporary = 77;  // appending forgets any temporary entity
    EntityChainAppend(c, a);
    EntityChainAppend(c, b);
    EntityChainAppend(c, d);
    EXPECT_EQ(kNullObjectId, a->temporary);
    EXPECT_EQ(3, EntityChainCount(c));
    EXPECT_EQ(d, EntityChainLast(c));

    // Removing the last hands it back unfreed, with the new last.
    ChainRecord* previous = nullptr;
    EXPECT_EQ(d, EntityChainRemoveLast(c, &previous));
    EXPECT_EQ(b, previous);
    EXPECT_EQ(nullptr, b->next);
    ChainRecordFree(d);
    EXPECT_EQ(b, EntityChainRemoveLast(c, &previous));
    EXPECT_EQ(a, previous);
    ChainRecordFree(b);
    EXPECT_EQ(a, EntityChainRemoveLast(c, &previous));
    EXPECT_EQ(nullptr, previous);
    EXPECT_EQ(nullptr, c->first);
    EXPECT_EQ(nullptr, EntityChainRemoveLast(c, &previous));

    // The only record; its old link is cut.
    a->next = reinterpret_cast<ChainRecord*>(0x1);
    EntityChainSetFirst(c, a);
    EXPECT_EQ(nullptr, a->next);
    EXPECT_EQ(1, EntityChainCount(c));

    // Moving records takes the state along and empties the source.
    EntityChain* to = EntityChainPushNew(&list_);
    c->state = kChainPrepared;
    EntityChainMoveRecords(c, to);
    EXPECT_EQ(a, to->first);
    EXPECT_EQ(kChainPrepared, to->state);
    EXPECT_EQ(nullptr, c->first);

    // Drop the first n: the chain starts at the next one.
    EntityChainAppend(to, Piece(5, Point3()));
    EntityChainAppend(to, Piece(6, Point3()));
    EntityChainDropFirst(to, 2);
    ASSERT_EQ(1, EntityChainCount(to));
    EXPECT_EQ(6u, to->first->source);
    EntityChainDropFirst(to, 0);
    EXPECT_EQ(1, EntityChainCount(to));

    // Clear empties every field the module owns but keeps the command words.
    to->commandWords[1] = 9;
    to->flags = 3;
    to->entity = 12;
    EntityChain copy = *EntityChainClear(c);
    EXPECT_EQ(nullptr, copy.next);
    EXPECT_EQ(0u, copy.flags);
    EXPECT_EQ(0, copy.state);
    to->entity = kNullObjectId;
}

TEST_F(ChainTest, PushOrderAndTemporarySearch) {
    EntityChain* a = Chain(0, {1});
    EntityChain* b = Chain(0, {2, 3});
    EntityChain* loose = EntityChainCreate();
    EntityChainPush(&list_, loose);
    EXPECT_EQ(loose, list_);
    EXPECT_EQ(b, loose->next);
    EXPECT_EQ(a, b->next);

    a->first->temporary = 40;
    b->first->next->temporary = 41;
    // The first chain has no records: the search stops there.
    EXPECT_EQ(0, EntityChainListHasTemporary(list_, 41));
    EXPECT_EQ(1, EntityChainListHasTemporary(loose->next, 41));
    EXPECT_EQ(1, EntityChainListHasTemporary(loose->next, 40));
    EXPECT_EQ(0, EntityChainListHasTemporary(loose->next, 42));
    a->first->temporary = b->first->next->temporary = kNullObjectId;
}

TEST_F(ChainTest, DropFirstBeyondTheCountIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EntityChain* c = Chain(0, {1, 2});
    EXPECT_EXIT(EntityChainDropFirst(c, 3), ExitedWithCode(1), HasSubstr("EntityChainDropFirst"));
    EXPECT_EQ(2, EntityChainCount(c));
}

// ---- Preparation
// ----------------------------------------------------------------------------------------------

// One piece before preparation and what it must become.
struct PieceIn {
    Point3 start;
    std::int32_t kind;
    double sweep;
    Point3 centre;
    double radius;
};
struct PieceOut {
    ObjectId source;
    std::int32_t kind;
    double sweep;
    Point3 end;
};
struct PrepareCase {
    const char* name;
    std::vector<PieceIn> in;
    std::vector<PieceOut> out;
};

TEST_F(ChainTest, PrepareTable) {
    constexpr double kQuarter = QuarterTurn;
    const double tiny = ChainSweepTolerance / 4;
    const PrepareCase cases[] = {
        {"open triangle closes onto the first start",
         {{Point3(0, 0, 0), 0, 0, {}, 0}, {Point3(4, 0, 0), 0, 0, {}, 0}, {Point3(4, 3, 0), 0, 0, {}, 0}},
         {{1, 0, 0, Point3(4, 0, 0)}, {2, 0, 0, Point3(4, 3, 0)}, {3, 0, 0, Point3(0, 0, 0)}}},
        {"a piece ending where it starts in plan is dropped, z ignored",
         {{Point3(0, 0, 0), 0, 0, {}, 0},
          {Point3(5, 0, 0), 0, 0, {}, 0},
          {Point3(5, 0, 9), 0, 0, {}, 0},
          {Point3(5, 5, 0), 0, 0, {}, 0}},
         {{1, 0, 0, Point3(5, 0, 0)}, {3, 0, 0, Point3(5, 5, 0)}, {4, 0, 0, Point3(0, 0, 0)}}},
        {"unswept arc: counter-clockwise kept, sweep computed",
         {{Point3(1, 0, 0), 2, 1.0, Point3(0, 0, 0), 1}, {Point3(0, 1, 0), 0, 0, {}, 0}},
         {{1, 1, kQuarter, Point3(0, 1, 0)}, {2, 0, 0, Point3(1, 0, 0)}}},
        {"clockwise arc keeps its direction",
         {{Point3(1, 0, 0), 1, -0.1, Point3(0, 0, 0), 1}, {Point3(0, 1, 0), 0, 0, {}, 0}},
         {{1, 1, -3 * kQuarter, Point3(0, 1, 0)}, {2, 0, 0, Point3(1, 0, 0)}}},
        {"an arc below the angular tolerance becomes a line piece",
         {{Point3(1, 0, 0), 1, 0.5, Point3(0, 0, 0), 1},
          {Point3(std::cos(tiny), std::sin(tiny), 0), 0, 0, {}, 0},
          {Point3(0, -3, 0), 0, 0, {}, 0}},
         {{1, 0, 0, Point3(std::cos(tiny), std::sin(tiny), 0)},
          {2, 0, 0, Point3(0, -3, 0)},
          {3, 0, 0, Point3(1, 0, 0)}}},
    };
    for (const PrepareCase& k : cases) {
        SCOPED_TRACE(k.name);
        g_log.clear();
        EntityChain* c = EntityChainPushNew(&list_);
        ObjectId source = 1;
        for (const PieceIn& p : k.in) {
            ChainRecord* r =
                Piece(source++, p.start, Point3(99, 99, 99), p.kind, p.sweep, p.centre, p.radius);
            EntityChainAppend(c, r);
            r->temporary = 500;  // cleared by the preparation (output on: written back)
        }
        g_outputOn = 0;  // no display: the temporary entities are not written back
        EXPECT_EQ(c, EntityChainPrepare(c));
        g_outputOn = 1;
        EXPECT_EQ(kChainPrepared, c->state);
        std::vector<std::string> derived;
        ASSERT_EQ(static_cast<int>(k.out.size()), EntityChainCount(c));
        const ChainRecord* r = c->first;
        for (const PieceOut& o : k.out) {
            EXPECT_EQ(o.source, r->source);
            EXPECT_EQ(o.kind, r->kind);
            EXPECT_NEAR(o.sweep, r->sweep, 1e-12);
            EXPECT_EQ(o.end.x, r->end.x);
            EXPECT_EQ(o.end.y, r->end.y);
            EXPECT_EQ(kNullObjectId, r->temporary);
            derived.push_back(Id("D", o.source));
            r = r->next;
        }
        EXPECT_EQ(derived, g_log);  // every kept record derived again, in order
        EntityChainFreeAll(&list_);
    }
}

TEST_F(ChainTest, PrepareRemovesEveryPieceOfADegenerateChain) {
    EntityChain* c = EntityChainPushNew(&list_);
    EntityChainAppend(c, Piece(1, Point3(2, 2, 0)));
    EntityChainAppend(c, Piece(2, Point3(2, 2, 5)));
    EntityChainPrepare(c);
    EXPECT_EQ(0, EntityChainCount(c));
    EXPECT_EQ(kChainPrepared, c->state);
}

// ---- Release and the redraw queue
// -----------------------------------------------------------------------------

struct ReleaseCase {
    const char* name;
    bool owns;
    std::uint32_t flags;
    bool temporary;
    int outputOn;
    int changed;
    std::vector<std::string> log;  // the hooks' calls during the release
    int queued;                    // entities left queued for redraw
};

TEST_F(ChainTest, ReleaseTable) {
    const ObjectId owned = Line(1);
    const ObjectId temporary = Line(2);
    const std::string n7 = Id("N", 7);
    const ReleaseCase cases[] = {
        {"nothing to do: no change", false, 0, false, 1, 0, {}, 0},
        {"temporary entity while output is off: kept", false, 0, true, 0, 0, {}, 0},
        {"owned entity: written back, unhighlighted", true, 0, false, 1, 1, {n7}, 0},
        {"highlighted: unhighlighted", false, kChainHighlighted, false, 1, 1, {n7}, 0},
        {"highlighted while output is off: changed, nothing drawn",
         false,
         kChainHighlighted,
         false,
         0,
         1,
         {},
         0},
        {"temporary entity: written back, its source queued", false, 0, true, 1, 1, {}, 1},
    };
    for (const ReleaseCase& k : cases) {
        SCOPED_TRACE(k.name);
        EntityChain* c = EntityChainCreate();
        ChainRecord* r = Piece(7, Point3());
        EntityChainAppend(c, r);
        if (k.temporary) r->temporary = temporary;
        if (k.owns) c->entity = owned;
        c->flags = k.flags;
        g_outputOn = k.outputOn;
        g_log.clear();
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        EXPECT_EQ(k.changed, EntityChainRelease(c));
        EXPECT_EQ(k.log, g_log);
        EXPECT_EQ(nullptr, c->first);
        EXPECT_EQ(kNullObjectId, c->entity);
        if (k.outputOn) {
            EXPECT_EQ(0u, c->flags & kChainHighlighted) << "the flag goes with the highlight";
        }
        EXPECT_EQ(k.queued, RedrawQueueCount());
        // A written-back entity was loaded through the reader and released.
        if (k.owns) {
            EXPECT_EQ(owned, AtReader());
        }
        if (k.temporary && k.outputOn) {
            EXPECT_EQ(temporary, AtReader());
        }
        EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
        g_outputOn = 1;
        EntityChainFree(&c);
        EXPECT_EQ(nullptr, c);
        EntityChainFlushRedraw(0);
    }
}

TEST_F(ChainTest, FreeAllDrainsAfterEachChainOnceAnyChanged) {
    const ObjectId t = Line(1);
    // Head first: a (no change), b (a temporary of source 20), c (highlighted, source 30), d (temporary, 40).
    EntityChain* d = Chain(0, {40});
    d->first->temporary = t;
    EntityChain* c = Chain(kChainHighlighted, {30});
    EntityChain* b = Chain(0, {20});
    b->first->temporary = t;
    Chain(0, {10});
    (void)c;
    EntityChainFreeAll(&list_);
    EXPECT_EQ(nullptr, list_);
    EXPECT_EQ((std::vector<std::string>{"R20", "N30", "R40"}), g_log);
    EXPECT_EQ(0, RedrawQueueCount());
}

TEST_F(ChainTest, NoChangeNoDrain) {
    RedrawQueueAdd(99);
    Chain(0, {1});
    Chain(0x10, {2});
    EntityChainFreeAll(&list_);
    Chain(0x10, {3});
    EntityChainDropFlagged(&list_, 0x10);
    EXPECT_EQ(nullptr, list_);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(1, RedrawQueueCount());
    EntityChainFlushRedraw(1);  // a non-zero argument does nothing
    EXPECT_EQ(1, RedrawQueueCount());
    EntityChainFlushRedraw(0);
    EXPECT_EQ((std::vector<std::string>{"R99"}), g_log);
}

TEST_F(ChainTest, RedrawQueueHoldsEachEntityOnce) {
    EXPECT_EQ(nullptr, RedrawQueueAdd(kNullObjectId));
    RedrawQueueNode* a = RedrawQueueAdd(5);
    RedrawQueueNode* b = RedrawQueueAdd(6);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, RedrawQueueAdd(5));
    EXPECT_EQ(2, RedrawQueueCount());
    EntityChainFlushRedraw(0);
    EXPECT_EQ((std::vector<std::string>{"R5", "R6"}), g_log);
}

TEST_F(ChainTest, DropFlaggedKeepsTheOthersInOrderAndDrainsOnce) {
    const ObjectId t = Line(1);
    // From the head: chains 1 to 5; the mask meets 1, 2 and 4, highlighted and each holding a temporary
    // entity.
    const std::uint32_t flags[] = {0x11, 0x31, 0x00, 0x21, 0x00};
    for (int i = 5; i >= 1; --i) {
        EntityChain* c = Chain(flags[i - 1], {static_cast<ObjectId>(100 + i)});
        c->commandWords[0] = static_cast<std::uintptr_t>(i);
        c->first->temporary = t;
    }
    EntityChainDropFlagged(&list_, 0x30);
    EXPECT_EQ((std::vector<std::uintptr_t>{3, 5}), Tags());
    // One drain at the end: every source redrawn after all three releases, in queue order.
    EXPECT_EQ((std::vector<std::string>{"N101", "N102", "N104", "R101", "R102", "R104"}), g_log);
    EXPECT_EQ(0, RedrawQueueCount());
    // The kept chains still hold their temporary entities.
    EXPECT_EQ(1, EntityChainListHasTemporary(list_, t));
}

// ---- Highlight
// ------------------------------------------------------------------------------------------------

TEST_F(ChainTest, HighlightDrawsEveryPieceAndKeepsTheFlag) {
    EntityChain* c = Chain(0, {1, 2});
    EXPECT_EQ(0, EntityChainHighlight(1, nullptr));
    g_outputOn = 0;
    EXPECT_EQ(0, EntityChainHighlight(1, c));
    EXPECT_EQ(0u, c->flags & kChainHighlighted);
    EXPECT_TRUE(g_log.empty());
    g_outputOn = 1;
    EntityChainHighlight(1, c);
    EXPECT_EQ(kChainHighlighted, c->flags & kChainHighlighted);
    EntityChainHighlight(0, c);
    EXPECT_EQ(0u, c->flags & kChainHighlighted);
    EXPECT_EQ((std::vector<std::string>{"H1", "H2", "N1", "N2"}), g_log);
}

// A redraw of an entity draws over the highlighted pieces on it: they are drawn highlighted again, for the
// chains of the remembered list that are highlighted and not marked against it.
TEST_F(ChainTest, HighlightedPiecesSurviveARedrawOfTheirEntity) {
    EntityChain* kept = Chain(0, {7, 8, 7});
    EntityChain* marked = Chain(0, {7});
    EntityChain* other = Chain(0, {9});
    EntityChainHighlightAll(1, &list_);
    marked->flags |= kChainNoRehighlight;
    (void)kept;
    (void)other;
    g_log.clear();
    RedrawQueueAdd(7);
    EntityChainFlushRedraw(0);
    EXPECT_EQ((std::vector<std::string>{"R7", "H7", "H7"}), g_log);

    // Unhighlighting the list drains the queue and forgets the list: no re-highlight after that.
    g_log.clear();
    RedrawQueueAdd(9);
    EntityChainHighlightAll(0, &list_);
    EXPECT_EQ((std::vector<std::string>{"N9", "N7", "N7", "N8", "N7", "R9"}), g_log);
    g_log.clear();
    other->flags |= kChainHighlighted;
    RedrawQueueAdd(9);
    EntityChainFlushRedraw(0);
    EXPECT_EQ((std::vector<std::string>{"R9"}), g_log);
    other->flags &= ~kChainHighlighted;

    // A list remembered with EntityChainSetHighlightList is used the same way.
    EntityChainSetHighlightList(&list_);
    other->flags |= kChainHighlighted;
    g_log.clear();
    RedrawQueueAdd(9);
    EntityChainFlushRedraw(0);
    EXPECT_EQ((std::vector<std::string>{"R9", "H9"}), g_log);
    other->flags &= ~kChainHighlighted;
}

TEST_F(ChainTest, SelectTextsNeedsRecords) {
    EntityChain* c = EntityChainPushNew(&list_);
    EXPECT_EQ(0, EntityChainSelectTexts(c));
}

}  // namespace entity_chain_test
}  // namespace drafter
