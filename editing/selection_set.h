// Selection sets: the sets of entities that commands work on (the result of object selection, the previous
// set, the sets programs hold, the per-command history of selection steps).
//
// A set is a small header; its members live in a temporary stream of fixed 16-byte records, slot i at byte
// 16 x i, so a set of any size costs little memory. A member is {viewport-set token, entity, pick token,
// spare}: the viewports in which the member's entity is drawn highlighted (editing/viewport_sets.h), the
// entity (0 marks a deleted slot) and how it was picked (editing/pick_info.h). Beside the stream the header
// keeps an index by entity of the live slots, so that finding, adding uniquely and de-duplicating take no
// walk of the file.
//
//     SelectionSet set;
//     SelSetCreate(&set);                                   // {file, 0, 0, 1, -1}
//     SelSetAdd(&set, entity, nullptr, pick, 0);            // the set takes its own pick reference
//     SelectionMember m;
//     for (std::int32_t slot = -1; SelSetNext(&set, &slot, &m) == 0;) ... m.entity ...
//     SelSetFree(&set);                                     // members released, stream discarded
//
// Slots are never reused: appends go after the last slot; removing the last slot shrinks the count, removing
// any other leaves a deleted slot (the lowest one is kept in the header). Each live slot holds one reference
// to its pick: writing a member takes one, a member leaving the set gives it back.
//
// The display services the sets call (highlight, redraw, extents, marker points) come through the hook
// record SelectionSetHooks, which the display installs; without it they do nothing.
//
// Every set's stream is a temporary file of its own, opened through TempFileOpenNamed (editing_hooks.h)
// under a name made from kSelSetFileNameTemplate and a process-wide counter; without an application it is
// an anonymous temporary stream. A set whose file could not be opened counts as closed; appending to or
// writing into a closed set is a fatal file error, never a write through a null stream.
//
// 64-bit: the member keeps the 16-byte layout, with 32-bit tokens where pointers stood. The stream's pages
// swap only into the program's private directory; it is never read back after the set is released.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

struct PagedFile;
struct PickInfo;
struct Viewport;
struct ViewportSetNode;
struct SelSetIndex;

// ---- Records ----------------------------------------------------------------------------------------------

// One member, 16 bytes in the stream in this order (written field by field, little-endian).
struct SelectionMember {
    std::uint32_t viewports = 0;  // viewport-set token: where the entity is highlighted; 0 = not highlighted
    ObjectId entity = 0;          // 0 = deleted slot; 1..6 are step markers in a selection history
    std::uint32_t pick = 0;       // pick-information token, or 0
    std::uint32_t spare = 0;      // kept as found
};
constexpr int kSelSetMemberSize = 16;

// The header: five words, then the index beside the stream (owned with the stream).
struct SelectionSet {
    PagedFile* file;
    std::int32_t count;          // slots in the stream, live and deleted
    std::int32_t cursor;         // the slot sequential reading takes next
    std::int32_t unique;         // 1: no two live members are equal
    std::int32_t lowestDeleted;  // the lowest deleted slot, or -1
    SelSetIndex* index;
};

// Step markers of a selection history set.
constexpr ObjectId kSelStepBegin = 1;
constexpr ObjectId kSelStepEnd = 2;
constexpr ObjectId kSelStepAddedBegin = 3;
constexpr ObjectId kSelStepAddedEnd = 4;
constexpr ObjectId kSelStepRemovedBegin = 5;
constexpr ObjectId kSelStepRemovedEnd = 6;

// The member file's base name: the template formatted with the counter (at most kSelSetFileNameMax
// characters for every 32-bit value), and the counter's first value.
inline constexpr const char* kSelSetFileNameTemplate = "dfs%08x";
constexpr int kSelSetFileNameMax = 11;
constexpr std::uint32_t kSelSetFileCounterStart = 1;

// Fatal codes of the set module (the report ends the program with exit code 1).
constexpr int kSelSetFatalNoFile = 0;  // emptying a set without a stream
constexpr int kSelSetFatalRead = 1;    // a positioned slot read short
constexpr int kSelSetFatalWrite = 2;   // an overwrite written short
constexpr int kSelSetFatalAppend = 4;  // an append written short

