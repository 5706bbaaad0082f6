// Kernel bodies over Open CASCADE: records and handles, copy, delete, transform, boxes, booleans, join,
// wires from points, and the topology facts the query layer reads.
//
// A body is a compound whose children are its lumps (solids, shells, faces) and its wires. Every operation
// that makes new shapes carries the body's handles and attributes through the operation's history, so that
// a handle keeps naming "the same" sub-entity (null shape when it was deleted).
#include <BOPAlgo_Alerts.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_SStream.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "geometry/tolerance.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {

// --- Handle index --------------------------------------------------------------------------------------

namespace {

// Locations compared with the common case (both the identity) decided inline.
bool SameLocation(const TopLoc_Location& a, const TopLoc_Location& b) {
    // An identity location is settled by its flag, so IsEqual runs only when neither location is
    // the identity.
    if (a.IsIdentity()) return b.IsIdentity();
    return !b.IsIdentity() && a.IsEqual(b);
}

}  // namespace

// Linear probing from the slot the pointer hashes to. The mask works because Grow keeps the size a
// power of two, and the loop ends because Bind keeps at least half of the slots empty. Orientation
// takes no part in the match, so a sub-shape and its reversed twin lead to the same handle.
KernelEntity* KernelHandles::Find(const TopoDS_TShape* tshape, const TopLoc_Location& location) const {
    if (slots_.empty() || !tshape) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(tshape);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.tshape) return nullptr;
        if (slot.tshape == tshape && SameLocation(slot.location, location)) return slot.handle;
    }
}

// Writes the pair into both the table and the open-addressed index. The slot keeps a bare TShape
// pointer, and the key in the table is what holds that TShape alive, so the two must be filled and
// cleared together.
void KernelHandles::Bind(const TopoDS_Shape& sub, KernelEntity* handle) {
    table_.Bind(sub, handle);
    const TopoDS_TShape* tshape = sub.TShape().get();
    if (!tshape) return;  // a null shape: the table holds it, nothing can find it by its parts
    // Keeps the index at most half full, and creates it on the first bind. With 64 slots the 32nd
    // entry still fits (64 > 64 is false) and the 33rd doubles the index to 128. The test comes
    // before the probe, so the loop below is sure to meet an empty slot.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(tshape);; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        // The entry goes into the first empty slot on its probe path, because Find gives up at the
        // first empty slot it meets.
        if (!slot.tshape) {
            slot.tshape = tshape;
            slot.handle = handle;
            slot.location = sub.Location();
            ++used_;
            return;
        }
        // The same sub-shape bound again: the handle is replaced in place and used_ stays as it
        // is. The former handle is not deleted here.
        if (slot.tshape == tshape && SameLocation(slot.location, sub.Location())) {
            slot.handle = handle;
            return;
        }
    }
}

// Doubles the index, or starts it at 64 slots, and places each entry anew since its home slot
// depends on the mask. used_ does not change. The old entries are distinct already, so the
// reinsertion looks for an empty slot without comparing keys.
void KernelHandles::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 64 : old.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (!slot.tshape) continue;
        std::size_t i = SlotOf(slot.tshape);
        while (slots_[i].tshape) i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

// Forgets the bindings without deleting the handles they point to. Carry depends on this: it has
// already collected the surviving handles elsewhere when it clears the table.
void KernelHandles::Clear() {
    table_.Clear();
    slots_.clear();
    used_ = 0;
}

// Consistency check between table and index: every non-null key must be found with the same
// handle, and the counts must match, which rules out stray slots that no key of the table accounts
// for.
bool KernelHandles::IndexAgrees() const {
    std::size_t bound = 0;
    for (KernelHandleTable::Iterator it(table_); it.More(); it.Next()) {
        // Bind puts a null shape into the table alone, so it must not be counted against the
        // index.
        if (it.Key().IsNull()) continue;
        ++bound;
        if (Find(it.Key()) != it.Value()) return false;
    }
    std::size_t filled = 0;
    for (const Slot& slot : slots_) filled += slot.tshape ? 1 : 0;
    return filled == bound && used_ == bound;
}

// --- Records -------------------------------------------------------------------------------------------

KernelBody::~KernelBody() {
    // The body owns its live handles, the retired ones, the attribute chains and the topology
    // cache. A handle pointer held by a caller therefore ends with the body, including one whose
    // sub-entity was deleted long before.
    for (KernelHandleTable::Iterator it(handles.Table()); it.More(); it.Next()) delete it.Value();
    for (KernelEntity* handle : retired) delete handle;
    for (KernelAttributeTable::Iterator it(attributes); it.More(); it.Next())
        KernelAttributeChainDelete(static_cast<ProgramAttributeBase*>(it.Value()));
    delete topologyCache;
}

// To be called after shape has been replaced. The box and the facts are computed on demand and
// remembered, so without this call the queries would go on answering for the former shape.
void KernelBody::ShapeChanged() {
    boxed = false;
    box.SetVoid();
    FactsForget();
}

// Drops what was derived from the shape except the box. Carry calls it on its own too, because
// firstWireEdge is a handle and may move to another body or retire while the shape is still the
// old one.
void KernelBody::FactsForget() {
    delete topologyCache;
    topologyCache = nullptr;
    topologyKnown = false;
    topology = KernelBodyTopology();
    firstWireEdgeKnown = false;
    firstWireEdge = nullptr;
    countsKnown = false;
    checkedShape.Nullify();
}

namespace kernel_detail {

// A COMPSOLID counts as one lump however many solids it holds, since only the type of the piece is
// looked at.
bool IsLump(TopAbs_ShapeEnum type) {
    return type == TopAbs_SOLID || type == TopAbs_COMPSOLID || type == TopAbs_SHELL || type == TopAbs_FACE;
}

// Adds the non-compound pieces of shape to compound (loose edges as one-edge wires).
void AddFlat(BRep_Builder& builder, TopoDS_Compound& compound, const TopoDS_Shape& shape) {
    // A null shape adds nothing, so flattening it gives an empty compound.
    if (shape.IsNull()) return;
    if (shape.ShapeType() == TopAbs_COMPOUND) {
        // The iterator composes the location and orientation of the parent into each child, so
        // pieces taken out of nested compounds stay where they were.
        for (TopoDS_Iterator it(shape); it.More(); it.Next()) AddFlat(builder, compound, it.Value());
    } else if (shape.ShapeType() == TopAbs_EDGE) {
        // An edge is wrapped because the rest of the code looks for curves in wires among the
        // direct children. Loose vertices fall through both branches below and are dropped.
        builder.Add(compound, BRepBuilderAPI_MakeWire(TopoDS::Edge(shape)).Wire());
    } else if (shape.ShapeType() != TopAbs_VERTEX) {
        builder.Add(compound, shape);
    }
}

// The result is a compound in every case, even for a single solid or a null shape. The topology
// count, the join and the search for the first wire rely on this and look at direct children
// without descending.
TopoDS_Shape Flattened(const TopoDS_Shape& shape) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    AddFlat(builder, compound, shape);
    return compound;
}

