// The check of a body's kernel data in binary form (kernel_binary_check.h).
//
// The walk follows the kernel's binary shape set as its reader takes it: text section words and counts,
// then little records of bytes, 32-bit whole numbers, 64-bit reals, 16-bit degrees and 32-bit normals.
// It is stricter than the reader where the kernel's own writer never writes what the reader would
// accept (a flag other than 0 or 1, white space before a shape reference, a section word with more
// around it): such bytes did not come from a writer and are refused.
#include "modelling/kernel/kernel_binary_check.h"

#include <Standard_Failure.hxx>
#include <TopLoc_IndexedMapOfLocation.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace drafter {

namespace {

// The header lines of the binary forms, by version (index 1 to 4).
constexpr const char* kVersions[] = {nullptr, "Open CASCADE Topology V1 (c)", "Open CASCADE Topology V2 (c)",
                                     "Open CASCADE Topology V3 (c)",
                                     "Open CASCADE Topology V4, (c) Open Cascade"};
// The reader takes the lines before the header into a buffer of 100 bytes, the end mark included.
constexpr std::size_t kLongestHeaderLine = 99;
// The reader takes each section word into a buffer of 255 bytes, the end mark included.
constexpr std::size_t kLongestWord = 254;
// Composed records nest; the ones the program makes go two or three deep.
constexpr int kDeepestNesting = 16;
// The kernel's highest degree of a Bezier or B-spline curve or surface.
constexpr int kHighestDegree = 25;
// A composed location is kept as a list of its elementary parts; a list this long is not one a writer
// made, and lists made from lists could otherwise grow without bound.
constexpr long long kLongestLocation = 1024;
// The largest power of an elementary location (the reader raises a composed one by multiplying it that
// many times over).
constexpr int kHighestPower = 1000000;
// A location is a placement: its scale is 1 (the kernel does not place shapes by scaled locations; a
// scaled one does not even write back to the same numbers), up to what 17 written digits lose.
constexpr double kScaleTolerance = 1e-9;
// A restored body's own location is merged into its geometry; what that makes must stay finite (with
// room to spare), or the body could be read but not written and read again.
constexpr double kLargestMerged = 1e300;

enum ShapeKind { kCompound = 0, kCompSolid, kSolid, kShell, kFace, kWire, kEdge, kVertex };

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The counts of each table read so far: what a reference may name.
struct Tables {
    int version = 0;
    int locations = 0;
    int curves2d = 0;
    int curves = 0;
    int polygons3d = 0;
    int surfaces = 0;
    // Per polygon on a mesh, its highest node index; per mesh, its node count.
    std::vector<int> polygonTop;
    std::vector<int> meshNodes;
    int shapes = 0;
    // Each location's transformation, by index - 1.
    std::vector<gp_Trsf> transforms;
};

class Walk {
public:
    Walk(const char* begin, const char* end)
        : at_(reinterpret_cast<const unsigned char*>(begin)),
          end_(reinterpret_cast<const unsigned char*>(end)) {}

    std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
    // The largest magnitude of the real numbers read so far.
    double Largest() const { return largest_; }
    bool AtEnd() const { return at_ == end_; }
    const unsigned char* At() const { return at_; }
    void Seek(const unsigned char* at) { at_ = at; }

    bool Byte(int* value) {
        if (at_ == end_) return false;
        *value = *at_++;
        return true;
    }
    // A byte within [low, high].
    bool ByteIn(int low, int high, int* value = nullptr) {
        int v = 0;
        if (!Byte(&v) || v < low || v > high) return false;
        if (value) *value = v;
        return true;
    }
    bool Flag(bool* value = nullptr) {
        int v = 0;
        if (!ByteIn(0, 1, &v)) return false;
        if (value) *value = v == 1;
        return true;
    }
    bool Whole(int* value) {
        if (Left() < 4) return false;
        std::int32_t v = 0;
        std::memcpy(&v, at_, 4);
        at_ += 4;
        *value = v;
        return true;
    }
    bool WholeIn(long long low, long long high, int* value = nullptr) {
        int v = 0;
        if (!Whole(&v) || v < low || v > high) return false;
        if (value) *value = v;
        return true;
    }
    bool Real(double* value = nullptr) {
        if (Left() < 8) return false;
        double v = 0;
        std::memcpy(&v, at_, 8);
        at_ += 8;
        if (!std::isfinite(v)) return false;
        largest_ = std::max(largest_, std::fabs(v));
        if (value) *value = v;
        return true;
    }
    // count real numbers, each finite; refused before reading when the bytes cannot hold them.
    bool Reals(long long count) {
        if (count < 0 || count > static_cast<long long>(Left() / 8)) return false;
        for (long long i = 0; i < count; ++i)
            if (!Real()) return false;
        return true;
    }
    // A direction: three finite numbers, not all zero.
    bool Direction(int dimension) {
        double sum = 0;
        for (int i = 0; i < dimension; ++i) {
            double v = 0;
            if (!Real(&v)) return false;
            sum += v * v;
        }
        return sum > 0 && std::isfinite(sum);
    }
    bool Degree(int* value) {
        if (Left() < 2) return false;
        std::uint16_t v = 0;
        std::memcpy(&v, at_, 2);
        at_ += 2;
        if (v < 1 || v > kHighestDegree) return false;
        *value = v;
        return true;
    }
    bool ShortReals(long long count) {
        if (count < 0 || count > static_cast<long long>(Left() / 4)) return false;
        for (long long i = 0; i < count; ++i) {
            float v = 0;
            std::memcpy(&v, at_, 4);
            at_ += 4;
            if (!std::isfinite(v)) return false;
        }
        return true;
    }

