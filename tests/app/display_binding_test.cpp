// The display device binding and the session's support routines (app/display_binding.h), through a
// recording driver handed out by a driver entry of the test's own.
#include "app/display_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/command_entry.h"
#include "app/session_loop.h"
#include "commands/dimensions/dim_var_names.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/dim_vars.h"
#include "devices/console_screen.h"
#include "display/later_parts.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "input/input_services.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"

namespace drafter {
namespace {

// The table the test's entry hands out (null: the driver gives none) and how often it was asked.
const DisplayDriverOps* g_table = nullptr;
int g_entryCalls = 0;
int g_beeps = 0;

// The argument is ignored and g_table is read at the time of the call, so a test decides whether
// the next start succeeds by setting that pointer first.
const DisplayDriverOps* TestEntry(int) {
    ++g_entryCalls;
    return g_table;
}

// The binding state, session modes, session state, driver entry and input services are
// process-wide, so the fixture saves or resets each of them around a test; otherwise a bound
// driver or a changed mode would reach the next one.
class DisplayBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldEntry_ = DisplayDriverEntrySet(&TestEntry);
        // With no table set, a start fails, so a test that needs a bound device has to supply a
        // table first.
        g_table = nullptr;
        g_entryCalls = 0;
        g_beeps = 0;
        InputDeviceServices devices{};
        devices.beep = [] { ++g_beeps; };
        InputDeviceServicesSet(devices);
        savedModes_ = SessionModesGet();
        savedSessionState_ = SessionLoopStateGet().sessionState;
    }
    void TearDown() override {
        // The stop comes first, while the test's table and the binding state still exist, because
        // closing the device goes through the bound driver's close routine.
        DisplayDeviceStop();
        DisplayBindingState& s = DisplayBindingStateGet();
        // The release has to come before the assignment on the next line, which overwrites
        // textReader and would lose the only pointer used here to free it.
        if (s.textReader) TextReaderRelease(s.textReader);
        s = DisplayBindingState{};
        DisplayCallbacksReset();
        DisplayDriverEntrySet(oldEntry_);
        InputDeviceServicesSet(InputDeviceServices{});
        SessionModesGet() = savedModes_;
        SessionLoopStateGet().sessionState = savedSessionState_;
    }

    // Starts the device on the recording driver's table, adjusted by change.
    int StartOn(RecordingDriver& driver, void (*change)(DisplayDriverOps&) = nullptr) {
        // The table is copied into the fixture, so change edits that copy alone. As a member it
        // also outlives the test body and is still valid when TearDown stops the device.
        table_ = driver.Ops();
        if (change) change(table_);
        g_table = &table_;
        return DisplayDeviceStart(0);
    }

    DisplayDriverOps table_{};
    DisplayDriverEntry oldEntry_ = nullptr;
    SessionModes savedModes_;
    std::int16_t savedSessionState_ = 0;
};

// ---- Start and stop ------------------------------------------------------------------------------------

TEST_F(DisplayBindingTest, NullTableFailsWithBeepMessageAndNoTextHook) {
    // The capture has to exist before the start, since the failure message is printed during that
    // call.
    ConsoleCapture console;
    EXPECT_EQ(-1, DisplayDeviceStart(0));
    const DisplayBindingState& s = DisplayBindingStateGet();
    EXPECT_EQ(0, s.started);
    EXPECT_EQ(nullptr, s.textHook);
    EXPECT_EQ(1, g_beeps);
    EXPECT_NE(std::string::npos, console.Text().find("display driver did not start"));
    // No entry at all fails the same way.
    DisplayDriverEntrySet(nullptr);
    EXPECT_EQ(-1, DisplayDeviceStart(0));
    // The count runs on from the first failure: one beep for the null table and one for the
    // missing entry make 2.
    EXPECT_EQ(2, g_beeps);
}

TEST_F(DisplayBindingTest, AlreadyBoundAnswersZeroWithoutAskingTheDriver) {
    RecordingDriver driver;
    ASSERT_EQ(0, StartOn(driver));
    EXPECT_EQ(1, g_entryCalls);
    g_table = nullptr;  // a second start would fail if it asked
    // A null table makes a real start answer -1, so the 0 here, with the entry count still at 1,
    // shows that the started device is recognised before the entry is called.
    EXPECT_EQ(0, DisplayDeviceStart(0));
    EXPECT_EQ(1, g_entryCalls);
    EXPECT_EQ(0, g_beeps);
}

