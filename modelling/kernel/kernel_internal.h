// What the sources of the kernel layer share: the body and handle records over Open CASCADE shapes.
// Included only by modelling/kernel/*.cpp; nothing else sees the kernel's headers.
#pragma once

#include <Bnd_Box.hxx>
#include <Geom_Curve.hxx>
#include <NCollection_DataMap.hxx>
#include <NCollection_List.hxx>
#include <Standard_DefineAlloc.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

// A body, a handle of a body's sub-shape (owner set) or a standalone edge (kind edge, no owner).
struct KernelEntity {
    DEFINE_STANDARD_ALLOC
    KernelEntity(int k, KernelBody* o, const TopoDS_Shape& s) : kind(k), owner(o), shape(s) {}
    virtual ~KernelEntity() = default;
    int kind;
    KernelBody* owner;
    TopoDS_Shape shape;
    // The entity's place in its body's topology (topology.h), valid while topologyStamp is the stamp of
    // the body's current topology.
    int topologyIndex = -1;
    std::uint32_t topologyStamp = 0;
};

// The program's attribute of a sub-shape (the attribute layer fills it; carried by every operation).
using KernelAttributeTable = NCollection_DataMap<TopoDS_Shape, Standard_Address, TopTools_ShapeMapHasher>;
using KernelHandleTable = NCollection_DataMap<TopoDS_Shape, KernelEntity*, TopTools_ShapeMapHasher>;

// A body's handles by sub-shape (told apart as the handle table tells them: shape and location, not
// orientation). The table keeps the order the operations' carries walk in; beside it a flat index answers
// look-ups (a probe or two in one array instead of a node chain, and no shape to build for the key). Every
// change goes through Bind and Clear, which change both together.
class KernelHandles {
public:
    KernelHandles() = default;
    KernelHandles(const KernelHandles&) = delete;
    KernelHandles& operator=(const KernelHandles&) = delete;

    // The handle of the sub-shape, null when it has none.
    KernelEntity* Find(const TopoDS_Shape& sub) const { return Find(sub.TShape().get(), sub.Location()); }
    KernelEntity* Find(const TopoDS_TShape* tshape, const TopLoc_Location& location) const;
    bool IsBound(const TopoDS_Shape& sub) const { return Find(sub) != nullptr; }
    // Starts loading the index slot where a Find of the sub-shape looks first (a walk that asks for many
    // handles asks for the next ones' slots early, so that their cache misses overlap).
    void Prefetch(const TopoDS_TShape* tshape) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[SlotOf(tshape)]);
    }
    // Binds the sub-shape to handle (in place of a handle it had).
    void Bind(const TopoDS_Shape& sub, KernelEntity* handle);
    void Clear();
    int Extent() const { return table_.Extent(); }
    // The table, for walking every handle in its order.
    const KernelHandleTable& Table() const { return table_; }
    // True when the index answers every sub-shape of the table with the table's handle and holds nothing
    // else (tests check it after the operations that move handles).
    bool IndexAgrees() const;

private:
    struct Slot {
        const TopoDS_TShape* tshape = nullptr;  // null: empty
        KernelEntity* handle = nullptr;
        TopLoc_Location location;
    };
    // Fibonacci hashing of the address (its low bits are alignment).
    std::size_t SlotOf(const TopoDS_TShape* tshape) const {
        return static_cast<std::size_t>(
                   (reinterpret_cast<std::uintptr_t>(tshape) >> 4) * 0x9E3779B97F4A7C15ull >> 32) &
               (slots_.size() - 1);
    }
    void Grow();
    KernelHandleTable table_;
    std::vector<Slot> slots_;  // a power of two in size, at most half full; empty until the first Bind
    std::size_t used_ = 0;
};

