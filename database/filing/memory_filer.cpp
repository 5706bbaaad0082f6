/*
 * Files object data into a growable memory block, reads it back, and copies finished snapshots
 * into the undo log. The MemBuffer functions keep one position shared by reading and writing, so a
 * caller that has just written must rewind or seek before reading. MemoryFiler builds its typed
 * items on ReadBytes and WriteBytes and adds a status of its own: a failure sticks, and later
 * transfers are refused until the status is set back, as Reset does. Legacy table lookup and the
 * undo log are reached through hooks shared by the whole process.
 */
#include "database/filing/memory_filer.h"

#include <algorithm>
#include <cstring>

#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// ---- MemBuffer -----------------------------------------------------------------------------------------

namespace {

// The capacity the growth reaches for `needed` bytes: the capacity multiplied by the growth factor (the
// product truncated) until it holds them, at most kMemBufferMaxCapacity; 0 when even that is too small.
std::uint32_t GrownCapacity(std::uint32_t capacity, std::uint64_t needed) {
    if (needed > kMemBufferMaxCapacity) return 0;
    // A capacity of 0, as MemBufferFree leaves it, would stay 0 under multiplication, so growth
    // starts from 1.
    std::uint64_t next = std::max<std::uint32_t>(capacity, 1);
    while (next < needed) {
        auto grown = static_cast<std::uint64_t>(static_cast<double>(next) * kMemBufferGrowthFactor);
        if (grown <= next) grown = next + 1;  // a factor that would not enlarge still makes progress
        // The cap cannot stall the loop, because needed was checked against the same maximum
        // above.
        next = std::min<std::uint64_t>(grown, kMemBufferMaxCapacity);
    }
    return static_cast<std::uint32_t>(next);
}

// The end of the data follows the last write, even a write in the middle: with length 100, a seek
// to 10 and a put of 4 bytes leave length 14, and the old tail can no longer be read.
void SetLengthToPosition(MemBuffer* buffer) {
    buffer->length = MemBufferTell(buffer);
}

}  // namespace

void MemBufferInit(MemBuffer* buffer) {
    buffer->capacity = kMemBufferInitialCapacity;
    buffer->start = static_cast<std::uint8_t*>(MemAllocZeroed(kMemBufferInitialCapacity));
    buffer->end = buffer->start + buffer->capacity;
    buffer->position = buffer->start;
    buffer->length = 0;
    buffer->status = kStatusOk;
}

void MemBufferFree(MemBuffer* buffer) {
    MemFree(buffer->start);
    buffer->start = buffer->end = buffer->position = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}

// Sets the capacity to exactly n, in either direction. Growing keeps the position and zeroes the
// added bytes; shrinking moves the position to the start and cuts the length to the new size. An n
// above the maximum leaves the block as it was.
int MemBufferGrowTo(MemBuffer* buffer, std::size_t n) {
    if (n > kMemBufferMaxCapacity) {
        buffer->status = kStatusOutOfMemory;
        return buffer->status;
    }
    const auto size = static_cast<std::uint32_t>(n);
    if (size != buffer->capacity) {
        // The position is kept as an offset because the resize may move the block and leave the
        // old pointers dangling.
        const std::uint32_t offset = MemBufferTell(buffer);
        // A size of 0 still asks for one byte, so that a null answer can mean only that memory ran
        // out.
        auto* block = static_cast<std::uint8_t*>(MemResize(buffer->start, std::max<std::size_t>(size, 1)));
        if (!block) OutOfMemory(size);
        if (size > buffer->capacity) {
            std::memset(block + buffer->capacity, 0, size - buffer->capacity);
            buffer->position = block + offset;
        } else {
            buffer->position = block;
            buffer->length = std::min(buffer->length, size);
        }
        buffer->start = block;
        buffer->capacity = size;
        buffer->end = block + size;
    }
    buffer->status = kStatusOk;
    return buffer->status;
}

