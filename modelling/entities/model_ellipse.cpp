// The ellipse entity: data, parameters and angles, range rules, break, extension and the intersections
// that widen the ellipse to a full turn while it is asked to extend itself.
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_body.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "database/api/api_curve.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/unit_format.h"
#include "geometry/matrix.h"
#include "geometry/solid_definition.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/model_region.h"
#include "modelling/entities/model_solid.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/curve_ops.h"

namespace drafter {

namespace {

DbObjectImpl* MakeEllipse(ApiObject* object) {
    return new ModelEllipse(object);
}
// The cast goes down to ModelEllipse and back up to ModelEntity without a run-time check, so it
// must be registered for ellipse implementations alone; another kind would be read as the wrong
// type.
ModelEntity* CastEllipse(DbObjectImpl* impl) {
    return static_cast<ModelEllipse*>(impl);
}

}  // namespace

// One call here also runs the spline, solid, region and body entity installers, so a caller needs
// no separate call for those.
void ModelEntityMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kEllipse, &MakeEllipse);
    ModelEntityCasterInstall(BodyClass35Desc(), &CastEllipse);
    ModelSplineMakersInstall();
    ModelSolidMakersInstall();
    ModelRegionMakersInstall();
    ModelBodyEntityMakersInstall();
}

// ---- Data ---------------------------------------------------------------------------------------------

int ModelEllipse::EllipseGetData(Point3* centre, Vector3* normal, Vector3* major, double* ratio,
                                 double* start, double* end) {
    ModelCheckOpen();
    // An entity without a body answers with the refused status before the kernel is asked, and
    // none of the outputs is written.
    if (HasNoBody()) return kModelStateRefused;
    KernelEllipseInfo info;
    if (const int status = KernelEllipseData(Curve(), &info)) return status;
    // Each output may be null, which lets the single-value getters below ask for just the one they
    // return. Outputs are written only after the kernel read has succeeded.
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
    // An entity that already has a body announces the write before it is replaced; a first build
    // goes straight to BuildEdge. ReadBinary calls BuildEdge itself and so skips this
    // notification.
    if (!HasNoBody()) DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    return BuildEdge(centre, normal, majorAxis, ratio, start, end);
}

// Checks the values, makes an edge over a full turn, trims it to the wanted range and hands its
// body to the entity. Every failure returns before SetBody, so the body held until then stays in
// place.
int ModelEllipse::BuildEdge(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                            double ratio, double start, double end) {
    // A damaged record never reaches the kernel.
    for (double v : {centre.x, centre.y, centre.z, normal.x, normal.y, normal.z, majorAxis.x, majorAxis.y,
                     majorAxis.z, ratio, start, end})
        if (!std::isfinite(v)) return kModelFailed;
    // A ratio a hair above 1 is taken as rounding: 1 + 5e-10 passes and becomes exactly 1 on the
    // next line, while 1 + 2e-9 is refused, as are zero and negative ratios.
    if (ratio <= 0.0 || ratio > 1.0 + kEllipseTolerance) return kModelFailed;
    if (ratio > 1.0) ratio = 1.0;
    // Equal parameters describe an empty arc and are refused. A full ellipse must therefore come
    // as, say, 0 and one turn, not as 0 and 0.
    if (std::fabs(start - end) <= kEllipseTolerance) return kModelFailed;
    KernelEntity* wire = KernelArcEdge(centre, normal, majorAxis, ratio, 0.0, kEllipseTurn, 1);
    if (!wire) return kModelFailed;
    // An end below the start means an arc that runs through parameter 0, so the end is raised by
    // whole turns. Start 5 and end 1 give ceil(4 / 6.283) = 1 turn, hence the range 5 to 7.283.
    if (start > end) end += kEllipseTurn * std::ceil((start - end) / kEllipseTurn);
    // The span is held to one turn: start 0 and end 10 become 0 to 6.283.
    if (end - start > kEllipseTurn) end = start + kEllipseTurn;
    // The new wire still belongs to this method here, so a refused range has to delete it. After
    // SetBody it is the entity's.
    if (const int status = KernelSetEdgeRange(CurveBodyEdge(wire), start, end)) {
        KernelDeleteEntity(wire);
        return status;
    }
    SetBody(KernelEntityBody(wire));
    return kModelOk;
}