// 1 when the follow-up merge of split faces left a sound result: every face it made (one not in the
// boolean's own result) has a boundary, passes the kernel's check and bounds positive area, and every solid
// encloses positive volume. Where the operands touch (a body inside another, tangent to its faces), the split
// pieces of a closed surface (sphere, torus) are merged into one face with no edges at all: such a body
// measures inside out, fails the check, or is taken as empty by the next boolean.
bool MergeSound(const TopoDS_Shape& unmerged, const TopoDS_Shape& merged) {
    // The map compares shapes by TShape and location, not orientation, so a face that was merely
    // turned over still counts as an old one and is skipped below.
    TopTools_MapOfShape before;
    for (TopExp_Explorer ex(unmerged, TopAbs_FACE); ex.More(); ex.Next()) before.Add(ex.Current());
    bool changed = false;
    for (TopExp_Explorer ex(merged, TopAbs_FACE); ex.More(); ex.Next()) {
        if (before.Contains(ex.Current())) continue;
        changed = true;
        // A face without edges is refused before the costlier check and the area integral.
        if (!TopExp_Explorer(ex.Current(), TopAbs_EDGE).More()) return false;
        if (!BRepCheck_Analyzer(ex.Current()).IsValid()) return false;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(ex.Current(), props);
        if (props.Mass() <= 0.0) return false;
    }
    // Nothing was merged into a new face, so the solids have the faces the boolean gave them and
    // the volume integrals can be skipped.
    if (!changed) return true;
    for (TopExp_Explorer ex(merged, TopAbs_SOLID); ex.More(); ex.Next()) {
        GProp_GProps props;
        BRepGProp::VolumeProperties(ex.Current(), props);
        if (props.Mass() <= 0.0) return false;
    }
    return true;
}

// The caller owns the body returned. Flattening here is what gives a new body the compound layout
// described at the top.
KernelBody* BodyNew(const TopoDS_Shape& shape) {
    return new KernelBody(Flattened(shape));
}

void BodyDelete(KernelBody* body) {
    delete body;
}

double Resolution() {
    return Precision::Confusion();
}

// Finds or makes the handle of a sub-shape, so repeated queries give the same pointer. The kind is
// used only when the handle is made; one found keeps the kind it has. The new handle belongs to
// the body and must not be deleted by the caller.
KernelEntity* BodyHandle(KernelBody* body, const TopoDS_Shape& sub, int kind) {
    if (KernelEntity* found = body->handles.Find(sub)) return found;
    KernelEntity* handle = new KernelEntity(kind, body, sub);
    body->handles.Bind(sub, handle);
    return handle;
}

// Binds the carried chains in to, merged by class with chains already there.
void CarryTo(KernelBody* to, const KernelAttributeTable& carried) {
    // Ownership of the chains passes to the target body. The chain already there is the first
    // argument of the merge, so it has precedence over the carried one.
    for (KernelAttributeTable::Iterator it(carried); it.More(); it.Next()) {
        if (Standard_Address* there = to->attributes.ChangeSeek(it.Key()))
            *there = KernelAttributeChainMerge(static_cast<ProgramAttributeBase*>(*there),
                                               static_cast<ProgramAttributeBase*>(it.Value()));
        else
            to->attributes.Bind(it.Key(), it.Value());
    }
}

// The colour tags of sub-entities an operation split: every piece after the first (which the carry
// serves) gets a tag of the same value; fit data stays with the first piece only.
using SplitTags = std::vector<std::pair<TopoDS_Shape, int>>;

// Has to run before Carry, which empties the attribute table of the body. For a tagged face split
// into three pieces, ImageIn gives the first piece to Carry and this adds the second and third to
// the list. The value is copied, as the attribute itself may be moved or deleted by then.
template <class Builder>
void SplitTagsOf(KernelBody* body, Builder& builder, SplitTags* out) {
    for (KernelAttributeTable::Iterator it(body->attributes); it.More(); it.Next()) {
        TagAttribute* tag = nullptr;
        for (auto* a = static_cast<ProgramAttributeBase*>(it.Value()); a && !tag; a = a->Next())
            tag = TagAttributeOf(a);
        // A deleted sub-shape has no pieces. One that is unchanged has an empty Modified list, so
        // it adds nothing either.
        if (!tag || builder.IsDeleted(it.Key())) continue;
        const TopTools_ListOfShape& pieces = builder.Modified(it.Key());
        bool first = true;
        for (TopTools_ListIteratorOfListOfShape piece(pieces); piece.More(); piece.Next()) {
            if (!first) out->emplace_back(piece.Value(), tag->Value());
            first = false;
        }
    }
}

// Runs after the carries, so that a piece which already received a tag through them keeps it. The
// probe is a temporary entity on the stack that names the piece for the attribute calls, which
// spares binding a handle for it.
void SplitTagsApply(KernelBody* body, const SplitTags& tags) {
    for (const auto& [shape, value] : tags) {
        KernelEntity probe(kKernelKindFace, body, shape);
        if (KernelAttributeFind(&probe, kTagAttributeId)) continue;
        if (ProgramAttributeBase* tag = TagAttribute(value).Duplicate()) KernelAttributeAttach(&probe, tag);
    }
}

// The history of an operation: what a sub-shape became (null when it was deleted). The attributes of
// from go to the images of their sub-shapes in to: duplicated when from lives on (a copy), moved
// otherwise (an operation in place, or from is deleted next); an attribute whose sub-shape is gone, or
// whose image already has one, is deleted.
template <class Map>
void Carry(KernelBody* from, KernelBody* to, bool moveHandles, Map map, bool duplicate = false) {
    // The images are gathered in a table of their own: from and to may be the same body, and
    // binding images into the table being walked would disturb the walk and mix old keys with new
    // ones.
    KernelAttributeTable carried;
    for (KernelAttributeTable::Iterator it(from->attributes); it.More(); it.Next()) {
        auto* chain = static_cast<ProgramAttributeBase*>(it.Value());
        if (duplicate) chain = KernelAttributeChainDuplicate(chain);
        if (!chain) continue;
        const TopoDS_Shape image = map(it.Key());
        if (image.IsNull()) {
            KernelAttributeChainDelete(chain);
        } else if (Standard_Address* there = carried.ChangeSeek(image)) {
            // Two sub-entities merged: the one met first keeps its attributes, the other adds the classes
            // the first lacks.
            *there = KernelAttributeChainMerge(static_cast<ProgramAttributeBase*>(*there), chain);
        } else {
            carried.Bind(image, chain);
        }
    }
    // Cleared without deleting, as each chain is now either in carried or already deleted. It must
    // come before CarryTo: when from and to are one body, the old keys would otherwise stay beside
    // the images and own the same chains twice.
    if (!duplicate) from->attributes.Clear();
    CarryTo(to, carried);
    // Without the move the handles stay bound in from. After a copy they go on naming the
    // original; in a boolean or a join they are deleted with the consumed body.
    if (!moveHandles) return;
    // The handles move or retire: a remembered first wire edge may no longer be from's.
    from->FactsForget();
    to->FactsForget();
    KernelHandleTable handles;
    for (KernelHandleTable::Iterator it(from->handles.Table()); it.More(); it.Next()) {
        KernelEntity* handle = it.Value();
        const TopoDS_Shape image = map(it.Key());
        handle->owner = to;
        // One handle per image. If faces F1 and F2 both became G, the handle met first takes G and
        // the other retires. The table of to is consulted only when it is another body, because in
        // place it still holds the old bindings and an unchanged sub-shape would be taken for a
        // duplicate.
        if (!image.IsNull() && !handles.IsBound(image) && (from == to || !to->handles.IsBound(image))) {
            handle->shape = image;
            handles.Bind(image, handle);
        } else {
            handle->kind = kKernelKindNone;  // deleted or merged: the handle names nothing any more
            handle->shape.Nullify();
            // Retired and not deleted: callers may still hold the pointer, and can see from its
            // kind that it names nothing. It is freed with the body.
            to->retired.Append(handle);
        }
    }
    // The old bindings go before the new ones are written, since in place both are the same table.
    from->handles.Clear();
    for (KernelHandleTable::Iterator it(handles); it.More(); it.Next())
        to->handles.Bind(it.Key(), it.Value());
}

