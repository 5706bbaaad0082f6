/*
 * Makes new files under names no other session is using. UniqueFileCreate builds a candidate name,
 * holds a lock file beside it while the callback makes the target, then removes the lock and
 * either returns, moves to another name or gives up. Numbered candidates come from a process-wide
 * counter that advances whenever a name is taken, so later calls continue from where earlier ones
 * stopped. The extensions must be installed first; the clock and the retry question can be
 * replaced.
 */
#include "foundation/unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {

namespace unique_file_detail {

const char* g_guardExtension = nullptr;
const char* g_targetExtension = nullptr;

std::uint32_t g_counter = 0;

// Wraps every hour, since hours are left out: 250 ms past minute 2, second 5 gives 250 + 1000 * (5
// + 120) = 125250.
std::uint32_t PlatformClock() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local = {};
    localtime_r(&now.tv_sec, &local);
    return static_cast<std::uint32_t>(now.tv_nsec / 1000000) +
           1000u * static_cast<std::uint32_t>(local.tm_sec + 60 * local.tm_min);
}

int NoRetry(int, const char*) {
    return 0;
}

UniqueClockFn g_clock = PlatformClock;
UniqueRetryAskFn g_retryAsk = NoRetry;

bool IsNoRoom(int code) {
    return code == ENOSPC || code == EDQUOT || code == ENOMEM;
}

// The message text, or the built-in text when the message file cannot give it.
const char* GiveUpText(int item) {
    // The second text is passed on as a format with the file name as its argument, so a
    // replacement in the message file must fit that one string.
    return MsgTextOr(kUniqueMessageGroup, item, item == kUniqueMessageNoRoom ? "There is no room left for a new file."
                                        : "The file %s cannot be made.");
}

struct StreamUser {
    int mode;
    char modeBytes[8];
    PagedFile* stream;
};

int OpenStreamCallback(void* user, const char* targetName) {
    auto* record = static_cast<StreamUser*>(user);
    char mode[9];
    // The record may hold eight letters with no terminator, hence the ninth byte here.
    std::memcpy(mode, record->modeBytes, 8);
    mode[8] = '\0';
    // Clearing errno keeps an older failure from being reported as this one. If the open fails
    // without setting it, EIO is answered, because 0 would claim success with no stream.
    errno = 0;
    record->stream = StreamOpen(targetName, mode);
    if (record->stream) return 0;
    return errno ? errno : EIO;
}

}  // namespace unique_file_detail

std::uint32_t UniqueNameCounter() {
    return unique_file_detail::g_counter;
}

void UniqueNameCounterSet(std::uint32_t value) {
    unique_file_detail::g_counter = value;
}

std::uint32_t UniqueNameCounterStep(std::uint32_t counter, std::uint32_t clockValue) {
    // The low bit is set when the feedback equals bit 17, so a zero counter does not stay at zero:
    // with clock 0 it runs 0, 1, 3, 7. From 0x2000 the shift gives 0x4000, where bit 14 is set and
    // bit 17 is clear, so nothing is added.
    std::uint32_t next = counter << 1;
    const std::uint32_t feedback = ((next >> 24) ^ (next >> 14)) & 1u;
    if (feedback == ((next >> 17) & 1u)) next += 1;
    return next + clockValue;
}

UniqueClockFn UniqueClockSet(UniqueClockFn clock) {
    UniqueClockFn previous = unique_file_detail::g_clock;
    unique_file_detail::g_clock = clock ? clock : unique_file_detail::PlatformClock;
    return previous;
}

UniqueRetryAskFn UniqueRetryAskSet(UniqueRetryAskFn ask) {
    UniqueRetryAskFn previous = unique_file_detail::g_retryAsk;
    unique_file_detail::g_retryAsk = ask ? ask : unique_file_detail::NoRetry;
    return previous;
}

int FileDeleteForce(const char* name) {
    if (!name) return EINVAL;
    if (unlink(name) == 0) return 0;
    int code = errno;
    if (code == EACCES || code == EPERM) {
        struct stat info = {};
        // chmod follows links, so lstat first makes sure the name itself is a regular file. The
        // chmod result is not needed: the second unlink decides the code returned.
        if (lstat(name, &info) == 0 && S_ISREG(info.st_mode)) chmod(name, info.st_mode | S_IWUSR);
        if (unlink(name) == 0) return 0;
        code = errno;
    }
    return code;
}

void UniqueFileExtensionsInstall(const char* guard, const char* target) {
    unique_file_detail::g_guardExtension = guard;
    unique_file_detail::g_targetExtension = target;
}

const char* UniqueFileGuardExtension() {
    return unique_file_detail::g_guardExtension;
}

const char* UniqueFileTargetExtension() {
    return unique_file_detail::g_targetExtension;
}

