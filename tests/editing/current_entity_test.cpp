// Tests of the current-entity record: what release, set, drop and keep delete, close and hold; the
// record driving the object layer's type-code operations; replace, raise and lower of the open; the
// record written into an object of another drawing; groups and the destruction of the current drawing
// reaching the record; and the fatal reports of failed database calls.
#include "editing/current_entity.h"
#include "editing/entity_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/open_helpers.h"
#include "entities/entity_group.h"
#include "entities/ext_data.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace current_entity_test {

using testing::ExitedWithCode;
using testing::HasSubstr;

// A line that counts its deletions and its closes.
class CountedLine : public ApiLine {
public:
    // Overrides a virtual destructor, so a delete through a base pointer is counted too.
    ~CountedLine() override { ++deleted; }
    // Counts before passing the call on, so the count rises whatever the base class answers.
    int CloseNotify() override {
        ++closed;
        return ApiLine::CloseNotify();
    }
    // Shared by every counted line and never reset by the class itself; the set-up zeroes both
    // counters, and tests do so again where their own preparation has closed a line.
    static inline int deleted = 0;
    static inline int closed = 0;
};

// The current database when the record is written into an object: the undo snapshot of the write is
// asked for with the writing database current (no snapshot is taken).
ApiDatabase* g_databaseAtWrite = nullptr;
// The failed status means that no snapshot exists, and the write is still expected to succeed.
int RecordDatabaseAtWrite(DbObjectImpl*, int, int) {
    g_databaseAtWrite = CurrentDatabaseWrapper();
    return kStatusFailed;
}
// Says that undo is on for any object, so that a write asks for its snapshot and reaches the hook
// above.
int UndoOn(const DbObjectImpl*) {
    return 1;
}

// A current drawing with layer 0 and the continuous linetype, the record bound to the object layer, and
// an empty record and state.
class CurrentEntityWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // The object model has to run before a drawing is opened, and the drawing before its tables
    // are filled. A fatal failure inside a helper only leaves that helper, so each call is wrapped
    // to stop the set-up as well. The record and the state are shared by all tests, hence the
    // reset to empty values.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        CurrentEntityHooksInstall();
        EntityRecord() = LegacyEntityRecord{};
        EntityState() = CurrentEntityState{};
        CountedLine::deleted = 0;
        CountedLine::closed = 0;
    }
    void TearDown() override {
        // Whatever a test left current goes the way the drawing's destruction takes it.
        if (database_) CloseDrawing();
        // Removed after the drawing is closed, because the drawing's destruction reaches the
        // record through these hooks.
        CurrentEntityHooksRemove();
        // No pointer into this test's objects outlives it.
        EntityRecord() = LegacyEntityRecord{};
        EntityState() = CurrentEntityState{};
        StopObjectModel();
    }

    // A counted line on layer 0 in the drawing, closed; its id.
    ObjectId AddCountedLine() {
        // Adding leaves the line open, so it is closed here, and that close is counted. Callers
        // that check closes set the counter back to 0 afterwards. The checks are the non-fatal
        // kind because a fatal one cannot be used in a function that returns a value.
        auto* line = new CountedLine();
        Prepare(line);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, line));
        EXPECT_EQ(kStatusOk, ObjectClose(line));
        return id;
    }
    // What the entity reader leaves: the entity opened for read as the current object and its id current.
    ApiObject* ReadAsCurrent(ObjectId id, EntityTypeCode code) {
        // The owned object is not set, which is why a later release closes this entity and does
        // not delete it. The type code is the caller's choice and need not fit the object: some
        // cases pass 17 or 26 for a line. Opening has to work for an erased entity too, as the
        // decode test needs that.
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        EntityRecord().CurrentObject = object;
        EntityRecord().TypeCode = code;
        EntityState().CurrentEntityId = id;
        EntityState().CurrentEntityIdCopy = id;
        return object;
    }
    // A new counted line on layer 0, in no drawing.
    CountedLine* NewLine() {
        // Until it is added to a drawing the line has no handle and cannot be closed, so whoever
        // owns it must delete it.
        auto* line = new CountedLine();
        Prepare(line);
        return line;
    }
};

