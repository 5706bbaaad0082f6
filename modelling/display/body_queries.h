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

namespace drafter {

// --- Regions and solids --------------------------------------------------------------------------------

// The first face of the first shell of the first lump, or null.
KernelEntity* BodyFirstFace(KernelBody* body);
// A body without wires whose faces all lie on the first face's plane, facing the same way.
int BodyIsPlanarRegion(KernelBody* body);
// 0 unless both are planar regions; then 1 one plane facing the same way, -1 facing opposite ways, 0
// different planes.
int RegionsCoplanar(KernelBody* a, KernelBody* b);
// The kernel's check finds nothing wrong in its collections 2 to 4 (strict: also 5 and 6, no face with
// flag bit 2 or 3, and no edge with a curve used an odd number of times).
int BodyIsClosedSolid(KernelBody* body, int strict);

// --- Edge data -----------------------------------------------------------------------------------------

// For an edge: both ends are the edge, count 1. For a body: the first wire's first edge and the edge
// reached by following next coedges (until none, the first again, or a coedge that is its own next); the
// count of coedges walked. 0 and null edges for anything else.
int CurveBodyEndEdges(KernelEntity* entity, KernelEntity** first, KernelEntity** last);
// The end edges of the wire's chain (an open chain's first and last, a ring's first and the one before
// it), as (first, last) when the first edge starts within the tolerance of startPoint and the last ends
// within it of endPoint, else (last, first). 150 for a missing body.
int KernelWireEnds(KernelBody* wireBody, KernelEntity** startEdge, KernelEntity** endEdge,
                   const Point3& startPoint, const Point3& endPoint);
// The end points of a straight curve body or edge; 150 otherwise.
int LineEdgeEnds(KernelEntity* entity, Point3* start, Point3* end);
// An elliptic curve body or edge: centre, normal, major axis, ratio and the edge's parameters (an edge
// against its curve reads (-end, -start)). 150 otherwise.
int EllipseEdgeData(KernelEntity* entity, Point3* centre, Vector3* normal, Vector3* majorAxis, double* ratio,
                    double* startParam, double* endParam);
// A circle: radius; start angle = the major axis's angle about the normal from the normal's arbitrary x
// axis plus the start parameter, in [0, 2 pi); end angle = start angle + (end - start). 150 otherwise.
int CircleEdgeData(KernelEntity* entity, Point3* centre, Vector3* normal, double* radius, double* startAngle,
                   double* endAngle);
// The same for a full circle only.
int FullCircleData(KernelEntity* entity, Point3* centre, Vector3* normal, double* radius);
// The parameter negated when the edge runs against its curve.
double EdgeSenseParameter(const KernelEntity* edge, double parameter);
// The normals of the planar faces of the edge's first coedge and its partner (zero when not planar; the
// partner's goes to normal1 when the first face is not planar). 150 when the entity is not an edge.
int EdgeAdjacentPlaneNormals(KernelEntity* edge, Vector3* normal1, Vector3* normal2);
// Copies source and hangs the copy's first attributes on target. The copy's status.
int KernelAttributesOnto(KernelBody* source, KernelEntity* target);

// --- Face meshes ---------------------------------------------------------------------------------------

// The kernel setting that keeps the second list of FaceMeshData for faces that are not planar.
constexpr const char* kFaceMeshKeepNormalsSetting = "keep mesh normals";
// The facet mesh of a face as the display and export read it: the vertex points; the index list, polygon
// by polygon its vertex count and then the vertex indices; normals (withNormals) in list2, kept for planar
// faces or when the setting asks; the mesh's extra item (its planar flag) in list1 with collectExtra.
// 0 (also for a face without a surface or mesh), or 150.
int FaceMeshData(KernelEntity* face, int withNormals, int collectExtra, int extraArgument, int* vertexCount,
                 Point3Array* points, int* indexCount, IntArray* indices, IntArray* list1, Point3Array* list2,
                 int* flag);

}  // namespace drafter
