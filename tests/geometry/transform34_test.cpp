/*
 * Checks 3 x 4 affine transforms that carry a 16-bit mask, whose low twelve bits mark the elements
 * that differ from the identity and whose top four are flags. The helpers wrap the calls under
 * test and supply plain reference arithmetic that ignores the mask. One table of named transforms,
 * made with the various builders and then extended with inverses and compositions, is run through
 * point application, inversion and composition of every pair. The remaining tests fix exact
 * values, mask bits, fallbacks for degenerate input and the cases where output and input are the
 * same object. The view hook is global, so its test saves it first and puts it back at the end.
 */
#include "geometry/transform34.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace drafter {
namespace transform34_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// --- Helpers ---------------------------------------------------------------------------------------------

double IdentityValue(int r, int c) {
    // r stops at 2, so the translation column (c = 3) never meets the diagonal and its identity
    // value is 0.
    return r == c ? 1.0 : 0.0;
}

// Every clear bit among 0-11 must hold its exact identity value (-0 compares equal to 0).
void ExpectMaskTrue(const Transform34& t, const std::string& what) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The check runs one way. A set bit over an identity value passes, since it only costs
            // a needless multiplication, while a clear bit over any other value would make
            // TransformPoint drop that element. A NaN under a clear bit fails too, because it
            // equals nothing.
            if ((t.mask & TransformElementBit(r, c)) == 0) {
                EXPECT_EQ(t.m[r][c], IdentityValue(r, c)) << what << ": element (" << r << "," << c << ")";
            }
        }
    }
}

// The unmasked 3 x 4 product.
Point3 FullProduct(const Transform34& t, const Point3& p, int is_point) {
    double out[3];
    for (int r = 0; r < 3; ++r) {
        // The elements are read without a look at the mask, so a wrongly cleared bit shows up as a
        // difference from TransformPoint. A vector (is_point 0) leaves out the translation column.
        out[r] = t.m[r][0] * p.x + t.m[r][1] * p.y + t.m[r][2] * p.z + (is_point ? t.m[r][3] : 0.0);
    }
    return Point3(out[0], out[1], out[2]);
}

Point3 Apply(const Transform34& t, const Point3& p, int is_point = 1) {
    Point3 out;
    // The output comes first, then the input, then the transform. Here the two points are separate
    // objects; the in-place case has checks of its own.
    TransformPoint(&out, &p, &t, is_point);
    return out;
}

void ExpectPointNear(const Point3& got, const Point3& want, const std::string& what, double tol = 1e-9) {
    // The tolerance grows with the size of the expected point. For (1e6, -2e6, 3e6) the scale is
    // about 6e6, so 1e-9 allows 0.006, and the leading 1 keeps some room when the point is the
    // origin.
    const double scale = 1.0 + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z);
    EXPECT_NEAR(got.x, want.x, tol * scale) << what;
    EXPECT_NEAR(got.y, want.y, tol * scale) << what;
    EXPECT_NEAR(got.z, want.z, tol * scale) << what;
}

void ExpectNearIdentity(const Transform34& t, const std::string& what, double tol = 1e-9) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The tolerance is absolute here and the mask is not looked at, so callers that care
            // about the mask use ExpectMaskTrue as well.
            EXPECT_NEAR(t.m[r][c], IdentityValue(r, c), tol) << what << ": element (" << r << "," << c << ")";
        }
    }
}

Transform34 Identity() {
    Transform34 t;
    TransformSetIdentity(&t);
    return t;
}

Transform34 Translation(double x, double y, double z) {
    // SetTransformTranslation leaves the linear part as it finds it, so the transform has to be an
    // identity first.
    Transform34 t = Identity();
    const Point3 p(x, y, z);
    SetTransformTranslation(&t, &p);
    return t;
}

// Rotation by angle about the unit axis, with the origin at p (column-vector convention).
Transform34 Rotation(const Vector3& axis, double angle, const Point3& p = Point3()) {
    // These are the columns of cos I + (1 - cos) a a^T + sin [a]x, each the image of one
    // coordinate axis. A quarter turn about z gives c0 = (0, 1, 0), so x goes to y. The axis is
    // not normalised, and one that is not of unit length would give a matrix that is no rotation.
    const double s = std::sin(angle), c = std::cos(angle), k = 1.0 - c;
    const Vector3 a = axis;
    const Vector3 c0(c + k * a.x * a.x, k * a.x * a.y + s * a.z, k * a.x * a.z - s * a.y);
    const Vector3 c1(k * a.x * a.y - s * a.z, c + k * a.y * a.y, k * a.y * a.z + s * a.x);
    const Vector3 c2(k * a.x * a.z + s * a.y, k * a.y * a.z - s * a.x, c + k * a.z * a.z);
    Transform34 t;
    // TransformFromColumns does not set the general flag, so InvertTransform will use the
    // transpose. That is right here because the three columns are orthonormal.
    TransformFromColumns(&t, &c0, &c1, &c2, &p);
    return t;
}

// axes points to an array of two vectors, so it can be null like the other arguments, and null
// means that part is absent. The order differs from the call inside, which takes the scale before
// the axes.
Transform34 Insertion(const Point3* origin, const Vector3 (*axes)[2], const Vector3* scale,
                      const double* angle) {
    Transform34 t;
    TransformFromInsertion(&t, origin, scale != nullptr ? scale->Data() : nullptr,
                           axes != nullptr ? *axes : nullptr, angle);
    return t;
}

Transform34 Inverse(const Transform34& t) {
    Transform34 out;
    InvertTransform(&out, &t);
    return out;
}

Transform34 Compose(const Transform34& first, const Transform34& second) {
    Transform34 out;
    ComposeTransforms(&out, &first, &second);
    return out;
}

