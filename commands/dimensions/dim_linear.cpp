// The linear, angular and ordinate dimension sub-commands and the oblique edit (dim_linear.h).
#include "commands/dimensions/dim_linear.h"

#include <cmath>
#include <cstring>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_picture.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_radial.h"
#include "commands/dimensions/dim_text.h"
#include "commands/dimensions/dim_var_commands.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "commands/view/ucs_commands.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Asks for the points, angles and text of linear, angular and ordinate dimensions, measures them,
// and fills the current entity record from the answers. Input goes into the static structures
// below, and the creating step copies it into a fresh record, because picking an entity overwrites
// the current one. The road then ends in DimDimensionFinish, which either draws the dimension
// loose or appends it as an entity. DimWork carries the line angle, the scale and the working
// subtype between the steps, so the line angle must be set before a value is measured. The last
// linear dimension is remembered as the start of a baseline or continued one. The oblique edit
// stands apart and changes existing entities in place.
DimLinearInputState g_linear;
// The typed text waits here between the prompt and NewDimension, which copies it into the record.
// Empty means the measured value is shown. DimTextKept hands out a reference, so code elsewhere
// can change it too.
std::string g_kept;
// The order is fixed: 0 and 1 are the leg points, 2 the vertex, 3 the arc location.
// DimAngularCreate and DimAngularLinesConvert copy them in this order to P5, P6, P7 and P8.
Point3 g_threePoints[4];
// Offered in the prompt of DimLinearRotated and replaced by the angle answered there, so it lasts
// from one call to the next.
double g_rotatedDefault = 0.0;

// The last linear dimension made: baseline and continue start from it.
struct LastLinear {
    bool valid = false;
    Point3 origins[2];
    Point3 location;
    // Holds the negative of the line's direction, as DimWork().lineAngle does, so it can be put
    // back there unchanged.
    double lineAngle = 0.0;
    int aligned = 0;
} g_last;

// The angular input's points before the record is made.
struct AngularPoints {
    Point3 p13, p14, p15, p10, p16;
} g_angular;

// The ordinate input's points and axis.
struct OrdinatePoints {
    Point3 feature, leaderEnd;
    // 1 measures along x and sets kDimFlagOrdinateX in the record's word; 0 measures along y.
    int otherAxis = 0;
} g_ordinate;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimLinearMessages, item, fallback);
}

int Point(int item, const char* fallback, Point3* p, bool fromLast) {
    return DimPointInput(Text(item, fallback), p, kDimPointElevation | (fromLast ? kDimPointFromLast : 0u),
                         nullptr, nullptr);
}

double Distance2(const Point3& a, const Point3& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The direction of the dimension line in the frame: the line angle holds its negative.
double LineDirection() {
    // With a line angle of -90 degrees, which a vertical dimension uses, this gives +90.
    return -DimWork().lineAngle;
}

// The measured length of the linear input.
double LinearValue() {
    const Point3& a = g_linear.origins[0];
    const Point3& b = g_linear.origins[1];
    // An aligned dimension measures the straight distance, so the line angle plays no part:
    // origins (0,0) and (3,4) give 5.
    if (g_linear.aligned) return Distance2(a, b);
    // Taking away the frame angle adds the UCS angle back, which turns the direction into the
    // coordinates the origins are in. The value is the origins' offset projected on that
    // direction: (0,0) and (3,4) give 3 along x and 4 along y. The absolute value makes the order
    // of the origins irrelevant.
    const double d = LineDirection() - DimFrameAngle();
    return std::fabs((b.x - a.x) * std::cos(d) + (b.y - a.y) * std::sin(d));
}

// The parts of a new dimension every kind shares: its sub-type word and child style, no picture block
// yet, the frame angle, the kept text.
void NewDimension(std::int16_t word) {
    // The new record comes first, since the fields below are written into it. A caller that wants
    // the typed text copied here must have run DimTextInput before; one that asks later has to
    // copy g_kept itself, as DimAngularInput does.
    EntityNewOfType(kTypeCodeDimension);
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = word;
    r.DimStyleIndex = static_cast<std::int16_t>(DimStyleForSubtype(word));
    r.BlockIndex = -1;
    r.DimObliqueAngle = kDimLinBase;
    r.DimTextRotation = kDimLinBase;
    r.LeaderLength = kDimLinBase;
    r.DimHorizontalDir = DimFrameAngle();
    // An empty kept text leaves the record's text unset, which stands for the measured value.
    if (!g_kept.empty()) StrDupInto(g_kept.c_str(), &r.DimensionText);
}

void Rejected() {
    InputStateGet().inputPending = 1;
}

// The undo record of the state and the UCS normal for the dimension transform.
void Begin(std::int16_t workingSubtype) {
    DimStoreNormal(Point3(0.0, 0.0, 1.0));
    // The state is saved before the working subtype and the measured value change, so that undo
    // finds the values from before the command.
    DimSaveStateForUndo();
    DimWork().workingSubtype = workingSubtype;
    DimWork().measuredValue = 0.0;
}

}  // namespace

