/*
 * Lets the user view and change the plotter configuration items, and holds small pieces of state
 * for command entry. Items work on two byte records: the settings record kept in this module, and
 * the device configuration record, which is reached through the installed services and may be
 * absent. A settings item is loaded, shown, asked and saved by step, so a load must come before
 * the questions and a save after them. The user name and file locking questions edit the device
 * record in memory and raise a shared change flag. The preference word and the startup locking
 * default are saved at once instead.
 */
#include "commands/plot/config_items.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/modify/spell_checker.h"
#include "commands/plot/device_config.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

namespace {

std::uint8_t g_itemSettings[kSettingsRecordSize];
// Raised when the user name or the locking answer changes; nothing in these items lowers it, so it
// stays set until cleared through ConfigItemsChanged().
int g_itemsChanged = 0;
int g_lockingAnswer = 0;
std::uint16_t g_entryFlagWord = 0;
PendingCommandTexts g_pendingTexts;

// Some of these texts serve as printf formats, so a replacement in the message file must keep the
// same conversions in the same order as the fallback.
const char* ConfigItemText(int item, const char* fallback) {
    return MsgTextOr(kConfigItemsGroup, item, fallback);
}

// Fields are copied with memcpy because an offset need not be aligned for its type. The value is
// in host byte order, and the caller must keep offset plus size inside the record.
std::uint16_t ItemWord(const std::uint8_t* record, std::size_t offset) {
    std::uint16_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
void ItemWordSet(std::uint8_t* record, std::size_t offset, std::uint16_t v) {
    std::memcpy(record + offset, &v, sizeof v);
}
double ItemReal(const std::uint8_t* record, std::size_t offset) {
    double v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
void ItemRealSet(std::uint8_t* record, std::size_t offset, double v) {
    std::memcpy(record + offset, &v, sizeof v);
}
// Zeroes the whole field first, so no tail of a longer old text is left in the saved record. The
// text is cut to size - 1 characters: "abcdef" in a field of 4 becomes "abc". It must not point
// into the same field, which is already cleared when the copy starts.
void ItemTextSet(std::uint8_t* record, std::size_t offset, std::size_t size, const char* text) {
    std::memset(record + offset, 0, size);
    std::snprintf(reinterpret_cast<char*>(record + offset), size, "%s", text ? text : "");
}

// The device configuration record (block 1) in memory, or null without the services.
std::uint8_t* ItemGeneralRecord() {
    // The install call hands back the set it replaces, so the current services are read by
    // installing an empty set and putting the old one straight back. Between the two calls no
    // services are installed.
    const DeviceConfigServices services = DeviceConfigServicesInstall(DeviceConfigServices{});
    DeviceConfigServicesInstall(services);
    return services.generalRecord ? services.generalRecord() : nullptr;
}
DeviceConfigServices ItemServices() {
    const DeviceConfigServices services = DeviceConfigServicesInstall(DeviceConfigServices{});
    DeviceConfigServicesInstall(services);
    return services;
}

// Reads one line with prompt → 0 (text or empty in the line buffer) or -4 cancelled.
int ItemReadReply(const char* prompt) {
    const int status = PromptedLineRead(prompt, kLineKindText);
    return status == 0 ? 0 : -4;
}

// Asks a real with its default shown → 1 with value set (kept on an empty reply), 0 cancelled.
int ItemAskReal(const char* format, double* value) {
    char prompt[256];
    for (;;) {
        std::snprintf(prompt, sizeof prompt, format, *value);
        if (ItemReadReply(prompt) != 0) return 0;
        const char* line = InputStateGet().line;
        if (!*line) return 1;
        char* end = nullptr;
        const double v = std::strtod(line, &end);
        while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
        // The whole line must be a number: "2.5 " is accepted once the trailing blanks are
        // skipped, "2.5x" beeps and asks again, and end equal to line means that no digits were
        // read.
        if (end && !*end && end != line) {
            *value = v;
            return 1;
        }
        DeviceBeepMessage();
    }
}

}  // namespace

// Gives the live record, not a duplicate: writes through the pointer reach the next save step.
std::uint8_t* SettingsRecordCopy() {
    return g_itemSettings;
}
int& ConfigItemsChanged() {
    return g_itemsChanged;
}
int& FileLockingAnswerChanged() {
    return g_lockingAnswer;
}

// ---- Items ------------------------------------------------------------------------------------------------

int SettingsRecordItem(int step) {
    // The result depends on the step: load and save pass on the block status, or -1 without the
    // service, while ask returns 1 for done and 0 for cancelled.
    const DeviceConfigServices services = ItemServices();
    switch (step) {
        case kConfigStepLoad: {
            const int status = services.blockLoad
                                   ? services.blockLoad(kSettingsBlock, g_itemSettings, kSettingsRecordSize)
                                   : -1;
            // The language is SPELL's setting: the record carries a copy of it.
            ItemTextSet(g_itemSettings, kSettingsLanguage, kSettingsLanguageSize, SpellLanguageSetting());
            return status;
        }
        case kConfigStepShow:
            ConsolePrint(
                ConfigItemText(114, "Speller language: %s\n"),
                SpellLanguageNameByCode(reinterpret_cast<const char*>(g_itemSettings + kSettingsLanguage)));
            return 0;
        case kConfigStepAsk:
            return SpellLanguageItem();
        case kConfigStepSave:
            return services.blockSave
                       ? services.blockSave(kSettingsBlock, g_itemSettings, kSettingsRecordSize)
                       : -1;
        default:
            return 0;
    }
}

// Reads the stored block into a local record and leaves the shared settings record alone. The
// record starts zeroed, so without a load service the result is 0.
int PreferenceWordGet() {
    std::uint8_t record[kSettingsRecordSize] = {};
    const DeviceConfigServices services = ItemServices();
    if (services.blockLoad) services.blockLoad(kSettingsBlock, record, kSettingsRecordSize);
    return ItemWord(record, kSettingsPreference);
}

// Loads the whole block, changes one word and writes it back, so the other fields keep their
// stored values. Only the low 16 bits of value are kept: 65537 is stored as 1. The shared settings
// record does not see the change.
int PreferenceWordSet(int value) {
    std::uint8_t record[kSettingsRecordSize] = {};
    const DeviceConfigServices services = ItemServices();
    if (services.blockLoad) services.blockLoad(kSettingsBlock, record, kSettingsRecordSize);
    const int previous = ItemWord(record, kSettingsPreference);
    ItemWordSet(record, kSettingsPreference, static_cast<std::uint16_t>(value));
    if (services.blockSave) services.blockSave(kSettingsBlock, record, kSettingsRecordSize);
    return previous;
}

void DeviceSettingReset(int step, int force) {
    // Acts only at the ask step; a non-zero device word protects the value unless force is set.
    if (step != kConfigStepAsk) return;
    if (ItemWord(g_itemSettings, kSettingsDeviceWord) == 0 || force)
        ItemWordSet(g_itemSettings, kSettingsDeviceValue, 0);
}

void ScaleCalibrationItem(int step, int reset) {
    if (step != kConfigStepAsk) return;
    auto calibrated = [] {
        ItemWordSet(g_itemSettings, kSettingsCalibrated, 1);
        g_itemSettings[kSettingsCalibrationBytes] = 0;
        g_itemSettings[kSettingsCalibrationBytes + 1] = 0;
    };
    // The reset takes effect before the question, so cancelling later still leaves the default
    // scale, marked as calibrated.
    if (reset) {
        ItemRealSet(g_itemSettings, kSettingsScale, kSettingsScaleDefault);
        calibrated();
    }
    ConsolePrint("%s", ConfigItemText(30, "The scale can be calibrated against a measured length.\n"));
    if (AskYesNo(ConfigItemText(31, "Calibrate the scale?"), 0)) {
        double first = 1.0;
        double second = 1.0;
        if (!ItemAskReal(ConfigItemText(32, "Length measured <%g>: "), &first)) return;
        if (!ItemAskReal(ConfigItemText(33, "Length it should be <%g>: "), &second)) return;
        // The correction multiplies the present scale: at scale 1, a measured 8 that should be 10
        // gives 0.8. A second length of 0 would divide by zero, so the scale is then left as it
        // is.
        if (second != 0.0)
            ItemRealSet(g_itemSettings, kSettingsScale,
                        ItemReal(g_itemSettings, kSettingsScale) * first / second);
    }
    // Reached also when the user declines, so a plain "no" marks the scale as calibrated;
    // cancelling a length returns before this.
    calibrated();
}

int UserNameItem(int fromSystem) {
    std::uint8_t* general = ItemGeneralRecord();
    char kept[kUserNameMax + 1] = {};
    // The precision limits the read to kUserNameMax bytes, so a stored name that fills its field
    // without a terminator is not overrun.
    if (general)
        std::snprintf(kept, sizeof kept, "%.*s", kUserNameMax,
                      reinterpret_cast<char*>(general + kGeneralUserName));
    char current[kUserNameMax + 1];
    std::snprintf(current, sizeof current, "%s", kept);
    if (fromSystem) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[1024];
        // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested;
        // the recorded name then stays the default.
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
            *found->pw_name)
            std::snprintf(current, sizeof current, "%.*s", kUserNameMax, found->pw_name);
    }
    for (;;) {
        char prompt[128];
        std::snprintf(prompt, sizeof prompt, ConfigItemText(40, "User name <%s>: "), current);
        if (ItemReadReply(prompt) != 0) return -1;
        const char* line = InputStateGet().line;
        if (std::strlen(line) > static_cast<std::size_t>(kUserNameMax)) {
            ConsolePrint(ConfigItemText(41, "A user name has at most %d characters.\n"), kUserNameMax);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(line[0]))) {
            ConsolePrint("%s", ConfigItemText(42, "A user name cannot begin with a blank.\n"));
            continue;
        }
        // An empty reply keeps the offered name, so removing it takes this special reply.
        if (std::strcmp(line, kUserNameClear) == 0) {
            current[0] = '\0';
        } else if (*line) {
            std::snprintf(current, sizeof current, "%.*s", kUserNameMax, line);
        }
        break;
    }
    // Compares with the recorded name, not the offered one: accepting a login name that differs
    // from the record with an empty reply still counts as a change.
    if (std::strcmp(current, kept) != 0) {
        if (general) ItemTextSet(general, kGeneralUserName, kUserNameMax + 1, current);
        g_itemsChanged = 1;
    }
    return 0;
}

