// ARRAY (array_command.h).
#include "commands/modify/array_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commands/modify/copy_context.h"
#include "commands/common/entity_prep.h"
#include "commands/modify/prompt_pick_edit.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Runs the ARRAY dialogue and makes the copies in a rectangular grid or around a centre.
// ArrayCommand takes the selection, reads the numbers through the shared request, turns them into
// world-space steps or a signed angle and count, and passes them to one of the two copy loops.
// Each loop opens a copy context per array position, applies it to the whole selection, adds up
// the failures and closes it. The array kind is remembered between runs as the default answer, and
// the failure counter is cleared before each loop and reported after it.
ArraySettings g_settings;
InputRequest g_request{};

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kArrayGroup, item, fallback);
}

// There is a single request record, refilled by each call, so the returned pointer holds good
// until the next Request.
InputRequest* Request(std::uint32_t flags, const char* keywords, const char* prompt) {
    g_request = InputRequest{};
    // The angle prompts' base-point bit asks for the centre as the base of a rubber band; a typed angle
    // must stay a typed angle, so the bit is not passed on to the readers.
    flags &= ~kInputBasePoint;
    g_request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    g_request.keywords = keywords;
    g_request.prompt = PromptTextFormat(prompt, nullptr);
    return &g_request;
}

// Must run before the command changes the kind, because the value recorded for undo is the one in
// the settings at this moment. The settings are registered as an undo region when their address
// cannot be encoded yet.
void KindRecord() {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(&g_settings, sizeof g_settings, &region, &offset))
        UndoRegionRegister(&g_settings, sizeof g_settings);
    UndoRecordChange(0, &g_settings.kind, sizeof g_settings.kind, 0, "array kind");
}

// The sign is ignored, so a full turn clockwise counts as well as one counter-clockwise.
bool IsFullTurn(double angle) {
    return std::fabs(std::fabs(angle) - kArrayFullTurn) <= kArrayFullTurnTolerance;
}

// A vector of the UCS plane in world coordinates.
Vector3 UcsVectorToWorld(const Vector3& v) {
    // Subtracting the image of the origin removes the shift of the UCS and leaves its rotation.
    // With an unrotated UCS at (10, 0, 0), the vector (1, 0, 0) maps to 11 - 10 = 1 along x, not
    // 11.
    const Point3 zero{0.0, 0.0, 0.0};
    const Point3 tip{v.x, v.y, v.z};
    Point3 a, b;
    PointUcsPlaneToWorld(&zero, &a);
    PointUcsPlaneToWorld(&tip, &b);
    return Vector3{b.x - a.x, b.y - a.y, b.z - a.z};
}

// v turned by angle about the unit axis n (right hand).
Vector3 Turned(const Vector3& v, const Vector3& n, double angle) {
    // Rodrigues' formula: v cos + (n x v) sin + n (n . v)(1 - cos). It holds for a unit n, which
    // is why ArrayCommand normalises the axis. For n = (0, 0, 1), v = (1, 0, 0) and a quarter
    // turn, the cross product gives (0, 1, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = n.x * v.x + n.y * v.y + n.z * v.z;
    const Vector3 cross{n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x};
    return Vector3{v.x * c + cross.x * s + n.x * dot * (1 - c), v.y * c + cross.y * s + n.y * dot * (1 - c),
                   v.z * c + cross.z * s + n.z * dot * (1 - c)};
}

// The angle direction words of the prompts: counter-clockwise positive, or clockwise positive.
const char* DirectionText(int ccwItem, int cwItem) {
    return DrawingUnits().angle_direction ? Text(cwItem, "+=cw, -=ccw") : Text(ccwItem, "+=ccw, -=cw");
}

// The unit text of the angle prompts by the angular unit mode.
const char* AngleUnitText() {
    switch (DrawingUnits().angle_mode) {
        case kAngleGrads:
            return Text(30, ", in grads");
        case kAngleRadians:
            return Text(31, ", in radians");
        default:
            return "";
    }
}

