// In-process applications' connections against the real list-language side (the task of the editor's link)
// and the editor's own request loop: attaching, defining functions that list-language code then calls
// through the relay (606), values returned (a 600-character text as a long text), variables, the handler
// table, the answer mapping, the editor's notices reaching the module's message entry, and the list of
// attached applications.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/message_file.h"
#include "foundation/path.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "programming/api/app_connection.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/request_loop.h"
#include "tests/programming/list_side.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

std::vector<int> g_events;
int g_freeCurrent = 0;  // what freeing the current arguments answered inside a handler

int RecordEvents(int event, AppConnection*) {
    g_events.push_back(event);
    return 0;
}

// Handler 1: twice its short argument. Handler 2: a text of 600 characters. Handler 3: the number of its
// arguments, after trying to free them.
int Twice(int) {
    const TypedValueNode* args = ApiCurrentArguments();
    const int value = args && args->item.code == kApiResultOffset + kTypedShort ? args->item.value.int16 : -1;
    return ApiReturnShort(2 * value) == kApiNormal ? 1 : 3;
}
int LongText(int) {
    std::string text(600, 'z');
    TypedValueNode node{};
    node.item.code = kApiResultOffset + kTypedText;
    node.item.value.text = text.data();
    return ApiReturnValue(&node) == kApiNormal ? 1 : 3;
}
int CountArguments(int) {
    g_freeCurrent = ApiValueListFree(ApiCurrentArguments());
    int n = 0;
    for (const TypedValueNode* p = ApiCurrentArguments(); p; p = p->next) ++n;
    return ApiReturnShort(n) == kApiNormal ? 1 : 3;
}
int Nothing(int) {
    return 0;
}
// Handler 6: the list 1 to n of its short argument.
int Range(int) {
    const TypedValueNode* args = ApiCurrentArguments();
    const int n = args ? args->item.value.int16 : 0;
    std::vector<TypedValueNode> nodes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes[static_cast<std::size_t>(i)].item.code = kApiResultOffset + kTypedShort;
        nodes[static_cast<std::size_t>(i)].item.value.int16 = static_cast<std::int16_t>(i + 1);
        nodes[static_cast<std::size_t>(i)].next =
            i + 1 < n ? &nodes[static_cast<std::size_t>(i) + 1] : nullptr;
    }
    return ApiReturnList(n ? nodes.data() : nullptr) == kApiNormal ? 1 : 3;
}
int Failing(int) {
    return 7;
}

class AppConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded())
            opened_ = MsgTableOpen(MsgTableDefaultPath(), [](const MsgTableError&) {}) >= 0;
        AppConnectionReset();
        AppConnectionInstall();
        ASSERT_TRUE(list_side::Open());
        g_events.clear();
        connection_.name = "fake";
        ApiRegistryAdd("fake", &connection_, &RecordEvents);
    }
    void TearDown() override {
        ApiHandlerTableClear(&connection_);
        ChannelEditorLinkEnd(Ch());
        RequestLoopServicesSet({});
        RequestLoopReset();
        AppConnectionReset();
        if (opened_) MsgTableClose(0);
    }
    static RequestChannel& Ch() { return RequestChannelMain(); }
    static std::string Printed(const char* text) { return list_side::Printed(text); }

    AppConnection connection_;
    bool opened_ = false;
};

TEST_F(AppConnectionTest, AttachingSendsOnceAndTheNameIsTakenOnce) {
    EXPECT_EQ(-1, ApiAttach(nullptr));
    ASSERT_EQ(100, ApiAttach(&connection_));
    EXPECT_GT(connection_.id, 0);
    ASSERT_NE(nullptr, interp::AppListHead());
    EXPECT_EQ(interp::kAppOriginAttached, interp::AppListHead()->origin);
    // Attached already: nothing is sent (a send would fail on the closed channel).
    Ch().closed = 1;
    EXPECT_EQ(100, ApiAttach(&connection_));
    EXPECT_EQ(1, Ch().connected);
    Ch().closed = 0;
    // Another connection of the same name is refused by the list-language side.
    AppConnection twin;
    twin.name = "FAKE";
    EXPECT_EQ(-1, ApiAttach(&twin));
    EXPECT_EQ(0, twin.attached);
    EXPECT_EQ(nullptr, ApiCurrentName());  // the refused connection is current, and not attached
    ASSERT_EQ(100, ApiAttach(&connection_));
    EXPECT_STREQ("fake", ApiCurrentName());
}

