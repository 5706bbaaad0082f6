// The object reader: the bit-packed filer that turns one object record of a drawing file into an object.
//
// An object record is, in order: its size (a 16-bit word; with bit 15 set a second word follows and the
// size is (first & 0x7FFF) | (second << 15)), the record's bytes, and a 16-bit CRC word (low byte first)
// over the size words and the bytes. The bytes are bit-packed (bit_stream.h): the class number (packed
// 16-bit), the object's own handle, its extended data, for entities a graphics block, a raw 32-bit bit
// position where the record's references begin, the class's own data, and then the references.
//
// ObjectReaderReadObject loads the record into the reader's BitStream, checks the CRC, makes the object of
// the record's class (or, for a class number the class map does not know, an object of the proxy entity or
// proxy object class, made through their descriptors), attaches it to its node and lets the class's
// binary read pull its values from the reader. The read must end exactly where the references begin (a
// proxy: within 7 bits of the record's end).
//
// References: one raw byte, code in the high nibble and byte count n in the low one, then n bytes of a
// big-endian value v:
//   0x0-0x5  absolute: v (n = 0 or n > 8: the null id, no bytes read)
//   0x6 0x7  own handle + 1        0x8 0x9  own handle - 1   (their n bytes are read and ignored)
//   0xA 0xB  own handle + v        0xC-0xF  own handle - v
// The four absolute reads have no own handle: a relative code there is taken as an absolute value. A
// relative code whose n exceeds 8 is not valid input and also gives the null id without reading bytes.
// The handle becomes an id through the reader's database without making a node; a handle the database
// does not know gives the null id. Without a database a non-null reference fails with 35.
//
// While the reference-stream mode is on, each reference is read at the reference-stream position, which
// then advances past it, and the data position is restored: data and references of one record are read
// from two regions of the same stream.
//
// The services of the database and entity layers that the read needs are reached through the hooks in
// ObjectReaderHooks, installed by those layers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/bit_stream.h"
#include "database/filer.h"
#include "database/hash_map.h"
#include "database/object_model.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
struct HandleNode;

// Page size of a reader's own stream.
constexpr std::size_t kObjectReaderPageSize = 4088;
// Bit 15 of the first size word: a second word follows.
constexpr std::uint16_t kRecordSizeContinued = 0x8000;
// Low object flags an object read from its record keeps: pageable, no undo, 0x4000 and entity.
constexpr std::uint32_t kObjectReadKeptFlags = 0x0004 | 0x0200 | 0x4000 | 0x8000;

class ObjectReader : public FilerBase {
public:
    // ObjectReaderInit: a stream of its own (one page of 4088 bytes), no database, final flag word 1.
    ObjectReader();
    // ObjectReaderInitFor: the stream takes its pages from the supplier (none: its own), the database is
    // stored, the final flag word is left 0.
    ObjectReader(ApiDatabase* database, BitStreamPageSupplier* supplier);
    // ObjectReaderDestroy: clears the lists, frees the stream's pages.
    ~ObjectReader() override;

    ClassDescriptor* ClassDesc() const override;

    // The drawing-file filer.
    FilerKind Kind() const override { return kFilerKindFile; }

    // The four reference kinds, read without an own handle (the expected kind is not checked).
    int ReadHardOwnerId(ObjectId* out) override;
    int ReadSoftOwnerId(ObjectId* out) override;
    int ReadHardPointerId(ObjectId* out) override;
    int ReadSoftPointerId(ObjectId* out) override;
    // A reference relative to the own id's node.
    int ReadRelativeId(ObjectId* out, ObjectId ownId) override;

    // Raw bytes.
    int ReadInt8(std::int8_t* out) override;
    int ReadByte(std::uint8_t* out) override;
    int ReadBytes(void* buffer, std::size_t count) override;
    // Packed values.
    int ReadInt32(std::int32_t* out) override;
    int ReadInt16(std::int16_t* out) override;
    int ReadUInt16(std::uint16_t* out) override;
    int ReadDouble(double* out) override;
    // One bit.
    int ReadBool(bool* out) override;
    // Two raw 8-byte doubles / three packed doubles.
    int ReadPoint2(Point2* out) override;
    int ReadPoint3(Point3* out) override;

    // By byte, with the bit offset 0.
    int Seek(std::int64_t position, int mode) override;
    // To bit 0.
    int Rewind() override;
    int SetClassNumber(int classNumber) override;
    // The current position becomes the reference stream's start and the reference-stream mode is on.
    int MarkReferenceStart() override;

    // A raw 32-bit value (four raw bytes, least significant first).
    int ReadRawLong(std::uint32_t* out);
    // By bit (signed bit position, mode as Seek).
    int SeekBits(std::int64_t bits, int mode);
    // A reference (code byte, bytes) relative to base; null base for the absolute reads.
    int ReadReference(ObjectId* out, const HandleNode* base);

    BitStream& Stream() { return stream_; }
    ApiDatabase* Database() const { return database_; }
    int ClassNumber() const { return classNumber_; }
    std::uint64_t ReferencePosition() const { return referencePosition_; }
    int ReferenceMode() const { return referenceMode_; }
    int FinalFlag() const { return finalFlag_; }