int MemBufferReserve(MemBuffer* buffer, std::size_t n) {
    // Room is counted from the position, not from the length, since a put overwrites what follows
    // the position. The sum is made in 64 bits so that it does not wrap at 32.
    const std::uint64_t needed = std::uint64_t{MemBufferTell(buffer)} + n;
    if (needed <= buffer->capacity) {
        buffer->status = kStatusOk;
        return buffer->status;
    }
    const std::uint32_t capacity = GrownCapacity(buffer->capacity, needed);
    if (capacity == 0) {
        buffer->status = kStatusOutOfMemory;
        return buffer->status;
    }
    return MemBufferGrowTo(buffer, capacity);
}

int MemBufferRewind(MemBuffer* buffer) {
    buffer->position = buffer->start;
    // An out-of-memory status survives a rewind; other errors are forgotten.
    if (buffer->status != kStatusOutOfMemory) buffer->status = kStatusOk;
    return buffer->status;
}

// Empties the buffer and returns the block to its initial capacity, so one large use does not hold
// its memory. Unlike a plain rewind this also clears an out-of-memory status, through
// MemBufferGrowTo. The old bytes are not wiped; the zero length is what hides them.
int MemBufferReset(MemBuffer* buffer) {
    MemBufferRewind(buffer);
    buffer->length = 0;
    buffer->status = MemBufferGrowTo(buffer, kMemBufferInitialCapacity);
    return buffer->status;
}

int MemBufferPut(MemBuffer* buffer, const void* bytes, std::size_t n) {
    if (MemBufferReserve(buffer, n) == kStatusOk && n > 0) {
        std::memcpy(buffer->position, bytes, n);
        buffer->position += n;
    }
    // Runs after an empty or refused put as well, so even a put of 0 bytes cuts the data at the
    // position.
    SetLengthToPosition(buffer);
    return buffer->status;
}

int MemBufferGet(MemBuffer* buffer, void* bytes, std::size_t n) {
    if (n == 0) {
        buffer->status = kStatusOk;
        return buffer->status;
    }
    // Reads end at the bytes written (or loaded), not at the capacity: past them lie only the zeros of
    // the growth or what an earlier use left, and a reader that goes there reads a damaged copy.
    const std::uint8_t* filled = buffer->start + buffer->length;
    // A seek can leave the position past the filled part, where the subtraction would be negative
    // and turn into a huge unsigned count, so that case is tested first. A read is all or nothing:
    // with length 10 and position 8, asking for 4 bytes fails and the position stays 8.
    if (buffer->position > filled || n > static_cast<std::size_t>(filled - buffer->position)) {
        buffer->status = kStatusEndOfData;
        return buffer->status;
    }
    std::memcpy(bytes, buffer->position, n);
    buffer->position += n;
    buffer->status = kStatusOk;
    return buffer->status;
}

// Mode 0 counts from the start, 1 from the position, 2 from the end of the data. A target past the
// capacity grows the block to exactly that size, but the length stays, so a read there reports the
// end of data until something is written. A bad mode or negative target is only returned, not
// stored in the buffer's status.
int MemBufferSeek(MemBuffer* buffer, std::int64_t offset, int mode) {
    std::int64_t target = 0;
    switch (mode) {
        case 0:
            target = offset;
            break;
        case 1:
            target = std::int64_t{MemBufferTell(buffer)} + offset;
            break;
        case 2:
            target = std::int64_t{buffer->length} + offset;
            break;
        default:
            return kStatusBadSeekMode;
    }
    if (target < 0) return kStatusEndOfData;
    if (target > std::int64_t{buffer->capacity}) {
        // A target above the maximum is replaced by the maximum plus one, which MemBufferGrowTo
        // refuses; casting it directly could cut it to a small, acceptable size where size_t has
        // 32 bits.
        const int status = MemBufferGrowTo(buffer, static_cast<std::uint64_t>(target) > kMemBufferMaxCapacity
                                                       ? std::size_t{kMemBufferMaxCapacity} + 1
                                                       : static_cast<std::size_t>(target));
        if (status != kStatusOk) return status;
    }
    buffer->position = buffer->start + target;
    return kStatusOk;
}

