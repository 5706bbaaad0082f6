// Output-device configuration: the device table, the plotter settings and the configuration file blocks
// that keep them (message groups 57, 59, 60, 69 and 426).
//
//     DeviceConfigStartup(flags);   // at start-up: a missing configuration is built and saved, no question
//     DeviceConfigure(2, 0, 1);     // the device menu: add, delete, reconfigure plotters, set ports
//     PlotterSettingsDialogue(2, &PlotterSettingsCurrent());   // units, size, rotation, pen, scale
//
// Slots: 0 the display, 1 the input device, 2 the first plotter, each further plotter one slot more. The
// general record (block 1) holds the count of further plotters and the current plotter; the device table
// (block 34) the 288-byte device records; block 4 + n the settings of plotter n (487 bytes) and block 33 a
// second settings record; block 35 + n the device block of slot n (3176 bytes). Every record is filed field
// by field at the offsets below. Slot 1's block id (36) belongs to the device-link settings, so slot 1 (no
// driver, nothing to keep) has no device block.
//
// The configuration file and the start-up state belong to the application core, reached through the
// services record DeviceConfigServicesInstall sets (installed by the program at start-up).
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct OutputDevice;

// ---- Messages -----------------------------------------------------------------------------------------

constexpr int kDeviceMenuGroup = 57;
constexpr int kDeviceDefaultsGroup = 59;
constexpr int kDriverPromptGroup = 60;
constexpr int kDeviceRunGroup = 69;
constexpr int kPlotterSettingsGroup = 426;

// ---- Start-up flags (the mode word) ---------------------------------------------------------------------

constexpr std::uint16_t kConfigModeMissing = 0x1;
constexpr std::uint16_t kConfigModeForeign = 0x2;
constexpr std::uint16_t kConfigModeDeviceFailed = 0x4;
constexpr std::uint16_t kConfigModeSwitch = 0x8;
constexpr std::uint16_t kConfigModeQuit = 0x10;
constexpr std::uint16_t kConfigModeKept = 0x20;

// ---- The general record (block 1, 1412 bytes) -------------------------------------------------------------
// Stored in users' configuration files: never move a field. Offsets 0 to 87 are read by start-up.
constexpr std::size_t kGeneralPlotterCount = 2;     // 16-bit: plotters beyond the first
constexpr std::size_t kGeneralCurrentPlotter = 88;  // 16-bit
constexpr std::size_t kGeneralVersionWord = 90;     // 16-bit: stepped by each kept configuration run
// Most plotters a configuration holds (blocks 4 to 32).
constexpr int kMaxPlotters = 29;

// ---- Plotter settings (blocks 4 + n and 33, 487 bytes)
// ------------------------------------------------------

constexpr std::size_t kPlotterSettingsSize = 487;
// Flags at offset 1.
constexpr std::uint32_t kPlotFlagScale = 0x2;
constexpr std::uint32_t kPlotFlagReport16 = 0x10;
constexpr std::uint32_t kPlotFlagReport45 = 0x20;
constexpr std::uint32_t kPlotFlagNo7 = 0x40;
constexpr std::uint32_t kPlotFlagPlotFile = 0x40 << 8;  // the plot-file flag 0x40 of the second byte
constexpr std::uint32_t kPlotFlagRotate90 = 0x100;
constexpr std::uint32_t kPlotFlagRotate180 = 0x200;
constexpr std::uint32_t kPlotFlagRotation = 0x300;
constexpr std::uint32_t kPlotFlagPaperAdjust = 0x800;
constexpr std::uint32_t kPlotFlagNo6To8 = 0x1000;
constexpr std::uint32_t kPlotFlagUnitsText29 = 0x2000;
constexpr std::size_t kPaperNameSize = 9;
constexpr std::size_t kPlotViewNameSize = 32;

struct PlotterSettings {
    std::uint8_t unitChoice;  // 0 inches, 1 millimetres
    std::uint32_t flags;
    double pair[2];                    // 5, 13
    double largest[2];                 // 21, 29: the largest plot width and height
    double adjust[2];                  // 37, 45
    double size[2];                    // 53, 61: plot width and height
    char paperName[kPaperNameSize];    // 69
    double penWidth;                   // 78
    double scale[2];                   // 86, 94: plotted units, drawing units
    char areaLetter;                   // 102
    char viewName[kPlotViewNameSize];  // 103
    double window[4];                  // 135: x0, y0, x1, y1
    std::uint8_t penNumber;            // 352
    double copies[4];                  // 437, 445, 453, 461
};
void PlotterSettingsWrite(const PlotterSettings& settings, std::uint8_t* record);
// → 0, or -1 when a text field holds no terminator.
int PlotterSettingsRead(const std::uint8_t* record, PlotterSettings* settings);
// The settings of plotter n (0 .. kMaxPlotters - 1; the current plotter's for n < 0).
PlotterSettings& PlotterSettingsOf(int n);
PlotterSettings& PlotterSettingsCurrent();
// The second settings record (block 33).
PlotterSettings& PlotterSettingsSecond();

// ---- Device blocks (35 + n, 3176 bytes)
// -----------------------------------------------------------------------

