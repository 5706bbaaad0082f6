// The solid entity: primitives, bodies from regions, booleans with colour tags, slice, section,
// interference, mass properties, facet export and the list.
#include "modelling/entities/model_solid.h"

#include <cmath>

#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/entity/entity_impl.h"
#include "display/viewport_chain.h"
#include "editing/entity_append.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "geometry/line_plane.h"
#include "modelling/commands/solid_create.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_region.h"
#include "modelling/kernel/primitives.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/sweeps.h"

namespace drafter {

namespace {

// Builds closed kernel bodies, hands them to the solid entity, then combines, cuts, measures and
// lists them. A creation checks its input, has the kernel make a body or reshape a copy of a
// region's body, and passes the result to AttachMade, which goes through the public solid into
// SolidAttachBody. That method takes in a closed solid only and deletes the body held before. The
// methods share the body pointer in the entity state; a body that no entity took over must be
// deleted by the method that made it. Section, area and interference answer the empty solid first,
// then insist on ClosedSolidCheck.
DbObjectImpl* MakeSolid(ApiObject* object) {
    return new ModelSolid(object);
}
ModelEntity* CastSolid(DbObjectImpl* impl) {
    return static_cast<ModelSolid*>(impl);
}

// The current entity colour of the current drawing (by layer without one).
int CurrentColourIndex() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return kColorIndexMax;
    ColorValue colour;
    ApiDatabaseCurrentColor(database, &colour);
    return ColorValueGet(&colour);
}

// The region's model entity with a planar region body; null otherwise.
ModelEntity* RegionWithPlanarBody(ApiRegion* region) {
    if (!region) return nullptr;
    ModelEntity* entity = ModelEntityOf(region);
    if (!entity || entity->HasNoBody() || !BodyIsPlanarRegion(entity->Body())) return nullptr;
    return entity;
}

// A body fit for a solid: the kernel's strict closed-solid check (every edge between an even number of
// face sides) with solids at its top and no wires. The lenient check alone lets wires and open sheets
// through.
int IsClosedSolid(KernelBody* body) {
    // The 1 asks for the strict form of the closed check. The topology count that follows turns
    // away what may still pass it: a body with wires beside its lumps, or one without lumps or
    // faces. A null body and a topology query that fails both count as not closed.
    if (!body || !BodyIsClosedSolid(body, 1)) return 0;
    KernelBodyTopology topology;
    if (KernelBodyTopologyOf(body, &topology) != kModelOk) return 0;
    return topology.lumps > 0 && topology.wires == 0 && topology.faces > 0 ? 1 : 0;
}

// Takes null, so the failure paths can call it without knowing whether the kernel got as far as
// making a body.
void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

}  // namespace

// Both registrations are needed: the maker gives a new public solid its ModelSolid, and the caster
// turns an implementation object of class 38 into its ModelEntity part, which ModelEntityOf and
// the functions built on it work with.
void ModelSolidMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kSolid, &MakeSolid);
    ModelEntityCasterInstall(BodyClass38Desc(), &CastSolid);
}

// The static cast is valid only because the kind has been compared first; an object of another
// kind answers null, so callers test the result instead of the class.
ModelSolid* ModelSolidOf(const ApiObject* object) {
    ModelEntity* entity = ModelEntityOf(object);
    if (!entity || ModelEntityKind(entity->Entity()) != kModelClassSolid) return nullptr;
    return static_cast<ModelSolid*>(entity);
}

// Goes through the public solid rather than calling SolidAttachBody directly. Any answer but
// kModelOk means the body was not taken and still belongs to the caller, which is why the callers
// here delete it on failure.
int SolidBodyAttach(KernelBody* body, ApiSolid* solid) {
    if (!solid) return kModelNotApplicable;
    return ApiSolidAttachBody(solid, body);
}

// ---- Creation -----------------------------------------------------------------------------------------

