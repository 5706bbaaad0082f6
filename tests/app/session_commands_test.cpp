// The session commands, the plot dialog and the driver's text channel, the drawing-aids dialog and the
// entity-creation commands, through the program's own start-up: the plot area on real drawings with real
// views, the teardown and the reconfiguration on recording fakes, the device fallback with fake devices, a
// scripted dialog, and a script that draws every kind, plots a window and reopens the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/change_marks.h"
#include "app/command_numbers.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "commands/plot/device_config.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/draw/entity_create.h"
#include "commands/common/entity_prep.h"
#include "commands/plot/plot_dialog.h"
#include "commands/plot/session_commands.h"
#include "commands/view/settings_dialogs.h"
#include "commands/view/ucs_commands.h"
#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "devices/plot_image.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "entities/shape.h"
#include "foundation/status.h"
#include "input/line_input.h"
#include "tests/app/drawing_builders.h"
#include "tests/app/headless_session.h"
#include "tests/support/image_snapshot.h"

namespace drafter {
namespace session_commands_test {

// ---- A world with the program's configuration ----------------------------------------------------------------

class SessionCommandsTest : public HeadlessSession {
protected:
    // The base session is set up first, and the old configuration file is closed before its name
    // changes, so the device start-up below works with drafter.dfk. Mode and mask are zeroed after
    // that start-up, because it has just run with kConfigModeMissing and each test is to begin
    // from a neutral device state.
    void SetUp() override {
        HeadlessSession::SetUp();
        ConfigFileClose();
        ConfigFileNameSet(Path("drafter.dfk").c_str());
        savedFlags_ = ProgramStartupState().flags;
        ASSERT_EQ(0, DeviceConfigStartup(kConfigModeMissing));
        DeviceConfigMode() = 0;
        DeviceConfigMask() = 0;
        // SessionCommandServicesSet hands back the set it replaces. Installing an empty set and at
        // once putting the old one back is therefore how the tests read the current services; the
        // same trick recurs further down for the dialog and settings services.
        savedSession_ = SessionCommandServicesSet(SessionCommandServices{});
        SessionCommandServicesSet(savedSession_);
    }
    void TearDown() override {
        // Undoes SetUp: the services a test left installed go first, then the configuration file
        // is closed and its name dropped, then the flags return. The base class comes last, so the
        // session still exists while this is done. Tests may therefore install session fakes
        // without removing them.
        SessionCommandServicesSet(savedSession_);
        ConfigFileClose();
        ConfigFileNameSet(nullptr);
        ProgramStartupState().flags = savedFlags_;
        HeadlessSession::TearDown();
    }
    // The start-up flags as they stood before DeviceConfigStartup ran; TearDown writes them back.
    std::uint16_t savedFlags_ = 0;
    // The session services found at SetUp, which replace whatever fakes a test leaves behind.
    SessionCommandServices savedSession_{};
};

// A named view seen straight down, in paper space when paper is set.
void AddView(const char* name, int paper) {
    // The function must return void, since ASSERT_EQ leaves it by a plain return. It needs an open
    // drawing, so it is called from the MakeDrawing callbacks. The table is opened for writing,
    // the record is filled through its implementation object, and only then added.
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindView), kOpenForWrite, 0));
    auto* record = new ApiViewRecord();
    auto* impl = static_cast<ViewRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(kStatusOk, impl->SetName(name));
    // The block is initialised before its fields are set, so that the centre and the size below
    // are not overwritten by the initial values.
    ViewBlockInit(&impl->view);
    impl->view.centre = Point2(5, 5);
    impl->view.width = impl->view.height = 10;
    impl->paperSpaceView = paper;
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    // The new record is closed rather than deleted once the table has taken it, and before the
    // table itself is closed.
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
}

// ---- The plot area --------------------------------------------------------------------------------------------

TEST_F(SessionCommandsTest, ThePlotAreaIsChosenKeptAndRefusedWhereItCannotBe) {
    // One row is one conversation: the settings before, the answers typed, and the settings
    // expected afterwards. The fields are filled by position, so a new field has to be added to
    // every row.
    struct Case {
        const char* name;
        char letterBefore;
        const char* viewBefore;
        const char* keys;  // the answers to the area prompts
        char letter;       // the letter kept (0: cancelled, nothing kept)
        const char* view;
        double window[4];
        const char* said;  // a text the answers make the command say ("" none)
        int failed;        // refused and asked again (the refusal beeps)
    };
    // In the equal-corners row 3,3 is typed twice and refused, which leads back to the area
    // prompt; the second W with 0,0 and 4,5 is then kept. In the row with SHEET as the kept view,
    // the prompt offers no default, so the empty reply is refused, and E is taken while the old
    // view name stays in the settings. The last row types nothing, so the input ends at the prompt
    // and that counts as a cancel.
    const Case cases[] = {
        {"display", 'E', "", "D\n", 'D', "", {}, "", 0},
        {"extents", 'D', "", "E\n", 'E', "", {}, "", 0},
        {"limits", 'D', "", "l\n", 'L', "", {}, "", 0},
        {"an empty reply keeps the letter", 'L', "", "\n", 'L', "", {}, "<L>", 0},
        {"a letter 0 offers D", 0, "", "\n", 'D', "", {}, "<D>", 0},
        {"a model view", 'D', "", "V\nMODEL\n", 'V', "MODEL", {}, "", 0},
        {"the kept view is the default", 'V', "MODEL", "V\n\n", 'V', "MODEL", {}, "View name <MODEL>", 0},
        {"an unknown view asks again", 'D', "", "V\nEAST\nE\n", 'E', "", {}, "View EAST is not in the drawing.", 1},
        {"a paper view in the model layout", 'D', "", "V\nSHEET\nL\n", 'L', "",
         {}, "View SHEET belongs to the paper layout", 1},
        {"a paper view is no default in the model layout", 'V', "SHEET", "V\n\nE\n", 'E', "SHEET", {},
         "View name: ", 1},
        {"a window", 'D', "", "W\n1,2\n7,9\n", 'W', "", {1, 2, 7, 9}, "", 0},
        {"equal corners are refused", 'D', "", "W\n3,3\n3,3\nW\n0,0\n4,5\n", 'W', "", {0, 0, 4, 5},
         "the same point", 1},
        {"an unknown answer asks again", 'E', "", "Q\nD\n", 'D', "", {}, "Answer D, E, L, V or W.", 1},
        {"a cancel keeps nothing", 'E', "", "", 0, "", {}, "", 0},
    };
    // One drawing with a model view and a paper view serves all rows, because choosing an area
    // only alters the plot settings.
    const std::string plan = MakeDrawing("views", [] {
        AddView("MODEL", 0);
        AddView("SHEET", 1);
    });
    for (const Case& c : cases) {
        // These live outside the probe because it runs deep inside Run. The result starts at 1,
        // which no row expects (they expect 0 or -1), so a probe that was not reached fails the
        // test.
        PlotterSettings kept{};
        int result = 1;
        const int beepsBefore = Beeps();
        // The probe takes the place of the STATUS command, so the area prompts are asked with the
        // drawing open and read the lines typed after STATUS. It captures this pass's locals by
        // reference, which is why it is registered anew for each row.
        Probe(kCmdStatus, [&](const char*) {
            PlotterSettings& s = PlotterSettingsCurrent();
            s = PlotterSettings{};
            // The letter and the view name are what the prompts offer as defaults; the rest of the
            // settings are blank, so a window seen afterwards can only come from the answers.
            s.areaLetter = c.letterBefore;
            std::snprintf(s.viewName, sizeof s.viewName, "%s", c.viewBefore);
            // An error left by an earlier command must not be mistaken for one from this choice.
            CommandErrorFlag() = 0;
            result = PlotAreaChoose(0);
            // The settings are copied while the drawing is still open; the checks run after the
            // session has ended.
            kept = s;
            return kCommandDone;
        });
        // The same process runs the session once per row, so the loop's state is reset before
        // every run.
        SessionLoopReset();
        Run(plan, "", std::string("STATUS\n") + c.keys);
        // Beeps() keeps counting over the runs, so only the difference to the value taken before
        // belongs to this row.
        const int beeped = Beeps() - beepsBefore;
        if (c.letter == 0) {
            EXPECT_EQ(-1, result) << c.name;
            // A cancel must leave the letter as it was. The remaining checks describe a kept
            // choice, so they are passed over for this row.
            EXPECT_EQ(c.letterBefore, kept.areaLetter) << c.name;
            continue;
        }
        EXPECT_EQ(0, result) << c.name << ": " << Output();
        EXPECT_EQ(c.letter, kept.areaLetter) << c.name << ": " << Output();
        EXPECT_STREQ(c.view, kept.viewName) << c.name;
        // The row only says whether there was a refusal: one beep or several count the same.
        EXPECT_EQ(c.failed, beeped > 0 ? 1 : 0) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.window[i], kept.window[i]) << c.name << " corner value " << i;
        if (*c.said) {
            EXPECT_TRUE(Has(Output(), c.said)) << c.name << ": " << Output();
        }
    }
}

// In the paper layout (a fake of the layout's services): a paper view makes the overall viewport current; a
// model view while the overall viewport is current takes the next viewport, or is refused without one.
int g_nextViewports = 0;
// The names of the viewport services in the order they were called. The stubs are lambdas without
// captures, so what they record and what they answer has to go through globals.
std::vector<std::string> g_layoutCalls;

// The views are the same as in the model-layout test, but modelLayout answers 0 and the overall
// viewport is reported as current. What is checked besides the choice is which service was called
// to make a fitting viewport current.
TEST_F(SessionCommandsTest, InThePaperLayoutViewsSwitchTheViewportTheyNeed) {
    struct Case {
        const char* name;
        const char* keys;
        int nextViewports;
        char letter;
        const char* view;
        std::vector<std::string> calls;
        const char* said;
    };
    // In the last row there is no further viewport: "next" is still called, answers 0, and the
    // view is refused with a message. The area prompt returns, and E is then taken without another
    // viewport call.
    const Case cases[] = {
        {"a paper view", "V\nSHEET\n", 0, 'V', "SHEET", {"overall"}, ""},
        {"a model view takes the next viewport", "V\nMODEL\n", 1, 'V', "MODEL", {"next"}, ""},
        {"a model view without a viewport", "V\nMODEL\nE\n", 0, 'E', "", {"next"},
         "View MODEL needs a viewport"},
    };
    const std::string plan = MakeDrawing("paper", [] {
        AddView("MODEL", 0);
        AddView("SHEET", 1);
    });
    for (const Case& c : cases) {
        PlotterSettings kept{};
        Probe(kCmdStatus, [&](const char*) {
            // The fakes are laid over the program's own services inside the probe, because the
            // program installs its set during its start-up; fakes installed before Run would be
            // replaced. Copying the program's set first keeps the services that are not overridden
            // here.
            SessionCommandServices s = SessionCommandServicesSet(SessionCommandServices{});
            const SessionCommandServices program = s;
            s.modelLayout = [] { return 0; };
            s.overallViewportCurrent = [] { return 1; };
            // Derived from the same number as the next service, so the two answers cannot
            // contradict each other: with 0 further viewports the overall one is the only one,
            // with 1 it is not.
            s.onlyOverallViewport = [] { return g_nextViewports == 0 ? 1 : 0; };
            s.overallViewportMakeCurrent = [] { g_layoutCalls.push_back("overall"); };
            // The call is recorded before the answer is given, so an attempt that finds no
            // viewport shows up in the list as well.
            s.nextViewportMakeCurrent = [] {
                g_layoutCalls.push_back("next");
                return g_nextViewports;
            };
            // Without this service the choice does not write viewports into entities, which keeps
            // this test to the switching; the following test covers the writing.
            s.viewportsToEntities = nullptr;
            SessionCommandServicesSet(s);
            g_nextViewports = c.nextViewports;
            g_layoutCalls.clear();
            PlotterSettingsCurrent() = PlotterSettings{};
            PlotterSettingsCurrent().areaLetter = 'D';
            IgnoreResult(PlotAreaChoose(0));
            kept = PlotterSettingsCurrent();
            // The program's services go back before the command ends, because the session goes on
            // to its own shutdown with them.
            SessionCommandServicesSet(program);
            return kCommandDone;
        });
        SessionLoopReset();
        Run(plan, "", std::string("STATUS\n") + c.keys);
        EXPECT_EQ(c.letter, kept.areaLetter) << c.name << ": " << Output();
        EXPECT_STREQ(c.view, kept.viewName) << c.name;
        // The list is cleared inside the probe, just before the choice, so what stands in it after
        // the run belongs to this row alone.
        EXPECT_EQ(c.calls, g_layoutCalls) << c.name;
        if (*c.said) {
            EXPECT_TRUE(Has(Output(), c.said)) << c.name << ": " << Output();
        }
    }
}

