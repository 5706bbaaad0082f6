// The dialog model and its console form.
#include "commands/dialogs/dialog_model.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Holds the registered dialog definitions, the in-memory dialogs made from them, and a runner that
// shows a dialog as lines on the console. Starting a dialog copies the definition's tiles, so
// later changes to values, modes and routines stay in that copy. Callers use the functions at the
// end, which go through one shared service record; the console set points that record at the
// functions here. During a run the typed lines set values or trigger tile actions, until the ended
// flag is set. The dialog outlives its run and has to be released.
std::map<std::string, DialogDefinition>& Definitions() {
    static std::map<std::string, DialogDefinition> definitions;
    return definitions;
}

DialogServices& Services() {
    static DialogServices services;
    return services;
}

std::string Cut(const char* text) {
    std::string value = text ? text : "";
    // One byte is left for the terminator, so a cut value fits a buffer of kDialogValueSize when
    // it is read back.
    if (value.size() > static_cast<std::size_t>(kDialogValueSize - 1)) value.resize(kDialogValueSize - 1);
    return value;
}

// The result is often used as a format string, so a message must take the same arguments in the
// same order as its fallback.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDialogConsoleGroup, item, fallback);
}

void ListTiles(const Dialog* d) {
    ConsolePrint(Text(kDialogConsoleTitle, "Dialog %s:\n"), d->name.c_str());
    for (const DialogTile& t : d->tiles) {
        if (t.mode == kDialogTileDisabled) continue;
        ConsolePrint(Text(kDialogConsoleTile, "  %s  %s  %s\n"), t.key.c_str(), t.label.c_str(), t.value.c_str());
        if (t.kind == kDialogTileList)
            for (std::size_t i = 0; i < t.list.size(); ++i) ConsolePrint("    %d %s\n", static_cast<int>(i), t.list[i].c_str());
    }
}

// The action of the tile: its own routine, else the dialog's callback when the start asked for it.
DialogTileAction ActionOf(const Dialog* d, const DialogTile& t) {
    // The tile's routine wins over the callback. A null answer makes DialogConsoleRun fall back on
    // its own handling of the accept and cancel keys.
    if (t.routine) return t.routine;
    if ((d->flags & kDialogStartCallbacks) && d->callback) return d->callback;
    return nullptr;
}

}  // namespace

// ---- Definitions ------------------------------------------------------------------------------------------

void DialogDefinitionAdd(const DialogDefinition& definition) {
    // A definition of the same name is replaced, while dialogs already started keep their own
    // tiles.
    Definitions()[definition.name] = definition;
}

void DialogTileAdd(DialogDefinition* d, const std::string& key, int kind, const std::string& label) {
    DialogTile t;
    t.key = key;
    t.kind = kind;
    t.label = label;
    // The order of adding is the order on the console. Keys are not compared, and DialogTileFind
    // returns the first match, so a second tile with the same key cannot be found by it.
    d->tiles.push_back(t);
}

const DialogDefinition* DialogDefinitionFind(const char* name) {
    if (!name) return nullptr;
    auto it = Definitions().find(name);
    return it == Definitions().end() ? nullptr : &it->second;
}

// ---- The model's operations -------------------------------------------------------------------------------

DialogTile* DialogTileFind(Dialog* dialog, const char* key) {
    if (!dialog || !key) return nullptr;
    for (DialogTile& t : dialog->tiles)
        if (t.key == key) return &t;
    return nullptr;
}

Dialog* DialogModelStart(const char* name, const void* bindings, DialogTileAction callback, int flags) {
    const DialogDefinition* definition = DialogDefinitionFind(name);
    if (!definition) return nullptr;
    // The dialog belongs to the caller until it is released. Only the bindings pointer is kept, so
    // its target must outlive its use.
    Dialog* d = new Dialog;
    d->name = definition->name;
    d->tiles = definition->tiles;
    d->bindings = bindings;
    d->callback = callback;
    d->flags = flags;
    return d;
}