TEST_F(DisplayBindingTest, SizeWordRule) {
    struct Case {
        int word;
        int size, sizeWord, reduced;
    };
    // The size before a start is 0, so a kept positive word leaves size 0.
    const Case cases[] = {
        {0, 1, 2, 0},   {-5, 5, 2, 0}, {-1, 1, 2, 0}, {-32, 32, 2, 0}, {-33, 1, 2, 0},
        {-40, 1, 2, 0}, {3, 0, 2, 1},  {1, 0, 1, 0},  {7, 0, 7, 0},
    };
    // A word from -1 to -32 gives its magnitude as the size and 2 as the size word: -5 becomes
    // size 5. Zero and words below -32 fall back to size 1, so -33 gives 1, not 33. Positive words
    // leave the size alone: 1 and 7 are kept as they are, while 3 turns into 2 and sets the
    // reduced layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        RecordingDriver driver([](DisplayDriverOps& ops) { ops.mode = 3; });
        table_ = driver.Ops();
        table_.sizeWord = c.word;
        g_table = &table_;
        ASSERT_EQ(0, DisplayDeviceStart(0));
        const DisplayBindingState& s = DisplayBindingStateGet();
        EXPECT_EQ(c.size, s.size);
        EXPECT_EQ(c.sizeWord, s.sizeWord);
        EXPECT_EQ(c.sizeWord, DisplayDriver().sizeWord) << "the bound driver carries the size word";
        EXPECT_EQ(c.reduced, s.reducedLayout);
        DisplayDeviceStop();
        // Each row counts on both words being 0 at its start. Word 3 expects size 0 although word
        // -40 just before it set size 1, and word 1 expects no reduced layout although word 3 just
        // before it set it.
        DisplayBindingStateGet().reducedLayout = 0;
        DisplayBindingStateGet().size = 0;
    }
}

TEST_F(DisplayBindingTest, ModeDecidesTextWordTextHookAndGraphicsDevice) {
    struct Case {
        int mode;
        int textWord;
        bool hookKept;
        int graphics;
    };
    // Mode 1 is the one row without a text word or graphics device. The default text hook survives
    // a start in modes 1 and 3 and is dropped in modes 2 and 0, so the hook does not simply follow
    // the text word.
    const Case cases[] = {{1, 0, true, 0}, {3, 1, true, 1}, {2, 1, false, 1}, {0, 1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RecordingDriver driver;
        table_ = driver.Ops();
        table_.mode = c.mode;
        g_table = &table_;
        // No row expects -1, so a start that failed to write graphicsReady would be caught for the
        // rows wanting 0 as well as those wanting 1.
        SessionModesGet().graphicsReady = -1;
        ASSERT_EQ(0, DisplayDeviceStart(0));
        const DisplayBindingState& s = DisplayBindingStateGet();
        EXPECT_EQ(1, s.started);
        EXPECT_EQ(c.mode, s.driverMode);
        EXPECT_EQ(c.textWord, s.textWord);
        EXPECT_EQ(c.hookKept, s.textHook == &TextHookDefault);
        EXPECT_EQ(c.graphics, SessionModesGet().graphicsReady);
        DisplayDeviceStop();
    }
}

// The console host's entry: the console screen as a graphics device, its image made on first use;
// sized by the ConsoleScreen setting, a setting that is no size reported and the default kept.
TEST_F(DisplayBindingTest, HeadlessEntryIsTheConsoleScreenAsAGraphicsDevice) {
    // A static local can be read by a lambda that captures nothing, and each pass of the loop
    // changes what the lookup answers. An empty text is turned into null, which stands for a
    // setting that is absent.
    static std::string g_setting;
    SettingLookupSet([](const char* name) -> const char* {
        return std::strcmp(name, kConsoleScreenSetting) == 0 && !g_setting.empty() ? g_setting.c_str() : nullptr;
    });
    // The largest coordinate is one less than the size: 640x480 gives 639 and 479, and the default
    // of 1024 by 768 gives 1023 and 767. The text "wide" cannot be read as a size, so it ends with
    // the default numbers and a report.
    const struct {
        const char* setting;
        int maxX, maxY;
        bool reported;
    } cases[] = {{"", 1023, 767, false}, {"640x480", 639, 479, false}, {"wide", 1023, 767, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        g_setting = c.setting;
        // This replaces the fixture's entry for the rest of the test; TearDown puts back the one
        // that was there before SetUp.
        DisplayDriverEntrySet(&HeadlessDisplayDriverEntry);
        SessionModesGet().graphicsReady = 0;
        std::string printed;
        {
            // The inner scope ends the capture right after the start, so printed holds what the
            // start wrote and later failure messages go to the real console.
            ConsoleCapture capture;
            ASSERT_EQ(0, DisplayDeviceStart(0));
            printed = capture.Text();
        }
        EXPECT_EQ(c.reported, printed.find("ConsoleScreen=wide") != std::string::npos) << printed;
        EXPECT_EQ(kDriverModeGraphics, DisplayBindingStateGet().driverMode);
        EXPECT_EQ(1, SessionModesGet().graphicsReady);
        EXPECT_EQ(c.maxX, ScreenMaxX());
        EXPECT_EQ(c.maxY, ScreenMaxY());
        // The line runs from (0, 0) to (10, 0), so pixel (5, 0) lies on it. Drawn before the image
        // exists, it leaves no trace, and that pixel still has colour 0 when the image is first
        // made.
        DisplayDriver().vector(0, 0, 10, 0, 7, 0, 0, 0);
        EXPECT_FALSE(ConsoleScreenImageMade()) << "drawing makes no image: its first use does";
        RasterDisplayDriver* image = ConsoleScreenImage();
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.maxX + 1, image->Width());
        EXPECT_EQ(image->ColourOf(0), image->Pixel(5, 0)) << "no viewport: nothing to draw it from";
        // The same line is drawn again with the image present, so the only difference from the
        // first call is that there is now something to draw into.
        DisplayDriver().vector(0, 0, 10, 0, 7, 0, 0, 0);
        EXPECT_NE(image->ColourOf(0), image->Pixel(5, 0)) << "once made, the display draws into it";
        DisplayDeviceStop();
        EXPECT_FALSE(ConsoleScreenImageMade()) << "the driver's close frees the image";
    }
    // The fixture restores neither the setting lookup nor the console screen size, so both are put
    // back here for the tests that follow.
    SettingLookupSet(nullptr);
    ConsoleScreenSizeSet(kConsoleScreenDefaultWidth, kConsoleScreenDefaultHeight);
}

TEST_F(DisplayBindingTest, StopClosesTheDriverAndClearsTheDeviceWords) {
    RecordingDriver driver;
    ASSERT_EQ(0, StartOn(driver));
    // Six characters give field 4 a remembered length, so the 0 expected after the stop shows that
    // it was cleared and not merely never set.
    ASSERT_EQ(0, DeviceStatusFieldWrite("abcdef", 4, 0, 0));
    DisplayCallbackRecord record{};
    record.field[1] = [](void*) -> void* { return nullptr; };
    // A count of 2 reaches field 1, which holds a routine here. The stop therefore has both a
    // changed field and a changed flag to undo.
    DisplayCallbacksInstall(2, &record);
    // This drops the calls recorded by the start and the status write, so the comparison below can
    // demand that close is the only call a stop makes.
    driver.Clear();
    DisplayDeviceStop();
    EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"close"}));
    const DisplayBindingState& s = DisplayBindingStateGet();
    EXPECT_EQ(0, s.started);
    EXPECT_EQ(nullptr, s.textHook);
    EXPECT_EQ(0, s.statusLength[4]);
    EXPECT_EQ(&DisplayCallbackDefault, DisplayCallbacks().field[1]);
    EXPECT_EQ(0, DisplayCallbacks().changed);
    EXPECT_EQ(nullptr, DisplayDriver().close) << "the driver that draws nothing is bound again";
    // A stop without a start closes nothing.
    driver.Clear();
    DisplayDeviceStop();
    EXPECT_TRUE(driver.Calls().empty());
}

