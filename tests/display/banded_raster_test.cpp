// Banded raster rendering: a small scene against a picture built pixel by pixel here, in one band and in
// forced bands, in each shaded-edge mode; the 2-point polygon; a band allocation that grants no row.
#include "display/capture/banded_raster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/capture/capture.h"
#include "display/capture/raster_device.h"
#include "display/viewport.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct ScenePoint {
    int x, y;
    bool notOutlined;
};
// A polygon of the scene: its fill colour, points and flat depth (no surface: nearest of all).
struct ScenePolygon {
    int colour;
    std::vector<ScenePoint> points;
    bool surface;
    double depth;
};

// Two overlapping squares at different depths, a triangle between them in depth whose edge from its second
// point is not outlined, and a 2-point polygon nearest of all.
std::vector<ScenePolygon> Scene() {
    return {
        {1, {{8, 8, false}, {40, 8, false}, {40, 32, false}, {8, 32, false}}, true, 2.0},
        {2, {{24, 16, false}, {56, 16, false}, {56, 44, false}, {24, 44, false}}, true, 5.0},
        {3, {{30, 4, false}, {62, 4, true}, {46, 30, false}}, true, 3.5},
        {4, {{0, 47, false}, {63, 0, false}}, true, 9.0},
    };
}

// ---- The export file, written as the capture writes it ----

void Put(PagedFile* f, const void* p, std::size_t n) {
    ASSERT_EQ(StreamWrite(p, 1, n, f), n);
}
void Put8(PagedFile* f, int v) {
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    Put(f, &b, 1);
}
void Put16(PagedFile* f, int v) {
    std::uint8_t b[2];
    CaptureLePut16(b, v);
    Put(f, b, 2);
}
void Put32(PagedFile* f, std::int32_t v) {
    std::uint8_t b[4];
    CaptureLePut32(b, v);
    Put(f, b, 4);
}
void PutDouble(PagedFile* f, double v) {
    std::uint8_t b[8];
    CaptureLePutDouble(b, v);
    Put(f, b, 8);
}

void WriteScene(PagedFile* f, const std::vector<ScenePolygon>& scene, bool end = true) {
    for (const ScenePolygon& p : scene) {
        Put8(f, 1);
        Put16(f, 1);
        Put16(f, 0);
        Put16(f, p.colour);
        Put16(f, 0);
        Put32(f, 0);
        const int n = static_cast<int>(p.points.size());
        Put8(f, 2);
        Put16(f, p.surface ? n : -n);
        Put8(f, 255);
        Put8(f, 0);
        for (const ScenePoint& q : p.points) {
            Put32(f, q.x | (q.notOutlined ? 0x8000 : 0));
            Put32(f, q.y);
        }
        if (p.surface) {
            PutDouble(f, 0.0);
            PutDouble(f, 0.0);
            PutDouble(f, p.depth);
        }
    }
    if (end) Put8(f, 3);
}

// ---- The picture built here: a pixel is inside a polygon when its centre is; lines step along the longer
// axis; the nearer (or, at equal depth, the later) paint wins.

struct Picture {
    std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(kWidth * kHeight, 0);
    std::vector<double> depth = std::vector<double>(kWidth * kHeight, -INFINITY);
    void Paint(int x, int y, double d, int c) {
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
        const int at = y * kWidth + x;
        if (d < depth[static_cast<std::size_t>(at)]) return;
        depth[static_cast<std::size_t>(at)] = d;
        colour[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c);
    }
    void Line(ScenePoint p, ScenePoint q, double d, int c) {
        const int dx = q.x - p.x, dy = q.y - p.y;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int k = 0; k <= steps; ++k) {
            const long ox = steps ? std::lround(static_cast<double>(dx) * k / steps) : 0;
            const long oy = steps ? std::lround(static_cast<double>(dy) * k / steps) : 0;
            Paint(p.x + static_cast<int>(ox), p.y + static_cast<int>(oy), d, c);
        }
    }
    static bool Inside(const std::vector<ScenePoint>& pts, double x, double y) {
        bool inside = false;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const ScenePoint& p = pts[i];
            const ScenePoint& q = pts[j];
            if ((p.y > y) != (q.y > y) && x < p.x + (y - p.y) * static_cast<double>(q.x - p.x) / (q.y - p.y))
                inside = !inside;
        }
        return inside;
    }
    // The bytes of the binary PGM: the top row first.
    std::string Pgm() const {
        std::string out = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        for (int y = kHeight - 1; y >= 0; --y)
            out.append(reinterpret_cast<const char*>(colour.data()) + y * kWidth, kWidth);
        return out;
    }
};

