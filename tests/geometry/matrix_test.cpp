// Tests of the general matrices, quaternions, scale triples and raw 4 x 4 helpers.
#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace drafter {
namespace matrix_test {
namespace {

// Checks the geometry library by comparing results with hand-worked values, with a second route to
// the same answer, or with an inverse that must lead back to the start. Matrices are stored row by
// row and mostly act on column vectors, so translation sits in column 3 and the right-hand factor
// of a product acts first. Each test builds its own inputs, so the tests can run in any order.
// Many calls repeat with the output aliasing an input, since callers may work in place. This
// constant is the usual tolerance; 0.0 is passed instead where the result must match exactly.
constexpr double kEps = 1e-9;

// Fills row by row, so value number 4 * r + c lands in At(r, c). The list must not exceed 16
// values, as nothing checks the index; a shorter one leaves the remaining entries as the default
// constructor set them, which is identity.
Matrix44 MakeMatrix(std::initializer_list<double> values) {
    Matrix44 m;
    int i = 0;
    for (double v : values) m.m[i++] = v;
    return m;
}

// A small deterministic generator for random matrices in [-1, 1).
struct Lcg {
    // The seed fixes the whole sequence, so a failing iteration can be reproduced by running the
    // test again.
    uint64_t state;
    double Next() {
        // Unsigned arithmetic wraps modulo 2^64, which is the modulus the generator relies on.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, which a double holds exactly. Dividing a value below
        // 2^53 by 2^52 gives [0, 2), and subtracting 1 gives [-1, 1); a state of 2^63, for
        // example, becomes 2^52 and then 0.0.
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }
};

// Uses non-fatal checks, so one run reports each wrong cell with its row and column.
void ExpectIdentity(const Matrix44& m, double t) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.At(r, c), r == c ? 1.0 : 0.0, t) << "(" << r << "," << c << ")";
    }
}

// A tolerance of 0.0 demands equal coordinates, though EXPECT_NEAR still accepts -0.0 for 0.0.
void ExpectPoint(const Point3& p, double x, double y, double z, double t = kEps) {
    EXPECT_NEAR(p.x, x, t);
    EXPECT_NEAR(p.y, y, t);
    EXPECT_NEAR(p.z, z, t);
}

// --- Matrix44 ------------------------------------------------------------------------------------------

TEST(MatrixInverse, TranslationTakesAffinePathWithExactLastRow) {
    Matrix44 t;
    const Vector3 v(1, 2, 3);
    Matrix44Translation(&v, &t);
    Matrix44 inv;
    Matrix44Inverse(&t, &inv);
    ExpectPoint(Point3(inv.At(0, 3), inv.At(1, 3), inv.At(2, 3)), -1, -2, -3, 0.0);
    // Compared with EXPECT_EQ rather than a tolerance: rounding residue here would make later code
    // treat the inverse as projective.
    EXPECT_EQ(inv.At(3, 0), 0.0);
    EXPECT_EQ(inv.At(3, 1), 0.0);
    EXPECT_EQ(inv.At(3, 2), 0.0);
    EXPECT_EQ(inv.At(3, 3), 1.0);
}

TEST(MatrixInverse, AffineWithinToleranceWritesExactLastRow) {
    // Scale (2, 3, 4) with translation (4, 5, 6), and a last row that misses (0, 0, 0, 1) by
    // 1e-13. The inverse has to absorb that noise: its m00 is 1 / 2 and its m23 is -6 / 4 = -1.5.
    Matrix44 m = MakeMatrix({2, 0, 0, 4, 0, 3, 0, 5, 0, 0, 4, 6, 1e-13, 0, 0, 1.0 + 1e-13});
    Matrix44 inv;
    Matrix44Inverse(&m, &inv);
    EXPECT_EQ(inv.At(3, 0), 0.0);
    EXPECT_EQ(inv.At(3, 3), 1.0);
    EXPECT_NEAR(inv.At(0, 0), 0.5, kEps);
    EXPECT_NEAR(inv.At(2, 3), -1.5, kEps);
}