using CurrentEntityTest = CurrentEntityWorld;
using CurrentEntityDeathTest = CurrentEntityWorld;

// ---- Release, set, drop, keep ----------------------------------------------------------------------------

enum class Start { kRead, kOwned0, kOwned1 };
// Release deletes an owned object whichever flag it was set with. Drop deletes it with flag 1 and
// hands it back to the caller with flag 0.
enum class Op { kRelease, kDrop, kKeep };
enum class After { kNone, kOriginal, kClone };

// Every case builds its start state, runs one operation, and then compares the counters, the held
// id and what is current. A final release clears up, so the next case begins with no current
// object.
TEST_F(CurrentEntityTest, OperationsDeleteCloseAndHoldAsTheirStateSays) {
    struct Case {
        const char* name;
        Start start;
        Op op;
        EntityTypeCode code;
        int deleted;  // the original deleted
        int closed;   // the original closed
        After current;
        bool held;  // HeldEntityId is the entity's id
    };
    // Keeping depends on the type code. A line, erased or not, is closed and only its id is held;
    // code 17 stays open as the current object; code 26 is closed and a clone takes its place. In
    // that last case the counters read 0 deleted and 1 closed, as both speak of the original.
    const Case cases[] = {
        {"release a read entity", Start::kRead, Op::kRelease, 1, 0, 1, After::kNone, false},
        {"release owned, flag 0", Start::kOwned0, Op::kRelease, 1, 1, 0, After::kNone, false},
        {"release owned, flag 1", Start::kOwned1, Op::kRelease, 1, 1, 0, After::kNone, false},
        {"drop owned, flag 1", Start::kOwned1, Op::kDrop, 1, 1, 0, After::kNone, false},
        {"drop owned, flag 0", Start::kOwned0, Op::kDrop, 1, 0, 0, After::kNone, false},
        {"keep a line", Start::kRead, Op::kKeep, 1, 0, 1, After::kNone, true},
        {"keep an erased line", Start::kRead, Op::kKeep, -1, 0, 1, After::kNone, true},
        {"keep a sequence end", Start::kRead, Op::kKeep, 17, 0, 0, After::kOriginal, true},
        {"keep an object entity", Start::kRead, Op::kKeep, 26, 0, 1, After::kClone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters run on across the cases, so each one starts from 0.
        CountedLine::deleted = CountedLine::closed = 0;
        EntityState() = CurrentEntityState{};
        ObjectId id = kNullObjectId;
        ApiObject* original = nullptr;
        if (c.start == Start::kRead) {
            id = AddCountedLine();
            original = ReadAsCurrent(id, c.code);
        } else {
            original = NewLine();
            CurrentObjectSet(original, c.start == Start::kOwned1 ? 1 : 0);
            EXPECT_EQ(original, EntityRecord().CurrentObject);
            EXPECT_EQ(original, EntityState().OwnedObject);
            // Written after the set, because setting an object fills the type code from that
            // object and would replace the case's value.
            EntityRecord().TypeCode = c.code;
        }
        // Drops the close made while the line was being added, so that just the operation's own
        // closes are counted.
        CountedLine::closed = 0;

        switch (c.op) {
            case Op::kRelease:
                EXPECT_EQ(kStatusOk, CurrentObjectRelease());
                break;
            case Op::kDrop:
                CurrentObjectDrop();
                break;
            case Op::kKeep:
                CurrentEntityKeep();
                break;
        }

        EXPECT_EQ(c.deleted, CountedLine::deleted);
        EXPECT_EQ(c.closed, CountedLine::closed);
        // Owned lines are in no drawing and their id is null, so for them both sides of this check
        // are null.
        EXPECT_EQ(c.held ? id : kNullObjectId, HeldEntityId());
        ApiObject* now = EntityRecord().CurrentObject;
        switch (c.current) {
            case After::kNone:
                EXPECT_EQ(nullptr, now);
                EXPECT_EQ(nullptr, EntityState().OwnedObject);
                break;
            case After::kOriginal:
                EXPECT_EQ(original, now);
                EXPECT_EQ(id, CurrentEntityId());
                break;
            case After::kClone:
                ASSERT_NE(nullptr, now);
                EXPECT_NE(original, now);
                EXPECT_EQ(now, EntityState().OwnedObject);
                // Flag 1 marks the clone as the record's own to delete, which the release at the
                // end of the loop does.
                EXPECT_EQ(1, EntityState().OwnedCloseFlag);
                EXPECT_EQ(EntityLineImplClassDesc(), ObjectImpl(now)->ClassDesc());
                break;
        }
        if (c.op == Op::kRelease || c.current == After::kNone) {
            EXPECT_EQ(kNullObjectId, CurrentEntityId());
        }

        // What is left goes: the clone is deleted, never the original; a kept sequence end is closed; a
        // dropped object with flag 0 is the caller's.
        const int deletedBefore = CountedLine::deleted;
        EXPECT_EQ(kStatusOk, CurrentObjectRelease());
        // Holds for the clone case too, although the clone is deleted there: it is a plain line
        // and its destructor does not count.
        EXPECT_EQ(deletedBefore, CountedLine::deleted);
        // Has to come after the check above, since this delete raises the counter. Without it a
        // line dropped with flag 0 would leak.
        if (c.op == Op::kDrop && !c.deleted) delete original;
    }
}

TEST_F(CurrentEntityTest, ReleasingWithoutACurrentObjectDoesNothing) {
    // The id stands without an object here. Release goes by the object, so it succeeds and leaves
    // the id as it was.
    EntityState().CurrentEntityId = 7;
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    EXPECT_EQ(7u, CurrentEntityId());
}

TEST_F(CurrentEntityTest, SetReleasesThePreviousObjectAndFillsTheRecordFromTheNewOne) {
    const ObjectId id = AddCountedLine();
    ReadAsCurrent(id, kTypeCodeLine);
    CountedLine::closed = 0;
    // A pattern that is not zero, so the zeros found later prove that the set wrote the handle and
    // did not just leave it alone.
    std::memset(EntityRecord().Handle, 0xAB, sizeof EntityRecord().Handle);
    CountedLine* fresh = NewLine();
    CurrentObjectSet(fresh, 1);
    // The former object was read and not owned, so the set closes it and keeps its hands off the
    // delete.
    EXPECT_EQ(1, CountedLine::closed);  // the read entity was closed
    EXPECT_EQ(0, CountedLine::deleted);
    EXPECT_EQ(kNullObjectId, CurrentEntityId());
    EXPECT_EQ(kTypeCodeLine, EntityRecord().TypeCode);  // filled by the line's own pair
    const std::uint8_t none[8] = {};
    EXPECT_EQ(0, std::memcmp(none, EntityRecord().Handle, 8));  // an object in no drawing has no handle
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    EXPECT_EQ(1, CountedLine::deleted);
}

TEST_F(CurrentEntityTest, DecodeFillsTypeAndHandleWithTheErasedState) {
    const ObjectId id = AddCountedLine();
    ApiObject* object = Open(id);
    // Erased and closed first, then opened again, so that the decode meets an entity that was
    // already erased when it was read.
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    object = ReadAsCurrent(id, kTypeCodeLine);
    CurrentObjectDecode();
    // The reading helper stored the positive code, so the minus sign must come from the decode.
    // The absolute value still names the type.
    EXPECT_EQ(-kTypeCodeLine, EntityRecord().TypeCode);
    std::uint8_t expected[8];
    Handle64ToBytes(HandleNodeHandle(ObjectImpl(object)->Node()), expected);
    EXPECT_EQ(0, std::memcmp(expected, EntityRecord().Handle, 8));
    // A handle of 0x2F, for example, gives seven zero bytes and then 2F.
    EXPECT_NE(0, expected[7]);  // most significant byte first: a small handle ends the bytes
}

TEST_F(CurrentEntityTest, RoleFollowsEntitiesFollowThenTheCodesAbsoluteValue) {
    struct Case {
        std::int16_t follow;
        EntityTypeCode code;
        int role;
    };
    // The pair 1, 16 gives role 1 and not 2, so the follow flag is tested ahead of the code.
    // Without it, 16 and 20 give 2, 17 gives 3 and other codes give 0. The sign is dropped first:
    // -20 counts as 20.
    const Case cases[] = {{1, 19, 1}, {1, 16, 1}, {0, 16, 2},  {0, -20, 2}, {0, 20, 2},
                          {0, 17, 3}, {0, -17, 3}, {0, 14, 0}, {0, 26, 0},  {0, 0, 0}};
    for (const Case& c : cases) {
        EntityRecord().EntitiesFollow = c.follow;
        EntityRecord().TypeCode = c.code;
        EXPECT_EQ(c.role, CurrentEntityRole()) << c.follow << " " << c.code;
    }
}

TEST_F(CurrentEntityTest, RecordAnswersTheOwnerOnlyForASequenceEnd) {
    const ObjectId id = AddCountedLine();
    ApiObject* object = Open(id);
    // The layer's id serves as an owner that is easy to recognise and is not null, so a null
    // answer further down cannot be the owner itself.
    ASSERT_EQ(kStatusOk, ApiObjectSetOwnerId(object, layer_));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ReadAsCurrent(id, kTypeCodeSeqEnd);
    EXPECT_EQ(layer_, CurrentObjectRecord());
    // Neither the object nor its owner has changed; the code alone turns the answer to null.
    EntityRecord().TypeCode = kTypeCodeLine;
    EXPECT_EQ(kNullObjectId, CurrentObjectRecord());
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    EXPECT_EQ(kNullObjectId, CurrentObjectRecord());
}

TEST_F(CurrentEntityTest, TheDefaultsMakeAnAbsentNormalTheWorldZ) {
    // Comparing for equality is sound here, because 0 and 1 have exact binary forms.
    EXPECT_EQ(0.0, kDefaultReal);
    EXPECT_EQ(1.0, kDefaultLinetypeScale);
    EXPECT_EQ(0.0, kDefaultNormal.x);
    EXPECT_EQ(0.0, kDefaultNormal.y);
    EXPECT_EQ(1.0, kDefaultNormal.z);
}

// ---- The record drives the object layer ------------------------------------------------------------------

TEST_F(CurrentEntityTest, TheRecordsFieldsPickTheClassMade) {
    struct Case {
        const char* name;
        EntityTypeCode code;
        std::int16_t columns;
        std::int16_t polylineFlags;
        std::int16_t vertexFlags;
        std::int16_t dimensionFlags;
        ClassDescriptor* (*expected)();
    };
    // The type code picks the family and one more field picks the class within it. With code 20,
    // 0x80 alone makes a face record, while 0xC0, which is 0x80 and 0x40 together, makes a
    // polyface vertex. With code 23, 0x46 carries an extra 0x40 over kind 6 and still gives the
    // ordinate class. A null entry marks codes that must be refused.
    const Case cases[] = {
        {"block reference", 14, 0, 0, 0, 0, EntityBlockRefImplClassDesc},
        {"block reference with columns", 14, 3, 0, 0, 0, EntityBlockRefArrayImplClassDesc},
        {"polyface mesh", 19, 0, 0x40, 0, 0, EntityPolyFaceMeshImplClassDesc},
        {"erased polyface mesh", -19, 0, 0x40, 0, 0, EntityPolyFaceMeshImplClassDesc},
        {"3-D polyline", 19, 0, 0x08, 0, 0, EntityPolyline3dImplClassDesc},
        {"face record", 20, 0, 0, 0x80, 0, EntityPolyFaceRecordImplClassDesc},
        {"polyface vertex", 20, 0, 0, 0xC0, 0, EntityFaceMeshVertexImplClassDesc},
        {"ordinate dimension", 23, 0, 0, 0, 6, EntityDimOrdinateImplClassDesc},
        {"ordinate dimension, x axis", 23, 0, 0, 0, 0x46, EntityDimOrdinateImplClassDesc},
        {"line of the older form", 21, 0, 0, 0, 0, nullptr},
        {"unknown dimension kind", 23, 0, 0, 0, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a flag set by the one before cannot steer the choice.
        EntityRecord() = LegacyEntityRecord{};
        EntityRecord().TypeCode = c.code;
        EntityRecord().Columns = c.columns;
        EntityRecord().PolylineFlags = c.polylineFlags;
        EntityRecord().VertexFlags = c.vertexFlags;
        EntityRecord().DimensionFlags = c.dimensionFlags;
        ApiObject* made = nullptr;
        if (!c.expected) {
            // A refusal must leave the output pointer null, so the caller has nothing to delete.
            EXPECT_EQ(kStatusEntityRefused, EntityCreateForTypeCode(&made));
            EXPECT_EQ(nullptr, made);
            continue;
        }
        ASSERT_EQ(kStatusOk, EntityCreateForTypeCode(&made));
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.expected(), ObjectImpl(made)->ClassDesc());
        // The lookup that makes no object has to agree with the one that does.
        EXPECT_EQ(c.expected(), ClassDescForTypeCode());
        // The new object was never added to a drawing, so the test owns it and deletes it.
        delete made;
    }
}

TEST_F(CurrentEntityTest, ANewCodeReclassesTheOwnedCurrentObjectAndKeepsItOwned) {
    CountedLine* line = NewLine();
    CurrentObjectSet(line, 1);
    // The current object is still a line, and this mismatch between code and object is what makes
    // the reclass build a successor.
    EntityRecord().TypeCode = kTypeCodeCircle;
    ASSERT_EQ(kStatusOk, CurrentObjectReclass(&EntityState().AccessRecord));
    ApiObject* now = EntityRecord().CurrentObject;
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(EntityCircleImplClassDesc(), ObjectImpl(now)->ClassDesc());
    EXPECT_EQ(1, CountedLine::deleted);
    // The successor is owned: the release deletes it (no leak, no second delete of the line).
    EXPECT_EQ(now, EntityState().OwnedObject);
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    EXPECT_EQ(nullptr, EntityState().OwnedObject);
    // The successor is a circle and is not counted, so the total stays at 1. A second delete of
    // the line would have made it 2.
    EXPECT_EQ(1, CountedLine::deleted);
}

TEST_F(CurrentEntityTest, TheSameCodeKeepsTheCurrentObject) {
    CountedLine* line = NewLine();
    CurrentObjectSet(line, 1);
    EntityRecord().TypeCode = kTypeCodeLine;
    // With nothing to rebuild, the call succeeds even though no access record is passed.
    ASSERT_EQ(kStatusOk, CurrentObjectReclass(nullptr));
    EXPECT_EQ(line, EntityRecord().CurrentObject);
    EXPECT_EQ(0, CountedLine::deleted);
}

TEST_F(CurrentEntityTest, AGroupReleasesTheCurrentObjectBeforeItOpensAMember) {
    const ObjectId member = AddCountedLine();
    ReadAsCurrent(member, kTypeCodeLine);
    // From here on the count covers the release and the group's own work, and not the close made
    // while the line was added.
    CountedLine::closed = 0;
    auto* group = new ApiGroup();
    EntityGroupImpl* g = EntityGroupImplOf(group);
    ASSERT_NE(nullptr, g);
    ObjectId groupId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&groupId, group));
    g->EntityGroupRecordOwnId();
    // The member added gets the group's reactor through a write open: the current object goes first.
    ASSERT_EQ(kStatusOk, g->EntityGroupSetState(PlusMember(g, member), kGroupChangeAdded));
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
    EXPECT_EQ(kNullObjectId, CurrentEntityId());
    EXPECT_EQ(2, CountedLine::closed);  // the release, then the group's own open
    ASSERT_EQ(kStatusOk, ObjectClose(group));
}

