// The program's initialisation (profile) file.
//
// The settings file is an INI file (platform/ini.h). A name without a directory part is looked for along
// the support path (SupportPathFileExists) and then in the user's configuration directory
// ($XDG_CONFIG_HOME/drafter, else $HOME/.config/drafter); a file that is found nowhere is created in the
// configuration directory when it is written.
//
// Layout of the file:
//   [General]  Value=          the value of ProfileWriteValue / ProfileReadValue
//              ProfileMode=    the flag of the profile choice (0 standard, 1 custom)
//              CurrentProfile= the key of the current profile
//   [Profiles] key=value       the profiles to choose from: key and description
//   [Settings] name=text       named settings a command changes and keeps between runs (ProfileSettingWrite)
#pragma once

#include <cstddef>

#include "foundation/path.h"

namespace drafter {

// The settings file's default name: program name and extension.
inline constexpr const char* kProfileProgramName = "drafter";
inline constexpr const char* kProfileDefaultExtension = ".ini";

inline constexpr const char* kProfileGeneralSection = "General";
inline constexpr const char* kProfileValueKey = "Value";
inline constexpr const char* kProfileModeKey = "ProfileMode";
inline constexpr const char* kProfileCurrentKey = "CurrentProfile";
inline constexpr const char* kProfileListSection = "Profiles";
inline constexpr const char* kProfileSettingsSection = "Settings";

// A value whose first character is the marker counts as empty; it is also the default ProfileReadValue
// stores.
inline constexpr char kProfileEmptyMarker = '*';

// The keys of the two profiles ProfileSaveEntries writes; their descriptions are messages (647, 5) and
// (647, 6).
inline constexpr const char* kProfileStandardKey = "Standard";
inline constexpr const char* kProfileCustomKey = "Custom";
inline constexpr int kProfileMessageGroup = 647;
inline constexpr int kProfileStandardItem = 5;
inline constexpr int kProfileCustomItem = 6;

// One {key, value} pair of a profile choice (texts owned by whoever fills the record).
struct ProfilePair {
    char* key;
    char* value;
};

// A choice among the entries of the profile list section, as the preferences dialog keeps it.
// 64-bit: the pairs pointer is pointer-sized; the file name holds a full path (kPathMax).
struct ProfileChoice {
    int flag;             // 0 or 1
    char currentKey[64];  // NUL-terminated, at most 63 characters
    ProfilePair* pairs;   // pairCount pairs
    int pairCount;
    int currentIndex;         // the pair whose key equals currentKey, or -1
    char fileName[kPathMax];  // the settings file; empty for the default name
};

// The profile directory: the user's configuration directory of the program, into out (kPathMax bytes);
// with make it is created when missing. False when there is none (no usable $XDG_CONFIG_HOME or $HOME) or
// it cannot be made. Files of the program's own (the fatal-error report) are placed here.
bool ProfileDirectory(bool make, char* out);
// Names the profile directory the program chose at start-up (a command-line or environment choice); null or
// empty goes back to the user's configuration directory.
void ProfileDirectorySet(const char* directory);

// The path of the settings file named name (null or empty: the default name) into out (kPathMax bytes).
// For reading, false when the file is found nowhere; for writing, false only when no place can be made
// for it.
bool ProfileFilePath(const char* name, bool forWrite, char* out);

// Writes value under [General] Value of the default settings file. 0 for a null value or when the file
// cannot be written, else 1.
int ProfileWriteValue(const char* value);

// Reads [General] Value into buffer (size bytes). When the file is not found or the value is empty (or
// starts with the empty marker), stores the one-character default (the marker) and returns 0; else 1.
int ProfileReadValue(char* buffer, std::size_t size);

// Writes text under [Settings] name of the default settings file (made when missing). 0 for a null name or
// text, or when the file cannot be written, else 1.
int ProfileSettingWrite(const char* name, const char* text);
// Reads [Settings] name of the default settings file into buffer (size bytes): 1 when the file holds a
// non-empty text, else 0 with buffer empty.
int ProfileSettingRead(const char* name, char* buffer, std::size_t size);

// Writes the record's flag (decimal) under [General] ProfileMode and its current key under [General]
// CurrentProfile, and with writePairs every pair into [Profiles]; all into the file the record names.
// 1, or 0 as soon as a write fails.
int ProfileWriteSection(const ProfileChoice& record, int writePairs);

// Writes the two standard profiles: the record for ProfileWriteSection holds name (empty or null: the
// default name), the mode flag asked of the session, and the pairs {Standard, (647, 5)} and
// {Custom, (647, 6)}; the current key is the pair the flag chooses. Whether writing worked.
int ProfileSaveEntries(const char* name);

// The session's answer to "which profile mode": 0 or 1. Installed by the session (null: always 0).
using ProfileModeQuery = int (*)();
void ProfileModeQuerySet(ProfileModeQuery query);

}  // namespace drafter
