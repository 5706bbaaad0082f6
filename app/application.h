// The application object: the program's entry, the order in which the platform, the engine and the session
// are brought up, the main loop that hands control to the command loop when a session is asked for, and the
// order of shut-down.
//
// The program runs on a host: the console host (standard input and output) now, the window host later. The
// host answers the platform, pumps its messages and shows message boxes; everything else is the same on
// both. main is
//
//     ConsoleHost host;
//     return AppMain(argc, argv, host);   // the highest exit status raised, see AppExitStatusRaise
//
// The command loop is reached through a hook (AppCommandLoopSet): until the session loop is installed a
// session request does nothing and the program ends after its start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "app/settings.h"
#include "foundation/path.h"

namespace drafter {

struct SessionDocument;

// ---- Hosts -----------------------------------------------------------------------------------------------

// Flags of message boxes: system-modal with the exclamation icon.
constexpr unsigned kMessageBoxStartup = 0x1030;

class Host {
public:
    virtual ~Host();
    // 1 for the platform with threads and real named semaphores (the only one here).
    virtual int Platform() const = 0;
    // Whether a main window exists.
    virtual int HasMainWindow() const = 0;
    // One message with idle processing: 0 when the quit message arrived.
    virtual int IdlePumpStep() = 0;
    // The close request to the main window (the message loop then ends).
    virtual void MainWindowClose() = 0;
    // A message box (the console prints the text and takes the default button).
    virtual void MessageBoxShow(const char* text, unsigned flags, int kind) = 0;

