// The property controls' rules: the layer entry's state words and greying, the click zones, the toggles and
// keys of an open list, the apply of a closed list to the drawing's layer table, the idle refreshes that
// repaint only on a change, the linetype sample's dashes with its 100-cycle and cache caps, and a dashed
// sample's pixels as the list draws them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/display/tablet_menu.h"
#include "commands/view/viewport_settings.h"
#include "database/tables/header_vars.h"
#include "editing/legacy_tables.h"
#include "tests/app/headless_session.h"
#include "ui/controls/layer_controls.h"
#include "ui/controls/layer_controls_qt.h"
#include "ui/controls/layer_lists.h"
#include "ui/framework/command_text.h"

namespace drafter {
namespace layer_controls_test {

// ---- Entries and zones (no drawing) -----------------------------------------------------------------------------

TEST(LayerItemStates, FlagsColourLayoutAndViewportBitGiveTheWordsAndTheGreying) {
    // The viewport bit counts only in the paper layout: with layout 0 the third word is 1, or 0
    // when the bit is set, but with layout 1 it stays 2 even with the bit set, as in the "frozen
    // and locked" row.
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::int16_t colour;
        int layout, viewportBit;
        std::uint16_t states[4];
        int usable, greyed, shownColour;
    };
    // The words in order are lock, freeze, viewport freeze and on. Flag 0x04 sets the first to 1,
    // flag 0x01 turns 0x0D into 0x0C, and a negative colour makes the fourth 0. Greyed and usable
    // are separate answers: a frozen layer is greyed yet still usable, while a dependent one is
    // greyed and not usable.
    const Case cases[] = {
        {"plain, tiled", 0x00, 7, 1, 0, {0, 0x0D, 2, 1}, 1, 0, 7},
        {"frozen", 0x01, 7, 1, 0, {0, 0x0C, 2, 1}, 1, 1, 7},
        {"locked and off, paper layout", 0x04, -3, 0, 0, {1, 0x0D, 1, 0}, 1, 0, 3},
        {"frozen in the current viewport", 0x00, 5, 0, 1, {0, 0x0D, 0, 1}, 1, 0, 5},
        {"frozen and locked", 0x05, 2, 1, 1, {1, 0x0C, 2, 1}, 1, 1, 2},
        {"dependent", 0x10, 1, 1, 0, {0, 0x0D, 2, 1}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        LegacyTableEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "L");
        entry.flags = c.flags;
        entry.colorIndex = c.colour;
        const LayerItem item = LayerItemFromEntry(entry, 3, c.layout, c.viewportBit);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(c.states[n - 1], item.State(n)) << c.what << " state " << n;
        // States are numbered from 1 to 4, so 5 lies past the end and must give the 0xFFFF marker
        // instead of reading beyond the words.
        EXPECT_EQ(0xFFFF, item.State(5)) << c.what;
        EXPECT_EQ(c.usable, item.usable) << c.what;
        EXPECT_EQ(c.greyed, LayerItemIsGreyed(item)) << c.what;
        // The sign of an entry's colour only says whether the layer is on. The item keeps the
        // absolute value, so -3 is shown as 3.
        EXPECT_EQ(c.shownColour, item.colour) << c.what;
    }
}

TEST(LayerZones, EachXFallsInItsZoneAndTheGapsInNone) {
    struct Case {
        int x;
        LayerZone::Kind kind;
        int state;
    };
    // The cells repeat every 17 pixels, starting at 18, 35, 52 and 69, with one dead pixel before
    // each. The table probes both edges of each zone. The swatch and the name have no gap between
    // them: 84 is still swatch and 85 is already name.
    const Case cases[] = {
        {-1, LayerZone::kNone, 0}, {0, LayerZone::kState, 1},   {16, LayerZone::kState, 1},
        {17, LayerZone::kNone, 0}, {18, LayerZone::kState, 2},  {33, LayerZone::kState, 2},
        {34, LayerZone::kNone, 0}, {35, LayerZone::kState, 3},  {50, LayerZone::kState, 3},
        {51, LayerZone::kNone, 0}, {52, LayerZone::kState, 4},  {67, LayerZone::kState, 4},
        {68, LayerZone::kNone, 0}, {69, LayerZone::kSwatch, 0}, {84, LayerZone::kSwatch, 0},
        {85, LayerZone::kName, 0}, {228, LayerZone::kName, 0},  {229, LayerZone::kNone, 0},
    };
    for (const Case& c : cases) {
        const LayerZone zone = LayerZoneAt(c.x);
        EXPECT_EQ(c.kind, zone.kind) << "x " << c.x;
        EXPECT_EQ(c.state, zone.state) << "x " << c.x;
    }
}

// An open list of 0 (current), A, B (frozen) and X (dependent) without a drawing.
class OpenLayerList : public ::testing::Test {
protected:
    // Fills the shared block by hand instead of through LayerListFill, which works on a drawing's
    // tables. The row is passed as the layer number, and layout 1 makes every entry tiled, so the
    // third state word is 2 throughout.
    void SetUp() override {
        LayerListStateInit();
        LayerControlsBlock& b = LayerBlock();
        b.entries.clear();
        for (const auto& [name, flags] : std::vector<std::pair<const char*, std::uint8_t>>{
                 {"0", 0}, {"A", 0}, {"B", kLayerFlagFrozen}, {"X", kLayerFlagDependent}}) {
            LegacyTableEntry entry{};
            std::snprintf(entry.name, sizeof entry.name, "%s", name);
            entry.flags = flags;
            entry.colorIndex = 7;
            b.entries.push_back(LayerItemFromEntry(entry, static_cast<int>(b.entries.size()), 1, 0));
        }
        b.selected = 0;
        // Marks the list as open, the condition between a fill and its apply.
        b.filling = 1;
    }
    // The block is shared between tests, so an open list or its entries left here would show up in
    // the next one.
    void TearDown() override { LayerListStateInit(); }
};

// The steps build on one another: A stays frozen from the second toggle on, which is why the later
// pick of it is refused, and B can be picked only because a click has thawed it.
TEST_F(OpenLayerList, TogglesClicksPicksAndKeys) {
    LayerControlsBlock& b = LayerBlock();
    // Starts at -1, which is neither answer, so the checks below prove that the toggle wrote it.
    // Freezing changes the greying and so the name too (1), while locking leaves the name as it
    // was (0).
    int nameAlso = -1;
    // The current layer's freeze is refused; another layer's toggles, the name repainted with it.
    EXPECT_EQ(0, LayerListToggle(0, kLayerStateThawed, &nameAlso));
    EXPECT_EQ(0x0D, b.entries[0].states[1]);
    EXPECT_EQ(1, LayerListToggle(1, kLayerStateThawed, &nameAlso));
    EXPECT_EQ(0x0C, b.entries[1].states[1]);
    EXPECT_EQ(1, nameAlso);
    EXPECT_EQ(1, LayerListToggle(0, kLayerStateLocked, &nameAlso));
    EXPECT_EQ(0, nameAlso);
    // Tiled: the viewport state does not apply.
    EXPECT_EQ(0, LayerListToggle(1, kLayerStateViewportThawed, &nameAlso));
    EXPECT_EQ(2, b.entries[1].states[2]);

    // Clicks by row (16 pixels each, from row 1): x 17 does nothing, the swatch only talks.
    EXPECT_EQ(LayerListClickResult::kNothing, LayerListClick(17, 5, 1, 16).action);
    EXPECT_EQ(LayerListClickResult::kSwatch, LayerListClick(70, 5, 1, 16).action);
    // The row is the top row plus y divided by the row height: 19 / 16 = 1, so 1 + 1 = 2. An x of
    // 20 lies in the second state's zone, 18 to 33.
    const LayerListClickResult thaw = LayerListClick(20, 16 + 3, 1, 16);  // row 2: B's freeze
    EXPECT_EQ(LayerListClickResult::kToggled, thaw.action);
    EXPECT_EQ(2, thaw.row);
    EXPECT_EQ(0x0D, b.entries[2].states[1]);
    // Here 80 / 16 = 5 gives row 6, while the last entry is row 3.
    EXPECT_EQ(LayerListClickResult::kNothing, LayerListClick(100, 16 * 5, 1, 16).action) << "past the last";
    // A greyed pick closes without a change; a usable one is selected.
    EXPECT_EQ(LayerListClickResult::kPicked, LayerListClick(100, 16 * 2, 1, 16).action);  // X, dependent
    EXPECT_EQ(0, b.selected);
    // The pick is refused because A is greyed, although it is not dependent. Row 0 stays selected.
    EXPECT_EQ(0, LayerListPick(1)) << "A, frozen above";
    EXPECT_EQ(1, LayerListPick(2)) << "B, thawed by the click";
    EXPECT_EQ(2, b.selected);

    // Keys: a letter selects, Escape and Enter close with their acceptance.
    EXPECT_EQ(1, LayerListKey('a'));
    // The letter matches without regard to case and moves the selection to A even though A is
    // frozen. Unlike a pick, a key does not ask whether the entry is greyed.
    EXPECT_EQ(1, b.selected);
    // With no name starting with q the answer is -1, which cannot be mistaken for a row.
    EXPECT_EQ(-1, LayerListKey('q'));
    EXPECT_EQ(kListKeyClose, LayerListKey(27));
    // The acceptance decides later whether the apply writes to the drawing: 27 (Escape) clears it
    // and 13 (Enter) sets it, though both close the list with the same answer.
    EXPECT_EQ(0, b.accepted);
    EXPECT_EQ(kListKeyClose, LayerListKey(13));
    EXPECT_EQ(1, b.accepted);
}

// ---- The sample and its cache -----------------------------------------------------------------------------------

TEST(LinetypeSample, ByLayerByBlockAndNoPatternDrawOneSolidLine) {
    std::vector<std::int32_t> segments;
    for (const int number : {0, kLinetypeByBlock}) {
        // A segment is four integers: x1, y1, x2, y2. The same vector serves both passes and must
        // hold exactly one segment after each, so the call replaces old contents and does not
        // append to them.
        LinetypeSampleSegments(number, kLinetypeSampleRight, 10, &segments);
        EXPECT_EQ((std::vector<std::int32_t>{5, 10, 65, 10}), segments) << number;
    }
}

TEST(LinetypeSample, TheCacheStopsAt1500Integers) {
    LinetypeListStateInit();
    int added = 0;
    // Each accepted segment answers 1 and takes four integers, so the cap of 1500 is reached after
    // 1500 / 4 = 375 segments. The last 25 calls are refused and add 0 to the sum.
    for (int i = 0; i < 400; ++i) added += LinetypeSegmentAdd(i, 1, i + 1, 1, "DASHED");
    EXPECT_EQ(375, added);
    EXPECT_EQ(1500u, LinetypeCache().segments.size());
    // Nothing is added while the cache holds the text drawn, nor while a list is open.
    LinetypeListStateInit();
    LinetypeCache().text = "DASHED";
    EXPECT_EQ(0, LinetypeSegmentAdd(1, 1, 2, 1, "DASHED"));
    LinetypeBlock().filling = 1;
    // The text differs from the cached one on purpose, so this refusal can come only from the open
    // list.
    EXPECT_EQ(0, LinetypeSegmentAdd(1, 1, 2, 1, "OTHER"));
    LinetypeListStateInit();
}

// ---- With a drawing ---------------------------------------------------------------------------------------------

// A control that counts what the blocks ask of it.
struct CountingControl : PropertyControl {
    // PropertyEnable both changes the answer of PropertyEnabled and counts the call, so a refresh
    // sees the control as enabled on its next pass.
    int enabled = 1, invalidates = 0, refills = 0, enables = 0;
    int PropertyEnabled() const override { return enabled; }
    void PropertyEnable(int on) override {
        enabled = on;
        ++enables;
    }
    void PropertyInvalidate() override { ++invalidates; }
    void PropertyRefill() override { ++refills; }
};

class LayerControlsDrawingTest : public HeadlessSession {
protected:
    // Runs body while a new drawing with layers A, B, C and the linetypes DASHED and DOTS is current.
    void WithDrawing(const std::function<void()>& body) {
        (void)MakeDrawing("controls", [&] {
            // A failed ASSERT returns from this lambda alone: the body is then skipped, but
            // WithDrawing itself returns normally.
            for (const char* name : {"A", "B", "C"}) ASSERT_GT(LayerFindOrCreateInTables(name), 0);
            const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
            LegacyTableEntry dashed{};
            std::snprintf(dashed.name, sizeof dashed.name, "DASHED");
            dashed.dependencyIndex = -1;
            // A positive length is a dash, a negative one a gap and zero a dot, so this pattern is
            // a dash of 0.5 followed by a gap of 0.25.
            dashed.dashCount = 2;
            dashed.dashLength[0] = 0.5;
            dashed.dashLength[1] = -0.25;
            // Numbers run from 0, so the present count is the next free number and storing there
            // appends the entry. The number must be taken again after DASHED is stored, as is done
            // for DOTS.
            dashedNumber = LegacyTableCount(linetypes);
            ASSERT_EQ(0, LegacyTableStore(linetypes, dashedNumber, &dashed));
            // Copied from the dashed entry so that the dash count of 2 and the other fields carry
            // over. Just the name and the two lengths differ.
            LegacyTableEntry dots = dashed;
            std::snprintf(dots.name, sizeof dots.name, "DOTS");
            dots.dashLength[0] = 0.0;
            dots.dashLength[1] = -0.001;
            dotsNumber = LegacyTableCount(linetypes);
            ASSERT_EQ(0, LegacyTableStore(linetypes, dotsNumber, &dots));
            LayerListStateInit();
            LinetypeListStateInit();
            body();
            // Reached even when an ASSERT inside the body fails, since that returns from the
            // body's own lambda. The list state therefore does not outlive the drawing.
            LayerListStateInit();
            LinetypeListStateInit();
        });
    }
    static LegacyTableEntry Layer(const char* name) {
        LegacyTableEntry entry{};
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A missing layer is reported and the entry is still returned.
        EXPECT_GE(TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLayer), name, &entry), 0) << name;
        return entry;
    }
    static int LayerNumber(const char* name) {
        LegacyTableEntry entry{};
        return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLayer), name, &entry);
    }
    // Reads the whole entry, changes the copy and writes it back under the same number. The number
    // is looked up by the old name, which the table still holds at that point, so a change may
    // rename the layer.
    static void Store(const char* name, const std::function<void(LegacyTableEntry*)>& change) {
        LegacyTableEntry entry = Layer(name);
        change(&entry);
        ASSERT_EQ(0, LegacyTableStore(LegacyTableHandleOf(kLegacyTableLayer), LayerNumber(name), &entry));
    }
    // Gives the position in the open list, which is what toggles and picks take, not the number in
    // the layer table. It is -1 when the list has no such name.
    static int Row(const char* name) {
        const auto& entries = LayerBlock().entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) return static_cast<int>(i);
        return -1;
    }
    int dashedNumber = -1, dotsNumber = -1;
};

