// Multiline geometry: vertex set-up, element lines, drawing and decomposition, locations, intersections
// and transformation.
#include "entities/multiline_geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "database/api_curve.h"
#include "database/api_object.h"
#include "database/db_object_impl.h"
#include "database/entity_impl.h"
#include "database/mline_style_impl.h"
#include "database/object_factory.h"
#include "entities/line.h"
#include "foundation/lists.h"
#include "foundation/status.h"
#include "geometry/point_arrays.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

namespace multiline_geometry_detail {

MlineDrawServices gServices;

constexpr double kHalfTurn = 3.14159265358979323846;

bool DrawReady() {
    return gServices.polyline != nullptr;
}

// The draw or the decomposition in progress.
struct Output {
    EntityMultilineImpl* mline = nullptr;
    void* context = nullptr;
    MlineRequest* request = nullptr;
    Vector3 normal;
    int status = kStatusOk;
};

void SetMarker(Output* out, int marker) {
    if (out->context && gServices.marker) gServices.marker(out->context, marker);
}

void SetColourAndLinetype(Output* out, int colour, int linetype) {
    if (!out->context) return;
    if (gServices.colour) gServices.colour(out->context, colour);
    if (gServices.linetype) gServices.linetype(out->context, linetype);
}

void Polyline(Output* out, int marker, int colour, int linetype, const std::vector<Point3>& points) {
    if (points.size() < 2 || out->status != kStatusOk) return;
    if (out->context) {
        gServices.polyline(out->context, static_cast<int>(points.size()), points.data());
        return;
    }
    MlinePiece piece;
    piece.marker = marker;
    piece.colour = colour;
    piece.linetype = linetype;
    piece.count = static_cast<int>(points.size());
    piece.points = points.data();
    out->status = MlineEmitPolyline(out->request, piece);
}

void Arc(Output* out, int marker, int colour, int linetype, const Point3 (&points)[3]) {
    if (out->status != kStatusOk) return;
    if (out->context) {
        if (gServices.arc) gServices.arc(out->context, points[0], points[1], points[2], out->normal);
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
    const Vector3 chord = Point3Sub(b, a);
    const double radius = Vector3Length(chord) * kMlineHalf;
    Vector3 bulge = Vector3Cross(normal, chord);
    if (!Vector3IsShorter(bulge, GeomTolerance)) bulge = Vector3Unit(bulge);
    if (Vector3Dot(bulge, outward) < 0.0) bulge = Vector3Scaled(bulge, -1.0);
    const Point3 centre = Point3Add(a, Vector3Scaled(chord, kMlineHalf));
    points[0] = a;
    points[1] = Point3Add(centre, Vector3Scaled(bulge, radius));
    points[2] = b;
}

struct ElementLook {
    int colour = 0;
    int linetype = 0;
};

ElementLook Look(const EntityMultilineImpl& mline, int e) {
    ElementLook look;
    mline.View().StyleElement(e, nullptr, &look.colour, &look.linetype);
    if (look.linetype == kMlineStyleLinetypeByLayer && gServices.layerLinetype) {
        look.linetype = gServices.layerLinetype(mline.LayerField());
    }
    return look;
}

}  // namespace multiline_geometry_detail

using multiline_geometry_detail::gServices;

MlineDrawServices MlineDrawServicesSet(const MlineDrawServices& services) {
    const MlineDrawServices old = gServices;
    gServices = services;
    return old;
}

Point3 MlineListPoint(const Point3& p) {
    return gServices.pointWorldToUcs ? gServices.pointWorldToUcs(p) : p;
}

// ---- Vertex set-up --------------------------------------------------------------------------------------

double MlineBoundedSine(double miterAngle, double directionAngle) {
    double s = std::sin(NormalizeAngle(miterAngle - directionAngle));
    if (s > kMlineSineBoundNegative && s < kMlineSineBoundPositive) {
        s = s >= 0.0 ? kMlineSineBoundPositive : kMlineSineBoundNegative;
    }
    return s;
}

namespace multiline_geometry_detail {

void ShiftList(std::vector<double>* list, double t, int last) {
    std::vector<double>& l = *list;
    for (std::size_t j = 1; j < l.size(); ++j) {
        if (j == 1 && std::fabs(l[1]) < kMlineParamTolerance) continue;
        double value = l[j] + t;
        if (value < 0.0 || std::fabs(value) < kMlineParamTolerance) value = 0.0;
        l[j] = value;
    }
    std::size_t run = 0;
    while (1 + run < l.size() && std::fabs(l[1 + run]) < kMlineParamTolerance) ++run;
    while (run > 2) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(1 + run - 2), l.begin() + static_cast<std::ptrdiff_t>(1 + run));
        run -= 2;
    }
    if (last && l.size() == 3 && l[1] == l[2]) l.pop_back();
}

}  // namespace multiline_geometry_detail

