// Boundary edge lists, the converter of objects into pieces, the view extents and the made polylines.
#include "commands/hatch/boundary_edges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "commands/hatch/hatch_state.h"
#include "database/entity/entity_complex.h"
#include "display/display_list.h"
#include "display/fonts/text_draw.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Points to the caller's holder, not to the list, so a list allocated or freed through that holder
// is seen here at once. A holder that is a local variable has to be replaced before its function
// returns.
BoundaryEdgeList** g_current = nullptr;
// Until BoundaryViewExtents runs, the view has no bounds and its pixel size is 0, which also makes
// the box margin 0.
BoundaryView g_view = {Point3(kEdgeSmallest, kEdgeSmallest, 0.0), Point3(kEdgeLargest, kEdgeLargest, 0.0),
                       0.0, 0.0, 0.0};
SelectionSet* g_viewSelection = nullptr;

// A node whose live flag is 0 still answers MadePolylineSource, but BoundaryPolylinesRelease
// passes over it.
struct MadeNode {
    ObjectId made;
    ObjectId source;
    int live;
};
std::vector<MadeNode> g_made;
int g_madeFlags = 0;

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kEdgeGroup, item, fallback);
}

// Turns the margin from pixels into drawing units: with a pixel size of 0.5 it is 1.0. The value
// follows the last BoundaryViewExtents, so boxes computed before and after a zoom can differ.
double Margin() {
    return g_view.pixelSize * kEdgeMarginFactor;
}

// Pieces are planar, so the height over the user plane is dropped after the transformation.
Point3 ToPlane(const Point3& world) {
    Point3 out;
    PointWorldToUcsPlane(&world, &out);
    out.z = 0.0;
    return out;
}

// The record and its piece in one block.
struct RecordBlock {
    // The record has to stay the first member: BoundaryRecordEdge casts a record's address to the
    // block's address.
    ChainRecord record;
    BoundaryEdge edge;
};

}  // namespace

// ---- Lists ------------------------------------------------------------------------------------------------

std::uint32_t BoundaryEdgeStampNext() {
    static std::uint32_t stamp = 0;
    // After 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
    if (++stamp == 0) ++stamp;
    return stamp;
}

// Whatever *holder pointed to is overwritten without being freed, so a caller that still has a
// list frees it first.
int BoundaryEdgeListAlloc(BoundaryEdgeList** holder) {
    void* block = MemAlloc(sizeof(BoundaryEdgeList));
    if (!block) return -1;
    BoundaryEdgeList* list = new (block) BoundaryEdgeList{};
    // The box starts inside out, so the first piece sets all four sides: a piece from x = 2 to x =
    // 5 gives min(1e300, 2) = 2 and max(-1e300, 5) = 5.
    list->minX = list->minY = kEdgeLargest;
    list->maxX = list->maxY = kEdgeSmallest;
    list->zeroA = list->zeroB = 0.0;
    list->stamp = BoundaryEdgeStampNext();
    *holder = list;
    return 0;
}

void BoundaryEdgeListFree(BoundaryEdgeList** holder) {
    if (!holder || !*holder) return;
    BoundaryEdge* e = (*holder)->first;
    while (e) {
        // The link is read before its edge is freed, since the block may not be touched
        // afterwards.
        BoundaryEdge* next = e->next;
        MemFree(e);
        e = next;
    }
    MemFree(*holder);
    *holder = nullptr;
}

// The position is kept in the list itself, so there is one walk per list at a time. A second walk
// started inside the first moves the first one too; nested loops follow the next links instead.
BoundaryEdge* BoundaryEdgeListFirst(BoundaryEdgeList** holder) {
    if (!holder || !*holder) return nullptr;
    (*holder)->current = (*holder)->first;
    return (*holder)->current;
}

BoundaryEdge* BoundaryEdgeListNext(BoundaryEdgeList** holder) {
    if (!holder || !*holder || !(*holder)->current) return nullptr;
    (*holder)->current = (*holder)->current->next;
    return (*holder)->current;
}

