// Viewport records: the list against its look-ups and numbers, the walk, creation and deletion against
// MultipleViewports and the undo calls they record, the layer bits, the display-list file, the stored view
// bytes, the settings copy through the legacy entry and the paper view's defaults.
#include "display/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "editing/editing_hooks.h"
#include "foundation/memory.h"
#include "platform/alloc_fault.h"
#include "tests/editing/undo_log_reader.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace viewport_test {

// Checks viewport records as data: their links, look-ups by number and pixel, creation and
// deletion, layer bits, the display-list file, and the byte and settings forms of a view. The
// functions under test work mainly on CurrentViewport and on globals such as ViewportListHead,
// ActiveChainHead, TiledLayout and MultipleViewports, so a test sets these first. The fixture
// routes undo calls to RecordUndo, which appends them to g_undo; a test clears g_undo just before
// the step it measures.
struct UndoCall {
    int kind;
    const void* address;
    int size;
    int flag;
    std::int16_t valueBefore;
};
std::vector<UndoCall> g_undo;
// Reads a 16-bit value at the address whatever the size says, so it suits only variables such as
// MultipleViewports. Because it reads during the call, it holds the old value only if the caller
// records before it changes the variable.
void RecordUndo(int kind, const void* address, int size, int flag) {
    g_undo.push_back({kind, address, size, flag, *static_cast<const std::int16_t*>(address)});
}

class ViewportTest : public testing::Test {
protected:
    void SetUp() override {
        DisplayServices services;
        // Installed before a viewport exists, because adding a second one already records a change
        // of MultipleViewports.
        services.undoRecordChange = &RecordUndo;
        saved_ = DisplayServicesSet(services);
        g_undo.clear();
    }
    void TearDown() override {
        // Removed while the recorder is still installed, so undo calls made on the way land in
        // g_undo and not in the previous service.
        list_.RemoveAll();
        DisplayServicesSet(saved_);
    }
    // Viewports numbered as given (the first one the head), each with a pixel rectangle.
    std::vector<Viewport*> Make(const std::vector<int>& numbers, int overallFirst = 0) {
        std::vector<Viewport*> made;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            made.push_back(TestViewportList::Add(numbers[i], i == 0 ? overallFirst : 0));
        return made;
    }
    // The corners are inclusive, with x0 <= x1 and y0 <= y1.
    static void Rect(Viewport* v, int x0, int y0, int x1, int y1) {
        v->pixelX0 = x0;
        v->pixelY0 = y0;
        v->pixelX1 = x1;
        v->pixelY1 = y1;
    }

    TestViewportList list_;
    DisplayServices saved_;
};

TEST_F(ViewportTest, NumbersAndLookUpsFollowTheList) {
    struct Case {
        std::vector<int> numbers;
        int next;
    };
    // The next number is the lowest one not in use, whatever the order: {1, 2, 4} has a gap at 3,
    // while {1, 3, 2} has none and gives 4.
    const Case cases[] = {{{1}, 2}, {{1, 2, 4}, 3}, {{1, 3, 2}, 4}, {{1, 5, 2, 3, 4}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numbers.size() << " viewports, next " << c.next);
        const std::vector<Viewport*> made = Make(c.numbers);
        // The tail is current, so a look-up that walked with CurrentViewport and did not put it
        // back would be noticed.
        Viewport* const current = made.back();
        CurrentViewport = current;
        EXPECT_EQ(c.next, ViewportNextNumber());
        for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i], ViewportByNumber(c.numbers[i]));
        EXPECT_EQ(nullptr, ViewportByNumber(c.next));
        EXPECT_EQ(current, CurrentViewport) << "look-ups leave the current viewport";
        list_.RemoveAll();
    }
}

