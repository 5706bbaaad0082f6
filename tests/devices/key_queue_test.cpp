// The key queue of the input status block and the ring of navigation keys.
#include "devices/key_queue.h"

#include <gtest/gtest.h>

#include "devices/input_status_block.h"
#include "input/input_services.h"

namespace drafter {
namespace {

// Checks the path a key takes to its reader: it waits in the status block's queue or as a pending
// key, or is fetched, and DisplayQueueSync picks the source that answers. A separate ring
// remembers navigation keys for ExtendedKeyMap. The block, the ring and the services are
// process-wide, and the queue is reached through the services. The fixture therefore installs the
// console block before clearing, and clears again before the old services go back.
class KeyQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = InputDeviceServicesGet();
        InputDeviceServices devices{};
        devices.statusBlock = &ConsoleStatusBlock;
        InputDeviceServicesSet(devices);
        KeyQueueClear();
        KeyHistoryClear();
    }
    void TearDown() override {
        KeyQueueClear();
        KeyHistoryClear();
        InputDeviceServicesSet(old_);
    }
    static InputStatusBlock& Block() { return *ConsoleStatusBlock(); }
    InputDeviceServices old_{};
};

TEST_F(KeyQueueTest, KeysComeOutInOrderAndTheLastReadRestartsTheQueue) {
    Block().waitWord = 1;
    DisplayQueueAddPair('a', 1);
    EXPECT_EQ(0, Block().waitWord);  // a key ends the wait
    DisplayQueueAddPair(999, 0x40010002);
    EXPECT_EQ(2, Block().keyWrite);
    EXPECT_EQ(0x40010002, Block().keys[1].value);
    EXPECT_EQ('a', KeyQueueRead());
    EXPECT_EQ(1, Block().keyRead);
    EXPECT_EQ(999, KeyQueueRead());
    // Reading the last key sets both indexes back to 0, so the queue moves toward its end only
    // while keys stay unread.
    EXPECT_EQ(0, Block().keyRead);
    EXPECT_EQ(0, Block().keyWrite);
    EXPECT_EQ(0, KeyQueueRead());
    // A code reads back zero-extended.
    DisplayQueueAddPair(0xFFFF, 0);
    EXPECT_EQ(0xFFFF, KeyQueueRead());
}

// The queue does not wrap around. With 297 unread keys the next post starts over at slot 0, so the
// read index is 0, the write index 1, and Z the sole key left.
TEST_F(KeyQueueTest, PostingAtSlot297RestartsAndDropsUnreadKeys) {
    for (int i = 0; i < kKeyQueueRestart; ++i) DisplayQueueAddPair('0' + i % 10, 0);
    EXPECT_EQ(kKeyQueueRestart, Block().keyWrite);
    DisplayQueueAddPair('Z', 7);
    EXPECT_EQ(0, Block().keyRead);
    EXPECT_EQ(1, Block().keyWrite);
    EXPECT_EQ('Z', Block().keys[0].code);
    EXPECT_EQ('Z', KeyQueueRead());
    EXPECT_EQ(0, KeyQueueRead());
}

// After ten pushes the write index is back beside the read index, which looks the same as an empty
// ring; the return value 1 reports the wrap. The next keys, 37 and 38, are then read normally.
TEST_F(KeyQueueTest, TheRingKeepsTenAndWrapsReportingIt) {
    EXPECT_EQ(-1, KeyHistoryPop());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(0, KeyHistoryPush(33 + i));
    EXPECT_EQ(1, KeyHistoryPush(0x10078));  // the tenth wraps the write index; the key is cut to 16 bits
    // The write index met the read index: the ring reads as empty (a full ring of ten loses its keys).
    EXPECT_EQ(-1, KeyHistoryPop());
    KeyHistoryPush(37);
    KeyHistoryPush(38);
    EXPECT_EQ(37, KeyHistoryPop());
    EXPECT_EQ(38, KeyHistoryPop());
    EXPECT_EQ(-1, KeyHistoryPop());
}

// ---- DisplayQueueSync --------------------------------------------------------------------------------------

