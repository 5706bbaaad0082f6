// Editing the contents of a formatted text in an external editor program.
#include "entities/formatted_text/formatted_text_editor.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entities/formatted_text/formatted_text.h"
#include "foundation/callback_list.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "platform/process.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace formatted_text_editor_detail {

FormattedTextDialogHook g_dialog = nullptr;

// Writes all of the bytes (a write interrupted by a signal is repeated): whether they all went out.
bool WriteAll(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// The editor run handed to the callback list: the argument vector and what the run answered.
struct EditorRun {
    const char* const* argv;
    int result;
};

void EditorRunRoutine(void* argument) {
    auto* run = static_cast<EditorRun*>(argument);
    run->result = ProcessRunWait(run->argv);
}

// The program words: the setting (unless blank), else $VISUAL, else $EDITOR, else the default.
const char* EditorWords(const char* setting) {
    if (setting && setting[std::strspn(setting, " \t")]) return setting;
    if (const char* visual = std::getenv("VISUAL"); visual && visual[0]) return visual;
    if (const char* editor = std::getenv("EDITOR"); editor && editor[0]) return editor;
    return kMTextEditorDefault;
}

// Splits a copy of the words at blanks into argv (at most kMTextEditorMaxWords words), then the path and
// the closing null. The count of words, 0 when there are none.
int SplitWords(char* words, const char** argv, const char* path) {
    int n = 0;
    char* p = words;
    while (*p && n < kMTextEditorMaxWords) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (!*p) break;
        argv[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    *p = '\0';  // the last word taken ends here; words beyond the limit are dropped
    if (n == 0) return 0;
    argv[n] = path;
    argv[n + 1] = nullptr;
    return n;
}

// Reads the whole file: a MemAlloc buffer of its size plus 1 with *outSize bytes, or null.
char* ReadBack(const char* path, std::size_t* outSize) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    auto* buffer = static_cast<char*>(MemAlloc(size + 1));
    if (!buffer) {
        close(fd);
        return nullptr;
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t done = read(fd, buffer + got, size - got);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        got += static_cast<std::size_t>(done);
    }
    close(fd);
    buffer[got] = '\0';
    *outSize = got;
    return buffer;
}

}  // namespace formatted_text_editor_detail

FormattedTextDialogHook FormattedTextDialogHookSet(FormattedTextDialogHook hook) {
    const FormattedTextDialogHook previous = formatted_text_editor_detail::g_dialog;
    formatted_text_editor_detail::g_dialog = hook;
    return previous;
}

int FormattedTextDialog(ApiObject* text) {
    return formatted_text_editor_detail::g_dialog ? formatted_text_editor_detail::g_dialog(text) : 0;
}

int FormattedTextExport(const char* contents, int fd) {
    using formatted_text_editor_detail::WriteAll;
    const char* text = contents ? contents : "";
    const std::size_t length = std::strlen(text);
    std::size_t accounted = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < length) {
        if (text[i] == '\\' && text[i + 1] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == '\\' && text[i + 1] == 'P') {
            if (!WriteAll(fd, text + start, i - start)) return 0;
            accounted += i - start;
            if (!WriteAll(fd, &kMTextEditorLineEnd, 1)) return 0;
            accounted += 2;
            i += 2;
            start = i;
            continue;
        }
        ++i;
    }
    if (start < length) {
        if (!WriteAll(fd, text + start, length - start)) return 0;
        accounted += length - start;
    }
    return accounted >= length ? 1 : 0;
}

char* FormattedTextImport(const char* bytes, std::size_t size, bool wrapping) {
    // Carriage returns go, then the line ends at the end.
    auto* text = static_cast<char*>(MemAlloc(size + 1));
    if (!text) return nullptr;
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\r') text[n++] = bytes[i];
    }
    while (n > 0 && text[n - 1] == '\n') --n;
    text[n] = '\0';
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < n; ++i) breaks += text[i] == '\n' ? 1 : 0;
    auto* result = static_cast<char*>(MemAlloc(n + breaks + 1));
    if (!result) {
        MemFree(text);
        return nullptr;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == kMTextEditorEndOfText) break;
        if (c == '\n') {
            result[out++] = '\\';
            result[out++] = 'P';
        } else if (c == ' ') {
            result[out++] = c;
            // A blank at the end of a line is where wrapping broke it.
            if (wrapping && text[i + 1] == '\n') ++i;
        } else if (c == '\\' && text[i + 1] == '\n') {
            ++i;  // the line goes on
        } else {
            result[out++] = c;
        }
    }
    result[out] = '\0';
    MemFree(text);
    return result;
}

// ---- The round trip --------------------------------------------------------------------------------------

int EntityFormattedTextImpl::EditExternally() {
    using namespace formatted_text_editor_detail;
    EntityCheckOpen(this);
    const char* setting = SettingLookup(kMTextEditorSetting);
    char internal[kPathNameMax];
    MsgTextCopyOr(kMTextEditorMessageGroup, kMTextEditorMsgInternal, kMTextEditorInternalText, internal,
                  sizeof internal);
    if (setting && setting[0] && strcasecmp(setting, internal) == 0)
        return FormattedTextDialog(PublicObject());
    const bool wrapping = WrappingOn();

    // The private file.
    const char* parent = g_streamSettings.swapDirectory ? g_streamSettings.swapDirectory
                                                        : g_streamSettings.secondSwapDirectory;
    const char* dir = TempDirPrivate(parent);
    if (!dir) return 0;
    char path[kPathMax];
    const int length =
        std::snprintf(path, sizeof path, "%s/%s%s", dir, kMTextEditorFileTemplate, kMTextEditorFileSuffix);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) return 0;
    const int fd = mkstemps(path, static_cast<int>(std::strlen(kMTextEditorFileSuffix)));
    if (fd < 0) return 0;
    const int exported = FormattedTextExport(ContentsField(), fd);
    if (close(fd) != 0 || !exported) {
        unlink(path);
        return 0;
    }

    // The editor, started on the file through the callback list; the file is complete when it has run.
    char* words = nullptr;
    {
        const char* source = EditorWords(setting);
        const std::size_t n = std::strlen(source) + 1;
        words = static_cast<char*>(MemAlloc(n));
        if (words) std::memcpy(words, source, n);
    }
    const char* argv[kMTextEditorMaxWords + 2];
    if (!words || SplitWords(words, argv, path) == 0) {
        MemFree(words);
        unlink(path);
        return 0;
    }
    EditorRun run{argv, kProcessSpawnFailed};
    CallbackList* list = CallbackListCreate();
    CallbackListAdd(list, &EditorRunRoutine, &run);
    CallbackListRun(list);
    CallbackListDestroy(list);
    MemFree(words);
    // An editor that did not start or was killed leaves nothing to take; any exit code is read back.
    if (run.result == kProcessSpawnFailed || run.result == kProcessKilled) {
        unlink(path);
        return 0;
    }

    std::size_t size = 0;
    char* bytes = ReadBack(path, &size);
    unlink(path);
    if (!bytes) return 0;
    char* contents = FormattedTextImport(bytes, size, wrapping);
    MemFree(bytes);
    if (!contents) return 0;
    const bool upgraded = !IsWriteOpen();
    if (upgraded && UpgradeOpen() != kStatusOk) {
        MemFree(contents);
        return 0;
    }
    SetContents(contents);
    if (upgraded) DowngradeOpen();
    MemFree(contents);
    return 1;
}

int EntityFormattedTextImpl::MTextEditContents() {
    return EditExternally();
}

}  // namespace drafter
