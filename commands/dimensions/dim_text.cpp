/*
 * Turns a measured value into dimension text, measures and places that text, and draws the linear,
 * radius, diameter, ordinate and angular pictures around it. The work runs in a fixed order: a
 * build fills the shared text state, the box sizing reads that state together with the chosen text
 * side, and the emit step lifts, turns and hands over the text objects. Positions are worked out
 * in a frame turned to the dimension line and are turned back before they reach the entity record.
 * That record is shared with the drawn pieces, so it is saved and restored around those made here.
 * The drawing switch lets the linear helpers compute a layout without emitting anything.
 */
#include "commands/dimensions/dim_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_annotation.h"
#include "database/entity/entity_impl.h"
#include "display/fonts/text_draw.h"
#include "editing/current_entity.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/text_edit_hooks.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/shape.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "geometry/matrix.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace dim_text_detail {

// Replaces the measured text at the next build; empty means the plain measured value, and
// kDimNoTextMark means no text at all.
std::string g_override;
// Holds only the main part of the last built text; what follows kDimSecondObjectMark is kept in
// g_state.secondText.
std::string g_text;
// The linear helpers fill their records in either case but emit pieces only while this is nonzero,
// so the picture functions set it just around their work.
int g_drawing = 0;

// The arc of the angular picture, kept for the text placement that follows it.
struct ArcAnchor {
    // Set by DimAngularArcDrawNow and cleared by DimTextPlaceNow, so one drawn arc supplies one
    // text point.
    bool pending = false;
    Point3 vertex;
    double middle = 0.0;
    double radius = 0.0;
};
ArcAnchor g_arc;

constexpr double kFallbackCharWidth = 1.0;

double Scale() {
    return DimWork().effectiveScale;
}
double TextHeight() {
    return DimVarReal(kDimVarTextHeight) * Scale();
}
// The sign is dropped because a negative gap setting only asks for a frame, as DimTextPieceEmit
// tests; the distance is the same. A setting of -0.09 at scale 2 gives 0.18.
double Gap() {
    return std::fabs(DimVarReal(kDimVarTextGap) * Scale());
}

// When this holds, the record's text point is input: DefaultText and TextBack both return without
// changing anything.
bool UserText() {
    return (EntityRecord().DimensionFlags & kDimFlagUserText) != 0;
}

// The record's text point turned into the frame.
Point3 TextInFrame() {
    Point3 p = EntityRecord().TextMidpoint;
    DimRotatePointForward(&p);
    return p;
}

// The frame text point back into the record, unless the user placed the text.
void TextBack(const Point3& frame) {
    if (UserText()) return;
    Point3 p = frame;
    DimRotatePointBack(&p);
    // Only x and y are written; the z of the record's text point stays as it was.
    EntityRecord().TextMidpoint.x = p.x;
    EntityRecord().TextMidpoint.y = p.y;
}

// The default text point of a line from a to b: between them, or beyond b.
void DefaultText(const Point3& a, const Point3& b) {
    Point3& t = DimLayoutTextPoint();
    if (UserText()) return;
    // The text sits on the line here: DimTextLift moves it off when it is placed.
    const double d = SignOf(b.x - a.x);
    // Text between the ends goes to the middle of the line: a.x = 0 and b.x = 10 give 5.
    if (DimWork().textSide > 0) {
        t = Point3((a.x + b.x) / 2.0, a.y, a.z);
        return;
    }
    // Text outside goes past b, away from a, by the text offset plus the room of an outward arrow
    // if there is one. With a.x = 0, b.x = 10, dx = -3 and no outward arrow, the point is at x =
    // 13; with the ends swapped it lies on the other side.
    double dx = 0.0;
    double dy = 0.0;
    DimTextOffset(&dx, &dy);
    const double out = DimWork().arrowSide < 0 ? DimVarReal(kDimVarArrowSize) * Scale() * kDimOutwardK1 : 0.0;
    t = Point3(b.x + d * (out + std::fabs(dx)), a.y, a.z);
}

Point3 FromRecord(const DimPointRecord& p) {
    return Point3(p.x, p.y, p.z);
}
DimPointRecord ToRecord(const Point3& p) {
    return DimPointRecord{p.x, p.y, p.z};
}

// ---- The real helpers of the linear layout step ----

void HelperTextBuild(int kind, double measured) {
    // The build must come first, since the box sizes are derived from the width and height it
    // measures.
    DimTextBuild(kind, measured);
    DimTextBoxSizes(DimSubtype() & 0x0F);
    // strncpy writes no terminator when the source fills the buffer, so one byte is held back and
    // set to zero; longer text is cut.
    std::strncpy(g_linearDim.text, g_text.c_str(), kLinearDimTextSize - 1);
    g_linearDim.text[kLinearDimTextSize - 1] = '\0';
    g_linearDim.textWidth = DimPicture().textWidth;
}

// The box is sized again after the fit decision because its horizontal-text condition reads
// textSide, which is also the result handed to the layout step.
int HelperSideTest() {
    DimFitDecide(DimLayoutTextPoint(), g_linearDim.def1.x, g_linearDim.def2.x);
    DimTextBoxSizes(DimSubtype() & 0x0F);
    return DimWork().textSide;
}

void HelperSetDefinitionPoints(int line, const DimPointRecord& start, const DimPointRecord& end) {
    DimPointRecord* target = line == 1 ? g_linearDim.ext1 : g_linearDim.ext2;
    target[0] = start;
    target[1] = end;
    (line == 1 ? g_linearDim.hasExt1 : g_linearDim.hasExt2) = 1;
    if (g_drawing) DimEmitLineXY(start.x, start.y, end.x, end.y, DimVarColour(kDimVarExtColour));
}

// The default text point is set from the same two points before the line ends are computed, and a
// point placed by the user is left alone.
void HelperComputeLineEnds(DimPointRecord* end1, const DimPointRecord& a, const DimPointRecord& b,
                           DimPointRecord* end2, int flag) {
    const Point3 pa = FromRecord(a);
    const Point3 pb = FromRecord(b);
    DefaultText(pa, pb);
    Point3 e1;
    Point3 e2;
    DimComputeLineEnds(&e1, pa, pb, &e2, flag);
    *end1 = ToRecord(e1);
    *end2 = ToRecord(e2);
}

void HelperBuildLineWithArrows(const DimPointRecord& end1, const DimPointRecord& a, const DimPointRecord& b,
                               const DimPointRecord& end2, int flag) {
    if (g_drawing)
        DimBuildLineWithArrows(FromRecord(end1), FromRecord(a), FromRecord(b), FromRecord(end2), flag);
}

