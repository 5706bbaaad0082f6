// Drawing names and file prompts (message group 44): the prompt that asks for a file name through the file
// dialog or on the command line, the resolution of a name against a list of extensions, the check of a
// drawing name before a drawing is made or opened, the NEW and OPEN commands, the shape-file load, the
// choice of a drawing to plot and the announcement of the current drawing name.
//
//     if (FileNamePromptLine("Drawing to open", nullptr, 0) == 0 &&
//         DrawingNameCheck(nullptr, InputStateGet().line, 1) == 0)
//         use(DrawingNames().name);                  // the accepted name ("plan" or "plan=proto")
//
// Forms of a drawing name: a new drawing "name=prototype" (an empty prototype or "." means none), an
// existing drawing "name,ITEM" (the text after the comma, cut at its first '.', is kept for the session's
// start). The lock check maps the drawing's lock file (foundation/lock_file.h) to DrawingLockState's codes;
// a drawing another session holds asks before it is opened ("open anyway"), and while that answer stands
// the next one does not ask again.
#pragma once

#include <cstddef>

namespace drafter {

class ApiDatabase;
struct Dialog;

// ---- Messages (group 44, and (0, 67))
// ----------------------------------------------------------------------

constexpr int kNamesGroup = 44;
constexpr int kNamesDefaultName = 20;        // the name a new drawing without one takes
constexpr int kNamesPlotPrompt = 21;         // the plot's drawing prompt
constexpr int kNamesShapePrompt = 25;        // the shape file prompt
constexpr int kNamesShapeKind = 26;          // "shape" (kind of file, in (44, 56))
constexpr int kNamesTitleValidate = 34;      // dialog title, flag 2
constexpr int kNamesTitlePlain = 36;         // dialog title, neither flag
constexpr int kNamesTitleSaveValidate = 37;  // dialog title, flags 1 and 2
constexpr int kNamesTitleSave = 38;          // dialog title, flag 1
constexpr int kNamesNotFound = 56;           // the name, the kind of file: not found
constexpr int kNamesDrawingKind = 58;        // "drawing"
constexpr int kNamesPrototypeKind = 59;      // "prototype drawing"
constexpr int kNamesReopenFailed = 65;       // the drawing's file cannot be opened again
constexpr int kNamesCurrentName = 74;        // the current drawing name
constexpr int kNamesPlotKind = 81;           // "drawing to plot"
constexpr int kNamesNoPrototypeTile = 83;    // the prototype tile's text without a prototype
constexpr int kNamesPrototypeMissing = 85;   // the prototype cannot be found
constexpr int kNamesPrototypeNotOnPath = 86;
constexpr int kNamesBadName = 88;         // the name cannot be used for a drawing
constexpr int kNamesNotCreatable = 90;    // a new drawing's file cannot be made
constexpr int kNamesReplaceAsk = 91;      // the file exists: replace it?
constexpr int kNamesLockRefused = 92;     // lock state 5
constexpr int kNamesLockWriting = 93;     // lock state 4
constexpr int kNamesLockUnreadable = 94;  // lock state 6
constexpr int kNamesInUseAsk = 95;        // lock state 2: open anyway?
constexpr int kNamesNoTempAsk = 104;      // the working folder cannot be read: go on without writing?
constexpr int kNamesReadOnlyAsk = 105;    // the drawing cannot be written: open it anyway?
constexpr int kNamesNoTempFolder = 107;   // the working folder cannot be read and no temporary folder
constexpr int kNamesNewPrompt = 130;      // NEW's prompt
constexpr int kNamesOpenPrompt = 131;     // OPEN's prompt
constexpr int kGeneralGroup = 0;
constexpr int kGeneralBadFileName = 67;  // (0, 67): the name, not a valid file name

// ---- Fixed texts
// ---------------------------------------------------------------------------------------------

inline constexpr const char* kNamesDrawingExtension = ".dfd";
inline constexpr const char* kNamesOtherExtension = ".dfd;.dft";
inline constexpr const char* kNamesDrawingList = ".dfd;.dfo";  // the drawing, then the older format
inline constexpr const char* kNamesPrototypeList = ".dfd;.dft";
inline constexpr const char* kNamesShapeList = ".dfs";
inline constexpr const char* kNamesJoin = "=";             // between a new drawing's name and its prototype
inline constexpr const char* kNamesNoPrototype = ".";      // the typed text that means no prototype
inline constexpr const char* kNamesNoPrototypeShort = "";  // the prototype buffer without one
inline constexpr const char* kNamesPromptFormat = "%s <%s>";
inline constexpr const char* kNamesPromptFormatPlain = "%s";
inline constexpr const char* kNamesPromptEnding = ": ";
// Tiles of the new-drawing dialog the check fills.
inline constexpr const char* kNamesTilePrototype = "prototype";
inline constexpr const char* kNamesTileNoPrototype = "no_prototype";
inline constexpr const char* kNamesTileUsePrototype = "use_prototype";
inline constexpr const char* kNamesTileNote = "note";

// ---- Prompt flags
// --------------------------------------------------------------------------------------------

constexpr int kNamesFlagSave = 0x1;
constexpr int kNamesFlagValidate = 0x2;
constexpr int kNamesFlagTextAsIs = 0x10;  // with 0x2: the caller's text is the dialog title
constexpr int kNamesFlagDialog = 0x40;    // set after a "~" reply: the dialog is forced

// ---- Resolution
// ----------------------------------------------------------------------------------------------

constexpr int kResolveExisting = 10;  // the file must exist
constexpr int kResolveNew = 20;       // the name must be a valid file name
constexpr int kResolveListFlag = 8;   // the list flag of the resolution (cleared for the first extension)

// ---- Lock states
// ---------------------------------------------------------------------------------------------

constexpr int kLockStateFree = 0;        // no lock file, or a lock of this session
constexpr int kLockStateLeftOver = 1;    // a lock file without holders
constexpr int kLockStateInUse = 2;       // held by another session: may be read
constexpr int kLockStateGone = 3;        // the file went away: refused silently
constexpr int kLockStateWriting = 4;     // another session writes it
constexpr int kLockStateFull = 5;        // the lock file holds no more readers
constexpr int kLockStateUnreadable = 6;  // the lock file cannot be read

// ---- State
// ---------------------------------------------------------------------------------------------------

constexpr std::size_t kDrawingNameSize = 80;
struct DrawingNameState {
    char name[2 * kDrawingNameSize] = {};  // the accepted name (with "=" and its prototype)
    char commandPrototype[kDrawingNameSize] = {};
    char dialogPrototype[kDrawingNameSize] = {};
    char startText[kDrawingNameSize] = {};  // the text after an existing drawing's comma
    int defaultName = 0;                    // a new drawing without a name takes the default name
    int openAnyway = 0;                     // the user agreed to open a drawing in use
    // Set while the session's drawing is open for writing (NEW and OPEN set them from it; the start-up's
    // check runs with them clear); cleared when the user agrees to go on without write access.
    int writeAccess[2] = {0, 0};
    int startupNewDrawing = 0;  // the start-up menu's new-drawing word: no question about an existing file
};
DrawingNameState& DrawingNames();
// Back to the start state (tests).
void DrawingNamesReset();

// ---- Operations
// ----------------------------------------------------------------------------------------------

// Asks for a file name → 0 with it in the command-line buffer, -1 failed, -4 cancelled (see flags above).
int FileNamePromptLine(const char* text, const char* defaultName, int flags);
// Resolves name with the ';'-separated extensions → 0 found (FileResolvedName), -1 not (with (44, 56)
// shown unless quiet). mode kResolveExisting or kResolveNew.
int FileResolveWithExtensions(const char* name, const char* kindText, const char* extensions, int mode,
                              int flags, int quiet);
// The full name the last successful resolution found.
const char* FileResolvedName();
// Checks the name of a new (openExisting 0) or existing drawing → 0 accepted (DrawingNames().name), -1
// refused (the reason reported: on the console, or in the dialog's error tile).
int DrawingNameCheck(Dialog* dialog, const char* name, int openExisting);
// 0 writable or creatable, 8 present but not writable, or the error code (3: its folder does not exist).
int DrawingFileWritableCheck(const char* path);
// The lock state of a drawing file (kLockState*).
int DrawingLockState(const char* path);
// The plot's drawing choice: asks for a drawing ((44, 21), the current drawing's name as the default),
// opens it and makes it the current drawing name; unless the quick path applies (flag set, a session's
// drawing ready and unchanged) the drawing is read into the plot's drawing (PlotDrawingDatabase). → the
// new current drawing name, or null (nothing chosen, not found, not opened or not read: the previous name
// is put back).
const char* PlotDrawingChoose(int flag);
// The drawing the last PlotDrawingChoose read (null when none); it stays the module's until the next
// choice or PlotDrawingRelease.
ApiDatabase* PlotDrawingDatabase();
void PlotDrawingRelease();
// Makes name the current drawing name: closeFirst closes the drawing stream first; the drawing is no
// longer unnamed; reopen opens its file again as the drawing stream (the first write-access word set;
// (44, 65) when it cannot be opened); announce prints (44, 74) with the name. mode 1 keeps the name as
// given, 0 adds the drawing extension when it has none.
void DrawingNameAnnounce(const char* name, int announce, int closeFirst, int reopen, int mode);
// SHAPELOAD: asks for a shape source file and loads it.
void ShapeFileLoadCommand();
// NEW (openExisting 0) and OPEN (1): asks for the name, checks it, asks about the changes of the current
// drawing → the dispatcher's result (kCommandOpen, kCommandOpenChosen, or kCommandDone when refused).
int DrawingNewOpenCommand(int openExisting);

}  // namespace drafter