    // A section word as the reader takes it: white space, then the word, which must be `name`.
    bool Word(const char* name) {
        while (at_ != end_ && IsSpace(*at_)) ++at_;
        const unsigned char* word = at_;
        while (at_ != end_ && !IsSpace(*at_)) ++at_;
        const std::size_t length = static_cast<std::size_t>(at_ - word);
        return length > 0 && length <= kLongestWord && length == std::strlen(name) &&
               std::memcmp(word, name, length) == 0;
    }
    // A section's count as the reader takes it: white space, a decimal number, and the one byte after it
    // (the end of its line). At least `each` bytes for each record must follow.
    bool Count(std::size_t each, int* count) {
        while (at_ != end_ && IsSpace(*at_)) ++at_;
        if (at_ != end_ && *at_ == '+') ++at_;
        long long v = 0;
        int digits = 0;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
            v = v * 10 + (*at_++ - '0');
            if (++digits > 10 || v > INT_MAX) return false;
        }
        if (digits == 0 || at_ == end_) return false;
        ++at_;
        if (static_cast<unsigned long long>(v) * each > Left()) return false;
        *count = static_cast<int>(v);
        return true;
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;
    double largest_ = 0;
};

// B-spline knots: each a real number and a multiplicity from 1 to degree + 1.
bool Knots(Walk& walk, int count, int degree) {
    if (static_cast<long long>(count) * 12 > static_cast<long long>(walk.Left())) return false;
    for (int i = 0; i < count; ++i)
        if (!walk.Real() || !walk.WholeIn(1, degree + 1)) return false;
    return true;
}

// One curve record, 2-D or 3-D: its kind byte, then its numbers (kinds as the kernel's writer numbers
// them: line, circle, ellipse, parabola, hyperbola, Bezier, B-spline, trimmed, offset).
bool Curve(Walk& walk, int dimension, int depth) {
    if (depth > kDeepestNesting) return false;
    const int point = dimension;
    // A placed conic: its position (a point and two directions, with the main direction first in 3-D).
    auto placement = [&]() {
        if (!walk.Reals(point)) return false;
        for (int i = 0; i < (dimension == 3 ? 3 : 2); ++i)
            if (!walk.Direction(dimension)) return false;
        return true;
    };
    int kind = 0;
    if (!walk.ByteIn(1, 9, &kind)) return false;
    switch (kind) {
        case 1:  // line: point, direction
            return walk.Reals(point) && walk.Direction(dimension);
        case 2:  // circle: placement, radius
        case 4:  // parabola: placement, focal length
            return placement() && walk.Reals(1);
        case 3:  // ellipse: placement, two radii
        case 5:  // hyperbola: placement, two radii
            return placement() && walk.Reals(2);
        case 6: {  // Bezier: rational flag, degree, poles (each with its weight when rational)
            bool rational = false;
            int degree = 0;
            if (!walk.Flag(&rational) || !walk.Degree(&degree)) return false;
            return walk.Reals(static_cast<long long>(degree + 1) * (point + (rational ? 1 : 0)));
        }
        case 7: {  // B-spline: rational and periodic flags, degree, pole and knot counts, poles, knots
            bool rational = false;
            int degree = 0, poles = 0, knots = 0;
            if (!walk.Flag(&rational) || !walk.Flag() || !walk.Degree(&degree) ||
                !walk.WholeIn(2, INT_MAX, &poles) || !walk.WholeIn(2, INT_MAX, &knots))
                return false;
            return walk.Reals(static_cast<long long>(poles) * (point + (rational ? 1 : 0))) &&
                   Knots(walk, knots, degree);
        }
        case 8:  // trimmed: two parameters, the basis curve
            return walk.Reals(2) && Curve(walk, dimension, depth + 1);
        default:  // 9, offset: distance (and in 3-D a direction), the basis curve
            return walk.Reals(1) && (dimension == 2 || walk.Direction(3)) &&
                   Curve(walk, dimension, depth + 1);
    }
}

// One surface record: its kind byte (plane, cylinder, cone, sphere, torus, linear extrusion, revolution,
// Bezier, B-spline, rectangular trimmed, offset), then its numbers.
bool Surface(Walk& walk, int depth) {
    if (depth > kDeepestNesting) return false;
    // A position: a point and three directions.
    auto position = [&]() {
        return walk.Reals(3) && walk.Direction(3) && walk.Direction(3) && walk.Direction(3);
    };
    int kind = 0;
    if (!walk.ByteIn(1, 11, &kind)) return false;
    switch (kind) {
        case 1:  // plane
            return position();
        case 2:  // cylinder: radius
        case 4:  // sphere: radius
            return position() && walk.Reals(1);
        case 3:  // cone: radius, angle
        case 5:  // torus: two radii
            return position() && walk.Reals(2);
        case 6:  // linear extrusion: direction, the basis curve
            return walk.Direction(3) && Curve(walk, 3, depth + 1);
        case 7:  // revolution: axis point and direction, the basis curve
            return walk.Reals(3) && walk.Direction(3) && Curve(walk, 3, depth + 1);
        case 8: {  // Bezier: two rational flags, two degrees, poles
            bool uRational = false, vRational = false;
            int uDegree = 0, vDegree = 0;
            if (!walk.Flag(&uRational) || !walk.Flag(&vRational) || !walk.Degree(&uDegree) ||
                !walk.Degree(&vDegree))
                return false;
            return walk.Reals(static_cast<long long>(uDegree + 1) * (vDegree + 1) *
                              (uRational || vRational ? 4 : 3));
        }
        case 9: {  // B-spline: rational and periodic flags, degrees, pole and knot counts, poles, knots
            bool uRational = false, vRational = false;
            int uDegree = 0, vDegree = 0, uPoles = 0, vPoles = 0, uKnots = 0, vKnots = 0;
            if (!walk.Flag(&uRational) || !walk.Flag(&vRational) || !walk.Flag() || !walk.Flag() ||
                !walk.Degree(&uDegree) || !walk.Degree(&vDegree) || !walk.WholeIn(2, INT_MAX, &uPoles) ||
                !walk.WholeIn(2, INT_MAX, &vPoles) || !walk.WholeIn(2, INT_MAX, &uKnots) ||
                !walk.WholeIn(2, INT_MAX, &vKnots))
                return false;
            const long long poles = static_cast<long long>(uPoles) * vPoles;
            return walk.Reals(poles * (uRational || vRational ? 4 : 3)) && Knots(walk, uKnots, uDegree) &&
                   Knots(walk, vKnots, vDegree);
        }
        case 10:  // rectangular trimmed: four parameters, the basis surface
            return walk.Reals(4) && Surface(walk, depth + 1);
        default:  // 11, offset: distance, the basis surface
            return walk.Reals(1) && Surface(walk, depth + 1);
    }
}

// The lines before the header, as the reader takes them: the version of the header found, or 0.
int Header(Walk& walk) {
    const unsigned char* line = walk.At();
    const unsigned char* end = line + walk.Left();
    while (line < end) {
        const auto* stop =
            static_cast<const unsigned char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        if (!stop) return 0;
        std::size_t length = static_cast<std::size_t>(stop - line);
        if (length > kLongestHeaderLine) return 0;
        while (length > 0 && line[length - 1] == '\r') --length;
        for (int version = 1; version <= 4; ++version)
            if (length == std::strlen(kVersions[version]) &&
                std::memcmp(line, kVersions[version], length) == 0) {
                walk.Seek(stop + 1);
                return version;
            }
        line = stop + 1;
    }
    return 0;
}

// The locations: each a matrix, or a product of powers of earlier ones ended by 0. The reader keeps a
// location only when it is not the identity and not one it has already; every one must be kept, or the
// indices after it would name the wrong one or none.
bool Locations(Walk& walk, Tables* tables) {
    int count = 0;
    if (!walk.Word("Locations") || !walk.Count(1, &count)) return false;
    TopLoc_IndexedMapOfLocation map;
    std::vector<long long> parts;  // the length of each location's list of elementary parts
    for (int i = 1; i <= count; ++i) {
        int kind = 0;
        if (!walk.ByteIn(1, 2, &kind)) return false;
        TopLoc_Location location;
        long long length = 0;
        if (kind == 1) {
            double m[12];
            for (double& v : m)
                if (!walk.Real(&v)) return false;
            const double determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) -
                                       m[1] * (m[4] * m[10] - m[6] * m[8]) +
                                       m[2] * (m[4] * m[9] - m[5] * m[8]);
            if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) return false;
            gp_Trsf trsf;
            trsf.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
            location = TopLoc_Location(trsf);
            length = 1;
        } else {
            for (;;) {
                int earlier = 0;
                if (!walk.WholeIn(0, map.Extent(), &earlier)) return false;
                if (earlier == 0) break;
                int power = 0;
                if (!walk.WholeIn(-kHighestPower, kHighestPower, &power) || power == 0) return false;
                // An elementary location is raised by changing its power; a composed one by repeating it.
                const long long each = parts[static_cast<std::size_t>(earlier - 1)];
                if (each > 1 && (power > 1 || power < -1)) return false;
                length += each;
                if (length > kLongestLocation) return false;
                location = map.FindKey(earlier).Powered(power) * location;
            }
        }
        if (location.IsIdentity() || map.Add(location) != i) return false;
        // What the location is made of: finite numbers, and a placement.
        const gp_Trsf trsf = location.Transformation();
        if (!(std::fabs(std::fabs(trsf.ScaleFactor()) - 1) <= kScaleTolerance)) return false;
        for (int row = 1; row <= 3; ++row)
            for (int column = 1; column <= 4; ++column)
                if (!std::isfinite(trsf.Value(row, column))) return false;
        tables->transforms.push_back(trsf);
        parts.push_back(length);
    }
    tables->locations = map.Extent();
    return true;
}