// ---- Status fields ---------------------------------------------------------------------------------------

TEST_F(DisplayBindingTest, StatusFieldsArePaddedToTheLastLength) {
    RecordingDriver driver;
    ASSERT_EQ(0, StartOn(driver));
    struct Write {
        const char* text;
        int field, a, b;
        int answer;
        const char* call;  // null: nothing reaches the driver
    };
    // The length remembered is that of the text itself, not of the padded text. After "abcde",
    // "ab" goes out as five characters but 2 is remembered, so "xyz" needs no blanks. The empty
    // text then goes out as three blanks to cover "xyz". Fields 16 and -1 are refused with -1
    // before the driver is called.
    const Write writes[] = {
        {"abcde", 2, 7, 0, 0, "status 2 [abcde] 7"},
        {"ab", 2, 7, 0, 0, "status 2 [ab   ] 7"},  // three blanks cover the old characters
        {"xyz", 2, 0, 0, 0, "status 2 [xyz] 0"},   // longer than the last: no padding
        {"", 2, 0, 0, 0, "status 2 [   ] 0"},
        {"hello", 0, 4, 5, 0, "statusFirst [hello] 4 5"},  // field 0: the two-argument write
        {"hi", 0, 4, 5, 0, "statusFirst [hi   ] 4 5"},
        {"other", 3, 1, 0, 0, "status 3 [other] 1"},  // each field keeps its own length
        {"x", 16, 0, 0, -1, nullptr},
        {"x", -1, 0, 0, -1, nullptr},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(std::string(w.text) + " in " + std::to_string(w.field));
        // Only the recorded calls are cleared between writes. The device stays started on purpose,
        // because the remembered lengths have to carry over from one row to the next.
        driver.Clear();
        EXPECT_EQ(w.answer, DeviceStatusFieldWrite(w.text, w.field, w.a, w.b));
        if (w.call)
            EXPECT_EQ(driver.Calls(), (std::vector<std::string>{w.call}));
        else
            EXPECT_TRUE(driver.Calls().empty());
    }
}

