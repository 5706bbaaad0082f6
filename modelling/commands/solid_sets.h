// The solid set commands (message group 573) and the combining commands (group 589).
//
// INTERFERE checks every pair of one selection of solids, or every solid of a first selection against
// every solid of a second, for a shared volume: it counts and highlights the solids that clash (each once)
// and can add the shared volumes as new solids. SLICE cuts solids with a plane, SECTION makes regions of
// their section with a plane, EXPORTSOLID writes one solid's facets to a file. UNION and INTERSECT combine
// the selected solids, and the coplanar regions among them, into one each; SUBTRACT takes a second
// selection away from a first. From a script:
//
//   INTERFERE   ALL  (empty)   (empty: no second set)   Yes   No
//   SLICE       ALL  (empty)   0,0,1  1,0,1  0,1,1   B
//   UNION       ALL  (empty)
//
// KernelPairOperation is the solids' kernel work for the clash test: the common volume of two bodies.
// The module's texts with values go through SolidSetsFormat: a message-file text is used only when its
// conversions are exactly the expected "%s" ones.
#pragma once

#include <string>
#include <vector>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class ApiSolid;

// ---- Constants ----------------------------------------------------------------------------------------

constexpr int kSolidSetsMessageGroup = 573;
constexpr int kSolidSetsMsgPlane = 1;
constexpr int kSolidSetsMsgBothKeyword = 2;
constexpr int kSolidSetsMsgSidePoint = 3;
constexpr int kSolidSetsMsgOnPlane = 4;
constexpr int kSolidSetsMsgNotCutOnly = 5;
constexpr int kSolidSetsMsgNotCutOne = 6;
constexpr int kSolidSetsMsgNotCutMany = 7;
constexpr int kSolidSetsMsgSectionPlane = 8;
constexpr int kSolidSetsMsgMissOnly = 9;
constexpr int kSolidSetsMsgMissOne = 10;
constexpr int kSolidSetsMsgMissMany = 11;
constexpr int kSolidSetsMsgFirstSet = 12;
constexpr int kSolidSetsMsgNoSolids = 13;
constexpr int kSolidSetsMsgSecondSet = 14;
constexpr int kSolidSetsMsgOneSolid = 15;
constexpr int kSolidSetsMsgCheckingOne = 16;
constexpr int kSolidSetsMsgPercentOne = 17;
constexpr int kSolidSetsMsgCheckingTwo = 18;
constexpr int kSolidSetsMsgSolidWord = 19;
constexpr int kSolidSetsMsgSolidsWord = 20;
constexpr int kSolidSetsMsgFailedOnly = 21;
constexpr int kSolidSetsMsgFailedOne = 22;
constexpr int kSolidSetsMsgPercentTwo = 23;
constexpr int kSolidSetsMsgNoClash = 24;
constexpr int kSolidSetsMsgClashSolids = 25;
constexpr int kSolidSetsMsgClashPairs = 26;
constexpr int kSolidSetsMsgClashFirst = 27;
constexpr int kSolidSetsMsgClashSecond = 28;
constexpr int kSolidSetsMsgClashPairsTwo = 29;
constexpr int kSolidSetsMsgCreate = 30;
constexpr int kSolidSetsMsgCreateKeywords = 31;
constexpr int kSolidSetsMsgCycle = 32;
constexpr int kSolidSetsMsgCycleKeywords = 33;
constexpr int kSolidSetsMsgNextPair = 34;
constexpr int kSolidSetsMsgNextKeywords = 35;
constexpr int kSolidSetsMsgExportSelect = 36;
constexpr int kSolidSetsMsgExportOne = 37;
constexpr int kSolidSetsMsgExportName = 38;
constexpr int kSolidSetsMsgExportMode = 39;
constexpr int kSolidSetsMsgExportModeKeywords = 40;
constexpr int kSolidSetsMsgFailedMany = 56;
constexpr int kSolidSetsMsgSliceLabel = 59;
constexpr int kSolidSetsMsgSectionLabel = 60;
constexpr int kSolidSetsMsgPlanePoint1 = 61;
constexpr int kSolidSetsMsgPlanePoint2 = 62;
constexpr int kSolidSetsMsgPlanePoint3 = 63;