BoundaryEdge* BoundaryEdgeAppend(BoundaryEdgeList* list, const BoundaryEdge& piece) {
    if (!list) return nullptr;
    // The work is done on a copy, which leaves the caller's piece as it was and lets a degenerate
    // piece be refused before memory is taken. Clearing next keeps the rule that the last edge
    // ends the list, even when the piece was copied from another list.
    BoundaryEdge copy = piece;
    copy.next = nullptr;
    if (!BoundaryEdgeGeometry(&copy)) return nullptr;
    void* block = MemAlloc(sizeof(BoundaryEdge));
    if (!block) return nullptr;
    BoundaryEdge* e = new (block) BoundaryEdge(copy);
    if (list->last)
        list->last->next = e;
    else
        list->first = e;
    list->last = e;
    ++list->count;
    list->stamp = BoundaryEdgeStampNext();
    list->minX = std::min(list->minX, e->box[0]);
    list->minY = std::min(list->minY, e->box[1]);
    list->maxX = std::max(list->maxX, e->box[2]);
    list->maxY = std::max(list->maxY, e->box[3]);
    return e;
}

int BoundaryEdgeCount(const BoundaryEdgeList* list) {
    return list ? list->count : 0;
}

// ---- Edges ------------------------------------------------------------------------------------------------

void EdgeEndTangent(const Point3& point, const Point3& centre, double bulge, Vector3* out) {
    double dx = point.x - centre.x, dy = point.y - centre.y;
    const double length = std::hypot(dx, dy);
    // A point on the centre has no direction, so the tangent is zero and the division below is
    // avoided.
    if (length <= 0.0) {
        *out = Vector3(0.0, 0.0, 0.0);
        return;
    }
    dx /= length;
    dy /= length;
    // The unit radius is turned a quarter turn, counterclockwise for a bulge of 0 or more and
    // clockwise for a negative one. At (1, 0) from the centre, bulge 1 gives (0, 1) and bulge -1
    // gives (0, -1), which is the direction of travel along the arc.
    const double sign = bulge < 0.0 ? -1.0 : 1.0;
    *out = Vector3(-dy * sign * kEdgeTangentLength, dx * sign * kEdgeTangentLength, 0.0);
}

// Fills the derived fields by kind; a kind that is neither line nor circle is taken as an arc. On
// 0 some fields may already be written, so the piece is not to be used. A line's box is exact,
// while circles and arcs get the margin on every side.
int BoundaryEdgeGeometry(BoundaryEdge* e) {
    const double margin = Margin();
    if (e->kind == kEdgeLine) {
        e->box[0] = std::min(e->start.x, e->end.x);
        e->box[1] = std::min(e->start.y, e->end.y);
        e->box[2] = std::max(e->start.x, e->end.x);
        e->box[3] = std::max(e->start.y, e->end.y);
        e->length = std::hypot(e->end.x - e->start.x, e->end.y - e->start.y);
        if (e->length <= kEdgeMinLength) return 0;
        e->direction = Vector3((e->end.x - e->start.x) / e->length, (e->end.y - e->start.y) / e->length, 0.0);
        return 1;
    }
    if (e->kind == kEdgeCircle) {
        if (e->radius <= 0.0) return 0;
        const double r = e->radius + margin;
        e->box[0] = e->centre.x - r;
        e->box[1] = e->centre.y - r;
        e->box[2] = e->centre.x + r;
        e->box[3] = e->centre.y + r;
        // A circle has no ends of its own, so both are put at angle 0 and share one tangent. The
        // 1.0 passed below asks for the counterclockwise direction, because the stored bulge is 0.
        e->start = e->end = Point3(e->centre.x + e->radius, e->centre.y, 0.0);
        e->bulge = 0.0;
        EdgeEndTangent(e->start, e->centre, 1.0, &e->startTangent);
        e->endTangent = e->startTangent;
        return 1;
    }
    // An arc from its end points and bulge.
    const double chord = std::hypot(e->end.x - e->start.x, e->end.y - e->start.y);
    // A full turn has no chord and cannot be described by a bulge, so it has to arrive as
    // kEdgeCircle. A bulge of 0 would be a straight piece.
    if (chord <= kEdgeMinLength || e->bulge == 0.0) return 0;
    const double p[3] = {e->start.x, e->start.y, 0.0}, q[3] = {e->end.x, e->end.y, 0.0};
    double c[3] = {0.0, 0.0, 0.0}, r = 0.0, a0 = 0.0, a1 = 0.0;
    ArcFromBulge(p, q, e->bulge, c, &r, &a0, &a1);
    e->centre = Point3(c[0], c[1], 0.0);
    e->radius = r;
    // A side's extreme is the circle's when the arc passes through that side's direction: the extreme point
    // lies on the arc's side of the chord.
    const double cx = e->end.x - e->start.x, cy = e->end.y - e->start.y;
    // The cross product of chord and offset is negative to the right of the chord, where an arc of
    // positive bulge lies. From (1, 0) to (-1, 0) with bulge 1 the centre is (0, 0) and the radius
    // 1. The top point gives (-2) * 1 * 1 = -2, so the arc passes it and the upper side is 1 plus
    // margin. The bottom point gives +2, so the lower side comes from the end points, 0 minus
    // margin.
    auto passes = [&](double dx, double dy) {
        const double ox = c[0] + r * dx - e->start.x, oy = c[1] + r * dy - e->start.y;
        return (cx * oy - cy * ox) * e->bulge < 0.0;
    };
    e->box[0] = (passes(-1, 0) ? c[0] - r : std::min(e->start.x, e->end.x)) - margin;
    e->box[1] = (passes(0, -1) ? c[1] - r : std::min(e->start.y, e->end.y)) - margin;
    e->box[2] = (passes(1, 0) ? c[0] + r : std::max(e->start.x, e->end.x)) + margin;
    e->box[3] = (passes(0, 1) ? c[1] + r : std::max(e->start.y, e->end.y)) + margin;
    EdgeEndTangent(e->start, e->centre, e->bulge, &e->startTangent);
    EdgeEndTangent(e->end, e->centre, e->bulge, &e->endTangent);
    return 1;
}

