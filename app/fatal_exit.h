// The application's part of the fatal-error exit, the system error texts and the session's own texts.
//
// FatalErrorExit (foundation/fatal.h) sets the fatal-exit flag, counts the entry (a second entry ends the
// process at once), formats the message and hands it to the reporter the program installs here
// (FatalExitInstall, through FatalReporterSet). The reporter, in this order:
//   closes the request channel when an interpreter is connected; builds the report text (two line feeds,
//   header 170 for an internal error or 171, a line feed, the message, the pager notice 172 when the page
//   file failed, the closing; at most kFatalReportMax characters); shows it in a box; takes the time; runs
//   the emergency clean-ups (FatalCleanupsRun: the exit callbacks, then the window side's 32 slots) and
//   releases every stream lock; shows notice 174 in a second box when the per-command notice flag is set;
//   puts console output back to the plain writer; releases the output devices (the device side's clean-ups,
//   FatalSideCleanupsSet); appends the report to the report file in the profile directory with one O_APPEND
//   write (text, time line, drawing line 173, separator, notice line, closing), so that concurrent batch
//   instances never interleave inside one report; closes the message file; ends the process with code 1.
//
// SystemErrorText, SystemErrorRetryAsk, ErrorWithLastCode and ErrnoReport turn run-time error numbers into
// texts and ask whether to retry.
#pragma once

#include <cstddef>

namespace drafter {

// ---- Session texts
// -----------------------------------------------------------------------------------------

// The numbers of the session's own texts.
constexpr int kTextFatalHeaderInternal = 170;  // header when the message began with '!'
constexpr int kTextFatalHeaderOrdinary = 171;
constexpr int kTextFatalPagerNotice = 172;
constexpr int kTextFatalDrawingLine = 173;  // one string argument: the drawing name
constexpr int kTextFatalCommandNotice = 174;
constexpr int kTextSystemErrorConsole = 190;  // one string argument
constexpr int kTextSystemErrorRetry = 191;
constexpr int kTextSystemErrorCancel = 192;
constexpr int kTextSystemErrorKnown = 193;  // one string argument: the code's text
constexpr int kTextSystemErrorUnknown = 194;
constexpr int kTextPausePrompt = 196;

// The built-in text of session text id (static storage); "" for an unknown id. ResStringLoad
// (application.h) takes it as the default of the message file's text.
const char* ResStringText(int id);

// ---- The fatal exit
// ----------------------------------------------------------------------------------------

// The report text's size in characters, the header's limit, and the notice's buffer.
constexpr int kFatalReportMax = 400;
constexpr int kFatalHeaderMax = 398;
constexpr int kFatalNoticeSize = 128;

// The report file's name, in the profile directory (ProfileDirectory, foundation/profile.h).
constexpr const char* kFatalReportFileName = "drafter-fatal.txt";
// The drawing line's text when no drawing name is set.
constexpr const char* kFatalNoDrawingLine = "Drawing: (none)";
// The fixed lines of the report file.
constexpr const char* kFatalTimeFormat =
    "Time: %02d/%02d/%04d %02d:%02d:%02d.%03d";  // month day year h m s ms
constexpr const char* kFatalSeparator = "----------------------------------------";

// The reporter FatalErrorExit runs (see above). Does not return.
[[noreturn]] void FatalExitReport(const char* header, const char* message);
// Installs FatalExitReport with FatalReporterSet; FatalExitRemove takes it away.
void FatalExitInstall();
void FatalExitRemove();

// The fatal exit's clean-ups that belong to the window side and the device side, each installed by its
// side at start-up; an empty member is skipped. The exit calls slotsRelease(-1) (every one of the 32 slots)
// right after the exit callbacks, and, once console output is back to the plain writer,
// outputDevicesReleaseAll() and then deviceFinalRelease(0). They run in a dying process: each must only
// release, never report.
struct FatalSideCleanups {
    void (*slotsRelease)(int slot) = nullptr;
    void (*outputDevicesReleaseAll)() = nullptr;
    void (*deviceFinalRelease)(int argument) = nullptr;
};
// Installs the record (copied) and answers the previous one.
FatalSideCleanups FatalSideCleanupsSet(const FatalSideCleanups& cleanups);
// 1 when any member is installed.
int FatalSideCleanupsHeld();
// The installed record (the session's exit callbacks release the slots through it too).
FatalSideCleanups FatalSideCleanupsGet();

// The report file's full path into out (size bytes): the profile directory (made when missing) and the
// file name. False when there is no profile directory.
bool FatalReportPath(char* out, std::size_t size);

// Builds the report text of a message into out (kFatalReportMax + 1 bytes): two line feeds, the header
// (text 170 when internal, else 171, at most kFatalHeaderMax characters), a line feed, the message, the
// pager notice in the room left when pagerFailed, the closing line feed. The closing always fits: the
// message is cut first. Returns the length.
int FatalReportTextBuild(char* out, bool internal, const char* message, bool pagerFailed);

// The current local date and time: month (1..12), day, four-digit year, hour, minute, second, and the
// seventh field, milliseconds (every caller of the record expects them). DateTimeRecord is its
// window-side name. Returns 0.
struct DateTime {
    short month, day, year, hour, minute, second, millisecond;
};
using DateTimeRecord = DateTime;
int DateTimeNow(DateTime* out);

// Builds what the report file receives for one report (report text, time line, drawing line, separator,
// notice line when notice is not null, closing) into out (size bytes, cut to fit). Returns the length.
int FatalReportFileText(char* out, std::size_t size, const char* reportText, const DateTime& time,
                        const char* drawingName, const char* notice);

// The per-command notice flag: the session loop clears it at the start of every command; a part that must
// leave a notice in the report raises it during a command; the fatal exit reads it.
void FatalNoticeRaise();
void FatalNoticeClear();
int FatalNoticeIsRaised();

// ---- System error texts
// ------------------------------------------------------------------------------------

// The text of a run-time error number from the program's table; null when the table lacks it.
const char* ErrorCodeText(int code);
// Writes the text of code into buffer (at least 256 bytes): text 193 with the code's text (for 106 and 107
// one blank and the system's explanation of the current errno after it); 1. An unknown code: text 194; 0.
int SystemErrorText(char* buffer, int code);
// Reports code (with the optional file or device name) and asks Retry or Cancel: 1 Retry, 0 Cancel or a
// code the table lacks (asked nothing).
int SystemErrorRetryAsk(int code, const char* name);
// The error handler of the run-time layer: prints the kind and the text of the error number on the
// console and answers -1.
int RuntimeErrorHandle(int kind, int errorNumber);
// Passes kind with the current errno to RuntimeErrorHandle; its result.
int ErrorWithLastCode(int kind);
// Prints text and the run-time library's text for the current errno on the console.
void ErrnoReport(const char* text);

}  // namespace drafter
