/*
 * Ends the program-wide progress display and runs the load of a definition text through
 * replaceable hooks. A load stores its callback, resets the loader if it is not yet initialised,
 * runs the parse step and then judges the result by the shared flags and the final check. Meter,
 * idle text, hooks and loader state are globals, so a later setting replaces the earlier one for
 * every caller.
 */
#include "database/core/def_load.h"

#include "foundation/memory.h"

namespace drafter {

namespace def_load_detail {

void* g_meter = nullptr;
ProgressMeterFreeFn g_meterFree = nullptr;
StatusBarIdleTextFn g_idleText = nullptr;

DefLoaderState g_loader;

int NoItems() {
    // Answers the marker on the first call, so the read loop in DefLoadReset ends after one round.
    return kDefItemEnd;
}
int NoParse(void*) {
    return 0;
}
int NoCheck() {
    return 0;
}
void NoTables() {}

DefLoaderHooks g_hooks = {NoItems, NoParse, NoCheck, NoTables};

}  // namespace def_load_detail

// ---- Progress end
// ------------------------------------------------------------------------------------------

void ProgressMeterSet(void* meter, ProgressMeterFreeFn freeMeter) {
    def_load_detail::g_meter = meter;
    def_load_detail::g_meterFree = freeMeter;
}

void* ProgressMeterGet() {
    return def_load_detail::g_meter;
}

StatusBarIdleTextFn StatusBarIdleTextSet(StatusBarIdleTextFn show) {
    StatusBarIdleTextFn previous = def_load_detail::g_idleText;
    def_load_detail::g_idleText = show;
    return previous;
}

void StatusBarIdleText() {
    if (def_load_detail::g_idleText) def_load_detail::g_idleText();
}

void ProgressEnd() {
    void* meter = def_load_detail::g_meter;
    // Cleared before the two calls below, so a ProgressEnd made from inside either of them finds
    // no meter and returns.
    def_load_detail::g_meter = nullptr;
    if (!meter) return;
    StatusBarIdleText();
    if (def_load_detail::g_meterFree)
        def_load_detail::g_meterFree(meter);
    else
        MemFree(meter);
    def_load_detail::g_meterFree = nullptr;
}

// ---- Definition-file load
// -----------------------------------------------------------------------------------

DefLoaderState& DefLoaderStateGet() {
    return def_load_detail::g_loader;
}

void DefLoaderInstall(const DefLoaderHooks* hooks) {
    // Each member falls back by itself, so no hook is ever null and the calls below need no test.
    def_load_detail::g_hooks.itemRead = hooks && hooks->itemRead ? hooks->itemRead : def_load_detail::NoItems;
    def_load_detail::g_hooks.parseStep =
        hooks && hooks->parseStep ? hooks->parseStep : def_load_detail::NoParse;
    def_load_detail::g_hooks.finalCheck =
        hooks && hooks->finalCheck ? hooks->finalCheck : def_load_detail::NoCheck;
    def_load_detail::g_hooks.tablesFree =
        hooks && hooks->tablesFree ? hooks->tablesFree : def_load_detail::NoTables;
}

void DefTablesFree() {
    def_load_detail::g_hooks.tablesFree();
}

int DefLoadReset() {
    if (def_load_detail::g_loader.pending) {
        MemFree(def_load_detail::g_loader.pending);
        def_load_detail::g_loader.pending = nullptr;
    }
    int item;
    // Reads at least once; an installed reader must answer kDefItemEnd in the end or this never
    // returns.
    do {
        item = def_load_detail::g_hooks.itemRead();
    } while (item != kDefItemEnd);
    DefTablesFree();
    def_load_detail::g_loader.initialised = 1;
    return item;
}

int DefLoad(DefLoadCallback callback, void* data) {
    def_load_detail::g_loader.callback = callback;
    if (!def_load_detail::g_loader.initialised) DefLoadReset();
    // Just 1 counts as parsed: an answer of 2 makes the load fail like 0.
    if (def_load_detail::g_hooks.parseStep(data) != 1) return 0;
    if (def_load_detail::g_loader.initialised || def_load_detail::g_loader.ready ||
        def_load_detail::g_hooks.finalCheck())
        return 1;
    return 0;
}

int DefLoadChecked(DefLoadCheck* object, DefLoadCallback callback, void* data) {
    if (!DefLoad(callback, data)) return 0;
    return object ? (object->DefLoadAccept() ? 1 : 0) : 1;
}

}  // namespace drafter
