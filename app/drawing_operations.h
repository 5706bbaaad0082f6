// Drawing open, save and end: the operations the session loop asks for, and the drawing-file driver.
//
// The session loop never opens or saves a drawing itself. It asks DrawingFileOperation for an operation of
// a type (open an existing drawing, begin a new one, save and end); the operation runs the drawing-file
// driver, which leaves an opened drawing in the drawing stream, and SessionBegin reads that stream through
// DrawingStreamLoad (the loader of the current format, the recovering read or the older-format converter).
//
//   DrawingOperation().nameHolder = "plan";            // the command line's drawing, for the first operation
//   int code = DrawingFileOperation(kDrawingOpOpen, nullptr, 0);   // 0: plan.dfd is in the drawing stream
//
// The driver (DrawingFileDriver, the program's own):
//   0 open: the name (".dfd" added when it has none) is read through a locked stream (another program
//     writing it refuses the open) into a memory stream, so that a later save may replace the file; a file
//     that can only be read opens with message (44, 32) and cannot be saved over.
//   1 new: a drawing of that name begins; without a name it takes the first free default name
//     ("drawing1.dfd", "drawing2.dfd", ...) and counts as unnamed.
//   3 save and end (mark set, a drawing current): the save's write road (DrawingSaveWrite,
//     drawing_save_command.h) writes a temporary file beside the target, keeps the previous file as the
//     backup and renames the new one over it, under the writing lock. A file marked read-only is never
//     replaced. A failed save
//     prints (679, 40), raises the exit status to 3 and leaves the drawing open and the file as it was.
//     Without a drawing (or mark clear), type 3 begins an unnamed drawing under the default name.
// With file locking on, open and new (with a name) keep the drawing's lock stream until the next operation.
// Names come from the name holder (the command line) or, for the OPEN and NEW commands, from one line read
// at the prompt (65, 70).
//
// DrawingOperationsInstall (run by ProgramStart) gives the drawing file's version detection the older
// header read (OlderHeaderReadHookSet, drawingfile/file_version.h), so that a file of format index 0 to 18
// is checked in its own layout before the converter takes it.
#pragma once

#include <cstddef>

