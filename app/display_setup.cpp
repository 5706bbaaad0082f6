/*
 * Applies a word of display change bits in a fixed order: device restart, layout values, viewport
 * windows, slot release and last the display window's rectangle. The bits come from the settings
 * dialog or straight from the caller, and both routes meet in g_changeWord. The work goes through
 * the function pointers in g_setup where they are set, otherwise through the program's own calls
 * or not at all. The viewport helpers are steered through the global CurrentViewport, so a walk
 * that moves it must leave it on a viewport that is in the list.
 */
#include "app/display_setup.h"

#include <cstring>

#include "app/display_binding.h"
#include "app/menus/menu_swaps.h"
#include "app/services/system_helpers.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/view/viewport_settings.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/editing_hooks.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace {

// A null linkNotify, restart, layoutRefresh or windowPlace is skipped; the other members have a
// fallback at the place of their call.
DisplaySetupServices g_setup;
std::uint16_t g_changeWord = 0;
// Both sizes stay 0 until a step with the windows or the release-slot bit has run.
int g_windowWidth = 0;
int g_windowHeight = 0;

const char* SetupDriverName() {
    return g_setup.driverName ? g_setup.driverName() : kSetupReferenceDriver;
}

// Without a hook the first viewport in the list gives the size, its fractions cut off by the
// casts. An empty list gives 0, 0 and 0.0, and the height test keeps a zero height out of the
// division.
void SetupScreenSize(int* width, int* height, double* aspect) {
    if (g_setup.screenSize) {
        g_setup.screenSize(width, height, aspect);
        return;
    }
    const Viewport* v = ViewportListHead;
    *width = v ? static_cast<int>(v->screenWidth) : 0;
    *height = v ? static_cast<int>(v->screenHeight) : 0;
    *aspect = *height ? static_cast<double>(*width) / *height : 0.0;
}

// A dialog that cannot be started returns 0, which DisplaySetupStep takes as cancelled. A
// runDialog hook replaces the whole dialog, the disabling of the two tiles included.
int SetupDialogRun(std::uint16_t* changeWord, bool reference) {
    if (g_setup.runDialog) return g_setup.runDialog(changeWord);
    Dialog* dialog = DialogStart(kSetupDialog, nullptr, nullptr, kDialogStartCallbacks);
    if (!dialog) return 0;
    if (reference) {
        TileSetMode(dialog, kSetupTileRestart, kDialogTileDisabled);
        TileSetMode(dialog, kSetupTileReleaseSlot, kDialogTileDisabled);
    }
    const int status = DialogRun(dialog);
    DialogRelease(dialog);
    return status;
}

void SetupWindowsReset() {
    if (g_setup.windowsReset) {
        g_setup.windowsReset();
        return;
    }
    // ViewportSelectWindow takes no viewport, so the walk makes each one current in turn and then
    // restores the caller's.
    Viewport* const kept = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        ViewportSelectWindow();
    }
    CurrentViewport = kept;
}

}  // namespace

// Returns the earlier set so that the caller can put it back afterwards.
DisplaySetupServices DisplaySetupServicesSet(const DisplaySetupServices& services) {
    const DisplaySetupServices old = g_setup;
    g_setup = services;
    return old;
}

std::uint16_t& DisplayChangeWord() {
    return g_changeWord;
}

void DisplayWindowSize(int* width, int* height) {
    *width = g_windowWidth;
    *height = g_windowHeight;
}