int g_fetchAnswer = 0;
int g_fetches = 0;
int FetchStandIn() {
    ++g_fetches;
    return g_fetchAnswer;
}
int g_idleCalls = 0;
void IdleStandIn() {
    ++g_idleCalls;
}

// A pending key wins over the fetch, and the key queue answers only when the fetch returns 0.
// Under a break flag a pending key other than 3 is dropped and the fetch is asked instead. Taking
// key 3 clears the break but leaves kStatusResized alone.
TEST_F(KeyQueueTest, SyncTakesThePendingKeyOrFetchesAndTheBreakKeyClearsTheBreak) {
    struct Case {
        const char* what;
        int pending;
        std::uint32_t flags;
        int fetched;  // the fetch's answer
        int queued;   // a key-queue entry (0: none)
        int key;
        int fetches;
        std::uint32_t flagsAfter;
    };
    const Case cases[] = {
        {"a pending key goes first", 'p', 0, 'f', 0, 'p', 0, 0},
        {"none pending: the fetch", 0, 0, 'f', 0, 'f', 1, 0},
        {"the fetch has none: the key queue", 0, 0, 0, 'q', 'q', 1, 0},
        {"Ctrl+C pending under a break: taken without a fetch, the break cleared", 3, kStatusBreakKey, 'f', 0, 3, 0,
         0},
        {"another key pending under a break: the fetch replaces it", 'p', kStatusBreakPager, 'f', 0, 'f', 1,
         kStatusBreakPager},
        {"a fetched break key clears the break", 0, kStatusBreakKey | kStatusResized, 3, 0, 3, 1, kStatusResized},
        {"the end of the input", 0, 0, kInputKeyEnd, 0, kInputKeyEnd, 1, 0},
    };
    const DisplayQueueKeyFetch saved = DisplayQueueKeyFetchSet(&FetchStandIn);
    for (const Case& c : cases) {
        DisplayQueuePendingKey() = c.pending;
        Block().flags = c.flags;
        Block().engineState = kInputStateBusy;
        KeyQueueClear();
        if (c.queued) DisplayQueueAddPair(c.queued, 1);
        g_fetchAnswer = c.fetched;
        g_fetches = 0;
        EXPECT_EQ(c.key, DisplayQueueSync()) << c.what;
        EXPECT_EQ(c.fetches, g_fetches) << c.what;
        EXPECT_EQ(c.flagsAfter, Block().flags) << c.what;
        EXPECT_EQ(0, DisplayQueuePendingKey()) << c.what;
        EXPECT_EQ(kInputStateSynchronised, Block().engineState) << c.what;
    }
    // The idle hook runs while its counter is not negative; the counter climbs by 2 a key.
    DisplayQueueSyncState& state = DisplayQueueSyncStateGet();
    const DisplayQueueSyncState kept = state;
    state.idleHook = &IdleStandIn;
    // The counter is raised before it is tested: from -3 the three keys give -1, 1 and 3, so the
    // hook runs twice. Testing first would see -3, -1 and 1 and run it once.
    state.idleCounter = -3;
    g_idleCalls = 0;
    g_fetchAnswer = 'x';
    for (int i = 0; i < 3; ++i) DisplayQueueSync();
    EXPECT_EQ(2, g_idleCalls);  // -1, then 1 and 3
    state = kept;
    // Another input state is left as it is; without a fetch the input has ended.
    Block().engineState = 1;
    DisplayQueueKeyFetchSet(nullptr);
    EXPECT_EQ(kInputKeyEnd, DisplayQueueSync());
    EXPECT_EQ(1, Block().engineState);
    DisplayQueueKeyFetchSet(saved);
    Block().flags = 0;
}

