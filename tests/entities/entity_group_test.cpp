// Tests of entity groups: list edits against order, count and status; the member reactor's erase, unerase
// and removal; the groups of an object; undo and redo of changes; binary and tagged filing; iterators and
// the operations on all members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/filing/ref_list.h"
#include "database/core/undo_replay.h"
#include "entities/entity_group.h"
#include "foundation/class_families.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/kind_filer.h"

namespace drafter {
namespace entity_group_test {

using testing::ExitedWithCode;
using namespace group_filers_test;

// Undo snapshots appended at close, by object id (trailer written).
std::map<ObjectId, std::vector<std::vector<std::uint8_t>>> g_snapshots;

// The append-undo hook of these tests. It copies the filer's bytes into g_snapshots under the id
// of the object's node, so Replay can feed them back after the filer itself is gone or reused. A
// snapshot object that is not an undo filer is passed over with kStatusOk, which keeps the hook
// from failing the close that called it.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    // The trailer goes in before Data() and Size() are read; a copy taken earlier would lack it,
    // and Replay feeds the copy back as a whole record.
    SnapshotWriteTrailer(filer);
    g_snapshots[ObjectIdFromNode(impl->Node())].emplace_back(filer->Data(), filer->Data() + filer->Size());
    return kStatusOk;
}

// Redraw requests (id, mode).
std::vector<std::pair<ObjectId, int>> g_redraws;
// Stands in for the redraw request and keeps the calls in order, so a test can compare both which
// members were asked for and in what sequence.
int RecordRedraw(ObjectId id, int mode) {
    g_redraws.emplace_back(id, mode);
    return 0;
}
int g_releases = 0;
// Installed together with RecordRedraw by EntityGroupSeamsSet. The count lets the undo test see
// that a release took place at all; it does not tell when.
void CountRelease() {
    ++g_releases;
}

using entity_test_filers::KindFiler;

// ---- Fixture ----------------------------------------------------------------------------------------

// A database (the current one) with five entities a..e, undo recorded.
class GroupWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // The entity makers are left out (false) and only the group's own install runs. The append
    // hook is set before the drawing opens, and the recorder is attached after the five entities
    // exist, so they are added with no recorder on the database. The globals are cleared here
    // because they outlive a single test.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel(false));
        EntityGroupInstall();
        g_snapshots.clear();
        g_redraws.clear();
        g_releases = 0;
        oldAppend_ = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        for (ObjectId& id : e_) id = AddEntity();
        db_->SetUndoRecorder(&recorder_);
        EntityGroupSeamsSet(&CountRelease, &RecordRedraw);
    }
    // Undoes SetUp from the outside in. The seams and the recorder go first, while db_ still
    // belongs to a living database; recorder_ is a member of this fixture and must not stay
    // registered past it. The append hook is put back after the drawing is closed, and the
    // snapshot filer cache is shut down before StopObjectModel destroys the pools.
    void TearDown() override {
        EntityGroupSeamsSet(nullptr, nullptr);
        db_->SetUndoRecorder(nullptr);
        CloseDrawing();
        DbObjectSetAppendUndoHook(oldAppend_);
        SnapshotFilerCacheShutdown();
        StopObjectModel();
    }

    // Hides the base fixture's AddEntity, which prepares a given entity and adds it to the current
    // space. This one adds a bare ApiEntity straight to the database, so no layer, linetype or
    // space record is needed.
    ObjectId AddEntity() {
        auto* entity = new ApiEntity();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, entity));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        return id;
    }
    // A new group in the database, closed, with the members appended in order.
    ObjectId AddGroup(std::vector<ObjectId> members = {}) {
        auto* group = new ApiGroup();
        EXPECT_NE(nullptr, EntityGroupImplOf(group));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, group));
        EXPECT_EQ(kStatusOk, ObjectClose(group));
        // The group is closed after the add and opened again through Open, so the edits below run
        // on a group opened for write by id, the same way the tests do it.
        EntityGroupImpl* g = Open(id);
        // The group's own id is stored in its state before the first append. The filing test later
        // checks this field (State()->groupId) to see that reading another group's record leaves
        // it alone.
        g->EntityGroupRecordOwnId();
        for (ObjectId member : members) EXPECT_EQ(kStatusOk, g->EntityGroupAppend(member));
        Close(g);
        return id;
    }
    // Hides the base fixture's Open and gives the group's implementation instead of the ApiObject,
    // checked against the group class descriptor. The 1 admits an erased object: Replay depends on
    // it when it undoes the erase of the group itself. Tests that need the plain object call
    // ObjectOpen.
    EntityGroupImpl* Open(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenTyped(&object, id, mode, 1, GroupObjectImplClassDesc()));
        return EntityGroupImplOf(object);
    }
    // Goes back from the implementation to the public object, since ObjectClose takes the latter.
    // The pointer must not be used for group calls afterwards; the getters end the process on a
    // closed group.
    static void Close(EntityGroupImpl* group) { EXPECT_EQ(kStatusOk, ObjectClose(group->PublicObject())); }

    // The members in list order as ids, with "-" after an erased one.
    std::vector<std::string> Members(EntityGroupImpl* g) {
        std::vector<std::string> out;
        // Reads the raw list and not the live count, so erased items show up too. With b erased,
        // the list a, b, c comes out as "a", "b-", "c" while EntityGroupCount gives 2.
        ByteBuffer* list = g->State()->members;
        for (std::uint32_t i = 0; i < EntityGroupItemCount(list); ++i) {
            const std::uint8_t* item = EntityGroupItemAt(list, i);
            ObjectId id = kNullObjectId;
            // An item holds the member's handle (see PlusMember), so the id has to be resolved
            // through the group before it can be compared with e_.
            EXPECT_EQ(kStatusOk, g->ItemId(item, &id));
            out.push_back(Name(id) + ((EntityGroupItemFlags(item) & kGroupItemErased) ? "-" : ""));
        }
        return out;
    }
    // Index 0 is "a", index 4 is "e". An id that is not among the five gives "?", so a wrong
    // member shows up as a readable mismatch in the list comparison.
    std::string Name(ObjectId id) {
        for (int i = 0; i < 5; ++i) {
            if (e_[i] == id) return std::string(1, static_cast<char>('a' + i));
        }
        return "?";
    }
    std::vector<ObjectId> Groups(ObjectId object) {
        // ObjectGroupsCollect hands over a buffer of packed ids that the caller frees. It is
        // rewound so the reads start at the first id, and the loop stops at the first read that
        // does not give a whole id. A null buffer yields an empty vector.
        ByteBuffer* ids = nullptr;
        EXPECT_EQ(kStatusOk, ObjectGroupsCollect(object, &ids));
        std::vector<ObjectId> out;
        ByteBufferRewind(ids);
        ObjectId id = kNullObjectId;
        while (ids && ByteBufferRead(ids, &id, sizeof id) == 0) out.push_back(id);
        MemFree(ids);
        return out;
    }
    // Whether the group's reactor sits on the object.
    bool InGroup(ObjectId object, ObjectId group) {
        const std::vector<ObjectId> groups = Groups(object);
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    }
    // Flag 1 erases and flag 0 brings the entity back. The open passes 1 to admit erased objects,
    // without which the second use could not open its target. The assertions leave this helper
    // only, so a failure here does not stop the calling test.
    void EraseEntity(ObjectId id, int flag) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 1));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, flag));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // Replays the newest snapshot of the id into it.
    int Replay(ObjectId id) {
        // Checked before back(), which is undefined on an empty vector. A missing snapshot is
        // reported as a test failure and answered with -1.
        EXPECT_FALSE(g_snapshots[id].empty());
        if (g_snapshots[id].empty()) return -1;
        // Copied by value and taken off the stack before the replay, because the replay appends
        // its own redo record to the same vector when the group closes. That is why a second
        // Replay of the same id acts as a redo: it takes the record the first one left.
        const std::vector<std::uint8_t> bytes = g_snapshots[id].back();
        g_snapshots[id].pop_back();
        UndoSnapshotFiler filer;
        filer.WriteBytes(bytes.data(), bytes.size());
        filer.SetSnapshotId(id);
        // The filer has just been written to, so its position is at the end; without the rewind
        // the replay would find nothing to read.
        EXPECT_EQ(kStatusOk, filer.Rewind());
        EntityGroupImpl* group = Open(id);
        const int status = group->UndoReplay(&filer);
        // The replay may leave the group open or already closed, for instance when the record
        // undoes an erase. It is closed here only if it is still open, since this close is
        // expected to succeed.
        if (group->OpenMode() != kOpenModeClosed) Close(group);
        return status;
    }

