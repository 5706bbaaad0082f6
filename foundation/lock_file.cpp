// File locks through lock files. See lock_file.h for the names, the file layout and the settings.
//
// One call (StreamLock, LockFileQuery) runs a loop of tries. A try creates the semaphore file exclusively,
// opens the main lock file (creating it when missing), checks the asked kind against the record and writes
// the change; any failure closes both files (the semaphore file is deleted, never left behind) and, after a
// random wait, tries again up to the pacing's limit.
#include "foundation/lock_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {

const char kLockSignature[kLockSignatureLength + 1] = "DRAFTER-LOCK-FILE-1.0\n";
static_assert(sizeof(kLockSignature) == kLockSignatureLength + 1);

namespace {

// ---- Lock-extension table ---------------------------------------------------------------------------------

// Per lockable kind: the file's own extension, the main lock file's and the semaphore file's (5-byte texts).
// The program's table is installed at start-up (LockExtensionsInstall); until then no file is lockable.
using LockExtensionRow = char[3][kLockExtensionMax + 1];
static_assert(sizeof(LockExtensionRow) == 15);
const LockExtensionRow* g_lockExtensions = nullptr;
int g_lockExtensionCount = 0;

// Kind-flag combinations that may stand together: readers of both kinds; a kind-4 writer alongside kind-1
// readers (who asked with the letter l, accepting a writer); a kind-8 writer alone.
constexpr int kLockAllowed[] = {0, kLockKind1, kLockKind2, kLockKind1 | kLockKind2, kLockKind4,
                                kLockKind4 | kLockKind1, kLockKind8};

bool CombinationAllowed(int flags) {
    for (int allowed : kLockAllowed) {
        if (allowed == flags) return true;
    }
    return false;
}

// ---- Texts ------------------------------------------------------------------------------------------------

enum LockItem {
    kItemOwnerLine = 2,
    kItemMoreHolders = 3,
    kItemHolderLine = 4,
    kItemEllipsis = 5,
    kItemDateFormat = 6,
    kItemRefused = 13,
    kItemTooMany = 15,
    kItemNothingHeld = 16,
    kItemConflict = 17,
    kItemSeveralUsers = 18,
    kItemLockingOff = 20,
    kItemInUse = 21,
    kItemCannotWrite = 23,
    kItemNoFolder = 24,
    kItemSystemError = 25,
    kItemDamaged = 34,
    kItemWaiting = 35,
};

// The texts used while the message file is not open (the same as data/messages/0178_locks.txt).
const char* BuiltinText(int item) {
    switch (item) {
        case kItemOwnerLine: return "\n  Held by %s since %s.";
        case kItemMoreHolders: return "\n  ... and %d more.";
        case kItemHolderLine: return "\n  %s since %s";
        case kItemEllipsis: return "...";
        case kItemDateFormat: return "%04d-%02d-%02d %02d:%02d";
        case kItemRefused: return "The file %s is in use.";
        case kItemTooMany: return " It already has the largest number of users.";
        case kItemNothingHeld: return " This session holds no such lock on it to release.";
        case kItemConflict: return " It is open in a way that does not allow this access.";
        case kItemSeveralUsers: return "several users";
        case kItemLockingOff: return "File locking is switched off, but %s is locked:";
        case kItemInUse: return "The file %s is in use by another session; try again later.";
        case kItemCannotWrite: return "The lock file of %s cannot be written.";
        case kItemNoFolder: return "The lock file of %s cannot be made: the folder does not exist.";
        case kItemSystemError: return "Cannot lock %s: %s.";
        case kItemDamaged: return "The lock file of %s is damaged.";
        case kItemWaiting: return "Waiting to try again...\n";
        default: return "";
    }
}

const char* Text(int item) {
    return MsgTextOr(kLockMessageGroup, item, BuiltinText(item));
}

struct BoundedOut {
    char* buffer;
    int size;
    int used;
};

int BoundedWrite(void* user_data, const char* text, int length) {
    auto* out = static_cast<BoundedOut*>(user_data);
    for (int i = 0; i < length && out->used + 1 < out->size; ++i) out->buffer[out->used++] = text[i];
    out->buffer[out->used] = 0;
    return 0;
}

// Formats with the program's formatter into buffer (size bytes), cut to fit.
void FormatInto(char* buffer, int size, const char* format, ...) {
    BoundedOut out{buffer, size, 0};
    buffer[0] = 0;
    va_list args;
    va_start(args, format);
    FormatCore(BoundedWrite, &out, format, args);
    va_end(args);
}

// Appends with the program's formatter.
void AppendInto(char* buffer, int size, const char* format, ...) {
    const int used = static_cast<int>(std::strlen(buffer));
    BoundedOut out{buffer, size, used};
    va_list args;
    va_start(args, format);
    FormatCore(BoundedWrite, &out, format, args);
    va_end(args);
}

// ---- Seams and settings -----------------------------------------------------------------------------------

std::int64_t DefaultClockMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void DefaultSleepMs(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int DefaultUserBreak() { return 0; }

LockSeam g_seam{};
LockMessageHook g_messageHook = nullptr;
bool g_randomSeeded = false;
std::int64_t g_random = 0;

std::int64_t ClockMs() { return g_seam.clockMs ? g_seam.clockMs() : DefaultClockMs(); }

// The lock record's stored date: year first, hundredths in the seventh field.
void LockDateTimeNow(LockDateTime* out) {
    const std::int64_t ms = ClockMs();
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    out->field[0] = static_cast<std::int16_t>(local.tm_year + 1900);
    out->field[1] = static_cast<std::int16_t>(local.tm_mon + 1);
    out->field[2] = static_cast<std::int16_t>(local.tm_mday);
    out->field[3] = static_cast<std::int16_t>(local.tm_hour);
    out->field[4] = static_cast<std::int16_t>(local.tm_min);
    out->field[5] = static_cast<std::int16_t>(local.tm_sec);
    out->field[6] = static_cast<std::int16_t>((ms % 1000) / 10);
}

bool SettingIs(const char* name, bool on) {
    const char* value = SettingLookup(name);
    if (!value) return false;
    static const char* const kOn[] = {"1", "on", "yes", "true"};
    static const char* const kOff[] = {"0", "off", "no", "false"};
    for (const char* word : on ? kOn : kOff) {
        if (strcasecmp(value, word) == 0) return true;
    }
    return false;
}

bool LockingOff() { return SettingIs("FileLocking", false); }
bool WaitingAllowed() { return SettingIs("LockWait", true) || SettingIs("LockRetry", true); }

// ---- Kinds ------------------------------------------------------------------------------------------------

std::uint32_t StreamFlagsOfKind(int kind) {
    switch (kind) {
        case kLockKind1: return kLockStreamFlags1;
        case kLockKind2: return kLockStreamFlags2;
        case kLockKind4: return kLockStreamFlags4;
        default: return kLockStreamFlags8;
    }
}

bool IsShared(int kind) { return kind == kLockKind1 || kind == kLockKind2; }

// Kind flags from the counts and the exclusive flags.
void RecomputeFlags(LockRecord* record) {
    int flags = record->kindFlags & kLockExclusive;
    if (record->kind1Count > 0) flags |= kLockKind1;
    if (record->kind2Count > 0) flags |= kLockKind2;
    record->kindFlags = static_cast<std::int16_t>(flags);
    record->holderCount = (flags & kLockExclusive)
                              ? -1
                              : static_cast<std::int16_t>(record->kind1Count + record->kind2Count);
}

bool HasHolders(const LockRecord& record) {
    return record.kind1Count > 0 || record.kind2Count > 0 || (record.kindFlags & kLockExclusive) ||
           record.holderCount != 0;
}

// Lowers the count of a shared kind; an old-format file keeps one count for both kinds.
bool DropShared(LockRecord* record, int kind) {
    std::int16_t& own = kind == kLockKind1 ? record->kind1Count : record->kind2Count;
    std::int16_t& other = kind == kLockKind1 ? record->kind2Count : record->kind1Count;
    if (own > 0) {
        --own;
        return true;
    }
    if (record->format == kLockFormatOld && other > 0) {
        --other;
        return true;
    }
    return false;
}

// ---- Names ------------------------------------------------------------------------------------------------

// Writes name with its extension (starting at extension, after the point) replaced by replacement, taking
// the case of the old extension letter by letter. False when the result does not fit.
bool ReplaceExtensionInto(const char* name, const char* extension, const char* replacement, char* out) {
    const std::size_t stem = static_cast<std::size_t>(extension - name);
    const std::size_t oldLength = std::strlen(extension);
    const std::size_t newLength = std::strlen(replacement);
    if (stem + newLength + 1 > static_cast<std::size_t>(kPathMax)) return false;
    char result[kPathMax];
    std::memcpy(result, name, stem);
    for (std::size_t i = 0; i < newLength; ++i) {
        // A digit has no case: the letter before it (or, at the start, the first letter) sets it.
        std::size_t at = i < oldLength ? i : oldLength - 1;
        while (at > 0 && !std::isalpha(static_cast<unsigned char>(extension[at]))) --at;
        while (at + 1 < oldLength && !std::isalpha(static_cast<unsigned char>(extension[at]))) ++at;
        const unsigned char model = static_cast<unsigned char>(extension[at]);
        const unsigned char c = static_cast<unsigned char>(replacement[i]);
        result[stem + i] = static_cast<char>(std::islower(model) ? std::tolower(c) : std::toupper(c));
    }
    result[stem + newLength] = 0;
    std::memcpy(out, result, stem + newLength + 1);
    return true;
}

// ---- Record texts -----------------------------------------------------------------------------------------

// Copies bytes [from, to) of raw into text and NUL-terminates it at the first NUL.
void RawText(const unsigned char* raw, int from, int to, char* text) {
    int n = 0;
    for (int i = from; i < to && raw[i]; ++i) text[n++] = static_cast<char>(raw[i]);
    text[n] = 0;
}

// Copies the rest of a text after skipping n blank-separated fields, blanks at both ends removed.
void RestAfterFields(const char* text, int n, char* out, int size) {
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    int len = static_cast<int>(std::strlen(p));
    while (len > 0 && p[len - 1] == ' ') --len;
    if (len > size - 1) len = size - 1;
    std::memcpy(out, p, static_cast<std::size_t>(len));
    out[len] = 0;
}

struct HolderEntry {
    bool used;
    LockDateTime dateTime;
    int kind;
    long session;
    char user[kLockUserNameMax + 1];
};

bool ParseHolder(const unsigned char* raw, HolderEntry* entry) {
    *entry = HolderEntry{};
    if (raw[0] == 0) return false;
    char text[kLockHolderSize + 1];
    RawText(raw, 0, kLockHolderSize, text);
    int f[8] = {};
    long session = 0;
    if (std::sscanf(text, "L %d %d %d %d %d %d %d %d %ld", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                    &f[7], &session) != 9) {
        // A used slot that cannot be read still counts as taken.
        entry->used = true;
        return true;
    }
    entry->used = true;
    for (int i = 0; i < 7; ++i) entry->dateTime.field[i] = static_cast<std::int16_t>(f[i]);
    entry->kind = f[7];
    entry->session = session;
    RestAfterFields(text, 10, entry->user, sizeof(entry->user));
    return true;
}

int CompareDateTime(const LockDateTime& a, const LockDateTime& b) {
    for (int i = 0; i < 7; ++i) {
        if (a.field[i] != b.field[i]) return a.field[i] < b.field[i] ? -1 : 1;
    }
    return 0;
}

bool ReadAt(int fd, void* buffer, std::size_t n, off_t offset) {
    return pread(fd, buffer, n, offset) == static_cast<ssize_t>(n);
}

bool WriteAt(int fd, const void* buffer, std::size_t n, off_t offset) {
    return pwrite(fd, buffer, n, offset) == static_cast<ssize_t>(n);
}

off_t FileLength(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Highest number of holder slots looked at (free slots are reused, so a sound file stays below 127).
constexpr int kHolderSlotsScanned = 4 * kLockMaxHolders;

// The owner fields from the holder records: one holder names the owner, several the several-users text;
// none clears them. An exclusive owner keeps its own fields.
void LockOwnerRefresh(LockRecord* record, int fd) {
    if (record->kindFlags & kLockExclusive) return;
    const int holders = record->kind1Count + record->kind2Count;
    record->dateTime = LockDateTime{};
    record->ownerName[0] = 0;
    if (holders == 1) {
        unsigned char raw[kLockHolderSize];
        for (int i = 0; i < kHolderSlotsScanned; ++i) {
            if (!ReadAt(fd, raw, sizeof(raw), kLockHeaderSize + static_cast<off_t>(i) * kLockHolderSize)) break;
            HolderEntry entry;
            if (ParseHolder(raw, &entry)) {
                std::snprintf(record->ownerName, sizeof(record->ownerName), "%s", entry.user);
                record->dateTime = entry.dateTime;
                record->session = static_cast<std::int32_t>(entry.session);
                break;
            }
        }
    } else if (holders > 1) {
        std::snprintf(record->ownerName, sizeof(record->ownerName), "%s", Text(kItemSeveralUsers));
    }
}

// Adds (type 1 or 2) or removes (-1 or -2) a holder record of the calling user, then refreshes the owner
// fields. 0, or -1 when the file could not be written.
int LockHolderRecord(int type, LockRecord* record, int fd) {
    // The header becomes 144 bytes first (an empty file, or an old 128-byte header, is extended).
    const off_t length = FileLength(fd);
    if (length < 0) return -1;
    if (length < kLockHeaderSize) {
        unsigned char zeros[kLockHeaderSize] = {};
        if (!WriteAt(fd, zeros, static_cast<std::size_t>(kLockHeaderSize - length), length)) return -1;
    }
    char user[kLockUserNameMax + 1];
    LockUserName(user);
    unsigned char raw[kLockHolderSize];
    if (type > 0) {
        int slot = 0;
        for (; slot < kHolderSlotsScanned; ++slot) {
            const off_t at = kLockHeaderSize + static_cast<off_t>(slot) * kLockHolderSize;
            if (!ReadAt(fd, raw, sizeof(raw), at) || raw[0] == 0) break;
        }
        if (slot >= kHolderSlotsScanned) return -1;
        LockDateTime now;
        LockDateTimeNow(&now);
        char text[kLockHolderSize];
        std::memset(text, 0, sizeof(text));
        std::snprintf(text, sizeof(text), "L %d %d %d %d %d %d %d %d %ld %s", now.field[0], now.field[1],
                      now.field[2], now.field[3], now.field[4], now.field[5], now.field[6], type,
                      static_cast<long>(getpid()), user);
        if (!WriteAt(fd, text, sizeof(text), kLockHeaderSize + static_cast<off_t>(slot) * kLockHolderSize))
            return -1;
    } else {
        int found = -1;
        LockDateTime latest{};
        for (int slot = 0; slot < kHolderSlotsScanned; ++slot) {
            if (!ReadAt(fd, raw, sizeof(raw), kLockHeaderSize + static_cast<off_t>(slot) * kLockHolderSize))
                break;
            HolderEntry entry;
            if (!ParseHolder(raw, &entry) || entry.kind != -type) continue;
            if (std::strncmp(entry.user, user, kLockUserNameMax + 1) != 0) continue;
            if (found < 0 || CompareDateTime(entry.dateTime, latest) >= 0) {
                found = slot;
                latest = entry.dateTime;
            }
        }
        if (found >= 0) {
            std::memset(raw, 0, sizeof(raw));
            if (!WriteAt(fd, raw, sizeof(raw), kLockHeaderSize + static_cast<off_t>(found) * kLockHolderSize))
                return -1;
        }
    }
    LockOwnerRefresh(record, fd);
    return 0;
}

// ---- One call's files -------------------------------------------------------------------------------------

struct LockFiles {
    char data[kPathMax];
    char main[kPathMax];
    char semaphore[kPathMax];
    int semaphoreFd = -1;
    int mainFd = -1;
    bool query = false;
    bool silent = false;  // no message is shown (LockFileQuery)
    bool recordValid = false;
    LockRecord record{};
};

// Closes the main lock file, deleting it when no holder remains, and closes and deletes the semaphore file.
// Only files this call opened are touched.
void LockRelease(LockFiles* files) {
    if (files->mainFd >= 0) {
        close(files->mainFd);
        files->mainFd = -1;
        if (!files->query && files->recordValid && !HasHolders(files->record)) unlink(files->main);
    }
    if (files->semaphoreFd >= 0) {
        close(files->semaphoreFd);
        files->semaphoreFd = -1;
        unlink(files->semaphore);
    }
    files->recordValid = false;
}

// The last 41 characters of a file name, with the ellipsis text in front when cut.
void ShortName(const char* name, char* out, int size) {
    const int length = static_cast<int>(std::strlen(name));
    out[0] = 0;
    if (length > 41) {
        AppendInto(out, size, "%s", Text(kItemEllipsis));
        name += length - 41;
    }
    AppendInto(out, size, "%s", name);
}

void DateText(const LockDateTime& d, char* out, int size) {
    FormatInto(out, size, Text(kItemDateFormat), d.field[0], d.field[1], d.field[2], d.field[3], d.field[4]);
}

void ShowMessage(const char* text, int flags) {
    PathNoteLockMessage();  // an open that fails on this lock shows no second message
    if (g_messageHook) {
        g_messageHook(text, flags);
        return;
    }
    ConsolePrint("%s\n", text);
}

// Appends one line to the lock log when a setting names one.
void LockLogAppend(int situation, int flags, const char* fileName) {
    const char* log = SettingLookup("LockLog");
    if (!log || !log[0]) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    LockDateTime now;
    LockDateTimeNow(&now);
    char user[kLockUserNameMax + 1];
    LockUserName(user);
    char line[kPathMax + 160];
    const int n = std::snprintf(line, sizeof(line), "%d 0x%X %04d-%02d-%02d %02d:%02d:%02d.%02d %ld %s %s\n",
                                situation, static_cast<unsigned>(flags), now.field[0], now.field[1],
                                now.field[2], now.field[3], now.field[4], now.field[5], now.field[6],
                                static_cast<long>(getpid()), user, fileName);
    if (n > 0) {
        const std::size_t length = static_cast<std::size_t>(n) < sizeof(line) ? static_cast<std::size_t>(n)
                                                                                : sizeof(line) - 1;
        (void)!write(fd, line, length);
    }
    close(fd);
}

// Builds the message (text with the shortened file name, extra text, holder lines), releases the lock
// files, logs the situation and shows the message on the tries that show it.
void LockReport(int item, int extraItem, const char* detail, const LockRecord* record, int flags, int tryNo,
                LockFiles* files) {
    char shortName[64];
    ShortName(files->data, shortName, sizeof(shortName));
    char message[1024];
    if (detail) {
        FormatInto(message, sizeof(message), Text(item), shortName, detail);
    } else {
        FormatInto(message, sizeof(message), Text(item), shortName);
    }
    if (extraItem) AppendInto(message, sizeof(message), "%s", Text(extraItem));
    if (record) {
        char date[64];
        if (record->format == kLockFormatOld || (record->kindFlags & kLockExclusive) || record->holderCount < 0) {
            DateText(record->dateTime, date, sizeof(date));
            AppendInto(message, sizeof(message), Text(kItemOwnerLine), record->ownerName, date);
        } else if (files->mainFd >= 0) {
            int shown = 0, more = 0;
            unsigned char raw[kLockHolderSize];
            for (int i = 0; i < kHolderSlotsScanned; ++i) {
                if (!ReadAt(files->mainFd, raw, sizeof(raw),
                            kLockHeaderSize + static_cast<off_t>(i) * kLockHolderSize))
                    break;
                HolderEntry entry;
                if (!ParseHolder(raw, &entry)) continue;
                if (shown < 4) {
                    DateText(entry.dateTime, date, sizeof(date));
                    AppendInto(message, sizeof(message), Text(kItemHolderLine), entry.user, date);
                    ++shown;
                } else {
                    ++more;
                }
            }
            if (more > 0) AppendInto(message, sizeof(message), Text(kItemMoreHolders), more);
        }
    }
    // The lock files are released before the message is shown.
    LockRelease(files);
    LockLogAppend(extraItem ? extraItem : item, flags, files->data);
    const bool interactive = (flags & kLockOpMask) == kLockAcquire;
    if (!files->silent && (tryNo == 1 || interactive || tryNo % 25 == 0)) ShowMessage(message, flags);
}

// Outcomes of one step of a try.
constexpr int kTryDone = 0;
constexpr int kTryAgain = -1;    // failed try: wait and try again
constexpr int kTryGiveUp = -2;   // refused or failed for good; a message was shown
constexpr int kTryNotApply = -3; // locking does not apply

bool WritingKind(int kind) { return kind == kLockKind4 || kind == kLockKind8; }

// A failed open of a lock file, by the kind of failure.
int OpenFailure(int error, int kind, int flags, int tryNo, LockFiles* files) {
    switch (error) {
        case EEXIST:
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            LockReport(kItemInUse, 0, nullptr, nullptr, flags, tryNo, files);
            return kTryAgain;
        case EACCES:
        case EPERM:
        case EROFS:
            // The lock files cannot be made here (a read-only folder): a reader goes on without a lock.
            if (!WritingKind(kind)) {
                LockRelease(files);
                return kTryNotApply;
            }
            LockReport(kItemCannotWrite, 0, nullptr, nullptr, flags, tryNo, files);
            return kTryGiveUp;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            LockReport(kItemNoFolder, 0, nullptr, nullptr, flags, tryNo, files);
            return kTryGiveUp;
        default:
            LockReport(kItemSystemError, 0, std::strerror(error), nullptr, flags, tryNo, files);
            return kTryGiveUp;
    }
}

// Takes the semaphore file and opens the main lock file, reading its record.
int LockAcquire(LockFiles* files, int kind, int flags, int tryNo) {
    files->semaphoreFd = open(files->semaphore, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (files->semaphoreFd < 0) return OpenFailure(errno, kind, flags, tryNo, files);
    if (files->query) {
        files->mainFd = open(files->main, O_RDONLY | O_CLOEXEC);
        if (files->mainFd < 0) {
            const int error = errno;
            if (error == ENOENT) {
                LockRelease(files);
                return kTryNotApply;
            }
            return OpenFailure(error, kind, flags, tryNo, files);
        }
    } else {
        files->mainFd = open(files->main, O_RDWR | O_CLOEXEC);
        if (files->mainFd < 0 && errno == ENOENT) {
            files->mainFd = open(files->main, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (files->mainFd >= 0) {
                LockRecordInit(&files->record);
                files->recordValid = true;
                return kTryDone;
            }
        }
        if (files->mainFd < 0) return OpenFailure(errno, kind, flags, tryNo, files);
    }
    if (LockHeaderRead(files->mainFd, &files->record) != 0) {
        LockReport(kItemDamaged, 0, nullptr, nullptr, flags, tryNo, files);
        return kTryAgain;
    }
    files->recordValid = true;
    return kTryDone;
}

// Checks the kind and writes the change. kTryDone, kTryAgain (refused; wait for the holders) or kTryGiveUp.
int LockUpdate(LockFiles* files, PagedFile* stream, int kind, int flags, int tryNo) {
    LockRecord& record = files->record;
    const int check = LockCheck(kind, &record, flags, stream);
    if (check != 0) {
        const int extra = check == -5 ? kItemConflict
                          : check == -4 ? kItemNothingHeld
                          : check == -3 ? kItemTooMany
                                        : 0;
        LockReport(kItemRefused, extra, nullptr, &record, flags, tryNo, files);
        if (check == -4) {
            // Nothing of this kind is recorded: waiting cannot change that.
            if (stream) stream->flags &= ~(kStreamLocked | kStreamLockKindMask);
            return kTryGiveUp;
        }
        return kTryAgain;
    }
    const int fd = files->mainFd;
    bool ok = true;
    // The stream's current lock is released first.
    const int current = stream ? LockStreamKind(stream) : 0;
    if (IsShared(current)) {
        DropShared(&record, current);
        RecomputeFlags(&record);
        ok = LockHolderRecord(-current, &record, fd) == 0;
    } else if (current) {
        if (record.format == kLockFormatOld) {
            record.kindFlags = static_cast<std::int16_t>(record.kindFlags & ~kLockExclusive);
        } else {
            record.kindFlags = static_cast<std::int16_t>(record.kindFlags & ~current);
        }
        RecomputeFlags(&record);
        LockOwnerRefresh(&record, fd);
    }
    const bool acquire = (flags & kLockOpMask) == kLockAcquire;
    if (ok && acquire) {
        if (IsShared(kind)) {
            (kind == kLockKind1 ? record.kind1Count : record.kind2Count)++;
            RecomputeFlags(&record);
            ok = LockHolderRecord(kind, &record, fd) == 0;
        } else {
            record.kindFlags = static_cast<std::int16_t>(record.kindFlags | kind);
            RecomputeFlags(&record);
            LockUserName(record.ownerName);
            LockDateTimeNow(&record.dateTime);
            record.session = static_cast<std::int32_t>(getpid());
        }
    }
    if (!ok) {
        LockReport(kItemSystemError, 0, std::strerror(errno ? errno : EIO), nullptr, flags, tryNo, files);
        return kTryGiveUp;
    }
    record.format = kLockFormatCurrent;  // the next header write widens an old file
    if (stream) {
        stream->flags &= ~(kStreamLocked | kStreamLockKindMask);
        if (acquire) stream->flags |= StreamFlagsOfKind(kind);
    }
    return kTryDone;
}

// The loop of tries of one call. record (may be null) receives the record read by a query.
int LockRun(LockFiles* files, PagedFile* stream, int kind, int flags, LockRecord* recordOut) {
    const int op = flags & kLockOpMask;
    files->query = op == kLockQuery;
    const int limit = op == kLockAcquire ? kLockInteractiveTries : kLockShortTries;
    for (int tryNo = 1;; ++tryNo) {
        int result = LockAcquire(files, kind, flags, tryNo);
        if (result == kTryDone) {
            if (files->query) {
                if (recordOut) *recordOut = files->record;
                LockRelease(files);
                return 0;
            }
            result = LockUpdate(files, stream, kind, flags, tryNo);
        }
        if (result == kTryDone) break;
        LockRelease(files);
        if (result == kTryNotApply) return -3;
        if (result == kTryGiveUp || tryNo >= limit) return -2;
        if (LockWaitRetry(flags) == -2) return -2;
    }
    int status = 0;
    if (HasHolders(files->record) && LockHeaderWrite(files->mainFd, &files->record) != 0) {
        LockReport(kItemSystemError, 0, std::strerror(errno ? errno : EIO), nullptr, flags, 1, files);
        status = -2;
    }
    LockRelease(files);
    return status;
}

}  // namespace

// ---- Names ------------------------------------------------------------------------------------------------

void LockExtensionsInstall(const char (*table)[3][kLockExtensionMax + 1], int count) {
    g_lockExtensions = table;
    g_lockExtensionCount = table ? count : 0;
}

int LockFileNames(char* name, char* mainOut, char* semaphoreOut, int mask) {
    if (!name || !name[0] || std::strlen(name) >= static_cast<std::size_t>(kPathMax)) return -3;
    if (PathIsDeviceName(name)) return -3;
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    const char* point = std::strrchr(base, '.');
    if (!point || !point[1]) return -3;
    const char* extension = point + 1;
    if (std::strlen(extension) > static_cast<std::size_t>(kLockExtensionMax)) return -3;
    char upper[kLockExtensionMax + 1];
    std::size_t n = 0;
    for (; extension[n]; ++n) upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(extension[n])));
    upper[n] = 0;
    for (int column = 0; column < 3; ++column) {
        const int bit = kLockColumnFile << column;
        if (!(mask & bit)) continue;
        for (int entry = 0; entry < g_lockExtensionCount; ++entry) {
            if (std::strcmp(g_lockExtensions[entry][column], upper) != 0) continue;
            const auto& row = g_lockExtensions[entry];
            if (mainOut && !ReplaceExtensionInto(name, extension, row[1], mainOut)) return -3;
            if (semaphoreOut && !ReplaceExtensionInto(name, extension, row[2], semaphoreOut)) return -3;
            if ((mask & 0x700) == 0x700 && !ReplaceExtensionInto(name, extension, row[0], name)) return -3;
            return entry | bit;
        }
    }
    return -3;
}

// ---- Kinds and checks -------------------------------------------------------------------------------------

int LockStreamKind(const PagedFile* stream) {
    if (!stream || !(stream->flags & kStreamLocked)) return 0;
    switch (stream->flags & (kStreamLocked | kStreamLockKindMask)) {
        case kLockStreamFlags1: return kLockKind1;
        case kLockStreamFlags2: return kLockKind2;
        case kLockStreamFlags4: return kLockKind4;
        default: return kLockKind8;
    }
}

int LockKindForMode(int modeFlags) {
    const bool letterL = (modeFlags & kLockLetterL) != 0;
    if (modeFlags & kLockWriting) return letterL ? kLockKind4 : kLockKind8;
    return letterL ? kLockKind1 : kLockKind2;
}

int LockCheck(int kind, const LockRecord* record, int modeFlags, const PagedFile* stream) {
    LockRecord r = *record;
    const bool old = r.format == kLockFormatOld;
    const int op = modeFlags & kLockOpMask;
    if (op == 0 || op == kLockRelease) {
        if (IsShared(kind)) {
            if (!DropShared(&r, kind)) return -4;
        } else {
            const bool held = old ? r.holderCount < 0 : (r.kindFlags & kind) != 0;
            if (!held) return -4;
            r.kindFlags = static_cast<std::int16_t>(r.kindFlags & ~(old ? kLockExclusive : kind));
        }
        RecomputeFlags(&r);
    } else {
        // What the stream holds itself is given up by this change, so it does not count against it.
        const int own = LockStreamKind(stream);
        if (IsShared(own)) {
            DropShared(&r, own);
        } else if (own && (r.kindFlags & own)) {
            r.kindFlags = static_cast<std::int16_t>(r.kindFlags & ~own);
        }
        RecomputeFlags(&r);
        if (IsShared(kind)) {
            if (r.kind1Count + r.kind2Count >= kLockMaxHolders) return -3;
        } else if (r.kindFlags & kLockExclusive) {
            return -2;
        }
        r.kindFlags = static_cast<std::int16_t>(r.kindFlags | kind);
    }
    if (!CombinationAllowed(r.kindFlags)) return (kind == kLockKind2 || kind == kLockKind8) ? -5 : -1;
    return 0;
}

// ---- Records ----------------------------------------------------------------------------------------------

void LockRecordInit(LockRecord* record) {
    *record = LockRecord{};
    record->format = kLockFormatCurrent;
}

int LockHeaderRead(int fd, LockRecord* record) {
    LockRecordInit(record);
    const off_t length = FileLength(fd);
    if (length < 0) return -1;
    if (length == 0) return 0;  // made but never written: no holders
    if (length < kLockOldHeaderSize) return -1;
    unsigned char raw[kLockHeaderSize] = {};
    const std::size_t want = length >= kLockHeaderSize ? kLockHeaderSize : kLockOldHeaderSize;
    if (!ReadAt(fd, raw, want, 0)) return -1;
    if (std::memcmp(raw, kLockSignature, kLockSignatureLength) != 0) return -1;
    const bool old = length == kLockOldHeaderSize || raw[kLockOldFormatProbe] == 0;
    char text[kLockHeaderSize];
    RawText(raw, kLockSignatureLength + 1, old ? kLockOldHeaderSize : 124, text);
    int f[8] = {};
    long session = 0;
    const int fields = std::sscanf(text, "%d %d %d %d %d %d %d %d %ld", &f[0], &f[1], &f[2], &f[3], &f[4],
                                   &f[5], &f[6], &f[7], &session);
    if (fields < 1 || f[0] < -1 || f[0] > kLockMaxHolders) return -1;
    for (int i = 0; i < 7; ++i) record->dateTime.field[i] = static_cast<std::int16_t>(f[i + 1]);
    record->session = static_cast<std::int32_t>(session);
    if (fields == 9) RestAfterFields(text, 9, record->ownerName, sizeof(record->ownerName));
    record->holderCount = static_cast<std::int16_t>(f[0]);
    if (old) {
        // The count alone: holders of unknown kind are taken as kind-2 readers (they allow no writer).
        record->format = kLockFormatOld;
        if (f[0] < 0) {
            record->kindFlags = kLockKind8;
        } else {
            record->kind2Count = static_cast<std::int16_t>(f[0]);
            record->kindFlags = f[0] > 0 ? kLockKind2 : 0;
        }
        return 0;
    }
    RawText(raw, 124, kLockHeaderSize, text);
    int format = 0, flags = 0, count1 = 0, count2 = 0;
    if (std::sscanf(text, "%d %d %d %d", &format, &flags, &count1, &count2) != 4) return -1;
    if (format != kLockFormatCurrent || flags < 0 || flags > 15 || !CombinationAllowed(flags) || count1 < 0 ||
        count2 < 0 || count1 + count2 > kLockMaxHolders)
        return -1;
    record->kindFlags = static_cast<std::int16_t>(flags);
    record->kind1Count = static_cast<std::int16_t>(count1);
    record->kind2Count = static_cast<std::int16_t>(count2);
    return 0;
}

int LockHeaderWrite(int fd, const LockRecord* record) {
    unsigned char raw[kLockHeaderSize] = {};
    std::memcpy(raw, kLockSignature, kLockSignatureLength);
    char text[128];
    const LockDateTime& d = record->dateTime;
    const int n = std::snprintf(text, sizeof(text), "%d %d %d %d %d %d %d %d %ld %s", record->holderCount,
                                d.field[0], d.field[1], d.field[2], d.field[3], d.field[4], d.field[5],
                                d.field[6], static_cast<long>(record->session), record->ownerName);
    // Blank-padded to byte 122 so that byte 104 is never 0 in this format.
    constexpr int kFirstStart = kLockSignatureLength + 1;
    constexpr int kFirstEnd = 123;
    const int copy = n < kFirstEnd - kFirstStart ? n : kFirstEnd - kFirstStart;
    std::memcpy(raw + kFirstStart, text, static_cast<std::size_t>(copy));
    for (int i = kFirstStart + copy; i < kFirstEnd; ++i) raw[i] = ' ';
    std::snprintf(text, sizeof(text), "%d %d %d %d", kLockFormatCurrent, record->kindFlags, record->kind1Count,
                  record->kind2Count);
    std::memcpy(raw + 124, text, std::strlen(text) < 19 ? std::strlen(text) : 19);
    return WriteAt(fd, raw, sizeof(raw), 0) ? 0 : -1;
}

char* LockUserName(char* out) {
    out[0] = 0;
    const char* name = nullptr;
    char buffer[1024];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name &&
        found->pw_name[0])
        name = found->pw_name;
    if (!name) name = SettingLookup("LoginName");
    if (!name || !name[0]) name = std::getenv("USER");
    if (!name || !name[0]) name = std::getenv("LOGNAME");
    if (!name || !name[0]) name = "unknown";
    std::snprintf(out, kLockUserNameMax + 1, "%s", name);
    return out;
}

// ---- Waiting ----------------------------------------------------------------------------------------------

int LockNextDelay(int flags) {
    if (!g_randomSeeded) {
        // Seeded once from the time, made positive and brought below the modulus by remainders modulo
        // decreasing powers of two.
        std::int64_t x = ClockMs() / 1000;
        if (x < 0) x = -x;
        for (std::int64_t power = std::int64_t{1} << 62; x >= kLockRandomModulus && power > 1; power >>= 1)
            x %= power;
        g_random = x;
        g_randomSeeded = true;
    }
    g_random = (g_random * kLockRandomMultiplier + kLockRandomIncrement) % kLockRandomModulus;
    if (flags & kLockAcquire) return static_cast<int>(5000 + g_random * 2501 / kLockRandomModulus);
    return static_cast<int>(250 + g_random * 126 / kLockRandomModulus);
}

int LockWait(int delayMs, int flags) {
    if (g_seam.waitStart) g_seam.waitStart(delayMs);
    const int total = delayMs < 0 ? -delayMs : delayMs;
    const int slices = total * 2 / 1000 + 1;
    int left = total;
    for (int i = 0; i < slices; ++i) {
        const int slice = i + 1 == slices ? left : total / slices;
        left -= slice;
        if (g_seam.sleepMs) {
            g_seam.sleepMs(slice);
        } else {
            DefaultSleepMs(slice);
        }
        const int broken = g_seam.userBreak ? g_seam.userBreak() : DefaultUserBreak();
        if (broken && !(flags & kLockQuiet)) return -2;
    }
    return -1;
}

int LockWaitRetry(int flags) {
    if ((flags & kLockAcquire) && !(flags & kLockQuiet) && !WaitingAllowed()) return -2;
    const int delay = LockNextDelay(flags);
    if (!(flags & kLockQuiet)) ConsolePrint("%s", Text(kItemWaiting));
    return LockWait(delay, flags);
}

// ---- Seams ------------------------------------------------------------------------------------------------

LockSeam LockSeamSet(const LockSeam& seam) {
    const LockSeam previous = g_seam;
    g_seam = seam;
    g_randomSeeded = false;
    return previous;
}

LockMessageHook LockMessageHookSet(LockMessageHook hook) {
    const LockMessageHook previous = g_messageHook;
    g_messageHook = hook;
    return previous;
}

// ---- Streams ----------------------------------------------------------------------------------------------

int StreamLock(PagedFile* stream, int modeFlags) {
    if (!stream || !stream->name) return -3;
    LockFiles files;
    std::snprintf(files.data, sizeof(files.data), "%s", stream->name);
    if (std::strlen(stream->name) >= sizeof(files.data)) return -3;
    if (LockFileNames(files.data, files.main, files.semaphore, kLockColumnFile) < 0) return -3;
    const int op = modeFlags & kLockOpMask;
    const bool release = op == 0 || op == kLockRelease;
    if (!release && LockingOff()) {
        // Locking is off here, but a file another session locked is still not opened over its lock.
        LockRecord record;
        if (LockFileQuery(stream->name, &record, nullptr, nullptr) != 0) return -3;
        files.query = true;
        files.mainFd = open(files.main, O_RDONLY | O_CLOEXEC);  // for the holder lines
        LockReport(kItemLockingOff, 0, nullptr, &record, modeFlags, 1, &files);
        return -2;
    }
    int kind;
    if (release) {
        kind = LockStreamKind(stream);
        if (!kind) return -3;
        modeFlags = (modeFlags & ~kLockOpMask) | kLockRelease;
    } else {
        kind = LockKindForMode(modeFlags);
    }
    return LockRun(&files, stream, kind, modeFlags, nullptr);
}

int StreamReleaseLocks(int closeAll) {
    for (int slot = kStreamFirstOpenSlot; slot < kStreamTableSize; ++slot) {
        PagedFile* stream = StreamTableSlot(slot);
        if (stream && (stream->flags & kStreamLocked)) StreamLock(stream, kLockRelease);
    }
    return closeAll ? StreamSystemClose() : 0;
}

int LockFileExists(const char* name) {
    if (!name || std::strlen(name) >= static_cast<std::size_t>(kPathMax)) return 0;
    char data[kPathMax];
    char main[kPathMax];
    char semaphore[kPathMax];
    std::snprintf(data, sizeof data, "%s", name);
    if (LockFileNames(data, main, semaphore, kLockColumnFile) < 0) return 0;
    return access(main, F_OK) == 0 || access(semaphore, F_OK) == 0 ? 1 : 0;
}

int LockFileQuery(const char* name, LockRecord* record, char* mainOut, char* semaphoreOut) {
    if (!name || std::strlen(name) >= static_cast<std::size_t>(kPathMax)) return -3;
    LockFiles files;
    std::snprintf(files.data, sizeof(files.data), "%s", name);
    if (LockFileNames(files.data, files.main, files.semaphore, kLockColumnFile) < 0) return -3;
    if (mainOut) std::snprintf(mainOut, kPathMax, "%s", files.main);
    if (semaphoreOut) std::snprintf(semaphoreOut, kPathMax, "%s", files.semaphore);
    if (access(files.data, F_OK) != 0) return -1;
    if (access(files.main, F_OK) != 0) return -3;
    files.silent = true;
    LockRecord read;
    LockRecordInit(&read);
    const int result = LockRun(&files, nullptr, 0, kLockQuery | kLockQuiet, &read);
    if (result != 0) return -3;
    if (record) *record = read;
    return 0;
}

}  // namespace drafter
