// A small world for the input-event tests: an input status block of its own handed out by the input
// services, a fake host with a clock the test sets and a pump that runs what the test wants "the window
// side" to do, and every static of the module reset. The program's services are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/application.h"
#include "app/frame_commands.h"
#include "app/work_budget.h"
#include "devices/command_queue.h"
#include "devices/key_queue.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "ui/input/input_events.h"

namespace drafter {

// A host whose clock the test sets and whose pump runs the test's window side.
class FakeHost : public Host {
public:
    int Platform() const override { return 1; }
    int HasMainWindow() const override { return mainWindow; }
    int IdlePumpStep() override { return 1; }
    void MainWindowClose() override { mainWindow = 0; }
    void MessageBoxShow(const char*, unsigned, int) override {}
    void PumpPending() override {
        ++pumps;
        if (InputStatusBlock* block = InputStatusBlockGet()) waitWords.push_back(block->waitWord);
        if (onPump) onPump(pumps);
    }
    // Each wait dispatches one more message: the test's window side runs as for a pump. A wait that never
    // ends is cut off: the window goes after 100.
    int WaitEvent(int) override {
        ++waits;
        ++pumps;
        if (onPump) onPump(pumps);
        if (waits > 100) mainWindow = 0;
        return 0;
    }
    std::int64_t Ticks() const override { return now; }

    std::int64_t now = 100000;
    int mainWindow = 1;
    int pumps = 0;
    int waits = 0;
    std::vector<int> waitWords;  // the wait word as each pump saw it
    std::function<void(int pump)> onPump;
};

class InputWorld : public ::testing::Test {
protected:
    static InputStatusBlock& Block() {
        static std::uint8_t area[1024];
        static InputStatusBlock block{0, 0, sizeof area, kDisplayQueueResetType, area};
        return block;
    }

    void SetUp() override {
        oldDevices_ = InputDeviceServicesGet();
        Block() = InputStatusBlock{0, 0, 1024, kDisplayQueueResetType, Block().area};
        Block().viewMaxRow = 599;
        InputDeviceServices devices = oldDevices_;
        devices.statusBlock = [] { return &Block(); };
        devices.displayQueueSync = &input_events::DisplayQueueSync;
        oldFetch_ = DisplayQueueKeyFetchSet(&input_events::KeyFetch);
        devices.messagePumpNow = &input_events::MessagePumpNow;
        InputDeviceServicesSet(devices);
        DisplayQueueReset();
        InputEventServices services{};
        services.host = &host_;
        InputEventServicesSet(services);
        InputEventStateReset();
        WindowSideFlags() = kWindowEngineReady;
        KeyHistoryClear();
        CommandQueueClear();
        WorkBudgetCounter() = -1000000;
        FrameViewStateGet().inputFlags = 0;
    }

    void TearDown() override {
        InputEventServicesSet(InputEventServices{});
        InputEventStateReset();
        WindowSideFlags() = 0;
        KeyHistoryClear();
        CommandQueueClear();
        FrameViewStateGet().inputFlags = 0;
        InputDeviceServicesSet(oldDevices_);
        DisplayQueueKeyFetchSet(oldFetch_);
        DisplayQueueReset();
    }

    static InputEventServices& Services() { return InputEventServicesGet(); }

    FakeHost host_;
    InputDeviceServices oldDevices_{};
    DisplayQueueKeyFetch oldFetch_ = nullptr;
};

}  // namespace drafter
