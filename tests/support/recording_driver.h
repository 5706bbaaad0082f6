// A display driver that records the calls it gets, one line of text per call (tests only).
//
//     RecordingDriver driver;       // bound while it lives; the driver that draws nothing comes back after
//     ...
//     EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"menuSelect 3 10", "menuTextPlain LINE"}));
#pragma once

#include <string>
#include <vector>

#include "input/input_services.h"

namespace drafter {

class RecordingDriver {
public:
    RecordingDriver() {
        current_ = this;
        DisplayDriverOps ops{};
        ops.clearScreen = [] { Add("clearScreen"); };
        ops.cursorMove = [](int x, int y) {
            Add("cursorMove " + std::to_string(x) + " " + std::to_string(y));
        };
        ops.vector = [](int x1, int y1, int x2, int y2, int colour, int, int, int) {
            Add("vector " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                std::to_string(y2) + " " + std::to_string(colour));
        };
        ops.charOut = [](int c) { Add("charOut " + std::to_string(c)); };
        ops.menuTextHighlighted = [](const char* text) { Add(std::string("menuTextHighlighted ") + text); };
        ops.menuTextPlain = [](const char* text) { Add(std::string("menuTextPlain ") + text); };
        ops.menuSelect = [](int line, int count) {
            Add("menuSelect " + std::to_string(line) + " " + std::to_string(count));
        };
        ops.screenMaxX = 639;
        ops.screenMaxY = 479;
        ops.screenAspect = 1.25;
        DisplayDriverBind(&ops);
    }
    ~RecordingDriver() {
        DisplayDriverBind(nullptr);
        current_ = nullptr;
    }
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    const std::vector<std::string>& Calls() const { return calls_; }

private:
    static void Add(const std::string& call) {
        if (current_) current_->calls_.push_back(call);
    }
    static inline RecordingDriver* current_ = nullptr;
    std::vector<std::string> calls_;
};

}  // namespace drafter