int BoundaryEdgeGeometryUpdate(BoundaryEdge* edge) {
    return BoundaryEdgeGeometry(edge);
}

ChainRecord* BoundaryChainRecordNew(const BoundaryEdge& piece) {
    void* block = MemAlloc(sizeof(RecordBlock));
    if (!block) return nullptr;
    RecordBlock* b = new (block) RecordBlock{};
    b->edge = piece;
    // The copy belongs to no edge list, so the link it had in its old one is cut.
    b->edge.next = nullptr;
    ChainRecord& r = b->record;
    r.kind = piece.kind == kEdgeLine ? kChainPieceLine : kChainPieceArc;
    r.source = piece.source;
    r.start = piece.start;
    r.end = piece.end;
    r.centre = piece.centre;
    r.radius = piece.radius;
    // The bulge is the tangent of a quarter of the sweep, and its sign gives the direction: bulge
    // 1 gives 4 * atan(1), a counterclockwise half turn, and -1 the same half turn clockwise. A
    // circle's bulge is 0 and would give no sweep, so the full turn is set directly.
    if (piece.kind == kEdgeCircle)
        r.sweep = kTwoPi;
    else if (piece.kind == kEdgeArc)
        r.sweep = 4.0 * std::atan(piece.bulge);
    // This address inside the same block is also the mark by which BoundaryRecordEdge knows its
    // own records.
    r.commandData = &b->edge;
    return &b->record;
}

const BoundaryEdge* BoundaryRecordEdge(const ChainRecord* record) {
    if (!record) return nullptr;
    const RecordBlock* b = reinterpret_cast<const RecordBlock*>(record);
    // A record made elsewhere has command data that does not point just behind itself, so it
    // answers null. The edge is not read for this test, its address is merely computed.
    return record->commandData == &b->edge ? &b->edge : nullptr;
}

// ---- Building -----------------------------------------------------------------------------------------

BoundaryEdgeList** BoundaryEdgeListCurrent() {
    return g_current;
}

void BoundaryEdgeListMakeCurrent(BoundaryEdgeList** holder) {
    g_current = holder;
}

// Null means that no list is current, that the piece is degenerate or that memory is short; the
// converter ignores the answer, so such pieces are simply left out.
BoundaryEdge* BoundaryEdgeAddCurrent(const BoundaryEdge& piece, std::uint8_t flags) {
    if (!g_current || !*g_current) return nullptr;
    BoundaryEdge copy = piece;
    copy.flags = static_cast<std::uint8_t>(copy.flags | flags);
    return BoundaryEdgeAppend(*g_current, copy);
}

