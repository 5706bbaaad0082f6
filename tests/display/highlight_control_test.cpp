// The selection highlight and the marker points kept in step with the screen: the letters of
// HighlightControl observed through the recording display driver, MarkersRemove and MarkerNearest over the
// marker index, the viewport marker's state bit, and the selection-set services the display installs.
#include "display/highlight_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/modify/marker_index.h"
#include "display/display_services.h"
#include "display/entity_redraw.h"
#include "display/screen_output.h"
#include "editing/entity_reader.h"
#include "editing/pick_info.h"
#include "tests/display/entity_redraw_world.h"
#include "tests/support/recording_driver.h"

namespace drafter {
namespace highlight_control_test {

using entity_redraw_world::Vec;

// Globals, because the lambdas installed as services capture nothing. A test changes a setting by
// assigning to one of them, with no need to install the services again.
int g_highlight = 1;
int g_marker = 0;
int g_activity = 0;

// Adds highlight, marker and selection-set state to the base fixture's world, from which the tests
// take the entities line_ and other_ and the viewports v1_ and v2_. The highlight set, the marker
// index and the layout flag are globals, so TearDown has to put them back by hand.
class HighlightControlTest : public entity_redraw_world::EntityRedrawTest {
protected:
    void SetUp() override {
        // A failed base setup must stop here, since everything below relies on the world it
        // builds.
        ASSERT_NO_FATAL_FAILURE(EntityRedrawTest::SetUp());
        ChunksOfAll();
        DisplayServices services = DisplayServicesGet();
        // Saved before the three settings are replaced, so that TearDown can restore the whole
        // table.
        previous_ = services;
        services.highlightSetting = [] { return g_highlight; };
        services.markerSetting = [] { return g_marker; };
        services.commandActivityLevel = [] { return g_activity; };
        DisplayServicesSet(services);
        g_highlight = 1;
        g_marker = 0;
        g_activity = 0;
        HighlightControlInstall();
        MarkerIndexInstall();
        SelSetCreate(&a_);
        SelSetCreate(&b_);
        // The tiled layout is the default for these tests. The one on "X" and "V" switches it off,
        // because those letters do nothing while it is on.
        TiledLayout = 1;
        CurrentViewport = v1_;
    }
    void TearDown() override {
        // The base class comes last, so that its world still exists while the sets and the marker
        // index are being cleared.
        SelSetFree(&a_);
        SelSetFree(&b_);
        HighlightControlReset();
        MarkerIndexClear();
        // Some tests install their own marker services or none at all, so the table is emptied
        // instead of being left to the next test.
        MarkerIndexServicesSet(MarkerIndexServices{});
        DisplayServicesSet(previous_);
        TiledLayout = 0;
        EntityRedrawTest::TearDown();
    }
    static std::vector<ObjectId> Walk(SelectionSet* s) {
        std::vector<ObjectId> out;
        SelectionMember m;
        // The slot starts at -1, before the first entry, and SelSetNext moves it on, returning 0
        // as long as it finds a member. The ids come out in the order of the set, which the
        // comparisons rely on.
        for (std::int32_t slot = -1; SelSetNext(s, &slot, &m) == 0;) out.push_back(m.entity);
        return out;
    }
    // HighlightSet = {line_}, highlighted through "S" and "H" (the driver calls dropped).
    void Highlighted(RecordingDriver& driver) {
        // line_ stays in b_ afterwards. A test that wants another B has to empty it with
        // SelSetFreeRestore first.
        SelSetAdd(&b_, line_, nullptr, nullptr, 0);
        // "S" fills the highlight set without drawing, and "H" then draws it. Both are needed to
        // reach the applied state.
        HighlightControl('S', nullptr, &b_);
        HighlightControl('H', nullptr, nullptr);
        driver.Clear();
    }
    MarkerRecord Marker(ObjectId entity, int x, int y, double depth, Viewport* in) {
        // The record is stamped with a viewport set holding just the given viewport, so a marker
        // counts as shown in that one and not in the other.
        return MarkerRecord{
            kMarkerKindPoint, entity, ViewportSetToken(ViewportSetWith(nullptr, in)), x, y, depth};
    }