struct KernelBody : KernelEntity {
    DEFINE_STANDARD_ALLOC
    explicit KernelBody(const TopoDS_Shape& s) : KernelEntity(kKernelKindBody, nullptr, s) {}
    ~KernelBody() override;
    // Drops the cached box and topology facts (after the shape changed).
    void ShapeChanged();
    // Drops the cached topology facts and first wire edge (the shape or the handles changed).
    void FactsForget();
    Bnd_Box box;
    bool boxed = false;
    // What KernelBodyTopologyOf and KernelBodyFirstWireEdge found, kept until the shape or the handles
    // change: curve queries ask for them several times a call, and each answer walks the shape.
    bool topologyKnown = false;
    KernelBodyTopology topology;
    bool firstWireEdgeKnown = false;
    KernelEntity* firstWireEdge = nullptr;
    // What KernelBodyCheckCounts found for checkedShape (held, so that its sub-shapes stay the ones checked),
    // kept with the facts: a boolean checks both operands, which were checked when they were attached.
    bool countsKnown = false;
    int checkCounts[6] = {};
    TopoDS_Shape checkedShape;
    KernelHandles handles;
    NCollection_List<KernelEntity*> retired;  // handles whose sub-shape an operation deleted
    KernelAttributeTable attributes;
    // The collected topology (topology.h), built on first use and dropped with the facts.
    KernelTopology* topologyCache = nullptr;
};

namespace kernel_detail {

// A new body of shape, wrapped in a compound when it is not one.
KernelBody* BodyNew(const TopoDS_Shape& shape);
// The handle of a sub-shape of body (made on first use, owned by the body).
KernelEntity* BodyHandle(KernelBody* body, const TopoDS_Shape& sub, int kind);
// Deletes a body with its handles (never through the CSG seam, which may hold another kernel).
void BodyDelete(KernelBody* body);
// The kernel's resolution (lengths below it count as zero).
double Resolution();
// A text of the message file, the fallback when the file is not loaded or lacks it.
const char* MessageText(int group, int item, const char* fallback);
// Records a builder's failure under kKernelNotDone with text and gives that status.
KernelStatus NotDone(const char* text);
// The progress indicator that polls for a break during the booleans; UserBreak answers
// KernelInterruptPoll.
struct BreakProgress;
// Writes the kernel's messages to the console (installed by the session).
void PrinterInstall();
void PrinterRemove();
// KernelBoolean with its failure reported under (638, messageItem).
int BooleanReported(int type, KernelBody** tool, KernelBody** blank, int messageItem, const char* fallback);
// The kernel behind the CSG seam (installed by the session).
CsgKernel* CsgAdapter();

gp_Pnt Pnt(const Point3& p);
Point3 P3(const gp_Pnt& p);
// The plane of a planar face as it faces (turned for a reversed face): a point on it and its unit normal;
// false for a face of another surface.
bool FacePlaneOf(const TopoDS_Face& face, gp_Pnt* point, gp_Dir* normal);
// The ellipse about centre (a circle for ratio 1) with minor axis ratio x (normal x major); the ratio is
// at most 1 (the kernel's ellipses have the major radius first).
Handle(Geom_Curve) EllipseOf(const Point3& centre, const Vector3& normal, const Vector3& major, double ratio);
// An edge of the curve over exactly [s, e], its vertices at the curve's points there: one vertex when the
// two lie within tolerance. The range is kept as given, also on a periodic curve (where e is moved by whole
// periods into (s, s + period]). Throws a Standard_Failure (run it inside KernelTrap) when there is no curve,
// or the range of a curve that is not periodic is empty or leaves the curve.
TopoDS_Edge EdgeOnRange(const Handle(Geom_Curve) & curve, double s, double e, double tolerance);
// Puts fresh in place of the edge's shape (oriented as the old one), in its body when it has one: the
// body's handles and attributes follow.
void EdgeReplace(KernelEntity* edge, const TopoDS_Shape& fresh);

// The curve of a curve entity's edge as the edge sees it: parameters along the edge are the curve's,
// negated for a reversed edge (the curve range [first, last] reads [-last, -first] along the edge).
struct CurveView {
    KernelEntity* edge = nullptr;
    TopoDS_Edge shape;
    Handle(Geom_Curve) curve;        // as the edge holds it
    Handle(Geom_Curve) basis;        // without trimming
    double first = 0.0, last = 0.0;  // the curve range
    bool reversed = false;
    double start = 0.0, end = 0.0;  // the edge range
    bool periodic = false;
    double period = 0.0;
    double ToCurve(double t) const { return reversed ? -t : t; }
    double FromCurve(double u) const { return reversed ? -u : u; }
    // A periodic curve's parameter moved by whole periods into the edge range; others clamped to it.
    double IntoRange(double t) const;
};
// False when the entity is no curve body or edge, or its edge has no curve.
bool CurveViewOf(KernelEntity* entity, CurveView* out);

}  // namespace kernel_detail
}  // namespace drafter
