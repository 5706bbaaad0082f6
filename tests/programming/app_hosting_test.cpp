// Applications on the list-language side, with real application programs: the list-language side runs as
// the task of the editor's link (as in the program) and finds the applications in a support folder of the
// test's own, where the sample application and the scripted one (scripted_app.cpp) stand under the names
// that choose their behaviour. Covered: the hello table, loading twice, unloading (itself, refused, not
// loaded), calls with values of every kind (a 600-character text both ways), a relay between two
// applications, an application that dies in a call, notices, the start-up list and the end of the link
// unloading every application while their requests for the editor are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/message_file.h"
#include "foundation/path.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/request_loop.h"
#include "tests/programming/list_side.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

class AppHosting : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded())
            opened_ = MsgTableOpen(MsgTableDefaultPath(), [](const MsgTableError&) {}) >= 0;
        for (const char* name : {"level12", "level13", "level14", "refuse", "silent", "stubborn", "watcher"})
            Link(DRAFTER_SCRIPTED_APP, name);
        Link(DRAFTER_SAMPLE_APP, "sample");
        Link(DRAFTER_SAMPLE_APP, "second");
        lists_[0] = dir_.c_str();
        SupportDirectoriesUse(lists_);
        ASSERT_TRUE(list_side::Open());
    }
    void TearDown() override {
        if (!ended_) ChannelEditorLinkEnd(Ch());
        RequestLoopReset();
        SupportDirectoriesUse(nullptr);
        if (opened_) MsgTableClose(0);
    }
    static RequestChannel& Ch() { return RequestChannelMain(); }

    void Link(const char* program, const char* name) {
        ASSERT_EQ(0, symlink(program, (folder_.Dir() + name + "-app").c_str()));
    }
    // What evaluating the text printed (its value and any message).
    static std::string Printed(const char* text) { return list_side::Printed(text); }
    // The requests an application received, one "op N" or "editor N" a line.
    std::string Log(const char* name) const {
        std::ifstream in(folder_.Dir() + name + "-app.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string Message(int item) { return MsgTextOr(interp::kAppMessageGroup, item, "?"); }

    testing_support::TempFolder folder_;
    std::string dir_ = folder_.Dir();
    const char* lists_[2] = {nullptr, nullptr};
    bool opened_ = false;
    bool ended_ = false;
};

TEST_F(AppHosting, TheHelloDecidesWhetherAnApplicationIsListed) {
    // Loaded by an application (level13's level13-load): the answer, or the error code recorded for it.
    ASSERT_EQ("\"level13\"\n", Printed("(application-load \"level13\")"));
    struct Case {
        const char* name;
        const char* printed;  // what (level13-load name) gives
        bool listed;
        bool ended;  // op 0 reached the application
    };
    const Case cases[] = {
        {"level12", "4\n", true, false},   // older level: accepted
        {"level14", "77\n", false, true},  // a level above 13: refused, ended
        {"refuse", "77\n", false, true},   // any other answer: refused
        {"silent", "76\n", false, false},  // no answer: the start failed
        {"level13", "74\n", true, false},  // already loaded
        {"nothere", "73\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.printed, Printed((std::string("(level13-load \"") + c.name + "\")").c_str()));
        const std::string listed = Printed("(applications)");
        EXPECT_EQ(c.listed, listed.find(std::string("/") + c.name + "-app\"") != std::string::npos) << listed;
        if (std::strcmp(c.name, "nothere") != 0 && std::strcmp(c.name, "level13") != 0) {
            EXPECT_EQ(c.ended, Log(c.name).find("op 0\n") != std::string::npos) << Log(c.name);
        }
    }
    // From the list language the failures print their messages and raise.
    const std::string refused = Printed("(application-load \"level14\")");
    EXPECT_NE(std::string::npos, refused.find(Message(interp::kAppMsgHelloRefused))) << refused;
    EXPECT_NE(std::string::npos, refused.find(Message(interp::kAppMsgLoadFailed))) << refused;
    const std::string twice = Printed("(application-load \"LEVEL12\")");  // names compared without case
    EXPECT_EQ(std::string::npos, twice.find("4")) << twice;
    EXPECT_EQ("nil\n", twice.substr(twice.size() - 4)) << twice;
}

