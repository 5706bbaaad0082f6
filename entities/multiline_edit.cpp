// Multiline editing: building and reshaping the vertex chain, cutting and welding element lines, trimming
// them at a location, and the corner, tee and cross joins of two multilines (or one with itself).
//
// Every operation works on the vertex records and their parameter lists with the vertex set-up, miter
// angles, locations and crossings of multiline_geometry.cpp. Each change asserts write access with a
// whole-object undo record first; the record is taken once per open, so the operations that call one
// another add nothing more.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "entities/multiline.h"
#include "entities/multiline_geometry.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace multiline_edit_detail {

double ThetaOf(const Vector3& direction, const Plane& plane) {
    return AngleInPlane(direction, plane);
}

// The miter angle that bisects the corner between the direction before a vertex and its own.
double CornerAngle(const Vector3& before, const Vector3& after, const Plane& plane) {
    const double previous = ThetaOf(before, plane);
    const double own = ThetaOf(after, plane);
    return NormalizeAngle(previous + std::fabs(NormalizeAngle(own - previous + HalfTurn)) * kMlineHalf);
}

Vector3 PlaneYAxis(const Plane& plane) {
    Point3 origin;
    Vector3 x;
    Vector3 y;
    PlaneAxes(plane, &origin, &x, &y);
    return y;
}

bool Coincide(const Point3& a, const Point3& b) {
    return Point3Near(a, b, GeomTolerance) != 0;
}

// p projected onto the plane along its normal (p itself when the normal gives no projection).
Point3 ProjectOntoPlane(const Plane& plane, const Vector3& normal, const Point3& p) {
    Point3 projected = p;
    if (!Vector3IsShorter(normal, GeomTolerance) && IntersectPlaneLine(plane, p, normal, &projected))
        return projected;
    return p;
}

// Inserts d into a parameter list, keeping the distances from L[1] on sorted: before the first greater one.
void InsertSorted(std::vector<double>* list, double d) {
    if (list->empty()) list->push_back(0.0);
    auto at = std::upper_bound(list->begin() + 1, list->end(), d);
    list->insert(at, d);
}

// The parameter list of element e at vertex v, made when missing (a vertex always holds one per element).
std::vector<double>* ListOf(EntityMultilineImpl* mline, int v, int e) {
    MultilineVertex& vertex = mline->Vertices()[static_cast<std::size_t>(v)];
    if (static_cast<int>(vertex.parameters.size()) <= e)
        vertex.parameters.resize(static_cast<std::size_t>(e) + 1);
    std::vector<double>* list = &vertex.parameters[static_cast<std::size_t>(e)];
    if (list->empty()) list->push_back(0.0);
    return list;
}

bool IsClosed(const EntityMultilineImpl* mline) {
    return (mline->FlagsField() & kMlineFlagClosed) != 0;
}

int VertexCountOf(const EntityMultilineImpl* mline) {
    return static_cast<int>(mline->Vertices().size());
}

// Trims vertex v against the vertex after it (vertex 0 after the last when closed; nothing for the last
// vertex of an open multiline).
void TrimVertex(EntityMultilineImpl* mline, int v) {
    const int n = VertexCountOf(mline);
    if (v < 0 || v >= n) return;
    int next = v + 1;
    if (next == n) {
        if (!IsClosed(mline)) return;
        next = 0;
    }
    if (next == v) return;
    MlineTrimBreaks(&mline->Vertices()[static_cast<std::size_t>(v)],
                    &mline->Vertices()[static_cast<std::size_t>(next)]);
}

// Sets up vertex v with the multiline's view and plane; the last flag for the last vertex.
void SetUp(EntityMultilineImpl* mline, int v, const Point3& position, const Vector3& direction,
           double angle) {
    const int n = VertexCountOf(mline);
    MlineSetUpVertex(&mline->Vertices()[static_cast<std::size_t>(v)], mline->View(), mline->PlaneOf(),
                     position, direction, angle, v == n - 1 ? 1 : 0);
}

// A location moved onto the reference line (element -1) or onto element e.
MultilineLocation OnElement(EntityMultilineImpl* mline, const MultilineLocation& at, int e) {
    MultilineLocation out;
    out.element = e;
    mline->MlineLocationOnElement(at, &out);
    return out;
}

// The location of a point moved onto the reference line.
int ReferenceLocation(EntityMultilineImpl* mline, const Point3& p, MultilineLocation* out) {
    MultilineLocation at;
    if (const int status = mline->MlineLocationOfPoint(p, &at); status != kStatusOk) return status;
    *out = OnElement(mline, at, -1);
    return kStatusOk;
}

// Deletes vertex index and rebuilds its neighbourhood: the base point follows a new vertex 0, the index
// moves to the new last vertex when the last one went, and that vertex is moved onto its own position. 3
// when the multiline would keep fewer than two (three when closed) vertices.
int DeleteVertexIndex(EntityMultilineImpl* mline, int index) {
    const int n = VertexCountOf(mline);
    if (n <= (IsClosed(mline) ? 3 : 2) || index < 0 || index >= n) return kStatusBadArgument;
    auto& vertices = mline->Vertices();
    vertices.erase(vertices.begin() + index);
    if (index == 0) mline->SetBasePointField(vertices[0].position);
    if (index >= n - 1) index = n - 2;
    return mline->MlineMoveVertexAt(index, vertices[static_cast<std::size_t>(index)].position);
}