DimLinearInputState& DimLinearInputGet() {
    return g_linear;
}

std::string& DimTextKept() {
    return g_kept;
}

Point3* DimAngularThreePoints() {
    return g_threePoints;
}

double DimUcsAngle() {
    const UcsFrame ucs = UcsCurrentFrame();
    // The angle of the UCS x axis in the xy plane; its z component is ignored.
    return std::atan2(ucs.xAxis.y, ucs.xAxis.x);
}

double DimFrameAngle() {
    // Turning by this angle brings the UCS x axis onto the frame's x axis, hence the minus sign.
    // It is stored in new records as DimHorizontalDir.
    return NormalizeAngle(-DimUcsAngle());
}

int DimAssociative() {
    return DimVarsCurrentState().associative != 0 ? 1 : 0;
}

// ---- Shared inputs ----------------------------------------------------------------------------------------

std::string DimMeasuredText(int kind, double value) {
    char buffer[kFormatRealBufferSize] = {};
    if (kind == kDimTextKindAngle) {
        FormatToBufferN(buffer, sizeof buffer, "%q3", value);
    } else {
        // Lengths and ordinates are multiplied by the length factor, angles are not. A factor of 0
        // counts as 1, so the text does not collapse to zero: 2.5 reads 5 with factor 2 and 2.5
        // with factor 0.
        const double factor = DimVarReal(kDimVarLengthFactor);
        FormatToBufferN(buffer, sizeof buffer, "%q0", value * (factor != 0.0 ? factor : 1.0));
    }
    return buffer;
}

int DimTextInput(int kind, double value, int flag) {
    // The prompt leaves its answer in the current record's text, so it is read from there and
    // copied before a new record replaces it. A refused prompt also empties the kept text. The
    // callers turn the 0 returned then into kInputCancel.
    const bool accepted = DimTextPrompt(kind, value, flag) == 3;
    const char* text = EntityRecord().DimensionText;
    g_kept = accepted && text ? text : "";
    // The default text stands for the measured value: nothing of its own to keep.
    if (g_kept == kDimDefaultText) g_kept.clear();
    return accepted ? 1 : 0;
}

int DimTextLocationInput() {
    Point3 p{};
    const int result =
        DimPointInput(MsgTextOr(kDimLinearMessages, 21, "Text location (Enter for the default): "), &p,
                      kDimPointElevation, nullptr, nullptr);
    // Cancel gives -1. Enter falls through to 0 with the record untouched, so the text keeps its
    // default place.
    if (result == kInputCancel) return -1;
    if (result == kInputOk) {
        LegacyEntityRecord& r = EntityRecord();
        r.TextMidpoint = p;
        // The flag marks the midpoint as placed by the user; it is added to the word so that the
        // subtype in the low bits survives.
        r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagUserText);
    }
    return 0;
}

void DimDrawLoose() {
    // The definition points are turned in place within the current record, so the record and the
    // colours are saved first and put back at the end. The drawing in between works on the turned
    // points.
    LegacyEntityRecord& r = EntityRecord();
    DimColours colours{};
    DimColoursSubstitute(&colours);
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    // A copy of its own, so the text does not depend on the record's pointer while the picture is
    // built; a null text becomes an empty one.
    const std::string text = r.DimensionText ? r.DimensionText : "";
    DimPictureWork& picture = DimPicture();
    picture.preview = 0;
    DimBlockBuilding() = 0;
    DimWork().effectiveScale = DimEffectiveScale();
    const Point3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    DimStoreNormal(normal);
    picture.normal = normal;
    picture.frameAngle = r.DimHorizontalDir;
    DimTextOverride() = text;
    // The low four bits hold the subtype; the bits above are flags and must not reach the choice
    // of picture.
    const std::int16_t subtype = static_cast<std::int16_t>(DimSubtype() & 0x0F);
    // From here the points go through the normal's transform, the frame angle and the line angle.
    // After the picture the same three steps are taken back in reverse order; a step added on one
    // side needs its counterpart on the other.
    DimTransformDefPoints(1);
    DimDefPointsRotateBy(picture.frameAngle);
    DimAngleCompute();
    DimDefPointsRotate();
    DimPictureOfSubtype(subtype);
    DimDefPointsUnrotate();
    DimDefPointsRotateBy(-picture.frameAngle);
    DimTransformDefPoints(0);
    DimRecordKeepRestore(keep);
    DimColoursRestore(colours);
}

