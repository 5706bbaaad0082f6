// Spline operations over Open CASCADE B-spline curves.
#include "modelling/kernel/spline_ops.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace kd = kernel_detail;

namespace {

// Read by Complain alone: it silences the tangency messages, while the message about absent fit
// data in FitOrSay is printed regardless.
int g_quiet = 0;

constexpr const char* kBreakListText = "The corners of the spline could not be found.\n";
constexpr const char* kPiecesWireText = "The pieces of the spline could not be joined.\n";
// Newton steps of the tangency searches.
constexpr int kTangencySteps = 60;

// Turns a throw inside f into false. Helpers such as CurveOfControl and Interpolate report bad
// input by throwing, so they are called through here, and results are kept in variables that hold
// their failure value beforehand.
template <class F>
bool Trapped(const char* name, F&& f) {
    return KernelTrap(name, [&](KernelStatus*) { f(); }).code == kKernelOk;
}

double Len(const Vector3& v) {
    return std::sqrt(Vector3Dot(v, v));
}

// --- Control data and the kernel's curves --------------------------------------------------------------

// Distinct knots with multiplicities from flat knots.
void GroupKnots(const std::vector<double>& flat, double tolerance, std::vector<double>* knots,
                std::vector<int>* mults) {
    // The flat knots must ascend, and both outputs must start empty. A knot is compared with the
    // first of its group, so a run of close values cannot drift. 0, 0, 0, 0, 1, 2, 2, 2, 2 gives
    // knots 0, 1, 2 with multiplicities 4, 1, 4.
    for (double k : flat) {
        if (!knots->empty() && std::fabs(k - knots->back()) <= tolerance) {
            ++mults->back();
        } else {
            knots->push_back(k);
            mults->push_back(1);
        }
    }
}

// The kernel's curve of control data (throws when the data makes none).
Handle(Geom_BSplineCurve) CurveOfControl(const KernelSplineControl& data) {
    const int d = data.degree;
    const int n = data.points.Count();
    // A cubic with 5 points needs 5 + 3 + 1 = 9 knots. The counts are checked before the arrays
    // are read, since the code below indexes them by these relations.
    if (d < 1 || d > kSplineMaxDegree || n < d + 1 || data.knots.Count() != n + d + 1)
        throw Standard_Failure("the control data is not consistent");
    if (data.rational && data.weights.Count() != n) throw Standard_Failure("a weight per point is needed");
    // Equal neighbours are allowed, as they make up a multiple knot.
    for (int i = 0; i + 1 < data.knots.Count(); ++i)
        if (data.knots.Get(i + 1) < data.knots.Get(i)) throw Standard_Failure("the knots decrease");
    // The three tolerances have separate uses: the first groups knots, the second decides in
    // KernelSplineFromData whether the ends meet, and the third is the limit a weight must exceed
    // here.
    if (data.rational)
        for (int i = 0; i < n; ++i)
            if (data.weights.Get(i) <= data.tolerances[2]) throw Standard_Failure("a weight is not positive");
    const std::vector<double> flat(data.knots.Data(), data.knots.Data() + data.knots.Count());
    // The kernel's periodic form holds the poles once and the knots of one period, from knot d to knot
    // d + poles, each with its whole multiplicity (a knot may run over either end of the period).
    const int poles = data.periodic ? n - d : n;
    std::vector<double> knots;
    std::vector<int> mults;
    GroupKnots(flat, data.tolerances[0], &knots, &mults);
    if (data.periodic) {
        if (poles < 2) throw Standard_Failure("too few points for a periodic spline");
        // Degree 3 with 7 points gives 4 poles. With the uniform knots -3 to 7, the period runs
        // from flat[3] = 0 to flat[7] = 4, and the knots outside it are dropped. The tolerance
        // keeps the end knots in despite small differences.
        const double lo = flat[d] - data.tolerances[0], hi = flat[d + poles] + data.tolerances[0];
        std::vector<double> periodKnots;
        std::vector<int> periodMults;
        for (std::size_t i = 0; i < knots.size(); ++i) {
            if (knots[i] < lo || knots[i] > hi) continue;
            periodKnots.push_back(knots[i]);
            periodMults.push_back(mults[i]);
        }
        // The first and last knot of the period are the same place on the curve, so their
        // multiplicities must agree.
        if (periodKnots.size() < 2 || periodMults.front() != periodMults.back())
            throw Standard_Failure("the knots are not periodic");
        knots.swap(periodKnots);
        mults.swap(periodMults);
    }
    TColgp_Array1OfPnt p(1, poles);
    TColStd_Array1OfReal w(1, poles);
    // For a periodic spline the loop stops before the last points, which repeat the first ones.
    // The kernel's arrays count from 1, the control data from 0.
    for (int i = 0; i < poles; ++i) {
        p(i + 1) = kd::Pnt(data.points.Get(i));
        w(i + 1) = data.rational ? data.weights.Get(i) : 1.0;
    }
    TColStd_Array1OfReal k(1, static_cast<int>(knots.size()));
    TColStd_Array1OfInteger m(1, static_cast<int>(knots.size()));
    for (std::size_t i = 0; i < knots.size(); ++i) {
        k(static_cast<int>(i) + 1) = knots[i];
        m(static_cast<int>(i) + 1) = mults[i];
    }
    const bool periodic = data.periodic != 0;
    if (data.rational) return new Geom_BSplineCurve(p, w, k, m, d, periodic);
    return new Geom_BSplineCurve(p, k, m, d, periodic);
}

// The control data of a kernel curve (its whole domain), reversed into the edge's direction when asked.
void ControlOfCurve(const Handle(Geom_BSplineCurve) & curve, bool reversed, KernelSplineControl* out) {
    const int d = curve->Degree();
    const int poles = curve->NbPoles();
    const bool periodic = curve->IsPeriodic();
    out->degree = d;
    out->rational = curve->IsRational() ? 1 : 0;
    out->periodic = periodic ? 1 : 0;
    const int n = periodic ? poles + d : poles;
    out->points.Clear();
    out->weights.Clear();
    out->knots.Clear();
    // A periodic curve gives its first poles again at the end: 4 poles of degree 3 come out as
    // poles 1, 2, 3, 4, 1, 2, 3. CurveOfControl expects this layout and drops the repeats again.
    for (int i = 0; i < n; ++i) {
        out->points.Append(kd::P3(curve->Pole(i % poles + 1)));
        if (out->rational) out->weights.Append(curve->Weight(i % poles + 1));
    }
    const TColStd_Array1OfReal& flat = curve->KnotSequence();
    const int count = flat.Length();
    if (!periodic) {
        for (int i = 0; i < count; ++i) out->knots.Append(flat(flat.Lower() + i));
    } else {
        // One period of knots from index d on, extended by the period to points + degree + 1 knots.
        std::vector<double> k(static_cast<std::size_t>(n + d + 1), 0.0);
        // With degree 3, 4 poles and the period 0 to 4, k[3] to k[7] are 0 to 4. Below it k[0] =
        // k[4] - 4 = -3, and above it k[8] = k[4] + 4 = 5.
        for (int i = 0; i <= poles; ++i) k[d + i] = flat(flat.Lower() + d + i);
        const double period = k[d + poles] - k[d];
        for (int i = 0; i < d; ++i) k[i] = k[i + poles] - period;
        for (int i = d + poles + 1; i < n + d + 1; ++i) k[i] = k[i - poles] + period;
        for (double knot : k) out->knots.Append(knot);
    }
    // Turning the order alone would make the knots fall, so they are negated as well: 0, 0, 1, 3,
    // 3 becomes -3, -3, -1, 0, 0. Parameters of the resulting data are therefore the negated ones
    // of the curve.
    if (reversed) {
        out->points.Reverse();
        out->weights.Reverse();
        out->knots.Reverse();
        for (int i = 0; i < out->knots.Count(); ++i) out->knots.Set(i, -out->knots.Get(i));
    }
}

// A wire body of one edge of the curve; closed: the ends share one vertex.
KernelBody* BodyOfCurve(const Handle(Geom_Curve) & curve, double first, double last, bool closed,
                        double tolerance) {
    const gp_Pnt a = curve->Value(first), b = curve->Value(last);
    TopoDS_Edge edge;
    // Ends that meet within the tolerance get one shared vertex even when closed is not set, so a
    // fit that returns to its first point becomes a closed edge.
    if (closed || a.Distance(b) <= tolerance) {
        const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(a).Vertex();
        BRepBuilderAPI_MakeEdge make(curve, v, v, first, last);
        if (!make.IsDone()) return nullptr;
        edge = make.Edge();
    } else {
        BRepBuilderAPI_MakeEdge make(curve, first, last);
        if (!make.IsDone()) return nullptr;
        edge = make.Edge();
    }
    // The wire of the one edge, built directly (the wire maker's connection checks have nothing to join).
    TopoDS_Wire wire;
    BRep_Builder builder;
    builder.MakeWire(wire);
    builder.Add(wire, edge);
    TopoDS_Vertex head, tail;
    TopExp::Vertices(edge, head, tail);
    // The builder does not work out the closed flag itself, so it is set from whether the edge
    // starts and ends in the same vertex.
    wire.Closed(!head.IsNull() && head.IsSame(tail));
    return kd::BodyNew(wire);
}

// The spline of a curve entity's edge (its basis curve), null for other curves.
Handle(Geom_BSplineCurve) SplineOf(const kd::CurveView& v) {
    // The handle refers to the curve the edge itself uses. Code that changes the curve must copy
    // it first, as KernelSplineControlOf does before it cuts.
    return Handle(Geom_BSplineCurve)::DownCast(v.basis);
}

// Quiet lookup: null when the edge carries no fit data, which the callers test before use.
PointSetAttribute* FitOf(KernelEntity* curve) {
    return PointSetAttributeOf(KernelEdgeAttribute(CurveBodyEdge(curve)));
}

// The fit data of the old body moves to fresh; the old body is deleted and fresh stored.
void Replace(KernelBody** spline, KernelBody* fresh) {
    // The fit data must be detached before the old body is deleted, and fresh must already be
    // complete. Afterwards pointers to the old body or its edge are stale, and callers go on with
    // *spline.
    KernelEntity* oldEdge = CurveBodyEdge(KernelBodyEntity(*spline));
    if (KernelEdgeAttribute(oldEdge)) {
        KernelTrap("carry fit data", [&](KernelStatus*) {
            KernelEdgeAttach(CurveBodyEdge(KernelBodyEntity(fresh)), KernelEdgeDetach(oldEdge));
        });
    }
    KernelDeleteEntity(KernelBodyEntity(*spline));
    *spline = fresh;
}

// Builds data into a new spline in place of *spline. 1, or -1 when the build fails (nothing changes).
int Rebuild(KernelBody** spline, const KernelSplineControl& data) {
    // The new body is built before the old one is touched, which is what keeps a failed edit from
    // losing the spline. Fit data moves along as it is, even though the curve has changed.
    KernelBody* fresh = KernelSplineFromData(data);
    if (!fresh) return -1;
    Replace(spline, fresh);
    return 1;
}

// Sets item index of a per-point array; a periodic spline holds its first degree points twice, and
// both copies change.
template <class Array, class T>
void SetWithTwin(const KernelSplineControl& data, Array* items, int index, const T& value) {
    // Degree 3 with 7 points has m = 4 distinct points. Index 1 also sets 5, index 5 also sets 1,
    // and index 3 has no twin. Changing one copy alone would lose the change or be overwritten,
    // since a rebuild reads just the first m.
    items->Set(index, value);
    if (!data.periodic) return;
    const int m = data.points.Count() - data.degree;
    if (index < data.degree) items->Set(index + m, value);
    if (index >= m) items->Set(index - m, value);
}

// The control data of a spline variable, 0 when it holds no spline.
bool ControlOfVariable(KernelBody** spline, KernelSplineControl* data) {
    // What comes back is a separate set of arrays. Changing it leaves the spline as it is until
    // Rebuild is called.
    return spline && *spline && KernelSplineControlOf(KernelBodyEntity(*spline), data) == kModelOk;
}

// --- Fitting -------------------------------------------------------------------------------------------

// A pivot this small makes the fit singular.
constexpr double kBandPivotTolerance = 1e-20;

// A square system by rows: row r holds width + 1 values from column first[r] on and the right-hand side
// rhs[r].
struct BandRows {
    // One less than the number of values in a row; the fit sets it to the degree. The rows lie one
    // after another in values, so row r begins at r * (width + 1). The three coordinates are
    // solved together as one right-hand side.
    int width = 0;
    std::vector<int> first;
    std::vector<double> values;
    std::vector<gp_XYZ> rhs;
};

// Solves the rows by Gaussian elimination with partial pivoting inside the band. false when singular.
bool BandedSolve(const BandRows& rows, std::vector<gp_XYZ>* out) {
    const int n = static_cast<int>(rows.first.size());
    const int width = rows.width;
    int kl = 0, ku = 0;
    for (int r = 0; r < n; ++r) {
        // Finds how far the rows reach below the diagonal (kl) and above it (ku). With width 3,
        // row 5 starting at column 3 covers columns 3 to 6, so it needs kl of at least 2 and ku of
        // at least 1. A row that leaves the matrix is refused.
        const int first = rows.first[static_cast<std::size_t>(r)];
        if (first < 0 || first + width > n - 1) return false;
        kl = std::max(kl, r - first);
        ku = std::max(ku, first + width - r);
    }
    // Column-major band storage with room for the fill-in of the row exchanges: A(i, j) at
    // band[(kv + i - j) + j * ld], kv = kl + ku.
    const int kv = kl + ku, ld = 2 * kl + ku + 1;
    // The work arrays are kept between calls: a drag rebuilds the same spline at every pointer move.
    static thread_local std::vector<double> band;
    static thread_local std::vector<int> pivot;
    // The zero fill is needed because the storage still holds the previous system, and the fill-in
    // positions are read before they are written.
    band.assign(static_cast<std::size_t>(ld) * static_cast<std::size_t>(n), 0.0);
    pivot.assign(static_cast<std::size_t>(n), 0);
    // Valid only for i - j from -kv to kl. Beyond that the index falls into another column's
    // storage.
    auto at = [&](int i, int j) -> double& { return band[static_cast<std::size_t>(kv + i - j + j * ld)]; };
    std::vector<gp_XYZ>& b = *out;
    // out doubles as the working right-hand side and becomes the solution in place. After a false
    // return it holds no usable values.
    b.assign(rows.rhs.begin(), rows.rhs.end());
    for (int r = 0; r < n; ++r) {
        const int first = rows.first[static_cast<std::size_t>(r)];
        for (int k = 0; k <= width; ++k)
            at(r, first + k) = rows.values[static_cast<std::size_t>(r * (width + 1) + k)];
    }
    // The last column that the pivot rows so far can reach. Row exchanges bring longer rows up, so
    // it can grow beyond j + ku, and the elimination need not go past it.
    int ju = 0;
    for (int j = 0; j < n; ++j) {
        const int km = std::min(kl, n - 1 - j);
        // Picks the largest entry of the column among the rows the band can reach. Dividing by it
        // keeps the multipliers at most 1 in size.
        int jp = 0;
        for (int i = 1; i <= km; ++i)
            if (std::fabs(at(j + i, j)) > std::fabs(at(j + jp, j))) jp = i;
        pivot[static_cast<std::size_t>(j)] = j + jp;
        if (std::fabs(at(j + jp, j)) <= kBandPivotTolerance) return false;
        ju = std::max(ju, std::min(j + ku + jp, n - 1));
        // The swap starts at column j and leaves the multipliers of earlier columns where they
        // are. This is why the pass over the right-hand side has to repeat the exchanges one
        // column at a time.
        if (jp != 0)
            for (int c = j; c <= ju; ++c) std::swap(at(j, c), at(j + jp, c));
        const double diagonal = at(j, j);
        // The multipliers are kept in the places of the entries they eliminate, and the pass over
        // the right-hand side reads them from there.
        for (int i = 1; i <= km; ++i) at(j + i, j) /= diagonal;
        for (int c = j + 1; c <= ju; ++c) {
            const double top = at(j, c);
            if (top == 0.0) continue;
            for (int i = 1; i <= km; ++i) at(j + i, c) -= at(j + i, j) * top;
        }
    }
    // Forward pass: for each column the exchange comes first and then the subtraction, in the same
    // order as in the elimination. The other order would apply the multipliers to the wrong rows.
    for (int j = 0; j < n - 1; ++j) {
        const int l = pivot[static_cast<std::size_t>(j)];
        if (l != j) std::swap(b[static_cast<std::size_t>(l)], b[static_cast<std::size_t>(j)]);
        const int lm = std::min(kl, n - 1 - j);
        const gp_XYZ bj = b[static_cast<std::size_t>(j)];
        for (int i = 1; i <= lm; ++i)
            if (const double a = at(j + i, j); a != 0.0) b[static_cast<std::size_t>(j + i)] -= bj * a;
    }
    // Back substitution from the last unknown up. Row exchanges have widened the upper part from
    // ku to kv columns, hence the reach of kv.
    for (int j = n - 1; j >= 0; --j) {
        b[static_cast<std::size_t>(j)] /= at(j, j);
        const gp_XYZ bj = b[static_cast<std::size_t>(j)];
        for (int i = std::max(0, j - kv); i < j; ++i)
            if (const double a = at(i, j); a != 0.0) b[static_cast<std::size_t>(i)] -= bj * a;
    }
    return true;
}

// The p + 1 basis functions of degree p that can be non-zero at u, in the knot span s (0-based knots k with
// k[s] <= u < k[s + 1], the last span taking the end), by the triangle of the recurrence: no search of the
// knots, which the fit's sorted parameters make unneeded.
void BasisInSpan(const double* k, int s, int p, double u, double* out) {
    // The arrays bound p at kSplineMaxDegree, which Interpolate checks before it calls this.
    double left[kSplineMaxDegree + 1], right[kSplineMaxDegree + 1];
    // Starts with the single function of degree 0 and raises the degree by one per round, in
    // place. For degree 1 on the span 0 to 1, u = 0.25 gives 0.75 and 0.25.
    out[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - k[s + 1 - j];
        right[j] = k[s + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The divisor is the distance between two knots that enclose the span s. It is
            // positive as long as the span itself is not empty. saved carries the second share of
            // each term over to the next function.
            const double temp = out[r] / (right[r + 1] + left[j - r]);
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
}

// The curve through the points at chord-length parameters with end derivatives where given (global
// interpolation: one equation per point and per derivative). Throws when there is none.
Handle(Geom_BSplineCurve)
    Interpolate(const std::vector<gp_Pnt>& points, int order, const gp_Vec* t0, const gp_Vec* t1) {
    const int count = static_cast<int>(points.size());
    if (count < 2) throw Standard_Failure("too few fit points");
    std::vector<double> u(static_cast<std::size_t>(count), 0.0);
    for (int i = 1; i < count; ++i) {
        const double chord = points[i].Distance(points[i - 1]);
        // Two neighbours at one place would get the same parameter and so two equal rows, which
        // have no unique solution. Parameters are summed chords: (0,0,0), (3,4,0), (3,4,12) get 0,
        // 5 and 17.
        if (chord <= kSplinePointTolerance) throw Standard_Failure("fit points meet");
        u[i] = u[i - 1] + chord;
    }
    // There is one pole per equation. The degree drops when there are too few: order 4 with two
    // points and no tangents gives n = 2 and a straight line of degree 1, with both tangents n = 4
    // and a cubic.
    const int n = count + (t0 ? 1 : 0) + (t1 ? 1 : 0);
    const int p = std::min(order - 1, n - 1);
    if (p < 1 || p > kSplineMaxDegree) throw Standard_Failure("no such degree");
    std::vector<double> ubar;
    // A given tangent repeats the parameter of its end, so the list has one entry per equation and
    // the averaging below can index it that way.
    if (t0) ubar.push_back(u.front());
    ubar.insert(ubar.end(), u.begin(), u.end());
    if (t1) ubar.push_back(u.back());
    TColStd_Array1OfReal flat(1, n + p + 1);
    // p + 1 equal knots at both ends make the curve start in the first pole and end in the last.
    for (int i = 1; i <= p + 1; ++i) {
        flat(i) = u.front();
        flat(n + p + 2 - i) = u.back();
    }
    // Each inner knot is the mean of p neighbouring parameters, which keeps the knots spread like
    // the points and the system solvable. For degree 3 and parameters 0, 1, 2, 3, 4 the one inner
    // knot is (1 + 2 + 3) / 3 = 2.
    for (int j = 1; j <= n - p - 1; ++j) {
        double sum = 0.0;
        for (int i = j; i <= j + p - 1; ++i) sum += ubar[static_cast<std::size_t>(i)];
        flat(p + 1 + j) = sum / p;
    }
    // Each row holds the p + 1 basis values of one parameter from its first index on: the system is
    // banded, and a banded elimination keeps the fit linear in the point count (a dense one is cubic).
    static thread_local BandRows rows;
    rows.width = p;
    // The rows are reused by later fits on the same thread, so they must be emptied here;
    // leftovers would add equations.
    rows.first.clear();
    rows.values.clear();
    rows.rhs.clear();
    math_Matrix basis(1, 2, 1, p + 1, 0.0);
    // Used for the tangent rows, which need first derivatives. The second row of basis holds
    // these, and the index returned counts from 1, so it is lowered to the 0-based column of
    // BandRows.
    auto put = [&](double param, int derivative, const gp_XYZ& rhs) {
        int firstIndex = 0;
        if (BSplCLib::EvalBsplineBasis(derivative, p + 1, flat, param, firstIndex, basis) != 0)
            throw Standard_Failure("basis");
        rows.first.push_back(firstIndex - 1);
        for (int k = 1; k <= p + 1; ++k) rows.values.push_back(basis(derivative + 1, k));
        rows.rhs.push_back(rhs);
    };
    // The start tangent goes before the points and the end tangent after them. This keeps the
    // first column of each row near its row number and so the band narrow.
    if (t0) put(u.front(), 1, t0->XYZ());
    // The points' rows: the parameters rise, so each one's knot span follows from the one before.
    const double* flatKnots = &flat(1);
    double values[kSplineMaxDegree + 1];
    // The span stops at n - 1, so the last parameter is evaluated in the last span and not past
    // it. With n = 5, p = 3 and the inner knot 2, parameter 2 moves to span 4 and parameter 4
    // stays there.
    for (int i = 0, span = p; i < count; ++i) {
        while (span < n - 1 && u[i] >= flatKnots[span + 1]) ++span;
        BasisInSpan(flatKnots, span, p, u[i], values);
        rows.first.push_back(span - p);
        rows.values.insert(rows.values.end(), values, values + p + 1);
        rows.rhs.push_back(points[i].XYZ());
    }
    if (t1) put(u.back(), 1, t1->XYZ());
    static thread_local std::vector<gp_XYZ> solution;
    if (!BandedSolve(rows, &solution)) throw Standard_Failure("the fit has no solution");
    TColgp_Array1OfPnt poles(1, n);
    // The unknowns of the system are the poles themselves, in order.
    for (int i = 1; i <= n; ++i) poles(i) = gp_Pnt(solution[static_cast<std::size_t>(i - 1)]);
    std::vector<double> flatList(flat.begin(), flat.end());
    std::vector<double> knots;
    std::vector<int> mults;
    GroupKnots(flatList, kSplineKnotTolerance, &knots, &mults);
    TColStd_Array1OfReal k(1, static_cast<int>(knots.size()));
    TColStd_Array1OfInteger m(1, static_cast<int>(knots.size()));
    for (std::size_t i = 0; i < knots.size(); ++i) {
        k(static_cast<int>(i) + 1) = knots[i];
        m(static_cast<int>(i) + 1) = mults[i];
    }
    return new Geom_BSplineCurve(poles, k, m, p);
}

bool TangentGiven(const Vector3& t) {
    // A zero or nearly zero vector means that the end is free. The stored fit data uses the same
    // convention.
    return !Vector3IsShorter(t, KernelResolution());
}

// The fitted spline body (no fit data attached), null on failure.
KernelBody* FitBody(const Point3* points, int count, int order, const Vector3& t0, const Vector3& t1) {
    KernelBody* body = nullptr;
    Trapped("fit spline", [&] {
        std::vector<gp_Pnt> p;
        // A throw in the steps below, such as for coinciding points, leaves body null, and that is
        // how the caller learns of the failure.
        for (int i = 0; i < count; ++i) p.push_back(kd::Pnt(points[i]));
        const gp_Vec v0 = gp_Vec(t0.x, t0.y, t0.z), v1 = gp_Vec(t1.x, t1.y, t1.z);
        // A tangent gives the direction; its size is that of the chord-length parameters (unit speed).
        const gp_Vec u0 = TangentGiven(t0) ? v0.Normalized() : gp_Vec();
        const gp_Vec u1 = TangentGiven(t1) ? v1.Normalized() : gp_Vec();
        Handle(Geom_BSplineCurve) curve =
            Interpolate(p, order, TangentGiven(t0) ? &u0 : nullptr, TangentGiven(t1) ? &u1 : nullptr);
        body =
            BodyOfCurve(curve, curve->FirstParameter(), curve->LastParameter(), false, kSplinePointTolerance);
    });
    return body;
}

// --- Tangency ------------------------------------------------------------------------------------------

void Complain(int group, int item, const char* fallback) {
    // Printed through a plain "%s", so a percent sign in the message text is not taken as a
    // format.
    if (!g_quiet) ConsolePrint("%s", MsgTextOr(group, item, fallback));
}

// The component along n of (q - p) x d: zero when the line p-q runs along d.
double Across(const Point3& p, const Point3& q, const Vector3& d, const Vector3& n) {
    // For q - p = (1,0,0), d = (0,2,0) and n = (0,0,1) the value is 2; with d = (5,0,0) it is 0.
    // It is also 0 when p and q coincide, and it grows with the lengths of d and n.
    return Vector3Dot(Vector3Cross(q - p, d), n);
}

// Samples of the curves per curve in the plane test of the tangency searches.
constexpr int kPlaneSamples = 16;

// Whether the curves (and the point) lie in one plane whose normal is n.
bool InCommonPlane(KernelEntity* a, KernelEntity* b, const Point3* point, const Vector3& n) {
    std::vector<Point3> samples;
    for (KernelEntity* curve : {a, b}) {
        if (!curve) continue;
        double s = 0.0, e = 0.0;
        KernelCurveRange(curve, &s, &e);
        // Both ends are included, so each curve gives kPlaneSamples + 1 points.
        for (int i = 0; i <= kPlaneSamples; ++i) {
            Point3 p;
            if (KernelCurveEval(curve, s + (e - s) * i / kPlaneSamples, &p) != kModelOk) return false;
            samples.push_back(p);
        }
    }
    if (point) samples.push_back(*point);
    // A normal too short to have a direction is refused here, before the division by its length.
    if (samples.empty() || Vector3IsShorter(n, kSplinePointTolerance)) return false;
    const Vector3 unit = n * (1.0 / Len(n));
    // The plane is taken through the first sample, and the normal alone decides its direction. A
    // straight line therefore passes with a normal at right angles to it and fails with others.
    const Point3 base = samples.front();
    for (const Point3& p : samples)
        if (std::fabs(Vector3Dot(p - base, unit)) > kSplinePointTolerance) return false;
    return true;
}

}  // namespace

// --- Making splines ------------------------------------------------------------------------------------

KernelBody* KernelSplineFit(const Point3Array& points, int order, double tolerance,
                            const Vector3& startTangent, const Vector3& endTangent) {
    const int count = points.Count();
    if (count < 2) return nullptr;
    // The fit works on the kernel's positions.
    auto* positions = static_cast<Point3*>(MemAllocObject(sizeof(Point3) * static_cast<std::size_t>(count)));
    if (!positions) return nullptr;
    for (int i = 0; i < count; ++i) positions[i] = points.Get(i);
    // The tolerance has no part in the fit, which passes through the points; it is just stored
    // with the fit data below.
    KernelBody* body = FitBody(positions, count, order, startTangent, endTangent);
    if (body) {
        // The tangents are stored as given, not shortened to unit length, and a free end is stored
        // as a zero vector. A later refit normalises them again.
        const Vector3 tangents[2] = {TangentGiven(startTangent) ? startTangent : Vector3(),
                                     TangentGiven(endTangent) ? endTangent : Vector3()};
        KernelTrap("attach fit data", [&](KernelStatus*) {
            KernelEdgeAttach(CurveBodyEdge(KernelBodyEntity(body)),
                             new PointSetAttribute(count, positions, tangents, tolerance));
        });
    }
    // Reached whether or not the fit succeeded, so the buffer is released on both paths.
    MemFreeObject(positions);
    return body;
}

KernelBody* KernelSplineFromData(const KernelSplineControl& data) {
    KernelBody* body = nullptr;
    Trapped("spline from data", [&] {
        // Inconsistent data makes CurveOfControl throw, and body stays null. A closed or periodic
        // spline asks for one shared end vertex whatever the distance of its ends.
        Handle(Geom_BSplineCurve) curve = CurveOfControl(data);
        body = BodyOfCurve(curve, curve->FirstParameter(), curve->LastParameter(),
                           data.closed || data.periodic, data.tolerances[1]);
    });
    return body;
}

KernelBody* KernelSplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& major,
                                    double ratio, double start, double end) {
    KernelBody* body = nullptr;
    Trapped("spline from ellipse", [&] {
        Handle(Geom_Curve) ellipse = kd::EllipseOf(centre, normal, major, ratio);
        // The end must lie beyond the start for the trimmed curve. Start 3 and end 1 run to 1 +
        // FullTurn, and equal values give the full ellipse.
        double last = end;
        while (last <= start) last += FullTurn;
        // The arc is cut before the conversion, so the spline covers just the arc from start to
        // last.
        Handle(Geom_BSplineCurve) spline =
            GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(ellipse, start, last));
        body = BodyOfCurve(spline, spline->FirstParameter(), spline->LastParameter(), false,
                           kSplinePointTolerance);
    });
    return body;
}