const std::vector<Point3>& SamplePoints() {
    // The points mix exact zeros, which let a column be skipped, with negative zeros and sizes
    // from 1e-9 to 3e6, where the scaled tolerance matters.
    static const std::vector<Point3> points = {
        {0.0, 0.0, 0.0},  {1.0, 0.0, 0.0},      {0.0, 1.0, 0.0},  {0.0, 0.0, 1.0},     {-0.0, 2.5, -0.0},
        {3.0, -4.0, 5.0}, {-7.25, 0.125, -1e3}, {1e6, -2e6, 3e6}, {1e-9, -1e-9, 1e-9},
    };
    return points;
}

// The name travels with the transform so that a failure inside the loops says which entry, or
// which pair of entries, was at work.
struct NamedTransform {
    std::string name;
    Transform34 t;
};

// Identity, translations, rotations, normal frames, insertion frames with scale and shear, inverses and
// compositions of them.
std::vector<NamedTransform> TransformTable() {
    const Vector3 z_axis(0.0, 0.0, 1.0);
    // Each component squared is 1/3, so the length is 1, as Rotation requires.
    const Vector3 tilted(1.0 / std::sqrt(3.0), -1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0));
    const Point3 origin(10.0, -20.0, 5.0);
    const Vector3 rotated_axes[2] = {{0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}};
    // Despite the name these two are unit vectors at right angles: 0.36 + 0.64 = 1 and the dot
    // product is 0. The shear in the entries below comes from the oblique angle alone.
    const Vector3 skew_axes[2] = {{0.6, 0.8, 0.0}, {0.0, 0.0, 1.0}};
    const Vector3 scale(2.0, -3.0, 0.5);
    const Vector3 uniform(4.0, 4.0, 4.0);
    const double oblique = 0.3;

    std::vector<NamedTransform> table;
    table.push_back({"identity", Identity()});
    table.push_back({"x translation", Translation(7.0, 0.0, 0.0)});
    table.push_back({"translation", Translation(1.5, -2.0, 3.0)});
    table.push_back({"rotation about z", Rotation(z_axis, kPi / 6.0)});
    table.push_back({"rotation about a tilted axis with origin", Rotation(tilted, 1.1, origin)});
    // One variable serves several builders in turn. push_back copies it, so overwriting t later
    // does not touch the entries already in the table.
    Transform34 t;
    Vector3 n(0.0, 0.6, 0.8);
    TransformFromNormal(&t, &n);
    table.push_back({"from normal", t});
    n = Vector3(0.0, 0.0, -1.0);
    TransformToNormal(&t, &n);
    table.push_back({"to normal (0,0,-1)", t});
    n = Vector3(0.3, -0.4, 2.0);
    TransformWithZRow(&t, &n);
    table.push_back({"with z row", t});
    table.push_back({"insertion origin only", Insertion(&origin, nullptr, nullptr, nullptr)});
    table.push_back({"insertion axes and origin", Insertion(&origin, &rotated_axes, nullptr, nullptr)});
    table.push_back({"insertion with scale", Insertion(&origin, &rotated_axes, &scale, nullptr)});
    table.push_back({"insertion with uniform scale", Insertion(nullptr, nullptr, &uniform, nullptr)});
    table.push_back({"insertion with shear", Insertion(nullptr, &skew_axes, nullptr, &oblique)});
    table.push_back({"insertion with scale and shear", Insertion(&origin, &skew_axes, &scale, &oblique)});
    const Vector3 g0(1.0, 2.0, 0.0), g1(0.0, 1.0, 3.0), g2(0.5, 0.0, 1.0);
    TransformFromColumnsGeneral(&t, &g0, &g1, &g2, &origin);
    table.push_back({"general columns", t});
    // This entry brings the analysed and non-similar flags into the table. Without it, the checks
    // that inversion carries flags over and that composition clears the analysed one would have no
    // such operand.
    Transform34 analysed = Insertion(&origin, &rotated_axes, &scale, nullptr);
    double det = 0.0;
    TransformAnalyse(&analysed, &det);
    table.push_back({"analysed non-similar", analysed});

    // The size is fixed before the loop because the loop itself makes the table grow. Index 0 is
    // skipped, as the inverse of the identity adds nothing new.
    const size_t base = table.size();
    for (size_t i = 1; i < base; ++i) {
        table.push_back({"inverse of " + table[i].name, Inverse(table[i].t)});
    }
    // The indices count the entries in the order above: 4 is the tilted rotation with origin, 2
    // the translation, 13 the insertion with scale and shear. An entry inserted before them would
    // silently change what these two names stand for.
    table.push_back({"rotation then translation", Compose(table[4].t, table[2].t)});
    table.push_back({"insertion then rotation", Compose(table[13].t, table[4].t)});
    return table;
}

// --- Mask upkeep -----------------------------------------------------------------------------------------

TEST(TransformMask, UpdateRecomputesEachBitFromItsElement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int r, c;
        double value;
        bool bit_set;
    };
    // The comparison with the identity value is exact and has no tolerance, so 1e-300 and even the
    // smallest denormal set their bit. A negative zero equals 0 and leaves the bit clear, while
    // NaN equals nothing and sets it.
    const Case cases[] = {
        {0, 0, 1.0, false},   {0, 0, -1.0, true}, {0, 0, 0.0, true},    {0, 1, -0.0, false},
        {0, 1, 1e-300, true}, {1, 1, 1.0, false}, {1, 3, -0.0, false},  {1, 3, 2.0, true},
        {2, 0, nan, true},    {2, 2, nan, true},  {2, 3, 5e-324, true},
    };
    for (const Case& k : cases) {
        Transform34 t = Identity();
        t.mask = 0xF000;  // kind bits must be cleared, whatever they were
        t.m[k.r][k.c] = k.value;
        const uint16_t got = UpdateTransformMask(&t);
        // Just one element was changed, so the whole mask has to be that one bit or 0. Element (r,
        // c) sits at bit 4r + c: (2,3) is bit 11, or 0x800.
        const uint16_t want = k.bit_set ? TransformElementBit(k.r, k.c) : 0;
        EXPECT_EQ(got, want) << "(" << k.r << "," << k.c << ") = " << k.value;
        EXPECT_EQ(t.mask, got);
    }
}

