// Command lookup, the command stack and the command dispatcher, in their least forms.
//
// The session loop (session_loop.h) loads the command table from message (65, 1) with CommandTableLoad,
// strips a typed word's prefixes with CommandPrefixesStrip, finds its number with CommandLookup, brackets the
// command with CommandBegin and CommandEnd and runs it: numbers 1 to 11 through EntityCommandDispatch, the
// others through CommandDispatch with the dispatcher number (command number - 11). The dispatcher's result
// tells the loop what follows: kCommandDone, kCommandQuit, kCommandOpen, kCommandOpenChosen,
// kCommandRestart or kCommandSaveEnd.
//
// Which commands run is kCommandHandlers (command_dispatch.cpp): a command without a handler counts as
// switched off and is looked up as unknown (with the "." prefix it is found and answers one line saying it
// is not available). CommandWordLookup is the session loop's lookup: exact first, then by unique prefix
// where allowed; a word that is no command may still be a setting name. TransparentCommandRun runs a
// command typed with "'" in the middle of another and gives the running command its state back.
//
//     if (CommandTableLoad() != 0) ...                  // the message file lacks the table
//     int underscore, transparent, dot;
//     char* bare = CommandPrefixesStrip(&underscore, &transparent, &dot);
//     CommandLookupSource source;                       // where the word came from
//     int n = CommandWordLookup(bare, underscore, transparent, dot, source);   // 1..269, 0, -1, -2
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/command_numbers.h"

