// Command entry and script input (command_entry.h).
#include "app/command_entry.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "app/command_dispatch.h"
#include "app/console_output.h"
#include "app/engine_startup.h"
#include "app/frame_commands.h"
#include "app/menus/screen_menu.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "database/core/fixed_names.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "editing/current_entity.h"
#include "foundation/stream.h"
#include "foundation/stream_helpers.h"
#include "input/derivation.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_snap.h"
#include "input/request_channel.h"

namespace drafter {

namespace {

// Messages.
constexpr int kInputGroup = 179;
constexpr int kMsgMenuExpression = 2;
constexpr int kMsgInterpreterExpression = 3;
constexpr int kMsgScriptPrompt = 28;
constexpr int kMsgScriptPromptSecond = 29;
// This id is looked up in kCommandGroup by ScriptKeyCheck, unlike the prompt and expression ids
// above, which go with kInputGroup.
constexpr int kMsgScriptKey = 42;
constexpr int kTextTableGroup = 171;
// What a cancel leaves in the line (as the line reader leaves it).
constexpr char kMacroCancelChar = 3;

// The script's path search: the name with the script extension along the search path.
constexpr int kScriptSearchFlags = kPathDefaultExtOnly;

// CommandEntryStateGet hands this out by reference, so the mode, the depth and the interpreter
// link can change between two reads. CommandEntry tests the members again on each pass instead of
// keeping copies.
CommandEntryState g_entry;

// The reading bit of state and the open stream are separate facts. A freshly started script has
// state 5 and a null stream, and ScriptInputPoll opens the file when the first character is
// wanted. A suspended one has its stream closed and lives on through name, stamp and position.
struct Script {
    std::int16_t state = 0;
    PagedFile* stream = nullptr;
    std::string name;
    // The file's stamp when it was started or last opened for reading. A resume goes ahead only if
    // the file still has the same stamp, because position would mean nothing in a changed file.
    std::uint32_t stamp = 0;
    long position = 0;
    int handle = 0;            // -1 after the file could not be opened
    bool interrupted = false;  // suspended or stopped before its end
} g_script;

// The queued command text, one item per line.
std::deque<std::string> g_queue;
std::string g_pendingText;
bool g_derivationDropped = false;
InputDerivation* g_pendingDerivation = nullptr;

// Does nothing to state, name or position, so a caller that ends or suspends the script must set
// those itself. A call without an open stream is harmless.
void ScriptStreamClose() {
    if (g_script.stream) StreamClose(g_script.stream);
    g_script.stream = nullptr;
}

// Opens the kept name → true with the stream and its stamp now.
bool ScriptStreamOpen(std::uint32_t* stamp) {
    // On either failure the caller's stamp is left unwritten, so it may be used only after a true
    // result.
    if (g_script.name.empty()) return false;
    g_script.stream = StreamOpen(g_script.name.c_str(), "rb");
    if (!g_script.stream) return false;
    *stamp = FileStampSeconds(g_script.name.c_str());
    return true;
}

// Finds name (the script extension added when it has none) along the search path → its path, or "".
std::string ScriptFind(const char* name) {
    char found[kPathMax] = {};
    const StartupState& startup = ProgramStartupState();
    // An empty search path is passed as null, not as an empty string, and a status other than
    // kPathDone becomes the empty string that the start operation reports as -1.
    const int status = PathSearch(kScriptSearchFlags | kPathQuiet, name, kScriptExtension, nullptr, nullptr,
                                  found, startup.searchPath[0] ? startup.searchPath : nullptr);
    return status == kPathDone ? std::string(found) : std::string();
}

// The end of the script stops it without counting as an interruption.
void ScriptEnded() {
    // The name is kept, so kScriptOpRestart can still open the file again after a normal end.
    ScriptStreamClose();
    g_script.state = 0;
}

// The stream of a reading script, opened on first use → null when it cannot be.
PagedFile* ScriptStream() {
    // A failed open goes through ScriptInputPoll, which stops the script, so the next call already
    // ends at the first test and does not try the file again.
    if (!(g_script.state & kScriptStateReading)) return nullptr;
    if (!g_script.stream && ScriptInputPoll() <= 0) return nullptr;
    return g_script.stream;
}

// Both characters mark an expression, but they are sent differently: CommandEntry drops a leading
// "!" and keeps the "(". An empty line holds '\0' here and is no expression.
bool IsExpressionStart(char c) {
    return c == '(' || c == '!';
}

// The console line (the script feeds it while one reads) → the item's length, or a negative code.
int ConsoleLineRead(std::uint32_t flags) {
    // The single flag wins when both the single and the word flag are set.
    int kind = kLineKindText;
    if (flags & kEntryFlagsSingle)
        kind = kLineKindSingle;
    else if (flags & kEntryFlagsWord)
        kind = kLineKindWord;
    const int got = LineRead(kind, 0);
    // Tested before the length is taken, so a cancelled read gives -4 whatever text the buffer
    // holds.
    if (InputWasCancelled()) return -4;
    // Only a single read passes on the result of LineRead; for words and text the length is
    // counted from the buffer.
    return kind == kLineKindSingle ? got : static_cast<int>(std::strlen(InputStateGet().line));
}

// The next line of queued text into the buffer → its length.
int QueuedLineRead() {
    // The queue must not be empty, since front() is taken without a test; CommandEntry checks this
    // first. A line longer than the buffer is cut, and the length returned is that of the cut
    // text.
    InputState& input = InputStateGet();
    std::snprintf(input.line, sizeof input.line, "%s", g_queue.front().c_str());
    g_queue.pop_front();
    // A terminator other than a space makes CommandEntry treat the item as a whole line.
    input.terminator = '\r';
    return static_cast<int>(std::strlen(input.line));
}

// Every return of CommandEntry passes through here, so the status items are refreshed whichever
// source gave the item. A new exit there should do the same.
int EntryReturn(int result) {
    StatusItemsRefresh(0);
    return result;
}

}  // namespace

CommandEntryState& CommandEntryStateGet() {
    return g_entry;
}

// ---- Command entry -----------------------------------------------------------------------------------

int CommandEntry(EntryRequest* request) {
    InputState& input = InputStateGet();
    // A null request counts as one without flags, and the places that write resultFlags test the
    // pointer again.
    const std::uint32_t flags = request ? request->flags : 0;
    g_entry.answered = 0;
    g_entry.entryKind = 0;
    g_entry.fromMenu = 0;

    // The interpreter drives: its next item.
    if (g_entry.interpreterMode == kInterpreterDrives && g_entry.interpreterItemRead) {
        int kind = 0;
        const int got = g_entry.interpreterItemRead(input.line, sizeof input.line, &kind);
        // Bit 0 is forced on to mark the source while the other bits of the reader's kind are
        // kept: kind 4 is stored as 5.
        g_entry.entryKind = kind | 1;
        // A negative code from the reader is not returned; control drops into the loop below and
        // the other sources are asked.
        if (got >= 0) {
            const bool loneBackslash = std::strcmp(input.line, "\\") == 0;
            const bool handsOver = (flags & kEntryTransparentAllowed) || g_entry.userControl;
            // A lone backslash is a request to hand over only if the flags or userControl permit
            // it; otherwise it is returned like any other text.
            if (!loneBackslash || !handsOver) {
                if (g_entry.echoInterpreterInput && input.line[0] && std::strcmp(input.line, "\n") != 0)
                    ConsolePrint("%s\n", input.line);
                return EntryReturn(static_cast<int>(std::strlen(input.line)));
            }
            input.line[0] = '\0';
            if (flags & kEntryBackslashEmpty) {
                // The result flag lets the caller tell this empty item from a plain empty line,
                // since both return 0.
                if (request) request->resultFlags |= kEntryResultBackslash;
                return EntryReturn(0);
            }
            // Pausing makes the loop below ask the user's sources, and it keeps later calls from
            // asking the interpreter's reader until the mode is set to kInterpreterDrives again.
            g_entry.interpreterMode = kInterpreterPaused;
        }
    }

    int result = 0;
    for (;;) {
        g_entry.answered = 0;
        // Recorded on each pass so that CommandEntryFlushTypeahead can put the depth back if
        // nested input has changed it.
        g_entry.savedDepth = g_entry.inputDepth;
        bool haveItem = false;
        if (g_entry.interpreterAnswered && g_entry.interpreterMode != kInterpreterDrives)
            g_entry.interpreterAnswered = 0;
        // A pending macro is served before the window queue, the queued text and the console, so
        // its items are not mixed with typed ones.
        if (!MenuMacroPending()) {
            if (g_entry.inputDepth == 0 && InputIsIdle()) {
                if (!g_entry.firstPromptSent) {
                    // Set before the event goes out, so a read started by a handler of the event
                    // does not send it a second time.
                    g_entry.firstPromptSent = 1;
                    EditorEventNotify(kEditorEventFirstPrompt, nullptr);
                }
                // The window side's input: a menu pick loads its macro, and the loop reads again.
                if (WindowInputRead() < 0) continue;
            }
            // Queued text goes before the keyboard; a pending break drops it.
            if (!g_queue.empty()) {
                if (input.breakRequested) {
                    // With the queue emptied, haveItem stays false and the console is read below.
                    // The break request itself is left set here.
                    g_queue.clear();
                } else {
                    result = QueuedLineRead();
                    haveItem = true;
                }
            }
        } else {
            // One item of the pending menu macro.
            char end = '\r';
            result = MenuMacroItemRead(input.line, sizeof input.line, &end, g_entry.inputDepth > 0);
            if (result == -4) {
                // The buffer is made to look as it does after a cancel at the keyboard, so callers
                // that inspect the line or the terminator see the same thing for both.
                input.line[0] = kMacroCancelChar;
                input.line[1] = '\0';
                input.terminator = kMacroCancelChar;
                MenuMacroEndCheck(g_entry.inputDepth);
                return EntryReturn(-4);
            }
            if (result < 0) {
                // Only cancels were left at the prompt: the macro is done.
                MenuMacroEndCheck(g_entry.inputDepth);
                continue;
            }
            input.terminator = end;
            // The mark decides whether the menu message can appear further down, and it is passed
            // on to the interpreter with an expression.
            if (MenuMacroStateGet().mode == 2) g_entry.fromMenu = 1;
            ConsolePrint("%s\n", input.line);
            haveItem = true;
        }
        // The line's source is this read's alone.
        input.inputSource &= ~kSourceScript;
        if (!haveItem) result = ConsoleLineRead(flags);
        // Negative codes leave before the text is examined, because the buffer then need not hold
        // an item.
        if (result < 0) return EntryReturn(result);
        // A finished macro ends.
        MenuMacroEndCheck(g_entry.inputDepth);

        // A menu text ("$P2=-", "$S=MAIN", "$GROUP.TAG=?"): the menus change, an answer is the reply, and
        // the entry reads on.
        if (MenuTextIsCommand(input.line)) {
            std::string reply;
            (void)MenuTextExpand(input.line, &reply);
            if (!reply.empty()) ConsolePrint("%s\n", reply.c_str());
            // The menu text has been dealt with and must not remain in the buffer as if it were
            // the answer to the request.
            input.line[0] = '\0';
            // An item run by name posted its pick: it is taken now, so that its macro comes before the input
            // that follows the text.
            if (InputEventCount() > 0) (void)WindowInputRead();
            continue;
        }

        // A transparent command inside the running one.
        const int length = static_cast<int>(std::strlen(input.line));
        // The length test needs a prefix and at least one more character, so a lone "'" stays
        // ordinary text. The depth tests limit this to a command started from the prompt, with at
        // most one transparent level.
        if ((flags & kEntryTransparentAllowed) && TransparentDepth() <= 1 && g_entry.inputDepth == 1 &&
            length >= 2 && !DrawingInProgress()) {
            int underscore = 0, transparent = 0, dot = 0;
            IgnoreResult(CommandPrefixesStrip(&underscore, &transparent, &dot));
            if (transparent) {
                // The running command's prompt, shown again once the transparent one is done.
                char prompt[sizeof input.lastPrompt];
                // Copied to a local array because the transparent command shows prompts of its own
                // and lastPrompt would no longer hold this one.
                std::memcpy(prompt, input.lastPrompt, sizeof prompt);
                // A result of 1 means that the command ran and the outer request still needs its
                // item, so the loop reads again.
                if (TransparentCommandRun() == 1) {
                    input.line[0] = '\0';
                    PromptShow(prompt, 0);
                    continue;
                }
            }
        }

        // The interpreter's hand-off.
        const bool wholeLine = input.terminator != ' ';
        // In three cases the item goes back to the caller unevaluated: inside a nested transparent
        // command, while the interpreter drives, and when neither userControl nor the request's
        // flags open the line to expressions.
        if (TransparentDepth() > 1 || g_entry.interpreterMode == kInterpreterDrives ||
            (!g_entry.userControl && !(flags & kEntryTransparentAllowed))) {
            if (IsExpressionStart(input.line[0]) && wholeLine && g_entry.interpreterMode >= kInterpreterDrives &&
                (flags & kEntryTransparentAllowed))
                MessagePrint(MsgTextOr(kInputGroup, kMsgInterpreterExpression,
                                       "An expression cannot be typed while the interpreter runs.\n"));
            return EntryReturn(result);
        }
        if (g_entry.interpreterSend && IsExpressionStart(input.line[0])) {
            // Set before the call, so it already holds while the expression is evaluated. If the
            // answer is negative and the loop reads again, the top of the next pass clears it
            // unless the interpreter now drives.
            g_entry.interpreterAnswered = 1;
            // For example "!x" is sent as "x", while "(+ 1 2)" is sent whole.
            const char* expression = input.line[0] == '!' ? input.line + 1 : input.line;
            const int answer = g_entry.interpreterSend(expression, g_entry.fromMenu);
            if (g_entry.inputDepth > 0) IgnoreResult(PointSnapNormalise());
            if (answer < 0) continue;
            // Measured after the call, so the length fits whatever the buffer holds once the
            // expression has been evaluated.
            return EntryReturn(static_cast<int>(std::strlen(input.line)));
        }
        // An expression gets this far only while interpreterSend is null. The message is a notice:
        // the item is still returned to the caller.
        if (g_entry.fromMenu && IsExpressionStart(input.line[0]) && !(flags & kEntryNoMenuMessage))
            MessagePrint(MsgTextOr(kInputGroup, kMsgMenuExpression,
                                   "An expression cannot be used in a menu item here.\n"));
        return EntryReturn(result);
    }
}

// The request is local and the result is dropped, so a caller finds the item in the input state's
// line and cannot see resultFlags.
void CommandEntryFlags(int requestFlags) {
    EntryRequest request;
    request.flags = static_cast<std::uint32_t>(requestFlags);
    IgnoreResult(CommandEntry(&request));
}

// ---- Scripts -----------------------------------------------------------------------------------------

int ScriptFileControl(int operation, const char* name) {
    switch (operation) {
        case kScriptOpSuspend:
            if (g_script.state & kScriptStateReading) g_script.interrupted = true;
            // Only the reading bit is cleared, and the suspended bit is added below: state 5
            // becomes 4 and then 12, state 7 becomes 6 and then 14.
            g_script.state = static_cast<std::int16_t>(g_script.state & ~kScriptStateReading);
            if (g_script.stream) {
                g_script.state |= kScriptStateSuspended;
                // The position has to be taken before the close, as the stream is gone afterwards.
                g_script.position = StreamTell(g_script.stream);
                ScriptStreamClose();
            } else if (g_script.state != 0) {
                // Suspended before its first line: it resumes at the start.
                g_script.state |= kScriptStateSuspended;
                g_script.position = 0;
            }
            return 0;
        case kScriptOpStop:
        case kScriptOpForget:
            // Stopping when no script is active does not count as an interruption.
            if (g_script.state != 0 || g_script.stream) g_script.interrupted = true;
            g_script.state = 0;
            ScriptStreamClose();
            // Forgetting also removes the name, so neither resume nor restart finds a file; after
            // a plain stop a restart is still possible.
            if (operation == kScriptOpForget) g_script.name.clear();
            return 0;
        case kScriptOpResume: {
            if (!(g_script.state & kScriptStateSuspended) || g_script.name.empty()) {
                // Nothing is suspended, so there is nothing to resume; without an open stream the
                // request is marked as ended.
                if (!g_script.stream) g_entry.answered = 1;
                return 0;
            }
            std::uint32_t stamp = 0;
            // The stamp is compared only after a successful open. If it differs, the stop below
            // also closes the stream just opened.
            if (ScriptStreamOpen(&stamp) && stamp == g_script.stamp) {
                StreamSeek(g_script.stream, g_script.position, 0);
                // Swaps the two bits and keeps the rest, so state 12 becomes 5 again and state 14
                // becomes 7.
                g_script.state = static_cast<std::int16_t>((g_script.state & ~kScriptStateSuspended) |
                                                           kScriptStateReading);
                g_script.handle = 1;
            } else {
                // Changed (or gone) while suspended: it is not resumed.
                ScriptFileControl(kScriptOpStop);
            }
            if (!g_script.stream) g_entry.answered = 1;
            return 0;
        }
        case kScriptOpAsk: {
            char answer[2048] = {};
            int dialogFlags = 0;
            const char* defaultName = DrawingOperation().path;
            const int got = InputFileName(MsgTextOr(kInputGroup, kMsgScriptPrompt, "Script file"), defaultName,
                                          answer, sizeof answer, &dialogFlags,
                                          MsgTextOr(kInputGroup, kMsgScriptPromptSecond, "Script file name: "),
                                          kScriptExtension);
            // A cancel returns before the start operation, so the script that was active, if there
            // is one, is left as it was.
            if (got == kFileNameCancelled) return kFileNameCancelled;
            if (got == kFileNameAskAgain) std::snprintf(answer, sizeof answer, "%s", defaultName);
            return ScriptFileControl(kScriptOpStart, answer);
        }
        case kScriptOpRestart: {
            // A stream that is still open is simply rewound and keeps its stamp. Otherwise the
            // file is opened by the kept name and the new stamp is recorded, so that a later
            // resume compares with this opening.
            if (!g_script.stream) {
                std::uint32_t stamp = 0;
                if (!ScriptStreamOpen(&stamp)) {
                    g_entry.answered = 1;
                    return 0;
                }
                g_script.stamp = stamp;
            }
            StreamSeek(g_script.stream, 0, 0);
            g_script.state = kScriptStateStarted;
            g_script.handle = 1;
            return 0;
        }
        case kScriptOpStart: {
            // The earlier script is given up before the new name is looked up, so a start that
            // fails with -1 leaves no script at all.
            ScriptStreamClose();
            g_script.name.clear();
            g_script.state = 0;
            g_script.handle = 0;
            g_script.interrupted = false;
            InputState& input = InputStateGet();
            // The name travels through the input line and overwrites it. With a null name, the
            // text already in that line is taken as the file name.
            if (name) std::snprintf(input.line, sizeof input.line, "%s", name);
            const std::string found = input.line[0] ? ScriptFind(input.line) : std::string();
            if (found.empty()) return -1;
            g_script.name = found;
            g_script.stamp = FileStampSeconds(found.c_str());
            g_script.position = 0;
            // The reading bit is set although the file is not open yet; the first read opens it
            // through ScriptInputPoll.
            g_script.state = kScriptStateStarted;
            return 0;
        }
        default:
            return 0;
    }
}

// Null and empty names are refused here, because the start operation would otherwise take a null
// name from the input line.
int ScriptFileStart(const char* name) {
    return name && *name ? ScriptFileControl(kScriptOpStart, name) : -1;
}

int ScriptFileStartFromCommandLine(const char* name) {
    if (ScriptFileStart(name) != 0) return -1;
    // Written after the start, which sets state 5. State 7 still contains the reading bit, so the
    // readers treat both alike.
    g_script.state = kScriptStateCommandLine;
    return 0;
}

void ScriptKeyCheck() {
    // Keys come from a terminal; a batch run's standard input is no keyboard to drain.
    if (!SessionIsInteractive()) return;
    bool told = false;
    // A suspend clears the reading bit and so ends the loop; without one it runs until no key is
    // waiting. Other keys are thrown away, with one message and beep per call.
    while (g_script.state & kScriptStateReading) {
        const int key = InputDisplayQueuePoll();
        if (key < 0) break;
        if (key == kBackspaceChar || key == kCancelChar) {
            ScriptFileControl(kScriptOpSuspend);
        } else if (!told) {
            told = true;
            MessagePrint(MsgTextOr(kCommandGroup, kMsgScriptKey, "Press Backspace to interrupt the script.\n"));
            InputBeep();
        }
    }
}

int ScriptInputPoll() {
    if (!(g_script.state & kScriptStateReading)) return 0;
    if (g_script.stream) return g_script.handle = 1;
    std::uint32_t stamp = 0;
    if (!ScriptStreamOpen(&stamp)) {
        // Stopping first clears the reading bit, so the failure is reported as -1 once and later
        // polls give 0.
        ScriptFileControl(kScriptOpStop);
        return g_script.handle = -1;
    }
    // Taken at the open and not only at the start, so an edit made between the two does not block
    // a later resume.
    g_script.stamp = stamp;
    if (g_script.position > 0) StreamSeek(g_script.stream, g_script.position, 0);
    return g_script.handle = 1;
}

std::int16_t ScriptState() {
    return g_script.state;
}

const char* ScriptFileName() {
    return g_script.name.c_str();
}

int ScriptIsRunning() {
    return (g_script.state & kScriptStateReading) ? 1 : 0;
}

int ScriptReadChar() {
    PagedFile* stream = ScriptStream();
    if (!stream) return -1;
    const int c = StreamGetChar(stream);
    // Reading past the last character closes the stream and sets state 0, so further calls return
    // -1 without touching a file.
    if (c < 0) ScriptEnded();
    return c < 0 ? -1 : c;
}

// Unlike ScriptReadChar, meeting the end here does not stop the script; that is left to the next
// real read.
int ScriptPeekChar() {
    PagedFile* stream = ScriptStream();
    if (!stream) return -1;
    const long at = StreamTell(stream);
    const int c = StreamGetChar(stream);
    if (c >= 0) StreamSeek(stream, at, 0);
    return c < 0 ? -1 : c;
}

// An end of file closes the line like a newline does. For a file holding "A" and a newline, the
// calls return 1, then 0 as the end is met, then -1, so 0 can mean an empty line or the end.
int ScriptReadLine(char* out, int size) {
    int n = 0;
    if (size > 0) out[0] = '\0';
    if (!ScriptStream()) return -1;
    for (;;) {
        const int c = ScriptReadChar();
        if (c < 0 || c == '\n') break;
        if (c == '\r') continue;
        // One place is kept for the terminating zero, and the excess is read but not stored: with
        // size 4, "LINE" gives "LIN" and 3, and the next call begins at the following line.
        if (n + 1 < size) out[n++] = static_cast<char>(c);
    }
    if (size > 0) out[n] = '\0';
    return n;
}

// Resuming or restarting does not reset this; only a new start or ScriptInterruptedClear does.
int ScriptWasInterrupted() {
    return g_script.interrupted ? 1 : 0;
}

void ScriptInterruptedClear() {
    g_script.interrupted = false;
}

// ---- Small routines ----------------------------------------------------------------------------------

void CommandEntryFlushTypeahead() {
    g_queue.clear();
    // At depth 3 and beyond the nested level is left alone; below that the depth returns to what
    // the last pass of CommandEntry recorded.
    if (g_entry.inputDepth < 3) g_entry.inputDepth = g_entry.savedDepth;
    g_entry.pendingEcho = 0;
}

int InputIsIdle() {
    if (g_script.state & kScriptStateReading) return 0;
    if (!g_queue.empty()) return 0;
    if (MenuMacroPending()) return 0;
    if (g_entry.interpreterMode == kInterpreterDrives) return 0;
    if (InputStateGet().inputPending) return 0;
    return 1;
}

int CommandTextQueue(const char* text) {
    g_pendingText = text ? text : "";
    if (g_entry.interpreterMode == kInterpreterDrives) return 0;
    std::size_t start = 0;
    // The start may equal the size, which happens after a final newline; the empty rest is then
    // dropped below.
    while (start <= g_pendingText.size()) {
        const std::size_t end = g_pendingText.find('\n', start);
        std::string line = g_pendingText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines inside the text count as empty items, but an empty last piece does not:
        // "LINE\n\nQ" queues "LINE", "" and "Q", while "LINE\n" queues only "LINE".
        if (!(end == std::string::npos && line.empty())) g_queue.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    g_pendingText.clear();
    return 0;
}

int CommandTextPending() {
    return g_queue.empty() ? 0 : 1;
}

void InputDerivationDrop() {
    g_derivationDropped = true;
    // The pointer is replaced by what the free returns, so the old address is not kept for a
    // second call.
    g_pendingDerivation = InputDerivationFree(g_pendingDerivation);
}

int InputDerivationDropped() {
    return g_derivationDropped ? 1 : 0;
}

namespace {
// The texts here are null until TextTablesLoad has run, so it must come before the first use of
// either table.
TextTableEntry g_table1[8] = {};
const char* g_table2[kTextTable2Count] = {};
}  // namespace

void TextTablesLoad() {
    // Table 1: the texts of items 1 to 8 with their values; table 2: items 11 to 47.
    for (int i = 0; i < 8; ++i) g_table1[i] = TextTableEntry{MsgTextOr(kTextTableGroup, 1 + i, ""), i + 1};
    for (int i = 0; i < kTextTable2Count; ++i) g_table2[i] = MsgTextOr(kTextTableGroup, 11 + i, "");
}

const TextTableEntry* TextTable1(int* count) {
    if (count) *count = 8;
    return g_table1;
}

const char* const* TextTable2() {
    return g_table2;
}

TextReader* TextReaderCreate() {
    TextReader* reader = new TextReader;
    // Eight zeroed bytes from new[], which TextReaderRelease gives back with delete[]; a
    // replacement buffer has to be allocated the same way.
    reader->buffer = new char[8]();
    return reader;
}

void TextReaderRelease(TextReader* reader) {
    if (!reader) return;
    if (reader->position != 0) {
        reader->releaseWhenDone = 1;
        return;
    }
    // The buffer goes first, since its address is held in the reader.
    delete[] reader->buffer;
    delete reader;
}

namespace {
ScreenSizeGlobals g_screen;
}  // namespace

ScreenSizeGlobals& ScreenSizeGlobalsGet() {
    return g_screen;
}

// The window extent is taken from the saved extent and not from size, so savedWidth and
// savedHeight must be up to date before this call.
void ScreenSizeGlobalsSet(const int size[2]) {
    g_screen.width = size[0];
    g_screen.height = size[1];
    g_screen.windowWidth = g_screen.savedWidth;
    g_screen.windowHeight = g_screen.savedHeight;
}

// The next idle read at the command prompt then sends the first-prompt event again.
void FirstPromptMarkClear() {
    g_entry.firstPromptSent = 0;
}

void DefaultNameRestore() {
    // The default name is the drawing's: nothing of its own is kept yet.
}

void SupportListCounterClear() {}

// The released state is tested first and set last, so a null context or a second release changes
// nothing. The pointers are only set to null; no memory is freed here.
void PickContextRelease(PickContext* context) {
    if (!context || context->state == kPickContextReleased) return;
    context->pickBuffers = nullptr;
    context->nodeList = nullptr;
    context->query = nullptr;
    context->state = kPickContextReleased;
}

}  // namespace drafter
