#include "commands/dimensions/dim_angular.h"

#include <cmath>
#include <utility>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_vars.h"
#include "editing/current_entity.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace {

DimPictureHooks g_hooks;

DimAngularWork& Work() {
    static DimAngularWork work{};
    return work;
}

// The places of the angular picture's variables in the dimension-style entry (its reals, flag bytes,
// bytes and colours in record order).
constexpr int kRealOffset = 2;       // code 42
constexpr int kRealExtension = 4;    // code 44
constexpr int kRealLength = 9;       // code 140
constexpr int kTailRealGap = 1;      // code 147
constexpr int kFlagSuppress1 = 4;    // code 75
constexpr int kFlagSuppress2 = 5;    // code 76
constexpr int kColourExtension = 1;  // code 177
constexpr int kByteJustify = 3;      // code 280
constexpr int kByteTextAbove = 8;    // code 77

// The point at distance d from p along the angle, keeping p's z.
Point3 Along(const Point3& p, double angle, double d) {
    Point3 out;
    PolarPointRecord(p.Data(), angle, d, out.Data());
    return out;
}

// How much the extension line under the text runs on: when the lengthening applies, the text is not
// placed by the user and the justification names this line.
double Lengthening(const DimAngularVars& v, int justifyOfLine, double scale) {
    if (!v.lengthenEnabled || (EntityRecord().DimensionFlags & kDimFlagUserText) ||
        v.justify != justifyOfLine)
        return 0.0;
    return std::fabs(v.length * scale) + v.textOffset;
}

// The text of the measured angle and its box.
void TextSteps(double measured) {
    DimWork().measuredValue = measured;
    DimTextBuild(2, measured);
    DimTextBoxSizes(EntityRecord().DimensionFlags & 0x0F);
}

// The arc, the text point in the frame and the finishing pieces.
void ArcAndFinish(const Point3& vertex, double angle1, double angle2, double radius) {
    DimAngularArcDraw(vertex, angle1, angle2, radius);
    DimTextPlace(1);
    DimRotatePointForward(&EntityRecord().TextMidpoint);
    DimAngularFinish();
}

// The direction of a line from the vertex: to its first point, or to its second when the first is the vertex.
double LineDirection(const Point3& vertex, const Point3& a, const Point3& b) {
    // The vertex is a computed crossing: "coincides" is within the coordinate tolerance, relative to the
    // size of the coordinates.
    const double size = 1.0 + std::fabs(vertex.x) + std::fabs(vertex.y);
    const Point3& towards = Distance2(a.Data(), vertex.Data()) < TolCoordinate * size ? b : a;
    return AngleOfLine2(vertex.Data(), towards.Data());
}

}  // namespace

// ---- Hooks ----