// Works on the entity loaded last, so the caller loads the text first. An entity without a text
// string adds nothing.
int TextBoxEdges() {
    const LegacyEntityRecord& r = EntityRecord();
    if (!r.TextString) return 0;
    Point3 corners[4];
    if (TextBoxCorners(r.TextString, corners, -1, 0) < 0) return 0;
    const double h = r.TextHeight, w = r.WidthFactor > 0.0 ? r.WidthFactor : 1.0;
    const double c = std::cos(r.Rotation), s = std::sin(r.Rotation);
    Point3 placed[4];
    for (int i = 0; i < 4; ++i) {
        // The corners are scaled first, then turned and moved to the text point. With height 2,
        // width factor 0.5 and a quarter turn, corner (3, 1) becomes (3, 2) and lands at (-2, 3)
        // from the text point. A width factor of 0 or less counts as 1.
        const double x = corners[i].x * h * w, y = corners[i].y * h;
        placed[i] =
            ToPlane(Point3(r.TextPoint.x + x * c - y * s, r.TextPoint.y + x * s + y * c, r.TextPoint.z));
    }
    int added = 0;
    for (int i = 0; i < 4; ++i) {
        BoundaryEdge e{};
        e.kind = kEdgeLine;
        e.source = EntityState().CurrentEntityId;
        e.start = placed[i];
        // The remainder closes the box: the fourth edge runs from corner 3 back to corner 0.
        e.end = placed[(i + 1) % 4];
        if (BoundaryEdgeAddCurrent(e, kEdgeTextBox)) ++added;
    }
    return added;
}

int BoundaryEntityConvert(ObjectId entity) {
    // An entity that cannot be loaded adds no pieces and is not an error, so one lost object does
    // not stop a build.
    if (EntityLoadById(entity) != 0) return 0;
    const LegacyEntityRecord& r = EntityRecord();
    BoundaryEdge e{};
    e.source = entity;
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            e.kind = kEdgeLine;
            e.start = ToPlane(r.P1);
            e.end = ToPlane(r.P2);
            BoundaryEdgeAddCurrent(e, 0);
            break;
        case kTypeCodeCircle:
            e.kind = kEdgeCircle;
            e.centre = ToPlane(r.Center);
            e.radius = r.Radius;
            BoundaryEdgeAddCurrent(e, 0);
            break;
        case kTypeCodeArc: {
            const Point3 c = ToPlane(r.Center);
            // The sweep is brought into the range above 0 up to a full turn. An arc from 270 to 90
            // degrees has the difference -180 and becomes 180, so its bulge is tan(45 degrees) =
            // 1. Equal angles become a full turn.
            double sweep = r.EndAngle - r.StartAngle;
            while (sweep <= 0.0) sweep += kTwoPi;
            while (sweep > kTwoPi) sweep -= kTwoPi;
            e.kind = kEdgeArc;
            e.start =
                Point3(c.x + r.Radius * std::cos(r.StartAngle), c.y + r.Radius * std::sin(r.StartAngle), 0.0);
            e.end = Point3(c.x + r.Radius * std::cos(r.EndAngle), c.y + r.Radius * std::sin(r.EndAngle), 0.0);
            e.bulge = std::tan(sweep / 4.0);
            // The two ends of a full turn coincide, and BoundaryEdgeGeometry would refuse the
            // piece as an arc without a chord, so it is stored as a circle.
            if (sweep >= kTwoPi - 1e-12) {
                e.kind = kEdgeCircle;
                e.centre = c;
                e.radius = r.Radius;
            }
            BoundaryEdgeAddCurrent(e, 0);
            break;
        }
        case kTypeCodeText:
            TextBoxEdges();
            break;
        case kTypeCodePolyline: {
            // Taken before the vertices are read, because EntityReadNext moves the current record
            // on from the polyline header.
            const bool closed = (r.PolylineFlags & 1) != 0;
            struct V {
                Point3 p;
                double bulge;
                ObjectId id;
            };
            std::vector<V> vertices;
            while (EntityReadNext() == 0) {
                const LegacyEntityRecord& v = EntityRecord();
                if (v.TypeCode != kTypeCodeVertex) break;
                vertices.push_back({ToPlane(v.P2), v.Bulge, EntityState().CurrentEntityId});
            }
            const std::size_t n = vertices.size();
            // An open polyline of n vertices gives n - 1 pieces and a closed one n, the last
            // leading back to vertex 0: with 4 vertices, i = 3 joins vertex 3 to vertex 0. A
            // single vertex gives none, even when closed. Each piece takes its bulge and source
            // from the vertex it starts at.
            for (std::size_t i = 0; i + 1 < n || (closed && i < n && n > 1); ++i) {
                const V& a = vertices[i];
                const V& b = vertices[(i + 1) % n];
                BoundaryEdge piece{};
                piece.origin = kEdgeFromPolyline;
                piece.polyline = entity;
                piece.source = a.id;
                piece.start = a.p;
                piece.end = b.p;
                piece.bulge = a.bulge;
                piece.kind = std::fabs(a.bulge) < 1e-12 ? kEdgeLine : kEdgeArc;
                BoundaryEdgeAddCurrent(piece, 0);
                if (i + 1 >= n) break;
            }
            break;
        }
        default:
            break;
    }
    // The break is tested after the work, so the pieces of this entity are already on the list
    // when kEdgeUserBreak is answered. BoundaryEdgesBuild then frees the list.
    return CommandErrorFlag() && InputStateGet().breakRequested ? kEdgeUserBreak : 0;
}

