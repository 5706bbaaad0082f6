// The engine's start-up (engine_startup.h).
#include "app/engine_startup.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_session.h"
#include "app/message_check.h"
#include "app/paging_startup.h"
#include "app/support/config_blocks.h"
#include "app/support/temp_files.h"
#include "database/core/fixed_names.h"
#include "devices/driver_modules.h"
#include "devices/output_device.h"
#include "foundation/code_page_tables.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/pool.h"
#include "foundation/small_services.h"
#include "foundation/stream_helpers.h"
#include "foundation/tree_store.h"
#include "input/line_input.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "programming/channel/transports.h"

#ifndef DRAFTER_DATA_DIR
// ProgramStartup falls back on this directory when the support directory variable is unset or
// empty. A build that defines it replaces the relative default.
#define DRAFTER_DATA_DIR "data"
#endif

namespace drafter {

namespace {

// The accepted message-file check values: a count byte, then that many NUL-terminated decimal texts. The
// build writes the value of the message file it compiles (app/message_check.h).
const char kAcceptedChecks[] = "\001" DRAFTER_MESSAGE_CHECK_TEXT;

// Fixed texts that the message file cannot supply (it is missing or not ours), and the settings failure.
const char* const kNoMessageFile = "The message file %s%s was not found in %s.";
const char* const kForeignMessageFile = "The message file %s does not belong to this program.";
const char* const kSettingsFailure = "The settings file %s could not be read (error %d).";
const char* const kNoConfigDirectoryDefault = "(not set)";
const char* const kAllocFailure = "The memory pools reported error %d (%s).";
const char* const kLinkOtherFailure = "The program interpreter is not available.\n";

// The request channel's transport kind, read from the settings at step 17 (task until then).
int g_transportKind = kChannelKindTask;

// Static storage starts it as all zeros, and ProgramStartup relies on that: empty version and date
// texts and an untouched reserve tell it to fill those fields in itself.
StartupState g_state;
bool g_startupRan = false;
// The console keeps what it printed (its reset does not clear it), so start-up shows the banner once: the
// configuration and device checks that show it again only show it when start-up has not yet.
bool g_startupBannerShown = false;

// The records are kept as raw bytes, the same image the configuration block holds, so fields are
// reached by offset through RecordGet16, RecordPut16 and RecordText instead of through a struct.
std::uint8_t g_deviceTable[kDeviceSlots * kDeviceRecordSize];

PoolErrorHandler g_previousAllocHandler = nullptr;

// ---- Texts ----------------------------------------------------------------------------------------------

char* TextCopy(const char* text) {
    // The caller owns the copy and frees it with MemFree. text must not be null; a failed
    // allocation answers null.
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void CopyBounded(char* out, std::size_t size, const char* text) {
    // A text too long for out is cut to size - 1 characters and still terminated, and a null text
    // gives an empty string.
    std::snprintf(out, size, "%s", text ? text : "");
}

// A message with its built-in text, formatted on the console.
template <typename... Args>
void Say(int group, int item, const char* fallback, Args... args) {
    // The message file's text can take the place of fallback, so both must use the same arguments
    // in the same order; a mismatch would make the formatter read the wrong ones.
    ConsolePrint(MsgTextOr(group, item, fallback), args...);
}

// ---- Settings file --------------------------------------------------------------------------------------

int g_settingsState = kSettingsStateNone;
std::string g_settingsPath;
// SettingsFileOpen gives its hold back right after finding or creating the node. The in-memory
// root keeps the node alive, so the code that uses this pointer must not release it again.
TreeNode* g_settingsNode = nullptr;
// Backs the pointer that SettingsFileValue answers, so an answer lasts until the next lookup that
// finds a text. A caller that needs it longer copies it.
std::string g_settingsValue;

// The settings failure routine: never returns.
[[noreturn]] void SettingsFail(int code) {
    // Code 1 means that no settings file was found or that the node or its alias could not be
    // made, 2 that the old directory value could not be emptied, 3 that the new one could not be
    // stored. The bare file name is shown while no path is known.
    FatalErrorExit(kSettingsFailure, g_settingsPath.empty() ? kSettingsFileName : g_settingsPath.c_str(),
                   code);
}

std::string Trim(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    std::string s(begin, static_cast<std::size_t>(end - begin));
    // One matching pair of quotes comes off after the outer blanks, so blanks inside the quotes
    // are kept: a quoted text of two blanks and x keeps both blanks. A lone quote fails the length
    // test and stays.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s = s.substr(1, s.size() - 2);
    }
    return s;
}

// Sets (replaces or adds) the text value name of node.
int ValuePut(TreeNode* node, const char* name, const char* text, int keep) {
    TreeValue* value = nullptr;
    // An existing value is changed in place, so a key that occurs twice ends as one value with the
    // last text. The found value is held and must be released whether or not the set worked. keep
    // matters only for a value that is added.
    if (TreeValueFind(node, name, &value, 1) == kTreeOk) {
        const int code = TreeValueSet(value, kTreeText, text, -1);
        TreeValueRelease(value);
        return code;
    }
    return TreeValueAdd(node, name, kTreeText, text, -1, keep, nullptr, 0);
}

// ---- Devices ----------------------------------------------------------------------------------------------

std::uint8_t* DeviceRecord(int i) {
    // The index is not checked here: callers must pass 0 to kDeviceSlots - 1.
    return g_deviceTable + static_cast<std::size_t>(i) * kDeviceRecordSize;
}

std::string RecordText(const std::uint8_t* record, std::size_t offset, std::size_t max) {
    // A field that fills all its max bytes has no closing NUL, so the length is counted with max
    // as the limit before a string is made from it.
    std::size_t n = 0;
    while (n < max && record[offset + n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(record + offset), n);
}

// The device's driver: loaded and checked against its record, then installed into the active table. The
// records are read from block 34's image; a built-in device needs no file.
OutputDevice g_startupDevices[kDeviceSlots];
int StartupDeviceLoad(int i, const StartupState&) {
    OutputDevice& r = g_startupDevices[i];
    (void)OutputDeviceRead(DeviceRecord(i), &r);
    // The install is tried only after the load succeeded, and any install answer other than 1
    // counts as a failed device.
    return OutputDeviceLoad(g_startupDevices, i) != 0 && OutputDeviceInstall(&r) == 1 ? 1 : 0;
}

// Activating a device binds it; every device of console mode binds the display that draws nothing.
int StartupDeviceActivate(int) {
    OutputDeviceBind(nullptr);
    return 1;
}

// ---- Banner -----------------------------------------------------------------------------------------------

void ConsoleStartupOutput(const char* line, int) {
    // Passing the line as an argument keeps a percent sign in a message text from being taken as a
    // format.
    ConsolePrint("%s\n", line);
}
StartupOutputFn g_output = &ConsoleStartupOutput;
// Empty means that the system has not been asked yet. Setting a null or empty text therefore makes
// the next SystemDescriptionText call ask again.
std::string g_systemText;

// ---- The link
// -----------------------------------------------------------------------------------------------

// The link opener until the program installs its own: no interpreter, so every link is another failure
// (never the directory question).
int LinkOpenLeast(const char*) {
    return -4;
}
LinkOpener g_linkOpener = &LinkOpenLeast;

// The hello on a link just opened: op 10 with the protocol level at offset 2, served until the answer; an
// answer op 3 (no answer, or a refusal) leaves the link unconnected.
void LinkHello() {
    RequestChannel& channel = RequestChannelMain();
    ChannelClear(channel);
    ChannelPut16(channel, 2, kChannelHelloLevel);
    // The link counts as connected while the hello is served. A negative InputGet or a no-answer
    // op takes this mark back together with linkOpen, so the two agree afterwards.
    channel.connected = 1;
    if (InputGet(kChannelOpHello) < 0 || ChannelOpGet(channel) == kChannelOpNoAnswer) {
        channel.connected = 0;
        g_state.linkOpen = 0;
        Say(kStartupGroup, 13, "The program link %s%s refused the connection.\n", kLinkFileBase,
            TransportNameSuffix());
    }
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------------------------

std::uint16_t RecordGet16(const std::uint8_t* record, std::size_t offset) {
    // The low byte comes first, whatever the machine's own byte order: the bytes 0x34 0x12 give
    // 0x1234. Reading byte by byte also means that the offset need not be aligned.
    return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

void RecordPut16(std::uint8_t* record, std::size_t offset, std::uint16_t value) {
    record[offset] = static_cast<std::uint8_t>(value & 0xFF);
    record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t* DeviceTable() {
    return g_deviceTable;
}

// ---- State ------------------------------------------------------------------------------------------------

StartupState& ProgramStartupState() {
    return g_state;
}

void ProgramStartupStateReset() {
    // The owned texts are freed before the memset below, which wipes the pointers to them. The
    // memset also requires StartupState to stay plain data, without members such as std::string.
    for (char*& entry : g_state.searchPath) {
        MemFree(entry);
        entry = nullptr;
    }
    MemFree(g_state.tempDirectory);
    std::memset(&g_state, 0, sizeof g_state);
    // These two fields do not start at zero, so they are put back after the memset. Clearing the
    // two flags below lets the start-up and its banner run again.
    g_state.reserve.freeCount = kReserveInitialFree;
    g_state.numericSecond = kNumericSecondDefault;
    g_startupRan = false;
    g_startupBannerShown = false;
}

// ---- Allocation failures
// ------------------------------------------------------------------------------------

namespace {
int EngineAllocHandler(PoolErrorInfo* info) {
    // A missing info counts as code 0, which is not the shortage code and so ends the program.
    const int code = info ? static_cast<int>(info->code) : 0;
    // A shortage answers null, so the allocation fails with its status (never-null fronts report it).
    if (code == 2) return 0;
    FatalErrorExit(kAllocFailure, code, PoolErrorText(static_cast<std::uint32_t>(code)));
}
}  // namespace

void EngineAllocHandlerInstall() {
    const PoolErrorHandler previous = PoolSetErrorHandler(&EngineAllocHandler);
    if (previous != &EngineAllocHandler) g_previousAllocHandler = previous;
}

// ---- Command line
// -------------------------------------------------------------------------------------------

int StartupSwitchTake(int count, char** vector, std::uint16_t* flags) {
    if (count < 2 || !vector || !vector[1]) return count;
    const char* a = vector[1];
    if (a[0] == '-' && (a[1] == 'r' || a[1] == 'R') && a[2] == '\0') {
        *flags |= kStartupSwitchR;
        // The loop also copies vector[count], so the closing null moves down with the arguments,
        // and the caller's vector must have that entry, as the one given to main does. With prog,
        // -r, plan and a count of 3, the result is prog, plan, null and a count of 2.
        for (int i = 1; i < count; ++i) vector[i] = vector[i + 1];
        return count - 1;
    }
    return count;
}

int SearchPathClean(char** table, int currentIndex) {
    int n = 0;
    while (table[n]) ++n;
    const char* current = currentIndex >= 0 && currentIndex < n ? table[currentIndex] : nullptr;
    // Later entries are compared with entry i, so the first of several equal ones stays and the
    // search order is kept. Entry 0 is not tested itself and stays even when empty. With
    // currentIndex 0, the entries a, empty, b, a become a, b and the answer is 2.
    for (int i = 0; i < n; ++i) {
        int j = i + 1;
        while (j < n) {
            const char* e = table[j];
            const bool drop = !e || !*e || (current && j != currentIndex && std::strcmp(e, current) == 0) ||
                              (table[i] && std::strcmp(e, table[i]) == 0);
            if (!drop) {
                ++j;
                continue;
            }
            MemFree(table[j]);
            // The shift runs up to index n and so brings the closing null down as well. j is not
            // advanced after a drop, because the next entry to test has just moved into its place.
            for (int k = j; k < n; ++k) table[k] = table[k + 1];
            --n;
            if (currentIndex > j) {
                --currentIndex;
            }
        }
    }
    return n;
}

int DrawingNameTake(int count, char* const* vector, char* out) {
    if (count < 2 || !vector[1] || vector[1][0] == '#') return 0;
    std::string part(vector[1]);
    // An equals sign is looked for first, and a comma counts only when there is none: plan=base is
    // looked up as plan, while a,b=c is looked up as a,b.
    std::size_t cut = part.find('=');
    if (cut == std::string::npos) cut = part.find(',');
    if (cut != std::string::npos) part.resize(cut);
    char resolved[kPathMax];
    // A drawing, or a drawing of the older format (converted as it opens).
    if (PathResolve(266, nullptr, part.c_str(), kDrawingExtension, nullptr, nullptr, resolved) != kPathDone &&
        PathResolve(266, nullptr, part.c_str(), kOlderDrawingExtension, nullptr, nullptr, resolved) != kPathDone)
        return 0;
    // The whole argument is handed on, not the resolved path or the part before the mark, so
    // whoever opens the drawing still sees what follows the mark. The lookup above merely proves
    // that such a drawing exists.
    CopyBounded(out, kPathMax, vector[1]);
    return 1;
}

int ScriptFileTake(int count, char* const* vector, StartupState& state) {
    state.scriptState = 0;
    // The script is the second argument, after the drawing name. To start a script without a
    // drawing, the first argument can be a # text, which DrawingNameTake passes over.
    if (count < 3 || !vector[2] || vector[2][0] == '#') return 0;
    char found[kPathMax];
    const int status = PathSearch(40, vector[2], kScriptExtension, nullptr, nullptr, found, state.searchPath);
    if (status != kPathDone) {
        PromptMarkShown();
        return 0;
    }
    state.scriptState = 7;
    CopyBounded(state.scriptPath, sizeof state.scriptPath, found);
    state.scriptStamp = FileStampSeconds(found);
    return state.scriptState;
}

// ---- Configuration ----------------------------------------------------------------------------------------

void ConfigurationDefaults(StartupState&) {
    std::uint8_t* device = ConfigDeviceRecord();
    // Both images are wiped before the defaults go in, because they can already hold blocks loaded
    // from a configuration that was then rejected. Every field not set below, the engine reserve
    // size included, is therefore 0.
    std::memset(device, 0, kConfigDeviceLength);
    std::memset(g_deviceTable, 0, sizeof g_deviceTable);
    static const char* const kFixedNames[kFixedDevices] = {"Display", "Digitizer", "Plotter"};
    for (int i = 0; i < kFixedDevices; ++i) {
        std::uint8_t* record = DeviceRecord(i);
        CopyBounded(reinterpret_cast<char*>(record + kDeviceRecordName), kDeviceRecordNameMax,
                    kFixedNames[i]);
        RecordPut16(record, kDeviceRecordActive, 1);
    }
    // The default configuration locks the drawings it opens.
    RecordPut16(device, kDeviceConfigFileLocking, 1);
}

void StartupBannerShowOnce() {
    if (g_startupBannerShown) return;
    g_startupBannerShown = true;
    StartupBannerShow(0);
}

std::uint16_t ConfigurationCheck(StartupState& state) {
    // The buffer is zeroed and one byte longer than the block, so the text is terminated even when
    // the block fills its length. A load that stores nothing leaves it empty, which reads as a
    // missing configuration.
    char block0[kConfigStartupLength + 1] = {};
    ConfigBlockLoad(kConfigIdStartup, block0, kConfigStartupLength);
    std::uint8_t* device = ConfigDeviceRecord();
    // A foreign or device-failed mark that is already set skips this branch, so an empty version
    // text does not turn such a configuration into a missing one.
    if (!(state.flags & (kStartupConfigForeign | kStartupDeviceFailed)) &&
        ((state.flags & kStartupConfigMissing) || block0[0] == '\0')) {
        state.flags |= kStartupConfigMissing;
        ConfigurationDefaults(state);
        StartupBannerShowOnce();
        Say(kStartupGroup, 4, "%s has no configuration yet: the default configuration is used.\n",
            kProgramNameText);
        RecordPut16(device, kDeviceConfigStatus, 0);
        ConfigDeviceRecordReady() = 1;
        return state.flags;
    }
    ConfigBlockLoad(kConfigIdDevice, device, kConfigDeviceLength);
    ConfigDeviceRecordReady() = 1;
    {
        // Loaded through a copy: the table is the resident copy of its own block.
        std::string table(kConfigDeviceTableLength, '\0');
        ConfigBlockLoad(kConfigIdDeviceTable, table.data(), kConfigDeviceTableLength);
        // The copy takes the full size of g_deviceTable, so kConfigDeviceTableLength must not be
        // smaller, or the read would run past the end of the string.
        std::memcpy(g_deviceTable, table.data(), sizeof g_deviceTable);
    }
    char version[kConfigStartupLength];
    CopyBounded(version, sizeof version, state.versionText);
    // The version text was cut to kConfigStartupLength - 1 characters, and the stored text must
    // equal that cut form. On a mismatch the defaults overwrite the two blocks just loaded, so no
    // field of theirs is used.
    if ((state.flags & kStartupConfigForeign) || std::strncmp(block0, version, kConfigStartupLength) != 0) {
        state.flags |= kStartupConfigForeign;
        ConfigurationDefaults(state);
        StartupBannerShowOnce();
        Say(kStartupGroup, 5,
            "The configuration was written by another version: the default configuration is used.\n");
        RecordPut16(device, kDeviceConfigStatus, 0);
        ConfigDeviceRecordReady() = 1;
        return state.flags;
    }
    // The device block has passed the version check by now, so the temporary directory it names
    // can be applied, before the drivers are loaded.
    TempDirUpdate();
    int count = RecordGet16(device, kDeviceConfigCount);
    // The stored count leaves out the fixed devices. The loop below runs to count + kFixedDevices,
    // so this limit keeps it within the kDeviceSlots entries of g_deviceTable and g_startupDevices
    // even when the stored number is too large.
    if (count > kDeviceSlots - kFixedDevices) count = kDeviceSlots - kFixedDevices;
    for (int i = 0; i < count + kFixedDevices; ++i) {
        // A failed device does not end the loop: it is marked, made inactive in its record and
        // reported, and the next one is tried. The flag set here later makes ProgramStartup pass
        // over the engine reserve.
        if (StartupDeviceLoad(i, state) && StartupDeviceActivate(i)) continue;
        std::uint8_t* record = DeviceRecord(i);
        state.flags |= kStartupDeviceFailed;
        state.deviceStatus[i] |= 1;
        DeviceFlags(i) |= kDeviceFlagStartFailed;
        RecordPut16(record, kDeviceRecordActive, 0);
        StartupBannerShowOnce();
        Say(kStartupGroup, 6, "%s could not start an output device:\n", kProgramNameText);
        Say(kStartupGroup, 7, "  device %s\n",
            RecordText(record, kDeviceRecordName, kDeviceRecordNameMax).c_str());
        Say(kStartupGroup, 20, "  driver %s\n",
            RecordText(record, kDeviceRecordDriver, kDeviceRecordDriverMax).c_str());
        RecordPut16(device, kDeviceConfigStatus, 0);
    }
    return state.flags;
}

int EngineReserveTake(EngineReserve& reserve, int size) {
    if (size <= 0) return 0;
    const std::int32_t units = (size + kReserveUnitBytes - 1) / kReserveUnitBytes;
    // The size was rounded up to whole units. A request is refused, with the reserve unchanged,
    // unless kReserveKeepUnits would still be free afterwards: with 10 units free and 4 to keep, 6
    // are granted and 7 are refused.
    if (units + kReserveKeepUnits > reserve.freeCount) return -1;
    reserve.start = reserve.nextFree;
    reserve.nextFree += units;
    reserve.freeCount -= units;
    return 0;
}

// ---- Link -------------------------------------------------------------------------------------------------

const char* TransportNameSuffix() {
    return ChannelPeerSuffix(g_transportKind);
}

LinkOpener StartupLinkOpenerSet(LinkOpener opener) {
    const LinkOpener previous = g_linkOpener;
    g_linkOpener = opener ? opener : &LinkOpenLeast;
    return previous;
}

int StartupTransportKind() {
    return g_transportKind;
}

int StartupLinkRun(const char* directory, LinkOpener opener) {
    // The suffix depends on g_transportKind, so the kind must be read from the settings before
    // this call.
    const std::string name = std::string(kLinkFileBase) + TransportNameSuffix();
    // The directory is joined as it stands and must end in a slash. A directory typed at the
    // question below gets its slash there.
    std::string path = std::string(directory ? directory : "") + name;
    int result = opener(path.c_str());
    while (result == -1) {
        BeepAndStopScript();
        Say(kStartupGroup, 11, "The program link %s was not found. Its directory (or STOP): ", path.c_str());
        InputReadLine(0);
        const char* reply = InputStateGet().line;
        std::string upper(reply);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Cancelled input, the end of the input and a line that begins with the give-up word all
        // leave the loop. Without the end-of-input test, a run fed from a file would repeat the
        // question forever. The word is compared with an upper-case copy, so the directory itself
        // keeps its letter case.
        if (InputWasCancelled() || InputStateGet().inputAtEnd ||
            upper.compare(0, std::strlen(kGiveUpReply), kGiveUpReply) == 0) {
            result = -9;
            break;
        }
        std::string dir(reply);
        // An empty reply gets no slash, so the link is then tried under its bare name and not in
        // the root directory.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        path = dir + name;
        result = opener(path.c_str());
    }
    g_state.linkOpen = result == 0 ? 1 : 0;
    if (!g_state.linkOpen) {
        // Only -2 and -3 have messages of their own. Other failures, including the -9 of a user
        // who gave up above, get the general text.
        if (result == -3) {
            Say(kStartupGroup, 13, "The program link %s%s refused the connection.\n", kLinkFileBase,
                TransportNameSuffix());
        } else if (result == -2) {
            Say(kStartupGroup, 12, "The program link was refused.\n");
        } else {
            ConsolePrint("%s", kLinkOtherFailure);
        }
        PromptShow(MsgTextOr(kStartupGroup, 1, ""), -1);
    }
    g_state.linkResult = result;
    return result;
}

// ---- Settings file ----------------------------------------------------------------------------------------

int SettingsFileState() {
    return g_settingsState;
}

const char* SettingsFilePath() {
    return g_settingsPath.c_str();
}

TreeNode* SettingsRoot() {
    return g_settingsNode;
}

// Puts lines of the form name=value into node, or into the section named by the last [section]
// line, and answers how many lines were rejected. A rejected line does not stop the reading.
// Sections are looked up directly under node, so they do not nest.
int SettingsTextParse(TreeNode* node, const char* text, std::size_t size) {
    int damaged = 0;
    TreeNode* section = node;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r') ++eol;
        const std::string line = Trim(p, eol);
        p = eol;
        // Taking an optional CR and then an optional LF makes CR LF one line end, while a lone CR
        // or a lone LF also ends a line.
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // The tree takes C strings, which would end at an embedded NUL and store a shortened name
        // or value, so such a line is counted as damaged instead.
        if (line.find('\0') != std::string::npos) {
            ++damaged;
            continue;
        }
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // A header without its closing bracket or with an empty name is rejected, and the
            // section in force stays: the lines that follow still go into it.
            if (close == std::string::npos || close == 1) {
                ++damaged;
                continue;
            }
            const std::string name = line.substr(1, close - 1);
            // A section is held from its header until the next valid header or the end of the
            // text. node belongs to the caller and is not released here.
            if (section != node) TreeNodeRelease(section);
            section = nullptr;
            if (TreeChildFind(node, name.c_str(), &section, 0) != kTreeOk &&
                TreeChildCreate(node, name.c_str(), node->flags & kTreeNodeKeep, &section, 0) != kTreeOk) {
                // When the section can be neither found nor made, the lines after it go to node,
                // so that section is not null when ValuePut uses it.
                section = node;
                ++damaged;
            }
            continue;
        }
        // The split is at the first equals sign, so later ones belong to the value: a=b=c gives
        // the key a and the value b=c. A line that starts with the sign has no key and is
        // rejected.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            ++damaged;
            continue;
        }
        const std::string key = Trim(line.data(), line.data() + eq);
        const std::string value = Trim(line.data() + eq + 1, line.data() + line.size());
        if (key.empty() || ValuePut(section, key.c_str(), value.c_str(), 1) != kTreeOk) ++damaged;
    }
    if (section != node) TreeNodeRelease(section);
    return damaged;
}

int SettingsStreamRead(const char* name, TreeNode* node, int keep) {
    std::FILE* file = name ? std::fopen(name, "rb") : nullptr;
    // A null name, a file that cannot be opened and a null node share one answer. The file can be
    // open when node is null, so it is closed on this way out.
    if (!file || !node) {
        if (file) std::fclose(file);
        return -30;
    }
    // The node's own keep flag overrides the argument. Without either, the node is marked as
    // changed once the text has been put in.
    if (node->flags & kTreeNodeKeep) keep = 1;
    std::string text;
    char buffer[4096];
    std::size_t n;
    // The size is tested before the block is added, so the text can pass kTreeFileMax by less than
    // one buffer. What follows in the file is not read.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < kTreeFileMax)
        text.append(buffer, n);
    std::fclose(file);
    // The number of damaged lines is dropped on purpose of the answer: a file with bad lines still
    // gives 0, and its good lines count.
    SettingsTextParse(node, text.data(), text.size());
    if (!keep) node->flags |= kTreeNodeChanged;
    return 0;
}

void SettingsFileOpen(char** vector) {
    (void)vector;
    // The state does not go back to none, so the file is opened once per run and a later call does
    // nothing, even after SettingsFileClose.
    if (g_settingsState != kSettingsStateNone) return;
    g_settingsState = kSettingsStateOpening;
    TreeStoreStart();
    ConfigBlockTableBuild();
    g_settingsState = kSettingsStateOpened;

    // The candidates in order; each but the last is skipped when empty.
    std::string candidates[4] = {g_state.configDirectory, "", g_state.supportDirectory,
                                 kSettingsDefaultDirectory};
    if (const char* env = std::getenv(kSettingsDirectorySetting)) candidates[1] = env;
    g_settingsPath.clear();
    // The first candidate that holds a regular file wins and the search ends there; settings from
    // several directories are not merged. A directory that happens to have the file's name is
    // passed over.
    for (int i = 0; i < 4; ++i) {
        if (candidates[i].empty() && i < 3) continue;
        char* owned = nullptr;
        const char* qualified = PathQualifyDrive(candidates[i].c_str(), &owned);
        if (qualified) {
            // The path is built as a string of its own before owned is freed, since qualified may
            // point into that memory.
            const std::string path = std::string(qualified) + kSettingsFileName;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) g_settingsPath = path;
        }
        MemFree(owned);
        if (!g_settingsPath.empty()) break;
    }
    TreeNode* memory = TreeMemoryRoot();
    if (g_settingsPath.empty() || !memory) SettingsFail(1);
    if (TreeChildFind(memory, kSettingsNodeName, &g_settingsNode, 0) != kTreeOk &&
        TreeChildCreate(memory, kSettingsNodeName, kTreeNodeKeep, &g_settingsNode, 0) != kTreeOk) {
        SettingsFail(1);
    }
    TreeNodeRelease(g_settingsNode);
    if (TreeChildFind(memory, kSettingsAliasName, nullptr, 0) != kTreeOk &&
        TreeAliasLink(g_settingsNode, memory, kSettingsAliasName) != kTreeOk) {
        SettingsFail(1);
    }
    SettingsStreamRead(g_settingsPath.c_str(), g_settingsNode, 1);
    TreeValue* old = nullptr;
    if (TreeValueFind(g_settingsNode, kSettingsDirectoryValue, &old, 1) == kTreeOk) {
        // The value read from the file gives way to the directory the file was found in.
        const int code = TreeValueSet(old, kTreeText, "", -1);
        TreeValueRelease(old);
        if (code != kTreeOk) SettingsFail(2);
    }
    // The cut keeps the last slash, so /etc/draft/x.cfg gives /etc/draft/. A directory longer than
    // 80 characters is stored shortened, while g_settingsPath keeps the full one.
    std::string directory = g_settingsPath.substr(0, g_settingsPath.rfind('/') + 1);
    if (directory.size() > 80) directory.resize(80);
    if (ValuePut(g_settingsNode, kSettingsDirectoryValue, directory.c_str(), 1) != kTreeOk) SettingsFail(3);
    g_settingsState = kSettingsStateRead;
}

void SettingsFileClose() {
    // With the path gone, SettingsNodeReread answers -30. With the node pointer cleared below,
    // SettingsFileValue answers null and SettingsValueSet answers -1.
    g_settingsPath.clear();
    if ((g_settingsState == kSettingsStateOpened || g_settingsState == kSettingsStateRead) &&
        g_settingsNode) {
        // The settings tree lives in the in-memory root, which the tree store frees when it stops.
        g_settingsNode = nullptr;
    }
    g_settingsState = kSettingsStateClosed;
}

int SettingsNodeReread(TreeNode* node) {
    if (!node || g_settingsPath.empty()) return -30;
    // The file's values are put over those in the node and nothing is removed first, so a value
    // that was set since and is absent from the file stays.
    return SettingsStreamRead(g_settingsPath.c_str(), node, 1);
}

int SettingsValueSet(const char* text, const char* value) {
    if (!g_settingsNode || !text) return -1;
    std::string name(text);
    std::string stored = value ? value : "";
    // A value written inside text takes precedence over the value argument. The name is cut before
    // the slash is looked for, so slashes in the value do no harm: Main/Dir=/tmp/x gives the
    // section Main, the name Dir and the value /tmp/x.
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
        stored = Trim(name.data() + eq + 1, name.data() + name.size());
        name = Trim(name.data(), name.data() + eq);
    }
    // The settings format holds one value on a line, so a text with a line end in it could not be
    // written as a setting and is refused.
    if (stored.find_first_of("\r\n") != std::string::npos) return -1;
    TreeNode* node = g_settingsNode;
    TreeNode* section = nullptr;
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
        const std::string sectionName = name.substr(0, slash);
        name = name.substr(slash + 1);
        if (sectionName.empty()) return -1;
        if (TreeChildFind(g_settingsNode, sectionName.c_str(), &section, 0) != kTreeOk &&
            TreeChildCreate(g_settingsNode, sectionName.c_str(), kTreeNodeKeep, &section, 0) != kTreeOk) {
            return -1;
        }
        node = section;
    }
    // An empty name is refused only here, after the section may have been found or made, so that
    // this way out also passes the release of the section below.
    const int code = name.empty() ? -1 : ValuePut(node, name.c_str(), stored.c_str(), 1);
    if (section) TreeNodeRelease(section);
    return code == kTreeOk ? 0 : -1;
}

