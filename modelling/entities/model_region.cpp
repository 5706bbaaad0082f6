// The region entity: plane, measures, area properties, booleans with colour tags, intersections, line
// crossings and the list.
#include "modelling/entities/model_region.h"

#include <cmath>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/entity/entity_impl.h"
#include "display/viewport_chain.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "geometry/line_plane.h"
#include "geometry/scalar_math.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"

namespace drafter {

namespace {

DbObjectImpl* MakeRegion(ApiObject* object) {
    return new ModelRegion(object);
}
// The impl must really be a ModelRegion, since static_cast checks nothing at run time. Going
// through ModelRegion lets the compiler find the ModelEntity part of the object.
ModelEntity* CastRegion(DbObjectImpl* impl) {
    return static_cast<ModelRegion*>(impl);
}

// Compares for the exact class, so an object of a derived class gives 0, as does a null object.
// IntersectPoints tests lines, circles and arcs this way, but ellipses, splines and regions with
// IsKindOf, which takes derived classes too.
int IsClass(const ApiObject* object, const ClassDescriptor* wanted) {
    return object && object->ClassDesc() == wanted;
}

void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

// The current entity colour of the current drawing (by layer without one).
int CurrentColourIndex() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return kColorIndexMax;
    ColorValue colour;
    ApiDatabaseCurrentColor(database, &colour);
    return ColorValueGet(&colour);
}

// The edges stay the property of the body, so callers must not delete them. A null body or a
// failed query gives an empty list, which callers cannot tell from a body without edges.
std::vector<KernelEntity*> EdgesOf(KernelBody* body) {
    std::vector<KernelEntity*> edges;
    PtrArray list;
    if (body && BodyEdges(body, &list, 0) == kModelOk)
        for (int i = 0; i < PtrArrayCount(&list); ++i) edges.push_back(static_cast<KernelEntity*>(list.items[i]));
    return edges;
}

// The edge a graphics marker names (1-based among the body's edges), or all edges for marker 0 or one
// that names none.
std::vector<KernelEntity*> MarkedEdges(KernelBody* body, std::uintptr_t marker) {
    std::vector<KernelEntity*> edges = EdgesOf(body);
    // The marker counts from 1 and the vector from 0: among four edges, marker 3 gives edges[2],
    // while 0 and 7 both give all four.
    const auto index = static_cast<std::size_t>(marker);
    if (index >= 1 && index <= edges.size()) return {edges[index - 1]};
    return edges;
}

// The intersections of the region's edges with the other edges, hits appended: with a plane, the other
// edges are first projected onto the region's plane along its normal, and a region seen edge-on is one
// spanning line. The number of hits appended.
int EdgesMeet(ModelRegion* region, std::vector<KernelEntity*> mine, std::vector<KernelEntity*> others,
              const Plane* plane, HitList* hits) {
    Point3 point;
    Vector3 normal;
    // The plane is needed even when no projection is asked for, so a region without a planar body
    // meets nothing.
    if (!region->RegionPlanePoint(&point, &normal)) return 0;
    std::vector<KernelEntity*> made;
    if (plane) {
        Point3 projectionPoint = point;
        Vector3 projectionNormal = normal;
        // When the two normals are perpendicular, the view runs along the region's own plane and a
        // projection along it onto that plane has no solution. This case therefore swaps both
        // operands: the region becomes a line and the projection plane becomes one square to the
        // view.
        if (Vector3Perpendicular(normal, plane->normal, kRegionTolerance)) {
            // Seen edge-on the region is a line through its plane point across the view, as long as its box's
            // diagonal to both sides; the other edges are seen on the projection plane through that point.
            Point3 low, high;
            region->RegionBox(&low, &high);
            const double reach = Vector3Length(high - low);
            // The cross product lies in the region's plane and is also square to the viewing
            // direction, so the line shows the region as the view sees it. For a 3 by 4 rectangle
            // the diagonal is 5, and the line runs 5 to both sides of the plane point, 10 in all.
            const Vector3 along = Vector3Unit(Vector3Cross(normal, plane->normal));
            KernelEntity* span = KernelLineEdge(point - along * reach, point + along * reach, 0);
            if (!span) return 0;
            made.push_back(span);
            mine = {span};
            projectionNormal = plane->normal;
        }
        for (KernelEntity*& other : others) {
            KernelEntity* projected = KernelProjectCurve(other, projectionPoint, projectionNormal, &plane->normal);
            // An edge that gives no projection stays in the list as it is and is intersected
            // unprojected.
            if (!projected) continue;
            made.push_back(projected);
            // The vector is this function's own copy, so the caller's list still names the
            // unprojected edge and the caller can delete its temporary edge afterwards.
            other = projected;
        }
    }
    // The list may already hold hits from earlier calls; the count on entry is kept so that the
    // answer covers the new ones alone.
    const int first = hits->count;
    for (KernelEntity* edge : mine)
        for (KernelEntity* other : others) KernelCurveIntersections(edge, other, hits);
    // Deletes the spanning line and the projected copies, and must come after the intersection
    // loops that read them. Edges that belong to a body are never put in this list.
    for (KernelEntity* entity : made) KernelDeleteEntity(entity);
    return hits->count - first;
}

}  // namespace

void ModelRegionMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kRegion, &MakeRegion);
    ModelEntityCasterInstall(BodyClass37Desc(), &CastRegion);
}

// The kind is tested on the kernel-side entity before the cast, because static_cast would turn a
// solid into a region without complaint. Callers in this file test for a null object first.
ModelRegion* ModelRegionOf(const ApiObject* object) {
    ModelEntity* entity = ModelEntityOf(object);
    if (!entity || ModelEntityKind(entity->Entity()) != kModelClassRegion) return nullptr;
    return static_cast<ModelRegion*>(entity);
}

// Null stands both for no body and for a body that is not a planar region. Operations that answer
// these differently (0 with defaults against 3) must ask HasNoBody first. The test runs anew at
// each call, so nothing has to be kept in step when the body changes.
KernelBody* ModelRegion::PlanarBody() {
    KernelBody* body = State()->kernelBody;
    return body && BodyIsPlanarRegion(body) ? body : nullptr;
}

// ---- Body ---------------------------------------------------------------------------------------------

int ModelRegion::RegionAttachBody(KernelBody* body) {
    // The writer is notified before the body pointer changes, with different arguments for a
    // region that had no body yet. On success the entity owns the body; after a refusal it has not
    // taken it, and the caller still holds it.
    if (HasNoBody())
        DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    else
        DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!body || !BodyIsPlanarRegion(body)) return kModelNotApplicable;
    // The entity owns one body: the one it held goes (nobody else holds it).
    ModelEntityState* s = State();
    // The comparison matters when the body already held is attached again: without it the body
    // would be deleted and then stored as a dangling pointer.
    if (s->kernelBody && s->kernelBody != body) DeleteBody(s->kernelBody);
    s->kernelBody = body;
    KernelBodyCheck(body);
    BodyChanged(1);
    return kModelOk;
}

// Works on a copy, so the caller can change or delete the result without touching the region. Null
// covers no body, a body that is not a planar region and a failed copy alike.
KernelBody* ModelRegion::RegionBodyCopy() {
    ModelCheckOpen();
    KernelBody* body = PlanarBody();
    KernelBody* copy = nullptr;
    if (!body || KernelCopyBody(body, &copy) != kModelOk) return nullptr;
    return copy;
}

// ---- Plane and measures -------------------------------------------------------------------------------

int ModelRegion::RegionNormal(Vector3* out) {
    ModelCheckOpen();
    if (HasNoBody()) {
        *out = Vector3(kRegionZero, kRegionZero, kRegionUnit);
        return kModelOk;
    }
    KernelBody* body = PlanarBody();
    if (!body) return kModelNotApplicable;
    Point3 point;
    return KernelRegionPlane(body, &point, out) == kModelOk ? kModelOk : kModelFailed;
}

// The output is zeroed before the checks, so a refusal with 3 leaves 0 there. RegionList relies on
// this kind of default, as it prints the area without looking at the status.
int ModelRegion::Area(double* out) {
    ModelCheckOpen();
    *out = kRegionZero;
    if (HasNoBody()) return kModelOk;
    KernelBody* body = PlanarBody();
    if (!body) return kModelNotApplicable;
    return KernelBodyArea(body, out);
}

