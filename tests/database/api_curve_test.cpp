// Tests of the public curve classes: forwarding by role through the factory's accessors, the curve
// interface's own defaults, the ellipse's create-with and the factory's makers.
#include "database/api/api_curve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/counting_factory.h"

namespace drafter {
namespace api_curve_test {

using testing::ExitedWithCode;

// ---- Argument sentinels: each forward must pass these very objects and values -----------------------

const Point3 kPoint{1.0, 2.0, 3.0};
// Identity, not value, is what the tests compare: Arg looks at the address, so a forward that
// handed over an equal copy of this vector would be logged as "?" and fail its row.
const Vector3 kVector{4.0, 5.0, 6.0};
const Plane kPlane{};
// An empty array is enough here, because the recorders take the array's address and read no
// element of it.
const Point3Array kPoints;
const DoubleArray kParams;
// The recorders in RecCurve only log the address of an output argument and write nothing through
// it, so these globals are labels for pointers and their contents carry no result from there.
Point3 g_outPoint;
Vector3 g_outVector;
double g_outReal = 0.0;
int g_outKind = 0;
Plane g_outPlane;
ApiCurve* g_outCurve = nullptr;
PtrArray g_outList;
ApiObject* g_outObject = nullptr;
ObjectId g_outId = 0;

// Turns a pointer argument into the short label used in the expected logs. Pointers of whatever
// object type convert to const void*, so one overload serves points, vectors, planes, arrays and
// the pointers to outputs. A new sentinel needs an entry in the table, otherwise it is logged as
// "?".
std::string Arg(const void* p) {
    const struct {
        const void* address;
        const char* name;
    } known[] = {{&kPoint, "pt"},           {&kVector, "vec"},     {&kPlane, "plane"},
                 {&kPoints, "pts"},         {&kParams, "params"},  {&g_outPoint, "outPt"},
                 {&g_outVector, "outVec"},  {&g_outReal, "outD"},  {&g_outKind, "outK"},
                 {&g_outPlane, "outPlane"}, {&g_outCurve, "outC"}, {&g_outList, "outList"},
                 {&g_outObject, "outObj"},  {&g_outId, "outId"}};
    // Compares addresses only. The listed objects are separate globals that live for the whole
    // run, so at most one entry can match.
    for (const auto& k : known) {
        if (k.address == p) return k.name;
    }
    // Null ends here too, as does the address of a temporary. Several expected logs depend on it,
    // for example "SplineGetFitData(?,outK,outD,?,outVec,?)", where three arguments are null.
    return "?";
}
// Formats with %g, which drops trailing zeros: 2.0 is logged as "2", -2.0 as "-2" and 1e-10 as
// "1e-10". Expected logs must be spelled that way, and values that differ only after six
// significant digits would read the same.
std::string Arg(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}
// Handles plain int arguments. Wider integers such as std::uintptr_t must be cast to int by the
// caller, since their conversions to int and to double rank equally and the call would be
// ambiguous.
std::string Arg(int i) {
    return std::to_string(i);
}

// What reached an implementation, e.g. "CurveGetPointAtParam(2.5,outPt)".
std::string g_log;
// Counts destroyed recorders of all kinds, because the increment sits in the shared base's
// destructor. SetUp sets it back to 0 for each test.
int g_destroyed = 0;

// Replaces the log instead of appending to it, so g_log holds just the last operation that
// arrived. The result is handed straight through, which lets an override log and answer in one
// return statement.
int Rec(int result, const char* op, std::initializer_list<std::string> args = {}) {
    g_log = CallText(op, args);
    return result;
}

// A recording curve implementation over any of the curve interfaces: each operation answers 100 plus its
// position in the implementations' table.
template <typename Base>
class RecCurve : public Base {
public:
    // The object pointer goes on to the interface's constructor. The lifecycle test later reads it
    // back with ImplPublicObject to prove that the two sides are linked.
    explicit RecCurve(ApiObject* object) : Base(object) {}
    // The derived recorders add no destructor body of their own, so deleting one raises the count
    // by exactly one, even through a pointer to a base.
    ~RecCurve() override { ++g_destroyed; }
    int CurveIsClosed() override { return Rec(101, "CurveIsClosed"); }
    int CurveIsPeriodic() override { return Rec(102, "CurveIsPeriodic"); }
    int CurveIsPlanar() override { return Rec(103, "CurveIsPlanar"); }
    int CurveGetPlane(Plane* p, int* k) override { return Rec(104, "CurveGetPlane", {Arg(p), Arg(k)}); }
    int CurveGetStartParam(double* d) override { return Rec(105, "CurveGetStartParam", {Arg(d)}); }
    int CurveGetEndParam(double* d) override { return Rec(106, "CurveGetEndParam", {Arg(d)}); }
    int CurveGetStartPoint(Point3* p) override { return Rec(107, "CurveGetStartPoint", {Arg(p)}); }
    int CurveGetEndPoint(Point3* p) override { return Rec(108, "CurveGetEndPoint", {Arg(p)}); }
    int CurveGetPointAtParam(double t, Point3* p) override {
        return Rec(109, "CurveGetPointAtParam", {Arg(t), Arg(p)});
    }
    // The point comes in by reference and its address is logged, so the label "pt" proves that the
    // caller's own kPoint arrived and no copy was made on the way.
    int CurveGetParamAtPoint(const Point3& p, double* d) override {
        return Rec(110, "CurveGetParamAtPoint", {Arg(&p), Arg(d)});
    }
    int CurveGetLengthAtParam(double t, double* d) override {
        return Rec(111, "CurveGetLengthAtParam", {Arg(t), Arg(d)});
    }
    int CurveGetParamAtLength(double t, double* d) override {
        return Rec(112, "CurveGetParamAtLength", {Arg(t), Arg(d)});
    }
    int CurveGetLengthAtPoint(const Point3& p, double* d) override {
        return Rec(113, "CurveGetLengthAtPoint", {Arg(&p), Arg(d)});
    }
    int CurveGetPointAtLength(double t, Point3* p) override {
        return Rec(114, "CurveGetPointAtLength", {Arg(t), Arg(p)});
    }
    // At-point comes before at-param in this table, giving 115 and 116, while the public functions
    // list them the other way round. A forward that followed the public position would answer the
    // wrong one of the two numbers.
    int CurveGetFirstDerivativeAtPoint(const Point3& p, Vector3* v) override {
        return Rec(115, "CurveGetFirstDerivativeAtPoint", {Arg(&p), Arg(v)});
    }
    int CurveGetFirstDerivativeAtParam(double t, Vector3* v) override {
        return Rec(116, "CurveGetFirstDerivativeAtParam", {Arg(t), Arg(v)});
    }
    int CurveGetSecondDerivativeAtPoint(const Point3& p, Vector3* v) override {
        return Rec(117, "CurveGetSecondDerivativeAtPoint", {Arg(&p), Arg(v)});
    }
    int CurveGetSecondDerivativeAtParam(double t, Vector3* v) override {
        return Rec(118, "CurveGetSecondDerivativeAtParam", {Arg(t), Arg(v)});
    }
    int CurveGetClosestPointAlong(const Point3& p, const Vector3& v, Point3* q, int e) override {
        return Rec(119, "CurveGetClosestPointAlong", {Arg(&p), Arg(&v), Arg(q), Arg(e)});
    }
    // The integer is logged by value after the two pointers, so a call with kPoint, g_outPoint and
    // 1 reads "CurveGetClosestPoint(pt,outPt,1)".
    int CurveGetClosestPoint(const Point3& p, Point3* q, int e) override {
        return Rec(120, "CurveGetClosestPoint", {Arg(&p), Arg(q), Arg(e)});
    }
    int CurveProjectAlong(const Plane& pl, const Vector3& v, ApiCurve** c) override {
        return Rec(121, "CurveProjectAlong", {Arg(&pl), Arg(&v), Arg(c)});
    }
    int CurveProjectPerpendicular(const Plane& pl, ApiCurve** c) override {
        return Rec(122, "CurveProjectPerpendicular", {Arg(&pl), Arg(c)});
    }
    int CurveMakeOffsets(double t, PtrArray* l) override {
        return Rec(123, "CurveMakeOffsets", {Arg(t), Arg(l)});
    }
    int CurveMakeSpline(ApiCurve** c) override { return Rec(124, "CurveMakeSpline", {Arg(c)}); }
    int CurveSplitAtPoints(const Point3Array& p, PtrArray* l) override {
        return Rec(125, "CurveSplitAtPoints", {Arg(&p), Arg(l)});
    }
    int CurveSplitAtParams(const DoubleArray& p, PtrArray* l) override {
        return Rec(126, "CurveSplitAtParams", {Arg(&p), Arg(l)});
    }
    int CurveExtendToPoint(int s, const Point3& p) override {
        return Rec(127, "CurveExtendToPoint", {Arg(s), Arg(&p)});
    }
    int CurveExtendToParam(double t) override { return Rec(128, "CurveExtendToParam", {Arg(t)}); }
    int CurveGetArea(double* d) override { return Rec(129, "CurveGetArea", {Arg(d)}); }
};

// Adds the line's own operations on top of the shared curve recorder, with results from 201 up so
// that they can't be confused with the curve operations' 101 to 129. The inherited constructor
// passes the public object along.
class RecLine : public RecCurve<LineImplInterface> {
public:
    using RecCurve::RecCurve;
    // The getter returns its point by value, so there is no status to return and the 0 from Rec is
    // dropped. Start and end have opposite signs, so a forward that reached the wrong getter shows
    // up in the coordinates.
    Point3 LineGetStart() override {
        Rec(0, "LineGetStart");
        return {7.0, 8.0, 9.0};
    }
    Point3 LineGetEnd() override {
        Rec(0, "LineGetEnd");
        return {-7.0, -8.0, -9.0};
    }
    int LineSetStart(const Point3& p) override { return Rec(201, "LineSetStart", {Arg(&p)}); }
    int LineSetEnd(const Point3& p) override { return Rec(202, "LineSetEnd", {Arg(&p)}); }
    int LineSetThickness(double t) override { return Rec(203, "LineSetThickness", {Arg(t)}); }
    Vector3 LineGetNormal() override {
        Rec(0, "LineGetNormal");
        return {0.0, 0.0, -1.0};
    }
    int LineSetNormal(const Vector3& v) override { return Rec(204, "LineSetNormal", {Arg(&v)}); }
};

// Getters that fill a caller's record log the pointer and return that same pointer through the
// comma operator; the record itself stays as it was. The forwarding rows then check that the
// public function gives back the caller's address.
class RecArc : public RecCurve<ArcImplInterface> {
public:
    using RecCurve::RecCurve;
    Point3* ArcGetCenter(Point3* p) override { return Rec(0, "ArcGetCenter", {Arg(p)}), p; }
    int ArcSetCenter(const Point3& p) override { return Rec(211, "ArcSetCenter", {Arg(&p)}); }
    // Radius, start angle and end angle answer three different constants, 2.5, 0.25 and 0.75, so a
    // row can tell from the value alone which getter was reached.
    double ArcGetRadius() override { return Rec(0, "ArcGetRadius"), 2.5; }
    int ArcSetRadius(double r) override { return Rec(212, "ArcSetRadius", {Arg(r)}); }
    double ArcGetStartAngle() override { return Rec(0, "ArcGetStartAngle"), 0.25; }
    int ArcSetStartAngle(double a) override { return Rec(213, "ArcSetStartAngle", {Arg(a)}); }
    double ArcGetEndAngle() override { return Rec(0, "ArcGetEndAngle"), 0.75; }
    int ArcSetEndAngle(double a) override { return Rec(214, "ArcSetEndAngle", {Arg(a)}); }
    int ArcSetThickness(double t) override { return Rec(215, "ArcSetThickness", {Arg(t)}); }
    Vector3* ArcGetNormal(Vector3* v) override { return Rec(0, "ArcGetNormal", {Arg(v)}), v; }
    int ArcSetNormal(const Vector3& v) override { return Rec(216, "ArcSetNormal", {Arg(&v)}); }
};

// Follows the arc recorder's pattern, with setters numbered from 221. Thickness has a getter here
// as well as a setter, and it answers 4.5 against the radius's 3.5.
class RecCircle : public RecCurve<CircleImplInterface> {
public:
    using RecCurve::RecCurve;
    Point3* CircleGetCenter(Point3* p) override { return Rec(0, "CircleGetCenter", {Arg(p)}), p; }
    int CircleSetCenter(const Point3& p) override { return Rec(221, "CircleSetCenter", {Arg(&p)}); }
    double CircleGetRadius() override { return Rec(0, "CircleGetRadius"), 3.5; }
    int CircleSetRadius(double r) override { return Rec(222, "CircleSetRadius", {Arg(r)}); }
    double CircleGetThickness() override { return Rec(0, "CircleGetThickness"), 4.5; }
    int CircleSetThickness(double t) override { return Rec(223, "CircleSetThickness", {Arg(t)}); }
    Vector3* CircleGetNormal(Vector3* v) override { return Rec(0, "CircleGetNormal", {Arg(v)}), v; }
    int CircleSetNormal(const Vector3& v) override { return Rec(224, "CircleSetNormal", {Arg(&v)}); }
};

// The log names leave out the Polyline2d prefix, so the expected texts read
// "DefaultStartWidth(0.25)" and not the full method name.
class RecPolyline2d : public RecCurve<Polyline2dImplInterface> {
public:
    using RecCurve::RecCurve;
    int Polyline2dDefaultStartWidth(double w) override { return Rec(231, "DefaultStartWidth", {Arg(w)}); }
    int Polyline2dDefaultEndWidth(double w) override { return Rec(232, "DefaultEndWidth", {Arg(w)}); }
    int Polyline2dRealProperty(double w) override { return Rec(233, "RealProperty", {Arg(w)}); }
    // The id is cast to int so that it fits one of the Arg overloads. The test passes 77, which
    // survives the cast unchanged; an id beyond the range of int would not.
    int Polyline2dOpenVertex(ApiObject** o, ObjectId id, int a, int b) override {
        return Rec(234, "OpenVertex", {Arg(o), Arg(static_cast<int>(id)), Arg(a), Arg(b)});
    }
    // A null iterator is a sufficient answer, because the matching row checks only that the
    // forward returns what it got and that it asked for write access.
    ApiDbObjectHolder* Polyline2dNewVertexIterator() override {
        Rec(0, "NewVertexIterator");
        return nullptr;
    }
};

// Getters answer a fixed number or the caller's pointer, and the setters answer from 241 up. The
// creation tests also use this class to see how often and with what the ellipse's data was set.
class RecEllipse : public RecCurve<EllipseImplInterface> {
public:
    using RecCurve::RecCurve;
    int EllipseSetData(const Point3& c, const Vector3& n, const Vector3& m, double r, double s,
                       double e) override {
        // Since Rec keeps only the last call, the log alone can't show that the data was set
        // twice. The counter can.
        ++setDataCalls;
        return Rec(241, "EllipseSetData", {Arg(&c), Arg(&n), Arg(&m), Arg(r), Arg(s), Arg(e)});
    }
    Point3* EllipseCentre(Point3* p) override { return Rec(0, "EllipseCentre", {Arg(p)}), p; }
    Vector3* EllipseNormal(Vector3* v) override { return Rec(0, "EllipseNormal", {Arg(v)}), v; }
    Vector3* EllipseMajorAxis(Vector3* v) override { return Rec(0, "EllipseMajorAxis", {Arg(v)}), v; }
    double EllipseRatio() override { return Rec(0, "EllipseRatio"), 0.5; }
    double EllipseRealValue() override { return Rec(0, "EllipseRealValue"), 1.5; }
    int EllipseSetRealValue(double v) override { return Rec(242, "EllipseSetRealValue", {Arg(v)}); }
    // Two public functions lead here, ApiEllipseSetStartAngle and ApiEllipseSetStartParam. Both
    // rows expect 243 and the value unchanged, for example 0.5 arriving as
    // "EllipseSetStartParam(0.5)".
    int EllipseSetStartParam(double v) override { return Rec(243, "EllipseSetStartParam", {Arg(v)}); }
    int EllipseSetEndParam(double v) override { return Rec(244, "EllipseSetEndParam", {Arg(v)}); }
    double EllipseParamAtAngle(double a) override { return Rec(0, "EllipseParamAtAngle", {Arg(a)}), 6.5; }
    double EllipseAngleAtParam(double a) override { return Rec(0, "EllipseAngleAtParam", {Arg(a)}), 7.5; }
    int EllipseStatus() override { return Rec(245, "EllipseStatus"); }
    int setDataCalls = 0;
};

class RecRay : public RecCurve<RayImplInterface> {
public:
    using RecCurve::RecCurve;
    Point3* RayGetBasePoint(Point3* p) override { return Rec(0, "RayGetBasePoint", {Arg(p)}), p; }
    int RaySetBasePoint(const Point3& p) override { return Rec(251, "RaySetBasePoint", {Arg(&p)}); }
    Vector3* RayGetDirection(Vector3* v) override { return Rec(0, "RayGetDirection", {Arg(v)}), v; }
    int RaySetDirection(const Vector3& v) override { return Rec(252, "RaySetDirection", {Arg(&v)}); }
};

// Logs under the prefix X instead of the long class name, which also keeps these texts apart from
// the ray's otherwise similar ones.
class RecConstructionLine : public RecCurve<ConstructionLineImplInterface> {
public:
    using RecCurve::RecCurve;
    Point3* ConstructionLineGetBasePoint(Point3* p) override { return Rec(0, "XGetBasePoint", {Arg(p)}), p; }
    int ConstructionLineSetBasePoint(const Point3& p) override {
        return Rec(261, "XSetBasePoint", {Arg(&p)});
    }
    Vector3* ConstructionLineGetDirection(Vector3* v) override {
        return Rec(0, "XGetDirection", {Arg(v)}), v;
    }
    int ConstructionLineSetDirection(const Vector3& v) override {
        return Rec(262, "XSetDirection", {Arg(&v)});
    }
};

// Records the queries and the three ways of giving a spline its data: from fit points, from
// control data and from an ellipse. Those three share the dataCalls counter, so a maker that used
// two of them would be noticed.
class RecSpline : public RecCurve<SplineImplInterface> {
public:
    using RecCurve::RecCurve;
    int SplineStatus() override { return Rec(270, "SplineStatus"); }
    int SplineFitCount() override { return Rec(271, "SplineFitCount"); }
    int SplineHasFitData() override { return Rec(272, "SplineHasFitData"); }
    int SplineSetControlPoint(int i, const Point3& p) override {
        return Rec(273, "SplineSetControlPoint", {Arg(i), Arg(&p)});
    }
    int SplineGetFitData(Point3Array* p, int* i, double* d, int* f, Vector3* s, Vector3* e) override {
        return Rec(274, "SplineGetFitData", {Arg(p), Arg(i), Arg(d), Arg(f), Arg(s), Arg(e)});
    }
    int SplineSetFitData(const Point3Array& p, int i, double d, const Vector3& s, const Vector3& e) override {
        ++dataCalls;
        // Copies the tangents while the call is running. The references may point to temporaries
        // that are gone by the time a test looks at them, so keeping their addresses would not do.
        start = s;
        end = e;
        return Rec(275, "SplineSetFitData", {Arg(&p), Arg(i), Arg(d), Arg(&s), Arg(&e)});
    }
    int SplineSetControlData(int a, int b, int c, int d, const Point3Array& p, const DoubleArray& x,
                             const DoubleArray& y, double r1, double r2) override {
        ++dataCalls;
        return Rec(276, "SplineSetControlData",
                   {Arg(a), Arg(b), Arg(c), Arg(d), Arg(&p), Arg(&x), Arg(&y), Arg(r1), Arg(r2)});
    }
    int SplineFromEllipse(const Point3& c, const Vector3& n, const Vector3& m, double r, double s,
                           double e) override {
        ++dataCalls;
        return Rec(277, "SplineFromEllipse", {Arg(&c), Arg(&n), Arg(&m), Arg(r), Arg(s), Arg(e)});
    }
    int SplineReverse() override { return Rec(278, "SplineReverse"); }
    // Raised by the fit, control and ellipse setters, and not by SplineSetControlPoint or
    // SplineReverse.
    int dataCalls = 0;
    // Starts at 9 in each component, a value that is not the expected one, so a later reading of
    // zero proves that the tangent was really passed in and stored.
    Vector3 start{9.0, 9.0, 9.0};
    Vector3 end{9.0, 9.0, 9.0};
};

// Results run from 500 to 526 in declaration order, with 600 for the colour. Getters that return a
// pointer drop their number through the comma operator, so for those only the log and the returned
// address are checked.
class RecLeader : public RecCurve<LeaderImplInterface> {
public:
    using RecCurve::RecCurve;
    Plane* LeaderGetPlane(Plane* p) override { return Rec(500, "LeaderGetPlane", {Arg(p)}), p; }
    int LeaderSetPlane(const Plane& p) override { return Rec(501, "LeaderSetPlane", {Arg(&p)}); }
    Vector3* LeaderGetNormal(Vector3* p) override { return Rec(502, "LeaderGetNormal", {Arg(p)}), p; }
    int LeaderVertexCount() override { return Rec(503, "LeaderVertexCount"); }
    int LeaderAppendVertex(const Point3& p) override { return Rec(504, "LeaderAppendVertex", {Arg(&p)}); }
    int LeaderRemoveLastVertex() override { return Rec(505, "LeaderRemoveLastVertex"); }
    Point3* LeaderFirstVertex(Point3* p) override { return Rec(506, "LeaderFirstVertex", {Arg(p)}), p; }
    Point3* LeaderLastVertex(Point3* p) override { return Rec(507, "LeaderLastVertex", {Arg(p)}), p; }
    Point3* LeaderVertexAt(Point3* p, int i) override {
        return Rec(508, "LeaderVertexAt", {Arg(p), Arg(i)}), p;
    }
    int LeaderSetVertexAt(int i, const Point3& p) override {
        return Rec(509, "LeaderSetVertexAt", {Arg(i), Arg(&p)});
    }
    int LeaderComputedQuery() override { return Rec(510, "LeaderComputedQuery"); }
    int LeaderSetFlag71() override { return Rec(511, "LeaderSetFlag71"); }
    int LeaderClearFlag71() override { return Rec(512, "LeaderClearFlag71"); }
    int LeaderQuery75() override { return Rec(513, "LeaderQuery75"); }
    int LeaderSetFlag72() override { return Rec(514, "LeaderSetFlag72"); }
    int LeaderClearFlag72() override { return Rec(515, "LeaderClearFlag72"); }
    int LeaderGetFlag72() override { return Rec(516, "LeaderGetFlag72"); }
    ObjectId* LeaderGetDimStyle(ObjectId* p) override { return Rec(517, "LeaderGetDimStyle", {Arg(p)}), p; }
    int LeaderSetDimStyleCurrent() override { return Rec(518, "LeaderSetDimStyleCurrent"); }
    int LeaderSetDimStyle(const ObjectId* p) override { return Rec(519, "LeaderSetDimStyle", {Arg(p)}); }
    int LeaderAttachAnnotation(ObjectId i) override {
        return Rec(520, "LeaderAttachAnnotation", {Arg(static_cast<int>(i))});
    }
    int LeaderDetachAnnotation() override { return Rec(521, "LeaderDetachAnnotation"); }
    ObjectId* LeaderGetAnnotation(ObjectId* p) override {
        return Rec(522, "LeaderGetAnnotation", {Arg(p)}), p;
    }
    // The std::uintptr_t argument is narrowed to int for the log. That is exact for the small
    // numbers used in the rows, such as 7, which is logged as "LeaderChange1(7)".
    int LeaderChange1(std::uintptr_t a) override {
        return Rec(523, "LeaderChange1", {Arg(static_cast<int>(a))});
    }
    int LeaderChange2(std::uintptr_t a, std::uintptr_t b) override {
        return Rec(524, "LeaderChange2", {Arg(static_cast<int>(a)), Arg(static_cast<int>(b))});
    }
    int LeaderChange3(std::uintptr_t a) override {
        return Rec(525, "LeaderChange3", {Arg(static_cast<int>(a))});
    }
    int LeaderChange4(std::uintptr_t a, std::uintptr_t b) override {
        return Rec(526, "LeaderChange4", {Arg(static_cast<int>(a)), Arg(static_cast<int>(b))});
    }
    // Not one of the operations with the Leader prefix, so it gets a number well away from them.
    // The row passes 300 and expects it to arrive unaltered.
    int SetColorIndex(int index) override { return Rec(600, "SetColorIndex", {Arg(index)}); }
};

// The test factory: makes the recording implementation of each curve class and counts the accessor
// calls of each kind.
class CurveFactory : public CountingFactory {
public:
    // The caller receives a new object that nobody here keeps. It is destroyed together with the
    // public object, which the lifecycle test confirms through g_destroyed.
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        switch (cls) {
            case ApiClass::kLine:
                return new RecLine(object);
            case ApiClass::kArc:
                return new RecArc(object);
            case ApiClass::kCircle:
                return new RecCircle(object);
            case ApiClass::kPolyline2d:
                return new RecPolyline2d(object);
            case ApiClass::kPolyline3d:
                // The 3D polyline has no recorded operations of its own, so the shared recorder is
                // used directly over its interface instead of through a derived class.
                return new RecCurve<ComplexCurveImplInterface>(object);
            case ApiClass::kEllipse:
                return new RecEllipse(object);
            case ApiClass::kRay:
                return new RecRay(object);
            case ApiClass::kSpline:
                return new RecSpline(object);
            case ApiClass::kLeader:
                return new RecLeader(object);
            case ApiClass::kConstructionLine:
                return new RecConstructionLine(object);
            // A class that is not listed gets no implementation. A new curve class needs a case
            // here before its forwards can reach a recorder.
            default:
                return nullptr;
        }
    }
};

// Sets up the class table and swaps in the recording factory around each test. GoogleTest builds a
// new fixture object per test, so the factory's counters start afresh, while the globals have to
// be reset by hand.
class ApiCurveFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style the child process of a death test starts the test program again and runs
        // the chosen test from its beginning, SetUp included, instead of continuing from a fork of
        // the running process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A fatal failure here skips the rest of SetUp and the test body, though TearDown still
        // runs.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        // The general curve class is registered ahead of the concrete ones. Keep a base class
        // before the classes built on it when adding to this list.
        CurveClassRegister();
        EntityLineImplClassRegister();
        EntityArcImplClassRegister();
        EntityCircleImplClassRegister();
        EntityPolyline2dImplClassRegister();
        EntityPolyline3dImplClassRegister();
        EntityRayImplClassRegister();
        EntityConstructionLineImplClassRegister();
        EntityLeaderImplClassRegister();
        // Installed once the classes are registered. The call gives back the factory that was
        // active before, and TearDown needs that pointer.
        previous_ = ObjectFactoryInstall(&factory_);
        g_log.clear();
        g_destroyed = 0;
    }
    void TearDown() override {
        // Must happen before the fixture goes away: factory_ is a member, and leaving it installed
        // would keep a pointer to a destroyed object for the next test.
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    CurveFactory factory_;
    // Not owned. It is held only to be reinstalled.
    ApiFactoryInterface* previous_ = nullptr;
};

