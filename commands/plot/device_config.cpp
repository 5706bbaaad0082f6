// Output-device configuration (device_config.h).
#include "commands/plot/device_config.h"
#include "commands/plot/config_items.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/common/distance_angle_text.h"
#include "devices/device_list.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "input/keywords.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// ---- Module state
// -------------------------------------------------------------------------------------------

constexpr int kConfigIdStartupBlock = 0;
// Block numbers are laid out end to end: plotter n is stored in block 4 + n, so n may run to 28
// before it meets block 33, and the device block of slot n is 35 + n, which leaves 32 slots before
// the channel blocks start at 67.
constexpr int kConfigIdGeneral = 1;
constexpr int kConfigIdPlotterFirst = 4;
constexpr int kConfigIdPlotterSecond = 33;
constexpr int kConfigIdTable = 34;
constexpr int kConfigIdDeviceFirst = 35;
constexpr int kConfigIdChannelFirst = 67;
constexpr int kConfigStartupSize = 30;
constexpr int kConfigGeneralSize = 1412;
// The table block holds one fixed-size record for each slot, used or not, so slot n's record is
// found at n * kOutputDeviceSize without an index.
constexpr int kConfigTableSize = kOutputDeviceSlots * static_cast<int>(kOutputDeviceSize);
constexpr int kConfigChannelSize = 1192;
// The slot whose device block id would be the device-link settings' block.
constexpr int kSlotWithoutBlock = 1;
// Channels kept per slot (blocks 67 + n).
constexpr int kChannelSlots = 44;
// Lines of the device list shown before the console pages.
constexpr int kListPageLines = 20;

// With no services installed every pointer is null, and the accessors below then fall back to the
// module's own buffers and flag word.
DeviceConfigServices g_services{};
std::uint8_t g_ownGeneral[kConfigGeneralSize] = {};
std::uint8_t g_ownTable[kConfigTableSize] = {};
std::uint16_t g_ownFlags = 0;

// The kConfigMode bits describing the state of the stored configuration. The missing and foreign
// bits make ConfigPrepare write defaults instead of reading.
std::uint16_t g_mode = 0;
// One bit for each slot that DeviceConfigure has finished. A start-up clears it; a slot whose bit
// is set must not be configured afresh again.
std::uint16_t g_mask = 0;
// What the last DeviceConfigure call changed: 32 for slot 0 (display), 8 for slot 1 (input
// device), 4 for a plotter, 0x40 for the device configuration record.
int g_changeBits = 0;
// Set by a read and by the defaults alike, so a damaged store counts as loaded once the defaults
// have replaced it.
bool g_loaded = false;

// Indexed by plotter number, not by slot: entry 0 belongs to slot kPlotterFirstSlot. The extra
// entry keeps an index equal to kMaxPlotters inside the array, which the range checks below let
// through.
PlotterSettings g_plotters[kMaxPlotters + 1] = {};
PlotterSettings g_second = {};
// Runs parallel to DeviceSlots(), so whatever moves or resets a slot must treat the entry here in
// the same way.
DeviceBlock g_blocks[kOutputDeviceSlots] = {};
std::uint16_t g_optionWord = 0x0F;

// The record is asked for again at each use rather than kept as a pointer, so a newly installed
// service takes effect at once.
std::uint8_t* General() {
    return g_services.generalRecord ? g_services.generalRecord() : g_ownGeneral;
}
std::uint8_t* Table() {
    return g_services.deviceTable ? g_services.deviceTable() : g_ownTable;
}
std::uint16_t& Flags() {
    // Both the service and the pointer it returns may be null; either case uses the module's own
    // word, so callers can write through the reference without a test.
    std::uint16_t* flags = g_services.startupFlags ? g_services.startupFlags() : nullptr;
    return flags ? *flags : g_ownFlags;
}
// Without a store the buffer is zeroed, so callers decode defined bytes: the plotter count, for
// example, then reads as 0.
int BlockLoad(int id, void* buffer, int length) {
    if (!g_services.blockLoad) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        return 0;
    }
    return g_services.blockLoad(id, buffer, length);
}
// 0 means success, and a missing store counts as success, so a program run without storage reports
// no save errors.
int BlockSave(int id, const void* buffer, int length) {
    return g_services.blockSave ? g_services.blockSave(id, buffer, length) : 0;
}

