// Multiline geometry: vertex set-up, element lines, drawing and decomposition, locations, intersections
// and transformation.
#include "entities/multiline_geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/point_arrays.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

// Every piece of a decomposition, line or arc, passes through this filter on its way to the
// request. A missing request or an unwanted marker counts as success, so the caller goes on to the
// next piece. Otherwise the request's own status comes back, and a status other than kStatusOk
// stops the pieces that would follow.
int MlineEmitPolyline(MlineRequest* request, const MlinePiece& piece) {
    if (!request) return kStatusOk;
    const int wanted = request->WantedMarker();
    if (wanted != kMlineMarkerAll && wanted != piece.marker) return kStatusOk;
    return request->Piece(piece);
}

namespace multiline_geometry_detail {

// The draw services, installed with the entity (MlineDrawServicesSet).
const MlineDrawServices& Draw() {
    return MlineDrawServicesGet();
}

constexpr double kHalfTurn = 3.14159265358979323846;

// The polyline service alone is required for drawing. Each of the others is tested for null just
// before its use, so a partly filled service table still draws the element lines.
bool DrawReady() {
    return Draw().polyline != nullptr;
}

// The draw or the decomposition in progress.
struct Output {
    // One run has one destination: a context means drawing, otherwise the pieces go to the
    // request. The status holds the first failure from the request, and Polyline and Arc do
    // nothing once it is set, so the loops above them need not test every call.
    EntityMultilineImpl* mline = nullptr;
    void* context = nullptr;
    MlineRequest* request = nullptr;
    Vector3 normal;
    int status = kStatusOk;
};

// When drawing, the marker is a state set before the geometry. In a decomposition this does
// nothing, because the marker travels inside each MlinePiece instead.
void SetMarker(Output* out, int marker) {
    if (out->context && Draw().marker) Draw().marker(out->context, marker);
}

void SetColourAndLinetype(Output* out, int colour, int linetype) {
    if (!out->context) return;
    if (Draw().colour) Draw().colour(out->context, colour);
    if (Draw().linetype) Draw().linetype(out->context, linetype);
}

// Fewer than two points make no line and are dropped without an error. The points are lent: the
// piece carries the caller's pointer, often into a local array or the shared scratch vector, so a
// request must copy whatever it wants to keep after Piece returns.
void Polyline(Output* out, int marker, int colour, int linetype, const Point3* points, int count) {
    if (count < 2 || out->status != kStatusOk) return;
    if (out->context) {
        Draw().polyline(out->context, count, points);
        return;
    }
    MlinePiece piece;
    piece.marker = marker;
    piece.colour = colour;
    piece.linetype = linetype;
    piece.count = count;
    piece.points = points;
    out->status = MlineEmitPolyline(out->request, piece);
}

// The arc is given as start, middle and end, plus the normal of its plane. In drawing, a missing
// arc service leaves the arc out and does not affect the status, so the rest of the multiline is
// still drawn.
void Arc(Output* out, int marker, int colour, int linetype, const Point3 (&points)[3]) {
    if (out->status != kStatusOk) return;
    if (out->context) {
        if (Draw().arc) Draw().arc(out->context, points[0], points[1], points[2], out->normal);
        return;
    }
    MlinePiece piece;
    piece.marker = marker;
    piece.colour = colour;
    piece.linetype = linetype;
    piece.arc = true;
    piece.count = 3;
    piece.points = points;
    piece.normal = out->normal;
    out->status = MlineEmitPolyline(out->request, piece);
}

// The half circle on the chord a-b that bulges along outward (in the plane of normal): start, middle, end.
void CapArcPoints(const Point3& a, const Point3& b, const Vector3& normal, const Vector3& outward,
                  Point3 (&points)[3]) {
    // The cross product of normal and chord lies in the plane at right angles to the chord, and is
    // turned round when it points against outward. With a (0,0), b (0,2), normal +z and outward
    // -x, the product is (-2,0), its unit (-1,0), the radius 1 and the middle point (-1,1).
    const Vector3 chord = Point3Sub(b, a);
    const double radius = Vector3Length(chord) * kMlineHalf;
    Vector3 bulge = Vector3Cross(normal, chord);
    // A chord of almost no length gives a cross product too short to normalise, so it stays as it
    // is. The radius is then nearly zero too and the three points fall together, which
    // SimpleRequest later drops.
    if (!Vector3IsShorter(bulge, GeomTolerance)) bulge = Vector3Unit(bulge);
    if (Vector3Dot(bulge, outward) < 0.0) bulge = Vector3Scaled(bulge, -1.0);
    const Point3 centre = Point3Add(a, Vector3Scaled(chord, kMlineHalf));
    points[0] = a;
    points[1] = Point3Add(centre, Vector3Scaled(bulge, radius));
    points[2] = b;
}

// The colour and linetype in which one element is drawn, and which its pieces carry.
struct ElementLook {
    int colour = 0;
    int linetype = 0;
};

ElementLook Look(const EntityMultilineImpl& mline, int e) {
    ElementLook look;
    mline.View().StyleElement(e, nullptr, &look.colour, &look.linetype);
    // A linetype taken from the layer is resolved here when the service is installed. Without the
    // service the by-layer value stays in the look, and FinishPieceEntity recognises it and sets
    // no linetype of its own.
    if (look.linetype == kMlineStyleLinetypeByLayer && Draw().layerLinetype) {
        look.linetype = Draw().layerLinetype(mline.LayerField());
    }
    return look;
}

}  // namespace multiline_geometry_detail

using multiline_geometry_detail::Draw;

// ---- Vertex set-up --------------------------------------------------------------------------------------

namespace multiline_geometry_detail {

// Entry 0 of a list is the corner's distance along the miter. The entries after it are distances
// along the direction where the element alternately starts (odd index) and stops (even index).
// This moves those breaks by t so that they keep their place when the vertex itself moves, and
// leaves entry 0 alone.
void ShiftList(std::vector<double>* list, double t, int last) {
    std::vector<double>& l = *list;
    for (std::size_t j = 1; j < l.size(); ++j) {
        // A first start at zero means that the element begins at the corner. It stays at zero
        // whatever the shift, so the line remains joined to the moved corner.
        if (j == 1 && std::fabs(l[1]) < kMlineParamTolerance) continue;
        double value = l[j] + t;
        // A break that the vertex has passed would lie before the corner; it is pulled up to the
        // corner as an exact zero, which the later equality test between entries relies on.
        if (value < 0.0 || std::fabs(value) < kMlineParamTolerance) value = 0.0;
        l[j] = value;
    }
    std::size_t run = 0;
    while (1 + run < l.size() && std::fabs(l[1 + run]) < kMlineParamTolerance) ++run;
    // Zeros at the front are stops and starts that have collapsed at the corner. They go in pairs
    // so that odd entries remain starts and even ones stops. With {c, 0, 2, 3, 5} and t = -3 the
    // list becomes {c, 0, 0, 0, 2}; three zeros lead, two go, and {c, 0, 2} is left.
    while (run > 2) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(1 + run - 2), l.begin() + static_cast<std::ptrdiff_t>(1 + run));
        run -= 2;
    }
    // At the last vertex a start and a stop at the same distance enclose nothing, so the stop is
    // dropped and two entries remain.
    if (last && l.size() == 3 && l[1] == l[2]) l.pop_back();
}

}  // namespace multiline_geometry_detail

// Recomputes one vertex from a new position, direction and miter angle, and updates every
// element's list to match. Breaks survive, shifted, while the direction is unchanged; a turned
// segment loses them, because they were measured along the old direction.
void MlineSetUpVertex(MultilineVertex* vertex, const MultilineStyleView& view, const Plane& plane,
                      const Point3& position, const Vector3& direction, double miterAngle, int last) {
    const int m = view.StyleElementCount();
    // A direction within the tolerance of zero cannot be normalised and is stored as given.
    const Vector3 unitDirection = Vector3IsShorter(direction, GeomTolerance) ? direction : Vector3Unit(direction);
    // A vertex whose direction and miter are both unit vectors has been set up before. This and
    // the shift below must be worked out from the old values, so they come before the position,
    // direction and miter are overwritten.
    const bool setUp = Vector3IsUnit(vertex->direction, GeomTolerance) && Vector3IsUnit(vertex->miter, GeomTolerance);
    const bool same = setUp && DirectionsEqual(unitDirection, vertex->direction, GeomTolerance);
    double shift = 0.0;
    if (same && !Point3Near(position, vertex->position, GeomTolerance)) {
        const Vector3 move = Point3Sub(position, vertex->position);
        shift = Vector3Length(move);
        // A vertex that moves forward along its own direction comes nearer to its breaks, so they
        // shrink. After a move of 2, a break at 5 becomes 3 and marks the same point in space as
        // before. A move of 2 backwards makes it 7.
        if (Vector3Near(Vector3Unit(move), vertex->direction, GeomTolerance)) shift = -shift;
    }
    Point3 origin;
    Vector3 x;
    Vector3 y;
    PlaneAxes(plane, &origin, &x, &y);
    vertex->miter = Vector3Add(Vector3Scaled(x, std::cos(miterAngle)), Vector3Scaled(y, std::sin(miterAngle)));
    vertex->position = position;
    vertex->direction = unitDirection;
    // The reference is the offset of the element that runs through the vertices themselves: the
    // first for top justification, the last for bottom, and otherwise zero. A style without
    // elements keeps zero.
    double reference = 0.0;
    if (view.GetJustification() == kMlineJustifyTop && m > 0) {
        view.StyleElement(0, &reference, nullptr, nullptr);
    } else if (view.GetJustification() == kMlineJustifyBottom && m > 0) {
        view.StyleElement(m - 1, &reference, nullptr, nullptr);
    }
    // The offsets are measured square to the segment while the corner lies on the slanted miter,
    // so the offset is divided by this sine. With offset 3, reference 1, scale 2 and s = 0.5 the
    // corner lies (3 - 1) * 2 / 0.5 = 8 along the miter.
    const double s = MlineBoundedSine(miterAngle, AngleInPlane(unitDirection, plane));
    // The array of lists only grows here. Lists beyond the style's element count are kept, so code
    // that walks the lists by their own number can meet more of them than the style has elements.
    if (static_cast<int>(vertex->parameters.size()) < m) vertex->parameters.resize(static_cast<std::size_t>(m));
    for (int e = 0; e < m; ++e) {
        std::vector<double>& list = vertex->parameters[static_cast<std::size_t>(e)];
        double offset = 0.0;
        view.StyleElement(e, &offset, nullptr, nullptr);
        const double corner = (offset - reference) * view.GetScale() / s;
        if (list.empty()) list.push_back(corner);
        list[0] = corner;
        // On the first set-up every element is given a start at zero, so that it is drawn from the
        // corner onwards.
        if (!setUp) {
            if (list.size() < 2) list.push_back(0.0);
            list[1] = 0.0;
        }
        // Without a matching old direction the later breaks have no meaning, so the corner and the
        // first start remain and the rest go.
        if (!same && list.size() > 2) list.resize(2);
    }
    if (same) {
        for (int e = 0; e < m; ++e) {
            multiline_geometry_detail::ShiftList(&vertex->parameters[static_cast<std::size_t>(e)], shift, last);
        }
    }
}

