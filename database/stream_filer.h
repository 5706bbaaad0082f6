// The stream filer: binary filing read byte by byte from a paged stream.
//
// A StreamFiler reads the filer operations from an attached PagedFile (not owned). Every byte it reads is
// fed to the running CRC-16 of its status record while the record's CRC flag is on, so that a reader can
// check the CRC of what it pulled through. The typed reads of FilerBase reach the stream through ReadBytes
// (least significant byte first); the raw reads below are the filer's own. Reads of a filer whose status is
// set do nothing and answer that status; a short read or a refused seek sets 53.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filer.h"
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
    int Seek(std::int64_t position, int mode) override;

private:
    int ReadOneByte(std::uint8_t* out);

    PagedFile* stream_ = nullptr;
    int status_ = 0;
};
DRAFTER_DECLARE_CLASS(StreamFiler)

// Raw reads, each updating the CRC register over the bytes read while CRC is on.
int StreamFilerReadLong(StreamFiler* filer, std::int32_t* out);  // 4 bytes, least significant first
int StreamFilerGetShort(StreamFiler* filer, std::int16_t* out);  // 2 bytes, least significant first
// count bytes in steps of at most 16384.
int StreamFilerReadBytes(StreamFiler* filer, void* buffer, std::size_t count);
// Seeks the stream (mode 0 from the start, 1 from the current position, 2 from the end): 3 for another
// mode, 53 when the stream refuses or no stream is attached.
int StreamFilerSeek(StreamFiler* filer, std::int64_t position, int mode);

// Largest step of StreamFilerReadBytes.
constexpr std::size_t kStreamFilerReadStep = 16384;

}  // namespace drafter
