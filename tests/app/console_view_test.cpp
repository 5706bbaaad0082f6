// The console host's drawing view and the drawing's kept extents, through the real command loop in the
// headless session: the screen over its own virtual screen (made when first drawn, sized by the setting and
// the start-up option's parser), typed picks after a zoom, a refusing view command that stops its script, and
// the extents that grow with the drawing, go stale when their edge is erased, shrink on the next
// regeneration, are saved in the header and are what ZOOM E fits.
#include <gtest/gtest.h>

#include <string>

#include "app/command_numbers.h"
#include "app/display_binding.h"
#include "app/session_loop.h"
#include "devices/console_screen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/drawing_extents.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace console_view_test {

struct Seen {
    int present = 0;
    double height = 0.0, cx = 0.0, cy = 0.0;
    unsigned width = 0, rows = 0;
    bool imageMade = false;  // before the probe asked for it
    bool lineLit = false;    // the screen's image shows something at the point (3, 3)
    bool laterLit = false;   // and at (8, 2)
    bool kept = false;
    Point3 lo, hi;
    bool stale = false;
};
Seen g_seen;

// Whether the image has a pixel other than the background within a pixel of screen pixel (x, y).
bool LitNear(const RasterDisplayDriver& image, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.Pixel(x + dx, y + dy) != image.ColourOf(0)) return true;
    return false;
}

int Look(const char*) {
    g_seen = Seen{};
    if (Viewport* v = CurrentViewport) {
        g_seen.present = 1;
        g_seen.height = v->viewHeight();
        g_seen.cx = v->viewCentreX;
        g_seen.cy = v->viewCentreY;
        g_seen.width = v->screenWidth;
        g_seen.rows = v->screenHeight;
        g_seen.imageMade = ConsoleScreenImageMade();
        const RasterDisplayDriver* image = ConsoleScreenImage();
        const auto lit = [image](double px, double py) {
            const Point3 at{px, py, 0};
            int x = 0, y = 0;
            PixelOfPointScreen(&at, &x, &y);
            return LitNear(*image, x, y);
        };
        g_seen.lineLit = lit(3, 3);
        g_seen.laterLit = lit(8, 2);
    }
    g_seen.stale = DrawingExtentsStale(0);
    g_seen.kept = DrawingExtentsKept(0, &g_seen.lo, &g_seen.hi);
    return kCommandDone;
}

class ConsoleViewTest : public HeadlessSession {
protected:
    // A session on a new drawing: the keys, then STATUS (the probe) → what it saw.
    Seen Session(const std::string& keys, int* status = nullptr) {
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        SessionLoopReset();
        g_seen = Seen{};
        const int exit = Run(plan, "", keys + "STATUS\nQUIT\n");
        if (status) *status = exit;
        return g_seen;
    }
    int runs_ = 0;
};

void ExpectBox(const Seen& s, double x0, double y0, double x1, double y1) {
    ASSERT_TRUE(s.kept);
    EXPECT_NEAR(x0, s.lo.x, 1e-9);
    EXPECT_NEAR(y0, s.lo.y, 1e-9);
    EXPECT_NEAR(x1, s.hi.x, 1e-9);
    EXPECT_NEAR(y1, s.hi.y, 1e-9);
}

// ---- The screen -------------------------------------------------------------------------------------------

// The viewport covers the screen's size; the image is not made by the session nor by its drawing but on
// first use, the viewports regenerated into it, and drawn into live from then on.
TEST_F(ConsoleViewTest, TheViewportCoversTheScreenWhoseImageIsMadeOnFirstUse) {
    // The size is chosen before the screen is bound, as the start-up option chooses it.
    ConsoleScreenSizeChoose(800, 600);
    const DisplayDriverOps screen = ConsoleScreenOps();
    DisplayDriverBind(&screen);
    const Seen drawn = Session("LINE\n1,1\n5,5\n\n");
    ASSERT_EQ(1, drawn.present) << Output();
    EXPECT_EQ(800u, drawn.width);
    EXPECT_EQ(600u, drawn.rows);
    EXPECT_FALSE(drawn.imageMade) << "the session and its line made no image";
    EXPECT_TRUE(drawn.lineLit) << "the line through 3,3 is drawn when the image is made";
    EXPECT_FALSE(drawn.laterLit);
    ConsoleScreenRelease();
    Probe(kCmdDblist, [](const char*) { return ConsoleScreenImage() ? kCommandDone : kCommandDone; });
    const Seen live = Session("LINE\n1,1\n5,5\n\nDBLIST\nLINE\n6,2\n10,2\n\n");
    EXPECT_TRUE(live.imageMade);
    EXPECT_TRUE(live.lineLit);
    EXPECT_TRUE(live.laterLit) << "the line drawn after the image was made is in it";
    ConsoleScreenSizeChoose(kConsoleScreenDefaultWidth, kConsoleScreenDefaultHeight);
}

TEST_F(ConsoleViewTest, TheScreenSizeReadsOnlyWidthByHeight) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"1024x768", true, 1024, 768},   {"800X600", true, 800, 600},   {"32767x1", true, 32767, 1},
        {"0x768", false, 0, 0},          {"32768x10", false, 0, 0},     {"1024x", false, 0, 0},
        {"x768", false, 0, 0},           {"1024x768 ", false, 0, 0},    {"-5x5", false, 0, 0},
        {"1024*768", false, 0, 0},       {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int width = -1, height = -1;
        EXPECT_EQ(c.ok, ConsoleScreenSizeParse(c.text, &width, &height));
        if (c.ok) {
            EXPECT_EQ(c.width, width);
            EXPECT_EQ(c.height, height);
        } else {
            EXPECT_EQ(-1, width) << "a refused text sets nothing";
        }
    }
    int width = 0, height = 0;
    EXPECT_FALSE(ConsoleScreenSizeParse(nullptr, &width, &height));
}

