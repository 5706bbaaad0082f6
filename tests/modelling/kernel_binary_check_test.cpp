// The check of a body's kernel data in binary form before the kernel's binary reader reads it: sound
// records of every kind read and write back, damaged ones (a wrong kind, numbers cut short, counts past
// the end, damaged nested records, references to what is not there) answer 150 and never reach the
// reader; bodies of every kind go through a named binary file and the stream road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "modelling/kernel/body_transfer.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"
#include "tests/modelling/binary_probe.h"
#include "tests/modelling/body_set_fixture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace kernel_binary_check_test {

// Bytes as the kernel's binary writer puts them: bytes, 32-bit whole numbers, 64-bit reals, 16-bit
// degrees and 32-bit normals, each in the machine's order.
struct Bin {
    std::string s;
    // Keeps the low eight bits of v, so kinds, flags, the '*' mark and an odd value such as 200
    // each go in as one byte. Like the other writers it returns the object itself, so a record is
    // one chain in the order its parts lie in the data.
    Bin& B(int v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bin& I(std::int32_t v) { return Raw(&v, 4); }
    Bin& R(double v) { return Raw(&v, 8); }
    Bin& Rs(std::initializer_list<double> values) {
        for (double v : values) R(v);
        return *this;
    }
    Bin& D(std::uint16_t v) { return Raw(&v, 2); }
    Bin& F(float v) { return Raw(&v, 4); }
    Bin& T(const std::string& text) {
        s += text;
        return *this;
    }
    // The length is given, not found from the text, so zero bytes inside a number are kept. I, R,
    // D and F pass the address of their own argument, which yields the bytes as the machine holds
    // them. Nothing is padded: a kind byte and six reals take 1 + 6 * 8 = 49 bytes.
    Bin& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Not explicit, so a finished chain can stand where a record string is wanted. The + of
    // std::string is a template and does not apply this conversion, which is why chains joined
    // with + below name .s. The string is a copy, so it outlives a temporary Bin.
    operator std::string() const { return s; }
};

// A placed axis system: origin, main direction, x and y directions.
Bin Axes3(Bin b) {
    // The Bin comes in by value and goes out as a copy, so a caller can put the kind byte before
    // the axes and carry on after them: Axes3(Bin().B(2)).R(2) is one byte, twelve reals and a
    // radius, 1 + 13 * 8 = 105 bytes.
    return b.Rs({0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0});
}
Bin Axes2(Bin b) {
    return b.Rs({0, 0, 1, 0, 0, 1});
}

// A kind byte means something only within its section: 1 is a line among the curves, in 3-D and
// 2-D alike, and a plane among the surfaces. A record put into the wrong section would be read as
// another kind or with the wrong count of numbers.
std::string Line3() {
    return Bin().B(1).Rs({0, 0, 0, 1, 0, 0});
}
std::string Line2() {
    return Bin().B(1).Rs({0, 0, 1, 0});
}
std::string Plane() {
    return Axes3(Bin().B(1));
}
// A cubic B-spline curve of 4 poles, in 3-D or 2-D.
std::string Spline(int dimension) {
    Bin b;
    // After the kind come two flags, the degree, the pole count and the knot count. The two knots
    // at the end have multiplicity 4 each, and 4 + 4 must equal poles + degree + 1 = 4 + 3 + 1.
    // Change the degree or the number of poles and the multiplicities have to follow.
    b.B(7).B(0).B(0).D(3).I(4).I(2);
    for (int i = 0; i < 4; ++i) {
        b.R(i).R(i % 2);
        if (dimension == 3) b.R(0);
    }
    return b.R(0).I(4).R(1).I(4);
}

// The kernel data of a small body: an edge on curve `edgeCurve` (curve 1 is a line) and a face on
// surface `faceSurface` (surface 1 is a plane), in one compound. Each extra record is appended to its
// section; the knobs damage one thing each.
struct Sections {
    // Curve 1 and surface 1 are there from the start because the template's edge and face name
    // them. A record that a test pushes to either list becomes number 2, so those references still
    // hold.
    std::vector<std::string> locations, curves2d, curves{Line3()}, polygons3d, polygonsOnMeshes,
        surfaces{Plane()}, meshes;
    std::string header = "Open CASCADE Topology V4, (c) Open Cascade";
    int edgeCurve = 1;
    int edgeLocation = 0;
    int faceSurface = 1;
    std::string extraEdgeRecords;  // representations added to the edge before its end mark
    std::string faceMesh = Bin().B(0);
    // With five shapes in the table, a reference r names shape 5 - r + 1. So 5 is the first
    // vertex, 4 the second, 3 the edge, 2 the face and 1 the compound.
    int vertexRefBack = 5;  // the edge's first vertex, counted back from the end of the table
    int orientation = 0;    // of the edge's first vertex
    int compoundKind = 0;
    std::string shapesWord = "TShapes";
    // Must equal the number of shape records KernelData writes, as references are counted back
    // from the end of the table. Add a shape there and this count and the back references change
    // together.
    int shapeCount = 5;
    int rootLocation = 0;
    std::string after;  // bytes after the root reference
};

std::string Section(const char* name, const std::vector<std::string>& records) {
    // The count is taken from the list, so it is right even when a record is damaged. Records
    // follow each other with no separator: one that is cut short runs on into the next record or
    // the next section's word, not into the end of the data.
    std::string text = std::string(name) + " " + std::to_string(records.size()) + "\n";
    for (const std::string& r : records) text += r;
    return text;
}

std::string KernelData(const Sections& s) {
    const std::string flags = Bin().B(0).B(1).B(0).B(1).B(1).B(0).B(1);
    // The lambda's return type is deduced as a plain Bin, so the chain is copied out before its
    // temporary dies. The byte 0 ends the vertex's list of representations, and '*' ends its list
    // of sub-shapes, both of them empty here.
    auto vertex = [&](double x) { return Bin().B(7).Rs({1e-7, x, 0, 0}).B(0).T(flags).B('*'); };
    Bin edge;
    // The order of the calls is the layout: kind, tolerance, three flags, then one representation
    // of kind 1 with its curve, location and range 0 to 1. Extra records go between that and the
    // closing 0; after the 0 they would be taken for the shape flags.
    edge.B(6)
        .R(1e-7)
        .B(1)
        .B(1)
        .B(0)
        .B(1)
        .I(s.edgeCurve)
        .I(s.edgeLocation)
        .Rs({0, 1})
        .T(s.extraEdgeRecords)
        .B(0);
    // Each sub-shape is an orientation byte, a back reference and a location number, where
    // location 0 means none. The first vertex takes its orientation and reference from the knobs;
    // the second is fixed at 4, so a damaged case has a single wrong reference.
    edge.T(flags).B(s.orientation).I(s.vertexRefBack).I(0).B(1).I(4).I(0).B('*');
    Bin face;
    face.B(4).B(0).R(1e-7).I(s.faceSurface).I(0).T(s.faceMesh).T(flags).B('*');
    Bin compound;
    // The compound holds the edge (3 back) and the face (2 back). It has to be the last record,
    // because the root written after the table refers to it as 1 back.
    compound.B(s.compoundKind).T(flags).B(0).I(3).I(0).B(0).I(2).I(0).B('*');
    // The sections must come in this order, which differs from the order of the enum Where in the
    // test below. Sub-shapes stand before the shapes that use them: vertices, edge, face,
    // compound. The root reference follows the table with its own orientation and location, and
    // then whatever bytes a test adds.
    return "\n" + s.header + "\n" + Section("Locations", s.locations) + Section("Curve2ds", s.curves2d) +
           Section("Curves", s.curves) + Section("Polygon3D", s.polygons3d) +
           Section("PolygonOnTriangulations", s.polygonsOnMeshes) + Section("Surfaces", s.surfaces) +
           Section("Triangulations", s.meshes) + "\n" + s.shapesWord + " " + std::to_string(s.shapeCount) +
           "\n" + vertex(0).s + vertex(1).s + edge.s + face.s + compound.s +
           Bin().B(0).I(1).I(s.rootLocation).s + s.after;
}

std::string BodySet(const std::string& kernelData) {
    return BodySetOfOne(0, kernelData);
}

class KernelBinaryCheck : public BodySetTest {
protected:
    int ReadBack(const std::string& set) { return ReadBackIn(0, set); }
};

TEST_F(KernelBinaryCheck, TheTemplateBodyReadsAndWritesBack) {
    // The control for the damaged cases: they change this same template, so their kModelFailed
    // says something about the damage only while the untouched template reads. If this test fails,
    // look here first.
    EXPECT_EQ(kModelOk, ReadBack(BodySet(KernelData(Sections{}))));
}

// One record added to a section: sound records of every kind read (nested ones included), damaged ones
// answer the status before the kernel's reader sees them.
TEST_F(KernelBinaryCheck, GeometryRecordsOfEveryKind) {
    // The values index the array of section pointers in the loop at the end of the test, so the
    // two must keep the same order. A name added here needs its list at the same place there.
    enum Where { kCurve2d, kCurve, kSurface, kPolygon3d, kPolygonOnMesh, kMesh, kLocation };
    struct Case {
        const char* name;
        Where where;
        std::string record;
        int status;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string deep = Line3();
    // Each turn puts another trimmed-curve header of 1 + 2 * 8 = 17 bytes in front, giving 20
    // levels around one line. Each level is sound by itself, as the trimmed line case shows, so it
    // is the depth that has to be refused.
    for (int i = 0; i < 20; ++i) deep = Bin().B(8).Rs({0, 1}).s + deep;
    const std::string spline = Spline(3);
    // Many damaged rows sit beside a sound one of the same kind and differ in one point. The rules
    // behind some of them: a rational Bezier of degree 1 has two poles of three coordinates and a
    // weight, so eight reals; a B-spline of degree 1 takes multiplicities up to 2, so 3 fails;
    // mesh nodes count from 1, so in a mesh of three nodes both 0 and 4 fail.
    const Case cases[] = {
        // 3-D curves.
        {"line", kCurve, Line3(), kModelOk},
        {"circle", kCurve, Axes3(Bin().B(2)).R(2), kModelOk},
        {"ellipse", kCurve, Axes3(Bin().B(3)).Rs({3, 2}), kModelOk},
        {"parabola", kCurve, Axes3(Bin().B(4)).R(2), kModelOk},
        {"hyperbola", kCurve, Axes3(Bin().B(5)).Rs({3, 2}), kModelOk},
        {"Bezier", kCurve, Bin().B(6).B(0).D(2).Rs({0, 0, 0, 1, 1, 0, 2, 0, 0}), kModelOk},
        {"rational Bezier", kCurve, Bin().B(6).B(1).D(1).Rs({0, 0, 0, 1, 1, 0, 0, 2}), kModelOk},
        {"B-spline", kCurve, spline, kModelOk},
        {"trimmed line", kCurve, Bin().B(8).Rs({0, 1}).T(Line3()), kModelOk},
        {"offset line", kCurve, Bin().B(9).Rs({0.5, 0, 0, 1}).T(Line3()), kModelOk},
        {"offset of a trimmed B-spline", kCurve, Bin().B(9).Rs({0.5, 0, 0, 1}).B(8).Rs({0, 1}).T(spline),
         kModelOk},
        {"curve kind 0", kCurve, Bin().B(0).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"curve kind 10", kCurve, Bin().B(10).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"offset, inner kind 0", kCurve, Bin().B(9).Rs({0.5, 0, 0, 1}).B(0).Rs({0, 0, 0, 1, 0, 0}),
         kModelFailed},
        {"offset, inner kind unknown", kCurve, Bin().B(9).Rs({0.5, 0, 0, 1}).B(12).Rs({0, 0, 0, 1, 0, 0}),
         kModelFailed},
        {"offset, inner line of no direction", kCurve,
         Bin().B(9).Rs({0.5, 0, 0, 1}).B(1).Rs({0, 0, 0, 0, 0, 0}), kModelFailed},
        {"offset of no direction", kCurve, Bin().B(9).Rs({0.5, 0, 0, 0}).T(Line3()), kModelFailed},
        {"trimmed, inner missing", kCurve, Bin().B(8).Rs({0, 1}), kModelFailed},
        {"trimmed, inner cut short", kCurve, Bin().B(8).Rs({0, 1}).B(2).Rs({0, 0, 0}), kModelFailed},
        {"circle short of numbers", kCurve, Bin().B(2).Rs({0, 0, 0, 0, 0, 1, 1, 0, 0}), kModelFailed},
        {"circle with a half-written number", kCurve, Axes3(Bin().B(2)).Raw("\0\0\0\0", 4), kModelFailed},
        {"a number past the largest", kCurve, Bin().B(1).Rs({0, 0, inf, 1, 0, 0}), kModelFailed},
        {"a number that is none", kCurve, Bin().B(1).Rs({0, nan, 0, 1, 0, 0}), kModelFailed},
        {"Bezier of degree 0", kCurve, Bin().B(6).B(0).D(0).Rs({0, 0, 0}), kModelFailed},
        {"Bezier of degree 26", kCurve, Bin().B(6).B(0).D(26).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"Bezier of degree 65535", kCurve, Bin().B(6).B(0).D(65535).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"Bezier with flag 2", kCurve, Bin().B(6).B(2).D(1).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"B-spline poles past the data", kCurve, Bin().B(7).B(0).B(0).D(1).I(1000000).I(2).Rs({0, 0, 0}),
         kModelFailed},
        {"B-spline of -5 poles", kCurve, Bin().B(7).B(0).B(0).D(1).I(-5).I(2).Rs({0, 0, 0}), kModelFailed},
        {"B-spline knots past the data", kCurve,
         Bin().B(7).B(0).B(0).D(1).I(2).I(2000000000).Rs({0, 0, 0, 1, 0, 0}).R(0).I(2), kModelFailed},
        {"B-spline multiplicity 0", kCurve,
         Bin().B(7).B(0).B(0).D(1).I(2).I(2).Rs({0, 0, 0, 1, 0, 0}).R(0).I(0).R(1).I(2), kModelFailed},
        {"B-spline multiplicity past degree + 1", kCurve,
         Bin().B(7).B(0).B(0).D(1).I(2).I(2).Rs({0, 0, 0, 1, 0, 0}).R(0).I(3).R(1).I(2), kModelFailed},
        {"nesting too deep", kCurve, deep, kModelFailed},
        // 2-D curves.
        {"2-D line", kCurve2d, Line2(), kModelOk},
        {"2-D circle", kCurve2d, Axes2(Bin().B(2)).R(2), kModelOk},
        {"2-D hyperbola", kCurve2d, Axes2(Bin().B(5)).Rs({3, 2}), kModelOk},
        {"2-D B-spline", kCurve2d, Spline(2), kModelOk},
        {"2-D offset of a trimmed line", kCurve2d, Bin().B(9).R(0.5).B(8).Rs({0, 1}).T(Line2()), kModelOk},
        {"2-D offset, inner kind unknown", kCurve2d, Bin().B(9).R(0.5).B(11).Rs({0, 0, 1, 0}), kModelFailed},
        {"2-D circle short of numbers", kCurve2d, Bin().B(2).Rs({0, 0, 1, 0, 0}), kModelFailed},
        // Surfaces.
        {"cylinder", kSurface, Axes3(Bin().B(2)).R(2), kModelOk},
        {"cone", kSurface, Axes3(Bin().B(3)).Rs({2, 0.5}), kModelOk},
        {"sphere", kSurface, Axes3(Bin().B(4)).R(2), kModelOk},
        {"torus", kSurface, Axes3(Bin().B(5)).Rs({3, 1}), kModelOk},
        {"extrusion of a line", kSurface, Bin().B(6).Rs({0, 0, 1}).T(Line3()), kModelOk},
        {"revolution of a circle", kSurface,
         Bin().B(7).Rs({0, 0, 0, 0, 0, 1}).B(2).Rs({3, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1}), kModelOk},
        {"Bezier surface", kSurface, Bin().B(8).B(0).B(0).D(1).D(1).Rs({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}),
         kModelOk},
        {"B-spline surface", kSurface,
         Bin()
             .B(9)
             .B(0)
             .B(0)
             .B(0)
             .B(0)
             .D(1)
             .D(1)
             .I(2)
             .I(2)
             .I(2)
             .I(2)
             .Rs({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0})
             .R(0)
             .I(2)
             .R(1)
             .I(2)
             .R(0)
             .I(2)
             .R(1)
             .I(2),
         kModelOk},
        {"trimmed plane", kSurface, Bin().B(10).Rs({0, 1, 0, 1}).T(Plane()), kModelOk},
        {"offset plane", kSurface, Bin().B(11).R(0.5).T(Plane()), kModelOk},
        {"surface kind 12", kSurface, Axes3(Bin().B(12)), kModelFailed},
        {"extrusion, inner kind 0", kSurface, Bin().B(6).Rs({0, 0, 1}).B(0).Rs({0, 0, 0, 1, 0, 0}),
         kModelFailed},
        {"extrusion of no direction", kSurface, Bin().B(6).Rs({0, 0, 0}).T(Line3()), kModelFailed},
        {"revolution, inner kind unknown", kSurface,
         Bin().B(7).Rs({0, 0, 0, 0, 0, 1}).B(13).Rs({3, 0, 0, 0, 1, 0}), kModelFailed},
        {"trimmed, inner missing", kSurface, Bin().B(10).Rs({0, 1, 0, 1}), kModelFailed},
        {"offset of an offset with a damaged inner", kSurface,
         Bin().B(11).R(0.5).B(11).R(0.5).B(2).Rs({0, 0}), kModelFailed},
        {"plane with an axis of no direction", kSurface, Bin().B(1).Rs({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}),
         kModelFailed},
        {"Bezier surface of degree 30", kSurface, Bin().B(8).B(0).B(0).D(30).D(1).Rs({0, 0, 0}),
         kModelFailed},
        {"B-spline surface poles past the data", kSurface,
         Bin().B(9).B(0).B(0).B(0).B(0).D(1).D(1).I(100000).I(100000).I(2).I(2).Rs({0, 0, 0}), kModelFailed},
        // Polygons, meshes and locations.
        {"3-D polygon", kPolygon3d, Bin().I(2).B(1).R(0).Rs({0, 0, 0, 2, 0, 0}).Rs({0, 2}), kModelOk},
        {"3-D polygon short of nodes", kPolygon3d, Bin().I(3).B(0).R(0).Rs({0, 0, 0, 2, 0, 0}), kModelFailed},
        {"3-D polygon of -1 nodes", kPolygon3d, Bin().I(-1).B(0).R(0), kModelFailed},
        {"polygon on a mesh", kPolygonOnMesh, Bin().I(2).I(1).I(2).R(0.5).B(1).Rs({0, 3}), kModelOk},
        {"polygon on a mesh with node 0", kPolygonOnMesh, Bin().I(2).I(0).I(2).R(0.5).B(0), kModelFailed},
        {"polygon on a mesh, nodes past the data", kPolygonOnMesh, Bin().I(100000).I(1).I(2).R(0.5).B(0),
         kModelFailed},
        {"mesh", kMesh, Bin().I(3).I(1).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0, 0, 1, 0}).I(1).I(2).I(3),
         kModelOk},
        {"mesh with uv nodes and normals", kMesh,
         Bin()
             .I(3)
             .I(1)
             .B(1)
             .B(1)
             .R(0)
             .Rs({0, 0, 0, 1, 0, 0, 0, 1, 0})
             .Rs({0, 0, 1, 0, 0, 1})
             .I(1)
             .I(2)
             .I(3)
             .F(0)
             .F(0)
             .F(1)
             .F(0)
             .F(0)
             .F(1)
             .F(0)
             .F(0)
             .F(1),
         kModelOk},
        {"mesh triangle past its nodes", kMesh,
         Bin().I(3).I(1).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0, 0, 1, 0}).I(1).I(2).I(4), kModelFailed},
        {"mesh triangle node 0", kMesh,
         Bin().I(3).I(1).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0, 0, 1, 0}).I(0).I(2).I(3), kModelFailed},
        {"mesh short of nodes", kMesh, Bin().I(3).I(1).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0}), kModelFailed},
        {"mesh of 2000000000 triangles", kMesh,
         Bin().I(3).I(2000000000).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0, 0, 1, 0}), kModelFailed},
        {"mesh normal that is no number", kMesh,
         Bin()
             .I(3)
             .I(1)
             .B(0)
             .B(1)
             .R(0)
             .Rs({0, 0, 0, 1, 0, 0, 0, 1, 0})
             .I(1)
             .I(2)
             .I(3)
             .F(0)
             .F(0)
             .F(std::numeric_limits<float>::quiet_NaN())
             .F(0)
             .F(0)
             .F(1)
             .F(0)
             .F(0)
             .F(1),
         kModelFailed},
        {"matrix location", kLocation, Bin().B(1).Rs({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5}), kModelOk},
        {"matrix location of no volume", kLocation, Bin().B(1).Rs({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5}),
         kModelFailed},
        {"location of a later one", kLocation, Bin().B(2).I(1).I(1).I(0), kModelFailed},
        {"location kind 3", kLocation, Bin().B(3).I(0), kModelFailed},
        {"matrix location short", kLocation, Bin().B(1).Rs({1, 0, 0, 0, 0, 1, 0, 0}), kModelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh template for each case, so damage does not carry over to the next one.
        Sections s;
        std::vector<std::string>* section[] = {&s.curves2d,         &s.curves, &s.surfaces, &s.polygons3d,
                                               &s.polygonsOnMeshes, &s.meshes, &s.locations};
        // The record goes to the end of its section and no shape of the template refers to it. The
        // status therefore comes from reading the section alone: a damaged record fails the body
        // even when nothing uses it.
        section[c.where]->push_back(c.record);
        EXPECT_EQ(c.status, ReadBack(BodySet(KernelData(s))));
    }
}

