// Object snap: mode names, the search for snap candidates near a pick and the per-type candidates.
#include "input/object_snap.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/derivation.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/pick_query.h"
#include "input/point_input.h"

namespace drafter {

namespace {

ObjectSnapState g_snap{};
ObjectSnapHooks g_hooks{};
// The members used below are tested for null before they are called, so a host may fill in part of
// the table. Without an aperture service the search falls back on ApertureQuery.
ObjectSnapServices g_services{};
SnapObjectEntityFn g_objectEntityHook = nullptr;
// Holds the lone piece of an unfinished intersection between two calls of SnapEntry, so that the
// next pick can be paired with it. A search that runs to its end overwrites or clears it.
SnapCandidate g_kept{};
// Written when a search ends with a winner, so read it just after such a return. After a failed
// search it still holds an older winner.
SnapCandidate g_lastWinner{};

// ---- Mode keywords
// ------------------------------------------------------------------------------------------

// The built-in keyword list and table, used when the message file gives none.
constexpr const char* kModeKeywordsBuiltIn =
    "ENDpoint MIDpoint CENter NODe QUAdrant INTersection INSertion PERpendicular TANgent NEArest QUIck "
    "APParent NONe_ENDpoint MIDpoint CENter NODe QUAdrant INTersection INSertion PERpendicular TANgent "
    "NEArest QUIck APParent NONe";

// Rows are found by position: SnapModeParse takes keyword number n and reads row n - 1.
struct ModeEntry {
    std::uint32_t mask;
    int prompt;  // item of group 245
};
// The row order must follow the built-in keyword list. ENDpoint is keyword 1 and gets mask 1,
// PERpendicular is keyword 8 and gets 128 with the "to" prompt, and NONe is keyword 13 with mask 0
// and no prompt.
constexpr ModeEntry kModeTableBuiltIn[] = {
    {1, kSnapMsgPromptOf},
    {2, kSnapMsgPromptOf},
    {4, kSnapMsgPromptOf},
    {8, kSnapMsgPromptOf},
    {16, kSnapMsgPromptOf},
    {32, kSnapMsgPromptOf},
    {64, kSnapMsgPromptOf},
    {128, kSnapMsgPromptTo},
    {256, kSnapMsgPromptTo},
    {512, kSnapMsgPromptTo},
    {0x400, kSnapMsgPromptOf},
    {2048, kSnapMsgPromptOf},
    {0, 0},
};
constexpr int kModeTableBuiltInCount =
    static_cast<int>(sizeof kModeTableBuiltIn / sizeof kModeTableBuiltIn[0]);

// The mode table: message (0, 11) as 16-bit triples {mask low, mask high, prompt item}, or the built-in.
std::vector<ModeEntry> ModeTable() {
    std::vector<ModeEntry> table;
    int length = 0;
    const char* text =
        MsgTableLoaded() ? MsgTableLookup(kSnapKeywordGroup, kSnapKeywordTableItem, &length) : nullptr;
    // The length counts 16-bit units, three to a row. A missing text, or a length that does not
    // divide into whole rows, drops the message table altogether in favour of the built-in rows,
    // so a partly read table is not returned.
    if (text && length >= 3 && length % 3 == 0) {
        // Type-9 units in the machine's order, read without assuming their alignment.
        auto unit = [text](int i) {
            std::uint16_t u = 0;
            std::memcpy(&u, text + 2 * i, sizeof u);
            return static_cast<std::uint32_t>(u);
        };
        // The mask is split over two units, low half first: the units 0, 1, 4 give mask 0x10000
        // with prompt item 4.
        for (int i = 0; i + 2 < length; i += 3)
            table.push_back({unit(i) | (unit(i + 1) << 16), static_cast<int>(unit(i + 2))});
        return table;
    }
    table.assign(kModeTableBuiltIn, kModeTableBuiltIn + kModeTableBuiltInCount);
    return table;
}

// The list and the mode table fall back on the built-in ones independently, so a message file that
// changes one must keep it in step with the other.
std::string ModeKeywords() {
    return MsgTextOr(kSnapKeywordGroup, kSnapKeywordListItem, kModeKeywordsBuiltIn);
}

const char* Text245(int item, const char* fallback) {
    return MsgTextOr(kSnapMessageGroup, item, fallback);
}

// ---- The work record of a search
// ----------------------------------------------------------------------------

struct SnapWork {
    // Losing candidates count too, and a point of a thick entity counts twice, so the limit in
    // CountCheck measures the work done and not the points kept.
    int count;         // candidates offered
    Point3 pickEye;    // the pick in eye coordinates
    Point3 lastEye;    // the last point in eye coordinates
    Point3 pickWorld;  // the pick and the view direction in world coordinates
    Vector3 viewDirWorld;
    Point3 lastWorld;
    // Has a meaning only while status is 2; OfferOne takes the first candidate without looking at
    // it.
    double best;   // eye-space distance of the best candidate
    double bestZ;  // its user z
    int status;    // 0 nothing kept, 2 a candidate kept
    std::vector<SnapPiece> pieces;
    std::uint32_t modes;
    ObjectId entity;  // the entity examined, and the top-level entity that holds it
    ObjectId outer;
    Vector3 thickness;  // the thickness vector of the entity examined (local world)
    // Once set, SearchStops ends the walks and the search returns 0 whatever was kept.
    int tooMany;
    SnapCandidate winner;
};
// Points at the record on the stack of the running SnapCandidatesSearch and is null when none
// runs. The exported offer functions return at once while it is null; the local helpers use it
// unchecked, so they must be called from within a search.
SnapWork* g_work = nullptr;

// The entity transform stack of nested entities: the composed transform and its cached inverse.
struct MatrixLevel {
    Transform34 t;
    Transform34 inverse;
    bool inverseValid;
};
// A level holds the whole transform from its block's coordinates to the world, not just the step
// from its parent, so the helpers need to read the top level alone. An empty stack means that
// local and world coordinates are the same.
std::vector<MatrixLevel> g_matrices;

Transform34 IdentityTransform() {
    Transform34 t;
    TransformSetIdentity(&t);
    return t;
}

// The second t only fills the slot of the inverse. As inverseValid is false,
// TransformByEntityInverse works out the real inverse on first use.
void MatrixPush(const Transform34& t) {
    g_matrices.push_back({t, t, false});
    if (g_services.entityMatrixSet) g_services.entityMatrixSet(&t);
}
// A pop on an empty stack returns before the service is called, so the host gets no pop without a
// matching push.
void MatrixPop() {
    if (g_matrices.empty()) return;
    g_matrices.pop_back();
    if (g_services.entityMatrixPop) IgnoreResult(g_services.entityMatrixPop());
}

Point3 ToWorld(const Point3& local) {
    if (g_matrices.empty()) return local;
    Point3 out;
    TransformPoint(&out, &local, &g_matrices.back().t, 1);
    return out;
}
// Directions pass 0 where points pass 1, so that a block's offset is not added to them.
Vector3 ToWorldVector(const Vector3& local) {
    if (g_matrices.empty()) return local;
    Point3 in(local.x, local.y, local.z), out;
    TransformPoint(&out, &in, &g_matrices.back().t, 0);
    return Vector3(out.x, out.y, out.z);
}

Point3 WorldToEye(const Point3& world) {
    Point3 out;
    TransformPoint(&out, &world, &CurrentViewportGeometry()->viewTransform, 1);
    return out;
}
Vector3 WorldToEyeVector(const Vector3& v) {
    Point3 in(v.x, v.y, v.z), out;
    TransformPoint(&out, &in, &CurrentViewportGeometry()->viewTransform, 0);
    return Vector3(out.x, out.y, out.z);
}
Point3 EyeToWorld(const Point3& eye) {
    Point3 out;
    TransformPoint(&out, &eye, &CurrentViewportGeometry()->viewTransformInverse, 1);
    return out;
}

// Depth is left out, so two points count as near when they look near in the view.
double Planar(const Point3& a, const Point3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
// t is not limited: below 0 or above 1 gives a point of the line beyond the ends. The
// perpendicular foot in SegmentOffers and the view ray in ArcOffers rely on this.
Point3 Lerp(const Point3& a, const Point3& b, double t) {
    return Point3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}
Point3 Add(const Point3& p, const Vector3& v, double s = 1.0) {
    return Point3(p.x + s * v.x, p.y + s * v.y, p.z + s * v.z);
}
double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Sub(const Point3& a, const Point3& b) {
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Keeps the candidate when it beats the best so far.
void OfferOne(std::uint32_t mode, ObjectId entity, int value1, int value2, int extra, const Point3& world,
              std::int16_t typeCode) {
    SnapWork& w = *g_work;
    ++w.count;
    const Point3 eye = WorldToEye(world);
    const double d = Planar(eye, w.pickEye);
    Point3 user;
    PointWorldToUcsPlane(&world, &user);
    const double elevation = InputSpaceSettings()->elevation;
    // The first candidate wins outright, then a smaller eye distance wins. At equal distance
    // within the tolerance the point whose user z is closer to the elevation wins: with elevation
    // 0, the base at z 0 and the top at z 5 of a thick line seen from above tie, and the base is
    // taken. A tie in both keeps the earlier candidate.
    const bool wins = w.status != 2 || d < w.best ||
                      (std::fabs(w.best - d) <= std::fabs(w.best) * kSnapRelativeTolerance &&
                       std::fabs(user.z - elevation) < std::fabs(w.bestZ - elevation));
    if (!wins) return;
    w.best = d;
    w.bestZ = user.z;
    w.status = 2;
    SnapCandidate& c = w.winner;
    c.mode = static_cast<std::int32_t>(mode);
    c.typeCode = typeCode;
    c.entity = entity;
    c.value1 = value1;
    c.value2 = value2;
    c.extra = extra;
    c.point = user;
    c.eye = eye;
    c.valid = 1;
}

// ---- Per-curve candidates
// ------------------------------------------------------------------------------------

// A segment a-b (local world) under the edge modes; sub is its sub-entity value.
void SegmentOffers(std::uint32_t modes, const Point3& a, const Point3& b, int sub) {
    SnapWork& w = *g_work;
    const ObjectId id = w.entity;
    if (modes & kSnapModeEnd) {
        // The second value tells the ends apart, 0 for a and 1 for b. The points go in as local
        // ones because SnapCandidateOffer applies the block transform itself; transforming them
        // here would apply it twice.
        SnapCandidateOffer(kSnapModeEnd, id, sub, 0, 0, &a);
        SnapCandidateOffer(kSnapModeEnd, id, sub, 1, 0, &b);
    }
    if (modes & kSnapModeMid) {
        const Point3 m = Lerp(a, b, 0.5);
        SnapCandidateOffer(kSnapModeMid, id, sub, 0, 0, &m);
    }
    const Point3 ae = WorldToEye(ToWorld(a));
    const Point3 be = WorldToEye(ToWorld(b));
    if (modes & kSnapNearest) {
        const double dx = be.x - ae.x, dy = be.y - ae.y;
        const double len2 = dx * dx + dy * dy;
        // t is found in the view but applied to the local ends; the transforms are affine, so the
        // ratio along the segment is the same in both. A pick at (3, 4) over a segment seen from
        // (0, 0) to (10, 0) gives 30 / 100 = 0.3. A segment seen end-on has no length in the view
        // and takes its start.
        double t = len2 > 0.0 ? ((w.pickEye.x - ae.x) * dx + (w.pickEye.y - ae.y) * dy) / len2 : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const Point3 n = Lerp(a, b, t);
        SnapCandidateOffer(kSnapNearest, id, sub, 0, 0, &n);
    }
    if (modes & kSnapPerpendicular) {
        Point3 last;
        TransformByEntityInverse(&w.lastWorld, &last);
        const Vector3 d = Sub(b, a);
        const double len2 = Dot(d, d);
        if (len2 > 0.0) {
            // The foot is not held to the segment: from (0, 0) to (4, 0) with the last point at
            // (6, 3), t is 24 / 16 = 1.5 and the foot (6, 0) lies past the end.
            const double t = Dot(Sub(last, a), d) / len2;
            const Point3 f = Lerp(a, b, t);
            SnapCandidateOffer(kSnapPerpendicular, id, sub, 0, 0, &f);
        }
    }
    // An intersection needs a partner that may not have been read yet, so the segment is stored
    // here and paired by IntersectPieces after the walk.
    if (modes & kSnapIntersectionModes) {
        SnapPiece piece{};
        piece.kind = kSnapPieceSegment;
        piece.entity = id;
        piece.subEntity = sub;
        piece.a = a;
        piece.b = b;
        SnapPieceAdd(&piece);
    }
}

// Brings an angle into one turn counted from 0, so -90 degrees becomes 270. A tiny negative value
// can round up to a full turn.
double NormalizedAngle(double a) {
    a = std::fmod(a, FullTurn);
    return a < 0.0 ? a + FullTurn : a;
}

// 1 when angle lies on the arc from start counter-clockwise to end (full: every angle).
bool OnArc(double angle, double start, double end, bool full) {
    if (full) return true;
    // Both angles are measured from the start, so an arc across angle 0 needs no case of its own.
    // From 270 to 90 degrees the sweep is 180: angle 0 lies 90 past the start and is on the arc,
    // angle 180 lies 270 past it and is not.
    const double sweep = NormalizedAngle(end - start);
    const double at = NormalizedAngle(angle - start);
    // An angle a rounding error before the start comes out just under a full turn; the second test
    // lets it count as the start.
    return at <= sweep + 1e-12 || at >= FullTurn - 1e-12;
}

// An arc or circle: centre (x, y) and radius in the plane of ocs (plane coordinates to local world), at z,
// angles in that plane. sub is its sub-entity value.
void ArcOffers(std::uint32_t modes, const Transform34& ocs, const Point3& centre, double radius, double start,
               double end, bool full, int sub) {
    SnapWork& w = *g_work;
    const ObjectId id = w.entity;
    auto at = [&](double angle) {
        const Point3 p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
        Point3 out;
        TransformPoint(&out, &p, &ocs, 1);
        return out;
    };
    Point3 c;
    TransformPoint(&c, &centre, &ocs, 1);
    // A full circle has neither ends nor a middle, so these two modes offer nothing for it even
    // when their bits are set.
    if (!full) {
        if (modes & kSnapModeEnd) {
            const Point3 s = at(start), e = at(end);
            SnapCandidateOffer(kSnapModeEnd, id, sub, 0, 0, &s);
            SnapCandidateOffer(kSnapModeEnd, id, sub, 1, 0, &e);
        }
        if (modes & kSnapModeMid) {
            // Half the sweep is added to the start instead of taking the mean of the two angles.
            // From 270 to 90 degrees this gives 360, the point at angle 0; the mean would be 180,
            // on the opposite side.
            const Point3 m = at(start + NormalizedAngle(end - start) / 2.0);
            SnapCandidateOffer(kSnapModeMid, id, sub, 0, 0, &m);
        }
    }
    if (modes & kSnapModeCentre) SnapCandidateOffer(kSnapModeCentre, id, sub, 0, 0, &c);
    // The quadrants are those of the plane's own axes, not of the view, and the second value keeps
    // their number, 0 to 3.
    if (modes & kSnapModeQuadrant)
        for (int q = 0; q < 4; ++q)
            if (OnArc(q * QuarterTurn, start, end, full)) {
                const Point3 p = at(q * QuarterTurn);
                SnapCandidateOffer(kSnapModeQuadrant, id, sub, q, 0, &p);
            }
    // The last point in the arc's plane.
    Transform34 inverse;
    InvertTransform(&inverse, &ocs);
    Point3 lastLocal, lastPlane;
    // The way into the arc's plane takes two steps: back through the block transform to local
    // world, then through the inverse of ocs. The nearest point below goes the same way.
    TransformByEntityInverse(&w.lastWorld, &lastLocal);
    TransformPoint(&lastPlane, &lastLocal, &inverse, 1);
    const double lx = lastPlane.x - centre.x, ly = lastPlane.y - centre.y;
    const double ld = std::hypot(lx, ly);
    // The line from the last point through the centre cuts the circle twice, on the near side (k =
    // 0) and on the far side (k = 1), and both are feet. A last point on the centre gives no
    // direction, so nothing is offered.
    if ((modes & kSnapPerpendicular) && ld > 0.0) {
        const double a = std::atan2(ly, lx);
        for (int k = 0; k < 2; ++k)
            if (OnArc(a + k * HalfTurn, start, end, full)) {
                const Point3 p = at(a + k * HalfTurn);
                SnapCandidateOffer(kSnapPerpendicular, id, sub, k, 0, &p);
            }
    }
    if ((modes & kSnapTangent) && ld > radius && radius > 0.0) {
        const double a = std::atan2(ly, lx);
        // The radius to a tangent point is square to the tangent, so the angle at the centre has
        // the cosine radius / distance: radius 1 and distance 2 give 60 degrees to either side.
        // The test ld > radius keeps the ratio below 1 and leaves out a last point on or inside
        // the circle.
        const double off = std::acos(radius / ld);
        for (int k = 0; k < 2; ++k) {
            const double angle = a + (k == 0 ? off : -off);
            if (OnArc(angle, start, end, full)) {
                const Point3 p = at(angle);
                SnapCandidateOffer(kSnapTangent, id, sub, k, 0, &p);
            }
        }
    }
    if (modes & kSnapNearest) {
        // The point of the circle nearest the pick as seen along the view, in the arc's plane.
        Point3 pickLocal, pickPlane, aheadLocal, aheadPlane;
        TransformByEntityInverse(&w.pickWorld, &pickLocal);
        const Point3 ahead = Add(w.pickWorld, w.viewDirWorld);
        TransformByEntityInverse(&ahead, &aheadLocal);
        TransformPoint(&pickPlane, &pickLocal, &inverse, 1);
        TransformPoint(&aheadPlane, &aheadLocal, &inverse, 1);
        // Where the view ray meets the plane z = centre.z; along the plane when the ray lies in it.
        const double dz = aheadPlane.z - pickPlane.z;
        Point3 hit = pickPlane;
        if (std::fabs(dz) > 1e-12) {
            // With the pick at height 5 over the plane's origin, the point ahead at 4 and the arc
            // at 0, dz is -1 and t is 5, five steps along the view. t may be negative, as the pick
            // can lie on either side of the arc's plane.
            const double t = (centre.z - pickPlane.z) / dz;
            hit = Lerp(pickPlane, aheadPlane, t);
        }
        double angle = std::atan2(hit.y - centre.y, hit.x - centre.x);
        if (!OnArc(angle, start, end, full)) {
            // The remainder is the shorter way round: 350 degrees against a start of 10 counts as
            // 20, not 340. A pick beside the arc so goes to the end that is nearer by angle.
            const double toStart = std::fabs(std::remainder(angle - start, FullTurn));
            const double toEnd = std::fabs(std::remainder(angle - end, FullTurn));
            angle = toStart <= toEnd ? start : end;
        }
        const Point3 p = at(angle);
        SnapCandidateOffer(kSnapNearest, id, sub, 0, 0, &p);
    }
    if (modes & kSnapIntersectionModes) {
        SnapPiece piece{};
        piece.kind = kSnapPieceArc;
        piece.entity = id;
        piece.subEntity = sub;
        piece.centre = c;
        Point3 ox, oy;
        // The axes run from the centre to the points at 0 and 90 degrees, so they carry the radius
        // in their length as well as the arc's orientation. ToEye and EyeOnArc depend on both.
        const Point3 ux(centre.x + radius, centre.y, centre.z), uy(centre.x, centre.y + radius, centre.z);
        TransformPoint(&ox, &ux, &ocs, 1);
        TransformPoint(&oy, &uy, &ocs, 1);
        piece.xAxis = Sub(ox, c);
        piece.yAxis = Sub(oy, c);
        // A circle is stored as 0 to a full turn because EyeOnArc recognises it by the difference
        // of the two angles.
        piece.start = full ? 0.0 : start;
        piece.end = full ? FullTurn : end;
        SnapPieceAdd(&piece);
    }
}

// The transform of the object coordinate system of the record's normal (plane to local world).
Transform34 OcsOf(const double normal[3]) {
    Transform34 t;
    const Vector3 n(normal[0], normal[1], normal[2]);
    TransformFromNormal(&t, &n);
    return t;
}

Vector3 ThicknessVector(const LegacyEntityRecord& r) {
    // The zero vector tells SnapCandidateOffer that there is no second copy to offer. Otherwise
    // the normal is brought to the length of the thickness: normal (0, 0, 2) with thickness 3
    // gives (0, 0, 3). A zero normal has no direction and falls back on z.
    if (r.Thickness == 0.0) return Vector3(0.0, 0.0, 0.0);
    const Vector3 n(r.Normal[0], r.Normal[1], r.Normal[2]);
    const double len = std::sqrt(Dot(n, n));
    if (len == 0.0) return Vector3(0.0, 0.0, r.Thickness);
    return Vector3(n.x * r.Thickness / len, n.y * r.Thickness / len, n.z * r.Thickness / len);
}

// A bulged polyline segment from a to b (plane coordinates): its circle, start and end angles.
void BulgeArc(const Point3& a, const Point3& b, double bulge, Point3* centre, double* radius, double* start,
              double* end) {
    // The caller must rule out a zero bulge and a zero chord, since both would end in a division
    // by zero.
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    // The bulge is the tangent of a quarter of the included angle. A bulge of 1 from (0, 0) to (2,
    // 0) is a half turn: the radius is 2 / 2 = 1, h is about 0 and the centre is (1, 0).
    const double theta = 4.0 * std::atan(bulge);  // signed included angle
    const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
    const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
    // Distance from the chord's middle to the centre, on the left for a positive bulge.
    const double h = r * std::cos(std::fabs(theta) / 2.0) * (bulge > 0 ? 1.0 : -1.0);
    const double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
    const double sign = std::fabs(bulge) > 1.0 ? -1.0 : 1.0;
    *centre = Point3(mx + sign * h * ux, my + sign * h * uy, a.z);
    *radius = r;
    const double sa = std::atan2(a.y - centre->y, a.x - centre->x);
    const double sb = std::atan2(b.y - centre->y, b.x - centre->x);
    // ArcOffers and OnArc take arcs counter-clockwise from start to end, so a clockwise segment,
    // with a negative bulge, has its ends swapped. End candidate 0 of such a segment is therefore
    // its second vertex.
    if (bulge > 0) {
        *start = sa;
        *end = sb;
    } else {
        *start = sb;
        *end = sa;
    }
}

// ---- The aperture
// ---------------------------------------------------------------------------------------------

// The entities of the entity index's box query whose display-list vectors in the current viewport meet the
// square of halfPixels around the pick (scaled by the driver's device units per pixel).
int ApertureQuery(const Point3* pick, int halfPixels, ObjectId* out, int max) {
    Point3 eye;
    PointToEye(pick, &eye);
    int px = 0, py = 0;
    // A pick that has no pixel finds no entities; the caller cannot tell this from an empty
    // aperture.
    if (EyeToPixel(eye.x, eye.y, &px, &py) != 0) return 0;
    const double factor = DisplayDriver().pixelFactor > 0.0 ? DisplayDriver().pixelFactor : 1.0;
    // With 5 half pixels and a driver factor of 2 the square reaches 10 device units to each side.
    // A factor of 0 or less counts as 1.
    const auto half = static_cast<std::int32_t>(halfPixels * factor);
    const PickRegion region = PickRegionBox(kPickRegionCrossing, px - half, py - half, px + half, py + half);
    int n = 0;
    EntityIndexBoxQuery query;
    // The index query narrows the field by box and PickCandidateTest then decides. The loop also
    // ends when out is full, and the query is released on both ways out.
    for (ObjectId id = EntityIndexBoxQueryFirst(&query, region.box); id && n < max;
         id = EntityIndexBoxQueryNext(&query))
        if (PickCandidateTest(&region, id, nullptr)) out[n++] = id;
    EntityIndexBoxQueryRelease(&query);
    return n;
}

// ---- The entity walk
// ---------------------------------------------------------------------------------------

bool SearchStops() {
    const SnapWork& w = *g_work;
    if (w.tooMany) return true;
    // Quick mode is content with the first kept candidate, except when intersections are wanted:
    // those come from the pieces after the walk, and stopping early would lose the partner.
    return (w.modes & kSnapQuick) && w.status == 2 && !(w.modes & kSnapIntersectionModes);
}

void CountCheck() {
    SnapWork& w = *g_work;
    // Going over the limit throws away the count, the kept candidate and the pieces, and tooMany
    // keeps the message from being printed again. The check runs after an edge or an entity and
    // not per offer, so the count can pass the limit by a few.
    if (w.count > kSnapCandidateLimit && !w.tooMany) {
        MessagePrint(Text245(kSnapMsgTooMany, "Too many objects in the aperture: no snap point.\n"));
        w.tooMany = 1;
        w.count = 0;
        w.status = 0;
        w.pieces.clear();
    }
}

struct VertexData {
    Point3 p;
    double bulge;
    std::int16_t flags;
    std::int16_t faceVertex[4];
};

void PolylineCandidates(std::uint32_t modes) {
    // A copy, because EntityReadNext replaces the current record while the header's flags, normal
    // and elevation are still needed.
    const LegacyEntityRecord header = EntityRecord();
    SnapWork& w = *g_work;
    const ObjectId id = w.entity;
    const std::int16_t flags = header.PolylineFlags;
    std::vector<VertexData> vertices;
    // The vertices are gathered before anything is offered, which leaves the reader past them.
    // BlockContents seeks back afterwards, and the top-level loop loads its next entity by id.
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeVertex) break;
        VertexData v{};
        v.p = r.P2;
        v.bulge = r.Bulge;
        v.flags = r.VertexFlags;
        for (int i = 0; i < 4; ++i) v.faceVertex[i] = r.FaceVertex[i];
        vertices.push_back(v);
    }
    const bool echo = InputShouldEchoPrompts() != 0;
    constexpr std::int16_t kPolygonMesh = 0x10, kPolyFace = 0x40, kPolyline3d = 0x08, kClosed = 0x01;
    if (flags & kPolyFace) {
        if (echo && header.MeshCountM > kSnapMeshReportLimit)
            ConsolePrint(
                Text245(kSnapMsgPolyfaceMesh, "The polyface mesh has %d vertices: searching them all.\n"),
                static_cast<int>(header.MeshCountM));
        std::vector<Point3> positions;
        // Bits 0x80 and 0x40 together mark a position; 0x80 alone marks a face, whose numbers
        // refer to the positions counted from 1. Two passes are made so that the positions are
        // complete before a face uses them.
        for (const VertexData& v : vertices)
            if ((v.flags & 0xC0) == 0xC0) positions.push_back(v.p);
        int face = 0;
        for (const VertexData& v : vertices) {
            if ((v.flags & 0xC0) != 0x80) continue;
            int n = 0;
            while (n < 4 && v.faceVertex[n] != 0) ++n;
            for (int i = 0; i < n && !SearchStops(); ++i) {
                // A face ends at its first zero number, so a triangle has n = 3 and its last edge
                // returns to the first vertex. The sign hides just the edge that starts there: in
                // 1, -2, 3 the edge from 2 to 3 is passed over and the other two are offered.
                const int from = v.faceVertex[i], to = v.faceVertex[(i + 1) % n];
                if (from < 0) continue;  // an invisible edge
                const int ia = std::abs(from) - 1, ib = std::abs(to) - 1;
                // A number beyond the positions that were read loses its edge, so a damaged face
                // does not index past the list.
                if (ia >= static_cast<int>(positions.size()) || ib >= static_cast<int>(positions.size()))
                    continue;
                // Four numbers are set aside for a face, hidden edges included, so edge 1 of face
                // 2 is sub-entity 9 whatever is visible.
                SegmentOffers(modes, positions[ia], positions[ib], face * 4 + i);
                CountCheck();
            }
            ++face;
        }
        return;
    }
    if (flags & kPolygonMesh) {
        const int m = header.MeshCountM, n = header.MeshCountN;
        if (echo && m * n > kSnapMeshReportLimit)
            ConsolePrint(Text245(kSnapMsgMesh, "The mesh has %d by %d vertices: searching them all.\n"), m,
                         n);
        // The lambda below indexes without a check, so a mesh with fewer vertices than its counts
        // promise offers nothing.
        if (m <= 0 || n <= 0 || static_cast<int>(vertices.size()) < m * n) return;
        const bool closedM = (flags & 0x01) != 0, closedN = (flags & 0x20) != 0;
        auto at = [&](int i, int j) { return vertices[static_cast<std::size_t>(i * n + j)].p; };
        for (int i = 0; i < m && !SearchStops(); ++i)
            for (int j = 0; j < n && !SearchStops(); ++j) {
                // A vertex stands for the edge to its next neighbour in each direction, and the
                // last one wraps to the first only in a closed mesh. In a mesh with n = 4, vertex
                // (1, 2) is number 6 and its edges are sub-entities 12 and 13.
                if (j + 1 < n || closedN) SegmentOffers(modes, at(i, j), at(i, (j + 1) % n), 2 * (i * n + j));
                if (i + 1 < m || closedM)
                    SegmentOffers(modes, at(i, j), at((i + 1) % m, j), 2 * (i * n + j) + 1);
                CountCheck();
            }
        return;
    }
    // Spline frame control points are not drawn.
    std::vector<VertexData> drawn;
    for (const VertexData& v : vertices)
        if (!(v.flags & 0x10)) drawn.push_back(v);
    const bool is3d = (flags & kPolyline3d) != 0;
    // The vertices of a 3D polyline are used as they stand. The others lie in the plane of the
    // header's normal and take their z from the header's elevation, not from the vertex.
    const Transform34 ocs = is3d ? IdentityTransform() : OcsOf(header.Normal);
    const std::size_t count = drawn.size();
    // A closed polyline has one more segment, from the last vertex back to the first. The test for
    // no vertices is needed because count is unsigned and count - 1 would wrap to a huge number.
    const std::size_t segments = (flags & kClosed) ? count : (count > 0 ? count - 1 : 0);
    // An open polyline with one vertex has no segments, so its point is offered as an end here.
    if (count == 1) {
        Point3 p = drawn[0].p;
        if (!is3d) p.z = header.Elevation;
        Point3 world;
        TransformPoint(&world, &p, &ocs, 1);
        if (modes & kSnapModeEnd) SnapCandidateOffer(kSnapModeEnd, id, 0, 0, 0, &world);
    }
    for (std::size_t i = 0; i < segments && !SearchStops(); ++i) {
        Point3 a = drawn[i].p, b = drawn[(i + 1) % count].p;
        if (!is3d) a.z = b.z = header.Elevation;
        const double bulge = is3d ? 0.0 : drawn[i].bulge;
        const int sub = static_cast<int>(i);
        // Two vertices on the same spot have no circle, whatever the bulge, and BulgeArc would
        // divide by their zero chord; such a segment takes the straight branch.
        if (bulge != 0.0 && std::hypot(b.x - a.x, b.y - a.y) > 0.0) {
            Point3 centre;
            double radius = 0, start = 0, end = 0;
            BulgeArc(a, b, bulge, &centre, &radius, &start, &end);
            ArcOffers(modes & (kSnapArcGate | kSnapCurveModes), ocs, centre, radius, start, end, false, sub);
        } else {
            Point3 wa, wb;
            TransformPoint(&wa, &a, &ocs, 1);
            TransformPoint(&wb, &b, &ocs, 1);
            SegmentOffers(modes & kSnapEdgeModes, wa, wb, sub);
        }
        CountCheck();
    }
}

// The four-corner entities, faces and viewport entities: corners and edges.
void QuadOffers(std::uint32_t modes, const Point3 corners[4], const bool visible[4]) {
    for (int i = 0; i < 4 && !SearchStops(); ++i) {
        // A hidden edge offers neither middle nor ends, but a corner is still offered when the
        // other edge that meets there is visible.
        if (!visible[i]) continue;
        SegmentOffers(modes & kSnapEdgeModes, corners[i], corners[(i + 1) % 4], i);
    }
}

ObjectId BlockIdOf(int index) {
    ObjectId id = kNullObjectId;
    if (ObjectIdFromIndexSlow(&id, index, kLegacyKindBlock, nullptr) != 0) return kNullObjectId;
    return id;
}

// The blocks being walked, outermost first. A push must be matched by a pop, or the block would
// look open to later references and be passed over.
std::vector<ObjectId> g_openBlocks;
constexpr std::size_t kBlockNestingMax = 32;

void ExamineCurrent(std::uint32_t modes);

// The block's entities under the reference's transform (the array's instances each in turn).
void BlockContents(std::uint32_t modes, const LegacyEntityRecord& ref) {
    const ObjectId blockId = BlockIdOf(ref.BlockIndex);
    if (blockId == kNullObjectId || g_openBlocks.size() >= kBlockNestingMax) return;
    for (const ObjectId open : g_openBlocks)
        if (open == blockId) return;  // a block that holds itself (a damaged drawing)
    const Point3 base = BlockRecordOriginOf(blockId);
    const double c = std::cos(ref.InsertRotation), s = std::sin(ref.InsertRotation);
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    const Point3 at(ref.P1.x, ref.P1.y, ref.Elevation);
    Transform34 insertion, toBase;
    TransformFromInsertion(&insertion, &at, ref.Scale, axes, nullptr);
    TransformSetIdentity(&toBase);
    const Point3 back(-base.x, -base.y, -base.z);
    SetTransformTranslation(&toBase, &back);
    Transform34 placement;
    // The block's base point is moved to the origin before scale, rotation and insertion apply, so
    // that the base lands on the insertion point.
    ComposeTransforms(&placement, &toBase, &insertion);
    const Transform34 plane = OcsOf(ref.Normal);
    // Read before the first push, so that each instance of the array is combined with the level
    // that holds the reference and not with that of a sibling instance.
    const Transform34 outer = g_matrices.empty() ? IdentityTransform() : g_matrices.back().t;
    const int columns = ref.Columns > 1 ? ref.Columns : 1;
    const int rows = ref.Rows > 1 ? ref.Rows : 1;
    g_openBlocks.push_back(blockId);
    for (int row = 0; row < rows && !SearchStops(); ++row)
        for (int column = 0; column < columns && !SearchStops(); ++column) {
            Transform34 offset;
            TransformSetIdentity(&offset);
            // The step is turned by the insertion angle already: at 90 degrees with a column
            // spacing of 10, column 1 moves by (0, 10). It therefore comes after the placement,
            // which would turn and scale it again, and before the tilt of the normal.
            const Point3 shift(column * c * ref.SpanWidth - row * s * ref.SpanHeight,
                               column * s * ref.SpanWidth + row * c * ref.SpanHeight, 0.0);
            SetTransformTranslation(&offset, &shift);
            Transform34 t;
            ComposeTransforms(&t, &placement, &offset);
            ComposeTransforms(&t, &t, &plane);
            ComposeTransforms(&t, &t, &outer);
            MatrixPush(t);
            // The block is read anew for each instance, because its points go through a different
            // transform every time.
            IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
            while (!SearchStops() && EntityReadNext() == 0) {
                if (EntityRecord().TypeCode == kTypeCodeBlockEnd) break;
                // Position, type and the follow flag are saved before ExamineCurrent, which can
                // leave another record loaded.
                const ReaderPosition resume = EntityReaderPosition();
                const EntityTypeCode type = EntityRecord().TypeCode;
                const bool follows = EntityRecord().EntitiesFollow != 0;
                ExamineCurrent(modes);
                // A nested reference or a polyline moved the reader: back to where the walk stood, then
                // past what followed the entity (vertices, attributes) up to its sequence end.
                EntityReaderSeek(resume);
                if (type == kTypeCodePolyline || (type == kTypeCodeBlockRef && follows)) {
                    while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeSeqEnd) {
                    }
                }
            }
            MatrixPop();
        }
    g_openBlocks.pop_back();
}

// The candidates of the entity the reader stands on (its record loaded).
void ExamineCurrent(std::uint32_t modes) {
    SnapWork& w = *g_work;
    const LegacyEntityRecord& r = EntityRecord();
    const EntityTypeCode type = r.TypeCode;
    if (type <= 0) return;
    // A block reference goes on even when its own layer is off, since the entities in it are
    // tested against their own layers when the walk reaches them.
    if (type != kTypeCodeDimension && type != kTypeCodeBlockRef && type != kTypeCodeBlockEnd &&
        LayerColourOf(r.LayerIndex) <= 0)
        return;  // off layers are skipped
    // Must be set before the candidates are worked out: the offer helpers take their id from here.
    // A point found inside a block so names the nested entity and not the reference.
    w.entity = EntityState().CurrentEntityId;
    SnapTypeCandidates(modes, &w.pickEye, &w.lastEye, 0);
    CountCheck();
}

// ---- Intersections of the kept pieces
// ----------------------------------------------------------------------

struct EyePiece {
    // Borrowed from the piece list of the search, which owns it.
    const SnapPiece* piece;
    bool arc;
    bool flat;      // an arc seen face-on (a circle in the view)
    Point3 a, b;    // segment ends in eye coordinates
    Point3 centre;  // arc centre in eye coordinates
    Vector3 x, y;   // arc axes in eye coordinates
    double radius;
};

EyePiece ToEye(const SnapPiece& p) {
    EyePiece e{};
    e.piece = &p;
    e.arc = p.kind == kSnapPieceArc;
    if (!e.arc) {
        e.a = WorldToEye(p.a);
        e.b = WorldToEye(p.b);
        return e;
    }
    e.centre = WorldToEye(p.centre);
    e.x = WorldToEyeVector(p.xAxis);
    e.y = WorldToEyeVector(p.yAxis);
    const double rx = std::hypot(e.x.x, e.x.y), ry = std::hypot(e.y.x, e.y.y);
    e.radius = rx;
    const double tol = 1e-9 * (1.0 + rx);
    // Both axes must lie in the view plane, be equally long and be square to each other. Otherwise
    // the arc looks like an ellipse, and Meet finds no points on it. The tolerance grows with the
    // radius.
    e.flat = std::fabs(e.x.z) <= tol && std::fabs(e.y.z) <= tol && std::fabs(rx - ry) <= tol &&
             std::fabs(e.x.x * e.y.x + e.x.y * e.y.y) <= tol * (1.0 + rx);
    return e;
}

// The arc's angle of an eye point of its circle, and whether it lies on the arc.
bool EyeOnArc(const EyePiece& e, double x, double y) {
    const double dx = x - e.centre.x, dy = y - e.centre.y;
    const double r2 = e.radius * e.radius;
    if (r2 <= 0.0) return false;
    // The axes are as long as the radius, so dividing by its square leaves the cosine and sine.
    // With axes (2, 0) and (0, 2), a point 2 above the centre gives 0 and 4 / 4 = 1, which is 90
    // degrees. Measuring along the axes also holds for an arc that is turned or seen from behind.
    const double cosine = (dx * e.x.x + dy * e.x.y) / r2;
    const double sine = (dx * e.y.x + dy * e.y.y) / r2;
    const SnapPiece& p = *e.piece;
    const bool full = p.end - p.start >= FullTurn - 1e-12;
    return OnArc(std::atan2(sine, cosine), p.start, p.end, full);
}

// The eye z of the piece at an eye point (x, y) on it.
double EyeZ(const EyePiece& e, double x, double y) {
    // Meet returns points for face-on circles only, and such a circle has one depth all round.
    if (e.arc) return e.centre.z;
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment seen end-on has no length in the view and gives the depth of its first end.
    const double t = len2 > 0.0 ? ((x - e.a.x) * dx + (y - e.a.y) * dy) / len2 : 0.0;
    return e.a.z + t * (e.b.z - e.a.z);
}

// The eye points (x, y) where two pieces meet in the view.
std::vector<Point2> Meet(const EyePiece& p, const EyePiece& q) {
    std::vector<Point2> out;
    constexpr double eps = 1e-9;
    if (!p.arc && !q.arc) {
        const double rx = p.b.x - p.a.x, ry = p.b.y - p.a.y;
        const double sx = q.b.x - q.a.x, sy = q.b.y - q.a.y;
        const double den = rx * sy - ry * sx;
        // The bound is relative to the size of the products, so the test for parallels works alike
        // for long and short segments. Segments that lie on each other end here too and give no
        // point.
        if (std::fabs(den) <= 1e-15 * (std::fabs(rx * sy) + std::fabs(ry * sx) + 1e-300)) return out;
        // For (0, 0)-(4, 0) and (1, -1)-(1, 3) den is 16, and t and u are both 4 / 16 = 0.25,
        // which gives the point (1, 0).
        const double t = ((q.a.x - p.a.x) * sy - (q.a.y - p.a.y) * sx) / den;
        const double u = ((q.a.x - p.a.x) * ry - (q.a.y - p.a.y) * rx) / den;
        // Both parameters must lie within their segments; the small margin lets segments that just
        // touch at their ends count as meeting.
        if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) return out;
        out.push_back(Point2{p.a.x + t * rx, p.a.y + t * ry});
        return out;
    }
    // The result does not say which piece came first, so swapping the arguments leaves one mixed
    // case to solve.
    if (p.arc && !q.arc) return Meet(q, p);
    if (!p.arc) {
        // Segment p with circle q.
        if (!q.flat) return out;
        const double dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
        const double fx = p.a.x - q.centre.x, fy = p.a.y - q.centre.y;
        const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy),
                     c = fx * fx + fy * fy - q.radius * q.radius;
        if (a <= 0.0) return out;
        double disc = b * b - 4 * a * c;
        if (disc < 0.0) {
            // Rounding can make a line that touches the circle come out slightly negative. Within
            // the tolerance it is taken as touching, and with disc at 0 the loop below stops after
            // one point.
            if (disc < -1e-12 * b * b) return out;
            disc = 0.0;
        }
        const double root = std::sqrt(disc);
        for (const double t : {(-b - root) / (2 * a), (-b + root) / (2 * a)}) {
            if (t < -eps || t > 1 + eps) continue;
            const double x = p.a.x + t * dx, y = p.a.y + t * dy;
            if (EyeOnArc(q, x, y)) out.push_back(Point2{x, y});
            if (disc == 0.0) break;
        }
        return out;
    }
    // Two circles.
    if (!p.flat || !q.flat) return out;
    const double dx = q.centre.x - p.centre.x, dy = q.centre.y - p.centre.y;
    const double d = std::hypot(dx, dy);
    // Circles too far apart, or one inside the other, have no common point. Equal centres are
    // refused as well, even for equal radii, which also keeps d out of the divisions below as
    // zero.
    if (d <= 0.0 || d > p.radius + q.radius + eps || d < std::fabs(p.radius - q.radius) - eps) return out;
    // a is the distance from p's centre, along the line of centres, to the chord through the two
    // points, and h is half that chord. Radii 5 and 5 with centres 8 apart give a = 64 / 16 = 4
    // and h = 3.
    const double a = (p.radius * p.radius - q.radius * q.radius + d * d) / (2 * d);
    const double h2 = p.radius * p.radius - a * a;
    // Circles that just touch may give a value slightly below 0; h is then 0 and a single point
    // results.
    const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    const double mx = p.centre.x + a * dx / d, my = p.centre.y + a * dy / d;
    for (const double sign : {1.0, -1.0}) {
        const double x = mx + sign * h * (-dy) / d, y = my + sign * h * dx / d;
        if (EyeOnArc(p, x, y) && EyeOnArc(q, x, y)) out.push_back(Point2{x, y});
        if (h == 0.0) break;
    }
    return out;
}

