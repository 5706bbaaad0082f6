// Display lists: item sequences against their exact bytes and read back, the reader's refill, end mark,
// skipped bytes and layers switched off and on, drawing of items, the space test, append passes, the
// bracket's list steps and list file errors.
#include "display/display_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace display_list_test {

using Bytes = std::vector<int>;
using Items = std::vector<std::vector<int>>;

// A vector into every viewport of the active chain, as the drawing primitives send it.
void ChainVector(int kind, int x1, int y1, int x2, int y2) {
    // DisplayListWriteVector records into CurrentViewport, so each viewport of the chain has to be
    // made current before its call.
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        DisplayListWriteVector(kind, x1, y1, x2, y2);
    }
    // The head of the chain stays current afterwards, not the viewport that was current before. A
    // test that needs a particular viewport sets CurrentViewport again.
    CurrentViewport = ActiveChainHead;
}

// The window's unflushed bytes of a viewport.
Bytes WindowOf(const Viewport* v) {
    // Only the bytes below writePos are pending, and a flush moves them to the list stream. They
    // are widened to int so that they compare with plain literals and print as numbers.
    return Bytes(v->displayList.window, v->displayList.window + v->displayList.writePos);
}

// The flushed list of the current viewport, from position on.
Bytes FileOf(std::uint32_t position = 0) {
    const ViewportDisplayList& l = CurrentViewport->displayList;
    // The subtraction is unsigned, so position must not lie beyond listEnd. A position equal to
    // listEnd gives an empty result without a read.
    std::vector<std::uint8_t> bytes(l.listEnd - position);
    if (!bytes.empty()) {
        EXPECT_EQ(0, DisplayListReadAt(static_cast<long>(position), 0, bytes.data(), bytes.size()));
    }
    return Bytes(bytes.begin(), bytes.end());
}

// Every item of the current viewport's chunk at position, with its layer and colour.
Items ReadChunk(std::uint32_t position) {
    // Reading starts at the given file position with layer 0 and colour 0, so an item reports 0
    // until a layer or colour record comes before it. The reader is left at the end of the chunk,
    // and a further DisplayListRead then gives -1.
    DisplayListPositionAt(position, 0, 0);
    Items items;
    while (DisplayListRead() == 0) {
        // Each read overwrites the one global DisplayListItem, so its four words are copied out
        // together with the layer and colour in force at that moment.
        const DisplayListItemRecord& i = DisplayListItem;
        const ViewportDisplayList& l = CurrentViewport->displayList;
        items.push_back({i.w0, i.w1, i.w2, i.w3, l.currentLayer, l.currentColour});
    }
    return items;
}

// Gives each test two viewports with freshly started lists and v1_ current. The display list code
// works on globals, so whatever a test changes there lasts until TearDown or a later test sets it
// again.
class DisplayListTest : public testing::Test {
protected:
    void SetUp() override {
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        StartAll();
        // StartAll leaves the last viewport of the list current, so v1_ is selected again here.
        CurrentViewport = v1_;
    }
    void TearDown() override {
        Viewport* const overall = &OverallPaperView;
        // The overall paper view becomes current before the fixture's viewports go away with
        // list_, so that CurrentViewport does not point at one of them. Its list file is closed
        // too, because the replay test gives it a list.
        CurrentViewport = overall;
        DisplayListFileClose();
        LayerColourTableClear();
        ChainHold = 0;
        EraseFlag = RedrawFlag = 0;
        EntityRecord().PaperSpace = 0;
    }
    static void StartAll() {
        // Walks the full viewport list through next, not the active chain through chainNext,
        // because DisplayListStart works on the current viewport alone.
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            CurrentViewport = v;
            DisplayListStart();
        }
    }
    // An entity start of kind 1 (no entity to open) on the chain.
    static void EntityStart(int layer, int colour) { DisplayListWriteAttr(1, layer, colour, kNullObjectId); }

    TestViewportList list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
};

// x1 = 1, y1 = 2, x2 = 3, y2 = 0x01020304 as a vector record.
const Bytes kVector{0x00, 0, 0, 0x01, 2, 0, 0, 0, 3, 0, 0, 0, 4, 3, 2, 1};

