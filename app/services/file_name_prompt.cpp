// The file-name prompt (file_name_prompt.h).
#include "app/services/file_name_prompt.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/drawing_operations.h"
#include "app/services/message_boxes.h"
#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "foundation/stream_helpers.h"
#include "input/input_services.h"
#include "input/line_input.h"

#include <sys/stat.h>

namespace drafter {

namespace {

// Null means no dialog is installed, and then FileNamePrompt answers kFileAskNoDialog even to a
// request that forces the dialog.
FileNameDialogRunner g_runner = nullptr;
// Counts the requests that still have to go without a dialog; FileNamePrompt lowers it by one for
// each request it sends to the command line.
int g_skipCount = 0;
// The kind and the name belong together: PendingClear resets both, and the name is an owned copy
// released with MemFree.
int g_pendingKind = 0;
char* g_pendingName = nullptr;
// Carries the filter the user picked in one dialog over to the next request.
int g_filterIndex = 0;

void PendingClear() {
    MemFree(g_pendingName);
    g_pendingName = nullptr;
    g_pendingKind = 0;
}

// Cuts a text that is too long to size - 1 characters and ends it with a zero, so the fixed fields
// of the record stay terminated.
void Copy(char* out, std::size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

std::string ResString(int id, const char* fallback) {
    char text[512];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

// A refusal: the text in the command-line buffer, shown in a box, then the cancel character.
int Refuse(const std::string& text) {
    char* buffer = InputStateGet().line;
    Copy(buffer, kCommandLineSize, text);
    MessageBoxAsk(0, buffer);
    // The box is given this same buffer as its text, so the cancel character may replace the text
    // only after the box call has returned.
    buffer[0] = kFilePromptCancelChar;
    buffer[1] = '\0';
    return kFileAskRefused;
}

// Accepts both separators because the default name is tested before PathNormalize has turned "\"
// into "/".
bool EndsInSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// An empty path stands for the current directory, which is how a default name without a directory
// passes FileNameLocate.
bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An extension entry: "*", "*.*", or "." or "*." followed by 1 to 8 name characters.
bool EntryUsable(const std::string& entry) {
    if (entry == "*" || entry == "*.*") return true;
    std::size_t at = 0;
    // The prefix decides where the name characters start: "*.dfd" gives at = 2 and ".dfd" gives at
    // = 1, both with length 3. "dfd" has neither prefix and is refused.
    if (entry.compare(0, 2, "*.") == 0)
        at = 2;
    else if (!entry.empty() && entry[0] == '.')
        at = 1;
    else
        return false;
    const std::size_t length = entry.size() - at;
    if (length < 1 || length > 8) return false;
    for (std::size_t i = at; i < entry.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        // A further dot is not in the set, so an entry such as ".tar.gz" is refused. The cast to
        // unsigned char above is needed because isalnum is undefined for negative values.
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '*' || c == '?')) return false;
    }
    return true;
}

// The drawing-file check: the name is an existing, readable drawing file → 0, else -1.
int DrawingFileCheck(const char* name) {
    // The file is really opened to prove it readable; the stream serves no other purpose and is
    // closed again at once.
    char path[kPathMax];
    PagedFile* stream = nullptr;
    if (PathResolve(kPathQuiet, nullptr, name, kDrawingExtension, "rb", &stream, path) != kPathDone ||
        !stream)
        return -1;
    StreamClose(stream);
    return 0;
}

// The path check: the name resolves to a usable full name.
bool PathCheck(const char* name) {
    char path[kPathMax];
    return name && *name &&
           PathResolve(kPathQuiet | kPathCheckChars, nullptr, name, nullptr, nullptr, nullptr, path) ==
               kPathDone;
}

}  // namespace

// ---- The dialog and the window side's notices -------------------------------------------------------------

FileNameDialogRunner FileNameDialogRunnerSet(FileNameDialogRunner runner) {
    const FileNameDialogRunner old = g_runner;
    g_runner = runner;
    return old;
}

int FileNameDialogRun(FileDialogRecord* record) {
    // FileNamePrompt ignores this answer and reads record->result. It presets that to 0 with the
    // caption in title, so a runner must set both before it returns, or the caption counts as the
    // chosen name.
    if (!g_runner || !record) return kFileAskNoDialog;
    return g_runner(record);
}

void FileDropSkipRaise(int count) {
    // Counts add up: raising by 2 makes the next two requests that reach the dialog decision
    // answer kFileAskNoDialog, and the third may show the dialog again.
    if (count > 0) g_skipCount += count;
}

int FileDropSkipCount() {
    return g_skipCount;
}

void FileDropPendingLeave(int kind, const char* name) {
    // Releases an earlier answer first, so at most one is pending and its copy is not leaked.
    PendingClear();
    g_pendingKind = kind;
    g_pendingName = name ? StrDupInto(name, nullptr) : nullptr;
}

int FileDropPendingTake(char* out, std::size_t size) {
    if (g_pendingKind != kFileDropAnswerName || !out || size == 0) return 0;
    const char* name = g_pendingName ? g_pendingName : "";
    // The ending zero needs a place too: with size 8 a name of 7 characters fits and one of 8 does
    // not.
    const bool fits = std::strlen(name) < size;
    if (fits) std::memcpy(out, name, std::strlen(name) + 1);
    // Must follow the copy, because name points into the pending text that is freed here. It runs
    // for a name that did not fit as well.
    PendingClear();
    return fits ? 1 : 0;
}

// The installed dialog stays in place; only the notices and the filter index are forgotten.
void FileNamePromptReset() {
    PendingClear();
    g_skipCount = 0;
    g_filterIndex = 0;
}

// ---- Helpers ----------------------------------------------------------------------------------------------

int FilePatternCheck(const char* pattern) {
    if (!pattern) return 0;
    const std::size_t prefix = std::strlen(kFilePromptFilterPrefix);
    const std::size_t length = std::strlen(pattern);
    // The prefix takes 7 of the 65 characters, which leaves 1 to 58 for the list itself.
    if (length > static_cast<std::size_t>(kFilePromptPatternMax) || length <= prefix ||
        std::strncmp(pattern, kFilePromptFilterPrefix, prefix) != 0)
        return 0;
    const std::string list(pattern + prefix);
    // The test is <= so that an empty last entry is seen: in ".dfd;" the first entry ends at 4, at
    // becomes 5, equal to the size, and the empty rest is refused. After a real last entry at is
    // size + 1 and the loop ends.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        if (!EntryUsable(list.substr(at, end - at))) return 0;
        at = end + 1;
    }
    return 1;
}

