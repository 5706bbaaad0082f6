// Binding the display driver (output_device.h).
#include "devices/output_device.h"

#include <cstring>

#include "devices/driver_bind.h"
#include "display/screen_output.h"
#include "display/window_hooks.h"
#include "input/display_queue.h"

namespace drafter {

namespace {

DisplayBindState g_bind;

// The rule by which a slot is installed.
enum class SlotRule {
    kAlways,
    kNever,
    kOutputState,        // 0x10
    kWindows,            // 0x1000
    kFrontEnd,           // 0x800
    kCount,              // 0x10000
    kViewsNoWindows,     // 0x400 without 0x1000
    kViews,              // 0x400
    kViewsAsked,         // 0x400, and 0x200 or a non-zero answer of record 75
    kDescriptionHook,    // the description's flags word has 0x20 and 0x40
};

// A slot's hook of the window side: copied from the offered set, or put back to its default.
using SlotCopy = void (*)(WindowHooks& to, const WindowHooks* from);
#define DRAFTER_SLOT(number, rule, member)                                                   \
    {number, SlotRule::rule, [](WindowHooks& to, const WindowHooks* from) {                  \
         to.member = from ? from->member : WindowHooks{}.member;                             \
     }}
struct SlotRow {
    int slot;
    SlotRule rule;
    SlotCopy copy;
};

// The display operation table: each slot, the capability it needs, and the hook it is. To add a slot: give it
// a row here (rows in slot order) and, when its routine can be replaced, a row in kReplacements.
const SlotRow kSlots[kDisplaySlots] = {
    DRAFTER_SLOT(1, kOutputState, refreshSteps[0]),
    DRAFTER_SLOT(2, kOutputState, refreshSteps[1]),
    DRAFTER_SLOT(3, kOutputState, refreshSteps[2]),
    DRAFTER_SLOT(4, kOutputState, character),
    DRAFTER_SLOT(5, kOutputState, text),
    DRAFTER_SLOT(6, kWindows, place),
    DRAFTER_SLOT(7, kWindows, select),
    DRAFTER_SLOT(8, kWindows, viewNotify),
    DRAFTER_SLOT(9, kWindows, query),
    DRAFTER_SLOT(10, kWindows, listVector),
    DRAFTER_SLOT(11, kWindows, line),
    DRAFTER_SLOT(12, kFrontEnd, pair),
    DRAFTER_SLOT(13, kFrontEnd, flaggedVector),
    DRAFTER_SLOT(14, kFrontEnd, popNotice),
    DRAFTER_SLOT(15, kFrontEnd, windowPair),
    DRAFTER_SLOT(16, kWindows, refresh),
    DRAFTER_SLOT(17, kWindows, regenBracket),
    DRAFTER_SLOT(18, kCount, window),
    DRAFTER_SLOT(19, kWindows, paint),
    DRAFTER_SLOT(20, kCount, placement),
    DRAFTER_SLOT(21, kViewsNoWindows, nine),
    DRAFTER_SLOT(22, kAlways, windowValue),
    DRAFTER_SLOT(23, kViews, repaintQuery),
    DRAFTER_SLOT(24, kViewsAsked, screenReset),
    DRAFTER_SLOT(25, kNever, screenState),
    DRAFTER_SLOT(26, kAlways, pullDownHitTest),
    DRAFTER_SLOT(27, kDescriptionHook, viewport),
};
#undef DRAFTER_SLOT

bool RuleHolds(SlotRule rule, std::uint32_t cap, std::uint32_t descriptionFlags, int answer75) {
    switch (rule) {
        case SlotRule::kAlways: return true;
        case SlotRule::kNever: return false;
        case SlotRule::kOutputState: return (cap & kDisplayCapOutputState) != 0;
        case SlotRule::kWindows: return (cap & kDisplayCapWindows) != 0;
        case SlotRule::kFrontEnd: return (cap & kDisplayCapFrontEnd) != 0;
        case SlotRule::kCount: return (cap & kDisplayCapCount) != 0;
        case SlotRule::kViewsNoWindows: return (cap & kDisplayCapViews) && !(cap & kDisplayCapWindows);
        case SlotRule::kViews: return (cap & kDisplayCapViews) != 0;
        case SlotRule::kViewsAsked: return (cap & kDisplayCapViews) && ((cap & kDisplayCapQuery) || answer75 != 0);
        case SlotRule::kDescriptionHook:
            return (descriptionFlags & kDisplayDescriptionHookBits) == kDisplayDescriptionHookBits;
    }
    return false;
}

// The window side's routines offered for the slots: [0] the plain ones, [1] those that replace slots 10,
// 11, 13 and 14 with capability 0x40000, [2] slot 10's replacement when capability 0x40 is set too.
const WindowHooks* Offered(int set) {
    const WindowHooks* slots = DisplayWindowPartGet().slots;
    return slots ? slots + set : nullptr;
}

// Appends a record of length bytes built by build at the next record's place; with handOver the window side
// takes the queue at once (and may answer into the record) → the record's bytes as they are afterwards, or
// null when there is no block or no room.
template <typename Build>
const std::uint8_t* RecordSend(int length, int handOver, Build build) {
    std::uint8_t* record = DisplayQueueRecord;
    if (!record || DisplayQueueRoom() < length) return nullptr;
    std::memset(record, 0, static_cast<std::size_t>(length));
    build(record);
    if (!DisplayQueueAppend(record, length, handOver)) return nullptr;
    return record;
}

void SendConfiguration(const DisplayDriverOps& d) {
    const int n = d.configLength;
    if (n < 1 || n > kDisplayConfigMax || !d.config) return;
    (void)RecordSend(n + 6, 0, [&](std::uint8_t* r) {
        DisplayQueuePut16(r, kRecordDisplayConfig);
        DisplayQueuePut16(r + 2, static_cast<std::uint16_t>(n));
        r[4] = d.displaySetting;
        std::memcpy(r + 5, d.config, static_cast<std::size_t>(n));
    });
}

int AskCount(std::uint32_t cap) {
    if (!(cap & kDisplayCapCount)) return kDisplayCountDefault;
    const int current = g_bind.windowCount;
    const std::uint8_t* r = RecordSend(4, 1, [&](std::uint8_t* record) {
        DisplayQueuePut16(record, kRecordCountQuery);
        DisplayQueuePut16(record + 2, static_cast<std::uint16_t>(current));
    });
    const int answer = r ? static_cast<std::int16_t>(DisplayQueueGet16(r + 2)) : current;
    return answer > kDisplayCountMax ? kDisplayCountMax : answer;
}

void AskDevice() {
    const std::uint8_t* r = RecordSend(kDeviceQueryLength, 1, [](std::uint8_t* record) {
        DisplayQueuePut16(record, kRecordDeviceQuery);
        DisplayQueuePut16(record + 2, kDeviceQueryLength);
    });
    if (!r) return;
    g_bind.queryValue = static_cast<std::int32_t>(DisplayQueueGet16(r + kDeviceQueryValueAt) |
                                                  (static_cast<std::uint32_t>(DisplayQueueGet16(r + kDeviceQueryValueAt + 2)) << 16));
    g_bind.queryWord = static_cast<std::int16_t>(DisplayQueueGet16(r + kDeviceQueryWordAt));
}

// Installs slot (1 to 27) from the offered set when its rule holds, else its default.
void SlotFill(WindowHooks& hooks, int slot, bool install, const WindowHooks* from) {
    const SlotRow& row = kSlots[slot - 1];
    row.copy(hooks, install ? from : nullptr);
    if (install && from)
        g_bind.slotsFilled |= 1u << (slot - 1);
    else
        g_bind.slotsFilled &= ~(1u << (slot - 1));
}

void SlotsFill(std::uint32_t cap, std::uint32_t descriptionFlags) {
    const WindowHooks* plain = Offered(0);
    if (!plain) return;  // no window side offers routines: the hooks stay as they are
    WindowHooks hooks = WindowHooksGet();
    const auto fill = [&](int slot) {
        SlotFill(hooks, slot, RuleHolds(kSlots[slot - 1].rule, cap, descriptionFlags, g_bind.queryWord), plain);
    };
    // In the binding's order: 22; 19; 27; 18 and 20; 6, 9, 7, 16, 17, 8, 10, 11; 1 to 5; 12, 15, 13, 14; the
    // replacements; 21, 23 and 24 once record 75 was asked; 26 last.
    for (int slot : {22, 19, 27, 18, 20, 6, 9, 7, 16, 17, 8, 10, 11, 1, 2, 3, 4, 5, 12, 15, 13, 14}) fill(slot);
    if (cap & kDisplayCapReplace) {
        const WindowHooks* replaced = Offered(1);
        if (cap & kDisplayCapWindows) {
            SlotFill(hooks, 10, true, (cap & kDisplayCapChoice) ? Offered(2) : replaced);
            SlotFill(hooks, 11, true, replaced);
        }
        if (cap & kDisplayCapFrontEnd) {
            SlotFill(hooks, 13, true, replaced);
            SlotFill(hooks, 14, true, replaced);
        }
    }
    for (int slot : {21, 23, 24, 25, 26}) fill(slot);
    hooks.attached = g_bind.windowViews;
    (void)WindowHooksSet(hooks);
}

}  // namespace

int DisplaySlotInstalled(int slot, std::uint32_t capability, std::uint32_t descriptionFlags, int answer75) {
    if (slot < 1 || slot > kDisplaySlots) return 0;
    return RuleHolds(kSlots[slot - 1].rule, capability, descriptionFlags, answer75) ? 1 : 0;
}

const DisplayBindState& DisplayBindStateGet() {
    return g_bind;
}

int OutputDeviceBind(const DisplayDriverOps* driver) {
    // 1. The opening: a driver whose opener refuses is not bound.
    if (driver && driver->open && driver->open(1, 0) == 0) {
        g_bind.bound = 0;
        return 0;
    }
    DisplayDriverBind(driver);
    const DisplayDriverOps& d = DisplayDriver();
    const std::uint32_t cap = d.capability;
    // 2. The configuration to the window side.
    SendConfiguration(d);
    // 3. Bound; the step after the opening.
    g_bind.bound = 1;
    if (d.postOpen) d.postOpen();
    // 4. The values and the slots by the capability word.
    g_bind.vectorColourMode = (cap & kDisplayCapWindows) ? 1 : 0;
    g_bind.displayChoices[0] = (d.displayFlags >> 2) & 1;
    g_bind.displayChoices[1] = (d.displayFlags >> 1) & 1;
    g_bind.displayMode = d.displayKind == 2 ? 3 : 0;
    g_bind.displayLevel = d.displayLevel;
    if (d.textLines > 0 && d.textColumns != 0)
        TextScreenAlloc(d.textLines, d.textColumns);
    else
        TextScreenFree();
    g_bind.hookRecordFifth = (cap & kDisplayCapHookRecord) ? 1 : 0;
    g_bind.sessionLoopHook = (cap & (kDisplayCapSessionA | kDisplayCapSessionB)) ? 1 : 0;
    g_bind.callbackHook = (cap & kDisplayCapCallback) ? 1 : 0;
    g_bind.windowViews = (cap & kDisplayCapWindows) ? 1 : 0;
    g_bind.outputStateBound = (cap & kDisplayCapOutputState) ? 1 : 0;
    g_bind.windowCount = AskCount(cap);
    g_bind.displayFlag = (cap & kDisplayCapFlag) ? 1 : 0;
    g_bind.queryValue = 0;
    g_bind.queryWord = 0;
    g_bind.slotsFilled = 0;
    if (cap & kDisplayCapViews) AskDevice();
    SlotsFill(cap, d.descriptionFlags);
    // The hook record's fifth entry comes late when record 75's answer has flag 2 in its high word.
    if ((static_cast<std::uint32_t>(g_bind.queryValue) >> 16) & 2) g_bind.hookRecordFifth = 1;
    return 1;
}

}  // namespace drafter