    // The pump the editor runs while it computes or waits (ui/input/input_events.h):
    // dispatches every message pending now without waiting;
    virtual void PumpPending() = 0;
    // waits up to timeoutMs (-1: no limit) for the next message, dispatching it: 1 when input the editor
    // reads itself arrived (the console's standard input), else 0;
    virtual int WaitEvent(int timeoutMs) = 0;
    // monotonic milliseconds.
    virtual std::int64_t Ticks() const = 0;
};

// The console host: the console is the main window; closing it ends the message loop.
class ConsoleHost : public Host {
public:
    int Platform() const override;
    int HasMainWindow() const override;
    int IdlePumpStep() override;
    void MainWindowClose() override;
    void MessageBoxShow(const char* text, unsigned flags, int kind) override;
    // Empties the display queue and turns a SIGINT taken since into the block's break bit.
    void PumpPending() override;
    // Polls standard input and the signal pipe (serving the watched descriptors).
    int WaitEvent(int timeoutMs) override;
    std::int64_t Ticks() const override;

private:
    bool closed_ = false;
};

// ---- The application object ------------------------------------------------------------------------------

// Capability flags by platform; bit 4: threads and named semaphores.
constexpr std::uint32_t kCapabilityThreads = 0x10;
std::uint32_t AppCapabilityFlags(int platform);

// The record that the device link, the mailbox and the profile reader read: the capability word, then the
// platform number (1 the family with threads, the only one here).
struct AppSharedSettingsRecord {
    std::uint32_t capabilityFlags = 0;
    std::int32_t platform = 0;
};

// The object the application holds beside a loaded extension module; detaching the module (storing the
// handle 0) closes it through Close, which destroys it.
class AppAuxiliaryObject {
public:
    virtual ~AppAuxiliaryObject();
    virtual void Close() = 0;
};

// The console history keeps at most this many lines (the oldest goes first).
constexpr int kHistoryLimit = 80;

struct Application {
    char instanceNumberText[8] = {};
    int instanceNumber = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int sessionRequest = 0;  // 1 while a session is asked for
    SessionDocument* sessionDocument = nullptr;
    AppSharedSettingsRecord shared;
    int systemMajor = 0;
    int systemMinor = 0;
    int startupFlags = 0;
    int logOffRequest = 0;
    int firstInstance = 0;
    int noSplash = 0;
    char programDirectory[kPathMax] = {};
    char profileDirectory[kPathMax] = {};
    char profilePath[kPathMax] = {};
    char versionText[64] = {};  // the program's version text, its marker dropped at start-up
    // The profile settings, as named texts (settings.h); never stored as a byte image.
    PreferencesRecord preferences;
    // The console's command history: whole lines, the last one still being typed; at most historyLimit.
    std::deque<std::string> consoleHistory;
    int historyLimit = kHistoryLimit;
    // The handle the start entry of the loaded extension module returned (0: none) and the auxiliary
    // object that goes when the module is detached (null: none).
    std::int32_t extensionHandle = 0;
    AppAuxiliaryObject* auxiliary = nullptr;
    Host* host = nullptr;
    int serve = 0;  // --serve: the command server listens and the session outlives its input
    int embedded = 0;  // started with the embedding switch (the object server's clients reach it)
};
// The application (one per process); AppReset puts it back to what its constructor makes.
Application& AppGet();
void AppReset();

// ---- Accessors ---------------------------------------------------------------------------------------------

// The preferences record of an application.
PreferencesRecord& AppPrefsRecord(Application& app);
// The application's capability word and platform.
AppSharedSettingsRecord* AppSharedSettings();
// Appends a character to the console history: a line feed (or carriage return) ends the line being
// typed, a backspace takes its last character back, others (NUL excepted) go onto it.
void ConsoleHistoryAddChar(int c);
// Stores the extension module's handle; storing 0 (the module detached) first closes the auxiliary object
// when there is one and clears it.
void AppExtensionHandleSet(std::int32_t handle);

// ---- Entry and steps --------------------------------------------------------------------------------------

// The program's entry: platform set-up, instance start-up, the run loop, shut-down. Answers the exit code:
// the highest status raised (AppExitStatusRaise), or 1 when the start-up failed.
int AppMain(int count, char** vector, Host& host);
// 1 on success, 0 on failure.
int AppPlatformSetup(int count, char** vector);
int AppInitApplication();
int AppInitInstance(int count, char** vector);
// The run loop: runs the command loop while a session is asked for. The exit code of AppExitInstance.
int AppRun();
int AppExitInstance();

// The command loop the run loop calls with the session document and the start-up flags (always 0).
using AppCommandLoopFn = int (*)(SessionDocument* document, int flags);
// Installs it (null: none) and answers the previous one.
AppCommandLoopFn AppCommandLoopSet(AppCommandLoopFn loop);

// ---- Exit status ------------------------------------------------------------------------------------------

constexpr int kExitOk = 0;
constexpr int kExitFatal = 1;
constexpr int kExitScriptFailed = 2;
constexpr int kExitDrawingFailed = 3;
// Raises the exit status to status when it is higher; answers the status now held.
int AppExitStatusRaise(int status);
int AppExitStatus();

// ---- Instance number --------------------------------------------------------------------------------------

constexpr int kInstanceMax = 32;
// The instance files: $XDG_RUNTIME_DIR/drafter/instance-N, N = 1 .. 32, each locked (flock) by the
// instance that holds N for as long as it runs (the lock goes when the process ends, even when killed).
inline constexpr const char* kInstanceDirectory = "drafter";
inline constexpr const char* kInstanceFileFormat = "instance-%d";
// The first free number of 1 .. 32, else 1 (also when no lock can be made). Numbers are not unique: batch
// jobs start many instances at once, and nothing relies on it.
int InstanceNumberClaim();
// InstanceNumberClaim, kept in the application.
int InstanceNumberInit();
// Gives up every number this process claimed.
void InstanceNumbersRelease();

// ---- Profile ----------------------------------------------------------------------------------------------

// The option that names the profile directory, removed from the arguments by the argument reader; the
// environment variable that names it otherwise.
inline constexpr const char* kProfileOption = "--profile=";
inline constexpr const char* kProfileVariable = "DRAFTER_PROFILE";
inline constexpr const char* kProfileFileName = "drafter.ini";
// The argument reader: removes "--profile=DIR" arguments, keeping the last directory in directory
// (kPathMax bytes, left empty when none). The new count.
int EngineArgumentsRead(int count, char** vector, char* directory);
// The profile directory (the option, else the variable, else $XDG_CONFIG_HOME/drafter, made when missing)
// and the profile path. 1, or 0 when no profile directory can be had.
int ProfilePathInit(int* count, char** vector);
// The option that starts the command server (app/services/dde_server.h); removed from the arguments by
// ServeOptionTake, which sets *serve to 1 when it was given. The new count.
inline constexpr const char* kServeOption = "--serve";
int ServeOptionTake(int count, char** vector, int* serve);
// The object server's embedding switch (ui/server/object_server.h, OleEmbeddingSwitchParse and
// OleEmbeddingSwitchIndex), installed by main before AppMain; without it no switch is known. The platform
// set-up asks whether the switch is present: a later instance (instance number above 1) refuses it with
// string 156 and the start-up fails; the first records it (a missing file after it: its message, and the
// start-up fails), takes the switch word out of the arguments, and the command server then listens.
struct AppEmbeddingSwitch {
    int (*parse)(int count, char** vector, int apply) = nullptr;
    int (*index)(int count, char** vector) = nullptr;
};
AppEmbeddingSwitch AppEmbeddingSwitchSet(const AppEmbeddingSwitch& embedding);
constexpr int kTextEmbeddingRefused = 156;
// The switch's part of the platform set-up: 1 to go on, 0 when the start-up must fail; *embedded is 1 when
// the switch was recorded. The new count in *count.
int AppEmbeddingSwitchTake(int* count, char** vector, int* embedded);
// Takes --screen=WIDTHxHEIGHT (devices/console_screen.h) out of the vector and sizes the console screen
// with it. The new count, or -1 (the fault printed on standard error) when the value is not a size.
int ScreenOptionTake(int count, char** vector);

// ---- Shut-down --------------------------------------------------------------------------------------------

// The engine's last clean-up steps (the message file, the settings file, the devices, the services). 0.
int EngineShutdown(int code);
// The exit clean-up in its least form: the script stopped, then EngineShutdown (0).
int ExitCleanup();

// ---- Helpers ----------------------------------------------------------------------------------------------

// String resource id of the program's own texts (group kResStringGroup), with a built-in default: copies
// the text (cut to size - 1) into buffer; the length.
constexpr int kResStringGroup = 900;
// The command log could not be opened at start-up.
constexpr int kTextLogOpenFailed = 570;
int ResStringLoad(int id, const char* defaultText, char* buffer, std::size_t size);
// The part of a path after its last '/' (or '\\' or ':'); the path itself without one; null or "" as given.
const char* PathFileNamePart(const char* path);
// 1 when the file-name part begins with the fixed prefix of temporary drawings and a digit follows it.
inline constexpr const char* kRecentExcludedPrefix = "DFAUTO";
int RecentFileNameExcluded(const char* path);

// ---- The break key
// ------------------------------------------------------------------------------------------

// SIGINT raises the soft break word and writes a byte into the signal pipe (both safe in a signal handler);
// UserBreakTake answers and clears the word and drains the pipe. A second SIGINT before the first was taken
// ends the program. The pipe's read end (-1 before the install) lets a wait wake up on the signal.
void BreakSignalInstall();
// The request channel's link opener for start-up step 17 (ChannelEditorLinkOpen with the settings'
// transport kind and the instance number).
int ProgramLinkOpen(const char* path);
// Installs ProgramLinkOpen as start-up's link opener and the request loop's code-page answer (op 95).
void ProgramLinkInstall();
int UserBreakTake();
int BreakSignalPipe();

// The input layer of the host (ui/input/input_events.h): installed by main, run once the engine's services
// are in place (after ProgramStart, so that it may replace the console's); it answers 0 when the window
// side's start-up failed (a font or service could not be made: it has said why), which ends the start-up.
// Null: none. Answers the previous.
using AppInputLayerFn = int (*)(Host* host);
AppInputLayerFn AppInputLayerSet(AppInputLayerFn install);

}  // namespace drafter
