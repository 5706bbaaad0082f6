// The selection highlight, the marker points and the viewport marker (highlight_control.h).
#include "display/highlight_control.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/entity_redraw.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/pick_info.h"
#include "editing/viewport_sets.h"
#include "geometry/scalar_math.h"
#include "input/input_services.h"
#include "input/pixel_geometry.h"

namespace drafter {

// Keeps what the screen shows of a selection, highlighted entities and marker points, in step with
// the user settings and with four global sets. HighlightControl opens the sets, sends one letter
// to a helper and answers with Result. HighlightApplied and MarkersShown record what is drawn now,
// so the helpers test them before drawing and update them afterwards; a set can hold members while
// nothing is drawn. Marker points are added, erased and searched through the function table
// g_markers, whose entries are tested for null before use. HighlightControlInstall connects this
// code to the selection sets and the editing hooks.
SelectionSet HighlightSet{};
SelectionSet MarkerSet{};
SelectionSet PreviousSet{};
SelectionSet SpareSet{};
std::int32_t HighlightApplied = 0;
std::int32_t MarkersShown = 0;
std::int32_t MarkerSelection = 0;

namespace {

MarkerIndexServices g_markers;

// Both OpenSets and HighlightControlReset walk this table, so a set missing from it would be
// neither opened nor freed with the others.
SelectionSet* const kSets[] = {&HighlightSet, &MarkerSet, &PreviousSet, &SpareSet};

// Creates only the closed sets, so calling it before every operation leaves existing members
// alone.
void OpenSets() {
    for (SelectionSet* s : kSets)
        if (SelSetIsClosed(s)) SelSetCreate(s);
}

// Reads the setting and the set, not HighlightApplied, so the answer can be 1 after 'D' has taken
// the highlight off the screen.
int Result() {
    return HighlightSetting() && !SelSetIsEmpty(&HighlightSet) ? 1 : 0;
}

// Builds a member that carries the entity alone; it serves below as the key for finding, testing
// and removing.
SelectionMember Plain(ObjectId entity) {
    return SelSetMemberMake(nullptr, entity, nullptr);
}

ObjectId LastEntity() {
    return CurrentEntityId();
}

// Empties both sets after marker points could not be shown.
void MarkersFailed() {
    MarkersRemove(kNullObjectId);
    SelSetFreeRestore(&HighlightSet, -1);
    SelSetFreeRestore(&MarkerSet, 0);
}

// Every member of HighlightSet gets the node (written back).
void RestampHighlight(ViewportSetNode* node, bool rehighlight) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(&HighlightSet, &slot, &m) == 0;) {
        m.viewports = ViewportSetToken(node);
        // m is a local copy, so the new token reaches the set only through this write.
        SelSetWriteAt(&HighlightSet, slot, m);
        if (rehighlight) EntityRehighlight(m.entity);
    }
}

// Draws or takes down whatever the settings and the two flags disagree on; when they agree nothing
// is drawn, so repeated calls are cheap. Either setting alone is enough to apply the highlight
// pass: with highlighting off and markers on, HighlightApplied still becomes 1, and RemoveLast,
// Replace and Unapply depend on that flag.
void ApplySettings() {
    if (HighlightSetting() || MarkerSetting()) {
        if (!HighlightApplied) {
            ViewportSetNode* const all = ViewportSetAll();
            const int paper = PaperSpaceActive() != 0 ? 1 : 0;
            SelectionMember m;
            for (std::int32_t slot = -1; SelSetNext(&HighlightSet, &slot, &m) == 0;) {
                EntityAccessRecord record{};
                EntityOpenInto(m.entity, &record);
                // Both space values are reduced to 0 or 1 before comparing, as the stored ones may
                // be any nonzero number. An erased entity, or one in the other space, stays a
                // member but gets token 0 and is not drawn.
                if ((record.paperSpace != 0 ? 1 : 0) != paper || (record.flags & kAccessErased)) {
                    m.viewports = 0;
                } else {
                    m.viewports = ViewportSetToken(all);
                    EntityHighlightIn(m.entity, all, 0);
                }
                SelSetWriteAt(&HighlightSet, slot, m);
            }
            HighlightApplied = 1;
        }
    } else if (HighlightApplied) {
        SelSetForEach(&HighlightSet, kSelSetOpUnhighlight, 0);
        HighlightApplied = 0;
    }
    if (MarkerSetting()) {
        if (!MarkersShown) {
            const int shown = SetMarkersShow(&HighlightSet);
            if (!shown || !SetMarkersShow(&MarkerSet)) MarkersFailed();
            MarkersShown = 1;
        }
    } else if (MarkersShown) {
        // The null id removes the points of every entity, including those of HighlightSet members.
        // Only MarkerSet is emptied; the highlighted selection survives turning markers off.
        MarkersRemove(kNullObjectId);
        SelSetFreeRestore(&MarkerSet, 0);
        MarkersShown = 0;
    }
}