TEST(MatrixInverse, PerspectiveAndPivotingCases) {
    struct Case {
        const char* name;
        Matrix44 m;
    };
    // None of these has the last row (0, 0, 0, 1), so the affine shortcut does not apply. The
    // second and third start with a zero in m00, where elimination without row exchanges would
    // divide by zero. The last has a clean row of zeros but m33 = 2, so testing only the first
    // three entries would misjudge it.
    const Case cases[] = {
        {"perspective m32", MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5, 1})},
        {"zero m00 needs row swap", MakeMatrix({0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 0.25, 0, 0, 1})},
        {"zero diagonal everywhere", MakeMatrix({0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 5, 0, 0, 0})},
        {"m33 not one", MakeMatrix({1, 2, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix44 inv;
        Matrix44Inverse(&c.m, &inv);
        Matrix44 p;
        Matrix44Multiply(&p, &c.m, &inv);
        ExpectIdentity(p, kEps);
        // The product is checked from both sides, so an error that shows up in only one order is
        // still caught.
        Matrix44Multiply(&p, &inv, &c.m);
        ExpectIdentity(p, kEps);
    }
}

// Even n gives an affine matrix and odd n a perspective one, so 100 of each are inverted from one
// fixed random stream.
TEST(MatrixInverse, RandomAffineAndPerspectiveMatricesInvert) {
    Lcg rng{12345};
    for (int n = 0; n < 200; ++n) {
        Matrix44 m;
        for (double& e : m.m) e = rng.Next();
        // Entries start in [-1, 1), so this moves the first three diagonal entries into [1, 3),
        // away from zero.
        for (int i = 0; i < 3; ++i) m.At(i, i) += 2.0;  // keep it well conditioned
        const bool affine = n % 2 == 0;
        if (affine) {
            m.At(3, 0) = m.At(3, 1) = m.At(3, 2) = 0.0;
            m.At(3, 3) = 1.0;
        } else {
            m.At(3, 3) += 2.0;
        }
        Matrix44 inv = m;
        Matrix44Invert(&inv);  // in place
        Matrix44 p;
        // The output is the second argument here, between the operands: p = m x inv.
        // Matrix44Multiply takes its output first.
        Matrix44Product(&m, &p, &inv);
        SCOPED_TRACE(n);
        ExpectIdentity(p, 1e-9);
    }
}

// Builds one reference product in a separate output, then repeats it with the output on either
// operand. An implementation that wrote cells before it finished reading the operands would fail.
// The limit of 0.0 also requires the variants to round identically.
TEST(MatrixMultiply, OrderAndAliasing) {
    Matrix44 rot;
    RotationMatrixZ(QuarterTurn, rot.m);
    Matrix44 tr;
    const Vector3 v(1, 0, 0);
    Matrix44Translation(&v, &tr);

    // rot x tr: translate first, then rotate, so the origin goes to (0, 1, 0).
    Matrix44 expected;
    // The origin first moves to (1, 0, 0) and the quarter turn then carries it to (0, 1, 0). With
    // the factors reversed it would end at (1, 0, 0), so the point tells the two orders apart.
    Matrix44Multiply(&expected, &rot, &tr);
    Point3 o;
    Point3Transform(&o, &expected, &o);
    ExpectPoint(o, 0, 1, 0);

    Matrix44 a = rot;
    Matrix44Multiply(&a, &a, &tr);  // out is a
    EXPECT_TRUE(Matrix44Near(&a, &expected, 0.0));
    Matrix44 b = tr;
    Matrix44Multiply(&b, &rot, &b);  // out is b
    EXPECT_TRUE(Matrix44Near(&b, &expected, 0.0));
    Matrix44 c = tr;
    Matrix44PreMultiply(&c, &rot);  // c = rot x c
    EXPECT_TRUE(Matrix44Near(&c, &expected, 0.0));
    Matrix44 d = rot;
    Matrix44Product(&d, &d, &tr);  // d = d x tr
    EXPECT_TRUE(Matrix44Near(&d, &expected, 0.0));

    Matrix44 raw;
    // The raw form takes both operands first and the output last.
    Multiply44(rot.m, tr.m, raw.m);
    EXPECT_TRUE(Matrix44Near(&raw, &expected, 0.0));
    Matrix44 e = rot;
    Multiply44Raw(e.m, tr.m, e.m);
    EXPECT_TRUE(Matrix44Near(&e, &expected, 0.0));
}

TEST(MatrixCompare, NearDiffersAndIdentityConstant) {
    Matrix44 m;
    EXPECT_TRUE(Matrix44Near(&m, &IdentityMatrix44, 0.0));
    EXPECT_FALSE(Matrix44Differs(&m, &IdentityMatrix44));
    m.At(2, 3) = 1e-10;  // inclusive limit
    EXPECT_FALSE(Matrix44Differs(&m, &IdentityMatrix44));
    // Beyond the built-in limit of Matrix44Differs, yet inside the 1e-9 passed explicitly below.
    m.At(2, 3) = 3e-10;
    EXPECT_TRUE(Matrix44Differs(&m, &IdentityMatrix44));
    EXPECT_TRUE(Matrix44Near(&m, &IdentityMatrix44, 1e-9));
    // Each ordered comparison with NaN is false, so the comparison must be phrased to reject
    // unless the difference is within the limit. Looking for a difference above the limit would
    // let NaN pass as near.
    m.At(0, 0) = NAN;
    EXPECT_FALSE(Matrix44Near(&m, &IdentityMatrix44, 1.0));
}

// Separates two properties of the upper 3 x 3 part: orthogonal means perpendicular columns of
// whatever length, while similarity also needs the lengths to agree.
TEST(MatrixShape, SimilarityAndOrthogonality) {
    Matrix44 rot;
    Quaternion q;
    const Vector3 axis(1, 2, 3);
    QuaternionFromAxisAngle(&q, 0.7, &axis);
    Matrix44FromQuaternion(&q, &rot);

    Matrix44 uniform = rot;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) uniform.At(r, c) *= 3.0;
    }
    EXPECT_TRUE(Matrix44IsSimilarity(&uniform, 1e-9));
    EXPECT_TRUE(Matrix44IsOrthogonal(&uniform, 1e-9));

    Matrix44 stretched = uniform;
    // Scales column 1 alone, from length 3 to 3.0001. The columns stay perpendicular, so only the
    // similarity test may fail.
    for (int r = 0; r < 3; ++r) stretched.At(r, 1) *= 3.0001 / 3.0;
    EXPECT_FALSE(Matrix44IsSimilarity(&stretched, 1e-9));
    EXPECT_TRUE(Matrix44IsOrthogonal(&stretched, 1e-9));

    // Column 1 is (0.5, 1, 0), of length about 1.118, and its dot product with column 0 is 0.5.
    // The lengths therefore pass at 0.2 while the angle does not.
    Matrix44 sheared = MakeMatrix({1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(Matrix44IsOrthogonal(&sheared, 1e-9));
    EXPECT_FALSE(Matrix44IsSimilarity(&sheared, 0.2));  // lengths within 0.2, but not orthogonal
}

TEST(MatrixAxes, FromAxesGetAxesAndDeterminant) {
    const Point3 o(7, 8, 9);
    const Vector3 x(0, 1, 0), y(-1, 0, 0), z(0, 0, 2);
    // Starts from all fives so that an entry the function failed to write, such as one in the last
    // row, would show.
    Matrix44 m = MakeMatrix({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    Matrix44FromAxes(&m, &o, &x, &y, &z);
    EXPECT_EQ(m.At(3, 0), 0.0);
    EXPECT_EQ(m.At(3, 3), 1.0);
    EXPECT_EQ(m.At(1, 0), 1.0);
    EXPECT_EQ(m.At(0, 1), -1.0);
    // x cross y is (0, 0, 1), and its dot product with z = (0, 0, 2) gives 2.
    EXPECT_DOUBLE_EQ(Matrix44Determinant3(&m), 2.0);
    Point3 o2;
    Vector3 x2, y2, z2;
    Matrix44GetAxes(&m, &o2, &x2, &y2, &z2);
    ExpectPoint(o2, 7, 8, 9, 0.0);
    EXPECT_FALSE(Vector3Differs(x2, x));
    EXPECT_FALSE(Vector3Differs(y2, y));
    EXPECT_FALSE(Vector3Differs(z2, z));
    Matrix44GetAxes(&m, nullptr, nullptr, &y2, nullptr);  // null outs are skipped

    Point3 p(1, 0, 0);
    // A unit step along the matrix's x axis from its origin: (7, 8, 9) + (0, 1, 0).
    Point3TransformBy(&p, &m);
    ExpectPoint(p, 7, 9, 9);
}

// Column lengths give only the sizes of the factors; a negative determinant reveals a mirror but
// not which axis was flipped. Both mirrored matrices here expect the sign on sz.
TEST(MatrixScale, ScaleFactorsAndRemoveScale) {
    Matrix44 mirror;
    mirror.At(2, 2) = -1.0;
    Scale3 s;
    Matrix44ScaleFactors(&s, &mirror);
    EXPECT_EQ(s.sx, 1.0);
    EXPECT_EQ(s.sy, 1.0);
    EXPECT_EQ(s.sz, -1.0);

    // A rotation times diag(2, 3, -4): RemoveScale leaves a proper rotation and (2, 3, -4).
    Matrix44 rot;
    Quaternion q;
    const Vector3 axis(0.3, -1, 0.5);
    QuaternionFromAxisAngle(&q, 1.1, &axis);
    Matrix44FromQuaternion(&q, &rot);
    Scale3 scale;
    Scale3Init(&scale, 2, 3, -4);
    Matrix44 sm;
    Scale3ToMatrix(&scale, &sm);
    Matrix44 m;
    // The scale must be the right factor. It then multiplies whole columns of the rotation, so
    // their lengths are 2, 3 and 4 and the determinant is -24.
    Matrix44Multiply(&m, &rot, &sm);

    Matrix44ScaleFactors(&s, &m);
    EXPECT_NEAR(s.sx, 2, kEps);
    EXPECT_NEAR(s.sy, 3, kEps);
    EXPECT_NEAR(s.sz, -4, kEps);

    // RemoveScale overwrites its matrix, so it works on a copy and m stays available for the
    // rebuild check.
    Matrix44 r = m;
    Matrix44RemoveScale(&s, &r);
    EXPECT_NEAR(s.sx, 2, kEps);
    EXPECT_NEAR(s.sy, 3, kEps);
    EXPECT_NEAR(s.sz, -4, kEps);
    EXPECT_TRUE(Matrix44Near(&r, &rot, kEps));
    EXPECT_NEAR(Matrix44Determinant3(&r), 1.0, kEps);
    Scale3ToMatrix(&s, &sm);
    // Rotation times extracted scale must restore m, which proves that the two outputs belong
    // together.
    Matrix44Multiply(&r, &r, &sm);
    EXPECT_TRUE(Matrix44Near(&r, &m, kEps));
}

// --- Points and vectors --------------------------------------------------------------------------------

TEST(MatrixTransform, ColumnFormDividesOnlyForProjectiveRow) {
    Matrix44 half;
    // With m33 = 2 each point gets w = 2, so (2, 4, 6) is halved although the upper rows are
    // identity.
    half.At(3, 3) = 2.0;
    Point3 p(2, 4, 6);
    Point3Transform(&p, &half, &p);  // in place
    ExpectPoint(p, 1, 2, 3, 0.0);

    Matrix44 persp = MakeMatrix({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 1, 0});
    Point3 q(1, 1, 2);
    Point3 out;
    // Before division the point (1, 1, 2) maps to (2, 3, 5) with w = z = 2, hence (1, 1.5, 2.5).
    Matrix44MapPoint(&out, &persp, &q);
    ExpectPoint(out, 1.0, 1.5, 2.5);

    // Vectors ignore translation and the projective row.
    Vector3 v(1, 2, 3);
    Vector3 w;
    Vector3Transform(&w, &persp, &v);
    EXPECT_FALSE(Vector3Differs(w, v));
    // A vector is not divided by m33, so the matrix that halved the point above leaves v
    // unchanged.
    const Vector3 copy = TransformVectorBy(&half, &v);
    EXPECT_FALSE(Vector3Differs(copy, v));

    Matrix44 rot;
    RotationMatrixZ(QuarterTurn, rot.m);
    Vector3TransformBy(&v, &rot);
    EXPECT_NEAR(v.x, -2, kEps);
    EXPECT_NEAR(v.y, 1, kEps);
    EXPECT_NEAR(v.z, 3, kEps);
}

TEST(MatrixTransform, RowFormIsColumnFormOfTranspose) {
    // In row form column 3 supplies the divisor. For the point below, w = 0.1 * 1 + 0.2 * (-2) +
    // 0.3 * 0.5 + 2 = 1.85, so the division really takes part.
    const Matrix44 m = MakeMatrix({1, 2, 0, 0.1, 0, 1, 3, 0.2, 4, 0, 1, 0.3, 5, 6, 7, 2});
    Matrix44 mt;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) mt.At(r, c) = m.At(c, r);
    }
    const Point3 p(1, -2, 0.5);
    Point3 row, col;
    Point3TimesMatrix(&row, &p, &m);
    Point3Transform(&col, &mt, &p);
    ExpectPoint(row, col.x, col.y, col.z);
    Point3 inPlace = p;
    Point3TimesMatrixInPlace(&inPlace, &m);
    ExpectPoint(inPlace, col.x, col.y, col.z, 0.0);

    // No division when column 3 is exactly (0, 0, 0, 1), whatever the last row holds.
    Matrix44 tr;
    // For row vectors the last row is the translation, so x becomes 1 + 10 = 11. In column form
    // the same entry would belong to the projective row.
    tr.At(3, 0) = 10;
    Point3 moved(1, 1, 1);
    Point3TimesMatrixInPlace(&moved, &tr);
    ExpectPoint(moved, 11, 1, 1, 0.0);

    const Vector3 v(1, 2, 3);
    Vector3 vr, vc;
    Vector3TimesMatrix(&vr, &v, &m);
    Vector3Transform(&vc, &mt, &v);
    EXPECT_FALSE(Vector3Differs(vr, vc));
    Vector3 vi = v;
    Vector3TimesMatrixInPlace(&vi, &m);
    EXPECT_FALSE(Vector3Differs(vi, vc));
}

// --- Scale3 --------------------------------------------------------------------------------------------

TEST(Scale3, ValuesReciprocalAndUniformity) {
    Scale3 s;
    EXPECT_EQ(s.sx, 1.0);
    // Powers of two have exact reciprocals, which allows EXPECT_EQ below.
    Scale3Init(&s, 2, 4, -8);
    Scale3Reciprocal(&s, &s);
    EXPECT_EQ(s.sx, 0.5);
    EXPECT_EQ(s.sy, 0.25);
    EXPECT_EQ(s.sz, -0.125);
    Scale3 u;
    Scale3Uniform(&u, 3);
    Scale3Assign(&s, &u);
    EXPECT_EQ(s.sz, 3.0);
    Scale3Default(&s);
    EXPECT_EQ(s.sy, 1.0);

    struct Case {
        double sx, sy, sz, t;
        int uniform;
    };
    // The last column is the expected answer. 1.1 - 1 is slightly more than 0.1 in binary, hence
    // the extra 1e-12. The 0.09 rows move the odd factor through all three places, and (2, 2, -2)
    // differs by 4 because signs count.
    const Case cases[] = {
        {1, 1, 1, 0, 1},      {1, 1, 1.1, 0.1 + 1e-12, 1}, {1, 1, 1.1, 0.09, 0},
        {1.1, 1, 1, 0.09, 0}, {1, 1.1, 1, 0.09, 0},        {2, 2, -2, 1, 0},
    };
    for (const Case& c : cases) {
        Scale3Init(&s, c.sx, c.sy, c.sz);
        EXPECT_EQ(Scale3IsUniform(&s, c.t), c.uniform) << c.sx << " " << c.sy << " " << c.sz;
    }
}

// --- Quaternion ----------------------------------------------------------------------------------------

TEST(Quaternion, AxisAngleMatchesRotationMatrices) {
    struct Case {
        Vector3 axis;
        void (*rotation)(double, double*);
    };
    // None of the axes has unit length, so a match with the direct matrices requires the axis to
    // be normalised first.
    const Case cases[] = {{Vector3(2, 0, 0), RotationMatrixX},
                          {Vector3(0, 5, 0), RotationMatrixY},
                          {Vector3(0, 0, 0.5), RotationMatrixZ}};
    for (const Case& c : cases) {
        for (double angle : {0.3, -1.2, 2.9}) {
            Quaternion q;
            QuaternionSetAxisAngle(&q, angle, &c.axis);
            Matrix44 fromQ;
            Matrix44FromQuaternion(&q, &fromQ);
            Matrix44 direct;
            c.rotation(angle, direct.m);
            EXPECT_TRUE(Matrix44Near(&fromQ, &direct, kEps)) << angle;
        }
    }
    Matrix44 rz;
    RotationMatrixZ(QuarterTurn, rz.m);
    Point3 p(1, 0, 0);
    Point3TransformBy(&p, &rz);
    ExpectPoint(p, 0, 1, 0);  // counter-clockwise
}

// The quaternion product must follow the matrix order: qa times qb turns by qb first and then by
// qa. Axes that are not parallel make the order matter.
TEST(Quaternion, ProductComposesRotations) {
    const Vector3 a1(1, 2, 0.5), a2(-0.3, 0.2, 1);
    Quaternion qa, qb;
    QuaternionFromAxisAngle(&qa, 0.8, &a1);
    QuaternionFromAxisAngle(&qb, -1.9, &a2);
    Quaternion qab;
    QuaternionProduct(&qab, &qa, &qb);
    Matrix44 ma, mb, mab, expected;
    Matrix44FromQuaternion(&qa, &ma);
    Matrix44FromQuaternion(&qb, &mb);
    Matrix44FromQuaternion(&qab, &mab);
    Matrix44Multiply(&expected, &ma, &mb);
    EXPECT_TRUE(Matrix44Near(&mab, &expected, kEps));

    Quaternion alias = qa;
    QuaternionMultiply(&alias, &alias, &qb);  // out is this
    EXPECT_NEAR(alias.w, qab.w, 1e-15);
    EXPECT_NEAR(alias.x, qab.x, 1e-15);
    Quaternion alias2 = qb;
    QuaternionProduct(&alias2, &qa, &alias2);  // out is b
    EXPECT_NEAR(alias2.y, qab.y, 1e-15);
    EXPECT_NEAR(alias2.z, qab.z, 1e-15);

    // The negated quaternion is the same rotation.
    Quaternion n;
    QuaternionAssign(&n, &qab);
    QuaternionNegate(&n);
    EXPECT_EQ(n.w, -qab.w);
    // The matrix depends only on products of two components, so flipping all four signs cancels
    // out.
    Matrix44FromQuaternion(&n, &mab);
    EXPECT_TRUE(Matrix44Near(&mab, &expected, kEps));
}

// The axis argument is both input and output. On entry it tells which of the two opposite axes the
// caller prefers; on return it holds the axis that goes with the returned angle. A zero rotation
// has no axis, so the caller's value stays.
TEST(Quaternion, ToAxisAngle) {
    Quaternion id;
    Vector3 axis(0.2, 0.3, -4);
    EXPECT_EQ(QuaternionToAxisAngle(&id, &axis), 0.0);
    EXPECT_FALSE(Vector3Differs(axis, Vector3(0.2, 0.3, -4)));  // kept

    Quaternion q;
    const Vector3 z(0, 0, 1);
    QuaternionFromAxisAngle(&q, 1.0, &z);
    Vector3 same(0, 0, 1);
    EXPECT_NEAR(QuaternionToAxisAngle(&q, &same), 1.0, kEps);
    EXPECT_NEAR(same.z, 1.0, kEps);

    Vector3 opposite(0, 0, -1);  // the caller asks for the axis along -z: flipped, 2 pi - angle
    EXPECT_NEAR(QuaternionToAxisAngle(&q, &opposite), FullTurn - 1.0, kEps);
    EXPECT_NEAR(opposite.z, -1.0, kEps);
    EXPECT_NEAR(opposite.x, 0.0, kEps);
}

// The trace of a rotation is 1 + 2 cos(angle). At 0.5 it is about 2.76, but at a half turn it is
// -1 and w is 0, so the other components cannot be found by dividing by w. The remaining cases
// vary which axis component is largest, and thus which one is a sound divisor.
TEST(Quaternion, FromMatrixRoundTripsEveryBranch) {
    struct Case {
        const char* name;
        Vector3 axis;
        double angle;
    };
    const Case cases[] = {
        {"positive trace", Vector3(1, 2, 3), 0.5},
        {"half turn about x", Vector3(1, 0, 0), HalfTurn},
        {"half turn about y", Vector3(0, 1, 0), HalfTurn},
        {"half turn about z", Vector3(0, 0, 1), HalfTurn},
        {"large angle, x largest", Vector3(1, 0.2, -0.1), 2.8},
        {"large angle, y largest", Vector3(0.1, -1, 0.3), 2.7},
        {"large angle, z largest", Vector3(-0.2, 0.1, 1), 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        QuaternionFromAxisAngle(&q, c.angle, &c.axis);
        Matrix44 m;
        Matrix44FromQuaternion(&q, &m);
        Quaternion back;
        QuaternionFromMatrix(&back, m.m);
        // q and -q are the same rotation: compare the matrices.
        Matrix44 m2;
        Matrix44FromQuaternion(&back, &m2);
        EXPECT_TRUE(Matrix44Near(&m, &m2, kEps));
        EXPECT_NEAR(back.w * back.w + back.x * back.x + back.y * back.y + back.z * back.z, 1.0, kEps);
    }
}

// For opposite directions each perpendicular axis gives a valid half turn, so the hint has to
// settle the choice. The inputs need not have unit length.
TEST(Quaternion, BetweenDirections) {
    struct Case {
        const char* name;
        Vector3 a, b, hint;
        Vector3 expectedAxis;  // unit
        double expectedAngle;
    };
    // The hint (1, 1, 0) is not perpendicular to a and cannot serve as the axis itself; (0, 1, 0)
    // is expected. For equal directions the sine is 0, so the listed axis has no effect.
    const Case cases[] = {
        {"general", Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(), Vector3(0, 0, 1), QuarterTurn},
        {"same direction", Vector3(1, 1, 0), Vector3(2, 2, 0), Vector3(), Vector3(), 0.0},
        {"opposite, perpendicular hint", Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1),
         Vector3(0, 0, 1), HalfTurn},
        {"opposite, unusable hint", Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
         HalfTurn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        QuaternionBetween(&c.a, &q, &c.b, &c.hint);
        // Components are compared directly, which also fixes the sign that a rotation alone leaves
        // open. A quarter turn about z expects w and z of about 0.7071.
        EXPECT_NEAR(q.w, Cosine(c.expectedAngle / 2), kEps);
        const double s = Sine(c.expectedAngle / 2);
        EXPECT_NEAR(q.x, s * c.expectedAxis.x, kEps);
        EXPECT_NEAR(q.y, s * c.expectedAxis.y, kEps);
        EXPECT_NEAR(q.z, s * c.expectedAxis.z, kEps);
        // It turns a into b's direction.
        Matrix44 m;
        Matrix44FromQuaternion(&q, &m);
        Vector3 turned;
        Vector3Transform(&turned, &m, &c.a);
        EXPECT_TRUE(DirectionsEqual(turned, c.b, 1e-9));
    }
}

// --- Matrix33 ------------------------------------------------------------------------------------------

TEST(Matrix33, InverseTransposeMultiplyTranslation) {
    Matrix33 m;
    // The determinant is 25, so the inverse exists, and the matrix is not symmetric, so a
    // transpose that did nothing would be noticed.
    const double vals[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4};
    for (int i = 0; i < 9; ++i) m.m[i] = vals[i];
    Matrix33 inv;
    Matrix33Inverse(&m, &inv);
    Matrix33 p;
    Matrix33Multiply(&p, &m, &inv);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.At(r, c), r == c ? 1.0 : 0.0, kEps);
    }
    Matrix33 self = m;
    Matrix33Inverse(&self, &self);  // in place
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(self.m[i], inv.m[i], 1e-15);

    Matrix33 t = m;
    // In place, each mirrored pair has to be swapped; overwriting one entry first would lose its
    // partner.
    Matrix33Transpose(&t, &t);
    EXPECT_EQ(t.At(0, 1), 0.0);
    EXPECT_EQ(t.At(1, 0), 1.0);
    EXPECT_EQ(t.At(0, 2), 1.0);

    // Multiply with out aliasing an operand, against a fresh product.
    Matrix33 expected;
    Matrix33Multiply(&expected, &m, &t);
    Matrix33 a;
    Matrix33Assign(&a, &m);
    Matrix33Multiply(&a, &a, &t);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.m[i], expected.m[i]);

    Matrix33 tr;
    // A 3 x 3 matrix moves 2D points, with the offset in column 2.
    const Vector2 v(3, -4);
    Matrix33Translation(&v, &tr);
    EXPECT_EQ(tr.At(0, 2), 3.0);
    EXPECT_EQ(tr.At(1, 2), -4.0);
    EXPECT_EQ(tr.At(2, 2), 1.0);
    EXPECT_EQ(tr.At(0, 0), 1.0);
}

