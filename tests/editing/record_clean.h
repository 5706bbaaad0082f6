// The current-entity record with every field at the value an absent packed field takes (colour and
// linetype by layer, scales 1, the default normal, no block or style index, no texts), for tests, fuzz
// seeds and benchmarks that fill records of their own.
#pragma once

#include <cstring>

#include "editing/current_entity.h"
#include "editing/ext_data_list.h"
#include "foundation/memory.h"

namespace drafter {

// Frees the record's texts and resets every field; the list and the current object are left alone.
inline void RecordClean(LegacyEntityRecord& r) {
    for (char** text : {&r.TextString, &r.PromptString, &r.TagString, &r.DimensionText, &r.BlockExtraText,
                        &r.BlockName}) {
        MemFree(*text);
        *text = nullptr;
    }
    ApiObject* object = r.CurrentObject;
    const ExtDataList list = r.ExtData;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.CurrentObject = object;
    r.ExtData = list;
    r.Color = 256;
    r.LinetypeIndex = kLinetypeIndexByLayer;
    r.LinetypeScale = kDefaultLinetypeScale;
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
    r.WidthFactor = 1.0;
    r.Normal[0] = kDefaultNormal.x;
    r.Normal[1] = kDefaultNormal.y;
    r.Normal[2] = kDefaultNormal.z;
    r.BlockIndex = -1;
    r.DimStyleIndex = -1;
}

}  // namespace drafter
