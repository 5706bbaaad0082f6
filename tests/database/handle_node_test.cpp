/*
 * Exercises 64-bit handles, the nodes a handle table creates for them, loading and attaching
 * objects through those nodes, and the aligned block pool. The node tests share a fixture that
 * builds a table over a made-up database address and destroys it afterwards. Loading is observed
 * through replaceable hooks: the fakes count their calls in gCalls and return the answer and
 * status a test has put there. Hooks are process-wide, so whoever installs a fake saves the
 * previous hook and puts it back.
 */
#include "database/core/handle_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_table.h"
#include "foundation/status.h"

namespace drafter {
namespace handle_node_test {
namespace {

// Lets the tests write handles as plain 64-bit numbers.
Handle64 H(std::uint64_t v) {
    return Handle64FromU64(v);
}

// ---- Handle64 ------------------------------------------------------------------------------------

TEST(Handle64FromHex, Cases) {
    struct Case {
        const char* text;
        std::uint64_t expected;
    };
    // The invalid handle as a number, so that rejected texts fit the same column as parsed values.
    const std::uint64_t kInvalid = Handle64ToU64(kInvalidHandle64);
    const Case cases[] = {
        {"  1f", 0x1F},
        {"1F", 0x1F},
        {"", 0},
        {"    ", 0},  // only blanks: empty remainder
        {"0", 0},
        {"ABCDEF0123456789", 0xABCDEF0123456789ull},  // 16 digits fill both words
        {"   ffffffff", 0xFFFFFFFFull},
        {"100000000", 0x100000000ull},    // digit 9 lands in the high word
        {"00000000000000001", kInvalid},  // 17 characters
        {"12g4", kInvalid},               // letter beyond f
        {"1 2", kInvalid},                // inner blank is not skipped
        {"\t12", kInvalid},               // only spaces are skipped
        {"12 ", kInvalid},                // trailing blank
        {"-1", kInvalid},
        {"                    12", 0x12},  // many leading blanks do not count
    };
    // The quotes in the message make leading and trailing blanks visible.
    for (const Case& c : cases) {
        EXPECT_EQ(Handle64ToU64(Handle64FromHex(c.text)), c.expected) << '"' << c.text << '"';
    }
    // Null text is invalid, whereas empty or blank text above reads as 0.
    EXPECT_TRUE(Handle64Equal(Handle64FromHex(nullptr), kInvalidHandle64));
}

// Covers one digit up to sixteen and both sides of the 32-bit word boundary, so a digit put in the
// wrong word or a lost leading zero would show.
TEST(Handle64FromHex, RoundTripsTheHexWriter) {
    const std::uint64_t values[] = {
        0, 1, 0xABC, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCDEFull, 0xFFFFFFFFFFFFFFFEull};
    for (std::uint64_t v : values) {
        char text[kHandleHexSize];
        Handle64ToHex(H(v), text);
        EXPECT_EQ(Handle64ToU64(Handle64FromHex(text)), v) << text;
    }
}

// Checks the carry and borrow between the two 32-bit words, the wrap at both ends of the range,
// the ordering, and the narrowing to 32 bits.
TEST(HandleNodeHandle64, ArithmeticAndComparison) {
    Handle64 h = H(0x00000000FFFFFFFFull);
    // The low word wraps from FFFFFFFF to 0 and carries 1 into the high word.
    Handle64Increment(h);
    EXPECT_EQ(h.high, 1u);
    EXPECT_EQ(h.low, 0u);

    Handle64 p = H(0xFFFFFFFFull);
    // The return value is the handle before the step; p itself has moved on.
    Handle64 old = Handle64PostIncrement(p);
    EXPECT_EQ(Handle64ToU64(old), 0xFFFFFFFFull);
    EXPECT_EQ(Handle64ToU64(p), 0x100000000ull);

    Handle64 top = H(~0ull);
    // There is no saturation: the highest value wraps round to the null handle.
    Handle64Increment(top);
    EXPECT_TRUE(Handle64IsNull(top));

    Handle64 a = H(0x1FFFFFFFFull);
    // The low words FFFFFFFF + 1 give 0 and a carry, and the high words 1 + 1 plus that carry give
    // 3.
    Handle64AddAssign(a, H(0x100000001ull));
    EXPECT_EQ(Handle64ToU64(a), 0x300000000ull);

    // The low word has to borrow from the high word here, and 0 - 1 below wraps to all ones.
    EXPECT_EQ(Handle64ToU64(Handle64Subtract(H(0x100000000ull), H(1))), 0xFFFFFFFFull);
    EXPECT_EQ(Handle64ToU64(Handle64Subtract(H(0), H(1))), ~0ull);

    struct Order {
        std::uint64_t a, b;
        int less;
    };
    const Order orders[] = {
        {1, 2, 1},
        {2, 1, 0},
        {5, 5, 0},
        {0xFFFFFFFFull, 0x100000000ull, 1},  // high word decides before the low word
        {0x100000000ull, 0xFFFFFFFFull, 0},
        {0x1FFFFFFFFull, 0x200000000ull, 1},
    };
    for (const Order& o : orders) {
        EXPECT_EQ(Handle64Less(H(o.a), H(o.b)), o.less) << std::hex << o.a << " " << o.b;
        // The four comparisons are checked against each other on every pair, so equal handles must
        // be neither less nor unequal.
        EXPECT_EQ(Handle64NotLess(H(o.a), H(o.b)), !o.less);
        EXPECT_EQ(Handle64Equal(H(o.a), H(o.b)), o.a == o.b);
        EXPECT_EQ(Handle64NotEqual(H(o.a), H(o.b)), o.a != o.b);
    }

    EXPECT_EQ(Handle64ToInt32(H(0x7FFFFFFF)), 0x7FFFFFFFu);
    EXPECT_EQ(Handle64ToInt32(H(0x100000000ull)), 0xFFFFFFFFu);
    // Anything with a high word gives FFFFFFFF; the low word 5 is not returned alone, as it would
    // pass for another handle.
    EXPECT_EQ(Handle64ToInt32(H(0x100000005ull)), 0xFFFFFFFFu);
    EXPECT_TRUE(Handle64IsNull(H(0)));
    // The low word is 0 here, so the null test has to look at both words.
    EXPECT_FALSE(Handle64IsNull(H(0x100000000ull)));
}

// Bytes are read most significant first. The minimal form takes the first n bytes as a whole
// number, so n = 3 gives 0x010203 with no padding on the right, and a count of 0 or below gives 0.
TEST(HandleNodeHandle64, FromBytes) {
    const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    Handle64 h = Handle64FromBytes(bytes);
    EXPECT_EQ(h.high, 0x01020304u);
    EXPECT_EQ(h.low, 0x05060708u);

    struct Case {
        int n;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0x01},
        {3, 0x010203},
        {5, 0x0102030405ull},
        {8, 0x0102030405060708ull},
        {9, 0x0102030405060708ull},  // more than 8 reads 8
        {-1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Handle64ToU64(Handle64FromMinimalBytes(bytes, c.n)), c.expected) << c.n;
    }

