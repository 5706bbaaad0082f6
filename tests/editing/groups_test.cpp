// Groups of the current drawing through the group dictionary, the GroupServices record they fill, and the
// changed-entity collection.

#include "editing/groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/entity/entity_complex.h"
#include "database/core/group_membership.h"
#include "database/core/open_helpers.h"
#include "editing/viewport_words.h"
#include "entities/entity_group.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace {

// Keeps one record for building groups and starts each test with empty collections. The
// changed-entity list and the shared group record live outside the fixture, so both ends of a test
// clean them.
class GroupsTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        GroupsInstall();
        // Building the world may already have noted changes; tests compare the collection exactly,
        // so it starts empty.
        ChangedEntitiesClear();
        record_ = GroupRecord{};
    }
    void TearDown() override {
        ChangedEntitiesClear();
        MemFreeAndNull(&record_.members);
        // The members buffer is freed before the record is overwritten with zeros, which would
        // drop its pointer.
        MemFreeAndNull(&GroupSharedRecord()->members);
        *GroupSharedRecord() = GroupRecord{};
        GroupsRemove();
        EntityWalkWorld::TearDown();
    }

    static void ChangedEntitiesClear() { ChangedEntitiesDiscard(); }
    static std::vector<ObjectId> ChangedIds() {
        std::vector<ObjectId> ids;
        // Walks the nodes from the head, so the result keeps the order of collection and any
        // repeats.
        for (ChangedEntityNode* n = ChangedEntities().head; n; n = n->next) ids.push_back(n->id);
        return ids;
    }

    // The record holding one member entry for each entity.
    void RecordOf(const std::vector<ObjectId>& entities) {
        // The buffer of the record before is freed first, so the helper can be called again and
        // again within a test.
        MemFreeAndNull(&record_.members);
        record_ = GroupRecord{};
        record_.copyFlag = 1;
        for (const ObjectId id : entities) {
            ApiObject* object = nullptr;
            // A failed assertion returns from this helper and not from the test, which would then
            // go on with a partly filled record.
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
            Handle64 handle{};
            ApiObjectGetHandle(object, &handle);
            ASSERT_EQ(kStatusOk, ObjectClose(object));
            std::uint8_t item[kGroupItemSize];
            // Flags of 0 make a live member. Members are stored by handle, not by object id, which
            // is why each entity is opened first.
            EntityGroupItemMake(item, handle, 0);
            ByteBufferAppend(&record_.members, item, kGroupItemSize);
            // The count is kept by hand next to the buffer; appending bytes does not change it.
            ++record_.memberCount;
        }
    }
    ObjectId Make(const char* name, const std::vector<ObjectId>& entities) {
        // Replaces whatever record_ held, so a test that needs the earlier record has to use it
        // before the next Make.
        RecordOf(entities);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, GroupFindOrCreate(&record_, name, &id, kGroupChangeReset));
        return id;
    }
    static std::int32_t Count() {
        // Starts at -1, so a call that fails without setting the number cannot pass for an empty
        // dictionary.
        std::int32_t n = -1;
        EXPECT_EQ(kStatusOk, GroupCount(&n));
        return n;
    }
    static std::vector<ObjectId> GroupsOf(ObjectId entity) {
        std::vector<ObjectId> ids;
        ByteBuffer* buffer = nullptr;
        if (ObjectGroupsCollect(entity, &buffer) == kStatusOk && buffer) {
            // Reading starts at the buffer's position, which is behind the last id after filling;
            // without the rewind the loop would find nothing.
            ByteBufferRewind(buffer);
            ObjectId id = kNullObjectId;
            while (ByteBufferRead(buffer, &id, sizeof id) == 0) ids.push_back(id);
        }
        MemFree(buffer);
        return ids;
    }
    static std::uint32_t Members(ObjectId group) {
        GroupRecord r{};
        // The read hands its member buffer to the caller, so it is freed here. The count returned
        // is that of live members, which can be lower than the number of items.
        EXPECT_EQ(kStatusOk, GroupReadById(group, &r));
        MemFree(r.members);
        return r.memberCount;
    }
    static std::string NameOf(ObjectId group) {
        char name[kGroupNameSize];
        EXPECT_EQ(0, GroupNameGet(group, name));
        return name;
    }

    GroupRecord record_{};
};

