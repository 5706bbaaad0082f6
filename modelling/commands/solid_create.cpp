// Solid creation and entities made into regions (solid_create.h).
#include "modelling/commands/solid_create.h"

#include <cmath>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/entity/entity_complex.h"
#include "foundation/fatal.h"
#include "input/input_services.h"
#include "modelling/entities/model_solid.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/solid_definition.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/commands/tracked_edges.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/draft_edges.h"
#include "modelling/entities/model_entity.h"
#include "modelling/entities/model_region.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/hit_list.h"

namespace drafter {

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSolidCreateMessageGroup, item, fallback);
}

// The values fill the %s places of the message in order, so a message and its value list have to
// change together.
void Print(int item, const char* fallback, const std::vector<std::string>& values = {}) {
    SolidSetsPrint(kSolidCreateMessageGroup, item, fallback, values);
}

// Null is accepted, so a failure path can call this whether or not a body was made before the step
// that failed.
void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

// %g keeps six significant digits and drops trailing zeros: 2.5 prints as "2.5", 1234567 as
// "1.23457e+06". It serves messages only and is not precise enough to carry a value.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Reads a point; empty gives the UCS origin when allowEmpty. The input result.
int ReadPoint(int item, const char* fallback, std::uint32_t flags, Point3* out) {
    // The prompt is built here, so kInputCallerPrompt is added to whatever flags the caller
    // passes.
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt;
    request.prompt = PromptTextFormat(Text(item, fallback), nullptr);
    const int got = InputGetPoint(&request, out);
    // An empty answer becomes the origin only when the caller allowed it. Otherwise kInputEmpty
    // goes back unchanged, and callers that test for kInputOk alone treat it like a cancel.
    if (got == kInputEmpty && (flags & kInputAllowEmpty)) {
        *out = Point3(0, 0, 0);
        return kInputOk;
    }
    return got;
}

// Reads a distance from base (rubber band when flags ask for it), with keywords. The input result.
int ReadDistance(const Point3& base, int item, const char* fallback, std::uint32_t flags, const char* keywords,
                 double* out) {
    // The base has to be set as the last point before the request runs, since the request itself
    // carries no base point. A positive result is the place of the chosen keyword in the list,
    // counted from 1; *out then holds no distance to rely on.
    InputLastPointSet(base);
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt;
    request.rubberBandKind = 2;
    request.keywords = keywords;
    request.prompt = PromptTextFormat(Text(item, fallback), nullptr);
    return InputGetDistance(&request, out);
}

// The distance-with-diameter input: a radius, or after the keyword a diameter that is halved.
int ReadRadius(const Point3& base, int item, const char* fallback, std::uint32_t radiusFlags,
               std::uint32_t diameterFlags, double* out) {
    // The keyword list holds one word, so result 1 can only mean the diameter. A plain radius, an
    // empty answer and a cancel all return at once with their own result.
    const int got = ReadDistance(base, item, fallback, radiusFlags, Text(2, "Diameter"), out);
    if (got != 1) return got;
    double diameter = 0;
    // The second question has no keywords, and *out is set from it only on success: a diameter of
    // 10 gives a radius of 5.
    const int again = ReadDistance(base, 4, "Diameter", diameterFlags, nullptr, &diameter);
    if (again != kInputOk) return again;
    *out = diameter * kSolidHalf;
    return kInputOk;
}

// Makes the solid by make; on success appends it at the placement. The status.
template <class Make>
int MakePlaced(Make make, const Matrix44& placement) {
    // The solid belongs to this function until make succeeds. A failed make deletes it here; after
    // that SolidAppend takes it over, so it must not be used or deleted again at this level.
    ApiSolid* solid = ApiSolidCreate();
    if (!solid) return kModelNoMemory;
    const int status = make(solid);
    if (status != 0) {
        delete solid;
        return status;
    }
    return SolidAppend(solid, placement, nullptr);
}

}  // namespace

// ---- Primitive sizes ------------------------------------------------------------------------------------

BoxSizes BoxSizesFromCorners(const Point3& first, const Point3& second, double height, int wedge) {
    // The sizes start out signed, second corner less first. A box drops the signs, while a wedge
    // keeps them because they tell which way it slopes. Corners (4,1) and (0,3) with height -2
    // give a box of 4 by 2 by 2, but a wedge of -4 by 2 by -2.
    BoxSizes s;
    s.length = second.x - first.x;
    s.width = second.y - first.y;
    s.height = height;
    if (!wedge) {
        s.length = std::fabs(s.length);
        s.width = std::fabs(s.width);
        s.height = std::fabs(s.height);
    }
    // The centre uses the signed height rather than s.height, so a box drawn downwards is centred
    // below its first corner: z = 0 and height -2 give a centre at z = -1.
    s.centre = Point3((first.x + second.x) * kSolidHalf, (first.y + second.y) * kSolidHalf, first.z + height * kSolidHalf);
    return s;
}

// A positive or zero torus radius passes with whatever tube radius. A negative one needs a tube
// radius larger than its magnitude: -3 with 5 passes, while -3 with 3 or 2 is refused.
int TorusRadiiRefused(double torus, double tube) {
    return torus < 0 && !(std::fabs(torus) < tube) ? 1 : 0;
}

// Returns 1 for refusal, so callers repeat while it is nonzero. The sign of the taper does not
// matter, and the limit stays one kernel resolution short of the right angle, so the right angle
// itself is refused.
int TaperRefused(double angle) {
    return std::fabs(angle) < kSolidRightAngle - KernelResolution() ? 0 : 1;
}

