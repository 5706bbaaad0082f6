// Temporary files of the session: where they lie, how they are named and opened, and the spill file of the
// paged structures with its positioned transfers.
//
// The temporary directory is the temporary-directory setting ("TempDirectory", read through SettingLookup)
// when it names a directory, else the temporary-directory text and then the second directory text that the
// start-up keeps (TempDirectoryTextsSet), else the platform's default parent (TempDirDefaultParent). No file
// is ever made in it directly: every temporary file lies in the program's private directory under it
// (platform/temp_dir.h, mode 0700, removed at exit), and the swap files of the memory streams follow it too.
//
// A temporary file is named base name + kTempFileExtension (at most kTempFileNameMax characters in all; a
// longer base is refused, never cut). With the default mode and the delete flag it is a temporary memory
// stream (its pages spill only into the private directory, nothing is made under its name); any other mode
// makes the named file in the private directory, exclusively, with mode 0600. A name that is open already
// is refused (null), never truncated under its first holder.
//
//     PagedFile* f = TempFileOpenNamed("dfs0000002a");   // the editing layer's front reaches this module
//     SpillFileOpen();
//     long at = PageFileTransfer(1, base, 0, 8, record);  // chained: the next transfer starts at `at`
//     at = PageFileTransfer(1, base, at, 8, next);
//     SpillFileClose();
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/editing_hooks.h"

namespace drafter {

struct PagedFile;

// ---- Names and modes --------------------------------------------------------------------------------------

// The longest temporary file name, extension included.
constexpr std::size_t kTempFileNameMax = 23;
// The named setting of the temporary directory.
inline constexpr const char* kTempDirectorySetting = "TempDirectory";
// The default mode: read, write, create. With the delete flag it makes a temporary memory stream.
inline constexpr const char* kTempFileDefaultMode = "w+b";

// ---- The temporary directory ------------------------------------------------------------------------------

// The two directory texts the start-up keeps (null or empty: not set); copies are kept.
void TempDirectoryTextsSet(const char* temporary, const char* second);
// refresh 0: reads the setting again, falls back to the two texts in that order (a text that names no
// directory is passed over) and to the default parent, qualifies the result (ending in '/') and keeps it;
// the memory streams' swap files follow it. Non-zero: the text kept (empty before the first refresh).
const char* TempDirectory(int refresh);

// ---- Opening ----------------------------------------------------------------------------------------------

// Opens base + kTempFileExtension in the private directory under the temporary directory, in mode (null:
// the default), deleted when its stream is discarded (deleteFlag 1; see above for the form). Null for a
// missing, over-long or path-like base, a name open already, or a failed open.
PagedFile* TempFileOpen(const char* base, const char* mode, int deleteFlag);
// TempFileOpen(base, default mode, 1): what the editing layer's TempFileOpenNamed front calls (installed
// by EditingServicesInstall at start-up).
PagedFile* AppTempFileOpenNamed(const char* base);

// ---- The spill file ---------------------------------------------------------------------------------------

// The spill file's base name.
inline constexpr const char* kSpillFileBaseName = "dfspill";

// Opens the spill file (the one already open is answered again) → the stream, or null.
PagedFile* SpillFileOpen();
// Closes and deletes it; 0, or -1 when the close failed (0 when none was open).
int SpillFileClose();
// The open spill file, or null.
PagedFile* SpillFile();

// Positions the spill file at base + offset unless it is there already, and writes (write non-zero) or
// reads size bytes at buffer → offset + size, where the next transfer of a chain starts. A failed
// positioning, write or read ends the program through FatalErrorExit with a message naming which.
long PageFileTransfer(int write, long base, long offset, std::size_t size, void* buffer);
// How often PageFileTransfer has repositioned the spill file (for tests and reports).
long SpillFileRepositionCount();

// The session's table of 8-byte spill records, written field by field as it stands. Its count is 16-bit.
struct SpillRecord {
    std::uint8_t bytes[8];
};
constexpr std::uint16_t kSpillTableMax = 0xFFFF;
// Appends a record → its index, or -1 when the table is full.
int SpillRecordAdd(const SpillRecord& record);
std::uint16_t SpillRecordCount();
// Empties the table.
void SpillTableClear();
// Writes the table to the spill file, record i at base + 8 x i, one transfer each → count x 8.
long SpillTableWrite(long base);

// ---- The program's own file -------------------------------------------------------------------------------

// The program's directory when it cannot be found and qualified.
inline constexpr const char* kProgramDefaultDirectory = "./";
// Writes the qualified program directory (or the default) followed by the program's settings file name
// (drafter.ini) into out (size bytes, cut to fit) → out.
char* ProgramFilePath(char* out, std::size_t size);

// ---- Texts ------------------------------------------------------------------------------------------------

// The fatal reports of the spill file: message (221, item), each formatted with the position.
constexpr int kSpillMessageGroup = 221;
constexpr int kSpillMessageSeekWrite = 40;
constexpr int kSpillMessageSeekRead = 41;
constexpr int kSpillMessageWrite = 42;
constexpr int kSpillMessageRead = 43;

}  // namespace drafter