TEST_F(DisplayListTest, ItemSequencesGiveTheirExactBytes) {
    // The y2 value 0x01020304 makes the byte order visible: it is stored as 4, 3, 2, 1, low byte
    // first, as are y1 and x2. The first x is stored high byte first, so a vector record of a
    // small x begins with 0x00 and cannot be taken for an item code such as 0xC4.
    const auto vector = [] { ChainVector(1, 1, 2, 3, 0x01020304); };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Four different bytes, so a reference written in the wrong order would show; the low byte
    // 0x44 comes first.
    const ObjectId ref = 0x11223344;
    const Bytes refBytes{0x44, 0x33, 0x22, 0x11};
    struct Case {
        const char* name;
        std::function<void()> steps;
        Bytes expected;
    };
    // Layer and colour records are written just before the vector that needs them, and only if the
    // value differs from the last one recorded. A fresh list stands at layer 0 and colour 256, so
    // the first case has no prefix. A layer takes two bytes, low first (300 is 0x012C, hence 0x2C,
    // 0x01), and a colour takes one.
    const std::vector<Case> cases = {
        {"same layer and colour: 16 bytes", [&] { EntityStart(0, 256), vector(); }, kVector},
        {"layer and colour change first", [&] { EntityStart(5, 3), vector(); },
         cat({{0xC4, 5, 0, 0xC5, 3}, kVector})},
        {"colour 0 is recorded as 7", [&] { EntityStart(0, 0), vector(); }, cat({{0xC5, 7}, kVector})},
        {"only changes are written", [&] { EntityStart(2, 256), vector(), vector(); },
         cat({{0xC4, 2, 0}, kVector, kVector})},
        {"colour change item", [&] { EntityStart(0, 256), DisplayListWriteAttr(30, 0, 9, 0), vector(); },
         cat({{0xC5, 9}, kVector})},
        {"layer change item", [&] { EntityStart(0, 256), DisplayListWriteAttr(31, 300, 0, 0), vector(); },
         cat({{0xC4, 0x2C, 0x01}, kVector})},
        {"polygon with centroid",
         [&] {
             // A second word of -1 selects the form with a centroid: 0xC1 is followed by 10 and 20
             // as four-byte values, low byte first, and 0xC3 closes the polygon.
             EntityStart(0, 256);
             ChainVector(2, 0, -1, 10, 20);
             ChainVector(1, 1, 2, 3, 0x01020304);
             ChainVector(4, 0, 0, 0, 0);
         },
         cat({{0xC1, 10, 0, 0, 0, 20, 0, 0, 0}, kVector, {0xC3}})},
        {"polygon with a count and edges",
         [&] {
             // A second word of -2 selects the form with a count: 0xC2 is followed by the number 3
             // in a single byte. The kind 3 edge has the same 16 bytes as a plain vector.
             EntityStart(0, 256);
             ChainVector(2, 0, -2, 3, 0);
             ChainVector(3, 1, 2, 3, 0x01020304);
             ChainVector(4, 0, 0, 0, 0);
         },
         cat({{0xC2, 3}, kVector, {0xC3}})},
        {"start markers 5 18 25 27",
         [&] {
             // Four starts in a row leave just the five bytes of the last one. The 0xC6 record of
             // kind 5, which the next case shows by itself, is gone from the window by then.
             DisplayListWriteAttr(5, 0, 256, 0);
             DisplayListWriteAttr(18, 0, 256, 0);
             DisplayListWriteAttr(25, 0, 256, 0);
             DisplayListWriteAttr(27, 0, 256, 0);
         },
         {0xD0, 0, 0, 0, 0}},
        {"block-reference start marker", [&] { DisplayListWriteAttr(5, 0, 256, 0); }, {0xC6, 0, 0, 0, 0}},
        {"later kinds with references",
         [&] {
             // Each of these kinds writes one code and then the reference, seven records of five
             // bytes. Kinds 17 and 19 share 0xC6 with kind 5, and kind 28 shares 0xD0 with kind
             // 27.
             EntityStart(0, 256);
             for (int kind : {13, 14, 15, 17, 19, 26, 28}) DisplayListWriteAttr(kind, 0, 256, ref);
         },
         cat({{0xC7}, refBytes, {0xC8}, refBytes, {0xC9}, refBytes, {0xC6}, refBytes, {0xC6}, refBytes, {0xCF},
              refBytes, {0xD0}, refBytes})},
        {"later kinds without payload; 4, 11 and 16 write nothing",
         [&] {
             // The reference is passed for all nine kinds but must not appear in the window: the
             // kinds that write here leave a bare code byte.
             EntityStart(0, 256);
             for (int kind : {20, 23, 21, 24, 22, 4, 11, 16, 12}) DisplayListWriteAttr(kind, 0, 256, ref);
         },
         {0xCB, 0xCB, 0xCC, 0xCC, 0xCD}},
        {"sub-entity marker", [&] { EntityStart(0, 256), DisplayListWriteAttr(32, 0, 0, ref); },
         cat({{0xD1}, refBytes})},
        {"bracket markers 16 17 19 28",
         [&] {
             // The bracket has its own meaning for a kind number. As an attribute, 16 writes
             // nothing and 17 opens a record with 0xC6; as brackets they write 0xCA and 0xCC.
             EntityStart(0, 256);
             for (int kind : {16, 17, 19, 28}) DisplayListEntityBracket(kind);
         },
         {0xCA, 0xCC, 0xCC, 0xCC}},
        {"bracket 29 drops the unflushed bytes", [&] { EntityStart(0, 256), vector(), DisplayListEntityBracket(29); },
         {}},
    };
    for (const Case& c : cases) {
        // New lists for every case put the writer back to layer 0 and colour 256 with an empty
        // window; otherwise one case's layer would suppress the record that the next one expects.
        StartAll();
        CurrentViewport = v1_;
        c.steps();
        EXPECT_EQ(c.expected, WindowOf(v1_)) << c.name;
        // The steps call DisplayListWriteAttr and DisplayListEntityBracket once, with one viewport
        // current, yet both windows must match: these two serve the whole chain themselves, unlike
        // DisplayListWriteVector.
        EXPECT_EQ(c.expected, WindowOf(v2_)) << c.name << ": every chained viewport";
    }
}