namespace {
// The parent of node below from (depth first), or null.
TreeNode* SettingsParentOf(TreeNode* from, TreeNode* node) {
    // An alias is not entered, so the search stays within the nodes that really hang below the
    // start and does not follow a link to another part of the tree.
    if (!from || (from->flags & kTreeNodeAlias)) return nullptr;
    for (TreeNode* child = from->child; child; child = child->next) {
        if (child == node) return from;
        if (TreeNode* found = SettingsParentOf(child, node)) return found;
    }
    return nullptr;
}
}  // namespace

int SettingsNodeUnlink(TreeNode* node) {
    // The search matches children only, so the settings root itself has no parent here and is
    // answered as missing, just like a null node or one from another tree.
    TreeNode* parent = node ? SettingsParentOf(g_settingsNode, node) : nullptr;
    return parent ? TreeChildUnlink(parent, node) : kTreeChildMissing;
}

const char* SettingsFileValue(const char* section, const char* key) {
    if (!g_settingsNode || !key) return nullptr;
    TreeNode* node = g_settingsNode;
    TreeNode* child = nullptr;
    if (section && *section) {
        // The section is looked up without being made, so asking for a setting leaves the tree as
        // it was.
        if (TreeChildFind(g_settingsNode, section, &child, 0) != kTreeOk) return nullptr;
        node = child;
    }
    const char* answer = nullptr;
    TreeValue* value = nullptr;
    if (TreeValueFind(node, key, &value, 0) == kTreeOk) {
        int size = 0;
        int type = 0;
        // The first call asks for the type and size without a buffer, and the second fills a
        // buffer of that size. A value that is not text, or has size 0, is answered like a missing
        // one.
        TreeValueGet(value, &type, nullptr, &size);
        if (type == kTreeText && size > 0) {
            g_settingsValue.assign(static_cast<std::size_t>(size), '\0');
            TreeValueGet(value, &type, g_settingsValue.data(), &size);
            // Cutting at the first NUL makes the string's length right whether or not the reported
            // size counts the terminator.
            g_settingsValue.resize(std::strlen(g_settingsValue.c_str()));
            answer = g_settingsValue.c_str();
        }
        TreeValueRelease(value);
    }
    if (child) TreeNodeRelease(child);
    return answer;
}