TEST_F(ViewportTest, APixelFindsTheFirstViewportInListOrderThatHoldsIt) {
    struct Case {
        const char* what;
        int tiled;
        int x, y;
        int expected;  // index of the viewport, -1 none
    };
    // 0: the head (200..1000; in the paper layout the overall view, covering everything); 1: 0..99; 2:
    // 99..199 (shares the column x = 99 with 1).
    const Case cases[] = {
        {"inside the second", 1, 150, 10, 2},     {"the shared edge", 1, 99, 10, 1},
        {"an upper corner", 1, 199, 50, 2},       {"outside every one", 1, 300, 300, 0},
        {"paper: overall skipped", 0, 50, 10, 1}, {"paper: only the overall", 0, 300, 300, -1},
        {"below the rectangles", 1, 10, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Viewport*> made = Make({1, 2, 3}, c.tiled ? 0 : 1);
        if (c.tiled) {
            Rect(made[0], 200, 0, 1000, 1000);
        } else {
            // The overall view is first in the list and holds every pixel tested here, so it would
            // win each look-up if the paper layout did not skip it.
            Rect(made[0], -1000, -1000, 1000, 1000);
        }
        Rect(made[1], 0, 0, 99, 50);
        Rect(made[2], 99, 0, 199, 50);
        // With tiles the head is tested like the others: (300, 300) lies in its 200..1000
        // rectangle and finds it. In the paper layout the same pixel finds none.
        TiledLayout = static_cast<std::int16_t>(c.tiled);
        EXPECT_EQ(c.expected < 0 ? nullptr : made[static_cast<std::size_t>(c.expected)],
                  ViewportAtPixel(c.x, c.y));
        list_.RemoveAll();
    }
}

TEST_F(ViewportTest, AWalkThatRunsOffTheEndLeavesTheHeadCurrent) {
    const std::vector<Viewport*> made = Make({1, 2, 3});
    CurrentViewport = made[2];
    std::vector<int> seen;
    // After the tail CurrentViewport becomes null; ViewportEnsureCurrent then answers false and
    // makes the head current, which ends the loop with a usable current viewport.
    for (CurrentViewport = ViewportListHead; ViewportEnsureCurrent(); CurrentViewport = CurrentViewport->next)
        seen.push_back(CurrentViewport->number);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), seen);
    EXPECT_EQ(made[0], CurrentViewport);
}

TEST_F(ViewportTest, CreateCopiesTheRecordResetsItsOwnFieldsAndRecordsMultipleViewports) {
    Viewport* first = TestViewportList::Add(1, 0);
    // The hook value and the history counts must be reset in the copy, while the snap spacing and
    // view height set below must carry over.
    first->hookValue = 9;
    first->historyCount = 4;
    first->historyNext = 2;
    first->snapSpacingX = 2.5;
    first->viewHeight() = 12.0;
    // This array belongs to the first viewport. The copy has to start without one, since a copied
    // pointer would give the memory two owners.
    first->layerBits = static_cast<std::uint8_t*>(MemAllocZeroed(1));
    first->layerBitsLength = 1;
    ASSERT_EQ(0, ViewportLayerBitSet(3));
    // Drops what the set-up recorded, so the single call counted below belongs to ViewportCreate.
    g_undo.clear();

    // Copies the current viewport, here the first, and links the copy behind it in both the list
    // and the chain.
    Viewport* copy = ViewportCreate();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(first, CurrentViewport) << "the copy does not become current";
    EXPECT_EQ(2.5, copy->snapSpacingX);
    EXPECT_EQ(12.0, copy->viewHeight());
    EXPECT_EQ(first->number, copy->number) << "the caller numbers the copy";
    EXPECT_EQ(0, copy->hookValue);
    EXPECT_EQ(nullptr, copy->layerBits);
    EXPECT_EQ(0, copy->layerBitsLength);
    EXPECT_EQ(0, copy->historyCount);
    EXPECT_EQ(0, copy->historyNext);
    EXPECT_NE(nullptr, first->wordFile);
    EXPECT_EQ(nullptr, copy->wordFile) << "the copy makes its own files";
    EXPECT_EQ(nullptr, copy->displayList.listStream);
    // The self pointer must be set anew after the copy; taken over unchanged it would still point
    // at the first viewport.
    EXPECT_EQ(copy, copy->self);
    EXPECT_EQ(copy, first->next);
    EXPECT_EQ(copy, first->chainNext);
    EXPECT_EQ(nullptr, copy->next);
    EXPECT_EQ(nullptr, copy->chainNext);
    ASSERT_EQ(1u, g_undo.size());
    EXPECT_EQ(0, g_undo[0].kind);
    EXPECT_EQ(&MultipleViewports, g_undo[0].address);
    // MultipleViewports is a 16-bit variable. It was 0 with one viewport and becomes 1 with the
    // second.
    EXPECT_EQ(2, g_undo[0].size);
    EXPECT_EQ(1, g_undo[0].flag);
    EXPECT_EQ(0, g_undo[0].valueBefore) << "recorded before the change";
    EXPECT_EQ(1, MultipleViewports);
}