// After an area choice in the paper layout every viewport's settings go into its viewport entity, through the
// program's services; the drawing's change word stays what it was: an unchanged drawing is not made
// changed, a changed one keeps its kinds.
TEST_F(SessionCommandsTest, WritingTheViewportsIntoTheirEntitiesKeepsTheDrawingsChangeWord) {
    struct Case {
        const char* name;
        std::int32_t word;  // the change word before the choice
    };
    const Case cases[] = {
        {"an unchanged drawing stays unchanged", 0},
        {"a drawing with only a changed value keeps its word", kChangeValue * kChangeWordRepeat},
    };
    const std::string plan = MakeDrawing("sheet");
    for (const Case& c : cases) {
        // Both words start at -1, so that the row expecting 0 cannot pass when the probe did not
        // run.
        std::int32_t wordBefore = -1, wordAfter = -1;
        double height = 0;
        char letter = 0;
        Probe(kCmdStatus, [&](const char*) {
            // A viewport entity of number 2, and the display's viewport it stands for.
            ViewportRecordStore(2, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
            // EntityRecord() is one shared record: this call prepares it for a viewport, the lines
            // below fill it through the reference, and EntityAppendAndDraw takes it from there
            // into the drawing.
            EntityNewOfType(kTypeCodeViewport);
            LegacyEntityRecord& r = EntityRecord();
            r.PaperSpace = 1;
            r.Center = Point3(5, 5, 0);
            r.SpanWidth = 4;
            r.SpanHeight = 2;
            // The number 2 stands in the viewport record, in this entity field and in the
            // display's viewport below. It is what joins the three, so the values have to agree or
            // the settings will not reach this entity.
            r.ViewportIndex = 2;
            EXPECT_EQ(0, EntityAppendAndDraw());
            // The id is taken now because the shared record is used again later; the entity is
            // found through it once the choice is done.
            const ObjectId id = EntityLast(1);
            // The word is set after the entity has been appended, so that nothing the preparation
            // did to it can reach the comparison.
            ChangeWordRestore(c.word);
            wordBefore = ChangeWord();
            // Static, so the viewport outlives the probe call that hangs it into the display's
            // list; the fields that matter are set again for each row.
            static Viewport sheet{};
            sheet.number = 2;
            sheet.next = nullptr;
            // 42 is a mark: the entity was made with a SpanHeight of 2, so finding 42 in its
            // settings afterwards shows that they came from the display's viewport.
            sheet.viewHeight() = 42;
            // The display's list is replaced by this one viewport for the length of the choice,
            // and both pointers are put back below before the session can use them again.
            Viewport* const savedHead = ViewportListHead;
            Viewport* const savedCurrent = CurrentViewport;
            ViewportListHead = &sheet;
            SessionCommandServices s = SessionCommandServicesSet(SessionCommandServices{});
            const SessionCommandServices program = s;
            // These three are the services the writing depends on: one reads the change state, one
            // restores it, one writes the viewports. A program start-up that leaves one out fails
            // here with a clear message.
            EXPECT_NE(nullptr, program.drawingModified) << "installed by the program";
            EXPECT_NE(nullptr, program.modifiedRestore) << "installed by the program";
            EXPECT_NE(nullptr, program.viewportsToEntities) << "installed by the program";
            // Only the layout answer is faked. Everything else is the program's own service, so
            // the real writing and the real restoring of the word are tested.
            s.modelLayout = [] { return 0; };
            SessionCommandServicesSet(s);
            EXPECT_EQ(0, PlotAreaChoose(0));
            SessionCommandServicesSet(program);
            ViewportListHead = savedHead;
            CurrentViewport = savedCurrent;
            // Read before the entity is loaded for checking, so the word shows the effect of the
            // choice alone.
            wordAfter = ChangeWord();
            letter = PlotterSettingsCurrent().areaLetter;
            // One line of up to three numbers for each setting. The setting keys count from 1, so
            // the view height stands in row kVpKeyViewHeight - 1, and as a single number in its
            // first column.
            double values[kViewportSettingsCount][3] = {};
            // Loading by id replaces the contents of the shared record with what the drawing
            // holds, so the check does not look at values left over from the append above.
            EXPECT_EQ(0, EntityLoadById(id));
            EXPECT_EQ(0, ViewportSectionParse(&EntityRecord().ExtData, nullptr, values, nullptr, 0, nullptr));
            height = values[kVpKeyViewHeight - 1][0];
            return kCommandDone;
        });
        SessionLoopReset();
        Run(plan, "", "STATUS\nE\n");
        EXPECT_EQ('E', letter) << c.name << ": " << Output();
        EXPECT_EQ(42, height) << c.name << ": the viewport's settings are in its entity";
        EXPECT_EQ(c.word, wordBefore) << c.name;
        EXPECT_EQ(c.word, wordAfter) << c.name;
    }
}

// ---- The teardown and the reconfiguration on recording fakes ----------------------------------------------------

std::vector<std::string> g_calls;
// The answers of the recording services. The counter of 7 is what the profile is said to hold:
// with an instance the teardown writes 7 - 1, hence the expected "profile 6".
int g_modified = 0, g_saveAnswer = 1, g_instance = 0, g_counter = 7;
// The display's size now, and the size it takes once the configuration dialogue has run; the
// aspect below works the same way.
int g_width = 800, g_height = 600, g_nextWidth = 800, g_nextHeight = 600;
double g_aspect = 1.0, g_nextAspect = 1.0;
int g_configResult = 0;
short g_logSettingNext = 0;
// Kept in a global because the sessionPath service returns a pointer into it; the string must not
// change while the command is using that pointer.
std::string g_sessionPath;

void Note(const std::string& call) {
    g_calls.push_back(call);
}

// Services that act write their name and argument into g_calls, so a test can compare the whole
// order. Those that only answer a question (modified, instance, profile value, display size,
// session path) leave no entry, so a further query does not disturb the expected lists.
SessionCommandServices RecordingServices() {
    SessionCommandServices s{};
    s.drawingModified = [] { return g_modified; };
    // The two arguments are recorded too, which is why the expected entry reads "save 8 15".
    s.saveQuestion = [](int a, int b) {
        Note("save " + std::to_string(a) + " " + std::to_string(b));
        return g_saveAnswer;
    };
    s.activeViewNotice = [] { Note("view"); };
    s.fileOptionsReset = [] { Note("options"); };
    s.refreshAllViewports = [] { Note("refresh"); };
    s.moduleShutdown = [](int step) { Note("shutdown " + std::to_string(step)); };
    s.idleAdvance = [](int step) { Note("idle " + std::to_string(step)); };
    s.instanceValue = [] { return g_instance; };
    s.profileIntRead = [] { return g_counter; };
    s.profileIntWrite = [](int value) { Note("profile " + std::to_string(value)); };
    s.settingsSave = [] { Note("settings saved"); };
    s.release = [](int step) { Note("release " + std::to_string(step)); };
    s.displaySize = [](int* w, int* h, double* a) {
        *w = g_width;
        *h = g_height;
        *a = g_aspect;
    };
    // Plays a dialogue in which the user changes the display: displaySize gives the old values
    // before this call and the new ones after it, which is the difference the command looks for.
    // The log setting changes in the same moment.
    s.deviceConfig = [](int) {
        Note("configure");
        g_width = g_nextWidth;
        g_height = g_nextHeight;
        g_aspect = g_nextAspect;
        LogFileSetting() = g_logSettingNext;
        return g_configResult;
    };
    s.displayStart = [](int) { Note("display start"); };
    s.configStateSet = [](int state) { Note("state " + std::to_string(state)); };
    s.sessionPath = [] { return g_sessionPath.c_str(); };
    return s;
}

// The whole call list is compared, so the order itself is the rule under test: the save question
// first, then the notice, the resets, the module shutdown, the settings or the profile, and last
// the six releases.
TEST_F(SessionCommandsTest, TheTeardownAsksToSaveAndReleasesTheSessionInOrder) {
    struct Case {
        const char* name;
        int modified, saveAnswer, instance, flag;
        int result;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> released = {"release 1", "release 2", "release 3",
                                               "release 4", "release 5", "release 6"};
    // Takes the leading calls by value, so the shared lists stay as they are, and appends the one
    // entry that differs between rows followed by the six releases.
    auto with = [&](std::vector<std::string> head, const std::string& profile) {
        head.push_back(profile);
        head.insert(head.end(), released.begin(), released.end());
        return head;
    };
    const std::vector<std::string> steps = {"options", "refresh", "shutdown 1", "shutdown 2", "idle 10"};
    std::vector<std::string> noticed = {"view"};
    noticed.insert(noticed.end(), steps.begin(), steps.end());
    std::vector<std::string> saved = {"save 8 15"};
    saved.insert(saved.end(), steps.begin(), steps.end());
    // In the last row the save is refused: the result is -1 and the question is the only call, so
    // nothing has been released and the session can go on. Its flag is 1, yet neither the notice
    // nor the closing text may appear.
    const Case cases[] = {
        {"unmodified, no instance: the settings are saved", 0, 1, 0, 0, 0, with(steps, "settings saved")},
        {"the flag shows the notice", 0, 1, 0, 1, 0, with(noticed, "settings saved")},
        {"an instance counts down in the profile", 0, 1, 3, 0, 0, with(steps, "profile 6")},
        {"modified and saved", 1, 1, 0, 0, 0, with(saved, "settings saved")},
        {"a refused save keeps everything", 1, 0, 0, 1, -1, {"save 8 15"}},
    };
    // Not put back here; TearDown of the fixture reinstalls the program's services.
    SessionCommandServicesSet(RecordingServices());
    for (const Case& c : cases) {
        g_calls.clear();
        g_modified = c.modified;
        g_saveAnswer = c.saveAnswer;
        g_instance = c.instance;
        // A new capture for each row, so the text of one teardown is not found again in the next.
        ConsoleCapture capture;
        EXPECT_EQ(c.result, SessionEndTeardown(c.flag)) << c.name;
        EXPECT_EQ(c.calls, g_calls) << c.name;
        // The closing text needs both the flag and a completed teardown. Both sides are compared
        // as truth values, so a text that appears without cause fails as well.
        EXPECT_EQ(c.flag && c.result == 0, Has(capture.Text(), "The session ends.")) << c.name;
    }
}

// The command compares the display's size and aspect before and after the dialogue, and raises the
// changed flag on a difference. The second half follows the log file through being switched on,
// switched off, and failing to open.
TEST_F(SessionCommandsTest, ReconfiguringMarksAChangedDisplayAndFollowsTheLogSetting) {
    struct Case {
        const char* name;
        int width, height;
        double aspect;
        int result;
        int changed;
        bool started;
    };
    // An aspect of 1 + 1e-13 counts as unchanged, so the comparison has a tolerance. The abandoned
    // row changes all three values, yet the flag stays 0 and the display is not started, since the
    // command ends before it compares.
    const Case cases[] = {
        {"the same size", 800, 600, 1.0, 0, 0, true},
        {"a new width", 1024, 600, 1.0, 0, 1, true},
        {"a new height", 800, 768, 1.0, 0, 1, true},
        {"a nearly equal aspect", 800, 600, 1.0 + 1e-13, 0, 0, true},
        {"a new aspect", 800, 600, 1.25, 0, 1, true},
        {"an abandoned dialogue ends the command", 1024, 768, 2.0, kReconfigureAbandoned, 0, false},
    };
    SessionCommandServicesSet(RecordingServices());
    for (const Case& c : cases) {
        g_calls.clear();
        g_width = 800, g_height = 600, g_aspect = 1.0;
        g_nextWidth = c.width, g_nextHeight = c.height, g_nextAspect = c.aspect;
        g_configResult = c.result;
        // The flag is raised beforehand, so a 0 afterwards shows that the command lowers it itself
        // and does not merely leave it alone.
        ConfigChangedFlagRef() = 1;
        ReconfigureCommand();
        EXPECT_EQ(c.changed, ConfigChangedFlag()) << c.name;
        const bool started = std::find(g_calls.begin(), g_calls.end(), "display start") != g_calls.end();
        EXPECT_EQ(c.started, started) << c.name;
        // State 3 has to be the very last call of a completed command and must not be the last one
        // of an abandoned command. Taking back() is possible because the faked dialogue has
        // recorded "configure" by then.
        EXPECT_EQ(c.started, g_calls.back() == "state 3") << c.name;
    }
    // The log file opens in the directory of the session's path, closes again, and a folder that is not
    // there is reported.
    g_configResult = 0;
    // The loop ended with the abandoned row, so its result had to be cleared above; otherwise the
    // command would stop before it reaches the log file.
    g_sessionPath = Path("plan.dfd");
    g_logSettingNext = 1;
    ReconfigureCommand();
    // An ASSERT, as the path and the file below mean nothing when no log was opened.
    ASSERT_NE(nullptr, LogFileStream());
    char expected[4096];
    // The log path is built from the folder of the session's path: for plan.dfd it is drafter.log
    // beside it.
    LogFilePath(g_sessionPath.c_str(), expected, sizeof expected);
    EXPECT_EQ(Path("drafter.log"), expected);
    EXPECT_TRUE(Exists(expected));
    // The setting going back to 0 in the dialogue is what makes the command close the stream.
    g_logSettingNext = 0;
    ReconfigureCommand();
    EXPECT_EQ(nullptr, LogFileStream());
    EXPECT_EQ(0, LogFileSetting());
    // The folder "missing" does not exist, so opening the log fails: the stream stays null and the
    // user is told, while the command itself still returns.
    g_sessionPath = Path("missing/plan.dfd");
    g_logSettingNext = 1;
    ConsoleCapture capture;
    ReconfigureCommand();
    EXPECT_EQ(nullptr, LogFileStream());
    EXPECT_TRUE(Has(capture.Text(), "could not be opened")) << capture.Text();
    // The faked dialogue wrote a 1 into this global setting; it is switched off and the path is
    // emptied for the tests that follow.
    LogFileSetting() = 0;
    g_sessionPath.clear();
}

// ---- The driver's text channel ---------------------------------------------------------------------------------

std::vector<std::string> g_lines;
// What the sink passed to the second output. A null text is stored as an empty string, since a
// std::string cannot be built from null.
std::vector<std::string> g_answers;

// The sink keeps its state between calls, so the steps form one sequence and cannot be reordered:
// a line without its end waits in a buffer until a later step completes it or shows it.
TEST(DriverMessageSink, TextsBecomeLinesProgressCountsAndFixedAnswers) {
    // The first output receives finished lines, the second receives progress texts and questions.
    // The second returns null, which means it has no reply, so the sink has to supply its own.
    DriverOutputsSet([](const char* line) { g_lines.push_back(line); },
                     [](const char* answer) -> const char* {
                         g_answers.push_back(answer ? answer : "");
                         return nullptr;
                     });
    struct Step {
        const char* text;
        int kind;
        long a, b;
        const char* returned;  // null: none
        std::vector<std::string> lines;
        std::vector<std::string> answers;
    };
    // The progress steps return this number as text, hence "42" in those rows.
    long value = 42;
    // "Plotter re" waits until "ady" and a line end complete it; "Paper " stays behind and becomes
    // "Paper A4" with the next step. Progress 1 of 5 leaves 5 - 1 = 4 steps, and a single one left
    // is written without the plural. For the questions the last number picks the reply: 1 gives
    // "Go on", 0 gives "Stop".
    const Step steps[] = {
        {"Plotter re", kDriverKindLine, 0, 0, nullptr, {}, {}},
        {"ady\nPaper ", kDriverKindLine, 0, 0, nullptr, {"Plotter ready"}, {}},
        {"A4\n", kDriverKindLineAlias, 0, 0, nullptr, {"Paper A4"}, {}},
        {"half a line", kDriverKindLine, 0, 0, nullptr, {}, {}},
        // Another kind shows the pending line first.
        {"Sending", kDriverKindProgress, 1, 2, "42", {"half a line"}, {"Sending 1 of 2, 1 step left"}},
        {"Sending", kDriverKindProgress, 1, 5, "42", {}, {"Sending 1 of 5, 4 steps left"}},
        {"Pages\n", kDriverKindProgressPages, 3, 4, "42", {}, {"Pages  3 of 4, 1 step left"}},
        {"Continue?", kDriverKindQuestion, 0, 1, "Go on", {}, {"Continue?"}},
        {"Continue?", kDriverKindQuestion, 0, 0, "Stop", {}, {"Continue?"}},
        {nullptr, kDriverKindYesNo, 0, 0, "Yes", {}, {}},
        {nullptr, kDriverKindFixed, 0, 0, "OK", {}, {}},
    };
    for (const Step& s : steps) {
        // Only the recorded outputs are emptied; the sink's own pending text is left alone,
        // because the following step depends on it.
        g_lines.clear();
        g_answers.clear();
        const char* got = DriverMessageSink(s.text, s.kind, s.a, s.b, &value);
        // The two cases are kept apart because a null expectation means that the sink returned no
        // text at all, which is different from an empty one.
        if (s.returned) EXPECT_STREQ(s.returned, got) << (s.text ? s.text : "(none)") << " " << s.kind;
        else EXPECT_EQ(nullptr, got) << (s.text ? s.text : "(none)") << " " << s.kind;
        EXPECT_EQ(s.lines, g_lines) << (s.text ? s.text : "(none)") << " " << s.kind;
        EXPECT_EQ(s.answers, g_answers) << (s.text ? s.text : "(none)") << " " << s.kind;
    }
    // The output left no reply: the second answer flag is on.
    EXPECT_EQ(1, DriverSinkStateGet().answerFlag[1]);
    // With that flag on, the second kind of request is answered by "Go on" without a text and
    // without a value.
    EXPECT_STREQ("Go on", DriverMessageSink(nullptr, kDriverKindSecond, 0, 0, nullptr));
    // Suppressed, or while busy: nothing.
    DriverSinkStateGet().suppress = 1;
    // The outputs are emptied first, so that the check for no lines below speaks of the suppressed
    // calls only.
    g_lines.clear();
    EXPECT_EQ(nullptr, DriverMessageSink("x\n", kDriverKindLine, 0, 0, nullptr));
    EXPECT_EQ(nullptr, DriverMessageSink(nullptr, kDriverKindYesNo, 0, 0, nullptr));
    EXPECT_TRUE(g_lines.empty());
    DriverSinkStateGet().suppress = 0;
    // The fixed answers of the reply state.
    EXPECT_STREQ("Yes", DriverFixedAnswer(kDriverKindYesNo, 9));
    // Besides returning its text, a fixed answer leaves its kind and the number passed in, here 9,
    // in the sink's state.
    EXPECT_EQ(kDriverReplyFixed, DriverSinkStateGet().replyKind);
    EXPECT_EQ(9, DriverSinkStateGet().replyValue);
    EXPECT_STREQ("Cancel", DriverFixedAnswer(kDriverFixedKind16, 0));
    // A kind without a fixed answer gives null.
    EXPECT_EQ(nullptr, DriverFixedAnswer(3, 0));
    // Outputs and pending text are global; both are cleared so that later tests do not reach these
    // stubs or begin with half a line.
    DriverOutputsSet(nullptr, nullptr);
    DriverTextBuffer().clear();
}

// Values at even places use the first axis, those at odd places the second: each is multiplied by
// the scale and moved by the offset.
TEST(DriverRectScale, CoordinatesScaleByAxisAndNonPositiveOnesTakeTheDefault) {
    DriverScale& scale = DriverScaleGet();
    // A copy, while scale above is a reference to the live state; assigning it back at the end
    // undoes every change made here.
    const DriverScale saved = scale;
    scale.scale[0] = 2.0, scale.scale[1] = 0.5;
    scale.offset[0] = 10.0, scale.offset[1] = -1.0;
    scale.defaultValue = 7;
    scale.scaleNonPositive = 0;
    // 5 * 2 + 10 = 20 and 8 * 0.5 - 1 = 3. The 0 and the -4 are not positive, so with
    // scaleNonPositive off both become the default of 7, without scale or offset.
    std::int32_t rect[4] = {5, 8, 0, -4};
    DriverRectScale(rect);
    EXPECT_EQ(20, rect[0]);
    EXPECT_EQ(3, rect[1]);
    EXPECT_EQ(7, rect[2]);
    EXPECT_EQ(7, rect[3]);
    scale.scaleNonPositive = 1;
    // With the switch on all four are scaled: 0 * 2 + 10 = 10, -4 * 0.5 - 1 = -3, 1 * 2 + 10 = 12
    // and 2 * 0.5 - 1 = 0. The result itself may be zero or negative.
    std::int32_t more[4] = {0, -4, 1, 2};
    DriverRectScale(more);
    EXPECT_EQ(10, more[0]);
    EXPECT_EQ(-3, more[1]);
    EXPECT_EQ(12, more[2]);
    EXPECT_EQ(0, more[3]);
    scale = saved;
}

// ---- A scripted dialog -------------------------------------------------------------------------------------------

// The dialog host of the tests: the model's operations, and a run that sets the scripted tile values and
// ends with the scripted status; each run takes the next script.
struct DialogScript {
    // Tile key to the value typed into it. Tiles that are not named keep what the dialog put
    // there, which is how a row says "left unchanged".
    std::map<std::string, std::string> values;
    int status = kDialogStatusAccept;
};
// The scripts still to be played; each run of a dialog removes the first.
std::vector<DialogScript> g_scripts;
// The text of the error tile at the start of each run, so its length is also the number of runs. A
// message caused by one run appears in the entry of the next.
std::vector<std::string> g_errors;
// When the scripts are used up the run cancels, so a dialog that keeps asking again comes to an
// end instead of looping. The tile values are set even when the script then cancels, which lets a
// test show that a cancel discards them.
int ScriptedRun(Dialog* dialog) {
    g_errors.push_back(dialog->error);
    if (g_scripts.empty()) return kDialogStatusCancel;
    // A copy, because erasing the first element on the next line would leave a reference to it
    // dangling.
    const DialogScript script = g_scripts.front();
    g_scripts.erase(g_scripts.begin());
    for (const auto& [key, value] : script.values) DialogModelTileSetValue(dialog, key.c_str(), value.c_str());
    return script.status;
}
struct ScriptedDialogs {
    // Starts from the console's dialog services and exchanges only the run, so the dialogs are
    // built and their tiles handled by the real model. Scripts and errors are global, so two of
    // these objects must not be in use at once.
    explicit ScriptedDialogs(std::vector<DialogScript> scripts) {
        g_scripts = std::move(scripts);
        g_errors.clear();
        DialogServices s = DialogConsoleServices();
        s.run = &ScriptedRun;
        previous = DialogServicesSet(s);
    }
    // Restoring in the destructor puts the former host back at the end of the block, also when an
    // ASSERT leaves the test early.
    ~ScriptedDialogs() { DialogServicesSet(previous); }
    DialogServices previous;
};

// ---- The plot dialog with fake devices ----------------------------------------------------------------------------

std::map<int, int> g_starts;      // device → 1 starts
std::map<int, int> g_unchanged;   // device → 1 unchanged
int g_device = 0;
int g_pending = 0;
Point3 g_pick[2];
int g_picked = 0;
std::vector<std::string> g_plotCalls;

// Three devices with every answer taken from the globals. A device that is missing from g_starts
// does not start, and one missing from g_unchanged counts as unchanged, so a row names only the
// exceptions. Tests that need more add a routine to the returned copy.
PlotDialogServices FakeDevices() {
    PlotDialogServices s{};
    s.deviceCount = [] { return 3; };
    s.deviceCurrent = [] { return g_device; };
    s.deviceSet = [](int n) { g_device = n; };
    // The entry is looked for before it is read, since operator[] on a map would insert a missing
    // device.
    s.deviceStart = [](int n) { return g_starts.count(n) ? g_starts[n] : 0; };
    s.deviceUnchanged = [](int n) { return g_unchanged.count(n) ? g_unchanged[n] : 1; };
    s.settingsSave = [](int n, const PlotterSettings&) { g_plotCalls.push_back("save " + std::to_string(n)); };
    s.settingsCallback = [](int accepted) { g_plotCalls.push_back("callback " + std::to_string(accepted)); };
    s.windowPick = [](Point3* a, Point3* b) {
        *a = g_pick[0];
        *b = g_pick[1];
        return 0;
    };
    // The corners are ignored; only whether the pick was accepted goes into the call list.
    s.areaRoutine = [](int valid, const Point3&, const Point3&) {
        g_plotCalls.push_back("area " + std::to_string(valid));
    };
    s.plotPending = [] { return g_pending; };
    return s;
}

// When the current device does not start, the others are tried from 0 upwards and the first that
// starts becomes current. When none does, the dialog is not run, the result is 0 and the current
// device stays as it was.
TEST_F(SessionCommandsTest, ThePlotDialogFallsBackToADeviceThatStartsOrGivesUp) {
    struct Case {
        const char* name;
        int current;
        std::map<int, int> starts, unchanged;
        int result;
        int deviceAfter;
        const char* said;
    };
    // In the second row device 2 is current and fails, device 0 fails, and device 1 starts and is
    // kept. In the third none starts, but device 1 is reported as changed, which leads to a
    // different message than plain failure.
    const Case cases[] = {
        {"the current device starts", 1, {{1, 1}}, {}, 1, 1, ""},
        {"the first device from 0 that starts", 2, {{1, 1}}, {}, 1, 1, "Plotting on device 1 instead."},
        {"none starts, a changed device met", 2, {}, {{1, 0}}, 0, 2, "a device was changed"},
        {"none starts, none changed", 0, {}, {}, 0, 0, "No output device could be started.\n"},
    };
    const PlotDialogServices previous = PlotDialogServicesSet(FakeDevices());
    for (const Case& c : cases) {
        // One default script, which accepts without touching a tile; a row whose devices all fail
        // leaves it unplayed.
        ScriptedDialogs dialogs({DialogScript{}});
        g_device = c.current;
        g_starts = c.starts;
        g_unchanged = c.unchanged;
        g_pending = 0;
        ConsoleCapture capture;
        EXPECT_EQ(c.result, PlotDialogRun(0)) << c.name;
        EXPECT_EQ(c.deviceAfter, g_device) << c.name;
        if (*c.said) {
            EXPECT_TRUE(Has(capture.Text(), c.said)) << c.name << ": " << capture.Text();
        }
    }
    PlotDialogServicesSet(previous);
}

// The blocks build on one another: the window kept by the first is what the cancel in the second
// must leave untouched.
TEST_F(SessionCommandsTest, ThePlotDialogTakesAWindowPickAndKeepsTheSettingsOnlyWhenAccepted) {
    const PlotDialogServices previous = PlotDialogServicesSet(FakeDevices());
    g_starts = {{0, 1}};
    g_device = 0;
    PlotterSettingsCurrent() = PlotterSettings{};
    PlotterSettingsCurrent().areaLetter = 'E';
    // A pick below the tolerance: the error tile says so and the area stays; then a real one, accepted.
    {
        // Three runs: two that leave the dialog for a pick in the drawing, then one that ticks the
        // plot-file tile and accepts. Only that last run may save the settings.
        ScriptedDialogs dialogs({DialogScript{{}, kPlotDialogStatusPick}, DialogScript{{}, kPlotDialogStatusPick},
                                 DialogScript{{{"plot_file", "1"}}, kDialogStatusAccept}});
        g_plotCalls.clear();
        // The corners differ by 1e-9 in y and not at all in x, which is below the tolerance for a
        // window.
        g_pick[0] = Point3(2, 2, 0), g_pick[1] = Point3(2, 2 + 1e-9, 0);
        int run = 0;
        // The second pick differs enough.
        PlotDialogServices s = FakeDevices();
        s.windowPick = [](Point3* a, Point3* b) {
            *a = g_pick[0];
            *b = g_pick[1];
            // The first pick returns the nearly equal corners and this line then moves the second
            // corner, so the next pick gives 2,2 and 8,6, a window of 6 by 4.
            g_pick[1] = Point3(8, 6, 0);
            return 0;
        };
        PlotDialogServicesSet(s);
        // With a plot pending, an accepted dialog returns kPlotDialogPlotPending instead of the
        // plain 1.
        g_pending = 1;
        EXPECT_EQ(kPlotDialogPlotPending, PlotDialogRun(0));
        (void)run;
        ASSERT_EQ(3u, g_errors.size());
        EXPECT_EQ("", g_errors[0]);
        EXPECT_EQ("The window is too small: the area stays as it was.", g_errors[1]);
        EXPECT_EQ("", g_errors[2]);
        // The rejected pick reports area 0, the good one area 1. Saving and the callback follow
        // once, after acceptance, and not after each pick.
        const std::vector<std::string> calls = {"area 0", "area 1", "save 0", "callback 1"};
        EXPECT_EQ(calls, g_plotCalls);
        EXPECT_EQ('W', PlotterSettingsCurrent().areaLetter);
        EXPECT_EQ(2, PlotterSettingsCurrent().window[0]);
        EXPECT_EQ(6, PlotterSettingsCurrent().window[3]);
        EXPECT_TRUE(PlotterSettingsCurrent().flags & kPlotFlagPlotFile);
    }
    // A cancel keeps the live settings as they were.
    {
        // The script moves the area tile to another choice before it cancels. The dialog works on
        // a copy of the settings, so the live letter remains W and nothing is saved. A plot is
        // still pending here, but a cancel returns its own status.
        ScriptedDialogs dialogs({DialogScript{{{"area", "1"}}, kDialogStatusCancel}});
        g_plotCalls.clear();
        EXPECT_EQ(kDialogStatusCancel, PlotDialogRun(0));
        EXPECT_EQ('W', PlotterSettingsCurrent().areaLetter);
        EXPECT_TRUE(g_plotCalls.empty());
    }
    // Headless without a host no dialog starts: nothing changes.
    {
        // An empty set has no run routine, so the dialog cannot start and returns 0.
        const DialogServices host = DialogServicesSet(DialogServices{});
        EXPECT_EQ(0, PlotDialogRun(0));
        DialogServicesSet(host);
    }
    g_pending = 0;
    PlotDialogServicesSet(previous);
}

// The area and view typed into the dialog's tiles are checked on acceptance: what cannot be plotted is named
// in the error tile and the dialog runs again; headless a preview cannot be shown, and the dialog says so.
TEST_F(SessionCommandsTest, ThePlotDialogChecksTheAreaItsTilesChoose) {
    // The result is 1 for an accepted dialog and 0 for a cancelled one. The area tile holds an
    // index: in these rows 1 gives E, 3 gives V and 4 gives W.
    struct Case {
        const char* name;
        std::vector<DialogScript> scripts;
        int result;
        std::vector<std::string> errors;  // the error tile of each run
        char letter;
        double window[4];
        const char* view;
        std::vector<std::string> calls;
    };
    const std::string typed = "The window needs two corners, as x0,y0 x1,y1.";
    // "1,2" is only one corner, so the dialog runs again with a message; the second script cancels
    // and the area stays E. Equal corners matter only when the window is the chosen area: with
    // area 1 the same 3,3 3,3 is stored. An untouched window tile is not checked, so its four
    // zeros are accepted.
    const Case cases[] = {
        {"a window typed into its tile", {DialogScript{{{"area", "4"}, {"window", "1,2 5,6"}}}}, 1, {""}, 'W',
         {1, 2, 5, 6}, "", {"save 0", "callback 1"}},
        {"a window tile that is no window asks again",
         {DialogScript{{{"area", "4"}, {"window", "1,2"}}}, DialogScript{{}, kDialogStatusCancel}}, 0, {"", typed},
         'E', {0, 0, 0, 0}, "", {}},
        {"equal corners ask again",
         {DialogScript{{{"area", "4"}, {"window", "3,3 3,3"}}}, DialogScript{{}, kDialogStatusCancel}}, 0,
         {"", "The two corners of the window are the same point."}, 'E', {0, 0, 0, 0}, "", {}},
        {"equal corners are kept for another area", {DialogScript{{{"area", "1"}, {"window", "3,3 3,3"}}}}, 1, {""},
         'E', {3, 3, 3, 3}, "", {"save 0", "callback 1"}},
        {"a window left as it was shown is not checked", {DialogScript{{{"area", "4"}}}}, 1, {""}, 'W',
         {0, 0, 0, 0}, "", {"save 0", "callback 1"}},
        {"an unknown view asks again",
         {DialogScript{{{"area", "3"}, {"view", "NOPE"}}}, DialogScript{{}, kDialogStatusCancel}}, 0,
         {"", "View NOPE is not in the drawing."}, 'E', {0, 0, 0, 0}, "", {}},
        {"a known view is taken and its routine runs", {DialogScript{{{"area", "3"}, {"view", "MODEL"}}}}, 1, {""},
         'V', {0, 0, 0, 0}, "MODEL", {"save 0", "callback 1", "view 1"}},
        {"headless a preview says it cannot be shown",
         {DialogScript{{}, kPlotDialogStatusPreview}, DialogScript{{}, kDialogStatusAccept}}, 1,
         {"", "No preview can be shown without the drawing window."}, 'E', {0, 0, 0, 0}, "",
         {"save 0", "callback 1"}},
    };
    const std::string plan = MakeDrawing("views", [] { AddView("MODEL", 0); });
    for (const Case& c : cases) {
        int result = -1;
        PlotterSettings kept{};
        std::vector<std::string> errors;
        // The dialog runs inside a command because checking a view name needs the drawing's view
        // table.
        Probe(kCmdStatus, [&](const char*) {
            PlotDialogServices s = FakeDevices();
            s.viewRoutine = [](int accepted) { g_plotCalls.push_back("view " + std::to_string(accepted)); };
            const PlotDialogServices previous = PlotDialogServicesSet(s);
            // Without a routine to show pictures a preview request can only end in a message,
            // whatever the program had installed.
            const PlotPreviewShow show = PlotPreviewShowSet(nullptr);
            g_starts = {{0, 1}};
            g_device = 0;
            g_pending = 0;
            g_plotCalls.clear();
            PlotterSettingsCurrent() = PlotterSettings{};
            PlotterSettingsCurrent().areaLetter = 'E';
            {
                // The inner block ends the scripted host before the settings are read and the
                // other services are put back.
                ScriptedDialogs dialogs(c.scripts);
                result = PlotDialogRun(0);
                errors = g_errors;
            }
            kept = PlotterSettingsCurrent();
            PlotPreviewShowSet(show);
            PlotDialogServicesSet(previous);
            return kCommandDone;
        });
        SessionLoopReset();
        Run(plan, "", "STATUS\n");
        EXPECT_EQ(c.result, result) << c.name << ": " << Output();
        EXPECT_EQ(c.errors, errors) << c.name;
        EXPECT_EQ(c.letter, kept.areaLetter) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.window[i], kept.window[i]) << c.name << " corner value " << i;
        EXPECT_STREQ(c.view, kept.viewName) << c.name;
        // The view routine is expected after saving and the callback, and only when a view was
        // chosen; a refused or cancelled dialog leaves the list empty.
        EXPECT_EQ(c.calls, g_plotCalls) << c.name;
    }
}

// With a window side, the program draws the preview of the dialog's area through the image plotter into a
// picture, hands it over and removes it afterwards.
std::string g_previewPath;
// Size and number of non-white pixels of the last preview picture, filled in by PreviewShown.
int g_previewWidth = 0, g_previewHeight = 0, g_previewInk = 0;
// The picture has to be read during this call, because it is removed as soon as the routine
// returns. A picture that cannot be read returns -1, which reports the preview as not shown.
int PreviewShown(const char* picture) {
    g_previewPath = picture;
    std::vector<std::uint32_t> pixels;
    if (!SnapshotReadPng(picture, &g_previewWidth, &g_previewHeight, &pixels)) return -1;
    // Counts every pixel that is not plain white; the mask leaves the topmost byte out of the
    // comparison.
    g_previewInk = static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }));
    return 0;
}

