// The console's input status block: records are appended to its area and the console pump empties it.
#include "devices/input_status_block.h"

#include <gtest/gtest.h>

#include "input/input_services.h"

namespace drafter {
namespace {

TEST(ConsoleStatusBlockTest, AppendsAndThePumpEmpties) {
    InputDeviceServices devices{};
    devices.statusBlock = &ConsoleStatusBlock;
    devices.messagePumpNow = &ConsoleMessagePump;
    InputDeviceServicesSet(devices);
    ConsoleMessagePump();
    DisplayQueueReset();
    EXPECT_EQ(kConsoleQueueCapacity - 2, DisplayQueueRoom());
    std::uint8_t* r = DisplayQueueRecord;
    DisplayQueuePut16(r, 5);
    EXPECT_EQ(r + 4, DisplayQueueAppend(r, 2, 0));
    EXPECT_EQ(4, ConsoleStatusBlock()->fill);
    // A flush: the console has no window side, so the queue is emptied and the pointer starts again.
    r = DisplayQueueRecord;
    DisplayQueuePut16(r, 5);
    EXPECT_EQ(r - 4, DisplayQueueAppend(r, 2, 1));
    EXPECT_EQ(0, ConsoleStatusBlock()->fill);
    InputDeviceServicesSet({});
}

}  // namespace
}  // namespace drafter
