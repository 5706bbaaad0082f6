// Fatal report, error log and the fatal-error exit.
//
// FatalErrorExit is the one place where the program ends on an error it cannot recover from: it writes
// the report, runs the emergency clean-ups other modules registered and ends the process with code 1.
// FatalReport is the usual front for internal checks; ErrorLogf prints a diagnostic line on the console.
#pragma once

namespace drafter {

// The value ErrorLogf returns: the programming interface's success code.
constexpr int kErrorLogResult = 5100;

// Formats the message with the platform's formatter and ends the process with exit code 1. A leading
// '!' selects the internal-error header (the '!' itself is not shown). On entry it sets the fatal-exit
// flag and counts the entry; a second entry (a fatal error inside the exit: a clean-up or the reporter
// failing) ends the process at once with _exit(1), which is async-signal-safe. With a reporter installed
// the reporter owns the rest of the exit (report, clean-ups, exit); without one the report goes to
// standard error, the clean-ups run and the process ends.
[[noreturn]] void FatalErrorExit(const char* format, ...);

// 1 once FatalErrorExit has been entered, else 0.
int FatalExitUnderWay();

// The memory pager's failure flag: set just before the pager ends the program after a failed write of
// its page file, so that the report can say the drawing in memory may be incomplete.
void FatalPagerFailureMark();
int FatalPagerFailed();

// Formats with FormatCore into a 160-byte report buffer after the internal-error marker and ends the
// program through FatalErrorExit. Texts longer than 158 characters are cut. Usual call:
// FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(code)).
[[noreturn]] void FatalReport(const char* format, ...);

// Prints the formatted text on the console stream; returns kErrorLogResult whatever it printed.
int ErrorLogf(const char* format, ...);

// Emergency clean-ups run by FatalErrorExit, in the reverse order of their registration (closing streams,
// releasing locks, closing the message file). Returns 0, or -1 when the registry is full.
using FatalCleanup = void (*)(void* user_data);
int FatalCleanupAdd(FatalCleanup cleanup, void* user_data);
// Removes the first registration of this callback and user data; 0, or -1 when it is not registered.
int FatalCleanupRemove(FatalCleanup cleanup, void* user_data);

// Runs the registered emergency clean-ups once, the last registered first; a second call does nothing.
void FatalCleanupsRun();

// The application's own exit (message box, clean-ups, report file, exit). Receives the header (one of
// the two below) and the message without the '!' marker. It runs FatalCleanupsRun at its place in the
// order and ends the process; should it return, FatalErrorExit runs the clean-ups and exits.
using FatalReporter = void (*)(const char* header, const char* message);
// Installs the reporter (null removes it); returns the previous one.
FatalReporter FatalReporterSet(FatalReporter reporter);

// The two report headers.
extern const char* const kFatalHeaderInternal;
extern const char* const kFatalHeaderOrdinary;

}  // namespace drafter
