#include "commands/dimensions/dim_text.h"

#include <cmath>
#include <cstring>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "display/fonts/text_draw.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace dim_text_detail {

std::string g_override;
std::string g_text;
int g_drawing = 0;

// The arc of the angular picture, kept for the text placement that follows it.
struct ArcAnchor {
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
double Gap() {
    return std::fabs(DimVarReal(kDimVarTextGap) * Scale());
}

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
    EntityRecord().TextMidpoint.x = p.x;
    EntityRecord().TextMidpoint.y = p.y;
}

// The default text point of a line from a to b: between them, or beyond b.
void DefaultText(const Point3& a, const Point3& b) {
    Point3& t = DimLayoutTextPoint();
    if (UserText()) return;
    const double d = SignOf(b.x - a.x);
    const double up = DimWork().aboveLine ? DimPicture().clearAcross : 0.0;
    if (DimWork().textSide > 0) {
        t = Point3((a.x + b.x) / 2.0, a.y + up, a.z);
        return;
    }
    double dx = 0.0;
    double dy = 0.0;
    DimTextOffset(&dx, &dy);
    const double out = DimWork().arrowSide < 0 ? DimVarReal(kDimVarArrowSize) * Scale() * kDimOutwardK1 : 0.0;
    t = Point3(b.x + d * (out + std::fabs(dx)), a.y + up, a.z);
}

Point3 FromRecord(const DimPointRecord& p) {
    return Point3(p.x, p.y, p.z);
}
DimPointRecord ToRecord(const Point3& p) {
    return DimPointRecord{p.x, p.y, p.z};
}

// ---- The real helpers of the linear layout step ----

void HelperTextBuild(int kind, double measured) {
    DimTextBuild(kind, measured);
    DimTextBoxSizes(DimSubtype() & 0x0F);
    std::strncpy(g_linearDim.text, g_text.c_str(), kLinearDimTextSize - 1);
    g_linearDim.text[kLinearDimTextSize - 1] = '\0';
    g_linearDim.textWidth = DimPicture().textWidth;
}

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

void HelperTextPlace(int) {
    const Point3& t = DimLayoutTextPoint();
    g_linearDim.textPoint = ToRecord(t);
    if (g_drawing) DimTextPieceEmit(t);
}

double HelperSignOf(double value) {
    return SignOf(value);
}

}  // namespace dim_text_detail

using namespace dim_text_detail;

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

void DimTextBuildNow(int kind, double value) {
    DimWork().measuredValue = value;
    DimWork().textKind = static_cast<std::int16_t>(kind);
    char buffer[kFormatRealBufferSize] = {};
    if (kind == kDimTextKindAngle) {
        FormatToBufferN(buffer, sizeof buffer, "%q3", value);
    } else {
        const double factor = DimVarReal(kDimVarLengthFactor);
        FormatToBufferN(buffer, sizeof buffer, "%q0", value * (factor != 0.0 ? factor : 1.0));
    }
    if (g_override.empty()) {
        g_text = buffer;
        return;
    }
    g_text = g_override;
    const std::size_t at = g_text.find(kDimMeasuredMark);
    if (at != std::string::npos) g_text.replace(at, std::strlen(kDimMeasuredMark), buffer);
}

double DimTextWidth(const char* text, double height) {
    if (!text || !*text) return 0.0;
    const int length = static_cast<int>(std::strlen(text));
    Point3 box[4];
    if (TextBoxCorners(text, box, length, 0) == 0 && box[1].x > box[0].x)
        return (box[1].x - box[0].x) * height;
    return length * height * kFallbackCharWidth;
}

void DimTextBoxSizesNow(int) {
    DimPictureWork& p = DimPicture();
    const double h = TextHeight();
    const double g = Gap();
    p.textWidth = DimTextWidth(g_text.c_str(), h);
    p.clearAlong = p.textWidth / 2.0;
    p.clearAcross = h / 2.0 + g;
    p.boxLength = g_text.empty() ? 0.0 : p.textWidth + 2.0 * g;
    DimWork().aboveLine = static_cast<std::int16_t>(DimVarByte(kDimVarTextAbove) != 0 ? 1 : 0);
    const int horizontal =
        DimWork().textSide < 0 ? DimVarByte(kDimVarOutsideHorizontal) : DimVarByte(kDimVarInsideHorizontal);
    p.textAligned = static_cast<std::int16_t>(horizontal ? 0 : 1);
}

