// The program's initialisation file over the platform's INI reader and writer.
#include "foundation/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "platform/ini.h"

namespace drafter {

namespace {

// Locates the program's INI settings file and reads or writes single values, named settings and
// the profile choice in it. Each read or write resolves the path afresh through ProfileFilePath
// and hands it to the INI functions, so no path or value is kept between calls. The state shared
// here is the chosen directory and the mode query. Both have to be set before the calls that
// should see them, and both have a fallback when unset: the user's configuration directory and
// mode 0.
ProfileModeQuery g_modeQuery = nullptr;

// Makes one level only, so the parent must exist. EEXIST counts as success, which lets callers ask
// again on every write.
bool MakeDirectory(const char* path) {
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

// The profile directory the program chose at start-up; empty for the user's configuration directory.
char g_chosenDirectory[kPathMax];

// The user's configuration directory for the program (or the one chosen at start-up), made when asked;
// false when there is none.
bool ConfigDirectory(bool make, char* out) {
    if (g_chosenDirectory[0]) {
        StrCopyBounded(out, g_chosenDirectory, kPathMax - 1);
        return !make || MakeDirectory(out);
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    char base[kPathMax];
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME, so the result does not depend on
    // the working directory.
    if (xdg && xdg[0] == '/') {
        if (!StrConcatInto(base, sizeof base, xdg, "")) return false;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return false;
        StrConcatInto(base, sizeof base, home, "/.config");
        // The parent has to be made before "/drafter" below, because MakeDirectory does not create
        // missing parents.
        if (make && !MakeDirectory(base)) return false;
    }
    if (std::strlen(base) + std::strlen("/drafter") + 1 >= static_cast<std::size_t>(kPathMax)) return false;
    StrConcatInto(out, kPathMax, base, "/drafter");
    return !make || MakeDirectory(out);
}

// A copy of a message text (it may not be NUL-terminated in the file).
void MessageCopy(int group, int item, char* out, std::size_t size) {
    int length = 0;
    const char* text = MsgTableLookup(group, item, &length);
    std::size_t n = text && length > 0 ? static_cast<std::size_t>(length) : 0;
    if (n >= size) n = size - 1;
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// Clears the old choice first, so a null, empty or too long path falls back to the user's
// configuration directory. Trailing separators go, but a lone "/" stays: "/a/b//" becomes "/a/b".
void ProfileDirectorySet(const char* directory) {
    g_chosenDirectory[0] = '\0';
    if (!directory || !*directory || std::strlen(directory) >= sizeof g_chosenDirectory) return;
    StrCopyBounded(g_chosenDirectory, directory, sizeof g_chosenDirectory - 1);
    // Without its last separator, as the configuration directory is given.
    std::size_t n = std::strlen(g_chosenDirectory);
    while (n > 1 && g_chosenDirectory[n - 1] == '/') g_chosenDirectory[--n] = '\0';
}

bool ProfileDirectory(bool make, char* out) {
    out[0] = '\0';
    return ConfigDirectory(make, out);
}

bool ProfileFilePath(const char* name, bool forWrite, char* out) {
    char defaultName[kPathNameMax];
    out[0] = '\0';
    if (!name || !*name) {
        FormatToBuffer(defaultName, "%s%s", kProfileProgramName, kProfileDefaultExtension);
        name = defaultName;
    }
    if (std::strlen(name) >= static_cast<std::size_t>(kPathMax)) return false;
    // A name with a separator is taken as it stands, with no search. For writing it is accepted
    // unchecked, and no directory is made for it.
    if (std::strchr(name, '/')) {
        StrCopyBounded(out, name, kPathMax - 1);
        return forWrite || FileExistsCheck(out);
    }
    // A file found on the support path wins even when writing, and even over a directory set with
    // ProfileDirectorySet.
    if (SupportPathFileExists(name, 0, out)) return true;
    char dir[kPathMax];
    if (!ConfigDirectory(false, dir)) return false;
    // Counts the separator and the terminator, so a path that fills the buffer exactly still
    // passes.
    if (std::strlen(dir) + 1 + std::strlen(name) + 1 > static_cast<std::size_t>(kPathMax)) return false;
    FormatToBuffer(out, "%s/%s", dir, name);
    if (FileExistsCheck(out)) return true;
    if (!forWrite) {
        // Drops the candidate path, so that a failed read leaves out empty.
        out[0] = '\0';
        return false;
    }
    // The directory is made only here, once a write needs it; lookups create nothing. out already
    // holds the full path.
    return ConfigDirectory(true, dir);
}

int ProfileWriteValue(const char* value) {
    if (!value) return 0;
    char path[kPathMax];
    if (!ProfileFilePath(nullptr, true, path)) return 0;
    return IniWriteString(path, kProfileGeneralSection, kProfileValueKey, value) ? 1 : 0;
}

int ProfileSettingWrite(const char* name, const char* text) {
    if (!name || !*name || !text) return 0;
    char path[kPathMax];
    if (!ProfileFilePath(nullptr, true, path)) return 0;
    return IniWriteString(path, kProfileSettingsSection, name, text) ? 1 : 0;
}

int ProfileSettingRead(const char* name, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    // Emptied before the checks, so every later failure leaves an empty string. A missing key and
    // an empty text both return 0.
    buffer[0] = '\0';
    if (!name || !*name) return 0;
    char path[kPathMax];
    if (!ProfileFilePath(nullptr, false, path)) return 0;
    IniReadString(path, kProfileSettingsSection, name, "", buffer, size);
    return buffer[0] != '\0' ? 1 : 0;
}

int ProfileReadValue(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    char path[kPathMax];
    if (ProfileFilePath(nullptr, false, path)) {
        IniReadString(path, kProfileGeneralSection, kProfileValueKey, "", buffer, size);
        // A stored "*abc" also counts as empty and is replaced by the marker alone.
        if (buffer[0] != '\0' && buffer[0] != kProfileEmptyMarker) return 1;
    }
    buffer[0] = kProfileEmptyMarker;
    // With size 1 only the terminator fits, so the buffer ends up empty instead of holding the
    // marker.
    if (size > 1)
        buffer[1] = '\0';
    else
        buffer[0] = '\0';
    return 0;
}

// Stops at the first failing write; nothing here takes back the values written before it.
int ProfileWriteSection(const ProfileChoice& record, int writePairs) {
    char path[kPathMax];
    if (!ProfileFilePath(record.fileName, true, path)) return 0;
    char flag[16];
    FormatToBuffer(flag, "%d", record.flag);
    if (!IniWriteString(path, kProfileGeneralSection, kProfileModeKey, flag)) return 0;
    char key[sizeof record.currentKey];
    // Works on a copy because the record is const: the last byte is forced to NUL, so a key
    // filling the whole array loses its final character.
    std::memcpy(key, record.currentKey, sizeof key);
    key[sizeof key - 1] = '\0';
    if (!IniWriteString(path, kProfileGeneralSection, kProfileCurrentKey, key)) return 0;
    if (writePairs) {
        for (int i = 0; i < record.pairCount && record.pairs; ++i) {
            const ProfilePair& pair = record.pairs[i];
            if (!pair.key) continue;
            if (!IniWriteString(path, kProfileListSection, pair.key, pair.value ? pair.value : "")) return 0;
        }
    }
    return 1;
}

int ProfileSaveEntries(const char* name) {
    ProfileChoice choice{};
    ProfileChoice* record = &choice;
    if (name && *name) {
        StrCopyBounded(record->fileName, name, sizeof record->fileName - 1);
    } else {
        FormatToBuffer(record->fileName, "%s%s", kProfileProgramName, kProfileDefaultExtension);
    }
    // Reduced to 0 or 1 because it indexes pairs below: a query answering 5 gives 1 and so selects
    // Custom, while no query gives Standard.
    record->flag = g_modeQuery && g_modeQuery() != 0 ? 1 : 0;
    char standardText[256];
    char customText[256];
    MessageCopy(kProfileMessageGroup, kProfileStandardItem, standardText, sizeof standardText);
    MessageCopy(kProfileMessageGroup, kProfileCustomItem, customText, sizeof customText);
    char standardKey[16];
    char customKey[16];
    StrCopyBounded(standardKey, kProfileStandardKey, sizeof standardKey - 1);
    StrCopyBounded(customKey, kProfileCustomKey, sizeof customKey - 1);
    // The pairs point into this function's local buffers, so the record is valid only until it
    // returns.
    ProfilePair pairs[2] = {{standardKey, standardText}, {customKey, customText}};
    record->pairs = pairs;
    record->pairCount = 2;
    record->currentIndex = record->flag;
    StrCopyBounded(record->currentKey, pairs[record->flag].key, sizeof record->currentKey - 1);
    return ProfileWriteSection(*record, 1);
}

void ProfileModeQuerySet(ProfileModeQuery query) {
    g_modeQuery = query;
}

}  // namespace drafter
