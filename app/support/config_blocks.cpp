// Configuration file blocks: ranges, names, transfers, resident copies and the flush.
#include "app/support/config_blocks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/profile.h"
#include "foundation/tree_store.h"

namespace drafter {

namespace {

// Messages of the configuration errors (group 720, item 10 + error).
constexpr int kConfigMessageGroup = 720;
constexpr int kConfigMessageBase = 10;

// Picks both the filer and the value name of a transfer: 0 takes the range's own filer, a later
// number goes into the part name. ConfigBlockLocate resets it, and reads and writes raise it only
// after the filer has run.
int g_transfers = 0;
// Points into kRanges, or is null after a locate that found no range; reads and writes then leave
// the store alone.
const ConfigBlockRange* g_range = nullptr;  // the range of the located block
char g_name[kConfigBlockNameSize] = "";
std::uint16_t g_flags = 0;
// Null while the file is closed or could not be opened, and each locate then tries the opening
// again.
TreeNode* g_root = nullptr;
std::string g_fileName;
std::uint8_t g_deviceRecord[kConfigDeviceLength];
std::uint8_t g_settingsRecord[kConfigSettingsLength];

// Transfers one part of a block as the counted-bytes value of that name. Reading copies what the value
// holds up to length (the caller's buffer is already clear); writing replaces or adds the value.
int ValueTransfer(int direction, TreeNode* block, const char* valueName, void* buffer, int length) {
    if (!block || length < 0 || (length > 0 && !buffer)) return 0;
    TreeValue* value = nullptr;
    if (direction == kConfigRead) {
        if (TreeValueFind(block, valueName, &value, 0) != kTreeOk) return 0;
        int type = 0;
        int size = 0;
        // The call without a buffer asks only for type and size. The text is then sized to the
        // whole stored value, so a value longer than the caller's record can be fetched and cut:
        // 40 stored bytes for a length of 30 copy 30, while 20 stored bytes copy 20 and leave the
        // caller's last 10 as they were.
        TreeValueGet(value, &type, nullptr, &size);
        int ok = 0;
        if (type == kTreeBytes) {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            if (TreeValueGet(value, nullptr, bytes.data(), &size) == kTreeOk) {
                std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(size < length ? size : length));
                ok = 1;
            }
        }
        TreeValueRelease(value);
        return ok;
    }
    if (TreeValueFind(block, valueName, &value, 1) == kTreeOk) {
        const int code = TreeValueSet(value, kTreeBytes, buffer, length);
        TreeValueRelease(value);
        return code == kTreeOk ? 1 : 0;
    }
    return TreeValueAdd(block, valueName, kTreeBytes, buffer, length, 0, nullptr, 0) == kTreeOk ? 1 : 0;
}

// The filer of every range: the block's first part is its record.
int RecordFiler(int direction, TreeNode* block, void* buffer, int length) {
    return ValueTransfer(direction, block, kConfigRecordValueName, buffer, length);
}

// The default filer: the part of a later transfer, named after the transfer's number.
int DefaultFiler(int direction, TreeNode* block, void* buffer, int length) {
    char name[24];
    // The counter has not yet been raised for this transfer, so the second transfer after a locate
    // uses "part1" and the third "part2". "part0" does not arise, because transfer 0 goes to the
    // range's filer.
    std::snprintf(name, sizeof name, "%s%d", kConfigPartValuePrefix, g_transfers);
    return ValueTransfer(direction, block, name, buffer, length);
}

// Single ids first: 36 is also 35 + 1, and the device-link block must win. Entries of count 0 are spare
// places that no id reaches.
const ConfigBlockRange kRanges[kConfigRangeCount] = {
    {kConfigIdStartup, 1, 0, "StartUp", RecordFiler},
    {kConfigIdDevice, 1, 0, "DeviceConfig", RecordFiler},
    {kConfigIdSettings, 1, 0, "Settings", RecordFiler},
    {kConfigIdPlotterCurrent, 1, 0, "PlotterCurrent", RecordFiler},
    {kConfigIdDeviceTable, 1, 0, "DeviceTable", RecordFiler},
    {kConfigIdDeviceLink, 1, 0, "DeviceLink", RecordFiler},
    {kConfigIdPlotterFirst, kConfigPlotterCount, 0, "Plotter#0", RecordFiler},
    {kConfigIdDeviceSlotFirst, kConfigDeviceSlotCount, 0, "DeviceSlot#0", RecordFiler},
    {kConfigIdChannelFirst, kConfigChannelCount, 0, "Channel#0", RecordFiler},
    {0, 0, 0, "", RecordFiler},
    {0, 0, 0, "", RecordFiler},
    {0, 0, 0, "", RecordFiler},
    {0, 0, 0, "", RecordFiler},
    {0, 0, 0, "", RecordFiler},
    {0, 0, 0, "", RecordFiler},
};

// ---- Least forms of the hooks ----------------------------------------------------------------------------

ConfigBlockDescriptor* LeastDescriptorLookup(int) {
    return nullptr;
}
int LeastFileCheck() {
    return 1;
}
void LeastDeviceConfigure() {}
void LeastErrorReport(int code) {
    // Each fallback holds exactly one %d, matching the single argument given to ConsolePrint; a
    // text from the message file has to keep to that too. Code 4, for example, asks for item 14.
    const char* fallback = "Configuration error %d.\n";
    if (code == kConfigErrFlush) fallback = "The configuration file could not be written back (error %d).\n";
    if (code == kConfigErrWrite) fallback = "A configuration block could not be written (error %d).\n";
    if (code == kConfigErrNoRange) fallback = "Configuration error %d: no such configuration block.\n";
    ConsolePrint(MsgTextOr(kConfigMessageGroup, kConfigMessageBase + code, fallback), code);
}

// No member is ever null, here or after ConfigBlockHooksSet, so the callers use the hooks without
// a test.
ConfigBlockHooks g_hooks = {LeastDescriptorLookup, LeastFileCheck, LeastDeviceConfigure, LeastErrorReport};

// Hands the code back so that a caller can report and return an error in one expression.
int ConfigError(int code) {
    g_hooks.errorReport(code);
    return code;
}

// An empty g_fileName means that no path is set. The default is worked out on first need and kept;
// when ProfileFilePath fails the name stays empty, FileOpen does nothing and the next call tries
// again.
const char* DefaultFileName() {
    if (g_fileName.empty()) {
        char path[kPathMax];
        if (ProfileFilePath(kConfigFileName, true, path)) g_fileName = path;
    }
    return g_fileName.c_str();
}

// Opens the configuration root, or finds it when it is open already as a root of the store.
void FileOpen() {
    const char* name = DefaultFileName();
    if (!*name) return;
    TreeNode* root = nullptr;
    const int code = TreeRootOpen(name, &root);
    if (code == kTreeRootOpenAlready) {
        std::string buffer(g_fileName.size() + 2, '\0');
        // Walks the open roots by index until the store has no more to give. The size is set anew
        // each round because TreeChildAt receives it by address. Names must match exactly,
        // including case; without a match the root stays null.
        for (int i = 0;; ++i) {
            int size = static_cast<int>(buffer.size());
            TreeNode* r = nullptr;
            if (TreeChildAt(nullptr, i, buffer.data(), &size, &r, 0) != kTreeOk) break;
            TreeNodeRelease(r);
            if (std::strcmp(buffer.c_str(), name) == 0) {
                root = r;
                break;
            }
        }
    } else if (code != kTreeOk) {
        root = nullptr;
    }
    g_root = root;
}

}  // namespace

