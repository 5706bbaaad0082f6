// The binding of an output-device driver module: its entries are found by name in the loaded module
// (dlopen's handle), its start entry runs with the device description, and its free function and version
// are kept for the unbind.
//
//     DriverBindState state;
//     if (DriverBind(module, &description, &state) & 1) ... // bound
//     DriverUnbind(module);                                 // its stop entry
#pragma once

#include <cstdint>

namespace drafter {

// The entry names a driver module exports (a driver written for this program: never rename).
inline constexpr const char* kDriverStartEntry = "DrafterDriverStart";      // int (const void* description)
inline constexpr const char* kDriverStopEntry = "DrafterDriverStop";        // void ()
inline constexpr const char* kDriverFreeEntry = "DrafterDriverFree";        // void (void* block)
inline constexpr const char* kDriverVersionEntry = "DrafterDriverVersion";  // int ()

struct DriverBindState {
    void* module = nullptr;
    void (*freeFunction)(void* block) = nullptr;
    int version = 0;
};

// 1 in the low word when the module's start entry answered non-zero; 0 when the module is null, an entry is
// missing or the start refused (state then empty).
std::int32_t DriverBind(void* module, const void* description, DriverBindState* state);
// Runs the module's stop entry (nothing for a null module or one without it).
void DriverUnbind(void* module);

}  // namespace drafter
