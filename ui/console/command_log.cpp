// The command log's file, header line and character writer.
#include "ui/console/command_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/application.h"
#include "app/command_log_seam.h"
#include "app/settings.h"
#include "foundation/format.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// Keeps one process-wide log stream and copies console characters into it a line at a time.
// Opening resolves a path, appends a dated header and syncs it before g_stream is set. From then
// on characters gather in g_line until a line feed or a full buffer sends them through LineCommit.
// Closing pushes a last line feed through the same writer, then syncs and drops the stream. The
// state is plain globals without a lock, so calls must not overlap.
PagedFile* g_stream = nullptr;
std::int16_t g_open = 0;
char g_line[kLogLineBufferSize];
int g_fill = 0;
int g_syncEachLine = 0;

// Writes the buffer out and restarts it: the line reaches the file (and the disk with the knob on).
int LineCommit() {
    int result = 0;
    if (g_fill > 0 && StreamWrite(g_line, 1, static_cast<std::size_t>(g_fill), g_stream) !=
                          static_cast<std::size_t>(g_fill)) {
        result = -1;
    }
    // The buffer restarts even after a short write: the failed text is dropped rather than sent
    // again, and g_fill cannot stay at the buffer size.
    g_fill = 0;
    if (StreamFlush(g_stream) != 0) result = -1;
    if (g_syncEachLine && StreamSyncToDisk(g_stream) != 0) result = -1;
    return result;
}

}  // namespace

bool LogFileNameResolve(char* out, std::size_t size) {
    if (!out || size == 0) return false;
    const char* named = SessionPreferences().logFile;
    int length = 0;
    if (named[0] != '\0') {
        length = std::snprintf(out, size, "%s", named);
    } else {
        const char* directory = AppGet().profileDirectory;
        if (directory[0] == '\0') return false;
        const std::size_t end = std::strlen(directory);
        length = std::snprintf(out, size, "%s%s%s", directory, directory[end - 1] == '/' ? "" : "/",
                               kLogDefaultFileName);
    }
    // snprintf returns the length it wanted, so size or more means a cut path, which must not be
    // opened as if it were the real one.
    return length > 0 && static_cast<std::size_t>(length) < size;
}

int LogHeaderText(const char* dateText, char* out, std::size_t size) {
    char date[kLogDateTextLength + 1];
    std::snprintf(date, sizeof date, "%s", dateText ? dateText : "");
    if (char* end = std::strchr(date, '\n')) *end = '\0';
    return std::snprintf(out, size, "---- Command log opened %s ----\n", date);
}

int LogFileOpen() {
    if (g_stream) return 0;
    char name[kPathMax];
    if (!LogFileNameResolve(name, sizeof name)) return -1;
    PagedFile* stream = StreamOpen(name, kLogStreamMode);
    if (!stream) return -1;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = {};
    asctime_r(&local, date);
    char header[128];
    LogHeaderText(date, header, sizeof header);
    StreamPrint(stream, "%s", header);
    if (StreamSyncToDisk(stream) != 0) {
        (void)StreamClose(stream);
        return -1;
    }
    // Set only after the header has synced, so a failed open leaves g_stream null and a later call
    // can try again.
    g_stream = stream;
    g_fill = 0;
    g_open = 1;
    return 0;
}

int LogFileClose() {
    if (!g_stream) return 0;
    // Must run while g_stream is still set, since LogCharWrite refuses a closed log; it also
    // carries out any unfinished line.
    const int written = LogCharWrite('\n');
    const int synced = StreamSyncToDisk(g_stream);
    (void)StreamClose(g_stream);
    g_stream = nullptr;
    g_open = 0;
    g_fill = 0;
    return written == -1 || synced != 0 ? -1 : 0;
}

int LogEnable(int on) {
    const int result = on ? LogFileOpen() : LogFileClose();
    return result == -1 ? -1 : 0;
}

int LogFileIsOpen() {
    return g_open != 0 ? 1 : 0;
}

int LogCharWrite(int character) {
    if (!g_stream) return -1;
    if (character == '\r') return 0;
    if (character == '\b') {
        // Reaches only characters not yet committed: 'a', 'b', backspace, 'c', line feed writes
        // "ac", but a backspace just after a commit does nothing.
        if (g_fill > 0) --g_fill;
        return 0;
    }
    // In bounds because g_fill is below 256 on entry: the character that makes it 256 commits the
    // buffer at once.
    g_line[g_fill++] = static_cast<char>(character);
    if (character != '\n' && g_fill < kLogLineBufferSize) return 0;
    int result = LineCommit();
    // A line end commits the stream once more.
    if (character == '\n' && StreamFlush(g_stream) != 0) result = -1;
    return result;
}

void LogSyncEachLineSet(int on) {
    g_syncEachLine = on != 0;
}

void CommandLogInstall() {
    CommandLogHooks hooks;
    hooks.open = &LogFileOpen;
    hooks.close = &LogFileClose;
    hooks.isOpen = &LogFileIsOpen;
    hooks.charWrite = &LogCharWrite;
    (void)CommandLogHooksSet(hooks);
}

}  // namespace drafter