// The element partner of the tee's kind 2 (without the facing inversion): the outer elements meet the
// near side of the other, the inner ones its middle.
int KindTwoPartner(int k, int m, int t) {
    return k < m / 2 ? std::min(k, t / 2) : std::min(m - k - 1, t / 2);
}

// What every join finds first: the reference stations of the picks, the crossing stations on both
// multilines, and the side of each that survives.
struct JoinState {
    MultilineLocation pick;       // this multiline's pick, on its reference line
    MultilineLocation otherPick;  // the other's pick, on its reference line
    MultilineLocation crossing;   // this multiline's crossing, on its reference line
    MultilineLocation otherCrossing;
    int keepAfter = 0;       // K
    int otherKeepAfter = 0;  // K'
    int orientation = 0;     // G
};

// 1 when the part after the crossing survives: the pick lies before the start, or after the crossing on
// a segment before the last vertex.
int KeepsAfter(const EntityMultilineImpl* mline, const MultilineLocation& pick,
               const MultilineLocation& crossing) {
    if (pick.distance < 0.0) return 1;
    return MlineLocationAfter(pick, crossing) && pick.segment < VertexCountOf(mline) - 1 ? 1 : 0;
}

int FindPicks(EntityMultilineImpl* self, const Point3& pick, EntityMultilineImpl* other,
              const Point3& otherPick, JoinState* state) {
    if (const int status = ReferenceLocation(self, pick, &state->pick); status != kStatusOk) return status;
    return ReferenceLocation(other, otherPick, &state->otherPick);
}

int FindCrossings(EntityMultilineImpl* self, const Point3& pick, EntityMultilineImpl* other,
                  const Point3& otherPick, Point3* crossing, JoinState* state) {
    MultilineLocation own;
    if (self->MlineNearestCrossing(pick, crossing, other, state->pick, state->otherPick, &own) != kStatusOk) {
        return kMlineStatusNoJoinCrossing;
    }
    MultilineLocation theirs;
    if (const int status =
            other->MlineNearestCrossing(otherPick, crossing, self, state->otherPick, state->pick, &theirs);
        status != kStatusOk) {
        return status;
    }
    state->crossing = OnElement(self, own, -1);
    state->otherCrossing = OnElement(other, theirs, -1);
    state->keepAfter = KeepsAfter(self, state->pick, state->crossing);
    state->otherKeepAfter = KeepsAfter(other, state->otherPick, state->otherCrossing);
    int g = state->keepAfter == state->otherKeepAfter ? 1 : 0;
    if (self->View().GetScale() < 0.0) g = !g;
    if (other->View().GetScale() < 0.0) g = !g;
    state->orientation = g;
    return kStatusOk;
}

// Finds the picks and then the crossings again: what a join repeats after it has reshaped a multiline.
int FindJoin(EntityMultilineImpl* self, const Point3& pick, EntityMultilineImpl* other,
             const Point3& otherPick, Point3* crossing, JoinState* state) {
    if (const int status = FindPicks(self, pick, other, otherPick, state); status != kStatusOk) return status;
    return FindCrossings(self, pick, other, otherPick, crossing, state);
}

// The crossing of element k of self with element e of other, near the join's crossing stations: the
// location on self and, when asked, the one on other.
int ElementCrossingOf(EntityMultilineImpl* self, int k, EntityMultilineImpl* other, int e,
                      const MultilineLocation& ownStation, const MultilineLocation& otherStation,
                      MultilineLocation* out, MultilineLocation* outOther) {
    const MultilineLocation a = OnElement(self, ownStation, k);
    const MultilineLocation b = OnElement(other, otherStation, e);
    if (const int status = self->MlineElementCrossing(a, other, b, out); status != kStatusOk) return status;
    if (outOther) return other->MlineElementCrossing(b, self, a, outOther);
    return kStatusOk;
}

// Moves vertex h to the crossing point (when the crossing lies inside its segment), suppresses the caps at
// the joined end and deletes the vertices on the side that does not survive.
void CutBackToCrossing(EntityMultilineImpl* mline, const JoinState& state, const Point3& crossing) {
    const int n = VertexCountOf(mline);
    int h = state.crossing.segment;
    if (!state.keepAfter && h != n - 1) ++h;
    if (state.crossing.distance >= kMlineParamTolerance) mline->MlineMoveVertexAt(h, crossing);
    std::uint16_t flags = mline->FlagsField();
    flags =
        static_cast<std::uint16_t>(flags | (state.keepAfter ? kMlineFlagStartCapsOff : kMlineFlagEndCapsOff));
    mline->SetFlagsField(flags);
    if (state.keepAfter) {
        for (int i = 0; i < h; ++i) {
            if (DeleteVertexIndex(mline, 0) != kStatusOk) break;
        }
    } else {
        while (VertexCountOf(mline) - 1 > h) {
            if (DeleteVertexIndex(mline, VertexCountOf(mline) - 1) != kStatusOk) break;
        }
    }
}

}  // namespace multiline_edit_detail

