// The application's side of the command log: the setting that asks for it, and the hooks through which
// start-up opens it and the exit and the fatal path close it.
//
// The log itself (file, header, character writer) lives on the window side (ui/console/command_log.h),
// which installs its entries here with CommandLogHooksSet when its layer is installed. Start-up reads the
// setting from the profile (LogSettingsLoad: [Preferences] CommandLog = 1 turns it on, LogFile names the
// file when the preferences name none) and opens the log with CommandLogStartupOpen; AppExitInstance and
// the fatal exit run CommandLogEndClose.
#pragma once

namespace drafter {

struct CommandLogHooks {
    int (*open)() = nullptr;            // LogFileOpen: 0 or -1
    int (*close)() = nullptr;           // LogFileClose: 0 or -1
    int (*isOpen)() = nullptr;          // LogFileIsOpen: 1 or 0
    int (*charWrite)(int c) = nullptr;  // LogCharWrite: 0 or -1
};
// Installs the record (copied); answers the previous one.
CommandLogHooks CommandLogHooksSet(const CommandLogHooks& hooks);
CommandLogHooks CommandLogHooksGet();

// The profile's section and keys of the log setting (ours).
inline constexpr const char* kLogProfileSection = "Preferences";
inline constexpr const char* kLogProfileEnableKey = "CommandLog";
inline constexpr const char* kLogProfileFileKey = "LogFile";

// The process-wide command-log setting; the setter answers the previous value.
int LogEnabledGet();
int LogEnabledSet(int on);
// Reads the setting, and the file name when the preferences' log-file field is empty, from the profile.
void LogSettingsLoad();
// Start-up step: with the setting on and the hooks installed, opens the log; its result, else 0.
int CommandLogStartupOpen();
// The exit steps: while the log is open, a line end through its writer and the close. The close's
// result, else 0.
int CommandLogEndClose();

}  // namespace drafter
