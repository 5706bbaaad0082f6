// Display snapshots: small drawings made in memory, regenerated through the display into the raster display
// driver, and the pictures compared with the references in tests/fixtures/display/ (image_snapshot.h says
// how a failure is reported and how references are made).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/program_startup.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_vars.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "devices/raster_driver.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "drawingfile/drawing_save_file.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/viewport_sets.h"
#include "entities/geometry_helpers.h"
#include "tests/editing/record_clean.h"
#include "tests/support/image_snapshot.h"
#include "tests/support/legacy_linetype.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace display_snapshot_test {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// The program's services, started once for the whole executable as the program starts them.
class ProgramEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
    }
    void TearDown() override { ProgramStop(); }
};
const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ProgramEnvironment);

int g_fill = 1;
int FillSetting() {
    return g_fill;
}
int SessionRunning() {
    return kSessionRunning;
}
int HighlightOn() {
    return 1;
}

// A new drawing (the contents of a new drawing) made current, entities appended through the current-entity
// record, and a raster driver of 256 x 192 bound.
class DisplaySnapshot : public testing::Test {
protected:
    void SetUp() override {
        database_ = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, db->EnsureHandleTable());
        ASSERT_EQ(0, DatabaseInitNew(db, 0));
        CurrentDatabaseWrapperSet(database_);
        LegacyIdCachesReset();
        LegacyDatabaseBind(database_, 0);
        RecordClean(EntityRecord());
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
        savedServices_ = DisplayServicesGet();
        DisplayServices services = savedServices_;
        services.fillSetting = &FillSetting;
        services.sessionState = &SessionRunning;
        services.highlightSetting = &HighlightOn;
        DisplayServicesSet(services);
        g_fill = 1;
        list_ = std::make_unique<TestViewportList>();
        driver_ = std::make_unique<RasterDisplayDriver>(kWidth, kHeight);
        driver_->Bind();
    }
    void TearDown() override {
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        ChainHold = 0;
        HighlightFlag = 0;
        MultipleViewports = 0;
        CursorStateReset();
        driver_.reset();
        list_.reset();
        DisplayServicesSet(savedServices_);
        ViewportSetDiscardAll();
        IgnoreResult(CurrentObjectRelease());
        RecordClean(EntityRecord());
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
        LegacyDatabaseForget();
        LegacyIdCachesReset();
        LayerColourTableClear();
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
    }

public:
    // ---- Entities (public: the scenes below use them) ----

    static LegacyEntityRecord& Fresh(EntityTypeCode code, int colour) {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = code;
        r.Color = static_cast<std::int16_t>(colour);
        r.Normal[2] = 1.0;
        return r;
    }
    static ObjectId Appended() {
        EXPECT_EQ(0, EntityAppendToSpace());
        return EntityReaderCurrent(&GlobalEntityReader());
    }
    static ObjectId Line(double x1, double y1, double x2, double y2, int colour, int linetype = -1) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine, colour);
        r.P1 = Point3(x1, y1, 0);
        r.P2 = Point3(x2, y2, 0);
        if (linetype >= 0) r.LinetypeIndex = static_cast<std::int16_t>(linetype);
        return Appended();
    }
    static ObjectId Circle(double cx, double cy, double radius, int colour, int linetype = -1) {
        LegacyEntityRecord& r = Fresh(kTypeCodeCircle, colour);
        r.Center = Point3(cx, cy, 0);
        r.Radius = radius;
        if (linetype >= 0) r.LinetypeIndex = static_cast<std::int16_t>(linetype);
        return Appended();
    }
    // An arc from start to end degrees, counter-clockwise.
    static ObjectId Arc(double cx, double cy, double radius, double start, double end, int colour) {
        LegacyEntityRecord& r = Fresh(kTypeCodeArc, colour);
        r.Center = Point3(cx, cy, 0);
        r.Radius = radius;
        r.StartAngle = start * std::numbers::pi / 180.0;
        r.EndAngle = end * std::numbers::pi / 180.0;
        return Appended();
    }
    struct Vertex {
        double x, y;
        double bulge = 0.0;
        double startWidth = 0.0;
        double endWidth = 0.0;
    };
    static ObjectId Polyline(const std::vector<Vertex>& vertices, int colour, std::int16_t flags = 0) {
        LegacyEntityRecord& header = Fresh(kTypeCodePolyline, colour);
        header.EntitiesFollow = 1;
        header.PolylineFlags = flags;
        const ObjectId id = Appended();
        for (const Vertex& v : vertices) {
            LegacyEntityRecord& r = Fresh(kTypeCodeVertex, colour);
            r.P2 = Point3(v.x, v.y, 0);
            r.Bulge = v.bulge;
            r.VertexStartWidth = v.startWidth;
            r.VertexEndWidth = v.endWidth;
            Appended();
        }
        Fresh(kTypeCodeSeqEnd, colour);
        Appended();
        return id;
    }
    static int Linetype(std::initializer_list<double> dashes, char alignment) {
        return AppendTestLinetype(dashes, alignment);
    }