void IntersectPieces() {
    SnapWork& w = *g_work;
    std::vector<EyePiece> eye;
    eye.reserve(w.pieces.size());
    for (const SnapPiece& p : w.pieces) eye.push_back(ToEye(p));
    for (std::size_t i = 0; i < eye.size() && !w.tooMany; ++i)
        for (std::size_t j = i + 1; j < eye.size() && !w.tooMany; ++j) {
            const SnapPiece& p = *eye[i].piece;
            const SnapPiece& q = *eye[j].piece;
            // A piece does not meet itself, but two parts of one entity do, so the shared corner
            // of two polyline segments is found. The test also drops the kept piece of a first try
            // when the same edge is picked again.
            if (p.entity == q.entity && p.subEntity == q.subEntity) continue;
            for (const Point2& m : Meet(eye[i], eye[j])) {
                const double zp = EyeZ(eye[i], m.x, m.y), zq = EyeZ(eye[j], m.x, m.y);
                // Crossing in the view is not enough for a true intersection: the depths must
                // agree too, within a bound that grows with them.
                const bool meets = std::fabs(zp - zq) <= 1e-9 * (1.0 + std::fabs(zp) + std::fabs(zq));
                std::uint32_t mode = 0;
                // Pieces that cross at different depths can be offered only as apparent. If true
                // intersections were not asked for, a real meeting is offered as apparent as well.
                if ((w.modes & kSnapModeIntersection) && meets)
                    mode = kSnapModeIntersection;
                else if (w.modes & kSnapModeApparent)
                    mode = kSnapModeApparent;
                if (!mode) continue;
                // The depth of the first piece is used, so an apparent point lies on p and merely
                // appears to lie on q.
                const Point3 world = EyeToWorld(Point3(m.x, m.y, zp));
                // For a pair the second value carries the other entity's id and extra its
                // sub-entity, which WinnerDerivation unpacks. OfferOne is called directly because
                // the point is in world coordinates already and takes no thickness.
                OfferOne(mode, p.entity, p.subEntity, static_cast<int>(q.entity), q.subEntity, world, 0);
                CountCheck();
            }
        }
}

}  // namespace

