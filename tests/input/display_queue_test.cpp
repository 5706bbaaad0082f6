// The display queue writer: frame lengths, the type-2 filter, the flush boundary, the reset, and the
// refusal of a record that does not fit or is not at the current-record pointer.
#include "input/display_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/input_services.h"

namespace drafter {
namespace display_queue_test {

std::vector<std::uint8_t> g_area;
InputStatusBlock g_block;
int g_pumps = 0;
bool g_pumpEmpties = false;

InputStatusBlock* Block() {
    return &g_block;
}
void Pump() {
    ++g_pumps;
    if (g_pumpEmpties) g_block.fill = 0;
}

class DisplayQueueTest : public testing::Test {
protected:
    void SetUp() override {
        g_area.assign(1024, 0xEE);
        g_block = InputStatusBlock{0, 0, 1024, 0, g_area.data()};
        g_pumps = 0;
        g_pumpEmpties = false;
        InputDeviceServices devices{};
        devices.statusBlock = &Block;
        devices.messagePumpNow = &Pump;
        InputDeviceServicesSet(devices);
        DisplayQueueReset();
    }
    void TearDown() override {
        InputDeviceServicesSet({});
        DisplayQueueReset();
    }
    // A record of type and size bytes (type word and payload) at the current pointer, appended.
    static std::uint8_t* Append(std::uint16_t type, int size, int flushMode = 0) {
        std::uint8_t* r = DisplayQueueRecord;
        DisplayQueuePut16(r, type);
        for (int i = 2; i < size; ++i) r[i] = static_cast<std::uint8_t>(i);
        return DisplayQueueAppend(r, size, flushMode);
    }
};

TEST_F(DisplayQueueTest, FramesAreSizePlusTwoRoundedUpToEven) {
    EXPECT_EQ(kDisplayQueueResetType, g_block.lastType);
    struct Case {
        int size;
        int frame;
    };
    const Case cases[] = {{2, 4}, {5, 8}, {6, 8}, {7, 10}, {100, 102}};
    int fill = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::uint8_t* const at = DisplayQueueRecord;
        std::uint8_t* const next = Append(static_cast<std::uint16_t>(40 + c.size), c.size);
        EXPECT_EQ(c.frame, DisplayQueueGet16(at - 2));  // little-endian length before the type word
        EXPECT_EQ(at[-2], c.frame & 0xFF);
        EXPECT_EQ(40 + c.size, DisplayQueueGet16(at));
        fill += c.frame;
        EXPECT_EQ(fill, g_block.fill);
        EXPECT_EQ(40 + c.size, g_block.lastType);
        EXPECT_EQ(at + c.frame, next);
        EXPECT_EQ(next, DisplayQueueRecord);
    }
    EXPECT_EQ(0, g_pumps);
    DisplayQueueReset();
    EXPECT_EQ(kDisplayQueueResetType, g_block.lastType);
    EXPECT_EQ(g_area.data() + fill + 2, DisplayQueueRecord);
}

TEST_F(DisplayQueueTest, OnlyType2WhileTheFlagIsSet) {
    g_block.flags = kStatusOnlyType2;
    std::uint8_t* const at = DisplayQueueRecord;
    EXPECT_EQ(at, Append(49, 6));
    EXPECT_EQ(0, g_block.fill);
    EXPECT_EQ(kDisplayQueueResetType, g_block.lastType);
    EXPECT_EQ(at + 8, Append(2, 6));
    EXPECT_EQ(8, g_block.fill);
}

TEST_F(DisplayQueueTest, FlushesAtFiveHundredFreeBytesOrWhenAsked) {
    struct Case {
        const char* name;
        int freeAfter;
        int flushMode;
        int pumps;
    };
    const Case cases[] = {
        {"501 free", 501, 0, 0}, {"500 free", 500, 0, 1}, {"asked", 900, 1, 1}, {"mode 2 is no flush", 900, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // One record of a 524-byte frame in an area that leaves freeAfter bytes after it.
        g_block.capacity = static_cast<std::uint16_t>(524 + c.freeAfter);
        Append(7, 522, c.flushMode);
        EXPECT_EQ(c.freeAfter, g_block.capacity - g_block.fill);
        EXPECT_EQ(c.pumps, g_pumps);
    }
    // A pump that empties the queue moves the pointer back to the start.
    SetUp();
    g_pumpEmpties = true;
    EXPECT_EQ(g_area.data() + 2, Append(7, 600));
    EXPECT_EQ(0, g_block.fill);
}

TEST_F(DisplayQueueTest, RecordsThatDoNotFitAreRefused) {
    g_block.capacity = 16;
    EXPECT_EQ(14, DisplayQueueRoom());
    std::uint8_t* const at = DisplayQueueRecord;
    EXPECT_EQ(nullptr, DisplayQueueAppend(at, 15, 0));  // a frame of 18 bytes
    EXPECT_EQ(0, g_block.fill);
    EXPECT_EQ(0xEE, at[-2]);  // nothing written
    EXPECT_EQ(nullptr, DisplayQueueAppend(at + 2, 4, 0));  // not at the current-record pointer
    EXPECT_EQ(nullptr, DisplayQueueAppend(at, 1, 0));      // no room for a type word
    EXPECT_EQ(at + 16, Append(3, 14));                     // exactly full
    EXPECT_EQ(16, g_block.fill);
    EXPECT_EQ(0, DisplayQueueRoom());
}

TEST_F(DisplayQueueTest, WithoutABlockNothingHappens) {
    InputDeviceServicesSet({});
    std::uint8_t record[8] = {2, 0};
    EXPECT_EQ(record, DisplayQueueAppend(record, 6, 1));
    EXPECT_EQ(0, DisplayQueueRoom());
    DisplayQueueReset();
    EXPECT_EQ(nullptr, DisplayQueueRecord);
}

}  // namespace display_queue_test
}  // namespace drafter
