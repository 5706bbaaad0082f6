// Filers: the objects through which every persistent object files its fields.
//
// An object never writes bytes itself. Its binary read and write call one typed operation of a filer per
// value, and the same filing code then serves the drawing file (the bit-packed object reader), undo
// snapshots and paging (memory filers), interchange files (group-code filers) and plain streams (the stream
// filer). FilerBase is the common base: the operation table with each read followed by its write twin, the
// filer kind, and the FilerStatusRecord (status word, CRC-16 register, CRC flag, flags, code page).
//
// Filers are sticky: after the first failure every operation does nothing and answers the same status until
// SetStatus stores another one. Callers therefore check the status once, at the end of a class's filing.
//
// The base's default operations file every value through the raw-byte pair (ReadBytes / WriteBytes), least
// significant byte first; a filer with a byte store only has to provide those two. Values that only mean
// something inside this process (ids as their 32-bit tokens, reactor objects) are filed as such by the
// defaults where that is possible; a filer without a byte store fails every operation with status 150.
//
// Also here: the common object header (DbObjectReadHeader and its writer twin DbObjectWriteHeader), the read
// helpers every reader shares, and the growable id array of symbol tables with its binary read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/crc16.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"
#include "foundation/status.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDatabase;
class DbObjectImpl;
class ObjectReactor;

// ---- Model constants -----------------------------------------------------------------------------------

// The model's unset real: elevation, thickness and linetype scale before the header gave them, and the
// pattern length of a linetype record that has not been given one.
constexpr double kModelUnsetReal = -1.0e100;

// ---- Kinds and the status record -----------------------------------------------------------------------

// What a filer files for; the object header and some classes file differently by kind.
enum FilerKind : int {
    kFilerKindFile = 0,          // the drawing-file filer (bit-packed object records)
    kFilerKindMemory = 1,        // the memory filer of copies
    kFilerKindUndoSnapshot = 2,  // the undo-snapshot filer
    kFilerKindGroupCode = 3,     // the group-code filers of interchange files
    kFilerKindNoOwner = 4,       // a filer whose object header carries no owner
    kFilerKindFullState = 5,     // the full-state filer of paging: flag bits and transient reactors too
};

// Flags of the status record.
constexpr std::uint32_t kFilerFlagHeader = 0x1;     // an object header is being read or written
constexpr std::uint32_t kFilerFlagPerObject = 0x2;  // a further per-object flag, cleared with bit 0

struct FilerStatusRecord {
    std::int32_t status;    // 0 = good
    Crc16Register crc;      // running CRC-16, low and high byte
    std::int32_t crcOn;     // 0 off, 1 on
    std::uint32_t flags;    // kFilerFlag*
    std::int32_t codePage;  // code page of the filed text
    // The format version of the drawing file being read or written, so that objects file themselves in
    // it. A new filer starts at the current version; the save keeps it there (only the current version is
    // written) and the open sets the version its file header gives.
    std::int32_t formatVersion;
};

// The current format version of the drawing file (written in every drawing file's header: never change
// the meaning of a version once files carry it).
constexpr std::int32_t kFilerFormatVersionCurrent = 1;

// Status 0, CRC off, flag bits 0 and 1 cleared, code page = the current code page (the format version
// stays).
void FilerStatusInit(FilerStatusRecord* record);
class FilerBase;
// The format version of the filer's status record (the current version for a filer without one), and its
// setter (nothing without a record).
std::int32_t FilerFormatVersion(const FilerBase* filer);
void FilerSetFormatVersion(FilerBase* filer, std::int32_t version);

// A counted block as the filer operations exchange it: a signed 16-bit length and the address of its bytes.
// Whether a read hands over the filed address or a new allocation for the caller to free depends on the
// filer (see its ReadCountedBytes).
struct CountedBlock {
    std::int16_t length = 0;
    void* bytes = nullptr;
};