// The reference point of the entity in the record (world), by the entity type's point field.
int RecordReferencePoint(Point3* out) {
    LegacyEntityRecord& r = EntityRecord();
    // The header's own fields, kept before a vertex is read into the record.
    const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
    const std::int16_t polylineFlags = r.PolylineFlags;
    Point3 p;
    bool ownSystem = true;
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
        case kTypeCodePoint:
        case kTypeCodeFace:
            p = r.P1;
            // These types are taken to hold world coordinates already, so the turn by the normal
            // below is skipped.
            ownSystem = false;
            break;
        case kTypeCodeTrace:
        case kTypeCodeSolid:
        case kTypeCodeBlockRef:
            p = r.P1;
            break;
        case kTypeCodeShape:
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
            p = r.TextPoint;
            break;
        case kTypeCodeCircle:
        case kTypeCodeArc:
            p = r.Center;
            break;
        case kTypeCodePolyline: {
            // The first vertex.
            if (EntityReadNext() != 0 || EntityRecord().TypeCode != kTypeCodeVertex) return 0;
            p = EntityRecord().P2;
            if (polylineFlags & 0x58) ownSystem = false;  // 3-D polylines and meshes are in world coordinates
            break;
        }
        // Types without a case give no point, and ArrayReferencePoint then tries the next member.
        default:
            return 0;
    }
    if (ownSystem) {
        // The other points are in the entity's own system, given by its normal; this brings them
        // to world coordinates.
        Transform34 t;
        TransformFromNormal(&t, &normal);
        TransformPointSparse(&p, &p, &t, 1);
    }
    *out = p;
    return 1;
}

int g_failures = 0;

// The copies of the open context its entities' classes could not transform.
void FailuresAdd() {
    // Reads the current context, so it has to be called before CopyContextEnd.
    if (CopyContextCurrent()) g_failures += CopyContextCurrent()->failures;
}

// Reports the copies left out.
void FailuresReport() {
    if (g_failures == 0) return;
    char text[160];
    // The message text serves as the format, so a translated text must keep exactly one %d.
    std::snprintf(text, sizeof text,
                  Text(26, "%d copies could not be made: their objects cannot be moved that way.\n"),
                  g_failures);
    MessagePrint(text);
}

}  // namespace

ArraySettings& ArraySettingsGet() {
    return g_settings;
}

// Two picked points give a unit cell with separate x and y distances; a single distance is
// returned in both outputs. The outputs are written just when the result is kInputOk.
int InputGetCellOrDistance(const char* prompt, int* how, double* dx, double* dy) {
    int kind = 0;
    double value = 0.0, second = 0.0;
    const int got = InputGetDistanceOrVector(Request(0, nullptr, prompt), &kind, &value, &second);
    if (got != kInputOk) return got;
    if (kind == kDistanceTwoPoints) {
        *how = kCellUnit;
        *dx = value;
        *dy = second;
    } else {
        *how = kCellDistance;
        *dx = value;
        *dy = value;
    }
    return kInputOk;
}

// Turned counts counter-clockwise as positive, so angles entered in a clockwise drawing change
// sign: +30 degrees becomes -30.
double ArrayAngleNormalise(double angle) {
    return DrawingUnits().angle_direction ? -angle : angle;
}

// A positive count is returned as it is. Zero, or a value below kArrayPolarFullCount, is replaced
// by that limit, and a negative count is then read as the extent to fill, from which the number of
// items is worked out with the step.
int ArrayPolarCount(int count, double step) {
    if (count == 0 || count < kArrayPolarFullCount) count = kArrayPolarFullCount;
    if (count > 0) return count;
    // Avoids the division by zero; ArrayCommand ends without copies on a count of 0.
    if (step == 0.0) return 0;
    const int k = -count;
    int n = static_cast<int>(k * kArrayFullTurn * kArrayDegreeFactor / std::fabs(step) + kArrayRounding);
    // A partial extent has an item at both ends, one more than its gaps. At the full extent the
    // last item would fall on the first, so none is added.
    if (k != -kArrayPolarFullCount) ++n;
    return n;
}