// The first image of a sub-shape in a builder's history, the shape itself when unchanged.
template <class Builder>
TopoDS_Shape ImageIn(Builder& builder, const TopoDS_Shape& shape) {
    // A null image is the sign for Carry to delete the attributes and retire the handle.
    if (builder.IsDeleted(shape)) return TopoDS_Shape();
    const TopTools_ListOfShape& modified = builder.Modified(shape);
    // Only the first piece of a split sub-shape is returned, so handles and attributes follow one
    // piece; SplitTagsOf looks after the tags of the others. An empty list means the operation
    // left the shape as it was.
    return modified.IsEmpty() ? shape : modified.First();
}

template <class Algo>
std::string ErrorsOf(const Algo& algo) {
    // Collects the alerts of the algorithm as text and trims trailing newlines and blanks. A fixed
    // sentence stands in when the algorithm gave no text.
    Standard_SStream stream;
    algo.DumpErrors(stream);
    std::string text = stream.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? std::string("the boolean operation failed") : text;
}

// The progress indicator of the booleans: its break answer is the interrupt poll's (latched).
struct BreakProgress : Message_ProgressIndicator {
    bool broken = false;
    Standard_Boolean UserBreak() override {
        // Once the poll has said yes it is not asked again, so a later no cannot withdraw the
        // break halfway through the operation.
        if (!broken && KernelInterruptPoll()) broken = true;
        return broken;
    }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}
};

gp_Pnt Pnt(const Point3& p) {
    return gp_Pnt(p.x, p.y, p.z);
}

Point3 P3(const gp_Pnt& p) {
    return Point3(p.X(), p.Y(), p.Z());
}

// Gives the plane of a face with the normal on the side the face looks to. False when the face has
// no surface or a curved one, and then the outputs are left untouched.
bool FacePlaneOf(const TopoDS_Face& face, gp_Pnt* point, gp_Dir* normal) {
    if (BRep_Tool::Surface(face).IsNull()) return false;
    BRepAdaptor_Surface surface(face, Standard_False);
    if (surface.GetType() != GeomAbs_Plane) return false;
    const gp_Pln plane = surface.Plane();
    // The normal is taken as X cross Y and not from the axis of the plane: in a left-handed frame,
    // as a mirrored plane has, the two point in opposite directions, and the surface normal
    // follows X and Y.
    gp_Dir n = plane.Position().XDirection().Crossed(plane.Position().YDirection());
    if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
    *point = plane.Location();
    *normal = n;
    return true;
}

// For a reflection the first two columns are negated, which keeps the matrix a proper rotation,
// and the negative scale turns the signs back. With the identity rotation, a reflection and scale
// 2, the matrix is diag(-1, -1, 1) and the factor -2, together diag(2, 2, -2): a mirror in z,
// doubled. The translation is not scaled.
gp_Trsf TrsfOf(const KernelTransform& t) {
    // A reflection is a negative scale: scale * matrix = s * R * mirror-z with matrix = R * rot-z(pi).
    const bool reflect = (t.flags & kKernelTransformReflected) != 0;
    const double f = reflect ? -1.0 : 1.0;
    const double(&r)[3][3] = t.rotation;
    gp_Trsf trsf;
    trsf.SetValues(f * r[0][0], f * r[0][1], r[0][2], t.translation.x,  //
                   f * r[1][0], f * r[1][1], r[1][2], t.translation.y,  //
                   f * r[2][0], f * r[2][1], r[2][2], t.translation.z);
    const double scale = (t.flags & kKernelTransformScaled) ? t.scale : 1.0;
    if (reflect || scale != 1.0) trsf.SetScaleFactor(f * scale);
    return trsf;
}

// Counts the heap arrays KernelWireFromPoints has allocated so far. It is a running total of
// allocations, not the number alive, and is not lowered when an array is freed.
int g_workArrays = 0;

}  // namespace kernel_detail

namespace kd = kernel_detail;

// --- Entities ------------------------------------------------------------------------------------------

KernelEntity* KernelBodyEntity(KernelBody* body) {
    return body;
}

int KernelEntityKindOf(const KernelEntity* entity) {
    return entity ? entity->kind : kKernelKindNone;
}

// A body stands for itself, any other entity for its owner. The result is null for a free edge,
// such as KernelEdgeMake returns, since it has no owner.
KernelBody* KernelEntityBody(KernelEntity* entity) {
    if (!entity) return nullptr;
    return entity->kind == kKernelKindBody ? static_cast<KernelBody*>(entity) : entity->owner;
}

// Deletes bodies and free entities; a null entity is a success with nothing to do. For a body this
// also frees its handles and attributes through the destructor.
int KernelDeleteEntity(KernelEntity* entity) {
    if (!entity) return kModelOk;
    if (entity->owner) return kModelFailed;  // a handle lives and dies with its body
    delete entity;
    return kModelOk;
}

// --- Copy, transform, box, check -----------------------------------------------------------------------

int KernelCopyBody(KernelBody* body, KernelBody** out) {
    *out = nullptr;
    // No body copies to no body, and that counts as a success.
    if (!body) return kModelOk;
    // Declared outside the trapped block so that a copy already made can be deleted when carrying
    // the attributes fails.
    KernelBody* copy = nullptr;
    const KernelStatus status = KernelTrap("copy body", [&](KernelStatus*) {
        // The geometry is duplicated and the triangulation is left out, so the copy shares no
        // curves or surfaces with the original.
        BRepBuilderAPI_Copy builder(body->shape, Standard_True, Standard_False);
        copy = kd::BodyNew(builder.Shape());
        kd::Carry(
            body, copy, false, [&](const TopoDS_Shape& s) { return builder.ModifiedShape(s); }, true);
    });
    if (!KernelStatusOk(status, nullptr)) {
        delete copy;
        return kModelFailed;
    }
    *out = copy;
    return kModelOk;
}

// Moves the body in place: handles stay valid and name the transformed sub-entities. A matrix that
// cannot be split into rotation, scale and translation is refused before the body is touched.
int KernelApplyMatrix(KernelBody* body, const Matrix44& m) {
    if (!body) return kModelFailed;
    KernelTransform t;
    if (KernelTransformFromMatrix(&m, &t) != kModelOk) return kModelFailed;
    const KernelStatus status = KernelTrap("transform body", [&](KernelStatus*) {
        // The copy merges the transform into the geometry (a scaled or mirrored location is not allowed).
        BRepBuilderAPI_Transform builder(body->shape, kd::TrsfOf(t), Standard_True);
        const TopoDS_Shape result = kd::Flattened(builder.Shape());
        kd::Carry(body, body, true, [&](const TopoDS_Shape& s) { return builder.ModifiedShape(s); });
        // Carry has only moved the attributes to the new sub-shapes. What they hold in coordinates
        // or lengths has to follow the transform separately, which each attribute does for itself.
        for (KernelAttributeTable::Iterator it(body->attributes); it.More(); it.Next())
            for (auto* a = static_cast<ProgramAttributeBase*>(it.Value()); a; a = a->Next()) a->Transform(t);
        body->shape = result;
        body->ShapeChanged();
    });
    return KernelStatusOk(status, nullptr) ? kModelOk : kModelFailed;
}