using ApiCurveForwardTest = ApiCurveFixture;
using ApiCurveLifecycleTest = ApiCurveFixture;
using ApiCurveDeathTest = ApiCurveFixture;

// ---- Every forwarder: role, accessor, arguments and result ------------------------------------------

enum class Access { kRead, kWrite };

// One row of the forwarding tables: how to make the curve, what to call, and the log text,
// accessor and number that the call must produce. RunCases goes through the rows and treats them
// all alike.
struct ForwardCase {
    const char* what;
    // Returns a new curve that the runner deletes. It stays empty for the bare-curve test, which
    // reads only the calls and results of its rows and never invokes it.
    std::function<ApiCurve*()> make;
    // Using long long lets status codes and comparisons share one type: a comparison such as
    // "returned my pointer" becomes 1 or 0.
    std::function<long long(ApiCurve*)> call;  // the forward's result as a number
    const char* expectLog;
    Access access;
    // For curve operations this is 100 plus the position on the implementation side, not the
    // public one. The fifteenth public function therefore expects 116.
    long long expectResult;
};

// Returns the base type, as do the makers below, so that all of them fit the same std::function.
// Code that needs the concrete class has to cast back.
ApiCurve* MakeLine() {
    return new ApiLine();
}
ApiCurve* MakeArc() {
    return new ApiArc();
}
ApiCurve* MakeCircle() {
    return new ApiCircle();
}
ApiCurve* MakePolyline2d() {
    return new ApiPolyline2d();
}
ApiCurve* MakePolyline3d() {
    return new ApiPolyline3d();
}
ApiCurve* MakeEllipse() {
    return new ApiEllipse();
}
ApiCurve* MakeSpline() {
    return new ApiSpline();
}
ApiCurve* MakeLeader() {
    return new ApiLeader();
}
ApiCurve* MakeRay() {
    return new ApiRay();
}
ApiCurve* MakeConstructionLine() {
    return new ApiConstructionLine();
}

