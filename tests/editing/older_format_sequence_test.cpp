// The sequence state machine of the older-format conversion: its cells, the table operations, the events
// and every repair of the action table run through a checked sink on a drawing.
#include "editing/older_format/older_format_sequence.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "tests/editing/older_format_world.h"

namespace drafter {
namespace older_format_sequence_test {

using older_format_world::OlderFormatWorld;
using older_format_world::ReplaysTo;

// The transition table written out cell by cell, events 1 to 28 ("Sn" a repair value of state n).
const char* const kExpectedRows[kSequenceStateCount] = {
    "0 0 0 0 0 0 0 0 0 0 0 S0 S0 0 8 0 S0 S0 0 1 S0 0 0 0 0 0 0 13",
    "S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 S1 2 S1 S1 S1 S1 S1 S1 S1",
    "S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 3 S2 S2 S2 S2 S2 S2 S2",
    "S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 S3 0 S3 S3 3 S3 S3 S3 S3 S3 S3 S3",
    "4 4 4 4 4 4 4 4 4 4 4 S4 13 4 10 4 S4 S4 S4 5 S4 4 4 4 4 S4 S4 S4",
    "S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 S5 6 S5 S5 S5 S5 S5 S5 S5",
    "S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 S6 7 S6 S6 S6 S6 S6 S6 S6",
    "S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 S7 4 S7 S7 7 S7 S7 S7 S7 S7 S7 S7",
    "S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8 9 0 S8 S8 S8 S8 S8 S8 S8 S8 S8 S8",
    "S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9 9 0 S9 S9 S9 S9 S9 S9 S9 S9 S9 S9",
    "S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10 11 4 S10 S10 S10 S10 S10 S10 S10 S10 "
    "S10 S10",
    "S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 S11 11 4 S11 S11 S11 S11 S11 S11 S11 S11 "
    "S11 S11",
    "S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 4 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 S12 "
    "S12 S12",
    "S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 S13 "
    "S13 13",
};

// Sizes the table before filling it, because the build answers 0 on a table without cells. It
// returns the pointer it was given, so ownership stays with the caller.
SequenceStateTable* Built(SequenceStateTable* table) {
    table->IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
    EXPECT_EQ(1, SequenceTableBuild(table));
    return table;
}

// Reads the expected rows as words separated by blanks, so the n-th word of a row is the cell of
// event n. The words do not cover column 0, which is checked apart and must hold 0.
TEST(SequenceStateTableTest, EveryCellHoldsTheTransitionTable) {
    SequenceStateTable table;
    Built(&table);
    for (int state = 0; state < kSequenceStateCount; ++state) {
        std::istringstream row(kExpectedRows[state]);
        EXPECT_EQ(0, table.Row(state)[0]) << "column 0 holds no event";
        for (int event = 1; event < kSequenceColumnCount; ++event) {
            std::string word;
            // A row with too few words ends the test here, since the word would be empty and the
            // parse below has nothing to read.
            ASSERT_TRUE(row >> word) << "state " << state;
            // An S word is the repair tag plus the state number: "S10" becomes kSequenceRepairTag
            // + 10, while "13" is plain state 13.
            const std::int32_t want = word[0] == 'S' ? kSequenceRepairTag + std::stoi(word.substr(1)) : std::stoi(word);
            EXPECT_EQ(want, table.Row(state)[event]) << "state " << state << " event " << event;
        }
    }
}

TEST(SequenceStateTableTest, SetAndSetRowRefuseWhatIsNoRowOrColumn) {
    SequenceStateTable table;
    // The bounds come from the current size, so the same arguments that would succeed on a sized
    // table are refused before IntMatrixSetSize.
    EXPECT_EQ(0, table.SequenceStateTableSet(0, 1, 0)) << "an empty table has no cells";
    EXPECT_EQ(-1, table.SequenceStateTableCurrent());
    table.IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
    // One call of the single-cell set with the answer it must give: 1 when stored, 0 when refused.
    // Row, column and value are broken one at a time, so a refusal points to one check.
    struct Case {
        std::int32_t state, event, value;
        int answer;
    };
    const Case cases[] = {
        {0, 1, 13, 1},
        {13, 28, kSequenceRepairTag + 13, 1},
        {0, 0, 5, 1},             // column 0 is a column
        {14, 1, 0, 0},            // no such row
        {-1, 1, 0, 0},
        {0, 29, 0, 0},            // no such column
        {0, -1, 0, 0},
        {0, 1, 14, 0},            // the value is no row
        {0, 1, kSequenceRepairTag + 14, 0},
        {0, 1, -1, 0},
    };
    for (const Case& c : cases) {
        // Puts a known 7 back before each call, because the accepted case (0, 1, 13) overwrites
        // this very cell. The refused values for state 0, event 1 would show here if they were
        // stored.
        table.Row(0)[1] = 7;
        EXPECT_EQ(c.answer, table.SequenceStateTableSet(c.state, c.event, c.value))
            << c.state << "," << c.event << "," << c.value;
        if (!c.answer) {
            EXPECT_EQ(7, table.Row(0)[1]) << "a refused set stores nothing";
        }
    }
    // 28 values and the end mark fill events 1 to 28.
    EXPECT_EQ(1, table.SequenceStateTableSetRow(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4,
                                                   5, 6, 7, 8, 9, 10, 11, 12, 13, 0, kSequenceRowEnd}));
    // The list runs 1 to 13, then 0, twice over, so event 13 holds 13, event 14 holds 0, event 15
    // holds 1 and event 28 holds 0, which is event % 14.
    for (int event = 1; event <= 28; ++event) EXPECT_EQ(event % 14, table.Row(2)[event]);
    // Without the end mark: 0, the values stored; a refused value stops the row there.
    EXPECT_EQ(0, table.SequenceStateTableSetRow(3, {4, 5}));
    // The answer 0 does not mean that the row is unchanged: the second value already went to event
    // 2.
    EXPECT_EQ(5, table.Row(3)[2]);
    // 99 is no state, so the call stops at event 2. The 6 before it stays in event 1 and the 6
    // after it is not stored, which leaves event 3 at the 0 it had.
    EXPECT_EQ(0, table.SequenceStateTableSetRow(4, {6, 99, 6, kSequenceRowEnd}));
    EXPECT_EQ(6, table.Row(4)[1]);
    EXPECT_EQ(0, table.Row(4)[3]);
    // 29 values run past the last column.
    EXPECT_EQ(0, table.SequenceStateTableSetRow(5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   1, 1, 1, 1, 1, 1, 1, 1, 1, kSequenceRowEnd}));
}