TEST_F(SessionCommandsTest, ThePlotPreviewIsDrawnIntoAPictureForTheWindowSide) {
    const std::string plan = MakeDrawing("preview");
    int result = -1;
    std::vector<std::string> errors;
    Probe(kCmdStatus, [&](const char*) {
        // The empty set is installed only to get at the program's own, whose preview routine is
        // then lent to the fake devices. The drawing of the preview is real, while starting
        // devices and saving settings are not.
        const PlotDialogServices program = PlotDialogServicesSet(PlotDialogServices{});
        EXPECT_NE(nullptr, program.preview) << "installed by the program";
        PlotDialogServices s = FakeDevices();
        s.preview = program.preview;
        PlotDialogServicesSet(s);
        const PlotPreviewShow show = PlotPreviewShowSet(&PreviewShown);
        g_starts = {{0, 1}};
        g_device = 0;
        g_pending = 0;
        PlotterSettingsCurrent() = PlotterSettings{};
        // A paper of 2 by 1 has the same proportions as the window 0,0 to 20,10, so the line along
        // its diagonal crosses the whole picture.
        PlotterSettingsCurrent().size[0] = 2;
        PlotterSettingsCurrent().size[1] = 1;
        {
            // The first run types the window and asks for the preview, the second cancels. The
            // preview must use what stands in the tiles, since nothing has been accepted yet.
            ScriptedDialogs dialogs({DialogScript{{{"area", "4"}, {"window", "0,0 20,10"}}, kPlotDialogStatusPreview},
                                     DialogScript{{}, kDialogStatusCancel}});
            result = PlotDialogRun(0);
            errors = g_errors;
        }
        PlotPreviewShowSet(show);
        PlotDialogServicesSet(program);
        return kCommandDone;
    });
    // Cleared just before the run; the -1 values make sure that the size and ink checks cannot
    // pass on an earlier picture.
    g_previewPath.clear();
    g_previewWidth = g_previewHeight = g_previewInk = -1;
    Run(plan, "", "LINE\n0,0\n20,10\n\nSTATUS\n");
    EXPECT_EQ(kDialogStatusCancel, result) << Output();
    // Two empty entries mean that the dialog came back after the preview without a message.
    EXPECT_EQ((std::vector<std::string>{"", ""}), errors) << "the preview was shown";
    ASSERT_FALSE(g_previewPath.empty());
    // A 2 x 1 inch paper at the plotter's dots per inch, with the line drawn on it.
    EXPECT_EQ(2 * kPlotImageDpi, g_previewWidth);
    EXPECT_EQ(kPlotImageDpi, g_previewHeight);
    EXPECT_GT(g_previewInk, 0);
    EXPECT_FALSE(Exists(g_previewPath)) << "the picture is removed after it was shown";
}