// Returns 0 for an angle too close to zero to sweep anything and leaves it as it was. An angle
// beyond a full turn either way becomes the positive full turn, so the direction of an oversized
// negative angle is lost; smaller negative angles keep their sign.
int RevolveAngleUse(double* angle) {
    if (std::fabs(*angle) < KernelResolution()) return 0;
    if (*angle > kSolidFullTurn || *angle < -kSolidFullTurn) *angle = kSolidFullTurn;
    return 1;
}

// ---- Placement and append -------------------------------------------------------------------------------

Matrix44 SolidPlacement(const Point3& base, int flip) {
    // The base is given in UCS coordinates and the matrix leads to world coordinates, so a solid
    // built about its own origin lands in the current UCS.
    Point3 origin;
    PointUcsToWorld(&base, &origin);
    // Flipping reverses y together with z, which is a half turn about x. Reversing z alone would
    // make the axes left-handed and mirror the solid.
    const Vector3 ux(1, 0, 0), uy(0, flip ? -1 : 1, 0), uz(0, 0, flip ? -1 : 1);
    Vector3 x, y, z;
    VectorUcsToWorld(&ux, &x);
    VectorUcsToWorld(&uy, &y);
    VectorUcsToWorld(&uz, &z);
    Matrix44 m;
    Matrix44FromAxes(&m, &origin, &x, &y, &z);
    return m;
}

// Takes ownership of the solid whatever the outcome: it is deleted here when the transform fails
// and handed to SolidSpaceAppend otherwise. Callers therefore set their pointer to null, or drop
// it, right after the call.
int SolidAppend(ApiSolid* solid, const Matrix44& placement, ObjectId* id) {
    ApiEntitySetDatabaseDefaults(solid, CurrentDatabaseWrapper());
    if (const int status = ApiEntityTransformBy(solid, placement)) {
        delete solid;
        return status;
    }
    return SolidSpaceAppend(solid, id);
}

// ---- The source-entity setting --------------------------------------------------------------------------

namespace {
// Null when there is no current database. Both the reader and the writer of the setting rely on
// that test.
HeaderVars* CurrentHeader() {
    DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    return database ? database->HeaderVariables() : nullptr;
}
}  // namespace

// A missing header or a failed read counts as 0, the value at which the commands keep their source
// entities.
int SourceEntitySetting() {
    std::int32_t value = 0;
    const HeaderVars* header = CurrentHeader();
    if (!header || HeaderVarsGetInt(header, kHeaderPosSourceEntity, &value) != 0) return 0;
    return value;
}

// Without a current database this does nothing and reports nothing. The commands use it in pairs,
// setting 0 before their work and putting the saved value back afterwards.
void SourceEntitySettingSet(int value) {
    if (HeaderVars* header = CurrentHeader()) HeaderVarsSetInt(header, kHeaderPosSourceEntity, value);
}

