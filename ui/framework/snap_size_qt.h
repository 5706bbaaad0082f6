// The snap-sizing frame of a floating tool palette on Qt: a small-caption window whose caption drags the
// palette (to dock it again), whose system-menu box hides the palette, and whose four edges size it to one
// of the sizes the palette offers (snap_size.h). An edge press grabs the mouse and keyboard: moves propose a
// size (shown as a band), the release applies it, Escape or a lost grab keeps the old one.
//
//     auto* frame = new SnapSizeWindow(mainFrame, kCaptionHorizontal | kStyleSysMenu | kStyleThickFrame);
//     frame->ContentSet(panelFrame);          // a ToolPanelFrame: its panel's size table is offered
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "ui/framework/small_caption_qt.h"
#include "ui/framework/snap_size.h"

namespace drafter {

class ToolDragBand;

class SnapSizeWindow : public SmallCaptionWindow {
public:
    SnapSizeWindow(QWidget* parent, std::uint32_t style);
    ~SnapSizeWindow() override;

    // The content's offered client sizes (its panel's size table); null when it offers none.
    virtual const SnapSizeList* SnapSizes();
    // Starts a sizing drag at an edge (screen point): x; nothing starts without sizes.
    int SnapSizeBegin(int hit, int x, int y);
    // Ends a drag: the band goes and the grab is released (only while this window holds it).
    void SnapSizeEnd();
    void SnapSizeCancel();
    int SnapSizeIsCancelled() const { return state_.cancelled; }
    int Sizing() const { return sizing_; }
    int BoxTracking() const { return boxTracking_; }
    int BoxPressed() const { return boxPressed_; }
    const SnapSizeState& State() const { return state_; }
    // The content's controller show (0 hides the palette); by default the holder of a ToolPanelFrame's panel.
    std::function<void(int)> controllerShow;
    // The client origin: right by the frame width, down by the frame height and the caption.
    RectI ClientOrigin(const RectI& rect) const;
    // A command: one of 0xF000 or above is posted to the window once as a system command (1); the default
    // command routing follows (0 for anything else).
    int OnCommand(std::uint32_t id);
    // The window's drop target: made, registered for the window (which then accepts drops) and owned by it;
    // null when it cannot be registered. A second call answers the first's.
    QObject* DropTargetCreate();
    QObject* DropTarget() const { return dropTarget_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    SmallCaptionGeometry ScreenGeometry() const;
    // The window rectangle of the proposal (screen).
    RectI ProposedWindowRect() const;
    void SizingApply();
    void BoxRelease(const QPoint& local);
    // Box tracking stopped by another mouse message: released, drawn released, the window hidden.
    void BoxInterrupt();
    // A system key (with Alt): the base handler with the system-menu bit removed from the style.
    void SysKeyBase(QKeyEvent* event, bool press);
    bool OnBox(const QPoint& local) const;

    SnapSizeList list_;
    SnapSizeState state_;
    int sizing_ = 0;
    int boxTracking_ = 0, boxPressed_ = 0;
    bool releasing_ = false;
    std::unique_ptr<ToolDragBand> band_;
    QObject* dropTarget_ = nullptr;
};

}  // namespace drafter