TEST_F(ViewportTest, WithoutServicesTheUndoLogGetsMultipleViewportsAsARegionValue) {
    // With an empty set of services the change has to reach the undo log itself.
    DisplayServicesSet(DisplayServices{});
    // The log is an unnamed temporary stream.
    EditingAppHooks app = EditingAppHooksGet();
    const EditingAppHooks savedApp = app;
    app.tempFileOpenNamed = [](const char*) { return StreamOpen(nullptr, "t"); };
    EditingAppHooksInstall(app);
    const int state = UndoStateGet();
    // Starts from an empty log after the stream hook is in place, so what is read below comes from
    // the two additions.
    UndoLogReset();
    UndoStateSet(2);
    TestViewportList::Add(1, 0);
    // The second viewport turns MultipleViewports from 0 to 1, which is the one value record
    // expected.
    TestViewportList::Add(2, 0);
    // Read before the reset that follows, which ends this log.
    const std::vector<undo_log_reader::Record> records = undo_log_reader::LogRecords();
    UndoLogReset();
    UndoStateSet(state);
    EditingAppHooksInstall(savedApp);
    std::vector<undo_log_reader::Record> values;
    // The log may hold records of other classes; only value records count here.
    for (const auto& r : records)
        if ((r.code & kUndoClassMask) == kUndoClassValue) values.push_back(r);
    ASSERT_EQ(1u, values.size());
    // Region (2), offset (2), size (2), the old value (2): no address.
    ASSERT_EQ(8u, values[0].payload.size());
    // Bytes 4 and 6 are the low bytes of the size and of the old value: a size of 2 and a former
    // value of 0.
    EXPECT_EQ(2, values[0].payload[4]);
    EXPECT_EQ(0, values[0].payload[6]);
    EXPECT_EQ(1, MultipleViewports);
}

TEST_F(ViewportTest, DeleteUnlinksFromBothListsAndTracksMultipleViewports) {
    struct Case {
        int count;
        int deleted;  // index
        int multipleAfter;
    };
    // MultipleViewports stays 1 while at least two viewports remain: deleting one of three keeps
    // it, deleting one of two clears it. The cases cover the head, the middle and the tail, each
    // of which needs different links changed.
    const Case cases[] = {{2, 1, 0}, {2, 0, 0}, {3, 1, 1}, {3, 2, 1}, {3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " viewports, delete #" << c.deleted);
        std::vector<int> numbers;
        for (int i = 0; i < c.count; ++i) numbers.push_back(i + 1);
        std::vector<Viewport*> made = Make(numbers);
        // ViewportDelete takes no argument: it removes the current viewport and answers the one
        // that followed it in the list, or null after the tail.
        CurrentViewport = made[static_cast<std::size_t>(c.deleted)];
        g_undo.clear();
        Viewport* const expectedNext =
            c.deleted + 1 < c.count ? made[static_cast<std::size_t>(c.deleted + 1)] : nullptr;
        // Closed while the viewport is still current, because the call works on the current
        // viewport.
        if (CurrentViewport->wordFile) ViewportWordsClose();
        EXPECT_EQ(expectedNext, ViewportDelete());
        // What is left of made is the expected order of both the list and the chain.
        made.erase(made.begin() + c.deleted);
        std::vector<Viewport*> list, chain;
        for (Viewport* v = ViewportListHead; v; v = v->next) list.push_back(v);
        for (Viewport* v = ActiveChainHead; v; v = v->chainNext) chain.push_back(v);
        EXPECT_EQ(made, list);
        EXPECT_EQ(made, chain);
        EXPECT_EQ(c.multipleAfter, MultipleViewports);
        // One record is made for each deletion, even where the value stays 1. The old value is 1
        // in every case, as each starts with two or more viewports.
        ASSERT_EQ(1u, g_undo.size());
        EXPECT_EQ(1, g_undo[0].valueBefore);
        // The viewport that was current is gone, so a live one is named before the rest are
        // removed.
        CurrentViewport = ViewportListHead;
        list_.RemoveAll();
    }
}

