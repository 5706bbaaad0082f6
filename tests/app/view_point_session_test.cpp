// VIEWPOINT, HIDE, SHADE and INDEXREPORT through the real command loop on the console host's screen: the
// direction typed, from the origin (plan view) or by two angles, saved with the drawing and reopened; the
// capture types against the steps the driver runs; a session without a drawing view refusing the commands;
// the entity index following appends, erase and OOPS, and its pick query finding the entities in a box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/display/entity_index.h"
#include "commands/view/view_point.h"
#include "display/capture/capture.h"
#include "display/viewport.h"
#include "editing/entity_reader.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace view_point_session_test {

Vector3 g_direction;
int Look(const char*) {
    g_direction = CurrentViewport ? CurrentViewport->viewDirection() : Vector3{0, 0, 0};
    return kCommandDone;
}

class ViewPointSessionTest : public HeadlessSession {
protected:
    // The direction a reopened drawing shows after the keys ran and END saved it.
    Vector3 SavedDirection(const std::string& name, const std::string& keys) {
        const std::string drawing = MakeDrawing(name);
        SessionLoopReset();
        EXPECT_EQ(0, Run(drawing, Script(keys + "END\n"))) << Output();
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        g_direction = Vector3{0, 0, 0};
        EXPECT_EQ(0, Run(drawing, Script("STATUS\nQUIT\n", "probe"))) << Output();
        return g_direction;
    }
};

void ExpectAlong(const Vector3& got, double x, double y, double z) {
    const double n = std::sqrt(got.x * got.x + got.y * got.y + got.z * got.z);
    const double m = std::sqrt(x * x + y * y + z * z);
    ASSERT_GT(n, 0.0);
    EXPECT_NEAR(x / m, got.x / n, 1e-6);
    EXPECT_NEAR(y / m, got.y / n, 1e-6);
    EXPECT_NEAR(z / m, got.z / n, 1e-6);
}

TEST_F(ViewPointSessionTest, TheDirectionIsTypedSavedAndReopened) {
    const struct {
        const char* what;
        const char* keys;
        double x, y, z;
    } cases[] = {
        {"a point", "VIEWPOINT\n1,-1,1\n", 1, -1, 1},
        {"the origin: the plan view", "VIEWPOINT\n1,2,3\nVIEWPOINT\n0,0,0\n", 0, 0, 1},
        {"two angles", "VIEWPOINT\nR\n90\n0\n", 0, 1, 0},
        {"a cancelled input keeps the view", "VIEWPOINT\n2,0,1\nVIEWPOINT\n\n", 2, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 d =
            SavedDirection("vp" + std::to_string(++n), std::string("LINE\n0,0,0\n4,4,4\n\n") + c.keys);
        ExpectAlong(d, c.x, c.y, c.z);
    }
}

// The capture types: 3 regenerates and leaves the capture open; 4 draws the selection; 5 renders the capture
// file; 6 is the programs' pass; any other value regenerates and runs the hidden-line renderer. Each but 3
// and 6 ends the capture; the display mode and the output come back.
TEST_F(ViewPointSessionTest, CaptureTypesAgainstTheStepsTheyRun) {
    struct Seen {
        int steps;
        int state;  // the capture's state right after the run
        std::int16_t mode;
    };
    static std::vector<Seen> seen;
    seen.clear();
    Probe(kCmdStatus, [](const char*) {
        if (!CurrentViewport) return kCommandDone;
        for (const int type : {0, 3, 4, 5, 6, 7}) {
            const std::int16_t before = CurrentViewport->viewKind;
            const OutputVectorFn vector = OutputVector;
            EXPECT_EQ(0, CaptureDisplayRun(type));
            seen.push_back({CaptureDisplaySteps(), Capture.state, CurrentViewport->viewKind});
            EXPECT_EQ(before, CurrentViewport->viewKind);
            EXPECT_EQ(vector, OutputVector);
            if (Capture.state != kCaptureIdle) static_cast<void>(CaptureAbort());
        }
        return kCommandDone;
    });
    const std::string drawing = MakeDrawing("types");
    SessionLoopReset();
    EXPECT_EQ(0, Run(drawing, Script("LINE\n0,0\n4,4\n\nSELECT\nL\n\nSTATUS\nQUIT\n"))) << Output();
    ASSERT_EQ(6u, seen.size()) << Output();
    const int ended = kCaptureStepEnded;
    const struct {
        int steps;
        bool open;
    } expected[] = {
        {kCaptureStepRegen | kCaptureStepHiddenRender | ended, false},
        {kCaptureStepRegen, true},
        {kCaptureStepSelection | kCaptureStepHiddenRender | ended, false},
        {kCaptureStepRegen | kCaptureStepFileRender | ended, false},
        {kCaptureStepPrograms, false},
        {kCaptureStepRegen | kCaptureStepHiddenRender | ended, false},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i].steps, seen[i].steps) << "run " << i;
        EXPECT_EQ(expected[i].open, seen[i].state == kCaptureActive) << "run " << i;
    }
}

