// Handle values in both forms, IdPair, plain and name-keyed lists, and byte buffers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/handle_values.h"
#include "foundation/memory.h"

namespace drafter {
namespace {

using Bytes = std::array<std::uint8_t, 8>;

// Joins the two words into one native number for comparison. high is widened before the shift,
// since shifting a 32-bit value by 32 is undefined.
std::uint64_t Value(const Handle64& h) {
    return (std::uint64_t(h.high) << 32) | h.low;
}
Handle64 Make(std::uint64_t v) {
    Handle64 h;
    h.low = static_cast<std::uint32_t>(v);
    h.high = static_cast<std::uint32_t>(v >> 32);
    return h;
}
// Byte 0 gets the most significant byte (shift 56) and byte 7 the least (shift 0), so 0x1234 ends
// as 0x12 in byte 6 and 0x34 in byte 7.
Bytes BytesOf(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    return b;
}

// ---------------------------------------------------------------------------------------------------------
// Handle64

TEST(Handle64Test, ToHexHasNoLeadingZeros) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {0x1, "1"},
        {0x10, "10"},
        {0xABCDEF, "ABCDEF"},
        {0x100000000, "100000000"},
        {0x12345678ABCDEF01, "12345678ABCDEF01"},
        {UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        char buffer[kHandleHexSize];
        // The fill leaves no zero byte behind, so the comparison below fails unless a terminator
        // was written.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Handle64ToHex(Make(c.value), buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Handle64Test, AddCarriesAcrossLimbsAndWraps) {
    // A carry out of the low word goes into the high one: 0xFFFFFFFF + 1 gives low 0 and high 1. A
    // carry out of the high word is lost, so UINT64_MAX + 1 is 0.
    const struct {
        std::uint64_t a, b, sum;
    } cases[] = {
        {UINT64_MAX, 1, 0},
        {0xFFFF, 1, 0x10000},
        {0xFFFFFFFF, 1, 0x100000000},
        {0x0000FFFFFFFFFFFF, 1, 0x0001000000000000},
        {0x8000000000000000, 0x8000000000000000, 0},
        {0x1234, 0, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " + " << c.b);
        EXPECT_EQ(Value(Handle64Add(Make(c.a), Make(c.b))), c.sum);
        EXPECT_EQ(Value(Handle64Add(Make(c.b), Make(c.a))), c.sum);
    }
    // Against native arithmetic on a spread of values.
    std::uint64_t x = 0x9E3779B97F4A7C15;
    for (int i = 0; i < 200; ++i) {
        // Xorshift steps give the same sequence on each run, so a failure can be repeated. The
        // seed must not be 0, because 0 stays 0 under these steps.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::uint64_t y = x * 0xBF58476D1CE4E5B9;
        ASSERT_EQ(Value(Handle64Add(Make(x), Make(y))), x + y);
    }
}

TEST(Handle64Test, LessOrEqualIsUnsignedHighWordFirst) {
    const struct {
        std::uint64_t a, b;
        int result;
    } cases[] = {
        {5, 5, 1},
        {4, 5, 1},
        {5, 4, 0},
        {0x1FFFFFFFF, 0x200000000, 1},  // low word greater, high word decides
        {0x200000000, 0x1FFFFFFFF, 0},
        {0x80000000, 1, 0},  // unsigned low words
        {0x8000000000000000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " <= " << c.b);
        EXPECT_EQ(Handle64LessOrEqual(Make(c.a), Make(c.b)), c.result);
    }
}

TEST(Handle64Test, ByteFormsAreMostSignificantFirst) {
    // Leading zero bytes are dropped and inner ones kept: 0x00FF000000000001 needs 7 bytes. Zero
    // needs none, so its count is 0 and the caller's array stays as it was.
    const struct {
        std::uint64_t value;
        int count;  // of the minimal form
    } cases[] = {
        {0, 0}, {0x7F, 1}, {0x1234, 2}, {0x100000000, 5}, {0x00FF000000000001, 7}, {0x8000000000000000, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        Bytes full;
        Handle64ToBytes(Make(c.value), full.data());
        EXPECT_EQ(full, BytesOf(c.value));

        Bytes minimal;
        minimal.fill(0xEE);
        int count = -1;
        EXPECT_EQ(Handle64ToMinimalBytes(Make(c.value), &count, minimal.data()), c.count);
        EXPECT_EQ(count, c.count);
        for (int i = 0; i < 8; ++i) {
            if (i < c.count) {
                // The minimal form is the tail of the full one: for 0x1234 the count is 2, so
                // minimal[0] is full[6], which is 0x12.
                EXPECT_EQ(minimal[i], full[8 - c.count + i]) << i;
            } else {
                EXPECT_EQ(minimal[i], 0xEE) << i;  // nothing written past the count
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Handles in byte form

TEST(HandleBytesTest, IncrementCompareAndZero) {
    // Counting starts at byte 7 and carries towards byte 0: 00 FF becomes 01 00 in the last two
    // bytes. The highest value wraps to zero.
    const struct {
        std::uint64_t before, after;
    } increments[] = {
        {0, 1},
        {0xFF, 0x100},
        {0x00FFFFFFFFFFFFFF, 0x0100000000000000},
        {UINT64_MAX, 0},
    };
    for (const auto& c : increments) {
        Bytes b = BytesOf(c.before);
        HandleBytesIncrement(b.data());
        EXPECT_EQ(b, BytesOf(c.after)) << std::hex << c.before;
    }

    // The first differing byte from the front decides, compared unsigned: 0x80 is above 0x7F,
    // though as a signed byte it would be negative. Results are exactly -1, 0 or 1.
    const struct {
        std::uint64_t a, b;
        int result;
    } compares[] = {
        {1, 1, 0}, {1, 2, -1}, {2, 1, 1}, {0x0100000000000000, 0xFF, 1}, {0x80, 0x7F, 1}, {0, UINT64_MAX, -1},
    };
    for (const auto& c : compares) {
        Bytes a = BytesOf(c.a), b = BytesOf(c.b);
        EXPECT_EQ(HandleBytesCompare(a.data(), b.data()), c.result) << std::hex << c.a << " vs " << c.b;
    }

    Bytes b = BytesOf(0x0102030405060708), copy{};
    EXPECT_EQ(HandleBytesIsZero(b.data()), 0);
    HandleBytesCopy(copy.data(), b.data());
    EXPECT_EQ(copy, b);
    HandleBytesClear(b.data());
    EXPECT_EQ(HandleBytesIsZero(b.data()), 1);
    EXPECT_EQ(b, Bytes{});
}

TEST(HandleBytesTest, ToHexSkipsLeadingZeroBytes) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},  // byte 7 is always printed
        {0x5, "5"},
        {0xAB, "AB"},
        {0xABC, "ABC"},  // first printed byte below 16: one digit
        {0x100, "100"},
        {0x1000, "1000"},
        {0x1200000000000000, "1200000000000000"},
        {0x0200000000000001, "200000000000001"},
        {UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        Bytes b = BytesOf(c.value);
        char out[kHandleHexSize];
        char* end = HandleBytesToHex(b.data(), out);
        EXPECT_STREQ(out, c.text);
        // The returned pointer stands on the terminator, so a caller can go on writing from there.
        EXPECT_EQ(end, out + std::strlen(c.text));
        EXPECT_EQ(*end, '\0');
    }
}

TEST(HandleBytesTest, FromHexPlacesDigitsRightAligned) {
    // This pattern tells an array that was left alone from one that was cleared to zero.
    const Bytes untouched = BytesOf(0xEEEEEEEEEEEEEEEE);
    // Digits are placed by the length of the text after leading blanks. In 12G4 the four
    // characters would fill bytes 6 and 7, so 12 lands in byte 6 before G fails, which leaves
    // 0x1200. In "1F " the three characters put 1 in the low half of byte 6 and F in the high half
    // of byte 7, giving 0x1F0. A text that is too long leaves out as it was, while a bad digit
    // leaves zeros around the digits already placed.
    const struct {
        const char* text;
        int result;
        std::uint64_t value;  // what out holds afterwards
    } cases[] = {
        {"1F", 1, 0x1F},
        {"  1f", 1, 0x1F},
        {"\tabc", 1, 0xABC},  // odd count: the first digit in the low half of its byte
        {"123", 1, 0x123},
        {"", 1, 0},
        {"0", 1, 0},
        {"FEDCBA9876543210", 1, 0xFEDCBA9876543210},
        {"  FEDCBA9876543210", 1, 0xFEDCBA9876543210},  // blanks do not count towards the 16
        {"10000000000000000", 0, 0xEEEEEEEEEEEEEEEE},   // 17 characters: out untouched
        {"12G4", 0, 0x1200},                            // the digits read so far
        {"G", 0, 0},
        {"1F ", 0, 0x1F0},  // a trailing blank is not a digit
        {"-1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes out = untouched;
        EXPECT_EQ(HandleBytesFromHex(c.text, out.data()), c.result);
        EXPECT_EQ(out, BytesOf(c.value));
    }
    Bytes out = untouched;
    EXPECT_EQ(HandleBytesFromHex(nullptr, out.data()), 0);
    EXPECT_EQ(out, untouched);
}

TEST(HandleBytesTest, HexFormsRoundTrip) {
    // 0xA, 0xABCDE and 0x0FEDCBA987654321 print with an odd number of digits, so the reader has to
    // put the first one in the low half of a byte.
    for (std::uint64_t v : {std::uint64_t(0), std::uint64_t(0xA), std::uint64_t(0xABCDE),
                            std::uint64_t(0x1000000), std::uint64_t(0x0FEDCBA987654321), UINT64_MAX}) {
        Bytes b = BytesOf(v), back{};
        char text[kHandleHexSize];
        HandleBytesToHex(b.data(), text);
        EXPECT_EQ(HandleBytesFromHex(text, back.data()), 1) << text;
        EXPECT_EQ(back, b) << text;
        Handle64ToHex(Make(v), text);
        EXPECT_EQ(HandleBytesFromHex(text, back.data()), 1) << text;
        EXPECT_EQ(back, b) << text;
    }
}

// ---------------------------------------------------------------------------------------------------------
// IdPair

TEST(HandleIdPairTest, FlagsComeFromLowBitsAndClearKeepsTheRest) {
    IdPair pair(7, 9, 3, 2);  // 3 -> bit 0 set, 2 -> bit 1 clear
    EXPECT_EQ(pair.key, 7u);
    EXPECT_EQ(pair.value, 9u);
    EXPECT_EQ(pair.flags, kIdPairFirstFlag);
    EXPECT_EQ(IdPair(1, 2, 0, 1).flags, kIdPairSecondFlag);
    EXPECT_EQ(IdPair(1, 2, -1, -1).flags, kIdPairFirstFlag | kIdPairSecondFlag);
    // The bits of 0xF0 lie outside the two flags, and Clear has to leave them while it resets both
    // ids and both flags.
    pair.flags |= 0xF0 | kIdPairSecondFlag;
    pair.Clear();
    EXPECT_EQ(pair.key, kNullObjectId);
    EXPECT_EQ(pair.value, kNullObjectId);
    EXPECT_EQ(pair.flags, 0xF0u);
    static_assert(sizeof(ObjectId) == 4);
}

// ---------------------------------------------------------------------------------------------------------
// Plain lists

struct Item {
    // Must stay the first member: the list functions hand out the address of the link, and Values
    // and Push cast it to Item.
    PlainListNode link;
    int value;
};

std::vector<int> Values(PlainListNode* head) {
    std::vector<int> out;
    for (PlainListNode* n = head; n; n = n->next) out.push_back(reinterpret_cast<Item*>(n)->value);
    return out;
}

// Inserts a node large enough for an Item, at the head when after is null, and checks that its
// value arrives zeroed before setting it.
PlainListNode* Push(PlainListNode** head, PlainListNode* after, int value) {
    PlainListNode* node = ListNodeInsert(head, after, sizeof(Item));
    EXPECT_EQ(reinterpret_cast<Item*>(node)->value, 0);  // zeroed
    reinterpret_cast<Item*>(node)->value = value;
    return node;
}

void FreeAll(PlainListNode** head) {
    while (*head) ListRemoveHead(head);
}

TEST(HandleListTest, InsertAtHeadOrAfterANode) {
    PlainListNode* head = nullptr;
    PlainListNode* two = Push(&head, nullptr, 2);
    Push(&head, nullptr, 1);
    Push(&head, two, 3);
    PlainListNode* four = ListInsertNew(&head, 0);  // a size below a node still gives a node
    ASSERT_NE(four, nullptr);
    EXPECT_GE(MemBlockSize(four), static_cast<std::ptrdiff_t>(sizeof(PlainListNode)));
    EXPECT_EQ(head, four);
    EXPECT_EQ(four->next->next, two);
    // This node was asked for without room for a value, so it has to go before Values reads the
    // list as Items.
    ListRemoveHead(&head);
    EXPECT_EQ(Values(head), (std::vector<int>{1, 2, 3}));
    FreeAll(&head);
    EXPECT_EQ(ListNodeInsert(nullptr, nullptr, 16), nullptr);
}

TEST(HandleListTest, UnlinkAndRemove) {
    PlainListNode* head = nullptr;
    // Each push goes to the head, so adding 3, 2, 1 builds 1, 2, 3.
    PlainListNode* c = Push(&head, nullptr, 3);
    PlainListNode* b = Push(&head, nullptr, 2);
    PlainListNode* a = Push(&head, nullptr, 1);

    PlainListNode* neighbour = c;
    // Unlinking takes a node out without freeing it, so b and a can still be used below. The last
    // argument receives the node before it, or null when the node was the head or was not found.
    EXPECT_EQ(ListUnlink(&head, b, &neighbour), 1);
    EXPECT_EQ(neighbour, a);  // the node before it
    EXPECT_EQ(Values(head), (std::vector<int>{1, 3}));
    EXPECT_EQ(ListUnlink(&head, b, &neighbour), 0);  // no longer in the list
    EXPECT_EQ(neighbour, nullptr);
    EXPECT_EQ(ListUnlink(&head, a, &neighbour), 1);  // the head moves on
    EXPECT_EQ(neighbour, nullptr);
    EXPECT_EQ(head, c);

    // A node of another list is left alone.
    EXPECT_EQ(ListRemoveNode(&head, b), nullptr);
    EXPECT_EQ(Values(head), (std::vector<int>{3}));
    // The two unlinked nodes are put back by hand as 3, 1, 2, so that they leave through
    // ListRemoveNode and ListRemoveHead.
    head->next = a;
    a->next = b;
    b->next = nullptr;
    EXPECT_EQ(ListRemoveNode(&head, a), b);        // returns the node after it
    EXPECT_EQ(ListRemoveNode(&head, nullptr), b);  // null means the head
    EXPECT_EQ(Values(head), (std::vector<int>{2}));
    EXPECT_EQ(ListRemoveHead(&head), nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ListRemoveHead(&head), nullptr);
    EXPECT_EQ(ListRemoveNode(nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Name-keyed lists

std::vector<std::string> Names(NamedListNode* head) {
    std::vector<std::string> out;
    for (NamedListNode* n = head; n; n = n->next) out.push_back(n->name ? n->name : "(null)");
    return out;
}

TEST(NamedListTest, FindOrInsertKeepsTheOrder) {
    const struct {
        int descending;
        std::vector<const char*> inserts;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"B", "D", "C"}, {"B", "C", "D"}},
        {0, {"B", "D", "A", "E"}, {"A", "B", "D", "E"}},
        {0, {"B", "D", "B", "D"}, {"B", "D"}},
        {0, {"ab", "a", "abc", ""}, {"", "a", "ab", "abc"}},
        {0, {"z", "\xC3\xA9", "a"}, {"a", "z", "\xC3\xA9"}},  // bytes compare unsigned
        {1, {"B", "D", "C"}, {"D", "C", "B"}},
        {1, {"B", "D", "A", "E", "C"}, {"E", "D", "C", "B", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.descending << " " << c.order.size());
        NamedListNode* head = nullptr;
        for (const char* name : c.inserts) {
            // The direction comes with each call, so all inserts into one list have to pass the
            // same one.
            NamedListNode* node = NamedListFindOrInsert(&head, name, c.descending, 0);
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->name, name);
            EXPECT_NE(node->name, name);  // a heap copy
        }
        EXPECT_EQ(Names(head), c.order);
        // A null name removes every node and leaves the head null.
        NamedListRemove(&head, nullptr);
    }
}

TEST(NamedListTest, ExistingNamesAreFoundNotCopied) {
    NamedListNode* head = nullptr;
    NamedListNode* b = NamedListFindOrInsert(&head, "B", 0, 0);
    NamedListFindOrInsert(&head, "D", 0, 0);
    // An existing name gives back its node, so the list holds each name once as long as nodes come
    // from this function.
    EXPECT_EQ(NamedListFindOrInsert(&head, "B", 0, 0), b);
    EXPECT_EQ(NamedListFind(head, "B"), b);
    EXPECT_EQ(NamedListFind(head, "C"), nullptr);
    EXPECT_EQ(NamedListFind(head, nullptr), nullptr);
    EXPECT_EQ(NamedListFindOrInsert(&head, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Names(head), (std::vector<std::string>{"B", "D"}));
    NamedListRemove(&head, nullptr);
}

TEST(NamedListTest, NodeSizes) {
    NamedListNode* head = nullptr;
    // Size 0 gives the least node: the next and name pointers.
    NamedListNode* least = NamedListFindOrInsert(&head, "least", 0, 0);
    EXPECT_GE(MemBlockSize(least), static_cast<std::ptrdiff_t>(kNamedListMinNodeSize));
    EXPECT_EQ(kNamedListMinNodeSize, 2 * sizeof(void*));
    // A larger node carries zeroed bytes of its own after the name.
    NamedListNode* big = NamedListInsertAfter(&head, least, "big", 48);
    ASSERT_NE(big, nullptr);
    EXPECT_GE(MemBlockSize(big), 48);
    // The caller's own bytes begin right after the node struct, so 48 minus its size are left to
    // check.
    const auto* extra = reinterpret_cast<const unsigned char*>(big) + sizeof(NamedListNode);
    for (std::size_t i = 0; i < 48 - sizeof(NamedListNode); ++i) ASSERT_EQ(extra[i], 0) << i;
    EXPECT_EQ(Names(head), (std::vector<std::string>{"least", "big"}));
    NamedListRemove(&head, nullptr);
}

TEST(NamedListTest, InsertAfterCopiesTheName) {
    NamedListNode* head = nullptr;
    char name[] = "layer";
    NamedListNode* first = NamedListInsertAfter(&head, nullptr, name, 0);
    // Changing the caller's array after the insertion shows whether the node has a copy of the
    // name.
    name[0] = 'L';
    EXPECT_STREQ(first->name, "layer");
    NamedListInsertAfter(&head, nullptr, name, 0);  // at the head
    NamedListInsertAfter(&head, first, "zz", 0);    // after a node, order not kept
    NamedListNode* unnamed = NamedListInsertAfter(&head, first, nullptr, 0);
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(Names(head), (std::vector<std::string>{"Layer", "layer", "(null)", "zz"}));
    EXPECT_EQ(NamedListFind(head, "zz"), unnamed->next);  // an unnamed node is passed over
    EXPECT_EQ(NamedListRemove(&head, nullptr), 4);
}

TEST(NamedListTest, RemoveByNameNodeOrAll) {
    NamedListNode* head = nullptr;
    for (const char* n : {"A", "B", "C", "D"}) NamedListFindOrInsert(&head, n, 0, 0);
    // This call does not look for an equal name, unlike NamedListFindOrInsert, and so can make a
    // duplicate.
    NamedListInsertAfter(&head, head->next, "B", 0);  // a second B after the first

    EXPECT_EQ(NamedListRemove(&head, "B"), 1);  // the first only
    EXPECT_EQ(Names(head), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(NamedListRemove(&head, "X"), 0);
    EXPECT_EQ(NamedListRemove(&head, "A"), 1);  // the head
    EXPECT_EQ(Names(head), (std::vector<std::string>{"B", "C", "D"}));

    NamedListNode* c = NamedListFind(head, "C");
    // Read before the removal, after which c must not be used.
    NamedListNode* d = c->next;
    EXPECT_EQ(NamedListRemoveNode(&head, c), d);  // returns the node after it
    EXPECT_EQ(Names(head), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(NamedListRemoveNode(&head, nullptr), d);  // the head
    EXPECT_EQ(Names(head), (std::vector<std::string>{"D"}));

    // A node of another list keeps its name and stays linked where it is.
    NamedListNode* other = nullptr;
    NamedListNode* stranger = NamedListFindOrInsert(&other, "S", 0, 0);
    EXPECT_EQ(NamedListRemoveNode(&head, stranger), nullptr);
    EXPECT_STREQ(stranger->name, "S");
    // Still removable through its own list, so the failed call neither freed nor unlinked it.
    EXPECT_EQ(NamedListRemove(&other, nullptr), 1);
    EXPECT_EQ(other, nullptr);

    EXPECT_EQ(NamedListRemove(&head, nullptr), 1);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(NamedListRemove(&head, nullptr), 0);
    EXPECT_EQ(NamedListRemoveNode(&head, nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// ByteBuffer

struct Record {
    std::uint32_t id;
    std::uint32_t a;
    std::uint32_t b;
};
// The expected offsets below are built on 12-byte records after a 16-byte header, so padding in
// Record would break them.
static_assert(sizeof(Record) == 12);

class ByteBufferTest : public testing::Test {
protected:
    // Appending may replace the block, so the tests pass the address of buffer_, and this frees
    // the one it points to last.
    void TearDown() override { MemFree(buffer_); }
    ByteBuffer* buffer_ = nullptr;
};

TEST_F(ByteBufferTest, AllocSetsTheHeaderAndReplacesTheBlock) {
    // Arguments are the capacity in bytes and the growth step, and the step is returned. Offsets
    // and total size count from the start of the block with its 16-byte header, so 24 bytes of
    // room make a total of 40.
    EXPECT_EQ(ByteBufferAlloc(&buffer_, 24, 12), 12u);
    ASSERT_NE(buffer_, nullptr);
    EXPECT_EQ(buffer_->readOffset, 16u);
    EXPECT_EQ(buffer_->writeOffset, 16u);
    EXPECT_EQ(buffer_->totalSize, 40u);
    EXPECT_EQ(buffer_->growthStep, 12u);
    EXPECT_GE(MemBlockSize(buffer_), 40);
    Record r{1, 2, 3};
    ByteBufferAppend(&buffer_, &r, sizeof r);
    // A second allocation frees the first block and starts empty.
    EXPECT_EQ(ByteBufferAlloc(&buffer_, 0, 4), 4u);
    EXPECT_EQ(buffer_->writeOffset, 16u);
    EXPECT_EQ(buffer_->totalSize, 16u);
    Record out{};
    // Nothing is unread: the write offset is back at 16, although the old block held a record.
    EXPECT_EQ(ByteBufferRead(buffer_, &out, sizeof out), 1);
}

TEST_F(ByteBufferTest, AppendGrowsByWholeStepsAndKeepsTheData) {
    ByteBufferAlloc(&buffer_, 12, 12);
    // The block starts at 16 + 12 = 28 bytes. The first append fills it, the second needs 40 and
    // adds one step. The third needs 70, is 30 short and adds three steps of 12, which gives 76
    // with 6 bytes spare. Appending nothing changes nothing.
    const struct {
        std::uint32_t len;
        std::uint32_t total;  // the block's size afterwards
    } steps[] = {
        {12, 28},  // fits
        {12, 40},  // one step
        {30, 76},  // three steps
        {0, 76},
    };
    std::vector<std::uint8_t> expected;
    std::uint8_t next = 1;
    for (const auto& s : steps) {
        std::vector<std::uint8_t> bytes(s.len);
        // Running numbers make a lost, repeated or moved byte show in the final comparison.
        for (auto& b : bytes) b = next++;
        EXPECT_EQ(ByteBufferAppend(&buffer_, bytes.data(), s.len), 0);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(buffer_->totalSize, s.total);
        EXPECT_EQ(buffer_->writeOffset, 16u + expected.size());
        EXPECT_EQ(buffer_->growthStep, 12u);
    }
    std::vector<std::uint8_t> all(expected.size());
    EXPECT_EQ(ByteBufferRead(buffer_, all.data(), static_cast<std::uint32_t>(all.size())), 0);
    EXPECT_EQ(all, expected);
}

TEST_F(ByteBufferTest, AppendWithoutStepOrBlock) {
    Record r{7, 8, 9}, out{};
    EXPECT_EQ(ByteBufferAppend(&buffer_, &r, sizeof r), 0);  // no block yet: one is made
    ASSERT_NE(buffer_, nullptr);
    EXPECT_EQ(buffer_->totalSize, 28u);  // without a step, exactly what is needed
    EXPECT_EQ(ByteBufferAppend(&buffer_, &r, sizeof r), 0);
    EXPECT_EQ(buffer_->totalSize, 40u);
    EXPECT_EQ(ByteBufferRead(buffer_, &out, sizeof out), 0);
    EXPECT_EQ(out.id, 7u);
    // A write offset that would pass 32 bits appends nothing.
    buffer_->writeOffset = UINT32_MAX - 4;
    EXPECT_EQ(ByteBufferAppend(&buffer_, &r, sizeof r), 1);
    EXPECT_EQ(buffer_->writeOffset, UINT32_MAX - 4);
    EXPECT_EQ(buffer_->totalSize, 40u);
}

TEST_F(ByteBufferTest, ReadAdvancesOnlyWhenEnoughBytesAreThere) {
    // No capacity is asked for, so the append has to grow the block, and the write offset ends at
    // 24.
    ByteBufferAlloc(&buffer_, 0, 8);
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ByteBufferAppend(&buffer_, data, 8);
    std::uint8_t out[12] = {};
    EXPECT_EQ(ByteBufferRead(buffer_, out, 12), 1);  // 8 unread bytes
    EXPECT_EQ(ByteBufferReadOffset(buffer_), 16u);
    EXPECT_EQ(ByteBufferRead(buffer_, out, 5), 0);
    EXPECT_EQ(ByteBufferReadOffset(buffer_), 21u);
    // 3 bytes are left at offset 21, so asking for 4 fails as a whole and the next read still
    // finds them.
    EXPECT_EQ(ByteBufferRead(buffer_, out + 5, 4), 1);
    EXPECT_EQ(ByteBufferRead(buffer_, out + 5, 3), 0);
    EXPECT_EQ(std::memcmp(out, data, 8), 0);
    EXPECT_EQ(ByteBufferRead(buffer_, out, 0), 0);
    EXPECT_EQ(ByteBufferRead(buffer_, out, 1), 1);

    ByteBufferRewind(buffer_);
    EXPECT_EQ(ByteBufferReadOffset(buffer_), 16u);
    // Offset 20 is 4 bytes past the header, so the next byte read is the fifth, with value 5.
    ByteBufferSetReadOffset(buffer_, 20);
    EXPECT_EQ(ByteBufferRead(buffer_, out, 4), 0);
    EXPECT_EQ(out[0], 5);
    // Offsets outside the data read nothing: not the header, not past the end.
    for (std::uint32_t offset : {0u, 8u, 25u, UINT32_MAX}) {
        // The setter stores the offset as given; the check comes in ByteBufferRead, which must
        // also hold for UINT32_MAX, where adding the length 1 would wrap to 0.
        ByteBufferSetReadOffset(buffer_, offset);
        EXPECT_EQ(ByteBufferRead(buffer_, out, 1), 1) << offset;
        EXPECT_EQ(ByteBufferReadOffset(buffer_), offset);
    }
    EXPECT_EQ(ByteBufferRead(nullptr, out, 1), 1);
}

TEST_F(ByteBufferTest, TakeLastPopsRecords) {
    ByteBufferAlloc(&buffer_, 12, 12);
    Record out{};
    EXPECT_EQ(ByteBufferTakeLast(buffer_, &out, sizeof out), 1);  // empty
    for (std::uint32_t id = 1; id <= 3; ++id) {
        Record r{id, id * 10, id * 100};
        ByteBufferAppend(&buffer_, &r, sizeof r);
    }
    // Records come off the end, newest first, with each take moving the write offset back by 12
    // until it is at 16 again.
    for (std::uint32_t id = 3; id >= 1; --id) {
        ASSERT_EQ(ByteBufferTakeLast(buffer_, &out, sizeof out), 0);
        EXPECT_EQ(out.id, id);
        EXPECT_EQ(out.b, id * 100);
    }
    EXPECT_EQ(buffer_->writeOffset, 16u);
    EXPECT_EQ(ByteBufferTakeLast(buffer_, &out, 1), 1);
    std::uint8_t byte = 42;
    ByteBufferAppend(&buffer_, &byte, 1);
    EXPECT_EQ(ByteBufferTakeLast(buffer_, &out, 2), 1);  // more than there is: nothing taken
    EXPECT_EQ(buffer_->writeOffset, 17u);
}

}  // namespace
}  // namespace drafter
