// The handle table: a database's map from Handle64 to HandleNode, with its node blocks and the iterator
// over all its nodes in handle order.
//
// Handles with high word 0 go through a tree of three 256-way pointer arrays (bits 24-31, 16-23, 8-15 of
// the low word) to a leaf of 256 handles; other handles first go down four 256-way levels by the bytes of
// the high word (most significant first) to such a low-word tree. A leaf holds a presence bitmap and 32
// pointers, each to a run of 8 consecutive nodes in a node block. Nodes are never freed while the table
// lives; destroying the table frees the trees and all node blocks at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/handle_node.h"

namespace drafter {

constexpr int kHandleTreeFanout = 256;  // pointers in a tree array (64-bit: 2048 bytes an array)
constexpr int kHandleLeafRuns = 32;

struct HandleLeaf {
    std::uint8_t present[32];           // bit i of byte j: low byte 8j + i present
    HandleNode* runs[kHandleLeafRuns];  // run j: the nodes of low bytes 8j..8j+7
};

// A 256-way pointer array of either tree.
struct HandleTreeArray {
    void* slots[kHandleTreeFanout];
};

// Index of a table's open blocks by base (handle_table.cpp), so that finding the block for a new run
// does not walk the open list.
struct HandleOpenBlockIndex;

struct HandleTable {
    ApiDatabase* database;        // first word: the database's public object
    HandleTreeArray* highRoot;    // handles whose high word is not 0
    HandleTreeArray* lowRoot;     // handles whose high word is 0
    HandleNodeBlock* openBlocks;  // blocks with free runs
    HandleNodeBlock* fullBlocks;  // blocks whose 15 runs are handed out
    BlockPool blockPool;          // node blocks: 2048-byte items, aligned to 2048, 15 a chunk
    std::size_t nodeCount;
    HandleOpenBlockIndex* openIndex;  // made once the open list is long; null until then
};

// Stores the database, clears roots and lists, sets up the block pool, node count 0.
void HandleTableInit(HandleTable* table, ApiDatabase* database);
// Frees every tree array and leaf, then every node block (their ids then find no node).
void HandleTableDestroy(HandleTable* table);
// The node of the handle, or null (no leaf, or presence bit clear). Never fails.
HandleNode* HandleTableLookup(const HandleTable* table, const Handle64& handle);
// Lookup; when absent, HandleTableCreate.
int HandleTableFindOrCreate(HandleTable* table, const Handle64& handle, HandleNode** out);
// Makes the node of the handle: 0, 6 (out of memory) or 11 (the invalid handle). The presence bit is set
// without testing it, so creating an existing handle counts it again: use find-or-create where the handle
// may exist.
int HandleTableCreate(HandleTable* table, const Handle64& handle, HandleNode** out);

// ---- Iterator over all nodes of a table ------------------------------------------------------------

// Levels 0-3: the high-word tree; levels 4-6: a low-word tree (level 6 arrays hold leaves).
constexpr int kIdSetIterLevels = 7;

struct IdSetIterator {
    HandleTable* table;
    int position[kIdSetIterLevels];  // 0..255; 256 exhausted; -1 before the first
    HandleTreeArray* array[kIdSetIterLevels];
    HandleLeaf* leaf;
    int bit;    // 0..255 in the leaf; 256 when done
    int phase;  // 0: the tree of high word 0; 1: the high-word tree; 2: done
};

// A new iterator, rewound: 0, or 6 when out of memory.
int IdSetIterCreate(HandleTable* table, IdSetIterator** out);
// Frees the iterator (the deleting destructor).
void IdSetIterDestroy(IdSetIterator* iter);
// Starts again at the first node (ascending handles, high word 0 first).
void IdSetIterRewind(IdSetIterator* iter);
void IdSetIterNext(IdSetIterator* iter);
int IdSetIterDone(const IdSetIterator* iter);
// The current node, null when done.
HandleNode* IdSetIterCurrent(const IdSetIterator* iter);

}  // namespace drafter
