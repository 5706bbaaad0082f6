// File names: splitting, checking, completion with default directory and extension, searching along
// ';'-separated directory lists, and two records that hold a path together with its parts.
//
// Linux profile: '/' separates and '\' is accepted as a separator too (names from drawings and scripts use
// it); case is kept; there are no drives (a leading "X:" is an ordinary name); length limits are the
// platform's (kPathMax for a path, kPathNameMax for one name). Full paths come from realpath, the working
// directory is never changed. A name ending in ':' is a port; a path naming a character device is a device.
#pragma once

#include <cstddef>

namespace drafter {

struct PagedFile;

// ---- Session setting seam -----------------------------------------------------------------------------
// The text value of a named session setting, or null when it is not set. Answers null until the session
// installs a lookup (tests install their own). The pointer returned stays valid until the next lookup.
using SettingLookupFn = const char* (*)(const char* name);
void SettingLookupSet(SettingLookupFn lookup);  // null restores the default (nothing is set)
const char* SettingLookup(const char* name);

// Settings read by this module through SettingLookup:
//   "LowerCaseNames" ("1"/"on": lower-case file names under flag 0x80 or with a default extension),
//   "AlertMode"      ("1": path messages go to an alert box instead of the console).
// The session working directory used by PathSearch is the process working directory.

// The lock-file code calls this when it has shown its own message while a file was being opened, so that
// PathResolve does not add a second one for the same failure.
void PathNoteLockMessage();

// ---- Limits -------------------------------------------------------------------------------------------
inline constexpr int kPathMax = 4096;     // a full path, NUL included (PATH_MAX)
inline constexpr int kPathNameMax = 256;  // one name, NUL included (NAME_MAX + 1)
inline constexpr int kPathSearchMaxDirs = 20;

// ---- PathResolve / PathSearch flags and results -------------------------------------------------------
inline constexpr int kPathCheckChars = 0x1;        // check name and extension characters
inline constexpr int kPathQuiet = 0x2;             // no message
inline constexpr int kPathNoDirectory = 0x4;       // a directory part is not allowed
inline constexpr int kPathDefaultExtOnly = 0x8;    // an extension other than the default one is not allowed
inline constexpr int kPathAllowDevices = 0x10;     // port names ("COM1:") and character devices allowed
inline constexpr int kPathRecordTried = 0x20;      // PathSearch: list the directories tried in the message
inline constexpr int kPathLowerCase = 0x80;        // lower-case the file name (only with the setting on)
inline constexpr int kPathAppendRelative = 0x200;  // a relative directory is appended to the default one

inline constexpr int kPathDone = 0;
inline constexpr int kPathInvalid = 1;
inline constexpr int kPathOpenFailed = 2;

// Splits a path. withName: the text after the last separator is the file name, else the whole text is a
// directory. Returns -1 invalid, 0 empty directory part, 1 relative, 2 absolute (leading separator).
// The directory out (kPathMax bytes) gets a trailing '/' when not empty; name out is kPathNameMax bytes.
// Backslashes are turned into '/' in both outputs. longName is accepted for compatibility: names are
// limited by kPathNameMax only.
int PathSplit(const char* path, bool withName, char* directoryOut, char* nameOut, bool longName);

// Splits a file name at its first point. Returns 1 with an extension, 0 without, -1 invalid (empty base,
// too long, invalid characters). baseOut and extensionOut (kPathNameMax bytes each, either may be null);
// the extension is returned with its point ("" without one).
int PathSplitExt(const char* fileName, char* baseOut, char* extensionOut, bool longName);

// True for a port name (ends in ':') or a path naming a character device.
bool PathIsDeviceName(const char* name);

// Checks and completes a file name; see the flags above. resultOut (kPathMax bytes) gets the full name;
// with a mode, the file is opened with StreamOpen and the stream returned in *streamOut.
// Returns kPathDone, kPathInvalid or kPathOpenFailed.
int PathResolve(int flags, const char* defaultDir, const char* name, const char* defaultExt, const char* mode,
                PagedFile** streamOut, char* resultOut);

// Resolves a name in the working directory, then along the ';'-separated lists (null-terminated array of
// list texts, may be null). Returns as PathResolve.
int PathSearch(int flags, const char* name, const char* defaultExt, const char* mode, PagedFile** streamOut,
               char* resultOut, const char* const* dirLists);

// The full directory (ending in '/') of a directory name, stored into *owned with StrDupInto; null (and
// *owned freed) when it cannot be resolved.
char* PathQualifyDrive(const char* directory, char** owned);

// The full path of a name (realpath) in a buffer shared by all calls; null on failure.
const char* PathCanonicalName(const char* name);

// ---- Path records -------------------------------------------------------------------------------------
struct PathParts {
    char path[kPathMax];
    char drive;  // always 0 on Linux
    char directory[kPathMax];
    char name[kPathNameMax];
    char extension[kPathNameMax];  // without the point
};

struct PathDirFile {
    char path[kPathMax];
    char directory[kPathMax];
    char file[kPathNameMax];
};

// Copies a path into a record's path field (either record type's first member); false when too long.
bool PathRecordSet(char* recordPath, const char* path);
bool PathRecordSet(PathParts* record, const char* path);
bool PathRecordSet(PathDirFile* record, const char* path);

void PathPartsSplit(PathParts* record);  // path -> directory, name, extension
bool PathPartsJoin(PathParts* record);   // directory, name, extension -> path; false when too long
void PathPartsClear(PathParts* record);
// Copies source to out; when a file of that name exists, tries up to 200 names made of the name cut to
// 4 characters (5 with the flag) and a random number below 10000. 1 when a free name was found, else 0.
int PathPartsMakeUnique(const PathParts* source, bool longPrefix, PathParts* out);

bool PathDirFileSet(PathDirFile* record, const char* path);  // sets path and splits it
bool PathDirFileSetFile(PathDirFile* record, const char* file);
bool PathDirFileSetDir(PathDirFile* record, const char* directory);
bool PathDirFileJoin(PathDirFile* record);
void PathDirFileClear(PathDirFile* record);

// Helpers.
char* PathAddSeparator(char* path, std::size_t size);  // appends '/' unless empty or it ends in a separator
char* PathDropSeparator(char* path);                   // drops a trailing separator unless a root
bool PathIsRoot(const char* path);                     // "", "/" or "\"
char StrLastChar(const char* text);                    // 0 for the empty text
// Copies first and appends second into out (size bytes, truncated and NUL-terminated); returns out.
char* StrConcatInto(char* out, std::size_t size, const char* first, const char* second);

// ---- Neighbouring services ----------------------------------------------------------------------------
bool FileExistsCheck(const char* path);
// Finds a file along the support path (setting "SupportPath", ';'-separated); names with '*' or '?' are
// refused. 1 with the full name in buffer (kPathMax bytes) when found, else 0.
int SupportPathFileExists(const char* name, int searchKind, char* buffer);
// The extension-list form: copies the name into found (kPathMax bytes); a name with '*' or '?' is not
// searched (0). Otherwise the name is searched in the working directory, the program's support
// directories (SupportDirectoriesUse) and the "SupportPath" setting, once for each default extension of the
// ';'-separated list in turn (an extension is added only to a name that has none; an empty or null list
// searches the name as given). 1 with the full path in found, else 0.
int SupportPathFileExists(const char* name, const char* extensions, char* found);
// The program's support directories (';'-separated lists, the array ending in null) that the extension-list
// form searches before the setting; the array must outlive the searches. Null: none.
void SupportDirectoriesUse(const char* const* lists);

}  // namespace drafter
