// Pick information and name paths (pick_info.h).
#include "editing/pick_info.h"

#include <cstring>
#include <limits>
#include <vector>

#include "foundation/memory.h"

namespace drafter {

namespace {

PickInfo* g_last = nullptr;
// Holds no reference of its own: Free clears it when the last holder lets go, and the next
// kPickPlain request makes a new record.
PickInfo* g_shared = nullptr;
PickSourceNameFn g_sourceName = nullptr;
// The token table: token - 1 -> live record; freed entries are reused through the free list.
std::vector<PickInfo*> g_tokens;
// Used as a stack, so the token freed last is given out first: with tokens 1 to 3 live, releasing
// 2 empties slot 1 and the next new record gets token 2.
std::vector<std::uint32_t> g_freeTokens;
int g_live = 0;

void TokenAssign(PickInfo* pick) {
    if (!g_freeTokens.empty()) {
        pick->token = g_freeTokens.back();
        g_freeTokens.pop_back();
        g_tokens[pick->token - 1] = pick;
    } else {
        g_tokens.push_back(pick);
        pick->token = static_cast<std::uint32_t>(g_tokens.size());
    }
    ++g_live;
}

// Emptying the slot makes PickInfoFromToken answer null until the token is reused. Setting the
// record's own token to 0 turns a second drop into a no-op, so g_live is not lowered twice.
void TokenDrop(PickInfo* pick) {
    if (pick->token == 0 || pick->token > g_tokens.size()) return;
    g_tokens[pick->token - 1] = nullptr;
    g_freeTokens.push_back(pick->token);
    pick->token = 0;
    --g_live;
}

template <typename T>
T* AllocZeroed() {
    return static_cast<T*>(MemAllocZeroed(sizeof(T)));
}

// Frees a list of nodes linked through their first word (both node shapes).
void FreeNodes(void* head) {
    while (head) {
        // The link has to be read before its node is freed. Both node types must keep next as
        // their first member for this cast to work.
        void* const next = *static_cast<void**>(head);
        MemFree(head);
        head = next;
    }
}

// The kind alone decides how the payload is torn down, so a payload must match its record's kind.
// For a nested record the inner pick's reference is given back, which can run on through several
// levels of nesting.
void FreePayload(PickInfo* pick) {
    switch (pick->kind) {
        case kPickNested: {
            auto* block = static_cast<PickNestedBlock*>(pick->payload);
            if (block) {
                PickInfoRelease(block->inner);
                NamePathFree(&block->path);
            }
            MemFree(block);
            break;
        }
        case kPickArea:
        case kPickAreaOther:
            FreeNodes(pick->payload);
            break;
        default:
            MemFree(pick->payload);
            break;
    }
    pick->payload = nullptr;
}

void Free(PickInfo* pick) {
    if (pick->previous) pick->previous->next = pick->next;
    if (pick->next) pick->next->previous = pick->previous;
    if (g_last == pick) g_last = pick->previous;
    if (g_shared == pick) g_shared = nullptr;
    TokenDrop(pick);
    FreePayload(pick);
    MemFree(pick);
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------------------------

PickInfo* PickInfoCreate(std::int32_t kind) {
    if (kind == kPickPlain && g_shared) return PickInfoAddRef(g_shared);
    PickInfo* pick = AllocZeroed<PickInfo>();
    pick->references = 1;
    pick->kind = kind;
    TokenAssign(pick);
    pick->previous = g_last;
    if (g_last) g_last->next = pick;
    g_last = pick;
    if (kind == kPickPlain) g_shared = pick;
    return pick;
}

PickInfo* PickInfoAddRef(PickInfo* pick) {
    if (pick) ++pick->references;
    return pick;
}

int PickInfoRelease(PickInfo* pick) {
    if (!pick) return 0;
    if (--pick->references > 0) return pick->references;
    Free(pick);
    return 0;
}

PickInfo* PickInfoLast() {
    return g_last;
}

void PickInfoListReset() {
    while (g_last) {
        // Saved first because the next line cuts the link. g_shared, g_tokens and g_live stay as
        // they are.
        PickInfo* const previous = g_last->previous;
        g_last->previous = g_last->next = nullptr;
        g_last = previous;
    }
}

std::uint32_t PickInfoToken(const PickInfo* pick) {
    return pick ? pick->token : 0;
}

PickInfo* PickInfoFromToken(std::uint32_t token) {
    if (token == 0 || token > g_tokens.size()) return nullptr;
    return g_tokens[token - 1];
}

int PickInfoLiveCount() {
    return g_live;
}

// ---- Payloads -----------------------------------------------------------------------------------------

PickInfo* PickInfoSetData(PickInfo* pick, const PickData* data) {
    // The copy is complete before the old payload goes, so data may point into that payload. The
    // old payload is freed as one block, so it must not be a node list or a nested block.
    auto* copy = AllocZeroed<PickData>();
    *copy = *data;
    MemFree(pick->payload);
    pick->payload = copy;
    return pick;
}

int PickInfoSetText(PickInfo* pick) {
    char name[kPickTextBuffer] = {};
    if (g_sourceName) g_sourceName(name, kPickTextBuffer);
    // Bounds the strlen below even when the source fills the whole buffer: at most 248 characters
    // and the zero go into the 249 bytes. A name of AB returns 3, and an empty one returns 1.
    name[kPickTextLimit] = '\0';
    auto* buffer = static_cast<char*>(MemAllocZeroed(kPickTextBuffer));
    const std::size_t bytes = std::strlen(name) + 1;
    std::memcpy(buffer, name, bytes);
    MemFree(pick->payload);
    pick->payload = buffer;
    return static_cast<int>(bytes);
}

PickSourceNameFn PickInfoSourceNameSet(PickSourceNameFn source) {
    const PickSourceNameFn previous = g_sourceName;
    g_sourceName = source;
    return previous;
}

void PickInfoSetValue(PickInfo* pick, std::int32_t value) {
    auto* block = AllocZeroed<std::int32_t>();
    *block = value;
    MemFree(pick->payload);
    pick->payload = block;
}

PickInfo* PickInfoAddPath(PickInfo* pick, const PickData* data) {
    auto* node = AllocZeroed<PickDataNode>();
    node->data = *data;
    // Only kinds 2 and 3 are freed node by node, so a list built here needs one of them.
    node->next = static_cast<PickDataNode*>(pick->payload);
    pick->payload = node;
    return pick;
}

void PickInfoAddKeyed(PickInfo* pick, double key, const PickData* data) {
    auto* node = AllocZeroed<PickKeyedNode>();
    node->key = key;
    node->data = *data;
    auto* first = static_cast<PickKeyedNode*>(pick->payload);
    // Keys 5, 3, 7, 4 added in that order give 3, 4, 7, 5: only the head is sure to be the
    // smallest, and the head is all that PickResultKey reads. An equal key goes in front.
    if (!first || !(first->key < key)) {
        node->next = first;
        pick->payload = node;
    } else {
        node->next = first->next;
        first->next = node;
    }
}

PickInfo* PickInfoNested(PickInfo* pick, const NamePath* path) {
    // Length 1 means that no level is open. The caller ends up with one reference to give back in
    // both cases: to pick itself, or to the wrapper, which releases pick when it is freed.
    if (NamePathLength(path) < 2) return pick;
    PickInfo* nested = PickInfoCreate(kPickNested);
    auto* block = AllocZeroed<PickNestedBlock>();
    block->inner = pick;
    NamePathCopy(&block->path, path);
    nested->payload = block;
    return nested;
}

// ---- Sorting pick results -----------------------------------------------------------------------------

double PickResultKey(const PickInfo* pick) {
    // Two results without a key both get infinity and compare as equal, which keeps PickResultLess
    // a valid order for std::sort.
    if (!pick || !pick->payload || (pick->kind != kPickArea && pick->kind != kPickAreaOther))
        return std::numeric_limits<double>::infinity();
    return static_cast<const PickKeyedNode*>(pick->payload)->key;
}

int PickResultCompare(const PickInfo* a, const PickInfo* b) {
    const double ka = PickResultKey(a), kb = PickResultKey(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

bool PickResultLess(const PickInfo* a, const PickInfo* b) {
    return PickResultCompare(a, b) < 0;
}

// ---- Name paths ---------------------------------------------------------------------------------------

void NamePathInit(NamePath* path) {
    path->last = 0;
    path->capacity = kNamePathInitialCapacity;
    path->entries = static_cast<NamePathEntry*>(
        MemAllocZeroedArray(static_cast<std::size_t>(kNamePathInitialCapacity), sizeof(NamePathEntry)));
    path->entries[0] = {kNamePathEmptyCode, kNamePathNoEntity};
}

void NamePathFree(NamePath* path) {
    MemFree(path->entries);
    path->entries = nullptr;
    path->last = 0;
    path->capacity = 0;
}

void NamePathPush(NamePath* path, std::int32_t code, ObjectId entity) {
    path->entries[path->last] = {code, entity};
    ++path->last;
    // Keeps last below capacity, so that the current entry has a slot. From capacity 10, the tenth
    // push makes last 10, the array grows to 20, entries 0 to 9 are copied and entry 10 becomes
    // the empty level.
    if (path->last >= path->capacity) {
        // A failed growth ends in the allocator's out-of-memory report.
        const std::int32_t capacity = path->capacity + kNamePathGrowth;
        auto* grown = static_cast<NamePathEntry*>(
            MemAllocZeroedArray(static_cast<std::size_t>(capacity), sizeof(NamePathEntry)));
        std::memcpy(grown, path->entries, static_cast<std::size_t>(path->last) * sizeof(NamePathEntry));
        MemFree(path->entries);
        path->entries = grown;
        path->capacity = capacity;
    }
    path->entries[path->last] = {kNamePathEmptyCode, kNamePathNoEntity};
}

void NamePathSetLast(NamePath* path, std::int32_t code, ObjectId entity) {
    path->entries[path->last] = {code, entity};
}

// The level that becomes current again keeps what it was pushed with: after a push of -5 and a
// pop, the current code is -5, not -16.
void NamePathPop(NamePath* path) {
    // A damaged list may close more levels than it opened: the outermost level stays.
    if (path->last > 0) --path->last;
}

std::int32_t NamePathWordAt(const NamePath* path, int i) {
    return path->entries[i < 0 ? path->last : i].code;
}

ObjectId NamePathEntityAt(const NamePath* path, int i) {
    return path->entries[i < 0 ? path->last : i].entity;
}

int NamePathLength(const NamePath* path) {
    return path->last + 1;
}

void NamePathCopy(NamePath* dst, const NamePath* src) {
    const int count = src->last + 1;
    dst->last = src->last;
    // No spare room is kept, so the next push onto a copy grows it: a copy with last 1 has
    // capacity 2 and goes to 12. Entries that dst already owned would be lost here, which is why
    // NamePathAssign frees them first.
    dst->capacity = count;
    dst->entries =
        static_cast<NamePathEntry*>(MemAllocZeroedArray(static_cast<std::size_t>(count), sizeof(NamePathEntry)));
    std::memcpy(dst->entries, src->entries, static_cast<std::size_t>(count) * sizeof(NamePathEntry));
}

void NamePathAssign(NamePath* dst, const NamePath* src) {
    const int count = src->last + 1;
    if (!dst->entries || dst->capacity < count) {
        NamePathFree(dst);
        NamePathCopy(dst, src);
        return;
    }
    dst->last = src->last;
    std::memcpy(dst->entries, src->entries, static_cast<std::size_t>(count) * sizeof(NamePathEntry));
}

void NamePathReset(NamePath* path) {
    if (!path->entries) {
        NamePathInit(path);
        return;
    }
    // Old entries above 0 may stay, since NamePathPush writes the new current slot each time it
    // moves up.
    path->last = 0;
    path->entries[0] = {kNamePathEmptyCode, kNamePathNoEntity};
}

int NamePathEqual(const NamePath* a, const NamePath* b) {
    if (a->last != b->last) return 0;
    for (int i = a->last; i >= 0; --i) {
        const NamePathEntry& x = a->entries[i];
        const NamePathEntry& y = b->entries[i];
        if (x.code != y.code) return 0;
        if (x.code != -6 && x.entity != y.entity) return 0;
    }
    return 1;
}

void NamePathTrackItem(NamePath* path, std::int32_t code, ObjectId entity) {
    switch (code) {
        case -15:
        case -13:
        case -5:
        case -3:
            NamePathPush(path, code, entity);
            break;
        case -14:
        case -6:
        case -4:
            NamePathSetLast(path, code, entity);
            break;
        case -12:
            NamePathSetLast(path, code, kNamePathNoEntity);
            break;
        case -11:
        case -10:
            NamePathPop(path);
            break;
        case -7:
            // After -13 and then -14 the current code is -14, so -7 leaves the level open for -11
            // or -10 to close. After -3 and then -4 it is -4, and -7 pops.
            if (const std::int32_t current = NamePathWordAt(path, -1); current != -14 && current != -13)
                NamePathPop(path);
            break;
        default:
            break;
    }
}

}  // namespace drafter
