// The stream filer: the drawing-file filer, binary filing to and from a paged stream.
//
// A StreamFiler (also named DrawingFileFiler) reads and writes the filer operations on an attached
// PagedFile (not owned). While the status record's CRC flag is on, every byte written is fed to the running
// CRC-16 before it goes to the stream, and every complete read is fed after it arrived, so that writer and
// reader can check what they moved. The typed values of FilerBase reach the stream through the raw-bytes
// pair (least significant byte first); the forms that differ from the base are the filer's own: a string
// is a 16-bit count n (length + 1), the text and its terminating zero ("abc" -> 04 00 61 62 63 00); a
// counted block a 16-bit count n and n bytes; a handle a count byte n (0..8) and the n big-endian bytes
// without leading zeros (0 -> 00); a bool 4 bytes, the 32-bit integer.
// Transfers of a filer whose status is set do nothing and answer that status; a short transfer sets 53
// (sticky). A seek neither consults nor changes the status: a refused one answers 53.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer.h"
#include "foundation/stream.h"

namespace drafter {

class StreamFiler : public FilerBase {
public:
    // No stream, status 0.
    StreamFiler() = default;
    ClassDescriptor* ClassDesc() const override;

    // The stream is not owned; null detaches.
    void Attach(PagedFile* stream) { stream_ = stream; }
    PagedFile* Stream() const { return stream_; }

    // The drawing file's filer.
    FilerKind Kind() const override { return kFilerKindFile; }
    // The filer's own sticky status (0, or 53 after a short read; it works also without a status record).
    int Status() const override { return status_; }
    // Stores the status (also in the status record, so that both tell the same).
    void SetStatus(int status) override;

    // One byte (the 8-bit value and the byte read share the body): the status when it is set; else one
    // byte from the stream, fed to the running CRC while CRC is on; a short read sets 53.
    int ReadInt8(std::int8_t* out) override;
    int ReadByte(std::uint8_t* out) override;
    int ReadBytes(void* buffer, std::size_t count) override;
    // count bytes in steps of at most 16384, each fed to the CRC (while on) before it is written.
    int WriteBytes(const void* buffer, std::size_t count) override;
    // The holder's old text is freed and replaced by a new terminated text; 6 (status unchanged) when it
    // cannot be allocated. A null text writes as an empty one; one of 65535 bytes or more sets 151.
    int ReadString(char** holder) override;
    int WriteString(const char* text) override;
    // A read hands over a new MemAlloc'd block (null for count 0) for the caller to free; 6 (status
    // unchanged) when it cannot be allocated. A negative count writes nothing and sets 151.
    int ReadCountedBytes(CountedBlock* out) override;
    int WriteCountedBytes(const CountedBlock& block) override;
    // A count byte above 8 cannot describe a handle: 53 (sticky), nothing more is read.
    int ReadOwnHandle(Handle64* out) override;
    int ReadBool(bool* out) override;
    int WriteBool(bool value) override;
    int Seek(std::int64_t position, int mode) override;
    // The stream position (-1 without a stream).
    std::int64_t Tell() const;

private:
    int ReadOneByte(std::uint8_t* out);

    PagedFile* stream_ = nullptr;
    int status_ = 0;
};
DRAFTER_DECLARE_CLASS(StreamFiler)

// The binary filer of drawing files.
using DrawingFileFiler = StreamFiler;
inline void DrawingFileFilerAttach(DrawingFileFiler* filer, PagedFile* stream) {
    filer->Attach(stream);
}
inline PagedFile* DrawingFileFilerStream(const DrawingFileFiler* filer) {
    return filer->Stream();
}

// The handle form of the drawing file: the count byte and the significant bytes, most significant first.
int StreamFilerWriteHandle(StreamFiler* filer, const Handle64& handle);
// A 32-bit value through the 4-byte bool form.
int StreamFilerReadBool32(StreamFiler* filer, std::int32_t* out);
int StreamFilerWriteBool32(StreamFiler* filer, std::int32_t value);

// Raw reads, each updating the CRC register over the bytes read while CRC is on.
int StreamFilerReadLong(StreamFiler* filer, std::int32_t* out);  // 4 bytes, least significant first
int StreamFilerGetShort(StreamFiler* filer, std::int16_t* out);  // 2 bytes, least significant first
// count bytes in steps of at most 16384; a step feeds the CRC only when it was read whole.
int StreamFilerReadBytes(StreamFiler* filer, void* buffer, std::size_t count);
// Seeks the stream (mode 0 from the start, 1 from the current position, 2 from the end): 3 for another
// mode, 53 when the stream refuses or no stream is attached. The sticky status is neither consulted nor
// changed.
int StreamFilerSeek(StreamFiler* filer, std::int64_t position, int mode);

// Largest step of StreamFilerReadBytes and of the writes.
constexpr std::size_t kStreamFilerReadStep = 16384;

}  // namespace drafter