// A full turn has as many gaps as items, since the last gap leads back to the first item; any
// other fill has one gap fewer. Four items over 360 degrees stand 90 apart, over 180 degrees 180 /
// 3 = 60 apart. A divisor below 1, as for one item on a partial fill, is raised to 1.
double ArrayStepForFill(int count, double fill) {
    int t = IsFullTurn(fill) ? count : count - 1;
    if (t < 1) t = 1;
    return fill / t;
}

// The inverse of ArrayStepForFill: a step of 90 degrees gives 4 items over a full turn, but 2 + 1
// = 3 over 180. The rounding term is added before the cast, which cuts off the fraction.
int ArrayCountForFill(double fill, double step) {
    if (step == 0.0) return 0;
    int n = static_cast<int>(std::fabs(fill) / std::fabs(step) + kArrayRounding);
    if (!IsFullTurn(fill)) ++n;
    return n;
}

int ArrayReferencePoint(SelectionSet* selection, Point3* out) {
    SelectionMember member;
    int found = 0;
    // Members that cannot be loaded or have no reference point are passed over; the first point
    // found ends the walk.
    for (std::int32_t slot = -1; !found && SelSetNext(selection, &slot, &member) == 0;) {
        if (EntityLoadById(member.entity) != 0) continue;
        found = RecordReferencePoint(out);
    }
    IgnoreResult(CurrentObjectRelease());
    return found;
}

int ArrayRectangularCopy(SelectionSet* selection, int rows, int columns, const Vector3& columnStep,
                         const Vector3& rowStep) {
    int made = 0;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // Position (0, 0) is the original, so 3 rows and 4 columns make 11 copies.
            if (i == 0 && j == 0) continue;
            // Each displacement is measured from the original, so rounding errors do not add up
            // along a row. With a column step of (10, 0, 0) and a row step of (0, 5, 0), i = 2 and
            // j = 1 give (20, 5, 0).
            const Point3 d{i * columnStep.x + j * rowStep.x, i * columnStep.y + j * rowStep.y,
                           i * columnStep.z + j * rowStep.z};
            CopyContextBegin(nullptr, &d, nullptr, nullptr);
            if (CheckUserBreak()) {
                // The context is already open when the break is noticed, so it is closed before
                // leaving.
                CopyContextEnd();
                MessagePrint(Text(10, "Array broken off: the copies made are kept.\n"));
                // The extra 1 keeps a break before the first copy (-1) apart from a finished run
                // that made 0; a break after 3 copies returns -4.
                return -made - 1;
            }
            SelectionApply(selection, &CopyContextStep, kArrayWalkRectangular);
            FailuresAdd();
            CopyContextEnd();
            ++made;
        }
        SelectionWalkerRedraw();
    }
    return made;
}

int ArrayPolarCopy(SelectionSet* selection, const Point3& centre, const Vector3& normal, int count,
                   double step, bool rotate) {
    Point3 reference{};
    // Needed just for copies that keep their orientation; when rotating, the search is skipped.
    const bool haveReference = !rotate && ArrayReferencePoint(selection, &reference);
    const Vector3 worldX{1.0, 0.0, 0.0}, worldY{0.0, 1.0, 0.0};
    int made = 0;
    // The original is item 0, so count items need count - 1 copies.
    for (int k = 1; k < count; ++k) {
        const double angle = k * step;
        if (rotate) {
            // The centre is passed as both points, so there is no displacement, and the turned x
            // and y axes carry the rotation.
            const Vector3 axes[2] = {Turned(worldX, normal, angle), Turned(worldY, normal, angle)};
            CopyContextBegin(&centre, &centre, nullptr, axes);
        } else {
            // The copy moves so that its reference point lands on the turned reference point.
            Point3 d{0.0, 0.0, 0.0};
            if (haveReference) {
                const Vector3 arm{reference.x - centre.x, reference.y - centre.y, reference.z - centre.z};
                const Vector3 turned = Turned(arm, normal, angle);
                // With the centre at (0, 0), the reference at (10, 0) and a quarter turn about z,
                // the arm becomes (0, 10) and the displacement (-10, 10), which puts the reference
                // at (0, 10).
                d = Point3{turned.x - arm.x, turned.y - arm.y, turned.z - arm.z};
            }
            CopyContextBegin(nullptr, &d, nullptr, nullptr);
        }
        if (CheckUserBreak()) {
            CopyContextEnd();
            MessagePrint(Text(25, "Array broken off: the copies made are kept.\n"));
            return -made - 1;
        }
        SelectionApply(selection, &CopyContextStep, kArrayWalkPolar);
        FailuresAdd();
        CopyContextEnd();
        ++made;
    }
    return made;
}

