// The hit list: where every intersection of the modelling layer collects its hits.
//
// A small-buffer vector of HitRecord: four records live inside the list; the fifth append moves the hits
// to a heap block of count + 4 records (MemAllocObject), and every later append at a multiple of four
// grows it the same way. Fresh records hold kHitUnset in the point and both parameters and 0 in the extra
// values. A list lives where it is declared: HitListInit on entry (the constructor does it), HitListFree or
// HitListClear before it goes (the destructor frees as well). Lists are never copied.
//
// An append that cannot get its block appends nothing, answers kModelNoMemory and marks the list
// (HitListFailed), so that an intersection whose hits went missing reports it rather than a short count.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// The point and the parameters of a fresh record.
constexpr double kHitUnset = -1.0e99;
// Records held inside the list before the first heap block.
constexpr int kHitListInline = 4;

struct HitRecord {
    Point3 point{kHitUnset, kHitUnset, kHitUnset};
    double paramThis = kHitUnset;
    double paramOther = kHitUnset;
    // What the intersection adds: the two end flags (curve with curve, in both values), or the side codes
    // before and after the hit (curve with segment along a plane normal, first value only).
    std::int32_t extraThis[2] = {0, 0};
    std::int32_t extraOther[2] = {0, 0};
};

struct HitList {
    HitRecord inlineRecords[kHitListInline];
    HitRecord* items = inlineRecords;  // the inline records or a heap block
    int count = 0;
    int failed = 0;  // an append found no memory

    HitList();
    ~HitList();
    HitList(const HitList&) = delete;
    HitList& operator=(const HitList&) = delete;
};

// Four fresh inline records, items = the inline records, count 0, no failure mark.
void HitListInit(HitList* list);
// Appends one hit (extras 0 when not given). 0, or kModelNoMemory (list marked, nothing appended).
int HitListAppend(HitList* list, const Point3& point, double paramThis, double paramOther,
                  const std::int32_t* extraThis = nullptr, const std::int32_t* extraOther = nullptr);
// The record at i; an index outside 0 .. count - 1 gives the first record of the storage.
HitRecord* HitListAt(HitList* list, int i);
// Stable ascending sort by the parameter on this curve (byThis non-zero) or on the other entity.
void HitListSort(HitList* list, int byThis);
// Exchanges the two parameters and the two extra values of the records first .. last (inclusive).
void HitListSwapParams(HitList* list, int first, int last);
// Frees a heap block and returns the list to its initial state.
void HitListClear(HitList* list);
// Frees a heap block; the list may only be initialised again afterwards.
void HitListFree(HitList* list);
// 1 when an append found no memory since the list was initialised.
int HitListFailed(const HitList* list);

// Test seam: the next n block allocations of the hit lists fail.
void HitListFailAllocations(int n);

}  // namespace drafter
