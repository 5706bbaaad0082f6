/*
 * Tests a list of chunks, where a chunk is a small ring of fixed-size elements, through appending,
 * popping, merging and iterating. Append fills a list with consecutive ints, Chunks counts the
 * links from the head, and Walk reads the whole list back through an iterator. A test can so
 * compare the order of the elements and their spread over the chunks separately, since popping and
 * merging change the spread but must keep the order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/core/hash_map.h"
#include "foundation/status.h"

namespace drafter {
namespace chunk_list_test {

// Checks the iterator's protocol on the way: initialised but not yet bound it counts as at its
// end, and Bind comes before Rewind. Past the last element Get and Advance answer
// kStatusEndOfChunk and Current answers null, also for a list without elements.
std::vector<int> Walk(const ChunkList& list) {
    std::vector<int> out;
    ChunkListIterator it;
    ChunkListIteratorInit(&it);
    EXPECT_EQ(ChunkListIteratorAtEnd(&it), 1);
    ChunkListIteratorBind(&it, &list);
    for (ChunkListIteratorRewind(&it); !ChunkListIteratorAtEnd(&it); ChunkListIteratorAdvance(&it)) {
        int value = 0;
        EXPECT_EQ(ChunkListIteratorGet(&it, &value), kStatusOk);
        EXPECT_EQ(std::memcmp(ChunkListIteratorCurrent(&it), &value, sizeof value), 0);
        out.push_back(value);
    }
    int value = 0;
    EXPECT_EQ(ChunkListIteratorGet(&it, &value), kStatusEndOfChunk);
    EXPECT_EQ(ChunkListIteratorAdvance(&it), kStatusEndOfChunk);
    EXPECT_EQ(ChunkListIteratorCurrent(&it), nullptr);
    return out;
}

int Chunks(const ChunkList& list) {
    int n = 0;
    for (const ChunkListChunk* c = list.head; c; c = c->next) ++n;
    return n;
}

// The upper bound is exclusive. ASSERT_EQ needs a void function, and on failure it leaves only
// this one: the calling test goes on.
void Append(ChunkList* list, int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_EQ(ChunkListAppend(list, &i), kStatusOk);
}

std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

// With 4 slots a chunk takes 3 elements, so the fourth push is refused and a fill of 1.0 means 3
// of 3, not 3 of 4.
TEST(ChunkListOps, ChunkHoldsOneLessThanItsSlotsAndWraps) {
    ChunkList list(sizeof(int), 4);
    Append(&list, 0, 3);
    ASSERT_EQ(Chunks(list), 1);
    ChunkListChunk* chunk = list.head;
    const int four = 4;
    EXPECT_EQ(ChunkPush(chunk, &four), kStatusChunkFull);
    EXPECT_EQ(ChunkFill(chunk), 1.0);
    Append(&list, 3, 4);
    EXPECT_EQ(Chunks(list), 2) << "the fourth append opens a second chunk";

    // Pop and push around the ring of the first chunk.
    int value = -1;
    EXPECT_EQ(ChunkPeek(chunk, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ChunkPop(chunk), kStatusOk);
    EXPECT_NEAR(ChunkFill(chunk), 2.0 / 3.0, 1e-12);
    const int nine = 9;
    EXPECT_EQ(ChunkPush(chunk, &nine), kStatusOk);  // wraps to slot 0
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 9, 3}));

    ChunkList empty(sizeof(int), 4);
    EXPECT_EQ(ChunkListIsEmpty(&empty), 1);
    EXPECT_EQ(ChunkListPopFront(&empty), kStatusValueOutOfRange);
    EXPECT_EQ(ChunkListPeekFront(&empty, &value), 0);
    EXPECT_TRUE(Walk(empty).empty());
}

TEST(ChunkListOps, PoppingEmptiesAndFreesHeadChunks) {
    ChunkList list(sizeof(int), 4);
    Append(&list, 0, 7);  // chunks of 3, 3, 1
    ASSERT_EQ(Chunks(list), 3);
    int value = -1;
    // The pop that takes a chunk's last element also unlinks the chunk, so the count falls at i =
    // 2, 5 and 6, to 2, 1 and 0.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(ChunkListPeekFront(&list, &value), 1);
        EXPECT_EQ(value, i);
        ASSERT_EQ(ChunkListPopFront(&list), kStatusOk);
        EXPECT_EQ(Chunks(list), i < 3 ? (i == 2 ? 2 : 3) : (i < 5 ? 2 : (i == 5 ? 1 : 0))) << i;
    }
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(ChunkListPopFront(&list), kStatusValueOutOfRange);
    Append(&list, 20, 21);  // usable again after it emptied
    EXPECT_EQ(Walk(list), (std::vector<int>{20}));
}

TEST(ChunkListOps, MergeCases) {
    struct Case {
        const char* name;
        int listCount, otherCount;
        int capacity;
        double threshold;
        int chunksAfter;
        int tailCountAfterTopUp;  // elements of the list's first tail chunk after the merge, -1 = unchecked
    };
    // The threshold is the fill up to which the old tail is topped up before the other chunks are
    // linked. With 4 slots and one element the tail starts at 1/3: threshold 0.5 moves one element
    // and stops at 2/3, threshold 1 moves two.
    const Case cases[] = {
        {"into an empty list the chain moves", 0, 5, 4, 1.0, 2, -1},
        {"threshold 1 fills the tail first", 1, 5, 4, 1.0, 3, 3},
        {"threshold 0 only links", 1, 5, 4, 0.0, 3, 1},
        {"threshold 0.5 stops at half", 1, 5, 4, 0.5, 3, 2},
        {"other empty", 2, 0, 4, 1.0, 1, 2},
        {"long chains", 10, 23, 5, 1.0, 9, 4},
    };
    for (const Case& c : cases) {
        ChunkList list(sizeof(int), c.capacity);
        ChunkList other(sizeof(int), c.capacity);
        Append(&list, 0, c.listCount);
        Append(&other, 100, 100 + c.otherCount);
        // Taken before the merge, because list.tail then moves on to the last linked chunk.
        ChunkListChunk* firstTail = list.tail;
        ASSERT_EQ(ChunkListMerge(&list, &other, c.threshold), kStatusOk) << c.name;
        std::vector<int> expected = Range(0, c.listCount);
        const std::vector<int> tail = Range(100, 100 + c.otherCount);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Walk(list), expected) << c.name;
        EXPECT_EQ(Chunks(list), c.chunksAfter) << c.name;
        if (c.tailCountAfterTopUp >= 0) {
            EXPECT_EQ(firstTail->count, c.tailCountAfterTopUp) << c.name;
        }
        EXPECT_EQ(other.head, nullptr) << c.name;
        EXPECT_EQ(other.tail, nullptr) << c.name;
        // The tail is the last chunk: appends go after the merged elements.
        const int last = 999;
        ASSERT_EQ(ChunkListAppend(&list, &last), kStatusOk);
        EXPECT_EQ(Walk(list).back(), 999) << c.name;
    }
}

TEST(ChunkListOps, LargeElementsMergeThroughAllocatedScratch) {
    struct Big {
        char bytes[100];
    };
    // Three slots hold two elements. The list starts with one and the other with 2 + 2, so
    // threshold 1 moves a single element across and links the rest.
    ChunkList list(sizeof(Big), 3);
    ChunkList other(sizeof(Big), 3);
    Big b{};
    for (int i = 0; i < 5; ++i) {
        std::memset(b.bytes, 'a' + i, sizeof b.bytes);
        ASSERT_EQ(ChunkListAppend(i == 0 ? &list : &other, &b), kStatusOk);
    }
    ASSERT_EQ(ChunkListMerge(&list, &other, 1.0), kStatusOk);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(ChunkListPeekFront(&list, &b), 1);
        EXPECT_EQ(b.bytes[0], 'a' + i);
        EXPECT_EQ(b.bytes[99], 'a' + i);
        ASSERT_EQ(ChunkListPopFront(&list), kStatusOk);
    }
    EXPECT_EQ(ChunkListIsEmpty(&list), 1);
}

}  // namespace chunk_list_test
}  // namespace drafter
