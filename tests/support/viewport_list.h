// A viewport list for tests: viewports made through the display's own operations, with their word files,
// and taken down again so that the next test starts from an empty list.
//
//     TestViewportList list;                // installs the list's hooks, saves the previous ones
//     Viewport* overall = list.Add(1, 1);   // OverallPaperView as the first record
//     Viewport* second = list.Add(2, 0);    // a copy of the head with its word file
//     ...                                   // the destructor deletes every viewport and restores the hooks
#pragma once

#include <cstring>

#include "database/entity_access_data.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/viewport_words.h"
#include "foundation/memory.h"

namespace drafter {

class TestViewportList {
public:
    TestViewportList() : saved_(ViewportListHooksSet(ViewportListHooks{})) {
        ViewportListInstall();
        Clear();
    }
    ~TestViewportList() {
        RemoveAll();
        ViewportListHooksSet(saved_);
    }
    TestViewportList(const TestViewportList&) = delete;
    TestViewportList& operator=(const TestViewportList&) = delete;

    // The first record becomes the list head and current (overall: OverallPaperView, else a new record);
    // later ones are copies of the head (ViewportCreate). Every record but the overall one gets its word
    // file. Null when the word file cannot be made.
    static Viewport* Add(int number, int overall) {
        Viewport* v = nullptr;
        if (!ViewportListHead) {
            v = overall ? &OverallPaperView : static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
            ViewportListHead = ActiveChainHead = CurrentViewport = v;
            ViewportInitRecord();
        } else {
            Viewport* const saved = CurrentViewport;
            CurrentViewport = ViewportListHead;
            v = ViewportCreate();
            CurrentViewport = saved;
        }
        v->number = static_cast<std::int16_t>(number);
        if (v != &OverallPaperView && ViewportWordsCreateFor(v) != 0) return nullptr;
        return v;
    }

    // Deletes every viewport (word files included) and empties the list.
    static void RemoveAll() {
        if (ViewportListHead) ViewportsDeleteAll();
        Clear();
    }

private:
    static void Clear() {
        ViewportListHead = ActiveChainHead = SecondaryChainHead = CurrentViewport = nullptr;
        OverallPaperView = Viewport();
        MultipleViewports = 0;
        TiledLayout = 1;
    }

    ViewportListHooks saved_;
};

}  // namespace drafter
