// Entity commit, append and erase: where records go (targets, pending complex entities, blocks under
// definition), what a refusal leaves, handles, commits, erase toggles and snapshots.
#include "editing/entity_append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/database_impl.h"
#include "database/core/handle_table.h"
#include "database/core/holders.h"
#include "database/entity/entity_complex.h"
#include "database/tables/symbol_table.h"
#include "editing/entity_messages.h"
#include "entities/seq_end.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace entity_append_test {

using entity_walk_world::EntityWalkWorld;
using EntityAppendTest = EntityWalkWorld;

// One step of a record sequence: the record's type code, the target (0 space, 1 block) and the answer.
struct Step {
    EntityTypeCode code;
    int block;
    int answer;
};
struct SequenceCase {
    const char* name;
    bool openBlock;  // a block-table entry is pending as the block under definition
    std::vector<Step> steps;
    // Afterwards: entities in model space, in the block, whether a complex entity is still pending on the
    // space target and whether the block target still has an owner.
    std::size_t modelCount;
    std::size_t blockCount;
    bool pending;
    bool blockOpen;
};

std::vector<SequenceCase> SequenceCases() {
    const EntityTypeCode L = kTypeCodeLine, P = kTypeCodePolyline, V = kTypeCodeVertex, S = kTypeCodeSeqEnd,
                         B = kTypeCodeBlockBegin, E = kTypeCodeBlockEnd;
    return {
        {"block definition", true, {{B, 1, 0}, {L, 1, 0}, {L, 1, 0}, {E, 1, 0}}, 0, 2, false, false},
        {"polyline", false, {{P, 0, 0}, {V, 0, 0}, {V, 0, 0}, {S, 0, 0}, {L, 0, 0}}, 2, 0, false, false},
        {"polyline left open", false, {{P, 0, 0}, {V, 0, 0}}, 1, 0, true, false},
        // The pending polyline refuses the line: it is closed out and the line goes to the space.
        {"line while a polyline is pending", false, {{P, 0, 0}, {V, 0, 0}, {L, 0, 0}}, 2, 0, false, false},
        {"block end into a space", false, {{E, 0, -1}, {L, 0, 0}}, 1, 0, false, false},
        {"nested block begin", true, {{B, 1, 0}, {B, 1, -1}, {L, 1, 0}, {E, 1, 0}}, 0, 1, false, false},
        {"entity into a block that is not open", false, {{L, 1, -1}}, 0, 0, false, false},
        {"block begin without a pending record", false, {{B, 1, -1}}, 0, 0, false, false},
        {"vertex into a space", false, {{V, 0, -1}}, 0, 0, false, false},
    };
}

class EntityAppendSequence : public EntityWalkWorld, public testing::WithParamInterface<SequenceCase> {};

TEST_P(EntityAppendSequence, RecordsGoWhereTheStructureSays) {
    const SequenceCase& c = GetParam();
    const ObjectId block = c.openBlock ? OpenBlock("PART") : kNullObjectId;
    const std::uint32_t before = AppendCounter();
    std::uint32_t successes = 0;
    ConsoleCapture console;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        LegacyEntityRecord& r = Fresh(s.code);
        r.P1 = Point3(static_cast<double>(i), 0, 0);
        if (s.code == kTypeCodePolyline) r.EntitiesFollow = 1;
        const int answer = s.block ? EntityAppendToBlock() : EntityAppendToSpace();
        EXPECT_EQ(s.answer, answer) << "step " << i;
        if (answer == 0) ++successes;
    }
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ(c.modelCount, ListIds(ModelSpaceId()).size());
    if (block) {
        EXPECT_EQ(c.blockCount, ListIds(block).size());
    }
    EXPECT_EQ(c.pending, CurrentSpaceTarget().PendingComplexId != kNullObjectId);
    EXPECT_EQ(c.blockOpen, BlockTarget().OwnerId != kNullObjectId);
    EXPECT_EQ(before + successes, AppendCounter());
    const bool refused = successes < c.steps.size();
    EXPECT_EQ(refused, console.Text().find(EntityMessageText(kEntityMsgRefused)) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sequences, EntityAppendSequence, testing::ValuesIn(SequenceCases()),
                         [](const testing::TestParamInfo<SequenceCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// A polyline's vertices go into the polyline in order, its sequence end is registered, and a walk reads
// the whole entity back; the reader stands on each new entity right after its append.
TEST_F(EntityAppendTest, PolylineTakesItsVerticesAndReadsBack) {
    PolylineRecord();
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId header = AtReader();
    EXPECT_EQ(header, CurrentSpaceTarget().PendingComplexId);
    for (const double x : {1.0, 2.0, 3.0}) {
        VertexRecord(x);
        ASSERT_EQ(0, EntityAppendToSpace());
        ASSERT_EQ(0, EntityReadHere());
        EXPECT_EQ(kTypeCodeVertex, EntityRecord().TypeCode);
        EXPECT_EQ(x, EntityRecord().P2.x);
    }
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    EXPECT_EQ(kNullObjectId, CurrentSpaceTarget().PendingComplexId);
    const std::vector<ObjectId> vertices = ListIds(header);
    ASSERT_EQ(3u, vertices.size());
    EntityReaderRewind();
    std::vector<double> xs;
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeVertex) xs.push_back(EntityRecord().P2.x);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), xs);
}

