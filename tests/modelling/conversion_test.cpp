// Tests of the conversion of kernel entities into drawing entities, body decomposition, slicing and
// sectioning by planes, and facet files read back (sizes, unit normals, the text form), with a refused
// export that leaves the old file; and bodies moved through a body file.
#include "modelling/entities/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "foundation/lists.h"
#include "geometry/line_plane.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_body.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/modelling/model_drawing_world.h"

namespace drafter {
namespace conversion_test {

// Drives kernel bodies through conversion, decomposition, slicing, sectioning, facet export and
// body files, and checks the outcome by class, count, volume, area or file bytes. Each test builds
// small shapes with known measures, such as a box of side 2 centred on the origin, and calls the
// operation either directly or through the public solid and region. The fixture supplies a current
// database and a scratch folder, and deletes at the end what the tests registered with it. Drawing
// objects are registered with Own and kernel bodies with Keep. A body that an operation takes over
// or replaces must not stay registered, or it would be deleted twice.
constexpr double kPi = 3.14159265358979323846;

// Holds what a test leaves behind in two lists, one for drawing objects and one for bare kernel
// bodies, because the two are deleted by different means. A body that belongs to a drawing object
// must not be in the second list as well.
class ConversionWorld : public ModelDrawingWorld {
protected:
    void SetUp() override {
        ModelDrawingWorld::SetUp();
        // The base class is named because the Keep declared below for kernel bodies hides the
        // inherited one. The former wrapper is remembered so that TearDown can put it back.
        previous_ = CurrentDatabaseWrapperSet(ModelDrawingWorld::Keep(new ApiDatabase(1)));
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/conversion_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    // Undoes SetUp in reverse: objects and bodies go while the test's database is still current,
    // then the folder, then the former wrapper is restored, and the base class closes down last.
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        for (KernelBody* body : bodies_) KernelDeleteEntity(KernelBodyEntity(body));
        bodies_.clear();
        std::filesystem::remove_all(dir_);
        CurrentDatabaseWrapperSet(previous_);
        ModelDrawingWorld::TearDown();
    }
    // Returns its argument so that a call can be wrapped on the spot. Null passes through
    // unregistered, which leaves the caller free to assert on it afterwards.
    ApiEntity* Own(ApiEntity* object) {
        if (object) owned_.push_back(object);
        return object;
    }
    // Registers a body for deletion in TearDown. Null is ignored, so an optional result such as
    // the second half of a slice can be passed without a test.
    KernelBody* Keep(KernelBody* body) {
        if (body) bodies_.push_back(body);
        return body;
    }
    // Lets go of a kept body (it was handed on or deleted by the code under test).
    void Forget(KernelBody* body) {
        for (auto it = bodies_.begin(); it != bodies_.end(); ++it)
            if (*it == body) {
                // Erasing invalidates the iterator, so the loop must not go on; the return also
                // means that one call removes one entry at most.
                bodies_.erase(it);
                return;
            }
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The box is centred on the origin: size 2 spans -1 to 1 on each axis, and the expected
    // slices, sections and facet corners rely on this. The check is an EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value.
    static KernelBody* Box(double size) {
        KernelBody* body = nullptr;
        EXPECT_EQ(kModelOk, KernelMakeBox(size, size, size, &body));
        return body;
    }
    static KernelBody* Sphere(double radius) {
        KernelBody* body = nullptr;
        EXPECT_EQ(kModelOk, KernelMakeSphere(radius, &body));
        return body;
    }
    static KernelBody* Square() {
        // The first point is repeated at the end to close the loop, which covering needs to make a
        // face. The result is one face of 2 by 2 in the plane z = 0.
        const Point3 points[5] = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 0),
                                  Point3(0, 0, 0)};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(5, points, nullptr, &wire));
        // The wire is covered in place, so the same pointer that held the bare outline is returned
        // as the region.
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        return wire;
    }
    static KernelBody* Polyline() {
        // Two edges that stay open. They start at x = 5, clear of the box of side 2, so joining
        // the two bodies leaves the box's faces untouched.
        const Point3 points[3] = {Point3(5, 0, 0), Point3(6, 0, 0), Point3(6, 1, 1)};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelPolylineWire(3, points, &wire));
        return wire;
    }
    static double Volume(KernelBody* body) {
        // The kernel call fills in all the measures at once; the rest are received here only to be
        // dropped.
        double length = 0, area = 0, volume = 0, tensor[3][3] = {}, principal[3] = {}, accuracy = 0;
        Point3 centroid, low, high;
        Vector3 axes[3];
        EXPECT_EQ(kModelOk, KernelMassProperties(body, &length, &area, &volume, &centroid, tensor, principal,
                                                 axes, &low, &high, &accuracy));
        return volume;
    }
    static std::string Bytes(const std::string& path) {
        // Binary mode keeps the bytes as they are, which the size checks need. A file that cannot
        // be opened gives an empty string, not an error.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::vector<ApiObject*> owned_;
    std::vector<KernelBody*> bodies_;
    std::string dir_;
    ApiDatabase* previous_ = nullptr;
};

