// The drawing view's window handlers (view_handlers.h).
#include "ui/view/view_handlers.h"

#include "app/frame_commands.h"
#include "devices/input_status_block.h"
#include "display/display_list.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "ui/framework/app_window_services.h"
#include "ui/input/input_events.h"

namespace drafter {

namespace {

DrawingViewDisplay g_display;

// The input status block's bit that tells the window side the display driver is attached.
constexpr std::uint32_t kStatusDriverAttached = kStatusNotices;

bool DriverAttached() {
    const InputStatusBlock* block = InputStatusBlockGet();
    return block && (block->flags & kStatusDriverAttached) != 0;
}

}  // namespace

DrawingViewDisplay& DrawingViewDisplayGet() {
    return g_display;
}

void DrawingViewDisplayReset() {
    g_display = DrawingViewDisplay{};
}

int DrawingViewDriverRequest(const DriverRequest& request) {
    switch (request.code) {
        case kDriverRequestPaint:
            if (g_display.ops.paintImage) g_display.ops.paintImage(request.deviceContext);
            break;
        case kDriverRequestFocus:
            g_display.lastFocusNotice = request.argument;
            break;
        case kDriverRequestViewNotice:
        default:
            break;
    }
    return 0;
}

void DrawingViewPaint(void* deviceContext) {
    // 1. The palette: none on a true-colour screen, so there is nothing to select or realise.
    // 2. The driver attached: one regeneration inside the paint when the driver keeps no screen copy of its
    //    own or one is pending, unless one already ran.
    if (DriverAttached() && g_display.paintRequested == 0 &&
        (!(g_display.capability & kDisplayCapScreenCopy) || g_display.regenPending)) {
        g_display.firstPaint = 1;
        g_display.viewState |= kViewStateRegenInPaint;
        if (!g_display.regenDone) RegenAllViewportsAlt();
        g_display.regenDone = 0;
        g_display.refreshWord = 1;
        g_display.viewState &= ~kViewStateRegenInPaint;
    }
    // 3. The driver paints.
    DriverRequest request;
    request.code = kDriverRequestPaint;
    request.deviceContext = deviceContext;
    (void)DrawingViewDriverRequest(request);
    // 4. No device link watches the display window's visibility; the menu bar repaints itself.
}

void DrawingViewOnDraw(void* deviceContext) {
    DrawingViewPaint(deviceContext);
    if (g_display.regenOnDraw) {
        RegenAllViewports();
        g_display.regenOnDraw = 0;
    }
    (void)DrawingViewItemsDraw(deviceContext);
}

int DrawingViewItemsCount() {
    // The view holds no embedded items yet.
    return 0;
}

int DrawingViewItemsDraw(void* /*deviceContext*/) {
    if (DrawingViewItemsCount() == 0) return 0;
    input_events::InputEventPostWake();
    return DrawingViewItemsCount();
}

void DrawingViewNotify(int value) {
    if (!DriverAttached() || !(g_display.capability & kDisplayCapNotices)) return;
    DriverRequest request;
    request.code = kDriverRequestFocus;
    request.deviceValue = g_display.deviceValue;
    request.argument = static_cast<std::int16_t>(value);
    (void)DrawingViewDriverRequest(request);
}

void DrawingViewOnSetFocus(void* /*previous*/) {
    g_display.activeView = 1;
    g_display.viewState |= kViewStateFocus;
    DrawingViewNotify(kFocusNotice);
    // With notices on, the device link would hear of the focus: there is none on this host.
}

void DrawingViewOnKillFocus(void* /*next*/) {
    if (g_display.linkMode == 0 && (g_display.capability & kDisplayCapNotices))
        input_events::InputEventPostWake();
    g_display.viewState &= ~kViewStateFocus;
    DrawingViewNotify(-kFocusNotice);
}

void DrawingViewOnSize(int type, int width, int height) {
    // 1.
    g_display.lastWidth = width;
    g_display.lastHeight = height;
    // 2.
    if (type == kSizeRestored || type == kSizeMaximised) {
        if (g_display.ops.scrollBarsShow) g_display.ops.scrollBarsShow(g_display.showScrollBars);
        g_display.resized = 1;
    }
    // 3.
    if (type == kSizeMinimised) return;
    // 4.
    g_display.windowRect[0] = 0;
    g_display.windowRect[1] = 0;
    g_display.windowRect[2] = width;
    g_display.windowRect[3] = height;
    if (type == kSizeMaximised && (g_display.showBits & kShowStateBit3) &&
        (g_display.showBits & kShowStateBit2))
        g_display.showBits ^= kShowStateBit3 | kShowStateBit2;
    g_display.showBits &= static_cast<std::uint16_t>(~kShowStateBit3);
    // 5.
    g_display.viewWidth = static_cast<std::int16_t>(width);
    g_display.viewHeight = static_cast<std::int16_t>(height);
    // 6. Only a changed client size clears the view and wakes the engine.
    if (width != g_display.clientWidth || height != g_display.clientHeight) {
        g_display.clientWidth = static_cast<std::int16_t>(width);
        g_display.clientHeight = static_cast<std::int16_t>(height);
        const int skip = g_display.skipNextClear;
        if (!skip && g_display.ops.clear) {
            g_display.ops.clear(g_display.deviceContext, width, height, g_display.clearColour);
            if (g_display.deviceContext2)
                g_display.ops.clear(g_display.deviceContext2, width, height, g_display.clearColour);
        }
        if (!skip && (g_display.capability & kDisplayCapNotices)) {
            if (InputStatusBlock* block = InputStatusBlockGet()) {
                block->flags |= kStatusResized;
                if (g_display.capability & kDisplayCapResizeBreak) {
                    block->flags |= kStatusBreakKey;
                    block->flags &= ~kStatusBreakPager;
                }
            }
            input_events::InputEventPostWake();
        }
    }
    g_display.skipNextClear = 0;
    // 7. The rectangle is kept above already.
}

int DrawingViewPaletteChanged() {
    // Without a palette (a true-colour screen) there is nothing to select or realise.
    return 1;
}

void DrawingViewOnDestroy() {
    g_display.selectedItem = nullptr;
    g_display.activeView = 0;
}

int MainFrameQueryNewPalette() {
    return g_display.activeView ? DrawingViewPaletteChanged() : 0;
}

void MainFramePaletteIsChanging(void* /*window*/) {
    // The active view has no palette to give up.
}

void MainFramePaletteChanged(void* /*window*/) {
    if (g_display.activeView) (void)DrawingViewPaletteChanged();
}

int FrameSizeEventOf(int type) {
    if (type == kSizeMinimised) return kFrameEventMinimised;
    if (type == kSizeMaximised) return kFrameEventMaximised;
    return kFrameEventOther;
}

int FrameOnSizeNotifyDocument(std::intptr_t window, int type, int width, int height) {
    const std::int32_t pair = static_cast<std::int32_t>((static_cast<std::uint32_t>(height) & 0xFFFF) << 16 |
                                                        (static_cast<std::uint32_t>(width) & 0xFFFF));
    return DocumentReactorNotify(FrameSizeEventOf(type), static_cast<std::int32_t>(window), pair);
}

int FrameOnSizeNotifyApp(std::intptr_t window, int type, int width, int height) {
    const int state = AppSessionState();
    if (state == 0) return 0;
    const std::intptr_t pair = static_cast<std::intptr_t>(
        (static_cast<std::uint32_t>(height) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(width) & 0xFFFF));
    AppEventNotify(state, FrameSizeEventOf(type), window, pair);
    return 1;
}

}  // namespace drafter