TEST_F(LayerControlsDrawingTest, ApplyWritesEachToggleAndThePickOnlyWhenAccepted) {
    WithDrawing([&] {
        Store("C", [](LegacyTableEntry* e) { e->flags |= kLayerFlagFrozen; });
        struct Case {
            const char* what;
            const char* layer;
            int state;         // toggled (0: none)
            const char* pick;  // made current (null: none)
            int accepted;
            int frozen, locked, on;  // of layer afterwards
            const char* current;
        };
        // The rows share one drawing and run in order, each starting from the tables the last one
        // left. B is still frozen when it is turned off, and layer 0 can be frozen only after
        // "pick A" has made another layer current. Reordering the rows changes the expected
        // values.
        const Case cases[] = {
            {"freeze B", "B", kLayerStateThawed, nullptr, 1, 1, 0, 1, "0"},
            {"thaw C", "C", kLayerStateThawed, nullptr, 1, 0, 0, 1, "0"},
            {"lock A", "A", kLayerStateLocked, nullptr, 1, 0, 1, 1, "0"},
            {"turn B off", "B", kLayerStateOn, nullptr, 1, 1, 0, 0, "0"},
            {"unlock A, discarded", "A", kLayerStateLocked, nullptr, 0, 0, 1, 1, "0"},
            {"pick A", "A", 0, "A", 1, 0, 1, 1, "A"},
            {"freeze 0, now not current", "0", kLayerStateThawed, nullptr, 1, 1, 0, 1, "A"},
            {"pick C, discarded", "C", 0, "C", 0, 0, 0, 1, "A"},
        };
        for (const Case& c : cases) {
            ASSERT_EQ(1, LayerListFill()) << c.what;
            EXPECT_EQ(4, static_cast<int>(LayerBlock().entries.size())) << c.what;
            if (c.state) {
                EXPECT_EQ(1, LayerListToggle(Row(c.layer), c.state, nullptr)) << c.what;
            }
            if (c.pick) {
                EXPECT_EQ(1, LayerListPick(Row(c.pick))) << c.what;
            }
            // Set after the toggle and the pick, so a discarded case has real changes waiting in
            // the list that the apply must drop.
            LayerBlock().accepted = c.accepted;
            (void)LayerListApply();
            EXPECT_EQ(0, LayerBlock().filling) << c.what;
            // The apply puts the acceptance back to 1 even after a discarded list, so one Escape
            // does not spoil the next list.
            EXPECT_EQ(1, LayerBlock().accepted) << c.what;
            const LegacyTableEntry layer = Layer(c.layer);
            EXPECT_EQ(c.frozen, (layer.flags & kLayerFlagFrozen) ? 1 : 0) << c.what;
            EXPECT_EQ(c.locked, (layer.flags & kLayerFlagLocked) ? 1 : 0) << c.what;
            EXPECT_EQ(c.on, layer.colorIndex > 0 ? 1 : 0) << c.what;
            EXPECT_EQ(LayerNumber(c.current), CurrentLayerNumber()) << c.what;
        }
        // The current layer off: the apply answers the warning.
        ASSERT_EQ(1, LayerListFill());
        // Turning the current layer off is allowed, unlike freezing it. A is current here because
        // of the "pick A" row.
        ASSERT_EQ(1, LayerListToggle(Row("A"), kLayerStateOn, nullptr));
        EXPECT_EQ(1, LayerListApply());
    });
}