int DimDimensionFinish() {
    // Without associative dimensions the pieces are drawn and no dimension entity is appended, yet
    // the result is 0 as for success. A 1 means that the append failed.
    if (!DimAssociative()) {
        DimDrawLoose();
        return 0;
    }
    // A record filled anew has no list yet: it starts as one without data.
    LegacyEntityRecord& r = EntityRecord();
    if (!r.ExtData.ListObject && r.ExtData.SourceId == kNullObjectId) r.ExtData.Flags |= kExtDataListNoData;
    // The overrides go into the record before the append, so that they are stored with the entity.
    DimOverridesWrite(CurrentDimStyle(), nullptr);
    if (EntityAppendRegenerated() != 0) return 1;
    IgnoreResult(DrawCurrentEntity());
    return 0;
}

// ---- Linear
// -------------------------------------------------------------------------------------------------

int DimLinearInput() {
    DimLinearInputState& in = g_linear;
    int result = Point(kDimLinFirstOriginItem,
                       "First extension line origin or Enter to select: ", &in.origins[0], false);
    // Enter has a meaning of its own at this first prompt. At the prompts that follow it is turned
    // into a cancel.
    if (result == kInputEmpty) {
        // Enter: the ends of a picked line or arc.
        for (;;) {
            // The pick leaves the chosen entity in the current record, from which the ends are
            // read. An entity of another kind is reported as invalid and the pick is asked again.
            result = DimPickCurve(Text(kDimLinPickLineItem, "Select the line, arc or circle to dimension: "));
            if (result != kDimMade) return result;
            const LegacyEntityRecord& r = EntityRecord();
            if (r.TypeCode == kTypeCodeLine) {
                in.origins[0] = r.P1;
                in.origins[1] = r.P2;
                break;
            }
            if (r.TypeCode == kTypeCodeArc || r.TypeCode == kTypeCodeCircle) {
                // An arc gives its two end points. A circle gives the ends of its horizontal
                // diameter: centre (5,5) and radius 2 give (7,5) and (3,5).
                const double a = r.TypeCode == kTypeCodeArc ? r.StartAngle : 0.0;
                const double b = r.TypeCode == kTypeCodeArc ? r.EndAngle : HalfTurn;
                in.origins[0] = Point3(r.Center.x + r.Radius * std::cos(a),
                                       r.Center.y + r.Radius * std::sin(a), r.Center.z);
                in.origins[1] = Point3(r.Center.x + r.Radius * std::cos(b),
                                       r.Center.y + r.Radius * std::sin(b), r.Center.z);
                break;
            }
            InputReportInvalid();
        }
        // No point was typed on this road, so the second origin is made the last point, from which
        // the location prompt starts.
        InputLastPointSet(in.origins[1]);
    } else if (result != kInputOk) {
        return result;
    } else {
        result = Point(kDimLinSecondOriginItem, "Second extension line origin: ", &in.origins[1], true);
        if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
    }
    result = Point(kDimLinLocationItem, "Dimension line location: ", &in.location, true);
    if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
    if (!in.fixedDirection) {
        // The location chooses: beside the origins' x extent a vertical dimension, otherwise horizontal.
        const double x0 = std::fmin(in.origins[0].x, in.origins[1].x);
        const double x1 = std::fmax(in.origins[0].x, in.origins[1].x);
        const double y0 = std::fmin(in.origins[0].y, in.origins[1].y);
        const double y1 = std::fmax(in.origins[0].y, in.origins[1].y);
        const bool insideX = in.location.x >= x0 && in.location.x <= x1;
        const bool insideY = in.location.y >= y0 && in.location.y <= y1;
        bool vertical = false;
        // Beside the y extent and outside the x extent the line runs vertically. Within the x
        // extent, or within both, it stays horizontal.
        if (insideY && !insideX) {
            vertical = true;
        } else if (!insideY && !insideX) {
            // At a corner the larger distance from the extents decides. With origins (0,0) and
            // (10,5), location (14,7) is 4 off in x and 2 off in y, so vertical; (12,9) is 2 and 4
            // off, so horizontal. Equal distances give horizontal.
            const double dx = std::fmin(std::fabs(in.location.x - x0), std::fabs(in.location.x - x1));
            const double dy = std::fmin(std::fabs(in.location.y - y0), std::fabs(in.location.y - y1));
            vertical = dx > dy;
        }
        // The vertical angle is negative because the line angle holds the negative of the
        // direction.
        DimWork().lineAngle = vertical ? -kDimRightAngle : kDimLinBase;
    }
    // The direction is known once both origins are, so it is worked out here and replaces what the
    // line angle held. Origins (0,0) and (3,3) lie at 45 degrees; with a UCS angle of 0 the line
    // angle becomes -45, normalized.
    if (in.aligned) {
        const double across = AngleOfLine2(in.origins[0].Data(), in.origins[1].Data());
        DimWork().lineAngle = NormalizeAngle(DimUcsAngle() - across);
    }
    // Asked last, because the prompt shows the value and that needs the final line angle. On
    // refusal no record has been made yet.
    if (!DimTextInput(kDimTextKindLinear, LinearValue(), 1)) return kInputCancel;
    return kDimMade;
}

