// The application object and the program's entry (application.h).
#include "app/application.h"
#include "app/program_interpreter.h"
#include "app/services/message_boxes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/command_log_seam.h"
#include "app/drawing_operations.h"
#include "app/display_binding.h"
#include "app/engine_startup.h"
#include "app/fatal_exit.h"
#include "app/input_session.h"
#include "app/program_startup.h"
#include "app/services/dde_server.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "app/support/config_blocks.h"
#include "app/support/draw_state_stacks.h"
#include "app/support/support_files.h"
#include "app/support/temp_files.h"
#include "commands/plot/config_items.h"
#include "commands/plot/device_config.h"
#include "devices/console_input.h"
#include "devices/console_screen.h"
#include "devices/input_status_block.h"
#include "foundation/char_class.h"
#include "foundation/code_page_tables.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "programming/channel/link.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/profile.h"
#include "foundation/stream_helpers.h"
#include "input/input_services.h"
#include "platform/poll_watch.h"

namespace drafter {

namespace {

Application g_app;
AppCommandLoopFn g_commandLoop = nullptr;
int g_exitStatus = kExitOk;
std::vector<int> g_instanceFiles;
volatile std::sig_atomic_t g_softBreak = 0;
// The signal pipe: the handler writes one byte, so that a poll wakes up on SIGINT.
int g_breakPipe[2] = {-1, -1};
AppInputLayerFn g_inputLayer = nullptr;
AppEmbeddingSwitch g_embeddingSwitch;

// The session document of the console host.
SessionDocument g_consoleDocument;

// Status-block flag bits the application sets.
constexpr std::uint8_t kStatusShuttingDown = 0x04;
constexpr std::uint8_t kStatusFirstInstance = 0x20;

// The default menu name copied into the current and the last loaded menu's names.
constexpr const char* kDefaultMenuName = "drafter";
char g_menuName[kPathNameMax];
char g_lastMenuName[kPathNameMax];

bool MakeDirectories(const std::string& path) {
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) part += path[i];
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first break raises the soft break for the break test; a second one before it was taken ends the
// program as the break key did before (nothing may be polling yet).
void BreakHandler(int signal) {
    if (g_softBreak) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_softBreak = 1;
    if (g_breakPipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = write(g_breakPipe[1], &byte, 1);  // a full pipe already wakes the poll
        (void)written;
    }
}

}  // namespace

// ---- Hosts ------------------------------------------------------------------------------------------------

Host::~Host() = default;

int ConsoleHost::Platform() const {
    return 1;
}

int ConsoleHost::HasMainWindow() const {
    return 1;
}

int ConsoleHost::IdlePumpStep() {
    ConsoleMessagePump();
    return closed_ ? 0 : 1;
}

void ConsoleHost::MainWindowClose() {
    closed_ = true;
}

void ConsoleHost::MessageBoxShow(const char* text, unsigned, int) {
    ConsolePrint("%s\n", text ? text : "");
}

void ConsoleHost::PumpPending() {
    ConsoleMessagePump();
    if (UserBreakTake()) {
        InputStatusBlock* block = InputStatusBlockGet();
        if (!block) block = ConsoleStatusBlock();
        block->flags = (block->flags & ~kStatusBreakPager) | kStatusBreakKey;
    }
}

int ConsoleHost::WaitEvent(int timeoutMs) {
    std::fflush(stdout);
    const int pipe = BreakSignalPipe();
    // The signal pipe wakes the wait; its byte is taken by the next pump.
    const int watched = pipe >= 0 && PollWatchAdd(pipe, [](int, void*) {}, nullptr) == 0;
    const int ready = PollWatchWait(STDIN_FILENO, timeoutMs);
    if (watched) PollWatchRemove(pipe);
    PumpPending();
    return ready == 1 ? 1 : 0;
}

std::int64_t ConsoleHost::Ticks() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The application object ----------------------------------------------------------------------------

std::uint32_t AppCapabilityFlags(int platform) {
    // Bits 0 .. 8 by platform: 1 the family with threads, 2 the later desktop family, 3 the old one.
    static const std::uint32_t kFlags[3] = {0x05F, 0x1F7, 0x0E0};
    return platform >= 1 && platform <= 3 ? kFlags[platform - 1] : 0;
}

AppAuxiliaryObject::~AppAuxiliaryObject() = default;

Application& AppGet() {
    return g_app;
}

void AppReset() {
    g_app = Application{};
}

PreferencesRecord& AppPrefsRecord(Application& app) {
    return app.preferences;
}

AppSharedSettingsRecord* AppSharedSettings() {
    return &g_app.shared;
}

void ConsoleHistoryAddChar(int c) {
    std::deque<std::string>& history = g_app.consoleHistory;
    if (c == '\n' || c == '\r') {
        // The line ends: the next character starts a new one. An empty line is not kept.
        if (!history.empty() && !history.back().empty()) history.emplace_back();
        return;
    }
    if (c == '\b') {
        if (!history.empty() && !history.back().empty()) history.back().pop_back();
        return;
    }
    if (c == 0) return;
    if (history.empty()) history.emplace_back();
    history.back().push_back(static_cast<char>(c));
    const std::size_t limit = g_app.historyLimit > 0 ? static_cast<std::size_t>(g_app.historyLimit) : 1;
    while (history.size() > limit) history.pop_front();
}

void AppExtensionHandleSet(std::int32_t handle) {
    if (handle == 0 && g_app.auxiliary) {
        AppAuxiliaryObject* auxiliary = g_app.auxiliary;
        g_app.auxiliary = nullptr;
        auxiliary->Close();
    }
    g_app.extensionHandle = handle;
}

AppCommandLoopFn AppCommandLoopSet(AppCommandLoopFn loop) {
    const AppCommandLoopFn previous = g_commandLoop;
    g_commandLoop = loop;
    return previous;
}

int AppExitStatusRaise(int status) {
    if (status > g_exitStatus) g_exitStatus = status;
    return g_exitStatus;
}

int AppExitStatus() {
    return g_exitStatus;
}

// ---- Instance number
// ----------------------------------------------------------------------------------------

int InstanceNumberClaim() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return 1;
    const std::string directory = std::string(runtime) + "/" + kInstanceDirectory;
    if (!MakeDirectories(directory)) return 1;
    for (int n = 1; n <= kInstanceMax; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, kInstanceFileFormat, n);
        const std::string path = directory + "/" + name;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return 1;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The descriptor stays open for the life of the process: the lock is the claim.
            g_instanceFiles.push_back(fd);
            return n;
        }
        close(fd);
    }
    return 1;
}

