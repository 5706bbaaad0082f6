// Checks of a body's kernel text before and after the kernel reads it (kernel_text_check.h).
#include "modelling/kernel/kernel_text_check.h"

#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfPointRepresentation.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <GeomTools_Curve2dSet.hxx>
#include <GeomTools_CurveSet.hxx>
#include <GeomTools_SurfaceSet.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Iterator.hxx>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <memory_resource>
#include <unordered_set>

namespace drafter {

namespace {

// The reader reads each word into a buffer of 255 bytes, the end mark included.
constexpr std::size_t kLongestWord = 254;
// Composed records nest; the ones this program makes go two or three deep.
constexpr int kDeepestNesting = 16;
// A body goes compound, solid, shell, face, wire, edge, vertex; a compound may hold compounds.
constexpr int kDeepestShape = 64;
// The kernel's highest degree of a Bezier or B-spline curve or surface.
constexpr long long kHighestDegree = 25;
// The header lines the reader knows; the triangulation records of the third carry a normals flag.
constexpr const char* kHeaders[] = {"CASCADE Topology V1, (c) Matra-Datavision",
                                    "CASCADE Topology V2, (c) Matra-Datavision",
                                    "CASCADE Topology V3, (c) Open Cascade"};
// The reader reads the lines before the header into a buffer of 100 bytes.
constexpr std::size_t kLongestHeaderLine = 99;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number the C library reads whole to a finite value. Plain forms are judged by their spelling;
// a number with a large exponent or many digits is read to see that it stays finite.
bool IsNumber(const char* word, std::size_t length) {
    std::size_t i = 0;
    if (i < length && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < length && IsDigit(word[i])) ++i, ++digits;
    if (i < length && word[i] == '.') {
        ++i;
        while (i < length && IsDigit(word[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    long exponent = 0;
    if (i < length && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < length && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
        std::size_t exponentDigits = 0;
        while (i < length && IsDigit(word[i])) {
            if (exponent < 100000) exponent = exponent * 10 + (word[i] - '0');
            ++i, ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
        if (negative) exponent = -exponent;
    }
    if (i != length) return false;
    if (static_cast<long>(digits) + std::labs(exponent) < 290) return true;
    char copy[kLongestWord + 1];
    std::memcpy(copy, word, length);
    copy[length] = '\0';
    return std::isfinite(std::strtod(copy, nullptr));
}

// A read-only stream over bytes in memory, for the kernel's record readers.
class RecordBuffer : public std::streambuf {
public:
    RecordBuffer(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin);
        setg(b, b, b + (end - begin));
    }
};

// Walks the words of the text as the kernel's reader takes them: words are separated by white space,
// whole numbers are digits with a sign at most, flags are 0 or 1, real numbers are read whole.
class TextWalk {
public:
    TextWalk(const char* begin, const char* end) : at_(begin), end_(end) {}

    const char* At() const { return at_; }
    const char* End() const { return end_; }
    // The words that can still follow (each takes a byte and a separator, the last one no separator).
    long long WordsLeft() const { return (static_cast<long long>(end_ - at_) + 1) / 2; }

    bool Word(const char** word, std::size_t* length) {
        while (at_ < end_ && IsSpace(*at_)) ++at_;
        if (at_ == end_) return false;
        *word = at_;
        while (at_ < end_ && !IsSpace(*at_)) ++at_;
        *length = static_cast<std::size_t>(at_ - *word);
        return *length <= kLongestWord;
    }
    bool Expect(const char* name) {
        const char* word = nullptr;
        std::size_t length = 0;
        return Word(&word, &length) && length == std::strlen(name) && std::memcmp(word, name, length) == 0;
    }
    bool Whole(long long low, long long high, long long* value = nullptr) {
        const char* word = nullptr;
        std::size_t length = 0;
        if (!Word(&word, &length) || length > 11) return false;
        std::size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
        if (i == length) return false;
        long long v = 0;
        for (std::size_t k = i; k < length; ++k) {
            if (!IsDigit(word[k])) return false;
            v = v * 10 + (word[k] - '0');
        }
        if (word[0] == '-') v = -v;
        if (v < low || v > high) return false;
        if (value) *value = v;
        return true;
    }
    bool Flag(bool* value) {
        long long v = 0;
        if (!Whole(0, 1, &v)) return false;
        *value = v == 1;
        return true;
    }
    bool Real() {
        const char* word = nullptr;
        std::size_t length = 0;
        return Word(&word, &length) && IsNumber(word, length);
    }
    bool Reals(long long count) {
        if (count > WordsLeft()) return false;
        for (long long i = 0; i < count; ++i)
            if (!Real()) return false;
        return true;
    }
    // A count of records of at least `each` words each, that the words left can hold.
    bool Count(long long each, long long* count) { return Whole(0, INT_MAX, count) && *count * each <= WordsLeft(); }

private:
    const char* at_;
    const char* end_;
};

bool CurveRecord(TextWalk& walk, int dimension, int depth);
bool SurfaceRecord(TextWalk& walk, int depth);

// A record inside a composed record: sound in itself, and the kernel's record reader makes its curve or
// surface from the same bytes (a null one would be used by the record around it).
bool NestedCurve(TextWalk& walk, int dimension, int depth) {
    if (depth >= kDeepestNesting) return false;
    const char* start = walk.At();
    if (!CurveRecord(walk, dimension, depth + 1)) return false;
    RecordBuffer buffer(start, walk.End());
    std::istream in(&buffer);
    if (dimension == 2) return !GeomTools_Curve2dSet::ReadCurve2d(in).IsNull();
    return !GeomTools_CurveSet::ReadCurve(in).IsNull();
}

bool NestedSurface(TextWalk& walk, int depth) {
    if (depth >= kDeepestNesting) return false;
    const char* start = walk.At();
    if (!SurfaceRecord(walk, depth + 1)) return false;
    RecordBuffer buffer(start, walk.End());
    std::istream in(&buffer);
    return !GeomTools_SurfaceSet::ReadSurface(in).IsNull();
}

// Knots: each a real number and a multiplicity from 1 to degree + 1.
bool Knots(TextWalk& walk, long long count, long long degree) {
    for (long long i = 0; i < count; ++i)
        if (!walk.Real() || !walk.Whole(1, degree + 1)) return false;
    return true;
}

// One curve record, 2-D or 3-D: its kind, then its numbers; the kinds are those of the kernel's writer.
bool CurveRecord(TextWalk& walk, int dimension, int depth) {
    const bool plane = dimension == 2;
    long long kind = 0;
    if (!walk.Whole(1, 9, &kind)) return false;
    switch (kind) {
    case 1:  // line: point, direction
        return walk.Reals(plane ? 4 : 6);
    case 2:  // circle: position and radius
    case 4:  // parabola: position and focal length
        return walk.Reals(plane ? 7 : 13);
    case 3:  // ellipse: position and two radii
    case 5:  // hyperbola: position and two radii
        return walk.Reals(plane ? 8 : 14);
    case 6: {  // Bezier: rational flag, degree, poles (with weights when rational)
        bool rational = false;
        long long degree = 0;
        if (!walk.Flag(&rational) || !walk.Whole(1, kHighestDegree, &degree)) return false;
        return walk.Reals((degree + 1) * (dimension + (rational ? 1 : 0)));
    }
    case 7: {  // B-spline: rational and periodic flags, degree, pole and knot counts, poles, knots
        bool rational = false, periodic = false;
        long long degree = 0, poles = 0, knots = 0;
        if (!walk.Flag(&rational) || !walk.Flag(&periodic) || !walk.Whole(1, kHighestDegree, &degree) ||
            !walk.Whole(2, INT_MAX, &poles) || !walk.Whole(2, INT_MAX, &knots))
            return false;
        return walk.Reals(poles * (dimension + (rational ? 1 : 0))) && knots * 2 <= walk.WordsLeft() &&
               Knots(walk, knots, degree);
    }
    case 8:  // trimmed: two parameters, the basis curve
        return walk.Reals(2) && NestedCurve(walk, dimension, depth);
    default:  // 9, offset: distance (and in 3-D a direction), the basis curve
        return walk.Reals(plane ? 1 : 4) && NestedCurve(walk, dimension, depth);
    }
}

// One surface record: its kind, then its numbers.
bool SurfaceRecord(TextWalk& walk, int depth) {
    long long kind = 0;
    if (!walk.Whole(1, 11, &kind)) return false;
    switch (kind) {
    case 1:  // plane: position
        return walk.Reals(12);
    case 2:  // cylinder: position, radius
    case 4:  // sphere: position, radius
        return walk.Reals(13);
    case 3:  // cone: position, radius, angle
    case 5:  // torus: position, two radii
        return walk.Reals(14);
    case 6:  // linear extrusion: direction, the basis curve
        return walk.Reals(3) && NestedCurve(walk, 3, depth);
    case 7:  // revolution: axis point and direction, the basis curve
        return walk.Reals(6) && NestedCurve(walk, 3, depth);
    case 8: {  // Bezier: two rational flags, two degrees, poles
        bool uRational = false, vRational = false;
        long long uDegree = 0, vDegree = 0;
        if (!walk.Flag(&uRational) || !walk.Flag(&vRational) || !walk.Whole(1, kHighestDegree, &uDegree) ||
            !walk.Whole(1, kHighestDegree, &vDegree))
            return false;
        return walk.Reals((uDegree + 1) * (vDegree + 1) * (uRational || vRational ? 4 : 3));
    }
    case 9: {  // B-spline: rational and periodic flags, degrees, pole and knot counts, poles, knots
        bool flag = false, rational = false;
        for (int i = 0; i < 4; ++i) {
            if (!walk.Flag(&flag)) return false;
            if (i < 2) rational = rational || flag;
        }
        long long uDegree = 0, vDegree = 0, uPoles = 0, vPoles = 0, uKnots = 0, vKnots = 0;
        if (!walk.Whole(1, kHighestDegree, &uDegree) || !walk.Whole(1, kHighestDegree, &vDegree) ||
            !walk.Whole(2, INT_MAX, &uPoles) || !walk.Whole(2, INT_MAX, &vPoles) ||
            !walk.Whole(2, INT_MAX, &uKnots) || !walk.Whole(2, INT_MAX, &vKnots))
            return false;
        if (uPoles > walk.WordsLeft() / vPoles) return false;
        return walk.Reals(uPoles * vPoles * (rational ? 4 : 3)) && (uKnots + vKnots) * 2 <= walk.WordsLeft() &&
               Knots(walk, uKnots, uDegree) && Knots(walk, vKnots, vDegree);
    }
    case 10:  // rectangular trimmed: four parameters, the basis surface
        return walk.Reals(4) && NestedSurface(walk, depth);
    default:  // 11, offset: distance, the basis surface
        return walk.Reals(1) && NestedSurface(walk, depth);
    }
}

// Locations: a matrix of 12 numbers, or a list of earlier locations with powers ended by 0.
bool Locations(TextWalk& walk) {
    long long count = 0;
    if (!walk.Expect("Locations") || !walk.Count(2, &count)) return false;
    for (long long i = 1; i <= count; ++i) {
        long long kind = 0;
        if (!walk.Whole(1, 2, &kind)) return false;
        if (kind == 1) {
            if (!walk.Reals(12)) return false;
            continue;
        }
        for (;;) {
            long long earlier = 0;
            if (!walk.Whole(0, i - 1, &earlier)) return false;
            if (earlier == 0) break;
            if (!walk.Whole(-INT_MAX, INT_MAX)) return false;
        }
    }
    return true;
}

bool Curves(TextWalk& walk, const char* name, int dimension) {
    long long count = 0;
    if (!walk.Expect(name) || !walk.Count(2, &count)) return false;
    for (long long i = 0; i < count; ++i)
        if (!CurveRecord(walk, dimension, 0)) return false;
    return true;
}

bool Surfaces(TextWalk& walk) {
    long long count = 0;
    if (!walk.Expect("Surfaces") || !walk.Count(2, &count)) return false;
    for (long long i = 0; i < count; ++i)
        if (!SurfaceRecord(walk, 0)) return false;
    return true;
}

// 3-D polygons: node count, parameter flag, deflection, nodes, parameters.
bool Polygons3D(TextWalk& walk) {
    long long count = 0;
    if (!walk.Expect("Polygon3D") || !walk.Count(4, &count)) return false;
    for (long long i = 0; i < count; ++i) {
        long long nodes = 0;
        bool parameters = false;
        if (!walk.Whole(2, INT_MAX, &nodes) || !walk.Flag(&parameters) || !walk.Real() ||
            !walk.Reals(nodes * (parameters ? 4 : 3)))
            return false;
    }
    return true;
}

// Polygons on triangulations: node count, node indices, "p", deflection, parameter flag, parameters.
bool PolygonsOnTriangulations(TextWalk& walk) {
    long long count = 0;
    if (!walk.Expect("PolygonOnTriangulations") || !walk.Count(5, &count)) return false;
    for (long long i = 0; i < count; ++i) {
        long long nodes = 0;
        bool parameters = false;
        if (!walk.Whole(2, INT_MAX, &nodes) || nodes > walk.WordsLeft()) return false;
        for (long long k = 0; k < nodes; ++k)
            if (!walk.Whole(1, INT_MAX)) return false;
        if (!walk.Expect("p") || !walk.Real() || !walk.Flag(&parameters) || !walk.Reals(parameters ? nodes : 0))
            return false;
    }
    return true;
}

// Triangulations: node and triangle counts, flags, deflection, nodes, uv nodes, triangles (node indices
// within the nodes), normals.
bool Triangulations(TextWalk& walk, bool normalsFlag) {
    long long count = 0;
    if (!walk.Expect("Triangulations") || !walk.Count(4, &count)) return false;
    for (long long i = 0; i < count; ++i) {
        long long nodes = 0, triangles = 0;
        bool uv = false, normals = false;
        if (!walk.Whole(1, INT_MAX, &nodes) || !walk.Whole(0, INT_MAX, &triangles) || !walk.Flag(&uv) ||
            (normalsFlag && !walk.Flag(&normals)) || !walk.Real() || !walk.Reals(nodes * (uv ? 5 : 3)) ||
            triangles * 3 > walk.WordsLeft())
            return false;
        for (long long k = 0; k < triangles * 3; ++k)
            if (!walk.Whole(1, nodes)) return false;
        if (normals && !walk.Reals(nodes * 3)) return false;
    }
    return true;
}

// The lines before the header, as the reader takes them: the index of the header found, or -1.
int Header(const char** at, const char* end) {
    for (const char* line = *at; line < end;) {
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        if (!stop) stop = end;
        std::size_t length = static_cast<std::size_t>(stop - line);
        if (length > kLongestHeaderLine) return -1;
        while (length > 0 && line[length - 1] == '\r') --length;
        for (int i = 0; i < 3; ++i)
            if (length == std::strlen(kHeaders[i]) && std::memcmp(line, kHeaders[i], length) == 0) {
                *at = stop;
                return i;
            }
        line = stop + 1;
    }
    return -1;
}

using Seen = std::pmr::unordered_set<const TopoDS_TShape*>;

bool Sound(const Handle(Poly_PolygonOnTriangulation)& polygon, const Handle(Poly_Triangulation)& mesh) {
    if (polygon.IsNull() || mesh.IsNull()) return false;
    for (Standard_Integer i = 1; i <= polygon->NbNodes(); ++i)
        if (polygon->Node(i) < 1 || polygon->Node(i) > mesh->NbNodes()) return false;
    return true;
}

bool Sound(const Handle(Poly_Triangulation)& mesh) {
    if (mesh.IsNull()) return true;
    for (Standard_Integer i = 1; i <= mesh->NbTriangles(); ++i) {
        Standard_Integer n[3];
        mesh->Triangle(i).Get(n[0], n[1], n[2]);
        for (Standard_Integer node : n)
            if (node < 1 || node > mesh->NbNodes()) return false;
    }
    return true;
}

bool EdgeSound(const BRep_TEdge& edge) {
    bool curve = false;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(edge.Curves()); it.More(); it.Next()) {
        const Handle(BRep_CurveRepresentation)& r = it.Value();
        if (r->IsCurve3D()) {
            curve = curve || !r->Curve3D().IsNull();
        } else if (r->IsCurveOnSurface()) {
            if (r->PCurve().IsNull() || r->Surface().IsNull()) return false;
            if (r->IsCurveOnClosedSurface() && r->PCurve2().IsNull()) return false;
            curve = true;
        } else if (r->IsRegularity()) {
            if (r->Surface().IsNull() || r->Surface2().IsNull()) return false;
        } else if (r->IsPolygonOnTriangulation()) {
            if (!Sound(r->PolygonOnTriangulation(), r->Triangulation())) return false;
            if (r->IsPolygonOnClosedTriangulation() && !Sound(r->PolygonOnTriangulation2(), r->Triangulation()))
                return false;
        } else if (r->IsPolygonOnSurface()) {
            if (r->Surface().IsNull() || r->Polygon().IsNull()) return false;
            if (r->IsPolygonOnClosedSurface() && r->Polygon2().IsNull()) return false;
        }
    }
    // An edge that is not a point has a curve: in space, or on a surface.
    return curve || edge.Degenerated();
}

bool VertexSound(const BRep_TVertex& vertex) {
    for (BRep_ListIteratorOfListOfPointRepresentation it(vertex.Points()); it.More(); it.Next()) {
        const Handle(BRep_PointRepresentation)& r = it.Value();
        if (r->IsPointOnCurve() && r->Curve().IsNull()) return false;
        if (r->IsPointOnCurveOnSurface() && (r->PCurve().IsNull() || r->Surface().IsNull())) return false;
        if (r->IsPointOnSurface() && r->Surface().IsNull()) return false;
    }
    return true;
}

bool ShapeSound(const TopoDS_Shape& shape, int depth, Seen* seen) {
    const TopoDS_TShape* tshape = shape.TShape().get();
    // The kernel's walks over a shape recurse once per level.
    if (depth > kDeepestShape) return false;
    if (!tshape) return true;
    // A vertex is checked at each of its uses (it has no parts); every other shape once, so that shapes
    // shared many times over cannot make the walk long.
    if (shape.ShapeType() != TopAbs_VERTEX && !seen->insert(tshape).second) return true;
    switch (shape.ShapeType()) {
    case TopAbs_FACE: {
        const auto* face = dynamic_cast<const BRep_TFace*>(tshape);
        if (!face || face->Surface().IsNull()) return false;
        for (Poly_ListOfTriangulation::Iterator it(face->Triangulations()); it.More(); it.Next())
            if (!Sound(it.Value())) return false;
        break;
    }
    case TopAbs_EDGE: {
        const auto* edge = dynamic_cast<const BRep_TEdge*>(tshape);
        if (!edge || !EdgeSound(*edge)) return false;
        break;
    }
    case TopAbs_VERTEX: {
        const auto* vertex = dynamic_cast<const BRep_TVertex*>(tshape);
        if (!vertex || !VertexSound(*vertex)) return false;
        break;
    }
    default:
        break;
    }
    for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next())
        if (!ShapeSound(it.Value(), depth + 1, seen)) return false;
    return true;
}

}  // namespace

bool KernelTextReadable(const char* bytes, std::size_t size) {
    const char* at = bytes;
    const char* end = bytes + size;
    const int version = Header(&at, end);
    if (version < 0) return false;
    TextWalk walk(at, end);
    if (!Locations(walk) || !Curves(walk, "Curve2ds", 2) || !Curves(walk, "Curves", 3) || !Polygons3D(walk) ||
        !PolygonsOnTriangulations(walk) || !Surfaces(walk) || !Triangulations(walk, version == 2))
        return false;
    long long shapes = 0;
    if (!walk.Expect("TShapes") || !walk.Count(2, &shapes)) return false;
    // The shapes' records are read word by word into the reader's fixed buffers.
    for (;;) {
        const char* word = nullptr;
        std::size_t length = 0;
        if (!walk.Word(&word, &length)) return word == nullptr;  // the end, not a word too long
    }
}

bool KernelShapeSound(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return true;
    // The walk's set lives in one growing block: it is made and dropped for every body read.
    std::pmr::monotonic_buffer_resource memory(64 * 1024);
    Seen seen(&memory);
    return ShapeSound(shape, 0, &seen);
}

}  // namespace drafter
