// The entity sinks of the older-format conversion: handles kept or replaced, placement in block records and
// complex entities, owners, and the end of the stream.
#include "editing/older_format/older_format_sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editing/older_format_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace older_format_sinks_test {

using older_format_world::HandleOf;
using older_format_world::Key;
using older_format_world::OlderFormatWorld;

// The file handle a case offers.
enum class Source { None, Zero, FreeBelowSeed, FreeAboveSeed, Taken };

// One way of offering an entity to a sink, with the expected outcome. The test looks at kept only
// when answer is 0, because it returns early after a refusal.
struct HandleCase {
    const char* name;
    bool checked;  // CheckedSinkAdd, else EntitySinkAdd
    int keep;      // KeepHandles
    Source source;
    bool vertex;   // a vertex into a pending polyline, else a line into the block record
    int answer;
    bool kept;     // the entity has the file handle, else a new one from the seed
    bool message;  // (643, 26) printed
};

// The two free handles lie on either side of the seed, 0xF00 < 0x1000 < 0x2345, because the sinks
// differ there: the plain sink keeps both, the checked one replaces the handle above the seed.
constexpr std::uint64_t kSeed = 0x1000;
constexpr std::uint64_t kBelow = 0xF00;
constexpr std::uint64_t kAbove = 0x2345;

// With KeepHandles on, a taken handle splits the sinks: the plain one refuses a line but quietly
// gives a vertex a new handle, while the checked one gives both a new handle and prints the
// message. No source means a new handle in silence; a zero handle is reported by the checked sink
// as a replaced one.
std::vector<HandleCase> HandleCases() {
    return {
        {"plain_keep_free", false, 1, Source::FreeBelowSeed, false, 0, true, false},
        {"plain_keep_above_seed", false, 1, Source::FreeAboveSeed, false, 0, true, false},
        {"plain_keep_taken_line", false, 1, Source::Taken, false, kStatusHandleInUse, false, false},
        {"plain_keep_taken_vertex", false, 1, Source::Taken, true, 0, false, false},
        {"plain_keep_free_vertex", false, 1, Source::FreeBelowSeed, true, 0, true, false},
        {"plain_keep_no_source", false, 1, Source::None, false, 0, false, false},
        {"plain_off_free", false, 0, Source::FreeBelowSeed, false, 0, false, false},
        {"checked_keep_free", true, 1, Source::FreeBelowSeed, false, 0, true, false},
        {"checked_keep_free_vertex", true, 1, Source::FreeBelowSeed, true, 0, true, false},
        {"checked_keep_taken_line", true, 1, Source::Taken, false, 0, false, true},
        {"checked_keep_taken_vertex", true, 1, Source::Taken, true, 0, false, true},
        {"checked_keep_above_seed", true, 1, Source::FreeAboveSeed, false, 0, false, true},
        {"checked_keep_zero", true, 1, Source::Zero, false, 0, false, true},
        {"checked_keep_no_source", true, 1, Source::None, false, 0, false, false},
        {"checked_off_free", true, 0, Source::FreeBelowSeed, false, 0, false, false},
        {"checked_off_taken", true, 0, Source::Taken, false, 0, false, false},
    };
}

class SinkHandleTest : public OlderFormatWorld, public testing::WithParamInterface<HandleCase> {};