protected:
    // ---- Viewports ----

    // A tiled viewport of w x h pixels at (x0, y0) showing height drawing units about (cx, cy).
    static Viewport* View(int number, int w, int h, double height, double cx, double cy, int x0 = 0,
                          int y0 = 0, int windowFlags = 0) {
        Viewport* v = TestViewportList::Add(number, 0);
        EXPECT_NE(nullptr, v);
        if (!v) return nullptr;
        Viewport* const saved = CurrentViewport;
        CurrentViewport = v;
        TestViewportList::Place(v, w, h, height, cx, cy, x0, y0);
        static_cast<void>(ViewportComputeWindow(windowFlags));
        if (v->curveResolution == 0) v->curveResolution = 100;
        CurrentViewport = saved;
        return v;
    }
    // The screen cleared as a redraw of every viewport clears it (the tiled borders drawn when there are
    // several), then every viewport regenerated into the driver; current is current afterwards.
    static void Regenerate(Viewport* current) {
        int count = 0;
        for (Viewport* v = ViewportListHead; v; v = v->next) ++count;
        MultipleViewports = count > 1 ? 1 : 0;
        CurrentViewport = current;
        ViewportsChainAll();
        OutputCallbacksWriterInstall();
        EntityReaderReset();
        RedrawAllViewports();
        RegenAllViewports();
        CurrentViewport = current;
    }
    // One viewport regenerated into the driver (its list rebuilt and drawn), the others left as they are.
    static void RegenerateOne(Viewport* v) {
        CurrentViewport = v;
        ViewportsChainAll();
        OutputCallbacksWriterInstall();
        EntityReaderReset();
        RegenCurrentViewportRebuild();
    }

    ApiDatabase* database_ = nullptr;
    DisplayServices savedServices_;
    std::unique_ptr<TestViewportList> list_;
    std::unique_ptr<RasterDisplayDriver> driver_;
};

// Lines in colours 1 to 7 (the red one raised by shift units) and a diagonal that runs off two sides of
// the view.
void LinesScene(double shift) {
    for (int c = 1; c <= 7; ++c)
        DisplaySnapshot::Line(10, 10 + 10 * c + (c == 1 ? shift : 0), 90, 10 + 10 * c + (c == 1 ? shift : 0),
                              c);
    DisplaySnapshot::Line(-50, -20, 150, 110, 2);
}
// The view of the one-viewport pictures: 100 units high about (64, 48), so one pixel is 100 / 192 units.
constexpr double kViewHeight = 100.0;
constexpr double kUnitsPerPixel = kViewHeight / kHeight;

TEST_F(DisplaySnapshot, Lines) {
    LinesScene(0.0);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    ExpectMatchesSnapshot(*driver_, "lines");
}

// The helper itself: a line moved by one pixel fails with the actual picture and the diff written; up to
// eight stray pixels pass and a ninth fails; a missing reference and one of another size fail; the update
// rule is refused under CI.
class SnapshotCheck : public DisplaySnapshot {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplaySnapshot::SetUp());
        char dir[] = "/tmp/display_snapshot_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        dir_ = dir;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        DisplaySnapshot::TearDown();
    }
    std::string dir_;
};

