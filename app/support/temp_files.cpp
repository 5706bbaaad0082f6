// Temporary files of the session (temp_files.h).
#include "app/support/temp_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "database/core/fixed_names.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/profile.h"
#include "foundation/stream.h"
#include "foundation/stream_helpers.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

// The two texts of the start-up, the directory in use (qualified, ending in '/') and the same without its
// trailing separator: the key under which the private directory and the swap files are made.
char* g_temporaryText = nullptr;
char* g_secondText = nullptr;
char g_directory[kPathMax] = "";
char g_parent[kPathMax] = "";

PagedFile* g_spill = nullptr;
long g_repositions = 0;
std::vector<SpillRecord> g_spillTable;

// Built-in texts of the spill-file reports, for a missing message file.
const char* const kSpillTexts[] = {
    "Cannot position the spill file for writing at %ld.",
    "Cannot position the spill file for reading at %ld.",
    "Cannot write the spill file at %ld.",
    "Cannot read the spill file at %ld.",
};

[[noreturn]] void SpillFatal(int item, long position) {
    const char* text = MsgTextOr(kSpillMessageGroup, item, kSpillTexts[item - kSpillMessageSeekWrite]);
    FatalErrorExit(text, position);
}

// The private directory to place files in: under the temporary directory, else under the default parent.
const char* PrivateDirectory() {
    if (!g_parent[0]) TempDirectory(0);
    const char* dir = TempDirPrivate(g_parent);
    return dir ? dir : TempDirPrivate(nullptr);
}

// A plain base name that leaves room for the extension.
bool BaseNameFits(const char* base) {
    if (!base || !base[0]) return false;
    if (std::strchr(base, '/') || std::strchr(base, '\\')) return false;
    return std::strlen(base) + std::strlen(kTempFileExtension) <= kTempFileNameMax;
}

// Whether a stream of that name is open (every temporary stream carries its full path as its name).
bool NameOpen(const char* path) {
    for (int slot = kStreamFirstOpenSlot; slot < kStreamTableSize; ++slot) {
        const PagedFile* stream = StreamTableSlot(slot);
        if (stream && stream->name && std::strcmp(stream->name, path) == 0) return true;
    }
    return false;
}

}  // namespace

// ---- The temporary directory ------------------------------------------------------------------------------

void TempDirectoryTextsSet(const char* temporary, const char* second) {
    StrDupInto(temporary && temporary[0] ? temporary : nullptr, &g_temporaryText);
    StrDupInto(second && second[0] ? second : nullptr, &g_secondText);
}

const char* TempDirectory(int refresh) {
    if (refresh != 0) return g_directory;
    char* qualified = nullptr;
    // The setting's answer lives until the next lookup: it is qualified (copied) at once.
    const char* candidates[] = {SettingLookup(kTempDirectorySetting), g_temporaryText, g_secondText,
                                TempDirDefaultParent()};
    for (const char* text : candidates)
        if (text && text[0] && PathQualifyDrive(text, &qualified)) break;
    if (qualified) {
        std::snprintf(g_directory, sizeof g_directory, "%s", qualified);
        MemFree(qualified);
    } else {
        // Not even the default parent resolves: keep its text as it is.
        std::snprintf(g_directory, sizeof g_directory, "%s", TempDirDefaultParent());
    }
    std::snprintf(g_parent, sizeof g_parent, "%s", g_directory);
    PathDropSeparator(g_parent);
    g_streamSettings.swapDirectory = g_parent;
    return g_directory;
}

// ---- Opening ----------------------------------------------------------------------------------------------

PagedFile* TempFileOpen(const char* base, const char* mode, int deleteFlag) {
    if (!BaseNameFits(base)) return nullptr;
    if (!mode) mode = kTempFileDefaultMode;
    char name[kTempFileNameMax + 1];
    std::snprintf(name, sizeof name, "%s%s", base, kTempFileExtension);
    const char* dir = PrivateDirectory();
    if (!dir) return nullptr;
    char path[kPathMax];
    const int n = std::snprintf(path, sizeof path, "%s/%s", dir, name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return nullptr;
    if (NameOpen(path)) return nullptr;

    if (deleteFlag && std::strcmp(mode, kTempFileDefaultMode) == 0) return StreamOpen(path, "t");

    // The named file: made exclusively (a leftover of the same name is never reused), then opened in the
    // caller's mode without a lock file (nobody else can reach the private directory).
    const int fd = TempFileCreate(dir, name, path, sizeof path);
    if (fd < 0) return nullptr;
    close(fd);
    char streamMode[16];
    const int m = std::snprintf(streamMode, sizeof streamMode, "%sn", mode);
    PagedFile* stream = m > 0 && static_cast<std::size_t>(m) < sizeof streamMode ? StreamOpen(path, streamMode)
                                                                                 : nullptr;
    if (!stream) unlink(path);
    return stream;
}

PagedFile* AppTempFileOpenNamed(const char* base) {
    return TempFileOpen(base, kTempFileDefaultMode, 1);
}

// ---- The spill file ---------------------------------------------------------------------------------------

PagedFile* SpillFileOpen() {
    if (!g_spill) g_spill = AppTempFileOpenNamed(kSpillFileBaseName);
    return g_spill;
}

int SpillFileClose() {
    if (!g_spill) return 0;
    return StreamDiscardAndNull(&g_spill);
}

PagedFile* SpillFile() {
    return g_spill;
}

long PageFileTransfer(int write, long base, long offset, std::size_t size, void* buffer) {
    const long position = base + offset;
    if (StreamTell(g_spill) != position) {
        ++g_repositions;
        if (StreamSeek(g_spill, position, 0) != 0)
            SpillFatal(write ? kSpillMessageSeekWrite : kSpillMessageSeekRead, position);
    }
    if (write) {
        if (StreamWrite(buffer, 1, size, g_spill) != size) SpillFatal(kSpillMessageWrite, position);
    } else {
        if (StreamRead(buffer, 1, size, g_spill) != size) SpillFatal(kSpillMessageRead, position);
    }
    return offset + static_cast<long>(size);
}

long SpillFileRepositionCount() {
    return g_repositions;
}

int SpillRecordAdd(const SpillRecord& record) {
    if (g_spillTable.size() >= kSpillTableMax) return -1;
    g_spillTable.push_back(record);
    return static_cast<int>(g_spillTable.size() - 1);
}

std::uint16_t SpillRecordCount() {
    return static_cast<std::uint16_t>(g_spillTable.size());
}

void SpillTableClear() {
    g_spillTable.clear();
}

long SpillTableWrite(long base) {
    const std::uint16_t count = SpillRecordCount();
    for (std::uint16_t i = 0; i < count; ++i)
        PageFileTransfer(1, base, 8L * i, sizeof(SpillRecord), g_spillTable[i].bytes);
    return 8L * count;
}

// ---- The program's own file -------------------------------------------------------------------------------

char* ProgramFilePath(char* out, std::size_t size) {
    if (!out || size == 0) return out;
    char program[kPathMax];
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    char* qualified = nullptr;
    if (n > 0) {
        program[n] = '\0';
        char directory[kPathMax];
        if (PathSplitParts(program, directory, nullptr, nullptr) == 1 && directory[0])
            PathQualifyDrive(directory, &qualified);
    }
    std::snprintf(out, size, "%s%s%s", qualified ? qualified : kProgramDefaultDirectory, kProfileProgramName,
                  kProfileDefaultExtension);
    MemFree(qualified);
    return out;
}

}  // namespace drafter
