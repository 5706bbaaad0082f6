/*
 * Checks in-memory filing from the bottom up: a growable byte buffer, the typed filer that moves
 * values through it, a snapshot filer that appends its bytes to an undo log, and the object
 * model's copy filer, with a last case for a filer over a stream. Values are written, the filer is
 * rewound, and they are read back in the same order. Buffer and filer keep separate statuses: a
 * buffer read past its length answers end of data, which the filer turns into an I/O error that
 * blocks further operations until its status is set or it is reset.
 */
#include "database/filing/memory_filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/filing/stream_filer.h"
#include "foundation/class_families.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace memory_filer_test {
namespace {

// Reads straight from the block and ignores the buffer's length, so tests can look at bytes behind
// it. The caller must keep from + count within the capacity.
std::vector<std::uint8_t> BytesOf(const MemBuffer& buffer, std::size_t from, std::size_t count) {
    return std::vector<std::uint8_t>(buffer.start + from, buffer.start + from + count);
}

std::vector<std::uint8_t> Written(const MemoryFiler& filer) {
    return std::vector<std::uint8_t>(filer.Data(), filer.Data() + filer.Size());
}

// A temporary memory stream, closed at the end of the test.
class TempStream {
public:
    TempStream() : stream_(StreamOpen(nullptr, "t")) {}
    ~TempStream() { StreamClose(stream_); }
    // The destructor closes the stream, so a copy would close it a second time.
    TempStream(const TempStream&) = delete;
    TempStream& operator=(const TempStream&) = delete;
    PagedFile* get() const { return stream_; }
    // Rewinds after writing so that the next reader starts at the first byte. A failed assertion
    // here returns from Put alone; the test that called it goes on.
    void Put(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(StreamWrite(bytes.data(), 1, bytes.size(), stream_), bytes.size());
        ASSERT_EQ(StreamSeek(stream_, 0, 0), 0);
    }
    // Takes the current position as the end of the data, so it must be called right after the last
    // write. After a seek back it would return just the bytes before that point.
    std::vector<std::uint8_t> All() const {
        const long end = StreamTell(stream_);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
        StreamSeek(stream_, 0, 0);
        if (end > 0) StreamRead(bytes.data(), 1, bytes.size(), stream_);
        return bytes;
    }

private:
    PagedFile* stream_;
};

// ---- MemBuffer ------------------------------------------------------------------------------------------

class MemBufferTest : public testing::Test {
protected:
    void SetUp() override { MemBufferInit(&buffer_); }
    void TearDown() override { MemBufferFree(&buffer_); }
    // Writes first, first + 1 and so on, wrapping after 255, so that a displaced byte can be
    // recognised by its value.
    void PutBytes(std::size_t n, std::uint8_t first = 1) {
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
        ASSERT_EQ(MemBufferPut(&buffer_, bytes.data(), n), kStatusOk);
    }
    MemBuffer buffer_{};
};

TEST_F(MemBufferTest, StartsEmptyAtTheInitialCapacityZeroFilled) {
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity);
    // The end pointer marks the capacity, not the bytes written; those are counted by
    // MemBufferSize, which starts at 0.
    EXPECT_EQ(buffer_.end - buffer_.start, static_cast<std::ptrdiff_t>(kMemBufferInitialCapacity));
    EXPECT_EQ(buffer_.position, buffer_.start);
    EXPECT_EQ(MemBufferSize(&buffer_), 0u);
    EXPECT_EQ(buffer_.status, kStatusOk);
    EXPECT_EQ(BytesOf(buffer_, 0, kMemBufferInitialCapacity),
              std::vector<std::uint8_t>(kMemBufferInitialCapacity, 0));
}

// Seeks and lengths: each step is done on the buffer left by the one before.
TEST_F(MemBufferTest, SeeksAndPutsKeepLengthAtThePositionOfTheLastPut) {
    PutBytes(10);
    // One seek or put with the position and length it must leave. Mode 0 counts from the start, 1
    // from the position and 2 from the length.
    struct Step {
        const char* what;
        std::int64_t offset;  // seek offset
        int mode;             // seek mode, or -1 for a put of `put` bytes
        std::size_t put;
        int status;
        std::uint32_t position;
        std::uint32_t length;
    };
    // A put sets the length to where it ends, even when that is shorter: seeking -6 from a length
    // of 14 gives position 8, and one byte put there leaves length 9. A refused seek moves
    // nothing: from 22, a step of -23 would land at -1, so 22 stays.
    const Step steps[] = {
        {"to the end", 0, 2, 0, kStatusOk, 10, 10},
        {"4 more bytes", 0, -1, 4, kStatusOk, 14, 14},
        {"back from the end", -6, 2, 0, kStatusOk, 8, 14},
        {"a put there shortens", 0, -1, 1, kStatusOk, 9, 9},
        {"relative forwards", 5, 1, 0, kStatusOk, 14, 9},
        {"a seek alone keeps the length", 3, 0, 0, kStatusOk, 3, 9},
        {"a put past the length at a gap", 20, 0, 0, kStatusOk, 20, 9},
        {"the gap counts", 0, -1, 2, kStatusOk, 22, 22},
        {"before the start", -1, 0, 0, kStatusEndOfData, 22, 22},
        {"relative before the start", -23, 1, 0, kStatusEndOfData, 22, 22},
        {"unknown mode", 0, 3, 0, kStatusBadSeekMode, 22, 22},
        {"exactly at the capacity", kMemBufferInitialCapacity, 0, 0, kStatusOk, kMemBufferInitialCapacity,
         22},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.mode < 0) {
            std::vector<std::uint8_t> bytes(s.put, 0xAB);
            EXPECT_EQ(MemBufferPut(&buffer_, bytes.data(), s.put), s.status);
        } else {
            EXPECT_EQ(MemBufferSeek(&buffer_, s.offset, s.mode), s.status);
        }
        EXPECT_EQ(MemBufferTell(&buffer_), s.position);
        EXPECT_EQ(MemBufferSize(&buffer_), s.length);
    }
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity) << "no seek above went past the capacity";
    // A shorter length leaves the bytes behind it; the gap left by the seek reads as zeros.
    EXPECT_EQ(BytesOf(buffer_, 8, 14),
              (std::vector<std::uint8_t>{0xAB, 10, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB}));
}

