/*
 * Checks the hash map by its results and by its internals: bucket array, entry blocks, free list
 * and counters. An address key goes to bucket (key / 16) % bucketCount and a text key to its hash
 * % bucketCount, with entries of the same bucket chained. The bucket array appears with the first
 * insert, while a find never makes it, and entries are taken from blocks whose size is given to
 * the constructor. A map accepts one kind of key, chosen when it is made. The last tests use the
 * entry blocks and the list constructors without a map.
 */
#include "database/core/hash_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {
namespace hash_map_test {
namespace {

using testing::ExitedWithCode;

int BlockCount(const HashMap& map) {
    int n = 0;
    for (const EntryBlock* block = map.blocks; block; block = block->next) ++n;
    return n;
}

TEST(HashMap, StartsEmptyAndFindAnswersNullWithoutBuckets) {
    HashMap map(10);
    EXPECT_EQ(map.buckets, nullptr);
    EXPECT_EQ(map.bucketCount, 511u);
    EXPECT_EQ(map.count, 0u);
    EXPECT_EQ(map.freeList, nullptr);
    EXPECT_EQ(map.blocks, nullptr);
    // Preset to a value the find must overwrite: 0x1230 / 16 = 291, and 291 % 511 = 291.
    std::uint32_t bucket = 99;
    EXPECT_EQ(HashFind(&map, 0x1230, &bucket), nullptr);
    EXPECT_EQ(bucket, (0x1230u / 16) % 511) << "the bucket index is stored all the same";
    // A miss returns 0 and leaves the output alone, so callers have to look at the return value
    // and not at value.
    std::uintptr_t value = 7;
    EXPECT_EQ(HashFindValue(&map, 0x1230, &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(map.buckets, nullptr);
}

TEST(HashMap, SameAddressTwiceIsOneEntry) {
    HashMap map(10);
    std::uintptr_t* first = HashMapAt(&map, 0x4000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 0u) << "a new value is cleared";
    *first = 42;
    // The pointer leads to the value inside the entry, so asking again for the same key gives the
    // same place with 42 still in it.
    EXPECT_EQ(HashMapAt(&map, 0x4000), first);
    EXPECT_EQ(map.count, 1u);
    std::uint32_t bucket = 0;
    HashEntry* entry = HashFind(&map, 0x4000, &bucket);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bucket, bucket);
    // 0x4000 / 16 = 1024, and 1024 % 511 = 2.
    EXPECT_EQ(bucket, (0x4000u / 16) % 511);
    std::uintptr_t value = 0;
    EXPECT_EQ(HashFindValue(&map, 0x4000, &value), 1);
    EXPECT_EQ(value, 42u);
}

TEST(HashMap, KeysOfOneBucketAreChainedAndFoundApart) {
    HashMap map(4);
    // Same bucket: keys 16 x 511 apart; also keys that differ only in their low four bits.
    const std::uintptr_t keys[] = {0x100, 0x100 + 16 * 511, 0x100 + 2 * 16 * 511, 0x101, 0x10F};
    // Dividing by 16 gives 16, 527 and 1038 for the first three keys, all 16 modulo 511, and 16
    // again for 0x101 and 0x10F. Only a comparison of the whole key tells them apart. Values start
    // at 1 so that none looks like a freshly cleared entry.
    for (std::size_t i = 0; i < std::size(keys); ++i) *HashMapAt(&map, keys[i]) = i + 1;
    EXPECT_EQ(map.count, std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        std::uint32_t bucket = 0;
        HashEntry* entry = HashFind(&map, keys[i], &bucket);
        ASSERT_NE(entry, nullptr) << keys[i];
        EXPECT_EQ(entry->value, i + 1);
        EXPECT_EQ(bucket, 0x10u);
    }
    // Falls into the same bucket but was never inserted, so the search has to pass the whole chain
    // and end in null.
    EXPECT_EQ(HashFind(&map, 0x100 + 3 * 16 * 511, nullptr), nullptr);
}

TEST(HashMap, TenEntriesPerBlockTakeASecondBlockAtTheEleventhKey) {
    HashMap map(10);
    for (std::uintptr_t k = 1; k <= 10; ++k) ASSERT_NE(HashMapAt(&map, k * 16), nullptr);
    EXPECT_EQ(BlockCount(map), 1);
    ASSERT_NE(HashMapAt(&map, 5 * 16), nullptr);  // an existing key takes no entry
    EXPECT_EQ(BlockCount(map), 1);
    ASSERT_NE(HashMapAt(&map, 11 * 16), nullptr);
    EXPECT_EQ(BlockCount(map), 2);
    EXPECT_EQ(map.count, 11u);
    // The newest block is at the head. Its count is its capacity of 10, not the number of entries
    // in use, which is 1 here.
    EXPECT_EQ(map.blocks->count, 10u);
    EXPECT_EQ(map.blocks->zero, 0u);
}

TEST(HashMap, NewEntriesComeLowestFirstFromTheNewestBlock) {
    HashMap map(3);
    // Takes entries directly, without a key, to show the order of the free list: ascending
    // addresses within a block.
    HashEntry* a = HashMapNewEntry(&map);
    HashEntry* b = HashMapNewEntry(&map);
    HashEntry* c = HashMapNewEntry(&map);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, static_cast<HashEntry*>(EntryBlockEntries(map.blocks)));
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    // The first block's three entries are used up, so this call has to add a block.
    HashEntry* d = HashMapNewEntry(&map);
    EXPECT_EQ(d, static_cast<HashEntry*>(EntryBlockEntries(map.blocks)))
        << "the new block is chained in front";
    EXPECT_EQ(map.blocks->next->count, 3u);
    EXPECT_EQ(map.count, 4u);
    EXPECT_EQ(d->key, 0u);
    EXPECT_EQ(d->value, 0u);
}

TEST(HashMap, RemoveAllFreesEverythingAndTheMapServesAgain) {
    HashMap map(2);
    for (std::uintptr_t k = 1; k <= 5; ++k) *HashMapAt(&map, k * 16) = k;
    // Five keys in blocks of two take three blocks. Value pointers obtained before this call must
    // not be used after it, since the map no longer holds those blocks.
    HashMapRemoveAll(&map);
    EXPECT_EQ(map.buckets, nullptr);
    EXPECT_EQ(map.blocks, nullptr);
    EXPECT_EQ(map.freeList, nullptr);
    EXPECT_EQ(map.count, 0u);
    // With the bucket array gone, a find answers null as on a new map; the insert below makes the
    // array again.
    EXPECT_EQ(HashFind(&map, 16, nullptr), nullptr);
    *HashMapAt(&map, 16) = 9;
    std::uintptr_t value = 0;
    EXPECT_EQ(HashFindValue(&map, 16, &value), 1);
    EXPECT_EQ(value, 9u);
}

TEST(HashMap, InitBucketsSetsTheCountUsedByLaterInserts) {
    HashMap map(4);
    // Called before the first insert, which must then keep these 7 buckets instead of making 511.
    // Key 0x70 shows the difference: bucket 0 with 7 buckets, bucket 7 with 511.
    ASSERT_EQ(HashMapInitBuckets(&map, 7), kStatusOk);
    EXPECT_EQ(map.bucketCount, 7u);
    *HashMapAt(&map, 0x70) = 1;
    std::uint32_t bucket = 0;
    ASSERT_NE(HashFind(&map, 0x70, &bucket), nullptr);
    EXPECT_EQ(bucket, 0u);  // 7 % 7
    // Made again: the old array is freed, the new one empty.
    ASSERT_EQ(HashMapInitBuckets(&map, 13), kStatusOk);
    EXPECT_EQ(map.bucketCount, 13u);
    // Not even the entry for 0x70 is carried over to the new array, so the bucket count has to be
    // chosen before keys go in.
    for (std::uint32_t i = 0; i < 13; ++i) EXPECT_EQ(map.buckets[i], nullptr);
}

TEST(HashMap, MapMadeWithNewFreesItsKeysWhenDeleted) {
    auto* map = new HashMap(8, HashKeyKind::kText);
    ASSERT_NE(map, nullptr);
    *HashMapAtText(map, "x") = 1;
    delete map;  // frees the key copies, the blocks and the buckets
}

// ---- Text keys ----------------------------------------------------------------------------------------

TEST(HashMap, TextHashIs33TimesPlusSignedCharacter) {
    struct Case {
        const char* text;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 33 * 97 + 98},
        {"\xC0", static_cast<std::uint32_t>(-64)},  // signed bytes
        {"a\xFF", static_cast<std::uint32_t>(33 * 97 - 1)},
    };
    // Each step is hash * 33 + character, wrapping at 32 bits: "ab" gives 33 * 97 + 98 = 3299.
    // Bytes from 0x80 up count as negative, so "a\xFF" gives 3201 - 1 = 3200, where unsigned bytes
    // would give 3456. The result must not depend on whether plain char is signed on the platform.
    for (const Case& c : cases) EXPECT_EQ(HashText(c.text), c.hash) << c.text;
}

TEST(HashMap, TextKeysAreCopiedAndCaseCounts) {
    HashMap map(4, HashKeyKind::kText);
    std::string key = "Layer";
    std::uintptr_t* value = HashMapAtText(&map, key.c_str());
    ASSERT_NE(value, nullptr);
    *value = 1;
    key[0] = 'X';  // the map keeps its own copy
    // Had the map kept the caller's pointer, its key would now read "Xayer" and this call would
    // add a second entry.
    EXPECT_EQ(HashMapAtText(&map, "Layer"), value);
    EXPECT_EQ(map.count, 1u);

    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    *HashMapAtText(&map, "LAYER") = 2;
    EXPECT_EQ(map.count, 2u);
    HashEntry* a = HashFindText(&map, "Layer", &lower);
    HashEntry* b = HashFindText(&map, "LAYER", &upper);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // True for these two words, not a general rule: texts with different hashes can still share a
    // bucket.
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower, HashText("Layer") % 511);
    EXPECT_EQ(HashFindText(&map, "layer", nullptr), nullptr);
    EXPECT_EQ(HashFindText(&map, "Xayer", nullptr), nullptr);
    // The empty text is an ordinary key with hash 0, hence bucket 0.
    std::uintptr_t* empty = HashMapAtText(&map, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(HashFindText(&map, "", &lower), HashFindText(&map, "", nullptr));
    EXPECT_EQ(lower, 0u);
}

TEST(HashMap, TextMapWithManyKeysFindsEveryOne) {
    // 2000 keys in 511 buckets force at least one chain of four or more, and blocks of 16 mean 125
    // blocks, so chaining and block growth are both exercised.
    HashMap map(16, HashKeyKind::kText);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) keys.push_back("name" + std::to_string(i));
    for (std::size_t i = 0; i < keys.size(); ++i) *HashMapAtText(&map, keys[i].c_str()) = i;
    EXPECT_EQ(map.count, keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const HashEntry* entry = HashFindText(&map, keys[i].c_str(), nullptr);
        ASSERT_NE(entry, nullptr) << keys[i];
        ASSERT_EQ(entry->value, i);
    }
}

