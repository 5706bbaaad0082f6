// Tests of the solid entity through the public solid: size checks of the primitives, booleans that keep
// each solid's colour on its faces, interference, attaching, mass properties, the kernel pair operation,
// and solids saved in a drawing, read back and saved again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_solid.h"
#include "modelling/entities/model_startup.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "modelling/model_classes.h"
#include "tests/drawingfile/drawing_world_fixture.h"
#include "tests/modelling/model_drawing_world.h"
#include "tests/entities/undo_capture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace model_solid_test {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// Fixture for solids that are either free or filed in a drawing. Free ones stay in owned_ and are
// deleted at the end; one that goes into a drawing has to be released from the list first.
class SolidWorld : public ModelDrawingWorld {
protected:
    void TearDown() override {
        // Free solids are deleted before the base class tears down its world, so none of them
        // outlives it.
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        ModelDrawingWorld::TearDown();
    }
    // A new solid, deleted at the end of the test unless it went into a drawing (Release).
    ApiSolid* NewSolid() {
        ApiSolid* solid = ApiSolidCreate();
        EXPECT_NE(nullptr, solid);
        if (solid) owned_.push_back(solid);
        return solid;
    }
    // Has to be called for a solid about to enter a drawing; otherwise TearDown would delete an
    // object that the drawing also holds. An object not in the list is ignored.
    void Release(ApiObject* object) {
        for (auto it = owned_.begin(); it != owned_.end(); ++it)
            if (*it == object) {
                // Erasing invalidates the iterator, so the loop is left at once.
                owned_.erase(it);
                return;
            }
    }
    // A box of the sizes centred on the point, in the colour.
    ApiSolid* Box(double a, double b, double c, const Point3& centre, int colour = 256) {
        ApiSolid* solid = NewSolid();
        EXPECT_EQ(kModelOk, ApiSolidMakeBox(solid, a, b, c));
        // The primitive is built around the origin and then moved. Only the last column, the
        // translation, is set; the rest relies on the matrix starting as the identity.
        Matrix44 move;
        move.At(0, 3) = centre.x;
        move.At(1, 3) = centre.y;
        move.At(2, 3) = centre.z;
        EXPECT_EQ(kStatusOk, ApiEntityTransformBy(solid, move));
        EXPECT_EQ(kStatusOk, ApiEntitySetColorIndex(solid, colour));
        return solid;
    }
    // The colours the faces of the solid carry (0 for an untagged face).
    static std::multiset<int> FaceColours(ApiSolid* solid) {
        // A multiset keeps one entry per face, so its size is the number of faces and count()
        // tells how many carry a colour.
        std::multiset<int> colours;
        ModelSolid* impl = ModelSolidOf(solid);
        if (!impl) return colours;
        // The solid itself remembers how far the walk has come, so each walk begins with a reset.
        impl->SubentityCursorReset(kSubentityFace);
        SubentityId id;
        while (impl->SubentityNext(&id, kSubentityFace) == kModelOk) colours.insert(impl->SubentityColor(id));
        return colours;
    }
    std::vector<ApiObject*> owned_;
};

// ---- Size checks --------------------------------------------------------------------------------------

