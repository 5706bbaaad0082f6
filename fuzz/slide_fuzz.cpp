// Fuzz target: slide files and slide libraries. The first byte chooses how the rest is read: 0 a slide shown
// into a viewport over the driver that draws nothing, 1 a library whose slides ONE and TWO are shown (the
// library kept open between them), 2 a preload and the show that draws it, 3 a scaled show into an image
// area. Every path must end with the stream closed and the display's busy word cleared.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/view/slides.h"
#include "display/viewport.h"
#include "display/viewport_draw.h"
#include "foundation/console.h"
#include "fuzz/fuzz_world.h"
#include "input/line_input.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}
void Silent(void*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const int mode = data[0] % 4;
    const char* path = FuzzFileOf(data + 1, size - 1, mode == 1 ? "fuzz.dfsb" : "fuzz.dfsl");
    if (!path) return 0;
    std::string stem(path);
    stem.resize(stem.size() - 5);
    ConsoleCharWriter oldWriter = nullptr;
    void* oldData = nullptr;
    oldWriter = ConsoleWriterGet(&oldData);
    ConsoleWriterSet(&Silent, nullptr, false);
    static Viewport viewport{};
    viewport.pixelX1 = 319;
    viewport.pixelY1 = 199;
    viewport.screenWidth = 320;
    viewport.screenHeight = 200;
    viewport.aspectRatio() = 1.6;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &viewport;
    DisplayDriverBind(nullptr);
    SlideDisplayReset();
    CommandFailedFlag() = 0;
    int result = 0;
    switch (mode) {
        case 0:
            SlideNameSet(kSlideNameInput, stem.c_str());
            result = SlideShow(kSlideNameInput, 0);
            break;
        case 1:
            SlideLibraryKeepOpen();
            SlideNameSet(kSlideNameInput, (stem + "(one)").c_str());
            result = SlideShow(kSlideNameInput, 0);
            SlideNameSet(kSlideNameInput, (stem + "(TWO)").c_str());
            result = SlideShow(kSlideNameInput, 0);
            SlideLibraryRelease();
            break;
        case 2:
            SlideNameSet(kSlideNameInput, ("*" + stem).c_str());
            if (SlideShow(kSlideNameInput, 0) == 1) Check(SlidePending() == 1);
            result = SlideShow(kSlideNameInput, 0);
            Check(SlidePending() == 0);
            break;
        default:
            result = SlideShowScaled(stem.c_str(), 3, 4, 64, 48, 1);
            Check(CommandFailedFlag() == 0);
            break;
    }
    Check(result >= -1 && result <= 1);
    Check(DisplayBusyFlag == 0);
    SlideDisplayReset();
    CurrentViewport = saved;
    CommandFailedFlag() = 0;
    ConsoleWriterSet(oldWriter, oldData, false);
    return 0;
}
