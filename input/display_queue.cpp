// The display queue writer (display_queue.h).
#include "input/display_queue.h"

#include "input/input_services.h"

namespace drafter {

std::uint8_t* DisplayQueueRecord = nullptr;

namespace {

// The current-record pointer from the block's fill.
std::uint8_t* RecordPointer(const InputStatusBlock* block) {
    return block->area + block->fill + kDisplayQueueLengthSize;
}

}  // namespace

void DisplayQueuePut16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t DisplayQueueGet16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

int DisplayQueueRoom() {
    const InputStatusBlock* block = InputStatusBlockGet();
    if (!block || !block->area) return 0;
    const int room = block->capacity - block->fill - kDisplayQueueLengthSize;
    return room > 0 ? room & ~1 : 0;  // a frame is even: an odd room cannot be used whole
}

std::uint8_t* DisplayQueueAppend(std::uint8_t* record, int size, int flushMode) {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block || !block->area) return record;
    // Only a record at the current-record pointer whose frame fits the free room is taken.
    const int frame = (size + kDisplayQueueLengthSize + 1) & ~1;
    if (record != RecordPointer(block) || size < 2 || frame > block->capacity - block->fill) return nullptr;
    const std::uint16_t type = DisplayQueueGet16(record);
    if ((block->flags & kStatusOnlyType2) && type != kDisplayQueueType2) return record;
    DisplayQueuePut16(record - kDisplayQueueLengthSize, static_cast<std::uint16_t>(frame));
    block->lastType = type;
    block->fill = static_cast<std::uint16_t>(block->fill + frame);
    DisplayQueueRecord = RecordPointer(block);
    if (flushMode == 1 || block->capacity - block->fill <= kDisplayQueueFlushFree) {
        MessagePumpNow();
        DisplayQueueRecord = RecordPointer(block);  // the window side may have emptied the queue
    }
    return DisplayQueueRecord;
}

void DisplayQueueReset() {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block || !block->area) {
        DisplayQueueRecord = nullptr;
        return;
    }
    DisplayQueueRecord = RecordPointer(block);
    block->lastType = kDisplayQueueResetType;
}

}  // namespace drafter
