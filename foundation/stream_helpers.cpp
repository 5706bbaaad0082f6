// Stream and path helpers (stream_helpers.h).
#include "foundation/stream_helpers.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "foundation/path.h"

namespace drafter {

// ---- Streams ----------------------------------------------------------------------------------------------

int StreamClearAndRewind(PagedFile* stream) {
    if (!stream) return -1;
    StreamClearError(stream);
    // Seeking comes after the clearing, so the result tells only whether the positioning worked.
    return StreamSeek(stream, 0, 0);
}

// ---- Paths ------------------------------------------------------------------------------------------------

int PathSplitParts(const char* path, char* directory, char* base, char* extension) {
    char scratchDirectory[kPathMax];
    char scratchBase[kPathNameMax];
    char scratchExtension[kPathNameMax];
    // With scratch standing in for each null output, the code below writes to all three without
    // further checks.
    if (!directory) directory = scratchDirectory;
    if (!base) base = scratchBase;
    if (!extension) extension = scratchExtension;
    // Both are emptied before the split, so the failure path has only the directory left to clear.
    base[0] = '\0';
    extension[0] = '\0';
    char name[kPathNameMax];
    if (PathSplit(path, true, directory, name, false) < 0) {
        directory[0] = '\0';
        return 0;
    }
    // The extension follows the last point; a point that leads the name belongs to the base name.
    const char* point = std::strrchr(name, '.');
    // For "plan.v2.dfd" the last point is at index 7, so the base takes 7 bytes, "plan.v2". For
    // ".profile" the point is the name's first byte, so the base takes all 8.
    const std::size_t baseLength = point && point != name ? static_cast<std::size_t>(point - name) : std::strlen(name);
    std::memcpy(base, name, baseLength);
    base[baseLength] = '\0';
    if (baseLength < std::strlen(name)) std::strcpy(extension, name + baseLength);
    return 1;
}

// ---- Buffered copy ----------------------------------------------------------------------------------------

int BufferedCopy(PagedFile* source, PagedFile* target, std::size_t length, BufferedCopyStep step) {
    if (length == 0) return 1;
    unsigned char fallback[kBufferedCopyFallbackSize];
    void* buffer = nullptr;
    std::size_t chunk = kBufferedCopyFallbackSize;
    for (std::size_t size : kBufferedCopySizes) {
        buffer = MemAlloc(size);
        if (buffer) {
            // An 8192-byte buffer gives chunks of 4096. The smallest size, 512, gives 256, the
            // same chunk as the fallback, which is used whole.
            chunk = size / 2;
            break;
        }
    }
    void* const used = buffer ? buffer : fallback;
    int copied = 1;
    while (length > 0) {
        // With chunks of 4096, a length of 10000 goes as 4096, 4096 and 1808.
        const std::size_t n = length < chunk ? length : chunk;
        // A failure ends the copy, but chunks already written stay in the target.
        if (step(source, target, n, used) != 0) {
            copied = 0;
            break;
        }
        length -= n;
    }
    // Frees buffer, not used: the fallback array is on the stack and must never reach MemFree.
    MemFree(buffer);
    return copied;
}

int StreamCopyStep(PagedFile* source, PagedFile* target, std::size_t chunk, void* buffer) {
    // The item size is 1, so the counts are bytes. A short read fails before anything of this
    // chunk is written, so the source must hold the full length.
    if (StreamRead(buffer, 1, chunk, source) != chunk) return 1;
    return StreamWrite(buffer, 1, chunk, target) == chunk ? 0 : 1;
}

int BufferedCopyStreams(PagedFile* source, PagedFile* target, std::size_t length) {
    return BufferedCopy(source, target, length, &StreamCopyStep);
}

// ---- File stamps ------------------------------------------------------------------------------------------

std::uint32_t FileStampSeconds(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    std::tm local{};
    const std::time_t when = st.st_mtime;
    if (!localtime_r(&when, &local)) return 0;
    // Unsigned throughout: the sum passes 2^32 for every year since the first, and wraps as intended.
    const std::uint32_t month = static_cast<std::uint32_t>(local.tm_mon + 1);
    const std::uint32_t year = static_cast<std::uint32_t>(local.tm_year + 1900);
    // Seconds 36 and 37 give the same stamp. A month counts as 31 days (2678400 = 31 x 86400), so
    // day 31 stays below day 1 of the next month.
    return (static_cast<std::uint32_t>(local.tm_sec) & ~1u) + 60u * static_cast<std::uint32_t>(local.tm_min) +
           3600u * static_cast<std::uint32_t>(local.tm_hour) + 86400u * static_cast<std::uint32_t>(local.tm_mday) +
           2678400u * (month + 12u * year) + kFileStampBias;
}

}  // namespace drafter