TEST(TransformMask, AnalyseFlagsAreClearedByUpdate) {
    const Vector3 scale(2.0, 3.0, 1.0);
    Transform34 t = Insertion(nullptr, nullptr, &scale, nullptr);
    double det = 0.0;
    TransformAnalyse(&t, &det);
    ASSERT_EQ(t.mask & (kTransformAnalysed | kTransformNonSimilar),
              kTransformAnalysed | kTransformNonSimilar);
    // Bits 0 and 5 stand for the scales 2 and 3, and the z scale of 1 leaves bit 10 clear. The
    // general flag is gone as well, so code that refreshes the mask of a scaled transform has to
    // set that flag again before inverting it.
    EXPECT_EQ(UpdateTransformMask(&t), 0x021);
}

// --- The table of transforms -----------------------------------------------------------------------------

TEST(TransformTable, MaskTrueAndPointEqualsFullProduct) {
    for (const NamedTransform& e : TransformTable()) {
        ExpectMaskTrue(e.t, e.name);
        // None of the builders, nor inversion or composition, may bring this flag in.
        EXPECT_EQ(e.t.mask & kTransformUnusedFlag, 0) << e.name;
        for (const Point3& p : SamplePoints()) {
            for (int is_point = 0; is_point <= 1; ++is_point) {
                // At 1e-14 there is room for rounding in a different order of sums but not for an
                // element left out.
                ExpectPointNear(Apply(e.t, p, is_point), FullProduct(e.t, p, is_point),
                                e.name + (is_point ? " point" : " vector"), 1e-14);
                // In place gives the same.
                Point3 q = p;
                // With input and output the same object, the three coordinates have to be read
                // before the first result is stored, or y and z would be worked out from the new
                // x.
                TransformPoint(&q, &q, &e.t, is_point);
                const Point3 r = Apply(e.t, p, is_point);
                EXPECT_TRUE(q.x == r.x && q.y == r.y && q.z == r.z) << e.name << " in place";
            }
        }
    }
}

TEST(TransformTable, TransformTimesInverseIsIdentity) {
    for (const NamedTransform& e : TransformTable()) {
        const Transform34 inv = Inverse(e.t);
        ExpectMaskTrue(inv, "inverse of " + e.name);
        // Flags carry over, bit 12 excepted.
        EXPECT_EQ(inv.mask & 0xE000, e.t.mask & 0xE000) << e.name;
        // Both orders are tried, since the translation enters differently in each and an error
        // there could cancel out in one of them.
        const Transform34 a = Compose(e.t, inv);
        const Transform34 b = Compose(inv, e.t);
        ExpectMaskTrue(a, "T then inverse: " + e.name);
        ExpectMaskTrue(b, "inverse then T: " + e.name);
        ExpectNearIdentity(a, "T then inverse: " + e.name);
        ExpectNearIdentity(b, "inverse then T: " + e.name);
        for (const Point3& p : SamplePoints()) {
            // The round trip uses points as well as matrices, so the masks of the transform and of
            // its inverse are both put to work.
            ExpectPointNear(Apply(inv, Apply(e.t, p)), p, "round trip: " + e.name);
        }
    }
}

TEST(TransformTable, CompositionAppliesFirstThenSecond) {
    const std::vector<NamedTransform> table = TransformTable();
    for (const NamedTransform& f : table) {
        for (const NamedTransform& s : table) {
            const std::string what = f.name + " then " + s.name;
            const Transform34 c = Compose(f.t, s.t);
            ExpectMaskTrue(c, what);
            // The product takes the flags of both operands except the analysed one, bit 14.
            // Whatever was found out about the factors does not describe the product, which has to
            // be analysed again.
            EXPECT_EQ(c.mask & 0xF000, (f.t.mask | s.t.mask) & 0xB000) << what;
            for (const Point3& p : SamplePoints()) {
                // The reference is the two transforms applied one after the other, with no use of
                // the composed matrix.
                const Point3 want = Apply(s.t, Apply(f.t, p));
                ExpectPointNear(Apply(c, p), want, what);
                ExpectPointNear(Apply(c, p), FullProduct(c, p, 1), what + " full product", 1e-14);
            }
            // out may alias either operand.
            Transform34 alias_first = f.t;
            // Each operand in turn is also the output, so the product has to be complete before
            // anything is written back. The results are compared byte for byte, which holds only
            // if the aliased call does the same arithmetic as the plain one.
            ComposeTransforms(&alias_first, &alias_first, &s.t);
            Transform34 alias_second = s.t;
            ComposeTransforms(&alias_second, &f.t, &alias_second);
            for (const Transform34* a : {&alias_first, &alias_second}) {
                EXPECT_EQ(a->mask, c.mask) << what;
                EXPECT_EQ(std::memcmp(a->m, c.m, sizeof(c.m)), 0) << what;
            }
        }
    }
}

// --- TransformPoint --------------------------------------------------------------------------------------

TEST(TransformPoint, IdentityLeavesPointsBitForBit) {
    Transform34 t = Identity();
    // A stale element with a zero mask is ignored: the mask is what TransformPoint trusts.
    t.m[0][0] = 5.0;
    // These values do not survive ordinary arithmetic on a full row: -0.0 plus 0.0 is +0.0. With a
    // zero mask the coordinates must be copied, and memcmp sees the sign of zero where == would
    // not.
    const Point3 p(-0.0, std::numeric_limits<double>::denorm_min(), -0.0);
    for (int is_point = 0; is_point <= 1; ++is_point) {
        Point3 out(9.0, 9.0, 9.0);
        TransformPoint(&out, &p, &t, is_point);
        EXPECT_EQ(std::memcmp(&out, &p, sizeof(p)), 0);
        Point3 q = p;
        TransformPoint(&q, &q, &t, is_point);
        EXPECT_EQ(std::memcmp(&q, &p, sizeof(p)), 0);
    }
}