public:
    // Public, as the edit lambdas of the list test reach it through a GroupWorld pointer. Each
    // TEST_F body belongs to a derived class, and C++ refuses protected access through a pointer
    // to the base.
    ObjectId e_[5] = {};
    // The database is given this object's address, so it has to live until TearDown clears the
    // recorder.
    ObjectBase recorder_;

private:
    DbObjectAppendUndoHook oldAppend_ = nullptr;
};

using EntityGroupListTest = GroupWorld;
using EntityGroupReactorTest = GroupWorld;
using EntityGroupUndoTest = GroupWorld;
using EntityGroupFilingTest = GroupWorld;
using EntityGroupMembersTest = GroupWorld;

// ---- List edits -------------------------------------------------------------------------------------

TEST_F(EntityGroupListTest, EditsOfABCGiveOrderCountAndStatus) {
    // The edits are plain function pointers made from lambdas without captures, so the fixture is
    // passed in to give them the entity ids.
    struct Case {
        const char* what;
        int (*edit)(GroupWorld*, EntityGroupImpl*);
        int status;
        std::vector<std::string> members;
        std::uint32_t count;
    };
    using W = GroupWorld;
    // The rows start from a, b, c. In EntityGroupInsertAt the last argument picks before (0) or
    // after (1) the index: d at 0 gives d, a, b, c with 0 and a, d, b, c with 1. Index 3, the
    // count, is still valid and appends; index 4 is refused. A member already present, a null id
    // and the removal of a non-member are refused too, and the list and count stay as they were.
    const Case cases[] = {
        {"append a member again",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupAppend(w->e_[0]); },
         kStatusAlreadyHasId,
         {"a", "b", "c"},
         3},
        {"append d",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupAppend(w->e_[3]); },
         kStatusOk,
         {"a", "b", "c", "d"},
         4},
        {"prepend d",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupPrepend(w->e_[3]); },
         kStatusOk,
         {"d", "a", "b", "c"},
         4},
        {"prepend a member",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupPrepend(w->e_[1]); },
         kStatusAlreadyHasId,
         {"a", "b", "c"},
         3},
        {"insert before 0",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[3], 0, 0); },
         kStatusOk,
         {"d", "a", "b", "c"},
         4},
        {"insert after 0",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[3], 0, 1); },
         kStatusOk,
         {"a", "d", "b", "c"},
         4},
        {"insert before 2",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[3], 2, 0); },
         kStatusOk,
         {"a", "b", "d", "c"},
         4},
        {"insert at the count",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[3], 3, 0); },
         kStatusOk,
         {"a", "b", "c", "d"},
         4},
        {"insert after the count",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[3], 4, 1); },
         kStatusIndexOutOfRange,
         {"a", "b", "c"},
         3},
        {"insert a member",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupInsertAt(w->e_[2], 0, 0); },
         kStatusAlreadyHasId,
         {"a", "b", "c"},
         3},
        {"remove b",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupRemove(w->e_[1]); },
         kStatusOk,
         {"a", "c"},
         2},
        {"remove a non-member",
         [](W* w, EntityGroupImpl* g) { return g->EntityGroupRemove(w->e_[4]); },
         kStatusIndexOutOfRange,
         {"a", "b", "c"},
         3},
        {"reverse",
         [](W*, EntityGroupImpl* g) { return g->EntityGroupReverse(); },
         kStatusOk,
         {"c", "b", "a"},
         3},
        {"clear", [](W*, EntityGroupImpl* g) { return g->EntityGroupClear(); }, kStatusOk, {}, 0},
        {"null id",
         [](W*, EntityGroupImpl* g) { return g->EntityGroupAppend(kNullObjectId); },
         kStatusNullId,
         {"a", "b", "c"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh group for each row. Groups of earlier rows stay in the database with the same
        // entities as members, so the reactor check below asks about this group's id and not about
        // whether the entity has any group.
        const ObjectId id = AddGroup({e_[0], e_[1], e_[2]});
        EntityGroupImpl* g = Open(id);
        EXPECT_EQ(c.status, c.edit(this, g));
        EXPECT_EQ(c.members, Members(g));
        EXPECT_EQ(c.count, g->EntityGroupCount());
        Close(g);
        // The reactor sits exactly on the members.
        for (int i = 0; i < 5; ++i) {
            const std::string name(1, static_cast<char>('a' + i));
            // The expected reactors are derived from the expected list, so list and reactors are
            // held to the same answer. For "append d" the row wants a reactor on a, b, c and d and
            // none on e; for "clear" it wants none on any of the five.
            const bool member = std::find(c.members.begin(), c.members.end(), name) != c.members.end();
            EXPECT_EQ(member, InGroup(e_[i], id)) << name;
        }
    }
}

