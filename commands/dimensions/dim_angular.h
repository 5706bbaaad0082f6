// The geometry of an angular dimension's picture.
//
// An angular dimension is drawn as an arc (the dimension line) centred on the angle's vertex, two
// extension lines from the legs out to the arc, arrows or ticks and the text. Two sub-types, with the
// record's slots the entity bridge fills:
//   by three points (5): P5 (point 13) a point on the first leg, P6 (14) a point on the second leg, P7 (15)
//                        the vertex, P8 (10) the arc location;
//   between two lines (2): P5-P6 (13-14) the first line, P7-P8 (15-10) the second, ArcPoint (16) the arc
//                          location.
// The builders read the definition points from the current-entity record, already turned into the
// dimension frame, with the current dimension variables (CurrentDimVars) and the working state
// (DimWork: the effective scale; the measured angle is left there).
//
// The pieces themselves (a line piece, the arc with its arrows, the text steps, an extension line out to
// the arc, the finishing pieces) are made by the dimension picture through one hook record,
// DimPictureHooks; until it is installed the builders compute everything and emit nothing.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- The picture's pieces --------------------------------------------------------------------------------

struct DimPictureHooks {
    // A line of the picture from a to b (frame points) in the colour.
    void (*emitLinePiece)(const Point3& a, const Point3& b, std::int16_t colour) = nullptr;
    // The dimension arc about the vertex from angle1 to angle2 (counter-clockwise) with its arrows or ticks.
    void (*angularArcDraw)(const Point3& vertex, double angle1, double angle2, double radius) = nullptr;
    // The text and the remaining pieces of an angular picture.
    void (*angularFinish)() = nullptr;
    // An extension line from a line's end to a point of the arc, leaving offset at the line's end and
    // running on by extension beyond the arc, in the colour.
    void (*extensionToArc)(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                           std::int16_t colour) = nullptr;
    // The text steps: build the text of the measured value (kind 2 = an angle), size its box for the
    // sub-type's low bits, place the text point (the record's TextMidpoint) by mode.
    void (*textBuild)(int kind, double value) = nullptr;
    void (*textBoxSizes)(int flags) = nullptr;
    void (*textPlace)(int mode) = nullptr;
    // The two-line conversion of the angular dimension command (DimDefinitionPointsCopy, sub-type 2).
    void (*linesConvert)() = nullptr;
};
// Installs the hooks (copied) and answers the previous ones.
DimPictureHooks DimPictureHooksSet(const DimPictureHooks& hooks);

// The pieces through the hooks; each does nothing while its hook is empty.
void DimEmitLinePiece(const Point3& a, const Point3& b, std::int16_t colour);
void DimAngularArcDraw(const Point3& vertex, double angle1, double angle2, double radius);
void DimAngularFinish();
void DimExtensionToArc(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                       std::int16_t colour);
void DimTextBuild(int kind, double value);
void DimTextBoxSizes(int flags);
void DimTextPlace(int mode);

// ---- The variables the angular picture reads ------------------------------------------------------------

// The values of CurrentDimVars by their role here (sizes not yet scaled).
struct DimAngularVars {
    double offset;        // extension-line offset from the origin point (code 42)
    double extension;     // extension beyond the dimension line (code 44)
    double length;        // the length that lengthens an extension line under the text (code 140)
    double textOffset;    // the gap added to it (code 147)
    int suppressFirst;    // first extension line suppressed (code 75)
    int suppressSecond;   // second extension line suppressed (code 76)
    std::int16_t colour;  // extension-line colour (code 177)
    int justify;          // 3: text over the first extension line, 4: over the second (code 280)
    int lengthenEnabled;  // the lengthening applies (code 77 not 0: the text sits off the line)
};
// The justification values that lengthen the first and the second extension line.
constexpr int kDimJustifyFirstLine = 3;
constexpr int kDimJustifySecondLine = 4;
DimAngularVars DimAngularVarsRead();

// ---- The angular working points ------------------------------------------------------------------------

struct DimAngularWork {
    Point3 extLine1[2];  // the first extension line: start, end
    Point3 extLine2[2];
    std::int16_t arcBeyondFirst;  // the arc lies beyond the first leg point (three-point picture)
};
DimAngularWork& DimAngularWorkState();

// ---- Angles ----------------------------------------------------------------------------------------------

// angle i = the direction of leg i from the vertex, in [0, full turn). When the arc point does not lie in
// the counter-clockwise sweep from leg 1 to leg 2 (the sweep from leg 1 to the arc point plus the sweep
// from the arc point to leg 2 exceeds a full turn), the two angles and the two leg points are swapped.
void DimAngleLegsOrder(const Point3& vertex, Point3* leg1, Point3* leg2, const Point3& arcPoint,
                       double* angle1, double* angle2);
// Of the four sectors the two lines make at the vertex, the one that holds the arc point: its start and
// end directions (in [0, full turn)) → its span. A line's direction is taken from the vertex to its first
// point, or to its second point when the first coincides with the vertex.
double DimAngleSector(const Point3& arcPoint, const Point3& vertex, const Point3& line1a,
                      const Point3& line1b, const Point3& line2a, const Point3& line2b, double* start,
                      double* end);

// ---- Pictures --------------------------------------------------------------------------------------------

// The picture by three points: orders the legs, measures, builds the text and draws the rest through
// DimAngularPictureFromAngles.
void DimAngular3PointPicture();
// The extension lines, arc and text of the three-point picture for given values: the radius, the legs'
// directions and, per leg, the radius minus the leg point's distance from the vertex (P3).
void DimAngularPictureFromAngles(double radius, double angle1, double angle2, double offset1, double offset2);
// The picture between two lines → 1, or 0 (nothing drawn) when the lines are parallel.
int DimAngular2LinePicture();
// For the working sub-type 2, the two-line conversion; otherwise the extension lines become P5-P6 and P7-P8.
void DimDefinitionPointsCopy();

}  // namespace drafter
