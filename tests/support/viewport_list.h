// A viewport list for tests: viewports made through the display's own operations, with their word files,
// and taken down again so that the next test starts from an empty list.
//
//     TestViewportList list;                // installs the list's hooks, saves the previous ones
//     Viewport* overall = list.Add(1, 1);   // OverallPaperView as the first record
//     Viewport* second = list.Add(2, 0);    // a copy of the head with its word file
//     ...                                   // the destructor deletes every viewport and restores the hooks
#pragma once

#include <cstring>
#include <initializer_list>

#include "database/entity/entity_access_data.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/viewport_words.h"
#include "foundation/memory.h"
#include "geometry/transform34.h"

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

    // Gives the viewports identity views over 0..100 in both directions, the first at 2 virtual pixels a unit,
    // each next one at twice the scale of the one before (one screen pixel a virtual pixel).
    static void ScaledViews(std::initializer_list<Viewport*> viewports) {
        double scale = 2.0;
        for (Viewport* v : viewports) {
            TransformSetIdentity(&v->viewMatrix());
            for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 100.0 : 0.0;
            v->virtualScaleX = v->virtualScaleY = scale;
            v->screenPerVirtualX = v->screenPerVirtualY = 1.0;
            scale *= 2.0;
        }
    }

    // Makes v a tiled plan view of sw x sh pixels at (x0, y0) showing height units about (cx, cy).
    static void Place(Viewport* v, int sw, int sh, double height, double cx, double cy, int x0 = 0, int y0 = 0) {
        ViewportGeometryInit(&v->geometry);
        v->screenWidth = static_cast<std::uint32_t>(sw);
        v->screenHeight = static_cast<std::uint32_t>(sh);
        v->pixelX0 = x0;
        v->pixelY0 = y0;
        v->pixelX1 = x0 + sw - 1;
        v->pixelY1 = y0 + sh - 1;
        v->viewHeight() = height;
        v->viewCentreX = cx;
        v->viewCentreY = cy;
        v->aspectRatio() = static_cast<double>(sw) / sh;
        v->fastZoom = 1;
        v->viewKind = 0;
        v->viewMode = 0;
        v->pixelScaleFrozen = 0;
        ViewportWindowPlace();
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