TEST_F(EntityGroupListTest, FindGivesTheIndexOrTwentyFour) {
    // The members are added as c, a, so the index found for a (1) differs from its place in e_ (0)
    // and must come from the list order. A non-member is a status, not an index of -1.
    const ObjectId id = AddGroup({e_[2], e_[0]});
    EntityGroupImpl* g = Open(id, kOpenForRead);
    std::int32_t index = -1;
    EXPECT_EQ(kStatusOk, g->EntityGroupFind(e_[0], &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(kStatusIndexOutOfRange, g->EntityGroupFind(e_[1], &index));
    Close(g);
}

TEST_F(EntityGroupListTest, DescriptionAndValuesWithoutUndo) {
    const ObjectId id = AddGroup();
    // Cleared after the group is made, so a snapshot found at the end could only come from the
    // setters below.
    g_snapshots.clear();
    EntityGroupImpl* g = Open(id);
    EXPECT_EQ(kStatusOk, g->EntityGroupSetDescription("doors"));
    EXPECT_EQ(kStatusOk, g->EntityGroupSetFlags(5));
    // The limit itself is allowed: kGroupDescriptionMax characters are accepted and one more is
    // refused. The refused call leaves the previous text whole, with no cut version of the new one
    // stored.
    const std::string longest(kGroupDescriptionMax, 'x');
    EXPECT_EQ(kStatusOk, g->EntityGroupSetDescription(longest.c_str()));
    EXPECT_EQ(kStatusNameTooLong, g->EntityGroupSetDescription((longest + "y").c_str()));
    EXPECT_EQ(longest, g->EntityGroupGetDescription());
    EXPECT_EQ(5, g->EntityGroupGetFlags());
    Close(g);
    EXPECT_TRUE(g_snapshots[id].empty());
}

TEST_F(EntityGroupListTest, GettersOfAClosedGroupAreFatal) {
    const ObjectId id = AddGroup({e_[0]});
    EntityGroupImpl* g = Open(id, kOpenForRead);
    Close(g);
    // The pointer is kept past the close on purpose: the open mode is what the getter checks. The
    // process ends with code 1, which EXPECT_EXIT observes in a child process, so the test itself
    // goes on.
    EXPECT_EXIT(g->EntityGroupCount(), ExitedWithCode(1), "");
}

// ---- The member reactor -----------------------------------------------------------------------------

TEST_F(EntityGroupReactorTest, ErasingAMemberKeepsItsItemAndLowersTheCount) {
    const ObjectId id = AddGroup({e_[0], e_[1], e_[2]});
    // The group is closed while its member is erased, so the change below reaches it through the
    // reactor on the entity. The item keeps its place and gets the erased mark, which is what lets
    // the unerase further down restore a, b, c in the old order. EntityGroupFind still answers 1
    // for b.
    EraseEntity(e_[1], 1);
    EntityGroupImpl* g = Open(id, kOpenForRead);
    EXPECT_EQ(2u, g->EntityGroupCount());
    EXPECT_EQ((std::vector<std::string>{"a", "b-", "c"}), Members(g));
    std::int32_t index = -1;
    EXPECT_EQ(kStatusOk, g->EntityGroupFind(e_[1], &index));
    EXPECT_EQ(1, index);
    // No 340 for it in tagged output, no id in drawing-file output.
    GroupRecorder tagged;
    ASSERT_EQ(kStatusOk, g->WriteGroupCodes(&tagged));
    std::vector<ObjectId> written;
    for (const GroupItem& item : tagged.items) {
        if (item.code == kGroupCodeMember) written.push_back(item.id);
    }
    EXPECT_EQ((std::vector<ObjectId>{e_[0], e_[2]}), written);
    KindFiler binary(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, g->WriteBinary(&binary));
    // The tail: the live count and the two live ids.
    ASSERT_GE(binary.bytes.size(), 12u);
    // The last twelve bytes are three 32-bit values: the count 2, then the ids of a and c. They
    // are copied out because a position in the byte vector need not be aligned for an int32.
    std::int32_t tail[3] = {};
    std::memcpy(tail, binary.bytes.data() + binary.bytes.size() - sizeof tail, sizeof tail);
    EXPECT_EQ(2, tail[0]);
    EXPECT_EQ(static_cast<std::int32_t>(e_[0]), tail[1]);
    EXPECT_EQ(static_cast<std::int32_t>(e_[2]), tail[2]);
    Close(g);

    EraseEntity(e_[1], 0);
    g = Open(id, kOpenForRead);
    EXPECT_EQ(3u, g->EntityGroupCount());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Members(g));
    Close(g);
}

TEST_F(EntityGroupReactorTest, ObjectGroupsCollectFindsEveryGroupOfAnObject) {
    // The entity b is put in both groups, a in one and c in none. The answer lists the groups in
    // the order they were attached, so b gives g1 before g2.
    const ObjectId g1 = AddGroup({e_[0], e_[1]});
    const ObjectId g2 = AddGroup({e_[1]});
    EXPECT_EQ((std::vector<ObjectId>{g1}), Groups(e_[0]));
    EXPECT_EQ((std::vector<ObjectId>{g1, g2}), Groups(e_[1]));
    EXPECT_EQ((std::vector<ObjectId>{}), Groups(e_[2]));
}

TEST_F(EntityGroupReactorTest, TheRemovedNoticeTakesTheMemberOut) {
    const ObjectId id = AddGroup({e_[0], e_[1], e_[2]});
    EntityGroupImpl* g = Open(id, kOpenForRead);
    EntityGroupMemberReactor* reactor = g->MemberReactor();
    // The group is closed before the notice is sent, and the member is open just for read. The
    // notice still has to change the group's list, so it must not depend on the caller holding the
    // group open.
    Close(g);
    ApiObject* member = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&member, e_[1], kOpenForRead, 0));
    EXPECT_EQ(kStatusOk, EntityGroupReactorRemoved(reactor, member));
    ASSERT_EQ(kStatusOk, ObjectClose(member));
    g = Open(id, kOpenForRead);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Members(g));
    EXPECT_EQ(2u, g->EntityGroupCount());
    // The reactor names its group by id, which still holds after the member has left.
    ObjectId group = kNullObjectId;
    EntityGroupReactorGetGroup(reactor, &group);
    EXPECT_EQ(id, group);
    Close(g);
}

