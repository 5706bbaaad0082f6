// The output-device list and the device slots it fills.
//
// Configuring an output device starts from a list of the devices a device kind can have: the devices built
// into the program, then the driver files found on disk. The chosen entry is copied into a numbered slot
// of the output-device table (32 records of 288 bytes, stored as configuration block 34) and the device is
// set up, directly for a built-in device, by loading its driver for a driver-backed one:
//
//     DeviceListEntry entries[kDeviceListCapacity];
//     const int count = DeviceListBuild(2, entries);        // the plotters: built-ins first, then drivers
//     if (count > 0 && DeviceRecordCopy(DeviceSlots(), 2, entries, 1) == 1) ...   // slot 2 set up
//
// Slots 0 and 1 hold the two fixed device classes (the display and the input device), slot 2 the first
// plotter and every further plotter one slot more. The records are filed field by field at the offsets
// below (OutputDeviceWrite / OutputDeviceRead); no structure is written as raw bytes.
//
// The driver side (searching directories for driver modules, loading a driver) is reached through
// DeviceListSearchSet, which the program installs at start-up with the driver modules' scan, load and
// close (driver_modules.h); tests install their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Sizes and fixed names ------------------------------------------------------------------------------

// Entries a device list can hold (the driver list of a device class holds at most this many).
constexpr int kDeviceListCapacity = 60;
// Names a built-in name block holds.
constexpr int kDeviceNameBlockSize = 5;
// Text sizes of a list entry, terminator included.
constexpr std::size_t kDeviceEntryNameSize = 82;
constexpr std::size_t kDeviceEntryDescriptionSize = 89;
constexpr int kDeviceSettingsBytes = 15;
// The built-in description (string resource 206) is cut to this many characters.
constexpr std::size_t kDeviceDescriptionMax = 25;
// Output-device slots of the table.
constexpr int kOutputDeviceSlots = 32;
constexpr int kPlotterFirstSlot = 2;

// The string resources of the module: the built-in device's description and the driver-load failure (a
// format with the driver file name).
constexpr int kDeviceBuiltinText = 206;
constexpr int kDeviceDriverFailedText = 208;
const char* DeviceResourceText(int id);

// The built-in device names of the program. Names are stored in users' configuration files: never change
// one. The display text of each is DeviceNameText's (commands/plot/device_config.h).
inline constexpr const char* kDeviceNameDisplay = "Display";               // class 0, first
inline constexpr const char* kDeviceNameRasterDisplay = "Raster display";  // class 0, second
inline constexpr const char* kDeviceNameNoInput = "No input";              // class 1, third
inline constexpr const char* kDeviceNameNone = "None";                     // the null device, fourth
inline constexpr const char* kDeviceNameNull = "Null";                     // fifth (classes above 3)
inline constexpr const char* kDeviceNameImageFile = "Image file";          // the image-file plotter

// Value words of the built-in devices (the device value word of the record).
constexpr std::int16_t kDeviceValueNull = 0;
constexpr std::int16_t kDeviceValueDisplay = 1;
constexpr std::int16_t kDeviceValueNoInput = 2;
constexpr std::int16_t kDeviceValueImageFile = 3;

// ---- The list -------------------------------------------------------------------------------------------

struct DeviceListEntry {
    std::int8_t index;  // place within its name block
    char name[kDeviceEntryNameSize];
    char description[kDeviceEntryDescriptionSize];  // or the driver file name
    std::int16_t driverFlag;                        // 0 built in, else driver-backed
    std::int16_t valueWord;
    std::uint8_t settings[kDeviceSettingsBytes];  // copied unchanged into the slot
    // A driver's model text and host kind, from its description (empty and 0 for a built-in device).
    char modelText[14];
    std::int16_t hostKind;
};

// Fills entries (kDeviceListCapacity of them) for a device kind: the built-in names of the kind (kinds
// above 2 use kind 2's), then the drivers found (see DeviceListSearch) → the number of entries, 0 when
// there are none.
int DeviceListBuild(int kind, DeviceListEntry* entries);

// ---- The device record (288 bytes) ------------------------------------------------------------------------

