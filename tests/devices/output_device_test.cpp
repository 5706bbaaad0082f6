// Binding the display driver: the driver's drawing area and text screen come with it, binding none brings
// back the driver that draws nothing; the capability word decides the slots, the records told to and asked of
// the window side, and the values of the binding.
#include "devices/output_device.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/driver_bind.h"
#include "devices/driver_modules.h"
#include "devices/input_status_block.h"
#include "display/screen_output.h"
#include "display/window_hooks.h"
#include "input/display_queue.h"

namespace drafter {
namespace {

TEST(OutputDeviceTest, BindingAllocatesTheDriversTextScreenAndNoneFreesIt) {
    DisplayDriverOps ops{};
    ops.screenMaxX = 799;
    ops.screenMaxY = 599;
    ops.screenAspect = 1.0;
    ops.textLines = 24;
    // The sign does not carry over into the width: -80 columns are expected to read back as a line
    // width of 80, with filter set to 1 beside it.
    ops.textColumns = -80;
    EXPECT_EQ(1, OutputDeviceBind(&ops));
    EXPECT_EQ(799, ScreenMaxX());
    EXPECT_EQ(24, TextScreenGet().lineCount);
    EXPECT_EQ(80, TextScreenGet().lineWidth);
    EXPECT_EQ(1, TextScreenGet().filter);
    EXPECT_EQ(1, OutputDeviceBind(nullptr));
    EXPECT_EQ(1023, ScreenMaxX());
    // A null block shows that the text screen of the earlier binding is gone, not merely resized.
    EXPECT_EQ(nullptr, TextScreenGet().block);
}

TEST(OutputDeviceTest, CapabilityWordsAgainstSlots) {
    struct Case {
        const char* what;
        std::uint32_t capability;
        std::uint32_t descriptionFlags;
        // Stands for the answer to record 75. It matters to slot 24: with the views bit alone the
        // slot stays empty at 0 and is installed at 5.
        int answer75;
        std::vector<int> slots;
    };
    // Slots 22 and 26 appear in every row, even for a zero capability word. Bits do not simply add
    // up: views alone install slot 21, but views together with windows drop it. Slot 24 needs
    // views plus either an answer to record 75 or the query bit. Slot 27 needs both description
    // bits, so 0x60 installs it and 0x20 does not.
    const Case cases[] = {
        {"nothing", 0, 0, 0, {22, 26}},
        {"output state", kDisplayCapOutputState, 0, 0, {1, 2, 3, 4, 5, 22, 26}},
        {"windows", kDisplayCapWindows, 0, 0, {6, 7, 8, 9, 10, 11, 16, 17, 19, 22, 26}},
        {"front end", kDisplayCapFrontEnd, 0, 0, {12, 13, 14, 15, 22, 26}},
        {"count", kDisplayCapCount, 0, 0, {18, 20, 22, 26}},
        {"views without windows", kDisplayCapViews, 0, 0, {21, 22, 23, 26}},
        {"views, record 75 answered", kDisplayCapViews, 0, 5, {21, 22, 23, 24, 26}},
        {"views with the query bit", kDisplayCapViews | kDisplayCapQuery, 0, 0, {21, 22, 23, 24, 26}},
        {"views with windows", kDisplayCapViews | kDisplayCapWindows, 0, 0,
         {6, 7, 8, 9, 10, 11, 16, 17, 19, 22, 23, 26}},
        {"the description's hook bits", 0, 0x60, 0, {22, 26, 27}},
        {"one hook bit is not enough", 0, 0x20, 0, {22, 26}},
    };
    for (const Case& c : cases) {
        std::vector<int> installed;
        // Slots are tried in ascending order, so the expected lists above must be ascending too,
        // or the vector comparison fails.
        for (int slot = 1; slot <= kDisplaySlots; ++slot)
            if (DisplaySlotInstalled(slot, c.capability, c.descriptionFlags, c.answer75)) installed.push_back(slot);
        EXPECT_EQ(c.slots, installed) << c.what;
    }
    // Slot numbers start at 1, so 0 is refused even with every capability and description bit set.
    EXPECT_EQ(0, DisplaySlotInstalled(0, ~0u, ~0u, 1));
    EXPECT_EQ(0, DisplaySlotInstalled(25, ~0u, ~0u, 1)) << "slot 25 is never set here";
}

// ---- Records and values, with the window side standing in ---------------------------------------------

int g_countAnswer = 0;   // what the stand-in window side answers to record 67 (0: leaves it)
std::vector<std::pair<int, int>> g_seen;  // type and frame length of each record handed over
// Walks the queue as the window side would. Each frame starts with a 16-bit length that counts
// itself, then the record, whose first word is its type. Answers are written into the record where
// it lies, so whoever queued the query can read them from the same bytes after the pump returns.
void WindowSidePump() {
    InputStatusBlock* block = ConsoleStatusBlock();
    // Four bytes are the least a frame can have: the length word and the type word. Fewer than
    // that left means there is no further record.
    for (int at = 0; at + 4 <= block->fill;) {
        const int frame = DisplayQueueGet16(block->area + at);
        // A length below 4 cannot hold its own header, and a length of 0 would keep the loop on
        // the same spot for ever.
        if (frame < 4) break;
        std::uint8_t* r = block->area + at + 2;
        const int type = DisplayQueueGet16(r);
        g_seen.push_back({type, frame});
        if (type == kRecordCountQuery && g_countAnswer) DisplayQueuePut16(r + 2, static_cast<std::uint16_t>(g_countAnswer));
        if (type == kRecordDeviceQuery) {
            // The 32-bit value goes in as two words, low word first: 0x0007 and then 0x0002 read
            // back as 0x00020007.
            DisplayQueuePut16(r + kDeviceQueryValueAt, 0x0007);
            DisplayQueuePut16(r + kDeviceQueryValueAt + 2, 0x0002);  // flag 2 in the high word
            DisplayQueuePut16(r + kDeviceQueryWordAt, 9);
        }
        at += frame;
    }
    // Marks the queue as empty so that the next pump does not record the same frames again. The
    // bytes themselves stay, and with them the answers.
    block->fill = 0;
}

class BindingRecords : public testing::Test {
protected:
    void SetUp() override {
        // Saved before anything is replaced, because the services are shared by the whole process
        // and TearDown has to put them back.
        saved_ = InputDeviceServicesGet();
        InputDeviceServices devices{};
        devices.statusBlock = &ConsoleStatusBlock;
        devices.messagePumpNow = &WindowSidePump;
        InputDeviceServicesSet(devices);
        (void)InputStatusBlockCreate();
        // Both globals outlive a test, so records and answers from an earlier one must not leak
        // into this one.
        g_seen.clear();
        g_countAnswer = 0;
    }
    void TearDown() override {
        OutputDeviceBind(nullptr);
        InputDeviceServicesSet(saved_);
    }
    // The records still in the queue (not handed over): type and frame length.
    static std::vector<std::pair<int, int>> Queued() {
        // Only reads: fill is left alone, so a caller can still look into the record's bytes in
        // the block afterwards.
        std::vector<std::pair<int, int>> out;
        InputStatusBlock* block = ConsoleStatusBlock();
        for (int at = 0; at + 4 <= block->fill;) {
            const int frame = DisplayQueueGet16(block->area + at);
            out.push_back({DisplayQueueGet16(block->area + at + 2), frame});
            at += frame;
        }
        return out;
    }
    InputDeviceServices saved_{};
};

TEST_F(BindingRecords, TheConfigurationGoesForLengthsOneTo493) {
    // The filler 0xAB is recognisable, so the check on the last byte shows that the configuration
    // was copied to its end.
    std::vector<std::uint8_t> config(kDriverDisplayBytes, 0xAB);
    struct Case {
        int length;
        int frame;  // 0: no record
    };
    // Both edges are tested from each side: 0 and 494 send nothing, 1 and 493 do. Length 1 gives
    // 7, made even 8, plus the size word 10; length 2 gives 8 and also 10; length 493 gives 499,
    // then 500, then 502.
    const Case cases[] = {{0, 0}, {1, 10}, {2, 10}, {493, 502}, {494, 0}, {-3, 0}};
    for (const Case& c : cases) {
        // The queue is emptied before each binding, so that whatever Queued finds comes from this
        // case alone.
        ConsoleMessagePump();
        DisplayQueueReset();
        DisplayDriverOps ops{};
        ops.configLength = c.length;
        ops.config = config.data();
        ops.displaySetting = 5;
        ASSERT_EQ(1, OutputDeviceBind(&ops));
        const auto queued = Queued();
        if (c.frame == 0) {
            EXPECT_TRUE(queued.empty()) << c.length;
            continue;
        }
        ASSERT_EQ(1u, queued.size()) << c.length;
        EXPECT_EQ(kRecordDisplayConfig, queued[0].first);
        EXPECT_EQ(c.frame, queued[0].second) << c.length << ": length + 6 made even, and the next size word";
        // Skips the frame's length word. From there the type is at 0, the length at 2, the setting
        // at 4 and the configuration from 5, which puts its last byte at 4 + length, or 497 for
        // the longest.
        const std::uint8_t* r = ConsoleStatusBlock()->area + 2;
        EXPECT_EQ(c.length, DisplayQueueGet16(r + 2));
        EXPECT_EQ(5, r[4]);
        EXPECT_EQ(0xAB, r[4 + c.length]);
    }
}

TEST_F(BindingRecords, TheCountAndTheDeviceQueryAreAskedByTheirCapabilities) {
    struct Case {
        const char* what;
        std::uint32_t capability;
        int answer;
        int count;
        std::vector<int> asked;
    };
    // The first row offers 60 but expects 16, which shows that without the capability the question
    // is not even put. The views row also keeps 16, since the device query has no bearing on the
    // count.
    const Case cases[] = {
        {"without 0x10000 the count is 16", 0, 60, 16, {}},
        {"an answer of 60 is capped at 48", kDisplayCapCount, 60, 48, {kRecordCountQuery}},
        {"an answer below the cap", kDisplayCapCount, 20, 20, {kRecordCountQuery}},
        {"the views ask the device", kDisplayCapViews, 0, 16, {kRecordDeviceQuery}},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        g_countAnswer = c.answer;
        DisplayDriverOps ops{};
        ops.capability = c.capability;
        ASSERT_EQ(1, OutputDeviceBind(&ops)) << c.what;
        std::vector<int> asked;
        for (const auto& seen : g_seen) asked.push_back(seen.first);
        EXPECT_EQ(c.asked, asked) << c.what;
        EXPECT_EQ(c.count, DisplayBindStateGet().windowCount) << c.what;
        if (c.capability & kDisplayCapViews) {
            EXPECT_EQ(0x00020007, DisplayBindStateGet().queryValue) << c.what;
            EXPECT_EQ(9, DisplayBindStateGet().queryWord) << c.what;
            EXPECT_EQ(1, DisplayBindStateGet().hookRecordFifth) << c.what << ": flag 2 of the answer's high word";
        }
    }
}

TEST_F(BindingRecords, TheValuesFollowTheDriverAndARefusedOpeningBindsNothing) {
    DisplayDriverOps ops{};
    ops.capability = kDisplayCapWindows | kDisplayCapFlag | kDisplayCapSessionB | kDisplayCapCallback;
    ops.displayFlags = 0x4;
    ops.displayKind = 2;
    ops.displayLevel = -3;
    // Being static, the counter needs no capture, and a lambda without captures can convert to a
    // plain function pointer.
    static int postOpens = 0;
    ops.postOpen = [] { ++postOpens; };
    ASSERT_EQ(1, OutputDeviceBind(&ops));
    // Held as a reference so that it follows later bindings: bound reads 1 just below and 0 after
    // the refused opening.
    const DisplayBindState& b = DisplayBindStateGet();
    EXPECT_EQ(1, b.bound);
    EXPECT_EQ(1, postOpens);
    EXPECT_EQ(1, b.vectorColourMode);
    EXPECT_EQ(1, b.windowViews);
    EXPECT_EQ(1, b.displayChoices[0]);
    EXPECT_EQ(0, b.displayChoices[1]);
    EXPECT_EQ(3, b.displayMode);
    EXPECT_EQ(-3, b.displayLevel);
    EXPECT_EQ(1, b.displayFlag);
    EXPECT_EQ(1, b.sessionLoopHook);
    EXPECT_EQ(1, b.callbackHook);
    EXPECT_EQ(0, b.hookRecordFifth);
    // The opener refuses: nothing is bound, the driver in place stays.
    DisplayDriverOps refusing{};
    refusing.screenMaxX = 99;
    // Refuses only when called with 1 and 0, so the test also pins the opener's arguments; with
    // others it would accept and the next check would fail. The b here is the lambda's own
    // parameter, not the state above.
    refusing.open = [](int a, int b) { return a == 1 && b == 0 ? 0 : 1; };
    EXPECT_EQ(0, OutputDeviceBind(&refusing));
    EXPECT_EQ(0, b.bound);
    EXPECT_NE(99, ScreenMaxX());
}

// ---- The slots from a display module's window side -------------------------------------------------------

TEST(DisplaySlots, AModulesRoutinesFillTheSlotsItsCapabilitiesAllow) {
    const std::string path = std::string(DRAFTER_TEST_DRIVER_DIR) + "/" + DRAFTER_TEST_DRIVER_NAME;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module);
    DeviceListSearch search = DeviceListSearchGet();
    const DeviceListSearch saved = search;
    search.entry = &DriverModuleEntry;
    DeviceListSearchSet(search);
    const WindowHooks savedHooks = WindowHooksGet();
    // Points at a table inside the module, indexed from 0 to 2 below, and therefore valid only
    // while the module stays loaded.
    const auto* offered = static_cast<const WindowHooks*>(dlsym(module, "DrafterDriverSlots"));
    ASSERT_NE(nullptr, offered);
    ASSERT_EQ(1, DisplayDriverAttach(module, nullptr, nullptr));
    // The attached part refers to the module's own table by address, not to a copy of it.
    ASSERT_EQ(offered, DisplayWindowPartGet().slots);
    struct Case {
        const char* what;
        std::uint32_t capability;
        std::uint32_t descriptionFlags;
        const void* listVector;  // slot 10
        const void* line;        // slot 11
        bool place, window, viewport;
    };
    // The hooks have different function types; turning each into a plain address lets one case
    // table hold and compare them.
    const auto fn = [](auto p) { return reinterpret_cast<const void*>(p); };
    // The replace bit moves both routines from table 0 to table 1. The choice bit then moves only
    // listVector on to table 2, while line stays with table 1.
    const Case cases[] = {
        {"windows", kDisplayCapWindows, 0, fn(offered[0].listVector), fn(offered[0].line), true, false, false},
        {"windows, replaced", kDisplayCapWindows | kDisplayCapReplace, 0, fn(offered[1].listVector),
         fn(offered[1].line), true, false, false},
        {"windows, replaced, the 0x40 choice", kDisplayCapWindows | kDisplayCapReplace | kDisplayCapChoice, 0,
         fn(offered[2].listVector), fn(offered[1].line), true, false, false},
        {"no windows: back to the defaults", kDisplayCapCount, 0x60, nullptr, nullptr, false, true, true},
    };
    for (const Case& c : cases) {
        WindowHooks stale = WindowHooksGet();
        stale.place = offered[0].place;  // a routine left from before: reset unless its slot is installed
        WindowHooksSet(stale);
        DisplayDriverOps ops{};
        ops.capability = c.capability;
        ops.descriptionFlags = c.descriptionFlags;
        ASSERT_EQ(1, OutputDeviceBind(&ops)) << c.what;
        const WindowHooks& h = WindowHooksGet();
        EXPECT_EQ(c.listVector, fn(h.listVector)) << c.what;
        EXPECT_EQ(c.line, fn(h.line)) << c.what;
        EXPECT_EQ(c.place, h.place != nullptr) << c.what;
        EXPECT_EQ(c.window, h.window != nullptr) << c.what;
        EXPECT_EQ(c.viewport, h.viewport != nullptr) << c.what;
        EXPECT_EQ(offered[0].windowValue, h.windowValue) << c.what << ": slot 22 always";
        EXPECT_EQ(offered[0].pullDownHitTest, h.pullDownHitTest) << c.what << ": slot 26 always";
        // The & binds tighter than the conditional, so this tests the windows bit and expects
        // attached to be exactly 1 or 0.
        EXPECT_EQ(c.capability & kDisplayCapWindows ? 1 : 0, h.attached) << c.what;
    }
    EXPECT_EQ(1, DisplayDriverDetach(module));
    WindowHooksSet(savedHooks);
    // Without a window side the hooks are left as they are.
    WindowHooks mine = WindowHooksGet();
    mine.place = offered[0].place;
    WindowHooksSet(mine);
    DisplayDriverOps ops{};
    ASSERT_EQ(1, OutputDeviceBind(&ops));
    EXPECT_EQ(offered[0].place, WindowHooksGet().place);
    // The module's routine is taken out of the hooks before the module is unloaded, or place would
    // point at code that is gone.
    WindowHooksSet(savedHooks);
    OutputDeviceBind(nullptr);
    DeviceListSearchSet(saved);
    // Closed last, because the offered table is still read after the detach.
    dlclose(module);
}

}  // namespace
}  // namespace drafter