int FileNameLocate(int /*drive*/, const char* directory, const char* baseName) {
    if (!IsDirectory(directory ? directory : "")) return 0;
    // An empty base name is fine: the dialog then starts in the directory without a proposed name.
    if (!baseName || !*baseName) return 1;
    if (std::strpbrk(baseName, "/\\") || std::strlen(baseName) >= static_cast<std::size_t>(kPathNameMax))
        return 0;
    return PathSplitExt(baseName, nullptr, nullptr, true) >= 0 ? 1 : 0;
}

char* FileNameSearch(const char* baseName, int hasExtension, const char* defaultExtension) {
    char found[kPathMax];
    if (!baseName || !*baseName) return nullptr;
    // The default extension is tried only for a name without its own; otherwise the search gets an
    // empty extension list.
    const char* extensions = hasExtension || !defaultExtension ? "" : defaultExtension;
    if (!SupportPathFileExists(baseName, extensions, found)) return nullptr;
    return StrDupInto(found, nullptr);
}

void PathNormalize(char* directory, int size) {
    if (!directory || size <= 0) return;
    for (char* p = directory; *p; ++p)
        if (*p == '\\') *p = '/';
    const std::size_t length = std::strlen(directory);
    // The slash and the new zero need two places. With size 10 a text of 8 characters still gets
    // its slash, while one of 9 stays without it.
    if (length > 0 && directory[length - 1] != '/' && length + 1 < static_cast<std::size_t>(size)) {
        directory[length] = '/';
        directory[length + 1] = '\0';
    }
}

// ---- The prompt -------------------------------------------------------------------------------------------

