// Binding the display driver (output_device.h).
#include "devices/output_device.h"

#include "display/screen_output.h"

namespace drafter {

void OutputDeviceBind(const DisplayDriverOps* driver) {
    DisplayDriverBind(driver);
    const DisplayDriverOps& bound = DisplayDriver();
    if (bound.textLines > 0 && bound.textColumns != 0)
        TextScreenAlloc(bound.textLines, bound.textColumns);
    else
        TextScreenFree();
}

}  // namespace drafter
