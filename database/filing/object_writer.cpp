// The writing side of the object filer: packed and raw values, strings, handles, references with their
// collection, the record writer's operations, and the copies and translation of its stream.
#include <cstring>

#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "database/filing/object_reader.h"
#include "database/filing/ref_list.h"
#include "foundation/code_page.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Writes object records into a bit stream. The value writers test Status() before touching stream_
// and return the result of Sync(), so after a failure the later calls write nothing and a caller
// can test the status once at the end. A record runs from BeginRecord through its data to
// FinishRecord, after which RecordBytes hands out the bytes. In between, references go only to the
// list at activeList_, and FinishRecord has them written behind the data. The last part copies a
// stream's data bits and turns the handles in its reference part into object ids.
ObjectRecordWriter* ObjectReaderMakeWriter() {
    return new ObjectReader();
}

// ---- Values ----------------------------------------------------------------------------------------

int ObjectReader::WriteInt16(std::int16_t value) {
    if (Status() != kStatusOk) return Status();
    PackedPutShort(&stream_, value);
    return Sync();
}

// Only the bit pattern matters: 65535 goes out as the short -1, and a reader gets it back by the
// reverse cast.
int ObjectReader::WriteUInt16(std::uint16_t value) {
    return WriteInt16(static_cast<std::int16_t>(value));
}

int ObjectReader::WriteInt32(std::int32_t value) {
    if (Status() != kStatusOk) return Status();
    PackedPutLong(&stream_, static_cast<std::uint32_t>(value));
    return Sync();
}

int ObjectReader::WriteDouble(double value) {
    if (Status() != kStatusOk) return Status();
    PackedPutDouble(&stream_, value);
    return Sync();
}

int ObjectReader::WriteBool(bool value) {
    if (Status() != kStatusOk) return Status();
    PackedPutBit(&stream_, value ? 1 : 0);
    return Sync();
}

int ObjectReader::WriteBit(int bit) {
    return WriteBool(bit != 0);
}

int ObjectReader::WriteInt8(std::int8_t value) {
    return WriteByte(static_cast<std::uint8_t>(value));
}

int ObjectReader::WriteByte(std::uint8_t value) {
    if (Status() != kStatusOk) return Status();
    BitStreamPutRawByte(&stream_, value);
    return Sync();
}

// The count is in bytes and is turned into bits here. A zero count returns before the buffer is
// looked at, so it may then be null.
int ObjectReader::WriteBytes(const void* buffer, std::size_t count) {
    if (Status() != kStatusOk || count == 0) return Status();
    BitStreamWrite(&stream_, buffer, count * 8);
    return Sync();
}

int ObjectReader::WriteRawShort(std::uint16_t value) {
    if (Status() != kStatusOk) return Status();
    BitStreamPutRawShort(&stream_, value);
    return Sync();
}

int ObjectReader::WriteRawLong(std::uint32_t value) {
    if (Status() != kStatusOk) return Status();
    BitStreamPutRawLong(&stream_, value);
    return Sync();
}

int ObjectReader::WriteRaw16(const std::uint8_t value[16]) {
    if (Status() != kStatusOk) return Status();
    BitStreamWrite(&stream_, value, 64);
    BitStreamWrite(&stream_, value + 8, 64);
    return Sync();
}

// Both coordinates go out as raw doubles, whereas WritePoint3 uses the packed form. The two
// layouts differ, so a reader has to use the matching call.
int ObjectReader::WritePoint2(const Point2& point) {
    if (Status() != kStatusOk) return Status();
    BitStreamPutRawDouble(&stream_, point.x);
    BitStreamPutRawDouble(&stream_, point.y);
    return Sync();
}

int ObjectReader::WritePoint3(const Point3& point) {
    if (Status() != kStatusOk) return Status();
    PackedPutDouble(&stream_, point.x);
    PackedPutDouble(&stream_, point.y);
    PackedPutDouble(&stream_, point.z);
    return Sync();
}

