// Booleans of a body lying wholly inside another: each type, curved and flat bodies on either side, against
// the volumes and areas of their formulas, signs included (a result turned inside out measures negative).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "modelling/kernel/kernel.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace nested_boolean_test {

constexpr double kPi = 3.141592653589793238462643383279502884;

struct Measured {
    double volume = 0.0;
    double area = 0.0;
};

Measured MeasureOf(KernelBody* body) {
    Measured m;
    double length = 0.0, accuracy = 0.0;
    Point3 centroid, low, high;
    double tensor[3][3] = {};
    double principal[3] = {};
    Vector3 axes[3];
    EXPECT_EQ(kModelOk, KernelMassProperties(body, &length, &m.area, &m.volume, &centroid, tensor, principal,
                                             axes, &low, &high, &accuracy));
    return m;
}

// A body of the table with its volume and area by formula; all are centred on the origin.
struct Shape {
    const char* name;
    std::function<int(KernelBody**)> make;
    double volume;
    double area;
};

const double kSlant = std::sqrt(1.0 + 4.0);  // the cone's side: radius 1, height 2

const Shape kSphere{"sphere r1", [](KernelBody** out) { return KernelMakeSphere(1.0, out); }, 4.0 * kPi / 3.0,
                    4.0 * kPi};
const Shape kTorus{"torus 1.2/0.4", [](KernelBody** out) { return KernelMakeTorus(1.2, 0.4, out); },
                   2.0 * kPi* kPi * 1.2 * 0.4 * 0.4, 4.0 * kPi* kPi * 1.2 * 0.4};
const Shape kCone{"cone r1 h2", [](KernelBody** out) { return KernelMakeCone(2.0, 1.0, 1.0, 0.0, out); },
                  2.0 * kPi / 3.0, kPi + kPi* kSlant};
const Shape kFrustum{
    "frustum r1/0.5 h2", [](KernelBody** out) { return KernelMakeCone(2.0, 1.0, 1.0, 0.5, out); },
    2.0 * kPi / 3.0 * (1.0 + 0.5 + 0.25), kPi*(1.0 + 0.25) + kPi * 1.5 * std::sqrt(0.25 + 4.0)};
const Shape kSmallBox{"box 1", [](KernelBody** out) { return KernelMakeBox(1.0, 1.0, 1.0, out); }, 1.0, 6.0};
const Shape kBigBox{"box 4", [](KernelBody** out) { return KernelMakeBox(4.0, 4.0, 4.0, out); }, 64.0, 96.0};
const Shape kBigSphere{"sphere r2", [](KernelBody** out) { return KernelMakeSphere(2.0, out); },
                       32.0 * kPi / 3.0, 16.0 * kPi};
const Shape kBigTorus{"torus 3/1.5", [](KernelBody** out) { return KernelMakeTorus(3.0, 1.5, out); },
                      2.0 * kPi* kPi * 3.0 * 1.5 * 1.5, 4.0 * kPi* kPi * 3.0 * 1.5};

class NestedBoolean : public KernelSessionTest {
protected:
    KernelBody* Make(const Shape& shape) {
        KernelBody* body = nullptr;
        EXPECT_EQ(kModelOk, shape.make(&body)) << shape.name;
        return body;
    }
};

// Each pair: an inner body wholly inside an outer one, moved by (x, y, z) from the origin, and the area of
// the inner body's faces that lie on the outer one's (taken out of both by a subtraction). Many touch the
// outer body from inside (at points, along a circle or over whole faces), where the kernel's merge of split
// faces has turned results inside out.
struct Pair {
    const Shape* inner;
    const Shape* outer;
    double x, y, z;
    double shared;
};

const Pair kPairs[] = {
    {&kSphere, &kBigBox, 0, 0, 0, 0},         {&kSphere, &kBigBox, 1, 1, 1, 0},
    {&kSphere, &kBigBox, 0, 0, -1, 0},        {&kTorus, &kBigBox, 0, 0, 0, 0},
    {&kTorus, &kBigBox, 0.4, 0.4, 1.6, 0},    {&kCone, &kBigBox, 0, 0, 0, 0},
    {&kCone, &kBigBox, 1, 1, 1, 0},           {&kFrustum, &kBigBox, 0, 0, 0, 0},
    {&kFrustum, &kBigBox, 1, 1, 1, kPi / 4},  {&kSmallBox, &kBigBox, 0, 0, 0, 0},
    {&kSmallBox, &kBigBox, 1.5, 1.5, 1.5, 3}, {&kSmallBox, &kBigSphere, 0, 0, 0, 0},
    {&kSphere, &kBigSphere, 0, 0, 0, 0},      {&kSphere, &kBigSphere, 1, 0, 0, 0},
    {&kCone, &kBigSphere, 0, 0, 0, 0},        {&kSmallBox, &kBigTorus, 3, 0, 0, 0},
};

