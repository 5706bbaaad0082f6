// The fixture of the input tests: typed keys, a beep counter, the session's script and a clean state.
//
// Keys are typed with Type(); the display-queue synchronisation hands them out one at a time and answers
// the end of the input after the last. The session's services (scripts, command entry) are the program's.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "app/input_session.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "tests/support/console_capture.h"

namespace drafter {

// The keyboard of the input tests: the keys typed with Type() are handed out one at a time by the
// display-queue synchronisation, which answers the end of the input after the last. Start() installs it
// with the session's services and a clean input state; Stop() takes it away. Fixtures of other folders
// that drive commands through the command line use it too.
class ScriptedKeyboard {
public:
    static void Start() {
        InputStateReset();
        keys_.clear();
        at_ = 0;
        beeps_ = 0;
        InputDeviceServices devices{};
        devices.displayQueueSync = [] {
            return at_ < keys_.size() ? static_cast<unsigned char>(keys_[at_++]) : -1;
        };
        devices.displayQueuePoll = [] {
            return at_ < keys_.size() ? static_cast<int>(static_cast<unsigned char>(keys_[at_++]))
                                      : kInputKeyNone;
        };
        devices.beep = [] { ++beeps_; };
        InputDeviceServicesSet(devices);
        InputSessionServicesInstall();
        InputCommandServicesSet({});
        InputDisplayServicesSet({});
    }
    static void Stop() {
        ScriptFileControl(kScriptStop);
        InputDeviceServicesSet({});
        InputSessionServicesSet({});
        InputStateReset();
    }
    // Keys the keyboard gives from now on.
    static void Type(const std::string& keys) {
        keys_ = keys;
        at_ = 0;
    }
    static std::size_t KeysLeft() { return keys_.size() - at_; }
    // Consumes the next key when it is c (a marker that stands for another kind of event among the keys).
    static bool TakeKey(char c) {
        if (at_ >= keys_.size() || keys_[at_] != c) return false;
        ++at_;
        return true;
    }
    static int Beeps() { return beeps_; }

private:
    static inline std::string keys_;
    static inline std::size_t at_ = 0;
    static inline int beeps_ = 0;
};

class InputWorld : public ::testing::Test {
protected:
    void SetUp() override { ScriptedKeyboard::Start(); }
    void TearDown() override {
        ScriptedKeyboard::Stop();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        InputStateReset();
    }

    // Keys the keyboard gives from now on.
    static void Type(const std::string& keys) { ScriptedKeyboard::Type(keys); }
    static std::size_t KeysLeft() { return ScriptedKeyboard::KeysLeft(); }
    // Consumes the next key when it is c (a marker that stands for another kind of event among the keys).
    static bool TakeKey(char c) { return ScriptedKeyboard::TakeKey(c); }
    static int Beeps() { return ScriptedKeyboard::Beeps(); }

    // Starts a script of this text (written to a file of the test's own folder).
    void RunScript(const std::string& text) {
        if (dir_.empty()) {
            char pattern[] = "/tmp/input_test_XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            dir_ = pattern;
        }
        const std::string path = dir_ + "/script.dfc";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        ASSERT_EQ(0, ScriptFileStart(path.c_str()));
    }

    // The command-line buffer as if a reader had just read text.
    static void SetLine(const char* text) {
        std::snprintf(InputStateGet().line, sizeof InputStateGet().line, "%s", text);
        InputStateGet().terminator = '\r';
    }
    static std::string Line() { return InputStateGet().line; }

private:
    std::string dir_;
    // What the tests do not capture themselves stays off the test's output.
    ConsoleCapture quiet_;
};

}  // namespace drafter
