// The iterator objects of the topology interface (topo_interface.h): one abstract class per family
// (lumps, shells, faces, loops, edges, vertices) on TopologyIterator, and one implementation each.
//
// An iterator walks the topology mirror of one model entity (its container) with a cursor (cursors.h):
// it stands on its first item when made, Next steps (coming round to the first item after the last),
// More answers 0 once a full cycle came back to where it started, Equal compares positions, and the
// queries (item_queries.h) answer about the current item.
//
// Staleness: every operation first checks its container. No container, or a container without a
// mirror: 103. When the container's body changed since (the mirror's stamp is not the container's
// change stamp), or the container's mirror is no longer the one this iterator was made over (an
// entity-level factory replaced it): 100. Such an iterator may only be deleted; so no iterator ever
// walks nodes of a released mirror. Deleting an iterator releases its container's mirror when that
// mirror is stale; the current mirror stays with the entity for later iterators.
//
// Iterators belong to the client, who deletes each one (they do not own each other: a child iterator
// outlives its source). Every operation answers through its status and never prints.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"
#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/topology/item_queries.h"

namespace drafter {

class ModelEntity;
class TopologyCursor;
class MirrorNode;
class TopologyMirror;

// ---- The root and the family interfaces (what plug-ins call) -------------------------------------------

class TopologyIterator : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    // Steps to the next item (after the last: the first again). 0, 100, or 103 when nothing is there.
    virtual int Next() = 0;
    // 1 while the iterator has not come back to the item it started from.
    virtual int More(int* status) = 0;
    // 1 when both stand on the same item of the same entity; 103 for a null other.
    virtual int Equal(const TopologyIterator* other, int* status) = 0;

    // What the factories read of a source or positioning iterator.
    virtual ModelEntity* Container() const = 0;
    virtual MirrorNode* CurrentNode() const = 0;
    virtual TopologyMirror* Mirror() const = 0;
    // 0, 100 or 103: the staleness check.
    virtual int Check() const = 0;
};
DRAFTER_DECLARE_CLASS(TopologyIterator)

class LumpIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
    // 0 only for a solid's exterior region.
    virtual int IsBounded(int* status) = 0;
    // 1 for lumps that mirror kernel lumps, 0 for regions.
    virtual int IsPrimary(int* status) = 0;
};
DRAFTER_DECLARE_CLASS(LumpIterator)

class ShellIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ShellIterator)

class FaceIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual int Colour(int* status) = 0;
    virtual int Sense(int* status) = 0;
    virtual int SurfaceKind(int* kind) = 0;
    virtual int PlaneData(Point3* root, Vector3* normal) = 0;
    virtual int SphereData(Point3* centre, double* radius) = 0;
    virtual int TorusData(Point3* centre, Vector3* axis, double* radius1, double* radius2) = 0;
    virtual int CylinderData(Point3* root, Vector3* axis, double* radius) = 0;
    virtual int ConeData(Point3* root, Vector3* axis, Vector3* major, Vector3* minor, double* halfAngle1,
                         double* halfAngle2) = 0;
    virtual int SplineSurfaceData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                                  DoubleArray* weights, int degrees[2], int counts[2], int second[2]) = 0;
    virtual int ParamRange(double low[2], double high[2]) = 0;
    virtual int ParamOfPoint(const Point3& point, double uv[2]) = 0;
    virtual int Evaluate(const double uv[2], Point3* point, Vector3* first, Vector3* second) = 0;
};
DRAFTER_DECLARE_CLASS(FaceIterator)

class LoopIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(LoopIterator)

class EdgeIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual int Colour(int* status) = 0;
    virtual int Sense(int* status) = 0;
    virtual int CurveKind(int* kind) = 0;
    virtual int StraightData(Point3* root, Vector3* direction) = 0;
    virtual int CircleData(Point3* centre, double* radius, Vector3* normal) = 0;
    virtual int EllipseData(Point3* centre, Vector3* major, Vector3* minor, Vector3* normal) = 0;
    virtual int SplineCurveData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                                DoubleArray* weights, int* degree) = 0;
    virtual int ParamSplineData(DoubleArray* knots, IntArray* multiplicities, Point2Array* points,
                                DoubleArray* weights, int* degree) = 0;
    virtual int ParamRange(double* start, double* end) = 0;
    virtual int ParamOfPoint(const Point3& point, double* t) = 0;
    virtual int Evaluate(double t, Point3* point, Vector3* first, Vector3* second) = 0;
};
DRAFTER_DECLARE_CLASS(EdgeIterator)

class VertexIterator : public TopologyIterator {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual int Point(Point3* out) = 0;
};
DRAFTER_DECLARE_CLASS(VertexIterator)

// ---- The implementations -------------------------------------------------------------------------------