TEST_F(LayerControlsDrawingTest, TheLinetypeListStartsByLayerByBlockAndSetsTheCurrentLinetype) {
    WithDrawing([&] {
        ASSERT_EQ(1, LinetypeListFill());
        const auto& entries = LinetypeBlock().entries;
        // By layer, by block, DASHED and DOTS make the four.
        ASSERT_GE(entries.size(), 4u);
        EXPECT_EQ(kLinetypeByLayer, entries[0].number);
        EXPECT_EQ(kLinetypeByBlock, entries[1].number);
        EXPECT_EQ(0, LinetypeBlock().selected) << "by layer is current";
        int row = -1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == "DASHED") row = static_cast<int>(i);
        ASSERT_GE(row, 2);
        EXPECT_EQ(1, LinetypeListPick(row));
        LinetypeListApply();
        // The apply stores the linetype's number from the picked entry, not its row. The two
        // differ because the by layer and by block entries come first in the list.
        EXPECT_EQ(dashedNumber, CurrentLinetypeNumber());
        ASSERT_EQ(1, LinetypeListFill());
        EXPECT_EQ(row, LinetypeBlock().selected);
        // Moves the selection to by block directly, so the apply has a different choice to discard
        // and the unchanged linetype below proves something.
        LinetypeBlock().selected = 1;
        LinetypeBlock().accepted = 0;  // Escape
        LinetypeListApply();
        EXPECT_EQ(dashedNumber, CurrentLinetypeNumber());
    });
}