int ModelSolid::AttachMade(int status, KernelBody* body) {
    // AttachMade owns the body from the moment it is called: it ends up in the entity or it is
    // deleted, so a creation must not touch the pointer afterwards. Whatever the kernel's status
    // was, the caller sees 150; a refusal by the attaching step keeps its own number.
    if (status != kModelOk || !body) {
        DeleteBody(body);
        return kModelFailed;
    }
    const int attached = SolidBodyAttach(body, static_cast<ApiSolid*>(PublicObject()));
    // A body the solid refused is nobody's: delete it.
    if (attached != kModelOk) DeleteBody(body);
    return attached;
}

// The pattern of all the primitives: a nonzero check is returned before the kernel is called, so
// the body held so far stays untouched. The kernel's status is not looked at here but handed on
// with the body, because AttachMade treats a bad status and a missing body alike.
int ModelSolid::SolidMakeBox(double a, double b, double c) {
    if (const int check = BoxSizesCheck(a, b, c)) return check;
    KernelBody* body = nullptr;
    const int status = KernelMakeBox(a, b, c, &body);
    return AttachMade(status, body);
}

int ModelSolid::SolidMakeCone(double a, double b, double c, double d) {
    if (const int check = ConeSizesCheck(a, b, c, d)) return check;
    KernelBody* body = nullptr;
    const int status = KernelMakeCone(a, b, c, d, &body);
    return AttachMade(status, body);
}

int ModelSolid::SolidMakeSphere(double radius) {
    if (const int check = SphereSizeCheck(radius)) return check;
    KernelBody* body = nullptr;
    const int status = KernelMakeSphere(radius, &body);
    return AttachMade(status, body);
}

int ModelSolid::SolidMakeTorus(double major, double minor) {
    if (const int check = TorusSizesCheck(major, minor)) return check;
    KernelBody* body = nullptr;
    const int status = KernelMakeTorus(major, minor, &body);
    return AttachMade(status, body);
}

int ModelSolid::SolidMakeWedge(double a, double b, double c) {
    if (const int check = WedgeSizesCheck(a, b, c)) return check;
    KernelBody* body = nullptr;
    const int status = KernelMakeWedge(a, b, c, &body);
    return AttachMade(status, body);
}

int ModelSolid::SolidExtrude(ApiRegion* region, double height, double taper) {
    const double r = KernelResolution();
    // The comparisons are written negated so that a NaN height or taper is refused too: every
    // comparison with NaN is false. Only the magnitudes count, so a height of -5 is accepted and
    // extrudes against the region's normal.
    if (!(std::fabs(height) > r) || !(std::fabs(taper) < kSolidTaperMax - r)) return kModelSizeTooSmall;
    if (!RegionWithPlanarBody(region)) return kModelNotApplicable;
    // A taper within the resolution becomes exactly zero. The curve test below compares with 0.0,
    // and a taper of rounding size would otherwise refuse a region bounded by splines that can be
    // extruded straight.
    if (std::fabs(taper) <= r) taper = 0.0;
    Point3 point;
    Vector3 normal;
    if (const int status = RegionPlaneFrame(region, &point, &normal)) return status;
    // The kernel turns the region body itself into the solid, so it gets a copy and the region
    // entity keeps its own. From here on every exit has to delete the copy or hand it to
    // AttachMade.
    KernelBody* copy = RegionBodyCopy(region);
    if (!copy) return kModelFailed;
    if (taper != 0.0 && !KernelBodyLinesAndCirclesOnly(copy)) {
        ErrorLogf("%s\n", MsgTextOr(kSolidMessageGroup, kSolidMsgTaperCurves,
                                    "Only regions bounded by lines and circles can be extruded with a taper."));
        DeleteBody(copy);
        return kModelFailed;
    }
    if (KernelExtrudeRegion(copy, height, normal, taper) != kModelOk) {
        DeleteBody(copy);
        return kModelFailed;
    }
    return AttachMade(kModelOk, copy);
}

