// The command loop and the editor session loop, run in the test process through HeadlessSession: typed
// lines against the messages, beeps, the script's state, the dispatcher's results, the command line's
// drawing and script answers, and a LIMITS + END script on a drawing our writer made, reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/session_loop.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/modify/array_command.h"
#include "commands/view/ucs_commands.h"
#include "editing/current_entity.h"
#include "database/core/fixed_names.h"
#include "display/viewport.h"
#include "app/change_marks.h"
#include "editing/limits.h"
#include "editing/undo_log.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace session_loop_test {

class SessionLoopTest : public HeadlessSession {
protected:
    // The model-space limits of the drawing at path, read by a probe command inside a session on it.
    Point2 LimitsOf(const std::string& path, Point2* upper) {
        static Point2 low, high;
        low = high = Point2{-1, -1};
        Probe(kCmdStatus, [](const char*) {
            LimitsGet(0, &low, &high);
            return kCommandDone;
        });
        SessionLoopReset();
        EXPECT_EQ(0, Run(path, Script("STATUS\nQUIT\n", "probe")));
        *upper = high;
        return low;
    }
};

// ---- The command table ----------------------------------------------------------------------------------

// The message file's table and the list in command_numbers.h agree name by name, in both halves; the
// numbers with roles hold the commands they are given to.
TEST_F(SessionLoopTest, MessageTableAgreesWithTheCommandList) {
    ASSERT_EQ(0, CommandTableLoad());
    for (int n = 1; n <= kCommandCount; ++n) {
        ASSERT_STREQ(CommandTableName(n), CommandTableEntry(n, 1)) << n;
        ASSERT_STREQ(CommandTableName(n), CommandTableEntry(n, 0)) << n;
    }
    EXPECT_EQ(nullptr, CommandTableEntry(0, 1));
    EXPECT_EQ(nullptr, CommandTableEntry(kCommandCount + 1, 0));
    EXPECT_STREQ("LINE", CommandTableName(1));
    EXPECT_STREQ("SELECT", CommandTableName(229));
    EXPECT_EQ(74, kDispatchDynamicView);
    EXPECT_EQ(121, kDispatchDimMode);
    EXPECT_EQ(11, kDispatchViewChanges[0]);
    EXPECT_EQ(167, kDispatchViewChanges[3]);
    for (int n : {kCmdTextwindow, kCmdGraphwindow, kCmdFlipwindow})
        EXPECT_TRUE(CommandTableFlags(n) & kCommandFlagTransparent) << n;
}