// ---- Conversion -------------------------------------------------------------------------------------------

TEST_F(ConversionWorld, EachKindOfKernelEntityBecomesItsDrawingEntity) {
    KernelBody* arcWire = nullptr;
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(1, 1, 0), 2, 0, kPi / 2, &arcWire));
    KernelBody* circleWire = nullptr;
    // Equal start and end angles, here 0 and 0, ask for the full circle, whereas 0 to a quarter
    // turn above gives an arc.
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(1, 1, 0), 2, 0, 0, &circleWire));
    Point3Array fit;
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0)}) fit.Append(p);
    ApiSpline* spline = ApiSplineFromFitData(fit, 4, 0.0);
    ASSERT_NE(nullptr, spline);
    // The copy is independent of the spline, so the spline can be deleted at once and its shape
    // still converted below.
    KernelBody* splineCopy = ModelEntityOf(spline)->BodyCopy();
    delete spline;
    KernelBody* solidForBody = Box(2);
    struct Case {
        const char* name;
        KernelEntity* entity;
        int allowBody;
        ClassDescriptor* desc;
    };
    // The entities are made while the table is being filled, before the first case runs. The same
    // closed box appears twice to show that allowBody alone switches the resulting class, while a
    // wire of two edges gets the general class even with the flag set.
    const std::vector<Case> cases = {
        {"line", KernelLineEdge(Point3(0, 0, 0), Point3(3, 4, 0), 1), 0, ApiLineClassDesc()},
        {"full circle", KernelBodyEntity(circleWire), 0, ApiCircleClassDesc()},
        {"arc", KernelBodyEntity(arcWire), 0, ApiArcClassDesc()},
        {"elliptical arc", KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0, 1, 1),
         0, BodyClass35Desc()},
        {"spline", KernelBodyEntity(splineCopy), 0, BodyClass36Desc()},
        {"planar region", KernelBodyEntity(Square()), 0, BodyClass37Desc()},
        {"closed solid with bodies allowed", KernelBodyEntity(Box(2)), 1, BodyClass38Desc()},
        {"closed solid without", KernelBodyEntity(solidForBody), 0, BodyClass39Desc()},
        {"two-edge wire", KernelBodyEntity(Polyline()), 1, BodyClass39Desc()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.entity);
        // The kernel entity itself is not registered with the fixture; only the drawing entity
        // made from it is.
        ApiEntity* made = Own(KernelEntityToApi(c.entity, 1, c.allowBody, nullptr));
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.desc, made->ClassDesc());
    }
    // A null entity is answered with null, not with an empty drawing entity.
    EXPECT_EQ(nullptr, KernelEntityToApi(nullptr, 1, 1, nullptr));
}