int BoundaryEdgesBuild(SelectionSet* set, BoundaryEdgeList** holder, int flags, int value) {
    (void)value;
    if (!set) {
        AlertBox(Msg(kEdgeNoSet, "No boundary set is defined."));
        BoundaryEdgeListFree(holder);
        return -1;
    }
    if (flags & kEdgeBuildStatus) PromptLineShow(Msg(kEdgeReadingSet, "Reading the boundary set..."));
    // A list already in *holder is kept and the new pieces are added to it. Callers that want just
    // the objects of this set free it first, as BoundarySetFromSelection does.
    if (!*holder && BoundaryEdgeListAlloc(holder) != 0) {
        AlertBox(Msg(kEdgeNoMemory, "No memory for an edge list."));
        return -1;
    }
    // The previous holder is put back on every way out from here on, so a build may run while
    // another list is current.
    BoundaryEdgeList** saved = g_current;
    g_current = holder;
    HatchSets& sets = HatchSetsGet();
    if ((flags & kEdgeBuildDropRestored) && sets.restore && !SelSetIsClosed(sets.restore)) {
        // The members to drop are collected first and removed afterwards, so the set does not
        // change while it is being read.
        std::vector<SelectionMember> drop;
        SelectionMember m;
        SelSetRewind(set);
        while (SelSetReadNext(set, &m) == 0)
            if (SelSetContains(sets.restore, m) && EntityLoadById(m.entity) == 0 &&
                EntityRecord().TypeCode == kTypeCodeObjectEntity)
                drop.push_back(m);
        for (const SelectionMember& d : drop) {
            SelSetRemove(set, d, 0);
            SelSetRemove(sets.restore, d, 0);
            if (EntityLoadById(d.entity) == 0) EntityWriteBackA();
        }
    }
    std::vector<ObjectId> members;
    SelectionMember m;
    SelSetRewind(set);
    while (SelSetReadNext(set, &m) == 0) members.push_back(m.entity);
    for (ObjectId id : members) {
        const int code = BoundaryEntityConvert(id);
        if (code != 0) {
            // The list goes as a whole on an error, pieces from earlier objects included, and
            // *holder is null afterwards.
            g_current = saved;
            BoundaryEdgeListFree(holder);
            return code;
        }
    }
    // A highlight set that holds something brings in the objects of the redraw set as well.
    // kEdgeBuildDropRestored turns this off unless kEdgeBuildHighlight comes with it.
    if (sets.highlight && !SelSetIsClosed(sets.highlight) && SelSetCount(sets.highlight) > 0 &&
        (!(flags & kEdgeBuildDropRestored) || (flags & kEdgeBuildHighlight)) && sets.redraw &&
        !SelSetIsClosed(sets.redraw)) {
        std::vector<ObjectId> redraw;
        SelSetRewind(sets.redraw);
        while (SelSetReadNext(sets.redraw, &m) == 0) redraw.push_back(m.entity);
        for (ObjectId id : redraw) BoundaryEntityConvert(id);
    }
    g_current = saved;
    // Degenerate and unsupported objects leave no edge, so a set with members can still answer -1.
    // The empty list then stays in *holder for the caller to free.
    return BoundaryEdgeCount(*holder) > 0 ? 0 : -1;
}

int BoundarySetFromSelection(BoundaryEdgeList** holder) {
    if (SelectObjects(1, nullptr) <= 0) return -1;
    SelectionSet* set = SelectionPreviousSet();
    HatchSets& sets = HatchSetsGet();
    if (!sets.boundary) sets.boundary = SelSetNew();
    // The selection is copied into the module's boundary set, so the build reads that set and not
    // the previous selection.
    SelSetCopy(sets.boundary, set);
    BoundaryEdgeListFree(holder);
    return BoundaryEdgesBuild(sets.boundary, holder, kEdgeBuildStatus, 0);
}

