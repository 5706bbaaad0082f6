// A console of 16-pixel lines and 8-pixel characters, for the window-side size rules: n lines need
// 17 + 16 (n - 1) + 9 pixels (one line: 25).
#pragma once

#include "ui/console/console_panes.h"

namespace drafter::testing_support {

inline ConsoleWindow Console16() {
    ConsoleWindow c;
    c.lineHeight = 16;
    c.input.lineHeight = 16;
    c.averageCharWidth = 8;
    return c;
}

}  // namespace drafter::testing_support
