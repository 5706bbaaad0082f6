// The drawing file's object map and auxiliary section, read side.
//
// A drawing lists where each object is stored in its object map (layout in object_map_format.h). Reading
// a drawing turns every entry into a handle node in state 1 (in the file, not resident) whose word 0 is
// the object's file offset, so that objects are read only when first opened (ObjectLoad). The map is read
// chunk by chunk into one fixed buffer.
//
// Damaged maps fail the read: a chunk longer than 2048 bytes (61), a bad chunk CRC while CRC checking is
// on (65), a chunk length below 2 or an entry that does not decode (67), a node that cannot be made (6,
// 11) and the filer's own read failures are all returned, so that no listed object is silently dropped.
#pragma once

#include <cstdint>

#include "database/filing/object_map_format.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"

namespace drafter {

class FilerBase;
struct HandleTable;

// ---- Chunk reader -----------------------------------------------------------------------------------

struct ObjectMapReader {
    std::uint16_t chunkLength;                       // L of the current chunk
    std::uint8_t buffer[kObjectMapChunkBufferSize];  // length bytes, entries, check bytes
    std::int32_t position;                           // next entry byte in buffer; -1 before the first
    Handle64 previousHandle;                         // running values of the chunk
    std::int32_t previousOffset;
};

// Length 2, position -1, running values 0.
void ObjectMapReaderReset(ObjectMapReader* reader);
// Position := the first entry.
void ObjectMapReaderStart(ObjectMapReader* reader);
// Reads the next chunk through the filer's raw byte read: 0, the filer's failure, 61 (L above 2048), 67
// (L below 2) or 65 (CRC mismatch; checked only when checkCrc is non-zero, in the filer's status record).
// On success the running values are cleared and the position is -1.
int ObjectMapReaderReadChunk(ObjectMapReader* reader, FilerBase* filer, int checkCrc);
// Non-zero for the chunk that ends the map (L < 3).
int ObjectMapReaderLastChunk(const ObjectMapReader* reader);
// Non-zero when no entry is left: position >= L, or position < 0 with L = 2.
int ObjectMapReaderAtEnd(const ObjectMapReader* reader);
// Decodes the next entry and advances: 0 with handle and offset set to the new running values; 40 at the
// end of the chunk; 67 when the entry does not decode (bytes past the entries, a number too wide, or an
// offset outside 0..2^31-1). On 40 and 67 nothing changes.
int ObjectMapReaderNextEntry(ObjectMapReader* reader, Handle64* handle, std::int32_t* offset);

// ---- Reading the map --------------------------------------------------------------------------------

// Reads the whole object map at the filer's position into the table: each entry's node is found or made
// (HandleTableFindOrCreate) and gets state 1, flag 0x40 cleared and word 0 = the file offset. fileOptions
// are the drawing-file option bits (kDrawingFileOption*); kDrawingFileOptionCheckCrc checks every chunk's
// CRC-16. Answers 0 after the end chunk, else the first failure (nodes made before it stay in the table).
int ObjectMapRead(HandleTable* table, FilerBase* filer, std::uint32_t fileOptions);

// The process-wide drawing-file option bits as the drawing-file settings last set them (0 at start).
// The database passes them to ObjectMapRead.
std::uint32_t DrawingFileOptions();
// Stores the option bits; answers the previous ones.
std::uint32_t DrawingFileOptionsSet(std::uint32_t options);

// ---- Auxiliary section ------------------------------------------------------------------------------

// The database's record of its drawing's auxiliary section: two owned objects and an owned buffer
// (filled by the drawing-file layer), the code page of the data and a value 1. Deleting the record
// deletes what it owns.
class AuxSectionRecord : public ObjectBase {
public:
    // Code page := the current code page (FilerCurrentCodePage); value 1.
    AuxSectionRecord();
    ~AuxSectionRecord() override;
    AuxSectionRecord(const AuxSectionRecord&) = delete;
    AuxSectionRecord& operator=(const AuxSectionRecord&) = delete;

    ObjectBase* first = nullptr;
    ObjectBase* second = nullptr;
    void* buffer = nullptr;  // MemAlloc'd
    std::int32_t codePage = 0;
    std::int32_t value = 1;
};

// Reads the auxiliary section's frame at the filer's position: the 16-byte sentinel (66 on a mismatch),
// the 32-bit body length, the body (skipped by a forward seek), the complemented sentinel (66). On 0, out
// is a new record the caller owns; on any failure out is null and the status is the filer's failure, 6
// (no memory for the record) or 66.
int AuxSectionRead(FilerBase* filer, AuxSectionRecord** out);

}  // namespace drafter
