/*
 * Pins down how a packed filer stores counted blocks by driving it through its memory buffer and
 * comparing the bytes and statuses that result. A block goes in as a two-byte length plus its
 * contents and comes out in newly allocated memory, whereas the plain memory filer passes only the
 * length and the pointer. Buffer position and status are shared by successive calls, so a test
 * rewinds between writing and reading, and one failure decides what later calls answer. Loading
 * from a stream replaces the buffer, and the last test checks the class relationships with the
 * object model running.
 */
#include "entities/packed_object_filer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace packed_object_filer_test {

// Takes a copy instead of a pointer into the buffer, so a snapshot can still be compared after
// further calls on the filer.
std::vector<std::uint8_t> Written(const MemoryFiler& filer) {
    return std::vector<std::uint8_t>(filer.Data(), filer.Data() + filer.Size());
}

// A temporary memory stream holding the given bytes, positioned at its start.
class ByteStream {
public:
    explicit ByteStream(const std::vector<std::uint8_t>& bytes) : stream_(StreamOpen(nullptr, "t")) {
        // An empty vector may return a null data pointer, so the write is skipped and the stream
        // simply stays empty.
        if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream_);
        // Writing leaves the stream behind the last byte; without this seek a load would find
        // nothing to read.
        StreamSeek(stream_, 0, 0);
    }
    ~ByteStream() { StreamClose(stream_); }
    // The destructor closes the stream, so a copy would close the same one twice.
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    PagedFile* get() const { return stream_; }

private:
    PagedFile* stream_;
};

// A block of n bytes 1, 2, 3, ... owned by the test.
struct OwnedBlock {
    explicit OwnedBlock(std::size_t n) : bytes(n) {
        // Values wrap at 256: index 254 holds 255, index 255 holds 0 and index 256 holds 1.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
        // The length field is a signed 16-bit number, so n must not exceed 32767.
        block.length = static_cast<std::int16_t>(n);
        // The block only points into the vector, so it is valid no longer than this object and
        // while the vector is not resized.
        block.bytes = n ? bytes.data() : nullptr;
    }
    std::vector<std::uint8_t> bytes;
    CountedBlock block;
};

TEST(PackedObjectFilerFields, DefaultsAndSetters) {
    PackedObjectFiler filer;
    EXPECT_EQ(filer.KindWord(), 0xE002);
    EXPECT_EQ(filer.Spare(), nullptr);
    EXPECT_EQ(filer.Owner(), 0u);
    EXPECT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(filer.Kind(), kFilerKindMemory);
    EXPECT_EQ(filer.Size(), 0u);

    PackedObjectFilerSetKind(&filer, 0x1234);
    PackedObjectFilerSetOwner(&filer, 0x2A);
    EXPECT_EQ(filer.KindWord(), 0x1234);
    EXPECT_EQ(filer.Owner(), 0x2Au);
    EXPECT_EQ(PackedObjectFilerNoOp(&filer), 0);
    filer.SetStatus(kStatusIoError);
    EXPECT_EQ(PackedObjectFilerNoOp(&filer), 0) << "answers 0 whatever the status";
    EXPECT_EQ(filer.Size(), 0u) << "none of these touches the buffer";
}

// The block travels as its little-endian length and its bytes, and comes back as a copy of its own.
TEST(PackedObjectFilerChunks, RoundTripGivesTheSameBytesAtANewAddress) {
    // The sizes cover a block without bytes, the smallest real one, one whose length needs both
    // length bytes, and the largest a signed 16-bit length can hold.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{32767}}) {
        SCOPED_TRACE(n);
        OwnedBlock source(n);
        PackedObjectFiler filer;
        filer.WriteInt32(0x0BADF00D);  // the filer's other operations are the memory filer's
        ASSERT_EQ(PackedObjectFilerWriteChunk(&filer, source.block), kStatusOk);
        const std::vector<std::uint8_t> written = Written(filer);
        // Four bytes for the leading integer, two for the length, then the contents: n = 300 gives
        // 306.
        ASSERT_EQ(written.size(), 4 + 2 + n);
        // For n = 300, which is 0x012C, the low byte 0x2C comes first and 0x01 follows.
        EXPECT_EQ(written[4], static_cast<std::uint8_t>(n));
        EXPECT_EQ(written[5], static_cast<std::uint8_t>(n >> 8));
        EXPECT_TRUE(std::equal(source.bytes.begin(), source.bytes.end(), written.begin() + 6));

        ASSERT_EQ(filer.Rewind(), kStatusOk);
        std::int32_t head = 0;
        filer.ReadInt32(&head);
        EXPECT_EQ(head, 0x0BADF00D);
        CountedBlock back;
        ASSERT_EQ(PackedObjectFilerReadChunk(&filer, &back), kStatusOk);
        EXPECT_EQ(back.length, static_cast<std::int16_t>(n));
        if (n == 0) {
            EXPECT_EQ(back.bytes, nullptr);
        } else {
            ASSERT_NE(back.bytes, nullptr);
            EXPECT_NE(back.bytes, static_cast<void*>(source.bytes.data()));
            EXPECT_EQ(std::memcmp(back.bytes, source.bytes.data(), n), 0);
        }
        // The bytes read back belong to the caller, who releases them with MemFree.
        MemFree(back.bytes);
    }
}