int KernelSplineControlOf(KernelEntity* curve, KernelSplineControl* out) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v) || SplineOf(v).IsNull()) return kModelFailed;
    const bool ok = Trapped("spline data", [&] {
        Handle(Geom_BSplineCurve) spline = SplineOf(v);
        // An open spline whose edge runs over part of its curve (a shortened or broken spline) gives the data
        // of that part, so that the data rebuild the curve as it is drawn.
        if (!spline->IsPeriodic() && (v.first > spline->FirstParameter() + kSplinePointTolerance ||
                                      v.last < spline->LastParameter() - kSplinePointTolerance)) {
            // Segment changes the curve in place. Without the copy it would cut the curve that the
            // edge itself still uses.
            spline = Handle(Geom_BSplineCurve)::DownCast(spline->Copy());
            spline->Segment(v.first, v.last);
        }
        ControlOfCurve(spline, v.reversed, out);
    });
    // The closed flag comes from the edge and not from the curve. ControlOfCurve does not set it,
    // so code that goes through ControlOfCurve directly has to carry it over by itself.
    out->closed = KernelEdgeFlagQuery(v.edge);
    return ok ? kModelOk : kModelFailed;
}

int KernelSplineData(KernelEntity* curve, int* degree, int* rational, int* periodic, Point3Array* points,
                     DoubleArray* knots, DoubleArray* weights) {
    KernelSplineControl data;
    // The outputs are written after the reading has succeeded, so a failure leaves them all as
    // they were. For a spline that is not rational, weights comes back empty.
    if (KernelSplineControlOf(curve, &data) != kModelOk) return kModelFailed;
    *degree = data.degree;
    *rational = data.rational;
    *periodic = data.periodic;
    *points = data.points;
    *knots = data.knots;
    *weights = data.weights;
    return kModelOk;
}