bool Curves(Walk& walk, const char* name, int dimension, int* count) {
    if (!walk.Word(name) || !walk.Count(1, count)) return false;
    for (int i = 0; i < *count; ++i)
        if (!Curve(walk, dimension, 0)) return false;
    return true;
}

// 3-D polygons: node count, parameter flag, deflection, nodes, parameters.
bool Polygons3D(Walk& walk, Tables* tables) {
    if (!walk.Word("Polygon3D") || !walk.Count(13, &tables->polygons3d)) return false;
    for (int i = 0; i < tables->polygons3d; ++i) {
        int nodes = 0;
        bool parameters = false;
        if (!walk.WholeIn(2, INT_MAX, &nodes) || !walk.Flag(&parameters) || !walk.Real() ||
            !walk.Reals(static_cast<long long>(nodes) * (parameters ? 4 : 3)))
            return false;
    }
    return true;
}

// Polygons on meshes: node count, node indices, deflection, parameter flag, parameters.
bool PolygonsOnMeshes(Walk& walk, Tables* tables) {
    int count = 0;
    if (!walk.Word("PolygonOnTriangulations") || !walk.Count(13, &count)) return false;
    tables->polygonTop.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int nodes = 0;
        if (!walk.WholeIn(2, INT_MAX, &nodes) ||
            static_cast<long long>(nodes) * 4 > static_cast<long long>(walk.Left()))
            return false;
        int top = 0;
        for (int k = 0; k < nodes; ++k) {
            int node = 0;
            if (!walk.WholeIn(1, INT_MAX, &node)) return false;
            if (node > top) top = node;
        }
        bool parameters = false;
        if (!walk.Real() || !walk.Flag(&parameters) || !walk.Reals(parameters ? nodes : 0)) return false;
        tables->polygonTop.push_back(top);
    }
    return true;
}

