// A display driver that records the calls it gets, one line of text per call with its arguments (tests only).
//
//     RecordingDriver driver;       // bound while it lives; the driver that draws nothing comes back after
//     ...
//     EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"menuSelect 3 10", "menuTextPlain LINE"}));
//
// A test that needs other flags or sizes passes an adjusting function: RecordingDriver driver([](auto& ops)
// { ops.polygonWhole = 1; });  ReinitAnswer sets what reinitQuery answers. The status writes record
// "statusFirst [TEXT] A B" and "status FIELD [TEXT] A", the close "close".
#pragma once

#include <string>
#include <vector>

#include "input/input_services.h"

namespace drafter {

class RecordingDriver {
public:
    explicit RecordingDriver(void (*adjust)(DisplayDriverOps& ops) = nullptr) {
        current_ = this;
        DisplayDriverOps ops{};
        ops.clearScreen = [] { Add("clearScreen"); };
        ops.cursorMove = [](int x, int y) { Add("cursorMove " + Join({x, y})); };
        ops.vector = [](int x1, int y1, int x2, int y2, int colour, int highlight, int mode, int flags) {
            Add("vector " + Join({x1, y1, x2, y2, colour, highlight, mode, flags}));
        };
        ops.polygon = [](const ScreenPolygon* whole, int a, int b) {
            if (!whole) {
                Add("polygon " + Join({a, b}));
                return;
            }
            std::string text = "polygonWhole " + Join({whole->count, whole->fillMode, a, b});
            for (int i = 0; i < whole->count; ++i)
                text +=
                    " " + std::to_string(whole->vertices[i].x) + "," + std::to_string(whole->vertices[i].y);
            Add(text);
        };
        ops.systemCursor = [](int x, int y) { Add("systemCursor " + Join({x, y})); };
        ops.cursorImageRemove = [](int index, int aux) { Add("cursorImageRemove " + Join({index, aux})); };
        ops.vectorComplement = [](int x1, int y1, int x2, int y2, int flags) {
            Add("complement " + Join({x1, y1, x2, y2, flags}));
        };
        ops.charOut = [](int c) { Add("charOut " + std::to_string(c)); };
        ops.charsEnd = [] { Add("charsEnd"); };
        ops.menuTextHighlighted = [](const char* text) { Add(std::string("menuTextHighlighted ") + text); };
        ops.menuTextPlain = [](const char* text) { Add(std::string("menuTextPlain ") + text); };
        ops.menuSelect = [](int line, int count) { Add("menuSelect " + Join({line, count})); };
        ops.auxOperation = [] { Add("auxOperation"); };
        ops.textScreenChar = [](int c) { Add("textScreenChar " + std::to_string(c)); };
        ops.reinitQuery = [] {
            Add("reinitQuery");
            return current_ ? current_->reinit_ : 0;
        };
        ops.cursorStateNotice = [](int state) { Add("cursorState " + std::to_string(state)); };
        ops.close = [] { Add("close"); };
        ops.statusWriteFirst = [](const char* text, int a, int b) {
            Add(std::string("statusFirst [") + text + "] " + Join({a, b}));
            return 0;
        };
        ops.statusWrite = [](int field, const char* text, int a) {
            Add("status " + std::to_string(field) + " [" + text + "] " + std::to_string(a));
            return 0;
        };
        ops.screenMaxX = 639;
        ops.screenMaxY = 479;
        ops.screenAspect = 1.25;
        if (adjust) adjust(ops);
        ops_ = ops;
        DisplayDriverBind(&ops);
    }
    ~RecordingDriver() {
        DisplayDriverBind(nullptr);
        current_ = nullptr;
    }
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    const std::vector<std::string>& Calls() const { return calls_; }
    // The driver's operation table as bound (what a driver entry hands the display device's start).
    const DisplayDriverOps& Ops() const { return ops_; }
    void Clear() { calls_.clear(); }
    void ReinitAnswer(int answer) { reinit_ = answer; }
    // The calls that begin with prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : calls_)
            if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
        return out;
    }

private:
    static std::string Join(std::initializer_list<int> values) {
        std::string text;
        for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    }
    static void Add(const std::string& call) {
        if (current_) current_->calls_.push_back(call);
    }
    static inline RecordingDriver* current_ = nullptr;
    std::vector<std::string> calls_;
    int reinit_ = 0;
    DisplayDriverOps ops_{};
};

}  // namespace drafter