Point3* ModelEllipse::EllipseCentre(Point3* out) {
    // The status is dropped: when the data cannot be read, the caller's point keeps the value it
    // came with and is returned all the same.
    EllipseGetData(out, nullptr, nullptr, nullptr, nullptr, nullptr);
    return out;
}
int ModelEllipse::EllipseSetCentre(const Point3& centre) {
    // The guard comes first, then the five other values are read back so that the rebuild changes
    // nothing but the centre.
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
    // Without a body the output is left as the caller set it.
    if (!HasNoBody()) *out = KernelEllipseMinorAxis(Curve());
    return out;
}
double ModelEllipse::EllipseRatio() {
    ModelCheckOpen();
    // Zero stands for no body; BuildEdge refuses that ratio, so it cannot be mistaken for one that
    // was built there.
    return HasNoBody() ? 0.0 : KernelEllipseRatio(Curve());
}
int ModelEllipse::EllipseSetRatio(double ratio) {
    if (const int g = WriteGuard()) return g;
    // The edge is edited in place, not rebuilt as in EllipseSetData, so the change is announced
    // here before the kernel call whose status is returned.
    BodyChanged(1);
    return KernelEllipseSetRatio(Curve(), ratio);
}

// ---- Parameters and angles ----------------------------------------------------------------------------

double ModelEllipse::StartParam() {
    // A failed kernel read gives 0.0, which is also a valid start. Callers that must tell the two
    // apart need EllipseGetData and its status.
    KernelEllipseInfo info;
    return KernelEllipseData(Curve(), &info) == kModelOk ? info.start : 0.0;
}
double ModelEllipse::EndParam() {
    KernelEllipseInfo info;
    return KernelEllipseData(Curve(), &info) == kModelOk ? info.end : 0.0;
}
int ModelEllipse::IsClosed() {
    if (HasNoBody()) return 0;
    // A span short of a turn by no more than the tolerance counts as closed, so rounding in a
    // stored end parameter does not turn a full ellipse into an arc.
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

// Moves the start and keeps the end. The range is read from the edge before it is changed, since
// Normalised works from the old start.
int ModelEllipse::EllipseSetStartParam(double param) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const double end = EndParam();
    param = Normalised(param);
    // Normalised may place the new start beyond the end, and one turn less puts it before the end
    // again. For the range 1 to 3, a new start of 0.5 is first raised to 6.783, then lowered back
    // to 0.5, which gives 0.5 to 3.
    if (param > end) param -= kEllipseTurn;
    return KernelSetEdgeRange(Curve(), param, end);
}
int ModelEllipse::EllipseSetEndParam(double param) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const double start = StartParam();
    param = Normalised(param);
    // Normalised has already brought the parameter up to the start or beyond, so this catches only
    // a value that rounding left just below it.
    if (param < start) param += kEllipseTurn;
    return KernelSetEdgeRange(Curve(), start, param);
}
// Relative to the major axis length, the point at parameter t is (cos t, ratio * sin t), so
// tan(angle) = ratio * tan(t). Dividing the ratio out through atan2 keeps the quadrant. With ratio
// 0.5, an angle of 45 degrees gives atan2(1, 0.5), about 1.107.
double ModelEllipse::EllipseParamAtAngle(double angle) {
    return Normalised(std::atan2(std::sin(angle), EllipseRatio() * std::cos(angle)));
}
double ModelEllipse::EllipseAngleAtParam(double param) {
    // The inverse of EllipseParamAtAngle, but not normalised: the result lies between minus and
    // plus half a turn. On a circle, parameter 4.712 gives about -1.571, so an end angle can be
    // smaller than the start angle.
    return std::atan2(EllipseRatio() * std::sin(param), std::cos(param));
}
double ModelEllipse::EllipseStartAngle() {
    return EllipseAngleAtParam(StartParam());
}
double ModelEllipse::EllipseEndAngle() {
    return EllipseAngleAtParam(EndParam());
}
int ModelEllipse::EllipseSetStartAngle(double angle) {
    // The body is checked before the setter is reached, because converting the angle already reads
    // the ratio and the range from the edge.
    if (HasNoBody()) return kModelStateRefused;
    return EllipseSetStartParam(EllipseParamAtAngle(angle));
}
int ModelEllipse::EllipseSetEndAngle(double angle) {
    if (HasNoBody()) return kModelStateRefused;
    return EllipseSetEndParam(EllipseParamAtAngle(angle));
}

// ---- Break and extension ------------------------------------------------------------------------------