void DimTextPlaceNow(int) {
    if (UserText()) {
        g_arc.pending = false;
        return;
    }
    if (g_arc.pending) {
        g_arc.pending = false;
        const double d = g_arc.radius + Gap() + TextHeight() / 2.0;
        Point3 t(g_arc.vertex.x + d * std::cos(g_arc.middle), g_arc.vertex.y + d * std::sin(g_arc.middle),
                 g_arc.vertex.z);
        DimRotatePointBack(&t);
        EntityRecord().TextMidpoint.x = t.x;
        EntityRecord().TextMidpoint.y = t.y;
        return;
    }
    TextBack(DimLayoutTextPoint());
}

void DimTextPieceEmit(const Point3& frame) {
    if (g_text.empty()) return;
    const LegacyEntityRecord& dim = EntityRecord();
    const double h = TextHeight();
    const double w = DimTextWidth(g_text.c_str(), h);
    const double f = DimPicture().frameAngle;
    double final = f;
    if (dim.DimTextRotation != 0.0) {
        final = dim.DimTextRotation;
    } else if (DimPicture().textAligned) {
        final = -DimWork().lineAngle - f;
    }
    const double set = final + f;
    const double inFrame = set + DimWork().lineAngle;
    const double c = std::cos(inFrame);
    const double s = std::sin(inFrame);
    Point3 corner(frame.x - (w / 2.0) * c + (h / 2.0) * s, frame.y - (w / 2.0) * s - (h / 2.0) * c, frame.z);
    DimRotatePointBack(&corner);
    const std::int16_t style = CurrentDimVars().dimTextStyleIndex;
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeText);
    LegacyEntityRecord& r = EntityRecord();
    StrDupInto(g_text.c_str(), &r.TextString);
    r.TextHeight = h;
    r.Rotation = NormalizeAngle(set);
    r.TextPoint = corner;
    r.AlignPoint = corner;
    r.HorizontalAlign = 0;
    r.VerticalAlign = 0;
    r.TextStyleIndex = style > 0 ? style : 0;
    r.Color = DimVarColour(kDimVarTextColour);
    DimEmitEntity();
    DimRecordKeepRestore(keep);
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
    const LinearDimRecords kept = g_linearDim;
    const LinearDimHelpers previous = LinearDimHelpersSet(DimLinearHelpers());
    LinearDimRecords& l = g_linearDim;
    l = LinearDimRecords{};
    l.def1 = ToRecord(r.P5);
    l.def2 = ToRecord(r.P6);
    l.dimPoint = ToRecord(r.P8);
    l.angle = r.DimObliqueAngle != 0.0
                  ? NormalizeAngle(r.DimObliqueAngle + DimPicture().frameAngle + DimWork().lineAngle)
                  : QuarterTurn;
    l.textHeight = DimVarReal(kDimVarTextHeight);
    l.scale = Scale();
    l.arrowSize = DimVarReal(kDimVarArrowSize);
    l.kind = DimSubtype() & 0x0F;
    std::uint16_t flags = 0;
    if (DimVarByte(kDimVarExtHide1)) flags |= kLinearDimSuppressExt1;
    if (DimVarByte(kDimVarExtHide2)) flags |= kLinearDimSuppressExt2;
    if (UserText()) flags |= kLinearDimTextUserPlaced;
    l.flags = flags;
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