TEST_F(SnapshotCheck, ALineMovedByOnePixelFailsWithTheActualAndTheDiffWritten) {
    LinesScene(kUnitsPerPixel);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    const SnapshotOutcome outcome = SnapshotCompare(*driver_, SnapshotReferencePath("lines"), dir_, "lines");
    EXPECT_FALSE(outcome.matched);
    // The red line's 154 pixels left one row and lit the next (where it crosses the diagonal, less).
    EXPECT_GE(outcome.differing, 2 * 150);
    EXPECT_LE(outcome.differing, 2 * 154);
    EXPECT_EQ(255, outcome.largest);
    EXPECT_EQ(dir_ + "/lines.actual.png", outcome.actualPath);
    EXPECT_EQ(dir_ + "/lines.diff.png", outcome.diffPath);
    EXPECT_TRUE(std::filesystem::is_regular_file(outcome.actualPath));
    EXPECT_TRUE(std::filesystem::is_regular_file(outcome.diffPath));
    EXPECT_NE(std::string::npos, outcome.message.find(outcome.actualPath)) << outcome.message;
    EXPECT_NE(std::string::npos, outcome.message.find(outcome.diffPath)) << outcome.message;
    EXPECT_NE(std::string::npos, outcome.message.find(std::to_string(outcome.differing) + " pixels differ"))
        << outcome.message;

    // The actual picture written is what the driver drew: compared with itself it matches.
    const SnapshotOutcome self = SnapshotCompare(*driver_, outcome.actualPath, dir_, "self");
    EXPECT_TRUE(self.matched) << self.message;
    EXPECT_EQ(0, self.largest);
}

TEST_F(SnapshotCheck, EightStrayPixelsPassAndANinthFails) {
    LinesScene(0.0);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    for (int i = 0; i < 8; ++i) DisplayDriver().vector(200 + 4 * i, 20, 200 + 4 * i, 20, 7, 0, 0, 0);
    SnapshotOutcome outcome = SnapshotCompare(*driver_, SnapshotReferencePath("lines"), dir_, "stray");
    EXPECT_TRUE(outcome.matched) << outcome.message;
    EXPECT_EQ(8, outcome.differing);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/stray.actual.png")) << "nothing written for a match";
    DisplayDriver().vector(250, 20, 250, 20, 7, 0, 0, 0);
    outcome = SnapshotCompare(*driver_, SnapshotReferencePath("lines"), dir_, "stray");
    EXPECT_FALSE(outcome.matched);
    EXPECT_EQ(9, outcome.differing);
    // A channel difference of at most 32 is no difference.
    RasterDisplayDriver dim(kWidth, kHeight);
    dim.Fill(250);  // a dark grey: 0x33 in each channel against the black of a cleared reference
    RasterDisplayDriver black(kWidth, kHeight);
    ASSERT_EQ(0, RasterDriverWritePng(black, (dir_ + "/black.png").c_str()));
    outcome = SnapshotCompare(dim, dir_ + "/black.png", dir_, "dim");
    EXPECT_FALSE(outcome.matched) << "0x33 is above the tolerance";
    EXPECT_EQ(0x33, outcome.largest);
}

TEST_F(SnapshotCheck, AMissingReferenceOrOneOfAnotherSizeFailsNamingIt) {
    const std::string missing = dir_ + "/none.png";
    SnapshotOutcome outcome = SnapshotCompare(*driver_, missing, dir_, "none");
    EXPECT_FALSE(outcome.matched);
    EXPECT_NE(std::string::npos, outcome.message.find(missing)) << outcome.message;
    EXPECT_NE(std::string::npos, outcome.message.find("DRAFTER_UPDATE_SNAPSHOTS=1")) << outcome.message;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "/none.actual.png"));

    // Not a PNG at all.
    { std::ofstream(dir_ + "/text.png") << "not a picture"; }
    outcome = SnapshotCompare(*driver_, dir_ + "/text.png", dir_, "text");
    EXPECT_FALSE(outcome.matched);
    EXPECT_NE(std::string::npos, outcome.message.find("unreadable")) << outcome.message;

    RasterDisplayDriver small(16, 12);
    ASSERT_EQ(0, RasterDriverWritePng(small, (dir_ + "/small.png").c_str()));
    outcome = SnapshotCompare(*driver_, dir_ + "/small.png", dir_, "small");
    EXPECT_FALSE(outcome.matched);
    EXPECT_NE(std::string::npos, outcome.message.find("16 x 12")) << outcome.message;
}

