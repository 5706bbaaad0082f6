// The check of a body's kernel text before the kernel's reader reads it, and of the shape read after:
// damaged geometry records of every kind answer a status; sound ones, composed and nested, read and
// write back to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modelling/kernel/body_transfer.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"
#include "tests/modelling/body_set_fixture.h"

namespace drafter {
namespace kernel_text_check_test {

// The geometry sections of a small body's kernel text: an edge on curve `edgeCurve` (curve 1 is a line)
// and a face on surface `faceSurface` (surface 1 is a plane), in one compound. Each extra record is
// appended to its section.
struct Sections {
    // The geometry starts with one curve and one surface, each record 1 of its section, and the
    // other lists empty. A record appended to curves or surfaces becomes number 2, which the
    // shapes do not refer to while edgeCurve and faceSurface keep their defaults.
    std::vector<std::string> locations, curves2d, curves{"1 0 0 0 1 0 0"}, polygons3d, polygonsOnMeshes,
        surfaces{"1 0 0 0 0 0 1 1 0 0 0 1 0"}, meshes;
    // Record numbers count from 1 within their section, so with the single default curve a value
    // of 7 names nothing.
    int edgeCurve = 1;
    int faceSurface = 1;
    std::string shapesWord = "TShapes";
};

// Writes a heading with the number of records, then the records on lines of their own. The count
// comes from the list itself, so it agrees with what follows: one curve gives "Curves 1" and its
// record, an empty list gives "Locations 0" alone.
std::string Section(const char* name, const std::vector<std::string>& records) {
    std::string text = std::string(name) + " " + std::to_string(records.size()) + "\n";
    for (const std::string& r : records) text += r + "\n";
    return text;
}

// Joins the sections in their fixed order, then five shapes: two vertices, an edge, a face and a
// compound. Shapes refer to one another by numbers counted back from the last one, so the vertices
// are 5 and 4, the edge 3, the face 2 and the compound 1. That is why the edge lists +5 and -4,
// the compound +3 and +2, and the closing line +1. Adding a shape shifts these numbers and the
// count 5.
std::string KernelText(const Sections& s) {
    return "\nCASCADE Topology V3, (c) Open Cascade\n" + Section("Locations", s.locations) +
           Section("Curve2ds", s.curves2d) + Section("Curves", s.curves) + Section("Polygon3D", s.polygons3d) +
           Section("PolygonOnTriangulations", s.polygonsOnMeshes) + Section("Surfaces", s.surfaces) +
           Section("Triangulations", s.meshes) + "\n" + s.shapesWord +
           " 5\nVe\n1e-07\n0 0 0\n0 0\n\n0101101\n*\nVe\n1e-07\n1 0 0\n0 0\n\n0101101\n*\nEd\n 1e-07 1 1 0\n1  " +
           std::to_string(s.edgeCurve) + " 0 0 1\n0\n\n0101000\n+5 0 -4 0 *\nFa\n0  1e-07 " +
           std::to_string(s.faceSurface) + " 0\n\n0101000\n*\nCo\n\n1100000\n+3 0 +2 0 *\n\n+1 0 \n";
}

std::string BodySet(const std::string& kernelData) {
    return BodySetOfOne(1, kernelData);
}

class KernelTextCheck : public BodySetTest {
protected:
    // Passes the same first argument, 1, as BodySet does, so a set is built and read back under
    // one value.
    int ReadBack(const std::string& set) { return ReadBackIn(1, set); }
};

// The control for the damaged cases built from this same text: a kModelFailed there can be put
// down to the damage only while the undamaged text reads.
TEST_F(KernelTextCheck, TheTemplateBodyReadsAndWritesBack) {
    EXPECT_EQ(kModelOk, ReadBack(BodySet(KernelText(Sections{}))));
}

// One record added to a section: sound records of every kind read (nested ones included), damaged ones
// answer the status before the kernel's reader sees them.
TEST_F(KernelTextCheck, GeometryRecordsOfEveryKind) {
    // The values index the `section` array in the loop below, so the two must list the sections in
    // the same order.
    enum Where { kCurve2d, kCurve, kSurface, kPolygon3d, kPolygonOnMesh, kMesh, kLocation };
    struct Case {
        const char* name;
        Where where;
        // One record as it stands in its section, with line breaks inside where meshes, polygons
        // and locations have them. A mesh that begins "3 1" has three nodes and one triangle, so
        // the triangle "1 2 4" names a node past the end. The location "2 1 1 0" is built from
        // location 1, which is the record itself and not an earlier one.
        std::string record;
        int status;
    };
    const std::string line = "1 0 0 0 1 0 0";
    // Degree 1 with two poles and two knots: the poles (0,0,0) and (1,0,0), then knot 0 and knot
    // 1, both of multiplicity 2. The multiplicities add up to 4, which is poles + degree + 1, as a
    // B-spline that is not periodic requires.
    const std::string spline = "7 0 0 1 2 2 0 0 0 1 0 0 0 2 1 2";
    std::string deep = line;
    // Wraps the line in twenty trims to 0..1. One such trim around a line reads in the table
    // below, so what fails here is the depth and not a single level.
    for (int i = 0; i < 20; ++i) deep = "8 0 1 " + deep;
    // The leading number is the kind. Curve kinds 8 and 9 wrap another curve: "9 0.5 0 0 1 8 0 1"
    // and a spline is an offset by 0.5 along z of that spline trimmed to 0..1. An inner record can
    // have the right count of numbers and still make no curve, as the line "1 0 0 0 0 0 0" with
    // its zero direction. Degree 26 is one past the kernel's largest, 25.
    const Case cases[] = {
        // 3-D curves.
        {"line", kCurve, line, kModelOk},
        {"circle", kCurve, "2 0 0 0 0 0 1 1 0 0 0 1 0 2", kModelOk},
        {"ellipse", kCurve, "3 0 0 0 0 0 1 1 0 0 0 1 0 3 2", kModelOk},
        {"parabola", kCurve, "4 0 0 0 0 0 1 1 0 0 0 1 0 2", kModelOk},
        {"hyperbola", kCurve, "5 0 0 0 0 0 1 1 0 0 0 1 0 3 2", kModelOk},
        {"Bezier", kCurve, "6 0 2 0 0 0 1 1 0 2 0 0", kModelOk},
        {"rational Bezier", kCurve, "6 1 1 0 0 0 1 1 0 0 1", kModelOk},
        {"B-spline", kCurve, spline, kModelOk},
        {"trimmed line", kCurve, "8 0 1 " + line, kModelOk},
        {"offset line", kCurve, "9 0.5 0 0 1 " + line, kModelOk},
        {"offset of a trimmed B-spline", kCurve, "9 0.5 0 0 1 8 0 1 " + spline, kModelOk},
        {"curve kind 0", kCurve, "0 0 0 0 1 0 0", kModelFailed},
        {"curve kind 10", kCurve, "10 0 0 0 1 0 0", kModelFailed},
        {"offset, inner kind 0", kCurve, "9 -0.5 -1 -1.5 1 0 -0 0 0 1", kModelFailed},
        {"offset, inner kind unknown", kCurve, "9 0.5 0 0 1 12 0 0 0 1 0 0", kModelFailed},
        {"offset, inner that makes no curve", kCurve, "9 0.5 0 0 1 1 0 0 0 0 0 0", kModelFailed},
        {"trimmed, inner that makes no curve", kCurve, "8 0 1 2 0 0 0 0 0 1 1 0 0 0 1 0 -2", kModelFailed},
        {"trimmed, inner missing", kCurve, "8 0 1", kModelFailed},
        {"offset of a trimmed curve with a damaged inner", kCurve, "9 0.5 0 0 1 8 0 1 3 0 0", kModelFailed},
        {"circle short of numbers", kCurve, "2 0 0 0 0 0 1 1 0 0", kModelFailed},
        {"a word for a number", kCurve, "1 0 0 x 1 0 0", kModelFailed},
        {"a number past the largest", kCurve, "1 0 0 1e999 1 0 0", kModelFailed},
        {"Bezier of degree 0", kCurve, "6 0 0 0 0 0", kModelFailed},
        {"Bezier of degree 26", kCurve, "6 0 26 0 0 0 1 0 0", kModelFailed},
        {"Bezier with flag 2", kCurve, "6 2 1 0 0 0 1 0 0", kModelFailed},
        {"B-spline poles past the text", kCurve, "7 0 0 1 1000000 2 0 0 0 1 0 0", kModelFailed},
        {"B-spline multiplicity 0", kCurve, "7 0 0 1 2 2 0 0 0 1 0 0 0 0 1 2", kModelFailed},
        {"nesting too deep", kCurve, deep, kModelFailed},
        // 2-D curves.
        {"2-D line", kCurve2d, "1 0 0 1 0", kModelOk},
        {"2-D circle", kCurve2d, "2 0 0 1 0 0 1 2", kModelOk},
        {"2-D B-spline", kCurve2d, "7 0 0 1 2 2 0 0 1 0 0 2 1 2", kModelOk},
        {"2-D offset of a trimmed line", kCurve2d, "9 0.5 8 0 1 1 0 0 1 0", kModelOk},
        {"2-D offset, inner kind unknown", kCurve2d, "9 0.5 11 0 0 1 0", kModelFailed},
        {"2-D trimmed, inner that makes no curve", kCurve2d, "8 0 1 1 0 0 0 0", kModelFailed},
        {"2-D circle short of numbers", kCurve2d, "2 0 0 1 0 0 1", kModelFailed},
        // Surfaces.
        {"cylinder", kSurface, "2 0 0 0 0 0 1 1 0 0 0 1 0 2", kModelOk},
        {"cone", kSurface, "3 0 0 0 0 0 1 1 0 0 0 1 0 2 0.5", kModelOk},
        {"sphere", kSurface, "4 0 0 0 0 0 1 1 0 0 0 1 0 2", kModelOk},
        {"torus", kSurface, "5 0 0 0 0 0 1 1 0 0 0 1 0 3 1", kModelOk},
        {"extrusion of a line", kSurface, "6 0 0 1 " + line, kModelOk},
        {"revolution of a circle", kSurface, "7 0 0 0 0 0 1 2 3 0 0 0 1 0 1 0 0 0 0 1 1", kModelOk},
        {"Bezier surface", kSurface, "8 0 0 1 1 0 0 0 1 0 0 0 1 0 1 1 0", kModelOk},
        {"B-spline surface", kSurface, "9 0 0 0 0 1 1 2 2 2 2 0 0 0 0 1 0 1 0 0 1 1 0 0 2 1 2 0 2 1 2", kModelOk},
        {"trimmed plane", kSurface, "10 0 1 0 1 1 0 0 0 0 0 1 1 0 0 0 1 0", kModelOk},
        {"offset plane", kSurface, "11 0.5 1 0 0 0 0 0 1 1 0 0 0 1 0", kModelOk},
        {"surface kind 12", kSurface, "12 0 0 0 0 0 1 1 0 0 0 1 0", kModelFailed},
        {"extrusion, inner kind 0", kSurface, "6 0 0 1 0 0 0 0 1 0 0", kModelFailed},
        {"revolution, inner kind unknown", kSurface, "7 0 0 0 0 0 1 13 3 0 0 0 1 0 1 0 0 0 0 1 1", kModelFailed},
        {"revolution, inner that makes no curve", kSurface, "7 0 0 0 0 0 1 1 0 0 0 0 0 0", kModelFailed},
        {"offset, inner plane that makes no surface", kSurface, "11 0.5 1 0 0 0 0 0 0 1 0 0 0 1 0", kModelFailed},
        {"trimmed, inner missing", kSurface, "10 0 1 0 1", kModelFailed},
        {"offset of an offset with a damaged inner", kSurface, "11 0.5 11 0.5 2 0 0", kModelFailed},
        {"Bezier surface of degree 30", kSurface, "8 0 0 30 1 0 0 0", kModelFailed},
        {"B-spline surface poles past the text", kSurface, "9 0 0 0 0 1 1 100000 100000 2 2 0 0 0", kModelFailed},
        // Polygons, meshes and locations.
        {"3-D polygon", kPolygon3d, "3 1\n0\n2 0 0 0 2 0 2 0 0\n0 1.5 6.28", kModelOk},
        {"3-D polygon short of nodes", kPolygon3d, "3 1\n0\n2 0 0 0 2 0", kModelFailed},
        {"polygon on a mesh", kPolygonOnMesh, "2 1 2\np 0.5 1 0 3", kModelOk},
        {"polygon on a mesh without its mark", kPolygonOnMesh, "2 1 2\n0.5 1 0 3", kModelFailed},
        {"polygon on a mesh with node 0", kPolygonOnMesh, "2 0 2\np 0.5 1 0 3", kModelFailed},
        {"mesh", kMesh, "3 1 0 0\n0\n0 0 0 1 0 0 0 1 0\n1 2 3", kModelOk},
        {"mesh with uv nodes", kMesh, "3 1 1 0\n0\n0 0 0 1 0 0 0 1 0 0 0 1 0 0 1\n1 2 3", kModelOk},
        {"mesh triangle past its nodes", kMesh, "3 1 0 0\n0\n0 0 0 1 0 0 0 1 0\n1 2 4", kModelFailed},
        {"mesh short of nodes", kMesh, "3 1 0 0\n0\n0 0 0 1 0 0", kModelFailed},
        {"matrix location", kLocation, "1\n1 0 0 0 0 1 0 0 0 0 1 5", kModelOk},
        {"location of a later one", kLocation, "2 1 1 0", kModelFailed},
        {"location kind 3", kLocation, "3 0", kModelFailed},
        {"matrix location short", kLocation, "1\n1 0 0 0 0 1 0 0", kModelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a damaged record cannot carry over into the next one.
        Sections s;
        std::vector<std::string>* section[] = {&s.curves2d,         &s.curves, &s.surfaces, &s.polygons3d,
                                               &s.polygonsOnMeshes, &s.meshes, &s.locations};
        section[c.where]->push_back(c.record);
        // The shapes still use curve 1 and surface 1, so a damaged record must fail the whole set
        // even though no shape refers to it.
        EXPECT_EQ(c.status, ReadBack(BodySet(KernelText(s))));
    }
}

// What the shapes' records refer to: a surface or curve the text does not have, a word longer than the
// reader's buffers, a section out of its place.
TEST_F(KernelTextCheck, ShapesThatReferToWhatIsNotThere) {
    Sections noSurface;
    noSurface.faceSurface = 99;
    Sections noCurve;
    noCurve.edgeCurve = 7;
    Sections nullCurve;  // the edge's curve record makes no curve
    // All seven numbers are there but the direction is zero. Unlike the table's added records,
    // this one is curve 1, which the edge uses.
    nullCurve.curves = {"1 0 0 0 0 0 0"};
    Sections longWord;
    longWord.shapesWord = "TShapes";
    std::string longText = KernelText(longWord);
    // Replaces the two letters of the compound's kind with 300 and leaves the line break after
    // them, so the rest of the text keeps its layout.
    longText.replace(longText.find("Co\n"), 2, std::string(300, 'C'));
    Sections wrongWord;
    wrongWord.shapesWord = "TShape";
    std::string swapped = KernelText(Sections{});
    // The first geometry heading after Locations now reads "Curves 0" where "Curve2ds 0" belongs,
    // and the real Curves section follows it. The 8 is the length of the replaced word.
    swapped.replace(swapped.find("Curve2ds"), 8, "Curves");
    // The last text, 300 letters without a space or line break, lacks even the heading line, so it
    // tries the check at its very first word.
    for (const std::string& text : {KernelText(noSurface), KernelText(noCurve), KernelText(nullCurve), longText,
                                    KernelText(wrongWord), swapped, std::string(300, 'x')})
        EXPECT_EQ(kModelFailed, ReadBack(BodySet(text)));
}

// Bodies the program makes, with their composed geometry, read and write back to the same bytes.
TEST_F(KernelTextCheck, SoundBodiesRoundTrip) {
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 2, 3, &box));
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(2, &sphere));
    Point3Array fit;
    for (const Point3& p : {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0), Point3(3, 1, 0)})
        Point3ArrayAppend(&fit, p);
    KernelBody* spline = KernelSplineFit(fit, 4, 0, Vector3(), Vector3());
    ASSERT_NE(nullptr, spline);
    KernelBody* offset = nullptr;
    // The fit points lie in the plane z = 0, so (0, 0, 1) is the normal of the plane in which the
    // spline is offset by 0.5.
    ASSERT_EQ(kModelOk, KernelOffsetCurve(KernelBodyEntity(spline), 0.5, Vector3(0, 0, 1), &offset));
    for (KernelBody* body : {box, sphere, spline, offset}) {
        Keep(body);
        PtrArray one;
        // A new array for each body puts every body in a set of its own, so one that fails to read
        // back does not hide the others.
        PtrArrayPush(&one, body);
        std::string set;
        ASSERT_EQ(kModelOk, KernelBodiesToBytes(&one, 1, &set));
        EXPECT_EQ(kModelOk, ReadBack(set));
    }
}

}  // namespace kernel_text_check_test
}  // namespace drafter