const char* Msg(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// Words are little-endian in the records whatever the host's order is: the bytes 0x84 0x05 give
// 0x0584, which is 1412. The offset needs no alignment.
std::uint16_t Get16(const std::uint8_t* r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}
void Put16(std::uint8_t* r, std::size_t at, std::uint16_t v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Written byte by byte, lowest first, because the settings record has fields at odd offsets such
// as 1 and 5, where a direct 32-bit or double store could be misaligned.
void Put32(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* r, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(r[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}
// The double's bit pattern is taken with memcpy, which avoids an aliasing violation, and stored
// lowest byte first; GetDouble is the exact reverse, so a value comes back bit for bit.
void PutDouble(std::uint8_t* r, std::size_t at, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i)
        r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}
double GetDouble(const std::uint8_t* r, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(r[at + static_cast<std::size_t>(i)]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
// The whole field is cleared first, so no remains of a longer old text are stored, and at most
// field - 1 characters are copied. The terminator GetText looks for is therefore there even for a
// text that had to be cut.
void PutText(std::uint8_t* r, std::size_t at, std::size_t field, const char* text) {
    std::memset(r + at, 0, field);
    std::size_t n = 0;
    while (n + 1 < field && text[n]) ++n;
    std::memcpy(r + at, text, n);
}
// Returns false when the field has no zero byte. PutText cannot produce such a field, so it is
// taken as a sign of damage. The output is still terminated, cut to field - 1 characters, and must
// have room for field bytes.
bool GetText(const std::uint8_t* r, std::size_t at, std::size_t field, char* out) {
    std::size_t n = 0;
    while (n < field && r[at + n]) ++n;
    const bool terminated = n < field;
    if (!terminated) n = field - 1;
    std::memcpy(out, r + at, n);
    out[n] = '\0';
    return terminated;
}
// A null text gives an empty string and a long one is cut to fit. The size must be at least 1, and
// the two texts must not overlap, since memcpy does the copying.
void CopyText(char* out, std::size_t size, const char* text) {
    std::size_t n = 0;
    while (text && n + 1 < size && text[n]) ++n;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// Plotter settings field offsets (stored in users' configuration files: never move one).
constexpr std::size_t kPsUnit = 0, kPsFlags = 1, kPsPair = 5, kPsLargest = 21, kPsAdjust = 37, kPsSize = 53,
                      kPsPaper = 69, kPsPen = 78, kPsScale = 86, kPsArea = 102, kPsView = 103,
                      kPsWindow = 135, kPsPenNumber = 352, kPsCopies = 437;

// ---- Console reading --------------------------------------------------------------------------------------

// One answer line: -4 cancelled (or the input ended), -1 empty, 0 text in InputStateGet().line.
int ReadAnswer() {
    const int status = InputReadLineStatus(kLineKindText);
    // At the end of the input every configuration prompt takes its default.
    if (status == -4 && InputStateGet().inputAtEnd) return -1;
    return status;
}
// This is the shared input line, so the next prompt overwrites it. Copy the text if it is needed
// after another read.
const char* Answer() {
    return InputStateGet().line;
}

// ---- Devices in the table -------------------------------------------------------------------------------

void TableFromSlots() {
    // The slots are the working copy and the table is their stored form; this has to run before
    // the table block is saved, or the save writes old devices.
    std::uint8_t* table = Table();
    for (int n = 0; n < kOutputDeviceSlots; ++n)
        OutputDeviceWrite(DeviceSlots()[n], table + static_cast<std::size_t>(n) * kOutputDeviceSize);
}

// → false when a record is damaged.
bool SlotsFromTable() {
    const std::uint8_t* table = Table();
    // The loop goes on after a damaged record so that each slot gets read; the caller discards
    // them all for the defaults if the result is false.
    bool sound = true;
    for (int n = 0; n < kOutputDeviceSlots; ++n) {
        if (OutputDeviceRead(table + static_cast<std::size_t>(n) * kOutputDeviceSize, &DeviceSlots()[n]) != 0)
            sound = false;
        // An index beyond a name block cannot have come from a list.
        const OutputDevice& d = DeviceSlots()[n];
        // Only a configured built-in device is held to the index range; a driver-backed one is
        // identified by its driver and skips this test.
        if (d.configured && (d.index < 0 || d.index >= kDeviceNameBlockSize) && d.driverFlag == 0)
            sound = false;
    }
    return sound;
}

// Both conditions count: a slot that failed to bind keeps its name but has configured set to 0,
// and is then passed over when device blocks are read or saved.
bool SlotHoldsDevice(int n) {
    return DeviceSlots()[n].configured != 0 && DeviceSlots()[n].name[0] != '\0';
}

// The name may be the internal one or the message file's word for it, so both are compared.
bool IsNullDevice(const OutputDevice& d) {
    return std::strcmp(d.name, kDeviceNameNone) == 0 ||
           std::strcmp(d.name, Msg(kDeviceMenuGroup, 18, "None")) == 0;
}

// The stored count is the number of the last plotter, not how many there are: a count of 0 means
// one plotter, in slot kPlotterFirstSlot, and a count of 2 means three. Loops over plotters
// therefore run up to and including PlotterCount().
int LastSlot() {
    return kPlotterFirstSlot + PlotterCount();
}

// Written straight into the device configuration record; PlotterCount, LastSlot and CurrentPlotter
// change their answers from this moment, so move or read slots that depend on the old count first.
void SetPlotterCount(int count) {
    Put16(General(), kGeneralPlotterCount, static_cast<std::uint16_t>(count));
}
void SetCurrentPlotter(int n) {
    Put16(General(), kGeneralCurrentPlotter, static_cast<std::uint16_t>(n));
}

// Binds slot n's device: a built-in one is always there; a driver-backed one needs its driver.
bool SlotBind(int n) {
    OutputDevice& d = DeviceSlots()[n];
    // A built-in device needs no list entry; the set-up works on the slot in place and answers 1
    // when the device is ready.
    if (d.driverFlag == 0) return BuiltinDeviceSetup(n, &d) == 1;
    // The stored slot is turned back into a one-entry device list, so that a driver from the
    // configuration is bound by the same call as one picked in the menu.
    DeviceListEntry entry{};
    CopyText(entry.name, sizeof entry.name, d.name);
    CopyText(entry.description, sizeof entry.description, d.driver);
    entry.driverFlag = d.driverFlag;
    entry.valueWord = d.valueWord;
    entry.index = static_cast<std::int8_t>(d.index);
    std::memcpy(entry.settings, d.settings, sizeof entry.settings);
    CopyText(entry.modelText, sizeof entry.modelText, d.modelText);
    entry.hostKind = d.hostKind;
    // The slot is both the source of the entry and the target of the copy, so its contents are
    // saved first. Port and capability are then put back, as the list entry filled above is given
    // neither.
    const OutputDevice kept = d;
    const int bound = DeviceRecordCopy(DeviceSlots(), n, &entry, 0);
    std::strcpy(d.port, kept.port);
    d.capability = kept.capability;
    return bound == 1;
}

void DefaultSlot(int n, const char* name, std::int16_t value, std::int16_t index) {
    OutputDevice& d = DeviceSlots()[n];
    // Everything the slot held is overwritten here without a release; both callers call
    // DeviceSlotRelease on the slot beforehand.
    d = OutputDevice{};
    CopyText(d.name, sizeof d.name, name);
    d.valueWord = value;
    d.entryValue = value;
    d.index = index;
    d.slot = static_cast<std::int16_t>(n);
    d.configured = 1;
}

// Looks at the slot's name, so the slot must be filled before this runs. Only the image file
// device gets special values: with its no-pen-width capability the pen width line and question are
// left out.
void DefaultBlock(int n) {
    g_blocks[n] = DeviceBlock{};
    if (std::strcmp(DeviceSlots()[n].name, kDeviceNameImageFile) == 0) {
        g_blocks[n].capability = kCapabilityNoPenWidth;
        g_blocks[n].dotsPerInch = kImagePlotterDpi;
    }
}

// Builds the defaults in memory only. After a damaged read the stored blocks stay as they are
// until something calls ConfigSaveAll.
void DefaultConfiguration() {
    g_loaded = true;
    // Clears the whole record, including the user name and the version word, so each setting whose
    // default is not zero has to be written after this line.
    std::memset(General(), 0, kConfigGeneralSize);
    // The default configuration locks the drawings it opens.
    Put16(General(), kGeneralFileLocking, 1);
    for (int n = 0; n < kOutputDeviceSlots; ++n) {
        // The release comes before the assignment, while the slot still describes the device it
        // holds.
        DeviceSlotRelease(n);
        DeviceSlots()[n] = OutputDevice{};
        g_blocks[n] = DeviceBlock{};
    }
    DefaultSlot(0, kDeviceNameDisplay, kDeviceValueDisplay, 0);
    DefaultSlot(1, kDeviceNameNoInput, kDeviceValueNoInput, 0);
    DefaultSlot(2, kDeviceNameImageFile, kDeviceValueImageFile, 1);
    // Comes after DefaultSlot(2, ...) because DefaultBlock chooses its values by the slot's name.
    DefaultBlock(2);
    SetPlotterCount(0);
    SetCurrentPlotter(0);
    for (PlotterSettings& p : g_plotters) DeviceDefaultText(&p);
    DeviceDefaultText(&g_second);
    // Brings the stored form in line at once, so that code reading the table sees the default
    // devices and not the damaged ones.
    TableFromSlots();
}

void ReportDamaged(const char* what) {
    ConsolePrint(
        Msg(kDeviceRunGroup, 12, "The configuration is damaged (%s): the default configuration is used.\n"),
        what);
}

// ---- Unit conversions of the settings
// ---------------------------------------------------------------------------

constexpr double kMillimetresPerInch = 25.4;
// Lengths are kept in inches; the record's unit choice shows them in inches or millimetres.
double ToShown(const PlotterSettings& r, double inches) {
    // Unit choice 1 is millimetres: a stored 10.5 is shown as 266.7. The stored value itself stays
    // in inches, so switching the unit changes no length.
    return r.unitChoice == 1 ? inches * kMillimetresPerInch : inches;
}
// The reverse of ToShown, to be applied to a typed length before it is stored or compared with a
// stored limit: 266.7 typed in millimetres becomes 10.5.
double FromShown(const PlotterSettings& r, double shown) {
    return r.unitChoice == 1 ? shown / kMillimetresPerInch : shown;
}
const char* UnitName(const PlotterSettings& r) {
    return r.unitChoice == 1 ? Msg(kPlotterSettingsGroup, 24, "Millimetres")
                             : Msg(kPlotterSettingsGroup, 23, "Inches");
}
// kPlotFlagRotation serves as the mask of the rotation bits and also as the value for 270 degrees,
// in which all of them are set.
int RotationDegrees(std::uint32_t flags) {
    switch (flags & kPlotFlagRotation) {
        case kPlotFlagRotate90:
            return 90;
        case kPlotFlagRotate180:
            return 180;
        case kPlotFlagRotation:
            return 270;
        default:
            return 0;
    }
}

// The paper names the size-name step recognises (sizes in inches).
struct PaperSize {
    const char* name;
    double width, height;
};
constexpr PaperSize kPaperSizes[] = {{"A", 10.5, 8.0},  {"B", 16.0, 10.0}, {"C", 21.0, 16.0},
                                     {"D", 33.0, 21.0}, {"E", 43.0, 33.0}, {"A4", 11.2, 7.8},
                                     {"A3", 15.6, 10.7}};
// Width and height must match in that order, so 8 by 10.5 is not paper A. The tolerance of a
// millionth of an inch absorbs the rounding of a size that was typed in millimetres and divided by
// 25.4.
const char* PaperNameOf(const PlotterSettings& r) {
    for (const PaperSize& p : kPaperSizes)
        if (std::fabs(p.width - r.size[0]) < 1e-6 && std::fabs(p.height - r.size[1]) < 1e-6) return p.name;
    return nullptr;
}

// Only the plotted side is a paper length and gets converted; the drawing side is printed as
// stored. A scale of 1 to 48 shows as 25.4000 = 48.0000 when the unit is millimetres.
void PrintScale(const PlotterSettings& r) {
    ConsolePrint("%.4f %s = %.4f\n", ToShown(r, r.scale[0]), UnitName(r), r.scale[1]);
}

// The question step: yes or no → 1 yes, 0 no, -4 cancelled.
int QuestionStep(int item, const char* fallback) {
    // AskYesNo gives 0 for a cancel as well as for no, so the input state has to be asked at once,
    // before another prompt changes it.
    const int yes = AskYesNo(Msg(kPlotterSettingsGroup, item, fallback), 1);
    if (!yes && InputWasCancelled()) return -4;
    return yes;
}

// Menu texts.
constexpr const char* kMenuText =
    "\nConfiguration menu\n\n  0. Exit the menu\n  1. Add a plotter\n  2. Delete a plotter\n"
    "  3. Reconfigure a device\n  4. Set a device's port\n  5. User name\n  6. File locking\n"
    "  7. Speller language\n  8. Calibrate the scale\n\nChoice <0>: ";
// The menu's last choice: 5 to 8 are the configuration items.
constexpr int kMenuChoiceLast = 8;

// The menu choice step → 0..4, or -1 cancelled.
int MenuChoice() {
    for (;;) {
        PromptShow(Msg(kDeviceMenuGroup, 20, kMenuText), 0);
        const int status = ReadAnswer();
        if (status == -4) return -1;
        // An empty line leaves the menu, and so does the end of the input, which ReadAnswer turns
        // into an empty answer. A script that runs out therefore cannot loop here.
        if (status == -1) return 0;
        char* end = nullptr;
        const long v = std::strtol(Answer(), &end, 10);
        // The whole line must be one number: with "3x" the conversion stops at the x and the
        // answer is refused.
        if (end != Answer() && *end == '\0' && v >= 0 && v <= kMenuChoiceLast) return static_cast<int>(v);
        DeviceBeepMessage();
    }
}

// One step of configuration item 5 (user name), 6 (file locking), 7 (speller language) or 8 (scale
// calibration): the settings record is loaded and saved around the language and the calibration; the user
// name and file locking live in the device configuration record, which the run keeps when they changed.
void ConfigItemStep(int item, int step) {
    // Items 7 and 8 work on the module's copy of the settings record, so the load must come before
    // the question and the save after it. Without the load, the save would write back whatever the
    // copy held before.
    const bool settings = item == 7 || item == 8;
    switch (step) {
        case kConfigStepLoad:
            if (settings) (void)SettingsRecordItem(kConfigStepLoad);
            break;
        case kConfigStepShow:
            if (item == 7) (void)SettingsRecordItem(kConfigStepShow);
            break;
        case kConfigStepAsk:
            if (item == 5) (void)UserNameItem(0);
            if (item == 6) (void)FileLockingItem(0);
            if (item == 7) (void)SpellLanguageItem();
            if (item == 8) ScaleCalibrationItem(kConfigStepAsk, 0);
            break;
        case kConfigStepSave:
            if (settings) (void)SettingsRecordItem(kConfigStepSave);
            break;
        default:
            break;
    }
}

// The number entry step: a device number 1 .. last slot + 1 → the slot, -1 empty or cancelled, -2 invalid.
int DeviceNumberAsk(int item, const char* fallback) {
    PromptShow(Msg(kDeviceMenuGroup, item, fallback), 0);
    const int status = ReadAnswer();
    if (status != 0) return -1;
    char* end = nullptr;
    const long v = std::strtol(Answer(), &end, 10);
    // Numbers shown to the user start at 1 and slots at 0, so an answer of 3 means slot 2 and the
    // highest valid answer is LastSlot() + 1.
    if (end == Answer() || *end != '\0' || v < 1 || v > LastSlot() + 1) return -2;
    return static_cast<int>(v) - 1;
}

// Slot 0 is the display and slot 1 the input device; each slot from 2 on is a plotter, class 2.
int ClassOfSlot(int slot) {
    return slot < 2 ? slot : 2;
}

int CompareNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const int d =
            std::tolower(static_cast<unsigned char>(*a)) - std::tolower(static_cast<unsigned char>(*b));
        if (d) return d;
    }
    // At least one text has ended here, so the shorter one sorts first, and two equal texts give
    // 0.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

void ShowList(int deviceClass, const DeviceListEntry* list, int count, bool starred) {
    ConsolePrint("\n");
    ConsolePrint(Msg(kDeviceMenuGroup, 15, "Available %s devices:\n\n"), DeviceClassName(deviceClass));
    for (int i = 0; i < count; ++i) {
        // The number printed is the list index plus 1, which DeviceConfigure subtracts again from
        // the answer; the list must not be reordered between showing and answering.
        ConsolePrint("%3d. %s\n", i + 1, DeviceNameText(list[i].name, deviceClass));
        // The console pages every 20 lines.
        if ((i + 1) % kListPageLines == 0 && i + 1 < count) ConsolePrint("\n");
    }
    if (starred) ConsolePrint("%s", Msg(kDeviceMenuGroup, 35, "* marks a driver of an older kind.\n"));
}

}  // namespace

// ---- Records
// ------------------------------------------------------------------------------------------------

void PlotterSettingsWrite(const PlotterSettings& s, std::uint8_t* r) {
    // Clears the gaps between the fields too: the window ends at byte 167 and the next field
    // starts at 352. The caller's buffer must hold kPlotterSettingsSize bytes.
    std::memset(r, 0, kPlotterSettingsSize);
    r[kPsUnit] = s.unitChoice;
    Put32(r, kPsFlags, s.flags);
    for (int i = 0; i < 2; ++i) {
        PutDouble(r, kPsPair + 8 * static_cast<std::size_t>(i), s.pair[i]);
        PutDouble(r, kPsLargest + 8 * static_cast<std::size_t>(i), s.largest[i]);
        PutDouble(r, kPsAdjust + 8 * static_cast<std::size_t>(i), s.adjust[i]);
        PutDouble(r, kPsSize + 8 * static_cast<std::size_t>(i), s.size[i]);
        PutDouble(r, kPsScale + 8 * static_cast<std::size_t>(i), s.scale[i]);
    }
    PutText(r, kPsPaper, kPaperNameSize, s.paperName);
    PutDouble(r, kPsPen, s.penWidth);
    r[kPsArea] = static_cast<std::uint8_t>(s.areaLetter);
    PutText(r, kPsView, kPlotViewNameSize, s.viewName);
    for (int i = 0; i < 4; ++i) {
        PutDouble(r, kPsWindow + 8 * static_cast<std::size_t>(i), s.window[i]);
        PutDouble(r, kPsCopies + 8 * static_cast<std::size_t>(i), s.copies[i]);
    }
    r[kPsPenNumber] = s.penNumber;
}

// Returns -1 when one of the two texts lacks its terminator; the structure is filled all the same.
// Numbers are not checked here.
int PlotterSettingsRead(const std::uint8_t* r, PlotterSettings* s) {
    *s = PlotterSettings{};
    s->unitChoice = r[kPsUnit];
    s->flags = Get32(r, kPsFlags);
    for (int i = 0; i < 2; ++i) {
        s->pair[i] = GetDouble(r, kPsPair + 8 * static_cast<std::size_t>(i));
        s->largest[i] = GetDouble(r, kPsLargest + 8 * static_cast<std::size_t>(i));
        s->adjust[i] = GetDouble(r, kPsAdjust + 8 * static_cast<std::size_t>(i));
        s->size[i] = GetDouble(r, kPsSize + 8 * static_cast<std::size_t>(i));
        s->scale[i] = GetDouble(r, kPsScale + 8 * static_cast<std::size_t>(i));
    }
    bool sound = GetText(r, kPsPaper, kPaperNameSize, s->paperName);
    s->penWidth = GetDouble(r, kPsPen);
    s->areaLetter = static_cast<char>(r[kPsArea]);
    // GetText stands before the &&, so the view name is read even when the paper name was already
    // found damaged.
    sound = GetText(r, kPsView, kPlotViewNameSize, s->viewName) && sound;
    for (int i = 0; i < 4; ++i) {
        s->window[i] = GetDouble(r, kPsWindow + 8 * static_cast<std::size_t>(i));
        s->copies[i] = GetDouble(r, kPsCopies + 8 * static_cast<std::size_t>(i));
    }
    s->penNumber = r[kPsPenNumber];
    return sound ? 0 : -1;
}

PlotterSettings& PlotterSettingsOf(int n) {
    // A number outside the range stands for the current plotter, which lets callers pass -1 for
    // it. The caller gets a reference to the live settings, not a copy.
    if (n < 0 || n > kMaxPlotters) n = CurrentPlotter();
    return g_plotters[std::clamp(n, 0, kMaxPlotters)];
}
PlotterSettings& PlotterSettingsCurrent() {
    return PlotterSettingsOf(CurrentPlotter());
}
PlotterSettings& PlotterSettingsSecond() {
    return g_second;
}

void DeviceBlockWrite(const DeviceBlock& b, std::uint8_t* r) {
    // Only the first six bytes carry values, as three 16-bit words; the rest of the block is
    // stored as zeros.
    std::memset(r, 0, kDeviceBlockSize);
    Put16(r, 0, static_cast<std::uint16_t>(b.capability));
    Put16(r, 2, static_cast<std::uint16_t>(b.unitWord));
    Put16(r, 4, static_cast<std::uint16_t>(b.dotsPerInch));
}
void DeviceBlockRead(const std::uint8_t* r, DeviceBlock* b) {
    b->capability = static_cast<std::int16_t>(Get16(r, 0));
    b->unitWord = static_cast<std::int16_t>(Get16(r, 2));
    b->dotsPerInch = static_cast<std::int16_t>(Get16(r, 4));
}
// A slot outside the array is pulled to the nearest valid one instead of failing, so the reference
// can be used without a test.
DeviceBlock& DeviceBlockOf(int slot) {
    return g_blocks[std::clamp(slot, 0, kOutputDeviceSlots - 1)];
}

// The whole set is replaced: a member left null falls back to the module's own storage even if the
// previous set had it. The old set is returned so that a caller can put it back. What was loaded
// stays loaded; a new store is read only by a later ConfigReadAll.
DeviceConfigServices DeviceConfigServicesInstall(const DeviceConfigServices& services) {
    const DeviceConfigServices previous = g_services;
    g_services = services;
    return previous;
}

std::uint16_t& DeviceConfigMode() {
    return g_mode;
}
std::uint16_t& DeviceConfigMask() {
    return g_mask;
}
int DeviceConfigChangeBits() {
    return g_changeBits;
}
// DriverPromptChoice offers only what this word allows. Its start value 0x0F covers the first two
// groups (0x03 and 0x0C) and not the third (0x30).
std::uint16_t& DeviceLinkOptionWord() {
    return g_optionWord;
}

int PlotterCount() {
    // The stored word is limited on each read, so loops over the plotters stay inside the arrays
    // even before ConfigReadAll has checked it.
    const int count = Get16(General(), kGeneralPlotterCount);
    return std::clamp(count, 0, kMaxPlotters - 1);
}
int CurrentPlotter() {
    // Limited by the plotter count, so the current plotter cannot point behind the last one even
    // if the stored word does.
    return std::clamp(static_cast<int>(Get16(General(), kGeneralCurrentPlotter)), 0, PlotterCount());
}
int CurrentPlotterSlot() {
    return kPlotterFirstSlot + CurrentPlotter();
}

// ---- Saving and reading -----------------------------------------------------------------------------------

int ConfigSaveAll() {
    TableFromSlots();
    char block0[kConfigStartupSize] = {};
    // Block 0 is the version text, cut to 29 characters and filled with zeros to 30 bytes.
    CopyText(block0, sizeof block0, g_services.versionText ? g_services.versionText() : "");
    // From here on code carries the first error: each later save, the loops and the flush run only
    // while it is 0, and the caller receives the code of the step that failed.
    int code = BlockSave(kConfigIdStartupBlock, block0, kConfigStartupSize);
    if (code == 0) code = BlockSave(kConfigIdGeneral, General(), kConfigGeneralSize);
    if (code == 0) code = BlockSave(kConfigIdTable, Table(), kConfigTableSize);
    // One buffer serves both kinds of record, so kDeviceBlockSize must not become smaller than
    // kPlotterSettingsSize.
    std::uint8_t record[kDeviceBlockSize];
    for (int n = 0; code == 0 && n <= PlotterCount(); ++n) {
        PlotterSettingsWrite(g_plotters[n], record);
        code = BlockSave(kConfigIdPlotterFirst + n, record, static_cast<int>(kPlotterSettingsSize));
    }
    if (code == 0) {
        PlotterSettingsWrite(g_second, record);
        code = BlockSave(kConfigIdPlotterSecond, record, static_cast<int>(kPlotterSettingsSize));
    }
    for (int n = 0; code == 0 && n <= LastSlot() && n < kOutputDeviceSlots; ++n) {
        // Slot 1 would land in block 35 + 1 = 36, which belongs to the device-link settings;
        // writing it would destroy them.
        if (!SlotHoldsDevice(n) || n == kSlotWithoutBlock) continue;
        DeviceBlockWrite(g_blocks[n], record);
        code = BlockSave(kConfigIdDeviceFirst + n, record, static_cast<int>(kDeviceBlockSize));
    }
    if (code == 0) code = BlockSave(kConfigIdStartupBlock, block0, kConfigStartupSize);
    if (code == 0) code = BlockSave(kConfigIdGeneral, General(), kConfigGeneralSize);
    // The flush comes last, so the store is asked to make the changes final only when all blocks
    // were accepted.
    if (code == 0 && g_services.flush) code = g_services.flush();
    return code;
}

int ConfigEnsureRead() {
    if (!g_loaded) ConfigReadAll();
    return g_loaded ? 1 : 0;
}

int ConfigReadAll() {
    // Set before anything is read, so ConfigEnsureRead does not start a second read whatever the
    // outcome of this one.
    g_loaded = true;
    // The device configuration record comes first because its plotter count decides how many
    // settings blocks and slots are read below.
    BlockLoad(kConfigIdGeneral, General(), kConfigGeneralSize);
    BlockLoad(kConfigIdTable, Table(), kConfigTableSize);
    // The raw word is tested here: PlotterCount() would limit it to the maximum and so hide the
    // damage.
    if (Get16(General(), kGeneralPlotterCount) > kMaxPlotters - 1) {
        ReportDamaged("too many plotters");
        DefaultConfiguration();
        return -1;
    }
    // All slots are filled and checked before any device is bound, so a damaged table starts no
    // driver.
    if (!SlotsFromTable()) {
        ReportDamaged("device table");
        DefaultConfiguration();
        return -1;
    }
    std::uint8_t record[kDeviceBlockSize];
    for (int n = 0; n <= PlotterCount(); ++n) {
        BlockLoad(kConfigIdPlotterFirst + n, record, static_cast<int>(kPlotterSettingsSize));
        // One bad plotter record gives up the entire configuration, not just that plotter: the
        // defaults replace the slots and settings read so far.
        if (PlotterSettingsRead(record, &g_plotters[n]) != 0) {
            ReportDamaged("plotter settings");
            DefaultConfiguration();
            return -1;
        }
    }
    BlockLoad(kConfigIdPlotterSecond, record, static_cast<int>(kPlotterSettingsSize));
    if (PlotterSettingsRead(record, &g_second) != 0) {
        ReportDamaged("plotter settings");
        DefaultConfiguration();
        return -1;
    }
    for (int n = 0; n <= LastSlot() && n < kOutputDeviceSlots; ++n) {
        if (!SlotHoldsDevice(n)) continue;
        // Unlike a damaged record, a device that will not start costs only its own slot. The flag
        // bit lets DeviceConfigRun repeat the warning later.
        if (!SlotBind(n)) {
            // Marked failed; the configuration goes on with the others.
            Flags() = static_cast<std::uint16_t>(Flags() | kConfigModeDeviceFailed);
            // The slot now counts as empty, and a later ConfigSaveAll stores it that way in the
            // table.
            DeviceSlots()[n].configured = 0;
            ConsolePrint(
                Msg(kDeviceRunGroup, 2, "The %s device could not be started: it is marked as failed.\n"),
                DeviceClassName(ClassOfSlot(n)));
            continue;
        }
        if (n == kSlotWithoutBlock) continue;
        BlockLoad(kConfigIdDeviceFirst + n, record, static_cast<int>(kDeviceBlockSize));
        DeviceBlockRead(record, &g_blocks[n]);
    }
    return 0;
}

int ConfigPrepare() {
    int code = 0;
    if (g_mode & (kConfigModeMissing | kConfigModeForeign)) {
        // There is nothing usable in the store, so the defaults are built and written at once, and
        // the next start finds a configuration.
        DefaultConfiguration();
        code = ConfigSaveAll();
    } else {
        // The read's -1 is not passed on, since the defaults are in place by then; the result is
        // the flush's code, or 0 when there is no flush service.
        ConfigReadAll();
        if (g_services.flush) code = g_services.flush();
    }
    return code;
}

int ConfigReloadOrSave() {
    // Unlike ConfigPrepare, the missing or foreign case saves what is in memory as it stands,
    // without resetting it to the defaults first.
    return (g_mode & (kConfigModeMissing | kConfigModeForeign)) ? ConfigSaveAll() : ConfigReadAll();
}

int DeviceConfigStartup(int flags) {
    // The mode must be set before ConfigPrepare, which decides by its bits between the defaults
    // and the store.
    g_mode = static_cast<std::uint16_t>(flags);
    g_mask = 0;
    // The start-up menu takes the default configuration without a question; the device menu is the
    // CONFIG command's.
    const int code = ConfigPrepare();
    Flags() = static_cast<std::uint16_t>(Flags() | kConfigModeKept);
    return code;
}

void DeviceConfigRun(int changed) {
    int keep = 0;
    if (changed) {
        ConsolePrint("%s", Msg(kDeviceRunGroup, 3, "The configuration was changed.\n"));
        // The default is yes, and AskYesNoRepeated also returns it for a cancel, so only an
        // explicit no drops the changes.
        keep = AskYesNoRepeated(Msg(kDeviceRunGroup, 4, "Keep the configuration changes"), 1);
    }
    if (!keep) {
        // The stored configuration comes back.
        ConfigReadAll();
        if (Flags() & kConfigModeDeviceFailed)
            ConsolePrint("%s", Msg(kDeviceRunGroup, 7, "A configured device could not be started.\n"));
        return;
    }
    // The version word goes up by one for each kept change and wraps from 65535 to 0, so compare
    // it for being different and not for being greater.
    Put16(General(), kGeneralVersionWord,
          static_cast<std::uint16_t>(Get16(General(), kGeneralVersionWord) + 1));
    ConfigSaveAll();
    if (g_mode == 0)
        ConsolePrint(Msg(kDeviceRunGroup, 10, "The configuration changes take effect now for %s.\n"),
                     g_services.drawingName ? g_services.drawingName() : "");
    Flags() = static_cast<std::uint16_t>(Flags() | kConfigModeKept);
}

// ---- Slots
// ----------------------------------------------------------------------------------------------------

void DeviceSlotTransfer(int kind, std::uint8_t* buffer, int slot) {
    if (slot < 0 || slot >= kOutputDeviceSlots || !buffer) return;
    // Kind 5 copies the slot's block out to the buffer and kind 6 copies the buffer in; another
    // kind does nothing. The buffer holds the stored form, kDeviceBlockSize bytes.
    if (kind == 5)
        DeviceBlockWrite(g_blocks[slot], buffer);
    else if (kind == 6)
        DeviceBlockRead(buffer, &g_blocks[slot]);
}

void PlotterSettingsTransfer(int kind, PlotterSettings* record, int slot) {
    // Takes a slot but works on the plotter behind it, so the display and input slots give a
    // negative number and are ignored. The kinds are those of DeviceSlotTransfer, with the
    // structure itself instead of its stored form.
    const int n = slot - kPlotterFirstSlot;
    if (n < 0 || n > kMaxPlotters || !record) return;
    if (kind == 5)
        *record = g_plotters[n];
    else if (kind == 6)
        g_plotters[n] = *record;
}

// Closes the gap left by a deleted slot: each later slot moves down by one together with its
// block, plotter settings and channel block. The plotter count is left alone; the caller lowers it
// afterwards, because LastSlot() here must still give the old end.
void DeviceSlotShift(int slot) {
    const int last = LastSlot();
    for (int n = slot; n < last && n + 1 < kOutputDeviceSlots; ++n) {
        DeviceSlotRelease(n);
        DeviceSlots()[n] = DeviceSlots()[n + 1];
        // The copied record still carries its old slot number, so it is renumbered to its new
        // place.
        DeviceSlots()[n].slot = static_cast<std::int16_t>(n);
        g_blocks[n] = g_blocks[n + 1];
        if (n >= kPlotterFirstSlot) g_plotters[n - kPlotterFirstSlot] = g_plotters[n + 1 - kPlotterFirstSlot];
        // Channel records have no copy in memory and are moved from block to block in the store:
        // for n = 3, block 71 is written to block 70.
        if (n + 1 < kChannelSlots) {
            std::vector<std::uint8_t> channel(kConfigChannelSize);
            BlockLoad(kConfigIdChannelFirst + n + 1, channel.data(), kConfigChannelSize);
            BlockSave(kConfigIdChannelFirst + n, channel.data(), kConfigChannelSize);
        }
    }
    // The old last slot has been copied down by now and is emptied, so the same device does not
    // appear twice.
    if (last < kOutputDeviceSlots) {
        DeviceSlots()[last] = OutputDevice{};
        g_blocks[last] = DeviceBlock{};
    }
}

// Operation 1 reads the slot's block, 3 configures the device and 4 saves the block. The result is
// 1 for done and 0 for a bad slot, an unknown operation or a failed save. Slot 1 has no block, so
// reading and saving it succeed without doing anything.
int DeviceSlotOperation(int slot, int operation, int argument) {
    if (slot < 0 || slot >= kOutputDeviceSlots) return 0;
    std::uint8_t record[kDeviceBlockSize];
    switch (operation) {
        case 1:
            if (slot == kSlotWithoutBlock) return 1;
            BlockLoad(kConfigIdDeviceFirst + slot, record, static_cast<int>(kDeviceBlockSize));
            DeviceBlockRead(record, &g_blocks[slot]);
            return 1;
        case 3:
            // The built-in devices are configured by their settings; a plotter gets its defaults when new.
            if (argument) DefaultBlock(slot);
            if (slot >= kPlotterFirstSlot && argument)
                DeviceDefaultText(&g_plotters[slot - kPlotterFirstSlot]);
            // A plotter's settings are reported and asked.
            if (slot >= kPlotterFirstSlot && !IsNullDevice(DeviceSlots()[slot])) {
                // This is a reference to the live settings, so each accepted answer counts at once
                // and nothing has to be copied back.
                PlotterSettings& settings = g_plotters[slot - kPlotterFirstSlot];
                PlotterSettingsReport(2, settings);
                PlotterSettingsDialogue(2, &settings);
            }
            return 1;
        case 4:
            if (slot == kSlotWithoutBlock) return 1;
            DeviceBlockWrite(g_blocks[slot], record);
            return BlockSave(kConfigIdDeviceFirst + slot, record, static_cast<int>(kDeviceBlockSize)) == 0
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

// ---- The device menu
// ----------------------------------------------------------------------------------------

int DeviceConfigure(int slot, int fresh, int menuMode) {
    // Gives the slot a device chosen from a list, with the menu in front when menuMode is set. The
    // result is 1 when a device was set, or when the menu was left after a change, and 0
    // otherwise. The changes are in memory; DeviceConfigRun is what keeps or drops them.
    if (slot < 0 || slot >= kOutputDeviceSlots) return 0;
    g_changeBits = 0;
    if (fresh && (g_mask & (1u << slot))) {
        // No sequence of answers reaches this: the menu never configures one slot afresh twice.
        FatalReport("%s(%d): device slot %d configured afresh twice in one run", __FILE__, __LINE__, slot);
    }
    std::vector<DeviceListEntry> list(kDeviceListCapacity);
    // Holds for the slot passed in; the menu can switch to another slot, so the class is worked
    // out again after it.
    int deviceClass = ClassOfSlot(slot);
    auto report = [&](int n) {
        const OutputDevice& d = DeviceSlots()[n];
        if (menuMode)
            ConsolePrint(Msg(kDeviceMenuGroup, 1, "Current %s: %s\n  Port: %s\n"),
                         DeviceClassName(ClassOfSlot(n)), DeviceNameText(d.name, ClassOfSlot(n)), d.port);
        else
            ConsolePrint(Msg(kDeviceMenuGroup, 2, "Current %s: %s\n"), DeviceClassName(ClassOfSlot(n)),
                         DeviceNameText(d.name, ClassOfSlot(n)));
    };
    report(slot);
    if (menuMode) {
        for (;;) {
            const int action = MenuChoice();
            // Exit and cancel end the menu alike: deletions, ports and configuration items done
            // before count as changes either way.
            if (action <= 0) return g_changeBits ? 1 : 0;
            if (action == 1) {
                // With no real plotter yet, the null device still sits in the first plotter slot,
                // so the new one takes its place instead of being appended behind it.
                if (PlotterCount() == 0 && IsNullDevice(DeviceSlots()[kPlotterFirstSlot])) {
                    slot = kPlotterFirstSlot;
                } else {
                    // The highest number a plotter may have is kMaxPlotters - 1, the same limit
                    // that PlotterCount and ConfigReadAll apply.
                    if (PlotterCount() + 1 >= kMaxPlotters) {
                        DeviceBeepMessage();
                        continue;
                    }
                    // The slot lies one beyond the last, and the count is raised only at the end,
                    // once the device is set. A cancel in between leaves the count as it was.
                    slot = LastSlot() + 1;
                }
                break;
            }
            if (action == 2) {
                const int n = DeviceNumberAsk(3, "Number of the device to delete: ");
                // The display and the input device cannot be deleted. They and an invalid number
                // (-2) get the error message; an empty or cancelled answer (-1) just returns to
                // the menu.
                if (n < kPlotterFirstSlot) {
                    if (n != -1) DeviceBeepMessage();
                    continue;
                }
                const OutputDevice& d = DeviceSlots()[n];
                // Name and port are printed before the deletion, since d refers to the slot
                // itself, which the shift below overwrites.
                ConsolePrint("%s\n", DeviceNameText(d.name, 2));
                ConsolePrint(Msg(kDeviceMenuGroup, 33, "  Port: %s\n"), d.port);
                ConsolePrint("%s", Msg(kDeviceMenuGroup, 34, "Deleted.\n"));
                if (PlotterCount() > 0) {
                    DeviceSlotShift(n);
                    // The shift needs the old count and the current plotter is corrected before
                    // the new one is set: with a count of 2 and plotter 2 current, the count
                    // becomes 1 and so does the current plotter.
                    const int count = PlotterCount() - 1;
                    if (CurrentPlotter() > count) SetCurrentPlotter(count);
                    SetPlotterCount(count);
                } else {
                    // The only plotter is not removed but replaced by the null device, so the
                    // first plotter slot stays filled and a later "add" finds it.
                    DeviceSlotRelease(n);
                    DefaultSlot(n, kDeviceNameNone, kDeviceValueNull, 0);
                    DefaultBlock(n);
                }
                g_changeBits |= 4;
                continue;
            }
            if (action == 3) {
                const int n = DeviceNumberAsk(4, "Number of the device to reconfigure: ");
                if (n < 0) {
                    if (n != -1) DeviceBeepMessage();
                    continue;
                }
                slot = n;
                break;
            }
            if (action >= 5) {
                // A configuration item: load, show, ask, save.
                ConfigItemsChanged() = 0;
                for (int step = kConfigStepLoad; step <= kConfigStepSave; ++step) ConfigItemStep(action, step);
                if (ConfigItemsChanged()) g_changeBits |= 0x40;  // the device configuration record changed
                continue;
            }
            // 4: the port.
            const int n = DeviceNumberAsk(5, "Number of the device for the port: ");
            if (n < 0) {
                if (n != -1) DeviceBeepMessage();
                continue;
            }
            char prompt[256];
            FormatToBufferN(prompt, sizeof prompt, Msg(kDeviceMenuGroup, 6, "Port name <%s>: "),
                            DeviceSlots()[n].port);
            PromptShow(prompt, 0);
            if (ReadAnswer() == 0) {
                CopyText(DeviceSlots()[n].port, sizeof DeviceSlots()[n].port, Answer());
                g_changeBits |= n == 0 ? 32 : n == 1 ? 8 : 4;
            }
        }
        // The menu may have picked a slot of another class than the one passed in, and the list
        // below depends on the class.
        deviceClass = ClassOfSlot(slot);
    }
    // The list of the class: the fixed first name first, the rest sorted case-blind.
    int count = DeviceListBuild(deviceClass, list.data());
    bool starred = false;
    for (int i = 0; i < count; ++i) {
        const std::size_t len = std::strlen(list[i].name);
        // A trailing star in a driver's name marks the older kind; one such entry is enough to
        // print the footnote under the list.
        if (len && list[i].name[len - 1] == '*') starred = true;
    }
    const char* fixedFirst = deviceClass == 1   ? kDeviceNameNoInput
                             : deviceClass == 0 ? kDeviceNameDisplay
                                                : kDeviceNameNone;
    int sortFrom = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].name, fixedFirst) == 0) {
            // The class's basic device goes to the front and sortFrom = 1 keeps it there; if it is
            // not in the list, the sort covers everything.
            std::swap(list[0], list[i]);
            sortFrom = 1;
            break;
        }
    for (int i = sortFrom; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (CompareNoCase(list[j].name, list[i].name) < 0) std::swap(list[i], list[j]);
    if (count <= 0) return 0;
    // The current device's place in the list.
    int current = -1;
    // Looked up only now because the swap and the sort have changed the positions. It stays -1
    // when the device is not in the list.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].name, DeviceSlots()[slot].name) == 0) current = i;
    // Only for a plain reconfiguration of a named device: someone who came through the menu or
    // asked for a fresh device has already decided to choose. Just the part of the driver's path
    // after the last slash is shown.
    if (current < 0 && !fresh && !menuMode && DeviceSlots()[slot].name[0]) {
        const char* driver = DeviceSlots()[slot].driver;
        const char* cut = std::strrchr(driver, '/');
        ConsolePrint(Msg(kDeviceMenuGroup, 13, "The %s driver %s is not in the list.\n"),
                     DeviceClassName(deviceClass), cut ? cut + 1 : driver);
        if (!AskYesNoRepeated(Msg(kDeviceMenuGroup, 14, "Choose another device"), 1)) return 0;
    }
    // A full copy of the slot, used to undo a cancel or a driver that fails to load, and later to
    // tell whether the device is a new one.
    const OutputDevice kept = DeviceSlots()[slot];
    int chosen = -1;
    for (;;) {
        ShowList(deviceClass, list.data(), count, starred);
        if (count == 1) {
            ConsolePrint("%s", Msg(kDeviceMenuGroup, 16, "The only device is taken.\n"));
            chosen = 0;
        } else {
            // Entry numbers start at 1: a device found at index 4 is offered as 5, and one that is
            // not in the list (-1) makes 1 the default.
            const int defaultNumber = std::max(current + 1, 1);
            bool again = true;
            while (again) {
                again = false;
                char prompt[128];
                FormatToBufferN(prompt, sizeof prompt, Msg(kDeviceMenuGroup, 17, "Device number <%d>: "),
                                defaultNumber);
                PromptShow(prompt, 0);
                const int status = ReadAnswer();
                if (status == -4) {
                    DeviceSlots()[slot] = kept;
                    return 0;
                }
                if (status == -1) {
                    chosen = defaultNumber - 1;
                    break;
                }
                // Shows the list again without the error message, unlike an invalid answer.
                if (std::strcmp(Answer(), "?") == 0) {
                    ShowList(deviceClass, list.data(), count, starred);
                    again = true;
                    continue;
                }
                char* end = nullptr;
                const long v = std::strtol(Answer(), &end, 10);
                if (end == Answer() || *end != '\0' || v < 1 || v > count) {
                    DeviceBeepMessage();
                    ShowList(deviceClass, list.data(), count, starred);
                    again = true;
                    continue;
                }
                chosen = static_cast<int>(v) - 1;
            }
        }
        if (DeviceRecordCopy(DeviceSlots(), slot, list.data(), chosen) == 1) break;
        // The driver could not be loaded: the slot comes back and the list is shown again.
        DeviceSlots()[slot] = kept;
        // With a single entry the choice is made without a question, so trying again would pick
        // the same failing driver for ever.
        if (count == 1) return 0;
    }
    // Another name, or a slot that was not configured, counts as a new device and gets default
    // settings; choosing the same device again keeps its settings.
    const bool isNew = std::strcmp(kept.name, DeviceSlots()[slot].name) != 0 || !kept.configured;
    DeviceSlotOperation(slot, 3, isNew ? 1 : 0);
    // The copy from the list replaced the slot's record, so the old port is put back and can be
    // offered in the question below.
    CopyText(DeviceSlots()[slot].port, sizeof DeviceSlots()[slot].port, kept.port);
    if (slot >= kPlotterFirstSlot && !IsNullDevice(DeviceSlots()[slot])) {
        char prompt[256];
        FormatToBufferN(prompt, sizeof prompt, Msg(kDeviceMenuGroup, 19, "Port name <%s>: "),
                        DeviceSlots()[slot].port);
        PromptShow(prompt, 0);
        const int status = ReadAnswer();
        if (status == -4) {
            DeviceSlots()[slot] = kept;
            return 0;
        }
        if (status == 0)
            CopyText(DeviceSlots()[slot].port, sizeof DeviceSlots()[slot].port, Answer());
        else
            DeviceSlots()[slot].port[0] = '\0';
    }
    g_mask = static_cast<std::uint16_t>(g_mask | (1u << slot));
    // Only an added plotter lies beyond the last slot. Its number becomes the new count: with a
    // count of 1, the slot after the last is plotter 2, so the count is set to 2.
    if (slot > LastSlot()) SetPlotterCount(slot - kPlotterFirstSlot);
    g_changeBits |= slot == 0 ? 32 : slot == 1 ? 8 : 4;
    TableFromSlots();
    return 1;
}

// ---- Plotter settings
// ---------------------------------------------------------------------------------------

int PlotterSettingsBlock(int operation, int a, int b) {
    // Everything here acts on the current plotter: operation 1 reads its block, 2 reports, 3 asks,
    // 4 saves. The result is 1 for success and 0 for damage, a cancel, a failed save or an unknown
    // operation.
    PlotterSettings& s = PlotterSettingsCurrent();
    std::uint8_t record[kPlotterSettingsSize];
    switch (operation) {
        case 1:
            BlockLoad(kConfigIdPlotterFirst + CurrentPlotter(), record,
                      static_cast<int>(kPlotterSettingsSize));
            return PlotterSettingsRead(record, &s) == 0 ? 1 : 0;
        case 2:
            PlotterSettingsReport(b, s);
            return 1;
        case 3: {
            // The dialogue runs only when a is 1; b is the mode handed to it, where 2 adds the pen
            // questions.
            const int result = a == 1 ? PlotterSettingsDialogue(b, &s) : 1;
            PlotterSettingsTransfer(6, &s, CurrentPlotterSlot());
            return result;
        }
        case 4:
            PlotterSettingsWrite(s, record);
            return BlockSave(kConfigIdPlotterFirst + CurrentPlotter(), record,
                             static_cast<int>(kPlotterSettingsSize)) == 0
                       ? 1
                       : 0;
        default:
            return 0;
    }
}

int PlotterSettingsSecondBlock(int operation, int a) {
    // Same operations as PlotterSettingsBlock, for the second settings record in block 33. The
    // mode is fixed at 3, which leaves out the pen lines and questions.
    std::uint8_t record[kPlotterSettingsSize];
    switch (operation) {
        case 1:
            BlockLoad(kConfigIdPlotterSecond, record, static_cast<int>(kPlotterSettingsSize));
            return PlotterSettingsRead(record, &g_second) == 0 ? 1 : 0;
        case 2:
            PlotterSettingsReport(3, g_second);
            return 1;
        case 3:
            return a == 1 ? PlotterSettingsDialogue(3, &g_second) : 1;
        case 4:
            PlotterSettingsWrite(g_second, record);
            return BlockSave(kConfigIdPlotterSecond, record, static_cast<int>(kPlotterSettingsSize)) == 0 ? 1
                                                                                                          : 0;
        default:
            return 0;
    }
}

// Gives paper A (10.5 by 8 inches), which must agree with the "A" entry of kPaperSizes for the
// name to be recognised. The scale flag is not set, so the plot is fitted to the paper although
// the scale pair reads 1 to 1.
void DeviceDefaultText(PlotterSettings* r) {
    *r = PlotterSettings{};
    r->unitChoice = 0;
    r->flags = kPlotFlagNo6To8;
    // The largest plot size; the dialogue accepts only sizes strictly below it, and paper E at 43
    // by 33 still fits.
    r->largest[0] = 44.0;
    r->largest[1] = 34.0;
    r->size[0] = 10.5;
    r->size[1] = 8.0;
    CopyText(r->paperName, sizeof r->paperName, "A");
    r->penWidth = 0.01;
    r->scale[0] = 1.0;
    r->scale[1] = 1.0;
    r->areaLetter = 'E';
    r->penNumber = 1;
}

void PlotterPaperAdjust(PlotterSettings* r) {
    // The values kept in step: the adjusted pair follows the plot size, the copies the pair.
    r->adjust[0] = r->size[0];
    r->adjust[1] = r->size[1];
    r->copies[0] = r->pair[0];
    // Reads adjust after it was set above, so the copies hold the new plot size; the order of the
    // lines matters.
    r->copies[1] = r->adjust[0];
    r->copies[2] = r->adjust[1];
    // The scale as one factor, plotted over drawing: 1 to 48 gives about 0.0208. A zero drawing
    // side would divide by zero, so it counts as 1.
    r->copies[3] = r->scale[1] != 0.0 ? r->scale[0] / r->scale[1] : 1.0;
}

void PlotterSettingsReport(int mode, const PlotterSettings& r) {
    const char* unitsText =
        (r.flags & kPlotFlagUnitsText29) ? Msg(0, 29, "inches") : Msg(0, 30, "millimetres");
    const DeviceBlock& block = g_blocks[CurrentPlotterSlot()];
    ConsolePrint("%s", Msg(kPlotterSettingsGroup, 3, "\nPlot settings:\n"));
    if (mode == 2) ConsolePrint(Msg(kPlotterSettingsGroup, 5, "  Pen number: %d\n"), r.penNumber);
    // The flag works in the negative: when set, it drops all three lines, and the inner flag drops
    // only the one about pen sorting.
    if (!(r.flags & kPlotFlagNo6To8)) {
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 6, "  Hidden lines are removed.\n"));
        if (!(r.flags & kPlotFlagNo7))
            ConsolePrint("%s", Msg(kPlotterSettingsGroup, 7, "  Pen sorting is on.\n"));
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 8, "  Pen optimising is on.\n"));
    }
    ConsolePrint(Msg(kPlotterSettingsGroup, 9, "  Units: %s (%s)\n"), UnitName(r), unitsText);
    ConsolePrint(Msg(kPlotterSettingsGroup, 10, "  Plot size: %.4f by %.4f\n"), ToShown(r, r.size[0]),
                 ToShown(r, r.size[1]));
    ConsolePrint(Msg(kPlotterSettingsGroup, 11, "  Plot origin: %.4f,%.4f\n"), ToShown(r, r.pair[0]),
                 ToShown(r, r.pair[1]));
    const char* paper = PaperNameOf(r);
    if (paper)
        ConsolePrint(Msg(kPlotterSettingsGroup, 12, "  Paper: %s\n"), paper);
    else
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 2, "  Paper: of its own size\n"));
    if (r.flags & kPlotFlagRotation)
        ConsolePrint(Msg(kPlotterSettingsGroup, 13, "  Rotation: %d degrees\n"), RotationDegrees(r.flags));
    else
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 14, "  Rotation: none\n"));
    if (mode == 2 && !(block.capability & kCapabilityNoPenWidth)) {
        // The number of decimals follows the unit: 3 for inches and 2 for millimetres, so a width
        // of 0.01 inch shows as 0.010 or as 0.25.
        ConsolePrint(Msg(kPlotterSettingsGroup, 15, "  Pen width: %.*f\n"), 3 - r.unitChoice,
                     ToShown(r, r.penWidth));
        ConsolePrint("%s", (r.flags & kPlotFlagReport45)
                               ? Msg(kPlotterSettingsGroup, 45, "  Areas are filled.\n")
                               : Msg(kPlotterSettingsGroup, 46, "  Areas are outlined.\n"));
    }
    ConsolePrint("%s", (r.flags & kPlotFlagReport16)
                           ? Msg(kPlotterSettingsGroup, 16, "  Plotted to a file.\n")
                           : Msg(kPlotterSettingsGroup, 17, "  Plotted to the device.\n"));
    // The stored scale pair means something only with this flag; without it the pair is ignored
    // and the plot is fitted.
    if (r.flags & kPlotFlagScale) {
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 18, "  Scale: "));
        PrintScale(r);
    } else {
        ConsolePrint("%s", Msg(kPlotterSettingsGroup, 19, "  Scale: fit to the paper\n"));
    }
    ConsolePrint("%s", Msg(kPlotterSettingsGroup, 4, "\n"));
}