// --- Raw helpers ---------------------------------------------------------------------------------------

TEST(MatrixRaw, RigidInverseAndPlainTransforms) {
    double rot[16];
    RotationMatrixY(0.6, rot);
    double tr[16];
    const double v[3] = {1, -2, 3};
    TranslationMatrix44(v, tr);
    double rigid[16];
    // Rotates first and then translates, so column 3 of the result is exactly v.
    Multiply44(tr, rot, rigid);
    double inv[16];
    RigidInverse44(rigid, inv);
    Matrix44 prod;
    Multiply44(rigid, inv, prod.m);
    ExpectIdentity(prod, kEps);

    double p[3] = {1, 0, 0};
    TransformPointPlain(p, rigid, p);
    double q[3] = {1, 0, 0};
    TransformPoint34Raw(q, rigid, q);
    // The turn about y takes (1, 0, 0) to (cos 0.6, 0, -sin 0.6), and adding (1, -2, 3) gives
    // about (1.825, -2, 2.435).
    EXPECT_NEAR(p[0], 1 + Cosine(0.6), kEps);
    EXPECT_NEAR(p[2], 3 - Sine(0.6), kEps);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], q[i]);

    double w[3] = {1, 0, 0};
    TransformVectorPlain(w, rigid, w);
    double w2[3] = {1, 0, 0};
    TransformVector34Raw(w2, rigid, w2);
    EXPECT_NEAR(w[0], Cosine(0.6), kEps);
    EXPECT_NEAR(w[2], -Sine(0.6), kEps);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w[i], w2[i]);
}