// The record is static because the caller gets a pointer to it and reads the text after this
// routine has returned.
void* StatusText(void*) {
    static DisplayStatusRecord record{"Layer 0"};
    return &record;
}

TEST_F(DisplayBindingTest, StatusCallbackItemWritesOnlyAtThePromptOfAGraphicsDevice) {
    struct Case {
        const char* name;
        std::int16_t sessionState;
        int alternate, mode, pending;
        bool written;
    };
    // The first row meets every condition, and each later row changes exactly one of them: session
    // state 0, alternate mode 1, driver mode 1 or a pending request. A wrong write therefore
    // points to the one check that let it through.
    const Case cases[] = {
        {"at the prompt", 3, 0, 3, 0, true},           {"no session", 0, 0, 3, 0, false},
        {"alternate mode", 3, 1, 3, 0, false},         {"text-mode driver", 3, 0, 1, 0, false},
        {"device request pending", 3, 0, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver;
        table_ = driver.Ops();
        table_.mode = c.mode;
        g_table = &table_;
        ASSERT_EQ(0, DisplayDeviceStart(0));
        DisplayCallbackRecord record{};
        record.field[1] = &StatusText;
        // Count 2 covers fields 1 and 0. Field 0 is null in this record and is left as it was, so
        // only the status routine is installed.
        DisplayCallbacksInstall(2, &record);
        SessionLoopStateGet().sessionState = c.sessionState;
        SessionModesGet().alternateMode = c.alternate;
        DisplayBindingStateGet().deviceRequestPending = c.pending;
        driver.Clear();
        EXPECT_EQ(c.written ? 1 : 0, StatusCallbackItemUpdate());
        EXPECT_EQ(c.written ? std::vector<std::string>{"status 1 [Layer 0] 0"} : std::vector<std::string>{},
                  driver.Calls());
        EXPECT_EQ(c.written ? 1 : 0, DisplayBindingStateGet().statusShown);
        // Stopping in every pass lets the next row bind a driver with its own mode, since a start
        // on a bound device returns without asking for a table. It also clears the status lengths,
        // so no row sees padding from an earlier one.
        DisplayDeviceStop();
        DisplayBindingStateGet().deviceRequestPending = 0;
        SessionModesGet().alternateMode = 0;
    }
}

TEST_F(DisplayBindingTest, WorkingExtentsAre115PerCentUnlessFullSize) {
    RecordingDriver driver;  // 640 x 480
    // The answer is the vertical extent and the horizontal one is left in workingExtents[0]: 480 *
    // 115 / 100 = 552 and 640 * 115 / 100 = 736.
    EXPECT_EQ(552, WorkingExtentsUpdate());
    EXPECT_EQ(736, DisplayBindingStateGet().workingExtents[0]);
    DisplayBindingStateGet().fullSize = 1;
    EXPECT_EQ(480, WorkingExtentsUpdate());
    EXPECT_EQ(640, DisplayBindingStateGet().workingExtents[0]);
    DisplayBindingStateGet().fullSize = 0;
    DisplayDriverBind(nullptr);  // 1024 x 768: integer arithmetic drops the fraction (883.2)
    EXPECT_EQ(883, WorkingExtentsUpdate());
    // 1024 * 115 / 100 is 1177.6, and the fraction is dropped here too, not rounded up to 1178.
    EXPECT_EQ(1177, DisplayBindingStateGet().workingExtents[0]);
}

// ---- Display callbacks -----------------------------------------------------------------------------------

template <int N>
void* Routine(void*) {
    // The instances share one body, but each N is a function with its own address, so comparing
    // pointers shows which field a routine came from.
    return nullptr;
}

TEST_F(DisplayBindingTest, CallbackCountsInstallTheirFields) {
    DisplayCallbackRecord full{};
    full.field[0] = &Routine<0>;
    full.field[1] = &Routine<1>;
    full.field[2] = &Routine<2>;  // a data word: never installed
    full.field[3] = &Routine<3>;
    full.field[4] = &Routine<4>;
    full.field[5] = &Routine<5>;
    full.field[6] = &Routine<6>;
    full.field[7] = &Routine<7>;
    full.field[8] = &Routine<8>;
    full.field[9] = &Routine<9>;
    full.field[10] = &Routine<10>;
    full.field[11] = &Routine<11>;
    struct Case {
        int count;
        int answer;
        std::set<int> installed;
    };
    // A count names the highest field to install, and the fields below it follow, without data
    // field 2. Since that field is skipped, counts 1 and 2 reach fields 0 and 1, while 3 reaches
    // field 3. A count of 40 is held to the last field, 11. Zero and negative counts install
    // nothing and are themselves the answer, so -3 gives -3.
    const Case cases[] = {
        {5, 1, {5, 4, 3, 1, 0}},
        {3, 1, {3, 1, 0}},
        {2, 1, {1, 0}},
        {1, 1, {0}},
        {11, 1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 1, 0}},
        {40, 1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 1, 0}},
        {0, 0, {}},
        {-3, -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Without a reset the routines of the row before would stay: after count 5, fields 5 and 4
        // would still look installed when count 3 is checked.
        DisplayCallbacksReset();
        EXPECT_EQ(c.answer, DisplayCallbacksInstall(c.count, &full));
        for (int field = 0; field < kDisplayCallbackFields; ++field) {
            SCOPED_TRACE(field);
            if (c.installed.count(field))
                EXPECT_EQ(full.field[field], DisplayCallbacks().field[field]);
            else if (field == kDisplayCallbackDataField)
                EXPECT_EQ(nullptr, DisplayCallbacks().field[field]);
            else
                EXPECT_EQ(&DisplayCallbackDefault, DisplayCallbacks().field[field]);
        }
        EXPECT_EQ(c.installed.empty() ? 0 : 1, DisplayCallbacks().changed);
    }
}

