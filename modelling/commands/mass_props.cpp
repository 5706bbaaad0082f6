// The mass-properties report (mass_props.h).
#include "modelling/commands/mass_props.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "database/api/api_model_entities.h"
#include "commands/common/entity_prep.h"
#include "commands/exchange/exchange_export.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "display/display_services.h"
#include "display/screen_output.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "foundation/unit_format.h"
#include "geometry/view_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/measures.h"

namespace drafter {

namespace {

const char* SolidText(int item, const char* fallback) {
    return MsgTextOr(kMassPropsSolidGroup, item, fallback);
}
const char* RegionText(int item, const char* fallback) {
    return MsgTextOr(kMassPropsRegionGroup, item, fallback);
}

// A value in decimals with the drawing's linear precision.
std::string Num(double value) {
    // A precision outside 0 to 8 falls back to 4. The cut-off below is half of the last printed
    // digit: with precision 2 it is 0.005, so -0.004 becomes 0 and prints as 0.00, while -0.006
    // stays and prints as -0.01.
    int precision = DrawingUnits().distance_precision;
    if (precision < 0 || precision > 8) precision = 4;
    if (std::fabs(value) < 0.5 * std::pow(10.0, -precision)) value = 0.0;  // no "-0.0000"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

// Decides for the whole report whether units are named. In the other distance modes the word
// functions below return empty strings, which Line leaves out together with their leading space.
int UnitWordsFromFile() {
    const int mode = DrawingUnits().distance_mode;
    return mode == 3 || mode == 4;
}

// The unit words: length, area, volume, mass.
const char* LengthWord() {
    return UnitWordsFromFile() ? SolidText(26, "in") : "";
}
const char* AreaWord() {
    return UnitWordsFromFile() ? SolidText(27, "sq in") : "";
}
const char* VolumeWord() {
    return UnitWordsFromFile() ? SolidText(28, "cu in") : "";
}
const char* MassWord() {
    return UnitWordsFromFile() ? SolidText(29, "lb") : "";
}

// Appends one report row. The first value follows the label after a space and later ones after a
// dash, so a box row with 1.0 and 3.0 in inches ends as "X: 1.0  --  3.0 in". A null or empty unit
// adds nothing.
void Line(std::string* out, const char* label, const std::vector<std::string>& values, const char* unit1,
          const char* unit2 = nullptr) {
    *out += label;
    for (std::size_t i = 0; i < values.size(); ++i) *out += (i == 0 ? " " : "  --  ") + values[i];
    if (unit1 && *unit1) *out += std::string(" ") + unit1;
    if (unit2 && *unit2) *out += std::string(" ") + unit2;
    *out += "\n";
}

}  // namespace

// ---- Solids ---------------------------------------------------------------------------------------------

void MassPropsSolidAdd(SolidTotals* t, double density, double volume, const double centroid[3], const double low[3],
                       const double high[3], const double moments[3], const double products[3], double accuracy) {
    // A body without volume has no mass to weigh its centroid with, and as the first one added it
    // would make the division below 0/0.
    if (volume == 0.0) return;
    const double mass = volume * density;
    for (int i = 0; i < 3; ++i) {
        // Running mean weighted by mass: 2 units of mass at x = 1 joined by 6 at x = 5 give (2 +
        // 30) / 8 = 4. It needs the mass total from before this body, so t->mass may only be
        // raised after the loop.
        t->centroid[i] = (t->centroid[i] * t->mass + centroid[i] * mass) / (t->mass + mass);
        t->low[i] = std::min(t->low[i], low[i]);
        t->high[i] = std::max(t->high[i], high[i]);
        // The moments and products come in per unit of density and become mass moments here. They
        // can simply be summed because the caller measures each body in the same UCS frame.
        t->moments[i] += density * moments[i];
        t->products[i] += density * products[i];
    }
    t->volume += volume;
    t->mass += mass;
    // The total carries the largest accuracy figure of its parts, not their sum.
    if (accuracy > t->accuracy) t->accuracy = accuracy;
}

// Derives the radii and principal moments from the finished sums, so it must run once, after the
// last MassPropsSolidAdd. Returns 1 on success and 0 when the kernel finds no principal moments; a
// total without volume counts as success and leaves the derived fields untouched.
int MassPropsSolidFinish(SolidTotals* t) {
    if (t->volume == 0.0) return 1;
    // Radius of gyration is the root of moment over mass: a moment of 36 with mass 4 gives 3. A
    // negative quotient gives 0 instead of a NaN.
    for (int i = 0; i < 3; ++i) t->radii[i] = t->moments[i] / t->mass >= 0 ? std::sqrt(t->moments[i] / t->mass) : 0.0;
    // The mean density of the total. The kernel call is given the volume, not the mass, so the
    // moments are divided by this first and the principal moments multiplied by it afterwards.
    // With volume 2 and mass 6 the factor is 3: a moment of 30 goes in as 10, and a principal
    // moment of 8 comes back as 24.
    const double x = t->mass / t->volume;
    double moments[3], products[3];
    for (int i = 0; i < 3; ++i) {
        moments[i] = t->moments[i] / x;
        products[i] = t->products[i] / x;
    }
    if (KernelPrincipalMoments(t->volume, t->centroid, moments, products, t->principal, t->axes) != 0) {
        MessagePrint(SolidText(2, "The principal moments could not be found.\n"));
        return 0;
    }
    for (int i = 0; i < 3; ++i) t->principal[i] *= x;
    return 1;
}

// Measures the solids in the UCS and adds them to the totals. Returns 0, kSolidSetsCancelled when
// the user breaks off, or kModelFailed when the closing step fails. The failure count starts at
// the number of solids and drops by one for each one measured, so every early continue leaves its
// solid counted as failed.
int MassPropsSolids(const PtrArray& solids, SolidTotals* totals, int* failures) {
    *failures = solids.count;
    Matrix44 toUcs, toWorld;
    Matrix44WorldToUcs(&toUcs);
    Matrix44UcsToWorld(&toWorld);
    for (int i = 0; i < solids.count; ++i) {
        auto* solid = static_cast<ApiSolid*>(solids.items[i]);
        KernelBody* body = ApiSolidBody(solid);
        // The order of the tests matters: the body is moved only once the solid's status is good
        // and the body is known to exist.
        if (ApiSolidStatus(solid) != 0 || !body || KernelTransformBody(body, toUcs) != kModelOk) continue;
        double volume = 0, centroid[3], moments[3], products[3], principal[3], radii[3], box[6], accuracy = 0;
        Vector3 axes[3];
        const int status =
            ApiSolidMassProperties(solid, &volume, centroid, moments, products, principal, axes, radii, box, &accuracy);
        // The transform changed the solid's own body in place, so it is moved back to world
        // coordinates before the status is looked at. Testing first would leave the body in UCS
        // coordinates on the cancel and failure paths.
        KernelTransformBody(body, toWorld);
        // Leaves without MassPropsSolidFinish, so the totals are partial and have no derived
        // values; the caller must not print them.
        if (status == kSolidSetsCancelled) return kSolidSetsCancelled;
        if (status != 0) continue;
        // The box array holds the low corner in its first three places and the high corner in the
        // last three.
        MassPropsSolidAdd(totals, kMassPropsDensity, volume, centroid, box, box + 3, moments, products, 0.0);
        --*failures;
    }
    return MassPropsSolidFinish(totals) ? 0 : kModelFailed;
}

// Builds the report from finished totals. The volume and inertia factors are applied only while
// printing, so the totals stay unscaled and the text can be built repeatedly with the same result.
std::string MassPropsSolidText(const SolidTotals& t) {
    std::string out;
    const char* l = LengthWord();
    out += SolidText(3, "----------------   SOLIDS   ----------------");
    out += "\n";
    Line(&out, SolidText(4, "Mass:"), {Num(t.mass)}, MassWord());
    Line(&out, SolidText(5, "Volume:"), {Num(t.volume * kMassPropsVolumeFactor)}, VolumeWord());
    for (int i = 0; i < 3; ++i)
        Line(&out, SolidText(6 + i, i == 0 ? "Bounding box:      X:" : i == 1 ? "                   Y:" : "                   Z:"),
             {Num(t.low[i]), Num(t.high[i])}, l);
    for (int i = 0; i < 3; ++i)
        Line(&out, SolidText(9 + i, i == 0 ? "Centroid:          X:" : i == 1 ? "                   Y:" : "                   Z:"),
             {Num(t.centroid[i])}, l);
    const char* momentLabels[6] = {"Moments of inertia: X:", "                   Y:", "                   Z:",
                                   "Products of inertia: XY:", "                   YZ:", "                   ZX:"};
    // Message items 12 to 17 cover two arrays: the first three rows take the moments, the next
    // three the products in the order XY, YZ, ZX. Changing that order means changing the labels
    // with it.
    for (int i = 0; i < 6; ++i)
        Line(&out, SolidText(12 + i, momentLabels[i]),
             {Num((i < 3 ? t.moments[i] : t.products[i - 3]) * kMassPropsInertiaFactor)}, MassWord(), AreaWord());
    for (int i = 0; i < 3; ++i)
        Line(&out, SolidText(18 + i, i == 0 ? "Radii of gyration: X:" : i == 1 ? "                   Y:" : "                   Z:"),
             {Num(t.radii[i])}, l);
    // Two separate headings are needed because the first has places for the unit words, which
    // would be left blank in the modes without units.
    if (UnitWordsFromFile())
        out += SolidSetsFormat(kMassPropsSolidGroup, 21,
                               "Principal moments (%s %s) and X-Y-Z directions about the centroid:",
                               {MassWord(), AreaWord()});
    else
        out += SolidText(22, "Principal moments and X-Y-Z directions about the centroid:");
    out += "\n";
    // The label of the third axis is item 1 of the group, not 25, so the item numbers are listed
    // instead of counted up.
    const int items[3] = {23, 24, 1};
    const char* fallbacks[3] = {"I:", "J:", "K:"};
    for (int i = 0; i < 3; ++i) {
        std::string line = SolidText(items[i], fallbacks[i]);
        line += " " + Num(t.principal[i] * kMassPropsInertiaFactor);
        if (*MassWord()) line += std::string(" ") + MassWord() + " " + AreaWord();
        line += " along [" + Num(t.axes[i].x) + " " + Num(t.axes[i].y) + " " + Num(t.axes[i].z) + "]\n";
        out += line;
    }
    return out;
}

// ---- Regions --------------------------------------------------------------------------------------------

void MassPropsRegionAdd(RegionTotals* t, double area, double perimeter, const double centroid[2], const double low[2],
                        const double high[2], const double moments[2], double product, double accuracy) {
    // Without this a zero-area first region would make the centroid 0/0. Such a region adds
    // nothing at all, its perimeter included.
    if (area == 0.0) return;
    for (int i = 0; i < 2; ++i) {
        // Weighted by area in the same way as the solids by mass, so t->area must still hold the
        // sum without this region.
        t->centroid[i] = (t->centroid[i] * t->area + centroid[i] * area) / (t->area + area);
        t->low[i] = std::min(t->low[i], low[i]);
        t->high[i] = std::max(t->high[i], high[i]);
        t->moments[i] += moments[i];
    }
    t->product += product;
    t->perimeter += perimeter;
    t->area += area;
    if (accuracy > t->accuracy) t->accuracy = accuracy;
}

// Finds the principal moments and axes about the centroid from sums taken about the UCS origin. It
// reads the final area, centroid, moments and product, so it belongs after the last region has
// been added.
void PrincipalMoments2d(RegionTotals* r) {
    const double a = r->area, cx = r->centroid[0], cy = r->centroid[1];
    const double m1 = r->moments[0], m2 = r->moments[1], p = r->product;
    // Parallel axis theorem: area times squared distance is taken off to move each moment to the
    // centroid. With area 4, cx = 3 and m2 = 40, c is 40 - 36 = 4. Here c is the moment about the
    // vertical centroid axis, e about the horizontal one, and f the product.
    const double c = m2 - cx * cx * a;
    const double e = m1 - cy * cy * a;
    const double f = p - a * cx * cy;
    const double d = c - e;
    if (d != 0.0 && f != 0.0) {
        // The angle that makes the product of inertia vanish. For c = 5, e = 3 and f = 1, d is 2
        // and t is atan2(2, 2) / 2 = 22.5 degrees; u is 4 and rr about 1.414, giving 2.586 and
        // 5.414. In this branch rr is positive, so the first axis has the smaller moment.
        const double t = std::atan2(2 * f, d) / 2;
        r->axes[0] = Vector2(std::cos(t), std::sin(t));
        r->axes[1] = Vector2(-std::sin(t), std::cos(t));
        const double u = (c + e) / 2;
        const double rr = (d / 2) * std::cos(2 * t) + f * std::sin(2 * t);
        r->principal[0] = u - rr;
        r->principal[1] = u + rr;
    } else {
        r->principal[0] = e;
        r->principal[1] = c;
        r->axes[0] = Vector2(1, 0);
        r->axes[1] = Vector2(0, 1);
    }
}

// Builds the region report in one of two forms. Regions that all lie in the UCS plane get the full
// set of values; otherwise the text ends after the three-dimensional box and centroid, since
// RegionWalk fills the radii and principal values only in the planar case.
std::string MassPropsRegionText(const RegionTotals& t, int planar) {
    std::string out;
    const int words = UnitWordsFromFile();
    const char* l = words ? RegionText(37, "in") : "";
    const char* a = words ? RegionText(38, "sq in") : "";
    // Moments of area are lengths to the fourth power, so the area factor enters twice. The rows
    // below name the area unit twice for the same reason.
    const double k = kMassPropsAreaFactor * kMassPropsAreaFactor;
    out += RegionText(9, "----------------   REGIONS   ----------------");
    out += "\n";
    Line(&out, RegionText(10, "Area:"), {Num(t.area * kMassPropsAreaFactor)}, a);
    Line(&out, RegionText(11, "Perimeter:"), {Num(t.perimeter)}, l);
    if (!planar) {
        for (int i = 0; i < 3; ++i)
            Line(&out, RegionText(12 + i, i == 0 ? "Bounding box:      X:" : i == 1 ? "                   Y:" : "                   Z:"),
                 {Num(t.low3[i]), Num(t.high3[i])}, l);
        for (int i = 0; i < 3; ++i)
            Line(&out, RegionText(15 + i, i == 0 ? "Centroid:          X:" : i == 1 ? "                   Y:" : "                   Z:"),
                 {Num(t.centroid3[i])}, l);
        return out;
    }
    Line(&out, RegionText(18, "Bounding box:      X:"), {Num(t.low[0]), Num(t.high[0])}, l);
    Line(&out, RegionText(19, "                   Y:"), {Num(t.low[1]), Num(t.high[1])}, l);
    Line(&out, RegionText(20, "Centroid:          X:"), {Num(t.centroid[0])}, l);
    Line(&out, RegionText(21, "                   Y:"), {Num(t.centroid[1])}, l);
    Line(&out, RegionText(22, "Moments of inertia: X:"), {Num(t.moments[0] * k)}, a, a);
    Line(&out, RegionText(23, "                   Y:"), {Num(t.moments[1] * k)}, a, a);
    Line(&out, RegionText(24, "Product of inertia: XY:"), {Num(t.product * k)}, a, a);
    Line(&out, RegionText(25, "Radii of gyration: X:"), {Num(t.radii[0])}, l);
    Line(&out, RegionText(26, "                   Y:"), {Num(t.radii[1])}, l);
    if (words)
        out += SolidSetsFormat(kMassPropsRegionGroup, 27, "Principal moments (%s %s) and X-Y directions about the centroid:",
                               {a, a});
    else
        out += RegionText(28, "Principal moments and X-Y directions about the centroid:");
    out += "\n";
    for (int i = 0; i < 2; ++i) {
        std::string line = RegionText(29 + i, i == 0 ? "I:" : "J:");
        line += " " + Num(t.principal[i] * k);
        if (words) line += std::string(" ") + a + " " + a;
        line += " along [" + Num(t.axes[i].x) + " " + Num(t.axes[i].y) + "]\n";
        out += line;
    }
    return out;
}

// Prints nothing without failures. The total only tells a lone region from one among several: 1 of
// 1 speaks of the region, 1 of 3 of one region, and 2 of 3 gives the number.
void RegionFailureReport(const char* label, int failures, int total) {
    const std::string l = label ? label : "";
    if (failures == 1 && total == 1)
        SolidSetsPrint(kMassPropsRegionGroup, 33, "The %s of the region failed.\n", {l});
    else if (failures == 1)
        SolidSetsPrint(kMassPropsRegionGroup, 34, "The %s of one region failed.\n", {l});
    else if (failures >= 2)
        SolidSetsPrint(kMassPropsRegionGroup, 35, "The %s of %s regions failed.\n", {l, std::to_string(failures)});
}

namespace {

// The region walk: measures each region in the UCS frame; *planar when all lie in the UCS x-y plane.
void RegionWalk(const PtrArray& regions, RegionTotals* totals, int* failures, int* planar) {
    *failures = 0;
    *planar = 1;
    // The UCS origin and axes in world coordinates serve as the common measuring frame, so that
    // the regions' moments can be added. Unlike the solids, the regions are not moved.
    const Point3 o(0, 0, 0);
    const Vector3 ux(1, 0, 0), uy(0, 1, 0), uz(0, 0, 1);
    Point3 origin;
    Vector3 x, y, z;
    PointUcsToWorld(&o, &origin);
    VectorUcsToWorld(&ux, &x);
    VectorUcsToWorld(&uy, &y);
    VectorUcsToWorld(&uz, &z);
    // Whether all regions are planar must be known before the first one is measured, since a
    // single one off the plane switches the whole report to the three-dimensional form. A region
    // whose plane cannot be read has no say in it.
    for (int i = 0; i < regions.count; ++i) {
        auto* region = static_cast<ApiRegion*>(regions.items[i]);
        Plane plane;
        if (ApiRegionPlane(region, &plane) != 0) continue;
        // The absolute value accepts a normal pointing either way along the UCS z axis. The offset
        // is the UCS origin's distance from the region's plane: for normal 0,0,1 and d = -2 with
        // the origin at 0,0,0 it is 2, so a parallel but raised region is not planar.
        const double along = std::fabs(Vector3Dot(plane.normal, z));
        const double offset = std::fabs(Vector3Dot(Vector3(origin.x, origin.y, origin.z), plane.normal) + plane.d);
        if (std::fabs(along - 1.0) > 1e-9 || offset > 1e-9) *planar = 0;
    }
    for (int i = 0; i < regions.count; ++i) {
        auto* region = static_cast<ApiRegion*>(regions.items[i]);
        double perimeter = 0, area = 0, centroid[2], moments[2], product = 0, principal[2], radii[2], low[2], high[2],
               accuracy = 0;
        Vector2 axes[2];
        if (ApiRegionStatus(region) != 0 ||
            ApiRegionAreaProperties(region, origin, x, y, &perimeter, &area, centroid, moments, &product, principal, axes,
                                    radii, low, high, &accuracy) != 0) {
            ++*failures;
            continue;
        }
        // A region of no area is passed over without being counted as a failure.
        if (area == 0.0) continue;
        if (!*planar) {
            // The three-dimensional box and centroid from the body.
            double length = 0, a = 0, volume = 0, tensor[3][3] = {}, p3[3] = {};
            Point3 c, lo, hi;
            Vector3 ax[3];
            if (KernelMassProperties(ApiRegionBody(region), &length, &a, &volume, &c, tensor, p3, ax, &lo, &hi,
                                     &accuracy) == 0) {
                const double cc[3] = {c.x, c.y, c.z}, ll[3] = {lo.x, lo.y, lo.z}, hh[3] = {hi.x, hi.y, hi.z};
                for (int k = 0; k < 3; ++k) {
                    // Uses the area sum without the current region, so this block has to stay
                    // ahead of MassPropsRegionAdd, which raises it.
                    totals->centroid3[k] = (totals->centroid3[k] * totals->area + cc[k] * area) / (totals->area + area);
                    totals->low3[k] = std::min(totals->low3[k], ll[k]);
                    totals->high3[k] = std::max(totals->high3[k], hh[k]);
                }
            }
        }
        MassPropsRegionAdd(totals, area, perimeter, centroid, low, high, moments, product, accuracy);
    }
    // The radii and principal moments cannot be summed per region, so they are derived once from
    // the totals. The area test guards the division when no region could be measured.
    if (*planar && totals->area != 0.0) {
        for (int i = 0; i < 2; ++i) totals->radii[i] = std::sqrt(std::fabs(totals->moments[i]) / totals->area);
        PrincipalMoments2d(totals);
    }
}

// A null file sends the text to the message output instead, which lets the screen and the file
// share the same text builders.
void Emit(const std::string& text, std::FILE* file) {
    if (file)
        std::fputs(text.c_str(), file);
    else
        MessagePrint(PrintableAsIs(text).c_str());
}

}  // namespace

// ---- The command ----------------------------------------------------------------------------------------

void MassPropertiesReport() {
    // The command runs in a fixed order: select, open, measure, close, print, then offer the file.
    // The totals outlive the objects, so everything after the closing works from these two records
    // alone.
    SolidTotals solidTotals;
    RegionTotals regionTotals;
    PtrArray solids, regions;
    struct Refresh {
        // Being a destructor, it runs on every way out of the command, including the many early
        // returns below.
        ~Refresh() { PendingUiRefresh(); }
    } refresh;
    // An empty selection that was not cancelled goes on with empty arrays and leaves further down,
    // where both counts are tested.
    if (SelectObjects(0, nullptr) <= 0) {
        if (InputWasCancelled()) return;
    } else {
        // The ids are copied first, so the walk over the selection set is over before any object
        // is opened.
        std::vector<ObjectId> ids;
        SelectionMember member;
        for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;) ids.push_back(member.entity);
        for (ObjectId id : ids) {
            ApiObject* object = nullptr;
            if (OpenObjectOfKind(&object, id, kOpenForRead, 0) != 0 || !object) continue;
            const int kind = ModelEntityKindOfDesc(object->ClassDesc());
            // Solids and regions stay open in their arrays until they have been measured; any
            // other kind is closed at once, as nothing later would close it.
            if (kind == kModelClassSolid)
                PtrArrayPush(&solids, object);
            else if (kind == kModelClassRegion)
                PtrArrayPush(&regions, object);
            else
                ObjectClose(object);
        }
    }
    int solidFailures = 0;
    const int solidResult = MassPropsSolids(solids, &solidTotals, &solidFailures);
    int regionFailures = 0, planar = 1;
    if (solidResult != kSolidSetsCancelled) RegionWalk(regions, &regionTotals, &regionFailures, &planar);
    // The counts are saved because the arrays are closed next, while the failure messages still
    // need the numbers.
    const int solidCount = solids.count, regionCount = regions.count;
    // Closing comes before the cancel and nothing-to-report returns, so those paths do not leave
    // objects open.
    SolidArrayClose(&solids);
    SolidArrayClose(&regions);
    if (solidResult == kSolidSetsCancelled) return;
    if (regionCount == 0 && (solidCount == 0 || solidResult != 0)) return;
    // A section is printed when at least one of its objects was measured. If all solids fail,
    // MassPropsSolids still returns 0 because the total is empty, so the failure count has to be
    // tested as well.
    const bool regionReport = regionCount > 0 && regionFailures < regionCount;
    const bool solidReport = solidCount > 0 && solidResult == 0 && solidFailures < solidCount;
    TextScreenClear();
    ConsolePagingReset(kMassPropsPageLength);
    // The label is put into the failure messages, as in "The mass properties of one region
    // failed."
    const char* label = RegionText(6, "mass properties");
    if (regionReport) Emit(MassPropsRegionText(regionTotals, planar), nullptr);
    RegionFailureReport(label, regionFailures, regionCount);
    if (solidReport) Emit(MassPropsSolidText(solidTotals), nullptr);
    FailureCountReport(label, solidFailures, solidCount);
    ConsolePagingOff();
    if (InputIsInteractive() && !regionReport && !solidReport) return;
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = RegionText(2, "Yes No");
    request.prompt = PromptTextFormat(RegionText(1, "Write the analysis to a file? [Yes/No] <No>"), nullptr);
    // Only the first keyword, Yes, goes on; No, an empty answer and a cancel all end the command
    // here.
    if (InputGetOption(&request) != 1) return;
    // The drawing's name (its file without the extension) is the default; the report's extension is added to
    // a name without one.
    const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
    const char* drawing = hooks.drawingName ? hooks.drawingName() : nullptr;
    if (!drawing) drawing = "";
    char buffer[4096] = "";
    int flags = kMassPropsFileFlags;
    const int asked = InputFileName(RegionText(4, "Mass properties report"), drawing, buffer, sizeof buffer, &flags,
                                    RegionText(3, "Report file name"), kMassPropsExtension);
    std::string name;
    if (asked == 0)
        name = buffer;
    else if (asked == kInputEmpty)
        name = drawing;
    else
        return;
    // Reached with no name when the drawing has none and the answer was empty; no file is made
    // then.
    if (name.empty()) return;
    // Only a dot after the last slash counts as an extension: "jobs.old/part" gets the report's
    // extension, "jobs.old/part.txt" keeps its own.
    const std::size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += kMassPropsExtension;
    // Opening for writing empties a file that already has this name.
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (!file) {
        SolidSetsPrint(kMassPropsRegionGroup, 39, "The report file %s could not be opened.\n", {name});
        return;
    }
    // The sections are built again from the same totals, so the file carries the values shown on
    // screen; the failure messages are not repeated in it.
    if (regionReport) Emit(MassPropsRegionText(regionTotals, planar), file);
    if (solidReport) Emit(MassPropsSolidText(solidTotals), file);
    // Buffered text may reach the disk only at the close, so a write error can first show up in
    // this result.
    if (std::fclose(file) != 0) SolidSetsPrint(kMassPropsRegionGroup, 40, "The report file %s could not be written.\n", {name});
}

}  // namespace drafter