int InstanceNumberInit() {
    g_app.instanceNumber = InstanceNumberClaim();
    std::snprintf(g_app.instanceNumberText, sizeof g_app.instanceNumberText, "%d", g_app.instanceNumber);
    return g_app.instanceNumber;
}

void InstanceNumbersRelease() {
    for (int fd : g_instanceFiles) close(fd);
    g_instanceFiles.clear();
}

// ---- Profile ----------------------------------------------------------------------------------------------

int ServeOptionTake(int count, char** vector, int* serve) {
    *serve = 0;
    int out = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i) {
        if (vector[i] && std::strcmp(vector[i], kServeOption) == 0) {
            *serve = 1;
            continue;
        }
        vector[out++] = vector[i];
    }
    if (out < count) vector[out] = nullptr;
    return out;
}

int ScreenOptionTake(int count, char** vector) {
    const std::size_t n = std::strlen(kConsoleScreenOption);
    int out = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i) {
        if (vector[i] && std::strncmp(vector[i], kConsoleScreenOption, n) == 0) {
            int width = 0, height = 0;
            if (!ConsoleScreenSizeParse(vector[i] + n, &width, &height)) {
                std::fprintf(stderr, "%s: %s takes WIDTHxHEIGHT, each 1 to %d (as --screen=1024x768), not \"%s\".\n",
                             count > 0 && vector[0] ? vector[0] : "drafter", kConsoleScreenOption, kRasterMaxSide,
                             vector[i] + n);
                return -1;
            }
            ConsoleScreenSizeChoose(width, height);
            continue;
        }
        vector[out++] = vector[i];
    }
    if (out < count) vector[out] = nullptr;
    return out;
}

