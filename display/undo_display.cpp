#include "display/undo_display.h"

#include <vector>

#include "display/viewport.h"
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
    return hooks;
}

}  // namespace drafter
