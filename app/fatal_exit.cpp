// The application's part of the fatal-error exit, the system error texts and the session's texts.
#include "app/fatal_exit.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/application.h"
#include "app/command_log_seam.h"
#include "app/console_output.h"
#include "app/editing_services.h"
#include "app/engine_startup.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/profile.h"
#include "input/request_channel.h"
#include "platform/message_box.h"
#include "programming/channel/link.h"

namespace drafter {

namespace {

// ---- Texts
// -------------------------------------------------------------------------------------------------

struct SessionText {
    // Key that ResStringText searches for; the ids must be unique in the table, because the first
    // entry with a non-null text wins.
    int id;
    // Null for the two report headers, whose texts ResStringText answers from the foundation's
    // constants before it reaches the table.
    const char* text;
};

// The session's texts. 170 and 171 are the foundation's two report headers.
const SessionText kSessionTexts[] = {
    {kTextFatalHeaderInternal, nullptr},  // kFatalHeaderInternal
    {kTextFatalHeaderOrdinary, nullptr},  // kFatalHeaderOrdinary
    {kTextFatalPagerNotice, "\nThe page file could not be written: the drawing in memory may be incomplete."},
    {kTextFatalDrawingLine, "Drawing: %s"},
    {kTextFatalCommandNotice,
     "The last command did not finish its changes: check the drawing before you use it again."},
    {kTextSystemErrorConsole, "\n%s\n"},
    {kTextSystemErrorRetry, "Trying again.\n"},
    {kTextSystemErrorCancel, "Cancelled.\n"},
    {kTextSystemErrorKnown, "System error: %s"},
    {kTextSystemErrorUnknown, "Unknown system error"},
    {kTextPausePrompt, "-- Press Enter to continue, q and Enter to stop --"},
};

// The box caption of kind 1 (questions) and kind 2 (the fatal report).
constexpr const char* kCaptionQuestion = "Drafter";
constexpr const char* kCaptionFatal = "Drafter";

// The fixed one-string format that adds a file or device name to a system error text.
constexpr const char* kSystemErrorNameFormat = ": %s";
// The console format of ErrnoReport and of the run-time error handler.
constexpr const char* kErrnoReportFormat = "%s: %s\n";
// Takes the kind first and the reason text second, in the order RuntimeErrorHandle passes them.
constexpr const char* kRuntimeErrorFormat = "Error %d: %s\n";

// A flag and not a count: one FatalNoticeClear undoes any number of raises. FatalExitReport reads
// it to decide on the command notice.
int g_noticeFlag = 0;

// The window side's and the device side's clean-ups; the slot argument that releases all 32 slots.
FatalSideCleanups g_sideCleanups;
constexpr int kAllSlots = -1;

// Appends text to out (at most max characters in all, length the current one); the new length.
int AppendBounded(char* out, int length, int max, const char* text, int textMax = -1) {
    if (!text) return length;
    int n = static_cast<int>(std::strlen(text));
    if (textMax >= 0 && n > textMax) n = textMax;
    if (n > max - length) n = max - length;
    if (n > 0) {
        std::memcpy(out + length, text, static_cast<std::size_t>(n));
        length += n;
    }
    out[length] = '\0';
    return length;
}

// Appends one formatted line (with its line feed) to out (size bytes), cut to fit; the new length.
int AppendLine(char* out, std::size_t size, int length, const char* format, ...) {
    if (length < 0 || static_cast<std::size_t>(length) + 1 >= size) return length;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out + length, size - static_cast<std::size_t>(length), format, args);
    va_end(args);
    // vsnprintf answers the length it wanted, not what it stored, hence the cap. With size 10,
    // length 4 and a 20-character line, 5 characters are stored and length becomes 9, which leaves
    // no room for the line feed, so the cut line ends without one.
    if (n > 0) length = std::min(static_cast<int>(size) - 1, length + n);
    if (static_cast<std::size_t>(length) + 1 < size) {
        out[length++] = '\n';
        out[length] = '\0';
    }
    return length;
}

// Writes the whole text with one write to the end of the report file; a file that cannot be opened is
// skipped.
void ReportFileAppend(const char* text, int length) {
    char path[kPathMax];
    if (!FatalReportPath(path, sizeof path)) return;
    // O_APPEND keeps the earlier reports and puts this one after them; a newly created file gets
    // read and write permission for its owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = write(fd, text, static_cast<std::size_t>(length));
    (void)written;
    close(fd);
}

}  // namespace

// An unknown id gives an empty text rather than null, so callers pass the result straight on as a
// string or a format. Texts used as formats must keep exactly the conversions their callers
// supply, such as the single %s of the drawing line.
const char* ResStringText(int id) {
    if (id == kTextFatalHeaderInternal) return kFatalHeaderInternal;
    if (id == kTextFatalHeaderOrdinary) return kFatalHeaderOrdinary;
    for (const SessionText& t : kSessionTexts)
        if (t.id == id && t.text) return t.text;
    return "";
}