TEST(MatrixRaw, AffineCopyColumnAndCopy) {
    // All 16 values differ, so a mixed-up row, column or index cannot go unnoticed.
    const Matrix44 src = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Point3 col;
    GetMatrixColumn(&col, src.m, 3);
    ExpectPoint(col, 4, 8, 12, 0.0);
    Matrix44 out = src;
    // The first twelve entries stay and the last row 13, 14, 15, 16 becomes 0, 0, 0, 1.
    Matrix44AffineCopy(out.m, out.m);  // in place
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out.m[i], src.m[i]);
    EXPECT_EQ(out.At(3, 0), 0.0);
    EXPECT_EQ(out.At(3, 2), 0.0);
    EXPECT_EQ(out.At(3, 3), 1.0);
    Matrix44 c;
    Matrix44CopyRaw(c.m, src.m);
    EXPECT_TRUE(Matrix44Near(&c, &src, 0.0));
    Matrix44Copy(&c, &IdentityMatrix44);
    Matrix44 id = src;
    Matrix44SetIdentity(&id);
    EXPECT_TRUE(Matrix44Near(&c, &id, 0.0));
}

// Close to Z the cross product of world Z with the normal almost vanishes and gives no reliable x
// axis, which is why world Y serves as the reference there.
TEST(MatrixRaw, ArbitraryAxisFrame) {
    struct Case {
        const char* name;
        Vector3 n;
        bool identity;
    };
    const Case cases[] = {
        {"+Z", Vector3(0, 0, 1), true},
        {"+Z, scaled and tilted below the factor", Vector3(1e-12, -1e-12, 5), true},
        {"+Z, tilted just beyond the factor", Vector3(1e-9, 0, 1), false},
        {"-Z", Vector3(0, 0, -1), false},
        {"close to Z, world Y reference", Vector3(0.01, 0.01, 1), false},
        {"tilted, world Z reference", Vector3(0.3, 0.4, 1), false},
        {"horizontal", Vector3(1, 0, 0), false},
        {"not normalised", Vector3(0, -3, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix44 m;
        ArbitraryAxisMatrix44(c.n.Data(), m.m);
        if (c.identity) {
            EXPECT_TRUE(Matrix44Near(&m, &IdentityMatrix44, 0.0));
            continue;
        }
        // An orthonormal right-handed frame whose column 0 is the arbitrary-axis x axis and column 2 n.
        EXPECT_TRUE(Matrix44IsSimilarity(&m, kEps));
        // Similarity leaves one common column length s, and the determinant is then s cubed,
        // negative if mirrored. A value of 1 therefore settles both unit length and
        // right-handedness.
        EXPECT_NEAR(Matrix44Determinant3(&m), 1.0, kEps);
        Vector3 x, y, z;
        Matrix44GetAxes(&m, nullptr, &x, &y, &z);
        Vector3 expectedX;
        // ASSERT stops the test here, because expectedX means nothing unless the call returned 0.
        ASSERT_EQ(ExtrusionXAxis(&expectedX, c.n), 0);
        EXPECT_TRUE(Vector3Near(x, expectedX, kEps));
        EXPECT_TRUE(Vector3Near(z, Vector3Unit(c.n), kEps));
        EXPECT_EQ(m.At(3, 3), 1.0);
        EXPECT_EQ(m.At(3, 0), 0.0);
    }
}

TEST(MatrixRaw, PerpendicularPair) {
    struct Case {
        Vector3 axis;
        int zeroIndex;  // the component of first that must be 0
    };
    // The zero goes where the axis component is smallest in magnitude, and ties go to the lowest
    // index: (3, 0, 0) gives 1 and (0, 0, -2) gives 0. For (1, 2, 3) first must be parallel to (0,
    // 3, -2), whose dot product with the axis is 6 - 6 = 0.
    const Case cases[] = {
        {Vector3(3, 0, 0), 1},   {Vector3(3, 1, 2), 1}, {Vector3(3, 2, 1), 2}, {Vector3(0, 3, 0), 0},
        {Vector3(1, 2, 3), 0},   {Vector3(2, 1, 3), 1}, {Vector3(0, 0, -2), 0}, {Vector3(1, 1, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis.x << " " << c.axis.y << " " << c.axis.z);
        // The call normalises its axis argument, so it gets a copy and c.axis remains for the
        // comparison.
        Vector3 axis = c.axis;
        Vector3 first, second;
        ASSERT_EQ(PerpendicularPair(first.Data(), second.Data(), axis.Data()), 1);
        EXPECT_TRUE(Vector3Near(axis, Vector3Unit(c.axis), kEps));  // normalised in place
        EXPECT_EQ(first.Data()[c.zeroIndex], 0.0);
        EXPECT_NEAR(Vector3Length(first), 1.0, kEps);
        EXPECT_NEAR(Vector3Length(second), 1.0, kEps);
        EXPECT_NEAR(Vector3Dot(first, axis), 0.0, kEps);
        EXPECT_NEAR(Vector3Dot(second, axis), 0.0, kEps);
        EXPECT_NEAR(Vector3Dot(first, second), 0.0, kEps);
        // Fixes the sign of second, which the perpendicularity checks leave open: second, first
        // and axis form a right-handed set.
        EXPECT_TRUE(Vector3Near(second, Vector3Cross(first, axis), kEps));
    }
    Vector3 zero;
    Vector3 first(9, 9, 9), second;
    // A zero axis has no direction to normalise, and the return value 0 reports that.
    EXPECT_EQ(PerpendicularPair(first.Data(), second.Data(), zero.Data()), 0);
}

}  // namespace
}  // namespace matrix_test
}  // namespace drafter
