// Body and curve queries.
#include "modelling/display/body_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/pending_body.h"
#include "modelling/kernel/attributes.h"

namespace drafter {
namespace body_queries_detail {

// Looks the text up in the message file by group and item, with the built-in English wording
// passed along as the fallback.
const char* QueryMessageText(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// The curve of a curve body's edge; 0 when the entity is none.
int CurveOf(KernelEntity* entity, KernelEdgeCurve* curve) {
    // An edge whose curve cannot be read answers 0 just like an entity without an edge. The
    // callers test this result before they look at the curve, because only a 1 means the structure
    // was filled.
    const KernelEntity* edge = CurveBodyEdge(entity);
    return edge && KernelEdgeCurveOf(edge, curve) == kModelOk ? 1 : 0;
}

// Returns the counts by value. The queries below check the body for null before they call this, so
// a new caller has to do the same.
KernelBodyTopology TopologyOf(KernelBody* body) {
    KernelBodyTopology topology;
    KernelBodyTopologyOf(body, &topology);
    return topology;
}

}  // namespace body_queries_detail

namespace bqd = body_queries_detail;

int KernelIsBody(const KernelEntity* entity) {
    return KernelEntityKindOf(entity) == kKernelKindBody ? 1 : 0;
}

int KernelIsEdge(const KernelEntity* entity) {
    return KernelEntityKindOf(entity) == kKernelKindEdge ? 1 : 0;
}

// Needs a successful read of the curve as well as the kind "none". An edge whose curve cannot be
// read therefore answers 0, and 0 alone does not prove that the edge has a curve.
int EdgeHasNoCurve(const KernelEntity* entity) {
    KernelEdgeCurve curve;
    return KernelIsEdge(entity) && KernelEdgeCurveOf(entity, &curve) == kModelOk &&
                   curve.kind == kKernelCurveNone
               ? 1
               : 0;
}

// The wire may hold several edges here; BodyIsSingleEdgeWire adds the limit to one.
int BodyIsSingleWire(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.lumps == 0 && t.wires == 1 ? 1 : 0;
}

int BodyIsSingleEdgeWire(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    // The edge count covers the first wire only, which is enough because the wire count is already
    // known to be 1.
    return t.lumps == 0 && t.wires == 1 && t.firstWireEdges == 1 ? 1 : 0;
}

// Going through CurveOf lets a bare edge and a one-edge wire body give the same answer. The other
// curve tests work the same way.
int CurveIsEllipse(KernelEntity* entity) {
    KernelEdgeCurve curve;
    return bqd::CurveOf(entity, &curve) && curve.kind == kKernelCurveEllipse ? 1 : 0;
}

int CurveIsSpline(KernelEntity* entity) {
    KernelEdgeCurve curve;
    return bqd::CurveOf(entity, &curve) && curve.kind == kKernelCurveSpline ? 1 : 0;
}

int CurveIsStraight(KernelEntity* entity) {
    KernelEdgeCurve curve;
    return bqd::CurveOf(entity, &curve) && curve.kind == kKernelCurveStraight ? 1 : 0;
}

int CurveIsCircle(KernelEntity* entity) {
    KernelEdgeCurve curve;
    // The ratio is compared exactly, without a tolerance: a curve of ratio 0.999999999 is an
    // ellipse here and not a circle.
    return bqd::CurveOf(entity, &curve) && curve.kind == kKernelCurveEllipse && curve.ratio == 1.0 ? 1 : 0;
}

int CurveIsFullCircle(KernelEntity* entity) {
    KernelEdgeCurve curve;
    // CurveIsCircle hands back only its answer, so the curve is read a second time for its
    // parameters. The absolute span is used, and a span slightly short of a full turn, by no more
    // than the tolerance, still passes.
    return CurveIsCircle(entity) && bqd::CurveOf(entity, &curve) &&
                   std::fabs(curve.end - curve.start) >= FullTurn - kBodyQueryTolerance
               ? 1
               : 0;
}

int BodyIsEmpty(KernelBody* body) {
    // A missing body counts as empty and answers 1, while the other body tests answer 0 for it.
    if (!body) return 1;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.lumps == 0 && t.wires == 0 ? 1 : 0;
}

int BodyHasWireCoedge(KernelBody* body) {
    // Only the first wire's edge count is looked at; edges in later wires do not change the
    // answer.
    return body && bqd::TopologyOf(body).firstWireEdges > 0 ? 1 : 0;
}

int BodyHasLumps(KernelBody* body) {
    return body && bqd::TopologyOf(body).lumps > 0 ? 1 : 0;
}

int BodyHasSingleFace(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    // A single face is not enough: a body that also carries a loose wire is refused.
    return t.faces == 1 && t.wires == 0 ? 1 : 0;
}

// The curve tests and the edge data functions find their edge through this one, so its idea of a
// curve body is theirs too. A body with two edges in its wire, or with any lump, gives null rather
// than its first edge.
KernelEntity* CurveBodyEdge(KernelEntity* entity) {
    if (KernelIsEdge(entity)) return entity;
    if (!KernelIsBody(entity)) return nullptr;
    KernelBody* body = KernelEntityBody(entity);
    return BodyIsSingleEdgeWire(body) ? KernelBodyFirstWireEdge(body) : nullptr;
}

void EdgeParameterIntoRange(const KernelEntity* edge, double* parameter) {
    KernelEdgeCurve curve;
    // When the curve cannot be read the parameter stays as it was, and the caller is not told.
    if (KernelEdgeCurveOf(edge, &curve) != kModelOk) return;
    if (curve.kind == kKernelCurveEllipse) {
        while (*parameter < curve.start) *parameter += FullTurn;
        // Steps down by whole turns until the value is no longer above the end, or until one more
        // turn would pass the start.
        while (*parameter > curve.end) {
            // An arc shorter than a full turn leaves a gap that no shift can close. With start 0
            // and end pi, the parameter 3 pi / 2 would drop to -pi / 2, below the start, so it
            // stays at 3 pi / 2. Callers must therefore expect a value above the end for a point
            // off the arc.
            if (*parameter - FullTurn < curve.start) break;
            *parameter -= FullTurn;
        }
    } else if (curve.kind == kKernelCurveSpline) {
        const double period = curve.end - curve.start;
        // The positive period is required because stepping by zero would never end. With a range
        // of 2 to 5, a parameter of 6.5 becomes 3.5 on a periodic spline and 5 on one that is not
        // periodic.
        if (curve.periodic && period > 0.0) {
            while (*parameter < curve.start) *parameter += period;
            while (*parameter > curve.end) *parameter -= period;
        } else {
            if (*parameter < curve.start) *parameter = curve.start;
            if (*parameter > curve.end) *parameter = curve.end;
        }
    }
}

int EdgeMoveEnds(KernelEntity* edge, double s, double e) {
    KernelEdgeCurve curve;
    // An edge with nothing to move reports success, so kModelOk does not prove that the ends were
    // changed.
    if (KernelEdgeCurveOf(edge, &curve) != kModelOk || curve.vertices == 0 || curve.kind == kKernelCurveNone)
        return kModelOk;
    return KernelEdgeRebuild(edge, s, e, kBodyQueryTolerance);
}

KernelEntity* KernelEdgeFromCurveData(const KernelCurveData* data) {
    KernelEntity* edge = nullptr;
    const KernelStatus status = KernelEdgeMake(data, &edge);
    // The message is an argument and so is looked up on every call, also when the edge was made
    // without trouble.
    if (!KernelStatusOk(status, bqd::QueryMessageText(kKernelCurveMessageGroup, 1,
                                                      "The curve could not be made into an edge.")))
        return nullptr;
    return edge;
}

KernelBody* KernelWireFromCurveData(const KernelCurveData* data) {
    KernelEntity* edge = KernelEdgeFromCurveData(data);
    if (!edge) return nullptr;
    KernelBody* wire = nullptr;
    const KernelStatus status = KernelWireBodyFromEdge(edge, &wire);
    // The edge is only a stepping stone to the wire. It is deleted before the status is examined
    // so that the failure path releases it too.
    KernelDeleteEntity(edge);
    if (!KernelStatusOk(status, bqd::QueryMessageText(kKernelCurveMessageGroup, 2,
                                                      "The edge could not be made into a wire.")))
        return nullptr;
    return wire;
}

KernelBody* KernelCopyCurveAsWire(KernelEntity* entity) {
    // The curve travels as data: it is taken from the source edge, made into a fresh edge and then
    // into a wire. The source entity is not made part of the new body.
    KernelCurveData* data = KernelCurveDataOfEdge(CurveBodyEdge(entity));
    if (!data) return nullptr;
    KernelBody* wire = KernelWireFromCurveData(data);
    // Freed whether or not the wire was made; the wire pointer, possibly null, is then passed on
    // as the result.
    KernelCurveDataFree(data);
    return wire;
}

}  // namespace drafter

// --- Regions and solids --------------------------------------------------------------------------------

#include "geometry/scalar_math.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/pending_body.h"
#include "modelling/kernel/attributes.h"

namespace drafter {

KernelEntity* BodyFirstFace(KernelBody* body) {
    const KernelTopology* t = KernelTopologyOf(body);
    // The tables are indexed directly below, so an empty lump table or a first lump without shells
    // has to be caught here.
    if (!t || t->lumps.empty() || t->lumps[0].shellCount == 0) return nullptr;
    // Lumps, shells and faces refer to each other by index into flat tables: the lump gives its
    // first shell, and the shell gives its first face.
    const KernelTopology::Shell& shell = t->shells[static_cast<std::size_t>(t->lumps[0].firstShell)];
    return shell.faceCount > 0 ? t->faces[static_cast<std::size_t>(shell.firstFace)].handle : nullptr;
}

int BodyIsPlanarRegion(KernelBody* body) {
    if (!KernelIsBody(KernelBodyEntity(body))) return 0;
    const KernelTopology* t = KernelTopologyOf(body);
    // A single loose wire rules the body out, even when its faces all share a plane.
    if (!t || !t->wires.empty()) return 0;
    BodyFaceIterator it;
    BodyFaceIteratorInit(&it, body);
    KernelEntity* face = BodyFaceIteratorNext(&it);
    PlanePair planes;
    // The first face fixes the reference plane in slot 0. A body without faces, or one whose first
    // face has no plane, is not a region.
    if (!face || KernelFacePlane(face, &planes.point[0], &planes.normal[0]) != kModelOk) {
        if (face) BodyFaceIteratorInit(&it, body);
        return 0;
    }
    while ((face = BodyFaceIteratorNext(&it)) != nullptr) {
        // Each later face overwrites slot 1 and is compared with the reference. A result of -1,
        // the same plane facing the other way, is refused as well, so faces of mixed direction do
        // not make a region.
        if (KernelFacePlane(face, &planes.point[1], &planes.normal[1]) != kModelOk ||
            PlaneCompare(planes) != 1) {
            BodyFaceIteratorInit(&it, body);
            return 0;
        }
    }
    return 1;
}

int RegionsCoplanar(KernelBody* a, KernelBody* b) {
    // Because a planar region has its faces on one plane with one direction, comparing the first
    // face of each body is enough afterwards.
    if (!BodyIsPlanarRegion(a) || !BodyIsPlanarRegion(b)) return 0;
    PlanePair planes;
    if (KernelFacePlane(BodyFirstFace(a), &planes.point[0], &planes.normal[0]) != kModelOk ||
        KernelFacePlane(BodyFirstFace(b), &planes.point[1], &planes.normal[1]) != kModelOk)
        return 0;
    // The result has a sign. Code that tests it as a plain truth value would take -1, opposite
    // directions, for a match.
    return PlaneCompare(planes);
}

int BodyIsClosedSolid(KernelBody* body, int strict) {
    if (!KernelIsBody(KernelBodyEntity(body))) return 0;
    int counts[6];
    if (KernelBodyCheckCounts(body, counts) != kModelOk) return 0;
    // counts[0] takes no part in the decision. These three decide the loose test alone, and a
    // strict call goes on to the checks below.
    if (counts[1] || counts[2] || counts[3]) return 0;
    if (!strict) return 1;
    if (counts[4] || counts[5]) return 0;
    const KernelTopology* t = KernelTopologyOf(body);
    if (!t) return 0;
    // One face with either flag bit set is enough to refuse the body.
    for (const KernelTopology::Face& face : t->faces)
        if (KernelFaceFlags(face.handle) & (4 | 8)) return 0;
    PtrArray edges;
    BodyEdges(body, &edges, 0);
    for (int i = 0; i < edges.count; ++i) {
        // The index leads from the kernel handle to this topology's own edge record; an edge
        // without an index is passed over.
        const int e = KernelTopologyIndex(static_cast<KernelEntity*>(edges.items[i]));
        if (e < 0) continue;
        const KernelTopology::Edge& edge = t->edges[static_cast<std::size_t>(e)];
        int count = 0;
        int c = edge.firstCoedge;
        // Walks the ring of partner coedges to count how often the edge is used. It stops at a
        // missing partner or on returning to the first coedge. Two faces meeting at an edge give
        // 2, which passes; an edge on an open border gives 1.
        do {
            ++count;
            c = t->coedges[static_cast<std::size_t>(c)].partner;
        } while (c >= 0 && c != edge.firstCoedge);
        // An odd count means that a side of the edge is left without a matching face. Edges
        // without a curve are exempt from this rule.
        if ((count & 1) && edge.hasCurve) return 0;
    }
    return 1;
}

// --- Edge data -----------------------------------------------------------------------------------------

namespace {

// Hands the topology back through the second argument because the wire refers to coedges by index
// into it. A first wire without coedges counts as none; later wires are not tried.
const KernelTopology::Wire* FirstWire(KernelBody* body, const KernelTopology** topology) {
    const KernelTopology* t = KernelTopologyOf(body);
    *topology = t;
    return t && !t->wires.empty() && t->wires[0].coedgeCount > 0 ? &t->wires[0] : nullptr;
}

// The squared distance; compare it with a squared tolerance.
double Dist2(const Point3& a, const Point3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

KernelEntity* EdgeOfCoedge(const KernelTopology& t, int c) {
    return t.edges[static_cast<std::size_t>(t.coedges[static_cast<std::size_t>(c)].edge)].handle;
}

}  // namespace

int CurveBodyEndEdges(KernelEntity* entity, KernelEntity** first, KernelEntity** last) {
    *first = *last = nullptr;
    // A bare edge is its own first and last, so callers need no separate case for it.
    if (KernelIsEdge(entity)) {
        *first = *last = entity;
        return 1;
    }
    if (!KernelIsBody(entity)) return 0;
    const KernelTopology* t = nullptr;
    const KernelTopology::Wire* wire = FirstWire(KernelEntityBody(entity), &t);
    if (!wire) return 0;
    const int start = wire->firstCoedge;
    int c = start;
    int count = 1;
    for (;;) {
        const int next = t->coedges[static_cast<std::size_t>(c)].next;
        // Three ways to stop: an open chain has no next coedge, a ring comes back to the start,
        // and a coedge may name itself as next. An open chain of three edges gives count 3 with
        // its first and third edge. A ring of three gives 3 as well, so the count does not tell
        // them apart.
        if (next < 0 || next == start || next == c) break;
        c = next;
        ++count;
    }
    *first = EdgeOfCoedge(*t, start);
    *last = EdgeOfCoedge(*t, c);
    return count;
}

int KernelWireEnds(KernelBody* wireBody, KernelEntity** startEdge, KernelEntity** endEdge,
                   const Point3& startPoint, const Point3& endPoint) {
    *startEdge = *endEdge = nullptr;
    if (!wireBody) return kModelFailed;
    const KernelTopology* t = nullptr;
    const KernelTopology::Wire* wire = FirstWire(wireBody, &t);
    // A body without a usable wire is not an error: the status is kModelOk and both edges stay
    // null, so callers must check the edges too.
    if (!wire) return kModelOk;
    // A chain starts at the coedge with none before it; a ring at its first coedge.
    int first = wire->firstCoedge;
    // The first coedge stored for an open chain need not be its beginning, so the walk goes back
    // until nothing comes before. The test for a closed wire keeps it from circling a ring
    // forever.
    while (t->coedgeRuns[static_cast<std::size_t>(first)].previous >= 0 && !wire->closed)
        first = t->coedgeRuns[static_cast<std::size_t>(first)].previous;
    // In a ring the coedge before the first is the last one, so the forward walk is needed for
    // open chains only.
    int last = wire->closed ? t->coedgeRuns[static_cast<std::size_t>(first)].previous : first;
    if (!wire->closed)
        while (t->coedges[static_cast<std::size_t>(last)].next >= 0)
            last = t->coedges[static_cast<std::size_t>(last)].next;
    KernelEntity* a = EdgeOfCoedge(*t, first);
    KernelEntity* b = EdgeOfCoedge(*t, last);
    Point3 aStart, aEnd, bStart, bEnd;
    // When the end points of either edge cannot be read, the comparison is skipped and the swapped
    // order below is used.
    const bool ends = KernelEdgeEndPoints(a, &aStart, &aEnd) == kModelOk &&
                      KernelEdgeEndPoints(b, &bStart, &bEnd) == kModelOk;
    const double tol2 = kBodyQueryTolerance * kBodyQueryTolerance;
    // The given points choose the order only and are not checked against the swapped case. The
    // swapped order thus also results when neither point lies on the wire.
    if (ends && Dist2(aStart, startPoint) <= tol2 && Dist2(bEnd, endPoint) <= tol2) {
        *startEdge = a;
        *endEdge = b;
    } else {
        *startEdge = b;
        *endEdge = a;
    }
    return kModelOk;
}

int LineEdgeEnds(KernelEntity* entity, Point3* start, Point3* end) {
    // A straight curve implies that CurveBodyEdge finds an edge, so its result can be passed on
    // directly.
    if (!CurveIsStraight(entity)) return kModelFailed;
    return KernelEdgeEndPoints(CurveBodyEdge(entity), start, end);
}

int EllipseEdgeData(KernelEntity* entity, Point3* centre, Vector3* normal, Vector3* majorAxis, double* ratio,
                    double* startParam, double* endParam) {
    KernelEdgeCurve curve;
    // The outputs are written after this test only; on failure they keep what the caller had in
    // them.
    if (!bqd::CurveOf(entity, &curve) || curve.kind != kKernelCurveEllipse) return kModelFailed;
    *centre = curve.centre;
    *normal = curve.normal;
    *majorAxis = curve.majorAxis;
    *ratio = curve.ratio;
    *startParam = curve.reversed ? -curve.end : curve.start;
    *endParam = curve.reversed ? -curve.start : curve.end;
    return kModelOk;
}

int CircleEdgeData(KernelEntity* entity, Point3* centre, Vector3* normal, double* radius, double* startAngle,
                   double* endAngle) {
    if (!CurveIsCircle(entity)) return kModelFailed;
    Vector3 major;
    double ratio = 0.0, s = 0.0, e = 0.0;
    if (EllipseEdgeData(entity, centre, normal, &major, &ratio, &s, &e) != kModelOk) return kModelFailed;
    *radius = Vector3Length(major);
    Vector3 x;
    // Angles need a fixed zero direction that depends on the normal alone, so that two circles
    // with equal normals measure from the same axis.
    if (ExtrusionXAxis(&x, *normal) != 0) return kModelFailed;
    // The angle of the major axis about the normal, measured from x.
    const double angle = std::atan2(Vector3Dot(Vector3Cross(x, major), *normal), Vector3Dot(x, major));
    *startAngle = NormalizeAngle(angle + s);
    *endAngle = *startAngle + (e - s);
    return kModelOk;
}

int FullCircleData(KernelEntity* entity, Point3* centre, Vector3* normal, double* radius) {
    if (!CurveIsFullCircle(entity)) return kModelFailed;
    double s = 0.0, e = 0.0;
    return CircleEdgeData(entity, centre, normal, radius, &s, &e);
}

// Negating is its own inverse, so the same call converts in both directions. An edge whose curve
// cannot be read gives the parameter back unchanged.
double EdgeSenseParameter(const KernelEntity* edge, double parameter) {
    KernelEdgeCurve curve;
    return KernelEdgeCurveOf(edge, &curve) == kModelOk && curve.reversed ? -parameter : parameter;
}

int EdgeAdjacentPlaneNormals(KernelEntity* edge, Vector3* normal1, Vector3* normal2) {
    *normal1 = *normal2 = Vector3();
    if (!KernelIsEdge(edge)) return kModelFailed;
    const int e = KernelTopologyIndex(edge);
    // An edge that is not in a topology has no faces to report, which is success with both normals
    // zero.
    if (e < 0) return kModelOk;
    const KernelTopology& t = *KernelTopologyOf(KernelEntityBody(edge));
    const int first = t.edges[static_cast<std::size_t>(e)].firstCoedge;
    // Goes from coedge to loop to face. A coedge in no loop, such as one of a wire, has no face
    // and gives null.
    auto faceOf = [&](int c) -> KernelEntity* {
        const int loop = c < 0 ? -1 : t.coedges[static_cast<std::size_t>(c)].loop;
        return loop < 0
                   ? nullptr
                   : t.faces[static_cast<std::size_t>(t.loops[static_cast<std::size_t>(loop)].face)].handle;
    };
    Point3 p;
    Vector3 n;
    bool firstPlanar = false;
    // The plane test and the face test belong together: a curved face is treated like a missing
    // one.
    if (KernelEntity* f = faceOf(first); f && KernelFacePlane(f, &p, &n) == kModelOk) {
        *normal1 = n;
        firstPlanar = true;
    }
    // The partner's normal moves into the first slot when the first face gave none. A single
    // planar neighbour is therefore always found in normal1.
    if (KernelEntity* f = faceOf(t.coedges[static_cast<std::size_t>(first)].partner);
        f && KernelFacePlane(f, &p, &n) == kModelOk)
        *(firstPlanar ? normal2 : normal1) = n;
    return kModelOk;
}

int KernelAttributesOnto(KernelBody* source, KernelEntity* target) {
    KernelBody* copy = nullptr;
    // Attributes are detached below, which takes them away from their entity. Working on a copy
    // leaves those of the source in place.
    const int status = KernelCopyBody(source, &copy);
    if (status != kModelOk || !copy) return status;
    KernelTrap("attributes onto", [&](KernelStatus*) {
        PtrArray items;
        BodyFaces(copy, &items, 0);
        BodyEdges(copy, &items, 1);
        for (int i = 0; i < items.count; ++i) {
            auto* entity = static_cast<KernelEntity*>(items.items[i]);
            // The tag attribute has precedence on an entity, and the point set attribute is tried
            // only when there is no tag.
            ProgramAttributeBase* first = KernelAttributeDetach(entity, kTagAttributeId);
            if (!first) first = KernelAttributeDetach(entity, kPointSetAttributeId);
            if (first) {
                // The search ends at the first entity that yields an attribute, so at most one
                // entity contributes to the target.
                KernelAttributeAttach(target, first);
                break;
            }
        }
    });
    // The copy goes once the attribute has been moved off it. The status returned is that of the
    // copying and says nothing about whether an attribute was found.
    KernelDeleteEntity(KernelBodyEntity(copy));
    return status;
}

// --- Face meshes ---------------------------------------------------------------------------------------

int FaceMeshData(KernelEntity* face, int withNormals, int collectExtra, int, int* vertexCount,
                 Point3Array* points, int* indexCount, IntArray* indices, IntArray* list1, Point3Array* list2,
                 int* flag) {
    *vertexCount = 0;
    *indexCount = 0;
    *flag = 0;
    // Emptied, their storage kept for the next face.
    points->count = 0;
    indices->count = 0;
    list1->count = 0;
    list2->count = 0;
    // The mesh and the vertex numbers are kept from face to face (a display meshes many in turn). Normals
    // of a face that is not planar are dropped unless the setting keeps them, so they are asked for only
    // when they stay.
    thread_local KernelFacetMesh mesh;
    // Maps a mesh node to its output number plus one, with 0 meaning not seen yet.
    thread_local std::vector<int> number;
    const int keepNormals = withNormals && KernelSettingGet(kFaceMeshKeepNormalsSetting);
    const int status = KernelFaceMesh(face,
                                      !withNormals  ? 0
                                      : keepNormals ? 1
                                                    : kKernelMeshNormalsIfPlanar,
                                      &mesh);
    // A face that has no mesh to give is a success with empty outputs, unlike a mesh that failed.
    if (status == kModelNotApplicable) return kModelOk;
    if (status != kModelOk) return kModelFailed;
    if (mesh.polygonSizes.empty()) {
        std::printf("face mesh: no polygons\n");
        return kModelFailed;
    }
    // The numbering of FaceMeshArrays (vertices in first-seen order, polygon by polygon) written straight
    // into the outputs: each polygon's vertex count, then its vertex numbers (zero-based).
    std::size_t length = mesh.polygonSizes.size();
    for (int size : mesh.polygonSizes) {
        // Only triangles and quadrilaterals are accepted; one polygon of another size rejects the
        // whole face before anything is written.
        if (size != 3 && size != 4) return kModelFailed;
        length += static_cast<std::size_t>(size);
    }
    // The polygon sizes must not ask for more corners than polygonNodes holds. This keeps the node
    // pointer in the loop below inside the array.
    if (length > mesh.polygonSizes.size() + mesh.polygonNodes.size()) return kModelFailed;
    const std::size_t nodeCount = mesh.nodes.size();
    number.assign(nodeCount, 0);
    // The same rule that chose the mesh request decides the output: normals leave with a planar
    // face, or with any face when the setting keeps them.
    const bool normalsOut = withNormals && (mesh.planar || keepNormals);
    // Room is made for the largest possible result first, and the raw pointers are taken
    // afterwards, since growing may move the storage.
    points->Grow(static_cast<std::int32_t>(nodeCount));
    indices->Grow(static_cast<std::int32_t>(length));
    if (normalsOut) list2->Grow(static_cast<std::int32_t>(nodeCount));
    Point3* pointOut = points->Data();
    Point3* normalOut = normalsOut ? list2->Data() : nullptr;
    std::int32_t* out = indices->Data();
    const int* node = mesh.polygonNodes.data();
    int next = 0;
    for (int size : mesh.polygonSizes) {
        *out++ = size;
        for (int k = 0; k < size; ++k, ++node) {
            // The loop writes through raw pointers while the counts are still 0, so leaving here
            // exposes none of the half-written data.
            if (*node < 0 || static_cast<std::size_t>(*node) >= nodeCount) {
                points->count = 0;
                indices->count = 0;
                return kModelFailed;
            }
            const std::size_t n = static_cast<std::size_t>(*node);
            // A node gets its number and its point on first sight and is reused afterwards.
            // Triangles over nodes (0, 2, 1) and (0, 1, 3) give the index list 3, 0, 1, 2, 3, 0,
            // 2, 3, with the points in the order of nodes 0, 2, 1, 3.
            if (number[n] == 0) {
                number[n] = ++next;
                pointOut[next - 1] = mesh.nodes[n];
                if (normalOut) {
                    // A node beyond the end of the normals gets a zero normal, so that list2 stays
                    // in step with the points.
                    const Vector3 v = n < mesh.normals.size() ? mesh.normals[n] : Vector3();
                    normalOut[next - 1] = Point3(v.x, v.y, v.z);
                }
            }
            *out++ = number[n] - 1;
        }
    }
    *vertexCount = next;
    // The counts are set last, to what was really used. Nodes that no polygon refers to are left
    // out, so this can be less than the room made.
    points->count = next;
    indices->count = static_cast<std::int32_t>(length);
    *indexCount = static_cast<int>(length);
    if (normalsOut) list2->count = next;
    if (collectExtra) IntArrayAppend(list1, mesh.planar);
    // Normals dropped (a face that is not planar): the list is freed as when they were made and dropped.
    if (withNormals && next > 0 && !normalsOut) Point3ArrayClear(list2);
    return kModelOk;
}

}  // namespace drafter
