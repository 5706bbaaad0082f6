// Drawing the current entity into the viewports of the active chain.
//
// DrawEntityCore resolves the entity's effective layer, colour and linetype (by-layer and by-block values,
// inherited inside block references), announces it to the attribute callback with its drawing kind, narrows
// the chain to the viewports it can reach, draws it through the per-type table and ends it with the end
// callback, whose answer it returns:
//
//     OutputCallbacksWriterInstall();   // regeneration: the display-list writers
//     EntityLoadById(id);               // the entity into EntityRecord()
//     DrawCurrentEntity();
//
// The per-type table holds the drawing primitive of each entity type; a type without one draws nothing.
// Lines and points draw their segments through the segment hook the command layer installs.
#pragma once

#include <cstdint>

#include "database/core/logical_colour.h"
#include "display/draw_state.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// The drawing state of the entity being drawn.
struct EntityDrawStateRecord {
    void* blockContext;
    std::int16_t nestingDepth;
    std::int16_t drawingKind;
    std::int16_t inheritedLayer;
    std::int16_t inheritedSpace;
    std::int16_t effectiveLayer;
    std::int16_t effectiveLinetype;
    std::int16_t effectiveColour;
    std::int16_t inheritedColour;
    std::int16_t inheritedLinetype;
    std::int16_t overrideFlag;
    std::int16_t specialModeA;
    std::int16_t specialModeC;
    std::int16_t signFlip;
    std::int16_t thicknessFlag;
};
extern EntityDrawStateRecord EntityDrawState;

// Top-level inherited values.
constexpr std::int16_t kInheritedLinetypeTop = 32766;
// The z of the array step vectors of an arrayed block reference (in its plane).
constexpr double kArrayStepZ = 0.0;

// Drawing kinds (top level / nested).
constexpr int kDrawKindEntity = 1;
constexpr int kDrawKindEntityNested = 13;

// The drawing kind of the current entity at the current nesting depth.
int DrawEntityKind();
// Draws the current entity (flag 0); one call draws a block reference with its contents.
int DrawCurrentEntity();
// Draws one entity; keepLayer non-zero keeps the effective layer the caller set.
int DrawEntityCore(int keepLayer);
// With the given callbacks (null = none) installed for the call, ExtentsTracking cleared when
// suppressExtents is 1; everything restored after.
int DrawCurrentEntityWith(OutputVectorFn vector, OutputAttrFn attr, OutputEndFn end, int suppressExtents);
int DrawCurrentEntityPlain();
// The effective layer and the culling step: viewports the entity cannot reach go to the culled chain.
void DrawEntityCull();
// The per-type dispatch.
int DrawEntityByType();
// Frees every level of the block context where it stands: no reader seek, no inherited value put back (the
// vector output reset, VectorOutputReset in the application core, sets those and pops the entity matrices).
void BlockContextFree();

// ---- Drawing-state save and restore, overrides
// ---------------------------------------------------------------

// A saved drawing state (in memory only): the inherited values, the override flag and special modes, the
// entity matrix with its save stack, and the thickness.
struct DrawAttrState;
// Saves the state into a new record, then starts from a clean one: special modes A and C and the override
// flag cleared, the identity entity matrix with an empty save stack, the coordinate-system cache invalid.
DrawAttrState* DrawAttrStateSave();
// Puts the saved state back (the current save stack is freed first) and frees the record.
void DrawAttrStateRestore(DrawAttrState* state);
// Open DrawAttrStateSave records.
extern std::int16_t DrawAttrNesting;

// Draws a block reference's attributes or marker points as its contents: loads the reference (when an id is
// given), computes an array's step vectors in world space, makes the reference's own layer, colour and
// linetype the inherited ones and sets the override flag. DrawAttrOverrideEnd puts the inherited values back.
void DrawAttrOverrideBegin(ObjectId blockReference);
void DrawAttrOverrideEnd();
// The arrayed reference of the override: its column and row step vectors (world) and counts.
struct DrawOverrideArray {
    Vector3 columnStep;
    Vector3 rowStep;
    std::int16_t columns;
    std::int16_t rows;
};
extern DrawOverrideArray DrawOverride;
// Special mode B (a drawing mode of the commands that counts like the override).
extern std::int16_t SpecialModeB;
// 1 when special mode A is set, plus 2 when the override flag or special mode B is set.
int DrawModeFlags();

// ---- The entity coordinate system and thickness
// ------------------------------------------------------------

// 0 when the record's normal is the world z axis exactly; otherwise the cache holds the normal's transform
// composed with the entity matrix (recomputed only when the normal or the matrix changed) and 1.
int EntityCoordSysMatrix();
// Pushes the cached transform as the entity matrix when EntityCoordSysMatrix answers 1, then sets the
// thickness → 1 when a matrix was pushed (the caller pops it with EntityMatrixPop).
int EntityCoordSysBegin();
// The thickness flag and vector (0, 0, thickness) through the entity matrix; then ThicknessPixelTest.
void ThicknessVectorSet();
extern Vector3 ThicknessVector;
// Each chained viewport's thinThickness: 1 when the thickness is shorter than one virtual pixel in x and y
// there (0 in perspective).
void ThicknessPixelTest();
// The linetype to draw with: a by-layer value (negative) is the layer's linetype; by block (32766) is 0.
int EffectiveLinetypeIndex();
// 1 when all corners (4, or 8 with the thickness) lie beyond the same edge of the current viewport's
// window; 0 otherwise, and 0 when a corner lies behind the perspective camera.
int BoxOutsideViewport(const Point3* corners);
// A box around the record's first point: the text height times kTextBoxFactor along the two text box
// directions, through the entity matrix.
void TextPointBox(Point3* low, Point3* high);
// The extents box the drawing grows (x, y, z minima, then maxima).
extern double DrawExtentsBox[6];
// Grows the extents box by the box edges (0-1, 2-3 and with the thickness 4-5, 6-7) → 0 when it stays
// within the union of the space's limits and the box it had; else the box is put back and 1.
int ExtentsWithinLimits(const Point3* corners);
// Moves the record by EntityDisplacement when DisplacementFlag is set → 1 when it moved: the points of its
// type in the plane of its normal (lines, points, faces and 3-D vertices in world coordinates; the
// displacement's z then moves the elevation); an object entity hands it to its module's hook.
extern Vector3 EntityDisplacement;
extern std::int16_t DisplacementFlag;
int EntityRecordTranslate();
using ObjectEntityTranslateFn = void (*)(const Vector3* displacement);
ObjectEntityTranslateFn ObjectEntityTranslateSet(ObjectEntityTranslateFn translate);
// Set when a segment or a text box was clipped away entirely.
extern int ClippedFlag;

