// The program's attributes: identity by level, duplicates, transforms, and how the body operations carry
// an edge's attribute (copy duplicates, transform transforms, deletion deletes).
#include "modelling/kernel/attributes.h"

#include <gtest/gtest.h>

#include "modelling/display/body_queries.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace attributes_test {

TEST(Attributes, IdentityByLevelWalksTheDerivation) {
    PointSetAttribute set;
    ProgramAttributeBase base;
    struct Row {
        const ProgramAttributeBase* attribute;
        int level;
        int expect;
    };
    const Row rows[] = {
        {&set, 0, kPointSetAttributeId},
        {&set, 3, kPointSetAttributeId},
        {&set, 4, -1},
        {&set, -1, kProgramAttributeBaseId},
        {&set, -2, kAttributeKernelBaseId},
        {&set, 2, kProgramAttributeBaseId},
        {&set, 1, kAttributeKernelBaseId},
        {&set, -3, -1},
        {&base, 0, kProgramAttributeBaseId},
        {&base, 2, kProgramAttributeBaseId},
        {&base, 3, -1},
        {&base, -1, kAttributeKernelBaseId},
        {&base, 1, kAttributeKernelBaseId},
    };
    for (const Row& row : rows) EXPECT_EQ(row.expect, row.attribute->Identity(row.level)) << row.level;
    EXPECT_EQ(&set, PointSetAttributeOf(&set));
    EXPECT_EQ(nullptr, PointSetAttributeOf(&base));
}

TEST(Attributes, DuplicateOwnsItsCopiesAndCopyFromFollowsTheOther) {
    const Point3 points[3] = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    const Vector3 tangents[2] = {{1, 0, 0}, {0, 0, 0}};
    PointSetAttribute original(3, points, tangents, 0.25);
    ProgramAttributeBase* copy = original.Duplicate();
    PointSetAttribute* set = PointSetAttributeOf(copy);
    ASSERT_NE(nullptr, set);
    original.SetFitPointAt(1, Point3(9, 9, 9));
    EXPECT_EQ(3, set->FitPointCount());
    EXPECT_EQ(2.0, set->FitPointAt(1).y);
    EXPECT_EQ(1.0, set->TangentAt(0).x);
    EXPECT_EQ(0.25, set->Tolerance());
    EXPECT_NE(original.FitPoints(), set->FitPoints());
    // A default attribute has no points and no tangents; copying it back empties the copy.
    PointSetAttribute empty;
    EXPECT_EQ(kPointSetDefaultTolerance, empty.Tolerance());
    set->CopyFrom(empty);
    EXPECT_EQ(0, set->FitPointCount());
    EXPECT_EQ(nullptr, set->Tangents());
    set->CopyFrom(*set);
    delete copy;
}

TEST(Attributes, TransformMovesPointsAndTurnsOnlyGivenTangents) {
    const Point3 points[2] = {{1, 0, 0}, {0, 1, 0}};
    const Vector3 tangents[2] = {{1, 0, 0}, {0, 0, 0}};
    PointSetAttribute set(2, points, tangents, 0.0);
    KernelTransform t;  // a quarter turn about z, then a shift by (10, 0, 0)
    t.rotation[0][0] = 0;
    t.rotation[0][1] = -1;
    t.rotation[1][0] = 1;
    t.rotation[1][1] = 0;
    t.translation = Vector3(10, 0, 0);
    set.Transform(t);
    EXPECT_NEAR(10.0, set.FitPointAt(0).x, 1e-12);
    EXPECT_NEAR(1.0, set.FitPointAt(0).y, 1e-12);
    EXPECT_NEAR(9.0, set.FitPointAt(1).x, 1e-12);
    EXPECT_NEAR(0.0, set.TangentAt(0).x, 1e-12);
    EXPECT_NEAR(1.0, set.TangentAt(0).y, 1e-12);
    EXPECT_EQ(0.0, set.TangentAt(1).x);  // a zero tangent stays zero (not shifted)
    EXPECT_EQ(0.0, set.TangentAt(1).y);
}

class AttributeCarry : public KernelSessionTest {
protected:
    static KernelBody* Segment() {
        const Point3 ends[2] = {{0, 0, 0}, {1, 0, 0}};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(2, ends, nullptr, &wire));
        return wire;
    }
    static PointSetAttribute* FitOf(KernelBody* body) {
        return PointSetAttributeOf(KernelEdgeAttribute(CurveBodyEdge(KernelBodyEntity(body))));
    }
};

TEST_F(AttributeCarry, CopyDuplicatesTransformMovesAndDeletionFrees) {
    KernelBody* wire = Segment();
    const Point3 points[2] = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_EQ(kModelOk, KernelEdgeAttach(CurveBodyEdge(KernelBodyEntity(wire)),
                                         new PointSetAttribute(2, points, nullptr, 0.5)));
    ASSERT_NE(nullptr, FitOf(wire));

    KernelBody* copy = nullptr;
    ASSERT_EQ(kModelOk, KernelCopyBody(wire, &copy));
    ASSERT_NE(nullptr, FitOf(copy));
    EXPECT_NE(FitOf(wire), FitOf(copy));  // each body owns its own

    Matrix44 shift;
    shift.At(0, 3) = 5;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(copy, shift));
    ASSERT_NE(nullptr, FitOf(copy));
    EXPECT_NEAR(6.0, FitOf(copy)->FitPointAt(1).x, 1e-12);
    EXPECT_NEAR(1.0, FitOf(wire)->FitPointAt(1).x, 1e-12);
    EXPECT_EQ(0.5, FitOf(copy)->Tolerance());

    // Moving the edge's ends rebuilds it in place: the attribute goes with it.
    KernelEntity* edge = CurveBodyEdge(KernelBodyEntity(copy));
    ASSERT_EQ(kModelOk, EdgeMoveEnds(edge, 0.25, 0.75));
    EXPECT_NE(nullptr, FitOf(copy));

    // Detaching hands it over; attaching to a standalone edge is refused (and deletes it).
    ProgramAttributeBase* taken = KernelEdgeDetach(CurveBodyEdge(KernelBodyEntity(copy)));
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(nullptr, FitOf(copy));
    EXPECT_EQ(kModelFailed, KernelEdgeAttach(nullptr, taken));

    // Joining moves the consumed body's attribute into the other one.
    ASSERT_EQ(kModelOk, KernelJoinBodies(wire, copy));
    // The body's deletion deletes the attribute (the leak check at exit sees a lost one).
    KernelDeleteEntity(KernelBodyEntity(copy));
}

}  // namespace attributes_test
}  // namespace drafter