// Removes the breaks that lie at or past the end of the segment, as happens when the next vertex
// has come nearer. It needs the corners of both vertices, so both must be set up first. An open
// end has no next vertex and is left as it is.
void MlineTrimBreaks(MultilineVertex* vertex, const MultilineVertex* next) {
    if (!next) return;
    for (std::size_t e = 0; e < vertex->parameters.size(); ++e) {
        std::vector<double>& list = vertex->parameters[e];
        if (list.empty()) continue;
        // The length is taken from corner to corner of the same element, since a slanted miter
        // makes the elements of one segment differ in length. Without a list in the next vertex
        // its position stands in for the corner.
        const Point3 from = Point3Add(vertex->position, Vector3Scaled(vertex->miter, list[0]));
        Point3 to = next->position;
        if (e < next->parameters.size() && !next->parameters[e].empty()) {
            to = Point3Add(next->position, Vector3Scaled(next->miter, next->parameters[e][0]));
        }
        const double d = Point3DistanceTo(from, to);
        // Going from the back keeps the indices valid while erasing, and the loop ends before
        // entry 0, the corner. With d = 10, {c, 0, 4, 6, 12} becomes {c, 0, 4, 6}: the stop at 12
        // is gone and the element runs from 6 to the next corner. Zero entries stay even on a
        // segment without length.
        for (std::size_t j = list.size(); j-- > 1;) {
            if (list[j] > 0.0 && list[j] >= d) list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

// A vertex stores the direction of the segment that leaves it, so the arriving segment is read
// from the vertex before. The two ends of an open multiline have no neighbour to share a miter
// with and use the style's angles instead. The index must name an existing vertex.
double MlineMiterAngle(const EntityMultilineImpl& mline, int index) {
    const auto& vertices = mline.Vertices();
    const int n = static_cast<int>(vertices.size());
    const Plane plane = mline.PlaneOf();
    const bool closed = (mline.FlagsField() & kMlineFlagClosed) != 0;
    const double own = AngleInPlane(vertices[static_cast<std::size_t>(index)].direction, plane);
    if (!closed && index == 0) return own + mline.View().StyleStartAngle();
    if (!closed && index == n - 1) return own + mline.View().StyleEndAngle();
    // In a closed multiline the vertex before the first is the last one.
    const int before = index == 0 ? n - 1 : index - 1;
    const double previous = AngleInPlane(vertices[static_cast<std::size_t>(before)].direction, plane);
    // The miter halves the angle between the two segments. When both run at 30 degrees, the
    // difference plus a half turn is 180, half of that is 90, and the miter stands at 120, square
    // to the straight run.
    return NormalizeAngle(previous +
                          std::fabs(NormalizeAngle(own - previous + multiline_geometry_detail::kHalfTurn)) *
                              kMlineHalf);
}

// The miter angle where no corner has to be halved: a quarter turn from the direction.
double MlineMiterAngleStraight(const Vector3& direction, const Plane& plane) {
    return AngleInPlane(direction, plane) + multiline_geometry_detail::kHalfTurn * kMlineHalf;
}

// ---- Element lines --------------------------------------------------------------------------------------

int MlineWalkElement(const EntityMultilineImpl& mline, int e,
                     const std::function<int(const std::vector<Point3>&)>& piece,
                     std::vector<Point3>* scratch) {
    // Walks the vertices and gathers the points of one drawn stretch in pending, handing it over
    // when a stop or an end is reached. A stretch can run through many corners. With entries {c,
    // 0, 2, 3} the first piece goes from the corner to 2, the gap lasts until 3, and the next
    // piece runs from 3 to the next corner and onwards.
    const auto& vertices = mline.Vertices();
    const int n = static_cast<int>(vertices.size());
    const bool closed = (mline.FlagsField() & kMlineFlagClosed) != 0;
    std::vector<Point3> own;
    // The vector is cleared and refilled for each piece, so the callback must not keep a reference
    // to it. The caller's scratch vector saves new allocations from one element to the next.
    std::vector<Point3>& pending = scratch ? *scratch : own;
    pending.clear();
    // A closed multiline visits vertex 0 a second time, so that the last segment ends at the first
    // corner.
    const int steps = closed ? n + 1 : n;
    for (int s = 0; s < steps; ++s) {
        const int idx = s == n ? 0 : s;
        const std::vector<double>* list = mline.List(idx, e);
        if (!list) {
            // The vertex has no list for this element (its style changed): the element is absent here.
            pending.clear();
            continue;
        }
        const MultilineVertex& vertex = vertices[static_cast<std::size_t>(idx)];
        const int k = static_cast<int>(list->size());
        const Point3 corner = mline.Corner(idx, e);
        const bool lastOpen = !closed && idx == n - 1;
        // On the second visit to vertex 0 the corner is added and index 1 closes the piece. The
        // breaks there have been handled on the first visit.
        const int top = s == n ? 1 : k;
        // The corner itself is a point of the line only while a piece is running towards it. After
        // a stop, or at the first vertex, the walk begins at the first start entry.
        for (int j = (s == n || !pending.empty()) ? 0 : 1; j <= top; ++j) {
            // A start at zero while a piece arrives is no break: the line passes through the
            // corner, and the piece goes on into the next segment.
            if (j == 1 && !pending.empty() && k > 1 && s != n && std::fabs((*list)[1]) < kMlineParamTolerance) {
                continue;
            }
            // An odd index ends the piece so far, because a new start follows. With an odd number
            // of entries the loop also reaches the odd index k, so a list that ends on a stop
            // closes its piece there. At the last vertex of an open multiline index k closes it in
            // either case.
            const bool flush = (j % 2 == 1) || (lastOpen && j == k) || (s == n && j == 1);
            if (flush && pending.size() > 1) {
                // A piece needs two points. A status other than kStatusOk from the callback ends
                // the walk and is returned unchanged.
                if (const int status = piece(pending); status != kStatusOk) return status;
                pending.clear();
            } else if (flush) {
                pending.clear();
            }
            // Index k exists only to close a piece; it has no entry and so adds no point. With an
            // even number of entries pending keeps its last start and carries on at the next
            // vertex.
            if (j < k) {
                pending.push_back(j == 0 ? corner
                                         : Point3Add(corner, Vector3Scaled(vertex.direction,
                                                                           (*list)[static_cast<std::size_t>(j)])));
            }
        }
    }
    return kStatusOk;
}

// ---- Drawing and decomposition --------------------------------------------------------------------------

namespace multiline_geometry_detail {

// A cap or miter piece across vertex v between elements a and b: a line (arc false) split in the two
// elements' looks when they differ, or the half-circle arc bulging along outward.
void MlineDrawCapPiece(Output* out, int marker, int v, int a, int b, bool arc, const Vector3& outward) {
    // The corners of the two elements at one vertex are the ends of the piece, whether it is a
    // miter, a line cap or an arc. In drawing, the colour and linetype have to be set again before
    // each half of a split line.
    const EntityMultilineImpl& mline = *out->mline;
    const Point3 pa = mline.Corner(v, a);
    const Point3 pb = mline.Corner(v, b);
    const ElementLook la = Look(mline, a);
    const ElementLook lb = Look(mline, b);
    SetMarker(out, marker);
    if (arc) {
        Point3 points[3];
        CapArcPoints(pa, pb, out->normal, outward, points);
        // An arc is not split: it takes the look of element a as a whole.
        SetColourAndLinetype(out, la.colour, la.linetype);
        Arc(out, marker, la.colour, la.linetype, points);
        return;
    }
    if (la.colour == lb.colour && la.linetype == lb.linetype) {
        SetColourAndLinetype(out, la.colour, la.linetype);
        const Point3 line[2] = {pa, pb};
        Polyline(out, marker, la.colour, la.linetype, line, 2);
        return;
    }
    const Point3 middle = Point3Add(pa, Vector3Scaled(Point3Sub(pb, pa), kMlineHalf));
    SetColourAndLinetype(out, la.colour, la.linetype);
    const Point3 first[2] = {pa, middle};
    Polyline(out, marker, la.colour, la.linetype, first, 2);
    SetColourAndLinetype(out, lb.colour, lb.linetype);
    const Point3 second[2] = {middle, pb};
    Polyline(out, marker, lb.colour, lb.linetype, second, 2);
}

// Draws the caps at one open end, each kind if the style asks for it: the line across, the outer
// arc and the inner arcs. A style can ask for several at once.
void Caps(Output* out, int m, int n, bool start) {
    const EntityMultilineImpl& mline = *out->mline;
    const MultilineStyleView& view = mline.View();
    const int v = start ? 0 : n - 1;
    const Vector3 direction = mline.Vertices()[static_cast<std::size_t>(v)].direction;
    // The stored direction leads into the multiline at the start, so it is reversed there to make
    // the arcs bulge away from the lines.
    const Vector3 outward = start ? Vector3Scaled(direction, -1.0) : direction;
    if (start ? view.StyleStartLineCap() : view.StyleEndLineCap()) {
        // The line cap has the marker of the miter at its vertex: the base for the first one and
        // base + n - 1 for the last. For n = 4 that is base + 3.
        MlineDrawCapPiece(out, start ? kMlineMarkerMiterBase : kMlineMarkerMiterBase - 1 + n, v, 0, m - 1,
                          false, outward);
    }
    if (start ? view.StyleStartOuterArc() : view.StyleEndOuterArc()) {
        MlineDrawCapPiece(out, start ? kMlineMarkerStartOuterArc : kMlineMarkerEndOuterArc, v, 0, m - 1, true,
                          outward);
    }
    if (start ? view.StyleStartInnerArcs() : view.StyleEndInnerArcs()) {
        // Inner arcs join the elements pairwise from the outside in, without the outermost pair.
        // For m = 6 the pairs are 1-4 and 2-3, marked -2 and -3 at the start, -33 and -34 at the
        // end. For m = 5 there is one pair, 1-3, and the middle element stays unjoined.
        for (int i = 1; i <= (m - 2) / 2; ++i) {
            MlineDrawCapPiece(out, start ? -(i + 1) : -(i + 32), v, i, m - 1 - i, true, outward);
        }
    }
}

// Fills the cap arcs at the open ends first, then each segment as a polygon. The caller has made
// sure that the fill mode service exists.
void Fill(Output* out, int m, int n, bool closed) {
    const EntityMultilineImpl& mline = *out->mline;
    const MultilineStyleView& view = mline.View();
    Draw().fillMode(out->context, 1);
    SetColourAndLinetype(out, view.StyleFillColor(), 0);
    SetMarker(out, kMlineMarkerFill);
    auto sector = [&](bool start) {
        const int v = start ? 0 : n - 1;
        const Vector3 direction = mline.Vertices()[static_cast<std::size_t>(v)].direction;
        const Vector3 outward = start ? Vector3Scaled(direction, -1.0) : direction;
        int a = -1;
        int b = -1;
        // One arc per end is enough for the fill. The outer arc is preferred; with inner arcs
        // alone the outermost of them, from 1 to m - 2, is used, which needs at least four
        // elements.
        if (start ? view.StyleStartOuterArc() : view.StyleEndOuterArc()) {
            a = 0;
            b = m - 1;
        } else if ((start ? view.StyleStartInnerArcs() : view.StyleEndInnerArcs()) && m > 3) {
            a = 1;
            b = m - 2;
        }
        if (a < 0 || !Draw().arc) return;
        Point3 points[3];
        CapArcPoints(mline.Corner(v, a), mline.Corner(v, b), out->normal, outward, points);
        Draw().arc(out->context, points[0], points[1], points[2], out->normal);
    };
    if (!closed && !(mline.FlagsField() & kMlineFlagStartCapsOff)) sector(true);
    if (!closed && !(mline.FlagsField() & kMlineFlagEndCapsOff)) sector(false);
    if (!Draw().polygon) return;
    // Closed multilines have one segment more, from the last vertex back to the first; the wrap of
    // t to 0 serves that segment.
    const int segments = closed ? n : n - 1;
    std::vector<Point3> polygon;
    for (int s = 0; s < segments; ++s) {
        const int t = s + 1 == n ? 0 : s + 1;
        polygon.clear();
        // The outline has 2m points: over the far miter from element 0 to m - 1 and back over the
        // near one. For m = 3 the order is s0, t0, t1, t2, s2, s1, so each element's corner is a
        // point of the polygon.
        polygon.push_back(mline.Corner(s, 0));
        for (int e = 0; e < m; ++e) polygon.push_back(mline.Corner(t, e));
        for (int e = m - 1; e >= 1; --e) polygon.push_back(mline.Corner(s, e));
        Draw().polygon(out->context, static_cast<int>(polygon.size()), polygon.data());
    }
}

}  // namespace multiline_geometry_detail

// The one place where a multiline is taken apart, for drawing with a context and for a request
// without one. The order is fill, miters, caps, elements. It returns kStatusNotAvailable on every
// path, also after a full run, so callers take their result from what the request received and not
// from this status.
int EntityMultilineImpl::MlineDrawOrDecompose(void* context, MlineRequest* request) {
    using namespace multiline_geometry_detail;
    const int n = static_cast<int>(vertices_.size());
    if (n == 0) return kStatusNotAvailable;
    if (context && !DrawReady()) return kStatusNotAvailable;
    const int m = view_.StyleElementCount();
    const bool closed = (flags_ & kMlineFlagClosed) != 0;
    Output out;
    out.mline = this;
    out.context = context;
    // With a context the request is ignored, so a run never feeds both.
    out.request = context ? nullptr : request;
    out.normal = normal_;
    if (!context) {
        const int wanted = request ? request->WantedMarker() : kMlineMarkerAll;
        // A request can ask for one element as an unbroken line from corner to corner. This path
        // bypasses the break lists, so cuts in the element do not show in the result.
        if (wanted >= kMlineMarkerElementWhole && wanted < kMlineMarkerElementWhole + kMlineMaxElements) {
            const int e = wanted - kMlineMarkerElementWhole;
            std::vector<Point3> points;
            for (int v = 0; v < n; ++v) points.push_back(Corner(v, e));
            if (closed) points.push_back(Corner(0, e));
            const ElementLook look = Look(*this, e);
            Polyline(&out, wanted, look.colour, look.linetype, points.data(),
                     static_cast<int>(points.size()));
            return kStatusNotAvailable;
        }
        // The reference line joins the vertex positions, whatever the style's offsets are, and
        // carries colour 0 and linetype 0.
        if (wanted == kMlineMarkerReference) {
            std::vector<Point3> points;
            for (const MultilineVertex& vertex : vertices_) points.push_back(vertex.position);
            if (closed) points.push_back(vertices_[0].position);
            Polyline(&out, wanted, 0, 0, points.data(), static_cast<int>(points.size()));
            return kStatusNotAvailable;
        }
    }
    // 1. Fill (drawing only, not while dragging).
    if (context) {
        // A filled style is drawn unfilled while dragging. The fill mode is then switched off
        // explicitly, as it also is for styles without a fill.
        const bool dragging = Draw().dragDrawingActive && Draw().dragDrawingActive();
        if (!dragging && view_.StyleFilled() && Draw().fillMode) {
            Fill(&out, m, n, closed);
        } else if (Draw().fillMode) {
            Draw().fillMode(context, 0);
        }
    }
    if (m == 0) return kStatusNotAvailable;
    // 2. Miters.
    if (view_.StyleShowMiters()) {
        // In an open multiline the end vertices get caps and not miters. With n = 4 an open one
        // has miters at 1 and 2, a closed one at 0 to 3.
        for (int v = closed ? 0 : 1; v < (closed ? n : n - 1); ++v) {
            MlineDrawCapPiece(&out, kMlineMarkerMiterBase + v, v, 0, m - 1, false, Vector3());
        }
    }
    // 3. Caps.
    if (!closed && !(flags_ & kMlineFlagStartCapsOff)) Caps(&out, m, n, true);
    if (!closed && !(flags_ & kMlineFlagEndCapsOff)) Caps(&out, m, n, false);
    // 4. Elements, every piece in one scratch array that holds the longest possible one.
    std::vector<Point3> scratch;
    scratch.reserve(static_cast<std::size_t>(2 * (m + n) + 1));
    // The loop ends at the first status other than kStatusOk that a request has returned.
    for (int e = 0; e < m && out.status == kStatusOk; ++e) {
        const ElementLook look = Look(*this, e);
        SetMarker(&out, kMlineMarkerElementBase + e);
        SetColourAndLinetype(&out, look.colour, look.linetype);
        // The walk's own result can be dropped, because the callback returns out.status and the
        // loop condition reads that same value.
        MlineWalkElement(
            *this, e,
            [&](const std::vector<Point3>& points) {
                Polyline(&out, kMlineMarkerElementBase + e, look.colour, look.linetype, points.data(),
                         static_cast<int>(points.size()));
                return out.status;
            },
            &scratch);
    }
    return kStatusNotAvailable;
}

// A drawing call passes no request. The status of the common routine is handed on as it is, so it
// does not tell whether something was drawn.
int EntityMultilineImpl::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    if (!drawContext) return kStatusNotAvailable;
    return MlineDrawOrDecompose(drawContext, nullptr);
}

namespace multiline_geometry_detail {

// The properties of the multiline, then the piece's colour and (unless by layer) linetype.
void FinishPieceEntity(EntityMultilineImpl& mline, ApiEntity* entity, int colour, int linetype) {
    // The copy comes first, because the colour and linetype set after it replace what was copied.
    // A negative or by-layer linetype is not set, so the copied one remains.
    ApiEntitySetPropertiesFrom(entity, static_cast<ApiEntity*>(mline.PublicObject()));
    ApiEntitySetColorIndex(entity, colour);
    if (linetype >= 0 && linetype != kMlineStyleLinetypeByLayer) ApiEntitySetLinetypeIndex(entity, linetype);
}

ApiEntity* LinePieceEntity(EntityMultilineImpl& mline, const Point3& a, const Point3& b, int colour,
                           int linetype) {
    // Without a registered maker for the class no entity is made and the caller gets null.
    // Otherwise the new line belongs to the caller.
    if (!ObjectFactoryMaker(ApiClass::kLine)) return nullptr;
    auto* line = new ApiLine();
    ApiLineSetStart(line, a);
    ApiLineSetEnd(line, b);
    FinishPieceEntity(mline, line, colour, linetype);
    return line;
}

// The arc from start through middle to end, in the plane of normal.
ApiEntity* ArcPieceEntity(EntityMultilineImpl& mline, const Point3 (&points)[3], const Vector3& normal,
                          int colour, int linetype) {
    // The new arc belongs to the caller. The points are carried into the coordinates of the arc's
    // plane, where the centre, radius and angles can be read from x and y.
    if (!ObjectFactoryMaker(ApiClass::kArc)) return nullptr;
    Transform34 toNormal;
    TransformToNormal(&toNormal, &normal);
    Point3 local[3];
    for (int i = 0; i < 3; ++i) TransformPoint(&local[i], &points[i], &toNormal, 1);
    // The middle of the chord is the centre only because the arcs made here are half circles.
    const Point3 centre((local[0].x + local[2].x) * kMlineHalf, (local[0].y + local[2].y) * kMlineHalf,
                        local[0].z);
    const double radius = std::hypot(local[0].x - centre.x, local[0].y - centre.y);
    auto angle = [&](const Point3& p) { return NormalizeAngle(ArcTangent2(p.y - centre.y, p.x - centre.x)); };
    double a = angle(local[0]);
    double b = angle(local[2]);
    const double middle = angle(local[1]);
    // An arc runs from its start angle up to its end angle, so the ends are exchanged when that
    // sweep would miss the middle point. With a = 0, b = 180 and the middle at 270 degrees, 270 is
    // more than 180, and the arc becomes 180 to 0 by way of 270.
    if (NormalizeAngle(middle - a) > NormalizeAngle(b - a)) std::swap(a, b);
    auto* arc = new ApiArc();
    ApiArcSetNormal(arc, normal);
    ApiArcSetCenter(arc, centre);
    ApiArcSetRadius(arc, radius);
    ApiArcSetStartAngle(arc, a);
    ApiArcSetEndAngle(arc, b);
    FinishPieceEntity(mline, arc, colour, linetype);
    return arc;
}

// Makes a simple entity of every piece: a line per polyline segment, an arc per cap arc.
class ExplodeRequest : public MlineRequest {
public:
    ExplodeRequest(EntityMultilineImpl* mline, LinkedList* list)
        : MlineRequest(kMlineMarkerAll), mline_(mline), list_(list) {}
    // A failure to make an entity returns a status that stops the decomposition. The entities
    // appended before it stay in the list.
    int Piece(const MlinePiece& piece) override {
        if (piece.arc) {
            const Point3 points[3] = {piece.points[0], piece.points[1], piece.points[2]};
            ApiEntity* arc = ArcPieceEntity(*mline_, points, piece.normal, piece.colour, piece.linetype);
            if (!arc) return kStatusNotAvailable;
            LinkedListAppend(list_, arc);
            return kStatusOk;
        }
        // A polyline of four points gives three separate lines.
        for (int i = 0; i + 1 < piece.count; ++i) {
            ApiEntity* line =
                LinePieceEntity(*mline_, piece.points[i], piece.points[i + 1], piece.colour, piece.linetype);
            if (!line) return kStatusNotAvailable;
            LinkedListAppend(list_, line);
        }
        return kStatusOk;
    }

private:
    EntityMultilineImpl* mline_;
    LinkedList* list_;
};

}  // namespace multiline_geometry_detail

// The list receives new entities made from the pieces. The result is kStatusOk whatever the
// decomposition returned, so the caller has to look at the list itself.
int EntityMultilineImpl::Explode(LinkedList* outPieces) {
    EntityCheckOpen(this);
    multiline_geometry_detail::ExplodeRequest request(this, outPieces);
    MlineDrawOrDecompose(nullptr, &request);
    return kStatusOk;
}

// ---- Entity protocol ------------------------------------------------------------------------------------

int EntityMultilineImpl::GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) {
    // One edit point per vertex, in vertex order. Its geometry id is the marker of the miter at
    // that vertex, so a picked point can be traced back to its vertex. The two integer arrays may
    // be null, the point array may not.
    EntityCheckOpen(this);
    for (std::size_t v = 0; v < vertices_.size(); ++v) {
        Point3ArrayAppend(outPoints, vertices_[v].position);
        if (outGeometryIds) IntArrayAppend(outGeometryIds, kMlineMarkerMiterBase + static_cast<int>(v));
        if (outSnapModes) IntArrayAppend(outSnapModes, 0);
    }
    return kStatusOk;
}

int EntityMultilineImpl::GetStretchPoints(Point3Array* outPoints) {
    EntityCheckOpen(this);
    // The stretch points are the edit points in the same order, which is why MoveStretchPoints can
    // hand its indices to MoveEditPoints. The modes and ids are gathered here just to be dropped.
    IntArray modes;
    IntArray ids;
    return GetEditPoints(outPoints, &modes, &ids);
}

int EntityMultilineImpl::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    AssertWriteWhole();
    return MoveEditPoints(indices, offset);
}

int EntityMultilineImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // A matrix that is no similarity would distort offsets and angles differently in each
    // direction, so it is refused before anything has been changed.
    if (!Matrix44IsSimilarity(&matrix, GeomTolerance)) return kStatusBadArgument;
    Point3TransformBy(&basePoint_, &matrix);
    Vector3TransformBy(&normal_, &matrix);
    // The stored normal has unit length, so its length after the transformation is the scale
    // factor. With a uniform scale of 3, f is 3, the style scale is multiplied by 3 and a break at
    // 2 moves to 6.
    const double f = Vector3Length(normal_);
    if (f > GeomTolerance) normal_ = Vector3Scaled(normal_, 1.0 / f);
    Scale3 factors;
    Matrix44ScaleFactors(&factors, &matrix);
    // A mirrored result gets a negative style scale, so that corners computed later by
    // MlineSetUpVertex fall on the other side. The stored lists need no change of sign, because
    // the miter vectors they are measured along are mirrored with the vertex.
    const bool mirrored = factors.sz < 0.0;
    view_.SetScale(view_.GetScale() * f * (mirrored ? -1.0 : 1.0));
    const int m = view_.StyleElementCount();
    for (MultilineVertex& vertex : vertices_) {
        Point3TransformBy(&vertex.position, &matrix);
        Vector3TransformBy(&vertex.direction, &matrix);
        Vector3TransformBy(&vertex.miter, &matrix);
        // The matrix also scales directions, so they are made unit length again. The distances in
        // the lists take the factor f instead, which keeps distance times direction right. Vectors
        // of almost no length are left as they are.
        if (!Vector3IsShorter(vertex.direction, GeomTolerance)) Vector3Normalize(vertex.direction);
        if (!Vector3IsShorter(vertex.miter, GeomTolerance)) Vector3Normalize(vertex.miter);
        for (int e = 0; e < m && e < static_cast<int>(vertex.parameters.size()); ++e) {
            for (double& value : vertex.parameters[static_cast<std::size_t>(e)]) value *= f;
        }
    }
    return kStatusOk;
}

