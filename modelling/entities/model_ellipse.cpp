// The ellipse entity: data, parameters and angles, range rules, break, extension and the intersections
// that widen the ellipse to a full turn while it is asked to extend itself.
#include "modelling/entities/model_ellipse.h"

#include <cmath>
#include <initializer_list>

#include "database/api_curve.h"
#include "database/object_factory.h"
#include "database/object_model.h"
#include "modelling/display/body_queries.h"
#include "modelling/kernel/curve_ops.h"

namespace drafter {

namespace {

DbObjectImpl* MakeEllipse(ApiObject* object) {
    return new ModelEllipse(object);
}
ModelEntity* CastEllipse(DbObjectImpl* impl) {
    return static_cast<ModelEllipse*>(impl);
}

}  // namespace

void ModelEntityMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kEllipse, &MakeEllipse);
    ModelEntityCasterInstall(BodyClass35Desc(), &CastEllipse);
}

// ---- Data ---------------------------------------------------------------------------------------------

int ModelEllipse::EllipseGetData(Point3* centre, Vector3* normal, Vector3* major, double* ratio,
                                 double* start, double* end) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelStateRefused;
    KernelEllipseInfo info;
    if (const int status = KernelEllipseData(Curve(), &info)) return status;
    if (centre) *centre = info.centre;
    if (normal) *normal = info.normal;
    if (major) *major = info.majorAxis;
    if (ratio) *ratio = info.ratio;
    if (start) *start = info.start;
    if (end) *end = info.end;
    return kModelOk;
}

int ModelEllipse::EllipseSetData(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                                 double ratio, double start, double end) {
    if (!HasNoBody()) DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    // A damaged record never reaches the kernel.
    for (double v : {centre.x, centre.y, centre.z, normal.x, normal.y, normal.z, majorAxis.x, majorAxis.y,
                     majorAxis.z, ratio, start, end})
        if (!std::isfinite(v)) return kModelFailed;
    if (ratio <= 0.0 || ratio > 1.0 + kEllipseTolerance) return kModelFailed;
    if (ratio > 1.0) ratio = 1.0;
    if (std::fabs(start - end) <= kEllipseTolerance) return kModelFailed;
    KernelEntity* wire = KernelArcEdge(centre, normal, majorAxis, ratio, 0.0, kEllipseTurn, 1);
    if (!wire) return kModelFailed;
    if (start > end) end += kEllipseTurn * std::ceil((start - end) / kEllipseTurn);
    if (end - start > kEllipseTurn) end = start + kEllipseTurn;
    if (const int status = KernelSetEdgeRange(CurveBodyEdge(wire), start, end)) {
        KernelDeleteEntity(wire);
        return status;
    }
    SetBody(KernelEntityBody(wire));
    return kModelOk;
}

Point3* ModelEllipse::EllipseCentre(Point3* out) {
    EllipseGetData(out, nullptr, nullptr, nullptr, nullptr, nullptr);
    return out;
}
int ModelEllipse::EllipseSetCentre(const Point3& centre) {
    if (const int g = WriteGuard()) return g;
    Vector3 normal, major;
    double ratio = 0.0, start = 0.0, end = 0.0;
    if (const int status = EllipseGetData(nullptr, &normal, &major, &ratio, &start, &end)) return status;
    return EllipseSetData(centre, normal, major, ratio, start, end);
}
Vector3* ModelEllipse::EllipseNormal(Vector3* out) {
    EllipseGetData(nullptr, out, nullptr, nullptr, nullptr, nullptr);
    return out;
}
Vector3* ModelEllipse::EllipseMajorAxis(Vector3* out) {
    EllipseGetData(nullptr, nullptr, out, nullptr, nullptr, nullptr);
    return out;
}
Vector3* ModelEllipse::EllipseMinorAxis(Vector3* out) {
    ModelCheckOpen();
    if (!HasNoBody()) *out = KernelEllipseMinorAxis(Curve());
    return out;
}
double ModelEllipse::EllipseRatio() {
    ModelCheckOpen();
    return HasNoBody() ? 0.0 : KernelEllipseRatio(Curve());
}
int ModelEllipse::EllipseSetRatio(double ratio) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return KernelEllipseSetRatio(Curve(), ratio);
}

// ---- Parameters and angles ----------------------------------------------------------------------------

double ModelEllipse::StartParam() {
    KernelEllipseInfo info;
    return KernelEllipseData(Curve(), &info) == kModelOk ? info.start : 0.0;
}
double ModelEllipse::EndParam() {
    KernelEllipseInfo info;
    return KernelEllipseData(Curve(), &info) == kModelOk ? info.end : 0.0;
}
int ModelEllipse::IsClosed() {
    if (HasNoBody()) return 0;
    return EndParam() - StartParam() >= kEllipseTurn - kEllipseTolerance ? 1 : 0;
}
int ModelEllipse::PlaneOrLine(Point3* point, Vector3* vector) {
    if (EllipseGetData(point, vector, nullptr, nullptr, nullptr, nullptr) != kModelOk) return kCurveNoPlane;
    return kCurvePlanar;
}

