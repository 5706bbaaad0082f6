// The display's numbered mode values (mode_values.h).
#include "devices/mode_values.h"

namespace drafter {

namespace {
int g_values[kModeValueCount] = {};
}

int ModeValueSet(int index, int value) {
    // An index such as 16 stores nothing and returns 0, which a caller cannot tell from a previous
    // value of 0.
    if (index < 0 || index >= kModeValueCount) return 0;
    const int old = g_values[index];
    g_values[index] = value;
    return old;
}

int ModeValueGet(int index) {
    return index >= 0 && index < kModeValueCount ? g_values[index] : 0;
}

}  // namespace drafter