// Rebuilds the marker points from nothing: all are removed, then those of both sets are added
// again, so points listed before the change do not linger beside the new ones. If the setting has
// gone off meanwhile, it empties MarkerSet and stops after the removal.
void MarkersAfterChange() {
    if (!MarkersShown) return;
    MarkersRemove(kNullObjectId);
    if (!MarkerSetting()) {
        SelSetFreeRestore(&MarkerSet, 0);
        MarkersShown = 0;
        return;
    }
    if (!SetMarkersShow(&HighlightSet) || !SetMarkersShow(&MarkerSet)) MarkersFailed();
}

// Takes the display down but keeps the members of both sets, so a later ApplySettings can draw
// them again.
void Unapply() {
    if (!HighlightApplied) return;
    if (MarkersShown) {
        MarkersRemove(kNullObjectId);
        MarkersShown = 0;
    }
    SelSetForEach(&HighlightSet, kSelSetOpUnhighlight, 0);
    HighlightApplied = 0;
}

// Drops the current entity from the selection. It acts only while the highlight is applied, and
// touches MarkerSet only while marker points are shown.
void RemoveLast() {
    if (!HighlightApplied) return;
    const ObjectId last = LastEntity();
    const SelectionMember m = Plain(last);
    if (MarkersShown) {
        MarkersRemove(last);
        SelSetRemove(&MarkerSet, m, 0);
    }
    SelSetRemove(&HighlightSet, m, -1);
}

// The set-store step of "G": copies of a as the marker set and of b as the highlight set (a null argument
// leaves its set alone).
void StoreSets(SelectionSet* a, SelectionSet* b) {
    if (a) SelSetCopy(&MarkerSet, a);
    if (b) SelSetCopy(&HighlightSet, b);
}

// The set-exchange step of "A": a receives a copy of the marker set and b one of the highlight set.
void ExchangeSets(SelectionSet* a, SelectionSet* b) {
    if (a) SelSetCopy(a, &MarkerSet);
    if (b) SelSetCopy(b, &HighlightSet);
}

// An empty HighlightSet returns early, so the older previous selection is kept and not replaced by
// nothing. Members are added afresh by entity alone, without their viewport sets or pick data.
void Previous() {
    if (SelSetIsEmpty(&HighlightSet)) return;
    SelSetFreeRestore(&PreviousSet, 0);
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(&HighlightSet, &slot, &m) == 0;)
        SelSetAdd(&PreviousSet, m.entity, nullptr, nullptr, 0);
}

void Clear() {
    // Must come before the sets are freed: it walks HighlightSet to unhighlight the members, and
    // an emptied set would leave them highlighted on the screen.
    Unapply();
    SelSetFreeRestore(&HighlightSet, 0);
    SelSetFreeRestore(&MarkerSet, 0);
    MarkerSelection = 0;
}