// Follows one table through its life: no current state, refused and accepted fires, a repair value
// as current state, a copy, and the reset. The steps build on each other, so their order matters.
TEST(SequenceStateTableTest, FireCurrentCopyAndReset) {
    SequenceStateTable table;
    Built(&table);
    EXPECT_EQ(0, table.SequenceStateTableFire(kSequenceEventPolyline)) << "no current state yet";
    // The rows are 0 to 13, so 14 is the first number past them. The refusal leaves the table
    // without a current state until the next line sets one.
    EXPECT_EQ(0, table.SequenceStateTableSetCurrent(14));
    EXPECT_EQ(1, table.SequenceStateTableSetCurrent(0));
    EXPECT_EQ(0, table.SequenceStateTableFire(29));
    EXPECT_EQ(0, table.SequenceStateTableFire(-1));
    // Both refused fires, one past the last column and one before the first, must leave the
    // current state where it was.
    EXPECT_EQ(0, table.SequenceStateTableCurrent());
    EXPECT_EQ(1, table.SequenceStateTableFire(0)) << "column 0 is read: it holds no event";
    EXPECT_EQ(0, table.SequenceStateTableCurrent());
    // A polyline, two vertices and the sequence end come back to 0 with no repair.
    for (const int event : {20, 21, 21, 18}) {
        // The path through the rows is 0 to 1 on event 20, 1 to 2 and 2 to 3 on the two events 21,
        // and 3 back to 0 on event 18.
        ASSERT_EQ(1, table.SequenceStateTableFire(event));
        EXPECT_FALSE(SequenceIsRepairValue(table.SequenceStateTableCurrent()));
    }
    EXPECT_EQ(0, table.SequenceStateTableCurrent());
    // A polyline followed by its sequence end is a repair of state 1 (no vertices).
    table.SequenceStateTableFire(20);
    table.SequenceStateTableFire(18);
    // Firing stores the cell as it stands, tag included, and repairs nothing itself. The caller
    // has to test for the tag after a fire.
    EXPECT_EQ(kSequenceRepairTag + 1, table.SequenceStateTableCurrent());
    EXPECT_EQ(1, StripRepairTag(table.SequenceStateTableCurrent()));
    // A repair value fires from its state.
    EXPECT_EQ(1, table.SequenceStateTableFire(21));
    EXPECT_EQ(2, table.SequenceStateTableCurrent());

    // The copy takes the size and the cells but not the position: the source stands in state 2
    // here, yet the copy has no current state and needs a SetCurrent before it can fire.
    const SequenceStateTable copy(&table);
    EXPECT_EQ(kSequenceStateCount, copy.Rows());
    EXPECT_EQ(kSequenceColumnCount, copy.Columns());
    EXPECT_EQ(-1, copy.SequenceStateTableCurrent());
    EXPECT_EQ(8, copy.Row(0)[15]);
    const SequenceStateTable empty(nullptr);
    EXPECT_EQ(0, empty.Rows());

    // The reset drops the cells as well as the current state, so the table must be sized and built
    // again before further use.
    EXPECT_EQ(-1, table.SequenceStateTableReset());
    EXPECT_EQ(0, table.Rows());
    EXPECT_EQ(-1, table.SequenceStateTableCurrent());
    EXPECT_EQ(0, SequenceTableBuild(&table)) << "an empty table cannot take the transition table";
}