// The 29 curve operations in public slot order, with the implementation operation each must reach.
std::vector<ForwardCase> CurveCases(const char* what, std::function<ApiCurve*()> make) {
    using C = ApiCurve*;
    // Short names keep the rows on few lines. Among the 29 operations only the two that extend the
    // curve ask for write access; the others must be content with read access.
    const Access R = Access::kRead;
    const Access W = Access::kWrite;
    return {
        {what, make, [](C c) { return ApiCurveIsClosed(c); }, "CurveIsClosed()", R, 101},
        {what, make, [](C c) { return ApiCurveIsPeriodic(c); }, "CurveIsPeriodic()", R, 102},
        {what, make, [](C c) { return ApiCurveIsPlanar(c); }, "CurveIsPlanar()", R, 103},
        {what, make, [](C c) { return ApiCurveGetPlane(c, &g_outPlane, &g_outKind); },
         "CurveGetPlane(outPlane,outK)", R, 104},
        {what, make, [](C c) { return ApiCurveGetStartParam(c, &g_outReal); }, "CurveGetStartParam(outD)", R,
         105},
        {what, make, [](C c) { return ApiCurveGetEndParam(c, &g_outReal); }, "CurveGetEndParam(outD)", R,
         106},
        {what, make, [](C c) { return ApiCurveStartPoint(c, &g_outPoint); }, "CurveGetStartPoint(outPt)", R,
         107},
        {what, make, [](C c) { return ApiCurveEndPoint(c, &g_outPoint); }, "CurveGetEndPoint(outPt)", R, 108},
        {what, make, [](C c) { return ApiCurvePointAtParam(c, 2.5, &g_outPoint); },
         "CurveGetPointAtParam(2.5,outPt)", R, 109},
        {what, make, [](C c) { return ApiCurveParamAtPoint(c, kPoint, &g_outReal); },
         "CurveGetParamAtPoint(pt,outD)", R, 110},
        {what, make, [](C c) { return ApiCurveLengthAtParam(c, 1.25, &g_outReal); },
         "CurveGetLengthAtParam(1.25,outD)", R, 111},
        {what, make, [](C c) { return ApiCurveParamAtLength(c, 3.75, &g_outReal); },
         "CurveGetParamAtLength(3.75,outD)", R, 112},
        {what, make, [](C c) { return ApiCurveLengthAtPoint(c, kPoint, &g_outReal); },
         "CurveGetLengthAtPoint(pt,outD)", R, 113},
        {what, make, [](C c) { return ApiCurvePointAtLength(c, 4.5, &g_outPoint); },
         "CurveGetPointAtLength(4.5,outPt)", R, 114},
        // The pairs 15/16, 17/18, 19/20, 21/22, 25/26 and 27/28 reach the implementations' table reversed.
        {what, make, [](C c) { return ApiCurveFirstDerivativeAtParam(c, 0.5, &g_outVector); },
         "CurveGetFirstDerivativeAtParam(0.5,outVec)", R, 116},
        {what, make, [](C c) { return ApiCurveFirstDerivativeAtPoint(c, kPoint, &g_outVector); },
         "CurveGetFirstDerivativeAtPoint(pt,outVec)", R, 115},
        {what, make, [](C c) { return ApiCurveSecondDerivativeAtParam(c, 0.5, &g_outVector); },
         "CurveGetSecondDerivativeAtParam(0.5,outVec)", R, 118},
        {what, make, [](C c) { return ApiCurveSecondDerivativeAtPoint(c, kPoint, &g_outVector); },
         "CurveGetSecondDerivativeAtPoint(pt,outVec)", R, 117},
        {what, make, [](C c) { return ApiCurveClosestPoint(c, kPoint, &g_outPoint, 1); },
         "CurveGetClosestPoint(pt,outPt,1)", R, 120},
        {what, make, [](C c) { return ApiCurveClosestPointAlong(c, kPoint, kVector, &g_outPoint, 0); },
         "CurveGetClosestPointAlong(pt,vec,outPt,0)", R, 119},
        {what, make, [](C c) { return ApiCurveProjectPerpendicular(c, kPlane, &g_outCurve); },
         "CurveProjectPerpendicular(plane,outC)", R, 122},
        {what, make, [](C c) { return ApiCurveProjectAlong(c, kPlane, kVector, &g_outCurve); },
         "CurveProjectAlong(plane,vec,outC)", R, 121},
        {what, make, [](C c) { return ApiCurveMakeOffsets(c, -2.0, &g_outList); },
         "CurveMakeOffsets(-2,outList)", R, 123},
        {what, make, [](C c) { return ApiCurveMakeSpline(c, &g_outCurve); }, "CurveMakeSpline(outC)", R, 124},
        {what, make, [](C c) { return ApiCurveSplitAtParams(c, kParams, &g_outList); },
         "CurveSplitAtParams(params,outList)", R, 126},
        {what, make, [](C c) { return ApiCurveSplitAtPoints(c, kPoints, &g_outList); },
         "CurveSplitAtPoints(pts,outList)", R, 125},
        {what, make, [](C c) { return ApiCurveExtendToParam(c, 9.5); }, "CurveExtendToParam(9.5)", W, 128},
        {what, make, [](C c) { return ApiCurveExtendToPoint(c, 1, kPoint); }, "CurveExtendToPoint(1,pt)", W,
         127},
        {what, make, [](C c) { return ApiCurveGetArea(c, &g_outReal); }, "CurveGetArea(outD)", R, 129},
    };
}