void MlineSetUpVertex(MultilineVertex* vertex, const MultilineStyleView& view, const Plane& plane,
                      const Point3& position, const Vector3& direction, double miterAngle, int last) {
    const int m = view.StyleElementCount();
    const Vector3 unitDirection = Vector3IsShorter(direction, GeomTolerance) ? direction : Vector3Unit(direction);
    const bool setUp = Vector3IsUnit(vertex->direction, GeomTolerance) && Vector3IsUnit(vertex->miter, GeomTolerance);
    const bool same = setUp && DirectionsEqual(unitDirection, vertex->direction, GeomTolerance);
    double shift = 0.0;
    if (same && !Point3Near(position, vertex->position, GeomTolerance)) {
        const Vector3 move = Point3Sub(position, vertex->position);
        shift = Vector3Length(move);
        if (Vector3Near(Vector3Unit(move), vertex->direction, GeomTolerance)) shift = -shift;
    }
    Point3 origin;
    Vector3 x;
    Vector3 y;
    PlaneAxes(plane, &origin, &x, &y);
    vertex->miter = Vector3Add(Vector3Scaled(x, std::cos(miterAngle)), Vector3Scaled(y, std::sin(miterAngle)));
    vertex->position = position;
    vertex->direction = unitDirection;
    double reference = 0.0;
    if (view.GetJustification() == kMlineJustifyTop && m > 0) {
        view.StyleElement(0, &reference, nullptr, nullptr);
    } else if (view.GetJustification() == kMlineJustifyBottom && m > 0) {
        view.StyleElement(m - 1, &reference, nullptr, nullptr);
    }
    const double s = MlineBoundedSine(miterAngle, AngleInPlane(unitDirection, plane));
    if (static_cast<int>(vertex->parameters.size()) < m) vertex->parameters.resize(static_cast<std::size_t>(m));
    for (int e = 0; e < m; ++e) {
        std::vector<double>& list = vertex->parameters[static_cast<std::size_t>(e)];
        double offset = 0.0;
        view.StyleElement(e, &offset, nullptr, nullptr);
        const double corner = (offset - reference) * view.GetScale() / s;
        if (list.empty()) list.push_back(corner);
        list[0] = corner;
        if (!setUp) {
            if (list.size() < 2) list.push_back(0.0);
            list[1] = 0.0;
        }
        if (!same && list.size() > 2) list.resize(2);
    }
    if (same) {
        for (int e = 0; e < m; ++e) {
            multiline_geometry_detail::ShiftList(&vertex->parameters[static_cast<std::size_t>(e)], shift, last);
        }
    }
}