TEST_F(DisplayBindingTest, NullCallbackFieldsKeepWhatIsThereAndResetKeepsTheFixedSlot) {
    DisplayCallbackRecord first{};
    first.field[4] = &Routine<4>;
    first.field[1] = &Routine<1>;
    // Count 5 covers fields 5, 4, 3, 1 and 0, but only 4 and 1 are given here, so the second
    // install has both filled and untouched fields to preserve.
    DisplayCallbacksInstall(5, &first);
    DisplayCallbackRecord second{};
    second.field[5] = &Routine<5>;  // 4, 3, 1 and 0 are null: left as they are
    EXPECT_EQ(0, DisplayCallbacksInstall(5, &second)) << "no field 0 given";
    EXPECT_EQ(&Routine<5>, DisplayCallbacks().field[5]);
    EXPECT_EQ(&Routine<4>, DisplayCallbacks().field[4]);
    EXPECT_EQ(&Routine<1>, DisplayCallbacks().field[1]);
    EXPECT_EQ(&DisplayCallbackDefault, DisplayCallbacks().field[0]);
    DisplayCallbacks().fixed = &Routine<11>;
    DisplayCallbacksReset();
    EXPECT_EQ(&DisplayCallbackDefault, DisplayCallbacks().field[5]);
    EXPECT_EQ(&Routine<11>, DisplayCallbacks().fixed);
    // The reset has just been shown to leave this slot alone, so the reset in TearDown would not
    // clear it either.
    DisplayCallbacks().fixed = nullptr;
}

// ---- Busy flag, text hook ------------------------------------------------------------------------------

TEST_F(DisplayBindingTest, GuardedCallWhileBusyAnswersFiveWithStatus100) {
    EngineCallStatus() = 0;
    // Setting the flag by hand plays the part of a call already in progress, which is the state a
    // nested guarded call would meet.
    EngineBusy() = 1;
    EXPECT_EQ(kEngineBusyResult, GuardedLostCall(0, nullptr));
    EXPECT_EQ(kEngineBusyStatus, EngineCallStatus());
    EXPECT_EQ(1, EngineBusy()) << "the busy caller's flag is left alone";
    EngineBusy() = 0;
    // The refused call left its busy status here. Clearing it makes the 0 checked at the end a
    // statement about the second call alone.
    EngineCallStatus() = 0;
    // The routine is also called directly with the same arguments, so the test demands only that
    // the guard passes the routine's own answer through.
    EXPECT_EQ(GuardedEngineRoutine(0, nullptr), GuardedLostCall(0, nullptr));
    EXPECT_EQ(0, EngineBusy()) << "cleared after the routine";
    EXPECT_EQ(0, EngineCallStatus());
}

std::string g_hooked;
// The text is taken by length and not up to a terminator, so "abcdef" with length 4 is kept as
// "abcd". The answer is 9 with a data pointer and 8 without, which lets the caller see that the
// pointer arrived.
int HookRecord(const char* text, void* data, int length) {
    g_hooked = std::string(text, static_cast<std::size_t>(length));
    return data ? 9 : 8;
}

TEST_F(DisplayBindingTest, TextHookWriteRunsOnlyAnInstalledHook) {
    int data = 0;
    EXPECT_EQ(-1, TextHookWrite("abc", &data, 3)) << "no hook";
    DisplayBindingStateGet().textHook = &TextHookDefault;
    EXPECT_EQ(-1, TextHookWrite("abc", &data, 3)) << "the default hook";
    DisplayBindingStateGet().textHook = &HookRecord;
    EXPECT_EQ(9, TextHookWrite("abcdef", &data, 4));
    EXPECT_EQ("abcd", g_hooked);
}

// ---- Regeneration ----------------------------------------------------------------------------------------

