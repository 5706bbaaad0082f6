// The section frame of the drawing file.
//
// A framed section is, in order: the section's 16-byte start sentinel; the body's length in bytes (32
// bits, least significant byte first); the body; when asked, the CRC-16 register after the length and the
// body, as one 16-bit word with the register's high byte in the high half (written low byte first); and
// the 16 sentinel bytes each complemented. The CRC is seeded as object records are (kCrc16Seed, the
// register after one byte 0x01 from zero). The layout is written in every drawing file: never change.
//
// The body is what an object writer (ObjectReader used for writing) holds: FileSectionWrite copies the
// writer's used bytes into the target filer, whose running CRC covers them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer.h"
#include "database/filing/object_reader.h"

namespace drafter {

constexpr std::size_t kSectionSentinelSize = 16;

// Writes the framed section of the writer's bytes to the target: with finish, the writer's stream is
// finished first (BitStreamFinish; its failure is returned); with withCrc, the target's running CRC is
// switched on with the seed for the length and the body and the register is written after them, else it
// is switched off. The target's CRC is off afterwards. → the target's status (the writer's status when
// its bytes could not be copied); 15 for a null argument.
int FileSectionWrite(ObjectReader* writer, FilerBase* target,
                     const std::uint8_t sentinel[kSectionSentinelSize], int withCrc, int finish);

}  // namespace drafter