// A block definition opens the pending block record, which is taken over and cleared; its markers are
// registered; an empty definition leaves the reader at the start of the block's list.
TEST_F(EntityAppendTest, BlockDefinitionTakesThePendingRecord) {
    const ObjectId block = OpenBlock("EMPTY");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    EXPECT_EQ(kNullObjectId, PendingBlockRecord());
    EXPECT_EQ(block, BlockTarget().OwnerId);
    EXPECT_EQ(block, EntityReaderOwnerId(&GlobalEntityReader()));
    EXPECT_EQ(kNullObjectId, AtReader());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ(kNullObjectId, BlockTarget().OwnerId);
    EXPECT_NE(kNullObjectId, EntityOwnerMarkerId(block, kEntityReaderOnBegin));
    EXPECT_NE(kNullObjectId, EntityOwnerMarkerId(block, kEntityReaderOnEnd));
}

// The block begin's base point and extra text reach the block record that takes it over, and read back.
TEST_F(EntityAppendTest, BlockBeginWritesItsBasePointIntoTheBlockRecord) {
    const ObjectId block = OpenBlock("BASED");
    Fresh(kTypeCodeBlockBegin);
    EntityRecord().BlockBase = Point3(3, 4, 0);
    EntityRecord().Elevation = 2;
    StrDupInto("based.dfd", &EntityRecord().BlockExtraText);
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    ApiObject* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&record, block, kOpenForRead, 0));
    Point3 base;
    static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->BlockGetOrigin(&base);
    char* text = nullptr;
    ASSERT_EQ(kStatusOk, static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->BlockGetText(&text));
    const std::string extra = text ? text : "";
    StringHolderFree(&text);
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(3.0, base.x);
    EXPECT_EQ(4.0, base.y);
    EXPECT_EQ(2.0, base.z);
    EXPECT_EQ("based.dfd", extra);
}

// A block reference made from the record with its attributes-follow flag set takes the attribute records
// that follow it until its sequence end; the reference then reads back with the flag and its attributes.
// With the flag clear, an attribute is refused by the reference and goes nowhere.
TEST_F(EntityAppendTest, BlockReferenceFromTheRecordTakesTheAttributesThatFollowIt) {
    const ObjectId block = OpenBlock("DOOR");
    ASSERT_EQ(0, DefineBlock({1.0}));
    int blockIndex = -1;
    ASSERT_EQ(kStatusOk, IndexOfObjectId(&blockIndex, block, kLegacyKindBlock));
    auto reference = [&](std::int16_t follow) {
        LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
        r.BlockIndex = static_cast<std::int16_t>(blockIndex);
        for (double& factor : r.Scale) factor = 1.0;
        r.EntitiesFollow = follow;
    };
    auto attribute = [](const char* tag) {
        LegacyEntityRecord& r = Fresh(kTypeCodeAttribute);
        StrDupInto(tag, &r.TagString);
        StrDupInto("value", &r.TextString);
        r.TextHeight = 1.0;
        r.WidthFactor = 1.0;
    };

    reference(1);
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId made = AtReader();
    EXPECT_EQ(made, CurrentSpaceTarget().PendingComplexId);
    for (const char* tag : {"NUMBER", "OWNER"}) {
        attribute(tag);
        ASSERT_EQ(0, EntityAppendToSpace()) << tag;
    }
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ(kNullObjectId, CurrentSpaceTarget().PendingComplexId);
    EXPECT_EQ(2u, ListIds(made).size());
    EXPECT_EQ(std::vector<ObjectId>{made}, ListIds(ModelSpaceId()));
    // One live sequence end, the reference's own: none made on the way is left behind.
    std::vector<ObjectId> liveMarkers;
    IdSetIterator* it = nullptr;
    ASSERT_EQ(kStatusOk, IdSetIterCreate(DatabaseImplOf(first_)->Handles(), &it));
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        ApiObject* object = nullptr;
        if (!IdSetIterCurrent(it) ||
            ObjectOpen(&object, ObjectIdFromNode(IdSetIterCurrent(it)), kOpenForRead, 0) != kStatusOk)
            continue;
        if (ObjectImpl(object)->ClassDesc() == EntitySeqEndImplClassDesc() &&
            DbObjectGetOwnerId(ObjectImpl(object)) == made)
            liveMarkers.push_back(ObjectIdFromNode(IdSetIterCurrent(it)));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    IdSetIterDestroy(it);
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, made, kOpenForRead, 0));
    const ObjectId own = EntityComplexOf(ObjectImpl(opened))->SequenceEndId();
    EXPECT_EQ(kStatusOk, ObjectClose(opened));
    EXPECT_EQ(std::vector<ObjectId>{own}, liveMarkers);
    EntityReaderRewind();
    std::vector<int> codes;
    std::vector<int> follows;
    while (EntityReadNext() == 0) {
        codes.push_back(EntityRecord().TypeCode);
        follows.push_back(EntityRecord().EntitiesFollow);
    }
    EXPECT_EQ((std::vector<int>{kTypeCodeBlockRef, kTypeCodeAttribute, kTypeCodeAttribute, kTypeCodeSeqEnd}), codes);
    ASSERT_FALSE(follows.empty());
    EXPECT_EQ(1, follows[0]);

    // Without the flag the reference is no owner of attributes: the attribute is refused.
    reference(0);
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId plain = AtReader();
    EXPECT_EQ(kNullObjectId, CurrentSpaceTarget().PendingComplexId);
    ConsoleCapture console;
    attribute("NUMBER");
    EXPECT_NE(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    EXPECT_TRUE(ListIds(plain).empty());
    EXPECT_EQ((std::vector<ObjectId>{made, plain}), ListIds(ModelSpaceId()));
}

