// The stretch command (stretch_command.h).
#include "commands/modify/stretch_command.h"

#include <cmath>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/modify/break_command.h"
#include "commands/modify/copy_context.h"
#include "commands/modify/extend_polyline.h"
#include "commands/modify/mesh_smooth.h"
#include "commands/modify/spline_fit.h"
#include "database/entity/entity_complex.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/object_select.h"
#include "input/pick_query.h"
#include "input/point_input.h"
#include "input/request_channel.h"

namespace drafter {

namespace stretch_command_detail {

constexpr double kFullTurn = 6.283185307179586476925286766559;
// The editor event broadcast with the displacement after the test pass.
constexpr int kStretchEditorEvent = 11;

// Shared by the drag callback, the point tests and the command. Mode decides whether helpers
// write, displacement is what they apply, and changed is their report back, so the command clears
// it before each entity.
StretchState g_state;
Point3 g_base;
InputRequest g_request{};

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kStretchGroup, item, fallback);
}

// A window is compared in eye coordinates with its edges counted as inside; a polygon is tested in
// whole pixels.
int InsideRaw(const Point3& world) {
    Point3 user, eye;
    PointWorldToUcsPlane(&world, &user);
    PointToEye(&user, &eye);
    const StretchWindowRecord& w = StretchWindow();
    if (w.polygonMode) {
        int px = 0, py = 0;
        EyeToPixel(eye.x, eye.y, &px, &py);
        return PointInPolygon(w.polygon, px, py) ? 1 : 0;
    }
    return w.xmin <= eye.x && eye.x <= w.xmax && w.ymin <= eye.y && eye.y <= w.ymax;
}

Point3 Moved(const Point3& p) {
    const Vector3& d = g_state.displacement;
    return Point3(p.x + d.x, p.y + d.y, p.z + d.z);
}

// Moves a point when it is inside → 1 when it moved.
int MovePoint(Point3* p) {
    if (!StretchPointInside(p)) return 0;
    // The test pass only reports the hit. The other modes write to the loaded record, which lasts
    // only if the caller commits it.
    if (g_state.mode != kStretchTest) *p = Moved(*p);
    g_state.changed = 1;
    return 1;
}

// Moves the whole current entity when its defining point is inside.
void MoveWhole(const Point3& deciding) {
    if (!StretchPointInside(&deciding)) return;
    g_state.changed = 1;
    if (g_state.mode != kStretchApply) return;
    Matrix44 m;
    Matrix44Translation(&g_state.displacement, &m);
    IgnoreResult(CurrentEntityTransformInPlace(m));
}

// An arc's ends, and an arc rebuilt from its ends and bulge.
Point3 ArcEnd(const LegacyEntityRecord& r, double angle) {
    return Point3(r.Center.x + r.Radius * std::cos(angle), r.Center.y + r.Radius * std::sin(angle), r.Center.z);
}
void ArcFromEnds(LegacyEntityRecord& r, const Point3& a, const Point3& b, double bulge, double z) {
    const double dx = b.x - a.x, dy = b.y - a.y, c = std::hypot(dx, dy);
    // Coincident ends or a zero bulge define no circle, so the arc keeps its old geometry and the
    // divisions below are not reached.
    if (c == 0.0 || bulge == 0.0) return;
    const double theta = 4 * std::atan(bulge);
    // Signed distance from the chord's midpoint to the centre, along the chord's left normal. For
    // ends (0,0) and (2,0) with bulge 0.4142, theta is 90 degrees, d is 1, the centre is (1,1) and
    // the angles come out as 225 and 315 degrees.
    const double d = c / (2 * std::tan(theta / 2));
    const Point3 centre((a.x + b.x) / 2 - d * dy / c, (a.y + b.y) / 2 + d * dx / c, z);
    r.Center = centre;
    r.Radius = std::hypot(a.x - centre.x, a.y - centre.y);
    r.StartAngle = std::atan2(a.y - centre.y, a.x - centre.x);
    r.EndAngle = std::atan2(b.y - centre.y, b.x - centre.x);
    // atan2 returns values from -pi to pi; negative ones are lifted by a full turn.
    if (r.StartAngle < 0) r.StartAngle += kFullTurn;
    if (r.EndAngle < 0) r.EndAngle += kFullTurn;
}

