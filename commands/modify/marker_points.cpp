// Marker points (marker_points.h).
#include "commands/modify/marker_points.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "commands/session/groups_command.h"
#include "commands/modify/marker_index.h"
#include "display/highlight_control.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "editing/viewport_sets.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// Lists the points where an entity can be gripped and keeps them in one table, a marker for each
// distinct position with a chain of the entities and parts that own it. EntityMarkerPoints loads
// an entity and ListCurrent picks its points by type; Put and PutOwn hand them to MarkerPointAdd,
// which joins an existing marker or makes a new one and records it in the marker index. The
// remaining functions set markers hot or cold and answer questions through the owner chains. The
// listing moves the shared entity reader, so the reader must stand on the entity when ListCurrent
// starts, and the record must be copied before sub-entities are read.
void FreeOwners(MarkerOwner* owner);

// A marker frees its owner list with it.
struct MarkerDelete {
    void operator()(MarkerPoint* marker) const {
        FreeOwners(marker->owners);
        delete marker;
    }
};
// Markers are held by pointer so that those handed out by MarkerPointAdd and MarkerTableFind
// survive growth of the table. They end only with MarkerTableClear.
std::vector<std::unique_ptr<MarkerPoint, MarkerDelete>> g_table;
int g_groupSelection = 0;

// Polyline flags and vertex flags the listing reads.
constexpr std::int16_t kPolylineClosed = 0x1;
// One set bit of 0x08, 0x10 or 0x40 is enough to make the vertices world points.
constexpr std::int16_t kPolylineWorldVertices = 0x58;  // 3-D polyline, mesh, face mesh
constexpr std::int16_t kVertexFitExtra = 0x1;
constexpr std::int16_t kVertexSplineFit = 0x8;
constexpr std::int16_t kVertexFaceRecord = 0x80;
constexpr std::int16_t kVertexMeshVertex = 0x40;
constexpr std::int16_t kAttributeInvisible = 0x1;
constexpr std::int16_t kDimensionKindMask = static_cast<std::int16_t>(0xFF0F);

// The next pointer is read before the delete, since the node is gone afterwards.
void FreeOwners(MarkerOwner* owner) {
    while (owner) {
        MarkerOwner* next = owner->next;
        delete owner;
        owner = next;
    }
}

void Draw(const MarkerPoint&) {
    // Markers are drawn by the index (by complement) when they are recorded; a state change shows through
    // the index's redisplay.
}

// Walks the whole set in the worst case. The slot starts at -1 and SelSetNext moves it on,
// returning 0 as long as it delivers a member.
bool InSet(SelectionSet* set, ObjectId id) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (m.entity == id) return true;
    return false;
}

Point3 Add(const Point3& p, const Vector3& v) {
    return Point3{p.x + v.x, p.y + v.y, p.z + v.z};
}

// The listing of one entity: its owner and the transform of its own coordinate system.
struct Lister {
    // The entity recorded as owner. It stays the same while sub-entities are listed, whereas the
    // part names the vertex or attribute a point came from.
    ObjectId top;
    Vector3 thickness{0.0, 0.0, 0.0};
    Transform34 own{};

    // An entity with thickness gets a second marker at the far end under the same part and bit: a
    // start at z 0 with thickness 2 along (0, 0, 1) also gives a start at z 2.
    void Put(const Point3& world, ObjectId part, std::uint32_t bit) {
        MarkerPointAdd(world, top, part, bit, nullptr);
        if (thickness.x != 0.0 || thickness.y != 0.0 || thickness.z != 0.0)
            MarkerPointAdd(Add(world, thickness), top, part, bit, nullptr);
    }
    // A point of the entity's own coordinate system.
    void PutOwn(const Point3& p, ObjectId part, std::uint32_t bit) {
        // The point goes to world coordinates first because the thickness that Put adds is already
        // a world vector.
        Point3 world;
        TransformPointSparse(&world, &p, &own, 1);
        Put(world, part, bit);
    }
};

void OwnSystem(Lister* l, const LegacyEntityRecord& r) {
    const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
    TransformFromNormal(&l->own, &normal);
}

