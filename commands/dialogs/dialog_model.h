// The dialog model: programmable dialogs that commands start by name, fill, run and read back, whatever
// host shows them.
//
// A dialog is made from a definition registered under its name (a list of tiles: key, kind, label, value,
// mode, action name and list items). A command starts it, sets tile values, actions and modes, runs it and
// reads the values back; an action routine ends it with a status:
//
//     Dialog* d = DialogStart("my_dialog", nullptr, nullptr, 0);   // null: it cannot start
//     TileSetValue(d, "radius", "2.5");
//     const int status = DialogRun(d);                            // 1 accepted, 0 cancelled
//     char text[128];
//     TileGetValue(d, "radius", text, sizeof text);
//     DialogRelease(d);
//
// The operations go through the hook record DialogServices, which the host installs: the program's
// start-up installs the console form (DialogConsoleRunnerInstall); the window side and the interpreter
// replace it. Without a record no dialog starts. The console form lists the dialog's tiles, then reads
// lines through the input layer: "key=value" sets a tile's value, a tile's key runs its action, an empty
// line accepts (the action of the tile keyed kDialogAcceptKey when there is one, else status 1) and a
// cancel or the end of the input cancels (status 0).
#pragma once

#include <string>
#include <vector>

namespace drafter {

struct Dialog;

// An action routine: the tile chosen (its key).
using DialogTileAction = void (*)(Dialog* dialog, const char* key);

// Tile kinds.
constexpr int kDialogTileText = 0;    // a text shown, no value to edit
constexpr int kDialogTileEdit = 1;    // an edit box
constexpr int kDialogTileButton = 2;  // a button: its key runs its action
constexpr int kDialogTileList = 3;    // a list: its value is the chosen index
constexpr int kDialogTileToggle = 4;  // "0" or "1"
// Tile modes (TileSetMode): 0 enabled, 1 disabled.
constexpr int kDialogTileEnabled = 0;
constexpr int kDialogTileDisabled = 1;

// Start flags: 2 = the callback is every tile's action unless the tile has one of its own.
constexpr int kDialogStartCallbacks = 2;

// Statuses the hosts give: 1 accepted, 0 cancelled; others are the dialog's own.
constexpr int kDialogStatusAccept = 1;
constexpr int kDialogStatusCancel = 0;

// The keys and action names the console form and the field actions know.
inline constexpr const char* kDialogAcceptKey = "accept";
inline constexpr const char* kDialogCancelKey = "cancel";

// The longest tile value kept (longer values are cut); TileGetValue's callers use buffers of this size.
constexpr int kDialogValueSize = 128;

struct DialogTile {
    std::string key;
    int kind = kDialogTileText;
    std::string label;
    std::string value;
    int mode = kDialogTileEnabled;
    std::string action;  // the action name of the definition (the field actions look it up)
    std::vector<std::string> list;
    DialogTileAction routine = nullptr;  // set with TileSetAction
};

struct DialogDefinition {
    std::string name;
    std::vector<DialogTile> tiles;
};

struct Dialog {
    std::string name;
    std::vector<DialogTile> tiles;
    const void* bindings = nullptr;
    DialogTileAction callback = nullptr;
    int flags = 0;
    int status = kDialogStatusCancel;
    int ended = 0;
    std::string error;
};

// ---- Definitions ------------------------------------------------------------------------------------------

// Registers (or replaces) a definition under its name.
void DialogDefinitionAdd(const DialogDefinition& definition);
// The definition of that name, or null.
const DialogDefinition* DialogDefinitionFind(const char* name);
// Appends a tile of the kind with its key and label to the definition.
void DialogTileAdd(DialogDefinition* d, const std::string& key, int kind, const std::string& label);

// ---- The operations -------------------------------------------------------------------------------------

// Opens the dialog of that name (bindings are kept for the host; callback and flags 2: the default action)
// → the dialog, null when it cannot start (no host, no definition).
Dialog* DialogStart(const char* name, const void* bindings, DialogTileAction callback, int flags);
// Runs it modally until an action ends it → its status (1 accepted).
int DialogRun(Dialog* dialog);
// Ends the dialog with that status (the run returns it).
void DialogEnd(Dialog* frame, int status);
// Frees the dialog (null is ignored).
void DialogRelease(Dialog* dialog);
// Copies the tile's value into buffer (at most size - 1 characters) → 1, 0 when there is no such tile
// (the buffer then holds an empty text).
int TileGetValue(Dialog* dialog, const char* key, char* buffer, int size);
// Sets the tile's value (cut to kDialogValueSize - 1 characters) → 1, 0 without the tile.
int TileSetValue(Dialog* dialog, const char* key, const char* text);
int TileSetMode(Dialog* dialog, const char* key, int mode);
int TileSetAction(Dialog* dialog, const char* key, DialogTileAction action);
// Replaces the tile's list items → 1, 0 without the tile.
int TileSetList(Dialog* dialog, const char* key, const std::vector<std::string>& items);
// The tile's action name ("" without one), or null without the tile.
const char* TileGetActionName(Dialog* dialog, const char* key);
// Sets (text) or clears (null) the dialog's error line.
void DialogShowError(Dialog* dialog, const char* text);

// ---- Hosts --------------------------------------------------------------------------------------------------

// What a definition load counted.
struct DialogDefinitionCounts {
    int errors = 0;
    int warnings = 0;
    int fatal = 0;
};

// What a host provides. start makes the dialog from the definition; the others work on it.
struct DialogServices {
    Dialog* (*start)(const char* name, const void* bindings, DialogTileAction callback, int flags) = nullptr;
    int (*run)(Dialog* dialog) = nullptr;
    void (*end)(Dialog* frame, int status) = nullptr;
    void (*release)(Dialog* dialog) = nullptr;
    int (*tileGetValue)(Dialog* dialog, const char* key, char* buffer, int size) = nullptr;
    int (*tileSetValue)(Dialog* dialog, const char* key, const char* text) = nullptr;
    int (*tileSetMode)(Dialog* dialog, const char* key, int mode) = nullptr;
    int (*tileSetAction)(Dialog* dialog, const char* key, DialogTileAction action) = nullptr;
    void (*showError)(Dialog* dialog, const char* text) = nullptr;
    // The definition loader of dialog definition files (the interpreter side; null until it is installed,
    // and then definitions are not available). A loader loads one file inside a definition scope and counts
    // its errors, warnings and fatal errors; a dialog is created from one of its definitions.
    void* (*defLoaderCreate)() = nullptr;
    void (*defLoaderFree)(void* loader) = nullptr;
    void (*defScopePush)(void* loader) = nullptr;
    void (*defScopePop)(void* loader) = nullptr;
    // → 1 when the load went through; the counts are written in any case.
    int (*defFileLoad)(void* loader, const char* path, DialogDefinitionCounts* counts) = nullptr;
    Dialog* (*tileDialogCreate)(void* loader, const char* name, DialogTileAction callback, int placeA,
                                int placeB) = nullptr;
};
// Installs the host's record (copied) → the previous one.
DialogServices DialogServicesSet(const DialogServices& services);

// The model's own operations (every host may use them for the dialog record).
Dialog* DialogModelStart(const char* name, const void* bindings, DialogTileAction callback, int flags);
void DialogModelEnd(Dialog* frame, int status);
void DialogModelRelease(Dialog* dialog);
int DialogModelTileGetValue(Dialog* dialog, const char* key, char* buffer, int size);
int DialogModelTileSetValue(Dialog* dialog, const char* key, const char* text);
int DialogModelTileSetMode(Dialog* dialog, const char* key, int mode);
int DialogModelTileSetAction(Dialog* dialog, const char* key, DialogTileAction action);
void DialogModelShowError(Dialog* dialog, const char* text);
// The tile of that key, or null.
DialogTile* DialogTileFind(Dialog* dialog, const char* key);

// The console form's run (see the module comment) → the status.
int DialogConsoleRun(Dialog* dialog);
// The model's operations with the console run.
DialogServices DialogConsoleServices();
// Installs DialogConsoleServices (the program's start-up).
void DialogConsoleRunnerInstall();

// Texts of the console form (message group 486, ours after the run-with-pick texts): the dialog's title
// line, one tile, the error line, the prompt and the refusal of an unknown key.
constexpr int kDialogConsoleGroup = 486;
constexpr int kDialogConsoleTitle = 3;
constexpr int kDialogConsoleTile = 4;
constexpr int kDialogConsoleError = 5;
constexpr int kDialogConsolePrompt = 6;
constexpr int kDialogConsoleUnknown = 7;

}  // namespace drafter
