// AREA (area_command.h).
#include "commands/session/area_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace {

// Runs the AREA command: it measures a polygon of entered points or a picked entity, prints area
// and perimeter, and in the add and subtract modes keeps a running total. AreaCommand loops over
// the prompt and passes the work to AreaByPoints or AreaOfEntity, which leave their figures in the
// shared g_result. The total lives in the header's last-area slot, which is zeroed, with an undo
// record, before the first report and then updated in place.
constexpr double kPi = 3.14159265358979323846;
// Polyline record flags read here.
constexpr std::int16_t kPolyClosed = 0x1;
constexpr std::int16_t kPoly3D = 0x8;
// Two bits tested together: either one set makes AreaOfEntity refuse the polyline.
constexpr std::int16_t kPolyMeshes = 0x50;
// An area below this counts as none.
constexpr double kAreaNone = 1e-12;

// Holds the latest measurement. AreaCommand clears it at the start of each pass, so figures from
// an earlier object do not carry over.
AreaResult g_result;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kAreaGroup, item, fallback);
}

// The header's legacy slot of a real position, made undoable (null without a current drawing).
double* HeaderSlot(int position) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return nullptr;
    double* slot = &copy->reals[position];
    std::uint16_t region = 0, offset = 0;
    // The encoding serves only as a test here: region and offset are dropped. When the slot's
    // address cannot be encoded, the whole array is registered for undo.
    if (!UndoAddressEncode(slot, sizeof *slot, &region, &offset))
        UndoRegionRegister(copy->reals, sizeof copy->reals);
    return slot;
}

// The first report of a command: both values recorded for undo (no modified mark) and zeroed.
void LastValuesReset() {
    for (int position : {kHeaderPosLastArea, kHeaderPosLastPerimeter}) {
        double* slot = HeaderSlot(position);
        if (!slot) continue;
        // Recorded before the zero is stored, so the old value can come back. LastValueSet writes
        // without a record of its own and relies on this one having been made.
        UndoRecordChange(0, slot, sizeof *slot, 0, "last area");
        *slot = 0.0;
    }
}

double LastValue(int position) {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->reals[position] : 0.0;
}

void LastValueSet(int position, double value) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (copy) copy->reals[position] = value;
}

std::string Distance(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(0, text, &value, kFormatRealDefaultWidth);
    return text;
}

// Areas are square units: the unit modes that write feet and inches show them as plain decimals.
std::string AreaText(double value) {
    const int mode = DrawingUnits().distance_mode;
    // Only these two modes go through the real-number formatter; the others print with the
    // drawing's precision, so 12.5 at precision 2 shows as 12.50.
    if (mode == kDistScientific || mode == kDistDecimal) return Distance(value);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", DrawingUnits().distance_precision, value);
    return text;
}

// The polyline in the record (its header loaded) measured; the record ends at its sequence end.
void PolylineMeasure() {
    const LegacyEntityRecord& header = EntityRecord();
    // Copied before the loop because header refers to the shared record, which EntityReadNext
    // replaces with the vertices.
    const std::int16_t flags = header.PolylineFlags;
    const bool closed = (flags & kPolyClosed) != 0;
    std::vector<Point3> points;
    std::vector<double> bulges;
    // A failed read ends the list just as the first record that is not a vertex does.
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        points.push_back(EntityRecord().P2);
        bulges.push_back(EntityRecord().Bulge);
    }
    // Read back by AreaCommand, which labels an open polyline's figure as a length instead of a
    // perimeter.
    g_result.openPolyline = closed ? 0 : 1;
    if (flags & kPoly3D)
        AreaOfPolygon3D(points, closed, &g_result.area, &g_result.perimeter, &g_result.error);
    else
        AreaOfPolygon(points, bulges, closed, &g_result.area, &g_result.perimeter, &g_result.error);
}

}  // namespace

AreaResult& AreaResultGet() {
    return g_result;
}