int ModelRegion::RegionPerimeter(double* out) {
    ModelCheckOpen();
    *out = kRegionZero;
    if (HasNoBody()) return kModelOk;
    KernelBody* body = PlanarBody();
    if (!body) return kModelNotApplicable;
    return KernelBodyLength(body, out);
}

// Unlike RegionNormal and RegionPlane, this gives no default plane: an empty region answers 0,
// which here means failure. The result is a yes or no, not a status code.
int ModelRegion::RegionPlanePoint(Point3* point, Vector3* normal) {
    ModelCheckOpen();
    KernelBody* body = PlanarBody();
    return body && KernelRegionPlane(body, point, normal) == kModelOk ? 1 : 0;
}

// Gives no status: without a planar body the outputs keep what the caller put in them. Callers
// that must know whether a plane was found use RegionPlanePoint.
void ModelRegion::RegionPlaneFrame(Point3* point, Vector3* normal, double* out) {
    ModelCheckOpen();
    KernelBody* body = PlanarBody();
    if (!body) return;
    KernelRegionPlane(body, point, normal);
    if (out) *out = kRegionZero;
}

int ModelRegion::RegionPlane(Plane* out) {
    ModelCheckOpen();
    if (HasNoBody()) {
        *out = PlaneFromPointDirection(Point3(kRegionZero, kRegionZero, kRegionZero),
                                       Vector3(kRegionZero, kRegionZero, kRegionUnit));
        return kModelOk;
    }
    KernelBody* body = PlanarBody();
    if (!body) return kModelNotApplicable;
    Point3 point;
    Vector3 normal;
    if (KernelRegionPlane(body, &point, &normal) != kModelOk) return kModelFailed;
    *out = PlaneFromPointDirection(point, normal);
    return kModelOk;
}

// Both corners are zeroed first and no status is returned, so a failure looks like an empty box at
// the origin. The null frame arguments ask for no particular frame; RegionList passes one to get
// the box in user coordinates.
void ModelRegion::RegionBox(Point3* low, Point3* high) {
    ModelCheckOpen();
    *low = *high = Point3(kRegionZero, kRegionZero, kRegionZero);
    KernelBody* body = PlanarBody();
    double corners[6];
    if (!body || KernelBodyBoxInFrame(body, nullptr, nullptr, nullptr, corners) != kModelOk) return;
    *low = Point3(corners[0], corners[1], corners[2]);
    *high = Point3(corners[3], corners[4], corners[5]);
}

int ModelRegion::RegionCoplanarWithImpl(ModelRegion* other) {
    ModelCheckOpen();
    if (!other) return 0;
    KernelBody* mine = PlanarBody();
    KernelBody* theirs = other->PlanarBody();
    if (!mine || !theirs) return 0;
    // Any non-zero answer of the kernel test becomes 1, so callers cannot learn from it which way
    // the two regions face.
    return RegionsCoplanar(mine, theirs) != 0 ? 1 : 0;
}

int ModelRegion::RegionCoplanarWith(ApiRegion* other) {
    return RegionCoplanarWithImpl(other ? ModelRegionOf(other) : nullptr);
}

// ---- Moments and area properties ----------------------------------------------------------------------

int ModelRegion::RegionMoments(double* area, double* perimeter, Point2* centroid, double* ixx, double* iyy,
                               double* ixy, double extents[4], Point3* origin, Vector3* xAxis, Vector3* yAxis,
                               double* accuracy) {
    // An empty region gets 3 here, not 0 with zero measures as in Area. RegionAreaProperties
    // therefore deals with the empty case itself before it calls this.
    ModelCheckOpen();
    KernelBody* body = PlanarBody();
    if (!body) return kModelNotApplicable;
    return KernelRegionMoments(body, area, perimeter, centroid, ixx, iyy, ixy, extents, origin, xAxis, yAxis,
                               accuracy);
}

