// Tests of reference lists, their iterator and chunk cache, the reference-collecting filers and the
// object filer's list operations.
#include "database/filing/ref_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bytes_filer.h"
#include "writer_test_support.h"

namespace drafter {
namespace ref_list_test {

using Pairs = std::vector<std::pair<ObjectId, int>>;

// The pairs of a list, through the iterator (the list keeps them).
Pairs Walk(const RefList* list) {
    Pairs out;
    RefListIterator it;
    ObjectIteratorInit(&it, list);
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = 0;
        int kind = 0;
        // EXPECT, not ASSERT, because a fatal gtest assertion needs a function returning void and
        // this one returns the pairs. A failed read therefore records an error and the walk goes
        // on, storing id 0 and kind 0.
        EXPECT_EQ(kStatusOk, ObjectIteratorGet(&it, &id, &kind));
        out.emplace_back(id, kind);
    }
    ObjectIteratorDestroy(&it);
    return out;
}

// Appends in the given order, so the first pair settles the owning flag of a list that has never
// held one. A failed ASSERT leaves only this helper; the calling test runs on with a partly filled
// list.
void Fill(RefList* list, const Pairs& pairs) {
    for (const auto& [id, kind] : pairs) ASSERT_EQ(kStatusOk, RefListAppend(list, id, kind));
}

// ---- Lists -------------------------------------------------------------------------------------------

TEST(RefListOps, PairsComeOutInOrderAcrossChunks) {
    RefList list;
    Pairs pairs;
    // The kinds cycle through 32, 48, 64, 80, 96 and 112, so a pair coming out with its
    // neighbour's kind shows up as well as a wrong id. The first pair has i = 1 and so kind 48.
    for (ObjectId i = 1; i <= 600; ++i)
        pairs.emplace_back(i * 0x01010101u, 32 + 16 * static_cast<int>(i % 6));
    Fill(&list, pairs);
    EXPECT_EQ(600u, RefListCount(&list));
    EXPECT_EQ(pairs, Walk(&list));
    // Taking and appending interleaved: the ring of the head chunk wraps.
    Pairs taken;
    // Each round moves the front pair to the back, so the count stays at 600 while the order
    // rotates.
    for (int round = 0; round < 700; ++round) {
        ObjectId id = 0;
        int kind = 0;
        ASSERT_EQ(kStatusOk, RefListTake(&list, &id, &kind));
        taken.emplace_back(id, kind);
        ASSERT_EQ(kStatusOk, RefListAppend(&list, id, kind));
    }
    EXPECT_EQ(600u, RefListCount(&list));
    // 700 rounds over 600 pairs is one full turn plus 100, so the list now starts at the pair with
    // index 100 and ends with the first 100 pairs.
    Pairs expected(pairs.begin() + 100, pairs.end());
    expected.insert(expected.end(), pairs.begin(), pairs.begin() + 100);
    EXPECT_EQ(expected, Walk(&list));
    while (RefListCount(&list)) {
        ObjectId id;
        int kind;
        RefListTake(&list, &id, &kind);
    }
    // Values set beforehand show that a take from an empty list leaves the id alone, and the null
    // head shows that a drained list holds on to no chunk.
    ObjectId id = 7;
    int kind = 9;
    EXPECT_EQ(kStatusEndOfChunk, RefListTake(&list, &id, &kind));
    EXPECT_EQ(7u, id);
    EXPECT_EQ(nullptr, list.head);
}

TEST(RefListOps, OwningIsDecidedByTheFirstPairEverAppended) {
    struct Case {
        Pairs pairs;
        int owning;
    };
    // A first kind of 32 or 48 makes the list owning; 64, 80 and 112 do not. Later pairs have no
    // say: 64 followed by 48 and 32 stays at 0, and 32 followed by 64 stays at 1.
    const Case cases[] = {
        {{{1, 64}, {2, 48}, {3, 32}}, 0}, {{{1, 32}, {2, 64}}, 1}, {{{1, 48}}, 1},
        {{{1, 80}, {2, 48}}, 0},          {{{1, 112}}, 0},
    };
    for (const Case& c : cases) {
        RefList list;
        Fill(&list, c.pairs);
        EXPECT_EQ(c.owning, list.owning) << c.pairs.front().second;
    }
    // Emptied and refilled, the decision stands.
    RefList list;
    Fill(&list, {{1, 64}});
    ObjectId id;
    int kind;
    RefListTake(&list, &id, &kind);
    // On a list that never held a pair, kind 48 would set the flag. Here the earlier 64 still
    // counts although its pair is gone.
    Fill(&list, {{2, 48}});
    EXPECT_EQ(0, list.owning);
    // Appending an owning list makes it owning; the other list keeps its pairs.
    RefList owning;
    Fill(&owning, {{9, 32}, {10, 80}});
    ASSERT_EQ(kStatusOk, RefListAppendList(&list, &owning));
    EXPECT_EQ(1, list.owning);
    EXPECT_EQ((Pairs{{2, 48}, {9, 32}, {10, 80}}), Walk(&list));
    EXPECT_EQ((Pairs{{9, 32}, {10, 80}}), Walk(&owning));
}

TEST(RefListOps, SwapExchangesPairsAndFlags) {
    RefList a, b;
    Fill(&a, {{1, 48}});
    Fill(&b, {{2, 64}, {3, 64}});
    // The flag travels with the pairs: a began as owning through kind 48 and b as not owning
    // through kind 64, and afterwards the two flags have changed places.
    RefListSwap(&a, &b);
    EXPECT_EQ((Pairs{{2, 64}, {3, 64}}), Walk(&a));
    EXPECT_EQ((Pairs{{1, 48}}), Walk(&b));
    EXPECT_EQ(0, a.owning);
    EXPECT_EQ(1, b.owning);
}

TEST(RefListOps, IteratorWithoutListAnswers40) {
    RefListIterator it;
    ObjectIteratorInit(&it, nullptr);
    EXPECT_EQ(1, ObjectIteratorDone(&it));
    // Without a list, stepping and reading answer a status instead of touching a chunk, and the
    // failed read leaves the id at 5.
    EXPECT_EQ(kStatusEndOfChunk, ObjectIteratorNext(&it));
    ObjectId id = 5;
    int kind = 5;
    EXPECT_EQ(kStatusEndOfChunk, ObjectIteratorGet(&it, &id, &kind));
    EXPECT_EQ(5u, id);
    RefList empty;
    ObjectIteratorInit(&it, &empty);
    EXPECT_EQ(1, ObjectIteratorDone(&it));
}

TEST(RefListOps, TheCacheKeepsGivenBackChunksUntilFreed) {
    // The setting outlives this test, so the previous value is kept and put back further down.
    const int previous = RefListCacheSet(1);
    {
        RefList list;
        Pairs pairs;
        // A chunk keeps one slot free: it holds capacity - 1 pairs.
        for (ObjectId i = 1; i <= 3 * (kRefListChunkCapacity - 1); ++i) pairs.emplace_back(i, 64);
        // Exactly three full chunks; one more pair would need a fourth and change the count
        // expected after the destructor.
        Fill(&list, pairs);
    }  // the destructor gives its three chunks back
    EXPECT_EQ(3, RefListCacheCount());
    {
        RefList list;
        Fill(&list, {{1, 64}});
        EXPECT_EQ(2, RefListCacheCount());  // reused, and reset to empty
        EXPECT_EQ((Pairs{{1, 64}}), Walk(&list));
    }
    // The cached chunks are released before the old setting returns, so the last check sees only
    // what the final list gives back. That check expects 0, which relies on the restored setting
    // not keeping chunks.
    RefListCacheFree();
    EXPECT_EQ(0, RefListCacheCount());
    RefListCacheSet(previous);
    {
        RefList list;
        Fill(&list, {{1, 64}});
    }
    EXPECT_EQ(0, RefListCacheCount());
}

// ---- Collecting filers ---------------------------------------------------------------------------------

// An inner filer whose id reads answer from a script and can fail.
class ScriptFiler : public BytesFiler {
public:
    int ReadHardOwnerId(ObjectId* out) override { return Next(out); }
    int ReadSoftOwnerId(ObjectId* out) override { return Next(out); }
    int ReadHardPointerId(ObjectId* out) override { return Next(out); }
    int ReadSoftPointerId(ObjectId* out) override { return Next(out); }
    // All four id reads draw from one script, so ids come out in call order whatever the kind of
    // read. A failure sticks: until the status is reset, each further read returns it without
    // using up an id or writing to out.
    int Next(ObjectId* out) {
        if (Status() != kStatusOk) return Status();
        if (next >= ids.size()) return Fail(kStatusEndOfData);
        *out = ids[next++];
        return kStatusOk;
    }
    std::vector<ObjectId> ids;
    std::size_t next = 0;
};

TEST(RefCollectingFilerTest, SuccessfulIdReadsAppendTheirKind) {
    ScriptFiler inner;
    inner.ids = {11, 12, 13, 14};
    RefCollectingFiler f(&inner);
    ObjectId id = 0;
    EXPECT_EQ(kStatusOk, f.ReadHardOwnerId(&id));
    EXPECT_EQ(kStatusOk, f.ReadSoftOwnerId(&id));
    EXPECT_EQ(kStatusOk, f.ReadHardPointerId(&id));
    EXPECT_EQ(kStatusOk, f.ReadSoftPointerId(&id));
    // The script holds four ids, so the fifth read runs past its end.
    EXPECT_EQ(kStatusEndOfData, f.ReadSoftOwnerId(&id));  // fails: nothing appended
    EXPECT_EQ((Pairs{{11, 48}, {12, 32}, {13, 80}, {14, 64}}), Walk(f.Collected()));
    // Everything else is the inner filer's.
    EXPECT_EQ(kStatusEndOfData, f.Status());
    EXPECT_EQ(inner.StatusRecord(), f.StatusRecord());
    EXPECT_EQ(inner.Kind(), f.Kind());
    // Resetting through the outer filer must reach the inner one, since the failure is held there
    // and not in a copy.
    f.SetStatus(kStatusOk);
    EXPECT_EQ(kStatusOk, inner.Status());
    EXPECT_EQ(kStatusOk, f.WriteInt32(0x01020304));
    EXPECT_EQ((std::vector<std::uint8_t>{4, 3, 2, 1}), inner.bytes);
    std::int32_t value = 0;
    EXPECT_EQ(kStatusOk, f.ReadInt32(&value));
    EXPECT_EQ(0x01020304, value);
}

TEST(RefCollectingFilerTest, MemoryFormFilesThroughItsOwnMemoryFiler) {
    RefCollectingMemoryFiler f;
    EXPECT_EQ(kFilerKindMemory, f.Kind());
    f.WriteSoftOwnerId(77);
    f.WriteHardPointerId(78);
    // The writes above collect nothing: the list at the end holds two pairs, both from the reads
    // after the rewind.
    ASSERT_EQ(kStatusOk, f.Rewind());
    ObjectId a = 0, b = 0;
    f.ReadSoftOwnerId(&a);
    f.ReadHardPointerId(&b);
    EXPECT_EQ(77u, a);
    EXPECT_EQ(78u, b);
    EXPECT_EQ((Pairs{{77, 32}, {78, 80}}), Walk(f.Collected()));
}

TEST(RefCollectingFilerTest, NextOwnedAndNextHardDropThePairsBeforeTheOneFound) {
    ScriptFiler inner;
    RefCollectingFiler f(&inner);
    Fill(f.Collected(), {{1, 64}, {2, 80}, {3, 32}, {4, 64}});
    EXPECT_EQ(1, RefCollectingHasOwned(&f));
    EXPECT_EQ(1, RefCollectingHasHard(&f));
    // Kinds 64 and 80 are skipped and dropped, and the match with kind 32 is removed as well,
    // leaving only id 4. The Has calls before it only look and take nothing away.
    EXPECT_EQ(3u, RefCollectingNextOwned(&f));
    EXPECT_EQ((Pairs{{4, 64}}), Walk(f.Collected()));
    EXPECT_EQ(0, RefCollectingHasOwned(&f));
    // A search without a match still uses up what it passes, so id 4 is dropped and the list ends
    // empty.
    EXPECT_EQ(kNullObjectId, RefCollectingNextOwned(&f));
    EXPECT_EQ(nullptr, f.Collected()->head);

    Fill(f.Collected(), {{5, 32}, {6, 48}, {7, 64}});
    // Hard means kind 48 or 80 here: id 5 with kind 32 is dropped, 6 is returned, and the next
    // search discards 7 and finds nothing.
    EXPECT_EQ(6u, RefCollectingNextHard(&f));
    EXPECT_EQ(kNullObjectId, RefCollectingNextHard(&f));
}

TEST(RefCollectingFilerTest, TakeListCombinesWithAnOwningListAndEmptiesAnother) {
    ScriptFiler inner;
    RefCollectingFiler f(&inner);
    Fill(f.Collected(), {{1, 64}});
    RefList owning;
    Fill(&owning, {{9, 48}});
    // The passed list's pairs go in front of the filer's own, and the passed list is left holding
    // what the filer had before, here id 1. Callers must not expect it to come back empty or
    // unchanged.
    ASSERT_EQ(kStatusOk, RefCollectingTakeList(&f, &owning));
    EXPECT_EQ((Pairs{{9, 48}, {1, 64}}), Walk(f.Collected()));
    EXPECT_EQ(1, f.Collected()->owning);
    EXPECT_EQ((Pairs{{1, 64}}), Walk(&owning));

    RefList pointing;
    Fill(&pointing, {{5, 80}});
    // Kind 80 makes this list non-owning, so its pair is discarded and the filer's list stays as
    // it was.
    ASSERT_EQ(kStatusOk, RefCollectingTakeList(&f, &pointing));
    EXPECT_EQ(nullptr, pointing.head);
    EXPECT_EQ((Pairs{{9, 48}, {1, 64}}), Walk(f.Collected()));

    Fill(&pointing, {{6, 80}});
    // Merging, unlike taking, does not depend on the flag: a non-owning list is also put in front
    // of the collected pairs.
    ASSERT_EQ(kStatusOk, RefCollectingMergeList(&f, &pointing));
    EXPECT_EQ((Pairs{{6, 80}, {9, 48}, {1, 64}}), Walk(f.Collected()));
}

// ---- The object filer's lists --------------------------------------------------------------------------

using RefListObjectFilerTest = writer_test_support::WriterWorld;

TEST_F(RefListObjectFilerTest, PassRefsHandsBothListsToTheOtherFiler) {
    ObjectReader w(database_, nullptr);
    ScriptFiler inner;
    RefCollectingFiler other(&inner);
    // Two different refusals: a null target filer, and then a valid one while this filer has not
    // yet been told to collect references.
    EXPECT_EQ(kStatusBadSeekMode, ObjectFilerPassRefs(&w, nullptr));
    EXPECT_EQ(kStatusNullArgument, ObjectFilerPassRefs(&w, &other));

    w.CollectReferences(1);
    w.SetCollectOnly(1);
    w.WriteSoftOwnerId(Id(0x30));  // owning first: the list is owning
    w.WriteHardPointerId(Id(0x31));
    RefList extra;
    Fill(&extra, {{Id(0x32), 48}});
    ASSERT_EQ(kStatusOk, ObjectFilerAddRefList(&w, &extra));
    // Adding leaves the source list filled and does not remove duplicates, so the second call puts
    // the same pair in again.
    ASSERT_EQ(kStatusOk, ObjectFilerAddRefList(&w, &extra));
    EXPECT_EQ((Pairs{{Id(0x32), 48}, {Id(0x32), 48}}), Walk(w.SecondList()));

    Fill(other.Collected(), {{Id(0x40), 64}});
    // The first list goes over first, giving 0x30, 0x31, 0x40. The second list then goes in front
    // of that result, which is why both 0x32 pairs lead. Passing them in the other order would
    // change the sequence.
    ASSERT_EQ(kStatusOk, ObjectFilerPassRefs(&w, &other));
    // Each owning list takes what the other filer holds after its own pairs.
    EXPECT_EQ((Pairs{{Id(0x32), 48}, {Id(0x32), 48}, {Id(0x30), 32}, {Id(0x31), 80}, {Id(0x40), 64}}),
              Walk(other.Collected()));
}

}  // namespace ref_list_test
}  // namespace drafter