int DimLinearCreate() {
    const DimLinearInputState& in = g_linear;
    NewDimension(in.aligned ? kDimAligned : kDimRotated);
    LegacyEntityRecord& r = EntityRecord();
    r.P5 = in.origins[0];
    r.P6 = in.origins[1];
    r.P8 = in.location;
    // Undoes both negations and gives the line's direction with the UCS angle included: a line
    // angle of -90 degrees under a UCS turned by 10 gives 100. An aligned dimension gets the base
    // value, its direction being that of its origins.
    r.DimRotation = in.aligned ? kDimLinBase : NormalizeAngle(-DimWork().lineAngle - DimFrameAngle());
    DimWork().effectiveScale = DimEffectiveScale();
    // Remembered before the finish, whose result is ignored, so a loose dimension can be continued
    // as well. The line angle is taken as the input left it.
    g_last.valid = true;
    g_last.origins[0] = in.origins[0];
    g_last.origins[1] = in.origins[1];
    g_last.location = in.location;
    g_last.lineAngle = DimWork().lineAngle;
    g_last.aligned = in.aligned;
    IgnoreResult(DimDimensionFinish());
    return kDimMade;
}

namespace {

// The common road of the linear handlers: the flags, the angle before, the input, the angle after, the
// dimension, and the previous angle put back when asked.
enum class After { kUnchanged, kNegate, kAligned };
// The order matters: the old angle is read before it is replaced, and the new one is set and
// negated before the input, which measures with it. A null before leaves the angle alone for the
// input to work out.
int LinearRun(int fixed, int aligned, const double* before, After after, bool putBack) {
    DimSaveStateForUndo();
    const double previous = DimWork().lineAngle;
    g_linear.fixedDirection = fixed;
    g_linear.aligned = aligned;
    if (before) DimWork().lineAngle = *before;
    // The negation of the "after" column is applied before the text so that the measured value reads the
    // dimension's own direction; the aligned angle is the input's own.
    if (after == After::kNegate) DimWork().lineAngle = -DimWork().lineAngle;
    const int result = DimLinearInput();
    if (result == kDimMade) IgnoreResult(DimLinearCreate());
    // Reached after a cancelled input too, so a fixed horizontal or vertical dimension leaves no
    // trace in the working angle.
    if (putBack) DimWork().lineAngle = previous;
    return result;
}

}  // namespace

int DimLinearAuto() {
    const double base = kDimLinBase;
    // With no fixed direction the base angle is just a start; DimLinearInput replaces it once the
    // location is known.
    return LinearRun(0, 0, &base, After::kUnchanged, false);
}

int DimLinearHorizontal() {
    const double base = kDimLinBase;
    return LinearRun(1, 0, &base, After::kUnchanged, true);
}

int DimLinearVertical() {
    const double right = kDimRightAngle;
    // The negation turns the right angle into -90 degrees, the same value the automatic choice
    // uses for a vertical line.
    return LinearRun(1, 0, &right, After::kNegate, true);
}

int DimLinearAligned() {
    // No starting angle is given, since the aligned flag makes the input derive it from the two
    // origins. The angle found stays in DimWork afterwards.
    return LinearRun(1, 1, nullptr, After::kAligned, false);
}

int DimLinearRotated() {
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputAnyText | kInputCallerPrompt;
    double angle = 0.0;
    for (;;) {
        char prompt[256];
        FormatToBufferN(prompt, sizeof prompt, Text(kDimLinRotatedItem, "Dimension line angle <%s>: "),
                        DimMeasuredText(kDimTextKindAngle, g_rotatedDefault).c_str());
        // The prompt buffer lives for one pass of the loop, so the request is pointed at it anew
        // before each call.
        request.prompt = prompt;
        const int result = InputGetAngle(&request, &angle);
        if (result == kInputCancel) return result;
        if (result == kInputText) {
            // Typed text is no angle: it is offered as dimension text and the angle is asked
            // again.
            DimTypedTextOffer();
            continue;
        }
        if (result == kInputEmpty) angle = g_rotatedDefault;
        if (result == kInputOk || result == kInputEmpty) break;
        return result;
    }
    // Kept before the points are asked, so the new default holds even when the dimension itself is
    // then cancelled.
    g_rotatedDefault = angle;
    // The UCS angle is taken off here and comes back in the measured value and in DimRotation. A
    // typed 30 under a UCS of 10 gives 20, negated to a line angle of -20; the rotation stored is
    // then 20 + 10 = 30.
    const double before = angle - DimUcsAngle();
    return LinearRun(1, 0, &before, After::kNegate, false);
}