// ---- Configuration block tables
// -----------------------------------------------------------------------------

namespace {
std::uint8_t g_plotterArea[kConfigPlotterCount * kConfigPlotterLength];
std::uint8_t g_channelArea[kChannelSlots * kConfigDeviceSlotLength];
ConfigBlockDescriptor g_plotterDescriptors[kConfigPlotterCount];
ConfigBlockDescriptor g_channelDescriptors[kChannelSlots];
ConfigBlockDescriptor g_deviceDescriptor;

ConfigBlockDescriptor* StartupDescriptorLookup(int id) {
    if (id == kConfigIdDeviceTable) return &g_deviceDescriptor;
    for (ConfigBlockDescriptor& d : g_plotterDescriptors) {
        if (d.id == id) return &d;
    }
    for (ConfigBlockDescriptor& d : g_channelDescriptors) {
        // Slots below the first user slot all carry the id -1. The test on id keeps a lookup of -1
        // from finding one of them.
        if (d.id == id && id >= 0) return &d;
    }
    return nullptr;
}
}  // namespace

int ConfigBlockTableBuild() {
    for (int slot = 0; slot < kConfigPlotterCount; ++slot) {
        g_plotterDescriptors[slot] = {0, static_cast<std::int16_t>(kConfigIdPlotterFirst + slot),
                                      kConfigPlotterLength, 29, g_plotterArea + slot * kConfigPlotterLength};
    }
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        const int id = slot < kChannelFirstUserSlot ? -1 : kConfigIdDeviceSlotFirst + slot;
        g_channelDescriptors[slot] = {0, static_cast<std::int16_t>(id), kConfigDeviceSlotLength, 32,
                                      g_channelArea + slot * kConfigDeviceSlotLength};
    }
    g_deviceDescriptor = {0, kConfigIdDeviceTable, kConfigDeviceTableLength, 0, g_deviceTable};
    // The setter answers the record that was in force, so the least record is put in for a moment
    // just to get hold of it. It goes back with the lookup alone replaced, and the other hooks
    // stay as they were.
    ConfigBlockHooks hooks = ConfigBlockHooksSet(ConfigBlockHooksLeast());
    hooks.descriptorLookup = &StartupDescriptorLookup;
    ConfigBlockHooksSet(hooks);
    return kChannelSlots;
}

