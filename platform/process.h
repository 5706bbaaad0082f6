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

// ---- Child processes ----------------------------------------------------------------------------------

// What ProcessRunWait answers besides an exit code.
inline constexpr int kProcessSpawnFailed = -1;  // the program could not be started (errno set)
inline constexpr int kProcessKilled = -2;       // it ended by a signal, or could not be waited for

// Runs a program with an argument vector (argv[0] is looked up along PATH; the vector ends in null) and
// waits until it has ended. Never through a shell: no word of the vector is interpreted. Standard
// input, output and error are the caller's. Answers the program's exit code (0 to 255), or one of the two
// values above.
int ProcessRunWait(const char* const* argv);

}  // namespace drafter