// Lookup is exact, in the half the underscore picks; spares and commands without a handler are unknown.
TEST_F(SessionLoopTest, LookupIsExactAndKnowsOnlyTheBuiltCommands) {
    ASSERT_EQ(0, CommandTableLoad());
    struct Case {
        const char* word;
        int underscore;
        int want;
    } const cases[] = {
        {"LIMITS", 0, kCmdLimits},
        {"LIMITS", 1, kCmdLimits},
        {"LIMIT", 0, 0},
        {"QUIT", 0, kCmdQuit},
        {"END", 0, kCmdEnd},
        {"UNDO", 0, kCmdUndo},
        {"RENAME", 0, kCmdRename},
        {"PURGE", 0, kCmdPurge},
        {"LINE", 0, kCmdLine},
        {"~5", 0, 0},
        {"AXIS", 0, 0},
        {"~250", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, CommandLookup(c.word, c.underscore, 0)) << c.word;
}

TEST_F(SessionLoopTest, PrefixesAreStrippedAndFlagged) {
    struct Case {
        const char* line;
        const char* bare;
        int underscore, transparent, dot;
    } const cases[] = {
        {"LIMITS", "LIMITS", 0, 0, 0}, {"'ZOOM", "ZOOM", 0, 1, 0},       {"._LIMITS", "LIMITS", 1, 0, 1},
        {"_LINE", "LINE", 1, 0, 0},    {"'_.REDRAW", "REDRAW", 1, 1, 1}, {"(setq", "(setq", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::snprintf(InputStateGet().line, sizeof InputStateGet().line, "%s", c.line);
        int u = -1, t = -1, d = -1;
        EXPECT_STREQ(c.bare, CommandPrefixesStrip(&u, &t, &d)) << c.line;
        EXPECT_EQ(c.underscore, u) << c.line;
        EXPECT_EQ(c.transparent, t) << c.line;
        EXPECT_EQ(c.dot, d) << c.line;
    }
}

TEST_F(SessionLoopTest, CommandStackShowsTransparentEntriesAndRefusesAFifth) {
    CommandStackReset();
    EXPECT_EQ(1, CommandBegin(0, "LIMITS"));
    EXPECT_EQ(1, CommandBegin('\'', "ZOOM"));
    char text[128];
    CommandStackText(text, sizeof text);
    EXPECT_STREQ("LIMITS'ZOOM", text);
    EXPECT_EQ(1, CommandBegin('\'', "PAN"));
    EXPECT_EQ(1, CommandBegin('\'', "AVERYLONGCOMMANDNAMEINDEED"));
    EXPECT_EQ(0, CommandBegin('\'', "FIFTH"));
    CommandStackText(text, sizeof text);
    EXPECT_STREQ("LIMITS'ZOOM'PAN'AVERYLONGCOMMANDNAME", text);
    CommandEnd();
    CommandEnd();
    CommandStackText(text, sizeof text);
    EXPECT_STREQ("LIMITS'ZOOM", text);
    CommandStackReset();
    CommandEnd();  // nothing on an empty stack
    EXPECT_EQ(0, CommandStackDepth());
}

// ---- Unknown words and refusals -------------------------------------------------------------------------

// An unknown word in a script: (65, 18) with the word and (65, 19) with the hint, one beep, the script
// suspended (the rest of it never runs), exit 2, and the drawing on disk unchanged.
TEST_F(SessionLoopTest, UnknownWordBeepsSuspendsTheScriptAndFailsTheRun) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("FROB\nEND\n")));
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 18, "FROB"))) << Output();
    // The hint names HELP only while there is a HELP command.
    EXPECT_EQ(CommandLookup("HELP", 0, 0) > 0, Has(Output(), Message(kCommandGroup, 19, "HELP"))) << Output();
    EXPECT_EQ(1, Beeps());
    EXPECT_EQ(0, ScriptIsRunning());
    EXPECT_EQ(1, ScriptWasInterrupted());
    EXPECT_EQ(before, Bytes(plan)) << "END never ran: the input ended at the prompt, unsaved";
}

// A word beginning with "(" or "!" while the interpreter is not linked: (65, 11) instead of (65, 18).
TEST_F(SessionLoopTest, InterpreterWordWithoutTheInterpreterIsRefused) {
    for (const char* word : {"(setq", "!x"}) {
        SCOPED_TRACE(word);
        SessionLoopReset();
        const int beeps = Beeps();
        EXPECT_EQ(kExitScriptFailed, Run("", Script(std::string(word) + "\n")));
        EXPECT_TRUE(Has(Output(), Message(11))) << Output();
        EXPECT_FALSE(Has(Output(), Message(kCommandGroup, 18, "(SETQ"))) << Output();
        EXPECT_EQ(beeps + 1, Beeps());
    }
}