TEST_F(DisplayListTest, ChunksReadBackEqualAndAloneAcrossFlushesAndRefills) {
    EntityStart(4, 2);
    ChainVector(1, 1, 2, 3, 0x01020304);
    DisplayListWriteAttr(30, 0, 256, 0);
    ChainVector(1, 7, 8, 9, 10);
    DisplayListWriteAttr(32, 0, 0, 77);
    DisplayListEntityBracket(1);
    // chunkStart describes the latest closed chunk, so it has to be saved before the second entity
    // replaces it.
    const std::uint32_t first = v1_->displayList.chunkStart;
    EXPECT_EQ(1u, first) << "position 0 is the list's own end mark";
    EXPECT_EQ(0xC0, FileOf()[0]);
    // A second entity of 300 vectors: several flushes and refills.
    EntityStart(0, 256);
    // 300 records of 16 bytes make 4800 bytes. Every vector has different coordinates, so one
    // lost, repeated or cut at a refill would show in the comparison below.
    for (int i = 0; i < 300; ++i) ChainVector(1, i, i + 1, 0x00FFFFFF - i, i * 3);
    DisplayListEntityBracket(1);
    const std::uint32_t second = v1_->displayList.chunkStart;

    CurrentViewport = v1_;
    // Colour 256 reads back as 0. The sub-entity marker comes back as an item too: its first word
    // is 0, its second and fourth are -17, and the reference 77 stands between them.
    EXPECT_EQ((Items{{1, 2, 3, 0x01020304, 4, 2}, {7, 8, 9, 10, 4, 0}, {0, -17, 77, -17, 4, 0}}), ReadChunk(first));
    EXPECT_EQ(77, LastMarkerValue);
    const Items many = ReadChunk(second);
    ASSERT_EQ(300u, many.size());
    for (int i = 0; i < 300; ++i) EXPECT_EQ((std::vector<int>{i, i + 1, 0x00FFFFFF - i, i * 3, 0, 0}), many[i]);
    // Position 0 holds the end mark 0xC0, so an entity whose list position word is zero stops the
    // reader at once instead of replaying some other chunk.
    EXPECT_EQ(Items{}, ReadChunk(0)) << "a cleared entity word replays nothing";
    EXPECT_EQ(-1, DisplayListRead()) << "the end stays the end";
    CurrentViewport = v2_;
    // Both lists were started together and received the same bytes, so a chunk position taken from
    // v1_ is valid for v2_ as well.
    EXPECT_EQ(3u, ReadChunk(first).size()) << "the other chained viewport holds the same chunk";
}

