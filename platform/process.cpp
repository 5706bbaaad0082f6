#include "platform/process.h"

#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace drafter {

std::uint64_t ThreadCurrentId() { return static_cast<std::uint64_t>(pthread_self()); }

void ProcessTerminate(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void* ModuleHandleSelf() {
    return dlopen(nullptr, RTLD_NOW);
}

void ModuleHandleRelease(void* handle) {
    if (handle) dlclose(handle);
}

int ProcessRunWait(const char* const* argv) {
    if (!argv || !argv[0] || !argv[0][0]) {
        errno = EINVAL;
        return kProcessSpawnFailed;
    }
    pid_t child = 0;
    // posix_spawnp takes the vector as char* const*; it does not change the strings.
    const int failed =
        posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (failed != 0) {
        errno = failed;
        return kProcessSpawnFailed;
    }
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, 0);
        if (done == child) break;
        if (done < 0 && errno == EINTR) continue;
        return kProcessKilled;
    }
    // glibc reports a program that cannot be executed after the fork as exit code 127.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return kProcessKilled;
}

}  // namespace drafter
