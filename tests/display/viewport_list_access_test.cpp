// Tests of the viewport slots of entity access data with an overall viewport and three viewports that
// hold access files: which slots a new record writes, that the current viewport survives the walk, the
// values kept per viewport, page-in keeping a record's slots, and the fatal ends of a bad access file.
#include "tests/support/viewport_list.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdint>

#include "database/entity/entity_access_data.h"
#include "foundation/stream.h"

namespace drafter {
namespace viewport_access_test {

// Checks the 32-bit value that each viewport with an access file keeps for an entity record,
// stored at byte serial * 4 of that file. Slot, PutSlot and Length go to the files directly, so
// the tests see what making a record wrote without relying on the access functions. The overall
// viewport has no such file; its value sits in the record itself. Serials continue from one test
// to the next, so the tests start from the present count and not from zero.
constexpr std::uint32_t kPoison = 0x5A5A5A5Au;

// The checks here do not stop the helper, so a failed read reports the failure and still returns
// 0.
std::uint32_t Slot(PagedFile* file, std::uint32_t serial) {
    std::uint32_t value = 0;
    EXPECT_EQ(0, StreamSeek(file, static_cast<long>(serial) * 4, 0));
    EXPECT_EQ(1u, StreamRead(&value, sizeof value, 1, file));
    return value;
}
// ASSERT leaves only this helper; the calling test goes on after a failure in here.
void PutSlot(PagedFile* file, std::uint32_t serial, std::uint32_t value) {
    ASSERT_EQ(0, StreamSeek(file, static_cast<long>(serial) * 4, 0));
    ASSERT_EQ(1u, StreamWrite(&value, sizeof value, 1, file));
}
// Origin 2 is the end of the file, so the position told is the length in bytes. The file stays
// positioned there, and the other helpers seek before they read or write.
long Length(PagedFile* file) {
    EXPECT_EQ(0, StreamSeek(file, 0, 2));
    return StreamTell(file);
}

class ViewportAccessTest : public testing::Test {
protected:
    // Number 1 is the overall viewport and numbers 2 to 4 are the ones with access files. All
    // exist before a test makes its first record.
    void SetUp() override {
        list_ = std::make_unique<TestViewportList>();
        overall_ = TestViewportList::Add(1, 1);
        for (int i = 0; i < 3; ++i) views_[i] = TestViewportList::Add(2 + i, 0);
        ASSERT_TRUE(overall_ && views_[0] && views_[1] && views_[2]);
    }
    void TearDown() override {
        list_.reset();
    }

    // The caller owns the record and has to free it with EntityAccessDataFree.
    static EntityAccessData* MakeLong() {
        return EntityAccessDataInitLong(EntityAccessDataAllocLong(kAccessDataLongSize));
    }
    static EntityAccessData* MakeShort() {
        return EntityAccessDataInit(EntityAccessDataAlloc(kAccessDataShortSize));
    }

    std::unique_ptr<TestViewportList> list_;
    Viewport* overall_ = nullptr;
    Viewport* views_[3] = {};
};

TEST_F(ViewportAccessTest, AViewportStartsWithAZeroSlotForEverySerialSoFar) {
    EXPECT_EQ(nullptr, overall_->wordFile) << "the overall viewport has no access file";
    // Made first so that at least one serial exists: the file of the later viewport must also
    // cover serials handed out before that viewport was there.
    EntityAccessData* record = MakeShort();
    ASSERT_NE(nullptr, record);
    Viewport* late = TestViewportList::Add(5, 0);
    ASSERT_NE(nullptr, late);
    const int count = EntityAccessDataSerialCount();
    EXPECT_EQ(static_cast<long>(count) * 4, Length(late->wordFile));
    for (std::uint32_t serial : {0u, static_cast<std::uint32_t>(count - 1)})
        EXPECT_EQ(0u, Slot(late->wordFile, serial));
    EntityAccessDataFree(record);
}

TEST_F(ViewportAccessTest, EachNewRecordZeroesItsOwnSlotInEveryAccessFileAndNothingElse) {
    // The count is also the next serial to be handed out, so the first record gets next and the
    // second next + 1.
    const auto next = static_cast<std::uint32_t>(EntityAccessDataSerialCount());
    // Earlier slots and the slot the next record will take hold a mark; only the new slots may change.
    for (Viewport* view : views_) {
        // Each old slot gets a different mark, so a slot overwritten with its neighbour's value
        // would show as clearly as a zeroed one.
        for (std::uint32_t serial = 0; serial < next; ++serial)
            PutSlot(view->wordFile, serial, kPoison + serial);
        // This lengthens the file by one slot before the record exists. The record must then
        // overwrite the mark with 0; zeros that come from growing the file would not be enough.
        PutSlot(view->wordFile, next, kPoison);
    }
    EntityAccessData* first = MakeShort();
    EntityAccessData* second = MakeLong();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(next, EntityAccessDataSerial(first));
    ASSERT_EQ(next + 1, EntityAccessDataSerial(second));
    EXPECT_EQ(0u, first->overallValue);
    EXPECT_EQ(0u, second->overallValue);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "viewport " << views_[i]->number);
        PagedFile* file = views_[i]->wordFile;
        EXPECT_EQ(static_cast<long>(next + 2) * 4, Length(file));
        EXPECT_EQ(0u, Slot(file, next));
        EXPECT_EQ(0u, Slot(file, next + 1));
        for (std::uint32_t serial = 0; serial < next; ++serial)
            ASSERT_EQ(kPoison + serial, Slot(file, serial));
    }
    EntityAccessDataFree(first);
    EntityAccessDataFree(second);
}