void StretchArc(LegacyEntityRecord& r) {
    // An arc that crosses angle 0 gives a negative difference: 350 to 10 degrees is -340, which
    // one full turn makes 20.
    double sweep = r.EndAngle - r.StartAngle;
    while (sweep <= 0) sweep += kFullTurn;
    // The tangent of a quarter of the sweep, so a half circle gives 1. ArcFromEnds inverts this
    // with 4 * atan.
    const double bulge = std::tan(sweep / 4);
    const Point3 a = ArcEnd(r, r.StartAngle), b = ArcEnd(r, r.EndAngle);
    const int ia = StretchPointInside(&a), ib = StretchPointInside(&b);
    if (!ia && !ib) return;
    // With both ends inside the shape does not change, so the arc is translated instead of
    // rebuilt.
    if (ia && ib) {
        MoveWhole(a);
        return;
    }
    g_state.changed = 1;
    if (g_state.mode == kStretchTest) return;
    const Point3 a2 = ia ? Moved(a) : a, b2 = ib ? Moved(b) : b;
    // An arc lies at a single elevation, so it takes the full z displacement even when only one
    // end moves.
    ArcFromEnds(r, a2, b2, StretchBulge(a, b, a2, b2, bulge), r.Center.z + g_state.displacement.z);
}

// The polyline from its header: vertices inside move, bulged segments between a moved and a fixed vertex
// keep their height.
void StretchPolyline(ObjectId header) {
    struct V {
        ObjectId id;
        Point3 p, moved;
        double bulge;
        int inside;
    };
    // All vertices are gathered before any is written, because each bulge needs the old and new
    // positions of both ends of its segment.
    if (EntityLoadById(header) != 0) return;
    const int closed = EntityRecord().PolylineFlags & 0x01;
    std::vector<V> v;
    for (;;) {
        if (EntityReadNext() != 0) {
            PolylineWalkEndedMessage();
            break;
        }
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeVertex) break;
        // The moved position starts equal to the old one, so a fixed vertex can be used in the
        // bulge calculation and written back without shifting.
        V x{CurrentEntityId(), r.P2, r.P2, r.Bulge, 0};
        x.inside = StretchPointInside(&x.p);
        if (x.inside) x.moved = Moved(x.p);
        v.push_back(x);
    }
    IgnoreResult(CurrentObjectRelease());
    int any = 0;
    for (const V& x : v) any |= x.inside;
    if (!any) return;
    g_state.changed = 1;
    // Polylines are written only in the apply pass; test and preview stop after setting changed.
    if (g_state.mode != kStretchApply) return;
    for (std::size_t i = 0; i < v.size(); ++i) {
        V& x = v[i];
        const std::size_t j = i + 1 < v.size() ? i + 1 : 0;
        double bulge = x.bulge;
        // A bulge belongs to the segment from its vertex to the next, so the last vertex's bulge
        // counts only on a closed polyline. If both ends moved or both stayed, the chord is the
        // same and the bulge is kept.
        if (bulge != 0.0 && (i + 1 < v.size() || closed) && x.inside != v[j].inside)
            bulge = StretchBulge(x.p, v[j].p, x.moved, v[j].moved, bulge);
        // A fixed vertex is still rewritten when its bulge changed because its neighbour moved.
        if (!x.inside && bulge == x.bulge) continue;
        if (EntityLoadById(x.id) != 0) continue;
        EntityRecord().P2 = x.moved;
        EntityRecord().Bulge = bulge;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
}

void StretchDimension(LegacyEntityRecord& r) {
    const int kind = r.DimensionFlags & 0x0F;
    int moved = 0;
    // These two points go first: for kind 1 the measuring direction below is taken from them after
    // any move.
    moved |= MovePoint(&r.P5);
    moved |= MovePoint(&r.P6);
    if (kind == 0 || kind == 1) {
        // The dimension line point moves along the measuring direction only.
        if (StretchPointInside(&r.P1)) {
            double ux = std::cos(r.DimRotation), uy = std::sin(r.DimRotation);
            if (kind == 1) {
                const double dx = r.P6.x - r.P5.x, dy = r.P6.y - r.P5.y, l = std::hypot(dx, dy);
                // If the two points coincide in plan there is no direction to derive, and the one
                // from DimRotation remains.
                if (l > 0) ux = dx / l, uy = dy / l;
            }
            const Vector3& d = g_state.displacement;
            // Projection of the displacement on the measuring direction. With displacement (3,4)
            // and direction (1,0), P1 moves by (3,0).
            const double along = d.x * ux + d.y * uy;
            if (g_state.mode != kStretchTest) r.P1 = Point3(r.P1.x + along * ux, r.P1.y + along * uy, r.P1.z);
            g_state.changed = 1;
        }
    } else {
        moved |= MovePoint(&r.P1);
        moved |= MovePoint(&r.P3);
        moved |= MovePoint(&r.P4);
    }
    if (MovePoint(&r.TextMidpoint)) r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | 128);
    (void)moved;
}