void MlineTrimBreaks(MultilineVertex* vertex, const MultilineVertex* next) {
    if (!next) return;
    for (std::size_t e = 0; e < vertex->parameters.size(); ++e) {
        std::vector<double>& list = vertex->parameters[e];
        if (list.empty()) continue;
        const Point3 from = Point3Add(vertex->position, Vector3Scaled(vertex->miter, list[0]));
        Point3 to = next->position;
        if (e < next->parameters.size() && !next->parameters[e].empty()) {
            to = Point3Add(next->position, Vector3Scaled(next->miter, next->parameters[e][0]));
        }
        const double d = Point3DistanceTo(from, to);
        for (std::size_t j = list.size(); j-- > 1;) {
            if (list[j] > 0.0 && list[j] >= d) list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

double MlineMiterAngle(const EntityMultilineImpl& mline, int index) {
    const auto& vertices = mline.Vertices();
    const int n = static_cast<int>(vertices.size());
    const Plane plane = mline.PlaneOf();
    const bool closed = (mline.FlagsField() & kMlineFlagClosed) != 0;
    const double own = AngleInPlane(vertices[static_cast<std::size_t>(index)].direction, plane);
    if (!closed && index == 0) return own + mline.View().StyleStartAngle();
    if (!closed && index == n - 1) return own + mline.View().StyleEndAngle();
    const int before = index == 0 ? n - 1 : index - 1;
    const double previous = AngleInPlane(vertices[static_cast<std::size_t>(before)].direction, plane);
    return NormalizeAngle(previous +
                          std::fabs(NormalizeAngle(own - previous + multiline_geometry_detail::kHalfTurn)) *
                              kMlineHalf);
}

double MlineMiterAngleStraight(const Vector3& direction, const Plane& plane) {
    return AngleInPlane(direction, plane) + multiline_geometry_detail::kHalfTurn * kMlineHalf;
}

// ---- Element lines --------------------------------------------------------------------------------------

int MlineWalkElement(const EntityMultilineImpl& mline, int e,
                     const std::function<int(const std::vector<Point3>&)>& piece) {
    const auto& vertices = mline.Vertices();
    const int n = static_cast<int>(vertices.size());
    const bool closed = (mline.FlagsField() & kMlineFlagClosed) != 0;
    std::vector<Point3> pending;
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
        const int top = s == n ? 1 : k;
        for (int j = (s == n || !pending.empty()) ? 0 : 1; j <= top; ++j) {
            if (j == 1 && !pending.empty() && k > 1 && s != n && std::fabs((*list)[1]) < kMlineParamTolerance) {
                continue;
            }
            const bool flush = (j % 2 == 1) || (lastOpen && j == k) || (s == n && j == 1);
            if (flush && pending.size() > 1) {
                if (const int status = piece(pending); status != kStatusOk) return status;
                pending.clear();
            } else if (flush) {
                pending.clear();
            }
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
void CapPiece(Output* out, int marker, int v, int a, int b, bool arc, const Vector3& outward) {
    const EntityMultilineImpl& mline = *out->mline;
    const Point3 pa = mline.Corner(v, a);
    const Point3 pb = mline.Corner(v, b);
    const ElementLook la = Look(mline, a);
    const ElementLook lb = Look(mline, b);
    SetMarker(out, marker);
    if (arc) {
        Point3 points[3];
        CapArcPoints(pa, pb, out->normal, outward, points);
        SetColourAndLinetype(out, la.colour, la.linetype);
        Arc(out, marker, la.colour, la.linetype, points);
        return;
    }
    if (la.colour == lb.colour && la.linetype == lb.linetype) {
        SetColourAndLinetype(out, la.colour, la.linetype);
        Polyline(out, marker, la.colour, la.linetype, {pa, pb});
        return;
    }
    const Point3 middle = Point3Add(pa, Vector3Scaled(Point3Sub(pb, pa), kMlineHalf));
    SetColourAndLinetype(out, la.colour, la.linetype);
    Polyline(out, marker, la.colour, la.linetype, {pa, middle});
    SetColourAndLinetype(out, lb.colour, lb.linetype);
    Polyline(out, marker, lb.colour, lb.linetype, {middle, pb});
}

void Caps(Output* out, int m, int n, bool start) {
    const EntityMultilineImpl& mline = *out->mline;
    const MultilineStyleView& view = mline.View();
    const int v = start ? 0 : n - 1;
    const Vector3 direction = mline.Vertices()[static_cast<std::size_t>(v)].direction;
    const Vector3 outward = start ? Vector3Scaled(direction, -1.0) : direction;
    if (start ? view.StyleStartLineCap() : view.StyleEndLineCap()) {
        CapPiece(out, start ? kMlineMarkerMiterBase : kMlineMarkerMiterBase - 1 + n, v, 0, m - 1, false, outward);
    }
    if (start ? view.StyleStartOuterArc() : view.StyleEndOuterArc()) {
        CapPiece(out, start ? kMlineMarkerStartOuterArc : kMlineMarkerEndOuterArc, v, 0, m - 1, true, outward);
    }
    if (start ? view.StyleStartInnerArcs() : view.StyleEndInnerArcs()) {
        for (int i = 1; i <= (m - 2) / 2; ++i) {
            CapPiece(out, start ? -(i + 1) : -(i + 32), v, i, m - 1 - i, true, outward);
        }
    }
}

void Fill(Output* out, int m, int n, bool closed) {
    const EntityMultilineImpl& mline = *out->mline;
    const MultilineStyleView& view = mline.View();
    gServices.fillMode(out->context, 1);
    SetColourAndLinetype(out, view.StyleFillColor(), 0);
    SetMarker(out, kMlineMarkerFill);
    auto sector = [&](bool start) {
        const int v = start ? 0 : n - 1;
        const Vector3 direction = mline.Vertices()[static_cast<std::size_t>(v)].direction;
        const Vector3 outward = start ? Vector3Scaled(direction, -1.0) : direction;
        int a = -1;
        int b = -1;
        if (start ? view.StyleStartOuterArc() : view.StyleEndOuterArc()) {
            a = 0;
            b = m - 1;
        } else if ((start ? view.StyleStartInnerArcs() : view.StyleEndInnerArcs()) && m > 3) {
            a = 1;
            b = m - 2;
        }
        if (a < 0 || !gServices.arc) return;
        Point3 points[3];
        CapArcPoints(mline.Corner(v, a), mline.Corner(v, b), out->normal, outward, points);
        gServices.arc(out->context, points[0], points[1], points[2], out->normal);
    };
    if (!closed && !(mline.FlagsField() & kMlineFlagStartCapsOff)) sector(true);
    if (!closed && !(mline.FlagsField() & kMlineFlagEndCapsOff)) sector(false);
    if (!gServices.polygon) return;
    const int segments = closed ? n : n - 1;
    std::vector<Point3> polygon;
    for (int s = 0; s < segments; ++s) {
        const int t = s + 1 == n ? 0 : s + 1;
        polygon.clear();
        polygon.push_back(mline.Corner(s, 0));
        for (int e = 0; e < m; ++e) polygon.push_back(mline.Corner(t, e));
        for (int e = m - 1; e >= 1; --e) polygon.push_back(mline.Corner(s, e));
        gServices.polygon(out->context, static_cast<int>(polygon.size()), polygon.data());
    }
}

}  // namespace multiline_geometry_detail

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
    out.request = context ? nullptr : request;
    out.normal = normal_;
    if (!context) {
        const int wanted = request ? request->WantedMarker() : kMlineMarkerAll;
        if (wanted >= kMlineMarkerElementWhole && wanted < kMlineMarkerElementWhole + kMlineMaxElements) {
            const int e = wanted - kMlineMarkerElementWhole;
            std::vector<Point3> points;
            for (int v = 0; v < n; ++v) points.push_back(Corner(v, e));
            if (closed) points.push_back(Corner(0, e));
            const ElementLook look = Look(*this, e);
            Polyline(&out, wanted, look.colour, look.linetype, points);
            return kStatusNotAvailable;
        }
        if (wanted == kMlineMarkerReference) {
            std::vector<Point3> points;
            for (const MultilineVertex& vertex : vertices_) points.push_back(vertex.position);
            if (closed) points.push_back(vertices_[0].position);
            Polyline(&out, wanted, 0, 0, points);
            return kStatusNotAvailable;
        }
    }
    // 1. Fill (drawing only, not while dragging).
    if (context) {
        const bool dragging = gServices.dragDrawingActive && gServices.dragDrawingActive();
        if (!dragging && view_.StyleFilled() && gServices.fillMode) {
            Fill(&out, m, n, closed);
        } else if (gServices.fillMode) {
            gServices.fillMode(context, 0);
        }
    }
    if (m == 0) return kStatusNotAvailable;
    // 2. Miters.
    if (view_.StyleShowMiters()) {
        for (int v = closed ? 0 : 1; v < (closed ? n : n - 1); ++v) {
            CapPiece(&out, kMlineMarkerMiterBase + v, v, 0, m - 1, false, Vector3());
        }
    }
    // 3. Caps.
    if (!closed && !(flags_ & kMlineFlagStartCapsOff)) Caps(&out, m, n, true);
    if (!closed && !(flags_ & kMlineFlagEndCapsOff)) Caps(&out, m, n, false);
    // 4. Elements.
    for (int e = 0; e < m && out.status == kStatusOk; ++e) {
        const ElementLook look = Look(*this, e);
        SetMarker(&out, kMlineMarkerElementBase + e);
        SetColourAndLinetype(&out, look.colour, look.linetype);
        MlineWalkElement(*this, e, [&](const std::vector<Point3>& points) {
            Polyline(&out, kMlineMarkerElementBase + e, look.colour, look.linetype, points);
            return out.status;
        });
    }
    return kStatusNotAvailable;
}

int EntityMultilineImpl::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    if (!drawContext) return kStatusNotAvailable;
    return MlineDrawOrDecompose(drawContext, nullptr);
}

namespace multiline_geometry_detail {

// Makes a simple entity of every piece: a line per polyline segment, an arc per cap arc.
class ExplodeRequest : public MlineRequest {
public:
    ExplodeRequest(EntityMultilineImpl* mline, LinkedList* list) : MlineRequest(kMlineMarkerAll), mline_(mline), list_(list) {}
    int Piece(const MlinePiece& piece) override {
        if (piece.arc) return AddArc(piece);
        for (int i = 0; i + 1 < piece.count; ++i) {
            if (!ObjectFactoryMaker(ApiClass::kLine)) return kStatusNotAvailable;
            auto* line = new ApiLine();
            ApiLineSetStart(line, piece.points[i]);
            ApiLineSetEnd(line, piece.points[i + 1]);
            Finish(line, piece);
        }
        return kStatusOk;
    }

private:
    int AddArc(const MlinePiece& piece) {
        if (!ObjectFactoryMaker(ApiClass::kArc)) return kStatusNotAvailable;
        Transform34 toNormal;
        TransformToNormal(&toNormal, &piece.normal);
        Point3 local[3];
        for (int i = 0; i < 3; ++i) TransformPoint(&local[i], &piece.points[i], &toNormal, 1);
        const Point3 centre((local[0].x + local[2].x) * kMlineHalf, (local[0].y + local[2].y) * kMlineHalf,
                            local[0].z);
        const double radius = std::hypot(local[0].x - centre.x, local[0].y - centre.y);
        auto angle = [&](const Point3& p) { return NormalizeAngle(ArcTangent2(p.y - centre.y, p.x - centre.x)); };
        double a = angle(local[0]);
        double b = angle(local[2]);
        const double middle = angle(local[1]);
        const double sweepToMiddle = NormalizeAngle(middle - a);
        if (sweepToMiddle > NormalizeAngle(b - a)) std::swap(a, b);
        auto* arc = new ApiArc();
        ApiArcSetNormal(arc, piece.normal);
        ApiArcSetCenter(arc, centre);
        ApiArcSetRadius(arc, radius);
        ApiArcSetStartAngle(arc, a);
        ApiArcSetEndAngle(arc, b);
        Finish(arc, piece);
        return kStatusOk;
    }
    void Finish(ApiEntity* entity, const MlinePiece& piece) {
        ApiEntitySetPropertiesFrom(entity, static_cast<ApiEntity*>(mline_->PublicObject()));
        ApiEntitySetColorIndex(entity, piece.colour);
        if (piece.linetype >= 0 && piece.linetype != kMlineStyleLinetypeByLayer) {
            ApiEntitySetLinetypeIndex(entity, piece.linetype);
        }
        LinkedListAppend(list_, entity);
    }
    EntityMultilineImpl* mline_;
    LinkedList* list_;
};

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::Explode(LinkedList* outPieces) {
    EntityCheckOpen(this);
    multiline_geometry_detail::ExplodeRequest request(this, outPieces);
    MlineDrawOrDecompose(nullptr, &request);
    return kStatusOk;
}

// ---- Entity protocol ------------------------------------------------------------------------------------

int EntityMultilineImpl::GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) {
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
    IntArray modes;
    IntArray ids;
    return GetEditPoints(outPoints, &modes, &ids);
}

int EntityMultilineImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    if (!Matrix44IsSimilarity(&matrix, GeomTolerance)) return kStatusBadArgument;
    Point3TransformBy(&basePoint_, &matrix);
    Vector3TransformBy(&normal_, &matrix);
    const double f = Vector3Length(normal_);
    if (f > GeomTolerance) normal_ = Vector3Scaled(normal_, 1.0 / f);
    Scale3 factors;
    Matrix44ScaleFactors(&factors, &matrix);
    const bool mirrored = factors.sz < 0.0;
    view_.SetScale(view_.GetScale() * f * (mirrored ? -1.0 : 1.0));
    const int m = view_.StyleElementCount();
    for (MultilineVertex& vertex : vertices_) {
        Point3TransformBy(&vertex.position, &matrix);
        Vector3TransformBy(&vertex.direction, &matrix);
        Vector3TransformBy(&vertex.miter, &matrix);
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
    if (!Matrix44IsSimilarity(&matrix, GeomTolerance)) return kStatusBadArgument;
    return EntityImpl::TransformedCopy(matrix, outCopy);
}

// ---- Locations ------------------------------------------------------------------------------------------

int EntityMultilineImpl::MlinePointAtLocation(const MultilineLocation& location, Point3* out) {
    EntityCheckOpen(this);
    if (location.segment < 0 || location.segment >= static_cast<int>(vertices_.size())) return kStatusBadArgument;
    const MultilineVertex& vertex = vertices_[static_cast<std::size_t>(location.segment)];
    Point3 p = location.element >= 0 ? Corner(location.segment, location.element) : vertex.position;
    *out = Point3Add(p, Vector3Scaled(vertex.direction, location.distance));
    return kStatusOk;
}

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
    auto offsetOf = [&](int e) {
        double offset = reference;
        if (e >= 0) view_.StyleElement(e, &offset, nullptr, nullptr);
        return offset * view_.GetScale();
    };
    const Plane plane = PlaneOf();
    const double alpha = AngleInPlane(vertex.miter, plane) - AngleInPlane(vertex.direction, plane);
    const double s = MlineBoundedSine(AngleInPlane(vertex.miter, plane), AngleInPlane(vertex.direction, plane));
    inOut->segment = location.segment;
    inOut->distance = location.distance - std::cos(alpha) / s * (offsetOf(inOut->element) - offsetOf(location.element));
    return kStatusOk;
}

int EntityMultilineImpl::MlineDistanceAlongElement(const MultilineLocation& location, double* out) {
    EntityCheckOpen(this);
    if (location.segment < 0 || location.segment >= static_cast<int>(vertices_.size())) return kStatusBadArgument;
    auto at = [&](int v) {
        return location.element >= 0 ? Corner(v, location.element) : vertices_[static_cast<std::size_t>(v)].position;
    };
    double sum = 0.0;
    for (int v = 0; v < location.segment; ++v) sum += Point3DistanceTo(at(v), at(v + 1));
    Point3 p;
    MlinePointAtLocation(location, &p);
    const double tail = Point3DistanceTo(at(location.segment), p);
    sum += location.distance < 0.0 ? -tail : tail;
    *out = sum;
    return kStatusOk;
}

namespace multiline_geometry_detail {

// The point test of one segment: mode 0 the segment to next, 1 start cap, 2 end cap.
bool SegmentHit(const EntityMultilineImpl& mline, int v, int next, const Point3& p, int mode, bool reference,
                MultilineLocation* out) {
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
        if (SegmentHit(*this, s, s + 1 == n ? 0 : s + 1, point, 0, true, &hit)) take(hit);
    }
    if (!closed && n >= 2) {
        MultilineLocation hit;
        if (SegmentHit(*this, 0, -1, point, 1, true, &hit)) take(hit);
        if (SegmentHit(*this, n - 1, -1, point, 2, true, &hit)) take(hit);
    }
    return kStatusOk;
}

// ---- Intersections --------------------------------------------------------------------------------------

namespace multiline_geometry_detail {

// Collects the pieces of a decomposition as point lists.
class CollectRequest : public MlineRequest {
public:
    explicit CollectRequest(int wanted) : MlineRequest(wanted) {}
    int Piece(const MlinePiece& piece) override {
        if (piece.arc) return kStatusOk;
        pieces.emplace_back(piece.points, piece.points + piece.count);
        return kStatusOk;
    }
    std::vector<std::vector<Point3>> pieces;
};

int WantedOf(int marker) {
    return marker == kMlineMarkerFill || marker == kMlineMarkerClosestPieces ? kMlineMarkerAll : marker;
}

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::MlineIntersect(const ApiEntity* other, int kind, const Plane* plane,
                                        Point3Array* outPoints, int ownMarker, int otherMarker) {
    using namespace multiline_geometry_detail;
    CollectRequest own(WantedOf(ownMarker));
    MlineDrawOrDecompose(nullptr, &own);
    const auto* otherImpl = other ? dynamic_cast<EntityMultilineImpl*>(FactoryImplOf(other)) : nullptr;
    const int pairKind = LinePairKindForIntersect(kind);
    auto meet = [&](const Point3& a0, const Point3& a1, const Point3& b0, const Point3& b1) {
        Point3 hit;
        const int found = plane ? LinearIntersectProjected(&hit, a0, a1, b0, b1, pairKind, *plane)
                                : LinearIntersect(&hit, a0, a1, b0, b1, pairKind);
        if (found) Point3ArrayAppend(outPoints, hit);
    };
    if (otherImpl) {
        CollectRequest theirs(WantedOf(otherMarker));
        const_cast<EntityMultilineImpl*>(otherImpl)->MlineDrawOrDecompose(nullptr, &theirs);
        // Segments of every piece of this one against every piece of the other; a multiline against itself
        // pairs a piece only with the pieces two or more after it.
        std::vector<std::pair<Point3, Point3>> a;
        std::vector<std::pair<Point3, Point3>> b;
        for (const auto& piece : own.pieces) {
            for (std::size_t i = 0; i + 1 < piece.size(); ++i) a.emplace_back(piece[i], piece[i + 1]);
        }
        for (const auto& piece : theirs.pieces) {
            for (std::size_t i = 0; i + 1 < piece.size(); ++i) b.emplace_back(piece[i], piece[i + 1]);
        }
        const bool self = otherImpl == this && ownMarker == otherMarker;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = self ? i + 2 : 0; j < b.size(); ++j) meet(a[i].first, a[i].second, b[j].first, b[j].second);
        }
        return kStatusOk;
    }
    for (const auto& piece : own.pieces) {
        for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
            if (!ObjectFactoryMaker(ApiClass::kLine)) return kStatusOk;
            ApiLine line;
            ApiLineSetStart(&line, piece[i]);
            ApiLineSetEnd(&line, piece[i + 1]);
            if (plane) {
                ApiEntityIntersectWith(&line, other, kind, plane, outPoints, 0, 0);
            } else {
                ApiEntityIntersectWith(&line, other, kind, outPoints, 0, 0);
            }
        }
    }
    return kStatusOk;
}

int EntityMultilineImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                       std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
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

int EntityMultilineImpl::MlineClosestPoint(const Point3& point, const Vector3* direction, Point3* out, int extend,
                                           int marker, Point3* outPiece) {
    using namespace multiline_geometry_detail;
    EntityCheckOpen(this);
    Point3 target = point;
    if (direction) IntersectPlaneLine(PlaneOf(), point, *direction, &target);
    CollectRequest pieces(WantedOf(marker));
    MlineDrawOrDecompose(nullptr, &pieces);
    bool found = false;
    double best = 0.0;
    for (const auto& piece : pieces.pieces) {
        for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
            Point3 candidate;
            const Vector3 along = Point3Sub(piece[i + 1], piece[i]);
            const double length = Vector3Length(along);
            if (length <= GeomTolerance) {
                candidate = piece[i];
            } else {
                const Vector3 unit = Vector3Scaled(along, 1.0 / length);
                double t = Vector3Dot(Point3Sub(target, piece[i]), unit);
                if (!extend) t = std::clamp(t, 0.0, length);
                candidate = Point3Add(piece[i], Vector3Scaled(unit, t));
            }
            const double distance = Point3DistanceTo(candidate, target);
            if (!found || distance < best) {
                found = true;
                best = distance;
                *out = candidate;
                if (outPiece) {
                    outPiece[0] = piece[i];
                    outPiece[1] = piece[i + 1];
                }
            }
        }
    }
    return found ? kStatusOk : kMlineStatusNoCrossing;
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
    Point3 ends[2];
    const int status = MlineClosestPoint(pick, static_cast<const Vector3*>(viewData), &nearest, 0, kMlineMarkerAll, ends);
    if (status != kStatusOk) return status;
    // The nearest piece answers the snap as a line of its own.
    if (!ObjectFactoryMaker(ApiClass::kLine)) return kStatusNotAvailable;
    ApiLine line;
    ApiLineSetStart(&line, ends[0]);
    ApiLineSetEnd(&line, ends[1]);
    auto* impl = static_cast<EntityImpl*>(FactoryImplOf(&line));
    impl->GetSnapPoints(snapMode, pickData, &nearest, lastPoint, viewData, spare, outPoints);
    return kStatusOk;
}