// A reference normal against the curve's turns circles, arcs and ellipses over: arcs keep their sweep,
// ellipses mirror their parameters; lines take the reference normal.
TEST_F(ConversionWorld, AReferenceNormalAgainstTheCurveTurnsItOver) {
    const Vector3 down(0, 0, -1);
    KernelBody* arcWire = nullptr;
    // The arc runs from 0.5 to 1.5 about +z. Seen from below, angles change sign and the ends
    // swap, so the expected start is a full turn less 1.5, about 4.783, and the sweep is still 1.
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(0, 0, 0), 2, 0.5, 1.5, &arcWire));
    auto* arc = static_cast<ApiArc*>(Own(KernelEntityToApi(KernelBodyEntity(arcWire), 1, 0, &down)));
    ASSERT_NE(nullptr, arc);
    Vector3 normal;
    ApiArcGetNormal(arc, &normal);
    EXPECT_NEAR(-1.0, normal.z, 1e-12);
    const double start = ApiArcGetStartAngle(arc), end = ApiArcGetEndAngle(arc);
    EXPECT_NEAR(2 * kPi - 1.5, start, 1e-9);
    // A full turn is added before fmod because the end angle may have been brought below the
    // start; without it the remainder could be negative.
    EXPECT_NEAR(1.0, std::fmod(end - start + 2 * kPi, 2 * kPi), 1e-9) << "the sweep is kept";
    // The same arc seen from its own side is left as it is.
    KernelBody* again = nullptr;
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(0, 0, 0), 2, 0.5, 1.5, &again));
    const Vector3 up(0, 0, 1);
    auto* same = static_cast<ApiArc*>(Own(KernelEntityToApi(KernelBodyEntity(again), 1, 0, &up)));
    ASSERT_NE(nullptr, same);
    EXPECT_NEAR(0.5, ApiArcGetStartAngle(same), 1e-9);

    KernelEntity* ellipseEdge =
        KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0.25, 1.0, 1);
    auto* ellipse = Own(KernelEntityToApi(ellipseEdge, 1, 0, &down));
    ASSERT_NE(nullptr, ellipse);
    Point3 centre;
    Vector3 major;
    double ratio = 0, s = 0, e = 0;
    // The parameters are read from the entity's model data. The range 0.25 to 1.0 mirrors to about
    // 5.283 to 6.033, with the two ends exchanged.
    ASSERT_EQ(kModelOk, static_cast<ModelEllipse*>(ModelEntityOf(ellipse))
                            ->EllipseGetData(&centre, &normal, &major, &ratio, &s, &e));
    EXPECT_NEAR(-1.0, normal.z, 1e-12);
    EXPECT_NEAR(2 * kPi - 1.0, s, 1e-9);
    EXPECT_NEAR(2 * kPi - 0.25, e, 1e-9);

    // This vector is at right angles to the line along x, so it can serve as its normal. The check
    // compares y with z only, leaving the length open; a plain (0, 0, 1) would fail it.
    const Vector3 slanted(0, 1, 1);
    auto* line = static_cast<ApiLine*>(
        Own(KernelEntityToApi(KernelLineEdge(Point3(0, 0, 0), Point3(1, 0, 0), 1), 1, 0, &slanted)));
    ASSERT_NE(nullptr, line);
    ApiLineGetNormal(line, &normal);
    EXPECT_NEAR(normal.y, normal.z, 1e-12);
}

// ---- Decomposition ----------------------------------------------------------------------------------------