int ModelEllipse::BreakBetween(double first, double second, ApiCurve** piece) {
    // The output is cleared first, so an early return leaves no stale pointer with the caller.
    // What follows works out the run to keep as from and to, and the ellipse itself is changed
    // only at the very end.
    if (piece) *piece = nullptr;
    if (const int g = WriteGuard()) return g;
    const double s = StartParam(), e = EndParam();
    double from = s, to = e;
    if (IsClosed()) {
        // A closed ellipse has no end to break towards, so a missing parameter leaves it whole and
        // still counts as success.
        if (first == kEllipseNoParamLow || second == kEllipseNoParamHigh) return kModelOk;
        // What is kept runs from the second parameter round to the first. Breaking 0 to 6.283
        // between 1 and 2 keeps 2 to 7.283; breaking it between 5 and 1 keeps 1 to 5.
        from = second;
        to = first < second ? first + kEllipseTurn : first;
    } else {
        // A parameter within the tolerance of an end counts as that end, so the break shortens the
        // arc there and does not leave a sliver behind.
        const bool atStart = first == kEllipseNoParamLow || std::fabs(first - s) <= kEllipseTolerance;
        const bool atEnd = second == kEllipseNoParamHigh || std::fabs(second - e) <= kEllipseTolerance;
        // The break would remove the whole arc, so nothing is done.
        if (atStart && atEnd) return kModelOk;
        if (atStart) {
            from = second;
        } else if (atEnd) {
            to = first;
        } else {
            // The run after the second parameter becomes a new ellipse; without a place to hand it back
            // the break is refused rather than losing it.
            if (!piece) return kModelFailed;
            KernelEllipseInfo info;
            if (const int status = KernelEllipseData(Curve(), &info)) return status;
            // The new ellipse starts as a full turn from 0 and is then cut by its start and by its
            // end. Its parameters may come out a turn lower for the same points: with second 7 and
            // e 8, the start becomes 0.717 and the end 1.717.
            ApiEllipse* rest = ApiEllipseCreateWith(info.centre, info.normal, info.majorAxis, info.ratio, 0.0,
                                                    kEllipseTurn);
            if (!rest) return kModelFailed;
            ModelCurve* impl = ModelCurveOf(rest);
            // Any failure deletes the new ellipse while this one is still unchanged, so a break
            // that cannot hand back its second run loses nothing.
            if (!impl || impl->HasNoBody() || ApiEllipseSetStartParam(rest, second) != kModelOk ||
                ApiEllipseSetEndParam(rest, e) != kModelOk) {
                delete rest;
                return kModelFailed;
            }
            *piece = rest;
            to = first;
        }
    }
    BodyChanged(1);
    // The end is normalised against the start set just before it. Keeping 2 to 7.283 of a full
    // ellipse goes through 2 to 6.283, and the end 7.283 then fits because it lies within a turn
    // of 2.
    if (const int status = EllipseSetStartParam(from)) return status;
    return EllipseSetEndParam(to);
}

int ModelEllipse::ExtendTo(int atStart, double parameter) {
    if (const int g = WriteGuard()) return g;
    const double s = StartParam(), e = EndParam();
    // The parameter is first lowered to at most a turn past the start, then raised to the end or
    // beyond. What remains is the place where it would lie if the arc grew forwards.
    if (parameter > s + kEllipseTurn)
        parameter -= kEllipseTurn * std::ceil((parameter - s - kEllipseTurn) / kEllipseTurn);
    if (parameter < e) parameter += kEllipseTurn * std::ceil((e - parameter) / kEllipseTurn);
    // A parameter still beyond a full turn lies on the arc already, so there is nothing to extend
    // to. For the range 0 to 2, parameter 1 is raised to 7.283 and fails.
    if (IsClosed() || parameter > s + kEllipseTurn) return kModelFailed;
    BodyChanged(1);
    // Growing at the start uses the same place one turn lower. For the range 0 to 2, parameter 3
    // gives 0 to 3 at the end, or -3.283 to 2 at the start.
    return atStart ? KernelSetEdgeRange(Curve(), parameter - kEllipseTurn, e)
                   : KernelSetEdgeRange(Curve(), s, parameter);
}

// ---- Intersections ------------------------------------------------------------------------------------

template <class Call>
int ModelEllipse::Widened(int widen, Call call) {
    if (!widen || HasNoBody()) return call();
    const double s = StartParam(), e = EndParam();
    // The entity's own edge is widened for the length of the call, without a write guard or a
    // change notice. The old range must be put back before returning, and it is, whatever status
    // the call gives.
    KernelSetEdgeRange(Curve(), s, s + kEllipseTurn);
    const int status = call();
    KernelSetEdgeRange(Curve(), s, e);
    return status;
}

// The flag for this curve goes on to the base as 0, because Widened has already given the edge its
// full turn; the other curve's flag passes unchanged. The next two overrides work the same way.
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
    // Modes that do not extend this ellipse pass through as they came and leave its range alone.
    const int passed = extend == kExtendThis ? kExtendNone : extend == kExtendBoth ? kExtendOther : extend;
    return Widened(widen, [&] { return ModelCurve::CurveIntersect(other, passed, plane, out); });
}

// ---- Lengths, splines and projections -----------------------------------------------------------------