// ---- Module state
// ------------------------------------------------------------------------------------------

ObjectSnapState& ObjectSnapStateGet() {
    return g_snap;
}

// The old hooks are returned so that a caller can put them back afterwards.
ObjectSnapHooks ObjectSnapHooksSet(const ObjectSnapHooks& hooks) {
    const ObjectSnapHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

void ObjectSnapServicesSet(const ObjectSnapServices& services) {
    g_services = services;
}

ObjectSnapServices ObjectSnapServicesGet() {
    return g_services;
}

SnapObjectEntityFn SnapObjectEntityHookSet(SnapObjectEntityFn hook) {
    const SnapObjectEntityFn old = g_objectEntityHook;
    g_objectEntityHook = hook;
    return old;
}

// A field added to SnapCandidate has to be copied here too, or the candidate kept for a second try
// will lack it.
void SnapCandidateCopy(const SnapCandidate* source, SnapCandidate* out) {
    out->mode = source->mode;
    out->typeCode = source->typeCode;
    out->entity = source->entity;
    out->value1 = source->value1;
    out->value2 = source->value2;
    out->extra = source->extra;
    out->point = source->point;
    out->eye = source->eye;
    out->piece = source->piece;
    out->valid = source->valid;
}

SnapCandidate& SnapKeptCandidate() {
    return g_kept;
}

const Transform34& SnapEntityMatrix() {
    static const Transform34 identity = IdentityTransform();
    // The reference points into the matrix stack and does not outlast the next push or pop.
    return g_matrices.empty() ? identity : g_matrices.back().t;
}

void TransformByEntityInverse(const Point3* point, Point3* out) {
    if (g_matrices.empty()) {
        *out = *point;
        return;
    }
    MatrixLevel& level = g_matrices.back();
    // The inverse is worked out on first use and kept with its level, so the many points of one
    // block share it.
    if (!level.inverseValid) {
        InvertTransform(&level.inverse, &level.t);
        level.inverseValid = true;
    }
    // The copy lets point and out be the same object.
    const Point3 in = *point;
    TransformPoint(out, &in, &level.inverse, 1);
}

// ---- Mode names
// --------------------------------------------------------------------------------------------

std::uint32_t SnapModeParse(int scriptCheck) {
    InputState& s = InputStateGet();
    // An empty line returns 0 and leaves inputPending as it was.
    if (s.line[0] == '\0') return 0;
    // InputMatchKeyword gets its word through s.line, so the whole text is saved here, each name
    // is written there in turn, and the text is put back on success and failure alike.
    const std::string text = s.line;
    const std::string keywords = ModeKeywords();
    const std::vector<ModeEntry> table = ModeTable();
    std::uint32_t result = 0;
    int last = 0;
    bool ok = true;
    std::size_t at = 0;
    for (;;) {
        std::string name;
        if (at < text.size() && text[at] == '_') name += text[at++];
        std::size_t letters = 0;
        while (at < text.size() && CharIsLetter(static_cast<unsigned char>(text[at]))) {
            name += text[at++];
            ++letters;
        }
        // The leading underscore is not counted. "mi" is refused as too short, and so is "end,"
        // because the comma calls for another name and none follows.
        if (letters < 3 || letters > 19) {
            ok = false;
            break;
        }
        std::snprintf(s.line, sizeof s.line, "%s", name.c_str());
        const int number = InputMatchKeyword(keywords.c_str(), scriptCheck ? 0 : kMatchNoScriptCheck);
        if (number <= 0 || number > static_cast<int>(table.size())) {
            ok = false;
            break;
        }
        // With the built-in table "end,mid" gives 1 | 2 = 3 and leaves last at 2, so the prompt
        // will be that of the last name.
        result |= table[static_cast<std::size_t>(number - 1)].mask;
        last = number;
        if (at < text.size() && (text[at] == ',' || text[at] == '+')) {
            ++at;
            continue;
        }
        if (at < text.size()) ok = false;  // another character refuses the whole text
        break;
    }
    std::snprintf(s.line, sizeof s.line, "%s", text.c_str());
    // A mask without a bit of kSnapModeMask is refused unless it is 0, which NONe gives. An
    // accepted NONe and a refusal both return 0, and inputPending is what tells them apart.
    if (ok && (result == 0 || (result & kSnapModeMask) != 0)) {
        s.inputPending = 0;
        g_snap.lastModeEntry = last;
        return result;
    }
    s.inputPending = 1;
    return 0;
}

int SnapModePrompt(int snapAllowed, int perspective, int scriptCheck) {
    InputState& s = InputStateGet();
    // An installed hook takes over entirely: nothing is parsed and no prompt is shown here.
    if (g_hooks.modePrompt) return g_hooks.modePrompt(s.line, snapAllowed, perspective, scriptCheck);
    if (s.line[0] == '\0') return -1;
    const std::uint32_t mask = SnapModeParse(scriptCheck);
    if (s.inputPending) return -1;  // not a mode name
    if (snapAllowed && !perspective) {
        const std::vector<ModeEntry> table = ModeTable();
        int prompt = kSnapMsgPromptOf;
        if (g_snap.lastModeEntry > 0 && g_snap.lastModeEntry <= static_cast<int>(table.size()))
            prompt = table[static_cast<std::size_t>(g_snap.lastModeEntry - 1)].prompt;
        // With the built-in table "mid" shows "of " and returns 2, "per" shows "to " and returns
        // 128, and "none" has prompt 0, shows nothing and returns 0.
        if (prompt > 0) PromptShow(Text245(prompt, prompt == kSnapMsgPromptTo ? "to " : "of "), 0);
        return static_cast<int>(mask);
    }
    if (snapAllowed)
        MessagePrint(Text245(kSnapMsgPerspective, "Object snap is not available in a perspective view.\n"));
    else
        MessagePrint(Text245(kSnapMsgNotAllowed, "Object snap is not allowed here.\n"));
    // The parse has just cleared the flag; it is set again so that the refused name counts as not
    // taken.
    s.inputPending = 1;
    return -1;
}

int PointSnapNormalise() {
    // Without the running flag the active modes are left alone. With it they are replaced, and
    // modifier bits alone do not count as a mode.
    if (!g_snap.runningFlag) return 0;
    g_snap.active = g_snap.runningModes;
    return (g_snap.active & ~kSnapModifierBits) != 0 ? 1 : 0;
}

// ---- Candidates
// ----------------------------------------------------------------------------------------------

void SnapCandidateOffer(std::uint32_t mode, ObjectId entity, int value1, int value2, int extra,
                        const Point3* point) {
    // Outside a search there is nothing to offer to, so the call is ignored.
    if (!g_work) return;
    SnapWork& w = *g_work;
    const std::int16_t type = EntityRecord().TypeCode;
    OfferOne(mode, entity, value1, value2, extra, ToWorld(*point), type);
    // The thickness is added before the block transform, so the block's scale and rotation act on
    // it too. Base and top are separate candidates and compete in OfferOne.
    if (w.thickness.x != 0.0 || w.thickness.y != 0.0 || w.thickness.z != 0.0)
        OfferOne(mode, entity, value1, value2, extra, ToWorld(Add(*point, w.thickness)), type);
}

void SnapPieceAdd(const SnapPiece* piece) {
    if (!g_work) return;
    SnapPiece p = *piece;
    // Pieces are stored in world coordinates because they outlive the block transform:
    // IntersectPieces runs after the walk, and a kept piece lasts until the next pick. Thickness
    // is not applied here, so callers add top edges themselves.
    if (p.kind == kSnapPieceSegment) {
        p.a = ToWorld(p.a);
        p.b = ToWorld(p.b);
    } else {
        p.centre = ToWorld(p.centre);
        p.xAxis = ToWorldVector(p.xAxis);
        p.yAxis = ToWorldVector(p.yAxis);
    }
    g_work->pieces.push_back(p);
}

void SnapTypeCandidates(std::uint32_t modes, const Point3*, const Point3*, int) {
    if (!g_work) return;
    SnapWork& w = *g_work;
    // A copy, since the polyline and block cases read further records while this one is still in
    // use.
    const LegacyEntityRecord r = EntityRecord();
    const ObjectId id = w.entity;
    // Cleared first, so that an entity without thickness does not inherit that of the one before
    // it.
    w.thickness = Vector3(0.0, 0.0, 0.0);
    switch (r.TypeCode) {
        case kTypeCodePoint: {
            w.thickness = ThicknessVector(r);
            if (modes & kSnapModeNode) SnapCandidateOffer(kSnapModeNode, id, 0, 0, 0, &r.P1);
            if (modes & kSnapNearest) SnapCandidateOffer(kSnapNearest, id, 0, 0, 0, &r.P1);
            break;
        }
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            w.thickness = ThicknessVector(r);
            SegmentOffers(modes & kSnapEdgeModes, r.P1, r.P2, 0);
            // The base edge is sub-entity 0 and the top edge 1. The numbers must differ, or
            // IntersectPieces would treat the two as one piece.
            if (r.Thickness != 0.0 && (modes & kSnapIntersectionModes)) {
                // The top edge is a piece of its own.
                SnapPiece top{};
                top.kind = kSnapPieceSegment;
                top.entity = id;
                top.subEntity = 1;
                top.a = Add(r.P1, w.thickness);
                top.b = Add(r.P2, w.thickness);
                SnapPieceAdd(&top);
            }
            break;
        }
        case kTypeCodeCircle:
        case kTypeCodeArc: {
            w.thickness = ThicknessVector(r);
            const bool full = r.TypeCode == kTypeCodeCircle;
            // The gate leaves in the mask only the modes that suit a circle or an arc; ArcOffers
            // tests the remaining bits one by one.
            const std::uint32_t gate = (full ? kSnapCircleGate : kSnapArcGate) | kSnapCurveModes;
            const Point3 centre(r.Center.x, r.Center.y, r.Elevation);
            ArcOffers(modes & gate, OcsOf(r.Normal), centre, r.Radius, full ? 0.0 : r.StartAngle,
                      full ? FullTurn : r.EndAngle, full, 0);
            break;
        }
        case kTypeCodeShape: {
            if (!(modes & kSnapInsertionGate)) break;
            w.thickness = ThicknessVector(r);
            const Transform34 ocs = OcsOf(r.Normal);
            const Point3 local(r.TextPoint.x, r.TextPoint.y, r.Elevation);
            Point3 p;
            TransformPoint(&p, &local, &ocs, 1);
            SnapCandidateOffer(kSnapModeInsertion, id, 0, 0, 0, &p);
            break;
        }
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
        case kTypeCodeAttribute: {
            if (!(modes & kSnapInsertionGate)) break;
            w.thickness = ThicknessVector(r);
            // The insertion point for left-aligned text on the base line, aligned and fitted text; the
            // alignment point otherwise.
            const bool insertion = (r.HorizontalAlign == 0 && r.VerticalAlign == 0) ||
                                   r.HorizontalAlign == 3 || r.HorizontalAlign == 5;
            // Text with horizontal alignment 0 but another vertical alignment uses the alignment
            // point, as does horizontal alignment 1.
            const Point3& source = insertion ? r.TextPoint : r.AlignPoint;
            const Transform34 ocs = OcsOf(r.Normal);
            const Point3 local(source.x, source.y, r.Elevation);
            Point3 p;
            TransformPoint(&p, &local, &ocs, 1);
            SnapCandidateOffer(kSnapModeInsertion, id, 0, 0, 0, &p);
            break;
        }
        case kTypeCodeTrace:
        case kTypeCodeSolid: {
            w.thickness = ThicknessVector(r);
            const Transform34 ocs = OcsOf(r.Normal);
            // The third and fourth corners are stored crosswise.
            const Point3* stored[4] = {&r.P1, &r.P2, &r.P4, &r.P3};
            Point3 corners[4];
            for (int i = 0; i < 4; ++i) {
                const Point3 local(stored[i]->x, stored[i]->y, r.Elevation);
                TransformPoint(&corners[i], &local, &ocs, 1);
            }
            const bool visible[4] = {true, true, true, true};
            QuadOffers(modes, corners, visible);
            // SnapPieceAdd takes no account of thickness, so the four top edges are added here,
            // numbered 4 to 7 after the base edges 0 to 3.
            if (r.Thickness != 0.0 && (modes & kSnapIntersectionModes))
                for (int i = 0; i < 4; ++i) {
                    SnapPiece top{};
                    top.kind = kSnapPieceSegment;
                    top.entity = id;
                    top.subEntity = 4 + i;
                    top.a = Add(corners[i], w.thickness);
                    top.b = Add(corners[(i + 1) % 4], w.thickness);
                    SnapPieceAdd(&top);
                }
            break;
        }
        case kTypeCodeFace: {
            const Point3 corners[4] = {r.P1, r.P2, r.P3, r.P4};
            const bool showAll = g_services.showInvisibleEdges && g_services.showInvisibleEdges();
            bool visible[4];
            // Bit i hides edge i: a value of 5 hides edges 0 and 2, unless the host asks for
            // invisible edges to be shown.
            for (int i = 0; i < 4; ++i) visible[i] = showAll || !((r.CurveKind >> i) & 1);
            QuadOffers(modes, corners, visible);
            break;
        }
        case kTypeCodeViewport: {
            // A viewport 8 wide and 6 high about (10, 5) has its corners from (6, 2) to (14, 8).
            const double hw = r.SpanWidth / 2.0, hh = r.SpanHeight / 2.0;
            const Point3 corners[4] = {Point3(r.Center.x - hw, r.Center.y - hh, r.Center.z),
                                       Point3(r.Center.x + hw, r.Center.y - hh, r.Center.z),
                                       Point3(r.Center.x + hw, r.Center.y + hh, r.Center.z),
                                       Point3(r.Center.x - hw, r.Center.y + hh, r.Center.z)};
            const bool visible[4] = {true, true, true, true};
            QuadOffers(modes, corners, visible);
            break;
        }
        case kTypeCodeBlockRef: {
            // The reference's own point is offered before its contents are walked, while the
            // record and the zero thickness are still its own.
            if (modes & kSnapInsertionGate) {
                const Transform34 ocs = OcsOf(r.Normal);
                const Point3 local(r.P1.x, r.P1.y, r.Elevation);
                Point3 p;
                TransformPoint(&p, &local, &ocs, 1);
                SnapCandidateOffer(kSnapModeInsertion, id, 0, 0, 0, &p);
            }
            const ReaderPosition resume = EntityReaderPosition();
            const ObjectId outerEntity = w.entity;
            // The contents are walked only when some mode besides insertion is asked for.
            if ((modes & ~kSnapInsertionGate & kSnapModeMask) && !SearchStops()) BlockContents(modes, r);
            EntityReaderSeek(resume);
            // The walk has left another record loaded. Seeking back and reading again makes the
            // reference current, so that the attribute loop starts right behind it.
            IgnoreResult(EntityReadHere());
            w.entity = outerEntity;
            // The reference's attributes follow it, placed already.
            if (r.EntitiesFollow)
                while (!SearchStops() && EntityReadNext() == 0) {
                    if (EntityRecord().TypeCode != kTypeCodeAttribute) break;
                    const LegacyEntityRecord attribute = EntityRecord();
                    if (LayerColourOf(attribute.LayerIndex) <= 0) continue;
                    w.entity = EntityState().CurrentEntityId;
                    SnapTypeCandidates(modes, nullptr, nullptr, 0);
                    // The recursive call works on the attribute, so the reference's id is put back
                    // before the next record.
                    w.entity = outerEntity;
                }
            break;
        }
        case kTypeCodeDimension: {
            if (!(modes & kSnapModeNode)) break;
            // The definition points by dimension kind.
            const int kind = r.DimensionFlags & 0x0F;
            std::vector<const Point3*> points;
            switch (kind) {
                case 0:
                case 1:
                case 6:
                    points = {&r.P5, &r.P6, &r.P8};
                    break;
                case 2:
                case 5:
                    points = {&r.P5, &r.P6, &r.P7, &r.P8};
                    break;
                case 3:
                case 4:
                    points = {&r.P7, &r.P8};
                    break;
                default:
                    break;
            }
            int n = 0;
            // The value is the position in the chosen list and not a fixed point number: 2 means
            // P8 for kinds 0, 1 and 6, but P7 for kinds 2 and 5.
            for (const Point3* p : points) SnapCandidateOffer(kSnapModeNode, id, n++, 0, 0, p);
            break;
        }
        case kTypeCodePolyline: {
            // 3D polylines, polygon meshes and polyface meshes take no thickness, even if the
            // record holds one.
            w.thickness =
                (r.PolylineFlags & (0x08 | 0x10 | 0x40)) ? Vector3(0.0, 0.0, 0.0) : ThicknessVector(r);
            PolylineCandidates(modes);
            break;
        }
        case kTypeCodeObjectEntity: {
            if (!g_objectEntityHook) break;
            Point3 pick, last;
            // The hook gets the pick and the last point in the entity's own coordinates, the ones
            // that SnapCandidateOffer and SnapPieceAdd expect back.
            TransformByEntityInverse(&w.pickWorld, &pick);
            TransformByEntityInverse(&w.lastWorld, &last);
            g_objectEntityHook(modes, &pick, &last);
            break;
        }
        default:
            break;
    }
}