TEST_F(AppHosting, UnloadingItselfBusyRefusedOrAbsentIsAnError) {
    ASSERT_EQ("\"level13\"\n", Printed("(application-load \"level13\")"));
    ASSERT_EQ("\"stubborn\"\n", Printed("(application-load \"stubborn\")"));
    struct Case {
        const char* call;
        const char* printed;
    };
    const Case cases[] = {
        {"(level13-unload \"level13\")", "78\n"},   // itself
        {"(level13-unload \"stubborn\")", "79\n"},  // refused by the application
        {"(level13-unload \"nothere\")", "80\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printed, Printed(c.call)) << c.call;
    const std::string refused = Printed("(application-unload \"stubborn\")");
    EXPECT_NE(std::string::npos, refused.find(Message(interp::kAppMsgUnloadFailed))) << refused;
    EXPECT_NE(std::string::npos, Printed("(applications)").find("stubborn-app")) << "a refusal keeps it";
    const std::string absent = Printed("(application-unload \"nothere\")");
    EXPECT_NE(std::string::npos, absent.find(Message(interp::kAppMsgUnloadNotLoaded))) << absent;
    // An unload the application allows: op 101, then op 0; its functions are gone.
    ASSERT_EQ("\"level13\"\n", Printed("(application-unload \"level13\")"));
    EXPECT_NE(std::string::npos, Log("level13").find("op 101\nop 0\n")) << Log("level13");
    EXPECT_NE(std::string::npos, Printed("(level13-wait 1)").find("error: "))
        << "its functions are forgotten";
}

TEST_F(AppHosting, TheSampleAnswersValuesOfEveryKind) {
    ASSERT_EQ("\"sample\"\n", Printed("(application-load \"sample\")"));
    struct Case {
        const char* call;
        const char* printed;
    };
    const Case cases[] = {
        {"(sample-add 2 3)", "5\n"},
        {"(sample-add 1.5 2)", "3.5\n"},
        {"(sample-add 30000 30000)", "60000.0\n"},  // a long past a short's range reads as a real
        {"(sample-echo \"text\")", "\"text\"\n"},
        {"(sample-echo '(1.0 2.0))", "(1.0 2.0)\n"},
        {"(sample-echo nil)", "nil\n"},
        {"(sample-echo)", "nil\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printed, Printed(c.call)) << c.call;
    // 600 characters go to the application and come back as long texts (the value stays on this side: the
    // test's editor reads no long answer).
    Printed("(setq s \"\")");
    Printed("(dotimes (i 600) (setq s (concat s \"x\")))");
    EXPECT_EQ("600\n", Printed("(string-length (sample-echo s))"));
    EXPECT_EQ("T\n", Printed("(equal s (sample-echo s))"));
    EXPECT_EQ("\"y\"\n", Printed("(substring (sample-echo (concat s \"y\")) 600)"));
    // A list-language function may hand application functions on.
    EXPECT_EQ("9\n", Printed("(apply 'sample-add '(4 5))"));
}

TEST_F(AppHosting, ApplicationsCallEachOthersFunctionsThroughTheRelay) {
    ASSERT_EQ("\"sample\"\n", Printed("(application-load \"sample\")"));
    ASSERT_EQ("\"second\"\n", Printed("(application-load \"second\")"));
    EXPECT_EQ("9\n", Printed("(sample-relay \"second-add\" 4 5)"));
    EXPECT_EQ("\"both\"\n", Printed("(second-relay \"sample-echo\" \"both\")"));
    EXPECT_EQ("nil\n", Printed("(sample-relay \"no-such-function\" 1)"));  // refused: 103, then -5
    EXPECT_EQ("3\n", Printed("(sample-add 1 2)")) << "the caller goes on after a refused relay";
}

TEST_F(AppHosting, AnApplicationThatDiesInACallIsRemovedAndTheSessionGoesOn) {
    ASSERT_EQ("\"sample\"\n", Printed("(application-load \"sample\")"));
    ASSERT_EQ("\"second\"\n", Printed("(application-load \"second\")"));
    const std::string died = Printed("(sample-exit)");
    EXPECT_NE(std::string::npos, died.find(Message(interp::kAppMsgDiedInCall))) << died;
    const std::string listed = Printed("(applications)");
    EXPECT_EQ(std::string::npos, listed.find("sample-app")) << listed;
    EXPECT_NE(std::string::npos, listed.find("second-app")) << listed;
    EXPECT_NE(std::string::npos, Printed("(sample-add 1 2)").find("error: "))
        << "its functions are forgotten";
    EXPECT_EQ("3\n", Printed("(second-add 1 2)"));
    // Dying inside a relayed call: the caller is answered with a refusal, not an error.
    EXPECT_EQ("\"sample\"\n", Printed("(application-load \"sample\")"));
    EXPECT_EQ(Message(interp::kAppMsgDiedInCall) + "\nnil\n", Printed("(second-relay \"sample-exit\")"));
    EXPECT_EQ("7\n", Printed("(second-add 3 4)"));
}

TEST_F(AppHosting, NoticesReachEveryApplicationAndTheEndUnloadsThemAll) {
    ASSERT_EQ("\"level13\"\n", Printed("(application-load \"level13\")"));
    ASSERT_EQ("\"watcher\"\n", Printed("(application-load \"watcher\")"));
    for (int notice : {kInputGetFileSave, kInputGetFileOpen}) {
        ChannelClear(Ch());
        EXPECT_EQ(0, InputGet(notice));
        EXPECT_EQ(1, ChannelOpGet(Ch()));  // -1
    }
    for (const char* name : {"level13", "watcher"})
        EXPECT_NE(std::string::npos, Log(name).find("op 14\nop 15\n")) << name << ": " << Log(name);
    // While everything is unloaded at the end, the watcher's request for the editor is refused.
    ChannelEditorLinkEnd(Ch());
    ended_ = true;
    EXPECT_NE(std::string::npos, Log("watcher").find("op 101\nop 5\neditor 5\n")) << Log("watcher");
    EXPECT_NE(std::string::npos, Log("level13").find("op 101\nop 0\n")) << Log("level13");
    EXPECT_EQ(nullptr, interp::AppListHead());
}

TEST_F(AppHosting, TheStartupListLoadsAtTheFirstSession) {
    folder_.Write("applications.txt",
                  "sample\n\n" + std::string(70, 'y') + "\nlevel12\nlevel14\n");  // a long line is skipped
    ChannelClear(Ch());
    ChannelPutShort(Ch(), 1);
    ChannelPutValue(Ch(), nullptr);
    ASSERT_EQ(0, InputGet(kInputGetSessionStart));
    EXPECT_EQ("2\n", Printed("(sample-add 1 1)"));
    EXPECT_EQ("5\n", Printed("(level12-wait 5)"));
    const std::string listed = Printed("(applications)");
    EXPECT_NE(std::string::npos, listed.find("level12-app")) << listed;
    EXPECT_EQ(std::string::npos, listed.find("level14-app")) << listed;
    EXPECT_EQ(0, interp::AppLoadCount());
}

}  // namespace
}  // namespace drafter