// ---- The fatal exit
// ----------------------------------------------------------------------------------------

int FatalReportTextBuild(char* out, bool internal, const char* message, bool pagerFailed) {
    // Appended last against the full kFatalReportMax, while everything before it is held to room.
    // A message long enough to fill the report is therefore cut, but the report still ends in a
    // line feed. out needs kFatalReportMax + 1 bytes.
    constexpr const char* kClosing = "\n";
    const int closing = static_cast<int>(std::strlen(kClosing));
    const int room = kFatalReportMax - closing;  // the closing always fits
    int length = AppendBounded(out, 0, room, "\n\n");
    length = AppendBounded(out, length, room,
                           ResStringText(internal ? kTextFatalHeaderInternal : kTextFatalHeaderOrdinary),
                           kFatalHeaderMax);
    length = AppendBounded(out, length, room, "\n");
    length = AppendBounded(out, length, room, message ? message : "");
    if (pagerFailed) length = AppendBounded(out, length, room, ResStringText(kTextFatalPagerNotice));
    return AppendBounded(out, length, kFatalReportMax, kClosing);
}

int DateTimeNow(DateTime* out) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // tm counts months from 0 and years from 1900, so December 2026 arrives as 11 and 126 and is
    // stored as 12 and 2026.
    out->month = static_cast<short>(local.tm_mon + 1);
    out->day = static_cast<short>(local.tm_mday);
    out->year = static_cast<short>(local.tm_year + 1900);
    out->hour = static_cast<short>(local.tm_hour);
    out->minute = static_cast<short>(local.tm_min);
    out->second = static_cast<short>(local.tm_sec);
    // Microseconds run from 0 to 999999, so the division gives 0 to 999.
    out->millisecond = static_cast<short>(now.tv_usec / 1000);
    return 0;
}

// Builds one entry of the report file: the report text, the local time, the drawing or the
// no-drawing line, the separator, the notice when there is one, and an empty line that sets it
// apart from the next entry. Text that does not fit in size is cut, and the length without the
// null is returned.
int FatalReportFileText(char* out, std::size_t size, const char* reportText, const DateTime& time,
                        const char* drawingName, const char* notice) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    int length = AppendBounded(out, 0, static_cast<int>(size) - 1, reportText);
    length = AppendLine(out, size, length, kFatalTimeFormat, time.month, time.day, time.year, time.hour,
                        time.minute, time.second, time.millisecond);
    if (drawingName && drawingName[0]) {
        length = AppendLine(out, size, length, ResStringText(kTextFatalDrawingLine), drawingName);
    } else {
        // Fixed texts go through "%s" so that a percent sign in them is never read as a
        // conversion.
        length = AppendLine(out, size, length, "%s", kFatalNoDrawingLine);
    }
    length = AppendLine(out, size, length, "%s", kFatalSeparator);
    if (notice) length = AppendLine(out, size, length, "%s", notice);
    return AppendLine(out, size, length, "%s", "");
}

