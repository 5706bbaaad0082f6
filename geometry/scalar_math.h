// Scalar math of the geometry library: absolute value, minimum and maximum, truncation, the library's own
// sine, cosine, tangent and arc tangent, angle reduction into one turn, relative equality and the guarded
// variants used by the solid-modelling helpers. Angles are radians, counter-clockwise.
#pragma once

#include "geometry/tolerance.h"

namespace drafter {

// --- Constants of other modules that the guarded and zero tests here use -------------------------------

// 1e-10: the zero tolerance of the plane-geometry helpers (IsNearZero).
constexpr double PlaneZeroTolerance = 1e-10;
// 1e-10: the length tolerance of the solid-modelling utilities; below it in both coordinates
// ArcTangent2Guarded gives its fixed value.
constexpr double SolidUtilTolerance = 1e-10;
// 1e-20: the squared-length tolerance of the solid-modelling utilities (Normalize3Checked).
constexpr double SolidUtilSquaredLength = 1e-20;
// 1e300: what TangentGuarded returns when the cosine is exactly zero.
constexpr double TangentGuardedValue = 1e300;

// --- Inline basics: the most called routines of the program --------------------------------------------

// |x|.
inline double AbsValue(double x) {
    return x < 0.0 ? -x : x;
}
// b when a > b, else a.
inline double MinReal(double a, double b) {
    return a > b ? b : a;
}
// a when a >= b, else b.
inline double MaxReal(double a, double b) {
    return a >= b ? a : b;
}

// --- Truncation and angle reduction --------------------------------------------------------------------

// The integer part of x, toward zero, for any magnitude (infinity and not-a-number come back unchanged).
double TruncateReal(double x);
// x reduced into [0, 2 pi). Not-a-number, infinities and magnitudes with no fraction give 0.
double NormalizeAngle(double x);
// NormalizeAngle(ArcTangent2(y2 - y1, x2 - x1)): the direction from (x1, y1) to (x2, y2).
double AngleFromCoords(double x1, double y1, double x2, double y2);

// --- Trigonometry ----------------------------------------------------------------------------------------

double Sine(double x);
double Cosine(double x);
// Sine / Cosine; a cosine of exactly zero is replaced by TinyCosine, so the result stays finite.
double Tangent(double x);
// The arc tangent, in (-pi/2, pi/2).
double ArcTangent(double x);
// The angle of (x, y), in [-pi, pi]. (0, 0) gives 0; y = -0 with x < 0 gives pi; (-1e-300, -1) gives -pi.
double ArcTangent2(double y, double x);
// QuarterTurn when both |x| and |y| are below SolidUtilTolerance, else ArcTangent2.
double ArcTangent2Guarded(double y, double x);
// ArcTangent2(x, sqrt(1 - x*x)). For |x| > 1 logs a domain error and returns not-a-number.
double ArcSinChecked(double x);
// pi/2 - ArcSinChecked(x), with the same domain report.
double ArcCosChecked(double x);
// x > 1 gives pi/2, x < -1 gives -pi/2, otherwise ArcSinChecked(x).
double ArcSinClamped(double x);
// x > 1 gives 0, x < -1 gives pi, otherwise ArcCosChecked(x).
double ArcCosClamped(double x);
// Sine / Cosine, or TangentGuardedValue when the cosine is exactly zero.
double TangentGuarded(double x);

// --- Comparisons -----------------------------------------------------------------------------------------

// 1 when a equals b, or when |(a + b) / (a - b)| > RelativeFactor; else 0. Strict near zero, relative
// to the magnitude elsewhere.
int NearlyEqualRel(double a, double b);
// 1 when x lies on the arc from start to end (counter-clockwise, both ends inclusive) after each value
// is reduced into [0, period]; the range wraps through zero when end < start.
int AngleInRange(double start, double end, double period, double x);
// 1 when |x| < PlaneZeroTolerance.
int IsNearZero(double x);
// 1 for x > 0, -1 for x < 0, 0 otherwise.
int TriSign(double x);
// The value at e on the line through (a, c) and (b, d); 0 when a equals b.
double LinearInterpolate(double a, double b, double c, double d, double e);

}  // namespace drafter