// Erases the source entity: it is made the current entity, marked erased and written back. Call it
// only once the new solid or region has been appended, because a failed append would otherwise
// cost the user the source as well. A null id or a failed load is passed over silently.
void SourceEntityWriteBack(ObjectId id) {
    if (id == kNullObjectId || EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    EntityWriteBackAB();
}

// ---- Primitives -----------------------------------------------------------------------------------------

namespace {

// The box input: the two corners and the height (box and wedge alike). The input result.
int BoxInput(int wedge, Point3* first, Point3* second, double* height) {
    // The plain point answer gives the second corner directly, while the keywords Cube (1) and
    // Length (2) compute it from the first corner. The outputs are complete only when kInputOk is
    // returned.
    int got = ReadPoint(wedge ? 37 : 31, wedge ? "Corner of wedge <0,0,0>" : "Corner of box <0,0,0>",
                        kInputAllowEmpty | kInput3D, first);
    if (got != kInputOk) return got;
    InputLastPointSet(*first);
    InputRequest request{};
    request.flags = kInputCallerPrompt | kInputKeywords | kInputBasePoint | kInputRubberBand;
    request.rubberBandKind = 1;
    request.keywords = Text(32, "Cube Length");
    request.prompt = PromptTextFormat(Text(33, "Other corner [Cube/Length]"), nullptr);
    got = InputGetPoint(&request, second);
    // A cube needs one length, which also serves as the height, so the height question is skipped:
    // side 5 from (1,1,0) gives the second corner (6,6,0) and height 5.
    if (got == 1) {
        double side = 0;
        got = ReadDistance(*first, 35, "Length", kInputNoZero, nullptr, &side);
        if (got != kInputOk) return got;
        *second = Point3(first->x + side, first->y + side, first->z);
        *height = side;
        return kInputOk;
    }
    // Length and width are laid off along the UCS axes from the first corner; the height is then
    // asked for as with a plain second corner.
    if (got == 2) {
        double length = 0, width = 0;
        got = ReadDistance(*first, 35, "Length", kInputNoZero, nullptr, &length);
        if (got == kInputOk) got = ReadDistance(*first, 36, "Width", kInputNoZero, nullptr, &width);
        if (got != kInputOk) return got;
        *second = Point3(first->x + length, first->y + width, first->z);
    } else if (got != kInputOk) {
        return got;
    }
    // The height comes last for both the picked corner and the Length answer, and its result is
    // the result of the whole input.
    return ReadDistance(*first, 34, "Height", kInputNoZero, nullptr, height);
}

// The cone input: the base centre, the radii and the height. The input result.
int ConeInput(int cylinder, Point3* centre, double* rx, double* ry, double* height) {
    // Whichever way the base is answered, both radii are set before the height is asked for. A
    // circular base is an ellipse with equal radii, so the later steps need no separate case.
    int got = ReadPoint(38, "Centre of base <0,0,0>", kInputAllowEmpty | kInput3D, centre);
    if (got != kInputOk) return got;
    got = ReadDistance(*centre, 40, "Radius of base [Elliptical/Diameter]", kSolidRadiusFlags,
                       Text(39, "Elliptical Diameter"), rx);
    // Result 1 is Elliptical, which asks for the two radii one after the other; result 2 is
    // Diameter, which halves one value into both. The numbers follow the order of the words in
    // message 39, so a changed text has to keep that order.
    if (got == 1) {
        got = ReadDistance(*centre, 43, "Radius of base along x", kSolidDiameterFlags, nullptr, rx);
        if (got == kInputOk) got = ReadDistance(*centre, 44, "Radius of base along y", kSolidDiameterFlags, nullptr, ry);
        if (got != kInputOk) return got;
    } else if (got == 2) {
        double diameter = 0;
        got = ReadDistance(*centre, 4, "Diameter", kSolidDiameterFlags, nullptr, &diameter);
        if (got != kInputOk) return got;
        *rx = *ry = diameter * kSolidHalf;
    } else if (got == kInputOk) {
        *ry = *rx;
    } else {
        return got;
    }
    return ReadDistance(*centre, cylinder ? 42 : 41, cylinder ? "Height of cylinder" : "Height of cone",
                        kInputNoZero, nullptr, height);
}

void BoxOrWedge(int wedge) {
    Point3 first, second;
    double height = 0;
    if (BoxInput(wedge, &first, &second, &height) != kInputOk) return;
    const BoxSizes s = BoxSizesFromCorners(first, second, height, wedge);
    // The placement goes to the centre, not to the first corner. No flip is needed, because the
    // centre already allows for a negative height and the wedge carries its direction in its
    // signed sizes.
    const Matrix44 placement = SolidPlacement(s.centre, 0);
    IgnoreResult(MakePlaced(
        [&](ApiSolid* solid) {
            return wedge ? ApiSolidMakeWedge(solid, s.length, s.width, s.height)
                         : ApiSolidMakeBox(solid, s.length, s.width, s.height);
        },
        placement));
}

void ConeOrCylinder(int cylinder) {
    Point3 centre;
    double rx = 0, ry = 0, height = 0;
    if (ConeInput(cylinder, &centre, &rx, &ry, &height) != kInputOk) return;
    // The solid is made with a positive height, and the direction goes into the placement. Height
    // -4 from z = 0 gives h = 4, a middle at z = -2 and a flip, so a cone drawn downwards has its
    // tip at the bottom.
    const double h = std::fabs(height);
    const Point3 base(centre.x, centre.y, centre.z + height * kSolidHalf);
    const Matrix44 placement = SolidPlacement(base, height < 0 ? 1 : 0);
    // Cone and cylinder differ in the last argument alone, the top radius: 0 closes to a tip and
    // rx keeps the full width.
    IgnoreResult(MakePlaced([&](ApiSolid* solid) { return ApiSolidMakeCone(solid, h, rx, ry, cylinder ? rx : 0.0); },
                            placement));
}

}  // namespace

void BoxCommand() {
    BoxOrWedge(0);
}
void WedgeCommand() {
    BoxOrWedge(1);
}
void ConeCommand() {
    ConeOrCylinder(0);
}
void CylinderCommand() {
    ConeOrCylinder(1);
}

void SphereCommand() {
    Point3 centre;
    if (ReadPoint(1, "Centre of sphere <0,0,0>", kSolidCentreFlags, &centre) != kInputOk) return;
    double radius = 0;
    if (ReadRadius(centre, 3, "Radius of sphere [Diameter]", kSolidRadiusFlags, kSolidDiameterFlags, &radius) !=
        kInputOk)
        return;
    IgnoreResult(MakePlaced([&](ApiSolid* solid) { return ApiSolidMakeSphere(solid, radius); },
                            SolidPlacement(centre, 0)));
}

void TorusCommand() {
    Point3 centre;
    if (ReadPoint(5, "Centre of torus <0,0,0>", kSolidCentreFlags, &centre) != kInputOk) return;
    double torus = 0, tube = 0;
    // The torus radius may be negative: no range flags.
    if (ReadRadius(centre, 7, "Radius of torus [Diameter]", kSolidRadiusFlags & ~kInputNoZero, kSolidDiameterFlags,
                   &torus) != kInputOk)
        return;
    // The torus radius stays fixed while the tube radius is asked for again, until the pair passes
    // or the input ends. Only a negative torus radius can cause a repeat.
    for (;;) {
        if (ReadRadius(centre, 10, "Radius of tube [Diameter]", kSolidTubeRadiusFlags, kSolidTubeDiameterFlags,
                       &tube) != kInputOk)
            return;
        if (!TorusRadiiRefused(torus, tube)) break;
        Print(12, "The torus radius %s less the tube radius %s leaves no torus; the tube radius is %s.\n",
              {Number(torus), Number(tube), Number(tube)});
    }
    IgnoreResult(MakePlaced([&](ApiSolid* solid) { return ApiSolidMakeTorus(solid, torus, tube); },
                            SolidPlacement(centre, 0)));
}

// ---- Opens ----------------------------------------------------------------------------------------------

namespace {
// The class can be tested only on an open object, so a wrong one is opened and then closed again
// before the refusal. The cast below rests on that test. On success the caller has to close the
// object; on failure *holder is null and nothing stays open.
template <class T>
int OpenOfKind(T** holder, ObjectId id, int kind) {
    *holder = nullptr;
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, kOpenForWrite, 0);
    if (status != 0) return status;
    if (ModelEntityKindOfDesc(object->ClassDesc()) != kind) {
        if (ObjectClose(object) != 0) FatalReport("%s(%d): close failed", "solid_create", __LINE__);
        return kStatusWrongClass;
    }
    *holder = static_cast<T*>(object);
    return 0;
}
}  // namespace

