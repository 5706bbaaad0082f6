// Memory filers: binary filing into a growable memory buffer.
//
// A MemBuffer is a zero-filled block that grows geometrically: length (bytes written: the position minus
// the start after every put), start, end (start + capacity), position, capacity and a status (0, 6 a growth
// that failed, 41 a read past the end). Reads are bounded by the length, not by the capacity: a read past
// the bytes written fails with 41 rather than handing out zeros or an earlier use's bytes.
//
// A MemoryFiler files every binary filer operation into its MemBuffer in the byte order of memory. It is
// the filer of object copies (the model's copy filer), the base of undo snapshots and of the paging layer's
// memory images. Ids are filed as their 32-bit tokens (the bytes never leave the process); texts as a
// 16-bit L = length + 1 and L bytes including the terminating zero; handles as a count byte and the
// significant bytes, most significant first. Its status is sticky: after the first failure every operation
// does nothing and answers 53 until SetStatus stores another value.
//
// An UndoSnapshotFiler is a MemoryFiler that knows the undo record it was made for and appends its bytes to
// the undo log (through the undo-log hooks that the editing layer installs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer.h"
#include "foundation/stream.h"

namespace drafter {

struct HandleNode;

// ---- MemBuffer -----------------------------------------------------------------------------------------

// Capacity of a new or reset buffer.
constexpr std::uint32_t kMemBufferInitialCapacity = 512;
// Factor applied to the capacity while the buffer grows (the product truncated). 2 enlarges every capacity
// from 1 up, so the growth always ends.
constexpr float kMemBufferGrowthFactor = 2.0f;
// Largest capacity: positions and lengths are 32-bit and stay positive as signed offsets. A buffer that
// would have to grow beyond it sets status 6.
constexpr std::uint32_t kMemBufferMaxCapacity = 0x7FFFFFFF;

struct MemBuffer {
    std::uint32_t length;    // bytes written: position - start after the last put
    std::uint8_t* start;     // the block (never null after init)
    std::uint8_t* end;       // start + capacity
    std::uint8_t* position;  // the current read/write address
    std::uint32_t capacity;  // bytes of the block
    std::int32_t status;     // 0, 6 growth failed, 41 read past the end
};

// Capacity := the initial capacity, a zero-filled block (ends in OutOfMemory when it cannot be had),
// position at the start, length 0, status 0.
void MemBufferInit(MemBuffer* buffer);
// Frees the block; the buffer is empty (capacity 0, null pointers) afterwards.
void MemBufferFree(MemBuffer* buffer);
// Makes room for n bytes at the position: 0 when they fit, else grows by the growth factor until they do;
// 6 when that would pass kMemBufferMaxCapacity (nothing changes then).
int MemBufferReserve(MemBuffer* buffer, std::size_t n);
// Above the capacity: a larger block with the contents and the position's offset kept, new bytes zero.
// Below: a smaller block and the position at the start. A failed reallocation ends in OutOfMemory; a size
// above kMemBufferMaxCapacity answers 6 and changes nothing.
int MemBufferGrowTo(MemBuffer* buffer, std::size_t n);
// Position at the start; the status becomes 0 unless it is 6 (an out-of-memory condition is kept).
int MemBufferRewind(MemBuffer* buffer);
// Back to the state of a new buffer: position at the start, length 0, capacity the initial one, status 0.
int MemBufferReset(MemBuffer* buffer);
// Reserves n bytes and copies them at the position (nothing when the reserve fails); the length becomes
// position - start in every case. Answers the status.
int MemBufferPut(MemBuffer* buffer, const void* bytes, std::size_t n);
// n bytes from the position: 41 and nothing read when they pass the length (the bytes written or loaded),
// else 0.
int MemBufferGet(MemBuffer* buffer, void* bytes, std::size_t n);
// Target = offset (mode 0), position - start + offset (mode 1), length + offset (mode 2). A target past
// the capacity grows the buffer to it. Answers 0; 6 when it cannot grow, 41 for a target before the start,
// 3 for another mode (the position is left as it was in the failing cases).
int MemBufferSeek(MemBuffer* buffer, std::int64_t offset, int mode);
// Reads a 4-byte length n (least significant first) and n bytes from the stream into the buffer from its
// start; the length becomes n and the position the start. 53 when the stream ends early (the bytes are read
// as the buffer grows, so a damaged length cannot make it allocate more than the stream holds), 6 when n
// passes kMemBufferMaxCapacity.
int MemBufferLoad(MemBuffer* buffer, PagedFile* stream);
// The length.
inline std::uint32_t MemBufferSize(const MemBuffer* buffer) {
    return buffer->length;
}
// The position's offset from the start.
inline std::uint32_t MemBufferTell(const MemBuffer* buffer) {
    return static_cast<std::uint32_t>(buffer->position - buffer->start);
}

// ---- Legacy table references ---------------------------------------------------------------------------

// A reference into a legacy table: its 16-bit kind and its 32-bit value.
struct LegacyTableRef {
    std::int16_t kind;
    std::uint32_t value;
};

// Resolves a (kind, value) pair read by a memory filer into the value of the reference (installed by the
// editing layer's legacy table access). Without a hook the value is kept as read.
using LegacyTableLookupHook = std::uint32_t (*)(std::int16_t kind, std::uint32_t value);
LegacyTableLookupHook LegacyTableLookupHookSet(LegacyTableLookupHook hook);
std::uint32_t LegacyTableLookup(std::int16_t kind, std::uint32_t value);

// ---- MemoryFiler ---------------------------------------------------------------------------------------

class MemoryFiler : public FilerBase {
public:
    // The buffer at its initial capacity, status 0.
    MemoryFiler();
    // Frees the buffer.
    ~MemoryFiler() override;
    ClassDescriptor* ClassDesc() const override;