// A member deleted from the database (detached, then its object deleted), open or closed, says goodbye:
// every group it belongs to takes it out, with undo that brings the membership back.
TEST_F(EntityGroupReactorTest, ADeletedMemberLeavesItsGroupsAndUndoBringsTheMembershipBack) {
    // Only b is in both groups. Deleting b and d then leaves two undo records for g1, one per
    // member, and one for g2, which the replays at the end rely on.
    const ObjectId g1 = AddGroup({e_[0], e_[1], e_[2], e_[3]});
    const ObjectId g2 = AddGroup({e_[1]});
    g_snapshots.clear();
    ApiObject* open = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&open, e_[1], kOpenForWrite, 0));
    // Detaching tells the reactors and drops the reactor list, so the groups have already let go
    // of the object when it is deleted on the next lines.
    DbObjectDetach(ObjectImpl(open));
    EXPECT_EQ(nullptr, DbObjectGetReactorList(ObjectImpl(open)));
    delete open;
    ApiObject* closed = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&closed, e_[3], kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(closed));
    // The pointer is still good after the close, since closing does not delete the object. The
    // detach must work on a closed member and leave it closed, not open it on the way.
    DbObjectDetach(ObjectImpl(closed));
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(closed)->OpenMode());
    delete closed;

    EntityGroupImpl* g = Open(g1, kOpenForRead);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Members(g));
    EXPECT_EQ(2u, g->EntityGroupCount());
    Close(g);
    g = Open(g2, kOpenForRead);
    EXPECT_TRUE(Members(g).empty());
    EXPECT_EQ(0u, g->EntityGroupCount());
    Close(g);

    // Undo, newest first (each replay appends its redo record, which is set aside).
    ASSERT_EQ(2u, g_snapshots[g1].size());
    ASSERT_EQ(kStatusOk, Replay(g1));
    // The stack of g1 was b's record, then d's. The first replay took d's and its close pushed a
    // redo record; if that stayed on top, the next replay would take d out again instead of
    // bringing b back.
    g_snapshots[g1].pop_back();
    ASSERT_EQ(kStatusOk, Replay(g1));
    ASSERT_EQ(kStatusOk, Replay(g2));
    g = Open(g1, kOpenForRead);
    // The entities b and d are deleted by now, yet their items still resolve to ids, and both are
    // back at their old places.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Members(g));
    Close(g);
    g = Open(g2, kOpenForRead);
    EXPECT_EQ((std::vector<std::string>{"b"}), Members(g));
    Close(g);
}