// HIDE and SHADE run in a script on the console host's screen and leave the drawing as it was.
TEST_F(ViewPointSessionTest, HideAndShadeRunInAScript) {
    const std::string drawing = MakeDrawing("hs");
    SessionLoopReset();
    EXPECT_EQ(0, Run(drawing, Script("FACE3D\n0,0,0\n4,0,0\n4,4,0\n0,4,0\n\nVIEWPOINT\n1,-1,1\nHIDE\nSHADE\n"
                                     "DYNVIEW\nL\n\nH\nX\nEND\n")))
        << Output();
    EXPECT_FALSE(Has(Output(), "could not")) << Output();
}

// Without a drawing view (a run with the display off) the commands print (398, 20) and stop the script.
TEST_F(ViewPointSessionTest, WithoutADrawingViewTheCommandsStopTheScript) {
    for (const char* command : {"VIEWPOINT\n1,1,1\n", "HIDE\n", "SHADE\n"}) {
        SCOPED_TRACE(command);
        const std::string drawing = MakeDrawing("off");
        SessionLoopReset();
        DisplayOffFlag = 1;
        const int status = Run(drawing, Script(std::string(command) + "LINE\n0,0\n1,1\n\nEND\n"));
        DisplayOffFlag = 0;
        EXPECT_EQ(2, status) << Output();
        EXPECT_TRUE(Has(Output(), "There is no drawing view")) << Output();
        EXPECT_FALSE(Has(Output(), "LINE")) << Output();
    }
}

// The index follows appends, erase and OOPS; INDEXREPORT prints its entries; its pick query finds the
// entities whose boxes meet a box, links the caller's items and chains them.
TEST_F(ViewPointSessionTest, TheIndexFollowsTheDrawingAndItsPickQueryFindsEntities) {
    const std::string drawing = MakeDrawing("index");
    SessionLoopReset();
    EXPECT_EQ(0, Run(drawing, Script("LINE\n0,0\n1,1\n\nLINE\n10,10\n11,11\n\nLINE\n20,0\n21,1\n\n"
                                     "INDEXREPORT\nERASE\nL\n\nINDEXREPORT\nOOPS\nINDEXREPORT\nQUIT\n")))
        << Output();
    const std::string out = Output();
    const auto first = out.find("Entries: 3");
    ASSERT_NE(std::string::npos, first) << out;
    const auto second = out.find("Entries: 2", first);
    ASSERT_NE(std::string::npos, second) << out;
    EXPECT_NE(std::string::npos, out.find("Entries: 3", second)) << "OOPS brings the entry back";

    static std::vector<ObjectId> found;
    static PickQueryItem* chained = nullptr;
    static PickQueryItem items[4];
    found.clear();
    Probe(kCmdStatus, [](const char*) {
        EntityIndexStore* index = EntityIndexBuild();
        if (!index) return kCommandDone;
        const Point3 pair[2] = {{-1, -1, -1}, {12, 12, 1}};
        std::int32_t box[6];
        if (!EntityIndexBoxOf(index, pair, box)) return kCommandDone;
        IndexQuery query;
        PickQueryItem* first = nullptr;
        IndexPickQuery(&query, 0, 4, items, box, &first, &found);
        chained = first;
        IndexQueryRelease(&query);
        return kCommandDone;
    });
    SessionLoopReset();
    EXPECT_EQ(0, Run(drawing,
                     Script("LINE\n0,0\n1,1\n\nLINE\n10,10\n11,11\n\nLINE\n20,0\n21,1\n\nSTATUS\nQUIT\n")));
    ASSERT_EQ(2u, found.size()) << "the two lines in the box, not the third";
    EXPECT_EQ(&items[0], chained);
    EXPECT_EQ(&items[1], items[0].next);
    EXPECT_EQ(nullptr, items[1].next) << "one item per result";
    EXPECT_EQ(1, items[0].flags[3]) << "model space";
}

}  // namespace view_point_session_test
}  // namespace drafter