bool FatalReportPath(char* out, std::size_t size) {
    char dir[kPathMax];
    if (!ProfileDirectory(true, dir)) return false;
    const int n = std::snprintf(out, size, "%s/%s", dir, kFatalReportFileName);
    // snprintf answers the full length even when it cuts the path. A length equal to size already
    // means the last character was lost to the null, so only a smaller one passes and a cut path
    // is never opened.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

void FatalNoticeRaise() {
    g_noticeFlag = 1;
}
void FatalNoticeClear() {
    g_noticeFlag = 0;
}
int FatalNoticeIsRaised() {
    return g_noticeFlag;
}

// Runs as the foundation's fatal reporter once FatalExitInstall has set it, and must not return.
// The user sees the report before any clean-up starts, and the file entry is written near the end,
// when it is known whether the command notice belongs in it.
[[noreturn]] void FatalExitReport(const char* header, const char* message) {
    // The interpreter side is told that the editor goes.
    RequestChannel& channel = RequestChannelMain();
    if (channel.connected != 0) ChannelSendOp(channel, 0);

    char report[kFatalReportMax + 1];
    // The header is compared by address, not by content: only the kFatalHeaderInternal pointer
    // itself selects the internal header, and any other pointer gives the ordinary one.
    FatalReportTextBuild(report, header == kFatalHeaderInternal, message, FatalPagerFailed() != 0);
    std::fflush(stdout);
    PlatformBoxShow(report, kCaptionFatal, kBoxOk | kBoxIconStop | kBoxBeep);

    DateTime time{};
    DateTimeNow(&time);

    // The clean-ups that must happen even now: the exit callbacks and the 32 slots, the settings file, then
    // every stream lock.
    const FatalSideCleanups sides = g_sideCleanups;
    // sides was copied beforehand, so an exit callback that calls FatalSideCleanupsSet does not
    // change which clean-ups run below.
    FatalCleanupsRun();
    if (sides.slotsRelease) sides.slotsRelease(kAllSlots);
    SettingsFileClose();
    (void)StreamReleaseLocks(1);

    char notice[kFatalNoticeSize];
    const bool noticed = FatalNoticeIsRaised() != 0;
    if (noticed) {
        // Loaded into a local buffer because the same text is used twice, in the box here and in
        // the report file further down.
        ResStringLoad(kTextFatalCommandNotice, ResStringText(kTextFatalCommandNotice), notice, sizeof notice);
        PlatformBoxShow(notice, kCaptionFatal, kBoxOk | kBoxIconStop | kBoxBeep);
    }

    // The command log keeps what was shown up to here (its close commits it to disk).
    (void)CommandLogEndClose();
    ConsoleOutputPlain();
    if (sides.outputDevicesReleaseAll) sides.outputDevicesReleaseAll();
    if (sides.deviceFinalRelease) sides.deviceFinalRelease(0);

    char file[kFatalReportMax + 3 * kPathMax];
    const int length = FatalReportFileText(file, sizeof file, report, time, AppDrawingBaseName(),
                                           noticed ? notice : nullptr);
    ReportFileAppend(file, length);

    (void)MsgTableClose(0);
    // _exit does not flush the C streams or run atexit handlers and static destructors, so
    // buffered output would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

// Replaces all three callbacks together. To change one, start from FatalSideCleanupsGet, alter
// that member and set the whole; the returned value lets the caller put the former set back.
FatalSideCleanups FatalSideCleanupsSet(const FatalSideCleanups& cleanups) {
    const FatalSideCleanups previous = g_sideCleanups;
    g_sideCleanups = cleanups;
    return previous;
}

FatalSideCleanups FatalSideCleanupsGet() {
    return g_sideCleanups;
}

int FatalSideCleanupsHeld() {
    return g_sideCleanups.slotsRelease || g_sideCleanups.outputDevicesReleaseAll ||
                   g_sideCleanups.deviceFinalRelease
               ? 1
               : 0;
}

void FatalExitInstall() {
    FatalReporterSet(&FatalExitReport);
}

void FatalExitRemove() {
    FatalReporterSet(nullptr);
}

// ---- System error texts
// ------------------------------------------------------------------------------------

const char* ErrorCodeText(int code) {
    // The run-time library's numbers; a number it does not know has no text.
    if (code <= 0 || code > 4095) return nullptr;
    // One buffer per thread: the returned text may be overwritten by the next call on the same
    // thread, so copy it if it must last.
    static thread_local char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0) return nullptr;
    return text;
}

int SystemErrorText(char* buffer, int code) {
    // Read first, because the library calls below may change errno.
    const int savedErrno = errno;
    const char* extra = nullptr;
    char extraBuffer[128];
    // For these two codes the text of errno is added after the code's own text, provided the code
    // has one; an unknown code returns 0 before the addition.
    if (code == 106 || code == 107) {
        extra = savedErrno != 0 ? strerror_r(savedErrno, extraBuffer, sizeof extraBuffer) : nullptr;
    }
    const char* text = ErrorCodeText(code);
    if (!text) {
        FormatToBufferN(buffer, 256, "%s", ResStringText(kTextSystemErrorUnknown));
        return 0;
    }
    int n = std::snprintf(buffer, 256, ResStringText(kTextSystemErrorKnown), text);
    if (n < 0) n = 0;
    // n can exceed the buffer when the first text was cut; the test keeps the offset inside the
    // 256 bytes and the remaining size from wrapping round.
    if (extra && n < 254) std::snprintf(buffer + n, 256 - static_cast<std::size_t>(n), " %s", extra);
    return 1;
}

// Answers 1 only when the user chooses to retry; the caller then repeats the operation. An unknown
// code answers 0 without printing or asking.
int SystemErrorRetryAsk(int code, const char* name) {
    char text[256];
    const int known = SystemErrorText(text, code);
    if (name) {
        const std::size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, kSystemErrorNameFormat, name);
    }
    if (!known) return 0;
    ConsolePrint(ResStringText(kTextSystemErrorConsole), text);
    if (PlatformBoxShow(text, kCaptionQuestion, kBoxRetryCancel) == kBoxAnswerRetry) {
        ConsolePrint("%s", ResStringText(kTextSystemErrorRetry));
        return 1;
    }
    ConsolePrint("%s", ResStringText(kTextSystemErrorCancel));
    return 0;
}

int RuntimeErrorHandle(int kind, int errorNumber) {
    char buffer[128];
    ConsolePrint(kRuntimeErrorFormat, kind, strerror_r(errorNumber, buffer, sizeof buffer));
    // The constant -1 lets a failing function report and return its error in one statement.
    return -1;
}

// Call it directly after the failing call, since any library call in between may replace errno.
int ErrorWithLastCode(int kind) {
    return RuntimeErrorHandle(kind, errno);
}

void ErrnoReport(const char* text) {
    char buffer[128];
    const char* reason = strerror_r(errno, buffer, sizeof buffer);
    // A null text counts as empty, so the line then starts with the colon.
    ConsolePrint(kErrnoReportFormat, text ? text : "", reason);
}

}  // namespace drafter
