// Command-line reading, prompts and questions: the lowest layer of the interactive input.
//
// Every reader leaves its line in the command-line buffer of the input state (InputStateGet().line) with
// the character that ended it: a carriage return, a blank, or the cancel character 3 (the line then holds
// that character alone). Characters come from a running script (input_services.h), else from the
// keyboard through the display-queue synchronisation, which in console mode is standard input: its end
// ends the line as a cancel and sets inputAtEnd, after which every read answers a cancel at once.
//
//     PromptShow("Name: ", 0);
//     if (InputReadLineStatus(1) == 0) use(InputStateGet().line);
//     if (AskYesNo("Replace it", 0)) ...
//
// Also here: scanned reads, yes/no questions, file names, the elevation stack, the prompt-shown flag, the
// screen-menu reset and the two space switches (the active-space test is input/active_space.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Constants ---------------------------------------------------------------------------------------

constexpr std::size_t kCommandLineSize = 2048;  // the command-line buffer, terminator included
constexpr int kCancelChar = 3;
constexpr int kLineKillChar = 21;
constexpr int kBackspaceChar = 8;
constexpr int kElevationStackSize = 16;

// Line-reader kinds.
constexpr int kLineKindWord = 0;    // a blank ends the line
constexpr int kLineKindText = 1;    // blanks belong to the text
constexpr int kLineKindSingle = 2;  // one character, without waiting

// Request flags command entry reads with, by kind 0 to 3.
constexpr int kEntryFlagsWord = 0x2000000;
constexpr int kEntryFlagsSingle = 0x4000000;
constexpr int kEntryFlagsKind3 = 0xA000000;

// Input-source bits.
constexpr unsigned kSourceScript = 0x1;
constexpr unsigned kSourceEditor = 0x4;
constexpr unsigned kSourceMacro = 0x8;
constexpr unsigned kSourceMacroTyped = 0x10;

// The output mode in which prompts go through the alternate writer.
constexpr short kOutputModeDialog = 3;

// Message groups of the module.
constexpr int kYesNoGroup = 292;
constexpr int kSpaceGroup = 350;

// ---- State -------------------------------------------------------------------------------------------

// Writes a prompt in place of the console (installed by a dialog that shows prompts itself).
using AlternatePromptWriter = void (*)(const char* text);

struct InputState {
    char line[kCommandLineSize];  // the command-line buffer
    int terminator;               // carriage return, blank or cancel
    int inputPending;             // the line holds text no reader took
    std::int16_t promptShown;
    int promptRunning;  // re-entry guard of PromptShow
    double elevationStack[kElevationStackSize];
    std::int16_t elevationDepth;
    int inputAtEnd;              // the keyboard's input has ended
    int interpreterCommandMode;  // input comes from the interpreter side
    int dialogInputMode;         // lines are read through command entry
    int scriptKeywordCheck;
    unsigned inputSource;  // kSource... bits
    int scriptMode;
    int breakRequested;
    int keepTypeahead;
    int continuationMode;
    int pagePause;
    int fileDialogSetting;
    int echoKeys;           // typed characters are echoed (off where the terminal echoes them)
    int screenMenuPending;  // the highlighted screen-menu line, -1 for none
    AlternatePromptWriter alternatePrompt;
    char lastPrompt[256];  // shown again on request
};

InputState& InputStateGet();
// Empties the line and puts every field back to its start value (echo on, no menu line pending).
void InputStateReset();

// ---- Reading lines -----------------------------------------------------------------------------------

// A key handler sees every key LineRead takes (from the keyboard of either host or from a script) before
// the line does: kKeyHandled when the key was an action of the command that installed it (the line then
// ends empty), 0 to let it through (a control key is used up). The sketch command installs one while it
// runs → the previous handler.
constexpr int kKeyHandled = 3;
using KeyHandlerHook = int (*)(int character);
KeyHandlerHook InputKeyHandlerSet(KeyHandlerHook handler);