// Only marks the dialog as ended, so an action can call this and still use the dialog before
// returning. A second call replaces the status.
void DialogModelEnd(Dialog* frame, int status) {
    if (!frame) return;
    frame->status = status;
    frame->ended = 1;
}

void DialogModelRelease(Dialog* dialog) {
    delete dialog;
}

int DialogModelTileGetValue(Dialog* dialog, const char* key, char* buffer, int size) {
    // The buffer is emptied before the lookup, so a missing tile leaves an empty text. With a null
    // buffer the call just tells whether the tile exists.
    if (buffer && size > 0) buffer[0] = '\0';
    const DialogTile* t = DialogTileFind(dialog, key);
    if (!t) return 0;
    if (buffer && size > 0) std::snprintf(buffer, static_cast<std::size_t>(size), "%s", t->value.c_str());
    return 1;
}

int DialogModelTileSetValue(Dialog* dialog, const char* key, const char* text) {
    DialogTile* t = DialogTileFind(dialog, key);
    if (!t) return 0;
    t->value = Cut(text);
    return 1;
}

int DialogModelTileSetMode(Dialog* dialog, const char* key, int mode) {
    DialogTile* t = DialogTileFind(dialog, key);
    if (!t) return 0;
    t->mode = mode;
    return 1;
}

int DialogModelTileSetAction(Dialog* dialog, const char* key, DialogTileAction action) {
    DialogTile* t = DialogTileFind(dialog, key);
    if (!t) return 0;
    t->routine = action;
    return 1;
}

void DialogModelShowError(Dialog* dialog, const char* text) {
    // The text is stored, not printed. The console loop shows it before each prompt until another
    // text replaces it or an empty one clears it.
    if (dialog) dialog->error = text ? text : "";
}

// ---- The console form -------------------------------------------------------------------------------------

int DialogConsoleRun(Dialog* d) {
    if (!d) return kDialogStatusCancel;
    // The reset lets a dialog that ended once run again with the tile values it has.
    d->ended = 0;
    d->status = kDialogStatusCancel;
    ListTiles(d);
    while (!d->ended) {
        if (!d->error.empty()) ConsolePrint(Text(kDialogConsoleError, "*** %s\n"), d->error.c_str());
        PromptShow(Text(kDialogConsolePrompt, "Tile=value, tile, or Enter to accept: "), 0);
        const int read = InputReadLineStatus(kLineKindText);
        // This status cancels without running the cancel tile's action. Other non-zero statuses
        // give an empty line, which takes the path of Enter.
        if (read == -4) {
            DialogModelEnd(d, kDialogStatusCancel);
            break;
        }
        const std::string line = read == 0 ? InputStateGet().line : "";
        // The form takes the whole line: nothing is left for the command loop to call invalid.
        InputStateGet().inputPending = 0;
        if (line.empty()) {
            // Enter counts as choosing the accept tile. An action there has to end the dialog
            // itself; if it does not, the loop prompts again.
            DialogTile* accept = DialogTileFind(d, kDialogAcceptKey);
            DialogTileAction action = accept ? ActionOf(d, *accept) : nullptr;
            if (action)
                action(d, kDialogAcceptKey);
            else
                DialogModelEnd(d, kDialogStatusAccept);
            continue;
        }
        // For "radius=2.5" equals is 6 and the key is "radius". Without an equals sign it is npos,
        // and the whole line becomes the key. Spaces are not trimmed.
        const std::size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        DialogTile* t = DialogTileFind(d, key.c_str());
        if (!t || t->mode == kDialogTileDisabled) {
            ConsolePrint(Text(kDialogConsoleUnknown, "No tile %s.\n"), key.c_str());
            continue;
        }
        if (equals != std::string::npos) {
            // Only the first equals sign splits the line: "a=b=c" sets a to "b=c", and "a="
            // empties it. No action runs.
            t->value = Cut(line.c_str() + equals + 1);
            continue;
        }
        // An action comes before the built-in meaning of the accept and cancel keys, so such a
        // tile closes the dialog only if its action does.
        DialogTileAction action = ActionOf(d, *t);
        if (action) {
            action(d, t->key.c_str());
        } else if (t->key == kDialogCancelKey) {
            DialogModelEnd(d, kDialogStatusCancel);
        } else if (t->key == kDialogAcceptKey) {
            DialogModelEnd(d, kDialogStatusAccept);
        } else {
            ConsolePrint(Text(kDialogConsoleUnknown, "No tile %s.\n"), key.c_str());
        }
    }
    return d->status;
}

