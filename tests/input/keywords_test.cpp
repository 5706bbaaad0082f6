// Keyword matching: abbreviations, prefixes, explicit abbreviations, the language-neutral part, hidden
// keywords, the clarifying question of an ambiguous answer and the script keyword check; input messages.
#include <gtest/gtest.h>

#include <string>

#include "input/keywords.h"
#include "tests/input/input_world.h"

namespace drafter {
namespace {

using KeywordTest = InputWorld;

// Every row goes through the same line buffer in mode 0, which settles an ambiguous answer as 0
// instead of asking, so no keys need to be typed here.
TEST_F(KeywordTest, AnswersMatchTheirKeywordsNumber) {
    struct Case {
        const char* list;
        const char* answer;
        // Position of the matched word counted from 1, with 0 for no match. Both sides of an
        // underscore count from 1, so _No in "Ja Nein_Yes No" is 2, the number of Nein.
        int number;
    };
    // Matching ignores case but not length: YESS runs past Yes and gives 0. In "eXit eXtend" the
    // answer e fits both full words and gives 0, ext leaves only the second, and xt reaches the
    // same word from its first capital on.
    const Case cases[] = {
        {"Yes No", "y", 1},
        {"Yes No", "N", 2},
        {"Yes No", "yes", 1},
        {"Yes No", "YESS", 0},
        {"Yes No", "maybe", 0},
        // Capitals mark the shortest abbreviation.
        {"LTscale LWeight", "LT", 1},
        {"LTscale LWeight", "lts", 1},
        {"LTscale LWeight", "ltscale", 1},
        {"LTscale LWeight", "L", 0},
        {"LTscale LWeight", "lw", 2},
        {"LTscale LWeight", "LTX", 0},
        // Digits count like capitals.
        {"2Point 3Point", "2p", 1},
        {"2Point 3Point", "3POINT", 2},
        {"2Point 3Point", "2", 0},
        // A prefix: the keyword proper or the full word when exactly one word agrees with it.
        {"eXit Open", "x", 1},
        {"eXit Open", "exit", 1},
        {"eXit Open", "e", 1},
        {"eXit eXtend", "e", 0},
        {"eXit eXtend", "exi", 1},
        {"eXit eXtend", "ext", 2},
        {"eXit eXtend", "xt", 2},
        // An explicit abbreviation.
        {"Width,W Height,H", "w", 1},
        {"Width,W Height,H", "height", 2},
        {"Exit,X Open", "x", 1},
        {"Exit,X Open", "exit", 1},
        {"Exit,X Open", "xit", 1},
        {"Exit,Xi Open", "x", 0},
        // The language-neutral part after the underscore.
        {"Ja Nein_Yes No", "j", 1},
        {"Ja Nein_Yes No", "_y", 1},
        {"Ja Nein_Yes No", "_No", 2},
        {"Ja Nein_Yes No", "y", 0},
        {"Ja Nein_Yes No", "_j", 0},
        {"Yes No", "_n", 2},
        // Hidden keywords keep their number but never match.
        {"--Secret Open", "s", 0},
        {"--Secret Open", "secret", 0},
        {"--Secret Open", "o", 2},
        // Blanks around and between keywords.
        {"  Yes   No  ", "n", 2},
        {"", "y", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " <- " + c.answer);
        SetLine(c.answer);
        // Set again for each row, because a match clears it and the next row without a match
        // expects to find it still 1.
        InputStateGet().inputPending = 1;
        EXPECT_EQ(c.number, InputMatchKeyword(c.list, 0));
        EXPECT_EQ(c.number == 0 ? 1 : 0, InputStateGet().inputPending) << "a match takes the pending text";
    }
}

// The list word has 41 characters. An answer of 29, the A and 28 Bs, still agrees with the part
// that is kept; one more B goes past it and gives 0, although the full word would have agreed.
TEST_F(KeywordTest, AKeywordProperKeepsTwentyNineCharacters) {
    const std::string word = "A" + std::string(40, 'b');
    SetLine(("A" + std::string(28, 'B')).c_str());
    EXPECT_EQ(1, InputMatchKeyword(word.c_str(), 0));
    SetLine(("A" + std::string(29, 'B')).c_str());
    EXPECT_EQ(0, InputMatchKeyword(word.c_str(), 0));
}

// SetLine stores a carriage return as the terminator, so the cancel has to be set after it. The
// second SetLine puts the return back, which leaves the null list as the only reason for the
// second 0.
TEST_F(KeywordTest, NothingMatchesACancelOrAMissingList) {
    SetLine("\x03");
    InputStateGet().terminator = kCancelChar;
    EXPECT_EQ(0, InputMatchKeyword("Yes No", 1));
    SetLine("y");
    EXPECT_EQ(0, InputMatchKeyword(nullptr, 1));
}

// ---- The clarifying question ---------------------------------------------------------------------------

TEST_F(KeywordTest, AnAmbiguousAnswerIsClarified) {
    struct Case {
        int mode;
        const char* keys;
        int number;
        const char* shown;  // part of the console, or null when nothing is asked
    };
    // The answer a fits ALign and ANgle but not Close, so only those two are offered. An empty
    // reply brings the hint and an ambiguous one the question again, while a cancel or a word
    // outside the list ends with 0.
    const Case cases[] = {
        {0, "", 0, nullptr},
        {1, "an\r", 2, "Which one is meant: ALign, ANgle? "},
        {2, "al\r", 1, "Which one is meant: ALign, ANgle? "},
        {1, "\rangle\r", 2, "Please type one of the words.\n"},
        {1, "\x03", 0, "Which one is meant: "},
        {1, "x\r", 0, "Which one is meant: "},
        {1, "a\ral\r", 1, "ALign, ANgle? a\nWhich one is meant: ALign, ANgle? al\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ConsoleCapture console;
        Type(c.keys);
        SetLine("a");
        EXPECT_EQ(c.number, InputMatchKeyword("ALign ANgle Close", c.mode));
        if (c.shown) {
            EXPECT_NE(std::string::npos, console.Text().find(c.shown)) << console.Text();
        } else {
            EXPECT_EQ("", console.Text());
        }
        // Nothing may be left over: a question that stopped too early would leave part of the
        // row's keys unread.
        EXPECT_EQ(0u, KeysLeft());
    }
}

TEST_F(KeywordTest, TheClarifyingListStaysShort) {
    ConsoleCapture console;
    // The cancel answers the question, so the result is 0 and only the printed text matters. All
    // nine words begin with A and would have to be listed.
    Type("\x03");
    SetLine("a");
    EXPECT_EQ(
        0, InputMatchKeyword("ALpha ARgument AUtomatic AVerage AXis AZimuth ABsolute ACcept ADjustment", 1));
    EXPECT_NE(std::string::npos, console.Text().find("Which one is meant: (too many words to list)? "))
        << console.Text();

    // The marked keyword gets its note.
    ConsoleCapture marked;
    Type("\x03");
    // One u begins both words and is shorter than UN and UP, so the question is asked. The list
    // shows Undo without its explicit abbreviation.
    SetLine("u");
    EXPECT_EQ(0, InputMatchKeyword("Undo,UN UPdate", 1));
    EXPECT_NE(std::string::npos, marked.Text().find("Undo (the last step), UPdate")) << marked.Text();
}

// ---- The script keyword check --------------------------------------------------------------------------

TEST_F(KeywordTest, ScriptsAnswerInTheNeutralWordsWhenChecked) {
    struct Case {
        const char* answer;
        int mode;
        int number;
    };
    // Yes is refused as a local word although it would match, _Yes passes, and the mode flag
    // switches the check off for one call. The last three answers match nothing.
    const Case cases[] = {
        {"Yes", 0, 0},     {"_Yes", 0, 1},    {"Yes", kMatchNoScriptCheck, 1},
        {"BYLAYER", 0, 0}, {"ByBlock", 0, 0}, {"12", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ConsoleCapture console;
        InputStateGet().scriptKeywordCheck = 1;
        InputStateGet().inputSource = kSourceScript;
        SetLine(c.answer);
        EXPECT_EQ(c.number, InputMatchKeyword("Yes No_Yes No", c.mode));
        const bool reported =
            console.Text().find("The answer was \"" + std::string(c.answer)) != std::string::npos;
        // Only the refused Yes is reported; layer words and numbers give 0 without a message.
        EXPECT_EQ(c.number == 0 && std::string(c.answer) == "Yes", reported) << console.Text();
    }
    // Without the check, or outside a script, the local words are fine.
    InputStateGet().scriptKeywordCheck = 0;
    // The source is still the script from the loop, so this call tests the check being off. The
    // later call reuses the same line and tests the other condition, a source outside a script.
    SetLine("Yes");
    EXPECT_EQ(1, InputMatchKeyword("Yes No_Yes No", 0));
    InputStateGet().scriptKeywordCheck = 1;
    InputStateGet().inputSource = 0;
    EXPECT_EQ(1, InputMatchKeyword("Yes No_Yes No", 0));
}

// ---- Input messages ------------------------------------------------------------------------------------

TEST_F(KeywordTest, InvalidInputIsReportedOnceAndBeeps) {
    ConsoleCapture console;
    // The report depends on pending input: the first call prints, and the second, with nothing
    // pending, adds no text.
    InputStateGet().inputPending = 1;
    InputReportInvalid();
    InputStateGet().inputPending = 0;
    InputReportInvalid();
    EXPECT_EQ("Invalid input.\n", console.Text());

    ConsoleCapture message;
    PromptShow("Point: ", 0);
    // A null text stands for the standard message, and the prompt appears again after it; the
    // empty text prints no message.
    InputPrintMessage(nullptr, 1);
    InputPrintMessage("", 0);
    InputPrintMessage("Too far.\n", 0);
    EXPECT_EQ("Point: Invalid input.\nPoint: Too far.\n", message.Text());
    EXPECT_EQ(3, Beeps());

    // Nothing after a cancel or in continuation mode.
    ConsoleCapture quiet;
    SetLine("\x03");
    InputStateGet().terminator = kCancelChar;
    InputPrintMessage(nullptr, 1);
    // This also resets the terminator, so continuation mode alone must silence the next call.
    SetLine("x");
    InputStateGet().continuationMode = 1;
    InputPrintMessage(nullptr, 1);
    EXPECT_EQ("", quiet.Text());
    // The counter runs through the whole test, so an unchanged 3 shows that the two silenced calls
    // did not beep either.
    EXPECT_EQ(3, Beeps());
}

// The script is suspended, not ended: a resume sets it running again without a new start.
TEST_F(KeywordTest, AMessageSuspendsTheScript) {
    RunScript("rest of the script\n");
    SetLine("bad");
    InputPrintMessage("Bad.\n", 0);
    EXPECT_EQ(0, ScriptIsRunning());
    ScriptFileControl(kScriptResume);
    EXPECT_EQ(1, ScriptIsRunning());
}

TEST_F(KeywordTest, TheInputSourceTests) {
    InputState& s = InputStateGet();
    struct Case {
        unsigned source;
        int scriptMode;
        int breakRequested;
        int interactive;
    };
    // A script or macro source, or script mode alone, makes the input non-interactive. The typed
    // flag reverses that for a macro, and a requested break does so for a script.
    const Case cases[] = {
        {0, 0, 0, 1},
        {kSourceScript, 0, 0, 0},
        {kSourceMacro, 0, 0, 0},
        {kSourceMacro | kSourceMacroTyped, 0, 0, 1},
        {0, 1, 0, 0},
        {kSourceScript, 0, 1, 1},
    };
    for (const Case& c : cases) {
        s.inputSource = c.source;
        s.scriptMode = c.scriptMode;
        s.breakRequested = c.breakRequested;
        EXPECT_EQ(c.interactive, InputIsInteractive()) << c.source << " " << c.scriptMode;
    }
    // Clears the break request and script source left by the last row.
    s = InputState{};
    EXPECT_EQ(1, InputSourceIsEditor());
    s.inputSource = kSourceEditor;
    EXPECT_EQ(0, InputSourceIsEditor());
    // No interpreter answers: the input is the editor's again.
    s.inputSource = 0;
    s.interpreterCommandMode = 1;
    EXPECT_EQ(1, InputSourceIsEditor());
    // The query itself clears the mode, so calling it changes the state and is more than a read.
    EXPECT_EQ(0, s.interpreterCommandMode);
}

}  // namespace
}  // namespace drafter