TEST_F(ConversionWorld, DecompositionCases) {
    KernelBody* boxAndWire = Box(2);
    // The wire is joined into the box body, which is the one used from here on. Only that body is
    // registered for deletion, not the wire.
    ASSERT_EQ(kModelOk, KernelJoinBodies(Polyline(), boxAndWire));
    struct Case {
        const char* name;
        KernelBody* body;
        int faces;  // pieces with faces, first
        int wires;  // one-edge wire bodies after them
    };
    const std::vector<Case> cases = {
        {"one face: its boundary edges only", Keep(Square()), 0, 4},
        {"a box: one body per face", Keep(Box(2)), 6, 0},
        {"a box and a wire: faces, then wire edges", Keep(boxAndWire), 6, 2},
        {"a wire: its edges", Keep(Polyline()), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtrArray pieces;
        // A null entry is planted so that a decomposition that appended without clearing the array
        // would give one piece too many and fail the count.
        PtrArrayPush(&pieces, nullptr);  // emptied first
        ASSERT_EQ(kModelOk, BodyDecompose(c.body, &pieces));
        ASSERT_EQ(c.faces + c.wires, pieces.count);
        for (int i = 0; i < pieces.count; ++i) {
            auto* piece = static_cast<KernelEntity*>(pieces.items[i]);
            KernelBody* body = KernelEntityBody(piece);
            // The order matters as well as the count: bodies with a single face come first, and
            // the one-edge wires follow them.
            if (i < c.faces) {
                EXPECT_EQ(1, BodyHasSingleFace(body));
            } else {
                EXPECT_EQ(1, BodyIsSingleEdgeWire(body));
            }
            // The pieces are separate bodies that belong to the caller, so each is deleted here,
            // while the source body stays with the fixture.
            KernelDeleteEntity(piece);
        }
    }
    // With no body to work on, the call reports failure and the array stays empty.
    PtrArray none;
    EXPECT_EQ(kModelFailed, BodyDecompose(nullptr, &none));
    EXPECT_EQ(0, none.count);
}

// Explode goes through the decomposition and the conversion: a box solid gives six regions, a square region
// its four lines.
TEST_F(ConversionWorld, ExplodeMakesDrawingEntitiesOfThePieces) {
    ApiSolid* solid = ApiSolidCreate();
    Own(solid);
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(solid, 1, 2, 3));
    ApiRegion* region = ApiRegionCreate();
    Own(region);
    // The square is passed straight to the region and not registered with Keep, since deleting the
    // region accounts for it.
    ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, Square()));
    const struct {
        ApiObject* object;
        std::uint32_t count;
        ClassDescriptor* desc;
    } cases[] = {{solid, 6, BodyClass37Desc()}, {region, 4, ApiLineClassDesc()}};
    for (const auto& c : cases) {
        LinkedList out;
        ASSERT_EQ(kModelOk, static_cast<EntityImpl*>(ObjectImpl(c.object))->Explode(&out));
        // The count is asserted before the list is drained, because the loop below removes every
        // entry it looks at.
        ASSERT_EQ(c.count, out.Count());
        // An empty list gives null, which ends the loop. Each entity is registered with the
        // fixture before its list entry is removed.
        while (ObjectBase* made = out.FirstValue()) {
            EXPECT_EQ(c.desc, made->ClassDesc());
            Own(static_cast<ApiEntity*>(made));
            out.RemoveFirst();
        }
    }
}

// ---- Slicing and sectioning -------------------------------------------------------------------------------