// Replaces the contents with a block from the stream: a 4-byte length, low byte first, then the
// bytes. If the length is unreadable or too large, the earlier contents stay.
int MemBufferLoad(MemBuffer* buffer, PagedFile* stream) {
    std::uint8_t lengthBytes[4];
    if (!stream || StreamRead(lengthBytes, 1, 4, stream) != 4) {
        buffer->status = kStatusIoError;
        return buffer->status;
    }
    // The bytes 10 01 00 00 (hexadecimal) give 0x110, that is 272.
    const std::uint32_t n = std::uint32_t{lengthBytes[0]} | std::uint32_t{lengthBytes[1]} << 8 |
                            std::uint32_t{lengthBytes[2]} << 16 | std::uint32_t{lengthBytes[3]} << 24;
    if (n > kMemBufferMaxCapacity) {
        buffer->status = kStatusOutOfMemory;
        return buffer->status;
    }
    // Read in steps, growing as the bytes arrive: a damaged length ends with 53 at the stream's end
    // instead of a block of that size.
    constexpr std::uint32_t kStep = 64 * 1024;
    buffer->position = buffer->start;
    std::uint32_t done = 0;
    while (done < n) {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes.
        const std::uint32_t step = std::min(kStep, n - done);
        if (MemBufferReserve(buffer, step) != kStatusOk) return buffer->status;
        if (StreamRead(buffer->position, 1, step, stream) != step) {
            // A short read leaves an empty buffer, not a partial one that could pass for a
            // complete block.
            buffer->position = buffer->start;
            buffer->length = 0;
            buffer->status = kStatusIoError;
            return buffer->status;
        }
        buffer->position += step;
        done += step;
    }
    buffer->length = n;
    buffer->position = buffer->start;
    buffer->status = kStatusOk;
    return buffer->status;
}

// ---- Legacy table references ---------------------------------------------------------------------------

namespace {
LegacyTableLookupHook g_legacyTableLookup = nullptr;
UndoLogRecordOpenHook g_undoLogRecordOpen = nullptr;
UndoLogRecordEndHook g_undoLogRecordEnd = nullptr;
}  // namespace

// Returns the hook it replaces so that the caller can put it back.
LegacyTableLookupHook LegacyTableLookupHookSet(LegacyTableLookupHook hook) {
    LegacyTableLookupHook previous = g_legacyTableLookup;
    g_legacyTableLookup = hook;
    return previous;
}

// Without a hook the value passes through unchanged.
std::uint32_t LegacyTableLookup(std::int16_t kind, std::uint32_t value) {
    return g_legacyTableLookup ? g_legacyTableLookup(kind, value) : value;
}

// ---- Undo-log hooks ------------------------------------------------------------------------------------

void UndoLogHooksSet(UndoLogRecordOpenHook open, UndoLogRecordEndHook end) {
    g_undoLogRecordOpen = open;
    g_undoLogRecordEnd = end;
}

// A null answer, also given when no hook is set, tells the caller that nothing is to be logged.
PagedFile* UndoLogRecordOpen(std::uint16_t code) {
    return g_undoLogRecordOpen ? g_undoLogRecordOpen(code) : nullptr;
}

void UndoLogRecordEnd() {
    if (g_undoLogRecordEnd) g_undoLogRecordEnd();
}

// ---- MemoryFiler ---------------------------------------------------------------------------------------

MemoryFiler::MemoryFiler() {
    MemBufferInit(&buffer_);
    status_ = kStatusOk;
}

MemoryFiler::~MemoryFiler() {
    MemBufferFree(&buffer_);
}

ClassDescriptor* MemoryFiler::ClassDesc() const {
    return MemoryFilerClassDesc();
}

// The status is held both here and in the base class; setting them together keeps the two in step.
void MemoryFiler::SetStatus(int status) {
    status_ = status;
    FilerBase::SetStatus(status);
}

// Makes the failure stick and reduces its cause to one I/O error; buffer_.status still tells a
// buffer's end of data from a lack of memory.
int MemoryFiler::Failed() {
    SetStatus(kStatusIoError);
    return kStatusIoError;
}