// The own operations of the curve classes.
std::vector<ForwardCase> OwnCases() {
    using C = ApiCurve*;
    // Setters and other changing calls expect write access here and plain getters read access. The
    // polyline's vertex iterator and vertex opening also expect write access although they return
    // something.
    const Access R = Access::kRead;
    const Access W = Access::kWrite;
    // These downcasts are unchecked, so each row's maker has to create the class that its call
    // casts to. Pairing MakeArc with line(c) would compile and then be undefined behaviour.
    auto line = [](C c) { return static_cast<ApiLine*>(c); };
    auto arc = [](C c) { return static_cast<ApiArc*>(c); };
    auto circle = [](C c) { return static_cast<ApiCircle*>(c); };
    auto poly = [](C c) { return static_cast<ApiPolyline2d*>(c); };
    auto ellipse = [](C c) { return static_cast<ApiEllipse*>(c); };
    auto ray = [](C c) { return static_cast<ApiRay*>(c); };
    auto spline = [](C c) { return static_cast<ApiSpline*>(c); };
    auto leader = [](C c) { return static_cast<ApiLeader*>(c); };
    auto xline = [](C c) { return static_cast<ApiConstructionLine*>(c); };
    // Out-record getters answer 1 when they returned the caller's record.
    return {
        {"line", MakeLine, [=](C c) { return ApiLineSetStart(line(c), kPoint); }, "LineSetStart(pt)", W, 201},
        {"line", MakeLine, [=](C c) { return ApiLineSetEnd(line(c), kPoint); }, "LineSetEnd(pt)", W, 202},
        {"line", MakeLine, [=](C c) { return ApiLineSetThickness(line(c), 0.125); },
         "LineSetThickness(0.125)", W, 203},
        {"line", MakeLine, [=](C c) { return ApiLineSetNormal(line(c), kVector); }, "LineSetNormal(vec)", W,
         204},
        {"line", MakeLine, [=](C c) { return ApiLineGetNormal(line(c), &g_outVector) == &g_outVector; },
         "LineGetNormal()", R, 1},
        {"arc", MakeArc, [=](C c) { return ApiArcGetCenter(arc(c), &g_outPoint) == &g_outPoint; },
         "ArcGetCenter(outPt)", R, 1},
        {"arc", MakeArc, [=](C c) { return ApiArcSetCenter(arc(c), kPoint); }, "ArcSetCenter(pt)", W, 211},
        {"arc", MakeArc, [=](C c) { return ApiArcGetRadius(arc(c)) == 2.5; }, "ArcGetRadius()", R, 1},
        {"arc", MakeArc, [=](C c) { return ApiArcSetRadius(arc(c), 2.0); }, "ArcSetRadius(2)", W, 212},
        {"arc", MakeArc, [=](C c) { return ApiArcGetStartAngle(arc(c)) == 0.25; }, "ArcGetStartAngle()", R,
         1},
        {"arc", MakeArc, [=](C c) { return ApiArcSetStartAngle(arc(c), 0.5); }, "ArcSetStartAngle(0.5)", W,
         213},
        {"arc", MakeArc, [=](C c) { return ApiArcGetEndAngle(arc(c)) == 0.75; }, "ArcGetEndAngle()", R, 1},
        {"arc", MakeArc, [=](C c) { return ApiArcSetEndAngle(arc(c), 1.5); }, "ArcSetEndAngle(1.5)", W, 214},
        {"arc", MakeArc, [=](C c) { return ApiArcSetThickness(arc(c), 3.0); }, "ArcSetThickness(3)", W, 215},
        {"arc", MakeArc, [=](C c) { return ApiArcGetNormal(arc(c), &g_outVector) == &g_outVector; },
         "ArcGetNormal(outVec)", R, 1},
        {"arc", MakeArc, [=](C c) { return ApiArcSetNormal(arc(c), kVector); }, "ArcSetNormal(vec)", W, 216},
        {"circle", MakeCircle, [=](C c) { return ApiCircleGetCenter(circle(c), &g_outPoint) == &g_outPoint; },
         "CircleGetCenter(outPt)", R, 1},
        {"circle", MakeCircle, [=](C c) { return ApiCircleSetCenter(circle(c), kPoint); },
         "CircleSetCenter(pt)", W, 221},
        {"circle", MakeCircle, [=](C c) { return ApiCircleGetRadius(circle(c)) == 3.5; }, "CircleGetRadius()",
         R, 1},
        {"circle", MakeCircle, [=](C c) { return ApiCircleSetRadius(circle(c), 6.0); }, "CircleSetRadius(6)",
         W, 222},
        {"circle", MakeCircle, [=](C c) { return ApiCircleGetThickness(circle(c)) == 4.5; },
         "CircleGetThickness()", R, 1},
        {"circle", MakeCircle, [=](C c) { return ApiCircleSetThickness(circle(c), 0.5); },
         "CircleSetThickness(0.5)", W, 223},
        {"circle", MakeCircle,
         [=](C c) { return ApiCircleGetNormal(circle(c), &g_outVector) == &g_outVector; },
         "CircleGetNormal(outVec)", R, 1},
        {"circle", MakeCircle, [=](C c) { return ApiCircleSetNormal(circle(c), kVector); },
         "CircleSetNormal(vec)", W, 224},
        {"polyline2d", MakePolyline2d, [=](C c) { return ApiPolyline2dDefaultStartWidth(poly(c), 0.25); },
         "DefaultStartWidth(0.25)", W, 231},
        {"polyline2d", MakePolyline2d, [=](C c) { return ApiPolyline2dDefaultEndWidth(poly(c), 0.75); },
         "DefaultEndWidth(0.75)", W, 232},
        {"polyline2d", MakePolyline2d, [=](C c) { return ApiPolyline2dRealProperty(poly(c), 8.0); },
         "RealProperty(8)", W, 233},
        {"polyline2d", MakePolyline2d,
         [=](C c) { return ApiPolyline2dOpenVertex(poly(c), &g_outObject, 77, 0, 0); },
         "OpenVertex(outObj,77,0,0)", W, 234},
        {"polyline2d", MakePolyline2d,
         [=](C c) { return ApiPolyline2dNewVertexIterator(poly(c)) == nullptr; }, "NewVertexIterator()", W,
         1},
        {"ellipse", MakeEllipse,
         [=](C c) { return ApiEllipseGetCenter(ellipse(c), &g_outPoint) == &g_outPoint; },
         "EllipseCentre(outPt)", R, 1},
        {"ellipse", MakeEllipse,
         [=](C c) { return ApiEllipseGetNormal(ellipse(c), &g_outVector) == &g_outVector; },
         "EllipseNormal(outVec)", R, 1},
        {"ellipse", MakeEllipse,
         [=](C c) { return ApiEllipseGetMajorAxis(ellipse(c), &g_outVector) == &g_outVector; },
         "EllipseMajorAxis(outVec)", R, 1},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseGetRadiusRatio(ellipse(c)) == 0.5; },
         "EllipseRatio()", R, 1},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseGetRealValue(ellipse(c)) == 1.5; },
         "EllipseRealValue()", R, 1},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseSetRealValue(ellipse(c), 2.25); },
         "EllipseSetRealValue(2.25)", W, 242},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseSetStartAngle(ellipse(c), 0.5); },
         "EllipseSetStartParam(0.5)", W, 243},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseSetEndAngle(ellipse(c), 2.5); },
         "EllipseSetEndParam(2.5)", W, 244},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseSetStartParam(ellipse(c), 0.25); },
         "EllipseSetStartParam(0.25)", W, 243},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseSetEndParam(ellipse(c), 1.25); },
         "EllipseSetEndParam(1.25)", W, 244},
        {"ellipse", MakeEllipse, [=](C c) { return ApiSplineSetPair(ellipse(c), 3.25); },
         "EllipseSetEndParam(3.25)", W, 244},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseParamAtAngle(ellipse(c), 1.0) == 6.5; },
         "EllipseParamAtAngle(1)", R, 1},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseAngleAtParam(ellipse(c), 2.0) == 7.5; },
         "EllipseAngleAtParam(2)", R, 1},
        {"ellipse", MakeEllipse, [=](C c) { return ApiEllipseStatus(ellipse(c)); }, "EllipseStatus()", R,
         245},
        {"spline", MakeSpline, [=](C c) { return ApiSplineStatus(spline(c)); }, "SplineStatus()", R, 270},
        {"spline", MakeSpline, [=](C c) { return ApiStateTest(spline(c)); }, "SplineStatus()", R, 270},
        {"spline", MakeSpline, [=](C c) { return ApiSplineCount2(spline(c)); }, "SplineFitCount()", R, 271},
        {"spline", MakeSpline, [=](C c) { return ApiSplineFitCount(spline(c)); }, "SplineFitCount()", R, 271},
        {"spline", MakeSpline, [=](C c) { return ApiSplineFlagQuery(spline(c)); }, "SplineHasFitData()", R,
         272},
        {"spline", MakeSpline, [=](C c) { return ApiSplineSet3(spline(c), 5, kPoint); }, "SplineSetControlPoint(5,pt)", W,
         273},
        {"spline", MakeSpline,
         [=](C c) {
             // A mix of null and real pointers shows that optional outputs pass through in place:
             // the nulls are logged as "?" at positions one, four and six, and the others keep
             // their labels.
             return ApiSplineGetFitData(spline(c), nullptr, &g_outKind, &g_outReal, nullptr, &g_outVector,
                                        nullptr);
         },
         "SplineGetFitData(?,outK,outD,?,outVec,?)", R, 274},
        {"spline", MakeSpline,
         [=](C c) { return ApiSplineSetFitData(spline(c), kPoints, 3, 0.5, kVector, kVector); },
         "SplineSetFitData(pts,3,0.5,vec,vec)", W, 275},
        {"spline", MakeSpline,
         [=](C c) {
             // The nine values must arrive in the order given. The four integers 3, 0, 1, 1 come
             // first, then the points, the two parameter arrays and the two reals.
             return ApiSplineSetControlData(spline(c), 3, 0, 1, 1, kPoints, kParams, kParams, 0.25, 0.25);
         },
         "SplineSetControlData(3,0,1,1,pts,params,params,0.25,0.25)", W, 276},
        {"spline", MakeSpline, [=](C c) { return ApiSplineChange3(spline(c)); }, "SplineReverse()", W, 278},
        {"spline", MakeSpline, [=](C c) { return ApiSplineReverse(spline(c)); }, "SplineReverse()", W, 278},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderGetPlane(leader(c), &g_outPlane) == &g_outPlane; },
         "LeaderGetPlane(outPlane)", R, 1},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetPlane(leader(c), kPlane); },
         "LeaderSetPlane(plane)", W, 501},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderGetNormal(leader(c), &g_outVector) == &g_outVector; },
         "LeaderGetNormal(outVec)", R, 1},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderVertexCount(leader(c)); }, "LeaderVertexCount()", R,
         503},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderAppendVertex(leader(c), kPoint); },
         "LeaderAppendVertex(pt)", W, 504},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderRemoveLastVertex(leader(c)); },
         "LeaderRemoveLastVertex()", W, 505},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderFirstVertex(leader(c), &g_outPoint) == &g_outPoint; },
         "LeaderFirstVertex(outPt)", R, 1},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderLastVertex(leader(c), &g_outPoint) == &g_outPoint; },
         "LeaderLastVertex(outPt)", R, 1},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderVertexAt(leader(c), &g_outPoint, 3) == &g_outPoint; },
         "LeaderVertexAt(outPt,3)", R, 1},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetVertexAt(leader(c), 2, kPoint); },
         "LeaderSetVertexAt(2,pt)", W, 509},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderComputedQuery(leader(c)); },
         "LeaderComputedQuery()", R, 510},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetFlag71(leader(c)); }, "LeaderSetFlag71()", W,
         511},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderClearFlag71(leader(c)); }, "LeaderClearFlag71()", W,
         512},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderQuery75(leader(c)); }, "LeaderQuery75()", R, 513},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetFlag72(leader(c)); }, "LeaderSetFlag72()", W,
         514},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderClearFlag72(leader(c)); }, "LeaderClearFlag72()", W,
         515},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderGetFlag72(leader(c)); }, "LeaderGetFlag72()", R,
         516},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderGetDimStyle(leader(c), &g_outId) == &g_outId; },
         "LeaderGetDimStyle(outId)", R, 1},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetDimStyleCurrent(leader(c)); },
         "LeaderSetDimStyleCurrent()", W, 518},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetDimStyle(leader(c), &g_outId); },
         "LeaderSetDimStyle(outId)", W, 519},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderAttachAnnotation(leader(c), ObjectId{31}); },
         "LeaderAttachAnnotation(31)", W, 520},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderDetachAnnotation(leader(c)); },
         "LeaderDetachAnnotation()", W, 521},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderGetAnnotation(leader(c), &g_outId) == &g_outId; },
         "LeaderGetAnnotation(outId)", R, 1},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderChange1(leader(c), std::uintptr_t{7}); },
         "LeaderChange1(7)", W, 523},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderChange2(leader(c), std::uintptr_t{7}, std::uintptr_t{8}); },
         "LeaderChange2(7,8)", W, 524},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderChange3(leader(c), std::uintptr_t{9}); },
         "LeaderChange3(9)", W, 525},
        {"leader", MakeLeader,
         [=](C c) { return ApiLeaderChange4(leader(c), std::uintptr_t{1}, std::uintptr_t{2}); },
         "LeaderChange4(1,2)", W, 526},
        {"leader", MakeLeader, [=](C c) { return ApiLeaderSetColorIndex(leader(c), 300); },
         "SetColorIndex(300)", W, 600},
        {"ray", MakeRay, [=](C c) { return ApiRayGetBasePoint(ray(c), &g_outPoint) == &g_outPoint; },
         "RayGetBasePoint(outPt)", R, 1},
        {"ray", MakeRay, [=](C c) { return ApiRaySetBasePoint(ray(c), kPoint); }, "RaySetBasePoint(pt)", W,
         251},
        {"ray", MakeRay, [=](C c) { return ApiRayGetDirection(ray(c), &g_outVector) == &g_outVector; },
         "RayGetDirection(outVec)", R, 1},
        {"ray", MakeRay, [=](C c) { return ApiRaySetDirection(ray(c), kVector); }, "RaySetDirection(vec)", W,
         252},
        {"xline", MakeConstructionLine,
         [=](C c) { return ApiConstructionLineGetBasePoint(xline(c), &g_outPoint) == &g_outPoint; },
         "XGetBasePoint(outPt)", R, 1},
        {"xline", MakeConstructionLine,
         [=](C c) { return ApiConstructionLineSetBasePoint(xline(c), kPoint); }, "XSetBasePoint(pt)", W, 261},
        {"xline", MakeConstructionLine,
         [=](C c) { return ApiConstructionLineGetDirection(xline(c), &g_outVector) == &g_outVector; },
         "XGetDirection(outVec)", R, 1},
        {"xline", MakeConstructionLine,
         [=](C c) { return ApiConstructionLineSetDirection(xline(c), kVector); }, "XSetDirection(vec)", W,
         262},
    };
}