bool Surfaces(Walk& walk, Tables* tables) {
    if (!walk.Word("Surfaces") || !walk.Count(1, &tables->surfaces)) return false;
    for (int i = 0; i < tables->surfaces; ++i)
        if (!Surface(walk, 0)) return false;
    return true;
}

// Meshes: node and triangle counts, flags, deflection, nodes, uv nodes, triangles (node indices within
// the nodes) and, from version 4, normals.
bool Meshes(Walk& walk, Tables* tables) {
    int count = 0;
    if (!walk.Word("Triangulations") || !walk.Count(17, &count)) return false;
    tables->meshNodes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int nodes = 0, triangles = 0;
        bool uv = false, normals = false;
        if (!walk.WholeIn(1, INT_MAX, &nodes) || !walk.WholeIn(0, INT_MAX, &triangles) || !walk.Flag(&uv) ||
            (tables->version >= 4 && !walk.Flag(&normals)) || !walk.Real() ||
            !walk.Reals(static_cast<long long>(nodes) * (uv ? 5 : 3)) ||
            static_cast<long long>(triangles) * 12 > static_cast<long long>(walk.Left()))
            return false;
        for (long long k = 0; k < static_cast<long long>(triangles) * 3; ++k)
            if (!walk.WholeIn(1, nodes)) return false;
        if (normals && !walk.ShortReals(static_cast<long long>(nodes) * 3)) return false;
        tables->meshNodes.push_back(nodes);
    }
    return true;
}