int ModelSolid::SolidSweep(ApiRegion* region, ApiEntity* path) {
    ModelEntity* source = RegionWithPlanarBody(region);
    if (!source) return kModelNotApplicable;
    // The path must be a curve entity. The class is tested before the path check runs, so nothing
    // has been built yet and there is nothing to release on this exit.
    if (!path || !IsKindOf(path->ClassDesc(), ApiCurveClassDesc())) return kModelNotApplicable;
    KernelBody* pathBody = nullptr;
    int pathEntity = 0;
    ObjectId pathId = kNullObjectId;
    DbObjectGetId(path, &pathId);
    // The path check loads the path into the current-entity record: the record is kept around it.
    EditStateSnapshot* saved = EditStateCreate();
    // Answers through two outputs: the body to sweep along, and in pathEntity whether that body
    // belongs to the curve entity. The second one decides in dropPath whether the body may be
    // deleted; only 1 as the result counts as accepted.
    const int accepted = ExtrusionPathCheck(pathId, &pathBody, &pathEntity);
    EditStateRelease(saved);
    if (accepted != 1) return kModelNotApplicable;
    // A body of the curve entity itself is the entity's; one the check built is ours to delete.
    auto dropPath = [&] {
        if (!pathEntity) DeleteBody(pathBody);
    };
    if (BodyIsEmpty(source->Body())) {
        dropPath();
        return kModelNotApplicable;
    }
    KernelBody* copy = RegionBodyCopy(region);
    if (!copy) {
        dropPath();
        return kModelFailed;
    }
    const int status = KernelSweepRegion(copy, pathBody, kSolidZero, 0);
    // The path body is needed only during the sweep, so it is released before the status is
    // examined and both outcomes share the one call.
    dropPath();
    if (status != kModelOk) {
        DeleteBody(copy);
        return kModelFailed;
    }
    return AttachMade(kModelOk, copy);
}

int ModelSolid::SolidRevolve(ApiRegion* region, const Point3& point, const Vector3& direction,
                             double angle) {
    if (!(std::fabs(angle) > KernelResolution())) return kModelSizeTooSmall;
    // An angle outside the open range from 0 to a full turn stands for the full turn. An angle of
    // -1.0 passes the size test above by its magnitude, is not greater than 0, and so becomes
    // 6.283; 7.0 becomes the same, while 3.0 stays as it is.
    if (!(angle > kSolidRevolveMin && angle < kSolidRevolveMax)) angle = kSolidRevolveMax;
    ModelEntity* source = RegionWithPlanarBody(region);
    if (!source || BodyIsEmpty(source->Body())) return kModelNotApplicable;
    KernelBody* copy = RegionBodyCopy(region);
    if (!copy) return kModelFailed;
    Plane plane;
    if (RegionPlane(region, &plane) != kModelOk) {
        DeleteBody(copy);
        return kModelNotApplicable;
    }
    // The axis is brought into the region's plane by taking the feet of two of its points. With
    // the plane z = 0, point (1,2,5) and direction (0,3,4), the feet are (1,2,0) and (1,5,0), so
    // the axis is (0,3,0) and its unit vector (0,1,0).
    const Point3 p = PlaneFootOfPoint(plane, point);
    const Point3 q = PlaneFootOfPoint(plane, point + direction);
    Vector3 axis = q - p;
    double unit[3];
    const double raw[3] = {axis.x, axis.y, axis.z};
    // A direction square to the region's plane gives two equal feet and a zero axis, which cannot
    // be normalized; the revolution is then refused with 3 instead of passing a meaningless axis
    // to the kernel.
    if (Normalize(unit, raw) != 0) {
        DeleteBody(copy);
        return kModelNotApplicable;
    }
    axis = Vector3(unit[0], unit[1], unit[2]);
    int refused = 0;
    // The refused output separates two failures: set, the caller gets 154; clear, the general 150.
    // The copy goes in both cases.
    if (KernelRevolveRegion(copy, p, axis, angle, &refused) != kModelOk) {
        DeleteBody(copy);
        return refused ? kSolidRevolveRefused : kModelFailed;
    }
    return AttachMade(kModelOk, copy);
}

// ---- Attaching ----------------------------------------------------------------------------------------

int ModelSolid::SolidAttachBody(KernelBody* body) {
    // The writer is notified before anything changes, with flags that tell whether the entity has
    // a body at this moment: 0 for an empty solid, 1 otherwise.
    if (HasNoBody())
        DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    else
        DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // A refusal leaves the held body in place and the new one with the caller. Null is refused as
    // well, so this method cannot be used to empty a solid; SolidSlice uses SetBody for that.
    if (!body || !IsClosedSolid(body)) return kModelNotApplicable;
    // The body held before goes: the entity owns one body, and nobody else holds the old one.
    ModelEntityState* s = State();
    // Attaching the body that is already held must not delete it, hence the comparison of the
    // pointers.
    if (s->kernelBody && s->kernelBody != body) DeleteBody(s->kernelBody);
    s->kernelBody = body;
    BodyChanged(1);
    return kModelOk;
}