TEST_F(MemBufferTest, GrowsGeometricallyKeepingContentsAndZeroFillingTheRest) {
    PutBytes(kMemBufferInitialCapacity - 1, 7);
    const std::vector<std::uint8_t> before = BytesOf(buffer_, 0, kMemBufferInitialCapacity - 1);
    // One byte more fits exactly: no growth.
    PutBytes(1, 9);
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity);
    // Three times the capacity needs two doublings, done in one step.
    ASSERT_EQ(MemBufferReserve(&buffer_, 2 * kMemBufferInitialCapacity + 1), kStatusOk);
    // The reserve counts from the position. With capacity C and the position at C, it needs C + 2C
    // + 1 = 3C + 1 bytes, which is more than 2C, so the capacity becomes 4C.
    EXPECT_EQ(buffer_.capacity, 4 * kMemBufferInitialCapacity);
    EXPECT_EQ(buffer_.end, buffer_.start + buffer_.capacity);
    EXPECT_EQ(MemBufferTell(&buffer_), kMemBufferInitialCapacity) << "the position's offset is kept";
    EXPECT_EQ(BytesOf(buffer_, 0, kMemBufferInitialCapacity - 1), before);
    EXPECT_EQ(BytesOf(buffer_, kMemBufferInitialCapacity, 3 * kMemBufferInitialCapacity),
              std::vector<std::uint8_t>(3 * kMemBufferInitialCapacity, 0));

    // A seek past the capacity grows the buffer to the target itself.
    ASSERT_EQ(MemBufferSeek(&buffer_, 10000, 0), kStatusOk);
    // Unlike a reserve, the seek does not round up by doubling. The case needs a target above the
    // 4C reached before, or nothing would grow.
    EXPECT_EQ(buffer_.capacity, 10000u);
    EXPECT_EQ(MemBufferTell(&buffer_), 10000u);
    EXPECT_EQ(BytesOf(buffer_, 0, kMemBufferInitialCapacity - 1), before);
}

// A read ends at the bytes written, not at the capacity: past them lie the zeros of the growth or what an
// earlier use of the buffer left, never data of this copy.
TEST_F(MemBufferTest, ReadsEndAtTheBytesWrittenNotTheCapacity) {
    PutBytes(2, 0x41);
    MemBufferRewind(&buffer_);
    // The nines are markers: if they are still there after a refused read, not even a part of the
    // data was copied.
    std::uint8_t four[4] = {9, 9, 9, 9};
    EXPECT_EQ(MemBufferGet(&buffer_, four, 4), kStatusEndOfData) << "past the length, inside the capacity";
    EXPECT_EQ(std::vector<std::uint8_t>(four, four + 4), (std::vector<std::uint8_t>{9, 9, 9, 9})) << "nothing read";
    EXPECT_EQ(MemBufferTell(&buffer_), 0u) << "the position stays";
    ASSERT_EQ(MemBufferGet(&buffer_, four, 2), kStatusOk) << "the bytes written";
    EXPECT_EQ(std::vector<std::uint8_t>(four, four + 2), (std::vector<std::uint8_t>{0x41, 0x42}));
    EXPECT_EQ(MemBufferGet(&buffer_, four, 1), kStatusEndOfData) << "one byte past them";

    // A buffer used again holds only what was written this time: the longer earlier contents stay out of
    // reach once a shorter write set the length.
    MemBufferRewind(&buffer_);
    PutBytes(8, 0x61);
    MemBufferRewind(&buffer_);
    PutBytes(3, 0x71);
    MemBufferRewind(&buffer_);
    std::uint8_t eight[8] = {};
    EXPECT_EQ(MemBufferGet(&buffer_, eight, 8), kStatusEndOfData);
    EXPECT_EQ(MemBufferGet(&buffer_, eight, 3), kStatusOk);

    // The refused seek leaves the position at 3, behind the three bytes just read, so the put of
    // capacity - 3 bytes ends exactly at the capacity without growing the buffer.
    ASSERT_EQ(MemBufferSeek(&buffer_, -2, 0), kStatusEndOfData);
    PutBytes(kMemBufferInitialCapacity - 3);
    ASSERT_EQ(MemBufferSeek(&buffer_, kMemBufferInitialCapacity - 2, 0), kStatusOk);
    std::uint8_t out[4] = {5, 5, 5, 5};
    EXPECT_EQ(MemBufferGet(&buffer_, out, 4), kStatusEndOfData);
    EXPECT_EQ(buffer_.status, kStatusEndOfData);
    EXPECT_EQ(MemBufferTell(&buffer_), kMemBufferInitialCapacity - 2) << "the position stays";
    EXPECT_EQ(out[0], 5) << "nothing is read";
    // The end-of-data status from the failed read does not block the buffer: this read and the
    // next still work. Sticky failure is added by the filer, not here.
    EXPECT_EQ(MemBufferGet(&buffer_, out, 0), kStatusOk) << "reading nothing always works";
    EXPECT_EQ(MemBufferGet(&buffer_, out, 2), kStatusOk) << "the last two bytes before the end";
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity) << "reads never grow the buffer";

    // A seek past the length (here past the capacity, which grows the buffer) gives nothing to read.
    ASSERT_EQ(MemBufferSeek(&buffer_, 2 * kMemBufferInitialCapacity, 0), kStatusOk);
    EXPECT_EQ(MemBufferGet(&buffer_, out, 1), kStatusEndOfData);
}

