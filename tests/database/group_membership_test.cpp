// Group membership maintenance against an in-memory editing layer: which groups are copied with their
// entities (and as what), removal from and addition to groups as the group dictionary sees the writes,
// re-applying entries, group names, and the fatal report for a member whose copy vanished.
#include "database/core/group_membership.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {
namespace group_membership_test {

// ---- Handles: 0xABCD00000000 + id, most significant byte first ----

constexpr std::uint64_t kHandleBase = 0xABCD00000000ull;

// Writes base plus id into out[0..7] with the top byte first: id 5 gives 00 00 AB CD 00 00 00 05.
// The caller supplies all 8 bytes.
void HandleOf(ObjectId id, std::uint8_t* out) {
    const std::uint64_t value = kHandleBase + id;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
}
// Reverses HandleOf by rebuilding the number from the top byte down and subtracting the base. The
// result is an id only for handles that HandleOf made.
ObjectId IdOfHandle(const std::uint8_t* handle) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | handle[i];
    return static_cast<ObjectId>(value - kHandleBase);
}

// ---- The id mapping ----

class TestMap : public IdMappingImpl {
public:
    // Appends without looking for an earlier pair of the same key. After a double assignment
    // Compute still answers the first pair.
    int Assign(const IdPair* pair) override {
        pairs.push_back(*pair);
        return 0;
    }
    // Takes the key from the caller's pair and fills in value and flags from the first match.
    // Without a match the pair stays as it was and the answer is 0.
    int Compute(IdPair* pair) const override {
        for (const IdPair& p : pairs) {
            if (p.key == pair->key) {
                pair->value = p.value;
                pair->flags = p.flags;
                return 1;
            }
        }
        return 0;
    }
    // Drops every pair of the key, and tells a hit from a miss by the change in size.
    int Delete(ObjectId key) override {
        const auto before = pairs.size();
        pairs.erase(
            std::remove_if(pairs.begin(), pairs.end(), [key](const IdPair& p) { return p.key == key; }),
            pairs.end());
        return pairs.size() != before ? 1 : 0;
    }
    int Query() const override { return 0; }
    std::vector<IdPair> pairs;
};

// Walks the map's live vector by position, so keys come out in the order they were assigned; the
// copy test's expected writes depend on that. The bound is read again on each call, so a pair
// deleted during a walk cannot send the index past the end.
class TestIterator : public IdIteratorImpl {
public:
    explicit TestIterator(TestMap* map) : map_(map) {}
    void Start() override { index_ = 0; }
    int GetId(IdPair* out) override {
        if (index_ >= map_->pairs.size()) return 0;
        *out = map_->pairs[index_];
        return 1;
    }
    void Step() override { ++index_; }
    int Done() const override { return index_ >= map_->pairs.size() ? 1 : 0; }

private:
    // Borrowed from the mapping, which has to outlive the iterator.
    TestMap* map_;
    std::size_t index_ = 0;
};

IdMappingImpl* MakeTestMap(int) {
    return new TestMap();
}
// The downcast holds because SetUp installs MakeTestMap together with this maker, so a mapping
// built in these tests carries a TestMap.
IdIteratorImpl* MakeTestIterator(ApiIdMapping* mapping) {
    return new TestIterator(static_cast<TestMap*>(mapping->Impl()));
}

