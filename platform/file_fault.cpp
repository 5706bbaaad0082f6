/*
 * Moves whole buffers to and from file descriptors, and lets a caller make chosen transfers fail.
 * The write, read and seek calls first ask TakeFault, which looks at the slot of their operation
 * and, when a failure is due, sets errno so that the call returns -1 before touching the
 * descriptor. The slots are shared by all threads under one mutex, with an atomic flag in front of
 * it. FileReplaceWhole writes through FileWriteAll, so an injected write fault makes it drop its
 * temporary file and leave the target alone.
 */
#include "platform/file_fault.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace drafter {

namespace {

struct FaultSlot {
    int kind = 0;
    int count = 0;
    int skip = 0;
    int injected = 0;
};

std::mutex g_faultMutex;
FaultSlot g_faults[3];
std::atomic<bool> g_anyFault{false};

// Whether this transfer of `op` must fail; sets errno when it must.
bool TakeFault(FileFaultOp op) {
    // Read without the mutex, so that transfers stay cheap while nothing is injected. Relaxed
    // order is enough because the slots themselves are read under the lock.
    if (!g_anyFault.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> guard(g_faultMutex);
    FaultSlot& slot = g_faults[static_cast<int>(op)];
    if (slot.count <= 0) return false;
    // Skips are used up before failures: with count 2 and skip 1 the first call passes, the next
    // two fail and later ones pass.
    if (slot.skip > 0) {
        --slot.skip;
        return false;
    }
    --slot.count;
    ++slot.injected;
    errno = slot.kind == kFileFaultDiskFull ? ENOSPC : EIO;
    return true;
}

}  // namespace

void FileFaultInject(FileFaultOp op, FileFaultKind kind, int count, int skip) {
    std::lock_guard<std::mutex> guard(g_faultMutex);
    FaultSlot& slot = g_faults[static_cast<int>(op)];
    // A new injection replaces kind, count and skip but leaves injected running on; FileFaultClear
    // resets it.
    slot.kind = kind;
    slot.count = count < 0 ? 0 : count;
    slot.skip = skip < 0 ? 0 : skip;
    g_anyFault.store(true, std::memory_order_relaxed);
}

void FileFaultClear() {
    std::lock_guard<std::mutex> guard(g_faultMutex);
    for (FaultSlot& slot : g_faults) slot = FaultSlot{};
    g_anyFault.store(false, std::memory_order_relaxed);
}

int FileFaultInjectedCount(FileFaultOp op) {
    std::lock_guard<std::mutex> guard(g_faultMutex);
    return g_faults[static_cast<int>(op)].injected;
}

int FileWriteAll(int fd, const void* bytes, std::size_t length) {
    if (TakeFault(FileFaultOp::kWrite)) return -1;
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(fd, at, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) {
            errno = ENOSPC;  // a write that makes no progress is a full device
            return -1;
        }
        at += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::ptrdiff_t FileReadAll(int fd, void* buffer, std::size_t length) {
    if (TakeFault(FileFaultOp::kRead)) return -1;
    char* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, at + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

int FileSeekTo(int fd, std::int64_t offset) {
    if (TakeFault(FileFaultOp::kSeek)) return -1;
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

}  // namespace drafter

namespace drafter {

int FileReplaceWhole(const char* path, const void* bytes, std::size_t length) {
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
    const std::string target = path;
    const std::size_t slash = target.find_last_of('/');
    // The folder keeps its slash: "conf/a.txt" gives "conf/" and the temporary
    // "conf/.a.txt.XXXXXX". Both names must lie on one file system for rename to work.
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return -1;
    struct stat st {};
    const mode_t mode = ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && FileWriteAll(fd, bytes, length) == 0 && ::fsync(fd) == 0;
    // Kept now because close and unlink may overwrite errno before the caller sees it.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}

}  // namespace drafter