TEST_F(SolidWorld, PrimitivesRefuseSizesAtTheResolutionAndBuildJustAbove) {
    const double r = KernelResolution();
    // A size equal to the resolution is still refused; twice the resolution is the smallest size
    // tried that must build.
    const double above = r * 2;
    using Make = std::function<int(ApiSolid*)>;
    // Signs matter differently for each primitive. A box refuses a negative size, while a wedge
    // takes it as mirrored and refuses only a size too close to zero. A torus with a negative
    // major radius needs a larger minor one: -2 + 1.5 is below zero and refused, -2 + 3 = 1
    // builds.
    const struct {
        const char* name;
        Make make;
        int expected;
    } cases[] = {
        {"box at r", [&](ApiSolid* s) { return ApiSolidMakeBox(s, r, 1, 1); }, kModelSizeTooSmall},
        {"box just above", [&](ApiSolid* s) { return ApiSolidMakeBox(s, above, 1, 1); }, kModelOk},
        {"box negative", [&](ApiSolid* s) { return ApiSolidMakeBox(s, 1, -1, 1); }, kModelSizeTooSmall},
        {"sphere at r", [&](ApiSolid* s) { return ApiSolidMakeSphere(s, r); }, kModelSizeTooSmall},
        {"sphere above", [&](ApiSolid* s) { return ApiSolidMakeSphere(s, 1); }, kModelOk},
        {"cone at r", [&](ApiSolid* s) { return ApiSolidMakeCone(s, 2, r, 1, 0); }, kModelSizeTooSmall},
        {"cone negative top", [&](ApiSolid* s) { return ApiSolidMakeCone(s, 2, 1, 1, -0.5); }, kModelSizeTooSmall},
        {"cone point top", [&](ApiSolid* s) { return ApiSolidMakeCone(s, 2, 1, 1, 0); }, kModelOk},
        {"torus minor at r", [&](ApiSolid* s) { return ApiSolidMakeTorus(s, 2, r); }, kModelSizeTooSmall},
        {"torus -2/1.5", [&](ApiSolid* s) { return ApiSolidMakeTorus(s, -2, 1.5); }, kModelSizeTooSmall},
        {"torus -2/3", [&](ApiSolid* s) { return ApiSolidMakeTorus(s, -2, 3); }, kModelOk},
        {"torus ring", [&](ApiSolid* s) { return ApiSolidMakeTorus(s, 3, 1); }, kModelOk},
        {"wedge at r", [&](ApiSolid* s) { return ApiSolidMakeWedge(s, 1, -r, 1); }, kModelSizeTooSmall},
        {"wedge mirrored", [&](ApiSolid* s) { return ApiSolidMakeWedge(s, -1, 2, -3); }, kModelOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new solid, because the status check below must see only what this one
        // call made.
        ApiSolid* solid = NewSolid();
        EXPECT_EQ(c.expected, c.make(solid));
        // A refused size makes nothing; a built one is a closed solid.
        EXPECT_EQ(c.expected == kModelOk ? 0 : 1, ApiSolidStatus(solid));
        if (c.expected == kModelOk) {
            EXPECT_TRUE(BodyIsClosedSolid(ApiSolidBody(solid), 0));
        }
    }
}

TEST_F(SolidWorld, PositionalNamesBuildTheSamePrimitives) {
    ApiSolid* a = NewSolid();
    ApiSolid* b = NewSolid();
    // The same sizes go through both names, so the two solids must match in every measure.
    ASSERT_EQ(kModelOk, ApiSolidBuild1(a, 2, 3, 4));
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(b, 2, 3, 4));
    double areaA = 0, areaB = 0;
    EXPECT_EQ(kModelOk, ApiSolidQuery1(a, &areaA));
    EXPECT_EQ(kModelOk, ApiSolidArea(b, &areaB));
    // The faces of a 2 x 3 x 4 box measure 6, 8 and 12, each twice, which makes 52.
    EXPECT_NEAR(2 * (6 + 8 + 12), areaA, 1e-6);
    // Against the formula a tolerance is needed, but two identical constructions should agree to
    // within a few last digits.
    EXPECT_DOUBLE_EQ(areaA, areaB);
}

// ---- Attaching ----------------------------------------------------------------------------------------

TEST_F(SolidWorld, AttachTakesOnlyClosedSolidsAndReplacesTheBody) {
    ApiSolid* solid = NewSolid();
    // No body, a wire: 3 and nothing changes.
    EXPECT_EQ(kModelNotApplicable, ApiSolidAttachBody(solid, nullptr));
    // The three points give an open wire, which encloses no volume and so cannot become the body
    // of a solid.
    const Point3 points[] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
    KernelBody* wire = nullptr;
    ASSERT_EQ(kModelOk, KernelWireFromPoints(3, points, nullptr, &wire));
    EXPECT_EQ(kModelNotApplicable, ApiSolidAttachBody(solid, wire));
    EXPECT_EQ(1, ApiSolidStatus(solid));
    // A refused body remains the caller's, so the wire is deleted here. The box and sphere below
    // are not, because the solid takes them over.
    KernelDeleteEntity(KernelBodyEntity(wire));
    // A closed solid is taken; a second one replaces it.
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 1, 1, &box));
    // The stamp is read before attaching so that the comparison below can show that a new body
    // counts as a change of the solid.
    const std::uint32_t stamp = ModelSolidOf(solid)->ChangeStamp();
    EXPECT_EQ(kModelOk, SolidBodyAttach(box, solid));
    EXPECT_EQ(box, ApiSolidBody(solid));
    EXPECT_LT(stamp, ModelSolidOf(solid)->ChangeStamp());
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(1, &sphere));
    // From here on the solid holds the sphere. The test does not touch the box again, since its
    // ownership passed to the solid.
    EXPECT_EQ(kModelOk, SolidBodyAttach(sphere, solid));
    EXPECT_EQ(sphere, ApiSolidBody(solid));
    // Without a solid there is nothing to attach to; the sphere still belongs to the solid above.
    EXPECT_EQ(kModelNotApplicable, SolidBodyAttach(sphere, nullptr));
}

