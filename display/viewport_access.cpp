// The viewport list of the display, as the entity access data sees it.
#include "display/viewport_access.h"

#include <cstdint>
#include <new>

#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "editing/viewport_words.h"

namespace drafter {

namespace viewport_access_detail {

// Keeps a singly linked list of viewport records with a pointer to the current one, and offers
// both to the entity access data as a table of function pointers. ViewportAdd appends at the tail;
// ViewportRemoveAll empties the list and closes the access files. The query hooks that take a
// viewport answer 0 or null for a null one.
ViewportRecord* g_head = nullptr;
ViewportRecord* g_current = nullptr;

int IsOverall(const ViewportRecord* viewport) {
    return viewport && viewport->overall ? 1 : 0;
}
PagedFile* AccessFileOf(const ViewportRecord* viewport) {
    return viewport ? viewport->accessFile : nullptr;
}

void SetAccessFile(ViewportRecord* viewport, PagedFile* file) {
    if (viewport) viewport->accessFile = file;
}
int NumberOf(const ViewportRecord* viewport) {
    return viewport ? viewport->number : 0;
}

}  // namespace viewport_access_detail

using namespace viewport_access_detail;

ViewportRecord* ViewportListHead() {
    return g_head;
}

ViewportRecord* ViewportCurrent() {
    return g_current;
}

void ViewportSetCurrent(ViewportRecord* viewport) {
    g_current = viewport;
}

ViewportRecord* ViewportNext(ViewportRecord* viewport) {
    return viewport ? viewport->next : nullptr;
}

int ViewportEnsureCurrent() {
    if (g_current) return 1;
    g_current = g_head;
    // Answers 0 although a record may just have become current: a loop that has stepped past the
    // last record arrives here with null, ends, and leaves the first record current.
    return 0;
}

ViewportRecord* ViewportAdd(int number, int overall) {
    void* memory = MemAlloc(sizeof(ViewportRecord));
    if (!memory) return nullptr;
    auto* viewport = new (memory) ViewportRecord{};
    viewport->number = number;
    viewport->overall = overall ? 1 : 0;
    // The word file is made before the record is linked, so a failure only has to free the memory
    // and the list stays as it was.
    if (!viewport->overall && ViewportWordsCreateFor(viewport) != kStatusOk) {
        MemFree(memory);
        return nullptr;
    }
    ViewportRecord** link = &g_head;
    while (*link) link = &(*link)->next;
    *link = viewport;
    if (!g_current) g_current = viewport;
    return viewport;
}

void ViewportRemoveAll() {
    while (ViewportRecord* viewport = g_head) {
        // The head moves on first, because the link lies in the record about to be freed.
        g_head = viewport->next;
        if (viewport->accessFile) StreamClose(viewport->accessFile);
        MemFree(viewport);
    }
    g_current = nullptr;
}

void ViewportAccessHooksInstall() {
    ViewportListHooks hooks;
    hooks.current = &ViewportCurrent;
    hooks.setCurrent = &ViewportSetCurrent;
    hooks.head = &ViewportListHead;
    hooks.next = &ViewportNext;
    hooks.ensureCurrent = &ViewportEnsureCurrent;
    hooks.isOverall = &IsOverall;
    hooks.accessFile = &AccessFileOf;
    hooks.setAccessFile = &SetAccessFile;
    hooks.number = &NumberOf;
    ViewportListHooksSet(hooks);
}

}  // namespace drafter