// The flag checks in their order, each against the mode it tests: its message, one beep, the script
// suspended, the command never run, an input source word of 2 back to 0.
TEST_F(SessionLoopTest, RefusalsFollowTheModeAndTheCommandsFlags) {
    struct Case {
        const char* name;
        void (*mode)(SessionModes&);
        const char* line;
        int item;
    } const cases[] = {
        {"overall paper viewport", [](SessionModes& m) { m.overallPaper = 1; }, "MVIEW", 12},
        {"layout", [](SessionModes& m) { m.layout = 1; }, "DYNVIEW", 13},
        {"no graphics device", [](SessionModes& m) { m.graphicsReady = 0; }, "MVIEW", 14},
        {"perspective", [](SessionModes& m) { m.perspective = 1; }, "MVIEW", 15},
        {"alternate mode", [](SessionModes& m) { m.alternateMode = 1; }, "MVIEW", 45},
        {"transparent prefix", [](SessionModes&) {}, "'MVIEW", 17},
        // Order: the overall paper viewport is tested before the graphics device.
        {"first failing check wins",
         [](SessionModes& m) {
             m.overallPaper = 1;
             m.graphicsReady = 0;
         },
         "MVIEW", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionLoopReset();
        Probe(kCmdMview, [](const char*) { return kCommandDone; });
        Probe(kCmdDynview, [](const char*) { return kCommandDone; });
        Probe(kCmdHelp, [](const char*) {
            SessionLoopStateGet().inputSource = kInputSourceWaiting;
            return kCommandDone;
        });
        SessionModes modes{};
        modes.interactive = 0;
        c.mode(modes);
        SessionModesGet() = modes;
        const int beeps = Beeps();
        // HELP leaves an input line waiting (the refused line); the refusal must drop that state.
        EXPECT_EQ(kExitScriptFailed, Run("", Script(std::string("HELP\n") + c.line + "\nHELP\n")));
        std::string want = Message(c.item);
        if (c.item == 45) want = Message(kCommandGroup, 45, "Drafter");
        EXPECT_TRUE(Has(Output(), want)) << Output();
        EXPECT_EQ(beeps + 1, Beeps());
        EXPECT_EQ(0, ProbeCalls(kCmdMview) + ProbeCalls(kCmdDynview));
        EXPECT_EQ(1, ProbeCalls(kCmdHelp)) << "the script was suspended at the refusal";
        EXPECT_EQ(kInputSourceNormal, SessionLoopStateGet().inputSource);
        EXPECT_EQ(1, ScriptWasInterrupted());
    }
}

// With the mode that a check tests left alone, the same command runs.
TEST_F(SessionLoopTest, ACommandWhoseFlagsAllowTheModeRuns) {
    Probe(kCmdLimits, [](const char*) { return kCommandDone; });
    SessionModesGet().perspective = 1;
    SessionModesGet().layout = 1;
    EXPECT_EQ(kExitOk, Run("", Script("LIMITS\n'LIMITS\n_LIMITS\n")));
    EXPECT_EQ(3, ProbeCalls(kCmdLimits)) << Output();
    EXPECT_EQ(0, Beeps());
}

// ---- Reading -------------------------------------------------------------------------------------------

// An empty line repeats the last command, echoed with the format of the input source word; before any
// command the default text is repeated.
TEST_F(SessionLoopTest, EmptyLineRepeatsTheLastCommand) {
    Probe(kCmdStatus, [](const char*) { return kCommandDone; });
    EXPECT_EQ(kExitOk, Run("", "", "STATUS\n\n"));
    EXPECT_EQ(2, ProbeCalls(kCmdStatus));
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 61, "STATUS"))) << Output();
    EXPECT_EQ(1, SessionLoopStateGet().repeatWord);

    // The input source word 1: the next word is taken as empty, without a prompt, with the first format.
    SessionLoopReset();
    static int calls;
    calls = 0;
    Probe(kCmdStatus, [](const char*) {
        if (++calls == 1) SessionLoopStateGet().inputSource = kInputSourceRepeat;
        return kCommandDone;
    });
    EXPECT_EQ(kExitOk, Run("", "", "STATUS\n"));
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 60, "STATUS"))) << Output();
    EXPECT_EQ(0, SessionLoopStateGet().repeatWord);

    // Nothing ran yet: the default command text, HELP, which shows the help page's contents.
    SessionLoopReset();
    EXPECT_EQ(kExitOk, Run("", "", "\n"));
    EXPECT_TRUE(Has(Output(), "#topic-0")) << Output();
}

// Each command is read after the prompt (65, 5); the typed word is upper-cased and names the undo group.
TEST_F(SessionLoopTest, TypedWordsAreUpperCasedAndNameTheUndoGroup) {
    static std::string running;
    Probe(kCmdStatus, [](const char*) {
        running = SessionRunningCommandWord();
        return kCommandDone;
    });
    EXPECT_EQ(kExitOk, Run("", "", "status\n"));
    EXPECT_EQ("STATUS", running);
    EXPECT_EQ(2, Count(Output(), Message(5))) << Output();
    EXPECT_STREQ("", SessionRunningCommandWord());
}

// The end of the input at the prompt ends the session without saving; a cancel inside a command is a
// cancel, and the drawing is not saved either.
TEST_F(SessionLoopTest, EndOfInputEndsTheSessionUnsaved) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    EXPECT_EQ(kExitOk, Run(plan, "", "LIMITS\n5,5\n"));
    EXPECT_EQ(before, Bytes(plan));
    EXPECT_EQ(0, Beeps());
}

// ---- Results -------------------------------------------------------------------------------------------

