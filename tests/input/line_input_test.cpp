// Command-line reading, prompts and questions: the line reader's keys and kinds, scripts, the end of the
// input, scanned reads, prompts, yes/no questions, file names, the elevation stack, the screen-menu reset,
// the active space and the space switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/view/viewport_settings.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/active_space.h"
#include "input/keywords.h"
#include "tests/input/input_world.h"
#include "tests/support/recording_driver.h"

namespace drafter {
namespace {

using LineInputTest = InputWorld;

// ---- The line reader -----------------------------------------------------------------------------------

TEST_F(LineInputTest, KeysMakeTheLineItsTerminatorAndResult) {
    // The expected outcome of one read: result is the length of the line for kinds 0 and 1, while
    // for kind 2 it tells whether an ending key was read (1) or not (0). beeps is the number of
    // beeps the read itself causes.
    struct Case {
        const char* keys;
        int kind;
        int maxLength;
        const char* line;
        int terminator;
        int result;
        int beeps;
    };
    // Kind 0 ends at a blank, kind 1 keeps blanks in the line. A line feed is reported as '\r'.
    // With a maximum of 3, "abcdef" keeps "abc" and beeps once for each of d, e and f. A backspace
    // on an empty line does nothing, not even beep. A cancel discards the text and leaves the
    // cancel character as a line of length 1; running out of keys does the same for kind 0, but
    // not for kind 2, which returns 0 with no terminator.
    const Case cases[] = {
        {"abc\r", 0, 0, "abc", '\r', 3, 0},
        {"ab cd\r", 0, 0, "ab", ' ', 2, 0},
        {"ab cd\r", 1, 0, "ab cd", '\r', 5, 0},
        {"\r", 0, 0, "", '\r', 0, 0},
        {"ab\ncd\r", 0, 0, "ab", '\r', 2, 0},
        {"\bab\r", 0, 0, "ab", '\r', 2, 0},
        {"ab\bc\r", 0, 0, "ac", '\r', 2, 0},
        {"ab\x03", 0, 0, "\x03", kCancelChar, 1, 0},
        {"abc\x15xy\r", 1, 0, "xy", '\r', 2, 0},
        {"abcdef\r", 0, 3, "abc", '\r', 3, 3},
        {"x", 2, 0, "x", 0, 0, 0},
        {"", 2, 0, "", 0, 0, 0},
        {"\r", 2, 0, "", '\r', 1, 0},
        {" ", 2, 0, "", ' ', 1, 0},
        {"abc", 0, 0, "\x03", kCancelChar, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " kind " + std::to_string(c.kind));
        InputStateReset();
        Type(c.keys);
        // Beeps() is a running count over the whole test, so each case compares the difference.
        const int beeps = Beeps();
        EXPECT_EQ(c.result, LineRead(c.kind, c.maxLength));
        EXPECT_EQ(c.line, Line());
        EXPECT_EQ(c.terminator, InputStateGet().terminator);
        EXPECT_EQ(c.beeps, Beeps() - beeps);
        EXPECT_EQ(0, InputStateGet().promptShown);
    }
}

// Once the keys run out the state is kept in inputAtEnd, and later reads answer with a cancel at
// once, even when new keys have arrived. The five characters of "more\r" therefore stay in the
// queue.
TEST_F(LineInputTest, TheEndOfTheInputCancelsEveryLaterLine) {
    Type("ab");
    EXPECT_EQ(1, LineRead(0, 0));
    EXPECT_EQ(1, InputWasCancelled());
    EXPECT_EQ(1, InputStateGet().inputAtEnd);
    Type("more\r");
    EXPECT_EQ(1, LineRead(1, 0));
    EXPECT_EQ("\x03", Line());
    EXPECT_EQ(5u, KeysLeft()) << "nothing is read after the end";
}

TEST_F(LineInputTest, ALineFeedAfterACarriageReturnEndsNoSecondLine) {
    // The first line feed belongs to the carriage return before it and is swallowed, as is the one
    // after "cd". The last one has no carriage return of its own, so it ends an empty third line.
    Type("ab\r\ncd\r\n\n");
    EXPECT_EQ(2, LineRead(0, 0));
    EXPECT_EQ("ab", Line());
    EXPECT_EQ(2, LineRead(0, 0));
    EXPECT_EQ("cd", Line());
    EXPECT_EQ(0, LineRead(0, 0)) << "a second line feed is an empty line";
    EXPECT_EQ(0u, KeysLeft());
}

TEST_F(LineInputTest, AFullBufferStartsTheLineAgain) {
    Type(std::string(2100, 'a') + "\r");
    // Of the 2100 characters 2047 fill the buffer, and the 2048th is used up by clearing it. That
    // leaves 2100 - 2048 = 52 for the line that the carriage return ends.
    EXPECT_EQ(52, LineRead(1, 0)) << "2047 characters fit; the next acts as the line kill";
    EXPECT_EQ(std::string(52, 'a'), Line());
}

TEST_F(LineInputTest, BackspaceRemovesADoubleByteCharacterWhole) {
    const int oldKind = CodePageKind();
    CodePageSetKind(kCodePageKindDoubleByte);
    // Marks 0x81 alone as a lead byte, so that 0x81 0x40 counts as one character. Without this the
    // backspace would take away just the second byte and leave half a character in the line.
    CharClassSet(0x81, kCharLeadByte, 0x81, 0x81);
    ConsoleCapture console;
    // The literal is split before "b" because b is a hexadecimal digit: written together, \x40b
    // would be read as a single escape.
    Type(
        "a\x81\x40\b\r"
        "a\x81\x40"
        "b\r");
    EXPECT_EQ(1, LineRead(0, 0));
    EXPECT_EQ("a", Line());
    // The length counts bytes, not characters: a, the two bytes of the double-byte character, and
    // b make 4.
    EXPECT_EQ(4, LineRead(0, 0));
    EXPECT_EQ(
        "a\x81\x40"
        "b",
        Line());
    // One backspace erases two columns here, so the sequence back, blank, back is echoed twice,
    // once for each byte removed.
    EXPECT_EQ(
        "a\x81\x40\b \b\b \b\na\x81\x40"
        "b\n",
        console.Text());
    CharClassResetDefault();
    CodePageSetKind(oldKind);
}

TEST_F(LineInputTest, TypedCharactersAndErasuresAreEchoed) {
    ConsoleCapture console;
    Type("ab\bc\x15z\r");
    LineRead(0, 0);
    // The backspace rubs out b. The line kill then rubs out the two characters left, a and c, one
    // at a time, which gives two erasures in a row before z.
    EXPECT_EQ("ab\b \bc\b \b\b \bz\n", console.Text());

    ConsoleCapture quiet;
    // With echoKeys off nothing at all is written, not even the line break for the carriage
    // return.
    InputStateGet().echoKeys = 0;
    Type("ab\r");
    LineRead(0, 0);
    EXPECT_EQ("", quiet.Text()) << "the terminal echoes typed keys itself";
}

TEST_F(LineInputTest, AScriptFeedsTheLinesUntilItEnds) {
    RunScript("first line\r\nsecond\nthird");
    Type("typed\r");
    ConsoleCapture console;
    // Kind 1 is needed for this line: kind 0 would stop at the blank after "first". The pair \r\n
    // in the script ends one line, as it does at the keyboard.
    EXPECT_EQ(10, LineRead(1, 0));
    EXPECT_EQ("first line", Line());
    EXPECT_EQ(6, LineRead(0, 0));
    EXPECT_EQ("second", Line());
    EXPECT_EQ(kSourceScript, InputStateGet().inputSource & kSourceScript);
    // The six keys are "typed\r", still untouched after two lines from the script.
    EXPECT_EQ(6u, KeysLeft()) << "the keyboard is not read while the script runs";
    // The script ends inside the line: the keyboard finishes it.
    EXPECT_EQ(10, LineRead(0, 0));
    EXPECT_EQ("thirdtyped", Line());
    EXPECT_EQ(0, ScriptIsRunning());
    EXPECT_EQ("first line\nsecond\nthirdtyped\n", console.Text());
}

TEST_F(LineInputTest, ABreakStopsTheScript) {
    RunScript("from the script\n");
    Type("typed\r");
    // The break is requested before the read, so no character of the script's line reaches the
    // result; the whole line comes from the keyboard.
    InputStateGet().breakRequested = 1;
    LineRead(0, 0);
    EXPECT_EQ("typed", Line());
    EXPECT_EQ(0, ScriptIsRunning());
}

TEST_F(LineInputTest, TheScriptKeywordCheckClearsTheSourceOfEachLine) {
    InputStateGet().scriptKeywordCheck = 1;
    // Both source bits are set by hand and no script is running, so a value of 0 after the read
    // shows that the read itself cleared them.
    InputStateGet().inputSource = kSourceScript | kSourceMacro;
    Type("x\r");
    LineRead(0, 0);
    EXPECT_EQ(0u, InputStateGet().inputSource);
}

// ---- Reading lines for the input routines --------------------------------------------------------------

TEST_F(LineInputTest, LineStatusAndPendingText) {
    struct Case {
        const char* keys;
        int status;
        int pending;
        int empty;
    };
    // The status is 0 for text, -1 for an empty line and -4 for a cancel, and only text leaves
    // input pending. A cancelled line does not count as empty, because it holds the cancel
    // character.
    const Case cases[] = {{"x\r", 0, 1, 0}, {"\r", -1, 0, 1}, {"\x03", -4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Type(c.keys);
        InputStateGet().promptShown = 1;
        EXPECT_EQ(c.status, InputReadLineStatus(0));
        EXPECT_EQ(0, InputStateGet().promptShown);
        EXPECT_EQ(c.pending, InputStateGet().inputPending);
        // Pending is forced on so that the side effect of InputLineIsEmpty shows: it clears the
        // flag when the line is empty and leaves it alone otherwise.
        InputStateGet().inputPending = 1;
        EXPECT_EQ(c.empty, InputLineIsEmpty());
        EXPECT_EQ(c.empty ? 0 : 1, InputStateGet().inputPending);
    }
}

TEST_F(LineInputTest, TheDialogModeReadsThroughCommandEntryWithTheFlagsOfTheKind) {
    // Static because the service below is a lambda without captures, which can reach only
    // variables of static storage. Such a variable outlives the test body, hence the clear()
    // before use.
    static std::vector<int> flags;
    flags.clear();
    InputSessionServices session{};
    session.commandEntry = [](int requestFlags) {
        flags.push_back(requestFlags);
        SetLine("entry");
    };
    InputSessionServicesSet(session);
    InputStateGet().dialogInputMode = 1;
    for (int kind = 0; kind < 4; ++kind) InputReadLine(kind);
    // One request for each of the kinds 0 to 3. Kind 1 passes no flag, and the flags of kind 3 are
    // those of kind 0 with 0x8000000 added.
    EXPECT_EQ((std::vector<int>{0x2000000, 0, 0x4000000, 0xA000000}), flags);
    EXPECT_EQ("entry", Line());

    // The interpreter's commands come the same way, also through ReadInputLine.
    InputStateGet().dialogInputMode = 0;
    InputStateGet().interpreterCommandMode = 1;
    // The result is the length of "entry", the line left by the command entry. The flags are the
    // same as for kind 0 above.
    EXPECT_EQ(5, ReadInputLine());
    EXPECT_EQ(0x2000000, flags.back());
}

TEST_F(LineInputTest, ScannedReadsTakeOneValueAndNothingAfterIt) {
    struct Case {
        const char* keys;
        bool integer;
        bool ok;
        double value;
    };
    // Characters attached to the number spoil the read, as in "12x" and "1.5.", but a blank does
    // not: "2 3" gives 2. An empty line and a cancel both fail instead of yielding 0.
    const Case cases[] = {
        {"12\r", true, true, 12},    {"-3\r", true, true, -3},  {"12x\r", true, false, 0},
        {"x\r", true, false, 0},     {"\r", true, false, 0},    {"\x03", true, false, 0},
        {"1.5\r", false, true, 1.5}, {"2 3\r", false, true, 2}, {"1.5.\r", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        InputStateReset();
        Type(c.keys);
        if (c.integer) {
            int value = 0;
            EXPECT_EQ(c.ok, ReadInputFormatted(&value));
            // The value is compared only after a successful read; nothing is expected of it after
            // a failed one.
            if (c.ok) {
                EXPECT_EQ(static_cast<int>(c.value), value);
            }
        } else {
            double value = 0;
            EXPECT_EQ(c.ok, ReadInputFormattedReal(&value));
            if (c.ok) {
                EXPECT_EQ(c.value, value);
            }
        }
    }
    double distance = 0;
    Type("2.25\r");
    EXPECT_EQ(1, ReadInputUnitReal(&distance));
    EXPECT_EQ(2.25, distance);
    Type("far\r");
    EXPECT_EQ(0, ReadInputUnitReal(&distance));

    // Distances in units go through the commands' parser once it is installed.
    InputCommandServices commands{};
    commands.parseDistanceText = [](const char* text, double* out) {
        *out = std::string(text) == "1'" ? 12.0 : 0.0;
        return *out != 0.0 ? 1 : 0;
    };
    InputCommandServicesSet(commands);
    Type("1'\r");
    EXPECT_EQ(1, ReadInputUnitReal(&distance));
    EXPECT_EQ(12.0, distance);
}

// ---- Prompts -------------------------------------------------------------------------------------------

TEST_F(LineInputTest, PromptsAreShownMarkedOrHandedToTheirWriter) {
    ConsoleCapture console;
    PromptShow("First: ", 0);
    EXPECT_EQ(1, InputStateGet().promptShown);
    // PromptShownSwap stores the new mark and returns the old one: the first call gives the 1 set
    // by PromptShow, the second the 0 just stored.
    EXPECT_EQ(1, PromptShownSwap(0));
    EXPECT_EQ(0, PromptShownSwap(1));

    static std::string written;
    written.clear();
    InputStateGet().alternatePrompt = [](const char* text) { written += text; };
    PromptShow("Second: ", 0);
    EXPECT_EQ("Second: ", written);
    // While a script runs the prompt goes to the console.
    RunScript("x\n");
    PromptShow("Third: ", 0);
    EXPECT_EQ("Second: ", written);
    EXPECT_EQ("First: Third: ", console.Text());
    EXPECT_EQ(0, Beeps());
}

// A beeping prompt takes the input away from the script. On the plain console it is stopped; in
// dialog mode with an alternate output it is suspended and can be resumed. ScriptIsRunning is 0 in
// both cases, so the resume call is what shows the suspension.
TEST_F(LineInputTest, ABeepingPromptStopsOrSuspendsTheScript) {
    ConsoleCapture console;
    RunScript("x\n");
    PromptShow("Again: ", 1);
    EXPECT_EQ(1, Beeps());
    EXPECT_EQ(0, ScriptIsRunning());

    RunScript("x\n");
    AlternateOutputModeSet(kOutputModeDialog);
    static std::string dialog;
    dialog.clear();
    AlternateOutputSet([](const char* text, int) { dialog += text; });
    PromptShow("Dialog: ", 1);
    AlternateOutputModeSet(0);
    AlternateOutputSet(nullptr);
    EXPECT_EQ(2, Beeps());
    EXPECT_EQ(0, ScriptIsRunning());
    ScriptFileControl(kScriptResume);
    EXPECT_EQ(1, ScriptIsRunning()) << "only suspended";
    EXPECT_EQ("Dialog: ", dialog);

    // A quiet prompt of a script is not marked shown.
    InputStateGet().promptShown = 0;
    // This step relies on the script resumed above still running. The argument -1 asks for the
    // quiet form, where 0 is plain and 1 beeps.
    PromptShow("Quiet: ", -1);
    EXPECT_EQ(0, InputStateGet().promptShown);
}

// ---- Questions -----------------------------------------------------------------------------------------

TEST_F(LineInputTest, YesNoAnswersAndDefaults) {
    struct Case {
        const char* keys;
        int defaultAnswer;
        int answer;
        const char* console;
    };
    // A default of 1 or 0 shows as <Y> or <N> and is the answer to an empty line; -1 shows no
    // default, so an empty line repeats the question. Other words get a message and the question
    // again. A leading underscore is accepted. A cancel and the end of the input both answer 0,
    // even when the default is Yes.
    const Case cases[] = {
        {"y\r", 0, 1, "Replace it? <N> y\n"},
        {"NO\r", 1, 0, "Replace it? <Y> NO\n"},
        {"\r", 1, 1, "Replace it? <Y> \n"},
        {"\r", 0, 0, "Replace it? <N> \n"},
        {"\r\ryes\r", -1, 1, "Replace it? \nReplace it? \nReplace it? yes\n"},
        {"maybe\rn\r", -1, 0, "Replace it? maybe\nPlease answer Yes or No.\nReplace it? n\n"},
        {"_Yes\r", 0, 1, "Replace it? <N> _Yes\n"},
        {"\x03", 1, 0, "Replace it? <Y> \n"},
        {"", 1, 0, "Replace it? <Y> \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        InputStateReset();
        ConsoleCapture console;
        Type(c.keys);
        // The trailing blanks and question marks of the text are dropped and a single "? " is put
        // in their place, as the expected console texts show.
        EXPECT_EQ(c.answer, AskYesNo("Replace it ?? ", c.defaultAnswer));
        EXPECT_EQ(c.console, console.Text());
        EXPECT_EQ(0u, KeysLeft());
    }
}

TEST_F(LineInputTest, YesNoFlagsAndConfirmation) {
    ConsoleCapture console;
    Type("y\rn\r\r");
    // The third argument is the bit asked about, and its present state is the default. With 0x5
    // bit 0x2 is clear, so <N> is shown and y gives 0x7; n clears it again to 0x5; an empty line
    // keeps 0x7.
    EXPECT_EQ(0x7, AskYesNoFlag("Keep", 0x5, 0x2));
    EXPECT_EQ(0x5, AskYesNoFlag("Keep", 0x7, 0x2));
    EXPECT_EQ(0x7, AskYesNoFlag("Keep", 0x7, 0x2));
    EXPECT_EQ("Keep? <N> y\nKeep? <Y> n\nKeep? <Y> \n", console.Text());

    ConsoleCapture warning;
    Type("\r");
    EXPECT_EQ(1, ConfirmAfterWarning());
    EXPECT_EQ("This cannot be undone.\nDo you want to go on? <Y> \n", warning.Text());
    EXPECT_EQ(1, Beeps());
}

TEST_F(LineInputTest, YesNoFromAScript) {
    ConsoleCapture console;
    // The pair \r\n after the first answer must count as one line end. If the line feed ended a
    // line of its own, the second question would get an empty answer and return its default 0
    // instead of 1.
    RunScript("n\r\ny\nmaybe\n");
    EXPECT_EQ(0, AskYesNo("First", 1));
    EXPECT_EQ(1, AskYesNo("Second", 0));
    // A wrong answer suspends the script: the keyboard answers.
    Type("y\r");
    EXPECT_EQ(1, AskYesNo("Third", 0));
    EXPECT_EQ(0u, KeysLeft());
    EXPECT_EQ("First? <Y> n\nSecond? <N> y\nThird? <N> maybe\nPlease answer Yes or No.\nThird? <N> y\n",
              console.Text());
}

TEST_F(LineInputTest, FileNamesFromTheCommandLine) {
    struct Case {
        const char* keys;
        const char* defaultName;
        int setting;
        int result;
        const char* name;
        const char* console;
    };
    // An empty line returns -1 and leaves the output empty: the default name is not copied, so the
    // caller has to apply it. With the dialog setting at 1 a default of "." is not shown and an
    // empty line asks again; with 0 it is treated like other defaults.
    const Case cases[] = {
        {"mine.dfd\r", "drawing1.dfd", 0, 0, "mine.dfd", "File <drawing1.dfd>: mine.dfd\n"},
        {"\r", "drawing1.dfd", 0, -1, "", "File <drawing1.dfd>: \n"},
        {"\x03", "drawing1.dfd", 0, -4, "", "File <drawing1.dfd>: \n"},
        {"\rx\r", ".", 1, 0, "x", "File: \nFile: x\n"},
        {"\r", ".", 0, -1, "", "File <.>: \n"},
        // "~" asks for the dialog; a host without one says so and the name is typed.
        {"~\ra\r", "", 0, 0, "a", "File: ~\nThe file dialog cannot be used here: type the name.\nFile: a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        InputStateReset();
        InputStateGet().fileDialogSetting = c.setting;
        ConsoleCapture console;
        Type(c.keys);
        char out[64] = "";
        int flags = 0;
        EXPECT_EQ(c.result, InputFileName("Open", c.defaultName, out, sizeof out, &flags, "File"));
        EXPECT_STREQ(c.name, out);
        EXPECT_EQ(c.console, console.Text());
        // A typed name is taken: the command loop finds no input left over to call invalid.
        EXPECT_EQ(0, InputStateGet().inputPending);
    }
}

TEST_F(LineInputTest, ATildeSwitchesToTheFileDialog) {
    static std::vector<int> passes;
    passes.clear();
    InputSessionServices session{};
    // The prompt service is called before the command line is read. Its first answer declines, so
    // the name is asked for at the keyboard; "~" then adds the dialog bit 0x40 and the service is
    // called again, this time with 0x41. The changed flags also remain with the caller.
    session.fileNamePrompt = [](const char*, const char*, const char*, char* out, int size, int* flags) {
        passes.push_back(*flags);
        if (!(*flags & kFileFlagDialog)) return kFileNameDialogNone;
        std::snprintf(out, static_cast<std::size_t>(size), "%s", "picked.dfd");
        return 0;
    };
    InputSessionServicesSet(session);
    ConsoleCapture console;
    Type("~\r");
    char out[32] = "";
    int flags = 0x1;
    EXPECT_EQ(0, InputFileName("Open", "drawing1.dfd", out, sizeof out, &flags, "File"));
    EXPECT_STREQ("picked.dfd", out);
    EXPECT_EQ((std::vector<int>{0x1, 0x41}), passes);
    EXPECT_EQ(0x41, flags);
}

// The flag in the call wins even during a script. The setting counts only while the input comes
// from neither the editor source nor a script.
TEST_F(LineInputTest, TheFileDialogIsUsedWhenAskedOrSetOutsideScripts) {
    EXPECT_TRUE(UseFileDialog(kFileFlagDialog));
    EXPECT_FALSE(UseFileDialog(0));
    InputStateGet().fileDialogSetting = 1;
    EXPECT_TRUE(UseFileDialog(0));
    InputStateGet().inputSource = kSourceEditor;
    EXPECT_FALSE(UseFileDialog(0));
    // The source is cleared first, so that the running script alone accounts for the next refusal.
    InputStateGet().inputSource = 0;
    RunScript("x\n");
    EXPECT_FALSE(UseFileDialog(0));
    EXPECT_TRUE(UseFileDialog(kFileFlagDialog));
}

TEST_F(LineInputTest, TheMessageFileGivesTheBuiltInTexts) {
    // The same dialogue with the texts of the message file and with the built-in ones.
    auto dialogue = [this] {
        ConsoleCapture console;
        // The keys in order: "maybe" is refused, "n" answers the first question, and the empty
        // line accepts the confirmation. The line "a" fits both ALign and ANgle, so the candidates
        // are listed; "a" is typed once more, and "an" finally picks the second keyword.
        Type("maybe\rn\r\ra\ran\r");
        EXPECT_EQ(0, AskYesNo("Replace it", 1));
        EXPECT_EQ(1, ConfirmAfterWarning());
        SetLine("a");
        EXPECT_EQ(2, InputMatchKeyword("ALign ANgle", kMatchListCandidates));
        InputPrintMessage(nullptr, 0);
        SetLine("bad");
        InputStateGet().scriptKeywordCheck = 1;
        InputStateGet().inputSource = kSourceScript;
        InputMatchKeyword("Yes No_Yes No", 0);
        ModelSpaceSwitch();
        return console.Text();
    };
    const std::string builtIn = dialogue();
    // The first run leaves scriptKeywordCheck and inputSource set. Without this reset the second
    // run would start from another state and the texts could differ for that reason.
    InputStateReset();
    ASSERT_NE(-1, MsgTableOpen(MsgTableDefaultPath(), nullptr));
    const std::string fromFile = dialogue();
    MsgTableClose(0);
    CharClassResetDefault();
    // Guards the comparison below: two empty outputs would be equal as well.
    EXPECT_NE(std::string::npos, builtIn.find("Please answer Yes or No."));
    EXPECT_EQ(builtIn, fromFile);
}

// ---- Small services ------------------------------------------------------------------------------------

TEST_F(LineInputTest, TheElevationStackRestoresInOrder) {
    SpaceSettings()->elevation = 1.0;
    for (int i = 0; i < kElevationStackSize; ++i) ElevationPush(10.0 + i);
    // The last push sets 10 + 15, so the expected 25 also fixes the stack size at 16.
    EXPECT_EQ(25.0, SpaceSettings()->elevation);
    for (int i = kElevationStackSize - 1; i >= 0; --i) {
        ElevationPop();
        // Each pop brings back the elevation in force before the matching push: for i = 15 that is
        // 24, and for i = 0 the starting value 1.
        EXPECT_EQ(i == 0 ? 1.0 : 10.0 + i - 1, SpaceSettings()->elevation);
    }
    ElevationPop();
    EXPECT_EQ(1.0, SpaceSettings()->elevation) << "nothing to restore";
}

TEST_F(LineInputTest, APushBeyondTheStackIsFatal) {
    // The loop runs one step further than the stack has room. EXPECT_EXIT runs the statement in a
    // child process, so the overfull stack and the exit do not touch this one.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= kElevationStackSize; ++i) ElevationPush(i);
        },
        ::testing::ExitedWithCode(1), "elevation");
}

TEST_F(LineInputTest, TheHighlightedScreenMenuLineIsRestored) {
    EXPECT_EQ(1023, ScreenMaxX());
    EXPECT_EQ(767, ScreenMaxY());
    // The aspect is taken from the sizes 1024 and 768, not from the largest coordinates 1023 and
    // 767.
    EXPECT_DOUBLE_EQ(1024.0 / 768.0, ScreenAspect());
    RecordingDriver driver;
    // Creating the recording driver is enough to make it the current one: the screen is now 640
    // wide.
    EXPECT_EQ(639, ScreenMaxX());
    static int lines;
    InputDisplayServices display{};
    display.screenMenuLines = [] { return lines; };
    display.screenMenuLineText = [](int line) { return line == 3 ? "LINE 3" : "?"; };
    InputDisplayServicesSet(display);
    struct Case {
        int lines;
        int pending;
        bool restored;
    };
    for (const Case c : {Case{10, 3, true}, Case{10, 10, false}, Case{0, 3, false}, Case{10, -1, false}}) {
        lines = c.lines;
        InputStateGet().screenMenuPending = c.pending;
        const std::size_t before = driver.Calls().size();
        ScreenMenuPendingReset();
        EXPECT_EQ(-1, InputStateGet().screenMenuPending);
        EXPECT_EQ(c.restored ? 2u : 0u, driver.Calls().size() - before) << c.lines << " " << c.pending;
    }
    EXPECT_EQ((std::vector<std::string>{"menuSelect 3 10", "menuTextPlain LINE 3"}), driver.Calls());
}

TEST_F(LineInputTest, TheActiveSpaceAndTheSwitches) {
    static int paper, tile;
    InputDisplayServices display{};
    display.viewportListIsPaper = [] { return paper; };
    display.modelTileWord = [] { return tile; };
    InputDisplayServicesSet(display);
    struct Case {
        int paper, tile, active;
    };
    // Paper space is active only when the viewport list is paper and the tile word is 0.
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
        paper = c.paper;
        tile = c.tile;
        EXPECT_EQ(c.active, PaperSpaceActiveAnswer());
    }
    InputDisplayServicesSet({});
    EXPECT_EQ(0, PaperSpaceActiveAnswer()) << "model space until the display says otherwise";

    static std::string calls;
    calls.clear();
    ViewportSettingsInstall();
    InputCommandServices commands{};
    // The wrappers note their names and then call the real switches, so the string shows the order
    // of the calls while the switches still do their work.
    commands.paperLayoutSwitch = [] {
        calls += "paper ";
        return PaperLayoutSwitch();
    };
    commands.modelSpaceSwitch = [] {
        calls += "model ";
        return ModelSpaceSwitch();
    };
    commands.undoRecordViewportList = [](int flag) { calls += "undo" + std::to_string(flag) + " "; };
    InputCommandServicesSet(commands);
    ConsoleCapture console;
    EXPECT_EQ(0, SpaceSwitchToPaper());
    EXPECT_EQ(0, SpaceSwitchToModel());
    // The viewport list is recorded for undo before each switch; recorded afterwards, it would
    // already hold the changed state.
    EXPECT_EQ("undo0 paper undo0 model ", calls);
    EXPECT_EQ("The paper layout is not active.\n", console.Text());
}

}  // namespace
}  // namespace drafter
