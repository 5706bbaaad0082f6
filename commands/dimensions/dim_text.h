// The dimension text and the picture builders of the linear, radius, diameter and ordinate kinds, in
// their least forms, with the pieces of the angular picture.
//
// The text: DimTextBuild formats the measured value in the drawing's units and precision (an angle as an
// angle) or takes the dimension's text override, in which "<>" stands for the measured value;
// DimTextBoxSizes measures it with the text measuring of the display and sets the box values of
// DimPicture and the above-line and text-aligned flags; DimTextPlace puts the text point (the record's
// TextMidpoint, in the dimension's plane) where the builder laid it out, unless the user placed it.
//
// The builders draw in the dimension frame with the pieces of dim_pieces.h and dim_layout.h:
//   DimLinearPicture    sub-types 0 and 1, over the layout step of the foundation (LinearDimLayoutStep)
//                       with the real helpers (DimLinearHelpers) in place of its plain forms;
//   DimRadPicture       sub-type 4: centre 10, chord point 15, one arrow at the chord point;
//   DimDiameterPicture  sub-type 3: chord points 15 and 10, arrows at both;
//   DimOrdinatePicture  sub-type 6: feature 13, leader end 14, origin 10.
// The angular builders (dim_angular.h) reach their pieces through DimPictureHooks, which DimTextHooks
// fills.
#pragma once

#include <cstdint>
#include <string>

#include "commands/dimensions/dim_angular.h"
#include "foundation/small_services.h"
#include "geometry/point_vector.h"

namespace drafter {

// The text override of the dimension being built (captured when the build begins: the pieces clear the
// record's own), "<>" standing for the measured value.
std::string& DimTextOverride();
constexpr const char* kDimMeasuredMark = "<>";
// The text of the dimension being built.
const std::string& DimTextCurrent();

// The least forms of the text steps.
void DimTextBuildNow(int kind, double value);
void DimTextBoxSizesNow(int flags);
void DimTextPlaceNow(int mode);
// A text's width at a height: the display's text measuring, or the character count times the height
// when nothing was measured.
double DimTextWidth(const char* text, double height);
// The text piece, centred on the frame point, in the text colour.
void DimTextPieceEmit(const Point3& framePoint);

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