TEST_F(LayerControlsDrawingTest, RefreshesRepaintOnlyOnAChange) {
    WithDrawing([&] {
        CountingControl layer, linetype, colour;
        LayerControlAdd(&layer);
        LinetypeControlAdd(&linetype);
        ColourButtonAdd(&colour);
        // No colour is -1, so the first pass is bound to see a change and repaint the button.
        ColourBlock().lastColour = ColourBlock().lastLayerColour = -1;
        HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
        ASSERT_NE(nullptr, copy);
        // 256 means by layer: the button then shows the current layer's colour, so a change of
        // that colour has to repaint it too.
        copy->values[kHeaderPosColor] = 256;
        copy->values[kHeaderPosCurrentIds] = LayerNumber("A");
        struct Step {
            const char* what;
            std::function<void()> change;
            int layerRepaints, colourRepaints, linetypeRepaints;
        };
        // The steps are cumulative, and the ones with an empty change check that the pass before
        // remembered what it saw. Going from 3 to -3 repaints the layer control, whose on state
        // changed, but not the colour button, which compares absolute colours. Once the colour is
        // 5, the layer's colour no longer matters to the button.
        const Step steps[] = {
            {"the first pass", [] {}, 1, 1, 1},
            {"nothing changed", [] {}, 0, 0, 0},
            {"a second pass of the idle count", [] {}, 0, 0, 0},
            {"the current layer renamed",
             [] { Store("A", [](LegacyTableEntry* e) { std::snprintf(e->name, 8, "A2"); }); }, 1, 0, 0},
            {"256 to 256, layer colour unchanged", [] {}, 0, 0, 0},
            {"the layer's colour changed",
             [] { Store("A2", [](LegacyTableEntry* e) { e->colorIndex = 3; }); }, 1, 1, 0},
            {"the layer turned off: same absolute colour",
             [] { Store("A2", [](LegacyTableEntry* e) { e->colorIndex = -3; }); }, 1, 0, 0},
            {"colour 5", [copy] { copy->values[kHeaderPosColor] = 5; }, 0, 1, 0},
            {"colour 5 again", [] {}, 0, 0, 0},
            {"the linetype", [&] { copy->values[kHeaderPosCurrentIds + 2] = dashedNumber; }, 0, 0, 1},
        };
        for (const Step& s : steps) {
            s.change();
            // The counts are taken after the change and before the refresh, so the differences
            // below cover this one refresh.
            const int l = layer.invalidates, c = colour.invalidates, t = linetype.invalidates;
            PropertyControlsRefresh();
            EXPECT_EQ(s.layerRepaints, layer.invalidates - l) << s.what;
            EXPECT_EQ(s.colourRepaints, colour.invalidates - c) << s.what;
            EXPECT_EQ(s.linetypeRepaints, linetype.invalidates - t) << s.what;
        }
        EXPECT_EQ("A2", LayerBlock().current.name);
        EXPECT_EQ("DASHED", LinetypeBlock().current.text);
        // A flag other than 0 (a later idle pass) does nothing; a disabled control is enabled, not repainted.
        layer.enabled = 0;
        LayerControlsRefresh(1);
        EXPECT_EQ(0, layer.enabled);
        LayerControlsRefresh(0);
        EXPECT_EQ(1, layer.enabled);
        // A list that was open refills the controls once, back to the current entry.
        ASSERT_EQ(1, LayerListFill());
        const int refills = layer.refills;
        LayerBlock().accepted = 0;
        (void)LayerListApply();
        LayerControlsRefresh(0);
        EXPECT_GT(layer.refills, refills);
        // After the refill the list holds just the current layer. The full list is built again by
        // the next LayerListFill.
        EXPECT_EQ(1u, LayerBlock().entries.size());
        // The three controls are locals of this body, so they must be taken out of the blocks
        // before it ends. Otherwise a later refresh would call objects that no longer exist.
        LayerComboDestroyed(&layer);
        LinetypeComboDestroyed(&linetype);
        ColourButtonRemove(&colour);
    });
}