TEST_F(DisplayListTest, ReaderRefillsEndMarksSkipsAndDropsOffLayers) {
    // Written raw: skipped bytes, a vector on layer 3, a layer change to 0 and a second vector, no end mark.
    EntityStart(0, 256);
    ViewportDisplayList& l = v1_->displayList;
    // The layout is 83 bytes: 5 before the first vector, 16 for it, 22 from 0xE7 to the colour
    // record, then 40 skipped bytes. The length matters below, where the reader is stopped after a
    // refill of 36 bytes and after a count of 21.
    const Bytes raw = [] {
        Bytes b{0xD2, 0xFF, 0xC4, 3, 0};
        b.insert(b.end(), kVector.begin(), kVector.end());
        b.insert(b.end(), {0xE7, 0xC4, 0, 0, 0x00, 0, 0, 5, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0xC5, 4});
        for (int i = 0; i < 40; ++i) b.push_back(0xD5);
        return b;
    }();
    // The bytes go straight into the window, past the writer's own records, so writePos must move
    // with them or the flush would not take them.
    for (int byte : raw) l.window[l.writePos++] = static_cast<std::uint8_t>(byte);
    DisplayListFlush();
    // The second vector has colour 0 although a record for colour 4 is in the data, because that
    // record follows the vector and a change applies only to what comes after it.
    const Items both{{1, 2, 3, 0x01020304, 3, 0}, {5, 6, 7, 8, 0, 0}};
    EXPECT_EQ(both, ReadChunk(1)) << "0xD2..0xFF between items are skipped";

    // A negative colour switches a layer off. The reader drops the vector on layer 3 but still
    // follows the change to layer 0, so the second vector comes through. The test is made at
    // reading time, hence no rewrite is needed when the layer comes on again.
    LayerColourSet(3, -5);
    EXPECT_EQ((Items{{5, 6, 7, 8, 0, 0}}), ReadChunk(1)) << "layer 3 off";
    LayerColourSet(3, 5);
    EXPECT_EQ(both, ReadChunk(1)) << "on again: the list was not touched";

    // The first refill reads 36 bytes only.
    DisplayListPositionAt(1, 0, 0);
    ASSERT_EQ(0, DisplayListRead());
    // The chunk starts at position 1, so the reader has reached 37. Those 36 bytes hold the first
    // vector whole, at offsets 5 to 20, and cut the second, which spans offsets 25 to 40.
    EXPECT_EQ(1u + 36u, l.readFilePos);

    // A byte count that runs out inside the window: the reader's end mark, though the file holds more.
    DisplayListPositionAt(1, 0, 0);
    // 21 is exactly the first five bytes plus one vector of 16, so the count runs out on a record
    // boundary.
    l.bytesLeft = 21;
    l.shortRefill = 0;
    ASSERT_EQ(0, DisplayListRead());
    // The reader puts its own end mark just behind the valid data, at window[21], and so the next
    // read stops there and does not go on to the second vector.
    EXPECT_EQ(0xC0, l.window[l.dataEnd]);
    EXPECT_EQ(21, l.dataEnd);
    EXPECT_EQ(-1, DisplayListRead());
    EXPECT_LT(l.readFilePos, l.listEnd);
}