// ---- Ranges and names
// --------------------------------------------------------------------------------------

const ConfigBlockRange* ConfigBlockRanges() {
    return kRanges;
}

// Example: "Plotter#0" with first id 4 gives id 10 the number 0 + (10 - 4), so the name is
// "Plotter#6". Text after the digits is kept: "Slot#5x" with first id 10 gives id 12 the name
// "Slot#7x".
char* ConfigBlockNameCompose(const ConfigBlockRange& range, int id, char* buffer) {
    const char* name = range.nameTemplate ? range.nameTemplate : "";
    const char* hash = range.count >= 2 ? std::strchr(name, '#') : nullptr;
    if (!hash) {
        StrCopyBounded(buffer, name, kConfigBlockNameSize - 1);
        return buffer;
    }
    const char* rest = hash + 1;
    // The first loop stops taking digits once base reaches 100000000, so base has at most nine
    // digits and fits a 32-bit long. The second loop skips the digits left over, so they do not
    // end up in the rest of the name.
    long base = 0;
    while (*rest >= '0' && *rest <= '9' && base < 100000000) base = base * 10 + (*rest++ - '0');
    while (*rest >= '0' && *rest <= '9') ++rest;
    const long number = base + (static_cast<long>(id) - range.firstId);
    // Composed in full, then bounded to the name buffer.
    std::string composed(name, static_cast<std::size_t>(hash - name + 1));
    composed += std::to_string(number);
    composed += rest;
    StrCopyBounded(buffer, composed.c_str(), kConfigBlockNameSize - 1);
    return buffer;
}

