// The command layer's entity reader: walks into sub-entities, kept positions, loads by id, and the
// navigation programs use over both spaces.
#include "editing/entity_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/api/api_annotation.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace entity_reader_test {

using entity_walk_world::EntityWalkWorld;
using EntityReaderTest = EntityWalkWorld;
using EntityReaderDeathTest = EntityWalkWorld;

// The type codes EntityReadNext hands out from where the reader stands to the end of the walk.
std::vector<int> ReadCodes() {
    std::vector<int> codes;
    while (EntityReadNext() == 0) {
        codes.push_back(EntityRecord().TypeCode);
        if (codes.size() > 50) break;
    }
    return codes;
}

// A walk of model space descends into a polyline's vertices and its sequence end before the next entity;
// erased entities are passed over; the record holds each entity with its object current.
TEST_F(EntityReaderTest, WalkDescendsIntoPolylinesAndPassesErased) {
    Line(1);
    const ObjectId poly = Polyline({3, 4});
    const ObjectId erased = Line(5);
    Line(6);
    Erase(erased);
    EntityReaderRewind();
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(1.0, EntityRecord().P1.x);
    EXPECT_NE(nullptr, EntityRecord().CurrentObject);
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(poly, EntityState().CurrentEntityId);
    const std::vector<int> rest = ReadCodes();
    EXPECT_EQ((std::vector<int>{kTypeCodeVertex, kTypeCodeVertex, kTypeCodeSeqEnd, kTypeCodeLine}), rest);
    EXPECT_EQ(6.0, EntityRecord().P1.x);
    EXPECT_NE(0, EntityReadNext());
}

// Rewind tries model space first and starts in paper space only when model space is empty.
TEST_F(EntityReaderTest, RewindStartsInPaperSpaceOnlyWhenModelSpaceIsEmpty) {
    Line(7, 1);
    EntityReaderRewind();
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(1, EntityRecord().PaperSpace);
    Line(8, 0);
    EntityReaderRewind();
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(0, EntityRecord().PaperSpace);
    EXPECT_EQ(8.0, EntityRecord().P1.x);
    EXPECT_NE(0, EntityReadNext());  // the walk stays in model space
}

// An object entity crosses into the record at the object level only; its space still follows its owner,
// never the entity read before it (a model-space object after a paper-space line, and the other way round).
TEST_F(EntityReaderTest, AnObjectEntityReadsTheSpaceOfItsOwner) {
    for (const int paper : {0, 1}) {
        SCOPED_TRACE(paper);
        const ObjectId line = Line(1, 1 - paper);
        ApiObject* frame = new ApiToleranceFrame();
        ASSERT_EQ(0, ObjectAppendToSpace(frame, paper));
        ObjectId frameId = kNullObjectId;
        DbObjectGetId(frame, &frameId);
        ASSERT_EQ(0, EntityLoadById(line));
        ASSERT_EQ(1 - paper, EntityRecord().PaperSpace);
        ASSERT_EQ(0, EntityLoadById(frameId));
        EXPECT_EQ(kTypeCodeObjectEntity, EntityRecord().TypeCode);
        EXPECT_EQ(paper, EntityRecord().PaperSpace);
    }
}

// A kept position gives back the walk where it was: on an entity, before the first one, past the last
// one of a list (the list starts again) and nowhere (a rewind).
TEST_F(EntityReaderTest, PositionsRestoreWhereTheReaderStood) {
    const ObjectId a = Line(1);
    const ObjectId b = Line(2);
    struct Case {
        const char* name;
        int reads;        // EntityReadNext calls after the rewind
        int tag;          // the position's tag
        ObjectId nextId;  // what the next read after the restore gives
    };
    const Case cases[] = {
        {"on the first", 1, kReaderPosNone, b},
        {"before the first", 0, kReaderPosBefore, a},
        {"past the last", 3, kReaderPosOwner, a},
    };
    for (const Case& c : cases) {
        EntityReaderRewind();
        for (int i = 0; i < c.reads; ++i) IgnoreResult(EntityReadNext());
        const ReaderPosition kept = EntityReaderPosition();
        EXPECT_EQ(c.tag, kept.tag) << c.name;
        EntityReaderToPaper();
        EntityReaderSeek(kept);
        ASSERT_EQ(0, EntityReadNext()) << c.name;
        EXPECT_EQ(c.nextId, EntityState().CurrentEntityId) << c.name;
    }
    EntityReaderToPaper();
    EntityReaderSeek({kNullObjectId, kReaderPosNone});
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(a, EntityState().CurrentEntityId);
}

TEST_F(EntityReaderDeathTest, InvalidPositionTagIsAnInternalError) {
    EXPECT_EXIT(EntityReaderSeek({kNullObjectId, kReaderPosInvalid}), testing::ExitedWithCode(1), "70");
}

