#include "platform/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace drafter {
namespace {

// A handful of parents is all the program uses (the two swap directories, the page-file directory).
constexpr int kMaxPrivateDirs = 16;

struct PrivateDir {
    char parent[PATH_MAX];
    char path[PATH_MAX];
};

PrivateDir g_dirs[kMaxPrivateDirs];
int g_dirCount = 0;
bool g_atexitDone = false;
std::mutex g_mutex;

// Removes the regular files directly inside dir (the service never makes sub-directories), then dir.
void RemoveDirectoryTree(const char* dir) {
    if (DIR* d = opendir(dir)) {
        while (dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            unlinkat(dirfd(d), entry->d_name, 0);
        }
        closedir(d);
    }
    rmdir(dir);
}

void RemoveAllAtExit() {
    TempDirRemoveAll();
}

// The owner's process id in a private directory's name ("drafter-PID-XXXXXX"), or 0 when the name has none.
long OwnerOfName(const char* name) {
    const std::size_t prefix = std::strlen(kTempDirPrefix);
    if (std::strncmp(name, kTempDirPrefix, prefix) != 0) return 0;
    long pid = 0;
    const char* at = name + prefix;
    for (; *at >= '0' && *at <= '9'; ++at) {
        pid = pid * 10 + (*at - '0');
        if (pid > 1L << 30) return 0;
    }
    return *at == '-' && at != name + prefix ? pid : 0;
}

// Removes the files directly inside dir, then dir, with calls a signal handler may make.
void RemoveDirectoryFromSignal(const char* dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
                unsigned short reclen = 0;
                std::memcpy(&reclen, buffer + at + 16, sizeof reclen);
                const char* name = buffer + at + 19;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(fd, name, 0);
                if (reclen == 0) break;
                at += reclen;
            }
        }
        close(fd);
    }
    rmdir(dir);
}

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalSignalCount = static_cast<int>(sizeof kFatalSignals / sizeof kFatalSignals[0]);
struct sigaction g_previous[kFatalSignalCount];
bool g_signalsInstalled = false;

// Removes the private directories, then hands the signal to the handler that was there before: a signal
// sent (kill, abort) is raised again for it, a fault recurs when the instruction runs again.
void FatalSignal(int signal, siginfo_t* info, void*) {
    TempDirRemoveAllFromSignal();
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (kFatalSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
    }
    if (!info || info->si_code <= 0) raise(signal);
}

}  // namespace

const char* TempDirDefaultParent() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return tmp;
    return "/tmp";
}

const char* TempDirPrivate(const char* parent) {
    if (!parent || !parent[0]) parent = TempDirDefaultParent();
    std::lock_guard<std::mutex> guard(g_mutex);
    int index = g_dirCount;
    for (int i = 0; i < g_dirCount; ++i) {
        if (std::strcmp(g_dirs[i].parent, parent) != 0) continue;
        struct stat st;
        if (lstat(g_dirs[i].path, &st) == 0 && S_ISDIR(st.st_mode)) return g_dirs[i].path;
        index = i;  // removed behind our back (a temporary-file cleaner): make a new one in its place
        break;
    }
    if (index >= kMaxPrivateDirs) return nullptr;
    PrivateDir& dir = g_dirs[index];
    const std::size_t parentLength = std::strlen(parent);
    if (parentLength >= sizeof dir.parent) return nullptr;
    const bool slash = parentLength > 0 && parent[parentLength - 1] == '/';
    // The owner's process id in the name lets a later start-up remove what a killed process left.
    const int n = std::snprintf(dir.path, sizeof dir.path, "%s%s%s%ld-XXXXXX", parent, slash ? "" : "/",
                                kTempDirPrefix, static_cast<long>(getpid()));
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof dir.path) return nullptr;
    // mkdtemp makes the directory with mode 0700 and a name nobody can predict.
    if (!mkdtemp(dir.path)) return nullptr;
    std::memcpy(dir.parent, parent, parentLength + 1);
    if (index == g_dirCount) ++g_dirCount;
    if (!g_atexitDone) {
        g_atexitDone = true;
        std::atexit(RemoveAllAtExit);
    }
    return dir.path;
}

int TempFileCreate(const char* dir, const char* name, char* path_out, std::size_t size) {
    if (!dir || !name || !path_out || size == 0) {
        errno = EINVAL;
        return -1;
    }
    const int n = std::snprintf(path_out, size, "%s/%s", dir, name);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return open(path_out, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void TempDirRemoveAll() {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (int i = 0; i < g_dirCount; ++i) RemoveDirectoryTree(g_dirs[i].path);
    g_dirCount = 0;
}

void TempDirRemoveAllFromSignal() {
    // No lock: the handler may have interrupted a holder. The table only grows while the process runs.
    for (int i = 0; i < g_dirCount && i < kMaxPrivateDirs; ++i) RemoveDirectoryFromSignal(g_dirs[i].path);
}

int TempDirRemoveStale(const char* parent) {
    if (!parent || !parent[0]) parent = TempDirDefaultParent();
    DIR* d = opendir(parent);
    if (!d) return 0;
    int removed = 0;
    const long self = static_cast<long>(getpid());
    while (dirent* entry = readdir(d)) {
        const long owner = OwnerOfName(entry->d_name);
        if (owner <= 0 || owner == self) continue;
        struct stat st;
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != getuid()) {
            continue;
        }
        // A process that still runs (or one of another user, which the check cannot see) keeps its directory.
        if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        char path[PATH_MAX];
        const int n = std::snprintf(path, sizeof path, "%s/%s", parent, entry->d_name);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) continue;
        RemoveDirectoryTree(path);
        ++removed;
    }
    closedir(d);
    return removed;
}

void TempDirRemoveOnFatalSignals() {
    if (g_signalsInstalled) return;
    g_signalsInstalled = true;
    for (int i = 0; i < kFatalSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &FatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
}

}  // namespace drafter