constexpr int kSolidSubtractMessageGroup = 589;
constexpr int kSolidSubtractMsgAtLeastOne = 2;
constexpr int kSolidSubtractMsgAtLeast = 3;
constexpr int kSolidSubtractMsgSecondSolids = 6;
constexpr int kSolidSubtractMsgSolidEmpty = 7;
constexpr int kSolidSubtractMsgRegionEmpty = 8;
constexpr int kSolidSubtractMsgSecondOther = 9;
constexpr int kSolidSubtractMsgNoPartner = 10;
constexpr int kSolidSubtractMsgNothing = 11;
constexpr int kSolidSubtractMsgFirst = 12;

// The combining types of the UNION and INTERSECT entries (the solid's and the region's boolean types).
constexpr int kSolidCombineUnion = 0;
constexpr int kSolidCombineIntersect = 1;
// The interference marks: not yet found clashing, found clashing.
constexpr int kClashMarkFresh = 2;
constexpr int kClashMarkFound = 1;
// The status of a cancelled selection.
constexpr int kSolidSetsCancelled = 180;
// The module's fixed texts.
inline constexpr const char* kSolidSetsSeparator = "\n";
inline constexpr const char* kSolidSetsStart = "Working...\n";

// ---- Texts --------------------------------------------------------------------------------------------

// The (group, item) text with each "%s" replaced by the next value and "%%" by "%"; the message file's text
// is used only when it holds exactly values.size() "%s" and no other conversion, else the fallback.
std::string SolidSetsFormat(int group, int item, const char* fallback, const std::vector<std::string>& values = {});
// The text with every percent sign doubled, so that a print taking its text as a format shows it as it is.
std::string PrintableAsIs(const std::string& text);
// Prints SolidSetsFormat's text on the console.
void SolidSetsPrint(int group, int item, const char* fallback, const std::vector<std::string>& values = {});

// ---- Appending ----------------------------------------------------------------------------------------

// Appends a new entity to the current space. 0 with *id (may be null) when the drawing took it, even where
// the space's close answers that other readers still hold it open; else the entity is deleted and the
// status answered.
int SolidSpaceAppend(ApiEntity* entity, ObjectId* id);

// ---- Selection and reports ----------------------------------------------------------------------------

// Prints prompt when given, lets the user select objects and keeps the solids among them, opened in
// openMode, in solids. 0 with solids; 0 after (573, 13) with none; 180 when the user cancelled.
int SelectSolids(const char* prompt, PtrArray* solids, int openMode);
// Closes every solid of the array and empties it.
void SolidArrayClose(PtrArray* solids);
// failures = 1 of total 1: (573, 21); 1 of more: (573, 22); 2 or more: (573, 56) with the count.
void FailureCountReport(const char* label, int failures, int total);

// ---- The interference walk ----------------------------------------------------------------------------

// One pair's test: 0 with *clash (and *made, a new solid of the shared volume, or null), or a failure.
using ClashTest = int (*)(void* context, int first, int second, int* clash, ApiSolid** made);

struct InterferenceResult {
    int status = 0;                  // 0; 150 a test or the pair record failed; 180 a break
    int firstCount = 0;              // solids of the first set found clashing
    int secondCount = 0;             // of the second set
    std::vector<int> firstMarks;     // kClashMarkFresh or kClashMarkFound per solid
    std::vector<int> secondMarks;
    std::vector<int> pairFirst;      // the clashing pairs in walk order
    std::vector<int> pairSecond;
    std::vector<ApiSolid*> made;     // their shared volumes (owned by the caller)
    std::vector<int> percentages;    // the percentages printed, in order
};

// The walk of n solids (m = 0: the pairs i < k of one set) or of n against m: progress lines, tests and
// marks. Every clashing solid is counted once; clashing solids are passed to highlight (may be null).
InterferenceResult InterferenceWalk(int n, int m, ClashTest test, void* context,
                                    void (*highlight)(void* context, int set, int index));

// ---- Commands -----------------------------------------------------------------------------------------

void InterferenceCheck();
void SliceCommand();
void SectionCommand();
void SolidExportCommand();
void SubtractCommand(int firstMode, int secondMode);
// UNION (kSolidCombineUnion) and INTERSECT (kSolidCombineIntersect).
void CombineCommand(int type);
// 1 when some group holds at least minimum entities; else (589, 2) or (589, 3) and 0.
int SubtractGroupsCheck(int minimum, const std::vector<std::vector<void*>>& groups);

// ---- Kernel work --------------------------------------------------------------------------------------

// The intersection of copies of first and second into *out (null when they share nothing). 0, or 150
// with *out null when a copy or the boolean fails.
int KernelPairOperation(KernelBody* first, KernelBody* second, KernelBody** out);

}  // namespace drafter