// ---- Temporary directory ----------------------------------------------------------------------------------

int TempFilesReopen(int flags) {
    (void)flags;
    TempDirectoryTextsSet(g_state.tempDirectory, nullptr);
    const char* now = TempDirectory(0);
    if (!now || !*now) return -1;
    // A directory other than the one asked for means that the request was not taken up. With no
    // directory asked for, any usable one will do.
    if (g_state.tempDirectory && std::strcmp(now, g_state.tempDirectory) != 0) return -1;
    return 0;
}

void TempDirUpdate() {
    const std::uint8_t* device = ConfigDeviceRecord();
    const std::string text = RecordText(device, kDeviceConfigTempDir, kDeviceConfigTempDirMax);
    char* fresh = nullptr;
    if (!text.empty()) {
        char* owned = nullptr;
        const char* qualified = PathQualifyDrive(text.c_str(), &owned);
        if (qualified) fresh = TextCopy(qualified);
        MemFree(owned);
        // A text that names no directory: the default temporary directory stays.
        if (!fresh) return;
    }
    const char* held = g_state.tempDirectory;
    // An unchanged directory, or none before and none now, needs no reopening. fresh is freed
    // because nothing has taken it over yet; past this point g_state owns it.
    if ((!fresh && !held) || (fresh && held && std::strcmp(fresh, held) == 0)) {
        MemFree(fresh);
        return;
    }
    MemFree(g_state.tempDirectory);
    g_state.tempDirectory = fresh;
    if (fresh && access(fresh, W_OK) != 0) return;
    if (TempFilesReopen(2) != 0) {
        // fresh is the same pointer as g_state.tempDirectory by now, so the message must be
        // printed before the text is freed.
        Say(kTempDirGroup, 1, "The temporary directory %s cannot be used; the default one is used.\n",
            fresh ? fresh : "");
        MemFree(g_state.tempDirectory);
        g_state.tempDirectory = nullptr;
        TempDirectoryTextsSet(nullptr, nullptr);
        TempDirectory(0);
    }
}