// Applies the same decomposition as KernelApplyMatrix to a cache, so both accept and refuse the
// same matrices.
int KernelTransformCache(BodyCache* cache, const Matrix44& m, int flag) {
    KernelTransform t;
    if (KernelTransformFromMatrix(&m, &t) != kModelOk) return kModelFailed;
    BodyCacheTransform(cache, t, flag);
    return kModelOk;
}

namespace kernel_detail {

// The body's box, computed once (loose: the optimal box without triangulation or enlargement).
bool BodyBoxed(KernelBody* body) {
    // Only a success is remembered. A body with nothing to enclose gives a void box, which is
    // reported as a failure and tried again at the next call.
    if (!body->boxed) {
        KernelTrap("box of body", [&](KernelStatus*) {
            Bnd_Box box;
            BRepBndLib::AddOptimal(body->shape, box, Standard_False, Standard_False);
            if (!box.IsVoid()) {
                body->box = box;
                body->boxed = true;
            }
        });
    }
    return body->boxed;
}

}  // namespace kernel_detail

// Both corners are set to the default point first. A null body is a success with those values,
// while a body without a box is a failure.
int KernelBodyBox(KernelBody* body, Point3* low, Point3* high) {
    *low = Point3();
    *high = Point3();
    if (!body) return kModelOk;
    if (!kd::BodyBoxed(body)) return kModelFailed;
    double x0, y0, z0, x1, y1, z1;
    // Get throws on a void box and stands outside a trap here, so it relies on BodyBoxed accepting
    // only boxes that are not void.
    body->box.Get(x0, y0, z0, x1, y1, z1);
    *low = Point3(x0, y0, z0);
    *high = Point3(x1, y1, z1);
    return kModelOk;
}

// Gives the box as low x, y, z then high x, y, z, in the given frame or in world axes when any
// part of the frame is missing. The outputs are zero on failure.
int KernelBodyBoxInFrame(KernelBody* body, const Point3* origin, const Vector3* x, const Vector3* y,
                         double out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 0.0;
    if (!body || !kd::BodyBoxed(body)) return kModelFailed;
    Bnd_Box box = body->box;
    if (origin && x && y) {
        const KernelStatus status = KernelTrap("box in frame", [&](KernelStatus*) {
            // The z axis is x cross y: (1,0,0) and (0,1,0) give (0,0,1). The vectors need not have
            // unit length, and y only settles the plane, as the frame derives its own y from z and
            // x. Parallel vectors give a zero direction, which throws inside the trap and ends as
            // a failure.
            const gp_Ax3 frame(
                kd::Pnt(*origin),
                gp_Dir(x->y * y->z - x->z * y->y, x->z * y->x - x->x * y->z, x->x * y->y - x->y * y->x),
                gp_Dir(x->x, x->y, x->z));
            gp_Trsf toFrame;
            toFrame.SetTransformation(frame);  // world to frame coordinates
            // The world box is turned, not the body measured again, so the result encloses the
            // body but can be loose. A sphere of radius 1 has a box of -1 to 1; in a frame turned
            // by 45 degrees about z it reads about -1.414 to 1.414 in x and y.
            box = box.Transformed(toFrame);
        });
        if (status.code != kKernelOk) return kModelFailed;
    }
    box.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
    return kModelOk;
}

// A null body passes the check. An invalid one is turned into an error status, so it is reported
// in the same way as a failure inside the kernel.
int KernelBodyCheck(KernelBody* body) {
    if (!body) return kModelOk;
    KernelStatus status = KernelTrap("check body", [&](KernelStatus* s) {
        if (!BRepCheck_Analyzer(body->shape).IsValid()) *s = kd::NotDone("the body is not valid");
    });
    return KernelStatusOk(status, nullptr) ? kModelOk : kModelFailed;
}

void KernelResetState() {
    // The kernel keeps no state between operations: an empty block keeps the bracket of the call.
    KernelTrap("reset state", [](KernelStatus*) {});
}

// --- Booleans and join ---------------------------------------------------------------------------------

int KernelBoolean(int type, KernelBody** tool, KernelBody** blank) {
    return kd::BooleanReported(type, tool, blank, 5, "The boolean operation failed.");
}