// Runs each row on a curve of its own, so no state carries over from one forward to the next. The
// factory is taken by reference because its counters are read before and after the call.
void RunCases(CurveFactory& factory, const std::vector<ForwardCase>& cases) {
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " → " + c.expectLog);
        ApiCurve* curve = c.make();
        // In a helper, a fatal assertion leaves only this function. The remaining rows are
        // skipped, but the calling test goes on.
        ASSERT_NE(nullptr, curve);
        // Cleared after construction, just before the call. A forward that reached nothing then
        // leaves an empty log and can't pass on the text of the previous row.
        g_log.clear();
        // The counters add up over all rows, so the check works on differences. Reading them after
        // the curve is made keeps accesses during construction out of the sum.
        const int reads = factory.reads;
        const int writes = factory.writes;
        EXPECT_EQ(c.expectResult, c.call(curve));
        EXPECT_EQ(c.expectLog, g_log);
        // Exactly one accessor call of the expected kind and none of the other. A read operation
        // that opened for writing would give 0 and 1 here instead of 1 and 0, even if its result
        // were right.
        EXPECT_EQ(c.access == Access::kRead ? 1 : 0, factory.reads - reads);
        EXPECT_EQ(c.access == Access::kWrite ? 1 : 0, factory.writes - writes);
        // The curve takes its recorder with it, so the row leaves nothing behind.
        delete curve;
    }
}

