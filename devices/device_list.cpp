// The output-device list and the device slots (device_list.h).
#include "devices/device_list.h"

#include "devices/driver_modules.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Built-in names by kind: kind 0, kind 1, and one list for every kind from 2 up. Each kind has a
// null-ended list of name blocks; a block holds up to five names, an empty name ending it early.
using NameBlock = const char* const[kDeviceNameBlockSize];
constexpr NameBlock kKind0Block = {kDeviceNameDisplay, kDeviceNameRasterDisplay, "", "", ""};
constexpr NameBlock kKind1Block = {kDeviceNameNoInput, "", "", "", ""};
constexpr NameBlock kKind2Block = {kDeviceNameNone, kDeviceNameImageFile, "", "", ""};
const NameBlock* const kKind0Blocks[] = {&kKind0Block, nullptr};
const NameBlock* const kKind1Blocks[] = {&kKind1Block, nullptr};
const NameBlock* const kKind2Blocks[] = {&kKind2Block, nullptr};

const NameBlock* const* BlocksOfKind(int kind) {
    if (kind <= 0) return kKind0Blocks;
    if (kind == 1) return kKind1Blocks;
    return kKind2Blocks;
}

std::int16_t ValueOfName(const char* name) {
    if (std::strcmp(name, kDeviceNameDisplay) == 0) return kDeviceValueDisplay;
    if (std::strcmp(name, kDeviceNameNoInput) == 0) return kDeviceValueNoInput;
    if (std::strcmp(name, kDeviceNameImageFile) == 0) return kDeviceValueImageFile;
    return kDeviceValueNull;
}

// The string resources' built-in texts.
constexpr const char* kBuiltinDescription = "Built into the program";
constexpr const char* kDriverFailedFormat = "The driver %s could not be loaded.\n";

DeviceListSearch g_search{"", "", "", "", nullptr, nullptr, nullptr, nullptr};
std::string g_driverDirectory;

OutputDevice g_slots[kOutputDeviceSlots] = {};