int FileLockingItem(int defaultOn) {
    std::uint8_t* general = ItemGeneralRecord();
    if (!general) return 0;
    int state = ItemWord(general, kGeneralFileLocking) ? 1 : 0;
    if (!state && defaultOn) {
        state = 1;
        // Written before the question, so a cancelled answer leaves locking on.
        ItemWordSet(general, kGeneralFileLocking, 1);
    }
    const int answer = AskYesNoRepeated(ConfigItemText(71, "Lock drawing files while they are open?"), state);
    if (InputWasCancelled()) return 0;
    g_lockingAnswer = answer != state ? 1 : 0;
    ItemWordSet(general, kGeneralFileLocking, static_cast<std::uint16_t>(answer));
    if (g_lockingAnswer) {
        g_itemsChanged = 1;
        // Locks can be held only if locking was on, so they are released just when the answer
        // turns it off.
        if (state) StreamReleaseLocks(0);
    }
    return 1;
}

int SpellLanguageItem() {
    std::vector<std::string> names;
    // The current code is SPELL's language setting.
    const std::string code = SpellLanguageSetting();
    int defaultPosition = 1;
    for (int i = 0; i < kSpellLanguagesMax; ++i) {
        const char* name = SpellLanguageName(i);
        if (!name) continue;
        names.push_back(name);
        // Slots without a name are skipped, so the default is a position in the printed list, not
        // a slot number. With names in slots 0 and 3 and the code of slot 3 current, it is 2. It
        // stays 1 when no listed code matches.
        if (code == SpellLanguageEntry(i)) defaultPosition = static_cast<int>(names.size());
    }
    if (names.empty()) {
        // No dictionary is installed: SPELL keeps its setting (it cannot load any language either).
        ItemTextSet(g_itemSettings, kSettingsLanguage, kSettingsLanguageSize, "");
        return 1;
    }
    int chosen = 0;
    for (;;) {
        ConsolePrint("%s", ConfigItemText(115, "Speller languages:\n"));
        for (std::size_t i = 0; i < names.size(); ++i)
            ConsolePrint("  %2d. %s\n", static_cast<int>(i + 1), names[i].c_str());
        ConsolePrint("\n");
        if (names.size() == 1) {
            ConsolePrint(ConfigItemText(116, "The speller uses %s.\n"), names[0].c_str());
            chosen = 1;
            break;
        }
        bool listAgain = false;
        for (;;) {
            char prompt[128];
            std::snprintf(prompt, sizeof prompt, ConfigItemText(117, "Language number <%d>: "),
                          defaultPosition);
            // Cancelling returns before anything is stored, so both SPELL's setting and the record
            // keep their language.
            if (ItemReadReply(prompt) != 0) return 0;
            const char* line = InputStateGet().line;
            if (std::strcmp(line, "?") == 0) {
                listAgain = true;
                break;
            }
            if (!*line) {
                chosen = defaultPosition;
                break;
            }
            char* end = nullptr;
            const long n = std::strtol(line, &end, 10);
            while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
            if (end && !*end && n >= 1 && n <= static_cast<long>(names.size())) {
                chosen = static_cast<int>(n);
                break;
            }
            DeviceBeepMessage();
        }
        if (!listAgain) break;
    }
    // List positions don't match slots, so the code is looked up by the chosen name. SPELL's
    // setting and the record's copy are then set together, to keep them equal.
    const char* chosenCode = SpellLanguageByName(names[static_cast<std::size_t>(chosen - 1)].c_str());
    SpellLanguageSettingSet(chosenCode);
    ItemTextSet(g_itemSettings, kSettingsLanguage, kSettingsLanguageSize, chosenCode);
    return 1;
}