// For use only with ids whose object is not already held open as the current entity; ProfileOf
// releases that one first.
int OpenRegionForWrite(ApiRegion** holder, ObjectId id) {
    return OpenOfKind(holder, id, kModelClassRegion);
}

int OpenSplineForWrite(ApiSpline** holder, ObjectId id) {
    return OpenOfKind(holder, id, kModelClassSpline);
}

// ---- Paths ----------------------------------------------------------------------------------------------

namespace {

// A spline curve crossing itself: closed with more than two self-hits, open with any.
int SplineCrosses(KernelEntity* curve, int closed) {
    // Two hits are still accepted on a closed curve and a third refuses it; on an open curve the
    // first one does.
    HitList hits;
    const int count = KernelSplineSelfIntersections(curve, &hits);
    return closed ? count > 2 : count > 0;
}

// Returns the failure status so that a check can report and leave in one statement. The message
// appears only while prompts are echoed; the status is the same either way.
int Refuse(int item, const char* fallback) {
    if (InputShouldEchoPrompts()) MessagePrint(Text(item, fallback));
    return kModelFailed;
}

}  // namespace

// Yields the path as a kernel body. *pathEntity tells who owns it: 1 means the body still belongs
// to the drawing entity and must not be deleted, 0 means it was made here and the caller deletes
// it. An object entity of another kind returns 0 with a null body, so callers must test the body
// as well as the status.
int ExtrusionPathBody(ObjectId entityId, KernelBody** pathBody, int* pathEntity) {
    *pathBody = nullptr;
    *pathEntity = 0;
    if (EntityLoadById(entityId) != 0) return kModelFailed;
    LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode == kTypeCodeObjectEntity) {
        ApiObject* object = r.CurrentObject;
        const int kind = object ? ModelEntityKindOfDesc(object->ClassDesc()) : 0;
        ModelEntity* model = object ? ModelEntityOf(object) : nullptr;
        // An ellipse or spline lends its own body. An ellipse needs no further check here, while a
        // spline must be flagged planar and must not cross itself.
        if (kind == kModelClassEllipse && model) {
            *pathBody = model->Body();
            *pathEntity = 1;
            return 0;
        }
        if (kind == kModelClassSpline && model) {
            ModelSpline* spline = ModelSplineOf(object);
            if (!spline || !(spline->SplineFlags() & kSplinePlanar))
                return Refuse(66, "The path must lie in one plane.\n");
            if (SplineCrosses(spline->Curve(), spline->IsClosed())) return Refuse(68, "The path crosses itself.\n");
            *pathBody = model->Body();
            *pathEntity = 1;
            return 0;
        }
        return 0;
    }
    if (r.TypeCode == kTypeCodePolyline) {
        const int flags = r.PolylineFlags;
        // A spline-fit polyline is turned into a temporary spline. Its body is copied because the
        // spline is deleted before returning, so *pathEntity stays 0 and the caller owns the copy.
        if (flags & kPathPolylineSplineFit) {
            if (flags & kPathPolyline3D) return Refuse(66, "The path must lie in one plane.\n");
            ApiSpline* spline = nullptr;
            if (const int status = SplineFromFitPolyline(&spline)) return status;
            ModelSpline* model = ModelSplineOf(spline);
            int status = kModelFailed;
            if (model && SplineCrosses(model->Curve(), model->IsClosed()))
                status = Refuse(68, "The path crosses itself.\n");
            else if (model && KernelCopyBody(model->Body(), pathBody) == kModelOk)
                status = 0;
            delete spline;
            return status;
        }
        int count = 0, shape = 0;
        Point3Array points;
        DoubleArray bulges;
        if (CollectPolylineVertices(&count, &points, &bulges, &shape, 1) != 0) return kModelFailed;
        // The number of collected points rules from here on, not the count reported beside them,
        // and a wire needs at least two.
        const int n = points.Count();
        if (n < 2) return kModelFailed;
        // Only a path whose ends meet within the tolerance is tested for a common plane; an open
        // one goes on unchecked. A closed path with all its points on one line runs back over
        // itself, so it is refused as crossing rather than as not planar.
        if (n > 2 && Vector3Length(points.At(0) - points.At(n - 1)) <= kDraftEdgeTolerance) {
            Point3 base;
            Vector3 normal;
            const int fit = PlaneFitPointArray(points, &base, &normal);
            if (fit == kPlaneFitCollinear) return Refuse(68, "The path crosses itself.\n");
            if (fit != kPlaneFitPlanar) return Refuse(67, "The closed path must lie in one plane.\n");
        }
        // The kernel call takes plain arrays, so points and bulges are copied into contiguous
        // storage, index by index.
        std::vector<Point3> p(n);
        std::vector<double> b(n);
        for (int i = 0; i < n; ++i) {
            p[i] = points.At(i);
            b[i] = bulges.At(i);
        }
        if (KernelWireFromPoints(n, p.data(), b.data(), pathBody) != kModelOk || !*pathBody) return kModelFailed;
        // The vertices of a polyline without the 3D flag are in the coordinates of its extrusion
        // direction, so the wire has to be turned into world coordinates. Those of a 3D polyline
        // are used as they are. If the transform fails, the wire is deleted and *pathBody cleared,
        // so the caller gets no dangling pointer.
        if (!(flags & kPathPolyline3D)) {
            Matrix44 toWorld;
            Matrix44FromCurrentExtrusion(&toWorld);
            if (KernelTransformBody(*pathBody, toWorld) != kModelOk) {
                DeleteBody(*pathBody);
                *pathBody = nullptr;
                return kModelFailed;
            }
        }
        // Makes the polyline itself the current entity again before returning. The result is not
        // needed, since the body is already complete.
        EntityLoadById(entityId);
        return 0;
    }
    // The curve is read from the current entity record. Success takes both a good status and a
    // body.
    if (r.TypeCode == kTypeCodeLine || r.TypeCode == kTypeCodeCircle || r.TypeCode == kTypeCodeArc) {
        Point3 start, end;
        int closed = 0, shape = 0;
        Vector3 normal;
        return EdgeFromDraftCurve(pathBody, &start, &end, &closed, &shape, &normal, nullptr) == kModelOk && *pathBody
                   ? 0
                   : kModelFailed;
    }
    return kModelFailed;
}