int ObjectReader::WriteString(const char* text) {
    if (Status() != kStatusOk) return Status();
    // A null text is written as length 0, exactly like an empty string, so the difference is lost
    // on reading.
    if (text == nullptr) return WriteUInt16(0);
    const std::size_t length = std::strlen(text);
    // The length is cast to int for the conversion below, so anything larger is refused first.
    if (length > 0x7FFFFFFF) return Fail(kStatusValueOutOfRange);
    // In the drawing's code page (the status record's), as FilerGetString converts it back.
    const FilerStatusRecord* record = StatusRecord();
    const int target = record != nullptr ? record->codePage : FilerCurrentCodePage();
    char* converted = nullptr;
    int convertedLength = 0;
    const char* bytes = TextConvertCodePage(target, &convertedLength, &converted, FilerCurrentCodePage(),
                                            static_cast<int>(length), text);
    // The limit applies to the converted length, because that is the number stored in the 16-bit
    // count. It can differ from the source length when the two code pages use a different number
    // of bytes per character.
    if (convertedLength < 0 || convertedLength > 0xFFFF) {
        MemFree(converted);
        return Fail(kStatusValueOutOfRange);
    }
    // Neither result needs a test: if the count fails, WriteBytes sees the status and writes
    // nothing. No terminating zero is written, so the count alone marks the end.
    WriteUInt16(static_cast<std::uint16_t>(convertedLength));
    WriteBytes(bytes, static_cast<std::size_t>(convertedLength));
    // Freed only after the write, since bytes may point into this buffer.
    MemFree(converted);
    return Status();
}

// Same layout as a string, a 16-bit count and then the bytes, but without code page conversion.
// GetCounted is the reading side.
int ObjectReader::WriteCounted(const CountedBuffer& buffer) {
    if (Status() != kStatusOk) return Status();
    if (buffer.count > 0xFFFF) return Fail(kStatusValueOutOfRange);
    WriteUInt16(static_cast<std::uint16_t>(buffer.count));
    return WriteBytes(buffer.bytes, buffer.count);
}

// Replaces the buffer held by out, so out->bytes must be null or come from the Mem allocator on
// entry, and the caller owns the new one. If the count cannot be read, out is left as it was.
int ObjectReader::GetCounted(CountedBuffer* out) {
    std::uint16_t count = 0;
    if (ReadUInt16(&count) != kStatusOk) return Status();
    MemFreeAndNull(&out->bytes);
    out->bytes = static_cast<std::uint8_t*>(MemAllocZeroed(count));
    out->count = count;
    return ReadBytes(out->bytes, count);
}

// Writes a count byte and then that many bytes of the handle. A handle that fits two bytes takes 8
// + 16 = 24 bits, and a count of 0 leaves just the count byte.
int ObjectReader::WriteHandle(const Handle64& handle) {
    if (Status() != kStatusOk) return Status();
    std::uint8_t bytes[8];
    int count = 0;
    Handle64ToMinimalBytes(handle, &count, bytes);
    BitStreamPutRawByte(&stream_, static_cast<std::uint8_t>(count));
    if (count > 0) BitStreamWrite(&stream_, bytes, static_cast<std::size_t>(count) * 8);
    return Sync();
}

// ---- References ------------------------------------------------------------------------------------

int ObjectReader::WriteReference(int* outCount, ObjectId id, int kind, int record,
                                 const HandleNode* ownNode) {
    if (outCount != nullptr) *outCount = 0;
    if (Status() != kStatusOk) return Status();
    const HandleNode* target = id != kNullObjectId ? ObjectIdToNode(id) : nullptr;
    // An erased target counts as null only while skipErased_ is set.
    const bool asNull = target == nullptr || (skipErased_ && HandleNodeIsErased(target));

    if (record) {
        if (activeList_ == nullptr) {
            if (collectOnly_) return Fail(kStatusNullArgument);
        } else {
            // Null references are appended too, so the list keeps one entry for each recorded
            // reference, in call order.
            if (const int status = RefListAppend(activeList_, asNull ? kNullObjectId : id, kind)) {
                return Fail(status);
            }
            // Nothing has reached the stream at this point, and outCount stays 0. The list
            // receives only id and kind, so ownNode is dropped here; FinishRecord supplies
            // ownNode_ instead.
            if (collectOnly_) return Status();
        }
    }

    const int relativeKinds = kWriterRefSoftRelative;
    int code = kind;
    Handle64 value{0, 0};
    if (asNull) {
        // The mask 0x50 clears bit 0x20, among others, and so turns a relative kind into the code
        // used for absolute references.
        code = kind < relativeKinds ? kind : kind & 0x50;
    } else {
        const Handle64 h = HandleNodeHandle(target);
        if (kind < relativeKinds) {
            value = h;
        } else if (ownNode == nullptr) {
            // Without an own node a relative code would read back against the reading object's own
            // handle: the reference is absolute.
            code = kind & 0x50;
            value = h;
        } else {
            const Handle64 own = HandleNodeHandle(ownNode);
            const Handle64 one{1, 0};
            Handle64 d{0, 0};
            // The code tells direction and distance. With own handle 0x100, target 0x101 gives
            // kind, 0xFF gives kind + 0x20, 0x105 gives kind + 0x40 with value 5, and 0xF0 gives
            // kind + 0x60 with value 0x10. For a distance of one, value stays zero because the
            // code already says everything.
            if (Handle64Less(own, h)) {
                d = Handle64Subtract(h, own);
                code = Handle64Equal(d, one) ? kind : kind + 0x40;
            } else {
                d = Handle64Subtract(own, h);
                code = Handle64Equal(d, one) ? kind + 0x20 : kind + 0x60;
            }
            const bool needsBytes = !Handle64Equal(d, one);
            // A reference to the own handle itself (d = 0) would read back as own - 1; a difference that
            // is not shorter than the handle gains nothing: both are written absolutely.
            if (Handle64IsNull(d) || (needsBytes && Handle64NotLess(d, h))) {
                code = kind & 0x50;
                value = h;
            } else if (needsBytes) {
                value = d;
            }
        }
    }

    std::uint8_t bytes[8];
    int count = 0;
    Handle64ToMinimalBytes(value, &count, bytes);
    // The high four bits hold the code and the low four the byte count, at most 8 given the
    // buffer. ResolveRefStream takes the byte apart the same way.
    BitStreamPutRawByte(&stream_, static_cast<std::uint8_t>((code & 0xF0) | count));
    if (count > 0) BitStreamWrite(&stream_, bytes, static_cast<std::size_t>(count) * 8);
    if (Sync() == kStatusOk && outCount != nullptr) *outCount = count;
    return Status();
}