TEST_F(DisplayListTest, ItemsAreDrawnWithTheirLayerAndColour) {
    RecordingDriver driver;
    LayerColourSet(2, 6);
    LayerColourSet(3, -1);
    EntityStart(2, 256);
    DisplayListWriteVector(1, 1, 1, 5, 5);  // colour 0: the layer's colour
    DisplayListWriteAttr(30, 0, 4, 0);
    DisplayListWriteVector(1, 2, 2, 6, 6);
    // While erasing, the driver gets colour 0, but the list keeps the current colour 4. The replay
    // further down depends on this difference.
    EraseFlag = 1;
    DisplayListWriteVector(1, 3, 3, 7, 7);
    EraseFlag = 0;
    DisplayListWriteAttr(31, 3, 0, 0);
    DisplayListWriteVector(1, 4, 4, 8, 8);  // layer 3 is off: recorded, not drawn
    // Fill mode 2: vertices collected, nothing drawn until the end; a twelfth vertex is dropped.
    DisplayListWriteAttr(31, 2, 0, 0);
    // The count says 12, but the vertex store keeps 11. The vertices 0 to 10 survive, so the last
    // one held has x = 10, and the driver is told 11 at both ends of the polygon.
    DisplayListWriteVector(2, 0, -2, 12, 0);
    for (int i = 0; i < 12; ++i) DisplayListWriteVector(3, i, 100 + i, 0, 0);
    EXPECT_EQ(2, v1_->displayList.polygonMode);
    EXPECT_EQ(11, v1_->displayList.polygonCount);
    EXPECT_EQ(10, v1_->displayList.polygonVertices[10][0]);
    DisplayListWriteVector(4, 0, 0, 0, 0);
    EXPECT_EQ(0, v1_->displayList.polygonMode);
    // The polygon reaches the driver at its end, vertex by vertex between two (count, -fill) calls.
    std::vector<std::string> polygon{"polygon 11 -2"};
    for (int i = 0; i < 11; ++i) polygon.push_back("polygon " + std::to_string(i) + " " + std::to_string(100 + i));
    polygon.push_back("polygon 11 -2");
    std::vector<std::string> drawn{"vector 1 1 5 5 6 0 0 0", "vector 2 2 6 6 4 0 0 0", "vector 3 3 7 7 0 0 0 0"};
    drawn.insert(drawn.end(), polygon.begin(), polygon.end());
    EXPECT_EQ(drawn, driver.Calls());
    DisplayListEntityBracket(1);

    // A redraw from the list gives the same calls.
    const auto before = driver.Calls();
    // Replay reads the closed chunk item by item, and DisplayListApplyAttrs draws the item just
    // read. The vector on layer 3 is in the list but reaches the driver in neither pass.
    DisplayListPositionAt(v1_->displayList.chunkStart, 0, 0);
    while (DisplayListRead() == 0) DisplayListApplyAttrs();
    const std::vector<std::string> again(driver.Calls().begin() + before.size(), driver.Calls().end());
    std::vector<std::string> redrawn{"vector 1 1 5 5 6 0 0 0", "vector 2 2 6 6 4 0 0 0", "vector 3 3 7 7 4 0 0 0"};
    redrawn.insert(redrawn.end(), polygon.begin(), polygon.end());
    EXPECT_EQ(redrawn, again)
        << "the erase colour is not recorded";
}

TEST_F(DisplayListTest, MarkersFollowTheSpaceOfTheEntityInThePaperLayout) {
    // The viewports from SetUp are removed here, so v1_ and v2_ must not be used in the rest of
    // this test.
    TestViewportList::RemoveAll();
    Viewport* overall = TestViewportList::Add(1, 1);
    Viewport* floating = TestViewportList::Add(2, 0);
    StartAll();
    TiledLayout = 0;
    for (int paper : {1, 0}) {
        EntityRecord().PaperSpace = static_cast<std::int16_t>(paper);
        DisplayListWriteAttr(5, 0, 256, 0);
        DisplayListEntityBracket(16);
        const Bytes marked{0xC6, 0, 0, 0, 0, 0xCA};
        // In the second round the overall view must be empty although the first round left six
        // bytes in it: an entity start clears the window even of a viewport that gets no marker.
        EXPECT_EQ(paper ? marked : Bytes{}, WindowOf(overall)) << paper;
        EXPECT_EQ(paper ? Bytes{} : marked, WindowOf(floating)) << paper;
    }
    // In the tiled layout the entity's space is not compared, so both viewports get the five-byte
    // marker. TearDown does not reset TiledLayout, so the value set here also stays for later
    // tests.
    TiledLayout = 1;
    DisplayListWriteAttr(5, 0, 256, 0);
    EXPECT_EQ(5u, WindowOf(overall).size());
    EXPECT_EQ(5u, WindowOf(floating).size());
}