TEST_F(MemBufferTest, FailedGrowthSets6WritesNothingAndRewindKeepsIt) {
    PutBytes(5);
    const std::uint8_t byte = 0xEE;
    // Growth that would pass the largest capacity fails without touching the block.
    EXPECT_EQ(MemBufferReserve(&buffer_, kMemBufferMaxCapacity), kStatusOutOfMemory);
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity);
    // A put that fails still sets the length to the position (here after a seek back).
    ASSERT_EQ(MemBufferSeek(&buffer_, 3, 0), kStatusOk);
    // The source is a single byte although the put claims kMemBufferMaxCapacity bytes. The put
    // therefore has to fail before it touches the source, or it would read far outside this
    // vector.
    std::vector<std::uint8_t> huge(1);
    EXPECT_EQ(MemBufferPut(&buffer_, huge.data(), std::size_t{kMemBufferMaxCapacity}), kStatusOutOfMemory);
    EXPECT_EQ(MemBufferTell(&buffer_), 3u);
    EXPECT_EQ(MemBufferSize(&buffer_), 3u);
    EXPECT_EQ(BytesOf(buffer_, 0, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5})) << "nothing written";
    EXPECT_EQ(MemBufferSeek(&buffer_, std::int64_t{kMemBufferMaxCapacity} + 1, 0), kStatusOutOfMemory);
    EXPECT_EQ(MemBufferTell(&buffer_), 3u);

    EXPECT_EQ(MemBufferRewind(&buffer_), kStatusOutOfMemory) << "out of memory is not forgotten";
    EXPECT_EQ(buffer_.position, buffer_.start);
    // A read past the end, on the other hand, is forgotten by a rewind.
    EXPECT_EQ(MemBufferPut(&buffer_, &byte, 1), kStatusOk);
    ASSERT_EQ(MemBufferSeek(&buffer_, kMemBufferInitialCapacity, 0), kStatusOk);
    std::uint8_t out = 0;
    EXPECT_EQ(MemBufferGet(&buffer_, &out, 1), kStatusEndOfData);
    EXPECT_EQ(MemBufferRewind(&buffer_), kStatusOk);
}

TEST_F(MemBufferTest, ResetReturnsToTheInitialState) {
    PutBytes(300);
    ASSERT_EQ(MemBufferSeek(&buffer_, 5000, 0), kStatusOk);
    PutBytes(4);
    // Leaves the buffer grown, filled and in the out-of-memory status, the one a rewind keeps, so
    // the reset has all three to undo.
    EXPECT_EQ(MemBufferReserve(&buffer_, kMemBufferMaxCapacity), kStatusOutOfMemory);
    EXPECT_EQ(MemBufferReset(&buffer_), kStatusOk);
    EXPECT_EQ(buffer_.capacity, kMemBufferInitialCapacity);
    EXPECT_EQ(buffer_.end, buffer_.start + kMemBufferInitialCapacity);
    EXPECT_EQ(buffer_.position, buffer_.start);
    EXPECT_EQ(MemBufferSize(&buffer_), 0u);
    EXPECT_EQ(buffer_.status, kStatusOk);
    // Usable as new.
    PutBytes(3, 0x30);
    EXPECT_EQ(MemBufferSize(&buffer_), 3u);
    EXPECT_EQ(BytesOf(buffer_, 0, 3), (std::vector<std::uint8_t>{0x30, 0x31, 0x32}));
}

TEST_F(MemBufferTest, LoadReadsALengthAndThatManyBytes) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
        int status;
        std::vector<std::uint8_t> loaded;  // the buffer's bytes when the load worked
    };
    std::vector<std::uint8_t> big = {0xB0, 0x04, 0, 0};  // 1200 bytes: past the initial capacity
    // The pattern repeats after 251 bytes, which does not divide a power of two, so a block of
    // such a size loaded at the wrong place would not match.
    for (int i = 0; i < 1200; ++i) big.push_back(static_cast<std::uint8_t>(i % 251));
    // The stream starts with a 32-bit length, low byte first, so B0 04 00 00 is 1200. Bytes after
    // the counted ones, such as the z, stay in the stream. A length the buffer could hold but the
    // stream cannot supply is an I/O error; one beyond the largest buffer is out of memory.
    const Case cases[] = {
        {"three bytes", {3, 0, 0, 0, 'a', 'b', 'c', 'z'}, kStatusOk, {'a', 'b', 'c'}},
        {"nothing", {0, 0, 0, 0}, kStatusOk, {}},
        {"larger than the buffer", big, kStatusOk, std::vector<std::uint8_t>(big.begin() + 4, big.end())},
        {"length cut short", {3, 0}, kStatusIoError, {}},
        {"bytes cut short", {5, 0, 0, 0, 'a', 'b'}, kStatusIoError, {}},
        {"damaged length far beyond the stream", {0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3}, kStatusIoError, {}},
        {"length beyond the largest buffer", {0xFF, 0xFF, 0xFF, 0xFF, 1}, kStatusOutOfMemory, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempStream stream;
        stream.Put(c.stream);
        MemBuffer buffer{};
        MemBufferInit(&buffer);
        EXPECT_EQ(MemBufferLoad(&buffer, stream.get()), c.status);
        if (c.status == kStatusOk) {
            EXPECT_EQ(MemBufferSize(&buffer), c.loaded.size());
            EXPECT_EQ(buffer.position, buffer.start) << "ready to be read";
            EXPECT_EQ(BytesOf(buffer, 0, c.loaded.size()), c.loaded);
        } else {
            // A claim of nearly 2 GB backed by three bytes must not grow the buffer to the claimed
            // size, so the load has to grow it as data arrives.
            EXPECT_LE(buffer.capacity, 256u * 1024) << "a damaged length allocates no more than arrived";
        }
        MemBufferFree(&buffer);
    }
}

// ---- MemoryFiler ----------------------------------------------------------------------------------------

