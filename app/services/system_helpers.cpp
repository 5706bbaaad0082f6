// Small services of the application core.
#include "app/services/system_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/services/child_programs.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "platform/ini.h"

namespace drafter {

namespace {

// Gathers small services that share little but the file: directory listing, instance counting,
// name handling, display-queue merging, memory reports and starting the plot program. A listing
// runs from DirListOpen through repeated DirListNext to DirListClose, over one global listing and
// one entry read ahead, so two listings cannot overlap. DisplayQueueAppendMerged remembers where
// its last record began, so that a following one can be folded into it. The temporary and saved
// names likewise live in globals between calls. MemorySizeParts turns byte counts into rounded
// figures for both memory reports.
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
        // Names with a leading dot need mode 2; the next test still drops "." and ".." in that
        // mode.
        if (name[0] == '.' && g_listing.mode != 2) continue;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(g_listing.pattern.c_str(), name, 0) != 0) continue;
        struct stat s {};
        const std::string path = g_listing.directory + name;
        // stat follows symbolic links, so a link to a directory is skipped, and so is a link whose
        // target is gone.
        if (stat(path.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) continue;
        return name;
    }
    return "";
}
// The entry read ahead, which DirListNext hands out next; empty means that the listing is finished
// or was never opened.
std::string g_pending;

// Remembers the last name given to TempNameUniquify and its answer, so that the same name again
// gets the same answer.
struct TempNameMemory {
    bool first = true;
    std::string input;
    std::string output;
};
TempNameMemory g_tempName;

// Holds up to 30 characters and the zero. A store is accepted only while marked is set, and uses
// the mark up.
struct SavedName {
    char text[31] = {};
    bool marked = false;
};
SavedName g_saved;

}  // namespace

int RunningInstanceCount() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without an absolute runtime directory there is nowhere to look, and the count is 0.
    if (!runtime || runtime[0] != '/') return 0;
    int count = 0;
    for (int n = 1; n <= kInstanceMax; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, kInstanceFileFormat, n);
        const std::string path = std::string(runtime) + "/" + kInstanceDirectory + "/" + name;
        // The file is opened just to probe its lock; a missing file or a symbolic link in its
        // place fails to open and counts as not running. The probe takes a shared lock, so two
        // processes counting at the same moment do not count each other.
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
    // Ends an earlier listing first, so its directory handle is not lost.
    DirListClose();
    if (!pattern || !*pattern) return 0;
    const char* slash = std::strrchr(pattern, '/');
    g_listing.directory = slash ? std::string(pattern, slash + 1) : std::string("./");
    g_listing.pattern = slash ? slash + 1 : pattern;
    g_listing.mode = hidden ? 2 : 0;
    g_listing.dir = opendir(g_listing.directory.c_str());
    if (!g_listing.dir) return 0;
    // Reading one entry ahead lets the result tell whether anything matches, before the first
    // DirListNext.
    g_pending = DirListAdvance();
    return g_pending.empty() ? 0 : 1;
}

char* DirListNext() {
    if (g_pending.empty()) return nullptr;
    // The caller owns the copy; it stays valid when the listing moves on or closes.
    char* copy = static_cast<char*>(MemAlloc(g_pending.size() + 1));
    if (copy) std::memcpy(copy, g_pending.c_str(), g_pending.size() + 1);
    g_pending = DirListAdvance();
    return copy;
}

void DirListClose() {
    g_pending.clear();
    // DirListing does not close its handle itself, so this must come before the reset below.
    if (g_listing.dir) closedir(g_listing.dir);
    g_listing = DirListing{};
}

