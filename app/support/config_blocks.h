// Configuration file blocks: start-up settings, output-device and plotter records, the device table, the
// device-link settings and the stored settings of the named I/O channels, kept as numbered blocks in one
// configuration file (drafter.dfk in the user's configuration directory).
//
// The file is a root of the named tree store (foundation/tree_store.h); a block is a named child node of it,
// holding the block's record as one counted-bytes value (owners fill their records field by field). A block
// id belongs to one of 15 ranges; the range gives the block its name and the filer that transfers its first
// part. A caller locates a block and then transfers it, or uses the load and save forms:
//
//   ConfigBlockLoad(kConfigIdSettings, record, kConfigSettingsLength);   // zeros when the file lacks it
//   ConfigBlockSave(kConfigIdSettings, record, kConfigSettingsLength);
//   ConfigFlush();                                                       // writes the file back
//
// Blocks that start-up lists in its descriptor tables are resident: read from the file once, then served
// from memory; a save refreshes the resident copy.
//
// Configuration errors (reported through the error report hook, and returned): 2 the flush failed, 4 a
// block could not be written, 5 an id lies in no range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct TreeNode;

// ---- Block ids and lengths
// --------------------------------------------------------------------------------- The ids and lengths are
// the keys and record sizes of blocks in users' configuration files: never change.

constexpr int kConfigIdStartup = 0;           // start-up record
constexpr int kConfigIdDevice = 1;            // device configuration record
constexpr int kConfigIdSettings = 3;          // settings record
constexpr int kConfigIdPlotterFirst = 4;      // plotter settings of plotter configuration n: 4 + n
constexpr int kConfigPlotterCount = 29;       //   n = 0 .. 28
constexpr int kConfigIdPlotterCurrent = 33;   // the current plotter settings
constexpr int kConfigIdDeviceTable = 34;      // 32 output-device records of 288 bytes
constexpr int kConfigIdDeviceSlotFirst = 35;  // device record of device slot n: 35 + n (36 is taken below)
constexpr int kConfigDeviceSlotCount = 32;    //   n = 0 .. 31
constexpr int kConfigIdDeviceLink = 36;       // device-link settings
constexpr int kConfigIdChannelFirst = 67;     // stored settings of I/O channel n: 67 + n
constexpr int kConfigChannelCount = 44;       //   n = 0 .. 43

constexpr int kConfigStartupLength = 30;
constexpr int kConfigDeviceLength = 1412;
constexpr int kConfigSettingsLength = 1056;
constexpr int kConfigPlotterLength = 487;
constexpr int kConfigDeviceTableLength = 9216;
constexpr int kConfigDeviceSlotLength = 3176;
constexpr int kConfigDeviceLinkLength = 472;
constexpr int kConfigChannelLength = 1192;

// ---- Ranges ----------------------------------------------------------------------------------------------

// A filer transfers a block's part: direction 1 reads into the buffer, 0 writes from it; non-zero on
// success.
constexpr int kConfigRead = 1;
constexpr int kConfigWrite = 0;
using ConfigBlockFiler = int (*)(int direction, TreeNode* block, void* buffer, int length);

struct ConfigBlockRange {
    std::int32_t firstId;
    std::int32_t count;
    std::int32_t reserved;
    const char* nameTemplate;  // for a count of 2 or more: "#" followed by the base number
    ConfigBlockFiler filer;    // transfers the first part of a block of the range
};
constexpr int kConfigRangeCount = 15;
// The range table, searched in order (single ids first, so that 36 is the device-link block and not a
// device slot). Its names are the block names in users' files: never change one.
const ConfigBlockRange* ConfigBlockRanges();

// Block names: at most 19 characters in a buffer of 20.
constexpr std::size_t kConfigBlockNameSize = 20;
// The name of id in range (which must hold it): count 1 or less, the template bounded to 19 characters;
// else the template up to and including its first "#", base + (id - first id) in decimal where base is the
// number after the "#", then the rest of the template after the digits (a template without "#" is used
// unchanged). Writes buffer (kConfigBlockNameSize bytes) and returns it.
char* ConfigBlockNameCompose(const ConfigBlockRange& range, int id, char* buffer);

// The names of the values that hold a block's parts: the first part (the range filers) and the parts of
// later transfers (the default filer: the prefix and the transfer's number).
inline constexpr const char* kConfigRecordValueName = "record";
inline constexpr const char* kConfigPartValuePrefix = "part";

