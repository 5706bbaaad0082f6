// Dialogs run through the real command loop's input: the console form reading key=value lines and action
// keys into bound fields, and the dialogs that show the drawing, against every status a host can give
// (accept, cancel, look at the drawing and come back, shown again, cannot start).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/dialogs/dialog_model.h"
#include "editing/entity_chain.h"
#include "platform/message_box.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace dialog_run_test {

// ---- The console form with bound fields ------------------------------------------------------------------------

double g_radius = 0.0;
// The binding row in kTable holds no length, so this buffer is given the full size of a dialog
// value.
char g_name[kDialogValueSize] = "";
// Starts at -100, a value that none of the form cases expects, so a form that never ran is told
// apart from one that was cancelled.
int g_status = -100;
std::string g_error;
// The row with the null key ends the table. Both rows point at globals, so the test can still read
// the values after the dialog is released. The two flags on the radius are what the line radius=-1
// runs into.
const DialogFieldBinding kTable[] = {{"radius", kFieldDistance, &g_radius, kFieldNoZero | kFieldNoNegative},
                                     {"name", kFieldText, g_name, 0},
                                     {nullptr, 0, nullptr, 0}};
const DialogFieldActionEntry kActions[] = {{"apply", 3}, {nullptr, 0}};

// Handed to DialogStart as the tile callback. It looks the key up in kActions, so apply ends the
// dialog with status 3.
void FormAction(Dialog* dialog, const char* key) {
    DialogFieldAction(kActions, dialog, kTable, key);
}

// Builds the form in code instead of loading a definition. The edit keys must match the keys in
// kTable, since that is how a tile and its variable are paired. Each button's action is its own
// key, which lets a typed line such as apply name it.
void AddForm() {
    DialogDefinition d;
    d.name = "radius_form";
    const char* keys[] = {"radius", "name"};
    for (const char* key : keys) {
        DialogTile t;
        t.key = key;
        t.kind = kDialogTileEdit;
        t.label = key;
        d.tiles.push_back(t);
    }
    const char* buttons[] = {"apply", kDialogAcceptKey, kDialogCancelKey};
    for (const char* key : buttons) {
        DialogTile t;
        t.key = key;
        t.kind = kDialogTileButton;
        t.action = key;
        d.tiles.push_back(t);
    }
    DialogDefinitionAdd(d);
}

// Runs in place of the STATUS command. The variables are set before the fill so that every case
// starts from 1.0 and "first"; if the dialog cannot start, g_status keeps the -100 set by the
// test.
int RunForm(const char*) {
    g_radius = 1.0;
    std::snprintf(g_name, sizeof g_name, "%s", "first");
    Dialog* d = DialogStart("radius_form", kTable, &FormAction, kDialogStartCallbacks);
    if (!d) return kCommandDone;
    DialogFieldsFill(d, kTable);
    g_status = DialogRun(d);
    // Copied into a string of the test's own before the release, because the dialog must not be
    // read afterwards.
    g_error = d->error;
    DialogRelease(d);
    return kCommandDone;
}

// The radius and text are what the bound variables hold after the dialog has ended, not what was
// typed into the tiles.
struct FormCase {
    const char* name;
    const char* keys;
    int status;
    double radius;
    const char* text;
    bool refused;  // the error line of the refused radius
};

class DialogFormTest : public HeadlessSession, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DialogFormTest, ReadsLinesIntoTheTilesAndEndsWithTheActionsStatus) {
    const FormCase& k = GetParam();
    AddForm();
    g_status = -100;
    g_error.clear();
    Probe(kCmdStatus, &RunForm);
    const std::string plan = MakeDrawing("plan");
    // The form reads from the same input as the command loop: STATUS starts it and the lines in
    // k.keys are then its own.
    Run(plan, "", std::string("STATUS\n") + k.keys);
    EXPECT_EQ(k.status, g_status) << Output();
    EXPECT_DOUBLE_EQ(k.radius, g_radius);
    EXPECT_STREQ(k.text, g_name);
    EXPECT_EQ(k.refused, !g_error.empty()) << g_error;
    EXPECT_TRUE(Has(Output(), "radius_form")) << "the tiles are listed";
    EXPECT_TRUE(Has(Output(), "1.0000")) << "the radius as filled";
}