DimPictureHooks DimPictureHooksSet(const DimPictureHooks& hooks) {
    const DimPictureHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

void DimEmitLinePiece(const Point3& a, const Point3& b, std::int16_t colour) {
    if (g_hooks.emitLinePiece) g_hooks.emitLinePiece(a, b, colour);
}
void DimAngularArcDraw(const Point3& vertex, double angle1, double angle2, double radius) {
    if (g_hooks.angularArcDraw) g_hooks.angularArcDraw(vertex, angle1, angle2, radius);
}
void DimAngularFinish() {
    if (g_hooks.angularFinish) g_hooks.angularFinish();
}
void DimExtensionToArc(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                       std::int16_t colour) {
    if (g_hooks.extensionToArc) g_hooks.extensionToArc(lineEnd, arcPoint, offset, extension, colour);
}
void DimTextBuild(int kind, double value) {
    if (g_hooks.textBuild) g_hooks.textBuild(kind, value);
}
void DimTextBoxSizes(int flags) {
    if (g_hooks.textBoxSizes) g_hooks.textBoxSizes(flags);
}
void DimTextPlace(int mode) {
    if (g_hooks.textPlace) g_hooks.textPlace(mode);
}

// ---- Variables and working points ----

DimAngularVars DimAngularVarsRead() {
    const LegacyTableEntry& e = CurrentDimVars();
    DimAngularVars v{};
    v.offset = e.dimReals[kRealOffset];
    v.extension = e.dimReals[kRealExtension];
    v.length = e.dimReals[kRealLength];
    v.textOffset = e.dimTailReals[kTailRealGap];
    v.suppressFirst = e.dimBytes[kFlagSuppress1] != 0;
    v.suppressSecond = e.dimBytes[kFlagSuppress2] != 0;
    v.colour = e.dimColors[kColourExtension];
    v.justify = e.dimTailBytes[kByteJustify];
    v.lengthenEnabled = e.dimTailBytes[kByteTextAbove] != 0;
    return v;
}

DimAngularWork& DimAngularWorkState() {
    return Work();
}

// ---- Angles ----

void DimAngleLegsOrder(const Point3& vertex, Point3* leg1, Point3* leg2, const Point3& arcPoint,
                       double* angle1, double* angle2) {
    *angle1 = AngleOfLine2(vertex.Data(), leg1->Data());
    *angle2 = AngleOfLine2(vertex.Data(), leg2->Data());
    const double arc = AngleOfLine2(vertex.Data(), arcPoint.Data());
    if (NormalizeAngle(arc - *angle1) + NormalizeAngle(*angle2 - arc) > FullTurn) {
        std::swap(*angle1, *angle2);
        std::swap(*leg1, *leg2);
    }
}

double DimAngleSector(const Point3& arcPoint, const Point3& vertex, const Point3& line1a,
                      const Point3& line1b, const Point3& line2a, const Point3& line2b, double* start,
                      double* end) {
    double a[5];
    a[0] = LineDirection(vertex, line1a, line1b);
    a[1] = NormalizeAngle(a[0] + HalfTurn);
    a[2] = LineDirection(vertex, line2a, line2b);
    a[3] = NormalizeAngle(a[2] + HalfTurn);
    AnglesSort(a, 4);
    a[4] = a[0] + FullTurn;
    double dir = AngleOfLine2(vertex.Data(), arcPoint.Data());
    if (dir < a[0]) dir += FullTurn;
    int k = 3;
    for (int i = 0; i < 4; ++i) {
        if (dir >= a[i] && dir < a[i + 1]) {
            k = i;
            break;
        }
    }
    *start = NormalizeAngle(a[k]);
    *end = NormalizeAngle(a[k + 1]);
    return NormalizeAngle(a[k + 1] - a[k]);
}

// ---- Three points ----

void DimAngular3PointPicture() {
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 vertex = r.P7;
    Point3 leg1 = r.P5;
    Point3 leg2 = r.P6;
    double angle1 = 0.0;
    double angle2 = 0.0;
    DimAngleLegsOrder(vertex, &leg1, &leg2, r.P8, &angle1, &angle2);
    const double radius = Distance2(vertex.Data(), r.P8.Data());
    const double offset1 = radius - Distance2(vertex.Data(), leg1.Data());
    const double offset2 = radius - Distance2(vertex.Data(), leg2.Data());
    TextSteps(NormalizeAngle(angle2 - angle1));
    DimAngularPictureFromAngles(radius, angle1, angle2, offset1, offset2);
}

void DimAngularPictureFromAngles(double radius, double angle1, double angle2, double offset1,
                                 double offset2) {
    const Point3 vertex = EntityRecord().P7;
    const DimAngularVars v = DimAngularVarsRead();
    const double scale = DimWork().effectiveScale;
    const double gap = v.offset * scale;
    const double run = v.extension * scale;
    DimAngularWork& w = Work();
    const double angles[2] = {angle1, angle2};
    const double offsets[2] = {offset1, offset2};
    const int suppressed[2] = {v.suppressFirst, v.suppressSecond};
    const int justify[2] = {kDimJustifyFirstLine, kDimJustifySecondLine};
    Point3* lines[2] = {w.extLine1, w.extLine2};
    for (int i = 0; i < 2; ++i) {
        const double s = SignOf(offsets[i]);
        if (i == 0) w.arcBeyondFirst = s > 0.0 ? 1 : 0;
        // The leg point lies at radius - offset from the vertex along the leg.
        const Point3 leg = Along(vertex, angles[i], radius - offsets[i]);
        lines[i][0] = Along(leg, angles[i], s * gap);
        lines[i][1] = Along(leg, angles[i], s * run + offsets[i]);
        if (suppressed[i]) continue;
        const double more = Lengthening(v, justify[i], scale);
        if (more != 0.0) lines[i][1] = Along(lines[i][1], angles[i], s * more);
        DimEmitLinePiece(lines[i][0], lines[i][1], v.colour);
    }
    ArcAndFinish(vertex, angle1, angle2, radius);
}

// ---- Two lines ----

int DimAngular2LinePicture() {
    const LegacyEntityRecord& r = EntityRecord();
    Line2 first;
    Line2 second;
    Line2FromPoints(r.P5.Data(), r.P6.Data(), &first);
    Line2FromPoints(r.P7.Data(), r.P8.Data(), &second);
    Point3 vertex;
    if (!Line2Intersect(&first, &second, &vertex)) return 0;
    vertex.z = r.ArcPoint.z;

    double start = 0.0;
    double end = 0.0;
    const double measured = DimAngleSector(r.ArcPoint, vertex, r.P5, r.P6, r.P7, r.P8, &start, &end);
    const double radius = Distance2(vertex.Data(), r.ArcPoint.Data());
    const Point3 arcEnds[2] = {Along(vertex, start, radius), Along(vertex, end, radius)};

    TextSteps(measured);
    const DimAngularVars v = DimAngularVarsRead();
    const double scale = DimWork().effectiveScale;
    const double gap = v.offset * scale;
    const double runs[2] = {v.extension * scale + Lengthening(v, kDimJustifyFirstLine, scale),
                            v.extension * scale + Lengthening(v, kDimJustifySecondLine, scale)};

    // Each arc end lies on one of the lines (the one it is nearer to); its extension line runs from that
    // line's end nearer the arc end out to the arc.
    const Line2* lines[2] = {&first, &second};
    const Point3* ends[2][2] = {{&r.P5, &r.P6}, {&r.P7, &r.P8}};
    const int suppressed[2] = {v.suppressFirst, v.suppressSecond};
    Point3* stored[2] = {Work().extLine1, Work().extLine2};
    const int lineOfStart = DistanceToImplicitLine(arcEnds[0].Data(), lines[0]) <=
                                    DistanceToImplicitLine(arcEnds[0].Data(), lines[1])
                                ? 0
                                : 1;
    const int lineOf[2] = {lineOfStart, 1 - lineOfStart};
    for (int k = 0; k < 2; ++k) {
        const int i = lineOf[k];
        const Point3& e = arcEnds[k];
        const Point3& nearEnd =
            Distance2(ends[i][0]->Data(), e.Data()) <= Distance2(ends[i][1]->Data(), e.Data()) ? *ends[i][0]
                                                                                               : *ends[i][1];
        stored[i][0] = nearEnd;
        stored[i][1] = e;
        if (!suppressed[i]) DimExtensionToArc(nearEnd, e, gap, runs[i], v.colour);
    }
    ArcAndFinish(vertex, start, end, radius);
    return 1;
}

void DimDefinitionPointsCopy() {
    if (DimWork().workingSubtype == kDimAngular2Line) {
        if (g_hooks.linesConvert) g_hooks.linesConvert();
        return;
    }
    const LegacyEntityRecord& r = EntityRecord();
    DimAngularWork& w = Work();
    w.extLine1[0] = r.P5;
    w.extLine1[1] = r.P6;
    w.extLine2[0] = r.P7;
    w.extLine2[1] = r.P8;
}

}  // namespace drafter
