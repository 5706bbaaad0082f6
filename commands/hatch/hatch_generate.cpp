// Hatch line generation: boundary preparation, the sweep of the line families and the hatch block.
#include "commands/hatch/hatch_generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/common/command_utils.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/tables/legacy_table.h"
#include "display/fonts/text_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

namespace {

// Angles here are in radians and the tolerances are absolute. kAngleEps settles whether a sweep is
// a full circle and whether a crossing sits on an arc's end; kLengthEps also serves as the zero
// test for bulges, family steps and dash periods.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kAngleEps = 1.0e-9;
constexpr double kLengthEps = 1.0e-12;

// Results of the last HatchGenerate, which clears all three before it does anything else; the
// getters at the end of the file are good until the next run.
int g_nothingMade = 0;
int g_refused = 0;
ObjectId g_lastBlock = kNullObjectId;

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kHatchGenerateGroup, item, fallback);
}

// The box is min x, min y, max x, max y. It has to start inside out, as HatchBoundaryCollect sets
// it, so that the first point fixes all four sides.
void BoxAdd(HatchBoundary* b, const Point2& p) {
    b->box[0] = std::min(b->box[0], p.x);
    b->box[1] = std::min(b->box[1], p.y);
    b->box[2] = std::max(b->box[2], p.x);
    b->box[3] = std::max(b->box[3], p.y);
}

// ---- Walking the selection ----

// Entity coordinates to world: (a x + b y + tx, c x + d y + ty); z kept.
struct Xf {
    // The defaults are the identity, which the walk keeps at the bottom of its stack.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point3 Apply(const Point3& p) const {
        return Point3(a * p.x + b * p.y + tx, c * p.x + d * p.y + ty, p.z);
    }
    // Negative when the mapping mirrors, so arcs then run the other way. Under uniform scaling its
    // square root is the length factor: scale 3 both ways gives 9, so radii grow by 3.
    double Det() const { return a * d - b * c; }
    // True when the images of the two axes are equally long and perpendicular, so that a circle
    // stays a circle; mirroring is allowed. The test is relative to the scale: factors 2 and 2
    // give a difference of 0, factors 2 and 1 give 3 against a limit near 5e-9. An all-zero matrix
    // fails, as 0 is not less than 0.
    bool Uniform() const {
        return std::fabs((a * a + c * c) - (b * b + d * d)) < 1e-9 * (a * a + c * c + b * b + d * d) &&
               std::fabs(a * b + c * d) < 1e-9 * (a * a + c * c + b * b + d * d);
    }
    // The inner mapping acts first. With this a shift by (10, 0) and inner a scale of 2, the point
    // (1, 0) goes to (2, 0) and then to (12, 0).
    Xf Then(const Xf& inner) const {  // this ∘ inner
        Xf r;
        r.a = a * inner.a + b * inner.c;
        r.b = a * inner.b + b * inner.d;
        r.c = c * inner.a + d * inner.c;
        r.d = c * inner.b + d * inner.d;
        r.tx = a * inner.tx + b * inner.ty + tx;
        r.ty = c * inner.tx + d * inner.ty + ty;
        return r;
    }
};

// Turns entity records into boundary pieces. A polyline reaches it as separate records (head,
// vertices, sequence end), so its state has to last from one Visit to the next. The top of the
// stack maps the coordinates of the entity being read to world; the stack must never be empty when
// a piece is added.
struct Walker {
    HatchBoundary* boundary;
    std::vector<Xf> stack;
    // The polyline state.
    bool inPolyline = false;
    bool closed = false;
    bool firstSeen = false;
    Point3 first, previous;
    double firstBulge = 0.0, previousBulge = 0.0;
    // The loop number given to the polyline's segments: 0 for an open one, shared with all other
    // open pieces, or a number of its own from 1 up when closed.
    int loop = 0;
    int depth = 0;

