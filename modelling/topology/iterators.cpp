// The topology iterators: staleness, stepping, full cycles and the queries' forwarding.
#include "modelling/topology/iterators.h"

#include "modelling/entities/model_entity.h"
#include "modelling/topology/cursors.h"

namespace drafter {

// Walks a body's mirror one item at a time and lets callers ask about the item they stand on. An
// iterator joins a cursor, which does the stepping, with the container and the mirror it was made
// on; IteratorCore holds the shared stepping and comparing, and the Impl classes forward questions
// to the item queries. Next, More, Equal and each query run Check first, so nodes of a replaced
// mirror are not touched. Live iterators are also linked in one global list, through which a
// container that goes away is cut out of them.
DRAFTER_DEFINE_ABSTRACT_CLASS(TopologyIterator, "TopologyIterator", "ObjectBase")
DRAFTER_DEFINE_ABSTRACT_CLASS(LumpIterator, "TopologyLumpIterator", "TopologyIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(ShellIterator, "TopologyShellIterator", "TopologyIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(FaceIterator, "TopologyFaceIterator", "TopologyIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(LoopIterator, "TopologyLoopIterator", "TopologyIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(EdgeIterator, "TopologyEdgeIterator", "TopologyIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(VertexIterator, "TopologyVertexIterator", "TopologyIterator")
// The implementations have no default instance: only the factories make them.
DRAFTER_DEFINE_ABSTRACT_CLASS(LumpIteratorImpl, "TopologyLumpIteratorImpl", "TopologyLumpIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(ShellIteratorImpl, "TopologyShellIteratorImpl", "TopologyShellIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(FaceIteratorImpl, "TopologyFaceIteratorImpl", "TopologyFaceIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(LoopIteratorImpl, "TopologyLoopIteratorImpl", "TopologyLoopIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(EdgeIteratorImpl, "TopologyEdgeIteratorImpl", "TopologyEdgeIterator")
DRAFTER_DEFINE_ABSTRACT_CLASS(VertexIteratorImpl, "TopologyVertexIteratorImpl", "TopologyVertexIterator")

void TopologyIteratorClassesRegister() {
    // Base class first, then the families, then the implementations, so each parent is registered
    // before its children; ClassResolveAll runs once after the last. A new class belongs after its
    // parent and before that call.
    TopologyIteratorClassRegister();
    LumpIteratorClassRegister();
    ShellIteratorClassRegister();
    FaceIteratorClassRegister();
    LoopIteratorClassRegister();
    EdgeIteratorClassRegister();
    VertexIteratorClassRegister();
    LumpIteratorImplClassRegister();
    ShellIteratorImplClassRegister();
    FaceIteratorImplClassRegister();
    LoopIteratorImplClassRegister();
    EdgeIteratorImplClassRegister();
    VertexIteratorImplClassRegister();
    ClassResolveAll();
}

// ---- The list of live iterators ------------------------------------------------------------------------

namespace {
// Head of a doubly linked list threaded through the iterators themselves; the list does not own
// them.
IteratorLink* g_liveIterators = nullptr;
}  // namespace

// The new link goes in front: next_ takes the old head before the head is changed. Making A and
// then B leaves the list as B, A.
IteratorLink::IteratorLink() : next_(g_liveIterators) {
    if (next_) next_->previous_ = this;
    g_liveIterators = this;
}

IteratorLink::~IteratorLink() {
    // A link without a previous one is the head, so the head itself has to move on to the next.
    if (previous_)
        previous_->next_ = next_;
    else
        g_liveIterators = next_;
    if (next_) next_->previous_ = previous_;
}

void TopologyIteratorsForgetContainer(const ModelEntity* container) {
    // ContainerGone only clears pointers and unlinks nothing, so the walk can go on from the same
    // link.
    for (IteratorLink* link = g_liveIterators; link; link = link->next_) link->ContainerGone(container);
}

// ---- The shared operations -----------------------------------------------------------------------------

template <class Family>
IteratorCore<Family>::IteratorCore(ModelEntity* container, TopologyCursor* cursor, MirrorNode* start,
                                   MirrorNode* owner)
    : container_(container),
      cursor_(cursor),
      start_(start),
      current_(cursor ? cursor->Current() : nullptr),
      owner_(owner),
      mirror_(container ? container->MirrorPeek() : nullptr) {}

template <class Family>
IteratorCore<Family>::~IteratorCore() {
    // The iterator owns its cursor, so the cursor goes even when the container has already gone.
    delete cursor_;
    cursor_ = nullptr;
    if (!container_) return;
    TopologyMirror* mirror = container_->MirrorPeek();
    // A mirror older than the body is dropped by the first iterator that dies after the change.
    // Other iterators still on it keep answering kTopoStale, since Check compares mirror pointers
    // before it reads anything.
    if (mirror && mirror->stamp != container_->ChangeStamp()) container_->MirrorDiscard();
}

// Called through the live list. With both pointers cleared, Check answers 103 from then on and the
// destructor leaves the container alone.
template <class Family>
void IteratorCore<Family>::ContainerGone(const ModelEntity* container) {
    if (container != container_) return;
    container_ = nullptr;
    mirror_ = nullptr;
}

template <class Family>
int IteratorCore<Family>::Check() const {
    // Without a container there is nothing to compare with, so this is 103 and not the stale code.
    if (!container_ || !mirror_) return kTopoInvalid;
    TopologyMirror* mirror = container_->MirrorPeek();
    // Another mirror (or none) in place of the one this iterator walks: its nodes may be gone.
    if (mirror != mirror_) return kTopoStale;
    // The same mirror can still be out of date: its stamp is from when it was built, and the
    // body's stamp has moved on since.
    if (mirror->stamp != container_->ChangeStamp()) return kTopoStale;
    return kTopoOk;
}

// Steps to the next item and wraps round at the end. With items A, B, C and an iterator not yet on
// an item, the calls give A, B, C, A; More is 1 after the first three and 0 after the fourth.
template <class Family>
int IteratorCore<Family>::Next() {
    if (int status = Check()) return status;
    if (!cursor_) return kTopoInvalid;
    // The start is recorded when leaving it, not on arrival. An iterator that stands nowhere
    // records null on its first step, so the test succeeds again on the second step and A with its
    // position becomes the start.
    if (!start_) {
        start_ = current_;
        startPosition_ = cursor_->Position();
    }
    MirrorNode* node = cursor_->Next();
    // A cursor answers none once at its end and then begins again, so one more call gives the
    // first item. A second none means there are no items, and the result is 103.
    if (!node) node = cursor_->Next();
    current_ = node;
    return node ? kTopoOk : kTopoInvalid;
}

template <class Family>
int IteratorCore<Family>::More(int* status) {
    int local = kTopoOk;
    if (!status) status = &local;
    *status = Check();
    // Any failure ends the caller's loop, because 0 also means that the cycle is complete.
    if (*status) return 0;
    // A full cycle has come back to the cursor's starting position (an item met twice in one cycle, a
    // seam in a loop, does not end it); an iterator made standing on its start compares items.
    if (startPosition_ && cursor_) return cursor_->Position() != startPosition_ ? 1 : 0;
    // Used while no starting position is recorded. An iterator still standing on its given start
    // answers 0 here, so More tells something useful only after a Next.
    return current_ != start_ ? 1 : 0;
}

template <class Family>
int IteratorCore<Family>::Equal(const TopologyIterator* other, int* status) {
    int local = kTopoOk;
    if (!status) status = &local;
    *status = Check();
    if (*status) return 0;
    if (!other) {
        *status = kTopoInvalid;
        return 0;
    }
    // Equality is the same container and the same node. Two iterators at the two coedges of one
    // seam edge are therefore equal, although their cursor positions differ.
    return other->Container() == container_ && other->CurrentNode() == current_ ? 1 : 0;
}

// The member templates are defined in this source file, so each family has to be instantiated
// here; a new family without its line would not link.
template class IteratorCore<LumpIterator>;
template class IteratorCore<ShellIterator>;
template class IteratorCore<FaceIterator>;
template class IteratorCore<LoopIterator>;
template class IteratorCore<EdgeIterator>;
template class IteratorCore<VertexIterator>;

// ---- The queries ---------------------------------------------------------------------------------------

namespace {
// A value-and-status query: the failure value with the check's status.
int Failed(int* status, int code, int value) {
    if (status) *status = code;
    return value;
}
}  // namespace

// Returns from the enclosing method either way. The call is an unevaluated macro argument until
// Check has passed, so a stale iterator neither reads its node nor changes an output.
#define TOPO_CHECKED(call)                         \
    do {                                           \
        if (int status_ = Check()) return status_; \
        return call;                               \
    } while (0)

int LumpIteratorImpl::IsBounded(int* status) {
    // A failed check is reported through status, and the return value is only a filler.
    if (int s = Check()) return Failed(status, s, 0);
    return LumpBoundedOf(static_cast<MirrorLump*>(current_), status);
}
int LumpIteratorImpl::IsPrimary(int* status) {
    if (int s = Check()) return Failed(status, s, 0);
    return LumpPrimaryOf(static_cast<MirrorLump*>(current_), status);
}

namespace {
// The cast is unchecked and relies on a face iterator having been given a face cursor. A null node
// stays null, and the query then answers 103.
MirrorFace* AsFace(MirrorNode* n) {
    return static_cast<MirrorFace*>(n);
}
MirrorEdge* AsEdge(MirrorNode* n) {
    return static_cast<MirrorEdge*>(n);
}
}  // namespace

int FaceIteratorImpl::Colour(int* status) {
    if (int s = Check()) return Failed(status, s, 0);
    // Colour is the one face query that needs the container as well, since the colour is looked up
    // there and not in the mirror.
    return FaceColourOf(container_, AsFace(current_), status);
}
int FaceIteratorImpl::Sense(int* status) {
    // The filler for a sense is 1, the same value FaceSenseOf gives on failure.
    if (int s = Check()) return Failed(status, s, 1);
    // For a face iterator the owner is a shell; a null owner is passed on and becomes 112.
    return FaceSenseOf(AsFace(current_), static_cast<MirrorShell*>(owner_), status);
}
int FaceIteratorImpl::SurfaceKind(int* kind) {
    TOPO_CHECKED(FaceSurfaceKindOf(AsFace(current_), kind));
}
int FaceIteratorImpl::PlaneData(Point3* root, Vector3* normal) {
    TOPO_CHECKED(FacePlaneDataOf(AsFace(current_), root, normal));
}
int FaceIteratorImpl::SphereData(Point3* centre, double* radius) {
    TOPO_CHECKED(FaceSphereDataOf(AsFace(current_), centre, radius));
}
int FaceIteratorImpl::TorusData(Point3* centre, Vector3* axis, double* radius1, double* radius2) {
    TOPO_CHECKED(FaceTorusDataOf(AsFace(current_), centre, axis, radius1, radius2));
}
int FaceIteratorImpl::CylinderData(Point3* root, Vector3* axis, double* radius) {
    TOPO_CHECKED(FaceCylinderDataOf(AsFace(current_), root, axis, radius));
}
int FaceIteratorImpl::ConeData(Point3* root, Vector3* axis, Vector3* major, Vector3* minor,
                               double* halfAngle1, double* halfAngle2) {
    TOPO_CHECKED(FaceConeDataOf(AsFace(current_), root, axis, major, minor, halfAngle1, halfAngle2));
}
int FaceIteratorImpl::SplineSurfaceData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                                        DoubleArray* weights, int degrees[2], int counts[2], int second[2]) {
    TOPO_CHECKED(
        FaceSplineDataOf(AsFace(current_), knots, multiplicities, points, weights, degrees, counts, second));
}
int FaceIteratorImpl::ParamRange(double low[2], double high[2]) {
    TOPO_CHECKED(FaceParamRangeOf(AsFace(current_), low, high));
}
int FaceIteratorImpl::ParamOfPoint(const Point3& point, double uv[2]) {
    TOPO_CHECKED(FaceParamOfPointOf(AsFace(current_), point, uv));
}
int FaceIteratorImpl::Evaluate(const double uv[2], Point3* point, Vector3* first, Vector3* second) {
    TOPO_CHECKED(FaceEvaluateOf(AsFace(current_), uv, point, first, second));
}

int EdgeIteratorImpl::Colour(int* status) {
    if (int s = Check()) return Failed(status, s, 0);
    return EdgeColourOf(container_, AsEdge(current_), status);
}
int EdgeIteratorImpl::Sense(int* status) {
    if (int s = Check()) return Failed(status, s, 1);
    // For an edge iterator the owner is a loop, and the sense is that of the edge within this
    // loop.
    return EdgeSenseOf(AsEdge(current_), static_cast<MirrorLoop*>(owner_), status);
}
int EdgeIteratorImpl::CurveKind(int* kind) {
    TOPO_CHECKED(EdgeCurveKindOf(AsEdge(current_), kind));
}
int EdgeIteratorImpl::StraightData(Point3* root, Vector3* direction) {
    TOPO_CHECKED(EdgeStraightDataOf(AsEdge(current_), root, direction));
}
int EdgeIteratorImpl::CircleData(Point3* centre, double* radius, Vector3* normal) {
    TOPO_CHECKED(EdgeCircleDataOf(AsEdge(current_), centre, radius, normal));
}
int EdgeIteratorImpl::EllipseData(Point3* centre, Vector3* major, Vector3* minor, Vector3* normal) {
    TOPO_CHECKED(EdgeEllipseDataOf(AsEdge(current_), centre, major, minor, normal));
}
int EdgeIteratorImpl::SplineCurveData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                                      DoubleArray* weights, int* degree) {
    TOPO_CHECKED(EdgeSplineDataOf(AsEdge(current_), knots, multiplicities, points, weights, degree));
}
int EdgeIteratorImpl::ParamSplineData(DoubleArray* knots, IntArray* multiplicities, Point2Array* points,
                                      DoubleArray* weights, int* degree) {
    // The owner loop picks the face whose parameter space is meant, as an edge can border several
    // faces; without an owner the answer is 112.
    TOPO_CHECKED(EdgeParamSplineDataOf(AsEdge(current_), static_cast<MirrorLoop*>(owner_), knots,
                                       multiplicities, points, weights, degree));
}
int EdgeIteratorImpl::ParamRange(double* start, double* end) {
    TOPO_CHECKED(EdgeParamRangeOf(AsEdge(current_), start, end));
}
int EdgeIteratorImpl::ParamOfPoint(const Point3& point, double* t) {
    TOPO_CHECKED(EdgeParamOfPointOf(AsEdge(current_), point, t));
}
int EdgeIteratorImpl::Evaluate(double t, Point3* point, Vector3* first, Vector3* second) {
    TOPO_CHECKED(EdgeEvaluateOf(AsEdge(current_), t, point, first, second));
}

int VertexIteratorImpl::Point(Point3* out) {
    TOPO_CHECKED(VertexPointOf(static_cast<MirrorVertex*>(current_), out));
}

}  // namespace drafter
