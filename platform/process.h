// Process and thread identity services.
#pragma once

#include <cstdint>

namespace drafter {

// Identity of the calling thread, stable for its lifetime.
std::uint64_t ThreadCurrentId();

// Ends the process at once with `code`, without running exit handlers (abnormal termination).
[[noreturn]] void ProcessTerminate(int code);

// The platform's handle of the program's own executable module (for symbol look-up in it), or null
// when the platform cannot give one.
void* ModuleHandleSelf();
// Gives back a handle that ModuleHandleSelf answered.
void ModuleHandleRelease(void* handle);

}  // namespace drafter