// Fills the factory slot while a test runs but creates nothing: both calls answer null.
class MappingFactory : public ApiFactoryInterface {
public:
    DbObjectImpl* Create(ApiClass, ApiObject*) override { return nullptr; }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// ---- The editing layer ----

struct Member {
    ObjectId id;
    std::uint32_t flags;
};
struct FakeGroup {
    std::string name;
    std::vector<Member> members;
    // Groups count as copyable unless a test says otherwise; only the NOCOPY case sets 0.
    std::uint16_t copyFlag = 1;
};
// A write the group dictionary saw: the entries handed over (for an add, those after the read position).
struct Written {
    std::string name;
    int mode;
    std::vector<ObjectId> members;
    // The record's own member count, kept apart from members because the two differ for an add:
    // adding 5 to a group of two logs members {5} and count 3.
    std::uint32_t count;
    std::uint32_t recordFlags;
    std::string description;
    // Memberwise equality lets a test compare the whole write log, order included, in one
    // expectation.
    bool operator==(const Written&) const = default;
};
// GoogleTest finds this operator through the namespace and prints readable writes when a log
// differs.
std::ostream& operator<<(std::ostream& os, const Written& w) {
    os << "{" << w.name << " mode " << w.mode << " count " << w.count << " flags " << w.recordFlags << " '"
       << w.description << "':";
    for (ObjectId id : w.members) os << " " << id;
    return os << "}";
}

// What the selection set callbacks really allocate. The code under test sees it as an opaque
// SelectionSet pointer, so only those callbacks may look inside.
struct FakeSet {
    std::vector<ObjectId> ids;
    std::size_t cursor = 0;
};

// All state behind the service callbacks. They are plain functions without a context argument, so
// they reach it through g_editing, and each test gets a new one from its fixture.
struct FakeEditing {
    std::map<ObjectId, FakeGroup> groups;
    std::map<ObjectId, std::vector<ObjectId>> groupsOf;
    std::set<ObjectId> uncollectable;
    std::set<ObjectId> erased;
    std::set<ObjectId> unloadable;
    std::vector<Written> writes;
    std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> applied;
    int prepares = 0;
    // Sets created minus sets freed; 0 after a call means that no set leaked.
    int liveSets = 0;
    // New groups are numbered from here, far above the ids the tests pick, so they cannot replace
    // a group a test set up.
    ObjectId nextNew = 9000;
    // Loading this copy deletes that key from the mapping (a mapping that changes under the copy).
    ObjectId revokeWhenLoading = kNullObjectId;
    ObjectId revokedKey = kNullObjectId;
    ApiIdMapping* mapping = nullptr;
};
FakeEditing* g_editing = nullptr;

void Prepare() {
    ++g_editing->prepares;
}
// A refused object returns 1 before the buffer is touched. Otherwise the group ids are appended as
// raw ObjectId values, and a buffer is allocated only when the caller passed none. An object
// without an entry in groupsOf gives no ids and still succeeds.
int Collect(ObjectId object, ByteBuffer** out) {
    if (g_editing->uncollectable.count(object)) return 1;
    if (!*out) ByteBufferAlloc(out, 0, 16);
    for (ObjectId g : g_editing->groupsOf[object]) ByteBufferAppend(out, &g, sizeof g);
    return 0;
}
// Packs the group's members into a new buffer, 12 bytes each: an 8-byte handle followed by the
// flags. An unknown group is refused before the record is changed.
int Read(ObjectId groupId, GroupRecord* record) {
    auto it = g_editing->groups.find(groupId);
    if (it == g_editing->groups.end()) return kStatusEntityRefused;
    const FakeGroup& g = it->second;
    ByteBufferAlloc(&record->members, static_cast<std::uint32_t>(g.members.size() * 12), 12);
    for (const Member& m : g.members) {
        std::uint8_t handle[8], entry[12];
        HandleOf(m.id, handle);
        GroupMemberEntryPack(entry, handle, m.flags);
        ByteBufferAppend(&record->members, entry, 12);
    }
    record->memberCount = static_cast<std::uint32_t>(g.members.size());
    record->copyFlag = g.copyFlag;
    // A fixed text that shows up again in the logged writes: rewrites and adds are expected to
    // carry it, new anonymous groups to have an empty description.
    std::strcpy(record->description, "a group");
    record->groupId = groupId;
    record->flags = 0;
    return 0;
}
// Logs the call first and only then changes the fake groups, so a write under an unknown name is
// logged as well.
int Write(GroupRecord* record, const char* name, ObjectId* outId, int mode) {
    Written w{name, mode, {}, record->memberCount, record->flags, record->description};
    std::vector<Member> entries;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record->members);
    // Offsets count from the start of the buffer, header included. An add hands over only the
    // entries from the read position on; the other modes hand over everything after the header.
    const std::uint32_t start = mode == kGroupWriteAdd ? record->members->readOffset : kByteBufferHeaderSize;
    // The bound asks for a whole entry, so fewer than 12 trailing bytes would be ignored.
    for (std::uint32_t at = start; at + 12 <= record->members->writeOffset; at += 12) {
        std::uint8_t handle[8];
        const std::uint32_t flags = GroupMemberEntryUnpack(bytes + at, handle);
        entries.push_back({IdOfHandle(handle), flags});
        w.members.push_back(IdOfHandle(handle));
    }
    g_editing->writes.push_back(w);
    // A new group ignores the name passed in and gets one made from its id, such as *A9000. The id
    // goes back both through outId and in the record.
    if (mode == kGroupWriteNew) {
        const ObjectId id = g_editing->nextNew++;
        g_editing->groups[id] = FakeGroup{"*A" + std::to_string(id), entries, 1};
        *outId = record->groupId = id;
        return 0;
    }
    // The other modes find their group by name, as a dictionary would, and the first match in id
    // order wins.
    for (auto& [id, g] : g_editing->groups) {
        if (g.name != name) continue;
        // A rewrite replaces the member list, while an add keeps it and appends.
        if (mode == kGroupWriteRewrite) g.members = entries;
        if (mode == kGroupWriteAdd) g.members.insert(g.members.end(), entries.begin(), entries.end());
        *outId = id;
        return 0;
    }
    return kStatusNameNotFound;
}
// Copies the 12 bytes before answering, so the entry is on record even for group 66, whose status
// plays a group that cannot be opened for write.
int Apply(ObjectId groupId, const std::uint8_t* entry) {
    g_editing->applied.emplace_back(groupId, std::vector<std::uint8_t>(entry, entry + 12));
    return groupId == 66 ? kStatusOpenForWrite : 0;
}
// Hands out a terminated copy from MemAlloc. For an unknown group the output pointer is left
// alone.
int DictionaryName(ObjectId groupId, char** out) {
    auto it = g_editing->groups.find(groupId);
    if (it == g_editing->groups.end()) return kStatusNameNotFound;
    const std::string& name = it->second.name;
    *out = static_cast<char*>(MemAlloc(name.size() + 1));
    std::memcpy(*out, name.c_str(), name.size() + 1);
    return 0;
}
// An erased object resolves to the null id although its handle is well formed.
ObjectId IdFromHandle(const std::uint8_t* handle) {
    const ObjectId id = IdOfHandle(handle);
    return g_editing->erased.count(id) ? kNullObjectId : id;
}
// Gives the handle of an entity, or -1 for the null id and for ids marked unloadable; the handle
// is not written then.
int Load(ObjectId id, std::uint8_t* handle) {
    if (id == kNullObjectId || g_editing->unloadable.count(id)) return -1;
    // Takes a key out of the mapping in the middle of a copy. Since revokeWhenLoading defaults to
    // the null id, which has already been turned away above, this stays idle unless a test asks
    // for it.
    if (id == g_editing->revokeWhenLoading) ApiIdMappingDelete(g_editing->mapping, g_editing->revokedKey);
    HandleOf(id, handle);
    return 0;
}
SelectionSet* SetCreate() {
    ++g_editing->liveSets;
    return reinterpret_cast<SelectionSet*>(new FakeSet());
}
void SetAdd(SelectionSet* set, ObjectId id) {
    reinterpret_cast<FakeSet*>(set)->ids.push_back(id);
}
// Moves back to the first id; an empty set answers -1, just as a read past the end does.
int SetRewind(SelectionSet* set) {
    auto* s = reinterpret_cast<FakeSet*>(set);
    s->cursor = 0;
    return s->ids.empty() ? -1 : 0;
}
int SetReadNext(SelectionSet* set, ObjectId* out) {
    auto* s = reinterpret_cast<FakeSet*>(set);
    if (s->cursor >= s->ids.size()) return -1;
    *out = s->ids[s->cursor++];
    return 0;
}
void SetFree(SelectionSet* set) {
    --g_editing->liveSets;
    delete reinterpret_cast<FakeSet*>(set);
}