// Locations the reader would not keep (the identity, one it has already): the indices after them would
// name the wrong location or none.
TEST_F(KernelBinaryCheck, LocationsTheReaderWouldDrop) {
    // Twelve reals are three rows of four, the last of each row being the move: here no turn and a
    // move of 5 along z. A record of kind 2 is a list of pairs, location number and power, ended
    // by a 0; the pair 1, 2 is this matrix applied twice, a move of 10.
    const std::string matrix = Bin().B(1).Rs({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5});
    // The same scale on the diagonal and a move along x. With scale 1 it is a plain move, so the
    // last case fails for its size alone. 5e300 is still a finite double, whose largest is about
    // 1.8e308, but its square is not.
    auto scaled = [](double scale, double move) {
        return Bin().B(1).Rs({scale, 0, 0, move, 0, scale, 0, 0, 0, 0, scale, 0}).s;
    };
    struct Case {
        const char* name;
        std::vector<std::string> locations;
        int edgeLocation;
        int status;
        // Last and with a default, so the rows that place the edge can leave it out. The one row
        // that sets it leaves the edge at 0 and places the whole body.
        int rootLocation = 0;
    };
    // In the identity rows the edge names location 1, which is sound, so the dropped record alone
    // causes the failure. With the same power twice the reader would keep two of three locations
    // and the edge's 3 would name none. The quarter turn to the power 512 is 128 whole turns and a
    // move of 512 * 2 = 1024 along z: large, finite and not the identity.
    const Case cases[] = {
        {"an edge placed by a matrix", {matrix}, 1, kModelOk},
        {"an edge placed by a power of a matrix", {matrix, Bin().B(2).I(1).I(2).I(0)}, 2, kModelOk},
        {"a location past the table", {matrix}, 2, kModelFailed},
        {"a location index below 0", {matrix}, -1, kModelFailed},
        {"a power 0 (the identity)", {matrix, Bin().B(2).I(1).I(0).I(0)}, 1, kModelFailed},
        {"a power and its inverse (the identity)",
         {matrix, Bin().B(2).I(1).I(1).I(1).I(-1).I(0)},
         1,
         kModelFailed},
        {"the same power twice",
         {matrix, Bin().B(2).I(1).I(2).I(0), Bin().B(2).I(1).I(2).I(0)},
         3,
         kModelFailed},
        {"an empty product (the identity)", {matrix, Bin().B(2).I(0)}, 1, kModelFailed},
        // Placements whose numbers would not stay finite where they are used.
        {"a power 512 of a quarter turn",
         {Bin().B(1).Rs({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2}), Bin().B(2).I(1).I(512).I(0)},
         2,
         kModelOk},
        {"a location scaled by 10 (no placement)", {scaled(10, 0)}, 1, kModelFailed},
        {"a location scaled by 1e-12", {scaled(1e-12, 0)}, 1, kModelFailed},
        {"a body placed past the largest number", {scaled(1, 5e300)}, 0, kModelFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sections s;
        s.locations = c.locations;
        s.edgeLocation = c.edgeLocation;
        s.rootLocation = c.rootLocation;
        EXPECT_EQ(c.status, ReadBack(BodySet(KernelData(s))));
    }
}

// A body placed by its own location comes back with the location merged into its geometry, moved once;
// what is written of it then reads back to the same place.
TEST_F(KernelBinaryCheck, ABodysOwnLocationIsMergedOnce) {
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 2, 3, &box));
    Keep(box);
    Point3 low, high;
    ASSERT_EQ(kModelOk, KernelBodyBox(box, &low, &high));
    // The box is moved by 5 along x through a location of its own, its geometry staying where it
    // was. Pass 0 reads this data, pass 1 reads what pass 0 wrote.
    std::string set = BodySet(binary_probe::KernelBinaryOfMoved(box, 5));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        PtrArray out;
        ASSERT_EQ(kModelOk, KernelBodiesFromBytes(set.data(), set.size(), &out));
        ASSERT_EQ(1, PtrArrayCount(&out));
        auto* moved = static_cast<KernelBody*>(out.items[0]);
        Keep(moved);
        Point3 movedLow, movedHigh;
        ASSERT_EQ(kModelOk, KernelBodyBox(moved, &movedLow, &movedHigh));
        // Measured against the box as it was made, in both passes. If the move were merged into
        // the geometry and also kept on the body, it would count twice and give low.x + 10.
        EXPECT_NEAR(low.x + 5, movedLow.x, 1e-6);
        EXPECT_NEAR(high.x + 5, movedHigh.x, 1e-6);
        EXPECT_NEAR(low.y, movedLow.y, 1e-6);
        // Emptied first, so that the next pass reads just the body written here and not the first
        // data again.
        set.clear();
        ASSERT_EQ(kModelOk, KernelBodiesToBytes(&out, 0, &set));
    }
}