// ---- The drawing aids with a scripted dialog ------------------------------------------------------------------------

TEST_F(SessionCommandsTest, TheDrawingAidsDialogChangesOnlyWhatChangedAndRedrawsAccordingly) {
    // The fields are filled by position. Every row starts from the same viewport: snap spacing 1,
    // grid spacing 0.5, base at the origin and everything switched off; only the snap angle and
    // the coordinate system's rotation vary.
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        int status;
        double ucsBefore, angleBefore;  // degrees: the coordinate system's rotation, the snap angle
        // Expected afterwards.
        double snapX, snapY, angle, gridX;
        int snapOn, iso;
        int recorded, regenerated, redrawn;
        int ucsFollowed;
        double ucsAfter;  // degrees
        int headerChanged;
    };
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kRad = kPi / 180;
    // A spacing of -2 becomes 2, an angle of 400 degrees becomes 40 and -90 becomes 270. Spacing
    // and style changes regenerate, while the other recorded changes only redraw. The coordinate
    // system turns along only if it stood at the old snap angle: 10 against 0 stays, 10 against 10
    // goes to 30. In the last row outlines already has the value 0, so two changes are counted,
    // not three.
    const Case cases[] = {
        {"no change records nothing", {}, kDialogStatusAccept, 0, 0, 1, 1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a cancel changes nothing", {{"snap_x", "3"}, {"ortho", "1"}}, kDialogStatusCancel, 0, 0, 1, 1, 0, 0.5, 0,
         0, 0, 0, 0, 0, 0, 0},
        {"spacing regenerates", {{"snap_x", "-2"}, {"snap_y", "3"}}, kDialogStatusAccept, 0, 0, 2, 3, 0, 0.5, 0, 0,
         1, 1, 0, 0, 0, 0},
        {"an angle out of range is folded; the world system follows it", {{"snap_angle", "400"}},
         kDialogStatusAccept, 0, 0, 1, 1, 40 * kRad, 0.5, 0, 0, 1, 0, 1, 1, 40, 0},
        {"a negative angle is folded", {{"snap_angle", "-90"}}, kDialogStatusAccept, 0, 0, 1, 1, 270 * kRad, 0.5, 0,
         0, 1, 0, 1, 1, 270, 0},
        {"a system turned away from the angle stays", {{"snap_angle", "30"}}, kDialogStatusAccept, 10, 0, 1, 1,
         30 * kRad, 0.5, 0, 0, 1, 0, 1, 0, 10, 0},
        {"a system at the old angle turns to the new one", {{"snap_angle", "30"}}, kDialogStatusAccept, 10, 10, 1,
         1, 30 * kRad, 0.5, 0, 0, 1, 0, 1, 1, 30, 0},
        {"a base change leaves the system", {{"snap_base_x", "4"}}, kDialogStatusAccept, 0, 0, 1, 1, 0, 0.5, 0, 0,
         1, 0, 1, 0, 0, 0},
        {"the grid redraws", {{"grid_x", "2"}}, kDialogStatusAccept, 0, 0, 1, 1, 0, 2, 0, 0, 1, 0, 1, 0, 0, 0},
        {"snap on", {{"snap_on", "1"}}, kDialogStatusAccept, 0, 0, 1, 1, 0, 0.5, 1, 0, 1, 0, 1, 0, 0, 0},
        {"snap stays off without a spacing", {{"snap_on", "1"}, {"snap_x", "0"}}, kDialogStatusAccept, 0, 0, 0, 1,
         0, 0.5, 0, 0, 1, 1, 0, 0, 0, 0},
        {"isometric on converts the spacings", {{"iso_on", "1"}}, kDialogStatusAccept, 0, 0,
         kIsometricFactor * kIsometricRatio, kIsometricFactor, 0, 0.5, 0, 1, 1, 1, 0, 0, 0, 0},
        {"header settings alone: set, nothing redrawn", {{"ortho", "1"}, {"marker", "0"}, {"outlines", "0"}},
         kDialogStatusAccept, 0, 0, 1, 1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 2},
    };
    const std::string plan = MakeDrawing("aids");
    for (const Case& c : cases) {
        // Filled in one go by position further down, so the order of these fields has to match
        // that list.
        struct {
            double snapSpacingX, snapSpacingY, snapAngle, gridSpacingX;
            int snapOn, snapStyle;
            double legacyAngle, legacySnapX;
            double ucs;
            int ortho, marker;
        } seen{};
        DrawingAidsOutcome outcome;
        Probe(kCmdStatus, [&](const char*) {
            // A stand-in for the window side's viewport while the dialog runs; the session's coordinate
            // system and view settings are put back afterwards.
            Viewport* const before = CurrentViewport;
            // Static, so it keeps the values of the row before; all the fields the dialog works on
            // are therefore set again below.
            static Viewport standIn{};
            CurrentViewport = &standIn;
            // Copies, not pointers: the dialog changes the live settings, and these are written
            // back after the run.
            const LegacyViewSettings savedView = *LegacyViewSettingsGet();
            const UcsFrame savedUcs = UcsCurrentFrame();
            const std::int16_t savedIndex = UcsCurrentNameIndex();
            HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
            EXPECT_NE(nullptr, copy);
            if (!copy) return kCommandDone;
            // Orthogonal off and pick markers on are the opposite of what the header row types, so
            // that both count as changes there.
            copy->values[kHeaderPosOrthogonal] = 0;
            copy->values[kHeaderPosPickMarkers] = 1;
            Viewport* v = CurrentViewport;
            v->snapSpacingX = v->snapSpacingY = 1;
            v->snapAngle = c.angleBefore * kRad, v->snapBaseX = v->snapBaseY = 0;
            v->gridSpacingX = v->gridSpacingY = 0.5;
            v->snapOn = v->gridOn = v->snapStyle = v->isoPlane = 0;
            // The world frame is turned by the row's angle and made current, which sets up whether
            // the system agrees with the snap angle before the dialog opens.
            UcsFrame turned = UcsWorldFrame();
            UcsRotateAbout(&turned, 2, c.ucsBefore * kRad);
            UcsSetQuiet(turned, -1);
            ScriptedDialogs dialogs({DialogScript{c.values, c.status}});
            DrawingAidsDialog();
            // The rotation is folded into the same range as the snap angle, so a system turned by
            // -90 degrees compares as 270. All values are read before the lines below put the
            // session's state back.
            seen = {v->snapSpacingX, v->snapSpacingY, v->snapAngle, v->gridSpacingX, v->snapOn, v->snapStyle,
                    LegacyViewSettingsGet()->snapAngle, LegacyViewSettingsGet()->points[4].x,
                    SnapAngleFold(UcsRotationCurrent()) / kRad, copy->values[kHeaderPosOrthogonal],
                    PickMarkerSetting()};
            outcome = DrawingAidsLastOutcome();
            *LegacyViewSettingsGet() = savedView;
            UcsSetQuiet(savedUcs, savedIndex);
            CurrentViewport = before;
            return kCommandDone;
        });
        SessionLoopReset();
        Run(plan, "", "STATUS\n");
        // Spacings and angles are compared with a tolerance, since folding and the isometric
        // factors involve rounding; the grid spacing is taken over as typed and must match
        // exactly.
        EXPECT_NEAR(c.snapX, seen.snapSpacingX, 1e-12) << c.name;
        EXPECT_NEAR(c.snapY, seen.snapSpacingY, 1e-12) << c.name;
        EXPECT_NEAR(c.angle, seen.snapAngle, 1e-12) << c.name;
        EXPECT_EQ(c.gridX, seen.gridSpacingX) << c.name;
        EXPECT_EQ(c.snapOn, seen.snapOn) << c.name;
        EXPECT_EQ(c.iso, seen.snapStyle) << c.name;
        EXPECT_EQ(c.recorded, outcome.recorded) << c.name;
        EXPECT_EQ(c.regenerated, outcome.regenerated) << c.name;
        EXPECT_EQ(c.redrawn, outcome.redrawn) << c.name;
        EXPECT_EQ(c.ucsFollowed, outcome.ucsFollowed) << c.name;
        EXPECT_NEAR(c.ucsAfter, seen.ucs, 1e-9) << c.name;
        EXPECT_EQ(c.headerChanged, outcome.headerChanged) << c.name;
        if (c.recorded) {
            // The drawing's view settings follow the viewport.
            EXPECT_NEAR(c.angle, seen.legacyAngle, 1e-12) << c.name;
            EXPECT_NEAR(c.snapX, seen.legacySnapX, 1e-12) << c.name;
        }
        // One row changes the header settings and it changes both of these, so a single condition
        // gives the expected value for either.
        const bool headerSet = c.headerChanged != 0;
        EXPECT_EQ(headerSet ? 1 : 0, seen.ortho) << c.name;
        EXPECT_EQ(headerSet ? 0 : 1, seen.marker) << c.name;
    }
}