int DeviceNameCheck(const char* name) {
    if (!name || !*name) return 0;
    std::string tested = name;
    // Accepts a device name written with a colon: "/dev/lp0:" is tested as "/dev/lp0".
    // Two-character names such as "A:" keep theirs.
    if (tested.size() > 2 && tested.back() == ':') tested.pop_back();
    // Opened for writing without creating, without waiting for a reader and without becoming a terminal's
    // controlling process.
    const int fd = open(tested.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat s {};
    // Being able to open the name is not enough: a plain file opens too, but gives 0 because it is
    // not a character device.
    const int character = fstat(fd, &s) == 0 && S_ISCHR(s.st_mode);
    close(fd);
    return character ? 5 : 0;
}

void TempNameUniquify(char* name) {
    if (!name) return;
    // The first name of the run passes unchanged and is remembered as its own answer.
    if (g_tempName.first) {
        g_tempName.first = false;
        g_tempName.input = name;
        g_tempName.output = name;
        return;
    }
    // Only the latest name is remembered; after a different one, an earlier name is worked out
    // afresh.
    if (g_tempName.input == name) {
        std::strcpy(name, g_tempName.output.c_str());
        return;
    }
    g_tempName.input = name;
    std::string out = name;
    // A name of exactly eight characters gives up its last one for the digit, so its length stays
    // eight: for instance 13, "DRAWING1" becomes "DRAWING3". A shorter name simply grows by one.
    if (out.size() == 8) out.resize(7);
    out += static_cast<char>('0' + AppGet().instanceNumber % 10);
    g_tempName.output = out;
    std::strcpy(name, out.c_str());
}

int SavedNameAccess(char* text, int mark, int store) {
    // Marking wins over the other arguments: text is neither read nor written in this call.
    if (mark) {
        g_saved.marked = true;
        return 0;
    }
    // Without a mark the call is a read, even with store set. The caller's buffer must hold 31
    // bytes, and the answer 1 tells that the name was handed out.
    if (!g_saved.marked) {
        if (text) std::snprintf(text, 31, "%s", g_saved.text);
        return 1;
    }
    // A marked call without store changes nothing and keeps the mark for a later one.
    if (store) {
        std::snprintf(g_saved.text, sizeof g_saved.text, "%s", text ? text : "");
        g_saved.marked = false;
    }
    return 0;
}

int PrefixDigitsRead(const char* text, int* value) {
    // At most three digits are taken, so the value stays within 999: "12ab" gives 12 and returns
    // 2, "1234" gives 123 and returns 3. Null gives 0 for both.
    int n = 0, v = 0;
    while (text && n < 3 && text[n] >= '0' && text[n] <= '9') v = v * 10 + (text[n++] - '0');
    if (value) *value = v;
    return n;
}

int DoubleIsFinite(std::uint32_t, std::uint32_t high) {
    // An exponent with all eleven bits set means infinity or NaN, so the high word decides alone:
    // 0x3FF00000 (1.0) gives 1, 0x7FF00000 (infinity) gives 0.
    return (high & 0x7FF00000u) == 0x7FF00000u ? 0 : 1;
}

}  // namespace drafter

// ---- Display queue, mailbox, reports ------------------------------------------------------