// An empty solid fails this check as well, because IsClosedSolid answers 0 for null. Operations
// that answer 0 for an empty solid therefore have to test HasNoBody before they call it.
int ModelSolid::ClosedSolidCheck() {
    return IsClosedSolid(State()->kernelBody) ? kModelOk : kModelNotApplicable;
}

// ---- Booleans, slice, section -------------------------------------------------------------------------

int ModelSolid::SolidBoolean(int type, ApiSolid* other) {
    ModelCheckOpen();
    ModelSolid* tool = other ? ModelSolidOf(other) : nullptr;
    // A solid combined with itself would hand the kernel one body as both operands.
    if (!tool || tool == this) return kModelNotApplicable;
    // The other solid gives up its body: a caller that opened it only for reading gets 3, not the fatal
    // report of a write assertion.
    if (!tool->IsWriteOpen()) return kModelNotApplicable;
    // Both solids are announced and marked as changed, since the operation rewrites this one and
    // empties the other. This comes before the kernel touches either body.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    DbObjectNotifyWriter(tool, 1, 1, kUndoKindSetter);
    BodyChanged(1);
    tool->BodyChanged(1);
    ModelEntityState* mine = State();
    ModelEntityState* theirs = tool->State();
    // Only a body that is present has to be closed. A missing one is let through, and
    // KernelBoolean receives the null holder and decides the result.
    if ((mine->kernelBody && !IsClosedSolid(mine->kernelBody)) ||
        (theirs->kernelBody && !IsClosedSolid(theirs->kernelBody)))
        return kModelNotApplicable;
    // Each body keeps its entity's colour on its faces and edges; the result takes the current colour.
    const int current = CurrentColourIndex();
    // The tags have to be on before the boolean: afterwards the faces of both operands sit in one
    // body and nothing tells which entity they came from.
    if (mine->kernelBody) SubentityTagsApply(KernelBodyEntity(mine->kernelBody), EntityGetColorIndex(this), current);
    if (theirs->kernelBody)
        SubentityTagsApply(KernelBodyEntity(theirs->kernelBody), EntityGetColorIndex(tool), current);
    // The entity's own colour setter: the model entity's would take the tags off again.
    EntitySetColorIndex(current);
    // The kernel gets the holders, not the bodies, the other solid's first and this one's second.
    // The result arrives in this solid's holder, so for type 2 it is this solid minus the other.
    if (KernelBoolean(type, &theirs->kernelBody, &mine->kernelBody) != kModelOk) return kModelFailed;
    // The kernel consumed the other body (KernelBoolean left the holder null).
    theirs->kernelBody = nullptr;
    return kModelOk;
}