TEST_F(CurrentEntityTest, DestroyingTheCurrentDrawingShutsEntityAccessDown) {
    CountedLine* line = NewLine();
    CurrentObjectSet(line, 1);
    // Both stores are handed over to the record. The shutdown disposes of them, so the test does
    // not delete them.
    EntityRecord().ExtData.ListObject = new ExtDataStore();
    EntityRecord().ExtData.CurrentItem = new ExtDataStore();
    EntityRecord().ExtData.Flags = kExtDataListChanged;
    delete database_;  // while it is the current drawing
    // Tells the tear-down that there is no drawing left to close. Clearing the current wrapper as
    // well keeps it from pointing at the deleted drawing.
    database_ = nullptr;
    CurrentDatabaseWrapperSet(nullptr);
    EXPECT_EQ(1, CountedLine::deleted);
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
    EXPECT_EQ(nullptr, EntityState().OwnedObject);
    EXPECT_EQ(nullptr, EntityRecord().ExtData.ListObject);
    EXPECT_EQ(nullptr, EntityRecord().ExtData.CurrentItem);
    EXPECT_EQ(0, EntityRecord().ExtData.Flags);
}

TEST_F(CurrentEntityTest, DestroyingAnotherDrawingLeavesTheRecordAlone) {
    CountedLine* line = NewLine();
    CurrentObjectSet(line, 1);
    // This drawing was never made current, so its destruction must pass the record by.
    delete new ApiDatabase(0);
    EXPECT_EQ(line, EntityRecord().CurrentObject);
    // The line is still owned, and this release deletes it.
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
}