TEST_F(ApiCurveForwardTest, EveryCurveClassForwardsTheCurveInterfaceByRole) {
    // Ten classes times 29 operations gives 290 forwards. The 3D polyline appears here although it
    // has no rows in OwnCases, since the shared interface is all it is tested for.
    const std::pair<const char*, std::function<ApiCurve*()>> classes[] = {{"line", MakeLine},
                                                                          {"arc", MakeArc},
                                                                          {"circle", MakeCircle},
                                                                          {"polyline2d", MakePolyline2d},
                                                                          {"polyline3d", MakePolyline3d},
                                                                          {"ellipse", MakeEllipse},
                                                                          {"ray", MakeRay},
                                                                          {"spline", MakeSpline},
                                                                          {"leader", MakeLeader},
                                                                          {"xline", MakeConstructionLine}};
    for (const auto& [name, make] : classes) RunCases(factory_, CurveCases(name, make));
}

TEST_F(ApiCurveForwardTest, OwnOperationsForwardThroughTheirAccessor) {
    RunCases(factory_, OwnCases());
}

// The implementation returns these points by value while the public functions fill a caller's
// record. Besides the returned address, the copied coordinates therefore have to be checked, which
// the forwarding tables don't do.
TEST_F(ApiCurveForwardTest, LineStartAndEndReachTheLinesOwnGetters) {
    auto* line = new ApiLine();
    Point3 start;
    Point3 end;
    EXPECT_EQ(&start, ApiLineGetStart(line, &start));
    EXPECT_EQ("LineGetStart()", g_log);
    EXPECT_EQ(&end, ApiLineGetEnd(line, &end));
    EXPECT_EQ("LineGetEnd()", g_log);
    // One coordinate from each end is enough to catch a mix-up: the start has x = 7 and the end
    // has z = -9, while swapped points would give -7 and 9.
    EXPECT_EQ(7.0, start.x);
    EXPECT_EQ(-9.0, end.z);
    Vector3 normal;
    ApiLineGetNormal(line, &normal);
    EXPECT_EQ(-1.0, normal.z);
    delete line;
}