// Combines tool into blank. On success the tool is consumed and blank holds the result, or null
// when nothing is left. On a failed or interrupted boolean both operands stay with the caller,
// with their attributes and handles, because those returns come before the first Carry.
int kernel_detail::BooleanReported(int type, KernelBody** tool, KernelBody** blank, int messageItem,
                                   const char* fallback) {
    // A missing operand counts as an empty body. Union keeps whichever body exists, intersection
    // leaves nothing, and a subtraction leaves the blank as it is or, without a blank, discards
    // the tool. The pointer to the tool is null afterwards in each case.
    if (!*tool || !*blank) {
        if (type == kCsgOpUnion) {
            if (*tool) *blank = *tool;
        } else if (type == kCsgOpIntersect) {
            kd::BodyDelete(*tool);
            kd::BodyDelete(*blank);
            *blank = nullptr;
        } else if (!*blank) {
            kd::BodyDelete(*tool);
        }
        *tool = nullptr;
        return kModelOk;
    }
    if ((*tool)->kind != kKernelKindBody || (*blank)->kind != kKernelKindBody) return kModelFailed;
    KernelBody* a = *blank;
    KernelBody* b = *tool;
    TopoDS_Shape result;
    KernelBusyBegin(1);
    kd::BreakProgress* progress = new kd::BreakProgress();
    // The handle owns the indicator by reference count. The bare pointer beside it is kept to read
    // broken after the build and is valid as long as this handle lives.
    Handle(Message_ProgressIndicator) indicator = progress;
    KernelStatus status = KernelTrap("boolean", [&](KernelStatus* s) {
        // The faces and edges split on the way are merged, unless a trial merge of a copy spoils the result:
        // then the boolean keeps its own result unmerged (one boolean either way).
        {
            // One object per operation, with op pointing at the chosen one. They have to outlive
            // the carries below, which ask op for its history. Any type other than union and
            // intersection is a subtraction.
            BRepAlgoAPI_BooleanOperation* op = nullptr;
            BRepAlgoAPI_Fuse fuse;
            BRepAlgoAPI_Common common;
            BRepAlgoAPI_Cut cut;
            op = type == kCsgOpUnion       ? static_cast<BRepAlgoAPI_BooleanOperation*>(&fuse)
                 : type == kCsgOpIntersect ? static_cast<BRepAlgoAPI_BooleanOperation*>(&common)
                                           : static_cast<BRepAlgoAPI_BooleanOperation*>(&cut);
            TopTools_ListOfShape arguments, tools;
            // The order matters for a subtraction: the blank is the argument and the tool is taken
            // away from it.
            arguments.Append(a->shape);
            tools.Append(b->shape);
            op->SetArguments(arguments);
            op->SetTools(tools);
            op->SetRunParallel(KernelSettingGet("parallel") != 0);
            op->Build(indicator->Start());
            // Tested before the general errors, because a break also leaves an error in the
            // algorithm and would otherwise be reported as a failed boolean instead of an
            // interrupt.
            if (progress->broken || op->HasError(STANDARD_TYPE(BOPAlgo_AlertUserBreak))) {
                *s = KernelStatus{kKernelInterrupted, 0};
                return;
            }
            if (!op->IsDone() || op->HasErrors()) {
                *s = kd::NotDone(kd::ErrorsOf(*op).c_str());
                return;
            }
            {
                // The merge's own failure is ignored: the result stays as the boolean left it.
                const TopoDS_Shape unmerged = op->Shape();
                // Stays false when the trial throws, so an exception and an unsound merge lead to
                // the same outcome: the faces remain split.
                bool sound = false;
                try {
                    ShapeUpgrade_UnifySameDomain trial(unmerged, true, true, false);
                    trial.Build();
                    sound = kd::MergeSound(unmerged, trial.Shape());
                } catch (const Standard_Failure&) {
                }
                if (sound) {
                    try {
                        // The merge is repeated through the operation and the shape of the trial
                        // is not used, because SimplifyResult also brings the history up to date.
                        // The carries then map the faces of the operands to the merged faces.
                        op->SimplifyResult();
                    } catch (const Standard_Failure&) {
                    }
                }
            }
            // Read again after the merge, since SimplifyResult replaces the shape held by the
            // operation.
            result = op->Shape();
            KernelBody* target = a;
            TopoDS_Shape flat = kd::Flattened(result);
            kd::SplitTags splitTags;
            // The tags of both operands are collected before either carry, as Carry clears the
            // attribute tables they are read from.
            kd::SplitTagsOf(a, *op, &splitTags);
            kd::SplitTagsOf(b, *op, &splitTags);
            // The blank is carried in place and keeps its handles. The tool hands over its
            // attributes only, and its handles are deleted with it further down.
            kd::Carry(a, target, true, [&](const TopoDS_Shape& x) { return kd::ImageIn(*op, x); });
            kd::Carry(b, target, false, [&](const TopoDS_Shape& x) { return kd::ImageIn(*op, x); });
            kd::SplitTagsApply(target, splitTags);
            target->shape = flat;
            target->ShapeChanged();
            return;
        }
    });
    // No return stands between the begin and this end; the block above leaves through its status,
    // so the two calls stay paired.
    KernelBusyEnd();
    if (status.code == kKernelInterrupted) return kModelInterrupted;
    if (status.code != kKernelOk) {
        KernelStatusOk(status, kd::MessageText(kKernelSessionMessageGroup, messageItem, fallback));
        return kModelFailed;
    }
    kd::BodyDelete(*tool);
    *tool = nullptr;
    // A result without lumps and wires, such as the intersection of two boxes that lie apart, is
    // no body at all: the blank is deleted and its pointer cleared, and the call still succeeds.
    KernelBodyTopology topology;
    KernelBodyTopologyOf(a, &topology);
    if (topology.lumps == 0 && topology.wires == 0) {
        kd::BodyDelete(a);
        *blank = nullptr;
    }
    return kModelOk;
}

// Puts the content of a into b and deletes a, together with the handles of a. No boolean is made,
// so overlapping solids stay separate lumps. On failure a is not deleted. A body cannot be joined
// with itself, as it would be deleted after receiving its own content.
int KernelJoinBodies(KernelBody* a, KernelBody* b) {
    if (!a || !b || a == b) return kModelFailed;
    const KernelStatus status = KernelTrap("join bodies", [&](KernelStatus*) {
        BRep_Builder builder;
        TopoDS_Compound joined;
        builder.MakeCompound(joined);
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape();
        // The pieces of b come first, so its lumps stand ahead of those of a in the joined
        // compound.
        for (const KernelBody* body : {b, a}) {
            for (TopoDS_Iterator it(body->shape); it.More(); it.Next()) {
                if (it.Value().ShapeType() == TopAbs_WIRE) {
                    // Wires are taken apart into their edges in the order of travel, so that edges
                    // of both bodies can be connected afresh.
                    for (BRepTools_WireExplorer ex(TopoDS::Wire(it.Value())); ex.More(); ex.Next())
                        edges->Append(ex.Current());
                } else {
                    builder.Add(joined, it.Value());
                }
            }
        }
        if (!edges->IsEmpty()) {
            // Wires that meet at their ends become one wire.
            Handle(TopTools_HSequenceOfShape) wires;
            // Ends are matched by distance and need not share a vertex. A wire from (0,0) to (1,0)
            // and another from (1,0) to (1,1) come out as one wire of two edges.
            ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, Precision::Confusion(), Standard_False,
                                                          wires);
            for (int i = 1; i <= wires->Length(); ++i) builder.Add(joined, wires->Value(i));
        }
        // The sub-shapes are taken over as they are, so the attributes of a keep their keys. The
        // handles are not moved.
        kd::Carry(a, b, false, [](const TopoDS_Shape& s) { return s; });
        b->shape = joined;
        b->ShapeChanged();
    });
    if (!KernelStatusOk(status, nullptr)) return kModelFailed;
    kd::BodyDelete(a);
    return kModelOk;
}

// --- Wires ---------------------------------------------------------------------------------------------

namespace kernel_detail {

// Up to this many points are converted in an array on the stack; a longer list takes one from the
// heap.
constexpr int kLocalPositions = 64;
const char* kPolylineEdgeText = "A straight edge of the wire could not be made.\n";
const char* kPolylineWireText = "The edges could not be joined into a wire.\n";

// Builds a wire body of edges made by edgeAt(i) for i < count.
template <class EdgeAt>
KernelStatus WireOfEdges(const char* name, int count, EdgeAt edgeAt, KernelBody** out) {
    // The body is made only after the last edge has joined, so a failed edge leaves out as the
    // caller set it. The wire is tested after each edge because an edge must touch what has been
    // built so far.
    return KernelTrap(name, [&](KernelStatus* s) {
        BRepBuilderAPI_MakeWire wire;
        for (int i = 0; i < count; ++i) {
            TopoDS_Edge edge;
            if (!edgeAt(i, &edge)) {
                *s = NotDone("an edge of the wire could not be made");
                return;
            }
            wire.Add(edge);
            if (!wire.IsDone()) {
                *s = NotDone("the edges do not join into one wire");
                return;
            }
        }
        *out = BodyNew(wire.Wire());
    });
}

}  // namespace kernel_detail

