// A linetype appended to the open drawing's legacy linetype table, for tests that draw patterns.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include <gtest/gtest.h>

#include "database/tables/legacy_table.h"
#include "editing/legacy_tables.h"

namespace drafter {

// A linetype of the dashes (drawing units; negative: gaps) and alignment ('A' or 'S'), named PATTERNn
// after its index → its index.
inline int AppendTestLinetype(std::initializer_list<double> dashes, char alignment) {
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    const int index = LegacyTableCount(linetypes);
    LegacyTableEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "PATTERN%d", index);
    entry.dependencyIndex = -1;
    entry.alignment = static_cast<std::uint8_t>(alignment);
    double length = 0.0;
    int i = 0;
    for (double d : dashes) {
        entry.dashLength[i++] = d;
        length += std::fabs(d);
    }
    entry.dashCount = static_cast<std::uint8_t>(i);
    entry.patternLength = length;
    EXPECT_EQ(0, LegacyTableStore(linetypes, index, &entry));
    return index;
}

}  // namespace drafter