void Rehighlight() {
    if (!HighlightApplied) return;
    SelectionMember m;
    // Members whose viewport set lacks the current viewport are skipped, so nothing is highlighted
    // where it was not shown.
    for (std::int32_t slot = -1; SelSetNext(&HighlightSet, &slot, &m) == 0;)
        if (PtrInCountedArray(SelSetMemberViewports(m), CurrentViewport)) EntityRehighlight(m.entity);
    if (MarkersShown && g_markers.redisplay) g_markers.redisplay();
}

// Builds the wanted sets first, t1 for markers and t2 for highlight, then draws only the
// differences from the old sets, and finally moves the new ones in. A null argument counts as an
// empty set here, unlike in StoreSets, where it leaves the old set alone.
void Replace(char letter, SelectionSet* a, SelectionSet* b) {
    ViewportSetNode* const all = ViewportSetAll();
    PickInfo* const pick = PickInfoCreate(letter == 'p' ? kPickLetter : kPickPlain);
    SelectionSet t1{};
    SelectionSet t2{};
    SelSetCreate(&t1);
    SelSetCreate(&t2);
    SelectionMember m;
    if (a)
        for (std::int32_t slot = -1; SelSetNext(a, &slot, &m) == 0;) SelSetAdd(&t1, m.entity, all, pick, 0);
    if (b)
        for (std::int32_t slot = -1; SelSetNext(b, &slot, &m) == 0;) {
            // An entity in both arguments ends up in the highlight set only: a = {1, 2} and b =
            // {2, 3} give t1 = {1} and t2 = {2, 3}.
            SelSetRemove(&t1, Plain(m.entity), 0);
            SelSetAdd(&t2, m.entity, all, pick, 0);
        }
    // With the highlight not applied only the sets change; the drawing waits for the next
    // ApplySettings.
    if (HighlightApplied) {
        for (std::int32_t slot = -1; SelSetNext(&HighlightSet, &slot, &m) == 0;) {
            if (SelSetContains(&t2, Plain(m.entity))) continue;
            // With t1 = {1}, t2 = {2, 3} and an old highlight of {1, 4}, both old members are
            // unhighlighted, but 1 keeps its marker points because it moves to the marker set,
            // while 4 loses them.
            if (MarkersShown && !SelSetContains(&t1, Plain(m.entity))) MarkersRemove(m.entity);
            EntityUnhighlight(m.entity, all);
        }
        if (MarkersShown)
            for (std::int32_t slot = -1; SelSetNext(&MarkerSet, &slot, &m) == 0;)
                if (!SelSetContains(&t1, Plain(m.entity)) && !SelSetContains(&t2, Plain(m.entity)))
                    MarkersRemove(m.entity);
        for (std::int32_t slot = -1; SelSetNext(&t2, &slot, &m) == 0;) {
            if (SelSetContains(&HighlightSet, Plain(m.entity))) continue;
            EntityHighlightIn(m.entity, all, 0);
            // An entity that was in the old MarkerSet already has its points listed, so adding
            // them again would duplicate them.
            if (MarkersShown && !SelSetContains(&MarkerSet, Plain(m.entity)))
                EntityMarkerPointsInSpace(m.entity);
        }
        if (MarkersShown)
            for (std::int32_t slot = -1; SelSetNext(&t1, &slot, &m) == 0;)
                if (!SelSetContains(&HighlightSet, Plain(m.entity)) &&
                    !SelSetContains(&MarkerSet, Plain(m.entity)))
                    EntityMarkerPointsInSpace(m.entity);
    }
    // The old sets are replaced last, since all the comparisons above need their former contents.
    // The moves hand the contents of t1 and t2 over, so neither is freed here.
    SelSetFree(&MarkerSet);
    SelSetMove(&MarkerSet, &t1);
    SelSetFree(&HighlightSet);
    SelSetMove(&HighlightSet, &t2);
    PickInfoRelease(pick);
}