// The thickness offset (not for block-level entities, faces, dimensions, viewports, object entities and
// polylines in world coordinates).
void Thickness(Lister* l, const LegacyEntityRecord& r) {
    // The reset matters because one lister serves a block reference and then its attributes; an
    // offset left from one attribute would double the points of the next.
    l->thickness = Vector3{0.0, 0.0, 0.0};
    if (r.Thickness == 0.0) return;
    switch (r.TypeCode) {
        case kTypeCodeBlockRef:
        case kTypeCodeFace:
        case kTypeCodeDimension:
        case kTypeCodeViewport:
        case kTypeCodeObjectEntity:
            return;
        case kTypeCodePolyline:
            if (r.PolylineFlags & kPolylineWorldVertices) return;
            break;
        default:
            break;
    }
    const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
    // The offset has the length of the thickness only for a unit normal: thickness 3 along (0, 0,
    // 1) gives (0, 0, 3).
    l->thickness = Vector3{normal.x * r.Thickness, normal.y * r.Thickness, normal.z * r.Thickness};
}

// The circle's quadrant directions: the UCS axes taken into the circle's plane.
void CircleQuadrants(Lister* l, const LegacyEntityRecord& r, const Point3& centre) {
    // The quadrants follow the user's axes, not the circle's own. The UCS origin and its two unit
    // points are taken to world, and their differences give the axis directions.
    const Point3 zero{0, 0, 0}, ux{1, 0, 0}, uy{0, 1, 0};
    Point3 o, x, y;
    PointUcsPlaneToWorld(&zero, &o);
    PointUcsPlaneToWorld(&ux, &x);
    PointUcsPlaneToWorld(&uy, &y);
    const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
    Transform34 toOwn;
    TransformToNormal(&toOwn, &normal);
    // Subtracting the origin's image leaves pure directions, free of where the UCS lies.
    Vector3 dx{x.x - o.x, x.y - o.y, x.z - o.z};
    Vector3 dy{y.x - o.x, y.y - o.y, y.z - o.z};
    Point3 ax, ay;
    const Point3 px{dx.x, dx.y, dx.z}, py{dy.x, dy.y, dy.z};
    TransformPointSparse(&ax, &px, &toOwn, 0);
    TransformPointSparse(&ay, &py, &toOwn, 0);
    // Measuring only x and y drops the part that stands out of the circle's plane; dividing by
    // this length below brings the shortened axis back to unit length.
    double lx = std::hypot(ax.x, ax.y), ly = std::hypot(ay.x, ay.y);
    // An axis square to the circle's plane: the circle's own axes.
    if (lx < GeomTolerance) ax = Point3{1, 0, 0}, lx = 1;
    if (ly < GeomTolerance) ay = Point3{0, 1, 0}, ly = 1;
    const double rad = r.Radius;
    // With the UCS axes along the circle's own, centre (10, 0) and radius 5 give (15, 0), (10, 5),
    // (5, 0) and (10, -5). With the UCS turned a quarter turn, the first becomes (10, 5).
    const Point3 q[4] = {{centre.x + rad * ax.x / lx, centre.y + rad * ax.y / lx, centre.z},
                         {centre.x + rad * ay.x / ly, centre.y + rad * ay.y / ly, centre.z},
                         {centre.x - rad * ax.x / lx, centre.y - rad * ax.y / lx, centre.z},
                         {centre.x - rad * ay.x / ly, centre.y - rad * ay.y / ly, centre.z}};
    const std::uint32_t bits[4] = {kMarkerBitQuadrantX, kMarkerBitQuadrantY, kMarkerBitQuadrantMinusX,
                                   kMarkerBitQuadrantMinusY};
    for (int i = 0; i < 4; ++i) l->PutOwn(q[i], l->top, bits[i]);
}

void TextPoints(Lister* l, const LegacyEntityRecord& r, ObjectId part) {
    const Point3 insertion{r.TextPoint.x, r.TextPoint.y, r.Elevation};
    l->PutOwn(insertion, part, kMarkerBitInsertion);
    // The alignment point is listed only when an alignment other than 0 is set in either
    // direction.
    if (r.HorizontalAlign != 0 || r.VerticalAlign != 0) {
        const Point3 align{r.AlignPoint.x, r.AlignPoint.y, r.Elevation};
        l->PutOwn(align, part, kMarkerBitAlignment);
    }
}