namespace drafter {

namespace {

// Where the last record that DisplayQueueAppendMerged appended begins (its length word), in the area.
int g_lastFrame = -1;

// A point takes 8 bytes in a record and is compared as raw bytes.
bool PointEqual(const std::uint8_t* a, const std::uint8_t* b) {
    return std::memcmp(a, b, 8) == 0;
}

constexpr const char* kProfileSection = "Drafter";
constexpr const char* kProfileKey = "Counter";
constexpr const char* kSettingPlotProgram = "PlotProgram";

}  // namespace

std::uint8_t* DisplayQueueAppendMerged(std::uint16_t type, int length) {
    InputStatusBlock* block = InputStatusBlockGet();
    // The caller has already written its record at DisplayQueueRecord; length does not include the
    // length word. When nothing can be queued, the pointer is returned unchanged.
    if (!block || !block->area || (block->flags & kStatusOnlyType2) || !DisplayQueueRecord) return DisplayQueueRecord;
    std::uint8_t* area = block->area;
    // The previous record is the one appended here last, when nothing was appended after it.
    const bool previousIsOurs = g_lastFrame >= 0 && g_lastFrame + 2 <= block->fill &&
                                g_lastFrame + DisplayQueueGet16(area + g_lastFrame) == block->fill &&
                                block->lastType == type && DisplayQueueGet16(area + g_lastFrame + 2) == type;
    bool merged = false;
    if (previousIsOurs && type == kDisplayTypeGrowing && length >= 2) {
        // The frame is the record plus its length word, rounded up to an even size: with a
        // two-byte word, lengths 7 and 8 both give 10.
        const int frame = (length + kDisplayQueueLengthSize + 1) & ~1;
        // Only the previous frame's length word and the fill change; no content is copied. If the
        // longer frame does not fit, the record takes the ordinary append below.
        if (g_lastFrame + frame <= block->capacity) {
            DisplayQueuePut16(area + g_lastFrame, static_cast<std::uint16_t>(frame));
            block->fill = static_cast<std::uint16_t>(g_lastFrame + frame);
            merged = true;
        }
    } else if (previousIsOurs && type == kDisplayTypePointRun && length >= 18) {
        // A point run holds its type at 0, attributes at 2 to 7, the point count at 8 and the
        // points from 10, 8 bytes each; hence the least length of 18 for one point.
        std::uint8_t* previous = area + g_lastFrame + 2;  // its type word
        std::uint8_t* next = DisplayQueueRecord;
        const std::uint16_t count = DisplayQueueGet16(previous + 8);
        const std::uint16_t newCount = DisplayQueueGet16(next + 8);
        const bool sameAttributes = std::memcmp(previous + 2, next + 2, 6) == 0;
        const std::int16_t second = static_cast<std::int16_t>(DisplayQueueGet16(next + 4));
        const std::uint16_t third = DisplayQueueGet16(next + 6);
        // Must equal 10 + 8 * count exactly, because the added point is written directly behind
        // the last one.
        const int previousLength = DisplayQueueGet16(area + g_lastFrame) - kDisplayQueueLengthSize;
        // The runs join only where the new one starts at the previous one's last point. A previous
        // run of 3 points and a new one of 2 become a run of 4, and the fill grows by 8.
        if (sameAttributes && second != -1 && (third & 0x9) == 0 && count > 0 && newCount > 0 &&
            10 + 8 * newCount <= length && previousLength == 10 + 8 * count &&
            PointEqual(previous + 10 + 8 * (count - 1), next + 10) && block->fill + 8 <= block->capacity) {
            std::uint8_t end[8];
            std::memcpy(end, next + 10 + 8 * (newCount - 1), 8);
            std::memcpy(previous + 10 + 8 * count, end, 8);  // over the new record's own place
            DisplayQueuePut16(previous + 8, static_cast<std::uint16_t>(count + 1));
            DisplayQueuePut16(area + g_lastFrame, static_cast<std::uint16_t>(DisplayQueueGet16(area + g_lastFrame) + 8));
            block->fill = static_cast<std::uint16_t>(block->fill + 8);
            merged = true;
        }
    }
    if (merged) {
        // The place for the next record moves with the fill, so callers must go on with the
        // returned pointer and not with one they kept.
        DisplayQueueRecord = area + block->fill + kDisplayQueueLengthSize;
        if (block->capacity - block->fill <= kDisplayQueueFlushFree) {
            MessagePumpNow();
            // Worked out again from the block, because the fill may have changed during the pump.
            DisplayQueueRecord = block->area + block->fill + kDisplayQueueLengthSize;
            g_lastFrame = -1;  // the window side may have emptied the queue
        }
        return DisplayQueueRecord;
    }
    const int before = block->fill;
    std::uint8_t* next = DisplayQueueAppend(DisplayQueueRecord, length, 0);
    // The new frame begins where the fill stood before. If the fill did not grow, the position is
    // forgotten and the next record cannot be merged into it.
    g_lastFrame = next && block->fill > before ? before : -1;
    return next;
}

int MailboxPost(int, int, const char*, const char*, const char*, int, int) {
    return -1;
}

void MailboxWithdraw() {}

int MailboxTake() {
    return -1;
}

char MemorySizeParts(std::uint64_t total, std::uint64_t* whole, std::uint64_t* tenths) {
    // Adding half a tenth of the unit before the division rounds to the nearest tenth: 1572864 +
    // 52428 = 1625292 gives whole 1 and remainder 576716, which over 104857 is 5, so 1.5 M.
    if (total >= 1048576) {
        *whole = (total + 52428) >> 20;
        *tenths = ((total + 52428) & 0xFFFFF) / 104857;
        return 'M';
    }
    if (total >= 1024) {
        *whole = (total + 51) >> 10;
        *tenths = ((total + 51) & 0x3FF) / 102;
        return 'K';
    }
    *whole = total;
    *tenths = 0;
    return 'B';
}

void MemoryMapReport() {
    struct Stats {
        const char* label;
        // The lowest address starts at the largest value, so that the first range counted replaces
        // it.
        std::uint64_t lowest = ~std::uint64_t{0}, highest = 0, total = 0;
        void Count(std::uint64_t start, std::uint64_t end) {
            lowest = std::min(lowest, start);
            highest = std::max(highest, end);
            total += end - start;
        }
    };
    Stats committed{"committed"}, reserved{"reserved"}, freeGaps{"free"}, other{"other"}, all{"all"};
    Stats readWrite{"read-write"}, executable{"executable"}, readOnly{"read-only"}, guard{"guard"},
        otherCommitted{"other committed"};
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    std::uint64_t previousEnd = 0;
    // Mappings from 2^47 upwards are left out; counting one would make the whole distance up to it
    // a free gap.
    const std::uint64_t lowerHalf = std::uint64_t{1} << 47;
    char line[512];
    // If the map cannot be opened the loop is skipped, and the report prints zeros.
    while (maps && std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &start, &end, perms) != 3 || start >= lowerHalf) continue;
        // The kernel lists mappings in ascending order, so the space between one end and the next
        // start is free. The first gap runs from address 0.
        if (start > previousEnd) {
            freeGaps.Count(previousEnd, start);
            all.Count(previousEnd, start);
        }
        previousEnd = end;
        all.Count(start, end);
        const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
        if (!r && !w && !x) {
            // Mapped without access: a reservation, or the guard below a stack.
            reserved.Count(start, end);
            continue;
        }
        committed.Count(start, end);
        // Execute access is tested first, so a mapping that is also writable counts as executable
        // and not as read-write.
        if (x)
            executable.Count(start, end);
        else if (r && w)
            readWrite.Count(start, end);
        else if (r)
            readOnly.Count(start, end);
        else
            otherCommitted.Count(start, end);
    }
    if (maps) std::fclose(maps);
    ConsolePrint("Memory map from 0x%llx\n", static_cast<unsigned long long>(all.total ? all.lowest : 0));
    const Stats* order[] = {&committed, &reserved, &freeGaps, &other, &all,
                            &readWrite, &executable, &readOnly, &guard, &otherCommitted};
    for (const Stats* s : order) {
        // A class without ranges still has its starting lowest address, so no range is printed for
        // it.
        if (s->total == 0) {
            ConsolePrint("%-16s 0\n", s->label);
            continue;
        }
        std::uint64_t whole = 0, tenths = 0;
        const char unit = MemorySizeParts(s->total, &whole, &tenths);
        ConsolePrint("%-16s %llu bytes (%llu.%llu %c) 0x%llx - 0x%llx\n", s->label,
                     static_cast<unsigned long long>(s->total), static_cast<unsigned long long>(whole),
                     static_cast<unsigned long long>(tenths), unit, static_cast<unsigned long long>(s->lowest),
                     static_cast<unsigned long long>(s->highest));
    }
}

