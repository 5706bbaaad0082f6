// The key queue of the input status block and the ring of navigation keys.
#include "devices/key_queue.h"

#include <gtest/gtest.h>

#include "devices/input_status_block.h"
#include "input/input_services.h"

namespace drafter {
namespace {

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
    EXPECT_EQ(0, Block().keyRead);
    EXPECT_EQ(0, Block().keyWrite);
    EXPECT_EQ(0, KeyQueueRead());
    // A code reads back zero-extended.
    DisplayQueueAddPair(0xFFFF, 0);
    EXPECT_EQ(0xFFFF, KeyQueueRead());
}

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

TEST_F(KeyQueueTest, WithoutABlockNothingHappens) {
    InputDeviceServicesSet(InputDeviceServices{});
    DisplayQueueAddPair('a', 1);
    EXPECT_EQ(0, KeyQueueRead());
    KeyQueueClear();
}

}  // namespace
}  // namespace drafter