int ModelEllipse::ParamAtLength(double from, double length, double* out) {
    if (HasNoBody()) return kModelStateRefused;
    // The real range is tried first, and only a failure there leads to the widened search.
    if (ModelCurve::ParamAtLength(from, length, out) == kModelOk) return kModelOk;
    // Past an end: once more over a full turn behind the end (backwards) or from the start.
    const double s = StartParam(), e = EndParam();
    if (length < 0.0) {
        // Each window keeps the real arc inside it and grows in the direction of travel. For the
        // range 1 to 3, a negative length searches -3.283 to 3 and the others search 1 to 7.283.
        KernelSetEdgeRange(Curve(), e - kEllipseTurn, e);
    } else {
        KernelSetEdgeRange(Curve(), s, s + kEllipseTurn);
    }
    const int status = ModelCurve::ParamAtLength(from, length, out);
    // The real range is restored before the status is looked at, so a failed search leaves the arc
    // as it was.
    KernelSetEdgeRange(Curve(), s, e);
    return status;
}

ApiCurve* ModelEllipse::ToSpline() {
    ModelCheckOpen();
    if (HasNoBody()) return nullptr;
    KernelEllipseInfo info;
    if (KernelEllipseData(Curve(), &info) != kModelOk) return nullptr;
    ApiSpline* spline =
        ApiSplineFromOtherData(info.centre, info.normal, info.majorAxis, info.ratio, info.start, info.end);
    // A spline object can exist and still report a bad status; it is then deleted so the caller
    // gets either a usable curve or null.
    if (spline && ApiSplineStatus(spline) != 0) {
        delete spline;
        return nullptr;
    }
    return spline;
}

ApiCurve* ModelEllipse::ProjectedCurve(const Plane& plane, const Vector3* direction) {
    ModelCheckOpen();
    if (HasNoBody()) return nullptr;
    if (direction) {
        const double dot = Vector3Dot(plane.normal, *direction);
        // The squares are compared so the sign of the dot product does not matter. Neither vector
        // is normalised, so the limit applies to the product with their lengths included.
        if (dot * dot <= kEllipseTolerance * kEllipseTolerance) return nullptr;
    }
    const double nn = Vector3Dot(plane.normal, plane.normal);
    if (nn <= 0.0) return nullptr;
    // The plane holds the points with normal . p + d = 0, and dividing by nn allows a normal that
    // is not of unit length. Normal (0, 0, 2) with d = -6 gives nn = 4, factor 1.5 and the point
    // (0, 0, 3). The check above keeps a zero normal from the division.
    const Point3 onPlane = Point3(0, 0, 0) + plane.normal * (-plane.d / nn);
    KernelEntity* projected = KernelProjectEllipse(KernelBodyEntity(Body()), onPlane, plane.normal,
                                                   direction ? *direction : plane.normal);
    if (!projected) return nullptr;
    KernelEntity* edge = CurveBodyEdge(projected);
    if (CurveIsStraight(edge)) {
        Point3 a, b;
        // The end points are copied out before the projected body is deleted, since the edge goes
        // with it.
        const int ends = KernelEdgeEnds(edge, &a, &b);
        KernelDeleteEntity(projected);
        if (ends != kModelOk) return nullptr;
        auto* line = new ApiLine();
        if (!ObjectImpl(line)) {
            delete line;
            return nullptr;
        }
        ApiLineSetStart(line, a);
        ApiLineSetEnd(line, b);
        return line;
    }
    auto* ellipse = new ApiEllipse();
    ModelEntity* impl = ModelEntityOf(ellipse);
    if (!impl) {
        KernelDeleteEntity(projected);
        delete ellipse;
        return nullptr;
    }
    // The projected body passes to the new ellipse, so it is not deleted here as it is on the
    // other paths.
    impl->SetBody(KernelEntityBody(projected));
    return ellipse;
}

// ---- Grips and stretching -----------------------------------------------------------------------------

int ModelEllipse::Grips(Point3 g[kEllipseClosedGrips]) {
    // Whether the ellipse is closed decides both which points the kernel gives and how many of
    // them count. Callers take 0 as failure and must not use the array then.
    const int closed = IsClosed();
    if (KernelEllipseGripPoints(Curve(), closed, &g[0], &g[1], &g[2], &g[3], &g[4]) != kModelOk) return 0;
    return closed ? kEllipseClosedGrips : kEllipseArcGrips;
}

int ModelEllipse::GetEditPoints(Point3Array* points, IntArray*, IntArray*) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelStateRefused;
    Point3 g[kEllipseClosedGrips];
    const int n = Grips(g);
    if (n == 0) return kModelFailed;
    for (int i = 0; i < n; ++i) points->Append(g[i]);
    return kModelOk;
}

int ModelEllipse::GetStretchPoints(Point3Array* points) {
    return GetEditPoints(points, nullptr, nullptr);
}

