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
//
// The same class also writes object records: it is the object writer (ObjectRecordWriter) that
// DbObjectWriteRecord fills, and the program installs ObjectReaderMakeWriter as its maker. The writers use
// the encodings above and choose the shortest form: packed values as in bit_stream.h; a reference of kind
// c (ReferenceKind, ref_list.h) as the code byte (code | byte count) and the minimal big-endian bytes:
//   null id, or an erased target with skip-erased set:  c (below 96) or c & 0x50, no bytes
//   kinds 96 and 112 with an own node, target H, own O:
//     H above O:  d = H - O;  d 1: code c, no bytes;          else code c + 0x40 with d
//     otherwise:  d = O - H;  d 1: code c + 0x20, no bytes;   else code c + 0x60 with d
//     where bytes would be needed and d is not smaller than H, and where H is O itself: code c & 0x50
//     with H (absolute)
//   any other case:  code c with H (kinds 96 and 112 without an own node as c & 0x50)
// While a record is written the references are only collected (the collect-only mode), and the record's
// closing items write them after the object's data, relative to the object's own node: the reference
// stream the reader reads them from. The extended data is the exception: the read takes it, application
// references included, before the reference stream is marked, so its references are written in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/bit_stream.h"
#include "database/filing/filer.h"
#include "database/core/hash_map.h"
#include "database/core/object_model.h"
#include "database/core/object_record.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
struct HandleNode;

// Page size of a reader's own stream.
constexpr std::size_t kObjectReaderPageSize = 4088;
// The reference kinds the writers file (ReferenceKind of ref_list.h; the high nibble of the code byte).
constexpr int kWriterRefSoftOwner = 32;
constexpr int kWriterRefHardOwner = 48;
constexpr int kWriterRefSoftPointer = 64;
constexpr int kWriterRefHardPointer = 80;
constexpr int kWriterRefSoftRelative = 96;
constexpr int kWriterRefHardRelative = 112;

// The counted buffer of ObjectFilerGetString and ObjectFilerWriteCounted: count bytes (MemAlloc'd).
struct CountedBuffer {
    std::uint32_t count = 0;
    std::uint8_t* bytes = nullptr;
};

// Bit 15 of the first size word: a second word follows.
constexpr std::uint16_t kRecordSizeContinued = 0x8000;
// Low object flags an object read from its record keeps: pageable, no undo, 0x4000 and entity.
constexpr std::uint32_t kObjectReadKeptFlags = 0x0004 | 0x0200 | 0x4000 | 0x8000;

class ObjectReader : public ObjectRecordWriter {
public:
    // ObjectReaderInit: a stream of its own (one page of 4088 bytes), no database, final flag word 1.
    ObjectReader();
    // ObjectReaderInitFor: the stream takes its pages from the supplier (none: its own), the database is
    // stored, the final flag word is left 0.
    ObjectReader(ApiDatabase* database, BitStreamPageSupplier* supplier);
    // ObjectReaderDestroy: clears the lists, frees the stream's pages.
    ~ObjectReader() override;

    ClassDescriptor* ClassDesc() const override;

    // The status word of the base; final, so that the reads' calls on every field need no virtual call.
    int Status() const final { return FilerBase::Status(); }
    // The drawing-file filer.
    FilerKind Kind() const override { return kFilerKindFile; }
    // ObjectFilerSetStatus: stores the status in the filer and its stream, except that 6 (out of memory)
    // once set stays.
    void SetStatus(int status) override;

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
    // A raw 16-bit value (two raw bytes, least significant first).
    int ReadRawShort(std::uint16_t* out);
    // A 16-byte value as two raw 8-byte pieces.
    int ReadRaw16(std::uint8_t out[16]);
    // By bit (signed bit position, mode as Seek).
    int SeekBits(std::int64_t bits, int mode);
    // A reference (code byte, bytes) relative to base; null base for the absolute reads.
    int ReadReference(ObjectId* out, const HandleNode* base);

    // ---- Writing (object_writer.cpp) ----
    // Every writer answers the status; once it is not 0 the writers change nothing.

    // Packed values.
    int WriteInt16(std::int16_t value) override;
    int WriteUInt16(std::uint16_t value) override;
    int WriteInt32(std::int32_t value) override;
    int WriteDouble(double value) override;
    // One bit.
    int WriteBool(bool value) override;
    // Raw bytes.
    int WriteInt8(std::int8_t value) override;
    int WriteByte(std::uint8_t value) override;
    int WriteBytes(const void* buffer, std::size_t count) override;
    // Two raw doubles / three packed doubles.
    int WritePoint2(const Point2& point) override;
    int WritePoint3(const Point3& point) override;
    // ObjectFilerWriteString: null gives a packed count of 0; else the text converted to the code page of
    // the status record, as a packed 16-bit byte count and the bytes (151 for more than 65535 bytes).
    int WriteString(const char* text) override;
    // The four absolute kinds (48, 32, 80, 64), collected when the filer collects references.
    int WriteHardOwnerId(ObjectId id) override;
    int WriteSoftOwnerId(ObjectId id) override;
    int WriteHardPointerId(ObjectId id) override;
    int WriteSoftPointerId(ObjectId id) override;
    // Kind 96, relative to the own id's node.
    int WriteRelativeId(ObjectId id, ObjectId ownId) override;
    // Kind 112, relative to the own id's node.
    int WriteHardRelativeId(ObjectId id, ObjectId ownId);

