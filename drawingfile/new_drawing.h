// The skeleton of a new drawing.
//
// DatabaseInitDefaults gives a database that is not read from a drawing file what every drawing has: the
// eleven symbol tables (stored in the header variables, the fourth kind in the database), the root
// dictionary with its two sub-dictionaries (the first one holds the multiline styles), the default layer
// (colour 7, continuous linetype; the current layer), the default text style (the current one), the
// program's application id, the default multiline style (the current one), the by-block, by-layer and
// continuous linetypes (positions 32766, 32767, 0; the by-layer one is the current linetype), the two
// space block records (positions -2 paper space, then -3 model space) and, on request, the viewport
// configuration that holds the current viewports. Every failure there is a fatal report: a database
// without its skeleton cannot be used.
//
// NewDrawingHooksInstall puts the skeleton into the database's hook for new contents and the fourth-kind
// table into its hook for reads.
//
// Usage: NewDrawingHooksInstall() once at start-up; then `new ApiDatabase(1)` has the skeleton, or call
// DatabaseInitNew(db, 1) on a database made without contents.
#pragma once

namespace drafter {

class ApiLinetypeRecord;
class DatabaseImpl;

// ---- Fixed names and constants -------------------------------------------------------------------------
// Written into drawing files and looked up by name when they are read back: never change one.

inline constexpr const char* kDefaultTextStyleName = "STANDARD";
inline constexpr double kDefaultTextWidthFactor = 1.0;
inline constexpr const char* kProgramAppIdName = "DRAFTER";
inline constexpr const char* kDefaultMlineStyleName = "STANDARD";
inline constexpr const char* kMlineStyleDictionaryKey = "DRAFTER_MLINESTYLE";
inline constexpr const char* kSecondDictionaryKey = "DRAFTER_GROUP";
inline constexpr const char* kDefaultDimStyleName = "STANDARD";
inline constexpr const char* kLinetypeContinuousDescription = "Solid line";
// The two elements of the default multiline style, either side of the centre line.
inline constexpr double kDefaultMlineOffsetA = 0.5;
inline constexpr double kDefaultMlineOffsetB = -0.5;
inline constexpr int kColorIndexByLayer = 256;
inline constexpr int kDefaultLayerColorIndex = 7;

// ---- Operations -----------------------------------------------------------------------------------------

// Builds the skeleton (see the head of this file); with viewport, also the viewport configuration → 0.
// Any failure ends the program with a fatal report naming the step.
int DatabaseInitDefaults(DatabaseImpl* db, int withViewport);
// Makes the database's id set (6 when memory runs out), then the skeleton → status.
int DatabaseInitNew(DatabaseImpl* db, int withViewport);
// Opens the linetype table for writing and sets the by-block (32766), by-layer (32767) and continuous
// (0, with its description and alignment 65) linetypes → status.
int LinetypeTableAddDefaults(DatabaseImpl* db);
// A new continuous linetype record, not in a database: its name, description and the default alignment
// → 0 with *out set, or the failure (nothing kept).
int LinetypeContinuousNew(ApiLinetypeRecord** out);
// Sets a new space block record at block-table position -2 (paper space) or -3 (model space) → status.
int BlockTableAddSpaceRecord(DatabaseImpl* db, int position);
// Sets the default dimension style at position 0 of the dimension style table → status.
int DimStyleTableAddDefault(DatabaseImpl* db);

// Installs DatabaseInitDefaults (with the viewport configuration) as the hook for a new drawing's contents
// and the fourth-kind table's maker as the hook of reads; Remove puts back the hooks found.
void NewDrawingHooksInstall();
void NewDrawingHooksRemove();

}  // namespace drafter