namespace {

// Makes a dimension from the last one. The argument is the index of the origin to start from: 0,
// the first, for a baseline; 1, the second, for a continued dimension, which keeps the old
// location so that both lines run on together. DimLinearCreate then stores the new dimension as
// the last one, which is how a chain advances: 0 to 10, then 10 to 25.
int FromLast(int which) {
    if (!g_last.valid) {
        ConsolePrint("%s", Text(kDimBaseNoneItem, "There is no linear dimension to continue from.\n"));
        Rejected();
        return kInputEmpty;
    }
    DimSaveStateForUndo();
    DimLinearInputState& in = g_linear;
    in.fixedDirection = 1;
    in.aligned = g_last.aligned;
    DimWork().lineAngle = g_last.lineAngle;
    in.origins[0] = g_last.origins[which];
    InputLastPointSet(in.origins[0]);
    int result = Point(kDimLinSecondOriginItem, "Second extension line origin: ", &in.origins[1], true);
    // Enter or cancel ends here without a dimension, and the last one stays the starting point.
    if (result != kInputOk) return result;
    in.location = g_last.location;
    if (which == 0) {
        // The baseline's line steps away from the first origin by the line step.
        const double step = DimVarReal(43) * DimEffectiveScale();
        // A quarter turn from the line's direction, along which the lines are stacked.
        const double d = -g_last.lineAngle + QuarterTurn;
        // The sign tells on which side of the first origin the line lies, so that the step leads
        // away from it. For a horizontal line over an origin at y 0 and a step of 4, a location at
        // y 10 moves to 14 and one at -10 to -14. A line through the origin counts as the positive
        // side.
        const double side = (g_last.location.x - g_last.origins[0].x) * std::cos(d) +
                                        (g_last.location.y - g_last.origins[0].y) * std::sin(d) <
                                    0.0
                                ? -1.0
                                : 1.0;
        in.location.x += side * step * std::cos(d);
        in.location.y += side * step * std::sin(d);
    }
    // The new second origin may lie in another direction, so an aligned dimension gets its angle
    // afresh before it is measured.
    if (in.aligned) {
        const double across = AngleOfLine2(in.origins[0].Data(), in.origins[1].Data());
        DimWork().lineAngle = NormalizeAngle(DimUcsAngle() - across);
    }
    if (!DimTextInput(kDimTextKindLinear, LinearValue(), 1)) return kInputCancel;
    const Point3 first = g_last.origins[0];
    IgnoreResult(DimLinearCreate());
    // A baseline keeps its base origin for the next one.
    if (which == 0) g_last.origins[0] = first;
    return kDimMade;
}

}  // namespace

int DimLinearBaseline() {
    return FromLast(0);
}

int DimLinearContinue() {
    return FromLast(1);
}

// ---- Oblique
// ------------------------------------------------------------------------------------------------

int DimOblique() {
    if (SelectObjects(1, nullptr) <= 0) return 0;
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputCallerPrompt;
    request.prompt = Text(kDimLinObliqueItem, "Obliquing angle (Enter for none): ");
    double answer = 0.0;
    const int result = InputGetAngle(&request, &answer);
    if (result == kInputCancel) return 0;
    // Brings the typed angle into the UCS. After Enter the value is not used.
    answer -= DimUcsAngle();
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    const Vector3 ucsNormal{0.0, 0.0, 1.0};
    // The slot starts at -1, before the first member, and SelSetNext moves it on until it returns
    // nonzero.
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &member) == 0;) {
        if (EntityLoadById(member.entity) != 0) continue;
        LegacyEntityRecord& r = EntityRecord();
        const std::int16_t subtype = static_cast<std::int16_t>(r.DimensionFlags & 0x0F);
        const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
        // Other entities, other kinds of dimension and those whose normal frame differs from the
        // UCS normal are passed over and lose their highlight.
        if (r.TypeCode != kTypeCodeDimension || (subtype != kDimRotated && subtype != kDimAligned) ||
            !SameNormalFrame(&normal, &ucsNormal)) {
            EntityUnhighlight(member.entity, nullptr);
            continue;
        }
        DimStoreNormal(Point3(normal.x, normal.y, normal.z));
        // Works out the line angle of the loaded record; it follows the storing of that record's
        // normal.
        DimAngleCompute();
        double line = DimWork().lineAngle;
        if (subtype == kDimAligned) line += DimUcsAngle();
        if (result == kInputEmpty) {
            r.DimObliqueAngle = kDimLinBase;
        } else {
            // The line angle holds the negative of the direction, so the sum is the angle between
            // the extension lines and the dimension line. A line at 30 degrees and a typed 90,
            // with a UCS angle of 0, give 60.
            const double oblique = NormalizeAngle(line + answer);
            // A cosine near zero means a right angle to the line, a sine near zero means along it;
            // both reset the oblique angle to the base value.
            if (std::fabs(std::cos(oblique)) < kDimObliqueTolerance ||
                std::fabs(std::sin(oblique)) < kDimObliqueTolerance) {
                r.DimObliqueAngle = kDimLinBase;
                if (InputShouldEchoPrompts())
                    ConsolePrint("%s", Text(kDimLinObliqueRefusedItem,
                                            "That angle would lay the extension lines along or across the "
                                            "dimension line: the oblique angle is reset.\n"));
            } else {
                r.DimObliqueAngle = oblique;
            }
        }
        // The record is committed before the redraw, which is given the entity's id and not the
        // record.
        IgnoreResult(CurrentEntityCommit());
        EntityRedraw(member.entity);
    }
    return 0;
}

