// Binding the display driver: the driver's drawing area and text screen come with it, and binding none
// brings back the driver that draws nothing.
#include "devices/output_device.h"

#include <gtest/gtest.h>

#include "display/screen_output.h"

namespace drafter {
namespace {

TEST(OutputDeviceTest, BindingAllocatesTheDriversTextScreenAndNoneFreesIt) {
    DisplayDriverOps ops{};
    ops.screenMaxX = 799;
    ops.screenMaxY = 599;
    ops.screenAspect = 1.0;
    ops.textLines = 24;
    ops.textColumns = -80;
    OutputDeviceBind(&ops);
    EXPECT_EQ(799, ScreenMaxX());
    EXPECT_EQ(24, TextScreenGet().lineCount);
    EXPECT_EQ(80, TextScreenGet().lineWidth);
    EXPECT_EQ(1, TextScreenGet().filter);
    OutputDeviceBind(nullptr);
    EXPECT_EQ(1023, ScreenMaxX());
    EXPECT_EQ(nullptr, TextScreenGet().block);
}

}  // namespace
}  // namespace drafter