// ---- Hooks -----------------------------------------------------------------------------------------------

ConfigBlockHooks ConfigBlockHooksLeast() {
    return {LeastDescriptorLookup, LeastFileCheck, LeastDeviceConfigure, LeastErrorReport};
}

ConfigBlockHooks ConfigBlockHooksSet(const ConfigBlockHooks& hooks) {
    // Copied before any member changes, so a caller can pass the returned record back to restore
    // the earlier hooks.
    const ConfigBlockHooks previous = g_hooks;
    g_hooks.descriptorLookup = hooks.descriptorLookup ? hooks.descriptorLookup : LeastDescriptorLookup;
    g_hooks.fileCheck = hooks.fileCheck ? hooks.fileCheck : LeastFileCheck;
    g_hooks.deviceConfigure = hooks.deviceConfigure ? hooks.deviceConfigure : LeastDeviceConfigure;
    g_hooks.errorReport = hooks.errorReport ? hooks.errorReport : LeastErrorReport;
    return previous;
}

// ---- File and flags --------------------------------------------------------------------------------------

std::uint16_t ConfigFlags() {
    return g_flags;
}

void ConfigFlagsSet(std::uint16_t flags) {
    g_flags = flags;
}

void ConfigFileNameSet(const char* path) {
    // The open root belongs to the old path, so it is closed before the name changes; the next
    // locate opens the file under the new one.
    ConfigFileClose();
    g_fileName = path ? path : "";
}

const char* ConfigFileName() {
    return DefaultFileName();
}

TreeNode* ConfigFileRoot() {
    return g_root;
}

int ConfigFileClose() {
    if (g_root) TreeRootClose(g_root);
    g_root = nullptr;
    return 0;
}

// ---- Blocks ----------------------------------------------------------------------------------------------

const char* ConfigBlockLocate(int id) {
    // The flags are looked at only while no root is open, so a flag set with the file open waits
    // until the file has been closed and is located again.
    if (!g_root) {
        FileOpen();
        const std::uint16_t ask = kConfigFlagConfigure | kConfigFlagCheckFailed;
        // A step already asked for skips the file check. Otherwise a failed check sets its flag
        // and the second test runs the step, so it runs at most once per pass. The flags are not
        // cleared here.
        if (g_flags & ask) {
            g_hooks.deviceConfigure();
        } else {
            if (g_hooks.fileCheck() == 0) g_flags |= kConfigFlagCheckFailed;
            if (g_flags & ask) g_hooks.deviceConfigure();
        }
    }
    // Range, counter and name are set after the hooks have run, so a hook that locates blocks
    // itself cannot disturb the result for this id.
    g_range = nullptr;
    for (const ConfigBlockRange& range : kRanges) {
        // The upper end is excluded: plotter ids run from 4 to 32, which leaves 33 to the current
        // plotter, and 111 (67 + 44) lies in no range.
        if (id >= range.firstId && static_cast<long>(id) < static_cast<long>(range.firstId) + range.count) {
            g_range = &range;
            break;
        }
    }
    g_transfers = 0;
    if (!g_range) {
        g_name[0] = '\0';
        ConfigError(kConfigErrNoRange);
        return nullptr;
    }
    return ConfigBlockNameCompose(*g_range, id, g_name);
}

int ConfigTransferCount() {
    return g_transfers;
}

int ConfigBlockRead(void* buffer, int length) {
    int read = 0;
    if (length > 0 && buffer) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        TreeNode* block = nullptr;
        if (g_range && g_root && TreeChildFind(g_root, g_name, &block, 0) == kTreeOk) {
            const ConfigBlockFiler filer = g_transfers == 0 ? g_range->filer : DefaultFiler;
            read = filer(kConfigRead, block, buffer, length);
            // A filer may have filled part of the buffer before it failed, so the buffer is
            // cleared again to keep the promise of zeros.
            if (read == 0) std::memset(buffer, 0, static_cast<std::size_t>(length));
            // The root must stay open for later transfers, so only a child's reference is given
            // back.
            if (block != g_root) TreeNodeRelease(block);
        }
    }
    // Counted even when nothing was read, so the following parts keep their numbers: a read of
    // length 0 passes over "record" and the next one takes "part1".
    ++g_transfers;
    return read ? 1 : 0;
}