// The lender may be this entity's own edge, as its body is replaced only after the fit has
// succeeded. A failed fit leaves everything in place, so MoveEditPoints can try again with another
// centre. The fifth grip is not used.
int ModelEllipse::RebuildThrough(KernelEntity* lender, const Point3 g[kEllipseClosedGrips]) {
    const Point3 q[3] = {g[1], g[2], g[3]};
    KernelBody* made = nullptr;
    if (const int status = KernelEllipseThroughPoints(lender, g[0], q, &made)) return status;
    SetBody(made);
    return kModelOk;
}

namespace {

int Selected(const IntArray* indices, int index) {
    if (!indices) return 0;
    for (int i = 0; i < indices->Count(); ++i)
        if (indices->Get(i) == index) return 1;
    return 0;
}

}  // namespace

int ModelEllipse::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const int count = indices ? indices->Count() : 0;
    // A null or empty selection is a success that moves nothing.
    if (count == 0) return kModelOk;
    Point3 g[kEllipseClosedGrips];
    if (Grips(g) == 0) return kModelFailed;
    KernelEntity* curve = Curve();
    if (IsClosed()) {
        if (Selected(indices, kEllipseGripCentre) || count > 1)
            return KernelEllipseSetCentre(curve, g[kEllipseGripCentre] + offset);
        const int index = indices->Get(0);
        // An index that names no axis grip is ignored, not reported.
        if (index < 1 || index >= kEllipseClosedGrips) return kModelOk;
        const Point3 moved = g[index] + offset;
        // Grips 1 and 2 lie at the ends of the major and minor axis, 3 and 4 opposite them: the moved grip
        // gives the length of its axis, the other axis stays.
        const Vector3 axis = index <= 2 ? moved - g[0] : g[0] - moved;
        // Odd grips set the major axis and even ones the minor. For grips 3 and 4 the difference
        // is reversed so the axis keeps its sense: centre (0, 0) and grip 3 moved from (-4, 0) to
        // (-5, 0) give the axis (5, 0), still pointing towards grip 1.
        return index % 2 ? KernelEllipseSetMajorAxis(curve, axis, 0) : KernelEllipseSetMinorAxis(curve, axis, 0);
    }
    for (int i = 0; i < kEllipseArcGrips; ++i)
        if (Selected(indices, i)) g[i] = g[i] + offset;
    if (RebuildThrough(curve, g) == kModelOk) return kModelOk;
    // When the centre grip itself was moved, the caller has chosen the centre, and the fallback
    // below would replace it with another one.
    if (Selected(indices, kEllipseGripCentre)) return kModelFailed;
    // The grips do not fit about the old centre: about the centre of the circle through them instead.
    Point3 base;
    Vector3 normal;
    PlaneOrLine(&base, &normal);
    double radius = 0.0;
    // The circle's centre is written straight into g[0], so the second rebuild uses it in place of
    // the old centre grip; the radius is not needed.
    if (CircleThrough3PointsInPlane(g[1], g[2], g[3], &g[0], &radius, &normal) != kModelOk) return kModelFailed;
    return RebuildThrough(curve, g) == kModelOk ? kModelOk : kModelFailed;
}

int ModelEllipse::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    Point3 g[kEllipseClosedGrips];
    if (Grips(g) == 0) return kModelFailed;
    const int closed = IsClosed();
    // On an arc, grips 1 and 3 are its start and end; the middle grip is not looked at here.
    const int first = Selected(indices, 1), last = Selected(indices, 3);
    // The whole ellipse moves: the centre grip of a closed one, both end grips of an arc.
    if (closed ? Selected(indices, kEllipseGripCentre) : first && last)
        return KernelEllipseSetCentre(Curve(), g[kEllipseGripCentre] + offset);
    // A selection without a grip that moves anything is a success with no change.
    if (closed || (!first && !last)) return kModelOk;
    // One end moves: the middle and centre grips keep their places relative to the chord from the start
    // grip, along it in proportion to its length, across it as they were.
    Point3 base;
    Vector3 normal;
    PlaneOrLine(&base, &normal);
    Vector3 u = g[3] - g[1];
    const double length = Vector3Length(u);
    // Ends that coincide give the chord no direction, and dividing by its length would fail, so
    // the arc is left as it is. The same test follows for the chord after the move.
    if (length <= kEllipseTolerance) return kModelOk;
    u = u * (1.0 / length);
    // The second axis lies in the ellipse's plane at right angles to the chord, so along and
    // across describe each kept grip fully.
    const Vector3 w = Vector3Cross(normal, u);
    const int kept[2] = {2, kEllipseGripCentre};
    double along[2], across[2];
    for (int k = 0; k < 2; ++k) {
        const Vector3 d = g[kept[k]] - g[1];
        along[k] = Vector3Dot(d, u);
        across[k] = Vector3Dot(d, w);
    }
    // Exactly one end is selected at this point, because both and neither have returned above.
    g[first ? 1 : 3] = g[first ? 1 : 3] + offset;
    Vector3 u2 = g[3] - g[1];
    const double length2 = Vector3Length(u2);
    if (length2 <= kEllipseTolerance) return kModelOk;
    u2 = u2 * (1.0 / length2);
    const Vector3 w2 = Vector3Cross(normal, u2);
    // A chord from (0, 0) to (4, 0) with the middle grip at (2, 1), in a plane whose normal is +Z,
    // gives along 2 and across 1. Moving the end to (8, 0) doubles the chord, so the middle grip
    // goes to (4, 1).
    for (int k = 0; k < 2; ++k) g[kept[k]] = g[1] + u2 * (length2 / length * along[k]) + w2 * across[k];
    return RebuildThrough(Curve(), g);
}