int ObjectReader::WriteHardOwnerId(ObjectId id) {
    return WriteReference(nullptr, id, kWriterRefHardOwner, 1, nullptr);
}
int ObjectReader::WriteSoftOwnerId(ObjectId id) {
    return WriteReference(nullptr, id, kWriterRefSoftOwner, 1, nullptr);
}
int ObjectReader::WriteHardPointerId(ObjectId id) {
    return WriteReference(nullptr, id, kWriterRefHardPointer, 1, nullptr);
}
int ObjectReader::WriteSoftPointerId(ObjectId id) {
    return WriteReference(nullptr, id, kWriterRefSoftPointer, 1, nullptr);
}
int ObjectReader::WriteRelativeId(ObjectId id, ObjectId ownId) {
    return WriteReference(nullptr, id, kWriterRefSoftRelative, 1, ObjectIdToNode(ownId));
}
int ObjectReader::WriteHardRelativeId(ObjectId id, ObjectId ownId) {
    return WriteReference(nullptr, id, kWriterRefHardRelative, 1, ObjectIdToNode(ownId));
}

// Turning collection off only detaches the list and keeps its entries; turning it on empties the
// list and resets its owning flags for a fresh start.
void ObjectReader::CollectReferences(int on) {
    if (!on) {
        activeList_ = nullptr;
        return;
    }
    ChunkListClear(&firstList_);
    firstList_.owning = 0;
    firstList_.owningDecided = 0;
    activeList_ = &firstList_;
}

// ---- The record writer -----------------------------------------------------------------------------

void ObjectReader::BeginRecord() {
    Reset();
    // The data is written first; its references are collected and follow it (FinishRecord).
    CollectReferences(1);
    // From here until FinishRecord, a recorded reference returns from WriteReference before it
    // reaches the stream.
    collectOnly_ = 1;
}

int ObjectReader::WriteClassNumber(int classNumber) {
    classNumber_ = classNumber;
    return WriteUInt16(static_cast<std::uint16_t>(classNumber));
}

int ObjectReader::WriteOwnHandle(const Handle64& handle) {
    return WriteHandle(handle);
}

// Overwrites 32 bits already in the stream and returns to the former position. The raw form has a
// fixed width, so the bits that follow do not move; a packed long could not be patched this way.
int ObjectReader::PatchRawLong(std::uint64_t atBit, std::uint32_t value) {
    if (Status() != kStatusOk) return Status();
    const std::uint64_t back = Position();
    SeekBits(static_cast<std::int64_t>(atBit), kSeekFromStart);
    WriteRawLong(value);
    return SeekBits(static_cast<std::int64_t>(back), kSeekFromStart);
}

// Writes nothing. It keeps the node that FinishRecord passes on as the base for relative
// references, so it has to be called before FinishRecord.
int ObjectReader::WriteOwnId(ObjectId id) {
    ownNode_ = id != kNullObjectId ? ObjectIdToNode(id) : nullptr;
    return Status();
}

