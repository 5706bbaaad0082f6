#include "database/core/handle_table.h"

#include <cstring>
#include <map>
#include <new>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// The open blocks by base. The open list holds blocks newest first (a new block goes to the head, a block
// leaves only when it is full), so the first block of the list whose range holds a handle is the newest
// of those whose base lies within kBlockHandleSpan below it: the index finds it from the bases in that
// window instead of walking the list. Each entry also keeps the block before it in the list, so that a
// full block leaves the list without a walk. Only a table's own functions change its open list.
struct HandleOpenBlockIndex {
    struct Entry {
        HandleNodeBlock* block;
        std::uint64_t serial;      // creation order
        HandleNodeBlock* previous;  // in the open list; null at the head
    };
    std::map<std::uint64_t, Entry> byBase;
    std::uint64_t nextSerial = 0;
};

namespace {

// Node indices are 16 bits: a block serves handles [base, base + 65535].
constexpr std::uint64_t kBlockHandleSpan = 65536;

HandleTreeArray* NewTreeArray() {
    auto* array = static_cast<HandleTreeArray*>(MemAllocObject(sizeof(HandleTreeArray)));
    if (array != nullptr) {
        std::memset(array, 0, sizeof(HandleTreeArray));
    }
    return array;
}

// The array in slot i of parent, made when missing; null when memory runs out.
HandleTreeArray* ChildArray(HandleTreeArray* parent, unsigned i) {
    if (parent->slots[i] == nullptr) {
        parent->slots[i] = NewTreeArray();
    }
    return static_cast<HandleTreeArray*>(parent->slots[i]);
}

void FreeLowTree(HandleTreeArray* root) {
    if (root == nullptr) {
        return;
    }
    for (void* p1 : root->slots) {
        auto* level1 = static_cast<HandleTreeArray*>(p1);
        if (level1 == nullptr) {
            continue;
        }
        for (void* p2 : level1->slots) {
            auto* level2 = static_cast<HandleTreeArray*>(p2);
            if (level2 == nullptr) {
                continue;
            }
            for (void* leaf : level2->slots) {
                if (leaf != nullptr) {
                    MemFreeObject(leaf);
                }
            }
            MemFreeObject(level2);
        }
        MemFreeObject(level1);
    }
    MemFreeObject(root);
}

// Frees a high-word tree array of the given depth (0 = root; depth 3 holds low-word tree roots).
void FreeHighTree(HandleTreeArray* array, int depth) {
    if (array == nullptr) {
        return;
    }
    for (void* p : array->slots) {
        if (p == nullptr) {
            continue;
        }
        if (depth == 3) {
            FreeLowTree(static_cast<HandleTreeArray*>(p));
        } else {
            FreeHighTree(static_cast<HandleTreeArray*>(p), depth + 1);
        }
    }
    MemFreeObject(array);
}

void UnregisterBlocks(HandleNodeBlock* block) {
    for (; block != nullptr; block = block->next) {
        HandleNodeBlockUnregister(block);
    }
}

// The leaf of the handle, or null, without making anything.
HandleLeaf* FindLeaf(const HandleTable* table, const Handle64& h) {
    HandleTreeArray* tree;
    if (h.high == 0) {
        tree = table->lowRoot;
    } else {
        tree = table->highRoot;
        for (int shift = 24; shift >= 0 && tree != nullptr; shift -= 8) {
            tree = static_cast<HandleTreeArray*>(tree->slots[(h.high >> shift) & 0xFF]);
        }
    }
    for (int shift = 24; shift >= 16 && tree != nullptr; shift -= 8) {
        tree = static_cast<HandleTreeArray*>(tree->slots[(h.low >> shift) & 0xFF]);
    }
    return tree != nullptr ? static_cast<HandleLeaf*>(tree->slots[(h.low >> 8) & 0xFF]) : nullptr;
}

bool BlockHolds(const HandleNodeBlock* block, std::uint64_t h7) {
    const std::uint64_t base = Handle64ToU64(block->base);
    return base <= h7 && h7 - base < kBlockHandleSpan;
}

void DropOpenIndex(HandleTable* table) {
    delete table->openIndex;
    table->openIndex = nullptr;
}

// The first open block whose range holds h7, with the link that points at it; null when none does.
HandleNodeBlock* FindOpenBlock(HandleTable* table, std::uint64_t h7, HandleNodeBlock*** link) {
    HandleNodeBlock* head = table->openBlocks;
    if (head != nullptr && BlockHolds(head, h7)) {
        *link = &table->openBlocks;
        return head;
    }
    if (HandleOpenBlockIndex* index = table->openIndex) {
        const std::uint64_t lowest = h7 >= kBlockHandleSpan - 1 ? h7 - (kBlockHandleSpan - 1) : 0;
        const HandleOpenBlockIndex::Entry* best = nullptr;
        for (auto it = index->byBase.upper_bound(h7); it != index->byBase.begin();) {
            --it;
            if (it->first < lowest) {
                break;
            }
            if (best == nullptr || it->second.serial > best->serial) {
                best = &it->second;
            }
        }
        if (best == nullptr) {
            return nullptr;
        }
        *link = best->previous != nullptr ? &best->previous->next : &table->openBlocks;
        return best->block;
    }
    // No index (a short list, or no memory for one): the list, from its head.
    for (HandleNodeBlock** at = &table->openBlocks; *at != nullptr; at = &(*at)->next) {
        if (BlockHolds(*at, h7)) {
            *link = at;
            return *at;
        }
    }
    return nullptr;
}

// Keeps the index in step when `block`, reached through `link`, leaves the open list.
void UnlinkOpenBlock(HandleTable* table, HandleNodeBlock* block, HandleNodeBlock** link) {
    HandleNodeBlock* successor = block->next;
    *link = successor;
    if (HandleOpenBlockIndex* index = table->openIndex) {
        auto it = index->byBase.find(Handle64ToU64(block->base));
        HandleNodeBlock* previous = it != index->byBase.end() ? it->second.previous : nullptr;
        if (it != index->byBase.end()) {
            index->byBase.erase(it);
        }
        if (successor != nullptr) {
            auto next = index->byBase.find(Handle64ToU64(successor->base));
            if (next != index->byBase.end()) {
                next->second.previous = previous;
            }
        }
    }
}

// Up to this many open blocks the list is walked; the index is made when the list grows longer.
constexpr int kOpenListWalkLimit = 8;

// Enters a block just put at the head of the open list, making the index from the list when it first
// grows past kOpenListWalkLimit. Without memory for it, the index is dropped and the list is walked.
void IndexNewOpenBlock(HandleTable* table, HandleNodeBlock* block) {
    try {
        HandleOpenBlockIndex* index = table->openIndex;
        if (index == nullptr) {
            int length = 0;
            for (HandleNodeBlock* b = table->openBlocks; b != nullptr && length <= kOpenListWalkLimit; b = b->next) {
                ++length;
            }
            if (length <= kOpenListWalkLimit) {
                return;
            }
            index = new HandleOpenBlockIndex;
            table->openIndex = index;
            std::uint64_t count = 0;
            for (HandleNodeBlock* b = table->openBlocks; b != nullptr; b = b->next) {
                ++count;
            }
            // Serials from the list order: the head is the newest.
            std::uint64_t serial = count;
            HandleNodeBlock* previous = nullptr;
            for (HandleNodeBlock* b = table->openBlocks; b != nullptr; previous = b, b = b->next) {
                index->byBase[Handle64ToU64(b->base)] = HandleOpenBlockIndex::Entry{b, serial--, previous};
            }
            index->nextSerial = count + 1;
            return;
        }
        if (block->next != nullptr) {
            auto next = index->byBase.find(Handle64ToU64(block->next->base));
            if (next != index->byBase.end()) {
                next->second.previous = block;
            }
        }
        index->byBase[Handle64ToU64(block->base)] = HandleOpenBlockIndex::Entry{block, index->nextSerial++, nullptr};
    } catch (const std::bad_alloc&) {
        DropOpenIndex(table);
    }
}

// A run of 8 nodes for h: the next free run of the first open block (in list order) whose range holds
// h, or run 0 of a new block based at h with its low three bits cleared. Null when memory runs out.
HandleNode* ObtainRun(HandleTable* table, const Handle64& h) {
    const std::uint64_t h7 = Handle64ToU64(h) | 7u;
    HandleNodeBlock** link = nullptr;
    if (HandleNodeBlock* block = FindOpenBlock(table, h7, &link)) {
        const std::uint64_t base = Handle64ToU64(block->base);
        const std::uint32_t c = block->runsInUse;
        HandleNode* run = &block->nodes[c * kHandleNodeRunSize];
        // Last node first: node 7 gets h7 - base, node 0 gets h7 - base - 7.
        for (int k = kHandleNodeRunSize - 1; k >= 0; --k) {
            run[k].index = static_cast<std::uint16_t>(h7 - base - (kHandleNodeRunSize - 1 - k));
        }
        block->runsInUse = c + 1;
        if (block->runsInUse == static_cast<std::uint32_t>(kHandleNodeRunsPerBlock)) {
            UnlinkOpenBlock(table, block, link);
            block->next = table->fullBlocks;
            table->fullBlocks = block;
        }
        return run;
    }

    auto* block = static_cast<HandleNodeBlock*>(BlockPoolAlloc(&table->blockPool));
    if (block == nullptr) {
        return nullptr;
    }
    for (HandleNode& node : block->nodes) {
        HandleNodeInit(&node);
    }
    block->table = table;
    block->next = nullptr;
    block->directoryNumber = 0;
    block->base = Handle64FromU64(Handle64ToU64(h) & ~std::uint64_t{7});
    if (HandleNodeBlockRegister(block) != kStatusOk) {
        // The pool item stays with the pool until the table is destroyed.
        return nullptr;
    }
    block->runsInUse = 1;
    for (int k = 0; k < kHandleNodeRunSize; ++k) {
        block->nodes[k].index = static_cast<std::uint16_t>(k);
    }
    block->next = table->openBlocks;
    table->openBlocks = block;
    IndexNewOpenBlock(table, block);
    return &block->nodes[0];
}

}  // namespace

