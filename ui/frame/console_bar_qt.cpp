// The docked console bar's line counts and dock state, through the docking layer's profile entries.
#include "ui/frame/console_bar_qt.h"

#include "app/application.h"
#include "ui/console/console_window_widget.h"
#include "ui/frame/console_bar.h"
#include "ui/framework/docking_qt.h"

namespace drafter {

namespace {

// Moves the console bar's line counts and dock state between the profile and the docking layer.
// Load and save each build a context with the bar and the profile path, then hand the shared state
// routines a store of plain callbacks that cast the context back. That context lives on the
// caller's stack, so a store must not outlast the call it was made for. A null bar ends either
// call with 0.
struct ConsoleBarDockContext {
    ConsoleBarWidget* bar = nullptr;
    const char* profile = nullptr;
};

int ConsoleBarProfileLoad(const char* section, const char* key, void* context) {
    auto* c = static_cast<ConsoleBarDockContext*>(context);
    return ControlBarStateLoad(c->bar, c->profile, section, key, RectI{}, 1, kConsoleBarBottomSide);
}

int ConsoleBarProfileSave(const char* section, const char* key, void* context) {
    auto* c = static_cast<ConsoleBarDockContext*>(context);
    return ControlBarStateSave(c->bar, c->profile, section, key);
}

void ConsoleBarBottomDock(std::uint32_t side, void* context) {
    auto* c = static_cast<ConsoleBarDockContext*>(context);
    (void)ControlBarDockAt(c->bar, side, nullptr);
}

}  // namespace

int ConsoleBarDockLoad(ConsoleBarWidget* bar) {
    if (!bar) return 0;
    ConsoleBarDockContext context{bar, AppGet().profilePath};
    ConsoleBarDockStore store;
    store.load = &ConsoleBarProfileLoad;
    store.dockAt = &ConsoleBarBottomDock;
    store.context = &context;
    ConsoleBar& rules = bar->Rules();
    const int loaded = ConsoleBarStateLoad(rules, context.profile, store);
    // Runs whatever the load returned, so the widget takes the docked line count its rules hold by
    // then.
    bar->LinesSet(rules.dockedLines);
    return loaded;
}

int ConsoleBarDockSave(ConsoleBarWidget* bar) {
    if (!bar) return 0;
    ConsoleBarDockContext context{bar, AppGet().profilePath};
    ConsoleBarDockStore store;
    store.save = &ConsoleBarProfileSave;
    store.context = &context;
    return ConsoleBarStateSave(bar->Rules(), context.profile, store);
}

}  // namespace drafter