const RasterDisplayDriver* g_checked = nullptr;

TEST_F(SnapshotCheck, TheUpdateRuleIsRefusedUnderCi) {
    const char* update = std::getenv("DRAFTER_UPDATE_SNAPSHOTS");
    const char* ci = std::getenv("CI");
    const std::string savedUpdate = update ? update : "", savedCi = ci ? ci : "";
    setenv("DRAFTER_UPDATE_SNAPSHOTS", "1", 1);
    setenv("CI", "true", 1);
    g_checked = driver_.get();
    EXPECT_NONFATAL_FAILURE(ExpectMatchesSnapshot(*g_checked, "never_written"), "refused while CI is set");
    g_checked = nullptr;
    EXPECT_FALSE(std::filesystem::exists(SnapshotReferencePath("never_written")));
    if (update)
        setenv("DRAFTER_UPDATE_SNAPSHOTS", savedUpdate.c_str(), 1);
    else
        unsetenv("DRAFTER_UPDATE_SNAPSHOTS");
    if (ci)
        setenv("CI", savedCi.c_str(), 1);
    else
        unsetenv("CI");
}

// A circle, an arc across angle 0 and a polyline of bulged segments.
TEST_F(DisplaySnapshot, Arcs) {
    Circle(30, 60, 22, 3);
    Arc(90, 60, 22, 300, 60, 1);
    Polyline({{5, 25, 1.0}, {35, 25, -0.5}, {65, 25, 0.0}, {95, 10, 0.4}, {125, 25}}, 4);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    ExpectMatchesSnapshot(*driver_, "arcs");
}

// Wide polylines: a constant width, a tapering segment and a wide arc segment; filled on the left, outlined
// (fill off) on the right.
TEST_F(DisplaySnapshot, PolylineWidths) {
    Polyline({{5, 80, 0, 4, 4}, {30, 92, 0, 4, 4}, {55, 80, 0, 4, 4}}, 2);
    Polyline({{5, 55, 0, 12, 0}, {55, 55}}, 3);
    Polyline({{10, 15, 1.0, 3, 3}, {50, 15}}, 6);
    Viewport* left = View(1, 126, kHeight, 100, 30, 50, 0, 0);
    Viewport* right = View(2, 126, kHeight, 100, 30, 50, 130, 0);
    MultipleViewports = 1;
    DisplayDriver().clearScreen();
    g_fill = 1;
    RegenerateOne(left);
    g_fill = 0;
    RegenerateOne(right);
    ExpectMatchesSnapshot(*driver_, "polyline_widths");
}

// Linetypes aligned at both ends ("A") and stretched to whole patterns ("S"), on lines and circles.
TEST_F(DisplaySnapshot, Dashed) {
    const int aligned = Linetype({6, -3}, 'A');
    const int stretched = Linetype({6, -3}, 'S');
    Line(5, 85, 123, 85, 2, aligned);
    Line(5, 70, 123, 70, 4, stretched);
    Line(5, 55, 60, 62, 7, aligned);
    Circle(35, 22, 20, 1, aligned);
    Circle(95, 22, 20, 3, stretched);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    ExpectMatchesSnapshot(*driver_, "dashed");
}