bool SameBits(double a, double b) {
    // Compares the stored bits, because == would call -0.0 equal to 0.0 and a NaN different from
    // itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MemoryFiler, ValuesComeBackBitForBitInTheirWidths) {
    const double reals[3] = {-0.0, std::numeric_limits<double>::denorm_min(), 1.0 / 3.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Point2 point2{1.5, -2.25};
    const Point3 point3{nan, std::numeric_limits<double>::infinity(), 1e308};
    const Handle64 handle{0x00345678, 0x12};

    MemoryFiler filer;
    // Each write with the bytes it must add.
    struct Write {
        const char* what;
        std::function<int()> write;
        std::size_t width;
    };
    // The widths are those of the values alone, with no padding or type tags between them. The
    // handle takes a count byte and its significant bytes: 0x12 above 0x00345678 needs five.
    const Write writes[] = {
        {"three reals",
         [&] {
             for (double r : reals) filer.WriteDouble(r);
             return filer.Status();
         },
         24},
        {"int8", [&] { return filer.WriteInt8(-1); }, 1},
        {"int16", [&] { return filer.WriteInt16(-12345); }, 2},
        {"uint16", [&] { return filer.WriteUInt16(0xFEDC); }, 2},
        {"int32", [&] { return filer.WriteInt32(-7654321); }, 4},
        {"count", [&] { return filer.WriteCount(0xDEADBEEF); }, 4},
        {"byte", [&] { return filer.WriteByte(0xF0); }, 1},
        {"bool", [&] { return filer.WriteBool(true); }, 1},
        {"point2", [&] { return filer.WritePoint2(point2); }, 16},
        {"point3", [&] { return filer.WritePoint3(point3); }, 24},
        {"hard owner id", [&] { return filer.WriteHardOwnerId(0x11111111); }, 4},
        {"soft owner id", [&] { return filer.WriteSoftOwnerId(0x22222222); }, 4},
        {"hard pointer id", [&] { return filer.WriteHardPointerId(0x33333333); }, 4},
        {"soft pointer id", [&] { return filer.WriteSoftPointerId(0x44444444); }, 4},
        {"relative id", [&] { return filer.WriteRelativeId(0x55555555, 0x99); }, 4},
        {"handle", [&] { return FilerWriteHandleBytes(&filer, handle); }, 1 + 5},
        {"raw bytes", [&] { return filer.WriteBytes("xyz", 3); }, 3},
        {"legacy table reference",
         [&] {
             return filer.WriteLegacyTableRef({-2, 0x01020304});
         },
         2 + 4},
    };
    // Adds up the widths so that the size is checked after each write, not just at the end. The
    // entries before the handle come to 79 bytes of values and 5 ids of 4 bytes, which is 99, the
    // offset where the handle's bytes are looked up below. An entry added before it moves that
    // offset.
    std::size_t size = 0;
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(w.write(), kStatusOk);
        size += w.width;
        EXPECT_EQ(filer.Size(), size);
    }
    // The handle's significant bytes, most significant first, after the count.
    EXPECT_EQ(std::vector<std::uint8_t>(filer.Data() + 99, filer.Data() + 105),
              (std::vector<std::uint8_t>{5, 0x12, 0x00, 0x34, 0x56, 0x78}));

    ASSERT_EQ(filer.Rewind(), kStatusOk);
    double back[3] = {};
    for (double& r : back) EXPECT_EQ(filer.ReadDouble(&r), kStatusOk);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(back[i], reals[i])) << i;
    std::int8_t int8 = 0;
    EXPECT_EQ(filer.ReadInt8(&int8), kStatusOk);
    const std::int32_t widened = int8;
    EXPECT_EQ(widened, -1) << "one byte read into a 32-bit integer keeps its sign";
    std::int16_t int16 = 0;
    std::uint16_t uint16 = 0;
    std::int32_t int32 = 0;
    std::uint32_t count = 0;
    std::uint8_t byte = 0;
    bool flag = false;
    Point2 p2;
    Point3 p3;
    // The statuses of these reads are not looked at one by one. A failure sticks to the filer, so
    // the check on ReadPoint3 would report it.
    filer.ReadInt16(&int16);
    filer.ReadUInt16(&uint16);
    filer.ReadInt32(&int32);
    filer.ReadCount(&count);
    filer.ReadByte(&byte);
    filer.ReadBool(&flag);
    filer.ReadPoint2(&p2);
    EXPECT_EQ(filer.ReadPoint3(&p3), kStatusOk);
    EXPECT_EQ(int16, -12345);
    EXPECT_EQ(uint16, 0xFEDC);
    EXPECT_EQ(int32, -7654321);
    EXPECT_EQ(count, 0xDEADBEEFu);
    EXPECT_EQ(byte, 0xF0);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(SameBits(p2.x, point2.x) && SameBits(p2.y, point2.y));
    EXPECT_TRUE(SameBits(p3.x, point3.x) && SameBits(p3.y, point3.y) && SameBits(p3.z, point3.z));
    ObjectId ids[5] = {};
    filer.ReadHardOwnerId(&ids[0]);
    filer.ReadSoftOwnerId(&ids[1]);
    filer.ReadHardPointerId(&ids[2]);
    filer.ReadSoftPointerId(&ids[3]);
    // Reads with the same base, 0x99, that was given to the write, and must get the original id
    // back.
    filer.ReadRelativeId(&ids[4], 0x99);
    EXPECT_EQ(std::vector<ObjectId>(ids, ids + 5),
              (std::vector<ObjectId>{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555}));
    Handle64 h{};
    EXPECT_EQ(filer.ReadOwnHandle(&h), kStatusOk);
    EXPECT_EQ(h.low, handle.low);
    EXPECT_EQ(h.high, handle.high);
    char raw[3] = {};
    filer.ReadBytes(raw, 3);
    EXPECT_EQ(std::string(raw, 3), "xyz");
    LegacyTableRef ref{};
    EXPECT_EQ(filer.ReadLegacyTableRef(&ref), kStatusOk);
    EXPECT_EQ(ref.kind, -2);
    EXPECT_EQ(ref.value, 0x01020304u) << "without a lookup the value is kept";
    EXPECT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(filer.Size(), size) << "reads leave the length";
}

// Makes kind and value both visible in the result: kind 3 and value 7 give 7 + 3 * 1000 = 3007.
std::uint32_t LookupPlusKind(std::int16_t kind, std::uint32_t value) {
    return value + static_cast<std::uint32_t>(kind) * 1000;
}

TEST(MemoryFiler, LegacyTableReferenceIsResolvedWhenRead) {
    MemoryFiler filer;
    ASSERT_EQ(filer.WriteLegacyTableRef({3, 7}), kStatusOk);
    // The bytes hold the plain kind and value, 2 and 4 bytes wide. The lookup applies on reading,
    // so it can be installed after the write.
    EXPECT_EQ(Written(filer), (std::vector<std::uint8_t>{3, 0, 7, 0, 0, 0}));
    filer.Rewind();
    const LegacyTableLookupHook old = LegacyTableLookupHookSet(&LookupPlusKind);
    LegacyTableRef ref{};
    EXPECT_EQ(filer.ReadLegacyTableRef(&ref), kStatusOk);
    // The hook is shared by all filers, so the old one goes back before the checks.
    LegacyTableLookupHookSet(old);
    EXPECT_EQ(ref.kind, 3);
    EXPECT_EQ(ref.value, 3007u);
}