TEST_F(AppConnectionTest, ListLanguageCodeCallsTheApplicationsHandlers) {
    ASSERT_EQ(100, ApiAttach(&connection_));
    struct Row {
        int number;
        const char* name;
        ApiHandler handler;
    };
    const Row rows[] = {
        {1, "fake-twice", &Twice},     {2, "fake-long", &LongText},   {3, "fake-count", &CountArguments},
        {4, "fake-nothing", &Nothing}, {5, "fake-failing", &Failing}, {6, "fake-range", &Range},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(kApiNormal, ApiDefineFunction(r.number, r.name)) << r.name;
        ASSERT_EQ(kApiNormal, ApiSetHandler(r.handler, r.number)) << r.name;
    }
    struct Case {
        const char* call;
        const char* printed;
    };
    const Case cases[] = {
        {"(fake-twice 21)", "42\n"},
        {"(string-length (fake-long))", "600\n"},  // returned as a long text
        {"(fake-count 1 \"two\" 3.0 '(4 5))", "4\n"},
        {"(fake-nothing)", "nil\n"},
        // Values past one buffer: arguments and a returned list run on into further buffers.
        {"(fake-count 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30)",
         "30\n"},
        {"(fake-range 5)", "(1 2 3 4 5)\n"},
        {"(length (fake-range 40))", "40\n"},
        {"(nth 39 (fake-range 40))", "40\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printed, Printed(c.call)) << c.call;
    std::string fifty = "(fake-count";  // three buffers of arguments
    for (int i = 1; i <= 50; ++i) fifty += " " + std::to_string(i);
    EXPECT_EQ("50\n", Printed((fifty + ")").c_str()));
    EXPECT_EQ(kApiError, g_freeCurrent) << "the current call's arguments cannot be freed";
    // A handler that fails: the call ends with a wrong answer, and the session goes on.
    EXPECT_NE(std::string::npos, Printed("(fake-failing)").find("error: "));
    EXPECT_EQ("42\n", Printed("(fake-twice 21)"));
    // Undefined again: the symbol no longer calls the application.
    ASSERT_EQ(kApiNormal, ApiUndefineFunction(1, "fake-twice"));
    EXPECT_NE(std::string::npos, Printed("(fake-twice 21)").find("error: "));
    EXPECT_EQ(kApiError, ApiUndefineFunction(1, "fake-twice")) << "undefined twice";
}

TEST_F(AppConnectionTest, HandlerTableReplacesAndRemovesByNumber) {
    ASSERT_EQ(100, ApiAttach(&connection_));
    ASSERT_EQ(kApiNormal, ApiSetHandler(&Twice, 1));
    ASSERT_EQ(kApiNormal, ApiSetHandler(&Nothing, 2));
    ASSERT_EQ(kApiNormal, ApiSetHandler(&Failing, 3));
    ASSERT_EQ(kApiNormal, ApiSetHandler(&LongText, 1));  // replaces, keeps its place
    ASSERT_EQ(kApiNormal, ApiSetHandler(nullptr, 2));    // the second of three
    EXPECT_EQ(kApiError, ApiSetHandler(nullptr, 9));     // no such entry
    std::vector<std::pair<int, ApiHandler>> table;
    for (const ApiHandlerEntry* e = connection_.handlers; e; e = e->next)
        table.emplace_back(e->number, e->handler);
    const std::vector<std::pair<int, ApiHandler>> expected = {{1, &LongText}, {3, &Failing}};
    EXPECT_EQ(expected, table);
    // Calling by the current function number: 1 for a handler's 0 or 1, 3 otherwise, 0 without one.
    connection_.currentFunction = 3;
    EXPECT_EQ(3, ApiCallHandler(&connection_));
    connection_.currentFunction = 2;
    EXPECT_EQ(0, ApiCallHandler(&connection_));
}

TEST_F(AppConnectionTest, AnswersAreMappedAndFailuresReadAsTheirCodes) {
    EXPECT_EQ(-3, ApiRequest(kAppOpAttachedDefine, 1, 0)) << "not attached";
    ASSERT_EQ(100, ApiAttach(&connection_));
    EXPECT_EQ(-3, ApiRequest(kAppOpAttachedDefine, 3, 0)) << "no such mode";
    struct Case {
        const char* what;
        std::int32_t id;  // record 1 of a define request
        int expected;
    };
    const Case cases[] = {
        {"609 → 100", connection_.id, 100},
        {"610 → -1", connection_.id + 99, -1},  // no application of that id
    };
    for (const Case& c : cases) {
        ChannelClear(Ch());
        ChannelRecordTypeSet(Ch(), 0, kTypedShort);
        ChannelPut16(Ch(), ChannelValueOffset(0), 8);
        ChannelRecordTypeSet(Ch(), 1, kTypedLong);
        ChannelPut32(Ch(), ChannelValueOffset(1), c.id);
        ChannelRecordTypeSet(Ch(), 2, kTypedText);
        std::strcpy(reinterpret_cast<char*>(Ch().buffer + ChannelValueOffset(2)), "mapped");
        ChannelRecordTypeSet(Ch(), 3, kTypedEnd);
        EXPECT_EQ(c.expected, ApiRequest(kAppOpAttachedDefine, 1, 0)) << c.what;
    }
    // A failed exchange reads as 13.
    {
        ConsoleCapture quiet;
        Ch().closed = 1;
        EXPECT_EQ(kApiAnswerFailed, ApiRequest(kAppOpAttachedDefine, 1, 0));
    }
    Ch().closed = 0;
    Ch().connected = 1;
}

TEST_F(AppConnectionTest, VariablesAreReadAndSetByName) {
    ASSERT_EQ(100, ApiAttach(&connection_));
    TypedValueNode value{};
    value.item.code = kApiResultOffset + kTypedShort;
    value.item.value.int16 = 42;
    ASSERT_EQ(kApiNormal, ApiSetVariable("answer", &value));
    EXPECT_EQ("42\n", Printed("answer"));
    Printed("(setq greeting \"hello\")");
    TypedValueNode* got = nullptr;
    ASSERT_EQ(kApiNormal, ApiGetVariable("greeting", &got));
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(kApiResultOffset + kTypedText, got->item.code);
    EXPECT_STREQ("hello", got->item.value.text);
    ApiValueListFree(got);
    ASSERT_EQ(kApiNormal, ApiSetVariable("answer", nullptr));
    EXPECT_EQ("nil\n", Printed("answer"));
    for (const char* bad : {"", "two words", "semi;colon", "quote'd", "(paren"}) {
        ApiErrorNumber = 0;
        EXPECT_EQ(kApiError, ApiGetVariable(bad, &got)) << bad;
        EXPECT_EQ(kApiErrBadName, ApiErrorNumber) << bad;
    }
    EXPECT_EQ(kApiError, ApiGetVariable(nullptr, &got));
    EXPECT_EQ(kApiErrNullArgument, ApiErrorNumber);
}

TEST_F(AppConnectionTest, NoticesAndListsReachTheAttachedApplication) {
    ASSERT_EQ(100, ApiAttach(&connection_));
    // The editor's notices: 14 (saved) reaches the module as event 9, 15 (opened) as events 7 and 4, 22
    // (resumed) as event 6.
    for (int notice : {kInputGetFileSave, kInputGetFileOpen, kInputGetSessionBegin}) {
        ChannelClear(Ch());
        EXPECT_EQ(0, InputGet(notice));
    }
    const std::vector<int> expected = {kApiEventSave, kApiEventDrawingEnd, kApiEventUnload, kApiEventResume};
    EXPECT_EQ(expected, g_events);
    EXPECT_EQ("(\"fake\")\n", Printed("(applications-attached)"));
    EXPECT_EQ("nil\n", Printed("(applications)")) << "attached applications are not loaded from files";
}

TEST_F(AppConnectionTest, AnAttachedApplicationInvokesAFunctionOfALoadedOne) {
    // The sample application, loaded from a support folder of the test's own.
    testing_support::TempFolder folder;
    ASSERT_EQ(0, symlink(DRAFTER_SAMPLE_APP, (folder.Dir() + "sample-app").c_str()));
    const std::string dir = folder.Dir();
    const char* lists[] = {dir.c_str(), nullptr};
    SupportDirectoriesUse(lists);
    ASSERT_EQ(100, ApiAttach(&connection_));
    ASSERT_EQ("\"sample\"\n", Printed("(application-load \"sample\")"));
    // (sample-add 2 3) through the relay: 607, the list with 1, the end of the call as 608 (read as 103).
    TypedValueNode arguments[3]{};
    arguments[0].item.code = kApiResultOffset + kTypedText;
    std::string name = "sample-add";
    arguments[0].item.value.text = name.data();
    arguments[0].next = &arguments[1];
    arguments[1].item.code = kApiResultOffset + kTypedShort;
    arguments[1].item.value.int16 = 2;
    arguments[1].next = &arguments[2];
    arguments[2].item.code = kApiResultOffset + kTypedShort;
    arguments[2].item.value.int16 = 3;
    TypedValueNode* result = nullptr;
    ASSERT_EQ(kApiNormal, ApiInvoke(arguments, &result));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(kApiResultOffset + kTypedShort, result->item.code);
    EXPECT_EQ(5, result->item.value.int16);
    ApiValueListFree(result);
    // A name no application defines: refused, and the session goes on.
    name = "no-such-function";
    EXPECT_EQ(kApiError, ApiInvoke(arguments, &result));
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ("7\n", Printed("(sample-add 3 4)"));
    SupportDirectoriesUse(nullptr);
}

TEST_F(AppConnectionTest, ModulesByFileGoThroughTheModuleSeam) {
    testing_support::TempFolder folder;
    folder.Write("present.so", "module");
    const std::string dir = folder.Dir();
    const char* lists[] = {dir.c_str(), nullptr};
    SupportDirectoriesUse(lists);
    static int s_answer = 0;
    static std::string s_path;
    const ApiModuleService previous = ApiModuleServiceSet([](int, const char* path) {
        s_path = path;
        return s_answer;
    });
    struct Case {
        const char* name;
        int load;
        int answer;  // the module seam's
        int result;
        int error;
    };
    const Case cases[] = {
        {"absent.so", 1, 1, kApiError, kApiErrModuleNotFound},
        {"present.so", 1, 1, kApiNormal, 0},
        {"present.so", 1, 0, kApiError, kApiErrModuleLoad},
        {"present.so", 0, 1, kApiNormal, 0},
        {"present.so", 0, 0, kApiError, kApiErrModuleUnload},
        {"", 1, 1, kApiError, kApiErrNullArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.load ? " load" : " unload"));
        s_answer = c.answer;
        ApiErrorNumber = 0;
        EXPECT_EQ(c.result, c.load ? ApiModuleLoad(c.name) : ApiModuleUnload(c.name));
        EXPECT_EQ(c.error, ApiErrorNumber);
        if (c.result == kApiNormal) {
            EXPECT_EQ(dir + "present.so", s_path);
        }
    }
    // Without the module manager, 614 from the list-language side answers 0 with error number 93.
    ApiModuleServiceSet(nullptr);
    EXPECT_EQ(0, ApiApplicationService(614, "present.so"));
    EXPECT_EQ(kApiErrModuleLoad, ApiErrorNumber);
    ApiModuleServiceSet(previous);
    SupportDirectoriesUse(nullptr);
}

}  // namespace
}  // namespace drafter