// The argument is ignored: linear text is placed centred, with variant 1. The text point reaches
// the layout record even when drawing is off.
void HelperTextPlace(int) {
    const Point3& t = DimLayoutTextPoint();
    g_linearDim.textPoint = ToRecord(t);
    if (g_drawing) DimTextPieceEmit(t, 1);
}

double HelperSignOf(double value) {
    return SignOf(value);
}

}  // namespace dim_text_detail

using namespace dim_text_detail;

// Returns the string itself, so a caller sets the override by assigning to it before the build.
std::string& DimTextOverride() {
    return g_override;
}

const std::string& DimTextCurrent() {
    return g_text;
}

int& DimBuilderDrawing() {
    return g_drawing;
}

// ---- Text ----

namespace {

// Owns the two text objects between build and placement. ObjectsRelease deletes them;
// DimTextPieceEmit gives them away and leaves null pointers behind.
DimTextState g_state;
// Added to the direction of text that follows the line and to the direction of the lift;
// DimTextMeasureReset puts it back.
double g_baseAngle = kDimTextBaseAngleReset;
// Read only for text-above setting 2, where zero and nonzero choose opposite lift factors.
std::int32_t g_sideWord = kDimTextSideWordReset;

// A zero or negative index falls back to style 0, so the lookups below never get a negative index.
int TextStyleIndex() {
    const std::int16_t style = CurrentDimVars().dimTextStyleIndex;
    return style > 0 ? style : 0;
}

// Asked before building, sizing, emitting and prompting; without fonts, each of these takes its
// no-text way out.
int FontsLoad() {
    return TextStyleFontsLoad(TextStyleIndex()) >= 1 ? 1 : 0;
}

// Zero stands for both a style without a fixed height and a style that could not be read;
// DimTextBuildNow then uses the dimension's own text height.
double StyleFixedHeight() {
    LegacyTableEntry entry{};
    const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
    if (!styles || LegacyTableFetchAltInTables(styles, TextStyleIndex(), &entry) != 0) return 0.0;
    return entry.fixedHeight;
}

ObjectId StyleId() {
    ObjectId id = kNullObjectId;
    ObjectIdFromIndex(&id, TextStyleIndex(), kLegacyKindTextStyle, CurrentDatabaseWrapper());
    return id;
}

int KindOfRecord() {
    return EntityRecord().DimensionFlags & kDimSubtypeMask;
}
bool LinearOrAngularKind(int kind) {
    return kind == kDimRotated || kind == kDimAligned || kind == kDimAngular2Line || kind == kDimAngular3Point;
}
bool AngularKind(int kind) {
    return kind == kDimAngular2Line || kind == kDimAngular3Point;
}

// The pointers are nulled after the delete, so a second release does nothing and ObjectsEnsure can
// tell that new objects are needed.
void ObjectsRelease() {
    delete g_state.main;
    delete g_state.second;
    g_state.main = nullptr;
    g_state.second = nullptr;
}

void SizesClear() {
    g_state.width = g_state.height = g_state.halfWidth = g_state.halfHeight = 0.0;
}

// A text object of the build: in the dimension's text style at the height used, not wrapped.
ApiMText* ObjectMake(const std::string& text, int kind) {
    ApiMText* object = DimensionTextObjectMake(text.c_str(), kind);
    if (!object) return nullptr;
    const ObjectId style = StyleId();
    if (style != kNullObjectId) IgnoreResult(ApiMTextSetStyle(object, style));
    IgnoreResult(ApiMTextSetHeight(object, g_state.heightUsed));
    IgnoreResult(ApiMTextSetWidth(object, 0.0));
    return object;
}

// The objects of the last build, made again when they were placed already.
void ObjectsEnsure() {
    if (!g_state.main) g_state.main = ObjectMake(g_state.mainText, g_state.kind);
    if (!g_state.second && !g_state.secondText.empty())
        g_state.second = ObjectMake(g_state.secondText, g_state.kind);
}

// The linear scale factor: a negative one counts by its size in paper space only.
double LinearFactor() {
    // An unset factor of 0 counts as 1, so the measurement is not wiped out. A factor of -2
    // becomes 2 in paper space and kDimTextFixedLinearFactor elsewhere.
    double f = DimVarReal(kDimVarLengthFactor);
    if (f == 0.0) return 1.0;
    if (f < 0.0) f = OverallPaperViewCurrent() ? std::fabs(f) : kDimTextFixedLinearFactor;
    return f;
}

// Rounds to the nearest multiple of the step; a step of zero or less turns rounding off. With step
// 0.25, 3.37 / 0.25 + 0.5 = 13.98, the floor is 13 and the result is 3.25.
double Rounded(double value) {
    const double step = DimVarReal(kDimVarRound);
    if (step <= 0.0) return value;
    return std::floor(value / step + 0.5) * step;
}

// Angles pass unchanged because the length factor and the rounding step apply to lengths only.
double Scaled(int kind, double value) {
    return kind == kDimTextKindAngle ? value : Rounded(LinearFactor() * value);
}

std::string PrimaryFormat(int kind, double value) {
    char buffer[kFormatRealBufferSize] = {};
    // %q3 and %q0 are conversions of FormatToBufferN, not of printf, so snprintf cannot take its
    // place here.
    FormatToBufferN(buffer, sizeof buffer, kind == kDimTextKindAngle ? "%q3" : "%q0", value);
    return buffer;
}

bool AlternateOn(int kind) {
    return kind != kDimTextKindAngle && DimVarByte(kDimVarAlternate) != 0;
}

// Expects a value already scaled and rounded, as DimTextCompose passes it on. With factor 25.4 and
// 2 decimals, 10 becomes 254.00; a negative decimals setting takes the default.
std::string AlternateFormat(double value) {
    const int decimals = DimVarByte(kDimVarAltDecimals);
    char buffer[kFormatRealBufferSize] = {};
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals >= 0 ? decimals : kDimAlternateDecimalsDefault,
                  value * DimVarReal(kDimVarAltFactor));
    return buffer;
}

// Only the first mark is replaced; a second one in the user's text stays as typed.
void ReplaceFirst(std::string* text, const char* mark, const std::string& with) {
    const std::size_t at = text->find(mark);
    if (at != std::string::npos) text->replace(at, std::strlen(mark), with);
}

