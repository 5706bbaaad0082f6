// The pick query (pick_query.h).
#include "input/pick_query.h"

#include <algorithm>

#include "editing/pick_info.h"

namespace drafter {

namespace {

// Decides whether an entity's drawn vectors lie in a screen region, and passes box queries on to
// installed hooks. PickCandidateTest gives Each to the installed reader; Each turns the list items
// into segments or nesting levels, Segment judges a segment with SegmentAgainst, and the state
// gathers in one Test on the stack. The two globals are the only state kept between calls, and
// with their members null nothing is found. Geometry is done in whole pixels with signs of cross
// products, so there is no rounding. A box query runs first, next, release.
EntityIndexBoxQueryHooks g_query;
PickListServices g_list;

// Positive, negative or zero as c lies on one side of the line a-b, on the other, or on it: a
// (0,0), b (4,0), c (2,3) gives 4*3 - 0*2 = 12. The 64-bit parameters widen pixel coordinates
// before the multiplication, whose result may exceed 32 bits.
std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
                   std::int64_t cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int Sign(std::int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Borders count as inside. The box must be ordered low to high, or no point passes.
bool Inside(const std::int32_t box[4], std::int32_t x, std::int32_t y) {
    return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
}

// Both segments cross at a point inside each (touching ends and collinear overlaps do not count).
bool SegmentsCrossProperly(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                           std::int32_t cy, std::int32_t dx, std::int32_t dy) {
    // d1 and d2 are the sides of a and b on the line c-d, d3 and d4 those of c and d on the line
    // a-b. A product is negative only for strictly opposite sides; an end on the other line gives
    // 0 and so no crossing.
    const int d1 = Sign(Cross(cx, cy, dx, dy, ax, ay));
    const int d2 = Sign(Cross(cx, cy, dx, dy, bx, by));
    const int d3 = Sign(Cross(ax, ay, bx, by, cx, cy));
    const int d4 = Sign(Cross(ax, ay, bx, by, dx, dy));
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// The state of one candidate test.
struct Test {
    const PickRegion* region;
    NamePath* path;   // the caller's, or null
    NamePath track;   // the levels while reading; no entries until the first marker
    bool window;
    bool any;         // a vector was seen
    bool hit;         // a meeting kind met the region
    bool outside;     // a window kind saw a vector outside
    bool pathTaken;
    bool collecting;  // inside a polygon item
    std::vector<PixelPoint> polygon;
};

// A segment against the region: for window kinds 1 when it lies inside, else 1 when it meets the region.
bool SegmentAgainst(const PickRegion& r, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const std::vector<PixelPoint>& v = r.vertices;
    const std::size_t n = v.size();
    switch (r.kind) {
        case kPickRegionWindow: return Inside(r.box, x1, y1) && Inside(r.box, x2, y2);
        case kPickRegionCrossing: return SegmentMeetsBox(r.box, x1, y1, x2, y2) != 0;
        case kPickRegionWindowPolygon:
            if (n < 3 || !Inside(r.box, x1, y1) || !Inside(r.box, x2, y2)) return false;
            if (!PointInPolygon(v, x1, y1) || !PointInPolygon(v, x2, y2)) return false;
            // Two ends inside are not enough for a concave polygon: the segment may leave through
            // a notch and come back. Only a proper crossing rejects here, so touching an edge or
            // running along it does not.
            for (std::size_t i = 0; i < n; ++i) {
                const PixelPoint& a = v[i];
                const PixelPoint& b = v[(i + 1) % n];
                if (SegmentsCrossProperly(x1, y1, x2, y2, a.x, a.y, b.x, b.y)) return false;
            }
            return true;
        case kPickRegionCrossingPolygon:
            if (n < 3 || !SegmentMeetsBox(r.box, x1, y1, x2, y2)) return false;
            // One end inside settles it; with both ends outside, the segment can still pass
            // through, which the edge loop finds.
            if (PointInPolygon(v, x1, y1) || PointInPolygon(v, x2, y2)) return true;
            for (std::size_t i = 0; i < n; ++i) {
                const PixelPoint& a = v[i];
                const PixelPoint& b = v[(i + 1) % n];
                if (SegmentsMeet(x1, y1, x2, y2, a.x, a.y, b.x, b.y)) return true;
            }
            return false;
        case kPickRegionFence:
            if (n < 2 || !SegmentMeetsBox(r.box, x1, y1, x2, y2)) return false;
            // Stops at the last vertex without wrapping round, as a fence is open: 3 vertices give
            // 2 lines.
            for (std::size_t i = 0; i + 1 < n; ++i)
                if (SegmentsMeet(x1, y1, x2, y2, v[i].x, v[i].y, v[i + 1].x, v[i + 1].y)) return true;
            return false;
        default: return false;
    }
}

// The caller's path takes the levels tracked so far (the empty first level before any marker).
void TrackTo(Test* t) {
    if (t->track.entries)
        NamePathAssign(t->path, &t->track);
    else
        NamePathReset(t->path);
}

// One segment of the entity seen: the window kinds fail on the first outside, the others stop on the first
// that meets. → 1 to stop reading.
int Segment(Test* t, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Must be read before any is set, since it marks the entity's first vector for the window
    // kinds.
    const bool first = !t->any;
    t->any = true;
    const bool ok = SegmentAgainst(*t->region, x1, y1, x2, y2);
    if (t->window) {
        // The window kinds take the path before the result is looked at, so the caller's path may
        // be filled even when the entity fails. The other kinds write it only on a hit.
        if (first && t->path && !t->pathTaken) {
            TrackTo(t);
            t->pathTaken = true;
        }
        if (!ok) t->outside = true;
        return t->outside ? 1 : 0;
    }
    if (!ok) return 0;
    t->hit = true;
    if (t->path) {
        TrackTo(t);
        t->pathTaken = true;
    }
    return 1;
}

int Each(const PickListItem& item, void* context) {
    auto* t = static_cast<Test*>(context);
    // Tested ahead of the markers because it does not ask for w3 == w1. If a count item follows,
    // it just clears the still empty polygon again.
    if (item.w0 == 0 && item.w1 == kPickItemPolygonCentroid) {
        t->collecting = true;
        t->polygon.clear();
        return 0;
    }
    // The w3 == w1 condition tells a marker from a vector that starts at x 0 with a negative y:
    // {0, -40, 25, -12} goes on as a vector.
    if (item.w0 == 0 && item.w1 < 0 && item.w3 == item.w1) {
        // A marker or a polygon bracket.
        if (item.w1 == kPickItemPolygonCount) {
            t->collecting = true;
            t->polygon.clear();
            return 0;
        }
        if (item.w1 == kPickItemPolygonEnd) {
            // An end bracket without a start is ignored. Vertices are only tested here, so a
            // polygon whose end never arrives adds no segment.
            if (!t->collecting) return 0;
            t->collecting = false;
            const std::size_t n = t->polygon.size();
            for (std::size_t i = 0; i < n; ++i) {
                const PixelPoint& a = t->polygon[i];
                // The modulo closes the outline: 4 vertices give the edges 0-1, 1-2, 2-3 and 3-0.
                const PixelPoint& b = t->polygon[(i + 1) % n];
                if (Segment(t, a.x, a.y, b.x, b.y)) return 1;
            }
            return 0;
        }
        if (!t->track.entries) NamePathInit(&t->track);
        NamePathTrackItem(&t->track, item.w1, item.markerEntity);
        return 0;
    }
    if (t->collecting) {
        t->polygon.push_back(PixelPoint{item.w0, item.w1});
        return 0;
    }
    return Segment(t, item.w0, item.w1, item.w2, item.w3);
}

}  // namespace

// ---- Regions ----------------------------------------------------------------------------------------------

PickRegion PickRegionBox(int kind, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    PickRegion r;
    r.kind = kind;
    r.box[0] = std::min(x0, x1);
    r.box[1] = std::min(y0, y1);
    r.box[2] = std::max(x0, x1);
    r.box[3] = std::max(y0, y1);
    return r;
}

PickRegion PickRegionPolygon(int kind, const std::vector<PixelPoint>& vertices) {
    PickRegion r;
    r.kind = kind;
    r.vertices = vertices;
    if (vertices.empty()) return r;
    // Seeded from the first vertex, because starting from the default zeros would pull the origin
    // into each box. Vertices (10,20), (30,5), (25,40) give {10, 5, 30, 40}.
    r.box[0] = r.box[2] = vertices[0].x;
    r.box[1] = r.box[3] = vertices[0].y;
    for (const PixelPoint& p : vertices) {
        r.box[0] = std::min(r.box[0], p.x);
        r.box[1] = std::min(r.box[1], p.y);
        r.box[2] = std::max(r.box[2], p.x);
        r.box[3] = std::max(r.box[3], p.y);
    }
    return r;
}

int PickRegionIsWindow(int kind) {
    return kind == kPickRegionWindow || kind == kPickRegionWindowPolygon ? 1 : 0;
}

// ---- The entity index's box query ---------------------------------------------------------------------------

EntityIndexBoxQueryHooks EntityIndexBoxQueryHooksSet(const EntityIndexBoxQueryHooks& hooks) {
    const EntityIndexBoxQueryHooks previous = g_query;
    g_query = hooks;
    return previous;
}

ObjectId EntityIndexBoxQueryFirst(EntityIndexBoxQuery* query, const std::int32_t box[4]) {
    query->box[0] = std::min(box[0], box[2]);
    query->box[1] = std::min(box[1], box[3]);
    query->box[2] = std::max(box[0], box[2]);
    query->box[3] = std::max(box[1], box[3]);
    // The old walk is dropped, not freed, so a query that is used again must be released first.
    query->walk = nullptr;
    return g_query.first ? g_query.first(query) : kNullObjectId;
}

ObjectId EntityIndexBoxQueryNext(EntityIndexBoxQuery* query) {
    // The first hook has to set walk for the query to continue; a null walk ends it here.
    return g_query.next && query->walk ? g_query.next(query) : kNullObjectId;
}

void EntityIndexBoxQueryRelease(EntityIndexBoxQuery* query) {
    if (g_query.release && query->walk) g_query.release(query);
    // Cleared so that a second release, or a later next, does nothing.
    query->walk = nullptr;
}

// ---- The candidate test -----------------------------------------------------------------------------------

PickListServices PickListServicesSet(const PickListServices& services) {
    const PickListServices previous = g_list;
    g_list = services;
    return previous;
}

int PickCandidateTest(const PickRegion* region, ObjectId entity, NamePath* path) {
    if (!g_list.entityItems || entity == kNullObjectId) return 0;
    Test t{};
    t.region = region;
    t.path = path;
    t.window = PickRegionIsWindow(region->kind) != 0;
    // The track is made at the first marker: until then it is the empty first level, and most entities
    // (no block reference, no attribute, no dimension) have no marker at all.
    t.track = NamePath{};
    // The reader gets a pointer to a local, so it must finish its calls before it returns.
    g_list.entityItems(entity, &Each, &t);
    if (t.track.entries) NamePathFree(&t.track);
    // An entity without vectors fails both ways: a window needs at least one vector seen and none
    // outside, the other kinds need a hit.
    return t.window ? (t.any && !t.outside ? 1 : 0) : (t.hit ? 1 : 0);
}

int PickEntityFirstPixel(ObjectId entity, std::int32_t* x, std::int32_t* y) {
    if (!g_list.entityItems || entity == kNullObjectId) return 0;
    struct First {
        bool found;
        std::int32_t x, y;
    } first{false, 0, 0};
    g_list.entityItems(
        entity,
        [](const PickListItem& item, void* context) {
            auto* f = static_cast<First*>(context);
            // Markers and polygon brackets carry x1 0 and a negative code.
            if (item.w0 == 0 && item.w1 < 0) return 0;
            *f = First{true, item.w0, item.w1};
            return 1;
        },
        &first);
    // x and y are left untouched when nothing was found.
    if (!first.found) return 0;
    *x = first.x;
    *y = first.y;
    return 1;
}

int SegmentMeetsBox(const std::int32_t box[4], std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2) {
    if (Inside(box, x1, y1) || Inside(box, x2, y2)) return 1;
    // Quick way out when both ends lie beyond the same side. Passing it proves nothing: with box
    // {0, 0, 10, 10}, the segment (-4,8)-(3,15) overlaps in x and y yet misses the corner, and the
    // side tests answer 0.
    if (std::max(x1, x2) < box[0] || std::min(x1, x2) > box[2] || std::max(y1, y2) < box[1] ||
        std::min(y1, y2) > box[3])
        return 0;
    // Both ends outside: it meets the box when it meets one of its sides.
    const std::int32_t c[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (SegmentsMeet(x1, y1, x2, y2, c[i][0], c[i][1], c[j][0], c[j][1])) return 1;
    }
    return 0;
}

int PointInPolygon(const std::vector<PixelPoint>& polygon, std::int32_t x, std::int32_t y) {
    const std::size_t n = polygon.size();
    if (n < 3) return 0;
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested first.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const PixelPoint& a = polygon[i];
        const PixelPoint& b = polygon[j];
        // On the edge: inside.
        if (Cross(a.x, a.y, b.x, b.y, x, y) == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) &&
            y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y))
            return 1;
        // Counting an end as above only when strictly higher makes a vertex at height y count once
        // where the outline passes through it, and skips horizontal edges, so the height
        // difference below is never 0.
        if ((a.y > y) != (b.y > y)) {
            // x of the edge at height y, compared without division.
            const std::int64_t lhs = static_cast<std::int64_t>(x - a.x) * (b.y - a.y);
            const std::int64_t rhs = static_cast<std::int64_t>(b.x - a.x) * (y - a.y);
            // Flips for an edge to the right of the point; the comparison turns round when the
            // height difference is negative. In the square (0,0), (10,0), (10,10), (0,10) with
            // point (5,4), the right edge has lhs 50 > rhs 0 with difference -10 and flips, the
            // left has 50 < 0 with difference 10 and does not: one flip, inside.
            if ((b.y - a.y > 0) ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

int SegmentsMeet(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                 std::int32_t cy, std::int32_t dx, std::int32_t dy) {
    const int d1 = Sign(Cross(cx, cy, dx, dy, ax, ay));
    const int d2 = Sign(Cross(cx, cy, dx, dy, bx, by));
    const int d3 = Sign(Cross(ax, ay, bx, by, cx, cy));
    const int d4 = Sign(Cross(ax, ay, bx, by, dx, dy));
    if (d1 * d2 < 0 && d3 * d4 < 0) return 1;
    // Only a range check, so it is valid just for a point already known to be on the line p-q,
    // which the zero sign before each call ensures.
    const auto on = [](std::int32_t px, std::int32_t py, std::int32_t qx, std::int32_t qy, std::int32_t rx,
                       std::int32_t ry) {
        return rx >= std::min(px, qx) && rx <= std::max(px, qx) && ry >= std::min(py, qy) && ry <= std::max(py, qy);
    };
    // Touching ends and collinear overlaps are caught here. For (0,0)-(4,0) and (6,0)-(9,0) all
    // four signs are 0, but no end falls in the other's range, so the answer is 0.
    if (d1 == 0 && on(cx, cy, dx, dy, ax, ay)) return 1;
    if (d2 == 0 && on(cx, cy, dx, dy, bx, by)) return 1;
    if (d3 == 0 && on(ax, ay, bx, by, cx, cy)) return 1;
    if (d4 == 0 && on(ax, ay, bx, by, dx, dy)) return 1;
    return 0;
}

}  // namespace drafter