// What the shape records refer to, and how they are framed: a geometry record or shape that is not
// there, a polygon outside its mesh, bytes the reader would take for something else.
TEST_F(KernelBinaryCheck, ShapesThatReferToWhatIsNotThere) {
    const std::string mesh = Bin().I(3).I(1).B(0).B(0).R(0).Rs({0, 0, 0, 1, 0, 0, 0, 1, 0}).I(1).I(2).I(3);
    const std::string polygon = Bin().I(2).I(1).I(2).R(0.5).B(0);
    // Node 9 is a valid number as far as the polygon record goes; it is wrong only against a mesh
    // of three nodes. The fault shows when an edge ties the two together, so the case that uses
    // this record needs the mesh and the edge representation as well.
    const std::string polygonPast = Bin().I(2).I(1).I(9).R(0.5).B(0);
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda converts to only if it captures nothing. That
        // is why the mesh and the two polygons are passed in as arguments, in the order mesh,
        // sound polygon, polygon past its mesh.
        void (*damage)(Sections*, const std::string&, const std::string&, const std::string&);
        int status;
    };
    const Case cases[] = {
        {"sound: a face with its mesh and an edge with its polygon on it",
         [](Sections* s, const std::string& m, const std::string& p, const std::string&) {
             s->meshes = {m};
             s->polygonsOnMeshes = {p};
             // In place of the single 0 that stands for no mesh, the face gives a 2 and the number
             // of its mesh. The edge then names polygon 1 on mesh 1 with no location, so each of
             // the new records is used.
             s->faceMesh = Bin().B(2).I(1);
             s->extraEdgeRecords = Bin().B(6).I(1).I(1).I(0);
         },
         kModelOk},
        {"a face without a surface (left to the check after the read)",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->faceSurface = 0; },
         kModelFailed},
        {"a face's surface past the table",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->faceSurface = 2; },
         kModelFailed},
        {"an edge's curve past the table",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->edgeCurve = 99999999;
         },
         kModelFailed},
        {"an edge's curve 0",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->edgeCurve = 0; },
         kModelFailed},
        {"an edge's curve on a surface past the tables",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             // Both numbers are 1. Surface 1 is the template's plane, but the 2-D curve section is
             // empty, so the curve is what is not there.
             s->extraEdgeRecords = Bin().B(2).I(1).I(1).I(0).Rs({0, 1});
         },
         kModelFailed},
        {"a face's mesh past the table",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->faceMesh = Bin().B(2).I(1);
         },
         kModelFailed},
        {"a polygon whose nodes lie outside its mesh",
         [](Sections* s, const std::string& m, const std::string&, const std::string& past) {
             s->meshes = {m};
             s->polygonsOnMeshes = {past};
             s->extraEdgeRecords = Bin().B(6).I(1).I(1).I(0);
         },
         kModelFailed},
        {"an edge representation of kind 8",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->extraEdgeRecords = Bin().B(8).I(1).I(0);
         },
         kModelFailed},
        {"a vertex named before it is read",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             // 1 back is the compound, which stands after the edge in the table, so the edge would
             // refer to a shape not read yet.
             s->vertexRefBack = 1;
         },
         kModelFailed},
        {"a vertex named past the table",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             // The table has five shapes, so 6 back is shape 5 - 6 + 1 = 0, before the first one.
             s->vertexRefBack = 6;
         },
         kModelFailed},
        {"an orientation 9",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->orientation = 9; },
         kModelFailed},
        {"a shape of kind 8",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->compoundKind = 8; },
         kModelFailed},
        {"more shapes than the data holds",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             // Five records still follow. The count can be refused against the bytes that are
             // left, before room is made for so many shapes.
             s->shapeCount = 900000;
         },
         kModelFailed},
        {"bytes after the root",
         [](Sections* s, const std::string&, const std::string&, const std::string&) { s->after = "x"; },
         kModelFailed},
        {"a shapes word of 300 letters",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->shapesWord = std::string(300, 'T');
         },
         kModelFailed},
        {"a shapes word misspelt",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->shapesWord = "TShape";
         },
         kModelFailed},
        {"a header of version 5",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->header = "Open CASCADE Topology V5, (c) Open Cascade";
         },
         kModelFailed},
        {"the text form's header",
         [](Sections* s, const std::string&, const std::string&, const std::string&) {
             s->header = "CASCADE Topology V3, (c) Open Cascade";
         },
         kModelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sections s;
        c.damage(&s, mesh, polygon, polygonPast);
        EXPECT_EQ(c.status, ReadBack(BodySet(KernelData(s))));
    }
    // Cut short anywhere: never a body.
    const std::string whole = KernelData(Sections{});
    // Starts with no kernel data at all and stops short of the whole, which the template test
    // covers. A step of 7 keeps the run short and still cuts the 4-byte and 8-byte numbers at
    // changing places, since 7 shares no factor with 8.
    for (std::size_t n = 0; n < whole.size(); n += 7) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kModelFailed, ReadBack(BodySet(whole.substr(0, n))));
    }
}