    // Two mappings in a fixed order: out of the nested blocks to world first, then from world to
    // the pattern plane, where height is dropped.
    Point2 Plane(const Point3& local) const {
        const Point3 world = stack.back().Apply(local);
        Point3 out;
        PointToPatternSpace(world, &out);
        return Point2(out.x, out.y);
    }
    // Counts before it returns, so loops are numbered from 1 and 0 stays free for open pieces.
    // Spans relies on this when it sizes its table to loops + 1.
    int NewLoop() { return ++boundary->loops; }
    // Takes entity coordinates; the bulge is the tangent of a quarter of the sweep, positive
    // counter-clockwise. Uniform scaling leaves a bulge as it is, so the arc can be handed on
    // whole; uneven scaling would make it an ellipse arc, which no piece can hold, so it is cut
    // into chords before the mapping.
    void Segment(const Point3& p, const Point3& q, double bulge, int inLoop) {
        const Xf& x = stack.back();
        if (std::fabs(bulge) > kLengthEps && !x.Uniform()) {
            // An arc under uneven scaling: chords of the arc in entity coordinates.
            const double sweep = 4.0 * std::atan(bulge);
            const double chord = std::hypot(q.x - p.x, q.y - p.y);
            if (chord < kLengthEps) return;
            // The sweep's magnitude keeps the radius positive. The branch condition has ruled out
            // a zero bulge, so neither this division nor the one for k is by zero.
            const double r = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
            const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
            const double ux = (q.x - p.x) / chord, uy = (q.y - p.y) / chord;
            // Signed distance from the chord's middle to the centre, along the chord's left
            // normal. For p (0, 0), q (2, 0) and bulge 0.4142 (a quarter circle) k is 1 and the
            // centre (1, 1); for bulge 1 k is 0 and the centre is the middle; above 1 it moves to
            // the other side.
            const double k = (chord / 2.0) * (1.0 - bulge * bulge) / (2.0 * bulge);
            const Point3 c(mx - uy * k, my + ux * k, p.z);
            const double a0 = std::atan2(p.y - c.y, p.x - c.x);
            // Chords in proportion to the sweep, so a half circle gets half of kHatchArcChords,
            // but at least two, since a single chord would lose the bow altogether.
            const int n =
                std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / kTwoPi * kHatchArcChords)));
            Point3 last = p;
            for (int i = 1; i <= n; ++i) {
                const double t = a0 + sweep * i / n;
                // The last chord ends at q itself, not at a computed point, so that the next piece
                // of the loop starts exactly where this one stops and no line can slip through a
                // rounding gap.
                const Point3 next = i == n ? q : Point3(c.x + r * std::cos(t), c.y + r * std::sin(t), p.z);
                HatchBoundaryAddSegment(boundary, Plane(last), Plane(next), 0.0, inLoop);
                last = next;
            }
            return;
        }
        // A mirroring mapping reverses the turn of the arc, which for a bulge is just its sign.
        const double b = x.Det() < 0 ? -bulge : bulge;
        HatchBoundaryAddSegment(boundary, Plane(p), Plane(q), b, inLoop);
    }
    // Serves circles and arcs alike: start and sweep are in entity coordinates and a full circle
    // is a sweep of two pi. Uneven scaling again means chords, passed to Segment with bulge 0 so
    // that it maps them as straight lines.
    void Circle(const Point3& centre, double radius, double start, double sweep, int inLoop) {
        const Xf& x = stack.back();
        if (!x.Uniform()) {
            const int n =
                std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / kTwoPi * kHatchArcChords)));
            for (int i = 0; i < n; ++i) {
                const double t0 = start + sweep * i / n, t1 = start + sweep * (i + 1) / n;
                Segment(Point3(centre.x + radius * std::cos(t0), centre.y + radius * std::sin(t0), centre.z),
                        Point3(centre.x + radius * std::cos(t1), centre.y + radius * std::sin(t1), centre.z),
                        0.0, inLoop);
            }
            return;
        }
        const Point2 c = Plane(centre);
        // The start angle cannot be carried over, because rotation and mirroring change it. The
        // start point is mapped instead and its angle about the mapped centre is measured again.
        const Point2 s =
            Plane(Point3(centre.x + radius * std::cos(start), centre.y + radius * std::sin(start), 0));
        const double r = radius * std::sqrt(std::fabs(x.Det()));
        const double a0 = std::atan2(s.y - c.y, s.x - c.x);
        HatchBoundaryAddArc(boundary, c, r, a0, x.Det() < 0 ? -sweep : sweep, inLoop);
    }
    // Makes one closed loop: the modulo brings the last corner back to the first. The order array
    // lets corners be walked round the outline when they are stored in another order.
    void Edges(const Point3* corners, const int* order, int n) {
        const int l = NewLoop();
        for (int i = 0; i < n; ++i) Segment(corners[order[i]], corners[order[(i + 1) % n]], 0.0, l);
    }
    void TextBox(const char* text, const LegacyEntityRecord& r) {
        if (!text || !*text) return;
        Point3 corners[4];
        if (TextBoxCorners(text, corners, -1, 0) < 0) return;
        // The corners are scaled by the text height, the width factor acting on x alone, and only
        // then turned and moved to the text point. Corner (3, 1) with height 2 and factor 0.5
        // becomes (3, 2); a rotation of 90 degrees then puts it at (-2, 3) from the text point. A
        // factor of zero or less counts as 1.
        const double h = r.TextHeight, w = r.WidthFactor > 0.0 ? r.WidthFactor : 1.0;
        const double c = std::cos(r.Rotation), s = std::sin(r.Rotation);
        Point3 placed[4];
        for (int i = 0; i < 4; ++i) {
            const double x = corners[i].x * h * w, y = corners[i].y * h;
            placed[i] = Point3(r.TextPoint.x + x * c - y * s, r.TextPoint.y + x * s + y * c, r.TextPoint.z);
        }
        static constexpr int kOrder[4] = {0, 1, 2, 3};
        Edges(placed, kOrder, 4);
    }

    // One record of the walk (a visit by entity type); a block reference recurses into its block.
    void Visit(int topLevel) {
        // A reference to the reader's shared record, not a copy: reading another entity replaces
        // what it shows.
        const LegacyEntityRecord& r = EntityRecord();
        const int type = r.TypeCode;
        if (type < 0) return;
        // A layer colour of zero or below drops the entity. The structural types pass
        // nevertheless: the contents of a block are tested by their own layers, and a polyline's
        // head and end must still set and clear the state. If its vertices are dropped, firstSeen
        // stays false and no closing edge is made.
        const bool layerOff = LayerColourOf(r.LayerIndex) <= 0;
        if (layerOff && type != kTypeCodeBlockRef && type != kTypeCodeBlockEnd && type != kTypeCodePolyline &&
            type != kTypeCodeSeqEnd)
            return;
        switch (type) {
            case kTypeCodeCircle:
                // A circle is a closed loop by itself, while an arc goes into loop 0.
                Circle(r.Center, r.Radius, 0.0, kTwoPi, NewLoop());
                break;
            case kTypeCodeArc: {
                // Brought into the range above 0 up to two pi. From 350 to 10 degrees the
                // difference is -340, which becomes 20; equal angles give 0 and so a full turn.
                double sweep = r.EndAngle - r.StartAngle;
                while (sweep <= 0.0) sweep += kTwoPi;
                while (sweep > kTwoPi) sweep -= kTwoPi;
                Circle(r.Center, r.Radius, r.StartAngle, sweep, 0);
                break;
            }
            // The third and fourth corners are stored crosswise; walked in stored order the
            // outline would cross itself like a bow tie.
            case kTypeCodeTrace:
            case kTypeCodeSolid: {
                const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
                static constexpr int kOrder[4] = {0, 1, 3, 2};  // 1-2, 2-4, 4-3, 3-1
                Edges(c, kOrder, 4);
                break;
            }
            case kTypeCodeFace: {
                const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
                static constexpr int kOrder[4] = {3, 0, 1, 2};  // 4-1, 1-2, 2-3, 3-4 (the reverse walk)
                Edges(c, kOrder, 4);
                break;
            }
            case kTypeCodeViewport: {
                // The four corners of its frame, walked 4-1, 1-2, 2-3, 3-4 as a face's.
                const double w = r.SpanWidth / 2, h = r.SpanHeight / 2;
                const Point3 c[4] = {Point3(r.Center.x - w, r.Center.y - h, r.Center.z),
                                     Point3(r.Center.x + w, r.Center.y - h, r.Center.z),
                                     Point3(r.Center.x + w, r.Center.y + h, r.Center.z),
                                     Point3(r.Center.x - w, r.Center.y + h, r.Center.z)};
                static constexpr int kOrder[4] = {3, 0, 1, 2};
                Edges(c, kOrder, 4);
                break;
            }
            case kTypeCodeObjectEntity:
                ModelCurve(r);
                break;
            case kTypeCodeLine:
            case kTypeCodeOldLine:
                Segment(r.P1, r.P2, 0.0, 0);
                break;
            case kTypeCodeText:
                TextBox(r.TextString, r);
                break;
            case kTypeCodeAttribute:
                // An attribute whose flag bit 1 is set adds no box.
                if (!(r.AttributeFlags & 1)) TextBox(r.TextString, r);
                break;
            case kTypeCodeAttributeDef:
                // A definition picked directly is bounded by its tag. Inside a block it adds a box
                // only when flag bit 2 is set, and then for its text.
                if (topLevel)
                    TextBox(r.TagString, r);
                else if (r.AttributeFlags & 2)
                    TextBox(r.TextString, r);
                break;
            case kTypeCodeBlockRef:
                EnterBlock(r);
                break;
            case kTypeCodePolyline:
                inPolyline = true;
                closed = (r.PolylineFlags & 1) != 0;
                firstSeen = false;
                // An open polyline takes no loop number, so its segments count with the other open
                // pieces.
                loop = closed ? NewLoop() : 0;
                break;
            case kTypeCodeVertex:
                // Vertices count only between a polyline's head and its sequence end.
                if (!inPolyline) break;
                // A vertex's bulge belongs to the segment that leaves it, so each segment is added
                // one vertex late with the bulge remembered from its start. For A (bulge 1) then B
                // (bulge 0), the piece from A to B is the half circle.
                if (!firstSeen) {
                    firstSeen = true;
                    first = previous = r.P2;
                    firstBulge = previousBulge = r.Bulge;
                } else {
                    Segment(previous, r.P2, previousBulge, loop);
                    previous = r.P2;
                    previousBulge = r.Bulge;
                }
                break;
            case kTypeCodeSeqEnd:
                // The closing edge runs from the last vertex back to the first and uses the last
                // vertex's bulge. With a single vertex its length is zero and it is dropped when
                // added.
                if (inPolyline && closed && firstSeen) Segment(previous, first, previousBulge, loop);
                inPolyline = false;
                break;
            default:
                break;
        }
    }

    // An object entity that is a curve (spline, ellipse and the like): chords along its parameter range; a
    // closed curve is a loop of its own.
    void ModelCurve(const LegacyEntityRecord& r) {
        const ApiCurve* curve = r.CurrentObject ? KindCast<ApiCurve>(r.CurrentObject) : nullptr;
        double t0 = 0.0, t1 = 0.0;
        if (!curve || ApiCurveGetStartParam(curve, &t0) != 0 || ApiCurveGetEndParam(curve, &t1) != 0) return;
        // Curves without a finite, increasing parameter range cannot be cut into chords and add
        // nothing.
        if (!std::isfinite(t0) || !std::isfinite(t1) || t1 <= t0) return;
        const int l = ApiCurveIsClosed(curve) ? NewLoop() : 0;
        Point3 last;
        if (ApiCurvePointAtParam(curve, t0, &last) != 0) return;
        // The steps are equal in parameter, not in length, so the chords are longer where the
        // curve runs faster. A point that cannot be evaluated ends the walk; the chords already
        // added stay.
        for (int i = 1; i <= kHatchCurveChords; ++i) {
            Point3 next;
            if (ApiCurvePointAtParam(curve, t0 + (t1 - t0) * i / kHatchCurveChords, &next) != 0) return;
            Segment(last, next, 0.0, l);
            last = next;
        }
    }

    // Walks the block's entities with the reference's placement on the stack, then puts the reader
    // back. Since r is the shared record, everything needed from it is read before the reader is
    // moved.
    void EnterBlock(const LegacyEntityRecord& r) {
        if (depth > 16) return;  // a block that holds itself
        ObjectId block = kNullObjectId;
        ObjectIdFromIndex(&block, r.BlockIndex, kLegacyKindBlock, CurrentDatabaseWrapper());
        if (block == kNullObjectId) return;
        const double cs = std::cos(r.InsertRotation), sn = std::sin(r.InsertRotation);
        // A zero scale counts as 1; taken as it stands it would flatten the block to a line or a
        // point.
        const double sx = r.Scale[0] != 0.0 ? r.Scale[0] : 1.0, sy = r.Scale[1] != 0.0 ? r.Scale[1] : 1.0;
        // Scale first, then rotation, then the shift to the insertion point. With scales 2 and 1
        // and a rotation of 90 degrees, block point (1, 0) lands at (0, 2) from the insertion
        // point.
        Xf inner;
        inner.a = cs * sx;
        inner.b = -sn * sy;
        inner.c = sn * sx;
        inner.d = cs * sy;
        inner.tx = r.P1.x;
        inner.ty = r.P1.y;
        // The polyline state is put aside so that vertices met inside the block cannot be joined
        // to a polyline being read outside it.
        const bool savedPolyline = inPolyline;
        inPolyline = false;
        // The block's own mapping is put inside the current one, so nested references add up from
        // the innermost outwards.
        stack.push_back(stack.back().Then(inner));
        ++depth;
        // The position is noted before the jump into the block and sought again at the end;
        // without it the caller's reading loop would carry on inside the block, not after the
        // reference.
        const ReaderPosition at = EntityReaderPosition();
        IdResolveAndForward(&GlobalEntityReader(), block, 1);
        // Ends at the block's end record or when nothing more can be read. A nested reference
        // comes back here through Visit, with topLevel 0.
        while (EntityReadNext() == 0) {
            if (EntityRecord().TypeCode == kTypeCodeBlockEnd) break;
            Visit(0);
        }
        --depth;
        stack.pop_back();
        inPolyline = savedPolyline;
        EntityReaderSeek(at);
    }
};

}  // namespace