TEST_F(ViewportTest, DeleteAllKeepsOnlyThePaperViewAndLeavesItCurrent) {
    const std::vector<Viewport*> made = Make({1, 2, 3}, 1);
    // The current viewport is one of those to be deleted, so the call has to make another one
    // current.
    CurrentViewport = made[2];
    ViewportsDeleteAll();
    EXPECT_EQ(&OverallPaperView, ViewportListHead);
    EXPECT_EQ(nullptr, OverallPaperView.next);
    EXPECT_EQ(&OverallPaperView, CurrentViewport);
    EXPECT_EQ(0, MultipleViewports);
    ASSERT_FALSE(g_undo.empty());
    EXPECT_EQ(0, g_undo.back().kind);
}

TEST_F(ViewportTest, LayerBitsGrowZeroedAndReadZeroBeyondTheArray) {
    Viewport* v = TestViewportList::Add(1, 0);
    v->layerBits = static_cast<std::uint8_t*>(MemAllocZeroed(1));
    v->layerBitsLength = 1;
    struct Case {
        int set;
        int length;
    };
    // Each step sets one bit; every bit set so far stays set, every other reads 0.
    const Case steps[] = {{0, 1}, {7, 1}, {8, 2}, {100, 13}, {3, 13}, {800, 101}};
    std::vector<int> set;
    for (const Case& c : steps) {
        SCOPED_TRACE(testing::Message() << "bit " << c.set);
        ASSERT_EQ(0, ViewportLayerBitSet(c.set));
        set.push_back(c.set);
        EXPECT_EQ(c.length, v->layerBitsLength);
        // 960 bits reach past the largest array of 101 bytes, or 808 bits, so reads beyond the end
        // are covered in each step.
        for (int n = 0; n < 8 * 120; ++n) {
            const bool expected = std::find(set.begin(), set.end(), n) != set.end();
            ASSERT_EQ(expected ? 1 : 0, ViewportBitTest(v, n)) << "bit " << n;
        }
    }
    EXPECT_EQ(0, ViewportBitTest(v, 1 << 20)) << "far beyond the array";
    // A negative number reads 0 and must not index in front of the array.
    EXPECT_EQ(0, ViewportBitTest(v, -1));
}

TEST_F(ViewportTest, AFailedGrowthAnswersMinusOneAndKeepsTheOldArray) {
    Viewport* v = TestViewportList::Add(1, 0);
    v->layerBits = static_cast<std::uint8_t*>(MemAllocZeroed(1));
    v->layerBitsLength = 1;
    ASSERT_EQ(0, ViewportLayerBitSet(5));
    std::uint8_t* const before = v->layerBits;
    // Makes the next allocation fail; bit 5000 needs 626 bytes, so the array of 1 byte has to
    // grow.
    AllocFaultInject(1);
    const int result = ViewportLayerBitSet(5000);
    // Read before the clear, and cleared before the first ASSERT, so a failing check cannot leave
    // the fault armed for later tests.
    const bool failed = AllocFaultHappened();
    AllocFaultClear();
    ASSERT_TRUE(failed);
    EXPECT_EQ(-1, result);
    // The same pointer, the old length and bit 5 together show that the old array is given up only
    // once a new one exists.
    EXPECT_EQ(before, v->layerBits);
    EXPECT_EQ(1, v->layerBitsLength);
    EXPECT_EQ(1, ViewportBitTest(v, 5));
    EXPECT_EQ(0, ViewportBitTest(v, 5000));
}

TEST_F(ViewportTest, TheDisplayListFileIsWrittenAndReadAtAnOffsetAndFailuresAreCodes) {
    TestViewportList::Add(1, 0);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(kDisplayListSeekWriteFailed, DisplayListWriteAt(0, 0, "abcd", 4)) << "no file yet";
    EXPECT_EQ(kDisplayListSeekReadFailed, DisplayListReadAt(0, 0, buffer, 4));
    // Opens the missing list file of the current viewport; until then both calls fail at the seek.
    ViewportStateRequire();
    ASSERT_NE(nullptr, CurrentViewport->displayList.listStream);
    // The position is the sum of the first two arguments: 100 + 20 here and 110 + 10 below both
    // mean byte 120.
    EXPECT_EQ(0, DisplayListWriteAt(100, 20, "abcd", 4));
    EXPECT_EQ(0, DisplayListReadAt(110, 10, buffer, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "abcd", 4));
    // The file ends at byte 124, so from 122 only 2 of the 4 bytes are there. The seek succeeds
    // and the short read gives the code.
    EXPECT_EQ(kDisplayListReadFailed, DisplayListReadAt(122, 0, buffer, 4)) << "past the end";
    ViewportListFileDiscard();
    EXPECT_EQ(nullptr, CurrentViewport->displayList.listStream);
}