// The kernel's own writer, at every version its reader reads, with and without meshes: what it writes
// passes the walk and reads back.
TEST_F(KernelBinaryCheck, TheKernelsWriterAtEveryVersion) {
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 2, 3, &box));
    Keep(box);
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(2, &sphere));
    Keep(sphere);
    // Four versions, with and without a mesh, for two bodies: 16 round trips. The hand-written
    // template has the version 4 header, so versions 1 to 3 are covered here. The box gives flat
    // faces and straight edges, the sphere a curved face.
    for (int version = 1; version <= 4; ++version)
        for (bool meshed : {false, true})
            for (KernelBody* body : {box, sphere}) {
                SCOPED_TRACE(testing::Message() << "version " << version << (meshed ? " meshed" : ""));
                EXPECT_EQ(kModelOk, ReadBack(BodySet(binary_probe::KernelBinaryOf(body, version, meshed))));
            }
}

// Without the walk the kernel's reader takes what it is given: an orientation no shape can have is read
// as it stands and the damaged body comes back as if sound; a B-spline record that promises two thousand
// million poles in a few bytes has the reader ask for 48 GB before it reads one, and the process dies.
// With the walk both answer the status.
TEST_F(KernelBinaryCheck, WithoutTheCheckTheReaderFails) {
    Sections oddOrientation;
    oddOrientation.orientation = 200;
    Sections hugeSpline;
    // Goes in as curve 2, which no shape uses. Reading the curve section is enough to set off the
    // request for memory.
    hugeSpline.curves.push_back(Bin().B(7).B(0).B(0).D(1).I(2000000000).I(2).Rs({0, 0, 0}));
    EXPECT_TRUE(binary_probe::KernelBinaryReadUnchecked(KernelData(Sections{})));
    // The unchecked reader takes the odd orientation just as it takes the sound template above, so
    // the kModelFailed in the next line comes from the check and not from the reader.
    EXPECT_TRUE(binary_probe::KernelBinaryReadUnchecked(KernelData(oddOrientation)));
    EXPECT_EQ(kModelFailed, ReadBack(BodySet(KernelData(oddOrientation))));
    // Only the checked road is run here for this body, because the unchecked one would end the
    // test process.
    EXPECT_EQ(kModelFailed, ReadBack(BodySet(KernelData(hugeSpline))));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator ends the process on a request it cannot meet, unless told to answer null.
    const char* options = std::getenv("ASAN_OPTIONS");
    // With that option set, a request that cannot be met returns null and the process need not die
    // there, so the death is not expected. EXPECT_DEATH runs the read in a child process, which
    // leaves this one alive for the tests that follow.
    if (!options || !std::strstr(options, "allocator_may_return_null=1")) {
        EXPECT_DEATH(binary_probe::KernelBinaryReadUnchecked(KernelData(hugeSpline)), "");
    }
#endif
}

