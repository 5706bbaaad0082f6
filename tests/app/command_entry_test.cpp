// Command entry, scripts, lookup and the transparent path: the prefix table, the lookup table (source,
// half, exact names, abbreviations), the transparent table (running command and modes against the answer,
// the message and the state given back), the script table (suspend, resume with the same or a changed
// stamp, restart, a missing file, keys) and whole sessions through HeadlessSession.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/session_loop.h"
#include "app/settings.h"
#include "editing/limits.h"
#include "foundation/small_services.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace command_entry_test {

class CommandEntryTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(0, CommandTableLoad());
        CommandLookupOptionsGet() = CommandLookupOptions{};
    }
    void TearDown() override {
        CommandLookupOptionsGet() = CommandLookupOptions{};
        TransparentDepth() = 0;
        RunningDispatcherNumber() = 0;
        DrawingInProgress() = 0;
        SessionBeginning() = 0;
        CommandAnswered() = 0;
        CommandStackReset();
        CommandEntryStateGet() = CommandEntryState{};
        HeadlessSession::TearDown();
    }
    static void Line(const char* text) { std::snprintf(InputStateGet().line, kCommandLineSize, "%s", text); }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// ---- Prefixes -------------------------------------------------------------------------------------------

// "'", "." and "_" in any order; the ".A" + fixed name after a first "." and "_" + P/S/N + its fixed name
// stop the scan and stay in the word.
TEST_F(CommandEntryTest, PrefixTable) {
    struct Case {
        const char* line;
        const char* bare;
        int underscore, transparent, dot;
    } const cases[] = {
        {"LIMITS", "LIMITS", 0, 0, 0},
        {"_LIMITS", "LIMITS", 1, 0, 0},
        {".LIMITS", "LIMITS", 0, 0, 1},
        {"'LIMITS", "LIMITS", 0, 1, 0},
        {"._LIMITS", "LIMITS", 1, 0, 1},
        {"_.LIMITS", "LIMITS", 1, 0, 1},
        {"'_.LIMITS", "LIMITS", 1, 1, 1},
        {".'_LIMITS", "LIMITS", 1, 1, 1},
        {"__LIMITS", "LIMITS", 1, 0, 0},
        // The dot exception: only with the dot flag already set, in either case.
        {"..AUTORUN", ".AUTORUN", 0, 0, 1},
        {"..autorun", ".autorun", 0, 0, 1},
        {".AUTORUN", "AUTORUN", 0, 0, 1},
        {"..ALIGNED", "ALIGNED", 0, 0, 1},
        {"..BUTORUN", "BUTORUN", 0, 0, 1},
        // The underscore exceptions keep the "_" with the word.
        {"_PROGRAMVER", "_PROGRAMVER", 0, 0, 0},
        {"_sessionid", "_sessionid", 0, 0, 0},
        {"'._NODENAME", "_NODENAME", 0, 1, 1},
        {"__NODENAME", "_NODENAME", 1, 0, 0},
        {"_PLOT", "PLOT", 1, 0, 0},
        {"_SAVE", "SAVE", 1, 0, 0},
        {"_N", "N", 1, 0, 0},
        {"", "", 0, 0, 0},
        {"'", "", 0, 1, 0},
    };
    for (const Case& c : cases) {
        Line(c.line);
        int u = -1, t = -1, d = -1;
        EXPECT_STREQ(c.bare, CommandPrefixesStrip(&u, &t, &d)) << c.line;
        EXPECT_EQ(c.underscore, u) << c.line;
        EXPECT_EQ(c.transparent, t) << c.line;
        EXPECT_EQ(c.dot, d) << c.line;
    }
}

// ---- Lookup ---------------------------------------------------------------------------------------------

