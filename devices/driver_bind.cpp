// The binding of an output-device driver module (driver_bind.h).
#include "devices/driver_bind.h"

#include "devices/driver_modules.h"
#include "input/display_queue.h"
#include "input/input_services.h"

namespace drafter {

namespace {
// A module's named entry through the driver side's lookup (none without one).
void* EntryOf(void* module, const char* name) {
    // The lookup is read afresh at each call. While none is installed, every name comes back null
    // and DriverBind answers 0.
    const DeviceListSearch& search = DeviceListSearchGet();
    return module && search.entry ? search.entry(module, name) : nullptr;
}
}  // namespace

std::int32_t DriverBind(void* module, const void* description, DriverBindState* state) {
    if (state) *state = DriverBindState{};
    if (!module) return 0;
    auto start = reinterpret_cast<int (*)(const void*)>(EntryOf(module, kDriverStartEntry));
    auto stop = EntryOf(module, kDriverStopEntry);
    // Both entries are checked before the start runs, so a module without a stop entry is never
    // started. The free and version entries may be missing: the state then holds null and 0 for
    // them.
    if (!start || !stop) return 0;
    if (!start(description)) return 0;
    if (state) {
        state->module = module;
        state->freeFunction = reinterpret_cast<void (*)(void*)>(EntryOf(module, kDriverFreeEntry));
        auto version = reinterpret_cast<int (*)()>(EntryOf(module, kDriverVersionEntry));
        state->version = version ? version() : 0;
    }
    return 1;
}

void DriverUnbind(void* module) {
    if (!module) return;
    if (auto stop = reinterpret_cast<void (*)()>(EntryOf(module, kDriverStopEntry))) stop();
}

namespace {
DisplayWindowPart g_windowPart;
}  // namespace

const DisplayWindowPart& DisplayWindowPartGet() {
    return g_windowPart;
}

int DisplayDriverAttach(void* module, const DriverDescription* description, const void* displayRecord) {
    // Clearing runs no stop entry, so a display module bound earlier has to be detached first, as
    // DeviceDriverUnload does for device 0.
    g_windowPart = DisplayWindowPart{};
    const int bound = DriverBind(module, displayRecord, &g_windowPart.bind) & 1;
    if (bound) {
        g_windowPart.module = module;
        g_windowPart.context = bound;
        g_windowPart.recordRoutine = description ? description->firstEntry : nullptr;
        g_windowPart.secondRoutine = description ? description->secondEntry : nullptr;
        // The array lies in the module's own memory, so the pointer is valid while the module
        // stays open.
        g_windowPart.slots = static_cast<const WindowHooks*>(EntryOf(module, kDriverSlotsEntry));
    }
    if (InputStatusBlock* block = InputStatusBlockGet()) {
        if (bound)
            block->flags |= kStatusDriverWindowPart;
        else
            block->flags &= ~kStatusDriverWindowPart;
    }
    return bound;
}

// The stop entry is the module's own code, so the caller must release the module after this
// returns, not before.
int DisplayDriverDetach(void* module) {
    if (InputStatusBlock* block = InputStatusBlockGet()) block->flags &= ~kStatusDriverWindowPart;
    DriverUnbind(module);
    g_windowPart = DisplayWindowPart{};
    return 1;
}

}  // namespace drafter
