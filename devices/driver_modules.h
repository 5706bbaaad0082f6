// Driver modules of the output devices: loading them once for all devices that use them, checking a device's
// record against its driver's description and installing devices into the active device table.
//
// A device's driver is built into the program (from-file flag 0) or comes from a driver module, a shared
// library found along the support directories that exports kDriverDescribeEntry (a DriverDescription). The
// start-up and the device configuration load and install each configured device the same way:
//
//     if (OutputDeviceLoad(DeviceSlots(), n) != 0 && OutputDeviceInstall(&DeviceSlots()[n]) == 1) ... // in use
//     ...
//     DeviceDriversUnload();        // at shut-down and in the fatal exit
//
// Modules are shared by reference count in kDriverModuleSlots slots: the same path loaded for two devices is
// opened once and closed when the second device lets it go.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "devices/device_list.h"

namespace drafter {

// ---- The driver's description ---------------------------------------------------------------------------

// A device's entry routine: (operation, argument) → the driver's answer.
using DeviceEntry = int (*)(int operation, void* argument);

constexpr int kDriverModelNames = 5;
constexpr std::size_t kDriverModelNameSize = 82;
constexpr std::size_t kDriverModelTextSize = 14;  // 13 characters and the terminator
constexpr std::size_t kDriverDisplayBytes = 494;  // the display device's configuration bytes
// The flags byte value that asks for the dash rule of model texts (devices 2 and up).
constexpr std::uint8_t kDriverFlagDashRule = 4;
// The classes of devices a driver serves (which device lists it appears in).
constexpr std::uint8_t kDriverClassDisplay = 0;
constexpr std::uint8_t kDriverClassPointing = 1;
constexpr std::uint8_t kDriverClassFurther = 2;

// What a driver module exports under kDriverDescribeEntry. Modules are built against this header: a field
// is never moved, only added at the end.
struct DriverDescription {
    // The models the driver serves; the first empty name ends the list.
    char modelNames[kDriverModelNames][kDriverModelNameSize];
    DeviceEntry firstEntry;
    DeviceEntry secondEntry;
    std::uint8_t flags;        // kDriverFlagDashRule
    std::uint8_t deviceClass;  // kDriverClass...
    char modelText[kDriverModelTextSize];
    std::uint16_t hostKind;  // 3 or more: the driver runs in the driver host
    // The display driver's side (device 0 only): its capability word, its flags word (0x20 and 0x40 together
    // ask for the viewport hook), its display block values and its configuration bytes.
    std::uint32_t capability;
    std::uint32_t flagsWord;
    std::uint8_t displayFlags;  // bit 2 and bit 1: the two display choices
    std::uint8_t displayKind;   // 2: display mode 3
    std::int8_t displayLevel;
    std::uint8_t textLines;  // 0: no text screen
    std::uint8_t textColumns;
    std::uint8_t displaySetting;  // the byte sent before the configuration bytes
    std::uint16_t configLength;   // bytes of config in use
    std::uint8_t config[kDriverDisplayBytes];
};
// The exported symbol's name (modules written for this program: never rename).
inline constexpr const char* kDriverDescribeEntry = "DrafterDriverDescribe";

// ---- Module slots ---------------------------------------------------------------------------------------

constexpr int kDriverModuleSlots = 32;
struct DriverModuleSlot {
    void* handle;
    char path[PATH_MAX];
    std::int32_t count;
    std::int32_t spare;
};
// The slot table (cleared on the first load).
const DriverModuleSlot* DriverModuleSlots();

// Message (430, 1): a driver module was not found or could not be loaded (with its name).
constexpr int kDriverModuleGroup = 430;
constexpr int kDriverModuleMissingItem = 1;

// Finds name along the support directories and opens it (RTLD_NOW | RTLD_LOCAL) by its absolute path, or
// adds a reference to the slot already holding that path → the module, null when it was not found or could
// not be opened (with report set, message (430, 1) printed). A module with no free slot is still answered,
// untracked.
void* DriverModuleLoad(const char* name, int report);
// DriverModuleRelease (device_list.h) drops one reference; the module is closed with its last one.

// ---- Support directories --------------------------------------------------------------------------------

// Installs the support-directory list (a null-ended list of directory texts; copied) and the program's own
// directory. Null list: none.
void SupportDirectoriesSet(const char* const* directories, const char* programDirectory);
// The support directories as one ';'-separated list (valid until the next call).
const char* SupportDirectoryList();
// The program's directory as the default support directory, ending in '/'.
void SupportDirInit(const char* programDirectory);
const char* SupportDirDefault();
// Looks name up in each support directory (empty entries skipped; a directory whose joined path would not
// fit PATH_MAX is skipped, never cut), then in the program's directory → 1 with the full path in path
// (PATH_MAX bytes), or 0.
int SupportFileFind(const char* name, char* path);

// ---- Devices --------------------------------------------------------------------------------------------

// Device flags: failed at start-up; the driver's model text did not match under the dash rule.
constexpr std::uint16_t kDeviceFlagStartFailed = 1;
constexpr std::uint16_t kDeviceFlagModelMismatch = 2;
std::uint16_t& DeviceFlags(int n);

// The table into which OutputDeviceInstall copies the records of installed devices.
OutputDevice* ActiveDeviceTable();
// The module recorded for device n (null: none or built in).
void* DeviceModule(int n);
// The entry tables through which the rest of the program calls device n (a module's device gets the
// forwarders of its class, which call the driver's own routines).
DeviceEntry DeviceFirstEntry(int n);
DeviceEntry DeviceSecondEntry(int n);

// Loads and checks table[n] → 1 accepted, 0 rejected, 2 the driver's five model names hold none of the
// device's (callers accept 2 too). An empty name in the list rejects the device and gives the module back.
int OutputDeviceLoad(OutputDevice* table, int n);
// Loads the driver of record (its slot is the device) and copies the record into the active table → 1, or
// 0 when the driver cannot be loaded.
int OutputDeviceInstall(OutputDevice* record);
// Fills the entry tables of device n from table[n] → 0.
int DeviceEntryTablesSet(OutputDevice* table, int n);
// Unloads device n's driver (its module reference, the display's window side for device 0).
void DeviceDriverUnload(int n);
// Unloads every device's driver and marks the drivers unloaded.
void DeviceDriversUnload();
int DeviceDriversUnloaded();
// Runs before device n's first entry routine is called → 0.
int DeviceActivate(int n);

// ---- The program's driver side --------------------------------------------------------------------------

// The DeviceListSearch members of the program: scan lists the driver modules of a directory by their
// descriptions, load loads a device's driver module (DriverModuleLoad, description taken), release closes.
// Puts the four into the installed DeviceListSearch (its directories kept).
void DriverModulesInstall();
int DriverModulesScan(int kind, const char* directory, DeviceListEntry* next, int room);
void* DriverModuleLoadForDevice(int n, const char* driverFile, OutputDevice* record);
void DriverModuleClose(void* module);
void* DriverModuleEntry(void* module, const char* name);

}  // namespace drafter