int ModelSolid::SolidSlice(const Plane& plane, int keepBoth, ApiSolid** out) {
    ModelCheckOpen();
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (out) *out = nullptr;
    if (HasNoBody()) return kModelOk;
    // The closed test follows the empty test, so an empty solid answers 0 with a null output while
    // an open body answers 3.
    if (ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    const int own = EntityGetColorIndex(this);
    const int current = CurrentColourIndex();
    ModelEntityState* s = State();
    // The source is tagged before it is copied, so that the copy carries the tags. The failing
    // exits up to the attach call make the same call with the two colours exchanged to bring the
    // source back.
    SubentityTagsApply(KernelBodyEntity(s->kernelBody), own, current);
    // A point of the plane from its equation, normal · p + d = 0: for a unit normal it is the
    // normal times -d. With normal (0,0,1) and d = -5 this gives (0,0,5).
    const Point3 point = Point3(0, 0, 0) + plane.normal * -plane.d;
    int cut = 0;
    // The slice works on a copy: the solid keeps its body until both halves are known to be solids, so that
    // a failed slice changes nothing.
    KernelBody* kept = nullptr;
    KernelBody* second = nullptr;
    if (KernelCopyBody(s->kernelBody, &kept) != kModelOk || !kept) {
        SubentityTagsApply(KernelBodyEntity(s->kernelBody), current, own);
        return kModelFailed;
    }
    if (const int status = BodySlice(point, plane.normal, keepBoth, &cut, &kept, &second)) {
        DeleteBody(kept);
        SubentityTagsApply(KernelBodyEntity(s->kernelBody), current, own);
        return status;
    }
    // Both halves are checked before the solid's own body is replaced, the second only if the
    // caller wants it. Once SolidAttachBody has run, the original body is deleted and there is no
    // way back.
    if (!kept || !IsClosedSolid(kept) || (keepBoth && second && !IsClosedSolid(second))) {
        DeleteBody(kept);
        DeleteBody(second);
        SubentityTagsApply(KernelBodyEntity(s->kernelBody), current, own);
        return kModelFailed;
    }
    if (kept) SubentityTagsApply(KernelBodyEntity(kept), current, own);
    if (const int status = SolidAttachBody(kept)) {
        DeleteBody(kept);
        DeleteBody(second);
        return status;
    }
    // The plane missed the solid: it keeps its whole body, no second solid is made, and the null
    // output tells the caller so.
    if (!cut) {
        DeleteBody(second);
        return kModelOk;
    }
    BodyChanged(0);
    if (!keepBoth || !second) return kModelOk;
    SubentityTagsApply(KernelBodyEntity(second), current, own);
    // The second half becomes a new public solid with this entity's properties. Its body is set to
    // null first, so the attach that follows starts from an empty solid. If the attach fails, the
    // half and the new solid are separate objects and both have to be deleted.
    ApiSolid* half = ApiSolidCreate();
    if (!half) {
        DeleteBody(second);
        return kModelNoMemory;
    }
    ApiEntitySetPropertiesFrom(half, static_cast<ApiEntity*>(PublicObject()));
    if (ModelSolid* made = ModelSolidOf(half)) made->SetBody(nullptr);
    const int status = SolidBodyAttach(second, half);
    if (status != kModelOk) {
        DeleteBody(second);
        delete half;
        return status;
    }
    if (out) *out = half;
    return kModelOk;
}

int ModelSolid::SolidSection(const Plane& plane, ApiRegion** out) {
    ModelCheckOpen();
    if (out) *out = nullptr;
    if (HasNoBody()) return kModelOk;
    if (ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    const Point3 point = Point3(0, 0, 0) + plane.normal * -plane.d;
    int cut = 0;
    KernelBody* section = nullptr;
    if (const int status = BodySection(point, plane.normal, &cut, State()->kernelBody, &section)) return status;
    // A plane that misses the solid, or a cut that is no planar region, is not an error: the
    // answer is 0 with a null output, so a caller has to look at the output and not only at the
    // status.
    if (!cut || !section || !BodyIsPlanarRegion(section)) {
        DeleteBody(section);
        return kModelOk;
    }
    Matrix44 identity;
    Matrix44SetIdentity(&identity);
    // The identity merges the body's own transform into its geometry.
    Point3 sectionPoint;
    Vector3 sectionNormal;
    // Each step runs only if the one before succeeded. The faces are oriented alike first, so that
    // one normal can stand for the whole section, and the plane is read last, from the geometry
    // that has the transform merged in.
    int status = KernelOrientCoplanarFaces(section);
    if (status == kModelOk) status = KernelTransformBody(section, identity);
    if (status == kModelOk) status = KernelRegionPlane(section, &sectionPoint, &sectionNormal);
    if (status != kModelOk) {
        DeleteBody(section);
        return status;
    }
    if (Vector3Dot(sectionNormal, plane.normal) < 0.0) KernelBodyTidy(section);
    ApiRegion* region = ApiCreatedOrNull(new ApiRegion());
    if (!region) {
        DeleteBody(section);
        return kModelNoMemory;
    }
    ModelEntity* made = ModelEntityOf(region);
    if (!made) {
        delete region;
        DeleteBody(section);
        return kModelNoMemory;
    }
    // From here the region owns the section body, and deleting the region is enough; before this
    // call the two had to be deleted separately.
    made->SetBody(section);
    if (out) *out = region;
    return kModelOk;
}

// ---- Interference -------------------------------------------------------------------------------------

int ModelSolid::SolidInterfere(ApiSolid* other, int wantBody, int* flag, ApiSolid** out) {
    ModelCheckOpen();
    if (flag) *flag = 0;
    if (out) *out = nullptr;
    ModelSolid* second = other ? ModelSolidOf(other) : nullptr;
    if (!second) return kModelNotApplicable;
    // An empty solid overlaps nothing, so the answer is 0 with the flag still 0, without asking
    // the kernel.
    if (HasNoBody() || second->HasNoBody()) return kModelOk;
    if (ClosedSolidCheck() != kModelOk || second->ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    KernelBody* common = nullptr;
    if (KernelPairOperation(second->Body(), Body(), &common) != kModelOk) return kModelFailed;
    // No common body, or one without content, means the solids do not overlap. An empty body still
    // has to be deleted.
    if (!common || BodyIsEmpty(common)) {
        DeleteBody(common);
        return kModelOk;
    }
    if (flag) *flag = 1;
    // A caller that only asks whether the solids overlap gets its answer from the flag; the common
    // body was needed just to find that out.
    if (!wantBody) {
        DeleteBody(common);
        return kModelOk;
    }
    ApiSolid* solid = ApiSolidCreate();
    if (!solid) {
        DeleteBody(common);
        return kModelNoMemory;
    }
    const int status = SolidBodyAttach(common, solid);
    if (status != kModelOk) {
        DeleteBody(common);
        delete solid;
        return status;
    }
    if (out) *out = solid;
    return kModelOk;
}

// ---- Mass properties, area, export --------------------------------------------------------------------

int ModelSolid::SolidMassProperties(double* volume, double centroid[3], double moments[3], double products[3],
                                    double principal[3], Vector3 axes[3], double radii[3], double box[6],
                                    double* accuracy) {
    ModelCheckOpen();
    if (HasNoBody()) {
        *volume = kSolidZero;
        *accuracy = kSolidZero;
        // An empty solid still gets usable axes, the unit vectors (1,0,0), (0,1,0) and (0,0,1),
        // while the other results are zero.
        for (int i = 0; i < 3; ++i) {
            centroid[i] = moments[i] = products[i] = principal[i] = radii[i] = kSolidZero;
            axes[i] = Vector3(i == 0 ? kSolidUnit : kSolidZero, i == 1 ? kSolidUnit : kSolidZero,
                              i == 2 ? kSolidUnit : kSolidZero);
        }
        for (int i = 0; i < 6; ++i) box[i] = kSolidZero;
        return kModelOk;
    }
    if (ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    double length = 0.0, area = 0.0;
    Point3 centre, low, high;
    double tensor[3][3] = {};
    double principalMoments[3] = {};
    Vector3 principalAxes[3];
    // Volume and accuracy are written straight into the caller's variables; the rest goes to
    // locals first and is spread into the caller's arrays only after success.
    if (const int status = KernelMassProperties(State()->kernelBody, &length, &area, volume, &centre, tensor,
                                                principalMoments, principalAxes, &low, &high, accuracy))
        return status;
    const double c[3] = {centre.x, centre.y, centre.z};
    const double lo[3] = {low.x, low.y, low.z};
    const double hi[3] = {high.x, high.y, high.z};
    for (int i = 0; i < 3; ++i) {
        centroid[i] = c[i];
        moments[i] = tensor[i][i];
        // The index wraps around, so the products come out as xy, yz and zx: tensor[0][1],
        // tensor[1][2] and tensor[2][0].
        products[i] = tensor[i][(i + 1) % 3];
        principal[i] = principalMoments[i];
        axes[i] = principalAxes[i];
        // A vanishing volume has no radius of gyration.
        radii[i] = *volume != 0.0 && moments[i] / *volume >= 0.0 ? std::sqrt(moments[i] / *volume) : kSolidZero;
        // The box holds the low corner in items 0 to 2 and the high corner in items 3 to 5, the
        // layout ModelBodyBoxList prints from as well.
        box[i] = lo[i];
        box[3 + i] = hi[i];
    }
    return kModelOk;
}

int ModelSolid::Area(double* out) {
    ModelCheckOpen();
    *out = kSolidZero;
    if (HasNoBody()) return kModelOk;
    // The output is already zero here, so a body that is refused leaves a defined area behind.
    if (ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    return KernelBodyArea(State()->kernelBody, out);
}

int ModelSolid::SolidExport(const char* fileName, int textMode) {
    ModelCheckOpen();
    // Unlike the other queries, an empty solid does not end here with 0: a null body goes on to
    // BodyExportFacets, and its answer is the result.
    if (!HasNoBody() && ClosedSolidCheck() != kModelOk) return kModelNotApplicable;
    return BodyExportFacets(fileName, textMode, HasNoBody() ? nullptr : State()->kernelBody);
}

// ---- The refused edits --------------------------------------------------------------------------------

int ModelSolid::MoveEditPoints(const IntArray*, const Vector3&) {
    // The notification comes first although no point is ever moved; the offset and the indices are
    // not used, which is why they have no names.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (HasNoBody()) return kModelOk;
    return ClosedSolidCheck() == kModelOk ? kModelFailed : kModelNotApplicable;
}

int ModelSolid::MoveStretchPoints(const IntArray*, const Vector3&) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (HasNoBody()) return kModelOk;
    return ClosedSolidCheck() == kModelOk ? kModelFailed : kModelNotApplicable;
}

// ---- List ---------------------------------------------------------------------------------------------

namespace {

// Both formats take one string and three reals. The kinds text "sfff" given to ListFormatOr states
// that, and the arguments of the calls below have to stay in step with it.
constexpr const char* kSolidLowFormat = "%16s Lower X=%.4f  Y=%.4f  Z=%.4f\n";
constexpr const char* kSolidHighFormat = "%16s Upper X=%.4f  Y=%.4f  Z=%.4f\n";

}  // namespace

// The bounding box of a kernel body in the current UCS, listed with the texts of a message group whose items
// 1 to 5 are the upper line's format, "Bounding", "box:", the lower line's format and "to" (the solid's and
// the body entity's groups both are). A missing body lists zero corners.
int ModelBodyBoxList(KernelBody* body, int messageGroup) {
    double corners[6] = {kSolidZero, kSolidZero, kSolidZero, kSolidZero, kSolidZero, kSolidZero};
    if (body) {
        const Point3 origin(0, 0, 0);
        const Vector3 unitX(1, 0, 0), unitY(0, 1, 0);
        Point3 worldOrigin;
        Vector3 worldX, worldY;
        // The box is measured along the axes of the user coordinate system, so its origin and its
        // X and Y directions are turned into world coordinates first. Transforming the corners of
        // a world box instead would give too large a box in a rotated system.
        PointUcsToWorld(&origin, &worldOrigin);
        VectorUcsToWorld(&unitX, &worldX);
        VectorUcsToWorld(&unitY, &worldY);
        if (const int status = KernelBodyBoxInFrame(body, &worldOrigin, &worldX, &worldY, corners)) return status;
    }
    ErrorLogf("%16s %s\n", MsgTextOr(messageGroup, kSolidMsgBounding, "Bounding"),
              MsgTextOr(messageGroup, kSolidMsgBox, "box:"));
    ErrorLogf(ListFormatOr(messageGroup, kSolidMsgLowFormat, kSolidLowFormat, "sfff"), "", corners[0], corners[1],
              corners[2]);
    ErrorLogf("%16s\n", MsgTextOr(messageGroup, kSolidMsgUpTo, "to"));
    ErrorLogf(ListFormatOr(messageGroup, kSolidMsgHighFormat, kSolidHighFormat, "sfff"), "", corners[3], corners[4],
              corners[5]);
    return kModelOk;
}

// An empty solid is listed too, with zero corners, because a null body is passed on instead of
// returning early.
int ModelSolid::SolidList() {
    ModelCheckOpen();
    return ModelBodyBoxList(HasNoBody() ? nullptr : State()->kernelBody, kSolidMessageGroup);
}

}  // namespace drafter
