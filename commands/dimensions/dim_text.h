// The dimension text: its build, its box, its placement and its prompt, with the picture builders of the
// linear, radius, diameter and ordinate kinds and the pieces of the angular picture.
//
// The text steps, reached through the hooks of dim_angular.h (DimTextBuild, DimTextBoxSizes, DimTextPlace)
// or directly (DimTextLift, DimTextPrompt):
//   DimTextBuildNow    composes the text from the dimension's user text (captured in DimTextOverride when
//                      the build begins): "<>" stands for the measured part, "[]" for the alternate part,
//                      a single blank for no text; "\X" sends what follows to a second text object below
//                      the line. The text objects are formatted texts (ApiMText) in the dimension's text
//                      style, measured for the width and height;
//   DimTextBoxSizesNow the box length and the box's reach along and across the line, the rotated flag
//                      (the text does not follow the line) and the fits flag, also copied into DimPicture
//                      for the layout of dim_layout.h;
//   DimTextLift        moves a point off the dimension line by the current vertical placement;
//   DimTextPieceEmit   places the text objects at a frame point (attachment = placement code) and frames
//                      them for a negative gap;
//   DimTextPrompt      asks for the text (message (325, 2)) or edits it in the formatted-text editor when
//                      the DimTextDialog setting asks for it.
// F is DimWork().textSide, L is DimWork().lineAngle, the flip word DimAngleFlipped(); the base angle R and
// the side word are values of this module (DimWorkState keeps its recorded size).
//
// The builders draw in the dimension frame with the pieces of dim_pieces.h and dim_layout.h:
//   DimLinearPicture    sub-types 0 and 1, over the layout step of the foundation (LinearDimLayoutStep)
//                       with the real helpers (DimLinearHelpers) in place of its plain forms;
//   DimRadPicture       sub-type 4 through DimRadGeometry: chord point 15 (P7), centre 10 (P8);
//   DimDiameterPicture  sub-type 3: chord points 15 and 10, arrows at both;
//   DimOrdinatePicture  sub-type 6 through OrdinateDimGeometry: feature 13 (P5), leader end 14 (P6),
//                       origin 10 (P8).
// The definition points 1 to 4 are the record's P5 to P8.
// The angular builders (dim_angular.h) reach their pieces through DimPictureHooks, which DimTextHooks
// fills.
#pragma once

#include <cstdint>
#include <string>

#include "commands/dimensions/dim_angular.h"
#include "commands/dimensions/dim_pieces.h"
#include "geometry/tolerance.h"
#include "foundation/small_services.h"
#include "geometry/point_vector.h"