// ---- Write opens, replace, another drawing ---------------------------------------------------------------

TEST_F(CurrentEntityTest, OpenWriteRaisesAndCloseWriteLowersTheOpen) {
    const ObjectId id = AddCountedLine();
    ApiObject* object = ReadAsCurrent(id, kTypeCodeLine);
    DbObjectImpl* impl = CurrentObjectOpenWrite();
    EXPECT_EQ(ObjectImpl(object), impl);
    EXPECT_EQ(kOpenModeWrite, impl->OpenMode());
    // The upgrade mark may be set only while the open is being raised; once the call returns it
    // has to be gone.
    EXPECT_EQ(0u, impl->Flags() & kDbFlagUpgrading);
    CurrentObjectCloseWrite();
    // Lowering goes back to a mode of 1, one open for read. It does not close the object; the
    // release below does that and brings the mode to 0.
    EXPECT_EQ(1, impl->OpenMode());
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    EXPECT_EQ(0, impl->OpenMode());
}

TEST_F(CurrentEntityTest, ReplaceHandsTheIdentityToTheNewObjectAndDeletesTheOld) {
    const ObjectId id = AddCountedLine();
    ReadAsCurrent(id, kTypeCodeLine);
    // A plain line, so the one deletion counted below can only be that of the old object.
    auto* successor = new ApiLine();
    Prepare(successor);
    CurrentObjectReplace(successor);
    EXPECT_EQ(successor, EntityRecord().CurrentObject);
    EXPECT_EQ(1, CountedLine::deleted);
    ObjectId successorId = kNullObjectId;
    DbObjectGetId(successor, &successorId);
    // The id now leads to the successor, so anything that refers to the entity by id goes on
    // working.
    EXPECT_EQ(id, successorId);
    EXPECT_EQ(1, ObjectImpl(successor)->OpenMode());  // lowered to read
    EXPECT_EQ(kStatusOk, CurrentObjectRelease());
    ApiObject* reopened = Open(id, kOpenForRead);
    // The release closed the successor without deleting it, since it belongs to the drawing;
    // opening the id yields the very same object.
    EXPECT_EQ(successor, reopened);
    EXPECT_EQ(kStatusOk, ObjectClose(reopened));
}

