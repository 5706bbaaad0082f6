// The display queue: framed records from the editor to the window side.
//
// Screen output, echoed characters, the device configuration and the other messages of the engine to the
// window side are appended as framed records to the record area of the input status block; the window side
// reads and paints them when window messages are pumped. A writer fills the record at the current-record
// pointer (the type word, then the payload) and appends it:
//
//     std::uint8_t* r = DisplayQueueRecord;
//     if (DisplayQueueRoom() >= 2 + payloadSize) {     // never write past the area
//         DisplayQueuePut16(r, type);
//         ... payload at r + 2 ...
//         DisplayQueueRecord = DisplayQueueAppend(r, 2 + payloadSize, 0);
//     }
//
// A frame is a 16-bit length (of the frame: the length word, the type word and the payload, rounded up to
// an even count), the 16-bit type and the payload; the words are little-endian, written byte by byte. The
// window side reads the frames: their layout never changes.
#pragma once

#include <cstdint>

namespace drafter {

// ---- The input status block -------------------------------------------------------------------------------

// A key-queue entry: the key (a character, or 999 for a navigation key) and its value (the repeat count in
// the low 16 bits, the key flags in the high 16 bits).
struct KeyQueueEntry {
    std::int32_t value;
    std::uint16_t code;
};
// An input event record, written only by the window side's InputEventPost: code, x, y (stored bottom-up,
// see InputEventPost) and the key-state bits of the mouse message (4 Shift, 8 Control).
struct InputEventRecord {
    std::uint16_t code;
    std::int32_t x;
    std::int32_t y;
    std::uint16_t keyState;
};
// Slots of the two queues; both restart at 0 two slots before their end, so 297 and 98 are ever in use.
constexpr int kKeyQueueSlots = 299;
constexpr int kEventQueueSlots = 100;
// The event code that only wakes the editor's wait (command text was queued for it).
constexpr int kInputEventWake = 1030;

// The block through which the engine and the window side talk while a command runs. It lives in memory
// only (never written out), so it is a plain C++ record; the view field is pointer-sized. One block serves
// both hosts: InputStatusBlockCreate (devices/input_status_block.h) makes it at start-up.
struct InputStatusBlock {
    std::uint32_t flags;     // kStatus... bits (the flag table below)
    std::uint16_t fill;      // display queue: bytes used
    std::uint16_t capacity;  // display queue: capacity (kDisplayQueueCapacity at creation)
    std::uint16_t lastType;  // type of the record appended last (kDisplayQueueResetType after a reset; 0 while
                             // the window side reads the queue)
    std::uint8_t* area;      // the record area (kDisplayQueueAreaBytes at creation)
    // The wait word (the pending word): 0 the editor is not waiting, 1 it waits inside the window pump,
    // 2 or more posting is refused (the fatal-error report sets 4 while it is shown). Cleared by a hand-over
    // and by a posted key.
    std::uint16_t waitWord = 0;
    // The input state word: 2 busy between input reads (at creation), 1 reading input (the event reader),
    // 3 synchronised with the window side (DisplayQueueSync).
    std::uint16_t engineState = 2;
    std::int16_t keyRead = 0;
    std::int16_t keyWrite = 0;
    KeyQueueEntry keys[kKeyQueueSlots] = {};
    std::int16_t eventRead = 0;
    std::int16_t eventWrite = 0;
    InputEventRecord events[kEventQueueSlots] = {};
    // The drawing view the window side reads input from (null: none) and its largest pixel row, from which
    // posted y values are flipped.
    void* view = nullptr;
    std::int32_t viewMaxRow = 0;
    // The console pager's word, the window side's value and word (2 at creation), the dialog context handed
    // to the dialog definitions' loader, and the display queue's bytes the window side has taken.
    std::uint16_t pagerWord = 0;
    std::int32_t windowValue = 0;
    std::int32_t dialogContext = 0;
    std::uint16_t windowWord = 0;
    std::uint16_t taken = 0;
};
// The flag table. 1: break requested by a typed Ctrl+C or Escape (or the event reader); 2: break requested by
// the console pager's cancel key (each setter clears the other; either is a break request); 4: the engine
// is shutting down (only records of type 2 are accepted); 8: the drawing view was resized, the window
// side's break (eight rounds); 0x10: the frame walks its windows; 0x40: the display driver has a
// window-side part.
constexpr std::uint32_t kStatusBreakKey = 0x01;
constexpr std::uint32_t kStatusBreakPager = 0x02;
constexpr std::uint32_t kStatusBreakBits = kStatusBreakKey | kStatusBreakPager;
constexpr std::uint32_t kStatusOnlyType2 = 0x04;
constexpr std::uint32_t kStatusResized = 0x08;
constexpr std::uint32_t kStatusBit4 = 0x10;
constexpr std::uint32_t kStatusDriverWindowPart = 0x40;
constexpr std::uint32_t kStatusNotices = kStatusDriverWindowPart;
// The display queue's capacity at creation and the bytes of its record area.
constexpr std::uint16_t kDisplayQueueCapacity = 2500;
constexpr int kDisplayQueueAreaBytes = 2510;
// The input state word and the window side's word at creation.
constexpr std::uint16_t kInputStateCreated = 2;
constexpr std::uint16_t kWindowWordCreated = 2;
// ---- Constants --------------------------------------------------------------------------------------------

// The last type after a reset.
constexpr std::uint16_t kDisplayQueueResetType = 48;
// The type accepted while kStatusOnlyType2 is set.
constexpr std::uint16_t kDisplayQueueType2 = 2;
// The queue is flushed once no more than this many bytes of the area are free.
constexpr int kDisplayQueueFlushFree = 500;
// Bytes of the length word before each record.
constexpr int kDisplayQueueLengthSize = 2;

// ---- The writer -------------------------------------------------------------------------------------------

// Where the next record's type word goes (just behind the place of its length word); null without a block.
extern std::uint8_t* DisplayQueueRecord;

// Appends the record at record (its type word and payload, size bytes in all): writes the frame length
// before it, sets the last type, grows the fill and answers the pointer for the next record. Without a block
// nothing happens (record is answered); with kStatusOnlyType2 set a record of another type is dropped
// (record is answered, the fill unchanged). The queue is flushed (MessagePumpNow, then the pointer
// recomputed) when flushMode is 1 or no more than kDisplayQueueFlushFree bytes remain free. A record that is
// not at the current-record pointer, or whose frame does not fit the free room, is refused: null, nothing
// changed.
std::uint8_t* DisplayQueueAppend(std::uint8_t* record, int size, int flushMode);
// Recomputes the current-record pointer from the fill; the last type becomes kDisplayQueueResetType.
void DisplayQueueReset();
// The bytes a record (type word and payload) may take at the current-record pointer now; 0 without a block.
int DisplayQueueRoom();
// A 16-bit little-endian word at p, byte by byte.
void DisplayQueuePut16(std::uint8_t* p, std::uint16_t value);
std::uint16_t DisplayQueueGet16(const std::uint8_t* p);

}  // namespace drafter