// ---- Snaps --------------------------------------------------------------------------------------------

int ModelEllipse::GetSnapPoints(int mode, std::uintptr_t marker, const void* pickPoint, const void* lastPoint,
                                const void* viewData, std::uintptr_t spare, Point3Array* out) {
    if (mode != kSnapCentre && mode != kSnapQuadrant)
        return ModelCurveBase::GetSnapPoints(mode, marker, pickPoint, lastPoint, viewData, spare, out);
    if (const int g = Guard()) return g;
    if (mode == kSnapCentre) {
        Point3 centre;
        out->Append(*EllipseCentre(&centre));
        return kModelOk;
    }
    const double s = StartParam(), e = EndParam();
    const double low = s - kEllipseTolerance, high = e + kEllipseTolerance;
    // For an arc from 5 to 7, parameter 0 is moved to 6.283 and kept, while the quarter turn goes
    // to 7.854 and is skipped, as are the other two.
    for (double q : {0.0, kEllipseQuarterTurn, 3 * kEllipseQuarterTurn, kEllipseHalfTurn}) {
        // Into [low, low + turn): the one place in the range it can have.
        q -= kEllipseTurn * std::floor((q - low) / kEllipseTurn);
        // The range is wider than the arc by the tolerance at both ends, so a quadrant lying
        // exactly on an end point is still offered.
        if (q <= low || q >= high) continue;
        Point3 p;
        if (EvaluateAt(q, &p, nullptr, nullptr) == kModelOk) out->Append(p);
    }
    return kModelOk;
}

// ---- Transformed copy ---------------------------------------------------------------------------------

int ModelEllipse::TransformedCopy(const Matrix44& matrix, ApiEntity** out) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelStateRefused;
    Point3 g[kEllipseClosedGrips];
    if (Grips(g) == 0) return kModelFailed;
    KernelEllipseInfo info;
    if (const int status = KernelEllipseData(Curve(), &info)) return status;
    const double span = info.end - info.start;
    const int closed = IsClosed();
    const int half = std::fabs(span - kEllipseHalfTurn) <= kEllipseTolerance;
    // The grips of a half or closed ellipse hold a diameter: a point inside the span takes grip 2's place
    // so that the three points fix the ellipse; its span is restored on the copy.
    if (half || closed) {
        // The end of a half ellipse lies opposite its start, so the middle grip becomes the last
        // point. With the span 0 to 3.142, the fit gets the points at 0, 0.785 and 1.571.
        if (half) g[3] = g[2];
        if (const int status = EvaluateAt(info.start + kEllipseCopyFraction * span, &g[2], nullptr, nullptr))
            return status;
    }
    for (Point3& p : g) Point3TransformBy(&p, &matrix);
    // The fit works in the plane of a lent normal: the image's own (that of the transformed axes, turned
    // over by a mirror), not the old one, which a turn out of the plane would leave behind.
    const Vector3 minor = KernelEllipseMinorAxis(Curve());
    Vector3 normal = Vector3Cross(TransformVectorBy(&matrix, &info.majorAxis), TransformVectorBy(&matrix, &minor));
    Vector3 x;
    // A matrix that flattens the ellipse to a line or a point leaves no normal, and this must be
    // caught before normalising.
    if (Vector3Length(normal) <= kEllipseTolerance) return kModelFailed;
    Vector3Normalize(normal);
    if (ExtrusionXAxis(&x, normal) != 0) return kModelFailed;
    // A temporary edge that carries the image's normal into the fit. It is deleted right after the
    // fit, before the status is tested, so neither outcome leaks it.
    KernelEntity* lender = KernelArcEdge(g[kEllipseGripCentre], normal, x, 1.0, info.start, info.end, 1);
    if (!lender) return kModelFailed;
    const Point3 q[3] = {g[1], g[2], g[3]};
    KernelBody* made = nullptr;
    const int fitted = KernelEllipseThroughPoints(lender, g[kEllipseGripCentre], q, &made);
    KernelDeleteEntity(lender);
    if (fitted != kModelOk) return fitted;
    // The clone is made while this entity holds the new edge.
    ModelEntityState* state = State();
    // The body pointer is exchanged directly, not through SetBody, so the old body can be put back
    // after the clone. Each exchange is followed by a change notice, and the fitted body, which
    // still belongs to this method, is deleted only once the old one is back.
    KernelBody* old = state->kernelBody;
    state->kernelBody = made;
    BodyChanged(1);
    ApiObject* clone = DbObjectClone(Entity());
    state->kernelBody = old;
    BodyChanged(1);
    KernelDeleteEntity(KernelBodyEntity(made));
    auto* copy = static_cast<ApiEllipse*>(KindCast(clone, ApiEllipseClassDesc()));
    if (!copy) {
        delete clone;
        return kModelNoMemory;
    }
    double start = 0.0;
    int status = ApiCurveGetStartParam(copy, &start);
    // The fit for a half ellipse was given points that stop at its middle, so the end is set from
    // the copy's own start, whose parameter may differ from the original's. A closed one gets its
    // full turn in the same way.
    if (status == kModelOk && half) status = ApiEllipseSetEndParam(copy, start + kEllipseHalfTurn);
    if (status == kModelOk && closed) status = ApiEllipseSetEndParam(copy, start + kEllipseTurn);
    // The copy is deleted when its span cannot be restored; the caller's pointer is written only
    // on success.
    if (status != kModelOk) {
        delete copy;
        return status;
    }
    *out = copy;
    return kModelOk;
}

