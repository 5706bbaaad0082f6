// The list-language evaluator: evaluation and application, shallow binding, errors and the top level.
//
// Evaluation: builtins, integers, strings, reals, entity names and selection sets evaluate to themselves; a
// list applies its first element's value to the rest; a symbol gives its value; anything else is error
// (383,3). Every 17th evaluation asks the break query; an evaluation below the stack guard raises (383,2).
//
// A call of a list-language function evaluates and binds every argument, then swaps the bindings in at once;
// names after the locals separator start as null. Every binding is put back on return and on the error path.
//
// Errors unwind as InterpError, the interpreter's own exception, and are caught only at the top level
// (InterpTopLevelRun): never let one cross a task switch or an editor frame. The top level then calls the
// error handler (fixed_names.h) with the error text while the error count is at most 1.
//
// The editor's side comes in through InterpHooks (output text, break query, message texts, file finding,
// application functions); each has a plain default so that the evaluator runs on its own.
#pragma once

#include <string>

#include "programming/interp/cells.h"

namespace drafter::interp {

// ---- Messages (group, item) ------------------------------------------------------------------------------

constexpr int kMsgGroupMemory = 382;
constexpr int kMsgNoCells = 1;
constexpr int kMsgNoText = 2;

constexpr int kMsgGroupEval = 383;
constexpr int kMsgBreak = 1;
constexpr int kMsgTooDeep = 2;
constexpr int kMsgCannotEvaluate = 3;
constexpr int kMsgNullFunction = 4;
constexpr int kMsgNotFunction = 5;
constexpr int kMsgTraceEntering = 6;
constexpr int kMsgBadParameters = 7;
constexpr int kMsgTraceResult = 8;
constexpr int kMsgArgumentCount = 9;
constexpr int kMsgErrorFormat = 11;
constexpr int kMsgBadArgType = 15;
constexpr int kMsgBadArgValue = 16;
// Reader errors.
constexpr int kMsgTokenTooLong = 20;
constexpr int kMsgUnclosedList = 21;
constexpr int kMsgStrayClose = 22;
constexpr int kMsgUnclosedString = 23;
constexpr int kMsgBadDot = 24;
// Arithmetic.
constexpr int kMsgDivideByZero = 25;

constexpr int kMsgGroupLoad = 386;
constexpr int kMsgCannotRead = 1;
constexpr int kMsgNotFound = 2;
constexpr int kMsgLoadFailed = 3;

constexpr int kMsgGroupArgs = 393;
constexpr int kMsgTooFewArgs = 1;
constexpr int kMsgArgsNotList = 2;
constexpr int kMsgTooManyArgs = 3;

constexpr int kMsgGroupChannelRead = 395;
constexpr int kMsgReadNested = 6;
constexpr int kMsgReadUnbalanced = 7;

// ---- Hooks -----------------------------------------------------------------------------------------------

struct InterpHooks {
    // Printed text for the editor's console (default: standard output).
    void (*output)(const char* text) = nullptr;
    // The break query: 1 when the user pressed break (default: never).
    int (*breakQuery)() = nullptr;
    // A message text (null: the message file, then the fallback).
    const char* (*messageText)(int group, int item) = nullptr;
    // Finds a file along the support path: true with the path (default: the name as given, with the
    // suffix added when the name has no extension, when that file exists).
    bool (*findFile)(const char* name, const char* suffix, std::string* path) = nullptr;
    // Calls an application function (types 14 and 46) with the unevaluated arguments (default: (383,5)).
    Cell* (*appCall)(Cell* function, Cell* args) = nullptr;
};
// Installs the record (copied) and answers the previous one.
InterpHooks InterpHooksInstall(const InterpHooks& hooks);
const InterpHooks& InterpHooksCurrent();

// The message text of (group, item): the hook's, the message file's, or fallback.
const char* InterpMessage(int group, int item, const char* fallback);

// ---- Errors ----------------------------------------------------------------------------------------------

struct InterpError {
    std::string text;
};

// The error exit: a negative error count ends the program with exit code 2; the text becomes the last error
// text and the count rises; without a defined error handler the message (383,11) is printed with the text;
// every binding is put back; then InterpError unwinds to the top level.
[[noreturn]] void InterpRaiseError(const char* text);
[[noreturn]] void InterpRaiseMessage(int group, int item);
[[noreturn]] void InterpBadArgType();   // (383,15)
[[noreturn]] void InterpBadArgValue();  // (383,16)

// ---- Evaluator state -------------------------------------------------------------------------------------

struct InterpState {
    short errorCount = 0;       // errors since the last top-level pass
    std::string lastError;      // the last error text
    bool errorPending = false;  // an error text waits for the handler
    bool started = false;       // set after the first top-level pass
    bool trace = false;         // the call trace is on for the next call
    int traceDepth = -1;        // -1: off
    std::string tracedName;
    int evalCounter = 0;          // 0 to 16, for the break query
    bool readGuard = false;       // records of a request are being read into cells
    bool lowerCaseNames = false;  // file base names are lower-cased
    char* evalGuard = nullptr;    // the lowest stack address evaluation may use
    char* printGuard = nullptr;   // the lowest stack address printing may use
};
InterpState& InterpStateMain();
void InterpTraceDepthReset();

// Sets the two stack guards from the low end of the stack the interpreter runs on (a task's stack base);
// null takes the calling thread's own stack.
void InterpStackGuardsSet(void* stackBase);
// Whether the current stack position is below the evaluation / printing guard.
bool InterpStackLow();
bool InterpPrintStackLow();

// ---- Evaluation ------------------------------------------------------------------------------------------

Cell* CellEval(Cell* cell);
Cell* CellApply(Cell* list);
Cell* InterpCallFunction(Cell* definition, Cell* arguments);
// The function of a function value: a definition list (parameters . body) for a list-language function
// (a leading lambda symbol dropped), a builtin or application function cell; a symbol gives its value.
Cell* InterpFunctionOf(Cell* value);
// Applies a function value to already evaluated arguments.
Cell* InterpApplyValues(Cell* function, Cell* values);

// Shallow binding. A mark is the binding chain's head at some moment.
void InterpBindParameters(Cell* parameters, Cell* arguments);
void BindingPush(Cell* symbol, Cell* value);
void BindingSwapIn(Cell* mark);
void BindingRestore(Cell* mark);
// Puts the bindings above its mark back when it goes out of scope (on the error path too).
class BindingScope {
public:
    BindingScope() : mark_(BindingChainHead()) {}
    ~BindingScope() { BindingRestore(mark_); }
    BindingScope(const BindingScope&) = delete;
    BindingScope& operator=(const BindingScope&) = delete;
    Cell* Mark() const { return mark_; }

private:
    Cell* mark_;
};

// Argument helpers of builtins.
Cell* ArgNext(Cell** list);
Cell* ArgNextEval(Cell** list);
// kind 2: null or a list; kind 3: either symbol type; else exactly that type.
Cell* ArgNextOfType(int kind, Cell** list);
Cell* ArgNextEvalOfType(int kind, Cell** list);
void ArgCheckEnd(Cell* more);

// Whether the symbol of that name holds a function: an application function, or a list whose first element
// is null, a list or a function header.
bool IsDefinedFunction(const char* name);
bool IsFunctionValue(const Cell* value);

// The true symbol and the quiet symbol.
Cell* InterpTrue();
Cell* InterpQuiet();

// ---- Top level -------------------------------------------------------------------------------------------

// Reads and evaluates every expression of the text → the last value. Errors unwind (call it inside
// InterpTopLevelRun).
Cell* InterpReadEvalText(const char* text);
// Puts every binding back, drops the reader's input and turns the trace off.
void InterpTopLevelReset();
// Runs body at the top level: an error is caught here; then, while the error count is at most 1, the
// error handler is called with the error text and its value printed; the count returns to 0.
// Returns 0 when body completed, -3 after an error.
int InterpTopLevelRun(void (*body)(void*), void* data);
// InterpReadEvalText at the top level: 0 with *value, or -3 (*value null).
int InterpTopLevelEval(const char* text, Cell** value);
// Evaluates the text at the top level and prints its value (quoting style) and a line end; answers all that
// was output meanwhile (printed text, error messages).
std::string InterpReadEvalPrint(const char* text);

// The full reset: symbol table, heap, fixed symbols and builtins.
void InterpReset();

// ---- Channel-read guard ----------------------------------------------------------------------------------

void ChannelReadGuardEnter();  // (395,6) when already set
void ChannelReadGuardLeave();  // (395,7) when not set
void ChannelReadGuardReset();

}  // namespace drafter::interp
