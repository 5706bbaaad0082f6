// The binding of an output-device driver module (driver_bind.h).
#include "devices/driver_bind.h"

#include <dlfcn.h>

namespace drafter {

std::int32_t DriverBind(void* module, const void* description, DriverBindState* state) {
    if (state) *state = DriverBindState{};
    if (!module) return 0;
    auto start = reinterpret_cast<int (*)(const void*)>(dlsym(module, kDriverStartEntry));
    auto stop = dlsym(module, kDriverStopEntry);
    if (!start || !stop) return 0;
    if (!start(description)) return 0;
    if (state) {
        state->module = module;
        state->freeFunction = reinterpret_cast<void (*)(void*)>(dlsym(module, kDriverFreeEntry));
        auto version = reinterpret_cast<int (*)()>(dlsym(module, kDriverVersionEntry));
        state->version = version ? version() : 0;
    }
    return 1;
}

void DriverUnbind(void* module) {
    if (!module) return;
    if (auto stop = reinterpret_cast<void (*)()>(dlsym(module, kDriverStopEntry))) stop();
}

}  // namespace drafter