constexpr std::size_t kDeviceBlockSize = 3176;
// Capability bit: the device has no pen width.
constexpr std::int16_t kCapabilityNoPenWidth = 8;
// Dots per inch of the image-file plotter.
constexpr int kImagePlotterDpi = 150;
struct DeviceBlock {
    std::int16_t capability;   // 0
    std::int16_t unitWord;     // 2: 0 inches, 1 millimetres
    std::int16_t dotsPerInch;  // 4
};
void DeviceBlockWrite(const DeviceBlock& block, std::uint8_t* record);
void DeviceBlockRead(const std::uint8_t* record, DeviceBlock* block);
DeviceBlock& DeviceBlockOf(int slot);

// ---- Services of the application core
// -----------------------------------------------------------------------

struct DeviceConfigServices {
    int (*blockLoad)(int id, void* buffer, int length);  // zeros when the file lacks the block
    int (*blockSave)(int id, const void* buffer, int length);
    int (*flush)();
    std::uint8_t* (*generalRecord)();  // block 1's record in memory
    std::uint8_t* (*deviceTable)();    // block 34's record in memory
    const char* (*versionText)();      // block 0's text
    std::uint16_t* (*startupFlags)();  // the application's start-up flags
    const char* (*drawingName)();
};
// Installs the services (copied) → the previous ones.
DeviceConfigServices DeviceConfigServicesInstall(const DeviceConfigServices& services);

// ---- The configuration run --------------------------------------------------------------------------------

// The start-up configuration step: a new configuration (flags 1 or 2) is the default one, built and saved
// without a question; otherwise the stored one is read. → 0, or the configuration file's error.
int DeviceConfigStartup(int flags);
// The default configuration (mode asks for a new one) or the stored one; a new one is saved.
int ConfigPrepare();
// Reads every block of the configuration → 0, or -1 when a block was damaged (reported; the default
// configuration then stands). A device that cannot be bound is marked failed (flag 4, message (69,2)).
int ConfigReadAll();
// Saves every block → 0, or the configuration file's error.
int ConfigSaveAll();
int ConfigReloadOrSave();
// Reads the stored configuration once (a start-up with a sound configuration has no configuration step)
// → 1 when one was read or prepared in this process.
int ConfigEnsureRead();
// The end of a configuration run: keeps (saves) the new configuration or reads the stored one back.
void DeviceConfigRun(int changed);
// The configuration of slot n: with a menu mode the device menu first → 1 configured, 0 abandoned.
int DeviceConfigure(int slot, int fresh, int menuMode);
// The mode word of the run (the start-up flags it was given) and the slots configured in it.
std::uint16_t& DeviceConfigMode();
std::uint16_t& DeviceConfigMask();
// The change bits of the last DeviceConfigure (32 slot 0, 8 slot 1, 4 the others).
int DeviceConfigChangeBits();

// The plotter count in the general record (plotters beyond the first) and the current plotter.
int PlotterCount();
int CurrentPlotter();
// The slot of the current plotter.
int CurrentPlotterSlot();

// Slot operations: 1 read its block, 3 configure, 4 save → 1, or 0 on failure.
int DeviceSlotOperation(int slot, int operation, int argument);
// Kind 5 copies out of the slot into buffer / record, kind 6 into the slot.
void DeviceSlotTransfer(int kind, std::uint8_t* buffer, int slot);
void PlotterSettingsTransfer(int kind, PlotterSettings* record, int slot);
// Moves every slot after slot (record, settings, I/O channel block) down by one.
void DeviceSlotShift(int slot);

// ---- Plotter settings -------------------------------------------------------------------------------------

int PlotterSettingsBlock(int operation, int a, int b);
int PlotterSettingsSecondBlock(int operation, int a);
// Reports the settings on the console (mode 2 adds the pen).
void PlotterSettingsReport(int mode, const PlotterSettings& record);
// Asks the settings on the command line → 1 finished, 0 ended by a cancel.
int PlotterSettingsDialogue(int mode, PlotterSettings* record);
void PlotterPaperAdjust(PlotterSettings* record);
// The defaults of an image-file plotter: A-size paper in inches, fit, no rotation.
void DeviceDefaultText(PlotterSettings* record);
// The default drawing units of a scale answer without them.
constexpr double kScaleDrawingUnitsDefault = 1.0;

// ---- Questions
// ----------------------------------------------------------------------------------------------

// Choice 1, 2 or 4 of the three option groups of mask (0x03, 0x0C, 0x30); 0 when cancelled.
int DriverPromptChoice(const char* title, int current, int mask);
// An integer within low..high → the value (kept when the answer is empty or cancelled).
int DriverPromptInteger(const char* title, int low, int high, int* value);
int DriverPromptIntegerUpTo(const char* title, int* value, int high);
// A real of zero or more → the value (kept when the answer is empty or cancelled).
double DriverPromptReal(const char* title, double* value);
// The device link's option word (0x0F once the link is set up).
std::uint16_t& DeviceLinkOptionWord();
void DeviceBeepMessage();
// Asks until yes or no: 1 yes, 0 no; a cancel or the end of the input takes the default.
int AskYesNoRepeated(const char* question, int defaultAnswer);

// The text under which a device name is shown for a device class.
const char* DeviceNameText(const char* name, int deviceClass);
// The name of device class 0, 1 or 2 and up.
const char* DeviceClassName(int deviceClass);

}  // namespace drafter