int ModelRegion::RegionAreaProperties(const Point3& origin, const Vector3& xAxis, const Vector3& yAxis,
                                      double* perimeter, double* area, double centroid[2], double moments[2],
                                      double* product, double principal[2], Vector2 axes[2], double radii[2],
                                      double low[2], double high[2], double* accuracy) {
    ModelCheckOpen();
    const double t = kRegionTolerance;
    // This answer comes before the frame is checked, so an empty region returns 0 with zero
    // measures and the unit axes even for a frame that would otherwise be refused.
    if (HasNoBody()) {
        *perimeter = *area = *product = *accuracy = kRegionZero;
        for (int i = 0; i < 2; ++i) {
            centroid[i] = moments[i] = principal[i] = radii[i] = low[i] = high[i] = kRegionZero;
            axes[i] = Vector2(i == 0 ? kRegionUnit : kRegionZero, i == 1 ? kRegionUnit : kRegionZero);
        }
        return kModelOk;
    }
    if (!PlanarBody()) return kModelNotApplicable;
    if (!Vector3IsUnit(xAxis, t) || !Vector3IsUnit(yAxis, t) || !Vector3Perpendicular(xAxis, yAxis, t))
        return kModelNotApplicable;
    // The plane through the table, as a derived region would answer it.
    Plane plane;
    if (const int status = static_cast<RegionImplInterface*>(this)->RegionPlane(&plane)) return status;
    // The frame must lie in the region's plane: both axes square to the normal and the origin on
    // the plane, within 1e-9. For a region at z = 5, the origin (0, 0, 0) is refused with 3.
    // Whether the axes form a right-handed set with the normal is not tested.
    if (!Vector3Perpendicular(plane.normal, xAxis, t) || !Vector3Perpendicular(plane.normal, yAxis, t) ||
        !PlaneContainsPoint(plane, origin, t))
        return kModelNotApplicable;
    double a = 0.0, ixx = 0.0, iyy = 0.0, ixy = 0.0, extents[4] = {};
    Point2 c;
    Point3 ownOrigin;
    Vector3 ownX, ownY;
    if (RegionMoments(&a, perimeter, &c, &ixx, &iyy, &ixy, extents, &ownOrigin, &ownX, &ownY, accuracy) != kModelOk)
        return kModelFailed;
    // Turns the centroid, extents and moments from the region's own frame into the caller's, in
    // place. The outputs below must be filled after this call, or they would describe the kernel's
    // frame.
    PlanarMomentsToFrame(a, &c, extents, &ixx, &iyy, &ixy, ownOrigin, ownX, ownY, origin, xAxis, yAxis);
    *area = a;
    centroid[0] = c.x;
    centroid[1] = c.y;
    moments[0] = ixx;
    moments[1] = iyy;
    *product = ixy;
    low[0] = extents[0];
    low[1] = extents[1];
    high[0] = extents[2];
    high[1] = extents[3];
    // The radius of gyration is the root of moment over area. The guards keep out a division by
    // zero area and the root of a moment that came out negative, giving 0 instead.
    radii[0] = a > 0.0 && ixx >= 0.0 ? std::sqrt(ixx / a) : kRegionZero;
    radii[1] = a > 0.0 && iyy >= 0.0 ? std::sqrt(iyy / a) : kRegionZero;
    // The moments about the centroid.
    const double cc = ixx - c.y * a * c.y;
    // Parallel-axis rule: the area times the squared centroid distance is taken off. For a
    // rectangle 2 wide and 4 high with a corner at the origin, a is 8 and iyy 10.67; the
    // centroid's x is 1, so e is 10.67 - 8 = 2.67. There ixy is 16 and f is 16 - 1 * 8 * 2 = 0,
    // which takes the unrotated branch below.
    const double e = iyy - c.x * c.x * a;
    const double f = ixy - c.x * a * c.y;
    const double d = e - cc;
    const double s = e + cc;
    // A product of area within the tolerance of the moments' size is taken as none: rounding would
    // otherwise turn the axes of a symmetric region by a quarter turn.
    if (std::fabs(f) > t * (std::fabs(cc) + std::fabs(e))) {
        // The angle at which the product of area vanishes. With cc = 2, e = 2 and f = 1, d is 0
        // and u is half of 90 degrees, so 45; then k = 1 and m = 2, giving principal moments 1 and
        // 3. The smaller one comes first here and belongs to axes[0].
        const double u = kRegionHalving * ArcTangent2(kRegionDoubling * f, d);
        axes[0] = Vector2(std::cos(u), std::sin(u));
        axes[1] = Vector2(-std::sin(u), std::cos(u));
        const double k = kRegionHalving * std::cos(kRegionDoubling * u) * d + std::sin(kRegionDoubling * u) * f;
        const double m = kRegionHalving * s;
        principal[0] = m - k;
        principal[1] = m + k;
    } else {
        // Without rotation the moments stay with their axes and are not sorted by size: the 2 by 4
        // rectangle gives 10.67 first and 2.67 second.
        principal[0] = cc;
        principal[1] = e;
        axes[0] = Vector2(kRegionUnit, kRegionZero);
        axes[1] = Vector2(kRegionZero, kRegionUnit);
    }
    return kModelOk;
}

