// The ellipse entity: a full ellipse or an elliptical arc held as a kernel wire body of one elliptic edge.
//
// ModelEllipse answers every curve question through the model curve base; it adds the ellipse's data
// (centre, axes, radius ratio, start and end parameters and angles), its range rules (a parameter is
// normalised into [start, start + turn]; the ellipse is closed when its span is within the tolerance of a
// turn), break and extension, and widens itself to a full turn from its start while it is asked to extend
// itself in an intersection. ModelEntityMakersInstall installs its maker and caster.
#pragma once

#include "modelling/entities/model_curve.h"

namespace drafter {

// One turn of the parameter, and its half and quarter.
constexpr double kEllipseTurn = 6.28318530717958647692;
constexpr double kEllipseHalfTurn = kEllipseTurn / 2;
constexpr double kEllipseQuarterTurn = kEllipseTurn / 4;
// Tolerance of ratios, spans and parameters.
constexpr double kEllipseTolerance = 1e-9;

class ModelEllipse : public ModelCurveBase<EllipseImplInterface> {
public:
    explicit ModelEllipse(ApiObject* publicObject) : ModelCurveBase(publicObject) {}

    // ---- Data ----
    int EllipseGetData(Point3* centre, Vector3* normal, Vector3* major, double* ratio, double* start,
                       double* end);
    int EllipseSetData(const Point3& centre, const Vector3& normal, const Vector3& majorAxis, double ratio,
                       double startParam, double endParam) override;
    Point3* EllipseCentre(Point3* outPoint) override;
    int EllipseSetCentre(const Point3& centre);
    Vector3* EllipseNormal(Vector3* outNormal) override;
    Vector3* EllipseMajorAxis(Vector3* outAxis) override;
    Vector3* EllipseMinorAxis(Vector3* outAxis);
    double EllipseRatio() override;
    int EllipseSetRatio(double ratio);
    int EllipseStatus() override { return HasNoBody(); }

    // ---- Parameters and angles ----
    int EllipseSetStartParam(double param) override;
    int EllipseSetEndParam(double param) override;
    double EllipseParamAtAngle(double angle) override;
    double EllipseAngleAtParam(double param) override;
    double EllipseStartAngle();
    double EllipseEndAngle();
    int EllipseSetStartAngle(double angle);
    int EllipseSetEndAngle(double angle);
    // The parameter raised or lowered by whole turns into [start, start + turn].
    double Normalised(double param);

    // ---- The curve base ----
    double StartParam() override;
    double EndParam() override;
    int IsClosed() override;
    int IsPeriodic() override { return 1; }
    int IsPlanar() override { return 1; }
    int PlaneOrLine(Point3* point, Vector3* vector) override;
    int BreakBetween(double first, double second) override;
    int ExtendTo(int atStart, double parameter) override;
    int IntersectWithSegment(const Point3& start, const Point3& end, HitList* hits, int* count, int thisFlag,
                             int otherFlag, const Vector3* direction) override;
    int IntersectWithArc(const CurveArc& arc, HitList* hits, int* count, int thisFlag,
                         int otherFlag) override;
    int IntersectWithModelCurve(ModelCurve* other, HitList* hits, int* count, int thisFlag,
                                int otherFlag) override;
    int CurveIntersect(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out) override;

private:
    // Runs call with the range widened to one turn from the start when widen is set, then restores it.
    template <class Call>
    int Widened(int widen, Call call);
};

// Installs the ellipse's maker and caster (ModellingHooksInstall calls it).
void ModelEntityMakersInstall();

}  // namespace drafter