// A failed read makes the filer's status 53: every later counted-block operation answers 53 and leaves
// both the buffer and the caller's block as they were.
TEST(PackedObjectFilerChunks, AfterAFailedReadEveryBlockOperationAnswers53) {
    PackedObjectFiler filer;
    OwnedBlock source(10);
    ASSERT_EQ(filer.WriteCountedBytes(source.block), kStatusOk);
    // The stored length was 0A 00; changing its high byte makes it 0x7F0A, or 32522, still
    // positive, with only ten bytes behind it.
    filer.Buffer()->start[1] = 0x7F;  // the length now promises far more than the buffer holds
    ASSERT_EQ(filer.Rewind(), kStatusOk);

    // Recognisable values rather than defaults, so that clearing or overwriting the block would
    // show. The pointer is only compared, never followed.
    CountedBlock untouched{3, &source};
    EXPECT_EQ(filer.ReadCountedBytes(&untouched), kStatusIoError);
    EXPECT_EQ(filer.Status(), kStatusIoError);
    EXPECT_EQ(untouched.length, 3);
    EXPECT_EQ(untouched.bytes, static_cast<void*>(&source));

    const std::vector<std::uint8_t> before = Written(filer);
    const std::uint32_t positionBefore = MemBufferTell(filer.Buffer());
    // The same block was accepted at the start of the test, so only the filer's status can cause
    // this refusal.
    EXPECT_EQ(filer.WriteCountedBytes(source.block), kStatusIoError);
    EXPECT_EQ(Written(filer), before);
    EXPECT_EQ(MemBufferTell(filer.Buffer()), positionBefore);
    EXPECT_EQ(filer.ReadCountedBytes(&untouched), kStatusIoError);
    EXPECT_EQ(untouched.length, 3);
}

TEST(PackedObjectFilerChunks, AnyEarlierStatusBecomes53) {
    PackedObjectFiler filer;
    // Starts from a different error to show that a block operation replaces the status instead of
    // passing the earlier one on.
    filer.SetStatus(kStatusOutOfMemory);
    OwnedBlock source(4);
    EXPECT_EQ(filer.WriteCountedBytes(source.block), kStatusIoError);
    EXPECT_EQ(filer.Status(), kStatusIoError);
    EXPECT_EQ(filer.Size(), 0u);
}

// Damaged or wrong blocks fail with 53 instead of allocating or copying something they do not describe.
TEST(PackedObjectFilerChunks, NegativeLengthsAndMissingBytesAre53) {
    {
        PackedObjectFiler filer;
        const std::uint8_t damaged[] = {0xFF, 0xFF, 1, 2};  // length -1
        filer.WriteBytes(damaged, sizeof damaged);
        filer.Rewind();
        CountedBlock block;
        EXPECT_EQ(filer.ReadCountedBytes(&block), kStatusIoError);
        EXPECT_EQ(block.bytes, nullptr);
        EXPECT_EQ(filer.Status(), kStatusIoError);
    }
    {
        PackedObjectFiler filer;
        EXPECT_EQ(filer.WriteCountedBytes(CountedBlock{-4, nullptr}), kStatusIoError);
        // Size 0 shows that the block is checked before even its length is written.
        EXPECT_EQ(filer.Size(), 0u);
    }
    {
        PackedObjectFiler filer;
        EXPECT_EQ(filer.WriteCountedBytes(CountedBlock{4, nullptr}), kStatusIoError);
        EXPECT_EQ(filer.Size(), 0u);
    }
    {
        PackedObjectFiler filer;  // a read past the end of the buffer
        // At most one byte is left before the end, while the length alone takes two.
        filer.Buffer()->position = filer.Buffer()->end - 1;
        CountedBlock block;
        EXPECT_EQ(filer.ReadCountedBytes(&block), kStatusIoError);
    }
}

