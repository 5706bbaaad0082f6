// Start-up and shut-down of object paging in the application core.
//
// Every database construction runs the object layer's PagingStartup (database_impl.h), which runs the
// start-up installed here (PagingStartupInstall): it installs the memory-shortage report, makes the object
// heap pool and the pool of 40-byte records and, the first time paging is asked for (PagingPeriod above 0 or
// a heap limit), opens the page files in the program's private temporary directory and switches paging
// on. PagingShutdown undoes it at exit.
//
// Settings (SettingLookup, decimal numbers): PagingPeriod (every n-th close of a pageable object pages it
// out; 0 or absent: never), PagingHeapLimit (bytes of the object heap; absent: no limit) and
// PagingMinResident (heap bytes never reclaimed; absent or negative: 0x8000, 0: 1).
#pragma once

#include <cstddef>

namespace drafter {

// Names of the settings.
inline constexpr const char* kPagingPeriodSetting = "PagingPeriod";
inline constexpr const char* kPagingHeapLimitSetting = "PagingHeapLimit";
inline constexpr const char* kPagingMinResidentSetting = "PagingMinResident";

// Page files are named "page<N>" (then '0' or '1' by file), N the first free number of 0..4095.
inline constexpr const char* kPageFileNamePattern = "page%d";
constexpr int kPageFileNumbers = 4096;
// The resident page pool's budget set at start-up.
constexpr std::size_t kPagingResidentBudget = 0x18000;

// The program start-up's reading of PagingPeriod and PagingHeapLimit.
void PagingSettingsLoad();
// The minimum resident bytes of a setting's text: null or negative 0x8000, 0 gives 1, else its value.
std::size_t PagingMinResidentFromSetting(const char* text);

// The start-up the database construction runs (installed as its hook by PagingStartupInstall). A failure to
// open the page files ends the program through FatalErrorExit with the name.
void AppPagingStartup();
// Destroys the object heap pool and the record pool when they are empty; when paging is on, lowers
// PagingSuspendCount to 0, closes the page files and switches paging off.
void PagingShutdown();

// The object pager's start (from the database implementation's constructor) and stop, by the names the
// drawing operations use.
inline void ObjectPagerStart() {
    AppPagingStartup();
}
inline void ObjectPagerStop() {
    PagingShutdown();
}

// Installs AppPagingStartup as the database's paging start-up (PagingStartupHookSet); null-safe to repeat.
void PagingStartupInstall();

// The page files' base name chosen by the last start-up ("" before).
const char* PagingBaseName();

}  // namespace drafter