// Assembles the value from eight bytes with the least significant first, so the check does not
// depend on the byte order of the machine. The memcpy turns the bits into a double without an
// aliasing problem.
double RealAt(const std::uint8_t* at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | at[i];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST_F(ViewportTest, TheStoredViewHasItsFieldsAtTheirOffsetsAndLeavesTheReservedBytes) {
    Viewport* v = TestViewportList::Add(1, 0);
    v->viewHeight() = 1.5;
    v->viewCentreX = 2.5;
    v->viewCentreY = 3.5;
    v->viewDirection() = Vector3(4.5, 5.5, 6.5);
    // The two bytes differ so that their order shows: 0x02 must be at offset 48 and 0x01 at 49.
    // The view mode below is checked the same way.
    v->viewKind = 0x0102;
    v->viewTarget = Point3(7.5, 8.5, 9.5);
    v->lensLength() = 10.5;
    v->twistAngle = 11.5;
    v->viewMode = 0x0305;
    v->frontClip() = 12.5;
    v->backClip() = 13.5;
    std::uint8_t record[kStoredViewSize];
    // A filler that shows which bytes ViewportSaveView leaves alone: 50..55 and 98..103, the gaps
    // between each 16-bit field and the next real.
    std::memset(record, 0xEE, sizeof record);
    ViewportSaveView(record);
    const struct {
        int offset;
        double value;
    } reals[] = {{0, 1.5},  {8, 2.5},  {16, 3.5},  {24, 4.5},  {32, 5.5},   {40, 6.5},  {56, 7.5},
                 {64, 8.5}, {72, 9.5}, {80, 10.5}, {88, 11.5}, {104, 12.5}, {112, 13.5}};
    // Exact comparison works because every value is a half, which a double holds without rounding,
    // and each is different, so a swapped field is noticed.
    for (const auto& r : reals) EXPECT_EQ(r.value, RealAt(record + r.offset)) << "offset " << r.offset;
    EXPECT_EQ(0x02, record[48]);
    EXPECT_EQ(0x01, record[49]);
    EXPECT_EQ(0x05, record[96]);
    EXPECT_EQ(0x03, record[97]);
    for (int i : {50, 51, 52, 53, 54, 55, 98, 99, 100, 101, 102, 103}) EXPECT_EQ(0xEE, record[i]) << i;
}

TEST_F(ViewportTest, SettingsGoToTheEntryInOrderAndComeBackEqual) {
    Viewport* v = TestViewportList::Add(1, 0);
    // The order is that of the entry: the first 18 reals belong in viewportFirst and the other 7
    // in viewportLast. Reordering this array breaks the index checks below.
    double* reals[] = {&v->cornerX0,          &v->cornerY0,          &v->cornerX1,      &v->cornerY1,
                       &v->viewTarget.x,      &v->viewTarget.y,      &v->viewTarget.z,  &v->viewDirection().x,
                       &v->viewDirection().y, &v->viewDirection().z, &v->twistAngle,    &v->viewHeight(),
                       &v->viewCentreX,       &v->viewCentreY,       &v->aspectRatio(), &v->lensLength(),
                       &v->frontClip(),       &v->backClip(),        &v->snapAngle,     &v->snapBaseX,
                       &v->snapBaseY,         &v->snapSpacingX,      &v->snapSpacingY,  &v->gridSpacingX,
                       &v->gridSpacingY};
    std::int16_t* words[] = {&v->viewMode, &v->curveResolution, &v->fastZoom,  &v->markerSetting,
                             &v->snapOn,   &v->gridOn,          &v->snapStyle, &v->isoPlane};
    for (int i = 0; i < 25; ++i) *reals[i] = 1.0 + i;
    for (int i = 0; i < 8; ++i) *words[i] = static_cast<std::int16_t>(100 + i);
    // Replaces the 100 from the loop with real mode bits, because the view and clip flags derived
    // from them are checked at the end.
    v->viewMode = kViewModePerspective | kViewModeBackClip;
    LegacyTableEntry* entry = LegacyViewportEntry();
    entry->flags = 0x41;
    ViewportToSettings();
    EXPECT_EQ(0, entry->flags) << "the flags byte is cleared first";
    for (int i = 0; i < 18; ++i) EXPECT_EQ(1.0 + i, entry->viewportFirst[i]) << i;
    EXPECT_EQ(kViewModePerspective | kViewModeBackClip, entry->viewportWords[0]);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(100 + i, entry->viewportWords[i]) << i;
    // viewportLast continues where the first 18 stopped: reals[18] is 1 + 18 = 19.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(19.0 + i, entry->viewportLast[i]) << i;

    Viewport* other = TestViewportList::Add(2, 0);
    // ViewportFromSettings writes into the current viewport, so the values left in the shared
    // entry now go to a different record.
    CurrentViewport = other;
    ViewportFromSettings();
    CurrentViewport = v;
    for (int i = 0; i < 25; ++i) {
        // The field's byte offset within v finds the same field in other, so one table of pointers
        // serves both records.
        const auto offset = reinterpret_cast<const char*>(reals[i]) - reinterpret_cast<const char*>(v);
        EXPECT_EQ(*reals[i], *reinterpret_cast<const double*>(reinterpret_cast<const char*>(other) + offset))
            << i;
    }
    for (int i = 0; i < 8; ++i) {
        const auto offset = reinterpret_cast<const char*>(words[i]) - reinterpret_cast<const char*>(v);
        EXPECT_EQ(*words[i],
                  *reinterpret_cast<const std::int16_t*>(reinterpret_cast<const char*>(other) + offset))
            << i;
    }
    EXPECT_EQ(kViewPerspective, other->geometry.viewFlags & kViewPerspective) << "the flags follow viewMode";
    // Only the back clip bit was set in viewMode, so clipFlags must hold that bit and nothing for
    // the front.
    EXPECT_EQ(kClipBackOn, other->geometry.clipFlags);
}

TEST_F(ViewportTest, PaperViewDefaultsCopyTheZeroedBackClipIntoItsFrontClip) {
    Viewport* v = TestViewportList::Add(1, 0);
    // Different nonzero values show the order of the steps: this back clip is zeroed first and
    // then copied to the paper view's front clip. Copying first would leave 7.0 there, and not
    // copying would leave 3.0.
    v->backClip() = 7.0;
    OverallPaperView.frontClip() = 3.0;
    EXPECT_EQ(kPaperViewInitDone, PaperViewInitDefaults());
    EXPECT_EQ(0.0, v->backClip());
    EXPECT_EQ(0.0, OverallPaperView.frontClip());
    EXPECT_EQ(1, OverallPaperView.fastZoom);
    EXPECT_EQ(kPaperViewCurveResolution, OverallPaperView.curveResolution);
    EXPECT_EQ(1.0, OverallPaperView.viewDirection().z);
    EXPECT_EQ(1, OverallPaperView.markerSetting);
    EXPECT_EQ(kPaperViewDefaultSnap, OverallPaperView.snapSpacingY);
}

TEST_F(ViewportTest, LayoutQueriesAnswerForTheCurrentViewportOrThePaperView) {
    Viewport* v = TestViewportList::Add(1, 0);
    v->displayHeight = 10.0;
    v->aspectRatio() = 2.0;
    v->windowXMax() = 7.0;
    OverallPaperView.displayHeight = 4.0;
    OverallPaperView.aspectRatio() = 0.5;
    OverallPaperView.windowXMax() = 3.0;
    TiledLayout = 1;
    // The width is the display height times the aspect ratio: 10 * 2 = 20 for the current viewport
    // and, once TiledLayout is 0, 4 * 0.5 = 2 for the paper view.
    EXPECT_EQ(20.0, LayoutViewWidth());
    EXPECT_EQ(7.0, LayoutWindowXMax());
    EXPECT_EQ(1, TiledLayoutIsOne());
    TiledLayout = 0;
    EXPECT_EQ(2.0, LayoutViewWidth());
    EXPECT_EQ(4.0, LayoutViewHeight());
    EXPECT_EQ(3.0, LayoutWindowXMax());
    EXPECT_EQ(0, TiledLayoutIsOne());
}

}  // namespace viewport_test
}  // namespace drafter
