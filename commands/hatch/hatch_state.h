// The state the hatch and boundary commands share: the context record with its traced chains and sets, the
// pattern settings, the options-dialog state, the ray directions of the tracer and the internal-point
// prompt. The commands themselves and their dialogs build on it; the boundary pick loop
// (commands/hatch/boundary_pick.h) fills the context's chains.
//
//     HatchContext& c = HatchContextGet();
//     HatchContextInit(&c);                // chains and hatch cleared, flags from the settings
//     c.mode = kHatchModeHatch;
//     BoundaryPickLoop(&c, RayDirectionIndex());
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct BoundaryEdgeList;
struct EntityChain;
struct SelectionSet;

// Flags of a traced chain (the first command word of its EntityChain; the second holds the pick number).
constexpr std::uint32_t kTraceChainKept = 0x1;
constexpr std::uint32_t kTraceChainHighlighted = 0x2;
constexpr std::uint32_t kTraceChainDropped = 0x4;
constexpr std::uint32_t kTraceChainIslandStyle = 0x8;
constexpr std::uint32_t kTraceChainFirstOfPick = 0x10;

// The pattern settings of the context.
constexpr int kHatchPatternNameMax = 35;
struct HatchPatternSettings {
    std::int32_t word;
    char name[kHatchPatternNameMax + 1];
    double scale;
    double angle;  // radians
    double spacing;
    std::int32_t word2;
    std::int32_t style;  // 0 normal, 1 outer, 2 ignore
    std::int32_t kind;
    std::int32_t doubleHatch;
    std::int32_t explode;
};

// Modes.
constexpr int kHatchModeHatch = 1;
constexpr int kHatchModeBoundary = 2;

struct HatchContext;
using HatchContextCallback = int (*)(HatchContext* context);

struct HatchContext {
    std::int32_t word;        // handed to the tracing and feedback routines
    EntityChain* chains;      // the traced boundary chains
    SelectionSet* selection;  // objects selected as boundaries (may be null)
    HatchPatternSettings* pattern;
    ObjectId hatch;
    std::int32_t remake;
    HatchContextCallback callback;
    std::int32_t keepBoundaries;
    std::int32_t word2;
    std::int32_t mode;
    std::int32_t associative;
    std::int32_t word3;
    std::int32_t dialog;  // reports go to dialogs instead of the command line
    // Beside the record: the pick counter, the last point read and the hatch's reference point.
    std::int32_t pickCounter;
    Point3 pickPoint;
    Point3 referencePoint;
};

// The program-wide context and its sets: the boundary set, objects to restore at the end, objects to
// redraw at the end, the highlight set the edge lists fill and two work sets (each null until a command
// opens it).
HatchContext& HatchContextGet();
struct HatchSets {
    SelectionSet* boundary;
    SelectionSet* restore;
    SelectionSet* redraw;
    SelectionSet* highlight;
    SelectionSet* work[2];
};
HatchSets& HatchSetsGet();
// Clears the chain list (the chains are not freed here), the hatch id, the words, the pattern pointer, the
// re-make flag and the pick counter; the associative flag comes from HatchAssociativeSetting(), the
// keep-boundaries flag from a fresh options-dialog state.
void HatchContextInit(HatchContext* context);
// The drawing's associative-hatch setting (1 until a command changes it).
std::int32_t& HatchAssociativeSetting();

// The options-dialog state.
struct HatchDialogState {
    std::int32_t mode;
    std::int32_t word;
    BoundaryEdgeList** edges;  // the holder of the context's edge list
    std::int32_t directionIndex;
    std::int32_t moreTiles;
    HatchContextCallback callback;
};
HatchDialogState& HatchDialogStateGet();
// Holder → the dialog's edge list, direction 0, mode the dialogs' working mode.
void HatchDialogStateInit(HatchDialogState* state);
// The dialogs' working mode (its mode word gives a fresh context its keep-boundaries flag; 0 at start: the
// boundaries made for a hatch are released) and the
// island-detection setting (on: the pick loop looks for islands with ray direction 1).
std::int32_t& HatchDialogWorkingMode();
std::int32_t& HatchIslandDetection();
// The object kind of kept boundaries (option 5): 0 polyline, 1 the second kind.
std::int32_t& HatchObjectKind();
// Non-zero while a hatch or boundary command runs (the association tests answer 0 meanwhile).
std::int32_t& HatchCommandRunning();

// ---- Ray directions --------------------------------------------------------------------------------------

// 0 none (towards the nearest edge), 1 +x, 2 -x, 3 +y, 4 -y, 5 set from an angle.
constexpr int kRayDirections = 6;
constexpr int kRayDirectionAngle = 5;
// The direction of index (z the module's zero); an index outside the table gives none.
void RayDirectionGet(int index, Point3* out);
void RayDirectionSetAngle(int index, double angle);
// The current index (the program-wide options-dialog state's).
int RayDirectionIndex();

// ---- The internal-point prompt
// -----------------------------------------------------------------------------

// Prints (491, 7) with the keywords (491, 8) and reads a point (empty input allowed) into the context's pick
// point, with the marker drawn at the old pick point meanwhile → 0 a point, 2 undo (keyword 1), -1 empty
// input, -2 cancel.
int BoundaryPointPrompt();
constexpr int kBoundaryPromptGroup = 491;
constexpr int kBoundaryPromptItem = 7;
constexpr int kBoundaryPromptKeywords = 8;

// ---- Styles
// ----------------------------------------------------------------------------------------------------

// The hatch styles: 0 normal, 1 outer, 2 ignore.
constexpr int kHatchStyleNormal = 0;
constexpr int kHatchStyleOuter = 1;
constexpr int kHatchStyleIgnore = 2;
// The style word of the context's pattern settings (normal without pattern settings).
int HatchStyleGet();
void HatchStyleSet(int style);
// The style chosen in the options dialog (the generator takes it with flag 4).
int HatchDialogStyleGet();
void HatchDialogStyleSet(int style);

// Puts the context, the sets' pointers, the dialog state and the ray table back to their start values.
void HatchStateReset();

}  // namespace drafter