    FilerKind Kind() const override { return kFilerKindMemory; }
    // The filer status (0, or 53 after a failure, or what SetStatus stored).
    int Status() const override { return status_; }
    // Stores the filer status (also in the status record, so that both tell the same).
    void SetStatus(int status) override;

    // Byte runs; every typed operation of the base reaches the buffer through these two.
    int ReadBytes(void* buffer, std::size_t count) override;
    int WriteBytes(const void* buffer, std::size_t count) override;

    // A 16-bit L = length + 1, then L bytes including the terminating zero; a null text files as an empty
    // one, a text of 65535 bytes or more fails. Reading frees the holder's old text and gives it a new one
    // of L bytes (a damaged L of 0, or bytes without their terminator, still give a terminated text).
    int ReadString(char** holder) override;
    int WriteString(const char* text) override;

    // A counted block as its 16-bit length and its address (pointer-sized: the bytes stay where they are, so
    // the image means nothing outside this process). Reading allocates nothing.
    int ReadCountedBytes(CountedBlock* out) override;
    int WriteCountedBytes(const CountedBlock& block) override;

    // A count byte n and n bytes, most significant first. A count above 8 is refused with 53.
    int ReadOwnHandle(Handle64* out) override;

    // Two and three reals; answer 53 (not a stored status of another value) after a failure.
    int ReadPoint2(Point2* out) override;
    int ReadPoint3(Point3* out) override;

    // A memory filer carries no reactor objects: 53.
    int ReadReactor(ObjectReactor** out) override;
    int WriteReactor(ObjectReactor* reactor) override;

    // As MemBufferSeek; any failure sets 53.
    int Seek(std::int64_t position, int mode) override;
    // Rewinds the buffer (its own status is reset, 6 kept) also after a failure of the filer; answers 0, or
    // 53 while the filer status is set.
    int Rewind() override;

    // A 16-bit kind, then a 32-bit value; reading resolves the pair through LegacyTableLookup.
    int ReadLegacyTableRef(LegacyTableRef* out);
    int WriteLegacyTableRef(const LegacyTableRef& ref);

