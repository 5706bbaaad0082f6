// Redraw, erase and highlight of one entity from the display lists.
//
// After a regeneration an entity is shown again, erased or highlighted without touching the others: its
// chunk is replayed from each viewport's display list with the screen flags of the mode set. A complex
// entity (a polyline, a block reference with attributes) is handled part by part: its header and every
// sub-entity up to, not including, its sequence end. The entity reader stands where it stood before.
//
//     EntityRedraw(id);                              // mode 1 in every viewport that shows it
//     ViewportSetNode* node = EntityHighlight(id);   // mode 3 in the current viewport only
//     EntityUnhighlight(id, node);                   // mode 4 in the same viewports
//
// Modes: 1 redraw, 2 erase, 3 highlight, 4 unhighlight, 5 redraw and erase flags together. Highlighting is
// limited to the viewports of a viewport set (HighlightNode).
//
// NamePathTrack applies the item the display-list reader returned last to a NamePath, so that a pick inside
// block references learns the levels above the picked entity while its chunk is replayed.
#pragma once

#include <cstdint>

#include "database/entity/entity_access.h"
#include "foundation/object_id.h"

namespace drafter {

struct ViewportSetNode;
struct NamePath;

// ---- Modes and state ------------------------------------------------------------------------------------

constexpr int kEntityModeRedraw = 1;
constexpr int kEntityModeErase = 2;
constexpr int kEntityModeHighlight = 3;
constexpr int kEntityModeUnhighlight = 4;
constexpr int kEntityModeRedrawErase = 5;

// The viewport set the next highlight or unhighlight step draws in.
extern ViewportSetNode* HighlightNode;

// The last structure-marker value the display-list reader met (display_list.h: LastMarkerValue).
std::int32_t LastMarkerValueGet();
void LastMarkerValueSet(std::int32_t value);

// ---- Walking the parts of an entity ---------------------------------------------------------------------

// A step on one part: answers 0 or -1 (the chunk ended) when it went on, a positive value to stop the walk.
// The record of the walked entity itself holds only its kind bits and list position word (what a replay of
// its chunk reads); a sub-entity's record is filled whole.
using EntityPartStep = int (*)(EntityAccessRecord* record, ObjectId part, int mode);
using EntityPartStepEx = int (*)(EntityAccessRecord* record, ObjectId part, int mode, int a, int b);

// Opens the entity at the reader and runs step on it; a complex entity goes on with each sub-entity until a
// step stops or the sequence end is read (not processed). clearIndex: each part's display index is cleared
// in every viewport after its step. A null step only clears. The reader is put back.
void ForEachEntityPart(ObjectId entity, EntityPartStep step, int mode, int clearIndex);
void ForEachEntityPartEx(ObjectId entity, EntityPartStepEx step, int mode, int clearIndex, int a, int b);
void EntityDisplayIndexClear(ObjectId entity);

// ---- Redraw and erase -------------------------------------------------------------------------------------

void EntityRedraw(ObjectId entity);
void EntityErase(ObjectId entity);
// Erases and clears the display index.
void EntityEraseMarked(ObjectId entity);
// The entity opened into a record of its own, erased, its display index cleared (no walk of its parts).
void EntityEraseLoaded(ObjectId entity);
// The current entity (its access record and id) erased.
void CurrentEntityErase();

// ---- Highlight --------------------------------------------------------------------------------------------

// In the current viewport only → the set it used.
ViewportSetNode* EntityHighlight(ObjectId entity);
void EntityUnhighlight(ObjectId entity, ViewportSetNode* node);
// fromList 0: EntityHighlight in the given set. Else, only when the set holds the current viewport: the
// entity highlighted again there from its list.
void EntityHighlightIn(ObjectId entity, ViewportSetNode* node, int fromList);
// Highlighted again in the current viewport from its list.
void EntityRehighlight(ObjectId entity);
ViewportSetNode* CurrentEntityHighlight();
void CurrentEntityUnhighlight(ViewportSetNode* node);
// An entity given as a loaded access record (and its id, which finds its chunk in the viewports whose
// position words live in the word files).
ViewportSetNode* RecordHighlight(EntityAccessRecord* record, ObjectId entity);
void RecordUnhighlight(EntityAccessRecord* record, ObjectId entity, ViewportSetNode* node);
// Limited to the items after a sub-entity marker whose value lies in [a, b] (before any marker the value is
// 0).
ViewportSetNode* EntityHighlightAt(ObjectId entity, int a, int b);
void EntityUnhighlightAt(ObjectId entity, ViewportSetNode* node, int a, int b);

// ---- From the list ----------------------------------------------------------------------------------------

// The entity opened into a record, then its chunk replayed in the current viewport.
int EntityRedrawFromList(ObjectId entity, int mode);
// The chunk of the entity in the current viewport replayed with the screen flags of the mode → the last
// read result (-1 at the end of the chunk).
int EntityRedrawFromListCore(EntityAccessRecord* record, ObjectId entity, int mode);
// The same drawing only the items the filter (a, b) accepts.
int EntityRedrawFromListFiltered(EntityAccessRecord* record, ObjectId entity, int mode, int a, int b);

// ---- Name paths -------------------------------------------------------------------------------------------

// The item the reader returned last applied to the path: its marker code and the entity the reader holds for
// the current viewport. Items that are not markers change nothing.
void NamePathTrack(NamePath* path);

}  // namespace drafter