// Offsets of the record's fields. Records are stored in users' configuration files: never move a field.
// Name, driver file name and the configured word sit where start-up reads them.
constexpr std::size_t kOutputDeviceSize = 288;
constexpr std::size_t kDeviceName = 0;  // 80 bytes
constexpr std::size_t kDeviceNameMax = 80;
constexpr std::size_t kDeviceValue = 80;       // 16-bit device value (model) word
constexpr std::size_t kDeviceSlotNumber = 82;  // 16-bit
constexpr std::size_t kDeviceIndex = 84;       // 16-bit index within its group
constexpr std::size_t kDeviceDriver = 86;      // 80 bytes
constexpr std::size_t kDeviceDriverMax = 80;
constexpr std::size_t kDeviceDriverFlag = 166;  // 16-bit
constexpr std::size_t kDeviceEntryValue = 168;  // 16-bit: the list entry's value word
constexpr std::size_t kDeviceConfigured = 170;  // 16-bit: 1 once configured
constexpr std::size_t kDeviceSettings = 172;    // 15 bytes
constexpr std::size_t kDevicePort = 188;        // 81 bytes: the port name
constexpr std::size_t kDevicePortMax = 80;
constexpr std::size_t kDeviceCapability = 270;  // 16-bit capability word
// In the record's tail, zero in blocks written before they existed (such a record reads as built in):
constexpr std::size_t kDeviceHostKind = 272;   // 16-bit: 3 or more, the driver runs in the driver host
constexpr std::size_t kDeviceModelText = 274;  // 14 bytes: the model text, compared with the driver's
constexpr std::size_t kDeviceModelTextSize = 14;

struct DriverDescription;

struct OutputDevice {
    char name[kDeviceNameMax + 1];
    std::int16_t valueWord;
    std::int16_t slot;
    std::int16_t index;
    char driver[kDeviceDriverMax + 1];
    std::int16_t driverFlag;
    std::int16_t entryValue;
    std::int16_t configured;
    std::uint8_t settings[kDeviceSettingsBytes];
    char port[kDevicePortMax + 1];
    std::int16_t capability;
    std::int16_t hostKind;
    char modelText[kDeviceModelTextSize];
    // Memory only: the loaded driver's description (null when none is loaded).
    const DriverDescription* description;
};

// Field by field, little-endian, into / out of a 288-byte record. Reading cuts texts at their field's end
// and answers 0, or -1 when a text field holds no terminator (a damaged record; the fields are still set).
void OutputDeviceWrite(const OutputDevice& device, std::uint8_t* record);
int OutputDeviceRead(const std::uint8_t* record, OutputDevice* device);

// ---- Slots ----------------------------------------------------------------------------------------------

// The program's slot table (kOutputDeviceSlots records).
OutputDevice* DeviceSlots();
// Sets slot n of slots from entry i and loads and installs it (OutputDeviceLoad, OutputDeviceInstall) → 1,
// or 0 when the driver could not be loaded or rejected the device (message 208 printed; the slot stays
// marked configured).
int DeviceRecordCopy(OutputDevice* slots, int n, const DeviceListEntry* entries, int i);
// The driver loaded for slot 0 (null when none), for the window side.
void* DeviceSlotZeroDriver();
// The driver loaded for slot n (null when none).
void* DeviceSlotDriver(int n);
// Releases whatever slot n held (its driver reference: DeviceDriverUnload).
void DeviceSlotRelease(int n);
// Releases one reference of a loaded driver module; a module not in a module slot is closed at once, one
// whose count drops to 0 is closed and its slot cleared (driver_modules.h).
void DriverModuleRelease(void* module);
// The set-up of a built-in device in its slot (nothing to load) → 1.
int BuiltinDeviceSetup(int n, OutputDevice* slot);

// ---- The driver side ------------------------------------------------------------------------------------

struct DeviceListSearch {
    // ';'-separated directory lists searched first and last, and the two start-up directories.
    const char* firstList;
    const char* secondList;
    const char* startupFirst;
    const char* startupSecond;
    // Adds one entry per driver file of the kind in directory, from next (room entries at most) → the count
    // added (a negative count counts as 0). Null: no drivers.
    int (*scan)(int kind, const char* directory, DeviceListEntry* next, int room);
    // Loads the driver of slot n from the file → the driver module (one reference taken, the slot's
    // description set), or null. Release: closes a module whose last reference went.
    void* (*load)(int n, const char* driverFile, OutputDevice* slot);
    void (*release)(void* module);
    // Finds a module's named entry (null: the module has none).
    void* (*entry)(void* module, const char* name);
};
// Installs the driver side (copied) → the previous one.
DeviceListSearch DeviceListSearchSet(const DeviceListSearch& search);
const DeviceListSearch& DeviceListSearchGet();
// The directory the last scan made current (the current directory once the first list found nothing).
const char* DriverDirectoryCurrent();

}  // namespace drafter