TEST_F(EntityGroupReactorTest, ErasingTheGroupDetachesAndUnerasingReattachesLiveMembers) {
    const ObjectId id = AddGroup({e_[0], e_[1]});
    // b is erased before the group, so the group has one live and one erased member when it is
    // erased and brought back. Erasing the group takes its reactor off both; the unerase puts it
    // back on a alone.
    EraseEntity(e_[1], 1);
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_TRUE(Groups(e_[0]).empty());
    EXPECT_TRUE(Groups(e_[1]).empty());
    // Opened with 1 this time, because the group is erased.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 1));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ((std::vector<ObjectId>{id}), Groups(e_[0]));
    EXPECT_TRUE(Groups(e_[1]).empty());
}

// ---- Undo -------------------------------------------------------------------------------------------

TEST_F(EntityGroupUndoTest, UndoOfAnAdditionMarksItErasedAndRedoClearsTheMark) {
    const ObjectId id = AddGroup({e_[0]});
    g_snapshots.clear();
    EntityGroupImpl* g = Open(id);
    // The new state is built outside the group and handed over whole. The change type passed to
    // EntityGroupSetState decides what is recorded for undo; with kGroupChangeNone nothing would
    // be.
    EntityGroupState next = PlusMember(g, e_[1]);
    ASSERT_EQ(kStatusOk, g->EntityGroupSetState(next, kGroupChangeAdded));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Members(g));
    // The snapshot is appended at this close, so the group must be closed before Replay can find a
    // record.
    Close(g);
    EXPECT_EQ((std::vector<ObjectId>{id}), Groups(e_[1]));
    EXPECT_GE(g_releases, 1) << "the current object is released before a member is opened";

    // Takes the record of the addition. The item is marked erased and stays in the list, so the
    // raw list still has two entries while the count drops to 1 and the reactor leaves b.
    ASSERT_EQ(kStatusOk, Replay(id));  // undo
    g = Open(id, kOpenForRead);
    EXPECT_EQ((std::vector<std::string>{"a", "b-"}), Members(g));
    EXPECT_EQ(1u, g->EntityGroupCount());
    Close(g);
    EXPECT_TRUE(Groups(e_[1]).empty());

    // Takes the record the undo pushed. The item is still there, so its mark is cleared and b
    // returns to the same place with its reactor.
    ASSERT_EQ(kStatusOk, Replay(id));  // redo
    g = Open(id, kOpenForRead);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Members(g));
    EXPECT_EQ(2u, g->EntityGroupCount());
    Close(g);
    EXPECT_EQ((std::vector<ObjectId>{id}), Groups(e_[1]));
}

TEST_F(EntityGroupUndoTest, OrderDescriptionFlagsAndResetGoBack) {
    struct Case {
        const char* what;
        int type;
        void (*change)(EntityGroupState* next);
    };
    // Each row changes one aspect of the state, and the checks below look at order, count,
    // description and flags together. A replay that restored the changed part but disturbed
    // another would fail too.
    const Case cases[] = {
        {"order", kGroupChangeOrder,
         [](EntityGroupState* s) {
             std::uint8_t first[kGroupItemSize];
             std::memcpy(first, EntityGroupItemAt(s->members, 0), kGroupItemSize);
             std::memcpy(EntityGroupItemAt(s->members, 0), EntityGroupItemAt(s->members, 1), kGroupItemSize);
             std::memcpy(EntityGroupItemAt(s->members, 1), first, kGroupItemSize);
         }},
        {"description", kGroupChangeDescription,
         [](EntityGroupState* s) { std::strcpy(s->description, "new"); }},
        {"flags", kGroupChangeFlags, [](EntityGroupState* s) { s->copyFlag = 9; }},
        {"reset", kGroupChangeReset,
         [](EntityGroupState* s) {
             // The old member buffer is freed before its pointer is dropped, or it would leak. An
             // empty buffer is put in its place, and the count is set by hand because the state
             // keeps it apart from the list.
             MemFree(s->members);
             s->members = nullptr;
             ByteBufferAlloc(&s->members, kGroupItemSize, kGroupItemSize);
             s->memberCount = 0;
             s->description[0] = '\0';
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectId id = AddGroup({e_[0], e_[1]});
        EntityGroupImpl* g = Open(id);
        g->EntityGroupSetDescription("old");
        g->EntityGroupSetFlags(1);
        Close(g);
        // The starting values are set through the setters and the snapshots cleared afterwards, so
        // the one record Replay takes is that of the change under test.
        g_snapshots.clear();

        g = Open(id);
        EntityGroupState next{};
        g->EntityGroupGetState(&next);
        c.change(&next);
        ASSERT_EQ(kStatusOk, g->EntityGroupSetState(next, c.type));
        Close(g);
        ASSERT_EQ(kStatusOk, Replay(id));
        g = Open(id, kOpenForRead);
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), Members(g));
        EXPECT_EQ(2u, g->EntityGroupCount());
        EXPECT_STREQ("old", g->EntityGroupGetDescription());
        EXPECT_EQ(1, g->EntityGroupGetFlags());
        Close(g);
        EXPECT_TRUE(InGroup(e_[0], id));
    }
}