void HandleTableInit(HandleTable* table, ApiDatabase* database) {
    table->database = database;
    table->highRoot = nullptr;
    table->lowRoot = nullptr;
    table->openBlocks = nullptr;
    table->fullBlocks = nullptr;
    BlockPoolInit(&table->blockPool, kHandleNodeBlockSize, kHandleNodeBlockSize, kHandleNodeBlockChunkItems);
    table->nodeCount = 0;
    table->openIndex = nullptr;
}

void HandleTableDestroy(HandleTable* table) {
    FreeHighTree(table->highRoot, 0);
    FreeLowTree(table->lowRoot);
    table->highRoot = nullptr;
    table->lowRoot = nullptr;
    UnregisterBlocks(table->openBlocks);
    UnregisterBlocks(table->fullBlocks);
    table->openBlocks = nullptr;
    table->fullBlocks = nullptr;
    DropOpenIndex(table);
    BlockPoolDestroy(&table->blockPool);
    table->nodeCount = 0;
}

HandleNode* HandleTableLookup(const HandleTable* table, const Handle64& handle) {
    const HandleLeaf* leaf = FindLeaf(table, handle);
    if (leaf == nullptr) {
        return nullptr;
    }
    const unsigned lowByte = handle.low & 0xFF;
    if ((leaf->present[lowByte >> 3] & (1u << (lowByte & 7))) == 0) {
        return nullptr;
    }
    return leaf->runs[lowByte >> 3] + (lowByte & 7);
}