// The drawing point of a plane point and the direction of a plane angle, by the dimension's normal.
void PlaneToWorld(const Point3& plane, double angle, Point3* world, Vector3* direction) {
    double m[16];
    ArbitraryAxisMatrix44(DimPicture().normal.Data(), m);
    TransformPointPlain(world->Data(), m, plane.Data());
    const double v[3] = {std::cos(angle), std::sin(angle), 0.0};
    TransformVectorPlain(direction->Data(), m, v);
}

// One text object into the picture at a plane point with its angle and placement code (its attachment).
// The object goes with the piece; one that is not taken (a sink, the preview, a refusal) is deleted.
void ObjectPlace(ApiMText* text, const Point3& plane, double angle, int code) {
    if (!text) return;
    Point3 world;
    Vector3 direction;
    PlaneToWorld(plane, angle, &world, &direction);
    const Point3& n = DimPicture().normal;
    IgnoreResult(ApiMTextSetAttachment(text, code));
    IgnoreResult(ApiMTextSetNormal(text, Vector3(n.x, n.y, n.z)));
    IgnoreResult(ApiMTextSetDirection(text, direction));
    IgnoreResult(ApiMTextSetLocation(text, world));
    // Starting a new entity reuses the shared record that still holds the dimension, so its
    // contents are kept here and restored at the end.
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    LegacyEntityRecord& r = EntityRecord();
    CurrentEntityState& state = EntityState();
    // The current object and the ownership fields are saved by hand, because the text takes their
    // place while the piece is emitted.
    ApiObject* const held = r.CurrentObject;
    ApiObject* const owned = state.OwnedObject;
    const auto closeFlag = state.OwnedCloseFlag;
    EntityNewOfType(kTypeCodeObjectEntity);
    r.CurrentObject = text;
    state.OwnedObject = text;
    state.OwnedCloseFlag = 1;
    r.Color = DimVarColour(kDimVarTextColour);
    DimEmitEntity();
    // A current object that is still the text means nobody took it over during the emit, so it has
    // to be disposed of here; otherwise the pointer must not be touched again.
    if (r.CurrentObject == text) {
        // Appended and handed back (a loose piece): closed; not taken: deleted here.
        if (ObjectImpl(text) && ObjectImpl(text)->Node()) {
            state.OwnedObject = nullptr;
            IgnoreResult(CurrentObjectRelease());
        } else {
            delete text;
        }
    }
    // Put back whether or not the text was taken, so the caller goes on with the object it had
    // before.
    r.CurrentObject = held;
    state.OwnedObject = owned;
    state.OwnedCloseFlag = closeFlag;
    DimRecordKeepRestore(keep);
}

// A line between two plane points, turned only by the direction angle as the pieces are.
void PlaneLine(const Point3& a, const Point3& b) {
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeLine);
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = a;
    r.P2 = b;
    r.Color = DimVarColour(kDimVarLineColour);
    DimEmitEntity();
    DimRecordKeepRestore(keep);
}

// The frame around the text: the box of the text at the anchor q0 (left, centre or right by the variant)
// and the gap on every side, along the angle.
void FrameDraw(double angle, const Point3& q0, int variant) {
    const DimTextState& s = g_state;
    const double g = Gap();
    const double c = std::cos(angle);
    const double n = std::sin(angle);
    // The anchor is the left edge for variant 0 and the right edge for variant 2, so the centre
    // lies half a width along or against the angle. With half width 4 at angle 0, it is q0.x + 4
    // or q0.x - 4.
    const double shift = variant == 0 ? s.halfWidth : variant == 2 ? -s.halfWidth : 0.0;
    const Point3 centre(q0.x + shift * c, q0.y + shift * n, q0.z);
    const double u = s.halfWidth + g;
    const double v = s.halfHeight + g;
    Point3 corner[4];
    // The signs run anticlockwise from the lower left corner, and the index modulo 4 below closes
    // the frame.
    const double su[4] = {-u, u, u, -u};
    const double sv[4] = {-v, -v, v, v};
    for (int i = 0; i < 4; ++i)
        corner[i] = Point3(centre.x + su[i] * c - sv[i] * n, centre.y + su[i] * n + sv[i] * c, centre.z);
    for (int i = 0; i < 4; ++i) PlaneLine(corner[i], corner[(i + 1) % 4]);
}

// The angle adjustment of a turned text: read from below or from the right.
void AngleAdjust(double* angle) {
    // Angles above a quarter turn up to three quarters are turned by half a turn: 135 degrees
    // becomes 315 and 270 becomes 90, while 90 stays. The small tolerance keeps a rounding error
    // at either limit from flipping the text.
    double a = NormalizeAngle(*angle);
    if (a > QuarterTurn + kDimTextTiny && a <= QuarterTurn * 3.0 + kDimTextTiny) a = NormalizeAngle(a + HalfTurn);
    *angle = a;
}

// The box values the layout of dim_layout.h reads.
void PictureSync() {
    // Must run after each change of the text state, the early exits included, or the layout would
    // go on with the values of an earlier text.
    DimPictureWork& p = DimPicture();
    const DimTextState& s = g_state;
    p.textWidth = s.width;
    p.boxLength = s.boxLength;
    // The gap is part of s.along and is taken off again here; the clamp keeps an empty text from
    // giving a negative clearance.
    p.clearAlong = std::max(0.0, s.along - Gap());
    p.clearAcross = s.across;
    p.textAligned = static_cast<std::int16_t>(s.rotated ? 0 : 1);
    DimWork().aboveLine = static_cast<std::int16_t>(DimVarByte(kDimVarTextAbove) != 0 ? 1 : 0);
}

}  // namespace

DimTextState& DimTextStateGet() {
    return g_state;
}
double& DimTextBaseAngle() {
    return g_baseAngle;
}
std::int32_t& DimTextSideWord() {
    return g_sideWord;
}
void DimTextObjectsRelease() {
    ObjectsRelease();
}
void DimTextMeasureReset() {
    g_baseAngle = kDimTextBaseAngleReset;
    g_sideWord = kDimTextSideWordReset;
}

// The small term is added first so that an angle a hair below zero does not wrap to nearly a full
// turn and miss the window.
int DimTextAngleIsZero(double angle) {
    return NormalizeAngle(angle + kDimTextTiny) < kDimTextAngleWindow ? 1 : 0;
}

// Applies the same factor and rounding as the build, so the prompt shows the value that the text
// will carry.
std::string DimTextValueFormat(int kind, double value) {
    return PrimaryFormat(kind, Scaled(kind, value));
}

