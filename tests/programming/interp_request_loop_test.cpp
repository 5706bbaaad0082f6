// The list-language side's request loop against the editor's own request service (InputGet), with the
// side running as the task of the editor's link: the hello, evaluation with its three printing flags, a bad
// form that prints its message and lets the session go on, ops 6, 12, 23 and 9, a value that travels as a
// long text, and a hello of another protocol level ending the side with exit code 2.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/char_class.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/interp/cells.h"
#include "programming/interp/fixed_names.h"
#include "programming/interp/request_loop.h"
#include "programming/interp/values.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

class InterpLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program opens it: a message the file lacks is no fatal error.
        if (!MsgTableLoaded())
            opened_ = MsgTableOpen(MsgTableDefaultPath(), [](const MsgTableError&) {}) >= 0;
        ChannelServerReset();
        ChannelReset(Ch());
        RequestLoopReset();
        RequestLoopServices services{};
        services.editorStateWord = [] { return CodePageKind(); };
        RequestLoopServicesSet(services);
        ChannelServerMainSet(&interp::InterpMain);
        ASSERT_EQ(0, ChannelEditorLinkOpen("", kChannelKindTask, 1));
        Ch().connected = 1;
    }
    void TearDown() override {
        ChannelEditorLinkEnd(Ch());
        RequestLoopServicesSet({});
        RequestLoopReset();
        if (opened_) MsgTableClose(0);
    }
    static RequestChannel& Ch() { return RequestChannelMain(); }

    // The editor's hello with a protocol level → the answer op.
    static int Hello(int level) {
        ChannelClear(Ch());
        ChannelPut16(Ch(), 2, static_cast<std::int16_t>(level));
        EXPECT_EQ(0, InputGet(kInputGetHandshake));
        return ChannelOpGet(Ch());
    }
    // Op 2 with the flags and the expression → the answer op; what was printed in console.
    static int Evaluate(const char* text, int flags, std::string* console = nullptr) {
        ConsoleCapture capture;
        ChannelClear(Ch());
        Ch().buffer[2] = static_cast<std::uint8_t>(flags);
        std::snprintf(reinterpret_cast<char*>(Ch().buffer + 3), kChannelBufferSize - 3, "%s", text);
        EXPECT_EQ(0, InputGet(kInputGetEvaluateText));
        if (console) *console = capture.Text();
        return ChannelOpGet(Ch());
    }
    // Op 6 about a name → the answer op.
    static int IsCommand(const char* name) {
        ChannelClear(Ch());
        std::memcpy(Ch().buffer + 2, name, std::strlen(name) + 1);
        EXPECT_EQ(0, InputGet(kInputGetCommandLookup));
        return ChannelOpGet(Ch());
    }
    // The printed value of the expression.
    static std::string Printed(const char* text) {
        std::string console;
        Evaluate(text, 0, &console);
        return console;
    }

    bool opened_ = false;
};