// ---- Banner
// -------------------------------------------------------------------------------------------------

int BannerDetailFlag = 0;
int BuildOptionWord = 0;

StartupOutputFn StartupOutputSet(StartupOutputFn output) {
    const StartupOutputFn previous = g_output;
    g_output = output ? output : &ConsoleStartupOutput;
    return previous;
}

const char* SystemDescriptionText() {
    if (g_systemText.empty()) {
        struct utsname u;
        if (uname(&u) == 0) {
            // The leading number is the major release, put there for the banner to pick the system
            // kind from: release 6.8.0 on an x86_64 Linux gives 6 Linux 6.8.0 x86_64.
            g_systemText =
                std::to_string(std::atoi(u.release)) + " " + u.sysname + " " + u.release + " " + u.machine;
        } else {
            g_systemText = "0 unknown";
        }
    }
    return g_systemText.c_str();
}

void SystemDescriptionTextSet(const char* text) {
    g_systemText = text ? text : "";
}

int BannerSystemKindItem(int number, int codePage) {
    if (codePage != 13665) {
        // With other code pages the last digit decides, without regard to sign, so 805 and 5 both
        // give item 15. The answer -1 asks for the fixed system text instead of a message, and 0
        // means that no kind is shown.
        switch ((number < 0 ? -number : number) % 10) {
            case 1:
                return 14;
            case 4:
                return 17;
            case 5:
                return 15;
            case 6:
                return 16;
            case 7:
                return -1;
            case 8:
                return 18;
            default:
                return 0;
        }
    }
    // Here the whole number counts, not its last digit, and the items are ordered differently: 805
    // - 802 is 3 and gives item 16. Numbers outside 802 to 807 give 0.
    switch (number - 802) {
        case 0:
        case 1:
            return 14;
        case 2:
            return 18;
        case 3:
            return 16;
        case 4:
            return 15;
        case 5:
            return 17;
        default:
            return 0;
    }
}

