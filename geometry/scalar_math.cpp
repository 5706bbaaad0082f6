// Scalar math of the geometry library: truncation, trigonometry, angle reduction and the comparisons.
#include "geometry/scalar_math.h"

#include <cmath>
#include <cstdint>

#include "foundation/fatal.h"

namespace drafter {

namespace {

// pi/4: Sine's core works on h = x / EighthTurn in [0, 2] (exact: a power-of-two scaling of QuarterTurn).
constexpr double EighthTurn = QuarterTurn * 0.5;

// sin(h pi/4) = h S(h^2) for h in [0, 1]; near-minimax fit, error below 2e-21.
constexpr double kSineCoef[8] = {
    0.785398163397448309614,     -0.0807455121882807815275,   0.00249039457019271639001,
    -3.65762041821470864914e-05, 3.13361688919281836137e-07,  -1.7572474204808875975e-09,
    6.94815411436722829038e-12,  -2.02259061858901134101e-14,
};
// cos(h pi/4) = C(h^2) for h in [0, 1]; near-minimax fit, error below 4e-20.
constexpr double kCosineCoef[8] = {
    1.0,
    -0.308425137534042452956,
    0.0158543442438154193186,
    -0.000325991886926737642237,
    3.59086044602795203445e-06,
    -2.46113640336525961373e-08,
    1.15005120282173413377e-10,
    -3.85818900734166773104e-13,
};

// Arc tangent: magnitudes at or above kAtanLarge are computed as pi/2 - atan(1/m); magnitudes at or
// above kAtanMiddle are reduced by the table of atan(d * kAtanStep), d = trunc(m * kAtanStepFactor), to
// |b| < kAtanStep; smaller ones go to the core directly.
constexpr double kAtanLarge = 1.0;
constexpr double kAtanMiddle = 1.0 / 16.0;
constexpr double kAtanStep = 1.0 / 16.0;
constexpr double kAtanStepFactor = 16.0;
// atan(d / 16), d = 0..16.
constexpr double kAtanTable[17] = {
    0.0,
    0.062418809995957348474,
    0.124354994546761435031,
    0.185347949995694764886,
    0.244978663126864154172,
    0.302884868374971405561,
    0.358770670270572220396,
    0.4124104415973873069,
    0.463647609000806116214,
    0.512389460310737706667,
    0.558599315343562435972,
    0.602287346134964181682,
    0.643501108793284386803,
    0.682316554874748078256,
    0.718829999621624505417,
    0.753151280962194389525,
    0.785398163397448309616,
};
// atan(b) = b N(b^2) / D(b^2): the [4/5] Pade approximant of atan(b)/b in b^2, constant terms shared (1).
// Its error is of the order of b^20, far below the rounding unit for |b| < 1/16.
constexpr double kAtanNum[5] = {
    1.0,
    2.035087719298245614035,
    1.360990712074303405573,
    0.3308270676691729323308,
    0.02115772084812332490351,
};
constexpr double kAtanDen[6] = {
    1.0,
    2.368421052631578947368,
    1.950464396284829721362,
    0.6501547987616099071207,
    0.07501786139557037389855,
    0.001363961116283097707246,
};

// Loop bound of Sine's reduction: each pass brings a finite argument to within a few rounding units of
// the period, so a handful of passes always suffices; the bound only stops a pathological input.
constexpr int kSineReduceMaxPasses = 64;

double SinePoly(double t) {
    double r = kSineCoef[7];
    for (int i = 6; i >= 0; --i) r = r * t + kSineCoef[i];
    return r;
}

double CosinePoly(double t) {
    double r = kCosineCoef[7];
    for (int i = 6; i >= 0; --i) r = r * t + kCosineCoef[i];
    return r;
}

// atan(b) for small |b|. N and D share their constant term 1, so b N / D = b + b t (N - D) / (t D): adding
// the small correction to b last keeps the result within about half a rounding unit.
double ArcTangentCore(double b) {
    const double t = b * b;
    double p = -kAtanDen[5];
    for (int i = 4; i >= 1; --i) p = p * t + (kAtanNum[i] - kAtanDen[i]);
    double d = kAtanDen[5];
    for (int i = 4; i >= 0; --i) d = d * t + kAtanDen[i];
    return b + b * t * p / d;
}

// atan(m) for 0 <= m <= 1.
double ArcTangentReduced(double m) {
    if (m < kAtanMiddle) return ArcTangentCore(m);
    const int d = static_cast<int>(m * kAtanStepFactor);
    const double e = d * kAtanStep;
    const double b = (m - e) / (1.0 + m * e);
    return ArcTangentCore(b) + kAtanTable[d];
}

// Brings v into [0, period] as repeated adding or subtracting of period would (period itself stays).
// Far values first jump by whole periods, stopping one period short so that the last steps, and so the
// choice between 0 and period, are the same as the plain loop's.
double ReduceIntoPeriod(double v, double period) {
    if (v > period) {
        const double k = TruncateReal(v / period) - 1.0;
        if (k > 0.0) v -= k * period;
        while (v > period) v -= period;
    }
    if (v < 0.0) {
        const double k = TruncateReal(-v / period) - 1.0;
        if (k > 0.0) v += k * period;
        while (v < 0.0) v += period;
    }
    return v;
}

}  // namespace

double TruncateReal(double x) {
    const double m = AbsValue(x);
    double r;
    if (m < TruncateLimit) {
        r = static_cast<double>(static_cast<std::int32_t>(m));
    } else if (m - 1.0 == m || m != m) {
        // No representable fraction, infinite, or not a number (which would otherwise split forever).
        r = m;
    } else {
        const double hi = TruncateReal(m / TruncateSplit) * TruncateSplit;
        r = TruncateReal(m - hi) + hi;
    }
    return x < 0.0 ? -r : r;
}

double NormalizeAngle(double x) {
    // x - 1 < x fails for not-a-number, infinities and magnitudes without a fraction.
    if (!(x - 1.0 < x)) x = 0.0;
    const double q = x / FullTurn;
    double r = (q - TruncateReal(q)) * FullTurn;
    if (r < 0.0) r += FullTurn;
    if (r >= FullTurn) r -= FullTurn;
    return r;
}

double AngleFromCoords(double x1, double y1, double x2, double y2) {
    return NormalizeAngle(ArcTangent2(y2 - y1, x2 - x1));
}

double Sine(double x) {
    for (int pass = 0; (x < 0.0 || x > FullTurn) && pass < kSineReduceMaxPasses; ++pass) {
        x -= (TruncateReal(x / FullTurn) - (x < 0.0 ? 1.0 : 0.0)) * FullTurn;
    }
    bool negate = false;
    if (x > HalfTurn) {
        x -= HalfTurn;
        negate = true;
    }
    if (x > QuarterTurn) x = HalfTurn - x;
    const double h = x / EighthTurn;
    double r;
    if (h < 1.0) {
        r = h * SinePoly(h * h);
    } else {
        const double hc = 2.0 - h;
        r = CosinePoly(hc * hc);
    }
    return negate ? -r : r;
}

double Cosine(double x) {
    double m = AbsValue(x);
    if (m > FullTurn) m -= TruncateReal(m / FullTurn) * FullTurn;
    return Sine(m + QuarterTurn);
}

double Tangent(double x) {
    double c = Cosine(x);
    if (c == 0.0) c = TinyCosine;
    return Sine(x) / c;
}

double ArcTangent(double x) {
    const double m = AbsValue(x);
    if (m != m) return x;
    const double r = m >= kAtanLarge ? QuarterTurn - ArcTangentReduced(1.0 / m) : ArcTangentReduced(m);
    return x < 0.0 ? -r : r;
}

double ArcTangent2(double y, double x) {
    if (x != 0.0) {
        double r = ArcTangent(y / x);
        if (x < 0.0) {
            if (y < 0.0) {
                r -= HalfTurn;
            } else {
                r += HalfTurn;
            }
        }
        return r;
    }
    if (y == 0.0) return 0.0;
    return y < 0.0 ? -QuarterTurn : QuarterTurn;
}

double ArcTangent2Guarded(double y, double x) {
    if (AbsValue(x) < SolidUtilTolerance && AbsValue(y) < SolidUtilTolerance) return QuarterTurn;
    return ArcTangent2(y, x);
}

double ArcSinChecked(double x) {
    const double c = std::sqrt(1.0 - x * x);
    if (AbsValue(x) > 1.0) {
        ErrorLogf("Domain error 2: arc sine of %g\n", x);
        return c;
    }
    return ArcTangent2(x, c);
}

double ArcCosChecked(double x) {
    return QuarterTurn - ArcSinChecked(x);
}

double ArcSinClamped(double x) {
    if (x > 1.0) return QuarterTurn;
    if (x < -1.0) return -QuarterTurn;
    return ArcSinChecked(x);
}

double ArcCosClamped(double x) {
    if (x > 1.0) return 0.0;
    if (x < -1.0) return HalfTurn;
    return ArcCosChecked(x);
}

double TangentGuarded(double x) {
    const double c = Cosine(x);
    if (c == 0.0) return TangentGuardedValue;
    return Sine(x) / c;
}

int NearlyEqualRel(double a, double b) {
    if (a == b) return 1;
    return AbsValue((a + b) / (a - b)) > RelativeFactor ? 1 : 0;
}

int AngleInRange(double start, double end, double period, double x) {
    // A period that is not a positive finite number, or a value that is not finite, has no place on the
    // circle (and would keep the reduction from ending).
    if (!(period > 0.0) || !std::isfinite(period)) return 0;
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(x)) return 0;
    x = ReduceIntoPeriod(x, period);
    start = ReduceIntoPeriod(start, period);
    end = ReduceIntoPeriod(end, period);
    if (end >= start) return (start <= x && x <= end) ? 1 : 0;
    return ((start <= x && x <= period) || (0.0 <= x && x <= end)) ? 1 : 0;
}

int IsNearZero(double x) {
    return AbsValue(x) < PlaneZeroTolerance ? 1 : 0;
}

int TriSign(double x) {
    if (x > 0.0) return 1;
    if (x < 0.0) return -1;
    return 0;
}

double LinearInterpolate(double a, double b, double c, double d, double e) {
    if (a == b) return 0.0;
    return c + (d - c) * (e - a) / (b - a);
}

}  // namespace drafter