TEST(TransformPoint, TranslationOnlyMovesPointsInItsAxes) {
    const Transform34 t = Translation(7.0, 0.0, 0.0);
    // 0x008 is bit 3, element (0,3), so x is the one coordinate the transform may touch.
    ASSERT_EQ(t.mask, 0x008);
    const Point3 p(1.0, -0.0, 3.0);
    const Point3 moved = Apply(t, p, 1);
    EXPECT_EQ(moved.x, 8.0);
    EXPECT_TRUE(moved.y == 0.0 && std::signbit(moved.y));  // untouched, sign and all
    EXPECT_EQ(moved.z, 3.0);
    // For a vector the translation does not count, so the result has to match the input bit for
    // bit, including the -0.0 in y.
    const Point3 vec = Apply(t, p, 0);
    EXPECT_EQ(std::memcmp(&vec, &p, sizeof(p)), 0);
}

TEST(TransformPoint, ZeroCoordinatesSkipTheirColumn) {
    // An infinite element multiplies nothing when its input coordinate is exactly zero.
    Transform34 t = Identity();
    // A plain product would compute infinity times 0, which is NaN, and spoil x and z. Leaving out
    // the column of a zero coordinate avoids that.
    t.m[0][1] = std::numeric_limits<double>::infinity();
    t.m[2][1] = std::numeric_limits<double>::infinity();
    // The elements were written directly, so the mask has to be brought up to date. With the old
    // one, both infinite elements would be ignored and the zero coordinate would play no part in
    // the result.
    UpdateTransformMask(&t);
    const Point3 out = Apply(t, Point3(2.0, 0.0, 3.0));
    EXPECT_EQ(out.x, 2.0);
    EXPECT_EQ(out.y, 0.0);
    EXPECT_EQ(out.z, 3.0);
}

TEST(TransformPoint, PlanarTransformLeavesZ) {
    Transform34 t = Rotation(Vector3(0.0, 0.0, 1.0), kPi / 2.0);
    const Point3 o(1.0, 2.0, 0.0);
    // The rotation stays in place; just the translation is set. The point (1, 0) turns to (0, 1)
    // and then moves by (1, 2) to (1, 3).
    SetTransformTranslation(&t, &o);
    // The x and y translations of 1 and 2 do not count among these bits, as the result of 0 shows.
    // With the group clear, z has to pass through exactly, which the last check compares without a
    // tolerance.
    ASSERT_EQ(t.mask & kTransformZAndTranslationBits, 0);
    const Point3 out = Apply(t, Point3(1.0, 0.0, -4.5));
    ExpectPointNear(out, Point3(1.0, 3.0, -4.5), "quarter turn");
    EXPECT_EQ(out.z, -4.5);
}

// --- InvertTransform -------------------------------------------------------------------------------------

TEST(TransformInvert, RigidTransformUsesTransposeAndCarriesFlags) {
    Transform34 t = Rotation(Vector3(0.0, 0.0, 1.0), kPi / 3.0, Point3(4.0, -1.0, 2.0));
    // The flags are set by hand, with no analysis behind them. Inversion has to pass the first two
    // on and drop the third.
    t.mask |= kTransformAnalysed | kTransformNonSimilar | kTransformUnusedFlag;
    const Transform34 inv = Inverse(t);
    for (int r = 0; r < 3; ++r) {
        // The elements are equal, not just close, because the transpose moves them without any
        // arithmetic.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(inv.m[r][c], t.m[c][r]) << r << "," << c;
        // The inverse translation is minus the transpose applied to the old one, so entry r is
        // column r of t dotted with (4, -1, 2), negated.
        const double want = -(t.m[0][r] * 4.0 + t.m[1][r] * -1.0 + t.m[2][r] * 2.0);
        EXPECT_NEAR(inv.m[r][3], want, 1e-15) << r;
    }
    EXPECT_EQ(inv.mask & 0xF000, kTransformAnalysed | kTransformNonSimilar);
}