TEST_P(SinkHandleTest, FileHandlesAreKeptWhereTheyCanBe) {
    const HandleCase& c = GetParam();
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "HANDLES");
    // The last argument 0 means no block begin marker is awaited, so a line or polyline may arrive
    // first; the block marker test passes 1 and starts in kSequenceStateWaitBlockBegin.
    CheckedSinkSetOwner(&sink_, block, 0);
    Db()->SetHandleSeed(HandleOf(kSeed));
    ObjectId owner = block;
    if (c.vertex) {
        // The polyline that takes the vertex, with a new handle.
        ASSERT_EQ(0, c.checked ? Arrive(kSequenceEventPolyline)
                               : EntitySinkAdd(&sink_, Make(kSequenceEventPolyline), nullptr, 1));
        ASSERT_NE(nullptr, sink_.PendingComplex);
        // A vertex is listed by the pending polyline and not by the block, so the check below has
        // to look there.
        owner = ObjectIdFromNode(ObjectImpl(sink_.PendingComplex)->Node());
    }
    // Stays as constructed for None and Zero; what tells those two apart is the pointer passed
    // below, null for None and the address of this handle for Zero.
    Handle64 source;
    switch (c.source) {
        case Source::None:
        case Source::Zero:
            break;
        case Source::FreeBelowSeed:
            source = HandleOf(kBelow);
            break;
        case Source::FreeAboveSeed:
            source = HandleOf(kAbove);
            break;
        case Source::Taken:
            source = HandleNodeHandle(ObjectIdToNode(ModelSpaceId()));
            break;
    }
    KeepHandles = static_cast<std::int16_t>(c.keep);
    // Read after the polyline has arrived, since that takes a handle of its own: for a line this
    // is 0x1000, for a vertex the handle after the polyline's.
    const Handle64 seedBefore = Db()->HandleSeed();
    ApiObject* object = Make(c.vertex ? kSequenceEventVertex : 1);
    ConsoleCapture console;
    const Handle64* offered = c.source == Source::None ? nullptr : &source;
    const int answer =
        c.checked ? CheckedSinkAdd(&sink_, object, offered, 1) : EntitySinkAdd(&sink_, object, offered, 1);
    EXPECT_EQ(c.answer, answer);
    EXPECT_EQ(c.message, console.Text().find("of the file was in use") != std::string::npos) << console.Text();
    if (answer != 0) {
        EXPECT_EQ(nullptr, ObjectImpl(object)->Node()) << "a refused entity stays out of the database";
        // The sink takes no ownership of an entity it refuses for its handle, so the caller
        // deletes it.
        delete object;
        return;
    }
    const std::vector<ObjectId> ids = ListIds(owner);
    ASSERT_FALSE(ids.empty());
    const Handle64 got = HandleNodeHandle(ObjectIdToNode(ids.back()));
    if (c.kept) {
        EXPECT_EQ(Key(source), Key(got));
        // The high mark follows the handles the plain sink keeps; the seed moves past them.
        if (!c.checked) {
            // For 0x2345 the mark becomes 0x2345 and the seed has to end above it; for 0xF00 the
            // seed of 0x1000 is above it already.
            EXPECT_EQ(Key(source), Key(HandleHighMark));
            EXPECT_GT(Key(Db()->HandleSeed()), Key(source));
        }
    } else {
        EXPECT_EQ(Key(seedBefore), Key(got)) << "the database's next handle";
    }
}

INSTANTIATE_TEST_SUITE_P(Handles, SinkHandleTest, testing::ValuesIn(HandleCases()),
                         [](const testing::TestParamInfo<HandleCase>& info) { return info.param.name; });

TEST_F(OlderFormatWorld, HighMarkKeepsTheHighestHandle) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "MARKS");
    CheckedSinkSetOwner(&sink_, block, 0);
    KeepHandles = 1;
    Db()->SetHandleSeed(HandleOf(0x100));
    // The last handle has a low word of 0, so comparing low words alone would rank it below 0x500;
    // 0x300 after 0x500 checks that the mark does not go down.
    for (const std::uint64_t h : {0x500ull, 0x300ull, 0x1'0000'0000ull}) {
        const Handle64 source = HandleOf(h);
        ASSERT_EQ(0, EntitySinkAdd(&sink_, Make(1), &source, 1));
    }
    EXPECT_EQ(0x1'0000'0000ull, Key(HandleHighMark)) << "unsigned 64-bit compare";
    EXPECT_EQ(0x1'0000'0001ull, Key(Db()->HandleSeed()));
    // The next new handle does not collide with any kept one.
    KeepHandles = 0;
    EXPECT_EQ(0, EntitySinkAdd(&sink_, Make(1), nullptr, 1));
    EXPECT_EQ(4u, ListIds(block).size());
}

TEST_F(OlderFormatWorld, OwnersAndPendingComplexEntities) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "OWNED");
    const ObjectId other = Add<ApiBlockRecord>(kRecordKindBlock, "OTHER");
    EntitySink plain;
    EntitySinkInit(&plain, Db());
    // The last argument 1 sets the owner only when there is none yet, while 0 sets it over an
    // existing one; even 0 is refused while a complex entity is pending.
    EXPECT_EQ(0, EntitySinkSetOwner(&plain, block, 1));
    EXPECT_EQ(kSinkBusy, EntitySinkSetOwner(&plain, other, 1)) << "only when free";
    EXPECT_EQ(0, EntitySinkSetOwner(&plain, block, 0));
    EXPECT_EQ(kSinkNullObject, EntitySinkAdd(&plain, nullptr, nullptr, 1));
    // A polyline keeps the sink busy until its sequence end; the next entity goes to the block again.
    ASSERT_EQ(0, EntitySinkAdd(&plain, Make(kSequenceEventPolyline), nullptr, 1));
    ASSERT_NE(nullptr, plain.PendingComplex);
    const ObjectId polyline = ObjectIdFromNode(ObjectImpl(plain.PendingComplex)->Node());
    EXPECT_EQ(kSinkBusy, EntitySinkSetOwner(&plain, other, 0));
    EXPECT_EQ(kSinkBusy, EntitySinkClear(&plain));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, EntitySinkAdd(&plain, Make(kSequenceEventVertex), nullptr, 1));
    ASSERT_EQ(0, EntitySinkAdd(&plain, Make(kSequenceEventSeqEnd), nullptr, 1));
    EXPECT_EQ(nullptr, plain.PendingComplex);
    ASSERT_EQ(0, EntitySinkAdd(&plain, Make(1), nullptr, 1));
    // The block lists the polyline and the line, the polyline its two vertices; the sequence end
    // is held in a field of its own and is not counted.
    EXPECT_EQ(2u, ListIds(block).size());
    EXPECT_EQ(2u, ListIds(polyline).size());
    // A vertex with no complex entity pending is refused by the placement: in the database, still open.
    ApiObject* vertex = Make(kSequenceEventVertex);
    EXPECT_EQ(kStatusEntityRefused, EntitySinkAdd(&plain, vertex, nullptr, 1));
    EXPECT_EQ(2u, ListIds(block).size());
    // Closed and not deleted, because this refusal comes after the vertex entered the database;
    // the line at the end of the test is refused earlier and can be deleted.
    EXPECT_EQ(kStatusOk, ObjectClose(vertex));
    EXPECT_EQ(0, EntitySinkClear(&plain));
    EXPECT_EQ(nullptr, plain.Database);
    EXPECT_EQ(kNullObjectId, plain.OwnerId);
    ApiObject* line = Make(1);
    EXPECT_EQ(kStatusNoDatabase, EntitySinkAdd(&plain, line, nullptr, 1));
    delete line;
}