void LastChanged() {
    if (CommandActivityLevel() != 0) return;
    const ObjectId last = LastEntity();
    const SelectionMember plain = Plain(last);
    if ((HighlightSetting() || MarkerSetting()) && HighlightApplied) {
        // The plain key only locates the slot; the stored entry is then read because its own
        // viewport set decides where the entity is highlighted.
        const std::int32_t slot = SelSetFind(&HighlightSet, plain);
        SelectionMember m;
        if (slot != -1 && SelSetReadEntry(&HighlightSet, slot, &m) == 0) {
            EntityHighlightIn(m.entity, SelSetMemberViewports(m), 0);
            // When the marker points cannot be shown, the entity is dropped from the set rather
            // than kept without them.
            if (MarkerSetting() && MarkersShown && !EntityMarkerPointsInSpace(last))
                SelSetRemove(&HighlightSet, plain, -1);
        }
    }
    if (MarkerSetting() && MarkersShown && SelSetContains(&MarkerSet, plain) &&
        !EntityMarkerPointsInSpace(last))
        SelSetRemove(&MarkerSet, plain, 0);
}

Viewport* RecordViewport() {
    return ViewportByNumber(EntityRecord().ViewportIndex);
}

void ViewportActivated() {
    if (TiledLayout) return;
    Viewport* const v = RecordViewport();
    if (!v) return;
    if (MarkersShown) {
        // The current entity is noted before the marker points are rebuilt and loaded again
        // afterwards, so the caller still finds the same one; a null id is not loaded.
        const ObjectId remembered = LastEntity();
        MarkersRemove(kNullObjectId);
        if (!SetMarkersShow(&MarkerSet) || !SetMarkersShow(&HighlightSet)) MarkersFailed();
        if (remembered != kNullObjectId) EntityLoadById(remembered);
    }
    Viewport* const saved = CurrentViewport;
    // v is made current only for the restamp, so that the rehighlighting runs in it, and the
    // caller's viewport is put back after.
    CurrentViewport = v;
    RestampHighlight(ViewportSetAll(), HighlightApplied != 0);
    CurrentViewport = saved;
}

void ViewportRemoved() {
    if (TiledLayout) return;
    Viewport* const v = RecordViewport();
    if (!v) return;
    if (g_markers.dropViewport) g_markers.dropViewport(v);
    // The members' tokens stop naming v, and false means that nothing is rehighlighted for it.
    RestampHighlight(ViewportSetWithout(ViewportSetAll(), v), false);
}

// The viewport marker: a small cross at the viewport's lower left pixel corner, drawn and erased by
// complement; bit 0 of markerState follows it. Only with the viewport's marker setting (bit 0) on.
constexpr int kViewportMarkerHalf = 3;

void ViewportMarkerDraw() {
    Viewport* const v = CurrentViewport;
    if (!v || !(v->markerSetting & 1)) return;
    const DisplayDriverOps& driver = DisplayDriver();
    if (driver.vectorComplement) {
        const int x = v->pixelX0 + kViewportMarkerHalf;
        const int y = v->pixelY1 - kViewportMarkerHalf;
        // With pixelX0 = 100 and pixelY1 = 400 the centre is (103, 397), and the arms run from 100
        // to 106 across and from 394 to 400 down. Drawing the same cross a second time erases it.
        driver.vectorComplement(x - kViewportMarkerHalf, y, x + kViewportMarkerHalf, y, 0);
        driver.vectorComplement(x, y - kViewportMarkerHalf, x, y + kViewportMarkerHalf, 0);
    }
    v->markerState = static_cast<std::int16_t>(v->markerState ^ 1);
}

// The update step: a viewport whose marker setting is on shows its marker.
void ViewportMarkerUpdate() {
    Viewport* const v = CurrentViewport;
    if (v && (v->markerSetting & 1) && !(v->markerState & 1)) ViewportMarkerDraw();
}

// The erase callback for MarkersRemove. The service erases in the current viewport only, so each
// viewport of the record's set is made current in turn, and the caller's is restored at the end.
void EraseEverywhere(const MarkerRecord& record) {
    ViewportSetNode* const node = ViewportSetFromToken(record.viewports);
    if (!node || !g_markers.eraseInCurrent) return;
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        if (!PtrInCountedArray(node, v)) continue;
        CurrentViewport = v;
        g_markers.eraseInCurrent(record);
    }
    CurrentViewport = saved;
}