int UniqueFileCreate(UniqueFileCallback callback, void* user, const char* directoryName,
                     const char* suggestedName, int interactive) {
    if (!callback || !unique_file_detail::g_guardExtension || !unique_file_detail::g_targetExtension)
        return EINVAL;
    const char* suggestion = suggestedName ? suggestedName : "";
    char base[kPathMax];
    const char* dir = directoryName ? directoryName : "";
    const std::size_t dirLength = std::strlen(dir);
    const bool slash = dirLength > 0 && dir[dirLength - 1] != '/';
    int prefixLength = 0;
    std::uint32_t mask = kUniqueNumberMask;
    // Each prefix character costs one hexadecimal digit, keeping prefix and number within eight
    // characters together. "plot" gives the prefix "plo" and the mask 0xFFFFF, thus at most five
    // digits.
    while (prefixLength < kUniquePrefixMax && suggestion[prefixLength]) {
        ++prefixLength;
        mask >>= 4;
    }
    if (std::snprintf(base, sizeof base, "%s%s%.*s", dir, slash ? "/" : "", prefixLength, suggestion) >=
        static_cast<int>(sizeof base))
        return ENAMETOOLONG;

    char name[kPathMax] = "";
    int result = kUniqueNameTaken;
    for (int k = 0; k < kUniqueAttempts; ++k) {
        int length;
        // The suggestion is tried whole only when it is longer than the prefix. "plot" is tried as
        // it stands, then as "plo1" if the counter was 0; "ab" starts directly with "ab0".
        if (k == 0 && suggestion[prefixLength])
            length = std::snprintf(name, sizeof name, "%s%s%s", dir, slash ? "/" : "", suggestion);
        else
            length = std::snprintf(name, sizeof name, "%s%X", base,
                                   static_cast<unsigned>(unique_file_detail::g_counter & mask));
        char lock[kPathMax];
        char target[kPathMax];
        // The 5 leaves room for a four-character extension and the terminator.
        if (length < 0 || static_cast<std::size_t>(length) + 5 > sizeof name ||
            std::snprintf(lock, sizeof lock, "%s%s", name, unique_file_detail::g_guardExtension) >=
                static_cast<int>(sizeof lock) ||
            std::snprintf(target, sizeof target, "%s%s", name, unique_file_detail::g_targetExtension) >=
                static_cast<int>(sizeof target))
            return ENAMETOOLONG;

        // The lock guards the name: only the session that made it may take the target.
        const int fd = open(lock, O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR, 0600);
        if (fd < 0) {
            // Another session holds the lock of this name: the name is taken.
            result = errno == EEXIST ? kUniqueNameTaken : errno;
        } else {
            struct stat info = {};
            // The target is tested and made while the lock is held; removing the lock earlier
            // would let another session choose the same name in between. lstat also counts a
            // dangling link as a taken name.
            result = lstat(target, &info) == 0 ? kUniqueNameTaken : callback(user, target);
            close(fd);
            FileDeleteForce(lock);
        }

        if (result == 0) return 0;
        if (result == kUniqueNameTaken) {
            // The clock is mixed in on the second and tenth attempts (k = 1 and 9), so sessions
            // whose counters run alike drift apart.
            unique_file_detail::g_counter = UniqueNameCounterStep(
                unique_file_detail::g_counter, (k & 7) == 1 ? unique_file_detail::g_clock() : 0);
            continue;
        }
        if (!interactive) return result;
        // A retry uses up one of the twelve attempts and leaves the counter alone, so a numbered
        // name is tried again unchanged, while a failed whole suggestion gives way to a numbered
        // one.
        if (!unique_file_detail::g_retryAsk(result, name)) break;
    }
    // Reached when all attempts are used or the retry is declined; without interaction the result
    // is then kUniqueNameTaken.
    if (!interactive) return result;
    if (unique_file_detail::IsNoRoom(result))
        FatalErrorExit("%s", unique_file_detail::GiveUpText(kUniqueMessageNoRoom));
    FatalErrorExit(unique_file_detail::GiveUpText(kUniqueMessageCannotMake), name);
}

int UniqueFileCreateStream(PagedFile** out, const char* directoryName, const char* suggestedName,
                           const char* modeBytes, int interactive) {
    // The zeroed letters terminate a short mode, and a null modeBytes leaves the mode empty.
    unique_file_detail::StreamUser user = {kUniqueStreamMode, {}, nullptr};
    // The mode field holds up to 8 bytes without a terminator (the open adds it).
    if (modeBytes) std::memcpy(user.modeBytes, modeBytes, strnlen(modeBytes, sizeof user.modeBytes));
    const int result = UniqueFileCreate(unique_file_detail::OpenStreamCallback, &user, directoryName,
                                        suggestedName, interactive);
    // Stored on failure too: the stream is non-null exactly when the result is 0.
    if (out) *out = user.stream;
    return result;
}

}  // namespace drafter