std::vector<std::string> g_regens;
// The values are noted while the hook runs because ViewportsRefresh sets them back to 0 before it
// returns; read afterwards, 4 and 9 would be gone.
void RegenProbe() {
    const DisplayBindingState& s = DisplayBindingStateGet();
    g_regens.push_back("regen " + std::to_string(s.refreshValues[0]) + " " +
                       std::to_string(s.refreshValues[1]) + " mode " + std::to_string(RegenModeWord));
}

TEST_F(DisplayBindingTest, ViewportsRegenAllRunsTheInstalledHookAndRefreshHandsItTheValues) {
    g_regens.clear();
    const ViewportsRegenAllHook old = ViewportsRegenAllHookSet(&RegenProbe);
    RegenModeClear();
    ViewportsRegenAll();
    // The mode word is cleared between the calls so that the 3 seen by the second probe comes from
    // ViewportsRefresh and not from the plain regeneration before it.
    RegenModeClear();
    ViewportsRefresh(4, 9, 1);
    ViewportsRefresh(5, 6, 0);  // without a drawing: no recompute, the values still cleared
    // The earlier hook goes back before the checks, since the last part of the test needs the
    // probe gone: g_regens has to stay at two entries.
    ViewportsRegenAllHookSet(old);
    EXPECT_EQ(g_regens, (std::vector<std::string>{"regen 0 0 mode 0", "regen 4 9 mode 3"}));
    EXPECT_EQ(0, DisplayBindingStateGet().refreshValues[0]);
    EXPECT_EQ(0, DisplayBindingStateGet().refreshValues[1]);
    EXPECT_EQ(3, RegenModeWord);
    RegenModeClear();
    EXPECT_EQ(0, RegenModeWord);
    // Without a hook nothing runs.
    ViewportsRegenAll();
    EXPECT_EQ(2u, g_regens.size());
}

// ---- Extents to grid -------------------------------------------------------------------------------------