void DimensionPoints(Lister* l, const LegacyEntityRecord& r, ObjectId part) {
    // Only the low four bits tell the kind, so flags of 0x21 give kind 1.
    const int kind = r.DimensionFlags & kDimensionKindMask & 0x0F;
    const Point3 first = r.P5, second = r.P6, third = r.P7;
    switch (kind) {
        case 0:
        case 1: {
            // These points are stored in world coordinates and go through Put; only the text
            // midpoint below lies in the dimension's own plane.
            l->Put(first, part, kMarkerBitDimFirst);
            l->Put(second, part, kMarkerBitDimSecond);
            Vector3 d{second.x - first.x, second.y - first.y, second.z - first.z};
            // Kind 0 measures along its rotation, kind 1 along the line between the two points.
            // For first (0, 0), second (4, 3) and P1 (0, 5), rotation 0 gives d = (4, 0) and a
            // third point (4, 5); kind 1 gives (4, 8).
            if (kind == 0) {
                // The difference projected on the dimension direction.
                const Vector3 u{std::cos(r.DimRotation), std::sin(r.DimRotation), 0.0};
                const double along = d.x * u.x + d.y * u.y + d.z * u.z;
                d = Vector3{u.x * along, u.y * along, u.z * along};
            }
            l->Put(Add(r.P1, d), part, kMarkerBitDimThird);
            break;
        }
        case 2:
            l->Put(r.ArcPoint, part, kMarkerBitDimArc);
            [[fallthrough]];
        case 3:
        case 4:
        case 5:
            l->Put(first, part, kMarkerBitDimFirst);
            l->Put(second, part, kMarkerBitDimSecond);
            l->Put(third, part, kMarkerBitDimThird);
            break;
        case 6:
            l->Put(first, part, kMarkerBitDimFirst);
            l->Put(second, part, kMarkerBitDimSecond);
            break;
        default:
            break;
    }
    // Kinds above 6 list no point but the text midpoint.
    if (kind <= 6) l->Put(r.P1, part, kMarkerBitDimLine);
    l->PutOwn(Point3{r.TextMidpoint.x, r.TextMidpoint.y, r.Elevation}, part, kMarkerBitDimText);
}

// A polyline's vertices to its sequence end (the reader stands on the header).
void PolylinePoints(Lister* l, const LegacyEntityRecord& header) {
    // The header must be the caller's copy, because reading the vertices replaces the reader's
    // record.
    const bool world = (header.PolylineFlags & kPolylineWorldVertices) != 0;
    const bool closed = (header.PolylineFlags & kPolylineClosed) != 0;
    const double elevation = header.Elevation;
    struct Seen {
        Point3 p;
        double bulge;
        ObjectId id;
    };
    // The vertices are gathered before any point is listed: a curved segment needs the next
    // vertex, and the closing one needs the first.
    std::vector<Seen> vertices;
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        // A sequence end, another entity type or a failed read ends the polyline.
        if (r.TypeCode == kTypeCodeSeqEnd || r.TypeCode != kTypeCodeVertex) break;
        const std::int16_t f = r.VertexFlags;
        if ((f & kVertexFitExtra) || (f & kVertexSplineFit)) continue;
        // Flags of 0x80 alone are skipped, while 0xC0 is kept as a mesh vertex.
        if ((f & kVertexFaceRecord) && !(f & kVertexMeshVertex)) continue;
        // In a planar polyline the header's elevation replaces the vertex's own z.
        const Point3 p = world ? r.P2 : Point3{r.P2.x, r.P2.y, elevation};
        // The vertex's id is taken while the reader stands on it and becomes the part, so the
        // markers of different vertices can be told apart.
        vertices.push_back({p, r.Bulge, CurrentEntityId()});
    }
    const size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i) {
        const Seen& v = vertices[i];
        if (world)
            l->Put(v.p, v.id, kMarkerBitStart);
        else
            l->PutOwn(v.p, v.id, kMarkerBitStart);
        // Straight segments and world polylines list vertices only, without a middle.
        if (v.bulge == 0.0 || world) continue;
        const bool last = i + 1 == n;
        // On an open polyline no segment leaves the last vertex, so its bulge has no meaning.
        if (last && !closed) continue;
        const Point3& next = last ? vertices[0].p : vertices[i + 1].p;
        const double dx = (next.x - v.p.x) * kMarkerMidpointFactor,
                     dy = (next.y - v.p.y) * kMarkerMidpointFactor;
        // The arc's middle lies off the chord's middle by the bulge times half the chord, to the
        // right of the direction of travel for a positive bulge. With a factor of one half, (0, 0)
        // to (2, 0) and bulge 1 give dx = 1, dy = 0 and the middle (1, -1).
        const Point3 middle{v.p.x + dx + dy * v.bulge, v.p.y + dy - dx * v.bulge, v.p.z};
        l->PutOwn(middle, v.id, kMarkerBitMiddle);
        // This is also the next vertex's start. The same input gives the same coordinates, so both
        // land on one marker with two owners.
        l->PutOwn(next, v.id, kMarkerBitEnd);
    }
}