int MemoryFiler::ReadBytes(void* buffer, std::size_t count) {
    if (status_ != kStatusOk) return kStatusIoError;
    if (MemBufferGet(&buffer_, buffer, count) != kStatusOk) return Failed();
    return kStatusOk;
}

int MemoryFiler::WriteBytes(const void* buffer, std::size_t count) {
    if (status_ != kStatusOk) return kStatusIoError;
    if (MemBufferPut(&buffer_, buffer, count) != kStatusOk) return Failed();
    return kStatusOk;
}

// On success the text replaces the holder's, which is freed, so the holder must contain null or a
// MemAlloc block. On failure the holder keeps its old text.
int MemoryFiler::ReadString(char** holder) {
    if (status_ != kStatusOk) return kStatusIoError;
    std::uint16_t stored = 0;
    if (ReadUInt16(&stored) != kStatusOk) return kStatusIoError;
    // L bytes and one more, so that a damaged L (0, or bytes without their terminator) still ends in NUL.
    auto* text = static_cast<char*>(MemAlloc(std::size_t{stored} + 1));
    if (!text) return Failed();
    if (stored && ReadBytes(text, stored) != kStatusOk) {
        MemFree(text);
        return kStatusIoError;
    }
    text[stored] = '\0';
    MemFreeAndNull(holder);
    *holder = text;
    return kStatusOk;
}

// The stored count includes the terminator: "abc" is filed as 4 and four bytes. Null is filed like
// an empty text, as 1 and a NUL, so it reads back as empty text. The 16-bit count limits a text to
// 65534 bytes.
int MemoryFiler::WriteString(const char* text) {
    if (status_ != kStatusOk) return kStatusIoError;
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length + 1 > 0xFFFF) return Failed();
    if (WriteUInt16(static_cast<std::uint16_t>(length + 1)) != kStatusOk) return kStatusIoError;
    if (length && WriteBytes(text, length) != kStatusOk) return kStatusIoError;
    const char terminator = '\0';
    return WriteBytes(&terminator, 1);
}

int MemoryFiler::ReadCountedBytes(CountedBlock* out) {
    if (status_ != kStatusOk) return kStatusIoError;
    std::int16_t length = 0;
    std::uintptr_t address = 0;
    // The result can go unchecked because the status sticks: once it is set, the ReadBytes below
    // refuses too.
    ReadInt16(&length);
    if (ReadBytes(&address, sizeof address) != kStatusOk) return kStatusIoError;
    out->length = length;
    out->bytes = reinterpret_cast<void*>(address);
    return kStatusOk;
}

// Files the address of the bytes, not the bytes themselves. The item therefore has meaning only
// within this process and while the block lives; no ownership passes with it.
int MemoryFiler::WriteCountedBytes(const CountedBlock& block) {
    if (status_ != kStatusOk) return kStatusIoError;
    const auto address = reinterpret_cast<std::uintptr_t>(block.bytes);
    WriteInt16(block.length);
    return WriteBytes(&address, sizeof address);
}

int MemoryFiler::ReadOwnHandle(Handle64* out) {
    if (status_ != kStatusOk) return kStatusIoError;
    std::uint8_t count = 0;
    if (ReadBytes(&count, 1) != kStatusOk) return kStatusIoError;
    // The count comes from the data and must be checked before it is used to fill the 8-byte
    // array. A count of 0 is valid and has no bytes after it.
    if (count > 8) return Failed();
    std::uint8_t bytes[8];
    if (count && ReadBytes(bytes, count) != kStatusOk) return kStatusIoError;
    *out = Handle64FromMinimalBytes(bytes, count);
    return kStatusOk;
}

int MemoryFiler::ReadPoint2(Point2* out) {
    // Checks both the base class's answer and the sticky status, and reduces any failure to the
    // I/O error.
    return FilerBase::ReadPoint2(out) == kStatusOk && status_ == kStatusOk ? kStatusOk : kStatusIoError;
}

int MemoryFiler::ReadPoint3(Point3* out) {
    return FilerBase::ReadPoint3(out) == kStatusOk && status_ == kStatusOk ? kStatusOk : kStatusIoError;
}