    // The byte writer's minimal form reads back.
    std::uint8_t out[8];
    int count = 0;
    // The count comes from the writer, so both sides must agree on length and byte order.
    Handle64ToMinimalBytes(H(0x12345ull), &count, out);
    EXPECT_EQ(Handle64ToU64(Handle64FromMinimalBytes(out, count)), 0x12345ull);
}

// ---- Nodes in a table ----------------------------------------------------------------------------

class HandleNodeTest : public ::testing::Test {
protected:
    // Each test starts with an empty table. The threadsafe style is for the death test in the
    // derived fixture, which runs its statement in a newly started process.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        HandleTableInit(&table, fakeDatabase);
    }
    void TearDown() override { HandleTableDestroy(&table); }

    // Creates a node that the table owns. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value; after a failure the node may be null.
    HandleNode* Make(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableCreate(&table, H(handle), &node), kStatusOk);
        return node;
    }

    // Only an address to compare with; the tests never look behind it.
    ApiDatabase* fakeDatabase = reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x1000});
    HandleTable table{};
};

// Links a to b to c. Every question put to a or b must be answered by c, handle included, and a
// node that is not forwarded resolves to itself.
TEST_F(HandleNodeTest, ForwardChainResolvesToTheLastNode) {
    HandleNode* a = Make(0x10);
    HandleNode* b = Make(0x20);
    HandleNode* c = Make(0x100000030ull);
    HandleNodeForward(a, b);
    HandleNodeForward(b, c);
    EXPECT_EQ(HandleNodeResolve(a), c);
    EXPECT_EQ(HandleNodeResolve(c), c);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(a)), 0x100000030ull);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(b)), 0x100000030ull);

    // State tests follow the chain.
    c->flags = static_cast<std::uint16_t>(c->flags | kHandleNodeErased);
    EXPECT_TRUE(HandleNodeIsErased(a));
    EXPECT_FALSE(HandleNodeIsErased(Make(0x40)));
}