TEST_F(DisplayListTest, ListStartRecordsStartTheRewind) {
    DisplayListWriteAttr(10, 0, 256, 0);
    ChainVector(1, 1, 2, 3, 0x01020304);
    DisplayListEntityBracket(10);
    EntityStart(0, 256);
    ChainVector(1, 9, 9, 9, 9);
    DisplayListEntityBracket(1);
    for (Viewport* v : {v1_, v2_}) {
        CurrentViewport = v;
        // Kind 10 records its chunk position in listStart, and DisplayListRewind goes there. The
        // entity written afterwards is a chunk of its own, so the rewind does not run on into it.
        EXPECT_EQ(1u, v->displayList.listStart.companionWord);
        DisplayListRewind();
        int count = 0;
        while (DisplayListRead() == 0) ++count;
        EXPECT_EQ(1, count) << "the list-start chunk alone";
    }
}

TEST_F(DisplayListTest, AppendPassesOpenCommitPositionAndCancel) {
    for (Viewport* v : {v1_, v2_}) {
        CurrentViewport = v;
        // Kind 6 opens an append pass for the current viewport only, so it is called for each of
        // them.
        DisplayListAppendEnd(6);
    }
    CurrentViewport = v1_;
    EXPECT_EQ(0, DisplayListAppendEnd(8)) << "nothing appended";
    const std::uint32_t end = v1_->displayList.listEnd;
    DisplayListAppendAttr(8, 3, 0, 0);
    // -1 means that no layer has been set for the pass; the ignored call must leave it so.
    EXPECT_EQ(-1, v1_->displayList.appendLayer) << "kinds 6 to 11 do not append";
    DisplayListAppendAttr(1, 3, 0, 0);
    for (Viewport* v : {v1_, v2_}) {
        EXPECT_EQ(3, v->displayList.appendLayer) << "every viewport of the list";
        EXPECT_EQ(1, v->displayList.appendOpen);
    }
    DisplayListWriteVector(1, 1, 2, 3, 0x01020304);
    EXPECT_EQ(1, DisplayListAppendEnd(8));
    // The commit leaves the reader at the start of the appended data, which is why the loop below
    // reads without positioning first.
    EXPECT_EQ(end, v1_->displayList.appendCommitted);
    Items items;
    while (DisplayListRead() == 0) items.push_back({DisplayListItem.w0, v1_->displayList.currentLayer});
    EXPECT_EQ((Items{{1, 3}}), items);
    // The appended part is 3 + 2 + 16 + 1 = 22 bytes.
    EXPECT_EQ(end + 3 + 2 + 16 + 1, v1_->displayList.listEnd) << "layer, colour, vector, end mark";

    // Cancel: the list end goes back to where the pass began.
    CurrentViewport = v2_;
    DisplayListWriteVector(1, 1, 2, 3, 4);
    // Kind 7 brings the vector into the list, which moves listEnd on, so the cancel with kind 9
    // has something to take back. Both lists have the same history, so v1_'s old end also serves
    // for v2_.
    DisplayListAppendEnd(7);
    EXPECT_GT(v2_->displayList.listEnd, end);
    DisplayListAppendEnd(9);
    EXPECT_EQ(end, v2_->displayList.listEnd);
    EXPECT_EQ(-1, v2_->displayList.appendLayer);

    // The vector output's reset ends the installed output with no viewport current: nothing to end.
    CurrentViewport = nullptr;
    for (int kind : {0, 6, 7, 8, 9}) EXPECT_EQ(0, DisplayListAppendEnd(kind)) << kind;
}

TEST_F(DisplayListTest, ListErrorsAreReportedAndTheListIsDiscarded) {
    for (int code = 5; code <= 9; ++code) {
        // The error of the previous round discarded v1_'s stream, and starting the lists again
        // gives it a new one and clears regenRequired.
        StartAll();
        CurrentViewport = v1_;
        ConsoleCapture console;
        DisplayListError(code);
        EXPECT_FALSE(console.Text().empty()) << code;
        EXPECT_EQ(nullptr, v1_->displayList.listStream) << code;
        EXPECT_EQ(1, v1_->displayList.regenRequired) << code;
        EntityStart(0, 256);
        DisplayListWriteVector(1, 1, 2, 3, 4);
        DisplayListEntityBracket(1);
        EXPECT_EQ(nullptr, v1_->displayList.listStream) << "nothing more until the list starts again";
        EXPECT_NE(nullptr, v2_->displayList.listStream) << "the other viewport keeps its list";
    }
    // A refill beyond the file's end: code 5.
    StartAll();
    CurrentViewport = v1_;
    ConsoleCapture console;
    // The list now claims 500 bytes while its file holds far fewer. Position 100 therefore passes
    // for part of the list, and the failure comes from the refill itself.
    v1_->displayList.listEnd = 500;
    DisplayListPositionAt(100, 0, 0);
    EXPECT_EQ(-1, DisplayListRead());
    EXPECT_EQ(1, v1_->displayList.regenRequired);
    DisplayListStart();
    EXPECT_EQ(0, v1_->displayList.regenRequired);
    EXPECT_NE(nullptr, v1_->displayList.listStream);
}

