// The file-name prompt: the one place that decides whether a file name is asked through the file dialog or
// read from the command line by the caller.
//
// FileNamePrompt prepares the dialog's directory, base name and filter from the caller's default name and
// extension list, refuses filters and directories that cannot be used (a message box, the cancel
// character in the command-line buffer, -4), runs the file dialog and leaves the chosen name in the
// command-line buffer (InputStateGet().line). When no dialog is to be used it answers -10 and the caller
// reads the name from the command line.
//
//     int result = FileNamePrompt("Open drawing", "plan.dfd", ".dfd;.dfb", 0);
//     if (result == 0) use(InputStateGet().line);
//     else if (result == kFileNameDialogNone) ... read the name from the command line
//
// The dialog itself is the window side's (FileNameDialogRunnerSet); on a console host there is none and
// every request answers -10. The window side also raises the skip counter after it delivered a file name
// itself (FileDropSkipRaise) and may leave the name of a dropped file as the answer to the next request
// (FileDropPendingLeave).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/path.h"

namespace drafter {

// ---- Flags (the caller's fourth argument) ---------------------------------------------------------------

constexpr int kFilePromptSave = 0x1;       // save kind: save title, no default from the drawing name
constexpr int kFilePromptValidate = 0x2;   // without 0x1: ask again until the name is valid
constexpr int kFilePromptDirectory = 0x4;  // the default name is a directory
// With 0x20: a list other than the drawing's becomes the drawing filter.
constexpr int kFilePromptDrawingFilter = 0x10;
constexpr int kFilePromptAnyExtension = 0x20;  // any extension accepted
constexpr int kFilePromptForceDialog = 0x40;   // the dialog even when dialogs are off
constexpr int kFilePromptOption = 0x200;       // passed on in the dialog's option word (not in the save kind)
constexpr int kFilePromptDrawingCheck = 0x1000;  // the chosen name must be a usable drawing file
constexpr int kFilePromptTestExisting = 0x2000;  // test whether the default name is an existing file

// ---- Results ----------------------------------------------------------------------------------------------

constexpr int kFileAskChosen = 0;
constexpr int kFileAskCancelled = -1;  // the dialog was cancelled: the buffer is empty
constexpr int kFileAskRefused = -4;    // refused with a message box: the buffer holds the cancel character
constexpr int kFileAskNoDialog = -10;  // no dialog: the caller reads the name from the command line
// The character left in the command-line buffer after a refusal.
constexpr char kFilePromptCancelChar = 3;

// ---- Fixed texts ------------------------------------------------------------------------------------------

// The list used when the caller gives none, the wildcard list that means all files, the list of all files,
// the drawing filter, and the filter prefix of the pattern.
inline constexpr const char* kFilePromptDefaultList = ".dfd";
inline constexpr const char* kFilePromptWildcardList = "*.*";
inline constexpr const char* kFilePromptAllFiles = "*";
inline constexpr const char* kFilePromptFilterPrefix = "Files: ";
// The pattern's longest length, and the length above which the refusal says the pattern is too long.
constexpr int kFilePromptPatternMax = 65;
constexpr int kFilePromptPatternLong = 40;
// Entries of the extension list (the last keeps any further ';'-separated text).
constexpr int kFilePromptEntries = 4;
// The current-directory text, the default base name, the default directory and the directory used when
// no drawing name is set.
inline constexpr const char* kFilePromptCurrentDirectory = ".";
inline constexpr const char* kFilePromptDefaultBase = "drawing1";
inline constexpr const char* kFilePromptDefaultDirectory = "./";
// The string resources: the fallback notice, the save and open titles, the refused pattern (with its two
// suffixes) and the refused directory.
constexpr int kFilePromptFallbackText = 228;
constexpr int kFilePromptSaveTitle = 234;
constexpr int kFilePromptOpenTitle = 235;
constexpr int kFilePromptBadPattern = 236;
constexpr int kFilePromptBadDirectory = 237;
constexpr int kFilePromptPatternSuffix = 238;
constexpr int kFilePromptPatternSuffixLong = 239;
// The open title is cut to this many characters.
constexpr int kFilePromptTitleMax = 50;

// ---- The dialog record ------------------------------------------------------------------------------------

// Handed to the file dialog: kind 55, the result (0 chosen, -1 cancelled), the flags, the option word, the
// title (on return: the chosen name), the two further texts, the extension list and its entries, and where
// the dialog starts: directory, base name, the filter pattern and the filter index (which the dialog may
// change).
constexpr std::int16_t kFileDialogRecordKind = 55;
struct FileDialogRecord {
    std::int16_t kind;
    std::int16_t result;
    std::int16_t flags;
    std::int16_t options;
    char title[kPathMax];
    char further[2][72];
    char extensions[kFilePromptPatternMax + 1];
    char entries[kFilePromptEntries][kFilePromptPatternMax + 1];  // the list split at ';'
    char directory[kPathMax];
    char baseName[kPathNameMax];
    char pattern[kFilePromptPatternMax + 1];
    int filterIndex;
};

// Shows the dialog the record describes; leaves the chosen name in the record's title and the result in
// its result word → 0 after the dialog ran.
using FileNameDialogRunner = int (*)(FileDialogRecord* record);
// Installs the window side's dialog (null: none); answers the previous one.
FileNameDialogRunner FileNameDialogRunnerSet(FileNameDialogRunner runner);
// Runs the installed dialog → its answer, or -10 when there is none.
int FileNameDialogRun(FileDialogRecord* record);

// ---- The window side's notices ---------------------------------------------------------------------------

// Raises the skip counter: the next count requests go without the dialog.
void FileDropSkipRaise(int count);
int FileDropSkipCount();
// Leaves an answer for the next request (kind 101: name is the chosen file); a second one replaces it.
constexpr int kFileDropAnswerName = 101;
void FileDropPendingLeave(int kind, const char* name);
// Takes the answer left for the next request when it is a file name (kind 101): copied into out (size
// bytes; a name that does not fit is refused and dropped) → 1; else 0, and nothing changes.
int FileDropPendingTake(char* out, std::size_t size);

// ---- The prompt -------------------------------------------------------------------------------------------

// Asks for a file name (title and default may be null, extensions null for the default list) → 0 with the
// name in the command-line buffer, -1 cancelled (empty buffer), -4 refused (cancel character), -10 no
// dialog.
int FileNamePrompt(const char* title, const char* defaultName, const char* extensions, int flags);

// Non-zero when the filter pattern can be used: the prefix, then ';'-separated entries, each "*", "*.*"
// or an extension ("." or "*." and 1 to 8 letters, digits, '_', '-', '*' or '?'), at most 65 characters.
int FilePatternCheck(const char* pattern);
// Non-zero when the directory exists and the base name (may be empty) is a usable file name.
int FileNameLocate(int drive, const char* directory, const char* baseName);
// The full name of base found along the support path (with the default extension when it has none), newly
// allocated (MemFree), or null.
char* FileNameSearch(const char* baseName, int hasExtension, const char* defaultExtension);
// Normalises a directory text in place: '\' becomes '/', a trailing '/' is added unless the text is empty.
void PathNormalize(char* directory, int size);

// ---- The interactive input's hook -------------------------------------------------------------------------

// The file-name hook of the interactive input (input/input_services.h), which the session's input services
// install: FileNamePrompt with *flags, the buffer copied into out (size bytes) when a name was chosen.
int FileNamePromptInput(const char* title, const char* defaultName, const char* extensions, char* out,
                        int size, int* flags);
// Forgets the window side's notices and the kept filter index (the end of the program, tests).
void FileNamePromptReset();

}  // namespace drafter