// Lists the entity in the record; the reader stands on it.
void ListCurrent(Lister* l, bool topLevel) {
    const LegacyEntityRecord r = EntityRecord();  // a copy: sub-entity reads replace the record
    // For a sub-entity this is its own id while the owner stays l->top; the top entity stands in
    // when the reader has no id.
    const ObjectId part = CurrentEntityId() != kNullObjectId ? CurrentEntityId() : l->top;
    OwnSystem(l, r);
    Thickness(l, r);
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            l->Put(r.P1, part, kMarkerBitStart);
            l->Put(r.P2, part, kMarkerBitEnd);
            const Point3 mid{r.P1.x + (r.P2.x - r.P1.x) * kMarkerMidpointFactor,
                             r.P1.y + (r.P2.y - r.P1.y) * kMarkerMidpointFactor,
                             r.P1.z + (r.P2.z - r.P1.z) * kMarkerMidpointFactor};
            l->Put(mid, part, kMarkerBitMiddle);
            break;
        }
        case kTypeCodePoint:
            l->Put(r.P1, part, kMarkerBitPoint);
            break;
        case kTypeCodeCircle: {
            const Point3 centre{r.Center.x, r.Center.y, r.Elevation};
            l->PutOwn(centre, part, kMarkerBitCentre);
            CircleQuadrants(l, r, centre);
            break;
        }
        case kTypeCodeShape:
            l->PutOwn(Point3{r.TextPoint.x, r.TextPoint.y, r.Elevation}, part, kMarkerBitInsertion);
            break;
        case kTypeCodeText:
            TextPoints(l, r, part);
            break;
        case kTypeCodeAttributeDef:
            if (topLevel) TextPoints(l, r, part);
            break;
        case kTypeCodeAttribute:
            if (!(r.AttributeFlags & kAttributeInvisible)) TextPoints(l, r, part);
            break;
        case kTypeCodeArc: {
            // An arc that crosses angle zero has its end below its start, and the plain mean then
            // falls on the opposite side. From 350 to 10 degrees the mean is 180; half a turn more
            // is 360, which remainder brings to 0.
            double middle = r.StartAngle + (r.EndAngle - r.StartAngle) * kMarkerMidpointFactor;
            if (r.EndAngle < r.StartAngle)
                middle = std::remainder(middle + kMarkerHalfTurn, 2 * kMarkerHalfTurn);
            const double angles[3] = {r.StartAngle, middle, r.EndAngle};
            const std::uint32_t bits[3] = {kMarkerBitStart, kMarkerBitMiddle, kMarkerBitEnd};
            for (int i = 0; i < 3; ++i)
                l->PutOwn(Point3{r.Center.x + r.Radius * std::cos(angles[i]),
                                 r.Center.y + r.Radius * std::sin(angles[i]), r.Elevation},
                          part, bits[i]);
            break;
        }
        case kTypeCodeTrace:
        case kTypeCodeSolid: {
            const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
            const std::uint32_t bits[4] = {kMarkerBitStart, kMarkerBitEnd, kMarkerBitCorner3,
                                           kMarkerBitCorner4};
            // Corners of traces and solids lie in the entity's plane at its elevation; those of a
            // face below are world points with a z each.
            for (int i = 0; i < 4; ++i) l->PutOwn(Point3{c[i].x, c[i].y, r.Elevation}, part, bits[i]);
            break;
        }
        case kTypeCodeFace: {
            const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
            const std::uint32_t bits[4] = {kMarkerBitStart, kMarkerBitEnd, kMarkerBitCorner3,
                                           kMarkerBitCorner4};
            for (int i = 0; i < 4; ++i) l->Put(c[i], part, bits[i]);
            break;
        }
        case kTypeCodeBlockRef: {
            // Must come before the attributes, since listing them overwrites the lister's
            // transform and thickness.
            l->PutOwn(Point3{r.P1.x, r.P1.y, r.Elevation}, part, kMarkerBitInsertion);
            if (r.EntitiesFollow) {
                // The attributes follow their reference in the reader. They share this lister, so
                // the reference stays the owner and the attribute becomes the part; the first
                // record of another type ends the walk.
                while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeAttribute)
                    ListCurrent(l, false);
            }
            break;
        }
        case kTypeCodePolyline:
            PolylinePoints(l, r);
            break;
        case kTypeCodeDimension:
            DimensionPoints(l, r, part);
            break;
        case kTypeCodeViewport: {
            const double hw = r.SpanWidth / 2, hh = r.SpanHeight / 2;
            const Point3& c = r.Center;
            l->Put(Point3{c.x - hw, c.y - hh, c.z}, part, kMarkerBitFrameLowLeft);
            l->Put(Point3{c.x + hw, c.y + hh, c.z}, part, kMarkerBitFrameHighRight);
            l->Put(Point3{c.x - hw, c.y + hh, c.z}, part, kMarkerBitFrameHighLeft);
            l->Put(Point3{c.x + hw, c.y - hh, c.z}, part, kMarkerBitFrameLowRight);
            break;
        }
        case kTypeCodeObjectEntity: {
            // Starts null and is passed to each call, so the grip points keep their state from one
            // index to the next.
            Point3Array* state = nullptr;
            Point3 p;
            // The bit is the base plus the running index, so the third point gets base + 2.
            for (int i = 0; CurrentObjectGripPointNext(&state, i, &p); ++i)
                l->Put(p, part, kMarkerBitObjectBase + static_cast<std::uint32_t>(i));
            break;
        }
        default:
            break;
    }
}

}  // namespace