// Two lines, the upper one highlighted (dashed in its colour), and the crosshair cursor over them.
TEST_F(DisplaySnapshot, Highlight) {
    const ObjectId upper = Line(10, 70, 118, 70, 3);
    Line(10, 30, 118, 30, 3);
    Viewport* v = View(1, kWidth, kHeight, kViewHeight, 64, 48);
    Regenerate(v);
    ASSERT_NE(nullptr, EntityHighlight(upper));
    CurrentViewport = v;
    CursorShow(160, 64, kCursorCrosshair);
    ExpectMatchesSnapshot(*driver_, "highlight");
}

// The tiled layout with two viewports of different zooms, each with its border.
TEST_F(DisplaySnapshot, TwoViewports) {
    for (int c = 1; c <= 5; ++c) Line(10, 10 + 15 * c, 90, 10 + 15 * c, c);
    Circle(50, 50, 30, 7);
    Viewport* left = View(1, 124, 188, 100, 50, 50, 2, 2);
    View(2, 124, 188, 50, 70, 50, 130, 2);
    Regenerate(left);
    ExpectMatchesSnapshot(*driver_, "two_viewports");
}

// A zoomed or panned view draws its lines where the view maps them, whether the display list is kept in
// virtual pixels (the virtual screen on, the default of a fast-zoom view) or in screen pixels: a red line
// across at y = 60 and a green one up at x = 70, seen through the plain view, a 2x zoom, a pan and both.
TEST_F(DisplaySnapshot, ZoomedAndPannedViewsDrawTheLinesWhereTheViewMapsThem) {
    struct Case {
        const char* name;
        double height, cx, cy;
    };
    const Case cases[] = {{"plain", 100, 64, 48}, {"zoom 2x", 50, 64, 48}, {"pan", 100, 84, 58},
                          {"zoom 2x and pan", 50, 74, 53}};
    constexpr double kAcrossY = 60.0, kUpX = 70.0;
    Line(-1000, kAcrossY, 1000, kAcrossY, 1);
    Line(kUpX, -1000, kUpX, 1000, 3);
    for (const int windowFlags : {0, kWindowAllowVirtual}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (windowFlags ? ", virtual screen on" : ", virtual screen off"));
            list_->RemoveAll();
            DisplayDriver().clearScreen();
            Viewport* v = View(1, kWidth, kHeight, c.height, c.cx, c.cy, 0, 0, windowFlags);
            ASSERT_NE(nullptr, v);
            EXPECT_EQ(windowFlags ? 1 : 0, v->virtualScreenOn);
            Regenerate(v);
            // Where the view puts the lines: the window's lower left is pixel (0, 0).
            const double perUnit = kHeight / c.height;
            const double left = c.cx - c.height * kWidth / kHeight / 2, bottom = c.cy - c.height / 2;
            const int row = static_cast<int>((kAcrossY - bottom) * perUnit);
            const int column = static_cast<int>((kUpX - left) * perUnit);
            // Every column of the picture shows the red line within a pixel of its row; every row shows the
            // green one within a pixel of its column.
            int redColumns = 0, greenRows = 0;
            for (int x = 0; x < kWidth; ++x)
                for (int y = row - 1; y <= row + 1; ++y)
                    if (driver_->Pixel(x, y) == RasterColour(1)) {
                        ++redColumns;
                        break;
                    }
            for (int y = 0; y < kHeight; ++y)
                for (int x = column - 1; x <= column + 1; ++x)
                    if (driver_->Pixel(x, y) == RasterColour(3)) {
                        ++greenRows;
                        break;
                    }
            EXPECT_GE(redColumns, kWidth - 2) << "the line across at row " << row;
            EXPECT_GE(greenRows, kHeight - 2) << "the line up at column " << column;
            // Nothing red or green anywhere else.
            int stray = 0;
            for (int x = 0; x < kWidth; ++x)
                for (int y = 0; y < kHeight; ++y) {
                    const std::uint32_t p = driver_->Pixel(x, y);
                    if (p == RasterColour(1) && std::abs(y - row) > 1) ++stray;
                    if (p == RasterColour(3) && std::abs(x - column) > 1) ++stray;
                }
            EXPECT_EQ(0, stray);
        }
    }
}