// The value must already be scaled, because no factor is applied to the primary text here. Without
// user text, the alternate value follows in square brackets; with user text, values appear only
// where the marks stand.
std::string DimTextCompose(const std::string& user, int kind, double value) {
    const std::string primary = PrimaryFormat(kind, value);
    const bool alternate = AlternateOn(kind);
    const std::string second = alternate ? AlternateFormat(value) : std::string();
    std::string text;
    if (user.empty()) {
        text = primary;
        if (alternate) text += " [" + second + "]";
    } else {
        text = user;
        ReplaceFirst(&text, kDimMeasuredMark, primary);
        // With alternate units off, the replacement is empty, so the mark disappears from the text
        // instead of being shown.
        ReplaceFirst(&text, kDimAlternateMark, second);
    }
    if (text.size() > kDimTextMaxBytes) text.resize(kDimTextMaxBytes);
    return text;
}

void DimTextBuildNow(int kind, double value) {
    // The work record keeps the raw measurement, while s.value further down becomes the scaled and
    // rounded one.
    DimWork().measuredValue = value;
    DimWork().textKind = static_cast<std::int16_t>(kind);
    DimTextState& s = g_state;
    // The objects of an earlier build that were never placed are still owned here and would leak
    // if the pointers were just overwritten.
    ObjectsRelease();
    s.mainText.clear();
    s.secondText.clear();
    g_text.clear();
    s.kind = kind;
    s.value = value;
    s.objectFlags = 0;
    s.noText = g_override == kDimNoTextMark ? 1 : 0;
    // Clears the text sizes only. The box length, along and across values stay from the last
    // sizing, so DimTextBoxSizesNow has to follow a build.
    SizesClear();
    if (s.noText || !FontsLoad()) {
        PictureSync();
        return;
    }
    const double fixed = StyleFixedHeight();
    // A fixed height of the text style wins over the dimension's text height and is used without
    // the dimension scale.
    s.heightUsed = fixed != 0.0 ? fixed : TextHeight();
    s.value = Scaled(kind, value);
    const std::string text = DimTextCompose(g_override, kind, s.value);
    // The first mark splits the text into a part above the line and a part below it; the mark
    // itself belongs to neither.
    const std::size_t below = text.find(kDimSecondObjectMark);
    s.mainText = below == std::string::npos ? text : text.substr(0, below);
    if (below != std::string::npos) s.secondText = text.substr(below + std::strlen(kDimSecondObjectMark));
    g_text = s.mainText;
    s.main = ObjectMake(s.mainText, kind);
    if (s.main) {
        // Records that the text has several paragraphs; the box sizing below tests this both for
        // the horizontal condition and for the fits flag.
        s.objectFlags = s.mainText.find(kDimParagraphMark) != std::string::npos ? 1 : 0;
        s.width = ApiMTextGetActualWidth(s.main);
        s.height = ApiMTextRealProperty(s.main);
        if (!s.secondText.empty()) s.second = ObjectMake(s.secondText, kind);
        if (s.second) {
            // The two parts are stacked, so the wider one sets the width (8 and 5 give 8), while
            // the heights add up with the gap between them.
            s.width = std::max(s.width, ApiMTextGetActualWidth(s.second));
            s.height = ApiMTextRealProperty(s.second) + Gap() * kDimTextGapFactor + s.height;
        }
    }
    // A zero width covers an empty text and a text object that could not be made; later steps then
    // draw nothing.
    s.noText = s.width == 0.0 ? 1 : 0;
    s.halfWidth = s.width * kDimTextHalfFactor;
    s.halfHeight = s.height * kDimTextHalfFactor;
    PictureSync();
}

double DimTextWidth(const char* text, double height) {
    if (!text || !*text) return 0.0;
    const int length = static_cast<int>(std::strlen(text));
    Point3 box[4];
    if (TextBoxCorners(text, box, length, 0) == 0 && box[1].x > box[0].x)
        return (box[1].x - box[0].x) * height;
    // Used when no usable box comes back: every byte counts as one character of the fallback
    // width, so "12.5" at height 2 gives 4 * 2 * 1 = 8.
    return length * height * kFallbackCharWidth;
}

void DimTextBoxSizesNow(int k) {
    DimTextState& s = g_state;
    s.boxLength = s.along = s.across = 0.0;
    if (s.noText || !FontsLoad()) {
        // Without text the box is empty, and it counts as aligned with the line and as fitting.
        s.rotated = 0;
        s.fits = 1;
        PictureSync();
        return;
    }
    const LegacyEntityRecord& r = EntityRecord();
    const double t = r.DimTextRotation;
    const double l = DimWork().lineAngle;
    const int f = DimWork().textSide;
    const int kind = KindOfRecord();
    const bool user = UserText();
    const int p = DimVarByte(kDimVarTextMode);
    const int q = DimVarByte(kDimVarFit);
    const int v = DimVarByte(kDimVarTextAbove);
    // The horizontal-text condition, in its order.
    int h = 0;
    // The first matching case wins, so the order matters. Ordinate text follows the line, then
    // text modes 3 and 4 for linear and angular kinds unless the user placed the text, then
    // unturned multi-paragraph text between the lines; only after these do the inside and outside
    // horizontal settings count.
    if (k == kDimOrdinate) {
        h = 0;
    } else if (LinearOrAngularKind(kind) && !user && (p == 3 || p == 4)) {
        h = 0;
    } else if (s.objectFlags && f == 1 && !user && t == 0.0 && k != kDimAngular2Line) {
        h = 0;
    } else if (f == -1) {
        h = DimVarByte(kDimVarOutsideHorizontal) || (q == 4 && LinearOrAngularKind(kind)) ? 1 : 0;
    } else {
        h = f == 1 && DimVarByte(kDimVarInsideHorizontal) ? 1 : 0;
    }
    // A rotation of the text's own counts as rotated whatever the condition above gave.
    s.rotated = static_cast<std::int16_t>(t != 0.0 ? 1 : h);
    const double g = Gap();
    const double gaps = g * kDimTextGapFactor;
    s.boxLength = std::fabs(s.width) >= kDimTextTiny ? gaps + s.width : 0.0;
    const double kk = g + s.halfWidth;
    const double nn = g + s.halfHeight;
    s.along = kk;
    s.across = nn;
    // Text parallel to the line keeps the plain half sizes set above; only turned text needs them
    // projected onto the line.
    if ((s.rotated || g_baseAngle != 0.0) && std::fabs(s.width) >= kDimTextTiny) {
        const double angle = t + l + (s.rotated ? 0.0 : g_baseAngle);
        const double c = std::fabs(std::cos(angle));
        const double n = std::fabs(std::sin(angle));
        // The text stands square to the line: its height now lies along the line, and the two half
        // sizes change places. This case also avoids the division by a cosine near zero below.
        if (c < kDimTextTiny) {
            s.boxLength = gaps + s.height;
            s.across = kk;
            s.along = nn;
        } else if (n >= kDimTextTiny) {
            // The stretch of line covered by the turned box, which leaves either through its long
            // sides or through its ends, whichever comes first. A box 10 by 4 at 30 degrees gives
            // 4 / 0.5 = 8 against 10 / 0.866 = 11.5, so 8.
            s.boxLength = std::min((gaps + s.height) / n, (gaps + s.width) / c);
            // Half extents of the turned box across and along the line. With half sizes 5 and 2 at
            // 30 degrees, across is 2.5 + 1.73 = 4.23 and along is 1 + 4.33 = 5.33.
            s.across = n * kk + c * nn;
            s.along = n * nn + c * kk;
        }
    }
    // The fits flag, in its order.
    if (!DimTextAngleIsZero(t)) {
        // As above, the first matching case decides. DimTextLift reads the result: text that does
        // not fit is lifted only when a raise is set.
        s.fits = 0;
    } else if (q == 4 && AngularKind(kind) && user) {
        s.fits = 0;
    } else if (s.objectFlags || v == 2 || v == 3) {
        s.fits = 1;
    } else if (v != 1 && std::fabs(DimVarReal(kDimVarTextRaise)) < kDimTextVerticalLimit) {
        s.fits = 0;
    } else if (!s.rotated || f == -1) {
        s.fits = 1;
    } else {
        // Horizontal text that is not outside fits only if the dimension line is itself
        // horizontal.
        s.fits = static_cast<std::int16_t>(DimTextAngleIsZero(l));
    }
    PictureSync();
}