TEST_F(HandleNodeTest, DatabaseAndTableOfANode) {
    HandleNode* node = Make(77);
    EXPECT_EQ(HandleNodeTable(node), &table);
    EXPECT_EQ(HandleNodeDatabase(node), fakeDatabase);
    EXPECT_EQ(HandleNodeDatabase(nullptr), nullptr);
    EXPECT_EQ(HandleNodeTable(nullptr), nullptr);
}

// A new node is resident but has no object yet: its flags hold only the resident bit and word 0 is
// null.
TEST_F(HandleNodeTest, FreshNode) {
    HandleNode* node = Make(5);
    EXPECT_EQ(node->word0, 0u);
    EXPECT_EQ(node->flags, kHandleNodeResident);
    EXPECT_EQ(HandleNodeObject(node), nullptr);
    EXPECT_EQ(HandleNodeStateOf(node), kHandleNodeStateResidentOnly);
}

// An id leads back to its node for as long as the table lives, for handles with and without a high
// word.
TEST_F(HandleNodeTest, IdsFindTheirNodesAndStaleIdsFindNothing) {
    HandleNode* a = Make(1);
    HandleNode* b = Make(0x200000000ull + 1000);
    const ObjectId ia = ObjectIdFromNode(a);
    const ObjectId ib = ObjectIdFromNode(b);
    EXPECT_NE(ia, kNullObjectId);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(ObjectIdToNode(ia), a);
    EXPECT_EQ(ObjectIdToNode(ib), b);
    EXPECT_EQ(ObjectIdFromNode(nullptr), kNullObjectId);
    EXPECT_EQ(ObjectIdToNode(kNullObjectId), nullptr);
    // Positions 120..127 of a block hold no node.
    EXPECT_EQ(ObjectIdToNode((ia & ~0x7Fu) | 120u), nullptr);
    // A number never handed out.
    EXPECT_EQ(ObjectIdToNode(0xFFFFFF80u), nullptr);

    // Destroying the table must retire its ids. It is set up again right after, both for the next
    // node and because TearDown destroys it once more.
    HandleTableDestroy(&table);
    EXPECT_EQ(ObjectIdToNode(ia), nullptr);
    EXPECT_EQ(ObjectIdToNode(ib), nullptr);
    HandleTableInit(&table, fakeDatabase);

    // Freed numbers are handed out again; the new node's id finds the new node.
    HandleNode* c = Make(3);
    EXPECT_EQ(ObjectIdToNode(ObjectIdFromNode(c)), c);
}

TEST_F(HandleNodeTest, IdHolders) {
    ObjectIdHolder holder{0};
    EXPECT_EQ(ObjectIdCopy(&holder, 42)->id, 42u);
    // Both setters return the holder they changed, so calls can be chained.
    ObjectIdHolder other{7};
    EXPECT_EQ(ObjectIdHolderSet(&holder, &other), &holder);
    EXPECT_EQ(holder.id, 7u);
}

// ---- ObjectLoad ----------------------------------------------------------------------------------

struct LoadCalls {
    int file = 0;
    int pageIn = 0;
    int pushed = 0;
    std::uintptr_t position = 0;
    ApiObject* answer = nullptr;
    int status = kStatusOk;
    DbObjectImpl* pushedImpl = nullptr;
};
LoadCalls gCalls;

// Stores the position it is given, so a test can tell which node's word 0 reached the file loader.
int FakeLoadFromFile(HandleNode*, std::uintptr_t position, ApiObject** out) {
    ++gCalls.file;
    gCalls.position = position;
    *out = gCalls.answer;
    return gCalls.status;
}
int FakePageIn(HandleNode*, ApiObject** out) {
    ++gCalls.pageIn;
    *out = gCalls.answer;
    return gCalls.status;
}
void FakePushFront(DbObjectImpl* impl) {
    ++gCalls.pushed;
    gCalls.pushedImpl = impl;
}

// A public object built without the factory.
class PlainObject : public ApiObject {
public:
    PlainObject() : ApiObject(PlainTag{}) {}
};