// Works in the pattern plane. Pieces shorter than the tolerance are dropped, which also keeps the
// divisions by the chord below in range; a nonzero bulge becomes a centre, radius, start and sweep
// for HatchBoundaryAddArc.
void HatchBoundaryAddSegment(HatchBoundary* boundary, const Point2& a, const Point2& b, double bulge,
                             int loop) {
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    if (chord < kLengthEps) return;
    if (std::fabs(bulge) < kLengthEps) {
        HatchPiece p{};
        p.kind = kHatchPieceSegment;
        p.loop = loop;
        p.a = a;
        p.b = b;
        boundary->pieces.push_back(p);
        BoxAdd(boundary, a);
        BoxAdd(boundary, b);
        return;
    }
    // For a (0, 0), b (2, 0) and bulge 1: the sweep is pi, the radius 1, k is 0 and the centre (1,
    // 0), so the arc starts at angle pi and passes below the chord. With bulge 2, k is -0.75 and
    // the radius 1.25.
    const double sweep = 4.0 * std::atan(bulge);
    const double r = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    const double ux = (b.x - a.x) / chord, uy = (b.y - a.y) / chord;
    const double k = (chord / 2.0) * (1.0 - bulge * bulge) / (2.0 * bulge);
    const Point2 c((a.x + b.x) / 2 - uy * k, (a.y + b.y) / 2 + ux * k);
    HatchBoundaryAddArc(boundary, c, r, std::atan2(a.y - c.y, a.x - c.x), sweep, loop);
}

