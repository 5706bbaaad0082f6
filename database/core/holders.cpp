// Small holders and helpers of the object layer.
#include "database/core/holders.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

int StringHolderFree(char** holder) {
    // Accepts a null holder as well as a cleared one, so freeing twice does nothing the second
    // time.
    if (!holder || !*holder) return 0;
    const int result = MemFree(*holder);
    *holder = nullptr;
    return result;
}

int BufferAlloc(void** holder, std::size_t n) {
    *holder = MemAlloc(n);
    return *holder ? kStatusOk : kStatusOutOfMemory;
}

int StringHolderSet(const char* text, char** holder) {
    if (!text) {
        *holder = nullptr;
        return kStatusOk;
    }
    // The terminating zero is counted, so "Wall" takes 5 bytes.
    const std::size_t size = std::strlen(text) + 1;
    *holder = static_cast<char*>(MemAlloc(size));
    if (!*holder) return kStatusOutOfMemory;
    std::memcpy(*holder, text, size);
    return kStatusOk;
}

// The old text is freed first: if the copy then fails, the holder is null and the old text is
// gone.
int StringHolderAssign(const char* text, char** holder) {
    StringHolderFree(holder);
    return StringHolderSet(text, holder);
}

void ObjectDeleteIfAny(ObjectBase* object) {
    delete object;
}

int ObjectPairRelease(ObjectPair* pair) {
    if (!pair) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNullArgument));
    // Each pointer is cleared after its delete, so releasing the pair again deletes only nulls.
    delete pair->second;
    pair->second = nullptr;
    delete pair->first;
    pair->first = nullptr;
    pair->count = 0;
    pair->field = 0;
    return 0;
}

void ChunkStackPop(void** chain) {
    void* first = *chain;
    if (!first) return;
    void* next = nullptr;
    // Reads the link bytewise, without giving the chunk a type, and before the chunk is freed.
    std::memcpy(&next, first, sizeof next);
    MemFree(first);
    *chain = next;
}

int ObjectListClear(ObjectList* list) {
    int result = 0;
    ObjectListNode* node = list->head;
    // Without an owner no node is removed; clearing head and tail merely lets go of them, and the
    // nodes themselves are not freed here.
    while (node && list->owner) {
        ObjectListNode* next = node->next;
        result = list->owner->Remove(node);
        node = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
    return result;
}

int ObjectListClearCounted(ObjectList* list) {
    const int result = ObjectListClear(list);
    list->count = 0;
    return result;
}

}  // namespace drafter
