// Tool-window dragging on Qt: a press on a docked window's gripper (the area round its buttons) or on its
// floating frame's caption starts a drag. The mouse and keyboard are grabbed and the application's events
// go to the tracking state machine (tool_drag.h); a frameless translucent overlay shows the band (docked
// look over an accepting side, else floating look). The release docks, floats, moves or raises the window;
// Escape cancels.
//
//     ToolWindowDragBegin(frame, globalX, globalY);   // 0: dragging until the release or Escape
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/tool_drag.h"

namespace drafter {

// The band overlay: four bands one thickness wide, painted with a dense pattern.
class ToolDragBand : public QWidget {
public:
    ToolDragBand();
    void BandSet(const RectI& rect, int thicknessX, int thicknessY);
    RectI Band() const { return rect_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RectI rect_;
    int thicknessX_ = 1, thicknessY_ = 1;
};

// Starts a drag of the window at the screen point: 0 started (it ends on the release or Escape), 2 refused
// (no main frame, a drag running, or the mouse taken by another window).
int ToolWindowDragBegin(DockableToolWindow* window, int x, int y);
// The same with a point in the window's client coordinates.
int ToolWindowDragBeginAt(DockableToolWindow* window, int x, int y);
// 1 while a drag runs; its band (screen coordinates) and whether it would dock.
int ToolWindowDragActive();
RectI ToolWindowDragBand();
int ToolWindowDragWouldDock();

}  // namespace drafter