    // Reset: an empty stream, status and header flags cleared, no class number, reference stream off,
    // no active list. The database is kept.
    void Reset();
    void SetDatabase(ApiDatabase* database) { database_ = database; }
    // Appends n bytes from the filer to the stream: 3 when the filer is the reader itself.
    int Load(FilerBase* filer, std::size_t n);
    // Clears the active list, turns the reference-stream mode on and makes the first list active.
    void UseRefStream();
    void SetReferencePosition(std::uint64_t bits) { referencePosition_ = bits; }

    // The current position and the stream's length, in bits.
    std::uint64_t Position() const { return BitStreamPosition(&stream_); }
    std::uint64_t LengthBits() const { return BitStreamLengthBits(&stream_); }

private:
    // Takes a stream failure over as the filer's status; answers the filer's status.
    int Sync();

    BitStream stream_;
    int classNumber_ = 0;
    ApiDatabase* database_ = nullptr;
    std::uint64_t referencePosition_ = 0;
    RefList* activeList_ = nullptr;
    RefList firstList_;
    int referenceMode_ = 0;
    RefList* activeSecondList_ = nullptr;
    RefList secondList_;
    int finalFlag_ = 0;
};
// The descriptor slot is the object model's (ObjectReaderClassDesc, object_model.h).
template <>
struct ClassTraits<ObjectReader> {
    static ClassDescriptor* Desc() { return ObjectReaderClassDesc(); }
};

// Free-function forms of the reader operations.
inline void ObjectReaderReset(ObjectReader* reader) {
    reader->Reset();
}
inline void ObjectReaderSetDatabase(ObjectReader* reader, ApiDatabase* database) {
    reader->SetDatabase(database);
}
inline int ObjectReaderLoad(ObjectReader* reader, FilerBase* filer, std::size_t n) {
    return reader->Load(filer, n);
}
inline void ObjectReaderUseRefStream(ObjectReader* reader) {
    reader->UseRefStream();
}
inline std::uint64_t ObjectReaderPosition(const ObjectReader* reader) {
    return reader->Position();
}
inline int ReferenceRead(ObjectReader* reader, ObjectId* out, const HandleNode* base) {
    return reader->ReadReference(out, base);
}

// ---- The services the read needs from higher layers ---------------------------------------------------

// The extended-data store of the least form of ExtDataRead: the bytes of the record's extended data, kept
// as they were read until the entity layer's extended data reads them.
class ExtDataBytes : public ObjectBase {
public:
    ExtDataBytes() = default;
    ~ExtDataBytes() override;
    ExtDataBytes(const ExtDataBytes&) = delete;
    ExtDataBytes& operator=(const ExtDataBytes&) = delete;

    std::uint8_t* bytes = nullptr;  // MemAlloc'd
    std::size_t count = 0;
};

struct ObjectReaderHooks {
    // The class map of the database: 1 with *outDescriptor set for a known class number; 0 for an unknown
    // one, with *outIsEntity saying whether the map marks it an entity class. Without the hook every
    // number is unknown and not an entity.
    int (*classLookup)(ApiDatabase* database, int classNumber, ClassDescriptor** outDescriptor,
                       int* outIsEntity) = nullptr;
    // Hands the graphics bytes of a proxy entity (MemAlloc'd, n bytes; the receiver owns them) to its
    // graphics holder. Without the hook the bytes are skipped.
    void (*proxyGraphics)(ApiObject* proxy, std::uint8_t* bytes, std::size_t n) = nullptr;
    // Reads the record's extended data into *holder (ExtDataRead, binary form: holder, reader, public
    // object, create flag) → status. Without the hook the least form below runs.
    int (*extDataRead)(ObjectBase** holder, ObjectReader* reader, ApiObject* object, int create) = nullptr;
    // The public object's binary read on the reader → status. Without the hook the common object header
    // is read (DbObjectReadHeader), which is the root class's binary filing.
    int (*binaryRead)(ApiObject* object, FilerBase* filer) = nullptr;
    // Whether the drawing's header asks for CRC checks of object records. Without the hook: yes.
    int (*crcCheck)(ApiDatabase* database) = nullptr;
    // The progress record: called once for every object read. Without the hook nothing is counted.
    void (*progress)() = nullptr;
};

// Installs the hooks and returns the previous ones.
ObjectReaderHooks ObjectReaderSetHooks(const ObjectReaderHooks& hooks);

// The least form of ExtDataRead: a packed 16-bit byte count; an existing store is cleared first; a count
// of 0 deletes the store and clears the holder; otherwise the store is made when absent (6 when memory runs
// out, also the reader's status) and takes that many raw bytes; without the create flag and without a store
// the bytes are skipped. → status.
int ExtDataReadBytes(ObjectBase** holder, ObjectReader* reader, ApiObject* object, int create);

// Reads one object record from the file filer (positioned at the record's size word) into a new object
// attached to node, with the database's class map and references. *outObject is the object on success,
// null otherwise; *outHandle the handle the record names. → status: 3, 6, 15 (a null argument), 35, 41,
// 65, 67, 151, or the status of the file filer or the class's read. A failed read leaves no object and
// leaves the node as it was.
int ObjectReaderReadObject(ApiObject** outObject, HandleNode* node, Handle64* outHandle,
                           ApiDatabase* database, FilerBase* fileFiler);

// Active object reads (nesting depth); only the outermost uses the static reader.
int ObjectReaderDepth();

}  // namespace drafter