SelectionSet* BoundaryViewSelection() {
    return g_viewSelection;
}

namespace {

// Whether every piece of the entity lies inside the view (the window selection "W").
bool InsideView(ObjectId entity) {
    // The entity is converted into a list of its own, with the converter turned to it for that one
    // call. This leaves the caller's current list without stray pieces.
    BoundaryEdgeList* scratch = nullptr;
    if (BoundaryEdgeListAlloc(&scratch) != 0) return false;
    BoundaryEdgeList** saved = g_current;
    g_current = &scratch;
    BoundaryEntityConvert(entity);
    g_current = saved;
    const double m = Margin();
    // Circle and arc boxes were grown by the margin, so it is taken off again. With margin 1, a
    // circle of centre x 5 and radius 5 has its low side at -1 and still fits a view that begins
    // at 0. An entity that gives no pieces is not inside.
    const bool inside = scratch->count > 0 && scratch->minX + m >= g_view.low.x &&
                        scratch->minY + m >= g_view.low.y && scratch->maxX - m <= g_view.high.x &&
                        scratch->maxY - m <= g_view.high.y;
    BoundaryEdgeListFree(&scratch);
    return inside;
}

}  // namespace

void BoundarySpaceObjects(std::vector<ObjectId>* out) {
    // The flag picks where the reader starts and is also compared with each entity's PaperSpace
    // below, so entities of the other space are dropped.
    const int paper = OverallPaperViewCurrent() ? 1 : 0;
    if (paper)
        EntityReaderToPaper();
    else
        EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeVertex || r.TypeCode == kTypeCodeSeqEnd ||
            r.TypeCode == kTypeCodeAttribute)
            continue;
        if (r.PaperSpace != paper || LayerColourOf(r.LayerIndex) <= 0 ||
            SelectionStateWord(r.LayerIndex) == kStateWordFrozen)
            continue;
        out->push_back(EntityState().CurrentEntityId);
    }
}

int BoundaryEdgesFromView(SelectionSet* set, BoundaryEdgeList** holder) {
    if (set) return BoundaryEdgesBuild(set, holder, kEdgeBuildStatus, 0);
    PromptLineShow(Msg(kEdgeSelectingView, "Selecting everything visible..."));
    // Has to come before the objects are tested, because InsideView uses both the corners and the
    // pixel size computed here.
    BoundaryViewExtents();
    // The set from the previous call is deleted here, so a pointer kept from BoundaryViewSelection
    // does not outlive the next view selection.
    if (g_viewSelection) SelSetDelete(g_viewSelection);
    g_viewSelection = SelSetNew();
    // The whole space is listed before any object is tested: InsideView loads entities and reads
    // on through polyline vertices, which would upset a walk with EntityReadNext.
    std::vector<ObjectId> candidates;
    BoundarySpaceObjects(&candidates);
    for (ObjectId id : candidates)
        if (InsideView(id)) SelSetAdd(g_viewSelection, id, nullptr, nullptr, 0);
    const int count = SelSetCount(g_viewSelection);
    if (count == 0) {
        PromptLineShow(Msg(kEdgeNothingVisible, "Nothing is visible."));
        return -1;
    }
    // Exactly 1000 objects go on without a question; 1001 ask.
    if (count > kEdgeViewObjectsMax) {
        ConsolePrint(MsgTextOr(163, 7, "%d found"), count);
        ConsolePrint("\n");
        if (!AskYesNo(MsgTextOr(25, 27, "Go on with all of them"), 0)) return -1;
    }
    // The old edges are given up just now, so the answers of -1 above leave the caller's list as
    // it was.
    BoundaryEdgeListFree(holder);
    if (BoundaryEdgeListAlloc(holder) != 0) {
        AlertBox(Msg(kEdgeNoMemory, "No memory for an edge list."));
        return -1;
    }
    return BoundaryEdgesBuild(g_viewSelection, holder, kEdgeBuildStatus, 0);
}