// ---- Joinability ----------------------------------------------------------------------------------------

int MlinesJoinable(EntityMultilineImpl* mline, EntityMultilineImpl* other) {
    using namespace multiline_edit_detail;
    if (!mline || !other) return 0;
    if (VertexCountOf(mline) < 2 || VertexCountOf(other) < 2) return 0;
    if (mline->View().StyleElementCount() < 1 || other->View().StyleElementCount() < 1) return 0;
    if (!Vector3Parallel(mline->NormalField(), other->NormalField(), GeomTolerance)) return 0;
    return PlaneDistanceTo(mline->PlaneOf(), other->BasePointField()) <= GeomTolerance ? 1 : 0;
}

// ---- Building the vertex chain --------------------------------------------------------------------------

// The public class's append, beside the append it runs.
int EntityMultilineImpl::MultilineAppendVertex(const Point3& vertex) {
    return MlineAppendVertex(vertex);
}

int EntityMultilineImpl::MlineAppendVertex(const Point3& point) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if ((flags_ & kMlineFlagBaseSet) == 0) {
        basePoint_ = point;
        flags_ |= kMlineFlagBaseSet;
    }
    const Plane plane = PlaneOf();
    const Point3 p = ProjectOntoPlane(plane, normal_, point);
    MultilineVertex vertex;
    vertex.parameters.resize(static_cast<std::size_t>(std::max(0, view_.StyleElementCount())));
    vertices_.push_back(std::move(vertex));
    const int i = static_cast<int>(vertices_.size()) - 1;
    Vector3 direction;
    double angle = 0.0;
    if (i == 0) {
        direction = PlaneYAxis(plane);
        angle = ThetaOf(direction, plane) + view_.StyleStartAngle();
    } else {
        const MultilineVertex& previous = vertices_[static_cast<std::size_t>(i - 1)];
        direction = Coincide(p, previous.position) ? previous.direction : Point3Sub(p, previous.position);
        angle = CornerAngle(previous.direction, direction, plane);
    }
    SetUp(this, i, p, direction, angle);
    // The previous vertex keeps its direction and miter until the new vertex is moved.
    if (i > 0) TrimVertex(this, i - 1);
    return kStatusOk;
}

int EntityMultilineImpl::MlineMoveVertexAt(int index, const Point3& point) {
    using namespace multiline_edit_detail;
    const int n = static_cast<int>(vertices_.size());
    if (index < 0 || index >= n || (flags_ & kMlineFlagBaseSet) == 0) return kStatusBadArgument;
    AssertWriteWhole();
    const Plane plane = PlaneOf();
    const Point3 p = ProjectOntoPlane(plane, normal_, point);
    if (index == 0) basePoint_ = p;
    const bool closed = (flags_ & kMlineFlagClosed) != 0;
    // The neighbours i-2 .. i+2 (-1: none); a closed multiline wraps around.
    auto at = [&](int k) {
        if (closed) {
            const int w = ((k % n) + n) % n;
            return w == index && k != index ? -1 : w;
        }
        return k < 0 || k >= n ? -1 : k;
    };
    const int b = at(index - 2);
    const int a = at(index - 1);
    const int c = at(index + 1);
    const int d = at(index + 2);
    auto position = [&](int v) { return vertices_[static_cast<std::size_t>(v)].position; };
    auto direction = [&](int v) { return vertices_[static_cast<std::size_t>(v)].direction; };
    const Vector3 yAxis = PlaneYAxis(plane);

    Vector3 dirA;
    if (a >= 0) {
        if (!Coincide(p, position(a))) {
            dirA = Point3Sub(p, position(a));
        } else if (b >= 0) {
            dirA = direction(b);
        } else if (c < 0 || Coincide(position(c), p)) {
            dirA = yAxis;
        } else {
            dirA = Point3Sub(position(c), p);
        }
    }
    Vector3 dirI;
    if (c >= 0) {
        if (!Coincide(position(c), p)) {
            dirI = Point3Sub(position(c), p);
        } else if (a >= 0) {
            dirI = dirA;
        } else {
            // Nothing before and the next vertex on the point: the vertex keeps its direction.
            dirI = Vector3IsUnit(direction(index), GeomTolerance) ? direction(index) : yAxis;
        }
    } else {
        dirI = a >= 0 ? dirA : yAxis;
    }
    Vector3 dirC;
    if (c >= 0) dirC = d >= 0 ? direction(c) : dirI;

    const double startAngle = view_.StyleStartAngle();
    const double endAngle = view_.StyleEndAngle();
    auto lastOfOpen = [&](int v) { return !closed && v == n - 1; };
    if (a >= 0) {
        const bool unchanged = b < 0 && (flags_ & kMlineFlagStartCapsOff) != 0 &&
                               DirectionsEqual(dirA, direction(a), GeomTolerance);
        if (!unchanged) {
            const double angle =
                b >= 0 ? CornerAngle(direction(b), dirA, plane) : ThetaOf(dirA, plane) + startAngle;
            SetUp(this, a, position(a), dirA, angle);
        }
    }
    double angleI = a >= 0 ? CornerAngle(dirA, dirI, plane) : ThetaOf(dirI, plane) + startAngle;
    if (lastOfOpen(index)) angleI = ThetaOf(dirI, plane) + endAngle;
    SetUp(this, index, p, dirI, angleI);
    if (c >= 0) {
        // The last vertex of an open multiline keeps the end angle.
        const double angleC =
            lastOfOpen(c) ? ThetaOf(dirC, plane) + endAngle : CornerAngle(dirI, dirC, plane);
        SetUp(this, c, position(c), dirC, angleC);
    }
    const int five[] = {b, a, index, c, d};
    for (int k = 0; k + 1 < 5; ++k) {
        if (five[k] >= 0 && five[k + 1] >= 0) {
            MlineTrimBreaks(&vertices_[static_cast<std::size_t>(five[k])],
                            &vertices_[static_cast<std::size_t>(five[k + 1])]);
        }
    }
    return kStatusOk;
}