int EngineArgumentsRead(int count, char** vector, char* directory) {
    directory[0] = '\0';
    const std::size_t n = std::strlen(kProfileOption);
    int out = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i) {
        if (vector[i] && std::strncmp(vector[i], kProfileOption, n) == 0) {
            std::snprintf(directory, kPathMax, "%s", vector[i] + n);
            continue;
        }
        vector[out++] = vector[i];
    }
    if (out < count) vector[out] = nullptr;
    return out;
}

int ProfilePathInit(int* count, char** vector) {
    if (!count || *count < 0 || (*count > 0 && !vector)) return 0;
    // The program's directory.
    char self[kPathMax] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        char base[kPathNameMax], extension[kPathNameMax];
        PathSplitParts(self, g_app.programDirectory, base, extension);
    }
    char named[kPathMax];
    *count = EngineArgumentsRead(*count, vector, named);
    std::string directory = named;
    if (directory.empty()) {
        const char* variable = std::getenv(kProfileVariable);
        if (variable && *variable) directory = variable;
    }
    if (directory.empty()) {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && xdg[0] == '/') {
            directory = std::string(xdg) + "/drafter";
        } else if (home && home[0] == '/') {
            directory = std::string(home) + "/.config/drafter";
        }
    }
    if (directory.empty()) directory = g_app.programDirectory;
    if (directory.empty() || !MakeDirectories(directory)) return 0;
    char* owned = nullptr;
    const char* qualified = PathQualifyDrive(directory.c_str(), &owned);
    if (!qualified) return 0;
    std::snprintf(g_app.profileDirectory, sizeof g_app.profileDirectory, "%s", qualified);
    MemFree(owned);
    StrConcatInto(g_app.profilePath, sizeof g_app.profilePath, g_app.profileDirectory, kProfileFileName);
    // The program's own files (the fatal-error report) go to the same directory.
    ProfileDirectorySet(g_app.profileDirectory);
    return 1;
}

// ---- Entry and steps --------------------------------------------------------------------------------------

int AppPlatformSetup(int count, char** vector) {
    Host* host = g_app.host;
    g_app.shared.platform = host ? host->Platform() : 1;
    g_app.shared.capabilityFlags = AppCapabilityFlags(g_app.shared.platform);
    InstanceNumberInit();
    InputStatusBlock* block = ConsoleStatusBlock();
    if (!block) return 0;
    // Every instance is a first instance here: no process hands its start to another.
    g_app.firstInstance = 1;
    block->flags |= kStatusFirstInstance;
    if (!AppEmbeddingSwitchTake(&count, vector, &g_app.embedded)) return 0;
    if (!ProfilePathInit(&count, vector)) return 0;
    return 1;
}

int AppInitApplication() {
    return 1;
}