// The extents a selection set reports for filled (polygon) entities come out where the view draws them,
// whether the display list holds virtual pixels (virtual screen on) or screen pixels: a band 6 units high
// across the whole drawing at y = 60 (clipped at both sides of every view) and a short wide stroke from
// (60, 40) to (68, 40), 4 units wide, inside every view; through the plain view, a 2x zoom, a pan and both.
TEST_F(DisplaySnapshot, PolygonExtentsComeOutWhereTheViewMapsThem) {
    struct Case {
        const char* name;
        double height, cx, cy;
        int w = kWidth, h = kHeight, x0 = 0, y0 = 0;  // the viewport's pixels on the screen
    };
    const Case cases[] = {{"plain", 100, 64, 48},
                          {"zoom 2x", 50, 64, 48},
                          {"pan", 100, 84, 58},
                          {"zoom 2x and pan", 50, 74, 53},
                          {"zoom 2x and pan, viewport placed at (40, 30)", 50, 74, 53, 200, 150, 40, 30}};
    struct Shape {
        const char* name;
        ObjectId entity;
        double x0, y0, x1, y1;  // drawing units, clipped to the view below
    };
    const Shape shapes[] = {
        {"band", Polyline({{-1000, 60, 0, 6, 6}, {1000, 60}}, 2), -1000, 57, 1000, 63},
        {"stroke", Polyline({{60, 40, 0, 4, 4}, {68, 40}}, 4), 60, 38, 68, 42},
    };
    constexpr int kSlack = 2;  // pixels: truncation at both ends of the map and of the clip
    g_fill = 1;
    for (const int windowFlags : {0, kWindowAllowVirtual}) {
        for (const Case& c : cases) {
            list_->RemoveAll();
            DisplayDriver().clearScreen();
            Viewport* v = View(1, c.w, c.h, c.height, c.cx, c.cy, c.x0, c.y0, windowFlags);
            ASSERT_NE(nullptr, v);
            EXPECT_EQ(windowFlags ? 1 : 0, v->virtualScreenOn);
            Regenerate(v);
            const double perUnit = c.h / c.height;
            const double left = c.cx - c.height * c.w / c.h / 2, bottom = c.cy - c.height / 2;
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(std::string(shape.name) + ", " + c.name +
                             (windowFlags ? ", virtual screen on" : ", virtual screen off"));
                const int want[4] = {
                    std::max(0, static_cast<int>((shape.x0 - left) * perUnit)),
                    std::max(0, static_cast<int>((shape.y0 - bottom) * perUnit)),
                    std::min(c.w - 1, static_cast<int>((shape.x1 - left) * perUnit)),
                    std::min(c.h - 1, static_cast<int>((shape.y1 - bottom) * perUnit)),
                };
                SelectionSet set{};
                SelSetCreate(&set);
                SelSetAdd(&set, shape.entity, nullptr, nullptr, 0);
                std::int32_t box[4];
                CurrentViewport = v;
                const int found = SelSetExtents(&set, box);
                SelSetFree(&set);
                ASSERT_EQ(0, found);
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(want[i], box[i], kSlack) << "side " << i;
                // The box is the one the picture shows: the shape's colour fills it and nothing outside it.
                const std::uint32_t colour = RasterColour(shape.name[0] == 'b' ? 2 : 4);
                int drawnBox[4] = {kWidth, kHeight, -1, -1};
                for (int x = 0; x < c.w; ++x)
                    for (int y = 0; y < c.h; ++y)
                        if (driver_->Pixel(c.x0 + x, c.y0 + y) == colour) {
                            drawnBox[0] = std::min(drawnBox[0], x);
                            drawnBox[1] = std::min(drawnBox[1], y);
                            drawnBox[2] = std::max(drawnBox[2], x);
                            drawnBox[3] = std::max(drawnBox[3], y);
                        }
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(drawnBox[i], box[i], kSlack) << "drawn side " << i;
            }
        }
    }
}

// ---- The drawing_png tool ---------------------------------------------------------------------------------