// References of the shape records: 0 is "none" only where the reader takes it so.
bool LocationRef(Walk& walk, const Tables& t) {
    return walk.WholeIn(0, t.locations);
}

// A vertex: tolerance and point, then its point representations (on a curve, on a curve on a surface,
// on a surface) ended by 0. Version 3 writes each kind before its parameter; the reader of the other
// versions reads a parameter first and, when the byte after it names no kind, goes back and reads the
// kind first.
bool Vertex(Walk& walk, const Tables& t) {
    if (!walk.Reals(4)) return false;
    for (;;) {
        int kind = 0;
        if (t.version == 3) {
            if (!walk.ByteIn(0, 3, &kind)) return false;
            if (kind > 0 && !walk.Real()) return false;
        } else {
            if (walk.Left() < 9) return false;
            const unsigned char* start = walk.At();
            const int after = start[8];
            if (after >= 1 && after <= 3) {
                if (!walk.Real()) return false;
                walk.Seek(start + 9);
                kind = after;
            } else {
                if (!walk.ByteIn(0, 3, &kind)) return false;
                if (kind > 0 && !walk.Real()) return false;
            }
        }
        if (kind == 0) return true;
        switch (kind) {
            case 1:  // curve
                if (!walk.WholeIn(1, t.curves)) return false;
                break;
            case 2:  // 2-D curve, surface
                if (!walk.WholeIn(1, t.curves2d) || !walk.WholeIn(1, t.surfaces)) return false;
                break;
            default:  // second parameter, surface
                if (!walk.Real() || !walk.WholeIn(1, t.surfaces)) return false;
                break;
        }
        if (!LocationRef(walk, t)) return false;
    }
}

// A polygon on a mesh named by an edge: both there, and the polygon's nodes within the mesh.
bool PolygonOnMesh(int polygon, int mesh, const Tables& t) {
    return t.polygonTop[static_cast<std::size_t>(polygon - 1)] <=
           t.meshNodes[static_cast<std::size_t>(mesh - 1)];
}

// An edge: tolerance and three flags, then its curve representations ended by 0.
bool Edge(Walk& walk, const Tables& t) {
    if (!walk.Real() || !walk.Flag() || !walk.Flag() || !walk.Flag()) return false;
    const int polygons = static_cast<int>(t.polygonTop.size());
    const int meshes = static_cast<int>(t.meshNodes.size());
    for (;;) {
        int kind = 0;
        if (!walk.ByteIn(0, 7, &kind)) return false;
        switch (kind) {
            case 0:
                return true;
            case 1:  // curve in space: curve, location, range
                if (!walk.WholeIn(1, t.curves) || !LocationRef(walk, t) || !walk.Reals(2)) return false;
                break;
            case 2:    // curve on a surface
            case 3: {  // curve on a closed surface: a second 2-D curve and the continuity across the seam
                if (!walk.WholeIn(1, t.curves2d)) return false;
                if (kind == 3 && (!walk.WholeIn(1, t.curves2d) || !walk.ByteIn(0, 6))) return false;
                if (!walk.WholeIn(1, t.surfaces) || !LocationRef(walk, t) || !walk.Reals(2)) return false;
                // Versions 2 and 3 also keep the end points on the surface.
                if ((t.version == 2 || t.version == 3) && !walk.Reals(4)) return false;
                break;
            }
            case 4:  // continuity between two surfaces
                if (!walk.ByteIn(0, 6) || !walk.WholeIn(1, t.surfaces) || !LocationRef(walk, t) ||
                    !walk.WholeIn(1, t.surfaces) || !LocationRef(walk, t))
                    return false;
                break;
            case 5:  // 3-D polygon
                if (!walk.WholeIn(1, t.polygons3d) || !LocationRef(walk, t)) return false;
                break;
            default: {  // 6, 7: polygon (two on a closed mesh) on a mesh
                int first = 0, second = 0, mesh = 0;
                if (!walk.WholeIn(1, polygons, &first)) return false;
                if (kind == 7 && !walk.WholeIn(1, polygons, &second)) return false;
                if (!walk.WholeIn(1, meshes, &mesh) || !LocationRef(walk, t)) return false;
                if (!PolygonOnMesh(first, mesh, t) || (kind == 7 && !PolygonOnMesh(second, mesh, t)))
                    return false;
                break;
            }
        }
    }
}