// Adds the fake hooks to the table fixture and resets gCalls, so counts start from zero in every
// test.
class HandleNodeLoadTest : public HandleNodeTest {
protected:
    void SetUp() override {
        HandleNodeTest::SetUp();
        gCalls = LoadCalls{};
        oldFile = ObjectLoadFromFileHookSet(FakeLoadFromFile);
        oldPage = ObjectPageInHookSet(FakePageIn);
        oldPush = PagingListPushFrontHookSet(FakePushFront);
    }
    void TearDown() override {
        ObjectLoadFromFileHookSet(oldFile);
        ObjectPageInHookSet(oldPage);
        PagingListPushFrontHookSet(oldPush);
        HandleNodeTest::TearDown();
    }
    // A non-resident node in the given state, word 0 = position.
    HandleNode* Stored(std::uint64_t handle, std::uint16_t state, std::uintptr_t position) {
        HandleNode* node = Make(handle);
        // Overwrites the flags instead of adding to them. Make returns a resident node, and a
        // resident node would never reach the hooks.
        node->flags = state;
        node->word0 = position;
        return node;
    }

    ObjectLoadFromFileHook oldFile = nullptr;
    ObjectPageInHook oldPage = nullptr;
    PagingListPushFrontHook oldPush = nullptr;
};

// Residency is tested before the stored state, so no hook runs even though the node also says it
// is in the file.
TEST_F(HandleNodeLoadTest, ResidentNodeAnswersItsObjectWithoutLoading) {
    HandleNode* node = Make(1);
    // A made-up address that is compared but never dereferenced.
    ApiObject* object = reinterpret_cast<ApiObject*>(std::uintptr_t{0x5000});
    node->word0 = reinterpret_cast<std::uintptr_t>(object);
    node->flags = kHandleNodeResident | kHandleNodeStateInFile;  // resident wins over the state
    ApiObject* out = nullptr;
    EXPECT_EQ(ObjectLoad(node, &out), kStatusOk);
    EXPECT_EQ(out, object);

    // Detached: 0x40 with null word 0 loads as no object.
    HandleNode* detached = Make(2);
    // Set to a non-null value first, so the null seen afterwards must have been written by the
    // call.
    out = object;
    EXPECT_EQ(ObjectLoad(detached, &out), kStatusOk);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(gCalls.file + gCalls.pageIn, 0);

    out = object;
    // A null node is an error with its own status, and the output is cleared all the same.
    EXPECT_EQ(ObjectLoad(nullptr, &out), kStatusNullId);
    EXPECT_EQ(out, nullptr);
}

TEST_F(HandleNodeLoadTest, StateChoosesFileOrPageIn) {
    struct Case {
        std::uint16_t state;
        int file;
        int pageIn;
    };
    // State 1 reads the file; 2 and 3 page in (3 is tested for 1 first, then bit 1).
    const Case cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 0, 1}};
    std::uint64_t handle = 0x100;
    for (const Case& c : cases) {
        // Clears the counts of the previous case, so each row is judged alone.
        gCalls = LoadCalls{};
        HandleNode* node = Stored(handle++, c.state, 0xABC);
        ApiObject* out = reinterpret_cast<ApiObject*>(std::uintptr_t{1});
        EXPECT_EQ(ObjectLoad(node, &out), kStatusOk);
        EXPECT_EQ(gCalls.file, c.file) << c.state;
        EXPECT_EQ(gCalls.pageIn, c.pageIn) << c.state;
        // The fakes answer null by default, and that null reaches the caller even though the
        // status is ok.
        EXPECT_EQ(out, nullptr);
        if (c.file) {
            EXPECT_EQ(gCalls.position, 0xABCu);
        }
    }
}

// The position 0x77 belongs to the target, which shows that the forwarder was resolved before word
// 0 was read. The hook's error comes back unchanged.
TEST_F(HandleNodeLoadTest, FollowsForwardersAndPassesStatusOn) {
    HandleNode* target = Stored(0x300, kHandleNodeStateInFile, 0x77);
    HandleNode* forwarder = Make(0x301);
    HandleNodeForward(forwarder, target);
    gCalls.status = kStatusHandleNotFound;
    ApiObject* out = nullptr;
    EXPECT_EQ(ObjectLoad(forwarder, &out), kStatusHandleNotFound);
    EXPECT_EQ(gCalls.file, 1);
    EXPECT_EQ(gCalls.position, 0x77u);
    EXPECT_EQ(gCalls.pushed, 0);
}