int ConfigBlockWrite(const void* buffer, int length) {
    bool ok = false;
    TreeNode* block = nullptr;
    if (g_range && g_root) {
        int code = TreeChildFind(g_root, g_name, &block, 1);
        // Only a missing child is created; any other failure of the find ends as a write error.
        if (code == kTreeChildMissing) code = TreeChildCreate(g_root, g_name, 0, &block, 1);
        if (code == kTreeOk) {
            const ConfigBlockFiler filer = g_transfers == 0 ? g_range->filer : DefaultFiler;
            ok = filer(kConfigWrite, block, const_cast<void*>(buffer), length) != 0;
            // A failed release of the block counts as a failed write, even when the filer
            // succeeded.
            if (block != g_root && TreeNodeRelease(block) != kTreeOk) ok = false;
        }
    }
    ++g_transfers;
    return ok ? 0 : ConfigError(kConfigErrWrite);
}

int ConfigBlockLoad(int id, void* buffer, int length) {
    ConfigBlockDescriptor* d = g_hooks.descriptorLookup(id);
    // The smaller of the two sizes bounds both copies, to and from the resident data. A descriptor
    // of 30 bytes and a length of 100 give 30 bytes of data and 70 zeros.
    const std::size_t n = d && length > 0 ? static_cast<std::size_t>(length < d->size ? length : d->size) : 0;
    // Served from memory without a locate, so the located block and the transfer counter stay as
    // they were.
    if (d && (d->status & kConfigDescriptorValid) && d->data) {
        if (length > 0) {
            std::memset(buffer, 0, static_cast<std::size_t>(length));
            std::memcpy(buffer, d->data, n);
        }
        return 0;
    }
    const int located = ConfigBlockLocate(id) != nullptr;
    const int found = located ? ConfigBlockRead(buffer, length) : 0;
    if (id == kConfigIdDevice) {
        // A configuration that never stored its device record keeps the default: drawings are locked.
        if (!found && buffer && length >= static_cast<int>(kDeviceConfigFileLocking + 2)) {
            // The word is written only when the buffer reaches byte 370 (368 + 2). This comes
            // before the resident copy is made, so that copy holds the default too.
            const std::uint16_t on = 1;
            std::memcpy(static_cast<std::uint8_t*>(buffer) + kDeviceConfigFileLocking, &on, sizeof on);
        }
        ConfigDeviceRecordReady() = 1;
    }
    if (!located) return kConfigErrNoRange;
    // A block that the file lacks is kept as well, so later loads get the same contents without
    // reading the file again.
    if (d && d->data) {
        std::memcpy(d->data, buffer, n);
        d->status |= kConfigDescriptorValid;
    }
    return 0;
}

int ConfigBlockSave(int id, const void* buffer, int length) {
    if (!ConfigBlockLocate(id)) return kConfigErrNoRange;
    const int code = ConfigBlockWrite(buffer, length);
    ConfigBlockDescriptor* d = g_hooks.descriptorLookup(id);
    // The resident copy takes the new data even when the write failed; the caller learns of the
    // failure from the returned code.
    if (d && d->data && length > 0) {
        std::memcpy(d->data, buffer, static_cast<std::size_t>(length < d->size ? length : d->size));
        d->status = kConfigDescriptorValid;
    }
    return code;
}

int ConfigFlush() {
    // Without an open root nothing is flushed and error 2 is reported, so a block must have been
    // located first.
    if (g_root && TreeRootsFlush(0) == kTreeOk) return 0;
    return ConfigError(kConfigErrFlush);
}

std::uint8_t* ConfigDeviceRecord() {
    return g_deviceRecord;
}

std::uint8_t* ConfigSettingsRecord() {
    return g_settingsRecord;
}

// Returned by reference so that callers can set it as well as read it.
int& ConfigDeviceRecordReady() {
    static int ready = 0;
    return ready;
}

const char* ConfigFileLockingText() {
    // Null tells "not known yet" apart from "0". Any non-zero word answers "1".
    if (!ConfigDeviceRecordReady()) return nullptr;
    std::uint16_t word = 0;
    std::memcpy(&word, g_deviceRecord + kDeviceConfigFileLocking, sizeof word);
    return word ? "1" : "0";
}

int ConfigBlockSaveDevice() {
    return ConfigBlockSave(kConfigIdDevice, g_deviceRecord, kConfigDeviceLength);
}

int ConfigBlockSaveSettings(int flush) {
    const int code = ConfigBlockSave(kConfigIdSettings, g_settingsRecord, kConfigSettingsLength);
    // The flush is tried even after a failed save, so that other changed blocks still reach the
    // file. If both fail, both are reported but the save's code is returned.
    const int flushed = flush ? ConfigFlush() : 0;
    return code != 0 ? code : flushed;
}

}  // namespace drafter
