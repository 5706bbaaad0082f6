// Body and curve queries over kernel bodies: kind and shape tests, the edge of a curve body, parameters
// brought into an edge's range, moving an edge's ends, and wires from curve data.
//
// A curve body is a kernel edge, or a body of exactly one wire holding exactly one edge. Tests answer 1 or
// 0 (0 for a missing entity); nothing prints except the curve-to-wire operations, which report a kernel
// failure with (630, 1) or (630, 2).
#pragma once

#include "modelling/kernel/kernel.h"

namespace drafter {

// The length tolerance of the queries (ends that meet, a full turn).
constexpr double kBodyQueryTolerance = 1e-9;

// --- Kind and shape tests ------------------------------------------------------------------------------

int KernelIsBody(const KernelEntity* entity);
int KernelIsEdge(const KernelEntity* entity);
// An edge without a curve.
int EdgeHasNoCurve(const KernelEntity* entity);
// No lumps, one wire.
int BodyIsSingleWire(KernelBody* body);
// One wire of exactly one edge.
int BodyIsSingleEdgeWire(KernelBody* body);
// The entity is a curve body and its edge's curve is of that kind.
int CurveIsEllipse(KernelEntity* entity);
int CurveIsSpline(KernelEntity* entity);
int CurveIsStraight(KernelEntity* entity);
// An ellipse curve of radius ratio exactly 1; a full circle also spans a full turn (less the tolerance).
int CurveIsCircle(KernelEntity* entity);
int CurveIsFullCircle(KernelEntity* entity);
// 1 when the body is missing or has neither lumps nor wires.
int BodyIsEmpty(KernelBody* body);
// The body has a wire with an edge.
int BodyHasWireCoedge(KernelBody* body);
int BodyHasLumps(KernelBody* body);
// Exactly one face and no wires.
int BodyHasSingleFace(KernelBody* body);

// --- Accessors -----------------------------------------------------------------------------------------

// The edge of a curve body (its first wire's first edge, a handle owned by the body) or the entity itself
// when it is an edge; null otherwise.
KernelEntity* CurveBodyEdge(KernelEntity* entity);
// Ellipse curves: the parameter shifted by whole turns into [start, end]; spline curves: shifted by the
// period when periodic, else clamped; other curves: unchanged.
void EdgeParameterIntoRange(const KernelEntity* edge, double* parameter);
// Moves the edge's ends to the curve points at s and e: a closed edge opened gets two vertices, ends moved
// together share one. Nothing for an edge without both vertices. 0, or 150 when the kernel fails.
int EdgeMoveEnds(KernelEntity* edge, double s, double e);

// --- Wires from curve data -----------------------------------------------------------------------------

// A standalone edge of the curve data (owned by the caller); null on failure, reported with (630, 1).
KernelEntity* KernelEdgeFromCurveData(const KernelCurveData* data);
// A wire body of one edge of the curve data; null on failure, reported with (630, 1) or (630, 2).
KernelBody* KernelWireFromCurveData(const KernelCurveData* data);
// A new wire body carrying a copy of a curve body's curve; null when it has none or on failure.
KernelBody* KernelCopyCurveAsWire(KernelEntity* entity);

}  // namespace drafter