// ---- The search
// --------------------------------------------------------------------------------------------

int SnapCandidatesSearch(std::uint32_t modes, Point3* point, int findOnly, int, const Point3* lastPoint,
                         SnapCandidate* keptCandidate, int secondTry) {
    SnapWork work{};
    // Saved so that a search started inside another gives the outer one its record back; each
    // return below has to restore it.
    SnapWork* const previous = g_work;
    g_work = &work;
    work.modes = modes;
    work.pickEye = *point;
    work.lastEye = lastPoint ? *lastPoint : *point;
    work.pickWorld = EyeToWorld(Point3(point->x, point->y, 0.0));
    // Two eye points one unit apart in z, taken to the world, give the view direction that
    // ArcOffers follows from the pick to the arc's plane.
    const Point3 ahead = EyeToWorld(Point3(point->x, point->y, 1.0));
    work.viewDirWorld = Sub(ahead, work.pickWorld);
    work.lastWorld = EyeToWorld(work.lastEye);
    // Nothing to look for: the point, the last winner and the kept candidate are left untouched.
    if (!(modes & kSnapModeMask) && !findOnly) {
        g_work = previous;
        return 1;  // the pick stands
    }
    if (g_snap.suspended > 0) {
        g_work = previous;
        return 0;
    }
    // From here on no return is allowed before the restore block at the end, or the saved draw
    // attributes and the snapshot would be left behind.
    EditStateSnapshot* edit = EditStateCreate();
    if (g_services.drawAttrSave) g_services.drawAttrSave();
    const bool intersection = (modes & kSnapIntersectionModes) != 0;
    if (intersection) work.pieces.reserve(8);
    // On a second try the piece of the first pick goes in ahead of the new ones, so
    // IntersectPieces can pair it with what lies under this pick. It has to be read here, because
    // keptCandidate is overwritten further down.
    if (secondTry && keptCandidate && keptCandidate->valid && intersection)
        work.pieces.push_back(keptCandidate->piece);
    const std::size_t keptPieces = work.pieces.size();

    Point3 pickUser;
    PointFromEye(point, &pickUser);
    constexpr int kAperturePickMax = 4096;
    // Entities beyond this number are not examined.
    std::vector<ObjectId> ids(kAperturePickMax);
    int found = 0;
    found = (g_services.apertureEntities ? g_services.apertureEntities : &ApertureQuery)(
        &pickUser, kSnapAperturePixels, ids.data(), kAperturePickMax);
    for (int i = 0; i < found && !SearchStops(); ++i) {
        if (EntityLoadById(ids[static_cast<std::size_t>(i)]) != 0) continue;
        work.outer = ids[static_cast<std::size_t>(i)];
        ExamineCurrent(modes);
    }
    if (intersection && !work.tooMany) IntersectPieces();

    // An intersection that found one piece only hands it back for the second try.
    if (keptCandidate) {
        // One piece on a first try means half an intersection: it is kept for the next pick. On a
        // second try a lone piece is just the old one, so the kept candidate is cleared and not
        // handed on again.
        if (intersection && !work.tooMany && work.status != 2 && work.pieces.size() == 1 && keptPieces == 0) {
            SnapCandidate c{};
            c.mode = static_cast<std::int32_t>(modes & kSnapIntersectionModes);
            c.entity = work.pieces[0].entity;
            c.value1 = work.pieces[0].subEntity;
            c.piece = work.pieces[0];
            c.valid = 1;
            SnapCandidateCopy(&c, keptCandidate);
        } else {
            *keptCandidate = SnapCandidate{};
        }
    }

    if (g_services.drawAttrRestore) g_services.drawAttrRestore();
    EditStateRelease(edit);
    g_matrices.clear();
    g_work = previous;
    // Going over the limit counts as finding nothing, and the caller's point stays as it was.
    if (work.status != 2 || work.tooMany) return 0;
    *point = work.winner.eye;
    g_snap.snapped = work.winner.point;
    g_snap.snappedType = work.winner.typeCode;
    g_lastWinner = work.winner;
    return 1;
}

