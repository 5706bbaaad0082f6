// Binding the display driver: the output device's operations, its drawing area and its text screen.
//
//     DisplayDriverOps ops{};              // the driver's operations and flags (input/input_services.h)
//     ops.vector = &MyVector; ...
//     OutputDeviceBind(&ops);              // bound; its text screen allocated
//     OutputDeviceBind(nullptr);           // the driver that draws nothing (console mode)
//
// The screen and plot drivers implement the same operation table; nothing above depends on which one is
// bound.
#pragma once

#include "input/input_services.h"

namespace drafter {

// Binds the driver (copied; null: the driver that draws nothing, on a 1024 x 768 area of aspect 1.0) and
// allocates the text-screen buffer with the driver's line count and width when it has a text screen.
void OutputDeviceBind(const DisplayDriverOps* driver);

}  // namespace drafter