KernelBody* KernelSplineCopy(KernelEntity* curve, int deleteOld) {
    if (!CurveIsSpline(curve)) return nullptr;
    KernelSplineControl data;
    if (KernelSplineControlOf(curve, &data) != kModelOk) return nullptr;
    // The copy is built from control data, not by copying the shape. It covers the part the edge
    // runs over, and a reversed edge becomes a forward one with negated parameters.
    KernelBody* fresh = KernelSplineFromData(data);
    if (!fresh) return nullptr;
    if (PointSetAttribute* fit = FitOf(curve)) {
        KernelTrap("copy fit data", [&](KernelStatus*) {
            // Duplicated and not moved, because the original may live on and keeps its own fit
            // data.
            KernelEdgeAttach(CurveBodyEdge(KernelBodyEntity(fresh)), fit->Duplicate());
        });
    }
    // Comes last, since the fit data is read from curve until here. The caller's pointer is stale
    // afterwards.
    if (deleteOld) KernelDeleteEntity(curve);
    return fresh;
}

// --- Reading -------------------------------------------------------------------------------------------

int KernelSplineOrder(KernelEntity* curve) {
    KernelSplineControl data;
    return KernelSplineControlOf(curve, &data) == kModelOk ? data.degree + 1 : 0;
}

int KernelSplineControlCount(KernelEntity* curve) {
    KernelSplineControl data;
    // For a periodic spline the repeated points count too: 4 distinct poles of degree 3 give 7.
    return KernelSplineControlOf(curve, &data) == kModelOk ? data.points.Count() : 0;
}