namespace drafter {

class ApiDatabase;
class ObjectBase;
struct PagedFile;

// ---- Operation types and results ---------------------------------------------------------------------

constexpr int kDrawingOpOpen = 0;
constexpr int kDrawingOpNew = 1;
constexpr int kDrawingOpSaveEnd = 3;
// Results besides the session codes (0 or more).
constexpr int kDrawingOpEndSession = -1;  // the display could not be started: the session ends
constexpr int kDrawingOpRefused = -2;     // the named drawing was refused (the caller may retry with type 3)
constexpr int kDrawingOpCancelled = -3;   // no name was given, or the save failed
// With the chooser word set, a driver result of 0 becomes this.
constexpr int kDrawingOpChosen = 2;
// The file-operation counter's step per operation.
constexpr int kDrawingOpCounterStep = 40;
constexpr std::size_t kDrawingPathMax = 1024;

// Message items.
constexpr int kDrawingOpenGroup = 44;
constexpr int kDrawingOpenReadOnlyItem = 32;     // (44, 32): opened read-only (the name)
constexpr int kDrawingOpenNoDirectoryItem = 109;  // (44, 109): read-only and its folder unreadable (the name)
constexpr int kDisplayStartFailedItem = 78;       // (44, 78): the display device cannot be started
constexpr int kExitLineItem = 39;                 // (44, 39): the program's last line (its name)
constexpr int kProgramNameGroup = 65;
constexpr int kProgramNameItem = 64;              // (65, 64): the program's name
constexpr int kOlderFormatNoteGroup = 565;
constexpr int kOlderFormatNoteItem = 7;  // (565, 7): the drawing is converted from the older format

// ---- State -------------------------------------------------------------------------------------------

struct DrawingOperationState {
    int busy = 0;                      // 1 while an operation runs
    int unnamed = 0;                   // the drawing has no file name of its own
    const char* nameHolder = nullptr;  // the drawing name for the first operation
    int chooser = 0;                   // set by the drawing-file chooser, cleared after each open
    int newName = 0;                   // the driver's new-name flag: a new drawing under the default name
    int displayStarted = 0;            // the display device of the session is started
    PagedFile* stream = nullptr;       // the drawing read by the last open, for SessionBegin
    char path[kDrawingPathMax] = {};   // the current drawing's file
    int readOnly = 0;                  // the current drawing's file can only be read
    int saveFailed = 0;                // the last save-and-end did not write the drawing
    int automaticName = 0;             // path is a default name the program chose, not a file it opened or
                                       // was given: the save moves on to a free name when it is taken
    char loadingName[kDrawingPathMax] = {};  // the file the current-format loader is reading
    // The driver's words for the save: the drawing has a name of its own, the name is confirmed, and the
    // edit flag (set while the drawing must still be named: SAVE asks for a name).
    int named = 0;
    int confirmed = 0;
    int editFlag = 0;
    // With file locking on, the drawing's lock stream from its open until it closes (drawing_save_command.h).
    PagedFile* lockStream = nullptr;
};
DrawingOperationState& DrawingOperation();

// The routines of the program's own that the operation runs. Members left null are the program's: the
// driver DrawingFileDriver, the console's display start (the null display: always starts), no
// file-operation counter.
struct DrawingOperationSeam {
    // → the session code (0 or more), or negative with *type set to the operation's result.
    int (*driver)(int chooser, const char* name, int* type, char** nameOut) = nullptr;
    int (*displayStart)(int mode) = nullptr;  // 0 started, else failed
    int* counter = nullptr;                   // advanced by 40 per operation
    void (*counterCallback)() = nullptr;      // run when the counter is 0 or more afterwards
};
// Installs the seam and returns the previous one.
DrawingOperationSeam DrawingOperationSeamSet(const DrawingOperationSeam& seam);

// 1 while the current drawing still has its automatic name (begun without a name of its own, under the
// default one): the window title then shows the fixed title of unnamed drawings.
int DrawingNameIsAutomatic();

// ---- Operations --------------------------------------------------------------------------------------

// The first default drawing name (drawing1.dfd, drawing2.dfd, ...) that names no file in the current
// folder, into out → 1; 0 when every number is taken.
int DefaultDrawingNameFree(char* out, std::size_t size);

// The drawing's file name: name, with the drawing extension added when its last part has no extension.
void DrawingPathOf(const char* name, char* out, std::size_t size);
// Runs an operation of type → the next session code (0 or more; 2 when the driver answers 0 and the
// chooser word is set), -1 when the display could not be started (the drawing stream is closed), or the
// type the driver left after a negative result (-2 refused, -3 cancelled or not saved). The busy word is
// kept across it; mark sets the unnamed word first. nameOut (may be null) is cleared, then receives a copy
// of the chosen name (free it with delete[]).
int DrawingFileOperation(int type, char** nameOut, int mark);
// The program's drawing-file driver (see the head of this file).
int DrawingFileDriver(int chooser, const char* name, int* type, char** nameOut);

// Reads the drawing stream into a new database → 1 with it in out, or 0 (nothing left open; damaged, when
// given, is set for a file that is not a drawing this program can read). A stream of the current format
// (DrawingFileIsCurrent) goes to its loader, or with recover to the recovering read; one whose version
// names the older format (index 18 or below) to the converter, with note printing (565, 7) first. option is
// the undo recorder the new database records into (null: none). The stream is the database's, or closed,
// after a success.
int DrawingStreamLoad(ApiDatabase** out, PagedFile* stream, int recover, int note, ObjectBase* option,
                      int* damaged = nullptr);
// 1 when the stream's version text names the older format (index 0 .. 18); the position is kept.
int DrawingStreamIsOlderFormat(PagedFile* stream);

// Opens the drawing file name for the drawing stream in holder (mode: the stream mode, "rb"). The opener
// reads the file through a locked stream into a memory stream. With b set, a file that can only be read is
// reported: message (44, 109) and -1 when its folder cannot be read, else message (44, 32) and the open
// again with b = 0. → 0 opened, -1 as above, -2 the file cannot be read (no message). a is the opener's
// second word, passed on.
int DrawingStreamOpen(const char* name, const char* mode, PagedFile** holder, int a, int b);
inline int DrawingOpenStream(const char* name, const char* mode, PagedFile** holder, int a, int b) {
    return DrawingStreamOpen(name, mode, holder, a, b);
}
// Opens the current drawing's file again for the recovery read → 0, or -1.
int DrawingStreamReopen();
void DrawingStreamClose();
// 1 when the file exists and is marked read-only (no write permission bit, or not writable by this user).
int DrawingFileIsReadOnly(const char* path);

// ---- Session steps around a drawing -------------------------------------------------------------------

// Starts the display of a session, once: loads configuration block 3 (the settings record, 1056 bytes)
// and starts the display device (the seam's display start with 0; the console's null display always
// starts); a display that cannot start ends the program through FatalErrorExit with (44, 78).
void SessionDisplayStart();
// Opens the named file for reading with the mode of SupportFileReadMode ("rb") and closes it again → 0,
// or the open's error number (ENOENT for an empty name).
int SupportFileOpenRead(const char* name);
const char*& SupportFileReadMode();
// 1 when the pool allocator knows the block (it lies in a region the pools reserved), else 0 (null, or an
// address of the stack, the C++ heap or another mapping); nothing is read and no pool error is reported.
int PoolBlockIsValid(const void* block);

// The older header read of the version detection: OlderFormatHeaderRead on the stream → 0 or 61.
int DrawingOlderHeaderRead(PagedFile* stream);

void DrawingOperationsInstall();

}  // namespace drafter