TEST(ExtentsToGridTest, InsideConvertsOutsideGivesTheOutsideRecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double box[6];
        int inside;
        std::int32_t grid[6];
    };
    // Coordinates are multiplied by 1000, so 2.25 becomes 2250 and -0.0004 becomes 0. At the
    // limits the result is 2000000000 either way, which still fits 32 bits (at most 2147483647).
    // One bad value rejects the whole box, and the outside record has its lower corner at 1 and
    // its upper at 0, so it reads as an empty box. A not-a-number value fails every ordered
    // comparison, so it needs a row of its own.
    const Case cases[] = {
        {"unit box", {0, 0, 0, 1, 2, 3}, 1, {0, 0, 0, 1000, 2000, 3000}},
        {"negative and fractions",
         {-1.5, -0.0004, 2.25, 10, 20, 30},
         1,
         {-1500, 0, 2250, 10000, 20000, 30000}},
        {"upper limit", {kGridLower, 0, 0, kGridUpper, 0, 0}, 1, {-2000000000, 0, 0, 2000000000, 0, 0}},
        {"above the upper limit", {0, 0, 0, 0, kGridUpper + 1, 0}, 0, {1, 1, 1, 0, 0, 0}},
        {"below the lower bound", {kGridLower - 1, 0, 0, 0, 0, 0}, 0, {1, 1, 1, 0, 0, 0}},
        {"not a number", {0, 0, nan, 1, 1, 1}, 0, {1, 1, 1, 0, 0, 0}},
        {"infinite", {0, 0, 0, inf, 1, 1}, 0, {1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects a 7, so an element that the conversion leaves unwritten shows up in the
        // comparison.
        std::int32_t grid[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(c.inside, ExtentsToGrid(c.box, grid));
        EXPECT_EQ(0, std::memcmp(grid, c.grid, sizeof grid))
            << grid[0] << " " << grid[1] << " " << grid[2] << " " << grid[3] << " " << grid[4] << " "
            << grid[5];
    }
}

// ---- Dialog files, drag, dimension-style words, held texts ----------------------------------------------

TEST(DialogFilesTest, ReleaseUnusedKeepsFilesInUseAndReleaseAllKeepsAKeptBase) {
    DialogFileList& list = DialogFiles();
    DialogFileListAdd("a", 0);
    DialogFileListAdd("b", 0x1);
    DialogFileListAdd("c", 0x2);
    DialogFileListAdd("d", 0x4);  // another bit: not in use
    DialogFilesReleaseUnused();
    std::vector<std::string> left;
    for (const DialogFile* file = list.head; file; file = file->next) left.push_back(file->name);
    // Bits 0x1 and 0x2 each keep a file, while 0 and 0x4 do not. The order also shows that a new
    // file is put at the head: c was added after b.
    EXPECT_EQ(left, (std::vector<std::string>{"c", "b"}));

    EXPECT_EQ(0, DialogBaseFileLoad()) << "no definition loader: no base file";
    list.base = DialogFileListAdd("base", 0x1);
    list.head = list.base->next;  // the base is held apart from the list
    list.keepDefinitions = 1;
    // The answer counts the files released. The list still holds c and b, which go although they
    // are marked in use, giving 2; the base stays because of keepDefinitions and makes up the 1 of
    // the next call.
    EXPECT_EQ(2, DialogFilesReleaseAll());
    EXPECT_EQ(nullptr, list.head);
    ASSERT_NE(nullptr, list.base);
    list.keepDefinitions = 0;
    EXPECT_EQ(1, DialogFilesReleaseAll());
    EXPECT_EQ(nullptr, list.base);

    EXPECT_EQ(17, DialogCurrentEnd(17)) << "none current";
    list.currentDialog = 1;
    list.openDialogs = 2;
    DialogsCloseAll(5);
    EXPECT_EQ(0, list.openDialogs);
    EXPECT_EQ(0, list.currentDialog);
}

int g_callbackRuns = 0;
// PendingDragEnd hands its argument back whether or not a drag is pending, so the answer says
// nothing about the callbacks; those and the pending word have to be checked separately.
TEST(PendingDragTest, EndPutsTheSavedCallbacksBackOnlyWhenPending) {
    PendingDragState& drag = PendingDrag();
    void (*saved)() = [] { ++g_callbackRuns; };
    void (*current)() = [] {};
    drag.savedCallbacks[0] = drag.savedCallbacks[1] = saved;
    drag.callbacks[0] = drag.callbacks[1] = current;
    int record = 0;
    EXPECT_EQ(&record, PendingDragEnd(&record));
    EXPECT_EQ(current, drag.callbacks[0]) << "nothing pending: nothing changes";
    drag.pending = 1;
    EXPECT_EQ(&record, PendingDragEnd(&record));
    EXPECT_EQ(0, drag.pending);
    EXPECT_EQ(saved, drag.callbacks[0]);
    EXPECT_EQ(saved, drag.callbacks[1]);
    drag = PendingDragState{};
}

TEST(DimStyleWordsTest, NegativeStyleWordAndStyleMinusOneAreCleared) {
    struct Case {
        std::int16_t word, style, wordAfter, styleAfter;
    };
    // The two words are treated independently. Any negative style word becomes 0, down to -32768,
    // whose negation would not fit 16 bits. For the current style only -1 is special: -2 stays as
    // it is.
    const Case cases[] = {{-5, -1, 0, 0}, {-32768, 4, 0, 4}, {3, -1, 3, 0}, {3, -2, 3, -2}, {0, 2, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.word) + " " + std::to_string(c.style));
        DimStyleWordsGet() = {c.word, c.style};
        DimStyleTableCheck();
        EXPECT_EQ(c.wordAfter, DimStyleWordsGet().styleWord);
        EXPECT_EQ(c.styleAfter, DimStyleWordsGet().currentStyle);
    }
    DimStyleWordsGet() = {};
}

// The copy is made with MemAlloc because the slots' free routines are to release it; the extra
// byte is for the terminator. Whoever holds the slot owns the text.
char* Dup(const char* text) {
    char* copy = static_cast<char*>(MemAlloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

TEST(HeldTextsTest, FreeAndClearEmptyTheSlots) {
    HeldTexts& t = HeldTextsGet();
    t.slot[0] = Dup("one");
    t.slot[9] = Dup("ten");
    // The count has to be 10 for the text in slot 9 to be covered. Slots 1 to 8 are not filled
    // here, so the free also passes over empty ones.
    t.slotCount = 10;
    t.held[2] = Dup("held");
    EXPECT_EQ(0, TextSlotsFree());  // the sanitizer reports a leak if one is left
    EXPECT_EQ(nullptr, t.slot[9]);
    EXPECT_EQ(0, t.slotCount);
    EXPECT_EQ(0, HeldTextsFree());
    EXPECT_EQ(nullptr, t.held[2]);
    // Clear forgets without freeing (the texts belong to someone else).
    char other[] = "other";
    // This text is a local array and not a heap block, so a clear that tried to free it would fail
    // here.
    t.slot[3] = other;
    t.slotCount = 1;
    EXPECT_EQ(0, TextSlotsClear());
    EXPECT_EQ(nullptr, t.slot[3]);
    EXPECT_EQ(0, SupportStreamClose()) << "no stream held";
}

// ---- The typed open ----------------------------------------------------------------------------------

// A public object that answers a chosen class descriptor.
class ClassedObject : public ApiObject {
public:
    explicit ClassedObject(ClassDescriptor* desc) : desc_(desc) {}
    ClassDescriptor* ClassDesc() const override { return desc_; }

private:
    // The descriptor is borrowed and not deleted with the object: the root class it is given here
    // belongs to the class table.
    ClassDescriptor* desc_;
};

// The public classes registered, a handle table and objects attached to its nodes, closed.
class ObjectOpenOfClassTest : public ::testing::Test {
protected:
    // The order matters: the class table has to exist before the root class is registered, and the
    // root before the public classes. TearDown takes the pool and the class table down in the
    // opposite order.
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        root_ = RootClassRegister();
        ASSERT_NE(nullptr, root_);
        ApiObjectClassesRegister();
        ObjectPoolCreate();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        HandleTableInit(&table_, nullptr);
    }
    void TearDown() override {
        // The objects go before the table whose nodes they are attached to. A test may leave one
        // open, so each is closed by force and detached from its node before it is deleted.
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->ForceClose();
            ObjectImpl(object)->SetNode(nullptr);
            delete object;
        }
        HandleTableDestroy(&table_);
        ObjectFactoryInstall(previousFactory_);
        ObjectPoolDestroy();
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // The fixture takes ownership of the object and deletes it in TearDown. Handles count up from
    // 0x40, so the first two objects get 0x40 and 0x41 and never share a node. The object is open
    // once attached, which is why it has to be closed before the test can open it by id.
    ObjectId AddClosed(ApiObject* object) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{nextHandle_++, 0}, &node));
        DbObjectAttach(ObjectImpl(object), node);
        objects_.push_back(object);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return ObjectIdFromNode(node);
    }

    ClassDescriptor* root_ = nullptr;
    HandleTable table_{};
    std::vector<ApiObject*> objects_;
    std::uint32_t nextHandle_ = 0x40;
    ObjectFactory factory_;
    ApiFactoryInterface* previousFactory_ = nullptr;
};