int KernelSplineControlPoint(KernelEntity* curve, int index, Point3* point) {
    KernelSplineControl data;
    if (KernelSplineControlOf(curve, &data) != kModelOk) return 0;
    // With 5 points, index 0 returns 1 and index 4 returns 5. Index 5 also returns 5 but leaves
    // *point alone, so the caller has to compare the index with the count.
    if (index < 0 || index >= data.points.Count()) return data.points.Count();
    *point = data.points.Get(index);
    return index + 1;
}

double KernelSplineWeight(KernelEntity* curve, int index) {
    KernelSplineControl data;
    // A spline without weights gives the failure value, not the default weight. The default is the
    // answer for an index outside a rational spline's weights.
    if (KernelSplineControlOf(curve, &data) != kModelOk || !data.rational) return kSplineWeightFailure;
    if (index < 0 || index >= data.weights.Count()) return kSplineDefaultWeight;
    return data.weights.Get(index);
}

// --- Editing -------------------------------------------------------------------------------------------

int KernelSplineSetControlPoint(KernelBody** spline, int index, const Point3& point) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data) || index < 0 || index >= data.points.Count()) return -1;
    // The index follows the control data, repeated points included, so either copy of a shared
    // point can be named.
    SetWithTwin(data, &data.points, index, point);
    return Rebuild(spline, data);
}

