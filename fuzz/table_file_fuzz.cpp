// Older-format table-record files: the first bytes choose the table type, the format version, the stride
// and whether the stream is read as the image stream; the rest is the stream. Every record the stream can
// hold is read (TableFileReadRecord), then the stream is read again as a run of texts (TableFileReadText).
#include <cstdint>
#include <cstring>

#include "drawingfile/table_file.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

constexpr std::size_t kHead = 5;
constexpr std::uint8_t kVersions[] = {11, 12, 14, 15, 16, 17};
constexpr int kMaxRecords = 16;
constexpr int kMaxTexts = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < kHead) return 0;
    PagedFile* stream = FuzzStreamOf(data + kHead, size - kHead);
    if (!stream) return 0;
    stream->formatVersion = kVersions[data[1] % sizeof kVersions];
    auto* entry = static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)));
    if (entry) {
        TableFileAccess access{};
        access.entrySize = 40;
        access.stream = stream;
        access.type = static_cast<std::int16_t>(1 + data[0] % 11);
        access.stride = static_cast<std::int16_t>(data[2] | (data[3] << 8));
        access.startOffset = 0;
        const bool image = data[4] & 1;
        if (image) TableFileImageStreamSet(stream);
        if (data[4] & 2) TableFileMainStreamSet(stream);
        const long bytes = static_cast<long>(size - kHead);
        const int fits = access.stride > 0 ? static_cast<int>(bytes / access.stride) + 1 : 1;
        access.recordCount = static_cast<std::int16_t>(fits < kMaxRecords ? fits : kMaxRecords);
        for (int n = 0; n < access.recordCount; ++n) {
            std::memset(entry, 0, sizeof(LegacyTableEntry));
            if (TableFileReadRecord(&access, n, entry) < 0) break;
        }
        TableFileRestore();
        TableFileImageStreamSet(nullptr);
        TableFileMainStreamSet(nullptr);
        MemFree(entry);
    }
    // The texts alone, in both forms of the version.
    static char text[kTableFileFontRoom + 1];
    StreamSeek(stream, 0, 0);
    static const int kRooms[] = {kTableFileNameRoom, kTableFileFontRoom, kTableFileDescriptionRoom,
                                 kTableFileDimShortRoom, kTableFileDimLongRoom, 1};
    for (int i = 0; i < kMaxTexts; ++i) {
        if (TableFileReadText(stream, text, kRooms[(data[0] + i) % 6]) != 0) break;
    }
    StreamClose(stream);
    return 0;
}
