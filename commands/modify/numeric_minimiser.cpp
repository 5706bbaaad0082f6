// The numeric minimiser (numeric_minimiser.h).
#include "commands/modify/numeric_minimiser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "foundation/memory.h"

namespace drafter {

namespace {

// Bracketing: golden ratio growth, the largest parabolic step and the most expansions before the search
// gives up (a function that keeps falling).
constexpr double kGold = 1.618034;
// Limits a parabolic step to 100 times the distance from b to c, as a nearly straight curve would
// send its turning point very far away.
constexpr double kGrowLimit = 100.0;
// Keeps the parabola's denominator from zero in Bracket, and lets the simplex test succeed when
// all values are exactly zero.
constexpr double kTiny = 1.0e-20;
constexpr int kBracketExpansions = 60;
// Brent's method: the golden section's share, the least absolute tolerance and its iteration limit.
constexpr double kGoldenShare = 0.3819660;
// Added to the relative tolerance, which would shrink to nothing for a minimum at t = 0.
constexpr double kBrentZeroGuard = 1.0e-10;
// Reaching the limit is no error: Brent then returns the best point it has.
constexpr int kBrentIterations = 100;

// The line being searched: φ(t) = f(p + t × direction), built in the workspace.
struct LineProblem {
    // All vectors are 1-based and borrowed. p and direction must stay unchanged during the search,
    // while trial is overwritten by every evaluation.
    const double* p;
    const double* direction;
    int n;
    double* trial;
    MinObjective f;
    void* user;
};

double LineValue(const LineProblem& line, double t) {
    for (int i = 1; i <= line.n; ++i) line.trial[i] = line.p[i] + t * line.direction[i];
    return line.f(line.user, line.trial);
}

// Brackets a minimum of φ starting from a and b → 0 with a < b < c (or reversed) and φ(b) below both; 1
// when none was found.
int Bracket(const LineProblem& line, double* a, double* b, double* c, double* fb) {
    double fa = LineValue(line, *a);
    double fbv = LineValue(line, *b);
    // After the exchange the function does not rise from a to b, so the search goes on beyond b.
    // From 0 and 1 with a higher value at 1, a becomes 1, b becomes 0 and c is -1.618: the search
    // may go to negative t.
    if (fbv > fa) {
        std::swap(*a, *b);
        std::swap(fa, fbv);
    }
    *c = *b + kGold * (*b - *a);
    double fc = LineValue(line, *c);
    // Runs while the function still falls at c; as soon as fc is not below fbv, the three points
    // bracket a minimum. A value of c that is not finite ends the search as failed.
    for (int k = 0; fbv > fc; ++k) {
        if (k >= kBracketExpansions || !std::isfinite(fc)) return kMinLineFailed;
        const double r = (*b - *a) * (fbv - fc);
        const double q = (*b - *c) * (fbv - fa);
        // u is the turning point of the parabola through a, b and c. The denominator keeps its
        // sign but not a size below kTiny, so three points on a straight line cause no division by
        // zero.
        const double denom = 2.0 * std::copysign(std::max(std::fabs(q - r), kTiny), q - r);
        double u = *b - ((*b - *c) * q - (*b - *a) * r) / denom;
        const double ulim = *b + kGrowLimit * (*c - *b);
        double fu = 0.0;
        // u lies between b and c. A value below fc makes b, u, c the bracket, and one above fbv
        // makes it a, b, u. Otherwise the parabola was no help and a golden step past c is taken.
        if ((*b - u) * (u - *c) > 0.0) {
            fu = LineValue(line, u);
            if (fu < fc) {
                *a = *b;
                *b = u;
                *fb = fu;
                return 0;
            }
            if (fu > fbv) {
                *c = u;
                *fb = fbv;
                return 0;
            }
            u = *c + kGold * (*c - *b);
            fu = LineValue(line, u);
        } else if ((*c - u) * (u - ulim) > 0.0) {
            fu = LineValue(line, u);
            // Still falling at u, so the points move on by one and a further golden step is tried.
            // The values are moved with them, because the common shift at the end of the loop
            // moves both once more.
            if (fu < fc) {
                *b = *c;
                *c = u;
                u = *c + kGold * (*c - *b);
                fbv = fc;
                fc = fu;
                fu = LineValue(line, u);
            }
        } else if ((u - ulim) * (ulim - *c) >= 0.0) {
            u = ulim;
            fu = LineValue(line, u);
        } else {
            // The turning point lies back towards a, away from the downhill side, so it is dropped
            // for a plain golden step.
            u = *c + kGold * (*c - *b);
            fu = LineValue(line, u);
        }
        *a = *b;
        *b = *c;
        *c = u;
        // The oldest point is dropped. Points and values must shift together, as the next parabola
        // pairs them.
        fa = fbv;
        fbv = fc;
        fc = fu;
    }
    *fb = fbv;
    return 0;
}

// Brent's method inside the bracket → the abscissa of the minimum; fmin its value.
double Brent(const LineProblem& line, double ax, double bx, double cx, double fbx, double* fmin) {
    // The bracket may come in falling order, so the ends are sorted. x is the best point so far, w
    // the second best and v the earlier w.
    double a = std::min(ax, cx), b = std::max(ax, cx);
    double x = bx, w = bx, v = bx;
    double fx = fbx, fw = fbx, fv = fbx;
    // e is the step before last. Being zero, it makes the first pass a golden section, as three
    // distinct points for a parabola do not exist yet.
    double d = 0.0, e = 0.0;
    for (int iter = 0; iter < kBrentIterations; ++iter) {
        const double xm = 0.5 * (a + b);
        const double tol1 = kMinLineTolerance * std::fabs(x) + kBrentZeroGuard;
        const double tol2 = 2.0 * tol1;
        // True once both ends of the interval are within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double pp = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            // The parabolic step is pp / q. Making q positive and moving the sign to pp lets the
            // tests below compare products without dividing.
            if (q > 0.0) pp = -pp;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // The parabola is refused if its step is not under half the step before last, or if it
            // would leave a..b. The golden section then cuts the larger part, so the interval
            // keeps shrinking.
            if (std::fabs(pp) >= std::fabs(0.5 * q * etemp) || pp <= q * (a - x) || pp >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = kGoldenShare * e;
            } else {
                d = pp / q;
                const double u = x + d;
                // Close to an end the point would tell little, so the smallest step towards the
                // middle is taken instead.
                if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = kGoldenShare * e;
        }
        // Never evaluates nearer to x than tol1, where the difference in value would be lost in
        // rounding.
        const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
        const double fu = LineValue(line, u);
        // u is the new best, so the old x becomes the end on the side u moved away from. Otherwise
        // u itself becomes an end and may still replace w or v.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w, w = x, x = u;
            fv = fw, fw = fx, fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w, w = u;
                fv = fw, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    *fmin = fx;
    return x;
}

// The simplex routine's internal storage: the centroid and two trial points, kept between calls.
struct SimplexStore {
    double* centroid = nullptr;
    double* trial = nullptr;
    double* second = nullptr;
    int n = 0;
};
// Shared by all calls of DownhillSimplex, so an objective function must not call that routine
// itself: it would overwrite the points in use.
SimplexStore g_simplex;

// Resetting the store to nulls and n = 0 makes a second release harmless and forces the next
// reserve to allocate.
void SimplexRelease() {
    MinVectorFree(g_simplex.centroid);
    MinVectorFree(g_simplex.trial);
    MinVectorFree(g_simplex.second);
    g_simplex = SimplexStore{};
}

void SimplexReserve(int n) {
    if (g_simplex.n == n) return;
    SimplexRelease();
    g_simplex.centroid = MinVectorNew(n);
    g_simplex.trial = MinVectorNew(n);
    g_simplex.second = MinVectorNew(n);
    g_simplex.n = n;
}

}  // namespace

// One extra element is allocated so that indices 1..n are valid; element 0 stays unused. The
// zeroed memory is relied on for the matrix h, of which only the diagonal is set.
double* MinVectorNew(int n) {
    auto* v = static_cast<double*>(MemAllocZeroed(sizeof(double) * static_cast<std::size_t>(n + 1)));
    return v;
}

void MinVectorFree(double* v) {
    if (v) MemFree(v);
}

// Rows are separate allocations and row 0 stays null. Rows can therefore be exchanged by swapping
// pointers, as DownhillSimplex does.
double** MinMatrixNew(int rows, int columns) {
    auto** m = static_cast<double**>(MemAllocZeroed(sizeof(double*) * static_cast<std::size_t>(rows + 1)));
    for (int r = 1; r <= rows; ++r) m[r] = MinVectorNew(columns);
    return m;
}

// rows must be the number given to MinMatrixNew, since the matrix does not store it.
void MinMatrixFree(double** m, int rows) {
    if (!m) return;
    for (int r = 1; r <= rows; ++r) MinVectorFree(m[r]);
    MemFree(m);
}

// On success p is moved to the minimum, direction becomes the step actually taken and value the
// minimum found. On failure all three keep what they held. workspace needs n + 1 elements and must
// not overlap p or direction.
int LineMinimize(double* p, double* direction, int n, double* value, MinObjective f, void* user,
                 double* workspace) {
    const LineProblem line{p, direction, n, workspace, f, user};
    // The first two trials are p itself and p plus the whole direction, so the length of direction
    // sets the scale of the search.
    double a = 0.0, b = 1.0, c = 0.0, fb = 0.0;
    const int bracketed = Bracket(line, &a, &b, &c, &fb);
    if (bracketed != 0) return bracketed;
    double fmin = 0.0;
    const double t = Brent(line, a, b, c, fb, &fmin);
    // Tested before p and direction are written, so a failed search leaves the start point intact.
    if (!std::isfinite(fmin)) return kMinLineFailed;
    // The trial point of t, then the step taken and the new point.
    for (int i = 1; i <= n; ++i) workspace[i] = p[i] + t * direction[i];
    for (int i = 1; i <= n; ++i) {
        // The step is taken before p is overwritten; the matrix update in MinimizeVariableMetric
        // uses it as the change of p.
        direction[i] = workspace[i] - p[i];
        p[i] = workspace[i];
    }
    *value = fmin;
    return 0;
}

// Quasi-Newton descent: h approximates the inverse of the second derivatives and is improved after
// each line search from the change in p and in the gradient. f gets user and g gets user2. p holds
// the start on entry and the best point on return.
int MinimizeVariableMetric(double* p, int n, double tolerance, int* iterations, double* value, MinObjective f,
                           void* user, MinGradient g, void* user2) {
    double** h = MinMatrixNew(n, n);
    double* xi = MinVectorNew(n);
    double* grad = MinVectorNew(n);
    double* dg = MinVectorNew(n);
    double* hdg = MinVectorNew(n);
    double* work = MinVectorNew(n);
    double fp = f(user, p);
    g(user2, p, grad);
    // With the identity as the first matrix, the first direction is the steepest descent.
    for (int i = 1; i <= n; ++i) {
        h[i][i] = 1.0;
        xi[i] = -grad[i];
    }
    int its = 1;
    for (; its <= kMinIterations; ++its) {
        double fr = fp;
        if (LineMinimize(p, xi, n, &fr, f, user, work) != 0) {
            // One above the limit is the mark for failure: the return line turns it into
            // kMinNotConverged.
            its = kMinIterations + 1;
            break;
        }
        // Compares the gain of the line search with the size of the values. The guard keeps the
        // right side above zero when both are zero.
        if (kMinStopFactor * std::fabs(fr - fp) <=
            tolerance * (std::fabs(fr) + std::fabs(fp) + kMinEpsilonGuard)) {
            fp = fr;
            break;
        }
        fp = fr;
        // dg holds the old gradient until the new one is known, then their difference.
        for (int i = 1; i <= n; ++i) dg[i] = grad[i];
        fp = f(user, p);
        g(user2, p, grad);
        for (int i = 1; i <= n; ++i) dg[i] = grad[i] - dg[i];
        for (int i = 1; i <= n; ++i) {
            hdg[i] = 0.0;
            for (int j = 1; j <= n; ++j) hdg[i] += h[i][j] * dg[j];
        }
        double fac = 0.0, fae = 0.0;
        for (int i = 1; i <= n; ++i) {
            fac += dg[i] * xi[i];
            fae += dg[i] * hdg[i];
        }
        // Both are divisors below. A step that left the gradient unchanged makes both zero, and
        // the loop ends with the point reached.
        if (fac == 0.0 || fae == 0.0) break;
        const double facInv = 1.0 / fac;
        const double fad = 1.0 / fae;
        // dg is no longer needed as the difference and is reused for the extra vector. Its term in
        // the update below is what makes this the BFGS formula instead of the DFP one.
        for (int i = 1; i <= n; ++i) dg[i] = facInv * xi[i] - fad * hdg[i];  // u
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                h[i][j] += facInv * xi[i] * xi[j] - fad * hdg[i] * hdg[j] + fae * dg[i] * dg[j];
        // The next direction is minus h times the gradient, the Newton step under the current
        // approximation.
        for (int i = 1; i <= n; ++i) {
            xi[i] = 0.0;
            for (int j = 1; j <= n; ++j) xi[i] -= h[i][j] * grad[j];
        }
    }
    MinMatrixFree(h, n);
    MinVectorFree(xi);
    MinVectorFree(grad);
    MinVectorFree(dg);
    MinVectorFree(hdg);
    MinVectorFree(work);
    *iterations = its;
    *value = fp;
    return its > kMinIterations ? kMinNotConverged : kMinConverged;
}

// Needs n + 1 rows of n coordinates with their function values already in values, both 1-based. On
// return row 1 and values[1] hold the best vertex.
int DownhillSimplex(double** simplex, double* values, int n, double tolerance, MinObjective f, void* user,
                    int* evaluations) {
    // A null simplex with a count of -2 is the request to free the stored points. Ordinary callers
    // start their count at 0, as the evaluations are added to it.
    if (evaluations && *evaluations == -2 && !simplex) {
        SimplexRelease();
        return 0;
    }
    SimplexReserve(n);
    double* centroid = g_simplex.centroid;
    double* trial = g_simplex.trial;
    double* second = g_simplex.second;
    const int vertices = n + 1;
    int used = 0;
    int result = kMinNotConverged;
    auto evaluate = [&](const double* x) {
        ++used;
        return f(user, x);
    };
    for (;;) {
        // Order: best, worst and second worst.
        int best = 1, worst = 1, next = 1;
        for (int i = 1; i <= vertices; ++i) {
            if (values[i] < values[best]) best = i;
            if (values[i] > values[worst]) worst = i;
        }
        // Starting from the best and skipping the worst gives the second worst, which decides
        // whether a reflected point is good enough.
        next = best;
        for (int i = 1; i <= vertices; ++i)
            if (i != worst && values[i] > values[next]) next = i;
        const double spread = 2.0 * std::fabs(values[worst] - values[best]);
        if (spread <= tolerance * (std::fabs(values[worst]) + std::fabs(values[best])) + kTiny) {
            result = kMinConverged;
            break;
        }
        // Tested only between rounds, so a shrink with its n evaluations can carry the count past
        // the limit.
        if (used >= kMinSimplexEvaluations) break;
        for (int j = 1; j <= n; ++j) {
            centroid[j] = 0.0;
            for (int i = 1; i <= vertices; ++i)
                if (i != worst) centroid[j] += simplex[i][j];
            centroid[j] /= n;
        }
        // t = 1 is the worst vertex and t = 0 the centroid of the others; negative values lie on
        // the far side. With centroid 2 and worst 5, t = -1 gives -1, t = -2 gives -4 and t = 0.5
        // gives 3.5.
        auto point = [&](double* out, double t) {
            for (int j = 1; j <= n; ++j) out[j] = centroid[j] + t * (simplex[worst][j] - centroid[j]);
        };
        auto take = [&](const double* x, double fx) {
            for (int j = 1; j <= n; ++j) simplex[worst][j] = x[j];
            values[worst] = fx;
        };
        point(trial, -1.0);
        const double fr = evaluate(trial);
        // A new best suggests going twice as far in the same direction; the better of the two
        // points replaces the worst vertex.
        if (fr < values[best]) {
            point(second, -2.0);
            const double fe = evaluate(second);
            if (fe < fr)
                take(second, fe);
            else
                take(trial, fr);
        } else if (fr < values[next]) {
            take(trial, fr);
        } else {
            // If the reflected point at least beats the worst, the contraction is tried on its
            // side, otherwise on the side of the worst vertex. It must then beat the better of
            // these two points.
            const bool outside = fr < values[worst];
            point(second, outside ? -0.5 : 0.5);
            const double fc = evaluate(second);
            if (fc < (outside ? fr : values[worst])) {
                take(second, fc);
            } else {
                // Shrink towards the best vertex.
                for (int i = 1; i <= vertices; ++i) {
                    // The best vertex does not move, so its value stays valid; all others are
                    // halved towards it and evaluated again.
                    if (i == best) continue;
                    for (int j = 1; j <= n; ++j) simplex[i][j] = 0.5 * (simplex[i][j] + simplex[best][j]);
                    values[i] = evaluate(simplex[i]);
                }
            }
        }
    }
    // The best vertex goes to row 1.
    int best = 1;
    for (int i = 2; i <= vertices; ++i)
        if (values[i] < values[best]) best = i;
    if (best != 1) {
        // Only the row pointers are exchanged, and the value must go with its row.
        std::swap(simplex[1], simplex[best]);
        std::swap(values[1], values[best]);
    }
    if (evaluations) *evaluations += used;
    return result;
}

// Each pass runs the gradient method and then a simplex started around its result, which can move
// on where the gradient method stalls. The two status results are dropped; only the movement of p
// over a whole pass decides convergence.
int MinimizeHybrid(double* p, int n, double tolerance, int* counter, double* value, MinObjective f,
                   void* user, MinGradient g, void* user2, MinProgress progress) {
    double* saved = MinVectorNew(n);
    double** simplex = MinMatrixNew(n + 1, n);
    double* values = MinVectorNew(n + 1);
    int reportedIterations = 0, reportedEvaluations = 0;
    int result = kMinNotConverged;
    double fp = 0.0;
    for (int pass = 1; pass <= kMinPasses; ++pass) {
        for (int i = 1; i <= n; ++i) saved[i] = p[i];
        int iterations = 0;
        (void)MinimizeVariableMetric(p, n, tolerance, &iterations, &fp, f, user, g, user2);
        *counter += iterations;
        if (iterations > reportedIterations + kMinReportIterations) {
            reportedIterations = iterations;
            // The callback gets the running total of both methods, and a non-zero answer breaks
            // off. p and fp then belong to the gradient stage just finished, so the output still
            // matches.
            if (progress && progress(*counter) != 0) {
                result = kMinBrokenOff;
                break;
            }
        }
        for (int j = 1; j <= n + 1; ++j) {
            for (int i = 1; i <= n; ++i) simplex[j][i] = p[i];
            if (j >= 2) {
                // Vertex 1 is p itself, and vertex j differs from it only in coordinate j - 1. The
                // least step matters for coordinates near zero: without it the simplex would be
                // flat there and could never move in that direction.
                const int c = j - 1;
                double step = p[c] * kMinSimplexStepFactor;
                if (std::fabs(step) < kMinSimplexLeastStep)
                    step = p[c] > 0.0 ? kMinSimplexLeastStep : -kMinSimplexLeastStep;
                simplex[j][c] = p[c] + step;
            }
            values[j] = f(user, simplex[j]);
        }
        // Must be set afresh for each call, since DownhillSimplex adds to it.
        int evaluations = 0;
        (void)DownhillSimplex(simplex, values, n, tolerance, f, user, &evaluations);
        for (int i = 1; i <= n; ++i) p[i] = simplex[1][i];
        fp = values[1];
        *counter += evaluations;
        if (evaluations > reportedEvaluations + kMinReportEvaluations) {
            reportedEvaluations = evaluations;
            if (progress && progress(*counter) != 0) {
                result = kMinBrokenOff;
                break;
            }
        }
        if (pass >= kMinAcceptFromPass) {
            double s = 0.0, d = 0.0;
            for (int i = 1; i <= n; ++i) {
                s += std::fabs(p[i]);
                d += (saved[i] - p[i]) * (saved[i] - p[i]);
            }
            // Accepts when the pass moved p by no more than tolerance times the sum of its
            // absolute coordinates, compared as squares to avoid a root. For p = (3, 4) and
            // tolerance 0.001 that is a move of at most 0.007.
            if (tolerance * tolerance * s * s >= d) {
                result = kMinConverged;
                break;
            }
        }
    }
    // Reached after a break as well, so the storage kept between the passes is freed on every way
    // out.
    int release = -2;
    (void)DownhillSimplex(nullptr, nullptr, n, tolerance, f, user, &release);
    MinVectorFree(saved);
    MinMatrixFree(simplex, n + 1);
    MinVectorFree(values);
    *value = fp;
    return result;
}

}  // namespace drafter