// Sums the shoelace terms in x and y, ignoring z, and adds a circular segment for each bulged
// edge. The area keeps its sign: positive for counterclockwise points, negative for clockwise. No
// points give zero figures and error 1.
void AreaOfPolygon(const std::vector<Point3>& points, const std::vector<double>& bulges, bool closed,
                   double* area, double* perimeter, int* error) {
    double twice = 0.0, length = 0.0, arcs = 0.0;
    const std::size_t n = points.size();
    // Two vertices enclose an area only if an edge is an arc, so this lifts the three-point
    // minimum.
    bool anyBulge = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point3& a = points[i];
        const Point3& b = points[(i + 1) % n];
        const bool closing = i + 1 == n;
        twice += a.x * b.y - b.x * a.y;
        // A list shorter than the points means straight edges; AreaByPoints passes an empty one.
        const double bulge = i < bulges.size() ? bulges[i] : 0.0;
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        double edge = chord;
        if (bulge != 0.0 && chord > 0.0) {
            anyBulge = true;
            // The bulge is the tangent of a quarter of the arc's angle. Points (0,0) and (2,0),
            // both with bulge 1, give theta = pi and radius 1; each edge adds pi/2 of area and pi
            // of length, making a full circle.
            const double theta = 4.0 * std::atan(std::fabs(bulge));
            const double radius = chord / (2.0 * std::sin(theta / 2.0));
            edge = theta * radius;
            arcs += (bulge > 0 ? 1.0 : -1.0) * 0.5 * radius * radius * (theta - std::sin(theta));
        }
        // The closing edge counts toward the area even for an open outline, but toward the length
        // only when closed. An open 2 by 2 square of four points gives area 4 and length 6.
        if (!closing || closed) length += edge;
    }
    *area = 0.5 * twice + arcs;
    *perimeter = length;
    *error = (n < 3 && !anyBulge) || std::fabs(*area) < kAreaNone ? 1 : 0;
}

// Works for a polygon in any plane, where the shoelace sum in x and y would see only its
// projection. The area is a vector's length and so carries no orientation; the closing edge is
// treated as in AreaOfPolygon.
void AreaOfPolygon3D(const std::vector<Point3>& points, bool closed, double* area, double* perimeter,
                     int* error) {
    // Newell's sum: twice the vector area of the polygon.
    double nx = 0.0, ny = 0.0, nz = 0.0, length = 0.0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point3& a = points[i];
        const Point3& b = points[(i + 1) % n];
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
        if (i + 1 < n || closed) length += std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    }
    *area = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    *perimeter = length;
    *error = n < 3 || *area < kAreaNone ? 1 : 0;
}

int AreaByPoints(double x, double y, double z) {
    std::vector<Point3> points{Point3{x, y, z}};
    Point3 previous{x, y, z};
    for (;;) {
        // Moves the last point along before each request, so the next point is asked for relative
        // to the one just entered.
        InputLastPointSet(previous);
        InputRequest r{};
        r.flags = kInputBasePoint | kInputAllowEmpty | kInputCallerPrompt | kInput3D;
        r.prompt = PromptTextFormat(Text(17, "Next point"), nullptr);
        Point3 p;
        const int got = InputGetPoint(&r, &p);
        if (got == kInputEmpty) break;
        // A cancel or other answer leaves at once with g_result untouched; only an empty answer
        // goes on to the measurement.
        if (got != kInputOk) return got;
        points.push_back(p);
        previous = p;
    }
    g_result.openPolyline = 0;
    AreaOfPolygon(points, {}, true, &g_result.area, &g_result.perimeter, &g_result.error);
    return kInputOk;
}

// Returns the type code of the picked entity, 0 when nothing was picked, or kInputCancel. A
// returned type does not promise a measurement: the caller must also look at g_result.error. A
// pick that finds no entity repeats the prompt.
int AreaOfEntity() {
    for (;;) {
        const int kind =
            PickEntity(PromptTextFormat(Text(18, "Select object"), nullptr), nullptr, 1, nullptr);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            return 0;
        }
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, 0);
        // Released before the result is checked, so the retry path below does not leave the query
        // open.
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) {
            MessagePrint(Text(19, "No object found there.\n"));
            continue;
        }
        const EntityTypeCode type = EntityRecord().TypeCode;
        g_result.error = 0;
        g_result.openPolyline = 0;
        switch (type) {
            case kTypeCodeCircle: {
                const double r = EntityRecord().Radius;
                g_result.area = kPi * r * r;
                g_result.perimeter = 2.0 * kPi * r;
                g_result.error = r > 0.0 ? 0 : 1;
                break;
            }
            case kTypeCodePolyline:
                if (EntityRecord().PolylineFlags & kPolyMeshes) {
                    g_result.error = 1;
                    break;
                }
                PolylineMeasure();
                break;
            case kTypeCodeObjectEntity: {
                // Only closed curves have an area (an open one's area query is not answered).
                const double area = CurrentObjectIsCurve() && CurrentCurveIsClosed()
                                        ? CurrentObjectArea()
                                        : kObjectAreaNotApplicable;
                const double length = CurrentObjectLength();
                // A negative area or length stands for none and is stored as 0, with error set
                // when it is the area.
                g_result.area = area < 0.0 ? 0.0 : area;
                g_result.perimeter = length < 0.0 ? 0.0 : length;
                g_result.error = area < 0.0 ? 1 : 0;
                break;
            }
            default:
                MessagePrint(Text(22, "That object has no area.\n"));
                IgnoreResult(CurrentObjectRelease());
                // The type still goes back, and AreaCommand ends the command on a type it has no
                // label for.
                return type;
        }
        IgnoreResult(CurrentObjectRelease());
        return type;
    }
}