TEST_F(InterpLoop, EvaluationAnswersTheValueAndPrintsAsTheFlagsSay) {
    ASSERT_EQ(1, Hello(13));
    struct Case {
        const char* text;
        int flags;
        int type;  // record 0 of the answer
        const char* printed;
    };
    const Case cases[] = {
        {"(+ 1 2)", 0, kTypedShort, "3\n"},
        {"(+ 1 2)", 1, kTypedShort, ""},  // packs into a record: not printed
        {"(+ 1 2)", 2, kTypedShort, ""},  // never printed
        {"(* 300 300)", 0, kTypedLong, "90000\n"},
        {"'(1 2)", 1, kTypedPoint2, ""},
        {"'abc", 1, -12, "ABC\n"},  // no record form: printed all the same
        {"'abc", 2, -12, ""},
        {"\"text\"", 0, kTypedText, "\"text\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        std::string console;
        EXPECT_EQ(1, Evaluate(c.text, c.flags, &console));
        EXPECT_EQ(c.type, ChannelRecordType(Ch(), 0));
        EXPECT_EQ(c.printed, console);
    }
    EXPECT_EQ(1, Evaluate("(setq n 41)", 1));
    EXPECT_EQ(41, ChannelGet16(Ch(), ChannelValueOffset(0)));
}

TEST_F(InterpLoop, AnErrorPrintsItsMessageAndTheSessionGoesOn) {
    ASSERT_EQ(1, Hello(13));
    EXPECT_EQ(1, Evaluate("(setq kept 5)", 2));
    std::string console;
    EXPECT_EQ(3, Evaluate("(car 5)", 0, &console));  // -3: back at the top level
    EXPECT_NE(std::string::npos, console.find("error: ")) << console;
    EXPECT_EQ(3, Evaluate("(+ 1", 0, &console));  // a read error
    EXPECT_EQ("3\n", Printed("(+ 1 2)"));
    EXPECT_EQ("5\n", Printed("kept"));
    // The error handler takes the message instead when defined.
    EXPECT_EQ(1, Evaluate("(defun on-error (msg) (princ (concat \"caught: \" msg)) (terpri) 0)", 2));
    EXPECT_EQ(3, Evaluate("(car 5)", 0, &console));
    EXPECT_NE(std::string::npos, console.find("caught: ")) << console;
    EXPECT_EQ(std::string::npos, console.find("error: ")) << console;
}

TEST_F(InterpLoop, TheOpTableAgainstTheEditor) {
    ASSERT_EQ(1, Hello(13));
    // Op 6: the server's fixed name and defined functions are 1, other names 3.
    EXPECT_EQ(3, IsCommand("C:SQ)"));
    EXPECT_EQ(1, Evaluate("(defun c:sq () 7)", 2));
    EXPECT_EQ(1, IsCommand("C:SQ)"));
    EXPECT_EQ(1, IsCommand(interp::kServerName));
    EXPECT_EQ(3, IsCommand("C:NONE"));

    // Op 12 collects and counts as op 4: answered 1 with no value.
    ChannelClear(Ch());
    EXPECT_EQ(0, InputGet(12));
    EXPECT_EQ(1, ChannelOpGet(Ch()));
    EXPECT_EQ("7\n", Printed("(c:sq)"));

    // Op 23: the registry's function of the number, called with the values of records 1 on.
    auto call = [](const std::function<void(RequestChannel&)>& records, std::string* console) {
        ConsoleCapture capture;
        ChannelClear(Ch());
        records(Ch());
        ChannelPutValue(Ch(), nullptr);
        EXPECT_EQ(0, InputGet(23));
        *console = capture.Text();
        return ChannelOpGet(Ch());
    };
    std::string console;
    const auto number7 = [](RequestChannel& c) {
        ChannelPutShort(c, 7);
        ChannelPutShort(c, 21);
    };
    EXPECT_EQ(3, call(number7, &console));  // no registry yet: (8,13)
    EXPECT_NE(std::string::npos, console.find(MsgTextOr(8, 13, "registry"))) << console;
    EXPECT_EQ(1, Evaluate("(defun double (x) (setq got (* 2 x)))", 2));
    EXPECT_EQ(1, Evaluate("(setq *callable-functions* (list (list (list 7) 'double)))", 2));
    EXPECT_EQ(1, call(number7, &console));
    EXPECT_EQ(0, ChannelRecordType(Ch(), 0));
    EXPECT_EQ("42\n", Printed("got"));
    EXPECT_EQ(3, call([](RequestChannel& c) { ChannelPutText(c, "7"); }, &console));  // (8,12)
    EXPECT_EQ(3, call(
                     [](RequestChannel& c) {
                         ChannelPutShort(c, 8);
                         ChannelPutShort(c, 1);
                     },
                     &console));  // (8,18)
    EXPECT_NE(std::string::npos, console.find(MsgTextOr(8, 18, "no function"))) << console;
    EXPECT_EQ(3, call([](RequestChannel& c) { ChannelPutShort(c, 7); }, &console));  // (8,11): no arguments

    // Notifications answer -1; an application request fails with 610 (none runs here).
    ChannelClear(Ch());
    EXPECT_EQ(0, InputGet(kInputGetFileSave));
    EXPECT_EQ(1, ChannelOpGet(Ch()));
}

TEST_F(InterpLoop, AResetLoadsTheStartupFilesAndLandsAtTheTopLevel) {
    ASSERT_EQ(1, Hello(13));
    EXPECT_EQ(1, Evaluate("(setq before 1)", 2));
    testing_support::TempFolder folder;
    folder.Write("first.dfp", "(setq from-first 5)\n");
    folder.Write("second.dfp", "(setq from-second (+ from-first 1))\n");
    ChannelClear(Ch());
    ChannelPutShort(Ch(), 1);
    ChannelPutText(Ch(), (folder.Dir() + "first.dfp").c_str());
    ChannelPutText(Ch(), (folder.Dir() + "second.dfp").c_str());
    ChannelPutValue(Ch(), nullptr);
    ConsoleCapture capture;
    EXPECT_EQ(0, InputGet(kInputGetSessionStart));
    EXPECT_EQ(3, ChannelOpGet(Ch()));  // -3: at the top level
    EXPECT_NE(std::string::npos, capture.Text().find(MsgTextOr(8, 3, "Loading"))) << capture.Text();
    EXPECT_EQ("6\n", Printed("from-second"));
    EXPECT_EQ("nil\n", Printed("before"));  // the reset forgot it

    // A start-up file that is missing: none is loaded, and the reset still lands at the top level.
    ChannelClear(Ch());
    ChannelPutShort(Ch(), 2);
    ChannelPutValue(Ch(), nullptr);
    ChannelPutValue(Ch(), nullptr);
    ChannelPutValue(Ch(), nullptr);
    EXPECT_EQ(0, InputGet(kInputGetSessionStart));
    EXPECT_EQ(3, ChannelOpGet(Ch()));
    EXPECT_EQ("nil\n", Printed("from-second"));
}

TEST_F(InterpLoop, ALongValueTravelsAsALongText) {
    ASSERT_EQ(1, Hello(13));
    EXPECT_EQ(1, Evaluate("(setq s \"\")", 2));
    EXPECT_EQ(1, Evaluate("(dotimes (i 60) (setq s (concat s \"0123456789\")))", 2));
    EXPECT_EQ(1, Evaluate("s", 1));
    ASSERT_EQ(kChannelTypeLongTextHeader, ChannelRecordType(Ch(), 0));
    Ch().cursor = 0;
    ASSERT_EQ(0, ChannelPopRecord(Ch()));
    ASSERT_NE(nullptr, Ch().longTextIn);
    EXPECT_EQ(600u, std::strlen(Ch().longTextIn));
    EXPECT_EQ(0, std::strncmp(Ch().longTextIn, "0123456789012", 13));
    // The two sides are still in step.
    EXPECT_EQ("3\n", Printed("(+ 1 2)"));
}

// Keyboard lines for programs (op 12): characters one by one, 10 at the line's end, the rest of a line.
TEST_F(InterpLoop, ProgramsReadTheKeyboardALineAtATime) {
    ASSERT_EQ(1, Hello(13));
    static std::string keys;
    static std::size_t at = 0;
    keys = "abc\rxyz\r";
    at = 0;
    InputDeviceServices devices{};
    devices.displayQueueSync = [] { return at < keys.size() ? static_cast<unsigned char>(keys[at++]) : -1; };
    devices.displayQueuePoll = [] {
        return at < keys.size() ? static_cast<int>(static_cast<unsigned char>(keys[at++])) : kInputKeyNone;
    };
    InputDeviceServicesSet(devices);
    interp::InterpDefineBuiltin("read-char",
                                [](interp::Cell*) { return interp::InterpReadChar(0, 0, "Key: "); });
    interp::InterpDefineBuiltin("read-line",
                                [](interp::Cell*) { return interp::InterpReadChar(0, 1, "Line: "); });
    auto value = [](const char* text) {
        EXPECT_EQ(1, Evaluate(text, 2)) << text;
        if (ChannelRecordType(Ch(), 0) == kTypedShort)
            return std::to_string(ChannelGet16(Ch(), ChannelValueOffset(0)));
        return std::string(reinterpret_cast<const char*>(Ch().buffer + ChannelValueOffset(0)));
    };
    EXPECT_EQ("97", value("(read-char)"));
    EXPECT_EQ("98", value("(read-char)"));
    EXPECT_EQ("c", value("(read-line)"));  // the rest, used up
    EXPECT_EQ("120", value("(read-char)"));
    EXPECT_EQ("121", value("(read-char)"));
    EXPECT_EQ("122", value("(read-char)"));
    EXPECT_EQ("10", value("(read-char)"));  // the line's end
    InputDeviceServicesSet({});
}

TEST(InterpLoopHello, AnotherProtocolLevelEndsTheSideWithExitCode2) {
    ChannelServerReset();
    ChannelReset(RequestChannelMain());
    RequestLoopReset();
    ChannelServerMainSet(&interp::InterpMain);
    ASSERT_EQ(0, ChannelEditorLinkOpen("", kChannelKindTask, 1));
    RequestChannel& ch = RequestChannelMain();
    ch.connected = 1;
    ChannelClear(ch);
    ChannelPut16(ch, 2, 12);
    EXPECT_EQ(0, InputGet(kInputGetHandshake));
    EXPECT_EQ(3, ChannelOpGet(ch));  // the start-up sees no interpreter
    EXPECT_EQ(2, ChannelEditorLink().exitValue);
    ChannelEditorLinkEnd(ch);
    RequestLoopReset();
}

}  // namespace
}  // namespace drafter