// 0 quits (the loop stops), 4 saves and ends (the next session begins, here a new drawing, and the input's
// end stops it), 9 is reported with (65, 20) and the session goes on.
TEST_F(SessionLoopTest, DispatcherResultsDecideWhatFollows) {
    struct Case {
        int result;
        bool saved;
        const char* message;
    } const cases[] = {
        {kCommandQuit, false, nullptr},
        {kCommandSaveEnd, true, nullptr},
        {9, false, "9"},
        {kCommandDone, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SessionLoopReset();
        const std::string plan = MakeDrawing("plan" + std::to_string(c.result + 1));
        static int want;
        want = c.result;
        Probe(kCmdStatus, [](const char*) { return want; });
        Probe(kCmdLimits, [](const char*) { return kCommandDone; });
        // The file's time is set back: only a save moves it on.
        std::filesystem::last_write_time(plan, std::filesystem::file_time_type{});
        EXPECT_EQ(kExitOk, Run(plan, Script("STATUS\nLIMITS\n")));
        const bool written = std::filesystem::last_write_time(plan) != std::filesystem::file_time_type{};
        EXPECT_EQ(c.saved, written) << Output();
        // After a quit or save-and-end the rest of the script runs in no session (quit) or the next one.
        EXPECT_EQ(c.result == kCommandQuit ? 0 : 1, ProbeCalls(kCmdLimits)) << Output();
        if (c.message) {
            char text[128];
            std::snprintf(text, sizeof text, MsgTextOr(kCommandGroup, 20, ""), 9);
            EXPECT_TRUE(Has(Output(), text)) << Output();
        }
    }
}

// Result 3 restarts the session with code 0 inside EditorSessionLoop: the session begins again (a new
// start time from the clock) without returning to the command loop.
TEST_F(SessionLoopTest, RestartStaysInTheSessionLoop) {
    static int calls;
    calls = 0;
    Probe(kCmdStatus, [](const char*) { return ++calls == 1 ? kCommandRestart : kCommandDone; });
    const std::int64_t before = ClockNow();
    EXPECT_EQ(-1, RunSession(0, "STATUS\nSTATUS\nQUIT\n"));
    EXPECT_EQ(2, calls);
    EXPECT_LT(before, SessionLoopStateGet().startMs) << "the start steps ran again";
    EXPECT_EQ(3, Count(Output(), Message(5))) << Output();
}

// Results 1 and 2 open another drawing: its name is read (a new drawing for 1, an existing one for 2),
// and the next session works on it; a name that cannot be opened is reported and the old drawing goes on.
TEST_F(SessionLoopTest, OpenResultsBeginTheNextSessionOnTheChosenDrawing) {
    const std::string first = MakeDrawing("first");
    const std::string second = MakeDrawing("second", [] {
        Point2 low{0, 0}, high{0, 0};
        LimitsGet(0, &low, &high);
    });
    static int result;
    Probe(kCmdStatus, [](const char*) { return result; });
    static Point2 low, high;
    Probe(kCmdLimits, [](const char*) {
        LimitsGet(0, &low, &high);
        return kCommandDone;
    });

    // 2: an existing drawing, opened.
    result = kCommandOpenChosen;
    EXPECT_EQ(kExitOk, Run(first, Script("STATUS\nsecond\nLIMITS\nQUIT\n")));
    EXPECT_EQ(1, ProbeCalls(kCmdLimits)) << Output();
    EXPECT_TRUE(std::filesystem::equivalent(second, DrawingOperation().path));

    // 1: a new drawing of the name given.
    SessionLoopReset();
    result = kCommandOpen;
    EXPECT_EQ(kExitOk, Run(first, Script("STATUS\nthird\nEND\n")));
    EXPECT_TRUE(Exists(Path("third.dfd"))) << Output();

    // 2 with a name that does not exist: reported; the old drawing goes on (END saves it).
    SessionLoopReset();
    result = kCommandOpenChosen;
    std::filesystem::last_write_time(first, std::filesystem::file_time_type{});
    EXPECT_EQ(kExitOk, Run(first, Script("STATUS\nmissing\nEND\n")));
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 66, "missing.dfd"))) << Output();
    EXPECT_NE(std::filesystem::file_time_type{}, std::filesystem::last_write_time(first))
        << "END saved the old drawing";
    EXPECT_EQ(1, Count(Output(), Message(kCommandGroup, 70))) << "no other drawing was asked for";
}

