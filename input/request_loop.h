// The request service loop: InputGet hands control to the interpreter side and serves its requests.
//
// The editor puts a request kind in the op word and sends the buffer (input/request_channel.h); the
// interpreter side answers with requests of its own (get a point, a distance, a keyword, a text; draw a
// vector; read a setting; run an application function ...), each served and answered with op 4 (or the
// op its service chose), until an ending op gives control back:
//
//     if (InputGet(kInputGetCommandItem) < 0) ...  // the channel failed: the editor reads its own commands
//
// Input requests run the value readers (input/point_input.h, input/value_readers.h) with the options the
// interpreter side set beforehand (op 51); the complete input state is saved around every request and
// restored after it, so a request served in the middle of a command leaves the command's input as it was.
// Two filters refuse requests with op 5: the application filter (ProgramErrorNumber 85) and the
// restricted state of the request-filter word.
//
// The services of the layers above (the engine, the variables, the applications, the programmable
// dialogs, the display) come through RequestLoopServicesSet; until one is installed its request is
// answered by its least form, which for a service that returns data is the refusal op 5.
#pragma once

#include <cstdint>

#include "foundation/text_match.h"  // WildcardMatchList, which the name request answers with
#include "input/input_state_record.h"
#include "input/request_channel.h"

namespace drafter {

// ---- Request kinds the editor sends (the interpreter side reads them: never renumber) -------------------

constexpr int kInputGetEvaluateText = 2;   // evaluate: flags byte at offset 2, the expression from offset 3
constexpr int kInputGetCommandLookup = 6;  // does the interpreter side define this command word?
constexpr int kInputGetCommandItem = 7;    // the next command item in interpreter-command mode
constexpr int kInputGetSessionStart = 9;   // start-up program names and the session number
constexpr int kInputGetHandshake = 10;     // program start-up; answer op 3: no interpreter
constexpr int kInputGetMessageShown = 13;  // a message was shown in interpreter-command mode
constexpr int kInputGetFileSave = 14;
constexpr int kInputGetFileOpen = 15;
constexpr int kInputGetSessionEnd = 16;
constexpr int kInputGetEvaluate = 17;  // evaluate the text in the command-line buffer
constexpr int kInputGetSessionBegin = 22;
constexpr int kInputGetSourceQuery = 24;  // input-availability test: sent as 7
constexpr int kInputGetReadingEnd = 25;   // ends the reading state

// ---- Ops the interpreter side sends (never renumber) ----------------------------------------------------

// Ops that end the wait.
constexpr int kOpAnswerGiven = 1;
constexpr int kOpAnswerGivenAlt = 2;
constexpr int kOpInterpreterDone = 3;
constexpr int kOpReading = 19;
constexpr int kOpAnswerGiven82 = 82;
constexpr int kOpAnswerGiven99 = 99;
constexpr int kOpLeave103 = 608;  // leave op 103 in the buffer
constexpr int kOpLeave4 = 609;
constexpr int kOpLeave5 = 610;

// Answers the editor gives.
constexpr int kOpAnswerReady = 4;
constexpr int kOpRefused = 5;
constexpr int kOpCancelled = 13;
constexpr int kOpBatch = 11;      // a batch of a multi-buffer answer; more follows
constexpr int kOpBatchTaken = 2;  // the interpreter side's answer to a batch
constexpr int kOpNoBreak = -4;    // op 18
constexpr int kOpBreak = -5;
constexpr int kOpLeft103 = 103;

// The input-request ops.
constexpr int kOpGetPoint = 8;
constexpr int kOpGetDistance = 9;
constexpr int kOpGetReal = 10;
constexpr int kOpGetAngleRaw = 11;
constexpr int kOpGetText = 12;
constexpr int kOpGetInteger = 13;
constexpr int kOpGetAngle = 48;
constexpr int kOpInputOptions = 51;
constexpr int kOpGetKeyword = 52;
constexpr int kOpGetCorner = 53;

// ---- Service state ---------------------------------------------------------------------------------------

// Bits of the request-filter word.
constexpr std::uint16_t kFilterRestricted = 0x1;  // some requests are refused
constexpr std::uint16_t kFilterRefused = 0x2;     // a request was refused

// Error numbers the loop leaves in ProgramErrorNumber (editing/editing_hooks.h); programs read them.
constexpr int kProgramErrorInvalidName = 1;
constexpr int kProgramErrorNoArgument = 47;
constexpr int kProgramErrorRefused = 85;
constexpr int kProgramErrorNotText614 = 93;
constexpr int kProgramErrorNotText615 = 94;

// The pending input options' default request flags (empty input allowed, 3-D points).
constexpr std::uint32_t kPendingFlagsDefault = 0x4004;

// Option bits of op 51 (the interpreter side sends them: never renumber).
constexpr int kOptionNoEmpty = 0x1;      // removes request flag 0x4
constexpr int kOptionNoZero = 0x2;       // adds 0x800
constexpr int kOptionNoNegative = 0x4;   // adds 0x1000
constexpr int kOptionNoLimits = 0x8;     // adds 0x200
constexpr int kOptionDialogMode = 0x20;  // the next input reads in dialog mode 2
constexpr int kOptionDistance2D = 0x40;  // adds 0x400000
constexpr int kOptionAnyText = 0x80;     // adds 0x400
constexpr std::uint32_t kInputNoLimits = 0x200;

struct RequestLoopState {
    int reading;                 // set by op 19: new request kinds are recorded instead of sent
    int lastKind;                // the kind of the latest InputGet
    std::uint16_t filterWord;    // kFilter... bits
    std::uint16_t filterAllow;   // non-zero: ops 14, 15 and 61 pass the restricted state
    std::int16_t servingDepth;   // interactive requests being served
    std::uint32_t pendingFlags;  // the pending input options
    int pendingDialogMode;       // kOptionDialogMode was set
    char pendingKeywords[512];   // "" for none
};
RequestLoopState& RequestLoopStateGet();
// Back to the start: not reading, filters off, depth 0, default options.
void RequestLoopReset();

// Applies the pending input options to the request (flags, keyword list, dialog mode), and puts the
// options back to their default. keywords receives the keyword list (the request points at it).
void InputRequestApplyKeywords(struct InputRequest* request, char* keywords, std::size_t size);
// Copies keyword number n (from 1) of list into out (size bytes): its local word; "" when there is none.
void KeywordListFirst(const char* list, int n, char* out, std::size_t size);
// WildcardMatchList (foundation/text_match.h) answers the request for a name against a pattern list.

// ---- Services of the layers above ------------------------------------------------------------------------

struct RequestLoopServices {
    // InputStateSave (kind, record, request flags, out) / InputStateRestore (record): the loop keeps the
    // records on its stack around every request, kind 2 for the interactive ones, else kind 1.
    void (*inputStateSave)(int kind, InputStateRecord* record, InputRequestFlags* flags, int* out) = nullptr;
    void (*inputStateRestore)(InputStateRecord* record) = nullptr;
    // The engine service of op 5 (busy: 5) and the system variable of op 6: the answer op.
    int (*guardedEngineService)(RequestChannel& channel) = nullptr;
    int (*sysVarGet)(RequestChannel& channel) = nullptr;
    // InterpreterRequestHandler: every op the loop does not serve itself; 0 when it set the answer op.
    int (*interpreterRequestHandler)(int op, RequestChannel& channel) = nullptr;
    // ApplicationFilter: 0 refuses the op while an application restricts requests.
    int (*applicationFilter)(int op) = nullptr;
    // ApiRunApplication (ops 100, 101, 606, 616-619, 621, 622): the answer op.
    int (*runApplication)(int op, RequestChannel& channel) = nullptr;
    // ApplicationServices of ops 614, 615 (on a text) and 620: a 16-bit result, or -1 when refused.
    int (*applicationService)(int op, const char* text) = nullptr;
    // The program services of the interpreter side (ops 41, 42, 44, 68, 76, 77, 78, 80, 81, 87, 90, 93, 118,
    // 119, 220, 221): the answer op.
    int (*programService)(int op, RequestChannel& channel) = nullptr;
    // Closes the open programmable dialogs (op 3).
    void (*programmableDialogsClose)() = nullptr;
    // SettingDup: a pool copy of a named setting (freed by the loop), null when unset.
    char* (*settingDup)(const char* name) = nullptr;
    // The prompt line (op 7); without it the text goes to the console.
    void (*promptLineShow)(const char* text) = nullptr;
    // Op 15: the text screen is shown and the pending interface refreshes run.
    void (*textScreenShown)() = nullptr;
    // Op 40: redraws the current viewport.
    void (*redrawCurrentViewport)() = nullptr;
    // Op 61: clears the text screen (in output mode 3) or flushes the pending display-queue records.
    void (*textScreenClear)(int outputMode) = nullptr;
    // Ops 74, 75: pumps pending window messages.
    void (*messagePumpNow)() = nullptr;
    // Op 79: an alert; without it the text goes to the console.
    void (*showAlert)(const char* text) = nullptr;
    // Ops 69, 70: TableRecordShortService (index, value, flag); 0 refused.
    int (*tableRecordShortService)(int index, int value, int flag) = nullptr;
    // Op 95: a state word of the editor.
    int (*editorStateWord)() = nullptr;
};
// Installs the services (copied) and returns the previous ones.
RequestLoopServices RequestLoopServicesSet(const RequestLoopServices& services);

// ---- The loop --------------------------------------------------------------------------------------------

// Hands control to the interpreter side with the request kind and serves its requests until an ending op:
// 0, or -1 when the channel failed (no answer, or the application's task could not run).
int InputGet(int kind);

}  // namespace drafter
