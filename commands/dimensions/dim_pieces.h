// The pieces a dimension's picture is made of.
//
// A dimension is shown as a picture of plain entities: lines, arrow blocks inserted as block references,
// filled three-corner solids, text and points. The picture is computed in the dimension frame (the
// dimension's plane turned so that the dimension line runs along x, dim_angles.h) and every piece is turned
// back into the dimension's own coordinates as it is emitted:
//
//     DimEmitLinePiece(a, b, colour);      // a line from frame points: turned back, then DimEmitEntity
//     DimArrowAtEnd(tip, len, half, dir, end);  // an arrow block, or a filled solid
//     DimCentreMark(centre, radius);       // a cross, and centre lines for a negative mark size
//
// DimEmitEntity sends the piece in the current-entity record where it belongs: into the picture block
// while one is being built (DimBlockBuilding), to the preview while a dimension is dragged, otherwise into
// the current space, drawn. Emitting builds the piece in the current-entity record, so the dimension's own
// fields there (its points, words and angles) are kept aside around each piece and put back after it: the
// builders read them between pieces.
//
// Arrow blocks: a name is usable when it is empty or names a block; otherwise, outside a picture build,
// one of eight built-in arrow names makes its block on demand (DimArrowBlockEnsure). The built-in names
// are messages (121, 3), (121, 6), (121, 7), (121, 8), (121, 12), (121, 9), (121, 13), (121, 11), each
// also known by a fixed language-neutral form, which is the block's name.
//
// Child styles: a style NAME has children "NAME$0" (linear), "$2" (angular), "$3" (diameter), "$4"
// (radius), "$6" (ordinate) and "$7" (leader); a dimension of a kind takes its child when it exists.
#pragma once

#include <cstdint>
#include <string>

#include "commands/dimensions/dim_angles.h"
#include "editing/current_entity.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- The picture's working values beyond the recorded state ----------------------------------------------

// The values of the dimension being built that undo does not record (DimWorkState holds the rest).
struct DimPictureWork {
    std::int16_t preview = 0;      // nonzero while a dimension is dragged: pieces go to the preview
    std::int16_t textAligned = 0;  // the text box runs along the dimension line
    double textWidth = 0.0;        // the text's width
    double clearAlong = 0.0;       // the text clearance along the line
    double clearAcross = 0.0;      // the text clearance across the line
    double boxLength = 0.0;        // the text box's length along the line (0: no text)
    double frameAngle = 0.0;       // the angle the definition points were turned by before measuring
    Point3 normal{0.0, 0.0, 1.0};  // the dimension's normal (pieces of a picture block take it)
};
DimPictureWork& DimPicture();

// 1 while pieces go into the picture block under definition (DimPictureRebuild sets and clears it).
std::int32_t& DimBlockBuilding();
// The pieces the block under definition refused since the count was last cleared.
int& DimPieceFailures();

// ---- Constants of the picture ------------------------------------------------------------------------

// The value written into elevations, thicknesses and z coordinates; the scale when no viewport scale
// applies; the size of the two small built-in arrows; the gap factor of centre lines; the relative
// tolerance of Vec2NearlyEqualRel.
constexpr double kDimBaseValue = 0.0;
constexpr double kDimUnitScale = 1.0;
constexpr double kDimSmallArrowSize = 0.0625;
constexpr double kDimCentreGapFactor = 2.0;
constexpr double kDimVecTolerance = 1e-20;
// By-block linetype of the pieces of a picture block.
constexpr std::int16_t kDimLinetypeByBlock = 32766;
// The linetype of loose pieces.
constexpr std::int16_t kDimLinetypeLoose = 0;

// ---- The variables the pieces read ------------------------------------------------------------------------

// Public group codes of the dimension variables the picture reads (dim_vars.h's table).
constexpr int kDimVarScale = 40;
constexpr int kDimVarArrowSize = 41;
constexpr int kDimVarExtOffset = 42;
constexpr int kDimVarExtBeyond = 44;
constexpr int kDimVarLineBeyond = 46;
constexpr int kDimVarTextHeight = 140;
constexpr int kDimVarCentreSize = 141;
constexpr int kDimVarTickSize = 142;
constexpr int kDimVarLengthFactor = 144;
constexpr int kDimVarTextRaise = 145;
constexpr int kDimVarTextGap = 147;
constexpr int kDimVarArrowBlock = 5;
constexpr int kDimVarArrowBlock1 = 6;
constexpr int kDimVarArrowBlock2 = 7;
constexpr int kDimVarTolerances = 71;
constexpr int kDimVarLimits = 72;
constexpr int kDimVarInsideHorizontal = 73;
constexpr int kDimVarOutsideHorizontal = 74;
constexpr int kDimVarExtHide1 = 75;
constexpr int kDimVarExtHide2 = 76;
constexpr int kDimVarTextAbove = 77;
constexpr int kDimVarLineInside = 172;
constexpr int kDimVarArrowPair = 173;
constexpr int kDimVarTextInside = 174;
constexpr int kDimVarLineColour = 176;
constexpr int kDimVarExtColour = 177;
constexpr int kDimVarTextColour = 178;
constexpr int kDimVarTextMode = 280;
constexpr int kDimVarLineHide1 = 281;
constexpr int kDimVarLineHide2 = 282;
constexpr int kDimVarFit = 287;

// The current value of the variable of a public group code (0 or empty for a code the table lacks).
double DimVarReal(int code);
int DimVarByte(int code);
const char* DimVarText(int code);
std::int16_t DimVarColour(int code);
// Sets a variable of the current record (tests and builders that adjust one for a while).
void DimVarRealPut(int code, double value);
void DimVarBytePut(int code, int value);
void DimVarTextPut(int code, const char* text);
void DimVarColourPut(int code, std::int16_t value);