// ---- Angular ----------------------------------------------------------------------------------------------

namespace {

// Picks a line → 3 with its ends, else the pick's result; other entities are refused and asked again.
int PickLine(int item, const char* fallback, Point3* a, Point3* b) {
    // The ends are copied out at once, because the next pick loads another entity into the same
    // record.
    for (;;) {
        const int result = DimPickCurve(Text(item, fallback));
        if (result != kDimMade) return result;
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) {
            *a = r.P1;
            *b = r.P2;
            return kDimMade;
        }
        ConsolePrint("%s", Text(kDimAngNotLineItem, "That is not a line.\n"));
    }
}

}  // namespace

int DimAngularInput() {
    AngularPoints& p = g_angular;
    int result =
        PickLine(kDimAngFirstItem, "Select the first line, or Enter for three points: ", &p.p13, &p.p14);
    // Enter leads to the three-point road, which makes the whole dimension itself and so returns
    // DimAngularCreate's result. The road of the two lines returns 0 instead, meaning that the
    // record is filled but not yet finished.
    if (result == 2) {
        // Three points: the vertex, the two legs; the arc location and the text follow in the creation.
        Point3 vertex{}, leg1{}, leg2{};
        result = Point(kDimAngVertexItem, "Angle vertex: ", &vertex, false);
        if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
        result = Point(kDimAngLeg1Item, "First angle endpoint: ", &leg1, true);
        if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
        // Makes the second leg start from the vertex again, not from the end of the first leg.
        InputLastPointSet(vertex);
        result = Point(kDimAngLeg2Item, "Second angle endpoint: ", &leg2, true);
        if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
        g_threePoints[0] = leg1;
        g_threePoints[1] = leg2;
        g_threePoints[2] = vertex;
        // Holds the vertex until DimAngularCreate has asked for the arc location.
        g_threePoints[3] = vertex;
        DimWork().savedPoints[0] = leg1;
        DimWork().savedPoints[1] = leg2;
        return DimAngularCreate();
    }
    if (result != kDimMade) return result == 2 ? kInputCancel : result;
    result = PickLine(kDimAngSecondItem, "Select the second line: ", &p.p15, &p.p10);
    if (result != kDimMade) return result == 2 ? kInputCancel : result;
    Line2 a, b;
    Line2FromPoints(p.p13.Data(), p.p14.Data(), &a);
    Line2FromPoints(p.p15.Data(), p.p10.Data(), &b);
    Point3 vertex{};
    // The lines count as endless here, so the picked segments need not touch; parallel ones are
    // refused because they give no vertex to measure around.
    if (!Line2Intersect(&a, &b, &vertex)) {
        ConsolePrint("%s", Text(kDimAngParallelItem, "The lines are parallel.\n"));
        Rejected();
        return kInputEmpty;
    }
    result = Point(kDimAngArcItem, "Dimension arc line location: ", &p.p16, false);
    if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
    NewDimension(kDimAngular2Line);
    LegacyEntityRecord& r = EntityRecord();
    // The subtype with two lines keeps their four ends in P5 to P8 and the arc location in
    // ArcPoint. The three-point subtype has its arc location in P8.
    r.P5 = p.p13;
    r.P6 = p.p14;
    r.P7 = p.p15;
    r.P8 = p.p10;
    r.ArcPoint = p.p16;
    // The measured angle: the sector of the two lines that holds the arc location.
    double start = 0.0, end = 0.0;
    const double span = DimAngleSector(p.p16, vertex, p.p13, p.p14, p.p15, p.p10, &start, &end);
    if (!DimTextInput(kDimTextKindAngle, span, 1)) return kInputCancel;
    // NewDimension ran before the text was asked, so the text is copied into the record here.
    if (!g_kept.empty()) StrDupInto(g_kept.c_str(), &r.DimensionText);
    return 0;
}