// Returns 0 once the copying has run, even if it was broken off, -1 when there is nothing to copy,
// and otherwise the input result that ended the dialogue.
int ArrayCommand() {
    if (SelectObjects(0, nullptr) <= 0) return -1;
    SelectionSet* selection = SelectionPreviousSet();
    if (!selection || SelSetCount(selection) == 0) return -1;
    KindRecord();

    char prompt[256];
    const char* kindWord = g_settings.kind == kArrayRectangular ? Text(4, "Rectangular") : Text(3, "Polar");
    const char defaultLetter[2] = {kindWord[0], '\0'};
    std::snprintf(prompt, sizeof prompt, Text(2, "Rectangular or Polar array (R/P) <%s>"), defaultLetter);
    // The keyword list also accepts Angle, which the prompt does not name; it asks for the step
    // before the count. A translated list must keep this order, since the answer is compared with
    // the option numbers.
    int option = InputGetOption(Request(kArrayFlagsOption, Text(5, "Rectangular Angle Polar"), prompt));
    if (option == kInputEmpty)
        option = g_settings.kind == kArrayRectangular ? kArrayOptionRectangular : kArrayOptionPolarFill;
    if (option < kArrayOptionRectangular || option > kArrayOptionPolarFill) return option;

    if (option == kArrayOptionRectangular) {
        // Set as soon as the option is known, so it becomes the next default even if a later
        // prompt is cancelled.
        g_settings.kind = kArrayRectangular;
        int rows = 1, columns = 1;
        int got =
            InputGetIntegerInRange(Request(kArrayFlagsCount, nullptr, Text(6, "Number of rows (---) <1>")),
                                   &rows, kArrayCountMin, kArrayCountMax);
        if (got == kInputEmpty)
            rows = 1;
        else if (got != kInputOk)
            return got;
        got =
            InputGetIntegerInRange(Request(kArrayFlagsCount, nullptr, Text(7, "Number of columns (|||) <1>")),
                                   &columns, kArrayCountMin, kArrayCountMax);
        if (got == kInputEmpty)
            columns = 1;
        else if (got != kInputOk)
            return got;
        if (rows == 1 && columns == 1) {
            MessagePrint(Text(1, "One row and one column: nothing to copy.\n"));
            return -1;
        }
        double rowDistance = 0.0, columnDistance = 0.0;
        bool cell = false;
        if (rows > 1) {
            int how = 0;
            double dx = 0.0, dy = 0.0;
            got = InputGetCellOrDistance(Text(8, "Unit cell or distance between rows (---)"), &how, &dx, &dy);
            if (got != kInputOk) return got;
            if (how == kCellUnit) {
                // A unit cell supplies both distances, so the column prompt is skipped.
                cell = true;
                columnDistance = dx;
                rowDistance = dy;
            } else {
                rowDistance = dx;
                // Replaced by the column prompt when there are several columns, and without effect
                // when there is one.
                columnDistance = dx;
            }
        }
        if (columns > 1 && !cell) {
            got = InputGetDistance(Request(0, nullptr, Text(9, "Distance between columns (|||)")),
                                   &columnDistance);
            if (got != kInputOk) return got;
        }
        // The grid follows the snap angle of the current viewport, or of the view settings when
        // there is none.
        const double a = (CurrentViewport ? CurrentViewport->snapAngle : LegacyViewSettingsGet()->snapAngle) +
                         kArrayBaseAngle;
        const Vector3 columnStep =
            UcsVectorToWorld(Vector3{columnDistance * std::cos(a), columnDistance * std::sin(a), 0.0});
        // The row direction is the column direction turned a quarter counter-clockwise. For a = 0
        // and distances of 10 and 5, the steps are (10, 0) and (0, 5) in the UCS plane.
        const Vector3 rowStep =
            UcsVectorToWorld(Vector3{-rowDistance * std::sin(a), rowDistance * std::cos(a), 0.0});
        g_failures = 0;
        IgnoreResult(ArrayRectangularCopy(selection, rows, columns, columnStep, rowStep));
        FailuresReport();
        return 0;
    }

    g_settings.kind = kArrayPolar;
    Point3 centre;
    int got = InputGetPoint(Request(0, nullptr, Text(11, "Centre point of array")), &centre);
    if (got != kInputOk) return got;
    Point3 worldCentre;
    PointUcsPlaneToWorld(&centre, &worldCentre);
    Vector3 normal = UcsVectorToWorld(Vector3{0.0, 0.0, 1.0});
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Turned needs a unit axis; a zero-length result falls back to the world z axis.
    normal = length > 0.0 ? Vector3{normal.x / length, normal.y / length, normal.z / length}
                          : Vector3{0.0, 0.0, 1.0};

    int count = 0;
    double step = 0.0;
    if (option == kArrayOptionPolarStep) {
        std::snprintf(prompt, sizeof prompt, Text(12, "Angle between items (%s)"), DirectionText(13, 14));
        got = InputGetAngleRaw(Request(kArrayFlagsStepWithCount, nullptr, prompt), &step);
        if (got != kInputOk) return got;
        step = ArrayAngleNormalise(step);
        got = InputGetInteger(Request(0, nullptr, Text(15, "Number of items")), &count);
        if (got != kInputOk) return got;
        count = ArrayPolarCount(count, step);
    } else {
        bool haveCount = true;
        got = InputGetIntegerInRange(Request(kArrayFlagsCount, nullptr, Text(16, "Number of items")), &count,
                                     kArrayCountMin, kArrayCountMax);
        if (got == kInputEmpty)
            haveCount = false;
        else if (got != kInputOk)
            return got;
        std::snprintf(prompt, sizeof prompt, Text(17, "Angle to fill (%s)%s <360>"), DirectionText(18, 19),
                      AngleUnitText());
        double fill = 0.0;
        got = InputGetAngleRaw(Request(kArrayFlagsFill, nullptr, prompt), &fill);
        if (got == kInputEmpty)
            fill = kArrayFullTurn;
        else if (got != kInputOk)
            return got;
        // Applied to the default full turn too, so a clockwise drawing fills clockwise when Enter
        // is pressed.
        fill = ArrayAngleNormalise(fill);
        // Count and fill together give the step. With a fill of 0 the step is asked for instead,
        // and without a count it is asked for and the count follows from the fill.
        if (haveCount && fill != 0.0) {
            step = ArrayStepForFill(count, fill);
        } else {
            if (haveCount) {
                std::snprintf(prompt, sizeof prompt, Text(21, "Angle between items (%s)"),
                              DirectionText(22, 23));
                got = InputGetAngleRaw(Request(kArrayFlagsStepWithCount, nullptr, prompt), &step);
            } else {
                got = InputGetAngleRaw(
                    Request(kArrayFlagsStepAlone, nullptr, Text(20, "Angle between items")), &step);
            }
            if (got != kInputOk) return got;
            step = ArrayAngleNormalise(step);
            if (!haveCount) {
                // The fill decides the direction. A fill of -180 degrees with a step of +30 uses
                // -30, and the count becomes 6 + 1 = 7.
                step = (fill < 0.0) == (step < 0.0) ? step : -step;
                count = ArrayCountForFill(fill, step);
            }
        }
    }
    // One item is the original alone; this also ends the command for a zero step that left the
    // count at 0.
    if (count - 1 <= 0) return -1;
    const int answer =
        AskYesNo(Text(24, "Rotate objects as they are copied?"), option == kArrayOptionPolarFill ? 1 : 0);
    if (InputWasCancelled()) return kInputCancel;  // cancel ends the command without copies
    g_failures = 0;
    IgnoreResult(ArrayPolarCopy(selection, worldCentre, normal, count, step, answer != 0));
    FailuresReport();
    return 0;
}

}  // namespace drafter