TEST_F(ViewportAccessTest, MakingARecordPutsTheCurrentViewportBack) {
    // Covers the head, a middle viewport, the tail and null. Null must come back as null and not
    // as the head of the list.
    Viewport* const currents[] = {overall_, views_[0], views_[2], nullptr};
    for (Viewport* current : currents) {
        SCOPED_TRACE(testing::Message() << "current " << (current ? current->number : 0));
        CurrentViewport = current;
        EntityAccessData* record = MakeLong();
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(current, CurrentViewport);
        for (Viewport* view : views_) EXPECT_EQ(0u, EntityAccessDataViewportValue(record, view));
        EntityAccessDataFree(record);
    }
}

TEST_F(ViewportAccessTest, AnEmptyListWritesNoSlotAndLeavesNoViewportCurrent) {
    TestViewportList::RemoveAll();
    // There is no access file left to write to, yet making the record must still succeed.
    EntityAccessData* record = MakeShort();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, CurrentViewport);
    EXPECT_EQ(nullptr, ViewportListHead);
    EntityAccessDataFree(record);
}

TEST_F(ViewportAccessTest, EachViewportKeepsItsOwnValueAndTheFlagBitDoesNotMoveTheSlot) {
    EntityAccessData* record = MakeLong();
    EntityAccessData* neighbour = MakeShort();
    ASSERT_TRUE(record && neighbour);
    // One serial gets 100, 101 and 102 in three different files, while the neighbour's slots right
    // beside them must stay 0.
    for (int i = 0; i < 3; ++i) EntityAccessDataSetViewportValue(record, views_[i], 100u + i);
    record->overallValue = 7;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(100u + i, EntityAccessDataViewportValue(record, views_[i]));
        EXPECT_EQ(0u, EntityAccessDataViewportValue(neighbour, views_[i]));
    }
    // The flag shares word0 with the serial, so it has to be masked out before the offset is
    // computed. The value written with the flag set is read back with it clear, which works only
    // if both use the same slot.
    record->word0 |= kAccessDataFlagBit;
    EXPECT_EQ(101u, EntityAccessDataViewportValue(record, views_[1]));
    EntityAccessDataSetViewportValue(record, views_[1], 0xFFFFFFFFu);
    record->word0 &= ~kAccessDataFlagBit;
    EXPECT_EQ(0xFFFFFFFFu, EntityAccessDataViewportValue(record, views_[1]));
    EXPECT_EQ(7u, record->overallValue);
    EntityAccessDataFree(record);
    EntityAccessDataFree(neighbour);
}

TEST_F(ViewportAccessTest, APagedInRecordKeepsItsSerialAndSoItsSlots) {
    for (bool isLong : {false, true}) {
        SCOPED_TRACE(isLong ? "long" : "short");
        EntityAccessData* record = isLong ? MakeLong() : MakeShort();
        ASSERT_NE(nullptr, record);
        EntityAccessDataSetViewportValue(record, views_[2], 77);
        // Has the long size so that either form fits.
        std::uint8_t image[kAccessDataLongSize] = {};
        EXPECT_EQ(isLong ? kAccessDataLongSize : kAccessDataShortSize, EntityAccessDataImage(record, image));
        // The image outlives the record. The serial inside it leads the rebuilt record to the old
        // slot, where 77 still stands after the free.
        EntityAccessDataFree(record);

        const int serials = EntityAccessDataSerialCount();
        EntityAccessData* back = nullptr;
        ASSERT_EQ(0, EntityAccessDataPageIn(image, &back));
        EXPECT_EQ(serials, EntityAccessDataSerialCount()) << "page-in hands out no serial and writes no slot";
        EXPECT_EQ(77u, EntityAccessDataViewportValue(back, views_[2]));
        EXPECT_EQ(0u, EntityAccessDataViewportValue(back, views_[0]));
        EntityAccessDataFree(back);
    }
}

using ViewportAccessDeathTest = ViewportAccessTest;

TEST_F(ViewportAccessDeathTest, ABadAccessFileEndsTheProgram) {
    EntityAccessData* record = MakeShort();
    ASSERT_NE(nullptr, record);
    // The overall viewport has no access file, so the call already fails at positioning. Each exit
    // happens in a child process, and the record stays usable here.
    EXPECT_EXIT(EntityAccessDataViewportValue(record, overall_), testing::ExitedWithCode(1),
                "position the viewport access file for reading");
    EXPECT_EXIT(EntityAccessDataSetViewportValue(record, overall_, 1), testing::ExitedWithCode(1),
                "position the viewport access file for writing");
    // A slot past the end of the file cannot be read.
    EntityAccessData beyond = *record;
    // Only the local copy gets a serial past the count, so the real record can still be freed.
    // Seeking beyond the end succeeds and the read is what fails.
    beyond.word0 = static_cast<std::uint32_t>(EntityAccessDataSerialCount() + 10);
    EXPECT_EXIT(EntityAccessDataViewportValue(&beyond, views_[0]), testing::ExitedWithCode(1),
                "read the viewport access file");
    EntityAccessDataFree(record);
}

}  // namespace viewport_access_test
}  // namespace drafter
