// Per-viewport entity words, the changed-entity list and the space marks.
//
// The display keeps one 32-bit word per entity and viewport: where the entity stands in that viewport's
// display list. The overall paper view keeps it in the entity's own access data (its second word); every
// other viewport in its word file, one word per entity at 4 x the entity's creation order number
// (entity_access_data.h reads and writes the slots). A viewport's file exists from ViewportWordsCreate,
// when the viewport is placed on the screen, to ViewportWordsClose, when it is deleted.
//
// The changed-entity list collects the entities to update at the next regeneration, which empties it
// with ChangedEntitiesFlush. SpacesApplyFlag marks the entity lists of the two space block records, so
// that an entity's owner list tells whether the entity lies in a space (EntityInSpace).
//
// Seek, read and write failures on a word file end the program through the fatal-error exit.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

struct Viewport;

// ---- Word files
// --------------------------------------------------------------------------------------------

// The word file name of a viewport number (a name of this program's own; the file lives in the private
// temporary folder).
constexpr const char* kViewportWordFileFormat = "vpwords%d";

// For the viewport: opens a temporary file by name (the application's TempFileOpenNamed; an unnamed
// temporary stream without an application), gives it to the viewport and writes a zero word for every
// order number handed out so far → 0, or 6 when the file cannot be made or filled (no file then).
int ViewportWordsCreateFor(Viewport* viewport);
// The same for the current viewport (nothing without one).
int ViewportWordsCreate();
// Closes and deletes the current viewport's file.
void ViewportWordsClose();

// ---- Words ----------------------------------------------------------------------------------------------

// The display-list state the words are set from (the display installs it). overallValue: the word of the
// overall paper view; flags: 0x02 leaves bit 30 of the access word alone, 0x20 sets it (else cleared);
// position: the current display-list position of a viewport. Null members answer 0.
struct DisplayListStateHooks {
    std::uint32_t (*overallValue)() = nullptr;
    std::uint32_t (*flags)() = nullptr;
    std::uint32_t (*position)(Viewport* viewport) = nullptr;
    // Told the word a viewport had before it is cleared: the chunk it named is no longer the entity's.
    void (*retire)(Viewport* viewport, std::uint32_t word, ObjectId id) = nullptr;
};
DisplayListStateHooks DisplayListStateHooksSet(const DisplayListStateHooks& hooks);
constexpr std::uint32_t kDisplayStateKeepFlag = 0x02;
// A position or overall value that leaves the viewport's word as it is (the viewport did not draw the entity).
constexpr std::uint32_t kViewportWordKeep = 0xFFFFFFFFu;
constexpr std::uint32_t kDisplayStateFlagBit = 0x20;

// The entity's word in the current viewport's file, into out → the word (0 for an id without access
// data or without a current viewport).
std::uint32_t EntityViewportWord(std::uint32_t* out, ObjectId id);
// The overall word from the display-list state, bit 30 of the access word by its flags, then the word of
// every other viewport from its display-list position.
void EntityViewportWordsSet(ObjectId id);
// The entity's word set to 0 in every viewport (the overall paper view's in its access data).
void EntityViewportWordsClear(ObjectId id);
// Unless the current entity is a sequence end: its words cleared from firstViewport on, then the display
// word of the current entity's access record.
void CurrentEntityViewportWordsClear(Viewport* firstViewport);

// ---- The changed-entity list -----------------------------------------------------------------------------

struct ChangedEntityNode {
    ChangedEntityNode* next;
    ObjectId id;
};
struct ChangedEntityList {
    ChangedEntityNode* head;
    ChangedEntityNode* tail;
    std::int32_t count;
};
ChangedEntityList& ChangedEntities();
// Appends the id (the changed-entity collection) → 0, or 6 when memory runs out. The nodes belong to the
// list (they are carved from its own blocks): only ChangedEntitiesFlush and ChangedEntitiesDiscard free them.
int ChangedEntityAdd(ObjectId id);
// Empties the list and frees its nodes without updating any entity.
void ChangedEntitiesDiscard();
// The entity update the flush runs on each entity that still exists (the commands install it).
using EntityUpdateFromAttributesHook = void (*)(ObjectId id);
EntityUpdateFromAttributesHook EntityUpdateFromAttributesHookSet(EntityUpdateFromAttributesHook hook);
// Every node in order: the update for an entity that still exists. The list ends empty, its nodes freed.
void ChangedEntitiesFlush();

// ---- Space marks ----------------------------------------------------------------------------------------

// Marks the entity lists of the paper-space and model-space block records of the current drawing as space
// lists (walkEntities kept with the mark). Nothing without a current drawing, for a missing space, or for
// a space of a damaged drawing whose record does not open or holds no list.
void SpacesApplyFlag(int walkEntities);

}  // namespace drafter