// The sense is the reverse of ExtrusionPathBody: 1 means a usable path and 0 a refusal. The
// outputs are filled only with 1, and then the caller deletes the body unless *pathEntity is set.
int ExtrusionPathCheck(ObjectId pickedId, KernelBody** pathBody, int* pathEntity) {
    *pathBody = nullptr;
    *pathEntity = 0;
    KernelBody* body = nullptr;
    int own = 0;
    if (ExtrusionPathBody(pickedId, &body, &own) != 0 || !body) return 0;
    // Every refusal after the body exists goes through here, so a wire made for the check is
    // deleted while a body lent by an entity is left alone.
    auto refuse = [&] {
        if (!own) DeleteBody(body);
        return 0;
    };
    int problem = 0;
    if (WireSelfCheck(body, &problem) != kModelOk) return refuse();
    if (problem >= 1) {
        Refuse(68, "The path crosses itself.\n");
        return refuse();
    }
    *pathBody = body;
    *pathEntity = own;
    return 1;
}

// ---- EXTRUDE and REVOLVE --------------------------------------------------------------------------------

namespace {

// Slot -1 starts the walk before the first member, and a nonzero result ends it. The ids are
// copied out, so the commands loop over their own list while they load, append and erase entities.
std::vector<ObjectId> SelectedIds() {
    std::vector<ObjectId> ids;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;) ids.push_back(member.entity);
    return ids;
}

// The profile of an entity: its region (opened for write) or a region made of its closed curve (made = 1).
ApiRegion* ProfileOf(ObjectId id, int* made) {
    *made = 0;
    if (EntityLoadById(id) != 0) return nullptr;
    LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject &&
        ModelEntityKindOfDesc(r.CurrentObject->ClassDesc()) == kModelClassRegion) {
        // The load holds the region as the current object, so it is released before the region is
        // opened again for write.
        IgnoreResult(CurrentObjectRelease());
        ApiRegion* region = nullptr;
        return OpenRegionForWrite(&region, id) == 0 ? region : nullptr;
    }
    // The curve is read from the current entity, so here the release has to come after the region
    // is made. It happens before the status test so that a failure releases the entity too.
    ApiRegion* region = nullptr;
    const int status = EdgeObjectFromDraftCurve(&region, 0, 0);
    IgnoreResult(CurrentObjectRelease());
    if (status != kModelOk) return nullptr;
    *made = 1;
    return region;
}

// Ends what ProfileOf began: a region made for the sweep is deleted, a region of the drawing is
// closed. Mixing up the two would delete a drawing entity or leak a temporary one, so made must
// travel with the pointer. Null is accepted.
void ProfileDrop(ApiRegion* region, int made) {
    if (!region) return;
    if (made)
        delete region;
    else
        ObjectClose(region);
}

}  // namespace