// ---- Resident blocks
// ---------------------------------------------------------------------------------------

constexpr std::uint16_t kConfigDescriptorValid = 0x1;  // the resident copy is valid
struct ConfigBlockDescriptor {
    std::uint16_t status;
    std::int16_t id;
    std::int32_t size;
    std::int32_t kind;
    void* data;  // the resident copy (size bytes)
};

// ---- Hooks -----------------------------------------------------------------------------------------------

struct ConfigBlockHooks {
    // The descriptor of an id, or null (least form: null for every id until the descriptor tables exist).
    ConfigBlockDescriptor* (*descriptorLookup)(int id);
    // The check of a newly opened configuration file: 0 asks for the device configuration step (least
    // form: 1).
    int (*fileCheck)();
    // The device configuration step (least form: nothing).
    void (*deviceConfigure)();
    // The configuration error report (least form: the error's message on the console).
    void (*errorReport)(int code);
};
// The least forms.
ConfigBlockHooks ConfigBlockHooksLeast();
// Installs hooks (a null member: its least form) and returns the previous record. Installed at start-up.
ConfigBlockHooks ConfigBlockHooksSet(const ConfigBlockHooks& hooks);

// ---- Configuration file and flags
// --------------------------------------------------------------------------

// Bits of the configuration flags: either asks for the device configuration step before the next block is
// located; bit 1 is also set when the file's check answers 0.
constexpr std::uint16_t kConfigFlagConfigure = 0x1;
constexpr std::uint16_t kConfigFlagCheckFailed = 0x2;
std::uint16_t ConfigFlags();
void ConfigFlagsSet(std::uint16_t flags);

// The configuration file's path: set (null: the default, drafter.dfk in the configuration directory) and
// get. Setting it closes the file when it is open.
void ConfigFileNameSet(const char* path);
const char* ConfigFileName();
// The configuration root when the file is open, else null.
TreeNode* ConfigFileRoot();
// Closes the file's root without writing it back (ConfigFlush writes). 0.
int ConfigFileClose();

// ---- Errors ----------------------------------------------------------------------------------------------

constexpr int kConfigErrFlush = 2;
constexpr int kConfigErrWrite = 4;
constexpr int kConfigErrNoRange = 5;

// ---- Blocks ----------------------------------------------------------------------------------------------

// Opens the file on demand (running the device configuration step when the flags ask for it), names the
// block of id and resets the transfer counter. The name buffer, or null after configuration error 5.
const char* ConfigBlockLocate(int id);
// Transfers since the last ConfigBlockLocate.
int ConfigTransferCount();
// Reads the located block into buffer (zeros when the file lacks it or the filer fails): 1 when the filer
// read it, else 0. The first transfer after a locate uses the range's filer, later ones the default filer.
// A length of 0 or less only counts the transfer.
int ConfigBlockRead(void* buffer, int length);
// Writes buffer as the located block: 0, or configuration error 4.
int ConfigBlockWrite(const void* buffer, int length);
// Loads block id: from its resident copy when valid, else from the file (then kept resident when the id
// has a descriptor). 0, or configuration error 5.
int ConfigBlockLoad(int id, void* buffer, int length);
// Saves block id to the file and refreshes its resident copy: 0, or configuration error 4 or 5.
int ConfigBlockSave(int id, const void* buffer, int length);
// Writes back every changed root of the tree store when the file is open: 0, else configuration error 2.
int ConfigFlush();

// The session's device configuration record (1412 bytes) and settings record (1056 bytes).
std::uint8_t* ConfigDeviceRecord();
std::uint8_t* ConfigSettingsRecord();
// ConfigBlockSave (1, device configuration record, 1412).
int ConfigBlockSaveDevice();
// 1 once the start-up has filled the device configuration record (read from the file, or the defaults).
int& ConfigDeviceRecordReady();
// The device configuration record's file-locking word (16-bit at offset 368): 1 on, 0 off.
constexpr std::size_t kDeviceConfigFileLocking = 368;
// The file-locking word when the record is ready: "1" or "0"; null before.
const char* ConfigFileLockingText();
// ConfigBlockSave (3, settings record, 1056), then ConfigFlush when flush is non-zero: the save's error,
// else the flush's.
int ConfigBlockSaveSettings(int flush);

}  // namespace drafter