int KernelSplineSetWeight(KernelBody** spline, int index, double weight) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data) || index < 0 || index >= data.points.Count()) return -1;
    // The first weight set turns the spline rational. Equal weights describe the same curve as
    // none, so the shape changes just through the one weight set afterwards.
    if (!data.rational) {
        data.rational = 1;
        data.weights.Clear();
        for (int i = 0; i < data.points.Count(); ++i) data.weights.Append(kSplineDefaultWeight);
    }
    SetWithTwin(data, &data.weights, index, weight);
    // The range of the weight is checked while the curve is built: one at or below the weight
    // tolerance fails there, and the spline stays unchanged.
    return Rebuild(spline, data);
}

int KernelSplineInsertKnot(KernelBody** spline, double t) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data)) return -1;
    KernelSplineControl changed;
    const bool ok = Trapped("insert knot", [&] {
        Handle(Geom_BSplineCurve) curve = CurveOfControl(data);
        // t counts in the parameters of the control data, which are negated for a reversed edge.
        // Inserting a knot adds a control point without changing the curve's shape.
        curve->InsertKnot(t, 1, data.tolerances[0]);
        // Not reversed again: the data was already turned into the edge's direction when it was
        // read.
        ControlOfCurve(curve, false, &changed);
    });
    if (!ok) return -1;
    changed.closed = data.closed;
    return Rebuild(spline, changed) == 1 ? 1 : -1;
}