// Returns 0 when cancelled and 1 when finished, also when a "no" ends the questions early.
// Accepted answers are written to r at once, so a cancel keeps the earlier ones; a caller that
// wants all or nothing has to pass a copy.
int PlotterSettingsDialogue(int mode, PlotterSettings* r) {
    // A reference to the drawing's own units setting, not a copy. The scale step changes it for
    // reading feet and inches, so it must be put back on each way out.
    std::int16_t& linearUnits = DrawingUnits().distance_mode;
    const std::int16_t noted = linearUnits;
    // The unit before the first question. It decides below whether the paper name is looked up and
    // how the scale's numbers are read, whatever unit is chosen meanwhile.
    const std::uint8_t unitAtStart = r->unitChoice;
    // The destructor puts the units setting back at whichever return ends the dialogue, so a new
    // return needs no clean-up of its own.
    struct Restore {
        std::int16_t& var;
        std::int16_t value;
        ~Restore() { var = value; }
    } restore{linearUnits, noted};
    char prompt[512];
    // 1.
    if (!(r->flags & (0x80 | kPlotFlagNo6To8))) {
        const int q = QuestionStep(20, "Change the plotter settings");
        if (q <= 0) return q == -4 ? 0 : 1;
    }
    // 2. Units.
    for (;;) {
        const char* unitWord = r->unitChoice == 1 ? Msg(kPlotterSettingsGroup, 24, "Millimetres")
                                                  : Msg(kPlotterSettingsGroup, 23, "Inches");
        FormatToBufferN(prompt, sizeof prompt,
                        Msg(kPlotterSettingsGroup, 22, "Units, Inches or Millimetres <%c>: "), unitWord[0]);
        linearUnits = noted;
        PromptShow(prompt, 0);
        const int status = ReadAnswer();
        if (status == -4) return 0;
        if (status == -1) break;
        // The keyword's place in the list minus 1 is the stored choice: Inches gives 0 and
        // Millimetres 1. A translated message has to keep this order, and its first letters are
        // what the prompt shows as the default.
        const int k = InputMatchKeyword(Msg(0, 28, "Inches Millimetres"), 0);
        if (k == 1 || k == 2) {
            r->unitChoice = static_cast<std::uint8_t>(k - 1);
            break;
        }
        BeepAndStopScript();
    }
    // 3. Plot size.
    for (;;) {
        FormatToBufferN(prompt, sizeof prompt,
                        Msg(kPlotterSettingsGroup, 25, "Plot size in %s <%.4f,%.4f>: "), UnitName(*r),
                        ToShown(*r, r->size[0]), ToShown(*r, r->size[1]));
        linearUnits = noted;
        PromptShow(prompt, 0);
        const int status = ReadAnswer();
        if (status == -4) return 0;
        if (status == -1) break;
        std::string line = Answer();
        const std::size_t comma = line.find(',');
        double w = 0, h = 0;
        // Both halves must read as distances, and a line without a comma is refused, so the size
        // is changed as a pair or not at all.
        if (comma != std::string::npos && ParseDistanceText(line.substr(0, comma).c_str(), &w) &&
            ParseDistanceText(line.substr(comma + 1).c_str(), &h)) {
            // Converted before the comparison because the limits are in inches: 266.7,203.2 in
            // millimetres becomes 10.5 by 8, and a width of 1117.6 (44 inches) is refused.
            w = FromShown(*r, w);
            h = FromShown(*r, h);
            if (w > 0 && h > 0 && w < r->largest[0] && h < r->largest[1]) {
                r->size[0] = w;
                r->size[1] = h;
                break;
            }
        }
        BeepAndStopScript();
    }
    const char* paper = r->unitChoice == unitAtStart ? PaperNameOf(*r) : nullptr;
    CopyText(r->paperName, sizeof r->paperName, paper ? paper : "");
    // 4.
    if (r->flags & kPlotFlagPaperAdjust) PlotterPaperAdjust(r);
    // 5. Rotation.
    {
        // Remembered because the loop clears the rotation bits before it knows whether the answer
        // is valid.
        const std::uint32_t previous = r->flags & kPlotFlagRotation;
        FormatToBufferN(prompt, sizeof prompt,
                        Msg(kPlotterSettingsGroup, 27, "Rotate the plot, Yes/No/0/90/180/270 <%d>: "),
                        RotationDegrees(r->flags));
        for (;;) {
            linearUnits = noted;
            PromptShow(prompt, 0);
            const int status = ReadAnswer();
            if (status == -4) return 0;
            r->flags &= ~kPlotFlagRotation;
            if (status == -1) {
                r->flags |= previous;
                break;
            }
            const int k = InputMatchKeyword(Msg(kPlotterSettingsGroup, 26, "Yes No 0 90 180 270"), 0);
            // "Yes" means 90 degrees. "No" and "0" (2 and 3) match no branch and leave the bits
            // cleared, which is no rotation.
            if (k == 1 || k == 4)
                r->flags |= kPlotFlagRotate90;
            else if (k == 5)
                r->flags |= kPlotFlagRotate180;
            else if (k == 6)
                r->flags |= kPlotFlagRotation;
            if (k >= 1) break;
            // An unknown word puts the old rotation back before asking again, so a cancel at the
            // next prompt does not lose it.
            r->flags |= previous;
            BeepAndStopScript();
        }
    }
    // 6. The pen.
    if (mode == 2) {
        if (!(g_blocks[CurrentPlotterSlot()].capability & kCapabilityNoPenWidth)) {
            for (;;) {
                FormatToBufferN(prompt, sizeof prompt,
                                Msg(kPlotterSettingsGroup, 30, "Pen width in %s <%.*f>: "), UnitName(*r),
                                3 - r->unitChoice, ToShown(*r, r->penWidth));
                linearUnits = noted;
                PromptShow(prompt, 0);
                const int status = ReadAnswer();
                if (status == -4) return 0;
                if (status == -1) break;
                char* end = nullptr;
                // Read as a plain number, so feet-and-inches notation is not accepted for the pen
                // width, and zero or a negative width is refused.
                const double v = std::strtod(Answer(), &end);
                if (end != Answer() && *end == '\0' && v > 0) {
                    r->penWidth = FromShown(*r, v);
                    break;
                }
                BeepAndStopScript();
            }
        }
        const int q = QuestionStep(31, "Change the area fill");
        if (q <= 0) return q == -4 ? 0 : 1;
    }
    // 7.
    {
        // A "no" ends the dialogue as a success and keeps the scale as it was.
        const int q = QuestionStep(32, "Change the scale");
        if (q <= 0) return q == -4 ? 0 : 1;
    }
    // 8. The scale.
    for (;;) {
        linearUnits = noted;
        ConsolePrint(Msg(kPlotterSettingsGroup, 48, "Plotted %s = drawing units, or Fit or ?"), UnitName(*r));
        if (r->flags & kPlotFlagScale) {
            ConsolePrint(" <%.4f=%.4f>", ToShown(*r, r->scale[0]), r->scale[1]);
        } else {
            ConsolePrint("%s", Msg(kPlotterSettingsGroup, 33, " <Fit>"));
        }
        PromptShow(": ", 0);
        const int status = ReadAnswer();
        if (status == -4) return 0;
        if (status == -1) break;
        if (InputMatchKeyword(Msg(kPlotterSettingsGroup, 34, "Fit"), 0) == 1) {
            // Only the flag is cleared; the scale pair stays in the record but has no effect until
            // a new scale sets the flag again.
            r->flags &= ~kPlotFlagScale;
            break;
        }
        const std::string line = Answer();
        if (line == "?") {
            ConsolePrint(Msg(kPlotterSettingsGroup, 28,
                             "Give the scale as plotted %s = drawing units, for example 1=48.\n"),
                         UnitName(*r));
            ConsolePrint(Msg(kPlotterSettingsGroup, 29,
                             "Plotted %s:drawing units is read the same; Fit fits the plot.\n"),
                         UnitName(*r));
            continue;
        }
        // The equals sign is looked for first, so a colon separates the sides only in a line
        // without one. With neither, the whole line is the plotted side.
        std::size_t split = line.find('=');
        if (split == std::string::npos) split = line.find(':');
        const std::string plottedText = line.substr(0, split);
        const std::string drawingText = split == std::string::npos ? std::string() : line.substr(split + 1);
        // Feet and inches read only where the dialogue began with inches.
        linearUnits = static_cast<std::int16_t>(unitAtStart == 0 ? kDistArchitectural : kDistDecimal);
        // The drawing side starts with its default, so "2" and "2=" are both accepted and mean 2
        // to that default.
        double plotted = 0, drawing = kScaleDrawingUnitsDefault;
        bool ok = ParseDistanceText(plottedText.c_str(), &plotted) == 1 && plotted > 0;
        if (ok && !drawingText.empty())
            ok = ParseDistanceText(drawingText.c_str(), &drawing) == 1 && drawing > 0;
        // The units setting is put back right after reading, before any message or new prompt can
        // use it.
        linearUnits = noted;
        if (ok) {
            // Only the plotted side is a paper length: 25.4=48 typed in millimetres is stored as 1
            // and 48.
            r->scale[0] = FromShown(*r, plotted);
            r->scale[1] = drawing;
            r->flags |= kPlotFlagScale;
            break;
        }
        BeepAndStopScript();
    }
    return 1;
}