// Loading by id reads the entity (erased ones too) and leaves the reader on it; an id that is no entity
// answers 30 with a message and keeps the record.
TEST_F(EntityReaderTest, LoadByIdReadsEntitiesAndRefusesOtherIds) {
    Line(1);
    const ObjectId b = Line(2);
    Line(3);
    Erase(b);
    ASSERT_EQ(0, EntityLoadById(b));
    EXPECT_EQ(-kTypeCodeLine, EntityRecord().TypeCode);
    EXPECT_EQ(0, EntityReadHere());
    EXPECT_EQ(b, EntityState().CurrentEntityId);
    ASSERT_EQ(0, EntityReadNext());
    EXPECT_EQ(3.0, EntityRecord().P1.x);

    ConsoleCapture console;
    EXPECT_EQ(30, EntityLoadById(ModelSpaceId()));
    EXPECT_NE(std::string::npos, console.Text().find("No entity"));
    EXPECT_EQ(3.0, EntityRecord().P1.x);
}

// The order programs see: both spaces merged by creation, erased entities left out, null with 8 at the
// end; the last entity of the drawing likewise.
TEST_F(EntityReaderTest, NextAfterMergesSpacesByCreationOrder) {
    const ObjectId m1 = Line(1, 0);
    const ObjectId p1 = Line(2, 1);
    const ObjectId m2 = Line(3, 0);
    const ObjectId m3 = Line(4, 0);
    const ObjectId p2 = Line(5, 1);
    const ObjectId m4 = Line(6, 0);
    const ObjectId p3 = Line(7, 1);
    Erase(m3);
    Erase(p3);
    std::vector<ObjectId> order;
    for (ObjectId id = EntityNextAfter(kNullObjectId); id && order.size() < 20; id = EntityNextAfter(id))
        order.push_back(id);
    EXPECT_EQ((std::vector<ObjectId>{m1, p1, m2, p2, m4}), order);
    EXPECT_EQ(kNavNoNext, ProgramErrorNumber);
    // Asked again (the rings now hold places), the answers stay the same.
    EXPECT_EQ(p2, EntityNextAfter(m2));
    EXPECT_EQ(p1, EntityNextAfter(m1));
    EXPECT_EQ(m4, EntityLast(1));
    Erase(m1);
    EXPECT_EQ(p1, EntityNextAfter(kNullObjectId));
}

// Inside a block definition the next entity is the one after it there; the last one before the block end
// answers null with 9. An id without an owner answers 102; an empty drawing has no last entity.
TEST_F(EntityReaderTest, NextAfterInBlocksAndErrors) {
    EXPECT_EQ(kNullObjectId, EntityLast(1));
    EXPECT_EQ(kNullObjectId, EntityNextAfter(kNullObjectId));
    EXPECT_EQ(kNavNoNext, ProgramErrorNumber);
    const ObjectId block = OpenBlock("PART");
    ASSERT_EQ(0, DefineBlock({1, 2}));
    const std::vector<ObjectId> inside = ListIds(block);
    ASSERT_EQ(2u, inside.size());
    EXPECT_EQ(inside[1], EntityNextAfter(inside[0]));
    EXPECT_EQ(kNullObjectId, EntityNextAfter(inside[1]));
    EXPECT_EQ(kNavNoNextInBlock, ProgramErrorNumber);
    EXPECT_EQ(kNullObjectId, EntityNextAfter(block));
    EXPECT_EQ(kNavNoOwner, ProgramErrorNumber);
}

// A walk passes a block reference without attributes (a complex entity with no sequence end) on to the
// next entity; a walk of a block's definition with its markers ends with the block end.
TEST_F(EntityReaderTest, WalkPassesABlockReferenceWithoutAttributes) {
    const ObjectId block = OpenBlock("PART");
    ASSERT_EQ(0, DefineBlock({1, 2}));
    Line(1);
    LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
    r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    Line(3);
    EntityReaderRewind();
    EXPECT_EQ((std::vector<int>{kTypeCodeLine, kTypeCodeBlockRef, kTypeCodeLine}), ReadCodes());
    IdResolveAndForward(&GlobalEntityReader(), block, 1);
    const std::vector<int> inside = ReadCodes();
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(kTypeCodeBlockEnd, inside.back());
}

// Opening for an access record of its own leaves the current entity alone; for the current entity's
// record it becomes the current object.
TEST_F(EntityReaderTest, AccessOpens) {
    const ObjectId a = Line(1);
    const ObjectId b = Line(2);
    IgnoreResult(CurrentObjectRelease());
    EntityAccessRecord other{};
    ObjectId out = kNullObjectId;
    EXPECT_EQ(a, EntityOpenFresh(a, &out, &other));
    EXPECT_EQ(a, out);
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
    EXPECT_EQ(a, EntityOpenAtReader(a, &EntityState().AccessRecord));
    EXPECT_EQ(a, EntityState().CurrentEntityId);
    EXPECT_NE(nullptr, EntityRecord().CurrentObject);
    EXPECT_EQ(b, EntityOpenNext(&out, &other));
    EXPECT_EQ(b, out);
    EXPECT_EQ(b, EntityOpenAtReaderPos(&out, &other));
    EXPECT_EQ(kNullObjectId, EntityOpenNext(&out, &other));
}

}  // namespace entity_reader_test
}  // namespace drafter
