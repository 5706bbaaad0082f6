// The section frame of the drawing file.
#include "database/filing/section_frame.h"

#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {

// Sends the bytes gathered in an object writer to a target filer in one forward pass, framed so
// that a reader can find and check them. The running CRC lives in the target's status record, so
// its switch is on only around the bytes to be covered, and every exit after that point clears it.
int FileSectionWrite(ObjectReader* writer, FilerBase* target,
                     const std::uint8_t sentinel[kSectionSentinelSize], int withCrc, int finish) {
    if (!writer || !target || !sentinel) return kStatusNullArgument;
    // Finishing comes before the length is measured and before the target gets its first byte, so
    // a failure here leaves the target unwritten.
    if (finish) {
        if (const int status = BitStreamFinish(&writer->Stream())) {
            writer->SetStatus(status);
            return status;
        }
    }
    if (target->WriteBytes(sentinel, kSectionSentinelSize) != kStatusOk) return target->Status();

    FilerStatusRecord* record = target->StatusRecord();
    if (!record) return kStatusOutOfMemory;
    record->crcOn = withCrc ? 1 : 0;
    if (withCrc) Crc16Seed(&record->crc);

    const std::uint64_t length = BitStreamLengthBytes(&writer->Stream());
    // The length field holds 32 bits, so a longer body is refused; the start sentinel is already
    // in the target by then.
    if (length > 0xFFFFFFFFu) {
        record->crcOn = 0;
        return kStatusValueOutOfRange;
    }
    const auto n = static_cast<std::uint32_t>(length);
    // A length of 0x00012345 goes out as 45 23 01 00.
    const std::uint8_t lengthBytes[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                         static_cast<std::uint8_t>(n >> 16),
                                         static_cast<std::uint8_t>(n >> 24)};
    target->WriteBytes(lengthBytes, sizeof lengthBytes);
    if (target->Status() == kStatusOk && n != 0) {
        if (const int copied = ObjectFilerCopyTo(writer, target); copied != kStatusOk) {
            record->crcOn = 0;
            return target->Status() != kStatusOk ? target->Status() : copied;
        }
    }
    // The register covers the length and the body only.
    const std::uint16_t crc = Crc16Value(record->crc);
    // Off before the trailer, so that the CRC bytes and the closing sentinel do not run through
    // the register.
    record->crcOn = 0;
    if (withCrc) {
        const std::uint8_t crcBytes[2] = {static_cast<std::uint8_t>(crc),
                                          static_cast<std::uint8_t>(crc >> 8)};
        target->WriteBytes(crcBytes, sizeof crcBytes);
    }
    std::uint8_t complemented[kSectionSentinelSize];
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        complemented[i] = static_cast<std::uint8_t>(~sentinel[i]);
    target->WriteBytes(complemented, sizeof complemented);
    return target->Status();
}

}  // namespace drafter
