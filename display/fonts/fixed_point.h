// Fixed-point arithmetic of the outline-font engines.
//
// Coordinates are 16.16 (1.0 = 0x10000) inside the engines and 26.6 (1.0 = 64) at their output; unit
// vectors and matrix scale terms are 2.30 (1.0 = 0x40000000) or 2.14 (1.0 = 0x4000). Products add half a
// unit before the shift. 16.16 and 2.30 products and quotients saturate to the largest positive or negative
// value; a 26.6 product whose operands exceed 46340 in magnitude, and a 26.6 quotient whose dividend exceeds
// 0x2000000 in magnitude, are computed in floating point (their integer forms would overflow 32 bits).
// Division by zero gives the largest value with the dividend's sign. Square roots are taken bit by bit; a
// negative argument gives the most negative value.
#pragma once

#include <cstdint>

namespace drafter {

using Fixed = std::int32_t;     // 16.16
using F26Dot6 = std::int32_t;   // 26.6
using F2Dot14 = std::int16_t;   // 2.14 (held in 32 bits in products)
using F2Dot30 = std::int32_t;   // 2.30

constexpr Fixed kFixedOne = 0x10000;
constexpr F26Dot6 kF26Dot6One = 64;
constexpr std::int32_t kF2Dot14One = 0x4000;
constexpr F2Dot30 kF2Dot30One = 0x40000000;
constexpr std::int32_t kFixedLargest = 0x7FFFFFFF;
constexpr std::int32_t kFixedMostNegative = -0x7FFFFFFF - 1;
// Operands above this magnitude would overflow a 32-bit 26.6 product (46341^2 > 2^31).
constexpr std::int32_t kF26Dot6MulLimit = 46340;
// Dividends above this magnitude would overflow a 32-bit 26.6 quotient's shifted dividend.
constexpr std::int32_t kF26Dot6DivLimit = 0x2000000;

namespace fixed_detail {
constexpr std::int32_t Saturate(std::int64_t v) {
    return v > kFixedLargest ? kFixedLargest : v < kFixedMostNegative ? kFixedMostNegative : static_cast<std::int32_t>(v);
}
// Rounds v / 2^shift to the nearest, halves away from zero.
constexpr std::int64_t RoundShift(std::int64_t v, int shift) {
    const std::int64_t half = std::int64_t{1} << (shift - 1);
    return v >= 0 ? (v + half) >> shift : -((-v + half) >> shift);
}
constexpr std::int32_t ZeroDivide(std::int64_t dividend) {
    return dividend < 0 ? kFixedMostNegative : kFixedLargest;
}
}  // namespace fixed_detail

// 16.16 product, rounded, saturating.
constexpr Fixed FixedMul(Fixed a, Fixed b) {
    return fixed_detail::Saturate(fixed_detail::RoundShift(std::int64_t{a} * b, 16));
}

// 16.16 quotient a / b, rounded, saturating; b = 0 gives the largest value with a's sign.
constexpr Fixed FixedDiv(Fixed a, Fixed b) {
    if (b == 0) return fixed_detail::ZeroDivide(a);
    const std::int64_t n = std::int64_t{a} * 0x10000;
    const std::int64_t d = b;
    const std::int64_t q = ((n < 0) != (d < 0)) ? (n - d / 2) / d : (n + d / 2) / d;
    return fixed_detail::Saturate(q);
}

// 2.30 product, rounded, saturating.
constexpr F2Dot30 F2Dot30Mul(F2Dot30 a, F2Dot30 b) {
    return fixed_detail::Saturate(fixed_detail::RoundShift(std::int64_t{a} * b, 30));
}

// A 16.16 value times a 2.14 factor (+ 8192 before >> 14).
constexpr std::int32_t F2Dot14Mul(std::int32_t v, std::int32_t f) {
    return fixed_detail::Saturate((std::int64_t{v} * f + 8192) >> 14);
}

// 26.6 product (+ 32 before >> 6); operands beyond 46340 in magnitude go through floating point.
inline F26Dot6 F26Dot6Mul(F26Dot6 a, F26Dot6 b) {
    const std::int32_t ma = a < 0 ? -a : a;
    const std::int32_t mb = b < 0 ? -b : b;
    if (ma > kF26Dot6MulLimit || mb > kF26Dot6MulLimit) {
        const double r = static_cast<double>(a) * static_cast<double>(b) / 64.0;
        const double rounded = r >= 0 ? r + 0.5 : r - 0.5;
        if (rounded >= 2147483647.0) return kFixedLargest;
        if (rounded <= -2147483648.0) return kFixedMostNegative;
        return static_cast<F26Dot6>(rounded);
    }
    return (a * b + 32) >> 6;
}

// 26.6 quotient; a dividend beyond 0x2000000 in magnitude goes through floating point; b = 0 gives the
// largest value with a's sign.
inline F26Dot6 F26Dot6Div(F26Dot6 a, F26Dot6 b) {
    if (b == 0) return fixed_detail::ZeroDivide(a);
    const std::int32_t ma = a < 0 ? -a : a;
    if (ma > kF26Dot6DivLimit || a == kFixedMostNegative) {
        const double r = static_cast<double>(a) * 64.0 / static_cast<double>(b);
        const double rounded = r >= 0 ? r + 0.5 : r - 0.5;
        if (rounded >= 2147483647.0) return kFixedLargest;
        if (rounded <= -2147483648.0) return kFixedMostNegative;
        return static_cast<F26Dot6>(rounded);
    }
    const std::int32_t n = a * 64;
    return ((n < 0) != (b < 0)) ? (n - b / 2) / b : (n + b / 2) / b;
}

// Square root of a 16.16 value, bit by bit; a negative argument gives the most negative value.
constexpr Fixed FixedSqrt(Fixed v) {
    if (v < 0) return kFixedMostNegative;
    // sqrt(v / 2^16) * 2^16 = sqrt(v * 2^16): the integer root of a 48-bit value.
    std::uint64_t n = static_cast<std::uint64_t>(v) << 16;
    std::uint64_t root = 0;
    std::uint64_t bit = std::uint64_t{1} << 62;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<Fixed>(root);
}

constexpr Fixed FixedFromInt(std::int32_t v) { return fixed_detail::Saturate(std::int64_t{v} * 0x10000); }
constexpr double FixedToDouble(Fixed v) { return static_cast<double>(v) / 65536.0; }
inline Fixed FixedFromDouble(double v) {
    const double s = v * 65536.0;
    const double r = s >= 0 ? s + 0.5 : s - 0.5;
    if (r >= 2147483647.0) return kFixedLargest;
    if (r <= -2147483648.0) return kFixedMostNegative;
    return static_cast<Fixed>(r);
}

}  // namespace drafter
