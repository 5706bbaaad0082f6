// The spline entity: a free-form curve held as a kernel wire body of one spline edge.
//
// ModelSpline answers every curve question through the model curve base; it adds the spline's control
// data (degree, control points, weights, knots, rational, closed and periodic flags), its optional fit data
// (fit points, fit tolerance, end tangents, carried on the edge by the kernel), a flag word recording how
// the spline was defined, the editing of both, grips, break, join, projection, the transformed copy, the
// binary filing of the spline as data and its list. ModelEntityMakersInstall installs its maker and caster.
#pragma once

#include <cstdint>

#include "modelling/entities/model_curve.h"

namespace drafter {

// The flag word.
constexpr std::uint32_t kSplinePlanar = 0x01;      // the defining points lie in a plane
constexpr std::uint32_t kSplineOnLine = 0x02;      // ... on one line
constexpr std::uint32_t kSplineFitThrough = 0x04;  // fit data, fit tolerance at most 0
constexpr std::uint32_t kSplineFitNear = 0x08;     // fit data, fit tolerance above 0
constexpr std::uint32_t kSplineFitMask = 0x0C;     // fit data present
constexpr std::uint32_t kSplineMadeClosed = 0x40;  // closed by SplineMakeClosed
// The tolerance a control-data tolerance at most 0 stands for.
constexpr double kSplineDefaultTolerance = 1e-10;
// BreakBetween: the first and second parameter that stand for no parameter.
constexpr double kSplineNoParamLow = -1.0e300;
constexpr double kSplineNoParamHigh = 1.0e300;
// A first weight at least this makes the spline rational.
constexpr double kSplineRationalThreshold = 0.0;
// Tolerance of parameters and offsets.
constexpr double kSplineTolerance = 1e-9;
// The filed kinds: control data, fit data.
constexpr std::int32_t kSplineFiledControl = 1;
constexpr std::int32_t kSplineFiledFit = 2;
// Degrees a filed record may carry.
constexpr int kSplineFiledDegreeMin = 1;
constexpr int kSplineFiledDegreeMax = 25;
// Grip modes and ids: an inner grip, and the first and last control point of an open spline.
constexpr int kSplineGripInner = 4;
constexpr int kSplineGripEnd = 1;
constexpr int kSplineGripFirstId = 1;
constexpr int kSplineGripLastId = 2;

// Messages of the list, group 617.
constexpr int kSplineMessageGroup = 617;
constexpr int kSplineMsgOrder = 2;
constexpr int kSplineMsgProperties = 3;
constexpr int kSplineMsgPlanar = 4;
constexpr int kSplineMsgNotPlanar = 5;
constexpr int kSplineMsgRational = 6;
constexpr int kSplineMsgNotRational = 7;
constexpr int kSplineMsgPeriodic = 8;
constexpr int kSplineMsgNotPeriodic = 9;
constexpr int kSplineMsgParameterRange = 10;
constexpr int kSplineMsgStart = 11;
constexpr int kSplineMsgEnd = 12;
constexpr int kSplineMsgControlPoints = 13;
constexpr int kSplineMsgFirstControlFormat = 14;
constexpr int kSplineMsgControlFormat = 15;
constexpr int kSplineMsgWeight = 16;
constexpr int kSplineMsgFitPoints = 17;
constexpr int kSplineMsgFitTolerance = 18;
constexpr int kSplineMsgFitFormat = 19;
constexpr int kSplineMsgStartTangent = 20;
constexpr int kSplineMsgStartTangentFormat = 21;
constexpr int kSplineMsgEndTangent = 22;
constexpr int kSplineMsgEndTangentFormat = 23;
constexpr int kSplineMsgStartFormat = 24;
constexpr int kSplineMsgEndFormat = 25;
constexpr int kSplineMsgWeightFormat = 26;

class ModelSpline : public ModelCurveBase<SplineImplInterface> {
public:
    explicit ModelSpline(ApiObject* publicObject) : ModelCurveBase(publicObject) {}

    int SplineStatus() override { return HasNoBody(); }

    // ---- Single items ----
    int SplineIsRational() override;
    int SplineDegree() override;
    int SplineElevateDegree(int degree) override;
    int SplineControlCount() override;
    int SplineControlPoint(int index, Point3* outPoint) override;
    int SplineSetControlPoint(int index, const Point3& point) override;
    int SplineFitCount() override;
    int SplineFitPoint(int index, Point3* outPoint) override;
    int SplineSetFitPoint(int index, const Point3& point) override;
    int SplineInsertFitPoint(int index, const Point3& point) override;
    int SplineRemoveFitPoint(int index) override;
    double SplineFitTolerance() override;
    int SplineSetFitTolerance(double tolerance) override;
    int SplineFitTangents(Vector3* outStart, Vector3* outEnd) override;
    int SplineSetFitTangents(const Vector3& start, const Vector3& end) override;
    int SplineHasFitData() override;
    double SplineWeight(int index) override;
    int SplineSetWeight(int index, double weight) override;
    int SplineInsertKnot(double parameter) override;