TEST(TransformInvert, GeneralTransformGetsTheTrueInverse) {
    // Without the general flag the transpose would be taken, which is wrong for a scaled frame.
    const Vector3 scale(2.0, 3.0, 4.0);
    const Point3 origin(1.0, 1.0, 1.0);
    const Transform34 t = Insertion(&origin, nullptr, &scale, nullptr);
    ASSERT_TRUE(t.mask & kTransformGeneral);
    const Transform34 inv = Inverse(t);
    EXPECT_DOUBLE_EQ(inv.m[0][0], 0.5);
    EXPECT_DOUBLE_EQ(inv.m[1][1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(inv.m[2][2], 0.25);
    // The forward transform takes (2, 2, 2) to (2*2+1, 3*2+1, 4*2+1) = (5, 7, 9), and the inverse
    // has to lead back.
    ExpectPointNear(Apply(inv, Point3(5.0, 7.0, 9.0)), Point3(2.0, 2.0, 2.0), "scaled inverse");
}

TEST(TransformInvert, OutputMayBeTheSource) {
    const Vector3 axes[2] = {{0.6, 0.8, 0.0}, {0.0, 0.0, 1.0}};
    const double angle = 0.4;
    const Point3 origin(3.0, 2.0, 1.0);
    // The rotation goes through the transpose and the sheared insertion through the general
    // inverse, so both ways of inverting are tried with source and output the same.
    for (const Transform34& src :
         {Rotation(Vector3(1.0, 0.0, 0.0), 0.7, origin), Insertion(&origin, &axes, nullptr, &angle)}) {
        // The expected result is taken from src, which stays as it was, before the copy is
        // inverted onto itself.
        const Transform34 want = Inverse(src);
        Transform34 t = src;
        InvertTransform(&t, &t);
        EXPECT_EQ(t.mask, want.mask);
        EXPECT_EQ(std::memcmp(t.m, want.m, sizeof(t.m)), 0);
    }
}

TEST(TransformInvert, SingularGeneralTransformGivesNonFiniteElements) {
    // A zero x scale makes the determinant 0. Inversion does not stop on this, so a caller can
    // tell from the elements, which are no longer finite. Their mask bits must still be right, so
    // that applying the transform does not hide them.
    const Vector3 scale(0.0, 1.0, 1.0);
    const Transform34 t = Insertion(nullptr, nullptr, &scale, nullptr);
    const Transform34 inv = Inverse(t);
    EXPECT_FALSE(std::isfinite(inv.m[0][0]));
    ExpectMaskTrue(inv, "singular inverse");
}

// --- ComposeTransforms -----------------------------------------------------------------------------------

TEST(TransformCompose, IdentityOperandCopiesTheOtherAndClearsAnalysed) {
    const Vector3 scale(2.0, 1.0, 1.0);
    Transform34 b = Insertion(nullptr, nullptr, &scale, nullptr);
    double det = 0.0;
    TransformAnalyse(&b, &det);
    // Bit 0 is the x scale of 2, the one element that differs from the identity. The other three
    // are flags from the insertion and the analysis.
    ASSERT_EQ(b.mask, 0x001 | kTransformGeneral | kTransformAnalysed | kTransformNonSimilar);
    Transform34 i = Identity();
    i.mask |= kTransformGeneral;  // kind bits of the identity operand are still OR-ed in
    for (const Transform34& out : {Compose(i, b), Compose(b, i)}) {
        // The elements are copied from the other operand and not multiplied, so they match byte
        // for byte in either order.
        EXPECT_EQ(std::memcmp(out.m, b.m, sizeof(b.m)), 0);
        // The analysed flag goes even though the matrix has not changed, while the non-similar one
        // stays. A later TransformAnalyse therefore does its work again instead of returning at
        // once.
        EXPECT_EQ(out.mask, 0x001 | kTransformGeneral | kTransformNonSimilar);
    }
}

TEST(TransformCompose, OrderIsSecondTimesFirst) {
    // Translate then rotate a quarter turn about z, against rotate then translate.
    const Transform34 move = Translation(1.0, 0.0, 0.0);
    const Transform34 turn = Rotation(Vector3(0.0, 0.0, 1.0), kPi / 2.0);
    // The origin moves to (1, 0, 0) and the turn takes it to (0, 1, 0). The other way round, the
    // turn leaves the origin where it is and the move ends at (1, 0, 0).
    ExpectPointNear(Apply(Compose(move, turn), Point3()), Point3(0.0, 1.0, 0.0), "move then turn");
    ExpectPointNear(Apply(Compose(turn, move), Point3()), Point3(1.0, 0.0, 0.0), "turn then move");
}

// --- Builders --------------------------------------------------------------------------------------------

TEST(TransformFromAxes, ColumnsOriginAndFallbacks) {
    const Point3 origin(1.0, 2.0, 3.0);
    // The x axis has length 2 on purpose, to show that it is not normalised. The cross product is
    // (0, 0, 2), and it is reduced to (0, 0, 1).
    const Vector3 axes[2] = {{0.0, 2.0, 0.0}, {-1.0, 0.0, 0.0}};
    Transform34 t;
    TransformFromAxes(&t, &origin, axes);
    // x and y are used unchanged; z is their normalised cross product.
    const double want[3][4] = {{0.0, -1.0, 0.0, 1.0}, {2.0, 0.0, 0.0, 2.0}, {0.0, 0.0, 1.0, 3.0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], want[r][c]) << r << "," << c;
    }
    // Row 0 differs from the identity in columns 0, 1 and 3 and row 1 likewise, which gives 0xB
    // twice, and row 2 differs in its translation alone, which gives 0x8. No flag is set although
    // the x axis is not of unit length.
    EXPECT_EQ(t.mask, 0x8BB);
    ExpectMaskTrue(t, "axes");

    // Too short a cross product to normalise along +Z: element (2,2) is exactly 1 and its bit clear.
    const Vector3 tiny[2] = {{1e-6, 0.0, 0.0}, {0.0, 1e-6, 0.0}};
    TransformFromAxes(&t, nullptr, tiny);
    EXPECT_EQ(t.m[2][2], 1.0);
    EXPECT_EQ(t.mask & 0x400, 0);
    ExpectMaskTrue(t, "tiny axes");
    // Not along Z: the plain cross product stays.
    const Vector3 tiny_tilted[2] = {{0.0, 1e-6, 0.0}, {0.0, 0.0, 1e-6}};
    TransformFromAxes(&t, nullptr, tiny_tilted);
    EXPECT_EQ(t.m[0][2], 1e-12);

    // No axes: identity, translated by the origin unless it is the origin constant.
    EXPECT_EQ(TransformFromAxes(&t, &origin, nullptr), 0x888);
    EXPECT_EQ(t.m[1][3], 2.0);
    EXPECT_EQ(TransformFromAxes(&t, &TransformOrigin, nullptr), 0);
    EXPECT_EQ(TransformFromAxes(&t, nullptr, nullptr), 0);
}

TEST(TransformFromColumns, GeneralFlagOnlyWhenTheLinearPartDiffers) {
    // The -0.0 in y equals 0, so the linear part still counts as the identity and the general flag
    // stays off.
    const Vector3 x(1.0, 0.0, 0.0), y(0.0, 1.0, -0.0), z(0.0, 0.0, 1.0), y2(0.0, 2.0, 0.0);
    const Point3 o(5.0, 0.0, 0.0);
    Transform34 t;
    EXPECT_EQ(TransformFromColumnsGeneral(&t, &x, &y, &z, &o), 0x008);
    // Bit 3 is the translation and bit 5 the doubled y axis. It is the second that brings in the
    // general flag; the line above has the same translation without it.
    EXPECT_EQ(TransformFromColumnsGeneral(&t, &x, &y2, &z, &o), 0x028 | kTransformGeneral);
    // The plain builder leaves the flag off for the same columns. Whoever calls it vouches for an
    // orthonormal frame, because inversion will then take the transpose.
    EXPECT_EQ(TransformFromColumns(&t, &x, &y2, &z, &o), 0x028);
}

TEST(TransformFromInsertion, ShearActsFirstThenFrame) {
    // Frame turned a quarter turn about z, 45 degree oblique angle: block point (0,1,0) is sheared to
    // (1,1,0) in block coordinates, then placed by the frame at (-1,1,0) plus the origin.
    const Vector3 axes[2] = {{0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}};
    const Point3 origin(10.0, 0.0, 0.0);
    const double angle = kPi / 4.0;
    const Transform34 t = Insertion(&origin, &axes, nullptr, &angle);
    EXPECT_TRUE(t.mask & kTransformGeneral);
    ExpectPointNear(Apply(t, Point3(0.0, 1.0, 0.0)), Point3(9.0, 1.0, 0.0), "sheared");
    // The shear moves x by y times the tangent of the angle, so a point with y = 0 is not sheared.
    // The frame sends (1, 0, 0) to (0, 1, 0), and the origin adds 10 in x.
    ExpectPointNear(Apply(t, Point3(1.0, 0.0, 0.0)), Point3(10.0, 1.0, 0.0), "x axis unsheared");
}

TEST(TransformFromInsertion, ScalesColumnsAndFlagsOnlyRealChanges) {
    const Point3 origin(1.0, 2.0, 3.0);
    const Vector3 scale(2.0, 3.0, 4.0);
    const Vector3 ones(1.0, 1.0, 1.0);
    const double zero_angle = 0.0;
    struct Case {
        const char* name;
        Transform34 t;
        Point3 image_of_111;
        bool general;
    };
    // The scale acts before the origin is added: (1, 1, 1) becomes (2, 3, 4) and then (3, 5, 7). A
    // unit scale or a zero angle that is passed but changes nothing must not set the general flag,
    // so the transform can still be inverted by its transpose.
    const Case cases[] = {
        {"nothing", Insertion(nullptr, nullptr, nullptr, nullptr), {1.0, 1.0, 1.0}, false},
        {"origin", Insertion(&origin, nullptr, nullptr, nullptr), {2.0, 3.0, 4.0}, false},
        {"unit scale and zero angle",
         Insertion(&origin, nullptr, &ones, &zero_angle),
         {2.0, 3.0, 4.0},
         false},
        {"scale", Insertion(&origin, nullptr, &scale, nullptr), {3.0, 5.0, 7.0}, true},
    };
    for (const Case& k : cases) {
        ExpectMaskTrue(k.t, k.name);
        EXPECT_EQ((k.t.mask & kTransformGeneral) != 0, k.general) << k.name;
        ExpectPointNear(Apply(k.t, Point3(1.0, 1.0, 1.0)), k.image_of_111, k.name);
    }
}

// --- Normal frames ---------------------------------------------------------------------------------------

TEST(TransformNormal, ExactPlusZAndDegenerateNormalsGiveIdentity) {
    // The first two point exactly along +Z, whatever their length, and 1e-20 is not too short for
    // that. The zero vector has no direction, and 1e-7 along x is too short to normalise, so both
    // fall back to the identity.
    const Vector3 normals[] = {{0.0, 0.0, 5.0}, {-0.0, -0.0, 1e-20}, {0.0, 0.0, 0.0}, {1e-7, 0.0, 0.0}};
    for (const Vector3& n : normals) {
        Transform34 t;
        // Every bit is set beforehand, so the 0 below shows that the builder writes the whole mask
        // and keeps nothing of the old one. The same is done again before the second call.
        t.mask = 0xFFFF;
        TransformToNormal(&t, &n);
        EXPECT_EQ(t.mask, 0) << n.x << "," << n.y << "," << n.z;
        ExpectMaskTrue(t, "to normal");
        t.mask = 0xFFFF;
        TransformFromNormal(&t, &n);
        EXPECT_EQ(t.mask, 0) << n.x << "," << n.y << "," << n.z;
        ExpectMaskTrue(t, "from normal");
    }
}

TEST(TransformNormal, DownwardNormalTurnsAboutY) {
    const Vector3 n(0.0, 0.0, -1.0);
    Transform34 to, from;
    TransformToNormal(&to, &n);
    TransformFromNormal(&from, &n);
    // x axis (-1,0,0), y axis (0,1,0), z axis (0,0,-1): as rows of "to" and columns of "from".
    const double want[3][4] = {{-1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, -1.0, 0.0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(to.m[r][c], want[r][c]) << r << "," << c;
            EXPECT_EQ(from.m[r][c], want[r][c]) << r << "," << c;
        }
    }
    // Bits 0 and 10 mark the two elements that are -1. The y axis does not change, so bit 5 stays
    // clear.
    EXPECT_EQ(to.mask, 0x401);
    EXPECT_EQ(from.mask, 0x401);
}

TEST(TransformNormal, FramesFollowTheArbitraryAxisRuleAndInvertEachOther) {
    struct Case {
        Vector3 n;
        Vector3 x_axis;  // the object x axis by the arbitrary-axis rule
    };
    const double s = 1.0 / std::sqrt(2.0);
    // Z x (1,0,0) is (0,1,0) and Z x (0,1,0) is (-1,0,0). For (0, s, s) the product is (-s, 0, 0),
    // which has to be normalised to reach -1. The last normal is so close to Z that Y x N is used
    // instead, giving (w, 0, -0.01), where w is the normal's own z.
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},   // world Z x N
        {{0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}},  // world Z x N
        {{0.0, s, s}, {-1.0, 0.0, 0.0}},
        {{0.01, 0.0, std::sqrt(1.0 - 1e-4)}, {std::sqrt(1.0 - 1e-4), 0.0, -0.01}},  // world Y x N
    };
    for (const Case& k : cases) {
        const std::string what =
            std::to_string(k.n.x) + "," + std::to_string(k.n.y) + "," + std::to_string(k.n.z);
        Transform34 to, from;
        TransformToNormal(&to, &k.n);
        TransformFromNormal(&from, &k.n);
        ExpectMaskTrue(to, what);
        ExpectMaskTrue(from, what);
        // The object x axis is row 0 of the transform to the normal's frame. In the transform from
        // it the same axis is column 0, which the next check reads by sending (1, 0, 0) through.
        ExpectPointNear(Point3(to.m[0][0], to.m[0][1], to.m[0][2]),
                        Point3(k.x_axis.x, k.x_axis.y, k.x_axis.z), what + " x row", 1e-12);
        ExpectPointNear(Apply(from, Point3(1.0, 0.0, 0.0)), Point3(k.x_axis.x, k.x_axis.y, k.x_axis.z),
                        what + " x column", 1e-12);
        // The normal maps to object +Z; the two frames are inverse to each other and right-handed.
        ExpectPointNear(Apply(to, Point3(k.n.x, k.n.y, k.n.z)), Point3(0.0, 0.0, 1.0), what + " normal",
                        1e-12);
        ExpectNearIdentity(Compose(to, from), what + " round trip", 1e-12);
        double det = 0.0;
        TransformAnalyse(&from, &det);
        // A determinant of +1 rules out a mirrored frame, which would pass the round trip above
        // just as well.
        EXPECT_NEAR(det, 1.0, 1e-12) << what;
        EXPECT_EQ(from.mask & kTransformNonSimilar, 0) << what;
    }
}