// Through the program: DRAWMODES with the console form of the dialog (key=value lines, an empty line
// accepts) in a script, on the console's view; UNDO 2 (the probe, then the dialog) takes it back, the
// view's settings too; the drawing
// saved and reopened keeps the snap, grid, angle, the header settings and the turned coordinate system.
TEST_F(SessionCommandsTest, TheProgramsDrawingAidsCommandKeepsItsSettingsInTheDrawing) {
    // The drawing is built once and opened twice: the first run changes, undoes and changes again
    // before END, the second only looks and quits.
    const std::string plan = MakeDrawing("drawmodes");
    // Filled by position in the probe. It holds both the drawing's view settings and the
    // viewport's own spacing, since the two are separate copies that have to agree.
    struct Seen {
        double snapX, snapY, gridX, angle, baseX;
        int snapOn, gridOn, iso;
        int ortho, marker, highlight, quickText, outlines;
        double ucsX, ucsY;  // the coordinate system's x axis
        double viewSnapX;   // the view's own snap spacing, which STATUS shows
    };
    std::vector<Seen> seen;
    // Set for the last run only: the probe then restores the session's state after it has noted
    // what the reopened drawing contains.
    bool putBack = false;
    LegacyViewSettings initial{};
    Probe(kCmdStatus, [&](const char*) {
        LegacyViewSettings* g = LegacyViewSettingsGet();
        // Taken at the very first STATUS, before a dialog has run. The list is empty again in the
        // second run, so putBack is tested too; otherwise the reopened drawing's settings would be
        // taken for the initial ones.
        if (seen.empty() && !putBack) initial = *g;
        const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
        EXPECT_NE(nullptr, copy);
        if (!copy) return kCommandDone;
        const UcsFrame frame = UcsCurrentFrame();
        // In the points of the view settings, entry 4 holds the snap spacing, 2 the grid spacing
        // and 3 the snap base. A missing viewport gives a spacing of -1, which no check accepts.
        seen.push_back(Seen{g->points[4].x, g->points[4].y, g->points[2].x, g->snapAngle, g->points[3].x, g->snap,
                            g->grid, g->snapStyle, copy->values[kHeaderPosOrthogonal],
                            copy->values[kHeaderPosPickMarkers], copy->values[kHeaderPosSelectionHighlight],
                            copy->values[kHeaderPosQuickText], copy->values[kHeaderPosOutlinesOnly],
                            frame.xAxis.x, frame.xAxis.y,
                            CurrentViewport ? CurrentViewport->snapSpacingX : -1.0});
        if (putBack) {
            // The session's coordinate system and view settings outlive the drawing: the next test's new
            // drawing would start from them.
            UcsSetQuiet(UcsWorldFrame(), -1);
            *g = initial;
        }
        return kCommandDone;
    });
    // The empty line at the end accepts the dialog; without it the next command of the script
    // would be read as a tile line.
    const std::string dialog =
        "DRAWMODES\nsnap_x=2\nsnap_y=2\nsnap_on=1\nsnap_angle=30\ngrid_on=1\ngrid_x=5\ngrid_y=5\northo=1\n"
        "marker=0\nquick_text=1\n\n";
    // The dialog is played a second time after the undo, so that END saves the changed settings
    // and the second run has something to find. UNDO takes 2 because the STATUS in between counts
    // as a step of its own.
    EXPECT_EQ(0, Run(plan, Script("STATUS\n" + dialog + "STATUS\nUNDO\n2\nSTATUS\n" + dialog + "END\n")))
        << Output();
    ASSERT_EQ(3u, seen.size()) << Output();
    const Seen& before = seen[0];
    EXPECT_EQ(0, before.ortho);
    EXPECT_EQ(1, before.marker) << "a new drawing shows pick markers";
    EXPECT_EQ(1, before.highlight);
    const double kRad = 3.14159265358979323846 / 180;
    // Used for the state right after the dialog and again for the reopened drawing, so both have
    // to meet exactly the same expectations.
    const auto expectChanged = [&](const Seen& s, const char* when) {
        EXPECT_EQ(2, s.snapX) << when;
        EXPECT_EQ(2, s.snapY) << when;
        EXPECT_EQ(2, s.viewSnapX) << when;
        EXPECT_EQ(5, s.gridX) << when;
        EXPECT_NEAR(30 * kRad, s.angle, 1e-12) << when;
        EXPECT_EQ(1, s.snapOn) << when;
        EXPECT_EQ(1, s.gridOn) << when;
        EXPECT_EQ(1, s.ortho) << when;
        EXPECT_EQ(0, s.marker) << when;
        EXPECT_EQ(1, s.highlight) << when;
        EXPECT_EQ(1, s.quickText) << when;
        EXPECT_EQ(0, s.outlines) << when;
        // The world system agreed with the old angle (0): it turned with the snap.
        EXPECT_NEAR(std::cos(30 * kRad), s.ucsX, 1e-12) << when;
        EXPECT_NEAR(std::sin(30 * kRad), s.ucsY, 1e-12) << when;
    };
    expectChanged(seen[1], "after the dialog");
    const Seen& undone = seen[2];
    EXPECT_EQ(before.snapX, undone.snapX) << "UNDO takes the dialog back";
    EXPECT_EQ(before.viewSnapX, undone.viewSnapX) << "and the view's own settings with it";
    EXPECT_EQ(before.gridX, undone.gridX);
    EXPECT_EQ(before.angle, undone.angle);
    EXPECT_EQ(before.snapOn, undone.snapOn);
    EXPECT_EQ(before.ortho, undone.ortho);
    EXPECT_EQ(before.marker, undone.marker);
    EXPECT_NEAR(before.ucsX, undone.ucsX, 1e-12);
    EXPECT_NEAR(before.ucsY, undone.ucsY, 1e-12);
    // The probe remains registered for the second run and appends to the same list, so the list is
    // emptied to make the first entry the reopened drawing's.
    seen.clear();
    putBack = true;
    SessionLoopReset();
    // A name of its own for the second script, which keeps it apart from the first. QUIT leaves
    // the drawing as END saved it.
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "again"))) << Output();
    ASSERT_EQ(1u, seen.size()) << Output();
    expectChanged(seen[0], "reopened");
}