int EntityMultilineImpl::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    AssertWriteWhole();
    if (!indices) return kStatusOk;
    for (std::int32_t k = 0; k < IntArrayCount(indices); ++k) {
        const int index = IntArrayGet(indices, k);
        if (index < 0 || index >= static_cast<int>(vertices_.size())) continue;
        MlineMoveVertexAt(index, Point3Add(vertices_[static_cast<std::size_t>(index)].position, offset));
    }
    return kStatusOk;
}

int EntityMultilineImpl::MlineRemoveLastVertex(Point3* outPoint) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (vertices_.empty()) {
        if (outPoint) *outPoint = basePoint_;
        return kStatusOk;
    }
    vertices_.pop_back();
    if (vertices_.empty()) {
        if (outPoint) *outPoint = basePoint_;
        return kStatusOk;
    }
    const Plane plane = PlaneOf();
    const int last = static_cast<int>(vertices_.size()) - 1;
    const int m = view_.StyleElementCount();
    MultilineVertex& vertex = vertices_[static_cast<std::size_t>(last)];
    // The new last vertex's elements run on from their corner points.
    for (int e = 0; e < m; ++e) {
        std::vector<double>* list = ListOf(this, last, e);
        list->resize(1);
        list->push_back(0.0);
    }
    const Vector3 direction =
        last >= 1 ? vertices_[static_cast<std::size_t>(last - 1)].direction : PlaneYAxis(plane);
    SetUp(this, last, vertex.position, direction, ThetaOf(direction, plane) + view_.StyleEndAngle());
    if (outPoint) *outPoint = vertices_[static_cast<std::size_t>(last)].position;
    return kStatusOk;
}

int EntityMultilineImpl::MlineClose(int) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    const int n = static_cast<int>(vertices_.size());
    if (n <= 2) return kStatusOk;
    const Plane plane = PlaneOf();
    MultilineVertex& first = vertices_[0];
    MultilineVertex& last = vertices_[static_cast<std::size_t>(n - 1)];
    const Vector3 closing =
        Coincide(last.position, first.position) ? first.direction : Point3Sub(first.position, last.position);
    SetUp(this, n - 1, last.position, closing,
          CornerAngle(vertices_[static_cast<std::size_t>(n - 2)].direction, closing, plane));
    SetUp(this, 0, first.position, first.direction, CornerAngle(closing, first.direction, plane));
    MlineTrimBreaks(&vertices_[static_cast<std::size_t>(n - 1)], &vertices_[0]);
    flags_ |= kMlineFlagClosed;
    return kStatusOk;
}

int EntityMultilineImpl::MlineAddVertexAt(const Point3& point) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    MultilineLocation reference;
    if (const int status = ReferenceLocation(this, point, &reference); status != kStatusOk) return status;
    if (reference.distance < kMlineParamTolerance) return kStatusOk;
    Point3 at;
    MlinePointAtLocation(reference, &at);
    const int s = reference.segment;
    const Vector3 direction = vertices_[static_cast<std::size_t>(s)].direction;
    MultilineVertex vertex;
    vertex.parameters.resize(static_cast<std::size_t>(std::max(0, view_.StyleElementCount())));
    vertices_.insert(vertices_.begin() + s + 1, std::move(vertex));
    // The new vertex's segment starts fully visible; breaks of the old segment beyond it are not kept.
    SetUp(this, s + 1, at, direction, MlineMiterAngleStraight(direction, PlaneOf()));
    TrimVertex(this, s);
    return kStatusOk;
}

int EntityMultilineImpl::MlineDeleteVertexAt(const Point3& point) {
    using namespace multiline_edit_detail;
    const int n = static_cast<int>(vertices_.size());
    const bool closed = (flags_ & kMlineFlagClosed) != 0;
    if (n <= (closed ? 3 : 2)) return kStatusBadArgument;
    AssertWriteWhole();
    MultilineLocation location;
    if (const int status = MlineLocationOfPoint(point, &location); status != kStatusOk) return status;
    int index = location.segment;
    const bool closingSegment = closed && location.segment == n - 1;
    if (location.distance >= kMlineParamTolerance && (location.segment != n - 1 || closingSegment)) {
        // The nearer end of the segment, measured along the element.
        const int next = closingSegment ? 0 : location.segment + 1;
        double along = 0.0;
        double start = 0.0;
        MlineDistanceAlongElement(location, &along);
        MlineDistanceAlongElement({location.segment, location.element, 0.0}, &start);
        const double end = start + Point3DistanceTo(Corner(location.segment, location.element),
                                                    Corner(next, location.element));
        if (end - along < along - start) index = next;
    }
    return DeleteVertexIndex(this, index);
}

