// Tests of entity access data without viewports: serial numbers, the two record forms and where their
// memory comes from and goes back to, and the page image written and read back.
#include "database/entity/entity_access_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "database/core/object_model.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_access_data_test {

// Each test starts with an empty set of viewport list hooks, so hooks installed earlier in the
// process take no part. SetUp keeps the set it replaces and TearDown puts it back, so the change
// does not outlast the test.
class EntityAccessDataTest : public testing::Test {
protected:
    void SetUp() override { saved_ = ViewportListHooksSet(ViewportListHooks{}); }
    void TearDown() override { ViewportListHooksSet(saved_); }

    // A null pool counts as zero live blocks. Tests compare differences of this count, because
    // other long records may be alive at the same time.
    static std::ptrdiff_t LiveLongBlocks() { return ItemPool() ? PoolCount(ItemPool()) : 0; }
    // Allocation and initialisation are separate steps. The init passes null through, so a failed
    // allocation comes out as null for the caller to assert on.
    static EntityAccessData* MakeLong() {
        return EntityAccessDataInitLong(EntityAccessDataAllocLong(kAccessDataLongSize));
    }
    static EntityAccessData* MakeShort() {
        return EntityAccessDataInit(EntityAccessDataAlloc(kAccessDataShortSize));
    }

    ViewportListHooks saved_;
};

TEST_F(EntityAccessDataTest, RecordsMadeInTurnGetConsecutiveSerials) {
    // The serial counter outlives a test, so everything is measured from its present value. With
    // 10 here, the records get 10, 11 and 12 and the counter stands at 13; NextSerial then returns
    // 13 and leaves 14.
    const int before = EntityAccessDataSerialCount();
    EntityAccessData* a = MakeLong();
    EntityAccessData* b = MakeShort();
    EntityAccessData* c = MakeLong();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(static_cast<std::uint32_t>(before), EntityAccessDataSerial(a));
    EXPECT_EQ(EntityAccessDataSerial(a) + 1, EntityAccessDataSerial(b));
    EXPECT_EQ(EntityAccessDataSerial(b) + 1, EntityAccessDataSerial(c));
    EXPECT_EQ(before + 3, EntityAccessDataSerialCount());
    EXPECT_EQ(before + 3, EntityAccessDataNextSerial()) << "NextSerial answers the counter before adding";
    EXPECT_EQ(before + 4, EntityAccessDataSerialCount());
    EntityAccessDataFree(a);
    EntityAccessDataFree(b);
    EntityAccessDataFree(c);
}

TEST_F(EntityAccessDataTest, FreshRecordsCarryTheirFormAndDefaults) {
    EntityAccessData* shortRecord = MakeShort();
    ASSERT_NE(nullptr, shortRecord);
    EXPECT_FALSE(EntityAccessDataIsLong(shortRecord));
    EXPECT_EQ(0u, shortRecord->word0 & (kAccessDataFlagBit | kAccessDataLongBit));
    EXPECT_EQ(0u, shortRecord->overallValue);

    // Dirty memory shows that every field of the long form is set, not merely left over.
    void* memory = EntityAccessDataAllocLong(kAccessDataLongSize);
    ASSERT_NE(nullptr, memory);
    // 0xEE has its two top bits set, so an init that merely added to the old word0 would leave the
    // flag bit standing and fail below.
    std::memset(memory, 0xEE, kAccessDataLongSize);
    auto* longRecord = static_cast<EntityAccessDataLong*>(EntityAccessDataInitLong(memory));
    // The record is built in place: the init returns the address it was given, and the free at the
    // end relies on that.
    ASSERT_EQ(memory, longRecord);
    EXPECT_TRUE(EntityAccessDataIsLong(longRecord));
    EXPECT_EQ(0u, longRecord->word0 & kAccessDataFlagBit);
    EXPECT_EQ(EntityAccessDataSerial(shortRecord) + 1, EntityAccessDataSerial(longRecord));
    EXPECT_EQ(0u, longRecord->overallValue);
    EXPECT_EQ(0u, longRecord->accessWord1);
    EXPECT_EQ(0u, longRecord->accessWord2);
    EXPECT_EQ(0, std::memcmp(longRecord->accessBytes, kEntityAccessDataDefault, kAccessDataBytesSize));

    EntityAccessDataFree(shortRecord);
    EntityAccessDataFree(longRecord);
}

TEST_F(EntityAccessDataTest, NullMemoryMakesNoRecordAndUsesNoSerial) {
    const int before = EntityAccessDataSerialCount();
    EXPECT_EQ(nullptr, EntityAccessDataInit(nullptr));
    EXPECT_EQ(nullptr, EntityAccessDataInitLong(nullptr));
    EXPECT_EQ(before, EntityAccessDataSerialCount());
    // One byte more than a long record is refused with null instead of being served from another
    // allocator.
    EXPECT_EQ(nullptr, EntityAccessDataAllocLong(kAccessDataLongSize + 1))
        << "the pool's blocks are 40 bytes";
    EntityAccessDataFree(nullptr);
    EntityAccessDataFreeLong(nullptr);
}