// ---- The command line's drawing ------------------------------------------------------------------------

// What the first operation does with the command line: absent → new drawing of that name, present →
// opened, none → drawing1.dfd; a script line "1" or "2" answers the start question with the next line;
// any other first character stays in the script.
TEST_F(SessionLoopTest, CommandLineDrawingAndScriptAnswersPickTheFirstOperation) {
    const std::string existing = MakeDrawing("existing");
    struct Case {
        const char* name;
        std::string drawing;
        std::string script;
        std::string createdOrSaved;
    } const cases[] = {
        {"absent: a new drawing", "fresh", "END\n", "fresh.dfd"},
        {"with the extension", "fresh2.dfd", "END\n", "fresh2.dfd"},
        {"present: opened", "existing", "END\n", "existing.dfd"},
        {"no name: the unnamed drawing", "", "END\n", "drawing1.dfd"},
        {"script answers 1: a new drawing", "existing", "1\nother\nEND\n", "other.dfd"},
        {"script answers 2: an existing drawing", "fresh", "2\nexisting\nEND\n", "existing.dfd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionLoopReset();
        EXPECT_EQ(kExitOk, Run(c.drawing, Script(c.script)));
        EXPECT_TRUE(Exists(Path(c.createdOrSaved))) << Output();
        EXPECT_TRUE(Has(Output(), Message(5))) << Output();
        std::filesystem::remove(Path("fresh.dfd"));
        std::filesystem::remove(Path("fresh2.dfd"));
        std::filesystem::remove(Path("drawing1.dfd"));
    }
    // "1" opened nothing: the command line's drawing was left alone.
    EXPECT_TRUE(Exists(existing));
    EXPECT_FALSE(Exists(Path("fresh.dfd")));
}

// The item after a comma is cut at its first '.'; "name=prototype" is the prototype form of a new drawing
// (drawing_names_test.cpp).
TEST_F(SessionLoopTest, CommandLineItemPartIsSplitOff) {
    struct Case {
        const char* drawing;
        const char* startItem;
        const char* file;
    } const cases[] = {
        {"plan,view1", "VIEW1", "plan.dfd"},
        {"plan,menu.x", "MENU", "plan.dfd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        SessionLoopReset();
        EXPECT_EQ(kExitOk, Run(c.drawing, Script("END\n")));
        EXPECT_STREQ(c.startItem, SessionLoopStateGet().startItem);
        EXPECT_TRUE(Exists(Path(c.file))) << Output();
        std::filesystem::remove(Path(c.file));
    }
}

// Headless, a command-line drawing that cannot be read ends the run with 3 before the script runs, whatever
// the script holds: a script answering the warning, yes or no, is not read either.
TEST_F(SessionLoopTest, DamagedCommandLineDrawingEndsTheRunWithThree) {
    const std::string damaged = Path("damaged.dfd");
    { std::ofstream(damaged) << "not a drawing at all, only some text of the right length and more of it"; }
    Probe(kCmdStatus, [](const char*) { return kCommandDone; });
    for (const char* script : {"STATUS\nEND\n", "N\nSTATUS\nEND\n", "Y\nSTATUS\nEND\n"}) {
        SCOPED_TRACE(script);
        SessionLoopReset();
        EXPECT_EQ(kExitDrawingFailed, Run(damaged, Script(script)));
        EXPECT_EQ(0, ProbeCalls(kCmdStatus));
        EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 69, damaged.c_str()))) << Output();
        EXPECT_EQ("not a drawing at all, only some text of the right length and more of it", Bytes(damaged));
        EXPECT_FALSE(Exists(Path("drawing1.dfd")));
    }
}

