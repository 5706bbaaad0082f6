// The marker index (marker_index.h).
#include "commands/modify/marker_index.h"
#include "commands/modify/marker_points.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/viewport_sets.h"
#include "input/input_services.h"

namespace drafter {

namespace {

using BucketKey = std::pair<std::int32_t, std::int32_t>;
// Records sit behind pointers, so one keeps its address while its bucket's vector grows. g_count
// is the sum of the bucket sizes and must change with each record added or removed.
std::map<BucketKey, std::vector<std::unique_ptr<MarkerRecord>>> g_buckets;
int g_count = 0;

// Rounds down for negative pixels too, so cells are equally wide on both sides of zero: 31 gives
// 0, 32 gives 1, -1 and -32 give -1, -33 gives -2. Plain division would fold -31 to 31 into cell
// 0.
std::int32_t Cell(std::int32_t pixel) {
    return pixel >= 0 ? pixel / kMarkerBucketPixels
                      : -((-pixel + kMarkerBucketPixels - 1) / kMarkerBucketPixels);
}

// Complementing the same square twice restores the pixels, so this one routine both draws and
// erases. A marker at (120, 80) spans 118 to 122 by 78 to 82.
void DrawComplement(const MarkerRecord& r) {
    const DisplayDriverOps& driver = DisplayDriver();
    if (!driver.vectorComplement) return;
    const int x0 = r.x - kMarkerDrawHalf, x1 = r.x + kMarkerDrawHalf;
    const int y0 = r.y - kMarkerDrawHalf, y1 = r.y + kMarkerDrawHalf;
    driver.vectorComplement(x0, y0, x1, y0, 0);
    driver.vectorComplement(x1, y0, x1, y1, 0);
    driver.vectorComplement(x1, y1, x0, y1, 0);
    driver.vectorComplement(x0, y1, x0, y0, 0);
}

bool ShownInCurrent(const MarkerRecord& r) {
    return PtrInCountedArray(ViewportSetFromToken(r.viewports), CurrentViewport) != 0;
}

// The entity's marker points, listed by the marker table (marker_points.h).
int PointsInSpace(ObjectId entity) {
    return MarkerPointsInSpace(entity);
}

// A null entity matches the point records of all entities; records of other kinds stay. The
// callback gets the record just before it is freed, so it must not keep the reference or change
// the index.
int RemoveEntity(ObjectId entity, void (*erase)(const MarkerRecord& record)) {
    int last = 0;
    for (auto bucket = g_buckets.begin(); bucket != g_buckets.end();) {
        auto& records = bucket->second;
        for (auto it = records.begin(); it != records.end();) {
            const MarkerRecord& r = **it;
            if (r.kind != kMarkerKindPoint || (entity != kNullObjectId && r.entity != entity)) {
                ++it;
                continue;
            }
            if (erase) erase(r);
            it = records.erase(it);
            --g_count;
            last = 1;
        }
        bucket = records.empty() ? g_buckets.erase(bucket) : std::next(bucket);
    }
    return last;
}

// Makes no viewport test: where the marker is not on the screen, this would draw it.
void EraseInCurrent(const MarkerRecord& r) {
    DrawComplement(r);
}

void Redisplay() {
    for (const auto& bucket : g_buckets)
        for (const auto& r : bucket.second)
            if (ShownInCurrent(*r)) DrawComplement(*r);
}

void DropViewport(Viewport* viewport) {
    for (auto& bucket : g_buckets)
        for (auto& r : bucket.second)
            r->viewports = ViewportSetToken(ViewportSetWithout(ViewportSetFromToken(r->viewports), viewport));
}

// Without a current viewport the outputs stay unset. The depth is the point's own z, the value
// MarkerPointAdd stores in its records.
int ConvertPoint(const Point3* point, std::int32_t* x, std::int32_t* y, double* depth) {
    if (!CurrentViewport) return 0;
    int px = 0;
    int py = 0;
    PixelOfPointScreen(point, &px, &py);
    *x = px;
    *y = py;
    *depth = point->z;
    return 1;
}

// Visits whole buckets, so records outside the rectangle come too: x from 30 to 34 covers cells 0
// and 1, pixels 0 to 63. The callback must test the distance itself.
void ForEachIn(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
               void (*each)(const MarkerRecord& record, void* context), void* context) {
    for (std::int32_t cx = Cell(x0); cx <= Cell(x1); ++cx)
        for (std::int32_t cy = Cell(y0); cy <= Cell(y1); ++cy) {
            // A lookup with [] would create empty buckets here.
            const auto found = g_buckets.find({cx, cy});
            if (found == g_buckets.end()) continue;
            for (const auto& r : found->second) each(*r, context);
        }
}

}  // namespace

void MarkerIndexInstall() {
    MarkerIndexServices services;
    services.pointsInSpace = &PointsInSpace;
    services.removeEntity = &RemoveEntity;
    services.eraseInCurrent = &EraseInCurrent;
    services.redisplay = &Redisplay;
    services.dropViewport = &DropViewport;
    services.convertPoint = &ConvertPoint;
    services.forEachIn = &ForEachIn;
    MarkerIndexServicesSet(services);
}

void MarkerIndexAdd(const MarkerRecord& record) {
    g_buckets[{Cell(record.x), Cell(record.y)}].push_back(std::make_unique<MarkerRecord>(record));
    ++g_count;
    if (ShownInCurrent(record)) DrawComplement(record);
}

int MarkerIndexCount() {
    return g_count;
}

void MarkerIndexClear() {
    g_buckets.clear();
    g_count = 0;
}

}  // namespace drafter
