// Small services of the application core.
#include "app/services/system_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/application.h"
#include "foundation/memory.h"

namespace drafter {

namespace {

struct DirListing {
    DIR* dir = nullptr;
    std::string directory;
    std::string pattern;
    int mode = 0;  // 2: hidden entries included
};
DirListing g_listing;

// The next entry of the listing that matches and is not a directory (nor hidden unless asked); "" at the end.
std::string DirListAdvance() {
    if (!g_listing.dir) return "";
    while (dirent* entry = readdir(g_listing.dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && g_listing.mode != 2) continue;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(g_listing.pattern.c_str(), name, 0) != 0) continue;
        struct stat s {};
        const std::string path = g_listing.directory + name;
        if (stat(path.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) continue;
        return name;
    }
    return "";
}
std::string g_pending;

struct TempNameMemory {
    bool first = true;
    std::string input;
    std::string output;
};
TempNameMemory g_tempName;

struct SavedName {
    char text[31] = {};
    bool marked = false;
};
SavedName g_saved;

}  // namespace

int RunningInstanceCount() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return 0;
    int count = 0;
    for (int n = 1; n <= kInstanceMax; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, kInstanceFileFormat, n);
        const std::string path = std::string(runtime) + "/" + kInstanceDirectory + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A lock that cannot be had is held by a running instance (this one's own included: locks belong to
        // the open file, not the process).
        if (flock(fd, LOCK_SH | LOCK_NB) != 0)
            ++count;
        else
            flock(fd, LOCK_UN);
        close(fd);
    }
    return count;
}

int DirListOpen(const char* pattern, int hidden) {
    DirListClose();
    if (!pattern || !*pattern) return 0;
    const char* slash = std::strrchr(pattern, '/');
    g_listing.directory = slash ? std::string(pattern, slash + 1) : std::string("./");
    g_listing.pattern = slash ? slash + 1 : pattern;
    g_listing.mode = hidden ? 2 : 0;
    g_listing.dir = opendir(g_listing.directory.c_str());
    if (!g_listing.dir) return 0;
    g_pending = DirListAdvance();
    return g_pending.empty() ? 0 : 1;
}

char* DirListNext() {
    if (g_pending.empty()) return nullptr;
    char* copy = static_cast<char*>(MemAlloc(g_pending.size() + 1));
    if (copy) std::memcpy(copy, g_pending.c_str(), g_pending.size() + 1);
    g_pending = DirListAdvance();
    return copy;
}

void DirListClose() {
    g_pending.clear();
    if (g_listing.dir) closedir(g_listing.dir);
    g_listing = DirListing{};
}

int DeviceNameCheck(const char* name) {
    if (!name || !*name) return 0;
    std::string tested = name;
    if (tested.size() > 2 && tested.back() == ':') tested.pop_back();
    // Opened for writing without creating, without waiting for a reader and without becoming a terminal's
    // controlling process.
    const int fd = open(tested.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat s {};
    const int character = fstat(fd, &s) == 0 && S_ISCHR(s.st_mode);
    close(fd);
    return character ? 5 : 0;
}

void TempNameUniquify(char* name) {
    if (!name) return;
    if (g_tempName.first) {
        g_tempName.first = false;
        g_tempName.input = name;
        g_tempName.output = name;
        return;
    }
    if (g_tempName.input == name) {
        std::strcpy(name, g_tempName.output.c_str());
        return;
    }
    g_tempName.input = name;
    std::string out = name;
    if (out.size() == 8) out.resize(7);
    out += static_cast<char>('0' + AppGet().instanceNumber % 10);
    g_tempName.output = out;
    std::strcpy(name, out.c_str());
}

int SavedNameAccess(char* text, int mark, int store) {
    if (mark) {
        g_saved.marked = true;
        return 0;
    }
    if (!g_saved.marked) {
        if (text) std::snprintf(text, 31, "%s", g_saved.text);
        return 1;
    }
    if (store) {
        std::snprintf(g_saved.text, sizeof g_saved.text, "%s", text ? text : "");
        g_saved.marked = false;
    }
    return 0;
}

int PrefixDigitsRead(const char* text, int* value) {
    int n = 0, v = 0;
    while (text && n < 3 && text[n] >= '0' && text[n] <= '9') v = v * 10 + (text[n++] - '0');
    if (value) *value = v;
    return n;
}

int DoubleIsFinite(std::uint32_t, std::uint32_t high) {
    return (high & 0x7FF00000u) == 0x7FF00000u ? 0 : 1;
}

}  // namespace drafter