// At a terminal, a damaged drawing asks before the recovering open. Refused, the session ends with 1 and
// the next begins a new drawing: the damaged file is never written over, not even by an END in the new
// drawing (it goes to the unnamed drawing's file). Confirmed, the recovered drawing is the session's and
// END saves it in the file's place.
TEST_F(SessionLoopTest, DamagedDrawingAtATerminalAsksBeforeTheRecovery) {
    const std::string text = "not a drawing at all, only some text of the right length and more of it";
    const std::string damaged = Path("damaged.dfd");
    SessionModesGet().interactive = 1;
    { std::ofstream(damaged) << text; }
    EXPECT_EQ(kExitOk, Run(damaged, "", "n\nEND\n"));
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 71, damaged.c_str()))) << "the question names the damage";
    EXPECT_EQ(text, Bytes(damaged));
    EXPECT_TRUE(Exists(Path("drawing1.dfd"))) << Output();
    std::filesystem::remove(Path("drawing1.dfd"));

    SessionLoopReset();
    SessionModesGet().interactive = 1;
    EXPECT_EQ(kExitOk, Run(damaged, "", "y\nEND\n"));
    EXPECT_TRUE(Has(Output(), Message(76, 10))) << Output();
    EXPECT_EQ(0u, Bytes(damaged).rfind("DRAFTER-", 0)) << "a sound drawing now";
    EXPECT_FALSE(Exists(Path("drawing1.dfd")));
}

// A command-line name longer than the 75 characters the session keeps is refused whole, never cut short
// into another file's name: headless, the run ends with 3.
TEST_F(SessionLoopTest, OverlongCommandLineNameIsRefusedNotCut) {
    const std::string name(80, 'a');
    EXPECT_EQ(kExitDrawingFailed, Run(name, Script("END\n")));
    EXPECT_FALSE(Exists(Path(name.substr(0, 75) + ".dfd")));
    EXPECT_FALSE(Exists(Path("drawing1.dfd")));
    EXPECT_TRUE(Has(Output(), Message(kCommandGroup, 68, name.c_str()))) << Output();
}

// ---- Commands on a drawing our writer made -------------------------------------------------------------

// LIMITS and END in a script on a saved drawing: exit 0, and the reopened drawing has the new limits.
TEST_F(SessionLoopTest, LimitsAndEndScriptChangesTheSavedDrawing) {
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(kExitOk, Run(plan, Script("LIMITS\n1,2\n30,40\nEND\n")));
    EXPECT_EQ(0, Beeps()) << Output();
    Point2 high{};
    const Point2 low = LimitsOf(plan, &high);
    EXPECT_DOUBLE_EQ(1.0, low.x);
    EXPECT_DOUBLE_EQ(2.0, low.y);
    EXPECT_DOUBLE_EQ(30.0, high.x);
    EXPECT_DOUBLE_EQ(40.0, high.y);
}

// UNDO, answered from the script, takes back the group the loop named after LIMITS; END saves the result.
TEST_F(SessionLoopTest, UndoInAScriptTakesBackTheLastCommand) {
    const std::string plan = MakeDrawing("plan");
    Point2 defaultHigh{};
    const Point2 defaultLow = LimitsOf(plan, &defaultHigh);
    SessionLoopReset();
    EXPECT_EQ(kExitOk, Run(plan, Script("LIMITS\n1,2\n30,40\nUNDO\n1\nEND\n")));
    Point2 high{};
    const Point2 low = LimitsOf(plan, &high);
    EXPECT_DOUBLE_EQ(defaultLow.x, low.x);
    EXPECT_DOUBLE_EQ(defaultLow.y, low.y);
    EXPECT_DOUBLE_EQ(defaultHigh.x, high.x);
    EXPECT_DOUBLE_EQ(defaultHigh.y, high.y);
    EXPECT_NE(30.0, high.x);
}

// A reply the command refuses stops the script: the run fails with 2 and nothing is saved.
TEST_F(SessionLoopTest, ARefusedReplyInAScriptFailsTheRun) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("LIMITS\n0,10\n10,5\nEND\n")));
    EXPECT_EQ(before, Bytes(plan));
}

// ---- The unnamed drawing's file ------------------------------------------------------------------------------

// END on an unnamed drawing never writes over a file it did not open: beside an existing drawing1.dfd, END,
// an empty line (END again) and END save to drawing2.dfd, drawing3.dfd and drawing4.dfd, and drawing1.dfd
// keeps its bytes. A file that takes the unnamed drawing's name while it is edited is not replaced either:
// the save moves on to the next free name.
TEST_F(SessionLoopTest, EndNeverWritesOverADrawingItDidNotOpen) {
    const std::string first = MakeDrawing("drawing1");
    const std::string before = Bytes(first);
    EXPECT_EQ(kExitOk, Run("", Script("END\n\nEND\n"))) << Output();
    EXPECT_EQ(before, Bytes(first));
    for (const char* name : {"drawing2.dfd", "drawing3.dfd", "drawing4.dfd"})
        EXPECT_TRUE(Exists(Path(name))) << name << "\n" << Output();
    EXPECT_FALSE(Exists(Path("drawing5.dfd")));

    // drawing5.dfd is the new drawing's name; another program writes a file of that name meanwhile.
    Probe(kCmdBlipmode, [](const char*) {
        std::ofstream("drawing5.dfd") << "someone else's";
        return kCommandDone;
    });
    SessionLoopReset();
    EXPECT_EQ(kExitOk, Run("", Script("BLIPMODE\nEND\n"))) << Output();
    EXPECT_EQ("someone else's", Bytes(Path("drawing5.dfd")));
    EXPECT_TRUE(Exists(Path("drawing6.dfd"))) << Output();
    EXPECT_EQ(before, Bytes(first));
}