// Runs the tool with the arguments → its exit code (-1 when it did not end normally).
int RunDrawingPng(const std::vector<std::string>& args) {
    std::vector<std::string> all = {DRAFTER_DRAWING_PNG};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A drawing saved by the test, opened by the tool, fitted to its extents and written: the red line along
// the bottom of the extents spans nearly the whole picture.
TEST_F(SnapshotCheck, DrawingPngWritesTheFittedPictureOfASavedDrawing) {
    Line(0, 0, 100, 0, 1);
    Line(0, 0, 0, 50, 3);
    Circle(50, 25, 20, 2);
    IgnoreResult(CurrentObjectRelease());
    const std::string drawing = dir_ + "/plan.dfd", picture = dir_ + "/plan.png";
    ASSERT_EQ(0, DrawingFileSaveAs(DatabaseImplOf(database_), drawing.c_str()));
    ASSERT_EQ(0, RunDrawingPng({drawing, picture, "200", "100"}));
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(SnapshotReadPng(picture, &w, &h, &pixels));
    ASSERT_EQ(200, w);
    ASSERT_EQ(100, h);
    int widestRed = 0, green = 0, yellow = 0;
    for (int row = 0; row < h; ++row) {
        int red = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(row * w + x)];
            red += p == 0xFF0000u;
            green += p == 0x00FF00u;
            // The circle's chords are antialiased: yellowish is enough.
            yellow += (p >> 16 & 0xFF) > 128 && (p >> 8 & 0xFF) > 128 && (p & 0xFF) < 64;
        }
        widestRed = std::max(widestRed, red);
    }
    EXPECT_GE(widestRed, 180) << "the extents fill the picture's width";
    EXPECT_GT(green, 40) << "the vertical line";
    EXPECT_GT(yellow, 100) << "the circle";
}

TEST_F(SnapshotCheck, DrawingPngRefusesWrongArguments) {
    const std::string picture = dir_ + "/out.png";
    EXPECT_EQ(1, RunDrawingPng({dir_ + "/plan.dfd"}));
    EXPECT_EQ(1, RunDrawingPng({dir_ + "/plan.dfd", picture, "0", "10x"}));
    EXPECT_FALSE(std::filesystem::exists(picture));
}

TEST_F(SnapshotCheck, DrawingPngRefusesADamagedDrawingAndReportsAnUnwritablePicture) {
    const std::string damaged = dir_ + "/damaged.dfd", picture = dir_ + "/out.png";
    { std::ofstream(damaged) << "not a drawing at all, only some text of the right length and more of it"; }
    EXPECT_EQ(2, RunDrawingPng({damaged, picture}));
    EXPECT_FALSE(std::filesystem::exists(picture));
    IgnoreResult(CurrentObjectRelease());
    const std::string drawing = dir_ + "/empty.dfd";
    ASSERT_EQ(0, DrawingFileSaveAs(DatabaseImplOf(database_), drawing.c_str()));
    EXPECT_EQ(3, RunDrawingPng({drawing, dir_ + "/no/such/folder.png", "16", "16"}));
}

// A kernel-backed ellipse drawn from its display cache: every lit pixel lies on the ellipse (within two
// pixels), and there are as many as its length asks.
TEST_F(DisplaySnapshot, AnEllipseDrawsFromItsCacheOnItsCurve) {
    ApiEllipse* ellipse =
        ApiEllipseCreate(Point3(64, 48, 0), Vector3(0, 0, 1), Vector3(40, 0, 0), 0.5, 0, 2 * std::numbers::pi);
    ASSERT_NE(nullptr, ellipse);
    ASSERT_EQ(0, EntityAddToSpace(ellipse, nullptr));
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    int lit = 0;
    const double slack = 2.0 * kUnitsPerPixel;
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            if (driver_->Pixel(px, py) == 0) continue;
            ++lit;
            const double x = (px + 0.5 - kWidth / 2.0) * kUnitsPerPixel;
            const double y = (py + 0.5 - kHeight / 2.0) * kUnitsPerPixel;
            const double r = std::hypot(x / 40.0, y / 20.0);
            EXPECT_NEAR(1.0, r, slack / 20.0) << "pixel " << px << ", " << py;
        }
    }
    EXPECT_GT(lit, 250);  // about 380 pixels of curve
}