TEST_F(KeyQueueTest, TheInputStateAndTheHandOver) {
    struct Case {
        int before, state, after;
    };
    // Asking for state 1 while the block is in state 0 gives 3; in the other rows the block takes
    // the state asked for.
    const Case cases[] = {{0, 1, 3}, {2, 1, 1}, {3, 2, 2}, {1, 0, 0}};
    for (const Case& c : cases) {
        Block().engineState = static_cast<std::uint16_t>(c.before);
        InputStateSet(c.state);
        EXPECT_EQ(c.after, Block().engineState) << c.before << " " << c.state;
    }
    static int pumps = 0;
    InputDeviceServices devices = InputDeviceServicesGet();
    devices.messagePumpNow = [] { ++pumps; };
    InputDeviceServicesSet(devices);
    // Fill equal to taken means that nothing is waiting, so no pump runs. With taken back at 0,
    // six bytes are waiting and the hand-over pumps once.
    Block().fill = 6;
    Block().taken = 6;
    DisplayQueueHandOver();
    EXPECT_EQ(0, pumps);
    Block().taken = 0;
    EXPECT_EQ(0, DisplayQueueHandOverResult());
    EXPECT_EQ(1, pumps);
    Block().fill = 0;
}

// ---- ExtendedKeyMap ----------------------------------------------------------------------------------------

TEST_F(KeyQueueTest, NavigationKeysMapFromTheRing) {
    struct Case {
        int virtualKey;
        int key;
    };
    const Case cases[] = {{0x21, 7},  {0x22, 8},  {0x23, 9},  {0x24, 1},  {0x25, 5},  {0x26, 3},
                          {0x27, 6},  {0x28, 4},  {0x2D, 2},  {0x71, -1}, {0x73, 13}, {0x74, 16},
                          {0x75, 14}, {0x76, 12}, {0x77, 11}, {0x78, 10}, {0x70, 0},  {0x2E, 0}};
    for (const Case& c : cases) {
        KeyHistoryPush(c.virtualKey);
        // A result of 0 needs the kind to be understood: ring key 0x70 gives 0 with kind 1, while
        // the code 'a' below gives 0 with kind 2.
        EXPECT_EQ(c.key, ExtendedKeyMap(kKeyNavigationCode)) << c.virtualKey;
        EXPECT_EQ(1, ExtendedKeyKind()) << c.virtualKey;
    }
    EXPECT_EQ(17, ExtendedKeyMap(kKeyNavigationCode)) << "the ring is empty";
    KeyHistoryPush(0x24);
    EXPECT_EQ(0, ExtendedKeyMap('a'));
    EXPECT_EQ(2, ExtendedKeyKind());
    EXPECT_EQ(1, ExtendedKeyMap(kKeyNavigationCode)) << "another code leaves the ring alone";
}

// ---- The block -----------------------------------------------------------------------------------------------

TEST_F(KeyQueueTest, TheBlockIsMadeReadyAndAnEchoRecordTakesSixBytes) {
    Block().flags = kStatusBreakKey | kStatusResized;
    DisplayQueueAddPair('k', 1);
    EXPECT_EQ(0, InputStatusBlockCreate());
    EXPECT_EQ(0u, Block().flags);
    EXPECT_EQ(0, Block().keyWrite);
    EXPECT_EQ(kDisplayQueueCapacity, Block().capacity);
    EXPECT_EQ(2500, Block().capacity);
    EXPECT_EQ(2, Block().engineState);
    EXPECT_EQ(2, Block().windowWord);
    EXPECT_EQ(0, Block().fill);
    ASSERT_EQ(Block().area + 2, DisplayQueueRecord);
    std::uint8_t* r = DisplayQueueRecord;
    DisplayQueuePut16(r, 49);
    DisplayQueuePut16(r + 2, 'A');
    // The area starts with a 2-byte length word, so the record begins at area + 2. Four bytes of
    // data and that word make 6, which is both the fill and the stored length; the returned r + 6
    // leaves room for the next length word.
    EXPECT_EQ(r + 6, DisplayQueueAppend(r, 4, 0));
    EXPECT_EQ(6, Block().fill);
    EXPECT_EQ(6, DisplayQueueGet16(Block().area));
    ConsoleMessagePump();
    EXPECT_EQ(0, Block().fill);
}

// With no status block to reach, each call must return without touching one, and a read gives 0 as
// for an empty queue.
TEST_F(KeyQueueTest, WithoutABlockNothingHappens) {
    InputDeviceServicesSet(InputDeviceServices{});
    DisplayQueueAddPair('a', 1);
    EXPECT_EQ(0, KeyQueueRead());
    KeyQueueClear();
    InputStateSet(1);
    DisplayQueueHandOver();
}

}  // namespace
}  // namespace drafter