int EntityMultilineImpl::TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) {
    EntityCheckOpen(this);
    // The same test as in TransformBy, made before a copy exists, so a refused matrix leaves
    // nothing to clean up.
    if (!Matrix44IsSimilarity(&matrix, GeomTolerance)) return kStatusBadArgument;
    return EntityImpl::TransformedCopy(matrix, outCopy);
}

// ---- Locations ------------------------------------------------------------------------------------------

int EntityMultilineImpl::MlinePointAtLocation(const MultilineLocation& location, Point3* out) {
    EntityCheckOpen(this);
    // A location names a segment by its first vertex, an element (negative for the reference line)
    // and a distance from that element's corner along the segment's direction. The distance may be
    // negative or longer than the segment: the point then lies on the prolonged line.
    if (location.segment < 0 || location.segment >= static_cast<int>(vertices_.size())) return kStatusBadArgument;
    const MultilineVertex& vertex = vertices_[static_cast<std::size_t>(location.segment)];
    Point3 p = location.element >= 0 ? Corner(location.segment, location.element) : vertex.position;
    *out = Point3Add(p, Vector3Scaled(vertex.direction, location.distance));
    return kStatusOk;
}

// Carries a location over to the element already stored in inOut, which is read as the target, and
// fills in the segment and distance. The new point lies straight across from the old one, square
// to the segment.
int EntityMultilineImpl::MlineLocationOnElement(const MultilineLocation& location, MultilineLocation* inOut) {
    EntityCheckOpen(this);
    if (location.segment < 0 || location.segment >= static_cast<int>(vertices_.size())) return kStatusBadArgument;
    const MultilineVertex& vertex = vertices_[static_cast<std::size_t>(location.segment)];
    const int m = view_.StyleElementCount();
    double reference = 0.0;
    if (view_.GetJustification() == kMlineJustifyTop && m > 0) view_.StyleElement(0, &reference, nullptr, nullptr);
    if (view_.GetJustification() == kMlineJustifyBottom && m > 0) {
        view_.StyleElement(m - 1, &reference, nullptr, nullptr);
    }
    // A negative element stands for the reference line, whose offset is the reference itself.
    auto offsetOf = [&](int e) {
        double offset = reference;
        if (e >= 0) view_.StyleElement(e, &offset, nullptr, nullptr);
        return offset * view_.GetScale();
    };
    const Plane plane = PlaneOf();
    const double alpha = AngleInPlane(vertex.miter, plane) - AngleInPlane(vertex.direction, plane);
    const double s = MlineBoundedSine(AngleInPlane(vertex.miter, plane), AngleInPlane(vertex.direction, plane));
    inOut->segment = location.segment;
    // The corners of two elements are displaced along the segment by the slant of the miter. At 45
    // degrees cos / s is 1, so a target with an offset larger by 1 has its corner 1 further on,
    // and distance 5 becomes 4. On a square miter the cosine is 0 and the distance stays the same.
    inOut->distance = location.distance - std::cos(alpha) / s * (offsetOf(inOut->element) - offsetOf(location.element));
    return kStatusOk;
}

int EntityMultilineImpl::MlineDistanceAlongElement(const MultilineLocation& location, double* out) {
    EntityCheckOpen(this);
    if (location.segment < 0 || location.segment >= static_cast<int>(vertices_.size())) return kStatusBadArgument;
    // Measures along one line throughout: the element's own corners, or the vertex positions for
    // the reference line.
    auto at = [&](int v) {
        return location.element >= 0 ? Corner(v, location.element) : vertices_[static_cast<std::size_t>(v)].position;
    };
    double sum = 0.0;
    // The whole segments before the location are added up, then the part inside its own segment.
    // With corners 10 apart, distance 3 in segment 1 gives 13. Breaks in the element do not
    // shorten the sum.
    for (int v = 0; v < location.segment; ++v) sum += Point3DistanceTo(at(v), at(v + 1));
    Point3 p;
    MlinePointAtLocation(location, &p);
    const double tail = Point3DistanceTo(at(location.segment), p);
    // A location before its corner counts backwards, so distance -2 in segment 0 gives -2.
    sum += location.distance < 0.0 ? -tail : tail;
    *out = sum;
    return kStatusOk;
}