// ---- A drawing's end ---------------------------------------------------------------------------------------

// What a probe found of the values a drawing keeps outside its database.
struct Remembered {
    int ucsHistory;
    Point3 ucsOrigin;
    double lastPoint[3];
    double ringInside, ringOutside;
    int polygonSides;
    int arrayKind;
    std::string hatchName;
    bool extDataHeld;
};
std::vector<Remembered> g_remembered;

int RememberedProbe(const char*) {
    const SpaceSettingsRecord* s = SelectSpaceSettings();
    Remembered r{};
    r.ucsHistory = s->ucsHistoryCount;
    r.ucsOrigin = UcsCurrentFrame().origin;
    std::memcpy(r.lastPoint, s->lastPoint, sizeof r.lastPoint);
    r.ringInside = ErpSettingsGet().ringInside;
    r.ringOutside = ErpSettingsGet().ringOutside;
    r.polygonSides = ErpSettingsGet().polygonSides;
    r.arrayKind = ArraySettingsGet().kind;
    r.hatchName = HatchSettingsGet().name;
    r.extDataHeld = EntityRecord().ExtData.ListObject != nullptr;
    g_remembered.push_back(r);
    // The settings the array and hatch commands would have remembered in this drawing.
    ArraySettingsGet().kind = kArrayPolar;
    std::snprintf(HatchSettingsGet().name, sizeof HatchSettingsGet().name, "%s", "GRID");
    return kCommandDone;
}

// END ends the drawing and the script goes on in a new one: that drawing starts clean of the last one's
// previous-UCS history (so UCS Previous finds nothing to go back to), last point, ring and polygon values,
// array kind and hatch pattern, as every new or opened drawing does.
TEST_F(SessionLoopTest, NextDrawingStartsCleanOfTheLastOnesRememberedValues) {
    g_remembered.clear();
    Probe(kCmdBlipmode, &RememberedProbe);
    const std::string plan = MakeDrawing("plan");
    // UCS Previous in the new drawing has nothing to go back to: the script fails there (exit 2).
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("UCS\nO\n5,5\nRING\n2\n3\n1,1\n\nPOLYGON\n6\n1,1\nC\n2\n"
                                                  "BLIPMODE\nEND\nBLIPMODE\nUCS\nP\n")))
        << Output();
    EXPECT_TRUE(Has(Output().substr(Output().find("Command: END")), Message(70, 3))) << Output();
    ASSERT_EQ(2u, g_remembered.size()) << Output();
    const Remembered& first = g_remembered[0];
    EXPECT_EQ(1, first.ucsHistory);
    EXPECT_EQ(5.0, first.ucsOrigin.x);
    EXPECT_EQ(2.0, first.ringInside);
    EXPECT_EQ(3.0, first.ringOutside);
    EXPECT_EQ(6, first.polygonSides);
    EXPECT_NE(0.0, first.lastPoint[0]);

    const Remembered& next = g_remembered[1];
    EXPECT_EQ(0, next.ucsHistory);
    EXPECT_EQ(0.0, next.ucsOrigin.x);
    EXPECT_EQ(0.0, next.ucsOrigin.y);
    EXPECT_EQ((std::vector<double>{0, 0, 0}), std::vector<double>(next.lastPoint, next.lastPoint + 3));
    const ErpSettings fresh{};
    EXPECT_EQ(fresh.ringInside, next.ringInside);
    EXPECT_EQ(fresh.ringOutside, next.ringOutside);
    EXPECT_EQ(fresh.polygonSides, next.polygonSides);
    EXPECT_EQ(kArrayRectangular, next.arrayKind);
    EXPECT_EQ("", next.hatchName);
    EXPECT_FALSE(next.extDataHeld);
}