TEST_F(OlderFormatWorld, BlockMarkersRegisterWithTheirRecord) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "MARKED");
    CheckedSinkSetOwner(&sink_, block, 1);
    EXPECT_EQ(kSequenceStateWaitBlockBegin, table_.SequenceStateTableCurrent());
    // These are event numbers, not record type codes; EntryOf finds the type code. The order is a
    // begin marker, a line, a polyline with two vertices and its sequence end, and the end marker.
    for (const int event : {12, 1, 20, 21, 21, 18, 13}) ASSERT_EQ(0, Arrive(event)) << event;
    EXPECT_EQ(kSequenceStateFinished, table_.SequenceStateTableCurrent());
    EXPECT_EQ(kNullObjectId, sink_.OwnerId) << "the block end clears the owner";
    const std::vector<int> held = OwnerEvents(block);
    EXPECT_EQ((std::vector<int>{12, 1, 20, 21, 21, 18, 13}), held);
    EXPECT_EQ(0, CheckedSinkFinish(&sink_));
}

TEST_F(OlderFormatWorld, FinishingRepairsAnOpenSequence) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "OPEN");
    CheckedSinkSetOwner(&sink_, block, 0);
    ASSERT_EQ(0, Arrive(kSequenceEventPolyline));
    ASSERT_EQ(0, Arrive(kSequenceEventVertex));
    EXPECT_EQ(0, CheckedSinkFinish(&sink_));
    EXPECT_EQ(kSequenceStateFinished, table_.SequenceStateTableCurrent());
    EXPECT_EQ(nullptr, sink_.PendingComplex);
    EXPECT_EQ(nullptr, sink_.Database);
    EXPECT_EQ(kNullObjectId, sink_.OwnerId);
    // One vertex arrived, yet two are held, followed by a sequence end: finishing made the missing
    // vertex and closed the polyline. The made vertex has no entry in events_, so EventOfId names
    // it by its class.
    EXPECT_EQ((std::vector<int>{20, 21, 21, 18}), OwnerEvents(block));
}

TEST_F(OlderFormatWorld, FinishingOnARepairValueAnswers61) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "BROKEN");
    CheckedSinkSetOwner(&sink_, block, 0);
    // Fired straight at the table, past the sink, so that a repair value is left standing: the
    // table accepts the event with 1, but the repair its new state calls for is not made.
    ASSERT_EQ(1, table_.SequenceStateTableFire(kSequenceEventSeqEnd));
    ASSERT_TRUE(SequenceIsRepairValue(table_.SequenceStateTableCurrent()));
    EXPECT_EQ(kSequenceInvalid, CheckedSinkFinish(&sink_));
    EXPECT_EQ(nullptr, sink_.Database);
}

TEST_F(OlderFormatWorld, AnEntityOfNoEventIsRefused) {
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "NOEVENT");
    CheckedSinkSetOwner(&sink_, block, 0);
    ApiObject* line = new ApiLine();
    // The event comes from the record's type code and not from the object's class, so even a plain
    // line is refused once the record says 27.
    Fresh(27);  // no event-table entry
    EXPECT_EQ(kSequenceInvalid, CheckedSinkAdd(&sink_, line, nullptr, 1));
    EXPECT_EQ(nullptr, ObjectImpl(line)->Node());
    delete line;
    EXPECT_EQ(kSinkNullObject, CheckedSinkAdd(&sink_, nullptr, nullptr, 1));
}

}  // namespace older_format_sinks_test
}  // namespace drafter