// While on, EntityMarkerPoints also lists the other members of the entity's groups.
void MarkerGroupSelectionSet(int on) {
    g_groupSelection = on;
}

int MarkerTableCount() {
    return static_cast<int>(g_table.size());
}

MarkerPoint* MarkerTableAt(int index) {
    return index >= 0 && index < MarkerTableCount() ? g_table[index].get() : nullptr;
}

// Compares exactly, without a tolerance: points that differ in the last digit become two markers.
// MarkerHotAt is the search with a tolerance.
MarkerPoint* MarkerTableFind(const Point3& point) {
    for (const auto& m : g_table)
        if (m->point.x == point.x && m->point.y == point.y && m->point.z == point.z) return m.get();
    return nullptr;
}

// Both must go together, or the index would keep records of points the table no longer has.
void MarkerTableClear() {
    g_table.clear();
    MarkerIndexClear();
}

// Does not look for an equal owner, so listing an entity twice chains it twice. The newest owner
// stands first.
MarkerPoint* MarkerPointAdd(const Point3& world, ObjectId entity, ObjectId part, std::uint32_t bit,
                            ViewportSetNode* viewports) {
    MarkerPoint* marker = MarkerTableFind(world);
    if (!marker) {
        g_table.emplace_back(new MarkerPoint{world, kMarkerCold, nullptr});
        marker = g_table.back().get();
        // A pixel position needs a viewport; without one the point enters the table only.
        if (CurrentViewport) {
            int x = 0, y = 0;
            PixelOfPointScreen(&world, &x, &y);
            // Recorded only when the point is new. A second record at the same place would
            // complement the same pixels again and wipe the marker out. The record therefore names
            // the first owner's entity and viewports.
            MarkerIndexAdd(
                MarkerRecord{kMarkerKindPoint, entity, ViewportSetToken(viewports), x, y, world.z});
        }
    }
    auto* owner = new MarkerOwner{marker->owners, viewports, kMarkerOwnerEntity, entity, part, bit};
    marker->owners = owner;
    return marker;
}