// ---- ApiCurve's own defaults ----------------------------------------------------------------------

// A curve class that overrides nothing and has no implementation.
class BareCurve : public ApiCurve {
public:
    // The PlainTag constructor makes the curve without asking the factory, as the next test shows
    // with a creation count of 0 and a null implementation.
    BareCurve() : ApiCurve(PlainTag{}) {}
};

// Reuses the curve table, but takes only the call and the number from each row. The expected log
// is just a label for the failure message here, since nothing may be logged.
TEST_F(ApiCurveForwardTest, CurveDefaultsAnswerWithoutTouchingAnImplementation) {
    BareCurve* curve = new BareCurve();
    EXPECT_EQ(nullptr, curve->Impl());
    EXPECT_EQ(0, factory_.creates);
    // Every public slot answers its default: 0 at 1-3, 1 at 4-29, and no accessor is asked.
    for (const ForwardCase& c : CurveCases("bare", nullptr)) {
        SCOPED_TRACE(c.expectLog);
        // Splits on the implementation's number: 101 to 103, the three yes-or-no questions, must
        // answer 0, and 104 and above must answer 1. The pairs listed in reversed order all lie
        // above 103, so they don't disturb the split.
        const long long expected = c.expectResult <= 103 ? 0 : 1;
        EXPECT_EQ(expected, c.call(curve));
    }
    EXPECT_EQ("", g_log);
    EXPECT_EQ(0, factory_.reads);
    EXPECT_EQ(0, factory_.writes);
    // With no descriptor of its own, the class answers with the one of the general curve.
    EXPECT_EQ(CurveClassDesc(), curve->ClassDesc());
    delete curve;
}

// ---- Construction and deletion ----------------------------------------------------------------------

TEST_F(ApiCurveLifecycleTest, RegisteredConstructorsCreateOnceAndDeleteTheirImplementationOnce) {
    // Pairs each maker with the descriptor that its object must report through ClassDesc, so a
    // constructor that names the wrong class is caught even if its implementation is right.
    const struct {
        std::function<ApiCurve*()> make;
        ClassDescriptor* desc;
    } cases[] = {{MakeLine, EntityLineImplClassDesc()},
                 {MakeArc, EntityArcImplClassDesc()},
                 {MakeCircle, EntityCircleImplClassDesc()},
                 {MakePolyline2d, EntityPolyline2dImplClassDesc()},
                 {MakePolyline3d, EntityPolyline3dImplClassDesc()},
                 {MakeEllipse, BodyClass35Desc()},
                 {MakeRay, EntityRayImplClassDesc()},
                 {MakeSpline, BodyClass36Desc()},
                 {MakeLeader, EntityLeaderImplClassDesc()},
                 {MakeConstructionLine, EntityConstructionLineImplClassDesc()}};
    int creates = 0;
    int destroyed = 0;
    for (const auto& c : cases) {
        ApiCurve* curve = c.make();
        // Counting along with the loop proves one creation per constructor: after the third curve
        // the factory must stand at exactly 3, so a constructor that asked twice would fail at its
        // own row.
        EXPECT_EQ(++creates, factory_.creates);
        ASSERT_NE(nullptr, curve->Impl());
        // The link has to work in both directions: the curve knows its implementation, and the
        // implementation leads back to the same curve.
        EXPECT_EQ(curve, ImplPublicObject(curve->Impl()));
        EXPECT_EQ(c.desc, curve->ClassDesc());
        delete curve;
        // Checked straight after the delete. A missing destruction or a double one would show as a
        // difference from the running count.
        EXPECT_EQ(++destroyed, g_destroyed);
    }
    // Rules out null explicitly, because an equality check between two descriptors would also pass
    // if both were null.
    EXPECT_NE(nullptr, ApiLineClassDesc());
    EXPECT_EQ(EntityLineImplClassDesc(), ClassTraits<ApiLine>::Desc());
    EXPECT_EQ(CurveClassDesc(), ApiCurveClassDesc());
}

// Creation with data takes two steps, making the object and then setting all values in one call.
// The counts show that the second step opens for writing once and that nothing is read.
TEST_F(ApiCurveLifecycleTest, EllipseCreateWithMakesOneCreateAndOneSetAllWrite) {
    ApiEllipse* ellipse = ApiEllipseCreateWith(kPoint, kVector, kVector, 0.5, 0.25, 3.5);
    ASSERT_NE(nullptr, ellipse);
    EXPECT_EQ(1, factory_.creates);
    EXPECT_EQ(1, factory_.writes);
    EXPECT_EQ(0, factory_.reads);
    // The cast holds because the test factory makes a RecEllipse for the ellipse class. The
    // pointer belongs to the ellipse and must not be used after the delete below.
    auto* impl = static_cast<RecEllipse*>(ellipse->Impl());
    EXPECT_EQ(1, impl->setDataCalls);
    EXPECT_EQ("EllipseSetData(pt,vec,vec,0.5,0.25,3.5)", g_log);
    delete ellipse;
    EXPECT_EQ(1, g_destroyed);

    // The aliases make the same two calls.
    ApiEllipse* alias = ApiSplineCreate(kPoint, kVector, kVector, 1.0, 0.0, 1.0);
    // Despite its name, ApiSplineCreate returns an ellipse and sets ellipse data. The whole
    // numbers 1.0, 0.0 and 1.0 are logged as "1,0,1".
    EXPECT_EQ("EllipseSetData(pt,vec,vec,1,0,1)", g_log);
    EXPECT_EQ(2, factory_.creates);
    // The counters are not reset between the two halves of the test, so 2 means one more write for
    // the alias.
    EXPECT_EQ(2, factory_.writes);
    delete alias;
}

