// Embedded objects in the view: the viewport-id rules, the mapping between an item's rectangle and its
// world corners, visibility and hits, the placement stack and the rectangle helpers, on two hand-made
// viewports (no drawing is needed: the mapping reads only the viewport records).
#include "ui/embedded/item.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "display/viewport.h"
#include "entities/container_items.h"
#include "geometry/transform34.h"
#include "input/input_services.h"

namespace drafter {
namespace {

constexpr int kHeight = 479;  // the drawing area's top row: the view's rows 0..479

// Two tiled viewports side by side (ids 1 and 2: the left and the right half) or, in the paper layout, the
// overall paper view (id 1) over the whole area with one model viewport (id 5) inside it. Each maps display
// coordinates to pixels with its own scale: left 2 px per unit from (0, 0), right 4 px per unit from (100, 0).
class EmbeddedItem : public testing::Test {
protected:
    void SetUp() override {
        savedHead_ = ViewportListHead;
        savedCurrent_ = CurrentViewport;
        savedTiled_ = TiledLayout;
        savedOverall_ = OverallPaperView;
        savedDriver_ = DisplayDriver();
        DisplayDriverOps driver = NullDisplayDriverOps();
        driver.screenMaxX = 639;
        driver.screenMaxY = kHeight;
        DisplayDriverBind(&driver);
        Make(&left_, 1, {0, 0, 319, kHeight}, 0.0, 2.0);
        Make(&right_, 2, {320, 0, 639, kHeight}, 100.0, 4.0);
        left_.next = &right_;
        Tiled();
    }
    void TearDown() override {
        ViewportListHead = savedHead_;
        CurrentViewport = savedCurrent_;
        TiledLayout = savedTiled_;
        OverallPaperView = savedOverall_;
        DisplayDriverBind(&savedDriver_);
        ContainerDocumentReset();
    }
    // A viewport of the number with its pixel rectangle {x0, y0, x1, y1} (y up) whose display point
    // (origin, 0) is at its bottom-left pixel, at scale pixels per display unit (virtual scale 1, the rest
    // in the pixel factor), with the identity view.
    static void Make(Viewport* v, int number, const std::array<int, 4>& pixels, double origin, double scale) {
        *v = Viewport{};
        v->number = static_cast<std::int16_t>(number);
        v->pixelX0 = pixels[0];
        v->pixelY0 = pixels[1];
        v->pixelX1 = pixels[2];
        v->pixelY1 = pixels[3];
        v->marginWindow[0] = origin;
        v->marginWindow[2] = 0.0;
        v->virtualScaleX = v->virtualScaleY = 1.0;
        v->screenPerVirtualX = v->screenPerVirtualY = scale;
        TransformSetIdentity(&v->viewMatrix());
        TransformSetIdentity(&v->inverseViewMatrix());
    }
    void Tiled() {
        TiledLayout = 1;
        ViewportListHead = &left_;
        CurrentViewport = &left_;
    }
    void Paper() {
        TiledLayout = 0;
        Make(&OverallPaperView, 1, {0, 0, 639, kHeight}, 0.0, 1.0);
        Make(&model_, 5, {100, 100, 299, 299}, 0.0, 0.5);
        OverallPaperView.next = &model_;
        ViewportListHead = &OverallPaperView;
        CurrentViewport = &OverallPaperView;
    }

