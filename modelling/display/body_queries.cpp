// Body and curve queries.
#include "modelling/display/body_queries.h"

#include <cmath>

#include "foundation/message_file.h"
#include "geometry/tolerance.h"

namespace drafter {
namespace body_queries_detail {

const char* QueryMessageText(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// The curve of a curve body's edge; 0 when the entity is none.
int CurveOf(KernelEntity* entity, KernelEdgeCurve* curve) {
    const KernelEntity* edge = CurveBodyEdge(entity);
    return edge && KernelEdgeCurveOf(edge, curve) == kModelOk ? 1 : 0;
}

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

int EdgeHasNoCurve(const KernelEntity* entity) {
    KernelEdgeCurve curve;
    return KernelIsEdge(entity) && KernelEdgeCurveOf(entity, &curve) == kModelOk &&
                   curve.kind == kKernelCurveNone
               ? 1
               : 0;
}

int BodyIsSingleWire(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.lumps == 0 && t.wires == 1 ? 1 : 0;
}

int BodyIsSingleEdgeWire(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.lumps == 0 && t.wires == 1 && t.firstWireEdges == 1 ? 1 : 0;
}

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
    return bqd::CurveOf(entity, &curve) && curve.kind == kKernelCurveEllipse && curve.ratio == 1.0 ? 1 : 0;
}

int CurveIsFullCircle(KernelEntity* entity) {
    KernelEdgeCurve curve;
    return CurveIsCircle(entity) && bqd::CurveOf(entity, &curve) &&
                   std::fabs(curve.end - curve.start) >= FullTurn - kBodyQueryTolerance
               ? 1
               : 0;
}

int BodyIsEmpty(KernelBody* body) {
    if (!body) return 1;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.lumps == 0 && t.wires == 0 ? 1 : 0;
}

int BodyHasWireCoedge(KernelBody* body) {
    return body && bqd::TopologyOf(body).firstWireEdges > 0 ? 1 : 0;
}

int BodyHasLumps(KernelBody* body) {
    return body && bqd::TopologyOf(body).lumps > 0 ? 1 : 0;
}

int BodyHasSingleFace(KernelBody* body) {
    if (!body) return 0;
    const KernelBodyTopology t = bqd::TopologyOf(body);
    return t.faces == 1 && t.wires == 0 ? 1 : 0;
}

KernelEntity* CurveBodyEdge(KernelEntity* entity) {
    if (KernelIsEdge(entity)) return entity;
    if (!KernelIsBody(entity)) return nullptr;
    KernelBody* body = KernelEntityBody(entity);
    return BodyIsSingleEdgeWire(body) ? KernelBodyFirstWireEdge(body) : nullptr;
}

void EdgeParameterIntoRange(const KernelEntity* edge, double* parameter) {
    KernelEdgeCurve curve;
    if (KernelEdgeCurveOf(edge, &curve) != kModelOk) return;
    if (curve.kind == kKernelCurveEllipse) {
        while (*parameter < curve.start) *parameter += FullTurn;
        while (*parameter > curve.end) {
            if (*parameter - FullTurn < curve.start) break;
            *parameter -= FullTurn;
        }
    } else if (curve.kind == kKernelCurveSpline) {
        const double period = curve.end - curve.start;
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
    if (KernelEdgeCurveOf(edge, &curve) != kModelOk || curve.vertices == 0 || curve.kind == kKernelCurveNone)
        return kModelOk;
    return KernelEdgeRebuild(edge, s, e, kBodyQueryTolerance);
}

KernelEntity* KernelEdgeFromCurveData(const KernelCurveData* data) {
    KernelEntity* edge = nullptr;
    const KernelStatus status = KernelEdgeMake(data, &edge);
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
    KernelDeleteEntity(edge);
    if (!KernelStatusOk(status, bqd::QueryMessageText(kKernelCurveMessageGroup, 2,
                                                      "The edge could not be made into a wire.")))
        return nullptr;
    return wire;
}

KernelBody* KernelCopyCurveAsWire(KernelEntity* entity) {
    KernelCurveData* data = KernelCurveDataOfEdge(CurveBodyEdge(entity));
    if (!data) return nullptr;
    KernelBody* wire = KernelWireFromCurveData(data);
    KernelCurveDataFree(data);
    return wire;
}

}  // namespace drafter