TEST_F(CurrentEntityTest, RecordToObjectInMakesTheDrawingCurrentForTheCallOnly) {
    // The second drawing has no tables: the record is written at the object level only.
    EntityBridgeRemove();
    ApiDatabase* first = database_;
    auto* second = new ApiDatabase(0);
    // Done before the line is added, because the new drawing must have somewhere to register its
    // handle.
    ASSERT_EQ(kStatusOk, DatabaseImplOf(second)->EnsureHandleTable());
    auto* line = new ApiLine();
    Prepare(line);
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(second)->AddObject(&id, line));
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    // Both hooks go in after the line has been added and closed, so those earlier writes are not
    // recorded. The former hooks are kept and put back at the end.
    const DbObjectUndoEnabledHook oldUndo = DbObjectSetUndoEnabledHook(&UndoOn);
    const DbObjectTakeSnapshotHook oldSnapshot = DbObjectSetTakeSnapshotHook(&RecordDatabaseAtWrite);
    // The first pass needs a switch to the second drawing and back again. In the other pass the
    // drawing is already current and must remain so.
    for (ApiDatabase* current : {first, second}) {
        SCOPED_TRACE(current == first ? "another drawing" : "the current drawing");
        CurrentDatabaseWrapperSet(current);
        ApiObject* object = Open(id);
        // Gives the record the handle of the object it is written into, so that the two describe
        // the same entity.
        Handle64ToBytes(HandleNodeHandle(ObjectImpl(object)->Node()), EntityRecord().Handle);
        // Cleared so that the value from the pass before cannot satisfy the check.
        g_databaseAtWrite = nullptr;
        EXPECT_EQ(kStatusOk, RecordToObjectIn(object, second));
        EXPECT_EQ(second, g_databaseAtWrite);
        EXPECT_EQ(current, CurrentDatabaseWrapper());
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    DbObjectSetTakeSnapshotHook(oldSnapshot);
    DbObjectSetUndoEnabledHook(oldUndo);
    // The loop ends with the second drawing current. Deleting it in that state would count as
    // destroying the current drawing and shut entity access down, so the first is made current
    // again beforehand.
    CurrentDatabaseWrapperSet(first);
    delete second;
}

