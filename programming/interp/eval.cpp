// Evaluation, application, binding, errors and the top level.
#include "programming/interp/eval.h"

#include <pthread.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/message_file.h"
#include "programming/interp/builtins.h"
#include "programming/interp/fixed_names.h"
#include "programming/interp/print.h"
#include "programming/interp/reader.h"

namespace drafter::interp {
namespace {

// Stack kept free below the evaluator: printing may go this far down, evaluation 600 bytes less.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStackReserve = 4 * 65536;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Sanitizer instrumentation makes stack frames larger, so those builds keep 262144 bytes free
// instead of 65536.
constexpr std::size_t kStackReserve = 4 * 65536;
#else
constexpr std::size_t kStackReserve = 65536;
#endif
#else
constexpr std::size_t kStackReserve = 65536;
#endif
constexpr std::size_t kEvalExtraReserve = 600;
// Evaluations between two break queries.
constexpr int kBreakPollEvery = 17;

// Null members stay null here and mean "use the default". Code that calls a hook straight from
// this record has to test it first, as CellEval and CellApply do.
InterpHooks g_hooks;
// Both symbols are set by InterpReset and are null before its first run. They point into the heap,
// so InterpReset has to look them up again after it frees the cells.
Cell* g_true = nullptr;
Cell* g_quiet = nullptr;

// The guards compare this address with a lower limit, which relies on a stack that grows
// downwards.
char* StackPosition() {
    return static_cast<char*>(__builtin_frame_address(0));
}

void DefaultOutput(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The plain name wins over the suffixed one. The suffix is tried whenever the plain name is not a
// regular file, even if the name already has an extension; a directory of that name does not count
// as found.
bool DefaultFindFile(const char* name, const char* suffix, std::string* path) {
    struct stat st {};
    std::string candidate = name;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        *path = candidate;
        return true;
    }
    if (suffix && *suffix) {
        candidate += suffix;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

// Gives the symbol itself, not its value, so it can head a call list. InterpTopLevelRun checks
// IsDefinedFunction first, so that a missing symbol never reaches the call.
Cell* ErrorHandlerSymbol() {
    return InterpLookupSymbol(kNameErrorHandler);
}

// Two spaces per level: depths -1 and 0 print nothing, depth 2 prints four spaces.
void TraceIndent() {
    for (int i = 0; i < InterpStateMain().traceDepth; ++i) InterpOutputText("  ");
}

}  // namespace

// ---- Hooks -----------------------------------------------------------------------------------------------

InterpHooks InterpHooksInstall(const InterpHooks& hooks) {
    // The previous record is returned by value, so a caller can install its own hooks for a while
    // and then put the old ones back.
    const InterpHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

const InterpHooks& InterpHooksCurrent() {
    // The defaults go into a copy, leaving g_hooks as installed. The copy is shared and refreshed
    // by each call, so a held reference changes with later calls. Only output and findFile are
    // filled in; the other hooks may still be null.
    static InterpHooks current;
    current = g_hooks;
    if (!current.output) current.output = &DefaultOutput;
    if (!current.findFile) current.findFile = &DefaultFindFile;
    return current;
}

const char* InterpMessage(int group, int item, const char* fallback) {
    if (g_hooks.messageText) {
        if (const char* text = g_hooks.messageText(group, item)) return text;
    }
    return MsgTextOr(group, item, fallback);
}

// ---- Errors ----------------------------------------------------------------------------------------------

void InterpRaiseError(const char* text) {
    InterpState& s = InterpStateMain();
    if (s.errorCount < 0) std::exit(2);
    // An error in the middle of a channel read skips ChannelReadGuardLeave; with the flag left
    // set, the next ChannelReadGuardEnter would raise (395,6).
    s.readGuard = false;
    s.lastError = text ? text : "";
    // A null text unwinds quietly: no message is printed and the top level does not call the
    // handler, though the error still counts.
    s.errorPending = text != nullptr;
    ++s.errorCount;
    if (text && !IsDefinedFunction(kNameErrorHandler)) {
        // A message longer than 599 characters is cut here; lastError and the thrown InterpError
        // keep the full text.
        char line[600];
        std::snprintf(line, sizeof line, InterpMessage(kMsgGroupEval, kMsgErrorFormat, "error: %s"), text);
        InterpFlushPrint(true);
        InterpMessageScratch() = line;
        InterpOutputLine();
        InterpOutputLineEnd();
    }
    // The whole chain is undone before the throw. The BindingScope destructors that run during
    // unwinding then find an empty chain and do nothing, although their marks are no longer on it.
    BindingRestore(nullptr);
    s.traceDepth = -1;
    s.trace = false;
    throw InterpError{s.lastError};
}

void InterpRaiseMessage(int group, int item) {
    // The text is copied because InterpRaiseError may ask for another message while it still needs
    // this one.
    const std::string text = InterpMessage(group, item, "error");
    InterpRaiseError(text.c_str());
}

void InterpBadArgType() {
    InterpRaiseMessage(kMsgGroupEval, kMsgBadArgType);
}
void InterpBadArgValue() {
    InterpRaiseMessage(kMsgGroupEval, kMsgBadArgValue);
}

// ---- State -----------------------------------------------------------------------------------------------

InterpState& InterpStateMain() {
    static InterpState state;
    return state;
}

void InterpTraceDepthReset() {
    InterpStateMain().traceDepth = -1;
}

void InterpStackGuardsSet(void* stackBase) {
    // The base is the low end of the stack. With a base of B, printing may go down to B + 65536
    // and evaluation to B + 66136 in a plain build, so evaluation stops first and an error can
    // still be printed.
    char* base = static_cast<char*>(stackBase);
    if (!base) {
        pthread_attr_t attr;
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &address, &size);
            pthread_attr_destroy(&attr);
        }
        base = static_cast<char*>(address);
        // The main thread's stack may be reported larger than what is mapped yet; keep to 8 MiB below here.
        char* here = StackPosition();
        // This also covers a failed query, where base is still null. A base passed in by the
        // caller is used as given.
        if (!base || here - base > (8L << 20)) base = here - (8L << 20);
    }
    InterpState& s = InterpStateMain();
    s.printGuard = base + kStackReserve;
    s.evalGuard = base + kStackReserve + kEvalExtraReserve;
}

bool InterpStackLow() {
    // A null guard turns the check off, which is the state until InterpStackGuardsSet has run.
    const char* guard = InterpStateMain().evalGuard;
    return guard && StackPosition() < guard;
}

bool InterpPrintStackLow() {
    const char* guard = InterpStateMain().printGuard;
    return guard && StackPosition() < guard;
}

// ---- Evaluation ------------------------------------------------------------------------------------------

Cell* CellEval(Cell* cell) {
    InterpState& s = InterpStateMain();
    // The counter runs from 0 to 16: the 17th evaluation brings it to 17, resets it and asks the
    // query. Null cells count too, since the null test comes later.
    if (++s.evalCounter >= kBreakPollEvery) {
        s.evalCounter = 0;
        if (g_hooks.breakQuery && g_hooks.breakQuery() == 1) InterpRaiseMessage(kMsgGroupEval, kMsgBreak);
    }
    if (InterpStackLow()) InterpRaiseMessage(kMsgGroupEval, kMsgTooDeep);
    // The trace flag holds just for the call whose head symbol was evaluated last. Clearing it
    // here keeps a traced symbol from marking a later, unrelated call.
    s.trace = false;
    if (!cell) return nullptr;
    switch (cell->type) {
        case kCellBuiltin:
        case kCellInteger:
        case kCellString:
        case kCellReal:
        case kCellEntityName:
        case kCellSelectionSet:
            return cell;
        case kCellPair:
            return CellApply(cell);
        case kCellSymbol:
        case kCellShortSymbol:
            if (cell->flags & kCellTraced) {
                char name[kShortNameMax + 1];
                s.trace = true;
                // tracedName takes a copy, because a short symbol's name lives in the local
                // buffer.
                s.tracedName = SymbolName(cell, name);
            }
            return SymbolValue(cell);
        default:
            InterpRaiseMessage(kMsgGroupEval, kMsgCannotEvaluate);
    }
}

Cell* CellApply(Cell* list) {
    ProtectFrame<2> keep;
    keep[0] = list;
    Cell* function = CellEval(Car(list));
    // The function is protected as well as the list: its own body may rebind the symbol it came
    // from, after which nothing else might keep the running definition alive.
    keep[1] = function;
    if (!function) InterpRaiseMessage(kMsgGroupEval, kMsgNullFunction);
    switch (function->type) {
        case kCellBuiltin:
            return CellBuiltin(function)(Cdr(list));
        case kCellPair:
            return InterpCallFunction(function, Cdr(list));
        case kCellAppFunction:
        case kCellAppFunctionEvents:
            // Without an application hook the call ends as (383,5), like any other value that is
            // not a function.
            if (g_hooks.appCall) return g_hooks.appCall(function, Cdr(list));
            [[fallthrough]];
        default:
            InterpRaiseMessage(kMsgGroupEval, kMsgNotFunction);
    }
}

Cell* InterpCallFunction(Cell* definition, Cell* arguments) {
    InterpState& s = InterpStateMain();
    // Read at once, because evaluating the arguments and the body goes through CellEval, which
    // clears the flag.
    const bool tracing = s.trace;
    if (tracing) {
        // The depth starts at -1, so the outermost traced call runs at depth 0 without indent. The
        // matching decrement is skipped on an error, where InterpRaiseError sets the depth back to
        // -1.
        ++s.traceDepth;
        TraceIndent();
        InterpOutputText(InterpMessage(kMsgGroupEval, kMsgTraceEntering, "Entering"));
        InterpOutputText(" ");
        InterpOutputText(s.tracedName.c_str());
        InterpOutputText(": ");
    }
    ProtectFrame<3> keep;
    keep[0] = definition;
    keep[1] = arguments;
    // With the header dropped, the rest has the same (parameters . body) shape as a definition
    // without one.
    if (Cell* head = Car(definition); head && head->type == kCellFunctionHeader) {
        ++head->first.integer;  // use count
        definition = Cdr(definition);
        keep[0] = definition;
    }
    Cell* parameters = Car(definition);
    // A null parameter list is valid and means a function without parameters.
    if (parameters && parameters->type != kCellPair) InterpRaiseMessage(kMsgGroupEval, kMsgBadParameters);
    Cell* value = nullptr;
    {
        BindingScope scope;
        s.trace = tracing;
        InterpBindParameters(parameters, arguments);
        // Swapping in after all arguments are evaluated lets each argument see the caller's
        // values. With parameters (X Y) called with 1 and X, Y gets the caller's X, not 1.
        BindingSwapIn(scope.Mark());
        if (tracing) InterpOutputLineEnd();
        // The last form's value is the result; an empty body gives null. The block ends before the
        // trace prints the result, so the caller's bindings are back by then.
        for (Cell* body = Cdr(definition); body; body = Cdr(body)) {
            value = CellEval(Car(body));
            keep[2] = value;
        }
    }
    if (tracing) {
        TraceIndent();
        InterpOutputText(InterpMessage(kMsgGroupEval, kMsgTraceResult, "Result:"));
        InterpOutputText(" ");
        InterpPrintValue(value, kPrintQuoted);
        InterpOutputLineEnd();
        --s.traceDepth;
    }
    return value;
}

// A symbol is followed one step only. Names are interned, so comparing pointers is enough to
// recognise LAMBDA. CellApply does no such stripping: there a leading LAMBDA would be taken for
// the parameter list and raise (383,7).
Cell* InterpFunctionOf(Cell* value) {
    if (IsSymbol(value)) value = SymbolValue(value);
    if (IsPair(value) && Car(value) == InterpInternName("LAMBDA")) return Cdr(value);
    return value;
}

Cell* InterpApplyValues(Cell* function, Cell* values) {
    ProtectFrame<3> keep;
    keep[0] = function = InterpFunctionOf(function);
    keep[1] = values;
    // The values are quoted so that applying evaluates each to itself.
    Cell* quote = InterpInternName("QUOTE");
    Cell* head = nullptr;
    Cell* tail = nullptr;
    for (Cell* v = values; v; v = Cdr(v)) {
        // The values (A 3) become ((QUOTE A) (QUOTE 3)), so a routine that evaluates its arguments
        // gets the symbol A and not its value. This depends on the QUOTE symbol still being bound
        // to a quoting routine.
        Cell* quoted = CellCons(quote, CellCons(Car(v), nullptr));
        Cell* link = CellCons(quoted, nullptr);
        if (tail) {
            tail->second.cell = link;
        } else {
            head = link;
            // Protecting the head is enough for the links added later, since they all hang from
            // it.
            keep[2] = head;
        }
        tail = link;
    }
    if (!function) InterpRaiseMessage(kMsgGroupEval, kMsgNullFunction);
    switch (function->type) {
        case kCellBuiltin:
            return CellBuiltin(function)(head);
        case kCellPair:
            return InterpCallFunction(function, head);
        case kCellAppFunction:
        case kCellAppFunctionEvents:
            if (g_hooks.appCall) return g_hooks.appCall(function, head);
            [[fallthrough]];
        default:
            InterpRaiseMessage(kMsgGroupEval, kMsgNotFunction);
    }
}

// ---- Binding ---------------------------------------------------------------------------------------------

void InterpBindParameters(Cell* parameters, Cell* arguments) {
    InterpState& s = InterpStateMain();
    const bool tracing = s.trace;
    Cell* separator = InterpInternName(kNameLocalsSeparator);
    ProtectFrame<2> keep;
    keep[0] = parameters;
    keep[1] = arguments;
    // Stops at the separator, or when either list runs out. Bindings are only queued here; if an
    // argument raises an error, the queued ones were not swapped in and are simply dropped.
    while (parameters && arguments) {
        Cell* name = Car(parameters);
        if (name == separator) break;
        Cell* value = ArgNextEval(&arguments);
        if (tracing) {
            InterpPrintValue(value, kPrintQuoted);
            InterpOutputText(" ");
        }
        BindingPush(name, value);
        parameters = Cdr(parameters);
    }
    if (parameters && Car(parameters) == separator) {
        for (parameters = Cdr(parameters); parameters; parameters = Cdr(parameters)) {
            BindingPush(Car(parameters), nullptr);
        }
    }
    // For parameters (A B) plus locals, one argument leaves B unmatched, and three leave an
    // argument over; both raise (383,9). Locals cannot be filled by the caller.
    if (parameters || arguments) InterpRaiseMessage(kMsgGroupEval, kMsgArgumentCount);
}

// Queues the binding without touching the symbol's value, which changes in BindingSwapIn. The new
// link's extra word is 0 because CellAlloc clears it.
void BindingPush(Cell* symbol, Cell* value) {
    if (!IsSymbol(symbol)) InterpBadArgType();
    Cell* pair = CellCons(symbol, value);
    Cell* link = CellCons(pair, BindingChainHead());
    BindingChainHead() = link;
}

// A chain entry's extra word is 1 once its binding is swapped in: only those are put back.
void BindingSwapIn(Cell* mark) {
    for (Cell* link = BindingChainHead(); link && link != mark; link = Cdr(link)) {
        if (link->extra.integer) continue;
        Cell* pair = Car(link);
        Cell* symbol = Car(pair);
        // The pair and the symbol trade values. If X holds 5 and is bound to 7, the pair (X . 7)
        // becomes (X . 5) and X holds 7; BindingRestore later copies the 5 back.
        Cell* old = SymbolValue(symbol);
        SymbolValueSet(symbol, Cdr(pair));
        pair->second.cell = old;
        link->extra.integer = 1;
    }
}

void BindingRestore(Cell* mark) {
    Cell*& head = BindingChainHead();
    // Goes from newest to oldest, so when nested calls bind the same symbol, the outermost saved
    // value is written last. A null mark empties the whole chain.
    while (head && head != mark) {
        if (head->extra.integer) {
            Cell* pair = Car(head);
            SymbolValueSet(Car(pair), Cdr(pair));
        }
        head = Cdr(head);
    }
}

// ---- Arguments -------------------------------------------------------------------------------------------

Cell* ArgNext(Cell** list) {
    if (!*list) InterpRaiseMessage(kMsgGroupArgs, kMsgTooFewArgs);
    if ((*list)->type != kCellPair) InterpRaiseMessage(kMsgGroupArgs, kMsgArgsNotList);
    Cell* argument = Car(*list);
    *list = Cdr(*list);
    return argument;
}

Cell* ArgNextEval(Cell** list) {
    ProtectFrame<1> keep;
    // Saved before ArgNext moves the caller's pointer on, so the argument expression stays
    // protected while it is evaluated.
    keep[0] = *list;
    return CellEval(ArgNext(list));
}

namespace {
Cell* CheckKind(int kind, Cell* value) {
    bool ok = false;
    if (kind == kCellPair) {
        // Null counts as the empty list, so it passes here and fails for the other kinds. Numbers
        // are not converted: asking for a real and getting the integer 2 raises (383,15).
        ok = !value || value->type == kCellPair;
    } else if (kind == kCellSymbol) {
        ok = IsSymbol(value);
    } else {
        ok = value && value->type == kind;
    }
    if (!ok) InterpBadArgType();
    return value;
}
}  // namespace

Cell* ArgNextOfType(int kind, Cell** list) {
    return CheckKind(kind, ArgNext(list));
}
Cell* ArgNextEvalOfType(int kind, Cell** list) {
    return CheckKind(kind, ArgNextEval(list));
}

void ArgCheckEnd(Cell* more) {
    if (more) InterpRaiseMessage(kMsgGroupArgs, kMsgTooManyArgs);
}

// Judges by shape alone: ((X) 1) and (null 1) count as functions, (1 2) does not. Builtin cells do
// not count, so an error handler bound to a builtin is not called.
bool IsFunctionValue(const Cell* value) {
    if (!value) return false;
    if (value->type == kCellAppFunction || value->type == kCellAppFunctionEvents) return true;
    if (value->type != kCellPair) return false;
    const Cell* first = Car(value);
    return !first || first->type == kCellPair || first->type == kCellFunctionHeader;
}

bool IsDefinedFunction(const char* name) {
    const Cell* symbol = InterpLookupSymbol(name);
    return symbol && IsFunctionValue(SymbolValue(symbol));
}

Cell* InterpTrue() {
    return g_true;
}
Cell* InterpQuiet() {
    return g_quiet;
}

// ---- Top level -------------------------------------------------------------------------------------------

Cell* InterpReadEvalText(const char* text) {
    InterpSetInput(text);
    ProtectFrame<2> keep;
    for (;;) {
        bool atEnd = false;
        keep[0] = InterpRead(&atEnd);
        if (atEnd) break;
        // Each expression is evaluated before the next is read. The result loses its protection on
        // return, so the caller must protect it before allocating.
        keep[1] = CellEval(keep[0]);
    }
    InterpSetInput(nullptr);
    return keep[1];
}

// Pending text is flushed while buffering and the output file are still in place. The error count
// and pending flag are left alone, because InterpTopLevelRun reads them right after this.
void InterpTopLevelReset() {
    BindingRestore(nullptr);
    InterpSetInput(nullptr);
    InterpFlushPrint(true);
    InterpSetBuffered(false);
    InterpOutputFileSet(nullptr);
    InterpState& s = InterpStateMain();
    s.trace = false;
    s.traceDepth = -1;
}

int InterpTopLevelRun(void (*body)(void*), void* data) {
    InterpState& s = InterpStateMain();
    int answer = 0;
    try {
        body(data);
    } catch (const InterpError&) {
        answer = -3;
        InterpTopLevelReset();
    }
    // The error handler runs while the count is at most 1; an error inside it is counted and not handled.
    while (s.errorCount > 0 && s.errorCount <= 1 && s.errorPending) {
        s.errorPending = false;
        if (!IsDefinedFunction(kNameErrorHandler)) break;
        try {
            ProtectFrame<1> keep;
            keep[0] = CellCons(ErrorHandlerSymbol(), CellCons(CellMakeString(s.lastError.c_str()), nullptr));
            keep[0] = CellEval(keep[0]);
            InterpPrintValue(keep[0], kPrintQuoted);
            InterpOutputLineEnd();
        } catch (const InterpError&) {
            InterpTopLevelReset();
        }
    }
    s.errorPending = false;
    s.errorCount = 0;
    s.started = true;
    return answer;
}

namespace {
// Carries the text in and the value out through the void pointer, since the body is a plain
// function pointer and its lambda cannot capture.
struct EvalJob {
    const char* text;
    Cell* value;
};
}  // namespace

int InterpTopLevelEval(const char* text, Cell** value) {
    EvalJob job{text, nullptr};
    const int answer = InterpTopLevelRun(
        [](void* data) {
            auto* j = static_cast<EvalJob*>(data);
            j->value = InterpReadEvalText(j->text);
        },
        &job);
    // The value handed out is not protected; the caller must protect it before the next
    // allocation.
    if (value) *value = answer == 0 ? job.value : nullptr;
    return answer;
}

namespace {
// The output hook has no data argument, so the target string is reached through this pointer.
std::string* g_capture = nullptr;
void CaptureOutput(const char* text) {
    *g_capture += text;
}
}  // namespace

std::string InterpReadEvalPrint(const char* text) {
    std::string captured;
    // Saved and put back at the end, so a call made while another capture is running does not lose
    // the outer one.
    std::string* outerCapture = g_capture;
    g_capture = &captured;
    InterpHooks hooks = g_hooks;
    hooks.output = &CaptureOutput;
    const InterpHooks previous = InterpHooksInstall(hooks);
    EvalJob job{text, nullptr};
    InterpTopLevelRun(
        [](void* data) {
            auto* j = static_cast<EvalJob*>(data);
            ProtectFrame<1> keep;
            keep[0] = InterpReadEvalText(j->text);
            InterpPrintValue(keep[0], kPrintQuoted);
            InterpOutputLineEnd();
        },
        &job);
    // Text still buffered has to be flushed while the capture hook is installed, or it would go to
    // the previous output and be missing from the answer.
    InterpFlushPrint(true);
    InterpHooksInstall(previous);
    g_capture = outerCapture;
    return captured;
}

// Frees the whole heap, so no cell pointer taken earlier may be used afterwards. The stack guards
// and the lower-case setting are carried over because they do not depend on the heap; the rest of
// the state returns to its defaults.
void InterpReset() {
    SymbolTableReset();
    InterpClearRoots();
    InterpState& s = InterpStateMain();
    char* evalGuard = s.evalGuard;
    char* printGuard = s.printGuard;
    const bool lowerCase = s.lowerCaseNames;
    s = InterpState{};
    s.evalGuard = evalGuard;
    s.printGuard = printGuard;
    s.lowerCaseNames = lowerCase;
    InterpSetInput(nullptr);
    InterpOutputReset();
    InterpInitialise();
    g_true = InterpInternName(kNameTrue);
    g_quiet = InterpQuietSymbol();
}

// ---- Channel-read guard ----------------------------------------------------------------------------------

void ChannelReadGuardEnter() {
    InterpState& s = InterpStateMain();
    // Raising clears the flag, so after a nested entry fails the guard is free again.
    if (s.readGuard) InterpRaiseMessage(kMsgGroupChannelRead, kMsgReadNested);
    s.readGuard = true;
}

void ChannelReadGuardLeave() {
    InterpState& s = InterpStateMain();
    if (!s.readGuard) InterpRaiseMessage(kMsgGroupChannelRead, kMsgReadUnbalanced);
    s.readGuard = false;
}

// Clears the flag whether or not it is set, and raises nothing.
void ChannelReadGuardReset() {
    InterpStateMain().readGuard = false;
}

}  // namespace drafter::interp