TEST(TransformNormal, SameNormalFrame) {
    const double lim = ArbitraryAxisLimit;
    struct Case {
        const char* name;
        Vector3 a, b;
        int want;
    };
    // Two normals share a frame if they are nearly equal and also take the same world axis for the
    // cross product. A pair 2e-7 apart fails when one x is below the limit and the other above,
    // since the frames would be turned against each other. The row with y exactly at the limit
    // shows that the limit itself already belongs to the Z side.
    const Case cases[] = {
        {"identical", {0.3, 0.4, 0.5}, {0.3, 0.4, 0.5}, 1},
        {"far apart", {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 0},
        {"nearly equal, both pick Z", {0.5, 0.0, 0.8}, {0.5 + 1e-7, 0.0, 0.8}, 1},
        {"nearly equal, both pick Y", {0.0, 0.0, 1.0}, {1e-7, 0.0, 1.0}, 1},
        {"straddle the limit in x", {lim - 1e-7, 0.0, 1.0}, {lim + 1e-7, 0.0, 1.0}, 0},
        {"straddle the limit in y", {0.0, lim, 1.0}, {0.0, lim - 1e-7, 1.0}, 0},
        {"just beyond the squared-length tolerance", {0.0, 0.0, 1.0}, {0.0, 0.0, 1.0 + 2e-5}, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(SameNormalFrame(&k.a, &k.b), k.want) << k.name;
        // The answer must not depend on which normal comes first.
        EXPECT_EQ(SameNormalFrame(&k.b, &k.a), k.want) << k.name;
    }
}

// --- TransformAnalyse ------------------------------------------------------------------------------------

Transform34 FromRows(const double rows[3][4]) {
    Transform34 t;
    // The size is taken from t.m because rows is a plain pointer inside the function. The caller
    // has to pass three full rows of four.
    std::memcpy(t.m, rows, sizeof(t.m));
    // Apart from marking the elements, this clears the flags. If the analysed flag were set,
    // TransformAnalyse would return at once.
    UpdateTransformMask(&t);
    return t;
}

TEST(TransformAnalyse, SimilarityAndDeterminant) {
    struct Case {
        const char* name;
        double rows[3][4];
        bool non_similar;
        double det;
    };
    const double c = std::cos(0.5), s = std::sin(0.5);
    // While z is untouched, x and y alone are judged, so scales of 2, 2, 1 count as similar. A z
    // translation of 3 brings in the third row, whose length of 1 does not match the 2 of the
    // others. A mirror is similar with determinant -1. An error of 1e-9 between rows is already
    // too much. A determinant of 0 or -1e-40 is replaced by MinDeterminant, so the sign is lost
    // but the value can still be divided by.
    const Case cases[] = {
        {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, false, 1.0},
        {"translation only", {{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 0}}, false, 1.0},
        {"planar uniform scale", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, false, 4.0},
        {"planar uniform scale with z translation", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 3}}, true, 4.0},
        {"planar non-uniform scale", {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}}, true, 6.0},
        {"planar rotation and scale",
         {{2 * c, -2 * s, 0, 1}, {2 * s, 2 * c, 0, 1}, {0, 0, 1, 0}},
         false,
         4.0},
        {"planar shear", {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, true, 1.0},
        {"planar mirror", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, false, -1.0},
        {"3-D rotation", {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}}, false, 1.0},
        {"3-D uniform scale", {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}}, false, 27.0},
        {"3-D skewed rows", {{1, 0, 0, 0}, {0, 1, 1e-9, 0}, {0, 0, 1, 0}}, true, 1.0},
        {"collapsed", {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, true, MinDeterminant},
        {"vanishing negative", {{-1e-20, 0, 0, 0}, {0, 1e-20, 0, 0}, {0, 0, 1, 0}}, false, MinDeterminant},
    };
    for (const Case& k : cases) {
        Transform34 t = FromRows(k.rows);
        double det = 0.0;
        const uint16_t mask = TransformAnalyse(&t, &det);
        // The returned mask and the stored one must be the same, so a caller may use either.
        EXPECT_EQ(mask, t.mask) << k.name;
        EXPECT_TRUE(mask & kTransformAnalysed) << k.name;
        EXPECT_EQ((mask & kTransformNonSimilar) != 0, k.non_similar) << k.name;
        // The tolerance is relative to the expected value, so it also works for MinDeterminant,
        // where an absolute one might accept 0.
        EXPECT_NEAR(det, k.det, 1e-12 * std::fabs(k.det)) << k.name;
    }
}

