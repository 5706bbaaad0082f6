// Command-line reading, prompts and questions.
#include "input/line_input.h"

#include <cstring>

#include "foundation/char_class.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/scanner.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/point_input.h"
#include "input/pointer_request.h"

namespace drafter {

namespace {

// One object serves every function here, and InputStateGet hands out a reference to it, so a
// caller's write to a field takes effect on the very next read or prompt.
InputState g_state;
// The last character read was a carriage return: a line feed right after it ends no second line.
bool g_afterCarriageReturn = false;
// The last line ended on a pick of the view.
bool g_linePicked = false;

// Items of group 292.
constexpr int kMsgNo = 1;
constexpr int kMsgYes = 2;
constexpr int kMsgYesNoList = 3;
constexpr int kMsgYesNoAgain = 4;
constexpr int kMsgWarning = 6;
constexpr int kMsgConfirm = 7;
constexpr int kMsgPlaceholder = 9;
constexpr int kMsgAskDefault = 10;
constexpr int kMsgAsk = 11;
constexpr int kMsgFileDefault = 12;
constexpr int kMsgFile = 13;
// The default's word by the default (0 no, 1 yes).
constexpr int kDefaultWordItems[2] = {kMsgNo, kMsgYes};

// The module's scan formats.
constexpr const char* kIntegerFormat = "%d";
constexpr const char* kRealFormat = "%F";

// Script characters are echoed even with echoKeys off: that switch concerns typed keys, which a
// terminal may already have shown.
void Echo(bool fromScript, int c) {
    if (fromScript || g_state.echoKeys) ConsolePutChar(c);
}

// Each byte takes backspace, blank, backspace: step left, overwrite, step left again. The count is
// in bytes, so a double-byte character erases two columns.
void EchoErase(bool fromScript, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Echo(fromScript, '\b');
        Echo(fromScript, ' ');
        Echo(fromScript, '\b');
    }
}

void EchoLineEnd(bool fromScript) {
    Echo(fromScript, '\r');
    Echo(fromScript, '\n');
}

// The start of the last character of the line's first length bytes (double-byte characters whole).
std::size_t LastCharStart(const char* line, std::size_t length) {
    // The scan runs from the front because a trail byte can have the value of an ordinary
    // character or a lead byte, so looking back from the end cannot tell them apart. For lead,
    // trail, 'a' the starts are 0 and 2, and the answer is 2. An empty line gives 0.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < length) {
        start = i;
        i += (CharIsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < length) ? 2 : 1;
    }
    return start;
}

// Ends a read with a cancel: the line holds the cancel character alone.
int LineCancel(bool fromScript) {
    g_state.line[0] = static_cast<char>(kCancelChar);
    g_state.line[1] = '\0';
    g_state.terminator = kCancelChar;
    EchoLineEnd(fromScript);
    // The same 1 can also mean a one-character line, so callers tell a cancel by the terminator,
    // through InputWasCancelled.
    return 1;
}

void MessageText(int item, const char* fallback, char* out, std::size_t size) {
    MsgTextCopyOr(kYesNoGroup, item, fallback, out, size);
}