Picture Expected(const std::vector<ScenePolygon>& scene, int mode) {
    Picture pic;
    for (const ScenePolygon& p : scene) {
        const double d = p.surface ? p.depth : INFINITY;
        const bool many = p.points.size() > 2;
        if (!many) {
            pic.Line(p.points.front(), p.points.back(), d, p.colour);
            continue;
        }
        const int fill = mode == 2 ? 0 : p.colour;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Picture::Inside(p.points, x + 0.5, y + 0.5)) pic.Paint(x, y, d, fill);
        if (mode < 1 || mode > 3) continue;
        const int outline = mode == 2 ? p.colour : 0;
        for (std::size_t i = 0; i < p.points.size(); ++i)
            if (!p.points[i].notOutlined) pic.Line(p.points[i], p.points[(i + 1) % p.points.size()], d, outline);
    }
    return pic;
}

int g_mode = 0;
int Mode() {
    return g_mode;
}
int g_refreshes = 0;
void Refresh() {
    ++g_refreshes;
}

class BandedRasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = Viewport{};
        view_.screenWidth = kWidth;
        view_.screenHeight = kHeight;
        savedView_ = CurrentViewport;
        CurrentViewport = &view_;
        char folder[] = "/tmp/banded-raster-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/view.pgm";
        device_ = std::make_unique<PgmRasterDevice>(path_);
        BandedRasterServices services;
        services.shadeEdgeMode = &Mode;
        services.viewRefreshCurrentOnly = &Refresh;
        services.device = device_.get();
        saved_ = BandedRasterServicesSet(services);
        savedCapture_ = Capture;
        Capture.exportFile = StreamOpen(nullptr, "t");
        ASSERT_NE(Capture.exportFile, nullptr);
        Capture.depthMin = 2.0;
        Capture.depthMax = 9.0;
        g_refreshes = 0;
    }
    void TearDown() override {
        if (Capture.exportFile) StreamDiscardAndNull(&Capture.exportFile);
        Capture = savedCapture_;
        BandedRasterServicesSet(saved_);
        BandedRasterBudgetSet(0);
        CurrentViewport = savedView_;
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    std::string Written() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Viewport view_;
    Viewport* savedView_ = nullptr;
    std::string folder_, path_;
    std::unique_ptr<PgmRasterDevice> device_;
    BandedRasterServices saved_;
    CaptureState savedCapture_{};
};

TEST_F(BandedRasterTest, SceneInOneBandAndInFiveBandsInEachMode) {
    WriteScene(Capture.exportFile, Scene());
    for (int mode = 0; mode <= 3; ++mode) {
        const std::string expected = Expected(Scene(), mode).Pgm();
        for (int rows : {kHeight, 10}) {
            g_mode = mode;
            BandedRasterBudgetSet(static_cast<std::size_t>(rows) * 3 * kWidth);
            ConsoleCapture console;
            BandedPolygonRender();
            const BandedRasterStats stats = BandedRasterLastStats();
            EXPECT_EQ(stats.rowsPerBand, rows);
            EXPECT_EQ(stats.passes, rows == kHeight ? 1 : 5);
            EXPECT_EQ(device_->Result(), 0);
            EXPECT_TRUE(Written() == expected) << "mode " << mode << ", " << stats.passes << " passes";
            // Rows go to the device in order, once each.
            std::vector<int> order(kHeight);
            for (int y = 0; y < kHeight; ++y) order[static_cast<std::size_t>(y)] = y;
            EXPECT_EQ(device_->RowOrder(), order);
            // Only several passes are announced; one band draws every polygon without the band test.
            const bool announced = console.Text().find("5 passes") != std::string::npos;
            EXPECT_EQ(announced, rows != kHeight) << console.Text();
            if (rows == kHeight) {
                EXPECT_EQ(stats.skipped, 0);
            } else {
                EXPECT_GT(stats.skipped, 0);
            }
        }
    }
}

