// Dialog definition files: load, open (at most 8 nested), bind, run and unload; four tile value converters;
// and a small doubly linked node list of the window side (message group 132).
//
// A program loads a definition file, opens a dialog of it, binds actions and values to its tiles, runs it
// and unloads the file:
//
//     const int number = DialogFileLoad("shapes", 0) ? DialogFileLastNumber() : 0;
//     Dialog* dialog = nullptr;
//     if (DialogOpenFromFile(&dialog, number, 0.0, -1, -1, "circle", "", 0)) {
//         DialogTileBind(dialog, 0.0, "radius", "(radius-changed)", 0);
//         DialogRunFromFile(dialog);   // 1 accepted
//         DialogRelease(dialog);
//     }
//     DialogFileUnload(number);
//
// The definition loader, its scopes and the creation of a dialog from a definition belong to the
// interpreter side, reached through the dialog model's hook record (DialogServices::defLoaderCreate and the
// members after it). Until it is installed, definitions are not available: every service answers 0.
#pragma once

#include <cstdint>
#include <string>

#include "commands/dialogs/dialog_model.h"

namespace drafter {

// ---- Texts and limits ----------------------------------------------------------------------------------

constexpr int kDialogFileGroup = 132;
constexpr int kDialogFileLoadFailed = 1;  // the load reported failure (%s: the file name)
constexpr int kDialogFileHasErrors = 2;   // the load went through with errors or warnings (%s)

// The search flags of a definition file: quiet, lower-case names.
constexpr int kDialogFileSearchFlags = 130;
// At most this many dialogs are open at once.
constexpr int kDialogNestMax = 8;

// The flag bits of a loaded file by kind: kind 1 bit 0, kind 2 bit 1, others neither.
constexpr std::uint32_t kDialogFileKindOne = 0x1;
constexpr std::uint32_t kDialogFileKindTwo = 0x2;

// ---- Loaded files ----------------------------------------------------------------------------------------

// 1 when the definition loader is installed.
int DialogDefinitionsAvailable();
// Loads the definition file → 1 with a new node (DialogFileLastNumber tells its number), else 0: not
// found, not available, or the load counted errors, warnings or fatal errors (alerted, nothing kept).
int DialogFileLoad(const char* name, int kind);
// The input status block's definition load: the file through DialogFileLoad (kind 0) → its answer.
int DialogDefinitionLoad(const char* file);
// The number given by the last successful load (0 before any).
std::int32_t DialogFileLastNumber();
// The full path the last load found.
const char* DialogFileFoundPath();
// Frees the loader of that number and removes its node → 1, 0 when not available or not loaded.
int DialogFileUnload(std::int32_t number);
// The loaded files: count, and the flags of a number (-1 when not loaded).
int DialogFileCount();
int DialogFileFlags(std::int32_t number);

// ---- Dialogs ---------------------------------------------------------------------------------------------------

// Opens the dialog name of the loaded file number (see the module comment) → 1 with *dialog, else 0. For
// kinds 1 and 2 value is stored in the new dialog frame; for other kinds a non-empty default action is bound.
int DialogOpenFromFile(Dialog** dialog, std::int32_t number, double value, int placeA, int placeB,
                       const char* name, const char* defaultAction, int kind);
// Binds a tile: kind 0 the action text, kinds 1 (a distance) and 2 (an angle) the value → 1, 0 for another
// kind or a tile the dialog lacks.
int DialogTileBind(Dialog* dialog, double value, const char* key, const char* action, int kind);
// Runs the dialog → its result; 1 sets the accepted flag. The frame ends with the run; -1 also cleans up:
// the dialog is released and the current dialog ended.
int DialogRunFromFile(Dialog* dialog);
// Ends the current frame's dialog (releases it) and closes the frame.
void DialogEndCurrent();
// The number of open dialog frames; the accepted flag of the last run.
int DialogFileOpenCount();
int DialogFileAccepted();

// What a frame keeps for a tile key: its action text and its value.
struct DialogFileBinding {
    int kind = 0;
    std::string action;
    double value = 0.0;
};
// The binding of key in dialog's frame, or null (the frame must still be open).
const DialogFileBinding* DialogFileBindingOf(Dialog* dialog, const char* key);
// The value the frame of dialog holds (kinds 1 and 2), 0 without a frame.
double DialogFileFrameValue(Dialog* dialog);
// The key and action of the last tile chosen in a dialog of a file ("" before any).
const char* DialogFileLastAction();

// ---- Tile value converters --------------------------------------------------------------------------------

// A tile's value record: flags and the bound value (a double, or two 32-bit integers).
constexpr std::uint16_t kTileNoZero = 0x8000;      // bit 15: zero not allowed
constexpr std::uint16_t kTileNoNegative = 0x4000;  // bit 14: negative not allowed
struct TileValueRecord {
    std::uint16_t flags = 0;
    void* value = nullptr;
};
// The buffer of the pair formats holds at least this many bytes.
constexpr int kTileFormatSize = 32;
// Formats the pair as "x,y" and as "x y".
void TileFormatPair(const std::int32_t* pair, char* buffer);
void TileFormatPairAlt(const std::int32_t* pair, char* buffer);
// Parses a distance (the flags refuse zero and negatives) or an angle into the record's double → 1, else 0
// (the value untouched).
int TileParseReal(TileValueRecord* record, const char* text);
int TileParseAngle(TileValueRecord* record, const char* text);

// ---- The node list -------------------------------------------------------------------------------------------

// The class markers of a live and of a destroyed node.
constexpr std::uint32_t kNodeListMarker = 0x4E4F4445;  // "NODE"
constexpr std::uint32_t kNodeListDeadMarker = 0;
// A node: the four fields of the 16-byte node, with its links and item pointer-sized.
struct NodeListNode {
    std::uintptr_t marker;
    NodeListNode* previous;
    NodeListNode* next;
    void* item;
};
struct NodeListHeader {
    NodeListNode* first = nullptr;
    NodeListNode* last = nullptr;
    std::int32_t count = 0;
};

NodeListNode* NodeListUnlink(NodeListNode* node);
NodeListNode* NodeListPushFront(NodeListHeader* list, void* item);
NodeListNode* NodeListRemove(NodeListHeader* list, NodeListNode* node);
void* NodeListTakeLast(NodeListHeader* list);
int NodeListCount(const NodeListHeader* list);
void NodeListClear(NodeListHeader* list);
NodeListNode* NodeListNewNode(NodeListHeader* list, void* item);
// Resets the marker and frees the node when bit 0 of flags is set.
void NodeListNodeDestroy(NodeListNode* node, int flags);

}  // namespace drafter
