// The binding of an output-device driver module: its entries are found by name in the loaded module
// (through the driver side's entry lookup, DeviceListSearch.entry), its start entry runs with the device description, and its free function and version
// are kept for the unbind.
//
//     DriverBindState state;
//     if (DriverBind(module, &description, &state) & 1) ... // bound
//     DriverUnbind(module);                                 // its stop entry
//
// The display driver's module may carry a window-side part: DisplayDriverAttach binds it with the display
// record and marks it in the input status block's flags (kStatusDriverWindowPart); DisplayDriverDetach
// undoes both.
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

// ---- The display driver's window side -------------------------------------------------------------------

struct DriverDescription;
struct WindowHooks;
// The display driver module's routines for the display operation table: an exported array of three
// WindowHooks (the plain routines, the replacements, slot 10's second replacement), optional.
inline constexpr const char* kDriverSlotsEntry = "DrafterDriverSlots";
using DeviceEntry = int (*)(int operation, void* argument);
struct DisplayWindowPart {
    void* module = nullptr;
    int context = 0;                       // the start entry's answer, kept until the detach
    DeviceEntry recordRoutine = nullptr;   // the description's first entry routine
    DeviceEntry secondRoutine = nullptr;   // its second
    const WindowHooks* slots = nullptr;    // the module's kDriverSlotsEntry (null: none offered)
    DriverBindState bind;
};
const DisplayWindowPart& DisplayWindowPartGet();
// Binds the module's window side with the display record (its start entry) → 1 when the module has it
// (the description's routines kept, flag kStatusDriverWindowPart set), else 0 (routines and flag cleared).
int DisplayDriverAttach(void* module, const DriverDescription* description, const void* displayRecord);
// Clears the flag, runs the module's stop entry and forgets the context → 1.
int DisplayDriverDetach(void* module);

}  // namespace drafter
