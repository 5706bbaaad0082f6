// Dialog definition files, the tile value converters and the node list.
#include "commands/dialogs/dialog_files.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands/dialogs/alerts.h"
#include "commands/common/distance_angle_text.h"
#include "display/display_services.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "database/core/fixed_names.h"

namespace drafter {
namespace {

// Keeps two tables: the loaded definition files, known by number, and a stack of open dialogs with
// what is bound to their tiles. A file has to be loaded before a dialog can be opened by its
// number, and the dialog has to be open before its tiles are bound or it is run. During a run,
// chosen tiles arrive at one callback, which updates the binding and records the last action. The
// end of the run drops the frame and its bindings. The two parsing converters serve that callback;
// the node list stands apart from the rest.
struct LoadedFile {
    void* loader;
    std::int32_t number;
    std::uint32_t flags;
};

// One open dialog of a file: its kind, its value (kinds 1 and 2), the default action and the tile bindings.
struct Frame {
    Dialog* dialog = nullptr;
    int kind = 0;
    double value = 0.0;
    std::string defaultAction;
    std::map<std::string, DialogFileBinding> bindings;
};

std::vector<LoadedFile> g_files;
std::int32_t g_counter = 0;  // only grows: a number is never given twice
std::int32_t g_lastNumber = 0;
char g_foundPath[kPathMax] = {};
std::vector<Frame> g_frames;  // the dialog stack, the current frame last
int g_accepted = 0;
std::string g_lastAction;

// The current record of the dialog model (read without changing it).
DialogServices Current() {
    // Installing an empty record hands back the current one, and the second call restores it.
    // Nothing that needs the hooks may run between the two calls.
    const DialogServices services = DialogServicesSet(DialogServices{});
    DialogServicesSet(services);
    return services;
}

// The pointer leads into g_files, so it must not be kept across a load or an unload, which can
// move the entries.
LoadedFile* FileOf(std::int32_t number) {
    for (LoadedFile& f : g_files)
        if (f.number == number) return &f;
    return nullptr;
}

Frame* FrameOf(Dialog* dialog) {
    for (Frame& f : g_frames)
        if (f.dialog == dialog) return &f;
    return nullptr;
}

// The dialog callback: a tile was chosen. A value binding takes the tile's text (a distance for kind 1, an
// angle for kind 2); the action text of the tile (else the frame's default action) is kept as the last one.
void TileChosen(Dialog* dialog, const char* key) {
    Frame* frame = FrameOf(dialog);
    if (!frame || !key) return;
    const auto it = frame->bindings.find(key);
    std::string action = frame->defaultAction;
    if (it != frame->bindings.end()) {
        DialogFileBinding& binding = it->second;
        if (binding.kind == 0) {
            // A kind 0 binding replaces the default action even when its own text is empty.
            action = binding.action;
        } else {
            char text[kDialogValueSize];
            if (DialogModelTileGetValue(dialog, key, text, sizeof text)) {
                // Flags of 0 let zero and negative values through, and a good parse is stored
                // directly in binding.value. A failed parse keeps the old value and shows the
                // tile's text as the error.
                TileValueRecord record{0, &binding.value};
                const int parsed = binding.kind == 1 ? TileParseReal(&record, text) : TileParseAngle(&record, text);
                if (!parsed) DialogShowError(dialog, text);
            }
        }
    }
    // One space joins the two, as in "radius (radius-changed)"; without an action text the space
    // still follows the key. This is also recorded when the value did not parse.
    g_lastAction = std::string(key) + " " + action;
}

// Ends the frame of dialog; with release the dialog is freed as well.
void FrameClose(Dialog* dialog, bool release) {
    // Searches the whole stack, since the dialog need not be the current one. When no frame
    // matches, a requested release still takes place.
    for (auto it = g_frames.begin(); it != g_frames.end(); ++it) {
        if (it->dialog != dialog) continue;
        g_frames.erase(it);
        break;
    }
    if (release) DialogRelease(dialog);
}

}  // namespace

// ---- Loaded files ----------------------------------------------------------------------------------------

int DialogDefinitionsAvailable() {
    const DialogServices s = Current();
    // All four hooks are required because the code below calls them without a further check. The
    // scope hooks are tested where they are used and may be absent.
    return s.defLoaderCreate && s.defLoaderFree && s.defFileLoad && s.tileDialogCreate ? 1 : 0;
}

int DialogFileLoad(const char* name, int kind) {
    if (!name || !*name || !DialogDefinitionsAvailable()) return 0;
    const DialogServices s = Current();
    // Searched along the support path; the search reports a file that is not found.
    PagedFile* stream = nullptr;
    if (PathSearch(kDialogFileSearchFlags, name, kDialogDefinitionExtension, "r", &stream, g_foundPath,
                   nullptr) != kPathDone)
        return 0;
    // The loader hook is given the path in g_foundPath, so the stream opened by the search is not
    // needed.
    if (stream) StreamClose(stream);
    void* loader = s.defLoaderCreate();
    if (!loader) return 0;
    DialogDefinitionCounts counts;
    if (s.defScopePush) s.defScopePush(loader);
    const int loaded = s.defFileLoad(loader, g_foundPath, &counts);
    if (s.defScopePop) s.defScopePop(loader);
    // Warnings alone are enough to refuse the file. One warning with loaded 1 selects
    // kDialogFileHasErrors; loaded 0 selects kDialogFileLoadFailed, whatever the counts say.
    if (counts.errors > 0 || counts.warnings > 0 || counts.fatal > 0 || !loaded) {
        const int item = loaded ? kDialogFileHasErrors : kDialogFileLoadFailed;
        char text[kPathMax + 160];
        FormatToBufferN(text, sizeof text,
                        MsgTextOr(kDialogFileGroup, item,
                                  loaded ? "The dialog file %s has errors." : "The dialog file %s cannot be loaded."),
                        name);
        ShowAlert(text);
        s.defLoaderFree(loader);
        return 0;
    }
    const std::uint32_t flags = kind == 1 ? kDialogFileKindOne : kind == 2 ? kDialogFileKindTwo : 0;
    // Numbers start at 1, which leaves 0 for no file. If files 1 and 2 are loaded and 2 is
    // unloaded, the next load gets 3, so an old number cannot reach a newer file.
    g_lastNumber = ++g_counter;
    g_files.push_back({loader, g_lastNumber, flags});
    return 1;
}

int DialogDefinitionLoad(const char* file) {
    return DialogFileLoad(file, 0);
}

std::int32_t DialogFileLastNumber() {
    return g_lastNumber;
}

const char* DialogFileFoundPath() {
    return g_foundPath;
}

int DialogFileUnload(std::int32_t number) {
    if (!DialogDefinitionsAvailable()) return 0;
    for (auto it = g_files.begin(); it != g_files.end(); ++it) {
        if (it->number != number) continue;
        Current().defLoaderFree(it->loader);
        g_files.erase(it);
        return 1;
    }
    return 0;
}

int DialogFileCount() {
    return static_cast<int>(g_files.size());
}

int DialogFileFlags(std::int32_t number) {
    const LoadedFile* f = FileOf(number);
    return f ? static_cast<int>(f->flags) : -1;
}

// ---- Dialogs ---------------------------------------------------------------------------------------------------

int DialogOpenFromFile(Dialog** dialog, std::int32_t number, double value, int placeA, int placeB,
                       const char* name, const char* defaultAction, int kind) {
    if (!dialog || !DialogDefinitionsAvailable() || number <= 0) return 0;
    const LoadedFile* file = FileOf(number);
    if (!file || static_cast<int>(g_frames.size()) >= kDialogNestMax) return 0;
    const std::string dialogName = name ? name : "";
    PendingUiRefresh();
    const DialogServices s = Current();
    if (s.defScopePush) s.defScopePush(file->loader);
    Dialog* made = s.tileDialogCreate(file->loader, dialogName.c_str(), &TileChosen, placeA, placeB);
    if (s.defScopePop) s.defScopePop(file->loader);
    if (!made) return 0;
    Frame frame;
    frame.dialog = made;
    frame.kind = kind;
    if (kind == 1 || kind == 2)
        frame.value = value;
    else if (defaultAction && *defaultAction)
        frame.defaultAction = defaultAction;
    // The frame is pushed only once the dialog exists, so a failed creation leaves the stack as it
    // was.
    g_frames.push_back(std::move(frame));
    *dialog = made;
    return 1;
}

int DialogTileBind(Dialog* dialog, double value, const char* key, const char* action, int kind) {
    if (kind < 0 || kind > 2 || !key) return 0;
    Frame* frame = FrameOf(dialog);
    if (!frame || !DialogTileFind(dialog, key)) return 0;
    // The tile is checked first because operator[] inserts a missing key. Binding a key again
    // reuses its entry, and the member that the new kind does not use keeps its old content.
    DialogFileBinding& binding = frame->bindings[key];
    binding.kind = kind;
    if (kind == 0)
        binding.action = action ? action : "";
    else
        binding.value = value;
    return DialogModelTileSetAction(dialog, key, &TileChosen);
}

int DialogRunFromFile(Dialog* dialog) {
    if (!FrameOf(dialog)) return 0;
    const int result = DialogRun(dialog);
    g_accepted = result == kDialogStatusAccept ? 1 : 0;
    // After -1 the dialog has been released here, so the caller must not release it again. After
    // other results it stays allocated and the release is left to the caller.
    if (result == -1) {
        // The clean-up: the current dialog ends and goes.
        if (!g_frames.empty() && g_frames.back().dialog == dialog)
            DialogEndCurrent();
        else
            FrameClose(dialog, true);
        return result;
    }
    // The bindings go with the frame, so DialogFileBindingOf finds nothing for this dialog after
    // the run.
    FrameClose(dialog, false);
    return result;
}

void DialogEndCurrent() {
    if (g_frames.empty()) return;
    Dialog* dialog = g_frames.back().dialog;
    g_frames.pop_back();
    DialogRelease(dialog);
}

int DialogFileOpenCount() {
    return static_cast<int>(g_frames.size());
}

int DialogFileAccepted() {
    return g_accepted;
}

const DialogFileBinding* DialogFileBindingOf(Dialog* dialog, const char* key) {
    Frame* frame = FrameOf(dialog);
    if (!frame || !key) return nullptr;
    const auto it = frame->bindings.find(key);
    return it == frame->bindings.end() ? nullptr : &it->second;
}

double DialogFileFrameValue(Dialog* dialog) {
    const Frame* frame = FrameOf(dialog);
    return frame ? frame->value : 0.0;
}

const char* DialogFileLastAction() {
    return g_lastAction.c_str();
}

// ---- Tile value converters --------------------------------------------------------------------------------

void TileFormatPair(const std::int32_t* pair, char* buffer) {
    // The longest result, "-2147483648,-2147483648", takes 23 characters and a terminator, which
    // fits the 32 bytes.
    std::snprintf(buffer, kTileFormatSize, "%ld,%ld", static_cast<long>(pair[0]), static_cast<long>(pair[1]));
}

void TileFormatPairAlt(const std::int32_t* pair, char* buffer) {
    std::snprintf(buffer, kTileFormatSize, "%ld %ld", static_cast<long>(pair[0]), static_cast<long>(pair[1]));
}

int TileParseReal(TileValueRecord* record, const char* text) {
    if (!record || !record->value) return 0;
    double value = 0.0;
    // Parsing goes into a local, so the flags are checked before the bound double changes. With
    // kTileNoNegative set, a text that parses to -2.0 is refused and the old value stays.
    if (!ParseDistanceText(text, &value)) return 0;
    if (value == 0.0 && (record->flags & kTileNoZero)) return 0;
    if (value < 0.0 && (record->flags & kTileNoNegative)) return 0;
    *static_cast<double*>(record->value) = value;
    return 1;
}

int TileParseAngle(TileValueRecord* record, const char* text) {
    if (!record || !record->value) return 0;
    double normalised = 0.0, raw = 0.0;
    // The record's flags are not consulted for angles. The normalised angle is stored and the raw
    // one dropped.
    if (!ParseAngleText(text, 0, &normalised, &raw)) return 0;
    *static_cast<double*>(record->value) = normalised;
    return 1;
}

// ---- The node list -------------------------------------------------------------------------------------------

NodeListNode* NodeListUnlink(NodeListNode* node) {
    if (!node) return nullptr;
    // The next node is saved for the return value because the links are cleared below. The list
    // header is not touched; NodeListRemove takes care of it.
    NodeListNode* next = node->next;
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    return next;
}

NodeListNode* NodeListNewNode(NodeListHeader* list, void* item) {
    (void)list;
    auto* node = static_cast<NodeListNode*>(MemAlloc(sizeof(NodeListNode)));
    if (!node) OutOfMemory(sizeof(NodeListNode));
    node->marker = kNodeListMarker;
    node->previous = nullptr;
    node->next = nullptr;
    node->item = item;
    return node;
}

NodeListNode* NodeListPushFront(NodeListHeader* list, void* item) {
    NodeListNode* node = NodeListNewNode(list, item);
    // Pushing A on an empty list makes it both first and last. Pushing B then gives B, A: first
    // moves to B and last stays at A.
    node->next = list->first;
    if (list->first) list->first->previous = node;
    list->first = node;
    if (!list->last) list->last = node;
    ++list->count;
    return node;
}

NodeListNode* NodeListRemove(NodeListHeader* list, NodeListNode* node) {
    if (!list || !node) return nullptr;
    // The ends are moved while the node's links are intact, as NodeListUnlink clears them. The
    // node must belong to this list, since the count drops without a check. The node is not freed.
    if (list->first == node) list->first = node->next;
    if (list->last == node) list->last = node->previous;
    --list->count;
    return NodeListUnlink(node);
}

void* NodeListTakeLast(NodeListHeader* list) {
    if (!list || !list->last) return nullptr;
    NodeListNode* node = list->last;
    // The item is read before its node is destroyed. After NodeListPushFront of A, B and C, the
    // first take returns A, so the oldest leaves first.
    void* item = node->item;
    NodeListRemove(list, node);
    NodeListNodeDestroy(node, 1);
    return item;
}

int NodeListCount(const NodeListHeader* list) {
    return list ? list->count : 0;
}

void NodeListClear(NodeListHeader* list) {
    if (!list) return;
    NodeListNode* node = list->first;
    while (node) {
        // The next link is read before the node is freed. The items themselves are not freed.
        NodeListNode* next = node->next;
        NodeListNodeDestroy(node, 1);
        node = next;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
}

// The node is not unlinked here, so one that is still in a list has to go through NodeListRemove
// first.
void NodeListNodeDestroy(NodeListNode* node, int flags) {
    if (!node) return;
    node->marker = kNodeListDeadMarker;
    if (flags & 1) MemFree(node);
}

}  // namespace drafter
