// SkipListMap: the ordered index of the foundation, from key objects (as a rule TextStrings) to a
// 32-bit value, kept in order by the keys' own Compare.
//
// Node heights are not random: a new node gets as many levels as the insert counter has trailing 1 bits
// (plus one), so inserts 0, 1, 2, 3, ... get levels 0, 1, 0, 2, ... . A rebuild re-inserts every key in
// order, which leaves a perfectly regular skip list. The same inserts always give the same structure.
//
// The map trusts only the search key's Compare, never a stored key's, and compares a node at most once
// while it stays the node looked at. Nodes own their keys (freeing a node deletes its key).
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

// A node: value, owned key, and one next link per level (links 0 .. levels - 1).
struct SkipListNode {
    std::uint32_t value = 0;
    ObjectBase* key = nullptr;
    SkipListNode** next = nullptr;
    std::uint32_t levels = 0;  // number of links
};

// Room for the heights the 31-bit counter can give (at most 32 links).
constexpr int kSkipListMaxLevels = 32;
constexpr std::uint32_t kSkipListCounterMask = 0x7FFFFFFFu;

// The map header. The head is a sentinel (null key, never compared) with topLevel + 1 links.
struct SkipListMap {
    std::uint32_t topLevel = 0;
    std::uint32_t count = 0;
    std::uint32_t insertCounter = 0;        // advanced as (counter + 1) & 0x7FFFFFFF on each new key
    std::uint32_t insertsSinceRebuild = 0;  // new keys since the map was made or last rebuilt
    SkipListNode* head = nullptr;
};

// One search in progress (lives on the caller's stack).
struct SkipListSearchState {
    SkipListMap* map = nullptr;
    SkipListNode* current = nullptr;  // the node found, or the last predecessor
    int highestMatch = -1;            // highest level at which the key matched, -1 when none
    SkipListNode* pred[kSkipListMaxLevels] = {};
};

// Clears the counters and makes the head (one null link). Returns 1, or 0 when the head could not be
// allocated (the map is then unusable: every look-up answers absent).
int SkipListMapInit(SkipListMap* map);
// A new, initialised header (MemAllocObject); null when allocation fails. Free with SkipListMapDelete.
SkipListMap* SkipListMapNew();
// Frees the nodes and the header.
void SkipListMapDelete(SkipListMap* map);

// Walks from the top level down (see the source). With allLevels 0 it stops at the first match and
// returns 1 with state->current on the matching node; with allLevels 1 it records the predecessor of
// every level and returns 1 when the key is present (state->current is then the node).
int SkipListMapSearch(SkipListMap* map, const ObjectBase* key, int allLevels, SkipListSearchState* state);

// The value stored under key, or 0 when absent (a stored 0 cannot be told from absence).
std::uint32_t SkipListMapGet(SkipListMap* map, const ObjectBase* key);
int SkipListMapContains(SkipListMap* map, const ObjectBase* key);
// The node holding key, or null.
SkipListNode* SkipListMapFindNode(SkipListMap* map, const ObjectBase* key);
// Present: the old value is returned and replaced; the stored key stays and the passed one is not taken.
// Absent: the passed key object is taken over by a new node and 0 is returned. A null key, or a node
// that cannot be allocated, returns 0 and takes nothing.
std::uint32_t SkipListMapInsert(SkipListMap* map, ObjectBase* key, std::uint32_t value);
// The value stored under key (0 when absent); the node and its key object are freed. The top level is
// never lowered.
std::uint32_t SkipListMapRemove(SkipListMap* map, const ObjectBase* key);
// Re-inserts every key in order into a fresh structure. Without force nothing happens while
// 2 x top level > inserts since the last rebuild. Returns 1 when it rebuilt (every node is new: node
// pointers taken before are stale), else 0.
int SkipListMapRebuild(SkipListMap* map, int force);
// Frees every node from the head along level 0, deleting each key; the header is left without head.
void SkipListMapFreeNodes(SkipListMap* map);
// Prints the counters, then each level from the top down with each node's key and value.
void SkipListMapDump(const SkipListMap* map);

// ---- SkipListIter ---------------------------------------------------------------------------------

// A walk in key order along level 0.
class SkipListIter : public ObjectBase {
public:
    SkipListIter() = default;
    // Stands on the first node in key order.
    explicit SkipListIter(SkipListMap* map);

    ClassDescriptor* ClassDesc() const override;
    void Print() const override;

    int Valid() const { return node != nullptr ? 1 : 0; }
    int Next();  // follows the level-0 link; returns Valid()
    ObjectBase* Key() const { return node ? node->key : nullptr; }
    std::uint32_t Value() const { return node ? node->value : 0; }
    SkipListNode* Node() const { return node; }

    SkipListMap* map = nullptr;
    SkipListNode* node = nullptr;
};
DRAFTER_DECLARE_CLASS(SkipListIter)

inline int SkipListIterValid(const SkipListIter* it) {
    return it->Valid();
}
inline int SkipListIterNext(SkipListIter* it) {
    return it->Next();
}
inline ObjectBase* SkipListIterKey(const SkipListIter* it) {
    return it->Key();
}
inline std::uint32_t SkipListIterValue(const SkipListIter* it) {
    return it->Value();
}
inline SkipListNode* SkipListIterNode(const SkipListIter* it) {
    return it->Node();
}

}  // namespace drafter