// ---- Boolean ------------------------------------------------------------------------------------------

int ModelRegion::RegionBoolean(int type, ApiRegion* other) {
    ModelCheckOpen();
    ModelRegion* tool = other ? ModelRegionOf(other) : nullptr;
    // A region combined with itself would hand the kernel one body as both operands.
    if (!tool || tool == this) return kModelNotApplicable;
    ModelEntityState* mine = State();
    ModelEntityState* theirs = tool->State();
    // PlanarBody would not do here, because it gives null for an empty region too, and an empty
    // operand is let through to the kernel.
    if ((mine->kernelBody && !BodyIsPlanarRegion(mine->kernelBody)) ||
        (theirs->kernelBody && !BodyIsPlanarRegion(theirs->kernelBody)))
        return kModelNotApplicable;
    // The other region gives up its body: a caller that opened it only for reading gets 3.
    if (!tool->IsWriteOpen()) return kModelNotApplicable;
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    DbObjectNotifyWriter(tool, 1, 1, kUndoKindSetter);
    BodyChanged(1);
    tool->BodyChanged(1);
    const int current = CurrentColourIndex();
    // The tags must be applied while both entities still have their old colours. After
    // EntitySetColorIndex below, EntityGetColorIndex(this) would answer the current colour and the
    // region's former one would be lost.
    if (mine->kernelBody) SubentityTagsApply(KernelBodyEntity(mine->kernelBody), EntityGetColorIndex(this), current);
    if (theirs->kernelBody)
        SubentityTagsApply(KernelBodyEntity(theirs->kernelBody), EntityGetColorIndex(tool), current);
    EntitySetColorIndex(current);
    // The other region's body goes in first and this region's second; the result is left in this
    // region.
    if (KernelRegionBoolean(type, &theirs->kernelBody, &mine->kernelBody) != kModelOk) return kModelFailed;
    // The other region no longer owns a body after success; keeping the pointer would leave two
    // entities answering for it.
    theirs->kernelBody = nullptr;
    return kModelOk;
}

// ---- Crossings and intersections ----------------------------------------------------------------------

int ModelRegion::RegionCountCrossings(const Point3& start, const Point3& end, HitList* hits, int* count,
                                      const Vector3* direction, int clip) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelOk;
    KernelBody* body = PlanarBody();
    if (!body) return kModelFailed;
    if (direction) {
        Vector3 normal;
        if (RegionNormal(&normal) != kModelOk) return kModelFailed;
        // The absolute value accepts the normal and its opposite. A cosine within 1e-9 of 1 allows
        // a tilt of about 4.5e-5 radians, so this test is looser in angle than the tolerance
        // suggests.
        if (std::fabs(std::fabs(Vector3Dot(normal, Vector3Unit(*direction))) - kRegionUnit) > kRegionTolerance)
            return kModelFailed;
    }
    Point3 a = start, b = end;
    if (clip) {
        Point3 low, high;
        RegionBox(&low, &high);
        // A region lying in a coordinate plane has a box without thickness; widening it keeps a
        // segment in that plane from being missed through rounding. A segment that misses the box
        // returns 0 with the count unchanged.
        const Vector3 widen(kRegionTolerance, kRegionTolerance, kRegionTolerance);
        int hit = 0;
        if (!SegmentClipToBox(start, end, low - widen, high + widen, &a, &b, &hit, kClipSegment)) return kModelOk;
    }
    for (KernelEntity* edge : EdgesOf(body)) *count += KernelCurveLineIntersections(edge, a, b, hits, direction);
    return kModelOk;
}