TEST_F(CommandEntryTest, LookupTable) {
    ASSERT_EQ(1, SessionDatabaseNew());
    enum Source { kTyped, kScript, kInterpreter, kBatch, kRepeatBatch };
    struct Case {
        const char* word;
        int underscore, dot;
        Source source;
        int exactNames;
        int want;
        int note;
        bool refusal;
    } const cases[] = {
        {"LIMITS", 0, 0, kTyped, 0, kCmdLimits, 0, false},
        {"LIMITS", 1, 0, kTyped, 0, kCmdLimits, kCmdLimits, false},
        // Abbreviations: typed only, never one letter, never ambiguous.
        {"LIM", 0, 0, kTyped, 0, kCmdLimits, kCmdLimits, false},
        {"LIM", 0, 0, kScript, 0, 0, 0, false},
        {"LIM", 0, 0, kInterpreter, 0, 0, 0, false},
        {"LIM", 1, 0, kTyped, 0, kCmdLimits, kCmdLimits, false},
        {"Q", 0, 0, kTyped, 0, 0, 0, false},
        {"QU", 0, 0, kTyped, 0, kCmdQuit, kCmdQuit, false},
        {"RE", 0, 0, kTyped, 0, 0, 0, false},  // REDO, RENAME, RECOVER...: ambiguous
        // A prefix that names a switched-off command only is not found, unless with ".".
        {"REDRAWA", 0, 0, kTyped, 0, 0, kCmdRedrawall, false},
        {"REDR", 0, 0, kTyped, 0, 0, 0, false},  // REDRAW, REDRAWALL: ambiguous
        // Switched off: unknown without ".", found with it; spares never.
        {"AXIS", 0, 0, kTyped, 0, 0, 0, false},
        {"AXIS", 0, 1, kScript, 0, kCmdAxis, 0, false},
        {"LINE", 0, 1, kTyped, 0, kCmdLine, 0, false},
        {"~250", 0, 1, kTyped, 0, 0, 0, false},
        // Exact names: a local name from non-interactive input is refused unless "_" or a repeat.
        {"LIMITS", 0, 0, kScript, 1, 0, 0, true},
        {"LIMITS", 0, 0, kBatch, 1, 0, 0, true},
        {"LIMITS", 1, 0, kScript, 1, kCmdLimits, kCmdLimits, false},
        {"LIMITS", 0, 0, kTyped, 1, kCmdLimits, 0, false},
        {"LIMITS", 0, 0, kRepeatBatch, 1, kCmdLimits, 0, false},
        {"LIMITS", 0, 1, kScript, 1, 0, 0, true},
        // Not a command: a setting name is read again; anything else is not found.
        {"NOSUCH", 0, 0, kTyped, 0, 0, 0, false},
        {"", 0, 0, kTyped, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        CommandLookupOptionsGet().exactNames = c.exactNames;
        CommandLookupSource source;
        source.scriptReading = c.source == kScript;
        source.fromInterpreter = c.source == kInterpreter;
        source.interactive = c.source == kTyped || c.source == kInterpreter;
        source.repeat = c.source == kRepeatBatch;
        std::string out;
        int got = 0;
        {
            ConsoleCapture capture;
            got = CommandWordLookup(c.word, c.underscore, 0, c.dot, source);
            out = capture.Text();
        }
        EXPECT_EQ(c.want, got) << c.word << " case " << (&c - cases);
        if (c.want > 0 || c.note != 0) {
            EXPECT_EQ(c.note, CommandNoteLast()) << c.word << " case " << (&c - cases);
        }
        EXPECT_EQ(c.refusal, Has(out, "is a local command name")) << c.word << " case " << (&c - cases) << out;
        if (c.refusal) {
            EXPECT_TRUE(Has(out, "_LIMITS")) << out;
        }
    }
    AppDrawingDatabaseDestroy();
}

// The exact pass's index answers what the keyword matcher answers, in both halves, for every name, its
// prefixes, longer words and lower-case ones.
TEST_F(CommandEntryTest, ExactIndexAgreesWithTheMatcher) {
    std::vector<const char*> half[2];
    for (int local = 0; local < 2; ++local)
        for (int n = 1; n <= kCommandCount; ++n) half[local].push_back(CommandTableEntry(n, local ? 0 : 1));
    for (int n = 1; n <= kCommandCount; ++n) {
        const std::string name = CommandTableEntry(n, 1);
        for (const std::string& word : {name, name.substr(0, name.size() - 1), name + "X", std::string("x") + name}) {
            for (int underscore = 0; underscore < 2; ++underscore) {
                int want = MatchKeyword(word.c_str(), half[underscore].data(), kCommandCount, sizeof(const char*), 0);
                if (want > 0 && (CommandTableName(want)[0] == '~')) want = 0;
                EXPECT_EQ(want, CommandLookup(word.c_str(), underscore, 1)) << word;
            }
        }
    }
}

// A system variable's name is the item command's: the loop runs ITEMRUN (which shows the value and asks the
// new one), from the interpreter too; the settings layer's own form steps aside and prints nothing. In the
// alternate mode the name is not found.
TEST_F(CommandEntryTest, SettingNameRunsTheItemCommand) {
    std::size_t count = 0;
    const SysVarDescriptor* table = SysVarTableDefault(&count);
    ASSERT_GT(count, 0u);
    std::string name;
    for (std::size_t i = 0; i < count && name.empty(); ++i)
        if (table[i].name && !(table[i].flags & kSysVarFlagProtected) && CommandWordUnknown(table[i].name))
            name = table[i].name;
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(1, SessionDatabaseNew());
    CommandLookupSource typed;
    {
        ConsoleCapture capture;
        EXPECT_EQ(kCmdItemrun, CommandWordLookup(name.c_str(), 0, 0, 0, typed));
        EXPECT_EQ(0, SettingNameTake(name.c_str()));
        EXPECT_FALSE(Has(capture.Text(), name + " = ")) << capture.Text();
    }
    CommandLookupSource interpreter;
    interpreter.fromInterpreter = 1;
    EXPECT_EQ(kCmdItemrun, CommandWordLookup(name.c_str(), 0, 0, 0, interpreter));
    CommandLookupSource alternate;
    alternate.alternateMode = 1;
    EXPECT_EQ(kLookupNotFound, CommandWordLookup(name.c_str(), 0, 0, 0, alternate));
    AppDrawingDatabaseDestroy();
}

TEST_F(CommandEntryTest, WordUnknownAndNameTranslate) {
    EXPECT_EQ(0, CommandWordUnknown("LIMITS"));
    EXPECT_EQ(0, CommandWordUnknown("_LIMITS"));
    EXPECT_EQ(1, CommandWordUnknown("AXIS"));  // switched off
    EXPECT_EQ(1, CommandWordUnknown("NOSUCH"));
    EXPECT_EQ(1, CommandWordUnknown("_"));
    EXPECT_STREQ("LIMITS", CommandNameTranslate("LIMITS", 1, 0));
    EXPECT_STREQ("LIMITS", CommandNameTranslate("LIMI", 0, 1));
    EXPECT_EQ(nullptr, CommandNameTranslate("LIMI", 1, 0));
    EXPECT_EQ(nullptr, CommandNameTranslate("RE", 1, 1));
    EXPECT_EQ(nullptr, CommandNameTranslate("", 1, 1));
}

// ---- Command stack and notices -----------------------------------------------------------------------------

TEST_F(CommandEntryTest, StackShowsTransparentMarksAndRefusesAFifthEntry) {
    EXPECT_EQ(1, CommandBegin(0, "RENAME"));
    const char* name = nullptr;
    EXPECT_EQ(kNoticeBegin, CommandNoticeLast(&name));
    EXPECT_STREQ("RENAME", name);
    EXPECT_EQ(1, CommandBegin('\'', "LIMITS"));
    EXPECT_EQ(1, CommandBegin('\'', "ZOOM"));
    EXPECT_EQ(1, CommandBegin('\'', "PAN"));
    EXPECT_EQ(0, CommandBegin('\'', "HELP"));
    char text[128];
    CommandStackText(text, sizeof text);
    EXPECT_STREQ("RENAME'LIMITS'ZOOM'PAN", text);
    CommandEnd();
    EXPECT_EQ(kNoticeEnd, CommandNoticeLast(&name));
    EXPECT_STREQ("PAN", name);
    CommandAnswered() = 1;
    CommandEnd();
    EXPECT_EQ(kNoticeEndedAnswering, CommandNoticeLast(&name));
    CommandAnswered() = 0;
    InputStateGet().terminator = kCancelChar;
    CommandEnd();
    EXPECT_EQ(kNoticeCancelled, CommandNoticeLast(&name));
    InputStateGet().terminator = '\r';
    CommandStackText(text, sizeof text);
    EXPECT_STREQ("RENAME", text);
}

// ---- Transparent commands ---------------------------------------------------------------------------------

class TransparentTest : public CommandEntryTest {
protected:
    static inline int ran_ = 0;
    static inline std::string stackInside_;
    static inline bool scribble_ = false;
    static inline bool answer_ = false;

    void SetUp() override {
        CommandEntryTest::SetUp();
        ran_ = 0;
        stackInside_.clear();
        scribble_ = answer_ = false;
        for (int n : {kCmdLimits, kCmdZoom, kCmdPan, kCmdHelp, kCmdTextwindow, kCmdRename, kCmdDimmode}) {
            Probe(n, [n](const char*) {
                ran_ = n;
                char text[128];
                CommandStackText(text, sizeof text);
                stackInside_ = text;
                if (scribble_) {
                    // Everything the running command must get back untouched.
                    InputSpaceSettings()->lastPoint[0] = 99.0;
                    InputSpaceSettings()->lastPoint[2] = -7.0;
                    PointInputState& point = PointInputStateGet();
                    point.level = 2;
                    point.stateWord = 0xFF;
                    point.boxFeedback = 1;
                    point.boxOption = 5;
                    point.dragMode = 3;
                    ObjectSnapStateGet().active = 0x1234;
                    CommandEntryStateGet().entryKind = 9;
                    TransparentText(0) = "inner";
                }
                if (answer_) CommandAnswered() = 1;
                return kCommandDone;
            });
        }
    }
    // Runs "'word" inside the command of number running → TransparentCommandRun's answer; out gets the
    // console text.
    int RunInside(int running, const char* typed, std::string* out) {
        CommandStackReset();
        IgnoreResult(CommandBegin(0, CommandTableName(running)));
        TransparentDepth() = 1;
        RunningDispatcherNumber() = running - kDispatcherOffset;
        Line(typed);
        int answer = 0;
        {
            ConsoleCapture capture;
            answer = TransparentCommandRun();
            *out = capture.Text();
        }
        return answer;
    }
};

TEST_F(TransparentTest, TransparentTable) {
    ASSERT_EQ(1, SessionDatabaseNew());
    struct Case {
        int running;
        const char* typed;
        int overallPaper, graphicsReady, drawing, alternate, beginning;
        int answer;
        int ran;
        const char* message;  // a part of the message printed, or null for none
        int beeps;
    } const cases[] = {
        {kCmdRename, "'LIMITS", 0, 1, 0, 0, 0, 1, kCmdLimits, nullptr, 0},
        {kCmdRename, "'LIMI", 0, 1, 0, 0, 0, 1, kCmdLimits, nullptr, 0},
        {kCmdRename, "'_LIMITS", 0, 1, 0, 0, 0, 1, kCmdLimits, nullptr, 0},
        {kCmdLimits, "'LIMITS", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},       // itself
        {kCmdRename, "'RENAME", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},       // no transparent flag
        {kCmdRename, "'NOSUCH", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},
        {kCmdRename, "'REDO", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},         // switched off
        {kCmdRename, "'ZOOM", 1, 1, 0, 0, 0, 0, 0, "overall paper", 0},
        {kCmdRename, "'ZOOM", 0, 1, 0, 0, 0, 1, kCmdZoom, nullptr, 0},
        {kCmdZoom, "'PAN", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},            // a view change inside one
        {kCmdDynview, "'ZOOM", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},
        {kCmdDimmode, "'LIMITS", 0, 1, 0, 0, 0, 0, 0, nullptr, 0},      // not among the five
        {kCmdDimmode, "'HELP", 0, 1, 0, 0, 0, 1, kCmdHelp, nullptr, 0},
        {kCmdRename, "'ZOOM", 0, 0, 0, 0, 0, 0, 0, "graphics screen", 0},
        {kCmdRename, "'ZOOM", 0, 1, 1, 0, 0, 0, 0, "being drawn", 0},
        {kCmdRename, "'LIMITS", 0, 1, 1, 0, 0, 1, kCmdLimits, nullptr, 0},  // needs no device
        {kCmdRename, "'TEXTWINDOW", 0, 1, 0, 0, 0, 1, 0, nullptr, 1},
        {kCmdRename, "'LIMITS", 0, 1, 0, 1, 0, 0, 0, nullptr, 0},       // alternate mode
        {kCmdRename, "'LIMITS", 0, 1, 0, 0, 1, 0, 0, nullptr, 0},       // the session begins
    };
    for (const Case& c : cases) {
        SessionModes& modes = SessionModesGet();
        modes.overallPaper = c.overallPaper;
        modes.graphicsReady = c.graphicsReady;
        modes.alternateMode = c.alternate;
        DrawingInProgress() = c.drawing;
        SessionBeginning() = c.beginning;
        ran_ = 0;
        const int beeps = Beeps();
        std::string out;
        const int answer = RunInside(c.running, c.typed, &out);
        const std::string what = std::string(c.typed) + " in " + CommandTableName(c.running);
        EXPECT_EQ(c.answer, answer) << what;
        EXPECT_EQ(c.ran, ran_) << what;
        if (c.message)
            EXPECT_TRUE(Has(out, c.message)) << what << ": " << out;
        else
            EXPECT_FALSE(Has(out, "cannot run")) << what << ": " << out;
        EXPECT_EQ(c.beeps, Beeps() - beeps) << what;
        // The line is the typed one again, the depth and the running command as they were.
        EXPECT_STREQ(c.typed, InputStateGet().line) << what;
        EXPECT_EQ(1, TransparentDepth()) << what;
        EXPECT_EQ(c.running - kDispatcherOffset, RunningDispatcherNumber()) << what;
        EXPECT_EQ(1, CommandStackDepth()) << what;
    }
    SessionModesGet() = SessionModes{};
    SessionModesGet().interactive = 0;
    DrawingInProgress() = 0;
    SessionBeginning() = 0;
    AppDrawingDatabaseDestroy();
}

// The transparent command runs on the stack with "'", and the outer command gets its last point, input
// words, entry kind, snap and drag state and text pointers back as they were; the outer goes on with
// (65, 41); ending the request inside prints (65, 40) and beeps.
TEST_F(TransparentTest, StateIsGivenBackAndTheEndIsReported) {
    ASSERT_EQ(1, SessionDatabaseNew());
    InputSpaceSettings()->lastPoint[0] = 1.5;
    InputSpaceSettings()->lastPoint[1] = 2.5;
    InputSpaceSettings()->lastPoint[2] = 3.5;
    PointInputState& point = PointInputStateGet();
    point.level = 1;
    point.stateWord = 0x4;
    point.boxFeedback = 0;
    point.boxOption = 2;
    point.dragMode = 1;
    ObjectSnapStateGet().active = 0x10;
    CommandEntryStateGet().entryKind = 0;
    TransparentText(0) = "outer";
    TransparentText(1) = nullptr;
    const TransparentSavedState before = TransparentStateCapture();

    scribble_ = true;
    std::string out;
    EXPECT_EQ(1, RunInside(kCmdRename, "'LIMITS", &out));
    EXPECT_EQ(kCmdLimits, ran_);
    EXPECT_EQ("RENAME'LIMITS", stackInside_);
    EXPECT_TRUE(Has(out, "Resuming RENAME command.")) << out;
    EXPECT_FALSE(Has(out, "ended the request")) << out;

    const TransparentSavedState after = TransparentStateCapture();
    EXPECT_EQ(0, std::memcmp(before.lastPoint, after.lastPoint, sizeof before.lastPoint));
    EXPECT_EQ(0, std::memcmp(before.inputWords, after.inputWords, sizeof before.inputWords));
    EXPECT_EQ(before.inputKind, after.inputKind);
    EXPECT_EQ(before.snapActive, after.snapActive);
    EXPECT_EQ(before.dragMode, after.dragMode);
    EXPECT_STREQ("outer", after.texts[0]);
    EXPECT_EQ(nullptr, after.texts[1]);

    scribble_ = false;
    answer_ = true;
    const int beeps = Beeps();
    EXPECT_EQ(1, RunInside(kCmdRename, "'LIMITS", &out));
    EXPECT_TRUE(Has(out, "ended the request")) << out;
    EXPECT_EQ(1, Beeps() - beeps);
    EXPECT_EQ(0, CommandAnswered());
    AppDrawingDatabaseDestroy();
}

// ---- Command entry -----------------------------------------------------------------------------------------

// "'LIMITS" typed at a prompt of a running command runs LIMITS and reads again; without the request's bit
// or at the command prompt (depth 0) the word is the answer.
TEST_F(TransparentTest, EntryRunsTransparentCommandsOnlyInsideACommandWithTheBit) {
    ASSERT_EQ(1, SessionDatabaseNew());
    struct Case {
        int depth;
        std::uint32_t flags;
        const char* keys;
        const char* item;
        int ran;
    } const cases[] = {
        {1, kEntryTransparentAllowed, "'LIMITS\rBLOCK\r", "BLOCK", kCmdLimits},
        {1, 0, "'LIMITS\rBLOCK\r", "'LIMITS", 0},
        {0, kEntryTransparentAllowed, "'LIMITS\rBLOCK\r", "'LIMITS", 0},
        {1, kEntryTransparentAllowed, "'X\rBLOCK\r", "'X", 0},
        {1, kEntryTransparentAllowed, "'\rBLOCK\r", "'", 0},
    };
    for (const Case& c : cases) {
        CommandStackReset();
        IgnoreResult(CommandBegin(0, "RENAME"));
        CommandEntryStateGet().inputDepth = c.depth;
        TransparentDepth() = c.depth;
        RunningDispatcherNumber() = kCmdRename - kDispatcherOffset;
        ran_ = 0;
        Keys(c.keys);
        EntryRequest request;
        request.flags = c.flags;
        {
            ConsoleCapture capture;
            EXPECT_EQ(static_cast<int>(std::strlen(c.item)), CommandEntry(&request)) << c.keys;
        }
        EXPECT_STREQ(c.item, InputStateGet().line) << c.keys;
        EXPECT_EQ(c.ran, ran_) << c.keys;
    }
    AppDrawingDatabaseDestroy();
}

// The interpreter's items: a lone "\" with 0x40000000 answers empty and marks the request; without it
// the request goes to the user. An expression typed while the interpreter drives prints (179, 3) only when
// it is the whole line. Queued text goes before the keyboard.
TEST_F(CommandEntryTest, InterpreterItemsExpressionsAndQueuedText) {
    static const char* item = "";
    CommandEntryState& entry = CommandEntryStateGet();
    entry.interpreterItemRead = [](char* out, std::size_t size, int* kind) {
        std::snprintf(out, size, "%s", item);
        *kind = 0;
        return static_cast<int>(std::strlen(out));
    };
    item = "LINE";
    entry.interpreterMode = kInterpreterDrives;
    EntryRequest request;
    EXPECT_EQ(4, CommandEntry(&request));
    EXPECT_STREQ("LINE", InputStateGet().line);
    EXPECT_EQ(1, entry.entryKind & 1);

    item = "\\";
    request = EntryRequest{};
    request.flags = kEntryTransparentAllowed | kEntryBackslashEmpty;
    EXPECT_EQ(0, CommandEntry(&request));
    EXPECT_EQ(kEntryResultBackslash, request.resultFlags);
    EXPECT_EQ(kInterpreterDrives, entry.interpreterMode);

    // Without 0x40000000 the user answers: the interpreter pauses and the keyboard is read.
    request = EntryRequest{};
    request.flags = kEntryTransparentAllowed;
    Keys("USER\r");
    {
        ConsoleCapture capture;
        EXPECT_EQ(4, CommandEntry(&request));
    }
    EXPECT_STREQ("USER", InputStateGet().line);
    EXPECT_EQ(kInterpreterPaused, entry.interpreterMode);
    EXPECT_EQ(0, request.resultFlags);

    // (179, 3): the whole line only. A space inside an open expression belongs to it; after the closing
    // parenthesis it ends the item ("(a)", then "b" from what is left of the line).
    entry.interpreterItemRead = nullptr;
    entry.interpreterMode = kInterpreterDrives;
    struct Case {
        const char* keys;
        bool message;
    } const cases[] = {{"(setq)\r", true}, {"!x\r", true}, {"(a b)\r", true}, {"LINE\r", false},
                       {"(a) b\r", false}, {"", false}};
    for (const Case& c : cases) {
        Keys(c.keys);
        request = EntryRequest{};
        request.flags = kEntryTransparentAllowed;
        std::string out;
        {
            ConsoleCapture capture;
            IgnoreResult(CommandEntry(&request));
            out = capture.Text();
        }
        EXPECT_EQ(c.message, Has(out, "interpreter runs")) << c.keys << out;
    }
    entry.interpreterMode = kInterpreterUser;

    // Queued text, line by line, before the keys; a flush drops it.
    EXPECT_EQ(0, CommandTextQueue("FIRST\nSECOND\n"));
    EXPECT_EQ(0, InputIsIdle());
    Keys("TYPED\r");
    request = EntryRequest{};
    request.flags = kEntryTransparentAllowed;
    IgnoreResult(CommandEntry(&request));
    EXPECT_STREQ("FIRST", InputStateGet().line);
    InputFlushTypeahead();
    EXPECT_EQ(0, CommandTextPending());
    {
        ConsoleCapture capture;
        IgnoreResult(CommandEntry(&request));
    }
    EXPECT_STREQ("TYPED", InputStateGet().line);
}

// ---- Scripts -----------------------------------------------------------------------------------------------

// Start, read, suspend, resume with the same or a changed stamp, restart, a missing file.
TEST_F(CommandEntryTest, ScriptTable) {
    const std::string path = Script("ONE\nTWO\nTHREE\n", "steps");
    char line[64];
    struct Step {
        const char* what;
        int operation;  // -1: read a line into line; -2: change the file's stamp
        const char* name;
        int result;
        std::int16_t state;
        const char* lineWanted;  // for reads
    } const steps[] = {
        {"start by base name", kScriptOpStart, "steps", 0, kScriptStateStarted, nullptr},
        {"first line", -1, nullptr, 3, kScriptStateStarted, "ONE"},
        {"suspend", kScriptOpSuspend, nullptr, 0, 0xC, nullptr},
        {"no read while suspended", -1, nullptr, -1, 0xC, ""},
        {"resume, same stamp", kScriptOpResume, nullptr, 0, 0x5, nullptr},
        {"goes on where it was", -1, nullptr, 3, 0x5, "TWO"},
        {"suspend again", kScriptOpSuspend, nullptr, 0, 0xC, nullptr},
        {"the file changes", -2, nullptr, 0, 0xC, nullptr},
        {"resume refused: stopped", kScriptOpResume, nullptr, 0, 0, nullptr},
        {"restart from the kept name", kScriptOpRestart, nullptr, 0, kScriptStateStarted, nullptr},
        {"from the start", -1, nullptr, 3, kScriptStateStarted, "ONE"},
        {"stop keeps the name", kScriptOpStop, nullptr, 0, 0, nullptr},
        {"forget", kScriptOpForget, nullptr, 0, 0, nullptr},
        {"restart without a name", kScriptOpRestart, nullptr, 0, 0, nullptr},
        {"a missing file", kScriptOpStart, "nosuch", -1, 0, nullptr},
        {"an unknown operation", 9, nullptr, 0, 0, nullptr},
    };
    for (const Step& s : steps) {
        if (s.operation == -1) {
            EXPECT_EQ(s.result, ScriptReadLine(line, sizeof line)) << s.what;
            EXPECT_STREQ(s.lineWanted, line) << s.what;
        } else if (s.operation == -2) {
            struct utimbuf times{};
            times.actime = times.modtime = 1000000000;  // 2001: another stamp than now
            ASSERT_EQ(0, utime(path.c_str(), &times));
        } else {
            EXPECT_EQ(s.result, ScriptFileControl(s.operation, s.name)) << s.what;
        }
        EXPECT_EQ(s.state, ScriptState()) << s.what;
        if (std::string(s.what) == "forget") {
            EXPECT_STREQ("", ScriptFileName());
        }
        if (std::string(s.what) == "stop keeps the name") {
            EXPECT_TRUE(Has(ScriptFileName(), "steps.dfc")) << ScriptFileName();
        }
    }
    // The end of the script stops it without counting as an interruption.
    ASSERT_EQ(0, ScriptFileStart(path.c_str()));
    while (ScriptReadChar() >= 0) {
    }
    EXPECT_EQ(0, ScriptState());
    EXPECT_EQ(0, ScriptWasInterrupted());
}

// Keys while a script reads (at a terminal): Backspace or Ctrl+C suspend it; others are consumed with one
// (65, 42) and one beep per check.
TEST_F(CommandEntryTest, KeysDuringAScript) {
    SessionModesGet().interactive = 1;
    Script("LINE\n", "keys");
    struct Case {
        const char* keys;
        bool suspended;
        int messages;
        int beeps;
    } const cases[] = {
        {"abc", false, 1, 1},
        {"\b", true, 0, 0},
        {"\x03", true, 0, 0},
        {"xy\b", true, 1, 1},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, ScriptFileControl(kScriptOpStart, "keys"));
        Keys(c.keys);
        const int beeps = Beeps();
        std::string out;
        {
            ConsoleCapture capture;
            ScriptKeyCheck();
            out = capture.Text();
        }
        EXPECT_EQ(c.suspended, (ScriptState() & kScriptStateSuspended) != 0) << c.keys;
        int messages = 0;
        for (std::size_t at = out.find("Backspace"); at != std::string::npos; at = out.find("Backspace", at + 1))
            ++messages;
        EXPECT_EQ(c.messages, messages) << c.keys;
        EXPECT_EQ(c.beeps, Beeps() - beeps) << c.keys;
        // Every key was consumed.
        EXPECT_EQ(kInputKeyNone, InputDisplayQueuePoll()) << c.keys;
    }
    // Headless, the keyboard is not drained.
    SessionModesGet().interactive = 0;
    ASSERT_EQ(0, ScriptFileControl(kScriptOpStart, "keys"));
    Keys("abc");
    ScriptKeyCheck();
    EXPECT_EQ('a', InputDisplayQueuePoll());
}