namespace multiline_geometry_detail {

// The point test of one segment: mode 0 the segment to next, 1 start cap, 2 end cap.
bool SegmentHit(const EntityMultilineImpl& mline, int v, int next, const Point3& p, int mode, bool reference,
                MultilineLocation* out) {
    // Looks for the point on one element after another, from the highest index down to 0, or to -1
    // when the reference line is included. The first hit is returned, so where elements coincide
    // the highest one answers.
    const auto& vertices = mline.Vertices();
    const MultilineVertex& vertex = vertices[static_cast<std::size_t>(v)];
    const int lists = static_cast<int>(vertex.parameters.size());
    for (int e = lists - 1; e >= (reference ? -1 : 0); --e) {
        const Point3 c = e >= 0 ? mline.Corner(v, e) : vertex.position;
        if (Point3Near(p, c, GeomTolerance)) {
            *out = {v, e, 0.0};
            return true;
        }
        if (mode == 0 && next >= 0) {
            const Point3 w = e >= 0 ? mline.Corner(next, e) : vertices[static_cast<std::size_t>(next)].position;
            if (Point3Near(c, w, GeomTolerance)) return false;
            // The far corner belongs to the next vertex, where the same point has distance 0.
            // Leaving it out here keeps a corner from being reported by two neighbouring segments.
            if (Point3Near(p, w, GeomTolerance)) return false;
            if (Segment3ContainsPoint(Segment3FromPoints(c, w), p, GeomTolerance)) {
                *out = {v, e, Point3DistanceTo(p, c)};
                return true;
            }
        }
        if (mode != 0) {
            Line3 line;
            line.point = c;
            line.direction = vertex.direction;
            // For the ends the point must lie on the element's prolonged line and beyond the
            // corner, which the direction test checks. At the start, with the corner at 0 and the
            // direction +x, a point at -2 gives distance -2; beyond the end the distance is
            // positive.
            if (Point3DistanceToLine(p, line) < kMlineParamTolerance) {
                const Vector3 toward = mode == 1 ? Point3Sub(c, p) : Point3Sub(p, c);
                if (!Vector3IsShorter(toward, GeomTolerance) &&
                    Vector3Near(Vector3Unit(toward), vertex.direction, GeomTolerance)) {
                    const double d = Point3DistanceTo(p, c);
                    *out = {v, e, mode == 1 ? -d : d};
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::MlineLocationOfPoint(const Point3& point, MultilineLocation* out) {
    EntityCheckOpen(this);
    using multiline_geometry_detail::SegmentHit;
    const int n = static_cast<int>(vertices_.size());
    const bool closed = (flags_ & kMlineFlagClosed) != 0;
    // The segments are searched from the last to the first and the first hit ends the search, so
    // the highest segment wins. The prolonged ends are tried when no segment contains the point.
    for (int s = closed ? n - 1 : n - 2; s >= 0; --s) {
        const int next = s + 1 == n ? 0 : s + 1;
        if (SegmentHit(*this, s, next, point, 0, false, out)) return kStatusOk;
    }
    if (n >= 2) {
        if (SegmentHit(*this, 0, -1, point, 1, false, out)) return kStatusOk;
        if (SegmentHit(*this, n - 1, -1, point, 2, false, out)) return kStatusOk;
    }
    return kMlineStatusNoCrossing;
}

int EntityMultilineImpl::MlineLocationsAtPoint(const Point3& point, std::vector<MultilineLocation>* out) {
    EntityCheckOpen(this);
    using multiline_geometry_detail::SegmentHit;
    const int n = static_cast<int>(vertices_.size());
    const bool closed = (flags_ & kMlineFlagClosed) != 0;
    // A hit names one element, but others may have the same offset and so run through the same
    // point. They are all reported, with the same segment and distance. The hit itself stands in
    // when the style finds none, and the reference line is passed on alone.
    auto take = [&](const MultilineLocation& hit) {
        if (hit.element < 0) {
            out->push_back(hit);
            return;
        }
        std::vector<int> same;
        view_.ElementsAtOffset(hit.element, &same);
        if (same.empty()) same.push_back(hit.element);
        for (int e : same) out->push_back({hit.segment, e, hit.distance});
    };
    const int segments = closed ? n : n - 1;
    for (int s = 0; s < segments; ++s) {
        MultilineLocation hit;
        // Each segment can add its own hits, so a point where the multiline crosses itself yields
        // a location for every segment through it.
        if (SegmentHit(*this, s, s + 1 == n ? 0 : s + 1, point, 0, true, &hit)) take(hit);
    }
    if (!closed && n >= 2) {
        MultilineLocation hit;
        if (SegmentHit(*this, 0, -1, point, 1, true, &hit)) take(hit);
        if (SegmentHit(*this, n - 1, -1, point, 2, true, &hit)) take(hit);
    }
    return kStatusOk;
}

// ---- Simple pieces, intersections and closest points ------------------------------------------------------

namespace multiline_geometry_detail {

// The fill is drawn but not handed to a request, so no piece has its marker and a filter on it
// would find nothing. Together with the marker for the closest pieces it is read as a wish for all
// pieces.
int WantedOf(int marker) {
    return marker == kMlineMarkerFill || marker == kMlineMarkerClosestPieces ? kMlineMarkerAll : marker;
}

// The element a polyline marker belongs to: e for e + 1 and 17 + e, -1 for the reference line, -2 else.
int ElementOfMarker(int marker) {
    if (marker >= kMlineMarkerElementBase && marker < kMlineMarkerElementWhole) {
        return marker - kMlineMarkerElementBase;
    }
    if (marker >= kMlineMarkerElementWhole && marker < kMlineMarkerElementWhole + kMlineMaxElements) {
        return marker - kMlineMarkerElementWhole;
    }
    return marker == kMlineMarkerReference ? -1 : -2;
}

// Turns the pieces of a decomposition into simple pieces, marking the lines that run out at an open end.
class SimpleRequest : public MlineRequest {
public:
    // The callback is held by reference, so it has to live as long as the request does.
    SimpleRequest(const EntityMultilineImpl& mline, int wanted,
                  const std::function<void(const MlineSimplePiece&)>& take)
        : MlineRequest(wanted), mline_(mline), take_(take) {}
    int Piece(const MlinePiece& piece) override {
        MlineSimplePiece simple;
        simple.marker = piece.marker;
        simple.colour = piece.colour;
        simple.linetype = piece.linetype;
        simple.normal = piece.normal;
        if (piece.arc) {
            simple.arc = true;
            simple.a = piece.points[0];
            simple.middle = piece.points[1];
            simple.b = piece.points[2];
            // The arc is a half circle, so its centre is the middle of the chord. The vectors u,
            // towards the start, and v, towards the bulge, are then at right angles and form the
            // arc's own axes, on which the intersection routines compute.
            simple.centre = Point3Add(simple.a, Vector3Scaled(Point3Sub(simple.b, simple.a), kMlineHalf));
            simple.radius = Point3DistanceTo(simple.a, simple.centre);
            if (simple.radius <= GeomTolerance) return kStatusOk;  // both corners at one point: no arc
            simple.u = Vector3Unit(Point3Sub(simple.a, simple.centre));
            simple.v = Vector3Unit(Point3Sub(simple.middle, simple.centre));
            take_(simple);
            return kStatusOk;
        }
        const int n = static_cast<int>(mline_.Vertices().size());
        const bool open = (mline_.FlagsField() & kMlineFlagClosed) == 0;
        const int e = ElementOfMarker(piece.marker);
        auto at = [&](int v) {
            return e >= 0 ? mline_.Corner(v, e) : mline_.Vertices()[static_cast<std::size_t>(v)].position;
        };
        for (int i = 0; i + 1 < piece.count; ++i) {
            simple.a = piece.points[i];
            simple.b = piece.points[i + 1];
            // Bit 1 marks a line that begins at the first corner of an open multiline, bit 2 one
            // that finishes at the last corner; an unbroken element of a single segment has both,
            // 3. An element cut back from its end does not get the bit, and neither do miters and
            // caps, whose marker gives -2. The field is reset because the same object serves every
            // segment.
            simple.end = 0;
            if (open && e >= -1 && n >= 2) {
                if (i == 0 && Point3Near(simple.a, at(0), GeomTolerance)) simple.end |= 1;
                if (i + 2 == piece.count && Point3Near(simple.b, at(n - 1), GeomTolerance)) simple.end |= 2;
            }
            take_(simple);
        }
        return kStatusOk;
    }

private:
    const EntityMultilineImpl& mline_;
    const std::function<void(const MlineSimplePiece&)>& take_;
};

// The angle of p on the arc's half circle, from u (0) towards v (half turn).
double ArcAngleOf(const MlineSimplePiece& arc, const Point3& p) {
    const Vector3 r = Point3Sub(p, arc.centre);
    return ArcTangent2(Vector3Dot(r, arc.v), Vector3Dot(r, arc.u));
}

bool OnArc(const MlineSimplePiece& arc, const Point3& p) {
    // The length tolerance turned into an angle: on a larger radius the same distance is a smaller
    // angle. SimpleRequest lets no arc through whose radius is within the tolerance, so the
    // division is sound for its pieces.
    const double slack = GeomTolerance / arc.radius;
    const double t = ArcAngleOf(arc, p);
    return t >= -slack && t <= kHalfTurn + slack;
}

// The inverse of taking dot products with u and v: coordinates in the arc's axes become a point in
// space.
Point3 ArcPoint(const MlineSimplePiece& arc, double x, double y) {
    return Point3Add(arc.centre, Vector3Add(Vector3Scaled(arc.u, x), Vector3Scaled(arc.v, y)));
}

// A point unless one within the geometric tolerance is there already.
void AppendNew(Point3Array* out, const Point3& p) {
    // Two roots of a touching line, or a point found both with and without extension, come out as
    // one point this way.
    for (std::int32_t i = 0; i < Point3ArrayCount(out); ++i) {
        if (Point3Near(Point3ArrayGet(out, i), p, GeomTolerance)) return;
    }
    Point3ArrayAppend(out, p);
}

// The points and form (LinearIntersect's segment, ray or line) of a line piece: extended past its start a
// ray from b through a, past its end a ray from a through b, past both the whole line.
int LineForm(const MlineSimplePiece& line, bool extend, Point3* p0, Point3* p1) {
    // A ray starts at the first point and passes through the second. A line that runs out at its
    // start therefore has its points exchanged, while both bits together give the whole line in
    // its normal order.
    const bool back = extend && (line.end & 1) != 0;
    const bool ahead = extend && (line.end & 2) != 0;
    *p0 = back && !ahead ? line.b : line.a;
    *p1 = back && !ahead ? line.a : line.b;
    if (back && ahead) return kLinearLine;
    return back || ahead ? kLinearRay : kLinearSegment;
}

// A line (past the ends it runs out at when extended) against the arc's circle (whole when extended), in
// the arc's plane.
void LineMeetsArc(const MlineSimplePiece& line, bool extendLine, const MlineSimplePiece& arc, bool extendArc,
                  Point3Array* out) {
    // Works in the arc's axes, with the line as a + s * d, where s is 0 at line.a and 1 at line.b.
    // Putting this into the circle's equation gives a quadratic in s.
    const Vector3 d = Point3Sub(line.b, line.a);
    const Vector3 r = Point3Sub(line.a, arc.centre);
    const Vector3 n = Vector3Cross(arc.u, arc.v);
    // A line out of the arc's plane meets it at most where it passes through the plane: not a crossing of
    // the drawn pieces, which all lie in one plane.
    if (std::fabs(Vector3Dot(r, n)) > GeomTolerance || std::fabs(Vector3Dot(d, n)) > GeomTolerance) return;
    const double px = Vector3Dot(r, arc.u);
    const double py = Vector3Dot(r, arc.v);
    const double dx = Vector3Dot(d, arc.u);
    const double dy = Vector3Dot(d, arc.v);
    // For a circle of radius 5 at the origin and a line from (-10,3) to (10,3), a is 400, b is
    // -400 and c is 84. The discriminant is 25600, its root 160, and s is 0.3 and 0.7, which gives
    // the points (-4,3) and (4,3).
    const double a = dx * dx + dy * dy;
    if (a <= GeomTolerance * GeomTolerance) return;
    const double b = 2.0 * (px * dx + py * dy);
    const double c = px * px + py * py - arc.radius * arc.radius;
    double disc = b * b - 4.0 * a * c;
    const double length = std::sqrt(a);
    // Within the tolerance of touching: one point.
    const double slack = 4.0 * GeomTolerance * arc.radius * a;
    // For a line at distance h from the centre the discriminant is 4a(radius² - h²). A slightly
    // negative value thus means a line passing just outside the circle, which is treated as
    // touching it.
    if (disc < -slack) return;
    if (disc < 0.0) disc = 0.0;
    const double root = std::sqrt(disc);
    for (double s : {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)}) {
        const double along = GeomTolerance / length;
        const bool back = extendLine && (line.end & 1) != 0;
        const bool ahead = extendLine && (line.end & 2) != 0;
        // The tolerance divided by the line's length makes it comparable with s. Each limit is
        // lifted only at the end where the line may extend.
        if ((!back && s < -along) || (!ahead && s > 1.0 + along)) continue;
        const Point3 p = Point3Add(line.a, Vector3Scaled(d, s));
        if (!extendArc && !OnArc(arc, p)) continue;
        AppendNew(out, p);
    }
}

// Two arcs' circles in one plane.
void ArcMeetsArc(const MlineSimplePiece& p, bool extendP, const MlineSimplePiece& q, bool extendQ,
                 Point3Array* out) {
    // The circles must lie in one plane: the line between the centres has no part along the
    // normal, and the two normals are parallel or opposite.
    const Vector3 n = Vector3Cross(p.u, p.v);
    const Vector3 between = Point3Sub(q.centre, p.centre);
    if (std::fabs(Vector3Dot(between, n)) > GeomTolerance) return;
    if (!Vector3IsShorter(Vector3Cross(n, Vector3Cross(q.u, q.v)), GeomTolerance)) return;
    const double qx = Vector3Dot(between, p.u);
    const double qy = Vector3Dot(between, p.v);
    const double d = std::hypot(qx, qy);
    if (d <= GeomTolerance) return;  // one centre: the same circle or none in common
    // Circles too far apart, or one wholly inside the other, have no common point.
    if (d > p.radius + q.radius + GeomTolerance || d < std::fabs(p.radius - q.radius) - GeomTolerance) return;
    // a is the distance from p's centre to the chord that joins the two crossings, h half the
    // length of that chord. Radii of 5 and 5 with centres 6 apart give a = 3 and h = 4, so the
    // points lie 3 along and 4 to either side.
    const double a = (p.radius * p.radius - q.radius * q.radius + d * d) / (2.0 * d);
    // Touching circles can give a tiny negative value by rounding, which is taken as 0. Both signs
    // then give the same point and AppendNew keeps one.
    const double h = std::sqrt(std::max(0.0, p.radius * p.radius - a * a));
    const double mx = qx * a / d;
    const double my = qy * a / d;
    for (double sign : {1.0, -1.0}) {
        const Point3 hit = ArcPoint(p, mx - sign * h * qy / d, my + sign * h * qx / d);
        if (!extendP && !OnArc(p, hit)) continue;
        if (!extendQ && !OnArc(q, hit)) continue;
        AppendNew(out, hit);
    }
}

}  // namespace multiline_geometry_detail

void MlineSimplePieces(EntityMultilineImpl& mline, int wantedMarker, std::vector<MlineSimplePiece>* out) {
    // The pieces are added behind what the vector already holds; it is not cleared.
    MlineEachSimplePiece(mline, wantedMarker,
                         [out](const MlineSimplePiece& piece) { out->push_back(piece); });
}

// Hands over one simple piece after another without storing them. The status of the decomposition
// is dropped, since it is the same whether or not pieces were found.
void MlineEachSimplePiece(EntityMultilineImpl& mline, int wantedMarker,
                          const std::function<void(const MlineSimplePiece&)>& take) {
    multiline_geometry_detail::SimpleRequest request(mline, multiline_geometry_detail::WantedOf(wantedMarker),
                                                     take);
    mline.MlineDrawOrDecompose(nullptr, &request);
}

void MlinePiecesIntersect(const MlineSimplePiece& p, bool extendP, const MlineSimplePiece& q, bool extendQ,
                          const Plane* projection, Point3Array* out) {
    using namespace multiline_geometry_detail;
    // Only a line that runs out at an end extends, and only past that end.
    extendP = extendP && !p.arc && p.end != 0;
    // An extension request on an arc, or on a line that does not reach an open end, is dropped
    // here, so callers may pass their wish for every piece.
    extendQ = extendQ && !q.arc && q.end != 0;
    if (!p.arc && !q.arc) {
        Point3 p0;
        Point3 p1;
        Point3 q0;
        Point3 q1;
        const int pForm = LineForm(p, extendP, &p0, &p1);
        const int qForm = LineForm(q, extendQ, &q0, &q1);
        const int pairKind = LinearPairKind(pForm, qForm);
        Point3 hit;
        const int found = projection ? LinearIntersectProjected(&hit, p0, p1, q0, q1, pairKind, *projection)
                                     : LinearIntersect(&hit, p0, p1, q0, q1, pairKind);
        // The hit of two lines is added without a search for an equal point.
        // MlineExtendIntersections needs distinct points and so collects in an array of its own
        // first, then goes through AppendNew.
        if (found) Point3ArrayAppend(out, hit);
        return;
    }
    if (p.arc && q.arc) {
        ArcMeetsArc(p, extendP, q, extendQ, out);
    } else if (q.arc) {
        LineMeetsArc(p, extendP, q, extendQ, out);
    } else {
        // The line is passed first in either case; its own extension flag moves with it.
        LineMeetsArc(q, extendQ, p, extendP, out);
    }
}

Point3 MlinePieceClosestPoint(const MlineSimplePiece& piece, const Point3& target, const Vector3* direction,
                              int extend) {
    using namespace multiline_geometry_detail;
    if (piece.arc) {
        // The target is projected into the arc's plane and moved out or in along the radius. On a
        // radius of 5, a target at (6,8) in the arc's axes is 10 from the centre and gives (3,4).
        const Vector3 r = Point3Sub(target, piece.centre);
        const double x = Vector3Dot(r, piece.u);
        const double y = Vector3Dot(r, piece.v);
        const double length = std::hypot(x, y);
        if (length <= GeomTolerance) return piece.a;  // the centre: every point is as near
        const Point3 onCircle = ArcPoint(piece, piece.radius * x / length, piece.radius * y / length);
        // Off the half circle one of the two ends is nearest; at equal distances the start is
        // taken.
        if (extend || OnArc(piece, onCircle)) return onCircle;
        return Point3DistanceTo(target, piece.a) <= Point3DistanceTo(target, piece.b) ? piece.a : piece.b;
    }
    const Vector3 along = Point3Sub(piece.b, piece.a);
    const double length = Vector3Length(along);
    if (length <= GeomTolerance) return piece.a;
    // With a direction the target stands for a whole line of sight, and the point of the segment
    // nearest to that line is wanted.
    if (direction && !extend) {
        Point3 out;
        SegmentNearestToLine(Segment3FromPoints(piece.a, piece.b), &out, target, *direction);
        return out;
    }
    const Vector3 unit = Vector3Scaled(along, 1.0 / length);
    // t is the distance from the start to the foot of the perpendicular. The clamp holds it on the
    // segment; with extend it may run past either end, whatever end bits the piece has.
    double t = Vector3Dot(Point3Sub(target, piece.a), unit);
    if (!extend) t = std::clamp(t, 0.0, length);
    return Point3Add(piece.a, Vector3Scaled(unit, t));
}

// Adds just the points that come from extending; the crossings of the pieces as they stand are the
// caller's work. A point that is already in the output is not added again.
void MlineExtendIntersections(const std::vector<MlineSimplePiece>& own,
                              const std::vector<MlineSimplePiece>& others, int kind, const Plane* projection,
                              Point3Array* out) {
    const bool extendOwn = kind == kIntersectExtendThis || kind == kIntersectExtendBoth;
    const bool extendOthers = kind == kIntersectExtendOther || kind == kIntersectExtendBoth;
    auto add = [&](const MlineSimplePiece& p, bool ep, const MlineSimplePiece& q, bool eq) {
        Point3Array found;
        MlinePiecesIntersect(p, ep, q, eq, projection, &found);
        for (std::int32_t i = 0; i < Point3ArrayCount(&found); ++i) {
            multiline_geometry_detail::AppendNew(out, Point3ArrayGet(&found, i));
        }
    };
    for (const MlineSimplePiece& p : own) {
        for (const MlineSimplePiece& q : others) {
            const bool pEnd = extendOwn && p.end != 0 && !p.arc;
            const bool qEnd = extendOthers && q.end != 0 && !q.arc;
            // When both are end pieces and both may extend, three cases are tried: either one
            // extended against the other as it stands, then both extended. With no extension in
            // the kind nothing is called.
            if (pEnd) add(p, true, q, false);
            if (qEnd) add(p, false, q, true);
            if (pEnd && qEnd) add(p, true, q, true);
        }
    }
}

ApiEntity* MlinePieceEntity(EntityMultilineImpl& mline, const MlineSimplePiece& piece) {
    using namespace multiline_geometry_detail;
    if (piece.arc) {
        const Point3 points[3] = {piece.a, piece.middle, piece.b};
        return ArcPieceEntity(mline, points, piece.normal, piece.colour, piece.linetype);
    }
    return LinePieceEntity(mline, piece.a, piece.b, piece.colour, piece.linetype);
}

namespace multiline_geometry_detail {

bool IsElementOrReferenceMarker(int marker) {
    return (marker >= kMlineMarkerElementBase && marker < kMlineMarkerMiterBase) ||
           marker == kMlineMarkerReference;
}

// An end piece extended past its open end: a ray from its inner end through the open one, or a
// construction line when both ends are open; null without those classes.
ApiEntity* ExtendedLineEntity(const MlineSimplePiece& piece) {
    // The piece must have at least one end bit set. For a (0,0), b (4,0) and end 1 the ray starts
    // at (4,0) and points along -x, so it covers the piece and goes on past its open start.
    const Vector3 along = Point3Sub(piece.b, piece.a);
    if (Vector3IsShorter(along, GeomTolerance)) return nullptr;
    const Vector3 unit = Vector3Unit(along);
    if (piece.end == 3) {
        if (!ObjectFactoryMaker(ApiClass::kConstructionLine)) return nullptr;
        auto* line = new ApiConstructionLine();
        ApiConstructionLineSetBasePoint(line, piece.a);
        ApiConstructionLineSetDirection(line, unit);
        return line;
    }
    if (!ObjectFactoryMaker(ApiClass::kRay)) return nullptr;
    auto* ray = new ApiRay();
    ApiRaySetBasePoint(ray, piece.end == 1 ? piece.b : piece.a);
    ApiRaySetDirection(ray, piece.end == 1 ? Vector3Scaled(unit, -1.0) : unit);
    return ray;
}

// The implementation is cast only after its class has been tested, so other kinds of entity, and
// null, give null.
EntityMultilineImpl* MultilineImplOf(const ApiEntity* entity) {
    if (!entity) return nullptr;
    DbObjectImpl* impl = FactoryImplOf(entity);
    if (!impl || !KindCast(static_cast<ObjectBase*>(impl), EntityMultilineImplClassDesc())) return nullptr;
    return static_cast<EntityMultilineImpl*>(impl);
}

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::MlineIntersect(const ApiEntity* other, int kind, const Plane* plane,
                                        Point3Array* outPoints, int ownMarker, int otherMarker) {
    using namespace multiline_geometry_detail;
    if (!other) return kStatusBadArgument;
    std::vector<MlineSimplePiece> own;
    // The pieces are collected once, already filtered by the own marker.
    MlineSimplePieces(*this, ownMarker, &own);
    EntityMultilineImpl* otherImpl = MultilineImplOf(other);
    if (otherImpl && IsElementOrReferenceMarker(WantedOf(ownMarker)) &&
        IsElementOrReferenceMarker(WantedOf(otherMarker))) {
        std::vector<MlineSimplePiece> theirs;
        MlineSimplePieces(*otherImpl, otherMarker, &theirs);
        // Every line piece against every line piece of the other; a multiline against itself pairs a
        // piece only with the pieces two or more after it (neighbours share an end point).
        const bool self = otherImpl == this && ownMarker == otherMarker;
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (own[i].arc) continue;
            for (std::size_t j = self ? i + 2 : 0; j < theirs.size(); ++j) {
                if (!theirs[j].arc) MlinePiecesIntersect(own[i], false, theirs[j], false, plane, outPoints);
            }
        }
        // The extended crossings follow after the plain ones, so a point already found there is
        // not repeated.
        MlineExtendIntersections(own, theirs, kind, plane, outPoints);
        return kStatusOk;
    }
    // Every piece against the other entity with the kind. Another multiline and a line are met here, so
    // that cap arcs count without a curve class of their own; any other entity meets a temporary line or
    // arc.
    const bool extendOwn = kind == kIntersectExtendThis || kind == kIntersectExtendBoth;
    const bool extendOthers = kind == kIntersectExtendOther || kind == kIntersectExtendBoth;
    std::vector<MlineSimplePiece> theirs;
    bool theirsKnown = false;
    if (otherImpl) {
        MlineSimplePieces(*otherImpl, otherMarker, &theirs);
        theirsKnown = true;
    } else if (other && KindCast(static_cast<const ObjectBase*>(other), EntityLineImplClassDesc())) {
        MlineSimplePiece line;
        ApiLineGetStart(static_cast<const ApiLine*>(other), &line.a);
        ApiLineGetEnd(static_cast<const ApiLine*>(other), &line.b);
        // Both end bits let the line extend either way, but this takes effect only when the kind
        // asks for it.
        line.end = 3;  // a line extends both ways
        theirs.push_back(line);
        theirsKnown = true;
    }
    // Against itself with the same marker, as above: a piece meets the pieces two or more after it only.
    const bool self = otherImpl == this && ownMarker == otherMarker;
    for (std::size_t i = 0; i < own.size(); ++i) {
        const MlineSimplePiece& piece = own[i];
        if (theirsKnown) {
            for (std::size_t j = self ? i + 2 : 0; j < theirs.size(); ++j) {
                MlinePiecesIntersect(piece, extendOwn, theirs[j], extendOthers, plane, outPoints);
            }
            continue;
        }
        // A piece inside the multiline does not extend; an end piece meets the other as a ray past its open
        // end (a construction line past both). The entity's own answer (1 or 6 where it cannot meet this
        // kind of curve) adds no point.
        int pieceKind = extendOthers ? kIntersectExtendOther : kIntersectExtendNone;
        ApiEntity* temporary = nullptr;
        if (extendOwn && !piece.arc && piece.end != 0) {
            temporary = ExtendedLineEntity(piece);
            if (!temporary) pieceKind |= kIntersectExtendThis;  // no unbounded class: the whole line
        }
        // Also reached when no ray or construction line could be made: the plain line is used
        // then, with the extension bit set above.
        if (!temporary) temporary = MlinePieceEntity(*this, piece);
        if (!temporary) return kStatusOk;
        if (plane) {
            ApiEntityIntersectWith(temporary, other, pieceKind, plane, outPoints, 0,
                                   static_cast<std::uintptr_t>(otherMarker));
        } else {
            ApiEntityIntersectWith(temporary, other, pieceKind, outPoints, 0,
                                   static_cast<std::uintptr_t>(otherMarker));
        }
        // The temporary entity is not in a database and belongs to this loop, so it is deleted
        // before the next piece.
        delete temporary;
    }
    return kStatusOk;
}

int EntityMultilineImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                       std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    // The words carry markers, which can be negative, as those of the inner cap arcs are. The
    // signed cast first brings -2 back as -2.
    return MlineIntersect(other, kind, nullptr, outPoints, static_cast<int>(static_cast<std::intptr_t>(wordA)),
                          static_cast<int>(static_cast<std::intptr_t>(wordB)));
}

int EntityMultilineImpl::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                            Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    return MlineIntersect(other, kind, static_cast<const Plane*>(plane), outPoints,
                          static_cast<int>(static_cast<std::intptr_t>(wordA)),
                          static_cast<int>(static_cast<std::intptr_t>(wordB)));
}

// Returns the point of the wanted pieces nearest to the given one and, on request, the piece
// itself as a new entity that the caller must delete. The output piece is null on each failure.
int EntityMultilineImpl::MlineClosestPoint(const Point3& point, const Vector3* direction, Point3* out,
                                           int extend, int marker, ApiEntity** outPiece) {
    EntityCheckOpen(this);
    if (outPiece) *outPiece = nullptr;
    Point3 target = point;
    // With a direction the point is first carried along it into the multiline's plane. Distances
    // are then measured from there and not from the original point.
    if (direction) IntersectPlaneLine(PlaneOf(), point, *direction, &target);
    // The pieces are weighed as the decomposition hands them over; only the best one is kept.
    MlineSimplePiece winner;
    bool found = false;
    double best = 0.0;
    MlineEachSimplePiece(*this, marker, [&](const MlineSimplePiece& piece) {
        const Point3 candidate = MlinePieceClosestPoint(piece, target, direction, extend);
        const double distance = Point3DistanceTo(candidate, target);
        // Only a smaller distance replaces the best piece, so of equally near ones the first in
        // the order of decomposition stays. The piece is copied, because the reference is lent for
        // the duration of the callback.
        if (!found || distance < best) {
            found = true;
            winner = piece;
            best = distance;
            *out = candidate;
        }
    });
    if (!found) return kMlineStatusNoCrossing;
    if (outPiece) {
        *outPiece = MlinePieceEntity(*this, winner);
        if (!*outPiece) return kStatusOutOfMemory;
    }
    return kStatusOk;
}

int EntityMultilineImpl::MlineClosestPointAlong(const Point3& point, const Vector3& direction, Point3* out,
                                                int extend, int markerFlag) {
    return MlineClosestPoint(point, &direction, out, extend,
                             markerFlag ? kMlineMarkerClosestPieces : kMlineMarkerAll, nullptr);
}

int EntityMultilineImpl::MlineClosestPointTo(const Point3& point, Point3* out, int extend, int markerFlag) {
    return MlineClosestPoint(point, nullptr, out, extend, markerFlag ? kMlineMarkerClosestPieces : kMlineMarkerAll,
                             nullptr);
}

int EntityMultilineImpl::GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint,
                                       const void* lastPoint, const void* viewData, std::uintptr_t spare,
                                       Point3Array* outPoints) {
    EntityCheckOpen(this);
    if (!pickPoint) return kStatusBadArgument;
    const Point3 pick = *static_cast<const Point3*>(pickPoint);
    Point3 nearest;
    ApiEntity* piece = nullptr;
    // The view data is read as the viewing direction and may be null, which means no projection.
    const int status =
        MlineClosestPoint(pick, static_cast<const Vector3*>(viewData), &nearest, 0, kMlineMarkerAll, &piece);
    if (status != kStatusOk) return status;
    // The nearest piece answers the snap as an entity of its own (its status is its own business).
    ApiImplRead<EntityImpl>(piece)->GetSnapPoints(snapMode, pickData, &nearest, lastPoint, viewData, spare,
                                                  outPoints);
    // The piece was made for this one question, and this function owns it.
    delete piece;
    return kStatusOk;
}

// ---- Sub-entity paths and the held piece ------------------------------------------------------------------

namespace multiline_geometry_detail {
// The one piece held between SubentityAtMarker and MlineHeldPieceTake. It is shared by all
// multilines, so a new pick replaces the piece of an earlier one. This variable owns the entity
// until it is taken.
ApiEntity* gHeldPiece = nullptr;
}  // namespace multiline_geometry_detail

// The memory is raw, so every entry is set to its default value before use. It has to be released
// with SubentityPathFree, which uses the matching memory function.
SubentityPath* SubentityPathNew(int count) {
    if (count <= 0) return nullptr;
    auto* path =
        static_cast<SubentityPath*>(MemAlloc(sizeof(SubentityPath) * static_cast<std::size_t>(count)));
    if (!path) return nullptr;
    for (int i = 0; i < count; ++i) path[i] = SubentityPath{};
    return path;
}

void SubentityPathFree(SubentityPath* path) {
    if (path) MemFree(path);
}

// Takes over ownership and deletes the piece held before, unless it is the same object, which
// would otherwise be deleted while still held.
void MlineHeldPieceSet(ApiEntity* piece) {
    ApiEntity* old = multiline_geometry_detail::gHeldPiece;
    multiline_geometry_detail::gHeldPiece = piece;
    if (old && old != piece) delete old;
}

// Passes the held piece and its ownership to the caller and empties the slot, so a second call
// gives null. A path of another kind does not refer to the held piece, which is then released.
ApiEntity* MlineHeldPieceTake(int kind) {
    if (kind != kSubentityKindHeldPiece) {
        MlineHeldPieceRelease();
        return nullptr;
    }
    ApiEntity* piece = multiline_geometry_detail::gHeldPiece;
    multiline_geometry_detail::gHeldPiece = nullptr;
    return piece;
}

int EntityMultilineImpl::SubentityAtMarker(std::uintptr_t, std::uintptr_t marker, std::uintptr_t pickPoint,
                                           std::uintptr_t viewData, std::uintptr_t outCount,
                                           std::uintptr_t outPath) {
    EntityCheckOpen(this);
    auto* count = reinterpret_cast<int*>(outCount);
    auto* path = reinterpret_cast<SubentityPath**>(outPath);
    // The outputs are cleared and the old piece released before the first check, so a failed pick
    // leaves no path and no piece from an earlier one.
    if (count) *count = 0;
    if (path) *path = nullptr;
    MlineHeldPieceRelease();
    if (!pickPoint) return kStatusBadArgument;
    Point3 nearest;
    ApiEntity* piece = nullptr;
    const int status = MlineClosestPoint(*reinterpret_cast<const Point3*>(pickPoint),
                                         reinterpret_cast<const Vector3*>(viewData), &nearest, 0,
                                         static_cast<int>(static_cast<std::intptr_t>(marker)), &piece);
    if (status != kStatusOk) return status;
    MlineHeldPieceSet(piece);
    if (path) {
        *path = SubentityPathNew(1);
        if (!*path) return kStatusOutOfMemory;
        (*path)[0] = SubentityPath{kSubentityKindHeldPiece, kSubentityIndexHeldPiece};
    }
    if (count) *count = 1;
    return kStatusOk;
}

// ---- Crossings ------------------------------------------------------------------------------------------

namespace multiline_geometry_detail {

// The best crossing so far: its location on the own multiline, its point, and the two values by
// which the next candidate is compared.
struct CrossingChoice {
    bool found = false;
    double cost = 0.0;
    double ownDistance = 0.0;
    MultilineLocation location;
    Point3 point;
};

// Weighs one candidate point. It may lie on several elements or segments of either multiline, so
// each pairing of its locations is tried and compared with the best so far.
void ConsiderPoint(EntityMultilineImpl* self, EntityMultilineImpl* other, const Point3& p,
                   const MultilineLocation& l, const MultilineLocation& lOther, int ownElement, int otherElement,
                   CrossingChoice* best) {
    std::vector<MultilineLocation> mine;
    std::vector<MultilineLocation> theirs;
    self->MlineLocationsAtPoint(p, &mine);
    other->MlineLocationsAtPoint(p, &theirs);
    // The distances of the two given locations along their lines are the measure for nearness.
    double dl = 0.0;
    double dlo = 0.0;
    self->MlineDistanceAlongElement(l, &dl);
    other->MlineDistanceAlongElement(lOther, &dlo);
    for (const MultilineLocation& a : mine) {
        // -2 accepts any element; -1 could not serve for this, as it means the reference line.
        if (ownElement != -2 && a.element != ownElement) continue;
        for (const MultilineLocation& b : theirs) {
            if (otherElement != -2 && b.element != otherElement) continue;
            // A multiline crossed with itself would otherwise pair a location with itself at every
            // point.
            if (self == other && MlineLocationEqual(a, b)) continue;
            double da = 0.0;
            double db = 0.0;
            self->MlineDistanceAlongElement(a, &da);
            other->MlineDistanceAlongElement(b, &db);
            // The cost is the way along both lines from the given locations to the crossing. With
            // the given distances 4 and 10, and the candidate at 5 and 12, it is 1 + 2 = 3.
            const double cost = std::fabs(da - dl) + std::fabs(db - dlo);
            // Costs within the tolerance count as equal, and then the crossing earlier on the own
            // line is chosen.
            const bool better = !best->found || cost < best->cost - kMlineParamTolerance ||
                                (std::fabs(cost - best->cost) <= kMlineParamTolerance && da < best->ownDistance);
            if (better) {
                best->found = true;
                best->cost = cost;
                best->ownDistance = da;
                best->location = a;
                best->point = p;
            }
        }
    }
}

// The crossings of two decompositions, both extended (kind 3: their end pieces run on).
void Crossings(EntityMultilineImpl* self, int ownMarker, EntityMultilineImpl* other, int otherMarker,
               Point3Array* out) {
    self->MlineIntersect(static_cast<const ApiEntity*>(other->PublicObject()), kIntersectExtendBoth, nullptr,
                         out, ownMarker, otherMarker);
}

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::MlineNearestCrossing(const Point3& pick, Point3* inOutCrossing, EntityMultilineImpl* other,
                                              const MultilineLocation& own, const MultilineLocation& others,
                                              MultilineLocation* out) {
    using namespace multiline_geometry_detail;
    EntityCheckOpen(this);
    Point3Array candidates;
    // A crossing that differs from the pick is taken as already known and is the single candidate.
    // If both are the same point, the candidates are the crossings of the two reference lines.
    if (!Point3Near(*inOutCrossing, pick, GeomTolerance)) {
        Point3ArrayAppend(&candidates, *inOutCrossing);
    } else {
        Crossings(this, kMlineMarkerReference, other, kMlineMarkerReference, &candidates);
    }
    CrossingChoice best;
    for (std::int32_t i = 0; i < Point3ArrayCount(&candidates); ++i) {
        ConsiderPoint(this, other, Point3ArrayGet(&candidates, i), own, others, -2, -2, &best);
    }
    // Without a crossing both outputs keep their old values.
    if (!best.found) return kMlineStatusNoCrossing;
    *out = best.location;
    *inOutCrossing = best.point;
    return kStatusOk;
}

int EntityMultilineImpl::MlineElementCrossing(const MultilineLocation& own, EntityMultilineImpl* other,
                                              const MultilineLocation& others, MultilineLocation* out) {
    using namespace multiline_geometry_detail;
    EntityCheckOpen(this);
    Point3Array candidates;
    // The markers for whole elements ignore breaks, so a crossing is found even where one of the
    // elements is already cut. Both elements must be 0 or more: -1 would fall into the range of
    // the ordinary element markers.
    Crossings(this, kMlineMarkerElementWhole + own.element, other, kMlineMarkerElementWhole + others.element,
              &candidates);
    CrossingChoice best;
    for (std::int32_t i = 0; i < Point3ArrayCount(&candidates); ++i) {
        // Here the element numbers restrict the choice, so a location on another element through
        // the same point is not returned.
        ConsiderPoint(this, other, Point3ArrayGet(&candidates, i), own, others, own.element, others.element, &best);
    }
    if (!best.found) return kMlineStatusNoCrossing;
    *out = best.location;
    return kStatusOk;
}

// ---- The entity's point queries ----------------------------------------------------------------------

int EntityMultilineImpl::MultilineQueryA(std::uintptr_t point) {
    // The query functions take their pointers as plain words. Zero is refused before the word is
    // turned back into a pointer.
    EntityCheckOpen(this);
    if (!point) return kStatusBadArgument;
    return MlineElementAtPoint(*reinterpret_cast<const Point3*>(point));
}

int EntityMultilineImpl::MultilineQueryF(std::uintptr_t point, std::uintptr_t outPoint, std::uintptr_t extend,
                                         std::uintptr_t markerFlag) {
    EntityCheckOpen(this);
    if (!point || !outPoint) return kStatusBadArgument;
    // Any nonzero word counts as set and is passed on as 1, so a wide value is not cut short by
    // the conversion to int.
    return MlineClosestPointTo(*reinterpret_cast<const Point3*>(point), reinterpret_cast<Point3*>(outPoint),
                               extend != 0 ? 1 : 0, markerFlag != 0 ? 1 : 0);
}

int EntityMultilineImpl::MultilineQueryG(std::uintptr_t point, std::uintptr_t direction,
                                         std::uintptr_t outPoint, std::uintptr_t extend,
                                         std::uintptr_t markerFlag) {
    EntityCheckOpen(this);
    if (!point || !direction || !outPoint) return kStatusBadArgument;
    return MlineClosestPointAlong(
        *reinterpret_cast<const Point3*>(point), *reinterpret_cast<const Vector3*>(direction),
        reinterpret_cast<Point3*>(outPoint), extend != 0 ? 1 : 0, markerFlag != 0 ? 1 : 0);
}

// Gives the element at the point, or -1 when none passes there. The search also accepts points on
// the lines prolonged past the ends, and where several elements coincide the highest index is
// returned.
int EntityMultilineImpl::MlineElementAtPoint(const Point3& point) {
    MultilineLocation location;
    if (MlineLocationOfPoint(point, &location) != kStatusOk) return -1;
    return location.element;
}

}  // namespace drafter