int AppInitInstance(int count, char** vector) {
    // 15. The version text without its marker.
    std::snprintf(g_app.versionText, sizeof g_app.versionText, "%s",
                  kProgramVersionStored + kVersionTextSkip);
    StartupState& state = ProgramStartupState();
    std::snprintf(state.versionText, sizeof state.versionText, "%s", g_app.versionText);
    // The profile directory is the configuration directory unless the settings name another.
    std::snprintf(state.configDirectory, sizeof state.configDirectory, "%s", g_app.profileDirectory);
    // 17.
    g_app.startupFlags = ProgramStartup(count, vector);
    // 20.
    std::snprintf(g_menuName, sizeof g_menuName, "%s", kDefaultMenuName);
    std::snprintf(g_lastMenuName, sizeof g_lastMenuName, "%s", kDefaultMenuName);
    // 21. Class registration and every hook of the program; the configuration blocks keep the descriptor
    // tables start-up built.
    ProgramStart();
    // The host's input layer replaces the console's pump and installs the program's break test.
    if (g_inputLayer && !g_inputLayer(g_app.host)) return 0;
    // 18. The command log, when the profile asks for it (its writer came with the input layer).
    LogSettingsLoad();
    if (CommandLogStartupOpen() == -1) {
        char text[256];
        ResStringLoad(kTextLogOpenFailed, "The command log file cannot be opened.", text, sizeof text);
        ConsolePrint("%s\n", text);
    }
    ConfigBlockTableBuild();
    // The support-file searches take the program's search path; the command definitions are read.
    SupportFilesStart();
    // 22.
    if (g_app.startupFlags != 0) {
        DeviceConfigStartup(g_app.startupFlags);
        if (g_app.startupFlags & kStartupQuit) return 0;
        g_app.startupFlags = 0;
    }
    // File locking is turned on once, for a configuration kept from an earlier run that has it off.
    FileLockingStartupCheck();
    // 24. The empty session document asks for a session.
    g_consoleDocument = SessionDocument{};
    g_app.sessionDocument = &g_consoleDocument;
    g_app.sessionRequest = 1;
    // The command server: the session then outlives its standard input.
    if ((g_app.serve || g_app.embedded) && DdeServerStart()) ConsoleInputKeepAlive(1);
    return 1;
}

int AppRun() {
    Host* host = g_app.host;
    if (!host) return AppExitInstance();
    if (!host->HasMainWindow()) host->MainWindowClose();
    while (host->IdlePumpStep() != 0) {
        if (g_app.sessionRequest == 1) {
            if (g_commandLoop) g_commandLoop(g_app.sessionDocument, g_app.startupFlags);
            host->MainWindowClose();
        }
        g_app.sessionRequest = 0;
    }
    return AppExitInstance();
}

int AppExitInstance() {
    ConsoleInputKeepAlive(0);
    DdeServerStop();
    ExitCleanup();
    InstanceNumbersRelease();
    return 0;
}

int AppMain(int count, char** vector, Host& host) {
    AppReset();
    g_app.host = &host;
    count = ServeOptionTake(count, vector, &g_app.serve);
    count = ScreenOptionTake(count, vector);
    if (count < 0) return kExitFatal;
    BreakSignalInstall();
    ProgramLinkInstall();
    int code = -1;
    if (AppPlatformSetup(count, vector) && AppInitApplication()) {
        // From here a fatal error of the start-up also leaves its report in the profile directory.
        FatalExitInstall();
        // The argument reader took its options out of the vector: count again.
        int n = 0;
        while (n < count && vector[n]) ++n;
        if (AppInitInstance(n, vector)) {
            code = AppRun();
        } else if (ProgramStartupState().versionText[0] != '\0') {
            // The engine started and the start-up was refused afterwards (the device configuration step asked
            // to quit): it is shut down all the same.
            AppExitInstance();
        }
    }
    if (code < 0) return kExitFatal;
    return AppExitStatusRaise(code);
}

// ---- Shut-down --------------------------------------------------------------------------------------------

int EngineShutdown(int code) {
    InputStatusBlock* block = ConsoleStatusBlock();
    if (block) block->flags |= kStatusShuttingDown;
    // The loaded dialog-definition files go first; the display device stops once the files are closed.
    DialogFilesReleaseAll();
    MsgTableClose(0);
    SettingsFileClose();
    StreamReleaseLocks(0);
    DisplayDeviceStop();
    CodePageShutdown();
    // The engine's final clean-up: the start-up state, then the services, hooks and pools of the program.
    (void)code;
    ProgramStartupStateReset();
    ProgramStop();
    if (block) block->flags &= ~static_cast<std::uint32_t>(kStatusShuttingDown);
    return 0;
}