// ---- Cutting, welding and trimming element lines --------------------------------------------------------

int EntityMultilineImpl::MlineCut(const Point3& p1, const Point3& p2, int all, const MultilineLocation* l1,
                                  const MultilineLocation* l2) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (Coincide(p1, p2)) return kStatusOk;
    if (l1 && l2 && MlineLocationEqual(*l1, *l2)) return kStatusOk;
    // Given locations must name a vertex and an element of this multiline.
    const int n = static_cast<int>(vertices_.size());
    const int m = view_.StyleElementCount();
    for (const MultilineLocation* l : {l1, l2}) {
        if (l && (l->segment < 0 || l->segment >= n || l->element < -1 || l->element >= m))
            return kStatusBadArgument;
    }
    MultilineLocation first;
    MultilineLocation second;
    if (l1) {
        first = *l1;
    } else if (const int status = MlineLocationOfPoint(p1, &first); status != kStatusOk) {
        return status;
    }
    if (l2) {
        second = *l2;
    } else if (const int status = MlineLocationOfPoint(p2, &second); status != kStatusOk) {
        return status;
    }
    MultilineLocation from = OnElement(this, first, -1);
    MultilineLocation to = OnElement(this, second, -1);
    if (MlineLocationAfter(from, to)) {
        std::swap(from, to);
        std::swap(first, second);
    }
    std::vector<int> elements;
    if (all) {
        for (int e = 0; e < m; ++e) elements.push_back(e);
    } else if (const int status = view_.ElementsAtOffset(first.element, &elements); status != kStatusOk) {
        return status;
    }
    for (int c : elements) {
        const MultilineLocation q = OnElement(this, from, c);
        const MultilineLocation r = OnElement(this, to, c);
        // Whether a station lies inside a visible piece: the first distance at or after it is a piece end
        // (even index) other than the station itself; with none, an odd count runs on through it. The
        // index of a distance equal to the station is kept for removal.
        auto state = [&](const MultilineLocation& at, bool wantStart, std::size_t* equal) {
            const std::vector<double>& list = *ListOf(this, at.segment, c);
            *equal = 0;
            for (std::size_t j = 1; j < list.size(); ++j) {
                if (list[j] < at.distance - kMlineParamTolerance) continue;
                const bool same = std::fabs(list[j] - at.distance) < kMlineParamTolerance;
                if (same && (j % 2 == 1) == wantStart) *equal = j;
                return j % 2 == 0 && !same;
            }
            return (list.size() - 1) % 2 == 1;
        };
        std::size_t startAtQ = 0;
        std::size_t endAtR = 0;
        const bool qInside = state(q, true, &startAtQ);
        const bool rInside = state(r, false, &endAtR);
        if (startAtQ) {
            std::vector<double>* list = ListOf(this, q.segment, c);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(startAtQ));
            // The same distance may have been the piece end at r (q and r on one segment).
            if (q.segment == r.segment && endAtR > startAtQ) --endAtR;
        }
        if (endAtR) {
            std::vector<double>* list = ListOf(this, r.segment, c);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(endAtR));
        }
        for (int v = from.segment; v <= to.segment; ++v) {
            std::vector<double>* list = ListOf(this, v, c);
            for (std::size_t j = list->size(); j-- > 1;) {
                const MultilineLocation at{v, c, (*list)[j]};
                if (!MlineLocationBeforeOrEqual(at, q) && !MlineLocationAfterOrEqual(at, r)) {
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(j));
                }
            }
        }
        if (qInside) InsertSorted(ListOf(this, q.segment, c), q.distance);
        if (rInside) InsertSorted(ListOf(this, r.segment, c), r.distance);
    }
    TrimVertex(this, from.segment);
    if (to.segment != from.segment) TrimVertex(this, to.segment);
    return kStatusOk;
}

int EntityMultilineImpl::MlineWeld(const Point3& p1, const Point3& p2) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (Coincide(p1, p2)) return kStatusOk;
    MultilineLocation from;
    MultilineLocation to;
    if (const int status = ReferenceLocation(this, p1, &from); status != kStatusOk) return status;
    if (const int status = ReferenceLocation(this, p2, &to); status != kStatusOk) return status;
    if (MlineLocationAfter(from, to)) std::swap(from, to);
    for (int e = 0; e < view_.StyleElementCount(); ++e) {
        const MultilineLocation q = OnElement(this, from, e);
        const MultilineLocation r = OnElement(this, to, e);
        for (int v = from.segment; v <= to.segment; ++v) {
            std::vector<double>* list = ListOf(this, v, e);
            for (std::size_t j = list->size(); j-- > 1;) {
                const MultilineLocation at{v, e, (*list)[j]};
                if (MlineLocationAfterOrEqual(at, q) && MlineLocationBeforeOrEqual(at, r)) {
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(j));
                }
            }
            // A list left without a distance is visible through its segment again.
            if (list->size() == 1) list->push_back(0.0);
        }
    }
    return kStatusOk;
}