namespace {

// Create, or with `find` find-or-create, in one descent: a level that has to be made holds no node yet,
// so find-or-create makes exactly what a lookup followed by a create would.
int HandleTableDescend(HandleTable* table, const Handle64& handle, HandleNode** out, bool find) {
    if (Handle64Equal(handle, kInvalidHandle64)) {
        // Never created, so never found either.
        return kStatusInvalidHandle;
    }
    HandleTreeArray* tree;
    if (handle.high != 0) {
        if (table->highRoot == nullptr && (table->highRoot = NewTreeArray()) == nullptr) {
            return kStatusOutOfMemory;
        }
        tree = table->highRoot;
        for (int shift = 24; shift >= 0; shift -= 8) {
            tree = ChildArray(tree, (handle.high >> shift) & 0xFF);
            if (tree == nullptr) {
                return kStatusOutOfMemory;
            }
        }
    } else {
        if (table->lowRoot == nullptr && (table->lowRoot = NewTreeArray()) == nullptr) {
            return kStatusOutOfMemory;
        }
        tree = table->lowRoot;
    }
    for (int shift = 24; shift >= 16; shift -= 8) {
        tree = ChildArray(tree, (handle.low >> shift) & 0xFF);
        if (tree == nullptr) {
            return kStatusOutOfMemory;
        }
    }
    void*& leafSlot = tree->slots[(handle.low >> 8) & 0xFF];
    if (leafSlot == nullptr) {
        void* memory = MemAllocObject(sizeof(HandleLeaf));
        if (memory == nullptr) {
            return kStatusOutOfMemory;
        }
        std::memset(memory, 0, sizeof(HandleLeaf));
        leafSlot = memory;
    }
    auto* leaf = static_cast<HandleLeaf*>(leafSlot);
    const unsigned lowByte = handle.low & 0xFF;
    const unsigned r = lowByte >> 3;
    if (find && (leaf->present[r] & (1u << (lowByte & 7))) != 0) {
        *out = leaf->runs[r] + (lowByte & 7);
        return kStatusOk;
    }
    if (leaf->runs[r] == nullptr) {
        HandleNode* run = ObtainRun(table, handle);
        if (run == nullptr) {
            return kStatusOutOfMemory;
        }
        leaf->runs[r] = run;
    }
    leaf->present[r] = static_cast<std::uint8_t>(leaf->present[r] | (1u << (lowByte & 7)));
    *out = leaf->runs[r] + (lowByte & 7);
    ++table->nodeCount;
    return kStatusOk;
}

}  // namespace