// Operations of SelSetForEach.
constexpr int kSelSetOpRedraw = 1;
constexpr int kSelSetOpErase = 2;
constexpr int kSelSetOpHighlight = 3;
constexpr int kSelSetOpUnhighlight = 4;

// The member's viewport set and pick (null for 0 or a stale token), and a member made from them.
ViewportSetNode* SelSetMemberViewports(const SelectionMember& member);
PickInfo* SelSetMemberPick(const SelectionMember& member);
SelectionMember SelSetMemberMake(ViewportSetNode* viewports, ObjectId entity, PickInfo* pick);

// ---- The display services ---------------------------------------------------------------------------------

struct SelectionSetHooks {
    // One entity highlighted in the viewports of a set (fromList as EntityHighlightIn), unhighlighted there,
    // highlighted again in the current viewport from its list, highlighted in the current viewport (→ the
    // set used), redrawn, erased.
    void (*highlightIn)(ObjectId entity, ViewportSetNode* node, int fromList) = nullptr;
    void (*unhighlight)(ObjectId entity, ViewportSetNode* node) = nullptr;
    void (*rehighlight)(ObjectId entity) = nullptr;
    ViewportSetNode* (*highlight)(ObjectId entity) = nullptr;
    void (*redraw)(ObjectId entity) = nullptr;
    void (*erase)(ObjectId entity) = nullptr;
    // The node of every viewport.
    ViewportSetNode* (*viewportSetAll)() = nullptr;
    // Grows box {x min, y min, x max, y max} by the screen pixels that the entity and its sub-entities
    // cover in the current viewport, from their display lists.
    void (*extentsGrow)(ObjectId entity, std::int32_t box[4]) = nullptr;
    // Adds the entity's marker points in the current space to the marker index → 1 when it did, 0 on failure.
    int (*markerPointsInSpace)(ObjectId entity) = nullptr;
    // Removes the entity's marker points from the index and the screen.
    void (*markersRemove)(ObjectId entity) = nullptr;
};
// Installs the record → the previous one.
SelectionSetHooks SelectionSetHooksInstall(const SelectionSetHooks& hooks);

// ---- Life and basic access --------------------------------------------------------------------------------

// A new empty set in the header (its old contents are not looked at) → the stream (null when none could be
// opened: the set then counts as closed).
PagedFile* SelSetCreate(SelectionSet* set);
// A zeroed header with SelSetCreate run on it; SelSetDelete frees it (null is ignored).
SelectionSet* SelSetNew();
void SelSetDelete(SelectionSet* set);
// 1 when the set has no stream.
int SelSetIsClosed(const SelectionSet* set);
inline int SelSetNotOpen(const SelectionSet* set) {
    return SelSetIsClosed(set);
}
// 1 for null, no slots, or only deleted slots; else 0.
int SelSetIsEmpty(const SelectionSet* set);
// The next live member after slot *cursor (start at -1) → 0 with *cursor its slot, or -1 past the last.
int SelSetNext(SelectionSet* set, std::int32_t* cursor, SelectionMember* member);
// Slot i as it is (deleted or not) → 0, or -1 outside 0 .. count - 1. A short read is fatal (code 1).
int SelSetReadEntry(SelectionSet* set, std::int32_t i, SelectionMember* member);
// Room for more members of entities the set does not hold yet, so that adding them never regrows its look-up
// table (a selection step knows how many it is about to add). Nothing else changes.
void SelSetReserve(SelectionSet* set, std::int32_t more);
// Releases every live member, discards the stream, header {null, 0, 0, 1, -1}.
void SelSetFree(SelectionSet* set);
// Empties the set and keeps its stream; mode non-zero unhighlights every member that has viewports first.
// A set without a stream is fatal (code 0).
void SelSetFreeRestore(SelectionSet* set, int mode);
// Operation 1..4 on every live member (redraw, erase, highlight, unhighlight); restamp: each member's
// viewports become all viewports first. → -1.
int SelSetForEach(SelectionSet* set, int operation, int restamp);
// The member unhighlighted as SelSetForEach's operation 4 does it (nothing when it has no viewports), for
// a caller that reads the members in a pass of its own.
void SelSetMemberUnhighlight(const SelectionMember& member);
// When a member's marker points can be shown, removes the marker points of every member → 0; else 1.
int SelSetFlushIfMarked(SelectionSet* set);

// ---- Set operations ---------------------------------------------------------------------------------------