// The sweep is signed, negative for clockwise. The end points are stored with the piece because
// PieceCrossings needs their side of a line when a crossing falls on an end.
void HatchBoundaryAddArc(HatchBoundary* boundary, const Point2& centre, double radius, double start,
                         double sweep, int loop) {
    if (radius < kLengthEps || std::fabs(sweep) < kAngleEps) return;
    HatchPiece p{};
    p.kind = kHatchPieceArc;
    p.loop = loop;
    p.centre = centre;
    p.radius = radius;
    p.start = start;
    p.sweep = sweep;
    p.a = Point2(centre.x + radius * std::cos(start), centre.y + radius * std::sin(start));
    p.b = Point2(centre.x + radius * std::cos(start + sweep), centre.y + radius * std::sin(start + sweep));
    boundary->pieces.push_back(p);
    // The box of the whole circle: enough for the line range.
    BoxAdd(boundary, Point2(centre.x - radius, centre.y - radius));
    BoxAdd(boundary, Point2(centre.x + radius, centre.y + radius));
}

// Refills the boundary from the set and returns the number of pieces, 0 for a null set. The
// members are read out first, so the entity reading below does not run in the middle of the pass
// over the set.
int HatchBoundaryCollect(SelectionSet* set, HatchBoundary* boundary) {
    boundary->pieces.clear();
    // Inside out until the first piece arrives. With no pieces it stays so, which is why
    // HatchSweep returns on an empty boundary before it looks at the box.
    boundary->box[0] = boundary->box[1] = 1.0e300;
    boundary->box[2] = boundary->box[3] = -1.0e300;
    boundary->loops = 0;
    if (!set) return 0;
    std::vector<ObjectId> members;
    SelectionMember m;
    SelSetRewind(set);
    while (SelSetReadNext(set, &m) == 0)
        if (m.entity != kNullObjectId) members.push_back(m.entity);
    Walker w;
    w.boundary = boundary;
    // The identity: entities picked directly are taken as they lie.
    w.stack.push_back(Xf{});
    for (ObjectId id : members) {
        // An entity that cannot be loaded is passed over and the rest still count.
        if (EntityLoadById(id) != 0) continue;
        // Kept before the visit, because a block reference makes the reader move through other
        // records.
        const int type = EntityRecord().TypeCode;
        w.Visit(1);
        // A polyline's vertices and a reference's attributes follow it up to their sequence end.
        if (type == kTypeCodePolyline || (type == kTypeCodeBlockRef && EntityRecord().EntitiesFollow)) {
            while (EntityReadNext() == 0) {
                const int sub = EntityRecord().TypeCode;
                // The sequence end is visited before the loop stops, as that visit adds a closed
                // polyline's last edge.
                w.Visit(1);
                if (sub == kTypeCodeSeqEnd) break;
                if (sub != kTypeCodeVertex && sub != kTypeCodeAttribute) break;
            }
        }
        // Cleared even when no sequence end came, so that the next member does not inherit an open
        // state.
        w.inPolyline = false;
    }
    return static_cast<int>(boundary->pieces.size());
}

// ---- The sweep ----