int ObjectReader::FinishRecord() {
    // The previous record's copy goes first, even when the status is already bad, so RecordBytes
    // cannot return it for this record.
    MemFreeAndNull(&recordCopy_);
    recordSize_ = 0;
    collectOnly_ = 0;
    if (Status() != kStatusOk) return Status();
    if (activeList_ != nullptr && ObjectFilerWriteRefs(this, ownNode_) != kStatusOk) return Status();
    const std::uint64_t size = BitStreamLengthBytes(&stream_);
    recordSize_ = static_cast<std::size_t>(size);
    // A record that fits one page is handed out straight from that page, and a stream with a
    // supplier gets no copy.
    if (size <= stream_.pageSize || stream_.supplier != nullptr) return Status();
    // A record that spans pages is handed out as one block.
    recordCopy_ = static_cast<std::uint8_t*>(MemAlloc(recordSize_));
    if (recordCopy_ == nullptr) return Fail(kStatusOutOfMemory);
    std::size_t at = 0;
    for (std::int32_t i = 0; at < recordSize_ && i < stream_.pages.count; ++i) {
        // The last run may be short: with pages of 4096 bytes, a record of 10000 is copied as
        // 4096, 4096 and 1808.
        std::size_t run = recordSize_ - at < stream_.pageSize ? recordSize_ - at : stream_.pageSize;
        std::memcpy(recordCopy_ + at, stream_.pages.items[i], run);
        at += run;
    }
    return Status();
}

// The filer keeps ownership of the returned bytes, and the next FinishRecord frees the copy. The
// result is null for a stream with a supplier or without pages.
const std::uint8_t* ObjectReader::RecordBytes() const {
    if (recordCopy_ != nullptr) return recordCopy_;
    if (stream_.supplier != nullptr || stream_.pages.count == 0) return nullptr;
    return static_cast<const std::uint8_t*>(stream_.pages.items[0]);
}

// ---- Copies and the reference stream ---------------------------------------------------------------

int ObjectReader::CopyTo(FilerBase* filer) {
    if (filer == this) return kStatusBadSeekMode;
    if (filer == nullptr) return Fail(kStatusNullArgument);
    if (Status() != kStatusOk) return Status();
    BitStreamCopyToFiler(&stream_, filer);
    return Sync();
}

int ObjectReader::CopyDataBitsTo(BitStream* target) {
    if (Status() != kStatusOk) return Status();
    const std::uint64_t at = Position();
    // Copies from the current position up to the references. At position 100 with references at
    // 740 that is 640 bits; at or past them it is 0, where a plain unsigned subtraction would wrap
    // around.
    const std::uint64_t bits = referencePosition_ > at ? referencePosition_ - at : 0;
    // A failure of the target is returned to the caller as the target's own status.
    if (BitStreamCopyBitsFrom(target, &stream_, bits) != kStatusOk && target->status != kStatusOk) {
        Sync();
        return target->status;
    }
    return Sync();
}

int ObjectReader::ResolveRefStream(BitStream* target) {
    if (Status() != kStatusOk) return Status();
    if (SeekBits(static_cast<std::int64_t>(referencePosition_), kSeekFromStart) != kStatusOk) return Status();
    // Fewer than 8 remaining bits cannot hold a code byte, so they end the loop as padding.
    while (Status() == kStatusOk && target->status == kStatusOk && LengthBits() - Position() >= 8) {
        const std::uint8_t b = BitStreamGetRawByte(&stream_);
        if (Sync() != kStatusOk) break;
        // The target gets the code with its count cleared, followed by a 32-bit id only if the
        // count was not zero. A byte 0x52 thus becomes 0x50, and the two handle bytes after it
        // become one id.
        BitStreamPutRawByte(target, static_cast<std::uint8_t>(b & 0xF0));
        const int n = b & 0x0F;
        if (n == 0) continue;
        ObjectId id = kNullObjectId;
        // A count beyond 8 is not valid input: as the reader, no bytes and the null id.
        if (n <= 8) {
            std::uint8_t bytes[8] = {};
            BitStreamRead(&stream_, bytes, static_cast<std::size_t>(n) * 8);
            if (Sync() != kStatusOk) break;
            const Handle64 handle = Handle64FromMinimalBytes(bytes, n);
            // A zero handle gives the null id without a lookup, so a database is needed only once
            // a nonzero handle turns up.
            if (!Handle64IsNull(handle)) {
                if (database_ == nullptr) {
                    Fail(kStatusNoDatabase);
                    break;
                }
                // A handle the database cannot resolve becomes the null id and does not stop the
                // translation.
                if (ApiDatabaseIdFromHandle(database_, &id, 0, handle, 0) != kStatusOk) id = kNullObjectId;
            }
        }
        BitStreamPutRawLong(target, id);
    }
    // The target's error is taken over only if this filer has none of its own, so the filer's own
    // error takes precedence.
    if (Status() == kStatusOk && target->status != kStatusOk) Fail(target->status);
    return Status();
}

}  // namespace drafter