// The next drawing shows its own layout: a drawing ended in the paper layout leaves a new drawing tiled.
TEST_F(SessionLoopTest, TheNextDrawingShowsItsOwnLayout) {
    static std::vector<int> tiled;
    tiled.clear();
    Probe(kCmdBlipmode, [](const char*) {
        tiled.push_back(TiledLayout);
        return kCommandDone;
    });
    EXPECT_EQ(kExitOk, Run(MakeDrawing("paper"), Script("LAYOUTMODE\n0\nBLIPMODE\nEND\nBLIPMODE\nQUIT\n")))
        << Output();
    EXPECT_EQ((std::vector<int>{0, 1}), tiled) << Output();
}

// ---- The drawing's viewports ------------------------------------------------------------------------------

// With a display (the console screen's 1024 x 768 area, aspect 4:3) a session sets up the drawing's viewport:
// a drawing that keeps no view shows its limits (0,0 to 30,20: height max(30 / (4/3), 20) = 22.5 from the
// lower-left corner), a drawing saved with a view shows that view again, a new drawing a new drawing's
// limits; the viewports go with the session. Setting them up neither marks the drawing changed nor leaves
// anything to undo.
struct SeenView {
    int present = 0;
    double height = 0, cx = 0, cy = 0;
    int width = 0, rows = 0;
    int modified = -1;
};
SeenView g_seenView;

TEST_F(SessionLoopTest, ADisplayedSessionShowsTheLimitsOrTheSavedView) {
    Probe(kCmdStatus, [](const char*) {
        g_seenView = SeenView{};
        g_seenView.modified = DrawingIsModified();
        if (Viewport* v = CurrentViewport) {
            g_seenView.present = 1;
            g_seenView.height = v->viewHeight();
            g_seenView.cx = v->viewCentreX;
            g_seenView.cy = v->viewCentreY;
            g_seenView.width = static_cast<int>(v->screenWidth);
            g_seenView.rows = static_cast<int>(v->screenHeight);
        }
        return kCommandDone;
    });
    // A drawing without its view record, its limits set by a session with the display off (which keeps no
    // view either).
    const std::string plan = MakeDrawing("plan", [] { ViewportTableEraseName(kViewportActiveName); });
    DisplayOffFlag = 1;
    EXPECT_EQ(0, Run(plan, Script("LIMITS\n0,0\n30,20\nEND\n", "limits")));
    DisplayOffFlag = 0;
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "look")));
    ASSERT_EQ(1, g_seenView.present) << Output();
    EXPECT_EQ(1024, g_seenView.width);
    EXPECT_EQ(768, g_seenView.rows);
    EXPECT_DOUBLE_EQ(22.5, g_seenView.height);
    EXPECT_DOUBLE_EQ(15.0, g_seenView.cx);
    EXPECT_DOUBLE_EQ(11.25, g_seenView.cy);
    EXPECT_EQ(0, g_seenView.modified);
    EXPECT_EQ(nullptr, ViewportListHead) << "the viewports go with the session";
    // Saved by a displayed session: its view comes back, not the limits changed before the save.
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("LIMITS\n0,0\n300,200\nEND\n", "wider")));
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "again")));
    ASSERT_EQ(1, g_seenView.present) << Output();
    EXPECT_DOUBLE_EQ(22.5, g_seenView.height) << "the view saved, not the new limits";
    EXPECT_DOUBLE_EQ(15.0, g_seenView.cx);
    EXPECT_DOUBLE_EQ(11.25, g_seenView.cy);
    // A new drawing of the session's own: a new drawing's limits (0,0 to 12,9: height 9).
    SessionLoopReset();
    EXPECT_EQ(0, Run(Path("fresh.dfd"), Script("STATUS\nQUIT\n", "fresh")));
    ASSERT_EQ(1, g_seenView.present) << Output();
    EXPECT_DOUBLE_EQ(9.0, g_seenView.height);
    EXPECT_DOUBLE_EQ(6.0, g_seenView.cx);
    EXPECT_DOUBLE_EQ(4.5, g_seenView.cy);
    EXPECT_EQ(0, g_seenView.modified);
}

}  // namespace session_loop_test
}  // namespace drafter