// Without a hook the load ends in kStatusNoHandle and calls nothing. TearDown still restores the
// hooks that were there before the fixture.
TEST_F(HandleNodeLoadTest, MissingHooksAnswerNoHandle) {
    ObjectLoadFromFileHookSet(nullptr);
    ObjectPageInHookSet(nullptr);
    ApiObject* out = nullptr;
    EXPECT_EQ(ObjectLoad(Stored(0x400, kHandleNodeStateInFile, 1), &out), kStatusNoHandle);
    EXPECT_EQ(ObjectLoad(Stored(0x401, kHandleNodeStatePagedOut, 1), &out), kStatusNoHandle);
}

// The node has neither the resident bit nor a file or paged-out state, so there is nothing to load
// from. This ends the process with code 1 instead of returning a status.
TEST_F(HandleNodeLoadTest, NodeInNoLoadableStateIsFatal) {
    HandleNode* node = Stored(0x500, kHandleNodeStateResidentOnly, 0);
    ApiObject* out = nullptr;
    EXPECT_EXIT(ObjectLoad(node, &out), testing::ExitedWithCode(1), "no loadable state");
}

// Loads one object three times through different nodes: not pageable, pageable, then pageable with
// a failing status. Only the second load may put the implementation on the paging list.
TEST_F(HandleNodeLoadTest, PageableImplementationGoesToThePagingList) {
    PlainObject* object = new PlainObject;
    DbObjectImpl* impl = new DbObjectImpl(object);
    object->SetImpl(impl);
    gCalls.answer = object;

    // Clears the flag explicitly, so the first load does not depend on what a new implementation
    // starts with.
    impl->SetFlags(impl->Flags() & ~kDbFlagPageable);
    ApiObject* out = nullptr;
    EXPECT_EQ(ObjectLoad(Stored(0x600, kHandleNodeStateInFile, 0), &out), kStatusOk);
    EXPECT_EQ(out, object);
    EXPECT_EQ(gCalls.pushed, 0);

    impl->SetFlags(impl->Flags() | kDbFlagPageable);
    EXPECT_EQ(ObjectLoad(Stored(0x601, kHandleNodeStatePagedOut, 0), &out), kStatusOk);
    EXPECT_EQ(gCalls.pushed, 1);
    EXPECT_EQ(gCalls.pushedImpl, impl);

    // A failed load pushes nothing.
    gCalls.status = kStatusNoFiler;
    // The hook still hands over the pageable object, so only the failing status can keep the count
    // at 1.
    EXPECT_EQ(ObjectLoad(Stored(0x602, kHandleNodeStateInFile, 0), &out), kStatusNoFiler);
    EXPECT_EQ(gCalls.pushed, 1);

    // The link is cut before the deletes, so the object is not left pointing at a deleted
    // implementation.
    object->SetImpl(nullptr);
    delete impl;
    delete object;
}

// ---- DbObjectAttach ------------------------------------------------------------------------------

ApiDatabase* gEnsuredDatabase = nullptr;
ApiObject* gEnsuredObject = nullptr;
// Keeps the arguments of the last call, to show which database and object an attach passes on.
void FakeClassMapEnsure(ApiDatabase* database, ApiObject* object) {
    gEnsuredDatabase = database;
    gEnsuredObject = object;
}

// Attaches through a forwarder. The implementation remembers the node it was given, while the
// object pointer and the resident bit go to the target at the end of the chain.
TEST_F(HandleNodeTest, AttachMakesTheResolvedNodeResident) {
    PlainObject* object = new PlainObject;
    DbObjectImpl* impl = new DbObjectImpl(object);
    object->SetImpl(impl);
    ClassMapEnsureHook old = ClassMapEnsureHookSet(FakeClassMapEnsure);
    gEnsuredDatabase = nullptr;
    gEnsuredObject = nullptr;

    HandleNode* target = Make(0x900);
    target->flags = kHandleNodeStateInFile;  // not resident, as after a page-out
    target->word0 = 0x1234;
    HandleNode* forwarder = Make(0x901);
    HandleNodeForward(forwarder, target);

    DbObjectAttach(impl, forwarder);
    EXPECT_EQ(impl->Node(), forwarder);
    EXPECT_EQ(HandleNodeObject(forwarder), object);
    // Word 0 held the stored position 0x1234 and now holds the object pointer; the resident bit
    // tells a reader which of the two it is.
    EXPECT_EQ(target->word0, reinterpret_cast<std::uintptr_t>(object));
    EXPECT_NE(target->flags & kHandleNodeResident, 0);
    EXPECT_EQ(target->flags & kHandleNodeHasReactors, 0);          // no persistent reactors
    EXPECT_EQ(HandleNodeStateOf(target), kHandleNodeStateInFile);  // state bits kept
    EXPECT_EQ(gEnsuredDatabase, fakeDatabase);
    EXPECT_EQ(gEnsuredObject, object);

    ApiObject* out = nullptr;
    // The target is resident now, so the load answers from word 0 without needing a load hook.
    EXPECT_EQ(ObjectLoad(forwarder, &out), kStatusOk);
    EXPECT_EQ(out, object);

    ClassMapEnsureHookSet(old);
    // Node and object are unlinked first, so the implementation refers to neither when it is
    // deleted.
    impl->SetNode(nullptr);
    object->SetImpl(nullptr);
    delete impl;
    delete object;
}

