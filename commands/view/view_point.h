// The view point and the hidden and shaded display (message group 373).
//
// VIEWPOINT sets the current viewport's view direction from a point (the origin gives the plan view; R takes
// two angles) and fits the drawing. ViewStateSave / ViewStateRestore keep the whole view of the current
// viewport for the dynamic view's cancel. CaptureDisplayRun draws the current viewport (or the selection)
// through the capture of the display layer (display/capture/capture.h):
//
//     CaptureDisplayRun(kCaptureTypeHidden);   // HIDE: the hidden-line renderer finishes the capture
//     CaptureDisplayRun(kCaptureTypeFile);     // SHADE: the capture file rendered by the banded renderer
//     CaptureDisplayRun(kCaptureTypeSelection);  // DYNVIEW's Hide: the members of the current selection
//
// The polygon-collection hooks the entity drawing calls in display modes 2 and 3 are in
// commands/display/capture_polygons.h.
#pragma once

#include <cstdint>

#include "commands/display/capture_polygons.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages ------------------------------------------------------------------------------------------

constexpr int kViewPointGroup = 373;
constexpr int kViewPointWorldItem = 1;     // switching to the world system for the command
constexpr int kViewPointBackItem = 2;      // back to the user system
constexpr int kViewPointCancelItem = 3;    // cancelled: back to the user system
constexpr int kViewPointPromptItem = 4;    // the view point's prompt
constexpr int kViewPointKeywordsItem = 5;  // its keyword (Rotate)
constexpr int kViewPointAngleXyItem = 6;   // the angle in the XY plane
constexpr int kViewPointAngleUpItem = 7;   // the angle from the XY plane
constexpr int kCaptureBreakItem = 11;      // a break during the selection's capture
constexpr int kCaptureStartFailItem = 12;  // the three fatal texts
constexpr int kCaptureRenderFailItem = 13;
constexpr int kCaptureEndFailItem = 14;

// ---- Capture types -------------------------------------------------------------------------------------

constexpr int kCaptureTypeHidden = 0;      // any value but the ones below: regenerate, hidden-line renderer
constexpr int kCaptureTypeUnfinished = 3;  // regenerate through the capture, leave it unfinished
constexpr int kCaptureTypeSelection = 4;   // draw the members of the current selection set
constexpr int kCaptureTypeFile = 5;        // capture file rendered by the banded renderer
constexpr int kCaptureTypePrograms = 6;    // the entities the programming interface names

// ---- Constants (ours) ----------------------------------------------------------------------------------

// Below this both x and y of the UCS Z axis in eye coordinates, the Y axis gives the twist.
constexpr double kViewPointTolerance = 1.0e-10;
constexpr double kViewPointDefaultTwist = 0.0;
// The end mark written to a capture file.
constexpr int kCaptureFileEndMark = 3;

// ---- The view point and the view state -----------------------------------------------------------------

// VIEWPOINT → 0, or the input's cancel code.
int ViewPointCommand();

// The full view of a viewport, in this order.
struct ViewStateRecord {
    Point3 target;
    Vector3 direction;
    double lens, twist, frontClip, backClip;
    std::int16_t viewFlags;
    double triples[6];  // virtual height and centre, display height and centre
    double height, centreX, centreY;
    std::int16_t windowAdjust;
    std::int16_t displayWord;
    std::int16_t fastZoom;
};
void ViewStateSave(ViewStateRecord* out);
void ViewStateRestore(const ViewStateRecord& in);

// ---- The capture driver --------------------------------------------------------------------------------

// Draws the current viewport (or the selection) through the capture → 0, or 1 without a current viewport.
// A failing capture start, render or end is fatal.
int CaptureDisplayRun(int captureType);
inline int CaptureCommand(int captureType) {
    return CaptureDisplayRun(captureType);
}
// The steps the last run took, for tests: bits of kCaptureStep...
constexpr int kCaptureStepRegen = 0x01;
constexpr int kCaptureStepSelection = 0x02;
constexpr int kCaptureStepPrograms = 0x04;
constexpr int kCaptureStepFileRender = 0x08;
constexpr int kCaptureStepHiddenRender = 0x10;
constexpr int kCaptureStepEnded = 0x20;
int CaptureDisplaySteps();

// HIDE, SHADE and VIEWPOINT of the command loop: without a drawing view each prints (398, 20) and fails.
int HideCommand();
int ShadeCommand();

// Start-up: the banded renderer's services (the current view as its raster device, the view refresh, the
// shaded-edge mode 0).
void ViewPointInstall();

}  // namespace drafter