// ---- Crossings ------------------------------------------------------------------------------------------

namespace multiline_geometry_detail {

struct CrossingChoice {
    bool found = false;
    double cost = 0.0;
    double ownDistance = 0.0;
    MultilineLocation location;
    Point3 point;
};

void ConsiderPoint(EntityMultilineImpl* self, EntityMultilineImpl* other, const Point3& p,
                   const MultilineLocation& l, const MultilineLocation& lOther, int ownElement, int otherElement,
                   CrossingChoice* best) {
    std::vector<MultilineLocation> mine;
    std::vector<MultilineLocation> theirs;
    self->MlineLocationsAtPoint(p, &mine);
    other->MlineLocationsAtPoint(p, &theirs);
    double dl = 0.0;
    double dlo = 0.0;
    self->MlineDistanceAlongElement(l, &dl);
    other->MlineDistanceAlongElement(lOther, &dlo);
    for (const MultilineLocation& a : mine) {
        if (ownElement != -2 && a.element != ownElement) continue;
        for (const MultilineLocation& b : theirs) {
            if (otherElement != -2 && b.element != otherElement) continue;
            if (self == other && MlineLocationEqual(a, b)) continue;
            double da = 0.0;
            double db = 0.0;
            self->MlineDistanceAlongElement(a, &da);
            other->MlineDistanceAlongElement(b, &db);
            const double cost = std::fabs(da - dl) + std::fabs(db - dlo);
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

// The crossings of two decompositions (kind 3: both extended).
void Crossings(EntityMultilineImpl* self, int ownMarker, EntityMultilineImpl* other, int otherMarker,
               Point3Array* out) {
    CollectRequest a(ownMarker);
    CollectRequest b(otherMarker);
    self->MlineDrawOrDecompose(nullptr, &a);
    other->MlineDrawOrDecompose(nullptr, &b);
    for (const auto& pa : a.pieces) {
        for (std::size_t i = 0; i + 1 < pa.size(); ++i) {
            for (const auto& pb : b.pieces) {
                for (std::size_t j = 0; j + 1 < pb.size(); ++j) {
                    Point3 hit;
                    if (LinearIntersect(&hit, pa[i], pa[i + 1], pb[j], pb[j + 1], LinePairKindForIntersect(3))) {
                        Point3ArrayAppend(out, hit);
                    }
                }
            }
        }
    }
}

}  // namespace multiline_geometry_detail

int EntityMultilineImpl::MlineNearestCrossing(const Point3& pick, Point3* inOutCrossing, EntityMultilineImpl* other,
                                              const MultilineLocation& own, const MultilineLocation& others,
                                              MultilineLocation* out) {
    using namespace multiline_geometry_detail;
    EntityCheckOpen(this);
    Point3Array candidates;
    if (!Point3Near(*inOutCrossing, pick, GeomTolerance)) {
        Point3ArrayAppend(&candidates, *inOutCrossing);
    } else {
        Crossings(this, kMlineMarkerReference, other, kMlineMarkerReference, &candidates);
    }
    CrossingChoice best;
    for (std::int32_t i = 0; i < Point3ArrayCount(&candidates); ++i) {
        ConsiderPoint(this, other, Point3ArrayGet(&candidates, i), own, others, -2, -2, &best);
    }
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
    Crossings(this, kMlineMarkerElementWhole + own.element, other, kMlineMarkerElementWhole + others.element,
              &candidates);
    CrossingChoice best;
    for (std::int32_t i = 0; i < Point3ArrayCount(&candidates); ++i) {
        ConsiderPoint(this, other, Point3ArrayGet(&candidates, i), own, others, own.element, others.element, &best);
    }
    if (!best.found) return kMlineStatusNoCrossing;
    *out = best.location;
    return kStatusOk;
}

}  // namespace drafter
