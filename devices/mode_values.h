// The display's numbered mode values: small settings that a display driver may react to (the saved frame's
// display is value 1). The driver link reads them; without one they are only kept.
//
//     ModeValueSet(1, 1);       // the frame display on
//     if (ModeValueGet(1)) ...
#pragma once

namespace drafter {

constexpr int kModeValueCount = 16;

// Stores the value under index (0 .. kModeValueCount - 1; others are ignored) → the previous value.
int ModeValueSet(int index, int value);
// The value under index, 0 outside the range or when never set.
int ModeValueGet(int index);

}  // namespace drafter