// ---- The selection sets' display services ---------------------------------------------------------------

std::int32_t* g_extentsBox = nullptr;

// The box is minimum x, minimum y, maximum x, maximum y. The four tests are independent, so one
// point can move two sides: {10, 10, 20, 20} with (25, 5) becomes {10, 5, 25, 20}.
void Grow(int x, int y) {
    std::int32_t* const box = g_extentsBox;
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
}

// Replays one part's display list and grows the box by what is visible. A negative w1 marks a
// control item; otherwise the item is a polygon vertex in w0 and w1 while collecting, or a whole
// segment in w0 to w3.
int ExtentsPart(EntityAccessRecord* record, ObjectId part, int) {
    DisplayListReplay(record, part);
    bool collecting = false;
    std::vector<PixelPoint> polygon;
    while (DisplayListRead() == 0) {
        const DisplayListItemRecord item = DisplayListItem;
        DisplayListItemColourSet();
        if (item.w1 < 0) {
            if (item.w1 == kItemPolygonCentroid || item.w1 == kItemPolygonCount) {
                collecting = true;
                polygon.clear();
            } else if (item.w1 == kItemPolygonEnd && collecting) {
                collecting = false;
                // As the polygon is drawn: its vertices (virtual pixels with the virtual screen on) go to
                // the viewport's screen pixels first, then it is clipped to the viewport's rectangle on the
                // screen; the box keeps the viewport's own pixels, as the segments below give them.
                const Viewport* const v = CurrentViewport;
                for (PixelPoint& p : polygon) {
                    if (v->virtualScreenOn) VirtualToScreenPixel(&p.x, &p.y);
                    p.x += v->pixelX0;
                    p.y += v->pixelY0;
                }
                PolygonClipToView(polygon);
                // With pixelX0 = 200 and the viewport's right edge at 500 on the screen, a vertex
                // at x = 350 becomes 550, is clipped to 500 and grows the box with 300.
                for (const PixelPoint& p : polygon) Grow(p.x - v->pixelX0, p.y - v->pixelY0);
            }
            continue;
        }
        // Items without a positive colour do not count towards the extents, whether vertices or
        // segments.
        if (DrawColour <= 0) continue;
        if (collecting) {
            polygon.push_back(PixelPoint{item.w0, item.w1});
        } else if (ScreenClipSegment(item.w0, item.w1, item.w2, item.w3)) {
            Grow(ScreenClippedEnds[0], ScreenClippedEnds[1]);
            Grow(ScreenClippedEnds[2], ScreenClippedEnds[3]);
        }
    }
    return 0;
}

void ExtentsGrow(ObjectId entity, std::int32_t box[4]) {
    if (!CurrentViewport) return;
    // The part callback takes no box argument, so Grow finds the box through this pointer. It is
    // set only during the walk, which means Grow must not be called outside it and calls must not
    // nest.
    g_extentsBox = box;
    ForEachEntityPart(entity, &ExtentsPart, 0, 0);
    g_extentsBox = nullptr;
}

void MarkersRemoveHook(ObjectId entity) {
    MarkersRemove(entity);
}

}  // namespace

MarkerIndexServices MarkerIndexServicesSet(const MarkerIndexServices& services) {
    const MarkerIndexServices previous = g_markers;
    g_markers = services;
    return previous;
}

// ---- Operations -------------------------------------------------------------------------------------------