TEST(SequenceEventTest, TypeCodeAndFlagPickTheEvent) {
    // The type code, the flag that tells whether something follows, and the event the pair must
    // give.
    struct Case {
        std::int32_t type, follows, event;
    };
    // Type 14 splits on the flag into events 14 and 15, which is why later types sit one event
    // higher, such as 15 to 16 and 20 to 21. Type 19 gives event 20 with either flag, but type 1
    // has no entry for a set flag.
    const Case cases[] = {
        {1, 0, 1},   {11, 0, 11}, {12, 0, 12}, {13, 0, 13}, {14, 0, 14}, {14, 1, 15}, {15, 0, 16},
        {16, 0, 17}, {17, 0, 18}, {19, 1, 20}, {19, 0, 20}, {20, 0, 21}, {26, 0, 27},
        // No entry: -1, which the machine refuses.
        {1, 1, -1},  {0, 0, -1},  {27, 0, -1}, {-1, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.event, SequenceEventOf(c.type, c.follows).Value()) << c.type;
    // Every entry's event is a column with an event; no entity raises the end of the stream.
    for (int i = 0; i < kSequenceEventEntryCount; ++i) {
        // The lower bound also keeps entries away from column 0, which could be fired without an
        // error and would hide a wrong entry.
        EXPECT_GE(SequenceEventTable()[i].event, 1);
        EXPECT_LT(SequenceEventTable()[i].event, kSequenceEventEnd);
    }
    const SequenceToken token(EventValueMake(28));
    EXPECT_EQ(28, token.Value());
    EXPECT_EQ(5, StateValueMake(5).Value());
}

// Compares the action table with the transition table in both directions: the counts must agree
// apart from five cells, and each entry must sit on a repair cell. With no duplicates among the
// entries, this leaves exactly five repair cells without an action.
TEST(SequenceActionTest, EntriesMatchTheRepairCells) {
    SequenceStateTable table;
    Built(&table);
    int count = 0;
    const SequenceAction* actions = SequenceActionTable(&count);
    int repairCells = 0;
    for (int state = 0; state < kSequenceStateCount; ++state)
        for (int event = 1; event < kSequenceColumnCount; ++event)
            if (SequenceIsRepairValue(table.Row(state)[event])) ++repairCells;
    // An open sequence inside a block at the end of the stream has no entry.
    EXPECT_EQ(repairCells - 5, count);
    for (int i = 0; i < count; ++i) {
        const SequenceAction& a = actions[i];
        // A repair cell carries the number of its own row, so the state can be recovered from the
        // value alone. An entry for state 3 must therefore point at a cell holding tag + 3.
        EXPECT_EQ(kSequenceRepairTag + a.state, table.Row(a.state)[a.event]) << "entry " << i;
        EXPECT_GE(a.target, 0);
        EXPECT_LT(a.target, kSequenceStateCount);
        EXPECT_GE(a.kind, kRepairTwoVerticesAndEnd);
        EXPECT_LE(a.kind, kRepairEndAndPolyline);
        // Looks back over the earlier entries for the same event and state. A duplicate would make
        // the count above agree while some other cell had no action.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(actions[j].event == a.event && actions[j].state == a.state) << "entry " << i;
    }
}

// ---- Every repair on a drawing ----------------------------------------------------------------------------

class SequenceRepairTest : public OlderFormatWorld {
protected:
    // Whether the state belongs to a block definition (the sink starts waiting for a block begin).
    static bool BlockState(int state) {
        // Covers states 4 to 7 and 10 to 13. States 0 to 3, 8 and 9 lie outside a block and are
        // reached from the entities state.
        return (state >= 4 && state <= 7) || state >= 10;
    }
    // The shortest list of entity events leading from the start to the state without a repair.
    std::vector<int> PrefixTo(int start, int state) {
        // A breadth-first search over the plain cells, so the first path found to a state is a
        // shortest one. From 12 to state 7 it gives events 12, 20, 21, 21; for the start itself
        // the list is empty. The end of the stream is left out because it does not arrive as an
        // entity.
        std::vector<std::vector<int>> path(kSequenceStateCount);
        std::vector<bool> seen(kSequenceStateCount, false);
        std::deque<int> queue{start};
        seen[start] = true;
        while (!queue.empty()) {
            const int s = queue.front();
            queue.pop_front();
            for (int event = 1; event < kSequenceEventEnd; ++event) {
                const std::int32_t next = table_.Row(s)[event];
                // The repair test has to come first: a tagged value is not a state number and must
                // not be used as an index into seen.
                if (SequenceIsRepairValue(next) || seen[next]) continue;
                seen[next] = true;
                path[next] = path[s];
                path[next].push_back(event);
                queue.push_back(next);
            }
        }
        // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. An
        // unreachable state yields an empty path, and the caller's check of the reached state then
        // stops the test.
        EXPECT_TRUE(seen[state]) << "state " << state << " cannot be reached from " << start;
        return path[state];
    }
};

// For each action entry, brings a fresh sink into the entry's state by clean events, raises the
// event that needs the repair, and then checks the state reached and what the owner holds by
// replaying it.
TEST_F(SequenceRepairTest, EveryEntryRepairsItsSequence) {
    int count = 0;
    const SequenceAction* actions = SequenceActionTable(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const SequenceAction a = actions[i];
        SCOPED_TRACE(testing::Message() << "entry " << i << ": event " << a.event << " in state " << a.state
                                        << ", kind " << a.kind);
        ResetSink();
        const int start = BlockState(a.state) ? kSequenceStateWaitBlockBegin : kSequenceStateEntities;
        const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, ("R" + std::to_string(i)).c_str());
        // The third argument picks the starting state and must agree with start, because the
        // prefix was searched from there and would run into repairs from any other state.
        CheckedSinkSetOwner(&sink_, block, start == kSequenceStateWaitBlockBegin);
        const std::vector<int> prefix = PrefixTo(start, a.state);
        for (const int event : prefix) {
            ASSERT_EQ(0, Arrive(event)) << "prefix event " << event;
            ASSERT_FALSE(SequenceIsRepairValue(table_.SequenceStateTableCurrent()));
        }
        ASSERT_EQ(a.state, table_.SequenceStateTableCurrent());
        // Counted after the prefix and before the faulty event, so the difference is what the
        // repair and that event added.
        const std::size_t before = OwnerEvents(block).size();
        // The end of the stream has no entity to send, so it is raised by finishing the sink; the
        // other events arrive as entities.
        if (a.event == kSequenceEventEnd) {
            ASSERT_EQ(0, CheckedSinkFinish(&sink_));
        } else {
            ASSERT_EQ(0, Arrive(a.event));
        }
        // The machine must have left the tagged value behind and stand in the plain target state,
        // ready for the next event.
        EXPECT_EQ(a.target, table_.SequenceStateTableCurrent());
        std::vector<int> held = OwnerEvents(block);
        if (a.kind == kRepairConsume) {
            EXPECT_EQ(before, held.size()) << "a dropped entity leaves the owner as it was";
        } else {
            EXPECT_GT(held.size(), before);
        }
        // The owner's sequence replays with no repair (a dropped entity leaves the prefix as it was).
        if (a.event == kSequenceEventEnd) held.push_back(kSequenceEventEnd);
        EXPECT_TRUE(ReplaysTo(start, a.kind == kRepairConsume ? prefix : held, a.target));
        ClosePending();
    }
}