TEST_F(EntityGroupUndoTest, UndoOfTheGroupsEraseReattachesItsMembers) {
    const ObjectId id = AddGroup({e_[0]});
    g_snapshots.clear();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_FALSE(InGroup(e_[0], id));
    // The group is erased at this point; Replay can open it because Open admits erased objects.
    ASSERT_EQ(kStatusOk, Replay(id));
    EXPECT_TRUE(InGroup(e_[0], id));
}

TEST_F(EntityGroupUndoTest, ListEditsAndTypeZeroRecordNothing) {
    const ObjectId id = AddGroup({e_[0]});
    g_snapshots.clear();
    // The append, the reversal and the untyped state all fall within one open, so a record left by
    // any of them would be there after the single close.
    EntityGroupImpl* g = Open(id);
    ASSERT_EQ(kStatusOk, g->EntityGroupAppend(e_[1]));
    ASSERT_EQ(kStatusOk, g->EntityGroupReverse());
    EntityGroupState next = PlusMember(g, e_[2]);
    ASSERT_EQ(kStatusOk, g->EntityGroupSetState(next, kGroupChangeNone));
    Close(g);
    EXPECT_TRUE(g_snapshots[id].empty());
}

TEST_F(EntityGroupUndoTest, ResetEmptiesTheListAndLeavesTheMembers) {
    const ObjectId id = AddGroup({e_[0], e_[1]});
    EntityGroupImpl* g = Open(id);
    // The third argument becomes the group's flags, read back as 3 below. The members lose the
    // group's reactor but are not themselves erased.
    ASSERT_EQ(kStatusOk, g->EntityGroupReset(0, 0, 3));
    EXPECT_TRUE(Members(g).empty());
    EXPECT_EQ(3, g->EntityGroupGetFlags());
    Close(g);
    EXPECT_TRUE(Groups(e_[0]).empty());
}

// ---- Filing -----------------------------------------------------------------------------------------