void DimTextLift(Point3* point, int byAngle) {
    const DimTextState& s = g_state;
    const double raise = DimVarReal(kDimVarTextRaise);
    const int f = DimWork().textSide;
    const double l = DimWork().lineAngle;
    if (!s.fits) {
        if (raise == 0.0) return;
        // Horizontal text that is not outside is left where it is on a sloping line.
        if (s.rotated && f != -1 && !DimTextAngleIsZero(l)) return;
    }
    // With a second part, the two texts stand on either side of the line, and DimTextPieceEmit
    // spaces them itself.
    if (s.second) return;
    const int v = DimVarByte(kDimVarTextAbove);
    const int kind = KindOfRecord();
    double d = 0.0;
    if (v == 0) {
        // With setting 0, the raise counts in text heights: 0.5 at height 2 moves the text by 1.
        d = raise * s.height;
    } else {
        // Half the text height plus the gap clears the line, for example 1.25 + 0.5 = 1.75; for
        // rotated text between the lines, the projected half size is needed instead.
        const double e = s.rotated && f == 1 ? s.across : Gap() + s.halfHeight;
        if (v == 1 || v == 3) {
            d = e * kDimTextLiftF1;
        } else if (v == 2) {
            // Setting 2 picks the side by the side word; for angular kinds, a flipped angle
            // changes the factor once more.
            double factor = g_sideWord != 0 ? kDimTextLiftF1 : kDimTextLiftF2;
            if (AngularKind(kind)) factor *= DimAngleFlipped() ? kDimTextLiftF2 : kDimTextLiftF1;
            d = e * factor;
        } else {
            return;  // no valid setting
        }
    }
    double direction = g_baseAngle + kDimTextLiftAlpha;
    if (byAngle) {
        direction = g_baseAngle + kDimTextLiftBeta;
    } else if (s.rotated && (f == 1 || AngularKind(kind))) {
        // Such text has usually been turned out of the frame before the lift, so the line angle is
        // taken off the direction too.
        direction = g_baseAngle - l + kDimTextLiftAlpha;
    }
    // A copy, because the result is written to the same point that the move starts from.
    const Point3 from = *point;
    PolarPoint(from.Data(), direction, d, point->Data());
    point->z = from.z;
}

void DimTextPieceEmit(const Point3& frame, int variant) {
    DimTextState& s = g_state;
    if (!FontsLoad() || s.noText || s.mainText.empty()) {
        // Nothing will be drawn, so objects left from the build are deleted here instead of being
        // handed to the picture.
        ObjectsRelease();
        return;
    }
    ObjectsEnsure();
    const LegacyEntityRecord& r = EntityRecord();
    const double t = r.DimTextRotation;
    const double l = DimWork().lineAngle;
    const double d = DimPicture().frameAngle;
    const int kind = KindOfRecord();
    const int p = DimVarByte(kDimVarTextMode);
    // The text angle, the lift and the point out of the frame.
    Point3 point = frame;
    double a = 0.0;
    // Horizontal text on a sloping line is turned out of the frame first and then lifted in the
    // drawing's directions, with only its own rotation as angle. In the other branch the lift
    // comes first, in the frame, and the turn follows.
    if (s.rotated && !DimTextAngleIsZero(l)) {
        a = t;
        DimRotatePointBack(&point);
        DimTextLift(&point, 0);
    } else {
        a = g_baseAngle - l + t;
        int byAngle = 0;
        // Modes 3 and 4 set unturned text across the line; AngleAdjust keeps it readable, and the
        // lift then uses its other direction.
        if (LinearOrAngularKind(kind) && !UserText() && (p == 3 || p == 4) && DimTextAngleIsZero(t)) {
            a += kDimTextLiftAlpha;
            AngleAdjust(&a);
            byAngle = 1;
        }
        DimTextLift(&point, byAngle);
        if (!s.rotated) DimRotatePointBack(&point);
    }
    // Q0 before the direction angle; Q on the sheet, at the elevation of loose pieces.
    Point3 q0 = point;
    Point3 q = point;
    q.z = DimBlockBuilding() || !InputSpaceSettings() ? kDimBaseValue : InputSpaceSettings()->elevation;
    // Text objects get their final position, so the direction angle is applied to q here. The
    // frame is drawn from q0 instead, because its lines still receive that turn as pieces.
    const double cs[2] = {std::cos(-d), std::sin(-d)};
    double xy[2] = {q.x, q.y};
    Rotate2DByCosSin(cs, xy);
    q.x = xy[0];
    q.y = xy[1];
    const double g = Gap();
    const bool framed = DimVarReal(kDimVarTextGap) < 0.0 && !DimVarByte(kDimVarTolerances) && !DimVarByte(kDimVarLimits);
    // Only 0 and 2 mean left and right; any other variant is treated as centred.
    const int v = variant == 0 || variant == 2 ? variant : 1;
    const double sheet = a - d;
    ApiMText* main = s.main;
    ApiMText* second = s.second;
    // Read now, because ObjectPlace may hand the object over or delete it, and the frame still
    // needs the height.
    const double mainHeight = main ? ApiMTextRealProperty(main) : 0.0;
    // Ownership moves to ObjectPlace; clearing the pointers keeps a later release from deleting
    // the objects again.
    s.main = nullptr;
    s.second = nullptr;
    if (second) {
        Point3 m;
        // The main text stands with its bottom one gap from the point, and the second hangs with
        // its top one gap on the other side.
        PolarPoint(q.Data(), sheet + kDimTextLiftAlpha, g, m.Data());
        m.z = q.z;
        if (framed) {
            const Point3 from = q0;
            // Moves the anchor from the line to the middle of both texts. With a main text 2 high,
            // gap 0.5 and a stack 6 high, the shift is 2 + 0.5 - 3 = -0.5, towards the second
            // text.
            PolarPoint(from.Data(), d + kDimTextLiftAlpha, mainHeight + g - s.halfHeight, q0.Data());
            q0.z = from.z;
        }
        ObjectPlace(main, m, sheet, kMTextAttachBottomLeft + v);
        Point3 below;
        PolarPoint(q.Data(), sheet + kDimTextLiftAlpha, -g, below.Data());
        below.z = q.z;
        ObjectPlace(second, below, sheet, kMTextAttachTopLeft + v);
    } else {
        ObjectPlace(main, q, sheet, kMTextAttachMiddleLeft + v);
    }
    if (framed) FrameDraw(a, q0, v);
}