// ---- Questions
// ------------------------------------------------------------------------------------------------

void DeviceBeepMessage() {
    ConsolePrint("%s", Msg(kDriverPromptGroup, 1, "Invalid answer.\n"));
    BeepAndStopScript();
}

int AskYesNoRepeated(const char* question, int defaultAnswer) {
    const int answer = AskYesNo(question, defaultAnswer);
    // A cancel counts as the default answer, so callers cannot tell the two apart; QuestionStep is
    // the one that reports a cancel.
    if (InputWasCancelled()) return defaultAnswer;
    return answer;
}

int DriverPromptChoice(const char* title, int current, int mask) {
    // Each choice is a group of two bits, with the results 1, 2 and 4. If what the option word
    // leaves of the mask is exactly the mask's share of one group, that group is returned without
    // a question: mask 0x33 with the option word 0x0F leaves 0x03 and returns 1.
    const int offered = mask & DeviceLinkOptionWord();
    const int groups[3] = {0x03, 0x0C, 0x30};
    const int results[3] = {1, 2, 4};
    for (int g = 0; g < 3; ++g)
        if (offered != 0 && offered == (mask & groups[g])) return results[g];
    // A current value that is none of the three choices is handed back unchanged, since there is
    // no letter to offer as its default.
    if (current != 1 && current != 2 && current != 4) return current;
    const int defaultItem = current == 1 ? 2 : current == 2 ? 3 : 4;
    const char defaultLetter = Msg(kDriverPromptGroup, defaultItem,
                                   current == 1   ? "A"
                                   : current == 2 ? "B"
                                                  : "C")[0];
    for (;;) {
        ConsolePrint(Msg(kDriverPromptGroup, 5, "%s:"), title ? title : "");
        bool first = true;
        const int items[3] = {6, 8, 10};
        const int joins[3] = {0, 7, 9};
        for (int g = 0; g < 3; ++g) {
            if (!(mask & groups[g])) continue;
            if (!first) ConsolePrint("%s", Msg(kDriverPromptGroup, joins[g], ","));
            ConsolePrint("%s", Msg(kDriverPromptGroup, items[g], g == 0 ? " A" : g == 1 ? " B" : " C"));
            first = false;
        }
        char prompt[32];
        FormatToBufferN(prompt, sizeof prompt, Msg(kDriverPromptGroup, 11, " <%c>: "), defaultLetter);
        PromptShow(prompt, 0);
        const int status = ReadAnswer();
        if (status == -4) return 0;
        if (status == -1) {
            // The default letter is placed in the input line as if it had been typed, so an empty
            // answer goes through the same matching and mask test as a real one.
            InputStateGet().line[0] = defaultLetter;
            InputStateGet().line[1] = '\0';
        }
        const int k = InputMatchKeyword(Msg(kDriverPromptGroup, 17, "A B C"), 0);
        // A letter whose group is not in the mask was not listed and is refused like an unknown
        // word.
        if (k >= 1 && k <= 3 && (mask & groups[k - 1])) return results[k - 1];
        DeviceBeepMessage();
    }
}