int EntityMultilineImpl::MlineTrimElement(const MultilineLocation& location, int fromStart) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    const int e = location.element;
    const int n = static_cast<int>(vertices_.size());
    if (e < 0 || e >= view_.StyleElementCount() || location.segment < 0 || location.segment >= n) {
        return kStatusBadArgument;
    }
    const int s = location.segment;
    if (fromStart) {
        for (int v = 0; v <= s; ++v) {
            std::vector<double>* list = ListOf(this, v, e);
            int removed = 0;
            for (std::size_t j = list->size(); j-- > 1;) {
                const MultilineLocation at{v, e, (*list)[j]};
                if (j == 1 || MlineLocationBeforeOrEqual(at, location)) {
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(j));
                    ++removed;
                }
            }
            // The element starts at the location when it lay inside a piece there.
            if (v == s && removed % 2 == 1) InsertSorted(list, location.distance);
        }
    } else {
        for (int v = n - 1; v >= s; --v) {
            std::vector<double>* list = ListOf(this, v, e);
            for (std::size_t j = list->size(); j-- > 1;) {
                const MultilineLocation at{v, e, (*list)[j]};
                if (MlineLocationAfterOrEqual(at, location))
                    list->erase(list->begin() + static_cast<std::ptrdiff_t>(j));
            }
            // The element ends at the location when a piece still runs on there.
            if (v == s && (list->size() - 1) % 2 == 1) InsertSorted(list, location.distance);
        }
    }
    return kStatusOk;
}

// ---- Joins ----------------------------------------------------------------------------------------------

int EntityMultilineImpl::MlineCornerJoin(const Point3& pick, EntityMultilineImpl* other,
                                         const Point3& otherPick, Point3* crossing) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (!other) return kMlineStatusNotJoinable;
    if (IsClosed(this) || IsClosed(other)) return kStatusOk;
    if (!MlinesJoinable(this, other)) return kMlineStatusNotJoinable;
    const bool self = other == this;
    JoinState state;
    if (const int status = FindPicks(this, pick, other, otherPick, &state); status != kStatusOk)
        return status;
    if (self && std::abs(state.pick.segment - state.otherPick.segment) == 1) return kStatusOk;
    if (const int status = FindCrossings(this, pick, other, otherPick, crossing, &state);
        status != kStatusOk) {
        return status;
    }
    if (self) {
        if (state.otherKeepAfter == state.keepAfter) return kStatusOk;
        const bool loop = state.keepAfter ? MlineLocationAfter(state.pick, state.otherPick)
                                          : MlineLocationBefore(state.pick, state.otherPick);
        if (loop) {
            if (const int status = FindJoin(this, pick, other, otherPick, crossing, &state);
                status != kStatusOk) {
                return status;
            }
            const int m0 = state.otherCrossing.segment;
            const int m1 = state.crossing.segment - (state.keepAfter ? 1 : 0);
            // The loop between the two crossings goes, highest vertex first.
            for (int v = std::max(m0, m1); v > std::min(m0, m1); --v) {
                if (v >= static_cast<int>(vertices_.size())) continue;
                if (DeleteVertexIndex(this, v) != kStatusOk) break;
            }
            return kMlineStatusVerticesDeleted;
        }
    }
    CutBackToCrossing(this, state, *crossing);
    if (const int status = FindJoin(this, pick, other, otherPick, crossing, &state); status != kStatusOk)
        return status;
    // Element pairing: the outer elements meet the other's outer ones, the rest as near as the counts allow.
    const int m = view_.StyleElementCount();
    const int t = other->View().StyleElementCount();
    const int o = m / 2;
    int u = std::min(t / 2, o);
    if (t != m) {
        double d0 = 0.0;
        MlineDistanceAlongElement(state.pick, &d0);
        auto along = [&](int x, double* out) {
            MultilineLocation at;
            const int status =
                ElementCrossingOf(this, 0, other, x, state.crossing, state.otherCrossing, &at, nullptr);
            if (status == kStatusOk) MlineDistanceAlongElement(at, out);
            return status;
        };
        double du = 0.0;
        double dv = 0.0;
        if (const int status = along(u, &du); status != kStatusOk) return status;
        if (const int status = along(t - u - 1, &dv); status != kStatusOk) return status;
        if (std::fabs(d0 - du) < std::fabs(d0 - dv)) u = t - u - 1;
    }
    const bool g = state.orientation != 0;
    if (g) u = t - u - 1;
    for (int k = 0; k < m; ++k) {
        int e = 0;
        if (k == 0) {
            e = 0;
        } else if (k == m - 1) {
            e = t - 1;
        } else if (k < o) {
            e = std::min(k, u);
        } else if (g) {
            e = t < m ? std::min(k, u) : std::max(k, u);
        } else {
            e = k + t - m;
            e = m < t ? std::min(e, u) : std::max(e, u);
        }
        if (g) e = t - e - 1;
        MultilineLocation at;
        if (const int status =
                ElementCrossingOf(this, k, other, e, state.crossing, state.otherCrossing, &at, nullptr);
            status != kStatusOk) {
            return status;
        }
        MlineTrimElement(at, state.keepAfter);
    }
    return kStatusOk;
}