// A script made for the window runs the same headless: the window zoom, then a typed point at
// "Select objects:" finds the circle under it.
TEST_F(ConsoleViewTest, ATypedPointPicksAfterAWindowZoom) {
    int status = -1;
    const Seen s = Session("LINE\n0,0\n10,0\n\nCIRCLE\n6,4\n3\nZOOM\nW\n2,0\n10,8\nCHANGE\n9,4\n\nP\nC\n1\n\n",
                           &status);
    EXPECT_EQ(0, status) << Output();
    EXPECT_NEAR(8.0, s.height, 1e-9);
    EXPECT_NEAR(6.0, s.cx, 1e-9);
    EXPECT_NEAR(4.0, s.cy, 1e-9);
    EXPECT_TRUE(Has(Output(), "1 found")) << Output();
    EXPECT_FALSE(Has(Output(), "no drawing view")) << Output();
}

// A view command refused in a script stops the script there: exit 2, the rest not run, nothing saved.
TEST_F(ConsoleViewTest, ARefusedPanStopsItsScriptUnsaved) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    SessionLoopReset();
    EXPECT_EQ(2, Run(plan, Script("LINE\n0,0\n5,5\n\nPAN\nnot a point\nCIRCLE\n1,1\n1\nEND\n"))) << Output();
    EXPECT_FALSE(Has(Output(), "CIRCLE")) << Output();
    EXPECT_EQ(before, Bytes(plan)) << "the drawing is not saved";
}

// ---- The kept extents -------------------------------------------------------------------------------------

TEST_F(ConsoleViewTest, ExtentsGrowWithTheDrawingAndGoStaleOnlyWhenTheirEdgeIsErased) {
    const struct {
        const char* what;
        const char* keys;
        bool stale;
        double box[4];  // the kept box when the probe looks
    } cases[] = {
        {"a new drawing is empty", "", false, {0, 0, 0, 0}},
        {"two lines", "LINE\n1,1\n5,5\n\nLINE\n2,2\n3,7\n\n", false, {1, 1, 5, 7}},
        {"an inner line undone", "LINE\n1,1\n5,5\n\nLINE\n2,2\n3,3\n\nUNDO\n1\n", false, {1, 1, 5, 5}},
        {"the outer line undone", "LINE\n1,1\n5,5\n\nLINE\n0,0\n9,9\n\nUNDO\n1\n", true, {0, 0, 9, 9}},
        {"then regenerated by a zoom", "LINE\n1,1\n5,5\n\nLINE\n0,0\n9,9\n\nUNDO\n1\nZOOM\nW\n0,0\n2,2\n", false,
         {1, 1, 5, 5}},
        {"undone and redone (the mark stays until a recomputation)",
         "LINE\n1,1\n5,5\n\nLINE\n0,0\n9,9\n\nUNDO\n1\nREDO\n", true, {0, 0, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen s = Session(c.keys);
        ASSERT_EQ(1, s.present) << Output();
        EXPECT_EQ(c.stale, s.stale);
        if (c.box[2] == 0.0) {
            EXPECT_FALSE(s.kept);
            continue;
        }
        ExpectBox(s, c.box[0], c.box[1], c.box[2], c.box[3]);
    }
}

// ZOOM E fits the kept box as it stands: kept larger than the entities (as no walk of them would find), the
// fit shows the kept box; marked stale, it is recomputed first.
TEST_F(ConsoleViewTest, ZoomExtentsFitsTheKeptBox) {
    Probe(kCmdDblist, [](const char*) {
        DrawingExtentsGrow(0, Point3(0, 0, 0), Point3(100, 75, 0));
        return kCommandDone;
    });
    const Seen kept = Session("LINE\n1,1\n5,5\n\nDBLIST\nZOOM\nE\n");
    EXPECT_NEAR(75.0, kept.height, 1e-9) << Output();
    EXPECT_NEAR(50.0, kept.cx, 1e-9);
    EXPECT_NEAR(37.5, kept.cy, 1e-9);
    Probe(kCmdDblist, [](const char*) {
        DrawingExtentsGrow(0, Point3(0, 0, 0), Point3(100, 75, 0));
        DrawingExtentsStaleSet(0);
        return kCommandDone;
    });
    const Seen recomputed = Session("LINE\n1,1\n5,5\n\nDBLIST\nZOOM\nE\n");
    EXPECT_NEAR(4.0, recomputed.height, 1e-9) << Output();
    EXPECT_FALSE(recomputed.stale);
    ExpectBox(recomputed, 1, 1, 5, 5);
}

// The header keeps the extents: the reopened drawing has them at once, not stale.
TEST_F(ConsoleViewTest, ExtentsAreSavedInTheHeader) {
    const std::string plan = MakeDrawing("plan");
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("LINE\n1,2\n5,6\n\nEND\n"))) << Output();
    Probe(kCmdStatus, &Look);
    SessionLoopReset();
    g_seen = Seen{};
    ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "look"))) << Output();
    EXPECT_FALSE(g_seen.stale);
    ExpectBox(g_seen, 1, 2, 5, 6);
}

}  // namespace console_view_test
}  // namespace drafter