int DriverPromptInteger(const char* title, int low, int high, int* value) {
    for (;;) {
        // Two neighbouring limits are joined by "or", as in (0 or 1), and a wider range by "to",
        // as in (1 to 8).
        ConsolePrint(
            "%s (%d%s%d) <%d>: ", title ? title : "", low,
            high == low + 1 ? Msg(kDriverPromptGroup, 15, " or ") : Msg(kDriverPromptGroup, 16, " to "), high,
            *value);
        PromptShow("", 0);
        const int status = ReadAnswer();
        // An empty answer and a cancel both keep the old value, which is not tested against the
        // range; the caller must pass one that fits.
        if (status != 0) return *value;
        char* end = nullptr;
        const long v = std::strtol(Answer(), &end, 10);
        if (end != Answer() && *end == '\0' && v >= low && v <= high) {
            *value = static_cast<int>(v);
            return *value;
        }
        DeviceBeepMessage();
    }
}

int DriverPromptIntegerUpTo(const char* title, int* value, int high) {
    // The lower limit is fixed at 0. Note the different argument order: here the value comes
    // before the limit.
    return DriverPromptInteger(title, 0, high, value);
}

double DriverPromptReal(const char* title, double* value) {
    for (;;) {
        ConsolePrint("%s <%.4f>: ", title ? title : "", *value);
        PromptShow("", 0);
        const int status = ReadAnswer();
        if (status != 0) return *value;
        char* end = nullptr;
        const double v = std::strtod(Answer(), &end);
        // Zero is allowed and negative numbers are not. The comparison also refuses "nan", which
        // strtod would accept as a number.
        if (end != Answer() && *end == '\0' && v >= 0) {
            *value = v;
            return *value;
        }
        DeviceBeepMessage();
    }
}