// ---- Booleans -----------------------------------------------------------------------------------------

TEST_F(SolidWorld, UnionOfRedAndBlueKeepsBothColoursOnItsFaces) {
    constexpr int kRed = 1, kBlue = 5;
    ApiSolid* red = Box(2, 2, 2, Point3(0, 0, 0), kRed);
    // The offset along all three axes makes the cubes overlap only in a unit corner, so each keeps
    // outer faces of its own in the union.
    ApiSolid* blue = Box(2, 2, 2, Point3(1, 1, 1), kBlue);
    ASSERT_EQ(kModelOk, ApiSolidBoolean(red, kSolidUnion, blue));
    // The other solid's body went into the result.
    EXPECT_EQ(1, ApiSolidStatus(blue));
    // The checks below read the body of the result, so the test stops here if there is none.
    ASSERT_EQ(0, ApiSolidStatus(red));
    EXPECT_TRUE(BodyIsClosedSolid(ApiSolidBody(red), 0));
    const std::multiset<int> colours = FaceColours(red);
    EXPECT_GT(colours.count(kRed), 0u);
    EXPECT_GT(colours.count(kBlue), 0u);
    // The counts must add up to all faces: none may be left untagged or carry a third colour.
    EXPECT_EQ(colours.size(), colours.count(kRed) + colours.count(kBlue));
    // The result takes the current colour (by layer without a current drawing).
    EXPECT_EQ(kColorIndexMax, ApiEntityGetColorIndex(red));
}