namespace {

// The derivation of a winner: one item, or two for an intersection.
InputDerivation* WinnerDerivation(const SnapCandidate& c, const Point3& point) {
    InputDerivationItem items[2];
    int count = 1;
    items[0] = InputDerivationItem{c.entity, c.value1, c.mode};
    // For these two modes value2 is an entity id; for the others it is a small index such as the
    // end or quadrant number and must not be read as an id.
    if (c.mode == static_cast<std::int32_t>(kSnapModeIntersection) ||
        c.mode == static_cast<std::int32_t>(kSnapModeApparent)) {
        items[1] = InputDerivationItem{static_cast<ObjectId>(c.value2), c.extra, c.mode};
        count = 2;
    }
    return InputDerivationNewSnap(point, items, count);
}

}  // namespace

int SnapEntry(InputDerivation** derivationOut, std::uint32_t modes, Point3* point, int findOnly, int findArg,
              SnapCandidate* keptCandidate, int secondTry) {
    const Point3 pickUser = *point;
    Point3 lastUser = InputLastPoint();
    Point3 eye, lastEye;
    PointToEye(&pickUser, &eye);
    PointToEye(&lastUser, &lastEye);
    const bool modeGiven = (modes & kSnapModeMask) != 0;
    int found = SnapCandidatesSearch(modes, &eye, findOnly, findArg, &lastEye, keptCandidate, secondTry);
    // The point and the derivation are left as they were, although 1 is returned.
    if (found && !modeGiven && !findOnly) return 1;  // no mode: the pick stands
    SnapCandidate best{};
    Point3 bestUser = pickUser;
    double bestDistance = 0.0;
    if (found) {
        best = g_lastWinner;
        bestUser = best.point;
        bestDistance = Planar(best.eye, eye);
    }
    // The model viewports of the paper layout under the pick: nearer wins (quick stops at the first).
    const bool quick = (modes & kSnapQuick) != 0;
    // The viewports are tried only on a paper layout and only when the host supplies all three
    // services, since count, enter and leave work together.
    if ((!found || !quick) && InputViewportListIsPaper() && g_services.modelViewportCount &&
        g_services.modelViewportEnter && g_services.modelViewportLeave) {
        const int count = g_services.modelViewportCount();
        for (int i = 0; i < count && !(found && quick); ++i) {
            Point3 modelPick, modelLast;
            // A viewport that is not entered must not be left, so the loop moves straight on.
            if (!g_services.modelViewportEnter(i, &pickUser, &lastUser, &modelPick, &modelLast)) continue;
            Point3 modelEye, modelLastEye;
            PointToEye(&modelPick, &modelEye);
            PointToEye(&modelLast, &modelLastEye);
            // Local to the viewport: an intersection half found here is not carried to the next
            // pick.
            SnapCandidate kept{};
            const int here =
                SnapCandidatesSearch(modes, &modelEye, findOnly, findArg, &modelLastEye, &kept, 0);
            const SnapCandidate winner = g_lastWinner;
            Point3 paper;
            // Called whether or not something was found, so that each enter gets its leave. It
            // also turns the winner, or else the pick, into the paper point.
            g_services.modelViewportLeave(here ? &winner.point : &modelPick, &paper);
            if (!here) continue;
            Point3 paperEye;
            PointToEye(&paper, &paperEye);
            const double d = Planar(paperEye, eye);
            if (!found || d < bestDistance) {
                found = 1;
                best = winner;
                bestUser = paper;
                bestDistance = d;
            }
        }
    }
    if (!found) return 0;
    *point = bestUser;
    // Each successful search has written its own result here, so the final choice is written once
    // more after the loop.
    g_snap.snapped = bestUser;
    g_snap.snappedType = best.typeCode;
    if (derivationOut) *derivationOut = WinnerDerivation(best, bestUser);
    return 1;
}