void CopyText(char* out, std::size_t size, const char* text) {
    if (size == 0) return;
    std::size_t n = 0;
    if (text)
        while (n + 1 < size && text[n]) ++n;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// The directory scan: one entry per driver file of the kind in the directory.
int ScanDirectory(int kind, const char* directory, DeviceListEntry* entries, int used) {
    if (!g_search.scan || used >= kDeviceListCapacity || !directory || !*directory) return 0;
    const int added = g_search.scan(kind, directory, entries + used, kDeviceListCapacity - used);
    g_driverDirectory = directory;
    return added > 0 ? std::min(added, kDeviceListCapacity - used) : 0;
}

// Every element of a ';'-separated list → the count the scans added.
int ScanList(int kind, const char* list, DeviceListEntry* entries, int used) {
    if (!list) return 0;
    int found = 0;
    const char* p = list;
    while (*p) {
        const char* end = std::strchr(p, ';');
        const std::string directory(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
        if (!directory.empty()) found += ScanDirectory(kind, directory.c_str(), entries, used + found);
        if (!end) break;
        p = end + 1;
    }
    return found;
}

void WritePut16(std::uint8_t* record, std::size_t offset, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    record[offset] = static_cast<std::uint8_t>(v & 0xFF);
    record[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::int16_t ReadGet16(const std::uint8_t* record, std::size_t offset) {
    return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
}
void WriteText(std::uint8_t* record, std::size_t offset, std::size_t field, const char* text) {
    std::memset(record + offset, 0, field);
    std::size_t n = 0;
    while (n + 1 < field && text[n]) ++n;
    std::memcpy(record + offset, text, n);
}
// → false when the field holds no terminator (the text is cut at the field's end).
bool ReadText(const std::uint8_t* record, std::size_t offset, std::size_t field, char* out) {
    std::size_t n = 0;
    while (n < field && record[offset + n]) ++n;
    const bool terminated = n < field;
    if (n == field) n = field - 1;
    std::memcpy(out, record + offset, n);
    out[n] = '\0';
    return terminated;
}

}  // namespace

const char* DeviceResourceText(int id) {
    if (id == kDeviceBuiltinText) return kBuiltinDescription;
    if (id == kDeviceDriverFailedText) return kDriverFailedFormat;
    return "";
}

DeviceListSearch DeviceListSearchSet(const DeviceListSearch& search) {
    const DeviceListSearch previous = g_search;
    g_search = search;
    return previous;
}

const DeviceListSearch& DeviceListSearchGet() {
    return g_search;
}

const char* DriverDirectoryCurrent() {
    return g_driverDirectory.c_str();
}

int DeviceListBuild(int kind, DeviceListEntry* entries) {
    if (!entries) return 0;
    int builtIn = 0;
    for (const NameBlock* const* block = BlocksOfKind(kind); *block; ++block) {
        for (int i = 0; i < kDeviceNameBlockSize && builtIn < kDeviceListCapacity; ++i) {
            const char* name = (**block)[i];
            if (!name || !*name) break;
            DeviceListEntry& e = entries[builtIn++];
            e = DeviceListEntry{};
            e.index = static_cast<std::int8_t>(i);
            e.driverFlag = 0;
            e.valueWord = ValueOfName(name);
            CopyText(e.name, sizeof e.name, name);
            char description[kDeviceDescriptionMax + 1];
            CopyText(description, sizeof description, DeviceResourceText(kDeviceBuiltinText));
            CopyText(e.description, sizeof e.description, description);
        }
    }
    // The drivers: the first list, the support directories, the current directory (its scan lists only a
    // folder modules load from), the start-up directories where they differ, the second list; the search
    // stops at the first place that yields.
    int found = ScanList(kind, g_search.firstList, entries, builtIn);
    // The support directories driver modules are loaded from (the settings' SupportPath among them).
    if (found == 0) found = ScanList(kind, SupportDirectoryList(), entries, builtIn);
    if (found == 0) {
        char cwd[4096];
        char* owned = nullptr;
        const char* current = ::getcwd(cwd, sizeof cwd) ? PathQualifyDrive(cwd, &owned) : nullptr;
        if (current) {
            g_driverDirectory = current;
            found = ScanDirectory(kind, current, entries, builtIn);
        }
        MemFree(owned);
    }
    const char* second = g_search.startupSecond ? g_search.startupSecond : "";
    const char* first = g_search.startupFirst ? g_search.startupFirst : "";
    if (found == 0 && *second && g_driverDirectory != second)
        found = ScanDirectory(kind, second, entries, builtIn);
    if (found == 0 && *first && g_driverDirectory != first && std::strcmp(first, second) != 0)
        found = ScanDirectory(kind, first, entries, builtIn);
    if (found == 0) found = ScanList(kind, g_search.secondList, entries, builtIn);
    if (found < 0) found = 0;
    return builtIn + found;
}

// ---- Records ----------------------------------------------------------------------------------------------

void OutputDeviceWrite(const OutputDevice& d, std::uint8_t* record) {
    std::memset(record, 0, kOutputDeviceSize);
    WriteText(record, kDeviceName, kDeviceNameMax, d.name);
    WritePut16(record, kDeviceValue, d.valueWord);
    WritePut16(record, kDeviceSlotNumber, d.slot);
    WritePut16(record, kDeviceIndex, d.index);
    WriteText(record, kDeviceDriver, kDeviceDriverMax, d.driver);
    WritePut16(record, kDeviceDriverFlag, d.driverFlag);
    WritePut16(record, kDeviceEntryValue, d.entryValue);
    WritePut16(record, kDeviceConfigured, d.configured);
    std::memcpy(record + kDeviceSettings, d.settings, kDeviceSettingsBytes);
    WriteText(record, kDevicePort, kDevicePortMax + 1, d.port);
    WritePut16(record, kDeviceCapability, d.capability);
    WritePut16(record, kDeviceHostKind, d.hostKind);
    WriteText(record, kDeviceModelText, kDeviceModelTextSize, d.modelText);
}

int OutputDeviceRead(const std::uint8_t* record, OutputDevice* d) {
    *d = OutputDevice{};
    bool sound = ReadText(record, kDeviceName, kDeviceNameMax, d->name);
    d->valueWord = ReadGet16(record, kDeviceValue);
    d->slot = ReadGet16(record, kDeviceSlotNumber);
    d->index = ReadGet16(record, kDeviceIndex);
    sound = ReadText(record, kDeviceDriver, kDeviceDriverMax, d->driver) && sound;
    d->driverFlag = ReadGet16(record, kDeviceDriverFlag);
    d->entryValue = ReadGet16(record, kDeviceEntryValue);
    d->configured = ReadGet16(record, kDeviceConfigured);
    std::memcpy(d->settings, record + kDeviceSettings, kDeviceSettingsBytes);
    sound = ReadText(record, kDevicePort, kDevicePortMax + 1, d->port) && sound;
    d->capability = ReadGet16(record, kDeviceCapability);
    d->hostKind = ReadGet16(record, kDeviceHostKind);
    sound = ReadText(record, kDeviceModelText, kDeviceModelTextSize, d->modelText) && sound;
    return sound ? 0 : -1;
}

// ---- Slots ----------------------------------------------------------------------------------------------

OutputDevice* DeviceSlots() {
    return g_slots;
}

void* DeviceSlotZeroDriver() {
    return DeviceModule(0);
}

void* DeviceSlotDriver(int n) {
    return DeviceModule(n);
}

void DeviceSlotRelease(int n) {
    DeviceDriverUnload(n);
}

int BuiltinDeviceSetup(int n, OutputDevice* slot) {
    if (!slot) return 0;
    slot->slot = static_cast<std::int16_t>(n);
    return 1;
}

int DeviceRecordCopy(OutputDevice* slots, int n, const DeviceListEntry* entries, int i) {
    if (!slots || !entries || n < 0 || n >= kOutputDeviceSlots || i < 0) return 0;
    DeviceSlotRelease(n);
    const DeviceListEntry& e = entries[i];
    OutputDevice& s = slots[n];
    CopyText(s.name, sizeof s.name, e.name);
    s.valueWord = e.valueWord;
    std::memcpy(s.settings, e.settings, kDeviceSettingsBytes);
    // A built-in device has no driver file; its description is not one.
    CopyText(s.driver, sizeof s.driver, e.driverFlag ? e.description : "");
    s.index = e.index;
    s.driverFlag = e.driverFlag;
    s.slot = static_cast<std::int16_t>(n);
    s.configured = 1;
    s.entryValue = e.valueWord;
    CopyText(s.modelText, sizeof s.modelText, e.modelText);
    s.hostKind = e.hostKind;
    // Loaded and checked, then installed; a driver that lists five other models is accepted.
    if (OutputDeviceLoad(slots, n) != 0 && OutputDeviceInstall(&s) == 1) return 1;
    if (e.driverFlag != 0) {
        ConsolePrint(DeviceResourceText(kDeviceDriverFailedText), s.driver);
        PromptMarkShown();
    }
    return 0;
}

}  // namespace drafter
