// The input status block of console mode (input_status_block.h).
#include "devices/input_status_block.h"

namespace drafter {

InputStatusBlock* ConsoleStatusBlock() {
    static std::uint8_t area[kConsoleQueueCapacity];
    static InputStatusBlock block{0, 0, kConsoleQueueCapacity, kDisplayQueueResetType, area};
    return &block;
}

void ConsoleMessagePump() {
    ConsoleStatusBlock()->fill = 0;
}

}  // namespace drafter