double ModelEllipse::Normalised(double param) {
    const double start = StartParam();
    if (param < start) param += kEllipseTurn * std::ceil((start - param) / kEllipseTurn);
    if (param > start + kEllipseTurn)
        param -= kEllipseTurn * std::ceil((param - start - kEllipseTurn) / kEllipseTurn);
    return param;
}

int ModelEllipse::EllipseSetStartParam(double param) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const double end = EndParam();
    param = Normalised(param);
    if (param > end) param -= kEllipseTurn;
    return KernelSetEdgeRange(Curve(), param, end);
}
int ModelEllipse::EllipseSetEndParam(double param) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const double start = StartParam();
    param = Normalised(param);
    if (param < start) param += kEllipseTurn;
    return KernelSetEdgeRange(Curve(), start, param);
}
double ModelEllipse::EllipseParamAtAngle(double angle) {
    return Normalised(std::atan2(std::sin(angle), EllipseRatio() * std::cos(angle)));
}
double ModelEllipse::EllipseAngleAtParam(double param) {
    return std::atan2(EllipseRatio() * std::sin(param), std::cos(param));
}
double ModelEllipse::EllipseStartAngle() {
    return EllipseAngleAtParam(StartParam());
}
double ModelEllipse::EllipseEndAngle() {
    return EllipseAngleAtParam(EndParam());
}
int ModelEllipse::EllipseSetStartAngle(double angle) {
    if (HasNoBody()) return kModelStateRefused;
    return EllipseSetStartParam(EllipseParamAtAngle(angle));
}
int ModelEllipse::EllipseSetEndAngle(double angle) {
    if (HasNoBody()) return kModelStateRefused;
    return EllipseSetEndParam(EllipseParamAtAngle(angle));
}

// ---- Break and extension ------------------------------------------------------------------------------

int ModelEllipse::BreakBetween(double first, double second) {
    if (const int g = WriteGuard()) return g;
    const double s = StartParam(), e = EndParam();
    double from = s, to = e;
    if (IsClosed()) {
        from = second;
        to = first < second ? first + kEllipseTurn : first;
    } else {
        const bool atStart = std::fabs(first - s) <= kEllipseTolerance;
        const bool atEnd = std::fabs(second - e) <= kEllipseTolerance;
        if (atStart && atEnd) return kModelOk;
        if (atStart) {
            from = second;
        } else if (atEnd) {
            to = first;
        } else {
            // A break inside the arc leaves a second piece, which this form cannot hand back: refused
            // rather than losing it.
            return kModelFailed;
        }
    }
    BodyChanged(1);
    return KernelSetEdgeRange(Curve(), from, to);
}

int ModelEllipse::ExtendTo(int atStart, double parameter) {
    if (const int g = WriteGuard()) return g;
    const double s = StartParam(), e = EndParam();
    if (parameter > s + kEllipseTurn)
        parameter -= kEllipseTurn * std::ceil((parameter - s - kEllipseTurn) / kEllipseTurn);
    if (parameter < e) parameter += kEllipseTurn * std::ceil((e - parameter) / kEllipseTurn);
    if (IsClosed() || parameter > s + kEllipseTurn) return kModelFailed;
    BodyChanged(1);
    return atStart ? KernelSetEdgeRange(Curve(), parameter - kEllipseTurn, e)
                   : KernelSetEdgeRange(Curve(), s, parameter);
}

// ---- Intersections ------------------------------------------------------------------------------------

template <class Call>
int ModelEllipse::Widened(int widen, Call call) {
    if (!widen || HasNoBody()) return call();
    const double s = StartParam(), e = EndParam();
    KernelSetEdgeRange(Curve(), s, s + kEllipseTurn);
    const int status = call();
    KernelSetEdgeRange(Curve(), s, e);
    return status;
}

int ModelEllipse::IntersectWithSegment(const Point3& start, const Point3& end, HitList* hits, int* count,
                                       int thisFlag, int otherFlag, const Vector3* direction) {
    return Widened(thisFlag, [&] {
        return ModelCurve::IntersectWithSegment(start, end, hits, count, 0, otherFlag, direction);
    });
}
int ModelEllipse::IntersectWithArc(const CurveArc& arc, HitList* hits, int* count, int thisFlag,
                                   int otherFlag) {
    return Widened(thisFlag, [&] { return ModelCurve::IntersectWithArc(arc, hits, count, 0, otherFlag); });
}
int ModelEllipse::IntersectWithModelCurve(ModelCurve* other, HitList* hits, int* count, int thisFlag,
                                          int otherFlag) {
    return Widened(thisFlag,
                   [&] { return ModelCurve::IntersectWithModelCurve(other, hits, count, 0, otherFlag); });
}
int ModelEllipse::CurveIntersect(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out) {
    // Extending this ellipse is its full turn around the call: 1 becomes 0 and 3 becomes 2.
    const int widen = extend == kExtendThis || extend == kExtendBoth;
    const int passed = extend == kExtendThis ? kExtendNone : extend == kExtendBoth ? kExtendOther : extend;
    return Widened(widen, [&] { return ModelCurve::CurveIntersect(other, passed, plane, out); });
}

}  // namespace drafter