// The current code page as the filers compare it with the code page of filed text (a code-page index of
// the message file's name list; 0 counts as 1). The session installs the query once its code page is known;
// without one the answer is 0.
using FilerCurrentCodePageHook = int (*)();
FilerCurrentCodePageHook FilerSetCurrentCodePageHook(FilerCurrentCodePageHook hook);
int FilerCurrentCodePage();

// ---- FilerBase -----------------------------------------------------------------------------------------

class FilerBase : public ObjectBase {
public:
    // FilerBaseInit: allocates the status record (a failed allocation leaves it null) and initialises it.
    FilerBase();
    // FilerBaseDestroy: frees the status record.
    ~FilerBase() override;
    FilerBase(const FilerBase&) = delete;
    FilerBase& operator=(const FilerBase&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // Every read and write answers the filer's status after the transfer. A read that fails leaves its
    // output as it was.

    // The status word (6 when the filer has no status record). Defined here so that the readers' calls on
    // every field can be inlined.
    virtual int Status() const { return statusRecord_ ? statusRecord_->status : kStatusOutOfMemory; }
    virtual FilerKind Kind() const = 0;
    // Stores the status word (sticky until set again).
    virtual void SetStatus(int status);

    // The four reference kinds: hard owner (48), soft owner (32), hard pointer (80), soft pointer (64).
    // Defaults: the id's 32-bit token through the 32-bit pair.
    virtual int ReadHardOwnerId(ObjectId* out);
    virtual int WriteHardOwnerId(ObjectId id);
    virtual int ReadSoftOwnerId(ObjectId* out);
    virtual int WriteSoftOwnerId(ObjectId id);
    virtual int ReadHardPointerId(ObjectId* out);
    virtual int WriteHardPointerId(ObjectId id);
    virtual int ReadSoftPointerId(ObjectId* out);
    virtual int WriteSoftPointerId(ObjectId id);

    virtual int ReadInt8(std::int8_t* out);
    virtual int WriteInt8(std::int8_t value);
    // Default read: FilerGetString. Default write: a 16-bit length, then the bytes without terminator; a
    // null text files as an empty one, a text longer than 65535 bytes sets status 151.
    virtual int ReadString(char** holder);
    virtual int WriteString(const char* text);
    // Counted blocks; what travels depends on the filer. Default: status 150.
    virtual int ReadCountedBytes(CountedBlock* out);
    virtual int WriteCountedBytes(const CountedBlock& block);

    // The object's own handle (used by the object reader). Default: FilerReadHandleBytes.
    virtual int ReadOwnHandle(Handle64* out);

    virtual int ReadInt32(std::int32_t* out);
    virtual int WriteInt32(std::int32_t value);
    virtual int ReadInt16(std::int16_t* out);
    virtual int WriteInt16(std::int16_t value);
    // The 32-bit count values of the object header. Default: the 32-bit pair.
    virtual int ReadCount(std::uint32_t* out);
    virtual int WriteCount(std::uint32_t value);
    virtual int ReadUInt16(std::uint16_t* out);
    virtual int WriteUInt16(std::uint16_t value);
    virtual int ReadByte(std::uint8_t* out);
    virtual int WriteByte(std::uint8_t value);
    // Default: one byte, non-zero is true; true writes 1.
    virtual int ReadBool(bool* out);
    virtual int WriteBool(bool value);
    virtual int ReadDouble(double* out);
    virtual int WriteDouble(double value);

    virtual int ReadPoint2(Point2* out);
    virtual int WritePoint2(const Point2& point);
    virtual int ReadPoint3(Point3* out);
    virtual int WritePoint3(const Point3& point);

    // Raw bytes. Default: no byte store, status 150 (a count of 0 transfers nothing and succeeds).
    virtual int ReadBytes(void* buffer, std::size_t count);
    virtual int WriteBytes(const void* buffer, std::size_t count);

    // The transient reactors of a full-state header: objects of this process. Default: status 150.
    virtual int ReadReactor(ObjectReactor** out);
    virtual int WriteReactor(ObjectReactor* reactor);

    // Position (mode 0 from the start, 1 from the current position, 2 from the end). Default: a mode other
    // than 0..2 sets 3, any other seek 150.
    virtual int Seek(std::int64_t position, int mode);
    // Whether more data follows. Default: 0.
    virtual int HasMore();
    // The status record (null when its allocation failed).
    virtual FilerStatusRecord* StatusRecord() const;

    // Operations of the object reader. Defaults: rewind seeks to 0; the other two only answer the status.
    virtual int Rewind();
    virtual int SetClassNumber(int classNumber);
    virtual int MarkReferenceStart();

    // An id filed relative to the filing object's own id (the one pair whose write comes first). Default:
    // the soft-pointer pair, own id unused.
    virtual int WriteRelativeId(ObjectId id, ObjectId ownId);
    virtual int ReadRelativeId(ObjectId* out, ObjectId ownId);

protected:
    // Answers the status after setting it when the filer is still good (the first failure wins).
    int Fail(int status);
    // The record StatusRecord answers by default, for a filer that answers it without a virtual call.
    FilerStatusRecord* OwnStatusRecord() const { return statusRecord_; }

private:
    FilerStatusRecord* statusRecord_ = nullptr;
};
DRAFTER_DECLARE_CLASS(FilerBase)

// ---- Helpers every reader shares -----------------------------------------------------------------------

// One raw byte / four raw bytes (least significant first) through the raw read, only while the status is 0.
int FilerReadByteRaw(FilerBase* filer, std::uint8_t* out);
int FilerReadLongRaw(FilerBase* filer, std::int32_t* out);
// The text of a holder: a 16-bit length, the bytes, a terminating NUL; converted from the status record's
// code page to the current one when they differ. The holder's old text is freed (MemFree) and replaced;
// out of memory sets 6. A text whose bytes could not be read is left empty.
int FilerGetString(FilerBase* filer, char** holder);
// A handle as an 8-bit byte count n (0 to 8) and n raw bytes, most significant first. A count above 8 is
// damaged input: status 11, the handle is left as it was.
int FilerReadHandleBytes(FilerBase* filer, Handle64* out);
// The writer twin: the count of significant bytes, then those bytes.
int FilerWriteHandleBytes(FilerBase* filer, const Handle64& handle);

// ---- The common object header --------------------------------------------------------------------------

// The database services the header needs until the database object exists: the ids of its two space block
// records (first and second; null ids when unknown). The database installs the hook; without one both ids
// are null. database is the object's database (null for an object without node).
using FilerSpaceBlockRecordsHook = void (*)(ApiDatabase* database, ObjectId* first, ObjectId* second);
FilerSpaceBlockRecordsHook FilerSetSpaceBlockRecordsHook(FilerSpaceBlockRecordsHook hook);

// Reads the owner, persistent (and with kind 5 transient) reactors, extension-dictionary id and, with kind
// 5, the flag bits 0x0200, 0x0400 and 24-26 into an object open for write. Every class's binary read begins
// with it. Answers the filer's status.
int DbObjectReadHeader(DbObjectImpl* impl, FilerBase* filer);
// Writes what DbObjectReadHeader reads, in the same order.
int DbObjectWriteHeader(DbObjectImpl* impl, FilerBase* filer);

// ---- Id arrays -----------------------------------------------------------------------------------------

// The growable array of record ids of a symbol table: the ids (null until the first growth), the capacity
// and the count in use.
struct IdArray {
    ObjectId* ids;
    std::int32_t capacity;
    std::int32_t count;
};

// Nothing while the count is below the capacity; else capacity += max(16, capacity x 10 / 100): a new
// zero-filled array, the old ids copied, the old array freed. 0, or 6 with the array unchanged.
int IdArrayGrow(IdArray* array);
// Frees the ids; capacity and count 0.
void IdArrayFree(IdArray* array);

// Binary read of a table's record-id list: the object header, then a 32-bit count and that many soft-owner
// ids; null ids are skipped. A failed growth sets the filer's status to 6. Answers the filer's status.
int TableIdListReadBinary(DbObjectImpl* table, IdArray* ids, FilerBase* filer);

}  // namespace drafter