namespace {

// Steps 3 to 5 of the angular road.
void AngularFinish() {
    DimWork().effectiveScale = DimEffectiveScale();
    LegacyEntityRecord& r = EntityRecord();
    // Both angular roads end here with their record filled. The arc has no line direction, so the
    // line angle goes back to the base value before the finish.
    r.DimHorizontalDir = DimFrameAngle();
    DimWork().lineAngle = kDimLinBase;
    IgnoreResult(DimDimensionFinish());
}

}  // namespace

int DimAngularFromInput() {
    Begin(kDimAngular2Line);
    g_kept.clear();
    const int result = DimAngularInput();
    // Anything but 0 is passed on: a cancel, or kDimMade from the three-point road, which must not
    // be finished twice.
    if (result != 0) return result;
    AngularFinish();
    return kDimMade;
}

int DimAngularCreate() {
    // Replaces the two-line subtype that DimAngularFromInput set at the start.
    DimWork().workingSubtype = kDimAngular3Point;
    // The arc location and the text.
    Point3 arc{};
    int result = Point(kDimAngArcItem, "Dimension arc line location: ", &arc, false);
    if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
    g_threePoints[3] = arc;
    const Point3 vertex = g_threePoints[2];
    const double a1 = AngleOfLine2(vertex.Data(), g_threePoints[0].Data());
    const double a2 = AngleOfLine2(vertex.Data(), g_threePoints[1].Data());
    const double aArc = AngleOfLine2(vertex.Data(), arc.Data());
    // The angle from the first leg to the second, counted one way round. Legs at 0 and 90 degrees
    // give 90; an arc location at 45 keeps it, one at 200 turns it into 270. With the legs
    // exchanged the span is 270, and a location at 45 brings it back to 90.
    double span = NormalizeAngle(a2 - a1);
    // The arc location in the other sector measures the other way round.
    if (NormalizeAngle(aArc - a1) > span) span = FullTurn - span;
    // The text is settled before NewDimension, which copies it into the record.
    g_kept.clear();
    if (!DimTextInput(kDimTextKindAngle, span, 1)) return kInputCancel;
    NewDimension(kDimAngular3Point);
    LegacyEntityRecord& r = EntityRecord();
    r.P5 = g_threePoints[0];
    r.P6 = g_threePoints[1];
    r.P7 = g_threePoints[2];
    r.P8 = g_threePoints[3];
    AngularFinish();
    return kDimMade;
}

void DimAngularLinesToPoints() {
    // Reads the two lines from the current record and leaves the record as it is; the result goes
    // to the three points, the saved points and the working subtype.
    LegacyEntityRecord& r = EntityRecord();
    Line2 first, second;
    Line2FromPoints(r.P5.Data(), r.P6.Data(), &first);
    Line2FromPoints(r.P7.Data(), r.P8.Data(), &second);
    Point3 vertex{};
    // Parallel lines have no vertex: the saved points stay as they were.
    if (!Line2Intersect(&first, &second, &vertex)) return;
    const double radius = Distance2(r.ArcPoint, vertex) * kDimLinesRadiusFactor;
    auto nearestOnCircle = [&](const Point3& p, const Point3& q) {
        // Takes the line's end farther from the vertex, so an end lying on the vertex does not
        // lose the direction, and moves it along its ray onto the circle. With the vertex at
        // (0,0), ends (1,0) and (4,0) and radius 2, the result is (2,0).
        const Point3& far = Distance2(p, vertex) >= Distance2(q, vertex) ? p : q;
        const double d = Distance2(far, vertex);
        // Both ends lie on the vertex, so there is no direction to divide out; the vertex itself
        // is returned.
        if (d == 0.0) return vertex;
        return Point3(vertex.x + (far.x - vertex.x) / d * radius, vertex.y + (far.y - vertex.y) / d * radius,
                      vertex.z);
    };
    const Point3 firstNearest = nearestOnCircle(r.P5, r.P6);
    const Point3 secondNearest = nearestOnCircle(r.P7, r.P8);
    // The second line's point goes into slot 0 and the first line's into slot 1, so the legs stand
    // in the opposite order to the lines.
    g_threePoints[0] = secondNearest;
    g_threePoints[1] = firstNearest;
    g_threePoints[2] = vertex;
    g_threePoints[3] = r.ArcPoint;
    DimWork().savedPoints[0] = secondNearest;
    DimWork().savedPoints[1] = firstNearest;
    DimWork().workingSubtype = kDimAngular3Point;
}

