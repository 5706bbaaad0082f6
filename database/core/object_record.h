// The object record of the binary drawing file, written by DbObjectWriteRecord.
//
// A record is, in order:
//   1. its size n in bytes: one 16-bit word n when n < 0x8000, else (n & 0x7FFF) | 0x8000 and n >> 15;
//   2. the object data, bit-packed by the object writer: class number, handle, extended data, for
//      entities the graphics block, a 32-bit value patched with the bit position where the object's own
//      data ends, the object's binary filing, its own id and the writer's closing items;
//   3. a CRC-16 word (low byte first) over the size words and the data, seeded with 0xC0C1.
// Words are written to the drawing filer as two bytes, least significant first; the drawing filer keeps
// the running CRC of what it writes while its CRC flag is on (as it does for what it reads).
//
// The object writer is the program-wide object filer of the writing side. It is made through a maker
// that the writing side installs (ObjectRecordWriterMakerSet); one writer is reused for every top-level
// record, and a record written while another one is being written gets a writer of its own.
//
// The graphics block of an entity: one bit; when set, a 32-bit byte count and the compiled graphics
// (SegmentCompile of the display side, a hook). The bit is 0 for class numbers 0 to 36 and 40 to 499;
// for 37 to 39 and from 500 on the graphics setting decides: 1 always, 0 when the entity has graphics
// to save, any other value never.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class DbObjectImpl;

// ---- The object writer ---------------------------------------------------------------------------------

// The operations DbObjectWriteRecord needs of the object writer, on top of the binary filer operations
// through which the object files its own data.
class ObjectRecordWriter : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    // Makes the writer empty for a new record (status cleared).
    virtual void BeginRecord() = 0;
    // The record's leading items.
    virtual int WriteClassNumber(int classNumber) = 0;
    virtual int WriteOwnHandle(const Handle64& handle) = 0;
    // The extended data of the object (null: none).
    virtual int WriteExtData(const ObjectBase* extData) = 0;
    // One bit.
    virtual int WriteBit(int bit) = 0;
    // A raw 32-bit value, least significant byte first.
    virtual int WriteRawLong(std::uint32_t value) = 0;
    // The current position in bits.
    virtual std::uint64_t PositionBits() const = 0;
    // Overwrites the raw 32-bit value written at a bit position, keeping the current position.
    virtual int PatchRawLong(std::uint64_t atBit, std::uint32_t value) = 0;
    // The object's own id and the writer's closing items (its reference stream).
    virtual int WriteOwnId(ObjectId id) = 0;
    virtual int FinishRecord() = 0;
    // The bytes of the record's data (valid until the next BeginRecord).
    virtual const std::uint8_t* RecordBytes() const = 0;
    virtual std::size_t RecordSize() const = 0;
};

// Makes a new object writer (null when it cannot be made).
using ObjectRecordWriterMaker = ObjectRecordWriter* (*)();
// Installs the maker and returns the previous one; the program-wide writer made by the old maker is
// deleted.
ObjectRecordWriterMaker ObjectRecordWriterMakerSet(ObjectRecordWriterMaker maker);

// ---- Entity graphics -----------------------------------------------------------------------------------

// Compiles the graphics the entity draws into a capture device (display side): *outBytes (MemAlloc'd,
// the caller frees them) and *outCount. → status; no graphics is 0 with a null block.
using SegmentCompileHook = int (*)(ApiObject* entity, std::uint8_t** outBytes, std::size_t* outCount);
SegmentCompileHook SegmentCompileHookSet(SegmentCompileHook hook);

// The program setting that governs entity graphics in records, its name and its default.
inline constexpr const char* kEntityGraphicsSettingName = "EntityGraphicsInRecords";
constexpr int kEntityGraphicsAlways = 1;
constexpr int kEntityGraphicsWhenPresent = 0;
constexpr int kEntityGraphicsDefault = kEntityGraphicsWhenPresent;
int EntityGraphicsSetting();
void EntityGraphicsSettingSet(int value);
// Reads the setting through SettingLookup (a decimal number; missing or not a number: the default).
// The program's start-up calls it once.
void EntityGraphicsSettingLoad();

// The graphics bit of an entity record of the class number, by the setting and the entity's answer
// whether it has graphics to save.
int ObjectRecordGraphicsBit(int classNumber, int setting, int hasGraphicsToSave);

// ---- The record ----------------------------------------------------------------------------------------

// The size word(s) of n data bytes into words; answers their number (1 or 2).
int ObjectRecordSizeWords(std::size_t n, std::uint16_t words[2]);
// The largest data size the two size words can carry.
constexpr std::size_t kObjectRecordMaxSize = (std::size_t{0xFFFF} << 15) | 0x7FFF;

// Writes the object's record to the drawing filer → the drawing filer's status; 6 when no object writer
// could be made; the writer's failure when the object data could not be written (nothing is written to
// the drawing filer then); 151 for data larger than the size words can carry.
int DbObjectWriteRecord(DbObjectImpl* impl, FilerBase* drawingFiler);

}  // namespace drafter
