// The engine's start-up: the command line, the support directories and the search path, the message file,
// the banner, the drawing and script named on the command line, the configuration and the output devices,
// the engine reserve, the numeric settings and the link to the list-language interpreter.
//
// The application runs ProgramStartup once, after its platform set-up and before any class is registered,
// and keeps the flags it answers; a non-zero flag word runs the device configuration step:
//
//     const int flags = ProgramStartup(argc, argv);   // 0x1 .. 0x10, see kStartup... below
//     if (flags != 0) DeviceConfigStartup(flags);
//
// Start-up also owns the steps only it uses: the engine's allocation-failure handler, the settings file
// (settings.ini, read into the named tree store: a section a node, a key a text value), the descriptor
// tables of the configuration blocks, the temporary-directory check and the banner. The pieces of
// ProgramStartup that decide something (the switch, the search path, the drawing name, the script, the
// configuration check, the reserve, the link question) are separate functions so that they can be run on
// their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/path.h"

namespace drafter {

struct TreeNode;

// ---- Start-up flags -------------------------------------------------------------------------------------

constexpr std::uint16_t kStartupConfigMissing = 0x1;  // block 0 of the configuration is empty
constexpr std::uint16_t kStartupConfigForeign = 0x2;  // the configuration belongs to another version
constexpr std::uint16_t kStartupDeviceFailed = 0x4;   // an output device could not be loaded or activated
constexpr std::uint16_t kStartupSwitchR = 0x8;        // the command line began with the -r switch
constexpr std::uint16_t kStartupQuit = 0x10;          // the device configuration step asks to quit

// ---- Fixed names and texts ------------------------------------------------------------------------------

// The program's title and name texts, and its version text as the application keeps it: the first
// kVersionTextSkip characters are a marker that the application drops at start-up; what is left is the
// version text written into block 0 of every configuration (so a configuration of another version is
// recognised) and scanned for its date.
inline constexpr const char* kProgramTitleText = "Drafter";
inline constexpr const char* kProgramNameText = "drafter";
inline constexpr const char* kProgramVersionStored = "@(#)drafterDrafter 1.0 of 2026-12-16";
constexpr std::size_t kVersionTextSkip = 11;
// The scan of the version text for its date (year, month, day), and the date text made from it.
inline constexpr const char* kVersionDateScan = "%*s %*s of %d-%d-%d";
constexpr std::size_t kVersionDateMax = 10;
// The release text of message (52, 4) and the identification texts and number of message (52, 11).
inline constexpr const char* kReleaseText = "1.0";
inline constexpr const char* kIdentFirstText = "Drafter";
inline constexpr const char* kIdentSecondText = "console";
constexpr int kIdentNumber = 1;
// The stored system-kind text of the banner's digit 7.
inline constexpr const char* kSystemKindText = "a Unix-like system";

// The message file: base name and extension, looked for in the support directory.
inline constexpr const char* kMessageFileBase = "drafter";
inline constexpr const char* kMessageFileExtension = ".msg";
// The settings file and its fixed default directory ("" is the current directory).
inline constexpr const char* kSettingsFileName = "settings.ini";
inline constexpr const char* kSettingsDefaultDirectory = "";
// The settings-directory setting: the environment variable that may name the settings file's directory,
// and the value of the settings tree's root that start-up sets to the directory the file was found in.
inline constexpr const char* kSettingsDirectorySetting = "DRAFTER_SETTINGS_DIR";
inline constexpr const char* kSettingsDirectoryValue = "SettingsDirectory";
// The settings tree: a node of the in-memory root, linked once more under its alias.
inline constexpr const char* kSettingsNodeName = "settings";
inline constexpr const char* kSettingsAliasName = "profile";
// The section and keys start-up reads from the settings file.
inline constexpr const char* kSettingsStartupSection = "Startup";
inline constexpr const char* kSettingSupportPath = "SupportPath";          // further support directories
inline constexpr const char* kSettingConfigDirectory = "ConfigDirectory";  // the configuration directory
inline constexpr const char* kSettingNumericFirst = "PagingPeriod";        // the two numeric settings
inline constexpr const char* kSettingNumericSecond = "PagingHeapLimit";
// The audit's section and its key: non-zero writes the audit report beside the drawing.
inline constexpr const char* kSettingsAuditSection = "Audit";
inline constexpr const char* kSettingAuditReportFile = "ReportFile";
// The support directory: the environment variable that may name it, else the program's data directory.
inline constexpr const char* kSupportDirectoryVariable = "DRAFTER_SUPPORT";
// The interpreter link: its file's base name, the transport suffixes by transport kind, the give-up reply.
inline constexpr const char* kLinkFileBase = "dflink";
inline constexpr const char* kGiveUpReply = "STOP";

// Message groups and items of start-up.
constexpr int kStartupGroup = 67;
constexpr int kBannerGroup = 52;
constexpr int kTempDirGroup = 56;

// ---- Limits ---------------------------------------------------------------------------------------------

constexpr int kSearchPathMax = 24;  // entries of the search path, the current directory's included
constexpr int kDeviceSlots = 32;    // output-device records of block 34
constexpr int kFixedDevices = 3;    // devices checked beyond the configured count
// The engine reserve: units of 16 bytes; a reserve must leave this many units free.
constexpr int kReserveUnitBytes = 16;
constexpr int kReserveKeepUnits = 324;
constexpr std::int32_t kReserveInitialFree = 16384;
// The second numeric setting when it is unset or not above 0.
constexpr std::int32_t kNumericSecondDefault = 2147483647;

// ---- Configuration records ------------------------------------------------------------------------------
// Fields of the device configuration record (block 1) that start-up reads, and of the 288-byte output
// device records (block 34). Both records are stored in users' configuration files: never move a field.

constexpr std::size_t kDeviceConfigStatus = 0;   // 16-bit status word
constexpr std::size_t kDeviceConfigCount = 2;    // 16-bit count of configured devices
constexpr std::size_t kDeviceConfigReserve = 4;  // 16-bit engine reserve in bytes
constexpr std::size_t kDeviceConfigTempDir = 8;  // temporary-file directory text
constexpr std::size_t kDeviceConfigTempDirMax = 80;
constexpr std::size_t kDeviceConfigMenuName = 1024;  // the configured menu name text
constexpr std::size_t kDeviceConfigMenuNameMax = 256;
constexpr std::size_t kDeviceRecordSize = 288;
constexpr std::size_t kDeviceRecordName = 0;  // 80 bytes
constexpr std::size_t kDeviceRecordNameMax = 80;
constexpr std::size_t kDeviceRecordDriver = 86;  // driver file name, 80 bytes
constexpr std::size_t kDeviceRecordDriverMax = 80;
constexpr std::size_t kDeviceRecordActive = 170;  // 16-bit active word

std::uint16_t RecordGet16(const std::uint8_t* record, std::size_t offset);
void RecordPut16(std::uint8_t* record, std::size_t offset, std::uint16_t value);

// ---- Start-up state -------------------------------------------------------------------------------------

struct EngineReserve {
    std::int32_t nextFree;   // units
    std::int32_t freeCount;  // units
    std::int32_t start;      // first unit of the block reserved for the configured size
};

struct StartupState {
    std::uint16_t flags;
    std::uint16_t alternateMode;
    char drawingName[kPathMax];  // as given, suffix included; empty when none
    std::int16_t scriptState;    // 7 when the command line named a script that was found, else 0
    char scriptPath[kPathMax];
    std::uint32_t scriptStamp;
    char supportDirectory[kPathMax];       // qualified, ending in '/'
    char configDirectory[kPathMax];        // qualified, ending in '/'
    char* searchPath[kSearchPathMax + 1];  // null-terminated; entry 0 is the current directory's
    std::int64_t messageCheck;
    int messageAccepted;
    char versionText[64];
    char dateText[kVersionDateMax + 1];
    char* tempDirectory;                       // null when none is configured
    std::uint16_t deviceStatus[kDeviceSlots];  // bit 0: the device failed at start-up
    EngineReserve reserve;
    std::int32_t numericFirst;
    std::int32_t numericSecond;
    int linkOpen;
    int linkResult;
};
// The engine's start-up state (one per process).
StartupState& ProgramStartupState();
// Puts it back to its start values (search path and texts freed).
void ProgramStartupStateReset();

// The output-device table of block 34 (32 records of 288 bytes).
std::uint8_t* DeviceTable();

// ---- The start-up ---------------------------------------------------------------------------------------

// Runs the start-up in its order and answers the flags, sign-extended. Runs once per process.
int ProgramStartup(int count, char** vector);

// Installs the engine's allocation-failure handler over the pool allocator's, keeping the previous one: a
// shortage (kind 2) still answers null, so that allocations fail with their status; every other failure
// ends the program through FatalErrorExit.
void EngineAllocHandlerInstall();

// Step 2. With at least two arguments and argument 1 "-r" or "-R" (names of other forms are paths here),
// sets kStartupSwitchR in *flags and removes it from the vector. "#" arguments are never switches. The new
// count.
int StartupSwitchTake(int count, char** vector, std::uint16_t* flags);

// Step 5. Cleans the null-terminated table of search-path entries (texts from MemAlloc, freed when they go):
// for each entry i, a later entry that is null or empty, equals the current directory's text (entry
// currentIndex, which itself stays) or equals entry i is removed, and the entry moved into its place is
// examined next. The count left.
int SearchPathClean(char** table, int currentIndex);

// Step 10. The drawing name from argument 1 (not a "#" placeholder): cut at the first "=", else at the
// first ","; the part before is checked with PathResolve (flags 266); when it passes the whole argument is
// copied into out (kPathMax bytes) and 1 answered. 0 leaves out as it was.
int DrawingNameTake(int count, char* const* vector, char* out);

// Step 11. The script from argument 2 (not a "#" placeholder), searched along the search path with the
// script extension (PathSearch, flags 40): found, the state is 7 with its path and stamp; else 0. The state.
int ScriptFileTake(int count, char* const* vector, StartupState& state);

// Step 14. The configuration check on state.flags with the blocks of the configuration file: may print
// the banner and messages (67, 4), (67, 5) or (67, 6), (67, 7), (67, 20). The flags.
std::uint16_t ConfigurationCheck(StartupState& state);
// The default configuration: block 0 the version text, the device configuration record and the device
// table at their defaults (nothing written).
void ConfigurationDefaults(StartupState& state);

// Step 15. Takes (size + 15) / 16 units of the reserve for a configured size above 0: 0 taken (or nothing
// to take), -1 when the units and kReserveKeepUnits would exceed the free count (nothing changed).
int EngineReserveTake(EngineReserve& reserve, int size);

// Step 17. The link opener answers 0 open, -1 link file not found, -2 and -3 refusals, other negatives
// other failures.
using LinkOpener = int (*)(const char* path);
// Opens the link at the link file in directory (ending in '/'): while the opener answers -1 the user is
// asked for the link file's directory; a cancel, the end of the input or the give-up reply give -9. Says
// why when the link is not open. The last result.
int StartupLinkRun(const char* directory, LinkOpener opener);
// The file-name suffix of the list-language module for the transport kind read at step 17 (the request
// channel's ChannelPeerSuffix).
const char* TransportNameSuffix();
// The transport kind step 17 read from the settings (Transport of [Drafter]; task when empty).
int StartupTransportKind();
// Installs the opener step 17 runs (null: the stand-in that answers -4) → the previous one. The program
// installs the request channel's (ProgramLinkOpen) before it starts.
LinkOpener StartupLinkOpenerSet(LinkOpener opener);
// Step 17's hello: op 10 with this protocol level at offset 2.
inline constexpr int kChannelOpHello = 10;
inline constexpr int kChannelHelloLevel = 13;

// The device configuration step, DeviceConfigStartup, is the device configuration module's
// (commands/plot/device_config.h).

// ---- The settings file ----------------------------------------------------------------------------------

constexpr int kSettingsStateNone = 0;
constexpr int kSettingsStateOpening = 1;
constexpr int kSettingsStateOpened = 2;
constexpr int kSettingsStateRead = 3;
constexpr int kSettingsStateClosed = 4;
int SettingsFileState();

// Opens and reads the settings file once (later calls do nothing). A file found nowhere, or a settings
// tree that cannot be made, ends the program (code 1); the settings-directory value that cannot be
// replaced ends it with code 2 or 3.
void SettingsFileOpen(char** vector);
// Frees the file name, releases the settings tree when it was opened or read; state 4.
void SettingsFileClose();
// The settings file's full path ("" before it was found).
const char* SettingsFilePath();
// The settings tree (null before SettingsFileOpen).
TreeNode* SettingsRoot();
// The text of key in section of the settings tree, or null.
const char* SettingsFileValue(const char* section, const char* key);

// Reads the settings file name into node: a section a child node, a key a text value (a later repeat of a
// key replaces the value). keep is forced to 1 for a node marked kept; a node read without keep is marked
// changed. 0, or -30 when the file cannot be opened.
int SettingsStreamRead(const char* name, TreeNode* node, int keep);
// Reads the settings file into node again (SettingsStreamRead, kept). The read's non-zero result, else 0.
int SettingsNodeReread(TreeNode* node);
// Sets a setting of the settings tree: text is "name" or "name=value" (its value then wins over value); a
// name "section/key" names a key of a section (made when missing), else a key of the tree's root. 0, or -1
// when the text names nothing or the value cannot be stored.
int SettingsValueSet(const char* text, const char* value);
// Takes node out of the settings tree and frees it (TreeChildUnlink on its parent): a section or a key's
// node goes with what it holds; the parent is marked changed unless the name begins with "[" or the parent
// is kept. 0, or kTreeChildMissing when node is not in the settings tree.
int SettingsNodeUnlink(TreeNode* node);
// Reads the text of a settings file (size bytes) into node. The number of lines that were not understood.
int SettingsTextParse(TreeNode* node, const char* text, std::size_t size);

// ---- Configuration blocks -------------------------------------------------------------------------------

// Fills the descriptor tables of the resident configuration blocks (plotter settings 4 + slot, channel
// settings 35 + slot from the first user slot, the output devices 34) and installs their lookup. The
// number of channel slots.
constexpr int kChannelSlots = 32;
constexpr int kChannelFirstUserSlot = 2;
int ConfigBlockTableBuild();

// ---- Temporary directory --------------------------------------------------------------------------------

// Follows the temporary-file directory of the device configuration record (see the source).
void TempDirUpdate();
// Reopens the temporary files in the temporary directory: new temporary streams and their swap files go
// there. -1 when it cannot be used, else 0.
int TempFilesReopen(int flags);

// ---- The banner -----------------------------------------------------------------------------------------

// The start-up output routine: one line per call with the output mode. Console mode prints the line.
using StartupOutputFn = void (*)(const char* line, int mode);
// Installs the routine (null: print on the console) and answers the previous one.
StartupOutputFn StartupOutputSet(StartupOutputFn output);
// The system description text (the kernel's major number first) and the banner detail and build option
// words.
const char* SystemDescriptionText();
void SystemDescriptionTextSet(const char* text);
extern int BannerDetailFlag;
extern int BuildOptionWord;
// Prints the banner with the mode (0, 2, 3 or another). The number of lines written.
int StartupBannerShow(int mode);
// The banner's system-kind line for the system text's leading number and the message file's code page:
// the item of group 52, -1 for the stored system-kind text, 0 for none.
int BannerSystemKindItem(int number, int codePage);

}  // namespace drafter