int EntityMultilineImpl::MlineTeeJoin(int kind, const Point3& pick, EntityMultilineImpl* other,
                                      const Point3& otherPick, Point3* crossing) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (!other) return kMlineStatusNotJoinable;
    if (IsClosed(this) || IsClosed(other)) return kStatusBadArgument;
    if (!MlinesJoinable(this, other)) return kMlineStatusNotJoinable;
    const bool self = other == this;
    JoinState state;
    if (const int status = FindPicks(this, pick, other, otherPick, &state); status != kStatusOk)
        return status;
    if (self && std::abs(state.pick.segment - state.otherPick.segment) <= 1) return kStatusOk;
    if (const int status = FindCrossings(this, pick, other, otherPick, crossing, &state);
        status != kStatusOk) {
        return status;
    }
    // The crossing must lie inside a segment of the other.
    if (state.otherCrossing.segment >= VertexCountOf(other) - 1 ||
        state.otherCrossing.distance < kMlineParamTolerance) {
        return kMlineStatusNoJoinCrossing;
    }
    if (self) {
        const bool lost = state.keepAfter ? MlineLocationBefore(state.otherCrossing, state.crossing)
                                          : MlineLocationAfter(state.otherCrossing, state.crossing);
        if (lost) return kStatusBadArgument;
    }
    CutBackToCrossing(this, state, *crossing);
    if (const int status = FindJoin(this, pick, other, otherPick, crossing, &state); status != kStatusOk)
        return status;
    const int m = view_.StyleElementCount();
    const int t = other->View().StyleElementCount();
    const Plane plane = PlaneOf();
    const double ownAngle =
        ThetaOf(vertices_[static_cast<std::size_t>(state.crossing.segment)].direction, plane);
    const double otherAngle =
        ThetaOf(other->Vertices()[static_cast<std::size_t>(state.otherCrossing.segment)].direction, plane);
    bool facing = NormalizeAngle(ownAngle - otherAngle) < HalfTurn;
    if (state.keepAfter) facing = !facing;
    if (other->View().GetScale() < 0.0) facing = !facing;
    std::vector<MultilineLocation> onOther(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        int e = 0;
        if (kind == 2) {
            e = KindTwoPartner(k, m, t);
            if (facing) e = t - e - 1;
        } else {
            e = facing ? t - 1 : 0;
        }
        MultilineLocation at;
        if (const int status = ElementCrossingOf(this, k, other, e, state.crossing, state.otherCrossing, &at,
                                                 &onOther[static_cast<std::size_t>(k)]);
            status != kStatusOk) {
            return status;
        }
        MlineTrimElement(at, state.keepAfter);
    }
    auto cutOther = [&](int i, int j) {
        const MultilineLocation& a = onOther[static_cast<std::size_t>(i)];
        const MultilineLocation& b = onOther[static_cast<std::size_t>(j)];
        Point3 pa;
        Point3 pb;
        other->MlinePointAtLocation(a, &pa);
        other->MlinePointAtLocation(b, &pb);
        return other->MlineCut(pa, pb, 0, &a, &b);
    };
    if (kind == 0) return cutOther(0, m - 1);
    if (kind == 2) {
        for (int i = 0; i < t / 2 && i < m; ++i) {
            if (const int status = cutOther(i, m - 1 - i); status != kStatusOk) return status;
        }
    }
    return kStatusOk;
}

int EntityMultilineImpl::MlineCrossJoin(int kind, const Point3& pick, EntityMultilineImpl* other,
                                        const Point3& otherPick, Point3* crossing) {
    using namespace multiline_edit_detail;
    AssertWriteWhole();
    if (!other) return kMlineStatusNotJoinable;
    if (IsClosed(this) || IsClosed(other)) return kStatusOk;
    if (!MlinesJoinable(this, other)) return kMlineStatusNotJoinable;
    JoinState state;
    if (const int status = FindPicks(this, pick, other, otherPick, &state); status != kStatusOk)
        return status;
    if (other == this && std::abs(state.pick.segment - state.otherPick.segment) <= 1) return kStatusOk;
    if (const int status = FindCrossings(this, pick, other, otherPick, crossing, &state);
        status != kStatusOk) {
        return status;
    }
    // Opens element k of v across w: between its crossings with w's element B and w's element t - B - 1.
    auto open = [&](EntityMultilineImpl* v, const MultilineLocation& vStation, EntityMultilineImpl* w,
                    const MultilineLocation& wStation, int k) {
        const int m = v->View().StyleElementCount();
        const int t = w->View().StyleElementCount();
        const int b = kind == 2 ? KindTwoPartner(k, m, t) : 0;
        MultilineLocation x1;
        MultilineLocation x2;
        if (const int status = ElementCrossingOf(v, k, w, b, vStation, wStation, &x1, nullptr);
            status != kStatusOk) {
            return status;
        }
        if (const int status = ElementCrossingOf(v, k, w, t - b - 1, vStation, wStation, &x2, nullptr);
            status != kStatusOk) {
            return status;
        }
        Point3 p1;
        Point3 p2;
        v->MlinePointAtLocation(x1, &p1);
        v->MlinePointAtLocation(x2, &p2);
        return v->MlineCut(p1, p2, 0, &x1, &x2);
    };
    const int m = view_.StyleElementCount();
    for (int k = 0; k < m; ++k) {
        if (const int status = open(this, state.crossing, other, state.otherCrossing, k);
            status != kStatusOk) {
            return status;
        }
    }
    if (kind == 0 || kind == 2) {
        const int t = other->View().StyleElementCount();
        for (int k = 0; k < t; ++k) {
            if (kind == 0 && k != 0 && k != t - 1) continue;
            if (const int status = open(other, state.otherCrossing, this, state.crossing, k);
                status != kStatusOk) {
                return status;
            }
        }
    }
    return kStatusOk;
}