namespace {

// Where a hatch line meets a piece: s is the signed distance from the line's base point along its
// direction, loop the number of the piece's loop.
struct Crossing {
    double s;
    int loop;
};

// A segment seen from one family: its ends across (a, b) and along (sa, sb) the family's lines.
struct Projected {
    double a, b, sa, sb;
    int loop;
};

// Signed distance of a point from the line; a point on the line counts as above it, so that a vertex on a
// line is crossed once by the two pieces that meet there.
inline double Side(const Point2& p, const Point2& base, const Point2& normal) {
    const double f = (p.x - base.x) * normal.x + (p.y - base.y) * normal.y;
    return f;
}
// Zero is not below. A vertex on the line with neighbours on opposite sides gives one crossing;
// with both neighbours above it gives none, with both below two at the same s. The inside and
// outside count stays right in each case.
inline bool Below(double f) {
    return f < 0.0;
}

// Appends the crossings of one piece with the line through base. dir and normal must be unit
// vectors at right angles, as the distances are plain dot products.
void PieceCrossings(const HatchPiece& p, const Point2& base, const Point2& dir, const Point2& normal,
                    std::vector<Crossing>* out) {
    if (p.kind == kHatchPieceSegment) {
        const double f0 = Side(p.a, base, normal), f1 = Side(p.b, base, normal);
        if (Below(f0) == Below(f1)) return;
        // The ends lie on different sides here, so f0 - f1 is not zero. With f0 = -1 and f1 = 3, t
        // is 0.25.
        const double t = f0 / (f0 - f1);
        const double x = p.a.x + t * (p.b.x - p.a.x), y = p.a.y + t * (p.b.y - p.a.y);
        out->push_back({(x - base.x) * dir.x + (y - base.y) * dir.y, p.loop});
        return;
    }
    const double fc = Side(p.centre, base, normal);
    // A line that only touches the circle does not cross it.
    if (std::fabs(fc) >= p.radius) return;
    // Half the chord the line cuts from the circle: radius 5 at distance 3 gives 4. The two
    // candidates lie that far either side of the foot of the centre on the line.
    const double h = std::sqrt(p.radius * p.radius - fc * fc);
    const Point2 foot(p.centre.x - fc * normal.x, p.centre.y - fc * normal.y);
    const bool full = std::fabs(p.sweep) >= kTwoPi - kAngleEps;
    const double span = std::fabs(p.sweep);
    const double sign = p.sweep < 0 ? -1.0 : 1.0;
    for (int k = -1; k <= 1; k += 2) {
        const Point2 x(foot.x + k * h * dir.x, foot.y + k * h * dir.y);
        const double s = (x.x - base.x) * dir.x + (x.y - base.y) * dir.y;
        if (full) {
            out->push_back({s, p.loop});
            continue;
        }
        // The angle from the arc's start measured in its own direction, wrapped to 0 up to two pi.
        // With start 0 and sweep -90 degrees, a point at -45 degrees gives 45, inside the span of
        // 90. A value just under two pi is a start missed by rounding and is taken as 0.
        double u = (std::atan2(x.y - p.centre.y, x.x - p.centre.x) - p.start) * sign;
        u = std::fmod(u, kTwoPi);
        if (u < 0) u += kTwoPi;
        if (u > kTwoPi - kAngleEps) u = 0.0;
        const bool atStart = u < kAngleEps, atEnd = std::fabs(u - span) < kAngleEps;
        if (!atStart && !atEnd) {
            if (u < span) out->push_back({s, p.loop});
            continue;
        }
        // At an end on the line: crossed when the arc goes below the line from there.
        const double inward = atStart ? 1e-6 : span - 1e-6;
        // A point a millionth of a radian into the arc shows which side the arc leaves to; the
        // clamp keeps it on arcs shorter than that. Comparing it with the stored end follows the
        // same on-the-line rule as segments, so an arc and a segment that share a vertex agree.
        const double t = p.start + sign * std::min(std::max(inward, 0.0), span);
        const Point2 q(p.centre.x + p.radius * std::cos(t), p.centre.y + p.radius * std::sin(t));
        const double endSide = Side(atStart ? p.a : p.b, base, normal);
        if (Below(Side(q, base, normal)) != Below(endSide)) out->push_back({s, p.loop});
    }
}

// The spans of one line by the style, as pairs of s.
void Spans(std::vector<Crossing>& crossings, int style, int loops,
           std::vector<std::pair<double, double>>* spans) {
    spans->clear();
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.s < b.s; });
    const std::size_t n = crossings.size();
    if (n < 2) return;
    // This style fills from the first crossing to the last, whatever lies between.
    if (style == kHatchStyleIgnore) {
        spans->push_back({crossings.front().s, crossings.back().s});
        return;
    }
    if (style == kHatchStyleOuter) {
        // One flag per loop, plus entry 0 for open pieces. Each crossing flips its loop's flag,
        // and depth is the number of loops the line is then inside; only stretches at depth 1 are
        // filled. Loop 1 at 0 and 10 with loop 2 at 3 and 7 gives depths 1, 2, 1 and so the spans
        // 0 to 3 and 7 to 10.
        std::vector<char> inside(static_cast<std::size_t>(loops) + 1, 0);
        int depth = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            char& in = inside[static_cast<std::size_t>(crossings[i].loop)];
            in = static_cast<char>(!in);
            depth += in ? 1 : -1;
            if (depth == 1 && crossings[i + 1].s > crossings[i].s)
                spans->push_back({crossings[i].s, crossings[i + 1].s});
        }
        return;
    }
    // Otherwise every second gap is filled, whichever loop the crossings belong to. Crossings at
    // 0, 3, 4, 6, 7 and 10 give 0 to 3, 4 to 6 and 7 to 10. A last crossing without a partner is
    // left out, and so are spans of no length.
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (crossings[i + 1].s > crossings[i].s) spans->push_back({crossings[i].s, crossings[i + 1].s});
}

}  // namespace