    DisplayServices previous_;
    SelectionSet a_{};
    SelectionSet b_{};
};

// The recorded vector of line_, drawn highlighted and drawn back to normal. The vectors of other_
// begin with 6 instead of 5, which tells the two entities apart.
const std::string kHi = Vec(5, 3, 1, 1, 0);
const std::string kUn = Vec(5, 3, 0, 1, kVectorUnhighlight);

// Each letter from a highlighted selection {line_}: its result, the vectors drawn and the sets afterwards.
TEST_F(HighlightControlTest, LetterTable) {
    struct Case {
        char letter;
        int result;
        std::vector<std::string> vectors;
        std::vector<ObjectId> highlight;
        int applied;
    };
    std::vector<ObjectId> line = {line_};
    // Two vectors mean one for each of the two viewports. "R" gives one, as it works in the
    // current viewport alone. In this table the result is 1 exactly when the highlight set still
    // has a member. "E" empties the set but leaves the highlight marked as applied, whereas "Z"
    // and "P" clear that mark.
    const Case cases[] = {
        {'Q', 1, {}, line, 1},                    // only reports
        {'D', 1, {kUn, kUn}, line, 0},            // unhighlighted in both viewports, the set kept
        {'E', 0, {kUn, kUn}, {}, 1},              // the last entity (line_) removed with its highlight
        {'Z', 0, {kUn, kUn}, {}, 0},              // unhighlighted and emptied
        {'P', 0, {kUn, kUn}, {}, 0},              // the previous set takes it, then "Z"
        {'H', 1, {}, line, 1},                    // already applied: nothing
        {'R', 1, {Vec(5, 3, 1, 1, 0)}, line, 1},  // again in the current viewport
        {'V', 1, {}, line, 1},                    // nothing in the tiled layout
        {'X', 1, {}, line, 1},                    // nothing in the tiled layout
        {'W', 1, {}, line, 1},
        {'w', 1, {}, line, 1},
        {'?', 1, {}, line, 1},  // any other letter only reports
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        // Both the control's own sets and b_ are emptied, so a letter does not see what the
        // previous one left behind.
        HighlightControlReset();
        SelSetFreeRestore(&b_, 0);
        RecordingDriver driver;
        Highlighted(driver);
        // "E" is given no entity. It works on the one loaded last, so line_ has to be loaded
        // before the call.
        EntityLoadById(line_);
        // Raised beforehand so that the letters expected to clear it can be seen doing so.
        MarkerSelection = 1;
        EXPECT_EQ(c.result, HighlightControl(c.letter, nullptr, nullptr));
        EXPECT_EQ(c.vectors, driver.CallsOf("vector"));
        EXPECT_EQ(c.highlight, Walk(&HighlightSet));
        EXPECT_EQ(c.applied, HighlightApplied);
        // By now the highlight set is empty, so this shows that its member was handed over before
        // the set was cleared.
        if (c.letter == 'P') {
            EXPECT_EQ(line, Walk(&PreviousSet));
        }
        if (c.letter == 'W' || c.letter == 'Z') {
            EXPECT_EQ(0, MarkerSelection);
        }
    }
}

TEST_F(HighlightControlTest, UnappliedAndReportingLettersChangeNothing) {
    RecordingDriver driver;
    // Even a mere question opens the sets on first use, which the next check relies on.
    EXPECT_EQ(0, HighlightControl('Q', nullptr, nullptr)) << "no member";
    EXPECT_FALSE(SelSetIsClosed(&SpareSet)) << "the four sets are opened first";
    SelSetAdd(&b_, line_, nullptr, nullptr, 0);
    HighlightControl('S', nullptr, &b_);
    EXPECT_EQ(0, HighlightApplied);
    EntityLoadById(line_);
    // The 1 reports that the set still has a member. It does not mean that "E" removed anything.
    EXPECT_EQ(1, HighlightControl('E', nullptr, nullptr));
    EXPECT_EQ((std::vector<ObjectId>{line_}), Walk(&HighlightSet)) << "E unapplied does nothing";
    EXPECT_TRUE(driver.CallsOf("vector").empty());
    // The set still holds line_ here. The setting alone turns the answer to 0.
    g_highlight = 0;
    EXPECT_EQ(0, HighlightControl('Q', nullptr, nullptr)) << "highlighting off";
}

// "S" draws only the difference between the old and the new highlight set.
TEST_F(HighlightControlTest, ReplacingTheSetsChangesOnlyTheDifference) {
    RecordingDriver driver;
    Highlighted(driver);
    SelSetAdd(&b_, line_, nullptr, nullptr, 0);
    // b_ still holds line_ from Highlighted, so it is emptied and filled again to hold exactly
    // that member.
    SelSetFreeRestore(&b_, 0);
    SelSetAdd(&b_, line_, nullptr, nullptr, 0);
    EXPECT_EQ(1, HighlightControl('S', nullptr, &b_));
    EXPECT_TRUE(driver.CallsOf("vector").empty()) << "B equal to the highlight set: nothing erased or drawn";

    // line_ is in both the old and the new set and is left alone. The two vectors expected are
    // those of other_, one for each viewport.
    SelSetAdd(&b_, other_, nullptr, nullptr, 0);
    HighlightControl('S', nullptr, &b_);
    EXPECT_EQ((std::vector<std::string>{Vec(6, 3, 1, 1, 0), Vec(6, 3, 1, 1, 0)}), driver.CallsOf("vector"));
    EXPECT_EQ((std::vector<ObjectId>{line_, other_}), Walk(&HighlightSet));
    SelectionMember m;
    SelSetReadEntry(&HighlightSet, 0, &m);
    EXPECT_EQ(kPickPlain, SelSetMemberPick(m)->kind) << "S gives kind 5";

    driver.Clear();
    SelSetFreeRestore(&b_, 0);
    SelSetAdd(&b_, other_, nullptr, nullptr, 0);
    SelSetAdd(&a_, line_, nullptr, nullptr, 0);
    SelSetAdd(&a_, other_, nullptr, nullptr, 0);
    // With A = {line_, other_} and B = {other_}, the highlight set becomes B and the marker set
    // becomes A without B. other_ is already highlighted and is not drawn again, so the only
    // vectors are those that return line_ to normal.
    HighlightControl('p', &a_, &b_);
    EXPECT_EQ((std::vector<std::string>{kUn, kUn}), driver.CallsOf("vector"))
        << "line_ left the highlight set";
    EXPECT_EQ((std::vector<ObjectId>{line_}), Walk(&MarkerSet)) << "a member of B leaves the marker set";
    SelSetReadEntry(&HighlightSet, 0, &m);
    EXPECT_EQ(kPickLetter, SelSetMemberPick(m)->kind) << "p gives kind 9";
}

TEST_F(HighlightControlTest, SettingsOffUnhighlightAndUWaitsForTheCommand) {
    RecordingDriver driver;
    Highlighted(driver);
    g_highlight = 0;
    // "H" brings the screen in step with the setting, so with highlighting off it removes what is
    // drawn.
    HighlightControl('H', nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{kUn, kUn}), driver.CallsOf("vector"));
    EXPECT_EQ(0, HighlightApplied);
    g_highlight = 1;
    // Puts the highlight back, and the clearing that follows drops its vectors so that those of
    // "U" can be checked alone.
    HighlightControl('H', nullptr, nullptr);
    driver.Clear();
    // "U" gets no entity either and acts on the loaded one.
    EntityLoadById(line_);
    g_activity = 1;
    HighlightControl('U', nullptr, nullptr);
    EXPECT_TRUE(driver.CallsOf("vector").empty()) << "U does nothing while a command runs";
    g_activity = 0;
    HighlightControl('U', nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{kHi, kHi}), driver.CallsOf("vector"))
        << "highlighted again in its node";
}