int HighlightControl(char letter, SelectionSet* a, SelectionSet* b) {
    // Opening first lets every helper walk or copy the sets without testing them. Letters are case
    // sensitive ('P' and 'p', 'W' and 'w' differ), and an unlisted letter such as 'Q' changes no
    // member and only asks for Result.
    OpenSets();
    switch (letter) {
        case 'A':
            // Settings go first because a failure to show marker points empties the sets; the
            // copies handed out then match the state after that.
            ApplySettings();
            ExchangeSets(a, b);
            break;
        case 'D':
            Unapply();
            break;
        case 'E':
            RemoveLast();
            break;
        case 'G':
            StoreSets(a, b);
            break;
        case 'H':
            ApplySettings();
            break;
        case 'K':
            MarkersAfterChange();
            break;
        case 'P':
            if (!SelSetIsEmpty(&HighlightSet)) {
                // The copy into PreviousSet has to precede Clear, which empties its source. With
                // no highlighted members both steps are skipped, so MarkerSet stays too.
                Previous();
                Clear();
            }
            break;
        case 'R':
            Rehighlight();
            break;
        case 'S':
        // Both letters run the same replacement; they differ only in the kind of pick data stored
        // with the members.
        case 'p':
            Replace(letter, a, b);
            break;
        case 'U':
            LastChanged();
            break;
        case 'V':
            ViewportActivated();
            break;
        case 'W':
            MarkerSelection = 0;
            break;
        case 'X':
            ViewportRemoved();
            break;
        case 'Z':
            Clear();
            break;
        case 'w':
            SelSetFreeRestore(&MarkerSet, 0);
            break;
        default:
            break;
    }
    return Result();
}

int ViewportMarkerState(char letter) {
    Viewport* const v = CurrentViewport;
    switch (letter) {
        case 'C':
            // Forgets the drawn bit without touching the screen and keeps the other bits, whereas
            // 'I' zeroes the whole word.
            if (v) v->markerState = static_cast<std::int16_t>(v->markerState & ~1);
            return 0;
        case 'I':
            if (v) v->markerState = 0;
            return 0;
        case 'E':
        case 'T':
            ViewportMarkerDraw();
            return 0;
        case 'U':
            // Drawing toggles, so the update step settles the result: a shown marker (bit 1) is
            // erased and drawn again, while a hidden one is drawn once and the update finds
            // nothing to do. With the setting on, the bit ends as 1 either way.
            ViewportMarkerDraw();
            ViewportMarkerUpdate();
            return 0;
        default:
            return letter;
    }
}

// Grows the node one viewport at a time from null, so an empty viewport list gives null.
ViewportSetNode* ViewportSetAll() {
    Viewport* const saved = CurrentViewport;
    ViewportSetNode* node = nullptr;
    for (Viewport* v = ViewportListHead; v; v = v->next) node = ViewportSetWith(node, v);
    CurrentViewport = saved;
    return node;
}

int MarkersRemove(ObjectId entity) {
    if (!g_markers.removeEntity) return 0;
    return g_markers.removeEntity(entity, &EraseEverywhere);
}