// Returns 0 when the family's numbers cannot be worked with over this box. Families that the sweep
// skips by itself return 1, so they do not make it refuse the whole table.
int HatchFamilyFits(const HatchPatternLine& f, const double box[4]) {
    for (const double v : {f.angle, f.originX, f.originY, f.offsetX, f.offsetY, box[0], box[1], box[2], box[3]})
        if (!std::isfinite(v)) return 0;
    double period = 0.0;
    for (int i = 0; i < f.dashCount && i < kPatternDashesMax; ++i) {
        if (!std::isfinite(f.dashes[i])) return 0;
        // Gaps are stored as negative lengths, so the period is the sum of the magnitudes.
        period += std::fabs(f.dashes[i]);
    }
    if (!std::isfinite(period)) return 0;
    const Point2 dir(std::cos(f.angle), std::sin(f.angle));
    const Point2 normal(-dir.y, dir.x);
    // The spacing measured across the lines; it may be negative. At angle 0 an offset of (1, 3)
    // gives a step of 3, and the 1 only shifts the dashes from line to line.
    const double step = f.offsetX * normal.x + f.offsetY * normal.y;
    if (std::fabs(step) < kLengthEps) return 1;  // the sweep passes the family over: its lines are one
    // The lines the sweep visits (as HatchSweep numbers them), and the largest magnitude of their
    // positions across and of the positions along them before the dash period is taken off.
    double low = 1e300, high = -1e300, cornerAlong = 0.0;
    for (const Point2& c : {Point2(box[0], box[1]), Point2(box[2], box[1]), Point2(box[2], box[3]),
                            Point2(box[0], box[3])}) {
        // The corner's place counted in lines from the origin. With origin 0, step 3 and a box
        // from y 0 to 10, low is 0 and high 3.33.
        const double t = ((c.x - f.originX) * normal.x + (c.y - f.originY) * normal.y) / step;
        low = std::min(low, t);
        high = std::max(high, t);
        cornerAlong = std::max(cornerAlong, std::fabs(c.x * dir.x + c.y * dir.y));
    }
    if (!std::isfinite(low) || !std::isfinite(high)) return 0;
    if (high - low > kHatchLinesMax) return 1;  // the sweep leaves the family out: too dense
    // The largest line number the sweep can reach, its spare line at each end included: low 0 and
    // high 3.33 give 5.
    const double lines = std::max(std::fabs(std::floor(low) - 1.0), std::fabs(std::ceil(high) + 1.0));
    const double across = std::fabs(f.originX * normal.x + f.originY * normal.y) + lines * std::fabs(step);
    // If the step is too small beside the positions it is added to, rounding swallows it and
    // neighbouring lines fall together, so the family is refused.
    if (!std::isfinite(across) || std::fabs(step) < across * kHatchStepResolution) return 0;
    if (f.dashCount == 0 || period < kLengthEps) return 1;
    // The same test along the line, where each line's shift adds up as well; it matters only when
    // there are dashes to place.
    const double along = std::fabs(f.originX * dir.x + f.originY * dir.y) +
                         lines * std::fabs(f.offsetX * dir.x + f.offsetY * dir.y) + cornerAlong;
    return std::isfinite(along) && period >= along * kHatchStepResolution ? 1 : 0;
}

