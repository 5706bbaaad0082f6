// Drawing save and block write: the SAVE and SAVEAS engine, the automatic save, WBLOCK, and the one road
// by which every drawing file of the session is written.
//
// DrawingSave(kind, requestCode) finds the file name (asking for one when needed), checks locks, writes the
// drawing through DrawingSaveWrite and moves it into place. Kinds: 4 and 5 always ask; 6 is the automatic
// save (no question, a name in the temporary directory, the drawing keeps its name and its modified mark);
// 8 (and any other kind) saves under the current name and asks only while the edit flag says the drawing
// must still be named. After writing, kinds 4 and 8 send the server's save notice, kind 5 its save-as
// notice. → 1 when the drawing was written, 0 otherwise (a message says why; nothing is lost).
//
//   DrawingSave(kSaveKindCurrent, kSaveRequestNormal);     // SAVE
//   DrawingSave(kSaveKindSaveAs, kSaveRequestNormal);      // SAVEAS
//
// The write road (DrawingSaveWrite), shared with END's save: the drawing is written whole into a memory
// stream, copied into a temporary file made exclusively beside the target (so the renames stay in one
// file system), synced and closed. A save under the drawing's own name then keeps the previous file as the
// backup (the old backup removed, the drawing file hard-linked to the backup name, or copied where links
// fail), and the temporary file is renamed over the target: the name always holds a whole drawing. A failure
// before the rename removes the temporary file and leaves the target byte for byte as it was; a failed
// rename keeps the drawing in the temporary file and says its name.
//
// BlockWriteCommand (WBLOCK) writes selected objects with a base point, one named block ("=": the block
// named like the file) or the whole drawing ("*") into a new drawing file through the same road.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class DatabaseImpl;
struct PagedFile;

// ---- Kinds, request codes and flags ------------------------------------------------------------------

constexpr int kSaveKindAsk = 4;      // asks for a name
constexpr int kSaveKindSaveAs = 5;   // asks for a name; the save-as notice
constexpr int kSaveKindAuto = 6;     // the automatic save
constexpr int kSaveKindCurrent = 8;  // the current name (asks while the edit flag is set)
constexpr int kSaveRequestNormal = 14;
constexpr int kSaveRequestOther = 15;
constexpr int kSaveAskFlags = 0x903;     // the file-name prompt's flags for both commands
constexpr int kBlockBasePointFlags = 0x4000;
// StreamLock modes of the drawing's lock stream: re-locked for writing while the file is replaced, then
// held again in the shared-reading mode; 0 releases.
constexpr int kSaveLockWriting = 5;
constexpr int kSaveLockHeld = 13;

// ---- Messages -----------------------------------------------------------------------------------------

constexpr int kSaveGroup = 355;
constexpr int kSaveMsgPrompt = 2;          // save prompt (the current name)
constexpr int kSaveMsgBlockTitle = 3;      // block file dialog title
constexpr int kSaveMsgBlockPrompt = 5;     // block file name on the command line
constexpr int kSaveMsgAutoSaving = 6;      // automatic save (the file name)
constexpr int kSaveMsgNoName = 7;          // the drawing has no confirmed name
constexpr int kSaveMsgLockedBy = 8;        // name, owner, date, time
constexpr int kSaveMsgCannotWrite = 9;     // name
constexpr int kSaveMsgCannotRelock = 10;   // name
constexpr int kSaveMsgReplace = 11;        // name; yes/no, default no
constexpr int kSaveMsgBlockName = 12;      // block name prompt
constexpr int kSaveMsgBasePoint = 13;      // base point heading
constexpr int kSaveMsgNoBlock = 14;        // block name
constexpr int kSaveMsgBlockKind = 15;      // block name, kind text
constexpr int kSaveMsgKindXref = 16;
constexpr int kSaveMsgKindLayout = 17;
constexpr int kSaveMsgFailed = 18;
// The fixed note of a failed final rename (the temporary file's name): not in the message file.
inline constexpr const char* kSaveRenameNote = "The drawing is kept in %s: it could not be renamed.\n";
// The block-name marks.
inline constexpr const char* kBlockWholeDrawingMark = "*";
inline constexpr const char* kBlockSameNameMark = "=";
// The block-name check's message (the name cannot be used for a block file).
constexpr int kBlockNameCheckGroup = 44;
constexpr int kBlockNameCheckItem = 58;
// The transfer status of a target that cannot be opened.
constexpr int kBlockOpenFailed = 72;