TEST(TransformAnalyse, SecondCallReturnsAtOnce) {
    double rows[3][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}};
    Transform34 t = FromRows(rows);
    double det = 0.0;
    TransformAnalyse(&t, &det);
    EXPECT_EQ(det, 4.0);
    // Change the elements behind its back: the second call neither re-analyses nor writes det.
    t.m[1][1] = 7.0;
    det = -123.0;
    // With scales of 2 and 7 a new analysis would add the non-similar flag, and its absence shows
    // that none was made. Code that changes elements has to call UpdateTransformMask first, which
    // clears the analysed flag, and analyse afterwards.
    EXPECT_EQ(TransformAnalyse(&t, &det), 0x021 | kTransformAnalysed);
    EXPECT_EQ(det, -123.0);
}

// --- TransformWithZRow and the view hook -----------------------------------------------------------------

TEST(TransformWithZRow, FramesAndFallbacks) {
    Transform34 t;
    // Straight up, no direction at all, and a direction too short to normalise: each must give the
    // plain identity, with a returned mask of 0.
    const Vector3 cases_identity[] = {{0.0, 0.0, 3.0}, {0.0, 0.0, 0.0}, {1e-6, 0.0, 0.0}};
    for (const Vector3& d : cases_identity) {
        EXPECT_EQ(TransformWithZRow(&t, &d), 0);
        ExpectMaskTrue(t, "identity");
    }
    // Straight down: a half turn about y.
    const Vector3 down(0.0, 0.0, -2.0);
    // The direction has length 2, yet the elements below are exactly -1, so the length does not
    // enter.
    EXPECT_EQ(TransformWithZRow(&t, &down), 0x401);
    EXPECT_EQ(t.m[0][0], -1.0);
    EXPECT_EQ(t.m[2][2], -1.0);

    const Vector3 dirs[] = {{1.0, 0.0, 0.0}, {0.3, -0.4, 2.0}, {-1.0, -1.0, -1.0}, {0.0, 5.0, 0.0}};
    for (const Vector3& d : dirs) {
        TransformWithZRow(&t, &d);
        const std::string what = std::to_string(d.x) + "," + std::to_string(d.y) + "," + std::to_string(d.z);
        ExpectMaskTrue(t, what);
        // Row 2 is the unit direction, row 0 is horizontal; the frame is a rotation.
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ExpectPointNear(Point3(t.m[2][0], t.m[2][1], t.m[2][2]), Point3(d.x / len, d.y / len, d.z / len),
                        what);
        // Row 0 is the new x axis. Its z component is exactly 0, not just small, so the axis stays
        // horizontal however the direction is tilted.
        EXPECT_EQ(t.m[0][2], 0.0) << what;
        double det = 0.0;
        TransformAnalyse(&t, &det);
        EXPECT_NEAR(det, 1.0, 1e-12) << what;
        EXPECT_EQ(t.mask & kTransformNonSimilar, 0) << what;
    }
}