// Marker points: shown with the setting, removed from the index and erased in each viewport of a record.
TEST_F(HighlightControlTest, MarkersFollowTheSettingAndAreErasedWhereShown) {
    RecordingDriver driver;
    // Adding a marker draws it at once if the current viewport, v1_, is in its set. Four strokes
    // make one square, so the marker in v2_ has drawn nothing.
    MarkerIndexAdd(Marker(line_, 50, 60, 0.0, v1_));
    MarkerIndexAdd(Marker(other_, 70, 60, 0.0, v2_));
    EXPECT_EQ(4u, driver.CallsOf("complement").size()) << "drawn where the current viewport shows it";
    EXPECT_EQ(2, MarkerIndexCount());
    driver.Clear();
    EXPECT_EQ(1, MarkersRemove(line_));
    EXPECT_EQ(1, MarkerIndexCount());
    // The square reaches 2 pixels to either side of (50, 60): x from 48 to 52 and y from 58 to 62.
    // The strokes go out in complement mode, so repeating them removes the marker.
    EXPECT_EQ((std::vector<std::string>{"complement 48 58 52 58 0", "complement 52 58 52 62 0",
                                        "complement 52 62 48 62 0", "complement 48 62 48 58 0"}),
              driver.CallsOf("complement"));
    EXPECT_EQ(v1_, CurrentViewport) << "the current viewport comes back";
    EXPECT_EQ(0, MarkersRemove(line_)) << "nothing left of it";
    // The null id stands for all entities, so the marker of other_ goes too.
    MarkersRemove(kNullObjectId);
    EXPECT_EQ(0, MarkerIndexCount());

    g_marker = 1;
    Highlighted(driver);
    EXPECT_EQ(1, MarkersShown);
    MarkerIndexAdd(Marker(line_, 50, 60, 0.0, v1_));
    driver.Clear();
    g_marker = 0;
    // With the setting now off, "K" hides the markers: it empties the index and erases the one
    // square still on the screen.
    HighlightControl('K', nullptr, nullptr);
    EXPECT_EQ(0, MarkersShown);
    EXPECT_EQ(0, MarkerIndexCount());
    EXPECT_EQ(4u, driver.CallsOf("complement").size());
}