int KernelSplineRaiseOrder(KernelBody** spline, int order) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data)) return -1;
    // The order can stay or rise but not fall. Order is degree + 1, so order 5 asks for degree 4.
    if (order < data.degree + 1) return -1;
    if (order - 1 > kSplineMaxDegree) return -1;
    KernelSplineControl changed;
    const bool ok = Trapped("raise degree", [&] {
        Handle(Geom_BSplineCurve) curve = CurveOfControl(data);
        // The kernel raises the degree of a clamped or periodic spline: an unclamped one is clamped to
        // its domain first (the same points).
        if (!curve->IsPeriodic() &&
            (curve->Multiplicity(1) <= data.degree || curve->Multiplicity(curve->NbKnots()) <= data.degree))
            curve->Segment(curve->FirstParameter(), curve->LastParameter());
        // Raising the degree keeps the curve's shape and adds control points.
        curve->IncreaseDegree(order - 1);
        ControlOfCurve(curve, false, &changed);
    });
    if (!ok) return -1;  // one error
    changed.closed = data.closed;
    return Rebuild(spline, changed);
}

int KernelSplineClose(KernelBody** spline) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data)) return kModelFailed;
    // A periodic spline is left as it is and reported as success.
    if (data.periodic) return kModelOk;
    const int d = data.degree;
    if (d <= 1) return kModelFailed;
    const int n = data.points.Count();
    const int m = std::max(n, 3);
    KernelSplineControl closed;
    closed.degree = d;
    closed.rational = data.rational;
    closed.closed = 1;
    closed.periodic = 1;
    closed.points = data.points;
    closed.weights = data.weights;
    // Repeats the first points at the end, as the periodic layout needs: a cubic with 5 points
    // gets points 0, 1 and 2 again and has 8.
    for (int i = 0; i < d + m - n; ++i) {
        closed.points.Append(data.points.Get(i % n));
        if (data.rational) closed.weights.Append(data.weights.Get(i % n));
    }
    std::vector<double> k(static_cast<std::size_t>(2 * d + m + 1), 0.0);
    // The knots of the old domain stay and d new spans of length 1 close the loop. For a cubic
    // with knots 0, 0, 0, 0, 1, 2, 2, 2, 2, k[3] to k[5] are 0, 1, 2, and k[6] to k[8] become 3,
    // 4, 5.
    for (int i = 0; i <= m - d; ++i) k[d + i] = data.knots.Get(d + i);
    for (int i = m - d + 1; i <= m; ++i) k[d + i] = k[d + i - 1] + 1.0;
    // Continues the spacing of the period past both ends. In the same example the period is 5, so
    // k[2] = 0 - (5 - 4) = -1 and k[9] = 5 + (1 - 0) = 6. The rebuild relies on this repetition to
    // accept the knots as periodic.
    for (int i = 1; i <= d; ++i) {
        k[d - i] = k[d] - (k[d + m] - k[d + m - i]);
        k[d + m + i] = k[d + m] + (k[d + i] - k[d]);
    }
    for (double knot : k) closed.knots.Append(knot);
    return Rebuild(spline, closed) == 1 ? kModelOk : kModelFailed;
}

int KernelSplineOpen(KernelBody** spline) {
    KernelSplineControl data;
    if (!ControlOfVariable(spline, &data)) return kModelFailed;
    if (!data.periodic) return kModelOk;
    const int d = data.degree;
    KernelSplineControl open = data;
    // One point goes at each end, and two knots have to go with them to keep points + degree + 1:
    // a cubic with 8 points and 12 knots comes to 6 and 10.
    open.points.RemoveAt(open.points.Count() - 1);
    open.points.RemoveAt(0);
    if (open.rational) {
        open.weights.RemoveAt(open.weights.Count() - 1);
        open.weights.RemoveAt(0);
    }
    const int at = open.knots.Count() - d - 1;
    open.knots.RemoveAt(at);
    open.knots.RemoveAt(at);
    const double end = open.knots.Get(at);
    for (int i = open.knots.Count() - d; i < open.knots.Count(); ++i) open.knots.Set(i, end);
    // Rebuilt as an open spline (an open spline built periodic would close again).
    open.closed = 0;
    open.periodic = 0;
    return Rebuild(spline, open) == 1 ? kModelOk : kModelFailed;
}

// --- Splitting, projection, tangents -------------------------------------------------------------------

int KernelSplineEdgeSplit(KernelEntity* edge, int reportOnly, int* found, KernelBody** out) {
    *found = 0;
    *out = nullptr;
    kd::CurveView v;
    if (!kd::CurveViewOf(edge, &v) || SplineOf(v).IsNull()) return kModelFailed;
    Handle(Geom_BSplineCurve) spline = SplineOf(v);
    // The breaks: interior knots within the edge of multiplicity at least the degree (curve parameters).
    std::vector<double> breaks;
    const KernelStatus listed = KernelTrap("spline breaks", [&](KernelStatus*) {
        // The first and last knot are left out, as they are ends and not corners. At multiplicity
        // equal to the degree the curve is merely continuous, so its direction may jump: a cubic
        // with multiplicities 4, 3, 4 has one break and two pieces.
        for (int i = 2; i < spline->NbKnots(); ++i) {
            const double k = spline->Knot(i);
            if (spline->Multiplicity(i) >= spline->Degree() && k > v.first + kSplinePointTolerance &&
                k < v.last - kSplinePointTolerance)
                breaks.push_back(k);
        }
    });
    if (!KernelStatusOk(listed, kBreakListText)) return kModelFailed;
    // No break is a success with *found at 0 and *out null.
    if (breaks.empty()) return kModelOk;
    *found = 1;
    if (reportOnly) return kModelOk;
    // Each break must be a knot (or lie within the tolerance of one) of multiplicity at least the degree.
    for (double b : breaks) {
        int index = 0;
        bool matched = false;
        Trapped("knot lookup", [&] {
            int i1 = 0, i2 = 0;
            spline->LocateU(b, kSplineKnotTolerance, i1, i2);
            // LocateU gives the knots around the value, so the neighbours are tried too. The
            // bounds are checked before Knot is called, because its index must lie between 1 and
            // NbKnots.
            for (int i : {i1 - 1, i1, i1 + 1, i2}) {
                if (i >= 1 && i <= spline->NbKnots() &&
                    std::fabs(spline->Knot(i) - b) <= kSplinePointTolerance) {
                    index = i;
                    matched = true;
                    break;
                }
            }
        });
        if (!matched || spline->Multiplicity(index) < spline->Degree()) return kModelFailed;
    }
    const int count = static_cast<int>(breaks.size());
    auto* slots =
        static_cast<TopoDS_Edge*>(MemAllocObject(sizeof(TopoDS_Edge) * static_cast<std::size_t>(count + 1)));
    if (!slots) return kModelNoMemory;
    // The memory is raw, so the edges are constructed in place here and destroyed by hand before
    // it is freed. An early return between the two would leave them behind.
    for (int i = 0; i <= count; ++i) new (&slots[i]) TopoDS_Edge();
    std::vector<double> cuts;
    // The two ends and the breaks make count + 2 ascending values, and piece i runs from cuts[i]
    // to cuts[i + 1].
    cuts.push_back(v.first);
    cuts.insert(cuts.end(), breaks.begin(), breaks.end());
    cuts.push_back(v.last);
    const KernelStatus pieces = KernelTrap("spline pieces", [&](KernelStatus* s) {
        // With two breaks there are pieces 0 to 2. For a reversed edge piece 0 goes to slot 2,
        // turned round, so the slots read in the edge's own direction.
        for (int i = 0; i <= count; ++i) {
            BRepBuilderAPI_MakeEdge make(v.curve, cuts[i], cuts[i + 1]);
            if (!make.IsDone()) {
                *s = kd::NotDone("a piece of the spline could not be made");
                return;
            }
            // Along the edge: a reversed edge runs through its pieces backwards.
            slots[v.reversed ? count - i : i] =
                v.reversed ? TopoDS::Edge(make.Edge().Reversed()) : make.Edge();
        }
    });
    int result = kModelOk;
    if (pieces.code != kKernelOk) {
        result = kModelFailed;
    } else {
        const KernelStatus wired = KernelTrap("wire of pieces", [&](KernelStatus* s) {
            BRepBuilderAPI_MakeWire wire;
            // The edges are added in slot order, so that each one touches the end of the wire
            // built so far.
            for (int i = 0; i <= count; ++i) wire.Add(slots[i]);
            if (!wire.IsDone()) {
                *s = kd::NotDone("the pieces do not join");
                return;
            }
            *out = kd::BodyNew(wire.Wire());
        });
        if (!KernelStatusOk(wired, kPiecesWireText)) result = kModelFailed;
    }
    // Passed on success and on failure alike. The edges must be destroyed before the block is
    // freed.
    for (int i = 0; i <= count; ++i) slots[i].~TopoDS_Edge();
    MemFreeObject(slots);
    return result;
}