void DimTextPlaceNow(int variant) {
    // Angular dimensions only settle the text point here, and DimAngularFinishNow emits the text
    // later; the other kinds store the point and emit at once.
    if (g_arc.pending || AngularKind(KindOfRecord() & 0x0F)) {
        // The angular picture: the text point here, the text with the finishing pieces.
        if (UserText()) {
            // A text placed by the user keeps its point, but the anchor is still used up so that
            // it cannot affect the next dimension.
            g_arc.pending = false;
            return;
        }
        if (!g_arc.pending) {
            TextBack(DimLayoutTextPoint());
            return;
        }
        g_arc.pending = false;
        // On the bisector of the arc, outside it by the gap and half a text height: radius 10, gap
        // 0.5 and height 2 give 11.5 from the vertex.
        const double d = g_arc.radius + Gap() + TextHeight() / 2.0;
        Point3 t(g_arc.vertex.x + d * std::cos(g_arc.middle), g_arc.vertex.y + d * std::sin(g_arc.middle),
                 g_arc.vertex.z);
        DimRotatePointBack(&t);
        EntityRecord().TextMidpoint.x = t.x;
        EntityRecord().TextMidpoint.y = t.y;
        return;
    }
    TextBack(DimLayoutTextPoint());
    DimTextPieceEmit(DimLayoutTextPoint(), variant);
}

// Returns 3 when the step is done, 1 when the user cancelled and 0 when it failed. The dialog flag
// only matters while the dialog setting is on.
int DimTextPrompt(int kind, double value, int dialogAllowed) {
    const char* setting = SettingLookup(kDimTextDialogSetting);
    const bool dialog = setting && std::atoi(setting) != 0;
    if (dialog && !dialogAllowed) return 3;
    LegacyEntityRecord& r = EntityRecord();
    if (!FontsLoad()) {
        // Without fonts the user is not asked; the default text from the message file is stored,
        // or the measured mark if there is none.
        StrDupInto(MsgTextOr(kDimTextDefaultGroup, kDimTextDefaultItem, kDimMeasuredMark), &r.DimensionText);
        return 3;
    }
    // A running script gets the line prompt even with the dialog setting on, so its next line can
    // serve as the reply.
    if (dialog && !InputScriptIsRunning()) {
        if (DimensionTextEdit()) return 3;
        CommandFailedFlag() = 1;
        return 0;
    }
    DimWork().measuredValue = value;
    DimWork().textKind = static_cast<std::int16_t>(kind);
    const std::string prompt = std::string(MsgTextOr(kDimTextPromptGroup, kDimTextPromptItem, "Dimension text <")) +
                               DimTextValueFormat(kind, value) + kDimTextPromptEnding;
    PromptShow(prompt.c_str(), 0);
    InputState& s = InputStateGet();
    if (s.dialogInputMode || s.interpreterCommandMode) {
        InputReadLine(kLineKindText);
    } else {
        s.promptShown = 0;
        LineRead(kLineKindText, 0);
    }
    if (InputWasCancelled()) {
        s.inputPending = 0;
        return 1;
    }
    // Copied out of the input state, whose line buffer belongs to the reader. The pending flag is
    // cleared on both the cancelled and the normal path.
    const std::string reply = s.line;
    s.inputPending = 0;
    if (CommandFailedFlag()) return 0;
    StrDupInto(reply.c_str(), &r.DimensionText);
    return 3;
}

// ---- Linear ----

LinearDimHelpers DimLinearHelpers() {
    LinearDimHelpers h;
    h.textBuild = &HelperTextBuild;
    h.sideTest = &HelperSideTest;
    h.signOf = &HelperSignOf;
    h.setDefinitionPoints = &HelperSetDefinitionPoints;
    h.computeLineEnds = &HelperComputeLineEnds;
    h.buildLineWithArrows = &HelperBuildLineWithArrows;
    h.textPlace = &HelperTextPlace;
    return h;
}