// Reactors cannot be filed in memory: the attempt itself puts the filer into the failed state, so
// the items after it are refused as well.
int MemoryFiler::ReadReactor(ObjectReactor**) {
    if (status_ != kStatusOk) return kStatusIoError;
    return Failed();
}

int MemoryFiler::WriteReactor(ObjectReactor*) {
    if (status_ != kStatusOk) return kStatusIoError;
    return Failed();
}

int MemoryFiler::Seek(std::int64_t position, int mode) {
    if (status_ != kStatusOk) return kStatusIoError;
    if (MemBufferSeek(&buffer_, position, mode) != kStatusOk) return Failed();
    return kStatusOk;
}

// The position returns to the start even after a failure, but the filer's status is not cleared;
// Reset does that.
int MemoryFiler::Rewind() {
    MemBufferRewind(&buffer_);
    return status_ != kStatusOk ? kStatusIoError : kStatusOk;
}

int MemoryFiler::ReadLegacyTableRef(LegacyTableRef* out) {
    if (status_ != kStatusOk) return kStatusIoError;
    std::int16_t kind = 0;
    std::int32_t value = 0;
    ReadInt16(&kind);
    if (ReadInt32(&value) != kStatusOk) return kStatusIoError;
    out->kind = kind;
    // The translation happens on reading; WriteLegacyTableRef files the value as it stands.
    out->value = LegacyTableLookup(kind, static_cast<std::uint32_t>(value));
    return kStatusOk;
}

int MemoryFiler::WriteLegacyTableRef(const LegacyTableRef& ref) {
    if (status_ != kStatusOk) return kStatusIoError;
    WriteInt16(ref.kind);
    return WriteInt32(static_cast<std::int32_t>(ref.value));
}

int MemoryFiler::Reset() {
    SetStatus(kStatusOk);
    return MemBufferReset(&buffer_);
}

int MemoryFiler::Load(PagedFile* stream) {
    if (status_ != kStatusOk) return kStatusIoError;
    if (MemBufferLoad(&buffer_, stream) != kStatusOk) return Failed();
    return kStatusOk;
}

// ---- UndoSnapshotFiler ---------------------------------------------------------------------------------

UndoSnapshotFiler::UndoSnapshotFiler(std::uint32_t code) : code_(code) {}

ClassDescriptor* UndoSnapshotFiler::ClassDesc() const {
    return UndoSnapshotFilerClassDesc();
}

// Prepares the filer for another snapshot under a new code, dropping the bytes of the last one and
// any failure.
void UndoSnapshotFiler::Rearm(std::uint32_t code) {
    code_ = code;
    aux_ = 0;
    Reset();
}

namespace {

// Writes the low byte first whatever the machine's byte order, the same order in which
// MemBufferLoad reads its length.
bool StreamPut32(PagedFile* stream, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    return StreamWrite(bytes, 1, 4, stream) == 4;
}

}  // namespace

// Writes one record: the object id (4 bytes), a flag byte of 1, the length (4 bytes) and the
// snapshot, so 20 bytes of data take 29. An earlier failure is returned before a record is opened.
int UndoSnapshotFiler::AppendToUndoLog(const HandleNode* node) {
    if (Status() != kStatusOk) return Status();
    PagedFile* stream = UndoLogRecordOpen(kUndoSnapshotRecordCode);
    if (!stream) return kStatusOk;  // undo is off: the bytes stay for a later use
    const std::uint32_t length = Size();
    const std::uint8_t flag = 1;
    const bool written = StreamPut32(stream, ObjectIdFromNode(node)) &&
                         StreamWrite(&flag, 1, 1, stream) == 1 && StreamPut32(stream, length) &&
                         (length == 0 || StreamWrite(Data(), 1, length, stream) == length);
    // The opened record is closed even when a write fell short, before the failure is reported.
    UndoLogRecordEnd();
    if (!written) return Failed();
    // The bytes and their length stay, and the snapshot can be read again from its start.
    MemoryFiler::Rewind();
    return kStatusOk;
}

}  // namespace drafter
