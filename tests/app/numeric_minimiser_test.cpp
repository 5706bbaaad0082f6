// The numeric minimiser: a quadratic and the Rosenbrock valley converge, a zero gradient stops the
// quasi-Newton run at once with success, a function that falls without end ends the quasi-Newton run
// after its iteration limit, and a progress callback that answers nonzero breaks the hybrid run off.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/modify/numeric_minimiser.h"

namespace drafter {
namespace numeric_minimiser_test {

int g_evaluations = 0;

// (x1 - 3)² + 10 (x2 + 1)²: the minimum 0 at (3, -1).
double Quadratic(void*, const double* p) {
    ++g_evaluations;
    return (p[1] - 3.0) * (p[1] - 3.0) + 10.0 * (p[2] + 1.0) * (p[2] + 1.0);
}
void QuadraticGradient(void*, const double* p, double* g) {
    g[1] = 2.0 * (p[1] - 3.0);
    g[2] = 20.0 * (p[2] + 1.0);
}
// 100 (x2 - x1²)² + (1 - x1)²: the minimum 0 at (1, 1) at the end of a curved valley.
double Rosenbrock(void*, const double* p) {
    ++g_evaluations;
    const double a = p[2] - p[1] * p[1], b = 1.0 - p[1];
    return 100.0 * a * a + b * b;
}
void RosenbrockGradient(void*, const double* p, double* g) {
    g[1] = -400.0 * p[1] * (p[2] - p[1] * p[1]) - 2.0 * (1.0 - p[1]);
    g[2] = 200.0 * (p[2] - p[1] * p[1]);
}
// A constant: the gradient is zero everywhere.
double Flat(void*, const double*) {
    ++g_evaluations;
    return 5.0;
}
void FlatGradient(void*, const double*, double* g) {
    g[1] = g[2] = 0.0;
}
// -x1 - x2: falls without end, so no line search finds a bracket.
double Falling(void*, const double* p) {
    ++g_evaluations;
    return -p[1] - p[2];
}
void FallingGradient(void*, const double*, double* g) {
    g[1] = g[2] = -1.0;
}

int g_reports = 0;
int g_lastCounter = 0;
int StopAtOnce(int counter) {
    ++g_reports;
    g_lastCounter = counter;
    return 1;
}
int GoOn(int counter) {
    ++g_reports;
    g_lastCounter = counter;
    return 0;
}

struct Case {
    const char* name;
    MinObjective f;
    MinGradient g;
    double start[2];
    MinProgress progress;
    int result;    // of MinimizeHybrid
    double at[2];  // where it ends (when it converges)
    double value;  // the value there
    int reports;   // progress calls
};

TEST(NumericMinimiser, TheHybridRunEndsAsEachObjectiveAsks) {
    const Case cases[] = {
        {"quadratic", &Quadratic, &QuadraticGradient, {0.0, 0.0}, &GoOn, kMinConverged, {3.0, -1.0}, 0.0, 0},
        {"Rosenbrock",
         &Rosenbrock,
         &RosenbrockGradient,
         {-1.2, 1.0},
         &GoOn,
         kMinConverged,
         {1.0, 1.0},
         0.0,
         0},
        {"zero gradient", &Flat, &FlatGradient, {2.0, 0.0}, &GoOn, kMinConverged, {2.0, 0.0}, 5.0, 0},
        {"broken off at the first report",
         &Falling,
         &FallingGradient,
         {0.0, 0.0},
         &StopAtOnce,
         kMinBrokenOff,
         {0.0, 0.0},
         0.0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double p[3] = {0.0, c.start[0], c.start[1]};
        int counter = 0;
        double value = -1.0;
        g_reports = 0;
        g_evaluations = 0;
        EXPECT_EQ(c.result,
                  MinimizeHybrid(p, 2, 1e-10, &counter, &value, c.f, nullptr, c.g, nullptr, c.progress));
        EXPECT_EQ(c.reports, g_reports);
        if (c.result == kMinConverged) {
            EXPECT_NEAR(c.at[0], p[1], 1e-4);
            EXPECT_NEAR(c.at[1], p[2], 1e-4);
            EXPECT_NEAR(c.value, value, 1e-8);
        } else {
            // The run was broken off after the first quasi-Newton run gave up (201 iterations).
            EXPECT_EQ(kMinIterations + 1, g_lastCounter);
            EXPECT_TRUE(std::isfinite(p[1]) && std::isfinite(p[2]));
        }
    }
}

TEST(NumericMinimiser, TheVariableMetricRunStopsOnItsOwnTests) {
    struct VmCase {
        const char* name;
        MinObjective f;
        MinGradient g;
        double start[2];
        int result;
        int maxIterations;  // iterations at most (the exact count for the limit)
    };
    const VmCase cases[] = {
        // A quadratic of two variables: two line searches and one more to see nothing change.
        {"quadratic", &Quadratic, &QuadraticGradient, {0.0, 0.0}, kMinConverged, 4},
        // A zero gradient: no direction, the value does not change, done in the first iteration.
        {"zero gradient", &Flat, &FlatGradient, {2.0, 0.0}, kMinConverged, 1},
        // No bracket along the line: the run ends with the count one past the limit.
        {"no bracket", &Falling, &FallingGradient, {0.0, 0.0}, kMinNotConverged, kMinIterations + 1},
    };
    for (const VmCase& c : cases) {
        SCOPED_TRACE(c.name);
        double p[3] = {0.0, c.start[0], c.start[1]};
        int iterations = 0;
        double value = 0.0;
        EXPECT_EQ(c.result,
                  MinimizeVariableMetric(p, 2, 1e-10, &iterations, &value, c.f, nullptr, c.g, nullptr));
        if (c.result == kMinNotConverged) {
            EXPECT_EQ(c.maxIterations, iterations);
        } else {
            EXPECT_LE(iterations, c.maxIterations);
        }
    }
}

TEST(NumericMinimiser, TheHybridDriverRunsThreePassesBeforeItsOwnTest) {
    // The quadratic converges inside the first quasi-Newton run; the driver still needs three passes: its
    // counter holds three quasi-Newton runs' iterations and three simplex runs' evaluations at least.
    double p[3] = {0.0, 0.0, 0.0};
    int counter = 0;
    double value = 0.0;
    g_evaluations = 0;
    ASSERT_EQ(kMinConverged, MinimizeHybrid(p, 2, 1e-10, &counter, &value, &Quadratic, nullptr,
                                            &QuadraticGradient, nullptr, nullptr));
    EXPECT_GE(counter, 3 * (1 + 3));  // each pass: one iteration at least, the simplex's steps
}

// Flat for x >= 0 (gradient 0 there), (x + 1)² - 1 below: the quasi-Newton run cannot leave 0, and only
// a simplex vertex on the negative side finds the valley.
double Ledge(void*, const double* p) {
    return p[1] < 0.0 ? (p[1] + 1.0) * (p[1] + 1.0) - 1.0 : 0.0;
}
void LedgeGradient(void*, const double* p, double* g) {
    g[1] = p[1] < 0.0 ? 2.0 * (p[1] + 1.0) : 0.0;
}

TEST(NumericMinimiser, AZeroCoordinateGetsTheNegativeLeastStep) {
    double p[2] = {0.0, 0.0};
    int counter = 0;
    double value = 0.0;
    EXPECT_EQ(kMinConverged, MinimizeHybrid(p, 1, 1e-6, &counter, &value, &Ledge, nullptr, &LedgeGradient,
                                            nullptr, nullptr));
    EXPECT_NEAR(-1.0, p[1], 1e-3);
    EXPECT_NEAR(-1.0, value, 1e-6);
}

}  // namespace numeric_minimiser_test
}  // namespace drafter