TEST(MemoryFiler, TextsCarryLengthPlusOneAndTheirTerminator) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
        const char* back;
    };
    const Case cases[] = {
        {"", {1, 0, 0}, ""},
        {nullptr, {1, 0, 0}, ""},
        {"ab", {3, 0, 'a', 'b', 0}, "ab"},
    };
    for (const Case& c : cases) {
        // The trace shows the expected text and not the source text, which is null in one of the
        // cases.
        SCOPED_TRACE(c.back);
        MemoryFiler filer;
        ASSERT_EQ(filer.WriteString(c.text), kStatusOk);
        EXPECT_EQ(Written(filer), c.bytes);
        filer.Rewind();
        // The holder already owns a text from MemAlloc, so the read has to replace it and not just
        // fill an empty holder. The result is released with MemFree.
        char* holder = static_cast<char*>(MemAlloc(8));
        std::strcpy(holder, "old");
        ASSERT_EQ(filer.ReadString(&holder), kStatusOk);
        EXPECT_STREQ(holder, c.back);
        MemFree(holder);
        EXPECT_EQ(filer.Size(), c.bytes.size());
    }

    // The longest text that fits: L = 65535.
    MemoryFiler longest;
    EXPECT_EQ(longest.WriteString(std::string(65534, 'x').c_str()), kStatusOk);
    EXPECT_EQ(longest.Size(), 2u + 65535u);
    MemoryFiler tooLong;
    // With its terminator this text needs a length of 65536, one more than 16 bits can hold. It is
    // refused before the length is written, so the filer stays empty.
    EXPECT_EQ(tooLong.WriteString(std::string(65535, 'x').c_str()), kStatusIoError);
    EXPECT_EQ(tooLong.Size(), 0u);
}

TEST(MemoryFiler, DamagedTextLengthsStillGiveTerminatedTexts) {
    // The first claims zero bytes, so there is not even a terminator to read. The second claims
    // two and gets both letters plus a terminator from the reader; the X lies outside the length
    // and must not appear.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {0, 0},                 // L = 0
        {2, 0, 'h', 'i', 'X'},  // no terminator inside L
    };
    const char* const expected[] = {"", "hi"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        MemoryFiler filer;
        filer.WriteBytes(inputs[i].data(), inputs[i].size());
        filer.Rewind();
        char* holder = nullptr;
        EXPECT_EQ(filer.ReadString(&holder), kStatusOk);
        EXPECT_STREQ(holder, expected[i]);
        MemFree(holder);
    }
    // A text cut by the end of the buffer fails and keeps the holder.
    MemoryFiler cut;
    const std::uint8_t length[2] = {0xFF, 0xFF};
    ASSERT_EQ(cut.Seek(kMemBufferInitialCapacity - 10, 0), kStatusOk);
    cut.WriteBytes(length, 2);
    cut.Seek(kMemBufferInitialCapacity - 10, 0);
    char* holder = nullptr;
    // The length read is 65535 and nothing was written behind it, so the text cannot be supplied.
    // The holder must stay null, as there is nothing to free.
    EXPECT_EQ(cut.ReadString(&holder), kStatusIoError);
    EXPECT_EQ(holder, nullptr);
}