// An expression for the interpreter ("(" or "!(" first) whose parentheses are still open: a space inside it
// belongs to the item (strings, with their escapes, do not count).
bool ExpressionOpen(const char* line, std::size_t length) {
    // With "(+ 1" the depth is 1 and a blank is kept; with "(+ 1 2)" it is back to 0 and the next
    // blank ends the line. Text that does not begin with a parenthesis is never open.
    std::size_t i = 0;
    if (i < length && line[i] == '!') ++i;
    if (i >= length || line[i] != '(') return false;
    int depth = 0;
    bool inString = false;
    for (; i < length; ++i) {
        const char c = line[i];
        if (inString) {
            // The escaped character is skipped, so a \" inside a string does not close it.
            if (c == '\\' && i + 1 < length) {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    // The string test matters on its own: in (a)"b the depth is already 0, yet the quote is still
    // open.
    return depth > 0 || inString;
}

}  // namespace

// ---- State -------------------------------------------------------------------------------------------

// Raised by a failed reply, cleared by a successful one; the session loop resets it before each command.
static std::int16_t g_commandErrorFlag = 0;

InputState& InputStateGet() {
    return g_state;
}

// Zero is the start value of all but two fields, which are set after the fill. The installed key
// handler, the pick flag and the command-error flag live outside the structure and keep their
// values.
void InputStateReset() {
    std::memset(&g_state, 0, sizeof g_state);
    g_state.echoKeys = 1;
    g_state.screenMenuPending = -1;
    g_afterCarriageReturn = false;
}

// ---- Reading lines -----------------------------------------------------------------------------------

namespace {
KeyHandlerHook g_keyHandler = nullptr;
}  // namespace

// The caller keeps the returned handler and sets it again when done, so that handlers can nest;
// null removes the current one.
KeyHandlerHook InputKeyHandlerSet(KeyHandlerHook handler) {
    const KeyHandlerHook old = g_keyHandler;
    g_keyHandler = handler;
    return old;
}

// Each pass takes one byte from the script or the keyboard, turns line feeds into carriage
// returns, offers the byte to the key handler, and only then edits, ends or extends the line. The
// order of the tests matters: a byte that ends the line is handled before the length limits, so a
// full line can still be finished.
int LineRead(int kind, int maxLength) {
    InputState& s = g_state;
    s.promptShown = 0;
    g_linePicked = false;
    if (s.scriptKeywordCheck) s.inputSource = 0;
    // Stopping the script before the first character lets this line come from the keyboard.
    if (s.breakRequested && InputScriptIsRunning()) InputScriptFileControl(kScriptStop);

    std::size_t length = 0;
    bool trailNext = false;  // the next byte is the trail byte of a double-byte character
    for (;;) {
        // Terminated on every pass, so the early returns and a key handler find a valid string.
        // The size test further down keeps length at 2047 or less, so this index stays inside the
        // buffer.
        s.line[length] = '\0';
        int c;
        // Asked again for each character, because a script can end in the middle of a line; what
        // it supplied stays and the keyboard continues it.
        const bool fromScript = InputScriptIsRunning() != 0;
        if (fromScript) {
            c = InputScriptReadChar();
            if (c < 0) continue;  // the script has ended (and stopped): the keyboard goes on
            s.inputSource |= kSourceScript;
        } else if (s.inputAtEnd) {
            return LineCancel(false);
        } else {
            c = kind == kLineKindSingle ? InputDisplayQueuePoll() : InputDisplayQueueSync();
            if (c == kInputKeyNone) return 0;
            if (c == kInputKeyPick) {
                // A pick answers the point: what was typed of the line goes.
                EchoErase(false, length);
                s.line[0] = '\0';
                s.terminator = '\r';
                // The terminator is a carriage return and the line is empty, just as after a bare
                // Enter; this flag alone tells the two apart.
                g_linePicked = true;
                EchoLineEnd(false);
                return 0;
            }
            if (c < 0) {
                // The end of the input cancels this line and every later one.
                s.inputAtEnd = 1;
                return LineCancel(false);
            }
        }
        // The special results (no key, pick, end of input) have to be tested before this, since
        // the mask reduces everything to one byte.
        c &= 0xFF;
        if (c == '\n') {
            // The flag outlives the call: for CR LF the first read ends at the CR, and the LF is
            // dropped at the start of the next one. A lone LF ends a line like a CR.
            const bool skip = g_afterCarriageReturn;
            g_afterCarriageReturn = false;
            if (skip) continue;
            c = '\r';
        } else {
            g_afterCarriageReturn = c == '\r';
        }

        // A command that takes single keys (the sketch) sees every key first: 3 means the key was an
        // action of its own (the line ends empty there), 0 lets it through (control keys are used up).
        if (g_keyHandler && !trailNext && c != kCancelChar) {
            // The cancel character is kept from the handler, so it ends the read whatever the
            // handler does. A trail byte is kept from it too, being half of a character and not a
            // key.
            if (g_keyHandler(c) == kKeyHandled) {
                s.line[0] = '\0';
                s.terminator = '\r';
                return kind == kLineKindSingle ? 1 : 0;
            }
            // While a handler is installed this also uses up the line-kill character; only
            // carriage return and backspace still reach the line editing.
            if (c < ' ' && c != '\r' && c != kBackspaceChar) continue;
        }
        if (trailNext) {
            trailNext = false;
            // No size test is needed here: room for both bytes was checked when the lead byte
            // came. The byte skips the editing tests below because its value may equal that of an
            // ordinary character.
            s.line[length++] = static_cast<char>(c);
            Echo(fromScript, c);
            if (kind == kLineKindSingle) {
                s.line[length] = '\0';
                return 0;
            }
            continue;
        }
        if (c == kBackspaceChar) {
            if (length > 0) {
                const std::size_t start = LastCharStart(s.line, length);
                EchoErase(fromScript, length - start);
                length = start;
            }
            continue;
        }
        if (c == kCancelChar) return LineCancel(fromScript);
        // A blank ends word and single reads, but not text and not an open expression: "LINE "
        // ends at the blank, "(+ 1 " goes on. A carriage return ends the line even with
        // parentheses open.
        if (c == '\r' || (c == ' ' && kind != kLineKindText && !ExpressionOpen(s.line, length))) {
            s.line[length] = '\0';
            EchoLineEnd(fromScript);
            s.terminator = c;
            return kind == kLineKindSingle ? 1 : static_cast<int>(length);
        }
        const bool lead = CharIsLeadByte(c) != 0;
        const std::size_t need = lead ? 2 : 1;
        // A double-byte character is taken whole or refused whole. With a limit of 3 and 2 bytes
        // stored, a single byte fits, but a lead byte would make 4 and is refused with a beep.
        if (maxLength > 0 && length + need > static_cast<std::size_t>(maxLength)) {
            InputBeep();
            if (lead) {
                // Its trail byte goes with it.
                if (fromScript)
                    InputScriptReadChar();
                else
                    InputDisplayQueueSync();
            }
            continue;
        }
        // The comparison leaves one byte for the terminator: at length 2046 a single byte is still
        // stored, at 2047 the line starts again and that byte is dropped.
        if (c == kLineKillChar || length + need >= kCommandLineSize) {
            // The line-kill character, or a character the buffer has no room for: start again.
            EchoErase(fromScript, length);
            length = 0;
            continue;
        }
        s.line[length++] = static_cast<char>(c);
        Echo(fromScript, c);
        if (lead) {
            // The next pass stores the second byte without further tests, so a single-character
            // read returns only when both bytes are in the line.
            trailNext = true;
            continue;
        }
        if (kind == kLineKindSingle) {
            s.line[length] = '\0';
            return 0;
        }
    }
}

// The answer is given once, since asking clears the flag. The next LineRead clears it too, so ask
// right after the read in question.
int InputLineEndedByPick() {
    const bool picked = g_linePicked;
    g_linePicked = false;
    return picked ? 1 : 0;
}

int ReadInputLine() {
    // InputReadLine calls back into this function only when this mode is off, so the two cannot
    // recurse endlessly. It returns no count, hence the strlen.
    if (g_state.interpreterCommandMode) {
        InputReadLine(kLineKindWord);
        return static_cast<int>(std::strlen(g_state.line));
    }
    return LineRead(kLineKindWord, 0);
}

bool ReadInputScanned(const char* format, void* out) {
    ReadInputLine();
    if (InputWasCancelled()) return false;
    char withEnd[64];
    // "%d" becomes "%d%n", where %n stores how many characters were consumed and is not counted as
    // a value. "12" leaves used at 2, on the terminator, and succeeds; "12x" stops at the x and
    // fails. Use the value in out only when the answer is true.
    FormatToBufferN(withEnd, sizeof withEnd, "%s%%n", format);
    int used = 0;
    return ScanText(g_state.line, withEnd, out, &used) == 1 && g_state.line[used] == '\0';
}

bool ReadInputFormatted(int* out) {
    return ReadInputScanned(kIntegerFormat, out);
}

bool ReadInputFormattedReal(double* out) {
    return ReadInputScanned(kRealFormat, out);
}

int ReadInputUnitReal(double* out) {
    ReadInputLine();
    // Tested before parsing, because a cancelled line holds the cancel character and not a
    // distance.
    if (InputWasCancelled()) return 0;
    return InputParseDistanceText(g_state.line, out);
}

void BeepAndStopScript() {
    InputBeep();
    if (InputScriptIsRunning()) InputScriptFileControl(kScriptStop);
}

void InputReadLine(int kind) {
    // Indexed by kind, with the mask keeping the index within the four entries; kind 1 (text) asks
    // for no flags.
    static constexpr int kEntryFlags[4] = {kEntryFlagsWord, 0, kEntryFlagsSingle, kEntryFlagsKind3};
    InputState& s = g_state;
    s.promptShown = 0;
    if (s.dialogInputMode || s.interpreterCommandMode) {
        InputCommandEntry(kEntryFlags[kind & 3]);
    } else {
        ReadInputLine();
    }
    // Text a reader has still to take.
    s.inputPending = !InputWasCancelled() && s.line[0] != '\0';
}

// An empty answer counts as a successful reply: it gives -1 but clears the command-error flag,
// which a cancel alone raises.
int InputReadLineStatus(int kind) {
    InputReadLine(kind);
    if (InputWasCancelled()) {
        g_commandErrorFlag = 1;
        return -4;
    }
    g_commandErrorFlag = 0;
    return g_state.line[0] == '\0' ? -1 : 0;
}

int PromptedLineRead(const char* prompt, int kind) {
    PromptShow(prompt, 0);
    InputState& state = g_state;
    if (state.dialogInputMode || state.interpreterCommandMode) {
        InputReadLine(kind);
    } else {
        state.promptShown = 0;
        // LineRead is called directly so that kind reaches it; InputReadLine without command entry
        // goes through ReadInputLine, which reads a word.
        LineRead(kind, 0);
    }
    // The caller takes the text itself, so it must not stay marked as pending.
    state.inputPending = 0;
    if (InputWasCancelled()) {
        g_commandErrorFlag = 1;
        return kInputCancel;
    }
    g_commandErrorFlag = 0;
    return 0;
}

std::int16_t& CommandErrorFlag() {
    return g_commandErrorFlag;
}

// This tells about the last read and holds until another read sets the terminator, so it can be
// asked repeatedly.
int InputWasCancelled() {
    return g_state.terminator == kCancelChar ? 1 : 0;
}

// A cancelled line answers 0 although it holds no text, so a cancel is not mistaken for an empty
// reply.
int InputLineIsEmpty() {
    if (g_state.line[0] != '\0' || InputWasCancelled()) return 0;
    g_state.inputPending = 0;
    return 1;
}

// ---- Prompts -----------------------------------------------------------------------------------------

void PromptOutput(const char* text) {
    if (!text) return;
    if (AlternateOutputMode() == kOutputModeDialog) {
        MessagePrint(text);
    } else {
        StreamWriteString(text, ConsoleStream());
    }
}

void PromptMarkShown() {
    g_state.promptShown = 1;
}

// Returns the old value so that a caller can change the flag for a while and put it back.
std::int16_t PromptShownSwap(std::int16_t value) {
    const std::int16_t old = g_state.promptShown;
    g_state.promptShown = value;
    return old;
}

void PromptShow(const char* text, int beep) {
    InputState& s = g_state;
    s.pagePause = 0;
    if (!text) text = "";
    // A writer called from here may show a prompt of its own. That inner call only prints: it
    // leaves the stored prompt alone and neither beeps nor pauses.
    if (s.promptRunning) {
        PromptOutput(text);
        return;
    }
    s.promptRunning = 1;
    // The addresses are compared, not the texts: showing the stored prompt again passes lastPrompt
    // itself, and strncpy must not copy a buffer onto itself. At most 255 characters are kept.
    if (text != s.lastPrompt) {
        std::strncpy(s.lastPrompt, text, sizeof s.lastPrompt - 1);
        s.lastPrompt[sizeof s.lastPrompt - 1] = '\0';
    }
    if (beep >= 1) {
        if (AlternateOutputMode() == kOutputModeDialog) {
            InputBeep();
            if (InputScriptIsRunning()) InputScriptFileControl(kScriptSuspend);
        } else {
            BeepAndStopScript();
        }
    }
    // Read after the beep, which may have stopped the script; the prompt can then go to the
    // alternate writer.
    const bool script = InputScriptIsRunning() != 0;
    if (s.alternatePrompt && !script) {
        s.alternatePrompt(text);
    } else {
        if (InputShouldEchoPrompts()) PromptOutput(text);
        if (!(beep < 0 && script)) {
            PromptMarkShown();
            InputScreenPauseIfNeeded();
        }
    }
    s.promptRunning = 0;
}

// ---- Questions ---------------------------------------------------------------------------------------

int AskYesNo(const char* question, int defaultAnswer) {
    // The question without its trailing blanks and question marks.
    char cut[256];
    // The prompt formats add their own question mark, so "Replace it? " is cut to "Replace it" and
    // shown as "Replace it? <N> " with the default no.
    std::strncpy(cut, question ? question : "", sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    std::size_t n = std::strlen(cut);
    while (n > 0 && (cut[n - 1] == ' ' || cut[n - 1] == '?')) cut[--n] = '\0';

    // Any value other than 0 and 1 means no default, which also keeps the index into
    // kDefaultWordItems in range.
    const bool hasDefault = defaultAnswer == 0 || defaultAnswer == 1;
    char format[64];
    char prompt[kCommandLineSize];
    if (hasDefault) {
        const char* fallback = defaultAnswer ? "Yes" : "No";
        char word[32];
        MessageText(kDefaultWordItems[defaultAnswer], fallback, word, sizeof word);
        MessageText(kMsgAskDefault, "%s? <%c> ", format, sizeof format);
        FormatToBufferN(prompt, sizeof prompt, format, cut, word[0]);
    } else {
        MessageText(kMsgAsk, "%s? ", format, sizeof format);
        FormatToBufferN(prompt, sizeof prompt, format, cut);
    }
    char list[128];
    // The order counts, not the words: the first keyword is taken as no and the second as yes, so
    // a translated list must keep No before Yes.
    MessageText(kMsgYesNoList, "No Yes_No Yes", list, sizeof list);
    for (;;) {
        PromptOutput(prompt);
        InputReadLine(kLineKindWord);
        // A cancel is no even when the default is yes, so it is tested before the empty line that
        // accepts the default.
        if (InputWasCancelled()) return 0;
        if (g_state.line[0] == '\0') {
            if (hasDefault) return defaultAnswer;
            continue;
        }
        const int keyword = InputMatchKeyword(list, 0);
        if (keyword == 1) return 0;
        if (keyword == 2) return 1;
        char again[128];
        MessageText(kMsgYesNoAgain, "Please answer Yes or No.\n", again, sizeof again);
        InputPrintMessage(again, 0);
    }
}

int AskYesNoFlag(const char* question, int flags, int bit) {
    // With flags 5 and bit 4 the default is yes: yes or an empty line gives 5, no gives 1. A
    // cancel counts as no and clears the bit.
    return AskYesNo(question, (flags & bit) ? 1 : 0) ? (flags | bit) : (flags & ~bit);
}

int ConfirmAfterWarning() {
    if (AlternateOutputMode() == kOutputModeDialog) InputActiveViewWindow();
    InputBeep();
    char text[256];
    MessageText(kMsgWarning, "This cannot be undone.\n", text, sizeof text);
    PromptOutput(text);
    // The buffer can be reused because the warning has already been printed. The question carries
    // no question mark, as AskYesNo adds it.
    MessageText(kMsgConfirm, "Do you want to go on", text, sizeof text);
    return AskYesNo(text, 1);
}

bool UseFileDialog(int flags) {
    // An explicit request wins over everything below, even while a script runs.
    if (flags & kFileFlagDialog) return true;
    return g_state.fileDialogSetting && !InputScriptIsRunning() &&
           (g_state.inputSource & (kSourceScript | kSourceEditor)) == 0;
}

int InputFileName(const char* title, const char* defaultName, char* out, std::size_t size, int* flags,
                  const char* prompt, const char* extensions) {
    int localFlags = 0;
    // The loop hands the dialog request to its next pass through flags, so a caller that passes
    // null still needs somewhere to keep it.
    if (!flags) flags = &localFlags;
    if (!defaultName) defaultName = "";
    char placeholder[64];
    MessageText(kMsgPlaceholder, ".", placeholder, sizeof placeholder);
    const bool defaultIsPlaceholder = std::strcmp(defaultName, placeholder) == 0;
    for (;;) {
        const int result = InputFileNamePrompt(title, defaultName, extensions, out, static_cast<int>(size), flags);
        if (result != kFileNameDialogNone) return result;

        // No dialog: the name is read from the command line, the default shown after the prompt.
        char format[64];
        char text[kCommandLineSize];
        // With the dialog setting on, a default equal to the placeholder is not offered, and an
        // empty answer to it asks again further down instead of returning -1.
        const bool showDefault = *defaultName && !(g_state.fileDialogSetting && defaultIsPlaceholder);
        if (showDefault) {
            MessageText(kMsgFileDefault, "%s <%s>: ", format, sizeof format);
            FormatToBufferN(text, sizeof text, format, prompt ? prompt : "", defaultName);
        } else {
            MessageText(kMsgFile, "%s: ", format, sizeof format);
            FormatToBufferN(text, sizeof text, format, prompt ? prompt : "");
        }
        PromptShow(text, 0);
        const int status = InputReadLineStatus(kLineKindText);
        if (status == 0 && std::strcmp(g_state.line, "~") == 0) {
            *flags |= kFileFlagDialog;
            continue;
        }
        if (status == -1 && g_state.fileDialogSetting && defaultIsPlaceholder) continue;
        // out is written only when a name was typed. After -1 or -4 it is untouched here, so
        // applying the default is up to the caller. Longer names are cut to size - 1 bytes.
        if (status == 0 && out && size > 0) {
            std::strncpy(out, g_state.line, size - 1);
            out[size - 1] = '\0';
        }
        // The typed name is taken: nothing is left for the command loop to report as invalid input.
        if (status == 0) g_state.inputPending = 0;
        return status;
    }
}

// ---- Small services ----------------------------------------------------------------------------------

void ElevationPush(double elevation) {
    InputState& s = g_state;
    if (s.elevationDepth >= kElevationStackSize)
        FatalReport("%s(%d): elevation stack overflow", __FILE__, __LINE__);
    SpaceSettingsRecord* settings = InputSpaceSettings();
    // From elevation 0, a push of 5 stores 0 and makes 5 current, and the matching pop brings 0
    // back. Every push needs its pop, or the 16 places run out.
    s.elevationStack[s.elevationDepth++] = settings->elevation;
    settings->elevation = elevation;
}

void ElevationPop() {
    InputState& s = g_state;
    if (s.elevationDepth <= 0) return;
    // The value goes into the record InputSpaceSettings returns now, not into one remembered by
    // the push.
    InputSpaceSettings()->elevation = s.elevationStack[--s.elevationDepth];
}

void ScreenMenuPendingReset() {
    const int pending = g_state.screenMenuPending;
    const int lines = InputScreenMenuLines();
    // The index is checked against the menu as it is now, which may have fewer lines than when the
    // line was highlighted. The driver's menu functions are optional, so each is tested before its
    // call.
    if (lines > 0 && pending >= 0 && pending < lines) {
        const DisplayDriverOps& driver = DisplayDriver();
        if (driver.menuSelect) driver.menuSelect(pending, lines);
        if (driver.menuTextPlain) driver.menuTextPlain(InputScreenMenuLineText(pending));
    }
    g_state.screenMenuPending = -1;
}

int SpaceSwitchToPaper() {
    // Recorded first, so that the undo data describes the viewports as they were before the
    // switch.
    InputUndoRecordViewportList(0);
    return InputPaperLayoutSwitch();
}

int SpaceSwitchToModel() {
    InputUndoRecordViewportList(0);
    return InputModelSpaceSwitch();
}

// The input state starts reset.
namespace {
// Zero initialisation alone would leave echo off and screenMenuPending at 0, which is a valid
// line. This runs during static initialisation, in no fixed order against other source files, so a
// static initialiser elsewhere must not rely on values it puts into the input state.
const bool g_stateStarted = (InputStateReset(), true);
}  // namespace

}  // namespace drafter
