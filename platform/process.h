// Process and thread identity services.
#pragma once

#include <cstddef>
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

// A child started by ProcessSpawn: its process id and a descriptor that becomes readable when it ends
// (a pidfd; the main loop's poll set waits on it).
struct ProcessChild {
    int pid = -1;
    int pidfd = -1;
};
// Starts the program file path (a full name: no search) with the argument vector argv (ends in null) →
// 0, or the errno of the failure (the program file missing, not executable, or not a program).
int ProcessSpawn(const char* path, const char* const* argv, ProcessChild* child);
// When the child has ended: collects it and closes its descriptor → 1 (its exit code in *code when asked,
// kProcessKilled after a signal); 0 while it runs.
int ProcessReapIfEnded(ProcessChild* child, int* code);
// Gives the child up without waiting for it: its descriptor is closed, and a thread of no cost (the
// child's own reaper) collects it when it ends, so that it leaves no zombie.
void ProcessRelease(ProcessChild* child);
// Finds an executable program file: a name with '/' is taken as it stands; else each directory of the
// ':'-separated list in turn. 1 with the full name in out (size bytes), else 0.
int ProcessProgramFind(const char* name, const char* directories, char* out, std::size_t size);

}  // namespace drafter
