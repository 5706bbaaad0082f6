// Fillets and common tangents of picked curve pairs where at least one curve is kernel-backed (a public
// spline or ellipse). Lines, arcs, circles, rays and construction lines taking part are first turned into
// temporary splines; every temporary is deleted on every path, and a drafting arc or line is made only on
// success.
//
//   int rev[2]; double at[2]; Point3 arc[3];
//   CurveBlendEntities(entities, picks, 0.5, rev, at, arc);  // 0: arc holds start, middle, end
//
// Statuses: 0, 3 (not applicable: no model curve among the two, or another kind), 150 (failed, the same
// curve twice, curves not in one plane: message (612, 2)), 153 (a curve without a body).
#pragma once

#include "geometry/point_vector.h"
#include "modelling/entities/model_curve.h"

namespace drafter {

class ApiEntity;

// ---- Constants ----------------------------------------------------------------------------------------

// Not applicable: no model curve among the two, or a partner of another kind.
constexpr int kBlendNotApplicable = kModelNotApplicable;
// The curves do not share a plane: (612, 2).
constexpr int kBlendMsgNoCommonPlane = 2;
// A ray or construction line partner becomes a segment of half-length (diagonal of the box) x this.
constexpr double kBlendReachFactor = 2.0;
constexpr double kBlendHalf = 0.5;
constexpr double kBlendZero = 0.0;
// The common-plane test's tolerance (lengths, dot products, distances).
constexpr double kBlendTolerance = 1e-6;

// ---- Operations ---------------------------------------------------------------------------------------

// The fillet of radius between entities[0] and entities[1] near picks: reverse and contact, per entity in
// the same order, tell whether the entity continues away from the fillet against its own direction and
// the entity's parameter at the contact. With arcPoints the fillet's start, middle and end are written
// there; without, a drafting arc through them is appended.
int CurveBlendEntities(ApiEntity* const entities[2], const Point3 picks[2], double radius, int reverse[2],
                       double contact[2], Point3* arcPoints);
// The fillet between two model curves near their parameters t1 and t2.
int CurveBlend(ModelCurve* c1, double t1, ModelCurve* c2, double t2, double radius, int* rev1, double* contact1,
               int* rev2, double* contact2, Point3* arcPoints);
// The fillet between a model curve and the segment (start, end) near pick; contact2 is the contact point
// on the segment.
int CurveBlendWithLine(ModelCurve* curve, double t, const Point3 segment[2], const Point3& pick, double radius,
                       int* rev1, double* contact1, int* rev2, Point3* contact2, Point3* arcPoints);
// The same with a circular arc (angles about the normal from the x axis, end above start).
int CurveBlendWithArc(ModelCurve* curve, double t, const CurveArc& arc, const Point3& pick, double radius,
                      int* rev1, double* contact1, int* rev2, Point3* contact2, Point3* arcPoints);
// 1 when both curves lie in one plane (its point and normal written), else 0.
int CurvesCommonPlane(ModelCurve* a, ModelCurve* b, Point3* point, Vector3* normal);
// The common tangent of two curves (either may be null: then its point is fixed) seeded by points, in the
// plane of normal: out1 and out2 are the tangency points; with makeLine a drafting line joins them.
int TangentSolve(ModelCurve* first, ModelCurve* second, const Point3 points[2], const Vector3& normal,
                 Point3* out1, Point3* out2, int makeLine);

}  // namespace drafter