void DimLinearPicture() {
    const LegacyEntityRecord& r = EntityRecord();
    // The layout step works on global records and helpers. Both are saved here and put back at the
    // end, so a caller that is using them finds its own values again.
    const LinearDimRecords kept = g_linearDim;
    const LinearDimHelpers previous = LinearDimHelpersSet(DimLinearHelpers());
    LinearDimRecords& l = g_linearDim;
    l = LinearDimRecords{};
    l.def1 = ToRecord(r.P5);
    l.def2 = ToRecord(r.P6);
    l.dimPoint = ToRecord(r.P8);
    // The direction of the extension lines: square to the dimension line unless an oblique angle
    // is set, which is then carried into the frame.
    l.angle = r.DimObliqueAngle != 0.0
                  ? NormalizeAngle(r.DimObliqueAngle + DimPicture().frameAngle + DimWork().lineAngle)
                  : QuarterTurn;
    // Text height and arrow size are passed unscaled, because the scale goes along as a value of
    // its own.
    l.textHeight = DimVarReal(kDimVarTextHeight);
    l.scale = Scale();
    l.arrowSize = DimVarReal(kDimVarArrowSize);
    l.kind = DimSubtype() & 0x0F;
    std::uint16_t flags = 0;
    if (DimVarByte(kDimVarExtHide1)) flags |= kLinearDimSuppressExt1;
    if (DimVarByte(kDimVarExtHide2)) flags |= kLinearDimSuppressExt2;
    if (UserText()) flags |= kLinearDimTextUserPlaced;
    l.flags = flags;
    // Starts from the record's point, which is what a user-placed text keeps; otherwise
    // DefaultText overwrites it during the layout.
    DimLayoutTextPoint() = TextInFrame();
    l.textPoint = ToRecord(DimLayoutTextPoint());
    g_drawing = 1;
    IgnoreResult(LinearDimLayoutStep());
    g_drawing = 0;
    TextBack(DimLayoutTextPoint());
    LinearDimHelpersSet(previous);
    g_linearDim = kept;
}

void DimLinearFinish() {
    // The text point is written back by the builder; nothing further is drawn.
}

// ---- Radius and diameter ----

namespace {

// The diameter: a line between its chord points with the fit of radius and diameter dimensions.
void DiameterPicture(const Point3 a, const Point3 b) {
    const double value = std::hypot(b.x - a.x, b.y - a.y);
    DimTextBuild(kDimTextKindDiameter, value);
    // The text is built before the side is chosen, and the default point comes last because it
    // depends on the chosen side.
    DimLayoutTextPoint() = TextInFrame();
    IgnoreResult(DimTextSideChoose(b.x, a.x));
    DefaultText(a, b);
    Point3 e1;
    Point3 e2;
    g_drawing = 1;
    DimComputeLineEnds(&e1, a, b, &e2, 0);
    DimBuildLineWithArrows(e1, a, b, e2, 0);
    DimTextPieceEmit(DimLayoutTextPoint(), 1);
    // The centre mark is drawn only for outside text, at the middle of the chord points and with
    // half the measured value as radius.
    if (DimVarReal(kDimVarCentreSize) != 0.0 && DimWork().textSide < 0)
        DimCentreMark(Point3((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, a.z), value / 2.0);
    g_drawing = 0;
    TextBack(DimLayoutTextPoint());
}

double g_radiusValue = 0.0;
// Kept after drawing so that DimOrdinateLeaderLast can give out the leader's points.
DimOrdinateLeader g_leader;

}  // namespace

void DimRadGeometry() {
    const LegacyEntityRecord& r = EntityRecord();
    // Copied, because r refers to the shared record that the emitted pieces use as well.
    const Point3 third = r.P7;
    const Point3 fourth = r.P8;
    // 1: the measured value and the text.
    const double value = PointDistance(third.Data(), fourth.Data());
    g_radiusValue = value;
    DimTextBuild(kDimTextKindRadius, value);
    DimWork().measuredValue = value;
    // 2: the fit (the fourth point first), the line ends and the line with its arrow.
    DimLayoutTextPoint() = TextInFrame();
    IgnoreResult(DimTextSideChoose(fourth.x, third.x));
    // The fourth point is passed first, so outside text lands beyond the third point, away from
    // the fourth.
    DefaultText(fourth, third);
    const bool fits = DimWork().textSide > 0;
    Point3 e1;
    Point3 e2;
    // The line runs from the third point to the fourth when the text is inside, and the other way
    // round with the other flag when it is outside.
    if (fits) {
        DimComputeLineEnds(&e1, third, fourth, &e2, 1);
        DimBuildLineWithArrows(e1, third, fourth, e2, 1);
    } else {
        DimComputeLineEnds(&e1, fourth, third, &e2, 0);
        DimBuildLineWithArrows(e1, fourth, third, e2, 0);
    }
    // 3: the text.
    DimTextPlace(1);
    // 4: the centre marks for an outside text, drawn unturned.
    if (DimWork().textSide == -1 && DimVarReal(kDimVarCentreSize) != 0.0) {
        Point3 centre = fourth;
        DimRotatePointBack(&centre);
        // The rotation is set to zero only for the marks and must return to the line angle
        // afterwards, or later pieces would be drawn unturned.
        IgnoreResult(DimRotationSet(0.0));
        DimTickMarks(centre, g_radiusValue);
        IgnoreResult(DimRotationSet(DimWork().lineAngle));
    }
}

void DimRadPicture() {
    g_drawing = 1;
    DimRadGeometry();
    g_drawing = 0;
}

void DimDiameterPicture() {
    const LegacyEntityRecord& r = EntityRecord();
    DiameterPicture(r.P7, r.P8);
}

// ---- Ordinate ----

void DimWorkPointsReset() {
    const LegacyEntityRecord& r = EntityRecord();
    DimWork().savedPoints[0] = r.P5;
    DimWork().savedPoints[1] = r.P6;
}

const DimOrdinateLeader& DimOrdinateLeaderLast() {
    return g_leader;
}

void OrdinateDimGeometry() {
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 first = r.P5;
    const Point3 second = r.P6;
    // 1.
    const double leader = DimVarReal(kDimVarArrowSize) * Scale();
    // The leader may run either way; this sign turns the offsets below to the side of the second
    // point.
    const double s = SignOf(second.x - first.x);
    // 2: the measured value from the feature and the origin out of the frame; the text and its box.
    Point3 feature = first;
    Point3 origin = r.P8;
    // Both points leave the frame before measuring, because the ordinate is the distance along the
    // drawing's own x or y direction.
    DimRotatePointBack(&feature);
    DimRotatePointBack(&origin);
    const double value = (r.DimensionFlags & kDimFlagOrdinateX) ? std::fabs(feature.x - origin.x)
                                                                 : std::fabs(feature.y - origin.y);
    DimTextBuild(kDimTextKindOrdinate, value);
    // No fit is decided for an ordinate, so the sides are set by hand, and before the sizing,
    // which reads textSide.
    DimWork().textSide = 1;
    DimWork().arrowSide = 1;
    DimTextBoxSizes(r.DimensionFlags & kDimSubtypeMask);
    // 3: the leader's ends.
    Point3 a = first;
    Point3 c = second;
    a.x += DimVarReal(kDimVarExtOffset) * Scale() * s;
    // The leader goes on past the second point by the gap and the text width: from x = 10 with gap
    // 0.5 and width 4, it ends at 14.5. Without text it stops at the second point.
    if (DimTextStateGet().boxLength != 0.0) c.x += s * (Gap() + DimTextStateGet().width);
    // 4, 5: one segment, or the jog.
    g_leader = DimOrdinateLeader{};
    if (NearlyEqualRel(first.y, second.y)) {
        g_leader.count = 1;
        g_leader.points[0] = a;
        g_leader.points[1] = c;
    } else {
        const double t = leader * s;
        const Point3 b2(second.x + t * kDimOrdinateJog1, second.y, second.z);
        Point3 b1(second.x + t * kDimOrdinateJog2, first.y, first.z);
        // The jog may start too close to the feature or even behind it; the first segment then
        // gets a minimum length in the leader's direction.
        if (std::fabs(b1.x - a.x) < leader * kDimOrdinateJog3) b1.x = a.x + t * kDimOrdinateJog3;
        // Counts segments, not points, so one more point than this is filled in and the loop below
        // reads up to index count.
        g_leader.count = 3;
        g_leader.points[0] = a;
        g_leader.points[1] = b1;
        g_leader.points[2] = b2;
        g_leader.points[3] = c;
    }
    // 6: the segments, then the text beyond the leader end.
    for (int i = 0; i < g_leader.count; ++i)
        DimLinePieceEmit(g_leader.points[i], g_leader.points[i + 1], DimVarColour(kDimVarExtColour));
    if (UserText()) {
        DimLayoutTextPoint() = TextInFrame();
    } else {
        // The text point is moved from the second point by a share of the text width, in the
        // direction of the leader.
        DimLayoutTextPoint() =
            Point3(second.x + DimTextStateGet().width * s * kDimOrdinateTextFactor, second.y, second.z);
    }
    DimTextPlace(1);
}

void DimOrdinatePicture() {
    g_drawing = 1;
    OrdinateDimGeometry();
    g_drawing = 0;
}

void DimOrdinateFinish() {
    // The leader and the text are drawn by the builder; nothing further.
}

// ---- Angular pieces ----

namespace {

// One arrow at a point of the arc whose body runs along the frame direction `body`.
void ArcArrow(const Point3& tip, double body, int end) {
    const int subtype = DimSubtype() & 0x0F;
    const double size = DimArrowSize(end, subtype);
    if (const char* name = DimArrowBlockName(end)) {
        // The block is given the direction opposite to the body, with the line angle taken off. If
        // the insert fails, the plain solid arrow below is drawn instead.
        if (DimArrowBlockInsert(tip, body + HalfTurn - DimWork().lineAngle, name)) return;
    }
    const double s = DimVarReal(kDimVarArrowSize) * Scale();
    if (size == 0.0 || s == 0.0) return;
    const double half = s * kDimHalfWidthK3;
    const double c = std::cos(body);
    const double n = std::sin(body);
    // A triangle with its base one arrow length along the body. For a tip at (0, 0), body 0,
    // length 3 and half width 0.5, the base corners are (3, 0.5) and (3, -0.5).
    DimArrowSolidEmit(Point3(tip.x + s * c - half * n, tip.y + s * n + half * c, 0.0),
                      Point3(tip.x + s * c + half * n, tip.y + s * n - half * c, 0.0), Point3(tip.x, tip.y, 0.0));
}

}  // namespace

void DimAngularArcDrawNow(const Point3& vertex, double angle1, double angle2, double radius) {
    double end = angle2;
    // An arc that passes zero needs its end a full turn further on, or the middle would fall on
    // the opposite side. From 350 to 20 degrees, the end counts as 380 and the middle is 365.
    if (angle1 > end) end += FullTurn;
    g_arc.pending = true;
    g_arc.vertex = vertex;
    g_arc.middle = (angle1 + end) / 2.0;
    g_arc.radius = radius;
    // The arc is stored out of the frame, so its angles lose the line angle just as its centre is
    // turned back.
    const double turn = -DimWork().lineAngle;
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeArc);
    LegacyEntityRecord& r = EntityRecord();
    Point3 centre = vertex;
    DimRotatePointBack(&centre);
    r.Center = centre;
    r.Radius = radius;
    r.StartAngle = NormalizeAngle(angle1 + turn);
    r.EndAngle = NormalizeAngle(angle2 + turn);
    r.Color = DimVarColour(kDimVarLineColour);
    DimEmitEntity();
    DimRecordKeepRestore(keep);
    const Point3 tip1(vertex.x + radius * std::cos(angle1), vertex.y + radius * std::sin(angle1), vertex.z);
    const Point3 tip2(vertex.x + radius * std::cos(angle2), vertex.y + radius * std::sin(angle2), vertex.z);
    // The arrow bodies follow the tangents into the arc: forwards from the first end and backwards
    // from the second.
    ArcArrow(tip1, angle1 + QuarterTurn, 1);
    ArcArrow(tip2, angle2 - QuarterTurn, 0);
}

