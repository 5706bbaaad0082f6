// The ellipse entity: a full ellipse or an elliptical arc held as a kernel wire body of one elliptic edge.
//
// ModelEllipse answers every curve question through the model curve base; it adds the ellipse's data
// (centre, axes, radius ratio, start and end parameters and angles), its range rules (a parameter is
// normalised into [start, start + turn]; the ellipse is closed when its span is within the tolerance of a
// turn), break and extension, and widens itself to a full turn from its start while it is asked to extend
// itself in an intersection. ModelEntityMakersInstall installs its maker and caster.
#pragma once

#include <cstdint>

#include "modelling/entities/model_curve.h"

namespace drafter {

// One turn of the parameter, and its half and quarter.
constexpr double kEllipseTurn = 6.28318530717958647692;
constexpr double kEllipseHalfTurn = kEllipseTurn / 2;
constexpr double kEllipseQuarterTurn = kEllipseTurn / 4;
// Tolerance of ratios, spans and parameters.
constexpr double kEllipseTolerance = 1e-9;
// BreakBetween: the first and second parameter that stand for no parameter (the break runs from the
// start, or to the end).
constexpr double kEllipseNoParamLow = -1.0e300;
constexpr double kEllipseNoParamHigh = 1.0e300;
// The transformed copy of a half or closed ellipse takes its second point at this part of the span.
constexpr double kEllipseCopyFraction = 0.25;
// Grips: a closed ellipse has the centre and four axis points, an arc the centre, start, middle, end.
constexpr int kEllipseGripCentre = 0;
constexpr int kEllipseClosedGrips = 5;
constexpr int kEllipseArcGrips = 4;

// Messages of the ellipse's list: (613, 5) .. (613, 15) labels, (613, 6) .. (613, 14) formats of the
// points and axes (a label, then X, Y, Z), (613, 16) the angle format and (613, 17) the ratio format (a
// label, then a value; the ratio as text), (613, 1) and (613, 2) the end and start angle labels.
constexpr int kEllipseMessageGroup = 613;
constexpr int kEllipseMsgEndAngle = 1;
constexpr int kEllipseMsgStartAngle = 2;
constexpr int kEllipseMsgCentre = 5;
constexpr int kEllipseMsgCentreFormat = 6;
constexpr int kEllipseMsgMajor = 7;
constexpr int kEllipseMsgMajorFormat = 8;
constexpr int kEllipseMsgMinor = 9;
constexpr int kEllipseMsgMinorFormat = 10;
constexpr int kEllipseMsgStartPoint = 11;
constexpr int kEllipseMsgStartPointFormat = 12;
constexpr int kEllipseMsgEndPoint = 13;
constexpr int kEllipseMsgEndPointFormat = 14;
constexpr int kEllipseMsgRatio = 15;
constexpr int kEllipseMsgAngleFormat = 16;
constexpr int kEllipseMsgRatioFormat = 17;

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
    int ParamAtLength(double from, double length, double* out) override;
    // Removes the part between the two parameters. A break inside an open arc shortens it to its first
    // run and hands the run after the second parameter back as a new ellipse in piece (null piece: 150,
    // nothing changed).
    int BreakBetween(double first, double second, ApiCurve** piece) override;
    int ExtendTo(int atStart, double parameter) override;
    // A new public spline over the ellipse's data; null without a body or when none can be made.
    ApiCurve* ToSpline() override;
    // Onto the plane along the direction (null: its normal): a new public line when the ellipse is seen
    // edge-on, else a new public ellipse; null when the direction lies in the plane or the kernel fails.
    ApiCurve* ProjectedCurve(const Plane& plane, const Vector3* direction) override;
    int IntersectWithSegment(const Point3& start, const Point3& end, HitList* hits, int* count, int thisFlag,
                             int otherFlag, const Vector3* direction) override;
    int IntersectWithArc(const CurveArc& arc, HitList* hits, int* count, int thisFlag,
                         int otherFlag) override;
    int IntersectWithModelCurve(ModelCurve* other, HitList* hits, int* count, int thisFlag,
                                int otherFlag) override;
    int CurveIntersect(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out) override;

    // ---- Entity operations ----
    // Grips: the centre and the four axis points of a closed ellipse, or the centre, start, middle and end
    // of an arc (modes and ids are not written). Stretch points are the grips.
    int GetEditPoints(Point3Array* points, IntArray* modes, IntArray* ids) override;
    int GetStretchPoints(Point3Array* points) override;
    // Closed: the centre grip (or several grips) moves the ellipse, an axis grip sets that axis; arc: the
    // arc is rebuilt through its moved grips (about the circle centre of its three points when that fails).
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    // Closed: the centre grip moves it. Arc: both ends move it; one end stretches it, the middle and
    // centre grips keeping their places relative to the chord (along it scaled, across it kept).
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    // Centre (mode 3) and quadrant (mode 5) snaps; the other modes are the curve base's.
    int GetSnapPoints(int mode, std::uintptr_t marker, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* out) override;
    // A new public ellipse through the transformed grips (a half or closed ellipse through a point at a
    // part of its span, completed to its half or full turn afterwards).
    int TransformedCopy(const Matrix44& matrix, ApiEntity** out) override;
    // Binary filing: centre, major axis, normal, ratio, start and end after the entity header (nothing
    // while a copy runs or for a filer of kind 4).
    int WriteBinary(FilerBase* filer) override;
    int ReadBinary(FilerBase* filer) override;
    // The list: the curve's length line, then centre, axes, for an arc its end points and angles, and
    // the ratio, in user coordinates.
    int EllipseList();
    // ---- Tagged filing (the records of model_records.h) ----
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    // EllipseSetData's checks and build without the write assertion (reading a record uses it).
    int BuildEdge(const Point3& centre, const Vector3& normal, const Vector3& majorAxis, double ratio,
                  double start, double end);
    // The grips (5 or 4 points) into g; their count, 0 on failure.
    int Grips(Point3 g[kEllipseClosedGrips]);
    // Replaces the body by the ellipse through the grips g[1..3] about g[0], lent the normal of lender.
    int RebuildThrough(KernelEntity* lender, const Point3 g[kEllipseClosedGrips]);
    // Runs call with the range widened to one turn from the start when widen is set, then restores it.
    template <class Call>
    int Widened(int widen, Call call);
};

// 1 when the format's conversions are exactly those of kinds ('s' a text, 'f' a double), in order, with
// no width or precision taken from the arguments: a list format from the message file is used only then.
int ListFormatFits(const char* format, const char* kinds);
// The list format (group, item) of the message file when it fits the kinds, else the fallback.
const char* ListFormatOr(int group, int item, const char* fallback, const char* kinds);

// Installs the makers and casters of the ellipse and the spline (ModellingHooksInstall calls it).
void ModelEntityMakersInstall();

}  // namespace drafter