    // Makes the filer as new for its next use: the buffer reset to its initial capacity (length 0) and the
    // filer status cleared. Answers the buffer's status.
    int Reset();

    // Loads the buffer from a stream (MemBufferLoad); a failure sets 53.
    int Load(PagedFile* stream);

    MemBuffer* Buffer() { return &buffer_; }
    const MemBuffer* Buffer() const { return &buffer_; }
    // The bytes written so far.
    std::uint32_t Size() const { return buffer_.length; }
    const std::uint8_t* Data() const { return buffer_.start; }

protected:
    // 53 and the filer status set to 53 (a failure of the buffer or of a stream).
    int Failed();

private:
    MemBuffer buffer_{};
    int status_ = 0;
};

// ---- UndoSnapshotFiler ---------------------------------------------------------------------------------

// The undo-log record code of snapshot records.
constexpr std::uint16_t kUndoSnapshotRecordCode = 0xE002;

class UndoSnapshotFiler : public MemoryFiler {
public:
    // The code is stored as given.
    explicit UndoSnapshotFiler(std::uint32_t code = kUndoSnapshotRecordCode);
    ClassDescriptor* ClassDesc() const override;

    FilerKind Kind() const override { return kFilerKindUndoSnapshot; }

    // Stores the code, clears the auxiliary reference and resets the filer (Reset).
    void Rearm(std::uint32_t code);

    std::uint32_t Code() const { return code_; }
    // The auxiliary reference the undo code keeps: the offset of the newest snapshot record's start (an
    // offset, not an address, so that it survives the buffer's growth); 0 when made or re-armed.
    std::uint32_t Aux() const { return aux_; }
    void SetAux(std::uint32_t aux) { aux_ = aux; }
    // The id of the object whose snapshot the filer holds (set by whoever fills it).
    ObjectId SnapshotId() const { return snapshotId_; }
    void SetSnapshotId(ObjectId id) { snapshotId_ = id; }

    // Appends the bytes to the undo log: when the filer status is set it is returned; the log's record of
    // code 0xE002 is opened (none while undo is off: 0, and the bytes are kept); then the node's 32-bit id,
    // the byte 1, the length (4 bytes) and the bytes, all least significant first; the record is closed and
    // the filer rewound. A short write sets 53 (the record is still closed, the filer keeps its bytes).
    int AppendToUndoLog(const HandleNode* node);

private:
    std::uint32_t code_;
    std::uint32_t aux_ = 0;
    ObjectId snapshotId_ = kNullObjectId;
};

// ---- Undo-log hooks ------------------------------------------------------------------------------------

// Opens a record of the undo log: marks the drawing modified, writes the 16-bit code and answers the log's
// stream; none while undo is off. Installed by the editing layer.
using UndoLogRecordOpenHook = PagedFile* (*)(std::uint16_t code);
// Ends the record opened last (its back link). Installed by the editing layer.
using UndoLogRecordEndHook = void (*)();
// Installs both (null removes them: undo counts as off).
void UndoLogHooksSet(UndoLogRecordOpenHook open, UndoLogRecordEndHook end);
// The installed open, or none without a hook.
PagedFile* UndoLogRecordOpen(std::uint16_t code);
// The installed end; nothing without a hook.
void UndoLogRecordEnd();

}  // namespace drafter

// KindCast of the two filers, answered from the descriptor slots of the object model.
namespace drafter {
ClassDescriptor* MemoryFilerClassDesc();
ClassDescriptor* UndoSnapshotFilerClassDesc();
template <>
struct ClassTraits<MemoryFiler> {
    static ClassDescriptor* Desc() { return MemoryFilerClassDesc(); }
};
template <>
struct ClassTraits<UndoSnapshotFiler> {
    static ClassDescriptor* Desc() { return UndoSnapshotFilerClassDesc(); }
};
}  // namespace drafter
