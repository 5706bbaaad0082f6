// Configuration items (message group 58): handlers the configuration run calls to load, show, ask and save
// single settings (the settings record copy, the speller language, a scale calibration, the user name, file
// locking and two default texts), the start-up default of file locking (group 250) and two small services
// of command entry.
//
//     SettingsRecordItem(kConfigStepLoad);     // block 3 into the module's copy
//     UserNameItem(1);                         // offered from the system's user name
//     if (ConfigItemsChanged()) ...            // something to save
//
// Records are reached through the device configuration's services (DeviceConfigServicesInstall): block 3 is
// the settings record (1056 bytes), block 1 the device configuration record (1412 bytes). The speller
// language is SPELL's language setting (commands/modify/spell_checker.h): the record's field is its copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

constexpr int kConfigItemsGroup = 58;
constexpr int kConfigStartupGroup = 250;

// Steps of the configuration run.
constexpr int kConfigStepLoad = 1;
constexpr int kConfigStepShow = 2;
constexpr int kConfigStepAsk = 3;
constexpr int kConfigStepSave = 4;

// ---- The settings record (block 3)
// --------------------------------------------------------------------------
constexpr int kSettingsBlock = 3;
constexpr std::size_t kSettingsRecordSize = 1056;
constexpr std::size_t kSettingsDeviceWord = 0;         // 16-bit
constexpr std::size_t kSettingsCalibrated = 2;         // 16-bit, 1 after a calibration
constexpr std::size_t kSettingsCalibrationBytes = 68;  // two bytes cleared by a calibration
constexpr std::size_t kSettingsDeviceValue = 98;       // 16-bit
constexpr std::size_t kSettingsScale = 328;            // double
constexpr std::size_t kSettingsPreference = 390;       // 16-bit, of the main record
constexpr std::size_t kSettingsLanguage = 518;         // the speller language's code text
constexpr std::size_t kSettingsTextFirst = 698;
constexpr std::size_t kSettingsTextSecond = 878;
// The first text field runs up to the second; the second to the record's end.
constexpr std::size_t kSettingsTextFirstSize = kSettingsTextSecond - kSettingsTextFirst;
constexpr std::size_t kSettingsTextSecondSize = kSettingsRecordSize - kSettingsTextSecond;
constexpr std::size_t kSettingsLanguageSize = 32;
constexpr double kSettingsScaleDefault = 1.0;

// ---- The device configuration record (block 1)
// --------------------------------------------------------------
constexpr std::size_t kGeneralUserName = 330;     // at most 30 characters, empty: none
constexpr std::size_t kGeneralFileLocking = 368;  // 16-bit: 1 on, 0 off
constexpr std::size_t kGeneralStartupCount = 90;  // 16-bit
constexpr int kUserNameMax = 30;
// The reply that empties the user name.
inline constexpr const char* kUserNameClear = ".";

// ---- Speller languages
// --------------------------------------------------------------------------------------
// The language indexes the item tries (SPELL's lookups, commands/modify/spell_checker.h, answer the
// installed ones; the choice is SPELL's language setting).
constexpr int kSpellLanguagesMax = 30;

// ---- State
// --------------------------------------------------------------------------------------------------

// The module's copy of the settings record.
std::uint8_t* SettingsRecordCopy();
// 1 when an item changed something that must be saved; cleared by the caller.
int& ConfigItemsChanged();
// Whether the last file-locking answer differed from the state before (the shared state block's word).
int& FileLockingAnswerChanged();

// ---- Items
// --------------------------------------------------------------------------------------------------

int SettingsRecordItem(int step);
int PreferenceWordGet();
int PreferenceWordSet(int value);
void DeviceSettingReset(int step, int force);
void ScaleCalibrationItem(int step, int reset);
int UserNameItem(int fromSystem);
int FileLockingItem(int defaultOn);
int SpellLanguageItem();
int DefaultTextFirst();
int DefaultTextSecond();
// Shows (250, 11), turns file locking on and saves the device configuration record.
void FileLockingStartupDefault();
// The start-up's test: locking off and the start-up count above 1 → FileLockingStartupDefault.
void FileLockingStartupCheck();

// ---- Command-entry services
// ---------------------------------------------------------------------------------

std::uint16_t& CommandEntryFlagWord();
// 1 when bit 0x400 of the command-entry flag word is set and bit 0 clear.
int TransparentFlagsAllow();
// The two pending command texts and their count.
struct PendingCommandTexts {
    char* first = nullptr;
    char* second = nullptr;
    int count = 0;
};
PendingCommandTexts& PendingTexts();
void PendingTextsClear();

}  // namespace drafter