// Any reply other than a point is returned before the displacement is touched, so StretchCommand
// can tell an empty reply from a cancelled drag.
int DragPoint(DragPointBlock* block) {
    InputLastPointSet(g_base);
    Point3 p;
    const int got = InputGetPoint(&g_request, &p);
    if (got != kInputOk) return got;
    if (block) block->current = p;
    g_state.displacement = Vector3(p.x - g_base.x, p.y - g_base.y, p.z - g_base.z);
    return 0;
}

}  // namespace stretch_command_detail

namespace scd = stretch_command_detail;

StretchState& StretchStateGet() {
    return scd::g_state;
}

// Thickness and normal come from the current record, so the entity or vertex owning the point must
// be loaded. A point also counts as inside when only its extruded top is, and a miss on both sets
// outside.
int StretchPointInside(const Point3* point) {
    if (scd::InsideRaw(*point)) return 1;
    const LegacyEntityRecord& r = EntityRecord();
    if (r.Thickness != 0.0) {
        const Point3 top(point->x + r.Thickness * r.Normal[0], point->y + r.Thickness * r.Normal[1],
                         point->z + r.Thickness * r.Normal[2]);
        if (scd::InsideRaw(top)) return 1;
    }
    scd::g_state.outside = 1;
    return 0;
}

double StretchBulge(const Point3& a, const Point3& b, const Point3& a2, const Point3& b2, double bulge) {
    const double oldChord = std::hypot(b.x - a.x, b.y - a.y), newChord = std::hypot(b2.x - a2.x, b2.y - a2.y);
    if (newChord * kStretchChordFactor > oldChord && newChord > 0.0) return bulge * oldChord / newChord;
    return bulge;
}

// Works on the loaded record in the mode held in the shared state. It does not commit that record
// itself; StretchCommand does so according to type.
int StretchEntityPoints(int) {
    LegacyEntityRecord& r = EntityRecord();
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            scd::MovePoint(&r.P1);
            scd::MovePoint(&r.P2);
            break;
        case 2:
            scd::MovePoint(&r.P1);
            break;
        case 22:
            scd::MovePoint(&r.P1);
            scd::MovePoint(&r.P2);
            scd::MovePoint(&r.P3);
            scd::MovePoint(&r.P4);
            break;
        case 3:
            scd::MoveWhole(r.Center);
            break;
        case 4:
        case 9:
        case 11:
        case 14:
            scd::MoveWhole(r.TypeCode == 14 ? r.P1 : r.P1);
            break;
        case 7:
        case 15:
        case 16: {
            const int h = r.HorizontalAlign, v = r.VerticalAlign;
            // Selects which of the two text points decides. With v = 0, h values 0, 3 and 5 use
            // TextPoint and others AlignPoint; with v nonzero, AlignPoint is used for h up to 2
            // and also for 4, for instance.
            const bool byAlign = (h != 0 && h != 3 && h != 5) || (v != 0 && h <= 2);
            scd::MoveWhole(byAlign ? r.AlignPoint : r.TextPoint);
            break;
        }
        case kTypeCodeArc:
            scd::StretchArc(r);
            break;
        case kTypeCodePolyline:
            scd::StretchPolyline(CurrentEntityId());
            break;
        case kTypeCodeDimension:
            scd::StretchDimension(r);
            break;
        case kTypeCodeObjectEntity:
            // The displacement is passed only in the apply pass; otherwise null is passed and just
            // the result is used.
            if (CurrentObjectStretch(scd::g_state.mode == kStretchApply ? &scd::g_state.displacement : nullptr))
                scd::g_state.changed = 1;
            break;
        default:
            break;
    }
    return kDragContinue;
}