// ---- Filing -------------------------------------------------------------------------------------------

int ModelEllipse::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(Entity(), filer); status != kStatusOk) return status;
    // In these cases the entity header alone is written. ReadBinary makes the same test and the
    // two must stay alike, or it would read values that are not there.
    if (ModelCopyingFlag() || filer->Kind() == kFilerKindNoOwner) return kModelOk;
    if (HasNoBody()) return kModelFailed;
    Point3 centre;
    Vector3 normal, major;
    double ratio = 0.0, start = 0.0, end = 0.0;
    if (const int status = EllipseGetData(&centre, &normal, &major, &ratio, &start, &end)) return status;
    // The record holds the major axis before the normal, the reverse of EllipseGetData's argument
    // order, and both vectors go out as points. ReadBinary depends on exactly this sequence.
    filer->WritePoint3(centre);
    filer->WritePoint3(Point3(major.x, major.y, major.z));
    filer->WritePoint3(Point3(normal.x, normal.y, normal.z));
    filer->WriteDouble(ratio);
    filer->WriteDouble(start);
    filer->WriteDouble(end);
    return filer->Status();
}

int ModelEllipse::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(Entity(), filer); status != kStatusOk) return status;
    if (ModelCopyingFlag() || filer->Kind() == kFilerKindNoOwner) return kModelOk;
    Point3 centre, major, normal;
    double ratio = 0.0, start = 0.0, end = 0.0;
    filer->ReadPoint3(&centre);
    filer->ReadPoint3(&major);
    filer->ReadPoint3(&normal);
    filer->ReadDouble(&ratio);
    filer->ReadDouble(&start);
    filer->ReadDouble(&end);
    // One check after all six reads is enough, because none of the values is used before it. A
    // record that breaks off leaves the current body untouched.
    if (filer->Status() != kStatusOk) return filer->Status();
    BodyChanged(1);
    // The values go back into BuildEdge's order, normal before major axis, and pass its checks for
    // finite numbers, ratio and span.
    return BuildEdge(centre, Vector3(normal.x, normal.y, normal.z), Vector3(major.x, major.y, major.z), ratio,
                     start, end);
}

// ---- List ---------------------------------------------------------------------------------------------

namespace {

constexpr double kDegreesPerRadian = 180.0 / kEllipseHalfTurn;
// The ratio's decimals are the drawing's, within these bounds.
constexpr int kRatioDecimalsMax = 16;

}  // namespace