TEST_F(GroupsTest, FindOrCreateMakesANamedGroupOnceAndFindsItAfterwards) {
    const ObjectId a = Line(1), b = Line(2);
    EXPECT_EQ(0, Count());
    // An unknown name creates the group, enters it in the dictionary and puts the new id into the
    // record as well.
    const ObjectId group = Make("DOORS", {a, b});
    ASSERT_NE(kNullObjectId, group);
    EXPECT_EQ(group, record_.groupId);
    EXPECT_EQ(1, Count());
    EXPECT_NE(kNullObjectId, GroupDictionaryId());
    EXPECT_EQ(std::vector<ObjectId>{group}, GroupsOf(a));
    EXPECT_EQ(2u, Members(group));
    EXPECT_EQ("DOORS", NameOf(group));

    // Found again by name: the same group takes the record (now one member); no second entry.
    RecordOf({a});
    ObjectId again = kNullObjectId;
    EXPECT_EQ(kStatusOk, GroupFindOrCreate(&record_, "DOORS", &again, kGroupChangeReset));
    EXPECT_EQ(group, again);
    EXPECT_EQ(1, Count());
    EXPECT_EQ(1u, Members(group));
    EXPECT_TRUE(GroupsOf(b).empty());

    GroupRecord read{};
    EXPECT_EQ(kStatusOk, GroupReadByName("DOORS", &read));
    EXPECT_EQ(1u, read.memberCount);
    // The count field and the items actually in the buffer must agree; they are kept separately.
    EXPECT_EQ(1u, EntityGroupItemCount(read.members));
    MemFree(read.members);
}

TEST_F(GroupsTest, AnonymousNamesComeFromTheDictionary) {
    const ObjectId a = Line(1);
    // The name "*" asks for a generated one. It is not looked up as a name, so the second call
    // makes another group instead of finding the first.
    const ObjectId first = Make("*", {a});
    const ObjectId second = Make("*", {a});
    ASSERT_NE(kNullObjectId, first);
    ASSERT_NE(kNullObjectId, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, Count());
    const std::string n1 = NameOf(first), n2 = NameOf(second);
    EXPECT_EQ('*', n1[0]);
    // The stored name is the star with something after it, not the bare "*" that was passed in.
    EXPECT_GT(n1.size(), 1u);
    EXPECT_NE(n1, n2);
    EXPECT_EQ(2u, GroupsOf(a).size());
}

TEST_F(GroupsTest, ReadsAnswerTheirErrors) {
    const ObjectId line = Line(1);
    Make("G", {line});
    // One record serves all the failing reads. Each must leave members null, so there is no buffer
    // to free afterwards.
    GroupRecord r{};
    // A missing name has a status of its own, separate from that of a name the dictionary does not
    // hold.
    struct Case {
        const char* name;
        int status;
    } cases[] = {{nullptr, kGroupStatusNoName}, {"", kGroupStatusNoName}, {"NOPE", kStatusNameNotFound}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, GroupReadByName(c.name, &r)) << (c.name ? c.name : "(null)");
        EXPECT_EQ(nullptr, r.members);
    }
    // The id opens well but names a line, so the read refuses the object's type.
    EXPECT_EQ(kStatusEntityRefused, GroupReadById(line, &r));
    EXPECT_EQ(nullptr, r.members);
}

TEST_F(GroupsTest, RenameRefusesAnonymousAndMissingNames) {
    const ObjectId group = Make("OLD", {Line(1)});
    GroupRecord r{};
    // Names that begin with a star are kept for generated ones, so the rename is refused although
    // "OLD" exists.
    EXPECT_EQ(kGroupStatusAnonymousName, GroupRename("OLD", "*NEW"));
    EXPECT_EQ(kGroupStatusNoName, GroupRename(nullptr, "NEW"));
    EXPECT_EQ(kGroupStatusNoName, GroupRename("OLD", nullptr));
    // Checked after all three refusals, which must leave the entry as it was.
    EXPECT_EQ("OLD", NameOf(group));

    EXPECT_EQ(kStatusNameNotFound, GroupRename("MISSING", "NEW"));
    EXPECT_EQ(kStatusOk, GroupRename("OLD", "NEW"));
    EXPECT_EQ("NEW", NameOf(group));
    // The entry is moved, not doubled: the group keeps its id and can no longer be found under the
    // old name.
    EXPECT_EQ(kStatusNameNotFound, GroupReadByName("OLD", &r));
    EXPECT_EQ(kStatusOk, GroupReadByName("NEW", &r));
    MemFree(r.members);

    // A name already taken is refused by the dictionary.
    Make("OTHER", {Line(2)});
    // The answer is the same as for a missing old name, so the status alone does not tell a caller
    // which of the two names was the trouble.
    EXPECT_EQ(kStatusNameNotFound, GroupRename("NEW", "OTHER"));
    EXPECT_EQ("NEW", NameOf(group));
}