int ModelRegion::IntersectPoints(const ApiEntity* other, int kind, const Plane* plane, Point3Array* out) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelOk;
    if (!PlanarBody() || !other) return kModelNotApplicable;
    (void)kind;
    std::vector<KernelEntity*> others;
    KernelEntity* temporary = nullptr;
    const ClassDescriptor* desc = other->ClassDesc();
    if (IsKindOf(desc, ApiEllipseClassDesc()) || IsKindOf(desc, ApiSplineClassDesc()) ||
        IsKindOf(desc, ApiRegionClassDesc())) {
        ModelEntity* model = ModelEntityOf(other);
        // A region asked to intersect itself gets no points. Entities of classes not handled here
        // also leave the list empty, which ends in status 0 with nothing appended.
        if (model && model != this) others = EdgesOf(model->Body());
    } else if (IsClass(other, ApiLineClassDesc())) {
        Point3 a, b;
        ApiLineGetStart(static_cast<const ApiLine*>(other), &a);
        ApiLineGetEnd(static_cast<const ApiLine*>(other), &b);
        temporary = KernelLineEdge(a, b, 0);
    } else if (IsClass(other, ApiCircleClassDesc()) || IsClass(other, ApiArcClassDesc())) {
        Point3 centre;
        Vector3 normal, axis;
        double radius = 0.0, start = 0.0, end = 0.0;
        if (IsClass(other, ApiCircleClassDesc())) {
            const auto* circle = static_cast<const ApiCircle*>(other);
            ApiCircleGetCenter(circle, &centre);
            ApiCircleGetNormal(circle, &normal);
            radius = ApiCircleGetRadius(circle);
        } else {
            const auto* arc = static_cast<const ApiArc*>(other);
            ApiArcGetCenter(arc, &centre);
            ApiArcGetNormal(arc, &normal);
            radius = ApiArcGetRadius(arc);
            start = ApiArcGetStartAngle(arc);
            end = ApiArcGetEndAngle(arc);
        }
        // The major axis is the x axis derived from the normal, scaled to the radius, and the
        // ratio 1.0 makes the ellipse a circle. A circle passes 0 for both angles. If no x axis
        // can be derived, no edge is made and no points result.
        if (ExtrusionXAxis(&axis, normal) == 0)
            temporary = KernelArcEdge(centre, normal, axis * radius, 1.0, start, end, 0);
    }
    // The line or arc edge made here belongs to this function and is deleted at the end. Edges
    // taken from another model entity belong to that entity's body and must not be.
    if (temporary) others.push_back(temporary);
    HitList hits;
    EdgesMeet(this, EdgesOf(State()->kernelBody), others, plane, &hits);
    for (int i = 0; i < hits.count; ++i) Point3ArrayAppend(out, HitListAt(&hits, i)->point);
    if (temporary) KernelDeleteEntity(temporary);
    return kModelOk;
}

int ModelRegion::IntersectWith(const ApiEntity* other, int kind, Point3Array* out, std::uintptr_t,
                               std::uintptr_t) {
    return IntersectPoints(other, kind, nullptr, out);
}

// The plane comes untyped and is cast without a check, so it must point to a Plane. A null plane
// gives the same result as IntersectWith. The markers are not used in either.
int ModelRegion::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* out,
                                    std::uintptr_t, std::uintptr_t) {
    return IntersectPoints(other, kind, static_cast<const Plane*>(plane), out);
}

int RegionIntersectHits(ApiEntity* region, KernelEntity* curve, const Plane* plane, HitList* hits, int,
                        std::uintptr_t regionMarker, std::uintptr_t) {
    // A region without a planar body meets nothing (asked through the model-entity base first).
    ModelEntity* entity = region ? ModelEntityOf(region) : nullptr;
    if (!entity || !curve || entity->HasNoBody() || !BodyIsPlanarRegion(entity->Body())) return 0;
    ModelRegion* model = ModelRegionOf(region);
    if (!model) return 0;
    KernelBody* body = model->Body();
    // The edge is borrowed from the curve and not deleted here; with a plane, EdgesMeet works on a
    // projected copy of it.
    KernelEntity* edge = CurveBodyEdge(curve);
    if (!edge) return 0;
    return EdgesMeet(model, MarkedEdges(body, regionMarker), {edge}, plane, hits);
}