// ---- The public class's operations ----------------------------------------------------------------------

int EntityMultilineImpl::MultilineChange5(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                                          std::uintptr_t word4, std::uintptr_t word5) {
    const auto* p1 = reinterpret_cast<const Point3*>(word1);
    const auto* p2 = reinterpret_cast<const Point3*>(word2);
    if (!p1 || !p2) return kStatusBadArgument;
    return MlineCut(*p1, *p2, static_cast<int>(word3), reinterpret_cast<const MultilineLocation*>(word4),
                    reinterpret_cast<const MultilineLocation*>(word5));
}

int EntityMultilineImpl::MultilineChange2(std::uintptr_t word1, std::uintptr_t word2) {
    const auto* p1 = reinterpret_cast<const Point3*>(word1);
    const auto* p2 = reinterpret_cast<const Point3*>(word2);
    if (!p1 || !p2) return kStatusBadArgument;
    return MlineWeld(*p1, *p2);
}

namespace multiline_edit_detail {

EntityMultilineImpl* MultilineOf(DbObjectImpl* impl) {
    return impl ? KindCast<EntityMultilineImpl>(impl) : nullptr;
}

}  // namespace multiline_edit_detail

int EntityMultilineImpl::MultilineRelate1(std::uintptr_t a, DbObjectImpl* other, std::uintptr_t c,
                                          std::uintptr_t d) {
    using namespace multiline_edit_detail;
    const auto* pick = reinterpret_cast<const Point3*>(a);
    const auto* otherPick = reinterpret_cast<const Point3*>(c);
    auto* crossing = reinterpret_cast<Point3*>(d);
    if (!pick || !otherPick || !crossing) return kStatusBadArgument;
    return MlineCornerJoin(*pick, MultilineOf(other), *otherPick, crossing);
}

int EntityMultilineImpl::MultilineRelate3(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other,
                                          std::uintptr_t d, std::uintptr_t e) {
    using namespace multiline_edit_detail;
    const auto* pick = reinterpret_cast<const Point3*>(b);
    const auto* otherPick = reinterpret_cast<const Point3*>(d);
    auto* crossing = reinterpret_cast<Point3*>(e);
    if (!pick || !otherPick || !crossing) return kStatusBadArgument;
    return MlineTeeJoin(static_cast<int>(a), *pick, MultilineOf(other), *otherPick, crossing);
}

int EntityMultilineImpl::MultilineRelate2(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other,
                                          std::uintptr_t d, std::uintptr_t e) {
    using namespace multiline_edit_detail;
    const auto* pick = reinterpret_cast<const Point3*>(b);
    const auto* otherPick = reinterpret_cast<const Point3*>(d);
    auto* crossing = reinterpret_cast<Point3*>(e);
    if (!pick || !otherPick || !crossing) return kStatusBadArgument;
    return MlineCrossJoin(static_cast<int>(a), *pick, MultilineOf(other), *otherPick, crossing);
}

int EntityMultilineImpl::MultilineChangeA(std::uintptr_t point) {
    const auto* p = reinterpret_cast<const Point3*>(point);
    return p ? MlineAddVertexAt(*p) : kStatusBadArgument;
}

int EntityMultilineImpl::MultilineChangeB(std::uintptr_t point) {
    const auto* p = reinterpret_cast<const Point3*>(point);
    return p ? MlineDeleteVertexAt(*p) : kStatusBadArgument;
}

int EntityMultilineImpl::MultilineChangeC(std::uintptr_t outPoint) {
    auto* p = reinterpret_cast<Point3*>(outPoint);
    return p ? MlineRemoveLastVertex(p) : kStatusBadArgument;
}

int EntityMultilineImpl::MultilineChangeD(std::uintptr_t index, std::uintptr_t point) {
    const auto* p = reinterpret_cast<const Point3*>(point);
    return p ? MlineMoveVertexAt(static_cast<int>(static_cast<std::intptr_t>(index)), *p)
             : kStatusBadArgument;
}

int EntityMultilineImpl::MultilineSetValueA(std::uintptr_t spare) {
    return MlineClose(static_cast<int>(spare));
}

}  // namespace drafter