// A body of every kind the program makes, through a named binary file (appended to what the list
// holds) and through the stream road (which empties it).
TEST_F(KernelBinaryCheck, BodiesThroughANamedBinaryFileAndTheStreamRoad) {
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
    // The fitted points lie in the plane z = 0 and the normal is along z, so the offset curve
    // stays in that plane. It brings an offset record into the written data beside the spline.
    ASSERT_EQ(kModelOk, KernelOffsetCurve(KernelBodyEntity(spline), 0.5, Vector3(0, 0, 1), &offset));
    testing_support::TempFolder folder;
    // The same name serves all four bodies and the damaged file at the end. Each save has to
    // replace the file: if it added to it, the second body would come back with the first and the
    // count of 2 would fail.
    const std::string name = folder.Dir() + "bodies";
    for (KernelBody* body : {box, sphere, spline, offset}) {
        Keep(body);
        PtrArray one;
        PtrArrayPush(&one, body);
        // The body's bytes before any trip. They feed the stream road and are what both bodies
        // that come back must write again, byte for byte.
        std::string expected;
        ASSERT_EQ(kModelOk, KernelBodiesToBytes(&one, 0, &expected));

        ASSERT_EQ(kModelOk, KernelSaveBodies(name.c_str(), 0, &one));
        PtrArray out;
        PtrArrayPush(&out, body);  // already there: the file road appends after it
        ASSERT_EQ(kModelOk, KernelRestoreBodies(name.c_str(), 0, &out));
        ASSERT_EQ(2, PtrArrayCount(&out));
        auto* fromFile = static_cast<KernelBody*>(out.items[1]);
        Keep(fromFile);

        struct Source {
            const std::string* bytes;
            std::size_t at;
        } source{&expected, 0};
        // Captures nothing, so it can be passed as a plain function; its state travels through the
        // context pointer. It may give fewer bytes than asked for, and gives 0 once the source is
        // used up.
        auto read = [](void* context, char* buffer, std::size_t count) -> std::size_t {
            auto* s = static_cast<Source*>(context);
            // at never goes past the size, because n is limited to what is left. Without that
            // limit the unsigned subtraction would wrap round to a huge number on the next call.
            const std::size_t n = std::min(count, s->bytes->size() - s->at);
            std::memcpy(buffer, s->bytes->data() + s->at, n);
            s->at += n;
            return n;
        };
        PtrArray streamed;
        PtrArrayPush(&streamed, body);  // the stream road empties the list first
        ASSERT_EQ(kModelOk, KernelRestoreBodiesFromStream(read, &source, &streamed));
        ASSERT_EQ(1, PtrArrayCount(&streamed));
        auto* fromStream = static_cast<KernelBody*>(streamed.items[0]);
        Keep(fromStream);

        // Bodies are compared by what they write, so a difference in any written number, flag or
        // reference from either road shows up here.
        for (KernelBody* back : {fromFile, fromStream}) {
            PtrArray again;
            PtrArrayPush(&again, back);
            std::string bytes;
            ASSERT_EQ(kModelOk, KernelBodiesToBytes(&again, 0, &bytes));
            EXPECT_EQ(expected, bytes);
        }
    }
    // A damaged named file answers 150 and leaves the list as it was.
    std::string damaged = BodySet(KernelData([] {
        Sections s;
        // The template has one curve, so the edge's 7 names none. The rest of the data is sound,
        // which leaves this reference as the sole reason to fail.
        s.edgeCurve = 7;
        return s;
    }()));
    // Written under the name the loop used, so it takes the place of the last body saved there,
    // and a restore that still found the old file would answer kModelOk.
    folder.Write("bodies", damaged);
    PtrArray out;
    EXPECT_EQ(kModelFailed, KernelRestoreBodies(name.c_str(), 0, &out));
    EXPECT_EQ(0, PtrArrayCount(&out));
}

}  // namespace kernel_binary_check_test
}  // namespace drafter