// ---- Fatal reports ---------------------------------------------------------------------------------------

TEST_F(CurrentEntityDeathTest, AFailedCloseOfTheCurrentObjectIsFatal) {
    // An object in no drawing cannot be closed (it has no handle).
    CountedLine* line = NewLine();
    // Assigned directly and not through the set, so the line is not marked as owned. The release
    // therefore tries to close it, and that fails.
    EntityRecord().CurrentObject = line;
    EXPECT_EXIT(CurrentObjectRelease(), ExitedWithCode(1), HasSubstr(StatusText(kStatusNoHandle)));
    // The fatal call ran in a child process, so here the record still holds the line. It is
    // cleared before the delete, or the tear-down would try to release it once more.
    EntityRecord().CurrentObject = nullptr;
    delete line;
}

TEST_F(CurrentEntityDeathTest, ARefusedUpgradeIsFatal) {
    const ObjectId id = AddCountedLine();
    ReadAsCurrent(id, kTypeCodeLine);
    ApiObject* second = Open(id, kOpenForRead);  // a second reader: the open cannot be raised
    // Raising the open to write needs a sole reader, and the upgrade is refused while the second
    // one is there.
    EXPECT_EXIT(CurrentObjectOpenWrite(), ExitedWithCode(1), HasSubstr(StatusText(kStatusUpgradeRefused)));
    // Closes the extra reader only; the current object is left for the tear-down.
    EXPECT_EQ(kStatusOk, ObjectClose(second));
}

TEST_F(CurrentEntityDeathTest, LoweringAnOpenThatIsNotForWriteIsFatal) {
    const ObjectId id = AddCountedLine();
    ReadAsCurrent(id, kTypeCodeLine);
    // The entity is open for read, so there is no write open to lower, and the report must carry
    // the text of the refused status.
    EXPECT_EXIT(CurrentObjectCloseWrite(), ExitedWithCode(1), HasSubstr(StatusText(kStatusDowngradeRefused)));
}

}  // namespace current_entity_test
}  // namespace drafter
