/*
 * Keeps key objects in ascending order in a skip list, where level 0 links every entry and the
 * higher levels link fewer, so that a search can skip ahead. SkipListMapSearch is the common step
 * of look-up, insert and remove: it leaves the node found, or the predecessor at each level, in a
 * state on the caller's stack, and the caller relinks from that state at once, before the map
 * changes again. SkipListMapInit must supply the head node first. Nodes have a fixed number of
 * links, so the map gains height by replacing its head, and SkipListMapRebuild restores regular
 * spacing after many changes.
 */
#include "foundation/skip_list_map.h"

#include <bit>
#include <new>

#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

namespace {

// A node with `levels` null links; null when allocation fails.
SkipListNode* NodeNew(std::uint32_t levels) {
    auto* node = static_cast<SkipListNode*>(MemAllocObject(sizeof(SkipListNode)));
    if (!node) return nullptr;
    auto* links = static_cast<SkipListNode**>(MemAllocObject(sizeof(SkipListNode*) * levels));
    if (!links) {
        // The node does not own the links yet, so it is released alone here.
        MemFreeObject(node);
        return nullptr;
    }
    // SkipListMapInsert relies on these nulls: when a taller node becomes the head, only the old
    // levels are copied and the new top levels must already read as ended.
    for (std::uint32_t i = 0; i < levels; ++i) links[i] = nullptr;
    node->value = 0;
    node->key = nullptr;
    node->next = links;
    node->levels = levels;
    return node;
}

// Frees the node's links, its key (deleting destructor) and the node.
void NodeFree(SkipListNode* node) {
    if (!node) return;
    delete node->key;
    MemFreeObject(node->next);
    MemFreeObject(node);
}

}  // namespace

int SkipListMapInit(SkipListMap* map) {
    // Nodes already in the map are not freed here; a map in use must go through
    // SkipListMapFreeNodes first or they leak.
    map->topLevel = 0;
    map->count = 0;
    map->insertCounter = 0;
    map->insertsSinceRebuild = 0;
    // One link matches top level 0, which keeps the rule that the head has topLevel + 1 links.
    map->head = NodeNew(1);
    return map->head ? 1 : 0;
}

SkipListMap* SkipListMapNew() {
    auto* map = static_cast<SkipListMap*>(MemAllocObject(sizeof(SkipListMap)));
    if (!map) return nullptr;
    // The allocated memory is raw, so the header is constructed in place before its fields are
    // used.
    new (map) SkipListMap();
    if (!SkipListMapInit(map)) {
        MemFreeObject(map);
        return nullptr;
    }
    return map;
}

void SkipListMapDelete(SkipListMap* map) {
    if (!map) return;
    SkipListMapFreeNodes(map);
    MemFreeObject(map);
}

// Moves right while the search key is greater and drops a level when the next node is absent,
// equal or greater. A drop stores the node it left from in pred, which is what insert and remove
// relink.
int SkipListMapSearch(SkipListMap* map, const ObjectBase* key, int allLevels, SkipListSearchState* state) {
    state->map = map;
    state->current = map->head;
    state->highestMatch = -1;
    // The state is filled in before this test, so a miss on a map without a head still leaves
    // defined fields.
    if (!map->head || !key) return 0;
    SkipListNode* remembered = nullptr;
    SkipListNode* found = nullptr;
    int result = 2;  // no comparison yet
    SkipListNode* current = map->head;
    // The level is signed because the loop ends by passing below 0, which an unsigned counter
    // could not do.
    for (int level = static_cast<int>(map->topLevel); level >= 0; --level) {
        for (;;) {
            SkipListNode* s = current->next[level];
            if (!s) {
                state->pred[level] = current;
                break;
            }
            // A node is compared once while it stays the node looked at; only the search key's compare
            // is trusted.
            if (s != remembered) {
                result = key->Compare(s->key);
                remembered = s;
            }
            if (result == 0) {
                // Levels are walked downwards, so the first match is the node's own top level;
                // SkipListMapRemove unlinks from there down.
                if (state->highestMatch == -1) state->highestMatch = level;
                found = s;
                if (!allLevels) {
                    state->current = s;
                    return 1;
                }
                state->pred[level] = current;
                break;
            }
            // Only -1 means that the search key comes first. Any other non-zero result moves on
            // past the node, so a key class must return exactly -1 for "less".
            if (result == -1) {
                state->pred[level] = current;
                break;
            }
            current = s;
        }
    }
    // A node found higher up is also linked at level 0, so the last result is 0 exactly when the
    // key is present.
    if (allLevels && result == 0) {
        state->current = found;
        return 1;
    }
    state->current = current;
    return 0;
}

std::uint32_t SkipListMapGet(SkipListMap* map, const ObjectBase* key) {
    SkipListSearchState state;
    return SkipListMapSearch(map, key, 0, &state) ? state.current->value : 0;
}

int SkipListMapContains(SkipListMap* map, const ObjectBase* key) {
    SkipListSearchState state;
    return SkipListMapSearch(map, key, 0, &state);
}

SkipListNode* SkipListMapFindNode(SkipListMap* map, const ObjectBase* key) {
    SkipListSearchState state;
    return SkipListMapSearch(map, key, 0, &state) ? state.current : nullptr;
}