// Without the marker index showing marker points fails: both sets are emptied.
TEST_F(HighlightControlTest, MarkerPointsThatCannotBeShownEmptyTheSets) {
    // With an empty service table, a marker point cannot be placed on the screen.
    MarkerIndexServicesSet(MarkerIndexServices{});
    RecordingDriver driver;
    g_marker = 1;
    SelSetAdd(&b_, line_, nullptr, nullptr, 0);
    HighlightControl('S', nullptr, &b_);
    EXPECT_EQ(0, HighlightControl('H', nullptr, nullptr));
    EXPECT_EQ(1, SelSetIsEmpty(&HighlightSet));
    // The flag follows the setting, even though no marker could be shown.
    EXPECT_EQ(1, MarkersShown);
    // Fails for a set with a member. An empty set succeeds, as it has nothing to show.
    EXPECT_EQ(0, SetMarkersShow(&b_));
    EXPECT_EQ(1, SetMarkersShow(&SpareSet)) << "an empty set";
}

TEST_F(HighlightControlTest, MarkerNearestTakesTheClosestThenTheNearerDepth) {
    MarkerIndexServices services = MarkerIndexServicesSet(MarkerIndexServices{});
    // Puts any point at pixel (100, 100) with depth 0, so the distance of each marker can be read
    // straight from its coordinates.
    services.convertPoint = [](const Point3*, std::int32_t* x, std::int32_t* y, double* depth) {
        *x = 100;
        *y = 100;
        *depth = 0.0;
        return 1;
    };
    services.markerSize = [] { return 4; };
    MarkerIndexServicesSet(services);
    const Point3 point(0, 0, 0);
    EXPECT_EQ(nullptr, MarkerNearest(&point)) << "no marker";
    // It lies exactly on the pixel, so the null result below shows that the viewport is checked
    // and not just the distance.
    MarkerIndexAdd(Marker(1000, 100, 100, 0.0, v2_));  // not shown in the current viewport
    MarkerIndexAdd(Marker(1001, 100, 105, 0.0, v1_));  // outside the half height
    EXPECT_EQ(nullptr, MarkerNearest(&point));
    // Three pixels away is near enough to be found. It is the marker to beat for those that
    // follow.
    MarkerIndexAdd(Marker(1002, 103, 100, 5.0, v1_));
    ASSERT_NE(nullptr, MarkerNearest(&point));
    EXPECT_EQ(1002u, MarkerNearest(&point)->entity);
    // Two pixels beat three although depth 9 is worse than 5: the distance decides first.
    MarkerIndexAdd(Marker(1003, 98, 100, 9.0, v1_));  // nearer
    EXPECT_EQ(1003u, MarkerNearest(&point)->entity);
    // Also two pixels away, so depth decides, and 1 wins over 9. The next marker ties as well but
    // loses with depth 3.
    MarkerIndexAdd(Marker(1004, 100, 102, 1.0, v1_));  // as near, nearer in depth
    EXPECT_EQ(1004u, MarkerNearest(&point)->entity);
    MarkerIndexAdd(Marker(1005, 102, 100, 3.0, v1_));  // as near, farther in depth
    EXPECT_EQ(1004u, MarkerNearest(&point)->entity);

    // Without a size function the size falls back to 1. The markers two pixels away drop out, and
    // one at (101, 101) is still found.
    services.markerSize = nullptr;
    MarkerIndexServicesSet(services);
    EXPECT_EQ(nullptr, MarkerNearest(&point)) << "size 1: half sizes 1 x 1";
    MarkerIndexAdd(Marker(1006, 101, 101, 0.0, v1_));
    EXPECT_EQ(1006u, MarkerNearest(&point)->entity);
    services.convertPoint = [](const Point3*, std::int32_t*, std::int32_t*, double*) { return 0; };
    MarkerIndexServicesSet(services);
    EXPECT_EQ(nullptr, MarkerNearest(&point)) << "a point that cannot be converted";
}