namespace drafter {

// The text override of the dimension being built (captured when the build begins: the pieces clear the
// record's own), "<>" standing for the measured value.
std::string& DimTextOverride();
constexpr const char* kDimMeasuredMark = "<>";
// The text of the dimension being built.
const std::string& DimTextCurrent();

class ApiMText;

// ---- Fixed values of the text steps ------------------------------------------------------------------------

// The tiny tolerance, and the window below which an angle counts as zero: NormalizeAngle(a + eps) < delta.
constexpr double kDimTextTiny = 1e-10;
constexpr double kDimTextAngleWindow = 2e-10;
// The box length is the width plus the gap times this (a gap either side).
constexpr double kDimTextGapFactor = 2.0;
constexpr double kDimTextHalfFactor = 0.5;
// The linear factor used for a negative linear scale factor outside paper space.
constexpr double kDimTextFixedLinearFactor = 1.0;
// The lift factors: F1 lifts to the side the line is read from, F2 to the other side.
constexpr double kDimTextLiftF1 = kDimTextFixedLinearFactor;
constexpr double kDimTextLiftF2 = -1.0;
// The lift angles: alpha square to the text line, beta along the line backwards (a text turned by alpha).
constexpr double kDimTextLiftAlpha = QuarterTurn;
constexpr double kDimTextLiftBeta = HalfTurn;
// Below this |vertical position factor| a text on the line does not fit inline.
constexpr double kDimTextVerticalLimit = 0.7;
// The text base angle the measuring step resets R to, and the side word it sets.
constexpr double kDimTextBaseAngleReset = 0.0;
constexpr std::int32_t kDimTextSideWordReset = 1;
// The longest composed text, in bytes.
constexpr std::size_t kDimTextMaxBytes = 1000;
// The marks of the user text: the alternate part, the second object, a single blank for no text.
constexpr const char* kDimAlternateMark = "[]";
constexpr const char* kDimSecondObjectMark = "\\X";
constexpr const char* kDimNoTextMark = " ";
// A paragraph break of the main text raises the text-object flag word.
constexpr const char* kDimParagraphMark = "\\P";
// The digits of an alternate value when the alternate-decimals variable is unset.
constexpr int kDimAlternateDecimalsDefault = 2;
// Public group codes of the variables only the text steps read.
constexpr int kDimVarRound = 45;
constexpr int kDimVarAltFactor = 143;
constexpr int kDimVarAlternate = 170;
constexpr int kDimVarAltDecimals = 171;
// The setting that makes the text prompt edit in the formatted-text editor (a number; 0 or unset: off).
constexpr const char* kDimTextDialogSetting = "DimTextDialog";
// The text prompt: message (325, 2), the value, the fixed ending. (324, 1): the default text a prompt
// gives when the text style's fonts cannot be loaded.
constexpr int kDimTextPromptGroup = 325;
constexpr int kDimTextPromptItem = 2;
constexpr const char* kDimTextPromptEnding = ">: ";
constexpr int kDimTextDefaultGroup = 324;
constexpr int kDimTextDefaultItem = 1;

// ---- The state of the text steps ----------------------------------------------------------------------

struct DimTextState {
    int kind = 0;                  // kind and value of the last build (the value scaled and rounded)
    double value = 0.0;
    std::int32_t noText = 0;       // a single-blank user text, or a text of zero width
    ApiMText* main = nullptr;      // the text objects (owned here until placed)
    ApiMText* second = nullptr;    // the part below the line, or null
    std::int32_t objectFlags = 0;  // the main text has more than one line
    double width = 0.0;
    double height = 0.0;
    double halfWidth = 0.0;
    double halfHeight = 0.0;
    double heightUsed = 0.0;       // the style's fixed height, else text height x scale
    double boxLength = 0.0;
    double along = 0.0;            // the box's reach from the text point along the line
    double across = 0.0;           // and across it
    std::int16_t rotated = 0;      // the text does not follow the line
    std::int16_t fits = 0;         // the box fits the conditions for an inline text
    std::string mainText;          // the composed texts of the objects
    std::string secondText;
};
DimTextState& DimTextStateGet();
// The text base angle R and the side word of the measuring step.
double& DimTextBaseAngle();
std::int32_t& DimTextSideWord();
// Deletes the text objects a build made and no placement took (the picture rebuild's end).
void DimTextObjectsRelease();
// Resets R and the side word as the measuring step does.
void DimTextMeasureReset();
// 1 when the angle counts as zero (NormalizeAngle(a + eps) < delta).
int DimTextAngleIsZero(double angle);

// ---- The text steps ------------------------------------------------------------------------------------

// The bodies behind DimTextBuild, DimTextBoxSizes and DimTextPlace (the hooks of dim_angular.h).
void DimTextBuildNow(int kind, double value);
void DimTextBoxSizesNow(int kind);
void DimTextPlaceNow(int variant);
// Moves the point off the dimension line by the lift of the current placement, in place.
void DimTextLift(Point3* point, int byAngle);
// Asks for the dimension text → 1 cancelled, 3 accepted (or nothing to ask), 0 failed.
int DimTextPrompt(int kind, double value, int dialogAllowed);
// The value as the text shows it: scaled and rounded as the build does (not for kind 2), formatted by kind.
std::string DimTextValueFormat(int kind, double value);
// The composed text of a user text, before its split at the second-object mark.
std::string DimTextCompose(const std::string& user, int kind, double value);
// A text's width at a height: a formatted text measured, or the character count times the height
// when nothing was measured.
double DimTextWidth(const char* text, double height);
// Places the text objects at the frame point by the variant (0, 1 or 2), framing them for a negative gap.
void DimTextPieceEmit(const Point3& framePoint, int variant = 1);

// ---- Ordinate and radius geometry ------------------------------------------------------------------------

// The jog factors of the ordinate leader (times the leader length, toward the feature) and the text factor
// (the text point lies this much of the text width beyond the leader end).
constexpr double kDimOrdinateJog1 = -1.0;
constexpr double kDimOrdinateJog2 = -2.0;
constexpr double kDimOrdinateJog3 = 1.0;
constexpr double kDimOrdinateTextFactor = 0.5;
// The leader of an ordinate dimension (one segment, or three with the jog), the text built and placed.
void OrdinateDimGeometry();
// The line of a radius dimension with its arrow, the text and a centre mark for an outside text.
void DimRadGeometry();
// The first and second definition points into the first two working points (DimWork().savedPoints).
void DimWorkPointsReset();
// The segments of the last ordinate leader (frame points), and its count (1 or 3).
struct DimOrdinateLeader {
    int count = 0;
    Point3 points[4];
};
const DimOrdinateLeader& DimOrdinateLeaderLast();
// The centre marks at the point with the measured value (the marks of dim_pieces.h).
inline void DimTickMarks(const Point3& centre, double value) {
    DimCentreMark(centre, value);
}

// The measurement kinds handed to the text builder.
constexpr int kDimTextKindLinear = kLinearDimTextKind;
constexpr int kDimTextKindAngle = 2;
constexpr int kDimTextKindRadius = 4;
constexpr int kDimTextKindDiameter = 3;
constexpr int kDimTextKindOrdinate = 6;

// ---- The builders ----------------------------------------------------------------------------------

void DimLinearPicture();
void DimLinearFinish();
void DimRadPicture();
void DimDiameterPicture();
void DimOrdinatePicture();
void DimOrdinateFinish();
// 1 while a builder draws (the linear helpers emit pieces only then).
int& DimBuilderDrawing();

// ---- The pieces of the angular picture ---------------------------------------------------------------

void DimAngularArcDrawNow(const Point3& vertex, double angle1, double angle2, double radius);
void DimAngularFinishNow();
void DimExtensionToArcNow(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
                          std::int16_t colour);

// The hook record of the angular picture filled with the pieces above (the two-line conversion stays the
// angular command's), and the linear layout's real helpers.
DimPictureHooks DimTextHooks();
LinearDimHelpers DimLinearHelpers();

}  // namespace drafter