TEST_F(LayerControlsDrawingTest, DashedSampleHasItsGapsAndADottedOneStopsAfter100Cycles) {
    WithDrawing([&] {
        std::vector<std::int32_t> segments;
        LinetypeSampleSegments(dashedNumber, kLinetypeSampleRight, 10, &segments);
        // 60 pixels x 0.25 = 15 pixels a unit: dashes of 7 pixels, gaps of 3, each piece one pixel apart.
        ASSERT_GE(segments.size(), 16u);
        EXPECT_EQ((std::vector<std::int32_t>{5, 10, 12, 10}),
                  std::vector<std::int32_t>(segments.begin(), segments.begin() + 4));
        // The first dash ends at 12, one step leads to 13, the gap of 3 to 16 and one more step to
        // 17. The pattern so repeats every 7 + 1 + 3 + 1 = 12 pixels.
        EXPECT_EQ(17, segments[4]) << "the gap of 3 and the step after each piece";
        for (std::size_t i = 0; i < segments.size(); i += 4) EXPECT_LE(segments[i + 2], kLinetypeSampleRight);
        // The dots move two pixels a cycle: on a long line the walk stops after 100 cycles.
        LinetypeSampleSegments(dotsNumber, 1000, 10, &segments);
        // One dot a cycle at four integers each: 100 x 4 = 400. Two pixels a cycle cover about 200
        // of the 1000 pixels, so it is the cycle cap that ends the walk and not the right edge.
        EXPECT_EQ(400u, segments.size()) << "100 dots";
        EXPECT_EQ(segments[0] + 1, segments[2]) << "a dot is one pixel";
        EXPECT_LT(segments[segments.size() - 2], 1000);

        // The dashed entry drawn into a list row: black runs with white gaps between x 5 and 65.
        QImage image(190, kPropertyListItemHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            QPalette palette;
            palette.setColor(QPalette::Base, Qt::white);
            LinetypeListItemDraw(painter, LinetypeItem{"DASHED", static_cast<std::int16_t>(dashedNumber)}, 0,
                                 kPropertyListItemHeight, 190, false, true, palette);
        }
        const int y = kPropertyListItemHeight / 2;
        int runs = 0;
        bool inked = false;
        for (int x = 0; x < kLinetypeSampleRight; ++x) {
            const bool ink = QColor(image.pixel(x, y)) == QColor(Qt::black);
            // Counts the steps from white to black, so a dash is counted once however wide it is.
            if (ink && !inked) ++runs;
            if (x < kLinetypeSampleLeft) {
                EXPECT_FALSE(ink) << x;
            }
            inked = ink;
        }
        // With a period of 12 the dashes start at 5, 17, 29, 41 and 53. The next start would be
        // 65, which is the right edge and outside the loop.
        EXPECT_EQ(5, runs) << "five dashes in 60 pixels";
        EXPECT_EQ(QColor(Qt::black), QColor(image.pixel(5, y)));
        EXPECT_EQ(QColor(Qt::white), QColor(image.pixel(13, y))) << "the first gap";
    });
}