TEST_F(ConversionWorld, SliceTable) {
    const double boxVolume = 8.0;
    // A sphere of radius 1 holds about 4.189, and the expected value is that full volume because
    // its case must leave the sphere uncut.
    const double sphereVolume = 4.0 / 3.0 * kPi;
    struct Case {
        const char* name;
        bool sphere;
        Point3 point;
        Vector3 normal;
        int keepBoth;
        int cut;
        double kept;    // volume in the holder afterwards
        double second;  // volume of the second half (0: none)
    };
    // At z = 0.5 the box splits into 2 x 2 x 0.5 = 2 on the normal's side and 6 on the other. The
    // normal of length 2 shows that no unit vector is required. The sphere's plane passes through
    // the corner of its bounding box but lies 1.732 from the centre, beyond the radius, so it must
    // count as a miss.
    const std::vector<Case> cases = {
        {"through the middle, both halves", false, Point3(0, 0, 0), Vector3(0, 0, 1), 1, 1, 4, 4},
        {"through the middle, one half", false, Point3(0, 0, 0), Vector3(0, 0, 2), 0, 1, 4, 0},
        {"off centre, both", false, Point3(0, 0, 0.5), Vector3(0, 0, 1), 1, 1, 2, 6},
        {"a plane far away misses", false, Point3(0, 0, 5), Vector3(0, 0, 1), 1, 0, boxVolume, 0},
        {"everything on the normal's side, both", false, Point3(0, 0, -1.5), Vector3(0, 0, 1), 1, 0,
         boxVolume, 0},
        {"nothing on the normal's side", false, Point3(0, 0, 1.5), Vector3(0, 0, 1), 0, 0, boxVolume, 0},
        {"through the box corner of a sphere", true, Point3(1, 1, 1), Vector3(1, 1, 1), 1, 0, sphereVolume,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelBody* holder = Keep(c.sphere ? Sphere(1) : Box(2));
        // The slice may put a different body in holder, so the first pointer is remembered to tell
        // whether that happened.
        KernelBody* original = holder;
        KernelBody* second = nullptr;
        int cut = -1;
        ASSERT_EQ(kModelOk, BodySlice(c.point, c.normal, c.keepBoth, &cut, &holder, &second));
        // When the holder was replaced, the old body is no longer the test's to delete and has to
        // leave the list before the new one is registered. If nothing was cut, the first
        // registration still stands.
        if (holder != original) {
            Forget(original);
            Keep(holder);
        }
        Keep(second);
        EXPECT_EQ(c.cut, cut);
        // The tolerance is relative, one part in a thousand, so the box and the sphere can share
        // the same check.
        EXPECT_NEAR(c.kept, Volume(holder), 1e-3 * c.kept);
        if (c.second > 0) {
            ASSERT_NE(nullptr, second);
            EXPECT_NEAR(c.second, Volume(second), 1e-6);
        } else {
            EXPECT_EQ(nullptr, second);
        }
    }
    // The half kept is the one on the normal's side.
    KernelBody* holder = Keep(Box(2));
    KernelBody* before = holder;
    int cut = 0;
    ASSERT_EQ(kModelOk, BodySlice(Point3(0, 0, 0), Vector3(0, 0, 1), 0, &cut, &holder, nullptr));
    // Forgetting first and registering afterwards leaves exactly one entry, whether or not the
    // slice changed the pointer.
    Forget(before);
    Keep(holder);
    Point3 low, high;
    ASSERT_EQ(kModelOk, KernelBodyBox(holder, &low, &high));
    // The box spanned z from -1 to 1, so a range of 0 to 1 proves that the upper half, towards the
    // normal, was kept.
    EXPECT_NEAR(0.0, low.z, 1e-6);
    EXPECT_NEAR(1.0, high.z, 1e-6);
    // A holder with no body in it is an error, unlike a plane that misses, which succeeds with cut
    // set to 0.
    KernelBody* empty = nullptr;
    EXPECT_EQ(kModelFailed, BodySlice(Point3(), Vector3(0, 0, 1), 1, &cut, &empty, nullptr));
}

// A section makes a new region and leaves the body whole, so the body stays registered throughout.
// A miss is a success without a region.
TEST_F(ConversionWorld, SectionTable) {
    struct Case {
        const char* name;
        Point3 point;
        Vector3 normal;
        int cut;
        double area;
    };
    // The slanted plane crosses the box in a rectangle 2 wide and 2 times the square root of 2
    // long, which gives an area of about 5.657. The last case lies at z = 1.5, just beyond the top
    // face at z = 1.
    const std::vector<Case> cases = {
        {"the middle", Point3(0, 0, 0), Vector3(0, 0, 1), 1, 4},
        {"slanted through the middle", Point3(0, 0, 0), Vector3(1, 0, 1), 1, 4 * std::sqrt(2.0)},
        {"a miss", Point3(0, 0, 9), Vector3(0, 0, 1), 0, 0},
        {"near but outside", Point3(0, 0, 1.5), Vector3(0, 0, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelBody* body = Keep(Box(2));
        KernelBody* section = nullptr;
        int cut = -1;
        ASSERT_EQ(kModelOk, BodySection(c.point, c.normal, &cut, body, &section));
        Keep(section);
        EXPECT_EQ(c.cut, cut);
        if (c.cut) {
            ASSERT_NE(nullptr, section);
            EXPECT_EQ(1, BodyIsPlanarRegion(section));
            double area = 0;
            ASSERT_EQ(kModelOk, KernelBodyArea(section, &area));
            EXPECT_NEAR(c.area, area, 1e-6);
        } else {
            EXPECT_EQ(nullptr, section);
        }
    }
}

// The public solid's slice, section and export run on these operations.
TEST_F(ConversionWorld, ThePublicSolidSlicesSectionsAndExports) {
    ApiSolid* solid = ApiSolidCreate();
    Own(solid);
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(solid, 2, 2, 2));
    ApiRegion* section = nullptr;
    // The section comes before the slice because the slice changes the solid. Cutting the box of
    // side 2 at z = 0.5 gives a square with a perimeter of 8.
    ASSERT_EQ(kModelOk,
              ApiSolidSection(solid, PlaneFromPointNormal(Point3(0, 0, 0.5), Vector3(0, 0, 1)), &section));
    ASSERT_NE(nullptr, section);
    Own(section);
    double perimeter = 0;
    ASSERT_EQ(kModelOk, ApiRegionPerimeter(section, &perimeter));
    EXPECT_NEAR(8.0, perimeter, 1e-9);
    ApiSolid* other = nullptr;
    ASSERT_EQ(kModelOk,
              ApiSolidSlice(solid, PlaneFromPointNormal(Point3(0, 0, 0.5), Vector3(0, 0, 1)), 1, &other));
    ASSERT_NE(nullptr, other);
    Own(other);
    // The solid keeps the part on the normal's side, z from 0.5 to 1, and the new solid receives
    // the rest, so the volumes are 2 and 6.
    EXPECT_NEAR(2.0, Volume(ModelEntityOf(solid)->Body()), 1e-9);
    EXPECT_NEAR(6.0, Volume(ModelEntityOf(other)->Body()), 1e-9);
    const std::string path = Path("half.tmp");
    ASSERT_EQ(kModelOk, ApiSolidExport(solid, path.c_str(), 0));
    // The remaining half is still a box, with six sides of two triangles each: 84 bytes before the
    // facets and 12 x 50 for them make 684.
    EXPECT_EQ(84u + 50u * 12u, Bytes(path).size());
}

// ---- Facet files ------------------------------------------------------------------------------------------

float FloatAt(const std::string& bytes, std::size_t at) {
    // Rebuilds the number from four bytes, lowest first, so the result does not depend on the byte
    // order of the machine. The caller must make sure that four bytes remain from the given
    // position.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    float f = 0;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST_F(ConversionWorld, BinaryFacetFilesHoldTheirCountAndUnitNormals) {
    // Radius 0 stands for the box and 1 for the sphere. Both passes write to the same path, so the
    // second export also has to replace the first file.
    for (double radius : {0.0, 1.0}) {
        SCOPED_TRACE(radius);
        KernelBody* body = Keep(radius > 0 ? Sphere(radius) : Box(2));
        const std::string path = Path("part.tmp");
        ASSERT_EQ(kModelOk, BodyExportFacets(path.c_str(), 0, body));
        const std::string bytes = Bytes(path);
        // The header of 80 bytes and the count of 4 must be there before anything is read from
        // fixed positions.
        ASSERT_GE(bytes.size(), 84u);
        EXPECT_EQ(0, bytes.compare(0, std::strlen(kFacetBinaryHeaderText), kFacetBinaryHeaderText));
        EXPECT_EQ(
            std::string(80 - std::strlen(kFacetBinaryHeaderText), '\0'),
            bytes.substr(std::strlen(kFacetBinaryHeaderText), 80 - std::strlen(kFacetBinaryHeaderText)));
        std::uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[80 + i])) << (8 * i);
        // Each facet takes twelve floats, 48 bytes in all, and two further bytes. The size must
        // match exactly, so missing or trailing data would show.
        EXPECT_EQ(84u + 50u * count, bytes.size());
        if (radius == 0.0) {
            EXPECT_EQ(12u, count) << "two triangles a side of the box";
        } else {
            EXPECT_GT(count, 100u);
        }
        for (std::uint32_t f = 0; f < count; ++f) {
            // Facets follow one another without gaps: the first starts at byte 84, the second at
            // 134.
            const std::size_t at = 84 + 50 * f;
            const double n[3] = {FloatAt(bytes, at), FloatAt(bytes, at + 4), FloatAt(bytes, at + 8)};
            ASSERT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-5) << f;
            // Outward: the normal points away from the centre at the first corner.
            const double p[3] = {FloatAt(bytes, at + 12), FloatAt(bytes, at + 16), FloatAt(bytes, at + 20)};
            // The sign of this product settles the direction only because both shapes are convex
            // and centred on the origin.
            ASSERT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.0) << f;
            EXPECT_EQ(0, bytes[at + 48]);
            EXPECT_EQ(0, bytes[at + 49]);
        }
    }
}