void MemoryStatusReport(void* stream) {
    if (!stream || !(AppGet().shared.capabilityFlags & 0x40)) return;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return;
    // sysinfo gives its amounts in units of mem_unit bytes; a unit of 0 is taken as 1.
    const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    auto mb = [](std::uint64_t bytes) {
        std::uint64_t whole = 0, tenths = 0;
        // Raised to at least 1 MB so that the figure comes out in megabytes, as the printed text
        // says: 300 KB, and zero too, print as 1.0.
        MemorySizeParts(bytes < 1048576 ? 1048576 : bytes, &whole, &tenths);
        return std::to_string(whole) + "." + std::to_string(tenths);
    };
    const std::uint64_t totalRam = info.totalram * unit, freeRam = info.freeram * unit;
    const std::uint64_t totalSwap = info.totalswap * unit, freeSwap = info.freeswap * unit;
    std::FILE* out = static_cast<std::FILE*>(stream);
    std::fprintf(out, "Physical memory: %s MB free of %s MB\n", mb(freeRam).c_str(), mb(totalRam).c_str());
    std::fprintf(out, "Swap space: %s MB free of %s MB\n", mb(freeSwap).c_str(), mb(totalSwap).c_str());
    // Virtual memory is reckoned here as RAM and swap together.
    const std::uint64_t totalVirtual = totalRam + totalSwap, freeVirtual = freeRam + freeSwap;
    std::fprintf(out, "Virtual memory in use: %s MB\n", mb(totalVirtual - freeVirtual).c_str());
}

int ProfileIntRead() {
    // Reads the key that ProfileIntWrite writes, with 0 as the default.
    return IniReadInt(AppGet().profilePath, kProfileSection, kProfileKey, 0);
}

void ProfileIntWrite(int value) {
    (void)IniWriteInt(AppGet().profilePath, kProfileSection, kProfileKey, value);
}

int PlotProgramRun(const char* argument, int) {
    const char* program = SettingLookup(kSettingPlotProgram);
    if (!program || !*program) return kPlotProgramUnset;
    // The argument is one word of the program's vector, whatever it holds.
    std::string line = program;
    line += " \"";
    // Double quotes are dropped because one would end the quoted word early: my "a".plt is passed
    // as "my a.plt". A null argument becomes an empty quoted word.
    for (const char* p = argument ? argument : ""; *p; ++p)
        if (*p != '"') line += *p;
    line += '"';
    return ChildProgramRun(line.c_str());
}

void DelayLoop(int rounds) {
    // Each round is one microsecond of sleep; zero or a negative number returns at once.
    if (rounds > 0) usleep(static_cast<useconds_t>(rounds));
}

int StreamSetBinary(int, int* previous) {
    // POSIX streams make no difference between text and binary, so no mode is changed and the
    // previous one is reported as 1.
    if (previous) *previous = 1;
    return 0;
}

int EventPumpAndFour() {
    MessagePumpNow();
    return 4;
}

int AlwaysTrueHook() {
    return 1;
}

void PathResolveHook() {}

}  // namespace drafter