// Reads one line into the buffer (see the module comment). maxLength 0 means no limit. Answers the
// number of characters read; 1 for a cancel; in single-character mode 0 after one stored character or
// when none was waiting.
int LineRead(int kind, int maxLength);
// A line from the interpreter side in interpreter-command mode, else LineRead (0, no limit).
int ReadInputLine();
// Reads and scans with format (one conversion): true when exactly one value was read and nothing follows.
bool ReadInputScanned(const char* format, void* out);
// ReadInputScanned with the module's integer format and with its real format.
bool ReadInputFormatted(int* out);
bool ReadInputFormattedReal(double* out);
// Reads and parses one real in the current units: 1 or 0.
int ReadInputUnitReal(double* out);
// Beeps; stops a running script.
void BeepAndStopScript();
// Clears the prompt-shown flag and reads: through command entry in the dialog-driven mode (and in
// interpreter-command mode) with the request flags of kind, else ReadInputLine. The input-pending flag
// then says whether the line holds text.
void InputReadLine(int kind);
// InputReadLine, then -4 cancelled, -1 empty, 0 text.
int InputReadLineStatus(int kind);
// Shows the prompt and reads one line of kind (through command entry in the dialog-driven and
// interpreter-command modes, else LineRead), the line then taken → 0 (text or empty, in
// InputStateGet().line) or kInputCancel with the command-error flag raised.
int PromptedLineRead(const char* prompt, int kind);
// The command-error flag: raised when a reply fails (cancelled) and cleared when one succeeds; commands
// raise it when they fail; the session loop resets it before each command and long loops test it.
std::int16_t& CommandErrorFlag();
inline std::int16_t& CommandFailedFlag() {
    return CommandErrorFlag();
}
// 1 when the last line ended with the cancel character.
int InputWasCancelled();
// 0 when the line holds text or was cancelled; otherwise clears the input-pending flag and answers 1.
int InputLineIsEmpty();

// ---- Prompts -----------------------------------------------------------------------------------------

// Through the alternate message writer in the dialog output mode, else on the console.
void PromptOutput(const char* text);
void PromptMarkShown();
std::int16_t PromptShownSwap(std::int16_t value);
// Shows a prompt: beep 1 or more beeps and stops a script (suspends it in the dialog output mode), a
// negative beep while a script runs leaves the prompt unmarked.
void PromptShow(const char* text, int beep);

// ---- Questions ---------------------------------------------------------------------------------------

// Asks until answered: 1 yes, 0 no or cancel. defaultAnswer 0 no, 1 yes, -1 none (an empty answer asks
// again).
int AskYesNo(const char* question, int defaultAnswer);
// The default is flags & bit; answers flags | bit for yes, flags & ~bit for no.
int AskYesNoFlag(const char* question, int flags, int bit);
// Beeps, prints the warning and asks for confirmation with the default yes.
int ConfirmAfterWarning();
// True when flag 0x40 asks for the file dialog, or the file-dialog setting is on, no script runs and the
// input-source bits 1 and 4 are clear.
bool UseFileDialog(int flags);
constexpr int kFileFlagDialog = 0x40;
// Asks for a file name: 0 with the name in out (size bytes), -1 empty, -4 cancelled. "~" alone asks
// again with the dialog; flags receives the flags of the last pass. extensions (';'-separated, null: the
// drawing's) go to the dialog.
int InputFileName(const char* title, const char* defaultName, char* out, std::size_t size, int* flags,
                  const char* prompt, const char* extensions = nullptr);

// ---- Small services ----------------------------------------------------------------------------------

// Pushes the current elevation and makes elevation current; a push beyond 16 is a fatal report.
void ElevationPush(double elevation);
// Restores the elevation pushed last (nothing on an empty stack).
void ElevationPop();
// Restores the highlighted screen-menu line to its plain text when it lies in the shown menu; the
// pending index becomes -1.
void ScreenMenuPendingReset();
// Record the viewport list for undo, then switch to the paper layout / to model space: 1 when switched.
int SpaceSwitchToPaper();
int SpaceSwitchToModel();

}  // namespace drafter