// Reduces members to their ids, for expectations that do not care about flags.
std::vector<ObjectId> Ids(const std::vector<Member>& members) {
    std::vector<ObjectId> ids;
    for (const Member& m : members) ids.push_back(m.id);
    return ids;
}

// Installs the fakes before each test and puts the earlier factory and services back afterwards,
// so that tests do not affect each other through these process-wide settings.
class GroupMembershipFixture : public testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style runs a death test's statement in a newly started process instead of
        // a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_editing = &editing;
        previousFactory = ObjectFactoryInstall(&factory);
        IdMappingMakersSet(&MakeTestMap, &MakeTestIterator);
        GroupServices s;
        s.prepare = Prepare;
        s.objectGroupsCollect = Collect;
        s.groupRead = Read;
        s.groupWrite = Write;
        s.memberEntryApply = Apply;
        s.groupDictionaryName = DictionaryName;
        s.objectIdFromHandle = IdFromHandle;
        s.entityLoadById = Load;
        s.selSetCreate = SetCreate;
        s.selSetAdd = SetAdd;
        s.selSetRewind = SetRewind;
        s.selSetReadNext = SetReadNext;
        s.selSetFree = SetFree;
        previousServices = GroupServicesSet(s);
    }
    void TearDown() override {
        GroupServicesSet(previousServices);
        IdMappingMakersSet(nullptr, nullptr);
        ObjectFactoryInstall(previousFactory);
        // The shared record keeps its member buffer after a call, so it is released here and the
        // next test starts without one.
        MemFreeAndNull(&GroupSharedRecord()->members);
        g_editing = nullptr;
    }

    // Maps an original to its copy. A failed assertion leaves only this helper, not the test that
    // called it.
    void Map(ApiIdMapping* map, ObjectId from, ObjectId to) {
        const IdPair pair(from, to, 0, 0);
        ASSERT_EQ(0, ApiIdMappingAssign(map, &pair));
    }

    FakeEditing editing;
    MappingFactory factory;
    ApiFactoryInterface* previousFactory = nullptr;
    GroupServices previousServices;
};