TEST_F(ApiCurveLifecycleTest, SplineDataConstructorsMakeOneCreateAndOneWriteWithTheirArguments) {
    // The row without tangents expects "?" twice, since the default tangents are not kVector. The
    // row with tangents passes 2 as its integer and expects 1 to arrive, so that maker does not
    // hand the number on as given; the other rows expect their values unchanged.
    const struct {
        std::function<ApiSpline*()> make;
        const char* expectLog;
    } cases[] = {
        {[] { return ApiSplineFromFitData(kPoints, 4, 0.125); }, "SplineSetFitData(pts,3,0.125,?,?)"},
        {[] { return ApiSplineFromFitDataTangents(kPoints, kVector, kVector, 2, 0.5); },
         "SplineSetFitData(pts,1,0.5,vec,vec)"},
        {[] { return ApiSplineFromControlData(2, 0, 1, 0, kPoints, kParams, kParams, 1e-10, 1e-10); },
         "SplineSetControlData(2,0,1,0,pts,params,params,1e-10,1e-10)"},
        {[] { return ApiSplineFromOtherData(kPoint, kVector, kVector, 0.5, 0.25, 3.5); },
         "SplineFromEllipse(pt,vec,vec,0.5,0.25,3.5)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectLog);
        ApiSpline* spline = c.make();
        ASSERT_NE(nullptr, spline);
        ++n;
        // One running number serves for creations and writes alike, because each maker must cause
        // exactly one of both.
        EXPECT_EQ(n, factory_.creates);
        EXPECT_EQ(n, factory_.writes);
        EXPECT_EQ(0, factory_.reads);
        // Together with the log this shows that a single data setter ran: the log names the last
        // one, and the count excludes an earlier one that the log would have overwritten.
        EXPECT_EQ(1, static_cast<RecSpline*>(spline->Impl())->dataCalls);
        EXPECT_EQ(c.expectLog, g_log);
        delete spline;
    }
    // Without tangents both ends get the default tangent, the zero vector ("none").
    ApiSpline* spline = ApiSplineFromFitData(kPoints, 4, 0.125);
    auto* impl = static_cast<RecSpline*>(spline->Impl());
    // The recorder's starting values would add up to 27, so 0 can't come from a call that never
    // delivered the tangent.
    EXPECT_EQ(0.0, impl->start.x + impl->start.y + impl->start.z);
    EXPECT_EQ(0.0, impl->end.x + impl->end.y + impl->end.z);
    delete spline;
}

// ---- The factory's makers -------------------------------------------------------------------------

int g_madeByMaker = 0;
// Has the signature that the factory expects of a maker. The counter tells the test that this
// function, and not some other route, produced the implementation.
DbObjectImpl* MakeRecLine(ApiObject* object) {
    ++g_madeByMaker;
    return new RecLine(object);
}

TEST_F(ApiCurveLifecycleTest, ObjectFactoryReachesHigherFolderImplementationsThroughInstalledMakers) {
    // A real factory replaces the recording one for this test. It is a local object, so factory_
    // has to be installed again before the function ends.
    ObjectFactory real;
    ObjectFactoryInstall(&real);
    // Without a maker the class gets no implementation.
    EXPECT_EQ(nullptr, ObjectFactoryMaker(ApiClass::kLine));
    // The public object can still be constructed and deleted without an implementation. Its Impl()
    // is simply null.
    auto* bare = new ApiLine();
    EXPECT_EQ(nullptr, bare->Impl());
    delete bare;

    g_madeByMaker = 0;
    EXPECT_EQ(nullptr, ObjectFactoryMakerInstall(ApiClass::kLine, MakeRecLine));
    auto* line = new ApiLine();
    EXPECT_EQ(1, g_madeByMaker);
    ASSERT_NE(nullptr, line->Impl());
    // The answer 201 comes from RecLine, so the real factory's write accessor has handed out the
    // very implementation that the installed maker built.
    EXPECT_EQ(201, ApiLineSetStart(line, kPoint));
    delete line;
    // The bare line had no recorder to destroy, so only the second line counts.
    EXPECT_EQ(1, g_destroyed);
    // Other classes are untouched; removing gives back the maker; an out-of-range class is refused.
    EXPECT_EQ(nullptr, ObjectFactoryMaker(ApiClass::kArc));
    // kCount lies one past the usable classes. The refusal answers null, just as a first
    // installation does, so the return value alone doesn't tell the two apart.
    EXPECT_EQ(nullptr, ObjectFactoryMakerInstall(ApiClass::kCount, MakeRecLine));
    // Makers are installed through a free function and not on the local factory, so this one is
    // taken out again by hand before other tests run.
    EXPECT_EQ(&MakeRecLine, ObjectFactoryMakerInstall(ApiClass::kLine, nullptr));
    EXPECT_EQ(nullptr, ObjectFactoryMaker(ApiClass::kLine));
    // Ends the use of the local factory while it still exists. TearDown then puts back the one
    // from before the fixture.
    ObjectFactoryInstall(&factory_);
}

// The create functions differ from plain construction: new ApiLine() yields an object with a null
// implementation, while these answer null and hand out no half-made object.
TEST_F(ApiCurveLifecycleTest, CreatesWithoutAnInstalledImplementationAnswerNull) {
    ObjectFactory real;
    ObjectFactoryInstall(&real);
    // Returning ApiObject* lets ellipses, splines, solids and bodies share one table. Nothing is
    // deleted afterwards, as each call is expected to return null.
    const struct {
        const char* name;
        std::function<ApiObject*()> make;
    } cases[] = {
        {"ellipse", [] { return ApiEllipseCreate(kPoint, kVector, kVector, 0.5, 0.0, 1.0); }},
        {"ellipse alias", [] { return ApiSplineCreate(kPoint, kVector, kVector, 0.5, 0.0, 1.0); }},
        {"spline from fit data", [] { return ApiSplineFromFitData(kPoints, 4, 0.125); }},
        {"spline from fit data and tangents",
         [] { return ApiSplineFromFitDataTangents(kPoints, kVector, kVector, 2, 0.5); }},
        {"spline from control data",
         [] { return ApiSplineFromControlData(2, 0, 1, 0, kPoints, kParams, kParams, 1e-10, 1e-10); }},
        {"spline from other data",
         [] { return ApiSplineFromOtherData(kPoint, kVector, kVector, 0.5, 0.25, 3.5); }},
        {"solid", [] { return ApiSolidCreate(); }},
        {"body", [] { return ApiBodyCreate(); }},
        {"body entity", [] { return ApiBodyEntityCreate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, c.make());
    }
    ObjectFactoryInstall(&factory_);
}

// Covers one forward that reads and one that writes, because they take different accessors and
// both must end in the report when there is no implementation.
TEST_F(ApiCurveDeathTest, ClassWithoutInstalledMakerForwardsIntoTheNoObjectReport) {
    ObjectFactory real;
    ObjectFactoryInstall(&real);
    ApiCurve* line = new ApiLine();
    // The statement runs in a child process, which has to exit with code 1 and print the text to
    // stderr. The parent process doesn't execute the call, so it can go on using the line and
    // delete it.
    EXPECT_EXIT(ApiCurveIsClosed(line), ExitedWithCode(1), "No object");
    EXPECT_EXIT(ApiLineSetEnd(static_cast<ApiLine*>(line), kPoint), ExitedWithCode(1), "No object");
    delete line;
    ObjectFactoryInstall(&factory_);
}

// The interfaces' own bodies: the open check, then "not supported".
TEST_F(ApiCurveDeathTest, InterfaceDefaultsCheckTheOpenFirst) {
    // Lives on the stack without a public object. The qualified calls below skip virtual dispatch,
    // so they run the interfaces' own bodies and not the recording overrides.
    RecLine probe(nullptr);
    // Open (as made), the defaults answer "not supported": 1 for curve operations, 150 for the others.
    EXPECT_EQ(kStatusFailed, probe.LineImplInterface::LineSetThickness(1.0));
    // A yes-or-no question answers 0 here instead of the 1 of the other curve operations, matching
    // what the public curve class itself answers by default.
    EXPECT_EQ(0, probe.CurveImplInterface::CurveIsClosed());
    EXPECT_EQ(1, probe.CurveImplInterface::CurveExtendToParam(1.0));
    Point3 out{5.0, 5.0, 5.0};
    // A getter that isn't supported must leave its output alone, which is why the point starts at
    // 5 and has to be 5 afterwards.
    EXPECT_EQ(1, probe.CurveImplInterface::CurveGetStartPoint(&out));
    EXPECT_EQ(5.0, out.x);
    // Closed: the fatal report of an object that is not open.
    probe.SetOpenMode(kOpenModeClosed);
    // The same call that returned a status a few lines above now ends the process. That difference
    // shows the open check comes before the unsupported answer; in the opposite order the status
    // would have come back.
    EXPECT_EXIT(probe.LineImplInterface::LineSetThickness(1.0), ExitedWithCode(1), "not open");
    EXPECT_EXIT(probe.CurveImplInterface::CurveIsClosed(), ExitedWithCode(1), "not open");
}

}  // namespace api_curve_test
}  // namespace drafter
