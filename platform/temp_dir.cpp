#include "platform/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
    const int n = std::snprintf(dir.path, sizeof dir.path, "%s%sdrafter-XXXXXX", parent, slash ? "" : "/");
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

}  // namespace drafter
