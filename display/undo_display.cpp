#include "display/undo_display.h"

#include <cstring>
#include <vector>

#include "database/tables/legacy_table.h"
#include "display/viewport.h"
#include "editing/legacy_tables.h"
#include "editing/table_entries.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

int ListCount() {
    int n = 0;
    for (const Viewport* v = ViewportListHead; v; v = v->next) ++n;
    return n;
}

int ListNumberAt(int index) {
    const Viewport* v = ViewportListHead;
    for (int i = 0; v && i < index; ++i) v = v->next;
    return v ? v->number : 0;
}

int CurrentNumber() {
    return CurrentViewport ? CurrentViewport->number : 0;
}

int MakeCurrent(int number) {
    Viewport* v = ViewportByNumber(number);
    if (!v) return 0;
    CurrentViewport = v;
    return 1;
}

// The ring's count and next slot are recorded for undo: the two words become an undoable region the first
// time they are asked for (null when no region is left: the history then stays unrecorded and unused).
std::int16_t* HistoryWord(int number, bool next) {
    Viewport* v = ViewportByNumber(number);
    if (!v) return nullptr;
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(&v->historyCount, 2 * sizeof(std::int16_t), &region, &offset) &&
        UndoRegionRegister(&v->historyCount, 2 * sizeof(std::int16_t)) < 0)
        return nullptr;
    return next ? &v->historyNext : &v->historyCount;
}
std::int16_t* HistoryCountOf(int number) {
    return HistoryWord(number, false);
}
std::int16_t* HistoryNextOf(int number) {
    return HistoryWord(number, true);
}

// The ring's store: a private temporary stream of the ten slots, zeroed when made.
PagedFile* HistoryStore(int number) {
    Viewport* v = ViewportByNumber(number);
    if (!v) return nullptr;
    if (!v->historyFile) {
        PagedFile* file = StreamOpen(nullptr, "t");
        if (!file) return nullptr;
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kViewHistorySlots) * kSavedViewSize,
                                              0);
        if (StreamWrite(zeros.data(), 1, zeros.size(), file) != zeros.size()) {
            static_cast<void>(StreamDiscardAndNull(&file));
            return nullptr;
        }
        v->historyFile = file;
    }
    return v->historyFile;
}

void SaveCurrentView(std::uint8_t* view) {
    if (CurrentViewport) ViewportSaveView(view);
}

// Runs a step with the numbered viewport current → false when there is no such viewport.
template <typename Step>
bool WithViewport(int number, Step step) {
    Viewport* const v = ViewportByNumber(number);
    if (!v) return false;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = v;
    step();
    CurrentViewport = saved;
    return true;
}

// The viewport's 472-byte table entry as the viewport writes its settings into it, and back.
void EntryFill(int number, std::uint8_t* entry) {
    if (!WithViewport(number, [entry] {
            ViewportToSettings();
            LegacyEntryPack(kLegacyTableViewport, LegacyViewportEntry(), entry);
        }))
        std::memset(entry, 0, kLegacyViewportEntrySize);
}
void EntryApply(int number, const std::uint8_t* entry) {
    WithViewport(number, [entry] {
        LegacyEntryUnpack(kLegacyTableViewport, entry, LegacyViewportEntry());
        ViewportFromSettings();
    });
}

// The viewport's screen data: its view, snap and grid settings (the viewport fields of its table entry), so
// that undoing a change of them (a drawing-aids dialog, a layer shown in one viewport) puts them back.
struct ScreenSettings {
    double first[18];
    std::int16_t words[8];
    double last[7];
};
ScreenSettings g_screen;

int ScreenDataGet(int number, const std::uint8_t** data) {
    const bool found = WithViewport(number, [] {
        ViewportToSettings();
        const LegacyTableEntry* e = LegacyViewportEntry();
        std::memcpy(g_screen.first, e->viewportFirst, sizeof g_screen.first);
        std::memcpy(g_screen.words, e->viewportWords, sizeof g_screen.words);
        std::memcpy(g_screen.last, e->viewportLast, sizeof g_screen.last);
    });
    *data = found ? reinterpret_cast<const std::uint8_t*>(&g_screen) : nullptr;
    return found ? static_cast<int>(sizeof g_screen) : 0;
}
void ScreenDataSet(int number, const std::uint8_t* data, int length) {
    if (!data || length != static_cast<int>(sizeof(ScreenSettings))) return;
    ScreenSettings s;
    std::memcpy(&s, data, sizeof s);
    WithViewport(number, [&s] {
        LegacyTableEntry* e = LegacyViewportEntry();
        std::memcpy(e->viewportFirst, s.first, sizeof s.first);
        std::memcpy(e->viewportWords, s.words, sizeof s.words);
        std::memcpy(e->viewportLast, s.last, sizeof s.last);
        ViewportFromSettings();
    });
}

}  // namespace

int UndoDisplayLayoutMode() {
    return 0;
}

int UndoDisplayViewportCount() {
    return 0;
}

UndoDisplayHooks UndoDisplayLeastHooks() {
    UndoDisplayHooks hooks;
    hooks.layoutMode = &UndoDisplayLayoutMode;
    hooks.viewportCount = &UndoDisplayViewportCount;
    return hooks;
}

UndoDisplayHooks UndoDisplayViewportHooks() {
    UndoDisplayHooks hooks = UndoDisplayLeastHooks();
    hooks.viewportCount = &ListCount;
    hooks.viewportNumberAt = &ListNumberAt;
    hooks.currentViewport = &CurrentNumber;
    hooks.viewportMakeCurrent = &MakeCurrent;
    hooks.historyCount = &HistoryCountOf;
    hooks.historyNext = &HistoryNextOf;
    hooks.displayListFile = &HistoryStore;
    hooks.viewportSaveView = &SaveCurrentView;
    hooks.viewportEntryFill = &EntryFill;
    hooks.viewportEntryApply = &EntryApply;
    hooks.screenDataGet = &ScreenDataGet;
    hooks.screenDataSet = &ScreenDataSet;
    return hooks;
}

}  // namespace drafter