TEST_F(HighlightControlTest, ViewportMarkerStateKeepsBitZero) {
    RecordingDriver driver;
    v1_->markerSetting = 1;
    // 6 has bit 0 clear and two higher bits set. "T" makes it 7, "C" 6 and "U" 7 again, so the
    // higher bits survive until "I" clears them all.
    v1_->markerState = 6;
    EXPECT_EQ(0, ViewportMarkerState('T'));
    EXPECT_EQ(7, v1_->markerState);
    // The viewport marker takes two strokes, against four for a marker point.
    EXPECT_EQ(2u, driver.CallsOf("complement").size());
    EXPECT_EQ(0, ViewportMarkerState('C'));
    EXPECT_EQ(6, v1_->markerState) << "repainted without the marker";
    EXPECT_EQ(0, ViewportMarkerState('U'));
    EXPECT_EQ(7, v1_->markerState) << "drawn again";
    EXPECT_EQ(0, ViewportMarkerState('I'));
    EXPECT_EQ(0, v1_->markerState);
    // "Q" comes back as the result, while the four letters above return 0.
    EXPECT_EQ('Q', ViewportMarkerState('Q'));
    v1_->markerSetting = 0;
}

// Outside the tiled layout "X" restamps the highlight set without the removed viewport, "V" with all.
TEST_F(HighlightControlTest, ViewportLettersRestampTheHighlightSet) {
    RecordingDriver driver;
    Highlighted(driver);
    TiledLayout = 0;
    // "X" and "V" find their viewport through the number in the entity record and not through an
    // argument.
    EntityRecord().ViewportIndex = v2_->number;
    HighlightControl('X', nullptr, nullptr);
    SelectionMember m;
    SelSetReadEntry(&HighlightSet, 0, &m);
    // The member's viewport set shows the restamping: v1_ is kept and v2_ is gone.
    EXPECT_EQ(1, PtrInCountedArray(SelSetMemberViewports(m), v1_));
    EXPECT_EQ(0, PtrInCountedArray(SelSetMemberViewports(m), v2_));
    HighlightControl('V', nullptr, nullptr);
    SelSetReadEntry(&HighlightSet, 0, &m);
    EXPECT_EQ(ViewportSetAll(), SelSetMemberViewports(m));
    // The calls of both letters are counted together, so the single vector also shows that "X"
    // drew nothing.
    EXPECT_EQ((std::vector<std::string>{kHi}), driver.CallsOf("vector"))
        << "highlighted again in the new viewport";
    EXPECT_EQ(v1_, CurrentViewport);
    // No viewport has this number, so "V" must leave the driver alone entirely.
    EntityRecord().ViewportIndex = 999;
    driver.Clear();
    HighlightControl('V', nullptr, nullptr);
    EXPECT_TRUE(driver.Calls().empty()) << "no such viewport";
}

// The services the selection sets get: extents from the display lists of the current viewport.
TEST_F(HighlightControlTest, SelectionExtentsComeFromTheDisplayList) {
    SelectionSet set{};
    SelSetCreate(&set);
    std::int32_t box[4];
    SelSetAdd(&set, line_, nullptr, nullptr, 0);
    SelSetAdd(&set, other_, nullptr, nullptr, 0);
    // 0 means that extents were found. The box holds the lowest x and y, then the highest, over
    // both members: x runs from 5 for line_ to 6 for other_.
    EXPECT_EQ(0, SelSetExtents(&set, box));
    EXPECT_EQ(5, box[0]);
    EXPECT_EQ(6, box[2]);
    EXPECT_LE(box[1], box[3]);
    SelSetFree(&set);
}

}  // namespace highlight_control_test
}  // namespace drafter