int SnapEntry(const Point3* pick, std::uint32_t modes, Point3* out, InputDerivation** derivation) {
    if (g_hooks.entry) return g_hooks.entry(pick, modes, out, derivation);
    Point3 p = *pick;
    // The second try is good for one call: the flag is cleared before the search, whatever comes
    // of it.
    const int secondTry = g_snap.secondTry;
    g_snap.secondTry = 0;
    const int found = SnapEntry(derivation, modes, &p, 0, 0, &g_kept, secondTry);
    // Tells the caller that one piece of an intersection is waiting in g_kept and that a second
    // pick can complete it.
    g_snap.firstCandidateKept = g_kept.valid ? 1 : 0;
    // On failure the caller's out point is not touched.
    if (found) *out = p;
    return found;
}

// ---- The snap report ----------------------------------------------------------------------------------------

namespace {
SnapReport g_report{};
}  // namespace

const SnapReport& SnapReportLast() {
    return g_report;
}

void SnapReportSet(const SnapReport& report) {
    g_report = report;
}

SnapReport SnapReportOf(const InputDerivation* derivation, const Point3& pick) {
    SnapReport report{};
    if (!derivation || derivation->kind != kDerivationSnap || derivation->itemCount < 1 || !derivation->items)
        return report;
    const InputDerivationItem& item = derivation->items[0];
    // Only the first item is looked at, and only tangent and perpendicular snaps are reported;
    // other modes return the empty report.
    if (item.mode == static_cast<std::int32_t>(kSnapTangent))
        report.flags = kResultSnapTangent;
    else if (item.mode == static_cast<std::int32_t>(kSnapPerpendicular))
        report.flags = kResultSnapPerpendicular;
    else
        return report;
    report.entity = item.entity;
    report.subEntity = item.subEntity;
    report.pick = pick;
    return report;
}

}  // namespace drafter
