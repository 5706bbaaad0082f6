// The drawing file's object map, write side: the layout that ObjectMapRead reads (object_map_format.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/handle_values.h"

namespace drafter {

class FilerBase;

// One object of the map: its handle and the file offset of its record.
struct ObjectMapEntry {
    Handle64 handle;
    std::int32_t offset;
};

// Writes the entries through the filer's raw byte write as chunks of at most 2048 bytes (length bytes and
// entries), each followed by its CRC-16, and closes the map with the end chunk (length 2). The entries must
// come in strictly ascending handle order with offsets from 0 to 2^31-1: otherwise nothing is written and
// the answer is 151. Else 0 or the filer's write failure.
int ObjectMapWrite(FilerBase* filer, const ObjectMapEntry* entries, std::size_t count);

}  // namespace drafter