void DimAngularLinesConvert() {
    LegacyEntityRecord& r = EntityRecord();
    Line2 first, second;
    Line2FromPoints(r.P5.Data(), r.P6.Data(), &first);
    Line2FromPoints(r.P7.Data(), r.P8.Data(), &second);
    Point3 vertex{};
    // Tested here as well, because DimAngularLinesToPoints returns without a sign on parallel
    // lines and the points of an earlier dimension would then be written into this record.
    if (!Line2Intersect(&first, &second, &vertex)) return;
    DimAngularLinesToPoints();
    r.P5 = g_threePoints[0];
    r.P6 = g_threePoints[1];
    r.P7 = g_threePoints[2];
    r.P8 = g_threePoints[3];
    // Changes the subtype in the low four bits and keeps the flag bits above them. The points were
    // replaced just before, so the word and the meaning of P5 to P8 change together.
    r.DimensionFlags = static_cast<std::int16_t>((r.DimensionFlags & ~0x0F) | kDimAngular3Point);
}

// ---- Ordinate ---------------------------------------------------------------------------------------------

int DimOrdinateInput() {
    OrdinatePoints& o = g_ordinate;
    int result = Point(kDimOrdFeatureItem, "Select feature: ", &o.feature, false);
    if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
    for (;;) {
        result = DimPointInput(Text(kDimOrdLeaderItem, "Leader endpoint (Xdatum/Ydatum): "), &o.leaderEnd,
                               kDimPointElevation | kDimPointFromLast | kInputKeywords,
                               Text(kDimOrdKeywordsItem, "Xdatum Ydatum"), nullptr);
        // The keyword results count from 1 in the order of the list: Xdatum is 1, Ydatum 2. The
        // chosen axis holds whatever way the leader then runs, and Enter at the second leader
        // prompt cancels.
        if (result == 1 || result == 2) {
            o.otherAxis = result == 1 ? 1 : 0;
            result = Point(kDimOrdLeaderItem + 4, "Leader endpoint: ", &o.leaderEnd, true);
            if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
            break;
        }
        if (result != kInputOk) return result == kInputEmpty ? kInputCancel : result;
        // The leader's larger run decides: mostly along y it measures x.
        o.otherAxis = std::fabs(o.leaderEnd.y - o.feature.y) > std::fabs(o.leaderEnd.x - o.feature.x) ? 1 : 0;
        break;
    }
    const UcsFrame ucs = UcsCurrentFrame();
    const double value =
        o.otherAxis ? std::fabs(o.feature.x - ucs.origin.x) : std::fabs(o.feature.y - ucs.origin.y);
    // Cleared so that no text from an earlier dimension is carried into this one.
    g_kept.clear();
    if (!DimTextInput(kDimTextKindOrdinate, value, 1)) return kInputCancel;
    return kDimMade;
}

namespace {

int OrdinateMake() {
    DimWork().effectiveScale = DimEffectiveScale();
    const OrdinatePoints& o = g_ordinate;
    // The axis is stored as a flag beside the subtype, so it travels with the record.
    const std::int16_t word = static_cast<std::int16_t>(kDimOrdinate | (o.otherAxis ? kDimFlagOrdinateX : 0));
    NewDimension(word);
    LegacyEntityRecord& r = EntityRecord();
    r.P5 = o.feature;
    r.P6 = o.leaderEnd;
    // The UCS origin is stored as the datum the ordinate was measured from, so a later change of
    // the UCS leaves this record's datum alone.
    r.P8 = UcsCurrentFrame().origin;
    DimWork().lineAngle = kDimLinBase;
    IgnoreResult(DimDimensionFinish());
    return kDimMade;
}

}  // namespace

int DimOrdinateCreate() {
    Begin(kDimOrdinate);
    EntityRecord().LeaderLength = kDimLinBase;
    const int result = DimOrdinateInput();
    // Whatever stopped the input, the pending-input state is set before the result is passed on.
    if (result != kDimMade) {
        Rejected();
        return result;
    }
    return OrdinateMake();
}

int DimOrdinateCreateSaved() {
    Begin(kDimOrdinate);
    OrdinatePoints& o = g_ordinate;
    // The caller must have put the feature and the leader end into the saved points, in that
    // order; the angular commands use the same two slots for their legs. Just the text is asked
    // here, and with no keyword the leader's larger run picks the axis.
    o.feature = DimWork().savedPoints[0];
    o.leaderEnd = DimWork().savedPoints[1];
    o.otherAxis = std::fabs(o.leaderEnd.y - o.feature.y) > std::fabs(o.leaderEnd.x - o.feature.x) ? 1 : 0;
    const UcsFrame ucs = UcsCurrentFrame();
    const double value =
        o.otherAxis ? std::fabs(o.feature.x - ucs.origin.x) : std::fabs(o.feature.y - ucs.origin.y);
    g_kept.clear();
    if (!DimTextInput(kDimTextKindOrdinate, value, 1)) {
        Rejected();
        return kInputCancel;
    }
    return OrdinateMake();
}

}  // namespace drafter
