// The hit list.
#include "modelling/kernel/hit_list.h"

#include <new>
#include <utility>

#include "foundation/memory.h"
#include "modelling/kernel/kernel.h"

namespace drafter {
namespace {

// Shared by every list; each block request counts it down while it is above 0.
int g_failAllocations = 0;

HitRecord* BlockNew(int records) {
    if (g_failAllocations > 0) {
        --g_failAllocations;
        return nullptr;
    }
    void* block = MemAllocObject(sizeof(HitRecord) * static_cast<std::size_t>(records));
    if (!block) return nullptr;
    HitRecord* items = static_cast<HitRecord*>(block);
    // The block is raw memory, so each record is constructed in place to get its kHitUnset and 0
    // values.
    for (int i = 0; i < records; ++i) new (&items[i]) HitRecord();
    return items;
}

// Pointing items back at the inline records makes a second call harmless, so the destructor may
// follow HitListFree.
void BlockFree(HitList* list) {
    if (list->items != list->inlineRecords) MemFreeObject(list->items);
    list->items = list->inlineRecords;
}

}  // namespace

HitList::HitList() {
    HitListInit(this);
}

HitList::~HitList() {
    HitListFree(this);
}

// Does not free: a heap block must be released first, as HitListClear does.
void HitListInit(HitList* list) {
    for (HitRecord& record : list->inlineRecords) record = HitRecord();
    list->items = list->inlineRecords;
    list->count = 0;
    list->failed = 0;
}

int HitListAppend(HitList* list, const Point3& point, double paramThis, double paramOther,
                  const std::int32_t* extraThis, const std::int32_t* extraOther) {
    // Capacity is not stored but follows from count: at 4 the list moves to a block of 8, at 8 to
    // one of 12. The test for 0 keeps the first append inline.
    if (list->count > 0 && list->count % kHitListInline == 0) {
        HitRecord* grown = BlockNew(list->count + kHitListInline);
        if (!grown) {
            list->failed = 1;
            return kModelNoMemory;
        }
        // Copying must precede BlockFree, which releases the old records.
        for (int i = 0; i < list->count; ++i) grown[i] = list->items[i];
        BlockFree(list);
        list->items = grown;
    }
    HitRecord& record = list->items[list->count];
    record.point = point;
    record.paramThis = paramThis;
    record.paramOther = paramOther;
    if (extraThis) {
        record.extraThis[0] = extraThis[0];
        record.extraThis[1] = extraThis[1];
    }
    if (extraOther) {
        record.extraOther[0] = extraOther[0];
        record.extraOther[1] = extraOther[1];
    }
    ++list->count;
    return kModelOk;
}

// The pointer goes stale once an append moves the records.
HitRecord* HitListAt(HitList* list, int i) {
    if (i < 0 || i >= list->count) return &list->items[0];
    return &list->items[i];
}

void HitListSort(HitList* list, int byThis) {
    if (list->count < 2) return;
    auto key = [byThis](const HitRecord& r) { return byThis ? r.paramThis : r.paramOther; };
    bool swapped = true;
    for (int bound = list->count - 1; swapped && bound > 0; --bound) {
        swapped = false;
        for (int i = 0; i < bound; ++i) {
            // The strict comparison keeps equal hits in order. Keys 3, 1, 2 become 1, 2, 3 in one
            // pass; the next swaps nothing and ends the loop.
            if (key(list->items[i]) > key(list->items[i + 1])) {
                std::swap(list->items[i], list->items[i + 1]);
                swapped = true;
            }
        }
    }
}

void HitListSwapParams(HitList* list, int first, int last) {
    // Clamping turns 1 .. 10 of four records into 1 .. 3; an empty list gives last = -1 and no
    // work.
    if (first < 0) first = 0;
    if (last >= list->count) last = list->count - 1;
    for (int i = first; i <= last; ++i) {
        HitRecord& r = list->items[i];
        std::swap(r.paramThis, r.paramOther);
        std::swap(r.extraThis, r.extraOther);
    }
}

void HitListClear(HitList* list) {
    BlockFree(list);
    HitListInit(list);
}

// Unlike HitListClear, this keeps the failure mark.
void HitListFree(HitList* list) {
    BlockFree(list);
    list->count = 0;
}

int HitListFailed(const HitList* list) {
    return list->failed;
}

void HitListFailAllocations(int n) {
    g_failAllocations = n;
}

}  // namespace drafter