// Typed values reach the variables when the dialog ends through accept or apply. With radius=7 and
// no further line the input runs out, the dialog cancels and the radius stays 1.0. With
// name=second and apply the text is stored although the status is 3 and not accept. The refused -1
// leaves 1.0 in place, sets the error and gives the status for showing the form again.
INSTANTIATE_TEST_SUITE_P(
    Lines, DialogFormTest,
    ::testing::Values(FormCase{"EmptyLineAccepts", "radius=2.5\n\n", kDialogStatusAccept, 2.5, "first", false},
                      FormCase{"ActionKey", "name=second\napply\n", 3, 1.0, "second", false},
                      FormCase{"RefusedValueShownAgain", "radius=-1\n\n", kDialogStatusAgain, 1.0, "first", true},
                      FormCase{"EndOfInputCancels", "radius=7\n", kDialogStatusCancel, 1.0, "first", false},
                      FormCase{"CancelKey", "cancel\n", kDialogStatusCancel, 1.0, "first", false},
                      FormCase{"UnknownKeyAskedAgain", "colour=3\n\n", kDialogStatusAccept, 1.0, "first", false}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// ---- Dialogs that show the drawing -------------------------------------------------------------------------------

// A host whose runs give the statuses of the script one after the other.
std::vector<int> g_statuses;
std::size_t g_next = 0;
// Counts attempts, including a refused one, which is why the CannotStart case expects 1.
int g_starts = 0;
bool g_refuseStart = false;
int g_result = -100;
// The masked flag stored here is zero or the highlight bit, so -1 means that no run has stored it
// yet.
int g_chainFlagsAfter = -1;

Dialog* ScriptedStart(const char* name, const void* bindings, DialogTileAction callback, int flags) {
    ++g_starts;
    if (g_refuseStart) return nullptr;
    return DialogModelStart(name, bindings, callback, flags);
}
int ScriptedRun(Dialog*) {
    // Once the script is used up the answer is cancel, so a caller that keeps starting the dialog
    // again still comes to an end.
    return g_next < g_statuses.size() ? g_statuses[g_next++] : kDialogStatusCancel;
}

// Takes the console services and replaces just start and run. The previous services are put back
// before returning, since the setting outlives this call and later dialogs would otherwise get the
// scripted host.
int RunWithPick(const char*) {
    DialogServices host = DialogConsoleServices();
    host.start = &ScriptedStart;
    host.run = &ScriptedRun;
    const DialogServices saved = DialogServicesSet(host);
    EntityChain* chain = EntityChainCreate();
    const Point3 point(2, 3, 0);
    g_result = DialogRunWithPick(DialogPickEntryName(1), 1, chain, &point);
    // Read before EntityChainFree, as the chain is gone after it.
    g_chainFlagsAfter = static_cast<int>(chain->flags & kChainHighlighted);
    EntityChainFree(&chain);
    DialogServicesSet(saved);
    return kCommandDone;
}

struct PickCase {
    const char* name;
    std::vector<int> statuses;
    bool refuseStart;
    int result;
    int starts;
    bool paused;  // the pause's text was printed and its line read
};

class DialogRunWithPickTest : public HeadlessSession, public ::testing::WithParamInterface<PickCase> {};

// The texts of the message boxes shown (the program's alerts show in boxes).
std::string g_pickBoxes;
int PickBox(const char* text, const char*, unsigned) {
    g_pickBoxes += text ? text : "";
    return 1;
}

TEST_P(DialogRunWithPickTest, AnswersByTheStatusAndStartsAgainOnTwoOrMore) {
    const PickCase& k = GetParam();
    // The script, its position and the start count are globals shared by all the cases, so they
    // are set afresh before each run.
    g_statuses = k.statuses;
    g_next = 0;
    g_starts = 0;
    g_refuseStart = k.refuseStart;
    g_result = -100;
    Probe(kCmdStatus, &RunWithPick);
    const std::string plan = MakeDrawing("plan");
    // The line after STATUS is the one the pause reads; without a pause it is a command that is not known.
    g_pickBoxes.clear();
    const MessageBoxHook savedBox = MessageBoxSetHook(&PickBox);
    Run(plan, "", "STATUS\nLOOKED\n");
    MessageBoxSetHook(savedBox);
    EXPECT_EQ(k.result, g_result) << Output();
    EXPECT_EQ(k.starts, g_starts);
    const std::string pause = Message(kDialogPickGroup, kDialogPickPause);
    EXPECT_EQ(k.paused, Has(Output(), pause)) << Output();
    EXPECT_EQ(k.refuseStart, Has(g_pickBoxes, Message(kDialogPickGroup, kDialogPickCannotStart)));
    EXPECT_EQ(0, g_chainFlagsAfter) << "the highlight is taken off again";
}

// Statuses 2, 3 and 5 start the dialog again, so {2, 3, 5, 1} takes four starts and gives 1.
// Status 4 does not: it pauses for a look at the drawing and gives 1 after a single start. Zero
// and below give 0 at once.
INSTANTIATE_TEST_SUITE_P(
    Statuses, DialogRunWithPickTest,
    ::testing::Values(PickCase{"Accepted", {1}, false, 1, 1, false},
                      PickCase{"Cancelled", {0}, false, 0, 1, false},
                      PickCase{"BelowZero", {-1}, false, 0, 1, false},
                      PickCase{"LookAtTheDrawing", {4}, false, 1, 1, true},
                      PickCase{"ShownAgainUntilAccepted", {2, 3, 5, 1}, false, 1, 4, false},
                      PickCase{"ShownAgainThenCancelled", {2, 0}, false, 0, 2, false},
                      PickCase{"ShownAgainThenLook", {3, 4}, false, 1, 2, true},
                      PickCase{"CannotStart", {1}, true, 0, 1, false}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// The fixed entries on the console: one with the pick action looks at the drawing, one without has no such
// tile.
int g_entryResults[2] = {-100, -100};
int RunEntries(const char*) {
    g_entryResults[0] = DialogRunWithPickEntry(kDialogPickEntries - 1, nullptr, nullptr);  // 6: with callbacks
    g_entryResults[1] = DialogRunWithPickEntry(4, nullptr, nullptr);                       // 4: without
    return kCommandDone;
}

class DialogPickEntryTest : public HeadlessSession {};

TEST_F(DialogPickEntryTest, FixedEntriesRunOnTheConsole) {
    Probe(kCmdStatus, &RunEntries);
    const std::string plan = MakeDrawing("plan");
    // The first pick belongs to entry 6: it shows the drawing, and the empty line after it answers
    // the pause. The second pick goes to entry 4, which reports that it has no such tile, and the
    // last empty line accepts that dialog. Hence both results are 1 but the pause is printed once.
    Run(plan, "", "STATUS\npick\n\npick\n\n");
    EXPECT_EQ(1, g_entryResults[0]) << Output();
    EXPECT_EQ(1, g_entryResults[1]);
    EXPECT_EQ(1, Count(Output(), Message(kDialogPickGroup, kDialogPickPause))) << Output();
    EXPECT_TRUE(Has(Output(), DialogPickEntryName(6)));
    EXPECT_TRUE(Has(Output(), "No tile pick.")) << "entry 4 has no pick action";
    // Entry numbers start at 1. Zero and 8 lie outside the range and have no name, and running
    // entry 8 gives 0.
    EXPECT_EQ(nullptr, DialogPickEntryName(0));
    EXPECT_EQ(nullptr, DialogPickEntryName(8));
    EXPECT_EQ(0, DialogRunWithPickEntry(8, nullptr, nullptr));
}

}  // namespace dialog_run_test
}  // namespace drafter
