// The fatal-error exit, the fatal report and the error log.
#include "foundation/fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/format.h"

namespace drafter {

const char* const kFatalHeaderInternal = "Internal error";
const char* const kFatalHeaderOrdinary = "Fatal error";

namespace {

// Marks an internal error at the front of a fatal message.
constexpr char kInternalMarker = '!';

// The fatal report buffer: the marker, up to 158 characters of text, the NUL.
constexpr int kFatalReportSize = 160;

// Room for the message of FatalErrorExit; longer messages are cut.
constexpr std::size_t kFatalMessageSize = 2048;

constexpr int kCleanupSlots = 32;

struct CleanupEntry {
    FatalCleanup cleanup;
    void* user_data;
};

CleanupEntry g_cleanups[kCleanupSlots];
std::atomic<int> g_cleanup_count{0};
std::mutex g_cleanup_lock;

std::atomic<FatalReporter> g_reporter{nullptr};
// The fatal-exit flag and the nesting counter (lock-free atomics: safe to touch from a signal handler).
std::atomic<int> g_exitFlag{0};
std::atomic<int> g_nesting{0};
std::atomic<bool> g_cleanupsRun{false};
std::atomic<int> g_pagerFailed{0};

struct ReportCursor {
    char* next;
    char* end;  // the last character that may hold text
};

// Copies pieces into the report buffer and stops the formatting once it is full.
int ReportWriter(void* user_data, const char* text, int length) {
    auto* cursor = static_cast<ReportCursor*>(user_data);
    const std::ptrdiff_t room = cursor->end - cursor->next;
    const int n = length < room ? length : static_cast<int>(room);
    std::memcpy(cursor->next, text, static_cast<std::size_t>(n));
    cursor->next += n;
    *cursor->next = '\0';
    return n < length || cursor->next == cursor->end ? -1 : 0;
}

int ConsoleWriter(void*, const char* text, int length) {
    return StreamWriteText(ConsoleStream(), text, length) < 0 ? -1 : 0;
}

}  // namespace

[[noreturn]] void FatalErrorExit(const char* format, ...) {
    g_exitFlag.store(1);
    // A fatal error inside the exit itself (a clean-up or the reporter failing) ends at once.
    if (g_nesting.fetch_add(1) + 1 > 1) _exit(1);

    char message[kFatalMessageSize];
    message[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    const char* text = message;
    const char* header = kFatalHeaderOrdinary;
    if (text[0] == kInternalMarker) {
        header = kFatalHeaderInternal;
        ++text;
    }

    std::fflush(stdout);
    if (FatalReporter reporter = g_reporter.load()) {
        reporter(header, text);
    } else {
        std::fprintf(stderr, "%s: %s\n", header, text);
        std::fflush(stderr);
    }
    FatalCleanupsRun();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

int FatalExitUnderWay() {
    return g_exitFlag.load();
}

void FatalPagerFailureMark() {
    g_pagerFailed.store(1);
}

int FatalPagerFailed() {
    return g_pagerFailed.load();
}

void FatalCleanupsRun() {
    if (g_cleanupsRun.exchange(true)) return;
    for (int i = g_cleanup_count.load(); i-- > 0;) {
        const CleanupEntry entry = g_cleanups[i];
        if (entry.cleanup) entry.cleanup(entry.user_data);
    }
}

[[noreturn]] void FatalReport(const char* format, ...) {
    char report[kFatalReportSize];
    report[0] = kInternalMarker;
    report[1] = '\0';
    ReportCursor cursor{report + 1, report + kFatalReportSize - 1};
    if (format) {
        va_list args;
        va_start(args, format);
        FormatCore(ReportWriter, &cursor, format, args);
        va_end(args);
    }
    FatalErrorExit("%s", report);
}

int ErrorLogf(const char* format, ...) {
    if (format) {
        va_list args;
        va_start(args, format);
        FormatCore(ConsoleWriter, nullptr, format, args);
        va_end(args);
    }
    return kErrorLogResult;
}

int FatalCleanupAdd(FatalCleanup cleanup, void* user_data) {
    if (!cleanup) return -1;
    std::lock_guard<std::mutex> lock(g_cleanup_lock);
    const int n = g_cleanup_count.load();
    if (n >= kCleanupSlots) return -1;
    g_cleanups[n] = {cleanup, user_data};
    g_cleanup_count.store(n + 1);
    return 0;
}

int FatalCleanupRemove(FatalCleanup cleanup, void* user_data) {
    std::lock_guard<std::mutex> lock(g_cleanup_lock);
    const int n = g_cleanup_count.load();
    for (int i = 0; i < n; ++i) {
        if (g_cleanups[i].cleanup == cleanup && g_cleanups[i].user_data == user_data) {
            for (int j = i; j + 1 < n; ++j) g_cleanups[j] = g_cleanups[j + 1];
            g_cleanups[n - 1] = {nullptr, nullptr};
            g_cleanup_count.store(n - 1);
            return 0;
        }
    }
    return -1;
}

FatalReporter FatalReporterSet(FatalReporter reporter) {
    return g_reporter.exchange(reporter);
}

}  // namespace drafter
