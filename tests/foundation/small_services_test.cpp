/*
 * Exercises a set of small helper routines with tables of inputs and expected results: settings,
 * message texts, file kinds, name look-ups, reactor events, entity reset and window calls. Helpers
 * that reach outside themselves get fakes, which log the calls they receive and return distinct
 * numbers, so a test can tell which object answered and in what order. The settings look-up and
 * the window services are installed process-wide, so a test that sets one must undo it before the
 * next test runs. The file tests work on a real temporary directory that is made and removed
 * around each of them.
 */
#include "foundation/small_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/dictionary.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "foundation/text_string.h"

namespace drafter {
namespace {

// ---- Settings ------------------------------------------------------------------------------------------

const char* g_memoryValue = nullptr;
// Answers for "HeapSize" alone, with whatever the running test last put in g_memoryValue. A null
// result stands for a setting that is not there, which differs from one whose text is "0".
const char* MemorySetting(const char* name) {
    return std::strcmp(name, "HeapSize") == 0 ? g_memoryValue : nullptr;
}

TEST(SmallServicesTest, SettingMemorySizeTakesSmallNumbersAsMegabytes) {
    SettingLookupSet(MemorySetting);
    // The switch from megabytes to plain bytes lies between 9999 and 10000: "64" gives 64 *
    // 1048576 = 67108864, while "20000" stays 20000. Leading blanks are skipped, and text that is
    // negative or not a number gives 0.
    struct Case {
        const char* text;
        std::size_t expected;
    } cases[] = {
        {"64", 67108864}, {"20000", 20000},    {"9999", std::size_t{9999} << 20},
        {"10000", 10000}, {"  12", 12u << 20}, {"0", 0},
        {"abc", 0},       {"-5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_memoryValue = c.text;
        // 77 is a marker that no case expects, so a routine that forgets to write the result is
        // caught even where the expected value is 0.
        std::size_t out = 77;
        EXPECT_EQ(c.expected, SettingMemorySize(&out, "HeapSize"));
        EXPECT_EQ(c.expected, out);
    }
    g_memoryValue = nullptr;
    std::size_t out = 77;
    EXPECT_EQ(0u, SettingMemorySize(&out, "HeapSize"));
    EXPECT_EQ(77u, out);  // untouched when the setting is missing
    g_memoryValue = "64";
    // The output pointer is optional; the return value carries the size by itself.
    EXPECT_EQ(67108864u, SettingMemorySize(nullptr, "HeapSize"));
    // The look-up outlives this test, so it is taken out again to keep later tests from reading
    // g_memoryValue.
    SettingLookupSet(nullptr);
}

TEST(SmallServicesTest, MemoryBudgetIsRoundedAndClamped) {
    // The expected figures follow from taking 4000000 off, rounding down to a whole million and
    // clamping to 2000000..64000000. So 30700000 gives 26700000 and then 26000000, and 67999999
    // gives 63000000, just under the upper limit. An input of 0 must end at the minimum: the type
    // is unsigned, so a plain subtraction would wrap to a huge number and end at the maximum.
    struct Case {
        std::size_t available;
        std::size_t expected;
    } cases[] = {
        {5500000, 2000000}, {100000000, 64000000}, {30700000, 26000000}, {0, 2000000},
        {6999999, 2000000}, {10000000, 6000000},   {68000000, 64000000}, {67999999, 63000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, MemoryBudgetFromAvailable(c.available)) << c.available;
    }
    // The default depends on the machine running the test, so only the limits and the step can be
    // checked, not an exact figure.
    const std::size_t budget = MemoryBudgetDefault();
    EXPECT_GE(budget, kMemoryBudgetMin);
    EXPECT_LE(budget, kMemoryBudgetMax);
    EXPECT_EQ(0u, budget % kMemoryBudgetStep);
}

// ---- Texts ---------------------------------------------------------------------------------------------

TEST(SmallServicesTest, ErrorCodeMessageComesFromGroup244) {
    // The texts come from the message table, so it has to be open before the first look-up; -1
    // reports that opening failed.
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    ASSERT_NE(nullptr, ErrorCodeMessage(ENOENT));
    EXPECT_STREQ("No such file or folder.", ErrorCodeMessage(ENOENT));
    EXPECT_STREQ("No space left on the disk.", ErrorCodeMessage(ENOSPC));
    // A code without a text gives null, not a general message, so callers must be ready for a null
    // pointer.
    EXPECT_EQ(nullptr, ErrorCodeMessage(22));
    EXPECT_EQ(nullptr, ErrorCodeMessage(0));
    EXPECT_EQ(nullptr, ErrorCodeMessage(9999));
    MsgTableClose(0);
}

TEST(SmallServicesTest, KeywordValueCutsTheValueInPlace) {
    // Four outcomes are told apart: a value, a keyword without a value, text that is no keyword,
    // and text starting with "?", which comes back whole. Blanks around a value are dropped, and
    // of "12 more" just the last word is returned. A "$" inside the text, as in "$Rev:12$ 3",
    // leaves no value.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$Rev: 42 $", "42"},         {"$Rev:   7.1$", "7.1"},    {"$Rev:12 more", "more"},
        {"$Rev: $", kKeywordNoValue}, {"$Rev:", kKeywordNoValue}, {"$Rev:12$ 3", kKeywordNoValue}, {"$Date: 1 $", kKeywordNotKeyword},
        {"", kKeywordNotKeyword},     {"?as it is", "?as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer(c.text);
        // The routine cuts the text where it stands, so it needs a writable, zero-terminated copy;
        // writing into the literals of the table would be undefined.
        std::vector<char> text(buffer.begin(), buffer.end());
        text.push_back('\0');
        const char* value = KeywordValue(text.data());
        EXPECT_STREQ(c.expected, value);
        // This compares addresses, not characters. The two constants live outside the buffer, so
        // the range check below applies just to results that point into the text, which therefore
        // stay valid only as long as the buffer does.
        if (value != kKeywordNoValue && value != kKeywordNotKeyword) {
            EXPECT_GE(value, text.data());  // a part of the text itself
            EXPECT_LT(value, text.data() + text.size());
        }
    }
    EXPECT_STREQ(kKeywordNotKeyword, KeywordValue(nullptr));
}

// ---- File kinds ----------------------------------------------------------------------------------------

class SmallServicesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/small_services_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        file_ = dir_ + "/data.txt";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(file_) << "data";
    }
    // Removing a file needs write permission on its directory, not on the file, so this also works
    // after a test has set the mode to 0000.
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string dir_, file_;
};

// The result grows in steps: 0 for no file, 1 for one that exists but cannot be read, 3 for
// readable, 7 for readable and writable. Write permission without read permission (0200) still
// gives 1, so the value must not be taken as independent permission bits.
TEST_F(SmallServicesFileTest, FileAccessKindByPermissions) {
    EXPECT_EQ(0, FileAccessKind((dir_ + "/absent").c_str()));
    EXPECT_EQ(0, FileAccessKind(nullptr));
    EXPECT_EQ(7, FileAccessKind(file_.c_str()));
    // The superuser can read and write whatever the mode says, so the cases below would give other
    // results. The checks above do not depend on that and run for every user.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_EQ(0, chmod(file_.c_str(), 0400));
    EXPECT_EQ(3, FileAccessKind(file_.c_str()));
    ASSERT_EQ(0, chmod(file_.c_str(), 0200));
    EXPECT_EQ(1, FileAccessKind(file_.c_str()));
    ASSERT_EQ(0, chmod(file_.c_str(), 0000));
    EXPECT_EQ(1, FileAccessKind(file_.c_str()));
}

// 0 is a disk file and 2 a character device; a pipe and a null pointer both give -1.
TEST_F(SmallServicesFileTest, OpenFileKindOfDiskDeviceAndPipe) {
    std::FILE* disk = std::fopen(file_.c_str(), "r");
    ASSERT_NE(nullptr, disk);
    EXPECT_EQ(0, OpenFileKind(disk));
    std::fclose(disk);
    std::FILE* device = std::fopen("/dev/null", "r");
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(2, OpenFileKind(device));
    std::fclose(device);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    std::FILE* pipeFile = fdopen(fds[0], "r");
    ASSERT_NE(nullptr, pipeFile);
    EXPECT_EQ(-1, OpenFileKind(pipeFile));
    // Closing the stream also closes fds[0], which it took over through fdopen, so just the write
    // end is left to close by hand.
    std::fclose(pipeFile);
    close(fds[1]);
    EXPECT_EQ(-1, OpenFileKind(nullptr));
}

TEST_F(SmallServicesFileTest, StreamConsoleLikeNeedsAFileAndADeviceFlag) {
    std::FILE* file = std::fopen(file_.c_str(), "r");
    ASSERT_NE(nullptr, file);
    // Either device flag is enough, but a file must be present as well. The file used here is an
    // ordinary disk file, so the answer comes from the flags and not from examining the file.
    struct Case {
        bool withFile;
        std::uint32_t flags;
        bool expected;
    } cases[] = {
        {true, kStreamConsoleDevice, true},
        {true, kStreamCharDevice, true},
        {true, kStreamRead, false},
        {false, kStreamConsoleDevice, false},
    };
    for (const Case& c : cases) {
        PagedFile stream{};
        stream.file = c.withFile ? file : nullptr;
        stream.flags = c.flags;
        EXPECT_EQ(c.expected, StreamConsoleLike(&stream)) << c.flags;
    }
    EXPECT_FALSE(StreamConsoleLike(nullptr));
    std::fclose(file);
}

// ---- Named look-ups ------------------------------------------------------------------------------------

TEST(SmallServicesTest, StrUpperSimpleUpperCasesEveryCharacterInPlace) {
    // An array gives the routine its own writable copy of the literal. The same pointer comes
    // back, so calls can be nested, and digits, dashes and blanks stay as they are.
    char text[] = "Layer-7 name_b";
    EXPECT_EQ(text, StrUpperSimple(text));
    EXPECT_STREQ("LAYER-7 NAME_B", text);
    EXPECT_EQ(nullptr, StrUpperSimple(nullptr));
}

TEST(SmallServicesTest, PathSlashAppendAddsOneSeparator) {
    // An empty text stays empty: adding a separator would turn "no directory" into the root
    // directory "/".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"dir", "dir/"}, {"dir/", "dir/"}, {"/", "/"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        PathSlashAppend(text);
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(SmallServicesTest, NamedMapLookupFindsTheUpperCasedName) {
    // The entry is stored under an upper-case key and found by either spelling. The names passed
    // in are literals, so the look-up must not change them in place the way StrUpperSimple does.
    Dictionary map(4, 1, 0);
    auto* value = new TextString("menu");
    ASSERT_EQ(nullptr, map.AddText("MENUS", value, nullptr));
    EXPECT_EQ(value, NamedMapLookup(&map, "menus"));
    EXPECT_EQ(value, NamedMapLookup(&map, "MENUS"));
    EXPECT_EQ(nullptr, NamedMapLookup(&map, "other"));
    EXPECT_EQ(nullptr, NamedMapLookup(nullptr, "menus"));
    EXPECT_EQ(nullptr, NamedMapLookup(&map, nullptr));
}

// ---- Reactor notification ------------------------------------------------------------------------------

struct FakePart : ReactorPart {
    std::vector<int> events;
    int ReactorEvent(int event, void*) override {
        events.push_back(event);
        // Parts answer from 100 up and members from 200 up, so the result alone shows which kind
        // of object handled the event: event 3 gives 103 from a part and 203 from a member.
        return 100 + event;
    }
};
struct FakeMember : ReactorListMember {
    // Null means that the member has no part, a case the notification has to pass over.
    FakePart* part = nullptr;
    std::vector<int> events;
    ReactorPart* MemberReactorPart() override { return part; }
    int MemberEvent(int event, void*) override {
        events.push_back(event);
        return 200 + event;
    }
};
struct FakeList : ReactorListHolder {
    std::vector<ReactorListMember*> members;
    int ReactorCount() const override { return static_cast<int>(members.size()); }
    // There is no range check, so the index must stay below ReactorCount(), and the returned entry
    // itself may be null.
    ReactorListMember* ReactorAt(int i) const override { return members[static_cast<std::size_t>(i)]; }
};

TEST(SmallServicesTest, ReactorNotifyRoutesEventsByCode) {
    enum Route { kNone, kPart, kSelf };
    // Both routines send events 0 to 15 to the part. They differ above that: 16 to 18 reach the
    // members for an entity but nobody for a list, while 19 to 25 and 27 reach the members for a
    // list but nobody for an entity. The ranges include both ends.
    struct Case {
        bool entity;
        int firstEvent, lastEvent;
        Route route;
    } cases[] = {
        {false, 0, 15, kPart},  {false, 16, 18, kNone}, {false, 19, 25, kSelf}, {false, 26, 26, kNone},
        {false, 27, 27, kSelf}, {false, 28, 30, kNone}, {false, -1, -1, kNone}, {true, 0, 15, kPart},
        {true, 16, 18, kSelf},  {true, 19, 27, kNone},
    };
    for (const Case& c : cases) {
        for (int event = c.firstEvent; event <= c.lastEvent; ++event) {
            SCOPED_TRACE(testing::Message() << (c.entity ? "entity " : "list ") << event);
            // Fresh objects for each event keep the logs down to what this one call caused.
            FakePart part;
            FakeMember withPart, withoutPart;
            withPart.part = &part;
            FakeList list;
            // The order is deliberate: a member without a part comes first and a null entry
            // second, so the loop must get past both to reach the part at the end.
            list.members = {&withoutPart, nullptr, &withPart};
            const int result = c.entity ? EntityReactorNotify(&list, event, nullptr)
                                        : ReactorListNotify(&list, event, nullptr);
            switch (c.route) {
                case kNone:
                    EXPECT_EQ(0, result);
                    EXPECT_TRUE(part.events.empty() && withPart.events.empty() && withoutPart.events.empty());
                    break;
                case kPart:
                    EXPECT_EQ(100 + event, result);
                    EXPECT_EQ(std::vector<int>{event}, part.events);
                    EXPECT_TRUE(withPart.events.empty() && withoutPart.events.empty());
                    break;
                case kSelf:
                    // Both members give the same number, so the result cannot show who answered
                    // last; the two logs prove that each was called exactly once.
                    EXPECT_EQ(200 + event, result);
                    EXPECT_EQ(std::vector<int>{event}, withPart.events);
                    EXPECT_EQ(std::vector<int>{event}, withoutPart.events);
                    EXPECT_TRUE(part.events.empty());
                    break;
            }
        }
    }
    EXPECT_EQ(0, ReactorListNotify(nullptr, 3, nullptr));
    FakeList empty;
    EXPECT_EQ(0, EntityReactorNotify(&empty, 3, nullptr));
}

// ---- Entity reset --------------------------------------------------------------------------------------

struct FakeEntity : ResettableEntity {
    bool open = true;
    // One letter is added per step, so the string records the order of the calls as well as their
    // number.
    std::string calls;
    bool EntityOpenForWrite() const override { return open; }
    void EntityClearCounters() override { calls += "c"; }
    void EntitySetDefaults() override { calls += "d"; }
    void EntityFreeItems() override { calls += "f"; }
};

TEST(SmallServicesTest, EntityResetClearsSetsAndFrees) {
    FakeEntity entity;
    EntityReset(&entity);
    EXPECT_EQ("cdf", entity.calls);
}

TEST(SmallServicesDeathTest, EntityResetOfAnEntityNotOpenForWriteIsFatal) {
    FakeEntity entity;
    entity.open = false;
    // The statement runs in a child process, so ending the program there does not stop the test
    // run. It must end by a normal exit with code 1, not by a signal.
    EXPECT_EXIT(EntityReset(&entity), ::testing::ExitedWithCode(1), "");
}

// ---- Window seams --------------------------------------------------------------------------------------

struct FakeWindow : WindowServices {
    std::vector<unsigned> indicators;
    // This is the state bit 0x800 plus low bits 0xFF. The low bits are there to show that changing
    // the state leaves the rest of the style alone.
    unsigned paneStyle = 0x8FF;
    int refreshes = 0;
    int bar = 0;
    std::vector<unsigned> dialogMessages;
    std::vector<unsigned> baseMessages;
    std::vector<unsigned> baseCommands;
    void* tool = nullptr;
    std::string toolCalls;
    bool child = false;
    int childCalls = 0;

    bool StatusBarSetIndicators(void*, const unsigned* ids, int count) override {
        // The identifiers are copied because the caller's array need not outlive the call.
        indicators.assign(ids, ids + count);
        return true;
    }
    unsigned StatusBarPaneStyle(void*, int pane) override { return pane == 0 ? paneStyle : 0; }
    void StatusBarSetPaneStyle(void*, int pane, unsigned style) override {
        if (pane == 0) paneStyle = style;
    }
    void StatusBarRefresh(void*) override { ++refreshes; }
    void* MainStatusBar() override { return &bar; }
    int DialogMessage(void*, const WindowMessage& m) override {
        dialogMessages.push_back(m.message);
        return 1;
    }
    std::intptr_t BaseMessage(void*, const WindowMessage& m) override {
        baseMessages.push_back(m.message);
        // The base call writes to the same log as the tool calls, which makes their relative order
        // visible.
        toolCalls += "b";
        return 5;
    }
    int BaseCommand(void*, unsigned id, std::intptr_t) override {
        baseCommands.push_back(id);
        return 9;
    }
    std::intptr_t BaseChildCall(void*, void*) override {
        ++childCalls;
        return 4;
    }
    bool IsChild(void*, void*) override { return child; }
    void* PendingTool(void*) override { return tool; }
    // A "?" marks a cancel for anything but the pending tool. Since the release clears the
    // pointer, cancelling a real tool after releasing it would show up this way too.
    void ToolCancel(void* t) override { toolCalls += t == tool ? "c" : "?"; }
    void PendingToolRelease(void*) override {
        toolCalls += "r";
        tool = nullptr;
    }
};

class SmallServicesWindowTest : public ::testing::Test {
protected:
    // The previous services are kept and put back in TearDown, because window_ dies with the
    // fixture and the global pointer would otherwise dangle.
    void SetUp() override { previous_ = WindowServicesSet(&window_); }
    void TearDown() override { WindowServicesSet(previous_); }
    FakeWindow window_;
    WindowServices* previous_ = nullptr;
    // Just the addresses of these two are used, as stand-alone handles for a bar and a view; the
    // fake never looks behind them.
    int bar_ = 0;
    int view_ = 0;
};

TEST_F(SmallServicesWindowTest, StatusBarIndicatorsAddOptionalOnesByState) {
    // Three indicators are always present and come first. Switching b on adds kIndicatorTablet
    // between the other two optional ones, so the position of the clock depends on the state.
    struct Case {
        int a, b, c;
        std::vector<unsigned> expected;
    } cases[] = {
        {0, 0, 0, {kIndicatorMessage, kIndicatorCoordinates, kIndicatorModes}},
        {1,
         0,
         1,
         {kIndicatorMessage, kIndicatorCoordinates, kIndicatorModes, kIndicatorSpace, kIndicatorClock}},
        {1,
         1,
         1,
         {kIndicatorMessage, kIndicatorCoordinates, kIndicatorModes, kIndicatorSpace, kIndicatorTablet,
          kIndicatorClock}},
    };
    for (const Case& c : cases) {
        // The call clears 0x800, so the style is set again for each case; otherwise the later
        // cases would pass even if nothing were done.
        window_.paneStyle = 0x8FF;
        EXPECT_TRUE(StatusBarIndicators(&bar_, c.a, c.b, c.c));
        EXPECT_EQ(c.expected, window_.indicators);
        EXPECT_EQ(0x0FFu, window_.paneStyle);
    }
}

TEST_F(SmallServicesWindowTest, StatusPaneFlagsSetsOrClearsTheStateBit) {
    // The argument works the other way round from the bit: 0 sets 0x800 and 1 clears it, so 0x8FF
    // becomes 0x0FF. Setting a bit that is already set changes nothing, but each of the four calls
    // still refreshes the bar.
    StatusPaneFlags(&bar_, 0);
    EXPECT_EQ(0x8FFu, window_.paneStyle);
    StatusPaneFlags(&bar_, 1);
    EXPECT_EQ(0x0FFu, window_.paneStyle);
    StatusPaneFlags(&bar_, 0);
    EXPECT_EQ(0x8FFu, window_.paneStyle);
    StatusPaneFlags(&bar_, 2);  // neither: only the refresh
    EXPECT_EQ(0x8FFu, window_.paneStyle);
    EXPECT_EQ(4, window_.refreshes);
}

TEST_F(SmallServicesWindowTest, MessageFilterPassesKeyAndMouseRanges) {
    // The values sit on both sides of each limit: 256 to 264 and 512 to 521 pass, ends included.
    // Anything else gives 0 and never reaches DialogMessage, as the log below confirms.
    struct Case {
        unsigned message;
        int expected;
    } cases[] = {{255, 0}, {256, 1}, {264, 1}, {265, 0}, {511, 0}, {512, 1}, {521, 1}, {522, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, MessageFilterKeyMouse(&view_, WindowMessage{c.message, 0, 0})) << c.message;
    }
    EXPECT_EQ((std::vector<unsigned>{256, 264, 512, 521}), window_.dialogMessages);
}

TEST_F(SmallServicesWindowTest, PendingToolIsCancelledAfterTheBaseOnButtonAndKeyMessages) {
    int tool = 0;
    for (unsigned message : {161u, 164u, 167u, 256u, 260u, 513u, 516u, 519u}) {
        // The release clears the pointer, so the tool has to be set again for every message.
        window_.tool = &tool;
        window_.toolCalls.clear();
        EXPECT_EQ(5, WindowPendingToolHandler(&view_, WindowMessage{message, 0, 0}));
        // The base handles the message first, then the tool is cancelled and last released. The
        // result is still the 5 from the base call.
        EXPECT_EQ("bcr", window_.toolCalls) << message;
        EXPECT_EQ(nullptr, window_.tool);
    }
    // These lie close to the messages above but must leave the pending tool alone.
    for (unsigned message : {160u, 257u, 512u, 514u}) {
        window_.tool = &tool;
        window_.toolCalls.clear();
        EXPECT_EQ(5, WindowPendingToolHandler(&view_, WindowMessage{message, 0, 0}));
        EXPECT_EQ("b", window_.toolCalls) << message;
    }
    window_.tool = nullptr;
    window_.toolCalls.clear();
    // 513 would cancel a tool, but none is pending, so just the base is called.
    WindowPendingToolHandler(&view_, WindowMessage{513, 0, 0});
    EXPECT_EQ("b", window_.toolCalls);
}

TEST_F(SmallServicesWindowTest, CommandHandlerSetsThePaneStateFirst) {
    // For 0xE001 the last argument decides: 0 clears the bit 0x800 and 1 sets it. 0xE002 sets it
    // even with 0. The command goes on to the base each time, whose 9 is returned.
    window_.paneStyle = 0x800;
    EXPECT_EQ(9, WindowCommandPaneHandler(&view_, 0xE001, 0));
    EXPECT_EQ(0u, window_.paneStyle);
    EXPECT_EQ(9, WindowCommandPaneHandler(&view_, 0xE001, 1));
    EXPECT_EQ(0x800u, window_.paneStyle);
    // The bit is cleared first so that setting it again can be seen.
    window_.paneStyle = 0;
    EXPECT_EQ(9, WindowCommandPaneHandler(&view_, 0xE002, 0));
    EXPECT_EQ(0x800u, window_.paneStyle);
    EXPECT_EQ((std::vector<unsigned>{0xE001, 0xE001, 0xE002}), window_.baseCommands);
}

TEST_F(SmallServicesWindowTest, BaseCallOnlyForAChild) {
    int other = 0;
    EXPECT_EQ(0, WindowBaseCallChildCheck(&view_, &other));
    window_.child = true;
    EXPECT_EQ(4, WindowBaseCallChildCheck(&view_, &other));
    // Two calls but one count: the first, made while IsChild answered false, returned 0 without
    // reaching the base.
    EXPECT_EQ(1, window_.childCalls);
}

TEST(SmallServicesTest, WindowRoutinesDoNothingWithoutTheWindowSide) {
    // With no services installed, each routine must return false or 0 without using the null
    // pointer. The messages 256 and 513 are ones that would be acted on otherwise, so the zeros
    // come from the missing services and not from the filter.
    WindowServices* previous = WindowServicesSet(nullptr);
    int bar = 0;
    EXPECT_FALSE(StatusBarIndicators(&bar, 1, 1, 1));
    StatusPaneFlags(&bar, 1);
    EXPECT_EQ(0, MessageFilterKeyMouse(&bar, WindowMessage{256, 0, 0}));
    EXPECT_EQ(0, WindowPendingToolHandler(&bar, WindowMessage{513, 0, 0}));
    EXPECT_EQ(0, WindowCommandPaneHandler(&bar, 0xE001, 0));
    EXPECT_EQ(0, WindowBaseCallChildCheck(&bar, &bar));
    WindowServicesSet(previous);
}

}  // namespace
}  // namespace drafter