    Viewport left_{}, right_{}, model_{};
    Viewport* savedHead_ = nullptr;
    Viewport* savedCurrent_ = nullptr;
    std::int16_t savedTiled_ = 0;
    Viewport savedOverall_{};
    DisplayDriverOps savedDriver_{};
};

TEST_F(EmbeddedItem, ViewportIdsFollowTheLayout) {
    struct Case {
        const char* name;
        bool paper;
        std::int32_t id;
        std::int32_t byId;      // ViewportById's viewport number
        std::int32_t resolved;  // ViewportIdResolve
        int valid;              // ViewportIdValidate
        std::int32_t validated;
    };
    const Case cases[] = {
        {"tiled, 0", false, 0, 1, 1, 1, 1},
        {"tiled, 1: the first tiled viewport", false, 1, 1, 1, 1, 1},
        {"tiled, 2", false, 2, 2, 2, 1, 2},
        {"tiled, deleted viewport", false, 9, 2, 1, 1, 1},
        {"paper, 1", true, 1, 1, 1, 1, 1},
        {"paper, 5", true, 5, 5, 5, 0, 5},
        {"paper, unknown", true, 7, 5, 1, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.paper ? Paper() : Tiled();
        ASSERT_NE(nullptr, ViewportById(c.id));
        EXPECT_EQ(c.byId, ViewportById(c.id)->number);
        EXPECT_EQ(c.resolved, ViewportIdResolve(c.id));
        std::int32_t id = c.id;
        EXPECT_EQ(c.valid, ViewportIdValidate(&id));
        EXPECT_EQ(c.validated, id);
    }
    // Tiled viewports without number 1: the overall view's id is not one of them.
    Tiled();
    left_.number = 3;
    std::int32_t overall = 1;
    EXPECT_EQ(0, ViewportIdValidate(&overall));
    ViewportListHead = nullptr;
    EXPECT_EQ(nullptr, ViewportById(0));
}

TEST_F(EmbeddedItem, RectanglesFindTheirViewport) {
    struct Case {
        const char* name;
        bool paper;
        Viewport* current;
        ItemRect rect;  // view pixels, y down
        std::int32_t want;
    };
    const Case cases[] = {
        {"inside the current viewport", false, &left_, {10, 10, 50, 50}, 1},
        {"across both: the current one wins", false, &right_, {300, 10, 350, 50}, 2},
        {"wholly in the other viewport", false, &left_, {400, 10, 450, 50}, 2},
        // No corner in the current viewport and the top-left one off every viewport: the top-right's.
        {"top-left off, top-right in the right viewport", false, &left_, {-50, 100, 400, 300}, 2},
        {"outside every viewport: the current one", false, &right_, {700, 600, 800, 700}, 2},
        {"paper layout: always the overall view", true, &model_, {150, 150, 200, 200}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.paper ? Paper() : Tiled();
        CurrentViewport = c.current;
        EXPECT_EQ(c.want, ViewportIdForRect(c.rect, kHeight));
    }
    // At a pixel: the paper layout answers the overall view wherever it covers; tiled, the viewport there.
    Paper();
    EXPECT_EQ(1, ViewportIdAtPixel(150, 150));
    Tiled();
    EXPECT_EQ(2, ViewportIdAtPixel(320, 0));
    EXPECT_EQ(1, ViewportIdAtPixel(319, kHeight));
    EXPECT_EQ(0, ViewportIdAtPixel(640, 0));
}

TEST_F(EmbeddedItem, PixelsAndWorldPointsMapBothWays) {
    struct Case {
        const char* name;
        std::int32_t viewportId;
        Point3 world;
        std::int32_t pixel[2];  // y up
        bool nearest;           // rounding gives the nearest pixel (not below the origin)
    };
    const Case cases[] = {
        {"left origin", 1, {0, 0, 0}, {0, 0}, true},
        {"left, 2 px per unit", 1, {10, 20, 0}, {20, 40}, true},
        {"left, halves round up", 1, {10.25, 0.75, 0}, {21, 2}, true},
        {"right, 4 px per unit from 100", 2, {110, 5, 0}, {360, 20}, true},
        {"unknown id: the last viewport", 9, {101, 1, 0}, {324, 4}, true},
        {"left, before the origin: + 0.5 then toward zero", 1, {-1.1, -0.1, 0}, {-1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t pixel[2] = {-99, -99};
        ASSERT_EQ(1, DrawingPointToPixel(c.viewportId, c.world, pixel));
        EXPECT_EQ(c.pixel[0], pixel[0]);
        EXPECT_EQ(c.pixel[1], pixel[1]);
        std::int32_t window[2] = {};
        ASSERT_EQ(1, DrawingPointToWindowPixel(c.viewportId, c.world, window, kHeight));
        EXPECT_EQ(kHeight - c.pixel[1], window[1]);
        // Back within half a pixel of the world point.
        Point3 back;
        ASSERT_EQ(1, PixelToDrawingPoint(c.viewportId, pixel, &back));
        if (!c.nearest) continue;
        const double perPixel = c.viewportId == 1 ? 0.5 : 0.25;
        EXPECT_LE(std::fabs(back.x - c.world.x), perPixel / 2 + 1e-12);
        EXPECT_LE(std::fabs(back.y - c.world.y), perPixel / 2 + 1e-12);
    }
    // A zoom (a larger pixel factor) moves the pixel; a zero scale product cannot be inverted.
    right_.screenPerVirtualX = 8.0;
    std::int32_t pixel[2] = {};
    ASSERT_EQ(1, DrawingPointToPixel(2, Point3(110, 5, 0), pixel));
    EXPECT_EQ(400, pixel[0]);
    right_.screenPerVirtualY = 0.0;
    Point3 untouched(7, 7, 7);
    EXPECT_EQ(0, PixelToDrawingPoint(2, pixel, &untouched));
    EXPECT_EQ(7.0, untouched.x);
    // The current viewport's pixel to display coordinates, at the current elevation (0 here).
    Point3 display;
    ASSERT_EQ(1, PixelToDrawingPointCurrent(20, 41, &display));
    EXPECT_DOUBLE_EQ(10, display.x);
    EXPECT_DOUBLE_EQ(20.5, display.y);
    EXPECT_DOUBLE_EQ(0, display.z);
    // Without a current viewport nothing maps.
    CurrentViewport = nullptr;
    EXPECT_EQ(0, DrawingPointToPixel(1, Point3(), pixel));
    EXPECT_EQ(0, PixelToDrawingPoint(1, pixel, &untouched));
}

TEST_F(EmbeddedItem, RectangleAndCornersStayInStep) {
    ContainerItem* item = OleItemCreate(ContainerDocumentGet());
    ASSERT_NE(nullptr, item);
    // Unplaced: the extents are the unset value.
    Point3 box[2];
    OleItemExtents(item, box);
    EXPECT_EQ(kOleItemUnsetCoordinate, box[0].x);
    EXPECT_EQ(kOleItemUnsetCoordinate, box[1].z);

    struct Case {
        const char* name;
        bool paper;
        ItemRect rect;
        std::int32_t viewportId;
        Point3 topLeft, bottomRight;
    };
    const Case cases[] = {
        // View rows flip by 479: top 79 is viewport row 400 (world 200), bottom 279 is row 200 (world 100).
        {"tiled, left viewport", false, {20, 79, 60, 279}, 1, {10, 200, 0}, {30, 100, 0}},
        {"tiled, right viewport", false, {340, 79, 380, 279}, 2, {105, 100, 0}, {115, 50, 0}},
        {"paper layout", true, {20, 79, 60, 279}, 1, {20, 400, 0}, {60, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.paper ? Paper() : Tiled();
        item->rect = c.rect;
        ASSERT_EQ(1, OleItemPlaceFromRect(item, 0));
        EXPECT_EQ(c.viewportId, item->viewportId);
        EXPECT_EQ(c.paper ? 0 : 1, item->layoutMode);
        EXPECT_DOUBLE_EQ(c.topLeft.x, item->corners[kCornerTopLeft].x);
        EXPECT_DOUBLE_EQ(c.topLeft.y, item->corners[kCornerTopLeft].y);
        EXPECT_DOUBLE_EQ(c.bottomRight.x, item->corners[kCornerBottomRight].x);
        EXPECT_DOUBLE_EQ(c.bottomRight.y, item->corners[kCornerBottomRight].y);
        EXPECT_DOUBLE_EQ(c.topLeft.x, item->corners[kCornerBottomLeft].x);
        EXPECT_DOUBLE_EQ(c.bottomRight.y, item->corners[kCornerBottomLeft].y);
        // A zoom of the viewport moves the rectangle; zooming back gives the rectangle again.
        Viewport* v = ViewportById(c.viewportId);
        const double factor = v->screenPerVirtualX;
        v->screenPerVirtualX = v->screenPerVirtualY = factor * 2;
        ASSERT_EQ(1, OleItemRectFromCorners(item, kHeight));
        EXPECT_NE(c.rect, item->rect);
        v->screenPerVirtualX = v->screenPerVirtualY = factor;
        ASSERT_EQ(1, OleItemRectFromCorners(item, kHeight));
        EXPECT_EQ(c.rect, item->rect);
    }
    // Placed in the paper layout, the item does not show while tiled viewports do, and has no rectangle
    // once no tiled viewport is numbered 1.
    Tiled();
    EXPECT_EQ(0, OleItemIsVisible(item, 0));
    left_.number = 3;
    EXPECT_EQ(0, OleItemRectFromCorners(item, kHeight));
}

TEST_F(EmbeddedItem, VisibilityHitsAndThePlacementStack) {
    ContainerItem* item = OleItemCreate(ContainerDocumentGet());
    item->rect = {340, 79, 380, 279};
    ASSERT_EQ(1, OleItemPlaceFromRect(item, 0));
    ASSERT_EQ(2, item->viewportId);
    struct Case {
        const char* name;
        std::function<void()> change;
        int visible, inArea, inCurrent;
    };
    const Case cases[] = {
        {"placed", [] {}, 1, 1, 0},
        {"its viewport current", [this] { CurrentViewport = &right_; }, 1, 1, 1},
        {"outside its viewport's area", [item] { item->rect = {10, 10, 20, 20}; }, 1, 0, 0},
        {"erased", [item] { item->erased = 1; }, 0, 0, 0},
        {"viewport deleted: the first one takes it", [this] { left_.next = nullptr; }, 1, 0, 0},
        // In the paper layout the overall view is the current one, whatever the item.
        {"paper layout", [this] { Paper(); }, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tiled();
        left_.next = &right_;
        item->rect = {340, 79, 380, 279};
        item->erased = 0;
        c.change();
        EXPECT_EQ(c.visible, OleItemIsVisible(item, 0));
        EXPECT_EQ(c.inArea, OleItemIsVisible(item, 1));
        EXPECT_EQ(c.inCurrent, OleItemIsInCurrentViewport(item));
    }
    Tiled();
    left_.next = &right_;
    item->rect = {340, 79, 380, 279};
    // Hits: the padded rectangle, in the item's own viewport only.
    EXPECT_EQ(1, OleItemContainsPoint(item, 339, 78));
    EXPECT_EQ(0, OleItemContainsPoint(item, 338, 100));
    item->rect = {300, 79, 380, 279};
    EXPECT_EQ(0, OleItemContainsPoint(item, 310, 100));  // the left viewport's pixels
    EXPECT_EQ(1, OleItemContainsPoint(item, 330, 100));

    // The stack: an empty first placement, then two moves; popping restores them in reverse, then erases.
    item->rect = ItemRect{};
    EXPECT_EQ(0, OleItemCanPop(item));
    OleItemPushRect(item);
    EXPECT_EQ(0, OleItemCanPop(item));
    item->rect = {340, 79, 380, 279};
    OleItemPushRect(item);
    item->rect = {20, 79, 60, 279};
    item->viewportId = 1;
    EXPECT_EQ(1, OleItemCanPop(item));
    OleItemPopRect(item);
    EXPECT_EQ((ItemRect{340, 79, 380, 279}), item->rect);
    EXPECT_EQ(2, item->viewportId);
    EXPECT_DOUBLE_EQ(105, item->corners[kCornerTopLeft].x);
    EXPECT_EQ(0, item->erased);
    OleItemPopRect(item);
    EXPECT_EQ(1, item->erased);
    EXPECT_FALSE(OleItemCanPop(item));
}

TEST_F(EmbeddedItem, RectangleHelpers) {
    struct Case {
        const char* name;
        ItemRect rect;
        int sides;
        ItemRect kept;
    };
    const ItemRect bounds{0, 0, 100, 50};
    const Case cases[] = {
        {"inside", {10, 10, 20, 20}, 0, {10, 10, 20, 20}},
        {"out on the right", {95, 10, 110, 20}, 4, {85, 10, 100, 20}},
        {"out on the left", {-5, 10, 5, 20}, 1, {0, 10, 10, 20}},
        {"out on both sides: the right wins", {-5, 10, 120, 20}, 5, {-25, 10, 100, 20}},
        {"out at the top", {10, -3, 20, 7}, 2, {10, 0, 20, 10}},
        {"out at the bottom and top: the bottom wins", {10, -5, 20, 60}, 10, {10, -15, 20, 50}},
        {"out at the bottom-right", {95, 45, 105, 55}, 12, {90, 40, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRect r = c.rect;
        EXPECT_EQ(c.sides, RectKeepInside(&r, bounds));
        EXPECT_EQ(c.kept, r);
    }
    ItemRect r{30, 40, 10, 20};
    RectNormalize(&r);
    EXPECT_EQ((ItemRect{10, 20, 30, 40}), r);
    RectMoveTo(&r, -5, 7);
    EXPECT_EQ((ItemRect{-5, 7, 15, 27}), r);
    RectFlipY(&r, 100);
    EXPECT_EQ((ItemRect{-5, 93, 15, 73}), r);
    EXPECT_EQ(1, RectInside({0, 0, 100, 50}, bounds));
    EXPECT_EQ(0, RectInside({0, 0, 101, 50}, bounds));
    const std::int32_t points[3][2] = {{5, 9}, {-2, 4}, {7, -1}};
    ItemRect box{1, 1, 1, 1};
    RectBoundingPoints(0, points, &box);
    EXPECT_EQ((ItemRect{1, 1, 1, 1}), box);
    RectBoundingPoints(3, points, &box);
    EXPECT_EQ((ItemRect{-2, -1, 7, 9}), box);
    ContainerItem padded;
    padded.rect = box;
    EXPECT_EQ((ItemRect{-3, -2, 8, 10}), OleItemPaddedRect(&padded));
    EXPECT_DOUBLE_EQ(kHeight - 10.5, DisplayHeightFlipReal(10.5));
}

}  // namespace
}  // namespace drafter

#include "app/command_numbers.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace {

// In a session: a new frame takes the item into the drawing, the item moves to the view's top-left, and
// erasing through the item erases the frame and hides the item.
class EmbeddedItemSession : public HeadlessSession {};

TEST_F(EmbeddedItemSession, AnItemGetsAFrameOfItsOwnAndGoesWithIt) {
    const std::string plan = MakeDrawing("plan");
    struct Seen {
        int created = -1;
        ItemRect rect;
        int bound = 0;
        int opened = 0;
        int frameErased = -1;
        int itemErased = -1;
        int visibleBefore = -1;
        int visibleAfter = -1;
    };
    static Seen seen;
    seen = Seen{};
    Probe(kCmdStatus, [](const char*) {
        ContainerItem* item = OleItemCreate(ContainerDocumentGet());
        item->rect = {40, 50, 100, 80};
        seen.created = OleItemEntityCreate(item);
        seen.rect = item->rect;
        seen.bound = item->bound && item->entityId != kNullObjectId;
        item->layoutMode = TiledLayout;
        item->viewportId = CurrentViewport ? CurrentViewport->number : 0;
        seen.visibleBefore = OleItemFindByEntityVisible(item->entityId);
        if (ApiObject* frame = OleItemEntityOpen(item, 0)) {
            seen.opened = 1;
            ObjectClose(frame);
        }
        OleItemEntityErase(item, nullptr, 1);
        seen.itemErased = item->erased;
        ApiObject* frame = nullptr;
        if (ObjectOpen(&frame, item->entityId, kOpenForRead, 1) == kStatusOk) {
            seen.frameErased = DbObjectIsErased(frame);
            ObjectClose(frame);
        }
        seen.visibleAfter = OleItemFindByEntityVisible(item->entityId);
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_EQ(1, seen.created) << Output();
    EXPECT_EQ((ItemRect{2, 2, 62, 32}), seen.rect) << "tiled viewports: the top-left at (2, 2), the size kept";
    EXPECT_EQ(1, seen.bound);
    EXPECT_EQ(1, seen.visibleBefore);
    EXPECT_EQ(1, seen.opened);
    EXPECT_EQ(1, seen.itemErased);
    EXPECT_EQ(1, seen.frameErased);
    EXPECT_EQ(0, seen.visibleAfter);
}

}  // namespace
}  // namespace drafter