int StartupBannerShow(int mode) {
    if (mode == 3) {
        InputStateGet().line[0] = '\0';
        InputReadLine(0);
    }
    // Modes 0, 2 and 3 differ for the caller only; the output function gets 0 for all three. Other
    // modes are passed through unchanged.
    const int outMode = (mode == 0 || mode == 2 || mode == 3) ? 0 : mode;
    char line[512];
    int lines = 0;
    auto put = [&](const char* text) {
        // Several lines are built in the same buffer, so an output function that wants to keep a
        // text must copy it before it returns.
        g_output(text, outMode);
        ++lines;
    };
    put(kProgramTitleText);
    FormatToBufferN(line, sizeof line, MsgTextOr(kBannerGroup, 4, "Release %s"), kReleaseText);
    put(line);
    if (BannerDetailFlag & 1) {
        for (int item = 5; item <= 9; ++item) put(MsgTextOr(kBannerGroup, item, ""));
    }
    FormatToBufferN(line, sizeof line, MsgTextOr(kBannerGroup, 11, "%s %s of %s, number %d"), kIdentFirstText,
                    kIdentSecondText, g_state.dateText, kIdentNumber);
    put(line);
    // A special build shows one line here instead of the system lines. Without the detail lines
    // that makes 4 lines; an ordinary build has 4, or 5 when the system kind has a text, and the
    // detail flag adds 5.
    if (BuildOptionWord) {
        put(MsgTextOr(kBannerGroup, 12, "Special build."));
    } else {
        const char* system = SystemDescriptionText();
        // The system text starts with the number that picks the system kind below; the line names the system.
        const char* name = system;
        while (*name >= '0' && *name <= '9') ++name;
        while (*name == ' ') ++name;
        FormatToBufferN(line, sizeof line, MsgTextOr(kBannerGroup, 13, "Running on %s."), name);
        put(line);
        // The number at the start of the system text picks the item: a text starting with 6 gives
        // item 16 under the usual code pages. An unknown system starts with 0 and gets no kind
        // line.
        const int item = BannerSystemKindItem(std::atoi(system), MsgTableCodePageNumber());
        const char* kind = item == -1 ? kSystemKindText
                           : item > 0 ? MsgTextOr(kBannerGroup, item, "")
                                      : nullptr;
        if (kind && *kind) {
            FormatToBufferN(line, sizeof line, MsgTextOr(kBannerGroup, 19, "(%s)"), kind);
            put(line);
        }
    }
    return lines;
}