TEST_F(SolidWorld, BooleanTypesGiveTheirVolumesThroughTheArea) {
    // Two unit-overlap boxes 2 x 2 x 2 offset by 1 along x: union 3 x 2 x 2, common 1 x 2 x 2, difference
    // 1 x 2 x 2.
    const struct {
        // Areas stand in for volumes: the 3 x 2 x 2 union has 2 * (6 + 6 + 4) = 32, and the 1 x 2
        // x 2 boxes of the other two types have 2 * (2 + 2 + 4) = 16.
        int type;
        double area;
    } cases[] = {{kSolidUnion, 2 * (6 + 6 + 4)}, {kSolidIntersect, 2 * (2 + 2 + 4)}, {kSolidSubtract, 2 * (2 + 2 + 4)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A boolean changes both operands, so each type starts from two new boxes.
        ApiSolid* a = Box(2, 2, 2, Point3(0, 0, 0));
        ApiSolid* b = Box(2, 2, 2, Point3(1, 0, 0));
        ASSERT_EQ(kModelOk, ApiSolidBoolean(a, c.type, b));
        double area = 0;
        EXPECT_EQ(kModelOk, ApiSolidArea(a, &area));
        EXPECT_NEAR(c.area, area, 1e-6);
        EXPECT_EQ(1, ApiSolidStatus(b));
    }
}

TEST_F(SolidWorld, BooleanWithABodyThatIsNoClosedSolidAnswers3AndKeepsBoth) {
    ApiSolid* a = Box(2, 2, 2, Point3(0, 0, 0), 1);
    ApiSolid* b = NewSolid();
    const Point3 points[] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
    KernelBody* wire = nullptr;
    ASSERT_EQ(kModelOk, KernelWireFromPoints(3, points, nullptr, &wire));
    // SetBody places the wire directly in the solid. ApiSolidAttachBody would refuse it, and the
    // boolean would then see an empty solid instead of an unsuitable body.
    ModelSolidOf(b)->SetBody(wire);
    // Comparing pointers later proves that the refused operation did not even replace the body by
    // an equal copy.
    KernelBody* mine = ApiSolidBody(a);
    EXPECT_EQ(kModelNotApplicable, ApiSolidBoolean(a, kSolidUnion, b));
    EXPECT_EQ(mine, ApiSolidBody(a));
    EXPECT_EQ(wire, ApiSolidBody(b));
    // The colour stays and no face was tagged.
    EXPECT_EQ(1, ApiEntityGetColorIndex(a));
    // A successful union tags the faces with the colour of their solid, here 1. Finding none shows
    // that the operands were checked before any tagging.
    EXPECT_EQ(0u, FaceColours(a).count(1));
    // No other solid, or the solid itself: 3, and the body stays.
    EXPECT_EQ(kModelNotApplicable, ApiSolidBoolean(a, kSolidUnion, nullptr));
    // The solid cannot be subtracted from itself, as one body would have to be both the target and
    // the operand used up.
    EXPECT_EQ(kModelNotApplicable, ApiSolidBoolean(a, kSolidSubtract, a));
    EXPECT_EQ(mine, ApiSolidBody(a));
}

// ---- Interference -------------------------------------------------------------------------------------

TEST_F(SolidWorld, InterferenceFlagsSharedVolumeOnly) {
    // The first box spans -1 to 1 on each axis. Shifted by 1 the boxes share 1 x 2 x 2, with an
    // area of 16. Shifted by 2 they share only the face x = 1, which has no volume and sets no
    // flag. Without a wanted body the flag is still set, but no solid is made.
    const struct {
        const char* name;
        Point3 offset;
        int wantBody;
        int flag;
        double commonArea;  // of the interference solid; 0 when none is made
    } cases[] = {
        {"overlapping, with body", Point3(1, 0, 0), 1, 1, 2 * (2 + 2 + 4)},
        {"overlapping, no body", Point3(1, 0, 0), 0, 1, 0},
        {"touching faces", Point3(2, 0, 0), 1, 0, 0},
        {"touching edges", Point3(2, 2, 0), 1, 0, 0},
        {"apart", Point3(5, 0, 0), 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiSolid* a = Box(2, 2, 2, Point3(0, 0, 0));
        ApiSolid* b = Box(2, 2, 2, c.offset);
        KernelBody* bodyA = ApiSolidBody(a);
        KernelBody* bodyB = ApiSolidBody(b);
        // The flag starts at -1, so both answers, 0 and 1, must have been written by the call.
        int flag = -1;
        ApiSolid* common = nullptr;
        ASSERT_EQ(kModelOk, ApiSolidInterfere(a, b, c.wantBody, &flag, &common));
        EXPECT_EQ(c.flag, flag);
        // Both solids keep their bodies.
        EXPECT_EQ(bodyA, ApiSolidBody(a));
        EXPECT_EQ(bodyB, ApiSolidBody(b));
        if (c.commonArea > 0) {
            ASSERT_NE(nullptr, common);
            // The interference solid was created by the call and belongs to the caller, so it
            // joins the list that TearDown deletes.
            owned_.push_back(common);
            double area = 0;
            EXPECT_EQ(kModelOk, ApiSolidArea(common, &area));
            EXPECT_NEAR(c.commonArea, area, 1e-6);
        } else {
            EXPECT_EQ(nullptr, common);
        }
    }
}

TEST_F(SolidWorld, InterferenceWithoutBodiesOrSolids) {
    ApiSolid* a = Box(1, 1, 1, Point3(0, 0, 0));
    ApiSolid* empty = NewSolid();
    int flag = -1;
    ApiSolid* out = nullptr;
    // A solid without a body is a valid operand that interferes with nothing; only a missing solid
    // is an error.
    EXPECT_EQ(kModelOk, ApiSolidInterfere(a, empty, 1, &flag, &out));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(kModelNotApplicable, ApiSolidInterfere(a, nullptr, 1, &flag, &out));
}

TEST_F(SolidWorld, KernelPairOperationIntersectsCopiesAndFailsWithoutABody) {
    // This test works on bare kernel bodies without creating a solid first, so it makes sure
    // itself that the kernel is running.
    KernelEnsureStarted();
    KernelBody* a = nullptr;
    KernelBody* b = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(2, 2, 2, &a));
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 1, 1, &b));
    // The address is a marker that is never followed. It shows that a failing call resets the
    // output to null and does not leave the old value.
    KernelBody* out = reinterpret_cast<KernelBody*>(std::uintptr_t{1});
    EXPECT_EQ(kModelFailed, KernelPairOperation(nullptr, b, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(kModelFailed, KernelPairOperation(a, nullptr, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(kModelOk, KernelPairOperation(a, b, &out));
    ASSERT_NE(nullptr, out);
    // The result is a third body. The operands must stay separate, because all three are deleted
    // one by one at the end.
    EXPECT_NE(a, out);
    EXPECT_NE(b, out);
    // The unit box lies inside the larger one: the common volume is the unit box; both operands are
    // untouched.
    double area = 0;
    EXPECT_EQ(kModelOk, KernelBodyArea(out, &area));
    EXPECT_NEAR(6, area, 1e-6);
    // The areas 6 * 4 = 24 and 6 * 1 = 6 show that the operation worked on copies and left both
    // boxes whole.
    for (const auto& [body, expected] : {std::pair{a, 24.0}, std::pair{b, 6.0}}) {
        EXPECT_EQ(kModelOk, KernelBodyArea(body, &area));
        EXPECT_NEAR(expected, area, 1e-6);
    }
    // No solid ever took over these bodies, so the test deletes them itself.
    for (KernelBody* body : {a, b, out}) KernelDeleteEntity(KernelBodyEntity(body));
}

// ---- Mass properties, slice, section, export without a body ---------------------------------------------

TEST_F(SolidWorld, OperationsOnASolidWithoutABodyAnswerZeroAndChangeNothing) {
    ApiSolid* solid = NewSolid();
    // All outputs start at 9, so each zero below must come from the call and cannot be a value
    // left from before.
    double volume = 9, centroid[3] = {9, 9, 9}, moments[3] = {9, 9, 9}, products[3] = {9, 9, 9};
    double principal[3] = {9, 9, 9}, radii[3] = {9, 9, 9}, box[6] = {9, 9, 9, 9, 9, 9}, accuracy = 9;
    Vector3 axes[3];
    ASSERT_EQ(kModelOk, ApiSolidMassProperties(solid, &volume, centroid, moments, products, principal, axes,
                                               radii, box, &accuracy));
    EXPECT_EQ(0.0, volume);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0.0, centroid[i] + moments[i] + products[i] + principal[i] + radii[i]);
        // The axes default to the unit vectors x, y and z, so they form a usable frame even
        // without a body.
        EXPECT_EQ(i == 0 ? 1.0 : 0.0, axes[i].x);
        EXPECT_EQ(i == 1 ? 1.0 : 0.0, axes[i].y);
        EXPECT_EQ(i == 2 ? 1.0 : 0.0, axes[i].z);
    }
    for (double v : box) EXPECT_EQ(0.0, v);
    // As with the marker addresses elsewhere, a null result must have been written; slice and
    // section succeed but make nothing.
    ApiSolid* half = reinterpret_cast<ApiSolid*>(std::uintptr_t{1});
    EXPECT_EQ(kModelOk, ApiSolidSlice(solid, Plane(), 1, &half));
    EXPECT_EQ(nullptr, half);
    ApiRegion* section = reinterpret_cast<ApiRegion*>(std::uintptr_t{1});
    EXPECT_EQ(kModelOk, ApiSolidSection(solid, Plane(), &section));
    EXPECT_EQ(nullptr, section);
    double area = 9;
    EXPECT_EQ(kModelOk, ApiSolidArea(solid, &area));
    EXPECT_EQ(0.0, area);
    EXPECT_EQ(1, ApiSolidStatus(solid));
}

TEST_F(SolidWorld, RefusedGripEditsLeaveTheSolidAsItWas) {
    ApiSolid* solid = Box(1, 2, 3, Point3(0, 0, 0));
    KernelBody* body = ApiSolidBody(solid);
    ModelSolid* impl = ModelSolidOf(solid);
    // The list names no grips. A solid with a body still answers with a failure, so the refusal
    // does not depend on a particular index.
    const IntArray indices;
    EXPECT_EQ(kModelFailed, impl->MoveEditPoints(&indices, Vector3(1, 0, 0)));
    EXPECT_EQ(kModelFailed, impl->MoveStretchPoints(&indices, Vector3(1, 0, 0)));
    EXPECT_EQ(body, ApiSolidBody(solid));
    ApiSolid* empty = NewSolid();
    // Without a body there is no shape to protect, and the same edit succeeds without doing
    // anything.
    EXPECT_EQ(kModelOk, ModelSolidOf(empty)->MoveEditPoints(&indices, Vector3(1, 0, 0)));
}

// ---- Mass properties ----------------------------------------------------------------------------------

struct MassProperties {
    // Holds all results of one mass query, so that the values of several solids can be kept and
    // compared later.
    double volume = 0, centroid[3] = {}, moments[3] = {}, products[3] = {}, principal[3] = {}, radii[3] = {},
           box[6] = {}, accuracy = 0;
    Vector3 axes[3];
};
// Returns the status of the query, so the caller has to check it before using the values.
int MassOf(const ApiSolid* solid, MassProperties* m) {
    return ApiSolidMassProperties(solid, &m->volume, m->centroid, m->moments, m->products, m->principal, m->axes,
                                  m->radii, m->box, &m->accuracy);
}

TEST_F(SolidWorld, BoxMassPropertiesGiveMomentsProductsAndRadiiAboutTheOrigin) {
    // A 2 x 3 x 4 box centred on (1, 2, 3): about its centre Ixx = V (b² + c²) / 12 = 50, Iyy = 40,
    // Izz = 26; the origin adds V (y² + z²) and so on; the products are V x y, V y z, V z x.
    ApiSolid* solid = Box(2, 3, 4, Point3(1, 2, 3));
    MassProperties m;
    ASSERT_EQ(kModelOk, MassOf(solid, &m));
    const double v = 24;
    EXPECT_NEAR(v, m.volume, 1e-6);
    const double centre[3] = {1, 2, 3};
    // With the centre at (1, 2, 3) and V = 24, the shift to the origin gives 50 + 24 * 13 = 362,
    // 40 + 24 * 10 = 280 and 26 + 24 * 5 = 146.
    const double moments[3] = {50 + v * (4 + 9), 40 + v * (1 + 9), 26 + v * (1 + 4)};
    // A box has no products about its own centre, so only the shift counts: 48, 144 and 72.
    const double products[3] = {v * 1 * 2, v * 2 * 3, v * 3 * 1};
    // The bounds are the centre plus and minus half of each size: 1 ± 1, 2 ± 1.5 and 3 ± 2.
    const double low[3] = {0, 0.5, 1}, high[3] = {2, 3.5, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(centre[i], m.centroid[i], 1e-6);
        EXPECT_NEAR(moments[i], m.moments[i], 1e-4);
        // xy, yz, zx in that order (the kernel's sign convention holds for all three alike).
        EXPECT_NEAR(products[i], std::fabs(m.products[i]), 1e-4);
        // The radius belongs to the moment about the same axis: sqrt(362 / 24) = 3.884 for x.
        EXPECT_NEAR(std::sqrt(moments[i] / v), m.radii[i], 1e-6);
        EXPECT_NEAR(low[i], m.box[i], 1e-6);
        // The six numbers of the box hold the lower corner first and the upper corner from index 3
        // on.
        EXPECT_NEAR(high[i], m.box[3 + i], 1e-6);
    }
    // The magnitudes were compared without their signs, so these two lines make sure that all
    // three share one sign.
    EXPECT_EQ(m.products[0] > 0, m.products[1] > 0);
    EXPECT_EQ(m.products[1] > 0, m.products[2] > 0);
    // The principal axes of a box run along its edges; its principal moments are those about its centre.
    std::multiset<long> principal;
    for (int i = 0; i < 3; ++i) {
        // The order of the principal moments is left open, so they are rounded and compared as a
        // multiset.
        principal.insert(std::lround(m.principal[i]));
        // For a unit vector the absolute components add up to 1 only along a coordinate axis;
        // (0.6, 0.8, 0), for example, gives 1.4.
        const double along = std::fabs(m.axes[i].x) + std::fabs(m.axes[i].y) + std::fabs(m.axes[i].z);
        EXPECT_NEAR(1.0, along, 1e-6);
    }
    EXPECT_EQ((std::multiset<long>{26, 40, 50}), principal);
}

TEST_F(SolidWorld, PrimitiveVolumesMatchTheirFormulas) {
    // The cone has height 3 and base radius 2, so its volume is pi * 4 * 3 / 3. The torus is 2 *
    // pi² * R * r² with R = 3 and r = 1, and the wedge is half of the 2 x 3 x 4 box, 12.
    const struct {
        const char* name;
        std::function<int(ApiSolid*)> make;
        double volume;
    } cases[] = {
        {"sphere", [](ApiSolid* s) { return ApiSolidMakeSphere(s, 1.5); }, 4.0 / 3 * kPi * 1.5 * 1.5 * 1.5},
        {"cone", [](ApiSolid* s) { return ApiSolidMakeCone(s, 3, 2, 2, 0); }, kPi * 4 * 3 / 3},
        {"elliptic frustum", [](ApiSolid* s) { return ApiSolidMakeCone(s, 2, 2, 1, 1); },
         // Base 2 x 1, top scaled by 1/2: V = h/3 (A1 + A2 + sqrt(A1 A2)).
         2.0 / 3 * (kPi * 2 + kPi * 0.5 + std::sqrt(kPi * 2 * kPi * 0.5))},
        {"torus", [](ApiSolid* s) { return ApiSolidMakeTorus(s, 3, 1); }, 2 * kPi * kPi * 3 * 1},
        {"wedge", [](ApiSolid* s) { return ApiSolidMakeWedge(s, 2, 3, 4); }, 2 * 3 * 4 / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiSolid* solid = NewSolid();
        ASSERT_EQ(kModelOk, c.make(solid));
        MassProperties m;
        ASSERT_EQ(kModelOk, MassOf(solid, &m));
        // The bound is relative, because the volumes range from about 7 to about 59.
        EXPECT_NEAR(c.volume, m.volume, c.volume * 1e-5);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::sqrt(m.moments[i] / m.volume), m.radii[i], 1e-9);
    }
}

// ---- Filing -------------------------------------------------------------------------------------------

class SolidDrawing : public SolidWorld {
protected:
    // Reads a saved drawing into a new database that Keep looks after. The handle table must exist
    // before reading, because OpenSame later finds the objects through it. Null means that the
    // setup or the reading failed.
    DatabaseImpl* Reread(const Bytes& bytes) {
        DatabaseImpl* reread = DatabaseImplOf(Keep(new ApiDatabase(0)));
        if (!reread || reread->EnsureHandleTable() != kStatusOk) return nullptr;
        DrawingFileFiler* input = NewFiler(bytes);
        const int status = DatabaseReadFromFiler(reread, input);
        // The filer is handed over before the status is looked at, so this happens after a failed
        // read as well.
        HandOver(input);
        return status == kStatusOk ? reread : nullptr;
    }
    static ApiObject* OpenSame(DatabaseImpl* reread, ObjectId saved) {
        // An object id belongs to one database, but its handle is stored in the file. So the saved
        // id is turned into its handle, looked up in the table of the reread drawing, and turned
        // into an id there.
        HandleNode* node = HandleTableLookup(reread->Handles(), HandleNodeHandle(ObjectIdToNode(saved)));
        ApiObject* object = nullptr;
        // A missing handle and a failed open both give null. An object that is returned is open
        // for reading, and the caller has to close it.
        if (!node || ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0) != kStatusOk) return nullptr;
        return object;
    }
};