    // ---- Data sets ----
    int SplineGetFitData(Point3Array* outPoints, int* outDegree, double* outTolerance, int* outFlag,
                         Vector3* outStart, Vector3* outEnd) override;
    int SplineSetFitData(const Point3Array& points, int degree, double tolerance, const Vector3& start,
                         const Vector3& end) override;
    int SplinePurgeFitData() override;
    int SplineUpdateFitData() override;
    int SplineGetControlData(int* outDegree, int* outRational, int* outClosed, int* outPeriodic,
                             Point3Array* outPoints, DoubleArray* outKnots, DoubleArray* outWeights,
                             double* outToleranceA, double* outToleranceB) override;
    int SplineSetControlData(int degree, int rational, int closed, int periodic, const Point3Array& points,
                             const DoubleArray& knots, const DoubleArray& weights, double toleranceA,
                             double toleranceB) override;
    // The spline of an elliptical arc; the body it replaces is deleted.
    int SplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& majorAxis, double ratio,
                          double startParam, double endParam) override;
    int SplineReverse() override;

    // ---- The flag word, order, closing and joining ----
    std::uint32_t SplineFlags();
    int SplineSetFlags(std::uint32_t word);
    int SplineOrder();
    int SplineRaiseOrder(int order);
    int SplineMakeClosed();
    int SplineMakeOpen();
    // Joins the other spline's curve onto this one (fit data purged). 0, or 150.
    int ModelSplineJoin(ModelSpline* other);

    // ---- The entity and curve bases ----
    // The base's SetBody, then the flags from the control points and the fit data the body carries.
    KernelBody* SetBody(KernelBody* body) override;
    double StartParam() override;
    double EndParam() override;
    int IsClosed() override;
    int IsPeriodic() override;
    int IsPlanar() override;
    int PlaneOrLine(Point3* point, Vector3* vector) override;
    // Removes the part between the parameters; a break inside an open spline hands the run after the
    // second back as a new spline in piece (null piece: 150, nothing changed).
    int BreakBetween(double first, double second, ApiCurve** piece) override;
    int ExtendTo(int atStart, double parameter) override;
    ApiCurve* ToSpline() override;
    ApiCurve* ProjectedCurve(const Plane& plane, const Vector3* direction) override;

    // ---- Entity operations ----
    // The marker fit points (mode 4, id 0), then the marker control points (mode 4, id 0; the first and
    // last of a spline that is not periodic mode 1 with ids 1 and 2).
    int GetEditPoints(Point3Array* points, IntArray* modes, IntArray* ids) override;
    int GetStretchPoints(Point3Array* points) override;
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    int TransformedCopy(const Matrix44& matrix, ApiEntity** out) override;
    // Kind 2 (fit data) with fit data, else kind 1 (control data), after the entity header; the flag word
    // alone while a copy runs; nothing for a filer of kind 4.
    int WriteBinary(FilerBase* filer) override;
    int ReadBinary(FilerBase* filer) override;
    int SplineList();
    // ---- Tagged filing (the records of model_records.h) ----
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    // The write assertion of the data setters: with undo recording when the spline has a body.
    void AssertDataWrite();
    // Sets bits 0 and 1 from a plane fit result (clears them for 0 when clear is set).
    void FlagsFromFit(int fit, int clear);
    // Replaces the body by made and keeps the flags.
    void KeepBody(KernelBody* made);
    // The marker grips: the fit points then the control points, with the counts shown.
    int Grips(Point3Array* points, int* fitCount, int* controlCount);
    // Reads the fit data, refuses fewer than least points or a degree not above 0, lets change edit the
    // points and writes the fit data back.
    template <class Change>
    int ChangeFitPoints(int least, Change change);
    // Moves the selected grips (indices into Grips' order) by the offset.
    int MoveGrips(const IntArray* indices, const Vector3& offset);

    std::uint32_t flags_ = 0;
};

// The ModelSpline behind a public spline; null for anything else.
ModelSpline* ModelSplineOf(const ApiObject* object);

// Installs the spline's maker and caster.
void ModelSplineMakersInstall();

}  // namespace drafter