// ---- Text
// ---------------------------------------------------------------------------------------------------

// The text-drawing seams the text module fills: the measure (draw 0) or the drawing (draw 1) of a text →
// non-zero when it has something; the unit-height box of the text last measured, four corners (low x, low
// y), (high x, low y), (high x, high y), (low x, high y); the text transform from rotation, height,
// insertion point, width factor, oblique angle and generation flags. Null members: nothing is measured.
struct TextDrawSeams {
    int (*drawString)(const char* text, int length, int raw, int draw) = nullptr;
    void (*boxCorners)(Point3 corners[4]) = nullptr;
    void (*withFont)(Transform34* out, double rotation, double height, const Point3* at, double widthFactor,
                     double oblique, int generationFlags) = nullptr;
};
TextDrawSeams TextDrawSeamsSet(const TextDrawSeams& seams);
int TextDrawString(const char* text, int length, int raw, int draw);
void TextBoxCorners(Point3 corners[4]);
void TextDrawWithFont(Transform34* out, double rotation, double height, const Point3* at, double widthFactor,
                      double oblique, int generationFlags);
// The quick-text setting: 1 draws texts as their outlines.
extern std::int16_t QuickTextSetting;
// Module constants (choices of this program): a viewport whose squared pixel size times the legibility
// factor exceeds the squared text size draws the text as one segment; the box factor and directions of
// TextPointBox and the placeholder segment.
constexpr double kTextLegibilityFactor = 4.0;
constexpr double kTextBoxFactor = 0.5;
// Draws a text (length -1: terminated; raw: control codes skipped) at the insertion point, culled by its box.
void TextEntityDraw(const char* text, const Point3* at, int length, int raw);
// Draws the text of the current text record (a text, an attribute or a definition) at its insertion point
// (the text point at the record's elevation) in the entity's coordinate system.
void TextRecordDraw(const char* text);
// Resets the text command's widths and the block-drawing state.
void TextStateReset();

// ---- Object entities
// ----------------------------------------------------------------------------------------

// The drawing of object entities (type 26), installed by their module; null draws nothing.
using ObjectEntityDrawFn = int (*)();
ObjectEntityDrawFn ObjectEntityDrawSet(ObjectEntityDrawFn draw);

// The per-type table: the primitive of an entity type (0 .. kEntityTypeSlots - 1); null draws nothing.
constexpr int kEntityTypeSlots = 32;
using EntityPrimitiveFn = int (*)();
EntityPrimitiveFn EntityPrimitiveSet(int type, EntityPrimitiveFn primitive);

// The segment hook: a 3-D segment in world coordinates into every viewport of the active chain.
using SegmentDrawFn = void (*)(const Point3* from, const Point3* to);
SegmentDrawFn EntitySegmentDrawSet(SegmentDrawFn draw);
// The linetyped segment hook: the same with the entity's linetype (cont 1: the pattern runs on from the
// previous segment). Lines draw through it; null: through the segment hook.
using LinetypedSegmentDrawFn = void (*)(const Point3* from, const Point3* to, int cont);
LinetypedSegmentDrawFn EntityLinetypedSegmentDrawSet(LinetypedSegmentDrawFn draw);
// A segment (entity coordinates) through the segment hook / the linetyped segment hook (the segment hook
// when that is null); nothing without hooks.
void EntitySegmentDraw(const Point3* from, const Point3* to);
void EntityLinetypedSegmentDraw(const Point3* from, const Point3* to, int cont);

// ---- Block references
// ---------------------------------------------------------------------------------------

// Where a block is drawn: its legacy index, the insertion point (z the elevation), rotation, three scales
// and normal, the array (counts below 2 count as 1, spacings) and whether attributes follow (the block end
// then reports kind 23 / 24).
struct BlockPlacement {
    std::int16_t blockIndex = -1;
    Point3 at{0, 0, 0};
    double rotation = 0.0;
    double scale[3] = {1.0, 1.0, 1.0};
    Vector3 normal{0, 0, 1};
    std::int16_t columns = 1;
    std::int16_t rows = 1;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
    std::int16_t attributesFollow = 0;
};
// The block of the record (BlockIndex) at its P1 and elevation, with its rotation, scales and normal; one
// instance, no attributes.
BlockPlacement BlockPlacementOfRecord();
// Opens a level of the block context for the placement and sets the reader at the start of the block's
// definition; DrawCurrentEntity then draws the contents up to the block end. A block without a record, or
// one already open (a block holding a reference to itself), opens nothing. → 0.
int BlockContextOpen(const BlockPlacement& placement);

}  // namespace drafter