int EntityMarkerPoints(ObjectId entity) {
    // The entity itself comes first, its group members after it.
    std::vector<ObjectId> queue{entity};
    SelectionSet members{};
    if (g_groupSelection && SelSetCreate(&members)) {
        // The other members of the entity's groups follow it.
        if (GroupMembersCollect(entity, &members, 0, 0) > 0) {
            SelectionMember m;
            for (std::int32_t slot = -1; SelSetNext(&members, &slot, &m) == 0;) queue.push_back(m.entity);
        }
        SelSetFree(&members);
    }
    for (const ObjectId id : queue) {
        // A user break leaves the points listed so far in the table; 0 tells the caller that the
        // listing is incomplete.
        if (CheckUserBreak()) return 0;
        if (id != entity && EntityLoadById(id) != 0) continue;
        // The entity is read again only when the reader stands elsewhere. One that cannot be
        // loaded is passed over and the rest still listed.
        if (id == entity && CurrentEntityId() != entity && EntityLoadById(id) != 0) continue;
        Lister lister;
        lister.top = id;
        ListCurrent(&lister, true);
    }
    return 1;
}

// Returns 0 only after a user break. An entity that cannot be loaded or lies in the other space
// gives 1 with nothing listed. The current object is released on both paths.
int MarkerPointsInSpace(ObjectId entity) {
    if (EntityLoadById(entity) != 0) {
        IgnoreResult(CurrentObjectRelease());
        return 1;
    }
    const LegacyEntityRecord& r = EntityRecord();
    const int paper = OverallPaperViewCurrent() ? 1 : 0;
    int result = 1;
    // The space is tested before the listing starts, because r refers to the reader's live record
    // and the listing replaces it.
    if (r.TypeCode > 0 && (r.PaperSpace != 0) == (paper != 0)) result = EntityMarkerPoints(entity);
    IgnoreResult(CurrentObjectRelease());
    return result;
}

void MarkerToggle(MarkerPoint* marker) {
    if (!marker) return;
    // A state other than hot becomes hot.
    marker->state = marker->state == kMarkerHot ? kMarkerCold : kMarkerHot;
    Draw(*marker);
}

void MarkersUnhotAll() {
    for (auto& m : g_table)
        if (m->state == kMarkerHot) {
            m->state = kMarkerCold;
            Draw(*m);
        }
}

void MarkerMakeHot(MarkerPoint* marker) {
    if (!marker) return;
    marker->state = kMarkerHot;
    Draw(*marker);
}

// Cools the hot markers whose entity owners are all in the set. One shared by a line in the set
// and a line outside it stays hot; owners of another kind do not count.
void MarkersUnhotOwnedBy(SelectionSet* set) {
    for (auto& m : g_table) {
        if (m->state != kMarkerHot) continue;
        bool all = true;
        for (MarkerOwner* o = m->owners; o && all; o = o->next)
            if (o->kind == kMarkerOwnerEntity && !InSet(set, o->entity)) all = false;
        if (all) {
            m->state = kMarkerCold;
            Draw(*m);
        }
    }
}

void MarkersUnhotOfEntity(ObjectId entity) {
    for (auto& m : g_table) {
        if (m->state != kMarkerHot) continue;
        bool all = true;
        // Unlike MarkersUnhotOwnedBy, an owner that is not an entity keeps the marker hot. A null
        // entity stands for any entity, so markers owned by entities alone all go cold.
        for (MarkerOwner* o = m->owners; o && all; o = o->next)
            if (o->kind != kMarkerOwnerEntity || (entity != kNullObjectId && o->entity != entity))
                all = false;
        if (all) {
            m->state = kMarkerCold;
            Draw(*m);
        }
    }
}