int ExitCleanup() {
    // The list-language side is told that the editor goes.
    if (RequestChannelMain().connected) ChannelSendOp(RequestChannelMain(), 0);
    // The program's last line, with its name.
    ConsolePrint(MsgTextOr(kDrawingOpenGroup, kExitLineItem, "%s ends.\n"),
                 MsgTextOr(kProgramNameGroup, kProgramNameItem, "Drafter"));
    // The running script is stopped and its name forgotten.
    ScriptFileControl(kScriptOpForget);
    // The session's support steps: the spill file closed and deleted, the whole session state reset.
    (void)SpillFileClose();
    SessionScratchReset(1);
    // The command log closes with the program's last line in it, before the stream layer goes down.
    (void)CommandLogEndClose();
    return EngineShutdown(0);
}

// ---- Helpers ----------------------------------------------------------------------------------------------

int ResStringLoad(int id, const char* defaultText, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    MsgTextCopyOr(kResStringGroup, id, defaultText ? defaultText : "", buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

const char* PathFileNamePart(const char* path) {
    if (!path || !*path) return path;
    const char* part = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
    }
    return part;
}

int RecentFileNameExcluded(const char* path) {
    if (!path) return 0;
    const char* name = PathFileNamePart(path);
    std::size_t i = 0;
    for (; kRecentExcludedPrefix[i]; ++i) {
        if (!name[i]) return 0;
        if (std::toupper(static_cast<unsigned char>(name[i])) != kRecentExcludedPrefix[i]) return 0;
    }
    return std::isdigit(static_cast<unsigned char>(name[i])) ? 1 : 0;
}

// ---- The break key
// ------------------------------------------------------------------------------------------

int ProgramLinkOpen(const char* path) {
    return ChannelEditorLinkOpen(path, StartupTransportKind(), AppGet().instanceNumber);
}

namespace {
// Op 95 of the request channel: the code-page kind.
int EditorCodePageKind() {
    return CodePageKind();
}
}  // namespace

void ProgramLinkInstall() {
    StartupLinkOpenerSet(&ProgramLinkOpen);
    ProgramInterpreterInstall();
    RequestLoopServices services = RequestLoopServicesSet({});
    services.editorStateWord = &EditorCodePageKind;
    RequestLoopServicesSet(services);
}

void BreakSignalInstall() {
    if (g_breakPipe[0] < 0 && pipe2(g_breakPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_breakPipe[0] = g_breakPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = &BreakHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int UserBreakTake() {
    const int taken = g_softBreak ? 1 : 0;
    g_softBreak = 0;
    if (taken && g_breakPipe[0] >= 0) {
        char bytes[16];
        while (read(g_breakPipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    return taken;
}

int BreakSignalPipe() {
    return g_breakPipe[0];
}

AppEmbeddingSwitch AppEmbeddingSwitchSet(const AppEmbeddingSwitch& embedding) {
    const AppEmbeddingSwitch old = g_embeddingSwitch;
    g_embeddingSwitch = embedding;
    return old;
}

int AppEmbeddingSwitchTake(int* count, char** vector, int* embedded) {
    *embedded = 0;
    if (!g_embeddingSwitch.parse || !g_embeddingSwitch.index || !g_embeddingSwitch.parse(*count, vector, 0))
        return 1;
    // Only the first instance serves the objects of other programs.
    if (g_app.instanceNumber != 1) {
        char text[256];
        ResStringLoad(kTextEmbeddingRefused, "Another Drafter already serves other programs: this one cannot.",
                      text, sizeof text);
        (void)MessageBoxShow(0x1030, 2, text);
        return 0;
    }
    const int at = g_embeddingSwitch.index(*count, vector);
    // A file named after the switch that does not exist: its message was shown; the start-up ends.
    if (!g_embeddingSwitch.parse(*count, vector, 1)) return 0;
    if (at > 0) {
        for (int i = at; i < *count; ++i) vector[i] = vector[i + 1];
        --*count;
    }
    *embedded = 1;
    return 1;
}

AppInputLayerFn AppInputLayerSet(AppInputLayerFn install) {
    const AppInputLayerFn old = g_inputLayer;
    g_inputLayer = install;
    return old;
}

}  // namespace drafter