TEST_F(EntityGroupFilingTest, BinaryRoundTripThroughMemoryAndUndoFilers) {
    const ObjectId source = AddGroup({e_[0], e_[1], e_[2]});
    EntityGroupImpl* g = Open(source);
    g->EntityGroupSetDescription("stairs");
    g->EntityGroupSetFlags(1);
    Close(g);
    // The source now holds a, an erased b and c, which is what sets the filer kinds apart in the
    // table below.
    EraseEntity(e_[1], 1);
    struct Case {
        FilerKind kind;
        std::vector<std::string> members;
        std::uint32_t count;
    };
    // The memory filer drops the erased item; the undo and full-state filers keep it with its
    // mark, since they have to bring back the exact list. The count is of live members, so it is 2
    // in all three rows.
    const Case cases[] = {
        {kFilerKindMemory, {"a", "c"}, 2},
        {kFilerKindUndoSnapshot, {"a", "b-", "c"}, 2},
        {kFilerKindFullState, {"a", "b-", "c"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        KindFiler filer(c.kind);
        g = Open(source, kOpenForRead);
        ASSERT_EQ(kStatusOk, g->WriteBinary(&filer));
        Close(g);
        const ObjectId target = AddGroup({e_[4]});
        EntityGroupImpl* t = Open(target);
        ASSERT_EQ(kStatusOk, t->ReadBinary(&filer));
        // The reader has used up exactly what the writer produced. A field added to one side alone
        // would leave bytes over or run short here.
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(c.members, Members(t));
        EXPECT_EQ(c.count, t->EntityGroupCount());
        EXPECT_STREQ("stairs", t->EntityGroupGetDescription());
        EXPECT_EQ(1, t->EntityGroupGetFlags());
        // The record was written by the source group, but the target must keep its own id and not
        // take on the source's.
        EXPECT_EQ(target, t->State()->groupId);
        Close(t);
        EXPECT_TRUE(InGroup(e_[0], source));
        EXPECT_TRUE(InGroup(e_[0], target));
        EXPECT_FALSE(InGroup(e_[4], target)) << "the member it had before is left";
    }
}

TEST_F(EntityGroupFilingTest, ATruncatedBinaryRecordIsAStatusNotAChange) {
    const ObjectId source = AddGroup({e_[0], e_[1]});
    KindFiler filer(kFilerKindMemory);
    EntityGroupImpl* g = Open(source, kOpenForRead);
    ASSERT_EQ(kStatusOk, g->WriteBinary(&filer));
    Close(g);
    ASSERT_GT(filer.bytes.size(), 2u);
    // Two bytes less leave the last member id, at the end of the record, half there. The reader
    // meets the end after most of the record has been read well, so it must not have touched the
    // group by then: the target still has e.
    filer.bytes.pop_back();
    filer.bytes.pop_back();
    const ObjectId target = AddGroup({e_[4]});
    EntityGroupImpl* t = Open(target);
    EXPECT_EQ(kStatusEndOfData, t->ReadBinary(&filer));
    EXPECT_EQ((std::vector<std::string>{"e"}), Members(t));
    Close(t);
}

TEST_F(EntityGroupFilingTest, AMemberThatNamesNothingIsTheReadersFailureNotAFatalOne) {
    const ObjectId source = AddGroup({e_[0]});
    KindFiler filer(kFilerKindMemory);
    EntityGroupImpl* g = Open(source, kOpenForRead);
    ASSERT_EQ(kStatusOk, g->WriteBinary(&filer));
    Close(g);
    // A node without an object stands in for the member of a damaged file.
    ObjectId nothing = kNullObjectId;
    ApiDatabaseIdFromHandle(database_, &nothing, 1, Handle64FromU64(0xABCDE), 0);
    ASSERT_NE(kNullObjectId, nothing);
    // The record of a memory filer ends with the live ids, so the last bytes are the id of the
    // sole member a. It is replaced by an id that exists but has no object behind it.
    std::memcpy(filer.bytes.data() + filer.bytes.size() - sizeof nothing, &nothing, sizeof nothing);
    const ObjectId target = AddGroup();
    EntityGroupImpl* t = Open(target);
    EXPECT_EQ(kStatusNoObject, t->ReadBinary(&filer));
    EXPECT_TRUE(Members(t).empty());
    EXPECT_EQ(0u, RefListCount(t->MemberRefs())) << "no reference taken";
    Close(t);
}

TEST_F(EntityGroupFilingTest, TaggedOutputAndItsReadBack) {
    // The members are added as c, a, against the order of the entities, so the written items and
    // the list read back must follow the list's own order.
    const ObjectId source = AddGroup({e_[2], e_[0]});
    EntityGroupImpl* g = Open(source);
    g->EntityGroupSetDescription("rail");
    g->EntityGroupSetFlags(1);
    Close(g);
    g = Open(source, kOpenForRead);
    GroupRecorder writer;
    ASSERT_EQ(kStatusOk, g->WriteGroupCodes(&writer));
    Close(g);
    // The flags set above come out as the second value; the first one is 0 here. The member items
    // follow the descriptive ones in list order.
    const std::vector<GroupItem> expected = {
        T(kGroupCodeSubclass, kGroupSubclassMarker),
        T(kGroupCodeDescription, "rail"),
        I(kGroupCodeFirstValue, 0),
        I(kGroupCodeSecondValue, 1),
        D(kGroupCodeMember, e_[2]),
        D(kGroupCodeMember, e_[0]),
    };
    EXPECT_EQ(expected, writer.Own());

    std::vector<GroupItem> stream = writer.Own();
    // The record type of a following object ends this one. The reader has to notice it without
    // consuming it, or whoever reads next would miss the start of that object.
    stream.push_back(T(kGroupCodeRecordType, "NEXT"));
    const ObjectId target = AddGroup({e_[4]});
    EntityGroupImpl* t = Open(target);
    GroupServer reader(stream, {.kind = kFilerKindFile});
    ASSERT_EQ(kStatusOk, t->ReadGroupCodes(&reader));
    EXPECT_EQ((std::vector<std::string>{"c", "a"}), Members(t));
    EXPECT_EQ(2u, t->EntityGroupCount());
    EXPECT_STREQ("rail", t->EntityGroupGetDescription());
    EXPECT_EQ(1, t->EntityGroupGetFlags());
    EXPECT_EQ(1, reader.AtObjectEnd()) << "the next object's item stays";
    Close(t);
    EXPECT_FALSE(InGroup(e_[4], target));
    // a now belongs to both groups, the source first because it was attached first. Reading the
    // target's record leaves the source's membership alone.
    EXPECT_EQ((std::vector<ObjectId>{source, target}), Groups(e_[0]));
}

TEST_F(EntityGroupFilingTest, TaggedInputEdgeCases) {
    const GroupItem marker = T(kGroupCodeSubclass, kGroupSubclassMarker);
    struct Case {
        const char* what;
        std::vector<GroupItem> items;
        int failAt;
        int status;
        std::vector<std::string> members;
        std::string description;
    };
    const std::string longText(600, 'q');
    // With the marker alone the old member e and the description stay. As soon as one item of the
    // group's own is read, the old contents are replaced: the last row names no member, so e is
    // gone. A failing read leaves everything as it was. In the rows failAt is -1 when no read
    // should fail.
    const Case cases[] = {
        {"no items: nothing changes", {marker}, -1, kStatusOk, {"e"}, "kept"},
        {"a failing read", {marker, D(kGroupCodeMember, e_[0])}, 2, kStatusIoError, {"e"}, "kept"},
        {"a long description is cut",
         {marker, T(kGroupCodeDescription, longText)},
         -1,
         kStatusOk,
         {},
         longText.substr(0, kGroupDescriptionMax)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectId target = AddGroup({e_[4]});
        EntityGroupImpl* t = Open(target);
        t->EntityGroupSetDescription("kept");
        GroupServer reader(c.items, {.kind = kFilerKindFile, .failAt = c.failAt});
        EXPECT_EQ(c.status, t->ReadGroupCodes(&reader));
        EXPECT_EQ(c.members, Members(t));
        EXPECT_EQ(c.description, t->EntityGroupGetDescription());
        Close(t);
    }
}

// ---- Iterators and members --------------------------------------------------------------------------

TEST_F(EntityGroupMembersTest, AnIteratorWalksItsOwnCopy) {
    const ObjectId id = AddGroup({e_[0], e_[1]});
    EntityGroupImpl* g = Open(id);
    EntityGroupIterator* it = g->EntityGroupNewIterator();
    // Added after the iterator was made, so c is in the group but must not turn up in the walk.
    ASSERT_EQ(kStatusOk, g->EntityGroupAppend(e_[2]));
    std::vector<ObjectId> seen;
    while (it->EntityGroupIteratorHasMore()) {
        // The step comes before the id is read: a new iterator stands ahead of the first member. A
        // step past the end answers 0.
        ASSERT_EQ(1, it->EntityGroupIteratorStep());
        ObjectId member = kNullObjectId;
        it->EntityGroupIteratorId(&member);
        seen.push_back(member);
    }
    EXPECT_EQ((std::vector<ObjectId>{e_[0], e_[1]}), seen);
    EXPECT_EQ(0, it->EntityGroupIteratorStep());
    EXPECT_EQ(nullptr, it->Group()) << "released at the end";
    // At the end of the walk the iterator has also left the group's list of iterators, but the
    // object remains the caller's to delete.
    EXPECT_EQ(0u, g->Iterators()->Count());
    delete it;
    // One that outlives its group is detached.
    EntityGroupIterator* late = g->EntityGroupNewIterator();
    // The group is closed first, then goes away with its database while the iterator still exists.
    // The iterator must let go of it, or its deletion below would reach into a freed group.
    Close(g);
    delete database_;
    // A new database takes the place of the deleted one, because TearDown still uses db_ and
    // deletes database_.
    database_ = new ApiDatabase(0);
    db_ = DatabaseImplOf(database_);
    CurrentDatabaseWrapperSet(database_);
    EXPECT_EQ(nullptr, late->Group());
    delete late;
}

TEST_F(EntityGroupMembersTest, PropertiesGoToLiveMembersAndHighlightRedrawsThem) {
    const ObjectId id = AddGroup({e_[0], e_[1], e_[2]});
    EraseEntity(e_[1], 1);
    EntityGroupImpl* g = Open(id);
    EXPECT_EQ(kStatusOk, g->EntityGroupSetColor(5));
    EXPECT_EQ(kStatusOk, g->EntityGroupSetVisibility(1));
    // Refused as out of range; the colour 5 checked below shows that the members kept the earlier
    // value.
    EXPECT_EQ(kStatusIndexOutOfRange, g->EntityGroupSetColor(300));
    Close(g);
    for (int i : {0, 2}) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, e_[i], kOpenForRead, 0));
        EntityImpl* entity = EntityImplOf(ObjectImpl(object));
        EXPECT_EQ(5, EntityGetColor(entity));
        EXPECT_EQ(1, EntityGetVisibility(entity));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    ApiObject* erased = nullptr;
    // Opened with 1 since b is erased. It is in the list still, but the group's property changes
    // have passed it by.
    ASSERT_EQ(kStatusOk, ObjectOpen(&erased, e_[1], kOpenForRead, 1));
    EXPECT_NE(5, EntityGetColor(EntityImplOf(ObjectImpl(erased))));
    ASSERT_EQ(kStatusOk, ObjectClose(erased));

    g = Open(id, kOpenForRead);
    g_redraws.clear();
    EXPECT_EQ(kStatusOk, g->EntityGroupHighlight(1));
    // Turning the highlight on asks for redraw mode 3 and turning it off for mode 4. The requests
    // come in list order, a then c, and skip the erased b. The group needs to be open for read
    // only.
    EXPECT_EQ((std::vector<std::pair<ObjectId, int>>{{e_[0], 3}, {e_[2], 3}}), g_redraws);
    g_redraws.clear();
    g->EntityGroupHighlight(0);
    EXPECT_EQ((std::vector<std::pair<ObjectId, int>>{{e_[0], 4}, {e_[2], 4}}), g_redraws);
    Close(g);
}

TEST_F(EntityGroupMembersTest, TheSpareOperationIsNotAvailable) {
    const ObjectId id = AddGroup();
    EntityGroupImpl* g = Open(id);
    // Opened for write, the operation answers a status; opened for read, as below, it ends the
    // process with code 1. So the open mode is checked before the answer is given.
    EXPECT_EQ(kStatusNotAvailable, g->GroupObjectOp(0, 0));
    Close(g);
    g = Open(id, kOpenForRead);
    EXPECT_EXIT(g->GroupObjectOp(0, 0), ExitedWithCode(1), "");
    Close(g);
}

}  // namespace entity_group_test
}  // namespace drafter