TEST_F(ConversionWorld, TextFacetFilesParse) {
    KernelBody* body = Keep(Box(2));
    const std::string path = Path("part.txt");
    // The second argument chooses the form: 1 writes text, where the binary test passes 0.
    ASSERT_EQ(kModelOk, BodyExportFacets(path.c_str(), 1, body));
    std::istringstream in(Bytes(path));
    std::string word, name;
    in >> word >> name;
    EXPECT_EQ("solid", word);
    int facets = 0;
    // Reads facets until the closing word. The fatal checks on reading matter here, since a file
    // cut short would otherwise keep the loop running on a failed stream.
    for (;;) {
        ASSERT_TRUE(in >> word);
        if (word == "endsolid") break;
        ASSERT_EQ("facet", word);
        double n[3];
        ASSERT_TRUE(in >> word >> n[0] >> n[1] >> n[2]);
        EXPECT_EQ("normal", word);
        EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
        std::string loop;
        ASSERT_TRUE(in >> word >> loop);
        // The stream splits at the blank, so the two words are read apart and joined again for the
        // comparison.
        EXPECT_EQ("outer loop", word + " " + loop);
        for (int v = 0; v < 3; ++v) {
            double p[3];
            ASSERT_TRUE(in >> word >> p[0] >> p[1] >> p[2]);
            EXPECT_EQ("vertex", word);
            // Every corner of the box has coordinates of 1 or -1, so the absolute value alone is
            // enough to check each number.
            for (double x : p) EXPECT_NEAR(1.0, std::fabs(x), 1e-9);
        }
        ASSERT_TRUE(in >> word);
        EXPECT_EQ("endloop", word);
        ASSERT_TRUE(in >> word);
        EXPECT_EQ("endfacet", word);
        ++facets;
    }
    in >> word;
    // The closing line must repeat the name from the first line. Both are read as one word, so the
    // test expects a name without blanks.
    EXPECT_EQ(name, word);
    EXPECT_EQ(12, facets);
}