TEST_F(SolidDrawing, BoxConeAndTorusSaveOpenAndSaveToTheSameBytesWithTheirMassProperties) {
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    const std::function<int(ApiSolid*)> makers[] = {
        [](ApiSolid* s) { return ApiSolidMakeBox(s, 2, 3, 4); },
        [](ApiSolid* s) { return ApiSolidMakeCone(s, 3, 2, 1, 0.5); },
        [](ApiSolid* s) { return ApiSolidMakeTorus(s, 3, 1); },
    };
    std::vector<ObjectId> ids;
    std::vector<MassProperties> before;
    for (const auto& make : makers) {
        ApiSolid* solid = NewSolid();
        ASSERT_EQ(kModelOk, make(solid));
        MassProperties m;
        ASSERT_EQ(kModelOk, MassOf(solid, &m));
        // The properties are taken while the solid is still free, as the reference for the values
        // after reading.
        before.push_back(m);
        // The release comes before the append, so the solid is never both in the drawing and on
        // the list that TearDown deletes.
        Release(solid);
        ids.push_back(Append(db, solid));
    }
    const Bytes first = Save(db);
    DatabaseImpl* reread = Reread(first);
    ASSERT_NE(nullptr, reread);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ApiObject* object = OpenSame(reread, ids[i]);
        ASSERT_NE(nullptr, object);
        auto* solid = static_cast<ApiSolid*>(object);
        // The object alone is not enough: status 0 shows that its body was read back too.
        ASSERT_EQ(0, ApiSolidStatus(solid));
        MassProperties m;
        ASSERT_EQ(kModelOk, MassOf(solid, &m));
        EXPECT_NEAR(before[i].volume, m.volume, 1e-9 * before[i].volume);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(before[i].centroid[k], m.centroid[k], 1e-9);
            // The added 1 keeps the bound above zero for moments near zero, while large moments
            // get a relative tolerance.
            EXPECT_NEAR(before[i].moments[k], m.moments[k], 1e-9 * (1 + std::fabs(before[i].moments[k])));
        }
        // Each solid is closed again before the drawing is saved a second time below.
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The reader's handle seed is the drawing's next free handle, as the writer left it.
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    // The whole files are compared, so reading and writing must preserve everything stored, beyond
    // the mass properties checked above.
    EXPECT_EQ(first, Save(reread));
}