void AreaValuesPrint(const char* label, double area, double perimeter) {
    char text[256];
    std::snprintf(text, sizeof text, Text(15, "Area = %s, %s = %s\n"), AreaText(area).c_str(), label,
                  Distance(perimeter).c_str());
    MessagePrint(text);
}

int AreaCommand() {
    int mode = kAreaModeSingle;
    bool reported = false;
    // Keeps the Entity or Object answer in the add and subtract modes, so several objects can be
    // picked in a row without the main prompt.
    int lastKey = 0;
    for (;;) {
        g_result = AreaResult{};
        const char* label = Text(1, "Perimeter");
        int got = lastKey;
        Point3 p;
        if (lastKey != kAreaKeyEntity && lastKey != kAreaKeyObject) {
            char prompt[256];
            std::snprintf(prompt, sizeof prompt, Text(2, "First point or [%s/%s"), Text(10, "Entity"),
                          Text(11, "Object"));
            // The room passed is what remains after the text so far, less one for the terminating
            // null.
            std::strncat(prompt, mode == kAreaModeAdd ? kAreaAddMarker : Text(3, "/Add"),
                         sizeof prompt - std::strlen(prompt) - 1);
            std::strncat(prompt, mode == kAreaModeSubtract ? kAreaSubtractMarker : Text(4, "/Subtract"),
                         sizeof prompt - std::strlen(prompt) - 1);
            std::strncat(prompt, Text(12, "]"), sizeof prompt - std::strlen(prompt) - 1);
            InputRequest r{};
            r.flags = kAreaFlags3D | kInputCallerPrompt;
            r.keywords = Text(5, "Entity Add Subtract Object");
            r.prompt = PromptTextFormat(prompt, nullptr);
            got = InputGetPoint(&r, &p);
        }
        // Cleared on each pass and set again only after a pick returns a type. An empty pick in
        // add or subtract mode therefore leads back to the main prompt, where the mode can be
        // changed.
        lastKey = 0;
        bool byPick = false;
        if (got == kInputOk) {
            const int measured = AreaByPoints(p.x, p.y, p.z);
            if (measured != kInputOk) return measured;
        } else if (got == kAreaKeyEntity || got == kAreaKeyObject) {
            byPick = true;
            const int type = AreaOfEntity();
            if (type == kTypeCodeCircle) {
                label = Text(6, "Circumference");
            } else if (type == kTypeCodeObjectEntity ||
                       (type == kTypeCodePolyline && !g_result.openPolyline)) {
                label = Text(7, "Perimeter");
            } else if (type == 0) {
                if (mode == kAreaModeSingle) return kInputOk;
                continue;  // asked again
            } else if (type != kTypeCodePolyline) {
                return type < 0 ? type : kInputOk;
            } else {
                label = Text(23, "Length");
            }
            if (mode != kAreaModeSingle) lastKey = got;  // the next pick follows without the prompt
        } else if (got == kAreaKeyAdd) {
            // Switching the mode leaves the header slot alone, so the total carries on across
            // adding and subtracting.
            mode = kAreaModeAdd;
            continue;
        } else if (got == kAreaKeySubtract) {
            mode = kAreaModeSubtract;
            continue;
        } else {
            return got == kInputEmpty ? kInputOk : got;
        }

        // The report.
        if (!reported) {
            // Done once, at the first measurement, even one that encloses no area. A command left
            // before that keeps the last values of the previous one.
            LastValuesReset();
            reported = true;
        }
        if (g_result.error) {
            MessagePrint(byPick ? Text(14, "That object encloses no area.\n")
                                : Text(13, "The points enclose no area.\n"));
            // Nothing is added to the total, and the command asks again, in single mode too.
            continue;
        }
        // Drops the orientation sign, so points entered clockwise do not reduce the total.
        const double area = std::fabs(g_result.area);
        AreaValuesPrint(label, area, g_result.perimeter);
        if (mode != kAreaModeSingle) {
            // The mode is the factor itself, which requires kAreaModeAdd to be 1 and
            // kAreaModeSubtract -1. Adding 10 and then subtracting 3 leaves 7.
            const double total = LastValue(kHeaderPosLastArea) + mode * area;
            LastValueSet(kHeaderPosLastArea, total);
            char text[160];
            std::snprintf(text, sizeof text, Text(16, "Total area (%s) = %s\n"),
                          mode == kAreaModeAdd ? Text(8, "adding") : Text(9, "subtracting"),
                          AreaText(total).c_str());
            MessagePrint(text);
        } else {
            LastValueSet(kHeaderPosLastArea, area);
        }
        // The perimeter is not summed: in every mode the slot holds that of the last object
        // measured.
        LastValueSet(kHeaderPosLastPerimeter, g_result.perimeter);
        if (mode == kAreaModeSingle) return kInputOk;
    }
}

}  // namespace drafter