TEST_F(BandedRasterTest, TwoPointPolygonIsFilledNotOutlined) {
    const std::vector<ScenePolygon> scene = {{5, {{3, 40, false}, {50, 10, false}}, true, 4.0}};
    WriteScene(Capture.exportFile, scene);
    for (int mode : {1, 2}) {
        g_mode = mode;
        BandedPolygonRender();
        const Picture expected = Expected(scene, 0);  // the line in its colour, whatever the mode
        EXPECT_TRUE(Written() == expected.Pgm()) << mode;
        int lit = 0;
        for (std::uint8_t c : expected.colour) lit += c == 5;
        EXPECT_EQ(lit, 48);  // one pixel for each step along x
    }
}

TEST_F(BandedRasterTest, TheDataEndsAtACountZeroOrShortRecord) {
    // A polygon with no points ends the data in every pass: the square after it is not drawn.
    std::vector<ScenePolygon> before = {Scene()[0]};
    WriteScene(Capture.exportFile, before, false);
    Put8(Capture.exportFile, 2);
    Put16(Capture.exportFile, 0);
    Put16(Capture.exportFile, 0);
    WriteScene(Capture.exportFile, {Scene()[1]});
    g_mode = 0;
    for (int rows : {kHeight, 10}) {
        BandedRasterBudgetSet(static_cast<std::size_t>(rows) * 3 * kWidth);
        BandedPolygonRender();
        EXPECT_TRUE(Written() == Expected(before, 0).Pgm()) << rows;
    }
    // A record cut short ends the data too; the rows still all reach the device.
    StreamDiscardAndNull(&Capture.exportFile);
    Capture.exportFile = StreamOpen(nullptr, "t");
    WriteScene(Capture.exportFile, before, false);
    Put8(Capture.exportFile, 2);
    Put16(Capture.exportFile, 4);
    Put16(Capture.exportFile, 0);
    Put32(Capture.exportFile, 1);
    BandedRasterBudgetSet(0);
    BandedPolygonRender();
    EXPECT_TRUE(Written() == Expected(before, 0).Pgm());
    EXPECT_EQ(device_->RowOrder().size(), static_cast<std::size_t>(kHeight));
}

TEST_F(BandedRasterTest, EmptyDepthRangeIsWidened) {
    // Every depth equal (and the range empty): the later polygon wins where they overlap.
    std::vector<ScenePolygon> scene = Scene();
    for (ScenePolygon& p : scene) p.depth = 3.0;
    Capture.depthMin = Capture.depthMax = 3.0;
    WriteScene(Capture.exportFile, scene);
    g_mode = 0;
    BandedPolygonRender();
    EXPECT_TRUE(Written() == Expected(scene, 0).Pgm());
}

TEST_F(BandedRasterTest, NoRowPerBandPrintsAndRefreshesWithoutDrawing) {
    WriteScene(Capture.exportFile, Scene());
    BandedRasterBudgetSet(3 * kWidth - 1);
    EXPECT_EQ(RasterBandRows(kHeight, kWidth, 2 * kWidth), 0);
    ConsoleCapture console;
    BandedPolygonRender();
    EXPECT_NE(console.Text().find("Not enough memory for a raster band."), std::string::npos) << console.Text();
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_TRUE(device_->RowOrder().empty());
    EXPECT_EQ(device_->Result(), 1);  // never begun nor ended
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(BandedRasterLastStats().passes, 0);
}

}  // namespace
}  // namespace drafter