// A script that vanished before its first read stops; the input poll answers -1.
TEST_F(CommandEntryTest, ScriptWhoseFileIsGoneStops) {
    const std::string path = Script("LINE\n", "gone");
    ASSERT_EQ(0, ScriptFileControl(kScriptOpStart, "gone"));
    std::remove(path.c_str());
    EXPECT_EQ(-1, ScriptInputPoll());
    EXPECT_EQ(0, ScriptState());
    EXPECT_EQ(-1, ScriptReadChar());
}

// ---- Whole sessions ----------------------------------------------------------------------------------------

// "_LIMITS" and ".LIMITS" in a script change the limits, END saves; the reopened drawing has them.
TEST_F(CommandEntryTest, UnderscoreAndDotNamesInAScriptAndEnd) {
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(0, Run(plan, Script("_LIMITS\n1,2\n30,40\n.LIMITS\n\n50,60\n_END\n")));
    EXPECT_EQ(0, Beeps()) << Output();
    SessionLoopReset();
    static Point2 low, high;
    Probe(kCmdStatus, [](const char*) {
        LimitsGet(0, &low, &high);
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_DOUBLE_EQ(1, low.x);
    EXPECT_DOUBLE_EQ(2, low.y);
    EXPECT_DOUBLE_EQ(50, high.x);
    EXPECT_DOUBLE_EQ(60, high.y);
}

// A switched-off command fails a script with 2: unknown without ".", one line of ours with it.
TEST_F(CommandEntryTest, SwitchedOffCommandFailsAScript) {
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("AXIS\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "Unknown command \"AXIS\"")) << Output();
    SessionLoopReset();
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script(".AXIS\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "The command AXIS is not available in this version.")) << Output();
}

// The answer to an unknown word names HELP only while a HELP command exists.
TEST_F(CommandEntryTest, TheUnknownCommandHintNamesHelpOnlyWhenItExists) {
    const std::string plan = MakeDrawing("plan");
    const CommandHandler help = CommandHandlerSet(kCmdHelp, nullptr);
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("FROB\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "Unknown command \"FROB\".")) << Output();
    EXPECT_FALSE(Has(Output(), "HELP")) << Output();
    SessionLoopReset();
    IgnoreResult(CommandHandlerSet(kCmdHelp, [](const char*) { return kCommandDone; }));
    EXPECT_EQ(kExitScriptFailed, Run(plan, Script("FROB\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "Type HELP for the list of commands.")) << Output();
    IgnoreResult(CommandHandlerSet(kCmdHelp, help));
}

// Typed: an abbreviation runs its command; an empty line repeats it; exact names refuse local names in a
// script but not typed ones.
TEST_F(CommandEntryTest, TypedAbbreviationsRepeatsAndExactNames) {
    SessionModesGet().interactive = 1;
    static int runs = 0;
    runs = 0;
    Probe(kCmdStatus, [](const char*) {
        ++runs;
        return kCommandDone;
    });
    EXPECT_EQ(0, Run("", "", "STAT\r\rQUIT\r"));
    EXPECT_EQ(2, runs) << Output();
    EXPECT_TRUE(Has(Output(), "STATUS")) << Output();

    SessionLoopReset();
    SessionModesGet().interactive = 0;
    CommandLookupOptionsGet().exactNames = 1;
    runs = 0;
    EXPECT_EQ(kExitScriptFailed, Run("", Script("STATUS\n_STATUS\nQUIT\n")));
    EXPECT_EQ(0, runs) << Output();
    EXPECT_TRUE(Has(Output(), "\"STATUS\" is a local command name.")) << Output();
    SessionLoopReset();
    runs = 0;
    EXPECT_EQ(0, Run("", Script("_STATUS\n_QUIT\n")));
    EXPECT_EQ(1, runs) << Output();
}

// A transparent command typed in the middle of RENAME's question runs there, and RENAME goes on.
TEST_F(CommandEntryTest, TransparentCommandInsideARunningCommand) {
    SessionModesGet().interactive = 1;
    static int runs = 0;
    static std::string stack;
    runs = 0;
    Probe(kCmdStatus, [](const char*) {
        ++runs;
        char text[128];
        CommandStackText(text, sizeof text);
        stack = text;
        return kCommandDone;
    });
    EXPECT_EQ(0, Run("", "", "RENAME\r'STATUS\r\rQUIT\r"));
    EXPECT_EQ(1, runs) << Output();
    EXPECT_EQ("RENAME'STATUS", stack);
    EXPECT_TRUE(Has(Output(), "Resuming RENAME command.")) << Output();
}

// The small routines.
TEST_F(CommandEntryTest, SmallRoutines) {
    TextReader* reader = TextReaderCreate();
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(0, reader->position);
    EXPECT_EQ(0, reader->releaseWhenDone);
    reader->position = 3;
    TextReaderRelease(reader);  // in use: only marked
    EXPECT_EQ(1, reader->releaseWhenDone);
    reader->position = 0;
    TextReaderRelease(reader);  // idle: freed (the leak check sees it)

    ScreenSizeGlobalsGet().savedWidth = 640;
    ScreenSizeGlobalsGet().savedHeight = 480;
    const int size[2] = {800, 600};
    ScreenSizeGlobalsSet(size);
    EXPECT_EQ(800, ScreenSizeGlobalsGet().width);
    EXPECT_EQ(600, ScreenSizeGlobalsGet().height);
    EXPECT_EQ(640, ScreenSizeGlobalsGet().windowWidth);

    PickContext pick;
    int buffers = 0;
    pick.pickBuffers = &buffers;
    PickContextRelease(&pick);
    EXPECT_EQ(kPickContextReleased, pick.state);
    EXPECT_EQ(nullptr, pick.pickBuffers);
    PickContextRelease(&pick);

    DeviceResultRecord record{{9, 9, 9, 9, 9}};
    EXPECT_EQ(0, DeviceConfigResultStub(&record));
    EXPECT_EQ(1, record.values[2]);
    EXPECT_EQ(0, record.values[0]);
    EXPECT_EQ(0, DeviceConfigStubA());
    EXPECT_EQ(0, DeviceConfigStubB());

    CommandEntryStateGet().firstPromptSent = 1;
    FirstPromptMarkClear();
    EXPECT_EQ(0, CommandEntryStateGet().firstPromptSent);
    InputDerivationDrop();
    EXPECT_EQ(1, InputDerivationDropped());
}

}  // namespace command_entry_test
}  // namespace drafter