TEST_F(SequenceRepairTest, CellsWithoutAnEntryAnswer61) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "OPEN");
    CheckedSinkSetOwner(&sink_, block, 1);
    // Opens a block and leaves a polyline with one vertex in it: 12 leads to 4, 4 to 5 on event
    // 20, and 5 to 6 on event 21.
    for (const int event : {12, 20, 21}) ASSERT_EQ(0, Arrive(event));
    EXPECT_EQ(kSequenceStateBlockPolyline1, table_.SequenceStateTableCurrent());
    EXPECT_EQ(kSequenceInvalid, CheckedSinkFinish(&sink_)) << "an open polyline in a block at the end";
    // Asks the repair directly for another of the cells without an entry, with no need to bring
    // the sink into that state first.
    EXPECT_EQ(kSequenceInvalid,
              SequenceRepair(&sink_, EventValueMake(kSequenceEventEnd), kSequenceStateBlockReference, nullptr,
                             nullptr));
    EXPECT_EQ(kSequenceInvalid, SequenceRepair(&sink_, EventValueMake(1), 0, nullptr, nullptr))
        << "a plain cell has no entry";
}

// Goes from a vertex to the polyline made for it and back to a vertex made for that polyline. The
// class must survive the round trip, or a repair would mix families within one polyline.
TEST_F(SequenceRepairTest, PiecesFollowTheClassOfWhatIsThere) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "CLASSES");
    CheckedSinkSetOwner(&sink_, block, 0);
    // A polyline for each vertex family, closed again by the sequence end.
    struct Case {
        // A plain function pointer is enough, as the lambdas below capture nothing. The caller
        // owns the object it returns.
        ApiObject* (*make)();
        const ClassDescriptor* polyline;
    };
    const Case cases[] = {
        {[]() -> ApiObject* { return new ApiVertex2d(); }, ApiPolyline2dClassDesc()},
        {[]() -> ApiObject* { return new ApiVertex3d(); }, ApiPolyline3dClassDesc()},
        {[]() -> ApiObject* { return new ApiPolyFaceMeshVertex(); }, ApiPolyFaceMeshClassDesc()},
        {[]() -> ApiObject* { return new ApiPolygonMeshVertex(); }, ApiPolygonMeshClassDesc()},
    };
    for (const Case& c : cases) {
        ApiObject* vertex = c.make();
        EXPECT_EQ(0, AddPolylineFor(&sink_, vertex));
        // Fatal, because the lines below go through this pointer.
        ASSERT_NE(nullptr, sink_.PendingComplex);
        EXPECT_EQ(c.polyline, sink_.PendingComplex->ClassDesc());
        // The vertices made for it are of its family.
        ApiObject* polyline = sink_.PendingComplex;
        EXPECT_EQ(0, AddVertexFor(&sink_, polyline));
        const std::vector<ObjectId> ids = ListIds(ObjectIdFromNode(ObjectImpl(polyline)->Node()));
        // Exactly one: the vertex passed to AddPolylineFor served as a model for the class and was
        // not itself put into the polyline, which is why the test still deletes it.
        ASSERT_EQ(1u, ids.size());
        ApiObject* made = nullptr;
        ASSERT_EQ(kStatusOk, ObjectLoad(ObjectIdToNode(ids[0]), &made));
        EXPECT_EQ(vertex->ClassDesc(), made->ClassDesc());
        EXPECT_EQ(0, AddSequenceEnd(&sink_));
        EXPECT_EQ(nullptr, sink_.PendingComplex);
        delete vertex;
    }
    // Null and an unrelated class are answered with kSequenceInvalid by both helpers, so a caller
    // has to check the answer before it relies on a pending polyline.
    EXPECT_EQ(kSequenceInvalid, AddPolylineFor(&sink_, nullptr));
    EXPECT_EQ(kSequenceInvalid, AddVertexFor(&sink_, nullptr));
    ApiObject* line = new ApiLine();
    EXPECT_EQ(kSequenceInvalid, AddPolylineFor(&sink_, line)) << "a line is no vertex";
    EXPECT_EQ(kSequenceInvalid, AddVertexFor(&sink_, line)) << "a line takes no vertices";
    delete line;
}

// The arrival answers 0 although the entity is dropped, so success here does not mean that
// something was added. The changed type code in the record and the empty block show what happened.
TEST_F(SequenceRepairTest, AStrayAttributeIsRetypedAndDropped) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "STRAY");
    CheckedSinkSetOwner(&sink_, block, 0);
    EXPECT_EQ(0, Arrive(kSequenceEventAttribute));
    EXPECT_EQ(kTypeCodeAttributeDef, EntityRecord().TypeCode);
    // State 0 again and without the tag, so the next entity is handled as if the attribute had not
    // come.
    EXPECT_EQ(kSequenceStateEntities, table_.SequenceStateTableCurrent());
    EXPECT_TRUE(ListIds(block).empty());
}

}  // namespace older_format_sequence_test
}  // namespace drafter