void DimAngularFinishNow() {
    // Sized again just before drawing. The text point must already be in the record, which is the
    // part DimTextPlaceNow does for angular kinds.
    DimTextBoxSizes(DimSubtype() & 0x0F);
    DimTextPieceEmit(EntityRecord().TextMidpoint);
}

void DimExtensionToArcNow(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                          std::int16_t colour) {
    const double dx = arcPoint.x - lineEnd.x;
    const double dy = arcPoint.y - lineEnd.y;
    const double length = std::hypot(dx, dy);
    // Coinciding points give no direction, so nothing is drawn and the division below is avoided.
    if (length == 0.0) return;
    const double ux = dx / length;
    const double uy = dy / length;
    // Starts the offset away from the measured line and runs past the arc by the extension. From
    // (0, 0) to (10, 0) with offset 1 and extension 2, the piece goes from x = 1 to x = 12.
    const Point3 start(lineEnd.x + ux * offset, lineEnd.y + uy * offset, lineEnd.z);
    const Point3 end(arcPoint.x + ux * extension, arcPoint.y + uy * extension, arcPoint.z);
    DimLinePieceEmit(start, end, colour);
}

// Only fills and returns the table; nothing is installed until the caller does so.
DimPictureHooks DimTextHooks() {
    DimPictureHooks h;
    h.emitLinePiece = &DimLinePieceEmit;
    h.angularArcDraw = &DimAngularArcDrawNow;
    h.angularFinish = &DimAngularFinishNow;
    h.extensionToArc = &DimExtensionToArcNow;
    h.textBuild = &DimTextBuildNow;
    h.textBoxSizes = &DimTextBoxSizesNow;
    h.textPlace = &DimTextPlaceNow;
    return h;
}

}  // namespace drafter