DialogServices DialogConsoleServices() {
    DialogServices s;
    s.start = &DialogModelStart;
    s.run = &DialogConsoleRun;
    s.end = &DialogModelEnd;
    s.release = &DialogModelRelease;
    s.tileGetValue = &DialogModelTileGetValue;
    s.tileSetValue = &DialogModelTileSetValue;
    s.tileSetMode = &DialogModelTileSetMode;
    s.tileSetAction = &DialogModelTileSetAction;
    s.showError = &DialogModelShowError;
    return s;
}

void DialogConsoleRunnerInstall() {
    // The whole record is replaced, so definition loader hooks installed earlier are not carried
    // over.
    DialogServicesSet(DialogConsoleServices());
}

DialogServices DialogServicesSet(const DialogServices& services) {
    const DialogServices old = Services();
    Services() = services;
    return old;
}

// ---- The operations through the host ----------------------------------------------------------------------

Dialog* DialogStart(const char* name, const void* bindings, DialogTileAction callback, int flags) {
    // Starting has no fallback to the model: without a hook the answer is null. DialogRun likewise
    // answers cancel.
    return Services().start ? Services().start(name, bindings, callback, flags) : nullptr;
}

int DialogRun(Dialog* dialog) {
    if (!dialog || !Services().run) return kDialogStatusCancel;
    return Services().run(dialog);
}

void DialogEnd(Dialog* frame, int status) {
    if (Services().end)
        Services().end(frame, status);
    else
        DialogModelEnd(frame, status);
}

void DialogRelease(Dialog* dialog) {
    if (!dialog) return;
    if (Services().release)
        Services().release(dialog);
    else
        DialogModelRelease(dialog);
}

int TileGetValue(Dialog* dialog, const char* key, char* buffer, int size) {
    // An installed hook takes over completely; the model function serves only when there is none.
    // The setters for value, mode and action follow the same rule.
    if (Services().tileGetValue) return Services().tileGetValue(dialog, key, buffer, size);
    return DialogModelTileGetValue(dialog, key, buffer, size);
}

int TileSetValue(Dialog* dialog, const char* key, const char* text) {
    if (Services().tileSetValue) return Services().tileSetValue(dialog, key, text);
    return DialogModelTileSetValue(dialog, key, text);
}

int TileSetMode(Dialog* dialog, const char* key, int mode) {
    if (Services().tileSetMode) return Services().tileSetMode(dialog, key, mode);
    return DialogModelTileSetMode(dialog, key, mode);
}

int TileSetAction(Dialog* dialog, const char* key, DialogTileAction action) {
    if (Services().tileSetAction) return Services().tileSetAction(dialog, key, action);
    return DialogModelTileSetAction(dialog, key, action);
}

int TileSetList(Dialog* dialog, const char* key, const std::vector<std::string>& items) {
    // Lists have no hook. The items replace the earlier ones directly in the tile, without the cut
    // that values get.
    DialogTile* t = DialogTileFind(dialog, key);
    if (!t) return 0;
    t->list = items;
    return 1;
}

const char* TileGetActionName(Dialog* dialog, const char* key) {
    const DialogTile* t = DialogTileFind(dialog, key);
    return t ? t->action.c_str() : nullptr;
}

void DialogShowError(Dialog* dialog, const char* text) {
    if (Services().showError)
        Services().showError(dialog, text);
    else
        DialogModelShowError(dialog, text);
}

}  // namespace drafter