TEST(HashMap, KeyOfTheWrongKindIsFatal) {
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 does not end the
    // test program. Both directions are tried: text into an address map, then an address into a
    // text map.
    EXPECT_EXIT(
        {
            HashMap map(4);
            HashMapAtText(&map, "a");
        },
        ExitedWithCode(1), "wrong kind of key");
    EXPECT_EXIT(
        {
            HashMap map(4, HashKeyKind::kText);
            HashMapAt(&map, 16);
        },
        ExitedWithCode(1), "wrong kind of key");
}

// ---- Entry blocks and chunk lists
// --------------------------------------------------------------------------

TEST(HashMap, EntryBlocksChainAtTheHeadAndFreeTogether) {
    // The caller owns the chain and starts it as null; each allocation makes its block the new
    // head.
    EntryBlock* chain = nullptr;
    EntryBlock* first = EntryBlockAlloc(&chain, 3, 24);
    EntryBlock* second = EntryBlockAlloc(&chain, 5, 8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(chain, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->count, 3u);
    EXPECT_EQ(second->count, 5u);
    EXPECT_EQ(second->zero, 0u);
    // The entries follow the header and are writable to their end.
    auto* bytes = static_cast<std::uint8_t*>(EntryBlockEntries(first));
    // Fills all 72 bytes, 3 entries of 24, so a block allocated too small would be overrun here.
    for (int i = 0; i < 3 * 24; ++i) bytes[i] = 0xAA;
    EXPECT_EQ(EntryBlockAlloc(&chain, 0xFFFFFFFF, SIZE_MAX / 2), nullptr) << "a size that overflows";
    // A refused allocation must leave the chain as it was, or freeing it below would go wrong.
    EXPECT_EQ(chain, second);
    EntryBlockFreeChain(chain);
    EntryBlockFreeChain(nullptr);
}

TEST(HashMap, ChunkListAndRefListConstruction) {
    // The first argument is the element size and the second the elements per chunk. Construction
    // makes no chunk, so head and tail stay null.
    ChunkList list(12, 64);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.elementSize, 12);
    EXPECT_EQ(list.chunkCapacity, 64);
    RefList refs;
    EXPECT_EQ(refs.head, nullptr);
    EXPECT_EQ(refs.tail, nullptr);
    EXPECT_EQ(refs.elementSize, 5);
    EXPECT_EQ(refs.chunkCapacity, 256);
    EXPECT_EQ(refs.owning, 0);
}

}  // namespace
}  // namespace hash_map_test
}  // namespace drafter