// ---- Block pool ----------------------------------------------------------------------------------

TEST(HandleNodeBlockPool, ItemsAreAlignedDistinctAndChunksFillUp) {
    BlockPool pool;
    // Asks for 256-byte items on 256-byte boundaries, with at least 4 to a chunk.
    BlockPoolInit(&pool, 256, 256, 4);
    std::set<std::uintptr_t> items;
    // Each chunk holds at least 4 items (the extra alignment bytes may fit one more).
    for (int i = 0; i < 12; ++i) {
        void* item = BlockPoolAlloc(&pool);
        ASSERT_NE(item, nullptr);
        const auto address = reinterpret_cast<std::uintptr_t>(item);
        EXPECT_EQ(address % 256, 0u);
        EXPECT_TRUE(items.insert(address).second);
    }
    int full = 0;
    for (BlockPoolChunk* c = pool.fullChunks; c != nullptr; c = c->next) {
        // A full chunk has its lowest count bits all set: with 4 items the mask is 0xF, and 0xF +
        // 1 equals 1 << 4. The sum is done in 64 bits so that it cannot wrap.
        EXPECT_EQ(std::uint64_t{c->usedMask} + 1, std::uint64_t{1} << c->count);
        EXPECT_GE(c->count, 4u);
        ++full;
    }
    // Even with 5 items to a chunk, 12 items fill two chunks and leave 2 in a third.
    EXPECT_GE(full, 2);
    for (BlockPoolChunk* c = pool.freeChunks; c != nullptr; c = c->next) {
        // A chunk with no room left has to move to the other list, so the ones here must have a
        // clear bit.
        EXPECT_NE(std::uint64_t{c->usedMask} + 1, std::uint64_t{1} << c->count);
    }
    // Items do not overlap.
    std::uintptr_t previous = 0;
    // The set iterates in ascending address order, so comparing each item with the one before it
    // is enough to rule out any overlap.
    for (std::uintptr_t address : items) {
        if (previous != 0) {
            EXPECT_GE(address - previous, 256u);
        }
        previous = address;
    }
    BlockPoolDestroy(&pool);
    EXPECT_EQ(pool.freeChunks, nullptr);
    EXPECT_EQ(pool.fullChunks, nullptr);
    // The pool can be used again.
    EXPECT_NE(BlockPoolAlloc(&pool), nullptr);
    BlockPoolDestroy(&pool);
}

// New chunks go in at the head, so the list reads c, b, a. Releasing b and then c covers the
// middle and the head, and the neighbours' links must close up in both directions.
TEST(HandleNodeBlockPool, ReleaseUnlinksFromEitherList) {
    BlockPool pool;
    BlockPoolInit(&pool, 64, 64, 1);
    BlockPoolChunk* a = nullptr;
    BlockPoolChunk* b = nullptr;
    BlockPoolChunk* c = nullptr;
    ASSERT_EQ(BlockPoolChunkCreate(&pool, &a), kStatusOk);
    ASSERT_EQ(BlockPoolChunkCreate(&pool, &b), kStatusOk);
    ASSERT_EQ(BlockPoolChunkCreate(&pool, &c), kStatusOk);
    EXPECT_EQ(pool.freeChunks, c);
    BlockPoolChunkRelease(b);  // from the middle
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->previous, c);
    BlockPoolChunkRelease(c);  // the head
    EXPECT_EQ(pool.freeChunks, a);
    // The new head must not keep a link back to the released chunk.
    EXPECT_EQ(a->previous, nullptr);
    // Only a is still linked, and destroying the pool releases it.
    BlockPoolDestroy(&pool);
    EXPECT_EQ(pool.freeChunks, nullptr);
}

}  // namespace
}  // namespace handle_node_test
}  // namespace drafter
