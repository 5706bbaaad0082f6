// Support files: loading program files of the list language, the autoload table of commands that load a
// program on first use, the command definition file (command aliases and external commands), the profile
// list of named settings, and small text helpers.
//
// Program files are found along the support path (SupportPathFileExists, extension-list form) with their
// default extensions; the prepared kind goes to the program loader and the source kind to the programming
// interface, both through SupportLoaderHooks (until the list-language interpreter lands, a prepared file
// answers -1 and a source file -2).
//
// The command definition file (drafter.dfx, found along the support path) is read at start-up by
// CommandDefinitionsLoad. Each line is an alias, "NAME,*COMMAND", or an external command,
// "NAME,COMMAND LINE,MEMORY[,PROMPT[,FLAGS]]"; ";" starts a comment. The command lookup asks this module
// through the command definition hooks (app/command_dispatch.h), which SupportFilesInstall fills:
//
//     CommandDefinitionsLoad();                       // at start-up
//     const char* target = CommandAliasTarget("C");   // "CIRCLE"
//     if (CommandExternalRun(word)) ...               // prompt, read a line, run the program (no shell)
//     CommandDefinitionsFree();                       // at the end
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/profile.h"

namespace drafter {

// ---- Messages ------------------------------------------------------------------------------------------

// Program files: (193, 1) cannot be found or opened, (193, 2) the loader failed, (193, 3) it loaded nothing.
constexpr int kProgramFileGroup = 193;
// Definition-file errors (252, 1..7), and (252, 8) the head of each report: file, line and field.
constexpr int kDefinitionGroup = 252;
constexpr int kDefinitionAliasFields = 1;    // an alias line with fields after the target
constexpr int kDefinitionAliasTarget = 2;    // "*" alone, ";" or a blank in the target
constexpr int kDefinitionMemoryMissing = 3;  // no memory figure
constexpr int kDefinitionMemoryBad = 4;      // the memory figure is not a number
constexpr int kDefinitionFlagsBad = 5;       // the flags are not a number
constexpr int kDefinitionPromptMissing = 6;  // flag 0x2 without a prompt
constexpr int kDefinitionExtraFields = 7;    // fields after the fifth
constexpr int kDefinitionReportHead = 8;

// ---- Program files -------------------------------------------------------------------------------------

// The default extensions of a program file, in the order they are tried on a name without one: the
// list-language program, then the menu companion program.
const char* ProgramFirstExtension();
const char* ProgramSecondExtension();
// The named setting that names the default program, the fixed default program and the function run when
// the caller names none.
inline constexpr const char* kDefaultProgramSetting = "DefaultProgram";
inline constexpr const char* kDefaultProgramName = "drafter.dfp";
inline constexpr const char* kDefaultProgramFunction = "start";
// A prepared program file begins with these bytes; any other file is loaded as source.
inline constexpr const char kPreparedProgramSignature[] = "DRAFTER PREPARED PROGRAM\x1a";

// Loader results besides 0.
constexpr int kProgramNotFound = -1;
constexpr int kProgramSourceFailed = -2;

// Loads a program file (null or empty: the default program) and runs function (null: the default function)
// with mode (mode 0 without a function becomes 3) → 0 loaded, -1 not found or not opened (alert (193, 1)),
// or a prepared file the loader refused ((193, 2) for a negative answer, (193, 3) for 0), -2 when the source
// load failed.
int SupportFileLoad(const char* fileName, const char* functionName, int mode);

// The loaders of the two kinds of program file. A null member is the least form: no prepared loader (-1),
// no source loader (failure).
struct SupportLoaderHooks {
    // The prepared program at path → positive loaded, 0 nothing loaded, negative failed.
    int (*preparedLoad)(const char* path, const char* functionName, int mode);
    // The source program at path → 0 loaded, else failed.
    int (*sourceLoad)(const char* path, const char* functionName, int mode);
    // Carries out a pending refresh of the user interface before a prepared program loads.
    void (*interfaceRefresh)();
};
// Installs the loaders; answers the previous ones.
SupportLoaderHooks SupportLoaderHooksSet(const SupportLoaderHooks& hooks);

// ---- Autoload table ------------------------------------------------------------------------------------

// One entry: the command name, the program file and the function it runs, and the mode.
struct AutoloadEntry {
    char* command;
    char* file;
    char* function;
    std::int32_t mode;
};
// The table grows by this many entries at a time (new entries zeroed).
constexpr int kAutoloadGrowth = 10;

// Adds an entry (texts copied) → 0, -1 without a command name.
int AutoloadRegister(const char* command, const char* file, const char* function, std::int32_t mode);
// Loads the program of the entry whose command name equals command (any case) through SupportFileLoad
// → its result, or 1 when no entry has that name.
int AutoloadLoad(const char* command);
// Removes the entry of that command name (its texts freed and cleared) → 0, or 1 when there is none.
int AutoloadRemove(const char* command);
// Frees every entry's texts, the array and the table.
void AutoloadTableFree();
// The entries and their count (the count includes removed, cleared entries).
const AutoloadEntry* AutoloadEntries(int* count);

// ---- Command definitions -------------------------------------------------------------------------------

// The value of an alias node; an external command's node holds its memory figure instead.
constexpr std::int32_t kDefinitionAliasValue = -9966;
// Where the name text starts in a node's record.
constexpr int kDefinitionAliasNameOffset = 12;
constexpr int kDefinitionExternalNameOffset = 20;
// The longest line read; the rest of a longer line is skipped.
constexpr int kDefinitionLineMax = 99;
// An external command's flag that asks for its prompt.
constexpr std::int32_t kExternalFlagPrompt = 0x2;

// A node of the definition list (newest first). The record keeps the layout of a definition: value (4
// bytes), 4 unused bytes (the link lives in next, pointer-sized), the offsets of the name, the second text
// and the prompt (1 byte each, the prompt's 0 when none), a spare byte, then for an external command its
// flags (4 bytes) and 4 spare bytes; the texts follow, each with its terminator.
struct CommandDefinition {
    CommandDefinition* next;
    unsigned char* record;
};
std::int32_t CommandDefinitionValue(const CommandDefinition* node);
int CommandDefinitionNameOffset(const CommandDefinition* node);
const char* CommandDefinitionName(const CommandDefinition* node);
// The alias target or the command line.
const char* CommandDefinitionSecond(const CommandDefinition* node);
// The prompt, or null when there is none (and for an alias).
const char* CommandDefinitionPrompt(const CommandDefinition* node);
// The flags of an external command (0 for an alias).
std::int32_t CommandDefinitionFlags(const CommandDefinition* node);
// The newest node, or null.
const CommandDefinition* CommandDefinitionsFirst();

// Where the definition-file errors go: (line, field, message text or null). Null: the console report
// (head (252, 8) and the message). Answers the previous report.
using DefinitionErrorReport = void (*)(int line, int field, const char* message);
DefinitionErrorReport DefinitionErrorReportUse(DefinitionErrorReport report);

// Reads the definitions of one line (line number for the reports) → 1 when a node was made, else 0.
int CommandDefinitionLine(const char* text, int lineNumber);
// Reads the command definition file along the support path → the close result of the file, or the
// search result (0) when it is not found.
int CommandDefinitionsLoad();
// Reads the definitions of the file at path → the close result, or -1 when it cannot be opened.
int CommandDefinitionsLoadFrom(const char* path);
// Frees every node and empties the list.
void CommandDefinitionsFree();

// The target of an alias (upper case), or null when the word (any case) names no alias.
const char* CommandAliasTarget(const char* word);
// The external command the word names: prints its prompt (when it has one) and reads a line (a cancel ends
// it there), then runs its command line split into words at blanks, the answer added as one more word when
// not empty, and waits for it. 1 when the word named one (whatever the program did), 0 otherwise.
int CommandExternalRun(const char* word);
// The words of an external command's line: runs the vector (no shell). Tests replace it; null restores
// ProcessRunWait. Answers the previous runner.
using ExternalProgramRunner = int (*)(const char* const* argv);
ExternalProgramRunner ExternalProgramRunnerUse(ExternalProgramRunner runner);

// ---- Text helpers --------------------------------------------------------------------------------------

// Ends text at the first character c (when there is one), then removes trailing blanks → the new length.
int TextCutAt(char* text, int c);
// When name ends in "." and extension (case-insensitive, extension without its point) and is at least two
// characters longer than extension: cuts the name before the point → the position of the cut; else null.
char* ExtensionStrip(char* name, const char* extension);
inline char* ExtensionStripName(char* name, const char* extension) {
    return ExtensionStrip(name, extension);
}

// ---- Date and time formatter ----------------------------------------------------------------------------

// Formats time through the date and time formatter (strftime rules), which it sets up on first use → the
// length written into buffer (size bytes).
std::size_t LocaleFormat(char* buffer, std::size_t size, const char* format, const std::tm* time);
// 1 once the formatter has been set up, else 0.
int LocaleFormatterState();

// ---- Profile named list ---------------------------------------------------------------------------------

// The name whose missing pair takes message (44, 83) rather than (647, 7).
inline constexpr const char* kProfileNamedListSpecialName = "Standard";
// The format of the record's file name when it is empty.
inline constexpr const char* kProfileNamedListFileFormat = "%s%s";
// The most bytes of the section read.
constexpr std::size_t kProfileNamedListSectionMax = 2048;

// Fills the record's pairs from the profile list section (see profile.h): the mode (default 1 before the
// date and time formatter is set up, else 0) and the current name (default by the mode) are read; an empty
// section gets the two standard pairs and is written back; a current name in no pair gets a pair of its own.
// 0, or -1 when the record is null.
int ProfileNamedList(ProfileChoice* record);
// Frees the record's pairs.
void ProfileNamedListFree(ProfileChoice* record);
// 1 unless the profile's mode is missing or its current name begins with the marker pair "**".
int ProfileNamedListCheck(const char* fileName);

// ---- Start-up -------------------------------------------------------------------------------------------

// Installs the command definition hooks of the command lookup (aliases, external commands, autoload).
void SupportFilesInstall();
// The start-up step of the session: the program's search path serves the support-file searches, then the
// command definition file is read. 0, or the load's result.
int SupportFilesStart();
// The end: the definition list and the autoload table are freed.
void SupportFilesEnd();

}  // namespace drafter
