// The linear, angular and ordinate dimension sub-commands of the dimensioning mode, the oblique edit of
// linear dimensions, and the inputs and the finishing step every dimension-creating sub-command shares.
//
// A handler sets the direction rules of the linear input (fixed direction, aligned, the line angle), runs
// the input (points through DimPointInput, then the dimension text), and finishes the dimension in the
// current-entity record:
//
//     DimLinearHorizontal();   // HORIZONTAL: two origins, the line location, the text → a dimension (3)
//     DimOrdinateCreate();     // ORDINATE: the feature, the leader end (or a keyword for the axis)
//     DimAngularFromInput();   // ANGULAR: two lines, or Enter and three points
//
// DimDimensionFinish makes the result: with the associative setting on (DimVarsCurrentState().associative)
// a dimension entity whose picture block is built as it is appended; off, the picture is drawn as loose
// entities of the current space and no dimension entity is made. Texts are in message group 116.
//
// The frame angle of a new dimension is minus the UCS angle, normalised; it is stored in the dimension's
// horizontal-direction field, which the picture rebuild turns the definition points by (dim_picture.h).
#pragma once

#include <cstdint>
#include <string>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kDimLinearMessages = 116;
constexpr int kDimLinFirstOriginItem = 1;   // first extension-line origin (Enter: pick a line)
constexpr int kDimLinSecondOriginItem = 2;  // second extension-line origin
constexpr int kDimLinLocationItem = 3;      // dimension-line location
constexpr int kDimLinPickLineItem = 5;      // pick the line to dimension
constexpr int kDimLinRotatedItem = 6;       // the dimension-line angle, with the default
constexpr int kDimLinObliqueItem = 7;       // the oblique angle (Enter: none)
constexpr int kDimLinObliqueRefusedItem = 8;
constexpr int kDimAngFirstItem = 9;    // a line, or Enter for three points
constexpr int kDimAngSecondItem = 10;  // the second line
constexpr int kDimAngVertexItem = 11;  // the vertex
constexpr int kDimAngLeg1Item = 12;    // the first leg's end
constexpr int kDimAngLeg2Item = 13;    // the second leg's end
constexpr int kDimAngArcItem = 14;     // the arc location
constexpr int kDimOrdFeatureItem = 15;
constexpr int kDimOrdLeaderItem = 16;    // the leader end, with the axis keywords
constexpr int kDimOrdKeywordsItem = 17;  // Xdatum Ydatum
constexpr int kDimAngNotLineItem = 18;   // the picked entity is no line
constexpr int kDimAngParallelItem = 19;  // the lines are parallel
constexpr int kDimBaseNoneItem = 20;     // baseline or continue without a linear dimension before

// ---- Constants of ours ----------------------------------------------------------------------------------

// The base value the line angle and the leader length are reset to; the right angle of a vertical
// dimension; the factor of the two-line conversion's radius; the oblique tolerance (|cos| or |sin| below it
// is refused); the fixed default text (it stands for the measured value).
constexpr double kDimLinBase = 0.0;
constexpr double kDimRightAngle = 1.5707963267948966;
constexpr double kDimLinesRadiusFactor = 1.0;
constexpr double kDimObliqueTolerance = 1e-6;
inline constexpr const char* kDimDefaultText = "<>";
// The result of a sub-command that made a dimension.
constexpr int kDimMade = 3;

// ---- The linear input ------------------------------------------------------------------------------------

struct DimLinearInputState {
    int fixedDirection = 0;  // 1: the handler fixes the direction; 0: the dimension-line location decides
    int aligned = 0;         // 1: the direction follows the two origins
    Point3 origins[2];       // the two extension-line origins
    Point3 location;         // the dimension-line location
};
DimLinearInputState& DimLinearInputGet();

// The current UCS angle (the UCS x axis in the dimension plane).
double DimUcsAngle();
// Minus the UCS angle, normalised.
double DimFrameAngle();

// The linear input: two origins (Enter at the first picks a line and takes its ends), the location; with
// the fixed-direction flag clear the location chooses horizontal or vertical (DimWork().lineAngle 0 or
// minus the right angle). → 3 with the points filled, else the input's result.
int DimLinearInput();
// Makes the linear dimension of the input's points, the line angle and the text (DimTextKept) → 3.
int DimLinearCreate();

// The five linear sub-commands → the input's result, 3 when a dimension was made.
int DimLinearAuto();
int DimLinearHorizontal();
int DimLinearVertical();
int DimLinearAligned();
int DimLinearRotated();
// BASELINE and CONTINUE: a linear dimension from the first (baseline) or second (continue) origin of the
// last linear dimension made in the session, in its direction; the baseline's line steps by the line
// step variable (code 43).
int DimLinearBaseline();
int DimLinearContinue();

// ---- Oblique
// ------------------------------------------------------------------------------------------------

// Obliques the selected rotated and aligned dimensions → 0.
int DimOblique();

// ---- Angular ----------------------------------------------------------------------------------------------

// The angular input: two lines (points 13, 14 and 15, 10) and the arc location (16), or, on Enter, the
// vertex and two leg ends (saved points of the three-point form, sub-type 5) → 3, or the input's result.
int DimAngularInput();
int DimAngularFromInput();
int DimAngularCreate();
// The two-line dimension of the record converted to three points in DimWork().savedPoints and
// DimAngularThreePoints(); the conversion leaves them as they were when the lines are parallel.
void DimAngularLinesToPoints();
void DimAngularLinesConvert();
// The four points of a three-point angular dimension: the two legs, the vertex, the arc location (the
// record's points 13, 14, 15 and 10).
Point3* DimAngularThreePoints();

// ---- Ordinate ---------------------------------------------------------------------------------------------

// The ordinate input: the feature point (13), the leader end (14); keyword 1 measures along x, 2 along y
// (bit 0x40), otherwise the leader's larger run decides → 3 or the input's result.
int DimOrdinateInput();
int DimOrdinateCreate();
int DimOrdinateCreateSaved();

// ---- The shared text input and the finish ----------------------------------------------------------------

// The dimension text: DimTextPrompt (dim_text.h) == 3, the reply kept; Enter takes the measured value
// (the text override stays empty), a typed text is kept with "<>" standing for the value and "[]" for the
// alternate value. → 1 accepted, 0 cancelled or failed.
int DimTextInput(int kind, double value, int flag);
// The text the last DimTextInput accepted ("" for the measured value).
std::string& DimTextKept();
// The text location: a point (the user's: the record's text point set and bit 0x80 raised), or Enter for
// the default place → 0, -1 on cancel.
int DimTextLocationInput();
// The measured value formatted as the text shows it.
std::string DimMeasuredText(int kind, double value);
// Finishes the dimension in the record: the associative setting decides between the entity with its
// picture block and the loose picture → 0, or nonzero when the entity could not be appended.
int DimDimensionFinish();
// Draws the picture of the record's dimension as loose entities of the current space (nothing else kept).
void DimDrawLoose();
// 1 when new dimensions are associative.
int DimAssociative();

}  // namespace drafter