// ---- Entries ----

using GroupMemberEntryTest = GroupMembershipFixture;

// The flag bytes 04 03 02 01 match only because kGroupMemberNoCopy is already one of the bits in
// 0x01020304, so the OR changes nothing.
TEST_F(GroupMemberEntryTest, HandleMostSignificantFirstThenLittleEndianFlags) {
    const std::uint8_t handle[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t entry[kGroupMemberEntrySize];
    GroupMemberEntryPack(entry, handle, 0x01020304u | kGroupMemberNoCopy);
    const std::uint8_t want[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(want, entry, 12));
    std::uint8_t back[8];
    EXPECT_EQ(0x01020304u | kGroupMemberNoCopy, GroupMemberEntryUnpack(entry, back));
    EXPECT_EQ(0, std::memcmp(handle, back, 8));
}

// ---- Copying ----

using GroupCopyTest = GroupMembershipFixture;

// Builds one group per rule and compares the complete write log. A group is copied only if its
// copy flag is set and each member without the no-copy bit has a mapping; 4 and 6 have none, which
// rules out PARTIAL and ERASED. A failed collection, as for 7, skips that object only.
TEST_F(GroupCopyTest, GroupsOfCopiedEntitiesBecomeAnonymousGroupsOnce) {
    // Originals 1, 2, 3, 5, 7 are copied to 101...; 4 is not; 6 is erased; 105's copy does not load; the
    // groups of 7 cannot be collected.
    ApiIdMapping map(kIdMappingKindCopy);
    for (ObjectId id : {1u, 2u, 3u, 5u, 7u}) Map(&map, id, 100 + id);
    editing.erased = {6};
    editing.unloadable = {105};
    editing.uncollectable = {7};

    struct Case {
        const char* what;
        ObjectId group;
        FakeGroup contents;
    };
    const Case cases[] = {
        {"all copied, reached from two members", 10, {"ALL", {{1, 0}, {2, 0}}}},
        {"one member left behind", 11, {"PARTIAL", {{1, 0}, {4, 0}}}},
        {"copy flag 0", 12, {"NOCOPY", {{3, 0}}, 0}},
        {"a bit-2 member is not needed nor copied", 13, {"BIT2", {{3, 0}, {4, kGroupMemberNoCopy}}}},
        {"an erased member counts as not copied", 14, {"ERASED", {{5, 0}, {6, 0}}}},
        {"a copy that does not load is left out", 15, {"UNLOADED", {{5, 0}, {2, 0}}}},
    };
    for (const Case& c : cases) {
        editing.groups[c.group] = c.contents;
        // Records the reverse link too, in case order, so object 2 lists group 10 before group 15.
        for (const Member& m : c.contents.members) editing.groupsOf[m.id].push_back(c.group);
    }

    GroupsCopyForIdMap(&map);

    // Keys are walked 1, 2, 3, 5, 7 and each key's groups in order.
    const std::vector<Written> want = {
        {kGroupAnonymousName, kGroupWriteNew, {101, 102}, 2, 1, ""},  // ALL, from 1 (not again from 2)
        {kGroupAnonymousName, kGroupWriteNew, {102}, 1, 1, ""},       // UNLOADED, from 2
        {kGroupAnonymousName, kGroupWriteNew, {103}, 1, 1, ""},       // BIT2, from 3
    };
    // Traced: key 1 copies group 10 and rejects 11; key 2 skips 10 as done and copies 15 without
    // 105; key 3 rejects 12 and copies 13; key 5 rejects 14 and finds 15 done.
    EXPECT_EQ(want, editing.writes);
    EXPECT_EQ(0, editing.liveSets);
    // The six groups set up here are still there, and three new ones have joined them.
    EXPECT_EQ(3u, editing.groups.size() - std::size(cases));
}

// Both members are mapped when the group is judged, but loading 101 deletes key 2, so the second
// member has no copy when its turn comes. The process must then exit with code 1 and this message.
TEST_F(GroupCopyTest, MemberWhoseCopyVanishedIsFatal) {
    ApiIdMapping map(kIdMappingKindCopy);
    Map(&map, 1, 101);
    Map(&map, 2, 102);
    editing.groups[10] = FakeGroup{"ALL", {{1, 0}, {2, 0}}};
    editing.groupsOf[1] = {10};
    editing.mapping = &map;
    editing.revokeWhenLoading = 101;
    editing.revokedKey = 2;
    EXPECT_EXIT(GroupsCopyForIdMap(&map), testing::ExitedWithCode(1), "group member without a copy");
}

// ---- Removing and adding ----

using GroupRemoveAddTest = GroupMembershipFixture;

// Removing object 1 rewrites both groups: LEFT keeps 2 and 6, and RIGHT is written even though it
// ends up empty. Member 6 is erased and resolves to the null id, which must not be taken for the
// removed object.
TEST_F(GroupRemoveAddTest, RemoveRewritesEveryGroupOfTheObject) {
    editing.groups[20] = FakeGroup{"LEFT", {{1, 0}, {2, kGroupMemberNoCopy}, {6, 0}}};
    editing.groups[21] = FakeGroup{"RIGHT", {{1, 0}}};
    editing.groupsOf[1] = {20, 21};
    editing.erased = {6};

    ByteBuffer* groupIds = nullptr;
    EXPECT_EQ(0, GroupsRemoveObject(&groupIds, 1));
    const std::vector<Written> want = {
        {"LEFT", kGroupWriteRewrite, {2, 6}, 2, 0, "a group"},  // an erased member is not the object
        {"RIGHT", kGroupWriteRewrite, {}, 0, 0, "a group"},
    };
    EXPECT_EQ(want, editing.writes);
    // Prepared once for the whole call, not once per group.
    EXPECT_EQ(1, editing.prepares);
    EXPECT_EQ(2u, editing.groups[20].members.size());
    // Member 2 has moved to the front and must keep its flags through the repacking.
    EXPECT_EQ(kGroupMemberNoCopy, editing.groups[20].members[0].flags);
    // The shared record keeps the last group's new buffer.
    EXPECT_EQ(0u, GroupSharedRecord()->memberCount);
    EXPECT_EQ(GroupSharedRecord()->members->readOffset, GroupSharedRecord()->members->writeOffset);

    // In no group: nothing written. Groups that cannot be collected: -1.
    editing.writes.clear();
    // The same buffer pointer goes in after a call that collected 20 and 21; no write may come
    // from those earlier ids.
    EXPECT_EQ(0, GroupsRemoveObject(&groupIds, 2));
    editing.uncollectable = {3};
    EXPECT_EQ(-1, GroupsRemoveObject(&groupIds, 3));
    EXPECT_TRUE(editing.writes.empty());

    // A group that cannot be read is reported; the others are still done.
    editing.groupsOf[8] = {99, 21};
    editing.groups[21].members = {{8, 0}, {1, 0}};
    // Group 99 does not exist, so its read fails. Group 21 comes after it and still loses member
    // 8, while the failure becomes the result.
    EXPECT_EQ(kStatusEntityRefused, GroupsRemoveObject(&groupIds, 8));
    EXPECT_EQ((std::vector<ObjectId>{1}), Ids(editing.groups[21].members));
    MemFree(groupIds);
}

// Adds one object to two groups. For LEFT the record counts 3 members, but only the new entry lies
// past the read position, so the write shows just {5}.
TEST_F(GroupRemoveAddTest, AddAppendsAfterTheMembersUnderTheGroupsName) {
    editing.groups[20] = FakeGroup{"LEFT", {{1, 0}, {2, 0}}};
    editing.groups[21] = FakeGroup{"RIGHT", {}};
    ByteBuffer* groupIds = nullptr;
    // The list has the layout Collect produces: raw ObjectId values one after the other.
    for (ObjectId g : {20u, 21u}) ByteBufferAppend(&groupIds, &g, sizeof g);

    EXPECT_EQ(0, GroupsAddObject(groupIds, 5));
    const std::vector<Written> want = {
        {"LEFT", kGroupWriteAdd, {5}, 3, 0, "a group"},
        {"RIGHT", kGroupWriteAdd, {5}, 1, 0, "a group"},
    };
    EXPECT_EQ(want, editing.writes);
    EXPECT_EQ((std::vector<ObjectId>{1, 2, 5}), Ids(editing.groups[20].members));
    EXPECT_EQ(0u, editing.groups[20].members[2].flags);
    EXPECT_EQ(1, editing.prepares);

    // An entity that does not load is added nowhere.
    editing.writes.clear();
    editing.unloadable = {6};
    // The load fails before any group is written, so the result is -1 and no group is left half
    // done.
    EXPECT_EQ(-1, GroupsAddObject(groupIds, 6));
    EXPECT_TRUE(editing.writes.empty());
    MemFree(groupIds);
}

// ---- Applying entries and names ----

using GroupRecordServicesTest = GroupMembershipFixture;

// A refusal must not end the loop: all three entries are handed over although each is answered
// with kStatusOpenForWrite, and that status is still returned.
TEST_F(GroupRecordServicesTest, ApplyHandsEveryEntryFromTheStart) {
    GroupRecord record{};
    record.groupId = 66;  // the fake refuses to open it for write
    std::uint8_t handle[8], entry[12];
    for (ObjectId id : {4u, 5u, 6u}) {
        HandleOf(id, handle);
        // The id doubles as the flags, so both halves of an applied entry can be checked against
        // the same number.
        GroupMemberEntryPack(entry, handle, id);
        ByteBufferAppend(&record.members, entry, 12);
    }
    // Puts the read position past the first entry. All three are expected, so applying must begin
    // at the header and not at this position.
    ByteBufferSetReadOffset(record.members, kByteBufferHeaderSize + 12);
    EXPECT_EQ(kStatusOpenForWrite, GroupMembersApply(&record));
    ASSERT_EQ(3u, editing.applied.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(66u, editing.applied[i].first);
        EXPECT_EQ(4 + i, IdOfHandle(editing.applied[i].second.data()));
        // A null handle pointer is accepted when only the flags are wanted.
        EXPECT_EQ(4 + i, GroupMemberEntryUnpack(editing.applied[i].second.data(), nullptr));
    }
    MemFree(record.members);
}

// A name of 300 characters is cut to kGroupNameSize - 1 so that the terminator still fits.
TEST_F(GroupRecordServicesTest, NameIsCutToTheBufferAndAlwaysTerminated) {
    editing.groups[30] = FakeGroup{"SHORT", {}};
    editing.groups[31] = FakeGroup{std::string(300, 'N'), {}};
    char name[kGroupNameSize];
    EXPECT_EQ(0, GroupNameGet(30, name));
    EXPECT_STREQ("SHORT", name);
    EXPECT_EQ(0, GroupNameGet(31, name));
    EXPECT_EQ(std::string(kGroupNameSize - 1, 'N'), name);
    EXPECT_EQ(kStatusNameNotFound, GroupNameGet(32, name));
    // The buffer held the long name before this call, so a failed lookup has to empty it.
    EXPECT_STREQ("", name);
}

}  // namespace group_membership_test
}  // namespace drafter