// A face: natural restriction flag, tolerance, surface (0: none, for a face of a mesh only), location,
// then 0 or 1 (no mesh) or 2 and its mesh.
bool Face(Walk& walk, const Tables& t) {
    int mesh = 0;
    if (!walk.Flag() || !walk.Real() || !walk.WholeIn(0, t.surfaces) || !LocationRef(walk, t) ||
        !walk.ByteIn(0, 2, &mesh))
        return false;
    return mesh != 2 || walk.WholeIn(1, static_cast<long long>(t.meshNodes.size()));
}

// A reference to a shape: an orientation and the shape's place counted back from the end of the table,
// which must name one of the `read` shapes already read, and a location. False at the end mark '*'
// (with *end set) or when the reference is damaged.
bool ShapeRef(Walk& walk, const Tables& t, int read, bool* end, int* location = nullptr) {
    int orientation = 0;
    *end = false;
    if (!walk.Byte(&orientation)) return false;
    if (orientation == '*') {
        *end = true;
        return false;
    }
    int back = 0;
    if (orientation > 3 || !walk.Whole(&back)) return false;
    const long long index = static_cast<long long>(t.shapes) - back + 1;
    int placed = 0;
    if (index < 1 || index > read || !walk.WholeIn(0, t.locations, &placed)) return false;
    if (location) *location = placed;
    return true;
}

bool Shapes(Walk& walk, Tables* tables) {
    if (!walk.Word("TShapes") || !walk.Count(9, &tables->shapes)) return false;
    for (int i = 1; i <= tables->shapes; ++i) {
        int kind = 0;
        if (!walk.ByteIn(kCompound, kVertex, &kind)) return false;
        if (kind == kVertex && !Vertex(walk, *tables)) return false;
        if (kind == kEdge && !Edge(walk, *tables)) return false;
        if (kind == kFace && !Face(walk, *tables)) return false;
        for (int f = 0; f < 7; ++f)  // free, modified, checked, orientable, closed, infinite, convex
            if (!walk.Flag()) return false;
        bool end = false;
        while (ShapeRef(walk, *tables, i - 1, &end)) {
        }
        if (!end) return false;
    }
    // The root: one shape of the table, and nothing after it. Its location is merged into the geometry:
    // the largest number placed by it must stay finite.
    bool end = false;
    int location = 0;
    if (!ShapeRef(walk, *tables, tables->shapes, &end, &location) || !walk.AtEnd()) return false;
    if (location == 0) return true;
    const gp_Trsf& trsf = tables->transforms[static_cast<std::size_t>(location - 1)];
    for (int row = 1; row <= 3; ++row) {
        double reach = std::fabs(trsf.Value(row, 4));
        for (int column = 1; column <= 3; ++column)
            reach += std::fabs(trsf.Value(row, column)) * walk.Largest();
        if (!(reach <= kLargestMerged)) return false;
    }
    return true;
}

}  // namespace

bool KernelBinaryReadable(const char* bytes, std::size_t size) {
    Walk walk(bytes, bytes + size);
    Tables tables;
    tables.version = Header(walk);
    if (tables.version == 0) return false;
    try {
        return Locations(walk, &tables) && Curves(walk, "Curve2ds", 2, &tables.curves2d) &&
               Curves(walk, "Curves", 3, &tables.curves) && Polygons3D(walk, &tables) &&
               PolygonsOnMeshes(walk, &tables) && Surfaces(walk, &tables) && Meshes(walk, &tables) &&
               Shapes(walk, &tables);
    } catch (const Standard_Failure&) {
        return false;  // a location the kernel would not make
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace drafter