std::uint32_t SkipListMapInsert(SkipListMap* map, ObjectBase* key, std::uint32_t value) {
    if (!key || !map->head) return 0;
    SkipListSearchState state;
    // A miss walks every level, so the predecessors of all levels are recorded.
    if (SkipListMapSearch(map, key, 0, &state)) {
        std::uint32_t old = state.current->value;
        state.current->value = value;
        return old;
    }
    std::uint32_t c = map->insertCounter;
    // The trailing 1 bits give the level: counter 0 gives 0, 1 gives 1, 2 gives 0 and 3 (binary
    // 11) gives 2.
    std::uint32_t level = static_cast<std::uint32_t>(std::countr_one(c));
    SkipListNode* node = NodeNew(level + 1);
    if (!node) return 0;
    // The counters move only after the node exists, so a failed allocation leaves the map as it
    // was.
    map->insertCounter = (c + 1) & kSkipListCounterMask;
    map->insertsSinceRebuild += 1;
    map->count += 1;

    SkipListNode* receiving = node;
    SkipListNode* oldHead = map->head;
    if (level > map->topLevel) {
        // The new node becomes the head with a copy of the old head's links; the old head node, which
        // has old top + 1 links, receives the entry.
        for (std::uint32_t j = 0; j <= map->topLevel; ++j) node->next[j] = oldHead->next[j];
        map->head = node;
        // Here the entry gets the old top level, not the computed one. With counter 1 and top
        // level 0, a two-link node becomes the head, the old one-link head takes the key at level
        // 0, and the top level rises to 1.
        receiving = oldHead;
        level = map->topLevel;
        map->topLevel = node->levels - 1;
    }
    receiving->key = key;
    receiving->value = value;
    for (std::uint32_t j = 0; j <= level; ++j) {
        SkipListNode* pred = state.pred[j];
        // The search ran before the head was swapped, so a recorded predecessor may be the old
        // head. That node now holds the entry and would be linked to itself; the new head stands
        // in its place.
        if (pred == receiving) pred = map->head;
        receiving->next[j] = pred->next[j];
        pred->next[j] = receiving;
    }
    return 0;
}

std::uint32_t SkipListMapRemove(SkipListMap* map, const ObjectBase* key) {
    SkipListSearchState state;
    if (!SkipListMapSearch(map, key, 1, &state)) return 0;
    SkipListNode* node = state.current;
    // The node is linked at levels 0 to highestMatch only; predecessors recorded above that do not
    // point to it.
    for (int j = 0; j <= state.highestMatch; ++j) state.pred[j]->next[j] = node->next[j];
    map->count -= 1;
    // The value is read before the node that holds it is freed.
    std::uint32_t value = node->value;
    NodeFree(node);
    return value;
}

int SkipListMapRebuild(SkipListMap* map, int force) {
    if (!map->head) return 0;
    // With top level 3, an unforced rebuild waits until 6 new keys have been inserted.
    if (!force && 2 * map->topLevel > map->insertsSinceRebuild) return 0;
    SkipListMap fresh;
    if (!SkipListMapInit(&fresh)) return 0;
    for (SkipListNode* node = map->head->next[0]; node; node = node->next[0]) {
        // Keys arrive in ascending order; the fresh map takes each over, so the old node must not delete
        // it. A key the fresh map did not take (no memory for its node) goes with its old node.
        std::uint32_t before = fresh.count;
        // The return value is 0 whether or not the key was taken, so the count is what tells the
        // two apart.
        SkipListMapInsert(&fresh, node->key, node->value);
        if (fresh.count != before) node->key = nullptr;
    }
    // Frees the old head and nodes; the keys handed over were set to null above and survive.
    SkipListMapFreeNodes(map);
    map->topLevel = fresh.topLevel;
    map->count = fresh.count;
    map->insertCounter = fresh.insertCounter;
    // The header is a plain struct without a destructor, so the nodes pass to map by copying the
    // head pointer.
    map->head = fresh.head;
    map->insertsSinceRebuild = 0;
    return 1;
}

// The counters keep their values, but without a head searches and inserts return 0 and the dump
// stops after its first line.
void SkipListMapFreeNodes(SkipListMap* map) {
    SkipListNode* node = map->head;
    while (node) {
        // The link must be read before the node holding it is freed.
        SkipListNode* next = node->next[0];
        NodeFree(node);
        node = next;
    }
    map->head = nullptr;
}

void SkipListMapDump(const SkipListMap* map) {
    ErrorLogf("SkipListMap: top level %u, count %u, insert counter %u, inserts since rebuild %u\n",
              map->topLevel, map->count, map->insertCounter, map->insertsSinceRebuild);
    if (!map->head) return;
    for (int level = static_cast<int>(map->topLevel); level >= 0; --level) {
        ErrorLogf("level %d:\n", level);
        for (SkipListNode* node = map->head->next[level]; node; node = node->next[level]) {
            ErrorLogf("  ");
            if (node->key)
                node->key->Print();
            else
                ErrorLogf("(no key)");
            ErrorLogf(" -> %u\n", node->value);
        }
    }
}

// ---- SkipListIter ---------------------------------------------------------------------------------

DRAFTER_DEFINE_CLASS(SkipListIter, "SkipListIter", kRootClassName)

SkipListIter::SkipListIter(SkipListMap* m) : map(m), node(m && m->head ? m->head->next[0] : nullptr) {}

// Reads the current node's link, so that node must not be removed, nor the map rebuilt, before the
// step. Inserts do not disturb the walk, since existing entries keep their nodes. Past the end it
// stays there and returns 0.
int SkipListIter::Next() {
    if (node) node = node->next[0];
    return Valid();
}

void SkipListIter::Print() const {
    if (!node) {
        ErrorLogf("SkipListIter: past the end\n");
        return;
    }
    ErrorLogf("SkipListIter: ");
    if (node->key) node->key->Print();
    ErrorLogf(" -> %u\n", node->value);
}

}  // namespace drafter