// Makes an open chain of n - 1 edges through the points; a closed outline has to repeat its first
// point at the end. When bulges is given it must hold n values, as the scan below reads the last
// one too, although no edge starts there.
int KernelWireFromPoints(int n, const Point3* points, const double* bulges, KernelBody** out) {
    *out = nullptr;
    if (n < 2) return kModelFailed;
    gp_Pnt local[kd::kLocalPositions];
    gp_Pnt* positions = local;
    if (n > kd::kLocalPositions) {
        positions = static_cast<gp_Pnt*>(MemAllocObject(sizeof(gp_Pnt) * static_cast<std::size_t>(n)));
        if (!positions) return kModelNoMemory;
        ++kd::g_workArrays;
        // The memory comes raw, so the points are constructed in place. They need no destructor,
        // and freeing the block at the end is enough.
        for (int i = 0; i < n; ++i) new (&positions[i]) gp_Pnt();
    }
    const double resolution = kd::Resolution();
    bool offPlane = false, bulged = false;
    for (int i = 0; i < n; ++i) {
        positions[i] = kd::Pnt(points[i]);
        if (std::fabs(points[i].z) > resolution) offPlane = true;
        if (bulges && std::fabs(bulges[i]) > resolution) bulged = true;
    }
    int result = kModelOk;
    // Points at z = 0 use the planar builder, with or without bulges. Points off that plane go to
    // the polyline builder, unless a bulge is set, since only the planar builder makes arcs.
    if (!offPlane || bulged) {
        // The planar builder: lines, and arcs where a bulge is set (bulge = tan of a quarter of the
        // included angle, positive counter-clockwise about +z).
        auto edgeAt = [&](int i, TopoDS_Edge* edge) {
            const gp_Pnt& p = positions[i];
            const gp_Pnt& q = positions[i + 1];
            const double b = bulges ? bulges[i] : 0.0;
            if (std::fabs(b) > resolution) {
                // The arc passes through the middle of the chord moved sideways by bulge times
                // half the chord. From (0,0) to (2,0) with bulge 1 the point is (1,-1): a half
                // circle, counter-clockwise about (1,0). A negative bulge puts the point on the
                // other side.
                const gp_Pnt mid(0.5 * (p.X() + q.X()) + 0.5 * b * (q.Y() - p.Y()),
                                 0.5 * (p.Y() + q.Y()) - 0.5 * b * (q.X() - p.X()), 0.5 * (p.Z() + q.Z()));
                GC_MakeArcOfCircle arc(p, mid, q);
                if (!arc.IsDone()) return false;
                BRepBuilderAPI_MakeEdge make(arc.Value());
                if (!make.IsDone()) return false;
                *edge = make.Edge();
                return true;
            }
            // Two successive points that coincide give no edge, and the whole wire fails.
            BRepBuilderAPI_MakeEdge make(p, q);
            if (!make.IsDone()) return false;
            *edge = make.Edge();
            return true;
        };
        const KernelStatus status = kd::WireOfEdges("planar wire", n - 1, edgeAt, out);
        if (!KernelStatusOk(status, nullptr)) result = kModelFailed;
    } else {
        result = KernelPolylineWire(n, points, out);
    }
    if (positions != local) MemFreeObject(positions);
    if (result != kModelOk) {
        kd::BodyDelete(*out);
        *out = nullptr;
    }
    return result;
}

// Makes the straight edges first, each in its own trap, and then the wire. An edge that cannot be
// made and edges that do not join are thus reported with different texts.
int KernelPolylineWire(int n, const Point3* positions, KernelBody** out) {
    *out = nullptr;
    if (n < 2) return kModelFailed;
    std::vector<TopoDS_Edge> edges;
    for (int i = 0; i + 1 < n; ++i) {
        KernelStatus status = KernelTrap("polyline edge", [&](KernelStatus* s) {
            BRepBuilderAPI_MakeEdge make(kd::Pnt(positions[i]), kd::Pnt(positions[i + 1]));
            if (!make.IsDone()) {
                *s = kd::NotDone("the two ends of a straight edge coincide");
                return;
            }
            edges.push_back(make.Edge());
        });
        if (!KernelStatusOk(status, kd::kPolylineEdgeText)) return kModelFailed;
    }
    KernelStatus status = kd::WireOfEdges(
        "polyline wire", static_cast<int>(edges.size()),
        [&](int i, TopoDS_Edge* edge) {
            *edge = edges[static_cast<std::size_t>(i)];
            return true;
        },
        out);
    if (!KernelStatusOk(status, kd::kPolylineWireText)) {
        kd::BodyDelete(*out);
        *out = nullptr;
        return kModelFailed;
    }
    return kModelOk;
}

int KernelWireWorkArraysAllocated() {
    return kd::g_workArrays;
}

// --- Primitive solids ----------------------------------------------------------------------------------

int KernelMakeBox(double x, double y, double z, KernelBody** out) {
    *out = nullptr;
    const KernelStatus status = KernelTrap("make box", [&](KernelStatus* s) {
        // The box is centred on the origin: with x = 4 it runs from -2 to 2.
        BRepPrimAPI_MakeBox make(gp_Pnt(-0.5 * x, -0.5 * y, -0.5 * z), x, y, z);
        make.Build();
        if (!make.IsDone()) {
            *s = kd::NotDone("no box");
            return;
        }
        *out = kd::BodyNew(make.Solid());
    });
    return status.code == kKernelOk && *out ? kModelOk : kModelFailed;
}

// A full sphere about the origin. As with the box, success needs both a good status and a body in
// out.
int KernelMakeSphere(double radius, KernelBody** out) {
    *out = nullptr;
    const KernelStatus status = KernelTrap("make sphere", [&](KernelStatus* s) {
        BRepPrimAPI_MakeSphere make(radius);
        make.Build();
        if (!make.IsDone()) {
            *s = kd::NotDone("no sphere");
            return;
        }
        *out = kd::BodyNew(make.Solid());
    });
    return status.code == kKernelOk && *out ? kModelOk : kModelFailed;
}

// --- Topology facts ------------------------------------------------------------------------------------

int KernelBodyTopologyOf(KernelBody* body, KernelBodyTopology* out) {
    *out = KernelBodyTopology();
    // Unlike the box query, a null body is a failure here, with the facts left at their defaults.
    if (!body) return kModelFailed;
    if (body->topologyKnown) {
        *out = body->topology;
        return kModelOk;
    }
    TopoDS_Shape firstWire;
    for (TopoDS_Iterator it(body->shape); it.More(); it.Next()) {
        const TopAbs_ShapeEnum type = it.Value().ShapeType();
        if (kd::IsLump(type)) ++out->lumps;
        // The count is tested before it is raised, so the first wire alone is remembered. Its
        // edges and closedness are read below.
        if (type == TopAbs_WIRE && out->wires++ == 0) firstWire = it.Value();
    }
    // The explorer visits occurrences, so a face shared by two solids is counted twice.
    for (TopExp_Explorer ex(body->shape, TopAbs_FACE); ex.More(); ex.Next()) ++out->faces;
    if (!firstWire.IsNull()) {
        for (TopExp_Explorer ex(firstWire, TopAbs_EDGE); ex.More(); ex.Next()) ++out->firstWireEdges;
        out->firstWireClosed = BRep_Tool::IsClosed(firstWire) ? 1 : 0;
    }
    body->topology = *out;
    body->topologyKnown = true;
    return kModelOk;
}