// ---- Scale and colours ---------------------------------------------------------------------------------

// The dimension scale when it is nonzero; otherwise the unit scale (the tiled layout, the overall paper
// view, or a model view without a paper scale of its own).
double DimEffectiveScale();

struct DimColours {
    std::int16_t line;
    std::int16_t extension;
    std::int16_t text;
};
// Saves the three colour variables and puts the current entity colour in place of each by-block (0) one;
// the restore copies them back.
void DimColoursSubstitute(DimColours* saved);
void DimColoursRestore(const DimColours& saved);

// ---- Emitting
// ----------------------------------------------------------------------------------------------

// The line a to b (frame points) in the colour, turned back out of the frame, emitted.
void DimLinePieceEmit(const Point3& a, const Point3& b, std::int16_t colour);
// The same from two (x, y) pairs; the z of both points stays as EntityNewOfType set it.
void DimEmitLineXY(double x1, double y1, double x2, double y2, std::int16_t colour);
// Emits the current entity (see the head of this file).
void DimEmitEntity();
// Turns the current entity's points and directions about the origin by the angle and adds it to its
// angles, by its type: line, point, circle, arc, text, solid, block reference; others are left alone.
void DimRotateEntityPoints(double angle);

// A seam for tests: while a sink is in place every emitted piece is handed to it (turned back, with its
// final layer, linetype and z) instead of being appended or drawn. Answers the previous sink.
using DimPieceSink = void (*)(const LegacyEntityRecord& piece);
DimPieceSink DimPieceSinkSwap(DimPieceSink sink);

// The dimension's fields in the current-entity record, kept aside around a piece.
struct DimRecordKeep {
    EntityTypeCode typeCode;
    std::int16_t layer, colour, linetype, dimensionFlags, styleIndex, blockIndex;
    double elevation, thickness, leaderLength, dimRotation, horizontalDir, oblique, textRotation;
    double insertRotation;
    double scale[3];
    double normal[3];
    Point3 points[8];
    Point3 arcPoint, textMidpoint;
};
void DimRecordKeepSave(DimRecordKeep* keep);
void DimRecordKeepRestore(const DimRecordKeep& keep);

// ---- Arrows --------------------------------------------------------------------------------------------

// The arrow block name of an end: with separate arrows on, end 1 the first-end name and end 0 the
// second-end name when set; otherwise, or when empty, the common name; null when none is set.
const char* DimArrowBlockName(int end);
// The arrow size at an end, already scaled: for sub-types other than the angular ones a nonzero tick size
// wins; a small built-in arrow takes kDimSmallArrowSize; any other the arrow size.
double DimArrowSize(int end, int subtype);
// 1 for the none-arrow's message text or its fixed form.
int DimArrowNameIsNone(const char* name);
// 1 for the names of the two small built-in arrows (the none-arrow and the small dot); 0 for null.
int DimArrowNameIsSmall(const char* name);
// The block of that name (or of its alternative form) → its index, -1 for empty or absent.
int DimBlockIndex(const char* name);
// The alternative form of a block name: without its leading underscore, or with one added; empty for an
// empty name.
std::string DimBlockNameAlternative(const char* name);
// 1 when the name is empty or names a block.
int DimBlockNameUsable(const char* name);
// Makes sure a name can be used (the built-in arrows' blocks made on demand) → nonzero when it can.
int DimArrowBlockEnsure(const char* name);
// Inserts the arrow block at a frame point, turned by the angle → 1 (inserted or nothing to draw), 0 when
// the caller must draw a solid arrow.
int DimArrowBlockInsert(const Point3& point, double angle, const char* name);
// One arrow at the tip (a frame point): the end's block, or a filled solid of the length and half width.
void DimArrowAtEnd(const Point3& tip, double length, double halfWidth, double direction, int end);
// A filled arrow: the solid with corners a, b, tip, tip (frame coordinates, turned back before it is emitted)
// in the dimension-line colour.
void DimArrowSolidEmit(Point3 a, Point3 b, Point3 tip);

// The eight built-in arrows in their order of comparison: message item and fixed name.
struct DimBuiltinArrow {
    int item;               // message (121, item)
    const char* fixedName;  // the language-neutral form and the block's name
    const char* localText;  // the text when the message is missing
};
constexpr int kDimBuiltinArrowCount = 8;
constexpr int kDimArrowMessages = 121;
const DimBuiltinArrow* DimBuiltinArrows();
// The built-in arrow of a name (exact, either form) → its position 0..7, or -1.
int DimBuiltinArrowOf(const char* name);
// Builds the block of built-in arrow i under its fixed name → 1 when the block now exists.
int DimBuiltinArrowBuild(int i);

// ---- Centre mark ---------------------------------------------------------------------------------------

void DimCentreMark(const Point3& centre, double radius);

// ---- Child styles ----------------------------------------------------------------------------------------

// 0, 2, 3, 4, 6 or 7 for that digit character, else -1.
int DimStyleSuffixDigit(int character);
// The child style index for a sub-type word (see the head of this file).
int DimStyleForSubtype(int subtypeWord);
constexpr std::size_t kDimStyleNameChildMax = 29;

// ---- Small helpers ---------------------------------------------------------------------------------------

// 1 when |u - v|^2 / max(|u|^2, |v|^2) is below the tolerance, or both are zero vectors.
int Vec2NearlyEqualRel(const double u[2], const double v[2]);

}  // namespace drafter