int KernelSplineSplitReplace(KernelEntity* curve, KernelBody** out, int deleteOld) {
    int found = 0;
    *out = nullptr;
    KernelBody* pieces = nullptr;
    const int result = KernelSplineEdgeSplit(CurveBodyEdge(curve), 0, &found, &pieces);
    // A spline without corners gives success with *out null, and curve is then kept even if
    // deleteOld is set. Callers must look at *out before they drop their pointer.
    if (result == kModelOk && pieces) {
        if (deleteOld) KernelDeleteEntity(curve);
        *out = pieces;
    }
    return result;
}

KernelBody* KernelSplineProject(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3* dir) {
    KernelBody* copy = KernelSplineCopy(curve, 0);
    if (!copy) return nullptr;
    KernelSplineControl data;
    if (!ControlOfVariable(&copy, &data)) return copy;
    // Without a direction the points move along the plane's normal: (1, 2, 7) goes to (1, 2, 0) on
    // the plane z = 0.
    const Vector3 d = dir ? *dir : n;
    // Moving the control points is enough: a projection along one fixed direction is affine, so
    // the curve follows its control points, and weights and knots stay.
    for (int i = 0; i < data.points.Count(); ++i) {
        Point3 q;
        LinePlaneMeet(data.points.Get(i), p, n, d, &q);
        data.points.Set(i, q);
    }
    // Rebuild leaves the old body alive when it fails, so the working copy has to be deleted here.
    if (Rebuild(&copy, data) != 1) {
        KernelDeleteEntity(KernelBodyEntity(copy));
        return nullptr;
    }
    return copy;
}

int KernelSplineTangentPoints(KernelEntity* a, double* ta, Point3* pa, KernelEntity* b, double* tb,
                              Point3* pb, const Vector3& n) {
    const double h = 1e-6;
    // *pb is an input when b is null and is tested for lying in the plane. With two curves it is
    // just an output and is left out of the test.
    if (!InCommonPlane(a, b, b ? nullptr : pb, n)) return kModelFailed;
    if (!b) {
        // The point of a whose tangent passes through *pb: f(t) = ((a(t) - pb) x a'(t)) . n = 0.
        Vector3 x;
        if (ExtrusionXAxis(&x, n) != 0) return kModelFailed;
        auto f = [&](double t, double* value) {
            Point3 q;
            Vector3 d;
            if (KernelCurveEval(a, t, &q, &d) != kModelOk) return false;
            *value = Across(*pb, q, d, n);
            return true;
        };
        // Newton's method from the caller's guess, so the answer tends to be the tangent point
        // near it.
        double t = *ta;
        bool done = false;
        for (int step = 0; step < kTangencySteps && !done; ++step) {
            double f0, f1;
            if (!f(t, &f0) || !f(t + h, &f1) || std::fabs(f1 - f0) <= 0.0) break;
            // The slope comes from a small step h: f0 = 0.2 and f1 - f0 = 4e-6 with h = 1e-6 mean
            // a slope of 4 and a step of -0.05. The loop above leaves when the difference is zero,
            // before this division.
            const double next = t - f0 * h / (f1 - f0);
            done = std::fabs(next - t) <= kSplineParamTolerance;
            t = next;
        }
        double residual = 1.0;
        // A small last step does not prove a root, so the equation is tested once more at t. *ta
        // and *pa are still untouched when this fails.
        if (!done || !f(t, &residual) || std::fabs(residual) > kSplinePointTolerance) {
            Complain(kTangencyMessageGroup, 2, "No tangent point was found on the curve.\n");
            return kModelFailed;
        }
        double s = 0.0, e = 0.0;
        KernelCurveRange(a, &s, &e);
        kd::CurveView v;
        *ta = kd::CurveViewOf(a, &v) ? v.IntoRange(t) : t;
        return KernelCurveEval(a, *ta, pa);
    }
    // Two curves: the line a(s) - b(t) runs along both tangents (in the plane of normal n).
    auto g = [&](double s, double t, double out[2]) {
        Point3 p, q;
        Vector3 dp, dq;
        if (KernelCurveEval(a, s, &p, &dp) != kModelOk || KernelCurveEval(b, t, &q, &dq) != kModelOk)
            return false;
        // The line between the points must run along the first tangent and along the second; both
        // values are zero then. They are also zero where the two points coincide, so the starting
        // parameters matter.
        out[0] = Across(p, q, dp, n);
        out[1] = Across(p, q, dq, n);
        return true;
    };
    double s = *ta, t = *tb;
    // Set to 0 when the steps have become small, and to -1 when a curve cannot be evaluated or the
    // equations are singular. It decides which message is printed.
    int answer = 1;  // positive: no convergence
    for (int step = 0; step < kTangencySteps; ++step) {
        double g0[2], gs[2], gt[2];
        if (!g(s, t, g0) || !g(s + h, t, gs) || !g(s, t + h, gt)) {
            answer = -1;
            break;
        }
        // The first index is the equation and the second the parameter, s or t, each found by
        // stepping one parameter by h.
        const double j00 = (gs[0] - g0[0]) / h, j01 = (gt[0] - g0[0]) / h;
        const double j10 = (gs[1] - g0[1]) / h, j11 = (gt[1] - g0[1]) / h;
        const double det = j00 * j11 - j01 * j10;
        if (std::fabs(det) <= 0.0) {
            answer = -1;
            break;
        }
        // The 2 by 2 system solved by determinants; det is known to be non-zero here. Both steps
        // use values from the same s and t, so the parameters are changed after both are computed.
        const double ds = (g0[0] * j11 - g0[1] * j01) / det;
        const double dt = (j00 * g0[1] - j10 * g0[0]) / det;
        s -= ds;
        t -= dt;
        if (std::fabs(ds) <= kSplineParamTolerance && std::fabs(dt) <= kSplineParamTolerance) {
            answer = 0;
            break;
        }
    }
    double residual[2] = {1.0, 1.0};
    // Small steps alone are not accepted. If either equation is still off by more than the
    // tolerance, the answer goes back to no convergence.
    if (answer == 0 && (!g(s, t, residual) || std::fabs(residual[0]) > kSplinePointTolerance ||
                        std::fabs(residual[1]) > kSplinePointTolerance))
        answer = 1;
    if (answer > 0) {
        Complain(kTangencyMessageGroup, 3, "The curves have no common tangent near the points given.\n");
        return kModelFailed;
    }
    if (answer < 0) {
        Complain(kTangencyMessageGroup, 4, "The tangent search on the two curves failed.\n");
        return kModelFailed;
    }
    kd::CurveView va, vb;
    *ta = kd::CurveViewOf(a, &va) ? va.IntoRange(s) : s;
    *tb = kd::CurveViewOf(b, &vb) ? vb.IntoRange(t) : t;
    // The points are taken at the stored parameters, not at the raw s and t, so the parameters and
    // points handed out belong together.
    if (KernelCurveEval(a, *ta, pa) != kModelOk || KernelCurveEval(b, *tb, pb) != kModelOk)
        return kModelFailed;
    return kModelOk;
}