TEST_F(EntityAccessDataTest, LongRecordsLiveInTheItemPoolAndGoBackToIt) {
    EntityAccessData* first = MakeLong();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, ItemPool());
    // This count already includes first, which stays alive so that the pool is in use throughout.
    // The final count is therefore one lower than this one, not equal to it.
    const std::ptrdiff_t live = LiveLongBlocks();
    EntityAccessData* second = MakeLong();
    EntityAccessData* small = MakeShort();
    EXPECT_EQ(live + 1, LiveLongBlocks()) << "short records come from the general allocator";
    EXPECT_EQ(static_cast<std::ptrdiff_t>(kAccessDataLongSize), PoolBlockSize(second));
    EntityAccessDataFree(second);
    EntityAccessDataFree(small);
    EntityAccessDataFree(first);
    EXPECT_EQ(live - 1, LiveLongBlocks());
}

// The page image: the form decides the size, and reading it back keeps every byte, the flag and the
// serial number, and takes no serial.
TEST_F(EntityAccessDataTest, PageImagesComeBackByteForByte) {
    struct Case {
        bool isLong;
        bool flag;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.isLong ? "long" : "short") << (c.flag ? ", flagged" : ""));
        EntityAccessData* record = c.isLong ? MakeLong() : MakeShort();
        ASSERT_NE(nullptr, record);
        if (c.flag) record->word0 |= kAccessDataFlagBit;
        // Four different bytes make the byte order visible: the lowest, 0xD4, must land at
        // image[4] and the highest, 0xA1, at image[7].
        record->overallValue = 0xA1B2C3D4u;
        if (c.isLong) {
            auto* full = static_cast<EntityAccessDataLong*>(record);
            full->accessWord1 = 0x00000101u;
            full->accessWord2 = 0x00000200u;
            // The values run from 1, so a byte that is dropped, shifted or left zero shows up in
            // the comparison.
            for (std::size_t i = 0; i < kAccessDataBytesSize; ++i)
                full->accessBytes[i] = static_cast<std::uint8_t>(i + 1);
        }

        std::uint8_t image[kAccessDataLongSize] = {};
        const std::size_t size = EntityAccessDataImage(record, image);
        ASSERT_EQ(c.isLong ? kAccessDataLongSize : kAccessDataShortSize, size);
        const std::uint32_t word0 = record->word0;
        EXPECT_EQ(static_cast<std::uint8_t>(word0), image[0]) << "little-endian words";
        // Byte 3 is the top byte of word0: 0x80 there marks the long form and 0x40 is the flag, so
        // a flagged long record has both.
        EXPECT_EQ(c.isLong ? 0x80 : 0x00, image[3] & 0x80);
        EXPECT_EQ(c.flag ? 0x40 : 0x00, image[3] & 0x40);
        EXPECT_EQ(0xD4, image[4]);
        EXPECT_EQ(0xA1, image[7]);

        // Both counts are taken after the record was made, so a change from here on comes from the
        // page-in alone.
        const int serials = EntityAccessDataSerialCount();
        const std::ptrdiff_t live = LiveLongBlocks();
        EntityAccessData* back = nullptr;
        ASSERT_EQ(kStatusOk, EntityAccessDataPageIn(image, &back));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(serials, EntityAccessDataSerialCount());
        EXPECT_EQ(live + (c.isLong ? 1 : 0), LiveLongBlocks());
        // Only size bytes are compared, because a short record has no memory beyond its eight
        // bytes.
        EXPECT_EQ(0, std::memcmp(record, back, size));
        EXPECT_EQ(EntityAccessDataSerial(record), EntityAccessDataSerial(back));
        EntityAccessDataFree(back);
        EntityAccessDataFree(record);
        // The count in live included the original record, so with both records freed a long case
        // ends one below it.
        EXPECT_EQ(live - (c.isLong ? 1 : 0), LiveLongBlocks());
    }
}

TEST_F(EntityAccessDataTest, PageInTakesTheFormFromTheTopBitOfTheStoredWordOnly) {
    // A short image is read as 8 bytes even when what follows it is not there to read.
    std::uint8_t* shortImage = static_cast<std::uint8_t*>(MemAlloc(kAccessDataShortSize));
    ASSERT_NE(nullptr, shortImage);
    // Read as little-endian words, these are 0x40000007 and 0x44332211: the flag bit is set, the
    // long bit is clear and the serial is 7.
    const std::uint8_t bytes[kAccessDataShortSize] = {0x07, 0x00, 0x00, 0x40, 0x11, 0x22, 0x33, 0x44};
    std::memcpy(shortImage, bytes, sizeof bytes);
    EntityAccessData* back = nullptr;
    ASSERT_EQ(kStatusOk, EntityAccessDataPageIn(shortImage, &back));
    EXPECT_FALSE(EntityAccessDataIsLong(back));
    EXPECT_EQ(7u, EntityAccessDataSerial(back));
    EXPECT_NE(0u, back->word0 & kAccessDataFlagBit);
    EXPECT_EQ(0x44332211u, back->overallValue);
    EntityAccessDataFree(back);
    // The image remains the caller's memory; the record read from it was a separate allocation and
    // has been freed on its own.
    MemFree(shortImage);
}

}  // namespace entity_access_data_test
}  // namespace drafter