// New handles: the record receives the new entity's handle, most significant byte first; a handle in use
// makes the add take the next one.
TEST_F(EntityAppendTest, HandleCollisionTakesTheNextHandle) {
    const ObjectId first = Line(1);
    DatabaseImpl* db = DatabaseImplOf(first_);
    const Handle64 used = HandleNodeHandle(ObjectIdToNode(first));
    db->SetHandleSeed(used);
    const ObjectId second = Line(2);
    ASSERT_NE(kNullObjectId, second);
    const Handle64 given = HandleNodeHandle(ObjectIdToNode(second));
    EXPECT_NE(used.low, given.low);
    const std::uint8_t* h = EntityRecord().Handle;
    EXPECT_EQ(given.low, static_cast<std::uint32_t>(h[4]) << 24 | static_cast<std::uint32_t>(h[5]) << 16 |
                             static_cast<std::uint32_t>(h[6]) << 8 | h[7]);
    EXPECT_EQ(2u, ListIds(ModelSpaceId()).size());
}

// A record from outside that names a layer the drawing does not have is refused with a message, nothing
// added; so is a type code without a class.
TEST_F(EntityAppendTest, RecordsNamingMissingRecordsAreRefused) {
    ConsoleCapture console;
    LegacyEntityRecord& r = Fresh(kTypeCodeLine);
    r.LayerIndex = 999;
    EXPECT_EQ(-1, EntityAppendToSpace());
    Fresh(5);
    EXPECT_EQ(-1, EntityAppendToSpace());
    EXPECT_TRUE(ListIds(ModelSpaceId()).empty());
    EXPECT_NE(std::string::npos, console.Text().find(EntityMessageText(kEntityMsgRefused)));
}

// A commit writes the changed record into the entity and moves it to the space the record names.
TEST_F(EntityAppendTest, CommitWritesTheRecordAndMovesSpaces) {
    const ObjectId line = Line(1);
    ASSERT_EQ(0, EntityLoadById(line));
    EntityRecord().P2 = Point3(9, 9, 0);
    EntityRecord().PaperSpace = 1;
    EXPECT_EQ(0, CurrentEntityCommit());
    IgnoreResult(CurrentObjectRelease());
    EXPECT_TRUE(ListIds(ModelSpaceId()).empty());
    EXPECT_EQ(std::vector<ObjectId>{line}, ListIds(PaperSpaceId()));
    ASSERT_EQ(0, EntityLoadById(line));
    EXPECT_EQ(9.0, EntityRecord().P2.x);
    EXPECT_EQ(1, EntityRecord().PaperSpace);
}

