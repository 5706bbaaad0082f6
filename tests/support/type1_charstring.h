// Type 1 glyph programs written as lists in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "display/fonts/type1_reader.h"

namespace drafter {

// Numbers below 1000 are operands; 1000 + n is operator n, 2000 + n escape operator n.
inline std::vector<std::uint8_t> Type1CharStringOf(std::initializer_list<int> items) {
    std::vector<std::uint8_t> out;
    for (const int v : items) {
        if (v >= 2000)
            Type1CharStringEscape(out, v - 2000);
        else if (v >= 1000)
            Type1CharStringOp(out, v - 1000);
        else
            Type1CharStringNumber(out, v);
    }
    return out;
}

}  // namespace drafter