// Every live iterator is linked into one process-wide list, so that an entity that goes away can cut
// its iterators loose: they then answer 103 and are only deleted.
class IteratorLink {
public:
    IteratorLink();
    virtual ~IteratorLink();
    IteratorLink(const IteratorLink&) = delete;
    IteratorLink& operator=(const IteratorLink&) = delete;
    // Forgets the container (and its mirror) when it is this one.
    virtual void ContainerGone(const ModelEntity* container) = 0;
    IteratorLink* previous_ = nullptr;
    IteratorLink* next_ = nullptr;
};
// Called by a model entity as it is destroyed: its iterators forget it.
void TopologyIteratorsForgetContainer(const ModelEntity* container);

// The fields and the operations every family shares.
template <class Family>
class IteratorCore : public Family, public IteratorLink {
public:
    IteratorCore(ModelEntity* container, TopologyCursor* cursor, MirrorNode* start, MirrorNode* owner);
    ~IteratorCore() override;
    IteratorCore(const IteratorCore&) = delete;
    IteratorCore& operator=(const IteratorCore&) = delete;

    int Next() override;
    int More(int* status) override;
    int Equal(const TopologyIterator* other, int* status) override;
    ModelEntity* Container() const override { return container_; }
    MirrorNode* CurrentNode() const override { return current_; }
    TopologyMirror* Mirror() const override { return mirror_; }
    int Check() const override;
    MirrorNode* Owner() const { return owner_; }
    void ContainerGone(const ModelEntity* container) override;

protected:
    ModelEntity* container_;
    TopologyCursor* cursor_;
    MirrorNode* start_;
    MirrorNode* startPosition_ = nullptr;  // the cursor's position at the start (see TopologyCursor)
    MirrorNode* current_;
    MirrorNode* owner_;
    TopologyMirror* mirror_;  // the mirror the iterator was made over
};

class LumpIteratorImpl : public IteratorCore<LumpIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
    int IsBounded(int* status) override;
    int IsPrimary(int* status) override;
};
DRAFTER_DECLARE_CLASS(LumpIteratorImpl)

class ShellIteratorImpl : public IteratorCore<ShellIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ShellIteratorImpl)

class FaceIteratorImpl : public IteratorCore<FaceIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
    int Colour(int* status) override;
    int Sense(int* status) override;
    int SurfaceKind(int* kind) override;
    int PlaneData(Point3* root, Vector3* normal) override;
    int SphereData(Point3* centre, double* radius) override;
    int TorusData(Point3* centre, Vector3* axis, double* radius1, double* radius2) override;
    int CylinderData(Point3* root, Vector3* axis, double* radius) override;
    int ConeData(Point3* root, Vector3* axis, Vector3* major, Vector3* minor, double* halfAngle1,
                 double* halfAngle2) override;
    int SplineSurfaceData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                          DoubleArray* weights, int degrees[2], int counts[2], int second[2]) override;
    int ParamRange(double low[2], double high[2]) override;
    int ParamOfPoint(const Point3& point, double uv[2]) override;
    int Evaluate(const double uv[2], Point3* point, Vector3* first, Vector3* second) override;
};
DRAFTER_DECLARE_CLASS(FaceIteratorImpl)

class LoopIteratorImpl : public IteratorCore<LoopIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(LoopIteratorImpl)

class EdgeIteratorImpl : public IteratorCore<EdgeIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
    int Colour(int* status) override;
    int Sense(int* status) override;
    int CurveKind(int* kind) override;
    int StraightData(Point3* root, Vector3* direction) override;
    int CircleData(Point3* centre, double* radius, Vector3* normal) override;
    int EllipseData(Point3* centre, Vector3* major, Vector3* minor, Vector3* normal) override;
    int SplineCurveData(DoubleArray* knots, IntArray* multiplicities, Point3Array* points,
                        DoubleArray* weights, int* degree) override;
    int ParamSplineData(DoubleArray* knots, IntArray* multiplicities, Point2Array* points,
                        DoubleArray* weights, int* degree) override;
    int ParamRange(double* start, double* end) override;
    int ParamOfPoint(const Point3& point, double* t) override;
    int Evaluate(double t, Point3* point, Vector3* first, Vector3* second) override;
};
DRAFTER_DECLARE_CLASS(EdgeIteratorImpl)

class VertexIteratorImpl : public IteratorCore<VertexIterator> {
public:
    using IteratorCore::IteratorCore;
    ClassDescriptor* ClassDesc() const override;
    int Point(Point3* out) override;
};
DRAFTER_DECLARE_CLASS(VertexIteratorImpl)

// Registers the iterator classes (idempotent) and resolves their bases.
void TopologyIteratorClassesRegister();

}  // namespace drafter