TEST(MemoryFiler, HandleCountAbove8IsRefused) {
    MemoryFiler filer;
    const std::uint8_t bytes[] = {9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    filer.WriteBytes(bytes, sizeof bytes);
    filer.Rewind();
    // Marker values show that the refused read leaves the caller's handle as it was. A 64-bit
    // handle has at most 8 bytes, so a count of 9 cannot be valid.
    Handle64 handle{0xAAAA, 0xBBBB};
    EXPECT_EQ(filer.ReadOwnHandle(&handle), kStatusIoError);
    EXPECT_EQ(handle.low, 0xAAAAu);
    EXPECT_EQ(handle.high, 0xBBBBu);
    EXPECT_EQ(filer.Status(), kStatusIoError);
}

// A filer read back past what was written to it fails (a damaged copy) instead of reading the zeros of its
// growth; the bytes loaded from a stream count as written.
TEST(MemoryFiler, AReadPastTheBytesWrittenFails) {
    MemoryFiler filer;
    ASSERT_EQ(filer.WriteInt16(7), kStatusOk);
    ASSERT_EQ(filer.Rewind(), kStatusOk);
    std::int32_t value = 55;
    EXPECT_EQ(filer.ReadInt32(&value), kStatusIoError) << "4 bytes when 2 were written";
    EXPECT_EQ(value, 55);
    EXPECT_EQ(MemBufferTell(filer.Buffer()), 0u);
    // The same failure is recorded twice under different values: the buffer says end of data,
    // while the filer's callers get kStatusIoError.
    EXPECT_EQ(filer.Buffer()->status, kStatusEndOfData);

    MemoryFiler loaded;
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(stream, nullptr);
    const std::uint8_t image[] = {2, 0, 0, 0, 0x34, 0x12};
    ASSERT_EQ(StreamWrite(image, 1, sizeof image, stream), sizeof image);
    ASSERT_EQ(StreamSeek(stream, 0, 0), 0);
    ASSERT_EQ(loaded.Load(stream), kStatusOk);
    // The stream can be closed before the values are read, because the load has copied the bytes
    // into the filer's own buffer.
    StreamClose(stream);
    std::int16_t word = 0;
    EXPECT_EQ(loaded.ReadInt16(&word), kStatusOk);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(loaded.ReadInt16(&word), kStatusIoError);
}

TEST(MemoryFiler, FirstFailureSticksUntilTheStatusIsSetAgain) {
    MemoryFiler filer;
    // Moves the position without writing, so the size stays 0. The failing read then has a
    // position other than 0 to preserve, which the loop below checks after each operation.
    ASSERT_EQ(filer.Seek(kMemBufferInitialCapacity - 2, 0), kStatusOk);
    std::int32_t value = 55;
    EXPECT_EQ(filer.ReadInt32(&value), kStatusIoError) << "4 bytes when 2 remain before the end";
    EXPECT_EQ(filer.Buffer()->status, kStatusEndOfData);
    EXPECT_EQ(value, 55);
    EXPECT_EQ(MemBufferTell(filer.Buffer()), kMemBufferInitialCapacity - 2) << "the position stays";
    EXPECT_EQ(filer.Status(), kStatusIoError);

    // Everything now answers 53 and leaves the buffer alone.
    const std::function<int()> operations[] = {
        [&] { return filer.WriteInt32(1); },
        [&] { return filer.WriteDouble(1.0); },
        [&] { return filer.WriteString("x"); },
        [&] { return filer.WriteBytes("x", 1); },
        [&] { return filer.ReadBytes(&value, 1); },
        [&] {
            char* text = nullptr;
            return filer.ReadString(&text);
        },
        [&] {
            Point3 p;
            return filer.ReadPoint3(&p);
        },
        [&] {
            Handle64 h;
            return filer.ReadOwnHandle(&h);
        },
        [&] { return filer.Seek(0, 0); },
        [&] {
            return filer.WriteLegacyTableRef({1, 1});
        },
    };
    // Each lambda makes one call on the failed filer. The position and size are checked every
    // time, because an operation could answer the error and still have moved the buffer.
    for (const auto& operation : operations) {
        EXPECT_EQ(operation(), kStatusIoError);
        EXPECT_EQ(MemBufferTell(filer.Buffer()), kMemBufferInitialCapacity - 2);
        EXPECT_EQ(filer.Size(), 0u);
    }
    // A rewind resets only the buffer's own status.
    EXPECT_EQ(filer.Rewind(), kStatusIoError);
    EXPECT_EQ(filer.Buffer()->status, kStatusOk);
    EXPECT_EQ(filer.Buffer()->position, filer.Buffer()->start);
    EXPECT_EQ(filer.WriteInt32(1), kStatusIoError);
    EXPECT_EQ(filer.Size(), 0u);

    // A stored status is answered by the query; operations still answer 53.
    filer.SetStatus(kStatusCrcMismatch);
    EXPECT_EQ(filer.Status(), kStatusCrcMismatch);
    EXPECT_EQ(filer.StatusRecord()->status, kStatusCrcMismatch);
    Point2 p;
    EXPECT_EQ(filer.ReadPoint2(&p), kStatusIoError);

    filer.SetStatus(kStatusOk);
    // Setting the status to kStatusOk is enough to go on writing. The earlier rewind put the
    // position at the start, so the value lands at offset 0, low byte first.
    EXPECT_EQ(filer.WriteInt32(0x01020304), kStatusOk);
    EXPECT_EQ(Written(filer), (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

TEST(MemoryFiler, SeeksFollowTheBufferAndFailuresBecome53) {
    struct Case {
        std::int64_t offset;
        int mode;
        int status;
        std::uint32_t position;
    };
    // Five 16-bit values leave the position and length at 10. From there -4 with mode 2 gives 6
    // and -1 with mode 1 gives 9, while -11 with mode 2 falls before the start and mode 7 does not
    // exist, so both leave the position at 10.
    const Case cases[] = {
        {-4, 2, kStatusOk, 6},        {2, 0, kStatusOk, 2},       {-1, 1, kStatusOk, 9},
        {-11, 2, kStatusIoError, 10}, {0, 7, kStatusIoError, 10}, {4096, 0, kStatusOk, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " mode " << c.mode);
        MemoryFiler filer;
        for (std::int16_t i = 0; i < 5; ++i) filer.WriteInt16(i);
        EXPECT_EQ(filer.Seek(c.offset, c.mode), c.status);
        EXPECT_EQ(MemBufferTell(filer.Buffer()), c.position);
    }
    // The replay's use: a trailer read 4 bytes before the end.
    MemoryFiler filer;
    filer.WriteInt16(0x40);
    filer.WriteInt32(0);
    // Six bytes were written, so -4 from the end lands at 2, just behind the 16-bit value.
    ASSERT_EQ(filer.Seek(-4, 2), kStatusOk);
    std::int32_t trailer = -1;
    EXPECT_EQ(filer.ReadInt32(&trailer), kStatusOk);
    EXPECT_EQ(trailer, 0);
}

TEST(MemoryFiler, ResetMakesAFailedFilerUsableAgain) {
    MemoryFiler filer;
    std::vector<std::uint8_t> bytes(3000, 0x5A);
    filer.WriteBytes(bytes.data(), bytes.size());
    std::uint8_t out[8];
    filer.Seek(filer.Buffer()->capacity - 4, 0);
    ASSERT_EQ(filer.ReadBytes(out, 8), kStatusIoError);
    // Reset undoes what a rewind keeps: it clears the filer's sticky error, drops the bytes and
    // takes the buffer back to its initial capacity.
    EXPECT_EQ(filer.Reset(), kStatusOk);
    EXPECT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(filer.Size(), 0u);
    EXPECT_EQ(filer.Buffer()->capacity, kMemBufferInitialCapacity);
    EXPECT_EQ(filer.WriteByte(1), kStatusOk);
    EXPECT_EQ(filer.Size(), 1u);
}

TEST(MemoryFiler, ReactorObjectsAreNotCarried) {
    MemoryFiler filer;
    ObjectReactor* reactor = nullptr;
    EXPECT_EQ(filer.ReadReactor(&reactor), kStatusIoError);
    // A second filer is needed because the failed read sticks to the first, whose writes would
    // then fail for that reason alone.
    MemoryFiler other;
    EXPECT_EQ(other.WriteReactor(nullptr), kStatusIoError);
    EXPECT_EQ(other.Size(), 0u);
}

TEST(MemoryFiler, LoadFromAStreamAndFailures) {
    TempStream stream;
    stream.Put({2, 0, 0, 0, 0x34, 0x12, 3});
    MemoryFiler filer;
    ASSERT_EQ(filer.Load(stream.get()), kStatusOk);
    std::int16_t value = 0;
    EXPECT_EQ(filer.ReadInt16(&value), kStatusOk);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(filer.Size(), 2u);
    // The second load carries on where the first stopped in the stream, after 4 + 2 of its 7
    // bytes, and finds one byte where it needs four.
    EXPECT_EQ(filer.Load(stream.get()), kStatusIoError) << "one byte left: the length is cut short";
    EXPECT_EQ(filer.Status(), kStatusIoError);
}

// The object header of a memory filer: the owner as a plain 32-bit soft-pointer id.
TEST(MemoryFiler, ObjectHeaderRoundTripsWithIdsOf4Bytes) {
    // Both implementation objects are built on the address of this integer and not on a real
    // object, so the header code must not follow the pointer.
    static int token;
    auto* publicObject = reinterpret_cast<ApiObject*>(&token);
    DbObjectImpl source(publicObject);
    // Slot word 0 holds the owner id, as DbObjectGetOwnerId confirms after the read.
    source.SetSlotWord(0, 0x0A0B0C0D);
    ASSERT_EQ(source.AddPersistentReactor(0x77), kStatusOk);
    ASSERT_EQ(DbObjectSetExtDictId(&source, 0x99), kStatusOk);
    MemoryFiler filer;
    // The header is four 32-bit words, low byte first: the owner, the number of persistent
    // reactors, the one reactor's id 0x77 and the extension dictionary's id 0x99. That makes 16
    // bytes.
    ASSERT_EQ(DbObjectWriteHeader(&source, &filer), kStatusOk);
    EXPECT_EQ(Written(filer),
              (std::vector<std::uint8_t>{0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 0, 0, 0x77, 0, 0, 0, 0x99, 0, 0, 0}));
    filer.Rewind();
    DbObjectImpl target(publicObject);
    ASSERT_EQ(DbObjectReadHeader(&target, &filer), kStatusOk);
    EXPECT_EQ(DbObjectGetOwnerId(&target), 0x0A0B0C0Du);
    EXPECT_EQ(DbObjectGetExtDictId(&target), 0x99u);
    const ObjectReactorList* list = DbObjectGetReactorList(&target);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->At(0)->PersistentReactorId(), 0x77u);
}

// ---- UndoSnapshotFiler ----------------------------------------------------------------------------------

struct UndoLogSpy {
    // Static members, because the hooks are set as plain functions and carry no object. A null
    // stream plays the part of undo being off.
    static PagedFile* stream;
    static std::vector<std::uint16_t> opened;
    static int ended;
    // Notes the code before looking at the stream, so opened counts requests, including those
    // answered with null. With a stream it writes the code's two bytes itself, low byte first,
    // which is why they lead the expected record.
    static PagedFile* Open(std::uint16_t code) {
        opened.push_back(code);
        if (!stream) return nullptr;
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
        StreamWrite(bytes, 1, 2, stream);
        return stream;
    }
    static void End() { ++ended; }
};
PagedFile* UndoLogSpy::stream = nullptr;
std::vector<std::uint16_t> UndoLogSpy::opened;
int UndoLogSpy::ended = 0;

class UndoSnapshotFilerTest : public testing::Test {
protected:
    void SetUp() override {
        // The spy's members are shared by the whole program, so each test starts by clearing what
        // the one before left.
        UndoLogSpy::stream = nullptr;
        UndoLogSpy::opened.clear();
        UndoLogSpy::ended = 0;
        UndoLogHooksSet(&UndoLogSpy::Open, &UndoLogSpy::End);
        HandleTableInit(&table_, nullptr);
    }
    void TearDown() override {
        UndoLogHooksSet(nullptr, nullptr);
        HandleTableDestroy(&table_);
    }
    HandleNode* Node(std::uint32_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableCreate(&table_, Handle64{handle, 0}, &node), kStatusOk);
        return node;
    }
    HandleTable table_{};
};

TEST_F(UndoSnapshotFilerTest, CodeKindAndRearm) {
    UndoSnapshotFiler plain;
    EXPECT_EQ(plain.Code(), 0xE002u);
    EXPECT_EQ(plain.Kind(), kFilerKindUndoSnapshot);
    EXPECT_EQ(plain.Aux(), 0u);
    MemoryFiler memory;
    EXPECT_EQ(memory.Kind(), kFilerKindMemory);

    UndoSnapshotFiler filer(64);
    EXPECT_EQ(filer.Code(), 64u);
    std::vector<std::uint8_t> bytes(2000, 1);
    filer.WriteBytes(bytes.data(), bytes.size());
    filer.SetAux(1234);
    filer.SetStatus(kStatusIoError);
    filer.Rearm(0x0840);
    // Rearm is a reset with a new code: the aux value, the bytes, the grown capacity and the error
    // set just above must be gone as well.
    EXPECT_EQ(filer.Code(), 0x0840u);
    EXPECT_EQ(filer.Aux(), 0u);
    EXPECT_EQ(filer.Size(), 0u) << "a re-armed filer holds no bytes";
    EXPECT_EQ(filer.Buffer()->capacity, kMemBufferInitialCapacity);
    EXPECT_EQ(filer.Status(), kStatusOk);
}

TEST_F(UndoSnapshotFilerTest, AppendWritesTheRecordAndRewinds) {
    TempStream log;
    UndoLogSpy::stream = log.get();
    HandleNode* node = Node(0x2A);
    const ObjectId id = ObjectIdFromNode(node);
    ASSERT_NE(id, kNullObjectId);

    UndoSnapshotFiler filer(64);
    filer.WriteInt16(0x40);
    filer.WriteInt32(0x0A0B0C0D);
    EXPECT_EQ(filer.AppendToUndoLog(node), kStatusOk);
    // The log is opened with 0xE002, not with the code 64 that this filer was given.
    EXPECT_EQ(UndoLogSpy::opened, (std::vector<std::uint16_t>{0xE002}));
    EXPECT_EQ(UndoLogSpy::ended, 1);
    // Seventeen bytes: the code in 2, the node's id in 4, a byte of 1, the size 6 in 4, then the 6
    // bytes of the filer. The multi-byte values are stored low byte first. The id is taken from
    // the node at run time, so it is split up here.
    const std::vector<std::uint8_t> expected = {0x02,
                                                0xE0,
                                                static_cast<std::uint8_t>(id),
                                                static_cast<std::uint8_t>(id >> 8),
                                                static_cast<std::uint8_t>(id >> 16),
                                                static_cast<std::uint8_t>(id >> 24),
                                                1,
                                                6,
                                                0,
                                                0,
                                                0,
                                                0x40,
                                                0,
                                                0x0D,
                                                0x0C,
                                                0x0B,
                                                0x0A};
    EXPECT_EQ(log.All(), expected);
    EXPECT_EQ(filer.Buffer()->position, filer.Buffer()->start) << "rewound";
    EXPECT_EQ(filer.Size(), 6u) << "a rewind keeps the bytes for reading";

    // A failed filer appends nothing.
    filer.SetStatus(kStatusIoError);
    EXPECT_EQ(filer.AppendToUndoLog(node), kStatusIoError);
    // Still one entry: a filer in error returns its status without asking the log for a record.
    EXPECT_EQ(UndoLogSpy::opened.size(), 1u);
}

TEST_F(UndoSnapshotFilerTest, WithUndoOffAppendAnswers0AndKeepsItsBytes) {
    UndoSnapshotFiler filer;
    filer.WriteInt32(7);
    EXPECT_EQ(filer.AppendToUndoLog(Node(0x2B)), kStatusOk);
    EXPECT_EQ(UndoLogSpy::opened.size(), 1u) << "the log was asked";
    EXPECT_EQ(UndoLogSpy::ended, 0) << "no record to end";
    EXPECT_EQ(filer.Size(), 4u);
    // The rewind belongs to a record that was written. Without one the position stays behind the
    // last byte, so more can be written after it.
    EXPECT_EQ(MemBufferTell(filer.Buffer()), 4u) << "not rewound";

    UndoLogHooksSet(nullptr, nullptr);  // no editing layer at all: undo counts as off
    // The null node is accepted here because, with no hooks set, there is no log that could use
    // it.
    EXPECT_EQ(filer.AppendToUndoLog(nullptr), kStatusOk);
    EXPECT_EQ(filer.Size(), 4u);
}

TEST_F(UndoSnapshotFilerTest, ShortWriteSets53AndStillEndsTheRecord) {
    // A stream that refuses writes: the null device opened for reading.
    PagedFile* readOnly = StreamOpen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    UndoLogSpy::stream = readOnly;
    UndoSnapshotFiler filer;
    filer.WriteInt32(7);
    // The spy did hand out a stream, so a record counts as begun and End must be called although
    // the write failed. Leaving it out would keep the log's record open.
    EXPECT_EQ(filer.AppendToUndoLog(Node(0x2C)), kStatusIoError);
    EXPECT_EQ(filer.Status(), kStatusIoError);
    EXPECT_EQ(UndoLogSpy::ended, 1);
    EXPECT_EQ(filer.Size(), 4u);
    StreamClose(readOnly);
}

// ---- The model's copy filer ------------------------------------------------------------------------------

TEST(MemoryFilerModel, CopyFilerIsAMemoryFilerOfTheModelsBracket) {
    ASSERT_EQ(0, RegistryInit());
    ServicesRegister();
    ObjectModelStartup();
    // The model owns this filer: it is there between ObjectModelStartup and ObjectModelShutdown,
    // so the pointer must not be deleted here or used after the shutdown.
    MemoryFiler* filer = ModelCopyFiler();
    ASSERT_NE(filer, nullptr);
    EXPECT_EQ(filer->Kind(), kFilerKindMemory);
    EXPECT_EQ(filer->Size(), 0u);
    EXPECT_EQ(filer->Buffer()->capacity, kMemBufferInitialCapacity);
    // KindCast follows the class tree: the filer passes as its own class and as FilerBase but not
    // as the derived UndoSnapshotFiler, while a snapshot passes as a MemoryFiler.
    EXPECT_EQ(KindCast<MemoryFiler>(static_cast<ObjectBase*>(filer)), filer);
    EXPECT_EQ(KindCast<FilerBase>(static_cast<ObjectBase*>(filer)), filer);
    EXPECT_EQ(KindCast<UndoSnapshotFiler>(static_cast<ObjectBase*>(filer)), nullptr);
    UndoSnapshotFiler snapshot;
    EXPECT_EQ(KindCast<MemoryFiler>(static_cast<ObjectBase*>(&snapshot)), &snapshot);
    ObjectModelShutdown();
    EXPECT_EQ(ModelCopyFiler(), nullptr);
    ServicesShutdown();
    RegistryShutdown();
}

// ---- StreamFiler ----------------------------------------------------------------------------------------

TEST(StreamFiler, OneByteReadsFeedTheCrcAndAShortReadSticks) {
    TempStream stream;
    stream.Put({0x80, 0x7F});
    StreamFiler filer;
    EXPECT_EQ(filer.Stream(), nullptr);
    filer.Attach(stream.get());
    // The CRC is kept in the filer's status record. It has to be seeded and switched on before the
    // first read, or the bytes would not be counted.
    FilerStatusRecord* record = filer.StatusRecord();
    Crc16Seed(&record->crc);
    record->crcOn = 1;
    std::int8_t signedByte = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(filer.ReadInt8(&signedByte), kStatusOk);
    EXPECT_EQ(signedByte, -128);
    EXPECT_EQ(filer.ReadByte(&byte), kStatusOk);
    EXPECT_EQ(byte, 0x7F);
    Crc16Register expected;
    Crc16Seed(&expected);
    const std::uint8_t both[2] = {0x80, 0x7F};
    Crc16UpdateState(&expected, both, 2);
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));

    byte = 9;
    EXPECT_EQ(filer.ReadByte(&byte), kStatusIoError);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(filer.Status(), kStatusIoError);
    EXPECT_EQ(record->status, kStatusIoError);
    ASSERT_EQ(StreamSeek(stream.get(), 0, 0), 0);
    EXPECT_EQ(filer.ReadInt8(&signedByte), kStatusIoError) << "sticky";
    // Neither the short read nor the refused one may feed the CRC, so it still covers just the two
    // bytes delivered.
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));
    filer.SetStatus(kStatusOk);
    // Gets the first byte, 0x80, which shows that the refused read after the seek took nothing
    // from the stream.
    EXPECT_EQ(filer.ReadByte(&byte), kStatusOk);
    EXPECT_EQ(byte, 0x80);
}

}  // namespace
}  // namespace memory_filer_test
}  // namespace drafter
