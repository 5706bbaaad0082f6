// Display set-up: the step that applies the display settings' change bits (from the settings dialog or its
// caller) and the re-initialisation of the viewports after the screen or a drawing changed.
//
//     DisplaySetupStep(0, kSetupWindows);   // re-create the viewports' windows
//     ViewportsReinitialize(0);              // SessionBegin, after a drawing is loaded: windows placed,
//                                            // views recomputed and regenerated
//
// Change bits: 0x1 restart the display device, 0x4 release slot 1 and restart, 0x8 re-create the viewport
// windows, 0x10 refresh the screen layout values. With the reference display driver (the console's) the
// restarts are skipped and the dialog's two restart tiles are disabled. The device restart, the layout
// refresh and the window placement are the display side's (DisplaySetupServicesSet, a test seam: members
// left null are the program's own).
#pragma once

#include <cstdint>

namespace drafter {

constexpr std::uint16_t kSetupRestart = 0x1;
constexpr std::uint16_t kSetupReleaseSlot = 0x4;
constexpr std::uint16_t kSetupWindows = 0x8;
constexpr std::uint16_t kSetupLayout = 0x10;

inline constexpr const char* kSetupReferenceDriver = "console";
inline constexpr const char* kSetupDialog = "display_settings";
inline constexpr const char* kSetupTileRestart = "restart";
inline constexpr const char* kSetupTileReleaseSlot = "release_slot";
constexpr int kSetupDriverNameSize = 31;
constexpr int kSetupReadyItem = 108;  // (44, 108): the viewports are ready again (an empty text)

struct DisplaySetupServices {
    const char* (*driverName)() = nullptr;                  // the display driver's name
    int (*runDialog)(std::uint16_t* changeWord) = nullptr;  // the settings dialog → 0 cancelled
    void (*linkNotify)() = nullptr;                         // the device link hears of a restart
    void (*restart)() = nullptr;                            // the display device restarts
    void (*slotRelease)(int slot) = nullptr;
    void (*layoutRefresh)() = nullptr;  // the screen layout values
    void (*screenSize)(int* width, int* height, double* aspect) = nullptr;
    void (*windowsReset)() = nullptr;  // each viewport's window selected, the console output reset
    void (*reinitialize)(int screenChanged) = nullptr;  // ViewportsReinitialize
    void (*menuRedraw)() = nullptr;
    void (*windowPlace)(const int rectangle[4]) = nullptr;  // the display window's rectangle
};
DisplaySetupServices DisplaySetupServicesSet(const DisplaySetupServices& services);

// The change word the settings dialog's actions share.
std::uint16_t& DisplayChangeWord();
// The display window's width and height as the last set-up stored them.
void DisplayWindowSize(int* width, int* height);

// → 1 done, 0 the dialog was cancelled.
int DisplaySetupStep(int useDialog, std::uint16_t changeBits);
void ViewportsReinitialize(int screenChanged);
void ViewportsReinitializeForward(int screenChanged);
// An empty step.
void NoOperationCallback(...);

}  // namespace drafter