int StretchCommand() {
    // Must come before the selection, so that the check below sees only a window drawn during this
    // command.
    StretchWindowReset();
    MessagePrint(scd::Text(2, "Select objects to stretch by crossing-window or crossing-polygon...\n"));
    if (SelectObjects(0, nullptr) <= 0) return 0;
    const StretchWindowRecord& w = StretchWindow();
    if (!w.polygonMode && w.xmax < w.xmin) {
        MessagePrint(scd::Text(3, "You must select with a crossing window or crossing polygon to stretch.\n"));
        PreviousSelectionUnhighlight(0);
        return 0;
    }
    // Base point: an empty reply takes the window's lower-left corner.
    InputRequest base{};
    base.flags = kStretchBaseFlags | kInputCallerPrompt;
    base.prompt = PromptTextFormat(scd::Text(4, "Base point or displacement"), nullptr);
    double x = 0, y = 0, z = 0;
    const int got = InputGetPointXYZ(&base, &x, &y, &z);
    if (got == kInputEmpty) {
        scd::g_base = w.lowerLeft;
    } else if (got == kInputOk) {
        scd::g_base = Point3(x, y, z);
    } else {
        PreviousSelectionUnhighlight(0);
        return got;
    }
    // Second point by drag: an empty reply takes the base point as the displacement.
    scd::g_request = InputRequest{};
    scd::g_request.flags = kInputBasePoint | kInputAllowEmpty | kInputCallerPrompt | kInput3D;
    scd::g_request.prompt = PromptTextFormat(scd::Text(5, "Second point of displacement"), nullptr);
    scd::g_state = StretchState{};
    scd::g_state.mode = kStretchPreview;
    const int second = DragInputFlagged(0, &scd::DragPoint, nullptr, nullptr, 0);
    if (second == kInputEmpty) {
        // The base point is then read as a vector from the origin: base (2,1,0) moves things by 2
        // in x and 1 in y.
        scd::g_state.displacement = Vector3(scd::g_base.x, scd::g_base.y, scd::g_base.z);
    } else if (second != kInputOk) {
        PreviousSelectionUnhighlight(0);
        return second;
    }
    // The ids are copied out first, so both passes run over a fixed list.
    std::vector<ObjectId> ids;
    SelectionSet* set = SelectionPreviousSet();
    std::int32_t cursor = -1;
    SelectionMember member;
    while (SelSetNext(set, &cursor, &member) == 0) ids.push_back(member.entity);
    // Test pass, then the editor event.
    std::vector<ObjectId> changing;
    scd::g_state.mode = kStretchTest;
    for (ObjectId id : ids) {
        if (EntityLoadById(id) != 0) continue;
        // The flag is shared, so without this reset one hit would mark every later entity as
        // changing.
        scd::g_state.changed = 0;
        IgnoreResult(StretchEntityPoints(0));
        IgnoreResult(CurrentObjectRelease());
        if (scd::g_state.changed) {
            // Only entities that will change are erased from the display; each is drawn again at
            // the end of the apply loop.
            EntityEraseMarked(id);
            changing.push_back(id);
        } else {
            EntityUnhighlight(id, nullptr);
        }
    }
    EditorEventNotify(scd::kStretchEditorEvent, &scd::g_state.displacement);
    // Apply.
    scd::g_state.mode = kStretchApply;
    for (ObjectId id : changing) {
        if (EntityLoadById(id) != 0) continue;
        // Recorded before the stretch, while the entity still holds its old state.
        UndoRecordEntity(64);
        // Type and flags are saved because stretching a polyline loads its vertices over the
        // header record.
        const int type = EntityRecord().TypeCode;
        const std::int16_t flags = EntityRecord().PolylineFlags;
        scd::g_state.changed = 0;
        scd::g_state.outside = 0;
        IgnoreResult(StretchEntityPoints(1));
        if (type == kTypeCodePolyline) {
            IgnoreResult(CurrentObjectRelease());
            // StretchPolyline has already committed the vertices. A polyline without the 3-D bit
            // also carries its height in the header, so the z displacement is added there.
            if (EntityLoadById(id) == 0 && !(flags & 0x08) && scd::g_state.displacement.z != 0.0) {
                EntityRecord().Elevation += scd::g_state.displacement.z;
                IgnoreResult(CurrentObjectCommit());
            }
            IgnoreResult(CurrentObjectRelease());
            // The curve vertices were derived from the old frame, so they are removed and computed
            // again from the moved one, by mesh smoothing or by the spline fit.
            if (flags & 0x04) {
                IgnoreResult(PolylineDecurve(id));
                if (EntityLoadById(id) == 0) {
                    if (flags & 0x10) IgnoreResult(MeshSmoothCommand(0));
                    else {
                        IgnoreResult(PolylineSplineFit());
                        // A negative segments setting asks for a curve fit over the new spline
                        // vertices. The load stands last in the condition so the header is fetched
                        // only when it is needed.
                        if (!(flags & 0x08) && (SplineSegmentsSetting() & kSplineSegmentsSignBit) &&
                            EntityLoadById(id) == 0)
                            PolylineFitCurve(1);
                    }
                }
                IgnoreResult(CurrentObjectRelease());
            }
        } else if (type == kTypeCodeObjectEntity) {
            IgnoreResult(CurrentObjectRelease());
        } else if (type == kTypeCodeArc || type == kTypeCodeLine || type == kTypeCodeOldLine || type == 2 ||
                   type == 22 || type == kTypeCodeDimension) {
            // These types were edited in the record, so they are lost unless committed before the
            // release.
            IgnoreResult(type == kTypeCodeDimension ? CurrentEntityCommit() : CurrentObjectCommit());
            IgnoreResult(CurrentObjectRelease());
        } else {
            IgnoreResult(CurrentObjectRelease());
        }
        DrawEntityWithSubentities(id, 1);
    }
    return 0;
}

}  // namespace drafter
