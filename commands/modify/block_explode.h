// Block reference explode (message group 164): a block reference replaced by copies of its block's
// entities, placed by the reference's insertion point, normal, scales and rotation.
//
// An entity whose class cannot take the reference's transform (a circle under unequal scales, a text
// under a scale that is not uniform in its plane) stays behind: when some entities explode and others do
// not, the reference survives and points to a new anonymous block holding only those left behind; when
// none explodes, nothing changes. Vertices, attributes and sequence ends come out with their owners but
// never count as parts.
//
//     if (ExplodeBlockReference(reference, nullptr) == 0) ...   // nothing could be exploded
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

struct SelectionSet;

// ---- Messages (group 164; items 13 to 15 are the selection report's) ------------------------------------

constexpr int kExplodeGroup = 164;
constexpr int kExplodeMsgOneLeft = 16;   // one entity was not exploded
constexpr int kExplodeMsgSomeLeft = 17;  // %d entities were not exploded

// ---- Constants ------------------------------------------------------------------------------------------

// The new anonymous block of a partial explode: its name template and table flags (drawing files: never
// change), the null header and end entries and the flag word.
inline constexpr const char* kExplodeBlockName = "*U";
constexpr std::uint8_t kExplodeBlockFlags = 0x01;
constexpr std::int32_t kExplodeNoEntity = -1;
constexpr std::int16_t kExplodeFlagWord = -1;
// The results.
constexpr int kExplodeDone = 1;
constexpr int kExplodeNothing = 0;

// ---- Operations -----------------------------------------------------------------------------------------

// Explodes the block reference (see the head of this file) → 1, or 0 when entities failed and none
// exploded. parts (may be null) receives the top-level entities made.
int ExplodeBlockReference(ObjectId reference, SelectionSet* parts);
// When the reference is the current entity: its block's entities appended and added to target (those
// the transform refuses dropped without a message), drawn (attribute definitions and attributes not);
// the reference is not changed.
void ExplodeBlockReferenceInto(ObjectId reference, SelectionSet* target);

// ---- Helpers the insertion commands share ---------------------------------------------------------------

// The block record's id at a block-table index (null for a bad index).
ObjectId BlockIdOfIndex(int index);
// The id the entity reader stands on after an append or a read, else the current entity's.
ObjectId ReaderOrCurrentId();
// Erases an entity through the object layer (a complex entity takes its sub-entities with it).
void EraseById(ObjectId id);
// Every block reference of the drawing (in the spaces and in every block) that names the block-table index
// from is turned to the index to → the count.
int BlockReferencesRepoint(int from, int to);

}  // namespace drafter
