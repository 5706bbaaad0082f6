// Object selection and entity pick: commands ask the user to select a set of objects or to pick one entity.
//
// A selection builds a SelectionSet step by step: point picks, windows, crossing windows, boxes, polygons,
// fences and the options (add and remove mode, multiple, previous, undo, automatic, single), with the
// members highlighted while selected, undo of the last step, group members taken along and filters that
// refuse unsuitable entities with a count per reason. The result is left as the previous set:
//
//     if (SelectObjects(0, nullptr) > 0) ... walk SelectionPreviousSet() ...
//
// A pick of one entity reads one pick, prepares the pick query and hands out what it finds:
//
//     PickRecord record{};
//     if (PickEntity("Select a line: ", "", 1, nullptr) == kPickKindPoint ... &&
//         ResolvePickDefault(&record, 4) != 0) ... record.entity, record.point ...
//
// Two selections may nest (a selection asked for while another runs); a third is fatal. Texts come from
// message groups 163 and 164. The display is reached through InputSelectionServices
// (input/input_services.h): the highlighted selection, the previous set and the pixel sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/selection_set.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "input/pick_query.h"

namespace drafter {

struct PickInfo;
struct ViewportSetNode;

// ---- Pick kinds (answers of PickEntityCore and ResolvePick; programs see them: never renumber) -----------

constexpr int kPickKindPoint = 1;
constexpr int kPickKindWindow = -1;
constexpr int kPickKindView = -2;               // the current viewport's extent
constexpr int kPickKindCrossing = -3;
constexpr int kPickKindProgramPoint = -4;       // a point given by a program; failed corners too
constexpr int kPickKindProgramEntity = -5;
constexpr int kPickKindAll = -6;
constexpr int kPickKindWindowPolygon = -7;
constexpr int kPickKindCrossingPolygon = -8;
constexpr int kPickKindFence = -9;
constexpr int kPickKindToggle = -10;            // a point pick made with result-flag bit 8
constexpr int kPickKindReplace = -11;           // any other point pick
constexpr int kPickKindSingle = -12;
constexpr int kPickKindLast = -13;
constexpr int kPickKindGroup = -14;
constexpr int kPickKindProgramSet = -15;
constexpr int kPickKindReplayToggle = -16;      // answered as -10
constexpr int kPickKindReplayed = -17;
constexpr int kPickKindEnd = -18;
constexpr int kPickKindAgain = -19;

// ---- Constants ------------------------------------------------------------------------------------------

// Message groups of the module.
constexpr int kSelectMessageGroup = 163;
constexpr int kFilterMessageGroup = 164;

// The default filter mask of SelectObjects and of the default resolve; the filter module's selection mask.
constexpr std::uint32_t kSelectDefaultMask = 0x1A0;
constexpr std::uint32_t kFilterModuleMask = 0x180;
// Mask bits beside the filter entries: count the rejection; print its reason.
constexpr std::uint32_t kFilterCount = 0x8000;
constexpr std::uint32_t kFilterPrint = 0x10000;
constexpr std::uint32_t kFilterEntryBits = 0x7FFF;

// The filter table (bit i of a mask selects entry i).
constexpr int kFilterPlane = 0;           // EntityPlaneMatches
constexpr int kFilterCurve = 1;           // a line, arc, circle or polyline
constexpr int kFilterPolyline = 2;
constexpr int kFilterBlockReference = 3;
constexpr int kFilterText = 4;
constexpr int kFilterPaperViewport = 5;   // not the overall paper-space viewport
constexpr int kFilterDimension = 6;
constexpr int kFilterUnlockedLayer = 7;   // not on a locked layer
constexpr int kFilterCurrentSpace = 8;    // in the current space
constexpr int kFilterEntries = 9;
constexpr int kFilterTableMax = 15;

// Request flags of the point picks (the caller's flag 8 takes rubber-band kind 13, else 0x80000 and kind 9)
// and of the corners.
constexpr std::uint32_t kPickPointFlags = 0x204244;
constexpr std::uint32_t kPickCornerFlags = 0x200200;
constexpr std::uint32_t kPickBoxCornerFlags = 0x200202;
constexpr std::uint32_t kPickBoxLastCornerFlags = 0x200203;
constexpr std::uint32_t kPickCornerExtra = 0x1000000;
// Result-flag bit of a point pick made with the toggle key (the point reader's kResultPickToggle).
constexpr std::uint16_t kPickResultToggle = 0x8;

// The pick box and aperture in screen pixels (half sizes), and the factors the box of each region kind is
// widened by: point picks by the pick box, windows not at all.
constexpr int kPickBoxPixels = 3;
constexpr int kApertureBoxPixels = 10;

// The selection setting word's group-selection bit, and the state-word table's word of a frozen layer.
constexpr std::int16_t kSelectionGroupBit = 0x1;
constexpr std::int16_t kStateWordFrozen = -32700;

// The selection stack's fixed size: levels 0 and 1.
constexpr int kSelectionLevels = 2;

// Search flags of ResolvePick.
constexpr int kResolveSecondName = 0x1;
constexpr int kResolveNoNesting = 0x2;
constexpr int kResolveFillPoint = 0x4;
constexpr int kResolveBuildPath = 0x8;
constexpr int kResolveKeepQuery = 0x10;
constexpr int kResolveGroupNested = 0x20;
// The selection's search kinds: plain, and nested entities wanted (caller flag 0x100).
constexpr int kSearchPlain = 2;
constexpr int kSearchNested = 34;

// Flags of SelectObjectsCore.
constexpr int kSelectKeepHighlight = 0x1;
constexpr int kSelectKeepTypeahead = 0x2;
constexpr int kSelectBackslash = 0x4;
constexpr int kSelectClearFirst = 0x10;
constexpr int kSelectAnyText = 0x40;
constexpr int kSelectNoScriptCheck = 0x80;
constexpr int kSelectNested = 0x100;
constexpr int kSelectPrefillRemove = 0x800;
constexpr int kSelectPrefill = 0x1000;

// Modes of a selection (the state of a step adds replace and toggle).
constexpr int kSelectModeAdd = 0;
constexpr int kSelectModeRemove = 3;
constexpr int kStepAdd = 0;
constexpr int kStepRemove = 1;
constexpr int kStepReplace = 2;
constexpr int kStepToggle = 3;

// The hidden marker among the extra keywords that asks for the automatic window.
constexpr const char* kAutoWindowMarker = "--AUTO";

// ---- Records --------------------------------------------------------------------------------------------

// The result of resolving a pick.
struct PickRecord {
    std::int32_t kind;
    ObjectId entity;          // innermost when nested
    ObjectId outer;           // the top-level entity (the block reference holding a nested pick)
    ViewportSetNode* viewports;
    Point3 point;             // the unset point when none
    PickInfo* path;           // with kResolveBuildPath: the pick information (the caller releases it)
    std::int32_t subEntity;   // ResolvePickSubentity: the picked sub-entity (positive edge, negative face)
};

// One entity named before the command: its handle (most significant byte first) and flags (4: skip).
struct PickFirstRecord {
    std::uint8_t handle[8];
    std::uint32_t flags;
};
constexpr std::uint32_t kPickFirstSkip = 0x4;

// The module state of nested selections.
struct SelectionStack {
    std::int16_t level = -1;
    SelectionSet sets[kSelectionLevels] = {};
    SelectionSet steps[kSelectionLevels] = {};
    std::int32_t highlight[kSelectionLevels] = {0, 0};
    int mode = kSelectModeAdd;
    int automatic = 0;          // the automatic mode of the running pass
    char replay = 0;            // 0, 'X', 'I', '.', 'H', 'P', 'C'
    std::vector<PickFirstRecord> pickFirst;
};
SelectionStack& SelectionStackGet();
// A selection a command answers itself: the replay character and the answer the next pick takes instead of
// reading (the command-line text of a keyword). With 'C' the answer is "_CP" and the crossing polygon is
// the one the command built with PolygonPickAddVertex; every later pick of the selection answers empty,
// which ends it. (0, null) ends the replay.
void SelectionReplaySet(char replay, const char* text);
constexpr char kSelectReplayChain = 'C';

// The last answer of PickEntityCore that was no pick: the keyword matched after the ten pick keywords (1
// is the caller's first), and whether the input was cancelled or empty.
struct PickAnswer {
    int keyword;
    int cancelled;
    int empty;
};
const PickAnswer& PickAnswerGet();

// Program-wide words of the module.
// The selection setting word (bit 1: selecting a member selects its groups).
extern std::int16_t SelectionSettingWord;
// The automatic-selection setting (off) and the automatic-window option word (clear).
extern std::int16_t AutoSelectSetting;
extern std::int16_t AutoWindowWord;
// The window-style word the rubber-band box drawing reads: 2 crossing, 1 box, 0 otherwise.
extern std::int16_t WindowStyleWord;
// A pick from a program: the entity named and the point given (kinds -5 and -4), and a set named (-15).
extern ObjectId ProgramPickEntity;
extern SelectionSet* ProgramPickSet;

// ---- The stretch window ---------------------------------------------------------------------------------

// The last crossing window of a selection, in eye coordinates of the viewport it was picked in (empty:
// xmax below xmin), its lower-left corner in user coordinates, and for a crossing polygon the polygon's
// vertices in virtual pixels. The stretch command resets it before its selection and reads it after.
struct StretchWindowRecord {
    double xmin = 1.0, ymin = 1.0, xmax = 0.0, ymax = 0.0;
    Point3 lowerLeft{0, 0, 0};
    int polygonMode = 0;
    std::vector<PixelPoint> polygon;
};
StretchWindowRecord& StretchWindow();
// Empty extents, polygon mode off, the polygon buffer emptied.
void StretchWindowReset();

// ---- Selecting objects ----------------------------------------------------------------------------------

// SelectObjectsCore (flags, no options, 0x1A0, prompt as the add-mode prompt, none, none); the Ex form with
// the caller's filter mask.
int SelectObjects(int flags, const char* prompt);
int SelectObjectsEx(int flags, const char* prompt, std::uint32_t mask);
// The number of entities selected (less the pre-filled); the set is left as the previous set.
int SelectObjectsCore(int flags, const char* options, std::uint32_t mask, const char* addPrompt,
                      const char* removePrompt, const char* extraKeywords);
// The previous set (the result of the last selection).
SelectionSet* SelectionPreviousSet();

// ---- Picking one entity ---------------------------------------------------------------------------------

// PickEntityCore's flag of a set selection: a single point picked with the pointer that finds no entity
// under its pick box starts a box there (the other corner read; to the right a window, to the left a
// crossing window). SelectObjectsCore passes it outside the automatic mode; a pick of one entity does not.
constexpr int kPickBoxOnEmpty = 0x10000;

int PickEntity(const char* prompt, const char* options, int count, const char* extraKeywords);
// Reads one pick and prepares the pick query → its kind (-16 answered as -10); 0 for a keyword, an empty
// answer or a cancel (PickAnswerGet tells which).
int PickEntityCore(const char* prompt, const char* options, int count, const char* keywords, int flags);
// The kind of the next entity the prepared query finds (0 when exhausted), with the record filled; the
// entity passed the filters of mask | 0x10000.
int ResolvePick(PickRecord* record, int flags, std::uint32_t mask, int extra);
int ResolvePickDefault(PickRecord* record, int flags);
int ResolvePickWithKinds(PickRecord* record, int flags, std::uint32_t mask);
// The sub-entity pick: the next entity resolved with no nesting and the point filled, then its sub-entity of
// the kinds (bit 1 faces, bit 2 edges) nearest the pick in record->subEntity (positive edge, negative face,
// 0 none) through the sub-entity hook. Answers as ResolvePick.
int ResolvePickSubentity(PickRecord* record, std::uint32_t kinds);
// The sub-entity at a pick (UCS-plane point) of the kinds: the model entities install it at start-up; null
// answers 0 (none). Set answers the previous hook.
using PickSubentityFn = int (*)(ObjectId entity, const Point3* pick, std::uint32_t kinds);
PickSubentityFn PickSubentityHookSet(PickSubentityFn hook);
// Window polygons: every result collected, sorted by PickResultCompare < 0 on their pick keys, handed out
// one by one.
int ResolvePickSorted(PickRecord* record, int flags, std::uint32_t mask);
// Ends the prepared query (its regions, walks and collected results).
void PickQueryRelease();
// The top-level entities of the current space under the pick box at a point (user coordinates), as a
// point pick of a selection finds them, without asking anything; a query being prepared is left as it was.
std::vector<ObjectId> PickEntitiesAtPoint(const Point3& point);

// ---- Filters ------------------------------------------------------------------------------------------------

// The checks of the bits of mask & 0x7FFF in table order; the first refusal stops (0x8000 counts it,
// 0x10000 prints 164/13 with its text) → the last check's answer (1 when no bit is set).
int PickAcceptanceCheck(std::uint32_t mask, PickInfo* pickInfo, ObjectId entity, ObjectId outer);
void PickRejectionsReset();
// For each entry with a count: 164/14 with its text for one, 164/15 with the count and the text for more.
void PickRejectionsReport();
// The rejection count of an entry.
int PickRejectionCount(int entry);
// The current entity lies in (or is parallel to) the current construction plane.
int EntityPlaneMatches();
// Loads the entity which designates (low two bits 3: entity, the nested one; 2: outer; else entity) and
// runs EntityPlaneMatches → its answer, 0 when it does not load.
int PickPathOpen(int which, ObjectId entity, ObjectId outer);

// ---- The previous set -------------------------------------------------------------------------------------

// Undo marker; the previous set emptied (created when none exists).
void PreviousSelectionReset();
// The previous set unhighlighted when the level's highlight flag (flag: the level) is set.
void PreviousSelectionUnhighlight(int flag);
// Every member of every highlighting level and of the spare set highlighted again.
void SelectionRehighlight();
// Selects objects (flag 1, the module's prompt) unless the view has a selected embedded item and no
// highlighted selection exists → 1 without asking.
int SelectUnlessPickFirst();
// Undo marker; every member of the previous set written back through the current-entity record; the
// previous set moved into the command's set.
void PreviousSelectionCommit(SelectionSet* commandSet);

// ---- The filter module's commands ---------------------------------------------------------------------

// Lists every entity of the current space (pages of 22 lines, stops on a user break, skips the overall
// paper-space viewport) → the number listed.
int FilterListCommand();
constexpr int kFilterListPage = 22;
// Selects objects with mask 0x180 and hands the previous set to the module's step when anything was
// selected → the number selected.
int FilterSelectCommand();
// The step the selection is handed to (least form: the count printed); → the previous one.
using FilterSelectionStep = void (*)(SelectionSet* set);
FilterSelectionStep FilterSelectionStepSet(FilterSelectionStep step);

// ---- Interpreter services --------------------------------------------------------------------------------

// The interpreter's selection option parser (least form until programs provide one: -13, no option).
int SelectionOptionParse(char* output, int size, const char* text, int flags);
using SelectionOptionParser = int (*)(char* output, int size, const char* text, int flags);
SelectionOptionParser SelectionOptionParserSet(SelectionOptionParser parser);
// The set of a named group (pick keyword 9): filled into the set → 1, or 0 when none (least form).
using GroupSelectionOptionFn = int (*)(SelectionSet* set);
GroupSelectionOptionFn GroupSelectionOptionSet(GroupSelectionOptionFn fn);
// The members of the groups of a picked entity (the group command's GroupMembersCollect: entity, set, cycle,
// by name → groups handled), which selection steps with group selection on take along. Without it the
// step takes every live member of each group → the previous one.
using GroupMembersCollectFn = int (*)(ObjectId entity, SelectionSet* set, int cycle, int byName);
GroupMembersCollectFn GroupMembersCollectHookSet(GroupMembersCollectFn fn);

// ---- Tables ---------------------------------------------------------------------------------------------

// The state-word table of kind -6: per layer index, -32700 for a frozen layer (flag 1), else its colour.
std::int16_t SelectionStateWord(int layer);
// The state of a step: the mode, or for the point-pick kinds in the add mode the toggle and replace rule.
int SelectionStepState(int mode, int kind, int autoWindowWord, int interactive);

// Frees the module's sets and words (between drawings and tests).
void ObjectSelectReset();

}  // namespace drafter