// Erase through the record negates the type code and marks the access record; unerase gives it back.
// The toggle for programs flips live entities of a space and refuses vertices and block contents.
TEST_F(EntityAppendTest, EraseUneraseAndToggle) {
    const ObjectId line = Line(1);
    ASSERT_EQ(0, EntityLoadById(line));
    CurrentEntityDbErase();
    EXPECT_EQ(-kTypeCodeLine, EntityRecord().TypeCode);
    EXPECT_TRUE(EntityState().AccessRecord.flags & kAccessErased);
    EXPECT_EQ(1, EntityState().ChangedMarker);
    EXPECT_TRUE(HandleNodeIsErased(ObjectIdToNode(line)));
    EXPECT_EQ(kTypeCodeLine, CurrentEntityDbUnerase());
    EXPECT_FALSE(HandleNodeIsErased(ObjectIdToNode(line)));
    IgnoreResult(CurrentObjectRelease());

    const ObjectId poly = Polyline({1, 2});
    const ObjectId vertex = ListIds(poly).front();
    const ObjectId block = OpenBlock("PART");
    ASSERT_EQ(0, DefineBlock({5}));
    const ObjectId inBlock = ListIds(block).front();
    struct Case {
        const char* name;
        ObjectId id;
        int answer;
        bool erasedAfter;
    };
    const Case cases[] = {
        {"erase a line", line, 1, true},     {"unerase it", line, 1, false},
        {"a vertex", vertex, 0, false},      {"an entity of a block", inBlock, 0, false},
        {"a table record", block, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, EntityEraseToggle(c.id)) << c.name;
        EXPECT_EQ(c.erasedAfter, HandleNodeIsErased(ObjectIdToNode(c.id)) != 0) << c.name;
    }
    EntityEraseLockSet(1);
    EXPECT_EQ(0, EntityEraseToggle(line));
    EntityEraseLockSet(0);
    EXPECT_EQ(0, EntityIdIsLive(line));
    EXPECT_EQ(1, EntityIdIsLive(block));
    EXPECT_EQ(kNavNotLive, ProgramErrorNumber);
    EXPECT_EQ(1, EntityInSpace(line));
    EXPECT_EQ(0, EntityInSpace(inBlock));
}

// Saving the editing state, appending in between and restoring leaves the record, the current entity,
// its object and the reader as they were; without a current object the save changes nothing.
TEST_F(EntityAppendTest, SnapshotAroundANestedAppendRestoresEverything) {
    Line(1);
    const ObjectId b = Line(2);
    Line(3);
    ASSERT_EQ(0, EntityLoadById(b));
    ApiObject* object = EntityRecord().CurrentObject;
    const LegacyEntityRecord copy = EntityRecord();
    const ReaderPosition where = EntityReaderPosition();

    EditStateSnapshot* saved = EditStateCreate();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
    EXPECT_EQ(kNullObjectId, EntityState().CurrentEntityId);
    const ObjectId nested = Line(7);
    EXPECT_NE(kNullObjectId, nested);
    ASSERT_EQ(0, EntityLoadById(nested));  // an object current meanwhile is released by the restore
    EditStateRelease(saved);

    EXPECT_EQ(object, EntityRecord().CurrentObject);
    EXPECT_EQ(b, EntityState().CurrentEntityId);
    EXPECT_EQ(copy.TypeCode, EntityRecord().TypeCode);
    EXPECT_EQ(copy.P1.x, EntityRecord().P1.x);
    EXPECT_EQ(copy.P2.y, EntityRecord().P2.y);
    EXPECT_EQ(where.id, EntityReaderPosition().id);
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(3.0, EntityRecord().P1.x);

    // No current object: nothing of the state changes.
    IgnoreResult(CurrentObjectRelease());
    EntityState().CurrentEntityId = b;
    EntityRecord().TypeCode = kTypeCodeCircle;
    EditStateSnapshot empty{};
    EditStateSave(&empty);
    EXPECT_EQ(nullptr, empty.Object);
    EXPECT_EQ(b, EntityState().CurrentEntityId);
    EXPECT_EQ(kTypeCodeCircle, EntityRecord().TypeCode);
    EditStateRestore(&empty);
    EXPECT_EQ(kTypeCodeCircle, EntityRecord().TypeCode);
    EditStateRelease(nullptr);
}

// An owned object made by a command is kept by the snapshot with its ownership and close flag.
TEST_F(EntityAppendTest, SnapshotKeepsAnOwnedObject) {
    auto* line = new ApiLine();
    CurrentObjectSet(line, 1);
    EditStateSnapshot* saved = EditStateCreate();
    EXPECT_EQ(nullptr, EntityState().OwnedObject);
    EXPECT_EQ(kSnapshotOwned | kSnapshotCloseFlag, saved->Flags);
    EditStateRelease(saved);
    EXPECT_EQ(line, EntityState().OwnedObject);
    EXPECT_EQ(1, EntityState().OwnedCloseFlag);
    EXPECT_EQ(line, EntityRecord().CurrentObject);
}

}  // namespace entity_append_test
}  // namespace drafter