// ---- The linetype and text-style dialogs ---------------------------------------------------------------------------

int g_linetype = 1;
// The linetype index and the scale stand in for the drawing's own; the fake services read and
// write them here.
double g_ltscale = 1.0;
std::vector<std::string> g_settingCalls;

// Only the two setters leave a record, so an empty list means that the dialog wrote nothing, and
// not merely that it wrote the old values again.
SettingsDialogServices FakeTables() {
    SettingsDialogServices s{};
    s.linetypeNames = [] { return std::vector<std::string>{"CONTINUOUS", "DASHED", "DOTTED"}; };
    s.linetypeCurrent = [] { return g_linetype; };
    s.linetypeSet = [](int index) {
        g_settingCalls.push_back("linetype " + std::to_string(index));
        g_linetype = index;
    };
    s.linetypeScale = [] { return g_ltscale; };
    s.linetypeScaleSet = [](double scale) {
        g_settingCalls.push_back("scale " + std::to_string(scale));
        g_ltscale = scale;
    };
    // A check of 0 means the name can be used; "ODD" is the one name that is reported as a
    // problem.
    s.linetypeCheck = [](const char* name) { return std::strcmp(name, "ODD") == 0 ? 2 : 0; };
    s.textStyleNames = [] { return std::vector<std::string>{"STANDARD", "TITLE", "NOTES"}; };
    return s;
}