TEST_F(GroupsTest, EraseTakesTheEntryAndTheGroup) {
    const ObjectId line = Line(1);
    const ObjectId group = Make("GONE", {line});
    // Removes two things, the dictionary entry and the group object. The checks below look for
    // both, by count, by id and by name.
    EXPECT_EQ(kStatusOk, GroupErase(group));
    EXPECT_EQ(0, Count());
    GroupRecord r{};
    EXPECT_NE(kStatusOk, GroupReadById(group, &r));
    EXPECT_EQ(kStatusNameNotFound, GroupReadByName("GONE", &r));
    // An id the dictionary does not hold: its failure, nothing erased.
    const ObjectId kept = Make("KEPT", {line});
    // The id is valid and names a member of the group, but the dictionary has no entry for it.
    EXPECT_NE(kStatusOk, GroupErase(line));
    EXPECT_EQ(1u, Members(kept));
}

TEST_F(GroupsTest, AppendEntityOpensTheGroupOrTakesTheOneOpenForWrite) {
    const ObjectId a = Line(1), b = Line(2), c = Line(3);
    const ObjectId group = Make("G", {a});
    // Nobody holds the group here, so the call opens it, appends and closes it again; the read
    // below needs that close.
    EXPECT_EQ(kStatusOk, GroupAppendEntity(group, b));
    EXPECT_EQ(2u, Members(group));
    EXPECT_EQ(std::vector<ObjectId>{group}, GroupsOf(b));

    // Open for write elsewhere: 83, and the resident group takes the member.
    ApiObject* held = nullptr;
    // The hold makes the append's own open fail. The member is added all the same, through the
    // object already in memory.
    ASSERT_EQ(kStatusOk, ObjectOpen(&held, group, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOpenForWrite, GroupAppendEntity(group, c));
    ASSERT_EQ(kStatusOk, ObjectClose(held));
    // Three members, although the call answered with a failure status: kStatusOpenForWrite here
    // does not mean that the append was left out.
    EXPECT_EQ(3u, Members(group));

    // Not a group object: the open's answer stands, nothing happens.
    EXPECT_EQ(kStatusOk, GroupAppendEntity(a, c));
    EXPECT_NE(kStatusOk, GroupAppendEntity(kNullObjectId, c));
}

TEST_F(GroupsTest, MembershipRoutinesWorkThroughTheInstalledServices) {
    const ObjectId a = Line(1), b = Line(2);
    const ObjectId group = Make("G", {a});

    // Adding: read, named and written back through the dictionary, the entity loaded for its handle.
    ByteBuffer* ids = nullptr;
    ByteBufferAppend(&ids, &group, sizeof group);
    EXPECT_EQ(0, GroupsAddObject(ids, b));
    EXPECT_EQ(2u, Members(group));
    MemFree(ids);

    // Removing: the groups of the object collected, each rewritten without it.
    ByteBuffer* collected = nullptr;
    EXPECT_EQ(0, GroupsRemoveObject(&collected, a));
    MemFree(collected);
    EXPECT_TRUE(GroupsOf(a).empty());
    EXPECT_EQ(std::vector<ObjectId>{group}, GroupsOf(b));
}

TEST_F(GroupsTest, MemberEntriesAreAppliedToTheirGroupOneByOne) {
    const ObjectId a = Line(1), b = Line(2), c = Line(3);
    const ObjectId group = Make("G", {a, b});
    // Returns nothing because ASSERT_EQ needs a void function; the entry goes out through the
    // pointer.
    auto entryOf = [](ObjectId id, std::uint32_t flags, std::uint8_t* entry) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        Handle64 handle{};
        ApiObjectGetHandle(object, &handle);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EntityGroupItemMake(entry, handle, flags);
    };
    // The group's items as (handle, flags) and its live count.
    auto stateOf = [&](std::vector<std::uint32_t>* flags) {
        GroupRecord r{};
        EXPECT_EQ(kStatusOk, GroupReadById(group, &r));
        for (std::uint32_t i = 0; i < EntityGroupItemCount(r.members); ++i)
            flags->push_back(EntityGroupItemFlags(EntityGroupItemAt(r.members, i)));
        MemFree(r.members);
        return r.memberCount;
    };
    // Applied in this order: each row starts from the group the row before left.
    struct Row {
        const char* what;
        ObjectId entity;
        std::uint32_t flags;
        std::uint32_t live;
        // Item flags expected in stored order. Erased items keep their place, so positions do not
        // shift from row to row.
        std::vector<std::uint32_t> itemFlags;  // a, b, then c once appended
    };
    // The group starts with a and b, both live. Marking a erased gives 1, and the same entry again
    // stays at 1 and does not go to 0. Clearing the flag gives 2, c gives 3, and bit 0x10 on b
    // leaves 3 because it does not mark b as erased. Rows depend on the ones before, so they
    // cannot be reordered.
    const Row rows[] = {
        {"a marked erased", a, kGroupItemErased, 1, {kGroupItemErased, 0}},
        {"the same entry again", a, kGroupItemErased, 1, {kGroupItemErased, 0}},
        {"a live again", a, 0, 2, {0, 0}},
        {"c appended", c, 0, 3, {0, 0, 0}},
        {"another flag bit of b", b, 0x10, 3, {0, 0x10, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GroupRecord record{};
        record.groupId = group;
        std::uint8_t entry[kGroupMemberEntrySize];
        entryOf(row.entity, row.flags, entry);
        // memberCount is left at 0 and the entry is applied all the same, so the entries are taken
        // from the buffer itself.
        ByteBufferAppend(&record.members, entry, kGroupMemberEntrySize);
        EXPECT_EQ(0, GroupMembersApply(&record));
        MemFree(record.members);
        std::vector<std::uint32_t> flags;
        EXPECT_EQ(row.live, stateOf(&flags));
        // Comparing the whole vector also checks its length: an entry for a known member changes
        // that item in place, and only c makes the group longer.
        EXPECT_EQ(row.itemFlags, flags);
    }
    EXPECT_EQ(std::vector<ObjectId>{group}, GroupsOf(c));

    // Failures answer and change nothing: a handle that names nothing (13), an object that is no group (21),
    // a null group id (the open's failure).
    GroupRecord record{};
    std::uint8_t entry[kGroupMemberEntrySize];
    // A handle far above those given out in this small drawing, so the lookup finds no object.
    EntityGroupItemMake(entry, Handle64{0x7FFFFFF0u, 0}, 0);
    ByteBufferAppend(&record.members, entry, kGroupMemberEntrySize);
    record.groupId = group;
    EXPECT_EQ(kStatusHandleNotFound, GroupMembersApply(&record));
    // The buffer still holds the handle that names nothing, yet the answer is now about the group.
    // The group is therefore checked before its entries are looked up.
    record.groupId = a;
    EXPECT_EQ(kStatusEntityRefused, GroupMembersApply(&record));
    record.groupId = kNullObjectId;
    EXPECT_NE(0, GroupMembersApply(&record));
    MemFree(record.members);
    std::vector<std::uint32_t> flags;
    // The three failures left the live count where the last row put it.
    EXPECT_EQ(3u, stateOf(&flags));
}

TEST_F(GroupsTest, ThePreparationEmptiesTheSharedRecord) {
    const ObjectId a = Line(1);
    GroupRecord* shared = GroupSharedRecord();
    std::uint8_t entry[kGroupMemberEntrySize] = {};
    // Leaves an entry, a count and a group id in the shared record, as an earlier use might, to
    // show that the next use does not pick them up.
    ByteBufferAppend(&shared->members, entry, kGroupMemberEntrySize);
    shared->memberCount = 1;
    shared->groupId = a;
    ByteBuffer* collected = nullptr;
    // Being in no group is not an error, and the record is emptied even though no group has to be
    // rewritten.
    EXPECT_EQ(0, GroupsRemoveObject(&collected, a));  // a is in no group
    MemFree(collected);
    EXPECT_EQ(nullptr, shared->members);
    EXPECT_EQ(0u, shared->memberCount);
    EXPECT_EQ(kNullObjectId, shared->groupId);
}

// ---- Changed entities
// ---------------------------------------------------------------------------------------

TEST_F(GroupsTest, ChangedSubEntitiesAreRecordedByTheirOwnerAndMarkersNotAtAll) {
    const ObjectId line = Line(1);
    PolylineRecord();
    // The order builds one entity: the polyline header first, then its vertex, then the sequence
    // end that closes it. The later parts get the polyline as their owner.
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId polyline = AtReader();
    VertexRecord(0);
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId vertex = AtReader();
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    ObjectId seqEnd = kNullObjectId;
    {
        ApiObject* header = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&header, polyline, kOpenForRead, 0));
        EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(header));
        ASSERT_NE(nullptr, complex);
        seqEnd = complex->SequenceEndId();
        ASSERT_EQ(kStatusOk, ObjectClose(header));
    }
    ASSERT_NE(kNullObjectId, seqEnd);
    // Two different sub-entities are needed; otherwise the collection below would test the same
    // one twice.
    ASSERT_NE(vertex, seqEnd);

    auto collect = [](ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        // Opened for read and left unchanged, so an entry in the collection comes from this direct
        // call and not from a modification notice.
        const int status = ChangedEntityCollect(object);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return status;
    };
    ChangedEntitiesClear();  // the appends were noticed too
    EXPECT_EQ(0, collect(line));
    EXPECT_EQ(0, collect(vertex));
    EXPECT_EQ(0, collect(seqEnd));
    // The line stands for itself, while the vertex and the sequence end are both noted as the
    // polyline. Its id appears twice, so repeats are kept and not merged.
    EXPECT_EQ((std::vector<ObjectId>{line, polyline, polyline}), ChangedIds());
    EXPECT_EQ(3, ChangedEntities().count);

    // A block definition: its line is recorded, its begin and end markers are not, also when their
    // change is collected directly.
    const ObjectId block = OpenBlock("B");
    // Cleared after the block is opened, so that what follows is limited to defining the block and
    // the direct calls for its markers.
    ChangedEntitiesClear();
    ASSERT_EQ(0, DefineBlock({5}));
    ObjectId markers[2] = {kNullObjectId, kNullObjectId};
    {
        ApiObject* record = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&record, block, kOpenForRead, 0));
        auto* impl = static_cast<BlockRecordImpl*>(ObjectImpl(record));
        // The markers are reached through the ids in the block record. They are gathered first and
        // collected after the record is closed.
        markers[0] = impl->beginId;
        markers[1] = impl->endId;
        ASSERT_EQ(kStatusOk, ObjectClose(record));
    }
    for (const ObjectId marker : markers) {
        ASSERT_NE(kNullObjectId, marker);
        const int answer = collect(marker);  // 1 from the marker test, 0 when the marker has no access data
        EXPECT_TRUE(answer == 0 || answer == 1) << answer;
    }
    for (const ObjectId id : ChangedIds()) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        // Looks at what was collected and not at the status, since the answers 0 and 1 are both
        // allowed for a marker.
        EXPECT_EQ(0, ObjectIsMarker(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    ChangedEntitiesClear();
    // A null object is taken as nothing to do: the answer is 0 and no entry is made.
    EXPECT_EQ(0, ChangedEntityCollect(nullptr));
    EXPECT_TRUE(ChangedIds().empty());
}

TEST_F(GroupsTest, TheModificationNoticeReachesTheCollection) {
    const ObjectId line = Line(1);
    ApiObject* object = nullptr;
    // No call to ChangedEntityCollect here: the entry must come from the notice that GroupsInstall
    // hooked up, set off by an ordinary colour change.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, line, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, ApiEntitySetColorIndex(static_cast<ApiEntity*>(object), 3));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Checked after the close and compared as a whole list, so a second entry for the same change
    // would fail the test.
    EXPECT_EQ(std::vector<ObjectId>{line}, ChangedIds());
}

}  // namespace
}  // namespace drafter