// The order matters: the old size is read before anything can change it, and a restart in step 3
// rules out step 6. With 0x5 (0x1 and 0x4) the device restarts once and slot 1 is not released,
// yet step 7 still runs because 0x4 is set.
int DisplaySetupStep(int useDialog, std::uint16_t changeBits) {
    // 1. The screen as it was.
    int width = 0, height = 0;
    double aspect = 0.0;
    SetupScreenSize(&width, &height, &aspect);
    const bool reference = std::strncmp(SetupDriverName(), kSetupReferenceDriver, kSetupDriverNameSize) == 0;
    // 2. The change word.
    if (useDialog) {
        // Cleared first, so that bits from an earlier step do not count as chosen in this dialog.
        g_changeWord = 0;
        if (SetupDialogRun(&g_changeWord, reference) == 0) return 0;
    } else {
        g_changeWord = changeBits;
    }
    bool restarted = false;
    // 3. A restart of the display device.
    if ((g_changeWord & kSetupRestart) && !reference) {
        if (g_setup.linkNotify) g_setup.linkNotify();
        if (g_setup.restart) g_setup.restart();
        restarted = true;
    }
    // 4. The screen layout values.
    if ((g_changeWord & kSetupLayout) && g_setup.layoutRefresh) g_setup.layoutRefresh();
    // 5. The viewports' windows.
    if (g_changeWord & kSetupWindows) {
        SetupWindowsReset();
        int newWidth = 0, newHeight = 0;
        double newAspect = 0.0;
        SetupScreenSize(&newWidth, &newHeight, &newAspect);
        // The aspect is a computed double and is compared with a relative tolerance; width and
        // height must match exactly.
        const int changed =
            newWidth != width || newHeight != height || !NearlyEqualRel(newAspect, aspect) ? 1 : 0;
        if (g_setup.reinitialize) {
            g_setup.reinitialize(changed);
        } else {
            ViewportsReinitialize(changed);
        }
        if (g_setup.menuRedraw) {
            g_setup.menuRedraw();
        } else {
            ScreenMenuRedraw();
        }
    }
    // 6. Slot 1 released and the device restarted.
    if ((g_changeWord & kSetupReleaseSlot) && !reference && !restarted) {
        if (g_setup.linkNotify) g_setup.linkNotify();
        if (g_setup.slotRelease) {
            g_setup.slotRelease(1);
        } else {
            SlotRelease(1);
        }
        if (g_setup.restart) g_setup.restart();
    }
    // 7. The display window's size and placement.
    if (g_changeWord & (kSetupWindows | kSetupReleaseSlot)) {
        // Measured again, since step 6 may have restarted the device after step 5 took its size.
        int newWidth = 0, newHeight = 0;
        double newAspect = 0.0;
        SetupScreenSize(&newWidth, &newHeight, &newAspect);
        const int rectangle[4] = {0, 0, newWidth, newHeight};
        g_windowWidth = rectangle[2] - rectangle[0];
        g_windowHeight = rectangle[3] - rectangle[1];
        if (g_setup.windowPlace) g_setup.windowPlace(rectangle);
    }
    return 1;
}

// Three ways: an unchanged screen only has its windows placed and views computed again; a changed
// one gets new limits and borders when the layout mode word is nonzero, or the overall viewport
// recomputed first when it is 0.
void ViewportsReinitialize(int screenChanged) {
    DragFeedbackClear();
    Viewport* const kept = CurrentViewport;
    if (!screenChanged) {
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            CurrentViewport = v;
            ViewportWindowPlace();
            (void)ViewportComputeWindow(kWindowAllowVirtual);
        }
        CurrentViewport = kept;
        RegenAllViewports();
    } else if (LayoutModeWord() != 0) {
        // Tiled viewports: their screen limits from the new screen, and their borders.
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            CurrentViewport = v;
            (void)ViewportScreenLimits(0, 0);
            ViewportDrawBorder(1);
        }
        CurrentViewport = kept;
        ViewportDrawBorder(2);
        ViewportsRegenAll();
    } else {
        // The paper layout: the overall viewport first, then every other from it.
        ViewportOverallRecompute(0);
        // The kept pointer is only compared, not followed, until it is found in the list; if it is
        // no longer there, the head becomes current.
        bool present = false;
        for (Viewport* v = ViewportListHead; v; v = v->next) present = present || v == kept;
        CurrentViewport = present ? kept : ViewportListHead;
        ViewportsChainAll();
        ViewportsRegenAll();
    }
    MessagePrint(MsgTextOr(44, kSetupReadyItem, ""));
    StatusLayerItemUpdate();
    (void)StatusCallbackItemUpdate();
}

void ViewportsReinitializeForward(int screenChanged) {
    ViewportsReinitialize(screenChanged);
}

void NoOperationCallback(...) {}

}  // namespace drafter