// ---- The start-up
// -------------------------------------------------------------------------------------------

int ProgramStartup(int count, char** vector) {
    // A second call does no work and answers the flags of the first. The flags are 16 bits wide
    // and the cast keeps their sign, so the answer is negative when the top bit is set.
    if (g_startupRan) return static_cast<std::int16_t>(g_state.flags);
    g_startupRan = true;
    StartupState& s = g_state;
    // Both fields are zero only when the state has been neither reset nor used. A reserve already
    // prepared by ProgramStartupStateReset is left as it is.
    if (s.reserve.freeCount == 0 && s.reserve.nextFree == 0) s.reserve.freeCount = kReserveInitialFree;
    s.numericSecond = kNumericSecondDefault;
    if (s.versionText[0] == '\0')
        CopyBounded(s.versionText, sizeof s.versionText, kProgramVersionStored + kVersionTextSkip);
    // 1.
    EngineAllocHandlerInstall();
    s.alternateMode = 0;
    // 2.
    count = StartupSwitchTake(count, vector, &s.flags);
    // 3. The support directory (settings file candidates), then the settings file and its two settings.
    const char* support = std::getenv(kSupportDirectoryVariable);
    char* owned = nullptr;
    const char* qualified = PathQualifyDrive(support && *support ? support : DRAFTER_DATA_DIR, &owned);
    CopyBounded(s.supportDirectory, sizeof s.supportDirectory, qualified ? qualified : "");
    MemFree(owned);
    owned = nullptr;
    SettingsFileOpen(vector);
    const char* supportPathSetting = SettingsFileValue(kSettingsStartupSection, kSettingSupportPath);
    // The text is copied at once, because the next SettingsFileValue call reuses the buffer behind
    // the pointer.
    std::string supportPath = supportPathSetting ? supportPathSetting : "";
    const char* configSetting = SettingsFileValue(kSettingsStartupSection, kSettingConfigDirectory);
    std::string configHeld = configSetting ? configSetting : "";
    // An empty value is a setting left unset.
    const bool configIsHeld = configSetting != nullptr && *configSetting != '\0';
    // 4. The search path: the current directory, the support directory, the setting's directories.
    int n = 0;
    qualified = PathQualifyDrive(".", &owned);
    s.searchPath[n++] = TextCopy(qualified ? qualified : "./");
    MemFree(owned);
    owned = nullptr;
    s.searchPath[n++] = TextCopy(s.supportDirectory);
    // The setting is cut at semicolons: for a;b the entries start at 0 and 2, and at then becomes
    // 4, past the size of 3, which ends the loop. Entries beyond kSearchPathMax are dropped.
    for (std::size_t at = 0; at <= supportPath.size() && !supportPath.empty() && n < kSearchPathMax;) {
        std::size_t end = supportPath.find(';', at);
        if (end == std::string::npos) end = supportPath.size();
        const std::string entry = supportPath.substr(at, end - at);
        qualified = entry.empty() ? nullptr : PathQualifyDrive(entry.c_str(), &owned);
        // An entry that is empty or names no directory is stored as an empty text, not as null,
        // since a null would end the table early. SearchPathClean drops these entries afterwards.
        s.searchPath[n++] = TextCopy(qualified ? qualified : "");
        MemFree(owned);
        owned = nullptr;
        at = end + 1;
    }
    // The loop can stop with n equal to kSearchPathMax, so the table needs one more entry than
    // that for the closing null.
    s.searchPath[n] = nullptr;
    // Driver modules are code the program runs: they come from the support directory and the setting's
    // directories only, never from the current directory (entry 0), which may be any folder the user is in.
    std::vector<std::string> driverDirectories;
    // This list must be built before SearchPathClean runs. When the program is started in the
    // support directory, entry 1 equals entry 0 and is removed there, and a list taken afterwards
    // would lack the support directory.
    for (int i = 1; i < n; ++i)
        if (s.searchPath[i] && *s.searchPath[i]) driverDirectories.emplace_back(s.searchPath[i]);
    // 5.
    SearchPathClean(s.searchPath, 0);
    // Driver modules are looked up in the support directories, then in the program's own directory.
    {
        char self[kPathMax] = {};
        // readlink writes no terminator, so the answered length sets the end of the string. When
        // it fails the directory is empty; otherwise the text is cut after the last slash, so
        // /opt/draft/run gives /opt/draft/.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string programDirectory = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
        programDirectory = programDirectory.substr(0, programDirectory.rfind('/') + 1);
        SupportDirInit(programDirectory.c_str());
        // The pointers borrow the strings of driverDirectories, which must not change while this
        // list is in use. A null marks its end.
        std::vector<const char*> directories;
        for (const std::string& directory : driverDirectories) directories.push_back(directory.c_str());
        directories.push_back(nullptr);
        SupportDirectoriesSet(directories.data(), SupportDirDefault());
        // The configuration check below loads the configured devices' drivers.
        DriverModulesInstall();
    }
    // 6. The message file.
    char messagePath[kPathMax];
    if (PathResolve(kPathQuiet, s.supportDirectory, kMessageFileBase, kMessageFileExtension, nullptr, nullptr,
                    messagePath) != kPathDone ||
        access(messagePath, R_OK) != 0) {
        FatalErrorExit(kNoMessageFile, kMessageFileBase, kMessageFileExtension, s.supportDirectory);
    }
    // A file that cannot be read ends the program; a message the file lacks is not fatal, since every text
    // is looked up with a built-in text to fall back on.
    s.messageCheck = MsgTableOpen(messagePath, [](const MsgTableError& error) {
        if (error.code > kMsgErrBadTrailer && error.code != kMsgErrNoMemory && error.code != kMsgErrNoFileIo)
            return;
        char text[256];
        FatalErrorExit("%s", MsgTableErrorText(error, text, sizeof text));
    });
    auto accepted = [&]() {
        const char* p = kAcceptedChecks + 1;
        // The first byte is the count and p steps over one decimal text and its NUL at a time. It
        // is read as unsigned so that a count above 127 would not turn negative.
        for (int i = 0; i < static_cast<unsigned char>(kAcceptedChecks[0]); ++i, p += std::strlen(p) + 1) {
            if (s.messageCheck == std::strtoll(p, nullptr, 10)) return 1;
        }
        return 0;
    };
    s.messageAccepted = accepted();
    // 7. The input's line reader exists already (input/line_input.h).
    // 8.
    if (s.dateText[0] == '\0') {
        int year = 0, month = 0, day = 0;
        // The date is taken from the version text only when all three numbers are found; otherwise
        // it stays empty. A one-digit month or day is padded, so month 3 prints as 03.
        if (std::sscanf(s.versionText, kVersionDateScan, &year, &month, &day) == 3) {
            char date[32];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
            CopyBounded(s.dateText, sizeof s.dateText, date);
        }
    }
    // 9.
    StartupBannerShowOnce();
    // The check value has been known since step 6, but the program ends only here, after the
    // banner, so the user can see which program refuses the file.
    if (!s.messageAccepted) FatalErrorExit(kForeignMessageFile, messagePath);
    // 10, 11.
    DrawingNameTake(count, vector, s.drawingName);
    ScriptFileTake(count, vector, s);
    // 12. The configuration directory: the setting, else the profile directory the application chose, else
    // the support directory.
    std::string configDirectory;
    if (configIsHeld) {
        qualified = PathQualifyDrive(configHeld.c_str(), &owned);
        configDirectory = qualified ? qualified : "";
        MemFree(owned);
        owned = nullptr;
    } else {
        // At this point s.configDirectory still holds what was set before the start-up, which
        // SettingsFileOpen used as its first candidate. It is overwritten below with the directory
        // chosen here.
        configDirectory = s.configDirectory[0] ? s.configDirectory : s.supportDirectory;
    }
    if (configDirectory.empty()) {
        char text[256];
        FormatToBufferN(text, sizeof text,
                        MsgTextOr(kStartupGroup, 3, "The configuration directory %s cannot be used."),
                        configIsHeld ? configHeld.c_str() : kNoConfigDirectoryDefault);
        FatalErrorExit("%s", text);
    }
    CopyBounded(s.configDirectory, sizeof s.configDirectory, configDirectory.c_str());
    // The file name is joined without a separator, so the directory must already end in a slash.
    ConfigFileNameSet((configDirectory + kConfigFileName).c_str());
    // 13.
    CodePageSetup(MsgTableCodePageName(), nullptr);
    // 14.
    ConfigurationCheck(s);
    // 15.
    const int reserveSize = RecordGet16(ConfigDeviceRecord(), kDeviceConfigReserve);
    // A missing configuration needs no test of its own here: the defaults wipe the device record,
    // so its reserve size is 0.
    if (reserveSize > 0 && !(s.flags & (kStartupConfigForeign | kStartupDeviceFailed))) {
        if (EngineReserveTake(s.reserve, reserveSize) != 0) {
            Say(kStartupGroup, 10, "Not enough memory for the engine reserve of %d bytes.\n", reserveSize);
            // The size is reported rounded up to a multiple of 16: 100 becomes 112.
            OutOfMemory(static_cast<std::size_t>((reserveSize + 15) / 16) * 16);
        }
    }
    // 16. The numeric settings: the object pager's period and heap limit.
    const char* first = SettingsFileValue(kSettingsStartupSection, kSettingNumericFirst);
    s.numericFirst = first ? std::atoi(first) : 0;
    const char* second = SettingsFileValue(kSettingsStartupSection, kSettingNumericSecond);
    // The number is read in a wider type so that one too large for 32 bits fails the range test
    // below instead of wrapping into it. Zero, negative, unreadable and too large values all give
    // the default.
    const long long secondValue = second ? std::atoll(second) : 0;
    s.numericSecond = secondValue > 0 && secondValue <= kNumericSecondDefault
                          ? static_cast<std::int32_t>(secondValue)
                          : kNumericSecondDefault;
    PagingSettingsLoad();
    // 17.
    g_transportKind = ChannelKindSetting(SettingsFilePath());
    // The hello needs an open link, so it is sent only after result 0. A link that failed to open
    // does not end the start-up.
    if (StartupLinkRun(s.supportDirectory, g_linkOpener) == 0) LinkHello();
    s.messageAccepted = accepted();
    // 18.
    return static_cast<std::int16_t>(s.flags);
}

}  // namespace drafter
