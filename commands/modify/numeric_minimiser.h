// The numeric minimiser of the drag-transform module (message group 229): a smooth function of n real
// variables, given as callbacks, minimised by a variable-metric (quasi-Newton, BFGS) descent alternating
// with restarts of a downhill-simplex search, for at most six passes. It prints nothing.
//
// Vectors are 1-based: a caller's parameter vector of n values is an array of n + 1 doubles whose
// element 0 is not used.
//
//     double p[3] = {0.0, -1.2, 1.0};
//     int counter = 0;
//     double value = 0.0;
//     if (MinimizeHybrid(p, 2, 1e-8, &counter, &value, &F, nullptr, &G, nullptr, nullptr) == 0) ...
#pragma once

namespace drafter {

// ---- Callbacks ------------------------------------------------------------------------------------------

// f(user value, parameters 1..n).
using MinObjective = double (*)(void* user, const double* p);
// g(user value 2, parameters 1..n, out gradient 1..n).
using MinGradient = void (*)(void* user2, const double* p, double* gradient);
// Called with the caller's running counter; nonzero breaks the run off.
using MinProgress = int (*)(int counter);

// ---- Constants ------------------------------------------------------------------------------------------

constexpr int kMinPasses = 6;          // passes of the hybrid driver
constexpr int kMinAcceptFromPass = 3;  // the driver's own test runs from this pass on
constexpr int kMinIterations = 200;    // iterations of one quasi-Newton run
constexpr int kMinReportIterations =
    200;  // progress when one run's iterations pass the largest reported by more
constexpr int kMinReportEvaluations = 2000;      // the same for one simplex run's evaluations
constexpr double kMinEpsilonGuard = 1.0e-10;     // the quasi-Newton stop test's guard
constexpr double kMinStopFactor = 2.0;           // 2 |fr - fp| <= tol (|fr| + |fp| + guard)
constexpr double kMinLineTolerance = 1.0e-8;     // Brent's relative tolerance along a line
constexpr double kMinSimplexStepFactor = 0.1;    // a simplex vertex moves its coordinate by this share
constexpr double kMinSimplexLeastStep = 1.0e-4;  // or by this at least (negated for x <= 0)
constexpr int kMinSimplexEvaluations = 5000;     // evaluations one simplex run may take

// Results.
constexpr int kMinConverged = 0;
constexpr int kMinNotConverged = -1;
constexpr int kMinBrokenOff = -2;
constexpr int kMinLineFailed = 1;  // the line search found no bracket (the function falls without end)

// ---- Vector and matrix services (1-based) ---------------------------------------------------------------

double* MinVectorNew(int n);
void MinVectorFree(double* v);
// Rows 1..rows of columns 1..columns.
double** MinMatrixNew(int rows, int columns);
void MinMatrixFree(double** m, int rows);

// ---- The minimiser --------------------------------------------------------------------------------------

// → 0 converged, -1 six passes did not converge, -2 the progress callback broke the run off. The counter
// is increased by every quasi-Newton run's iterations and every simplex run's evaluations; value is the
// objective at the point left in p.
int MinimizeHybrid(double* p, int n, double tolerance, int* counter, double* value, MinObjective f,
                   void* user, MinGradient g, void* user2, MinProgress progress);
// BFGS from p → 0, or -1 when 200 iterations were not enough (iterations then 201). value: the objective
// at the point left in p.
int MinimizeVariableMetric(double* p, int n, double tolerance, int* iterations, double* value, MinObjective f,
                           void* user, MinGradient g, void* user2);
// Minimises along direction from p → 0 (p the new point, direction the step taken, value there), or the
// line search's failure code. workspace: n + 1 doubles.
int LineMinimize(double* p, double* direction, int n, double* value, MinObjective f, void* user,
                 double* workspace);
// The downhill simplex over the n + 1 vertices (rows 1..n+1 of simplex, values 1..n+1) → 0 converged, -1
// when it ran out of evaluations; the best vertex ends in row 1; evaluations is increased by the calls.
// With evaluations pointing at -2 and no data it only releases its internal storage.
int DownhillSimplex(double** simplex, double* values, int n, double tolerance, MinObjective f, void* user,
                    int* evaluations);

}  // namespace drafter