// The status texts the lists show, through a frame of the test's own.
struct StatusTexts {
    // Swaps in a frame whose message callback records each text, and keeps the previous services
    // for the destructor. The recorded texts are cleared first because they are static and would
    // otherwise carry over from an earlier test.
    StatusTexts() {
        texts().clear();
        CommandTextFrameServices services;
        services.frame = this;
        services.messageString = [](const char* text, int) {
            if (text) texts().push_back(text);
            return 0;
        };
        saved_ = CommandTextFrameServicesSet(services);
    }
    ~StatusTexts() { (void)CommandTextFrameServicesSet(saved_); }
    // A copy would put the saved services back when it is destroyed, while the original is still
    // recording.
    StatusTexts(const StatusTexts&) = delete;
    StatusTexts& operator=(const StatusTexts&) = delete;
    // Static because the callback is a lambda without captures and cannot reach a member of this
    // object.
    static std::vector<std::string>& texts() {
        static std::vector<std::string> shown;
        return shown;
    }
    CommandTextFrameServices saved_;
};

TEST_F(LayerControlsDrawingTest, TheFilterLeavesLayersOutButNeverTheCurrentOneAndTheStatusBarCountsThem) {
    WithDrawing([&] {
        StatusTexts status;
        LayerFilter& saved = LayerFilterSaved();
        const LayerFilter before = saved;
        std::snprintf(saved.name, sizeof saved.name, "A");
        // The filter is switched on just for this fill, then the word and the saved filter are put
        // back at once, so the second fill below lists all layers again.
        LayerListFilterWord() = 1;
        ASSERT_EQ(1, LayerListFill());
        LayerListFilterWord() = 0;
        saved = before;
        ASSERT_EQ(2u, LayerBlock().entries.size()) << "0 (current) and A";
        EXPECT_EQ("0", LayerBlock().entries[LayerBlock().selected].name);
        ASSERT_FALSE(StatusTexts::texts().empty());
        // The status text begins with the number of layers listed, so its first character is the
        // count: 0 and A.
        EXPECT_EQ('2', StatusTexts::texts().back()[0]) << StatusTexts::texts().back();
        LayerBlock().accepted = 0;
        (void)LayerListApply();
        // The refusals' explanations.
        ASSERT_EQ(1, LayerListFill());
        EXPECT_EQ(0, LayerListToggle(Row("0"), kLayerStateThawed, nullptr));
        EXPECT_NE(std::find(StatusTexts::texts().begin(), StatusTexts::texts().end(),
                            "The current layer cannot be frozen"),
                  StatusTexts::texts().end());
        LayerBlock().accepted = 0;
        (void)LayerListApply();
    });
}