// ---- Dimension pictures -------------------------------------------------------------------------------

namespace dimension_pictures {

// Sizes for a view 100 units high: arrows 4, text 5, centre marks 3.
void DimensionVariables() {
    DimVarsResetDefaults();
    DimVarRealPut(kDimVarScale, 1.0);
    DimVarRealPut(kDimVarArrowSize, 4.0);
    DimVarRealPut(kDimVarTextHeight, 5.0);
    DimVarRealPut(kDimVarCentreSize, 3.0);
    DimVarRealPut(kDimVarTextGap, 1.5);
    DimVarRealPut(kDimVarExtOffset, 1.5);
    DimVarRealPut(kDimVarExtBeyond, 2.0);
}

struct Kind {
    const char* name;
    int subtype;
    void (*fill)(LegacyEntityRecord& r);
};

const Kind kKinds[] = {
    {"dim_rotated", kDimRotated,
     [](LegacyEntityRecord& r) {
         r.P5 = Point3(20, 30, 0);
         r.P6 = Point3(100, 40, 0);
         r.P8 = Point3(100, 65, 0);
     }},
    {"dim_aligned", kDimAligned,
     [](LegacyEntityRecord& r) {
         r.P5 = Point3(20, 20, 0);
         r.P6 = Point3(100, 50, 0);
         r.P8 = Point3(90, 75, 0);
     }},
    {"dim_angular_lines", kDimAngular2Line,
     [](LegacyEntityRecord& r) {
         r.P5 = Point3(30, 20, 0);
         r.P6 = Point3(110, 20, 0);
         r.P7 = Point3(30, 30, 0);
         r.P8 = Point3(90, 90, 0);
         r.ArcPoint = Point3(90, 50, 0);
     }},
    {"dim_diameter", kDimDiameter,
     [](LegacyEntityRecord& r) {
         r.P7 = Point3(24, 48, 0);
         r.P8 = Point3(104, 48, 0);
     }},
    {"dim_radius", kDimRadius,
     [](LegacyEntityRecord& r) {
         r.P8 = Point3(44, 48, 0);
         r.P7 = Point3(94, 68, 0);
     }},
    {"dim_angular_points", kDimAngular3Point,
     [](LegacyEntityRecord& r) {
         r.P7 = Point3(20, 20, 0);
         r.P5 = Point3(110, 20, 0);
         r.P6 = Point3(80, 80, 0);
         r.P8 = Point3(90, 60, 0);
     }},
    {"dim_ordinate", kDimOrdinate,
     [](LegacyEntityRecord& r) {
         r.P8 = Point3(10, 10, 0);
         r.P5 = Point3(60, 40, 0);
         r.P6 = Point3(90, 70, 0);
     }},
};

class DimensionPicture : public DisplaySnapshot, public testing::WithParamInterface<Kind> {};

// Each kind's picture block, drawn through its dimension entity.
TEST_P(DimensionPicture, DrawsItsPictureBlock) {
    const Kind& kind = GetParam();
    static LegacyTableEntry saved;
    std::memcpy(&saved, &CurrentDimVars(), sizeof saved);
    DimensionVariables();
    LegacyEntityRecord& r = Fresh(kTypeCodeDimension, 256);
    r.DimensionFlags = static_cast<std::int16_t>(kind.subtype);
    r.DimStyleIndex = -1;
    r.BlockIndex = -1;
    r.LayerIndex = 0;
    kind.fill(r);
    ASSERT_EQ(0, EntityAppendRegenerated());
    EXPECT_GE(EntityRecord().BlockIndex, 0);
    IgnoreResult(CurrentObjectRelease());
    std::memcpy(&CurrentDimVars(), &saved, sizeof saved);
    Regenerate(View(1, kWidth, kHeight, kViewHeight, 64, 48));
    ExpectMatchesSnapshot(*driver_, kind.name);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DimensionPicture, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace dimension_pictures

}  // namespace display_snapshot_test
}  // namespace drafter