TEST_F(ObjectOpenOfClassTest, PublicObjectsOpenAnotherClassIsClosedWith46) {
    ApiObject* entity = new ApiEntity();
    ApiObject* foreign = new ClassedObject(root_);  // the root class: not a public object class
    const ObjectId entityId = AddClosed(entity);
    const ObjectId foreignId = AddClosed(foreign);

    ApiObject* out = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenOfClass(&out, entityId, kOpenForRead, 0));
    EXPECT_EQ(entity, out);
    EXPECT_EQ(kStatusOk, ObjectClose(entity));

    // Starting from a non-null pointer shows that a refused open writes null itself; a leftover
    // null from earlier would prove nothing.
    out = entity;
    EXPECT_EQ(kStatusWrongClass, ObjectOpenOfClass(&out, foreignId, kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(foreign)->OpenMode()) << "the refused object is closed again";

    out = entity;
    EXPECT_EQ(kStatusNullId, ObjectOpenOfClass(&out, kNullObjectId, kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);
}

// ---- Dimension variables ---------------------------------------------------------------------------------

TEST(DimVarNamesTest, MessageGives58NamesThenTheSameNeutralNames) {
    // This remembers whether the test opened the message table, so that it closes only its own and
    // leaves one that was already loaded for other tests.
    bool opened = false;
    if (!MsgTableLoaded()) {
        ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        opened = true;
    }
    EXPECT_EQ(0, DimVarNamesLoad());
    std::set<std::string> names;
    for (int i = 0; i < kDimVarCount; ++i) {
        SCOPED_TRACE(i);
        // These two checks stop the test on a null, because the names go on to strncmp and
        // std::string, which must not be given one.
        ASSERT_NE(nullptr, DimVarName(i));
        ASSERT_NE(nullptr, DimVarNeutralName(i));
        EXPECT_STREQ(DimVarName(i), DimVarNeutralName(i));
        EXPECT_EQ(0, std::strncmp(DimVarName(i), "DV", 2)) << DimVarName(i);
        names.insert(DimVarName(i));
    }
    EXPECT_EQ(58u, names.size()) << "every name differs";
    EXPECT_STREQ("DVSUFFIX", DimVarName(0));
    EXPECT_STREQ("DVDRAGUPDATE", DimVarName(57));
    // Valid indexes run from 0 to 57; one past the end and a negative index both give null instead
    // of reading outside the names.
    EXPECT_EQ(nullptr, DimVarName(58));
    EXPECT_EQ(nullptr, DimVarNeutralName(-1));
    // A second load finds the message split already and keeps the names.
    EXPECT_EQ(1, DimVarNamesLoad());
    EXPECT_STREQ("DVTEXTGAP", DimVarName(21));

    // The block's constructor reads the same group's defaults.
    DimVars block{};
    // The block is set up in place and its own address comes back. The message table must still be
    // open here, since the defaults are read from it, and the destroy call below pairs with this
    // one.
    EXPECT_EQ(&block, DimVarsBlockInit(&block));
    EXPECT_DOUBLE_EQ(1.0, block.reals[0]);
    EXPECT_DOUBLE_EQ(0.18, block.reals[1]);
    DimVarsBlockDestroy(&block);
    if (opened) MsgTableClose(0);
}

}  // namespace
}  // namespace drafter