// Every selected entity becomes its own solid, by height and taper or along one shared path. All
// questions come before the loop, so a cancel leaves the drawing unchanged.
void ExtrudeCommand() {
    if (SelectObjects(0, nullptr) <= 0) return;
    const std::vector<ObjectId> ids = SelectedIds();
    double height = 0;
    InputRequest request{};
    request.flags = kSolidHeightFlags | kInputCallerPrompt;
    request.keywords = Text(14, "Path");
    request.prompt = PromptTextFormat(Text(15, "Height of extrusion [Path]"), nullptr);
    const int got = InputGetDistance(&request, &height);
    // The path is opened for each sweep only: an entity of the space held open would keep the new solids
    // out of it.
    ObjectId pathId = kNullObjectId;
    double taper = 0;
    if (got == 1) {
        // 0: a keyword, an empty answer or a cancel; a pick answers its (negative) kind.
        if (PickEntity(Text(16, "Select the extrusion path:"), nullptr, 1, nullptr) == 0) return;
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kResolveFillPoint, kSolidPathKinds);
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId) return;
        KernelBody* body = nullptr;
        int own = 0;
        // The body serves only to prove that the path is usable and is dropped at once; the sweep
        // works from the entity, of which only the id is kept.
        if (!ExtrusionPathCheck(pick.entity, &body, &own)) {
            if (InputShouldEchoPrompts()) MessagePrint(Text(17, "The object cannot be an extrusion path.\n"));
            return;
        }
        if (!own) DeleteBody(body);
        IgnoreResult(CurrentObjectRelease());
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, pick.entity, kOpenForRead, 0) != 0) return;
        // The sweep needs a curve entity, so one of another class ends the command here, even when
        // a wire could be built from it.
        const bool curve = IsKindOf(object->ClassDesc(), ApiCurveClassDesc());
        ObjectClose(object);
        if (!curve) return;
        pathId = pick.entity;
    } else if (got != kInputOk) {
        return;
    } else {
        for (;;) {
            InputRequest angle{};
            angle.flags = kSolidAngleFlags | kInputCallerPrompt;
            angle.prompt = PromptTextFormat(Text(21, "Taper angle for extrusion <0>"), nullptr);
            const int a = InputGetAngleChecked(&angle, &taper);
            // An empty answer sets the taper to 0, so a value left by an earlier refused answer
            // cannot survive.
            if (a == kInputEmpty) taper = 0;
            else if (a != kInputOk) return;
            if (!TaperRefused(taper)) break;
            MessagePrint(Text(22, "The taper angle must lie below a right angle.\n"));
        }
    }
    MessagePrint(kSolidCreateStart);
    // The setting is 0 while the solids are made and is put back after the loop, which is left
    // only through its end or the break. The saved value decides whether sources are erased, so
    // reading the setting inside the loop would give the wrong answer.
    const int saved = SourceEntitySetting();
    SourceEntitySettingSet(0);
    int failures = 0;
    bool broken = false;
    for (ObjectId id : ids) {
        // A break keeps the solids already appended and skips the failure messages, but the
        // setting is still restored.
        if (CheckUserBreak()) {
            broken = true;
            break;
        }
        int made = 0;
        ApiRegion* profile = ProfileOf(id, &made);
        // Without a profile no solid is created, and the status stays at failure, so the entity is
        // counted below.
        ApiSolid* solid = profile ? ApiSolidCreate() : nullptr;
        int status = kModelFailed;
        if (solid && pathId != kNullObjectId) {
            ApiObject* path = nullptr;
            if (ObjectOpen(&path, pathId, kOpenForRead, 0) == 0) {
                // With a path, height and taper play no part. The path is closed again straight
                // after the sweep.
                status = ApiSolidSweep(solid, profile, static_cast<ApiEntity*>(path));
                ObjectClose(path);
            }
        } else if (solid) {
            status = ApiSolidExtrude(solid, profile, height, taper);
        }
        // The profile is closed first: a region of the space held open would keep the new solid out of it.
        ProfileDrop(profile, made);
        if (status == 0) {
            Matrix44 identity;
            Matrix44SetIdentity(&identity);
            // SolidAppend owns the solid from here on, even when it fails. Setting the pointer to
            // null makes the delete below harmless; that delete matters only for a solid whose
            // sweep failed.
            status = SolidAppend(solid, identity, nullptr);
            solid = nullptr;
        }
        delete solid;
        if (status != 0) {
            ++failures;
        } else if (saved) {
            // Reached only after a successful append, so a failed extrusion keeps its source.
            SourceEntityWriteBack(id);
        }
    }
    SourceEntitySettingSet(saved);
    if (broken) return;
    // One failure out of one selected, one out of several, and more than one have separate
    // messages: 1 of 1 prints item 23, 1 of 5 item 24, and 3 of 5 item 25 with "3".
    if (failures == 1 && ids.size() == 1)
        Print(23, "The object could not be extruded.\n");
    else if (failures == 1)
        Print(24, "One of the objects could not be extruded.\n");
    else if (failures > 1)
        Print(25, "%s objects could not be extruded.\n", {std::to_string(failures)});
}

namespace {

// The axis along a picked line, from its start to its end (world): 0, or -1 when no line was picked.
int AxisOfPickedLine(Point3* point, Vector3* direction) {
    if (PickEntity(Text(48, "Select the object for the axis:"), nullptr, 1, nullptr) == 0) return -1;
    PickRecord pick{};
    const int found = ResolvePickDefault(&pick, 0);
    PickQueryRelease();
    if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) return -1;
    const LegacyEntityRecord& r = EntityRecord();
    const bool line = r.TypeCode == kTypeCodeLine;
    // The end points are copied because r refers to the shared entity record, which should not be
    // relied on after the release. The release comes before the type test so that both outcomes
    // pass through it.
    const Point3 a = r.P1, b = r.P2;
    IgnoreResult(CurrentObjectRelease());
    if (!line) return -1;
    *point = a;
    *direction = b - a;
    // A line shorter than the kernel resolution gives no direction and is refused like a missed
    // pick.
    return Vector3Length(*direction) > KernelResolution() ? 0 : -1;
}

