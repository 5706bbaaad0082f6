/*
 * Starts child programs with posix_spawn, collects their exit status and finds programs in a
 * directory list, beside a few small process services. ProcessRunWait starts and collects in one
 * blocking call. ProcessSpawn instead fills a ProcessChild that the caller polls with
 * ProcessReapIfEnded or gives up with ProcessRelease; once either is done with the child, it
 * resets the struct, so a repeated call does not wait on or close anything twice.
 */
#include "platform/process.h"

#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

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
        // posix_spawnp returns its error instead of setting errno, so the code is copied there for
        // the caller.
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

int ProcessSpawn(const char* path, const char* const* argv, ProcessChild* child) {
    *child = ProcessChild{};
    if (!path || !*path || !argv || !argv[0]) return EINVAL;
    struct stat s {};
    if (stat(path, &s) != 0) return errno;
    // A directory can pass the X_OK test too, so the regular-file test keeps it out.
    if (!S_ISREG(s.st_mode) || access(path, X_OK) != 0) return EACCES;
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (failed != 0) return failed;
    child->pid = pid;
    // A failed call answers -1, which is also the no-descriptor value: the spawn still counts as
    // successful and the child can be collected by its pid.
    child->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

int ProcessReapIfEnded(ProcessChild* child, int* code) {
    if (!child || child->pid <= 0) return 1;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(child->pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return 0;
    if (code) *code = done == child->pid && WIFEXITED(status) ? WEXITSTATUS(status) : kProcessKilled;
    if (child->pidfd >= 0) close(child->pidfd);
    *child = ProcessChild{};
    return 1;
}

void ProcessRelease(ProcessChild* child) {
    if (!child || child->pid <= 0) return;
    if (child->pidfd >= 0) close(child->pidfd);
    // The thread gets its own copy of the pid, since the caller's struct is cleared next and may
    // be gone before the child ends.
    const pid_t pid = child->pid;
    *child = ProcessChild{};
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ProcessProgramFind(const char* name, const char* directories, char* out, std::size_t size) {
    if (!name || !*name || !out || size == 0) return 0;
    auto usable = [](const std::string& path) {
        struct stat s {};
        return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    auto take = [&](const std::string& path) {
        // The terminator needs room as well: "/bin/ls" has 7 characters and fits only from size 8.
        // A name that is too long gives 0 and leaves out untouched.
        if (path.size() + 1 > size) return 0;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return 1;
    };
    if (std::strchr(name, '/')) return usable(name) ? take(name) : 0;
    const std::string list = directories ? directories : "";
    std::size_t start = 0;
    // With "/bin:/usr/bin" the entries start at 0 and 5; then start becomes 14, past the length of
    // 13, and the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string directory = list.substr(start, end - start);
        // An empty entry is never the current directory: a program is not run from wherever we stand.
        if (!directory.empty()) {
            if (directory.back() != '/') directory += '/';
            if (usable(directory + name)) return take(directory + name);
        }
        start = end + 1;
    }
    return 0;
}

}  // namespace drafter