TEST_F(DisplayListTest, ReplayAndWriterResetFindTheirPlaces) {
    EntityStart(6, 256);
    ChainVector(1, 1, 2, 3, 4);
    DisplayListEntityBracket(1);
    // The overall paper view's chunk is found through the access record's list position word.
    EntityAccessRecord record{};
    record.companionWord = v1_->displayList.chunkStart;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &OverallPaperView;
    // This copies the whole structure, including the stream pointer, so two viewports refer to one
    // stream until the pointer is cleared below.
    OverallPaperView.displayList = v1_->displayList;
    DisplayListReplay(&record, kNullObjectId);
    ASSERT_EQ(0, DisplayListRead());
    EXPECT_EQ(6, OverallPaperView.displayList.currentLayer);
    // Without this, TearDown would close the stream through the overall paper view while v1_ still
    // holds it.
    OverallPaperView.displayList.listStream = nullptr;  // v1_'s stream, borrowed
    // Another viewport finds it through the entity's word: none for the null id, so nothing is read.
    CurrentViewport = saved;
    DisplayListReplay(&record, kNullObjectId);
    EXPECT_EQ(-1, DisplayListRead());

    // The writer reset makes the next vector write its layer again.
    EntityStart(6, 256);
    ChainVector(1, 1, 2, 3, 4);
    DisplayListWriterReset();
    // The current layer already equals the wanted one, so the layer record expected below can come
    // only from the writer reset.
    v1_->displayList.currentLayer = 6;
    DisplayListWriteVector(1, 1, 2, 3, 4);
    const Bytes window = WindowOf(v1_);
    ASSERT_GE(window.size(), 35u);
    // The first layer record takes 3 bytes and its vector 16, so the repeated layer record begins
    // at offset 19.
    EXPECT_EQ((Bytes{0xC4, 6, 0}), Bytes(window.begin() + 16 + 3, window.begin() + 16 + 6));
}

TEST_F(DisplayListTest, AFailedWriteIsReportedNotFatal) {
    // A list stream that cannot be written: a file opened for reading.
    char path[] = "/tmp/drafter-list-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    PagedFile* readOnly = StreamOpen(path, "r");
    ASSERT_NE(nullptr, readOnly);
    // The viewport's own stream is released before its pointer is replaced, or nothing would refer
    // to it any more.
    StreamDiscardAndNull(&v1_->displayList.listStream);
    v1_->displayList.listStream = readOnly;
    ConsoleCapture console;
    EntityStart(0, 256);
    ChainVector(1, 1, 2, 3, 4);
    // Closing the entity flushes the window, so at the latest here the read-only stream refuses
    // the bytes. The list must then be discarded and marked for regeneration, while v2_ stays as
    // it was.
    DisplayListEntityBracket(1);
    EXPECT_EQ(1, v1_->displayList.regenRequired);
    EXPECT_EQ(nullptr, v1_->displayList.listStream);
    EXPECT_FALSE(console.Text().empty());
    EXPECT_EQ(0, v2_->displayList.regenRequired);
    std::remove(path);
}

using DisplayListDeathTest = DisplayListTest;

// The suite name ends in DeathTest, which makes GoogleTest run it before the ordinary suites.
TEST_F(DisplayListDeathTest, NegativeFirstXIsAnInternalError) {
    // The first x is stored high byte first, so -1 would begin with 0xFF, a byte the reader skips
    // between items. The writer ends the program with exit code 1 instead; EXPECT_EXIT runs the
    // call in a child process, so the test itself goes on.
    EXPECT_EXIT(DisplayListWriteVector(1, -1, 0, 0, 0), testing::ExitedWithCode(1), "");
}

}  // namespace display_list_test
}  // namespace drafter