// Steps through the format and matches each conversion with the next letter of kinds; a mismatch
// would make the print call read an argument as the wrong type. "%16s %.4f" fits "sf", while "%16s
// %d", "%*s" and "%lf" are refused because '*', 'd' and 'l' are not accepted conversion letters.
int ListFormatFits(const char* format, const char* kinds) {
    const char* kind = kinds;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') continue;
        // A lone percent sign at the end is refused here, before the scan could step past the
        // terminator.
        if (*++c == '\0') return 0;
        // A doubled percent sign prints one and takes no argument, so it uses up no kind.
        if (*c == '%') continue;
        while (*c && std::strchr("-+ 0#", *c)) ++c;
        while (*c >= '0' && *c <= '9') ++c;
        if (*c == '.') {
            ++c;
            while (*c >= '0' && *c <= '9') ++c;
        }
        // Either the format has more conversions than there are arguments, or it ends in the
        // middle of one.
        if (!*kind || !*c) return 0;
        const int text = *c == 's';
        const int real = *c && std::strchr("fFeEgG", *c) != nullptr;
        if ((*kind == 's' && !text) || (*kind == 'f' && !real)) return 0;
        ++kind;
    }
    // Kinds left over mean that the format would drop a value, which is refused too.
    return *kind == '\0';
}

const char* ListFormatOr(int group, int item, const char* fallback, const char* kinds) {
    const char* format = MsgTextOr(group, item, fallback);
    // The fallback is returned without being checked, so a caller must pass one that fits its own
    // kinds.
    return ListFormatFits(format, kinds) ? format : fallback;
}

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kEllipseMessageGroup, item, fallback);
}
const char* Format(int item, const char* fallback, const char* kinds) {
    return ListFormatOr(kEllipseMessageGroup, item, fallback, kinds);
}

// The width of 16 sets the labels flush right in one column, so the values line up below each
// other.
constexpr const char* kPointFormat = "%16s X=%.4f  Y=%.4f  Z=%.4f\n";
constexpr const char* kValueFormat = "%16s %.4f\n";
constexpr const char* kTextFormat = "%16s %s\n";

void ListXyz(int label, const char* fallbackLabel, int format, double x, double y, double z) {
    ErrorLogf(Format(format, kPointFormat, "sfff"), Text(label, fallbackLabel), x, y, z);
}
void ListPoint(int label, const char* fallbackLabel, int format, const Point3& world) {
    const Point3 p = ModelPointWorldToUcs(world);
    ListXyz(label, fallbackLabel, format, p.x, p.y, p.z);
}
// A direction has no position, so it takes the vector conversion and not the point one used above.
void ListVector(int label, const char* fallbackLabel, int format, const Vector3& world) {
    const Vector3 v = ModelVectorWorldToUcs(world);
    ListXyz(label, fallbackLabel, format, v.x, v.y, v.z);
}

}  // namespace

int ModelEllipse::EllipseList() {
    ModelCheckOpen();
    if (HasNoBody()) return kModelOk;
    KernelEllipseInfo info;
    // The data is read before the first line is printed, so a failure leaves no half-finished
    // list.
    if (const int status = KernelEllipseData(Curve(), &info)) return status;
    CurveList();
    ListPoint(kEllipseMsgCentre, "center", kEllipseMsgCentreFormat, info.centre);
    ListVector(kEllipseMsgMajor, "major axis", kEllipseMsgMajorFormat, info.majorAxis);
    ListVector(kEllipseMsgMinor, "minor axis", kEllipseMsgMinorFormat, KernelEllipseMinorAxis(Curve()));
    // A closed ellipse has no ends of its own to show, so its list goes from the axes straight to
    // the ratio.
    if (!IsClosed()) {
        Point3 p;
        ListPoint(kEllipseMsgStartPoint, "start point", kEllipseMsgStartPointFormat, StartPoint(&p));
        ListPoint(kEllipseMsgEndPoint, "end point", kEllipseMsgEndPointFormat, EndPoint(&p));
        const char* angle = Format(kEllipseMsgAngleFormat, kValueFormat, "sf");
        // The angles come from EllipseAngleAtParam and are therefore printed between -180 and 180
        // degrees.
        ErrorLogf(angle, Text(kEllipseMsgStartAngle, "start angle"), EllipseStartAngle() * kDegreesPerRadian);
        ErrorLogf(angle, Text(kEllipseMsgEndAngle, "end angle"), EllipseEndAngle() * kDegreesPerRadian);
    }
    int decimals = DrawingUnits().distance_precision;
    // A negative precision becomes 0 and one of 20 becomes 16, which keeps the text made below
    // bounded.
    decimals = decimals < 0 ? 0 : (decimals > kRatioDecimalsMax ? kRatioDecimalsMax : decimals);
    char ratio[kFormatRealBufferSize];
    std::snprintf(ratio, sizeof ratio, "%.*f", decimals, info.ratio);
    // The ratio is already text with the drawing's decimals, so this format must take two strings
    // ("ss") and not a number.
    ErrorLogf(Format(kEllipseMsgRatioFormat, kTextFormat, "ss"), Text(kEllipseMsgRatio, "radius ratio"), ratio);
    return kModelOk;
}

}  // namespace drafter