// The linetype and the scale are written separately, each only if it differs from what the dialog
// was opened with.
TEST_F(SessionCommandsTest, TheLinetypeDialogSetsOnlyWhatChangedAndTheStyleDialogCopiesTheChoice) {
    const SettingsDialogServices previous = SettingsDialogServicesSet(FakeTables());
    struct Case {
        const char* name;
        DialogScript script;
        std::vector<std::string> calls;
        int linetype;
        double scale;
    };
    // The tile holds the index into the list of names, so 2 is DOTTED, with DASHED at 1 as the
    // starting point. The scale appears as 2.500000 because std::to_string writes six decimals. A
    // scale of 0 is not written and leaves 1.0 in force.
    const Case cases[] = {
        {"accepted unchanged", DialogScript{}, {}, 1, 1.0},
        {"a new linetype", DialogScript{{{"linetype", "2"}}, kDialogStatusAccept}, {"linetype 2"}, 2, 1.0},
        {"a new scale", DialogScript{{{"scale", "2.5"}}, kDialogStatusAccept}, {"scale 2.500000"}, 1, 2.5},
        {"a scale of zero is refused", DialogScript{{{"scale", "0"}}, kDialogStatusAccept}, {}, 1, 1.0},
        {"cancelled", DialogScript{{{"linetype", "0"}, {"scale", "4"}}, kDialogStatusCancel}, {}, 1, 1.0},
    };
    for (const Case& c : cases) {
        // Both values are reset for every row, since an accepted row has changed them.
        g_linetype = 1;
        g_ltscale = 1.0;
        g_settingCalls.clear();
        ScriptedDialogs dialogs({c.script});
        LinetypeDialogCommand();
        EXPECT_EQ(c.calls, g_settingCalls) << c.name;
        EXPECT_EQ(c.linetype, g_linetype) << c.name;
        EXPECT_EQ(c.scale, g_ltscale) << c.name;
    }
    // A usable name is returned as it is; for a name with a problem something else comes back, so
    // callers have to go on with the result and not with their own string.
    EXPECT_STREQ("DASHED", LinetypeNameOrNotice("DASHED"));
    EXPECT_STRNE("ODD", LinetypeNameOrNotice("ODD"));
    // The style dialog preselects the named style and copies the chosen one.
    char style[64] = "title";
    {
        // The buffer is input and output: "title" selects TITLE regardless of case, and accepting
        // without a change writes the table's own spelling back.
        ScriptedDialogs dialogs({DialogScript{}});
        EXPECT_EQ(kDialogStatusAccept, TextStyleChooseDialog(style, sizeof style));
        EXPECT_STREQ("TITLE", style);
    }
    {
        ScriptedDialogs dialogs({DialogScript{{{"style", "2"}}, kDialogStatusAccept}});
        EXPECT_EQ(kDialogStatusAccept, TextStyleChooseDialog(style, sizeof style));
        EXPECT_STREQ("NOTES", style);
    }
    {
        // The script moves the choice to index 0 and cancels, so the buffer must still hold NOTES
        // from the block before.
        ScriptedDialogs dialogs({DialogScript{{{"style", "0"}}, kDialogStatusCancel}});
        EXPECT_EQ(kDialogStatusCancel, TextStyleChooseDialog(style, sizeof style));
        EXPECT_STREQ("NOTES", style);
    }
    // Without a host nothing starts and nothing changes.
    const DialogServices host = DialogServicesSet(DialogServices{});
    // 0 tells the caller that no dialog was run; the buffer, the index and the scale are then
    // still the caller's own values.
    EXPECT_EQ(0, TextStyleChooseDialog(style, sizeof style));
    int index = 1;
    double scale = 1.0;
    EXPECT_EQ(0, LinetypeDialog(&index, &scale, 0));
    DialogServicesSet(host);
    SettingsDialogServicesSet(previous);
}

// The range is half open: its upper end folds to 0. One period is enough for 7 and for -1, while
// three periods and a half unit come down to 0.5, so folding is not limited to a single turn.
TEST(SnapAngleFold, AnglesOutsideTheRangeAreBroughtInByThePeriod) {
    const double cases[][2] = {{0, 0}, {1, 1}, {7, 7 - kSnapAnglePeriod}, {-1, kSnapAnglePeriod - 1},
                               {3 * kSnapAnglePeriod + 0.5, 0.5}, {kSnapAngleHigh, 0}};
    for (const auto& c : cases) EXPECT_NEAR(c[1], SnapAngleFold(c[0]), 1e-12) << c[0];
}

// ---- Creating every kind from a script, plotting a window, reopening ----------------------------------------------

// A shape font of the tests: shape 3 is ARROW in the font file "symbols".
int FakeFontsLoad(int style) {
    // Reads the style's table entry and reports its font as loaded only when the file is
    // "symbols". A style that cannot be fetched counts as not loaded.
    auto entry = std::make_unique<LegacyTableEntry>();
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableTextStyle), style, entry.get()) != 0) return 0;
    return std::strcmp(entry->fontFile, "symbols") == 0 ? 1 : 0;
}
// Translates a shape number into its name. Any number but 3 returns 0 and leaves the buffer
// untouched, so callers must look at the result first.
int FakeNameLookup(int number, char* buffer, std::size_t size) {
    if (number != 3) return 0;
    std::snprintf(buffer, size, "ARROW");
    return 1;
}
// The numbers 1 to 5 are offered, of which FakeNameLookup names only 3; typing the name "arrow"
// must therefore end at shape number 3.
void FakeRange(int* first, int* last) {
    *first = 1;
    *last = 5;
}
// Adds a text style whose font file is "symbols". FakeFontsLoad goes by the file name and not by
// the style's name, so it is the file that must match. Like AddView it needs an open drawing and
// returns void because of the ASSERT.
void AddShapeStyle() {
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindTextStyle), kOpenForWrite, 0));
    auto* record = new ApiTextStyleRecord();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName("SYMBOLS"));
    static_cast<TextStyleRecordImpl*>(TableRecordImplOf(record))->flags[0] = 1;
    EXPECT_EQ(kStatusOk, ApiTextStyleRecordSetFontFile(record, "symbols"));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
}

// The program's linetype dialog lists the drawing's linetypes; the chosen one and the scale become the
// drawing's, each undoable, and both reopen with the drawing.
TEST_F(SessionCommandsTest, TheProgramsLinetypeDialogSetsTheDrawingsLinetypeAndScale) {
    // Unlike the test before, the tables are the drawing's real ones; only the dialog's input is
    // scripted.
    const std::string plan = MakeDrawing("ltdialog");
    // The program's support folder (beside the message file) holds the shipped linetype file.
    const std::string support = std::filesystem::path(MsgTableDefaultPath()).parent_path().string();
    // The list ends with a null pointer, and its first entry points into the string above, which
    // stays alive until the folders are given up at the end of the test.
    const char* folders[2] = {support.c_str(), nullptr};
    SupportDirectoriesUse(folders);
    // Each STATUS notes the current linetype's name and the scale, through the program's own services.
    std::vector<std::string> seen;
    Probe(kCmdStatus, [&](const char*) {
        // Installed and put back at once to read the program's services, which exist only while
        // the program is running; hence the check inside the probe.
        const SettingsDialogServices services = SettingsDialogServicesSet(SettingsDialogServices{});
        SettingsDialogServicesSet(services);
        EXPECT_NE(nullptr, services.linetypeNames) << "installed by the program";
        if (!services.linetypeNames) return kCommandDone;
        const std::vector<std::string> names = services.linetypeNames();
        const int current = services.linetypeCurrent();
        // The index is tested against the list before it is used, and a "?" in the noted text
        // shows an index outside it.
        seen.push_back((current >= 0 && current < static_cast<int>(names.size()) ? names[current] : "?") + " " +
                       std::to_string(services.linetypeScale()));
        EXPECT_EQ(3, services.linetypeCheck("NO_SUCH")) << "not loaded";
        return kCommandDone;
    });
    // The dialog picks DASH and a scale of 3.
    Probe(kCmdId, [&](const char*) {
        // The dialog wants an index, and where DASH stands depends on the order in which linetypes
        // were loaded. It is looked up at this point for that reason, after LINETYPE has loaded
        // it.
        LegacyTableEntry entry{};
        const int dash = TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLinetype), "DASH", &entry);
        EXPECT_GE(dash, 0);
        ScriptedDialogs dialogs(
            {DialogScript{{{"linetype", std::to_string(dash)}, {"scale", "3"}}, kDialogStatusAccept}});
        LinetypeDialogCommand();
        return kCommandDone;
    });
    // The linetype is loaded first, so it is not part of what is undone. UNDO 2 takes back the
    // STATUS probe and the dialog; the second ID applies the dialog again so that END saves it.
    EXPECT_EQ(0, Run(plan, Script("LINETYPE\nLoad\nDASH\n\nSTATUS\nID\nSTATUS\nUNDO\n2\nSTATUS\nID\nEND\n")))
        << Output();
    ASSERT_EQ(3u, seen.size()) << Output();
    const std::string before = seen[0];
    EXPECT_NE(std::string::npos, before.find(std::to_string(1.0))) << before;
    EXPECT_EQ("DASH " + std::to_string(3.0), seen[1]);
    EXPECT_EQ(before, seen[2]) << "one undo step takes back the linetype and the scale";
    seen.clear();
    // The second run uses only STATUS, so the dialog is not opened again and what is noted comes
    // from the saved drawing.
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "again"))) << Output();
    EXPECT_EQ(std::vector<std::string>{"DASH " + std::to_string(3.0)}, seen);
    // Drops the folder list before the string and the array it points to go out of scope.
    SupportDirectoriesUse(nullptr);
}

