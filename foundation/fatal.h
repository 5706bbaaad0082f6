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
// '!' selects the internal-error header (the '!' itself is not shown). Writes the report, runs the
// emergency clean-ups, and exits; a second call while the first runs ends the process at once.
[[noreturn]] void FatalErrorExit(const char* format, ...);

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

// The application's own report (message box, report file). Receives the header and the message without
// the '!' marker; the standard-error report is written whether or not a reporter is installed.
using FatalReporter = void (*)(const char* header, const char* message);
// Installs the reporter (null removes it); returns the previous one.
FatalReporter FatalReporterSet(FatalReporter reporter);

// The two report headers.
extern const char* const kFatalHeaderInternal;
extern const char* const kFatalHeaderOrdinary;

}  // namespace drafter