int FileNamePrompt(const char* title, const char* defaultName, const char* extensions, int flags) {
    InputState& input = InputStateGet();
    char* buffer = input.line;
    const bool save = (flags & kFilePromptSave) != 0;

    // 1. The list: all files for an empty or wildcard list; the drawing filter where asked.
    std::string list = extensions ? extensions : kFilePromptDefaultList;
    // This sets the any-extension flag in the local flags, so the next test sees it: "*.*" with
    // only kFilePromptDrawingFilter becomes "*" here and then the drawing extension below. The
    // changed flags also reach the dialog record.
    if (list.empty() || list == kFilePromptWildcardList) {
        list = kFilePromptAllFiles;
        flags |= kFilePromptAnyExtension;
    }
    if ((flags & (kFilePromptAnyExtension | kFilePromptDrawingFilter)) ==
            (kFilePromptAnyExtension | kFilePromptDrawingFilter) &&
        list.compare(0, std::strlen(kDrawingExtension), kDrawingExtension) != 0)
        list = kDrawingExtension;

    // 2. At most four entries; the fourth keeps the rest.
    std::string entries[kFilePromptEntries];
    {
        std::size_t at = 0;
        for (int i = 0; i < kFilePromptEntries && at <= list.size(); ++i) {
            // The last round does not look for a separator, so ".a;.b;.c;.d;.e" leaves ".d;.e" in
            // the fourth entry.
            std::size_t end = i + 1 < kFilePromptEntries ? list.find(';', at) : std::string::npos;
            if (end == std::string::npos) end = list.size();
            entries[i] = list.substr(at, end - at);
            at = end + 1;
        }
    }

    // 3. The filter pattern.
    const std::string pattern = std::string(kFilePromptFilterPrefix) + list;
    if (!FilePatternCheck(pattern.c_str())) {
        char text[kCommandLineSize];
        const std::string suffix =
            static_cast<int>(pattern.size()) > kFilePromptPatternLong
                ? ResString(kFilePromptPatternSuffixLong, "; a filter holds at most 65 characters.")
                : ResString(kFilePromptPatternSuffix, ".");
        FormatToBufferN(text, sizeof text,
                        ResString(kFilePromptBadPattern, "The file filter \"%s\" cannot be used%s").c_str(),
                        pattern.c_str(), suffix.c_str());
        return Refuse(text);
    }

    // 4. The dialog's state.
    FileDialogRecord record{};
    // The check above limits the pattern to 65 characters, so it fits its 66-byte field whole, and
    // so do the shorter list and its entries.
    Copy(record.pattern, sizeof record.pattern, pattern);
    record.filterIndex = g_filterIndex;
    record.options = static_cast<std::int16_t>(save ? 0 : (flags & kFilePromptOption));

    // 5. The default name: directory, base name, extension.
    const std::string name = defaultName ? defaultName : "";
    bool isDirectory = (flags & kFilePromptDirectory) || EndsInSeparator(name);
    bool exists = false;
    // The result is used for one thing: a default name that opens as a file is not looked up along
    // the support path below.
    if ((flags & kFilePromptTestExisting) && name.size() > 2 && !isDirectory) {
        std::string test = name;
        if (test.back() == ':') test.pop_back();
        char directory[kPathMax], base[kPathNameMax], extension[kPathNameMax];
        if (PathSplitParts(test.c_str(), directory, base, extension) && base[0]) {
            if (PagedFile* stream = StreamOpen(test.c_str(), "rb")) {
                exists = StreamHasError(stream) == 0;
                StreamClose(stream);
            }
        }
    }
    std::string directory, base, extension;
    // Set when the default name gives no starting point, being empty or impossible to split; the
    // directory is then chosen further down.
    bool useDefault = name.empty();
    if (!name.empty() && !isDirectory) {
        char d[kPathMax], b[kPathNameMax], e[kPathNameMax];
        if (PathSplitParts(name.c_str(), d, b, e)) {
            directory = d;
            base = b;
            extension = e;
        } else if (name == kFilePromptCurrentDirectory) {
            isDirectory = true;
        } else {
            useDefault = true;
        }
    }
    if (isDirectory) {
        directory = name;
        base.clear();
    } else if (flags & kFilePromptAnyExtension) {
        // The extension stays on the proposed name only when any extension is accepted; otherwise
        // it is dropped here.
        base += extension;
    }
    char held[kPathMax];
    Copy(held, sizeof held, directory);
    // An empty directory stays empty, and the support path search below relies on that to
    // recognise a bare file name.
    PathNormalize(held, sizeof held);
    directory = held;
    if (!save && directory.empty() && !exists && !base.empty() && !useDefault) {
        // Only the directory of the file found is taken over; the base name stays as the caller
        // gave it. The found text is owned here and must be freed.
        if (char* found =
                FileNameSearch(base.c_str(), base.find('.') != std::string::npos, entries[0].c_str())) {
            char d[kPathMax];
            if (PathSplitParts(found, d, nullptr, nullptr)) {
                PathNormalize(d, sizeof d);
                directory = d;
            }
            MemFree(found);
        }
    }
    if (useDefault) {
        base.clear();
        const char* drawing = DrawingOperation().path;
        char d[kPathMax] = "";
        // An open request starts beside the current drawing; a save request, or one without a
        // drawing path, starts in "./".
        if (!save && drawing[0] && PathSplitParts(drawing, d, nullptr, nullptr) && d[0]) {
            PathNormalize(d, sizeof d);
            directory = d;
        } else {
            directory = kFilePromptDefaultDirectory;
        }
    }

    // 6. The dialog or the command line.
    bool dialog = UseFileDialog(flags) && g_skipCount <= 0 && g_runner != nullptr;
    if (!(flags & kFilePromptForceDialog))
        dialog = dialog && input.fileDialogSetting && !InputScriptIsRunning() &&
                 (input.inputSource & (kSourceScript | kSourceEditor)) == 0;
    if (!dialog) {
        if (g_skipCount > 0) --g_skipCount;
        if (flags & kFilePromptForceDialog)
            ConsolePrint("%s\n", ResString(kFilePromptFallbackText,
                                           "The file dialog cannot be used here: type the name.")
                                     .c_str());
        // Leaves the command-line buffer and a pending answer untouched, so FileDropPendingTake
        // can still fetch that answer.
        return kFileAskNoDialog;
    }

    // 7. The dialog loop.
    for (;;) {
        if (!FileNameLocate(0, directory.c_str(), base.c_str())) {
            // Trying a known base name tells the two causes apart. If this fails too, the
            // directory is at fault and the request is refused; otherwise the base name was, and
            // the dialog starts in "./" without one.
            if (!FileNameLocate(0, directory.c_str(), kFilePromptDefaultBase)) {
                char text[kCommandLineSize];
                FormatToBufferN(
                    text, sizeof text,
                    ResString(kFilePromptBadDirectory, "The folder \"%s\" cannot be used.").c_str(),
                    directory.c_str());
                return Refuse(text);
            }
            directory = kFilePromptDefaultDirectory;
            base.clear();
        }
        // The record is filled again in each round, because title carries the caption in and the
        // chosen name out, and the last round has overwritten it.
        record.kind = kFileDialogRecordKind;
        record.result = 0;
        record.flags = static_cast<std::int16_t>(flags);
        if (title && *title) {
            Copy(record.title, sizeof record.title, title);
        } else if (save) {
            Copy(record.title, sizeof record.title, ResString(kFilePromptSaveTitle, "Save file"));
        } else {
            Copy(record.title, sizeof record.title, ResString(kFilePromptOpenTitle, "Open file"));
            record.title[kFilePromptTitleMax] = '\0';
        }
        record.further[0][0] = record.further[1][0] = '\0';
        Copy(record.extensions, sizeof record.extensions, list);
        for (int i = 0; i < kFilePromptEntries; ++i)
            Copy(record.entries[i], sizeof record.entries[i], entries[i]);
        Copy(record.directory, sizeof record.directory, directory);
        Copy(record.baseName, sizeof record.baseName, base);
        // The answer is used up by this round, so if the name fails validation the next round
        // shows the real dialog.
        if (g_pendingKind == kFileDropAnswerName) {
            // The window side's answer stands for the dialog.
            Copy(record.title, sizeof record.title, g_pendingName ? g_pendingName : "");
            record.result = 0;
            PendingClear();
        } else {
            // An answer of another kind is discarded once a dialog is shown.
            PendingClear();
            FileNameDialogRun(&record);
            g_filterIndex = record.filterIndex;
        }
        Copy(buffer, kCommandLineSize, record.title);
        // A cancel ends the request in either kind, with an empty buffer.
        if (record.result == kFileAskCancelled) {
            // The buffer has just received the title field, which may still hold the caption, so
            // it has to be emptied.
            buffer[0] = '\0';
            return kFileAskCancelled;
        }
        if (record.result != 0) return record.result;
        const bool valid =
            (flags & kFilePromptDrawingCheck) ? DrawingFileCheck(buffer) != -1 : PathCheck(buffer);
        // Only kFilePromptValidate without kFilePromptSave asks again. With flags 0x2 an invalid
        // name repeats the loop; with 0 or 0x3 it is returned as chosen, so the caller cannot take
        // that result as proof of a valid name.
        if (valid || (flags & (kFilePromptSave | kFilePromptValidate)) != kFilePromptValidate)
            return kFileAskChosen;
    }
}

// ---- The interactive input's hook -------------------------------------------------------------------------

int FileNamePromptInput(const char* title, const char* defaultName, const char* extensions, char* out,
                        int size, int* flags) {
    const int result = FileNamePrompt(title, defaultName, extensions, flags ? *flags : 0);
    // A cancel copies the empty buffer, which clears out. After a refusal or without a dialog, out
    // keeps its old content, and *flags is read but not written back.
    if ((result == kFileAskChosen || result == kFileAskCancelled) && out && size > 0)
        std::snprintf(out, static_cast<std::size_t>(size), "%s", InputStateGet().line);
    return result;
}

}  // namespace drafter