// Runs every family over the boundary and hands each piece of line to emit in pattern-plane
// coordinates. emit may be null, and then the pieces are only counted; a nonzero return from it
// stops the sweep with broken set. With pollBreak the user can stop it too.
HatchSweepResult HatchSweep(const HatchBoundary& boundary, const HatchPatternTable& table, int style,
                            HatchEmitFn emit, void* context, int pollBreak) {
    HatchSweepResult result{};
    if (boundary.pieces.empty()) return result;
    // A family that cannot advance over this region would never end its sweep (or place its pieces by
    // rounding): the table is refused before anything is emitted.
    for (int r = 0; r < table.count; ++r) {
        if (!HatchFamilyFits(table.lines[r], boundary.box)) {
            result.refused = 1;
            return result;
        }
    }
    // Kept outside the loops and cleared for each use, so that their memory is reused from line to
    // line.
    std::vector<Crossing> crossings;
    crossings.reserve(kHatchExpectedCrossings);
    std::vector<std::pair<double, double>> spans;
    std::vector<Projected> projected;
    // Points into boundary.pieces, which does not change while the sweep runs.
    std::vector<const HatchPiece*> arcs;
    const Point2 corners[4] = {
        Point2(boundary.box[0], boundary.box[1]), Point2(boundary.box[2], boundary.box[1]),
        Point2(boundary.box[2], boundary.box[3]), Point2(boundary.box[0], boundary.box[3])};
    for (int r = 0; r < table.count && !result.broken; ++r) {
        const HatchPatternLine& f = table.lines[r];
        const Point2 dir(std::cos(f.angle), std::sin(f.angle));
        const Point2 normal(-dir.y, dir.x);
        const double step = f.offsetX * normal.x + f.offsetY * normal.y;
        if (std::fabs(step) < kLengthEps) continue;  // the family's lines all lie on one line
        double low = 1e300, high = -1e300;
        for (const Point2& c : corners) {
            const double t = ((c.x - f.originX) * normal.x + (c.y - f.originY) * normal.y) / step;
            low = std::min(low, t);
            high = std::max(high, t);
        }
        if (high - low > kHatchLinesMax) continue;  // lines too dense to draw: the family is left out
        // One line to spare at each end covers rounding in low and high.
        const double bottom = std::floor(low) - 1.0, top = std::ceil(high) + 1.0;
        const double firstLine = std::floor((low + high) / 2.0);
        double period = 0.0;
        for (int i = 0; i < f.dashCount; ++i) period += std::fabs(f.dashes[i]);
        // A pattern whose dashes add up to nothing is drawn continuous; the dash code divides by
        // the period.
        const bool dashed = f.dashCount > 0 && period >= kLengthEps;
        // A line's base point is kept by its place across and, along, by the region's centre: the dash phase
        // is counted from there (whole periods off; nothing for a continuous line), so that points are never
        // placed by taking two large numbers from each other.
        const double originAcross = f.originX * normal.x + f.originY * normal.y;
        const double originAlong = f.originX * dir.x + f.originY * dir.y;
        const double offsetAlong = f.offsetX * dir.x + f.offsetY * dir.y;
        // The family's view of the boundary: each segment's ends across and along its lines, once.
        projected.clear();
        arcs.clear();
        for (const HatchPiece& p : boundary.pieces) {
            if (p.kind != kHatchPieceSegment) {
                arcs.push_back(&p);
                continue;
            }
            projected.push_back({p.a.x * normal.x + p.a.y * normal.y, p.b.x * normal.x + p.b.y * normal.y,
                                 p.a.x * dir.x + p.a.y * dir.y, p.b.x * dir.x + p.b.y * dir.y, p.loop});
        }
        const double centreAlong = (boundary.box[0] + boundary.box[2]) * 0.5 * dir.x +
                                   (boundary.box[1] + boundary.box[3]) * 0.5 * dir.y;
        for (int direction = 1; direction >= -1 && !result.broken; direction -= 2) {
            double k = direction > 0 ? firstLine : firstLine - 1.0;
            bool placed = false;
            while (!result.broken) {
                // Past the boundary's extents no line can meet it.
                if (placed && (direction > 0 ? k > top : k <= bottom)) break;
                placed = true;
                const double lineAcross = originAcross + k * step;
                // The line's base stands across from the region's centre, so that points near the region keep
                // their precision however far the pattern's origin or long its dashes; the dashes start at
                // phase (plus whole periods) from it.
                const double phase =
                    dashed ? std::fmod(originAlong + k * offsetAlong - centreAlong, period) : 0.0;
                const Point2 base(lineAcross * normal.x + centreAlong * dir.x,
                                  lineAcross * normal.y + centreAlong * dir.y);
                crossings.clear();
                // Segments from their projections (the same rule as PieceCrossings), arcs in full.
                const double across = base.x * normal.x + base.y * normal.y;
                const double along = base.x * dir.x + base.y * dir.y;
                for (const Projected& q : projected) {
                    const double f0 = q.a - across, f1 = q.b - across;
                    if ((f0 < 0.0) == (f1 < 0.0)) continue;
                    // With ends across at 0 and 4, the line at 1 and ends along at 0 and 8, f0 is
                    // -1 and f1 is 3, so the crossing lies a quarter of the way, at 2, less the
                    // base's own place.
                    crossings.push_back({q.sa + f0 / (f0 - f1) * (q.sb - q.sa) - along, q.loop});
                }
                for (const HatchPiece* p : arcs) PieceCrossings(*p, base, dir, normal, &crossings);
                // Counted before the style picks its spans, so that HatchGenerate can tell lines
                // that miss the boundary from lines that meet it but leave nothing to draw.
                result.crossings += static_cast<long>(crossings.size());
                ++result.lines;
                Spans(crossings, style, boundary.loops, &spans);
                for (const auto& [s0, s1] : spans) {
                    auto put = [&](double a, double b) {
                        if (result.broken) return;
                        const Point2 pa(base.x + a * dir.x, base.y + a * dir.y);
                        const Point2 pb(base.x + b * dir.x, base.y + b * dir.y);
                        // Counted before the call, so a piece that emit refuses is included.
                        ++result.emitted;
                        if (emit && emit(context, pa, pb) != 0) result.broken = 1;
                    };
                    // A span that would hold too many dash periods is drawn as one solid piece.
                    if (!dashed || (s1 - s0) / period > kHatchDashPeriodsMax) {
                        put(s0, s1);
                        continue;
                    }
                    // Starts at the last period boundary at or before s0 and clips. For dashes 2
                    // and -1 (period 3), phase 0 and a span from 4 to 10 it starts at 3 and draws
                    // 4 to 5, 6 to 8 and 9 to 10.
                    for (double at = std::floor((s0 - phase) / period) * period + phase; at < s1 && !result.broken;) {
                        for (int i = 0; i < f.dashCount; ++i) {
                            const double len = std::fabs(f.dashes[i]);
                            if (f.dashes[i] > 0.0) {
                                const double a = std::max(at, s0), b = std::min(at + len, s1);
                                if (b > a) put(a, b);
                            } else if (f.dashes[i] == 0.0 && at >= s0 && at <= s1) {
                                // A dash of length zero is a dot; both ends are the same value,
                                // which is how Emit knows it.
                                put(at, at);
                            }
                            at += len;
                        }
                    }
                }
                // Asked once per line, after its pieces, so a break does not cut a line short.
                if (pollBreak && CheckUserBreak()) {
                    ConsolePrint("%s\n", Msg(kGenerateBroken, "The hatch was broken off."));
                    result.broken = 1;
                }
                k += direction;
            }
        }
    }
    return result;
}

// ---- The generator ----

namespace {

// What Emit carries from piece to piece. The sweep reports a user break and a failed append alike
// as broken; failed is what tells them apart afterwards.
struct Emitter {
    int blockFlag;
    int blockIndex = -1;  // the block under definition
    int failed = 0;
    long made = 0;
    // Kept so that a hatch stopped halfway can be erased piece by piece.
    std::vector<ObjectId> direct;  // pieces made without a block
};

int BlockBegin(Emitter* e) {
    const int index = BlockDefinitionBegin(kHatchBlockName, kHatchBlockFlags);
    if (index < 0) return -1;
    e->blockIndex = index;
    return 0;
}

// The sweep's callback: makes one point or line entity, returns 1 to stop the sweep. The block is
// begun only with the first piece, so a pattern that draws nothing leaves no empty block behind.
int Emit(void* context, const Point2& a, const Point2& b) {
    Emitter* e = static_cast<Emitter*>(context);
    if (e->blockFlag && e->blockIndex < 0 && BlockBegin(e) != 0) {
        e->failed = 1;
        return 1;
    }
    // Exact comparison is enough, since both ends of a dot are computed from the same numbers.
    const bool dot = a.x == b.x && a.y == b.y;
    EntityNewOfType(dot ? kTypeCodePoint : kTypeCodeLine);
    LegacyEntityRecord& r = EntityRecord();
    Point3 wa, wb;
    PointFromPatternSpace(Point3(a.x, a.y, 0.0), &wa);
    PointFromPatternSpace(Point3(b.x, b.y, 0.0), &wb);
    int status;
    if (e->blockFlag) {
        // Inside the block the pieces are in world coordinates; the reference is later placed at
        // the origin with scale 1 and no rotation, so they appear where they were computed.
        r.P1 = wa;
        r.P2 = wb;
        r.Normal[0] = 0.0;
        r.Normal[1] = 0.0;
        r.Normal[2] = 1.0;
        status = EntityAppendToBlock();
    } else {
        r.P1 = Point3(a.x, a.y, 0.0);
        r.P2 = Point3(b.x, b.y, 0.0);
        status = EntityAppendAndDraw();
        // Only pieces really appended are noted for a later erase.
        if (status == 0) e->direct.push_back(EntityLast(1));
    }
    if (status != 0) {
        e->failed = 1;
        return 1;
    }
    ++e->made;
    return 0;
}

// A broken or failed block: its end appended (the table stays whole) and its record erased.
void BlockAbandon(Emitter* e) {
    // Nothing to undo when no piece was made or the block could not be begun.
    if (e->blockIndex < 0) return;
    EntityNewOfType(kTypeCodeBlockEnd);
    // If even the end cannot be written, the append target is cleared by hand, because the record
    // it belongs to is erased next.
    if (EntityAppendToBlock() != 0) BlockTarget() = AppendTarget{};
    IgnoreResult(CurrentObjectRelease());
    TableEraseRecord(LegacyTableHandleOf(kLegacyTableBlock), e->blockIndex);
    e->blockIndex = -1;
}

}  // namespace