    // A raw 16-bit value, least significant byte first.
    int WriteRawShort(std::uint16_t value);
    // A 16-byte value as two raw 8-byte pieces.
    int WriteRaw16(const std::uint8_t value[16]);
    // ObjectFilerWriteHandle: the count of the handle's minimal big-endian bytes in one raw byte, then
    // the bytes.
    int WriteHandle(const Handle64& handle);
    // A counted buffer: its packed 16-bit count and its bytes (151 for more than 65535).
    int WriteCounted(const CountedBuffer& buffer);
    // ObjectFilerGetString: a packed 16-bit count n, a new zeroed buffer of n bytes (the old one freed; an
    // allocation that fails ends the program), n raw bytes.
    int GetCounted(CountedBuffer* out);

    // ObjectFilerWriteReference: see the head of this header. record: collect the pair when the filer
    // collects references (with collect-only set and no list: 15). *outCount (may be null) gets the byte
    // count written after the code byte.
    int WriteReference(int* outCount, ObjectId id, int kind, int record, const HandleNode* ownNode);

    // The references collected (null when the filer collects none), and the switches.
    RefList* ReferenceList() const { return activeList_; }
    // Collecting on: the first list (emptied) collects; off: no list.
    void CollectReferences(int on);
    int CollectOnly() const { return collectOnly_; }
    void SetCollectOnly(int on) { collectOnly_ = on ? 1 : 0; }
    int SkipErased() const { return skipErased_; }
    void SetSkipErased(int on) { skipErased_ = on ? 1 : 0; }
    // A save's writer steps a block's entity chain itself, one entity after the other as it writes them,
    // so that a block record names its chain (ObjectFilerAddChain) instead of loading every entity.
    int StepsChains() const { return stepsChains_; }
    void SetStepsChains(int on) { stepsChains_ = on ? 1 : 0; }
    // The second reference list (ObjectFilerAddRefList), made active on first use.
    RefList* SecondList() const { return activeSecondList_; }
    RefList* UseSecondList() {
        activeSecondList_ = &secondList_;
        return activeSecondList_;
    }

    // ObjectFilerCopyTo: seeks to the start, writes every used byte through the filer's raw writer and
    // seeks back; 3 when the filer is this one. The first failure is kept.
    int CopyTo(FilerBase* filer);
    // Copies the bits from the current position up to the start of the reference stream into target.
    int CopyDataBitsTo(BitStream* target);
    // ObjectFilerResolveRefStream: from the reference stream's start while 8 bits remain: each code byte
    // b becomes its code nibble (b & 0xF0) as 8 bits; with a length nibble n of 1 to 8 the n bytes are a
    // big-endian handle, resolved to an id through the database (35 without one) and written as 32 bits
    // (0 when none). A length nibble above 8 reads no bytes and gives the null id, as the reader does.
    int ResolveRefStream(BitStream* target);

    // The ObjectRecordWriter operations, for DbObjectWriteRecord.
    void BeginRecord() override;
    int WriteClassNumber(int classNumber) override;
    int WriteOwnHandle(const Handle64& handle) override;
    // The least form writes an ExtDataBytes store (ExtDataReadBytes reads it back); the hook
    // ObjectReaderHooks::extDataWrite takes over when installed, with the collecting of references off
    // (its references go in place, where the read takes them).
    int WriteExtData(const ObjectBase* extData) override;
    int WriteBit(int bit) override;
    int WriteRawLong(std::uint32_t value) override;
    std::uint64_t PositionBits() const override { return Position(); }
    int PatchRawLong(std::uint64_t atBit, std::uint32_t value) override;
    // Keeps the own node for the reference stream (a null id: none).
    int WriteOwnId(ObjectId id) override;
    // Writes the collected references after the data (ObjectFilerWriteRefs) and makes the record's bytes
    // contiguous.
    int FinishRecord() override;
    const std::uint8_t* RecordBytes() const override;
    std::size_t RecordSize() const override { return recordSize_; }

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
    // Writing side.
    int collectOnly_ = 0;
    int skipErased_ = 0;
    int stepsChains_ = 0;
    const HandleNode* ownNode_ = nullptr;
    std::uint8_t* recordCopy_ = nullptr;  // MemAlloc'd when the record spans pages
    std::size_t recordSize_ = 0;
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

// Makes a new object writer for DbObjectWriteRecord: the maker the program installs with
// ObjectRecordWriterMakerSet.
ObjectRecordWriter* ObjectReaderMakeWriter();

// Free-function forms of the writing operations.
inline void ObjectFilerSetStatus(ObjectReader* filer, int status) {
    filer->SetStatus(status);
}
inline int ObjectFilerWriteString(ObjectReader* filer, const char* text) {
    return filer->WriteString(text);
}
inline int ObjectFilerGetString(ObjectReader* filer, CountedBuffer* out) {
    return filer->GetCounted(out);
}
inline int ObjectFilerWriteHandle(ObjectReader* filer, const Handle64& handle) {
    return filer->WriteHandle(handle);
}
inline int ObjectFilerWriteReference(ObjectReader* filer, int* outCount, ObjectId id, int kind, int record,
                                     const HandleNode* ownNode) {
    return filer->WriteReference(outCount, id, kind, record, ownNode);
}
inline int ObjectFilerCopyTo(ObjectReader* filer, FilerBase* target) {
    return filer->CopyTo(target);
}
inline int ObjectFilerResolveRefStream(ObjectReader* filer, BitStream* target) {
    return filer->ResolveRefStream(target);
}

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
    // Writes the extended data (a store made by extDataRead) → status. Without the hook the least form
    // writes an ExtDataBytes store. Installed together with extDataRead.
    int (*extDataWrite)(ObjectReader* writer, const ObjectBase* extData) = nullptr;
};

// Installs the hooks and returns the previous ones.
ObjectReaderHooks ObjectReaderSetHooks(const ObjectReaderHooks& hooks);
// The hooks installed now (object paging reads images with the same class look-up and extended data).
ObjectReaderHooks ObjectReaderGetHooks();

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