TEST_F(LayerControlsDrawingTest, TheColourButtonsChoiceBecomesTheCurrentColour) {
    WithDrawing([&] {
        HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
        ASSERT_NE(nullptr, copy);
        copy->values[kHeaderPosColor] = 256;
        // The cases run in order on one colour. Setting 5 again is no change and answers 0. 0 and
        // 256 are the ends of the range, and 257 and -1 are refused with the colour left at 0 from
        // the case before.
        const struct {
            int colour, changed, after;
        } cases[] = {{5, 1, 5}, {5, 0, 5}, {0, 1, 0}, {257, 0, 0}, {-1, 0, 0}, {256, 1, 256}};
        for (const auto& c : cases) {
            EXPECT_EQ(c.changed, CurrentColourApply(c.colour)) << c.colour;
            EXPECT_EQ(c.after, CurrentColourNumber()) << c.colour;
        }
    });
}

// In the paper layout the viewport state applies to the current paper viewport: its frozen-layer bit, kept in
// its viewport entity; while tiled the state does not apply.
TEST_F(LayerControlsDrawingTest, TheViewportStateFreezesTheLayerInTheCurrentPaperViewportOnly) {
    const std::string plan = MakeDrawing("paper", [] { ASSERT_GT(LayerFindOrCreateInTables("A"), 0); });
    struct Seen {
        // -1 is not a value a probe would store, so a probe that never ran cannot pass the checks
        // at the end.
        int state3 = -1, frozenHere = -1, tiledState3 = -1;
    };
    // Static because the probe is a lambda without captures. A static is initialised once, so it
    // is also assigned afresh here in case the test runs again in the same process.
    static Seen seen;
    seen = Seen{};
    static int probed = 0;
    probed = 0;
    // Takes the place of the STATUS command, so each STATUS in the script below runs this body at
    // that point in the session.
    Probe(kCmdStatus, [](const char*) {
        LayerListStateInit();
        LegacyTableEntry a{};
        const int number = TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLayer), "A", &a);
        if (probed == 0) {
            // Tiled: the state does not apply.
            EXPECT_EQ(1, LayerListFill());
            // The layer's number serves as its row, which holds here because the list is
            // unfiltered and follows the table: 0, then A.
            seen.tiledState3 = LayerBlock().entries[number].states[2];
            LayerBlock().accepted = 0;
            (void)LayerListApply();
        } else if (probed == 1) {
            EXPECT_EQ(1, LayerListFill());
            seen.state3 = LayerBlock().entries[number].states[2];
            // The word goes from 1 to 0 in the list alone. The apply that follows carries it to
            // the viewport, so the layer bit is read after it.
            EXPECT_EQ(1, LayerListToggle(number, kLayerStateViewportThawed, nullptr));
            (void)LayerListApply();
            seen.frozenHere = CurrentViewportLayerBit(number);
        }
        ++probed;
        return kCommandDone;
    });
    // The first STATUS runs while tiled. The script then enters the paper layout, makes a viewport
    // and goes into it, because the state applies to the current viewport. The second STATUS runs
    // there.
    EXPECT_EQ(0, Run(plan, Script("STATUS\nLAYOUTMODE\n0\nMVIEW\n1,1\n5,4\nMODELSPACE\nSTATUS\n", "paper")))
        << Output();
    // Both probes must have run: an expectation inside the lambda reports nothing if the script
    // stops before reaching it.
    EXPECT_EQ(2, probed) << Output();
    EXPECT_EQ(2, seen.tiledState3) << "does not apply while tiled";
    EXPECT_EQ(1, seen.state3) << "thawed in the paper viewport";
    EXPECT_EQ(1, seen.frozenHere);
}

}  // namespace layer_controls_test
}  // namespace drafter
