// The command that converts a drawing of the older format (.dfo) and the open step in front of it.
//
// OlderFormatCommand asks for the file's name (a dialog when the session has one, else the command line;
// "~" typed asks for the dialog) and hands it to OlderFormatOpenAndConvert, which
//   1. opens the file (OlderFormatOpen): the name is resolved with the older format's extension; naming the
//      drawing that is open converts into that drawing (asked first when the name was typed and the
//      confirmation level is below 2) and locks the drawing's own stream; another file is refused when
//      someone else holds its lock file, else a lock file is taken for it (5 tries);
//   2. converts it into a new drawing (OlderFormatLoad, older_format_open.h), which the editing session
//      takes over through its hook (without one the new drawing becomes current, the old one destroyed);
//   3. closes the file and keeps it as a backup: with A the drawing's name with .dfb and B with .dfo, A is
//      deleted, B renamed to A and the file renamed to B (a file that is B itself is then already A);
//   4. releases the locks on every way out (OlderFormatRelease).
// Results: 0, 71 (locked or not usable), 72 (the name cannot be resolved or opened), 73 (not closed after
// the conversion), 180 (declined), or the conversion's status. Texts are message group 672.
//
// The session's services come through OlderFormatSessionHooks (the application installs them): the file
// prompt, the command line, the yes/no question, the confirmation level, the drawing's open stream, the
// session state, the interpreter's notice, the view matrix and the hand-over of the new drawing.
#pragma once

#include <cstdint>

namespace drafter {

class ApiDatabase;
struct PagedFile;

// ---- Codes and texts ------------------------------------------------------------------------------------

constexpr int kOlderOpenMessageGroup = 672;
constexpr int kOlderOpenMsgPrompt = 1;
constexpr int kOlderOpenMsgNotConverted = 2;  // answer 27
constexpr int kOlderOpenMsgNotClosed = 3;     // answers 73 and 74
constexpr int kOlderOpenMsgBackupFailed = 4;  // with B and the file's name
constexpr int kOlderOpenMsgBackupMade = 5;    // with A
constexpr int kOlderOpenMsgNoFile = 6;
constexpr int kOlderOpenMsgLockedBy = 7;  // name, owner, year, month, day, hour, minute
constexpr int kOlderOpenMsgCannotLock = 8;
constexpr int kOlderOpenMsgDrawingNotLocked = 10;
constexpr int kOlderOpenMsgConfirm = 11;
constexpr int kOlderOpenMsgStarting = 12;

constexpr int kOlderOpenLocked = 71;
constexpr int kOlderOpenNoName = 72;
constexpr int kOlderOpenNotClosed = 73;
constexpr int kOlderOpenDeclined = 180;
constexpr int kOlderOpenNotConverted = 27;  // answers of the conversion the command explains
constexpr int kOlderOpenUnreadable = 74;

// The name prompt's flags, and the one that asks for the dialog ("~").
constexpr int kOlderOpenPromptFlags = 0x103;
constexpr int kOlderOpenDialogFlag = 0x40;
// The file prompt's answers.
constexpr int kFilePromptAgain = -1;
constexpr int kFilePromptCancelled = -4;
constexpr int kFilePromptNoDialog = -10;
// The longest name the command takes (characters).
constexpr int kOlderOpenNameMax = 79;
// Tries at the lock file of another file.
constexpr int kOlderOpenLockTries = 5;
// Lock modes on the drawing's own stream: acquire for writing, and release.
constexpr int kOlderOpenLockMode = 5;
constexpr int kOlderOpenUnlockMode = 2;
// The session state set while converting, and the console page length.
constexpr int kOlderOpenSessionState = 2;
constexpr int kOlderOpenPageLines = 22;

// ---- The state of one conversion ------------------------------------------------------------------------

struct OlderFormatSectionEntry {
    std::uint32_t start;
    std::uint32_t kind;
};
struct OlderFormatTableDescriptor {
    std::int16_t recordSize;  // the table's legacy entry size + 2
    std::int16_t tableSize;   // from the table-size settings (none here: 0)
    std::int16_t reserved;
    std::int32_t reserved1;
    std::int32_t reserved2;
    std::int16_t kind;  // 1, 2, 3, 5 .. 11
};
constexpr int kOlderFormatTableDescriptorCount = 10;

struct OlderFormatState {
    PagedFile* Stream;
    std::uint32_t VolumeSpace;  // free bytes where the file lies (saturated to 32 bits)
    OlderFormatSectionEntry EntitySections[3];
    OlderFormatTableDescriptor TableSections[kOlderFormatTableDescriptorCount];
    std::int32_t SameDrawing;  // 0 another file, 1 the drawing that is open, 2 the same with its stream locked here
    PagedFile* LockFile;       // the stream holding the lock file of another file
    std::int32_t Backup;       // set by the conversion: keep the file as a backup
};

// 1 while the name was typed on the command line instead of picked in a dialog.
extern int TypedNameMode;

// ---- Session services -----------------------------------------------------------------------------------

struct OlderFormatSessionHooks {
    // The file dialog: 0 with the name in out, -1 ask again, -4 cancelled, -10 no dialog.
    int (*fileNamePrompt)(const char* prompt, const char* defaultName, char* out, int size, int* flags) = nullptr;
    // Shows the prompt and reads a line: 0 text (in out), -1 empty, -4 cancelled.
    int (*readLine)(const char* prompt, char* out, int size) = nullptr;
    // The confirmation-level setting (questions only below 2).
    int (*confirmationLevel)() = nullptr;
    // 1 when a mode of the session forbids replacing the drawing that is open.
    int (*drawingReplaceForbidden)() = nullptr;
    // The open stream of the drawing's file, or null.
    PagedFile* (*drawingStream)() = nullptr;
    // Sets the session-state word (2 while converting; the device side makes 0 into 3).
    void (*sessionStateSet)(int state) = nullptr;
    // Copies the drawing's new name into the session's name buffer.
    void (*drawingNameSet)(const char* name) = nullptr;
    // Tells a waiting interpreter that a drawing is being read.
    void (*interpreterNotify)() = nullptr;
    // Rebuilds the view matrix after the view settings came back.
    void (*viewMatrixRebuild)() = nullptr;
    // The editing session takes the converted drawing → 0 or a status (the drawing is then destroyed by
    // the caller).
    int (*drawingAdopt)(ApiDatabase* database) = nullptr;
};
OlderFormatSessionHooks OlderFormatSessionHooksInstall(const OlderFormatSessionHooks& hooks);
const OlderFormatSessionHooks& OlderFormatSessionHooksGet();

// ---- Operations -----------------------------------------------------------------------------------------

// The command → 0, -4 (cancelled) or a failure status (after its message).
int OlderFormatCommand();
// Opens, converts, keeps the backup and releases → 0 or a failure status.
int OlderFormatOpenAndConvert(const char* name);
// The state's start: no stream, the three section entries, the ten table descriptors, nothing locked.
void OlderFormatStateInit(OlderFormatState* state);
// Resolves the name, takes the locks and opens the stream → 0, 71, 72 or 180.
int OlderFormatOpen(OlderFormatState* state, const char* name);
// Releases what the open took (the lock file of another file, or the lock of the drawing's stream) →
// status, unchanged.
int OlderFormatRelease(int status, OlderFormatState* state);
// The conversion of an opened state: a new drawing read from the stream and handed to the session; on
// success the state's Backup is set → 0 or the load's status.
int OlderFormatConvert(OlderFormatState* state);

}  // namespace drafter
