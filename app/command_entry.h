// Command entry and script input.
//
// CommandEntry reads one item of command-line input for a request of the command layer. The item comes,
// in this order, from the list-language interpreter (while it drives the editor), from a pending menu
// macro, from queued command text, from the window side's input queue, or from the console line (which a
// running script feeds). An item with the "'" prefix inside a running command runs as a transparent command
// (TransparentCommandRun, command_dispatch.h) and the loop reads again; an item beginning with "(" or "!"
// goes to the interpreter while its link is open.
//
// Scripts are text files of command lines. ScriptFileControl drives them:
//
//     ScriptFileControl(kScriptOpStart, "job");   // finds job.dfc along the search path: state 5
//     ... the line reader takes characters from ScriptReadChar while bit 0 of the state is set ...
//     ScriptFileControl(kScriptOpSuspend);        // a refused command: the position is kept
//     ScriptFileControl(kScriptOpResume);         // only while the file's stamp is the one recorded
//
// ScriptKeyCheck drains the keyboard while a script reads (Backspace or Ctrl+C suspend it; any other key is
// answered once with (65, 42)). The pending menu macro (app/menus/screen_menu.h) gives its items one by one
// (echoed); at the command prompt, while input is idle, the window queue is read (app/frame_commands.h:
// a menu pick loads its item's macro). No interpreter is linked yet: its members of CommandEntryState stay
// null and that source never gives an item.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Request -----------------------------------------------------------------------------------------

constexpr std::uint32_t kEntryTransparentAllowed = 0x2000000;  // also: a lone "\" hands the request over
constexpr std::uint32_t kEntryBackslashEmpty = 0x40000000;     // a lone "\" answers an empty item
constexpr std::uint32_t kEntryNoMenuMessage = 0x400;           // (179, 2) is not printed
constexpr std::uint8_t kEntryResultBackslash = 0x40;           // set in resultFlags for such an item
// The command prompt's request.
constexpr std::uint32_t kEntryCommandPromptFlags = 0x12000020;

struct EntryRequest {
    std::uint32_t flags = 0;
    std::int16_t kind = 0;
    std::uint8_t resultFlags = 0;
};

// ---- Script state ------------------------------------------------------------------------------------

constexpr std::int16_t kScriptStateReading = 0x1;
constexpr std::int16_t kScriptStateSuspended = 0x8;  // suspended with its position kept
constexpr std::int16_t kScriptStateStarted = 5;
constexpr std::int16_t kScriptStateCommandLine = 7;

// ScriptFileControl operations.
constexpr int kScriptOpSuspend = 0;
constexpr int kScriptOpStop = 1;
constexpr int kScriptOpForget = 2;
constexpr int kScriptOpResume = 3;
constexpr int kScriptOpAsk = 4;
constexpr int kScriptOpRestart = 5;
constexpr int kScriptOpStart = 6;

// ---- Entry state -------------------------------------------------------------------------------------

// Interpreter mode word.
constexpr int kInterpreterUser = 0;
constexpr int kInterpreterDrives = 1;
constexpr int kInterpreterPaused = 2;

struct CommandEntryState {
    int answered = 0;         // a source has ended the request
    int interpreterMode = 0;  // kInterpreter...
    int entryKind = 0;        // bit 0: the item came from the interpreter
    int inputDepth = 0;       // 0 at the command prompt, 1 inside a command, 3 and more nested
    int savedDepth = 0;
    int firstPromptSent = 0;      // editor event 1 went out
    int interpreterAnswered = 0;  // an expression was handed to the interpreter
    int userControl = 0;          // the interpreter has handed the request to the user
    int pendingEcho = 0;
    int echoInterpreterInput = 0;
    int fromMenu = 0;  // the last item came from a menu macro
    // The interpreter link: the item reader (→ the item's length or a negative code; sets *kind) and the
    // expression sender (→ negative read again, 0 done, positive answered). Null: the link is closed.
    int (*interpreterItemRead)(char* out, std::size_t size, int* kind) = nullptr;
    int (*interpreterSend)(const char* expression, int fromMenu) = nullptr;
};
CommandEntryState& CommandEntryStateGet();

// ---- Operations --------------------------------------------------------------------------------------

// Reads one item into the command-line buffer → its length, 0 for an empty item, or a negative code.
int CommandEntry(EntryRequest* request);
// CommandEntry for a request of these flags (the input layer's command-entry service).
void CommandEntryFlags(int requestFlags);

// Operations 0 to 6 (kScriptOp...) → 0, -4 when operation 4 was cancelled, -1 when a start found no file;
// other values return at once.
int ScriptFileControl(int operation, const char* name = nullptr);
// Starts the script of this file (operation 6) → 0, or -1 when it cannot be found.
int ScriptFileStart(const char* name);
// Starts the script the command line named (state 7) → 0, or -1.
int ScriptFileStartFromCommandLine(const char* name);
void ScriptKeyCheck();
// The script's input handle: 1 ready, 0 no script reads, -1 the file could not be opened (the script stops).
int ScriptInputPoll();
std::int16_t ScriptState();
// The script's file name ("" for none).
const char* ScriptFileName();

// 1 while a script reads.
int ScriptIsRunning();
// The script's next character; -1 at its end, which stops it.
int ScriptReadChar();
// The script's next character left in the script; -1 when none is reading or at its end.
int ScriptPeekChar();
// Reads the rest of the script's line (CR dropped, cut to size - 1) → its length, or -1 when none reads.
int ScriptReadLine(char* out, int size);
// 1 when a script was suspended or stopped before its end since it started (or since the clear).
int ScriptWasInterrupted();
void ScriptInterruptedClear();

// Frees the type-ahead text; below depth 3 discards the console's buffered input and restores the saved
// depth; clears the pending-echo word. The input layer's InputFlushTypeahead runs it.
void CommandEntryFlushTypeahead();
// 1 when no script reads, no text is queued, the interpreter does not drive, no macro runs and the input
// layer has nothing pending.
int InputIsIdle();
// Queues text as typed command input (lines separated by newlines) → 0.
int CommandTextQueue(const char* text);
// 1 while queued text waits.
int CommandTextPending();
// Marks the input derivation dropped and frees the pending derivation tree.
void InputDerivationDrop();
int InputDerivationDropped();

// Two text tables from message group 171: pairs of a text and a value, and 37 texts.
struct TextTableEntry {
    const char* text;
    int value;
};
constexpr int kTextTable2Count = 37;
void TextTablesLoad();
const TextTableEntry* TextTable1(int* count);
const char* const* TextTable2();

struct TextReader {
    std::int32_t position = 0;
    std::int32_t length = 0;
    std::uint8_t releaseWhenDone = 0;
    char* buffer = nullptr;
};
TextReader* TextReaderCreate();
// A reader still in use (position not 0) is only marked for release; an idle one is freed.
void TextReaderRelease(TextReader* reader);

struct ScreenSizeGlobals {
    int width = 0, height = 0;                    // the viewport size
    int savedWidth = 0, savedHeight = 0;          // the saved screen extent
    int windowWidth = 0, windowHeight = 0;        // the window extent
};
ScreenSizeGlobals& ScreenSizeGlobalsGet();
void ScreenSizeGlobalsSet(const int size[2]);

// The three one-line resets.
void FirstPromptMarkClear();
void DefaultNameRestore();
void SupportListCounterClear();

// Releases a pick context once (state 2 = released).
constexpr int kPickContextReleased = 2;
struct PickContext {
    int state = 0;
    void* pickBuffers = nullptr;
    void* nodeList = nullptr;
    void* query = nullptr;
};
void PickContextRelease(PickContext* context);

}  // namespace drafter