// A line between a (point 10 side) and b with the fit of radius and diameter dimensions.
void RoundPicture(const Point3 a, const Point3 b, int kind) {
    const double value = std::hypot(b.x - a.x, b.y - a.y);
    DimTextBuild(kind, value);
    DimLayoutTextPoint() = TextInFrame();
    const bool radius = kind == kDimTextKindRadius;
    // Point 10 is a for the radius (its centre) and b for the diameter.
    const double x10 = radius ? a.x : b.x;
    const double x15 = radius ? b.x : a.x;
    IgnoreResult(DimTextSideChoose(x10, x15));
    DefaultText(a, b);
    Point3 e1;
    Point3 e2;
    g_drawing = 1;
    DimComputeLineEnds(&e1, a, b, &e2, 0);
    DimBuildLineWithArrows(e1, a, b, e2, 0);
    DimTextPieceEmit(DimLayoutTextPoint());
    if (DimVarReal(kDimVarCentreSize) != 0.0) {
        const Point3 centre = radius ? a : Point3((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, a.z);
        if (radius || DimWork().textSide < 0) DimCentreMark(centre, radius ? value : value / 2.0);
    }
    g_drawing = 0;
    TextBack(DimLayoutTextPoint());
}

}  // namespace

void DimRadPicture() {
    const LegacyEntityRecord& r = EntityRecord();
    RoundPicture(r.P8, r.P7, kDimTextKindRadius);
}

void DimDiameterPicture() {
    const LegacyEntityRecord& r = EntityRecord();
    RoundPicture(r.P7, r.P8, kDimTextKindDiameter);
}

// ---- Ordinate ----

void DimOrdinatePicture() {
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 feature = r.P5;
    const Point3 leaderEnd = r.P6;
    const Point3 origin = r.P8;
    DimTextBuild(kDimTextKindOrdinate, std::fabs(feature.y - origin.y));
    DimWork().textSide = 1;
    DimWork().arrowSide = 1;
    DimTextBoxSizes(kDimOrdinate);
    const double offset = DimVarReal(kDimVarExtOffset) * Scale();
    const double dx = leaderEnd.x - feature.x;
    const double dy = leaderEnd.y - feature.y;
    const double length = std::hypot(dx, dy);
    g_drawing = 1;
    if (length > offset) {
        const Point3 start(feature.x + dx / length * offset, feature.y + dy / length * offset, feature.z);
        DimLinePieceEmit(start, leaderEnd, DimVarColour(kDimVarExtColour));
    }
    const double d = SignOf(dx);
    const Point3 text(leaderEnd.x + d * (Gap() + DimPicture().textWidth / 2.0), leaderEnd.y, leaderEnd.z);
    DimLayoutTextPoint() = UserText() ? TextInFrame() : text;
    DimTextPieceEmit(DimLayoutTextPoint());
    g_drawing = 0;
    TextBack(DimLayoutTextPoint());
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
        if (DimArrowBlockInsert(tip, body + HalfTurn - DimWork().lineAngle, name)) return;
    }
    const double s = DimVarReal(kDimVarArrowSize) * Scale();
    if (size == 0.0 || s == 0.0) return;
    const double half = s * kDimHalfWidthK3;
    const double c = std::cos(body);
    const double n = std::sin(body);
    DimArrowSolidEmit(Point3(tip.x + s * c - half * n, tip.y + s * n + half * c, 0.0),
                      Point3(tip.x + s * c + half * n, tip.y + s * n - half * c, 0.0), Point3(tip.x, tip.y, 0.0));
}

}  // namespace

void DimAngularArcDrawNow(const Point3& vertex, double angle1, double angle2, double radius) {
    double end = angle2;
    if (angle1 > end) end += FullTurn;
    g_arc.pending = true;
    g_arc.vertex = vertex;
    g_arc.middle = (angle1 + end) / 2.0;
    g_arc.radius = radius;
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
    ArcArrow(tip1, angle1 + QuarterTurn, 1);
    ArcArrow(tip2, angle2 - QuarterTurn, 0);
}

void DimAngularFinishNow() {
    DimTextBoxSizes(DimSubtype() & 0x0F);
    DimTextPieceEmit(EntityRecord().TextMidpoint);
}

void DimExtensionToArcNow(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                          std::int16_t colour) {
    const double dx = arcPoint.x - lineEnd.x;
    const double dy = arcPoint.y - lineEnd.y;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) return;
    const double ux = dx / length;
    const double uy = dy / length;
    const Point3 start(lineEnd.x + ux * offset, lineEnd.y + uy * offset, lineEnd.z);
    const Point3 end(arcPoint.x + ux * extension, arcPoint.y + uy * extension, arcPoint.z);
    DimLinePieceEmit(start, end, colour);
}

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