// Searches a small pixel box around the point and keeps the closest record, settling equal
// distances by depth. The result points at the record the index handed over, not at a copy, so use
// it before that record is removed.
const MarkerRecord* MarkerNearest(const Point3* point) {
    std::int32_t px = 0;
    std::int32_t py = 0;
    double depth = 0.0;
    if (!g_markers.convertPoint || !g_markers.forEachIn || !g_markers.convertPoint(point, &px, &py, &depth))
        return nullptr;
    // The first positive size wins: 0 from the first setting and 5 from the second give 5.
    int size = g_markers.markerSize ? g_markers.markerSize() : 0;
    if (size <= 0) size = g_markers.markerSizeSecond ? g_markers.markerSizeSecond() : 0;
    if (size <= 0) size = kMarkerSizeDefault;
    const double aspect = DisplayPixelAspect();
    // The aspect narrows or widens the box horizontally: size 5 with aspect 1.25 gives 4, while
    // size 1 with aspect 2 gives 0.5 and falls back to the default half width. An aspect of 0
    // avoids the division and takes the same fallback.
    const double wide = aspect > 0.0 ? size / aspect : 0.0;
    const int hx = wide > kMarkerHalfMinimum ? static_cast<int>(wide) : kMarkerHalfDefault;
    const int hy = size;
    struct Search {
        std::int32_t px, py;
        double depth;
        int hx, hy;
        const MarkerRecord* best;
        double bestDistance;
    } search{px, py, depth, hx, hy, nullptr, 0.0};
    g_markers.forEachIn(
        px - hx, py - hy, px + hx, py + hy,
        [](const MarkerRecord& r, void* context) {
            auto* s = static_cast<Search*>(context);
            if (!PtrInCountedArray(ViewportSetFromToken(r.viewports), CurrentViewport)) return;
            // The index reports whole buckets, which can reach past the rectangle, so each record
            // is tested again against the exact half sizes.
            if (std::abs(r.x - s->px) > s->hx || std::abs(r.y - s->py) > s->hy) return;
            const double distance =
                std::hypot(static_cast<double>(r.x - s->px), static_cast<double>(r.y - s->py));
            if (!s->best) {
                s->best = &r;
                s->bestDistance = distance;
                return;
            }
            // Offsets (3, 4) and (4, 3) are both 5 pixels away. With the point at depth 2.0 and
            // the records at 2.5 and 2.1, the second wins, being nearer in depth.
            const bool tie = NearlyEqualRel(distance, s->bestDistance) != 0;
            if ((!tie && distance < s->bestDistance) ||
                (tie && std::abs(r.depth - s->depth) < std::abs(s->best->depth - s->depth))) {
                s->best = &r;
                s->bestDistance = distance;
            }
        },
        &search);
    return search.best;
}

// An empty set counts as success. On failure the points added so far stay listed, which is why
// callers follow with MarkersFailed.
int SetMarkersShow(SelectionSet* set) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (!EntityMarkerPointsInSpace(m.entity)) return 0;
    return 1;
}

int EntityMarkerPointsInSpace(ObjectId entity) {
    return g_markers.pointsInSpace ? g_markers.pointsInSpace(entity) : 0;
}

namespace {
// The editing layer's display operation after an erase ('E') or unerase ('U') of the current entity.
void AppendHighlightControl(char operation) {
    HighlightControl(operation, nullptr, nullptr);
}
// An entity taken out of its owner leaves the marker index with its marker points.
void DisplayRemoveMarkers(ObjectId id) {
    // The null id must be stopped here, since MarkersRemove would take it to mean every entity.
    if (id != kNullObjectId) MarkersRemove(id);
}
}  // namespace

void HighlightControlInstall() {
    // Setting empty hooks returns the installed ones; one field is changed and the table is put
    // back, so the other hooks in it are kept. The container hooks below are handled the same way.
    EntityAppendHooks append = EntityAppendHooksSet(EntityAppendHooks{});
    append.highlightControl = &AppendHighlightControl;
    EntityAppendHooksSet(append);
    EntityContainerHooks container = EntityContainerHooksSet(EntityContainerHooks{});
    container.displayRemove = &DisplayRemoveMarkers;
    EntityContainerHooksSet(container);
    SelectionSetHooks hooks;
    hooks.highlightIn = &EntityHighlightIn;
    hooks.unhighlight = &EntityUnhighlight;
    hooks.rehighlight = &EntityRehighlight;
    hooks.highlight = &EntityHighlight;
    hooks.redraw = &EntityRedraw;
    hooks.erase = &EntityErase;
    hooks.viewportSetAll = &ViewportSetAll;
    hooks.extentsGrow = &ExtentsGrow;
    hooks.markerPointsInSpace = &EntityMarkerPointsInSpace;
    hooks.markersRemove = &MarkersRemoveHook;
    SelectionSetHooksInstall(hooks);
}

// Works on memory only: nothing is unhighlighted and the marker index is not called. The next
// HighlightControl opens the sets again.
void HighlightControlReset() {
    for (SelectionSet* s : kSets) SelSetFree(s);
    HighlightApplied = 0;
    MarkersShown = 0;
    MarkerSelection = 0;
}

}  // namespace drafter