// ---- Names
// ---------------------------------------------------------------------------------------------------

const char* DeviceNameText(const char* name, int deviceClass) {
    // Translates an internal name for display only. Slots and lists must go on comparing and
    // storing the internal names, because the texts change with the message file.
    if (!name) return "";
    if (deviceClass == 0 && std::strcmp(name, kDeviceNameDisplay) == 0)
        return Msg(kDeviceMenuGroup, 37, "Console display");
    if (deviceClass == 0 && std::strcmp(name, kDeviceNameRasterDisplay) == 0)
        return Msg(kDeviceMenuGroup, 36, "Raster display (image)");
    if (deviceClass == 1 && std::strcmp(name, kDeviceNameNoInput) == 0)
        return Msg(kDeviceMenuGroup, 38, "No input device");
    if (std::strcmp(name, kDeviceNameNone) == 0) {
        if (deviceClass == 1) return Msg(kDeviceMenuGroup, 11, "None");
        if (deviceClass == 2 || deviceClass == 3) return Msg(kDeviceMenuGroup, 12, "None (no plotter)");
    }
    if (deviceClass > 3 && std::strcmp(name, kDeviceNameNull) == 0) return Msg(kDeviceMenuGroup, 11, "None");
    // A name without a text of its own is returned as the caller's pointer, so the result lives
    // only as long as the name passed in.
    return name;
}

const char* DeviceClassName(int deviceClass) {
    if (deviceClass == 0) return Msg(0, 31, "display");
    if (deviceClass == 1) return Msg(0, 32, "input device");
    // Each class other than 0 and 1 is called a plotter, so this needs no range test.
    return Msg(0, 33, "plotter");
}

}  // namespace drafter