// A body the check refuses, a file that cannot be made: the old file stays as it was, and no temporary
// file is left beside it.
TEST_F(ConversionWorld, ARefusedExportLeavesTheOldFile) {
    const std::string path = Path("kept.tmp");
    // The stream is a temporary that closes at the end of the statement, so the old text is on
    // disk before the export is tried.
    std::ofstream(path, std::ios::binary) << "the old facets";
    KernelBody* wire = Keep(Polyline());
    // An open wire has no faces to turn into facets, so the export fails and the old text must
    // still be readable.
    EXPECT_EQ(kModelFailed, BodyExportFacets(path.c_str(), 0, wire));
    EXPECT_EQ("the old facets", Bytes(path));
    EXPECT_EQ(kFacetCannotOpen, BodyExportFacets(Path("no/such/folder/x.tmp").c_str(), 0, Keep(Box(1))));
    // Every entry in the folder is counted, so a leftover under any name would raise the number
    // above the one file made at the start.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(1, files);
    // A good export replaces it.
    EXPECT_EQ(kModelOk, BodyExportFacets(path.c_str(), 1, Keep(Box(1))));
    // The opening word of the text form shows that the new contents took the place of the old.
    EXPECT_EQ(0, Bytes(path).compare(0, 6, "solid "));
}