// The axis input: two points (UCS), a picked line (Object), or X or Y for the UCS axis through the origin. 0
// with the axis in world.
int AxisInput(Point3* point, Vector3* direction) {
    Point3 a, b;
    InputRequest request{};
    request.flags = kInputCallerPrompt | kInputKeywords | kInput3D;
    request.keywords = Text(46, "Object X Y");
    request.prompt = PromptTextFormat(Text(45, "Start point of axis [Object/X/Y]"), nullptr);
    const int got = InputGetPoint(&request, &a);
    if (got == 1) return AxisOfPickedLine(point, direction);
    // X and Y are written as two UCS points, so they share the conversion below with typed points:
    // X becomes (0,0,0) and (1,0,0).
    if (got == 2 || got == 3) {
        a = Point3(0, 0, 0);
        b = got == 2 ? Point3(1, 0, 0) : Point3(0, 1, 0);
    } else if (got == kInputOk) {
        if (ReadPoint(47, "End point of axis", kInput3D, &b) != kInputOk) return -1;
    } else {
        return -1;
    }
    // Both points are converted and then subtracted, so the direction follows the UCS rotation and
    // its origin cancels out. Two points that coincide leave no direction and give -1.
    Point3 wa, wb;
    PointUcsPlaneToWorld(&a, &wa);
    PointUcsPlaneToWorld(&b, &wb);
    *point = wa;
    *direction = wb - wa;
    return Vector3Length(*direction) > KernelResolution() ? 0 : -1;
}

}  // namespace

void RevolveCommand() {
    if (SelectObjects(0, nullptr) <= 0) {
        if (!InputWasCancelled()) Print(26, "Nothing was selected.\n");
        return;
    }
    const std::vector<ObjectId> ids = SelectedIds();
    if (ids.empty()) return;
    // Only the first selected entity is revolved; further ones are ignored.
    const ObjectId id = ids[0];
    const int saved = SourceEntitySetting();
    SourceEntitySettingSet(0);
    int made = 0;
    ApiRegion* profile = ProfileOf(id, &made);
    // The order matters: the null test protects the status call, and an invalid or empty region is
    // turned away before the user is asked for an axis.
    int failed = !profile || ApiRegionStatus(profile) != 0 || BodyIsEmpty(ApiRegionBody(profile));
    Point3 axisPoint;
    Vector3 axis;
    double angle = kSolidFullTurn;
    // Separates a cancel from a failure. If the axis or angle input is given up, asked stays false
    // and failed stays 0, so the command cleans up without a message.
    bool asked = false;
    if (!failed && AxisInput(&axisPoint, &axis) == 0) {
        for (;;) {
            InputRequest request{};
            request.flags = kSolidAngleFlags | kInputCallerPrompt;
            request.prompt = PromptTextFormat(Text(27, "Angle of revolution <full turn>"), nullptr);
            const int got = InputGetAngleChecked(&request, &angle);
            if (got == kInputEmpty) angle = kSolidFullTurn;
            else if (got != kInputOk) break;
            // An angle near zero is reported and asked for again; an oversized one has been
            // limited to the full turn and is used.
            if (RevolveAngleUse(&angle)) {
                asked = true;
                break;
            }
            Print(28, "The angle is too small.\n");
        }
    }
    if (asked) {
        MessagePrint(kSolidCreateStart);
        ApiSolid* solid = ApiSolidCreate();
        int status = solid ? ApiSolidRevolve(solid, profile, axisPoint, axis, angle) : kModelNoMemory;
        if (status == kSolidRevolveRefused) Print(29, "The profile crosses the axis of revolution.\n");
        // The profile is let go before the append, for the reason given in ExtrudeCommand. The
        // null that follows keeps the second drop below, which serves the paths without a sweep,
        // from releasing it twice.
        ProfileDrop(profile, made);
        profile = nullptr;
        if (status == 0) {
            Matrix44 identity;
            Matrix44SetIdentity(&identity);
            status = SolidAppend(solid, identity, nullptr);
            solid = nullptr;
        }
        delete solid;
        failed = status != 0;
        // The source is erased only after its profile was dropped and the solid appended.
        if (!failed && saved) SourceEntityWriteBack(id);
    }
    ProfileDrop(profile, made);
    SourceEntitySettingSet(saved);
    if (failed) Print(30, "The object could not be revolved.\n");
}

// ---- REGION ---------------------------------------------------------------------------------------------

namespace {

// The definition routine: the current entity's closed curve as a CSG leaf holding its region (a solid
// extruded by the entity's thickness when it has one). 0 with *tree and *solid; 2 when the entity is no
// closed curve (an outline piece for the region builder); 150 on failure.
int DefinitionOfCurrent(CsgNode** tree, int* solid) {
    *tree = nullptr;
    *solid = 0;
    const LegacyEntityRecord& r = EntityRecord();
    // The thickness is copied before the calls below, as r refers to the shared entity record.
    const double thickness = r.Thickness;
    ApiRegion* region = nullptr;
    // Whatever the reason, an entity that yields no region by itself gives 2, not a failure. A
    // single line ends up here and may still form an outline together with others.
    if (EdgeObjectFromDraftCurve(&region, 0, 0) != kModelOk || !region) return 2;
    KernelBody* body = nullptr;
    int status = kModelOk;
    // The test uses the magnitude, so a negative thickness also makes a solid, extruded the other
    // way. The body is copied because the temporary solid is deleted right after.
    if (std::fabs(thickness) > KernelResolution()) {
        ApiSolid* extruded = ApiSolidCreate();
        status = extruded ? ApiSolidExtrude(extruded, region, thickness, 0.0) : kModelNoMemory;
        if (status == kModelOk && KernelCopyBody(ApiSolidBody(extruded), &body) != kModelOk) status = kModelFailed;
        delete extruded;
        *solid = 1;
    } else if (KernelCopyBody(ApiRegionBody(region), &body) != kModelOk) {
        status = kModelFailed;
    }
    delete region;
    if (status != kModelOk || !body) {
        DeleteBody(body);
        return kModelFailed;
    }
    // Once the leaf is made the body belongs to the tree and goes with it; only when that fails is
    // it deleted here.
    if (CsgLeafFromBody(tree, body) != kModelOk) {
        DeleteBody(body);
        return kModelFailed;
    }
    return 0;
}

// Gives the new entity the source's layer, colour and linetype and appends it. 0, or the status (the entity
// then deleted).
int AppendLike(ApiEntity* entity, ObjectId source) {
    // The defaults go on first and the source's properties over them, so the entity still has
    // valid properties if the source cannot be opened. The source is closed again before the
    // append.
    ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
    ApiObject* from = nullptr;
    if (ObjectOpen(&from, source, kOpenForRead, 0) == 0) {
        ApiEntitySetPropertiesFrom(entity, static_cast<ApiEntity*>(from));
        ObjectClose(from);
    }
    return SolidSpaceAppend(entity, nullptr);
}

}  // namespace