// dst takes src's header (and stream); src becomes {null, 0, 0, 1, -1}. A stream dst still had is freed.
void SelSetMove(SelectionSet* dst, SelectionSet* src);
// dst's members replaced by copies of src's live members (each with its own pick reference). Mode 0 and
// mode 1 copy alike.
void SelSetCopy(SelectionSet* dst, SelectionSet* src);
void SelSetCopyEx(SelectionSet* dst, SelectionSet* src);
// dst = a, then every entity of b added uniquely (no pick, no viewports, no highlight) → -1.
int SelSetUnion(SelectionSet* dst, SelectionSet* a, SelectionSet* b);
// dst = a, then every member of b removed (without unhighlighting) → -1.
int SelSetSubtract(SelectionSet* dst, SelectionSet* a, SelectionSet* b);
// Adds the entity unless a plain pick of it is a member → the slot, or -1 when nothing was added.
std::int32_t SelSetAddUnique(SelectionSet* set, ObjectId entity, ViewportSetNode* viewports, int highlight);
// Appends {viewports, entity, pick} (highlighted first when highlight) → the slot. The caller keeps its
// pick reference.
std::int32_t SelSetAdd(SelectionSet* set, ObjectId entity, ViewportSetNode* viewports, PickInfo* pick,
                       int highlight);
// Appends a member after the last slot, retaining its pick → the slot. A set without a stream and a short
// write are fatal (code 4).
std::int32_t SelSetAppend(SelectionSet* set, const SelectionMember& member);
// Overwrites slot i (retains the new member, releases the old) → 0, or -1 outside the slots. A set without
// a stream and a short write are fatal (code 2).
int SelSetWriteAt(SelectionSet* set, std::int32_t i, const SelectionMember& member);
// Removes the last member equal to the given one → its slot, or -1.
std::int32_t SelSetRemove(SelectionSet* set, const SelectionMember& member, int unhighlight);
// Removes slot i: unhighlighted first when asked (sparing the viewports equal members still show); the
// last slot shrinks the count, any other becomes deleted. → 0, or -1 outside the slots.
int SelSetRemoveAt(SelectionSet* set, std::int32_t i, int unhighlight);
// Undoes the last step recorded in history → 0, or 1 when history ran empty first.
int SelSetUndoStep(SelectionSet* set, SelectionSet* history, int highlight);
// Clears the unique flag → set.
SelectionSet* SelSetMarkMayDuplicate(SelectionSet* set);
// With the unique flag 0: keeps the first of each group of equal members, in order; unique flag 1.
void SelSetDedupe(SelectionSet* set);
// The equality of members: same entity, and the same pick, or picks neither of which is nested (kind 7;
// none counts as plain), or nested picks with equal name paths. 1 or 0.
int SelSetMembersEqual(const SelectionMember& a, const SelectionMember& b);
// The first live member equal to the given one → its slot, or -1; SelSetContains → 1 or 0.
std::int32_t SelSetFind(SelectionSet* set, const SelectionMember& member);
int SelSetContains(SelectionSet* set, const SelectionMember& member);
// The number of live members.
std::int32_t SelSetCount(const SelectionSet* set);
// The n-th live member (from 0) → its slot, or -1.
std::int32_t SelSetMemberAt(SelectionSet* set, SelectionMember* member, std::int32_t n);
// Walks backwards from the end (start with -1) → 0 with *cursor the slot, non-zero past the front.
int SelSetReadBackward(SelectionSet* set, std::int32_t* cursor, SelectionMember* member);
// Sequential reading: rewind (→ 0, or -1 without a stream or slots), then read the live members in order
// (→ 0, or -1 at the end). Shares the stream position with the indexed operations: rewind first, and do no
// indexed access until the walk is over.
int SelSetRewind(SelectionSet* set);
int SelSetReadNext(SelectionSet* set, SelectionMember* member);
// Highlights every member in the current viewport that is not highlighted there yet → 1 when any changed.
int SelSetHighlightCurrentView(SelectionSet* set);
// The screen-pixel box the members cover in the current viewport → 0, or -1 when nothing is drawn.
int SelSetExtents(SelectionSet* set, std::int32_t box[4]);
// Called by commands when their object selection starts and ends; they do nothing.
void SelectionBeginHook();
void SelectionEndHook(SelectionSet* set);

}  // namespace drafter
