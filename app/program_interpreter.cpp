#include "app/program_interpreter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/menus/menu_files.h"
#include "app/support/support_files.h"
#include "display/list_request.h"
#include "input/line_input.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "programming/api/app_connection.h"
#include "programming/channel/server.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/cells.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"
#include "programming/interp/request_loop.h"

namespace drafter {

namespace {

int g_sessions = 0;

// Record 0 of the answer as the text a prompt reads: numbers, points "x,y[,z]", texts → its length, or -1.
int AnswerAsLine(RequestChannel& channel, char* out, std::size_t size) {
    const int type = ChannelRecordType(channel, 0);
    const std::size_t at = ChannelValueOffset(0);
    int n = -1;
    switch (type) {
        case kTypedShort:
            n = std::snprintf(out, size, "%d", ChannelGet16(channel, at));
            break;
        case kTypedLong:
            n = std::snprintf(out, size, "%d", ChannelGet32(channel, at));
            break;
        case kTypedReal:
            n = std::snprintf(out, size, "%.16g", ChannelGetReal(channel, at));
            break;
        case kTypedPoint2:
            n = std::snprintf(out, size, "%.16g,%.16g", ChannelGetReal(channel, at),
                              ChannelGetReal(channel, at + 8));
            break;
        case kTypedPoint3:
            n = std::snprintf(out, size, "%.16g,%.16g,%.16g", ChannelGetReal(channel, at),
                              ChannelGetReal(channel, at + 8), ChannelGetReal(channel, at + 16));
            break;
        case kTypedText: {
            const auto* text = reinterpret_cast<const char*>(channel.buffer + at);
            const void* end = std::memchr(text, 0, kChannelBufferSize - at);
            if (!end) return -1;
            n = std::snprintf(out, size, "%s", text);
            break;
        }
        case kChannelTypeLongText:
            if (!channel.longTextIn) return -1;
            n = std::snprintf(out, size, "%s", channel.longTextIn);
            break;
        default:
            return -1;
    }
    if (n < 0) return -1;
    return static_cast<int>(std::strlen(out));
}

// The list-request helpers' services (display/list_request.h), from the list-language side of this process.
InterpCell* HookIntern(const char* name) {
    return interp::InterpInternName(name);
}
InterpCell* HookCellAlloc(int type) {
    return interp::CellAlloc(type);
}
void HookRaise(const char* text) {
    interp::InterpRaiseError(text);
}
const char* HookMessage(int group, int item) {
    return interp::InterpMessage(group, item, nullptr);
}
InterpCell* HookArgumentNext(void* args) {
    auto** list = static_cast<interp::Cell**>(args);
    if (!list || !*list) return nullptr;
    return interp::ArgNextEval(list);
}
void HookArgumentError() {
    interp::InterpBadArgType();
}
InterpCell* HookSymbolFind(int table, const char* name) {
    return interp::InterpFindSymbol(name, table);
}

// Sends the expression (length bytes of it) as op 2 with flags and serves the interpreter's requests until
// it answers → true when it answered with a value (in record 0; a long text taken whole), false when the
// evaluation failed (its message was printed) or the exchange broke.
bool EvaluateOnChannel(RequestChannel& channel, const char* expression, std::size_t length, int flags) {
    ChannelClear(channel);
    channel.buffer[2] = static_cast<std::uint8_t>(flags);
    std::memcpy(channel.buffer + 3, expression, length);
    channel.buffer[3 + length] = 0;
    if (InputGet(kInputGetEvaluateText) < 0) return false;
    if (ChannelOpGet(channel) != kOpAnswerGiven) return false;
    // A value too long for the buffer comes as a long text: it is taken whole (the interpreter side waits
    // for it) even when it is not used.
    if (ChannelRecordType(channel, 0) == kChannelTypeLongTextHeader) {
        channel.cursor = 0;
        if (ChannelPopRecord(channel) < 0) return false;
    }
    return true;
}

// The program file's loaders: "(load PATH)" with the path as a quoted text (quotes and backslashes
// escaped, so any path reads back as itself), nothing printed but a failure's message. A path whose
// expression does not fit the request is refused rather than cut.
bool ProgramFileLoadSend(const char* path) {
    RequestChannel& channel = RequestChannelMain();
    if (!channel.connected || !path || !*path) return false;
    const std::string expression = "(load " + interp::InterpQuoteString(path) + ")";
    if (expression.size() > static_cast<std::size_t>(kEvaluateTextMax)) return false;
    return EvaluateOnChannel(channel, expression.c_str(), expression.size(), kEvaluateNeverPrint);
}
int MenuProgramLoad(const char* path) {
    return ProgramFileLoadSend(path) ? 1 : 0;
}
// The function name and the mode are the application hosting's: the source program is loaded, and what it
// defines (C:WORD commands, functions) is there for the session.
int SourceProgramLoad(const char* path, const char* /*functionName*/, int /*mode*/) {
    return ProgramFileLoadSend(path) ? 0 : -1;
}

// An external function (an application's function cell) called with no arguments → its value.
InterpCell* HookExternalCall(InterpCell* function) {
    if (!function || (function->type != interp::kCellAppFunction && function->type != interp::kCellAppFunctionEvents))
        return nullptr;
    auto* owner = static_cast<interp::AppRecord*>(function->second.pointer);
    const int number = static_cast<int>(function->extra.integer & 0xFFFF);
    return interp::AppCallFunctionAlt(nullptr, owner, number);
}

// An external function the program side drops: marked, so that no later call reaches its application.
void HookExternalRelease(InterpCell* function) {
    if (function) function->flags |= kCellReleased;
}

}  // namespace

int InterpreterSend(const char* expression, int /*fromMenu*/) {
    RequestChannel& channel = RequestChannelMain();
    if (!channel.connected || !expression) return 0;
    const bool inside = CommandEntryStateGet().inputDepth > 0;
    std::size_t length = std::strlen(expression);
    if (length > static_cast<std::size_t>(kEvaluateTextMax)) length = kEvaluateTextMax;
    InputState& input = InputStateGet();
    // The prompt the entry reads again under (the requests may show others).
    char prompt[sizeof input.lastPrompt];
    std::memcpy(prompt, input.lastPrompt, sizeof prompt);
    const auto readAgain = [&] {
        PromptShow(prompt, 0);
        return -1;
    };
    if (!EvaluateOnChannel(channel, expression, length, inside ? kEvaluateQuietValue : kEvaluatePrint))
        return readAgain();
    if (!inside) return readAgain();
    const int answered = AnswerAsLine(channel, input.line, sizeof input.line);
    return answered < 0 ? readAgain() : answered;
}

int ProgramWordTake(const char* word) {
    if (!word || !*word || !RequestChannelMain().connected) return 0;
    char name[kEvaluateTextMax];
    std::snprintf(name, sizeof name, "%s%s", kProgramCommandFunctionPrefix, word);
    // The interpreter is asked about the name; the call it then composes ("(C:WORD)") runs next.
    if (ProgramCommandQuery(0, name, ")", 0) != 1) return 0;
    InputState& input = InputStateGet();
    char call[sizeof input.line];
    ProgramCommandQueueNext();
    std::snprintf(call, sizeof call, "%s", input.line);
    input.line[0] = '\0';
    CommandTextQueue(call);
    return 1;
}

int ProgramSessionCount() {
    return g_sessions;
}

void ProgramSessionStart() {
    ProgramSessionStartNotify(++g_sessions);
}

void ProgramNoticeSend(int kind) {
    RequestChannel& channel = RequestChannelMain();
    if (!channel.connected || channel.closed) return;
    if (InputGet(kind) < 0) return;  // the channel failed: nothing more to tell
}

void ProgramInterpreterInstall() {
    ChannelServerMainSet(&interp::InterpMain);
    CommandEntryStateGet().interpreterSend = &InterpreterSend;
    WordHandlingHookSet(&ProgramWordTake);
    // Source program files (SupportFileLoad) and a menu's companion program load through "(load ...)". The
    // interpreter has no prepared form: a prepared file still answers not loaded.
    SupportLoaderHooks loaders = SupportLoaderHooksSet(SupportLoaderHooks{});
    loaders.sourceLoad = &SourceProgramLoad;
    SupportLoaderHooksSet(loaders);
    MenuWindowHooks menuWindow = MenuWindowHooksSet(MenuWindowHooks{});
    menuWindow.programLoad = &MenuProgramLoad;
    MenuWindowHooksSet(menuWindow);
    // The unpacking handler's text preparation and handler stay null (plain values).
    ListRequestHooks hooks{};
    hooks.intern = &HookIntern;
    hooks.cellAlloc = &HookCellAlloc;
    hooks.raiseError = &HookRaise;
    hooks.messageText = &HookMessage;
    hooks.eval = &interp::InterpEval;
    hooks.argumentNext = &HookArgumentNext;
    hooks.argumentError = &HookArgumentError;
    hooks.symbolFind = &HookSymbolFind;
    hooks.externalCall = &HookExternalCall;
    hooks.externalRelease = &HookExternalRelease;
    ListRequestHooksInstall(hooks);
    // In-process applications: the input loop's relay ops and application service, the task's turn.
    AppConnectionInstall();
}

}  // namespace drafter