// ---- Body files -------------------------------------------------------------------------------------------

// A line is left out of a body file; a face's own colour tag is kept; the import makes one entity a body.
TEST_F(ConversionWorld, BodyFilesCarryRegionsSolidsAndBodies) {
    ApiSolid* solid = ApiSolidCreate();
    Own(solid);
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(solid, 1, 2, 3));
    ApiEntitySetColorIndex(solid, 3);
    // One face carries its own colour: the export keeps it, the others take the solid's.
    ASSERT_EQ(kModelOk, SubentityTagsSet(BodyFirstFace(ModelEntityOf(solid)->Body()), 5, 1));
    ApiRegion* region = ApiRegionCreate();
    Own(region);
    ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, Square()));
    auto* line = static_cast<ApiLine*>(
        Own(KernelEntityToApi(KernelLineEdge(Point3(), Point3(1, 0, 0), 1), 1, 0, nullptr)));
    ASSERT_NE(nullptr, line);
    PtrArray out;
    // The array only lends the three objects to the writer; the fixture still deletes them. The
    // line sits in the middle to show that leaving it out does not disturb the order of the
    // others.
    for (ApiObject* object : std::initializer_list<ApiObject*>{solid, line, region})
        PtrArrayPush(&out, object);
    const std::string path = Path("parts.dfv");
    ASSERT_EQ(kModelOk, ApiBodyWriteFile(path.c_str(), &out));
    PtrArray in;
    ASSERT_EQ(kModelOk, ApiBodyReadFile(path.c_str(), &in));
    // Of the three objects written, the solid and the region come back, in that order. The
    // entities read belong to the caller, so both are registered with the fixture.
    ASSERT_EQ(2, in.count);
    auto* first = static_cast<ApiEntity*>(Own(static_cast<ApiEntity*>(in.items[0])));
    auto* second = static_cast<ApiEntity*>(Own(static_cast<ApiEntity*>(in.items[1])));
    EXPECT_EQ(BodyClass38Desc(), first->ClassDesc());
    EXPECT_EQ(BodyClass37Desc(), second->ClassDesc());
    // The box measured 1 x 2 x 3, so a volume of 6 shows that the shape survived the trip.
    EXPECT_NEAR(6.0, Volume(ModelEntityOf(first)->Body()), 1e-9);
    PtrArray faces;
    ASSERT_EQ(kModelOk, BodyFaces(ModelEntityOf(first)->Body(), &faces, 0));
    std::vector<int> tags;
    for (int i = 0; i < faces.count; ++i) {
        int tag = 0;
        ASSERT_EQ(kModelOk, SubentityTagValue(static_cast<KernelEntity*>(faces.items[i]), &tag));
        tags.push_back(tag);
    }
    // Sorting makes the check independent of the order in which the faces come back: five must
    // carry the solid's colour 3 and one its own 5.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 3, 5}), tags);
    PtrArray nothing;
    // A missing file and, below, a folder that does not exist give the same transfer error, and
    // the failed read leaves its array empty.
    EXPECT_EQ(kModelTransferFileFailed, ApiBodyReadFile(Path("missing.dfv").c_str(), &nothing));
    EXPECT_EQ(0, nothing.count);
    EXPECT_EQ(kModelTransferFileFailed, ApiBodyWriteFile(Path("no/such/folder.dfv").c_str(), &out));
    // The file was written beside its name and renamed: nothing else is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(1, files);
}

}  // namespace conversion_test
}  // namespace drafter