// ---- List ---------------------------------------------------------------------------------------------

TEST_F(SolidWorld, ListGivesTheBoxOfTheBodyOrZerosWithoutOne) {
    // The box is the one from the mass properties: sizes 2, 3, 4 around (1, 2, 3), so it reaches
    // from (0, 0.5, 1) to (2, 3.5, 5).
    const struct {
        bool body;
        const char* low;
        const char* high;
    } cases[] = {
        {true, "X=0.0000  Y=0.5000  Z=1.0000", "X=2.0000  Y=3.5000  Z=5.0000"},
        {false, "X=0.0000  Y=0.0000  Z=0.0000", "X=0.0000  Y=0.0000  Z=0.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ApiSolid* solid = c.body ? Box(2, 3, 4, Point3(1, 2, 3)) : NewSolid();
        ConsoleCapture console;
        EXPECT_EQ(kModelOk, ApiSolidList(solid));
        const std::string text = console.Text();
        const std::size_t low = text.find(c.low);
        // Without a body both corners print the same text. Starting one character after the first
        // match makes the search find a second line instead of the first again.
        const std::size_t high = text.find(c.high, low == std::string::npos ? 0 : low + 1);
        EXPECT_NE(std::string::npos, low) << text;
        EXPECT_NE(std::string::npos, high) << text;
    }
}

TEST_F(SolidDrawing, BooleanThenUndoGivesBothSolidsTheirBodiesAndColoursBack) {
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    ApiSolid* red = Box(2, 2, 2, Point3(0, 0, 0), 1);
    ApiSolid* blue = Box(2, 2, 2, Point3(1, 0, 0), 5);
    // Both solids go into the drawing below, so neither may stay on the list of free ones.
    Release(red);
    Release(blue);
    const ObjectId redId = Append(db, red);
    const ObjectId blueId = Append(db, blue);

    // The other solid opened only for reading is refused, and neither changes.
    {
        // A union takes the body out of the second solid, which is a change to it, so opening it
        // for reading is not enough.
        ApiObject* a = nullptr;
        ApiObject* b = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&a, redId, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, ObjectOpen(&b, blueId, kOpenForRead, 0));
        EXPECT_EQ(kModelNotApplicable,
                  ApiSolidBoolean(static_cast<ApiSolid*>(a), kSolidUnion, static_cast<ApiSolid*>(b)));
        EXPECT_EQ(0, ApiSolidStatus(static_cast<ApiSolid*>(b)));
        EXPECT_EQ(1, ApiEntityGetColorIndex(static_cast<ApiSolid*>(a)));
        // Both must be closed again, because they are opened for writing further down.
        ASSERT_EQ(kStatusOk, ObjectClose(a));
        ASSERT_EQ(kStatusOk, ObjectClose(b));
    }
    // The log starts empty, so undoing from position 0 takes back exactly the boolean that
    // follows.
    entity_test_undo::g_undoLog.clear();
    // The previous hook is kept, so that it can be put back when the test is done.
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&entity_test_undo::CaptureSnapshot);
    ObjectBase recorder;
    // The recorder is in place before the solids are opened for writing and is removed after they
    // are closed, so the whole edit is recorded but the undo itself is not.
    db->SetUndoRecorder(&recorder);
    ApiObject* a = nullptr;
    ApiObject* b = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&a, redId, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, ObjectOpen(&b, blueId, kOpenForWrite, 0));
    ASSERT_EQ(kModelOk, ApiSolidBoolean(static_cast<ApiSolid*>(a), kSolidUnion, static_cast<ApiSolid*>(b)));
    ASSERT_EQ(kStatusOk, ObjectClose(a));
    ASSERT_EQ(kStatusOk, ObjectClose(b));
    db->SetUndoRecorder(nullptr);
    entity_test_undo::UndoSince(0);

    // The union changed both solids: the first got the combined body and the current colour, the
    // second lost its body. Undo has to restore each of them.
    const struct {
        ObjectId id;
        int colour;
    } cases[] = {{redId, 1}, {blueId, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, c.id, kOpenForRead, 0));
        auto* solid = static_cast<ApiSolid*>(object);
        EXPECT_EQ(0, ApiSolidStatus(solid));
        double area = 0;
        EXPECT_EQ(kModelOk, ApiSolidArea(solid, &area));
        // Each 2 x 2 x 2 box has 6 * 4 = 24; the undone union would show 32.
        EXPECT_NEAR(24, area, 1e-6);
        EXPECT_EQ(c.colour, ApiEntityGetColorIndex(solid));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The hook is global, so the old one returns here to keep later tests from capturing into this
    // log.
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

}  // namespace model_solid_test
}  // namespace drafter