void KernelSplineQuietSet(int on) {
    // A plain switch and not a counter: one call with 0 brings the messages back, however often it
    // was turned on.
    g_quiet = on ? 1 : 0;
}

// --- Fit data ------------------------------------------------------------------------------------------

namespace {

PointSetAttribute* FitOrSay(KernelEntity* curve) {
    PointSetAttribute* fit = FitOf(curve);
    if (!fit) ConsolePrint("%s", MsgTextOr(kCurveMessageGroup, 9, "The spline has no fit data.\n"));
    return fit;
}

}  // namespace

int KernelFitHasData(KernelEntity* curve) {
    // Asks FitOf and not FitOrSay, so a spline without fit data causes no message here.
    return FitOf(curve) ? 1 : 0;
}

int KernelFitPointCount(KernelEntity* curve) {
    PointSetAttribute* fit = FitOrSay(curve);
    // 0 also stands for absent fit data, in which case the message has been printed.
    return fit ? fit->FitPointCount() : 0;
}

int KernelFitPoint(KernelEntity* curve, int index, Point3* point) {
    PointSetAttribute* fit = FitOrSay(curve);
    if (!fit) return 0;
    // An index out of range leaves *point as it was and still returns the count, so the return
    // value does not tell whether a point was written.
    if (index >= 0 && index < fit->FitPointCount()) *point = fit->FitPointAt(index);
    return fit->FitPointCount();
}

double KernelFitTolerance(KernelEntity* curve) {
    PointSetAttribute* fit = FitOrSay(curve);
    return fit ? fit->Tolerance() : 0.0;
}

int KernelFitTangents(KernelEntity* curve, Vector3* start, Vector3* end) {
    PointSetAttribute* fit = FitOrSay(curve);
    // On 0 the two outputs are untouched. On 1 a zero vector means that the spline has no tangent
    // set at that end.
    if (!fit) return 0;
    *start = fit->TangentAt(0);
    *end = fit->TangentAt(1);
    return 1;
}

int KernelFitAll(KernelEntity* curve, Point3Array* points, Vector3* start, Vector3* end, int* flag,
                 double* tolerance) {
    PointSetAttribute* fit = FitOrSay(curve);
    if (!fit || fit->FitPointCount() == 0) return 0;
    // Appended to what points already holds, so a caller who wants just these points must pass an
    // empty array.
    for (int i = 0; i < fit->FitPointCount(); ++i) points->Append(fit->FitPointAt(i));
    *start = fit->TangentAt(0);
    *end = fit->TangentAt(1);
    *flag = TangentGiven(*start) || TangentGiven(*end) ? 1 : 0;
    *tolerance = fit->Tolerance();
    return fit->FitPointCount();
}

int KernelFitSetPoint(KernelEntity* curve, int index, const Point3& point) {
    PointSetAttribute* fit = FitOf(curve);
    if (!fit || index < 0 || index >= fit->FitPointCount()) return 0;
    // Changes the stored fit data and not the curve. KernelFitRebuild makes the curve follow.
    fit->SetFitPointAt(index, point);
    return 1;
}

int KernelFitSetTolerance(KernelEntity* curve, double tolerance) {
    PointSetAttribute* fit = FitOf(curve);
    if (!fit) return 0;
    fit->SetTolerance(tolerance);
    return 1;
}

int KernelFitSetTangents(KernelEntity* curve, const Vector3& start, const Vector3& end) {
    PointSetAttribute* fit = FitOf(curve);
    if (!fit) return 0;
    // Stored as given; a zero vector frees the end. The lengths do not matter to a refit, which
    // uses the directions alone.
    fit->SetTangentAt(0, start);
    fit->SetTangentAt(1, end);
    return 1;
}

int KernelFitRefresh(KernelEntity* curve) {
    PointSetAttribute* fit = FitOf(curve);
    KernelSplineControl data;
    if (!fit || KernelSplineControlOf(curve, &data) != kModelOk) return 0;
    double s = 0.0, e = 0.0;
    KernelCurveRange(curve, &s, &e);
    std::vector<double> params;
    for (int i = 0; i < data.knots.Count(); ++i) {
        const double k = data.knots.Get(i);
        if (k < s - kSplinePointTolerance || k > e + kSplinePointTolerance) continue;
        // Repeated knots count once, so params holds the distinct knots the curve runs through
        // from s to e.
        if (params.empty() || std::fabs(k - params.back()) > kSplinePointTolerance) params.push_back(k);
    }
    // There must be one distinct knot per fit point. A cubic fit with both tangents has count - 2
    // inner knots plus the two ends, which matches; without tangents it has count - 2 in all and
    // is refused.
    if (static_cast<int>(params.size()) != fit->FitPointCount()) return 0;
    std::vector<Point3> points(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        if (KernelCurveEval(curve, params[i], &points[i]) != kModelOk) return 0;
    // Points and tangents are gathered in local variables first. If an evaluation fails, the
    // stored fit data is still whole and unchanged.
    Point3 p;
    Vector3 t0, t1;
    if (KernelCurveEval(curve, params.front(), &p, &t0) != kModelOk ||
        KernelCurveEval(curve, params.back(), &p, &t1) != kModelOk)
        return 0;
    for (std::size_t i = 0; i < params.size(); ++i) fit->SetFitPointAt(static_cast<int>(i), points[i]);
    fit->SetTangentAt(0, t0);
    fit->SetTangentAt(1, t1);
    return 1;
}

int KernelFitRemove(KernelEntity* curve) {
    if (!FitOf(curve)) return 1;
    // Detaching hands the attribute over to this function, which deletes it. The curve keeps its
    // shape and loses just the fit data.
    KernelTrap("remove fit data", [&](KernelStatus*) { delete KernelEdgeDetach(CurveBodyEdge(curve)); });
    return 1;
}

int KernelFitRebuild(KernelBody** spline) {
    if (!spline || !*spline) return 0;
    PointSetAttribute* fit = FitOf(KernelBodyEntity(*spline));
    if (!fit || fit->FitPointCount() < 2) return 0;
    // The refit uses kSplineRefitOrder whatever order the spline had before. fit still belongs to
    // the old body, so the fitting must be finished before Replace runs.
    KernelBody* fresh = FitBody(fit->FitPoints(), fit->FitPointCount(), kSplineRefitOrder, fit->TangentAt(0),
                                fit->TangentAt(1));
    if (!fresh) return 0;
    // Moves the same fit data to the new body, so the spline can be edited and refitted again.
    Replace(spline, fresh);
    return 1;
}

}  // namespace drafter