// Returns 1 only when something new went in; owners already in the set are passed over, so a
// second call with the same set gives 0.
int MarkerOwnersAddToSet(SelectionSet* set, MarkerPoint* marker, int highlight) {
    if (!set || !marker) return 0;
    int added = 0;
    for (MarkerOwner* o = marker->owners; o; o = o->next) {
        if (o->kind != kMarkerOwnerEntity || InSet(set, o->entity)) continue;
        SelSetAddUnique(set, o->entity, ViewportSetAll(), highlight);
        added = 1;
    }
    return added;
}

int MarkersOwnersAddToSet(SelectionSet* set, int highlight) {
    int added = 0;
    for (auto& m : g_table)
        if (m->state == kMarkerHot && MarkerOwnersAddToSet(set, m.get(), highlight)) added = 1;
    return added;
}

int MarkersAnyHotInSet(SelectionSet* set) {
    for (auto& m : g_table)
        if (m->state == kMarkerHot && MarkerOwnedByAny(m.get(), set)) return 1;
    return 0;
}

int MarkerIsHot(const MarkerPoint* marker) {
    return marker && marker->state == kMarkerHot ? 1 : 0;
}

int MarkerOwnedByAny(const MarkerPoint* marker, SelectionSet* set) {
    if (!marker || !set) return 0;
    for (const MarkerOwner* o = marker->owners; o; o = o->next)
        if (o->kind == kMarkerOwnerEntity && InSet(set, o->entity)) return 1;
    return 0;
}

// Counts over hot markers how often the part owns one, and hands out the bit of the n-th, counted
// from 0. A line with its start and end hot gives 2. With n outside the count, outBit stays
// untouched, so the caller must compare n with the result.
int MarkerCountOf(ObjectId part, int n, std::uint32_t* outBit) {
    int count = 0;
    for (auto& m : g_table) {
        if (m->state != kMarkerHot) continue;
        for (const MarkerOwner* o = m->owners; o; o = o->next) {
            if (o->part != part) continue;
            if (count == n && outBit) *outBit = o->bit;
            ++count;
        }
    }
    return count;
}

std::uint32_t MarkerBitsOf(ObjectId part) {
    std::uint32_t bits = 0;
    for (auto& m : g_table)
        if (m->state == kMarkerHot)
            for (const MarkerOwner* o = m->owners; o; o = o->next)
                if (o->part == part) bits |= o->bit;
    return bits;
}

// Searches hot and cold markers alike and takes the first match in table order. A null out only
// asks whether the point exists.
int MarkerPointOf(Point3* out, ObjectId part, std::uint32_t bit) {
    for (auto& m : g_table)
        for (const MarkerOwner* o = m->owners; o; o = o->next)
            if (o->part == part && o->bit == bit) {
                if (out) *out = m->point;
                return 1;
            }
    return 0;
}

int MarkerHotAt(const Point3& point) {
    for (auto& m : g_table) {
        if (m->state != kMarkerHot) continue;
        // The tolerance grows with the largest coordinate of the point asked for, and is not
        // scaled below 1: near 1000 it is 1000 times GeomTolerance, since large coordinates carry
        // larger rounding errors.
        const double scale = std::max({1.0, std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
        if (std::fabs(m->point.x - point.x) <= GeomTolerance * scale &&
            std::fabs(m->point.y - point.y) <= GeomTolerance * scale &&
            std::fabs(m->point.z - point.z) <= GeomTolerance * scale)
            return 1;
    }
    return 0;
}

void MarkersRedraw(int) {
    for (auto& m : g_table) Draw(*m);
}

void MarkersRedrawAll(int mode) {
    // CurrentViewport is global, so the walk borrows it and must put it back before returning.
    Viewport* saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        MarkersRedraw(mode);
    }
    CurrentViewport = saved;
}

// Changes only the sets held by the table's owners; the index keeps its own tokens and drops the
// viewport through its dropViewport service.
void MarkerViewportsDrop(Viewport* viewport) {
    for (auto& m : g_table)
        for (MarkerOwner* o = m->owners; o; o = o->next)
            o->viewports = ViewportSetWithout(o->viewports, viewport);
}

}  // namespace drafter