int HandleTableFindOrCreate(HandleTable* table, const Handle64& handle, HandleNode** out) {
    return HandleTableDescend(table, handle, out, true);
}

int HandleTableCreate(HandleTable* table, const Handle64& handle, HandleNode** out) {
    return HandleTableDescend(table, handle, out, false);
}

// ---- Iterator --------------------------------------------------------------------------------------

namespace {

constexpr int kIterBefore = -1;
constexpr int kIterExhausted = 256;
constexpr int kIterHighTop = 0;  // top level of the high-word tree
constexpr int kIterLowTop = 4;   // top level of a low-word tree
constexpr int kIterLeafLevel = kIdSetIterLevels - 1;

// Moves to the next non-empty leaf below level top, starting from the deepest level; levels whose
// position is exhausted climb up. Returns 1 with iter->leaf set, or 0 when the part under top is done.
int NextLeaf(IdSetIterator* iter, int top) {
    int level = kIterLeafLevel;
    for (;;) {
        int p = iter->position[level];
        HandleTreeArray* array = iter->array[level];
        if (p < kIterExhausted && array != nullptr) {
            ++p;
            while (p < kHandleTreeFanout && array->slots[p] == nullptr) {
                ++p;
            }
        } else {
            p = kIterExhausted;
        }
        iter->position[level] = p;
        if (p < kHandleTreeFanout) {
            void* child = array->slots[p];
            if (level == kIterLeafLevel) {
                iter->leaf = static_cast<HandleLeaf*>(child);
                iter->bit = -1;
                return 1;
            }
            ++level;
            iter->array[level] = static_cast<HandleTreeArray*>(child);
            iter->position[level] = kIterBefore;
            continue;
        }
        if (level == top) {
            return 0;
        }
        --level;
    }
}

// The next set bit of the leaf after iter->bit, or -1.
int NextBit(const IdSetIterator* iter) {
    for (int b = iter->bit + 1; b < 256; ++b) {
        if ((iter->leaf->present[b >> 3] & (1u << (b & 7))) != 0) {
            return b;
        }
    }
    return -1;
}

}  // namespace

int IdSetIterCreate(HandleTable* table, IdSetIterator** out) {
    auto* iter = static_cast<IdSetIterator*>(MemAllocObject(sizeof(IdSetIterator)));
    if (iter == nullptr) {
        *out = nullptr;
        return kStatusOutOfMemory;
    }
    iter->table = table;
    IdSetIterRewind(iter);
    *out = iter;
    return kStatusOk;
}

void IdSetIterDestroy(IdSetIterator* iter) {
    if (iter != nullptr) {
        MemFreeObject(iter);
    }
}

void IdSetIterRewind(IdSetIterator* iter) {
    for (int level = 0; level < kIdSetIterLevels; ++level) {
        iter->array[level] = nullptr;
        iter->position[level] = kIterExhausted;
    }
    HandleTable* table = iter->table;
    iter->array[kIterHighTop] = table->highRoot;
    iter->position[kIterHighTop] = table->highRoot != nullptr ? kIterBefore : kIterExhausted;
    iter->array[kIterLowTop] = table->lowRoot;
    iter->position[kIterLowTop] = table->lowRoot != nullptr ? kIterBefore : kIterExhausted;
    iter->leaf = nullptr;
    iter->bit = kIterBefore;
    iter->phase = 0;
    IdSetIterNext(iter);
}

void IdSetIterNext(IdSetIterator* iter) {
    for (;;) {
        if (iter->phase >= 2) {
            iter->leaf = nullptr;
            iter->bit = kIterExhausted;
            return;
        }
        if (iter->leaf != nullptr) {
            const int b = NextBit(iter);
            if (b >= 0) {
                iter->bit = b;
                return;
            }
            iter->leaf = nullptr;
        }
        if (NextLeaf(iter, iter->phase == 0 ? kIterLowTop : kIterHighTop)) {
            continue;
        }
        ++iter->phase;
    }
}

int IdSetIterDone(const IdSetIterator* iter) {
    return iter->bit >= kIterExhausted;
}

HandleNode* IdSetIterCurrent(const IdSetIterator* iter) {
    if (IdSetIterDone(iter) || iter->leaf == nullptr) {
        return nullptr;
    }
    return iter->leaf->runs[iter->bit >> 3] + (iter->bit & 7);
}

}  // namespace drafter