int DefaultTextFirst() {
    ItemTextSet(g_itemSettings, kSettingsTextFirst, kSettingsTextFirstSize, ConfigItemText(118, "Default"));
    return 1;
}

int DefaultTextSecond() {
    ItemTextSet(g_itemSettings, kSettingsTextSecond, kSettingsTextSecondSize, ConfigItemText(119, "Internal"));
    return 1;
}

void FileLockingStartupDefault() {
    PromptShow(MsgTextOr(kConfigStartupGroup, 11, "File locking is turned on.\n"), 0);
    std::uint8_t* general = ItemGeneralRecord();
    if (!general) return;
    ItemWordSet(general, kGeneralFileLocking, 1);
    const DeviceConfigServices services = ItemServices();
    // Saved at once, because the startup path does not pass through a save step.
    if (services.blockSave) services.blockSave(1, general, 1412);
}

void FileLockingStartupCheck() {
    std::uint8_t* general = ItemGeneralRecord();
    if (!general) return;
    // A start count of 0 or 1 leaves locking off. Once the default has set the word to 1, later
    // checks do nothing.
    if (ItemWord(general, kGeneralFileLocking) == 0 && ItemWord(general, kGeneralStartupCount) > 1)
        FileLockingStartupDefault();
}

// ---- Command-entry services -------------------------------------------------------------------------------

std::uint16_t& CommandEntryFlagWord() {
    return g_entryFlagWord;
}

int TransparentFlagsAllow() {
    // Bit 0x400 must be set and bit 0x1 clear: 0x400 gives 1, 0x401 gives 0.
    return (g_entryFlagWord & 0x400) && !(g_entryFlagWord & 0x1) ? 1 : 0;
}

PendingCommandTexts& PendingTexts() {
    return g_pendingTexts;
}

void PendingTextsClear() {
    // Empties the texts in place and keeps the pointers. Without a first buffer nothing changes,
    // not even the count; the second buffer is optional.
    if (!g_pendingTexts.first) return;
    g_pendingTexts.first[0] = '\0';
    if (g_pendingTexts.second) g_pendingTexts.second[0] = '\0';
    g_pendingTexts.count = 0;
}

}  // namespace drafter