// The plain memory filer keeps the block where it is: its length and address travel.
TEST(PackedObjectFilerChunks, TheMemoryFilerExchangesLengthAndAddress) {
    MemoryFiler filer;
    OwnedBlock source(5);
    ASSERT_EQ(filer.WriteCountedBytes(source.block), kStatusOk);
    EXPECT_EQ(filer.Size(), 2 + sizeof(void*));
    filer.Rewind();
    CountedBlock back;
    ASSERT_EQ(filer.ReadCountedBytes(&back), kStatusOk);
    EXPECT_EQ(back.length, 5);
    // The pointer is still the source's own, so nothing is freed here, unlike after a packed read.
    EXPECT_EQ(back.bytes, static_cast<void*>(source.bytes.data()));
    EXPECT_EQ(filer.ReadCountedBytes(&back), kStatusIoError) << "nothing was written behind the block";
    EXPECT_EQ(back.length, 5) << "a failed read leaves the block as it was";
}

TEST(PackedObjectFilerLoad, LoadsLengthAndBytesFromTheStream) {
    // The first four bytes are the little-endian count 4. The next four become the buffer: length
    // 2, then AB CD. The final EE lies outside the count and must stay unread.
    ByteStream stream({4, 0, 0, 0, 2, 0, 0xAB, 0xCD, 0xEE});
    PackedObjectFiler filer;
    // This is also four bytes long, so the size check alone could not tell old contents from new;
    // the block read below does.
    filer.WriteInt32(0x01020304);  // replaced by the loaded bytes
    ASSERT_EQ(PackedObjectFilerLoad(&filer, stream.get()), kStatusOk);
    EXPECT_EQ(filer.Size(), 4u);
    // The load leaves the position at the start, so the block can be read without a rewind.
    EXPECT_EQ(MemBufferTell(filer.Buffer()), 0u);
    CountedBlock block;
    ASSERT_EQ(filer.ReadCountedBytes(&block), kStatusOk);
    ASSERT_EQ(block.length, 2);
    EXPECT_EQ(static_cast<std::uint8_t*>(block.bytes)[0], 0xAB);
    EXPECT_EQ(static_cast<std::uint8_t*>(block.bytes)[1], 0xCD);
    MemFree(block.bytes);
    EXPECT_EQ(StreamTell(stream.get()), 8) << "the stream stands after the loaded bytes";
}

TEST(PackedObjectFilerLoad, ShortStreamsAre53AndBadLengths6) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int expected;
    };
    // In order: no bytes at all, a count cut off after two of its four bytes, a count of 4 with
    // only two bytes behind it, and a count with all bits set, which is -1 when read as signed.
    const Case cases[] = {
        {{}, kStatusIoError},
        {{3, 0}, kStatusIoError},
        {{4, 0, 0, 0, 1, 2}, kStatusIoError},
        {{0xFF, 0xFF, 0xFF, 0xFF}, kStatusOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        ByteStream stream(c.bytes);
        PackedObjectFiler filer;
        EXPECT_EQ(PackedObjectFilerLoad(&filer, stream.get()), c.expected);
        EXPECT_EQ(filer.Status(), c.expected);
        CountedBlock block;
        // Holds for the out-of-memory case too, since a block read turns any earlier error into
        // 53.
        EXPECT_EQ(filer.ReadCountedBytes(&block), kStatusIoError);
    }
    PackedObjectFiler failed;
    failed.SetStatus(kStatusIoError);
    // A complete stream, one byte announced and one present, so the failure can come only from the
    // status set beforehand.
    ByteStream good({1, 0, 0, 0, 9});
    EXPECT_EQ(PackedObjectFilerLoad(&failed, good.get()), kStatusIoError);
    EXPECT_EQ(StreamTell(good.get()), 0) << "a failed filer reads nothing";
}

TEST(PackedObjectFilerClass, DerivesFromTheMemoryFiler) {
    // The services and object model are started first, then the class is registered and the
    // classes resolved, all before any kinship question is asked. Shutdown runs in the reverse
    // order.
    ASSERT_EQ(0, RegistryInit());
    ServicesRegister();
    ObjectModelStartup();
    ASSERT_NE(PackedObjectFilerClassRegister(), nullptr);
    ClassResolveAll();
    PackedObjectFiler filer;
    EXPECT_EQ(filer.ClassDesc(), PackedObjectFilerClassDesc());
    EXPECT_EQ(1, IsKindOf(PackedObjectFilerClassDesc(), MemoryFilerClassDesc()));
    EXPECT_EQ(1, IsKindOf(PackedObjectFilerClassDesc(), FilerBaseClassDesc()));
    // The cast starts from an ObjectBase pointer, so the static type no longer says that this is a
    // memory filer.
    EXPECT_EQ(KindCast<MemoryFiler>(static_cast<ObjectBase*>(&filer)), &filer);
    ObjectModelShutdown();
    ServicesShutdown();
    RegistryShutdown();
}

}  // namespace packed_object_filer_test
}  // namespace drafter