// The hook is a plain function pointer and cannot carry a capture, so what it received is kept in
// globals. The transform is copied because the test reads it after the call that passed the
// pointer is over.
Transform34 g_installed;
int g_installed_calls = 0;
void RecordView(const Transform34* view) {
    g_installed = *view;
    ++g_installed_calls;
}

TEST(TransformWithZRow, ViewTransformGoesThroughTheHook) {
    const Vector3 dir(1.0, 2.0, 3.0);
    // Without a hook nothing happens.
    const ViewportSetViewTransformHook saved = SetViewportSetViewTransformHook(nullptr);
    ViewTransformFromDirection(&dir);
    EXPECT_EQ(SetViewportSetViewTransformHook(RecordView), nullptr);
    // Reset after the call without a hook, so the count of 1 belongs to the next call alone.
    g_installed_calls = 0;
    ViewTransformFromDirection(&dir);
    EXPECT_EQ(g_installed_calls, 1);
    Transform34 want;
    // The expected view is built straight from the same direction, so the hook must receive just
    // what TransformWithZRow gives, mask included.
    TransformWithZRow(&want, &dir);
    EXPECT_EQ(g_installed.mask, want.mask);
    EXPECT_EQ(std::memcmp(g_installed.m, want.m, sizeof(want.m)), 0);
    // Puts the earlier hook back for whatever runs next, and the returned pointer confirms that
    // RecordView had been in place until now.
    EXPECT_EQ(SetViewportSetViewTransformHook(saved), RecordView);
}

// --- Small helpers ---------------------------------------------------------------------------------------

TEST(TransformAxisRotationRows, RowsOfTheRotation) {
    struct Case {
        Vector3 axis;
        double angle;
        double rows[2][3];
    };
    // The rows are the images of the x and y axes. A quarter turn about z sends x to (0, 1, 0),
    // which is row 0 here but column 0 in Rotation above, so the layout is the transpose of that
    // one.
    const Case cases[] = {
        {{0.0, 0.0, 1.0}, kPi / 2.0, {{0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}}},
        {{1.0, 0.0, 0.0}, kPi / 2.0, {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}},
        {{0.0, 1.0, 0.0}, kPi, {{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}},
        {{0.0, 0.0, 1.0}, 0.0, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}},
    };
    for (const Case& k : cases) {
        double rows[2][3];
        // The function takes the sine and cosine, not the angle. With kPi these are off by about
        // 1e-16 from the round values in the table, hence the small tolerance below.
        AxisRotationRows(rows, &k.axis, std::sin(k.angle), std::cos(k.angle));
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(rows[r][c], k.rows[r][c], 1e-15) << r << "," << c;
        }
    }
}

TEST(TransformWorldAxes, XAndY) {
    // Two vectors are filled and there is no third. TransformFromAxes takes its axes in the same
    // form and works out z as their cross product.
    Vector3 axes[2];
    WorldXYAxes(axes);
    EXPECT_TRUE(axes[0].x == 1.0 && axes[0].y == 0.0 && axes[0].z == 0.0);
    EXPECT_TRUE(axes[1].x == 0.0 && axes[1].y == 1.0 && axes[1].z == 0.0);
}

}  // namespace
}  // namespace transform34_test
}  // namespace drafter