// Collects the previous selection, sweeps the current pattern over it and returns the block
// reference, or the last loose piece when the pattern makes no block. Null means nothing was kept:
// no pattern, a refused table, a break, a failure or no lines.
ObjectId HatchGenerate(int flags) {
    g_nothingMade = 0;
    g_refused = 0;
    g_lastBlock = kNullObjectId;
    HatchPatternTable* table = HatchPatternTableHolder();
    if (!table) return kNullObjectId;
    // The dialog's style takes the place of the pattern's own when the flag asks for it.
    const int style = (flags & kHatchDialogStyle) ? HatchDialogStyleGet() : table->style;
    HatchBoundary boundary;
    HatchBoundaryCollect(SelectionPreviousSet(), &boundary);
    Emitter e;
    e.blockFlag = table->blockFlag;
    const HatchSweepResult swept = HatchSweep(boundary, *table, style, &Emit, &e, 1);
    // The table is refused before the first piece is emitted, so there is no block or entity to
    // take back.
    if (swept.refused) {
        ConsolePrint("%s\n", MsgTextOr(kHatchPatternGroup, kPatternCannotAdvance,
                                       "A pattern line cannot be drawn over this area: its numbers are too "
                                       "large for its spacing or dashes."));
        g_refused = 1;
        return kNullObjectId;
    }
    ObjectId made = kNullObjectId;
    // True only for a stop by the user; a failed append also ends the sweep as broken but has
    // failed set.
    const bool broken = swept.broken && !e.failed;
    if (e.blockIndex >= 0) {
        if (broken || e.failed) {
            BlockAbandon(&e);
        } else {
            // The definition must be closed by its end record before a reference to it is made; if
            // that fails the record is erased and no reference follows.
            EntityNewOfType(kTypeCodeBlockEnd);
            const int ended = EntityAppendToBlock();
            IgnoreResult(CurrentObjectRelease());
            const int index = e.blockIndex;
            e.blockIndex = -1;
            if (ended != 0) {
                TableEraseRecord(LegacyTableHandleOf(kLegacyTableBlock), index);
            } else {
                // Recorded before the reference is appended, so the block's id is known even when
                // the reference fails.
                ObjectIdFromIndex(&g_lastBlock, index, kLegacyKindBlock, CurrentDatabaseWrapper());
                EntityNewOfType(kTypeCodeBlockRef);
                LegacyEntityRecord& r = EntityRecord();
                r.BlockIndex = static_cast<std::int16_t>(index);
                r.P1 = Point3();
                r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
                r.InsertRotation = 0.0;
                r.Normal[0] = 0.0;
                r.Normal[1] = 0.0;
                r.Normal[2] = 1.0;
                if (EntityAppendAndDraw() == 0) made = EntityLast(1);
            }
        }
    } else if (!e.direct.empty()) {
        if (broken || e.failed) {
            IgnoreResult(CurrentObjectRelease());  // the erase opens each object for write
            for (ObjectId id : e.direct) IgnoreResult(EntityEraseToggle(id));
        } else {
            // Loose pieces have no common owner, so the last one stands for the hatch.
            made = e.direct.back();
        }
    }
    if (made != kNullObjectId) return made;
    // After a break or a failure nothing is said about missing lines; that message would be
    // misleading.
    if (broken || e.failed) return kNullObjectId;
    // With this flag the reason is kept for HatchNothingMadeResult in place of a printed message.
    if (flags & kHatchReportNothing)
        g_nothingMade = swept.crossings > 0 ? kNothingMadeNoLines : kNothingMadeNoCrossings;
    else if (swept.crossings > 0)
        ConsolePrint("%s\n", Msg(kGenerateNoLines, "The pattern made no line inside the boundary."));
    else
        ConsolePrint("%s\n", Msg(kGenerateNoCrossings, "The pattern lines do not meet the boundary."));
    return kNullObjectId;
}

int HatchGenerateRefused() {
    return g_refused;
}

// Stays 0 unless the run had kHatchReportNothing set and ended without a hatch.
int HatchNothingMadeResult() {
    return g_nothingMade;
}

// Null when the pieces were made without a block or the block was given up.
ObjectId HatchLastBlockId() {
    return g_lastBlock;
}

// Height is cleared, so boundaries at different heights are all hatched as seen in the plane.
void PointToPatternSpace(const Point3& point, Point3* out) {
    PointWorldToUcsPlane(&point, out);
    out->z = 0.0;
}

void VectorToPatternSpace(const Vector3& vector, Vector3* out) {
    VectorWorldToUcsPlane(&vector, out);
    out->z = 0.0;
}

// The way back to world. Height is not cleared here; Emit passes 0, which puts its pieces in the
// plane.
void PointFromPatternSpace(const Point3& point, Point3* out) {
    PointUcsPlaneToWorld(&point, out);
}

}  // namespace drafter