enum Role { kInnerIsTool, kInnerIsBlank };
enum Expect { kOuter, kInner, kOuterLessInner, kNothing };

TEST_F(NestedBoolean, EachTypeGivesTheFormulaVolumeAndAreaWithTheirSigns) {
    struct Row {
        int type;
        Role role;
        Expect expect;
    };
    const Row rows[] = {
        {kCsgOpUnion, kInnerIsTool, kOuter},
        {kCsgOpUnion, kInnerIsBlank, kOuter},
        {kCsgOpIntersect, kInnerIsTool, kInner},
        {kCsgOpIntersect, kInnerIsBlank, kInner},
        {kCsgOpSubtract, kInnerIsTool, kOuterLessInner},
        {kCsgOpSubtract, kInnerIsBlank, kNothing},
    };
    for (const Pair& pair : kPairs) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << pair.inner->name << " at " << pair.x << "," << pair.y << ","
                                            << pair.z << " in " << pair.outer->name << ", type " << row.type
                                            << (row.role == kInnerIsTool ? ", inner tool" : ", inner blank"));
            KernelBody* inner = Make(*pair.inner);
            KernelBody* outer = Make(*pair.outer);
            ASSERT_TRUE(inner && outer);
            Matrix44 move;
            move.At(0, 3) = pair.x;
            move.At(1, 3) = pair.y;
            move.At(2, 3) = pair.z;
            ASSERT_EQ(kModelOk, KernelTransformBody(inner, move));
            KernelBody* tool = row.role == kInnerIsTool ? inner : outer;
            KernelBody*& blank = Variable(row.role == kInnerIsTool ? outer : inner);
            ASSERT_EQ(kModelOk, KernelBoolean(row.type, &tool, &blank));
            EXPECT_EQ(nullptr, tool);
            if (row.expect == kNothing) {
                EXPECT_EQ(nullptr, blank);
                continue;
            }
            ASSERT_NE(nullptr, blank);
            double volume = pair.outer->volume, area = pair.outer->area;
            if (row.expect == kInner) {
                volume = pair.inner->volume;
                area = pair.inner->area;
            } else if (row.expect == kOuterLessInner) {
                volume = pair.outer->volume - pair.inner->volume;
                area = pair.outer->area + pair.inner->area - 2.0 * pair.shared;
            }
            const Measured m = MeasureOf(blank);
            EXPECT_NEAR(volume, m.volume, 1e-4 * volume);
            EXPECT_NEAR(area, m.area, 1e-4 * area);
            EXPECT_EQ(kModelOk, KernelBodyCheck(blank));
        }
    }
}

// The result of a nested boolean is a sound operand for the next one: the inner body (touching the box from
// inside) as the intersection gives it cuts its own shape out of a fresh box. A face merged into one with no
// edges at all was taken as empty here, and an inside-out body added its volume instead.
TEST_F(NestedBoolean, ANestedResultCutsItsShapeOutOfTheOuterBody) {
    for (const Pair& pair : {kPairs[1], kPairs[4], kPairs[6]}) {
        SCOPED_TRACE(pair.inner->name);
        KernelBody*& piece = Variable(Make(*pair.inner));
        Matrix44 move;
        move.At(0, 3) = pair.x;
        move.At(1, 3) = pair.y;
        move.At(2, 3) = pair.z;
        ASSERT_EQ(kModelOk, KernelTransformBody(piece, move));
        KernelBody*& box = Variable(Make(*pair.outer));
        ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpIntersect, &box, &piece));  // the inner body alone
        ASSERT_NE(nullptr, piece);
        KernelBody*& blank = Variable(Make(*pair.outer));
        ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpSubtract, &piece, &blank));
        ASSERT_NE(nullptr, blank);
        const double volume = pair.outer->volume - pair.inner->volume;
        const double area = pair.outer->area + pair.inner->area - 2.0 * pair.shared;
        const Measured m = MeasureOf(blank);
        EXPECT_NEAR(volume, m.volume, 1e-4 * volume);
        EXPECT_NEAR(area, m.area, 1e-4 * area);
        EXPECT_EQ(kModelOk, KernelBodyCheck(blank));
    }
}

}  // namespace nested_boolean_test
}  // namespace drafter