// ---- The write road ------------------------------------------------------------------------------------

// DrawingSaveWrite results.
constexpr int kSaveWriteDone = 0;
constexpr int kSaveWriteFailed = -1;        // nothing changed on disk; no temporary file left
constexpr int kSaveWriteRenameFailed = 1;   // the drawing is in the temporary file (savedName)

// The file operations of the road (test seam: null members are the system's link, rename and the
// drawing writer into a stream).
struct DrawingSaveFileSeam {
    int (*link)(const char* from, const char* to) = nullptr;
    int (*rename)(const char* from, const char* to) = nullptr;
    int (*write)(DatabaseImpl* db, PagedFile* stream) = nullptr;  // → 0 or a status
};
DrawingSaveFileSeam DrawingSaveFileSeamSet(const DrawingSaveFileSeam& seam);

// Writes the database to target (see the head of this file); backup keeps the previous target as the
// backup file first. A target that exists and is read-only is refused. savedName (may be null) receives
// the name the drawing ended in.
int DrawingSaveWrite(DatabaseImpl* db, const char* target, int backup, char* savedName, std::size_t size);
// The backup name of a drawing file: its extension replaced by the backup extension.
void DrawingBackupName(const char* path, char* out, std::size_t size);

// ---- The save ------------------------------------------------------------------------------------------

int DrawingSave(int kind, int requestCode);

// The embedded-object server's notices (kinds 4 and 8: saved; kind 5: saved as). Waiting for the server
// for other programs; null members send nothing.
struct DrawingSaveNotices {
    void (*saved)() = nullptr;
    void (*savedAs)() = nullptr;
};
DrawingSaveNotices DrawingSaveNoticesSet(const DrawingSaveNotices& notices);

// The program's file check of a typed name (its full path): -1 stop (a message was shown), 1 the
// drawing's own file, 0 another file.
int DrawingSaveFileCheck(const char* path);

// ---- Automatic save ---------------------------------------------------------------------------------------

// The setting read through SettingLookup: minutes between automatic saves, 0 (or unset) off.
inline constexpr const char* kAutoSaveSetting = "AutoSaveMinutes";
inline constexpr const char* kAutoSaveBaseName = "autosave";
// Run before each command prompt: with the setting above 0 and the drawing modified, a save of kind 6 once
// that many minutes (by the session clock) have passed since the last save, open or automatic save.
// → 1 when it saved.
int DrawingAutoSaveCheck();
// The automatic save's file name (into out), as kind 6 builds it.
void DrawingAutoSaveName(char* out, std::size_t size);
// Restarts the automatic save's interval (a save or an open).
void DrawingAutoSaveRestart();

// ---- The drawing's lock stream ------------------------------------------------------------------------

// With file locking on: locks path for the drawing in the held mode and keeps the stream (any previous
// one released) → 1, or 0 (locking off, not lockable, or refused). DrawingLockRelease lets it go.
int DrawingLockTake(const char* path);
void DrawingLockRelease();
// 1 while file locking is on (the FileLocking setting is not "0" or "off").
int DrawingFileLockingOn();

// ---- Block write -------------------------------------------------------------------------------------------

struct IdArray;
struct SelectionSet;
void BlockWriteCommand();
// The entity ids of the set's live members in order, in a new list (free it with IdArrayFree, then delete),
// or null when no set is given, the set is empty or it cannot be read.
IdArray* SelectionToIdList(SelectionSet* set);

// ---- Command handlers -------------------------------------------------------------------------------------

int SaveCommandHandler(const char*);
int SaveAsCommandHandler(const char*);
int BlockWriteCommandHandler(const char*);

}  // namespace drafter
