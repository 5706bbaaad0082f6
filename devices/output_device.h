// Binding the display driver: the output device's operations, its drawing area and its text screen, the
// display operation table filled by the driver's capability word, and what the window side is told and asked.
//
//     DisplayDriverOps ops{};              // the driver's operations, capability word and description bytes
//     ops.vector = &MyVector; ...
//     if (OutputDeviceBind(&ops) == 0) ... // the display could not be opened
//     OutputDeviceBind(nullptr);           // the driver that draws nothing (console mode)
//
// The display operation table is the window side's hooks (display/window_hooks.h): a display driver module
// with a window side offers routines for its 27 slots (DisplayWindowPartGet().slots); the binding installs
// each slot whose capability rule holds and puts every other back to its default. A driver without such a
// window side leaves the hooks as they are. The screen and plot drivers implement the same operation table;
// nothing above depends on which one is bound.
#pragma once

#include <cstdint>

#include "input/input_services.h"

namespace drafter {

// ---- Capabilities ---------------------------------------------------------------------------------------

// Bits of the display device's capability word.
constexpr std::uint32_t kDisplayCapHookRecord = 0x01;   // the hook record's fifth entry
constexpr std::uint32_t kDisplayCapSessionA = 0x04;     // with 0x08: the session loop's hook
constexpr std::uint32_t kDisplayCapSessionB = 0x08;
constexpr std::uint32_t kDisplayCapOutputState = 0x10;  // slots 1 to 5, the display's bound flag
constexpr std::uint32_t kDisplayCapChoice = 0x40;       // which replacement slot 10 takes
constexpr std::uint32_t kDisplayCapCallback = 0x100;    // a callback on the engine's list
constexpr std::uint32_t kDisplayCapQuery = 0x200;       // slot 24 without asking record 75
constexpr std::uint32_t kDisplayCapViews = 0x400;       // slots 21, 23, 24; record 75 is asked
constexpr std::uint32_t kDisplayCapFrontEnd = 0x800;    // slots 12 to 15
constexpr std::uint32_t kDisplayCapWindows = 0x1000;    // the views are windows: slots 6 to 11, 16, 17, 19
constexpr std::uint32_t kDisplayCapFlag = 0x8000;       // the display flag of the binding
constexpr std::uint32_t kDisplayCapCount = 0x10000;     // slots 18, 20; record 67 asks the count
constexpr std::uint32_t kDisplayCapReplace = 0x40000;   // slots 10, 11, 13, 14 replaced
// The description's flags word: both bits ask for slot 27.
constexpr std::uint32_t kDisplayDescriptionHookBits = 0x20 | 0x40;

// ---- Records to the window side ---------------------------------------------------------------------------

// Record 59, the display configuration: type, 16-bit length n, the setting byte, the configuration bytes;
// appended with length n + 6 for n from 1 to 493.
constexpr std::uint16_t kRecordDisplayConfig = 59;
constexpr int kDisplayConfigMax = 493;
// Record 67, the count query: type and the current count; the window side answers in the second word.
constexpr std::uint16_t kRecordCountQuery = 67;
constexpr int kDisplayCountDefault = 16;
constexpr int kDisplayCountMax = 48;
// Record 75, the device query (116 bytes): the answer's 32-bit value at 14 and 16-bit value at 30.
constexpr std::uint16_t kRecordDeviceQuery = 75;
constexpr int kDeviceQueryLength = 116;
constexpr int kDeviceQueryValueAt = 14;
constexpr int kDeviceQueryWordAt = 30;

// ---- The slots ------------------------------------------------------------------------------------------

constexpr int kDisplaySlots = 27;
// 1 when slot (1 to 27) is installed for the capability word, the description's flags word and record 75's
// answer (its 16-bit word).
int DisplaySlotInstalled(int slot, std::uint32_t capability, std::uint32_t descriptionFlags, int answer75);

// What the last binding set.
struct DisplayBindState {
    int bound = 0;             // the display is bound (0 after a failed opening)
    int windowViews = 0;       // 1: the views are windows of the window side
    int vectorColourMode = 0;  // 1 with kDisplayCapWindows
    int displayChoices[2] = {};  // bit 2 and bit 1 of the display flags
    int displayMode = 0;         // 3 for a display kind of 2
    int displayLevel = 0;
    int displayFlag = 0;         // kDisplayCapFlag
    int windowCount = kDisplayCountDefault;
    std::int32_t queryValue = 0;  // record 75's answer
    std::int16_t queryWord = 0;
    int hookRecordFifth = 0;   // the hook record's fifth entry set
    int sessionLoopHook = 0;   // the session loop's hook set
    int callbackHook = 0;      // the callback on the engine's list set
    int outputStateBound = 0;  // the display's bound flag (kDisplayCapOutputState)
    std::uint32_t slotsFilled = 0;  // bit n - 1: slot n holds the driver's routine
};
const DisplayBindState& DisplayBindStateGet();

// Binds the driver (copied; null: the driver that draws nothing, on a 1024 x 768 area of aspect 1.0) and
// allocates the text-screen buffer with the driver's line count and width when it has a text screen; sends
// record 59, asks records 67 and 75 as the capability word says and fills the slots → 1, or 0 when the
// display's opener refuses (nothing bound).
int OutputDeviceBind(const DisplayDriverOps* driver);

}  // namespace drafter
