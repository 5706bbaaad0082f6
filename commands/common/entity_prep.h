// Entity preparation, prompt composition and the small helpers most command modules share.
//
// A command that makes a simple entity prepares the current-entity record, fills what it read and appends
// it:
//
//     EntityNewOfType(kTypeCodeCircle);     // layer, colour, linetype, thickness, elevation, UCS normal
//     EntityRecord().Center = centre;       // in the plane of the current UCS
//     EntityRecord().Radius = radius;
//     EntityAppendAndDraw();
//
// Prompts are composed into one shared buffer with an optional default between delimiters and the fixed
// closing: PromptTextCompose("Radius", "2.5") shows "Radius <2.5>: ". The rest: the record's points
// between the UCS and world, a text's alignment points, a rotation by a cosine and sine, the pick marker,
// the elevation a 2-D polyline gives its vertices, and the fixed option letters in the local language.
#pragma once

#include <cstdint>

#include "editing/current_entity.h"

namespace drafter {

// ---- Entity preparation and append ------------------------------------------------------------------------

// Clears the record for a new entity of type and takes the current settings of the drawing: layer, colour,
// linetype, thickness, elevation and the normal of the current UCS. Mode 1 (EntityNewOfType) and mode 0
// (EntityNewOfTypeRaw, sequence ends and mesh headers) prepare alike; mode 0 is kept for its callers.
void EntityPrepare(EntityTypeCode type, int mode);
void EntityNewOfType(EntityTypeCode type);
void EntityNewOfTypeRaw(EntityTypeCode type);

// What a piece cut from an entity, or an entity built from one, takes over from it: layer, colour, linetype,
// space, elevation, thickness, linetype scale and normal.
struct EntityProperties {
    std::int16_t layer, colour, linetype, paper;
    double elevation, thickness, linetypeScale;
    double normal[3];
};
// The properties of a record (the current record: EntityPropertiesOf(EntityRecord())).
EntityProperties EntityPropertiesOf(const LegacyEntityRecord& r);
// A new record of type with the properties (its points left to the caller).
void EntityPrepareLike(EntityTypeCode type, const EntityProperties& p);
// Converts the record's points from the UCS to world by type (face 22: points 3 and 4, then as a line;
// line 1 and 21: point 2, then as a point; point 2: point 1), appends the record to the current space and
// draws it → 0, or the append's failure code (the entity was not added; nothing was drawn).
int EntityAppendAndDraw();

// ---- Prompts ---------------------------------------------------------------------------------------------------

// The fixed closing of every prompt and the format that puts a default between its delimiters.
constexpr const char* kPromptClosing = ": ";
constexpr const char* kPromptDefaultFormat = " <%s>";
constexpr int kPromptBufferSize = 512;

// The text, then " <default>" when the default is given and not empty, then ": "; shows it.
void PromptTextCompose(const char* text, const char* defaultText);
// The same composition into the buffer without showing it (for a request that shows its own prompt).
const char* PromptTextFormat(const char* text, const char* defaultText);
// With flag set: the two values through format as the default and bit value 4 set in *flags; otherwise the
// bit cleared and no default. Then PromptTextCompose.
void PromptTextComposeFormatted(const char* text, int flag, const char* format, double a, double b, int* flags);
// Prints the prompt buffer.
void PromptTextShow();
// The shared prompt buffer.
char* PromptBuffer();

// ---- Point conversions of the record (first P1, second P2, far P3 and P4) --------------------------------

void PointsToUcsPlaneFirst();
void PointsToUcsPlaneSecond();
void PointsToUcsPlaneBoth();
void PointsToUcsPlaneFar();
void PointsToWorldFirst();
void PointsToWorldSecond();
void PointsToWorldBoth();
void PointsToWorldFar();

// v = (x c - y s, y c + x s) with cs = (c, s).
void Rotate2DByCosSin(const double cs[2], double v[2]);

// ---- Text alignment ---------------------------------------------------------------------------------------------

// Horizontal justification of the record: 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit; vertical:
// 0 baseline, 1 bottom, 2 middle, 3 top.
constexpr std::int16_t kJustifyLeft = 0;
constexpr std::int16_t kJustifyCentre = 1;
constexpr std::int16_t kJustifyRight = 2;
constexpr std::int16_t kJustifyAligned = 3;
constexpr std::int16_t kJustifyMiddle = 4;
constexpr std::int16_t kJustifyFit = 5;
constexpr std::int16_t kJustifyBaseline = 0;
constexpr std::int16_t kJustifyBottom = 1;
constexpr std::int16_t kJustifyVMiddle = 2;
constexpr std::int16_t kJustifyTop = 3;
// The generation flags (backwards, upside down) and the style's vertical flag.
constexpr std::int16_t kTextBackwards = 2;
constexpr std::int16_t kTextUpsideDown = 4;
constexpr std::uint8_t kStyleVertical = 4;

// What the alignment measures with: the text's box at a height with obliquing 0, the loading of the style's
// fonts, the style's descent (a fraction of the height) and its vertical flag.
struct TextAlignMetrics {
    // The box (min x, min y, max x, max y) of the text at the height with the record's width factor.
    void (*extents)(const char* text, double height, double box[4]);
    void (*fontsLoad)();
    double (*descent)();
    int (*vertical)();
};
// The insertion point (TextPoint) and alignment point (AlignPoint) of the text in the record, its rotation,
// height or width factor for aligned and fit text, by the justifications.
void TextAlignPoints(const char* text);
void TextAlignPointsWith(const char* text, const TextAlignMetrics& metrics);
// TextAlignPoints with the record's text; an attribute definition (15) uses its tag unless flag is set and
// bit value 2 of its attribute flags is set.
void TextAlignForRecord(int flag);

// ---- Small helpers --------------------------------------------------------------------------------------------

// The pick marker at a point of the current viewport's screen pixels, drawn when the marker setting is on and
// the point lies in the viewport's rectangle on the screen: a horizontal and a vertical line through it in
// colour 7, drawing mode 0x200, clipped to that rectangle.
constexpr int kPickMarkColour = 7;
constexpr int kPickMarkMode = 0x200;
constexpr double kPickMarkFactor = 2.0;
void PickMarkDraw(int x, int y);
// The pick-marker setting: the current drawing's header flag (kHeaderPosPickMarkers), else the session's.
int& PickMarkerSetting();
// A polyline (19) without the flags 8, 16, 64 raises the carry flag and saves its elevation; a vertex (20)
// takes the saved elevation while the flag is raised.
void PolylineElevationCarry();
// D, E, L, V and W → the first character of messages (162, 21) to (162, 25); others unchanged.
int OptionLetterLocal(int letter);
// The configuration-changed flag of the reconfiguration command.
int ConfigChangedFlag();
int& ConfigChangedFlagRef();
// The two empty hooks: the session loop's and the block-reference creation's.
void SessionIdleNothing();
void BlockReferenceNothing();

}  // namespace drafter
