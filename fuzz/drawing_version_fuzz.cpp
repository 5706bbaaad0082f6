// Fuzz target: the version detection of a drawing file and its section frames. The bytes are the file:
// DrawingFileVersionRead (the 22-byte head, then the current header or the older header through the
// program's installed older header read), DrawingFileIsCurrent, DrawingFileKindCheck and the session's
// older-format test; then the bytes read as one framed section from offset 0, with CRC and notify when the
// first byte's low bit is set. Each must answer a status, never read outside the stream or allocate by a
// count the file gives before checking that the bytes are there.
#include <cstdint>

#include "app/drawing_operations.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_version.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

// A section body read in small pieces: a size the file gives is never allocated.
class PieceSection : public drafter::SectionReader {
public:
    int ReadBody(drafter::FilerBase* filer, std::uint32_t size) override {
        std::uint8_t piece[512];
        while (size > 0) {
            const std::uint32_t n = size < sizeof piece ? size : static_cast<std::uint32_t>(sizeof piece);
            const int status = filer->ReadBytes(piece, n);
            if (status != 0) return status;
            size -= n;
        }
        return filer->Status();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return 0;
    if (size > 0 && StreamWrite(data, 1, size, stream) != size) {
        StreamClose(stream);
        return 0;
    }
    StreamSeek(stream, 0, 0);
    (void)DrawingFileVersionRead(stream);
    StreamSeek(stream, 0, 0);
    (void)DrawingFileIsCurrent(stream);
    (void)DrawingFileKindCheck(stream);
    (void)DrawingStreamIsOlderFormat(stream);
    StreamSeek(stream, 0, 0);
    {
        StreamFiler filer;
        filer.Attach(stream);
        PieceSection section;
        const int framed = size > 0 && (data[0] & 1) ? 1 : 0;
        (void)SectionRead(&section, &filer, kHeaderSectionSentinel, framed, framed);
        filer.Attach(nullptr);
    }
    StreamClose(stream);
    return 0;
}
