// File names: splitting, checking, completion and searching; path records. See path.h for the Linux profile.
#include "foundation/path.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "platform/message_box.h"

namespace drafter {

// realpath writes up to PATH_MAX bytes, terminator included, into the kPathMax buffers used below,
// so a smaller kPathMax would let it write past their end.
static_assert(kPathMax >= PATH_MAX, "a path buffer holds the platform's longest path");
// NAME_MAX does not count the terminating zero, hence the extra byte.
static_assert(kPathNameMax >= NAME_MAX + 1, "a name buffer holds the platform's longest name");

namespace {

// ---- Session settings -----------------------------------------------------------------------------------

SettingLookupFn g_settingLookup = nullptr;

// A missing setting, or no lookup installed, counts as off. The four accepted words are compared
// without regard to case, so "ON" and "Yes" work too, while any other value means off.
bool SettingIsOn(const char* name) {
    const char* value = SettingLookup(name);
    if (!value) return false;
    return strcasecmp(value, "1") == 0 || strcasecmp(value, "on") == 0 || strcasecmp(value, "yes") == 0 ||
           strcasecmp(value, "true") == 0;
}

constexpr const char* kSettingLowerCase = "LowerCaseNames";
constexpr const char* kSettingAlertMode = "AlertMode";
constexpr const char* kSettingSupportPath = "SupportPath";

// Set by the lock-file code when it showed its own message during an open.
bool g_lockMessageShown = false;

// ---- Messages -------------------------------------------------------------------------------------------

constexpr int kGroupGeneral = 0;
// Each item number is used together with its group as a key into both the message file and
// kFixedTexts. A new pair needs a row in that table as well, or MessageText falls back to a bare
// "%s" while the message file is closed.
constexpr int kItemBadName = 67;
constexpr int kGroupFiles = 221;
constexpr int kItemDirNotAllowed = 5;
constexpr int kItemWrongExtension = 6;
constexpr int kItemCannotOpen = 8;
constexpr int kItemIsDevice = 9;
constexpr int kItemNotFound = 11;
constexpr int kItemLookedInWorking = 12;
constexpr int kItemLookedInFurther = 13;

// One built-in message, found by its group and item. The text carries a single "%s" where
// AppendMessage puts the quoted name.
struct FixedText {
    int group;
    int item;
    const char* text;
};
// Stand-ins while the message file is not open.
constexpr FixedText kFixedTexts[] = {
    {kGroupGeneral, kItemBadName, "%s is not a valid file name."},
    {kGroupFiles, kItemDirNotAllowed, "A folder is not allowed in this name: %s"},
    {kGroupFiles, kItemWrongExtension, "The name %s has the wrong extension."},
    {kGroupFiles, kItemCannotOpen, "Cannot open %s."},
    {kGroupFiles, kItemIsDevice, "%s is a device, not a file."},
    {kGroupFiles, kItemNotFound, "Cannot find %s."},
    {kGroupFiles, kItemLookedInWorking, " Looked in the working folder %s."},
    {kGroupFiles, kItemLookedInFurther, " Looked in %s."},
};

// Prefers the message file and falls back to kFixedTexts when the file is not loaded, or when the
// lookup gives no text, an empty one or one of the table's own fixed texts. The result is a copy,
// so it does not depend on the table's storage.
std::string MessageText(int group, int item) {
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(group, item, &length);
        if (text && length > 0 && !MsgTableIsFixedText(text)) {
            std::string result(text, static_cast<std::size_t>(length));
            // The reported length may cover a zero byte; the text is cut there so that nothing
            // behind it ends up in the middle of a composed message.
            const std::size_t nul = result.find('\0');
            if (nul != std::string::npos) result.resize(nul);
            return result;
        }
    }
    for (const FixedText& fixed : kFixedTexts) {
        if (fixed.group == group && fixed.item == item) return fixed.text;
    }
    // An unknown pair still gives a usable message: after AppendMessage it consists of the quoted
    // argument alone.
    return "%s";
}

// The quotation mark around names in messages: the alternate output (read by programs) gets single quotes.
char QuoteMark() {
    return AlternateOutputMode() != 0 ? '\'' : '"';
}

// Appends the message text of (group, item) with its first "%s" replaced by the quoted argument. The name
// is inserted as it stands, never read as a format.
void AppendMessage(std::string* out, int group, int item, const char* argument) {
    const std::string text = MessageText(group, item);
    const std::size_t at = text.find("%s");
    const char quote = QuoteMark();
    std::string quoted;
    quoted += quote;
    quoted += argument ? argument : "";
    quoted += quote;
    // A text without a placeholder gets the name added behind it after a blank, so the name is not
    // lost. With one, "Cannot find %s." and the argument a.dfd give: Cannot find "a.dfd".
    if (at == std::string::npos) {
        *out += text;
        *out += ' ';
        *out += quoted;
    } else {
        *out += text.substr(0, at);
        *out += quoted;
        *out += text.substr(at + 2);
    }
}

void ShowMessage(const std::string& text) {
    if (SettingIsOn(kSettingAlertMode)) {
        PlatformBoxShow(text.c_str(), "Drafter", kBoxOk | kBoxIconStop);
    } else {
        // The text goes in as an argument and not as the format, because it contains file names
        // and a '%' in a name would otherwise be read as a conversion.
        ConsolePrint("\n%s\n", text.c_str());
    }
}

// Shows one message unless quiet or a lock message already stands for this failure.
void Report(int flags, int group, int item, const char* argument) {
    if ((flags & kPathQuiet) || g_lockMessageShown) return;
    std::string text;
    AppendMessage(&text, group, item, argument);
    ShowMessage(text);
}

// ---- Characters and names -------------------------------------------------------------------------------

bool IsSeparator(char c) {
    // Both slashes separate on input, so names written in the Windows manner can be split;
    // PathSplit turns the backslashes of the directory part into '/'.
    return c == '/' || c == '\\';
}

// Characters no file name may hold here: control characters. The strict set (flag 0x1) also refuses the
// wildcards, the shell's redirection and quoting characters and '~' (allowed only as the first character,
// which the caller skips).
bool NameCharValid(unsigned char c, bool strict) {
    // The parameter is unsigned so that bytes from 0x80 up, such as those of UTF-8 names, are not
    // taken for negative values and refused as control characters.
    if (c < 0x20 || c == 0x7F) return false;
    if (!strict) return true;
    // strchr would also match a zero byte, but that was refused above.
    return std::strchr("*?\"<>|~", c) == nullptr;
}

bool NameCharsValid(const char* text, bool strict) {
    for (const char* p = text; *p; ++p) {
        if (!NameCharValid(static_cast<unsigned char>(*p), strict)) return false;
    }
    return true;
}

// Copies at most size - 1 bytes and terminates; returns false when the text did not fit.
bool CopyBounded(char* out, std::size_t size, const char* text, std::size_t length) {
    // The text fits only when a byte is left for the terminator: 4 characters need a size of at
    // least 5. The size must not be 0, since size - 1 would then wrap around.
    const bool fits = length < size;
    if (!fits) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return fits;
}

bool CopyBounded(char* out, std::size_t size, const char* text) {
    return CopyBounded(out, size, text, std::strlen(text));
}

// The index of the last separator, or -1.
long LastSeparator(const char* text) {
    long last = -1;
    for (long i = 0; text[i]; ++i) {
        if (IsSeparator(text[i])) last = i;
    }
    return last;
}

// The index of the point that starts the extension of a name (a point that begins the name, as in
// ".profile", starts none), or -1.
long ExtensionPoint(const char* name, std::size_t length) {
    // The scan runs backwards and stops before index 0. "a.tar.gz" gives 5, so the extension is
    // ".gz"; ".profile" gives -1. A point at the very end counts too: "plan." gives 4 and an
    // extension of just ".".
    for (std::size_t i = length; i > 1; --i) {
        if (name[i - 1] == '.') return static_cast<long>(i - 1);
    }
    return -1;
}

// Whether the directory has a component longer than the platform allows.
bool ComponentTooLong(const std::string& directory) {
    // Counts the bytes since the last separator; a run of kPathNameMax bytes is the first that is
    // too long, as the limit includes the terminator.
    std::size_t run = 0;
    for (char c : directory) {
        run = IsSeparator(c) ? 0 : run + 1;
        if (run > static_cast<std::size_t>(kPathNameMax - 1)) return true;
    }
    return false;
}

// stat follows symbolic links, so a link to a device counts as the device. FIFOs count as well,
// because opening one can block in the same way. A path that cannot be examined is not a device.
bool IsCharDevicePath(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return false;
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

bool IsDirectory(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still occupies its name.
// PathPartsMakeUnique relies on this to avoid such names.
bool NameExists(const char* path) {
    struct stat info {};
    return lstat(path, &info) == 0;
}

// Returns an empty string when the working directory cannot be determined, for example because it
// was removed; PathSearch and PathQualifyDrive test for that.
std::string WorkingDirectory() {
    char buffer[kPathMax];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    return buffer;
}

// A default extension with its point ("dfd" and ".dfd" both give ".dfd"; null and "" give "").
std::string DefaultExtension(const char* defaultExt) {
    if (!defaultExt || !*defaultExt) return std::string();
    if (defaultExt[0] == '.') return defaultExt;
    return std::string(".") + defaultExt;
}

// Used by PathResolve and PathSearch when the caller passes no result buffer. The next such call
// overwrites it, so a result that must last has to be copied.
char g_resultBuffer[kPathMax];
// Holds the last successful answer of PathCanonicalName.
char g_canonicalBuffer[kPathMax];

// Opens the resolved file. Returns kPathDone or kPathOpenFailed (with its message).
int OpenResolved(int flags, const char* fullName, const char* givenName, const char* mode,
                 PagedFile** streamOut) {
    const bool devicesAllowed = (flags & kPathAllowDevices) != 0;
    // A device is refused before it is opened: opening a FIFO or a terminal may block or have effects.
    if (!devicesAllowed && (PathIsDeviceName(givenName) || IsCharDevicePath(fullName))) {
        Report(flags, kGroupFiles, kItemIsDevice, givenName);
        return kPathOpenFailed;
    }
    // StreamOpen may run the lock-file code, which can call PathNoteLockMessage; Report then stays
    // silent, so that one failure does not give two messages.
    PagedFile* stream = StreamOpen(fullName, mode);
    if (!stream) {
        Report(flags, kGroupFiles, kItemCannotOpen, fullName);
        return kPathOpenFailed;
    }
    // A second test on what was really opened, using the flags of the stream itself. The stream is
    // closed before the refusal, so the caller's streamOut stays null.
    if (!devicesAllowed && (stream->flags & (kStreamConsoleDevice | kStreamCharDevice))) {
        StreamClose(stream);
        Report(flags, kGroupFiles, kItemIsDevice, givenName);
        return kPathOpenFailed;
    }
    if (streamOut) {
        *streamOut = stream;
    } else {
        // Without streamOut the open serves as a test only, and the stream must be closed here
        // because nobody else would hold it.
        StreamClose(stream);
    }
    return kPathDone;
}

// Random numbers for unique names (not for anything secret).
unsigned NextRandom() {
    static unsigned state = 0;
    // Seeds on first use from the time and the process id, so two processes started in the same
    // second are unlikely to run through the same names.
    if (state == 0) {
        state =
            static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 16) ^ 0x9E3779B9u;
        // Zero must not remain as the state: shifting and xoring zero gives zero again, and the
        // sequence would never leave it.
        if (state == 0) state = 1;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

// ---- Settings seam ----------------------------------------------------------------------------------------

void SettingLookupSet(SettingLookupFn lookup) {
    // Passing null removes the lookup; SettingLookup then answers null for every name.
    g_settingLookup = lookup;
}

const char* SettingLookup(const char* name) {
    if (!g_settingLookup || !name) return nullptr;
    return g_settingLookup(name);
}

void PathNoteLockMessage() {
    // The mark lasts until the next PathResolve clears it, and until then Report shows nothing.
    g_lockMessageShown = true;
}

// ---- Splitting --------------------------------------------------------------------------------------------

int PathSplit(const char* path, bool withName, char* directoryOut, char* nameOut, bool longName) {
    (void)longName;  // names are limited by the platform only
    // Both outputs are emptied first, so that a failing call leaves empty strings and not the
    // remains of an earlier one.
    if (directoryOut) directoryOut[0] = '\0';
    if (nameOut) nameOut[0] = '\0';
    if (!path) return -1;
    const std::size_t length = std::strlen(path);
    if (length >= static_cast<std::size_t>(kPathMax)) return -1;

    std::size_t directoryLength = length;
    // With withName the text behind the last separator is the name; otherwise the whole path is
    // the directory. "a/b/c.dfd" has its last separator at 3, giving "a/b/" and "c.dfd"; "c.dfd"
    // alone gives an empty directory.
    if (withName) {
        const long last = LastSeparator(path);
        directoryLength = last < 0 ? 0 : static_cast<std::size_t>(last + 1);
    }
    const char* name = path + directoryLength;
    if (std::strlen(name) > static_cast<std::size_t>(kPathNameMax - 1)) return -1;

    std::string directory(path, directoryLength);
    for (char& c : directory) {
        if (c == '\\') c = '/';
    }
    // A directory that is not empty leaves here with a closing '/', so callers can append a name
    // directly. The added character can push the length to the limit, hence the second length test
    // below.
    if (!directory.empty() && directory.back() != '/') directory += '/';
    if (directory.size() >= static_cast<std::size_t>(kPathMax)) return -1;
    if (directory.size() >= 2 && directory[directory.size() - 2] == '/') return -1;
    if (ComponentTooLong(directory)) return -1;

    if (directoryOut) std::memcpy(directoryOut, directory.c_str(), directory.size() + 1);
    if (nameOut) std::strcpy(nameOut, name);
    if (directory.empty()) return 0;
    // The result tells the kind of path: -1 for unusable, 0 for no directory, 1 for a relative one
    // and 2 for one starting at the root. PathResolve and PathSearch choose their way by it.
    return directory[0] == '/' ? 2 : 1;
}

int PathSplitExt(const char* fileName, char* baseOut, char* extensionOut, bool longName) {
    (void)longName;
    if (baseOut) baseOut[0] = '\0';
    if (extensionOut) extensionOut[0] = '\0';
    if (!fileName) return -1;
    const std::size_t length = std::strlen(fileName);
    // An empty name is an error here, which is how PathResolve comes to refuse a path that ends in
    // a separator.
    if (length == 0 || length >= static_cast<std::size_t>(kPathNameMax)) return -1;
    if (LastSeparator(fileName) >= 0) return -1;
    if (std::strcmp(fileName, ".") == 0 || std::strcmp(fileName, "..") == 0) return -1;
    if (!NameCharsValid(fileName, false)) return -1;

    const long point = ExtensionPoint(fileName, length);
    const std::size_t baseLength = point < 0 ? length : static_cast<std::size_t>(point);
    if (baseOut) CopyBounded(baseOut, kPathNameMax, fileName, baseLength);
    if (point < 0) return 0;
    // The extension keeps its point, unlike the one PathPartsSplit stores: "plan.dfd" gives "plan"
    // and ".dfd" with result 1, "plan" gives an empty extension with result 0.
    if (extensionOut) std::strcpy(extensionOut, fileName + point);
    return 1;
}

bool PathIsDeviceName(const char* name) {
    if (!name || !*name) return false;
    // A closing ':' marks a port by spelling alone, without a look at the file system.
    if (StrLastChar(name) == ':') return true;
    return IsCharDevicePath(name);
}

// ---- Resolving --------------------------------------------------------------------------------------------

int PathResolve(int flags, const char* defaultDir, const char* name, const char* defaultExt, const char* mode,
                PagedFile** streamOut, char* resultOut) {
    // The result is emptied before the name is read, so the name must not lie in the same buffer.
    char* result = resultOut ? resultOut : g_resultBuffer;
    result[0] = '\0';
    if (streamOut) *streamOut = nullptr;
    if (!name) name = "";
    // Messages quote the name as the caller wrote it, not the lower-cased or completed form.
    const char* givenName = name;
    g_lockMessageShown = false;  // set again by the lock code if it reports while the file is opened

    // The name worked on, with the file name lower-cased when the session asks for it.
    std::string work(name);
    if (SettingIsOn(kSettingLowerCase) && ((flags & kPathLowerCase) || defaultExt)) {
        // Without a separator last is -1 and the loop starts at 0; otherwise it starts behind the
        // separator, leaving the directories in their own case.
        const long last = LastSeparator(work.c_str());
        for (std::size_t i = static_cast<std::size_t>(last + 1); i < work.size(); ++i) {
            work[i] = static_cast<char>(CharToLower(static_cast<unsigned char>(work[i])));
        }
    }

    // A port ("ttyS0:" or "/dev/ttyS0:") names the device before its ':'.
    if ((flags & kPathAllowDevices) && work.size() >= 2 && work.back() == ':') {
        std::string device = work.substr(0, work.size() - 1);
        if (LastSeparator(device.c_str()) < 0 && !IsCharDevicePath(device.c_str())) device = "/dev/" + device;
        // When no such device exists the code goes on below and treats the ':' as an ordinary
        // character of a file name.
        if (device.size() < static_cast<std::size_t>(kPathMax) && IsCharDevicePath(device.c_str())) {
            std::strcpy(result, device.c_str());
            if (!mode) return kPathDone;
            return OpenResolved(flags, result, givenName, mode, streamOut);
        }
    }

    char directory[kPathMax];
    char fileName[kPathNameMax];
    const int kind = PathSplit(work.c_str(), true, directory, fileName, false);
    if (kind < 0) {
        Report(flags, kGroupGeneral, kItemBadName, givenName);
        return kPathInvalid;
    }
    if (kind > 0 && (flags & kPathNoDirectory)) {
        Report(flags, kGroupFiles, kItemDirNotAllowed, givenName);
        return kPathInvalid;
    }

    std::string fullDirectory(directory);
    // A name starting at the root ignores the default directory. A relative one uses it only with
    // kPathAppendRelative: "a/plan" with "/proj" becomes "/proj/a/plan", and without the flag
    // stays "a/plan".
    if (defaultDir && (kind == 0 || (kind == 1 && (flags & kPathAppendRelative)))) {
        char base[kPathMax];
        if (PathSplit(defaultDir, false, base, nullptr, false) < 0) {
            Report(flags, kGroupGeneral, kItemBadName, givenName);
            return kPathInvalid;
        }
        // PathSplit closed the base with '/', so the two parts can simply be put together.
        fullDirectory = std::string(base) + (kind == 1 ? directory : "");
        if (fullDirectory.size() >= static_cast<std::size_t>(kPathMax)) {
            Report(flags, kGroupGeneral, kItemBadName, givenName);
            return kPathInvalid;
        }
    }

    char base[kPathNameMax];
    char extension[kPathNameMax];
    const int hasExtension = PathSplitExt(fileName, base, extension, false);
    if (hasExtension < 0) {
        Report(flags, kGroupGeneral, kItemBadName, givenName);
        return kPathInvalid;
    }
    const std::string defaultExtension = DefaultExtension(defaultExt);
    // Only a name that brings its own extension can fail here, since one without gets the default
    // below. Case does not matter: ".DFD" passes for ".dfd".
    if ((flags & kPathDefaultExtOnly) && !defaultExtension.empty() && hasExtension == 1 &&
        strcasecmp(extension, defaultExtension.c_str()) != 0) {
        Report(flags, kGroupFiles, kItemWrongExtension, givenName);
        return kPathInvalid;
    }
    if (flags & kPathCheckChars) {
        // The leading '~' and the point of the extension are skipped; the base and the extension
        // are then checked apart from each other.
        const char* checked = base[0] == '~' ? base + 1 : base;
        const char* extensionChars = hasExtension == 1 ? extension + 1 : extension;
        if (!NameCharsValid(checked, true) || !NameCharsValid(extensionChars, true)) {
            Report(flags, kGroupGeneral, kItemBadName, givenName);
            return kPathInvalid;
        }
    }

    // An extension in the name wins over the default: with "dfd", "plan" becomes "plan.dfd" and
    // "plan.txt" stays. "plan." also stays as it is, because its final point counts as an
    // extension.
    std::string full = fullDirectory + base + (hasExtension == 1 ? std::string(extension) : defaultExtension);
    // The name length is tested again because the default extension may have made a name that
    // passed PathSplitExt too long.
    if (full.size() >= static_cast<std::size_t>(kPathMax) ||
        std::strlen(base) + (hasExtension == 1 ? std::strlen(extension) : defaultExtension.size()) >=
            static_cast<std::size_t>(kPathNameMax)) {
        Report(flags, kGroupGeneral, kItemBadName, givenName);
        return kPathInvalid;
    }
    std::memcpy(result, full.c_str(), full.size() + 1);
    // Without a mode the name is only composed; success says nothing about whether the file
    // exists.
    if (!mode) return kPathDone;
    return OpenResolved(flags, result, givenName, mode, streamOut);
}

int PathSearch(int flags, const char* name, const char* defaultExt, const char* mode, PagedFile** streamOut,
               char* resultOut, const char* const* dirLists) {
    char* result = resultOut ? resultOut : g_resultBuffer;
    if (streamOut) *streamOut = nullptr;
    if (!name) name = "";
    const int kind = PathSplit(name, true, nullptr, nullptr, false);
    // A name from the root needs no search, and one that cannot be split gets its error from
    // PathResolve. As there, success without a mode does not mean that the file exists.
    if (kind < 0 || kind == 2) return PathResolve(flags, nullptr, name, defaultExt, mode, streamOut, result);

    // Without an open mode a try succeeds when the file exists.
    auto found = [&](int status) { return status == kPathDone && (mode || FileExistsCheck(result)); };

    const std::string working = WorkingDirectory();
    // Single tries are silent, since a miss in one directory is no failure yet; one message for
    // the whole search follows at the end. Relative names are hung below each directory tried, so
    // "sub/a.dfd" is looked for as "/lib/sub/a.dfd".
    const int quiet = flags | kPathQuiet | kPathAppendRelative;
    int status = PathResolve(quiet, working.empty() ? nullptr : working.c_str(), name, defaultExt, mode,
                             streamOut, result);
    if (found(status)) return kPathDone;
    // Each PathResolve clears the global mark, so the search collects it in a variable of its own
    // across the tries.
    bool lockMessageShown = g_lockMessageShown;
    // A name refused as invalid is not looked for in the lists. The call is repeated with the
    // caller's own flags so that the precise message, held back the first time, can appear.
    if (status == kPathInvalid) {
        return PathResolve(flags | kPathAppendRelative, working.empty() ? nullptr : working.c_str(), name,
                           defaultExt, mode, streamOut, result);
    }
    // Later tries overwrite the result buffer. The name in the working directory is kept for the
    // message and is put back into the result when the search fails.
    const std::string fullName(result);

    std::vector<std::string> tried;
    if (!working.empty()) tried.push_back(working);
    std::vector<std::string> recorded;  // directories tried after the working one
    for (const char* const* list = dirLists; list && *list; ++list) {
        const char* p = *list;
        // The limit counts the working directory too, and once it is reached the remaining lists
        // add nothing.
        while (*p && static_cast<int>(tried.size()) < kPathSearchMaxDirs) {
            const char* end = std::strchr(p, ';');
            if (!end) end = p + std::strlen(p);
            std::string entry(p, static_cast<std::size_t>(end - p));
            // Moves on before any of the continue statements below, so a skipped entry cannot be
            // read again.
            p = *end ? end + 1 : end;
            // Blanks around an entry are not part of it.
            const std::size_t first = entry.find_first_not_of(" \t");
            if (first == std::string::npos) continue;
            entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
            for (char& c : entry) {
                if (c == '\\') c = '/';
            }
            char canonical[kPathMax];
            // Entries are compared in canonical form, so "/lib" and "/lib/../lib" are tried once.
            // realpath fills the buffer only for a path that exists; other entries are passed
            // over.
            if (!IsDirectory(entry.c_str()) || !realpath(entry.c_str(), canonical)) continue;
            bool seen = false;
            for (const std::string& earlier : tried) {
                if (earlier == canonical) seen = true;
            }
            if (seen) continue;
            tried.emplace_back(canonical);
            if (flags & kPathRecordTried) recorded.emplace_back(canonical);
            status = PathResolve(quiet, canonical, name, defaultExt, mode, streamOut, result);
            if (found(status)) return kPathDone;
            lockMessageShown = lockMessageShown || g_lockMessageShown;
        }
    }

    if (!(flags & kPathQuiet) && !lockMessageShown) {
        std::string text;
        AppendMessage(&text, kGroupFiles, kItemNotFound, fullName.c_str());
        if (flags & kPathRecordTried) {
            AppendMessage(&text, kGroupFiles, kItemLookedInWorking, working.c_str());
            for (const std::string& directory : recorded) {
                AppendMessage(&text, kGroupFiles, kItemLookedInFurther, directory.c_str());
            }
        }
        ShowMessage(text);
    }
    std::strcpy(result, fullName.c_str());
    // Without a mode the last try may have ended with kPathDone for a file that does not exist, so
    // every status except kPathInvalid is turned into kPathOpenFailed.
    return status == kPathInvalid ? kPathInvalid : kPathOpenFailed;
}

char* PathQualifyDrive(const char* directory, char** owned) {
    char split[kPathMax];
    std::string resolved;
    if (directory && PathSplit(directory, false, split, nullptr, false) >= 0) {
        // PathSplit accepts an empty directory, which stands for the working directory here. The
        // closing separator it adds to others is dropped again, except at the root.
        PathDropSeparator(split);
        char canonical[kPathMax];
        if (split[0] == '\0') {
            resolved = WorkingDirectory();
        } else if (realpath(split, canonical) && IsDirectory(canonical)) {
            resolved = canonical;
        }
    }
    // One more byte than the text itself must be free, for the separator added below.
    if (resolved.empty() || resolved.size() + 1 >= static_cast<std::size_t>(kPathMax)) {
        StrDupInto(nullptr, owned);
        return nullptr;
    }
    if (resolved.back() != '/') resolved += '/';
    return StrDupInto(resolved.c_str(), owned);
}

const char* PathCanonicalName(const char* name) {
    if (!name || !*name) return nullptr;
    std::string converted(name);
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
    // The answer is built in a local buffer, so a failed call leaves the previous one in
    // g_canonicalBuffer intact. realpath needs the path to exist, so null also stands for a
    // missing file.
    char buffer[kPathMax];
    if (!realpath(converted.c_str(), buffer)) return nullptr;
    std::strcpy(g_canonicalBuffer, buffer);
    return g_canonicalBuffer;
}

// ---- Path records -----------------------------------------------------------------------------------------

bool PathRecordSet(char* recordPath, const char* path) {
    // The target must hold kPathMax bytes. Null is stored as an empty path; a text that is too
    // long is stored cut, and the result is false.
    return CopyBounded(recordPath, kPathMax, path ? path : "");
}

bool PathRecordSet(PathParts* record, const char* path) {
    return PathRecordSet(record->path, path);
}

bool PathRecordSet(PathDirFile* record, const char* path) {
    return PathRecordSet(record->path, path);
}

// Splits by text alone, without touching the disk. "/a/b.dfd" gives directory "/a", name "b" and
// extension "dfd" without its point; PathPartsJoin puts separator and point back.
void PathPartsSplit(PathParts* record) {
    const char* path = record->path;
    record->drive = 0;
    const long last = LastSeparator(path);
    const char* name = path + (last + 1);
    const std::size_t nameLength = std::strlen(name);
    const long point = ExtensionPoint(name, nameLength);
    if (point >= 0) {
        CopyBounded(record->extension, kPathNameMax, name + point + 1);
        CopyBounded(record->name, kPathNameMax, name, static_cast<std::size_t>(point));
    } else {
        record->extension[0] = '\0';
        CopyBounded(record->name, kPathNameMax, name, nameLength);
    }
    if (last < 0) {
        record->directory[0] = '\0';
    } else {
        // The directory keeps its separator only when it is the root.
        CopyBounded(record->directory, kPathMax, path, last == 0 ? 1 : static_cast<std::size_t>(last));
    }
}

bool PathPartsJoin(PathParts* record) {
    std::string joined(record->directory);
    if (!joined.empty() && !IsSeparator(joined.back())) joined += '/';
    joined += record->name;
    // An extension is added only to a name that is not empty; without a name the path consists of
    // the directory alone.
    if (record->name[0] && record->extension[0]) {
        joined += '.';
        joined += record->extension;
    }
    return CopyBounded(record->path, kPathMax, joined.c_str(), joined.size());
}

void PathPartsClear(PathParts* record) {
    record->path[0] = '\0';
    record->drive = 0;
    record->directory[0] = '\0';
    record->name[0] = '\0';
    record->extension[0] = '\0';
}

// Returns 1 when the path in out names nothing that exists at that moment, and 0 when the path
// does not fit or 200 tries found no free name. The file is not created, so the name is not
// reserved. source and out may be the same record.
int PathPartsMakeUnique(const PathParts* source, bool longPrefix, PathParts* out) {
    if (out != source) std::memcpy(out, source, sizeof *out);
    if (out->name[0] == '\0') std::strcpy(out->name, "tmp");
    if (!PathPartsJoin(out)) return 0;
    if (!NameExists(out->path)) return 1;

    // Each try starts again from the cut name, so the name never grows.
    const std::size_t keep = longPrefix ? 5 : 4;
    char prefix[8];
    CopyBounded(prefix, sizeof prefix, out->name, std::min(std::strlen(out->name), keep));
    for (int attempt = 0; attempt < 200; ++attempt) {
        // With the short prefix "drawing" becomes "draw" plus 0 to 9999, at most 8 characters;
        // with the long one "drawi" and at most 9.
        std::snprintf(out->name, kPathNameMax, "%s%u", prefix, NextRandom() % 10000u);
        if (PathPartsJoin(out) && !NameExists(out->path)) return 1;
    }
    return 0;
}

bool PathDirFileSet(PathDirFile* record, const char* path) {
    // A path that does not fit leaves its cut text in the record but empties both parts, so that
    // they do not describe a different file.
    if (!PathRecordSet(record, path)) {
        record->directory[0] = '\0';
        record->file[0] = '\0';
        return false;
    }
    const long last = LastSeparator(record->path);
    if (last < 0) {
        record->directory[0] = '\0';
        return CopyBounded(record->file, kPathNameMax, record->path);
    }
    CopyBounded(record->directory, kPathMax, record->path, last == 0 ? 1 : static_cast<std::size_t>(last));
    return CopyBounded(record->file, kPathNameMax, record->path + last + 1);
}

bool PathDirFileSetFile(PathDirFile* record, const char* file) {
    // When the file name is too long the function stops before the join, and the path still shows
    // the earlier state.
    if (!CopyBounded(record->file, kPathNameMax, file ? file : "")) return false;
    return PathDirFileJoin(record);
}

bool PathDirFileSetDir(PathDirFile* record, const char* directory) {
    if (!CopyBounded(record->directory, kPathMax, directory ? directory : "")) return false;
    // Gives the directory the same form as PathDirFileSet stores, without a closing separator
    // unless it is the root.
    PathDropSeparator(record->directory);
    return PathDirFileJoin(record);
}

bool PathDirFileJoin(PathDirFile* record) {
    std::string joined(record->directory);
    if (!joined.empty() && !IsSeparator(joined.back())) joined += '/';
    joined += record->file;
    return CopyBounded(record->path, kPathMax, joined.c_str(), joined.size());
}

void PathDirFileClear(PathDirFile* record) {
    record->path[0] = '\0';
    record->directory[0] = '\0';
    record->file[0] = '\0';
}

// ---- Helpers ----------------------------------------------------------------------------------------------

char* PathAddSeparator(char* path, std::size_t size) {
    const std::size_t length = std::strlen(path);
    // size is that of the whole buffer: "abc" in 5 bytes becomes "abc/", while "abcd" stays
    // unchanged for lack of room. An empty path stays empty, since a lone '/' would turn it into
    // the root.
    if (length == 0 || IsSeparator(path[length - 1]) || length + 1 >= size) return path;
    path[length] = '/';
    path[length + 1] = '\0';
    return path;
}

char* PathDropSeparator(char* path) {
    const std::size_t length = std::strlen(path);
    // Removes one separator at most and leaves a single "/" alone, because dropping it would turn
    // the root into an empty path.
    if (length > 1 && IsSeparator(path[length - 1])) path[length - 1] = '\0';
    return path;
}

bool PathIsRoot(const char* path) {
    // An empty path counts as the root too. The pointer must not be null.
    return path[0] == '\0' || (IsSeparator(path[0]) && path[1] == '\0');
}

char StrLastChar(const char* text) {
    const std::size_t length = std::strlen(text);
    return length == 0 ? '\0' : text[length - 1];
}

char* StrConcatInto(char* out, std::size_t size, const char* first, const char* second) {
    if (size == 0) return out;
    // The joined text is built apart before anything is written, so out may be the same buffer as
    // first or second.
    const std::string joined = std::string(first ? first : "") + (second ? second : "");
    CopyBounded(out, size, joined.c_str(), joined.size());
    return out;
}

// ---- Neighbouring services --------------------------------------------------------------------------------

bool FileExistsCheck(const char* path) {
    if (!path || !*path) return false;
    struct stat info {};
    // Follows links, so a link without a target does not exist here. Directories are refused, but
    // devices pass.
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

int SupportPathFileExists(const char* name, int searchKind, char* buffer) {
    (void)searchKind;  // one support path serves every kind of search here
    if (buffer) buffer[0] = '\0';
    // Wildcards are refused because the search looks for one exact name and expands no patterns.
    if (!name || !*name || std::strpbrk(name, "*?")) return 0;
    char found[kPathMax];
    // Kept in a copy: the answer of a lookup lasts only until the next one.
    const char* setting = SettingLookup(kSettingSupportPath);
    const std::string supportPath(setting ? setting : "");
    const char* lists[] = {supportPath.c_str(), nullptr};
    if (PathSearch(kPathQuiet, name, nullptr, nullptr, nullptr, found, lists) != kPathDone) return 0;
    // This test also covers a name starting at the root, which PathSearch returns without checking
    // that it exists.
    if (access(found, R_OK) != 0) return 0;
    if (buffer) std::strcpy(buffer, found);
    return 1;
}

namespace {
const char* const* g_supportDirectories = nullptr;
}  // namespace

void SupportDirectoriesUse(const char* const* lists) {
    // Only the pointer is kept, so the array, ended by a null entry, and its strings must stay
    // valid for as long as searches may use them. Null means no such directories.
    g_supportDirectories = lists;
}

int SupportPathFileExists(const char* name, const char* extensions, char* found) {
    // found starts out with the given name, and a path that was found replaces it later.
    if (found) StrCopyBounded(found, name ? name : "", kPathMax - 1);
    if (!name || !*name || std::strpbrk(name, "*?")) return 0;
    // Kept in a copy: the answer of a lookup lasts only until the next one.
    const char* setting = SettingLookup(kSettingSupportPath);
    const std::string supportPath(setting ? setting : "");
    std::vector<const char*> lists;
    // These directories are searched before those of the support path setting, so a file present
    // in both is taken from here.
    for (const char* const* list = g_supportDirectories; list && *list; ++list) lists.push_back(*list);
    lists.push_back(supportPath.c_str());
    lists.push_back(nullptr);
    const std::string all(extensions ? extensions : "");
    std::size_t at = 0;
    do {
        std::size_t end = all.find(';', at);
        if (end == std::string::npos) end = all.size();
        const std::string extension = all.substr(at, end - at);
        // Moves behind the ';' before the search, so that continue goes on with the next
        // extension. "dfd;txt" is tried as "dfd" and then "txt", after which at is 8 and the loop
        // ends. An empty list still runs once, with the name as given.
        at = end + 1;
        char path[kPathMax];
        if (PathSearch(kPathQuiet, name, extension.empty() ? nullptr : extension.c_str(), nullptr, nullptr, path,
                       lists.data()) != kPathDone)
            continue;
        // The stream is opened and closed again: a file that cannot be read is not found.
        PagedFile* stream = StreamOpen(path, "rb");
        if (!stream) continue;
        StreamClose(stream);
        if (found) std::strcpy(found, path);
        return 1;
    } while (at <= all.size());
    return 0;
}

}  // namespace drafter