ChainRecord* ChainFromEntity(EntityChain** list, ObjectId entity) {
    BoundaryEdgeList* scratch = nullptr;
    if (BoundaryEdgeListAlloc(&scratch) != 0) return nullptr;
    BoundaryEdgeList** saved = g_current;
    g_current = &scratch;
    // TextBoxEdges is called directly instead of the converter, so lines, arcs and polylines give
    // no pieces here.
    if (EntityLoadById(entity) == 0) TextBoxEdges();
    g_current = saved;
    ChainRecord* first = nullptr;
    EntityChain* chain = EntityChainPushNew(list);
    if (chain) {
        for (BoundaryEdge* e = scratch->first; e; e = e->next) {
            ChainRecord* r = BoundaryChainRecordNew(*e);
            // When memory runs short, the chain keeps the records made so far.
            if (!r) break;
            EntityChainAppend(chain, r);
        }
        first = chain->first;
    }
    // The records hold copies of the edges, so the scratch list can go while the chain lives on.
    BoundaryEdgeListFree(&scratch);
    return first;
}

// ---- View extents -----------------------------------------------------------------------------------------

int BoundaryViewExtents() {
    Viewport* v = CurrentViewport;
    // Without a viewport, or with one of no pixel height, the view is reset to no bounds, so old
    // extents do not remain in force.
    if (!v || v->pixelY1 == v->pixelY0) {
        g_view = BoundaryView{Point3(kEdgeSmallest, kEdgeSmallest, 0.0),
                              Point3(kEdgeLargest, kEdgeLargest, 0.0), 0.0, 0.0, 0.0};
        return 0;
    }
    Point3 a, b;
    PointFromScreenXY(v->windowXMin(), v->windowYMin(), &a);
    PointFromScreenXY(v->windowXMax(), v->windowYMax(), &b);
    // The user plane may be turned against the screen, so the lower left screen corner need not
    // have the smaller coordinates; the corners are sorted for each axis.
    g_view.low = Point3(std::min(a.x, b.x), std::min(a.y, b.y), 0.0);
    g_view.high = Point3(std::max(a.x, b.x), std::max(a.y, b.y), 0.0);
    g_view.height = v->viewHeight();
    const int pixels = std::abs(v->pixelY1 - v->pixelY0);
    // A view 100 units high on 500 pixels gives 0.2 units a pixel, and so a box margin of 0.4.
    g_view.pixelSize = pixels > 0 ? g_view.height / pixels : 0.0;
    g_view.diagonal = std::hypot(g_view.high.x - g_view.low.x, g_view.high.y - g_view.low.y);
    return 0;
}

double BoundaryViewDiagonal() {
    return g_view.diagonal;
}

const BoundaryView& BoundaryViewGet() {
    return g_view;
}

// ---- Made polylines ---------------------------------------------------------------------------------------

void MadePolylineAdd(ObjectId made, ObjectId source) {
    g_made.push_back({made, source, 1});
}

ObjectId MadePolylineSource(ObjectId entity) {
    for (const MadeNode& n : g_made)
        if (n.made == entity) return n.source;
    return kNullObjectId;
}

int MadePolylineClear(ObjectId source) {
    int any = 0;
    for (MadeNode& n : g_made)
        if (n.source == source && n.live) {
            // Just the flag is cleared and the node stays, so the made entity can still be traced
            // to its source. A second call for the same source answers 0.
            n.live = 0;
            any = 1;
        }
    return any;
}

void MadePolylineFlagsSet(int value) {
    g_madeFlags = value;
}

int BoundaryPolylinesRelease() {
    int count = 0;
    for (const MadeNode& n : g_made) {
        // Nodes that are not live or cannot be loaded are not counted, yet they leave the list
        // with the others below. The count can therefore be smaller than the list was.
        if (!n.live || EntityLoadById(n.made) != 0) continue;
        if (EntityRecord().TypeCode == kTypeCodeObjectEntity)
            EntityWriteBackAB();
        else
            EntityWriteBackA();
        ++count;
    }
    g_made.clear();
    return count;
}

void SelSetRedrawFlush(SelectionSet* set) {
    if (set && !SelSetIsClosed(set)) SelSetForEach(set, kSelSetOpRedraw, 0);
}

void BoundaryEdgesReset() {
    if (g_viewSelection) SelSetDelete(g_viewSelection);
    g_viewSelection = nullptr;
    g_made.clear();
    g_madeFlags = 0;
    // The holder belongs to its caller, so it is forgotten here and its list is not freed.
    g_current = nullptr;
}

}  // namespace drafter