// Finds the one plane a body lies in. With faces, each must be planar and on the plane of the
// first, whose side gives the normal. A body without faces gets a plane fitted through its edges.
// The outputs are written only on success.
int KernelBodyPlane(KernelBody* body, Point3* outPoint, Vector3* outNormal) {
    if (!body) return kModelFailed;
    bool found = false;
    gp_Pln plane;
    const KernelStatus status = KernelTrap("plane of body", [&](KernelStatus*) {
        bool faces = false;
        for (TopExp_Explorer ex(body->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            BRepAdaptor_Surface surface(face, Standard_False);
            if (surface.GetType() != GeomAbs_Plane) {
                found = false;
                return;
            }
            gp_Pln facePlane = surface.Plane();
            // A reversed face looks against the axis of its surface, so the frame is turned to
            // make the normal point the way the face does.
            if (face.Orientation() == TopAbs_REVERSED) {
                gp_Ax3 frame = facePlane.Position();
                frame.ZReverse();
                facePlane.SetPosition(frame);
            }
            if (!faces) {
                plane = facePlane;
                faces = found = true;
                continue;
            }
            // Every further face on the first one's plane (either side).
            const gp_Dir a = plane.Axis().Direction();
            const gp_Dir b = facePlane.Axis().Direction();
            // IsParallel accepts opposite directions as well, which is why a face looking the
            // other way still agrees. A box fails at its second face, which is either square to
            // the first or at a distance from it.
            if (!a.IsParallel(b, Precision::Angular()) ||
                plane.Distance(facePlane.Location()) > Precision::Confusion()) {
                found = false;
                return;
            }
        }
        if (faces) return;
        // The last argument asks for a plane alone, so a curved surface through the edges is not
        // offered.
        BRepLib_FindSurface fit(body->shape, Precision::Confusion(), Standard_True);
        if (!fit.Found()) return;
        Handle(Geom_Plane) fitted = Handle(Geom_Plane)::DownCast(fit.Surface());
        if (fitted.IsNull()) return;
        // The fitted surface is given in its own location and has to be brought into body
        // coordinates.
        plane = fitted->Pln().Transformed(fit.Location().Transformation());
        found = true;
    });
    if (!KernelStatusOk(status, nullptr) || !found) return kModelFailed;
    const gp_Pnt p = plane.Location();
    const gp_Dir n = plane.Axis().Direction();
    *outPoint = Point3{p.X(), p.Y(), p.Z()};
    *outNormal = Vector3{n.X(), n.Y(), n.Z()};
    return kModelOk;
}

namespace kernel_detail {

// Looks at the first wire alone and gives the handle of the edge its travel starts with, making
// the handle if needed.
KernelEntity* FirstWireEdgeFound(KernelBody* body) {
    for (TopoDS_Iterator it(body->shape); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_WIRE) continue;
        // A wire of one edge (every curve entity's body) needs no ordering walk.
        TopoDS_Iterator edges(it.Value());
        if (edges.More() && edges.Value().ShapeType() == TopAbs_EDGE) {
            const TopoDS_Shape first = edges.Value();
            edges.Next();
            if (!edges.More()) return BodyHandle(body, first, kKernelKindEdge);
        }
        BRepTools_WireExplorer ex(TopoDS::Wire(it.Value()));
        if (ex.More()) return BodyHandle(body, ex.Current(), kKernelKindEdge);
        // The ordering walk may yield nothing on a wire that still has edges; then the first edge
        // in storage order serves.
        TopExp_Explorer any(it.Value(), TopAbs_EDGE);
        return any.More() ? BodyHandle(body, any.Current(), kKernelKindEdge) : nullptr;
    }
    return nullptr;
}

}  // namespace kernel_detail

KernelEntity* KernelBodyFirstWireEdge(KernelBody* body) {
    if (!body) return nullptr;
    // The flag is separate from the pointer, so that having no wire is remembered too and not
    // searched for again. FactsForget resets both.
    if (!body->firstWireEdgeKnown) {
        body->firstWireEdge = kd::FirstWireEdgeFound(body);
        body->firstWireEdgeKnown = true;
    }
    return body->firstWireEdge;
}

// Describes the curve under an edge. Start and end are parameters on the curve and are not swapped
// for a reversed edge; reversed says so instead. An edge without a 3D curve is a success with only
// its vertices and orientation filled.
int KernelEdgeCurveOf(const KernelEntity* edge, KernelEdgeCurve* out) {
    *out = KernelEdgeCurve();
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return kModelFailed;
    const TopoDS_Edge& e = TopoDS::Edge(edge->shape);
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(e, v1, v2);
    // Two distinct vertices give 2 and none gives 0. A closed edge, such as a full circle with the
    // same vertex at both ends, gives 1, and so does an edge with one end missing.
    out->vertices = v1.IsNull() && v2.IsNull() ? 0 : (v1.IsNull() || v2.IsNull() || v1.IsSame(v2)) ? 1 : 2;
    out->reversed = e.Orientation() == TopAbs_REVERSED ? 1 : 0;
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(e, first, last);
    if (curve.IsNull()) return kModelOk;
    out->start = first;
    out->end = last;
    out->periodic = curve->IsPeriodic() ? 1 : 0;
    out->period = curve->IsPeriodic() ? curve->Period() : 0.0;
    // Trimming is peeled off to reach the kind of the curve underneath. The range and the period
    // above were read before this, from the curve as the edge holds it.
    while (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
        curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();
    // A circle is reported as an ellipse of ratio 1. The major axis carries its length: radii 4
    // and 2 give a vector of length 4 and the ratio 0.5.
    auto conic = [&](const gp_Ax2& axes, double major, double minor) {
        out->kind = kKernelCurveEllipse;
        out->centre = kd::P3(axes.Location());
        out->normal = Vector3(axes.Direction().X(), axes.Direction().Y(), axes.Direction().Z());
        out->majorAxis = Vector3(axes.XDirection().X() * major, axes.XDirection().Y() * major,
                                 axes.XDirection().Z() * major);
        out->ratio = major > 0.0 ? minor / major : 0.0;
    };
    if (curve->IsKind(STANDARD_TYPE(Geom_Line))) {
        out->kind = kKernelCurveStraight;
    } else if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve)) {
        conic(circle->Position(), circle->Radius(), circle->Radius());
    } else if (Handle(Geom_Ellipse) ellipse = Handle(Geom_Ellipse)::DownCast(curve)) {
        conic(ellipse->Position(), ellipse->MajorRadius(), ellipse->MinorRadius());
    } else if (curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) ||
               curve->IsKind(STANDARD_TYPE(Geom_BezierCurve))) {
        out->kind = kKernelCurveSpline;
    } else {
        out->kind = kKernelCurveOther;
    }
    return kModelOk;
}

// The parameter is taken on the curve of the edge and is not checked against the range of the
// edge. Orientation plays no part.
int KernelEdgeEval(const KernelEntity* edge, double parameter, Point3* out) {
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return kModelFailed;
    double first = 0.0, last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge->shape), first, last);
    if (curve.IsNull()) return kModelFailed;
    *out = kd::P3(curve->Value(parameter));
    return kModelOk;
}

namespace kernel_detail {

void EdgeReplace(KernelEntity* edge, const TopoDS_Shape& made) {
    // Kept as a copy, because Carry overwrites the shape of this very handle.
    const TopoDS_Shape old = edge->shape;
    // The new edge takes the orientation of the old one, so a wire that uses it keeps its
    // direction.
    const TopoDS_Shape fresh = made.Oriented(old.Orientation());
    if (KernelBody* body = edge->owner) {
        Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape();
        reshape->Replace(old, fresh);
        const TopoDS_Shape result = reshape->Apply(body->shape);
        // Rebuilding the body also gives new wires and faces around the edge. Their handles and
        // attributes follow through the reshape, as do those of the edge.
        Carry(body, body, true, [&](const TopoDS_Shape& x) { return reshape->Value(x); });
        body->shape = result;
        body->ShapeChanged();
    }
    // A free edge has no body to carry it, so this line is what changes it.
    edge->shape = fresh;
}

}  // namespace kernel_detail