namespace drafter {

// ---- Messages (group 65) -----------------------------------------------------------------------------
constexpr int kCommandGroup = 65;

// ---- Dispatcher results ------------------------------------------------------------------------------
constexpr int kCommandDone = -1;
constexpr int kCommandQuit = 0;
constexpr int kCommandOpen = 1;
constexpr int kCommandOpenChosen = 2;
constexpr int kCommandRestart = 3;
constexpr int kCommandSaveEnd = 4;

// ---- The command table -------------------------------------------------------------------------------

// Splits message (65, 1) into the 538 names → 0, or -1 when the message file does not hold them.
int CommandTableLoad();
// Name n (1 to 269) of the local (local = 1) or internal half; null before the load or out of range.
const char* CommandTableEntry(int number, int local);

// ---- Lookup ------------------------------------------------------------------------------------------

// Examines the command-line buffer: skips the "'" (transparent), "." (dot) and "_" (underscore) prefixes
// met at its start, sets each flag met to 1 (others 0) and returns the first character after them.
char* CommandPrefixesStrip(int* underscore, int* transparent, int* dot);
// The number of the bare word (upper case): exact among the internal names with underscore, else the
// local names → 1 to 269, or 0 (not found, a spare, or, without dot, a command that is switched off).
int CommandLookup(const char* word, int underscore, int dot);
// 1 when command number has a handler (or is an entity type with one).
int CommandIsAvailable(int number);

// Where the word came from, for CommandWordLookup.
struct CommandLookupSource {
    int scriptReading = 0;    // a script is reading
    int fromInterpreter = 0;  // the item came from the interpreter (bit 0 of the entry kind)
    int interactive = 1;      // the input is typed at a terminal
    int repeat = 0;           // the word repeats the last command (an empty line)
    int alternateMode = 0;    // the alternate-mode word
};
// The lookup's options.
struct CommandLookupOptions {
    int exactNames = 0;  // scripts and other non-interactive input must use the internal ("_") names
};
CommandLookupOptions& CommandLookupOptionsGet();
// Lookup results besides a command number.
constexpr int kLookupNotFound = 0;
constexpr int kLookupHandled = -1;   // the word was handled without a command
constexpr int kLookupReadAgain = -2; // the word was a setting name: read the next word
// The session loop's lookup of the bare word (upper case) → 1 to 269, or a kLookup... result. A command
// refused because exact names are required prints (65, 56) and (65, 57) and answers 0.
int CommandWordLookup(const char* word, int underscore, int transparent, int dot, const CommandLookupSource& source);
// The command the last CommandWordLookup noted (found by prefix or by its internal name), 0 for none.
int CommandNoteLast();
// 1 when the word (a leading "_" searches the internal names) is no command, or a switched-off one.
int CommandWordUnknown(const char* word);
// The other half's name of the command the word names in the local (local = 1) or internal half, exactly
// or with prefixMatch by unique prefix, without its leading lower-case letters; null when none.
const char* CommandNameTranslate(const char* word, int local, int prefixMatch);
// The second pass's permission: 1 when the word may be matched as an abbreviation.
int CommandAbbreviationAllowed(const char* word);
// The settings layer's test: 1 (after showing its value) when the word names a system variable.
int SettingNameTake(const char* word);

// ---- Command definitions ------------------------------------------------------------------------------

// The command definition file's side of the lookup (app/support/support_files.h fills it at start-up). A
// null member is the least form: no alias, nothing taken.
struct CommandDefinitionHooks {
    // The command an alias word (upper case) stands for, or null when it is no alias. One level only: the
    // target is looked up as a command name, never as an alias again.
    const char* (*aliasTarget)(const char* word);
    // Takes a word that names no command (an external command runs, an autoloaded program loads) → 1 when
    // it took it, else 0.
    int (*wordTake)(const char* word);
};
// Installs the hooks; answers the previous ones.
CommandDefinitionHooks CommandDefinitionHooksSet(const CommandDefinitionHooks& hooks);

// The word-handling hook: asked first about a word that names no command (outside the alternate mode) → 1
// when it took the word. The program installs the list-language side's commands (app/program_interpreter.h).
using WordHandlingHook = int (*)(const char* word);
// Installs the hook (null: none) → the previous one.
WordHandlingHook WordHandlingHookSet(WordHandlingHook hook);

// ---- Command stack -----------------------------------------------------------------------------------

constexpr int kCommandStackDepth = 4;
constexpr std::size_t kCommandNameMax = 20;

// Pushes {flag character (0 or '\''), name cut to 20 characters}; a fifth entry is refused (0), else 1.
int CommandBegin(char flag, const char* name);
// Pops the top entry (nothing on an empty stack).
void CommandEnd();
// Every entry, bottom first, as its flag character (when not 0) and its name, run together.
void CommandStackText(char* buffer, std::size_t size);
int CommandStackDepth();
void CommandStackReset();

// Dispatcher numbers that only beep when run transparently, and those that may run inside the dimensioning
// mode.
constexpr int kDispatchBeepOnlyFirst = 151;
constexpr int kDispatchBeepOnlyLast = 153;
constexpr int kDispatchInsideDimMode[] = {24, 37, 79, 80, 94};

// ---- Transparent commands -----------------------------------------------------------------------------

// The transparent depth word: 0 between commands, 1 while one runs, +2 for each transparent command.
int& TransparentDepth();
// The dispatcher number of the running command (0 between commands).
int& RunningDispatcherNumber();
// 1 while a drawing operation is under way (a transparent command needing the device waits for its end).
int& DrawingInProgress();
// 1 while the session is still beginning (no transparent command runs yet).
int& SessionBeginning();
// The answered word: set when a command ended answering its request.
int& CommandAnswered();
// Runs the word in the command-line buffer as a transparent command → 1 consumed (run, or handled
// otherwise), 0 when it is not to run transparently (the buffer is left as it was).
int TransparentCommandRun();

// The state a transparent command saves and gives back.
struct TransparentSavedState {
    const char* texts[2];
    double lastPoint[3];  // 24 bytes
    int inputWords[5];    // point input level, state word, box feedback, box option, drag mode
    int inputKind;
    std::uint32_t snapActive;
    int dragMode;
};
// The state as it stands (tests compare it before and after).
TransparentSavedState TransparentStateCapture();
// The two saved text pointers of the engine.
const char*& TransparentText(int which);

// ---- Command notices -----------------------------------------------------------------------------------

constexpr int kNoticeBegin = 1;
constexpr int kNoticeEnd = 2;
constexpr int kNoticeCancelled = 3;
constexpr int kNoticeEndedAnswering = 4;
// The last notice CommandBegin or CommandEnd sent, with its name.
int CommandNoticeLast(const char** name);

// ---- Device configuration start-up stubs ---------------------------------------------------------------

struct DeviceResultRecord {
    int values[5];
};
int DeviceConfigResultStub(DeviceResultRecord* record);
int DeviceConfigStubA();
int DeviceConfigStubB();

// ---- Dispatch ----------------------------------------------------------------------------------------

// Runs the entity-creation command of the current entity type code: circle (3), arc (8) and attribute
// definition (15) here, text (7) through the second stage's least form; every other type answers (160, 4).
void EntityCommandDispatch();
// Runs dispatcher number (1 to 258) with its argument (null, or an item name) → the result above.
int CommandDispatch(int dispatcherNumber, const char* argument);

// A command's handler: its argument → a dispatcher result.
using CommandHandler = int (*)(const char* argument);
// Replaces the handler of command number (12 to 269; null switches it off) → the previous one. A test seam:
// the program runs with the table's handlers.
CommandHandler CommandHandlerSet(int number, CommandHandler handler);

}  // namespace drafter
