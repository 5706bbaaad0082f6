// Process and thread identity services.
#pragma once

#include <cstdint>

namespace drafter {

// Identity of the calling thread, stable for its lifetime.
std::uint64_t ThreadCurrentId();

// Ends the process at once with `code`, without running exit handlers (abnormal termination).
[[noreturn]] void ProcessTerminate(int code);

}  // namespace drafter