namespace kernel_detail {

TopoDS_Edge EdgeOnRange(const Handle(Geom_Curve) & curve, double s, double e, double tolerance) {
    // Built piece by piece: the kernel's edge maker would first move s and e of a periodic curve into its
    // first period, and the caller's range (an arc from -1 to 2) would read back a turn later.
    if (curve.IsNull()) throw Standard_Failure("no curve");
    if (curve->IsPeriodic()) {
        // The end moved by whole periods into (s, s + period], as the kernel moves it, but the start kept:
        // equal ends make a full turn.
        const double period = curve->Period();
        if (!(period > 0.0)) throw Standard_Failure("no period");
        // With period 2 pi, s = 3 and e = 1 move e to about 7.283, and s = e = 1 gives 1 + 2 pi, a
        // full turn. In the other direction s = 0 and e = 14 lose two periods and end at about
        // 1.434. The range -1 to 2 passes through unchanged.
        if (e <= s) e += period * (std::floor((s - e) / period) + 1.0);
        if (e > s + period + Precision::PConfusion()) e -= period * std::ceil((e - s) / period - 1.0);
    } else if (!(s < e) || s < curve->FirstParameter() - Precision::PConfusion() ||
               e > curve->LastParameter() + Precision::PConfusion()) {
        throw Standard_Failure("the range lies outside the curve");
    }
    const double vertexTolerance = Precision::Confusion();
    const gp_Pnt ps = curve->Value(s), pe = curve->Value(e);
    BRep_Builder builder;
    TopoDS_Vertex vs, ve;
    builder.MakeVertex(vs, ps, vertexTolerance);
    // The caller's tolerance decides whether the edge is closed, while the vertices themselves get
    // the kernel's precision.
    if (ps.SquareDistance(pe) > tolerance * tolerance)
        builder.MakeVertex(ve, pe, vertexTolerance);
    else
        ve = vs;  // a closed edge: one vertex at both ends
    TopoDS_Edge edge;
    builder.MakeEdge(edge, curve, vertexTolerance);
    // Forward marks the start and reversed the end. On a closed edge both are the same vertex, so
    // this orientation is the one thing that tells UpdateVertex which end a parameter belongs to.
    // It must be set before the vertices are added.
    vs.Orientation(TopAbs_FORWARD);
    ve.Orientation(TopAbs_REVERSED);
    builder.Add(edge, vs);
    builder.Add(edge, ve);
    builder.UpdateVertex(vs, s, edge, 0.0);
    builder.UpdateVertex(ve, e, edge, 0.0);
    builder.Range(edge, s, e);
    return edge;
}

}  // namespace kernel_detail

// Gives an edge new end parameters on its own curve, while the handle stays the same pointer. The
// new edge is built completely before EdgeReplace starts, so a range the curve does not allow
// leaves the body as it was.
int KernelEdgeRebuild(KernelEntity* edge, double s, double e, double tolerance) {
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return kModelFailed;
    const TopoDS_Edge old = TopoDS::Edge(edge->shape);
    const KernelStatus status = KernelTrap("move edge ends", [&](KernelStatus* st) {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(old, first, last);
        if (curve.IsNull()) {
            *st = kd::NotDone("the edge has no curve");
            return;
        }
        kd::EdgeReplace(edge, kd::EdgeOnRange(curve, s, e, tolerance));
    });
    return status.code == kKernelOk ? kModelOk : kModelFailed;
}

// --- Curve data ----------------------------------------------------------------------------------------

struct KernelCurveData {
    // Makes new and delete of this record use the memory manager of Open CASCADE.
    DEFINE_STANDARD_ALLOC
    Handle(Geom_Curve) curve;
    // The range is in parameters of the curve, not in lengths or points.
    double first = 0.0;
    double last = 0.0;
};

namespace kernel_detail {

// The major radius is the length of the major vector: (0,4,0) with ratio 0.5 gives radii 4 and 2.
// The ratio must not exceed 1, as an ellipse needs its major radius to be the larger one; exactly
// 1 gives a true circle. A zero normal or major vector throws, so callers stand inside a trap.
Handle(Geom_Curve)
    EllipseOf(const Point3& centre, const Vector3& normal, const Vector3& major, double ratio) {
    const double a = std::sqrt(major.x * major.x + major.y * major.y + major.z * major.z);
    const gp_Ax2 axes(Pnt(centre), gp_Dir(normal.x, normal.y, normal.z), gp_Dir(major.x, major.y, major.z));
    if (ratio == 1.0) return new Geom_Circle(axes, a);
    return new Geom_Ellipse(axes, a, a * ratio);
}

}  // namespace kernel_detail

// Returns null when the ellipse cannot be made, as the record is allocated only after the curve
// exists. The caller frees the record with KernelCurveDataFree.
KernelCurveData* KernelCurveDataEllipse(const Point3& centre, const Vector3& normal, const Vector3& major,
                                        double ratio, double start, double end) {
    KernelCurveData* data = nullptr;
    KernelTrap("ellipse record", [&](KernelStatus*) {
        Handle(Geom_Curve) curve = kd::EllipseOf(centre, normal, major, ratio);
        data = new KernelCurveData();
        data->curve = curve;
        data->first = start;
        // Equal ends mean the whole ellipse and not an empty arc: start 0 and end 0 become 0 to
        // FullTurn.
        data->last = end == start ? start + FullTurn : end;
    });
    return data;
}

KernelCurveData* KernelCurveDataOfEdge(const KernelEntity* edge) {
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return nullptr;
    KernelCurveData* data = nullptr;
    KernelTrap("copy curve", [&](KernelStatus*) {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge->shape), first, last);
        if (curve.IsNull()) return;
        data = new KernelCurveData();
        // The curve is copied so that the record stays independent of the edge and of what later
        // happens to its body.
        data->curve = Handle(Geom_Curve)::DownCast(curve->Copy());
        data->first = first;
        data->last = last;
    });
    return data;
}

void KernelCurveDataFree(KernelCurveData* data) {
    delete data;
}

// Makes a free edge entity without an owner, which KernelDeleteEntity therefore accepts. The curve
// record is only read and remains with the caller.
KernelStatus KernelEdgeMake(const KernelCurveData* data, KernelEntity** out) {
    *out = nullptr;
    return KernelTrap("edge from curve", [&](KernelStatus* s) {
        if (!data) {
            *s = kd::NotDone("no curve");
            return;
        }
        BRepBuilderAPI_MakeEdge make(data->curve, data->first, data->last);
        if (!make.IsDone()) {
            *s = kd::NotDone("the curve gives no edge");
            return;
        }
        *out = new KernelEntity(kKernelKindEdge, nullptr, make.Edge());
    });
}

// Wraps the shape of the edge in a new wire body. The edge entity is not taken over: the caller
// still has to delete a free one, and the body makes its own handle when asked for its edge.
KernelStatus KernelWireBodyFromEdge(KernelEntity* edge, KernelBody** out) {
    *out = nullptr;
    return KernelTrap("wire from edge", [&](KernelStatus* s) {
        if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) {
            *s = kd::NotDone("not an edge");
            return;
        }
        BRepBuilderAPI_MakeWire make(TopoDS::Edge(edge->shape));
        if (!make.IsDone()) {
            *s = kd::NotDone("the edge gives no wire");
            return;
        }
        *out = kd::BodyNew(make.Wire());
    });
}

}  // namespace drafter