// Works in two passes. Entities that are closed curves by themselves become a region or solid one
// at a time; the others are collected and given together to the outline builder, which can join
// several into one region.
void EntitiesToRegions() {
    if (SelectObjects(0, nullptr) <= 0) {
        if (!InputWasCancelled()) MessagePrint(MsgTextOr(kRegionsMessageGroup, 1, "Nothing was selected.\n"));
        return;
    }
    const std::vector<ObjectId> ids = SelectedIds();
    MessagePrint(kSolidCreateStart);
    // As in the sweeps, nothing erases a source while an entity is being defined (the entity is current and
    // open then); a source is erased after its region or solid joined the drawing.
    const int saved = SourceEntitySetting();
    SourceEntitySettingSet(0);
    int failures = 0;
    std::vector<ObjectId> pieces;
    for (ObjectId id : ids) {
        // A break ends only the first pass: pieces collected so far still go to the outline
        // builder, and the messages still appear.
        if (CheckUserBreak()) break;
        if (EntityLoadById(id) != 0) {
            ++failures;
            continue;
        }
        CsgNode* tree = nullptr;
        int solid = 0;
        const int defined = DefinitionOfCurrent(&tree, &solid);
        // Released for every outcome, before something is appended or the next entity is loaded.
        IgnoreResult(CurrentObjectRelease());
        if (defined == 2) {
            // Not a failure yet: four separate lines forming a square all land here and can give
            // one region later.
            pieces.push_back(id);
            continue;
        }
        if (defined != 0) {
            ++failures;
            continue;
        }
        KernelBody* body = nullptr;
        const int built = FindCoincidentDefinitions(tree, 1, &body);
        // The tree is needed only to produce the body, so it is freed before the result is
        // examined, which covers all the exits below.
        CsgFree(tree, 1);
        if (built == kSolidSetsCancelled) break;
        if (built != kModelOk || !body) {
            DeleteBody(body);
            ++failures;
            continue;
        }
        Matrix44 identity;
        Matrix44SetIdentity(&identity);
        if (KernelTransformBody(body, identity) != kModelOk) {
            DeleteBody(body);
            ++failures;
            continue;
        }
        ApiEntity* entity = nullptr;
        int status = kModelNoMemory;
        if (solid) {
            ApiSolid* s = ApiSolidCreate();
            status = s ? ApiSolidAttachBody(s, body) : kModelNoMemory;
            entity = s;
        } else {
            ApiRegion* g = ApiRegionCreate();
            status = g ? ApiRegionAttachBody(g, body) : kModelNoMemory;
            entity = g;
        }
        // A failed attach leaves the body with this function, so body and entity are deleted
        // separately. After a successful attach the entity owns the body and must be the only one
        // to delete it.
        if (status != 0) {
            DeleteBody(body);
            delete entity;
            ++failures;
            continue;
        }
        // The entity is handed over here and not used again; only the source id is needed for the
        // erase.
        if (AppendLike(entity, id) != 0)
            ++failures;
        else if (saved)
            SourceEntityWriteBack(id);
    }
    // The outline builder erases the pieces it used itself, as the setting asks.
    SourceEntitySettingSet(saved);
    int notConvertible = 0;
    if (!pieces.empty()) {
        std::vector<ApiRegion*> made;
        const int count = RegionsFromSelectionQuiet(pieces, 0, &made);
        // The pieces count as not convertible only when no region at all came out. If some did,
        // pieces left unused are not reported.
        if (count == 0) notConvertible = static_cast<int>(pieces.size());
        // A region may come from several pieces, so all of them take layer, colour and linetype
        // from the first piece.
        for (ApiRegion* region : made) IgnoreResult(AppendLike(region, pieces[0]));
    }
    if (notConvertible == 1)
        SolidSetsPrint(kRegionsMessageGroup, 2, "One object could not be made into a region.\n");
    else if (notConvertible > 1)
        SolidSetsPrint(kRegionsMessageGroup, 3, "%s objects could not be made into regions.\n",
                       {std::to_string(notConvertible)});
    // This count covers entities that failed in the first pass and is separate from the one above,
    // so one run can print both messages.
    if (failures == 1)
        SolidSetsPrint(kRegionsMessageGroup, 4, "One region could not be made.\n");
    else if (failures > 1)
        SolidSetsPrint(kRegionsMessageGroup, 5, "%s regions could not be made.\n", {std::to_string(failures)});
}

}  // namespace drafter