// ---- List ---------------------------------------------------------------------------------------------

namespace {

// The conversions must match what RegionList passes: a string and one double here, a string and
// three doubles in the box formats. The label is right-aligned in 16 columns, so "Area:" gets 11
// blanks before it.
constexpr const char* kRegionAreaFormat = "%16s %.4f\n";
constexpr const char* kRegionPerimeterFormat = "%16s %.4f\n";
constexpr const char* kRegionLowFormat = "%16s Lower X=%.4f  Y=%.4f  Z=%.4f\n";
constexpr const char* kRegionHighFormat = "%16s Upper X=%.4f  Y=%.4f  Z=%.4f\n";

}  // namespace

int ModelRegion::RegionList() {
    ModelCheckOpen();
    double area = kRegionZero;
    if (!HasNoBody()) Area(&area);
    ErrorLogf(ListFormatOr(kRegionMessageGroup, kRegionMsgAreaFormat, kRegionAreaFormat, "sf"),
              MsgTextOr(kRegionMessageGroup, kRegionMsgArea, "Area:"), area);
    const double perimeter = HasNoBody() ? kRegionZero : Length();
    ErrorLogf(ListFormatOr(kRegionMessageGroup, kRegionMsgPerimeterFormat, kRegionPerimeterFormat, "sf"),
              MsgTextOr(kRegionMessageGroup, kRegionMsgPerimeter, "Perimeter:"), perimeter);
    double corners[6] = {kRegionZero, kRegionZero, kRegionZero, kRegionZero, kRegionZero, kRegionZero};
    if (KernelBody* body = PlanarBody()) {
        // The box in the current user coordinate system.
        const Point3 origin(0, 0, 0);
        // The origin is converted as a point and the axes as vectors, since a direction must not
        // pick up the shift of the user origin.
        const Vector3 unitX(1, 0, 0), unitY(0, 1, 0);
        Point3 worldOrigin;
        Vector3 worldX, worldY;
        PointUcsToWorld(&origin, &worldOrigin);
        VectorUcsToWorld(&unitX, &worldX);
        VectorUcsToWorld(&unitY, &worldY);
        // A failure here ends the list after the area and perimeter lines are already out. A body
        // that is not a planar region skips this step and lists a box of zeros.
        if (const int status = KernelBodyBoxInFrame(body, &worldOrigin, &worldX, &worldY, corners)) return status;
    }
    ErrorLogf("%16s %s\n", MsgTextOr(kRegionMessageGroup, kRegionMsgBounding, "Bounding"),
              MsgTextOr(kRegionMessageGroup, kRegionMsgBox, "box:"));
    ErrorLogf(ListFormatOr(kRegionMessageGroup, kRegionMsgLowFormat, kRegionLowFormat, "sfff"), "", corners[0],
              corners[1], corners[2]);
    ErrorLogf("%16s\n", MsgTextOr(kRegionMessageGroup, kRegionMsgUpTo, "to"));
    ErrorLogf(ListFormatOr(kRegionMessageGroup, kRegionMsgHighFormat, kRegionHighFormat, "sfff"), "", corners[3],
              corners[4], corners[5]);
    return kModelOk;
}

// ---- What the solid asks of a public region -----------------------------------------------------------

int RegionPlaneFrame(ApiRegion* region, Point3* point, Vector3* normal) {
    // An empty region gets 3 here, while RegionPlane below answers 0 with the x-y plane for it; a
    // caller that needs a real region must not take RegionPlane's 0 as proof of one.
    ModelRegion* model = region ? ModelRegionOf(region) : nullptr;
    if (!model || !model->RegionPlanePoint(point, normal)) return kModelNotApplicable;
    return kModelOk;
}

int RegionPlane(ApiRegion* region, Plane* out) {
    ModelRegion* model = region ? ModelRegionOf(region) : nullptr;
    if (!model) return kModelNotApplicable;
    return model->RegionPlane(out);
}

KernelBody* RegionBodyCopy(ApiRegion* region) {
    ModelRegion* model = region ? ModelRegionOf(region) : nullptr;
    return model ? model->RegionBodyCopy() : nullptr;
}

}  // namespace drafter
