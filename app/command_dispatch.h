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
// switched off and is looked up as unknown. Lookup is exact (no abbreviations yet).
//
//     if (CommandTableLoad() != 0) ...                  // the message file lacks the table
//     int underscore, transparent, dot;
//     char* bare = CommandPrefixesStrip(&underscore, &transparent, &dot);
//     int n = CommandLookup(bare, underscore, dot);     // 1..269, or 0
#pragma once

#include <cstddef>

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
// local names → 1 to 269, or 0 (not found, a spare, or a command without a handler).
int CommandLookup(const char* word, int underscore, int dot);
// 1 when command number has a handler (or is an entity type with one).
int CommandIsAvailable(int number);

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

// ---- Dispatch ----------------------------------------------------------------------------------------

// Runs the entity-creation command of the current entity type code (none is built yet: nothing runs).
void EntityCommandDispatch();
// Runs dispatcher number (1 to 258) with its argument (null, or an item name) → the result above.
int CommandDispatch(int dispatcherNumber, const char* argument);

// A command's handler: its argument → a dispatcher result.
using CommandHandler = int (*)(const char* argument);
// Replaces the handler of command number (12 to 269; null switches it off) → the previous one. A test seam:
// the program runs with the table's handlers.
CommandHandler CommandHandlerSet(int number, CommandHandler handler);

}  // namespace drafter