// Pixels of two pictures that differ by more than the snapshot tolerance (-1 when they cannot be compared).
int Differing(const std::string& a, const std::string& b, std::string* why) {
    // The reason for a failure is written through why, and the comma makes the same statement
    // return -1. A result of 0 or more leaves why untouched.
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<std::uint32_t> pa, pb;
    if (!SnapshotReadPng(a, &wa, &ha, &pa)) return *why = "cannot read " + a, -1;
    if (!SnapshotReadPng(b, &wb, &hb, &pb)) return *why = "cannot read " + b, -1;
    if (wa != wb || ha != hb) return *why = "the sizes differ", -1;
    int differing = 0;
    // The shifts 0, 8 and 16 pick the three colour channels; the topmost byte is not compared. The
    // loop stops at the first channel that is too far off, so a pixel counts once however many of
    // its channels differ.
    for (std::size_t i = 0; i < pa.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>(pa[i] >> shift & 0xFF) - static_cast<int>(pb[i] >> shift & 0xFF)) >
                kSnapshotChannelTolerance) {
                ++differing;
                break;
            }
    return differing;
}

// One drawing goes through the whole chain: creation by typed commands, a plot to a picture,
// saving, and reading back in a second session. The entities are checked by their position in the
// drawing, which is the order of the script.
TEST_F(SessionCommandsTest, AScriptDrawsEveryKindPlotsAWindowAndTheDrawingReopensWithEveryField) {
    // The three fakes are given by position: loading a style's font, the name of a number, and the
    // range of numbers. They stay installed over both runs and are put back after the second.
    const ShapeFontServices fonts = ShapeFontServicesSet({&FakeFontsLoad, &FakeNameLookup, &FakeRange});
    const std::string plan = MakeDrawing("kinds");
    // The style needs an open drawing, so ID is borrowed to add it; the script calls it first,
    // before SHAPE asks for the shape.
    Probe(kCmdId, [](const char*) {
        AddShapeStyle();
        return kCommandDone;
    });
    const std::string script =
        "ID\n"
        "LINE\n0,0\n10,0\n10,10\nC\n"
        "POINT\n5,5,1\n"
        "SOLID\n20,0\n30,0\n20,10\n30,10\n\n"
        "TRACE\n1\n0,20\n10,20\n10,30\n\n"
        "FACE3D\n40,0,0\n50,0,0\nI\n50,10,5\n40,10,5\n\n"
        "TEXT\n0,40\n2\n0\nHello\n"
        "SHAPE\narrow\n20,30\n3\n45\n"
        "PLOT\nW\n-5,-5\n60,50\nkinds.png\n"
        "END\n";
    EXPECT_EQ(0, Run(plan, Script(script))) << Output();
    EXPECT_TRUE(Has(Output(), "Plotted to kinds.png")) << Output();
    // A beep stands for a refused answer, so none at all means that every line of the script was
    // taken by the prompt it was written for.
    EXPECT_EQ(0, Beeps()) << Output();
    // Every entity and field, read back from the reopened drawing.
    struct Seen {
        // Copies of the fields to compare. They are taken while the drawing is open, because the
        // reader uses one shared record for all entities.
        int type = 0;
        Point3 p[4];
        double value = 0, rotation = 0, elevation = 0;
        int number = 0, edges = 0;
        std::string text;
    };
    std::vector<Seen> seen;
    Probe(kCmdStatus, [&](const char*) {
        // The reader starts from the first entity, and any result other than 0 ends the loop.
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            Seen s;
            s.type = r.TypeCode;
            s.p[0] = r.P1, s.p[1] = r.P2, s.p[2] = r.P3, s.p[3] = r.P4;
            s.elevation = r.Elevation;
            if (r.TypeCode == kTypeCodeTrace) s.value = 0;
            // Text and shapes keep their position in a field of their own, which replaces the
            // first corner here so that all kinds can be checked through p[0].
            if (r.TypeCode == kTypeCodeText || r.TypeCode == kTypeCodeShape) {
                s.p[0] = r.TextPoint;
                s.value = r.TextHeight;
                s.rotation = r.Rotation;
                s.number = r.ShapeNumber;
                // The text pointer may be null, and assigning null to a std::string is not
                // allowed.
                if (r.TextString) s.text = r.TextString;
            }
            // For a face this field carries its hidden edges.
            if (r.TypeCode == kTypeCodeFace) s.edges = r.CurveKind;
            seen.push_back(s);
        }
        return kCommandDone;
    });
    SessionLoopReset();
    Run(plan, "", "STATUS\n");
    ShapeFontServicesSet(fonts);
    std::map<int, int> counts;
    for (const Seen& s : seen) ++counts[s.type];
    EXPECT_EQ(3, counts[kTypeCodeLine]) << "the closed line is three segments";
    EXPECT_EQ(1, counts[kTypeCodePoint]);
    EXPECT_EQ(1, counts[kTypeCodeSolid]);
    EXPECT_EQ(2, counts[kTypeCodeTrace]);
    EXPECT_EQ(1, counts[kTypeCodeFace]);
    EXPECT_EQ(1, counts[kTypeCodeText]);
    EXPECT_EQ(1, counts[kTypeCodeShape]);
    // An ASSERT, since the checks below use fixed places: 0 to 2 are the lines, 3 the point, 4 the
    // solid, 5 and 6 the trace, 7 the face, 8 the text and 9 the shape.
    ASSERT_EQ(10u, seen.size());
    auto same = [](const Point3& a, double x, double y, double z) {
        return std::fabs(a.x - x) < 1e-9 && std::fabs(a.y - y) < 1e-9 && std::fabs(a.z - z) < 1e-9;
    };
    // Traces and solids keep plane x and y with one elevation.
    auto sameXY = [](const Point3& a, double x, double y) {
        return std::fabs(a.x - x) < 1e-9 && std::fabs(a.y - y) < 1e-9;
    };
    // The closing segment returns to the first point.
    EXPECT_TRUE(same(seen[2].p[0], 10, 10, 0) && same(seen[2].p[1], 0, 0, 0));
    EXPECT_TRUE(same(seen[3].p[0], 5, 5, 1));
    // The third and fourth corners stay in the order they were typed, 20,10 before 30,10, and are
    // not turned round to follow the outline.
    EXPECT_TRUE(sameXY(seen[4].p[2], 20, 10) && sameXY(seen[4].p[3], 30, 10));
    EXPECT_EQ(0, seen[4].elevation);
    // The trace's two segments share the mitred corner edge.
    EXPECT_TRUE(sameXY(seen[5].p[0], 0, 20.5) && sameXY(seen[5].p[1], 0, 19.5));
    // The trace has a width of 1, so its edges run 0.5 to either side of the typed points. At the
    // corner 10,20, where it turns from right to up, the inner edges meet at 9.5,20.5 and the
    // outer ones at 10.5,19.5.
    EXPECT_TRUE(sameXY(seen[5].p[2], 9.5, 20.5) && sameXY(seen[5].p[3], 10.5, 19.5));
    // The second segment begins with exactly the two points the first ended with, so no gap or
    // overlap appears at the bend.
    EXPECT_TRUE(sameXY(seen[6].p[0], 9.5, 20.5) && sameXY(seen[6].p[1], 10.5, 19.5));
    EXPECT_TRUE(sameXY(seen[6].p[2], 9.5, 30) && sameXY(seen[6].p[3], 10.5, 30));
    // The face keeps its corners in three dimensions and its hidden second edge.
    EXPECT_TRUE(same(seen[7].p[2], 50, 10, 5) && same(seen[7].p[3], 40, 10, 5));
    EXPECT_EQ(4, seen[7].edges) << "the edge from the third corner";
    EXPECT_EQ("Hello", seen[8].text);
    EXPECT_EQ(2, seen[8].value);
    EXPECT_TRUE(same(seen[9].p[0], 20, 30, 0));
    EXPECT_EQ(3, seen[9].number);
    EXPECT_EQ(3, seen[9].value);
    // The 45 degrees typed are stored in radians, and atan(1) is that angle.
    EXPECT_NEAR(std::atan(1.0), seen[9].rotation, 1e-12);
    // The picture matches its reference (written instead under the snapshot update rule).
    const std::string reference = std::string(DRAFTER_SOURCE_DIR) + "/tests/fixtures/display/entity_kinds_window.png";
    // The reference is rewritten only when the variable is set to something and CI is not set, so
    // an automatic run cannot replace it. The test then counts as skipped, since comparing a
    // picture with its own copy proves nothing.
    const char* update = std::getenv("DRAFTER_UPDATE_SNAPSHOTS");
    if (update && *update && !std::getenv("CI")) {
        std::filesystem::copy_file(Path("kinds.png"), reference, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::string why;
    const int differing = Differing(Path("kinds.png"), reference, &why);
    // A result of -1 means the pictures could not be compared and must fail, so the lower bound is
    // tested as well as the permitted number of differing pixels.
    EXPECT_TRUE(differing >= 0 && differing <= kSnapshotPixels) << differing << " pixels differ " << why;
}

// The type codes are written straight into the shared record, because no command leads to them;
// the dispatch has to refuse each one with a message that names its number.
TEST_F(SessionCommandsTest, TypesWithoutACreationRoutineAreNamedAndNothingIsMade) {
    const std::string plan = MakeDrawing("none");
    int failed = 0;
    Probe(kCmdStatus, [&](const char*) {
        for (const EntityTypeCode type : {EntityTypeCode(5), EntityTypeCode(6), EntityTypeCode(10)}) {
            EntityRecord().TypeCode = type;
            // Lowered before every type, so that each refusal is counted on its own and three are
            // needed to reach the expected 3.
            CommandErrorFlag() = 0;
            EntityCreateDispatch();
            failed += CommandErrorFlag() ? 1 : 0;
        }
        DispatchPairMessage(12, 34);
        return kCommandDone;
    });
    Run(plan, "", "STATUS\n");
    EXPECT_EQ(3, failed);
    EXPECT_TRUE(Has(Output(), "No object of type 5 can be created here.")) << Output();
    EXPECT_TRUE(Has(Output(), "No object of type 10 can be created here.")) << Output();
    EXPECT_TRUE(Has(Output(), "12 34")) << Output();
}

// Closing and undoing are tested together in one line, and the number of line entities in the
// drawing shows what remained.
TEST_F(SessionCommandsTest, TheLineUndoesItsLastSegmentAndRefusesToCloseTooEarly) {
    const std::string plan = MakeDrawing("lines");
    int lines = 0;
    Probe(kCmdStatus, [&](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0) lines += EntityRecord().TypeCode == kTypeCodeLine ? 1 : 0;
        return kCommandDone;
    });
    // 0,0 to 5,0 is one segment, so C is refused and the command goes on. 5,5 and 9,9 add two
    // more, U removes the last and returns to 5,5, and 0,5 adds another: three segments are left
    // when the empty line ends the command.
    Run(plan, "", "LINE\n0,0\n5,0\nC\n5,5\n9,9\nU\n0,5\n\nSTATUS\n");
    EXPECT_TRUE(Has(Output(), "A closed figure needs two segments first.")) << Output();
    EXPECT_EQ(3, lines) << Output();
}

}  // namespace session_commands_test
}  // namespace drafter
